// The VR wrist HUD's cost per stereo pair: the matte decode of both panels from the black and
// white HUD captures plus the panel surfaces' preparation, against a plain copy of a pair of
// 640 x 480 eye captures' bytes. Goal: at most 4 copies.
#include <cmath>
#include <cstring>
#include <vector>

#include "bench_report.h"
#include "game/test/vr_test_util.h"
#include "game/vr_hud.h"
#include "runtime/xr/psx_openxr.h"

int main() {
    constexpr size_t k_eye_bytes = 640 * 480 * 4;
    std::vector<unsigned char> eyes(2 * k_eye_bytes), copy(2 * k_eye_bytes);
    std::vector<unsigned char> black(k_hud_capture_bytes), white(k_hud_capture_bytes);
    // A HUD of text and bars at varied alpha over both backgrounds.
    for (size_t i = 0; i < k_hud_capture_bytes; i += 4) {
        const size_t px = i / 4, x = px % k_hud_capture_width, y = px / k_hud_capture_width;
        const unsigned a = ((x / 3 + y / 5) % 4) * 85;
        for (int c = 0; c < 3; ++c) {
            const double colour = 60.0 + 60 * c;
            black[i + c] = static_cast<unsigned char>(std::lround(colour * a / 255));
            white[i + c] = static_cast<unsigned char>(std::lround(colour * a / 255 + 255.0 * (255 - a) / 255));
        }
        black[i + 3] = white[i + 3] = 255;
    }
    black[0] = black[1] = black[2] = 0;
    white[0] = white[1] = white[2] = 255;
    for (size_t i = 0; i < eyes.size(); ++i) eyes[i] = static_cast<unsigned char>(i * 131);

    const PsxOpenXrHands hands = vr_test::hands_at_rest();
    psx_openxr_hands_override(&hands);

    constexpr int k_rounds = 200;
    unsigned sink = 0;
    const double copy_s = bench::best_seconds(5, [&] {
        for (int r = 0; r < k_rounds; ++r) {
            std::memcpy(copy.data(), eyes.data(), eyes.size());
            sink += copy[r];
        }
    });
    const double hud_s = bench::best_seconds(5, [&] {
        for (int r = 0; r < k_rounds; ++r) {
            osrv_vr_hud_frame(1.0);
            sink += osrv_vr_hud_set_native(black.data(), white.data()) ? 1 : 0;
            osrv_vr_hud_prepare();
            sink += osrv_vr_hud_ready_mask();
        }
    });
    psx_openxr_hands_override(nullptr);
    std::printf("ready mask %u (checksum %u)\n", osrv_vr_hud_ready_mask(), sink);
    const double per_pair_us = hud_s / k_rounds * 1e6;
    std::printf("hud %.1f us per pair, copy %.1f us per pair\n", per_pair_us, copy_s / k_rounds * 1e6);
    bench::last_line("bench_vr_hud", per_pair_us, "us per pair", "pair copy", hud_s / copy_s);
    return osrv_vr_hud_ready_mask() == 3 ? 0 : 1;
}
