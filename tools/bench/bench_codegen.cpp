// Generated code against the interpreter on the same compute-bound guest routine (rounds of
// register-only mixing seeded from and stored to a RAM buffer): guest instructions per second
// for each, and the ratio generated / interpreted, measured in one run; then both again with the
// precision layer active (CPU mode on), as the ratio active / inactive of each. With --game, the
// same routine translated in the game form (the frame of the game's generated files) against the
// interpreter and the native twin.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/gte/pgxp.h"
#include "tools/bench/bench_report.h"

void B_func_00010000(CPUState* cpu);   // the routine, translated at build time
void BG_func_80010000(CPUState* cpu);  // the same routine in the game form

namespace {

constexpr u32 k_entry = 0x80010000u;
constexpr u32 k_return = 0x80000F00u;  // ra: where the routine returns
constexpr u32 k_buffer = 0x80100000u;
constexpr u32 k_words = 256;     // passes: one seed word each
constexpr u32 k_rounds = 4096;   // rounds per pass

CPUState s_cpu;

void reset_cpu() {
    std::memset(&s_cpu, 0, sizeof s_cpu);
    s_cpu.pending_load_reg = PSX_NO_LOAD_REG;
    s_cpu.read_word = psx_read_word;
    s_cpu.write_word = psx_write_word;
    s_cpu.read_half = psx_read_half;
    s_cpu.write_half = psx_write_half;
    s_cpu.read_byte = psx_read_byte;
    s_cpu.write_byte = psx_write_byte;
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < k_words; ++i) {
        const u32 v = 0x9E3779B9u * (i + 1);
        std::memcpy(ram + (k_buffer & 0x1FFFFFu) + 4 * i, &v, 4);
    }
    s_cpu.gpr[4] = k_buffer;
    s_cpu.gpr[5] = k_rounds;
    s_cpu.gpr[6] = k_words;
    s_cpu.gpr[29] = 0x801FFF00u;
    s_cpu.gpr[31] = k_return;
    g_psx_cyc_bb_defer = 0;
}

struct Result {
    double seconds;
    u32 v0;
    u32 checksum;  // of the buffer afterwards
};

u32 buffer_sum() {
    u32 s = 0, v;
    for (u32 i = 0; i < k_words; ++i) {
        std::memcpy(&v, memory_get_ram_ptr() + (k_buffer & 0x1FFFFFu) + 4 * i, 4);
        s = s * 31 + v;
    }
    return s;
}

Result run_generated(PsxGeneratedFn fn = B_func_00010000) {
    reset_cpu();
    const auto t0 = std::chrono::steady_clock::now();
    fn(&s_cpu);
    const auto t1 = std::chrono::steady_clock::now();
    if (s_cpu.pc != k_return) std::fprintf(stderr, "halcyne: bench_codegen: generated run ended at 0x%08X\n", s_cpu.pc);
    return {std::chrono::duration<double>(t1 - t0).count(), s_cpu.gpr[2], buffer_sum()};
}

Result run_interpreted(u64* instructions) {
    reset_cpu();
    dirty_ram_ld_delay_discard();
    const u64 insns0 = g_dirty_ram_insns_run;
    const auto t0 = std::chrono::steady_clock::now();
    s_cpu.pc = k_entry;
    while (s_cpu.pc != 0 && s_cpu.pc != k_return) {
        const u32 pc = s_cpu.pc;
        s_cpu.pc = 0;
        if (!dirty_ram_dispatch(&s_cpu, pc, k_return)) break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    *instructions = g_dirty_ram_insns_run - insns0;
    if (s_cpu.pc != k_return) std::fprintf(stderr, "halcyne: bench_codegen: interpreted run ended at 0x%08X\n", s_cpu.pc);
    return {std::chrono::duration<double>(t1 - t0).count(), s_cpu.gpr[2], buffer_sum()};
}

// The routine of tools/recompiler/bench/bench_loop.s on host integers: the same rounds, the same
// stores, the same sum, as fast as the host compiler makes them.
u32 native_loop(u32* buf, u32 rounds, u32 passes) {
    u32 v0 = 0;
    for (u32 p = 0; p < passes; ++p) {
        u32 t2 = buf[p], t5 = 0x9E3779B9u;
        for (u32 r = 0; r < rounds; ++r) {
            t2 ^= t2 << 13;
            t2 ^= t2 >> 17;
            t2 ^= t2 << 5;
            u32 t4 = t2 + t5;
            t4 ^= t4 >> 11;
            t4 -= t4 << 7;
            v0 += t4;
            t5 ^= t4;
        }
        buf[p] = t2;
    }
    return v0;
}

volatile u32 s_native_rounds = k_rounds;  // read at run time: the host compiler cannot fold the run

Result run_native() {
    std::vector<u32> buf(k_words);
    for (u32 i = 0; i < k_words; ++i) buf[i] = 0x9E3779B9u * (i + 1);
    const auto t0 = std::chrono::steady_clock::now();
    const u32 v0 = native_loop(buf.data(), s_native_rounds, k_words);
    const auto t1 = std::chrono::steady_clock::now();
    u32 sum = 0;
    for (u32 v : buf) sum = sum * 31 + v;
    return {std::chrono::duration<double>(t1 - t0).count(), v0, sum};
}

}  // namespace

