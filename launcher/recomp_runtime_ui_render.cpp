// The in-game menu drawn into a caller's 0xAARRGGBB image with no graphics library: filled and
// blended rectangles, outlines and a built-in 5 x 7 font, laid out in units that grow with the
// image height.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/recomp_runtime_ui.h"

namespace {

// Colours are 0xRRGGBB without alpha; opacity is passed to rect separately. The tables below are
// filled by position, so reordering these fields would swap colours without a compile error.
struct Theme {
    u32 line, selection, accent, panel, secondary, text;
};

const Theme k_theme_ps = {0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5};
const Theme k_theme_cdi = {0x27444B, 0x1A3038, 0xEFC162, 0x0E181F, 0x93B0B4, 0xEEF4F1};
const Theme k_theme_gba = {0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4};
const Theme k_theme_gbc = {0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0};
const Theme k_theme_gb = {0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF};
const Theme k_theme_ge = {0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5};
const Theme k_theme_nds = {0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4};
const Theme k_theme_n64 = {0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0};
const Theme k_theme_nes = {0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED};
const Theme k_theme_default = {0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6};

// Only code is upper-cased, so prefix must be given in capitals: "psx" matches "PS". A code
// shorter than the prefix fails at its terminator, before anything past it is read.
bool starts(const char* code, const char* prefix) {
    for (; *prefix; ++prefix, ++code)
        if (!*code || std::toupper(static_cast<unsigned char>(*code)) != *prefix) return false;
    return true;
}

// Order matters: "GBA" and "GBC" also begin with "GB", so the longer prefixes are tried first. CDI
// must match in full, and reading code[3] is in bounds because three characters have already
// matched. A null or unknown code gets the default theme.
const Theme& theme_for(const char* code) {
    if (!code) return k_theme_default;
    if (starts(code, "CDI") && code[3] == '\0') return k_theme_cdi;
    if (starts(code, "PS")) return k_theme_ps;
    if (starts(code, "GBA")) return k_theme_gba;
    if (starts(code, "GBC")) return k_theme_gbc;
    if (starts(code, "GB")) return k_theme_gb;
    if (starts(code, "GE")) return k_theme_ge;
    if (starts(code, "NDS")) return k_theme_nds;
    if (starts(code, "N64")) return k_theme_n64;
    if (starts(code, "NES")) return k_theme_nes;
    return k_theme_default;
}

// Packs seven rows of five pixels into 35 bits, which is why 32 bits would not do. The top row
// takes the lowest bits, and within a row 0x10 is the leftmost pixel and 0x01 the rightmost. A row
// above 0x1F would spill into the row below it.
constexpr u64 glyph(u64 r0, u64 r1, u64 r2, u64 r3, u64 r4, u64 r5, u64 r6) {
    return r0 | r1 << 5 | r2 << 10 | r3 << 15 | r4 << 20 | r5 << 25 | r6 << 30;
}

// Stands in for characters that have no table entry, such as '&' or a tab.
constexpr u64 k_fallback_glyph = glyph(0x0E, 0x11, 0x02, 0x04, 0x04, 0x00, 0x04);

struct Glyph {
    char c;
    u64 bits;
};

// Letters appear as capitals only, because the lookup folds case first; a lower-case entry would
// never be found.
constexpr Glyph k_glyphs[] = {
    {' ', glyph(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00)}, {'!', glyph(0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04)},
    {'#', glyph(0x0A, 0x1F, 0x0A, 0x0A, 0x1F, 0x0A, 0x00)}, {'%', glyph(0x11, 0x02, 0x04, 0x04, 0x08, 0x10, 0x11)},
    {'\'', glyph(0x04, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00)}, {'(', glyph(0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02)},
    {')', glyph(0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08)}, {'+', glyph(0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00)},
    {',', glyph(0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04)}, {'-', glyph(0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00)},
    {'.', glyph(0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06)}, {'/', glyph(0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10)},
    {'0', glyph(0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E)}, {'1', glyph(0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E)},
    {'2', glyph(0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F)}, {'3', glyph(0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E)},
    {'4', glyph(0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02)}, {'5', glyph(0x1F, 0x10, 0x10, 0x1E, 0x01, 0x01, 0x1E)},
    {'6', glyph(0x0E, 0x10, 0x10, 0x1E, 0x11, 0x11, 0x0E)}, {'7', glyph(0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08)},
    {'8', glyph(0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E)}, {'9', glyph(0x0E, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x0E)},
    {':', glyph(0x00, 0x04, 0x04, 0x00, 0x04, 0x04, 0x00)}, {'<', glyph(0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02)},
    {'=', glyph(0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00)}, {'>', glyph(0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08)},
    {'?', glyph(0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04)}, {'A', glyph(0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11)},
    {'B', glyph(0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E)}, {'C', glyph(0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E)},
    {'D', glyph(0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E)}, {'E', glyph(0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F)},
    {'F', glyph(0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10)}, {'G', glyph(0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F)},
    {'H', glyph(0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11)}, {'I', glyph(0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E)},
    {'J', glyph(0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C)}, {'K', glyph(0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11)},
    {'L', glyph(0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F)}, {'M', glyph(0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11)},
    {'N', glyph(0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11)}, {'O', glyph(0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E)},
    {'P', glyph(0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10)}, {'Q', glyph(0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D)},
    {'R', glyph(0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11)}, {'S', glyph(0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E)},
    {'T', glyph(0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04)}, {'U', glyph(0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E)},
    {'V', glyph(0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04)}, {'W', glyph(0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A)},
    {'X', glyph(0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11)}, {'Y', glyph(0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04)},
    {'Z', glyph(0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F)}, {'[', glyph(0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E)},
    {']', glyph(0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E)}, {'_', glyph(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F)},
};

u64 glyph_bits(unsigned char c) {
    const char up = static_cast<char>(std::toupper(c));
    for (const Glyph& g : k_glyphs)
        if (g.c == up) return g.bits;
    return k_fallback_glyph;
}

// A view of the caller's pixels, which it does not own. Stride counts bytes rather than pixels, so
// row() steps through a byte pointer, and it multiplies as size_t so that a large image does not
// overflow int. The row number must already be within the image.
struct Image {
    u32* pixels;
    int width, height, stride;
    u32* row(int y) const { return reinterpret_cast<u32*>(reinterpret_cast<u8*>(pixels) + static_cast<size_t>(y) * stride); }
};

// All pixels are written through here, and the clipping lets callers pass positions partly or
// wholly outside the image: x = -3 with w = 10 paints columns 0 to 6. An empty or negative size
// paints nothing. Alpha may be out of range too; 255 and above is solid, below 0 counts as 0.
void rect(const Image& im, int x, int y, int w, int h, u32 colour, int alpha) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, im.width), y1 = std::min(y + h, im.height);
    if (x0 >= x1 || y0 >= y1) return;
    if (alpha >= 255) {
        const u32 px = 0xFF000000u | (colour & 0xFFFFFFu);
        for (int yy = y0; yy < y1; ++yy) std::fill(im.row(yy) + x0, im.row(yy) + x1, px);
        return;
    }
    // Alpha is at most 254 here, so 255 - a cannot wrap. Division truncates: black at alpha 130
    // over a channel of 200 gives 125 * 200 / 255 = 98. The old pixel's alpha is ignored and the
    // result is written opaque.
    const u32 a = static_cast<u32>(std::max(alpha, 0));
    const u32 cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    for (int yy = y0; yy < y1; ++yy) {
        u32* p = im.row(yy);
        for (int xx = x0; xx < x1; ++xx) {
            const u32 old = p[xx];
            const u32 r = (a * cr + (255 - a) * ((old >> 16) & 0xFF)) / 255;
            const u32 g = (a * cg + (255 - a) * ((old >> 8) & 0xFF)) / 255;
            const u32 b = (a * cb + (255 - a) * (old & 0xFF)) / 255;
            p[xx] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

// The border grows inward from the given box. The sides overlap at the corners, which does not
// show because they are painted solid.
void outline(const Image& im, int x, int y, int w, int h, int t, u32 colour) {
    rect(im, x, y, w, t, colour, 255);
    rect(im, x, y + h - t, w, t, colour, 255);
    rect(im, x, y, t, h, colour, 255);
    rect(im, x + w - t, y, t, h, colour, 255);
}

// Each character takes five columns and one of spacing, so "ON" at scale 2 measures 24, including
// the gap after the last letter. Bytes from 0x80 up, as in UTF-8 sequences, count for nothing;
// draw_text skips the same bytes, and the two must agree or right-aligned text would shift.
int text_width(const char* text, int scale) {
    int n = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c < 0x80) ++n;
    return n * 6 * scale;
}

void draw_text(const Image& im, int x, int y, int scale, u32 colour, const char* text, int right) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c >= 0x80) continue;
        // right is an exclusive limit, and text ends at the first glyph that would not fit whole.
        // At scale 1 from x = 0, a limit of 17 admits three characters, the third covering columns
        // 12 to 16.
        if (x + 5 * scale > right) return;
        const u64 bits = glyph_bits(*c);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if ((bits >> (5 * r + (4 - col))) & 1) rect(im, x + col * scale, y + r * scale, scale, scale, colour, 255);
        x += 6 * scale;
    }
}

