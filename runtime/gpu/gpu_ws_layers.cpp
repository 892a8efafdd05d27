// Background layers of scrolling 2-D games in native-wide mode: per-layer views limited to the
// layer's map, hooks that widen a tile-column streamer (column counts, start column, start x,
// stream edges, packet caps), a refill of the revealed ring columns from the game's block map,
// the host-packet arena through which host code submits layer draws, and the per-packet view.
#include <algorithm>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/gpu_ws_tags.h"

// The two host-packet markers: M and M + 1 (the second carries a 16-bit x and a texture bank).
inline constexpr u32 kBg2dHostMarker = 0x48435900u;
// Mutable copy of the second marker value; the packet check compares against the constant itself,
// so changing this variable does not change which records are recognised.
u32 g_bg2d_host_marker2 = kBg2dHostMarker + 1;

// Guest addresses and sizes of the layer table, ring and map. These are start values that
// gpu_ws_bg2d_configure replaces as a set.
u32 g_bg2d_layer_base = 0x800971F8u, g_bg2d_layer_struct_stride = 84, g_bg2d_layer_count = 3;
u32 g_bg2d_ring_base = 0x800A21B8u, g_bg2d_ring_cols = 64;
u32 g_bg2d_map_size_addr = 0x800CD338u, g_bg2d_layer_stride_addr = 0x8008EC10u;
u32 g_bg2d_packet_cap = 1000;
int g_bg2d_parent_links = 1;
// Column count the streamer last passed to psx_ws_bg2d_cols, before widening. The refill and the
// validation take it as the right end of the native picture.
int g_bg2d_native_cols = 21;
// Layer between its begin and end calls, -1 outside them. With -1 ws_bg2d_layer_view answers the
// current view, so the hooks still work when no layer is open.
int ws_view_layer = -1;
// Frame in which per_frame_step last ran, so that several hook calls in one frame sample and
// refill once.
i32 g_quorl_refill_frame = -1;
int g_quorl_freshfix = 1, g_quorl_refill_cols, g_quorl_void_generation = 1;
// Size 0 means no arena, and much of this code switches on that. The generation counts begins of
// layer 0 while an arena is set and takes the place of the frame number in deciding when margins
// are cleared again.
u32 g_bg2d_host_base, g_bg2d_host_size, g_bg2d_host_generation;
WsViewLayer ws_view_layers[8];
// Bit n lets layer n have a view of its own. One mask serves all layers, and the latest accepted
// begin call sets it.
u32 ws_view_independent_mask;

