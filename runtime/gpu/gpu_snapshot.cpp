// The GPU register snapshot: 292 bytes (288 in the older form without the rectangle flips),
// little-endian, checked whole before anything applies.
#include <cstring>

#include "runtime/bus/pst_cursor.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"

// ---- Register snapshot ----

namespace {

// Every field of the blob, in blob order.
struct GpuSnapFields {
    // Index here is the index into kRegs and kRegMax, so the byte offset of register i is 4 * i:
    // gp0_state is regs[35], at byte 140. The u16 poly_color at 224 leaves poly_x at the unaligned
    // offset 226, which is why the blob is read field by field and not copied over this struct.
    u32 regs[36];  // texpage_x .. gp0_state
    u32 cmd[16];
    u32 collected, needed, next_src, cmd_src;
    u16 poly_color;
    u32 poly_x, poly_y;
    u16 poly_prev_c;
    u32 poly_semi, poly_has_prev;
    u16 wr[6];
    u32 wr_remaining, rd_active;
    u16 rd[6];
    u32 d24_x1, d24_word, d24_prev_h;
    u32 rect_flip;  // bit 0 X, bit 1 Y, bit 2 texture disable allowed; 0 when the blob predates them
};

// The order is the blob format. Moving an entry changes what stored snapshots mean, and it must
// stay in step with kRegMax and with the literal indices in snap_check: 16 and 17 for the signed
// drawing offsets, 35 for gp0_state.
u32* const kRegs[36] = {
    &texpage_x, &texpage_y, &semi_transparency, &texpage_colors, &dither_enabled,
    &draw_to_display, &texture_disable, &texture_window_value, &set_mask_bit, &check_mask_bit,
    &interlace_field, &reverse_flag, &draw_area_left, &draw_area_top, &draw_area_right,
    &draw_area_bottom, reinterpret_cast<u32*>(&draw_offset_x), reinterpret_cast<u32*>(&draw_offset_y),
    &hres1, &hres2, &vres, &video_mode, &display_depth, &vertical_interlace, &display_disabled,
    &irq1_flag, &dma_direction, &lcf, &display_area_x, &display_area_y, &h_display_x1,
    &h_display_x2, &v_display_y1, &v_display_y2, &gpuread_latch, &gp0_state,
};
// Same order as GpuSnapFields::wr: x, y, width, height, column, row. snap_check unpacks wr[0] to
// wr[5] by these positions, and kRead follows the same scheme for rd.
u16* const kWrite[6] = {&vram_write_x, &vram_write_y, &vram_write_w, &vram_write_h, &vram_write_col, &vram_write_row};
u16* const kRead[6] = {&vram_read_x, &vram_read_y, &vram_read_w, &vram_read_h, &vram_read_col, &vram_read_row};

// Largest value each register of kRegs can hold (offsets are checked separately).
const u32 kRegMax[36] = {
    15, 1, 3, 3, 1, 1, 1, 0xFFFFF, 1, 1, 1, 1, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0, 0,
    3, 1, 1, 1, 1, 1, 1, 1, 3, 1, 0x3FF, 0x1FF, 0xFFF, 0xFFF, 0x3FF, 0x3FF, 0xFFFFFFFFu, 4,
};

// Reads in the exact order gpu_snapshot_write emits; the two must change together. The read stands
// to the left of && so that it still runs after an earlier failure, while ok, once false, stays
// false.
bool snap_read_fields(PstCursor* c, GpuSnapFields* f) {
    bool ok = true;
    for (u32& r : f->regs) ok = pst_r_u32(c, &r) && ok;
    for (u32& w : f->cmd) ok = pst_r_u32(c, &w) && ok;
    ok = pst_r_u32(c, &f->collected) && ok;
    ok = pst_r_u32(c, &f->needed) && ok;
    ok = pst_r_u32(c, &f->next_src) && ok;
    ok = pst_r_u32(c, &f->cmd_src) && ok;
    ok = pst_r_u16(c, &f->poly_color) && ok;
    ok = pst_r_u32(c, &f->poly_x) && ok;
    ok = pst_r_u32(c, &f->poly_y) && ok;
    ok = pst_r_u16(c, &f->poly_prev_c) && ok;
    ok = pst_r_u32(c, &f->poly_semi) && ok;
    ok = pst_r_u32(c, &f->poly_has_prev) && ok;
    for (u16& v : f->wr) ok = pst_r_u16(c, &v) && ok;
    ok = pst_r_u32(c, &f->wr_remaining) && ok;
    ok = pst_r_u32(c, &f->rd_active) && ok;
    for (u16& v : f->rd) ok = pst_r_u16(c, &v) && ok;
    ok = pst_r_u32(c, &f->d24_x1) && ok;
    ok = pst_r_u32(c, &f->d24_word) && ok;
    ok = pst_r_u32(c, &f->d24_prev_h) && ok;
    // The flips are read if four more bytes remain. The 288-byte form ends before them, so the
    // field keeps the value the caller gave it; both callers zero the struct first, which makes
    // the flips clear.
    if (ok && pst_room(c, 4)) ok = pst_r_u32(c, &f->rect_flip);
    return ok;
}

// Why the fields cannot be applied, or null when they are consistent.
const char* snap_check(const GpuSnapFields& f) {
    for (int i = 0; i < 36; ++i) {
        if (i == 16 || i == 17) {
            // Offsets are stored as the u32 image of a signed value, -16 being 0xFFFFFFF0, so they
            // need a signed test against the 11-bit range and not the unsigned table limit.
            const i32 off = static_cast<i32>(f.regs[i]);
            if (off < -1024 || off > 1023) return "drawing offset out of range";
        } else if (f.regs[i] > kRegMax[i]) {
            return "register out of range";
        }
    }
    const u32 state = f.regs[35];
    const i32 collected = static_cast<i32>(f.collected), needed = static_cast<i32>(f.needed);
    if (collected < 0 || collected > 16 || needed < 0 || needed > 16) return "command word count out of range";
    // In state 1 a command is partly collected: its first word is in and at least one is still
    // owed. 3 of 12 words passes, 12 of 12 is refused.
    if (state == 1 && (collected < 1 || needed > 12 || collected >= needed))
        return "command collector inconsistent";
    if (f.poly_has_prev > 3 || f.poly_semi > 1) return "polyline state out of range";
    const i32 px = static_cast<i32>(f.poly_x), py = static_cast<i32>(f.poly_y);
    if (px < -4096 || px > 4095 || py < -4096 || py > 4095) return "polyline vertex out of range";
    const u32 wx = f.wr[0], wy = f.wr[1], ww = f.wr[2], wh = f.wr[3], wc = f.wr[4], wrow = f.wr[5];
    if (wx > 1023 || wy > 511 || ww > 1024 || wh > 512) return "upload rectangle out of range";
    // During an upload the rectangle, the position and the words left describe the same progress,
    // so they are checked against each other and not just against their ranges.
    if (state == 2) {
        if (ww == 0 || wh == 0 || wc >= ww || wrow >= wh) return "upload position outside its rectangle";
        const u32 done = wrow * ww + wc;
        // Each data word carries two pixels, so between words an even number of pixels is done.
        if (done & 1) return "upload position not at a word boundary";
        // The total is rounded up for an odd pixel count. A 3 x 3 upload has 9 pixels, so 5 words;
        // after one word done is 2, and 5 - 1 = 4 must remain.
        if (f.wr_remaining != (ww * wh + 1) / 2 - done / 2) return "upload word count inconsistent";
    } else {
        if (f.wr_remaining != 0) return "upload word count without an upload";
        if (wc > 1024 || wrow > 512) return "upload position out of range";
    }
    const u32 rx = f.rd[0], ry = f.rd[1], rw = f.rd[2], rh = f.rd[3], rc = f.rd[4], rrow = f.rd[5];
    if (f.rd_active > 1 || rx > 1023 || ry > 511 || rw > 1024 || rh > 512) return "read-back rectangle out of range";
    if (f.rd_active && (rw == 0 || rh == 0 || rc >= rw || rrow >= rh)) return "read-back position outside its rectangle";
    // With no read-back active, the leftover position gets a plain range check and may lie outside
    // its rectangle.
    if (!f.rd_active && (rc > 1024 || rrow > 513)) return "read-back position out of range";
    if (f.d24_x1 > 1024 || f.d24_prev_h > 1023) return "24-bit staging out of range";
    if (f.rect_flip > 7) return "rectangle flip and texture-disable bits out of range";
    return nullptr;
}

// Has no failure path, so it must run after snap_check has accepted the fields; that is what keeps
// a refused blob from leaving the registers half replaced.
void snap_apply(const GpuSnapFields& f) {
    for (int i = 0; i < 36; ++i) *kRegs[i] = f.regs[i];
    // The size comes from the destination, which must therefore not be larger than the 16 words of
    // f.cmd.
    std::memcpy(gp0_cmd_buf, f.cmd, sizeof gp0_cmd_buf);
    gp0_words_collected = static_cast<i32>(f.collected);
    gp0_words_needed = static_cast<i32>(f.needed);
    gp0_next_source_addr = f.next_src;
    gp0_cmd_source_addr = f.cmd_src;
    polyline_color = f.poly_color;
    polyline_prev_x = static_cast<i32>(f.poly_x);
    polyline_prev_y = static_cast<i32>(f.poly_y);
    polyline_prev_c = f.poly_prev_c;
    polyline_semi_trans = f.poly_semi;
    polyline_has_prev = f.poly_has_prev;
    for (int i = 0; i < 6; ++i) *kWrite[i] = f.wr[i];
    vram_write_remaining = f.wr_remaining;
    vram_read_active = f.rd_active;
    for (int i = 0; i < 6; ++i) *kRead[i] = f.rd[i];
    s_d24_upload_x1 = static_cast<i32>(f.d24_x1);
    // Two encodings share this word. Bit 9 set means bit 8 holds the skip flag: 0x305 gives hold
    // 5, skip 1, and 0x205 gives hold 5, skip 0. With bit 9 clear, skip is 1 when any of the low
    // nine bits is set: 0x5 gives hold 5, skip 1, and 0 gives 0, 0.
    const u32 j = f.d24_word;
    s_d24_present_hold = static_cast<i32>(j & 0xFF);
    s_d24_present_skip = (j & 0x200) ? static_cast<int>((j >> 8) & 1) : ((j & 0x1FF) != 0 ? 1 : 0);
    s_d24_prev_disp_h = static_cast<i32>(f.d24_prev_h);
    rect_flip_x = f.rect_flip & 1;
    rect_flip_y = f.rect_flip >> 1 & 1;
    texture_disable_allowed = f.rect_flip >> 2 & 1;
    // A restored blob describes a new transfer state; the diagnostic capture slots do not apply.
    a0_capture_slot = kGpuNoCapture;
    c0_capture_slot_fwd = kGpuNoCapture;
}

}  // namespace