void render_toast_argb(const RecompRuntimeUi* ui, const Image& im, int s) {
    const Theme& th = theme_for(ui->desc.platform);
    // Splitting writes terminators over the newlines, so it works on a copy and leaves the stored
    // toast intact for the next frame. The entries in lines point into this copy.
    char message[k_runtime_ui_toast_message_max];
    std::memcpy(message, ui->toast_message, sizeof message);
    message[sizeof message - 1] = '\0';
    const char* lines[8];
    int count = 0;
    const bool titled = ui->toast_title[0] != '\0';
    if (titled) lines[count++] = ui->toast_title;
    if (message[0]) {
        char* p = message;
        // The title uses one of the eight places, so seven message lines remain under it and
        // further ones are dropped. A blank line in the middle is kept but a final newline adds
        // none: "A\n\nB\n" gives "A", "" and "B".
        while (count < 8) {
            char* nl = std::strchr(p, '\n');
            if (nl) *nl = '\0';
            lines[count++] = p;
            if (!nl || nl[1] == '\0') break;
            p = nl + 1;
        }
    }
    if (count == 0) return;
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, text_width(lines[i], s));
    // Four units of padding on each side of the longest line, capped so that one unit of image
    // stays free at both edges; longer lines are cut by draw_text.
    const int box_w = std::min(widest + 8 * s, im.width - 2 * s);
    // A line takes nine units, seven of glyph and two of gap. Two lines at s = 2 make a box 9 * 2
    // * 2 + 6 * 2 = 48 pixels high.
    const int x = (im.width - box_w) / 2, y = 4 * s, box_h = 9 * s * count + 6 * s;
    rect(im, x, y, box_w, box_h, th.panel, static_cast<int>(230.0f * ui->opacity));
    outline(im, x, y, box_w, box_h, s == 1 ? 1 : s / 2, th.accent);
    for (int i = 0; i < count; ++i)
        draw_text(im, x + 4 * s, 8 * s + 9 * s * i, s, titled && i == 0 ? th.accent : th.text, lines[i], x + box_w - 4 * s);
}

