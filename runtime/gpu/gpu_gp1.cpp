// GP1 and the display: display control commands, GPUSTAT and the displayed area.
#include <algorithm>

#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"

// ---- GP1 ----

void gpu_write_gp1(u32 word) {
    // Six bits select the command, so the top two bits of the word are ignored: 0x41000000 acts as
    // 01h.
    const u32 cmd = (word >> 24) & 0x3F;
    switch (cmd) {
        case 0x00:
            gpu_reset_state(0);
            return;
        case 0x01:
            // State 2 means an upload was still taking pixel data. The renderer's upload has to be
            // closed here, before the next line clears the state that tells of it.
            if (gp0_state == 2) gr_vram_upload_set_open(0);
            gp0_state = 0;
            gp0_words_collected = gp0_words_needed = 0;
            vram_write_remaining = 0;
            gpu_internal::busy_reset();
            return;
        case 0x02:
            irq1_flag = 0;
            return;
        case 0x03: {
            const u32 off = word & 1;
            // The margins are cleared only when the display goes from on to off, so the old flag
            // has to be read before it is overwritten below. Repeating 03h with the display
            // already off clears nothing.
            if (off && !display_disabled && ws_native_wide_active() && ws_clear_reveal)
                for (u32 i = 0; i < ws_fb_n && i < 4; ++i)
                    gr_wide_clear_margins(static_cast<int>(ws_fb_base[i]), 0, 512, 0, 3);
            display_disabled = off;
            return;
        }
        case 0x04:
            dma_direction = word & 3;
            return;
        case 0x05: {
            display_area_x = word & 0x3FF;
            display_area_y = word >> 10 & 0x1FF;
            // A known origin keeps its place, so the order is that of first appearance, not of
            // last use.
            if (!is_fb_origin(display_area_x)) {
                if (ws_fb_n < 4) {
                    ws_fb_base[ws_fb_n++] = display_area_x;
                } else {
                    // The list is full, so the oldest origin drops out: 320, 0, 640, 100 followed
                    // by 200 becomes 0, 640, 100, 200.
                    ws_fb_base[0] = ws_fb_base[1];
                    ws_fb_base[1] = ws_fb_base[2];
                    ws_fb_base[2] = ws_fb_base[3];
                    ws_fb_base[3] = display_area_x;
                }
            }
            gpu_timeline_note(2, static_cast<i32>(display_area_x), static_cast<i32>(display_area_y));
            return;
        }
        case 0x06:
            h_display_x1 = word & 0xFFF;
            h_display_x2 = word >> 12 & 0xFFF;
            return;
        case 0x07: {
            const u32 y1 = word & 0x3FF, y2 = word >> 10 & 0x3FF;
            const bool d24 = (display_depth & 1) != 0;
            if (y1 < y2) {
                const i32 h = static_cast<i32>(y2 - y1);
                // A new height in 24-bit mode forgets the staged upload edge and holds
                // presentation for three frames. Going from 16..256 to 16..250 changes 240 lines
                // to 234 and does this; moving the range without resizing it does not. A previous
                // height of 0 means none is known yet, so the first range is only recorded.
                if (d24 && s_d24_prev_disp_h != 0 && h != s_d24_prev_disp_h) {
                    s_d24_upload_x1 = 0;
                    s_d24_present_hold = 3;
                }
                // Recorded in 15-bit mode too, so a later 24-bit range is compared with the latest
                // height.
                s_d24_prev_disp_h = h;
            } else if (d24 && s_d24_prev_disp_h != 0) {
                s_d24_upload_x1 = 0;
                s_d24_present_hold = 3;
            }
            v_display_y1 = y1;
            v_display_y2 = y2;
            return;
        }
        case 0x08: {
            hres1 = word & 3;
            vres = word >> 2 & 1;
            video_mode = word >> 3 & 1;
            psx_video_timing_set_pal(video_mode != 0);
            const u32 depth = word >> 4 & 1;
            // Compared before the new depth is stored; the upload edge belongs to the depth it was
            // gathered under.
            if (depth != display_depth) s_d24_upload_x1 = 0;
            display_depth = depth;
            vertical_interlace = word >> 5 & 1;
            // Without interlace no field is left over, so GPUSTAT bit 13 does not stay set from
            // the earlier mode.
            if (!vertical_interlace) interlace_field = 0;
            hres2 = word >> 6 & 1;
            reverse_flag = word >> 7 & 1;
            return;
        }
        default:
            break;
    }
    if (cmd >= 0x10 && cmd <= 0x1F) {
        // All of 10h-1Fh act alike, and the low four bits pick the value. Parameters 0, 1, 6 and
        // 9-15 leave the latch as it was.
        switch (word & 0xF) {
            case 2: gpuread_latch = texture_window_value; break;
            case 3: gpuread_latch = draw_area_top << 10 | draw_area_left; break;
            case 4: gpuread_latch = draw_area_bottom << 10 | draw_area_right; break;
            case 5:
                // The offsets are signed, so each is cut to its 11-bit field: x = 3, y = -1 gives
                // 0x3FF803. Without the masks the sign bits of x would overwrite y.
                gpuread_latch = (static_cast<u32>(draw_offset_y) << 11 & 0x3FF800u) |
                                (static_cast<u32>(draw_offset_x) & 0x7FFu);
                break;
            case 7: gpuread_latch = 2; break;
            case 8: gpuread_latch = 0; break;
            default: break;
        }
        return;
    }
    if (cmd == 0x09) {
        // Lets E1 and the texture pages of polygons set the texture-disable bit; taking the
        // permission away keeps the bit until the next of them writes it.
        texture_disable_allowed = word & 1;
        return;
    }
    // 0A-0F and 20-3F: the console ignores them.
    ++gp1_unknown_count;
    if (gpu_first_report(256 + cmd))
        psx_log_info("GPU GP1 command 0x%02X (word 0x%08X) is not a display command; ignored", cmd, word);
}

