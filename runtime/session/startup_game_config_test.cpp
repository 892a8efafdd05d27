// game.toml at start-up: finding it, and its hand-off to the receiving modules, recorded in
// the order of the calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/game_config_receivers.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/startup_test_util.h"
#include "psx_cycles.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::ProgramDir;

namespace {

// The receivers capture nothing, so they write to this file-scope list. SetUp() empties it, but
// load() and start() don't: a second load in one test appends its calls after the first one's.
std::vector<std::string> g_calls;
// What the idle_wait_configure receiver answers. With -1 the start-up line reads plain "idle_skip
// enabled"; with 0 it gains "(build-selected wait family)". A test must set it before load(),
// since the receiver reads it when called.
int g_idle_family = -1;
// Stands in for the runtime's cycle scale: gcs_set stores here and gcs_config reads it back, so
// start-up sees the scale it has just set, and a test can read the final one.
u32 g_scale = 1;

// Formats addresses as upper-case hex with no prefix, so {0x80011000, 0x80011100} gives
// "[80011000,80011100]". With a count of 0 the pointer isn't read and the text is "[]", so an
// empty list may come with a null pointer. The longest piece is a comma, eight digits and the
// terminator, 10 of the 16 bytes.
std::string list(const u32* a, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%s%X", i ? "," : "", a[i]);
        s += b;
    }
    return s + "]";
}
void rec(const std::string& s) { g_calls.push_back(s); }
// Decimal text for counts, flags and u32 values. Taking long long keeps the whole u32 range
// positive: 0xFFFFFFFF prints as 4294967295, not -1. A bool prints as 0 or 1.
std::string n(long long v) { return std::to_string(v); }

