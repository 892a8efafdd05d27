/*
 * Keeps the on-screen texts and the volume bar and paints them into two pixel buffers that a
 * presenter fetches. Setters only store text, expiry and dirty flags; the image functions expire
 * old content and repaint when a flag is set. A timed message hides the lasting status text, and
 * the diagnostic lines go below either. The host asks host_osd_needs_present whether a frame is
 * due and calls host_osd_present_done after showing it, which ends the extra frame that wipes a
 * vanished overlay. The state is shared without a lock, so callers must not overlap.
 */
#include "runtime/host/host_osd.h"

#include <SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/host/font8x8.h"
#include "runtime/host/savestate_presenters.h"

namespace {

// Each colour is a grey with equal channels, so red and blue may be swapped without a visible
// change.
constexpr u32 k_bg = 0xFF202020u;
constexpr u32 k_fg = 0xFFFFFFFFu;
constexpr u32 k_frame = 0xFFE0E0E0u;

char s_msg[k_osd_text_max + 1];
int s_active = 0;
u32 s_expire_ms = 0;
char s_status_msg[k_osd_text_max + 1];
int s_status_active = 0;
char s_diagnostic_msg[2][k_osd_text_max + 1];
int s_diagnostic_active = 0;
// s_volume is the setting itself, while s_vol_pct is only what the bar shows; showing a percentage
// does not change the setting.
int s_volume = 100;
int s_vol_pct = 100;
int s_vol_active = 0;
u32 s_vol_expire_ms = 0;

// Sized for the largest image, but rows are packed at the current s_img_w, so readers must use the
// returned width as the stride. The next repaint overwrites the pixels in place.
u32 s_img[k_osd_image_max_w * k_osd_image_max_h];
int s_img_w = 0, s_img_h = 0;
u32 s_vol_img[k_osd_volume_w * k_osd_volume_h];
constexpr int s_vol_w = k_osd_volume_w, s_vol_h = k_osd_volume_h;

// These start at 1 so that the first fetch paints.
int s_img_dirty = 1, s_status_dirty = 1, s_diagnostic_dirty = 1, s_vol_dirty = 1;
// Set when something disappears: one more frame must be presented, or the old overlay would stay
// on the screen.
int s_needs_clear = 0;

u32 (*s_clock)() = nullptr;

u32 now_ms() { return s_clock ? s_clock() : static_cast<u32>(SDL_GetTicks()); }

// Signed 32-bit tick test: holds across the wrap of the millisecond counter.
bool expired(u32 expiry, u32 now) { return static_cast<i32>(now - expiry) >= 0; }

// The destination must hold k_osd_text_max + 1 bytes. Longer text is cut and null becomes empty.
void copy_text(char* dst, const char* src) {
    std::snprintf(dst, k_osd_text_max + 1, "%s", src ? src : "");
}

// The image is marked dirty because a status text hidden by the message may now take its place.
void drop_message() {
    s_active = 0;
    s_msg[0] = '\0';
    s_needs_clear = 1;
    s_img_dirty = 1;
}

void drop_volume() {
    s_vol_active = 0;
    s_needs_clear = 1;
    s_vol_dirty = 1;
}

void drop_expired_message(u32 now) {
    if (s_active && expired(s_expire_ms, now)) drop_message();
}

// Takes an absolute tick, not a duration. The pending clear is dropped because a visible bar
// already asks for frames.
void show_volume_until(int percent, u32 expiry) {
    s_vol_pct = std::clamp(percent, 0, 100);
    s_vol_active = 1;
    s_needs_clear = 0;
    s_vol_expire_ms = expiry;
    s_vol_dirty = 1;
}

void blank(const u32** pixels, int* width, int* height) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
}

// Line count (at most 3) and the longest line (at most 64 characters) of a composed text.
void line_extent(const char* text, int* lines, int* longest) {
    // Counting starts at one line, so empty text still has a height. "ab\ncde" gives 2 lines and a
    // longest of 3.
    int n = 1, len = 0, best = 0;
    for (const char* p = text; *p;) {
        if (font8_next(&p) == '\n') {
            if (n == 3) break;
            ++n;
            len = 0;
            continue;
        }
        if (len < 64) ++len;
        best = std::max(best, len);
    }
    *lines = n;
    *longest = best;
}

