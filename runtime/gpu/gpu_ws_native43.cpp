// Native 4:3 decision: whether a frame is shown at 4:3 although widescreen is configured
// (menus, movies, 2-D scenes whose art ends at the 4:3 border), the backdrop coverage that can
// veto the world test, the routing of primitives into the renderers' backdrop layer, and the
// automatic backdrop value hook with its decision ring.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/gpu_ws_tags.h"

// Stamps hold the frame in which something was last seen. The start value of -1000 lies outside
// the 2-frame and 6-frame windows tested below, so nothing counts as recent at frame 0. For
// overhang, the "sust" stamp moves only when the frame before was stamped too.
i32 ws_last_world3d_stamp = -1000, ws_sust_world3d_stamp = -1000;
i32 ws_world_scale[2] = {-1000, -1000};
i32 ws_last_ovh_stamp = -1000, ws_sust_ovh_stamp = -1000;
// Counts overhanging polygons within ws_ovh_frame. ws_ovh_prev keeps the previous count only if
// the two frames were consecutive.
int ws_ovh_count;
i32 ws_ovh_frame = -1;
int ws_ovh_prev;
u32 ws_last_3d_stamp = static_cast<u32>(-1000);
WsSceneLatch ws_scene_latch;
WsSceneHold s_ws_scene_hold{0, 1, 0, 0};
WsBackdropCoverage ws_bdx;
// A margin of -2 makes psx_ws_backdrop_value compute the shift for each value, and other settings
// leave the value alone. The second flag is one-shot: that function clears it and then skips its
// own ring note.
int g_ws_bd_margin, g_ws_bd_from_interp;
int ws_auto_backdrop_on_cfg;

i32 s_ws_fmv_frame_cache = -1;
int s_ws_fmv_cached;
// Lowest and highest physical source address in ws_bg_src_frame of the packets that reached the
// background tag test without a hit.
u32 ws_bg_src_frame = 0xFFFFFFFFu, ws_bg_src_lo, ws_bg_src_hi;

