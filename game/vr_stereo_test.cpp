// The VR stereo frame on a synthetic "game": small guest routines at the frame-render, wait,
// draw-environment and submit addresses, whose frame render waits and counts and whose ordering
// table holds flat triangles. The plugin runs through the real plugin host and render passes
// (a renderer half that draws nothing, so pairs are never published: the eyes still run). The
// HUD's tests add the game's HUD routines and run its captures on the OpenGL back end too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/engine_map.h"
#include "game/test/vr_test_util.h"
#include "game/game_plugins.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_hud.h"
#include "game/vr_marker.h"
#include "game/vr_viewmodel.h"
#include "game/vr_viewmodel_state.h"
#include "psx_cycles.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/test/render_pass_test_util.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/xr/psx_openxr.h"

namespace {

using namespace interp_test;
using plugin_test::PluginHostScope;

constexpr u32 k_frame_render = 0x80053BB4u;
constexpr u32 k_wait = 0x8009D828u;
constexpr u32 k_put_draw_env = 0x80018BB8u;
constexpr u32 k_stop = 0x80100F00u;
constexpr u32 k_frames = 0x80120000u;  // frames drawn
constexpr u32 k_waits = 0x80120004u;   // waits run
constexpr u32 k_ot = 0x80150000u;      // 512 entries
constexpr u32 k_packets = 0x80152000u;
constexpr u32 k_triangles = 3;
constexpr u32 k_triangle_words = 4;  // GP0 0x20: colour and three vertices

const char* const k_stereo_vars[] = {"OSRV_VR_STEREO_PROOF", "PSX_STEREO_SHED", "OSRV_VR_EYE_OFFSET", "OSRV_VR_PAUSE_MENU",
                              "OSRV_VR_OPENXR",       "RECOMPLAUNCHER",  "OSRV_VR_FRESH_60", "PSX_VR_WRIST_HUD",
                              "PSX_VR_SUPPRESS_FLAT_HUD", "OSRV_VR_HUD_TRACE", "OSRV_VR_LEVEL_OFFSET_X",
                              "OSRV_VR_SKIP_NATIVE_WORLD_COPY", "OSRV_VR_CLEAR_ONLY"};
constexpr u32 k_fresh_query = 0x80017628u;
constexpr u32 k_fresh_query_bytes = 0x800177A0u - k_fresh_query;
constexpr u32 k_fresh_caller = 0x8009D85Cu;  // inside the wait routine, past its code
constexpr u32 k_vblanks = 0x80031A6Cu;

// lw/addiu/sw of a counter word.
void count_into(std::vector<u32>& code, u32 address) {
    code.insert(code.end(), {lui(t0, address >> 16), lw(t1, static_cast<i32>(address & 0xFFFF), t0), nop,
                             addiu(t1, t1, 1), sw(t1, static_cast<i32>(address & 0xFFFF), t0)});
}

class VrStereoTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        for (const char* v : k_stereo_vars) ::unsetenv(v);
        ::setenv("OSRV_VR_STEREO_PROOF", "1", 1);
        ::setenv("PSX_STEREO_SHED", "0", 1);  // a loaded machine must not shed the test's pairs
        ::setenv("OSRV_VR_EYE_OFFSET", "32", 1);
        psx_env_reset_for_tests();
        dir_ = halcyne_test::fresh_dir("vr_stereo");
        osrv_digests_set_folder(dir_.string());
        render_pass_set_renderer(&k_render_pass_quiet_renderer);
        render_pass_reset_session();
        RenderPassRequest r{16, 0, 0, 0, 8, 8};  // the first pass makes the checkpoint's copies
        render_transaction(&cpu, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 0);
        render_pass_reset_session();
        build_game();
        scope_ = std::make_unique<PluginHostScope>();
        testing::internal::CaptureStdout();
        psx_register_osrv_vr_diagnostic_plugin();
        testing::internal::GetCapturedStdout();
        PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id)});
    }
    void TearDown() override {
        scope_.reset();
        osrv_digests_set_folder("");
        osrv_digests_clear();
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        for (const char* v : k_stereo_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
        InterpTest::TearDown();
    }

    void place(u32 address, std::vector<u32> code, u32 bytes) {
        code.resize(bytes / 4, nop);
        for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
        dirty_ram_mark_executable_range(address & 0x1FFFFFu, bytes);
    }

    void build_game() {
        // Frame render: waits for the frame, counts it, returns.
        std::vector<u32> render = {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_wait), nop, lw(ra, 0, sp), nop,
                                   addiu(sp, sp, 8)};
        count_into(render, k_frames);
        render.insert(render.end(), {jr(ra), nop});
        place(k_frame_render, render, 0xF0);
        std::vector<u32> wait;
        count_into(wait, k_waits);
        wait.insert(wait.end(), {jr(ra), nop});
        place(k_wait, wait, 0x1B8);
        psx_write_word(k_fresh_caller, j(k_stop));
        psx_write_word(k_fresh_caller + 4, nop);
        place(k_put_draw_env, {jr(ra), nop}, 0xC0);
        place(k_fresh_query, {jr(ra), nop}, k_fresh_query_bytes);
        // The ordering table: the head links the triangles, the last ends the chain.
        psx_write_word(0x800A9350u, k_ot);
        psx_write_word(0x800A933Cu, 0);
        u32 next = 0xFFFFFFu;
        for (u32 i = 0; i < k_triangles; ++i) {
            const u32 node = k_packets + 0x20 * i;
            psx_write_word(node, (k_triangle_words << 24) | next);
            psx_write_word(node + 4, 0x20000000u | (0x40u * (i + 1)));
            psx_write_word(node + 8, (10u << 16) | (10u + i * 20));
            psx_write_word(node + 12, (60u << 16) | (30u + i * 20));
            psx_write_word(node + 16, (10u << 16) | (50u + i * 20));
            next = node & 0xFFFFFFu;
        }
        psx_write_word(k_ot + 2044, next);
    }

    void write_digests(bool matching_render = true) {
        std::ofstream out(dir_ / k_osrv_digests_file);
        for (u32 id : {12u, 4u, 16u, 14u}) {
            const EngineMapBinding* b = osrv_vr_engine_map_find(id);
            u32 digest = guest_range_fnv1a(b->function, b->digest_bytes);
            if (id == 12 && !matching_render) digest ^= 1;
            out << b->role << " 0x" << std::hex << b->function << " 0x" << b->digest_bytes << " 0x" << digest << std::dec
                << "\n";
        }
        out << "fresh view query 0x80017628 0x178 " << guest_range_fnv1a(k_fresh_query, k_fresh_query_bytes) << "\n";
    }

    std::string activate() {
        testing::internal::CaptureStdout();
        mod_runtime_activate_plugins();
        EXPECT_EQ(mod_runtime_activation_error(), nullptr);
        return testing::internal::GetCapturedStdout();
    }

    // One guest frame: the game calls its frame render.
    std::string frame() {
        testing::internal::CaptureStdout();
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_stop;
        run(k_frame_render, k_stop);
        return testing::internal::GetCapturedStdout();
    }

    std::filesystem::path dir_;
    std::unique_ptr<PluginHostScope> scope_;
};

