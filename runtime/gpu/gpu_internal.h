// GPU registers and module state shared by the GPU's own source files (GP0, GP1 and display,
// read-out, snapshot, diagnostics, widescreen engine) and its tests. Everything here belongs to
// the emulation thread.
#pragma once

#include "psx_types.h"

inline constexpr u32 kGpuNoSource = 0xFFFFFFFFu;

extern u16 vram[1024 * 512];
extern u16 vram_write_pixels[1024 * 512];

// Draw mode, mask, display status.
extern u32 texpage_x, texpage_y, semi_transparency, texpage_colors, dither_enabled,
    draw_to_display, texture_disable, texture_window_value;
extern u32 set_mask_bit, check_mask_bit;
// Draw mode bits 12 and 13: textured rectangles read their texels right to left, bottom to top.
extern u32 rect_flip_x, rect_flip_y;
// GP1(09h): whether E1's bit 11 is taken as the texture-disable bit.
extern u32 texture_disable_allowed;
extern u32 interlace_field, reverse_flag;
// Drawing area (inclusive) and offset.
extern u32 draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
extern i32 draw_offset_x, draw_offset_y;
// Display mode and geometry.
extern u32 hres1, hres2, vres, video_mode, display_depth, vertical_interlace, display_disabled,
    irq1_flag, dma_direction, lcf;
extern u32 display_area_x, display_area_y, h_display_x1, h_display_x2, v_display_y1,
    v_display_y2;
extern u32 gpuread_latch;
extern u32 gpustat_poll_count;

// GP0 collector.
extern u32 gp0_state;  // 0 idle, 1 collecting, 2 CPU-to-VRAM data, 3/4 flat/shaded polyline
extern u32 gp0_cmd_buf[16];
extern i32 gp0_words_collected, gp0_words_needed;
extern u32 gp0_next_source_addr, gp0_cmd_source_addr;

// Polylines.
extern u16 polyline_color, polyline_prev_c;
extern i32 polyline_prev_x, polyline_prev_y;
extern u32 polyline_semi_trans, polyline_has_prev;

// Transfers.
extern u16 vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col,
    vram_write_row;
extern u32 vram_write_remaining;
extern u32 vram_read_active;
extern u16 vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;

// Displayed frame buffers: distinct display X origins, oldest first.
extern u32 ws_fb_base[4];
extern u32 ws_fb_n;

// Counters.
extern u64 gp0_write_count;
extern u32 gp0_opcode_count[256];
extern u64 gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
extern u64 gp1_unknown_count;  // GP1 commands the console ignores

// 24-bit display staging.
extern i32 s_d24_upload_x1, s_d24_present_hold, s_d24_prev_disp_h;
extern int s_d24_present_skip;

// Draw-offset statistics of this frame and of the last frame that had any.
extern i32 g_doff_min_this, g_doff_max_this, g_doff_cnt_this;
extern i32 g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

// Background-phase bookkeeping for the widescreen presentation.
extern u32 s_bg_phase_frame;
extern int s_bg_phase_over;

// Synthetic vblanks raised by the GPUSTAT poll hack.
extern u64 s_pollhack_vblanks;

// One of the displayed frame buffers begins at VRAM column x.
inline bool is_fb_origin(u32 x) {
    for (u32 i = 0; i < ws_fb_n && i < 4; ++i)
        if (ws_fb_base[i] == x) return true;
    return false;
}

// The vblank poll hack's switch is read again at the next need (each start-up).
void gpu_pollhack_forget();

namespace gpu_internal {

// ---- The drawing engine's busy time (gpu_busy.cpp) ----
// Words of the command FIFO.
inline constexpr u32 k_fifo_words = 16;
// A command waiting in the FIFO behind the drawing in progress: the cycle the engine takes it.
struct GpuQueued {
    u64 start;
    u32 words;
};
// The engine draws from `begin` to `end` (guest cycles); outside that span it is idle, so a count
// that went back before `begin` (a restore) finds it idle too.
struct GpuBusy {
    u64 begin, end;
    GpuQueued queue[k_fifo_words];
    u32 queued;
};
extern GpuBusy g_gpu_busy;

// Idle, the FIFO empty (reset, GP1 01, a state load).
void busy_reset();
// The command just collected in gp0_cmd_buf (its opcode `op`) is handed to the engine.
void busy_take_command(u8 op);
// One segment of a polyline, vertices with the offset applied, of `words` FIFO words.
void busy_take_segment(i32 xa, i32 ya, i32 xb, i32 yb, u32 words);
// Cycles the engine takes to draw the command in gp0_cmd_buf (its opcode `op`); 0 for commands
// that draw nothing.
u64 draw_cycles(u8 op);
// GPUSTAT bits 25-28 at the current guest cycle.
u32 busy_status_bits();

}  // namespace gpu_internal

// ---- Diagnostics the commands feed (gpu_diag.cpp) ----
inline constexpr u32 kGpuNoCapture = 0xFFFFFFFFu;
// History slots of the upload and the read-back in progress, or kGpuNoCapture.
extern u32 a0_capture_slot;      // below 128 while an upload is recorded
extern u32 c0_capture_slot_fwd;  // below 256 while a read-back is recorded
extern int sq_cap_armed;         // shaded quads are being captured
void gpu_diag_upload_open(int x, int y, int w, int h);
void gpu_diag_upload_word(u32 word);
void gpu_diag_readback_open(int x, int y, int w, int h);
void gpu_diag_readback_word(u32 word);  // closes the record when the read-back is done
void gpu_diag_shaded_quad(const int x[4], const int y[4], const u32 colour[4]);
// True the first time a GP0 opcode (0-255) or GP1 command (256 + command) is reported ignored.
bool gpu_first_report(u32 bit);

// 15-bit colour from a 24-bit GP0 colour 0xBBGGRR.
inline u16 gpu_color15(u32 w) {
    return static_cast<u16>((w >> 3 & 0x1F) | (w >> 11 & 0x1F) << 5 | (w >> 19 & 0x1F) << 10);
}