namespace {

// Stored as physical addresses. Only the first s_backdrop_site_n entries are valid, as a shorter
// list leaves old ones behind.
u32 s_backdrop_sites[16];
int s_backdrop_site_n;

struct BdRingEntry {
    u32 f, pc;
    u16 o, fin;  // the value in and out, low halves
    u32 base, dl;
    int k, wc, ext, cam, cnt;
};
BdRingEntry s_bd_ring[512];
// Total number of notes, not an index: the slot is this value modulo 512, so the newest 512
// entries survive.
u32 s_bd_ring_seq;

i32 now() { return static_cast<i32>(frame_now()); }
// The unsigned result makes a stamp from a later frame look enormously old, so if the frame
// counter moves backwards, stale stamps fail each "<= n" test.
u32 since(i32 stamp) { return static_cast<u32>(now() - stamp); }

// The answer is fixed by the first call in a frame, so all decisions within that frame agree even
// if the display depth or decoder activity changes midway.
int movie_now() {
    const i32 f = now();
    if (s_ws_fmv_frame_cache != f) {
        s_ws_fmv_frame_cache = f;
        s_ws_fmv_cached = gpu_display_is_depth24() || mdec_recently_active(30) ? 1 : 0;
    }
    return s_ws_fmv_cached;
}

bool local_world() {
    return ws_local_viewport_cfg && ws_local_viewport_native && ws_split_halves_recent() &&
           ws_local_gate_passes();
}

// The latch rule: sustained overhang or large-world activity keeps a frame in the world.
bool latch_world() {
    WsSceneLatch& L = ws_scene_latch;
    const i32 f = now();
    if (ws_backdrop_veto_current()) {
        // Backdrop art that stops short of the wide edges speaks for 4:3, so here overhang alone
        // is not enough: recent world scale must confirm it, otherwise the hold is lost at once.
        if (since(ws_sust_ovh_stamp) <= 6 && since(ws_world_scale[1]) <= 2) {
            L.latched = 1;
            L.latch_frame = f;
            L.world_hold = 1;
            L.hold_frame = f;
            return true;
        }
        L.world_hold = 0;
        return false;
    }
    // The frame counter went backwards, so the hold belongs to another timeline and must not carry
    // over.
    if (L.latched && f < L.latch_frame) L.world_hold = 0;
    L.latched = 1;
    L.latch_frame = f;
    if (since(ws_sust_ovh_stamp) <= 6) {
        L.world_hold = 1;
        L.hold_frame = f;
        return true;
    }
    if (since(ws_last_world3d_stamp) <= 2) {
        // Large-world activity without an existing hold is not accepted as proof of a world.
        if (!L.world_hold) return false;
        L.hold_frame = f;
        return true;
    }
    if (L.world_hold && since(L.hold_frame) <= 6) return true;
    L.world_hold = 0;
    return false;
}

// The order matters: latch_world comes last, so a frame settled by a predicate, the local split or
// a setting leaves the latch untouched.
bool world_test() {
    if (ws_mode == 2 && s_ws_world_scene_predicate && s_ws_world_scene_predicate()) return true;
    if (local_world()) return true;
    if (ws_gte_game_mode_cfg || ws_full_2d || ws_force_2d()) return true;
    return latch_world();
}

// Hold update with result r under retain command c and display key k.
int hold_update(int r, int c, i32 k) {
    WsSceneHold& H = s_ws_scene_hold;
    if (c == 1 || (c == 2 && H.retained && H.key == k)) {
        if (c == 1) {
            H.key = k;
            H.retained = 1;
        }
        if (H.valid) return H.answer;
        H.valid = 1;
        H.answer = r;
        return r;
    }
    H.retained = 0;
    H.valid = 1;
    H.answer = r;
    return r;
}

// A movie overrides whatever was held. Dropping retention keeps a following command 2 from
// continuing the earlier hold.
int forced_43() {
    s_ws_scene_hold.retained = 0;
    s_ws_scene_hold.valid = 1;
    s_ws_scene_hold.answer = 1;
    return 1;
}

// Steps 2 and 3 from the world test on.
int from_world_test(int R, int c, i32 k) {
    if (world_test()) {
        const int movie = movie_now();
        if (R == 0) return movie;
        return movie ? forced_43() : hold_update(0, c, k);
    }
    if (R != 1) return 1;
    return movie_now() ? forced_43() : hold_update(1, c, k);
}

// Not gameplay under a retained predicate.
int not_gameplay(int c, i32 k) {
    // Leaving gameplay ends the world hold, so on return large-world activity cannot simply
    // prolong it and overhang has to start it again.
    ws_scene_latch.world_hold = 0;
    return movie_now() ? forced_43() : hold_update(1, c, k);
}

int decide() {
    if (!(ws_mode == 2 && s_ws_retained_scene_predicate)) {
        if (!ws_game_mode()) {
            ws_scene_latch.world_hold = 0;
            return 1;
        }
        return from_world_test(0, 0, 0);
    }
    const int c = s_ws_retained_scene_predicate();
    // Combines the display start into one number that is unique while x is below 1024: x = 320, y
    // = 240 gives 246080. A new key means the game shows another buffer.
    const i32 k = static_cast<i32>(display_area_y * 1024 + display_area_x);
    WsSceneHold& H = s_ws_scene_hold;
    // The ordinary path applies unless a 4:3 answer is being retained. It also applies when
    // command 2 continues that answer on the same display start.
    if (!H.valid || H.answer == 0 || !H.retained || (c == 2 && k == H.key)) {
        if (ws_game_mode()) return from_world_test(1, c, k);
        return not_gameplay(c, k);
    }
    if (c == 1) {
        if (ws_game_mode()) return from_world_test(1, c, k);
        ws_scene_latch.world_hold = 0;
        if (movie_now()) return forced_43();
        // Outside gameplay, command 1 moves the retained 4:3 answer to the current display start
        // instead of deciding again.
        H.key = k;
        H.retained = 1;
        return H.answer;
    }
    // The retained 4:3 scene has ended. Overhang and world stamps gathered during it are aged by
    // 1000 frames, so the next scene must supply its own evidence before it is shown wide.
    ws_scene_latch.world_hold = 0;
    ws_ovh_count = 0;
    const i32 f = now();
    ws_world_scale[0] = ws_world_scale[1] = ws_sust_ovh_stamp = ws_last_ovh_stamp =
        ws_sust_world3d_stamp = ws_last_world3d_stamp = f - 1000;
    ws_gte_notes_changed();
    if (ws_game_mode()) return from_world_test(1, c, k);
    return not_gameplay(c, k);
}

// Rounds towards minus infinity for positive b, where plain division rounds towards zero: -1 / 8
// must give column -1, not 0, or art left of the grid would be counted in its first column.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// A decision rather than a plain query: unless mode 0 or the native predicate answers first, the
// call also updates the latch and the scene hold.
int gpu_ws_present_native_43() {
    if (ws_mode == 0) return 0;
    if (ws_native_predicate_true()) return 1;
    return decide();
}

bool ws_backdrop_veto_current() {
    // The veto holds only while the latest short frame is the one that raised it. A later isolated
    // short frame moves last_short_frame alone and so cancels it.
    return ws_bdx.veto && ws_bdx.veto_frame == ws_bdx.last_short_frame && since(ws_bdx.veto_frame) <= 6;
}

// Lays a grid of 8-pixel columns over the wide picture, with one bit per horizontal band. For W =
// 320, offset = 53 and H = 240 it starts at -53 with 54 columns and 30 bands of 8 lines. The band
// height is chosen so that at most 32 bands are needed, which fit one u32.
void ws_bdx_begin(i32 frame) {
    WsBackdropCoverage& b = ws_bdx;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    b.frame = frame;
    b.active = b.pending = 1;
    b.W = ws_disp_w();
    b.H = d.height ? d.height : 240;
    b.offset = ws_nw_configured_offset();
    const int wide = b.W + 2 * b.offset;
    // Beyond 8192 pixels the grid is capped at 1024 columns and centred, so it no longer reaches
    // the edges of the reveal.
    b.origin = wide > 8192 ? (b.W - 8192) / 2 : -b.offset;
    b.columns = wide > 8192 ? 1024 : (wide + 7) / 8;
    b.band_h = b.H < 0 ? 1 : (b.H + 31) / 32;
    b.bands = b.H < 0 ? 0 : (b.H + b.band_h - 1) / b.band_h;
    b.min_x = 0x7FFFFFFF;
    b.max_x = static_cast<i32>(0x80000000u);
    b.rects = 0;
    std::memset(b.cols, 0, sizeof b.cols);
}

// Marks the cells that are at least about half covered, as half-open ranges. With origin -53, a
// 16-pixel tile at x = 0 gives c0 = 56 / 8 = 7 and c1 = 72 / 8 = 9, so it fills columns 7 and 8.
// Nothing is added once the background phase has ended.
void ws_bdx_mark_rect(int x0, int y0, int w, int h) {
    WsBackdropCoverage& b = ws_bdx;
    if (!b.active || !b.pending || b.columns <= 0) return;
    const int x1 = x0 + w;
    const int c0 = std::max(0, floor_div(x0 + 3 - b.origin, 8));
    const int c1 = std::min(b.columns, floor_div(x1 + 3 - b.origin, 8));
    const int bh = b.band_h, half = bh - bh / 2 - 1;
    const int i0 = std::max(0, floor_div(y0 + half, bh));
    const int i1 = std::min({b.bands, 32, floor_div(y0 + h + half, bh)});
    u32 mask = 0;
    for (int i = i0; i < i1; ++i) mask |= 1u << i;
    for (int c = c0; c < c1; ++c) b.cols[c] |= mask;
    ++b.rects;
    b.min_x = std::min(b.min_x, x0);
    b.max_x = std::max(b.max_x, x1);
}

// Judges whether a backdrop fills the 4:3 area but not the revealed sides. For W = 320 and offset
// = 53, columns 7 to 46 are the 4:3 area, with 7 columns on either side. Two short frames at most
// 6 apart raise the veto.
void ws_bdx_evaluate() {
    WsBackdropCoverage& b = ws_bdx;
    if (!b.active || b.rects == 0 || b.offset < 1 || b.W < 1 || b.H < 1) return;
    const int origin = b.origin;
    const int f = (b.W - origin + 3) >> 3;
    const int g = origin <= 3 ? (3 - origin) >> 3 : -((origin + 4) >> 3);
    const int lo = std::max(g, 0), hi = std::min(f, b.columns);
    const i32 frame = b.frame;
    b.eval_frame = frame;
    b.eval_rects = b.rects;
    b.x_lo = b.min_x;
    b.x_hi = b.max_x;
    b.reveal = b.offset;
    b.short_ = 0;
    ++b.evaluations;
    if (lo >= hi) {
        b.full = b.canon_pct = b.left_pct = b.right_pct = 0;
        return;
    }
    const int bands = std::min(b.bands, 32);
    // Shifting a u32 by 32 is undefined, so a full set of bands needs its own case.
    const u32 band_mask = bands >= 32 ? 0xFFFFFFFFu : (1u << bands) - 1;
    long long covered = 0;
    int per_band[32] = {};
    for (int c = lo; c < hi; ++c) {
        const u32 bits = b.cols[c] & band_mask;
        covered += std::popcount(bits);
        for (int k = 0; k < bands; ++k) per_band[k] += (bits >> k) & 1;
    }
    const long long ncols = hi - lo, cells = ncols * bands;
    b.canon_pct = cells ? static_cast<int>(covered * 100 / cells) : 0;
    // Below 90 % coverage of the 4:3 area this is no full backdrop, and gaps at the sides would
    // prove nothing.
    if (covered * 100 < cells * 90 || cells == 0) {
        b.full = b.left_pct = b.right_pct = 0;
        return;
    }
    b.full = 1;
    // Selects the bands that are themselves 90 % filled across the 4:3 area. The sides are
    // measured in these alone, so rows the art leaves empty, such as a letterbox, do not make it
    // look short.
    u32 J = 0;
    for (int k = 0; k < bands; ++k)
        if (per_band[k] * 100LL >= ncols * 90) J |= 1u << k;
    // The grid normally starts at -offset, which makes this false. It matters when the grid was
    // capped, where the outermost drawn x has to stand in for the missing columns.
    const bool left_short = b.min_x > -b.offset && origin > -b.offset;
    const bool right_short = std::max(origin + 8 * b.columns, b.max_x) < b.W + b.offset;
    auto pct = [&](int from, int to) {
        const long long total = static_cast<long long>(to - from) * std::popcount(J);
        // A side without columns, or no qualifying band, counts as fully covered.
        if (total <= 0) return 100;
        long long set = 0;
        for (int c = from; c < to; ++c) set += std::popcount(b.cols[c] & J);
        return static_cast<int>(set * 100 / total);
    };
    b.left_pct = pct(0, lo);
    b.right_pct = pct(hi, b.columns);
    if (b.left_pct >= 100 && b.right_pct >= 100 && !left_short && !right_short) return;
    b.short_ = 1;
    ++b.short_frames;
    // Compared before last_short_frame is overwritten. Short frames at 100 and 104 raise the veto
    // at 104, and it then stays current through 110 unless a later short frame changes it.
    if (b.short_seen && static_cast<u32>(frame - b.last_short_frame) <= 6) {
        b.veto = 1;
        b.veto_frame = frame;
    }
    b.short_seen = 1;
    b.last_short_frame = frame;
}

// Before each GP0 command: backdrop coverage of the frame's 2-D background phase.
void ws_gp0_precommand(u8 op) {
    if (op < 0x20 || op > 0x7F) return;
    if (ws_mode != 2 || ws_nw_configured_offset() <= 0) return;
    WsBackdropCoverage& b = ws_bdx;
    const i32 f = now();
    if (b.frame != f || !b.active) {
        // After the frame counter moves backwards, the old coverage and veto are discarded.
        // Otherwise a frame that ended without a polygon or line is still pending and must be
        // evaluated before ws_bdx_begin wipes the grid.
        if (f < b.frame) {
            b = WsBackdropCoverage{};
        } else if (b.pending) {
            ws_bdx_evaluate();
        }
        ws_bdx_begin(f);
    }
    if (op >= 0x60) {
        // Only textured rectangles count (bit 2 of the opcode), and those already treated as
        // backdrop or added by the host are left out.
        if (!(op & 4) || psx_ws_prim_is_tagged() || psx_ws_prim_in_backdrop() || ws_bg2d_host_packet())
            return;
        int x = static_cast<i16>(gp0_cmd_buf[1] & 0xFFFF), y = static_cast<i16>(gp0_cmd_buf[1] >> 16);
        // Coordinates wrap to 11 signed bits both here and in the line below: a sum of 1030
        // becomes -1018.
        x = ((x + draw_offset_x) << 21) >> 21;
        y = ((y + draw_offset_y) << 21) >> 21;
        int w, h;
        switch ((op >> 3) & 3) {
            case 1: w = h = 1; break;
            case 2: w = h = 8; break;
            case 3: w = h = 16; break;
            default:
                // A variable-size rectangle has its size in word 3, because the texture word
                // occupies word 2.
                w = static_cast<int>(gp0_cmd_buf[3] & 0x3FF);
                h = static_cast<int>((gp0_cmd_buf[3] >> 16) & 0x1FF);
        }
        ws_bdx_mark_rect(x, y, w, h);
    } else if (b.pending) {
        b.pending = 0;
        ws_bdx_evaluate();
    }
}

// Notes polygons that reach more than 24 pixels outside the display. Four untagged ones in a frame
// stamp it as overhanging, and a stamp in the frame directly before makes the overhang sustained,
// which is what latch_world looks for.
void ws_overhang_note(u8 op) {
    const i32 f = now();
    if (f != ws_ovh_frame) {
        ws_ovh_prev = f == ws_ovh_frame + 1 ? ws_ovh_count : 0;
        ws_ovh_count = 0;
        ws_ovh_frame = f;
    }
    // The vertices as the guest wrote them, relative to the drawing offset (the display's origin).
    const int stride = 1 + ((op & 4) ? 1 : 0) + ((op & 0x10) ? 1 : 0), n = (op & 8) ? 4 : 3;
    int lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
    for (int i = 0; i < n; ++i) {
        const int x = static_cast<i32>(gp0_cmd_buf[1 + i * stride] << 21) >> 21;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    if (lo >= -24 && hi <= ws_disp_w() + 24) return;
    if (psx_ws_prim_is_tagged()) return;
    if (++ws_ovh_count < 4 || ws_last_ovh_stamp == f) return;
    // Has to be tested before the next line overwrites the previous stamp.
    if (ws_last_ovh_stamp == f - 1) ws_sust_ovh_stamp = f;
    ws_last_ovh_stamp = f;
}

// Returns 0 for no backdrop, 1 for backdrop and 2 for a textured polygon under the textured-edges
// setting. Tags are asked first, then that setting, then the phase rule.
int psx_ws_prim_in_backdrop() {
    const u8 op = static_cast<u8>(gp0_cmd_buf[0] >> 24);
    // Background tags decide while one was made lately; a world-tagged packet is never backdrop.
    if (ws_background_tags_used && ws_mode == 2 && gp0_cmd_source_addr != kGpuNoSource &&
        ws_tag_current(ws_background_tag_frame) && !gpu_ws_present_native_43()) {
        if (ws_background_tag_hit()) return 1;
        const u32 f = frame_now(), p = gp0_cmd_source_addr & 0x1FFFFFFFu;
        if (ws_bg_src_frame != f) {
            ws_bg_src_frame = f;
            ws_bg_src_lo = ws_bg_src_hi = p;
        } else {
            ws_bg_src_lo = std::min(ws_bg_src_lo, p);
            ws_bg_src_hi = std::max(ws_bg_src_hi, p);
        }
        const WsPrimitiveRole* role = ws_role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4));
        if (role && role->world) return 0;
    }
    if (ws_nw_textured_edges && op >= 0x20 && op <= 0x3F && (op & 4)) return 2;
    // The phase flag counts only if it was written in this frame, since a value left from an
    // earlier one says nothing about the current background.
    const bool over = s_bg_phase_frame == frame_now() && s_bg_phase_over;
    if (ws_nw_phase_backdrop) return over ? 0 : 1;
    if (over) return 0;
    if (ws_mode == 0 || gp0_cmd_source_addr == kGpuNoSource) return 0;
    return psx_ws_prim_is_tagged() ? 1 : 0;
}

