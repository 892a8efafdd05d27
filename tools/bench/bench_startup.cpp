// Headless start-up from the program entry to the first guest dispatch (the BIOS reset vector),
// counted in guest frames and in wall-clock milliseconds, one run. Goal: under 6 frames.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/scheduler.h"
#include "runtime/bus/video_timing.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"
#include "tools/bench/bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_start;
long long s_frames = -1;
double s_ms = 0;

int first_dispatch(CPUState*, u32) {
    if (s_frames < 0) {
        s_frames = static_cast<long long>(s_frame_count);
        s_ms = std::chrono::duration<double, std::milli>(Clock::now() - s_start).count();
        psx_request_return_to_lobby();
    }
    return 0;
}

}  // namespace

int main() {
    std::vector<std::string> args = {"halcyne", "--headless", "--bios", HALCYNE_BIOS_IMAGE_FILE};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = first_dispatch;
    s_start = Clock::now();
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    g_psx_func_override_hook = nullptr;
    if (s_frames < 0) {
        std::printf("bench_startup: no guest dispatch (exit %d)\n", rc);
        return 1;
    }
    std::printf("bench_startup: first guest dispatch after %lld guest frames (goal under 6), %.1f ms from main; "
                "ratio to goal %.2f\n",
                s_frames, s_ms, static_cast<double>(s_frames) / 6.0);
    // Start-up's limit is the guest frames the console itself takes to its first dispatch goal.
    bench::last_line("bench_startup", static_cast<double>(s_frames), "guest frames to the first dispatch", "6-frame goal",
                     static_cast<double>(s_frames) / 6.0);
    return 0;
}
