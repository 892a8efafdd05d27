// The render-pass checkpoint: before a pass re-runs guest drawing under another view the GPU
// registers and the widescreen engine's per-frame tables are saved, and afterwards put back
// once, so the re-run leaves nothing behind in the real frame. Also the state hash passes use
// to see whether GPU state moved, and the co-simulation dump of the registers.
#include <cstdio>
#include <cstring>

#include "runtime/bus/pst_cursor.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_pass.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"

namespace {

u8 s_pass_regs[512];
// Doubles as the held flag: zero means no checkpoint. A successful save sets it; a failed save and
// each restore, even one that cannot parse the snapshot, leave it at zero.
u32 s_pass_regs_len;
// This and the values below are kept beside the register snapshot and written back after it is
// parsed, so the saved values have the last word.
u32 s_pass_poll_count;
gpu_internal::GpuBusy s_pass_busy;
i32 s_pass_doff_min, s_pass_doff_max, s_pass_doff_cnt;
WsSplitTrace s_pass_split_this;

// save_scene fills this by position, so the field order here and the value order there must match;
// two swapped i32 fields would still compile. A new field also needs a line in
// gpu_pass_scene_transfer.
struct Scene {
    i32 gte_frame;
    int gte_count, gte_prev_verts;
    i32 last_gte_stamp, last_world3d_stamp, sust_world3d_stamp;
    i32 ovh_frame;
    int ovh_count, ovh_prev;
    i32 last_ovh_stamp, sust_ovh_stamp;
    WsSceneLatch latch;
    i32 world_scale[2];
    WsBackdropCoverage bdx;
    WsSceneHold hold;
    i32 fmv_frame_cache;
    int fmv_cached;
};

struct Presentation {
    WsScreenTag tags[kWsTags];
    WsPacketTag hud[kWsTags], background[kWsTags], reveal_clear[kWsTags], screen_mask[kWsTags],
        reveal_edge[kWsTags];
    WsRadialMaskTag radial[kWsTags];
    WsPacketTagWide repeat[kWsSmallTags], feedback[kWsSmallTags];
    WsPrimitiveRole roles[kWsTags];
    WsUiCandidate prepass[kWsUiCandidates];
    WsUiPrepassNode nodes[kWsUiNodes];
    int prepass_count, node_count;
    u16 rank;
    int dense, shared_copy, background_used, reveal_edge_used;
    u32 background_frame;
    i32 last_tag_stamp;
    u32 bg_phase_frame;
    int bg_phase_over;
    Scene scene;
};
// There is one slot, so checkpoints do not nest: a second save overwrites the first.
Presentation s_pass_presentation;

// Taking both arrays by reference makes the compiler check that element type and length agree, and
// makes sizeof cover the whole table rather than a pointer. The bytes are copied raw, so entries
// must stay trivially copyable.
template <typename T, size_t N>
void copy_table(T (&dst)[N], const T (&src)[N]) {
    std::memcpy(dst, src, sizeof(dst));
}

void save_scene(Scene* s) {
    *s = Scene{ws_gte_frame,         ws_gte_count,      ws_gte_prev_verts,    ws_last_gte_stamp,
               ws_last_world3d_stamp, ws_sust_world3d_stamp, ws_ovh_frame, ws_ovh_count, ws_ovh_prev, ws_last_ovh_stamp,
               ws_sust_ovh_stamp,    ws_scene_latch,    {ws_world_scale[0], ws_world_scale[1]},
               ws_bdx,               s_ws_scene_hold,   s_ws_fmv_frame_cache, s_ws_fmv_cached};
}

}  // namespace

// Copies the saved scene into the live engine without looking at the held flag, so it relies on an
// earlier successful save. The slot keeps its contents after a restore has released the
// checkpoint.
void gpu_pass_scene_transfer() {
    const Scene& s = s_pass_presentation.scene;
    ws_gte_frame = s.gte_frame;
    ws_gte_count = s.gte_count;
    ws_gte_prev_verts = s.gte_prev_verts;
    ws_last_gte_stamp = s.last_gte_stamp;
    ws_last_world3d_stamp = s.last_world3d_stamp;
    ws_sust_world3d_stamp = s.sust_world3d_stamp;
    ws_ovh_frame = s.ovh_frame;
    ws_ovh_count = s.ovh_count;
    ws_ovh_prev = s.ovh_prev;
    ws_last_ovh_stamp = s.last_ovh_stamp;
    ws_sust_ovh_stamp = s.sust_ovh_stamp;
    ws_scene_latch = s.latch;
    ws_world_scale[0] = s.world_scale[0];
    ws_world_scale[1] = s.world_scale[1];
    ws_bdx = s.bdx;
    // Called after the stamps, counts and coverage are back, so it runs on the restored values.
    ws_gte_notes_changed();
    s_ws_scene_hold = s.hold;
    s_ws_fmv_frame_cache = s.fmv_frame_cache;
    s_ws_fmv_cached = s.fmv_cached;
}