namespace {

// Unlike the function of the same name in gpu_ws_modes.cpp, this one also accepts a manual view.
bool anchoring_configured() {
    return ws_view_manual || (ws_view_camera_addr && ws_view_min_addr && ws_view_max_addr && ws_view_active_addr);
}

bool nw_narrow() { return ws_native_wide_active() && ws_disp_w() <= 384; }

// Rounds up for v >= 0: 53 gives 68 / 16 = 4 columns. Division truncates toward zero, so -16 would
// give 0; callers therefore test or clamp negative margins first.
int ceil16(int v) { return (v + 15) / 16; }
int round_up16(int v) { return ceil16(v) * 16; }

u32 layer_address(int i) { return g_bg2d_layer_base + static_cast<u32>(i) * g_bg2d_layer_struct_stride; }

// The fields of a guest layer used here. first and last are inclusive map blocks of 256 pixels,
// and bit 0x80 in parent means the layer has no parent.
struct Layer {
    int scroll_x, scroll_y, first, last, parent;
};
Layer read_layer(int i) {
    // The scroll halfwords are sign-extended, since a layer may be scrolled left of or above its
    // map; the block and parent bytes stay unsigned.
    const u32 a = layer_address(i);
    return Layer{static_cast<i16>(psx_read_half(a + 10)), static_cast<i16>(psx_read_half(a + 14)),
                 static_cast<int>(psx_read_byte(a + 77)), static_cast<int>(psx_read_byte(a + 78)),
                 static_cast<int>(psx_read_byte(a + 82))};
}

// The view of the hooks: widened only without a host arena while native-wide applies narrowly.
bool hook_view(WsView* v) {
    // On false *v is left unwritten, so callers must test the answer before they read the view.
    if (g_bg2d_host_size != 0 || !nw_narrow()) return false;
    ws_bg2d_layer_view(v, ws_view_layer);
    return true;
}

// Runs from the column hooks, at the first such call of a frame. The stamp is stored before the
// work, so later calls in that frame return at once.
void per_frame_step() {
    const i32 f = static_cast<i32>(frame_now());
    if (g_quorl_refill_frame == f) return;
    g_quorl_refill_frame = f;
    // Sampling comes before the refill because the refill takes its column range from the view. A
    // manual view is skipped here, as sampling would overwrite it with one computed from the
    // camera.
    if (!ws_view_manual && ws_view_enabled()) ws_view_sample();
    if (g_bg2d_host_size == 0 && g_quorl_freshfix && nw_narrow() && ws_nw_offset() > 0)
        psx_ws_quorl_bg_refill_all();
}

// Answers at least 1, because the walk divides by this count when it wraps columns.
u32 ring_cols() { return g_bg2d_ring_cols ? g_bg2d_ring_cols : 1; }

// Walks the ring cells of layer i from column c0 to c1 - 1; `cell` gets the ring halfword
// address and the tile entry address (0 when the column lies left of the map or has none).
template <typename Cell>
int walk_columns(int i, int c0, int c1, Cell cell) {
    Layer l = read_layer(i);
    int sx = l.scroll_x, sy = l.scroll_y;
    // A linked layer scrolls relative to its parent, so both scrolls add up. Just one level is
    // followed, and an index outside the layer table is ignored.
    if (g_bg2d_parent_links && !(l.parent & 0x80) && l.parent < static_cast<int>(g_bg2d_layer_count)) {
        const Layer p = read_layer(l.parent);
        sx += p.scroll_x;
        sy += p.scroll_y;
    }
    const u32 cols = ring_cols();
    const int start_y = sy - 16;
    // Rows start one tile above the scroll position and wrap at 512 pixels, the 32 rows of the
    // ring. With sy 40, start_y is 24 and the walk covers rows 1 to 18; above the map it starts at
    // row 0 and takes one row less.
    const int row0 = start_y < 0 ? 0 : ((start_y & 0x1FF) / 16);
    const int rows = start_y < 0 ? 17 : 18;
    const u32 map = psx_read_word(0x1F800004u), tiles = psx_read_word(0x1F800008u);
    const u32 map_stride = psx_read_byte(g_bg2d_map_size_addr);
    const u32 layer_stride = psx_read_half(g_bg2d_layer_stride_addr);
    // Each layer owns 32 rows of cols halfwords, which is cols * 64 bytes.
    const u32 ring = g_bg2d_ring_base + static_cast<u32>(i) * cols * 64;
    int columns = 0;
    for (int c = c0; c < c1; ++c) {
        int x = sx + 16 * c;
        if (x < 0) {
            // The mask wraps negative columns into the ring and needs a power-of-two column count.
            // With sx 20 and c -4, x is -44 and the index -3, which becomes 61 of 64. These
            // columns are passed on as blank and left out of the returned count.
            const u32 rc = static_cast<u32>(c + sx / 16) & (cols - 1);
            for (int r = 0; r < rows; ++r) {
                const u32 row = static_cast<u32>(row0 + r) % 32;
                cell(ring + row * cols * 2 + rc * 2, 0u);
            }
            continue;
        }
        int block = x / 256;
        // Columns before the layer's first block count in the result, but cell is not called for
        // them, so their ring contents stay.
        if (block < l.first) {
            ++columns;
            continue;
        }
        // Past the last block the column wraps back by one map width, but just when the scroll
        // itself has passed the map's end. For blocks 0 to 3, sx 1100 turns x 1100 into 76 in
        // block 0, while sx 900 skips the column at x 1060, because 900 is below 1024.
        if (block > l.last) {
            const int span = l.last - l.first + 1;
            if (span <= 0) continue;
            block -= span;
            x -= span * 256;
            if (sx < (l.last + 1) * 256) continue;
        }
        ++columns;
        // Without a map width, map pointer or tile pointer there is nothing to look up, so the
        // column is counted and the ring left alone.
        if (!map_stride || !map || !tiles) continue;
        const u32 rc = static_cast<u32>(x / 16) % cols;
        for (int r = 0; r < rows; ++r) {
            const int tile_row = row0 + r;
            const u32 brow = static_cast<u32>(tile_row / 16);
            const u32 b = psx_read_byte(map + map_stride * brow + layer_stride * static_cast<u32>(i) +
                                        static_cast<u32>(block));
            // A block holds 16 x 16 halfword entries, so 512 bytes with 32 to a row. For x 300 and
            // tile row 18 the lookup takes map block 1 in block row 1, then entry row 2, column 2,
            // which is b * 512 + 64 + 4.
            const u32 tile = tiles + b * 512 + static_cast<u32>(tile_row % 16) * 32 + static_cast<u32>((x / 16) % 16) * 2;
            const u32 row = static_cast<u32>(tile_row) % 32;
            cell(ring + row * cols * 2 + rc * 2, tile);
        }
    }
    return columns;
}

}  // namespace

