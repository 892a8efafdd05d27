// The commands the emulation thread hands to the GL render thread: one ring record each, with
// an op number, a header tag and a payload. The recorders write these payloads and gl_rth_exec
// reads them. All fields are little-endian 32-bit words (floats IEEE single); a 16-bit argument
// (a 15-bit colour, a CLUT coordinate, a texture-page word, a VRAM pixel) is zero-extended.
#pragma once

#include <atomic>
#include <cstddef>

#include "psx_types.h"
#include "runtime/render/gl_renderer.h"

// Op 0 belongs to the ring itself (padding, frame ends).
enum GlRtOp : u16 {
    RTOP_SET_SEMI_TRANSPARENCY = 1,
    RTOP_SET_MASK_BITS = 2,
    RTOP_SET_TEXTURE_WINDOW = 3,
    RTOP_SET_COLOR_MODULATION = 4,
    RTOP_SET_PRECISE_TRIANGLE = 5,
    RTOP_SET_PERSPECTIVE_TRIANGLE = 6,
    RTOP_FILL_RECT = 7,
    RTOP_COPY_RECT = 8,
    RTOP_DRAW_FLAT_TRIANGLE = 9,
    RTOP_DRAW_GOURAUD_TRIANGLE = 10,
    RTOP_DRAW_TEXTURED_TRIANGLE = 11,
    RTOP_DRAW_SHADED_TEXTURED_TRIANGLE = 12,
    RTOP_DRAW_FLAT_RECT = 13,
    RTOP_DRAW_TEXTURED_RECT = 14,
    RTOP_DRAW_TEXTURED_RECT_SCALED = 15,
    RTOP_DRAW_LINE = 16,
    RTOP_DRAW_SHADED_LINE = 17,
    RTOP_VRAM_WRITE = 18,
    RTOP_VRAM_TRANSFER_IN = 19,
    RTOP_SET_DRAW_AREA = 20,
    RTOP_SET_DRAW_OFFSET = 21,
    RTOP_WIDE_CONFIGURE = 22,
    RTOP_WIDE_SET_VIEW = 23,
    RTOP_WIDE_SET_TARGET = 24,
    RTOP_WIDE_DISABLE_TARGET = 25,
    RTOP_WIDE_CLEAR = 26,
    RTOP_WIDE_CLEAR_MARGINS = 27,
    RTOP_DRAW_PROJECTED_TRIANGLE = 28,
    RTOP_NOTE_WIDE_TRIANGLE_RECOVERY = 29,
    RTOP_SET_INTERPOLATION_SUSPENDED = 30,
    RTOP_PRESENT_VRAM = 31,
    RTOP_PRESENT_WIDE = 32,
    RTOP_WIDE_PRESENT_STATE = 33,
    RTOP_FBO_PEEK = 34,
    RTOP_RESERVED_35 = 35,  // no recorder; the executor ignores it
    RTOP_DYN_STEP = 36,
    RTOP_FRAME_MARK = 37,
    RTOP_FG_SOURCE = 38,
    RTOP_SET_DEPTH_TRIANGLE = 39,
    RTOP_HD_TEXTURE_NOTE = 40,
    RTOP_SET_DITHER = 41,
    RTOP_WIDE_FEEDBACK_RECT = 42,
};
constexpr int kGlRtOpLast = 42;

// ---- Header tag: the widescreen class of a draw primitive, taken when it is recorded ----
// Only the draw commands (ops 9 to 17 and 28) carry a nonzero tag; it stays below 16 (the ring's
// frame-end record uses the top bit).
constexpr u16 kRtTagPrim = 1u;          // the primitive was classified
constexpr u16 kRtTagTagged = 2u;        // tagged by the widescreen engine
constexpr u16 kRtTagBackdropMask = 0xCu;  // backdrop phase 0 to 3, shifted left by 2
constexpr int kRtTagBackdropShift = 2;

