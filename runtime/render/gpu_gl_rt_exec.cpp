// The command executor of the GL render thread: runs each recorded command on the render
// thread's private VRAM image through the direct table, and measures each render-thread frame
// (CPU time, and GPU time through asynchronous timer queries read up to eight frames later) for
// dynamic resolution and frame generation.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

// State of the record being run. gl_rth_exec sets these three from the record's tag before capture
// and dispatch, so code called from a command can tell what kind of drawing it serves. The first
// is cleared again after dispatch, while the other two keep their values until the next record.
i32 s_rthx_prim = 0, s_rthx_tagged = 0, s_rthx_backdrop = 0;
// Set by a RTOP_WIDE_PRESENT_STATE record and kept until the next one, so that record has to come
// ahead of the present it describes.
i32 s_rths_flat_bd = 0, s_rths_vp_w = 0, s_rths_bg_full = 0;
// The display rectangle of a resolution step, in the order disabled, x, y, w, h. The flag is 1
// only while dyn_apply runs for a RTOP_DYN_STEP record, so the array means nothing at other times.
i32 s_dyn_rth_disp[5] = {}, s_dyn_rth_disp_valid = 0;

// The frame being measured: open between its first command and the frame mark, tainted when its
// numbers must be thrown away, has_q when it owns a query slot. s_rthf_qok has three states: -1
// not decided yet, 0 CPU time only, 1 timer queries in use.
i32 s_rthf_want = 0, s_rthf_open = 0, s_rthf_taint = 0, s_rthf_paused = 0, s_rthf_has_q = 0, s_rthf_qok = -1;
// Nanoseconds. The values ending in 0 are readings taken when the frame opened; rthf_close
// subtracts them from the current ones. s_rthf_excl gathers time to leave out of the frame, and
// s_rthf_swap_ns is a running total that is not reset per frame.
u64 s_rthf_excl = 0, s_rthf_t0 = 0, s_rthf_idle0 = 0, s_rthf_swap0 = 0, s_rthf_swap_ns = 0;
u64 s_rthf_pause_t0 = 0, s_rthf_pause_swap = 0;
// Eight frame slots of up to four query names each, because a frame's GPU time may be split into
// segments that are summed when the slot is read. s_rthf_nseg holds the segments used by each
// slot.
u32 s_rthf_q[8][4] = {};
i32 s_rthf_nseg[8] = {};
u64 s_rthf_slot_cpu[8] = {};
// Free-running counters, not indices: the slot is the counter & 7 and head - tail is the number of
// frames still waiting for their GPU result. Head 10 and tail 7 mean that slots 7, 0 and 1 are
// pending.
u64 s_rthf_head = 0, s_rthf_tail = 0;
// Running totals, updated with relaxed ordering: each one is correct by itself, but a reader may
// see one of them already advanced for a frame and another not yet.
std::atomic<u64> s_rthf_frames{0}, s_rthf_cpu_ns{0}, s_rthf_gpu_ns{0}, s_rthf_gpu_frames{0}, s_rthf_cost_ns{0},
    s_rthf_dropped{0};
// Smoothed CPU and GPU time of a measured frame, in seconds, unlike the nanosecond totals above.
double s_fg_real_ema = 0.0, s_fg_real_gpu_ema = 0.0;

// rthf_open and rthf_close both read this clock; their difference is a duration only while they
// share one time base, and it must stay in nanoseconds to match the idle and swap times subtracted
// from it.
u64 rthf_clock_ns() { return rt_now_ns(); }

// The frame-cost queries belong to the context: with it gone their names mean nothing, and the
// next context decides on them again.
void rthf_forget_context() {
    // The names can be deleted only while a context exists and only if they were generated.
    // Without a context they are just dropped.
    if (s_ctx && s_rthf_qok > 0 && p_glDeleteQueries) p_glDeleteQueries(32, &s_rthf_q[0][0]);
    std::memset(s_rthf_q, 0, sizeof s_rthf_q);
    std::memset(s_rthf_nseg, 0, sizeof s_rthf_nseg);
    // Undecided again, so the next rthf_open generates new names in whatever context is current
    // then.
    s_rthf_qok = -1;
    // Frames still waiting for a GPU result are lost here, and an open frame ends without being
    // counted. The totals and averages collected so far stay.
    s_rthf_head = s_rthf_tail = 0;
    s_rthf_open = s_rthf_paused = s_rthf_has_q = 0;
}