// With a null buffer the same code runs on a counting cursor and stores nothing, so the reported
// size follows the field list by itself. A non-null buffer must hold kGpuSnapshotBytes. The longer
// form, with the flips, is what gets written.
u32 gpu_snapshot_write(void* buffer) {
    PstCursor c = buffer ? pst_writer(buffer, kGpuSnapshotBytes) : pst_counter();
    for (u32* r : kRegs) pst_w_u32(&c, *r);
    for (u32 w : gp0_cmd_buf) pst_w_u32(&c, w);
    pst_w_u32(&c, static_cast<u32>(gp0_words_collected));
    pst_w_u32(&c, static_cast<u32>(gp0_words_needed));
    pst_w_u32(&c, gp0_next_source_addr);
    pst_w_u32(&c, gp0_cmd_source_addr);
    pst_w_u16(&c, polyline_color);
    pst_w_u32(&c, static_cast<u32>(polyline_prev_x));
    pst_w_u32(&c, static_cast<u32>(polyline_prev_y));
    pst_w_u16(&c, polyline_prev_c);
    pst_w_u32(&c, polyline_semi_trans);
    pst_w_u32(&c, polyline_has_prev);
    for (u16* v : kWrite) pst_w_u16(&c, *v);
    pst_w_u32(&c, vram_write_remaining);
    pst_w_u32(&c, vram_read_active);
    for (u16* v : kRead) pst_w_u16(&c, *v);
    pst_w_u32(&c, static_cast<u32>(s_d24_upload_x1));
    const u32 hold = static_cast<u32>(s_d24_present_hold);
    // The 2 shifted left by 8 is bit 9, the mark snap_apply looks for before trusting bit 8. Hold
    // 5 with skip set becomes 0x305, without it 0x205.
    pst_w_u32(&c, hold | ((((hold >> 8) & 0xFF) | (s_d24_present_skip ? 1u : 0u) | 2u) << 8));
    pst_w_u32(&c, static_cast<u32>(s_d24_prev_disp_h));
    pst_w_u32(&c, (rect_flip_x & 1) | (rect_flip_y & 1) << 1 | (texture_disable_allowed & 1) << 2);
    return c.count;
}

