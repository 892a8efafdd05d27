/*
 * Drives the game-start and savestate paths of the mod runtime against emulated RAM. Each test
 * installs a small plan, sets the two guarded bytes, triggers a dispatch or a restore, and
 * compares RAM, console text and the runtime's flags. The runtime state behind state() is shared
 * by the tests, so each scenario installs its plan anew, and a flag set by hand is put back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::state;

constexpr u32 k_game_start_guarded = 0x80010100u;

struct GameStartOutput {
    std::string out, err;
};

// Runs f with both output streams captured, so a test can compare a message exactly, and an empty
// string shows that nothing was printed.
template <class F>
GameStartOutput game_start_capture(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    GameStartOutput o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// Lives at namespace scope because the installed plan holds a pointer to it, which
// mod_runtime_snapshot_package_active still follows after game_start_install has returned.
ModPackage g_game_start_package;

// A plan with one executable write (0x11 0x12 -> 0x21 0x22 at the guarded address) unless
// `disc_only`, installed on a fresh runtime whose entry point is 0x80010000.
void game_start_install(const std::string& tag, bool disc_only = false) {
    const fs::path dir = halcyne_test::fresh_dir(tag);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir / "mods", "g", 0x80010000u, {}, error)) << error;
    ModResolution plan;
    plan.valid = true;
    plan.fingerprint = std::string(64, 'f');
    g_game_start_package.id = "pkg";
    plan.packages = {&g_game_start_package};
    ModResolution::Write w;
    // The disc variant keeps the same guard bytes but has another target, so the RAM guard check
    // and the RAM writes pass over it.
    w.target = disc_only ? ModPatchTarget::disc_user : ModPatchTarget::main_exe;
    w.address = disc_only ? 100 : k_game_start_guarded;
    w.guard = {0x11, 0x12};
    w.replace = {0x21, 0x22};
    plan.writes.push_back(w);
    ASSERT_TRUE(install_plan(state(), std::move(plan), false, false, &error)) << error;
}

void game_start_ram(u8 a, u8 b) {
    psx_host_write_byte(k_game_start_guarded, a);
    psx_host_write_byte(k_game_start_guarded + 1, b);
}

std::string game_start_bytes() {
    // Four hex digits and the terminating NUL fit in the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", psx_read_byte(k_game_start_guarded),
                  psx_read_byte(k_game_start_guarded + 1));
    return text;
}

const std::string k_game_start_fp(64, 'f');

TEST(ModGameStart, TheEntryAtAMirrorAddressAppliesThePlanOnce) {
    game_start_install("mod_game_start_mirror");
    game_start_ram(0x11, 0x12);
    ASSERT_NE(g_psx_mod_hooks.on_dispatch, nullptr);
    GameStartOutput o = game_start_capture([] { mod_runtime_on_dispatch(0x80010004u); });
    EXPECT_EQ(game_start_bytes(), "1112") << "another address does nothing";
    // 0xA0010000 and the entry 0x80010000 both mask to 0x00010000, so the mirror address triggers
    // game start.
    o = game_start_capture([] { mod_runtime_on_dispatch(0xA0010000u); });
    EXPECT_EQ(game_start_bytes(), "2122");
    EXPECT_EQ(o.out, "halcyne: applied mod plan " + k_game_start_fp + "\n");
    EXPECT_TRUE(state().main_writes_handled);
    EXPECT_EQ(g_psx_mod_hooks.on_dispatch, nullptr) << "later dispatches cost nothing";

    // A restore after game start brings the patched bytes back over whatever the state held.
    game_start_ram(0x55, 0x66);
    o = game_start_capture([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(game_start_bytes(), "2122");
    EXPECT_EQ(o.out, "halcyne: reapplied mod plan " + k_game_start_fp + " after savestate restore\n");
}

TEST(ModGameStart, ARefusedPlanIsReportedOnceAndStaysRefused) {
    game_start_install("mod_game_start_refused");
    // The first byte matches its guard and the second does not, so the report names 0x80010101.
    // RAM still reading 1199 afterwards shows that the first byte was not patched either.
    game_start_ram(0x11, 0x99);
    GameStartOutput o = game_start_capture([] { mod_runtime_on_dispatch(0x00010000u); });
    EXPECT_EQ(o.err, "halcyne: mod plan " + k_game_start_fp +
                         " rejected at 0x80010101 (expected-byte guard failed; booting unmodified)\n");
    EXPECT_EQ(game_start_bytes(), "1199");
    // The refusal has already set main_writes_handled, so a second dispatch of the entry prints
    // nothing.
    o = game_start_capture([] { mod_runtime_on_dispatch(0x80010000u); });
    EXPECT_EQ(o.err, "");
    // A restore (even of RAM whose bytes would pass now) does not write over refused guards.
    game_start_ram(0x11, 0x12);
    o = game_start_capture([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(game_start_bytes(), "1112");
    EXPECT_EQ(o.out + o.err, "");
}

TEST(ModGameStart, RestoresBeforeGameStart) {
    game_start_install("mod_game_start_before");
    // Already patched bytes (a state saved with the plan) count as acceptable.
    game_start_ram(0x21, 0x12);
    // 0x21 is the plan's own value and 0x12 the stock one; the half-patched mix passes because
    // each byte is judged by itself.
    GameStartOutput o = game_start_capture([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(game_start_bytes(), "2122");
    EXPECT_TRUE(state().main_writes_handled);
    EXPECT_EQ(o.out, "halcyne: reapplied mod plan " + k_game_start_fp + " after savestate restore\n");

    game_start_install("mod_game_start_before2");
    // 0x33 is neither the stock 0x12 nor the patched 0x22.
    game_start_ram(0x11, 0x33);
    o = game_start_capture([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(o.err, "halcyne: mod plan " + k_game_start_fp +
                         " rejected after savestate restore at 0x80010101 (expected-byte guard failed)\n");
    EXPECT_FALSE(state().main_writes_handled) << "game start checks again";
    game_start_ram(0x11, 0x12);
    // With stock bytes back in RAM the game-start check passes, which shows that a failed restore
    // is not recorded as a refusal.
    o = game_start_capture([] { mod_runtime_on_dispatch(0x80010000u); });
    EXPECT_EQ(game_start_bytes(), "2122");

    // A netplay plan in force: a restore neither checks nor applies.
    game_start_install("mod_game_start_netplay");
    state().netplay_plan_active = true;
    game_start_ram(0x11, 0x12);
    o = game_start_capture([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(game_start_bytes(), "1112");
    EXPECT_EQ(mod_runtime_snapshot_package_active("pkg"), 0);
    // Put back by hand, since the state outlives this test.
    state().netplay_plan_active = false;
}

TEST(ModGameStart, DiscWritesOnlyAndSnapshotPackages) {
    game_start_install("mod_game_start_disc_only", true);
    game_start_ram(0x11, 0x12);
    const GameStartOutput o = game_start_capture([] { mod_runtime_on_dispatch(0x80010000u); });
    // The message depends on the plan having some write, not on one reaching RAM, so it appears
    // although the bytes below are unchanged.
    EXPECT_EQ(o.out, "halcyne: applied mod plan " + k_game_start_fp + "\n");
    EXPECT_EQ(game_start_bytes(), "1112");

    EXPECT_EQ(mod_runtime_snapshot_package_active("pkg"), 1);
    // A prefix of the id and a longer name both give 0: ids are compared whole.
    EXPECT_EQ(mod_runtime_snapshot_package_active("pk"), 0);
    EXPECT_EQ(mod_runtime_snapshot_package_active("pkg2"), 0);
    EXPECT_EQ(mod_runtime_snapshot_package_active(nullptr), 0);
}

}  // namespace
}  // namespace HalcyneV4
