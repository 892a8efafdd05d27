// The interface prepass: before the DMA executes an ordering table, the list is walked in guest
// memory without executing anything; every node is recorded and the frame's interface
// candidates (the primitives of the topmost rank) are collected and grouped. While the DMA then
// runs the list every node is checked against what the walk saw, and a change drops the prepass.
#include <algorithm>

#include "runtime/bus/bus.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"

// Turns an ordering table into a short list of grouped, anchored interface candidates, working in
// two phases that share the globals below. gpu_ws_prepass_linked_list resets them, follows the
// links, records a key, header and fingerprint per node and passes commands to examine;
// end_of_list then filters the candidates by rank, compacts them and assigns groups and anchors.
// It has to run before the DMA sends the same list, because the two validate functions look up the
// recorded nodes by key. The first mismatch empties the results, after which both validators
// return at once.
WsUiPrepassNode ws_ui_prepass_nodes[kWsUiNodes];
WsUiCandidate ws_ui_prepass[kWsUiCandidates];
int ws_ui_prepass_node_count, ws_ui_prepass_count;
u32 ws_ui_prepass_gen;
// 0xFFFF stands for no chosen rank; clear_results puts it back, and end_of_list replaces it once a
// top rank is known.
u16 ws_ui_prepass_rank = 0xFFFF;
int ws_auto_ui_dense;
WsUiRejects ws_ui_reject;
WsUiRankDrop ws_ui_rankdrop[8];
int ws_ui_rankdrop_count;
u32 ws_ui_stale_why[6];
u32 ws_ui_stale_addr;
// Counts the empty nodes sent so far, starting from -1, which is the same numbering as Walk::rank.
// Ranks seen during the DMA therefore compare directly with the ranks stored in the candidates.
i32 gp0_ot_rank = -1;

namespace {

constexpr u32 kMaxSteps = 0x40000;

// Node indices sorted by key, built lazily by rebuild_order. The indices are 16 bits wide, so
// kWsUiNodes must not exceed 65536.
u16 s_order[kWsUiNodes];
// Generation and node count that s_order was built for. The count of -1 matches no real list, so
// the first lookup sorts.
u32 s_order_gen = 0xFFFFFFFFu;
int s_order_count = -1;

// Seven ints per candidate: family, x, width, y and height go in; fields 5 and 6 are read back
// after grouping as the anchor and the root.
i32 s_group_items[kWsUiCandidates * 7];
bool s_kept[kWsUiCandidates];

// Moves bit 10 up to the sign bit and shifts back arithmetically: 0x3FF stays 1023, 0x400 becomes
// -1024 and 0x7FF becomes -1.
i32 sext11(u32 v) { return static_cast<i32>(v << 21) >> 21; }

u32 read_word(u32 a) { return psx_read_word(a); }

// Hashes the words byte by byte, lowest byte first, and mixes the length in last, so the result
// depends on the order of the words as well as on their values.
u64 words_fingerprint(u32 first, u32 n) {
    u64 h = kWsFpBasis;
    for (u32 i = 0; i < n; ++i) {
        const u32 w = read_word(first + 4 * i);
        for (int b = 0; b < 4; ++b) h = (h ^ (w >> (8 * b) & 0xFF)) * kWsFpPrime;
    }
    return (h ^ n) * kWsFpPrime;
}

// Only counts and flags are reset; old array entries stay behind, so readers must stay below the
// counts.
void clear_results() {
    ws_ui_prepass_count = ws_ui_prepass_node_count = 0;
    ws_ui_prepass_rank = 0xFFFF;
    ws_auto_ui_dense = 0;
}

int display_height() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return d.height ? d.height : 240;
}

// State the walk carries from node to node. The drawing area and x offset are private copies that
// follow the list's own E3, E4 and E5 commands, which leaves the live GPU registers untouched.
// rank is -1 until the first empty node; top is the highest rank that held a drawing command.
struct Walk {
    int rank = -1, top = -1;
    int area_left, area_right, offset_x;
    // The display, read once per walk.
    int display_width, display_x, W, H, dx;
};

