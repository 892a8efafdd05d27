// Interpreter throughput: guest instructions per second on a compute-bound guest program (the
// interpreter's test kernels in a loop), as guest-MHz and as a ratio to the console's own
// 33.8688 MHz clock, with the instruction cache model off and on.
//
// Usage: bench_interp [--quick] [program.exe]; without a program the one built with the tests is
// used. --quick runs the program once with the cache model off (for instruction-count profiles).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "psx_cpu.h"
#include "runtime/core/bus.h"
#include "runtime/core/cycles.h"
#include "runtime/core/dirty_ram.h"
#include "runtime/core/icache.h"
#include "runtime/core/interp.h"

namespace {

constexpr double k_console_hz = 33868800.0;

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

struct Result {
    u64 instructions;
    double seconds;
    u32 v0;
    u64 cycles;
};

Result run_once(const Program& p, bool icache) {
    static CPUState cpu;
    std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
    std::memset(&cpu, 0, sizeof cpu);
    cpu.pending_load_reg = PSX_NO_LOAD_REG;
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    cpu.read_half = psx_read_half;
    cpu.write_half = psx_write_half;
    cpu.read_byte = psx_read_byte;
    cpu.write_byte = psx_write_byte;
    dirty_ram_reset_for_boot();
    dirty_ram_ld_delay_discard();
    psx_icache_reset();
    g_psx_icache_active = icache ? 1 : 0;
    psx_cycle_count = 0;

    const u32 off = p.t_addr & g_psx_ram_mask;
    std::memcpy(memory_get_ram_ptr() + off, p.text.data(), p.text.size());
    // Code loaded at run time: interpreted throughout, as an overlay would be.
    dirty_ram_mark_executable_range(off, static_cast<u32>(p.text.size()));
    cpu.gpr[29] = p.stack ? p.stack : 0x801FFFF0u;
    u32 stop = 0;
    for (u32 a = p.pc0; a < p.pc0 + 256 && !stop; a += 4)
        if (psx_read_word(a) == 0x0000000Du) stop = a;

    const u64 insns0 = g_dirty_ram_insns_run;
    const auto t0 = std::chrono::steady_clock::now();
    cpu.pc = p.pc0;
    while (cpu.pc != 0 && cpu.pc != stop) {
        const u32 pc = cpu.pc;
        cpu.pc = 0;
        if (!dirty_ram_dispatch(&cpu, pc, stop)) break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    return {g_dirty_ram_insns_run - insns0, std::chrono::duration<double>(t1 - t0).count(), cpu.gpr[2],
            psx_get_cycle_count()};
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            path = argv[i];
    }
#ifdef HALCYNE_GUEST_INTERP_BENCH_EXE
    if (!path) path = HALCYNE_GUEST_INTERP_BENCH_EXE;
#endif
    if (!path) {
        std::fprintf(stderr, "halcyne: bench_interp: no guest program (build with the tests or pass a PS-X EXE)\n");
        return 2;
    }
    Program p;
    if (!load(path, &p)) {
        std::fprintf(stderr, "halcyne: bench_interp: %s is not a usable PS-X EXE\n", path);
        return 2;
    }
    for (bool icache : {false, true}) {
        if (quick && icache) break;
        Result best{};
        for (int i = 0; i < (quick ? 1 : 5); ++i) {
            Result r = run_once(p, icache);
            if (i == 0 || r.seconds < best.seconds) best = r;
        }
        const double mhz = best.instructions / best.seconds / 1e6;
        std::printf("interpreter, instruction cache %s: %llu guest instructions in %.3f s = %.1f guest-MHz = %.2fx the "
                    "console's %.4f MHz (result 0x%08X, %llu guest cycles)\n",
                    icache ? "on " : "off", static_cast<unsigned long long>(best.instructions), best.seconds, mhz,
                    mhz * 1e6 / k_console_hz, k_console_hz / 1e6, best.v0, static_cast<unsigned long long>(best.cycles));
    }
    return 0;
}