int gpu_pass_checkpoint_save() {
    // gpu_snapshot_write is not told the size of the buffer, so the fit is proved at compile time.
    static_assert(kGpuSnapshotBytes <= sizeof(s_pass_regs));
    const u32 n = gpu_snapshot_write(s_pass_regs);
    if (n != kGpuSnapshotBytes) {
        // A failed save also releases a checkpoint held from before, so a later restore does
        // nothing rather than put back older state.
        s_pass_regs_len = 0;
        return 0;
    }
    // Nothing after this point can fail, so a non-zero length goes with a completely filled slot
    // once the function returns.
    s_pass_regs_len = n;
    s_pass_poll_count = gpustat_poll_count;
    s_pass_busy = gpu_internal::g_gpu_busy;
    s_pass_doff_min = g_doff_min_this;
    s_pass_doff_max = g_doff_max_this;
    s_pass_doff_cnt = g_doff_cnt_this;
    s_pass_split_this = split_trace_this;
    Presentation& p = s_pass_presentation;
    copy_table(p.tags, ws_tags);
    copy_table(p.hud, ws_hud_anchor_tags);
    copy_table(p.background, ws_background_tags);
    copy_table(p.reveal_clear, ws_reveal_clear_tags);
    copy_table(p.screen_mask, ws_screen_mask_tags);
    copy_table(p.reveal_edge, ws_reveal_edge_tags);
    copy_table(p.radial, ws_radial_screen_mask_tags);
    copy_table(p.repeat, ws_repeat_rect_tags);
    copy_table(p.feedback, ws_feedback_rect_tags);
    copy_table(p.roles, ws_primitive_roles);
    p.prepass_count = ws_ui_prepass_count;
    p.node_count = ws_ui_prepass_node_count;
    // Only the entries in use are copied; those past the count are left over from an earlier save.
    // The counts must be within 0 and the array sizes, as a negative one would turn into a huge
    // size_t.
    std::memcpy(p.prepass, ws_ui_prepass, sizeof(WsUiCandidate) * static_cast<size_t>(p.prepass_count));
    std::memcpy(p.nodes, ws_ui_prepass_nodes, sizeof(WsUiPrepassNode) * static_cast<size_t>(p.node_count));
    p.rank = ws_ui_prepass_rank;
    p.dense = ws_auto_ui_dense;
    p.shared_copy = ws_shared_ui_copy;
    p.background_frame = ws_background_tag_frame;
    p.last_tag_stamp = ws_last_tag_stamp;
    p.background_used = ws_background_tags_used;
    p.reveal_edge_used = ws_reveal_edge_tags_used;
    p.bg_phase_frame = s_bg_phase_frame;
    p.bg_phase_over = s_bg_phase_over;
    save_scene(&p.scene);
    return 1;
}

void gpu_pass_commands_begin() {
    // Makes the next GP0 word the start of a command. Had the guest sent one word of a three-word
    // fill, the pass's first word would otherwise be taken as that fill's position. Call it after
    // the save, which must still see the half-collected command.
    gp0_state = 0;
    gp0_words_collected = 0;
    gp0_words_needed = 0;
}

