// The rewind panel: opening and closing with its slide, navigation with key repeat, and the
// 640 x 176 image with the thumbnail strip centred on the selection.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/bus/machine_hooks.h"
#include "runtime/host/font8x8.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/hotkeys.h"
#include "runtime/savestate/rewind_internal.h"

using namespace rewind_detail;

namespace {

constexpr int W = k_rewind_panel_w, H = k_rewind_panel_h;
constexpr int TW = k_rewind_thumb_w, TH = k_rewind_thumb_h;
constexpr u32 k_bg = 0xE0101218u;
constexpr u32 k_gold = 0xFFFFD24Du;
constexpr u32 k_word = 0xFFE2E5EBu;
constexpr int k_title_y = 8, k_hint_y = 159;

// One static image, painted in place: psx_rewind_overlay_image hands out a pointer to it, so the
// caller must not free it, and the pixels change at the next repaint.
u32 s_panel[W * H];
// Each input as the last psx_rewind_nav_held call saw it; a press counts only when the input is
// down now and was up here.
int s_left_was = 0, s_right_was = 0, s_acc_was = 0, s_can_was = 0;
int s_rep_dir = 0;
// Time of the next repeat step, meaningful only while s_rep_dir is nonzero.
u32 s_rep_next = 0;

// The shapes and thumbnails here are all drawn through this bounds check, so callers may pass
// coordinates partly or wholly outside the panel.
void put(int x, int y, u32 c) {
    if (x >= 0 && x < W && y >= 0 && y < H) s_panel[y * W + x] = c;
}
void fill(int x0, int y0, int x1, int y1, u32 c) {  // inclusive
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) put(x, y, c);
}
void disc(int cx, int cy, int r, u32 c) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r) put(cx + dx, cy + dy, c);
}
// Bresenham's line, each point a 2 x 2 block ending at it.
void line2(int x0, int y0, int x1, int y1, u32 c) {
    // dy is kept negative, so err balances the two axes in one sum. From (120,158) to (130,168),
    // dx is 10, dy is -10 and err starts at 0: both tests pass on each turn and the line goes
    // straight down the diagonal.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        fill(x0 - 1, y0 - 1, x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either axis moves; the second test must not see the err the first one
        // changed.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}
void text(int x, int y, const char* s, u32 c) { font8_text(s_panel, W, H, x, y, s, c); }

// A thumbnail drawn dw x dh at (x, y), nearest sample, clipped per pixel.
void thumb(const u32* px, int x, int y, int dw, int dh) {
    // Multiplying before dividing keeps the integer scale exact, and as r < dh and c < dw the
    // sample stays inside the TW x TH source.
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) put(x + c, y + r, px[(r * TH / dh) * TW + c * TW / dw]);
}

// The selected card is 120 wide at x 260, which centres it in 640. The others are 96 wide and 106
// apart: the one before starts at 154 and ends at 249, and the one after needs 24 more to clear
// the wider card, so it starts at 390, leaving 10 pixels on both sides.
void draw_record(int i) {
    const int x = 260 + (i - s_sel) * 106 + (i > s_sel ? 24 : 0);
    if (i == s_sel) {
        if (x > 639 || x < -120) return;
        fill(x - 3, 17, x + 122, 112, k_gold);
        thumb(s_thumbs[i]->px, x, 20, 120, 90);
    } else {
        // At x -96 the frame's right column still falls on column 0, so only cards further left
        // are skipped.
        if (x > 639 || x < -96) return;
        fill(x - 1, 27, x + 96, 100, 0xFF3A3A3Au);
        thumb(s_thumbs[i]->px, x, 28, 96, 72);
    }
}