TEST_F(VrStereoTest, AFrameReRunsItsRenderForEachEyeAndLeavesTheFlatFrameAlone) {
    write_digests();
    activate();
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    vm.hits[0] = 3, vm.hits[1] = 4, vm.fallbacks[0] = 5, vm.fallbacks[1] = 6;
    const std::string out = frame();
    const VrDiagnosticState& g = vr_state();
    EXPECT_EQ(g.attempts, 1u) << out;
    EXPECT_NE(out.find(" weapon_hits=3/4 weapon_fallbacks=5/6 "), std::string::npos) << out;
    EXPECT_EQ(g.waits_skipped, 2u) << "each eye's re-run skips the wait";
    EXPECT_EQ(g.ot_words, 2u * k_triangles * k_triangle_words) << "each eye walked the whole table";
    EXPECT_EQ(psx_read_word(k_frames), 1u) << "the checkpoint undoes the re-runs: one flat frame";
    EXPECT_EQ(psx_read_word(k_waits), 1u);
    EXPECT_FALSE(g.pair_active);
    EXPECT_NE(out.find("osrv-vr-diag: stereo_proof attempt=1 "), std::string::npos) << out;
    EXPECT_NE(out.find("osrv-vr-diag: stereo_ot base=0x80150000 head=0x801507FC"), std::string::npos) << out;
    EXPECT_NE(out.find("osrv-vr-weapon: stereo role=gameplay render wait eye=0"), std::string::npos) << out;
    EXPECT_NE(out.find("osrv-vr-weapon: stereo role=gameplay render wait eye=1"), std::string::npos) << out;

    for (int i = 0; i < 29; ++i) frame();
    EXPECT_EQ(g.attempts, 30u);
    const std::string thirty = frame();
    EXPECT_EQ(thirty.find("stereo_proof attempt=31 "), std::string::npos) << "attempts 4..29 and 31 are quiet";
}

// With the frame trace on, the first eye names the guest frame (the vblank counter) and cycle the
// pair started at, and notes its draw without raising the plugin note's scene flag.
TEST_F(VrStereoTest, ATracedPairNamesItsGuestFrameAndNotesItsDraw) {
    ::setenv("PSX_FRAME_TRACE", "1", 1);
    psx_env_reset_for_tests();
    psx_frame_trace_set_enabled(1);
    psx_frame_trace_reset();
    psx_write_word(k_vblanks, 77);
    write_digests();
    activate();
    const std::string out = frame();
    frame_trace_record recs[4];
    const int n = psx_frame_trace_read(recs, 4);
    ASSERT_GE(n, 1) << out;
    const frame_trace_record& r = recs[n - 1];
    EXPECT_STREQ(r.note, "native-draw");
    EXPECT_EQ(r.guest_frame, 77u);
    EXPECT_EQ(r.guest_cycle, vr_state().trace_cycle);
    EXPECT_EQ(r.flags & k_ft_scene, 0u);
    ::unsetenv("PSX_FRAME_TRACE");
    psx_env_reset_for_tests();
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

TEST_F(VrStereoTest, NoPairFromADrawBufferIndexOfTwoOrThePauseMenu) {
    write_digests();
    activate();
    psx_write_word(0x800A933Cu, 2);
    frame();
    EXPECT_EQ(vr_state().attempts, 0u);
    EXPECT_EQ(psx_read_word(k_frames), 1u);
    psx_write_word(0x800A933Cu, 0);

    const VrPauseGuard& p = k_vr_pause_guards[0];
    for (u32 i = 0; i < 4; ++i) psx_write_word(p.code_a + 4 * i, p.words_a[i]);
    for (u32 i = 0; i < 3; ++i) psx_write_word(p.code_b + 4 * i, p.words_b[i]);
    psx_write_word(p.flag, 1);
    const std::string paused = frame() + frame();
    EXPECT_EQ(vr_state().attempts, 0u);
    const std::string line = "osrv-vr-menu: mode=sp paused=1 source=native\n";
    ASSERT_NE(paused.find(line), std::string::npos) << paused;
    EXPECT_EQ(paused.find(line), paused.rfind(line)) << "said once";
    psx_write_word(p.flag, 0);
    EXPECT_NE(frame().find("osrv-vr-menu: mode=sp paused=0 source=native\n"), std::string::npos);
    EXPECT_EQ(vr_state().attempts, 1u);
}

// The first role hook says how many hooks the plugin host installed for every active plugin.
TEST_F(VrStereoTest, TheFirstRoleHookLogsThePluginHostsHookCounts) {
    psx_mod_register_function_entry_plugin("test.other", 0x80121000u, [](CPUState*, u32) {});
    psx_mod_register_instruction_plugin("test.other", 0x80121004u, 0, [](CPUState*, u32) {});
    PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id), plugin_test::plan_plugin("test.other")});
    write_digests();
    activate();
    const u32 functions = g_psx_mod_function_entry_hooks, instructions = g_psx_mod_instruction_hooks;
    ASSERT_GT(functions, 1u);
    const std::string out = frame() + frame();
    char line[96];
    std::snprintf(line, sizeof line, "osrv-vr-diag: runtime hooks function=%u instruction=%u\n", functions,
                  instructions);
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << "said once";
}

