// OpenGL back end: the high-resolution window. When the whole VRAM cannot be held at the output
// scale, the VRAM surface stays at 1x and only the displayed column ranges are kept at the output
// scale, in up to four tiles aligned to 64 columns. Draws still go to the 1x surface; every draw
// that touches a tile is queued and replayed into the tiles at full scale before anything reads,
// copies, clears or presents. The same queue carries the batches deferred for a native-wide
// target: its tail replays them into their wide surfaces.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

// Drawing into the tiles takes two stages: a draw is recorded with its vertices and a snapshot of
// the draw state, and a flush plays the records back in the order they came. Records hold unscaled
// VRAM columns and rows; the output scale is applied at replay. With tiles present, a flush runs
// the records over one tile after another, then hands over to the tail, which serves the wide
// surfaces and empties the queue. Ensuring, clearing or refreshing a tile flushes first, since
// older draws would otherwise land on newer contents.
extern i32 s_aspect_num, s_aspect_den;  // the presentation's display aspect

// The flush count also rises for a flush that finds nothing queued.
u64 s_hq_cmds = 0, s_hq_flushes = 0;
// Copied into an entry when it is queued, so they must hold the draw's values before hiw_enqueue
// runs; the replay reads the entry's copy.
u8 s_hq_depth_cur = 0, s_hq_b3d_cur = 0;
i32 s_wide_queue = -1;  // PSX_GL_WIDE_QUEUE, read once

