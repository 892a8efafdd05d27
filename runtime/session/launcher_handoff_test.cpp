// The launcher hand-off: whether the launcher runs, the settings exchanged with it row by row,
// and each outcome of a scripted launcher window acted on by the program run in-process.
#include "runtime/frame/pad_sampling.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/launcher_handoff.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "launcher/recomp_launcher.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/config/user_settings.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/hle/bios_module.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/command_line.h"
#include "runtime/session/regional.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/test/startup_test_util.h"
#include "runtime/texpack/hd_textures.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::ProgramDir;

namespace {

[[maybe_unused]] testing::Environment* const s_handoff_scratch =
    testing::AddGlobalTestEnvironment(new halcyne_test::ScratchWorkingFolder);

TEST(LauncherDecision, WhenTheLauncherRuns) {
    halcyne_test::EnvScope env;
    struct Case {
        const char* what;
        bool forced, off, skip;
        const char* no_launcher_env;  // null: unset
        bool runs;
    } const cases[] = {
        {"nothing said", false, false, false, nullptr, true},
        {"suppressed", false, true, false, nullptr, false},
        {"settings skip it", false, false, true, nullptr, false},
        {"PSX_NO_LAUNCHER=0 still suppresses", false, false, false, "0", false},
        {"PSX_NO_LAUNCHER empty", false, false, false, "", false},
        {"forced over all of them", true, true, true, "1", true},
    };
    for (const Case& c : cases) {
        env.set("PSX_NO_LAUNCHER", c.no_launcher_env ? std::optional<std::string>(c.no_launcher_env) : std::nullopt);
        PsxStartupRequest req;
        req.launcher_forced = c.forced;
        req.launcher_off = c.off;
        PsxStartupValues v;
        v.skip_launcher = c.skip;
        EXPECT_EQ(psx_launcher_wanted(req, v), c.runs) << c.what;
    }
}

// ---- The settings exchanged with the launcher ----

struct Exchange {
    Exchange() {
        g_title_select_shortcuts = 1;
        g_title_direct_shortcut = -1;
        g_title_direct_button = -1;
        g_launcher_vulkan_available = 0;
        g_controller_mode_locked = 0;
        g_force_digital_pads = 0;
        settings_reset();
        psx_mod_controller_mode_overrides_clear();
        v.languages = {{"en", "English"}, {"de", "Deutsch"}, {"fr", "Fran\xC3\xA7" "ais"}};
    }
    ~Exchange() {
        psx_mod_controller_mode_overrides_clear();
        settings_reset();
    }
    RecompLauncherCSettings to_block(const SettingsValues& s) {
        RecompLauncherCSettings b;
        std::memset(&b, 0, sizeof b);
        psx_launcher_block_from_record(s, v, &b);
        return b;
    }
    Settings back(const RecompLauncherCSettings& b, SettingsValues s) {
        psx_launcher_record_from_block(b, v, &s);
        return s.values;
    }
    halcyne_test::StartupValuesGuard guard;
    PsxStartupValues v;
};

TEST(LauncherExchange, VideoRows) {
    Exchange x;
    SettingsValues s;
    const struct {
        i32 swap, code;
    } vsync[] = {{1, 1}, {0, 2}, {-1, 3}, {2, 4}};
    for (const auto& c : vsync) {
        s.values.video.vsync = c.swap;
        const RecompLauncherCSettings b = x.to_block(s);
        EXPECT_EQ(b.vsync, c.code) << c.swap;
        SettingsValues other;
        other.values.video.vsync = 7;
        EXPECT_EQ(x.back(b, other).video.vsync, c.swap) << c.swap;
    }
    RecompLauncherCSettings b = x.to_block(s);
    b.vsync = 9;
    s.values.video.vsync = -1;
    EXPECT_EQ(x.back(b, s).video.vsync, -1) << "an unknown code leaves the value";

    // Renderer: software only when settings.toml named it; Vulkan only when offered.
    const struct {
        i32 renderer;
        bool from_settings, vulkan;
        i32 shown;
    } renderers[] = {{0, true, false, 0}, {0, false, false, 1}, {1, false, false, 1}, {2, false, false, 1},
                     {2, false, true, 2}, {5, true, true, 1},   {-1, true, false, 1}};
    for (const auto& c : renderers) {
        x.v.renderer_from_settings = c.from_settings;
        g_launcher_vulkan_available = c.vulkan;
        s.values.video.renderer = c.renderer;
        EXPECT_EQ(x.to_block(s).renderer_index, c.shown) << c.renderer << " " << c.from_settings << " " << c.vulkan;
    }

    // Aspect codes, window width and scale.
    const struct {
        i32 w, h, code, back_w, back_h;
    } aspects[] = {{16, 9, 1, 16, 9}, {21, 9, 2, 21, 9}, {4, 3, 0, 4, 3}, {5, 4, 0, 4, 3}};
    for (const auto& c : aspects) {
        s.values.video.aspect_ratio_w = c.w;
        s.values.video.aspect_ratio_h = c.h;
        b = x.to_block(s);
        EXPECT_EQ(b.display_aspect, c.code);
        const Settings r = x.back(b, s);
        EXPECT_EQ(r.video.aspect_ratio_w, c.back_w);
        EXPECT_EQ(r.video.aspect_ratio_h, c.back_h);
    }
    s.values.video.window_width = 1600;
    b = x.to_block(s);
    EXPECT_EQ(b.window_width, 1600);
    EXPECT_EQ(b.window_scale, 5);
}

TEST(LauncherExchange, HotkeysAndFastForward) {
    Exchange x;
    SettingsValues s;
    const struct {
        u32 code;
        i32 shown;
    } rewind[] = {{50, 1272}, {1000, 1272}, {1001, 1001}, {0, 0}, {26, 26}, {27, 1272}, {111, 111}, {112, 1272}};
    for (const auto& c : rewind) {
        s.values.hotkeys.rewind_pad = c.code;
        RecompLauncherCSettings b = x.to_block(s);
        EXPECT_EQ(b.assist_pad_binds[0], c.shown) << c.code;
        b.assist_pad_binds[0] = static_cast<i32>(c.code);
        EXPECT_EQ(x.back(b, s).hotkeys.rewind_pad, static_cast<u32>(c.shown)) << "validated again: " << c.code;
    }
    // Without select shortcuts the defaults are 0; a direct shortcut on the fast-forward slot
    // replaces its default with the button's code.
    g_title_select_shortcuts = 0;
    g_title_direct_shortcut = 2;
    g_title_direct_button = 3;
    s.values.hotkeys.rewind_pad = s.values.hotkeys.save_state_menu_pad = s.values.hotkeys.fast_forward_pad = s.values.hotkeys.fast_forward_toggle_pad = 50;
    RecompLauncherCSettings b = x.to_block(s);
    EXPECT_EQ(b.assist_pad_binds[0], 0);
    EXPECT_EQ(b.assist_pad_binds[1], 0);
    EXPECT_EQ(b.assist_pad_binds[2], 1000 + (1 << 3));
    EXPECT_EQ(b.assist_pad_binds[3], 0);

    s.values.hotkeys.fast_forward_speed = 2.46;
    b = x.to_block(s);
    EXPECT_EQ(b.fast_forward_speed, 25);
    EXPECT_DOUBLE_EQ(x.back(b, s).hotkeys.fast_forward_speed, 2.5);
    s.values.hotkeys.fast_forward_speed = std::nan("");
    EXPECT_EQ(x.to_block(s).fast_forward_speed, 40);
    s.values.hotkeys.fast_forward_mode = true;
    EXPECT_TRUE(x.back(x.to_block(s), SettingsValues{}).hotkeys.fast_forward_mode);
}

TEST(LauncherExchange, PlayersCardsAndLanguage) {
    Exchange x;
    SettingsValues s;
    s.values.controller.p1_device = "keyboard";
    s.values.controller.p2_device = "DualSense Wireless Controller";
    s.values.controller.p1_deadzone = 3277;
    s.values.controller.p2_deadzone = 32767;
    s.values.controller.p1_mode = 2;
    RecompLauncherCSettings b = x.to_block(s);
    EXPECT_EQ(b.input_source[0], 1);
    EXPECT_STREQ(b.gamepad_guid[0], "");
    EXPECT_EQ(b.input_source[1], 2);
    EXPECT_STREQ(b.gamepad_guid[1], "DualSense Wireless Controller");
    EXPECT_EQ(b.deadzone[0], 10);
    EXPECT_EQ(b.deadzone[1], 100);
    EXPECT_EQ(b.pad_mode[0], 2);
    Settings r = x.back(b, s);
    EXPECT_EQ(r.controller.p1_deadzone, 3276) << "10 percent";
    EXPECT_EQ(r.controller.p2_deadzone, 32767);
    EXPECT_EQ(r.controller.p1_device, "keyboard");
    EXPECT_EQ(r.controller.p2_device, "DualSense Wireless Controller");

    // Back from the launcher: sources to device texts.
    s.values.controller.p1_device = "auto";
    s.values.controller.p2_device = "keyboard";
    b = x.to_block(s);
    EXPECT_STREQ(b.gamepad_guid[0], "") << "\"auto\" names no pad";
    b.input_source[0] = 2;  // a gamepad without a name: the current text names one already
    b.input_source[1] = 2;  // the current text names none
    r = x.back(b, s);
    EXPECT_EQ(r.controller.p1_device, "auto");
    EXPECT_EQ(r.controller.p2_device, "gamepad");
    b.input_source[1] = 0;
    EXPECT_EQ(x.back(b, s).controller.p2_device, "none");

    // Cards: texts and enables 1 / -1.
    s.values.media.card1 = "/cards/a.mcd";
    s.values.media.enable2 = false;
    b = x.to_block(s);
    EXPECT_STREQ(b.memcard_path[0], "/cards/a.mcd");
    EXPECT_EQ(b.memcard_enabled[0], 1);
    EXPECT_EQ(b.memcard_enabled[1], -1);
    b.memcard_enabled[0] = 0;
    b.memcard_enabled[1] = 1;
    r = x.back(b, s);
    EXPECT_FALSE(r.media.enable1);
    EXPECT_TRUE(r.media.enable2);
    EXPECT_EQ(r.media.card1, "/cards/a.mcd");

    // Language: the index in the game's list; an index out of range leaves the language.
    s.values.game.language = "fr";
    EXPECT_EQ(x.to_block(s).language_index, 2);
    s.values.game.language = "ja";
    EXPECT_EQ(x.to_block(s).language_index, 0);
    b.language_index = 1;
    EXPECT_EQ(x.back(b, s).game.language, "de");
    b.language_index = 3;
    EXPECT_EQ(x.back(b, s).game.language, "ja");
    b.language_index = -1;
    EXPECT_EQ(x.back(b, s).game.language, "ja");

    // The player name fits its 64-byte slot.
    s.values.launcher.player_name = std::string(80, 'n');
    b = x.to_block(s);
    EXPECT_EQ(std::strlen(b.netplay_name), 63u);
}

// The pads' modes as the record in force has them: a mod's forced mode (the mods layer) and the
// title's lock are shown and kept over the player's answer; the lock with both of the title's
// pads digital keeps multitap analog off. The player's settings.toml says analog throughout.
TEST(LauncherExchange, ForcedPadModesAreShownAndKept) {
    struct Case {
        const char* what;
        bool lock;        // the title's lock with its pads digital, as the settings.toml step leaves it
        int mod_p2;       // the mode a mod forces on player 2, 0 none
        i32 answer[2];    // the player's choice in the launcher
        i32 shown[2], kept[2];
        bool analog_kept;
    } const cases[] = {
        {"nothing forces", false, 0, {2, 2}, {1, 1}, {2, 2}, true},
        {"a mod forces player 2 digital", false, 2, {2, 1}, {1, 2}, {2, 2}, true},
        {"the title locks its modes", true, 0, {1, 1}, {2, 2}, {2, 2}, false},
        {"a mod over the title's lock", true, 1, {1, 2}, {2, 1}, {2, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exchange x;
        SettingsValues& file = settings_layer(SettingsLayer::settings_toml);
        file.put<SettingId::controller_multitap_analog>(true);
        if (c.lock) {
            SettingsValues& title = settings_layer(SettingsLayer::game_toml);
            title.put<SettingId::input_lock_mode>(true);
            title.put<SettingId::controller_p1_mode>(2);
            title.put<SettingId::controller_p2_mode>(2);
            title.put<SettingId::controller_multitap_analog>(false);
            x.v.lock_mode = true;
        } else {
            file.put<SettingId::controller_p1_mode>(1);
            file.put<SettingId::controller_p2_mode>(1);
        }
        settings_commit();
        if (c.mod_p2) {
            ASSERT_EQ(psx_mod_set_controller_mode_override(1, static_cast<u32>(c.mod_p2)), 1);
        }
        const SettingsValues rec = psx_launcher_record(x.v);
        RecompLauncherCSettings b = x.to_block(rec);
        EXPECT_EQ(b.pad_mode[0], c.shown[0]);
        EXPECT_EQ(b.pad_mode[1], c.shown[1]);
        b.pad_mode[0] = c.answer[0];
        b.pad_mode[1] = c.answer[1];
        b.multitap_analog = 1;
        const Settings back = x.back(b, rec);
        EXPECT_EQ(back.controller.p1_mode, c.kept[0]);
        EXPECT_EQ(back.controller.p2_mode, c.kept[1]);
        EXPECT_EQ(back.controller.multitap_analog, c.analog_kept);
    }
}

// ---- Scripted launcher windows ----

struct Window {
    int outcome = k_launcher_window_failed;
    std::string result;
    std::function<void(RecompLauncherCSettings*, const RecompLauncherCGameInfo*)> act;
    int runs = 0;
    std::string title, disc;
    int setup_required = -1;
    int preserve_sdl = -1;
    bool sdl_video = false;
    std::string bios;
    std::vector<std::pair<int, std::string>> roster;
    std::string prepare_disc_label;
    bool prepare_disc = false;
    bool codegen = false;  // the code-generation host installed its generate job
    std::string disc_refusal;
};
Window* g_window = nullptr;

int scripted(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
             const char* disc, char* result, size_t size) {
    Window& w = *g_window;
    ++w.runs;
    w.title = title;
    w.disc = disc;
    w.setup_required = game->setup_required;
    w.preserve_sdl = recomp_launcher_preserve_sdl();
    w.sdl_video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    w.bios = settings->bios_path;
    w.roster.clear();
    for (int i = 0; i < game->disc_count; ++i) w.roster.emplace_back(game->discs[i].number, game->discs[i].path);
    w.prepare_disc = game->prepare_disc != nullptr;
    w.prepare_disc_label = game->generate_label ? game->generate_label : "";
    w.codegen = game->prepare_generate != nullptr;
    w.disc_refusal = game->disc_refusal ? game->disc_refusal : "";
    if (w.act) w.act(settings, game);
    std::snprintf(result, size, "%s", w.result.c_str());
    return w.outcome;
}

// A program folder with a game, its disc, and the scripted window in place of the launcher.
struct HandoffDir {
    explicit HandoffDir(const char* name) : p(name) {
        env.set("SDL_VIDEODRIVER", "dummy");
        env.set("PSX_NO_LAUNCHER", std::nullopt);
        p.game_toml("");
        // The disc boots game.toml's program: its entry and load address in the header.
        halcyne_test::TestDisc d;
        for (size_t at : {16u, 24u})
            for (int b = 0; b < 4; ++b) d.exe[at + b] = static_cast<u8>(0x80010000u >> (8 * b));
        cue = d.write(p.dir / "discs" / "game.cue").cue;
        g_window = &window;
        recomp_launcher_set_test_window(scripted);
    }
    ~HandoffDir() {
        recomp_launcher_set_test_window(nullptr);
        recomp_launcher_set_preserve_sdl(0);
        g_window = nullptr;
        SDL_Quit();
    }
    ProgramDir::Run run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--launcher", "--headless", "--disc", cue.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return p.run(args);
    }
    ProgramDir p;
    halcyne_test::EnvScope env;
    Window window;
    fs::path cue;
};

TEST(LauncherOutcome, WindowFailureIsTheRoadWithoutALauncher) {
    HandoffDir h("handoff_two");
    const ProgramDir::Run with = h.run();
    EXPECT_EQ(h.window.runs, 1);
    EXPECT_EQ(h.window.title, "Ostrevan - Launcher");
    EXPECT_EQ(h.window.preserve_sdl, 1);
    EXPECT_TRUE(h.window.sdl_video);
    EXPECT_EQ(h.window.disc, normalize_disc_path_for_launch(h.cue).string());
    EXPECT_EQ(h.window.setup_required, 0) << "a readable disc, and without back ends the default BIOS counts as usable";
    const ProgramDir::Run without = h.p.run({"--no-launcher", "--headless", "--disc", h.cue.string()});
    EXPECT_EQ(h.window.runs, 1);
    EXPECT_EQ(with.rc, without.rc);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_FALSE(fs::exists(h.p.dir / "settings.toml"));
    EXPECT_FALSE(fs::exists(h.p.dir / "bios.cfg"));
    EXPECT_FALSE(fs::exists(h.p.dir / "disc.cfg"));
}

TEST(LauncherOutcome, ClosingSavesSettingsOnly) {
    HandoffDir h("handoff_closed");
    h.window.outcome = k_launcher_closed;
    h.window.act = [](RecompLauncherCSettings* b, const RecompLauncherCGameInfo*) {
        b->window_width = 1600;
        b->vsync = 3;
        b->volume = 40;
        b->skip_launcher = 1;
        b->assist_pad_binds[0] = 50;
    };
    const ProgramDir::Run r = h.run();
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(has(r.out, "halcyne: launcher closed; exiting.\n")) << r.out;
    EXPECT_FALSE(has(r.out, "loading BIOS")) << r.out;
    EXPECT_FALSE(fs::exists(h.p.dir / "bios.cfg"));
    EXPECT_FALSE(fs::exists(h.p.dir / "disc.cfg"));
    const HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(h.p.dir / "settings.toml");
    ASSERT_FALSE(file.parse_failed);
    const SettingsValues& s = file.values;
    EXPECT_TRUE(s.states(SettingId::video_window_width));
    EXPECT_EQ(s.values.video.window_width, 1600);
    EXPECT_EQ(s.values.video.vsync, -1);
    EXPECT_TRUE(s.values.launcher.skip_launcher);
    EXPECT_EQ(s.values.hotkeys.rewind_pad, 1272u);
    EXPECT_TRUE(s.states(SettingId::video_renderer) && s.states(SettingId::game_language) && s.states(SettingId::media_card1) && s.states(SettingId::controller_p2_deadzone)) << "a complete file";
    EXPECT_EQ(host_volume_get(), 40);
    host_volume_set(100);
}

TEST(LauncherOutcome, PlayWithoutABiosRemembersTheDefaultAndTheDisc) {
    HandoffDir h("handoff_play");
    h.window.outcome = k_launcher_play;
    const fs::path other = h.p.dir / "discs" / "other.cue";
    halcyne_test::TestDisc d;
    d.write(other);
    h.window.result = other.string();
    h.window.act = [](RecompLauncherCSettings* b, const RecompLauncherCGameInfo*) { b->input_source[1] = 1; };
    const ProgramDir::Run r = h.run();
    EXPECT_EQ(halcyne_test::read_text(h.p.dir / "bios.cfg"), "\n") << "no BIOS chosen";
    EXPECT_EQ(halcyne_test::read_text(h.p.dir / "disc.cfg"), "discs/other.cue\n");
    const SettingsValues s = HalcyneV4::load_user_settings(h.p.dir / "settings.toml").values;
    EXPECT_FALSE(s.states(SettingId::media_bios_path));
    EXPECT_EQ(s.values.media.disc_path, "discs/other.cue");
    EXPECT_EQ(s.values.controller.p2_device, "keyboard");
    // The road goes on to the default BIOS, which this folder does not hold.
    EXPECT_TRUE(has(r.err, "halcyne: no BIOS selected; exiting.\n")) << r.err;
    EXPECT_EQ(r.rc, 1);
}

// The launcher's choices are the launcher layer: a value the player changed there outranks the
// environment's in the record for this run and is saved to settings.toml.
TEST(LauncherOutcome, TheLaunchersChoiceIsItsLayerOverTheEnvironment) {
    HandoffDir h("handoff_layer");
    h.env.set("PSX_VSYNC", "0");
    h.window.outcome = k_launcher_play;
    h.window.result = h.cue.string();
    i32 shown = 0;
    h.window.act = [&shown](RecompLauncherCSettings* b, const RecompLauncherCGameInfo*) {
        shown = b->vsync;
        b->vsync = 3;  // adaptive
    };
    h.run();
    EXPECT_EQ(shown, 2) << "the block shows the environment's value: off";
    EXPECT_EQ(settings_source_of(SettingId::video_vsync), SettingsLayer::launcher);
    EXPECT_EQ(settings().video.vsync, -1);
    const SettingsValues s = HalcyneV4::load_user_settings(h.p.dir / "settings.toml").values;
    EXPECT_TRUE(s.states(SettingId::video_vsync));
    EXPECT_EQ(s.values.video.vsync, -1);
    h.env.set("PSX_VSYNC", std::nullopt);
    settings_reset();
}

// game.toml, settings.toml, the environment and the launcher, each through its own reader in a
// whole run: while the launcher shows, the highest layer below it that states a row gives the
// record's value and the block's; the player's change there outranks them all. The spellings
// game.toml also takes for a row state it too.
TEST(LauncherOutcome, EachLayerOverTheOnesBelowThroughTheRealReaders) {
    using Block = RecompLauncherCSettings;
    struct Case {
        const char* what;
        std::string game;      // game.toml's tables
        std::string settings;  // settings.toml, "" for none
        const char* env_name;  // nullptr: none
        const char* env_value;
        SettingId id;
        SettingsLayer source;  // while the launcher shows
        std::function<double(const Settings&)> value;
        std::function<double(const Block&)> shown;  // nullptr: the launcher shows no such row
        double want, want_shown;
        std::function<void(Block*)> edit;  // the player's change, or none
        double want_after;
    };
    const auto vsync = [](const Settings& s) { return double(s.video.vsync); };
    const auto vsync_shown = [](const Block& b) { return double(b.vsync); };
    const auto multitap = [](const Settings& s) { return double(s.controller.multitap); };
    const auto multitap_shown = [](const Block& b) { return double(b.multitap); };
    const auto p1_mode = [](const Settings& s) { return double(s.controller.p1_mode); };
    const auto p2_mode_shown = [](const Block& b) { return double(b.pad_mode[1]); };
    const auto bios_hle = [](const Settings& s) { return double(s.video.bios_hle); };
    const std::string languages = "[localization]\nlanguages = [{ code = \"en\" }, { code = \"fr\" }]\n";
    const auto french = [](const Settings& s) { return double(s.game.language == "fr"); };
    const auto language_shown = [](const Block& b) { return double(b.language_index); };
    const std::string vsync_off = "[video]\nvsync = \"off\"\n";
    const auto width = [](const Settings& s) { return double(s.video.window_width); };
    const auto width_shown = [](const Block& b) { return double(b.window_width); };
    const auto rewind = [](const Settings& s) { return double(s.hotkeys.rewind_pad); };
    const auto rewind_shown = [](const Block& b) { return double(b.assist_pad_binds[0]); };
    const auto ff = [](const Settings& s) { return double(s.hotkeys.fast_forward_pad); };
    const auto ff_shown = [](const Block& b) { return double(b.assist_pad_binds[2]); };
    const auto p1_mode_shown = [](const Block& b) { return double(b.pad_mode[0]); };
    const auto analog = [](const Settings& s) { return double(s.controller.multitap_analog); };
    const auto analog_shown = [](const Block& b) { return double(b.multitap_analog); };
    const auto p2_deadzone = [](const Settings& s) { return double(s.controller.p2_deadzone); };
    const auto p2_deadzone_shown = [](const Block& b) { return double(b.deadzone[1]); };
    const auto turbo = [](const Settings& s) { return double(s.video.turbo_loads); };
    const auto turbo_shown = [](const Block& b) { return double(b.turbo_loads); };
    const Case cases[] = {
        {"game.toml alone", vsync_off, "", nullptr, nullptr, SettingId::video_vsync, SettingsLayer::game_toml, vsync,
         vsync_shown, 0, 2, nullptr, 0},
        {"settings.toml over game.toml", vsync_off, "[video]\nvsync = \"adaptive\"\n", nullptr, nullptr,
         SettingId::video_vsync, SettingsLayer::settings_toml, vsync, vsync_shown, -1, 3, nullptr, 0},
        {"the environment over both files", vsync_off, "[video]\nvsync = \"adaptive\"\n", "PSX_VSYNC", "2",
         SettingId::video_vsync, SettingsLayer::command_line, vsync, vsync_shown, 2, 4,
         [](Block* b) { b->vsync = 1; }, 1},
        {"a title without multitap", "[controller]\nmultitap = false\n", "", nullptr, nullptr,
         SettingId::controller_multitap, SettingsLayer::game_toml, multitap, multitap_shown, 0, 0, nullptr, 0},
        {"the player's multitap over the title's", "[controller]\nmultitap = false\n",
         "[controller]\nmultitap = true\n", nullptr, nullptr, SettingId::controller_multitap,
         SettingsLayer::settings_toml, multitap, multitap_shown, 1, 1, [](Block* b) { b->multitap = 0; }, 0},
        // default_analog is both players' mode: the layer states the modes the file never names.
        {"the pads' mode from default_analog", "[controller]\ndefault_analog = false\n", "", nullptr, nullptr,
         SettingId::controller_p1_mode, SettingsLayer::game_toml, p1_mode, p2_mode_shown, 2, 2, nullptr, 0},
        {"settings.toml's mode over p1_analog", "[controller]\np1_analog = false\n",
         "[controller]\np1_mode = \"analog\"\n", nullptr, nullptr, SettingId::controller_p1_mode,
         SettingsLayer::settings_toml, p1_mode, p2_mode_shown, 1, 1, nullptr, 0},
        {"the language from [localization] default", languages + "default = \"fr\"\n", "", nullptr, nullptr,
         SettingId::game_language, SettingsLayer::game_toml, french, language_shown, 1, 1, nullptr, 0},
        {"the language from [runtime] language", languages + "\n[runtime]\nlanguage = \"fr\"\n", "", nullptr, nullptr,
         SettingId::game_language, SettingsLayer::game_toml, french, language_shown, 1, 1, nullptr, 0},
        {"settings.toml's language over the title's", languages + "default = \"fr\"\n",
         "[localization]\nlanguage = \"en\"\n", nullptr, nullptr, SettingId::game_language,
         SettingsLayer::settings_toml, french, language_shown, 0, 0, nullptr, 0},
        // A title that does not say boots the HLE BIOS; the row's default is a run without a title.
        {"the title's HLE BIOS unless it says", "", "", nullptr, nullptr, SettingId::video_bios_hle,
         SettingsLayer::game_toml, bios_hle, nullptr, 1, 0, nullptr, 0},
        {"a title's retail BIOS", "[runtime]\nbios_hle = false\n", "", nullptr, nullptr, SettingId::video_bios_hle,
         SettingsLayer::game_toml, bios_hle, nullptr, 0, 0, nullptr, 0},
        {"settings.toml's BIOS over the title's", "[runtime]\nbios_hle = false\n", "[video]\nbios_hle = true\n",
         nullptr, nullptr, SettingId::video_bios_hle, SettingsLayer::settings_toml, bios_hle, nullptr, 1, 0, nullptr, 0},
        // The window's width is shown only when a layer names one: 0 lets the window pick.
        {"no layer names the width", "", "", nullptr, nullptr, SettingId::video_window_width, SettingsLayer::defaults,
         width, width_shown, 1280, 0, [](Block* b) { b->window_width = 1920; }, 1920},
        {"the title's width", "[video]\nwindow_width = 1600\n", "", nullptr, nullptr, SettingId::video_window_width,
         SettingsLayer::game_toml, width, width_shown, 1600, 1600, nullptr, 0},
        // The title's shortcuts move the pads' defaults; the player's own pad outranks them.
        {"the title's shortcuts off", "[controller]\nselect_shortcuts = false\n", "", nullptr, nullptr,
         SettingId::hotkeys_rewind_pad, SettingsLayer::game_toml, rewind, rewind_shown, 0, 0, nullptr, 0},
        {"the title's direct shortcut",
         "[controller]\ndirect_shortcut = \"fast_forward\"\ndirect_shortcut_button = \"north\"\n", "", nullptr,
         nullptr, SettingId::hotkeys_fast_forward_pad, SettingsLayer::game_toml, ff, ff_shown, 1000 + (1 << 3),
         1000 + (1 << 3), [](Block* b) { b->assist_pad_binds[2] = 1001; }, 1001},
        {"settings.toml's pad over the title's shortcuts", "[controller]\nselect_shortcuts = false\n",
         "[hotkeys]\nrewind_pad = 1001\n", nullptr, nullptr, SettingId::hotkeys_rewind_pad,
         SettingsLayer::settings_toml, rewind, rewind_shown, 1001, 1001, nullptr, 0},
        // The title's lock holds its modes over the player's, in the record, the block and after.
        {"the title's lock over settings.toml's mode", "[controller]\nlock_mode = true\np1_analog = false\n",
         "[controller]\np1_mode = \"analog\"\n", nullptr, nullptr, SettingId::controller_p1_mode,
         SettingsLayer::game_toml, p1_mode, p1_mode_shown, 2, 2, [](Block* b) { b->pad_mode[0] = 1; }, 2},
        {"the lock with both pads digital keeps multitap analog off",
         "[controller]\nlock_mode = true\ndefault_analog = false\n", "[controller]\nmultitap_analog = true\n",
         nullptr, nullptr, SettingId::controller_multitap_analog, SettingsLayer::game_toml, analog, analog_shown, 0, 0,
         [](Block* b) { b->multitap_analog = 1; }, 0},
        {"the title's shared deadzone is each player's", "[controller]\ndeadzone = 6553\n", "", nullptr, nullptr,
         SettingId::controller_p2_deadzone, SettingsLayer::game_toml, p2_deadzone, p2_deadzone_shown, 6553, 20,
         nullptr, 0},
        {"settings.toml's shared deadzone over a player's own", "",
         "[controller]\np1_deadzone = 6553\np2_deadzone = 3277\ndeadzone = 6553\n", nullptr, nullptr,
         SettingId::controller_p2_deadzone, SettingsLayer::settings_toml, p2_deadzone, p2_deadzone_shown, 6553, 20,
         nullptr, 0},
        {"settings.toml's retired turbo loads", "", "[video]\nturbo_loads = true\n", nullptr, nullptr,
         SettingId::video_turbo_loads, SettingsLayer::defaults, turbo, turbo_shown, 0, 0, nullptr, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandoffDir h(("handoff_layers_" + std::to_string(n++)).c_str());
        h.p.game_toml(c.game);
        if (!c.settings.empty()) halcyne_test::write_text(h.p.dir / "settings.toml", c.settings);
        if (c.env_name) h.env.set(c.env_name, std::string(c.env_value));
        h.window.outcome = k_launcher_play;
        h.window.result = h.cue.string();
        SettingsLayer source = SettingsLayer::defaults;
        double value = -100, shown = -100;
        h.window.act = [&](Block* b, const RecompLauncherCGameInfo*) {
            source = settings_source_of(c.id);
            value = c.value(settings());
            if (c.shown) shown = c.shown(*b);
            if (c.edit) c.edit(b);
        };
        h.run();
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(value, c.want);
        if (c.shown) {
            EXPECT_EQ(shown, c.want_shown);
        }
        if (c.edit) {
            EXPECT_EQ(settings_source_of(c.id), SettingsLayer::launcher);
            EXPECT_EQ(c.value(settings()), c.want_after);
        }
        if (c.env_name) h.env.set(c.env_name, std::nullopt);
        settings_reset();
        // The title's shortcut policy is the process's: the next title starts without it.
        g_title_select_shortcuts = 1;
        g_title_direct_shortcut = g_title_direct_button = -1;
    }
}

TEST(LauncherOutcome, RelaunchAndRegionalHandOff) {
    HandoffDir h("handoff_relaunch");
    h.window.outcome = k_launcher_relaunch;
    // The relaunch entry never returns: with nothing pending it ends the program with 1. The
    // run is captured (as every run here), so it goes in a child of our own, not a death test.
    const pid_t child = ::fork();
    if (child == 0) {
        h.run();
        ::_exit(99);  // returned: wrong
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(fs::exists(h.p.dir / "settings.toml"));
    ProgramDir::Run r;

    // Nothing pending: the hand-off fails with 1. A pending sibling build: its start's 0.
    h.window.outcome = k_launcher_regional;
    r = h.run();
    EXPECT_EQ(r.rc, 1);
    const fs::path sibling = h.p.dir / "eu" / "halcyne";
    halcyne_test::write_text(sibling, "#!/bin/sh\nexit 0\n");
    ::chmod(sibling.c_str(), 0755);
    static HalcyneV4::regional::Profile profile;
    profile = {"SLES-90000", std::string(64, '0'), 1, sibling};
    h.window.act = [&](RecompLauncherCSettings*, const RecompLauncherCGameInfo*) {
        HalcyneV4::regional::root() = h.p.dir;
        HalcyneV4::regional::pending() = &profile;
        HalcyneV4::regional::pending_disc() = h.cue.string();
    };
    r = h.run();
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(h.p.dir / "europe-selection.toml"));
    EXPECT_FALSE(fs::exists(h.p.dir / "settings.toml"));
}

// A "--disc" that is not there changes nothing the launcher is shown: no refusal keeps the
// launcher from the disc it remembers, and the remembered disc stays remembered when it closes.
TEST(LauncherOutcome, AMissingDiscLeavesTheRememberedOneShown) {
    HandoffDir h("handoff_remembered");
    write_cached_path_in(h.p.dir, "disc.cfg", h.cue);
    const fs::path gone = h.p.dir / "gone.cue";
    h.window.outcome = k_launcher_closed;
    h.p.run({"--launcher", "--headless", "--disc", gone.string()});
    EXPECT_EQ(h.window.disc_refusal, "");
    EXPECT_EQ(h.window.disc, "") << "the game names no disc: the launcher takes its remembered one";
    EXPECT_EQ(read_cached_path_in(h.p.dir, "disc.cfg"), h.cue);
    // PLAY without a choice leaves the disc given, which the launch refuses in its turn.
    h.window.outcome = k_launcher_play;
    const ProgramDir::Run r = h.p.run({"--launcher", "--headless", "--disc", gone.string()});
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(r.out.find("halcyne runtime: loading BIOS"), std::string::npos) << r.out;
}

// A disc of another program than game.toml's is named by its own boot file, not by the game.
TEST(LauncherOutcome, ADiscOfAnotherProgramIsTitledByItsBootFile) {
    HandoffDir h("handoff_other_title");
    halcyne_test::TestDisc other;
    other.boot_file = "DEMO.EXE";
    const fs::path cue = other.write(h.p.dir / "discs" / "demo.cue").cue;
    h.p.run({"--launcher", "--headless", "--disc", cue.string()});
    EXPECT_EQ(h.window.title, "DEMO.EXE - Launcher");
    h.run();
    EXPECT_EQ(h.window.title, "Ostrevan - Launcher");
}

// A disc named at start that the launcher cannot take is said, in the log and in the launcher,
// with the text of the road without the launcher, naming the path.
TEST(LauncherOutcome, ARefusedDiscIsSaidAsWithoutTheLauncher) {
    HandoffDir h("handoff_refused");
    const fs::path discs = h.p.dir / "discs";
    halcyne_test::write_text(discs / "garbage.cue", "garbage\n");
    halcyne_test::write_text(discs / "orphan.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    fs::create_directories(discs / "folder");
    struct Case {
        const char* what;
        fs::path disc;
        const char* says;
    } const cases[] = {
        {"garbage", discs / "garbage.cue", "names no FILE"},
        {"a track file that is not there", discs / "orphan.cue", "\"gone.bin\""},
        {"a folder", discs / "folder", "is a folder, not a disc image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = normalize_disc_path_for_launch(c.disc).string();
        const ProgramDir::Run with = h.p.run({"--launcher", "--headless", "--disc", c.disc.string()});
        const ProgramDir::Run without = h.p.run({"--no-launcher", "--headless", "--disc", c.disc.string()});
        const std::string block = "Disc Image Not Found: ";
        const size_t at = without.err.find(block);
        ASSERT_NE(at, std::string::npos) << without.err;
        const size_t end = without.err.find(path + "\n", at);
        ASSERT_NE(end, std::string::npos) << "the road without the launcher names the path: " << without.err;
        const std::string said = without.err.substr(at, end + path.size() + 1 - at);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(with.err.find(said), std::string::npos) << "the launcher's log says the same:\n" << with.err;
        EXPECT_EQ("Disc Image Not Found\n\n" + said.substr(block.size(), said.size() - block.size() - 1),
                  h.window.disc_refusal);
        EXPECT_EQ(h.window.setup_required, 1);
    }
    // A disc the launcher takes is refused nowhere.
    h.p.run({"--launcher", "--headless", "--disc", h.cue.string()});
    EXPECT_EQ(h.window.disc_refusal, "");
}

// The HD textures row's pack is what the game run uses; the row off, or a launcher closed, uses none.
TEST(LauncherOutcome, TheHdTexturesRowReachesTheRun) {
    HandoffDir h("handoff_hd_textures");
    const fs::path pack = h.p.dir / "packs" / "retro";
    fs::create_directories(pack);
    h.window.outcome = k_launcher_play;
    struct Case {
        const char* what;
        int enabled;
        fs::path dir;
        const char* line;  // on standard output (null: standard error must name the folder)
    } const cases[] = {
        {"on", 1, pack, "halcyne: HD textures: "},
        {"off", 0, pack, nullptr},
        {"a folder that is gone", 1, h.p.dir / "packs" / "gone", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpu_hd_textures_shutdown();  // as the plugins' activation does at each session start
        h.window.act = [&](RecompLauncherCSettings* b, const RecompLauncherCGameInfo*) {
            b->hdpack_enabled = c.enabled;
            std::snprintf(b->hdpack_dir, sizeof b->hdpack_dir, "%s", c.dir.c_str());
        };
        const ProgramDir::Run r = h.run();
        if (c.line) {
            EXPECT_TRUE(has(r.out, std::string(c.line) + c.dir.string() + " (")) << r.out;
        } else if (c.enabled) {
            EXPECT_TRUE(has(r.err, "halcyne: HD textures: ")) << r.err;
            EXPECT_FALSE(has(r.out, "halcyne: HD textures: ")) << r.out;
        } else {
            EXPECT_FALSE(has(r.out + r.err, "HD textures")) << r.out << r.err;
        }
    }
    gpu_hd_textures_shutdown();
}

TEST(LauncherOutcome, TheBiosPreferenceShown) {
    HandoffDir h("handoff_bios");
    // A chosen file that does not exist is dropped.
    h.p.run({"--launcher", "--headless", "--bios", (h.p.dir / "gone.bin").string()});
    EXPECT_EQ(h.window.bios, "");
    EXPECT_FALSE(fs::exists(h.p.dir / "bios.cfg"));

    // Without a remembered BIOS, a retail dump near the program is adopted and remembered at once.
    std::vector<u8> dump = halcyne_test::pattern_bytes(psx_known_bios_images[0].size, 3);
    halcyne_test::force_crc32(dump, psx_known_bios_images[0].crc32);
    const fs::path scph = h.p.dir / "bios" / "SCPH1001.BIN";
    halcyne_test::write_file(scph, dump);
    ProgramDir::Run r = h.p.run({"--launcher", "--headless"});
    EXPECT_TRUE(has(r.err, "halcyne: setup adopted retail BIOS " + scph.string() + "\n")) << r.err;
    EXPECT_EQ(h.window.bios, scph.string());
    EXPECT_EQ(halcyne_test::read_text(h.p.dir / "bios.cfg"), "bios/SCPH1001.BIN\n");

    // Once bios.cfg exists nothing is adopted again; its path is shown in canonical form.
    r = h.p.run({"--launcher", "--headless"});
    EXPECT_FALSE(has(r.err, "adopted retail BIOS")) << r.err;
    EXPECT_EQ(h.window.bios, scph.string());
    // An image that is not 512 KiB fails the check and is not shown.
    halcyne_test::write_file(scph, std::vector<u8>(1000, 1));
    h.p.run({"--launcher", "--headless"});
    EXPECT_EQ(h.window.bios, "");
}

TEST(LauncherOutcome, RosterJobsAndNetplayHandOff) {
    HandoffDir h("handoff_roster");
    halcyne_test::TestDisc d;
    d.write(h.p.dir / "discs" / "disc2.cue");
    h.p.game_toml("discs = [\"discs/game.cue\", \"discs/disc2.cue\"]\n");
    halcyne_test::write_text(h.p.dir / "tools" / "prepare_disc.py", "");
    h.window.outcome = k_launcher_play;
    h.window.act = [](RecompLauncherCSettings* b, const RecompLauncherCGameInfo*) {
        b->selected_disc = 2;
        b->netplay_launch.valid = 1;
        b->netplay_launch.seat = 1;
        b->netplay_launch.slots = 2;
        b->netplay_launch.seat_mask = 3;
        b->netplay_launch.session = 7;
        std::snprintf(b->netplay_launch.bind, sizeof b->netplay_launch.bind, "0.0.0.0:7000");
        std::snprintf(b->netplay_launch.peer, sizeof b->netplay_launch.peer, "10.0.0.2:7000");
    };
    const ProgramDir::Run r = h.p.run({"--launcher", "--headless"});
    ASSERT_EQ(h.window.roster.size(), 2u);
    EXPECT_EQ(h.window.roster[0], std::make_pair(1, normalize_disc_path_for_launch(h.cue).string()));
    EXPECT_EQ(h.window.roster[1].first, 2);
    EXPECT_TRUE(h.window.prepare_disc);
    // Run from the build tree, the code-generation host finds the source tree and its action takes
    // the label; a program outside a project copy shows the disc conversion's.
    EXPECT_EQ(h.window.prepare_disc_label,
              h.window.codegen ? "Generate & rebuild\xE2\x80\xA6" : "Convert 2448-byte dump\xE2\x80\xA6");
    EXPECT_TRUE(has(r.out, "halcyne: launcher netplay slot=1 slots=2 mask=0x3 bind=0.0.0.0:7000 peer=10.0.0.2:7000 "
                           "session=7\n"))
        << r.out;
    const SettingsValues s = HalcyneV4::load_user_settings(h.p.dir / "settings.toml").values;
    EXPECT_EQ(s.values.media.disc_selected, 2);
    EXPECT_EQ(s.values.media.disc_path, "discs/disc2.cue");
    EXPECT_EQ(halcyne_test::read_text(h.p.dir / "disc.cfg"), "discs/disc2.cue\n");
}

TEST(LauncherOutcome, WithoutGameTomlTheTitleIsPsx) {
    HandoffDir h("handoff_title");
    fs::remove(h.p.dir / "game.toml");
    h.run();
    EXPECT_EQ(h.window.title, "PSX - Launcher");
}

}  // namespace