// Clear only: each eye ends after its clear, whether or not the draw environment could be set.
TEST_F(VrStereoTest, ClearOnlyEndsEachEyeAfterItsClear) {
    ::setenv("OSRV_VR_CLEAR_ONLY", "1", 1);
    psx_env_reset_for_tests();
    {
        std::ofstream out(dir_ / k_osrv_digests_file);  // the frame render and the wait; no PutDrawEnv
        for (u32 id : {12u, 4u}) {
            const EngineMapBinding* b = osrv_vr_engine_map_find(id);
            out << b->role << " 0x" << std::hex << b->function << " 0x" << b->digest_bytes << " 0x"
                << guest_range_fnv1a(b->function, b->digest_bytes) << std::dec << "\n";
        }
    }
    activate();
    frame();
    ::unsetenv("OSRV_VR_CLEAR_ONLY");
    psx_env_reset_for_tests();
    const VrDiagnosticState& g = vr_state();
    EXPECT_EQ(g.attempts, 1u);
    EXPECT_EQ(g.waits_skipped, 0u) << "no eye re-ran the frame";
    EXPECT_EQ(g.ot_words, 0u) << "no eye submitted its table";
}

TEST_F(VrStereoTest, WithoutMatchingDigestsTheGameStaysFlat) {
    write_digests(false);
    activate();
    const std::string out = frame() + frame();
    EXPECT_EQ(vr_state().attempts, 0u);
    const std::string line = "osrv-vr-diag: signature mismatch role=frame render address=0x80053BB4";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line));
    EXPECT_EQ(psx_read_word(k_frames), 2u);

    std::filesystem::remove(dir_ / k_osrv_digests_file);
    const std::string none = activate();
    EXPECT_NE(none.find("osrv-vr-diag: no digest table ("), std::string::npos) << none;
    const std::string quiet = frame();
    EXPECT_EQ(vr_state().attempts, 0u);
    EXPECT_EQ(quiet.find("signature mismatch"), std::string::npos) << "the one line was the table's";
}

// The game's wait asks for a fresh view between its frames.
void fresh_query(CPUState& cpu) {
    cpu.gpr[4] = 0xFFFFFFFFu;
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = k_fresh_caller;
}

TEST_F(VrStereoTest, FreshSixtyAddsAPairOneVblankAfterAFrame) {
    ::setenv("OSRV_VR_FRESH_60", "1", 1);
    psx_env_reset_for_tests();
    write_digests();
    activate();
    const VrDiagnosticState& g = vr_state();
    auto query = [&] {
        fresh_query(cpu);
        run(k_fresh_query, k_stop);
    };
    psx_write_word(k_vblanks, 100);
    frame();
    ASSERT_EQ(g.attempts, 1u);
    query();
    EXPECT_EQ(g.attempts, 1u) << "no vblank yet: keep waiting";
    psx_write_word(k_vblanks, 101);
    query();
    EXPECT_EQ(g.attempts, 2u) << "the game runs at 30: the pair between its frames";
    query();
    EXPECT_EQ(g.attempts, 2u) << "one extra pair per frame";

    frame();
    EXPECT_EQ(g.attempts, 3u);
    psx_write_word(k_vblanks, 104);
    query();
    EXPECT_EQ(g.attempts, 3u) << "three vblanks passed: disarmed";
    psx_write_word(k_vblanks, 105);
    query();
    EXPECT_EQ(g.attempts, 3u);

    frame();
    psx_write_word(k_vblanks, 106);
    fresh_query(cpu);
    cpu.gpr[4] = 0;
    run(k_fresh_query, k_stop);
    EXPECT_EQ(g.attempts, 4u) << "only the game's own query (a0 = -1) counts";

    // A state loaded between the frame and the query (a new marker generation) disarms.
    frame();
    ASSERT_EQ(g.attempts, 5u);
    vr_marker_load();
    psx_write_word(k_vblanks, 107);
    query();
    EXPECT_EQ(g.attempts, 5u) << "a loaded state makes the armed frame stale";
    psx_write_word(k_vblanks, 108);
    query();
    EXPECT_EQ(g.attempts, 5u);
}