// Repaints everything from the shared state. With any snapshots kept, s_sel must already be a
// valid position, since it indexes s_ticks and s_thumbs unchecked.
void repaint() {
    std::fill(s_panel, s_panel + W * H, k_bg);
    text(12, k_title_y, "REWIND", k_gold);
    if (s_count > 0) {
        char pos[64];
        std::snprintf(pos, sizeof pos, "%d / %u   F%u", s_sel + 1, static_cast<unsigned>(s_count), s_ticks[s_sel]);
        text(120, k_title_y, pos, 0xFFE8E8E8u);
    } else {
        text(120, k_title_y, "NO SNAPSHOTS YET", 0xFF888888u);
    }
    fill(19, 156, 23, 170, 0xFFD7DCE6u);
    fill(14, 161, 28, 165, 0xFFD7DCE6u);
    text(36, k_hint_y, "SEEK", k_word);
    line2(120, 158, 130, 168, 0xFF5FA8FFu);
    line2(130, 158, 120, 168, 0xFF5FA8FFu);
    text(140, k_hint_y, "LOAD", k_word);
    disc(225, 163, 8, 0xFFFF6B6Bu);
    disc(225, 163, 5, k_bg);
    text(240, k_hint_y, "CLOSE", k_word);
    char key[32] = "";
    host_keymap_label(k_action_rewind, key, sizeof key);
    char menu[48];
    std::snprintf(menu, sizeof menu, "%s MENU", key[0] ? key : "F8");
    text(512, k_hint_y, menu, 0xFFAAAAAAu);
    if (s_count > 0) {
        for (int i = 0; i <= s_sel; ++i) draw_record(i);
        for (int i = s_sel + 1; i < s_count; ++i) draw_record(i);
    }
}

void step(int dir) {
    // With no records the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (s_count <= 0) return;
    s_sel = std::clamp(s_sel + dir, 0, s_count - 1);
    s_panel_dirty = 1;
}

void store_inputs(int l, int r, int a, int c) {
    s_left_was = l;
    s_right_was = r;
    s_acc_was = a;
    s_can_was = c;
}

}  // namespace

namespace rewind_detail {

// Leaves s_slide alone, so the image stays up while psx_rewind_present_tick slides it out.
void close_panel() {
    s_open = 0;
    s_anim_dir = -1;
    s_anim_t0 = 0;
}

// Unlike close_panel, drops the slide to 0 at once, with no animation.
void reset_panel() {
    s_open = 0;
    s_anim_dir = 0;
    s_anim_t0 = 0;
    s_slide = 0.0f;
    s_panel_dirty = 1;
    s_rep_dir = 0;
}

}  // namespace rewind_detail

