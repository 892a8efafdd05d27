// Vertical split screen and the local viewport: which halves of the display the game's draw
// areas cover, how long ago each was seen, and the display geometry the widescreen engine uses
// in place of the raw display width.
#include <algorithm>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"

// Works out, from the draw areas the game sets, whether it is drawing a left and a right half of
// the display, and gives the geometry of the chosen half. split_trace_note_draw_area marks halves
// in split_trace_this; ws_split_trace_vblank turns the marks into two ages, keeps a copy and
// starts a fresh trace. The queries combine those ages with the configuration and the display info
// read at the time of the call. A half counts as recent up to an age of 8, so a few frames without
// it do not end the split.
WsSplitTrace split_trace_this, split_trace_last;
// 255 stands for not seen, so no split is reported until both halves have been marked.
u8 split_recent_left_age = 255, split_recent_right_age = 255;
u16 split_recent_display_w, split_recent_display_h;
int ws_local_viewport_cfg, ws_local_viewport_slot, ws_local_viewport_native;

namespace {

bool usable_display(const GpuDisplayInfo& d) {
    return !d.disabled && !d.depth24 && d.width > 1 && d.height != 0 && d.width % 2 == 0;
}

// f = the width the configured aspect gives the display; e = what it adds to one half.
long long widened_half_extra(int D) {
    const long long num = ws_cfg_num, den = ws_cfg_den, h = D / 2;
    // Rounds to the nearest pixel by adding half the divisor. At 16:9 a display of 320 gives
    // (15360 + 18) / 36 = 427, and 427 less the half of 160 leaves 267.
    const long long f = (num * D * 3 + den * 2) / (den * 4);
    return std::max(f, h) - h;
}

// Stops at 255, since wrapping to 0 would make a long-gone half look fresh.
u8 age_up(u8 a) { return a == 255 ? 255 : static_cast<u8>(a + 1); }

}  // namespace

bool ws_split_halves_recent() { return split_recent_left_age <= 8 && split_recent_right_age <= 8; }

bool ws_local_split_active() {
    return ws_local_viewport_cfg && ws_mode == 2 && ws_wider_than_43() && ws_split_halves_recent() &&
           ws_local_gate_passes();
}

bool ws_local_half(int* half, int* extra) {
    if (!ws_local_split_active()) return false;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (!usable_display(d)) return false;
    const long long e = widened_half_extra(d.width);
    if (e <= 1) return false;
    if (half) *half = d.width / 2;
    if (extra) *extra = static_cast<int>(e);
    return true;
}

void split_trace_note_draw_area() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    const int D = d.width, dx = d.display_x, dy = d.display_y;
    if (d.depth24 || D < 256 || d.height < 128 || d.disabled || D % 2 != 0 || dx + D > 1024 ||
        dy + std::min(d.height, 512) > 512)
        return;
    const int l = static_cast<int>(draw_area_left), r = static_cast<int>(draw_area_right);
    if (l >= r || draw_area_top >= draw_area_bottom) return;
    // A new size drops the marks made for the old one. Storing the width also tells the vblank
    // step that this frame was noted, as a fresh trace has width 0.
    if (split_trace_this.width != D || split_trace_this.height != d.height) {
        split_trace_this.left = split_trace_this.right = 0;
        split_trace_this.width = static_cast<u16>(D);
        split_trace_this.height = static_cast<u16>(d.height);
    }
    // A is the tolerance and B the middle. For 320 at x 0 they are 10 and 160: a left half starts
    // by 10 and ends in 149 to 169, a right half starts in 150 to 170 and ends at 309 or later. A
    // full-width area of 0 to 319 matches neither.
    const int A = D > 287 ? D / 32 : 8, B = dx + D / 2;
    if (l <= dx + A && r >= B - A - 1 && r <= B + A - 1) split_trace_this.left = 1;
    if (l >= B - A && l <= B + A && r >= dx + D - A - 1) split_trace_this.right = 1;
}

void ws_split_trace_vblank() {
    const WsSplitTrace t = split_trace_this;
    const bool noted = t.width != 0;
    // A frame without a noted draw area just ages both halves. After a change of size an unmarked
    // half goes straight to 255, because its age belonged to the other geometry.
    if (!noted || (t.width == split_recent_display_w && t.height == split_recent_display_h)) {
        split_recent_left_age = t.left ? 0 : age_up(split_recent_left_age);
        split_recent_right_age = t.right ? 0 : age_up(split_recent_right_age);
    } else {
        split_recent_left_age = t.left ? 0 : 255;
        split_recent_right_age = t.right ? 0 : 255;
        split_recent_display_w = t.width;
        split_recent_display_h = t.height;
    }
    split_trace_last = t;
    split_trace_this = WsSplitTrace{};
}

