// The two ready frame filters on a 640 x 480 frame, each against a plain memcpy of the frame (the
// least a pass over every pixel costs), timed call by call in the same run:
// - the frame blender's recomp_frame_blend_apply, blending every frame. Goal: at most 3 copies.
// - the flash limiter's recomp_flash_guard_apply on frames that jump (black and white in turn,
//   only the blended white frames timed). Goal: at most 4 copies.
// Both run once per shown frame. The last line is the limiter's; with --blend it is the blender's.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/recomp_flash_guard.h"
#include "launcher/recomp_frame_blend.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int k_w = 640, k_h = 480;
constexpr size_t k_pixels = static_cast<size_t>(k_w) * k_h;
constexpr int k_calls = 400;
constexpr int k_runs = 5;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds per call of the fastest run: each run times `k_calls` calls of `timed`, `prepare`
// (untimed) running before each.
template <class Prepare, class Timed>
double per_call(Prepare prepare, Timed timed) {
    double best = 0;
    for (int r = 0; r < k_runs; ++r) {
        double total = 0;
        for (int i = 0; i < k_calls; ++i) {
            prepare();
            const auto t0 = Clock::now();
            timed();
            total += seconds_since(t0);
        }
        if (r == 0 || total < best) best = total;
    }
    return best / k_calls;
}

}  // namespace

int main(int argc, char** argv) {
    const bool blend_last = bench::has_flag(argc, argv, "--blend");
    std::vector<uint32_t> a(k_pixels), b(k_pixels), buf(k_pixels), white(k_pixels, 0xFFFFFFFFu),
        black(k_pixels, 0xFF000000u);
    for (size_t i = 0; i < k_pixels; ++i) {
        a[i] = static_cast<uint32_t>(i * 2654435761u);
        b[i] = static_cast<uint32_t>(i * 40503u + 0x55AA55AAu);
    }
    volatile uint32_t sink = 0;

    const double copy = per_call([] {}, [&] {
        std::memcpy(buf.data(), a.data(), k_pixels * 4);
        sink = sink + buf[k_pixels / 2];
    });

    RecompFrameBlend* blend = recomp_frame_blend_create();
    std::memcpy(buf.data(), a.data(), k_pixels * 4);
    recomp_frame_blend_apply(blend, b.data(), k_w, k_h, k_w * 4);
    int blended = 0;
    const double blend_s = per_call([] {}, [&] { blended += recomp_frame_blend_apply(blend, buf.data(), k_w, k_h, k_w * 4); });
    recomp_frame_blend_destroy(blend);

    RecompFlashGuard* guard = recomp_flash_guard_create();
    std::memcpy(buf.data(), black.data(), k_pixels * 4);
    recomp_flash_guard_apply(guard, buf.data(), k_w, k_h, k_w * 4);
    int limited = 0;
    const double guard_s = per_call(
        [&] {
            // The dark frame between two white ones passes; it is not the figure.
            std::memcpy(buf.data(), black.data(), k_pixels * 4);
            recomp_flash_guard_apply(guard, buf.data(), k_w, k_h, k_w * 4);
            std::memcpy(buf.data(), white.data(), k_pixels * 4);
        },
        [&] { limited += recomp_flash_guard_apply(guard, buf.data(), k_w, k_h, k_w * 4); });
    recomp_flash_guard_destroy(guard);

    if (blended != k_calls * k_runs || limited != k_calls * k_runs) {
        std::fprintf(stderr, "halcyne: bench_frame_filters: %d of %d frames blended, %d of %d limited\n", blended,
                     k_calls * k_runs, limited, k_calls * k_runs);
        return 1;
    }
    const double blend_ratio = blend_s / copy, guard_ratio = guard_s / copy;
    std::printf("memcpy of a %d x %d frame: %.1f us\n", k_w, k_h, copy * 1e6);
    std::printf("blender goal at most 3 copies: %s; limiter goal at most 4 copies: %s\n",
                blend_ratio <= 3 ? "met" : "missed", guard_ratio <= 4 ? "met" : "missed");
    auto blend_line = [&] { bench::last_line("bench_frame_filters", blend_s * 1e6, "us per blended frame", "memcpy", blend_ratio); };
    auto guard_line = [&] { bench::last_line("bench_frame_filters", guard_s * 1e6, "us per limited frame", "memcpy", guard_ratio); };
    if (blend_last) {
        guard_line();
        blend_line();
    } else {
        blend_line();
        guard_line();
    }
    return 0;
}
