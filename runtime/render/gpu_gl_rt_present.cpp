// OpenGL render thread: the decision at each recorded present (shown, or skipped while the
// render thread is two or more frames behind, never twice in a row) and, while frame generation
// is on, the capture of each guest frame's commands and triangles into the primitive lists the
// frame generator plans from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"

i32 s_fg_on = 0;

namespace {

// ---- Capture state ----

struct FgBuf {
    i32 x, y, w, h;
};
// One primitive list: the raw commands (u32 tag * 65536 + op, u32 length, payload padded to 4),
// their offsets, and the header written when the list is closed.
struct FgList {
    u8* bytes;
    u64 used, cap;
    u32* off;
    u32 noff, offcap;
    i32 valid, wide, disp_x, disp_y, disp_w, disp_h, wide_w, wide_off, scale;
    i32 trail[2];  // the present's arguments after its rectangle
};
// One captured triangle.
struct FgVertexRecord {
    i32 index;
    u32 key;
    u32 src_id[3];
    float x[3], y[3];
    float src_f[8];
    u32 src_w0;
    float src_f2[2];
    u32 src_w1;
    float z[3];
    i32 area[4];
};
struct FgState {
    FgList l[4];
    i32 cur, newer = -1, older = -1, partial;
    FgBuf buf[4];
    i32 nbuf, cur_buf = -1;
    i32 pc[6], pc_valid;
    float dz[3];
    i32 dz_valid;
    u32 src[21];
    i32 src_valid;
    u64 src_seen;
    FgVertexRecord* raw;
    u32 nraw, rawcap;
    i32 have_last, last_dx, last_dy, vblanks, flip_vb = 1;
    u64 flips, dups, flushed, skipped_plan;
    i32 pending, n, k, real_kept, last_n;
    char noplan_buf[96];
    const char* noplan_why = "";
};
FgState s_fg{};

// ---- The frame generator's steps: until it exists it keeps the lists and plans nothing ----

u32 fg_hash(u32 h, const u32* words, int count) {
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * 16777619u;
    return h;
}
void fg_list_open() {
    FgList& l = s_fg.l[s_fg.cur & 3];
    l.used = 0;
    l.noff = 0;
    l.valid = 0;
    s_fg.nraw = 0;
}
void fg_rotate() {
    FgList& l = s_fg.l[s_fg.cur & 3];
    l.valid = s_fg.partial ? 0 : 1;
    if (s_fg.cur_buf >= 0 && s_fg.cur_buf < s_fg.nbuf) {
        const FgBuf& b = s_fg.buf[s_fg.cur_buf];
        l.disp_x = b.x, l.disp_y = b.y, l.disp_w = b.w, l.disp_h = b.h;
    }
    l.wide_w = g_wide_w;
    l.wide_off = g_wide_off;
    l.scale = s_out_scale;
    s_fg.older = s_fg.newer;
    s_fg.newer = s_fg.cur & 3;
    s_fg.cur = (s_fg.cur + 1) & 3;
    s_fg.partial = 0;
    fg_list_open();
}
void fg_present_real() { s_fg.real_kept = 0; }
int fg_plan_frames(const FgList*, const FgList*, u64, bool) {
    ++s_fg.skipped_plan;
    return 0;
}

i32 s_skipped_last = 0;

i32 word(const void* p, int i) {
    i32 v;
    std::memcpy(&v, static_cast<const u8*>(p) + 4 * i, 4);
    return v;
}
float fword(const void* p, int i) {
    float v;
    std::memcpy(&v, static_cast<const u8*>(p) + 4 * i, 4);
    return v;
}

// ---- Growable storage of the lists (allocation failures skip the capture) ----

bool grow_bytes(FgList* l, u64 need) {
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
    FgVertexRecord* p = static_cast<FgVertexRecord*>(std::realloc(s_fg.raw, sizeof(FgVertexRecord) * cap));
    if (!p) return false;
    s_fg.raw = p;
    s_fg.rawcap = cap;
    return true;
}

bool captured_op(int op) {
    return (op >= 1 && op <= 7) || (op >= 9 && op <= 17) || op == 20 || op == 21 || (op >= 23 && op <= 28) ||
           op == 33 || op == 39 || op == 41;
}

// The display buffer holding (px, py), or -1.
int buffer_at(int px, int py) {
    for (int i = 0; i < s_fg.nbuf; ++i) {
        const FgBuf& b = s_fg.buf[i];
        if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) return i;
    }
    return -1;
}