// Frame-buffer base x of a command drawn into the area starting at `left`.
int fb_base(const Walk& s, int left, int area_width) {
    const int D = s.display_width;
    // An area as wide as the display, or one starting on a known origin, is its own base. A
    // narrower area is traced to the buffer containing it: with a 320 wide display and a base at
    // 320, an area starting at 350 gives 320.
    if (area_width == D || is_fb_origin(static_cast<u32>(left))) return left;
    for (u32 i = 0; i < ws_fb_n && i < 4; ++i) {
        const int v = static_cast<int>(ws_fb_base[i]);
        if (left >= v && left < v + D) return v;
    }
    return s.display_x;
}

bool untextured_quad(u8 op) { return (op >= 0x28 && op <= 0x2B) || (op >= 0x38 && op <= 0x3B); }

// Key for primitives that may belong together: a vertical band of 24 lines combined with texture
// page and palette bits where the command has them. At y 50 and height 16 the centre is 58, so the
// band is 58 / 24 * 8 = 16, and an untextured polygon gets 17. The result is never 0.
u32 family_key(u8 op, const u32* w, int y, int h) {
    const int c = y + h / 2;
    const u32 band = c < 0 ? 0 : (static_cast<u32>(c / 24) * 8) & 0xFF;
    const bool polygon = op < 0x40;
    if (polygon && !(op & 4)) return c < 0 ? 1 : band + 1;
    const u32 kind = polygon ? 1 : 2;
    u32 t = 0;
    if (polygon) {
        // The texture page sits in the high half of the second vertex's texture word, which is one
        // word later when the polygon carries a colour per vertex.
        const u32 tex1 = (op & 0x10) ? w[5] : w[4];
        t = ((tex1 >> 16) << 11) & 0xFF800;
    }
    // For textured commands the high half of w[2] is the palette; the multiplication spreads it
    // over the whole key.
    const u32 k = band ^ t ^ ((w[2] >> 16) * 0x9E3779B1u);
    return k == kind ? 1 : k ^ kind;
}

// Computes the command's bounding box, rejects what cannot be a small interface element, and
// appends the rest with positions relative to the display. Each early return counts its reason in
// ws_ui_reject. Rank is not judged here, since the top rank is known only at the end of the list.
void examine(const Walk& s, u8 op, const u32* w, int count, u32 address) {
    // One slot of the array always stays unused.
    if (ws_ui_prepass_count >= kWsUiCandidates - 1) {
        ++ws_ui_reject.cap;
        return;
    }
    int bx0, by0, bx1, by1;
    bool not_rect = false;
    if (op >= 0x60) {
        const int x = sext11(w[1] & 0x7FF), y = sext11(w[1] >> 16 & 0x7FF);
        int bw, bh;
        switch ((op >> 3) & 3) {
            case 1: bw = bh = 1; break;
            case 2: bw = bh = 8; break;
            case 3: bw = bh = 16; break;
            default:
                // A textured size is masked, so a width of 1024 reads as 0 and is rejected below;
                // an untextured one is capped at 1023 by 511.
                if (op & 4) {
                    bw = static_cast<int>(w[3] & 0x3FF);
                    bh = static_cast<int>(w[3] >> 16 & 0x1FF);
                } else {
                    bw = std::min(static_cast<int>(w[2] & 0xFFFF), 1023);
                    bh = std::min(static_cast<int>(w[2] >> 16), 511);
                }
        }
        if (bw == 0 || bh == 0) {
            ++ws_ui_reject.degenerate;
            return;
        }
        bx0 = x;
        by0 = y;
        bx1 = x + bw;
        by1 = y + bh;
    } else if (op >= 0x20 && op < 0x40) {
        const bool tex = op & 4, shade = op & 0x10;
        // Words per vertex: position, plus one for texture and one for a colour. The first
        // vertex's colour shares the command word, so positions start at w[1] for all variants.
        const int stride = 1 + (tex ? 1 : 0) + (shade ? 1 : 0);
        const int n = (op & 8) ? 4 : 3;
        int vx[4], vy[4];
        for (int i = 0; i < n; ++i) {
            const u32 p = w[1 + i * stride];
            vx[i] = sext11(p & 0x7FF);
            vy[i] = sext11(p >> 16 & 0x7FF);
        }
        if (n == 4) {
            if (!ws_axis_aligned_quad(vx, vy)) {
                // Triangles and skewed quads stay in the list although the counter goes up for the
                // quads; end_of_list can still keep them as parts of a kept rectangle.
                ++ws_ui_reject.not_axis;
                not_rect = true;
            }
        } else {
            not_rect = true;
        }
        bx0 = *std::min_element(vx, vx + n);
        bx1 = *std::max_element(vx, vx + n);
        by0 = *std::min_element(vy, vy + n);
        by1 = *std::max_element(vy, vy + n);
    } else {
        ++ws_ui_reject.opcode;
        return;
    }
    const int W = s.W, H = s.H, dx = s.dx;
    const int area_w = s.area_right + 1 - s.area_left;
    const int base = fb_base(s, s.area_left, area_w);
    // Adds the drawing offset and removes the buffer base, so primitives drawn into either frame
    // buffer get comparable x values.
    const int x = bx0 + s.offset_x - base, right = bx1 + s.offset_x - base;
    const int bw = bx1 - bx0, bh = by1 - by0;
    // At 320 x 240 this rejects boxes that come within 5 pixels of both side edges, boxes over 160
    // wide and over 60 high, and boxes at least 80 wide and 120 high.
    if ((x <= dx + W / 64 && right >= dx + W - W / 64) || (bw > W / 2 && bh > H / 4) ||
        (bw >= W / 4 && bh >= H / 2)) {
        ++ws_ui_reject.too_big;
        return;
    }
    WsUiCandidate& c = ws_ui_prepass[ws_ui_prepass_count++];
    c = WsUiCandidate{};
    c.family = family_key(op, w, by0, bh);
    c.x = x - dx;
    c.w = bw;
    c.y = c.vy = by0;
    c.h = c.vh = bh;
    c.key = psx_gpu_packet_key(address);
    c.rank = static_cast<u16>(s.rank);
    // Kept so that display positions can be turned back into packet coordinates. With an offset of
    // 160 and base 0, packet x -150 is stored as 10 when dx is 0, and an anchor of 0 becomes -160.
    c.x_correction = s.offset_x - base;
    c.command = op;
    c.full_width = area_w >= W ? 1 : 0;
    c.not_rect = not_rect ? 1 : 0;
    c.words = static_cast<u32>(count);
    c.fingerprint = ws_packet_fingerprint(w, count);
}