int gpu_last_frame_vertical_split_screen() {
    return ws_split_halves_recent() && ws_local_gate_passes() ? 1 : 0;
}

void gpu_vertical_split_debug(int* active, int* left_age, int* right_age) {
    if (active) *active = gpu_last_frame_vertical_split_screen();
    if (left_age) *left_age = split_recent_left_age;
    if (right_age) *right_age = split_recent_right_age;
}

int gpu_ws_set_netplay_local_viewport(int enable, int slot) {
    ws_local_viewport_cfg = enable ? 1 : 0;
    ws_local_viewport_slot = slot == 1 ? 1 : 0;
    return ws_nw_sync_target();
}

void gpu_ws_set_local_viewport_native_wide(int on) { ws_local_viewport_native = on ? 1 : 0; }

int ws_local_viewport_layout(int* base_x, int* half_width, int* widened_width, int* extra_per_side) {
    if (!ws_local_split_active()) return 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (d.depth24 || d.disabled || d.width % 2 != 0 || d.height == 0) return 0;
    const int h = d.width / 2;
    const long long e = widened_half_extra(d.width);
    // Halving first keeps the widening equal on both sides: 267 gives 133 each and 160 + 266 =
    // 426. The outputs are written even when the result is 0 for an extra below 2, so callers must
    // test the result.
    const int w = static_cast<int>(e / 2), A = h + 2 * w;
    if (base_x) *base_x = d.display_x + (ws_local_viewport_slot == 1 ? h : 0);
    if (half_width) *half_width = h;
    if (widened_width) *widened_width = A;
    if (extra_per_side) *extra_per_side = w;
    return e > 1 && h < A ? 1 : 0;
}

int ws_disp_x() {
    int base = 0;
    return ws_local_viewport_layout(&base, nullptr, nullptr, nullptr) ? base : 0;
}

int ws_disp_w() {
    int h = 0;
    if (ws_local_half(&h, nullptr)) return h;
    const i32 w = gpu_display_width();
    return w ? w : 320;
}

int gpu_ws_display_width() { return ws_disp_w(); }

int gpu_ws_netplay_local_viewport_base_x() { return ws_disp_x(); }

int gpu_ws_netplay_local_viewport_width() {
    int h = 0, e = 0;
    if (!ws_local_half(&h, &e)) return 0;
    const int A = h + 2 * (e / 2);
    return h < A ? A : 0;
}

int ws_local_viewport_draw_target(int* base) {
    int b = 0, half = 0;
    if (!ws_local_viewport_layout(&b, &half, nullptr, nullptr)) return 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    const int l = static_cast<int>(draw_area_left), r = static_cast<int>(draw_area_right);
    if (d.height <= 0 || half <= 0 || r < b || l >= b + half || draw_area_bottom < draw_area_top)
        return 0;
    if (base) *base = b;
    return 1;
}

int ws_display_viewport_draw_target(int* base) {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (d.depth24 || d.disabled || d.height == 0) return 0;
    const int l = static_cast<int>(draw_area_left), r = static_cast<int>(draw_area_right);
    const int t = static_cast<int>(draw_area_top), bo = static_cast<int>(draw_area_bottom);
    if (r < d.display_x || l >= d.display_x + d.width || bo < d.display_y ||
        t >= d.display_y + std::min(d.height, 512))
        return 0;
    if (base) *base = d.display_x;
    return 1;
}

int ws_local_viewport_divider(int x0, int y0, int x1, int y1, u32 colour15, int semi) {
    if (colour15 != 0 || semi || !ws_native_wide_active()) return 0;
    if (!ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr)) return 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    const int c = d.width / 2 + d.display_x;
    // With the offset added, the bar must lie within one pixel of the middle, 159 to 161 for 320
    // at x 0, and reach from the top through the full height.
    return x0 + draw_offset_x >= c - 1 && c + 1 >= x1 + draw_offset_x && x0 < x1 && y0 <= 0 &&
                   y1 >= d.height
               ? 1
               : 0;
}

int psx_ws_local_viewport_width(int a) {
    if (!ws_local_viewport_cfg || ws_mode != 1 || !ws_split_halves_recent() || !ws_local_gate_passes())
        return a;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (a > 0 && 2 * a == d.width) {
        // Rounds up, so that the squashed result still covers the half: with ws_xnum 3 and ws_xden
        // 4, 160 becomes (640 + 2) / 3 = 214.
        const long long n = static_cast<long long>(a) * ws_xden;
        return static_cast<int>((n + ws_xnum - 1) / ws_xnum);
    }
    return a;
}
