// The program with one more plugin, "halcyne.test.render-pass", for the in-between passes'
// program test: its test package switches it on, its activation switches presentation to
// in-between passes at the display's rate, and once per guest picture it runs that interval's
// passes. The guest (a square sliding at 30 Hz) publishes where its square stands in the shown
// picture and in the next one; each pass draws the shown picture again with the square moved by
// the pass's phase. The mod command "pass_square" reports the passes run and, from the
// generations the debug server's render_pass_dump wrote into the folder its argument names (a
// plain name in the working folder), the square's column in every dumped image, in order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <stb/stb_image.h>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/enhance/render_pass_frame.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

namespace {

constexpr const char* k_id = "halcyne.test.render-pass";

// The guest's record (runtime/enhance/test/guest/pass_square.c).
constexpr u32 k_record = 0x800F0000u, k_magic = 0x51535350u;
constexpr u32 k_background = 0x00201008u, k_square = 0x00FF00FFu;
constexpr int k_size = 32, k_y = 96, k_width = 320, k_height = 240;

struct Probe {
    int activated = 0, rate_on = 0;
    u32 last_picture = 0xFFFFFFFFu;
    int started = 0;
    u64 calls = 0, passes = 0, three = 0;  // three: pictures with three passes or more
    // The pass being drawn: the shown buffer's top and the square's two places.
    int top = 0, from = 0, to = 0;
    // The phases of the passes of the last picture that had any.
    std::vector<u32> alphas, last_alphas;
} s_probe;

void gp0(u32 w) { psx_write_word(0x1F801810u, w); }

// One pass: the shown picture again, the square a phase of the way to its next place. The
// drawing area is the shown buffer's; the transaction puts the guest's own back afterwards.
int draw_pass(CPUState*, void*, u32 alpha) {
    Probe& p = s_probe;
    p.alphas.push_back(alpha);
    const int x = p.from + static_cast<int>((static_cast<i64>(p.to - p.from) * alpha + 32768) >> 16);
    const u32 top = static_cast<u32>(p.top);
    gp0(0xE1000400u);
    gp0(0xE3000000u | top << 10);
    gp0(0xE4000000u | (top + k_height - 1) << 10 | (k_width - 1));
    gp0(0xE5000000u | top << 11);
    gp0(0x02000000u | k_background);
    gp0(top << 16);
    gp0(static_cast<u32>(k_height) << 16 | k_width);
    gp0(0x60000000u | k_square);
    gp0(static_cast<u32>(k_y) << 16 | static_cast<u32>(x));
    gp0(static_cast<u32>(k_size) << 16 | k_size);
    return 1;
}

void frame_hook() {
    Probe& p = s_probe;
    CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
    if (!cpu) return;
    // The test disc has no game entry of its own: marked, its frames take the canonical route,
    // where presentation interpolates.
    if (!p.started) {
        fntrace_mark_game_started(cpu);
        g_ws_engaged = true;
        p.started = 1;
    }
    if (psx_mod_read_word(k_record) != k_magic) return;
    const u32 picture = psx_mod_read_word(k_record + 4);
    if (picture == p.last_picture) return;
    p.last_picture = picture;
    p.from = static_cast<int>(psx_mod_read_word(k_record + 8));
    p.to = static_cast<int>(psx_mod_read_word(k_record + 12));
    p.top = static_cast<int>(psx_mod_read_word(k_record + 16));
    // A picture lasts two guest frames: the interval is both.
    const RenderPassFrameRequest r{20, 2, 0, 0, static_cast<u16>(p.top), k_width, k_height};
    p.alphas.clear();
    const u32 done = psx_mod_render_pass_frame(cpu, &r, draw_pass, nullptr);
    if (!p.alphas.empty()) p.last_alphas = p.alphas;
    ++p.calls;
    p.passes += done;
    p.three += done >= 3 ? 1 : 0;
}

// The leftmost column of the square in a dumped image, scaled to guest pixels; -1 without one.
int square_x(const std::string& png) {
    int w = 0, h = 0, n = 0;
    u8* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return -2;
    int found = -1;
    for (int y = 0; y < h && found < 0; ++y)
        for (int x = 0; x < w; ++x) {
            const u8* q = px + (static_cast<size_t>(y) * w + x) * 3;
            if (q[0] > 200 && q[1] < 40 && q[2] > 200) {
                found = x * k_width / w;
                break;
            }
        }
    stbi_image_free(px);
    return found;
}

// "g003:32,40,48,56 g004:..." for every dumped generation, its images in index order.
std::string dumped_series(const char* folder) {
    namespace fs = std::filesystem;
    if (!folder || !*folder) return "";
    for (const char* c = folder; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')) return "bad-folder";
    std::map<std::string, std::vector<std::pair<std::string, int>>> generations;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();  // gNNN_II_aAAAAA.png
        if (name.size() < 5 || name[0] != 'g') continue;
        generations[name.substr(0, name.find('_'))].push_back({name, square_x(e.path().string())});
    }
    std::string out;
    for (auto& [serial, images] : generations) {
        std::sort(images.begin(), images.end());
        out += (out.empty() ? "" : " ") + serial + ":";
        for (size_t i = 0; i < images.size(); ++i) out += (i ? "," : "") + std::to_string(images[i].second);
    }
    return out;
}

int pass_square(const char* folder, char* reply, u32 capacity) {
    const Probe& p = s_probe;
    const std::string series = dumped_series(folder);
    std::string alphas;
    for (size_t i = 0; i < p.last_alphas.size(); ++i) alphas += (i ? "," : "") + std::to_string(p.last_alphas[i]);
    const int n = std::snprintf(reply, capacity,
                                "activated=%d rate_on=%d calls=%llu passes=%llu three=%llu alphas=%s series=%s",
                                p.activated, p.rate_on, static_cast<unsigned long long>(p.calls),
                                static_cast<unsigned long long>(p.passes), static_cast<unsigned long long>(p.three),
                                alphas.empty() ? "-" : alphas.c_str(), series.c_str());
    return n > 0 ? 1 : 0;
}

void on_activate() {
    psx_mod_register_command("pass_square", pass_square);
    static bool s_hooked = false;
    if (!s_hooked) mod_register_frame_hook(frame_hook);
    s_hooked = true;
    s_probe.activated = 1;
    // Follow flips and show them, hold each picture, interpolate at the display's rate.
    s_probe.rate_on = psx_mod_activate_render_pass_rate(k_id, "render-pass", "rate", 1);
}

[[maybe_unused]] const int s_registered = [] {
    psx_mod_register_activation_plugin(k_id, on_activate);
    return 1;
}();

}  // namespace

int main(int argc, char** argv) {
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    return psx_session_main(argc, argv);
}
