#include "tools/conformance/conformance_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/host_paths.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

namespace conformance {

namespace {

struct Watch {
    RunOne run;
    u32 entry_phys = 0;
    bool entered = false;
    u32 entry_frame = 0, last_print_frame = 0;
    u64 text_from = 0, seen = 0;  // console bytes: where the program's text starts, how far read
    std::string text;
    CPUState* cpu = nullptr;
    bool done = false;
    std::string report;  // the first line of the BIOS's fatal report, once it was called
};
Watch s_w;

std::string s_self_exe;

std::string self_exe() { return s_self_exe; }
const char* real_env(const char* name) { return std::getenv(name); }
const PsxExeDirQuery k_program_folder{self_exe, real_env};

// The console bytes written since the last look; the ring holds more than a frame can print.
void pull_text() {
    u64 total = 0;
    psx_guest_tty_snapshot(nullptr, 0, &total);
    if (total == s_w.seen) return;
    const u64 from = std::max(s_w.seen, s_w.text_from);
    s_w.seen = total;
    if (!s_w.entered || total <= from) return;
    std::vector<u8> bytes(static_cast<size_t>(std::min<u64>(total - from, PSX_TTY_RING_BYTES)));
    const u32 got = psx_guest_tty_snapshot(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
    s_w.text.append(reinterpret_cast<const char*>(bytes.data()), got);
    s_w.last_print_frame = frame_now();
}

// `b .` or `j .` with a delay slot that changes nothing: the program has stopped for good.
bool spins_in_place(const CPUState* cpu) {
    if (!cpu) return false;
    const u32 pc = cpu->pc;
    if (pc == 0 || (pc & 3u)) return false;
    const u32 w = psx_read_word(pc);
    const bool self_branch = (w >> 26) == 4u && ((w >> 21) & 31u) == ((w >> 16) & 31u) && (w & 0xFFFFu) == 0xFFFFu;
    const bool self_jump = (w >> 26) == 2u && ((pc & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2)) == pc;
    return (self_branch || self_jump) && psx_read_word(pc + 4) == 0;
}

// The BIOS's fatal register report (its entry in the edition's ROM): the kernel's empty call
// slots lead there with the call's vector, number and caller, and it ends in a loop in the ROM.
constexpr u32 k_rom_fatal_report = 0x1FC05C8Cu;
bool in_rom(u32 pc) { return (pc & 0x1FFFFFFFu) >= 0x1FC00000u && (pc & 0x1FFFFFFFu) < 0x1FC80000u; }

void write_files(const char* stop, int rc) {
    if (s_w.done) return;
    s_w.done = true;
    pull_text();
    const std::string& p = s_w.run.out_prefix;
    std::ofstream(p + ".tty", std::ios::binary).write(s_w.text.data(), static_cast<std::streamsize>(s_w.text.size()));
    std::ofstream v(p + ".vram", std::ios::binary);
    v.write(reinterpret_cast<const char*>(vram), sizeof vram);
    const u32 now = frame_now();
    std::ofstream r(p + ".run");
    r << "entered " << (s_w.entered ? 1 : 0) << "\n"
      << "stop " << stop << "\n"
      << "frames_after_entry " << (s_w.entered ? now - s_w.entry_frame : 0) << "\n"
      << "session_status " << rc << "\n";
    if (!s_w.report.empty()) r << "report " << s_w.report << "\n";
}

void finish(const char* stop) {
    write_files(stop, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

int watch_dispatch(CPUState* cpu, u32 phys) {
    s_w.cpu = cpu;
    if (phys == k_rom_fatal_report && s_w.report.empty()) {
        char line[96];
        std::snprintf(line, sizeof line, "no function: %x %x, called from %x", cpu->gpr[4], cpu->gpr[5], cpu->gpr[6]);
        s_w.report = line;
    }
    if (!s_w.entered && phys == s_w.entry_phys) {
        s_w.entered = true;
        s_w.entry_frame = s_w.last_print_frame = frame_now();
        psx_guest_tty_snapshot(nullptr, 0, &s_w.text_from);
        s_w.seen = s_w.text_from;
    }
    return 0;
}

void on_frame() {
    pull_text();
    const u32 now = frame_now();
    if (!s_w.entered) {
        if (now >= k_frames_to_entry) finish("no-entry");
        return;
    }
    if (now - s_w.entry_frame >= k_frames_after_entry) finish("frames");
    if (now - s_w.last_print_frame >= k_frames_after_print) finish("quiet");
    // The report never returns: the program has stopped there, not in a loop of its own.
    if (!s_w.report.empty()) finish("bios-report");
    if (spins_in_place(s_w.cpu)) finish(in_rom(s_w.cpu->pc) ? "bios-report" : "spin");
}

}  // namespace

int run_one(const RunOne& run) {
    s_w = {};
    s_w.run = run;
    s_w.entry_phys = run.entry & 0x1FFFFFFFu;
    // The program's own folder is the run's: what a session keeps beside itself goes there.
    s_self_exe = (std::filesystem::path(run.work) / "halcyne").string();
    psx_exe_dir_query_override(&k_program_folder);
    const std::string cards = (std::filesystem::path(run.work) / "cards").string();
    std::vector<std::string> args = {s_self_exe, "--headless", "--no-launcher", "--disc", run.disc, "--memcard-dir", cards};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = watch_dispatch;
    mod_register_frame_hook(on_frame);
    // A fatal report ends the process through exit: what the program printed until then counts.
    std::atexit([] { write_files("exit", 1); });
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    write_files("ended", rc);
    return 0;
}

}  // namespace conformance
