// Frame generation's CPU work at a flip: the camera fit between two recorded lists of 4,000
// triangles (a ground mesh seen by a camera that turned and moved a little) plus one placement
// of the source list, against copying that list's bytes in the same run. The goal: fit and
// placement under a tenth of a 30 Hz flip interval.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/enhance/frame_gen_fit.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int kCols = 51, kRows = 41;  // 50 x 40 cells, two triangles each: 4,000
constexpr float kH = 256.0f;

struct P3 {
    double x, y, z;
};

P3 ground(int c, int r) {
    const double x = (c - kCols / 2) * 40.0, z = 400 + r * 60.0;
    return {x, 120 + 15 * std::sin(c * 0.7) * std::cos(r * 0.5), z};
}

// The mesh seen after the camera turned by `yaw` and moved by (tx, 0, tz).
std::vector<FgPrim> mesh(double yaw, double tx, double tz) {
    const double c = std::cos(yaw), s = std::sin(yaw);
    std::vector<P3> v;
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kCols; ++k) {
            const P3 p = ground(k, r);
            v.push_back({c * p.x + s * p.z + tx, p.y, -s * p.x + c * p.z + tz});
        }
    std::vector<FgPrim> out;
    const auto tri = [&](int a, int b, int d) {
        FgPrim f{};
        f.area_hash = 1;
        f.key_hash = static_cast<u32>(out.size());
        f.area[2] = 640, f.area[3] = 480;
        const int idx[3] = {a, b, d};
        for (int k = 0; k < 3; ++k) {
            const P3& p = v[idx[k]];
            f.src_id[k] = static_cast<u32>(idx[k] + 1);
            f.src[k][0] = static_cast<float>(p.x), f.src[k][1] = static_cast<float>(p.y);
            f.src[k][2] = static_cast<float>(p.z);
            f.h[k] = kH;
            f.x[k] = static_cast<float>(160 + p.x * kH / p.z);
            f.y[k] = static_cast<float>(120 + p.y * kH / p.z);
        }
        out.push_back(f);
    };
    for (int r = 0; r + 1 < kRows; ++r)
        for (int k = 0; k + 1 < kCols; ++k) {
            const int i = r * kCols + k;
            tri(i, i + 1, i + kCols);
            tri(i + 1, i + kCols + 1, i + kCols);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    std::vector<FgPrim> older = mesh(0.0, 0, 0), newer = mesh(0.02, 3, -8);
    const FgPrimSet so{older.data(), static_cast<u32>(older.size()), static_cast<u32>(older.size())};
    const FgPrimSet sn{newer.data(), static_cast<u32>(newer.size()), static_cast<u32>(newer.size())};
    std::vector<FgVertexVerdict> verdicts(3 * older.size());
    std::vector<float> x(3 * older.size()), y(x.size());
    FgFit fit{};
    int source_is_older = 0;
    const FgFlipFit in{&so, &sn, 0, 4, 0, 0, 320};
    if (!fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older)) {
        std::printf("halcyne: bench_frame_gen: the fit failed: %s\n", fit.reason);
        return 1;
    }
    std::printf("fit: %u views, %u pairs, %u inliers, %u camera vertices, source %s\n", fit.views, fit.view[0].pairs,
                fit.view[0].inliers, fit.camera, source_is_older ? "older" : "newer");
    const int runs = quick ? 5 : 40;
    const double fit_s = bench::best_seconds(runs, [&] {
        fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older);
    });
    // The reference: copying the source list's bytes once.
    const size_t bytes = sizeof(FgPrim) * newer.size();
    std::vector<unsigned char> src(bytes, 1), dst(bytes);
    std::memcpy(src.data(), newer.data(), bytes);
    volatile unsigned char sink = 0;
    const double copy_s = bench::best_seconds(runs * 25, [&] {
        std::memcpy(dst.data(), src.data(), bytes);
        sink = sink + dst[bytes / 2];
    });
    const double flip_tenth_ms = 1000.0 / 30.0 / 10.0;
    std::printf("fit and placement: %.3f ms (goal under %.3f ms: %s); copying %zu bytes: %.4f ms\n", fit_s * 1e3,
                flip_tenth_ms, fit_s * 1e3 < flip_tenth_ms ? "met" : "missed", bytes, copy_s * 1e3);
    bench::last_line("bench_frame_gen", fit_s * 1e3, "ms", "list_copy", fit_s / copy_s);
    return 0;
}