u32 gpu_snapshot_bytes() { return gpu_snapshot_write(nullptr); }

// Reads from the caller's cursor and restores the registers alone; the video timing, renderer and
// wide-screen state are brought in line by gpu_snapshot_read. Nothing is applied until both the
// read and the check succeed.
int gpu_snap_parse(PstCursor* cursor) {
    if (!cursor) return 0;
    GpuSnapFields f{};
    if (!snap_read_fields(cursor, &f)) {
        psx_log_error("GPU snapshot refused: blob is shorter than %u bytes", kGpuSnapshotBytesNoFlip);
        return 0;
    }
    if (const char* why = snap_check(f)) {
        psx_log_error("GPU snapshot refused: %s", why);
        return 0;
    }
    snap_apply(f);
    return 1;
}

namespace {
// An exact match is needed because snap_read_fields would take 290 bytes as the older form and
// ignore the last two.
bool snap_length_ok(u32 length) { return length == kGpuSnapshotBytes || length == kGpuSnapshotBytesNoFlip; }
}  // namespace

// Works on a local copy, so it answers whether gpu_snapshot_read would accept the blob without
// changing GPU state or logging a reason.
int gpu_snapshot_validate(const void* bytes, u32 length) {
    if (!bytes || !snap_length_ok(length)) return 0;
    PstCursor c = pst_reader(bytes, length);
    GpuSnapFields f{};
    return snap_read_fields(&c, &f) && !snap_check(f) ? 1 : 0;
}

