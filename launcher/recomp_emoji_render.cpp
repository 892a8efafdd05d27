/*
 * Turns an emoji sequence into an RGBA image by cutting country flags out of one loaded sheet;
 * other text falls through to an entry that returns 0 and an empty image. A load validates the
 * picture, copies its pixels into the file-wide sheet and notes which of the 26 x 26 cells hold a
 * visible pixel. Rendering decodes the UTF-8 pair into two letters, consults that note and scales
 * the cell into a new buffer the caller must release. Before the first successful load, the
 * availability, cell-size and presence queries answer 0. The sheet has no lock, so loading and
 * rendering must share a thread.
 */
#include "launcher/recomp_emoji_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_platform.h"
#include "launcher/launcher_texture.h"

namespace {

// 4096 x 4096 pixels, which at 4 bytes each bounds the sheet's copy to 64 MiB.
constexpr long long k_max_sheet_pixels = 16777216;

struct FlagSheet {
    u8* pixels = nullptr;
    int width = 0, height = 0;
    int cell_w = 0, cell_h = 0;
    // Indexed [first letter][second letter]; worked out once per load, so a lookup scans no
    // pixels.
    bool present[26][26] = {};
};

FlagSheet s_sheet;

// The result is a row or column of the sheet; -1 must be ruled out before it is used as an index.
int letter_index(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// The regional indicator at text[0..3], as its letter offset 0..25, else -1.
int regional_offset(const unsigned char* p) {
    // U+1F1E6..U+1F1FF is F0 9F 87 A6..BF.
    if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return -1;
    return p[3] - 0xA6;
}

}  // namespace

// Releases with std::free, so the pixels must come from the malloc family, as the calloc in
// recomp_emoji_flags_render does. Clearing the fields makes a second call harmless.
void recomp_emoji_free(RecompEmojiImage* image) {
    if (!image) return;
    std::free(image->pixels);
    image->pixels = nullptr;
    image->width = image->height = 0;
}

bool recomp_emoji_size_ok(int width, int height) {
    return width >= 1 && width <= k_emoji_max_image_side && height >= 1 && height <= k_emoji_max_image_side;
}

void recomp_emoji_unpremultiply(const u8* bgra, u8* rgba, int count) {
    for (int i = 0; i < count; ++i) {
        const u8* s = bgra + 4 * i;
        u8* d = rgba + 4 * i;
        // All four bytes are read before any is written, which is what lets both buffers be the
        // same.
        const int b = s[0], g = s[1], r = s[2], a = s[3];
        auto straight = [a](int c) {
            if (a == 0 || a == 255) return c;
            // Truncates: 64 at alpha 128 gives 16320 / 128 = 127. A colour larger than its alpha
            // would pass 255, hence the clamp.
            const int v = c * 255 / a;
            return v > 255 ? 255 : v;
        };
        d[0] = static_cast<u8>(straight(r));
        d[1] = static_cast<u8>(straight(g));
        d[2] = static_cast<u8>(straight(b));
        d[3] = static_cast<u8>(a);
    }
}

int recomp_emoji_render_win32(const char*, int, int, RecompEmojiImage* out) {
    if (out) *out = RecompEmojiImage{};
    return 0;
}

int recomp_emoji_render_freetype() { return 0; }
const char* recomp_emoji_freetype_name() { return "none"; }
const char* recomp_emoji_backend_name() { return "none"; }
int recomp_emoji_backend_available() { return 0; }

int recomp_emoji_render(const char* text, int length, int pixel_size, RecompEmojiImage* out) {
    if (out) *out = RecompEmojiImage{};
    if (!text || length <= 0 || pixel_size <= 0 || !out) return 0;
    char a = 0, b = 0;
    // A valid pair whose cell is empty is not an error here; it goes on to the system entry like
    // any other sequence.
    if (recomp_emoji_flags_code(text, length, &a, &b) && recomp_emoji_flags_has(a, b))
        return recomp_emoji_flags_render(a, b, pixel_size, out);
    return recomp_emoji_render_win32(text, length, pixel_size, out);
}

int recomp_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    int w = 0, h = 0;
    // The size is checked before anything is decoded.
    if (!launcher_texture_info(path, &w, &h) || w < 26 || h < 26 || w % 26 || h % 26 ||
        static_cast<long long>(w) * h > k_max_sheet_pixels)
        return 0;
    int dw = 0, dh = 0;
    u8* px = launcher_image_load_rgba(path, &dw, &dh);
    if (!px) return 0;
    if (dw != w || dh != h) {  // the file changed between the two reads
        launcher_image_free(px);
        return 0;
    }
    // The old sheet is given up only now, after the checks and the decode, so a refused picture
    // leaves it in use.
    std::free(s_sheet.pixels);
    s_sheet = FlagSheet{};
    // The decoder's buffer goes back through launcher_image_free; the sheet owns a copy.
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    s_sheet.pixels = static_cast<u8*>(std::malloc(bytes));
    if (!s_sheet.pixels) {
        launcher_image_free(px);
        return 0;
    }
    std::memcpy(s_sheet.pixels, px, bytes);
    launcher_image_free(px);
    s_sheet.width = w;
    s_sheet.height = h;
    s_sheet.cell_w = w / 26;
    s_sheet.cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 26; ++c) {
            bool any = false;
            for (int y = 0; y < s_sheet.cell_h && !any; ++y) {
                const u8* row =
                    s_sheet.pixels + (static_cast<size_t>(r * s_sheet.cell_h + y) * w + c * s_sheet.cell_w) * 4;
                for (int x = 0; x < s_sheet.cell_w; ++x)
                    if (row[4 * x + 3]) {
                        any = true;
                        break;
                    }
            }
            s_sheet.present[r][c] = any;
        }
    return 1;
}