// Strict comparison: spans that merely touch, such as 0..10 and 10..20, do not overlap.
bool overlaps_x(const WsUiCandidate& a, const WsUiCandidate& b) { return a.x < b.x + b.w && b.x < a.x + a.w; }

bool encloses(int x0, int y0, int x1, int y1, const WsUiCandidate& b) {
    return x0 <= b.x && y0 <= b.vy && x1 >= b.x + b.w && y1 >= b.vy + b.vh;
}

// Runs once after a complete walk. The order matters: s_kept is indexed by position before
// compaction, and grouping needs the compacted list because roots are indices into it.
void end_of_list(int top) {
    const int n = ws_ui_prepass_count;
    if (n == 0) return;
    if (top < 0) {
        ws_ui_reject.rank += static_cast<u32>(n);
        ws_ui_prepass_count = 0;
        return;
    }
    ws_ui_prepass_rank = static_cast<u16>(top);
    const int W = ws_disp_w(), H = display_height(), dx = ws_disp_x();
    int r2 = -1;
    for (int i = 0; i < n; ++i) {
        const WsUiCandidate& c = ws_ui_prepass[i];
        s_kept[i] = c.rank == top && !c.not_rect;
        // r2 becomes the highest rank below the top that has a rectangle; ranks further down are
        // never considered for backing panels.
        if (!c.not_rect && c.rank < top) r2 = std::max(r2, static_cast<int>(c.rank));
    }
    // Backing panels of the rank below the top.
    for (bool changed = r2 >= 0; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            const WsUiCandidate& c = ws_ui_prepass[i];
            if (s_kept[i] || c.not_rect || c.rank != r2) continue;
            const bool small = c.w <= W / 4 && c.vh <= H / 4;
            for (int k = 0; k < n; ++k) {
                if (!s_kept[k] || k == i) continue;
                const WsUiCandidate& o = ws_ui_prepass[k];
                // A panel joins if it is an untextured quad around a kept element, or if it is
                // small (at most 80 x 60 at 320 x 240), shares columns with one and lies less than
                // 5 lines away. Vertical overlap gives a negative gap and also passes.
                bool join = untextured_quad(c.command) && encloses(c.x, c.vy, c.x + c.w, c.vy + c.vh, o);
                if (!join && small && overlaps_x(c, o)) {
                    const int gap = c.vy < o.vy ? o.vy - (c.vy + c.vh) : c.vy - (o.vy + o.vh);
                    join = gap < 5;
                }
                if (join) {
                    s_kept[i] = true;
                    ++ws_ui_reject.backing_panels;
                    changed = true;
                    break;
                }
            }
        }
    }
    // Parts of the top rank that are not rectangles but lie inside kept ones.
    for (int i = 0; i < n; ++i) {
        const WsUiCandidate& c = ws_ui_prepass[i];
        if (s_kept[i] || !c.not_rect || c.rank != top) continue;
        int x0 = 0x7FFFFFFF, y0 = 0x7FFFFFFF, x1 = static_cast<int>(0x80000000u), y1 = x1;
        bool any = false;
        for (int k = 0; k < n; ++k) {
            const WsUiCandidate& o = ws_ui_prepass[k];
            // Only rectangles build the bounding box, so parts kept earlier in this loop cannot
            // widen it and the order of the parts has no effect.
            if (!s_kept[k] || o.not_rect) continue;
            const bool overlap = overlaps_x(c, o) && c.vy < o.vy + o.vh && o.vy < c.vy + c.vh;
            if (!overlap) continue;
            any = true;
            x0 = std::min(x0, o.x);
            y0 = std::min(y0, o.vy);
            x1 = std::max(x1, o.x + o.w);
            y1 = std::max(y1, o.vy + o.vh);
        }
        if (any && encloses(x0, y0, x1, y1, c)) {
            s_kept[i] = true;
            ++ws_ui_reject.enclosed_parts;
        }
    }
    // Compaction.
    int kept = 0, dropped = 0;
    // Packs the kept candidates to the front in list order. kept never exceeds i, so no unread
    // entry is overwritten. The first eight dropped ones are recorded.
    for (int i = 0; i < n; ++i) {
        const WsUiCandidate c = ws_ui_prepass[i];
        if (s_kept[i]) {
            ws_ui_prepass[kept++] = c;
            continue;
        }
        if (ws_ui_rankdrop_count < 8)
            ws_ui_rankdrop[ws_ui_rankdrop_count++] = WsUiRankDrop{c.x, c.w, c.y, c.h, c.rank, c.command};
        ++dropped;
    }
    ws_ui_reject.rank = static_cast<u32>(dropped);
    ws_ui_prepass_count = kept;
    if (kept == 0) return;
    int dense = 0;
    // Dense grouping starts at 32 kept candidates, unless the game mode setting or a recent native
    // split screen rules it out.
    if (kept >= 32) {
        const bool split_native = ws_local_viewport_cfg && ws_local_viewport_native && ws_split_halves_recent() &&
                                  ws_local_gate_passes();
        dense = (ws_gte_game_mode_cfg || split_native) ? 0 : 1;
    }
    ws_auto_ui_dense = dense;
    for (int i = 0; i < kept; ++i) {
        const WsUiCandidate& c = ws_ui_prepass[i];
        i32* it = s_group_items + 7 * i;
        it[0] = static_cast<i32>(c.family);
        it[1] = c.x;
        it[2] = c.w;
        it[3] = c.vy;
        it[4] = c.vh;
        it[5] = it[6] = 0;
    }
    ws_ui_group_assign(s_group_items, kept, W, dense, ws_auto_ui_in_place);
    for (int i = 0; i < kept; ++i) {
        WsUiCandidate& c = ws_ui_prepass[i];
        // Converts the group's anchor from display coordinates back to those of this packet, so
        // members drawn with different offsets get different values.
        c.anchor = dx + s_group_items[7 * i + 5] - c.x_correction;
        c.root = s_group_items[7 * i + 6];
    }
    // Band anchors and split-screen centring per group (roots are member indices).
    const bool centring = ws_mode != 2 && ws_local_viewport_cfg && ws_split_halves_recent() && ws_local_gate_passes();
    for (int g = 0; g < kept; ++g) {
        int top_y = 0x7FFFFFFF, bottom = static_cast<int>(0x80000000u), left = top_y, right = bottom;
        bool any = false, all_full = true;
        for (int i = 0; i < kept; ++i) {
            const WsUiCandidate& c = ws_ui_prepass[i];
            if (c.root != g) continue;
            any = true;
            top_y = std::min(top_y, c.vy);
            bottom = std::max(bottom, c.vy + c.vh);
            left = std::min(left, c.x);
            right = std::max(right, c.x + c.w);
            all_full = all_full && c.full_width;
        }
        if (!any) continue;
        const int band = (top_y + bottom) / 2 < H / 2 ? top_y : bottom;
        // Centring applies to a group that straddles the middle column, is at most half the
        // display wide and a quarter high, and whose members were all drawn into a full-width
        // area. It replaces the anchor set above.
        const bool centre = centring && left < W / 2 && W / 2 < right && right - left <= W / 2 &&
                            bottom - top_y <= H / 4 && all_full;
        for (int i = 0; i < kept; ++i) {
            WsUiCandidate& c = ws_ui_prepass[i];
            if (c.root != g) continue;
            c.band_y = band;
            if (centre) {
                c.centred = 1;
                c.anchor = dx + W / 2 - c.x_correction;
            }
        }
    }
}