// Every receiver records its name and the values it was given.
PsxGameConfigReceivers recorder() {
    PsxGameConfigReceivers r{};
    r.ws_local_viewport_width_sites = [](const u32* a, int c) { rec("lv_width" + list(a, c)); };
    r.ws_local_viewport_native_wide = [](int on) { rec("lv_native_wide " + n(on)); };
    r.ws_local_viewport_state_gate = [](u32 a, const u32*, int c) { rec("lv_gate " + n(a) + " " + n(c)); };
    // Answers "no profile" and records nothing. gcs_config below is silent too, so neither call
    // shows up in the expected order of HandOffReachesEveryReceiverInOrder.
    r.mod_netplay_profile = []() -> const PSXModNetplayProfile* { return nullptr; };
    r.mod_content_negotiation = [](bool on) { rec("negotiation " + n(on)); };
    r.mod_hide_hidden_features = [](bool on) { rec("hide_hidden " + n(on)); };
    r.mod_immediate_sites = [](const HalcyneV4::ModImmediateSite*, int c) { rec("immediates " + n(c)); };
    // Keeps just the last part of the folder's path, so the text stays short and the test can
    // compare it with p.dir.filename().
    r.text_xlate_init = [](const char* folder, const char* lang) {
        rec(std::string("xlate ") + fs::path(folder).filename().string() + " " + lang);
    };
    // The function and pointer arguments are left out of the record here and in the tracker and
    // reader receivers, because their addresses have no fixed text to compare with.
    r.idle_skip_host_writer = [](void (*)(u32, u32)) { rec("idle_writer"); };
    r.idle_skip_store_tracker = [](i32*, u32*, u32*) { rec("idle_tracker"); };
    r.idle_skip_store_counter_sites = [](const u32* a, int c) { rec("idle_sites" + list(a, c)); };
    r.idle_wait_configure = [] {
        rec("idle_family");
        return g_idle_family;
    };
    r.precise_slice_init = [] {
        rec("precise_slice");
        return 0u;
    };
    // Passing one address through list() gives it the same hex form as the site lists, "horizon
    // [80012340]". A search for the prefix "horizon" would also match "horizon_extra", so include
    // the space when looking for this one.
    r.vsync_event_horizon_site = [](u32 a) { rec("horizon " + list(&a, 1)); };
    r.vsync_extra_event_horizon_site = [](u32 a) { rec("horizon_extra " + list(&a, 1)); };
    // The returned 1.25 is the value the hand-off test later expects in g_fov_scale, which shows
    // that start-up keeps this receiver's answer.
    r.projection_scale = [](const fs::path&) {
        rec("projection");
        return 1.25;
    };
    r.gcs_set_gated = [](int on) { rec("gcs_gated " + n(on)); };
    r.gcs_ram_gate_clear = [] { rec("gcs_clear"); };
    r.gcs_set_ram_reader = [](u32 (*)(u32, u32)) { rec("gcs_reader"); };
    // All four numbers are decimal here, unlike the site lists, so an expected address has to go
    // through std::to_string rather than be written in hex.
    r.gcs_ram_gate_add = [](u32 a, u32 s, u32 m, u32 v) { rec("gcs_add " + n(a) + " " + n(s) + " " + n(m) + " " + n(v)); };
    // Stores the scale before recording it, so that a later gcs_config call answers with the new
    // value.
    r.gcs_set = [](u32 s) {
        g_scale = s;
        rec("gcs_set " + n(s));
    };
    r.gcs_config = [] { return g_scale; };
    r.draw_distance_clamp_sites = [](const PsxDrawDistanceClampSite*, int c) {
        rec("clamps " + n(c));
        return c;
    };
    r.hle_scheduler_default = [](int on) { rec("hle_scheduler " + n(on)); };
    r.gl_texture_window_batching = [](int on) { rec("tw_batching " + n(on)); };
    r.gl_wide_fast = [](int on) { rec("wide_fast " + n(on)); };
    r.ws_auto_ui_squash = [](int on) { rec("auto_ui_squash " + n(on)); };
    r.ws_auto_ui_in_place = [](int on) { rec("auto_ui_in_place " + n(on)); };
    r.ws_auto_ui_proportional = [](int on) { rec("auto_ui_proportional " + n(on)); };
    r.ws_full_2d = [](int on) { rec("full_2d " + n(on)); };
    r.ws_bg2d = [](const GpuWsBg2d* b) { rec("bg2d " + n(b->ring_cols)); };
    r.ws_gte_game_mode = [](int on) { rec("gte_game_mode " + n(on)); };
    r.ws_precise_nclip = [](int on) { rec("precise_nclip " + n(on)); };
    // The first value is read only when the count is above 0, so a gate with no values may pass a
    // null pointer. The file's "10003" is hex, so it is recorded as 65539.
    r.ws_gameplay_state_gate = [](u32 a, const u32* v, int c) {
        rec("gameplay_gate " + list(&a, 1) + " " + n(c) + (c ? " " + n(v[0]) : ""));
    };
    r.ws_nw_hud_corners = [](int on) { rec("nw_hud_corners " + n(on)); };
    r.ws_nw_left_hud_packet_range = [](u32 lo, u32 hi) { rec("nw_left_hud " + n(lo) + " " + n(hi)); };
    r.ws_nw_backdrop = [](int on) { rec("nw_backdrop " + n(on)); };
    r.ws_nw_flat_backdrop = [](int on) { rec("nw_flat_backdrop " + n(on)); };
    r.ws_nw_phase_backdrop = [](int on) { rec("nw_phase_backdrop " + n(on)); };
    r.ws_nw_textured_edges = [](int on, int s) { rec("nw_textured_edges " + n(on) + " " + n(s)); };
    r.ws_signed_x_bound_sites = [](const u32* a, const u32*, int c) { rec("signed_x" + list(a, c)); };
    r.ws_clear_reveal = [](int on) { rec("clear_reveal " + n(on)); };
    r.ws_cull_guard_pixels = [](u32 p) { rec("guard " + n(p)); };
    r.ws_activation_guard_pixels = [](u32 p) { rec("activation_guard " + n(p)); };
    // Three address lists, each with its own count, written one after another. The hand-off test's
    // "explicit[80020000][][]" shows that [widescreen.cull] bias_sites arrives as the first of
    // them.
    r.ws_explicit_cull_sites = [](const u32* b, int nb, const u32* s, int ns, const u32* g, int ng) {
        rec("explicit" + list(b, nb) + list(s, ns) + list(g, ng));
    };
    r.ws_slti_lower_cull_sites = [](const u32* a, int c) { rec("slti_lower" + list(a, c)); };
    r.ws_bias_lower_cull_sites = [](const u32* a, int c) { rec("bias_lower" + list(a, c)); };
    r.ws_negsub_cull_sites = [](const u32* a, int c) { rec("negsub" + list(a, c)); };
    r.ws_vxrange_cull_sites = [](const u32* a, int c) { rec("vxrange" + list(a, c)); };
    r.ws_depth_cull_sites = [](const u32* a, int c) { rec("depth" + list(a, c)); };
    r.ws_plane_nx_sites = [](const u32* a, int c) { rec("plane_nx" + list(a, c)); };
    r.ws_xclip_load_sites = [](const u32* a, int c) { rec("xclip" + list(a, c)); };
    r.ws_branch_cull_sites = [](const u32* a, int na, const u32* b, int nb, const u32* k, int nk) {
        rec("branch" + list(a, na) + list(b, nb) + list(k, nk));
    };
    // The last argument is a width in decimal. The hand-off test lists a clip-edge site without
    // giving a width and expects 320.
    r.ws_clip_edge_x_load_sites = [](const u32* a, int c, u32 w) { rec("clip_edge" + list(a, c) + " " + n(w)); };
    r.ws_cull_keep_sites = [](const u32* a, const u32*, const u32*, int c) { rec("keep" + list(a, c)); };
    r.ws_sxy_cull_sites = [](const GpuWsSxySite*, int c) { rec("sxy " + n(c)); };
    r.ws_packed_x_sites = [](const u32* a, const u32*, int c) { rec("packed_x" + list(a, c)); };
    r.ws_masked_reject_sites = [](const u32* a, const u32*, const u32*, int c) { rec("masked_reject" + list(a, c)); };
    r.ws_cull_scale_sites = [](const u32* a, const u32*, const u32*, const u32*, int c) { rec("cull_scale" + list(a, c)); };
    r.ws_angle_sites = [](const u32* a, const u32*, int c) { rec("angle" + list(a, c)); };
    r.ws_aspect_cone = [](const GpuWsAspectConeSite*, int c, const GpuWsAspectCone*) { rec("aspect_cone " + n(c)); };
    r.gte_dome_sites = [](const u32* a, int c) { rec("dome" + list(a, c)); };
    r.ws_auto_hooks = [](int x, int b) { rec("auto_hooks " + n(x) + " " + n(b)); };
    r.ws_cull_screen_x_sites = [](const u32* a, int c) { rec("screen_x" + list(a, c)); };
    // Both lists are printed in hex, although they hold plain numbers rather than addresses: the
    // expected "imms[140,141][E0,F1]" means 320 and 321, then 224 and 241.
    r.ws_cull_imms = [](const u32* w, int nw, const u32* h, int nh) { rec("imms" + list(w, nw) + list(h, nh)); };
    r.ws_backdrop_sites = [](const u32* a, int c) { rec("backdrop" + list(a, c)); };
    // The argument is a yes/no flag for port 2, not a port number: multitap_port = 2 in the file
    // is recorded as "multitap_port2 1".
    r.sio_multitap_port = [](int p2) { rec("multitap_port2 " + n(p2)); };
    r.sio_multitap_analog = [](int on) { rec("multitap_analog " + n(on)); };
    r.sio_legacy_cfg = [](int on) { rec("legacy_cfg " + n(on)); };
    return r;
}

