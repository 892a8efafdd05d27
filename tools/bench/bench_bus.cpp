// Guest memory traffic through the bus and guest-time charges, against plain host memcpy of the
// same bytes measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr u32 k_window = 1u << 20;  // 1 MiB of guest RAM per pass
constexpr u32 k_passes = 64;
constexpr u64 k_bytes = static_cast<u64>(k_window) * k_passes;

template <typename F>
double seconds(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of three runs, so one scheduling hiccup does not decide the figure.
template <typename F>
double best(F&& f) {
    double b = 1e30;
    for (int i = 0; i < 3; ++i) b = std::min(b, seconds(f));
    return b;
}

// Writes to a volatile must happen, so the compiler cannot discard the loops whose results end up
// here.
volatile u32 g_sink;

}  // namespace

int main() {
    if (!bench::zero_rom_machine()) return 1;

    CPUState cpu{};
    bench::bus_cpu(&cpu);

    // Constructing both vectors writes every byte, so first-touch page costs fall outside the
    // timed runs.
    std::vector<u8> src(k_window, 0x5A), dst(k_window);
    double t_memcpy = best([&] {
        for (u32 p = 0; p < k_passes; ++p) {
            std::memcpy(dst.data(), src.data(), k_window);
            // Uses one copied byte per pass so that the memcpy has a visible result; the mask
            // keeps the index inside dst.
            g_sink = dst[p & (k_window - 1)];
        }
    });

    double t_load = best([&] {
        u32 acc = 0;
        for (u32 p = 0; p < k_passes; ++p)
            for (u32 a = 0; a < k_window; a += 4) acc += psx_read_word(0x80000000u + a);
        g_sink = acc;
    });
    double t_span = best([&] {
        u32 acc = 0;
        for (u32 p = 0; p < k_passes; ++p)
            for (u32 a = 0; a < k_window; a += 4) acc += psx_native_span_word(&cpu, 0x80000000u + a);
        g_sink = acc;
    });
    // Stores go to the second megabyte, clear of the one the load loops read. Adding p changes the
    // value at each address from pass to pass.
    double t_store = best([&] {
        for (u32 p = 0; p < k_passes; ++p)
            for (u32 a = 0; a < k_window; a += 4) psx_write_word(0x80100000u + a, a + p);
    });
    // Copies the lower 512 KiB of that megabyte onto the upper half, so source and destination
    // never overlap. A pass moves half a window, which is why its row halves both the word count
    // and the memcpy time.
    double t_copy = best([&] {
        for (u32 p = 0; p < k_passes; ++p)
            for (u32 a = 0; a < k_window / 2; a += 4) psx_write_word(0x80180000u + a, psx_read_word(0x80100000u + a));
    });

    // 67,108,864 bytes make 16,777,216 words; the charge loops use the same count so their rates
    // compare directly with the loads.
    const u64 words = k_bytes / 4;
    const u64 charges = words;
    double t_charge = best([&] {
        for (u64 i = 0; i < charges; ++i) psx_cpu_charge(3);
    });
    // Setting the flag and ending the deferral both sit inside the timed body, so their cost
    // counts and each of the three runs repeats them.
    double t_batched = best([&] {
        g_psx_cyc_bb_defer = 1;
        for (u64 i = 0; i < charges; ++i) psx_cyc_charge(1);
        psx_cyc_bb_defer_end();
    });
    double t_timed = best([&] {
        u32 acc = 0;
        for (u32 p = 0; p < k_passes; ++p)
            for (u32 a = 0; a < k_window; a += 4) acc += psx_cyc_load_word<2, 1u << 29>(&cpu, 0x80000000u + a);
        g_sink = acc;
    });

    // The rate is n operations over t seconds, in millions. The second figure is time over memcpy
    // time, so larger means slower, whereas the closing summary line passes the inverse ratio.
    auto row = [&](const char* what, double t, u64 n, double ref_bytes_time) {
        std::printf("%-34s %8.1f M/s   %6.2fx the time of memcpy of the same bytes\n", what, n / t / 1e6,
                    t / ref_bytes_time);
    };
    std::printf("memcpy: %.2f GB/s (%llu bytes per run)\n", k_bytes / t_memcpy / 1e9,
                static_cast<unsigned long long>(k_bytes));
    row("psx_read_word (bus)", t_load, words, t_memcpy);
    row("psx_native_span_word (inline)", t_span, words, t_memcpy);
    row("psx_write_word (bus, RAM guards)", t_store, words, t_memcpy);
    row("read+write word copy (bus)", t_copy, words / 2, t_memcpy / 2);
    row("psx_cyc_load_word (timed, inline)", t_timed, words, t_memcpy);
    // Charges move no guest data, so for these two rows the memcpy time is only a common
    // yardstick.
    row("psx_cpu_charge (per block)", t_charge, charges, t_memcpy);
    row("psx_cyc_charge (batched)", t_batched, charges, t_memcpy);
    std::printf("guest cycles committed: %llu\n", static_cast<unsigned long long>(psx_cycle_count));
    // memcpy moves the same bytes: the read of a word through the bus against it.
    bench::last_line("bench_bus", words / t_load / 1e6, "M bus word reads/s", "memcpy", t_memcpy / t_load);
    return 0;
}
