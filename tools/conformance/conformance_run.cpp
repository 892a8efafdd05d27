#include "tools/conformance/conformance_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "tools/conformance/conformance_dither.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/host_paths.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/session/program_tables.h"
#include "runtime/session/session_main.h"

namespace conformance {

namespace {

struct Watch {
    RunOne run;
    u32 entry_phys = 0;
    bool entered = false;
    u32 entry_frame = 0, last_print_frame = 0;
    u64 text_from = 0, seen = 0;  // console bytes: where the program's text starts, how far read
    std::string text;
    CPUState* cpu = nullptr;
    bool done = false;
    std::string report;  // the first line of the BIOS's fatal report, once it was called
};
Watch s_w;

// The software rasterizer behind a table that forwards every call and notes, for each shape,
// whether the console would dither it: with dithering on, shaded polygons and lines and polygons
// whose texture the colour modulates; never rectangles, fills, copies or uploads.
struct DitherWatch {
    const GpuBackend* real = nullptr;
    GpuBackend table{};
    DitherMarks* marks = nullptr;
    bool on = false, raw = true;
};
DitherWatch s_d;

void dw_set_dither(int on) { s_d.on = on != 0; }
void dw_set_color_modulation(int r, int g, int b, int raw) {
    s_d.raw = raw != 0;
    s_d.real->set_color_modulation(r, g, b, raw);
}
void dw_set_draw_area(int l, int t, int r, int b) {
    s_d.marks->set_draw_area(l, t, r, b);
    s_d.real->set_draw_area(l, t, r, b);
}
void dw_fill_rect(int x, int y, int w, int h, u16 c) {
    s_d.marks->rect(x, y, w, h, false, false);
    s_d.real->fill_rect(x, y, w, h, c);
}
void dw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    s_d.marks->rect(dx, dy, w, h, false, false);
    s_d.real->copy_rect(sx, sy, dx, dy, w, h);
}
void dw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    s_d.marks->triangle(x0, y0, x1, y1, x2, y2, false);
    s_d.real->draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
}
void dw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    s_d.marks->triangle(x0, y0, x1, y1, x2, y2, s_d.on);
    s_d.real->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void dw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                          int v2, u16 cx, u16 cy, u16 page) {
    s_d.marks->triangle(x0, y0, x1, y1, x2, y2, s_d.on && !s_d.raw);
    s_d.real->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page);
}
void dw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
                                 int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 page, int raw) {
    s_d.marks->triangle(x0, y0, x1, y1, x2, y2, s_d.on && !raw);
    s_d.real->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, page,
                                            raw);
}
void dw_flat_rect(int x, int y, int w, int h, u16 c) {
    s_d.marks->rect(x, y, w, h, false, true);
    s_d.real->draw_flat_rect(x, y, w, h, c);
}
void dw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 page) {
    s_d.marks->rect(x, y, w, h, false, true);
    s_d.real->draw_textured_rect(x, y, w, h, u, v, cx, cy, page);
}
void dw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx, u16 cy, u16 page) {
    s_d.marks->rect(x, y, w, h, false, true);
    s_d.real->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, page);
}
void dw_line(int x0, int y0, int x1, int y1, u16 c) {
    s_d.marks->line(x0, y0, x1, y1, false);
    s_d.real->draw_line(x0, y0, x1, y1, c);
}
void dw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    s_d.marks->line(x0, y0, x1, y1, s_d.on);
    s_d.real->draw_shaded_line(x0, y0, c0, x1, y1, c1);
}
void dw_vram_write(int x, int y, u16 v) {
    s_d.marks->rect(x, y, 1, 1, false, false);
    s_d.real->vram_write(x, y, v);
}
void dw_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    s_d.marks->rect(x, y, w, h, false, false);
    s_d.real->vram_transfer_in(x, y, w, h, src);
}

// From the program's entry on, while the software rasterizer draws.
void watch_dithering() {
    if (s_d.real || gr_backend() != 0) return;
    static DitherMarks marks;
    s_d.marks = &marks;
    s_d.real = &SW_BACKEND;
    s_d.table = SW_BACKEND;
    s_d.on = dither_enabled != 0;
    GpuBackend& t = s_d.table;
    t.set_dither = dw_set_dither;
    t.set_color_modulation = dw_set_color_modulation;
    t.set_draw_area = dw_set_draw_area;
    t.fill_rect = dw_fill_rect;
    t.copy_rect = dw_copy_rect;
    t.draw_flat_triangle = dw_flat_triangle;
    t.draw_gouraud_triangle = dw_gouraud_triangle;
    t.draw_textured_triangle = dw_textured_triangle;
    t.draw_shaded_textured_triangle = dw_shaded_textured_triangle;
    t.draw_flat_rect = dw_flat_rect;
    t.draw_textured_rect = dw_textured_rect;
    t.draw_textured_rect_scaled = dw_textured_rect_scaled;
    t.draw_line = dw_line;
    t.draw_shaded_line = dw_shaded_line;
    t.vram_write = dw_vram_write;
    t.vram_transfer_in = dw_vram_transfer_in;
    int l = 0, top = 0, r = 0, b = 0;
    SW_BACKEND.get_draw_area(&l, &top, &r, &b);
    marks.set_draw_area(l, top, r, b);
    gr_set_backend_table(&s_d.table, 0);
}

std::string s_self_exe;

std::string self_exe() { return s_self_exe; }
const char* real_env(const char* name) { return std::getenv(name); }
const PsxExeDirQuery k_program_folder{self_exe, real_env};

