// GPU module state, reset, start-up, vblank and accessors. The commands are in gpu_gp0.cpp
// (GP0) and gpu_gp1.cpp (GP1 and the display), the drawing engine's busy time in gpu_busy.cpp,
// the read-out in gpu_readout.cpp, the snapshot in gpu_snapshot.cpp and the diagnostics in
// gpu_diag.cpp.
//
// Data flow. In: GP0 and GP1 words and GPUREAD/GPUSTAT reads from the bus (through its device
// table), DMA channel 2's block transfers and ordering-table walk, and the vblank from the
// interrupt controller's video timing (gpu_vblank_tick). Out: drawing and VRAM transfers to the
// renderer back end through the GpuBackend slots (the software rasterizer by default), the GPU
// interrupt (IRQ 1) and the vblank interrupt (IRQ 0), and the present request of each vblank
// through the callback the host installs (gpu_set_vblank_callback).
#include "runtime/gpu/gpu.h"

#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/gpu_ws.h"

// ---- Module state ----

u16 vram[1024 * 512];
u16 vram_write_pixels[1024 * 512];

u32 texpage_x, texpage_y, semi_transparency, texpage_colors, dither_enabled, draw_to_display,
    texture_disable, texture_window_value;
u32 set_mask_bit, check_mask_bit;
u32 rect_flip_x, rect_flip_y;
u32 texture_disable_allowed;
u32 interlace_field, reverse_flag;
u32 draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
i32 draw_offset_x, draw_offset_y;
u32 hres1, hres2, vres, video_mode, display_depth, vertical_interlace, display_disabled = 1,
    irq1_flag, dma_direction, lcf;
// These start values are repeated in gpu_reset_state; change both together.
u32 display_area_x, display_area_y, h_display_x1 = 0x200, h_display_x2 = 0xC00,
    v_display_y1 = 0x10, v_display_y2 = 0x100;
u32 gpuread_latch;
u32 gpustat_poll_count;

u32 gp0_state;
u32 gp0_cmd_buf[16];
i32 gp0_words_collected, gp0_words_needed;
u32 gp0_next_source_addr = kGpuNoSource, gp0_cmd_source_addr = kGpuNoSource;

u16 polyline_color, polyline_prev_c;
i32 polyline_prev_x, polyline_prev_y;
u32 polyline_semi_trans, polyline_has_prev;

u16 vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
u32 vram_write_remaining;
u32 vram_read_active;
u16 vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;

u32 ws_fb_base[4];
u32 ws_fb_n;

u64 gp0_write_count;
u32 gp0_opcode_count[256];
u64 gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
u64 gp1_unknown_count;

i32 s_d24_upload_x1, s_d24_present_hold, s_d24_prev_disp_h;
int s_d24_present_skip;

// An empty range: minimum at the top, maximum at the bottom, so the first offset compared replaces
// both.
i32 g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = static_cast<i32>(0x80000001u),
    g_doff_cnt_this;
i32 g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

u32 s_bg_phase_frame = 0xFFFFFFFFu;
int s_bg_phase_over;

u64 s_pollhack_vblanks;

// Reports the last vblank interval that had offsets, not necessarily the latest one. The pointers
// must not be null.
void gpu_debug_vblank_counters(u64* pollhack, i32* doff_min, i32* doff_max, i32* doff_cnt) {
    *pollhack = s_pollhack_vblanks;
    *doff_min = g_doff_min_last;
    *doff_max = g_doff_max_last;
    *doff_cnt = g_doff_cnt_last;
}

// ---- Reset ----