int gpu_ws_background_stretch_active() {
    return ws_background_tags_used && ws_tag_current(ws_background_tag_frame) && ws_native_wide_active() ? 1 : 0;
}

int psx_ws_backdrop_preload() { return ws_auto_backdrop_on_cfg && ws_native_wide_active() ? 1 : 0; }

// Moves a backdrop bound outwards by its share of the margin, rounded up. With m = 106, W = 320
// and magnitude 10 the step is (1060 + 319) / 320 = 4, so 100 becomes 104 on the right and 96 on
// the left. The result is kept within 0 to 0x7FFF.
int psx_ws_backdrop_value(int value, int right, int magnitude) {
    if (!ws_auto_backdrop_on_cfg || !ws_native_wide_active()) return value;
    int result = value;
    if (g_ws_bd_margin == -2) {
        const int m = psx_ws_x_margin(), W = ws_disp_w();
        // Widened before negation and multiplication, so extreme magnitudes cannot overflow an
        // int.
        const long long mag = magnitude < 0 ? -static_cast<long long>(magnitude) : magnitude;
        long long h = 0;
        if (m > 0 && magnitude != 0 && W > 0) h = std::min<long long>((mag * m + W - 1) / W, 0x3FFF);
        result = static_cast<int>(std::clamp<long long>(right ? value + h : value - h, 0, 0x7FFF));
    }
    const int from_interp = g_ws_bd_from_interp;
    g_ws_bd_from_interp = 0;
    if (from_interp) return result;
    const int wc = magnitude < 0 ? -magnitude : magnitude;
    psx_ws_backdrop_ring_note(0, right ? 2 : 1, wc, value, result, 0, 0, 0, 0, 0);
    return result;
}