TEST_F(VrStereoTest, TheHudTraceLogsTheEyesTableOnce) {
    ::setenv("OSRV_VR_HUD_TRACE", "1", 1);
    psx_env_reset_for_tests();
    write_digests();
    activate();
    const std::string first = frame(), second = frame();
    EXPECT_NE(first.find("osrv-vr-diag: ot_trace base=0x80150000 head=0x801507FC\n"), std::string::npos) << first;
    // The three triangles start in the top-left corner, where the left wrist panel's HUD is.
    size_t candidates = 0;
    for (size_t at = first.find("hud_candidate"); at != std::string::npos; at = first.find("hud_candidate", at + 1))
        ++candidates;
    EXPECT_EQ(candidates, k_triangles);
    EXPECT_NE(first.find("osrv-vr-diag: ot_node index=1 node=0x80152040 tag=0x04152020 op=0x20 next=0x152020 "
                         "top_left=1\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("hud_candidate node=0x80152000 tag=0x04FFFFFF words=20000040,000A000A,003C001E,000A0032\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(second.find("ot_trace"), std::string::npos) << "once per run";
}

TEST_F(VrStereoTest, TheOrderingTableWalkEndsAtItsTerminatorAndNowhereElse) {
    activate();
    VrDiagnosticState& g = vr_state();
    EXPECT_TRUE(submit_stereo_ot(k_ot));
    EXPECT_EQ(g.ot_words, k_triangles * k_triangle_words);

    const u32 loop = 0x80160000u;  // a node that links to itself
    psx_write_word(loop, 0x01000000u | (loop & 0xFFFFFFu));
    psx_write_word(loop + 4, 0xE1000000u);
    psx_write_word(k_ot + 2044, loop & 0xFFFFFFu);
    g.ot_words = 0;
    EXPECT_FALSE(submit_stereo_ot(k_ot));
    EXPECT_EQ(g.ot_words, 8191u) << "stops after 8,192 nodes: the head and 8,191 turns of the loop";

    psx_write_word(loop, 0x41000000u | 0xFFFFFFu);  // a tag of 65 words
    EXPECT_FALSE(submit_stereo_ot(k_ot));
    psx_write_word(k_ot + 2044, 0x00200000u);  // the chain leaves RAM
    EXPECT_FALSE(submit_stereo_ot(k_ot));
    psx_write_word(k_ot + 2044, 0xFFFFFFu);  // an empty table
    EXPECT_TRUE(submit_stereo_ot(k_ot));
    EXPECT_FALSE(submit_stereo_ot(0x801FFF00u)) << "the head lies past the end of RAM";
}

}  // namespace

namespace {

// The per-vblank service and the flat surface, with the headset's requests refused (no GL here).
TEST_F(VrStereoTest, ServiceShowsTheFlatSurfaceAfterFourIdleVblanksAndRefusesItInGameplay) {
    write_digests();
    activate();
    VrDiagnosticState& g = vr_state();
    const u32 player = 0x80140000u;
    psx_write_word(0x800AA17Cu, player);
    psx_write_word(player + 0x39C, player + 0x3FC);
    frame();
    ASSERT_EQ(g.pairs, 0u) << "no renderer publishes here";
    g.pairs = 1;  // as after a published pair

    testing::internal::CaptureStdout();
    set_openxr_native_surface(true, false);
    set_openxr_native_surface(true, false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.surface_refused, 2u) << "counted each time";
    EXPECT_EQ(out, "osrv-vr-diag: refused flat native surface during gameplay pairs=1 menu=0\n") << "said once";
    psx_write_word(player + 0x39C, 0);  // no coherent player: a menu
    set_openxr_native_surface(true, false);
    EXPECT_EQ(g.surface_refused, 2u);

    // With the headset on, idle vblanks raise the count and the fourth asks for the surface.
    g.openxr = true;
    g.native_idle = 0;
    g.attempts_seen = g.attempts;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) vr_diagnostic_vblank();
    EXPECT_EQ(g.native_idle, 3u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    vr_diagnostic_vblank();
    vr_diagnostic_vblank();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.native_idle, 4u) << "at most 4";
    EXPECT_EQ(out, "");
    EXPECT_EQ(g.native_surface, 1) << "the flat picture is the headset's panel";
    set_openxr_native_surface(false, false);  // what the next stereo attempt does first
    EXPECT_EQ(g.native_surface, 0);
    ++g.attempts;  // a stereo attempt resets the count
    vr_diagnostic_vblank();
    EXPECT_EQ(g.native_idle, 0u);
    vr_diagnostic_vblank();
    vr_diagnostic_vblank();
    g.pair_active = true;  // a vblank inside a pair that began before the last one: the count holds
    vr_diagnostic_vblank();
    EXPECT_EQ(g.native_idle, 2u);
    g.pair_active = false;
    g.openxr = false;
}

// The flat frame's world copy is skipped only in the two frames after a pair, from its caller.
TEST_F(VrStereoTest, TheNativeWorldCopyIsSkippedOnlyRightAfterAPair) {
    ::setenv("OSRV_VR_SKIP_NATIVE_WORLD_COPY", "1", 1);
    psx_env_reset_for_tests();
    constexpr u32 k_copy = 0x8009A478u, k_copy_bytes = 0xD0u;
    place(k_copy, {jr(ra), nop}, k_copy_bytes);
    write_digests();
    {
        std::ofstream out(dir_ / k_osrv_digests_file, std::ios::app);
        out << "native world copy 0x8009A478 0xD0 0x" << std::hex << guest_range_fnv1a(k_copy, k_copy_bytes) << "\n";
    }
    activate();
    VrDiagnosticState& g = vr_state();
    psx_write_word(0x800A5358u, 0x1234u);
    g.native_world_copy_pending = true;
    g.world_copy_cycle = psx_cycle_count;
    cpu.gpr[31] = 0x80057DF4u;
    const u64 base = psx_cycle_count;
    struct Case {
        const char* what;
        u64 after;
        u32 ra;
        int skipped;
    } cases[] = {
        {"right after the pair", 0, 0x80057DF4u, 1},
        {"two frames later", 1128960, 0x80057DF4u, 1},
        {"one cycle more", 1128961, 0x80057DF4u, 0},
        {"from another caller", 0, 0x80057DF8u, 0},
    };
    for (const Case& c : cases) {
        psx_cycle_count = base + c.after;
        cpu.gpr[2] = 0;
        cpu.gpr[31] = c.ra;
        EXPECT_EQ(vr_native_world_copy_filter(&cpu, k_copy), c.skipped) << c.what;
        EXPECT_EQ(cpu.gpr[2], c.skipped ? 0x1234u : 0u) << c.what;
    }
    psx_cycle_count = base;
}

}  // namespace

namespace {

// ---- The level vertex transformer (role 3) ----

constexpr u32 k_level = 0x80099960u;
constexpr u32 k_trx_seen = 0x80120008u;  // the level routine's last translation x

// The frame render draws the level (which notes the GTE translation x it sees), then waits.
class VrStereoLevelTest : public VrStereoTest {
protected:
    void SetUp() override {
        VrStereoTest::SetUp();
        std::vector<u32> render = {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_level), nop, jal(k_wait), nop,
                                   lw(ra, 0, sp), nop, addiu(sp, sp, 8)};
        count_into(render, k_frames);
        render.insert(render.end(), {jr(ra), nop});
        place(k_frame_render, render, 0xF0);
        constexpr u32 cfc2_t0_trx = 0x48400000u | (t0 << 16) | (5u << 11);
        place(k_level, {cfc2_t0_trx, lui(t1, k_trx_seen >> 16), sw(t0, k_trx_seen & 0xFFFF, t1), jr(ra), nop},
              0xB18);
    }
    void write_level_digests() {
        write_digests();
        std::ofstream out(dir_ / k_osrv_digests_file, std::ios::app);
        const EngineMapBinding* b = osrv_vr_engine_map_find(3);
        out << b->role << " 0x" << std::hex << b->function << " 0x" << b->digest_bytes << " 0x"
            << guest_range_fnv1a(b->function, b->digest_bytes) << std::dec << "\n";
    }
};