// Each test writes a game.toml into its own program directory, runs psx_startup_game_config with
// the recording receivers, and then looks at the returned values, the recorded calls, the captured
// output and the runtime's globals. Those globals outlive a load, and even a test, so what a test
// expects can depend on the loads before it.
class GameConfigStartup : public ::testing::Test {
protected:
    // Puts back the globals that the overlay and shortcut tests compare against, so the order of
    // the tests doesn't matter to them. Shortcuts also calls it by hand between loads. It doesn't
    // touch the settings or the other globals, such as controller_anti_deadzone, which keep what
    // the last load left.
    void SetUp() override {
        g_calls.clear();
        g_idle_family = -1;
        g_scale = 1;
        // Differs from the 0x70000 that OverlayLimits expects, so that test can pass only if
        // start-up really writes the floor.
        g_overlay_region_floor = 0x98000;
        g_text_image_lo = 0x10000;
        // Non-zero starting values, so a test can tell an untouched hotkey (2040 and 1528 stay)
        // from one that was reassigned (1272 becomes 1016) or switched off (0).
        g_hotkey_pad_rewind = 1272;
        g_hotkey_pad_save_state_menu = 2040;
        g_hotkey_pad_fast_forward = 1528;
        g_hotkey_pad_fast_forward_toggle = 0;
        g_title_select_shortcuts = 1;
        // -1 stands for "no direct shortcut". 0 can't serve for that, because it is a real choice:
        // "rewind" sets g_title_direct_shortcut to 0.
        g_title_direct_shortcut = g_title_direct_button = -1;
    }