// The fixed payload size of an op in bytes; -1 when the length varies with the content, so the
// op's own case must check it; 0 when the op is not listed. dispatch treats a positive value as a
// minimum, so a longer record is accepted. A new op with a payload needs an entry here, or its
// case would read without a length check.
int gl_rt_payload_size(int op) {
    switch (op) {
        case RTOP_SET_SEMI_TRANSPARENCY: return sizeof(RtpSemi);
        case RTOP_SET_MASK_BITS: return sizeof(RtpMaskBits);
        case RTOP_SET_TEXTURE_WINDOW: return sizeof(RtpTextureWindow);
        case RTOP_SET_COLOR_MODULATION: return sizeof(RtpColorModulation);
        case RTOP_SET_PRECISE_TRIANGLE: return sizeof(RtpPreciseTriangle);
        case RTOP_SET_PERSPECTIVE_TRIANGLE:
        case RTOP_SET_DEPTH_TRIANGLE: return sizeof(RtpWeights3);
        case RTOP_FILL_RECT:
        case RTOP_DRAW_FLAT_RECT: return sizeof(RtpRect);
        case RTOP_COPY_RECT: return sizeof(RtpCopyRect);
        case RTOP_DRAW_FLAT_TRIANGLE: return sizeof(RtpFlatTriangle);
        case RTOP_DRAW_GOURAUD_TRIANGLE: return sizeof(RtpGouraudTriangle);
        case RTOP_DRAW_TEXTURED_TRIANGLE: return sizeof(RtpTexturedTriangle);
        case RTOP_DRAW_SHADED_TEXTURED_TRIANGLE: return sizeof(RtpShadedTexturedTriangle);
        case RTOP_DRAW_TEXTURED_RECT: return sizeof(RtpTexturedRect);
        case RTOP_DRAW_TEXTURED_RECT_SCALED: return sizeof(RtpTexturedRectScaled);
        case RTOP_DRAW_LINE: return sizeof(RtpLine);
        case RTOP_DRAW_SHADED_LINE: return sizeof(RtpShadedLine);
        case RTOP_VRAM_WRITE: return sizeof(RtpVramWrite);
        case RTOP_SET_DRAW_AREA: return sizeof(RtpDrawArea);
        case RTOP_SET_DRAW_OFFSET: return sizeof(RtpXY);
        case RTOP_WIDE_CONFIGURE: return sizeof(RtpWideConfigure);
        case RTOP_WIDE_SET_VIEW: return sizeof(RtpWideView);
        case RTOP_WIDE_SET_TARGET:
        case RTOP_WIDE_DISABLE_TARGET:
        case RTOP_NOTE_WIDE_TRIANGLE_RECOVERY:
        case RTOP_SET_INTERPOLATION_SUSPENDED:
        case RTOP_FRAME_MARK:
        case RTOP_SET_DITHER: return sizeof(RtpWord);
        case RTOP_WIDE_CLEAR: return sizeof(RtpWideClear);
        case RTOP_WIDE_CLEAR_MARGINS: return sizeof(RtpWideClearMargins);
        case RTOP_DRAW_PROJECTED_TRIANGLE: return sizeof(RtpProjectedTriangle);
        case RTOP_WIDE_PRESENT_STATE: return sizeof(RtpPresentState);
        case RTOP_FBO_PEEK: return sizeof(RtpFboPeek);
        case RTOP_DYN_STEP: return sizeof(RtpDynStep);
        case RTOP_FG_SOURCE: return sizeof(RtpFgSource);
        case RTOP_HD_TEXTURE_NOTE: return sizeof(RtpHdNote);
        case RTOP_WIDE_FEEDBACK_RECT: return sizeof(RtpWideFeedback);
        case RTOP_VRAM_TRANSFER_IN:
        case RTOP_PRESENT_VRAM:
        case RTOP_PRESENT_WIDE: return -1;
        default: return 0;
    }
}