// The console bytes written since the last look; the ring holds more than a frame can print.
void pull_text() {
    u64 total = 0;
    psx_guest_tty_snapshot(nullptr, 0, &total);
    if (total == s_w.seen) return;
    const u64 from = std::max(s_w.seen, s_w.text_from);
    s_w.seen = total;
    if (!s_w.entered || total <= from) return;
    std::vector<u8> bytes(static_cast<size_t>(std::min<u64>(total - from, PSX_TTY_RING_BYTES)));
    const u32 got = psx_guest_tty_snapshot(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
    s_w.text.append(reinterpret_cast<const char*>(bytes.data()), got);
    s_w.last_print_frame = frame_now();
}

// `b .` or `j .` with a delay slot that changes nothing: the program has stopped for good.
bool spins_in_place(const CPUState* cpu) {
    if (!cpu) return false;
    const u32 pc = cpu->pc;
    if (pc == 0 || (pc & 3u)) return false;
    const u32 w = psx_read_word(pc);
    const bool self_branch = (w >> 26) == 4u && ((w >> 21) & 31u) == ((w >> 16) & 31u) && (w & 0xFFFFu) == 0xFFFFu;
    const bool self_jump = (w >> 26) == 2u && ((pc & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2)) == pc;
    return (self_branch || self_jump) && psx_read_word(pc + 4) == 0;
}

// The BIOS's fatal register report (its entry in the edition's ROM): the kernel's empty call
// slots lead there with the call's vector, number and caller, and it ends in a loop in the ROM.
constexpr u32 k_rom_fatal_report = 0x1FC05C8Cu;
bool in_rom(u32 pc) { return (pc & 0x1FFFFFFFu) >= 0x1FC00000u && (pc & 0x1FFFFFFFu) < 0x1FC80000u; }

void write_files(const char* stop, int rc, bool live = false) {
    if (s_w.done) return;
    s_w.done = true;
    pull_text();
    // The OpenGL renderer's picture is in its surfaces: read back into VRAM while the session
    // still runs (not from an exit handler, when the context may be gone).
    const int renderer = gr_backend();
    if (renderer == 1 && live) gl_renderer_sync_cpu();
    const std::string& p = s_w.run.out_prefix;
    if (s_d.marks)
        std::ofstream(p + ".dither", std::ios::binary)
            .write(reinterpret_cast<const char*>(s_d.marks->marks().data()),
                   static_cast<std::streamsize>(s_d.marks->marks().size()));
    std::ofstream(p + ".tty", std::ios::binary).write(s_w.text.data(), static_cast<std::streamsize>(s_w.text.size()));
    std::ofstream v(p + ".vram", std::ios::binary);
    v.write(reinterpret_cast<const char*>(vram), sizeof vram);
    const u32 now = frame_now();
    std::ofstream r(p + ".run");
    r << "entered " << (s_w.entered ? 1 : 0) << "\n"
      << "stop " << stop << "\n"
      << "frames_after_entry " << (s_w.entered ? now - s_w.entry_frame : 0) << "\n"
      << "session_status " << rc << "\n"
      << "renderer " << renderer << (renderer == 1 && !live ? " unread" : "") << "\n";
    if (!s_w.report.empty()) r << "report " << s_w.report << "\n";
}

void finish(const char* stop) {
    write_files(stop, 0, true);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

int watch_dispatch(CPUState* cpu, u32 phys) {
    s_w.cpu = cpu;
    if (phys == k_rom_fatal_report && s_w.report.empty()) {
        char line[96];
        std::snprintf(line, sizeof line, "no function: %x %x, called from %x", cpu->gpr[4], cpu->gpr[5], cpu->gpr[6]);
        s_w.report = line;
    }
    if (!s_w.entered && phys == s_w.entry_phys) {
        s_w.entered = true;
        s_w.entry_frame = s_w.last_print_frame = frame_now();
        psx_guest_tty_snapshot(nullptr, 0, &s_w.text_from);
        s_w.seen = s_w.text_from;
        watch_dithering();
    }
    return 0;
}

void on_frame() {
    pull_text();
    const u32 now = frame_now();
    if (!s_w.entered) {
        if (now >= k_frames_to_entry) finish("no-entry");
        return;
    }
    if (now - s_w.entry_frame >= k_frames_after_entry) finish("frames");
    if (now - s_w.last_print_frame >= k_frames_after_print) finish("quiet");
    // The report never returns: the program has stopped there, not in a loop of its own.
    if (!s_w.report.empty()) finish("bios-report");
    if (spins_in_place(s_w.cpu)) finish(in_rom(s_w.cpu->pc) ? "bios-report" : "spin");
}

}  // namespace

int run_one(const RunOne& run) {
    s_w = {};
    s_w.run = run;
    s_w.entry_phys = run.entry & 0x1FFFFFFFu;
    // The program's own folder is the run's: what a session keeps beside itself goes there.
    s_self_exe = (std::filesystem::path(run.work) / "halcyne").string();
    psx_exe_dir_query_override(&k_program_folder);
    const std::string cards = (std::filesystem::path(run.work) / "cards").string();
    std::vector<std::string> args = {s_self_exe, run.opengl ? "--headless-opengl" : "--headless", "--no-launcher",
                                     "--disc", run.disc, "--memcard-dir", cards};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_psx_func_override_hook = watch_dispatch;
    mod_register_frame_hook(on_frame);
    // A fatal report ends the process through exit: what the program printed until then counts.
    std::atexit([] { write_files("exit", 1); });
    mod_services_install(mod_library_services());
    mod_library_install_machine_hooks();
    psx_program_install_tables();
    const int rc = psx_session_main(static_cast<int>(args.size()), argv.data());
    write_files("ended", rc);
    return 0;
}

}  // namespace conformance
