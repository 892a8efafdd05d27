// Precise and perspective triangles: before a triangle is drawn, the command processor asks the
// precision layer for the sub-pixel positions, depths and perspective weights of its vertex
// words (found by the words' guest addresses) and hands them to the renderer; plus the switches
// that decide whether precision tracking runs at all.
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

// Starts with every slot empty. The calls in this code test a slot before using it, so a renderer
// may fill in just the ones it supports.
GpuPrecisionRenderer g_gpu_precision_renderer{};

namespace {

int s_texture_correction_enabled = 0;
// Each prepare_texture_triangle call adds to calls and to exactly one of the others, so those four
// sum to calls.
struct TexCorrCounters {
    u64 calls, applied, disabled, no_source, misses;
};
TexCorrCounters s_texcorr{};
int s_native_wide_projection_correction = 0;
u64 s_native_wide_projection_vertices = 0;
int s_render_projective = 0;
int s_render_scope = 0;
PGXPProjectiveScope s_render_pgxp_scope{};

// Stands for command words with no guest address. It is tested before an index is added, because
// 0xFFFFFFFF + 4 would wrap to 3 and look like a real address.
constexpr u32 kNoSource = 0xFFFFFFFFu;

// Moves bit 10 up to the sign bit and shifts back: 0x3FF stays 1023, 0x400 becomes -1024 and 0x7FF
// becomes -1. Higher bits fall out on the way.
i32 sext11(u32 v) { return static_cast<i32>(v << 21) >> 21; }

const GpuPrecisionRenderer& renderer() { return g_gpu_precision_renderer; }

int renderer_frame_generation() { return renderer().frame_generation ? renderer().frame_generation() : 0; }
int renderer_pgxp_render_wanted() { return renderer().pgxp_render_wanted ? renderer().pgxp_render_wanted() : 0; }

// Step 3: the view-space sources of the three vertices, ambiguous ones settled by the others.
void note_fg_sources(const u32 w[3], const int x[3], const int y[3]) {
    GteFgSource cand[3][2] = {};
    int n[3];
    for (int k = 0; k < 3; ++k) n[k] = gte_fg_source_lookup(w[k], cand[k]);
    GteFgSource chosen[3] = {};
    int first_single = -1;
    // Vertices with a single candidate are settled first, as they are the evidence for the
    // ambiguous ones. If there is none, ambiguous vertices stay zeroed, like those without a
    // source.
    for (int k = 0; k < 3; ++k) {
        if (n[k] == 1) {
            chosen[k] = cand[k][0];
            if (first_single < 0) first_single = k;
        }
    }
    if (first_single >= 0) {
        for (int k = 0; k < 3; ++k) {
            if (n[k] != 2) continue;
            int pick = -1;
            // A candidate from the same site as a settled vertex wins. Only single-candidate
            // vertices are consulted, so one guess cannot influence another.
            for (int j = 0; j < 3 && pick < 0; ++j) {
                if (n[j] != 1) continue;
                for (int c = 0; c < 2 && pick < 0; ++c)
                    if (cand[k][c].site == chosen[j].site) pick = c;
            }
            if (pick < 0) {
                // With no shared site, the candidate nearest in depth to the first settled vertex
                // is taken. For z = 100, candidates 90 and 105 are 10 and 5 away, so the second is
                // picked; a tie keeps the first. The 64-bit z keeps the subtraction from
                // overflowing.
                const i64 z = chosen[first_single].z;
                const i64 d0 = cand[k][0].z - z, d1 = cand[k][1].z - z;
                pick = (d1 < 0 ? -d1 : d1) < (d0 < 0 ? -d0 : d0) ? 1 : 0;
            }
            chosen[k] = cand[k][pick];
        }
    }
    if (!renderer().fg_source) return;
    u32 hash[3];
    i32 view[9], h[3];
    for (int k = 0; k < 3; ++k) {
        hash[k] = chosen[k].hash;
        view[k * 3 + 0] = chosen[k].x;
        view[k * 3 + 1] = chosen[k].y;
        view[k * 3 + 2] = chosen[k].z;
        h[k] = chosen[k].h;
    }
    renderer().fg_source(hash, view, h, x, y);
}

// Copies the bytes, so the offset needs no alignment. Callers name T explicitly because it decides
// how many bytes are written.
template <typename T>
void put(u8* record, size_t offset, T v) {
    std::memcpy(record + offset, &v, sizeof v);
}

}  // namespace

