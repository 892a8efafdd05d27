// The program with one more plugin, "halcyne.test.xr-headset", for the headset program test: its
// test package switches it on, its activation turns the native surface on, so that once VR is
// enabled the flat picture goes to the headset as a head-locked quad. Once quads flow it asks for
// a screenshot of the composed window and, right after that swap, takes the quad's swapchain
// image from the OpenXR test runtime; the mod command "xr_test_quad" compares the two.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "mod_system/mod_library.h"
#include "psx_mod_plugin.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_present.h"
#include "runtime/session/session_main.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/test/xr_test_runtime.h"

namespace {

constexpr const char* k_id = "halcyne.test.xr-headset";
constexpr const char* k_shot = "xr_headset_window.png";
constexpr int k_quads_before_shot = 20;

struct Probe {
    int activated = 0, native_on = 0;
    int armed = 0, captured = 0;
    u32 shot_seq = 0;
    int width = 0, height = 0;
    int rect[4] = {};
    u64 quads_at_capture = 0;
    std::vector<u8> quad;
} s_probe;

int xr_test_quad(const char*, char* reply, u32 capacity);

void on_activate() {
    psx_mod_register_command("xr_test_quad", xr_test_quad);
    s_probe.activated = 1;
    s_probe.native_on = psx_mod_openxr_native_surface(1.5, 1.2, 1000.0);
}

void on_vblank() {
    Probe& p = s_probe;
    if (p.captured) return;
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    if (!p.armed) {
        if (st.quad_submitted < k_quads_before_shot) return;
        p.shot_seq = present_shot_seq();
        p.armed = present_shot_request(k_shot) ? 1 : 0;
        return;
    }
    if (present_shot_seq() == p.shot_seq) return;
    // The shot was taken in the swap that sent the same picture to the quad.
    GlOpenXrTestState gs{};
    gl_openxr_test_state(&gs);
    for (int i = 0; i < 4; ++i) p.rect[i] = gs.native_rect[i];
    p.width = 64;  // the test runtime's recommended image
    p.height = 48;
    p.quad.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
    if (!xrstub_read_image(0, p.quad.data(), static_cast<int>(p.quad.size()))) p.quad.clear();
    p.quads_at_capture = st.quad_submitted;
    p.captured = 1;
}

// The mean colour of each cell of a cols x rows grid over an RGBA image, row 0 the top.
std::vector<double> cells(const u8* px, int w, int h, int channels, int cols, int rows, bool bottom_up) {
    std::vector<double> out(static_cast<size_t>(cols) * rows * 3, 0.0);
    std::vector<int> n(static_cast<size_t>(cols) * rows, 0);
    for (int y = 0; y < h; ++y) {
        const int ty = bottom_up ? h - 1 - y : y;
        for (int x = 0; x < w; ++x) {
            const size_t c = static_cast<size_t>(ty * rows / h) * cols + static_cast<size_t>(x * cols / w);
            const u8* q = px + (static_cast<size_t>(y) * w + x) * channels;
            for (int k = 0; k < 3; ++k) out[c * 3 + k] += q[k];
            ++n[c];
        }
    }
    for (size_t c = 0; c < n.size(); ++c)
        for (int k = 0; k < 3; ++k) out[c * 3 + k] /= std::max(1, n[c]);
    return out;
}

double mean_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

int xr_test_quad(const char*, char* reply, u32 capacity) {
    const Probe& p = s_probe;
    double diff = -1, flipped = -1, spread = -1;
    int shot_w = 0, shot_h = 0;
    if (p.captured && !p.quad.empty()) {
        const std::string path = (psx_screenshot_folder() / k_shot).string();
        int ch = 0;
        u8* shot = stbi_load(path.c_str(), &shot_w, &shot_h, &ch, 3);
        // The recorded rectangle counts window rows from the bottom; the shot's rows from the top.
        const int x = p.rect[0], w = p.rect[2], h = p.rect[3], y = shot_h - p.rect[1] - h;
        if (shot && x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= shot_w && y + h <= shot_h) {
            std::vector<u8> crop(static_cast<size_t>(w) * h * 3);
            for (int r = 0; r < h; ++r)
                std::copy_n(shot + (static_cast<size_t>(y + r) * shot_w + x) * 3, static_cast<size_t>(w) * 3,
                            crop.data() + static_cast<size_t>(r) * w * 3);
            const std::vector<double> window = cells(crop.data(), w, h, 3, 16, 12, false);
            const std::vector<double> quad = cells(p.quad.data(), p.width, p.height, 4, 16, 12, true);
            const std::vector<double> upside = cells(p.quad.data(), p.width, p.height, 4, 16, 12, false);
            diff = mean_difference(window, quad);
            flipped = mean_difference(window, upside);
            // How much the picture varies: a flat picture would match anything.
            double lo = 255, hi = 0;
            for (double v : window) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            spread = hi - lo;
        }
        stbi_image_free(shot);
    }
    const int n = std::snprintf(reply, capacity,
                                "activated=%d native_on=%d captured=%d quads=%llu shot=%dx%d rect=%d,%d,%d,%d "
                                "diff=%.1f flipped=%.1f spread=%.1f",
                                p.activated, p.native_on, p.captured, static_cast<unsigned long long>(p.quads_at_capture),
                                shot_w, shot_h, p.rect[0], p.rect[1], p.rect[2], p.rect[3], diff, flipped, spread);
    return n > 0 ? 1 : 0;
}

[[maybe_unused]] const int s_registered = [] {
    psx_mod_register_activation_plugin(k_id, on_activate);
    psx_mod_register_vblank_plugin(k_id, on_vblank);
    return 1;
}();

}  // namespace

int main(int argc, char** argv) {
    mod_services_install(mod_library_services());
    return psx_session_main(argc, argv);
}
