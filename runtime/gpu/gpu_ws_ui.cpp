// Interface transforms of X-squash mode: a 2-D element's x coordinates are squashed by the
// squash ratio about an anchor (a display edge, its centre or the element's own group), so that
// after the host stretches the frame the element keeps its shape and hugs its screen edge. The
// anchor comes from an explicit HUD tag, a screen tag, the prepass grouping or the thirds rule.
#include <algorithm>
#include <cmath>

#include "runtime/bus/bus.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"

// Rewrites the coordinates of the GP0 command being handled, which is recognised by its source
// address and a fingerprint of its words rather than by an argument. An explicit HUD tag is tried
// first, then a tag that exempts the primitive, then the size gates for quads and rectangles, and
// last a search of the prepass candidates; the first step that decides ends the chain. Fixed-size
// sprites try screen tags before that chain and the thirds rule after it. The gp0_ state and the
// prepass table must therefore be filled before a transform is called.
int ws_auto_ui_squash, ws_auto_ui_in_place, ws_auto_ui_proportional;
int ws_clear_reveal;
// Below 0 there is no shared copy and nothing is shifted; 1 selects the right-hand copy and other
// values from 0 up the left-hand one.
int ws_shared_ui_copy = -1;
// The first counts successful candidate lookups, the second placements made from a candidate;
// moves made by explicit or screen tags appear in neither.
u64 ws_auto_ui_candidate_count, ws_auto_ui_transform_count;

void gpu_ws_set_auto_ui_squash(int on) {
    ws_ui_prepass_count = ws_ui_prepass_node_count = 0;
    ws_auto_ui_dense = 0;
    ws_auto_ui_candidate_count = ws_auto_ui_transform_count = 0;
    // The new generation makes the next lookup rebuild its sorted order, so no index from the
    // emptied table survives the switch.
    ++ws_ui_prepass_gen;
    ws_ui_prepass_rank = 0xFFFF;
    ws_auto_ui_squash = on ? 1 : 0;
}
void gpu_ws_set_auto_ui_in_place(int on) { ws_auto_ui_in_place = on ? 1 : 0; }
void gpu_ws_set_auto_ui_proportional(int on) { ws_auto_ui_proportional = on ? 1 : 0; }
void gpu_ws_set_clear_reveal(int on) { ws_clear_reveal = on ? 1 : 0; }

namespace {

bool squash_active() { return ws_xnum != ws_xden; }

int squash_about(int x, int a) { return a + ws_sq(x - a); }

// The width is rounded by itself, so it does not depend on where the element stands: 16 at 3/4
// gives (48 + 2) / 4 = 12. The floor of 1 keeps a thin element from disappearing.
int squashed_width(int w) {
    return std::max(1, static_cast<int>((static_cast<long long>(ws_xnum) * w + ws_xden / 2) / ws_xden));
}

int anchor_of(int v) {
    const int L = ws_disp_x();
    return v < 0 ? L : (v == 0 ? L + ws_disp_w() / 2 : L + ws_disp_w());
}

int display_height() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return d.height ? d.height : 240;
}

// Candidates sorted by key (ties in prepass order), rebuilt when the prepass changes.
u16 s_cand_order[kWsUiCandidates];
u32 s_cand_gen = 0xFFFFFFFFu;
// No real count equals -1, so the first lookup builds the order whatever the generation is.
int s_cand_count = -1;

void rebuild_candidate_order() {
    // Code that changes candidates in place must raise the generation, or a table with the same
    // count keeps its old order here.
    if (s_cand_gen == ws_ui_prepass_gen && s_cand_count == ws_ui_prepass_count) return;
    const int n = ws_ui_prepass_count;
    for (int i = 0; i < n; ++i) s_cand_order[i] = static_cast<u16>(i);
    std::stable_sort(s_cand_order, s_cand_order + n,
                     [](u16 a, u16 b) { return ws_ui_prepass[a].key < ws_ui_prepass[b].key; });
    s_cand_gen = ws_ui_prepass_gen;
    s_cand_count = n;
}

