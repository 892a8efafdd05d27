/*
 * Paints the slot menu into one static pixel buffer and hands out a pointer to it, on demand and
 * only when something changed. The setters compare new values with the stored ones and raise
 * s_dirty; psx_savestate_menu_overlay_image repaints if the flag is up and the menu is open, then
 * lowers it. A repaint starts from the background and draws over it in order, so later shapes
 * cover earlier ones. Slot files are read during a repaint alone, so a change on disk stays unseen
 * until psx_savestate_menu_note_slots_changed or another change raises the flag.
 */
#include "runtime/savestate/savestate_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/host/font8x8.h"
#include "runtime/host/hotkeys.h"
#include "runtime/savestate/slots.h"

// The drawing below does not read these variables; it follows s_open and s_selected, so a new
// savestate_menu_slot shows only once it is passed to psx_savestate_menu_set_state.
int savestate_menu_open = 0;
int savestate_menu_slot = 0;
int savestate_menu_key_direction = 0;
int savestate_menu_open_key = 0;
int savestate_menu_ignore_toggle_release = 0;

namespace {

constexpr int W = k_savestate_menu_w, H = k_savestate_menu_h;
constexpr int TW = static_cast<int>(k_savestate_thumb_w), TH = static_cast<int>(k_savestate_thumb_h);

constexpr u32 k_gold = 0xFFFFD24Du;
constexpr u32 k_text = 0xFFE2E5EBu;
constexpr u32 k_dim = 0xFF707887u;
constexpr u32 k_soft = 0xFFB8BDC8u;
constexpr u32 k_band = 0xFF171B25u;

int s_open = 0;
int s_selected = 0;
char s_unavailable[96];
int s_dirty = 1;
u32 s_panel[W * H];
u32 s_thumbs[k_savestate_menu_slots][TW * TH];
int s_have_thumb[k_savestate_menu_slots];
u32 s_paints = 0;

void put(int x, int y, u32 c) {
    if (x >= 0 && x < W && y >= 0 && y < H) s_panel[y * W + x] = c;
}

void fill(int x0, int y0, int x1, int y1, u32 c) {  // inclusive corners
    for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y) {
        for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) s_panel[y * W + x] = c;
    }
}

void outline(int x0, int y0, int x1, int y1, u32 c) {
    for (int x = x0; x <= x1; ++x) {
        put(x, y0, c);
        put(x, y1, c);
    }
    for (int y = y0; y <= y1; ++y) {
        put(x0, y, c);
        put(x1, y, c);
    }
}

void text(int x, int y, const char* s, u32 c, int size = 1) { font8_text(s_panel, W, H, x, y, s, c, size); }

// k is the position on the panel, 0 to 2, and slot the slot index. Cards are 108 rows high and 114
// apart, so the third (dy 228) ends at row 393, above the control strip at 410.
void draw_card(int k, int slot) {
    const int dy = 114 * k;
    const bool sel = slot == s_selected;
    fill(28, 58 + dy, 611, 165 + dy, sel ? 0xFF2B2830u : 0xFF191D27u);
    outline(28, 58 + dy, 611, 165 + dy, sel ? k_gold : 0xFF303746u);
    char label[16];
    std::snprintf(label, sizeof label, "SLOT %02d", slot + 1);
    text(46, 76 + dy, label, sel ? k_gold : k_text);
    if (s_have_thumb[slot]) {
        const u32* t = s_thumbs[slot];
        for (int v = 0; v < 102; ++v) {
            // Nearest-pixel scaling in integers: with a 128 x 96 thumbnail, u 135 reads column 135
            // * 128 / 136 = 127, the last one. The alpha is forced because a stored pixel may have
            // none.
            for (int u = 0; u < 136; ++u) put(146 + u, 61 + dy + v, 0xFF000000u | t[(v * TH / 102) * TW + u * TW / 136]);
        }
    } else {
        fill(146, 61 + dy, 281, 162 + dy, 0xFF242A35u);
        outline(146, 61 + dy, 281, 162 + dy, 0xFF3A4352u);
        text(197, 104 + dy, "NEW", k_dim);
    }
    char when[40] = "NEW SLOT";
    i64 mtime = 0;
    if (savestate_slot_mtime(slot, &mtime)) {
        const std::time_t t = static_cast<std::time_t>(mtime);
        std::tm tm{};
        // strftime leaves the buffer undefined when it returns 0, so the fallback text is written
        // again.
        if (!localtime_r(&t, &tm) || std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm) == 0)
            std::snprintf(when, sizeof when, "NEW SLOT");
    }
    text(306, 100 + dy, when, sel ? 0xFFFFFFFFu : 0xFFB2B8C2u);
    if (sel) text(524, 140 + dy, "SELECT", k_gold);
}