// ---- Payloads, field by field ----
struct RtpSemi {  // op 1
    i32 enabled, mode;
};
struct RtpMaskBits {  // op 2
    i32 set_mask, check_mask;
};
struct RtpTextureWindow {  // op 3: mask x bits 0-4, mask y 5-9, offset x 10-14, offset y 15-19
    u32 word;
};
struct RtpColorModulation {  // op 4
    i32 r, g, b, raw;
};
struct RtpPreciseTriangle {  // op 5: 16.16 fixed point; enable recorded unvalidated
    i32 enable, x0, y0, x1, y1, x2, y2;
};
struct RtpWeights3 {  // ops 6 (perspective weights) and 39 (depths); enable recorded unvalidated
    i32 enable;
    float a, b, c;
};
struct RtpRect {  // ops 7 (fill) and 13 (flat rect)
    i32 x, y, w, h;
    u32 colour;
};
struct RtpCopyRect {  // op 8
    i32 src_x, src_y, dst_x, dst_y, w, h;
};
struct RtpFlatTriangle {  // op 9
    i32 x0, y0, x1, y1, x2, y2;
    u32 colour;
};
struct RtpGouraudVertex {
    i32 x, y;
    u32 colour;
};
struct RtpGouraudTriangle {  // op 10
    RtpGouraudVertex v[3];
};
struct RtpTexVertex {
    i32 x, y, u, v;
};
struct RtpTexturedTriangle {  // op 11
    RtpTexVertex v[3];
    u32 clut_x, clut_y, texpage;
};
struct RtpShadedTexVertex {
    i32 x, y, u, v;
    u32 rgb;
};
struct RtpShadedTexturedTriangle {  // op 12
    RtpShadedTexVertex v[3];
    u32 clut_x, clut_y, texpage;
    i32 raw;
};
struct RtpTexturedRect {  // op 14
    i32 x, y, w, h, u, v;
    u32 clut_x, clut_y, texpage;
};
struct RtpTexturedRectScaled {  // op 15
    i32 x, y, w, h, u0, v0, u1, v1;
    u32 clut_x, clut_y, texpage;
};
struct RtpLine {  // op 16
    i32 x0, y0, x1, y1;
    u32 colour;
};
struct RtpShadedLine {  // op 17
    i32 x0, y0;
    u32 c0;
    i32 x1, y1;
    u32 c1;
};
struct RtpVramWrite {  // op 18
    i32 x, y;
    u32 pixel;
};
struct RtpUpload {  // op 19: followed by w * h 16-bit pixels, row after row (none when w or h <= 0)
    i32 x, y, w, h;
};
struct RtpDrawArea {  // op 20
    i32 x1, y1, x2, y2;
};
struct RtpXY {  // op 21 (draw offset)
    i32 x, y;
};
struct RtpWideConfigure {  // op 22
    i32 width, offset;
};
struct RtpWideView {  // op 23
    i32 enabled, shift, pad_left, pad_right;
};
struct RtpWord {  // ops 24 (target base), 25 (0), 29, 30, 37 (0), 41
    i32 value;
};
struct RtpWideClear {  // op 26
    i32 base, y, h;
    u32 colour;
};
struct RtpWideClearMargins {  // op 27
    i32 base, y, h;
    u32 colour;
    i32 flags;
};
struct RtpProjectedTriangle {  // op 28
    GlProjectedVertex v[3];
    u32 texpage;  // attributes, 9 bits
    u32 clut_x, clut_y;
    i32 raw, semi, perspective;  // semi -1: opaque
};
// Ops 31 and 32: the present arguments with an overlay snapshot. Images 0 on-screen text,
// 1 volume, 2 rewind panel, 3 menu; their ARGB pixels follow in that order from byte 80 for
// each image in the mask. Op 31 carries {x, y, w, h, linear, force_4_3}, op 32 {base, y, h,
// linear}: argument i is payload word 11 + i.
struct RtpPresent {
    i32 needs_present, image_mask;
    i32 widths[4], heights[4];
    float slide;
    i32 args[8];
    i32 nargs;
};
constexpr int kRtpPresentArgWord = 11;
struct RtpPresentState {  // op 33
    i32 flat_backdrop, viewport_w, bg_full;
};
struct RtpFboPeek {  // op 34: the caller's buffer receives w * h 16-bit pixels
    i32 x, y, w, h;
    u64 dst;
};
struct RtpDynStep {  // op 36: the display as it was when recorded
    i32 scale, disp_disabled, disp_x, disp_y, disp_w, disp_h;
};
struct RtpFgSource {  // op 38: layout owned by frame generation
    u32 words[21];
};
struct RtpHdNote {  // op 40
    i32 type, a, b, c, d, e, f;
};
struct RtpWideFeedback {  // op 42: the wide_feedback_rect arguments in order
    i32 src_base, sx, sy, dx, dy, w, h, r, g, b, raw, mode;
};