struct Box {
    int x0, x1, y0, y1;
};
template <int N>
Box box_of(const int* x, const int* y) {
    return Box{*std::min_element(x, x + N), *std::max_element(x, x + N), *std::min_element(y, y + N),
               *std::max_element(y, y + N)};
}

// Size gates: full-screen primitives and large panels stay as drawn.
bool too_big(const Box& b) {
    // With a 320 x 240 display the second gate needs more than 160 in width and more than 60 in
    // height together, so a wide but low bar still passes and is squashed.
    const int dx = ws_disp_x(), W = ws_disp_w(), H = display_height();
    if (b.x0 <= dx && b.x1 >= dx + W && b.y0 <= 0 && b.y1 >= H) return true;
    return b.x1 - b.x0 > W / 2 && b.y1 - b.y0 > H / 4;
}

// Returns the extra scale for both axes, or 0 when plain squashing applies. At 3/4, k is 4/3 * 3/4
// = 1, so there is none; at 4/7, k is about 0.762 and its square root gives about 0.873.
double proportional_factor() {
    if (!ws_auto_ui_proportional || ws_mode == 2 || ws_xden <= 0) return 0.0;
    const double k = (4.0 / 3.0) * ws_xnum / ws_xden;
    if (k >= 1.0) return 0.0;
    const double f = std::sqrt(k);
    return f < 1.0 ? f : 0.0;
}

void shared_copy_shift(int* x, int n) {
    if (ws_shared_ui_copy < 0) return;
    const int W = ws_disp_w();
    // The shift runs from the display centre to the centre of one half: for a width of 320 it is
    // 80 - 160 = -80 or 240 - 160 = +80.
    const int d = (ws_shared_ui_copy == 1 ? W * 3 / 4 : W / 4) - W / 2;
    for (int i = 0; i < n; ++i) x[i] += d;
}

// `done` means the coordinates were changed, `unchanged` that they must stay as drawn, and `go`
// that the candidate lookup may still decide.
enum class Step { done, unchanged, go };

// Steps 1-3 shared by the three automatic transforms; `rect` squashes *w for explicit anchors.
Step explicit_or_tagged(int* x, int n, int* w) {
    int v = 0, p = 0;
    if (squash_active() && ws_shown_wide() && ws_explicit_hud_anchor_ex(&v, &p)) {
        const int ref = anchor_of(v);
        // A projected element is only shifted, so its shape and *w stay as they are; other tagged
        // elements are squashed about the edge or centre.
        if (p) {
            const int s = ws_projected_hud_shift(ref);
            for (int i = 0; i < n; ++i) x[i] += s;
        } else {
            for (int i = 0; i < n; ++i) x[i] = squash_about(x[i], ref);
            if (w) *w = squashed_width(*w);
        }
        return Step::done;
    }
    // Reached with an explicit tag only when the picture is not shown wide; the tag then still
    // keeps the automatic path off the element.
    if (ws_mode == 2 && !gpu_ws_present_native_43() && ws_explicit_hud_anchor_ex(nullptr, nullptr))
        return Step::unchanged;
    if (ws_mode != 0 && ws_cmd_has_source() && psx_ws_prim_is_tagged()) return Step::unchanged;
    return Step::go;
}

// Steps 5-8 for vertex lists.
void place_vertices(const WsUiCandidate* item, int* x, int* y, int n) {
    // x is scaled about the group anchor and y about the band anchor, and y changes only under
    // proportional sizing. Using the group's common anchors keeps its members in place relative to
    // each other.
    const int c = item->anchor, cy = item->band_y;
    if (const double f = proportional_factor(); f > 0.0) {
        for (int i = 0; i < n; ++i) {
            x[i] = c + static_cast<int>(std::lround((x[i] - c) * static_cast<double>(ws_xnum) / ws_xden * f));
            y[i] = cy + static_cast<int>(std::lround((y[i] - cy) * f));
        }
    } else {
        for (int i = 0; i < n; ++i) x[i] = squash_about(x[i], c);
    }
    shared_copy_shift(x, n);
    ++ws_auto_ui_transform_count;
}

}  // namespace