// Copies the values unchecked and ignores a null pointer. Parent links and the host arena have
// their own setters and are not touched.
void gpu_ws_bg2d_configure(const GpuWsBg2d* c) {
    if (!c) return;
    g_bg2d_layer_base = c->layer_base;
    g_bg2d_ring_base = c->ring_base;
    g_bg2d_map_size_addr = c->map_size_addr;
    g_bg2d_layer_stride_addr = c->layer_stride_addr;
    g_bg2d_ring_cols = c->ring_cols;
    g_bg2d_layer_count = c->layer_count;
    g_bg2d_layer_struct_stride = c->layer_struct_stride;
    g_bg2d_packet_cap = c->packet_cap;
}

int gpu_ws_bg2d_set_parent_links(int on) {
    g_bg2d_parent_links = on ? 1 : 0;
    return g_bg2d_parent_links;
}

u32 gpu_ws_bg2d_set_host_arena(u32 base, u32 size) {
    // Dropping the segment bits lets cached, uncached and physical forms of an address compare
    // equal; host packets are matched in the same form.
    g_bg2d_host_base = base & 0x1FFFFFFFu;
    g_bg2d_host_size = (size < 32 || (g_bg2d_host_base & 31)) ? 0 : size;
    return g_bg2d_host_size;
}

bool ws_bg2d_host_arena_configured() { return g_bg2d_host_size != 0; }

// Answers the physical address of the 32-byte record that the current command came from, or 0. A
// command qualifies when its source is the second word of a record in the arena and the record's
// last word carries a marker.
u32 ws_bg2d_host_packet() {
    if (g_bg2d_host_size == 0 || gp0_cmd_source_addr == kGpuNoSource) return 0;
    const u32 record = (gp0_cmd_source_addr - 4) & 0x1FFFFFFFu;
    // The setter refuses sizes below 32, so the subtraction cannot wrap. An arena of 64 bytes
    // accepts offsets 0 and 32.
    if (record < g_bg2d_host_base || ((record - g_bg2d_host_base) & 31) ||
        record - g_bg2d_host_base > g_bg2d_host_size - 32)
        return 0;
    // Bit 31 is ignored, so a record matches with or without it.
    const u32 marker = psx_read_word(record + 28) & 0x7FFFFFFFu;
    return (marker == kBg2dHostMarker || marker == kBg2dHostMarker + 1) ? record : 0;
}

// Starts from the current view and adapts it for an independent layer that has no parent. In any
// other case the current view comes back as it is, including for index -1.
WsView* ws_bg2d_layer_view(WsView* out, int a) {
    ws_view_current(out);
    if (!nw_narrow() || a < 0 || a > 7 || !(ws_view_independent_mask >> a & 1)) return out;
    const Layer l = read_layer(a);
    if (!(l.parent & 0x80)) return out;
    // u and t are the map's left edge and exclusive right edge in pixels; w is the display width W
    // plus a margin v on both sides.
    const int F = l.scroll_x, u = l.first * 256, t = (l.last + 1) * 256;
    const int v = ws_nw_configured_offset(), W = ws_disp_w(), w = W + 2 * v;
    // The map cannot fill the wide picture. With an arena, the uncovered width is split into pads:
    // a 256-pixel map in a 426-pixel view leaves 170, so 85 on each side. left and right shrink to
    // what the map still has beyond the display.
    if (t - u < w) {
        if (g_bg2d_host_size == 0) return out;
        const int spare = w - (t - u);
        out->pad_left = spare / 2;
        out->pad_right = spare - out->pad_left;
        out->left = std::max(0, std::min(out->left, F - u));
        out->right = std::max(0, std::min(out->right, t - (F + W)));
        return out;
    }
    // Slides the view so that it stays inside the map at full width. With v 53, W 320 and a map
    // from 0 to 1024, F 20 gives left 20, right 86, shift -33; F 700 gives left 102 and right 4,
    // ending exactly at 1024.
    if (F >= u && F + W <= t) {
        out->left = std::max(std::min(F - u, out->shift + v), w - (t - F));
        out->right = 2 * v - out->left;
        out->shift = out->left - v;
    }
    return out;
}

