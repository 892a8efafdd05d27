// HD video replacement: 1920 x 1080 JPEG frames decoded per second by the six decode threads,
// the process held to two cores, against the 30 frames a second of the movie they replace. The
// movie (8 entries of 6 HD frames at 5 entries a second) is built in a temporary folder; the
// emulation thread only queries, stepping from entry to entry as the decoders catch up. Prints
// the decoded bytes held (budget 256 MiB) and the slowest query, which never decodes.
#include <sched.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/test/fmv_hd_test_util.h"
#include "tools/bench/bench_report.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1920, kH = 1080, kEntries = 8, kPerEntry = 6, kFrames = kEntries * kPerEntry;
constexpr double kMovieRate = 30.0;

// A frame with gradients, moving bars and noise, so the JPEG holds real detail.
void write_frame(const fs::path& path, int i) {
    std::vector<u8> rgb(static_cast<size_t>(kW) * kH * 3);
    u32 seed = 0x9E3779B9u * static_cast<u32>(i + 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = static_cast<int>(seed >> 29);  // light grain
            u8* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
            p[0] = static_cast<u8>((x * 255 / kW + i * 5 + n) & 255);
            p[1] = static_cast<u8>((y * 255 / kH + n) & 255);
            p[2] = static_cast<u8>((((x + i * 16) / 64) & 1) ? 200 + n : 40 + n);
        }
    stbi_write_jpg(path.c_str(), kW, kH, 3, rgb.data(), 85);
}

}  // namespace

int main() {
    const fs::path base = fs::temp_directory_path() / ("halcyne_bench_fmv_hd_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "m" / "frames");
    fmv_hd_fixture::Index ix;
    ix.per_entry = kPerEntry;
    ix.rate_num = 5;
    ix.rate_den = 1;
    ix.last_lba = 1000;
    for (int e = 0; e < kEntries; ++e) {
        ix.add_guest(fmv_hd_fixture::guest_picture(e, 0));
        ix.lba.push_back(static_cast<u32>(e * 10));
    }
    {
        std::ofstream(base / "m" / "index.bin", std::ios::binary) << ix.bytes();
        std::ofstream(base / "liste.txt") << "m\n";
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                for (int i = t; i < kFrames; i += 4) {
                    char name[32];
                    std::snprintf(name, sizeof name, "%06d.jpg", i);
                    write_frame(base / "m" / "frames" / name, i);
                }
            });
        for (std::thread& w : writers) w.join();
    }
    std::printf("movie: %d JPEG frames of %dx%d, %.1f MiB on disc\n", kFrames, kW, kH, [&] {
        u64 n = 0;
        for (const auto& f : fs::directory_iterator(base / "m" / "frames")) n += f.file_size();
        return static_cast<double>(n) / (1 << 20);
    }());

    // Two cores for everything from here on, the decoders included.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof set, &set);
    // Reference: the same decoder on this one thread, frame after frame.
    double single_fps = 0;
    {
        std::vector<std::vector<u8>> files;
        for (int i = 0; i < 8; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%06d.jpg", i);
            std::ifstream in(base / "m" / "frames" / name, std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const auto s0 = std::chrono::steady_clock::now();
        for (const std::vector<u8>& f : files) {
            int w = 0, h = 0, c = 0;
            stbi_image_free(stbi_load_from_memory(f.data(), static_cast<int>(f.size()), &w, &h, &c, 4));
        }
        single_fps = 8.0 / std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    }
    setenv("PSX_FMV_HD_DIR", base.c_str(), 1);
    psx_env_reset_for_tests();

    std::vector<std::vector<u32>> guest;
    for (int e = 0; e < kEntries; ++e) guest.push_back(fmv_hd_fixture::guest_picture(e, 0));
    gpu_fmv_hd_timeline tl{0, 0, 0, 0, 0, 0, 0, 0};
    gpu_fmv_hd_frame f{};
    double slowest_query = 0, setup_query = -1;
    u64 held_max = 0;
    int shown = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto query = [&](int e) {
        tl.delivered_lba = e * 10;
        const auto q0 = std::chrono::steady_clock::now();
        const int got = gpu_fmv_hd_lookup(guest[e].data(), 320, 240, 0, &tl, &f);
        const double qs = std::chrono::duration<double>(std::chrono::steady_clock::now() - q0).count();
        if (setup_query < 0) setup_query = qs;  // the first query loads the list and starts the threads
        else slowest_query = std::max(slowest_query, qs);
        u64 held = 0;
        gpu_fmv_hd_decode_counters(nullptr, nullptr, &held);
        held_max = std::max(held_max, held);
        return got;
    };
    // Each entry: one query queues its frames and the 22 after; the next entry follows once
    // the decoders are idle again.
    for (int e = 0; e < kEntries; ++e) {
        ++tl.mdec_decodes;
        ++tl.host_frame;
        query(e);
        gpu_fmv_hd_test_wait_idle(60000);
        shown += query(e);
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u64 decoded = 0, failed = 0, held = 0;
    gpu_fmv_hd_decode_counters(&decoded, &failed, &held);
    held_max = std::max(held_max, held);
    gpu_fmv_hd_shutdown();
    fs::remove_all(base);

    const double fps = static_cast<double>(decoded) / secs;
    std::printf("decoded %llu frames (%llu failed) in %.3f s on 2 cores: %.1f frames/s\n",
                static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(failed), secs, fps);
    std::printf("decoded bytes held: at most %.1f MiB of 256 MiB\n", static_cast<double>(held_max) / (1 << 20));
    std::printf("single-thread decode on this thread: %.1f frames/s; the workers reach %.2fx of it\n", single_fps,
                fps / single_fps);
    std::printf("queries on the emulation thread: set-up %.3f ms, then at most %.3f ms (no decoding); HD frames "
                "shown %d of %d entries\n",
                setup_query * 1000, slowest_query * 1000, shown, kEntries);
    bench::last_line("fmv_hd_decode", fps, "frames/s", "movie_30fps", fps / kMovieRate);
    return 0;
}