// Rounds to nearest with halves away from zero, so mirrored offsets stay mirrored: at 3/4, 2 gives
// (6 + 2) / 4 = 2 and -2 gives -2. Plain truncation would give 1 and -1. The 64-bit product avoids
// overflow before the division.
int ws_sq(int d) {
    const long long h = ws_xden / 2;
    const long long n = static_cast<long long>(ws_xnum) * d;
    return static_cast<int>((d >= 0 ? n + h : n - h) / ws_xden);
}

bool ws_shown_wide() {
    return ws_mode == 0 || (!ws_native_predicate_true() && !gpu_ws_present_native_43());
}

// Returns 1 and fills the outputs that are not null when a current tag matches the command. The
// statistics change on queries with null outputs too, so one primitive can be counted more than
// once.
int ws_explicit_hud_anchor_ex(int* anchor, int* projected) {
    if (!ws_hud_anchor_tags_any) return 0;
    const int n = gp0_words_needed;
    if (!ws_cmd_has_source() || n < 1 || n > 12 || (gp0_cmd_source_addr & 3)) return 0;
    const u32 a = gp0_cmd_source_addr & 0x1FFFFFFFu;
    if (a >= g_psx_ram_size && !psx_mod_gpu_dma_memory_contains(a, 4)) return 0;
    const u32 key = psx_gpu_packet_key(a);
    const WsPacketTag* e = nullptr;
    // Linear probing over at most 8 slots, wrapping at 4096; an empty slot does not end the
    // search.
    for (u32 i = 0; i < 8 && !e; ++i) {
        const WsPacketTag& t = ws_hud_anchor_tags[((key >> 2) + i) & 4095];
        if (t.used && t.key == key) e = &t;
    }
    if (!e) return 0;
    WsTagStats& s = ws_hud_tag_stats;
    if (!ws_tag_current(e->frame)) {
        ++s.stale;
        return 0;
    }
    // The packet's memory may have been reused since it was tagged, so an equal address is not
    // enough and the words must match as well.
    if (!ws_cmd_matches(e->words, e->fingerprint)) {
        ++s.mismatch;
        return 0;
    }
    ++s.hits;
    s.last_hit_frame = frame_now();
    if (anchor) *anchor = static_cast<i8>(e->value);
    if (projected) *projected = e->projected ? 1 : 0;
    return 1;
}

const WsScreenTag* ws_screen_tag() {
    if (!ws_screen_tags_any || ws_mode != 1 || !squash_active() || !ws_shown_wide() || !ws_cmd_has_source()) return nullptr;
    // Screen tags are keyed by the word before the command, the packet's header, hence the step
    // back of 4.
    const u32 key = psx_gpu_packet_key(gp0_cmd_source_addr - 4);
    if (key == 0) return nullptr;
    for (u32 i = 0; i < 8; ++i) {
        const WsScreenTag& e = ws_tags[((key >> 2) + i) % kWsTags];
        if (e.key == key && e.check && frame_now() - e.frame <= 2 && ws_cmd_matches(e.words, e.fingerprint))
            return &e;
    }
    return nullptr;
}