int gpu_ws_bg2d_begin_view_layer(int layer, u32 packet, u32 independent_mask) {
    if (layer < 0 || layer > 7 || !nw_narrow() || !anchoring_configured()) return 0;
    WsViewLayer& v = ws_view_layers[layer];
    // An empty range matches no packet, so the layer's view takes effect once the end call has set
    // hi.
    v.lo = v.hi = packet & 0x1FFFFFFFu;
    v.frame = frame_now();
    ws_view_layer = layer;
    ws_view_independent_mask = independent_mask;
    // Layer 0 starts a new pass of host drawing: the new generation makes each displayed buffer
    // due for another margin clear, and the view is sampled afresh for the layers that follow.
    if (g_bg2d_host_size && layer == 0) {
        ++g_bg2d_host_generation;
        ws_view_sample();
    }
    return 1;
}

void gpu_ws_bg2d_end_view_layer(int layer, u32 end_packet) {
    if (layer < 0 || layer > 7) return;
    WsViewLayer& v = ws_view_layers[layer];
    // end_packet is exclusive, the first address after the layer's packets. The view stored is the
    // one in force at this call, not at the begin call.
    v.hi = end_packet & 0x1FFFFFFFu;
    ws_bg2d_layer_view(&v.view, layer);
    ws_view_layer = -1;
}

int gpu_ws_bg2d_get_view(int layer, WsView* out) {
    if (!out || layer < 0 || layer > 7) return 0;
    ws_bg2d_layer_view(out, layer);
    return ws_disp_w();
}

// Tries three sources in order: the values in a host record, the stored view of the layer whose
// packet range holds the command, and the current view.
WsView* ws_view_packet(WsView* out) {
    if (const u32 record = ws_bg2d_host_packet()) {
        const u32 s = record + 4;
        const u32 marker = psx_read_word(s + 24) & 0x7FFFFFFFu;
        const u32 raw = psx_read_word(s + 12);
        // The plain marker comes with a 32-bit x. With the second marker just the low half is x,
        // sign-extended.
        const int x0 = marker == kBg2dHostMarker + 1 ? static_cast<i16>(raw & 0xFFFF) : static_cast<i32>(raw);
        const int a = static_cast<i32>(psx_read_word(s + 16)), b = static_cast<i32>(psx_read_word(s + 20));
        const int o = ws_nw_configured_offset();
        int left, right;
        if (ws_mode == 2) {
            // left, right and both pads add up to the whole extra width. For x 10, pads 3 and 5
            // and a margin of 53, left is 10 + 53 - 3 = 60 and right 106 - 60 - 3 - 5 = 38.
            left = (gpu_ws_present_native_43() ? x0 : x0 + o) - a;
            right = (ws_native_wide_active() ? 2 * o : 0) - left - a - b;
        } else {
            left = x0 - a;
            right = -left - a - b;
        }
        *out = WsView{left, right, x0, a, b};
        return out;
    }
    if (anchoring_configured() && nw_narrow() && gp0_cmd_source_addr != kGpuNoSource) {
        const u32 p = gp0_cmd_source_addr & 0x1FFFFFFFu, f = frame_now();
        for (const WsViewLayer& v : ws_view_layers) {
            // Ranges from the previous frame still count, since packets may be drawn a frame after
            // they were built. If ranges overlap, the lowest layer wins.
            if ((v.frame == f || v.frame + 1 == f) && p >= v.lo && p < v.hi) {
                *out = v.view;
                return out;
            }
        }
    }
    return ws_view_current(out);
}