int gpu_snapshot_read(const void* bytes, u32 length) {
    if (!bytes) {
        psx_log_error("GPU snapshot refused: no data");
        return 0;
    }
    if (!snap_length_ok(length)) {
        psx_log_error("GPU snapshot refused: %u bytes, expected %u or %u", length, kGpuSnapshotBytes,
                      kGpuSnapshotBytesNoFlip);
        return 0;
    }
    PstCursor c = pst_reader(bytes, length);
    if (!gpu_snap_parse(&c)) return 0;
    // From here on, state derived from the registers is rebuilt. It has to follow the parse, since
    // these calls take their arguments from the globals just restored.
    psx_video_timing_set_pal(video_mode != 0);
    ws_reset_frame_state();
    ws_tags_clear_used();
    gr_set_draw_area(static_cast<int>(draw_area_left), static_cast<int>(draw_area_top),
                     static_cast<int>(draw_area_right), static_cast<int>(draw_area_bottom));
    gr_set_dither(static_cast<int>(dither_enabled));
    // A blob taken in the middle of an upload (state 2) leaves the transfer open, so the next GP0
    // words continue it.
    gr_vram_upload_set_open(gp0_state == 2 ? 1 : 0);
    ws_nw_sync_target();
    // The blob holds no drawing time: the engine starts idle.
    gpu_internal::busy_reset();
    return 1;
}