int recomp_emoji_flags_available() { return s_sheet.pixels ? 1 : 0; }
int recomp_emoji_flags_cell_width() { return s_sheet.pixels ? s_sheet.cell_w : 0; }
int recomp_emoji_flags_cell_height() { return s_sheet.pixels ? s_sheet.cell_h : 0; }

int recomp_emoji_flags_has(char letter1, char letter2) {
    const int r = letter_index(letter1), c = letter_index(letter2);
    // Both indices are tested before the table is read, so a digit or other non-letter gives 0.
    return s_sheet.pixels && r >= 0 && c >= 0 && s_sheet.present[r][c] ? 1 : 0;
}

int recomp_emoji_flags_code(const char* text, int length, char* letter1, char* letter2) {
    // Exactly two 4-byte characters; this also guarantees that p + 4 has four readable bytes.
    if (!text || length != 8) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const int a = regional_offset(p), b = regional_offset(p + 4);
    if (a < 0 || b < 0) return 0;
    if (letter1) *letter1 = static_cast<char>('A' + a);
    if (letter2) *letter2 = static_cast<char>('A' + b);
    return 1;
}

// Scales by averaging the block of source pixels under each output pixel. The height is the
// request and the width follows the cell's proportions.
int recomp_emoji_flags_render(char letter1, char letter2, int pixel_size, RecompEmojiImage* out) {
    if (out) *out = RecompEmojiImage{};
    if (!out || pixel_size <= 0 || !recomp_emoji_flags_has(letter1, letter2)) return 0;
    const int cw = s_sheet.cell_w, ch = s_sheet.cell_h;
    const int height = pixel_size;
    // Only a width of 0 is refused (and one past the int range); the allocation bounds the rest.
    const double wide = std::round(static_cast<double>(cw) * pixel_size / ch);
    if (wide < 1.0 || wide > 2147483647.0) return 0;
    const int width = static_cast<int>(wide);
    // Zero-filled, so pixels skipped below stay transparent black.
    u8* px = static_cast<u8*>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4));
    if (!px) return 0;
    const int cell_x = letter_index(letter2) * cw, cell_y = letter_index(letter1) * ch;
    for (int y = 0; y < height; ++y) {
        int y0 = static_cast<int>(static_cast<long long>(y) * ch / height);
        int y1 = static_cast<int>(static_cast<long long>(y + 1) * ch / height);
        if (y1 <= y0) y1 = y0 + 1;
        if (y1 > ch) y1 = ch;
        for (int x = 0; x < width; ++x) {
            int x0 = static_cast<int>(static_cast<long long>(x) * cw / width);
            int x1 = static_cast<int>(static_cast<long long>(x + 1) * cw / width);
            if (x1 <= x0) x1 = x0 + 1;
            if (x1 > cw) x1 = cw;
            double sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0;
            int n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const u8* s = s_sheet.pixels + (static_cast<size_t>(cell_y + sy) * s_sheet.width + cell_x + sx) * 4;
                    const double a = s[3] / 255.0;
                    // Weighting by alpha keeps the hidden colour of transparent pixels from
                    // bleeding into the flag's edges.
                    sum_r += s[0] * a;
                    sum_g += s[1] * a;
                    sum_b += s[2] * a;
                    sum_a += a;
                    ++n;
                }
            u8* d = px + (static_cast<size_t>(y) * width + x) * 4;
            if (n == 0 || sum_a <= 0.0) continue;  // transparent black
            d[0] = static_cast<u8>(std::lround(sum_r / sum_a));
            d[1] = static_cast<u8>(std::lround(sum_g / sum_a));
            d[2] = static_cast<u8>(std::lround(sum_b / sum_a));
            // Colours are divided by the summed alpha, but alpha by the pixel count: two opaque
            // pixels of four give 127.5, stored as 128.
            d[3] = static_cast<u8>(std::lround(sum_a / n * 255.0));
        }
    }
    // The image is handed over only once complete; ownership of px passes to the caller.
    out->width = width;
    out->height = height;
    out->pixels = px;
    return 1;
}