void rebuild_order() {
    // The walk changes the generation with each node it records, so an order built for an earlier
    // list is not reused.
    if (s_order_gen == ws_ui_prepass_gen && s_order_count == ws_ui_prepass_node_count) return;
    const int n = ws_ui_prepass_node_count;
    for (int i = 0; i < n; ++i) s_order[i] = static_cast<u16>(i);
    std::sort(s_order, s_order + n, [](u16 a, u16 b) {
        const u32 ka = ws_ui_prepass_nodes[a].key, kb = ws_ui_prepass_nodes[b].key;
        // Breaking ties by index puts the earliest visit first when a node was recorded twice, and
        // lower_bound then finds that one.
        return ka != kb ? ka < kb : a < b;
    });
    s_order_gen = ws_ui_prepass_gen;
    s_order_count = n;
}

}  // namespace

// Clearing the candidate count is what makes the validators skip the rest of the list, so a list
// is discarded at most once by them. A reason outside 0 to 5 is counted only in the stale total.
void ws_ui_prepass_discard(int reason, u32 key) {
    ++ws_ui_prepass_gen;
    ++ws_ui_reject.stale;
    if (reason >= 0 && reason < 6) ++ws_ui_stale_why[reason];
    ws_ui_stale_addr = key;
    clear_results();
}