int gpu_ws_set_adaptive_backdrop_preload(int on) {
    g_ws_bd_margin = on ? -2 : 0;
    return g_ws_bd_margin;
}

void psx_ws_set_backdrop_sites(const u32* sites, int count) {
    const int n = sites && count > 0 ? std::min(count, 16) : 0;
    // Masking off the segment bits lets 0x80012340 and 0xA0012340 name the same site.
    // psx_ws_is_backdrop_site masks its argument in the same way.
    for (int i = 0; i < n; ++i) s_backdrop_sites[i] = sites[i] & 0x1FFFFFFFu;
    s_backdrop_site_n = n;
    ws_interp_note_sites(&s_backdrop_site_n, n);
}

int psx_ws_backdrop_site_count() { return s_backdrop_site_n; }

int psx_ws_is_backdrop_site(u32 pc) {
    const u32 p = pc & 0x1FFFFFFFu;
    for (int i = 0; i < s_backdrop_site_n; ++i)
        if (s_backdrop_sites[i] == p) return 1;
    return 0;
}

void psx_ws_backdrop_ring_note(u32 pc, int kind, int wc, int o, int fin, int ext, int cam, int cnt,
                               u32 base, u32 dl) {
    BdRingEntry& e = s_bd_ring[s_bd_ring_seq % 512];
    e = BdRingEntry{frame_now(), pc, static_cast<u16>(o), static_cast<u16>(fin), base, dl, kind, wc, ext, cam, cnt};
    ++s_bd_ring_seq;
}