// The indexes select vertex words in gp0_cmd_buf, while x and y are the integer positions already
// moved for drawing. The precise positions are looked up by the raw words and then moved by the
// same amount.
void prepare_precise_triangle(int i0, int i1, int i2, const int x[3], const int y[3]) {
    const int idx[3] = {i0, i1, i2};
    u32 w[3];
    int px[3], py[3];
    for (int k = 0; k < 3; ++k) {
        w[k] = gp0_cmd_buf[idx[k]];
        px[k] = sext11(w[k] & 0x7FFu);
        py[k] = sext11((w[k] >> 16) & 0x7FFu);
    }
    const bool nw_frame = ws_mode == 2 && !gpu_ws_present_native_43();

    if (gr_backend() == 1) {
        if (renderer().note_wide_triangle_recovery) {
            int lo_x = px[0], hi_x = px[0], lo_y = py[0], hi_y = py[0];
            for (int k = 1; k < 3; ++k) {
                lo_x = px[k] < lo_x ? px[k] : lo_x;
                hi_x = px[k] > hi_x ? px[k] : hi_x;
                lo_y = py[k] < lo_y ? py[k] : lo_y;
                hi_y = py[k] > hi_y ? py[k] : hi_y;
            }
            // The GPU drops triangles spanning more than 1023 pixels across or 511 down. For
            // example, x from -600 to 500 spans 1100 and counts as wide.
            const bool wide = hi_x - lo_x > 1023 || hi_y - lo_y > 511;
            // Called for narrow triangles too, with 0, so that a 1 does not carry over to the next
            // triangle.
            renderer().note_wide_triangle_recovery(s_native_wide_projection_correction && nw_frame && wide ? 1 : 0);
        }
        const int fg = renderer_frame_generation() ? 1 : 0;
        if (fg != gte_fg_source_enabled()) gte_fg_source_set(fg);
        if (gte_fg_source_enabled()) note_fg_sources(w, x, y);
    }

    // Clears what the previous triangle set, so every path below that supplies no new values draws
    // without the old ones.
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    const bool want_depth = renderer_pgxp_render_wanted() != 0;
    if (want_depth) gr_set_depth_triangle(0, 0.0f, 0.0f, 0.0f);

    const bool geometry = gte_geometry_correction_enabled() != 0;
    if (!geometry && !s_native_wide_projection_correction) {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        return;
    }

    const u32 source = gp0_cmd_source_addr;
    i32 fx[3], fy[3];
    float z[3];
    u16 z16[3] = {};
    u8 kind[3] = {};
    int precise = 0, from_pgxp = 0;
    for (int k = 0; k < 3; ++k) {
        const u32 address = source == kNoSource ? kNoSource : source + 4u * static_cast<u32>(idx[k]);
        // The fallback is the integer position in 16.16 form. Shifting as unsigned keeps negative
        // values well defined: -1 becomes 0xFFFF0000.
        i32 X = static_cast<i32>(static_cast<u32>(px[k]) << 16), Y = static_cast<i32>(static_cast<u32>(py[k]) << 16);
        z[k] = 0.0f;
        bool is_precise = false;
        if (geometry) {
            const int r = pgxp_get_precise_vertex(address, w[k], px[k], py[k], &X, &Y, &z16[k]);
            kind[k] = static_cast<u8>(r);
            if (r) {
                is_precise = true;
                ++from_pgxp;
            }
            z[k] = z16[k];
            // 0xFFFF is where the 16-bit depth saturates, so the real depth may be larger; the
            // unclamped one replaces it when known.
            if (z16[k] == 0xFFFF) {
                const float u = pgxp_get_unclamped_depth(address, w[k]);
                if (u > 0.0f) z[k] = u;
            }
        }
        // -1024 and 1023 are the limits the GTE clamps screen x to, so a vertex there may really
        // lie further out.
        if (s_native_wide_projection_correction && nw_frame && ws_nw_configured_offset() > 0 &&
            (px[k] == -1024 || px[k] == 1023) && address != kNoSource) {
            i32 lx = 0;
            u32 flags = 0;
            // The recorded x is accepted only if it lies beyond the limit on the same side and
            // within about 4096 pixels. At px = 1023, a recorded 1500 is used and 1000 is refused.
            // Only X is replaced; Y keeps its earlier value.
            if (gte_precision_load_word(address, w[k], &lx, nullptr, nullptr, &flags) && flags != 0 &&
                static_cast<i16>(w[k] >> 16) == py[k] && lx >= -0x0FFFFFFF && lx <= 0x0FFFFFFE &&
                (px[k] == -1024 ? (lx >> 16) < -1024 : (lx >> 16) > 1023)) {
                X = lx;
                is_precise = true;
                ++s_native_wide_projection_vertices;
            }
        }
        if (is_precise) ++precise;
        // The displacement that transforms and the drawing offset gave the integer vertex.
        fx[k] = static_cast<i32>(static_cast<u32>(X) + (static_cast<u32>(x[k] - px[k]) << 16));
        // With a raw y of 10 drawn at 130, the shift is 120, so a precise 10.25 becomes 130.25.
        // Unsigned arithmetic wraps instead of overflowing.
        fy[k] = static_cast<i32>(static_cast<u32>(Y) + (static_cast<u32>(y[k] - py[k]) << 16));
    }

    if (geometry) {
        // Counts only vertices the geometry correction supplied, not those recovered at the clamp
        // limits.
        pgxp_note_triangle(from_pgxp);
        PGXPTriangleRecord rec{};
        // The record is filled by byte offset, so a change to the layout of PGXPTriangleRecord
        // must be repeated in these numbers; the compiler will not notice a mismatch.
        u8* r = reinterpret_cast<u8*>(&rec);
        put<u32>(r, 8, static_cast<u32>(s_frame_count));
        put<u32>(r, 12, source);
        put<u8>(r, 16, static_cast<u8>(gp0_cmd_buf[0] >> 24));
        for (int k = 0; k < 3; ++k) {
            put<u8>(r, 18 + k, kind[k]);
            put<u8>(r, 21 + k, static_cast<u8>(idx[k]));
            put<i16>(r, 24 + 2 * k, static_cast<i16>(px[k]));
            put<i16>(r, 30 + 2 * k, static_cast<i16>(py[k]));
            put<u32>(r, 36 + 4 * k, w[k]);
            put<i32>(r, 48 + 4 * k, fx[k]);
            put<i32>(r, 60 + 4 * k, fy[k]);
            put<u16>(r, 72 + 2 * k, z16[k]);
        }
        pgxp_note_triangle_detail(&rec);
    }

    // Depth needs all three vertices, since 0 means unknown. Positions go along even if none was
    // precise, as they then hold the integer values in 16.16 form.
    if (want_depth && z[0] != 0.0f && z[1] != 0.0f && z[2] != 0.0f) {
        gr_set_precise_triangle(1, fx[0], fy[0], fx[1], fy[1], fx[2], fy[2]);
        gr_set_depth_triangle(1, z[0], z[1], z[2]);
    } else if (precise > 0) {
        // One precise vertex is enough; the others take part with their integer positions.
        gr_set_precise_triangle(1, fx[0], fy[0], fx[1], fy[1], fx[2], fy[2]);
    } else {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    }
}