static_assert(sizeof(RtpSemi) == 8 && sizeof(RtpMaskBits) == 8 && sizeof(RtpTextureWindow) == 4 &&
                  sizeof(RtpColorModulation) == 16 && sizeof(RtpPreciseTriangle) == 28 && sizeof(RtpWeights3) == 16 &&
                  sizeof(RtpRect) == 20 && sizeof(RtpCopyRect) == 24 && sizeof(RtpFlatTriangle) == 28 &&
                  sizeof(RtpGouraudTriangle) == 36 && sizeof(RtpTexturedTriangle) == 60 &&
                  sizeof(RtpShadedTexturedTriangle) == 76 && sizeof(RtpTexturedRect) == 36 &&
                  sizeof(RtpTexturedRectScaled) == 44 && sizeof(RtpLine) == 20 && sizeof(RtpShadedLine) == 24 &&
                  sizeof(RtpVramWrite) == 12 && sizeof(RtpUpload) == 16 && sizeof(RtpDrawArea) == 16 &&
                  sizeof(RtpXY) == 8 && sizeof(RtpWideConfigure) == 8 && sizeof(RtpWideView) == 16 &&
                  sizeof(RtpWord) == 4 && sizeof(RtpWideClear) == 16 && sizeof(RtpWideClearMargins) == 20 &&
                  sizeof(GlProjectedVertex) == 64 && sizeof(RtpProjectedTriangle) == 216 && sizeof(RtpPresent) == 80 &&
                  sizeof(RtpPresentState) == 12 && sizeof(RtpFboPeek) == 24 && sizeof(RtpDynStep) == 24 &&
                  sizeof(RtpFgSource) == 84 && sizeof(RtpHdNote) == 28 && sizeof(RtpWideFeedback) == 48,
              "render-thread payload layouts");

// The payload size of a fixed-size op; -1 for the variable ones (19, 31, 32) and 0 for ops
// without a payload or without a recorder.
int gl_rt_payload_size(int op);

// The payload of an upload of w x h pixels: 16 bytes when w or h is 0 or less; the pixels
// behind the rectangle otherwise. 0 when the rectangle is larger than VRAM (such an upload is
// never recorded). Computed in 64 bits.
inline u64 gl_rt_upload_payload(int w, int h) {
    if (w <= 0 || h <= 0) return sizeof(RtpUpload);
    if (w > 1024 || h > 512) return 0;
    return sizeof(RtpUpload) + 2ull * static_cast<u64>(w) * static_cast<u64>(h);
}

// ---- Recorder (emulation thread) ----
// The recording table the GPU facade draws through while the render thread runs.
struct GpuBackend;
extern const GpuBackend GL_RT_BACKEND;
// The header tag of a draw primitive being recorded now.
u16 rth_draw_tag();
// Whether a recording entry records now (thread on, caller not the render thread, context not
// held, and the display not in 24-bit mode); records a changed widescreen presentation state
// (op 33) ahead of the caller's command.
int rth_recording();
// The take-back step: drains the ring and takes the context onto the caller with the reason,
// then binds the public VRAM image. Nothing when the thread is off, on the render thread or
// while the context is held.
void rth_take_back(const char* reason);
// The recorders of ops 28 (1 recorded, 0 refused: the caller takes the context back with
// "projected_oversize" and draws) and of the one-word commands.
int rth_record_projected(const GlProjectedVertex v[3], int tpage, int clut_x, int clut_y, int raw, int semi,
                         int perspective);
int rth_record_word(GlRtOp op, i32 value);
// Seeds the mirror from the live state and resets the recorded presentation state (start, and
// each time a held context is given back).
void rth_mirror_seed();
// Points s_vram, the software rasterizer and the texture-pack tracker at an image.
void rth_bind_vram(u16* image);
// The texture-pack note by type (1 upload tracked, 2 upload begins, 3 copy begins from e, f to
// a, b of size c, d, 4 copy ends, otherwise invalidate a, b, c, d); what op 40 runs.
void gl_rt_hd_note(int type, int a, int b, int c, int d, int e, int f);

