// The runtime option blocks of game.toml. A member `has_<key>` is true exactly when `<key>` was
// read and accepted, so a later layer (settings.toml, the command line) overrides only what it
// states.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

// One guest-RAM condition of the guest cycle scale.
struct CycleScaleGatePredicate {
    u32 addr = 0;  // main RAM, aligned to size
    u32 size = 4;  // 1, 2 or 4 bytes
    u32 mask = 0xFFFFFFFF;
    u32 value = 0;
};

struct RuntimeConfig {
    struct LanguageOption {
        std::string code;   // never empty
        std::string label;  // the code when none is given
    };

    // A route of sectors served ahead of the drive once its arming sector is read.
    struct WarmCdRoute {
        i32 arm_lba = 0;
        std::vector<i32> lbas;  // 1..64 sectors
        i32 instant_max_per_frame = 32;
    };

    bool has_debug_port = false;
    u16 debug_port = 0;
    std::string language = "en";
    std::vector<LanguageOption> languages;
    bool has_window_title = false;
    std::string window_title;
    bool has_controller = false;
    std::string controller;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_disc_speed = false;
    std::string disc_speed;
    bool has_instant_max_per_frame = false;
    u32 instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;
    bool fast_boot = false;
    bool dazedude = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;
    bool turbo_loads = false;
    bool has_turbo_loads = false;
    bool offer_turbo_loads = false;
    bool has_offer_turbo_loads = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    bool idle_skip_store_counters = false;
    std::vector<u32> idle_skip_store_counter_sites;
    bool has_overlay_autocompile_cmd = false;
    std::string overlay_autocompile_cmd;
    bool has_overlay_autocompile_cmd_tcc = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool has_overlay_region_floor = false;
    u32 overlay_region_floor = 0;
    std::vector<u32> overlay_native_block;
    bool has_quendle_timing = false;
    std::string quendle_mode = "stock";
    i32 quendle_extra_early = 0;
    i32 quendle_extra_late = 0;
    i32 supersampling = 1;
    i32 depth24_trailing_margin = 8;
    i32 internal_resolution = 0;  // request value; 0 = not set
    bool dynamic_resolution = false;
    i32 dynamic_resolution_min = 720;
    i32 resolution_reference_lines = 240;
    i32 match_display_max_lines = 0;
    i32 supersample_disable_at_lines = 0;
    i32 window_width = 0;
    bool antialiasing = true;
    i32 antialiasing_mode = 0;  // 0 off, 1 fxaa, 2 fxaa_hq
    float bloom = 0.0f;
    std::filesystem::path post_shader;
    i32 supersample = 1000;     // thousandths
    i32 texture_filtering = 0;  // 0 nearest, 1 bilinear, 3 xbr
    i32 fmv_filter = 0;         // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    i32 renderer = 1;           // 0 software, 1 opengl, 2 vulkan
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool has_pgxp_tolerance = false;
    bool pgxp_position_fallback = true;
    bool has_pgxp_position_fallback = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    i32 texture_lod = 0;  // 0 off, 1 mipmap
    i32 anisotropic_filtering = 1;
    bool accurate_blending = true;
    i32 dithering = 1;  // 0 off, 1 on, 2 fine
    bool pgxp_color_correction = false;
    i32 pgxp_seam = 0;  // 0 off, 1 fine, 2 wide
    double pgxp_depth_threshold = 4096.0;
    bool pgxp_mod_only = false;
    bool offer_vulkan = false;
    bool offer_render_pipeline = true;
    bool quick_controls = false;
    bool texture_window_batching = false;
    bool render_thread = false;
    bool frame_generation = false;
    i32 frame_generation_method = 0;  // 0 redraw, 1 reprojection
    i32 guest_cycle_scale = 1;
    bool guest_cycle_scale_gated = false;
    bool guest_cycle_scale_batch = false;
    std::vector<CycleScaleGatePredicate> guest_cycle_scale_gate;
    bool present_thread = false;
    bool low_latency_input = true;
    i32 vsync = 1;  // 1 on, 0 off, -1 adaptive, 2 vrr
    bool frame_interpolation = false;
    i32 frame_interpolation_fps = 0;  // 0: the display's rate
    bool offer_frame_interpolation = true;
    i32 crt_filter = 0;  // 0 raw, 1 crt, 2 composite, 3 trinitron
    bool scanlines = false;
    double scanline_strength = 0.5;
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    u32 fmv_skip_total_table = 0;
    u32 fmv_skip_movie_id = 0;
    u32 fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    i32 fmv_skip_no_xa_hold = 4;  // vblanks
    i32 aspect_ratio_w = 4;
    i32 aspect_ratio_h = 3;
    i32 buffer_ms = 180;
    bool spu_hq = false;
    bool has_pad_modes = false;
    i32 p1_mode = 1;  // 1 analog, 2 digital
    i32 p2_mode = 1;
    bool has_p1_device = false;
    bool has_p2_device = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool has_deadzone = false;
    i32 deadzone = 0;
    bool has_multitap_port = false;
    i32 multitap_port = 1;
    std::string direct_shortcut;
    std::string direct_shortcut_button;
    bool select_shortcuts = true;
    bool jogcon_force_feedback = false;  // [controller] experimental_jogcon_force_feedback
    bool experimental_jogcon_force_feedback_invert = false;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_multitap = false;
    bool multitap = true;
    bool legacy_pad_config = false;
    bool has_anti_deadzone = false;
    i32 anti_deadzone = 0;
};

// Copies into `base` every member whose present flag is set in `layer` (with its flag); members
// the layer does not state keep the base's value.
void merge_present(RuntimeConfig& base, const RuntimeConfig& layer);

// Pad-mode words: "analog" 1, "digital" 2 (any letter case), "hybrid" throws, others `fallback`.
i32 pad_mode_from_string(const std::string& text, i32 fallback);
const char* pad_mode_to_string(i32 code);

// "W:H" with W and H 1..99, no narrower than 4:3 and no wider than 32:9. The outputs are
// written only on success.
bool parse_aspect_ratio(const std::string& text, i32& width, i32& height);

}  // namespace HalcyneV4
