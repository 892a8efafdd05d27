// GPU read-out: GPUREAD (VRAM-to-CPU transfers and register answers), the displayed picture's
// pixels through the screen colour profile, and the staging of 24-bit displays.
#include <algorithm>

#include "runtime/common/env.h"
#include "runtime/gpu/color_lut.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"

// ---- GPUREAD ----

u32 gpu_read_gpuread() {
    // With no transfer running, the answer is the latch: a register answer or the last word a
    // transfer delivered.
    if (!vram_read_active) return gpuread_latch;
    u32 result = 0;
    // One 32-bit read carries two pixels, the first in the lower half. A 4 x 2 transfer takes four
    // reads: the second ends row 0, the fourth ends row 1 and clears vram_read_active.
    for (int i = 0; i < 2; ++i) {
        // Coordinates wrap at 1024 columns and 512 rows, so a transfer may cross the edge of VRAM.
        const u32 px = gr_vram_read(static_cast<int>((vram_read_x + vram_read_col) & 0x3FFu),
                                    static_cast<int>((vram_read_y + vram_read_row) & 0x1FFu));
        result |= (px & 0xFFFFu) << (16 * i);
        if (++vram_read_col >= vram_read_w) {
            vram_read_col = 0;
            if (++vram_read_row >= vram_read_h) vram_read_active = 0;
        }
    }
    if (c0_capture_slot_fwd < 256) gpu_diag_readback_word(result);
    gpuread_latch = result;
    return result;
}

// ---- Screen colour profile and pixel read-out ----

namespace {

u32 s_screen_kind_cfg;
// 0 means the table is stale and the next 15-bit read rebuilds it. Once this is 1, a null
// s_screen_lut is a valid result and means plain bit expansion.
int s_screen_lut_init;
ColorLut* s_screen_lut;

void rebuild_screen_lut() {
    // Set before the work, so that a failed or unneeded table is not tried again for every pixel.
    s_screen_lut_init = 1;
    color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
    i32 kind = static_cast<i32>(s_screen_kind_cfg);
    i32 env_kind = 0;
    // A recognised name in the environment wins over the configured kind.
    if (screen_kind_from_name(psx_env_str("PSX_SCREEN"), &env_kind)) kind = env_kind;
    if (kind == kScreenRaw) return;
    const ColorProfileRequest req{kind, -1.0, kSrgb};
    s_screen_lut = color_lut_create(&req);
    // A table that changes nothing is dropped, which sends readers down the plain expansion path.
    if (s_screen_lut && color_lut_is_passthrough(s_screen_lut)) {
        color_lut_destroy(s_screen_lut);
        s_screen_lut = nullptr;
    }
}

// Takes a byte offset within a VRAM row, 0 to 2047. Even offsets are the low half of a pixel word:
// byte 5 is the high half of word 2.
u8 vram_row_byte(const u16* image, u32 row, u32 byte) {
    const u16 w = image[row * 1024 + (byte >> 1)];
    return static_cast<u8>((byte & 1) ? w >> 8 : w);
}

// The result is black without an image or info, and each output pointer may be null.
void pixel_rgb(const u16* image, const GpuDisplayInfo* info, u32 x, u32 y, u8* r, u8* g, u8* b) {
    u8 rr = 0, gg = 0, bb = 0;
    if (image && info) {
        const u32 row = (static_cast<u32>(info->display_y) + y) & 0x1FF;
        if (info->depth24) {
            // 24-bit pixels take three bytes, but display_x counts 16-bit columns. With display_x
            // 10, pixel 4 starts at byte 20 + 12 = 32. The 64-bit sum keeps a large x from
            // wrapping back into the row.
            const u64 d = 3ull * x + 2ull * (static_cast<u32>(info->display_x) & 0x3FF);
            if (d + 2 <= 2047) {
                rr = vram_row_byte(image, row, static_cast<u32>(d));
                gg = vram_row_byte(image, row, static_cast<u32>(d + 1));
                bb = vram_row_byte(image, row, static_cast<u32>(d + 2));
            }
        } else {
            // Unlike 24-bit pixels, 15-bit ones wrap around within the row.
            const u16 p = image[row * 1024 + ((static_cast<u32>(info->display_x) + x) & 0x3FF)];
            if (!s_screen_lut_init) rebuild_screen_lut();
            if (s_screen_lut) {
                color_lut_map555(s_screen_lut, p, &rr, &gg, &bb);
            } else {
                // Repeats the top bits at the bottom so that the full range is reached: 31 becomes
                // 255 and 0 stays 0.
                auto ex = [](u32 c) { return static_cast<u8>((c << 3) | (c >> 2)); };
                rr = ex(p & 31);
                gg = ex(p >> 5 & 31);
                bb = ex(p >> 10 & 31);
            }
        }
    }
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
}

// One display row at once, pixel for pixel what pixel_rgb gives: the row and the profile are looked
// up once instead of per pixel.
void row_rgb(const u16* image, const GpuDisplayInfo* info, u32 y, u32 count, u8* out) {
    if (!image || !info) {
        std::fill(out, out + static_cast<size_t>(count) * 3, u8{0});
        return;
    }
    const u32 row = (static_cast<u32>(info->display_y) + y) & 0x1FF;
    const u32 x0 = static_cast<u32>(info->display_x) & 0x3FF;
    u32 k = 0;
    if (info->depth24) {
        // Pixels whose three bytes run past the row's 2048 stay black: the row does not wrap.
        const u32 n = 2 * x0 > 2045 ? 0 : std::min(count, (2045 - 2 * x0) / 3 + 1);
        // With x0 = 1000, n is at most (2045 - 2000) / 3 + 1 = 16: pixel 15 uses bytes 2045 to
        // 2047, the last of the row. The test for 2 * x0 > 2045 keeps the unsigned subtraction
        // from going below zero at x0 = 1023.
        for (; k < n; ++k) {
            const u32 b = 2 * x0 + 3 * k;
            out[k * 3] = vram_row_byte(image, row, b);
            out[k * 3 + 1] = vram_row_byte(image, row, b + 1);
            out[k * 3 + 2] = vram_row_byte(image, row, b + 2);
        }
        std::fill(out + static_cast<size_t>(k) * 3, out + static_cast<size_t>(count) * 3, u8{0});
        return;
    }
    const u16* line = image + row * 1024;
    if (!s_screen_lut_init) rebuild_screen_lut();
    if (s_screen_lut) {
        const u8* lut = s_screen_lut->bytes;
        for (; k < count; ++k) {
            // The table holds three bytes for each 15-bit colour; the mask drops bit 15, which is
            // not part of the colour.
            const u8* c = lut + 3 * (line[(x0 + k) & 0x3FF] & 0x7FFF);
            out[k * 3] = c[0];
            out[k * 3 + 1] = c[1];
            out[k * 3 + 2] = c[2];
        }
        return;
    }
    for (; k < count; ++k) {
        const u32 p = line[(x0 + k) & 0x3FF];
        auto ex = [](u32 c) { return static_cast<u8>((c << 3) | (c >> 2)); };
        out[k * 3] = ex(p & 31);
        out[k * 3 + 1] = ex(p >> 5 & 31);
        out[k * 3 + 2] = ex(p >> 10 & 31);
    }
}

}  // namespace

