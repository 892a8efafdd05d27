// The game disc headless: from the BIOS reset vector through the boot to the game's entry, then
// 600 guest frames of the game's own loop. Prints the guest frames per host second over those
// frames and that as a ratio to the console's 59.94 Hz (goal 8 x or more), one run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "tools/bench/bench_report.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/hle/scheduler.h"
#include "runtime/session/session_main.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr u32 k_game_entry_phys = 0x0001F844u;  // SLUS_900.00's entry (the manifest's entry_pc)
constexpr u32 k_frames = 600;

bool s_reached = false, s_done = false;
u32 s_frame0 = 0, s_frames = 0;
u64 s_dispatches = 0;
Clock::time_point s_t0;
double s_host_s = 0;

// Asked at every dispatch the earlier hooks decline; answers nothing, only watches the clock.
int watch_dispatch(CPUState*, u32 phys) {
    if (s_done) return 0;
    if (!s_reached) {
        if (phys != k_game_entry_phys) return 0;
        s_reached = true;
        s_frame0 = frame_now();
        s_t0 = Clock::now();
        return 0;
    }
    ++s_dispatches;
    const u32 frames = frame_now() - s_frame0;
    if (frames >= k_frames) {
        s_done = true;
        s_frames = frames;
        s_host_s = std::chrono::duration<double>(Clock::now() - s_t0).count();
        psx_request_return_to_lobby();
    }
    return 0;
}

}  // namespace

int main() {
#ifndef HALCYNE_GAME_CUE_FILE
    std::fprintf(stderr, "bench_game_disc: built without the game disc\n");
    return 2;
#else
    std::vector<std::string> args = {"halcyne", "--headless", "--disc", HALCYNE_GAME_CUE_FILE, "--game",
                                     HALCYNE_GAME_TOML_FILE};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = watch_dispatch;
    mod_services_install(mod_library_services());
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    g_psx_func_override_hook = nullptr;
    if (!s_done) {
        std::printf("bench_game_disc: the run ended before %u frames after the entry (entry %s, exit %d)\n", k_frames,
                    s_reached ? "reached" : "not reached", rc);
        return 1;
    }
    const double fps = s_frames / s_host_s;
    std::printf("bench_game_disc: %u guest frames after the game's entry in %.3f s host time, %llu dispatches: "
                "%.1f guest frames per host second = %.2fx the console's 59.94 Hz (goal 8x)\n",
                s_frames, s_host_s, static_cast<unsigned long long>(s_dispatches), fps, fps / 59.94);
    bench::last_line("bench_game_disc", fps, "guest frames/s (game disc, headless)", "console 59.94 Hz", fps / 59.94);
    return 0;
#endif
}