u32 pack_uv(i32 u, i32 v) { return static_cast<u32>(u) | static_cast<u32>(v) << 16; }
u32 pack_uv16(double u, double v) {
    return static_cast<u32>(static_cast<i32>(std::floor(16.0 * u))) |
           static_cast<u32>(static_cast<i32>(std::floor(16.0 * v))) << 16;
}

// One vertex record for a captured triangle.
void record_triangle(int op, const void* p, u32 index) {
    if (!grow_raw()) return;
    FgVertexRecord r{};
    r.index = static_cast<i32>(index);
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
                xs[k] = static_cast<float>(t.v[k].x);
                ys[k] = static_cast<float>(t.v[k].y);
            }
            key[nkey++] = static_cast<u32>(op);
            key[nkey++] = t.texpage;
            key[nkey++] = t.clut_x;
            key[nkey++] = t.clut_y;
            key[nkey++] = static_cast<u32>(t.raw);
            break;
        }
    }
    if (s_fg.pc_valid && op != RTOP_DRAW_PROJECTED_TRIANGLE) {
        for (int k = 0; k < 3; ++k) {
            xs[k] = static_cast<float>(s_fg.pc[2 * k]) * (1.0f / 65536.0f);
            ys[k] = static_cast<float>(s_fg.pc[2 * k + 1]) * (1.0f / 65536.0f);
        }
    }
    r.key = fg_hash(0x811C9DC5u, key, nkey);
    for (int k = 0; k < 3; ++k) {
        r.x[k] = xs[k];
        r.y[k] = ys[k];
        r.z[k] = s_fg.dz_valid && s_fg.dz[k] >= 1.0f ? s_fg.dz[k] : 0.0f;
    }
    if (s_fg.src_valid) {
        bool near = true;
        for (int k = 0; k < 3 && near; ++k) {
            const float sx = static_cast<float>(static_cast<i32>(s_fg.src[3 + 2 * k]));
            const float sy = static_cast<float>(static_cast<i32>(s_fg.src[4 + 2 * k]));
            near = std::fabs(sx - xs[k]) <= 1.5f && std::fabs(sy - ys[k]) <= 1.5f;
        }
        if (near) {
            r.src_id[0] = s_fg.src[0];
            r.src_id[1] = s_fg.src[1];
            r.src_id[2] = s_fg.src[2];
            for (int k = 0; k < 8; ++k) r.src_f[k] = static_cast<float>(static_cast<i32>(s_fg.src[9 + k]));
            r.src_w0 = s_fg.src[17];
            r.src_f2[0] = fword(s_fg.src, 18);
            r.src_f2[1] = fword(s_fg.src, 19);
            r.src_w1 = s_fg.src[20];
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
        const int content = g_wide_w - 2 * g_wide_off;
        b.w = content > 0 ? content : 320;
        b.h = word(payload, a + 2);
    }
    return b;
}

void track_buffer(const FgBuf& r) {
    for (int i = 0; i < s_fg.nbuf; ++i) {
        FgBuf& b = s_fg.buf[i];
        if (b.x == r.x && b.y == r.y) {
            b.w = r.w;
            b.h = r.h;
            return;
        }
    }
    if (s_fg.nbuf == 4) {
        std::memmove(s_fg.buf, s_fg.buf + 1, sizeof(FgBuf) * 3);
        s_fg.nbuf = 3;
        s_fg.cur_buf = -1;
    }
    s_fg.buf[s_fg.nbuf++] = r;
}

void show_or_skip(int op, const void* payload, bool skip) {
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
    if (!taken) return "newer list is another buffer";
    if (!older || !older->valid) return "older list invalid";
    if (!newer || !newer->valid) return "newer list invalid";
    if (older->disp_w != newer->disp_w || older->disp_h != newer->disp_h) {
        std::snprintf(s_fg.noplan_buf, sizeof s_fg.noplan_buf, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d",
                      older->disp_w, older->disp_h, older->disp_x, older->disp_y, newer->disp_w, newer->disp_h,
                      newer->disp_x, newer->disp_y);
        return s_fg.noplan_buf;
    }
    if (older->wide_w != newer->wide_w) return "wide width changed";
    if (newer->scale <= 0) return "no scale";
    return "";
}

}  // namespace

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
    return v;
}

// A start of the render thread begins with empty lists and no skipped present.
void gl_rth_fg_reset() {
    for (FgList& l : s_fg.l) {
        std::free(l.bytes);
        std::free(l.off);
    }
    std::free(s_fg.raw);
    s_fg = FgState{};
    s_skipped_last = 0;
    fg_list_open();
}