namespace {

constexpr int kH = 512;

std::vector<HiwQueueEntry> s_hq;
// Vertex data of all entries as 32-bit words. Entries refer to it by word offset, not by pointer,
// because growing the vector moves its storage.
std::vector<u32> s_hq_v;
int s_hq_wide = 0;  // queued entries with a wide target

void queue_clear() {
    s_hq.clear();
    s_hq_v.clear();
    s_hq_wide = 0;
}


int scale() { return std::max(1, s_out_scale); }

// GPU memory of one tile: 512 rows times 8 bytes per pixel, 4 for RGBA8 and 4 for depth and
// stencil, gives the 4096. A tile 320 columns wide at scale 4 takes 320 * 16 * 4096 bytes, which
// is 20 MiB.
u64 tile_bytes(int w) { return static_cast<u64>(w) * scale() * scale() * 4096ull; }

// One flag serves both refusal messages, so after the first of either kind the other stays silent
// too while the flag is set.
void log_once(const char* line) {
    if (s_hiw_refused_logged) return;
    s_hiw_refused_logged = 1;
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The reset to an empty tile lets a second call pass without effect, because zero names are
// skipped.
void delete_tile(GlHiwTile& t) {
    if (t.fbo) p_glDeleteFramebuffers(1, &t.fbo);
    if (t.rb) p_glDeleteRenderbuffers(1, &t.rb);
    if (t.tex) p_glDeleteTextures(1, &t.tex);
    t = GlHiwTile{};
}

void restore_state() {
    gl_reset_draw_state();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

// ---- Tiles ----

GlHiwTile* hiw_alloc_tile(int a, int b, int drop) {
    // Makes a tile for columns [a, b) and removes those whose bit is set in drop. On a refusal or
    // a failed allocation the existing tiles stay untouched, so the caller can try another range.
    // On success the array is repacked, and tile pointers obtained earlier may then name a
    // different tile.
    const int s = scale();
    int kept = 0;
    u64 cost = tile_bytes(b - a);
    for (int i = 0; i < s_hiw_n; ++i)
        if (!(drop & (1 << i))) {
            ++kept;
            cost += tile_bytes(s_hiw_t[i].w);
        }
    // The array has four places and the new tile needs one, so at most three may stay.
    if (kept > 3) return nullptr;
    if (s_gl_max_dim > 0 && (static_cast<i64>(b - a) * s > s_gl_max_dim || static_cast<i64>(kH) * s > s_gl_max_dim))
        return nullptr;
    // A budget of 0 means no limit. The cost covers the new tile and the kept ones, not those
    // about to be dropped.
    if (s_vram_budget && s_vram_budget < cost) return nullptr;
    GlHiwTile t{a, b - a, 0, 0, 0};
    // Clears old errors so that the check below reports on this allocation alone.
    gl_drain_errors();
    p_glGenTextures(1, &t.tex);
    p_glBindTexture(GL_TEXTURE_2D, t.tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w * s, kH * s, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    gl_texture_params(t.tex);
    p_glGenRenderbuffers(1, &t.rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.w * s, kH * s);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (p_glGetError() != GL_NO_ERROR || !make_fbo(&t.fbo, t.tex, t.rb)) {
        delete_tile(t);
        char line[200];
        std::snprintf(line, sizeof line, "halcyne: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n",
                      (b - a) * s, kH * s);
        log_once(line);
        return nullptr;
    }
    // Filled from the 1x surface, then from the tiles that already hold any of its columns.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    const int S = std::max(1, s_hr_scale);
    // The source is in pixels of the VRAM surface, at its own scale, and the destination in output
    // pixels. The scissor test had to go off first because it clips blits as well.
    p_glBlitFramebuffer(a * S, 0, b * S, kH * S, 0, 0, t.w * s, kH * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiwTile& o = s_hiw_t[i];
        const int c0 = std::max(a, o.x0), c1 = std::min(b, o.x0 + o.w);
        if (c0 >= c1) continue;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, o.fbo);
        p_glBlitFramebuffer((c0 - o.x0) * s, 0, (c1 - o.x0) * s, kH * s, (c0 - a) * s, 0, (c1 - a) * s, kH * s,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int n = 0;
    GlHiwTile keep[4];
    // Dropped tiles are deleted only now, since the copy above may have read from them. The
    // survivors move to the front in their old order, which keeps the first s_hiw_n places filled.
    for (int i = 0; i < s_hiw_n; ++i) {
        if (drop & (1 << i)) {
            delete_tile(s_hiw_t[i]);
        } else {
            keep[n++] = s_hiw_t[i];
        }
    }
    for (int i = 0; i < 4; ++i) s_hiw_t[i] = i < n ? keep[i] : GlHiwTile{};
    s_hiw_t[n] = t;
    s_hiw_n = n + 1;
    ++s_hiw_grows;
    // The blits carried colour only, so the new stencil has no defined contents until it is
    // rebuilt over the whole tile.
    rebuild_target_stencil_tiled(t.fbo, t.w * s, kH * s, 0, 0, t.w * s, kH * s);
    std::printf("halcyne: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", a, b, s, t.w * s,
                kH * s, static_cast<unsigned long long>(tile_bytes(t.w) >> 20), s_hiw_n, s_hiw_n == 1 ? "" : "s");
    std::fflush(stdout);
    return &s_hiw_t[s_hiw_n - 1];
}

// Returns a tile that holds all of columns [a, b), or null when the range is empty after clamping
// or nothing fits. The pointer goes into the tile array, so a later allocation can make it stale.
GlHiwTile* hiw_ensure(int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, 1024);
    if (a >= b) return nullptr;
    // Queued draws must be in the old tiles before a new tile copies from them, or they would be
    // missing there.
    hiw_flush_pending_queue(kSiteDiag);
    // Rounds outward to multiples of 64: a request for [100, 420) becomes [64, 448).
    const int A = a & ~63, B = std::min(1024, (b + 63) & ~63);
    if (s_hiw_n == 0) {
        if (GlHiwTile* t = hiw_alloc_tile(A, B, 0)) return t;
    } else {
        for (int i = 0; i < s_hiw_n; ++i)
            if (s_hiw_t[i].x0 <= a && b <= s_hiw_t[i].x0 + s_hiw_t[i].w) return &s_hiw_t[i];
        // u0 and u1 span the request and all tiles; o0 and o1 span the request and just the tiles
        // it overlaps, whose bits go into mask.
        int u0 = A, u1 = B, o0 = A, o1 = B, mask = 0;
        for (int i = 0; i < s_hiw_n; ++i) {
            const GlHiwTile& t = s_hiw_t[i];
            u0 = std::min(u0, t.x0);
            u1 = std::max(u1, t.x0 + t.w);
            if (t.x0 < B && A < t.x0 + t.w) {
                mask |= 1 << i;
                o0 = std::min(o0, t.x0);
                o1 = std::max(o1, t.x0 + t.w);
            }
        }
        const int all = (1 << s_hiw_n) - 1;
        // Tries one tile in place of all, then a merge of the overlapped ones, then an extra tile.
        // With a tile at [0, 320) and a request for [512, 832), the first try is [0, 832); if that
        // is refused, mask is 0 and the last try adds [512, 832) beside the old tile.
        if (GlHiwTile* t = hiw_alloc_tile(u0, u1, all)) return t;
        if (mask && mask != all)
            if (GlHiwTile* t = hiw_alloc_tile(o0, o1, mask)) return t;
        if (GlHiwTile* t = hiw_alloc_tile(A, B, 0)) return t;
    }
    char line[300];
    std::snprintf(line, sizeof line,
                  "halcyne: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit %d, %llu MiB "
                  "budget); that display presents at 1x\n",
                  A, B, scale(), s_hiw_n, s_hiw_n == 1 ? "" : "s", s_gl_max_dim,
                  static_cast<unsigned long long>(s_vram_budget >> 20));
    log_once(line);
    return nullptr;
}

// Without a context no GL call can be made, so the names are merely forgotten. Draws still queued
// are discarded, not replayed.
void hiw_free_tiles() {
    for (int i = 0; i < 4; ++i) {
        if (s_ctx) delete_tile(s_hiw_t[i]);
        s_hiw_t[i] = GlHiwTile{};
    }
    s_hiw_n = 0;
    queue_clear();
}

// ---- The draw queue ----

int hiw_tiles_meet_area() {
    // The drawing area includes its last column while a tile ends before x0 + w, hence <= on one
    // side and < on the other.
    if (!s_hiw || s_hiw_n <= 0 || s_area_y2 < s_area_y1) return 0;
    for (int i = 0; i < s_hiw_n; ++i)
        if (s_hiw_t[i].x0 <= s_area_x2 && s_area_x1 < s_hiw_t[i].x0 + s_hiw_t[i].w) return 1;
    return 0;
}

namespace {


// Uniform locations a replay sets, per drawing program (looked up once).
struct ReplayLocs {
    GLuint prog;
    GLint shift, xoff, xhalf, xscale, xcenter, escale;
};
ReplayLocs s_replay_locs[4] = {};
GLuint s_replay_ctx_geo = 0;  // the untextured program the cache was filled for

const ReplayLocs& replay_locs(GLuint prog) {
    // Uniform locations belong to one linked program, so a changed s_geo_prog is taken as a sign
    // that the whole cache is out of date.
    if (s_replay_ctx_geo != s_geo_prog) {
        for (ReplayLocs& l : s_replay_locs) l = ReplayLocs{};
        s_replay_ctx_geo = s_geo_prog;
    }
    // If the four places are all taken by other programs, the first one is overwritten. The
    // returned reference is therefore good only until the next lookup.
    ReplayLocs* free_slot = &s_replay_locs[0];
    for (ReplayLocs& l : s_replay_locs) {
        if (l.prog == prog) return l;
        if (l.prog == 0) {
            free_slot = &l;
            break;
        }
    }
    auto loc = [prog](const char* n) { return p_glGetUniformLocation(prog, n); };
    *free_slot = ReplayLocs{prog, loc("u_shift"), loc("u_xoff"), loc("u_xhalf"), loc("u_xscale"), loc("u_xcenter"),
                            loc("u_escale")};
    return *free_slot;
}

// Sets the replay transform in the bound program: a tile's, a wide surface's (xoff and xhalf
// given), or the 1x VRAM surface's (hi false).
void replay_uniforms(GLuint prog, bool hi, float xoff, float xhalf, float xscale, float xcenter) {
    // glUniform calls act on the program in use, so prog must already be current here.
    const ReplayLocs& l = replay_locs(prog);
    p_glUniform1f(l.shift, hi ? s_shift_hi : s_shift_hr);
    p_glUniform1f(l.xoff, xoff);
    p_glUniform1f(l.xhalf, xhalf);
    p_glUniform1f(l.xscale, xscale);
    p_glUniform1f(l.xcenter, xcenter);
    p_glUniform1i(l.escale, hi ? scale() : s_hr_scale);
}

void tile_uniforms(GLuint prog, const GlHiwTile* t) {
    if (t) {
        // A tile with x0 320 and w 320 gets the offset -320 and the half width 160. The VRAM
        // surface below gets 0 and 512, half of its 1024 columns.
        replay_uniforms(prog, true, static_cast<float>(-t->x0), static_cast<float>(t->w) * 0.5f, 1.0f, 0.0f);
    } else {
        replay_uniforms(prog, false, 0.0f, 512.0f, 1.0f, 0.0f);
    }
}

// Draws one entry into the bound target with the bound program; `vao` tracks the vertex array
// bound last.
void replay_entry(const HiwQueueEntry& e, GLuint* vao) {
    // The caller has already set the target, viewport, scissor, program and transform; this adds
    // the entry's own textures, blending, mask and depth.
    const u32* v = s_hq_v.data() + e.vert_off;
    const int semi = (e.blend & 0x80) ? -1 : e.blend;
    if (e.kind == 1) {
        if (*vao != s_tex_vao) {
            *vao = s_tex_vao;
            p_glBindVertexArray(s_tex_vao);
            // The array buffer binding is not part of the vertex array state, so it has to be
            // bound along with it; the upload below goes to whichever buffer is bound.
            p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
        }
        bind_textured_resources(e.tex_page, e.tex_palette, e.tex_hd);
        p_glUniform1i(s_tex_cur->maskset, e.mask_set);
        p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(e.vert_count * sizeof(GlTexVertex)), v, GL_STREAM_DRAW);
        depth_apply_ex(e.depth, 1);
        tex_draw_passes_ex(e.vert_count, semi, e.mask_set, e.mask_check, 0, e.b3d);
        if (e.depth) depth_restore_ex(e.depth, 1, e.vert_count);
        return;
    }
    if (*vao != s_geo_vao) {
        *vao = s_geo_vao;
        p_glBindVertexArray(s_geo_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    }
    if (semi < 0) {
        p_glDisable(GL_BLEND);
    } else {
        apply_psx_blend(semi);
    }
    mask_stencil(e.mask_set, e.mask_check);
    p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(e.vert_count * sizeof(GlFlatVertex)), v, GL_STREAM_DRAW);
    depth_apply_ex(e.depth, 0);
    p_glDrawArrays(GL_TRIANGLES, 0, e.vert_count);
    if (s_bcls_on && e.depth != 2 && !s_fg_drawing) bcls_geo_replay(semi, e.mask_set, e.mask_check, e.b3d, e.vert_count);
    if (e.depth) depth_restore_ex(e.depth, 0, e.vert_count);
}

}  // namespace

int hiw_wide_queue_on() {
    // A value that begins with 0 turns the queue off; an unset variable leaves it on.
    if (s_wide_queue < 0) {
        const char* v = psx_env_str("PSX_GL_WIDE_QUEUE");
        s_wide_queue = v && v[0] == '0' ? 0 : 1;
    }
    return s_wide_queue;
}

HiwQueueEntry* hiw_enqueue(int kind, const void* verts, int count, int words, int blend, int mask_set, GLuint prog,
                           GLuint page, GLuint palette, GLuint hd) {
    // Copies the vertices and the present area, mask check and depth state, so the caller may
    // reuse its buffer at once. The result points into the queue and is valid only until the next
    // enqueue or flush. Null means nothing was queued.
    if (count <= 0) return nullptr;
    HiwQueueEntry e{};
    e.kind = static_cast<u8>(kind);
    // Bit 7 marks an opaque draw, as the byte cannot hold the negative mode; replay_entry turns it
    // back into -1.
    e.blend = static_cast<u8>(blend < 0 ? 0x80 : blend);
    e.mask_set = static_cast<u8>(mask_set);
    e.mask_check = static_cast<u8>(s_mask_check);
    e.tex_page = page;
    e.tex_palette = palette;
    e.tex_hd = hd;
    e.ax1 = s_area_x1;
    e.ay1 = s_area_y1;
    e.ax2 = s_area_x2;
    e.ay2 = s_area_y2;
    e.vert_off = s_hq_v.size();
    e.vert_count = count;
    e.xscale = 1.0f;
    e.prog = prog;
    e.depth = s_hq_depth_cur;
    e.b3d = s_hq_b3d_cur;
    const u32* w = static_cast<const u32*>(verts);
    try {
        // Both only grow; capacity kept between flushes.
        if (s_hq.capacity() == 0) s_hq.reserve(256);
        const size_t need = s_hq_v.size() + static_cast<size_t>(count) * static_cast<size_t>(words);
        if (need > s_hq_v.capacity()) {
            // Room grows by doubling from 65536 words. An empty queue asked for 70000 words starts
            // at 131072.
            size_t cap = s_hq_v.capacity() ? s_hq_v.capacity() : 65536;
            if (s_hq_v.empty() && need > cap) cap = 131072;
            while (cap < need) cap *= 2;
            s_hq_v.reserve(cap);
        }
        s_hq_v.insert(s_hq_v.end(), w, w + static_cast<size_t>(count) * static_cast<size_t>(words));
        s_hq.push_back(e);
    } catch (const std::bad_alloc&) {
        // If the entry could not be stored after its vertices were, they are cut off again, so the
        // word array matches the queue as it was.
        s_hq_v.resize(static_cast<size_t>(e.vert_off));
        return nullptr;
    }
    ++s_hq_cmds;
    return &s_hq.back();
}

void hiw_wide_set(HiwQueueEntry* e, int gate) {
    // Counts an entry once even if its target is set again. A zero wide_fbo means no wide target,
    // so g_wide_cur must be nonzero here.
    if (!e->wide_fbo) ++s_hq_wide;
    e->wide_fbo = g_wide_cur;
    e->wide_xoff = g_wide_off + s_view_shift - g_wide_cur_base;
    wide_bd_scale(gate, &e->xscale, &e->xcenter);
    int first = 0, last = 0;
    // With the window on, the clip is the full wide width and the entry's own rows. Otherwise the
    // side padding is left out and an active pass narrows the rows further.
    if (s_hiw) {
        e->sc_x = 0;
        e->sc_w = g_wide_w;
        first = e->ay1;
        last = e->ay2;
    } else {
        e->sc_x = s_view_pad_left;
        e->sc_w = std::max(0, g_wide_w - s_view_pad_left - s_view_pad_right);
        first = s_area_y1;
        last = s_area_y2;
        if (s_pass_active) {
            first = std::max(first, s_pass_y);
            last = std::min(last, s_pass_y + s_pass_h - 1);
        }
    }
    // Rows are inclusive and clamped to 0..511: -8 to 239 gives sc_y 0 and sc_h 240. An inverted
    // range gives height 0, which draws nothing.
    e->sc_y = std::max(0, first);
    e->sc_h = std::max(0, std::min(last, kH - 1) + 1 - e->sc_y);
}

int hiw_enqueue_geo(const GlFlatVertex* v, int count, int blend, int mask_set, int wide, int gate) {
    // Returns 1 only when the draw was queued with a wide target. A draw queued just for the tiles
    // returns 0, like one that was not queued.
    if (wide && g_wide_cur && s_ws_ablate == 0) {
        // The 6 is the vertex size in words and must match sizeof(GlFlatVertex), because the
        // replay uploads that many bytes per vertex from the stored offset.
        HiwQueueEntry* e = hiw_enqueue(2, v, count, 6, blend, mask_set, s_geo_prog, 0, 0, 0);
        if (e) {
            hiw_wide_set(e, gate);
            return 1;
        }
    } else {
        if (!hiw_tiles_meet_area()) return 0;
        if (hiw_enqueue(2, v, count, 6, blend, mask_set, s_geo_prog, 0, 0, 0)) return 0;
    }
    // The entry could not be stored, so the earlier ones are drawn now and stay ahead of whatever
    // is drawn next.
    hiw_flush_pending_queue(kSiteDiag);
    return 0;
}

void hiw_flush_queue() {
    ++s_hq_flushes;
    if (s_hq.empty()) return;
    const int s = scale();
    GLuint used[4] = {};
    int nused = 0;
    for (int ti = 0; ti < s_hiw_n; ++ti) {
        const GlHiwTile& t = s_hiw_t[ti];
        bool begun = false;
        GLuint bound = 0, vao = 0;
        // Wide entries are not skipped here: one that meets a tile is drawn into it and again into
        // its wide surface by the tail.
        for (const HiwQueueEntry& e : s_hq) {
            const int c0 = std::max(t.x0, e.ax1), c1 = std::min(t.x0 + t.w, e.ax2 + 1);
            const int r0 = std::max(0, e.ay1), r1 = std::min(e.ay2, kH - 1);
            if (c0 >= c1 || r0 > r1) continue;
            if (!begun) {
                begun = true;
                p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
                p_glViewport(0, 0, t.w * s, kH * s);
                p_glEnable(GL_SCISSOR_TEST);
            }
            // At scale 4, a tile at x0 64 with w 320 and an area of columns 0..319, rows 0..239,
            // gives the box 0, 0, 1024, 960.
            p_glScissor((c0 - t.x0) * s, r0 * s, (c1 - c0) * s, (r1 - r0 + 1) * s);
            if (bound != e.prog) {
                bound = e.prog;
                use_draw_program(e.prog);
                tile_uniforms(e.prog, &t);
                bool seen = false;
                for (int k = 0; k < nused; ++k) seen |= used[k] == e.prog;
                if (!seen && nused < 4) used[nused++] = e.prog;
            }
            replay_entry(e, &vao);
        }
    }
    // Uniforms stay in a program after use. Each program listed gets the VRAM transform back, or
    // its next direct draw would still use a tile's.
    for (int k = 0; k < nused; ++k) {
        p_glUseProgram(used[k]);
        tile_uniforms(used[k], nullptr);
    }
    restore_state();
    // Must come last, because it empties the queue that the loops above read.
    hiw_flush_tail();
}

void hiw_flush_tail() {
    if (s_hq.empty() || !s_ctx) {
        queue_clear();
        return;
    }
    const int s = scale();
    GLuint target = 0, bound = 0, vao = 0;
    GLuint used[4] = {};
    int nused = 0;
    bool any = false;
    for (const HiwQueueEntry& e : s_hq) {
        if (!e.wide_fbo) continue;
        // The target is bound only when it changes from the previous wide entry, so the order of
        // the queue is kept even if targets alternate.
        if (e.wide_fbo != target) {
            target = e.wide_fbo;
            p_glBindFramebuffer(GL_FRAMEBUFFER, target);
            p_glViewport(0, 0, s * g_wide_w, s * kH);
            p_glEnable(GL_SCISSOR_TEST);
            p_glActiveTexture(GL_TEXTURE0);
            if (!any) gl_perf_mirror_begin();
            any = true;
        }
        p_glScissor(e.sc_x * s, e.sc_y * s, e.sc_w * s, e.sc_h * s);
        if (bound != e.prog) {
            bound = e.prog;
            use_draw_program(e.prog);
            bool seen = false;
            for (int k = 0; k < nused; ++k) seen |= used[k] == e.prog;
            if (!seen && nused < 4) used[nused++] = e.prog;
        }
        // Set for each entry and not just on a program change, since offset, scale and centre can
        // differ between entries of one program.
        replay_uniforms(e.prog, true, static_cast<float>(e.wide_xoff), static_cast<float>(g_wide_w) * 0.5f, e.xscale,
                        e.xcenter);
        if (s_ws_ablate != 2) replay_entry(e, &vao);
    }
    for (int k = 0; k < nused; ++k) {
        p_glUseProgram(used[k]);
        tile_uniforms(used[k], nullptr);
    }
    if (any) gl_perf_mirror_end();
    restore_state();
    // restore_state left framebuffer 0 bound; with the window off, the VRAM surface is bound again
    // instead.
    if (!s_hiw) p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    queue_clear();
}

void hiw_flush_pending_queue(int site) {
    (void)site;
    // Without tiles only wide entries have somewhere to go, so the tail alone is enough. It also
    // discards the queue when there is no context.
    if (s_hiw && s_hiw_n > 0 && !s_hq.empty() && s_ctx) {
        hiw_flush_queue();
        return;
    }
    ++s_hq_flushes;
    hiw_flush_tail();
}

int hiw_queue_size() { return static_cast<int>(s_hq.size()); }
int hiw_queue_wide_entries() { return s_hq_wide; }

// ---- Clears and copies into tiles ----

void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b) {
    if (!s_hiw || s_hiw_n <= 0 || w < 1 || h < 1) return;
    // Draws queued before the clear must land before it, or a later flush would paint them over
    // the cleared area.
    if (!s_hq.empty()) hiw_flush_queue();
    const int s = scale();
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiwTile& t = s_hiw_t[i];
        const int c0 = std::max(x, t.x0), c1 = std::min(t.x0 + t.w, x + w);
        if (c0 >= c1) continue;
        p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        p_glViewport(0, 0, t.w * s, kH * s);
        p_glEnable(GL_SCISSOR_TEST);
        p_glScissor((c0 - t.x0) * s, y * s, (c1 - c0) * s, h * s);
        p_glClearColor(r, g, b, 0);
        p_glClearStencil(0);
        // glClear obeys the stencil write mask, so a mask left narrower by a draw would keep old
        // stencil bits.
        p_glStencilMask(0xFF);
        p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void hiw_refresh_rect(int x, int y, int w, int h) {
    if (!s_hiw || s_hiw_n <= 0 || w < 1 || h < 1) return;
    if (!s_hq.empty()) hiw_flush_queue();
    const int s = scale(), S = std::max(1, s_hr_scale);
    y = std::max(y, 0);
    // Limits the rows to those above 512: y 500 with h 20 leaves 12.
    h = std::min(h, kH - y);
    if (h <= 0) return;
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiwTile& t = s_hiw_t[i];
        const int c0 = std::max(x, t.x0), c1 = std::min(t.x0 + t.w, x + w);
        if (c0 >= c1) continue;
        p_glDisable(GL_SCISSOR_TEST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
        // Replaces the tile's pixels with enlarged ones from the VRAM surface, so finer detail in
        // the rectangle is lost.
        p_glBlitFramebuffer(c0 * S, y * S, c1 * S, (y + h) * S, (c0 - t.x0) * s, y * s, (c1 - t.x0) * s, (y + h) * s,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The blit moved colour only; the stencil of the same rectangle has to be rebuilt to agree
        // with it.
        rebuild_target_stencil_tiled(t.fbo, t.w * s, kH * s, (c0 - t.x0) * s, y * s, (c1 - c0) * s, h * s);
    }
}

void hiw_blit_begin(const GlHiwTile* t, GLuint src, int divisor, int off_x, int off_y, int mask_set) {
    // Leaves everything bound for the caller, which still has to set the scissor box and supply
    // the vertices. Shift, offset and half width are the values tile_uniforms gives for this tile,
    // so copies and replayed draws line up.
    const int s = scale();
    p_glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    p_glViewport(0, 0, t->w * s, kH * s);
    p_glEnable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glUseProgram(s_blit_hi_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, src);
    p_glUniform1i(s_uBhSrc, 0);
    p_glUniform1i(s_uBhMaskset, mask_set);
    p_glUniform1i(s_uBhSrcDiv, divisor);
    p_glUniform2i(s_uBhSrcOff, off_x, off_y);
    p_glUniform1f(s_uBhShift, s_shift_hi);
    p_glUniform1f(s_uBhXoff, static_cast<float>(-t->x0));
    p_glUniform1f(s_uBhXhalf, static_cast<float>(t->w) * 0.5f);
    p_glBindVertexArray(s_blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
}

void hiw_capture_size(int w, int h, int fit43, int* out_w, int* out_h) {
    *out_w = w;
    *out_h = h;
    // The requested size is already stored, so every early return from here on leaves it in force.
    if (!s_hiw) return;
    int W = 0, H = 0;
    if (s_win) SDL_GL_GetDrawableSize(s_win, &W, &H);
    if (W <= 0 || H <= 0) return;
    int fw = 0, fh = 0;
    if (fit43) {
        // The height that 4:3 needs at full window width decides which side limits. A 1920x1080
        // window would need 1440 rows, so the height limits and the result is 1440x1080.
        const int hh = 3 * W / 4;
        if (H < hh) {
            fw = 4 * H / 3;
            fh = H;
        } else {
            if (hh <= 0) return;
            fw = W;
            fh = hh;
        }
    } else {
        const int num = std::max(1, s_aspect_num), den = std::max(1, s_aspect_den);
        // The product is taken in 64 bits to avoid overflow. For 16:9 in a 1280x1024 window, 720
        // rows fit and the result is 1280x720.
        const int hh = static_cast<int>(static_cast<i64>(W) * den / num);
        if (H < hh) {
            fw = static_cast<int>(static_cast<i64>(H) * num / den);
            fh = H;
            if (fw <= 0) return;
        } else {
            if (hh <= 0) return;
            fw = W;
            fh = hh;
        }
    }
    // The fitted size is used only if it has fewer pixels, so a capture is never enlarged to the
    // window.
    if (static_cast<i64>(fw) * fh < static_cast<i64>(w) * h) {
        *out_w = fw;
        *out_h = fh;
    }
}