const WsUiPrepassNode* ws_ui_prepass_find_node(u32 key) {
    rebuild_order();
    const int n = ws_ui_prepass_node_count;
    const u16* it = std::lower_bound(s_order, s_order + n, key,
                                     [](u16 i, u32 k) { return ws_ui_prepass_nodes[i].key < k; });
    if (it == s_order + n || ws_ui_prepass_nodes[*it].key != key) return nullptr;
    return &ws_ui_prepass_nodes[*it];
}

void gpu_ws_begin_linked_list() { gp0_ot_rank = -1; }
void gpu_ws_end_linked_list() { gp0_ot_rank = -1; }
void gpu_ws_restore_linked_list_rank(i32 rank) { gp0_ot_rank = rank; }

void gpu_set_gp0_linked_list_node(u32, u32 word_count) {
    if (word_count == 0) ++gp0_ot_rank;
}

void gpu_ws_prepass_linked_list(u32 start_address) {
    ++ws_ui_prepass_gen;
    clear_results();
    ws_ui_rankdrop_count = 0;
    ws_ui_reject = WsUiRejects{};
    // The results are already empty here, so when squashing is off or the picture is not widened,
    // consumers find no candidates and the validators do nothing.
    if (!ws_auto_ui_squash || ws_xnum == ws_xden || gpu_ws_present_native_43()) return;
    Walk s;
    s.area_left = static_cast<int>(draw_area_left);
    s.area_right = static_cast<int>(draw_area_right);
    s.offset_x = draw_offset_x;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    s.display_width = d.width;
    s.display_x = d.display_x;
    s.W = ws_disp_w();
    s.H = d.height ? d.height : 240;
    s.dx = ws_disp_x();
    u32 node = psx_mod_gpu_dma_resolve_address(start_address);
    for (u32 step = 0;; ++step) {
        // Guards against a list that links back to itself. Each step also records a node, so the
        // lower of this limit and kWsUiNodes stops the walk; both discard everything, as a partial
        // list has no reliable top rank.
        if (step >= kMaxSteps) {
            ++ws_ui_prepass_gen;
            clear_results();
            return;
        }
        if (ws_ui_prepass_node_count >= kWsUiNodes) {
            ++ws_ui_reject.cap;
            ++ws_ui_prepass_gen;
            clear_results();
            return;
        }
        const u32 header = read_word(node);
        const u32 n = header >> 24;
        ws_ui_prepass_nodes[ws_ui_prepass_node_count++] =
            WsUiPrepassNode{psx_gpu_packet_key(node), header, n, words_fingerprint(node + 4, n)};
        ++ws_ui_prepass_gen;
        // An empty node only advances the rank. Two in a row raise it by two, just as
        // gpu_set_gp0_linked_list_node does during the DMA.
        if (n == 0) {
            ++s.rank;
        } else {
            for (u32 pos = 0; pos < n;) {
                const u32 address = node + 4 + 4 * pos;
                u32 w[12] = {};  // words past the command's own read as 0
                w[0] = read_word(address);
                const u8 op = static_cast<u8>(w[0] >> 24);
                const i32 count = gp0_command_word_count(op);
                // Gives up on the rest of the node when a command would run past its end or is an
                // image upload, whose data words would otherwise be read as commands. The node's
                // fingerprint still covers those words.
                if (count < 1 || pos + static_cast<u32>(count) > n || (op >= 0xA0 && op <= 0xBF)) break;
                const int m = std::min(count, 12);
                for (int i = 1; i < m; ++i) w[i] = read_word(address + 4u * static_cast<u32>(i));
                // Tracked even before the first empty node, because these settings carry over to
                // later primitives.
                if (op == 0xE3) s.area_left = static_cast<int>(w[0] & 0x3FF);
                else if (op == 0xE4) s.area_right = static_cast<int>(w[0] & 0x3FF);
                else if (op == 0xE5) s.offset_x = sext11(w[0] & 0x7FF);
                if (s.rank != -1) {
                    // A drawing command raises top even if examine then rejects it. With small
                    // sprites at rank 3 and an oversized quad at rank 5, top is 5 and the sprites
                    // are dropped.
                    if (op >= 0x20 && op <= 0x7F) s.top = std::max(s.top, s.rank);
                    examine(s, op, w, m, address);
                }
                pos += static_cast<u32>(count);
            }
        }
        const u32 next = header & 0xFFFFFF;
        if (next == 0xFFFFFF) break;
        node = psx_mod_gpu_dma_resolve_address(next);
    }
    end_of_list(s.top);
}

