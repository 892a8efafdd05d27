// Headless boot of the demo disc: from the BIOS reset vector through the kernel set-up, the CD
// file system and the executable load to the demo program's entry. Prints the guest time per
// host second and the dispatch count, one run. Goal: 20 times guest time or more, under 0.25 s
// host time.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_library.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/scheduler.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_reset;
bool s_started = false, s_reached = false;
u32 s_entry = 0;
u64 s_dispatches = 0, s_cycle0 = 0, s_cycles = 0;
double s_host_s = 0;

int count_dispatch(CPUState* cpu, u32 phys) {
    if (!s_started) {
        s_started = true;
        s_reset = Clock::now();
        s_cycle0 = psx_get_cycle_count();
    }
    ++s_dispatches;
    // The boot skip: the shell's entry answers 0 at once (the session turns the skip on only for
    // a disc whose game entry is configured).
    if (phys == 0x30000u) {
        cpu->gpr[2] = 0;
        return 1;
    }
    if (phys == (s_entry & 0x1FFFFFFFu) && !s_reached) {
        s_reached = true;
        s_cycles = psx_get_cycle_count() - s_cycle0;
        s_host_s = std::chrono::duration<double>(Clock::now() - s_reset).count();
        psx_request_return_to_lobby();
    }
    return 0;
}

// The entry PC of the demo program (PS-X EXE header word 0x10).
u32 exe_entry(const char* path) {
    std::ifstream in(path, std::ios::binary);
    char h[0x14] = {};
    in.read(h, sizeof h);
    return static_cast<u32>(static_cast<u8>(h[0x10])) | static_cast<u32>(static_cast<u8>(h[0x11])) << 8 |
           static_cast<u32>(static_cast<u8>(h[0x12])) << 16 | static_cast<u32>(static_cast<u8>(h[0x13])) << 24;
}

}  // namespace

int main() {
    s_entry = exe_entry(HALCYNE_DEMO_EXE_FILE);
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
    if (!s_reached) {
        std::printf("bench_boot: the boot did not reach the program's entry 0x%08X (exit %d, %llu dispatches)\n",
                    s_entry, rc, static_cast<unsigned long long>(s_dispatches));
        return 1;
    }
    const double guest_s = static_cast<double>(s_cycles) / 33868800.0;
    const double speed = guest_s / s_host_s;
    std::printf("bench_boot: reset to the program's entry in %.3f s guest time, %.3f s host time (goal under 0.25 s): "
                "%.1f x guest time per host second (goal 20 x or more), %llu dispatches; ratios to goal %.2f (speed), "
                "%.2f (host time)\n",
                guest_s, s_host_s, speed, static_cast<unsigned long long>(s_dispatches), speed / 20.0, s_host_s / 0.25);
    return 0;
}