// ---- The view of each command ----

namespace {
// Per drawing-area top: the frame (+ 1, so 0 is never) and the host-area generation of the last
// margin clear of a displayed buffer.
u32 s_margin_clear_frame[512];
u32 s_margin_clear_generation[512];
}  // namespace

void ws_view_select(u8 op) {
    // With no view source set up, the renderer keeps the view it has.
    if (!ws_view_camera_addr && !ws_view_manual && g_bg2d_host_size == 0) return;
    const bool host_area = g_bg2d_host_size != 0;
    const u32 frame = frame_now();
    // Polygons, lines and rectangles can trigger the margin clear; other commands just get their
    // view set below.
    if (op >= 0x20 && op <= 0x7F) {
        WsView v;
        ws_view_current(&v);
        const bool clears = ws_view_enabled() ||
                            (host_area && ws_mode == 2 && !gpu_ws_present_native_43() && ws_disp_w() <= 384);
        const u32 t = draw_area_top;
        // The bound on t keeps the index inside the 512-entry stamp tables.
        if (clears && t <= 511 && is_fb_origin(draw_area_left)) {
            // With an arena a buffer is cleared once per generation, whatever the padding. Without
            // one it is cleared once per frame, and just when the view has pads that the layer
            // leaves uncovered.
            const bool fresh = host_area ? s_margin_clear_generation[t] != g_bg2d_host_generation
                                         : (v.pad_left != 0 || v.pad_right != 0) && s_margin_clear_frame[t] != frame + 1;
            if (fresh) {
                gr_wide_clear_margins(static_cast<int>(draw_area_left), static_cast<int>(t),
                                      static_cast<int>(draw_area_bottom) - static_cast<int>(t) + 1, 0, 3);
                s_margin_clear_frame[t] = frame + 1;
                s_margin_clear_generation[t] = g_bg2d_host_generation;
            }
        }
    }
    WsView v;
    ws_view_packet(&v);
    const bool wide = ws_mode == 2 && !gpu_ws_present_native_43();
    const bool known = gp0_cmd_source_addr != kGpuNoSource;
    const u32 p = gp0_cmd_source_addr & 0x1FFFFFFFu;
    bool centred = false;
    // The range is half-open, and equal bounds switch it off.
    if (wide && known && ws_nw_left_hud_packet_lo < ws_nw_left_hud_packet_hi && p >= ws_nw_left_hud_packet_lo &&
        p < ws_nw_left_hud_packet_hi) {
        centred = true;
    } else {
        const WsPrimitiveRole* role =
            host_area && known && ws_roles_any ? ws_role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4)) : nullptr;
        // A packet tagged as world keeps its shifted view even where the explicit HUD test would
        // centre it. Roles are consulted just while an arena is set.
        if (!(role && role->world) && wide && ws_explicit_hud_anchor_ex(nullptr, nullptr)) centred = true;
    }
    if (centred) v.shift = v.pad_left = v.pad_right = 0;
    gr_wide_set_view(ws_view_enabled(), v.shift, v.pad_left, v.pad_right);
}

void ws_view_select_reset() {
    std::memset(s_margin_clear_frame, 0, sizeof s_margin_clear_frame);
    std::memset(s_margin_clear_generation, 0, sizeof s_margin_clear_generation);
}

// ---- Streamer hooks ----

int psx_ws_bg2d_cols(int count) {
    // Stored before the per-frame step, whose refill reads it for the right end of its range.
    g_bg2d_native_cols = count;
    per_frame_step();
    WsView v;
    if (!hook_view(&v)) return count;
    return count + (v.left > 0 ? ceil16(v.left) : 0) + (v.right + 15) / 16;
}
int psx_ws_quorl_bg_cols(int count) { return psx_ws_bg2d_cols(count); }

int psx_ws_bg2d_startcol(int column, int mask) {
    per_frame_step();
    WsView v;
    if (!hook_view(&v) || v.left <= 0) return column;
    // Masking wraps the start back into the ring: column 2 with a left margin of 53 moves 4
    // columns to -2, which is 62 under mask 63.
    return (column - ceil16(v.left)) & mask;
}
// The outer mask also applies when nothing is widened, so the answer is always 0 to 63.
int psx_ws_quorl_bg_startcol(int column) { return psx_ws_bg2d_startcol(column, 0x3F) & 0x3F; }

