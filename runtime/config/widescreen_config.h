// The [widescreen] part of game.toml as plain data: the switches, the guest sites the widescreen
// engine may adjust, and the records of its site tables. Addresses are kept as written; only the
// readers' duplicate rules reduce them to physical addresses.
#pragma once

#include <array>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

// One [[widescreen.signed_x_bound]] entry: LUI, or ADDIU/ORI from $zero, loading a signed edge.
struct WidescreenSignedBoundSite {
    u32 address = 0;
    u32 expected = 0;
};

// One [[widescreen.cull.masked_reject]] entry: BNE reg,$zero or BLTZ reg tested through a mask.
struct WidescreenMaskedRejectSite {
    u32 address = 0;
    u32 expected = 0;
    u32 reject_mask = 0;
};

// One [[widescreen.cull.packed_x]] entry: SLTU on packed screen X values.
struct WidescreenPackedXSite {
    u32 address = 0;
    u32 expected = 0;
};

// One [[widescreen.cull.keep]] entry: a set-on-less-than whose result is forced.
struct WidescreenCullKeepSite {
    u32 address = 0;
    u32 expected = 0;
    u32 result = 0;  // 0 or 1
};

// One [[widescreen.cull.scale]] entry: SLT/SLTU with one operand scaled to the wide half extent.
struct WidescreenCullScaleSite {
    u32 address = 0;
    u32 expected = 0;
    u32 operand = 0;      // 0: rs, 1: rt
    u32 half_extent = 0;  // 1..1024
};

// One [[widescreen.cull.angle]] entry: ADDI/ADDIU rt,$zero,imm loading an angle constant.
struct WidescreenAngleSite {
    u32 address = 0;
    u32 expected = 0;
};

// One [[widescreen.cull.sxy]] entry: an AND fold of per-vertex screen flags and its branch.
struct WidescreenSxyCullSite {
    u32 kind = 0;                     // vertex count: 3 (tri) or 4 (quad)
    std::vector<u32> fold_addresses;  // strictly increasing, one segment
    std::vector<u32> fold_expected;
    std::vector<u32> vertex_regs;  // 1..31, distinct
    u32 consumer_address = 0;
    u32 consumer_expected = 0;
};

// One [[widescreen.cull.aspect_cone.sites]] entry: signed SLT or SLTI against a cone threshold.
struct WidescreenAspectConeSite {
    u32 address = 0;
    u32 expected = 0;
    i32 cosine_threshold = 0;  // 1..1023
    u32 object_reg = 0;
    u32 x_reg = 0;
    u32 z_reg = 0;
    u32 y_reg = 0;
    bool queue_guard = true;
};

struct GameWidescreenConfig {
    std::vector<u32> sprite_tag_funcs;
    u32 sprite_anchor_addr = 0;
    bool hud_sprt_squash = false;
    bool auto_ui_squash = false;
    bool auto_ui_anchor = false;  // true: "in_place", false: "edges"
    bool auto_ui_size = false;    // true: "proportional", false: "original"
    bool full_2d = false;
    bool gte_game_mode = false;
    bool precise_nclip = false;
    u32 gameplay_state_addr = 0;
    std::vector<u32> gameplay_state_values;
    bool native_wide = true;
    bool nw_hud_corners = false;
    u32 nw_left_hud_packet_lo = 0;
    u32 nw_left_hud_packet_hi = 0;
    bool nw_backdrop = false;
    bool clear_reveal = false;
    bool nw_flat_backdrop = false;
    bool nw_phase_backdrop = false;
    bool nw_textured_edges = false;
    i32 nw_textured_edge_scale = 0;  // percent: 0 (none given) or 100..400
    bool nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> signed_x_bound;
    bool offer = true;
    bool offer_ultrawide = false;
    bool adaptive_view = false;

    struct Cull {
        std::vector<u32> bias_sites;
        std::vector<u32> bias_lower_sites;
        std::vector<u32> range_sites;
        std::vector<u32> a1_sites;
        std::vector<u32> screen_x_sites;
        std::vector<u32> slti_sites;
        std::vector<u32> slti_lower_sites;
        std::vector<u32> bltz_sites;
        std::vector<u32> negsub_sites;
        std::vector<u32> vxrange_sites;
        std::vector<u32> depth_sites;
        std::vector<u32> plane_nx_sites;
        std::vector<u32> xclip_load_sites;
        std::vector<u32> nclip_keep_sites;
        std::vector<u32> nclip_exact_sites;
        std::vector<u32> branch_keep_sites;
        std::vector<u32> bgez_sites;
        std::vector<u32> clip_edge_x_load_sites;

        u32 clip_edge_width = 0;  // 0: the engine's own default
        u32 guard_pixels = 0;
        u32 activation_guard_pixels = 0;
        // Hexadecimal like every other list: 320 and 321, 224 and 241.
        std::vector<u32> screen_w_imms{0x140, 0x141};
        std::vector<u32> screen_h_imms{0xE0, 0xF1};
        bool auto_screen_x = false;
        bool auto_backdrop = false;

        std::vector<WidescreenMaskedRejectSite> masked_reject;
        std::vector<WidescreenPackedXSite> packed_x;
        std::vector<WidescreenCullKeepSite> keep;
        std::vector<WidescreenSxyCullSite> sxy;
        std::vector<WidescreenCullScaleSite> scale;
        std::vector<WidescreenAngleSite> angle;

        struct AspectCone {
            u32 forward_addr = 0;
            std::array<u32, 3> forward_offsets{0, 2, 4};  // X, Z, Y
            u32 object_type_offset = 0;
            u32 object_reg = 0;
            u32 x_reg = 0;
            u32 z_reg = 0;
            u32 y_reg = 0;
            u32 hysteresis_pixels = 0;
            u32 queue_reserve = 0;
            std::array<u32, 3> queue_count_addrs{};
            std::array<u32, 3> queue_capacities{};
            std::array<u32, 3> queue_type_masks{};
            std::vector<WidescreenAspectConeSite> sites;
        } aspect_cone;
    } cull;

    struct Bg2d {
        u32 count_site = 0;
        u32 startcol_site = 0;
        u32 startx_site = 0;
        u32 stream_left_site = 0;
        u32 stream_right_site = 0;
        u32 bufbase_site = 0;
        u32 cap_site = 0;
        u32 layer_base = 0x800971F8;
        u32 ring_base = 0x800A21B8;
        u32 map_size_addr = 0x800CD338;
        u32 layer_stride_addr = 0x8008EC10;
        u32 ring_cols = 64;  // a power of two
        u32 layer_count = 3;
        u32 layer_struct_stride = 84;
        u32 packet_cap = 1000;
        u32 init_func = 0;
    } bg2d;

    struct Backdrop {
        std::vector<u32> x_sites;
        std::vector<u32> unsquash_funcs;
    } backdrop;

    struct Dome {
        std::vector<u32> call_sites;
    } dome;
};

}  // namespace HalcyneV4
