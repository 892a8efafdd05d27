/*
 * Tests the netplay glue against a scripted front end and a fake pause clock, so waits of many
 * seconds run at once. The script lives in the global g_s, which the table's functions read and
 * update, and the clock moves only when poll_admit is called, which makes poll counts exact. The
 * fixture installs the hooks and the table before each test and removes them afterwards. Ending
 * the process is turned into a thrown Ended. The software GPU test stands apart and uses SDL with
 * a real, hidden window.
 */
#include "runtime/session/netplay_glue.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/savestate/start_trace.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/pause_loops.h"

namespace {

// Thrown by the end-process hook, so a call that would end the program unwinds into the test with
// its exit code.
struct Ended {
    int code;
};
// Not reset between tests, so expectations must rest on elapsed time, never on absolute values.
u32 g_now = 1000;
int g_shutdowns = 0;
// SetUp does not restore this one; a test that clears it must set it back.
bool g_netplay = true;

// A scripted front end: admits after `admit_after` polls, the clock advancing `step` ms per poll.
struct Script {
    int polls = 0;
    int admit_after = 3;
    u32 step = 1;
    int disconnect = 0;
    // The tick at which the mismatch began, not its length; 0 means there is none.
    u32 mismatch = 0;
    int stages = 0;
} g_s;

// Lambdas without captures convert to the plain function pointers the table needs, which is why
// their state sits in g_s.
PsxNetplayFrontOps scripted() {
    PsxNetplayFrontOps o{};
    o.pump = [] {};
    o.poll_admit = [] {
        // After the nth poll of a barrier the wait is n * step ms, since nothing else advances the
        // clock.
        g_now += g_s.step;
        return ++g_s.polls > g_s.admit_after ? 1 : 0;
    };
    o.peer_disconnected = [] { return g_s.disconnect; };
    o.boot_mismatch_since_ms = [] { return g_s.mismatch; };
    o.load_failed = [] { return 0; };
    o.load_barrier_ms = [] { return 0u; };
    o.link_down_ms = [] { return 0u; };
    o.input_desync = [](u32*, u32*, u32*) { return 0; };
    o.needs_local_sample = [] { return 1; };
    o.stage_local = [](const void*) { ++g_s.stages; };
    o.link_diagnosis = [] { return ""; };
    o.sim_tick = [] { return 7u; };
    o.stall_text = [] { return "none"; };
    o.lead = [] { return 0; };
    o.media_busy = [] { return 0; };
    return o;
}

struct Netplay : ::testing::Test {
    void SetUp() override {
        // Static, so the address handed over stays valid after SetUp returns. The sleep hook does
        // nothing, as the clock is driven by the polls.
        static const PsxPauseHooks hooks{[] { return g_now; }, [](u32) {}, [] { ++g_shutdowns; },
                                         [](int code) { throw Ended{code}; }};
        psx_pause_set_hooks(&hooks);
        g_psx_state_hooks.netplay_active = [] { return g_netplay ? 1 : 0; };
        g_s = Script{};
        g_shutdowns = 0;
        g_netplay_from_lobby = 0;
        // A local table is enough here because the setter copies it.
        const PsxNetplayFrontOps ops = scripted();
        psx_netplay_set_front_ops(&ops);
    }
    void TearDown() override {
        psx_netplay_set_front_ops(nullptr);
        g_psx_state_hooks.netplay_active = nullptr;
        psx_pause_set_hooks(nullptr);
        psx_clear_return_to_lobby();
        g_netplay_from_lobby = 0;
    }
};

TEST_F(Netplay, RefuseProbeFollowsTheSession) {
    EXPECT_EQ(host_pause_refuse_netplay("overlay"), 1);
    g_netplay = false;
    EXPECT_EQ(host_pause_refuse_netplay("overlay"), 0);
    g_netplay = true;
}

TEST_F(Netplay, AspectCodes) {
    EXPECT_EQ(netplay_aspect_code(42, 18), 2);
    EXPECT_EQ(netplay_aspect_code(21, 9), 2);
    EXPECT_EQ(netplay_aspect_code(32, 18), 1);
    EXPECT_EQ(netplay_aspect_code(4, 3), 0);
    EXPECT_EQ(netplay_aspect_code(0, 9), 0);
    // 16:-9 has one valid term, so this checks that a negative denominator alone is refused.
    EXPECT_EQ(netplay_aspect_code(16, -9), 0);
}

TEST_F(Netplay, AdmitStallLimit) {
    // One value below the range, one above it, an unset text and one with trailing letters fall
    // back to the default; the two range ends themselves are accepted.
    EXPECT_EQ(netplay_admit_stall_limit_ms("1000"), 20000u);
    EXPECT_EQ(netplay_admit_stall_limit_ms("700000"), 20000u);
    EXPECT_EQ(netplay_admit_stall_limit_ms(nullptr), 20000u);
    EXPECT_EQ(netplay_admit_stall_limit_ms("5000x"), 20000u);
    EXPECT_EQ(netplay_admit_stall_limit_ms("2000"), 2000u);
    EXPECT_EQ(netplay_admit_stall_limit_ms("600000"), 600000u);
}

TEST_F(Netplay, HeldPresentGaps) {
    EXPECT_EQ(netplay_hold_min_gap_ms(16.683), 17);
    EXPECT_EQ(netplay_hold_min_gap_ms(50.0), 33);
    EXPECT_EQ(netplay_hold_min_gap_ms(5.0), 8);
}

TEST_F(Netplay, StartFailureNamesTheMissingLibrary) {
    PsxNetplayConfig config{};
    testing::internal::CaptureStderr();
    // Copied into a string, because the function returns its static buffer.
    const std::string why = netplay_start_failure(-1, config);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(why, "This build has no netplay: it was built without the netplay library.");
    EXPECT_NE(err.find("halcyne: netplay start failed (-1)"), std::string::npos) << err;
}

TEST_F(Netplay, SoftExitEndsTheProgramOrReturnsToTheLobby) {
    // Any start tick other than 0 turns the peer's disconnect into a boot mismatch, which the
    // printed reason below confirms.
    g_s.mismatch = 100;
    int code = -1;
    try {
        netplay_soft_exit("netplay_peer_disconnect");
    } catch (const Ended& e) {
        code = e.code;
    }
    // The first exit did not come from the lobby, so it reaches the end-process hook with code 0.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_shutdowns, 1);

    g_netplay_from_lobby = 1;
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_peer_disconnect");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("netplay ended (netplay_boot_mismatch)"), std::string::npos) << out;
    EXPECT_NE(psx_return_to_lobby_requested(), 0u);
    // Still 1: the lobby route returns before the process-ending step that runs the shutdown hook.
    EXPECT_EQ(g_shutdowns, 1);
}

TEST_F(Netplay, BarrierWaitsForTheAdmitAndStagesLocalInput) {
    netplay_barrier_admit(-1);
    // With admit_after at 3 the fourth poll admits, so the loop body, and with it the staging,
    // runs three times.
    EXPECT_EQ(g_s.polls, 4);
    EXPECT_EQ(g_s.stages, 3);
}

// With start-bisect logging on, every local capture of the barrier logs a "cap" entry.
TEST_F(Netplay, BarrierLogsEachLocalCaptureForTheStartBisect) {
    setenv("PSX_START_BISECT", "1", 1);
    // The settings are reset after the variable is set, and again after it is removed, so this
    // test reads the new value and later ones do not inherit it.
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    testing::internal::CaptureStderr();
    netplay_barrier_admit(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("PSX_START_BISECT");
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    EXPECT_EQ(g_s.stages, 3);
    size_t caps = 0;
    // Searching on from at + 1 counts every entry; three are expected, one for each staged sample.
    for (size_t at = err.find("path=cap "); at != std::string::npos; at = err.find("path=cap ", at + 1)) ++caps;
    EXPECT_EQ(caps, 3u) << err;
    // sim=7 comes from the scripted sim_tick; both zeros mean Start was held neither on the device
    // nor in the captured sample.
    EXPECT_NE(err.find("sim=7 sdl=0 cap=0"), std::string::npos) << err;
}

TEST_F(Netplay, BarrierGivesUpOnAStalledAdmit) {
    // Far more polls than the test makes, so the admit never comes. At 500 ms a poll, the first
    // waiting report falls on the fourth, at 2000 ms.
    g_s.admit_after = 1 << 30;
    g_s.step = 500;
    g_netplay_from_lobby = 1;
    testing::internal::CaptureStderr();
    netplay_barrier_admit(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: netplay admit waiting sim=7 stall=none lead=0 (2000ms)"), std::string::npos) << err;
    EXPECT_NE(err.find("halcyne: netplay admit stall timeout sim=7"), std::string::npos);
    // Poll 40 reaches exactly 20,000 ms, which does not exceed the limit; poll 41 reaches 20,500
    // and does.
    EXPECT_EQ(g_s.polls, 41);  // 20,000 ms of waiting, then one more poll past the limit
    EXPECT_NE(psx_return_to_lobby_requested(), 0u);
}

// A boot-digest mismatch that began at a tick ends the barrier once it has lasted 3,000 ms.
TEST_F(Netplay, BarrierEndsOnABootMismatchThatLastedThreeSeconds) {
    g_s.admit_after = 1 << 30;
    g_s.step = 500;
    g_s.mismatch = g_now;  // began as the wait does
    g_netplay_from_lobby = 1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    netplay_barrier_admit(0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: netplay boot digest mismatch held 3000 ms"), std::string::npos) << err;
    // Six polls of 500 ms make 3,000 ms, and the mismatch counts as final on reaching that length,
    // not only beyond it.
    EXPECT_EQ(g_s.polls, 6);
    EXPECT_NE(out.find("netplay ended (netplay_boot_mismatch)"), std::string::npos) << out;
}

TEST_F(Netplay, BarrierEndsOnADisconnectedPeer) {
    g_s.admit_after = 1 << 30;
    // No mismatch is set, so the reason is printed as the barrier gave it, on the first pass of
    // the loop.
    g_s.disconnect = 1;
    g_netplay_from_lobby = 1;
    testing::internal::CaptureStdout();
    netplay_barrier_admit(0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("netplay ended (netplay_peer_disconnect)"), std::string::npos);
}

}  // namespace

// The software GPU switch without OpenGL: a missing present path leaves it unlocked so the next
// call retries; once the path exists it locks, and later calls only re-apply scale 1.
TEST(NetplaySwGpu, SoftwarePathRetriesUntilItCanPresentThenLocks) {
    // SDL's dummy driver lets the video subsystem start on a machine without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    netplay_sw_gpu_clear();
    g_gl_active = 0;
    g_vk_active = 0;
    // A scale other than 1, so the check below shows that the call changed it.
    gr_set_scale(3);
    ASSERT_EQ(g_sdl_window, nullptr);
    // Two rounds show that a failed call leaves nothing behind that stops the next from trying
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ::testing::internal::CaptureStderr();
        psx_frontend_netplay_force_sw_gpu();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("halcyne: netplay SW GPU forced but present path failed (expect black/empty window \u2014 will "
                           "retry)\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(psx_netplay_sw_gpu_locked(), 0);
        // The rasterizer already has authority although the lock is off.
        EXPECT_EQ(sw_faithful_authority(), 1);
        EXPECT_EQ(gr_backend(), 0);
        EXPECT_EQ(gr_scale(), 1);
    }

    g_sdl_window = SDL_CreateWindow("netplay", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(g_sdl_window, nullptr) << SDL_GetError();
    ::testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n"), std::string::npos) << err;
    EXPECT_EQ(psx_netplay_sw_gpu_locked(), 1);
    EXPECT_NE(sdl_renderer, nullptr);

    // Disturbs the scale after locking: the next call must put 1 back and, as it returns early,
    // print nothing.
    gr_set_scale(4);
    ::testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(gr_scale(), 1);

    // The renderer draws into the window, so it is taken down first.
    sw_present_teardown();
    SDL_DestroyWindow(g_sdl_window);
    g_sdl_window = nullptr;
    netplay_sw_gpu_clear();
    gr_set_scale(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