int ws_tagged_anchor(int* anchor) {
    if (!ws_screen_tags_any || !squash_active() || (ws_mode != 0 && !ws_shown_wide()) || !ws_cmd_has_source()) return 0;
    if (!gpu_ws_present_native_43() && ws_explicit_hud_anchor_ex(nullptr, nullptr)) return 0;
    // The first pass looks up the header address, the second the command word itself. A tag
    // without a check value is accepted on its address in either pass; one with a check value
    // needs the header pass, mode 1 and matching words.
    for (int pass = 0; pass < 2; ++pass) {
        const u32 key = psx_gpu_packet_key(pass == 0 ? gp0_cmd_source_addr - 4 : gp0_cmd_source_addr);
        if (key == 0) continue;
        for (u32 i = 0; i < 8; ++i) {
            const WsScreenTag& e = ws_tags[((key >> 2) + i) % kWsTags];
            if (e.key != key || frame_now() - e.frame > 2) continue;
            if (e.check == 0 || (pass == 0 && ws_mode == 1 && ws_cmd_matches(e.words, e.fingerprint))) {
                *anchor = e.anchor;
                return 1;
            }
        }
    }
    return 0;
}

const WsUiCandidate* ws_auto_ui_item() {
    if (!ws_auto_ui_squash || !squash_active() || !ws_shown_wide() || !ws_cmd_has_source()) return nullptr;
    if (ws_ui_prepass_count == 0) return nullptr;
    const u32 key = psx_gpu_packet_key(gp0_cmd_source_addr);
    rebuild_candidate_order();
    const int n = ws_ui_prepass_count;
    // The sort is stable, so among equal keys this finds the candidate that came first in the
    // prepass; only that one is compared with the command.
    const u16* it = std::lower_bound(s_cand_order, s_cand_order + n, key,
                                     [](u16 i, u32 k) { return ws_ui_prepass[i].key < k; });
    if (it == s_cand_order + n || ws_ui_prepass[*it].key != key) return nullptr;
    const WsUiCandidate& c = ws_ui_prepass[*it];
    if (ws_cmd_matches(c.words, c.fingerprint)) {
        ++ws_auto_ui_candidate_count;
        return &c;
    }
    ws_ui_prepass_discard(1, key);
    return nullptr;
}

int ws_projected_hud_shift(int ref) {
    int base = 0;
    if (!(ws_local_split_active() && ws_local_viewport_layout(&base, nullptr, nullptr, nullptr))) base = 0;
    const int mid = base + ws_disp_w() / 2;
    // Squashing about a point p adds p - ws_sq(p) to the squashed x, so this difference turns a
    // squash about the viewport centre into one about ref. At 3/4 and width 320, ref 320 gives 80
    // - 40 = 40, and the centre gives 0.
    return (ref - ws_sq(ref)) - (mid - ws_sq(mid));
}

void ws_auto_ui_transform_part(int x[3], int y[3]) {
    if (!squash_active()) return;
    if (explicit_or_tagged(x, 3, nullptr) != Step::go) return;
    if (const WsUiCandidate* item = ws_auto_ui_item()) place_vertices(item, x, y, 3);
}

void ws_auto_ui_transform_quad(int x[4], int y[4]) {
    if (!squash_active()) return;
    if (explicit_or_tagged(x, 4, nullptr) != Step::go) return;
    // The gate comes after explicit tags, so a tagged large panel still moves, and before the
    // lookup, so a skipped one is not counted. Quads that are not axis-aligned bypass it.
    if (ws_axis_aligned_quad(x, y) && too_big(box_of<4>(x, y))) return;
    if (const WsUiCandidate* item = ws_auto_ui_item()) place_vertices(item, x, y, 4);
}