// Recorder state: mirror of what later recorded operations and queries depend on.
extern i32 s_rthm_scale;
extern i32 s_rthm_area[4];
extern i32 s_rthm_wide_w, s_rthm_wide_off;
extern i32 s_rthm_base[4];
extern i32 s_rthm_cur;
extern i32 s_rthe_flat_bd, s_rthe_vp_w, s_rthe_bg_full;
// The two VRAM images while the thread runs: the GPU's public one and the render thread's.
extern u16* s_rth_vram_pub;
extern u16* s_rth_vram_priv;

// ---- Executor (render thread) ----
struct rt_record_header;
// The ring's execute callback: runs one command (op 1 to 42) on the render thread.
void gl_rth_exec(void* user, const rt_record_header* header, const void* payload);
// Copies of recorded state the GL draw path reads on the render thread.
extern i32 s_rthx_prim, s_rthx_tagged, s_rthx_backdrop;
extern i32 s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full;
extern i32 s_dyn_rth_disp[5], s_dyn_rth_disp_valid;
// Frame-cost measurement, opened at the first command of a frame and closed by op 37 (the
// executor's), paused and resumed around presents by the control code.
extern i32 s_rthf_want, s_rthf_open, s_rthf_taint, s_rthf_paused, s_rthf_has_q, s_rthf_qok;
extern u64 s_rthf_excl, s_rthf_t0, s_rthf_idle0, s_rthf_swap0, s_rthf_swap_ns;
extern u64 s_rthf_pause_t0, s_rthf_pause_swap;
extern u32 s_rthf_q[8][4];   // 8 frame slots of 4 time-elapsed query segments
extern i32 s_rthf_nseg[8];   // segments used per slot
extern u64 s_rthf_slot_cpu[8];
extern u64 s_rthf_head, s_rthf_tail;  // slot counters; a slot is counter & 7
extern std::atomic<u64> s_rthf_frames, s_rthf_cpu_ns, s_rthf_gpu_ns, s_rthf_gpu_frames, s_rthf_cost_ns,
    s_rthf_dropped;
extern double s_fg_real_ema, s_fg_real_gpu_ema;  // smoothed CPU and GPU seconds per frame
// Clock of the measurement: performance counter in ns.
u64 rthf_clock_ns();
// Deletes the measurement's queries (when a context is current) and forgets them.
void rthf_forget_context();

// Runs one command as the executor does (frame generation's replay of a recorded list).
void gl_rth_dispatch(int op, const void* payload, u32 length);

// Supplied by the present and control code, called by the executor:
// ops 31 and 32, the present decision (shown, skipped as stale, or followed by generated frames);
void gl_rth_present_cmd(int op, const void* payload, u32 length);
// step 4 of every record while frame generation is on (s_fg_on);
void gl_rth_fg_capture(const rt_record_header* header, const void* payload);
extern i32 s_fg_on;
// Frame generation's flags (its control entries set them; tests do until those exist), rates,
// hold, the run's flags and the counters other threads read.
extern i32 s_fg_force, s_fg_reproject;
extern std::atomic<double> s_fg_guest_hz, s_fg_refresh_hz;
extern std::atomic<u64> s_fg_hold_until;
extern std::atomic<const char*> s_fg_hold_reason;
extern i32 s_fg_capture_real, s_fg_real_kept, s_fg_presenting, s_fg_replay_objects_only;
extern std::atomic<u64> s_fg_generated, s_fg_real, s_fg_last_gen_ns;
// Pauses the frame-cost measurement (its GPU query segment ends) so that work done meanwhile,
// a generated frame, is not charged to the guest frame; rthf_resume ends the pause.
void rthf_pause();
// resumes a paused measurement (before op 37 closes it).
void rthf_resume();
// The live scale switch (op 36 runs it with s_dyn_rth_disp valid); 1 when the surface is at
// the scale, 0 when refused or deferred.
int dyn_apply(int scale);
