// OpenGL render thread: the decision at each recorded present (shown, or skipped while the
// render thread is two or more frames behind, never twice in a row) and frame generation: the
// capture of each guest frame's commands and triangles into four primitive lists, the flip
// detection, the planning step and camera fit at a flip, the held real frame, and the run of
// in-between frames drawn from the render thread's tick.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_gen.h"
#include "runtime/enhance/frame_gen_fit.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"
#include "runtime/texpack/hd_textures.h"

// Captures drawing commands one display buffer at a time and, at a flip, holds the new real frame
// back while intermediate images are drawn from the two newest captures. gl_rth_fg_capture fills
// the current list in s_fg, and gl_rth_present_cmd closes it, asks the planner for a count, runs
// the fit and starts a run. fg_tick then draws one image per due time until the held frame is
// swapped or the run is cut short. List and run state live in s_fg and are dropped by a reset,
// while GL objects live in s_fgs and outlast it. Each generated image borrows the live drawing
// globals, so fg_generate saves them first and puts them back after its present.
i32 s_fg_on = 0;
i32 s_fg_force = 0, s_fg_reproject = 0;
// The refresh rate stays 0 until gl_renderer_frame_gen_configure stores one, and the guest rate is
// replaced only by values above 1. Both are atomics because the configuring call and the render
// thread work on them without a lock.
std::atomic<double> s_fg_guest_hz{59.94}, s_fg_refresh_hz{0.0};
// A deadline in nanoseconds on fg_now's clock, not a duration. gl_renderer_frame_gen_hold only
// moves it later.
std::atomic<u64> s_fg_hold_until{0};
// Points at one of two string constants, so nothing has to be freed. The planning step exchanges
// it with null and so consumes a reason once.
std::atomic<const char*> s_fg_hold_reason{nullptr};
// s_fg_capture_real is 1 only while fg_run_start replays the present, which tells the swap stage
// to divert the image. s_fg_real_kept is the answer: 1 means the held surface has a frame that is
// still owed to the window.
i32 s_fg_capture_real = 0, s_fg_real_kept = 0, s_fg_presenting = 0, s_fg_replay_objects_only = 0;
std::atomic<u64> s_fg_generated{0}, s_fg_real{0}, s_fg_last_gen_ns{0};
// Two source images for reprojection. s_rp_ls_li names the list whose image a slot holds, with -1
// for none, and it must be cleared when that list is recorded over. s_rp_ls_newest is the slot
// filled last, so the other one is overwritten next.
i32 s_rp_ls_li[2] = {-1, -1}, s_rp_ls_scale[2] = {}, s_rp_ls_w[2] = {}, s_rp_ls_h[2] = {}, s_rp_ls_newest = -1;
GLuint s_rp_ls_tex[2] = {}, s_rp_ls_fbo[2] = {};

namespace {

// Half a second: a generated frame younger than this counts as recent when the render thread is
// found behind and in the planner's input.
constexpr u64 k_fg_recent_ns = 500'000'000;
// The share of the largest view's area that unplaced triangles may cover. A view spanning 319 by
// 239 has an area of 76241, so the limit is about 1525 square pixels.
constexpr double k_fg_max_unplaced_default = 0.02;

// ---- Capture state ----

struct FgBuf {
    // Pixels in video memory. The right and bottom edges are exclusive, unlike the drawing area's,
    // which are inclusive.
    i32 x, y, w, h;
};
// The GPU drawing state when a list was opened (restored before the list is replayed).
struct FgDrawState {
    i32 semi_en, semi_mode, mask_set, mask_check, tw_mx, tw_my, tw_ox, tw_oy, mod_r, mod_g, mod_b, mod_raw;
    i32 ax1, ay1, ax2, ay2, off_x, off_y, wide_cur, wide_base, view_en, view_shift, pad_l, pad_r;
    i32 flat_bd, vp_w, bg_full;
};
// One primitive list: the raw commands (u32 tag * 65536 + op, u32 length, payload padded to 4),
// their offsets, the primitives, the op-to-primitive map and the header written when it closes.
struct FgList {
    // The list owns bytes, off, map and prims on the heap. Opening a list resets the counts and
    // keeps the storage, so later frames reuse it, and gl_rth_fg_reset frees it. Commands are
    // found through offsets and not pointers because growing bytes may move the block.
    u8* bytes;
    u64 used, cap;
    u32* off;
    u32 noff, offcap;
    FgPrimSet prims;
    // One entry per recorded command: the index of its primitive, or -1 when the command is not a
    // triangle or its triangle did not reach the display rectangle. It is rebuilt whenever the
    // list closes.
    i32* map;
    u32 mapcap;
    FgDrawState st;
    // valid is 0 while the list records and becomes 1 in fg_rotate, unless the list started in the
    // middle of a frame or an allocation failed.
    i32 valid, wide, disp_x, disp_y, disp_w, disp_h, wide_w, wide_off, scale;
    i32 trail[2];  // the present's arguments after its rectangle
};
// One captured triangle (op 38's integers converted to floats once, here).
struct FgRawPrim {
    // The index of the command within its list, not its opcode. fg_rotate uses it to fill the
    // list's map.
    i32 op;
    u32 ident;
    // Three zeros mean that no source triangle was matched, in which case src and h are zero too.
    u32 src_id[3];
    float x[3], y[3];
    float src[3][3];
    float h[3];
    float z[3];
    i32 area[4];
};
// 4 + 4 + 12 + 24 + 36 + 12 + 12 + 16 = 120 bytes, so the struct has no padding.
static_assert(sizeof(FgRawPrim) == 120);
struct FgState {
    // Four lists let one record while the two newest closed ones stay readable, with one to spare
    // for a run that still draws from an older pair.
    FgList l[4];
    i32 cur = 2, newer = 1, older = 0, partial;  // the lists start empty and invalid
    // Up to four display buffers, learned from presents. cur_buf is the one being drawn into, and
    // -1 means the next draw into a known buffer starts a fresh list.
    FgBuf buf[4];
    i32 nbuf, cur_buf = -1;
    // pc, dz and src describe the next triangle only. They are cleared after each triangle so that
    // they can't attach to a later one. pc holds x and y pairs in 16.16 fixed point.
    i32 pc[6], pc_valid;
    float dz[3];
    i32 dz_valid;
    // Laid out as gl_renderer_fg_source writes it: words 0 to 2 are ids, 3 to 8 screen x and y
    // pairs, 9 to 17 positions of three words per vertex, and 18 to 20 the h values.
    i32 src[21];
    i32 src_valid;
    u64 src_seen;
    FgRawPrim* raw;
    u32 nraw, rawcap;
    // vblanks counts presents since the last flip, and flip_vb is that count at the flip, capped
    // at 4. A buffer shown for two presents therefore gives flip_vb = 2.
    i32 have_last, last_dx, last_dy, vblanks, flip_vb = 1;
    u64 flips, dups, flushed, rejected, skip_unplaced, end_ahead, end_bp, end_phase;
    // The run.
    i32 pending, n, k, pa = -1, pb = -1, source_older;
    u64 t0, flip_ns, step_ns, due, bp_seen;
    char noplan_buf[96];
    const char* noplan_why = "";
    const char* reject_why = "";
    double phases[64];
    u32 nphases;
    double match_ms;  // the last camera fit at a flip
};
FgState s_fg{};
FgPlanner s_fg_planner{};
bool s_fg_planner_ready = false;

// Surfaces and the GPU timing ring: GL objects, kept across list resets.
struct FgSurfaces {
    // Generated frames are drawn into these copies and the real surfaces stay untouched, so the
    // guest's later drawing continues from its own image.
    GLuint hr_tex, hr_rb, hr_fbo;
    i32 hr_scale;
    GLuint wide_tex, wide_rb, wide_fbo;
    i32 wide_scale, wide_w;
    GLuint held_tex, held_fbo;
    i32 held_w, held_h;
    i32 held_fail_for_tests, held_fail_logged;
    // The run's copy of the present request. The overlay pointers set by fg_overlay_restore point
    // into it, so it must not be moved or freed while they are in use.
    u8* req;
    u64 req_len, req_cap;
    i32 req_op;
    // A ring of four queries. Head and tail count up freely and are masked with 3 on use, so head
    // - tail is the number still outstanding, even after the counters wrap.
    GLuint q[4];
    u32 q_head, q_tail;
    u64 q_cpu[4];
    // -1 means not looked at yet, 0 that the query functions are missing, and 1 that the four
    // queries exist.
    i32 q_ok = -1;
    // Three entries per primitive, one per vertex, as in px and py. The capacities therefore count
    // vertices and not primitives.
    FgVertexVerdict* verdicts;
    u32 verdict_cap;
    float *px, *py;
    u32 pos_cap;
};
FgSurfaces s_fgs{};
u64 (*s_fg_clock)() = nullptr;
void (*s_fg_real_seen)(int, int) = nullptr;
// The vblank clock (PSX_FRAME_GEN_CLOCK=vblank): the time of the presents the render thread has
// run, one guest vblank each, so when an in-between frame is due never depends on how fast the
// machine draws. Advanced on the render thread, read on others.
i32 s_fg_vblank_clock = 0;
std::atomic<u64> s_fg_vblank_ns{0};
// Test support: the display area of the last generated frame, before and after its replay.
struct FgKeep {
    i32 on, w, h, tris;
    u32* before;
    u32* after;
};
FgKeep s_fg_keep{};
i32 s_fg_replay_tris = 0;
// Four floats per view, in the order left, top, right, bottom: how far the moved geometry has
// drawn back from that edge, in display pixels.
float s_fg_margin[4 * k_fg_max_views];
// Negative means the environment has not been read yet.
double s_fg_max_unplaced = -1;

u64 fg_now() {
    // The test clock wins over the vblank clock, which wins over the wall clock. Times stored by a
    // run come from here, so the clock must not change while one is pending;
    // gl_renderer_set_frame_generation resets the run when it rereads the choice.
    if (s_fg_clock) return s_fg_clock();
    return s_fg_vblank_clock ? s_fg_vblank_ns.load(std::memory_order_relaxed) : rt_now_ns();
}

// The ring wakes its tick by the wall clock. A run on the tests' clock is looked at again every
// millisecond; one on the vblank clock moves on at presents only.
u64 fg_ring_deadline(u64 next) {
    // 0 means there is nothing to wake for, and it is passed on unchanged. A deadline on another
    // clock would mean nothing to the ring, which is why it is replaced by one millisecond from
    // now or by 0.
    if (!next || (!s_fg_clock && !s_fg_vblank_clock)) return next;
    return s_fg_clock ? rt_now_ns() + 1'000'000 : 0;
}

u32 fg_hash(u32 h, const u32* words, int count) {
    // FNV-1a over the bytes of each word, lowest byte first. Because h comes in from the caller,
    // an earlier hash can be continued: fg_prim_of extends a triangle's identity with its drawing
    // area this way.
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * 16777619u;
    return h;
}

i32 word(const void* p, int i) {
    // Copied with memcpy because a payload is raw bytes, and reading it through an i32 pointer
    // would break the aliasing and alignment rules.
    i32 v;
    std::memcpy(&v, static_cast<const u8*>(p) + 4 * i, 4);
    return v;
}
float fword(const void* p, int i) {
    float v;
    std::memcpy(&v, static_cast<const u8*>(p) + 4 * i, 4);
    return v;
}

FgPlanner* fg_planner() {
    // Initialised on first use. A reset of the lists leaves the flag set, so what the planner has
    // learned survives it; only gl_rth_fg_forget_for_tests clears the flag.
    if (!s_fg_planner_ready) {
        fg_planner_init(&s_fg_planner);
        s_fg_planner_ready = true;
    }
    return &s_fg_planner;
}

FgDrawState fg_draw_state_now() {
    // Positional initialisation: the values must stay in the order of FgDrawState's fields. Since
    // nearly all are plain integers, the compiler would not notice two that changed places.
    return FgDrawState{s_semi_en,      s_semi_mode,       s_mask_set,         s_mask_check,     s_tw_mask_x,
                       s_tw_mask_y,    s_tw_off_x,        s_tw_off_y,         s_mod_r,          s_mod_g,
                       s_mod_b,        s_mod_raw,         s_area_x1,          s_area_y1,        s_area_x2,
                       s_area_y2,      s_off_x,           s_off_y,            g_wide_cur ? 1 : 0, g_wide_cur_base,
                       s_view_enabled, s_view_shift,      s_view_pad_left,    s_view_pad_right, s_rths_flat_bd,
                       s_rths_vp_w,    s_rths_bg_full};
}

// ---- Lists ----

void fg_list_open() {
    // Makes the current list ready for recording. The state snapshot is needed because commands
    // issued before the list opened are not in it, and a replay would otherwise start from
    // whatever state the guest has reached since.
    FgList& l = s_fg.l[s_fg.cur & 3];
    l.used = 0;
    l.noff = 0;
    l.valid = 0;
    fg_prims_reset(&l.prims);
    l.st = fg_draw_state_now();
    // A source slot still naming this list holds an image of the frame it had before.
    for (int i = 0; i < 2; ++i)
        if (s_rp_ls_li[i] == s_fg.cur) s_rp_ls_li[i] = -1;
    // The raw triangles belong to the current list alone and share one array, so fg_rotate must
    // have converted them before this call.
    s_fg.nraw = 0;
    s_fg.pc_valid = s_fg.dz_valid = s_fg.src_valid = 0;
}

void fg_present_real();

// Ends the run in progress: the held real frame is presented.
void fg_run_end(bool count_flush) {
    // Calling this without a run does nothing, so callers need not check. A run counts as flushed
    // only if in-between frames were still to come (k <= n) and the caller asked for the count.
    // The held frame is shown either way, so cutting a run short never loses the real image.
    if (!s_fg.pending) return;
    if (count_flush && s_fg.k <= s_fg.n) ++s_fg.flushed;
    s_fg.bp_seen = rt_backpressure_events();
    s_fg.pending = 0;
    if (s_fg_real_kept) fg_present_real();
}

bool fg_prim_of(const FgRawPrim& r, const FgBuf& b, FgPrim* out) {
    // Rejects a triangle whose drawing area misses the buffer. The area's far edges are inclusive:
    // for a buffer at x = 0 and 320 wide, an area starting at x = 319 is kept and one starting at
    // 320 is rejected.
    if (r.area[2] < b.x || r.area[0] >= b.x + b.w || r.area[3] < b.y || r.area[1] >= b.y + b.h) return false;
    FgPrim p{};
    p.op = r.op;
    // Made relative to the buffer so that the same triangle hashes alike in either display buffer.
    // An area of (0, 240, 319, 479) in a buffer at y = 240 becomes (0, 0, 319, 239), the same as
    // the matching area in a buffer at y = 0.
    const i32 rel[4] = {r.area[0] - b.x, r.area[1] - b.y, r.area[2] - b.x, r.area[3] - b.y};
    u32 words[4];
    std::memcpy(words, rel, sizeof words);
    p.area_hash = fg_hash(0x811C9DC5u, words, 4);
    p.key_hash = fg_hash(r.ident, words, 4);
    for (int k = 0; k < 4; ++k) p.area[k] = static_cast<float>(rel[k]);
    for (int k = 0; k < 3; ++k) {
        p.src_id[k] = r.src_id[k];
        // Positions become relative to the display too, and the replay adds the source list's
        // origin back before drawing.
        p.x[k] = r.x[k] - static_cast<float>(b.x);
        p.y[k] = r.y[k] - static_cast<float>(b.y);
        for (int c = 0; c < 3; ++c) p.src[k][c] = r.src[k][c];
        p.h[k] = r.h[k];
        p.z[k] = r.z[k];
    }
    *out = p;
    return true;
}

void fg_rotate() {
    // Closes the current list: fixes its rectangle, converts the raw triangles, makes it the
    // newest and opens another. A failed allocation still rotates but leaves the list invalid, and
    // list_check then refuses to plan from it.
    FgList& l = s_fg.l[s_fg.cur & 3];
    l.valid = 1;
    FgBuf b{l.disp_x, l.disp_y, l.disp_w, l.disp_h};
    if (s_fg.cur_buf >= 0 && s_fg.cur_buf < s_fg.nbuf) {
        b = s_fg.buf[s_fg.cur_buf];
        l.disp_x = b.x, l.disp_y = b.y, l.disp_w = b.w, l.disp_h = b.h;
    }
    // The wide layout and scale are stored as they are at closing, so that list_check and
    // fg_generate can tell when they have changed since.
    l.wide_w = g_wide_w;
    l.wide_off = g_wide_off;
    l.scale = s_out_scale;
    // The op-to-primitive map, then the primitives inside the display rectangle.
    bool ok = true;
    if (l.noff > l.mapcap) {
        // The capacity starts at 8192 and doubles until it fits: 20000 commands give 16384 and
        // then 32768.
        u32 cap = l.mapcap ? l.mapcap : 8192;
        while (cap < l.noff) cap *= 2;
        i32* m = static_cast<i32*>(std::realloc(l.map, sizeof(i32) * cap));
        if (m) {
            l.map = m;
            l.mapcap = cap;
        } else {
            ok = false;
        }
    }
    if (ok) {
        // Filled for every command first, because entries from the list's previous use would
        // otherwise point at unrelated primitives.
        for (u32 i = 0; i < l.noff; ++i) l.map[i] = -1;
        for (u32 i = 0; i < s_fg.nraw; ++i) {
            FgPrim p;
            if (!fg_prim_of(s_fg.raw[i], b, &p)) continue;
            if (!fg_prims_add(&l.prims, p)) {
                ok = false;
                break;
            }
            // The primitive was just appended, so its index is count - 1.
            if (p.op >= 0 && static_cast<u32>(p.op) < l.noff) l.map[p.op] = static_cast<i32>(l.prims.count - 1);
        }
    }
    if (!ok) l.valid = 0;
    // The list began after a gap in the recording, so its start is not known and it can't be
    // replayed as a whole frame.
    if (s_fg.partial) {
        s_fg.partial = 0;
        l.valid = 0;
    }
    // older must take newer's index before newer is overwritten.
    s_fg.older = s_fg.newer;
    s_fg.newer = s_fg.cur & 3;
    // The next list: neither of the two newest nor, during a run, one the run draws from.
    const auto free_index = [](bool spare_run) {
        // Take a run with pa = 0 and pb = 1. Closing list 2 makes newer 2 and older 1, and list 3
        // is free. Closing list 3 makes newer 3 and older 2, and with 0 and 1 still in use nothing
        // is left, so -1 is returned.
        for (int i = 0; i < 4; ++i) {
            if (i == s_fg.newer || i == s_fg.older) continue;
            if (spare_run && s_fg.pending && (i == s_fg.pa || i == s_fg.pb)) continue;
            return i;
        }
        return -1;
    };
    int next = free_index(true);
    if (next < 0) {
        // The run holds the last two lists. Ending it releases them, after which two indices are
        // free and the second search succeeds.
        fg_run_end(true);
        next = free_index(false);
    }
    s_fg.cur = next;
    fg_list_open();
}

// ---- Growable storage of the lists (allocation failures skip the capture) ----

bool grow_bytes(FgList* l, u64 need) {
    // Makes room for need more bytes, starting at 1 MiB and doubling. A failed realloc leaves the
    // old block valid, so the list keeps what it has and the caller drops just this record.
    if (l->used + need <= l->cap) return true;
    u64 cap = l->cap ? l->cap : (1u << 20);
    while (l->used + need > cap) cap *= 2;
    u8* p = static_cast<u8*>(std::realloc(l->bytes, cap));
    if (!p) return false;
    l->bytes = p;
    l->cap = cap;
    return true;
}

bool grow_offsets(FgList* l) {
    if (l->noff < l->offcap) return true;
    const u32 cap = l->offcap ? l->offcap * 2 : 8192;
    u32* p = static_cast<u32*>(std::realloc(l->off, sizeof(u32) * cap));
    if (!p) return false;
    l->off = p;
    l->offcap = cap;
    return true;
}

bool grow_raw() {
    if (s_fg.nraw < s_fg.rawcap) return true;
    const u32 cap = s_fg.rawcap ? s_fg.rawcap * 2 : 4096;
    FgRawPrim* p = static_cast<FgRawPrim*>(std::realloc(s_fg.raw, sizeof(FgRawPrim) * cap));
    if (!p) return false;
    s_fg.raw = p;
    s_fg.rawcap = cap;
    return true;
}

bool captured_op(int op) {
    // The commands worth storing for a replay. Presents (31 and 32) are not among them, and
    // RTOP_FG_SOURCE is handled before this test because it describes the next triangle rather
    // than drawing anything.
    return (op >= 1 && op <= 7) || (op >= 9 && op <= 17) || op == 20 || op == 21 || (op >= 23 && op <= 28) ||
           op == 33 || op == 39 || op == 41;
}

// The display buffer holding (px, py), or -1.
int buffer_at(int px, int py) {
    // The first match is the only one, since track_buffer removes buffers that overlap the one it
    // has just placed.
    for (int i = 0; i < s_fg.nbuf; ++i) {
        const FgBuf& b = s_fg.buf[i];
        if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) return i;
    }
    return -1;
}