void prepare_texture_triangle(int i0, int i1, int i2) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    ++s_texcorr.calls;
    if (!s_texture_correction_enabled) {
        ++s_texcorr.disabled;
        return;
    }
    const u32 source = gp0_cmd_source_addr;
    if (source == kNoSource) {
        ++s_texcorr.no_source;
        return;
    }
    const int idx[3] = {i0, i1, i2};
    float wgt[3];
    for (int k = 0; k < 3; ++k) {
        const u32 key = psx_gpu_packet_key(source + 4u * static_cast<u32>(idx[k]));
        const u32 word = gp0_cmd_buf[idx[k]];
        u16 z16 = 0;
        // One vertex without a depth gives up the whole triangle, which then keeps the perspective
        // state cleared at the top.
        if (!gte_precision_load_word(key, word, nullptr, nullptr, &z16, nullptr) || z16 == 0) {
            ++s_texcorr.misses;
            return;
        }
        float z = z16;
        if (z16 == 0xFFFF) {
            const float u = pgxp_get_unclamped_depth(key, word);
            if (u > 0.0f) z = u;
        }
        wgt[k] = 1.0f / z;
    }
    // Dividing by the largest weight gives the nearest vertex 1 and keeps the ratios: depths 100,
    // 200 and 400 become 1, 0.5 and 0.25.
    const float m = wgt[0] > wgt[1] ? (wgt[0] > wgt[2] ? wgt[0] : wgt[2]) : (wgt[1] > wgt[2] ? wgt[1] : wgt[2]);
    // Written as a negation so that a NaN is caught along with zero.
    if (!(m > 0.0f)) {
        ++s_texcorr.misses;
        return;
    }
    ++s_texcorr.applied;
    gr_set_perspective_triangle(1, wgt[0] / m, wgt[1] / m, wgt[2] / m);
}