void gpu_pass_checkpoint_restore() {
    // A second restore, or one without a save, stops here and leaves live state alone.
    if (s_pass_regs_len == 0) return;
    PstCursor c = pst_reader(s_pass_regs, s_pass_regs_len);
    // The registers come first because the renderer calls further down pass on the values parsed
    // here. If parsing fails, the checkpoint is dropped and the tables and renderer are not
    // touched.
    if (!gpu_snap_parse(&c)) {
        s_pass_regs_len = 0;
        return;
    }
    gpustat_poll_count = s_pass_poll_count;
    gpu_internal::g_gpu_busy = s_pass_busy;
    g_doff_min_this = s_pass_doff_min;
    g_doff_max_this = s_pass_doff_max;
    g_doff_cnt_this = s_pass_doff_cnt;
    split_trace_this = s_pass_split_this;
    const Presentation& p = s_pass_presentation;
    copy_table(ws_tags, p.tags);
    copy_table(ws_hud_anchor_tags, p.hud);
    copy_table(ws_background_tags, p.background);
    copy_table(ws_reveal_clear_tags, p.reveal_clear);
    copy_table(ws_screen_mask_tags, p.screen_mask);
    copy_table(ws_reveal_edge_tags, p.reveal_edge);
    copy_table(ws_radial_screen_mask_tags, p.radial);
    copy_table(ws_repeat_rect_tags, p.repeat);
    copy_table(ws_feedback_rect_tags, p.feedback);
    copy_table(ws_primitive_roles, p.roles);
    // These flags have no saved copy, so they are raised whatever the tables contain. Left at 0 by
    // a pass that cleared the tags, they would claim that the refilled tables are empty.
    ws_screen_tags_any = ws_hud_anchor_tags_any = ws_roles_any = 1;  // the tables may hold entries again
    ws_ui_prepass_count = p.prepass_count;
    ws_ui_prepass_node_count = p.node_count;
    std::memcpy(ws_ui_prepass, p.prepass, sizeof(WsUiCandidate) * static_cast<size_t>(p.prepass_count));
    std::memcpy(ws_ui_prepass_nodes, p.nodes, sizeof(WsUiPrepassNode) * static_cast<size_t>(p.node_count));
    // The generation moves forward and is not put back, since an old number could match an index
    // built from the pass's own entries.
    ++ws_ui_prepass_gen;  // the sorted indexes are rebuilt on next use
    ws_ui_prepass_rank = p.rank;
    ws_auto_ui_dense = p.dense;
    ws_shared_ui_copy = p.shared_copy;
    ws_background_tag_frame = p.background_frame;
    ws_last_tag_stamp = p.last_tag_stamp;
    ws_background_tags_used = p.background_used;
    ws_reveal_edge_tags_used = p.reveal_edge_used;
    s_bg_phase_frame = p.bg_phase_frame;
    s_bg_phase_over = p.bg_phase_over;
    gpu_pass_scene_transfer();
    // The renderer was last told the pass's drawing state, so the restored registers have to be
    // sent to it again; setting the variables alone would leave later guest draws with the pass's
    // area and offset.
    gr_set_texture_window(texture_window_value);
    gr_set_draw_area(static_cast<int>(draw_area_left), static_cast<int>(draw_area_top),
                     static_cast<int>(draw_area_right), static_cast<int>(draw_area_bottom));
    gr_set_draw_offset(draw_offset_x, draw_offset_y);
    gr_set_mask_bits(static_cast<int>(set_mask_bit), static_cast<int>(check_mask_bit));
    gr_set_dither(static_cast<int>(dither_enabled));
    // Has to follow the draw area, which the wide target is chosen from.
    ws_nw_sync_target();
    // Repeated so that the scene fields end with their saved values even if the renderer calls or
    // the target sync above changed them.
    gpu_pass_scene_transfer();
    s_pass_regs_len = 0;
}

int gpu_pass_checkpoint_held() { return s_pass_regs_len != 0 ? 1 : 0; }