u32 pack_uv(i32 u, i32 v) { return static_cast<u32>(u) | static_cast<u32>(v) << 16; }
u32 pack_uv16(double u, double v) {
    // Texel coordinates in sixteenths, rounded down: u = 10.3 becomes 164.8 and so 164. Small
    // fractions of a texel therefore don't change a triangle's identity.
    return static_cast<u32>(static_cast<i32>(std::floor(16.0 * u))) |
           static_cast<u32>(static_cast<i32>(std::floor(16.0 * v))) << 16;
}

// One raw primitive for a captured triangle.
void record_triangle(int op, const void* p, u32 index) {
    // Without room the triangle has no primitive. Its command stays in the list with -1 in the
    // map, and the replay leaves it out.
    if (!grow_raw()) return;
    FgRawPrim r{};
    r.op = static_cast<i32>(index);
    // What identifies a triangle from frame to frame: its operation and texture or colour words,
    // never its position, since that is what changes when it moves. Eight words is the most used:
    // three coordinates, the operation and four more in both the shaded textured and the projected
    // case.
    u32 key[8] = {};
    int nkey = 0;
    float xs[3] = {}, ys[3] = {};
    switch (op) {
        case RTOP_DRAW_FLAT_TRIANGLE:
            key[nkey++] = static_cast<u32>(op);
            key[nkey++] = static_cast<u32>(word(p, 6));
            for (int k = 0; k < 3; ++k) xs[k] = static_cast<float>(word(p, 2 * k)), ys[k] = static_cast<float>(word(p, 2 * k + 1));
            break;
        case RTOP_DRAW_GOURAUD_TRIANGLE:
            key[nkey++] = static_cast<u32>(op);
            for (int k = 0; k < 3; ++k) xs[k] = static_cast<float>(word(p, 3 * k)), ys[k] = static_cast<float>(word(p, 3 * k + 1));
            break;
        case RTOP_DRAW_TEXTURED_TRIANGLE:
        case RTOP_DRAW_SHADED_TEXTURED_TRIANGLE: {
            // Words per vertex: x, y, u, v, and one more for the shaded form. The words common to
            // the whole triangle follow at 3 * stride.
            const int stride = op == RTOP_DRAW_TEXTURED_TRIANGLE ? 4 : 5;
            for (int k = 0; k < 3; ++k) {
                key[nkey++] = pack_uv(word(p, stride * k + 2), word(p, stride * k + 3));
                xs[k] = static_cast<float>(word(p, stride * k));
                ys[k] = static_cast<float>(word(p, stride * k + 1));
            }
            key[nkey++] = static_cast<u32>(op);
            for (int k = 0; k < 3; ++k) key[nkey++] = static_cast<u32>(word(p, 3 * stride + k));
            if (op == RTOP_DRAW_SHADED_TEXTURED_TRIANGLE) key[nkey++] = static_cast<u32>(word(p, 3 * stride + 3));
            break;
        }
        default: {  // op 28: the projected record's positions and texel coordinates
            RtpProjectedTriangle t;
            std::memcpy(&t, p, sizeof t);
            for (int k = 0; k < 3; ++k) {
                key[nkey++] = pack_uv16(t.v[k].u, t.v[k].v);
                // x and y come multiplied by w: the screen position is their quotient.
                const double w = t.v[k].w != 0 ? t.v[k].w : 1.0;
                xs[k] = static_cast<float>(t.v[k].x / w);
                ys[k] = static_cast<float>(t.v[k].y / w);
            }
            key[nkey++] = static_cast<u32>(op);
            key[nkey++] = t.texpage;
            key[nkey++] = t.clut_x;
            key[nkey++] = t.clut_y;
            key[nkey++] = static_cast<u32>(t.raw);
            break;
        }
    }
    // Precise positions replace the whole-pixel ones of the command, scaled down from 16.16:
    // 0x00A08000 becomes 160.5. The projected record has exact positions of its own and keeps
    // them.
    if (s_fg.pc_valid && op != RTOP_DRAW_PROJECTED_TRIANGLE) {
        for (int k = 0; k < 3; ++k) {
            xs[k] = static_cast<float>(s_fg.pc[2 * k]) * (1.0f / 65536.0f);
            ys[k] = static_cast<float>(s_fg.pc[2 * k + 1]) * (1.0f / 65536.0f);
        }
    }
    r.ident = fg_hash(0x811C9DC5u, key, nkey);
    for (int k = 0; k < 3; ++k) {
        r.x[k] = xs[k];
        r.y[k] = ys[k];
        // A depth below 1, like a missing one, is stored as 0, so later tests for z >= 1 also tell
        // whether there is a depth at all.
        r.z[k] = s_fg.dz_valid && s_fg.dz[k] >= 1.0f ? s_fg.dz[k] : 0.0f;
    }
    // The GTE's source triangle, when its screen positions are this triangle's.
    if (s_fg.src_valid) {
        // All three vertices must lie within 1.5 pixels on both axes. A source x of 100 accepts a
        // drawn x of 101.25 and refuses 101.75. The margin allows for whole-pixel source positions
        // against fractional drawn ones. On a mismatch the ids stay 0 and the triangle counts as
        // having no source.
        bool near = true;
        for (int k = 0; k < 3 && near; ++k) {
            const float sx = static_cast<float>(s_fg.src[3 + 2 * k]);
            const float sy = static_cast<float>(s_fg.src[4 + 2 * k]);
            near = std::fabs(sx - xs[k]) <= 1.5f && std::fabs(sy - ys[k]) <= 1.5f;
        }
        if (near)
            for (int k = 0; k < 3; ++k) {
                r.src_id[k] = static_cast<u32>(s_fg.src[k]);
                for (int c = 0; c < 3; ++c) r.src[k][c] = static_cast<float>(s_fg.src[9 + 3 * k + c]);
                r.h[k] = static_cast<float>(s_fg.src[18 + k]);
            }
    }
    r.area[0] = s_area_x1;
    r.area[1] = s_area_y1;
    r.area[2] = s_area_x2;
    r.area[3] = s_area_y2;
    s_fg.raw[s_fg.nraw++] = r;
}

// The present's buffer rectangle: {x, y, w, h} of op 31, or the wide surface's content.
FgBuf present_rect(int op, const void* payload) {
    const int a = kRtpPresentArgWord;
    FgBuf b{word(payload, a), word(payload, a + 1), word(payload, a + 2), word(payload, a + 3)};
    if (op == RTOP_PRESENT_WIDE) {
        // The wide request has no width, so the width is the surface's without its two side
        // margins: 426 - 2 * 53 = 320. Its height stands in the word where the other present has
        // the width, hence the second read.
        const int content = g_wide_w - 2 * g_wide_off;
        b.w = content > 0 ? content : 320;
        b.h = word(payload, a + 2);
    }
    return b;
}