void gpu_reset_state(int clear_vram) {
    ws_reset_frame_state();
    ws_reset_power_on();
    if (clear_vram) {
        sw_renderer_sync();  // queued drawing still samples VRAM
        std::memset(vram, 0, sizeof vram);
        // The clear bypasses the renderer, so the whole of VRAM is marked as changed.
        gpu_vram_dirty_mark_all();
    }
    // Runs whether or not VRAM was cleared; with clear_vram 0 the back end starts on the pixels
    // already there.
    gr_init(vram);
    gp0_state = 0;
    gp0_words_collected = gp0_words_needed = 0;
    gp0_next_source_addr = gp0_cmd_source_addr = kGpuNoSource;
    std::memset(gp0_cmd_buf, 0, sizeof gp0_cmd_buf);
    polyline_color = polyline_prev_c = 0;
    polyline_prev_x = polyline_prev_y = 0;
    polyline_semi_trans = polyline_has_prev = 0;
    vram_write_x = vram_write_y = vram_write_w = vram_write_h = vram_write_col = vram_write_row = 0;
    vram_write_remaining = 0;
    vram_read_active = 0;
    vram_read_x = vram_read_y = vram_read_w = vram_read_h = vram_read_col = vram_read_row = 0;
    texpage_x = texpage_y = semi_transparency = texpage_colors = dither_enabled = draw_to_display = 0;
    set_mask_bit = check_mask_bit = 0;
    rect_flip_x = rect_flip_y = 0;
    texture_disable_allowed = 0;
    interlace_field = reverse_flag = texture_disable = 0;
    draw_area_left = draw_area_top = draw_area_right = draw_area_bottom = 0;
    draw_offset_x = draw_offset_y = 0;
    texture_window_value = 0;
    hres1 = hres2 = vres = video_mode = 0;
    // Dithering and the video standard are also held outside these globals, so the back end and
    // the video timing are told as well.
    gr_set_dither(0);
    psx_video_timing_set_pal(false);
    display_depth = vertical_interlace = 0;
    display_disabled = 1;
    irq1_flag = dma_direction = lcf = 0;
    display_area_x = display_area_y = 0;
    h_display_x1 = 0x200;
    h_display_x2 = 0xC00;
    v_display_y1 = 0x10;
    v_display_y2 = 0x100;
    gpuread_latch = 0;
    gpustat_poll_count = 0;
    s_d24_upload_x1 = s_d24_present_hold = s_d24_present_skip = s_d24_prev_disp_h = 0;
    gpu_internal::busy_reset();
}

// ---- Start-up, vblank, accessors ----

namespace {
// Not touched by gpu_reset_state, so the chosen standard survives a reset and gpu_init can put it
// back.
u32 s_power_on_video_mode;
GpuVblankCallback vblank_callback;
// Presents owed but not yet made.
int s_present_pending;
// 1 while gpu_vblank_flush_present runs the callback, so a nested flush returns at once.
int s_flushing_present;
}  // namespace

void gpu_init() {
    gpu_reset_state(1);
    gpu_pollhack_forget();
    ws_tags_clear_used();
    ws_roles_clear();
    // Has to follow the reset, which puts both the mode and the timing back to not PAL.
    video_mode = s_power_on_video_mode;
    psx_video_timing_set_pal(video_mode != 0);
}

// Takes effect now and at each later gpu_init. Any nonzero value counts as PAL.
void gpu_set_power_on_video_mode(int pal) {
    s_power_on_video_mode = video_mode = pal ? 1 : 0;
    psx_video_timing_set_pal(pal != 0);
}

void gpu_set_vblank_callback(GpuVblankCallback callback) { vblank_callback = callback; }

// Does the per-vblank bookkeeping, raises the interrupt and then presents. Under netplay the
// present is only noted here and made later by gpu_vblank_flush_present.
void gpu_vblank_tick() {
    lcf ^= 1;
    gpu_timeline_note(1, static_cast<i32>(lcf), 0);
    // With interlace on, the field is the opposite of lcf; with it off, the field keeps its last
    // value.
    if (vertical_interlace) interlace_field = lcf ? 0 : 1;
    // The skip is taken before the count goes down, so a hold of 2 skips this vblank and the next,
    // and the third one presents again.
    s_d24_present_skip = s_d24_present_hold > 0 ? 1 : 0;
    if (s_d24_present_hold > 0) --s_d24_present_hold;
    // An interval without offsets keeps the older figures; copying it would publish the empty
    // range's limits.
    if (g_doff_cnt_this > 0) {
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
        g_doff_cnt_last = g_doff_cnt_this;
    }
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = static_cast<i32>(0x80000001u);
    g_doff_cnt_this = 0;
    ws_split_trace_vblank();
    gpustat_poll_count = 0;
    mod_runtime_on_vblank();
    psx_irq_raise(0, 0);
    if (vblank_callback) {
        if (psx_netplay_active()) {
            // Stays at one however many vblanks pass before a flush, so late presents do not pile
            // up.
            if (s_present_pending <= 0) s_present_pending = 1;
        } else {
            vblank_callback();
        }
    }
}

