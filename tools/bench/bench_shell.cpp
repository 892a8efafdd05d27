// The boot shell's intro, headless with the software back end on the demo disc: from the shell's
// entry to its return into the boot sequence (the spinning solid, the music, the disc probe and
// the four-second closing). Prints guest frames per host second and the ratio to the guest's
// 59.94 Hz, one run. Goal: 5 x or more, so that the intro never drops a frame and can be
// fast-forwarded.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/scheduler.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_entered;
bool s_in_shell = false, s_returned = false;
u64 s_dispatches = 0, s_cycle0 = 0, s_cycles = 0;
u32 s_frames = 0;
double s_host_s = 0;

// Guest time after which a boot that never entered the shell is given up.
constexpr u64 k_entry_limit_cycles = 30ull * 33868800ull;

int count_dispatch(CPUState*, u32 phys) {
    if (!s_in_shell && psx_get_cycle_count() > k_entry_limit_cycles) psx_request_return_to_lobby();
    if (phys == 0x30000u && !s_in_shell) {  // the shell's entry
        s_in_shell = true;
        s_entered = Clock::now();
        s_cycle0 = psx_get_cycle_count();
    }
    if (s_in_shell) ++s_dispatches;
    if (s_in_shell && phys == 0x1FC06EA8u && !s_returned) {  // back in the boot sequence
        s_returned = true;
        s_cycles = psx_get_cycle_count() - s_cycle0;
        s_host_s = std::chrono::duration<double>(Clock::now() - s_entered).count();
        s_frames = psx_read_word(0x80044DE0u);  // the main routine's frame counter
        psx_request_return_to_lobby();
    }
    return 0;
}

}  // namespace

int main() {
    // The intro is the workload: a game configuration found beside or above the program (the build
    // installs one) must not skip it.
    setenv("PSX_BIOS_HLE_KEEP_INTRO", "1", 1);
    std::vector<std::string> args = {"halcyne", "--headless", "--bios", HALCYNE_BIOS_IMAGE_FILE, "--disc",
                                     HALCYNE_DEMO_CUE_FILE};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = count_dispatch;
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    g_psx_func_override_hook = nullptr;
    if (!s_returned) {
        std::printf("bench_shell: the shell did not return (entered %d, exit %d, %llu dispatches)\n", s_in_shell, rc,
                    static_cast<unsigned long long>(s_dispatches));
        return 1;
    }
    const double guest_s = static_cast<double>(s_cycles) / 33868800.0;
    const double fps = s_frames / s_host_s;
    std::printf("bench_shell: %u guest frames (%.3f s guest time) in %.3f s host time: %.1f guest frames per host "
                "second, %.2f x the guest's 59.94 Hz (goal 5 x or more), %llu dispatches; ratio to goal %.2f\n",
                s_frames, guest_s, s_host_s, fps, fps / 59.94, static_cast<unsigned long long>(s_dispatches),
                fps / 59.94 / 5.0);
    return 0;
}
