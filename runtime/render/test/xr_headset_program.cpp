// The program with one more plugin, "halcyne.test.xr-headset", for the headset program test: its
// test package switches it on, its activation turns the native surface on, so that once VR is
// enabled the flat picture goes to the headset as a head-locked quad. Once quads flow it asks for
// a screenshot of the composed window and, right after that swap, takes the quad's swapchain
// image from the OpenXR test runtime; the mod command "xr_test_quad" compares the two. With the
// argument "pairs" the plugin turns the native surface off and renders a stereo pair every frame
// (each eye paints its own two colours over the picture); "xr_test_pairs" then compares the
// window, which mirrors the left eye, with both submitted eye images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_present.h"
#include "runtime/session/program_tables.h"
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
    // Pair mode.
    int pairs = 0, pairs_armed = 0, pairs_captured = 0, pairs_rendered = 0, ends_submitted = 0;
    u32 pairs_seq = 0;
    std::vector<u8> eye[2];
} s_probe;

constexpr const char* k_pair_shot = "xr_headset_pairs.png";
constexpr int k_pairs_before_shot = 20;

// Each eye paints its upper half in its own colour and its lower half dark, through GP0 fills as
// guest stores are: left red over black, right blue over dark green.
GpuDisplayInfo s_display{};
void gp0_fill(u32 colour, int x, int y, int w, int h) {
    psx_write_word(0x1F801810u, 0x02000000u | colour);
    psx_write_word(0x1F801810u, static_cast<u32>(y) << 16 | static_cast<u32>(x));
    psx_write_word(0x1F801810u, static_cast<u32>(h) << 16 | static_cast<u32>(w));
}
int draw_eye(CPUState*, void*, u32 eye) {
    const GpuDisplayInfo& d = s_display;
    const int top = d.height / 2;
    gp0_fill(eye ? 0xFF0000u : 0x0000FFu, d.display_x, d.display_y, d.width, top);
    gp0_fill(eye ? 0x004000u : 0x000000u, d.display_x, d.display_y + top, d.width, d.height - top);
    return 1;
}

// One headset frame with a stereo pair, as the VR plugin renders them, once per host frame.
void pair_frame() {
    Probe& p = s_probe;
    if (!p.pairs) return;
    CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
    gpu_get_display_info(&s_display);
    if (!cpu || s_display.width <= 0 || s_display.height <= 0) return;
    if (!psx_mod_openxr_begin(s_display.width, s_display.height, 1000.0)) return;
    const PSXModStereoRequest r{16, 1, static_cast<u16>(s_display.display_x), static_cast<u16>(s_display.display_y),
                                static_cast<u16>(s_display.width), static_cast<u16>(s_display.height)};
    const int rendered = psx_mod_render_stereo(cpu, &r, draw_eye, nullptr);
    p.pairs_rendered += rendered ? 1 : 0;
    p.ends_submitted += psx_mod_openxr_end(rendered);
}

int xr_test_quad(const char*, char* reply, u32 capacity);

int xr_test_pairs(const char*, char* reply, u32 capacity);

void on_activate() {
    psx_mod_register_command("xr_test_quad", xr_test_quad);
    psx_mod_register_command("xr_test_pairs", xr_test_pairs);
    static bool s_hooked = false;
    if (!s_hooked) mod_register_frame_hook(pair_frame);
    s_hooked = true;
    s_probe.activated = 1;
    s_probe.native_on = psx_mod_openxr_native_surface(1.5, 1.2, 1000.0);
}

void on_vblank() {
    Probe& p = s_probe;
    if (p.pairs) {
        if (p.pairs_captured) return;
        if (!p.pairs_armed) {
            if (p.ends_submitted < k_pairs_before_shot) return;
            p.pairs_seq = present_shot_seq();
            p.pairs_armed = present_shot_request(k_pair_shot) ? 1 : 0;
            return;
        }
        if (present_shot_seq() == p.pairs_seq) return;
        for (int e = 0; e < 2; ++e) {
            p.eye[e].assign(64 * 48 * 4, 0);
            if (!xrstub_read_image(e, p.eye[e].data(), static_cast<int>(p.eye[e].size()))) p.eye[e].clear();
        }
        p.pairs_captured = 1;
        return;
    }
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

int xr_test_quad(const char* argument, char* reply, u32 capacity) {
    Probe& p = s_probe;
    if (argument && std::strcmp(argument, "pairs") == 0 && !p.pairs) {
        // The VR plugin's own order: the flat panel off, stereo presentation on, then pairs.
        psx_mod_openxr_native_surface(0, 0, 0);
        psx_mod_set_stereo_presentation(1);
        p.pairs = 1;
    }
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

// The window against both eye images: it mirrors the left eye whole (its 4:3 fills the window).
int xr_test_pairs(const char*, char* reply, u32 capacity) {
    const Probe& p = s_probe;
    double left = -1, right = -1, flipped = -1;
    int shot_w = 0, shot_h = 0;
    if (p.pairs_captured && !p.eye[0].empty() && !p.eye[1].empty()) {
        const std::string path = (psx_screenshot_folder() / k_pair_shot).string();
        int ch = 0;
        u8* shot = stbi_load(path.c_str(), &shot_w, &shot_h, &ch, 3);
        if (shot) {
            const std::vector<double> window = cells(shot, shot_w, shot_h, 3, 16, 12, false);
            left = mean_difference(window, cells(p.eye[0].data(), 64, 48, 4, 16, 12, true));
            right = mean_difference(window, cells(p.eye[1].data(), 64, 48, 4, 16, 12, true));
            flipped = mean_difference(window, cells(p.eye[0].data(), 64, 48, 4, 16, 12, false));
        }
        stbi_image_free(shot);
    }
    PsxOpenXrStats st{};
    psx_openxr_stats(&st);
    const int n = std::snprintf(reply, capacity,
                                "pairs=%d rendered=%d submitted=%d captured=%d layer=%u pair_id=%llu shot=%dx%d "
                                "left=%.1f right=%.1f flipped=%.1f",
                                p.pairs, p.pairs_rendered, p.ends_submitted, p.pairs_captured, st.submitted_layer,
                                static_cast<unsigned long long>(st.submitted_pair_id), shot_w, shot_h, left, right,
                                flipped);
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
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    return psx_session_main(argc, argv);
}