bool buffers_overlap(const FgBuf& a, const FgBuf& b) {
    // Edges that only touch don't count as overlap, so buffers at y = 0 and y = 240, both 240
    // high, can live side by side.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

void track_buffer(const FgBuf& r) {
    int at = -1;
    for (int i = 0; i < s_fg.nbuf && at < 0; ++i) {
        FgBuf& b = s_fg.buf[i];
        // A buffer is known by its origin. A present of the same origin with another size updates
        // the entry in place, so cur_buf stays correct.
        if (b.x == r.x && b.y == r.y) {
            b.w = r.w;
            b.h = r.h;
            at = i;
        }
    }
    if (at < 0) {
        if (s_fg.nbuf == 4) {
            // With four entries the oldest is dropped and the rest move down one place. cur_buf is
            // forgotten because its index no longer fits, and the next draw into a known buffer
            // opens a fresh list.
            std::memmove(s_fg.buf, s_fg.buf + 1, sizeof(FgBuf) * 3);
            s_fg.nbuf = 3;
            s_fg.cur_buf = -1;
        }
        at = s_fg.nbuf;
        s_fg.buf[s_fg.nbuf++] = r;
    }
    // A buffer of the display as it was before a mode change (a boot screen's, say) that lies
    // under this one is gone: kept, it would take the new buffer's drawing as its own.
    for (int i = 0; i < s_fg.nbuf;) {
        if (i == at || !buffers_overlap(s_fg.buf[i], s_fg.buf[at])) {
            ++i;
            continue;
        }
        // Removing an entry moves the later ones down, so both cur_buf and at must follow: with at
        // = 2, removing entry 0 makes at 1. i is not advanced because the next entry now stands in
        // its place.
        std::memmove(s_fg.buf + i, s_fg.buf + i + 1, sizeof(FgBuf) * static_cast<size_t>(s_fg.nbuf - i - 1));
        --s_fg.nbuf;
        if (s_fg.cur_buf == i)
            s_fg.cur_buf = -1;
        else if (s_fg.cur_buf > i)
            --s_fg.cur_buf;
        if (at > i) --at;
    }
}

i32 s_skipped_last = 0;

void show_or_skip(int op, const void* payload, bool skip) {
    // Keeps s_skipped_last in step with what was done. gl_rth_present_cmd reads it to work out
    // whether the next present may be skipped, so a present that bypasses this function must set
    // it as well.
    if (skip) {
        s_rth_presents_stale.fetch_add(1, std::memory_order_relaxed);
        s_skipped_last = 1;
        return;
    }
    s_skipped_last = 0;
    rth_present_payload(op, payload);
}

// The checks between the two newest lists; the empty text when they may be planned from.
const char* list_check(bool taken, const FgList* older, const FgList* newer) {
    // The tests run from general to specific and the first failure is reported. The order matters:
    // the later tests read both lists, which are null when taken is false.
    if (!taken) return "newer list is another buffer";
    if (!older || !older->valid) return "older list invalid";
    if (!newer || !newer->valid) return "newer list invalid";
    if (older->disp_w != newer->disp_w || older->disp_h != newer->disp_h) {
        std::snprintf(s_fg.noplan_buf, sizeof s_fg.noplan_buf, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d",
                      older->disp_w, older->disp_h, older->disp_x, older->disp_y, newer->disp_w, newer->disp_h,
                      newer->disp_x, newer->disp_y);
        // This text already stands in the shared buffer, and the caller recognises it by its
        // address so as not to copy the buffer onto itself.
        return s_fg.noplan_buf;
    }
    if (older->wide_w != newer->wide_w) return "wide width changed";
    if (older->scale < 1) return "no scale";
    return "";
}

// ---- Surfaces ----

void fg_blit2(GLuint src_fb, GLuint dst_fb, int sx, int sy, int dx, int dy, int w, int h) {
    // A copy without scaling. The scissor test is turned off because it would clip the blit, and
    // it stays off. Both framebuffer bindings are left at 0, so a caller that needs another one
    // must bind it again.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fb);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fb);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void fg_surface_warm(GLuint fb) {
    // Clears a new surface once, before a generated frame draws into it. glClear obeys the colour,
    // depth and stencil masks, so they are opened first; a mask left by earlier drawing would keep
    // part of the storage undefined. The cost estimator is then told that the surface is cold.
    p_glBindFramebuffer(GL_FRAMEBUFFER, fb);
    p_glDisable(GL_SCISSOR_TEST);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glDepthMask(GL_TRUE);
    p_glStencilMask(0xFF);
    p_glClearColor(0, 0, 0, 0);
    p_glClearDepth(1.0);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glFlush();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FgPlanner* pl = fg_planner();
    fg_cost_ready(pl, s_fg_reproject);
    fg_cost_cold(&pl->cost, 2);
}

void fg_delete_surface(GLuint* tex, GLuint* rb, GLuint* fbo) {
    // Zeroing the names makes a second call harmless and makes the *_ensure tests see that nothing
    // is there. rb may be null for a surface without a renderbuffer.
    if (*fbo) p_glDeleteFramebuffers(1, fbo);
    if (*tex) p_glDeleteTextures(1, tex);
    if (rb && *rb) p_glDeleteRenderbuffers(1, rb);
    *fbo = *tex = 0;
    if (rb) *rb = 0;
}

// The frame-generation copies: of the high-resolution surface at the current allocation and,
// for a wide frame, of a wide surface at the current scale and wide width.
bool fg_surfaces_ensure(int wide) {
    // Called at a flip, so that the allocation falls outside a generated frame, and again in
    // fg_generate, where it normally finds everything in place. A size is stored only after
    // success, so a failed allocation is tried again at the next call.
    if (!s_ctx || !s_raster_ok) return false;
    if (s_fgs.hr_scale != s_hr_alloc || !s_fgs.hr_fbo) {
        fg_delete_surface(&s_fgs.hr_tex, &s_fgs.hr_rb, &s_fgs.hr_fbo);
        s_fgs.hr_scale = 0;
        if (s_hr_alloc < 1 || !hr_alloc_surface(s_hr_alloc, &s_fgs.hr_tex, &s_fgs.hr_rb, &s_fgs.hr_fbo)) return false;
        s_fgs.hr_scale = s_hr_alloc;
        fg_surface_warm(s_fgs.hr_fbo);
    }
    if (!wide) return true;
    const int scale = std::max(1, s_out_scale);
    if (s_fgs.wide_scale != scale || s_fgs.wide_w != g_wide_w || !s_fgs.wide_fbo) {
        fg_delete_surface(&s_fgs.wide_tex, &s_fgs.wide_rb, &s_fgs.wide_fbo);
        s_fgs.wide_scale = s_fgs.wide_w = 0;
        if (g_wide_w < 1 || !wide_alloc_surface(scale, &s_fgs.wide_tex, &s_fgs.wide_rb, &s_fgs.wide_fbo)) return false;
        s_fgs.wide_scale = scale;
        s_fgs.wide_w = g_wide_w;
        fg_surface_warm(s_fgs.wide_fbo);
    }
    return true;
}

int fg_window_size(int* w, int* h) {
    *w = *h = 0;
    // A missing or zero-sized window gives 0, and callers must then leave the window image and the
    // held surface alone.
    if (!s_win) return 0;
    SDL_GL_GetDrawableSize(s_win, w, h);
    return *w > 0 && *h > 0;
}

// ---- GPU timing of generated frames: four queries, read back without stalling ----

void fg_queries_probe() {
    if (s_fgs.q_ok >= 0) return;
    if (!p_glGenQueries || !p_glBeginQuery || !p_glEndQuery || !p_glGetQueryObjectui64v) {
        s_fgs.q_ok = 0;
        return;
    }
    p_glGenQueries(4, s_fgs.q);
    s_fgs.q_ok = 1;
}

int fg_collect_timings(u64* out) {
    int n = 0;
    if (s_fgs.q_ok <= 0) return 0;
    // Reads finished timings from oldest to newest and stops at the first one not ready, so it
    // never waits for the GPU. out receives a CPU and a GPU time per frame, at most four pairs,
    // which is why the caller's array has eight entries.
    while (s_fgs.q_tail != s_fgs.q_head) {
        const int slot = static_cast<int>(s_fgs.q_tail & 3);
        GLuint64 ready = 0;
        p_glGetQueryObjectui64v(s_fgs.q[slot], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) break;
        GLuint64 gpu = 0;
        p_glGetQueryObjectui64v(s_fgs.q[slot], GL_QUERY_RESULT, &gpu);
        out[2 * n] = s_fgs.q_cpu[slot];
        out[2 * n + 1] = gpu;
        ++n;
        ++s_fgs.q_tail;
    }
    return n;
}

// ---- The held real frame ----

void fg_present_real() {
    // Cleared first, so the frame can't be presented twice. It is cleared even when the window has
    // no size and nothing can be drawn; the frame then counts as real all the same and the next
    // due time moves on.
    s_fg_real_kept = 0;
    int W = 0, H = 0;
    if (s_fgs.held_fbo && fg_window_size(&W, &H)) {
        const GLuint target = s_pt_on ? pt_target_fbo() : 0;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_fgs.held_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        p_glDisable(GL_SCISSOR_TEST);
        int dx = 0, dy = 0;
        if (W != s_fgs.held_w || H != s_fgs.held_h) {
            // The window changed since the frame was held: centred on black.
            p_glClearColor(0, 0, 0, 1);
            p_glClear(GL_COLOR_BUFFER_BIT);
            // A held 640x480 image in an 800x600 window goes to (80, 60). In a smaller window the
            // offsets are negative and the edges are cut off evenly.
            dx = (W - s_fgs.held_w) / 2;
            dy = (H - s_fgs.held_h) / 2;
        }
        p_glBlitFramebuffer(0, 0, s_fgs.held_w, s_fgs.held_h, dx, dy, dx + s_fgs.held_w, dy + s_fgs.held_h,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        if (s_fg_real_seen) s_fg_real_seen(W, H);
        gl_swap_now();
    }
    s_fg_real.fetch_add(1, std::memory_order_relaxed);
    s_fg.due = fg_next_due(s_fg.due, fg_now(), s_fg.step_ns);
}

// ---- One generated frame ----

double fg_max_unplaced() {
    // Read from the environment once and then kept. Text that isn't a number, a negative value or
    // an infinite one leaves the default, while 0 is accepted and refuses any unplaced area at
    // all.
    if (s_fg_max_unplaced < 0) {
        const char* v = std::getenv("PSX_FG_MAX_UNPLACED");
        s_fg_max_unplaced = k_fg_max_unplaced_default;
        if (v && *v) {
            char* end = nullptr;
            const double d = std::strtod(v, &end);
            if (end != v && std::isfinite(d) && d >= 0) s_fg_max_unplaced = d;
        }
    }
    return s_fg_max_unplaced;
}

// The overlay snapshot of the captured present request, for the in-between frames.
void fg_overlay_restore() {
    // Rebuilds the overlays from the run's own copy of the request, because the payload of the
    // original present is not kept by a run. The pixel pointers refer to s_fgs.req, and
    // fg_generate clears valid again after its present.
    s_rth_ov = RthOverlay{};
    if (s_fgs.req_len < static_cast<u64>(kRthPresentHead)) return;
    const u8* p = s_fgs.req;
    s_rth_ov.valid = 1;
    s_rth_ov.needs_present = word(p, 0);
    const i32 mask = word(p, 1);
    std::memcpy(&s_rth_ov.slide, p + 40, 4);
    u64 at = kRthPresentHead;
    for (int i = 0; i < kRthOverlayImages; ++i) {
        // Images lie one after another, without gaps for those whose mask bit is clear. One that
        // would reach past the copied length ends the loop, and the images before it remain
        // usable.
        if (!(mask & (1 << i))) continue;
        const i32 w = word(p, 2 + i), h = word(p, 6 + i);
        if (w <= 0 || h <= 0) continue;
        const u64 bytes = 4ull * static_cast<u64>(w) * static_cast<u64>(h);
        if (at + bytes > s_fgs.req_len) break;
        s_rth_ov.pixels[i] = reinterpret_cast<const u32*>(p + at);
        s_rth_ov.width[i] = w;
        s_rth_ov.height[i] = h;
        at += bytes;
    }
}

struct FgSaved {
    FgDrawState st;
    i32 pc_valid, pq_valid, pz_valid, uv_valid, depth_need_clear, depth_used, stencil_valid, gpu_dirty;
    GlDirtyRect stencil_stale, pack_dirty;
    GLuint hr_tex, hr_rb, hr_fbo;
};

FgSaved fg_save() {
    // Taken after pending draws and uploads are flushed, so that it describes a settled state.
    // fg_restore must be given the same value after the generated frame's present.
    FgSaved s{};
    s.st = fg_draw_state_now();
    s.pc_valid = s_pc_valid, s.pq_valid = s_pq_valid, s.pz_valid = s_pz_valid, s.uv_valid = s_projected_uv_valid;
    s.depth_need_clear = s_depth_need_clear, s.depth_used = s_depth_used;
    s.stencil_valid = s_stencil_valid, s.gpu_dirty = s_gpu_dirty;
    s.stencil_stale = s_stencil_stale, s.pack_dirty = s_pack_dirty;
    s.hr_tex = s_hr_tex, s.hr_rb = s_hr_rb, s.hr_fbo = s_hr_fbo;
    return s;
}

void fg_restore(const FgSaved& s) {
    const FgDrawState& d = s.st;
    s_semi_en = d.semi_en, s_semi_mode = d.semi_mode, s_mask_set = d.mask_set, s_mask_check = d.mask_check;
    s_tw_mask_x = d.tw_mx, s_tw_mask_y = d.tw_my, s_tw_off_x = d.tw_ox, s_tw_off_y = d.tw_oy;
    s_mod_r = d.mod_r, s_mod_g = d.mod_g, s_mod_b = d.mod_b, s_mod_raw = d.mod_raw;
    s_area_x1 = d.ax1, s_area_y1 = d.ay1, s_area_x2 = d.ax2, s_area_y2 = d.ay2, s_off_x = d.off_x, s_off_y = d.off_y;
    s_view_enabled = d.view_en, s_view_shift = d.view_shift, s_view_pad_left = d.pad_l, s_view_pad_right = d.pad_r;
    s_rths_flat_bd = d.flat_bd, s_rths_vp_w = d.vp_w, s_rths_bg_full = d.bg_full;
    s_pc_valid = s.pc_valid, s_pq_valid = s.pq_valid, s_pz_valid = s.pz_valid, s_projected_uv_valid = s.uv_valid;
    s_depth_need_clear = s.depth_need_clear, s_depth_used = s.depth_used;
    s_stencil_valid = s.stencil_valid, s_gpu_dirty = s.gpu_dirty;
    s_stencil_stale = s.stencil_stale, s_pack_dirty = s.pack_dirty;
    s_hr_tex = s.hr_tex, s_hr_rb = s.hr_rb, s_hr_fbo = s.hr_fbo;
    // The replay's state commands reached the software rasterizer too: give it the real state.
    sw_set_semi_transparency(d.semi_en, d.semi_mode);
    sw_set_mask_bits(d.mask_set, d.mask_check);
    sw_set_texture_window(static_cast<u32>(d.tw_mx | d.tw_my << 5 | d.tw_ox << 10 | d.tw_oy << 15));
    sw_set_color_modulation(d.mod_r, d.mod_g, d.mod_b, d.mod_raw);
    sw_set_draw_area(d.ax1, d.ay1, d.ax2, d.ay2);
    sw_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    sw_set_perspective_triangle(0, 0, 0, 0);
}

// The unplaced share of the newer list: source-less, not in front, after the first sourced one.
double fg_unplaced_share(const FgList& pb) {
    // Measures what the camera fit could not place, as a share of the largest view. A triangle
    // with corners (0,0), (100,0) and (0,50) adds 2500, which is 3.3 percent of a view spanning
    // 319 by 239 and already exceeds the default limit.
    double largest = 0;
    for (u32 v = 0; v < s_fg_fit.views; ++v) {
        const float* a = s_fg_fit.view[v].area;
        largest = std::max(largest, std::max(0.0, double(a[2]) - a[0]) * std::max(0.0, double(a[3]) - a[1]));
    }
    if (!(largest > 0)) return 0;
    double sum = 0;
    bool seen = false;
    for (u32 i = 0; i < pb.prims.count; ++i) {
        const FgPrim& p = pb.prims.items[i];
        if (p.src_id[0] || p.src_id[1] || p.src_id[2]) {
            seen = true;
            continue;
        }
        // Triangles drawn before the first sourced one are left out, as are those with a depth of
        // at least 1 at all three corners.
        if (!seen || (p.z[0] >= 1 && p.z[1] >= 1 && p.z[2] >= 1)) continue;
        const float w = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
        const float h = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
        // Small narrow pieces are ignored: 20 by 100 is skipped, while 30 by 30 and 200 by 10 both
        // count.
        if (w <= 160 && h <= 120 && (w < 24 || h < 24)) continue;
        sum += 0.5 * std::fabs((p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - (p.x[2] - p.x[0]) * (p.y[1] - p.y[0]));
    }
    return sum / largest;
}

bool fg_grow_fit_arrays(u32 prims, u32 source);

// ---- The replay ----

enum FgPlaceMode { k_fg_pos_recorded, k_fg_pos_placed, k_fg_pos_flagged };

bool fg_whole(double v) { return v == std::floor(v + 0.5); }

void fg_clear_vertex_state() { s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0; }

// The drawing state captured when the list was opened.
void fg_replay_state(const FgList& l, GLuint wide_target) {
    const FgDrawState& d = l.st;
    s_semi_en = d.semi_en, s_semi_mode = d.semi_mode, s_mask_set = d.mask_set, s_mask_check = d.mask_check;
    s_tw_mask_x = d.tw_mx, s_tw_mask_y = d.tw_my, s_tw_off_x = d.tw_ox, s_tw_off_y = d.tw_oy;
    s_mod_r = d.mod_r, s_mod_g = d.mod_g, s_mod_b = d.mod_b, s_mod_raw = d.mod_raw;
    s_area_x1 = d.ax1, s_area_y1 = d.ay1, s_area_x2 = d.ax2, s_area_y2 = d.ay2, s_off_x = d.off_x, s_off_y = d.off_y;
    g_wide_cur_base = d.wide_base;
    // The wide copy is the target only if the list opened with the wide surface of its own display
    // buffer; otherwise wide drawing stays off until a target command in the list turns it on.
    g_wide_cur = l.wide && d.wide_base == l.disp_x ? wide_target : 0;
    s_view_enabled = d.view_en, s_view_shift = d.view_shift, s_view_pad_left = d.pad_l, s_view_pad_right = d.pad_r;
    s_rths_flat_bd = d.flat_bd, s_rths_vp_w = d.vp_w, s_rths_bg_full = d.bg_full;
    fg_clear_vertex_state();
}

// The x and y words of vertex k in the payload of triangle op 9 to 12.
int fg_tri_stride(int op) {
    switch (op) {
        case RTOP_DRAW_FLAT_TRIANGLE: return 2;
        case RTOP_DRAW_GOURAUD_TRIANGLE: return 3;
        case RTOP_DRAW_TEXTURED_TRIANGLE: return 4;
        default: return 5;
    }
}

// Draws a recorded triangle at display positions x, y: through its own operation when they are
// whole and no depth is set, else with precise vertices (the projected one as doubles).
void fg_draw_triangle_at(int op, const u8* payload, u32 len, const double x[3], const double y[3]) {
    // A copy, because the coordinates are rewritten and the list must stay as recorded for the
    // run's next frame. 80 bytes hold the longest integer triangle, 3 * 5 + 4 = 19 words or 76
    // bytes.
    alignas(8) u8 buf[sizeof(RtpProjectedTriangle) > 80 ? sizeof(RtpProjectedTriangle) : 80];
    const u32 n = std::min<u32>(len, sizeof buf);
    std::memcpy(buf, payload, n);
    if (op == RTOP_DRAW_PROJECTED_TRIANGLE) {
        if (n < sizeof(RtpProjectedTriangle)) return;
        RtpProjectedTriangle t;
        std::memcpy(&t, buf, sizeof t);
        for (int k = 0; k < 3; ++k) {
            // The record stores x and y multiplied by w, so the new position is multiplied again.
            // A w of 0 counts as 1, as it did when the triangle was captured.
            const double w = t.v[k].w != 0 ? t.v[k].w : 1.0;
            t.v[k].x = x[k] * w;
            t.v[k].y = y[k] * w;
        }
        gl_rth_dispatch(op, &t, sizeof t);
        return;
    }
    const int stride = fg_tri_stride(op);
    if (n < static_cast<u32>(4 * (3 * stride))) return;
    // Whole coordinates fit the command's own integer words. With a depth set the precise path is
    // taken even for whole ones.
    bool whole = !s_pz_valid;
    for (int k = 0; k < 3 && whole; ++k) whole = fg_whole(x[k]) && fg_whole(y[k]);
    if (whole) {
        for (int k = 0; k < 3; ++k) {
            const i32 xi = static_cast<i32>(std::floor(x[k] + 0.5)), yi = static_cast<i32>(std::floor(y[k] + 0.5));
            std::memcpy(buf + 4 * (stride * k), &xi, 4);
            std::memcpy(buf + 4 * (stride * k + 1), &yi, 4);
        }
    } else {
        i32 q[6];
        for (int k = 0; k < 3; ++k) {
            q[2 * k] = static_cast<i32>(std::llround(x[k] * 65536.0));
            q[2 * k + 1] = static_cast<i32>(std::llround(y[k] * 65536.0));
        }
        const RtpPreciseTriangle pt{1, q[0], q[1], q[2], q[3], q[4], q[5]};
        // The precise positions must be dispatched just before the triangle they belong to. The
        // integer words in buf keep the recorded position, and fg_replay clears the one-triangle
        // state afterwards.
        gl_rth_dispatch(RTOP_SET_PRECISE_TRIANGLE, &pt, sizeof pt);
    }
    gl_rth_dispatch(op, buf, n);
}

// Objects-only: where a small object triangle that moves against the camera is at t, in
// display-relative coordinates; false when it is not drawn.
bool fg_object_place(const FgPrim& p, u32 index, double t, double x[3], double y[3]) {
    // Verdicts exist three per primitive, so index must be a primitive of the source list. One
    // vertex that is not judged an object is enough to leave the whole triangle out.
    const FgVertexVerdict* v = s_fgs.verdicts + 3 * index;
    for (int k = 0; k < 3; ++k)
        if (v[k].state != k_fg_v_object) return false;
    if (!rp_is_car(p, v)) return false;
    const float bw = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
    const float bh = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
    if (bw > 96 || bh > 64) return false;
    for (int k = 0; k < 3; ++k) {
        const double pz = p.src[k][2], mz = v[k].z;
        const double zt = mz + (pz - mz) * t;
        // Depths below 1 are refused before they become divisors.
        if (pz < 1 || zt < 1) return false;
        const double H = p.h[k];
        const double mx = v[k].x + (p.src[k][0] - v[k].x) * t, my = v[k].y + (p.src[k][1] - v[k].y) * t;
        // Moves the recorded position by the difference between two projections, so at t = 1 the
        // result is exactly the recorded one. With H = 320, z = 1000 and x going from 100 to 200,
        // t = 0.5 gives 320 * (0.150 - 0.200) = -16 pixels.
        x[k] = p.x[k] + H * (mx / zt - p.src[k][0] / pz);
        y[k] = p.y[k] + H * (my / zt - p.src[k][1] / pz);
    }
    return true;
}

// Redraws the source list at time t (1 = its own time), its triangles moved by the camera fit;
// in objects-only mode only the independently moving objects over a reprojected image.
void fg_replay(const FgList* other, const FgList* src, double t, GLuint wide_target) {
    std::memset(s_fg_margin, 0, sizeof s_fg_margin);
    const bool objects = s_fg_replay_objects_only != 0;
    const u32 count = src->prims.count;
    // Stays in force when the verdicts or position arrays are too small: the triangles are then
    // drawn where they were recorded.
    FgPlaceMode mode = k_fg_pos_recorded;
    const auto recorded = [&] {
        for (u32 i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) {
                s_fgs.px[3 * i + k] = src->prims.items[i].x[k];
                s_fgs.py[3 * i + k] = src->prims.items[i].y[k];
            }
    };
    if (!objects) {
        if (s_fgs.verdicts && s_fgs.verdict_cap >= 3 * count && fg_grow_fit_arrays(count, count)) {
            fg_cam_place(&src->prims, &s_fg_fit, s_fgs.verdicts, t, s_fgs.px, s_fgs.py, s_fg_margin);
            // Runs after the camera placement because it works on the same position arrays. The
            // weight is 1 - t since t counts towards the source list and the other list lies at
            // the far end.
            fg_hud_lerp(&src->prims, &other->prims, 1.0 - t, s_fgs.px, s_fgs.py, 24.0f);
            mode = k_fg_pos_placed;
        }
    } else if (s_rp_needle && s_rp_needle_n == count && count && fg_grow_fit_arrays(count, count)) {
        recorded();
        fg_hud_lerp(&src->prims, &other->prims, 1.0 - t, s_fgs.px, s_fgs.py, 24.0f);
        mode = k_fg_pos_flagged;
    }
    const bool objects_usable = s_fgs.verdicts && s_fgs.verdict_cap >= 3 * count;
    s_fg_replay_tris = 0;
    fg_replay_state(*src, wide_target);
    const int dx = src->disp_x, dy = src->disp_y, dw = src->disp_w, dh = src->disp_h;
    bool drawn = false;
    // One flag per view and one extra at the end for triangles whose vertices name no view.
    i32 seen[k_fg_max_views + 1] = {};
    for (u32 i = 0; i < src->noff; ++i) {
        const u8* at = src->bytes + src->off[i];
        u32 head[2];
        std::memcpy(head, at, 8);
        const int op = static_cast<int>(head[0] & 0xFFFF);
        const u16 tag = static_cast<u16>(head[0] >> 16);
        const u8* payload = at + 8;
        const u32 len = head[1];
        // These tags normally come with the live command. They are taken from the stored header so
        // that the drawing code treats the replayed command as it did the recorded one.
        s_rthx_prim = tag & kRtTagPrim ? 1 : 0;
        s_rthx_tagged = tag & kRtTagTagged ? 1 : 0;
        s_rthx_backdrop = (tag & kRtTagBackdropMask) >> kRtTagBackdropShift;
        const bool inside =
            !objects && s_area_x2 >= dx && s_area_x1 < dx + dw && s_area_y2 >= dy && s_area_y1 < dy + dh;
        switch (op) {
            case RTOP_SET_PRECISE_TRIANGLE: break;  // the replay sets its own
            case RTOP_FILL_RECT: {
                // A fill that comes before the first drawn primitive would erase the background
                // copied from the real frame, which has to show wherever the moved geometry leaves
                // a gap.
                if (objects || !drawn || len < 16) break;
                const i32 fx = word(payload, 0), fy = word(payload, 1), fw = word(payload, 2), fh = word(payload, 3);
                if (fx < dx + dw && fx + fw > dx && fy < dy + dh && fy + fh > dy) gl_rth_dispatch(op, payload, len);
                break;
            }
            case RTOP_WIDE_SET_TARGET: {
                if (len < 4) break;
                // Draws still waiting in a batch belong to the target in force when they were
                // issued, so they must go out before it changes.
                gl_flush_batches(kSiteDiag);
                g_wide_cur_base = word(payload, 0);
                g_wide_cur = g_wide_cur_base == dx ? wide_target : 0;
                break;
            }
            case RTOP_WIDE_CLEAR:
            case RTOP_WIDE_CLEAR_MARGINS:
                if (!objects && wide_target && len >= 4 && word(payload, 0) == dx) gl_rth_dispatch(op, payload, len);
                break;
            case RTOP_DRAW_FLAT_RECT:
            case RTOP_DRAW_TEXTURED_RECT:
            case RTOP_DRAW_TEXTURED_RECT_SCALED:
            case RTOP_DRAW_LINE:
            case RTOP_DRAW_SHADED_LINE:
                if (inside) {
                    gl_rth_dispatch(op, payload, len);
                    drawn = true;
                }
                break;
            case RTOP_DRAW_FLAT_TRIANGLE:
            case RTOP_DRAW_GOURAUD_TRIANGLE:
            case RTOP_DRAW_TEXTURED_TRIANGLE:
            case RTOP_DRAW_SHADED_TEXTURED_TRIANGLE:
            case RTOP_DRAW_PROJECTED_TRIANGLE: {
                const i32 pi = src->map && i < src->mapcap ? src->map[i] : -1;
                if (pi < 0 || static_cast<u32>(pi) >= count) {
                    // The triangle is skipped, but the precise, depth or perspective state sent
                    // ahead of it must go as well, or the next triangle would pick it up.
                    fg_clear_vertex_state();
                    break;
                }
                const FgPrim& p = src->prims.items[pi];
                double x[3], y[3];
                bool draw = true;
                // Three cases: in a full replay a triangle is drawn at its placed or recorded
                // position; in objects-only mode the flagged ones take the interpolated position;
                // the remaining ones must pass the object test.
                bool object_rule = objects && mode != k_fg_pos_flagged;
                if (mode == k_fg_pos_flagged && !s_rp_needle[pi]) object_rule = true;
                if (object_rule) {
                    draw = false;
                    if (objects_usable) {
                        const FgVertexVerdict* v = s_fgs.verdicts + 3 * pi;
                        int view = k_fg_max_views;
                        bool camera = false;
                        for (int k = 0; k < 3; ++k) {
                            if (view == k_fg_max_views && v[k].view >= 0 && v[k].view < k_fg_max_views) view = v[k].view;
                            camera = camera || v[k].state == k_fg_v_camera;
                        }
                        // Nothing in a view is drawn over the warped image until a camera-placed
                        // triangle of that view has gone by. That triangle only sets the flag and
                        // is not drawn itself, since the warp already shows it.
                        if (!seen[view]) {
                            if (camera) seen[view] = 1;
                        } else if (op == RTOP_DRAW_TEXTURED_TRIANGLE || op == RTOP_DRAW_SHADED_TEXTURED_TRIANGLE ||
                                   op == RTOP_DRAW_PROJECTED_TRIANGLE) {
                            draw = fg_object_place(p, static_cast<u32>(pi), t, x, y);
                        }
                    }
                } else if (mode == k_fg_pos_recorded) {
                    for (int k = 0; k < 3; ++k) x[k] = p.x[k], y[k] = p.y[k];
                } else {
                    for (int k = 0; k < 3; ++k) {
                        x[k] = s_fgs.px[3 * pi + k], y[k] = s_fgs.py[3 * pi + k];
                        draw = draw && std::isfinite(x[k]) && std::isfinite(y[k]);
                    }
                }
                if (draw) {
                    // From display-relative back to video memory coordinates, with the origin of
                    // the source list.
                    for (int k = 0; k < 3; ++k) x[k] += dx, y[k] += dy;
                    fg_draw_triangle_at(op, payload, len, x, y);
                    drawn = true;
                    ++s_fg_replay_tris;
                }
                fg_clear_vertex_state();
                break;
            }
            case RTOP_SET_SEMI_TRANSPARENCY:
            case RTOP_SET_MASK_BITS:
            case RTOP_SET_TEXTURE_WINDOW:
            case RTOP_SET_COLOR_MODULATION:
            case RTOP_SET_PERSPECTIVE_TRIANGLE:
            case RTOP_SET_DRAW_AREA:
            case RTOP_SET_DRAW_OFFSET:
            case RTOP_WIDE_SET_VIEW:
            case RTOP_WIDE_DISABLE_TARGET:
            case RTOP_WIDE_PRESENT_STATE:
            case RTOP_SET_DEPTH_TRIANGLE:
            case RTOP_SET_DITHER: gl_rth_dispatch(op, payload, len); break;
            default: break;
        }
    }
    s_rthx_prim = s_rthx_tagged = s_rthx_backdrop = 0;
    gl_flush_batches(kSiteDiag);
}

void fg_keep_read(GLuint fbo, int x, int y, int w, int h, u32** out) {
    // The previous copy is freed first and the new one belongs to *out. At least one pixel is
    // allocated, so an empty rectangle gives a valid pointer but no image.
    std::free(*out);
    *out = static_cast<u32*>(std::malloc(sizeof(u32) * static_cast<size_t>(std::max(w, 1)) * std::max(h, 1)));
    if (!*out || w <= 0 || h <= 0) return;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, *out);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

RpList fg_rp_list(const FgList& l, int li, bool placed) {
    // The verdicts describe the source list of the last fit, so they are passed on for a placed
    // list only and the other list gets null. A frame without wide drawing has a wide offset of 0.
    return RpList{&l.prims, l.bytes, l.off, l.noff, l.map, l.mapcap, li, l.valid, l.wide ? l.wide_off : 0,
                  l.disp_x, l.disp_y, placed && s_fgs.verdict_cap >= 3 * l.prims.count ? s_fgs.verdicts : nullptr};
}

void fg_generate(double phase) {
    // The frame timer stands still while a generated frame is made. fg_run_tick resumes it after
    // this function, so the early returns need not.
    rthf_pause();
    FgList& pa = s_fg.l[s_fg.pa & 3];
    FgList& pb = s_fg.l[s_fg.pb & 3];
    if (!fg_surfaces_ensure(pb.wide)) return;
    // Checks: each failure leaves the shown image for this slot.
    if (!pa.valid || !pb.valid || s_hiw) return;
    int wide_slot = -1;
    if (pb.wide) {
        if (g_wide_w < 1 || pb.wide_w != g_wide_w) return;
        for (int i = 0; i < 4 && wide_slot < 0; ++i)
            if (s_wide_fbo[i] && s_wide_base[i] == pb.disp_x) wide_slot = i;
        // The real wide surface may still have an earlier scale. Copying between different scales
        // would misplace everything, so the slot is passed over.
        if (wide_slot < 0 || std::max(1, s_wide_as[wide_slot]) != s_fgs.wide_scale) return;
    }
    if (s_fg_reproject && s_fg_fit.ok && fg_unplaced_share(pb) > fg_max_unplaced()) {
        ++s_fg.skip_unplaced;
        return;
    }
    const FgList& src = s_fg.source_older ? pa : pb;
    // In phase, 0 is the older frame and 1 the newer, whereas t is 1 at the source list's own
    // time. With the older list as source, phase 0.25 becomes t = 0.75.
    const double t = s_fg.source_older ? 1.0 - phase : phase;
    // Rows inside the 512 lines of video memory. A display at y = 300 and 240 high has 212 of
    // them. Source and newer frame must agree here, since the replay is presented through the
    // newer frame's rectangle.
    const auto clip_h = [](const FgList& l) { return std::min(l.disp_y + l.disp_h, 512) - std::max(l.disp_y, 0); };
    if (src.disp_x != pb.disp_x || src.disp_w != pb.disp_w || clip_h(src) != clip_h(pb)) return;
    fg_queries_probe();
    // The present's own timing stands aside while the render thread times frames; when it does
    // not (no frame queries), its queries inside the present would nest in this one.
    const bool timed = s_fgs.q_ok > 0 && !gl_perf_timing_active() && s_fgs.q_head - s_fgs.q_tail < 4;
    if (timed) {
        // OpenGL allows one active GL_TIME_ELAPSED query at a time, so a running scene query has
        // to end before this one begins.
        if (s_pf_scene_active) {
            p_glEndQuery(GL_TIME_ELAPSED);
            s_pf_scene_active = 0;
        }
        p_glBeginQuery(GL_TIME_ELAPSED, s_fgs.q[s_fgs.q_head & 3]);
    }
    const u64 cpu0 = rthf_clock_ns(), swap0 = s_rthf_swap_ns;
    fg_overlay_restore();
    // Batched draws and pending uploads belong to the real frame. They must reach the real
    // surfaces before the surface names below are exchanged.
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    const FgSaved saved = fg_save();
    const int S = std::max(1, s_hr_scale);
    const int x0 = std::max(pb.disp_x, 0), y0 = std::max(pb.disp_y, 0);
    const int w = std::min(pb.disp_x + pb.disp_w, 1024) - x0, h = std::min(pb.disp_y + pb.disp_h, 512) - y0;
    GLuint wide_saved[3] = {};
    if (wide_slot >= 0)
        wide_saved[0] = s_wide_tex[wide_slot], wide_saved[1] = s_wide_rb[wide_slot], wide_saved[2] = s_wide_fbo[wide_slot];
    // Background: the newer frame's display area of the real surfaces, at the current scale.
    const auto background = [&] {
        if (w > 0 && h > 0) fg_blit2(saved.hr_fbo, s_fgs.hr_fbo, x0 * S, y0 * S, x0 * S, y0 * S, w * S, h * S);
        const int k = s_fgs.wide_scale;
        if (wide_slot >= 0) fg_blit2(wide_saved[2], s_fgs.wide_fbo, 0, 0, 0, 0, k * g_wide_w, k * 512);
    };
    // Reprojection warps pb's own image: the camera fit placed pb, and a source slot holds it.
    const bool warp = s_fg_reproject && !s_fg.source_older && s_fg_fit.ok &&
                      (s_rp_ls_li[0] == s_fg.pb || s_rp_ls_li[1] == s_fg.pb);
    if (!warp) background();
    // The drawing code finds its surfaces through these globals, so exchanging them redirects the
    // whole replay. From here to fg_restore there is no early return, and one added later would
    // leave the guest drawing into the copy.
    s_hr_tex = s_fgs.hr_tex, s_hr_rb = s_fgs.hr_rb, s_hr_fbo = s_fgs.hr_fbo;
    if (wide_slot >= 0) {
        s_wide_tex[wide_slot] = s_fgs.wide_tex, s_wide_rb[wide_slot] = s_fgs.wide_rb;
        s_wide_fbo[wide_slot] = s_fgs.wide_fbo;
        if (g_wide_cur == wide_saved[2]) g_wide_cur = s_fgs.wide_fbo;
    }
    // The blit copies colour only, so the copy's stencil does not match its image and the display
    // area is marked stale. fg_restore puts the real surface's own stale area back.
    dirty_grow(&s_stencil_stale, x0, y0, x0 + w - 1, y0 + h - 1);
    s_fg_drawing = 1;
    const i32 wide_fast = s_wide_fast;
    bool warped = false;
    if (warp) {
        const RpList rb = fg_rp_list(pb, s_fg.pb, true);
        const RpList ra = fg_rp_list(pa, s_fg.pa, false);
        // A wide frame is warped across the whole wide copy, the display at the wide offset.
        warped = wide_slot >= 0 ? fg_reproject(rb, ra, phase, s_fgs.wide_fbo, 0, y0, g_wide_w, h,
                                               static_cast<float>(pb.wide_off), s_fgs.wide_scale, s_fg.flips) == 1
                                : fg_reproject(rb, ra, phase, s_fgs.hr_fbo, x0, y0, w, h, 0.0f, S, s_fg.flips) == 1;
        // The warp was expected to fill the copy itself. If it fails the background is still
        // missing, and the replay below draws the full frame instead of objects alone.
        if (!warped) background();
        s_fg_replay_objects_only = warped ? 1 : 0;
        // The warped wide copy is the frame, its centre too: the objects go into it, and no
        // copy of the high-resolution centre covers it.
        if (warped && wide_slot >= 0) s_wide_fast = 0;
    }
    const auto keep = [&](u32** out) {
        const int k = s_fgs.wide_scale;
        if (wide_slot >= 0) {
            hiw_flush_pending_queue(kSiteDiag);  // the queued wide draws land in the copy first
            fg_keep_read(s_fgs.wide_fbo, 0, y0 * k, g_wide_w * k, h * k, out);
        } else {
            fg_keep_read(s_fgs.hr_fbo, x0 * S, y0 * S, w * S, h * S, out);
        }
    };
    if (s_fg_keep.on) keep(&s_fg_keep.before);
    gpu_hd_textures_suppress_dumps(1);  // the textures were dumped when the real frame drew them
    fg_replay(s_fg.source_older ? &pb : &pa, &src, t, wide_slot >= 0 ? s_fgs.wide_fbo : 0);
    gpu_hd_textures_suppress_dumps(0);
    s_fg_replay_objects_only = 0;
    gl_flush_batches(kSiteDiag);
    if (s_fg_keep.on) {
        keep(&s_fg_keep.after);
        s_fg_keep.w = wide_slot >= 0 ? g_wide_w * s_fgs.wide_scale : w * S;
        s_fg_keep.h = wide_slot >= 0 ? h * s_fgs.wide_scale : h * S;
        s_fg_keep.tris = s_fg_replay_tris;
    }
    // Edge strips the moved geometry uncovered, from the real frame.
    for (u32 v = 0; v < s_fg_fit.views; ++v) {
        const float* a = s_fg_fit.view[v].area;
        const float* m = s_fg_margin + 4 * v;
        // Strips are clamped to the view's area within the display. The area's far edges are
        // inclusive, hence the + 1 on the right and bottom.
        const int ax0 = std::max(static_cast<int>(a[0]) + pb.disp_x, x0), ay0 = std::max(static_cast<int>(a[1]) + pb.disp_y, y0);
        const int ax1 = std::min(static_cast<int>(a[2]) + pb.disp_x + 1, x0 + w), ay1 = std::min(static_cast<int>(a[3]) + pb.disp_y + 1, y0 + h);
        const auto strip = [&](int sx, int sy, int sw, int sh) {
            sx = std::max(sx, ax0), sy = std::max(sy, ay0);
            sw = std::min(sx + sw, ax1) - sx, sh = std::min(sy + sh, ay1) - sy;
            if (sw > 0 && sh > 0) fg_blit2(saved.hr_fbo, s_fgs.hr_fbo, sx * S, sy * S, sx * S, sy * S, sw * S, sh * S);
        };
        // Rounded up with one pixel to spare: a margin of 2.3 gives ceil 3, plus 1, so 4 pixels. 0
        // gives no strip.
        const auto px = [](float margin) { return margin > 0 ? static_cast<int>(std::ceil(margin)) + 1 : 0; };
        if (px(m[0])) strip(ax0, ay0, px(m[0]), ay1 - ay0);
        if (px(m[1])) strip(ax0, ay0, ax1 - ax0, px(m[1]));
        if (px(m[2])) strip(ax1 - px(m[2]), ay0, px(m[2]), ay1 - ay0);
        if (px(m[3])) strip(ax0, ay1 - px(m[3]), ax1 - ax0, px(m[3]));
    }
    // Present the copy as a frame of its own: fit, bezel, post effects, overlays, swap (a wide
    // frame redrawn with its centre from the high-resolution copy).
    const i32 force = s_force_present_remaining;
    // Raised to at least 1 for this present and then put back, so a generated frame does not use
    // up the count meant for real ones.
    s_force_present_remaining = std::max(force, 1);
    s_fg_presenting = 1;
    if (wide_slot >= 0)
        present_wide_fbo_impl(pb.disp_x, pb.disp_y, pb.disp_h, pb.trail[0]);
    else
        present_vram_impl(pb.disp_x, pb.disp_y, pb.disp_w, pb.disp_h, pb.trail[0], pb.trail[1]);
    s_force_present_remaining = force;
    s_fg_presenting = 0;
    s_fg_drawing = 0;
    s_wide_fast = wide_fast;
    if (wide_slot >= 0) {
        // Undoes the exchange for the current wide target as well, which would otherwise still
        // name the copy.
        if (g_wide_cur == s_fgs.wide_fbo) g_wide_cur = wide_saved[2];
        s_wide_tex[wide_slot] = wide_saved[0], s_wide_rb[wide_slot] = wide_saved[1], s_wide_fbo[wide_slot] = wide_saved[2];
    }
    fg_restore(saved);
    if (timed) {
        p_glEndQuery(GL_TIME_ELAPSED);
        // CPU time without the time spent in the swap, since waiting for the display is not part
        // of the cost of making a frame. The slot is filled before the head moves on and makes it
        // visible to fg_collect_timings.
        s_fgs.q_cpu[s_fgs.q_head & 3] = rthf_clock_ns() - cpu0 - (s_rthf_swap_ns - swap0);
        ++s_fgs.q_head;
    }
    s_rth_ov.valid = 0;
    s_fg_generated.fetch_add(1, std::memory_order_relaxed);
    s_fg_last_gen_ns.exchange(fg_now());
    if (s_fg.nphases < 64) s_fg.phases[s_fg.nphases++] = phase;
}

u64 fg_run_tick(u64 now) {
    // One step of the run: returns the time to be called again, or 0 when the run is over. It ends
    // the run, does nothing yet, draws one frame or shows the held one, in that order of tests.
    rt_stats st{};
    rt_get_stats(&st);
    const u64 unconsumed = st.frames_produced > st.frames_consumed ? st.frames_produced - st.frames_consumed : 0;
    const u64 bp = rt_backpressure_events();
    const u64 last_gen = s_fg_last_gen_ns.load(std::memory_order_relaxed);
    const bool recent = last_gen && now >= last_gen && now - last_gen < k_fg_recent_ns;
    if (!s_fg_force) {
        // Two or more frames waiting soon after a generated one, without new backpressure, is put
        // down to the generation and reported to the ceiling with the count now in use.
        if (unconsumed >= 2 && bp == s_fg.bp_seen && recent) {
            FgPlanner* pl = fg_planner();
            ++pl->trips_behind;
            fg_ceiling_ready(pl);
            fg_ceiling_trip(&pl->ceil, s_fg.n, static_cast<double>(now) * 1e-9);
        }
        // Even one waiting frame ends the run, because the guest's next image matters more than
        // the in-between ones. Forced mode skips this test.
        if (unconsumed || bp != s_fg.bp_seen) {
            if (s_fg.k <= s_fg.n) {
                ++(bp != s_fg.bp_seen ? s_fg.end_bp : s_fg.end_ahead);
                fg_run_end(true);
            } else {
                fg_run_end(false);
            }
            return 0;
        }
    }
    if (now < s_fg.due) return s_fg.due;
    // The in-between frames are done, so this due time belongs to the held real frame.
    if (s_fg.k > s_fg.n) {
        fg_run_end(false);
        return 0;
    }
    const double phase = fg_clock_phase(now - s_fg.t0, s_fg.step_ns, s_fg.flip_ns);
    // A phase of 0 means that no in-between time is left before the next flip, so the rest of the
    // run is given up.
    if (phase == 0.0) {
        ++s_fg.end_phase;
        fg_run_end(true);
        return 0;
    }
    fg_generate(phase);
    rthf_resume();
    // Advanced even if fg_generate returned early. The slot then simply keeps the image already
    // shown, and the run can't get stuck on it.
    ++s_fg.k;
    s_fg.due = fg_next_due(s_fg.due, now, s_fg.step_ns);
    return s_fg.due;
}

i32 s_fg_fail_allocations = 0;  // tests: the fit arrays and the payload copy cannot grow

bool fg_grow_fit_arrays(u32 prims, u32 source) {
    if (s_fg_fail_allocations) return false;
    if (3 * prims > s_fgs.verdict_cap) {
        auto* v = static_cast<FgVertexVerdict*>(std::realloc(s_fgs.verdicts, sizeof(FgVertexVerdict) * 3 * prims));
        if (!v) return false;
        s_fgs.verdicts = v;
        s_fgs.verdict_cap = 3 * prims;
    }
    if (3 * source > s_fgs.pos_cap) {
        float* x = static_cast<float*>(std::realloc(s_fgs.px, sizeof(float) * 3 * source));
        // Each pointer is stored as soon as its realloc succeeds, because the old block is gone by
        // then. The capacity rises only when both have grown, so it never promises more than the
        // smaller array holds.
        if (x) s_fgs.px = x;
        float* y = static_cast<float*>(std::realloc(s_fgs.py, sizeof(float) * 3 * source));
        if (y) s_fgs.py = y;
        if (!x || !y) return false;
        s_fgs.pos_cap = 3 * source;
    }
    return true;
}

// Reprojection: the newer frame's display rows at the current scale into the older of the two
// source slots, which becomes the newest (a slot of another size is made again first). A wide
// frame is taken whole from the wide surface of its buffer, its centre from the high-resolution
// surface where that surface is the centre's copy.
void fg_source_slot_copy() {
    if (!s_raster_ok || !s_fg_on || s_fg.newer < 0 || s_fg.newer > 3) return;
    const FgList& l = s_fg.l[s_fg.newer];
    const int slot = s_rp_ls_newest < 0 ? 0 : (s_rp_ls_newest ^ 1);
    // Emptied before anything else, so every early return below leaves a slot that says it holds
    // nothing instead of one naming an old image.
    s_rp_ls_li[slot] = -1;
    int wide = -1;
    for (int i = 0; l.wide && g_wide_w > 0 && i < 4 && wide < 0; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == l.disp_x) wide = i;
    const int S = std::max(1, s_hr_scale);
    // A wide surface not yet remade at the current scale has no image to warp at it.
    if (wide >= 0 && std::max(1, s_wide_as[wide]) != S) return;
    const int x0 = wide >= 0 ? 0 : std::max(l.disp_x, 0), y0 = std::max(l.disp_y, 0);
    const int w = wide >= 0 ? g_wide_w : std::min(l.disp_x + l.disp_w, 1024) - x0;
    const int h = std::min(l.disp_y + l.disp_h, 512) - y0;
    if (w <= 0 || h <= 0) return;
    // The storage is reused while the size in real pixels stays the same. After a change of scale
    // or display size the slot is made anew and the estimator is told to expect cold frames.
    if (!s_rp_ls_fbo[slot] || s_rp_ls_w[slot] != w * S || s_rp_ls_h[slot] != h * S) {
        fg_delete_surface(&s_rp_ls_tex[slot], nullptr, &s_rp_ls_fbo[slot]);
        s_rp_ls_w[slot] = s_rp_ls_h[slot] = 0;
        FgPlanner* pl = fg_planner();
        fg_cost_ready(pl, 1);
        fg_cost_cold(&pl->cost, 3);
        p_glGenTextures(1, &s_rp_ls_tex[slot]);
        p_glBindTexture(GL_TEXTURE_2D, s_rp_ls_tex[slot]);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w * S, h * S, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(s_rp_ls_tex[slot]);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        if (!make_fbo(&s_rp_ls_fbo[slot], s_rp_ls_tex[slot], 0)) {
            fg_delete_surface(&s_rp_ls_tex[slot], nullptr, &s_rp_ls_fbo[slot]);
            return;
        }
        s_rp_ls_w[slot] = w * S;
        s_rp_ls_h[slot] = h * S;
    }
    gl_flush_batches(kSiteDiag);
    if (wide < 0) {
        // The slot's image starts at (0, 0), with the clipped display origin x0, y0 moved there.
        fg_blit2(s_hr_fbo, s_rp_ls_fbo[slot], x0 * S, y0 * S, 0, 0, w * S, h * S);
    } else {
        fg_blit2(s_wide_fbo[wide], s_rp_ls_fbo[slot], 0, y0 * S, 0, 0, w * S, h * S);
        // On the fast wide path the centre is drawn into the high-resolution surface alone.
        const int cw = g_wide_w - 2 * g_wide_off;
        if (cw > 0 && s_wide_fast && s_rths_vp_w <= 0 && !s_rths_bg_full && !s_view_enabled) {
            if (s_hiw) return;  // the windows hold that centre: no image to warp
            fg_blit2(s_hr_fbo, s_rp_ls_fbo[slot], l.disp_x * S, y0 * S, g_wide_off * S, 0, cw * S, h * S);
        }
    }
    // Named last, when the image is complete. fg_generate looks for this list index to decide
    // whether it can warp.
    s_rp_ls_li[slot] = s_fg.newer;
    s_rp_ls_scale[slot] = S;
    s_rp_ls_newest = slot;
}

// Starts a run of n in-between frames before the present request, which is held back.
// False when the present's copy cannot be kept: the caller shows or skips the real frame.
bool fg_run_start(int op, const void* payload, u32 length, int n, u64 now) {
    // Room for the copy is found before anything is presented, so a failure leaves the caller free
    // to show or skip the real frame itself.
    if (length > s_fgs.req_cap) {
        u8* p = s_fg_fail_allocations ? nullptr : static_cast<u8*>(std::realloc(s_fgs.req, length));
        if (!p) return false;
        s_fgs.req = p;
        s_fgs.req_cap = length;
    }
    std::memcpy(s_fgs.req, payload, length);
    s_fgs.req_len = length;
    s_fgs.req_op = op;
    s_fg_real_kept = 0;
    s_fg_capture_real = 1;
    // Composes the real frame as usual, but with s_fg_capture_real set its swap stage calls
    // gl_rth_fg_hold_window, which keeps the image and sets s_fg_real_kept.
    rth_present_payload(op, payload);
    s_fg_capture_real = 0;
    if (!s_fg_real_kept) return true;  // no held surface: the frame was swapped as usual
    // Only after the present and while the newest list is still the frame just shown, so that the
    // slot's image and list belong together.
    if (s_fg_reproject) fg_source_slot_copy();
    const double guest_hz = fg_guest_hz(s_fg_guest_hz.load(std::memory_order_relaxed));
    // The length of the interval to fill: two vblanks at 59.94 Hz are 33.4 ms.
    const double flip_s = s_fg.flip_vb / guest_hz;
    s_fg.k = 1;
    s_fg.pa = s_fg.older;
    s_fg.pb = s_fg.newer;
    s_fg.n = n;
    s_fg.t0 = now;
    s_fg.flip_ns = static_cast<u64>(flip_s * 1e9);
    s_fg.step_ns = static_cast<u64>(fg_step_s(flip_s, s_fg_refresh_hz.load(std::memory_order_relaxed), n) * 1e9);
    // A due time left from the previous run is kept if it falls within one step of the start,
    // which carries an even rhythm across flips. One outside that range would make the run wait
    // too long or rush, so it starts at once.
    if (s_fg.due < s_fg.t0 || s_fg.due > s_fg.t0 + s_fg.step_ns) s_fg.due = s_fg.t0;
    s_fg.pending = 1;
    s_fg.bp_seen = rt_backpressure_events();
    // The first tick comes straight away and may already draw the first in-between frame.
    const u64 next = fg_ring_deadline(fg_run_tick(fg_now()));
    if (next && rt_on_render_thread()) rt_tick_at(next);
    return true;
}

}  // namespace

// ---- Entries of the executor and the swap stage ----

u64 gl_rth_fg_now() { return fg_now(); }
u64 gl_rth_fg_flips() { return s_fg.flips; }

u64 fg_tick(void*, u64 now_ns) {
    // Without a run 0 tells the ring that no further tick is wanted.
    if (!s_fg.pending) return 0;
    return fg_ring_deadline(fg_run_tick(s_fg_clock || s_fg_vblank_clock ? fg_now() : now_ns));
}

// The swap stage of a captured real present: the composed window image goes into the held
// surface instead of the window. False when no held surface can be had (swap as usual).
bool gl_rth_fg_hold_window() {
    // Presents outside fg_run_start, generated ones among them, go to the window as usual.
    if (!s_fg_capture_real) return false;
    int W = 0, H = 0;
    if (!fg_window_size(&W, &H)) return false;
    GLint from = 0;
    // The composed image lies in whatever draw framebuffer is bound now, which need not be the
    // window. It is both the source of the copy and the binding to put back.
    p_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &from);
    if (!s_fgs.held_fbo || s_fgs.held_w != W || s_fgs.held_h != H) {
        fg_delete_surface(&s_fgs.held_tex, nullptr, &s_fgs.held_fbo);
        s_fgs.held_w = s_fgs.held_h = 0;
        gl_drain_errors();
        p_glGenTextures(1, &s_fgs.held_tex);
        p_glBindTexture(GL_TEXTURE_2D, s_fgs.held_tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(s_fgs.held_tex);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        p_glGenFramebuffers(1, &s_fgs.held_fbo);
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_fgs.held_fbo);
        if (!s_fgs.held_fail_for_tests)
            p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_fgs.held_tex, 0);
        const GLenum status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
        p_glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(from));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            // Reported once; the flag keeps a surface that fails at each flip from filling the
            // log.
            if (!s_fgs.held_fail_logged)
                std::printf("halcyne: frame generation: the held-frame surface is incomplete (0x%X); swapping as usual\n",
                            static_cast<unsigned>(status));
            s_fgs.held_fail_logged = 1;
            fg_delete_surface(&s_fgs.held_tex, nullptr, &s_fgs.held_fbo);
            return false;
        }
        s_fgs.held_w = W;
        s_fgs.held_h = H;
    }
    fg_blit2(static_cast<GLuint>(from), s_fgs.held_fbo, 0, 0, 0, 0, W, H);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(from));
    s_fg_real_kept = 1;
    return true;
}