// Writes a fragment without enclosing braces, which the caller has to supply, listing entries from
// oldest to newest. With 600 notes made, it starts at number 88. The return value is the text
// length without the terminator.
int psx_ws_backdrop_ring_json(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const u32 n = std::min<u32>(s_bd_ring_seq, 512);
    int len = std::snprintf(buffer, static_cast<size_t>(size), "\"seq\":%u,\"n\":%d,\"ents\":[", s_bd_ring_seq,
                            static_cast<int>(n));
    if (len < 0 || len >= size) return std::max(0, std::min(len, size - 1));
    for (u32 i = 0; i < n; ++i) {
        // Stops while there is still room to close the array, so "n" may be larger than the number
        // of entries listed.
        if (size - len < 200) break;
        const BdRingEntry& e = s_bd_ring[(s_bd_ring_seq - n + i) % 512];
        len += std::snprintf(buffer + len, static_cast<size_t>(size - len),
                             "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,"
                             "\"cam\":%d,\"cnt\":%d,\"base\":\"%08x\",\"dl\":\"%08x\"}",
                             i ? "," : "", e.f, e.pc, e.k, e.wc, e.o, e.fin, e.ext, e.cam, e.cnt, e.base, e.dl);
    }
    if (size - len >= 2) {
        buffer[len++] = ']';
        buffer[len] = 0;
    }
    return len;
}

