// Render pass transactions with an empty callback over 2 MiB of guest RAM, against a plain 2 MiB
// memcpy measured in the same run, and the second eye of a pair (which keeps the first eye's
// checkpoint) against a full eye. The renderer half is a table that does nothing, so the figures
// are the machine's checkpoint and restore alone.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/test/render_pass_test_util.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int k_rounds = 200;


int empty_callback(CPUState*, void*, u32) { return 1; }

volatile u32 g_sink;

}  // namespace

int main() {
    auto rom = std::filesystem::temp_directory_path() / "halcyne_bench_render_pass_rom.bin";
    {
        std::vector<u8> zero(PSX_BIOS_ROM_BYTES);
        std::FILE* f = std::fopen(rom.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "halcyne: bench: cannot write %s\n", rom.c_str());
            return 1;
        }
        std::fwrite(zero.data(), 1, zero.size(), f);
        std::fclose(f);
    }
    memory_init(rom.c_str());
    std::filesystem::remove(rom);
    psx_cycles_reset_for_boot();
    if (g_psx_ram_size != 2u * 1024 * 1024) {
        std::fprintf(stderr, "halcyne: bench: RAM is %u bytes, not 2 MiB\n", g_psx_ram_size);
        return 1;
    }
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < g_psx_ram_size; ++i) ram[i] = static_cast<u8>(i * 13);

    CPUState cpu{};
    cpu.pending_load_reg = PSX_NO_LOAD_REG;
    cpu.read_word = psx_read_word;
    cpu.read_half = psx_read_half;
    cpu.read_byte = psx_read_byte;
    cpu.write_word = psx_write_word;
    cpu.write_half = psx_write_half;
    cpu.write_byte = psx_write_byte;
    render_pass_set_renderer(&k_render_pass_quiet_renderer);
    render_pass_reset_session();

    std::vector<u8> dst(g_psx_ram_size);
    const double t_memcpy = bench::best_seconds(5, [&] {
        for (int i = 0; i < k_rounds; ++i) {
            std::memcpy(dst.data(), ram, g_psx_ram_size);
            g_sink = dst[static_cast<size_t>(i) * 4099 % dst.size()];
        }
    });

    RenderPassRequest req{16, 0, 0, 0, 320, 240};
    int failed = 0;
    // A full eye: every round a store lands between the eyes, so each takes its own checkpoint.
    const double t_full = bench::best_seconds(5, [&] {
        for (int i = 0; i < k_rounds; ++i) {
            psx_write_word(0x80100000u, static_cast<u32>(i));
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 0) != 1;
            failed |= render_pass_last_took_baseline();
        }
    });
    // The second eye of a pair: nothing runs between the eyes. Only the second eye is timed.
    double t_second = 0;
    for (int run = 0; run < 5; ++run) {
        double sum = 0;
        for (int i = 0; i < k_rounds; ++i) {
            psx_write_word(0x80100000u, static_cast<u32>(i));
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 0) != 1;
            const auto t0 = std::chrono::steady_clock::now();
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 1) != 1;
            sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            failed |= !render_pass_last_took_baseline();
        }
        if (run == 0 || sum < t_second) t_second = sum;
    }
    if (failed) {
        std::fprintf(stderr, "halcyne: bench: a transaction failed or took the wrong checkpoint\n");
        return 1;
    }
    const double memcpy_us = t_memcpy / k_rounds * 1e6;
    const double full_us = t_full / k_rounds * 1e6;
    const double baseline_us = t_second / k_rounds * 1e6;
    std::printf("plain 2 MiB memcpy: %.1f us\n", memcpy_us);
    std::printf("full transaction: %.1f us (%.2f memcpys; goal at most 4)\n", full_us, full_us / memcpy_us);
    std::printf("baseline-path eye: %.1f us (%.2f of a full one; goal under 0.5)\n", baseline_us,
                baseline_us / full_us);
    bench::last_line("bench_render_pass", full_us, "us per transaction", "2 MiB memcpy", full_us / memcpy_us);
    return 0;
}
