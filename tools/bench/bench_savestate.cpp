// Save states of a running 2 MiB machine, as fractions of a console frame (1 / 59.94 s): a raw
// capture into a kept buffer with the GPU tracking dirty VRAM rows (the rewind path, a few rows
// drawn between captures), a raw load, and a slot file saved and loaded (compressed, written
// whole through a temporary file). Goal: a raw capture under 3% of a frame, a slot save and a
// slot load each under 2 frames.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/savestate/boot_state.h"
#include "tools/bench/bench_report.h"

namespace {

namespace fs = std::filesystem;
constexpr double k_frame_ms = 1000.0 / 59.94;
constexpr u32 k_bios = 0x12345678u, k_entry = 0x80010000u;

// A machine that has run a while: the BIOS code copied into RAM twice (code and the tables a
// game carries), 128 KiB of noise (packed data that does not compress), the rest zero; a drawn
// screen, SPU RAM filled, a frame of device time.
void dirty_the_machine() {
    u8* ram = memory_get_ram_ptr();
    const u8* rom = memory_get_bios_rom();
    std::memcpy(ram + 0x10000, rom, PSX_BIOS_ROM_BYTES);
    std::memcpy(ram + 0x90000, rom, PSX_BIOS_ROM_BYTES);
    u32 x = 0x9E3779B9u;
    for (u32 i = 0; i < (128u << 10); i += 4) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        std::memcpy(ram + 0x110000 + i, &x, 4);
    }
    for (u32 i = 0; i < (256u << 10); i += 4) {
        const u32 w = 0x27BD0000u | (i & 0xFFFCu);
        std::memcpy(ram + 0x130000 + i, &w, 4);
    }
    u8* spu = spu_get_ram_ptr();
    for (u32 i = 0; i < spu_get_ram_bytes(); ++i) spu[i] = static_cast<u8>(i * 7 + (i >> 9));
    psx_write_word(0x1F801814u, 0x03000000u);
    for (u32 i = 0; i < 32; ++i) {
        psx_write_word(0x1F801810u, 0x02000000u | (i * 0x070503u & 0xFFFFFFu));
        psx_write_word(0x1F801810u, ((i * 16u) << 16) | ((i * 32u) & 0x3F0u));
        psx_write_word(0x1F801810u, (16u << 16) | 64u);
    }
    psx_cyc_commit(565'000);
}

void draw_a_few_rows(u32 n) {
    psx_write_word(0x1F801810u, 0x02000000u | (n * 0x010203u & 0xFFFFFFu));
    psx_write_word(0x1F801810u, (((n * 8u) & 0x1F8u) << 16) | 0x100u);
    psx_write_word(0x1F801810u, (8u << 16) | 128u);
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("halcyne_bench_savestate_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    static CPUState cpu;
    PsxPowerOn on;
    on.bios_path = HALCYNE_BIOS_IMAGE_FILE;
    on.cpu = &cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) {
        std::fprintf(stderr, "bench_savestate: cannot power the machine on\n");
        return 1;
    }
    gr_set_backend(0);
    dirty_the_machine();
    cpu.pc = k_entry;
    // The load timing line of every load would bury the figures.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;

    // Raw capture, the rewind path: a kept buffer, dirty-row tracking, a few rows between.
    gpu_vram_dirty_set_tracking(1);
    u8* buf = nullptr;
    size_t cap = 0, len = 0;
    boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &len);
    u32 n = 0;
    const double capture = bench::best_seconds(50, [&] {
                               draw_a_few_rows(++n);
                               psx_cyc_commit(1000);
                               boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &len);
                           }) * 1000.0;
    const u32 rows = boot_state_last_vram_dirty_rows();
    gpu_vram_dirty_set_tracking(0);
    const double capture_full = bench::best_seconds(20, [&] {
                                    boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &len);
                                }) * 1000.0;
    const std::vector<u8> raw(buf, buf + len);
    const double load_raw = bench::best_seconds(20, [&] {
                                boot_state_load_buffer_quiet(raw.data(), raw.size(), k_bios, k_entry, &cpu);
                            }) * 1000.0;

    const fs::path slot = dir / "slot.pst";
    const double save_file = bench::best_seconds(5, [&] { boot_state_save(&cpu, k_bios, k_entry, slot.c_str()); }) * 1000.0;
    const double compress = bench::best_seconds(5, [&] {
                                u8* d = nullptr;
                                size_t l = 0;
                                boot_state_save_buffer(&cpu, k_bios, k_entry, &d, &l);
                                std::free(d);
                            }) * 1000.0;
    const double load_file = bench::best_seconds(5, [&] { boot_state_load(slot.c_str(), k_bios, k_entry, &cpu); }) * 1000.0;
    const auto file_size = fs::file_size(slot);
    std::free(buf);
    fs::remove_all(dir);

    std::printf("raw capture, %u dirty rows: %.3f ms (%.4f frames)\n", rows, capture, capture / k_frame_ms);
    std::printf("raw capture, untracked VRAM: %.3f ms (%.4f frames)\n", capture_full, capture_full / k_frame_ms);
    std::printf("raw load: %.3f ms (%.4f frames), %zu bytes\n", load_raw, load_raw / k_frame_ms, raw.size());
    std::printf("slot save: %.3f ms (%.4f frames), %ju bytes\n", save_file, save_file / k_frame_ms,
                static_cast<uintmax_t>(file_size));
    std::printf("  of which the compressed container in memory: %.3f ms (the rest is the write and its syncs)\n", compress);
    std::printf("slot load: %.3f ms (%.4f frames)\n", load_file, load_file / k_frame_ms);
    bench::last_line("bench_savestate", capture * 1000.0, "us raw capture", "console frame", capture / k_frame_ms);
    return 0;
}