// ---- Capture (every record while frame generation is on) ----

void gl_rth_fg_capture(const rt_record_header* h, const void* payload) {
    const int op = h->op;
    if (op == RTOP_FG_SOURCE) {
        ++s_fg.src_seen;
        s_fg.src_valid = 1;
        std::memcpy(s_fg.src, payload, sizeof s_fg.src);
        return;
    }
    if (!captured_op(op)) return;
    const bool draw = op == RTOP_FILL_RECT || (op >= 9 && op <= 17) || op == RTOP_DRAW_PROJECTED_TRIANGLE;
    if (draw && s_fg.nbuf >= 1) {
        const int px = op == RTOP_FILL_RECT ? word(payload, 0) : s_area_x1;
        const int py = op == RTOP_FILL_RECT ? word(payload, 1) : s_area_y1;
        const int target = buffer_at(px, py);
        if (target >= 0 && target != s_fg.cur_buf) {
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
    const u64 need = 8 + ((len + 3) & ~u64{3});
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
        if ((op >= 9 && op <= 12) || op == RTOP_DRAW_PROJECTED_TRIANGLE) record_triangle(op, payload, l->noff - 1);
    }
    if ((op >= 9 && op <= 12) || op == RTOP_DRAW_PROJECTED_TRIANGLE) s_fg.pc_valid = s_fg.dz_valid = s_fg.src_valid = 0;
}

// ---- The present decision (ops 31 and 32) ----

void gl_rth_present_cmd(int op, const void* payload, u32 length) {
    if (length < static_cast<u32>(kRthPresentHead)) return;
    const bool behind = rt_frames_ahead() > 1 && !s_skipped_last;
    if (!s_fg_on) {
        show_or_skip(op, payload, behind);
        return;
    }
    const bool skip = behind;
    const FgBuf r = present_rect(op, payload);
    const u64 now = rt_now_ns();
    if (s_fg_broken) {
        s_fg_broken = 0;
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
            return;
        }
        show_or_skip(op, payload, skip);
        return;
    }
    if (s_fg.pending) {
        if (s_fg.n >= s_fg.k) ++s_fg.flushed;
        s_fg.pending = 0;
        if (s_fg.real_kept) fg_present_real();
    }
    ++s_fg.flips;
    s_fg.flip_vb = s_fg.have_last ? std::min(s_fg.vblanks, 4) : 1;
    s_fg.vblanks = 0;
    s_fg.have_last = 1;
    s_fg.last_dx = r.x;
    s_fg.last_dy = r.y;
    if (s_fg.cur_buf >= 0 && s_fg.cur_buf < s_fg.nbuf && s_fg.buf[s_fg.cur_buf].x == r.x &&
        s_fg.buf[s_fg.cur_buf].y == r.y) {
        fg_rotate();
        s_fg.cur_buf = -1;
    }
    // The two newest closed lists, when the newest shows this buffer.
    FgList* newer = s_fg.newer >= 0 ? &s_fg.l[s_fg.newer & 3] : nullptr;
    FgList* older = s_fg.older >= 0 ? &s_fg.l[s_fg.older & 3] : nullptr;
    const bool taken = newer && (!newer->valid || (newer->disp_x == r.x && newer->disp_y == r.y));
    if (taken) {
        newer->wide = op == RTOP_PRESENT_WIDE ? 1 : 0;
        const int a = kRtpPresentArgWord;
        newer->trail[0] = op == RTOP_PRESENT_WIDE ? word(payload, a + 3) : word(payload, a + 4);
        newer->trail[1] = op == RTOP_PRESENT_WIDE ? 0 : word(payload, a + 5);
    } else {
        newer = older = nullptr;
    }
    const char* why = list_check(taken, older, newer);
    if (why != s_fg.noplan_buf) std::snprintf(s_fg.noplan_buf, sizeof s_fg.noplan_buf, "%s", why);
    s_fg.noplan_why = s_fg.noplan_buf;
    s_fg.last_n = 0;
    if (why[0] == 0) {
        // Planning and generation belong to the frame generator; it plans nothing here.
        const int n = fg_plan_frames(older, newer, now, !skip);
        if (n > 0) {
            s_skipped_last = 0;
            rth_present_payload(op, payload);
            return;
        }
        if (n < 0) s_fg.last_n = n;
    }
    show_or_skip(op, payload, skip);
}