// Paints from back to front: dimming, panel, heading, rows, footer. Scrolling is worked out anew
// on each call from the selected row, so the only state changed here is the status countdown.
void render_menu(RecompRuntimeUi* ui, const Image& im) {
    const Theme& th = theme_for(ui->desc.platform);
    const int W = im.width, H = im.height;
    // Whole units keep the font sharp: a height of 1080 gives 4, 480 gives 2, and anything under
    // 448 gives 1.
    const int u = std::max(1, H / 224);
    rect(im, 0, 0, W, H, 0, std::min(255, static_cast<int>(130.0 * ui->dim / 0.5882353)));  // 130 at the default
    // At 1920 x 1080 the panel is 244 * 4 = 976 wide and starts at 472. On a 240 x 224 image the
    // second limit applies, leaving 228 with six pixels at each side.
    const int P = std::min(244 * u, W - 12 * u);
    const int x0 = (W - P) / 2;
    rect(im, x0, 6 * u, P, H - 12 * u, th.panel, static_cast<int>(238.0f * ui->opacity));
    outline(im, x0, 6 * u, P, H - 12 * u, u, th.accent);

    const int left = x0 + 8 * u, right = x0 + P - 8 * u, inner = P - 16 * u;
    const char* title = ui->desc.title ? ui->desc.title : "Settings";
    draw_text(im, left, 14 * u, u, th.accent, title, right);
    char second[256];
    // Inside an open folder the page title takes the place of the subtitle.
    if (ui->in_section && ui->folder[0]) recomp_runtime_ui_page_title(ui, second, sizeof second);
    else std::snprintf(second, sizeof second, "%s", ui->desc.subtitle ? ui->desc.subtitle : "");
    int shift = 0;
    if (second[0]) {
        const int sw = text_width(second, u);
        // If title and second text do not fit side by side with four units between them, the
        // second moves down a line and the content below shifts by ten units. With u = 1 and 228
        // inside, "Settings" takes 48, so 29 more characters fit (226) and 30 wrap (232).
        const bool wraps = text_width(title, u) + sw + 4 * u > inner;
        if (wraps) shift = 10 * u;
        // Text wider than the panel starts at the left edge, so its end is cut rather than its
        // beginning.
        draw_text(im, std::max(left, right - sw), wraps ? 24 * u : 14 * u, u, th.secondary, second, right);
    }
    rect(im, std::max(0, left), 30 * u + shift, inner, u, th.line, 255);

    const int first_y = 38 * u + shift;
    // Rows are 15 units apart and stop above the footer line. A height of 224 without the shift
    // gives 152 / 15 = 10 rows, with it 9; a very low image still gets one.
    const int visible = std::max(1, (H - 34 * u - first_y) / (15 * u));
    const size_t rows = recomp_runtime_ui_view_row_count(ui);
    const size_t selected = recomp_runtime_ui_view_selected_row(ui);
    // Scrolls just far enough to put the selected row last: with ten visible and row 12 selected,
    // rows 3 to 12 are shown. The comparison comes first because the unsigned subtraction would
    // otherwise wrap.
    const size_t first = selected < static_cast<size_t>(visible) ? 0 : selected - visible + 1;
    const RecompRuntimeUiItem* selected_item = nullptr;
    bool selected_folder = false;
    for (size_t r = first; r < rows && r < first + static_cast<size_t>(visible); ++r) {
        RecompRuntimeUiRow row;
        // A row that cannot be read leaves its place empty, since y depends on the row number
        // rather than on the rows drawn so far.
        if (!recomp_runtime_ui_view_row(ui, r, &row)) continue;
        const int y = first_y + static_cast<int>(r - first) * 15 * u;
        const bool sel = r == selected;
        if (sel) {
            rect(im, std::max(0, x0 + 4 * u), y - 3 * u, P - 8 * u, 15 * u, th.selection, 255);
            selected_item = row.item;
            selected_folder = ui->in_section && !row.item;
        }
        // A row without an item is a folder: it shows an arrow instead of a value, and its label
        // stops short of that arrow.
        if (!row.item) {
            draw_text(im, left, y, u, sel ? th.text : th.secondary, row.label, right - 12 * u);
            draw_text(im, right - 5 * u, y, u, sel ? th.accent : th.secondary, ">", right);
            continue;
        }
        char value[k_runtime_ui_row_text];
        recomp_runtime_ui_value_text(ui, row.item, value, sizeof value);
        // The value is measured before the label is drawn, because the label has to end eight
        // units to the left of it.
        const int vx = right - text_width(value, u);
        // A disabled row can be selected and still gets the highlight band, but its text stays in
        // the secondary colour.
        const bool lit = sel && row.enabled;
        draw_text(im, vx, y, u, lit ? th.accent : th.secondary, value, right);
        draw_text(im, left, y, u, lit ? th.text : th.secondary, row.label, vx - 8 * u);
    }

    if (inner >= 1) rect(im, left, H - 38 * u, inner, u, th.line, 255);
    const char* hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    // An item's own help is shown only inside a section; without it, or elsewhere, the general key
    // hint stays.
    if (ui->in_section && selected_item && selected_item->help && selected_item->help[0]) hint = selected_item->help;
    else if (selected_folder) hint = "ENTER OPEN  ESC BACK";
    draw_text(im, left, H - 31 * u, u, th.secondary, hint, right);

    // The status lasts a number of calls rather than a length of time: a count of 180 is painted
    // 180 times, however fast they come. Drawing the same frame twice therefore shortens it.
    if (ui->status_frames > 0) {
        draw_text(im, right - text_width(ui->status, u), H - 18 * u, u, th.accent, ui->status, right);
        --ui->status_frames;
    }
}

}  // namespace

extern "C" void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, u32* pixels, int width, int height,
                                                  int stride) {
    // Unusable arguments return without drawing. Stride is in bytes, so a row 320 pixels wide
    // needs at least 1280; a larger stride leaves the padding untouched.
    if (!ui || !pixels || width <= 0 || height <= 0 || stride < 4 * width) return;
    const Image im{pixels, width, height, stride};
    const int u = std::max(1, height / 224);
    // The image is not cleared first, as the menu blends over what the caller has already drawn
    // there. The toast comes second so that it lies on top, and it appears with the menu closed
    // too.
    if (ui->open) render_menu(ui, im);
    if (recomp_runtime_ui_toast_visible(ui)) render_toast_argb(ui, im, u);
}