int main(int argc, char** argv) {
    memory_init(HALCYNE_BIOS_IMAGE_FILE);
    psx_cycles_reset_for_boot();
    std::ifstream in(HALCYNE_BENCH_LOOP_IMAGE, std::ios::binary);
    const std::vector<u8> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (code.size() < 0x68) {
        std::fprintf(stderr, "halcyne: bench_codegen: cannot read %s\n", HALCYNE_BENCH_LOOP_IMAGE);
        return 2;
    }
    const u32 off = k_entry & 0x1FFFFFu;
    std::memcpy(memory_get_ram_ptr() + off, code.data(), 0x68);
    dirty_ram_reset_for_boot();
    // Code loaded at run time: interpreted throughout, as an overlay would be.
    dirty_ram_mark_executable_range(off, 0x68);
    psx_icache_reset();

    // --check: the native twin gives what the guest routine gives, and nothing is timed.
    if (bench::has_flag(argc, argv, "--check")) {
        const Result g = run_generated(), gg = run_generated(BG_func_80010000), n = run_native();
        u64 count = 0;
        const Result i = run_interpreted(&count);
        const bool same = g.v0 == n.v0 && g.checksum == n.checksum && i.v0 == n.v0 && i.checksum == n.checksum &&
                          gg.v0 == n.v0 && gg.checksum == n.checksum;
        std::printf("bench_codegen: native twin v0 0x%08X sum 0x%08X; generated 0x%08X 0x%08X; game form 0x%08X 0x%08X; "
                    "interpreted 0x%08X 0x%08X\n",
                    n.v0, n.checksum, g.v0, g.checksum, gg.v0, gg.checksum, i.v0, i.checksum);
        return same ? 0 : 1;
    }

    // One entry word; per pass four set-up words, fifteen per round and four to close the pass;
    // then the return.
    const u64 generated_insns = 1 + static_cast<u64>(k_words) * (4 + 15 * k_rounds + 4) + 2;

    // --game: the game form, the interpreter and the native twin, best of five, interleaved.
    if (bench::has_flag(argc, argv, "--game")) {
        Result game{}, itp{}, nat{};
        u64 itp_insns = 0;
        for (int i = 0; i < 5; ++i) {
            const Result g = run_generated(BG_func_80010000);
            if (i == 0 || g.seconds < game.seconds) game = g;
            u64 n = 0;
            const Result r = run_interpreted(&n);
            if (i == 0 || r.seconds < itp.seconds) itp = r, itp_insns = n;
            const Result t = run_native();
            if (i == 0 || t.seconds < nat.seconds) nat = t;
        }
        if (game.v0 != itp.v0 || game.checksum != itp.checksum || nat.v0 != game.v0 || nat.checksum != game.checksum) {
            std::fprintf(stderr, "halcyne: bench_codegen: the game form differs (v0 0x%08X, interpreted 0x%08X, native 0x%08X)\n",
                         game.v0, itp.v0, nat.v0);
            return 1;
        }
        const double game_mips = generated_insns / game.seconds / 1e6;
        const double itp_mips = itp_insns / itp.seconds / 1e6;
        const double nat_mips = generated_insns / nat.seconds / 1e6;
        std::printf("game form:   %llu guest instructions in %.4f s = %.1f M instructions/s\n",
                    static_cast<unsigned long long>(generated_insns), game.seconds, game_mips);
        std::printf("interpreted: %llu guest instructions in %.4f s = %.1f M instructions/s\n",
                    static_cast<unsigned long long>(itp_insns), itp.seconds, itp_mips);
        std::printf("native twin: %.4f s = %.1f M guest instructions/s equivalent\n", nat.seconds, nat_mips);
        std::printf("game form / native: %.3f\n", game_mips / nat_mips);
        std::printf("game form / interpreted: %.1fx (goal: at least 10x); all give v0 0x%08X\n", game_mips / itp_mips, game.v0);
        bench::last_line("bench_codegen_game", game_mips, "M guest instructions/s in the game form", "interpreter",
                         game_mips / itp_mips);
        return 0;
    }
    // [layer active]: best of five, the two states interleaved.
    Result gens[2]{}, itps[2]{};
    u64 itp_counts[2] = {};
    for (int i = 0; i < 5; ++i) {
        for (int active = 0; active < 2; ++active) {
            pgxp_set_enabled(active);
            pgxp_set_cpu_mode(active);
            const Result g = run_generated();
            if (i == 0 || g.seconds < gens[active].seconds) gens[active] = g;
            u64 n = 0;
            const Result r = run_interpreted(&n);
            if (i == 0 || r.seconds < itps[active].seconds) itps[active] = r, itp_counts[active] = n;
        }
    }
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
    const Result gen = gens[0], itp = itps[0];
    const u64 itp_insns = itp_counts[0];
    for (int a = 1; a < 2; ++a) {
        if (gens[a].v0 != gen.v0 || gens[a].checksum != gen.checksum || itps[a].v0 != gen.v0 ||
            itps[a].checksum != gen.checksum) {
            std::fprintf(stderr, "halcyne: bench_codegen: the precision layer changed the results\n");
            return 1;
        }
    }
    if (gen.v0 != itp.v0 || gen.checksum != itp.checksum) {
        std::fprintf(stderr, "halcyne: bench_codegen: results differ (generated v0 0x%08X sum 0x%08X, interpreted 0x%08X 0x%08X)\n",
                     gen.v0, gen.checksum, itp.v0, itp.checksum);
        return 1;
    }
    const double gen_mips = generated_insns / gen.seconds / 1e6;
    const double itp_mips = itp_insns / itp.seconds / 1e6;
    std::printf("generated:   %llu guest instructions in %.4f s = %.1f M instructions/s\n",
                static_cast<unsigned long long>(generated_insns), gen.seconds, gen_mips);
    std::printf("interpreted: %llu guest instructions in %.4f s = %.1f M instructions/s\n",
                static_cast<unsigned long long>(itp_insns), itp.seconds, itp_mips);
    std::printf("generated / interpreted: %.1fx (goal: at least 10x); both give v0 0x%08X\n", gen_mips / itp_mips, gen.v0);
    const double gen_active = generated_insns / gens[1].seconds / 1e6;
    const double itp_active = itp_counts[1] / itps[1].seconds / 1e6;
    std::printf("precision layer active (CPU mode): generated %.1f, interpreted %.1f M instructions/s\n", gen_active,
                itp_active);
    std::printf("precision layer active / inactive: generated %.2f, interpreted %.2f (goal: at least 0.5)\n",
                gen_active / gen_mips, itp_active / itp_mips);
    Result nat{};
    for (int i = 0; i < 5; ++i) {
        const Result n = run_native();
        if (i == 0 || n.seconds < nat.seconds) nat = n;
    }
    if (nat.v0 != gen.v0 || nat.checksum != gen.checksum) {
        std::fprintf(stderr, "halcyne: bench_codegen: the native twin differs (v0 0x%08X)\n", nat.v0);
        return 1;
    }
    const double nat_mips = generated_insns / nat.seconds / 1e6;
    std::printf("native twin: the same rounds in %.4f s = %.1f M guest instructions/s equivalent\n", nat.seconds, nat_mips);
    std::printf("generated / native: %.3f; interpreted / native: %.4f\n", gen_mips / nat_mips, itp_mips / nat_mips);
    bench::last_line("bench_codegen", gen_mips, "M guest instructions/s generated", "native", gen_mips / nat_mips);
    return 0;
}