int psx_rewind_toggle() {
    if (!ready()) {
        host_osd_push("Rewind is off \u2014 enable it in Mods", 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        host_osd_push("Rewind off during netplay", 1500);
        return 0;
    }
    // The title block refuses only opening; a panel already open can still be closed here.
    if (!s_open && s_title_blocked) {
        host_osd_push("Rewind is off in this mode", 1500);
        return 0;
    }
    if (s_open) {
        close_panel();
        return 1;
    }
    s_open = 1;
    s_anim_dir = 1;
    s_anim_t0 = 0;
    store_inputs(1, 1, 1, 1);  // keys held as it opens do not act
    s_rep_dir = 0;
    if (s_count > 0) {
        // Records are kept oldest first, so the last position is the newest snapshot.
        s_sel = s_count - 1;
        host_osd_push("Rewind", 1200);
    } else {
        host_osd_push("Rewind (no snaps yet)", 1200);
    }
    s_panel_dirty = 1;
    return 1;
}

int psx_rewind_cancel() {
    if (!s_open) return 0;
    close_panel();
    return 1;
}

int psx_rewind_accept() {
    if (!s_open || s_count <= 0) return 0;
    s_load_pending = 1;
    // Only the request is left here, and it names the tick, not the position in the strip.
    s_load_tick = s_ticks[s_sel];
    close_panel();
    return 1;
}

// Returns the number of records, not the distance moved; a large delta such as -100 stops at the
// oldest.
int psx_rewind_move(int delta) {
    if (!s_open) return 0;
    if (s_count > 0 && delta != 0) {
        s_sel = std::clamp(s_sel + delta, 0, s_count - 1);
        s_panel_dirty = 1;
    }
    return s_count;
}

void psx_rewind_nav_held(int left, int right, int accept, int cancel, u32 now) {
    if (!s_open) return;
    const int l = left ? 1 : 0, r = right ? 1 : 0, a = accept ? 1 : 0, c = cancel ? 1 : 0;
    // Edges must be read before store_inputs overwrites the earlier levels.
    const bool left_edge = l && !s_left_was, right_edge = r && !s_right_was;
    // Accept is looked at before cancel. A cancel pressed while accept is down closes without
    // loading, but a cancel already held does not stop a new accept.
    if (a) {
        if (c && !s_can_was) {
            store_inputs(l, r, a, c);
            close_panel();
            return;
        }
        const bool accept_edge = !s_acc_was;
        store_inputs(l, r, a, c);
        // With no records the press is used up and the panel stays open; holding accept does not
        // try again.
        if (accept_edge) {
            if (s_count > 0) psx_rewind_accept();
            return;
        }
    } else if (c) {
        if (!s_can_was) {
            store_inputs(l, r, a, c);
            close_panel();
            return;
        }
        store_inputs(l, r, 0, 1);
    } else {
        store_inputs(l, r, 0, 0);
    }
    if (left_edge) {
        step(-1);
        s_rep_dir = -1;
        // A press steps at once, then repeats after 280 ms and every 70 ms: pressed at 1000, it
        // steps again at 1280 and 1350.
        s_rep_next = now + 280;
    } else if (right_edge) {
        step(1);
        s_rep_dir = 1;
        s_rep_next = now + 280;
    } else {
        const int dir = l ? -1 : r ? 1 : 0;
        if (dir == 0) {
            s_rep_dir = 0;
        } else if (dir == s_rep_dir && static_cast<i32>(now - s_rep_next) >= 0) {
            // Reached only when the held direction had its own press since opening, so a key held
            // as the panel opened does not repeat. The signed difference keeps the due time right
            // when the 32-bit clock wraps.
            step(dir);
            s_rep_next = now + 70;
        }
    }
}

void psx_rewind_present_tick(u32 now) {
    if (s_anim_dir == 0) return;
    // Zero means the slide has not started: its clock begins at the first present after the
    // toggle, not at the key press.
    if (s_anim_t0 == 0) s_anim_t0 = now ? now : 1;
    const double t = std::min(1.0, static_cast<double>(now - s_anim_t0) / 180.0);
    // Eases out, fast first and slow at the end: 90 ms in, t is 0.5 and p is 0.75, so an opening
    // panel is at 0.75 and a closing one at 0.25.
    const double p = 1.0 - (1.0 - t) * (1.0 - t);
    bool done = false;
    if (s_anim_dir > 0) {
        s_slide = static_cast<float>(p);
        if (p >= 0.999) {
            s_slide = 1.0f;
            done = true;
        }
    } else {
        s_slide = static_cast<float>(1.0 - p);
        if (1.0 - p <= 0.001) {
            s_slide = 0.0f;
            done = true;
        }
    }
    if (done) {
        s_anim_dir = 0;
        s_anim_t0 = 0;
    }
}

float psx_rewind_slide() { return s_slide; }
// The direction is tested too because a slide in starts at 0, and s_open is already 0 during the
// slide out.
int psx_rewind_needs_present() { return s_slide > 0.01f || s_open || s_anim_dir != 0 ? 1 : 0; }
int psx_rewind_is_open() { return s_open; }

int psx_rewind_overlay_image(const u32** pixels, int* width, int* height) {
    if (!(s_slide > 0.01f)) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    // Painting waits until the image is asked for. A change to the records or the selection shows
    // only once s_panel_dirty is set.
    if (s_panel_dirty) {
        repaint();
        s_panel_dirty = 0;
    }
    if (pixels) *pixels = s_panel;
    if (width) *width = W;
    if (height) *height = H;
    return 1;
}