// The render thread gives the context away: a run ends with its held frame.
void gl_rth_fg_give_away() {
    if (s_fg.pending) fg_run_end(true);
}

GlRthFgView gl_rth_fg_test_view() {
    GlRthFgView v{};
    v.nbuf = s_fg.nbuf;
    v.cur_buf = s_fg.cur_buf;
    for (int i = 0; i < s_fg.nbuf; ++i) {
        v.buf[i][0] = s_fg.buf[i].x;
        v.buf[i][1] = s_fg.buf[i].y;
        v.buf[i][2] = s_fg.buf[i].w;
        v.buf[i][3] = s_fg.buf[i].h;
    }
    v.flips = s_fg.flips;
    v.dups = s_fg.dups;
    v.flip_vb = s_fg.flip_vb;
    v.triangles = s_fg.nraw;
    v.commands = s_fg.l[s_fg.cur & 3].noff;
    v.noplan = s_fg.noplan_why;
    v.generated = s_fg_generated.load(std::memory_order_relaxed);
    v.real = s_fg_real.load(std::memory_order_relaxed);
    v.flushed = s_fg.flushed;
    v.rejected = s_fg.rejected;
    v.pending = s_fg.pending;
    v.last_n = fg_planner()->last_n;
    v.nphases = s_fg.nphases;
    // The state keeps up to 64 phases and the view takes the first 16, while nphases reports the
    // full number kept.
    for (u32 i = 0; i < s_fg.nphases && i < 16; ++i) v.phases[i] = s_fg.phases[i];
    v.reject_why = s_fg.reject_why;
    v.held = s_fg_real_kept;
    v.due = s_fg.due;
    v.not_planned = fg_planner()->not_planned;
    v.rp_li[0] = s_rp_ls_li[0];
    v.rp_li[1] = s_rp_ls_li[1];
    v.rp_newest = s_rp_ls_newest;
    for (GLuint fbo : {s_fgs.hr_fbo, s_fgs.wide_fbo, s_fgs.held_fbo, s_rp_ls_fbo[0], s_rp_ls_fbo[1]})
        v.surfaces += fbo ? 1 : 0;
    return v;
}