// Each font pixel becomes a 2 by 2 block, so a glyph covers 16 by 16 pixels. Bit 0 of a row is its
// leftmost pixel, and a character without a glyph is drawn as a question mark.
void draw_glyph_2x(u32* img, int w, int h, int x0, int y0, u32 c) {
    const u8* g = font8_glyph(c);
    if (!g) g = FONT8X8['?' - 32];
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (!((g[row] >> col) & 1)) continue;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = x0 + 2 * col + dx, y = y0 + 2 * row + dy;
                    // Clipping is needed because the measured width is capped and glyphs may reach
                    // past it.
                    if (x >= 0 && x < w && y >= 0 && y < h) img[y * w + x] = k_fg;
                }
            }
        }
    }
}

void paint_text(const char* text) {
    // Measuring comes first, as it sets the stride used by the fill and the glyphs.
    host_osd_measure(text, &s_img_w, &s_img_h);
    std::fill(s_img, s_img + s_img_w * s_img_h, k_bg);
    int line = 0, col = 0;
    for (const char* p = text; *p && line < 3;) {
        const u32 c = font8_next(&p);
        if (c == '\n') {
            ++line;
            col = 0;
            continue;
        }
        if (col < 64) draw_glyph_2x(s_img, s_img_w, s_img_h, 4 + 16 * col, 4 + 16 * line, c);
        ++col;
    }
}

void paint_volume() {
    std::fill(s_vol_img, s_vol_img + s_vol_w * s_vol_h, k_bg);
    for (int y = 0; y < s_vol_h; ++y) {
        for (int x = 0; x < s_vol_w; ++x) {
            if (y < 4 || y >= s_vol_h - 4 || x < 4 || x >= s_vol_w - 4) s_vol_img[y * s_vol_w + x] = k_frame;
        }
    }
    // Adding 50 rounds to the nearest row: 50 percent gives 116 rows, from 120 to 235, and 0 draws
    // none. These literals do not follow s_vol_w and s_vol_h, so a new bar size must change them
    // too.
    const int h = (s_vol_pct * 232 + 50) / 100;
    for (int y = 236 - h; y < 236; ++y) {
        for (int x = 4; x < 28; ++x) s_vol_img[y * s_vol_w + x] = k_fg;
    }
}

}  // namespace

// Replaces the current message and restarts its time. Null or empty text is ignored and does not
// remove the message; a duration of 0 or less takes the default.
void host_osd_push(const char* text, int ms) {
    if (!text || !text[0]) return;
    copy_text(s_msg, text);
    s_active = 1;
    s_needs_clear = 0;
    s_expire_ms = now_ms() + static_cast<u32>(ms > 0 ? ms : k_osd_default_ms);
    s_img_dirty = 1;
}

// The status has no expiry and stays until cleared with null or empty text. Setting returns the
// stored length; clearing returns 1 if there was a status to remove, otherwise 0.
int host_osd_set_status(const char* text) {
    if (text && text[0]) {
        copy_text(s_status_msg, text);
        s_status_active = 1;
        s_status_dirty = 1;
        s_needs_clear = 0;
        return static_cast<int>(std::strlen(s_status_msg));
    }
    const int was = s_status_active;
    if (was) s_needs_clear = 1;
    s_status_msg[0] = '\0';
    s_status_active = 0;
    s_status_dirty = 1;
    return was;
}

int host_osd_set_diagnostics(const char* line1, const char* line2) {
    char a[k_osd_text_max + 1], b[k_osd_text_max + 1];
    copy_text(a, line1);
    copy_text(b, line2);
    // The comparison uses the cut copies, so repeating the same lines every frame costs no
    // repaint. Unchanged lines return 0 even while they are showing.
    if (std::strcmp(a, s_diagnostic_msg[0]) == 0 && std::strcmp(b, s_diagnostic_msg[1]) == 0) return 0;
    std::memcpy(s_diagnostic_msg[0], a, sizeof a);
    std::memcpy(s_diagnostic_msg[1], b, sizeof b);
    const int on = a[0] || b[0] ? 1 : 0;
    if (s_diagnostic_active && !on) s_needs_clear = 1;
    s_diagnostic_active = on;
    s_diagnostic_dirty = 1;
    return on;
}

void host_osd_show_volume(int percent, int ms) {
    show_volume_until(percent, now_ms() + static_cast<u32>(ms > 0 ? ms : k_osd_default_ms));
}