// Returns 1 when the rectangle was transformed and 0 when it stays as drawn.
int ws_auto_ui_transform_rect(int* x, int* y, int* w, int* h) {
    if (!squash_active()) return 0;
    const Step s = explicit_or_tagged(x, 1, w);
    if (s != Step::go) return s == Step::done ? 1 : 0;
    if (too_big(Box{*x, *x + *w, *y, *y + *h})) return 0;
    const WsUiCandidate* item = ws_auto_ui_item();
    if (!item) return 0;
    const int c = item->anchor, cy = item->band_y;
    if (const double f = proportional_factor(); f > 0.0) {
        const double r = static_cast<double>(ws_xnum) / ws_xden * f;
        // Both edges are rounded and the size is their difference, so rectangles that share an
        // edge still meet after scaling.
        const long left = std::lround((*x - c) * r), right = std::lround((*x + *w - c) * r);
        const long top = std::lround((*y - cy) * f), bottom = std::lround((*y + *h - cy) * f);
        *x = c + static_cast<int>(left);
        *w = std::max(1, static_cast<int>(right - left));
        *y = cy + static_cast<int>(top);
        *h = std::max(1, static_cast<int>(bottom - top));
    } else {
        *x = squash_about(*x, c);
        *w = squashed_width(*w);
    }
    shared_copy_shift(x, 1);
    ++ws_auto_ui_transform_count;
    return 1;
}

// Returns the width to draw, or 0 when the sprite is left alone; squashed widths are at least 1,
// so the two cannot be confused.
int ws_sprt_fixed_transform(int* x, int* y, int size, int* h) {
    if (!squash_active() || (ws_mode != 0 && !ws_shown_wide())) return 0;
    int a = 0;
    if (ws_tagged_anchor(&a)) {
        *x = squash_about(*x, a);
        return squashed_width(size);
    }
    int w = size;
    if (ws_auto_ui_transform_rect(x, y, &w, h)) return w;
    if (!ws_hud_sprt) return 0;
    const int dx = ws_disp_x(), W = ws_disp_w();
    // This is six times the sprite's centre, which lets the thirds be compared without division.
    // For x = 90, size 16 and width 320 it is 588, below 640, so the left edge is the anchor.
    const long long e = 3LL * (2LL * (*x - dx) + size);
    const int anchor = e < 2LL * W ? dx : (e <= 4LL * W ? dx + W / 2 : dx + W);
    *x = squash_about(*x, anchor);
    return squashed_width(size);
}

void ws_screen_transform_quad(int x[4]) {
    const WsScreenTag* tag = ws_screen_tag();
    if (!tag) return;
    const int lo = tag->stretch_lo, hi = tag->stretch_hi;
    if (hi <= lo) {
        for (int i = 0; i < 4; ++i) x[i] = squash_about(x[i], tag->anchor);
        return;
    }
    // Each end of the stretch range is squashed about its own anchor, and x is then interpolated
    // between the results. At 3/4, the range 40 to 280 with anchors 0 and 320 becomes 30 to 290,
    // so x = 160 stays at 160.
    const long long L = tag->stretch_anchor_lo + ws_sq(lo - tag->stretch_anchor_lo);
    const long long R = tag->stretch_anchor_hi + ws_sq(hi - tag->stretch_anchor_hi);
    const long long span = hi - lo, t = R - L;
    for (int i = 0; i < 4; ++i) {
        const long long p = (x[i] - lo) * t;
        x[i] = static_cast<int>(L + (p + (p >= 0 ? span / 2 : (lo - hi) / 2)) / span);
    }
}

// Accepts quads (0x28-0x2F, 0x38-0x3F) and rectangles (0x60-0x7F) whose candidate is centred,
// while a recent split is in use. The lookup raises the candidate count here as well as in the
// transform.
int ws_shared_ui_dispatch_twice(u8 op) {
    const bool quad = op >= 0x28 && op <= 0x3F && (op & 8);
    if (!(quad || op >= 0x60) || op > 0x7F) return 0;
    if (!ws_local_viewport_cfg || ws_mode == 2 || !ws_split_halves_recent()) return 0;
    if (ws_gameplay_state_addr && ws_gameplay_state_value_count > 0 &&
        !ws_gate_matches(ws_gameplay_state_addr, ws_gameplay_state_value_count, ws_gameplay_state_values))
        return 0;
    if (psx_ws_prim_is_tagged()) return 0;
    const WsUiCandidate* item = ws_auto_ui_item();
    return item && item->centred ? 1 : 0;
}