void gl_rth_fg_set_clock_for_tests(u64 (*clock)()) { s_fg_clock = clock; }
void gl_rth_fg_on_real_shown_for_tests(void (*seen)(int w, int h)) { s_fg_real_seen = seen; }
void gl_rth_fg_cost_cold(int n) {
    FgPlanner* pl = fg_planner();
    fg_cost_ready(pl, 1);
    fg_cost_cold(&pl->cost, n);
}

void gl_rth_fg_keep_for_tests(int on) {
    s_fg_keep.on = on;
    // Turning it off frees both images, so pointers handed out by gl_rth_fg_kept_for_tests must
    // not be used after that.
    if (!on) {
        std::free(s_fg_keep.before);
        std::free(s_fg_keep.after);
        s_fg_keep = FgKeep{};
    }
}
int gl_rth_fg_kept_for_tests(const u32** before, const u32** after, int* w, int* h) {
    *before = s_fg_keep.before, *after = s_fg_keep.after, *w = s_fg_keep.w, *h = s_fg_keep.h;
    return s_fg_keep.tris;
}

int gl_rth_fg_source_slot_for_tests(int wide, int x, int y, int w, int h) {
    FgList& l = s_fg.l[s_fg.newer & 3];
    l.wide = wide, l.disp_x = x, l.disp_y = y, l.disp_w = w, l.disp_h = h;
    fg_source_slot_copy();
    return s_rp_ls_newest >= 0 && s_rp_ls_li[s_rp_ls_newest] == s_fg.newer ? s_rp_ls_newest : -1;
}