int psx_ws_bg2d_startx(int x) {
    WsView v;
    if (!hook_view(&v) || v.left <= 0) return x;
    // Moves by whole columns, matching psx_ws_bg2d_startcol: a margin of 53 gives 64 pixels here
    // and 4 columns there. If the two rounded differently, tiles would be drawn away from their
    // place.
    return x - round_up16(v.left);
}
int psx_ws_bg2d_stream_left(int x) { return psx_ws_bg2d_startx(x); }
int psx_ws_quorl_bg_startx(int x) { return psx_ws_bg2d_startx(x); }
int psx_ws_quorl_bg_stream_left(int x) { return psx_ws_bg2d_startx(x); }

int psx_ws_bg2d_stream_right(int x) {
    WsView v;
    if (!hook_view(&v)) return x;
    return x + round_up16(std::max(v.right, 0));
}
int psx_ws_quorl_bg_stream_right(int x) { return psx_ws_bg2d_stream_right(x); }

int psx_ws_bg2d_undercap(int count, int cap) {
    WsView v;
    // Extra columns need more packets, so the configured cap replaces the caller's as soon as the
    // view adds at least one column.
    if (hook_view(&v) && ceil16(std::max(v.left, 0)) + ceil16(std::max(v.right, 0)) > 0)
        return count < static_cast<int>(g_bg2d_packet_cap) ? 1 : 0;
    return count < cap ? 1 : 0;
}
int psx_ws_quorl_bg_undercap(int count) { return psx_ws_bg2d_undercap(count, 1000); }

u32 psx_ws_quorl_bg_bufbase(u32 value) { return value; }

// Rewrites the native columns as well as the revealed ones. With margins of 53 and 21 native
// columns each layer covers columns -4 to 24, the 29 that psx_ws_bg2d_cols answers.
void psx_ws_quorl_bg_refill_all() {
    g_quorl_refill_cols = 0;
    for (int i = 0; i < static_cast<int>(g_bg2d_layer_count) && i < 8; ++i) {
        WsView v;
        ws_bg2d_layer_view(&v, i);
        const int c0 = -ceil16(std::max(v.left, 0)), c1 = g_bg2d_native_cols + ceil16(std::max(v.right, 0));
        g_quorl_refill_cols += walk_columns(i, c0, c1, [](u32 ring, u32 tile) {
            psx_write_half(ring, tile ? psx_read_half(tile) : 0u);
        });
    }
}

// Reads the ring and changes nothing. Columns for which the walk makes no cell call are missing
// from the total too.
int gpu_ws_quorl_validate(int* mismatches) {
    int total = 0, bad = 0;
    for (int i = 0; i < static_cast<int>(g_bg2d_layer_count) && i < 8; ++i) {
        walk_columns(i, 0, g_bg2d_native_cols, [&](u32 ring, u32 tile) {
            ++total;
            if (psx_read_half(ring) != (tile ? psx_read_half(tile) : 0u)) ++bad;
        });
    }
    if (mismatches) *mismatches = bad;
    return total;
}

void psx_ws_quorl_bg_stage_init() {
    if (!ws_clear_reveal || ws_mode != 2) return;
    static i32 s_stage_frame = -1;
    const i32 f = static_cast<i32>(frame_now());
    // Several calls within one frame count as one stage start.
    if (s_stage_frame == f) return;
    s_stage_frame = f;
    ++g_quorl_void_generation;
    // With an arena the margins are left to ws_view_select, which clears them by generation.
    if (g_bg2d_host_size) return;
    for (u32 i = 0; i < ws_fb_n && i < 4; ++i) gr_wide_clear_margins(static_cast<int>(ws_fb_base[i]), 0, 512, 0, 3);
}

// Switches just the automatic refill of the per-frame step; a direct call of
// psx_ws_quorl_bg_refill_all still refills.
int gpu_ws_quorl_set_freshfix(int on) {
    g_quorl_freshfix = on ? 1 : 0;
    return g_quorl_freshfix;
}
int gpu_ws_quorl_freshfix_get() { return g_quorl_freshfix; }
int gpu_ws_quorl_refill_cols() { return g_quorl_refill_cols; }