TEST_F(VrStereoLevelTest, TheLevelMovesByItsOffsetInTheFlatFrameAndApartInTheEyes) {
    ::setenv("OSRV_VR_LEVEL_OFFSET_X", "100", 1);
    psx_env_reset_for_tests();
    write_level_digests();
    activate();
    cpu.cop2_ctrl[5] = 1000;
    const std::string out = frame();
    const VrDiagnosticState& g = vr_state();
    ASSERT_EQ(g.attempts, 1u) << out;
    // Each eye: one hit, the base taken there, and the level moved by the eye offset (32) apart.
    EXPECT_EQ(g.level_hits[0], 1u);
    EXPECT_EQ(g.level_hits[1], 1u);
    EXPECT_EQ(g.pose_apps[0], 1u);
    EXPECT_EQ(g.pose_apps[1], 1u);
    EXPECT_EQ(g.stereo_base_trx, 1000u);
    EXPECT_NE(out.find("osrv-vr-weapon: stereo role=level vertex transformer eye=1 "), std::string::npos) << out;
    // The flat frame: the level offset for the level, the game's own translation back at the wait.
    EXPECT_EQ(psx_read_word(k_trx_seen), 1100u);
    EXPECT_EQ(cpu.cop2_ctrl[5], 1000u);
    EXPECT_FALSE(g.level_offset_applied);
    const std::string line = "osrv-vr-diag: scene_roots scene=0x00000000 player=0x00000000 input=0x00000000 ";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << "said the first time only";
    frame();
    EXPECT_EQ(psx_read_word(k_trx_seen), 1100u) << "applied once per frame";
    EXPECT_EQ(cpu.cop2_ctrl[5], 1000u);
}

// The scope's fog: with the sniper rifle held through the scope and a tracked hand, each eye's
// re-run sees the fog start moved out to the zoomed view's depth; the flat frame sees the game's.
constexpr u32 k_fog_probe = 0x80121000u;
constexpr u32 k_fog_player = 0x80160000u, k_fog_record = 0x80161000u;
std::vector<u32> s_fog_seen;

TEST_F(VrStereoTest, TheScopeMovesTheFogStartForTheEyesOnly) {
    std::vector<u32> render = {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_fog_probe), nop, jal(k_wait), nop,
                               lw(ra, 0, sp), nop, addiu(sp, sp, 8)};
    render.insert(render.end(), {jr(ra), nop});
    place(k_frame_render, render, 0xF0);
    place(k_fog_probe, {jr(ra), nop}, 8);
    for (const auto& w : {std::pair{0x8008A090u, 0x8E0200ACu}, std::pair{0x8008A0E4u, 0xACC37480u},
                          std::pair{0x800110C0u, 0x976F00CCu}, std::pair{0x800110E0u, 0x2C580002u}})
        psx_write_word(w.first, w.second);
    psx_write_word(0x800AA17Cu, k_fog_player);
    psx_write_word(k_fog_player + 0x39C, k_fog_player + 0x3FC);
    psx_write_byte(k_fog_player + 0x459, 5);  // the sniper rifle
    psx_write_word(k_fog_player + 0x4AC, 401);  // the zoomed view's H
    psx_write_word(k_fog_player + 0x4A8, 400);  // the game's own
    psx_write_word(0x800B7480u, 600);           // its fog base
    psx_write_word(0x800A977Cu, k_fog_record);
    psx_write_half(k_fog_record + 0xCC, 1000);
    psx_mod_register_function_entry_plugin("test.fog", k_fog_probe, [](CPUState*, u32) {
        s_fog_seen.push_back(psx_mod_read_half(k_fog_record + 0xCC));
    });
    PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id), plugin_test::plan_plugin("test.fog")});
    write_digests();
    activate();
    PsxOpenXrHands hands = vr_test::hands_at_rest();
    ASSERT_EQ(psx_openxr_hands_override(&hands), 1);
    vr_state().scope_active = true;
    s_fog_seen.clear();
    frame();
    EXPECT_EQ(s_fog_seen, (std::vector<u32>{2412, 2412, 1000})) << "two eyes, then the flat frame";
    EXPECT_EQ(psx_read_half(k_fog_record + 0xCC), 1000u);

    // Without a tracked hand (or the scope) the eyes draw with the game's fog.
    vr_state().weapon_force_tracking_loss = true;
    s_fog_seen.clear();
    frame();
    EXPECT_EQ(s_fog_seen, (std::vector<u32>{1000, 1000, 1000}));
    psx_openxr_hands_override(nullptr);
}

// A counter's count so far, 0 before its first bump.
u64 counter(const char* name) {
    const char* names[128] = {};
    u64 counts[128] = {}, frames[128] = {}, overflow = 0;
    const int n = psx_mod_counters_snapshot(names, counts, frames, 128, &overflow);
    for (int i = 0; i < n && i < 128; ++i)
        if (names[i] && std::strcmp(names[i], name) == 0) return counts[i];
    return 0;
}

// A weapon draw of the re-run that did not close (its render view still set) ends the eye.
TEST_F(VrStereoTest, AnUnclosedWeaponViewEndsTheEye) {
    std::vector<u32> render = {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_fog_probe), nop, jal(k_wait), nop,
                               lw(ra, 0, sp), nop, addiu(sp, sp, 8)};
    render.insert(render.end(), {jr(ra), nop});
    place(k_frame_render, render, 0xF0);
    place(k_fog_probe, {jr(ra), nop}, 8);
    psx_mod_register_function_entry_plugin("test.view", k_fog_probe, [](CPUState*, u32) {
        if (vr_state().pair_active) vr_weapon_viewmodel().view = true;
    });
    PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id), plugin_test::plan_plugin("test.view")});
    write_digests();
    activate();
    frame();
    EXPECT_EQ(counter("osrv.vr.weapon.unclosed_scope"), 1u) << "the first eye ends the pair";
    EXPECT_EQ(vr_state().ot_words, 0u) << "no eye submitted";
}

}  // namespace

