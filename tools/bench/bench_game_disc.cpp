// The game disc headless: from the BIOS reset vector through the boot to the game's entry, then
// 600 guest frames of the game's own loop. Prints the guest frames per host second over those
// frames and that as a ratio to the console's 59.94 Hz (goal 8 x or more), once with every round of
// the guest's device waits run (PSX_POLL_SKIP=0) and once with them skipped (the last line); each
// way boots in a process of its own. `--no-skip` or `--skip` runs one way only.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "tools/bench/bench_report.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/bus/video_timing.h"
#include "runtime/hle/scheduler.h"
#include "runtime/session/program_tables.h"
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

// What one boot measured, handed from its process to the parent.
struct Outcome {
    int ok;  // 1: the frames were run; 0: the run ended before them
    int rc;
    int reached;
    u32 frames;
    double host_s;
    unsigned long long dispatches;
};

#ifdef HALCYNE_GAME_CUE_FILE
Outcome boot_once(bool skip) {
    psx_env_set("PSX_POLL_SKIP", skip ? "1" : "0");
    std::vector<std::string> args = {"halcyne", "--headless", "--disc", HALCYNE_GAME_CUE_FILE, "--game",
                                     HALCYNE_GAME_TOML_FILE};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = watch_dispatch;
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    g_psx_func_override_hook = nullptr;
    return {s_done ? 1 : 0, rc, s_reached ? 1 : 0, s_frames, s_host_s, static_cast<unsigned long long>(s_dispatches)};
}

// The boot in a child process, so that each way starts from a fresh program.
bool boot_in_child(bool skip, Outcome* out) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fd[0]);
        const Outcome o = boot_once(skip);
        std::fflush(nullptr);
        const bool sent = write(fd[1], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
        _exit(sent ? 0 : 3);
    }
    close(fd[1]);
    const bool got = read(fd[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef HALCYNE_GAME_CUE_FILE
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "bench_game_disc: built without the game disc\n");
    return 2;
#else
    const bool only_off = bench::has_flag(argc, argv, "--no-skip");
    const bool only_on = bench::has_flag(argc, argv, "--skip");
    std::vector<bool> ways;
    if (!only_on) ways.push_back(false);
    if (!only_off) ways.push_back(true);
    for (const bool skip : ways) {
        Outcome o{};
        if (!boot_in_child(skip, &o)) {
            std::printf("bench_game_disc: the boot %s the wait skip gave no result\n", skip ? "with" : "without");
            return 1;
        }
        if (!o.ok) {
            std::printf("bench_game_disc: the run %s the wait skip ended before %u frames after the entry (entry %s, "
                        "exit %d)\n", skip ? "with" : "without", k_frames, o.reached ? "reached" : "not reached", o.rc);
            return 1;
        }
        const double fps = o.frames / o.host_s;
        std::printf("bench_game_disc (%s): %u guest frames after the game's entry in %.3f s host time, %llu "
                    "dispatches: %.1f guest frames per host second = %.2fx the console's 59.94 Hz (goal 8x)\n",
                    skip ? "waits skipped" : "every wait round run", o.frames, o.host_s, o.dispatches, fps,
                    fps / 59.94);
        bench::last_line(skip ? "bench_game_disc" : "bench_game_disc_no_skip", fps,
                         "guest frames/s (game disc, headless)", "console 59.94 Hz", fps / 59.94);
    }
    return 0;
#endif
}