// ---- GPUSTAT ----

namespace {
int s_pollhack = -1;  // read at the first need after each start-up

bool pollhack_on() {
    if (s_pollhack < 0) {
        // Only the first character counts, and an unset variable means off. The answer is cached
        // until gpu_pollhack_forget.
        const char* v = psx_env_str("PSX_POLLHACK_VBLANK");
        s_pollhack = (v && v[0] == '1') ? 1 : 0;
    }
    return s_pollhack != 0;
}
}  // namespace

// The poll hack acts on every thousandth read, so its reads are made one by one.
bool gpu_status_reads_skippable() { return !pollhack_on(); }

void gpu_pollhack_forget() { s_pollhack = -1; }

// Leaves the counter where n single reads would: from 990, 25 reads give 15. It raises no
// synthetic vblank on the wrap, so callers must first see gpu_status_reads_skippable return true.
void gpu_skip_status_reads(u64 n) { gpustat_poll_count = static_cast<u32>((gpustat_poll_count + n) % 1000); }

u32 gpu_read_gpustat() {
    // Reading has a side effect: the counter advances, and wraps on the thousandth read even with
    // the hack off.
    if (++gpustat_poll_count >= 1000) {
        gpustat_poll_count = 0;
        if (pollhack_on()) {
            ++s_pollhack_vblanks;
            // Flipped before the word is put together, so the thousandth read itself already
            // returns the new bit 31.
            lcf ^= 1;
            psx_irq_raise(0, 0);
            event_ring_record_aux(10, 16, static_cast<u32>(-1));
        }
    }
    u32 s = 0;
    s |= texpage_x & 0xF;
    s |= (texpage_y & 1) << 4;
    s |= (semi_transparency & 3) << 5;
    s |= (texpage_colors & 3) << 7;
    s |= (dither_enabled & 1) << 9;
    s |= (draw_to_display & 1) << 10;
    s |= (set_mask_bit & 1) << 11;
    s |= (check_mask_bit & 1) << 12;
    s |= (interlace_field & 1) << 13;
    s |= (reverse_flag & 1) << 14;
    s |= (texture_disable & 1) << 15;
    s |= (hres2 & 1) << 16;
    s |= (hres1 & 3) << 17;
    s |= (vres & 1) << 19;
    s |= (video_mode & 1) << 20;
    s |= (display_depth & 1) << 21;
    s |= (vertical_interlace & 1) << 22;
    s |= (display_disabled & 1) << 23;
    s |= (irq1_flag & 1) << 24;
    // These bits arrive already in place at 25-28 and depend on the current guest cycle, so two
    // reads can differ with no command between them.
    s |= gpu_internal::busy_status_bits();
    s |= (dma_direction & 3) << 29;
    s |= (lcf & 1) << 31;
    return s;
}