u64 gpu_pass_state_hash() {
    u8 bytes[512];
    // The writer gets no buffer size, so a snapshot larger than the local array is refused before
    // it is written.
    if (gpu_snapshot_bytes() > sizeof(bytes)) return 0;
    const u32 n = gpu_snapshot_write(bytes);
    u64 h = 0x14650FB0739D0383ull;
    // Each step, an xor and a multiplication by an odd number, can be undone modulo 2^64. Two
    // snapshots of equal length that differ in a single byte therefore always hash differently.
    for (u32 i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    // The poll count goes in as one more step, so with equal registers a different count always
    // changes the result.
    return (h ^ gpustat_poll_count) * 0x100000001B3ull;
}

u32 gpu_cosim_snapshot_bytes() { return gpu_snapshot_bytes(); }
// Takes no size, so the buffer must hold at least gpu_cosim_snapshot_bytes().
u32 gpu_cosim_snapshot_write(void* buffer) { return gpu_snapshot_write(buffer); }

void gpu_cosim_dump(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    struct Reg {
        const char* name;
        unsigned long long value;
    };
    // Signed registers pass through u32 first. Widened directly, an offset of -1 would print as
    // sixteen f digits instead of ffffffff.
    const Reg regs[] = {
        {"texpage_x", texpage_x},
        {"texpage_y", texpage_y},
        {"semi_transparency", semi_transparency},
        {"texpage_colors", texpage_colors},
        {"dither_enabled", dither_enabled},
        {"draw_to_display", draw_to_display},
        {"texture_disable", texture_disable},
        {"texture_window_value", texture_window_value},
        {"set_mask_bit", set_mask_bit},
        {"check_mask_bit", check_mask_bit},
        {"interlace_field", interlace_field},
        {"reverse_flag", reverse_flag},
        {"draw_area_left", draw_area_left},
        {"draw_area_top", draw_area_top},
        {"draw_area_right", draw_area_right},
        {"draw_area_bottom", draw_area_bottom},
        {"draw_offset_x", static_cast<u32>(draw_offset_x)},
        {"draw_offset_y", static_cast<u32>(draw_offset_y)},
        {"hres1", hres1},
        {"hres2", hres2},
        {"vres", vres},
        {"video_mode", video_mode},
        {"display_depth", display_depth},
        {"vertical_interlace", vertical_interlace},
        {"display_disabled", display_disabled},
        {"irq1_flag", irq1_flag},
        {"dma_direction", dma_direction},
        {"lcf", lcf},
        {"display_area_x", display_area_x},
        {"display_area_y", display_area_y},
        {"h_display_x1", h_display_x1},
        {"h_display_x2", h_display_x2},
        {"v_display_y1", v_display_y1},
        {"v_display_y2", v_display_y2},
        {"gpuread_latch", gpuread_latch},
        {"gp0_state", gp0_state},
        {"gp0_words_collected", static_cast<u32>(gp0_words_collected)},
        {"gp0_words_needed", static_cast<u32>(gp0_words_needed)},
        {"gp0_next_source_addr", gp0_next_source_addr},
        {"gp0_cmd_source_addr", gp0_cmd_source_addr},
        {"polyline_color", polyline_color},
        {"polyline_prev_x", static_cast<u32>(polyline_prev_x)},
        {"polyline_prev_y", static_cast<u32>(polyline_prev_y)},
        {"polyline_prev_c", polyline_prev_c},
        {"polyline_semi_trans", polyline_semi_trans},
        {"polyline_has_prev", polyline_has_prev},
        {"vram_write_x", vram_write_x},
        {"vram_write_y", vram_write_y},
        {"vram_write_w", vram_write_w},
        {"vram_write_h", vram_write_h},
        {"vram_write_col", vram_write_col},
        {"vram_write_row", vram_write_row},
        {"vram_write_remaining", vram_write_remaining},
        {"vram_read_active", vram_read_active},
        {"vram_read_x", vram_read_x},
        {"vram_read_y", vram_read_y},
        {"vram_read_w", vram_read_w},
        {"vram_read_h", vram_read_h},
        {"vram_read_col", vram_read_col},
        {"vram_read_row", vram_read_row},
    };
    buffer[0] = 0;
    int pos = 0;
    // Takes the result of snprintf, the length the text needed without its terminator, and tells
    // whether to go on. With size 16, " texpage_x 0" uses 12 characters; the next entry needs 12
    // but has 4 bytes left, so " te" and the terminator are kept and the dump ends.
    auto put = [&](int r) -> bool {
        if (r < 0) {
            // A formatting error empties the whole text, so a caller does not get a partial dump
            // from it.
            buffer[0] = 0;
            return false;
        }
        if (r >= size - pos) {
            buffer[size - 1] = 0;
            return false;
        }
        // Since r is below size - pos, pos stays below size and the next call has room for at
        // least the terminator.
        pos += r;
        return true;
    };
    for (const Reg& r : regs)
        if (!put(std::snprintf(buffer + pos, static_cast<size_t>(size - pos), " %s %llx", r.name, r.value))) return;
    for (int i = 0; i < 16; ++i)
        if (!put(std::snprintf(buffer + pos, static_cast<size_t>(size - pos), " gp0_cmd_buf%d %08x", i, gp0_cmd_buf[i])))
            return;
    // Comes last, so a dump without a final newline was cut short or failed.
    put(std::snprintf(buffer + pos, static_cast<size_t>(size - pos), "\n"));
}