void gl_rth_fg_forget_for_tests() {
    // Goes further than a reset: the planner, the fit, the counters and the cost averages are
    // cleared as well.
    gl_rth_fg_reset();
    s_fg_planner_ready = false;
    s_fg_fit = FgFit{};
    s_fg_generated = 0, s_fg_real = 0, s_fg_last_gen_ns = 0;
    s_fg_hold_until = 0;
    s_fg_hold_reason = nullptr;
    s_rp_frames = s_rp_fallback = s_rp_older_frames = 0;
    s_rp_zn = 0;
    s_rp_pzs_last = 1.0f;
    s_rp_t_z = s_rp_t_w = 0.0;
    s_fg_real_ema = s_fg_real_gpu_ema = s_fg_swap_ema = 0.0;
    fg_cost_forget_for_tests();
}
void gl_rth_fg_held_fail_for_tests(int fail) {
    s_fgs.held_fail_for_tests = fail;
    s_fgs.held_fail_logged = 0;
}

// A start of the render thread (and every switch of frame generation) begins with empty lists
// and no skipped present; breaker, ceiling, estimator and counters survive.
void gl_rth_fg_reset() {
    // Frees the storage before the struct is overwritten, since the pointers would otherwise be
    // lost. GL objects in s_fgs stay. The new list is opened last because it must be recorded with
    // the fresh indices, where cur is 2.
    for (FgList& l : s_fg.l) {
        std::free(l.bytes);
        std::free(l.off);
        std::free(l.map);
        fg_prims_free(&l.prims);
    }
    std::free(s_fg.raw);
    s_fg = FgState{};
    s_skipped_last = 0;
    s_fg_real_kept = 0;
    fg_list_open();
}