void gpu_display_pixel_rgb(const GpuDisplayInfo* info, u32 x, u32 y, u8* r, u8* g, u8* b) {
    pixel_rgb(vram, info, x, y, r, g, b);
}

void gpu_display_pixel_rgb_in(const u16* image, const GpuDisplayInfo* info, u32 x, u32 y, u8* r,
                              u8* g, u8* b) {
    pixel_rgb(image, info, x, y, r, g, b);
}

void gpu_display_row_rgb(const GpuDisplayInfo* info, u32 y, u32 count, u8* rgb) {
    if (rgb) row_rgb(vram, info, y, count, rgb);
}

void gpu_display_row_rgb_in(const u16* image, const GpuDisplayInfo* info, u32 y, u32 count, u8* rgb) {
    if (rgb) row_rgb(image, info, y, count, rgb);
}

// The alpha byte is always 255, so missing info gives opaque black.
u32 gpu_display_pixel_argb(const GpuDisplayInfo* info, u32 x, u32 y) {
    u8 r, g, b;
    pixel_rgb(vram, info, x, y, &r, &g, &b);
    return 0xFF000000u | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
}

// Stretches or shrinks by picking the source pixel k * width / count, without blending: from 320
// to 640, outputs 0 and 1 both show pixel 0 and output 639 shows pixel 319.
void gpu_display_row_argb_scaled(const GpuDisplayInfo* info, u32 y, u32 width, u32 count, u32* out) {
    if (!out || count == 0) return;
    // Missing info and 24-bit displays go pixel by pixel, since pixel_rgb already handles black
    // and the row's end.
    if (!info || info->depth24) {
        for (u32 k = 0; k < count; ++k) out[k] = gpu_display_pixel_argb(info, k * width / count, y);
        return;
    }
    // 15-bit: the row and the profile looked up once.
    const u16* line = vram + ((static_cast<u32>(info->display_y) + y) & 0x1FF) * 1024;
    const u32 x0 = static_cast<u32>(info->display_x);
    if (!s_screen_lut_init) rebuild_screen_lut();
    const u8* lut = s_screen_lut ? s_screen_lut->bytes : nullptr;
    for (u32 k = 0; k < count; ++k) {
        const u32 p = line[(x0 + k * width / count) & 0x3FF];
        u32 r, g, b;
        if (lut) {
            const u8* c = lut + 3 * (p & 0x7FFF);
            r = c[0], g = c[1], b = c[2];
        } else {
            r = (p & 31) << 3 | (p & 31) >> 2;
            g = (p >> 5 & 31) << 3 | (p >> 5 & 31) >> 2;
            b = (p >> 10 & 31) << 3 | (p >> 10 & 31) >> 2;
        }
        out[k] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// Kinds of 4 and above become 0. Only a real change marks the table stale, so repeating the same
// kind costs no rebuild.
void gpu_set_screen_kind(u32 kind) {
    const u32 k = kind >= 4 ? 0 : kind;
    if (k != s_screen_kind_cfg) {
        s_screen_kind_cfg = k;
        s_screen_lut_init = 0;
    }
}

// ---- 24-bit display staging ----

void gpu_depth24_present_row(const GpuDisplayInfo* info, u32 row, u32* out, u32 count) {
    if (!info || !out) return;
    const u32 x0 = static_cast<u32>(info->display_x) & 0x3FF;
    // The same limit as in row_rgb; x0 = 0x3FF is the one column where not even the first pixel
    // fits. The rest of the row is filled with opaque black, and the colour profile is not
    // applied.
    const u32 n = x0 == 0x3FF ? 0 : std::min(count, (2045 - 2 * x0) / 3 + 1);
    const u32 vrow = (static_cast<u32>(info->display_y) + row) & 0x1FF;
    for (u32 k = 0; k < n; ++k) {
        const u32 b = 2 * x0 + 3 * k;
        out[k] = 0xFF000000u | static_cast<u32>(vram_row_byte(vram, vrow, b)) << 16 |
                 static_cast<u32>(vram_row_byte(vram, vrow, b + 1)) << 8 | vram_row_byte(vram, vrow, b + 2);
    }
    for (u32 k = n; k < count; ++k) out[k] = 0xFF000000u;
}

// Builds a whole frame in canvas, which must hold width * frame_height pixels. Returns the number
// of picture rows placed. The canvas is blackened before the later checks, so some returns of 0
// still leave a cleared frame.
u32 gpu_depth24_stage_scanout(const GpuDisplayInfo* info, u32* canvas, u32 width, u32 margin) {
    if (!canvas || !info || width == 0 || info->frame_height <= 0) return 0;
    const u32 fh = static_cast<u32>(info->frame_height);
    std::fill(canvas, canvas + static_cast<size_t>(width) * fh, 0xFF000000u);
    if (info->frame_top < 0 || static_cast<u32>(info->frame_top) >= fh || info->height <= 0) return 0;
    const u32 ft = static_cast<u32>(info->frame_top);
    // Cuts the picture at the bottom of the frame: 240 rows starting at row 16 of a 240-row frame
    // leave 224.
    const u32 rows = std::min(static_cast<u32>(info->height), fh - ft);
    if (rows == 0) return 0;
    const u32 st = static_cast<u32>(std::max(info->source_top, 0));
    for (u32 i = 0; i < rows; ++i)
        gpu_depth24_present_row(info, st + i, canvas + static_cast<size_t>(ft + i) * width, width);
    if (width > 7 && margin > 0 && margin < width) {
        u32 start = width - margin;
        const i32 x0 = info->display_x & 0x3FF;
        // If the upload ended before the margin starts, the black begins there. Its end is in
        // 16-bit columns: from x0 = 0 to 450 are 900 bytes or 300 pixels, so with width 320 and
        // margin 8 the start moves from 312 to 300.
        if ((display_depth & 1) && s_d24_upload_x1 > x0) {
            const u32 span = 2u * static_cast<u32>(s_d24_upload_x1 - x0);
            const u32 c = span / 3;
            if (span > 3 && c < width && c < start) start = c;
        }
        for (u32 i = 0; i < rows; ++i) {
            u32* row = canvas + static_cast<size_t>(ft + i) * width;
            std::fill(row + start, row + width, 0xFF000000u);
        }
    }
    return rows;
}

int gpu_depth24_present_hold_tick() { return s_d24_present_skip; }

void gpu_depth24_on_savestate_loaded() {
    s_d24_present_hold = 0;
    s_d24_present_skip = 0;
}

// 0 means no known upload: stage_scanout then keeps the plain margin, and rgb_limit allows no
// pixels in 24-bit mode.
void gpu_depth24_upload_span_reset() { s_d24_upload_x1 = 0; }

// Limits count to the whole pixels the upload covers from column x on: 480 columns give 2 * 480 /
// 3 = 320. A single column is too short for a pixel and gives 0. Outside 24-bit mode count comes
// back unchanged.
u32 gpu_depth24_rgb_limit(u32 x, u32 count) {
    if (!(display_depth & 1) || count == 0) return count;
    const i32 d = s_d24_upload_x1 - static_cast<i32>(x & 0x3FF);
    if (d > 0 && 2 * d > 3) return std::min(count, static_cast<u32>(2 * d / 3));
    return 0;
}