void gpu_ws_validate_linked_list_header(u32 node_address, u32 header) {
    if (ws_ui_prepass_count == 0) return;
    // The address goes through the same resolution as in the walk; otherwise the keys would not
    // match.
    const u32 key = psx_gpu_packet_key(psx_mod_gpu_dma_resolve_address(node_address));
    const WsUiPrepassNode* n = ws_ui_prepass_find_node(key);
    if (!n) ws_ui_prepass_discard(2, key);
    else if (n->header != header) ws_ui_prepass_discard(3, key);
}

void gpu_ws_validate_linked_list_node(u32 node_address, u32 word_count) {
    if (ws_ui_prepass_count == 0) return;
    const u32 node = psx_mod_gpu_dma_resolve_address(node_address);
    const u32 key = psx_gpu_packet_key(node);
    const WsUiPrepassNode* n = ws_ui_prepass_find_node(key);
    if (!n) {
        ws_ui_prepass_discard(2, key);
    } else if (n->words != word_count) {
        ws_ui_prepass_discard(4, key);
    } else {
        // The stored value for an empty node came from words_fingerprint with n = 0, so kWsFpEmpty
        // has to equal that result.
        const u64 fp = word_count == 0 ? kWsFpEmpty : words_fingerprint(node + 4, word_count);
        if (fp != n->fingerprint) ws_ui_prepass_discard(5, key);
    }
}