// ---- Display information ----

i32 gpu_display_width() {
    // For each horizontal mode, the nominal width and the video clock cycles one pixel lasts.
    static const u32 kWidths[4] = {256, 320, 512, 640}, kCycles[4] = {10, 8, 5, 4};
    const u32 def_w = hres2 ? 368 : kWidths[hres1 & 3];
    const u32 cyc = hres2 ? 7 : kCycles[hres1 & 3];
    u32 w;
    if (h_display_x1 < h_display_x2) {
        // Adding 2 and clearing the low two bits rounds to the nearest multiple of four: 2,560
        // cycles at 8 per pixel give 320, and 317 pixels become 316. A span under two pixels would
        // round to 0, hence the minimum of 4.
        w = ((h_display_x2 - h_display_x1) / cyc + 2) & ~3u;
        if (w == 0) w = 4;
    } else {
        w = def_w;
    }
    return static_cast<i32>(std::min<u32>(w, 640));
}

void gpu_get_display_info(GpuDisplayInfo* out) {
    if (!out) return;
    // Starts zeroed, so a branch below sets only the fields that differ from 0; the caller's
    // struct is written once, at the end.
    GpuDisplayInfo d{};
    d.display_x = static_cast<i32>(display_area_x);
    d.display_y = static_cast<i32>(display_area_y);
    d.depth24 = static_cast<i32>(display_depth & 1);
    d.disabled = static_cast<i32>(display_disabled);
    d.width = gpu_display_width();

    // Interlaced here follows the vertical resolution bit, not the interlace bit of 08h.
    const bool pal = video_mode & 1, interlaced = vres & 1, d24 = d.depth24 != 0;
    // The range is clipped to the visible lines, 16-256 or 20-308 for PAL. The value in centre is
    // the top plus bottom at which the picture has no vertical offset.
    const i32 first = pal ? 20 : 16, last = pal ? 308 : 256, centre = pal ? 326 : 272;
    const i32 F = pal ? 288 : 240, F2 = pal ? 576 : 480;
    const i32 y1 = static_cast<i32>(v_display_y1), y2 = static_cast<i32>(v_display_y2);
    if (y1 >= y2) {
        d.height = d.frame_height = interlaced ? 480 : 240;
    } else {
        const i32 top = std::clamp(y1, first, last), bottom = std::clamp(y2, first, last);
        // The range lies wholly outside the visible lines, as 260..300 does on NTSC, where both
        // ends clip to 256. There is no picture, but a 24-bit frame keeps its full height.
        if (bottom <= top) {
            d.frame_height = d24 ? (interlaced ? F2 : F) : 0;
        } else {
            const i32 lines = bottom - top, skipped = top - first;
            // Source rows lost above the first visible line: y1 = 10 on NTSC cuts 6.
            const i32 cut = y1 < first ? first - y1 : 0;
            const i32 offset = (top + bottom - centre) / 2;
            if (!interlaced && !d24) {
                d.height = d.frame_height = lines;
                d.screen_offset_y = offset;
            } else if (!interlaced) {
                // A 24-bit picture is placed inside a full-height frame, while a 15-bit frame is
                // just the picture. NTSC 40..232 gives frame height 240, frame top 24 and height
                // 192.
                d.frame_height = F;
                d.frame_top = std::min(skipped, F);
                d.source_top = cut;
                d.height = skipped < F ? std::min(F - d.frame_top, lines) : 0;
                d.screen_offset_y = offset;
            } else if (!d24) {
                // Each line shows two rows here. The cap is VRAM's 512 rows, which a full PAL
                // range (576) would exceed.
                d.height = d.frame_height = std::min(2 * lines, 512);
                d.screen_offset_y = 2 * offset;
            } else {
                d.frame_height = F2;
                d.frame_top = std::min(2 * skipped, F2);
                d.source_top = 2 * cut;
                d.height = 2 * skipped < F2 ? std::min(F2 - d.frame_top, 2 * lines) : 0;
                d.screen_offset_y = 2 * offset;
            }
        }
    }
    *out = d;
}

int gpu_display_is_depth24() { return static_cast<int>(display_depth & 1); }