// Deletes the frame-generation surfaces, the held frame and the timing queries when a context
// is current, and forgets their names in any case (the context may be gone with them).
void gl_rth_fg_free_surfaces() {
    if (s_ctx) {
        fg_delete_surface(&s_fgs.hr_tex, &s_fgs.hr_rb, &s_fgs.hr_fbo);
        fg_delete_surface(&s_fgs.wide_tex, &s_fgs.wide_rb, &s_fgs.wide_fbo);
        fg_delete_surface(&s_fgs.held_tex, nullptr, &s_fgs.held_fbo);
        if (s_fgs.q_ok > 0 && p_glDeleteQueries) p_glDeleteQueries(4, s_fgs.q);
    }
    s_fgs.hr_tex = s_fgs.hr_rb = s_fgs.hr_fbo = s_fgs.held_tex = s_fgs.held_fbo = 0;
    s_fgs.wide_tex = s_fgs.wide_rb = s_fgs.wide_fbo = 0;
    s_fgs.hr_scale = s_fgs.wide_scale = s_fgs.wide_w = s_fgs.held_w = s_fgs.held_h = 0;
    for (GLuint& q : s_fgs.q) q = 0;
    // Makes fg_queries_probe create the queries anew in the next context.
    s_fgs.q_ok = -1;
    s_fgs.q_head = s_fgs.q_tail = 0;
    // The held image is gone with its surface, so nothing may try to present it.
    s_fg_real_kept = 0;
    for (int i = 0; i < 2; ++i) {
        if (s_ctx) fg_delete_surface(&s_rp_ls_tex[i], nullptr, &s_rp_ls_fbo[i]);
        s_rp_ls_tex[i] = s_rp_ls_fbo[i] = 0;
        s_rp_ls_li[i] = -1;
        s_rp_ls_scale[i] = s_rp_ls_w[i] = s_rp_ls_h[i] = 0;
    }
    s_rp_ls_newest = -1;
    rp_free();  // the reprojection's programs and buffers go with the context too
}

// ---- Capture (every record while frame generation is on) ----

void gl_rth_fg_capture(const rt_record_header* h, const void* payload) {
    // Runs on each record: finds out whether drawing has moved to another display buffer, then
    // stores the command and tracks the state for the next triangle.
    const int op = h->op;
    if (op == RTOP_FG_SOURCE) {
        if (h->length < sizeof s_fg.src) return;
        ++s_fg.src_seen;
        s_fg.src_valid = 1;
        std::memcpy(s_fg.src, payload, sizeof s_fg.src);
        return;
    }
    if (!captured_op(op)) return;
    const bool draw = op == RTOP_FILL_RECT || (op >= 9 && op <= 17) || op == RTOP_DRAW_PROJECTED_TRIANGLE;
    if (draw && s_fg.nbuf >= 1) {
        // The start of the drawing area tells which buffer is being drawn, not the triangle, whose
        // corners may lie outside it. A fill carries its own position.
        const int px = op == RTOP_FILL_RECT ? word(payload, 0) : s_area_x1;
        const int py = op == RTOP_FILL_RECT ? word(payload, 1) : s_area_y1;
        const int target = buffer_at(px, py);
        if (target >= 0 && target != s_fg.cur_buf) {
            // With no current buffer, what was recorded so far belongs to no frame and is
            // discarded. Otherwise the change of buffer closes a frame. Either way this happens
            // before the command is stored, so it goes into the new list.
            if (s_fg.cur_buf < 0) {
                fg_list_open();
                s_fg.partial = 0;
            } else {
                fg_rotate();
            }
            s_fg.cur_buf = target;
        }
    }
    FgList* l = &s_fg.l[s_fg.cur & 3];
    const u64 len = h->length;
    // An eight-byte header and the payload rounded up to four bytes: a length of 10 takes 8 + 12 =
    // 20.
    const u64 need = 8 + ((len + 3) & ~u64{3});
    const bool tri = (op >= 9 && op <= 12) || op == RTOP_DRAW_PROJECTED_TRIANGLE;
    if (grow_bytes(l, need) && grow_offsets(l)) {
        const u32 at = static_cast<u32>(l->used);
        const u32 head[2] = {static_cast<u32>(static_cast<u16>(h->tag)) * 65536u + static_cast<u32>(op),
                             static_cast<u32>(len)};
        std::memcpy(l->bytes + at, head, 8);
        if (len) std::memcpy(l->bytes + at + 8, payload, len);
        l->used += need;
        l->off[l->noff++] = at;
        if (op == RTOP_SET_PRECISE_TRIANGLE) {
            s_fg.pc_valid = word(payload, 0) != 0;
            if (s_fg.pc_valid)
                for (int k = 0; k < 6; ++k) s_fg.pc[k] = word(payload, 1 + k);
        } else if (op == RTOP_SET_DEPTH_TRIANGLE) {
            s_fg.dz_valid = word(payload, 0) != 0;
            if (s_fg.dz_valid)
                for (int k = 0; k < 3; ++k) s_fg.dz[k] = fword(payload, 1 + k);
        }
        // The command was just stored, so its index is noff - 1.
        if (tri) record_triangle(op, payload, l->noff - 1);
    }
    // Cleared even when the command could not be stored, since the state was meant for that
    // triangle.
    if (tri) s_fg.pc_valid = s_fg.dz_valid = s_fg.src_valid = 0;
}

// ---- The present decision (ops 31 and 32) ----

void gl_rth_present_cmd(int op, const void* payload, u32 length) {
    if (length < static_cast<u32>(kRthPresentHead)) return;
    // True when the guest is at least two frames ahead and the last present was shown. After a
    // skip it is false, which makes the next one appear.
    const bool behind = rt_frames_ahead() > 1 && !s_skipped_last;
    if (!s_fg_on) {
        show_or_skip(op, payload, behind);
        return;
    }
    const FgBuf r = present_rect(op, payload);
    if (s_fg_vblank_clock) {
        const double hz = fg_guest_hz(s_fg_guest_hz.load(std::memory_order_relaxed));
        // Advances by one vblank per present, repeats included: 1e9 / 59.94 is 16683350 ns.
        s_fg_vblank_ns.fetch_add(static_cast<u64>(1e9 / hz), std::memory_order_relaxed);
    }
    const u64 now = fg_now();
    if (s_fg_broken) {
        s_fg_broken = 0;
        // After a break in the recording the closed lists can't be paired with what follows. The
        // current one is marked partial and turns invalid when it closes, so planning resumes once
        // two whole lists exist. Without a last present the next one counts as a flip of one
        // vblank.
        for (int i = 0; i < 4; ++i)
            if (i != (s_fg.cur & 3)) s_fg.l[i].valid = 0;
        s_fg.have_last = 0;
        s_fg.partial = 1;
    }
    bool known = false;
    for (int i = 0; i < s_fg.nbuf && !known; ++i)
        known = s_fg.buf[i].x == r.x && s_fg.buf[i].y == r.y && s_fg.buf[i].w == r.w && s_fg.buf[i].h == r.h;
    if (!known) track_buffer(r);
    // Flip detection: a present of the last buffer is a repeat.
    ++s_fg.vblanks;
    if (s_fg.have_last && r.x == s_fg.last_dx && r.y == s_fg.last_dy) {
        ++s_fg.dups;
        if (s_fg.pending) {
            s_skipped_last = 0;
            // The vblank clock moves only here: the run is looked at now.
            if (s_fg_vblank_clock && !s_fg_clock) fg_run_tick(now);
            return;  // the in-between frames go on
        }
        show_or_skip(op, payload, behind);
        return;
    }
    // The previous run must end before the new flip is handled, so that its held frame reaches the
    // window first and the order of real frames is kept.
    fg_run_end(true);
    ++s_fg.flips;
    s_fg.flip_vb = s_fg.have_last ? std::min(s_fg.vblanks, 4) : 1;
    s_fg.vblanks = 0;
    s_fg.have_last = 1;
    s_fg.last_dx = r.x;
    s_fg.last_dy = r.y;
    // The buffer being drawn is now on display, so its frame is finished. With cur_buf at -1 the
    // next draw into a known buffer starts a new list.
    if (s_fg.cur_buf >= 0 && s_fg.cur_buf < s_fg.nbuf && s_fg.buf[s_fg.cur_buf].x == r.x &&
        s_fg.buf[s_fg.cur_buf].y == r.y) {
        fg_rotate();
        s_fg.cur_buf = -1;
    }
    // The two newest closed lists, when the newest shows this buffer.
    FgList* newer = s_fg.newer >= 0 ? &s_fg.l[s_fg.newer & 3] : nullptr;
    FgList* older = s_fg.older >= 0 ? &s_fg.l[s_fg.older & 3] : nullptr;
    // An invalid list counts as taken so that list_check reports it as invalid and not as another
    // buffer.
    const bool taken = newer && (!newer->valid || (newer->disp_x == r.x && newer->disp_y == r.y));
    if (taken) {
        newer->wide = op == RTOP_PRESENT_WIDE ? 1 : 0;
        const int a = kRtpPresentArgWord;
        // The wide request has x, y and height before its argument, the other one x, y, width and
        // height before two.
        newer->trail[0] = op == RTOP_PRESENT_WIDE ? word(payload, a + 3) : word(payload, a + 4);
        newer->trail[1] = op == RTOP_PRESENT_WIDE ? 0 : word(payload, a + 5);
    } else {
        newer = older = nullptr;
    }
    const char* why = list_check(taken, older, newer);
    if (why != s_fg.noplan_buf) std::snprintf(s_fg.noplan_buf, sizeof s_fg.noplan_buf, "%s", why);
    s_fg.noplan_why = s_fg.noplan_buf;
    // Allocates ahead of the run. The result is not needed here, because fg_generate asks again
    // and leaves out the frame if there is still no surface.
    if (why[0] == 0 && !s_hiw) fg_surfaces_ensure(newer->wide);
    // The planning step.
    FgPlanner* pl = fg_planner();
    rt_stats st{};
    rt_get_stats(&st);
    u64 samples[8];
    const u64 last_gen = s_fg_last_gen_ns.load(std::memory_order_relaxed);
    FgPlanInput in{};
    in.now_ns = now;
    in.method = s_fg_reproject ? 1 : 0;
    in.forced = s_fg_force;
    // Exchanged with 0 so that a late frame is reported to one planning step only, as with the
    // hold reason.
    in.late = s_fg_late.exchange(0);
    in.hold_reason = s_fg_hold_reason.exchange(nullptr);
    in.hold_deadline_ns = s_fg_hold_until.load();
    in.recently_generated = last_gen && now >= last_gen && now - last_gen < k_fg_recent_ns;
    in.behind = behind;
    in.bp_events = rt_backpressure_events();
    in.wait_total_ns = st.frames_ahead_wait_ns + st.ring_full_wait_ns;
    in.flip_vb = s_fg.flip_vb;
    in.guest_hz = s_fg_guest_hz.load(std::memory_order_relaxed);
    in.refresh_hz = s_fg_refresh_hz.load(std::memory_order_relaxed);
    in.real_cost_s = s_fg_real_ema;
    in.swap_cost_s = s_fg_swap_ema;
    in.gpu_samples = samples;
    in.gpu_sample_count = fg_collect_timings(samples);
    in.list_why = why;
    const FgPlanResult plan = fg_plan_step(pl, &in);
    if (plan.n <= 0) {
        show_or_skip(op, payload, plan.stale != 0);
        return;
    }
    // The camera fit between the two lists, the source list placed at 1 / (n + 1). Without room
    // for it (even when forced) the attempt ends and the real frame is shown or skipped.
    const u32 prims = std::max(older->prims.count, newer->prims.count);
    if (!fg_grow_fit_arrays(prims, prims)) {
        show_or_skip(op, payload, behind);
        return;
    }
    const FgFlipFit ff{&older->prims, &newer->prims, in.method, plan.n,
                       older->wide ? older->wide_off : 0, newer->wide ? newer->wide_off : 0, newer->disp_w};
    int source_older = 0;
    const u64 m0 = rt_now_ns();
    const bool fitted = fg_cam_fit_flip(&ff, &s_fg_fit, s_fgs.verdicts, s_fgs.px, s_fgs.py, &source_older);
    s_fg.match_ms = static_cast<double>(rt_now_ns() - m0) * 1e-6;
    s_fg.source_older = source_older;
    // Without a usable fit the real frame is shown and the planner's last count is cleared. Forced
    // mode goes on, and a run then starts even though the fit was refused.
    if (!fitted && !s_fg_force) {
        ++s_fg.rejected;
        s_fg.reject_why = s_fg_fit.reason ? s_fg_fit.reason : "";
        pl->last_n = 0;
        show_or_skip(op, payload, behind);
        return;
    }
    if (!fg_run_start(op, payload, length, plan.n, now)) {
        show_or_skip(op, payload, behind);
        return;
    }
    // The run took charge of this real frame, so it doesn't count as skipped.
    s_skipped_last = 0;
}

