/*
 * Drives live video changes through psx_video_apply_live_with and checks what they leave behind:
 * the returned relaunch bits, the globals the runtime reads, the settings record and settings.toml
 * on disk. The LiveVideo fixture sets those globals to a known machine start, and the first query
 * after the reset takes them as the boot values that later changes are compared with. The bit
 * computation is also tested alone, on a hand-built VideoApplied. The state is shared by the whole
 * process, so tests put it back when they end, and the order of reset, change and query matters.
 */
#include "runtime/frame/video_apply.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/config/user_settings.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/test/display_test_util.h"

namespace fs = std::filesystem;

namespace {

// Bytes are taken unchanged, so a comparison with the result also covers line endings.
std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// Binary mode keeps "\n" as one byte on Windows too. The stream closes on return, so the text is
// on disk before the code under test opens the file.
void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Start of the settings file, both as a test writes it and as it must still read after a store.
const char k_head[] =
    "# halcyne user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
    "[video]\n";

// Fixture for tests that go through the global video state. SetUp is also called by hand inside a
// test, with no TearDown between, so it has to give the same start from whatever state the
// previous case left.
class LiveVideo : public ::testing::Test {
protected:
    // Inside the fixture `settings` is this path and hides the global function, which is why the
    // tests write ::settings() for the record.
    fs::path dir, settings;
    void SetUp() override {
        dir = halcyne_test::fresh_dir("live_video");
        settings = dir / "settings.toml";
        present_cadence_reset_for_tests();
        g_video_renderer = 1;
        g_video_internal_res = 1;
        g_video_dynres = 0;
        g_video_scale = 1;
        g_video_ss_milli = 1000;
        g_frame_generation = 0;
        g_render_thread = 0;
        g_present_thread = 0;
        g_mod_vsync_owned = false;
        // Forgets the boot values, so the next query takes the globals set above: renderer 1,
        // internal resolution 1, supersampling 1000, both threads off.
        psx_video_machine_start_reset();
        psx_video_set_settings_path(settings);
    }
    void TearDown() override {
        // The path goes first, so nothing after it can store into this test's directory.
        psx_video_set_settings_path({});
        psx_video_machine_start_reset();
        present_cadence_reset_for_tests();
        g_video_internal_res = 0;
        g_video_renderer = 0;
    }
};

// A change of one row.
SettingsValues row(SettingId id, i32 value) {
    SettingsValues v;
    // The i32 put is tried first. When it reports false the row is put as a bool, so 1 states true
    // and 0 states false.
    if (!setting_put<i32>(v, id, value)) setting_put<bool>(v, id, value != 0);
    return v;
}

// Hides the messages the apply prints. googletest allows one stdout capture at a time, so a test
// that checks the messages calls psx_video_apply_live_with itself instead of nesting a capture
// around this.
int apply_quietly(const SettingsValues& change, bool netplay) {
    testing::internal::CaptureStdout();
    const int bits = psx_video_apply_live_with(change, netplay);
    testing::internal::GetCapturedStdout();
    return bits;
}

TEST_F(LiveVideo, RestartBitsAndWhatChangesAtOnce) {
    // Each case is one row on a fresh machine start. Two bits can come together: 720 during
    // netplay is refused for the session and also differs from the reached resolution 1, so both
    // the netplay and the scale bit are expected.
    struct Case {
        const char* name;
        SettingId id;
        i32 value;
        bool netplay;
        int bits;
    } cases[] = {
        {"the renderer that runs", SettingId::video_renderer, 1, false, 0},
        {"renderer", SettingId::video_renderer, 2, false, k_video_restart_renderer},
        {"internal resolution without live scale changes", SettingId::render_internal_resolution, 1080, false,
         k_video_restart_scale},
        {"supersample", SettingId::render_supersample, 2000, false, k_video_restart_scale},
        {"render thread", SettingId::video_render_thread, 1, false, k_video_restart_threads},
        {"present thread", SettingId::video_present_thread, 1, false, k_video_restart_threads},
        {"vsync", SettingId::video_vsync, 0, false, 0},
        {"vsync 3", SettingId::video_vsync, 3, false, 0},
        {"netplay frame generation", SettingId::video_frame_generation, 1, true, k_video_restart_netplay},
        {"netplay internal resolution", SettingId::render_internal_resolution, 720, true,
         k_video_restart_scale | k_video_restart_netplay},
        {"netplay vsync", SettingId::video_vsync, -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine start and an empty record per case, so a row left by the case before
        // cannot add to the bits.
        SetUp();
        settings_reset();
        EXPECT_EQ(apply_quietly(row(c.id, c.value), c.netplay), c.bits);
    }
    SetUp();
    settings_reset();
    // A change that states no row asks for nothing.
    EXPECT_EQ(apply_quietly(SettingsValues{}, false), 0);

    // What each change left in force: a value outside its row changes nothing.
    apply_quietly(row(SettingId::video_vsync, 3), false);
    EXPECT_EQ(g_video_vsync, 1);
    // The ignored 3 must not sit on the live layer either, or the record would show a vsync that
    // is not in force.
    EXPECT_FALSE(settings_layer_values(SettingsLayer::live).states(SettingId::video_vsync));
    apply_quietly(row(SettingId::video_vsync, 2), true);
    // Vsync is not held back by netplay: the global, the applied state and the record all move to
    // 2.
    EXPECT_EQ(g_video_vsync, 2);
    EXPECT_EQ(psx_video_applied().vsync, 2);
    EXPECT_EQ(::settings().video.vsync, 2);

    // Refused during netplay, the choice still waits in the record.
    apply_quietly(row(SettingId::video_frame_generation, 1), true);
    EXPECT_EQ(g_frame_generation, 0);
    EXPECT_TRUE(::settings().video.frame_generation);

    // Captured here and not through apply_quietly, because the message is checked.
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(row(SettingId::render_internal_resolution, 1080), false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: internal resolution change needs a relaunch (live change unavailable)\n"),
              std::string::npos);
    i32 applied = 0;
    int failed = 0;
    // The boot values took resolution 1 as reached and the change to 1080 failed, so 1 stays
    // reached. Relaunch bits compare with the reached value and not with the last request, which
    // is why asking for 1080 a second time gives the scale bit again.
    psx_video_resolution_applied(&applied, nullptr, nullptr, &failed);
    EXPECT_EQ(applied, 1);  // the old request stays applied
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(g_video_scale, 1);
    // A relaunch is still needed when asked again.
    EXPECT_EQ(apply_quietly(row(SettingId::render_internal_resolution, 1080), false), k_video_restart_scale);
    // Another row's change does not ask for it again.
    EXPECT_EQ(apply_quietly(row(SettingId::video_vsync, 0), false), 0);

    // "auto" is kept as the request with dynamic resolution wanted, in the record too.
    apply_quietly(row(SettingId::render_internal_resolution, -2), false);
    // -2 is not turned into a number: it stays as the request and switches dynamic resolution on
    // beside it.
    EXPECT_EQ(g_video_internal_res, -2);
    EXPECT_EQ(g_video_dynres, 1);
    EXPECT_EQ(psx_video_applied().internal_resolution, -2);
    EXPECT_TRUE(::settings().render.dynamic_resolution);
    EXPECT_EQ(::settings().render.internal_resolution, -2);

    // The plugin host's resolution applier does nothing while the renderer cannot change scale live.
    g_video_internal_res = 720;
    // 0 here means nothing was applied, and the request of 720 is left as it was.
    EXPECT_EQ(host_resolution_apply_live(), 0);
    EXPECT_EQ(g_video_internal_res, 720);
    settings_reset();
}

// The bits compare the rows a change states with what ran at machine start and with the
// resolution the renderer reached.
TEST(LiveVideoChanges, RestartBitsOfTheRowsAChangeStates) {
    // No fixture is needed: psx_video_restart_bits gets both the change and the applied state as
    // arguments.
    VideoApplied applied;
    applied.boot = {1, false, false};
    applied.reached_internal_resolution = 3;
    applied.reached_supersample = 1000;
    // The expected numbers are bit sums: 1 renderer, 2 scale, 4 threads. The last case turns the
    // render thread on (4) and moves the renderer from 1 to 0 (1), giving 5. Internal resolution 4
    // against the reached 3 gives 2, or 0 once the resolution changes live.
    struct Case {
        const char* name;
        std::initializer_list<std::pair<SettingId, i32>> rows;
        int fixed, live;  // the resolution changes only at a relaunch / also live
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"supersample", {{SettingId::render_supersample, 2000}}, 2, 0},
        {"the reached supersample", {{SettingId::render_supersample, 1000}}, 0, 0},
        {"internal resolution", {{SettingId::render_internal_resolution, 4}}, 2, 0},
        {"live rows", {{SettingId::video_fullscreen, 1}, {SettingId::video_vsync, -1}, {SettingId::video_frame_generation, 1}}, 0, 0},
        {"renderer", {{SettingId::video_renderer, 2}}, 1, 1},
        {"the boot renderer", {{SettingId::video_renderer, 1}}, 0, 0},
        {"present thread", {{SettingId::video_present_thread, 1}}, 4, 4},
        {"render thread and renderer", {{SettingId::video_render_thread, 1}, {SettingId::video_renderer, 0}}, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsValues change;
        // Copies one row at a time out of a single-row change, so the result states exactly the
        // listed rows and no others.
        for (const auto& [id, v] : c.rows) change.put_from(id, row(id, v).values);
        // The same change is judged twice; only resolution_live differs, so a difference in the
        // bits comes from it alone.
        applied.resolution_live = false;
        EXPECT_EQ(psx_video_restart_bits(change, applied), c.fixed);
        applied.resolution_live = true;
        EXPECT_EQ(psx_video_restart_bits(change, applied), c.live);
    }
}

// The request shown is -2 ("auto") while dynamic resolution is wanted: PSX_DYNRES first.
TEST_F(LiveVideo, RequestShowsAutoWhileDynamicResolutionIsWanted) {
    // An env of -1 leaves the decision to g_video_dynres; 0 or 1 overrides it. In the last case
    // env 0 beats dynres 1, so the plain 1080 is shown.
    struct Case {
        i32 env, dynres, shown;
    } cases[] = {{-1, 0, 1080}, {-1, 1, -2}, {1, 0, -2}, {0, 1, 1080}};
    g_video_internal_res = 1080;
    for (const Case& c : cases) {
        g_video_dynres_env = c.env;
        g_video_dynres = c.dynres;
        EXPECT_EQ(psx_video_applied().internal_resolution, c.shown) << c.env << " " << c.dynres;
    }
    // SetUp does not touch g_video_dynres_env, so it is put back here for the tests that follow.
    g_video_dynres_env = -1;
    g_video_dynres = 0;
}

TEST_F(LiveVideo, ChoicesStoredInSettingsFile) {
    // The six choices the menu shows, the change's or what runs, merged into what the file holds.
    write_text(settings, std::string(k_head) + "window_width      = 800\n\n[bios]\npath = \"bios/x.bin\"\n");
    settings_reset();
    // Three rows come from the change. The other three stored choices (fullscreen, render thread,
    // frame generation) are filled in from what runs, all off here.
    SettingsValues w;
    w.put<SettingId::video_renderer>(0);
    w.put<SettingId::video_vsync>(0);
    w.put<SettingId::video_present_thread>(true);
    apply_quietly(w, false);
    // The whole file is compared, so key order, spacing and the untouched window_width and [bios]
    // entries are pinned as well.
    EXPECT_EQ(read_text(settings), std::string(k_head) +
                                       "renderer          = \"software\"\n"
                                       "window_width      = 800\n"
                                       "fullscreen        = 0\n"
                                       "render_thread = false\n"
                                       "present_thread = true\n"
                                       "frame_generation = false\n"
                                       "vsync             = \"immediate\"\n"
                                       "\n[bios]\npath = \"bios/x.bin\"\n");

    // A vsync the apply ignores is not stored either; a row no file holds stays out of it.
    apply_quietly(row(SettingId::video_vsync, 3), false);
    apply_quietly(row(SettingId::render_supersample, 2000), false);
    // Still the 0 stored by the first change: the ignored 3 did not reach the file.
    EXPECT_EQ(HalcyneV4::load_user_settings(settings).values.values.video.vsync, 0);
    EXPECT_EQ(read_text(settings).find("supersample"), std::string::npos);

    // A file with a syntax error is never replaced.
    const std::string broken = "[video\nrenderer = \"vulkan\"\n";
    write_text(settings, broken);
    // The relaunch answer does not depend on the store succeeding.
    EXPECT_EQ(apply_quietly(row(SettingId::video_renderer, 2), false), k_video_restart_renderer);
    EXPECT_EQ(read_text(settings), broken);

    // No settings path: nothing is written anywhere.
    psx_video_set_settings_path({});
    // Removed after the path is cleared, so a stray write would show up as the file coming back.
    fs::remove(settings);
    apply_quietly(row(SettingId::video_vsync, 1), false);
    EXPECT_FALSE(fs::exists(settings));
    settings_reset();
}

// Window mode changes at once under a real (or virtual) display, also during netplay.
TEST_F(LiveVideo, WindowModeAppliesAtOnceAndIsStored) {
    g_headless = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
    if (psx_host_window_open("halcyne test", 640, 4, 3, 1, nullptr) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SKIP_OR_FAIL_UNDER_CI(std::string("no window: ") + SDL_GetError());
    }
    settings_reset();
    EXPECT_EQ(psx_video_applied().fullscreen, 0);
    testing::internal::CaptureStdout();
    // Netplay is on, yet the answer is 0: window mode is not among the changes a shared session
    // refuses.
    EXPECT_EQ(psx_video_apply_live_with(row(SettingId::video_fullscreen, 1), true), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_window_fullscreen.mode, 1);
    EXPECT_EQ(psx_video_applied().fullscreen, 1);
    EXPECT_NE(out.find("halcyne: present cadence: "), std::string::npos) << out;
    // Read back from disk; states() tells a stored row from a default that merely has the same
    // value.
    const SettingsValues s = HalcyneV4::load_user_settings(settings).values;
    EXPECT_TRUE(s.states(SettingId::video_fullscreen));
    EXPECT_EQ(s.values.video.fullscreen, 1);

    apply_quietly(row(SettingId::video_fullscreen, 0), false);
    EXPECT_EQ(s_window_fullscreen.mode, 0);
    settings_reset();
    // The window goes before the video subsystem that owns it.
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