namespace {

// ---- The HUD drawn alone for the wrist panels ----

constexpr u32 andi(u32 rt, u32 rs, u32 imm) { return i_type(0x0C, rt, rs, imm); }
constexpr u32 or_(u32 rd, u32 rs, u32 rt) { return r_type(0x25, rd, rs, rt); }
constexpr u32 srl(u32 rd, u32 rt, u32 sh) { return r_type(0x02, rd, 0, rt, sh); }
constexpr u32 t4 = 12, t5 = 13, t6 = 14, t7 = 15;

constexpr u32 k_player = 0x80140000u;
constexpr u32 k_input = k_player + 0x3FC;
constexpr u32 k_hud_entries = 0x800A6A5Cu;
constexpr u32 k_hud_packets = 0x80142000u;
constexpr u32 k_draw_otag = 0x80018B48u;
constexpr u32 k_hud_builder = 0x8006C874u, k_hud_list = 0x8006B64Cu, k_hud_finish = 0x8008F9F4u;

// The HUD's three elements, each a flat rectangle: one in each wrist panel's region and the
// game's prompt, drawn from the player's input block.
struct HudElement {
    u32 owner;  // the entry's first word
    u32 x, y, w, h;
    u32 bgr;
};
const HudElement k_elements[] = {
    {0x80141000u, 16, 16, 64, 64, 0x2040C0u},   // left panel
    {0x80141100u, 380, 12, 40, 20, 0x00C000u},  // right panel
    {k_input + 0x110, 200, 100, 20, 20, 0xFFFFFFu},  // the prompt
};

class VrStereoHudTest : public VrStereoTest {
protected:
    void SetUp() override {
        VrStereoTest::SetUp();
        ::setenv("PSX_VR_WRIST_HUD", "1", 1);
        psx_env_reset_for_tests();
        build_hud();
    }

    void build_hud() {
        psx_write_word(0x800AA17Cu, k_player);
        psx_write_word(k_player + 0x39C, k_input);
        psx_write_half(k_player + 0x10A, 100);
        psx_write_word(0x800A69E0u, std::size(k_elements));
        std::vector<u32> list;
        for (u32 i = 0; i < std::size(k_elements); ++i) {
            const HudElement& e = k_elements[i];
            const u32 entry = k_hud_entries + 32 * i, packet = k_hud_packets + 16 * i;
            psx_write_word(entry, e.owner);
            psx_write_word(entry + 24, 1);  // shown
            psx_write_word(packet + 4, 0x60000000u | e.bgr);
            psx_write_word(packet + 8, (e.y << 16) | e.x);
            psx_write_word(packet + 12, (e.h << 16) | e.w);
            // The list routine links each shown element's rectangle at the table's head.
            const u32 lo = entry & 0xFFFF;
            list.insert(list.end(), {lui(t0, entry >> 16), lw(t1, static_cast<i32>(lo + 24), t0), nop, andi(t1, t1, 1),
                                     beq(t1, zero, 10), nop, lw(t2, 2044, a0), lui(t3, packet >> 16),
                                     ori(t3, t3, packet & 0xFFFF), lui(t4, 3u << 8), or_(t4, t4, t2), sw(t4, 0, t3),
                                     sll(t5, t3, 8), srl(t5, t5, 8), sw(t5, 2044, a0)});
        }
        list.insert(list.end(), {jr(ra), nop});
        place(k_hud_list, list, 0x8006B900u - k_hud_list);
        place(k_hud_builder, {jr(ra), nop}, 0x8006CD40u - k_hud_builder);
        place(k_hud_finish, {jr(ra), nop}, 0x8008FA98u - k_hud_finish);
        // DrawOTag: every packet of the chain from a0 to GP0.
        place(k_draw_otag,
              {lw(t0, 0, a0), nop, srl(t1, t0, 24), addiu(t2, a0, 4),
               beq(t1, zero, 7), nop, lw(t3, 0, t2), lui(t4, 0x1F80), sw(t3, 0x1810, t4), addiu(t2, t2, 4),
               beq(zero, zero, -7), addiu(t1, t1, -1),
               sll(t5, t0, 8), srl(t5, t5, 8), lui(t6, 0x00FF), ori(t6, t6, 0xFFFF), beq(t5, t6, 4), nop,
               lui(t7, 0x8000), beq(zero, zero, -20), or_(a0, t5, t7),
               jr(ra), nop},
              0x70);
    }

    void write_hud_digests() {
        write_digests();
        std::ofstream out(dir_ / k_osrv_digests_file, std::ios::app);
        const std::pair<const char*, std::pair<u32, u32>> ranges[] = {
            {"sp HUD builder", {k_hud_builder, 0x8006CD40u}},
            {"sp HUD list", {k_hud_list, 0x8006B900u}},
            {"sp HUD finish", {k_hud_finish, 0x8008FA98u}},
        };
        for (const auto& [name, range] : ranges)
            out << name << " 0x" << std::hex << range.first << " 0x" << range.second - range.first << " 0x"
                << guest_range_fnv1a(range.first, range.second - range.first) << std::dec << "\n";
    }

    static std::string hud_status() {
        char reply[256] = {};
        vr_hud_command("", reply, sizeof reply);
        return reply;
    }
};

TEST_F(VrStereoHudTest, TheDamagePacketIsItsFourWordsInRam) {
    const u32 at = 0x80160000u;
    const u32 words[] = {0x20000040u, 0x002C003Cu, 0x001E001Eu, 0x001E0058u};
    for (u32 i = 0; i < 4; ++i) psx_write_word(at + 4 * i, words[i]);
    EXPECT_TRUE(vr_native_damage_packet(at));
    EXPECT_FALSE(vr_native_damage_packet(at + 2)) << "unaligned";
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        psx_write_word(at + 4 * i, words[i] ^ 0x100u);
        EXPECT_FALSE(vr_native_damage_packet(at));
        psx_write_word(at + 4 * i, words[i]);
    }
    EXPECT_FALSE(vr_native_damage_packet(0x801FFFFCu)) << "the packet would run past the end of RAM";
    EXPECT_FALSE(vr_native_damage_packet(0x1F800000u));
}