    // An empty rc means start-up goes on; a value is the code it ends with. v is new for each run,
    // so a field the file doesn't state shows its default, while globals may still hold an earlier
    // run's value.
    struct Result {
        PsxStepResult rc;
        PsxStartupValues v;
        std::string out, err;
    };
    // Writes the tables as this run's game.toml, replacing the previous one, and starts. Keys
    // outside any table, such as players or discs, must come first in the text, because TOML gives
    // a key to the last [table] header above it.
    Result load(const std::string& tables, std::vector<std::string> args = {}) {
        p.game_toml(tables);
        return start(std::move(args));
    }
    // Runs start-up without writing a file, which is what lets FindingTheFile test a directory
    // that has no game.toml. The arguments go through the real command-line parser, before the
    // capture begins, so out and err hold just what the game-config step writes.
    Result start(std::vector<std::string> args) {
        PsxStartupRequest req;
        halcyne_test::parse(std::move(args), &req);
        Result r;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.rc = psx_startup_game_config(req, p.exe.c_str(), r.v, recorder_);
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }
    // Index of the first recorded call that begins with the prefix, or -1 when there is none.
    // rfind with position 0 tests the start of the text alone. The result may index g_calls only
    // where the call is known to have been made.
    int call_index(const std::string& prefix) const {
        for (size_t i = 0; i < g_calls.size(); ++i)
            if (g_calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    ProgramDir p{"game_config"};
    PsxGameConfigReceivers recorder_ = recorder();
    halcyne_test::EnvScope env;
};

TEST_F(GameConfigStartup, HandOffReachesEveryReceiverInOrder) {
    // discs and disc_serials are paired by position, and the paths are relative to the folder of
    // game.toml. The tables below each set at least one value that can be recognised in the
    // recorded calls; whatever is left out must arrive as 0 or an empty list, or as a default such
    // as the 320 of clip_edge.
    const Result r = load(R"(discs = ["d/Disc1.cue", "d/Disc2.cue"]
disc_serials = ["slus-1", ""]
players = 2

[load_accel.vsync_query]
func = "80012000"
counter_addr = "80090000"
gpustat_ptr_addr = "80090004"
timer1_ptr_addr = "80090008"
timer1_cache_addr = "8009000C"
event_horizon_sites = ["80012340"]

[runtime]
language = "fr"
idle_skip = true
idle_skip_store_counters = true
idle_skip_store_counter_sites = ["80011000", "80011100"]

[timing]
guest_cycle_scale = 3

[[timing.guest_cycle_scale_gate]]
addr = 0x800A0000
size = 2
value = 5

[controller]
multitap_port = 2
legacy_pad_config = true

[widescreen]
gameplay_state_addr = "800B0000"
gameplay_state_values = ["10003"]
nw_full_mirror = true

[widescreen.cull]
bias_sites = ["80020000"]
clip_edge_x_load_sites = ["80021000"]

[widescreen.dome]
call_sites = ["80030000"]
)");
    // Fatal, because a refused file would hand nothing off and every check below would fail for
    // that one reason; the loader's message is printed instead.
    ASSERT_FALSE(r.rc.has_value()) << r.err;
    // Each entry is the beginning of a call, in the exact order expected. "xlate " and "gcs_add"
    // stop early because their arguments are checked in full below. The gate is cleared and its
    // reader set before gcs_add, and the scale comes after that. horizon_extra, backdrop and
    // multitap_analog aren't listed: this file gives no second horizon site, no backdrop sites and
    // no analog multitap, and the size check fails if one of them is called.
    const std::vector<std::string> names = {
        "lv_width[]", "lv_native_wide 0", "lv_gate 0 0", "negotiation 0", "xlate ", "idle_writer", "idle_tracker",
        "idle_sites[80011000,80011100]", "idle_family", "precise_slice", "horizon [80012340]", "projection",
        "tw_batching 0", "gcs_gated 0", "gcs_clear", "gcs_reader", "gcs_add", "gcs_set 3", "auto_ui_squash 0",
        "auto_ui_in_place 0", "auto_ui_proportional 0", "full_2d 0", "bg2d 64", "gte_game_mode 0", "precise_nclip 0",
        "gameplay_gate [800B0000] 1 65539", "nw_hud_corners 0", "nw_left_hud 0 0", "nw_backdrop 0", "nw_flat_backdrop 0",
        "nw_phase_backdrop 0", "nw_textured_edges 0 0", "wide_fast 0", "signed_x[]", "clear_reveal 0", "guard 0",
        "activation_guard 0", "explicit[80020000][][]", "slti_lower[]", "bias_lower[]", "negsub[]", "vxrange[]",
        "depth[]", "plane_nx[]", "xclip[]", "branch[][][]", "clip_edge[80021000] 320", "keep[]", "sxy 0",
        "packed_x[]", "masked_reject[]", "cull_scale[]", "angle[]", "clamps 0", "immediates 0", "aspect_cone 0",
        "dome[80030000]", "auto_hooks 0 0", "screen_x[]", "imms[140,141][E0,F1]", "multitap_port2 1",
        "legacy_cfg 1", "hide_hidden 0", "hle_scheduler 1"};
    // Must stop the test on a mismatch, since the loop below indexes g_calls by the positions in
    // names. A hand-off added to start-up needs its entry in that list, at its place in the order.
    ASSERT_EQ(g_calls.size(), names.size()) << ::testing::PrintToString(g_calls);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(g_calls[i].rfind(names[i], 0), 0u) << i << ": " << g_calls[i];
    EXPECT_EQ(g_calls[call_index("xlate")], "xlate " + p.dir.filename().string() + " fr");
    // The gate in the file has no mask, and the receiver gets 4294967295, all 32 bits set, so the
    // whole value is compared.
    EXPECT_EQ(g_calls[call_index("gcs_add")], "gcs_add " + std::to_string(0x800A0000u) + " 2 4294967295 5");

    // The values kept for later steps.
    EXPECT_EQ(r.v.game_name, "Ostrevan");
    EXPECT_EQ(r.v.discs.size(), 2u);
    EXPECT_EQ(r.v.current_disc, p.dir / "d" / "Disc1.cue");
    // The empty second serial adds no entry. The size is checked before the lookup below, because
    // operator[] on a map would itself add a missing key. The key is the disc file's name in upper
    // case, without folder or extension: "d/Disc1.cue" gives "DISC1".
    EXPECT_EQ(g_disc_serials.size(), 1u);
    EXPECT_EQ(g_disc_serials["DISC1"], "slus-1");
    EXPECT_EQ(r.v.language, "fr");
    EXPECT_EQ(g_offline_pad_count, 2);
    EXPECT_EQ(g_fov_scale, 1.25);
    EXPECT_TRUE(has(r.out, "halcyne: idle_skip enabled\n")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: idle_skip store-counter loops on, 2 audited site(s)\n")) << r.out;
    // This line goes to stderr, while the idle-skip and "loaded game config" lines go to stdout.
    // "RAM gate" appears because the file has a guest_cycle_scale_gate entry, and 1/3 comes from
    // the scale of 3.
    EXPECT_TRUE(has(r.err, "[timing] guest_cycle_scale 3, RAM gate (instructions charge 1/3 of their guest cycles; "
                           "VBlank/timers/CD/SPU/DMA unchanged)\n"))
        << r.err;
    EXPECT_TRUE(has(r.out, "halcyne: loaded game config " + (p.dir / "game.toml").string() + " (Ostrevan, SLUS-90000)\n"))
        << r.out;
}

TEST_F(GameConfigStartup, FindingTheFile) {
    // No game.toml anywhere: silent, defaults kept, nothing handed off.
    Result r = start({});
    EXPECT_FALSE(r.rc.has_value());
    EXPECT_TRUE(r.v.game_config_path.empty());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(r.v.window_title, "Ostrevan Recompiled");
    EXPECT_EQ(r.v.debug_port, 4370);
    EXPECT_FALSE(has(r.out, "loaded game config"));

    // A relative "--game" that exists only beside the executable is found there.
    halcyne_test::write_text(p.dir / "other.toml", std::string(halcyne_test::k_game_head));
    // There is still no game.toml in the directory, so the path found can come only from the
    // option.
    r = start({"--game", "other.toml"});
    EXPECT_FALSE(r.rc.has_value()) << r.err;
    EXPECT_EQ(r.v.game_config_path, p.dir / "other.toml");

    // A configuration the loader refuses ends start-up with 3 and the loader's message.
    r = load("[runtime]\ndebug_port = 70000\n");
    // Fatal, because reading *r.rc is valid only when the optional holds a value.
    ASSERT_TRUE(r.rc.has_value());
    EXPECT_EQ(*r.rc, 3);
    EXPECT_TRUE(has(r.err, "halcyne: failed to load --game " + (p.dir / "game.toml").string() +
                               ": [runtime] debug_port out of range (0..65535): 70000\n"))
        << r.err;
}

TEST_F(GameConfigStartup, PlayersAndResolutionAndDeprecation) {
    struct Case {
        const char* tables;
        int pads;
    };
    // The pad count is players held to 1..2: 0 is raised to 1, 4 is lowered to 2 and 1 stays.
    for (const Case& c : {Case{"players = 0\n", 1}, Case{"players = 4\n", 2}, Case{"players = 1\n", 1}}) {
        load(c.tables);
        EXPECT_EQ(g_offline_pad_count, c.pads) << c.tables;
    }

    // The file says false, but "auto" needs dynamic resolution, so it wins and both the video
    // global and the title's copy become 1. The next load drops "auto" and expects 0, which also
    // shows that the 1 doesn't stick.
    load("[video]\ninternal_resolution = \"auto\"\ndynamic_resolution = false\n");
    EXPECT_EQ(g_video_dynres, 1) << "auto turns dynamic resolution on";
    EXPECT_EQ(g_title_resolution.dynres, 1);
    load("[video]\ndynamic_resolution = false\n");
    EXPECT_EQ(g_video_dynres, 0);

    Result r = load("[runtime]\nturbo_loads = true\n");
    EXPECT_TRUE(has(r.out, "halcyne: game.toml [runtime] turbo_loads is DEPRECATED and ignored;")) << r.out;
    // The notice changes its wording when offer_turbo_loads is stated, and it still appears with
    // turbo_loads = false. An empty file must stay silent, or every game would get the notice.
    r = load("[runtime]\nturbo_loads = false\noffer_turbo_loads = true\n");
    EXPECT_TRUE(has(r.out, "[runtime] turbo_loads / offer_turbo_loads is DEPRECATED")) << r.out;
    r = load("");
    EXPECT_FALSE(has(r.out, "DEPRECATED"));
}

// The audio stream's buffer is the file's [audio] buffer_ms, 180 ms when it names none.
TEST_F(GameConfigStartup, TheAudioBufferIsTheFiles) {
    struct Case {
        const char* tables;
        int ms;
    };
    // The middle case has an [audio] table without buffer_ms: the default of 180 must depend on
    // the key, not on whether the table is there.
    for (const Case& c : {Case{"[audio]\nbuffer_ms = 100\n", 100}, Case{"[audio]\nspu_hq = true\n", 180},
                          Case{"", 180}}) {
        const Result r = load(c.tables);
        EXPECT_EQ(r.v.audio_buffer_ms, c.ms) << c.tables;
    }
}

TEST_F(GameConfigStartup, IdleSkipFollowsALeadingOneOnly) {
    struct Case {
        const char* env;
        const char* line;
    };
    // With the variable set, its first character decides: "1" turns idle skip on, and "0" or even
    // "yes" turns it off. Unset, the file's true holds and the line has no "(environment
    // override)".
    const Case cases[] = {
        {nullptr, "halcyne: idle_skip enabled\n"},
        {"0", "halcyne: idle_skip disabled (environment override)\n"},
        {"yes", "halcyne: idle_skip disabled (environment override)\n"},
        {"1", "halcyne: idle_skip enabled (environment override)\n"},
    };
    for (const Case& c : cases) {
        env.set("PSX_IDLE_SKIP", c.env ? std::optional<std::string>(c.env) : std::nullopt);
        const Result r = load("[runtime]\nidle_skip = true\n");
        EXPECT_TRUE(has(r.out, c.line)) << (c.env ? c.env : "unset") << "\n" << r.out;
    }
    // A wait family chosen by the build names itself.
    g_idle_family = 0;
    // Clears the "1" left by the last case, which would otherwise still count as an environment
    // override in the next load.
    env.set("PSX_IDLE_SKIP", std::nullopt);
    // Store-counter loops are on here but no sites are listed, so the line has to say that nothing
    // is skipped.
    Result r = load("[runtime]\nidle_skip = true\nidle_skip_store_counters = true\n");
    EXPECT_TRUE(has(r.out, "halcyne: idle_skip enabled (build-selected wait family)\n")) << r.out;
    EXPECT_TRUE(has(r.out, "store-counter loops on, 0 audited site(s) -- none listed, so nothing is skipped\n")) << r.out;
}

TEST_F(GameConfigStartup, CycleScaleEnvironment) {
    // 0 is no usable scale, so it doesn't override and the file's 2 stays. The 4 further down does
    // replace it, and "mod gate" then comes from guest_cycle_scale_gated, which the variable
    // leaves alone.
    env.set("PSX_GUEST_CYCLE_SCALE", "0");
    Result r = load("[timing]\nguest_cycle_scale = 2\n");
    EXPECT_EQ(g_scale, 2u) << "0 leaves the configured scale";
    EXPECT_TRUE(has(r.err, "[timing] guest_cycle_scale 2 (")) << r.err;
    env.set("PSX_GUEST_CYCLE_SCALE", "4");
    r = load("[timing]\nguest_cycle_scale = 2\nguest_cycle_scale_gated = true\n");
    EXPECT_EQ(g_scale, 4u);
    EXPECT_TRUE(has(r.err, "[timing] guest_cycle_scale 4, mod gate (")) << r.err;
    env.set("PSX_GUEST_CYCLE_SCALE", std::nullopt);
    r = load("");
    EXPECT_FALSE(has(r.err, "[timing]")) << "scale 1 writes no timing line";
}

TEST_F(GameConfigStartup, OverlayLimits) {
    // 0x80010000 + 0x60000: the floor is 0x70000; a text low of 0x10000 is not above 0x10000.
    Result r = load("");
    EXPECT_EQ(g_overlay_region_floor, 0x70000u);
    EXPECT_EQ(g_text_image_lo, 0x10000u);
    EXPECT_TRUE(has(r.out, "halcyne: overlay_region_floor = 0x70000 (game text end), text_image_lo = 0x10000\n"))
        << r.out;

    // 0x8000 & 0x1FFF0000 is 0, so there is no floor to take and the end of the game's text stays.
    // 0x800A0000 & 0x1FFF0000 is 0xA0000, which is accepted and beats the file's 0x90000.
    env.set("PSX_OVERLAY_REGION_FLOOR", "0x8000");
    load("");
    EXPECT_EQ(g_overlay_region_floor, 0x70000u) << "no bit of 0x1FFF0000: ignored";
    env.set("PSX_OVERLAY_REGION_FLOOR", "0x800A0000");
    load("[runtime]\noverlay_region_floor = \"80090000\"\n");
    EXPECT_EQ(g_overlay_region_floor, 0xA0000u) << "the environment replaces the configured floor";
    env.set("PSX_OVERLAY_REGION_FLOOR", std::nullopt);
    // The floor was 0xA0000 after the previous load and has to come down to 0x90000, so each load
    // works it out afresh rather than only raising it.
    load("[runtime]\noverlay_region_floor = \"80090000\"\n");
    EXPECT_EQ(g_overlay_region_floor, 0x90000u);
}

TEST_F(GameConfigStartup, Shortcuts) {
    // Only the named action changes: rewind gets a new pad value and the title learns the pair,
    // while the save-state menu keeps 2040 from SetUp().
    load("[controller]\ndirect_shortcut = \"rewind\"\ndirect_shortcut_button = \"back\"\n");
    EXPECT_EQ(g_hotkey_pad_rewind, 1016);
    EXPECT_EQ(g_title_direct_shortcut, 0);
    EXPECT_EQ(g_title_direct_button, 4);
    EXPECT_EQ(g_hotkey_pad_save_state_menu, 2040);

    // The shortcut globals survive a load, so they are put back by hand; otherwise the -1 expected
    // below would meet the 0 left by "rewind".
    SetUp();
    // An unrecognised button drops the whole pair: neither the hotkey nor the title's shortcut is
    // changed, and the message names both words.
    Result r = load("[controller]\ndirect_shortcut = \"fast_forward\"\ndirect_shortcut_button = \"trigger\"\n");
    EXPECT_TRUE(has(r.err, "halcyne: [controller] direct_shortcut 'fast_forward' / button 'trigger' not recognised; "
                           "ignored\n"))
        << r.err;
    EXPECT_EQ(g_hotkey_pad_fast_forward, 1528);
    EXPECT_EQ(g_title_direct_shortcut, -1);

    SetUp();
    // select_shortcuts = false sets the three hotkeys to 0. SetUp() has just made them non-zero,
    // so the zeros must come from this load.
    load("[controller]\nselect_shortcuts = false\n");
    EXPECT_EQ(g_hotkey_pad_rewind, 0);
    EXPECT_EQ(g_hotkey_pad_save_state_menu, 0);
    EXPECT_EQ(g_hotkey_pad_fast_forward, 0);
    EXPECT_EQ(g_title_select_shortcuts, 0);
}

TEST_F(GameConfigStartup, RequiredDiscListsAndOverlayValues) {
    // 64 characters, the length of a SHA-256 digest in hex.
    const std::string sha(64, 'a');
    const Result r = load("required_disc_sha256 = [\"" + sha + "\"]\n\n[runtime]\noverlay_cache = true\n"
                          "overlay_native_block = [\"80040000\"]\noverlay_backend = \"tcc\"\n"
                          "overlay_autocompile_cmd = \"cc x\"\n");
    ASSERT_EQ(HalcyneV4::required_disc_sha256().size(), 1u);
    EXPECT_EQ(HalcyneV4::required_disc_sha256()[0], sha);
    EXPECT_TRUE(r.v.overlay_cache);
    EXPECT_EQ(r.v.overlay.project_root, p.dir);
    EXPECT_EQ(r.v.overlay.game_id, "SLUS-90000");
    // Addresses given as strings are read as hex even without a 0x prefix.
    EXPECT_EQ(r.v.overlay.native_block, std::vector<u32>{0x80040000u});
    EXPECT_EQ(r.v.overlay.backend, "tcc");
    // The two autocompile commands have separate flags. Stating overlay_autocompile_cmd doesn't
    // set the tcc one, even with "tcc" as the backend.
    EXPECT_TRUE(r.v.overlay.has_autocompile_cmd);
    EXPECT_FALSE(r.v.overlay.has_autocompile_cmd_tcc);
    // Only checks that a hash was filled in; its exact value isn't fixed here.
    EXPECT_NE(r.v.overlay.config_hash, 0u);
}

// The run settings through the real loader: game.toml alone, the environment over it, and the
// file's value again once the variable is gone; each case also reads what its apply set.
TEST_F(GameConfigStartup, RunSettingsTakeTheEnvironmentOverGameToml) {
    struct Case {
        const char* tables;
        const char* var;    // the variable, or null
        const char* value;  // its text, or null for unset
        SettingId id;
        SettingsLayer source;
        // A plain function pointer, so the readers below can't capture anything. They take the
        // start-up values because some settings end up there and others in globals, and they
        // return long long so that flags, numbers and enumerations compare alike.
        long long (*applied)(const PsxStartupValues&);
        long long expected;
    };
    using L = SettingsLayer;
    auto idle = [](const PsxStartupValues&) -> long long { return g_idle_skip_enabled; };
    auto ext = [](const PsxStartupValues&) -> long long { return g_idle_skip_ext; };
    auto scale = [](const PsxStartupValues&) -> long long { return g_scale; };
    auto batch = [](const PsxStartupValues&) -> long long { return g_psx_gcs_batch; };
    auto texfilter = [](const PsxStartupValues&) -> long long { return g_video_texfilter; };
    auto port = [](const PsxStartupValues& v) -> long long { return v.debug_port; };
    auto budget = [](const PsxStartupValues& v) -> long long { return v.instant_budget; };
    auto anti = [](const PsxStartupValues&) -> long long { return controller_anti_deadzone; };
    auto lock = [](const PsxStartupValues& v) -> long long { return v.lock_mode; };
    auto view_aspect = [](const PsxStartupValues&) -> long long { return g_netplay_local_viewport_aspect; };
    auto intro = [](const PsxStartupValues& v) -> long long { return v.keep_intro; };
    const char* keep_intro = "[runtime]\nbios_hle_keep_intro = true\n";
    const char* idle_on = "[runtime]\nidle_skip = true\nidle_skip_store_counters = true\n";
    // The order of the rows matters. A variable stays set until a row with a null value removes
    // it, and the second anti_deadzone row expects the 700 applied by the row before it. An empty
    // text isn't the same as unset: it still overrides and turns a switch off. For the scale,
    // "100" is capped at 64, while "-3" and "x" are refused, so game_toml remains the source with
    // 2.
    const Case cases[] = {
        {"", nullptr, nullptr, SettingId::pacing_idle_skip, L::defaults, idle, 0},
        {idle_on, "PSX_IDLE_SKIP", nullptr, SettingId::pacing_idle_skip, L::game_toml, idle, 1},
        {idle_on, "PSX_IDLE_SKIP", "0", SettingId::pacing_idle_skip, L::command_line, idle, 0},
        {idle_on, "PSX_IDLE_SKIP", "", SettingId::pacing_idle_skip, L::command_line, idle, 0},
        {"", "PSX_IDLE_SKIP", "1x", SettingId::pacing_idle_skip, L::command_line, idle, 1},
        {idle_on, "PSX_IDLE_SKIP", nullptr, SettingId::pacing_idle_skip, L::game_toml, idle, 1},
        {idle_on, "PSX_IDLE_SKIP_EXT", "no", SettingId::pacing_idle_skip_store_counters, L::command_line, ext, 0},
        {idle_on, "PSX_IDLE_SKIP_EXT", nullptr, SettingId::pacing_idle_skip_store_counters, L::game_toml, ext, 1},
        {"[timing]\nguest_cycle_scale = 2\n", "PSX_GUEST_CYCLE_SCALE", "9", SettingId::timing_guest_cycle_scale,
         L::command_line, scale, 9},
        {"[timing]\nguest_cycle_scale = 2\n", "PSX_GUEST_CYCLE_SCALE", "100", SettingId::timing_guest_cycle_scale,
         L::command_line, scale, 64},
        {"[timing]\nguest_cycle_scale = 2\n", "PSX_GUEST_CYCLE_SCALE", "-3", SettingId::timing_guest_cycle_scale,
         L::game_toml, scale, 2},
        {"[timing]\nguest_cycle_scale = 2\n", "PSX_GUEST_CYCLE_SCALE", "x", SettingId::timing_guest_cycle_scale,
         L::game_toml, scale, 2},
        {"", "PSX_GUEST_CYCLE_SCALE", "5", SettingId::timing_guest_cycle_scale, L::command_line, scale, 5},
        {"[timing]\nguest_cycle_scale = 2\n", "PSX_GUEST_CYCLE_SCALE", nullptr, SettingId::timing_guest_cycle_scale,
         L::game_toml, scale, 2},
        {"", nullptr, nullptr, SettingId::timing_guest_cycle_scale, L::defaults, scale, 1},
        {"[timing]\nguest_cycle_scale_batch = true\n", "PSX_GCS_BATCH", "0", SettingId::timing_guest_cycle_scale_batch,
         L::command_line, batch, 0},
        {"[timing]\nguest_cycle_scale_batch = true\n", "PSX_GCS_BATCH", nullptr,
         SettingId::timing_guest_cycle_scale_batch, L::game_toml, batch, 1},
        {"[video]\ntexture_filtering = \"bilinear\"\n", nullptr, nullptr, SettingId::render_texture_filtering,
         L::game_toml, texfilter, 1},
        {"", nullptr, nullptr, SettingId::render_texture_filtering, L::defaults, texfilter, 0},
        {"[runtime]\ndebug_port = 5000\n", nullptr, nullptr, SettingId::machine_debug_port, L::game_toml, port, 5000},
        {"", nullptr, nullptr, SettingId::machine_debug_port, L::defaults, port, 4370},
        {"[runtime]\ninstant_max_per_frame = 12\n", nullptr, nullptr, SettingId::machine_instant_max_per_frame,
         L::game_toml, budget, 12},
        {"[controller]\nanti_deadzone = 700\n", nullptr, nullptr, SettingId::input_anti_deadzone, L::game_toml, anti,
         700},
        // Unstated, the player's value stays what it was.
        {"", nullptr, nullptr, SettingId::input_anti_deadzone, L::defaults, anti, 700},
        {"[controller]\nlock_mode = true\n", nullptr, nullptr, SettingId::input_lock_mode, L::game_toml, lock, 1},
        {"", nullptr, nullptr, SettingId::input_lock_mode, L::defaults, lock, 0},
        {"[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"adaptive\"\n", nullptr, nullptr,
         SettingId::netplay_view_local_viewport_aspect, L::game_toml, view_aspect, 3},
        {"", nullptr, nullptr, SettingId::netplay_view_local_viewport_aspect, L::defaults, view_aspect, 0},
        {keep_intro, "PSX_BIOS_HLE_KEEP_INTRO", "0", SettingId::machine_bios_hle_keep_intro, L::command_line, intro, 0},
        {keep_intro, "PSX_BIOS_HLE_KEEP_INTRO", "", SettingId::machine_bios_hle_keep_intro, L::command_line, intro, 0},
        {"", "PSX_BIOS_HLE_KEEP_INTRO", "yes", SettingId::machine_bios_hle_keep_intro, L::command_line, intro, 1},
        {keep_intro, "PSX_BIOS_HLE_KEEP_INTRO", nullptr, SettingId::machine_bios_hle_keep_intro, L::game_toml, intro, 1},
    };
    for (const Case& c : cases) {
        // A row without a variable leaves the environment as the earlier rows left it, so the last
        // row using a variable has to unset it.
        if (c.var) env.set(c.var, c.value ? std::optional<std::string>(c.value) : std::nullopt);
        const Result r = load(c.tables);
        const std::string label = std::string(c.tables) + (c.var ? c.var : "") + "=" + (c.value ? c.value : "(unset)");
        ASSERT_FALSE(r.rc.has_value()) << label << r.err;
        // Two separate checks: the first that the right layer won, the second that its value
        // reached the place the runtime reads.
        EXPECT_EQ(settings_source_of(c.id), c.source) << label;
        EXPECT_EQ(c.applied(r.v), c.expected) << label;
    }
}

// The flags that say whether game.toml gave a PGXP value follow the layer that gives it.
TEST_F(GameConfigStartup, PgxpValuesSetOnlyWhenTheFileStatesThem) {
    // Both values differ from the defaults of 0.5 and 1, so the empty load after them shows that
    // the flags are cleared and the defaults come back.
    load("[video]\npgxp_tolerance = 2\npgxp_position_fallback = false\n");
    EXPECT_TRUE(g_video_pgxp_tolerance_set);
    EXPECT_EQ(g_video_pgxp_tolerance, 2.0f);
    EXPECT_TRUE(g_video_pgxp_position_fallback_set);
    EXPECT_EQ(g_video_pgxp_position_fallback, 0);
    load("");
    EXPECT_FALSE(g_video_pgxp_tolerance_set);
    EXPECT_EQ(g_video_pgxp_tolerance, 0.5f);
    EXPECT_FALSE(g_video_pgxp_position_fallback_set);
    EXPECT_EQ(g_video_pgxp_position_fallback, 1);
}

// The renderers' variables enter the command-line layer at the machine's bring-up, each by its
// row's kind; at game.toml's step the title's look is the file's whatever the environment says.
TEST_F(GameConfigStartup, RenderEnvironmentWaitsForTheBringUp) {
    // Set before the load on purpose: if the game.toml step took in the render variables, the
    // file's false below would lose.
    env.set("PSX_SCANLINES", "1");
    load("[video]\nscanlines = false\nscanline_strength = 0.25\n");
    EXPECT_FALSE(g_video_scanlines);
    EXPECT_EQ(g_title_look.scanlines, 0);
    EXPECT_EQ(settings_source_of(SettingId::render_scanlines), SettingsLayer::game_toml);

    // stated tells whether the text is accepted into the command-line layer. When it is false,
    // value isn't compared, because the setting then comes from another layer.
    struct Case {
        const char* var;
        const char* text;
        SettingId id;
        bool stated;
        double value;
    };
    // Switches accept every text: "0" and an empty one are off, "1" and "yes" are on. Numbers are
    // read from the start, so "8x" gives 8, while "x" and an empty text give nothing. A strength
    // of 1.5 or nan is refused, but a depth threshold may be negative. "x" follows "8x" on
    // purpose: the earlier 8 must not stay in the layer.
    const Case cases[] = {
        {"PSX_SCANLINES", "1", SettingId::render_scanlines, true, 1},
        {"PSX_SCANLINES", "yes", SettingId::render_scanlines, true, 1},
        {"PSX_SCANLINES", "0", SettingId::render_scanlines, true, 0},
        {"PSX_SCANLINES", "", SettingId::render_scanlines, true, 0},
        {"PSX_ANISO", "0", SettingId::render_anisotropic_filtering, true, 0},
        {"PSX_ANISO", "8x", SettingId::render_anisotropic_filtering, true, 8},
        {"PSX_ANISO", "x", SettingId::render_anisotropic_filtering, false, 0},
        {"PSX_ANISO", "", SettingId::render_anisotropic_filtering, false, 0},
        {"PSX_PGXP_SEAM", "2", SettingId::render_pgxp_seam, true, 2},
        {"PSX_SCANLINE_STRENGTH", "0.75", SettingId::render_scanline_strength, true, 0.75},
        {"PSX_SCANLINE_STRENGTH", "1.5", SettingId::render_scanline_strength, false, 0},
        {"PSX_SCANLINE_STRENGTH", "nan", SettingId::render_scanline_strength, false, 0},
        {"PSX_PGXP_DEPTH_THRESHOLD", "-12.5", SettingId::render_pgxp_depth_threshold, true, -12.5},
        {"PSX_GL_TEXWIN_BATCH", "1", SettingId::render_texture_window_batching, true, 1},
        {"PSX_GL_TEXWIN_BATCH", nullptr, SettingId::render_texture_window_batching, false, 0},
    };
    for (const Case& c : cases) {
        env.set(c.var, c.text ? std::optional<std::string>(c.text) : std::nullopt);
        // Does the bring-up's part alone, with no load between the rows. The commit comes before
        // settings() is read, so that the values just put are the ones compared.
        psx_put_run_environment(SettingSection::render);
        settings_commit();
        const std::string label = std::string(c.var) + "=" + (c.text ? c.text : "(unset)");
        const Settings::Render& r = settings().render;
        // Picks the field that belongs to the row's id, as a double. Ids without an arm of their
        // own fall through to texture_window_batching, so a row for another setting needs a new
        // arm here.
        const double got = c.id == SettingId::render_scanlines                  ? r.scanlines
                           : c.id == SettingId::render_anisotropic_filtering     ? r.anisotropic_filtering
                           : c.id == SettingId::render_pgxp_seam                 ? r.pgxp_seam
                           : c.id == SettingId::render_scanline_strength         ? r.scanline_strength
                           : c.id == SettingId::render_pgxp_depth_threshold      ? r.pgxp_depth_threshold
                                                                                 : r.texture_window_batching;
        EXPECT_EQ(settings_source_of(c.id) == SettingsLayer::command_line, c.stated) << label;
        if (c.stated) {
            EXPECT_EQ(got, c.value) << label;
        }
        // Removes the variable so that the next row's bring-up sees only its own.
        env.set(c.var, std::nullopt);
    }
    // The next game.toml step leaves the file's values to its own apply again.
    env.set("PSX_SCANLINES", "1");
    // Puts the variable into the command-line layer once more and leaves PSX_SCANLINES at 1. The
    // load that follows must still end with game_toml as the source and scanlines off.
    psx_put_run_environment(SettingSection::render);
    load("[video]\nscanlines = false\n");
    EXPECT_EQ(settings_source_of(SettingId::render_scanlines), SettingsLayer::game_toml);
    EXPECT_FALSE(g_video_scanlines);
}

}  // namespace