// Makes sure one present is owed, leaves a larger count alone and returns the count from before.
int gpu_vblank_arm_deferred_present() {
    const int prev = s_present_pending;
    if (s_present_pending <= 0) s_present_pending = 1;
    return prev;
}

int gpu_vblank_present_pending() { return s_present_pending > 0 ? 1 : 0; }

// Drops what is owed without presenting, and lifts the flush guard as well.
void gpu_vblank_clear_deferred_present() {
    s_present_pending = 0;
    s_flushing_present = 0;
}

// If the guard stayed at 1, later flushes would all return at their first test. What is owed is
// kept, unlike in gpu_vblank_clear_deferred_present.
void gpu_vblank_release_present_flush_guard() { s_flushing_present = 0; }

// Makes the owed presents. The early returns leave the count as it is, so a later call tries
// again.
void gpu_vblank_flush_present() {
    if (s_flushing_present || s_present_pending <= 0) return;
    if (psx_get_in_exception()) return;
    if (psx_netplay_active()) {
        if (sio_hold_present_for_card()) return;
        // The first nonzero program counter of the three sources is looked up in the game's list
        // of places where a present must wait.
        u32 pc = psx_compiled_irq_resume_pc();
        if (!pc) pc = psx_last_irq_check_pc();
        if (!pc) pc = psx_netplay_rb_sticky_bb_pc();
        if (const PsxGameSites* g = psx_game_sites();
            g && psx_site_listed(g->present_hold_pcs, g->present_hold_pc_count, pc))
            return;
    }
    s_flushing_present = 1;
    if (vblank_callback) {
        while (vblank_callback && s_present_pending > 0) {
            // Counted down before the call, so a present the callback arms itself is not lost: 1
            // drops to 0, the callback sets 1 again and the loop runs once more. The callback
            // pointer is tested on every round because the call may remove it.
            --s_present_pending;
            vblank_callback();
        }
    } else {
        // With no callback installed the owed presents are dropped, so they do not burst out when
        // one is set later.
        s_present_pending = 0;
    }
    s_flushing_present = 0;
}

u16* gpu_get_vram() { return vram; }
u16* gpu_get_vram_ptr() { return vram; }
// 1024 x 512 pixels of 2 bytes.
u32 gpu_get_vram_bytes() { return 0x100000; }

// Reads through the back end, not the array. Outside VRAM the result is 0; a negative coordinate
// arrives as a huge unsigned value and is caught by the same test.
u16 gpu_vram_peek(u32 x, u32 y) {
    if (x >= 1024 || y >= 512) return 0;
    return gr_vram_read(static_cast<int>(x), static_cast<int>(y));
}

// A caller passes null for the values it does not want.
void gpu_get_crtc_debug(int* x1, int* x2, int* y1, int* y2, int* h1, int* h2) {
    if (x1) *x1 = static_cast<int>(h_display_x1);
    if (x2) *x2 = static_cast<int>(h_display_x2);
    if (y1) *y1 = static_cast<int>(v_display_y1);
    if (y2) *y2 = static_cast<int>(v_display_y2);
    if (h1) *h1 = static_cast<int>(hres1);
    if (h2) *h2 = static_cast<int>(hres2);
}

// Copies the current area and drawing offset; later GP0 commands do not change the copy.
void gpu_get_draw_area(GpuDrawArea* out) {
    if (!out) return;
    *out = GpuDrawArea{static_cast<int>(draw_area_left), static_cast<int>(draw_area_top),
                       static_cast<int>(draw_area_right), static_cast<int>(draw_area_bottom),
                       draw_offset_x, draw_offset_y};
}

