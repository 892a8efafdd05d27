// Idle skip: a guest program that only waits (each frame a RAM poll for the vertical-blank count
// its own handler keeps, then a delay loop counting a register down) on the real machine in the
// interpreter, with idle skipping off and on in the same process. Figures: guest seconds per host
// second of each, and their ratio; the skips counted.
//
// Usage: bench_idle [--quick] [program.exe]; without a program the one built with the tests is used.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/hle/bios_backend.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr double k_console_hz = 33868800.0;
constexpr u32 k_mode = 0x80180100u, k_frames = 0x80180104u, k_delay = 0x80180108u;

u32 le32(const std::vector<u8>& b, size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<u32>(b[off + 3]) << 24);
}

struct Program {
    u32 pc0 = 0, t_addr = 0, stack = 0;
    std::vector<u8> text;
};

bool load(const char* path, Program* p) {
    std::ifstream f(path, std::ios::binary);
    std::vector<u8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 0x800 || std::memcmp(b.data(), "PS-X EXE", 8) != 0) return false;
    const u32 t_size = le32(b, 0x1C);
    if (t_size > b.size() - 0x800 || t_size > 0x100000) return false;
    p->pc0 = le32(b, 0x10);
    p->t_addr = le32(b, 0x18);
    p->stack = le32(b, 0x30) + le32(b, 0x34);
    p->text.assign(b.begin() + 0x800, b.begin() + 0x800 + t_size);
    return true;
}

// A ROM of zeros: the program installs its own handler and never calls into the BIOS.
std::string write_rom() {
    char path[] = "/tmp/halcyne-bench-idle-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::vector<u8> zeros(PSX_BIOS_ROM_BYTES);
    const bool ok = write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size());
    close(fd);
    return ok ? path : std::string();
}

struct Result {
    double host_seconds;
    u64 guest_cycles;
    u64 skips;
    u64 skipped_cycles;
    u32 frames;
};

CPUState s_cpu;

// A kernel of no routines: the program installs its own handler and calls nothing.
psx_bios_image_desc k_idle_image{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, 0, 0, "", "BENCH", 0};
psx_bios_backend k_idle_backend{&k_idle_image, DazeDUDE_psx_dispatch, DazeDUDE_psx_dispatch_call, nullptr, 0,
                                nullptr, 0};

bool run(const std::string& rom, const Program& p, u32 frames, u32 delay, bool skip, Result* out) {
    PsxPowerOn on;
    on.bios_path = rom.c_str();
    on.cpu = &s_cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) return false;
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    dirty_ram_reset_for_boot();
    g_psx_icache_active = 0;
    i_stat = 0;
    i_mask = 0;
    const u32 off = p.t_addr & g_psx_ram_mask;
    std::memcpy(memory_get_ram_ptr() + off, p.text.data(), p.text.size());
    dirty_ram_mark_executable_range(off, static_cast<u32>(p.text.size()));
    s_cpu.gpr[29] = p.stack ? p.stack : 0x801FFFF0u;
    u32 stop = 0;
    for (u32 a = p.pc0; a < p.pc0 + 256 && !stop; a += 4)
        if (psx_read_word(a) == 0x0000000Du) stop = a;
    psx_write_word(k_mode, 0);
    psx_write_word(k_frames, frames);
    psx_write_word(k_delay, delay);
    g_idle_skip_enabled = skip ? 1 : 0;

    const u64 c0 = psx_get_cycle_count(), s0 = g_idle_skip_count, sc0 = g_idle_skip_cycles;
    const auto t0 = std::chrono::steady_clock::now();
    s_cpu.pc = p.pc0;
    while (s_cpu.pc != 0 && s_cpu.pc != stop) {
        const u32 pc = s_cpu.pc;
        s_cpu.pc = 0;
        if (!dirty_ram_dispatch(&s_cpu, pc, stop)) break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    g_idle_skip_enabled = 0;
    *out = {std::chrono::duration<double>(t1 - t0).count(), psx_get_cycle_count() - c0, g_idle_skip_count - s0,
            g_idle_skip_cycles - sc0, psx_read_word(0x80180000u)};
    return s_cpu.pc == stop;
}

double guest_per_host(const Result& r) { return r.guest_cycles / k_console_hz / r.host_seconds; }

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') path = argv[i];
#ifdef HALCYNE_GUEST_IDLE_WAIT_EXE
    if (!path) path = HALCYNE_GUEST_IDLE_WAIT_EXE;
#endif
    Program p;
    if (!path || !load(path, &p)) {
        std::fprintf(stderr, "halcyne: bench_idle: no idle program (build with the tests or pass a PS-X EXE)\n");
        return 2;
    }
    const std::string rom = write_rom();
    if (rom.empty()) {
        std::fprintf(stderr, "halcyne: bench_idle: cannot write the ROM image\n");
        return 2;
    }
    gr_set_backend(0);
    psx_bios_register(&k_idle_backend);
    psx_bios_activate(&k_idle_backend);
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const u32 frames = quick ? 10 : 60;
    const u32 delay = 100000;  // a delay loop of about a third of a frame

    Result off{}, on{};
    bool ok = true;
    // Interleaved, best of three each.
    double best_off = 0, best_on = 0;
    for (int i = 0; i < (quick ? 1 : 3) && ok; ++i) {
        Result r{};
        ok = run(rom, p, frames, delay, false, &r) && r.frames == frames;
        if (ok && (i == 0 || guest_per_host(r) > best_off)) {
            best_off = guest_per_host(r);
            off = r;
        }
        ok = ok && run(rom, p, frames, delay, true, &r) && r.frames == frames;
        if (ok && (i == 0 || guest_per_host(r) > best_on)) {
            best_on = guest_per_host(r);
            on = r;
        }
    }
    unlink(rom.c_str());
    if (!ok) {
        std::fprintf(stderr, "halcyne: bench_idle: the program did not finish its frames\n");
        return 1;
    }
    std::printf("idle program: %u frames, delay loop of %u iterations per frame\n", frames, delay);
    std::printf("  skip off: %.3f guest s in %.3f host s = %.2f guest s per host s\n", off.guest_cycles / k_console_hz,
                off.host_seconds, best_off);
    std::printf("  skip on:  %.3f guest s in %.3f host s = %.2f guest s per host s (%llu skips, %.1f%% of guest time)\n",
                on.guest_cycles / k_console_hz, on.host_seconds, best_on, static_cast<unsigned long long>(on.skips),
                100.0 * on.skipped_cycles / static_cast<double>(on.guest_cycles ? on.guest_cycles : 1));
    bench::last_line("idle skip", best_on, "guest s per host s", "skip off", best_on / best_off);
    return 0;
}