u32 ws_bg_phase_note(u32 command) {
    const u32 frame = frame_now();
    if (frame != s_bg_phase_frame) {
        s_bg_phase_frame = frame;
        s_bg_phase_over = 0;
    }
    const u32 op = command >> 24;
    // Opcodes 0x30 to 0x3F are shaded polygons. The first one ends the background phase for the
    // rest of the frame, while flat polygons do not.
    if (op >= 0x30 && op <= 0x3F) {
        s_bg_phase_over = 1;
        ws_last_3d_stamp = frame;
    }
    return frame;
}

void ws_native43_reset() {
    // Taken relative to the current frame, because the counter keeps running and a fixed stamp
    // could fall inside a window.
    const i32 old = now() - 1000;
    ws_last_world3d_stamp = ws_sust_world3d_stamp = ws_world_scale[0] = ws_world_scale[1] = old;
    ws_gte_notes_changed();
    ws_last_ovh_stamp = ws_sust_ovh_stamp = old;
    ws_last_3d_stamp = static_cast<u32>(old);
    ws_ovh_count = ws_ovh_prev = 0;
    ws_ovh_frame = -1;
    ws_scene_latch = WsSceneLatch{};
    s_ws_scene_hold = WsSceneHold{0, 1, 0, 0};
    ws_bdx = WsBackdropCoverage{};
    s_ws_fmv_frame_cache = -1;
}

void ws_reset_frame_state() {
    ws_native43_reset();
    ws_gte_notes_reset();
    // Older than the 2-frame tag window, so tags made before the reset no longer count as
    // gameplay.
    ws_last_tag_stamp = now() - 1000;
    ws_tag_tables_free();
}

void ws_reset_power_on() {
    s_ws_fmv_cached = 0;
    split_trace_this = split_trace_last = WsSplitTrace{};
    split_recent_display_w = split_recent_display_h = 0;
    // 0xFF marks a half as not seen, which keeps the split detector off until both halves are
    // drawn again.
    split_recent_left_age = split_recent_right_age = 0xFF;
    ws_view_select_reset();
}