// ---- Switches ----

void gpu_pgxp_rederive_enable() {
    // Tracking is shared by several features, so it goes off only when none of them wants it. The
    // result is not polled: after a change to one of these inputs this must run again.
    if (s_texture_correction_enabled) {
        pgxp_set_enabled(1);
        return;
    }
    const bool wanted = gte_geometry_correction_enabled() || ws_precise_nclip_cfg ||
                        s_native_wide_projection_correction;
    pgxp_set_enabled(wanted ? 1 : 0);
}

void gpu_texture_correction_set(int on) {
    s_texture_correction_enabled = on ? 1 : 0;
    gpu_pgxp_rederive_enable();
}
int gpu_texture_correction_enabled() { return s_texture_correction_enabled; }
// Taken from the software renderer's own count, unlike applied, which counts triangles handed to
// whichever back end is in use.
u32 gpu_texture_correction_hits() { return sw_perspective_triangle_count(); }

void gpu_texture_correction_stats(u64* calls, u64* applied, u64* disabled, u64* no_source, u64* misses) {
    if (calls) *calls = s_texcorr.calls;
    if (applied) *applied = s_texcorr.applied;
    if (disabled) *disabled = s_texcorr.disabled;
    if (no_source) *no_source = s_texcorr.no_source;
    if (misses) *misses = s_texcorr.misses;
}

void psx_mod_set_native_wide_projection_correction(int on) {
    s_native_wide_projection_vertices = 0;
    s_native_wide_projection_correction = on ? 1 : 0;
    // Projection tracking serves two switches, so turning this one off leaves it running while the
    // other is on.
    pgxp_set_projection_tracking(on || s_render_projective);
    gpu_pgxp_rederive_enable();
}

int gpu_ws_native_wide_projection_correction(u64* rescued_vertices) {
    if (rescued_vertices) *rescued_vertices = s_native_wide_projection_vertices;
    return s_native_wide_projection_correction;
}

void psx_mod_set_native_wide_near_clip(int) {}

void psx_mod_set_render_projective(int on) {
    s_render_projective = on ? 1 : 0;
    pgxp_set_projection_tracking(on || s_native_wide_projection_correction);
}

int gpu_render_projective_begin() {
    // Returns 1 also when there is nothing to open; 0 means only that the scope could not be
    // started. Nested calls are not counted, so the first end closes the scope.
    if (!s_render_projective || s_render_scope) return 1;
    if (!pgxp_projective_scope_begin(&s_render_pgxp_scope)) return 0;
    s_render_scope = 1;
    return 1;
}

void gpu_render_projective_end() {
    // Looks at the open scope and not at the switch, so a scope is still closed if the switch was
    // turned off in between.
    if (!s_render_scope) return;
    pgxp_projective_scope_end(&s_render_pgxp_scope);
    s_render_scope = 0;
}

int gpu_render_projective_enabled() {
    return s_render_projective && s_render_scope && g_psx_render_pass_active ? 1 : 0;
}

int psx_mod_texture_banks_supported() {
    return gr_backend() == 1 && renderer().texture_banks_supported && renderer().texture_banks_supported() ? 1 : 0;
}