// The eye's table without the packets the wrist panels show: the HUD block's nodes go with the left
// panel, the text node of the player's input block with the right one (or the left when it lies in
// the block); the damage indicator is noted for the panels either way.
TEST_F(VrStereoHudTest, TheEyesTableLosesTheHudPacketsOfTheReplacedPanels) {
    activate();
    const u32 block_node = 0x800B9000u, plain = 0x80160000u, text = k_input + 0xC0, damage = 0x80160100u;
    const u32 damage_words[4] = {0x20000040u, 0x002C003Cu, 0x001E001Eu, 0x001E0058u};
    const auto link = [&] {
        const u32 chain[] = {block_node, plain, text, damage};
        const u32 words[] = {3, 3, 9, 4};
        psx_write_word(k_ot + 2044, block_node & 0xFFFFFFu);
        for (u32 i = 0; i < 4; ++i)
            psx_write_word(chain[i], (words[i] << 24) | (i < 3 ? chain[i + 1] & 0xFFFFFFu : 0xFFFFFFu));
        psx_write_word(text + 4, 0x2C808080u);  // a textured quad: 11 in the top six bits
        for (u32 i = 0; i < 4; ++i) psx_write_word(damage + 4 + 4 * i, damage_words[i]);
        for (u32 i = 0; i < 4; ++i) psx_write_word(0x800BA518u + 4 * i, damage_words[i]);
    };
    const auto walk = [&] {
        std::vector<u32> nodes;
        for (u32 node = 0x80000000u | (psx_read_word(k_ot + 2044) & 0xFFFFFFu); nodes.size() < 8;) {
            nodes.push_back(node);
            const u32 next = psx_read_word(node) & 0xFFFFFFu;
            if (next == 0xFFFFFFu) break;
            node = 0x80000000u | next;
        }
        return nodes;
    };
    struct Case {
        u32 mask;
        std::vector<u32> kept;
        u32 unlinked;
    };
    const Case cases[] = {
        {0, {block_node, plain, text, damage}, 0},
        {1, {plain, text, damage}, 1},
        {2, {block_node, plain, damage}, 1},
        {3, {plain, damage}, 2},
    };
    VrDiagnosticState& g = vr_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        link();
        g.hud_unlinked[1] = 0;
        osrv_vr_hud_frame(1.0);
        const u64 suppressed = counter("osrv.vr.hud.damage_screen_suppressed");
        vr_drop_replaced_hud_packets(k_ot, 1, c.mask);
        EXPECT_EQ(walk(), c.kept);
        EXPECT_EQ(g.hud_unlinked[1], c.unlinked);
        const bool left = c.mask & 1u;
        EXPECT_EQ(psx_read_word(0x800BA518u), left ? 0u : damage_words[0]) << "blanked for the submission";
        EXPECT_EQ(counter("osrv.vr.hud.damage_screen_suppressed"), suppressed + (left ? 1 : 0));
        vr_restore_hud_damage_packets();
        EXPECT_EQ(psx_read_word(0x800BA518u), damage_words[0]);
        osrv_vr_hud_frame(1.0);
        EXPECT_EQ(osrv_vr_hud_native_damage_visible(), left) << "the damage seen shows in the next frame";
    }

    // Without a coherent player only the block goes, and the text node stays even for the right panel.
    psx_write_word(k_player + 0x39C, 0);
    link();
    vr_drop_replaced_hud_packets(k_ot, 1, 3);
    EXPECT_EQ(walk(), (std::vector<u32>{plain, text, damage}));
    vr_restore_hud_damage_packets();
}

// The game's own muzzle-flash quad follows the eye's projected flash, or leaves the screen.
TEST_F(VrStereoHudTest, TheFlashQuadMovesToTheEyesFlashOrLeavesTheScreen) {
    activate();
    const u32 fixed[5] = {0x2E606060u, 0x3E7E80C0u, 0x002F80DFu, 0x00009FC0u, 0x00009FDFu};
    const u32 quad[4] = {(100u << 16) | 200u, (100u << 16) | 220u, (120u << 16) | 200u, (120u << 16) | 220u};
    const auto place_flash = [&](u32 packet) {
        psx_write_word(packet, (9u << 24) | 0x123456u);
        for (u32 i = 0; i < 5; ++i) psx_write_word(packet + 4 + 8 * i, fixed[i]);
        for (u32 i = 0; i < 4; ++i) psx_write_word(packet + 8 + 8 * i, quad[i]);
    };
    const auto vertices = [&](u32 packet) {
        std::vector<u32> v;
        for (u32 i = 0; i < 4; ++i) v.push_back(psx_read_word(packet + 8 + 8 * i));
        return v;
    };
    const u32 bank0 = k_player + 1532, bank1 = k_player + 1572;
    const u64 aligned = counter("osrv.vr.flash.align"), hidden = counter("osrv.vr.flash.hidden");
    const u64 banks[2] = {counter("osrv.vr.flash.sp.bank0"), counter("osrv.vr.flash.sp.bank1")};
    place_flash(bank0);
    place_flash(bank1);
    g_weapon_flash_owned[1] = true;
    g_weapon_flash_screen_valid[1] = true;
    g_weapon_flash_screen[1][0] = 300;  // the quad's centre (210, 110) moves by (90, 20)
    g_weapon_flash_screen[1][1] = 130;
    vr_native_flash_align(k_player, 1);
    const std::vector<u32> moved = {(120u << 16) | 290u, (120u << 16) | 310u, (140u << 16) | 290u,
                                    (140u << 16) | 310u};
    EXPECT_EQ(vertices(bank0), moved);
    EXPECT_EQ(vertices(bank1), moved);
    EXPECT_EQ(counter("osrv.vr.flash.align"), aligned + 2);
    EXPECT_EQ(counter("osrv.vr.flash.sp.bank0"), banks[0] + 1);
    EXPECT_EQ(counter("osrv.vr.flash.sp.bank1"), banks[1] + 1);

    // No screen position for the eye: off screen. A packet not the game's flash: untouched.
    g_weapon_flash_screen_valid[1] = false;
    place_flash(bank0);
    psx_write_word(bank1 + 12, fixed[1] ^ 1u);
    vr_native_flash_align(k_player, 1);
    EXPECT_EQ(vertices(bank0), std::vector<u32>(4, 0xFC00FC00u));
    EXPECT_EQ(vertices(bank1), moved);
    EXPECT_EQ(counter("osrv.vr.flash.hidden"), hidden + 1);
    // An eye that drew no flash of its own leaves the game's as it is.
    place_flash(bank0);
    g_weapon_flash_owned[1] = false;
    vr_native_flash_align(k_player, 1);
    EXPECT_EQ(vertices(bank0), std::vector<u32>(quad, quad + 4));
}