void gl_rth_fg_fail_allocations_for_tests(int on) { s_fg_fail_allocations = on ? 1 : 0; }

// ---- Control and diagnostics (emulation thread) ----

u64 s_rp_frames = 0, s_rp_fallback = 0, s_rp_older_frames = 0;
u32 s_rp_zn = 0;
float s_rp_pzs_last = 1.0f;
double s_rp_t_z = 0.0, s_rp_t_w = 0.0;

namespace {

constexpr const char* k_fg_hold_over_budget = "dynres over budget";
constexpr const char* k_fg_hold_stepped_down = "dynres stepped down";

// Forced mode follows the environment as it is at each switch-on, not as it was at start.
int fg_force_from_env() {
    char v[8];
    // Only a leading 1 turns it on; an unset variable leaves it off.
    return psx_env_str_fresh("PSX_FRAME_GEN_FORCE", v, sizeof v) && v[0] == '1' ? 1 : 0;
}

int fg_vblank_clock_from_env() {
    char v[16];
    return psx_env_str_fresh("PSX_FRAME_GEN_CLOCK", v, sizeof v) && std::strcmp(v, "vblank") == 0 ? 1 : 0;
}

}  // namespace

void gl_renderer_set_frame_generation(int on) {
    // Taken back before anything changes, because the render thread uses the same lists, surfaces
    // and flags without a lock.
    rth_take_back("frame_generation");
    s_fg_on = on ? 1 : 0;
    s_fg_force = fg_force_from_env();
    s_fg_vblank_clock = fg_vblank_clock_from_env();
    // The vblank clock starts at the present wall time and from then on moves only with presents.
    s_fg_vblank_ns.store(rt_now_ns(), std::memory_order_relaxed);
    if (!s_fg_on && s_ctx) {
        gl_rth_fg_free_surfaces();
        rp_free();
    }
    gl_rth_fg_reset();
}

int gl_renderer_frame_generation() { return s_fg_on; }

void gl_renderer_set_frame_generation_method(int method) {
    const i32 rp = method == 1 ? 1 : 0;
    // Returns early so that setting the same method again doesn't throw away the lists or a run in
    // progress.
    if (rp == s_fg_reproject) return;
    rth_take_back("frame_generation_method");
    s_fg_reproject = rp;
    if (!rp && s_ctx) rp_free();
    gl_rth_fg_reset();
}

int gl_renderer_frame_generation_method() { return s_fg_reproject; }

void gl_renderer_fg_source(const u32 ids[3], const i32 view[9], const i32 h[3], const int x[3], const int y[3]) {
    if (!s_fg_on || !s_rth_on || !rth_recording()) return;
    RtpFgSource r{};
    for (int k = 0; k < 3; ++k) {
        // The word order must match the one record_triangle reads: ids, screen positions, source
        // positions, h. The record has to be written before its triangle, since capture attaches
        // it to the next one.
        r.words[k] = ids[k];
        r.words[3 + 2 * k] = static_cast<u32>(x[k]);
        r.words[4 + 2 * k] = static_cast<u32>(y[k]);
        for (int c = 0; c < 3; ++c) r.words[9 + 3 * k + c] = static_cast<u32>(view[3 * k + c]);
        r.words[18 + k] = static_cast<u32>(h[k]);
    }
    void* d = rt_cmd_begin(RTOP_FG_SOURCE, 0, static_cast<u32>(sizeof r));
    if (!d) return;
    std::memcpy(d, &r, sizeof r);
    rt_cmd_commit();
}

void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz) {
    s_fg_refresh_hz.store(refresh_hz);
    if (guest_hz > 1) s_fg_guest_hz.store(guest_hz);
}

void gl_renderer_frame_gen_hold(int kind, double seconds) {
    if (!s_fg_on) return;
    const char* reason = kind == 1 ? k_fg_hold_over_budget : k_fg_hold_stepped_down;
    // This kind of hold has no effect under reprojection, and neither the reason nor the deadline
    // changes.
    if (kind == 1 && s_fg_reproject) return;  // reprojection's cost hardly follows the scale
    double d = seconds > 0 ? seconds : 0.1;
    // Under reprojection the other kind is cut to 50 ms. A missing or negative duration becomes
    // 0.1 s first, but only a given one above 0.05 is shortened.
    if (kind != 1 && s_fg_reproject && seconds > 0.05) d = 0.05;
    s_fg_hold_reason.exchange(reason);
    const u64 until = fg_now() + static_cast<u64>(d * 1e9);
    u64 cur = s_fg_hold_until.load();
    // Extends the deadline and never shortens it. A failed exchange loads the current value into
    // cur, so the loop ends as soon as someone else has stored a later one.
    while (until > cur && !s_fg_hold_until.compare_exchange_weak(cur, until)) {
    }
}

void gl_renderer_frame_gen_counts(u64* generated, u64* real) {
    if (generated) *generated = s_fg_generated.load(std::memory_order_relaxed);
    if (real) *real = s_fg_real.load(std::memory_order_relaxed);
}

void gl_renderer_frame_gen_costs(u64* generated, u64* measured, u64* cost_ns) {
    if (generated) *generated = s_fg_generated.load(std::memory_order_relaxed);
    u64 count = 0, total = 0;
    fg_cost_measured(&count, &total);
    if (measured) *measured = count;
    if (cost_ns) *cost_ns = total;
}

double gl_renderer_frame_gen_real_share() {
    if (!s_fg_on || !s_rth_on || !rth_recording()) return 1.0;
    const double flip = static_cast<double>(s_fg.flip_ns) * 1e-9;
    const double hz = s_fg_refresh_hz.load(std::memory_order_relaxed);
    const int slots = fg_planner()->slots;
    const double est = fg_cost_published();
    if (!(flip > 0) || !(hz > 0) || s_fg.flip_vb <= 1 || slots <= 1 || !(est > 0)) return 1.0;
    // The part of a flip left for the real frame: 85 percent of the interval less the cost of the
    // generated slots. With a flip of 33.3 ms, two slots and 5 ms for estimate plus swap, (28.3 -
    // 5) / 33.3 is 0.70. The result is kept between 0.35 and 1.
    const double share = (0.85 * flip - (est + s_fg_swap_ema) * (slots - 1)) / flip;
    return share < 0.35 ? 0.35 : std::min(share, 1.0);
}

int gl_renderer_frame_gen_json(char* buffer, size_t size) {
    // Writes the members without enclosing braces, so the caller must supply them.
    if (!buffer || !size) return 0;
    FgPlanner* pl = fg_planner();
    fg_ceiling_ready(pl);
    if (!pl->cost_ready) fg_cost_ready(pl, s_fg_reproject);
    const u64 now = fg_now();
    const double now_s = static_cast<double>(now) * 1e-9;
    const bool brk_made = pl->brk_method != 0;
    const double breaker_s = brk_made ? std::max(0.0, pl->brk.blocked_until - now_s) : 0.0;
    const u64 hold = s_fg_hold_until.load();
    const double held_s = hold > now ? static_cast<double>(hold - now) * 1e-9 : 0.0;
    const FgFitView& v0 = s_fg_fit.view[0];
    // The rotation angle of a unit quaternion from its scalar part: 0.99996 gives about 1 degree.
    // The absolute value is taken because q and -q are the same rotation, and the limit of 1 keeps
    // a rounding error from making acos return NaN.
    const double angle = 2.0 * std::acos(std::min(std::fabs(v0.q[0]), 1.0)) * 57.29578;
    const double shift = std::sqrt(v0.t[0] * v0.t[0] + v0.t[1] * v0.t[1] + v0.t[2] * v0.t[2]);
    // The no-plan text is rewritten by the render thread: read it bounded.
    const int noplan_len = static_cast<int>(strnlen(s_fg.noplan_why, sizeof s_fg.noplan_buf - 1));
    const auto str = [](const char* s) { return s ? s : ""; };
    // Makes the arguments fit %llu whatever type u64 is. Arguments and format must stay in the
    // same order.
    const auto llu = [](u64 v) { return static_cast<unsigned long long>(v); };
    // vblank_clock is written only while the vblank clock runs.
    const int n = std::snprintf(
        buffer, size,
        "\"enabled\":%d,\"active\":%d,\"forced\":%d,\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,"
        "\"flushed\":%llu,\"not_planned\":%llu,\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f,"
        "\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f,"
        "\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%u,\"breaker_s\":%.2f,\"trips\":%u,"
        "\"last_trip\":\"%s\",\"held_s\":%.2f,\"last_hold\":\"%s\",\"swaps\":%llu,\"gen_samples\":%u,\"gen_cold\":%u,"
        "\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu,\"real_cpu_ms\":%.3f,\"real_gpu_ms\":%.3f,"
        "\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,\"trips_behind\":%u,\"place_camera\":%u,"
        "\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,\"skip_unplaced\":%llu,\"rp_older\":%llu,"
        "\"pz_scale\":%.4f,\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f,\"clamped\":%u,\"guessed\":%u,\"verdict_ok\":%d,"
        "\"rejected\":%llu,\"reject_why\":\"%s\",\"noplan_why\":\"%.*s\",\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%u,"
        "\"reprojected\":%llu,\"reproject_fallback\":%llu,\"reproject\":%d,\"np\":[%llu,%llu,%llu,%llu],"
        "\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu%s",
        s_fg_on, s_fg_on && rt_running() && (!brk_made || fg_breaker_open(&pl->brk, now_s)) ? 1 : 0, s_fg_force,
        llu(s_fg_generated.load()), llu(s_fg_real.load()), llu(s_fg.flips), llu(s_fg.dups), llu(s_fg.flushed),
        llu(pl->not_planned), pl->last_n, pl->slots, s_fg.flip_vb, s_fg_refresh_hz.load(), s_fg_real_ema * 1e3,
        fg_cost_published() * 1e3, pl->last_cpu_ms, pl->last_gpu_ms, s_fg_swap_ema * 1e3, s_fg.match_ms,
        s_fg_fit.prims, s_fg_fit.views, v0.pairs, v0.inliers, static_cast<u32>(s_fg.src_seen), breaker_s,
        brk_made ? pl->brk.trips : 0u, str(brk_made ? pl->brk.reason : nullptr), held_s, str(pl->last_hold),
        llu(s_swaps_total.load()), pl->cost.samples, pl->cost.skipped, pl->cost.probes, llu(pl->ignored_late),
        llu(pl->ignored_bp), s_fg_real_ema * 1e3, s_fg_real_gpu_ema * 1e3, pl->ceil.current, pl->trips_late,
        pl->trips_backed_up, pl->trips_behind, s_fg_fit.camera, s_fg_fit.object, s_fg_fit.neighbour,
        s_fg_fit.unchanged, llu(s_fg.skip_unplaced), llu(s_rp_older_frames), static_cast<double>(s_rp_pzs_last),
        angle, shift, s_fg_fit.clamped, s_fg_fit.guessed, s_fg_fit.ok, llu(s_fg.rejected), str(s_fg.reject_why),
        noplan_len, s_fg.noplan_why, 0.0, s_rp_t_z, s_rp_t_w, s_rp_zn, llu(s_rp_frames), llu(s_rp_fallback),
        s_fg_reproject, llu(pl->np[0]), llu(pl->np[1]), llu(pl->np[2]), llu(pl->np[3]), llu(s_fg.end_ahead),
        llu(s_fg.end_bp), llu(s_fg.end_phase), s_fg_vblank_clock ? ",\"vblank_clock\":1" : "");
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length the text would have had, so a cut-off text is reported as size -
    // 1, which is what the buffer holds.
    return std::min(n, static_cast<int>(size - 1));
}

// The GPU asks here whether to record source triangles and hands them over.
void gl_fg_install_hooks() {
    g_gpu_precision_renderer.frame_generation = gl_renderer_frame_generation;
    g_gpu_precision_renderer.fg_source = gl_renderer_fg_source;
}
