// 1,000 sectors read through the game's CD-ROM driver on the emulated drive at double speed, from
// a disc made by the disc tool: Setmode, Setloc, ReadN, then per sector the data-ready wait and the
// waiting DMA routine, on the scheduler with the drive, DMA and root counters real. The waits
// service the controller themselves (the interrupt-service flag answers 1); the print routines,
// the vertical-blank count and the critical sections are stood in. Figure: guest seconds per host
// second, generated and interpreted. Usage: bench_game cd_read [--quick].
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/devices/dma.h"
#include "tools/bench/bench_game.h"
#include "tools/discimage/disc_image.h"

namespace {

constexpr u32 k_ready_wait = 0x800289FCu, k_issue = 0x80028CC4u, k_startup = 0x8002931Cu, k_dma_read = 0x8002C5D8u;
constexpr u32 k_params = 0x80100300u, k_result = 0x80100400u, k_dest = 0x80110000u, k_sp = 0x801FFF00u;
constexpr u32 k_first = 16;

u8 bcd(u32 v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

// A data disc of `sectors` sectors of a pattern in a folder of this run's own.
struct BenchDisc {
    std::filesystem::path dir, cue;
    HalcyneV4::DiscDataTrack data;
    const u8* user(u32 lba) const { return data.raw.data() + static_cast<size_t>(lba) * 2352 + 24; }
    explicit BenchDisc(u32 sectors) {
        HalcyneV4::DiscImageSpec spec;
        spec.volume_id = "HALCYNE";
        std::vector<u8> bytes(static_cast<size_t>(sectors) * 2048);
        u32 x = 12345u;
        for (auto& v : bytes) v = static_cast<u8>((x = x * 1103515245u + 12345u) >> 16);
        spec.files.push_back({"DATA.BIN", std::move(bytes)});
        data = HalcyneV4::disc_build_data_track(spec);
        dir = std::filesystem::temp_directory_path() / ("halcyne_bench_cd_read." + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        cue = HalcyneV4::disc_write_image(spec, data, dir / "bench.cue").cue;
    }
    ~BenchDisc() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// One driver call on the scheduler with up to two arguments; v0.
u32 cd_call(bench_game::Bench& b, bool generated, u32 routine, u32 a0 = 0, u32 a1 = 0) {
    b.cpu.gpr[5] = a1;
    b.cpu.gpr[6] = 0;
    b.cpu.gpr[7] = 0;
    return game_test::call_on_scheduler(b.cpu, generated, routine, a0, k_sp, bench_game::Bench::k_return);
}

// Guest seconds per host second of reading `sectors` sectors; 0 when a call failed or a sector
// in RAM differs from the image.
double read_rate(bench_game::Bench& b, const BenchDisc& disc, bool generated, u32 sectors) {
    b.fresh(nullptr);
    dma_init();
    cdrom_init(disc.cue.c_str());
    if (cdrom_has_disc() != 1 || cd_call(b, generated, k_startup) != 0) {
        std::fprintf(stderr, "halcyne: bench_game cd_read: the driver's start-up failed\n");
        return 0;
    }
    const u64 c0 = psx_get_cycle_count();
    const auto t0 = std::chrono::steady_clock::now();
    psx_write_byte(k_params, 0x80);  // double speed
    const u32 msf = k_first + 150;
    psx_write_byte(k_params + 1, bcd(msf / 4500));
    psx_write_byte(k_params + 2, bcd((msf / 75) % 60));
    psx_write_byte(k_params + 3, bcd(msf % 75));
    if (cd_call(b, generated, k_issue, 0x0E, k_params) != 0 || cd_call(b, generated, k_issue, 2, k_params + 1) != 0 ||
        cd_call(b, generated, k_issue, 6) != 0) {
        std::fprintf(stderr, "halcyne: bench_game cd_read: Setmode, Setloc or ReadN failed\n");
        return 0;
    }
    for (u32 i = 0; i < sectors; ++i) {
        if (cd_call(b, generated, k_ready_wait, 0, k_result) != 1 || cd_call(b, generated, k_dma_read, k_dest, 512) != 0) {
            std::fprintf(stderr, "halcyne: bench_game cd_read: sector %u did not arrive\n", k_first + i);
            return 0;
        }
        if (std::memcmp(memory_get_ram_ptr() + (k_dest & 0x1FFFFFu), disc.user(k_first + i),
                        2048) != 0) {
            std::fprintf(stderr, "halcyne: bench_game cd_read: sector %u differs from the image\n", k_first + i);
            return 0;
        }
    }
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double guest = (psx_get_cycle_count() - c0) / bench_game::k_cpu_hz;
    cd_call(b, generated, k_issue, 9);  // Pause
    return guest / host;
}

const bench_game::Case k_case("cd_read", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const u32 sectors = quick ? 20 : 1000;
    const BenchDisc disc(k_first + sectors + 16);
    psx_bus_set_devices(nullptr);
    psx_cycles_set_device_timing(nullptr);
    b.use_text();
    b.stand_in(bench_game::Bench::k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    for (const u32 r : {0x80017398u, 0x80023AE0u, 0x8001E2E8u, 0x8001E318u}) b.stand_in(r, [](CPUState&) {});
    b.stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000; });
    b.stand_in(0x8001E40Cu, [](CPUState& c) { c.gpr[2] = 1; });
    std::vector<double> native, interpreted;
    for (int run = 0; run < (quick ? 1 : 5); ++run) {
        native.push_back(read_rate(b, disc, true, sectors));
        interpreted.push_back(read_rate(b, disc, false, sectors));
    }
    cdrom_init(nullptr);
    std::sort(native.begin(), native.end());
    std::sort(interpreted.begin(), interpreted.end());
    const double n = native[native.size() / 2], in = interpreted[interpreted.size() / 2];
    if (n <= 0 || in <= 0) return 1;
    std::printf("%u sectors at double speed: generated %.1fx real time, interpreted %.1fx (medians of %zu)\n", sectors,
                n, in, native.size());
    bench::last_line("bench_game_cd_read", n, "guest s per host s", "interpreter", n / in);
    return 0;
});

}  // namespace