int host_volume_get() { return s_volume; }
void host_volume_set(int percent) { s_volume = std::clamp(percent, 0, 100); }
int host_volume_adjust(int delta) {
    // The sum is made in 64 bits so that a huge delta cannot overflow before clamping: 95 plus 10
    // ends at 100.
    const long long v = static_cast<long long>(s_volume) + delta;
    s_volume = static_cast<int>(std::clamp(v, 0LL, 100LL));
    host_osd_show_volume(s_volume, k_osd_default_ms);
    return s_volume;
}

// Ten characters on two lines measure 168 by 40, including the margin of 4 on each side.
void host_osd_measure(const char* text, int* width, int* height) {
    int lines = 1, longest = 0;
    line_extent(text ? text : "", &lines, &longest);
    if (width) *width = std::min(16 * longest + 8, k_osd_image_max_w);
    if (height) *height = 16 * lines + 8;
}

int host_osd_image(const u32** pixels, int* width, int* height) {
    drop_expired_message(now_ms());
    const char* first = s_active ? s_msg : s_status_active ? s_status_msg : nullptr;
    if (!first && !s_diagnostic_active) {
        blank(pixels, width, height);
        return 0;
    }
    // All three texts share one image, so a change to any of them repaints the whole.
    if (s_img_dirty || s_status_dirty || s_diagnostic_dirty) {
        const char* parts[3] = {first ? first : "", s_diagnostic_msg[0], s_diagnostic_msg[1]};
        char text[195];
        const char* sep[2] = {"", ""};
        // "\n" only between non-empty parts.
        bool before = parts[0][0] != '\0';
        // With no first part and two diagnostic lines, only the second separator becomes a line
        // break, so the image has no blank top line.
        for (int i = 1; i < 3; ++i) {
            if (parts[i][0]) {
                if (before) sep[i - 1] = "\n";
                before = true;
            }
        }
        std::snprintf(text, sizeof text, "%s%s%s%s%s", parts[0], sep[0], parts[1], sep[1], parts[2]);
        paint_text(text);
        s_img_dirty = s_status_dirty = s_diagnostic_dirty = 0;
    }
    if (pixels) *pixels = s_img;
    if (width) *width = s_img_w;
    if (height) *height = s_img_h;
    return 1;
}

int host_osd_volume_image(const u32** pixels, int* width, int* height) {
    if (s_vol_active && expired(s_vol_expire_ms, now_ms())) drop_volume();
    if (!s_vol_active) {
        blank(pixels, width, height);
        return 0;
    }
    if (s_vol_dirty) {
        paint_volume();
        s_vol_dirty = 0;
    }
    if (pixels) *pixels = s_vol_img;
    if (width) *width = s_vol_w;
    if (height) *height = s_vol_h;
    return 1;
}

// Besides answering, this expires the message and the bar. An expiry still returns 1, because the
// frame without the overlay has yet to be shown.
int host_osd_needs_present() {
    const SavestatePresenters& presenters = savestate_presenters();
    if (presenters.rewind_needs_present() || presenters.savestate_menu_needs_present()) return 1;
    const u32 now = now_ms();
    drop_expired_message(now);
    if (s_active) return 1;
    if (s_status_active || s_diagnostic_active) return 1;
    if (!s_vol_active) return s_needs_clear;
    if (!expired(s_vol_expire_ms, now)) return 1;
    drop_volume();
    return 1;
}

void host_osd_present_done() {
    // While anything is still visible the flag is left alone.
    if (!s_active && !s_status_active && !s_diagnostic_active && !s_vol_active) s_needs_clear = 0;
}

// Empty once the message has expired, since dropping it clears the buffer.
const char* host_osd_last_text() { return s_msg; }
const char* host_osd_status_text() { return s_status_msg; }

// The volume setting and the test clock are kept, and no clearing frame is requested.
void host_osd_reset() {
    s_msg[0] = '\0';
    s_active = 0;
    s_status_msg[0] = '\0';
    s_status_active = 0;
    s_diagnostic_msg[0][0] = s_diagnostic_msg[1][0] = '\0';
    s_diagnostic_active = 0;
    s_vol_active = 0;
    s_needs_clear = 0;
    s_img_dirty = s_status_dirty = s_diagnostic_dirty = s_vol_dirty = 1;
}

void host_osd_set_clock_for_tests(u32 (*now)()) { s_clock = now; }