// No GL here: the render-pass layer has nothing to read back, so every capture fails.
TEST_F(VrStereoHudTest, AFailedCaptureCountsAFailureAndLeavesNoPanel) {
    write_hud_digests();
    activate();
    const u64 mixed = counter("osrv.vr.hud.damage_native");
    frame();
    EXPECT_EQ(vr_state().attempts, 1u);
    EXPECT_EQ(hud_status(), R"({"ready":0,"replacement":0,"captures":0,"failures":1})");
    osrv_vr_hud_note_native_damage();  // as the eye's table walk does
    frame();
    EXPECT_EQ(hud_status(), R"({"ready":0,"replacement":0,"captures":0,"failures":2})");
    EXPECT_EQ(counter("osrv.vr.hud.damage_native"), mixed);

    // A HUD routine unlike the one the table was made from: no capture at all.
    psx_write_word(k_hud_finish + 8, 0x24080001u);
    frame();
    EXPECT_EQ(hud_status(), R"({"ready":0,"replacement":0,"captures":0,"failures":2})");
    EXPECT_EQ(vr_state().attempts, 3u) << "the pair itself goes on";
}

// The same frames on the OpenGL back end: the captures are read back and decoded.
class VrStereoHudGlTest : public VrStereoHudTest {
protected:
    void SetUp() override {
        VrStereoHudTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        psx_board_wire();  // the game's own DrawOTag writes GP0 through the bus, to the board's GPU
        psx_bus_set_devices(nullptr);
        vram_.assign(1024 * 512, 0);
        if (auto why = gl_.open("halcyne VR HUD test", vram_.data(), 1); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        opened_ = true;
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
    }
    void TearDown() override {
        if (opened_) {
            render_pass_reset_session();
            gl_.close(vram_.data());
        }
        VrStereoHudTest::TearDown();
    }
    bool opened_ = false;
    std::vector<u16> vram_;
    gl_test::Context gl_;
};

// One pixel of a decoded panel (rows bottom-up) at capture position (x, y).
const u8* panel_pixel(u32 panel, u32 x, u32 y) {
    const VrHudRegion& r = k_hud_regions[panel];
    const u32 col = x - r.x, row = r.height - 1 - (y - r.y);
    return osrv_vr_hud_panel_pixels(panel) + (static_cast<size_t>(row) * r.width + col) * 4;
}

TEST_F(VrStereoHudGlTest, TheHudCaptureHandsBothImagesOnWithoutThePrompt) {
    write_hud_digests();
    activate();
    frame();
    ASSERT_EQ(vr_state().attempts, 1u);
    EXPECT_EQ(hud_status(), R"({"ready":3,"replacement":0,"captures":1,"failures":0})");
    const u8* left = panel_pixel(0, 40, 40);
    EXPECT_NEAR(left[0], 0xC0, 8);
    EXPECT_NEAR(left[1], 0x40, 8);
    EXPECT_NEAR(left[2], 0x20, 8);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(panel_pixel(0, 100, 100)[3], 0) << "outside the element: clear";
    const u8* right = panel_pixel(1, 390, 20);
    EXPECT_NEAR(right[1], 0xC0, 8);
    EXPECT_EQ(right[3], 255);
    EXPECT_EQ(psx_read_word(k_hud_entries + 2 * 32 + 24), 1u) << "the capture leaves the game's RAM as it was";

    // The prompt's entry was cleared before the list was built: nothing of it over black.
    const std::filesystem::path dump = dir_ / "hud";
    std::filesystem::create_directory(dump);
    ASSERT_TRUE(osrv_vr_hud_dump(dump.c_str()));
    std::ifstream black(dump / "hud-black.rgba", std::ios::binary);
    std::vector<u8> image((std::istreambuf_iterator<char>(black)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), k_hud_capture_bytes);
    const auto at = [&](u32 x, u32 y) { return image.data() + (static_cast<size_t>(y) * k_hud_capture_width + x) * 4; };
    EXPECT_EQ(at(210, 110)[0], 0) << "the prompt was drawn";
    EXPECT_NEAR(at(40, 40)[0], 0xC0, 8) << "the left element was not";
}

TEST_F(VrStereoHudGlTest, ADamageSeenByTheEyesIsMixedIntoTheLeftPanelNextFrame) {
    write_hud_digests();
    activate();
    const u64 mixed = counter("osrv.vr.hud.damage_native");
    frame();
    ASSERT_EQ(osrv_vr_hud_ready_mask(), 3u);
    osrv_vr_hud_note_native_damage();  // as the eye's table walk does
    frame();
    EXPECT_EQ(hud_status(), R"({"ready":3,"replacement":0,"captures":2,"failures":0})");
    EXPECT_EQ(counter("osrv.vr.hud.damage_native"), mixed + 1);
    const u8* hit = panel_pixel(0, 60, 36);  // inside the indicator (dark red), outside the ellipse
    EXPECT_NEAR(hit[0], 0x40, 8);
    EXPECT_LT(hit[1], 16);
    EXPECT_LT(hit[2], 16);
    EXPECT_EQ(hit[3], 255);

    // Without an element in the left panel there is nothing to mix into: the left panel stays off.
    psx_write_word(k_hud_entries + 24, 0);
    osrv_vr_hud_note_native_damage();
    frame();
    osrv_vr_hud_note_native_damage();
    frame();
    EXPECT_EQ(osrv_vr_hud_ready_mask(), 2u);
    EXPECT_EQ(counter("osrv.vr.hud.damage_native"), mixed + 1);
}

}  // namespace