void draw_controls() {
    fill(0, 410, W - 1, 479, k_band);
    // Pad: a plus 15 x 15 with arms 5 thick.
    fill(39, 426, 43, 440, 0xFFD7DCE6u);
    fill(34, 431, 48, 435, 0xFFD7DCE6u);
    text(56, 428, "SLOT", k_text);
    // Cross: two diagonal strokes over 14 x 14.
    for (int i = 0; i < 14; ++i) {
        // The minimum holds the two-pixel stroke inside the box: at i 13, t 1 would give 14, one
        // column too far.
        for (int t = 0; t < 2; ++t) {
            put(135 + std::min(i + t, 13), 427 + i, 0xFF5FA8FFu);
            put(148 - std::min(i + t, 13), 427 + i, 0xFF5FA8FFu);
        }
    }
    const u32 act = s_unavailable[0] ? k_dim : k_text;
    text(156, 428, "LOAD", act);
    // Square: 13 x 13, two pixels thick.
    outline(233, 427, 245, 439, 0xFFFF7EB6u);
    outline(234, 428, 244, 438, 0xFFFF7EB6u);
    text(254, 428, "SAVE", act);
    // Ring: outer radius 8, inner radius 5.
    for (int y = -8; y <= 8; ++y) {
        for (int x = -8; x <= 8; ++x) {
            const int d = x * x + y * y;
            if (d <= 64 && d >= 25) put(337 + x, 433 + y, 0xFFFF6B6Bu);
        }
    }
    text(352, 428, "BACK", k_text);
    if (s_unavailable[0])
        text(32, 454, s_unavailable, k_gold);
    else
        text(32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", k_soft);
}

void repaint() {
    std::fill(s_panel, s_panel + W * H, 0xFF0F1118u);
    fill(0, 0, W - 1, 45, k_band);
    text(24, 14, "SAVE STATES", k_gold, 2);
    char key[64] = "";
    host_keymap_label(k_action_save_state_menu, key, sizeof key);
    char line[80];
    std::snprintf(line, sizeof line, "%s MENU", key[0] ? key : "F7");
    text(432, 18, line, k_soft);
    for (int i = 0; i < k_savestate_menu_slots; ++i)
        s_have_thumb[i] = savestate_read_thumb(i, s_thumbs[i], k_savestate_thumb_w, k_savestate_thumb_h) ? 1 : 0;
    // Keeps the selection in the middle card except at the ends: index 5 shows 4 to 6 (05-07),
    // index 0 shows 0 to 2, and index 11 is held at 9 to 11.
    const int first = std::clamp(s_selected - 1, 0, k_savestate_menu_slots - 3);
    char counter[24];
    std::snprintf(counter, sizeof counter, "%02d-%02d / %02d", first + 1, first + 3, k_savestate_menu_slots);
    text(24, 42, counter, 0xFF7F8796u);
    for (int k = 0; k < 3; ++k) draw_card(k, first + k);
    draw_controls();
    ++s_paints;
}

}  // namespace

int psx_savestate_menu_set_state(int open, int slot) {
    const int o = open ? 1 : 0;
    const int s = std::clamp(slot, 0, k_savestate_menu_slots - 1);
    if (o != s_open || s != s_selected) s_dirty = 1;
    s_open = o;
    s_selected = s;
    return s_open;
}

int psx_savestate_menu_set_unavailable(const char* t) {
    char next[sizeof s_unavailable];
    std::snprintf(next, sizeof next, "%s", t ? t : "");
    // Compared after the cut to 95 characters, so a long text set twice does not repaint. Clearing
    // returns 0 as well, the empty text's length.
    if (std::strcmp(next, s_unavailable) == 0) return 0;
    std::memcpy(s_unavailable, next, sizeof next);
    s_dirty = 1;
    return static_cast<int>(std::strlen(s_unavailable));
}

void psx_savestate_menu_get_state(int* open, int* slot, int* has_unavailable) {
    if (open) *open = s_open;
    if (slot) *slot = s_selected;
    if (has_unavailable) *has_unavailable = s_unavailable[0] ? 1 : 0;
}

void psx_savestate_menu_note_slots_changed() { s_dirty = 1; }
int psx_savestate_menu_needs_present() { return s_open; }

int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height) {
    if (!s_open) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    // A closed menu returns before this and leaves the flag raised, so changes made meanwhile are
    // painted at the next open.
    if (s_dirty) {
        repaint();
        s_dirty = 0;
    }
    if (pixels) *pixels = s_panel;
    if (width) *width = W;
    if (height) *height = H;
    return 1;
}

u32 psx_savestate_menu_paint_count() { return s_paints; }