namespace {

// Copies the payload into a local struct instead of casting the pointer, so the record's alignment
// does not matter. It reads sizeof(P) bytes unconditionally: the length must have been checked
// first, and P must be trivially copyable.
template <class P>
P get(const void* payload) {
    P v;
    std::memcpy(&v, payload, sizeof v);
    return v;
}

// Keeps the low 16 bits, as recorded fields are wider than the back end's parameters: 0x12345
// becomes 0x2345.
u16 c16(u32 v) { return static_cast<u16>(v); }

// ---- Frame measurement ----

void gpu_timer_decide() {
    const char* env = psx_env_str("PSX_DYNRES_GPU_TIMER");
    if (!p_glGenQueries || !p_glBeginQuery || !p_glEndQuery || !p_glGetQueryObjectui64v || (env && env[0] == '0')) {
        s_rthf_qok = 0;
        return;
    }
    // 32 is 8 slots times 4 segments; the two-dimensional array is filled as one contiguous run.
    p_glGenQueries(32, &s_rthf_q[0][0]);
    s_rthf_qok = 1;
}

// Starts measuring a frame on its first command. The clock, idle and swap readings are taken
// together so that rthf_close can subtract like from like.
void rthf_open() {
    if (s_rthf_qok < 0) gpu_timer_decide();
    s_rthf_open = 1;
    s_rthf_taint = s_rthf_paused = 0;
    s_rthf_excl = 0;
    s_rthf_t0 = rthf_clock_ns();
    s_rthf_idle0 = rt_render_idle_ns();
    s_rthf_swap0 = s_rthf_swap_ns;
    s_rthf_has_q = 0;
    // A slot is free only while at most seven are pending. With head 8 and tail 0, slot 0 still
    // holds an unread result, so this frame runs without a query and is counted by its CPU time
    // alone.
    if (s_rthf_qok > 0 && s_rthf_head - s_rthf_tail <= 7) {
        s_rthf_has_q = 1;
        // Only one time-elapsed query may be active.
        if (s_pf_scene_active) {
            p_glEndQuery(GL_TIME_ELAPSED);
            s_pf_scene_active = 0;
        }
        const int slot = static_cast<int>(s_rthf_head & 7);
        s_rthf_nseg[slot] = 1;
        p_glBeginQuery(GL_TIME_ELAPSED, s_rthf_q[slot][0]);
    }
}

// Exponential average with a weight of 0.1 for the new sample: an average of 10 ms and a sample of
// 20 ms give 11 ms. The first sample is taken whole, as otherwise the average would climb slowly
// from zero.
void ema_fold(double* ema, double sample, bool first) { *ema = first ? sample : 0.9 * *ema + 0.1 * sample; }

// Finished GPU slots in order, from the oldest; stops at the first one still running.
void rthf_collect() {
    while (s_rthf_tail != s_rthf_head) {
        const int slot = static_cast<int>(s_rthf_tail & 7);
        // Keeps the index within the slot's four names, and at least one segment is read even if
        // the count is 0.
        const int nseg = std::clamp(s_rthf_nseg[slot], 1, 4);
        GLuint64 ready = 0;
        // Only the last segment is asked. Time-elapsed queries finish in the order they were
        // issued, so once it is available the earlier ones are too and reading them does not stall
        // the render thread.
        p_glGetQueryObjectui64v(s_rthf_q[slot][nseg - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) return;
        u64 gpu = 0;
        for (int i = 0; i < nseg; ++i) {
            GLuint64 t = 0;
            p_glGetQueryObjectui64v(s_rthf_q[slot][i], GL_QUERY_RESULT, &t);
            gpu += t;
        }
        const u64 cpu = s_rthf_slot_cpu[slot];
        // Both flags must be read before the counters are raised below. The GPU average has its
        // own, because frames without a query raise only the general count and the first GPU
        // sample may come much later.
        const bool first = s_rthf_frames.load(std::memory_order_relaxed) == 0;
        const bool first_gpu = s_rthf_gpu_frames.load(std::memory_order_relaxed) == 0;
        s_rthf_cpu_ns.fetch_add(cpu, std::memory_order_relaxed);
        s_rthf_gpu_ns.fetch_add(gpu, std::memory_order_relaxed);
        s_rthf_gpu_frames.fetch_add(1, std::memory_order_relaxed);
        // CPU and GPU work overlap, so a frame costs as much as the slower of the two: 6 ms of CPU
        // and 9 ms of GPU count as 9 ms.
        s_rthf_cost_ns.fetch_add(std::max(cpu, gpu), std::memory_order_relaxed);
        s_rthf_frames.fetch_add(1, std::memory_order_relaxed);
        ema_fold(&s_fg_real_ema, static_cast<double>(cpu) * 1e-9, first);
        ema_fold(&s_fg_real_gpu_ema, static_cast<double>(gpu) * 1e-9, first_gpu);
        ++s_rthf_tail;
    }
}

// Ends the frame at its mark. A frame with a query is only parked in its slot and enters the
// totals once the GPU result is in; one without a query is counted at once.
void rthf_close() {
    // A pause still in force is ended before any of the frame's readings are used.
    if (s_rthf_paused) rthf_resume();
    s_rthf_open = 0;
    // A tainted frame adds nothing to the times or averages, only to the dropped count. Its query
    // must still be ended, or the next glBeginQuery on this target would fail.
    if (s_rthf_taint) {
        if (s_rthf_has_q) {
            p_glEndQuery(GL_TIME_ELAPSED);
            ++s_rthf_head;
            s_rthf_tail = s_rthf_head;  // the pending slots are abandoned with it
        }
        s_rthf_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const u64 now = rthf_clock_ns();
    // Wall time less waiting for commands, swapping and excluded work: 16 ms with 5 idle, 2 in
    // swaps and 1 excluded leave 8 ms. The sum is signed because the deductions can exceed the
    // wall time; an unsigned result would wrap to a huge cost, so a negative one becomes 0.
    const i64 cpu_signed = static_cast<i64>(now - s_rthf_t0) - static_cast<i64>(rt_render_idle_ns() - s_rthf_idle0) -
                           static_cast<i64>(s_rthf_swap_ns - s_rthf_swap0) - static_cast<i64>(s_rthf_excl);
    const u64 cpu = cpu_signed > 0 ? static_cast<u64>(cpu_signed) : 0;
    if (s_rthf_has_q) {
        p_glEndQuery(GL_TIME_ELAPSED);
        // The CPU time is stored before head moves on, since rthf_collect below may read this slot
        // straight away.
        s_rthf_slot_cpu[s_rthf_head & 7] = cpu;
        ++s_rthf_head;
    } else {
        const bool first = s_rthf_frames.load(std::memory_order_relaxed) == 0;
        s_rthf_cpu_ns.fetch_add(cpu, std::memory_order_relaxed);
        s_rthf_cost_ns.fetch_add(cpu, std::memory_order_relaxed);
        s_rthf_frames.fetch_add(1, std::memory_order_relaxed);
        ema_fold(&s_fg_real_ema, static_cast<double>(cpu) * 1e-9, first);
    }
    // Runs even when this frame had no query: with all eight slots pending, this is what frees one
    // for a later frame.
    if (s_rthf_qok > 0) rthf_collect();
}

// ---- Dispatch ----

void dispatch(int op, const void* p, u32 length) {
    const GpuBackend& b = GL_BACKEND;
    const int need = gl_rt_payload_size(op);
    if (need > 0 && length < static_cast<u32>(need)) return;  // a malformed record runs nothing
    switch (op) {
        case RTOP_SET_SEMI_TRANSPARENCY: {
            const auto a = get<RtpSemi>(p);
            b.set_semi_transparency(a.enabled, a.mode);
            break;
        }
        case RTOP_SET_MASK_BITS: {
            const auto a = get<RtpMaskBits>(p);
            b.set_mask_bits(a.set_mask, a.check_mask);
            break;
        }
        case RTOP_SET_TEXTURE_WINDOW: b.set_texture_window(get<RtpTextureWindow>(p).word); break;
        case RTOP_SET_COLOR_MODULATION: {
            const auto a = get<RtpColorModulation>(p);
            b.set_color_modulation(a.r, a.g, a.b, a.raw);
            break;
        }
        case RTOP_SET_PRECISE_TRIANGLE: {
            const auto a = get<RtpPreciseTriangle>(p);
            b.set_precise_triangle(a.enable, a.x0, a.y0, a.x1, a.y1, a.x2, a.y2);
            break;
        }
        case RTOP_SET_PERSPECTIVE_TRIANGLE: {
            const auto a = get<RtpWeights3>(p);
            b.set_perspective_triangle(a.enable, a.a, a.b, a.c);
            break;
        }
        case RTOP_SET_DEPTH_TRIANGLE: {
            const auto a = get<RtpWeights3>(p);
            b.set_depth_triangle(a.enable, a.a, a.b, a.c);
            break;
        }
        case RTOP_FILL_RECT: {
            const auto a = get<RtpRect>(p);
            b.fill_rect(a.x, a.y, a.w, a.h, c16(a.colour));
            break;
        }
        case RTOP_COPY_RECT: {
            const auto a = get<RtpCopyRect>(p);
            b.copy_rect(a.src_x, a.src_y, a.dst_x, a.dst_y, a.w, a.h);
            break;
        }
        case RTOP_DRAW_FLAT_TRIANGLE: {
            const auto a = get<RtpFlatTriangle>(p);
            b.draw_flat_triangle(a.x0, a.y0, a.x1, a.y1, a.x2, a.y2, c16(a.colour));
            break;
        }
        case RTOP_DRAW_GOURAUD_TRIANGLE: {
            const auto a = get<RtpGouraudTriangle>(p);
            b.draw_gouraud_triangle(a.v[0].x, a.v[0].y, c16(a.v[0].colour), a.v[1].x, a.v[1].y, c16(a.v[1].colour),
                                    a.v[2].x, a.v[2].y, c16(a.v[2].colour));
            break;
        }
        case RTOP_DRAW_TEXTURED_TRIANGLE: {
            const auto a = get<RtpTexturedTriangle>(p);
            b.draw_textured_triangle(a.v[0].x, a.v[0].y, a.v[0].u, a.v[0].v, a.v[1].x, a.v[1].y, a.v[1].u, a.v[1].v,
                                     a.v[2].x, a.v[2].y, a.v[2].u, a.v[2].v, c16(a.clut_x), c16(a.clut_y),
                                     c16(a.texpage));
            break;
        }
        case RTOP_DRAW_SHADED_TEXTURED_TRIANGLE: {
            const auto a = get<RtpShadedTexturedTriangle>(p);
            b.draw_shaded_textured_triangle(a.v[0].x, a.v[0].y, a.v[0].u, a.v[0].v, a.v[0].rgb, a.v[1].x, a.v[1].y,
                                            a.v[1].u, a.v[1].v, a.v[1].rgb, a.v[2].x, a.v[2].y, a.v[2].u, a.v[2].v,
                                            a.v[2].rgb, c16(a.clut_x), c16(a.clut_y), c16(a.texpage), a.raw);
            break;
        }
        case RTOP_DRAW_FLAT_RECT: {
            const auto a = get<RtpRect>(p);
            b.draw_flat_rect(a.x, a.y, a.w, a.h, c16(a.colour));
            break;
        }
        case RTOP_DRAW_TEXTURED_RECT: {
            const auto a = get<RtpTexturedRect>(p);
            b.draw_textured_rect(a.x, a.y, a.w, a.h, a.u, a.v, c16(a.clut_x), c16(a.clut_y), c16(a.texpage));
            break;
        }
        case RTOP_DRAW_TEXTURED_RECT_SCALED: {
            const auto a = get<RtpTexturedRectScaled>(p);
            b.draw_textured_rect_scaled(a.x, a.y, a.w, a.h, a.u0, a.v0, a.u1, a.v1, c16(a.clut_x), c16(a.clut_y),
                                        c16(a.texpage));
            break;
        }
        case RTOP_DRAW_LINE: {
            const auto a = get<RtpLine>(p);
            b.draw_line(a.x0, a.y0, a.x1, a.y1, c16(a.colour));
            break;
        }
        case RTOP_DRAW_SHADED_LINE: {
            const auto a = get<RtpShadedLine>(p);
            b.draw_shaded_line(a.x0, a.y0, c16(a.c0), a.x1, a.y1, c16(a.c1));
            break;
        }
        case RTOP_VRAM_WRITE: {
            const auto a = get<RtpVramWrite>(p);
            b.vram_write(a.x, a.y, c16(a.pixel));
            break;
        }
        case RTOP_VRAM_TRANSFER_IN: {
            // The size table gives -1 for this op, so the length is checked twice: first for the
            // header, so that w and h can be read, then for the pixels that w and h call for. A
            // computed size of 0 means the dimensions are refused.
            if (length < sizeof(RtpUpload)) return;
            const auto a = get<RtpUpload>(p);
            const u64 need_bytes = gl_rt_upload_payload(a.w, a.h);
            if (need_bytes == 0 || length < need_bytes) return;
            // The pixels follow the header directly and are handed over in place, so the pointer
            // is good only as long as the record is.
            b.vram_transfer_in(a.x, a.y, a.w, a.h,
                               reinterpret_cast<const u16*>(static_cast<const u8*>(p) + sizeof(RtpUpload)));
            break;
        }
        case RTOP_SET_DRAW_AREA: {
            const auto a = get<RtpDrawArea>(p);
            b.set_draw_area(a.x1, a.y1, a.x2, a.y2);
            break;
        }
        case RTOP_SET_DRAW_OFFSET: {
            const auto a = get<RtpXY>(p);
            b.set_draw_offset(a.x, a.y);
            break;
        }
        case RTOP_WIDE_CONFIGURE: {
            const auto a = get<RtpWideConfigure>(p);
            // Dropped without effect while the raster is not available.
            if (s_raster_ok) b.wide_configure(a.width, a.offset);
            break;
        }
        case RTOP_WIDE_SET_VIEW: {
            const auto a = get<RtpWideView>(p);
            b.wide_set_view(a.enabled, a.shift, a.pad_left, a.pad_right);
            break;
        }
        case RTOP_WIDE_SET_TARGET: b.wide_set_target(get<RtpWord>(p).value); break;
        case RTOP_WIDE_DISABLE_TARGET: b.wide_disable_target(); break;
        case RTOP_WIDE_CLEAR: {
            const auto a = get<RtpWideClear>(p);
            b.wide_clear(a.base, a.y, a.h, c16(a.colour));
            break;
        }
        case RTOP_WIDE_CLEAR_MARGINS: {
            const auto a = get<RtpWideClearMargins>(p);
            b.wide_clear_margins(a.base, a.y, a.h, c16(a.colour), a.flags);
            break;
        }
        case RTOP_DRAW_PROJECTED_TRIANGLE: {
            const auto a = get<RtpProjectedTriangle>(p);
            gl_renderer_draw_projected_triangle(a.v, static_cast<int>(a.texpage), static_cast<int>(a.clut_x),
                                                static_cast<int>(a.clut_y), a.raw, a.semi, a.perspective);
            break;
        }
        case RTOP_NOTE_WIDE_TRIANGLE_RECOVERY: gl_renderer_note_wide_triangle_recovery(get<RtpWord>(p).value); break;
        case RTOP_SET_INTERPOLATION_SUSPENDED: gl_renderer_set_interpolation_suspended(get<RtpWord>(p).value); break;
        case RTOP_PRESENT_VRAM:
        case RTOP_PRESENT_WIDE:
            // The length is passed on because the overlay pixels after the header vary in size
            // from present to present.
            if (length >= sizeof(RtpPresent)) gl_rth_present_cmd(op, p, length);
            break;
        case RTOP_WIDE_PRESENT_STATE: {
            const auto a = get<RtpPresentState>(p);
            s_rths_flat_bd = a.flat_backdrop;
            s_rths_vp_w = a.viewport_w;
            s_rths_bg_full = a.bg_full;
            break;
        }
        case RTOP_FBO_PEEK: {
            const auto a = get<RtpFboPeek>(p);
            // The destination address travels in the record as an integer. The recording side must
            // keep that buffer alive, and must not read it, until this record has run.
            gl_renderer_fbo_peek(a.x, a.y, a.w, a.h, reinterpret_cast<u16*>(static_cast<uintptr_t>(a.dst)));
            break;
        }
        case RTOP_DYN_STEP: {
            const auto a = get<RtpDynStep>(p);
            // The display rectangle comes from the record, so the step uses the values of the
            // moment it was recorded. They are published for the length of dyn_apply only.
            s_dyn_rth_disp[0] = a.disp_disabled;
            s_dyn_rth_disp[1] = a.disp_x;
            s_dyn_rth_disp[2] = a.disp_y;
            s_dyn_rth_disp[3] = a.disp_w;
            s_dyn_rth_disp[4] = a.disp_h;
            s_dyn_rth_disp_valid = 1;
            dyn_apply(a.scale);
            s_dyn_rth_disp_valid = 0;
            break;
        }
        case RTOP_SET_DITHER: s_dither_bit = get<RtpWord>(p).value != 0 ? 1 : 0; break;
        case RTOP_HD_TEXTURE_NOTE: {
            const auto a = get<RtpHdNote>(p);
            gl_rt_hd_note(a.type, a.a, a.b, a.c, a.d, a.e, a.f);
            break;
        }
        case RTOP_WIDE_FEEDBACK_RECT: {
            const auto a = get<RtpWideFeedback>(p);
            b.wide_feedback_rect(a.src_base, a.sx, a.sy, a.dx, a.dy, a.w, a.h, a.r, a.g, a.b, a.raw, a.mode);
            break;
        }
        default: break;  // 35, 37, 38 and unknown numbers: nothing here
    }
}

}  // namespace

// Runs a command without the work gl_rth_exec does around it: no tag decoding, no frame
// measurement and no frame-generation capture. The s_rthx_ values stay as they are.
void gl_rth_dispatch(int op, const void* payload, u32 length) { dispatch(op, payload, length); }

// The per-record entry point: decodes the tag, then closes, opens or continues the measured frame,
// then captures and runs the command.
void gl_rth_exec(void*, const rt_record_header* h, const void* payload) {
    const u16 tag = static_cast<u16>(h->tag);
    s_rthx_prim = tag & kRtTagPrim ? 1 : 0;
    s_rthx_tagged = tag & kRtTagTagged ? 1 : 0;
    s_rthx_backdrop = (tag & kRtTagBackdropMask) >> kRtTagBackdropShift;
    // The mark only ends a measurement; it is neither captured nor dispatched.
    if (h->op == RTOP_FRAME_MARK) {
        if (s_rthf_open) rthf_close();
        return;
    }
    // The frame opens at the first command after the mark, not at the mark itself, so a gap
    // between the two is not charged to it.
    if (!s_rthf_open && (s_rthf_want || s_fg_on)) rthf_open();
    // Capture comes before dispatch, so it sees the renderer's state as it was before this command
    // changed it.
    if (s_fg_on) gl_rth_fg_capture(h, payload);
    dispatch(h->op, payload, h->length);
    // Cleared so that GL work done between records is not taken for part of a primitive.
    s_rthx_prim = 0;
}
