// GPU emulation: VRAM, the GP0 command stream, GP1 display control, status, vblank, display
// read-out, instrumentation and the register snapshot.
#pragma once

#include "psx_types.h"

// ---- GP0 / GP1 ports ----
void gpu_write_gp0(u32 word);
void gpu_set_gp0_source(u32 address);  // 0xFFFFFFFF: the next word is not from guest memory
i32 gp0_command_word_count(u8 opcode);  // words incl. the command; -1 polyline; 0 unknown
i32 gpu_gp0_command_word_count(u8 opcode);
void gpu_reset_state(int clear_vram);
void gpu_write_gp1(u32 word);
u32 gpu_read_gpustat();
// For a loop that polls GPUSTAT: the guest cycle until which the drawing engine leaves the status
// as it is (all ones while it is idle), and whether reads may be made at once rather than one by
// one; a skip of n reads counts them as read.
u64 gpu_status_steady_until();
bool gpu_status_reads_skippable();
void gpu_skip_status_reads(u64 n);
u32 gpu_read_gpuread();
// A new linked-list node begins; a node with 0 words advances the ordering-table rank.
void gpu_set_gp0_linked_list_node(u32 node_address, u32 word_count);

// ---- Start-up and vblank ----
using GpuVblankCallback = void (*)();
void gpu_init();
void gpu_set_power_on_video_mode(int pal);
void gpu_set_vblank_callback(GpuVblankCallback callback);
void gpu_vblank_tick();
int gpu_vblank_arm_deferred_present();
int gpu_vblank_present_pending();
void gpu_vblank_clear_deferred_present();
void gpu_vblank_release_present_flush_guard();
void gpu_vblank_flush_present();

// ---- Accessors ----
u16* gpu_get_vram();
u16* gpu_get_vram_ptr();
u32 gpu_get_vram_bytes();
u16 gpu_vram_peek(u32 x, u32 y);
void gpu_get_crtc_debug(int* x1, int* x2, int* y1, int* y2, int* hres1, int* hres2);
struct GpuDrawArea {
    int left, top, right, bottom, offset_x, offset_y;
};
void gpu_get_draw_area(GpuDrawArea* out);

// ---- Instrumentation ----
u32 gpu_get_opcode_count(u8 opcode);
u64 gpu_get_gp0_count();
void gpu_get_gp0_stats(u64* nop, u64* fill, u64* draw, u64* env, u64* copy);
u32 gpu_get_a0_count();
int gpu_get_a0_history(u32 index, u16* x, u16* y, u16* w, u16* h, u32* word0, u32* word1,
                       u32* words_received);
int gpu_get_a0_extra(u32 index, u32* func, u32* sp, u32* ra, u32* s1, u32 stack[10]);
int gpu_get_a0_src(u32 index, u32* s2, u32* a0, u32* a1, u32* frame);
u64 gpu_get_c0_total();
u32 gpu_get_c0_count();
int gpu_get_c0_history(u32 index, u16* x, u16* y, u16* w, u16* h, u32* func, u32* sp, u32* s1,
                       u32* word0, u32* word1, u32* words_read);
u32 gpu_get_c0_frame(u32 index);

struct GpuShadedQuadCapture {
    i32 x[4];
    i32 y[4];
    u32 colour[4];
};
void gpu_arm_shaded_quad_capture();
int gpu_get_shaded_quad_capture(const GpuShadedQuadCapture** out);

struct GpuTimelineEvent {
    u64 cycle;
    u32 frame;
    i32 a;
    i32 b;
    u8 kind;
};
void gpu_timeline_note(u8 kind, i32 a, i32 b);
int gpu_timeline_set_frozen(int frozen);
u64 gpu_timeline_total();
int gpu_timeline_get(u64 sequence, GpuTimelineEvent* out);
const char* gpu_timeline_kind_name(int kind);
// Empty and running again, as at the start of a process.
void gpu_timeline_reset_for_tests();

// GP0 capture ring (records: Gp0CaptureRecord): built without storage.
void gpu_gp0_ring_set_frozen(int frozen);
u64 gpu_gp0_ring_total();
u32 gpu_gp0_ring_capacity();
u32 gpu_gp0_ring_max_words();
u32 gpu_gp0_ring_dump_frame(u32 frame, void* out, u32 capacity);
void gpu_gp0_ring_frame_span(u32* first, u32* last);

// Ordering-table hints (kept for diagnostics).
void note_batch_ot(u32 address);
void note_batch_ot_tagged(u32 address, u32 tag);
void note_sibling_ot_hint(u32 address);
u32 batch_ot();
u32 sibling_ot_hint();

// ---- Display information and read-out ----
struct GpuDisplayInfo {
    i32 display_x;
    i32 display_y;
    i32 width;
    i32 height;
    i32 frame_height;
    i32 frame_top;
    i32 source_top;
    i32 screen_offset_y;
    i32 depth24;
    i32 disabled;
};
void gpu_get_display_info(GpuDisplayInfo* out);
i32 gpu_display_width();  // the width field of the display information alone
int gpu_display_is_depth24();
void gpu_display_pixel_rgb(const GpuDisplayInfo* info, u32 x, u32 y, u8* r, u8* g, u8* b);
void gpu_display_pixel_rgb_in(const u16* vram, const GpuDisplayInfo* info, u32 x, u32 y, u8* r,
                              u8* g, u8* b);
// Pixels 0..count-1 of display row y as packed RGB (3 bytes each), equal to the per-pixel calls.
void gpu_display_row_rgb(const GpuDisplayInfo* info, u32 y, u32 count, u8* rgb);
void gpu_display_row_rgb_in(const u16* vram, const GpuDisplayInfo* info, u32 y, u32 count, u8* rgb);
u32 gpu_display_pixel_argb(const GpuDisplayInfo* info, u32 x, u32 y);
// Display row y scaled to `count` pixels: out[k] is gpu_display_pixel_argb of pixel k * width / count.
void gpu_display_row_argb_scaled(const GpuDisplayInfo* info, u32 y, u32 width, u32 count, u32* out);
void gpu_set_screen_kind(u32 kind);

// ---- 24-bit display staging ----
u32 gpu_depth24_stage_scanout(const GpuDisplayInfo* info, u32* canvas, u32 width, u32 margin);
void gpu_depth24_present_row(const GpuDisplayInfo* info, u32 row, u32* out, u32 count);
int gpu_depth24_present_hold_tick();
void gpu_depth24_on_savestate_loaded();
void gpu_depth24_upload_span_reset();
u32 gpu_depth24_rgb_limit(u32 x, u32 count);

// ---- Register snapshot (292 bytes, little-endian) ----
// The blob ends with the textured rectangles' flip bits; a blob of the older 288-byte form,
// without them, still reads (the flips then start clear).
inline constexpr u32 kGpuSnapshotBytes = 292;
inline constexpr u32 kGpuSnapshotBytesNoFlip = 288;
struct PstCursor;
u32 gpu_snapshot_bytes();
u32 gpu_snapshot_write(void* buffer);  // null only counts; returns the bytes written
int gpu_snapshot_read(const void* bytes, u32 length);  // either form
int gpu_snapshot_validate(const void* bytes, u32 length);  // 1 when the read would take it; changes nothing
int gpu_snap_parse(PstCursor* cursor);
// Vblanks raised by the status-poll fallback, and the smallest and largest drawing offset set
// by GP0 0xE5 (with how many were set) in the last frame that set any.
void gpu_debug_vblank_counters(u64* pollhack, i32* doff_min, i32* doff_max, i32* doff_cnt);
