// Start-up: game.toml found, loaded and handed to the modules that own each behaviour.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/game_config.h"
#include "runtime/config/overlay_config_hash.h"
#include "runtime/cpu/vsync_query.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/controller_options.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/host/settings_env.h"
#include "runtime/host/sw_present.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/game_config_receivers.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

namespace fs = std::filesystem;

// Turns game.toml into the state a run starts from. The public step picks the file, clears the
// settings layers, reads part of the environment, loads the configuration and gives it to
// hand_off, which works through it in a fixed order. Values leave by three routes:
// PsxStartupValues for the later steps, globals of other modules, and the receivers table. Run
// settings first pass through the layered record, so a changed layer has to be committed before
// its effect is read back. Finding no game.toml is a valid outcome; a failed load ends the program
// with 3.
int g_force_digital_pads = 0;
int g_turbo_audio_sink_config_enabled = 0;
int g_video_win_w = 0;
int g_video_geometry_correction = 0;
int g_video_perspective_texturing = 0;
int g_video_pgxp_cpu_mode = 0;
int g_video_pgxp_preserve_projection = 0;
int g_video_pgxp_mod_only = 0;
int g_video_pgxp_depth_buffer = 0;
int g_video_pgxp_color_correction = 0;
int g_video_pgxp_seam = 0;
bool g_video_pgxp_tolerance_set = false;
bool g_video_pgxp_position_fallback_set = false;
int g_video_fmv_chroma = 0;
int g_video_texture_lod = 0;
int g_launcher_quick_controls = 0;
int g_launcher_vulkan_available = 0;
int g_netplay_local_viewport_aspect = 0;
int g_netplay_content_negotiation = 0;
int g_ws_auto_ui_proportional_cfg = 0;

namespace {

using HalcyneV4::GameConfig;
using HalcyneV4::RuntimeConfig;

// The required TOC fingerprint of a shared session lives as long as the run.
std::string s_required_disc_fp;

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The receivers take their list lengths as int.
int count_of(size_t n) { return static_cast<int>(n); }

}  // namespace

void psx_put_run_environment(SettingSection section) {
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        const SettingInfo& info = setting_info(id);
        // A row is read only if it has both a game.toml key and an environment variable. The value
        // lands in the command-line layer, above game.toml's, so replacing the title layer later
        // does not lose it.
        if (info.section == section && info.game_key && info.env) settings_read_env(id);
    }
}

namespace {

// This step empties the layers and then fills the command-line one from the environment alone, so
// at this point that source means an environment variable.
bool from_environment(SettingId id) { return settings_source_of(id) == SettingsLayer::command_line; }

// The guest-RAM reader of the cycle-scale gate: `count` bytes at `position` (wrapped to RAM),
// little-endian.
u32 gcs_gate_read_ram(u32 position, u32 count) {
    // Before guest RAM exists, and for a zero count, the gate reads 0 instead of touching memory.
    if (!g_psx_ram || g_psx_ram_size == 0 || count == 0) return 0;
    u32 value = 0;
    // Each byte's address is masked separately, so a read across the end of RAM continues at its
    // start. Counts above 4 read four bytes. With bytes 0x34, 0x12 and a count of 2 the result is
    // 0x1234.
    for (u32 i = 0; i < count && i < 4; ++i) value |= static_cast<u32>(g_psx_ram[(position + i) & g_psx_ram_mask]) << (8 * i);
    return value;
}

// SDL gamepad button names, in button order.
constexpr const char* k_pad_buttons[] = {
    "south",       "east",   "west",   "north",    "back",    "guide", "start",     "leftstick",  "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2",
    "paddle3",     "paddle4", "touchpad", "misc2", "misc3",   "misc4", "misc5",     "misc6",
};

bool same_ci(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both names must end together; otherwise "dp" would match "dpup".
    return !a[i] && i == b.size();
}

// 0..25, or -1 for a name SDL would not recognise. "a", "b", "x" and "y" are the face buttons.
int pad_button_from_name(const std::string& name) {
    // Tried before the main table, and placed so that the indices agree with it: "a" gives 0 like
    // "south", and "y" gives 3 like "north".
    static constexpr const char* k_faces[] = {"a", "b", "x", "y"};
    for (int i = 0; i < 4; ++i)
        if (same_ci(k_faces[i], name)) return i;
    for (int i = 0; i < count_of(std::size(k_pad_buttons)); ++i)
        if (same_ci(k_pad_buttons[i], name)) return i;
    return -1;
}

// Exact and case-sensitive, unlike the button names. The order has to match k_hotkey_pad_ids,
// which is indexed with the result.
int hotkey_index(const std::string& name) {
    static constexpr const char* k_hotkeys[] = {"rewind", "save_state_menu", "fast_forward", "fast_forward_toggle"};
    for (int i = 0; i < 4; ++i)
        if (name == k_hotkeys[i]) return i;
    return -1;
}

// The shortcut pads by hotkey index.
constexpr SettingId k_hotkey_pad_ids[] = {SettingId::hotkeys_rewind_pad, SettingId::hotkeys_save_state_menu_pad,
                                          SettingId::hotkeys_fast_forward_pad,
                                          SettingId::hotkeys_fast_forward_toggle_pad};

// Order of choice: the path from the command line, then the regional backend's file, then a search
// for "game.toml". An empty result with `fatal` clear means a run without a game configuration.
fs::path find_game_config(const PsxStartupRequest& req, const char* argv0, bool* fatal) {
    *fatal = false;
    if (req.game_config_path) {
        fs::path p(*req.game_config_path);
        if (HalcyneV4::host_path_is_absolute(p)) return p;
        fs::path found = resolve_existing_runtime_path(req.game_config_path->c_str(), argv0);
        // A named file that cannot be found is returned as it was given. An empty path would look
        // like a run without game.toml, and the user's request would be dropped silently.
        return found.empty() ? p : found;
    }
    if (!HalcyneV4::regional::root().empty()) {
        fs::path p = HalcyneV4::regional::self().parent_path() / "game.toml";
        std::error_code ec;
        // A regional backend has to have its game.toml beside it. Unlike the general search, a
        // missing file here stops the program.
        if (!fs::is_regular_file(p, ec)) {
            std::fputs("Missing regional backend game.toml\n", stderr);
            *fatal = true;
            return {};
        }
        return p;
    }
    return resolve_existing_runtime_path("game.toml", argv0);
}

// The disc a shared session expects: the game's description.
void hand_off_netplay(const GameConfig& c) {
    const GameConfig::Netplay& n = c.netplay;
    // Reset first, so that fields not assigned below hold no values from an earlier call.
    g_netplay_disc_expect = {};
    g_netplay_disc_expect.require_full_cue = n.require_cue;
    g_netplay_disc_expect.track_count = n.required_tracks;
    g_netplay_disc_expect.check_leadout = n.has_required_leadout_lba;
    g_netplay_disc_expect.leadout = static_cast<u32>(n.required_leadout_lba);
    // The expectation stores a raw pointer, and the GameConfig is gone once the step returns, so
    // the text is copied to the static string first. Assigning that string again may move its
    // buffer; the pointer and length must then be set again too.
    s_required_disc_fp = n.required_disc_fp;
    g_netplay_disc_expect.fingerprint = s_required_disc_fp.c_str();
    g_netplay_disc_expect.fingerprint_len = s_required_disc_fp.size();
}

// The local view of a shared session and content negotiation; the width sites and the state
// gate are the game's.
void apply_netplay_view(const Settings::NetplayView& s, const GameConfig::Netplay& n, const PsxGameConfigReceivers& r) {
    // Any value other than "vertical_split" means no split.
    const bool split = s.local_viewport == "vertical_split";
    g_netplay_local_viewport = split ? 1 : 0;
    const std::string& a = s.local_viewport_aspect;
    // An unknown or empty aspect ends as 0, none. The numbers are those documented at the global's
    // declaration.
    g_netplay_local_viewport_aspect = a == "16:9" ? 1 : a == "21:9" ? 2 : a == "fixed" ? 4 : a == "adaptive" ? 3 : 0;
    r.ws_local_viewport_width_sites(n.local_viewport_width_sites.data(), count_of(n.local_viewport_width_sites.size()));
    const bool projection = s.local_viewport_renderer == "projection";
    g_netplay_local_viewport_projection = projection ? 1 : 0;
    // The native wide view is for a split that is not drawn by projection: split with "projection"
    // gives 0, split with any other renderer gives 1.
    r.ws_local_viewport_native_wide(split && !projection ? 1 : 0);
    r.ws_local_viewport_state_gate(n.local_viewport_state_addr, n.local_viewport_state_values.data(),
                                   count_of(n.local_viewport_state_values.size()));

    const PSXModNetplayProfile* profile = r.mod_netplay_profile();
    // A mod profile with a settings package turns negotiation on even when the setting is off. The
    // profile may be null, hence the test before it is read.
    const bool negotiate = s.content_negotiation || (profile && profile->settings_package);
    g_netplay_content_negotiation = negotiate ? 1 : 0;
    r.mod_content_negotiation(negotiate);
}

void hand_off_discs(const GameConfig& c, PsxStartupValues& v) {
    v.discs = c.discs;
    // Both maps are rebuilt from scratch, so no disc of an earlier configuration stays behind.
    g_disc_serials.clear();
    g_disc_netplay_fps.clear();
    for (size_t i = 0; i < c.discs.size(); ++i) {
        // The key is the file name without folder and extension, in upper case: "discs/Game.cue"
        // becomes "GAME". Two discs with the same stem share one entry, and the later one wins.
        const std::string stem = uppercase_ascii(c.discs[i].stem().string());
        // Serials and fingerprints are matched to discs by position. Either list may be shorter
        // than the disc list or hold empty entries; such a disc simply gets no map entry.
        if (i < c.disc_serials.size() && !c.disc_serials[i].empty()) g_disc_serials[stem] = c.disc_serials[i];
        if (i < c.netplay.required_disc_fps.size() && !c.netplay.required_disc_fps[i].empty())
            g_disc_netplay_fps[stem] = c.netplay.required_disc_fps[i];
    }
    // The first listed disc starts as the current one. With an empty list the value already in `v`
    // stays.
    if (!v.discs.empty()) v.current_disc = v.discs.front();
}

// The turbo audio sink and the idle skip; the audited sites are the game's.
void apply_pacing(const Settings::Pacing& s, const RuntimeConfig& rc, const PsxGameConfigReceivers& r) {
    // This can only switch the sink on; a false setting leaves both globals as they were.
    if (s.turbo_audio_sink) {
        g_turbo_audio_sink_config_enabled = g_turbo_audio_sink_enabled = 1;
        std::printf("halcyne: turbo_audio_sink enabled (opt-in)\n");
    }
    const bool idle_env = from_environment(SettingId::pacing_idle_skip);
    const bool ext_env = from_environment(SettingId::pacing_idle_skip_store_counters);
    g_idle_skip_enabled = s.idle_skip ? 1 : 0;
    r.idle_skip_host_writer(psx_host_write_word);
    r.idle_skip_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    g_idle_skip_ext = s.idle_skip_store_counters ? 1 : 0;
    r.idle_skip_store_counter_sites(rc.idle_skip_store_counter_sites.data(),
                                    count_of(rc.idle_skip_store_counter_sites.size()));
    // A negative answer means that no wait family was selected by the build, and the sites listed
    // in game.toml count. Zero or more is the number of sites of the selected family.
    const int family = r.idle_wait_configure();
    std::printf("halcyne: idle_skip %s%s\n", g_idle_skip_enabled ? "enabled" : "disabled",
                family >= 0 ? " (build-selected wait family)" : idle_env ? " (environment override)" : "");
    if (g_idle_skip_enabled && g_idle_skip_ext) {
        // With 5 listed sites, a family of 3 reports 3, a family of 0 reports 0 and a family of -1
        // reports 5.
        const size_t n = family > 0 ? static_cast<size_t>(family)
                         : family < 0 ? rc.idle_skip_store_counter_sites.size()
                                      : 0;
        std::printf("halcyne: idle_skip store-counter loops on%s, %zu audited site(s)%s\n",
                    ext_env ? " (environment override)" : "", n, n == 0 ? " -- none listed, so nothing is skipped" : "");
    }
}

// The renderers' state: resolution, post effects, filters and PGXP.
void apply_render(const Settings::Render& s, const PsxGameConfigReceivers& r) {
    g_video_scale = g_title_scale = s.supersampling;
    g_video_depth24_trailing_margin = s.depth24_trailing_margin;
    g_video_internal_res = s.internal_resolution;
    // An internal resolution of -2 turns dynamic resolution on even when its own switch is off.
    g_video_dynres = (s.dynamic_resolution || s.internal_resolution == -2) ? 1 : 0;
    g_video_dynres_min = s.dynamic_resolution_min;
    g_video_ref_lines = s.resolution_reference_lines;
    g_video_match_max_lines = s.match_display_max_lines;
    g_video_ss_disable_at_lines = s.supersample_disable_at_lines;
    // Built from the globals assigned just above, so it has to stay below them.
    g_title_resolution = {g_video_internal_res, g_video_dynres, g_video_dynres_min, s.supersample};
    g_video_aa = s.antialiasing ? 1 : 0;
    g_video_post_aa = s.antialiasing_mode;
    g_video_bloom = s.bloom;
    g_video_post_shader = s.post_shader;
    g_video_ss_milli = s.supersample;
    g_video_texfilter = s.texture_filtering;
    g_video_fmv_filter = s.fmv_filter;
    g_video_geometry_correction = s.geometry_correction ? 1 : 0;
    g_video_perspective_texturing = s.perspective_texturing ? 1 : 0;
    g_video_pgxp_cpu_mode = s.pgxp_cpu_mode ? 1 : 0;
    g_video_pgxp_tolerance = static_cast<float>(s.pgxp_tolerance);
    // The value alone cannot show whether someone asked for it, as a stated value may equal the
    // default. The flag records that some layer above the defaults set it; the position fallback
    // below works the same way.
    g_video_pgxp_tolerance_set = settings_source_of(SettingId::render_pgxp_tolerance) != SettingsLayer::defaults;
    g_video_pgxp_position_fallback = s.pgxp_position_fallback ? 1 : 0;
    g_video_pgxp_position_fallback_set =
        settings_source_of(SettingId::render_pgxp_position_fallback) != SettingsLayer::defaults;
    g_video_pgxp_preserve_projection = s.pgxp_preserve_projection ? 1 : 0;
    g_video_pgxp_mod_only = s.pgxp_mod_only ? 1 : 0;
    g_video_pgxp_depth_buffer = s.pgxp_depth_buffer ? 1 : 0;
    g_video_pgxp_color_correction = s.pgxp_color_correction ? 1 : 0;
    g_video_pgxp_seam = s.pgxp_seam;
    g_video_pgxp_depth_threshold = static_cast<float>(s.pgxp_depth_threshold);
    g_video_fmv_chroma = s.fmv_chroma_smoothing ? 1 : 0;
    g_video_texture_lod = s.texture_lod;
    g_video_aniso = s.anisotropic_filtering;
    g_video_accurate_blending = s.accurate_blending ? 1 : 0;
    g_video_dithering = s.dithering;
    g_video_scanline_strength = static_cast<float>(s.scanline_strength);
    g_video_scanlines = s.scanlines;
    g_video_screen = s.crt_filter;
    r.gl_texture_window_batching(s.texture_window_batching ? 1 : 0);
}

// The guest cycle scale; its RAM gate is the game's.
void apply_timing(const Settings::Timing& s, const RuntimeConfig& rc, const PsxGameConfigReceivers& r) {
    r.gcs_set_gated(s.guest_cycle_scale_gated ? 1 : 0);
    g_psx_gcs_batch = s.guest_cycle_scale_batch ? 1 : 0;
    // Predicates are added one by one, so the gate is emptied first; otherwise those of an earlier
    // call would remain in it.
    r.gcs_ram_gate_clear();
    r.gcs_set_ram_reader(gcs_gate_read_ram);
    size_t predicates = 0;
    for (const HalcyneV4::CycleScaleGatePredicate& p : rc.guest_cycle_scale_gate) {
        // At most eight predicates are passed on. At the ninth the counter reads 8 and the loop
        // ends without a message.
        if (predicates++ == 8) break;
        r.gcs_ram_gate_add(p.addr, p.size, p.mask, p.value);
    }
    // Set once the gate and its RAM reader are in place, so the scale does not take effect ahead
    // of its conditions.
    r.gcs_set(static_cast<u32>(s.guest_cycle_scale));
    // The report uses the scale the receiver answers with, not the requested one, and stays silent
    // at 1. A scale of 2 prints that instructions charge 1/2 of their cycles.
    const u32 scale = r.gcs_config();
    if (scale != 1) {
        std::fprintf(stderr,
                     "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                     "VBlank/timers/CD/SPU/DMA unchanged)\n",
                     scale, rc.guest_cycle_scale_gate.empty() ? "" : ", RAM gate",
                     s.guest_cycle_scale_gated ? ", mod gate" : "", scale);
    }
}

void hand_off_widescreen(const GameConfig& c, const PsxGameConfigReceivers& r) {
    const HalcyneV4::GameWidescreenConfig& w = c.widescreen;
    const auto& cull = w.cull;
    g_ws_sprite_anchor_addr = w.sprite_anchor_addr;
    g_ws_hud_sprt_squash = w.hud_sprt_squash ? 1 : 0;
    r.ws_auto_ui_squash(w.auto_ui_squash ? 1 : 0);
    r.ws_auto_ui_in_place(w.auto_ui_anchor ? 1 : 0);
    // Kept in a global as well as handed to the receiver, since the header makes the configured
    // choice available to other modules.
    g_ws_auto_ui_proportional_cfg = w.auto_ui_size ? 1 : 0;
    r.ws_auto_ui_proportional(g_ws_auto_ui_proportional_cfg);
    r.ws_full_2d(w.full_2d ? 1 : 0);
    const auto& b = w.bg2d;
    // Filled by position: the order here must follow the field order of GpuWsBg2d. Two swapped
    // values of the same type would still compile and send the wrong addresses.
    const GpuWsBg2d bg2d = {b.count_site,    b.startcol_site, b.startx_site,        b.stream_left_site,
                            b.stream_right_site, b.bufbase_site, b.cap_site,          b.layer_base,
                            b.ring_base,     b.map_size_addr, b.layer_stride_addr,   b.ring_cols,
                            b.layer_count,   b.layer_struct_stride, b.packet_cap,     b.init_func};
    r.ws_bg2d(&bg2d);
    r.ws_gte_game_mode(w.gte_game_mode ? 1 : 0);
    r.ws_precise_nclip(w.precise_nclip ? 1 : 0);
    r.ws_gameplay_state_gate(w.gameplay_state_addr, w.gameplay_state_values.data(),
                             count_of(w.gameplay_state_values.size()));
    g_ws_native_wide = w.native_wide;
    r.ws_nw_hud_corners(w.nw_hud_corners ? 1 : 0);
    r.ws_nw_left_hud_packet_range(w.nw_left_hud_packet_lo, w.nw_left_hud_packet_hi);
    r.ws_nw_backdrop(w.nw_backdrop ? 1 : 0);
    r.ws_nw_flat_backdrop(w.nw_flat_backdrop ? 1 : 0);
    r.ws_nw_phase_backdrop(w.nw_phase_backdrop ? 1 : 0);
    r.ws_nw_textured_edges(w.nw_textured_edges ? 1 : 0, w.nw_textured_edge_scale);
    // Inverted on purpose: asking for the full mirror turns the fast path off.
    r.gl_wide_fast(w.nw_full_mirror ? 0 : 1);

    // The site tables.
    {
        std::vector<u32> a, e;
        // Records are split into parallel arrays for the receiver, where one index describes one
        // site across them. Each pass must therefore push to every array; the blocks below follow
        // the same pattern.
        for (const auto& s : w.signed_x_bound) a.push_back(s.address), e.push_back(s.expected);
        r.ws_signed_x_bound_sites(a.data(), e.data(), count_of(a.size()));
    }
    r.ws_clear_reveal(w.clear_reveal ? 1 : 0);
    r.ws_cull_guard_pixels(cull.guard_pixels);
    r.ws_activation_guard_pixels(cull.activation_guard_pixels);
    r.ws_explicit_cull_sites(cull.bias_sites.data(), count_of(cull.bias_sites.size()), cull.slti_sites.data(),
                             count_of(cull.slti_sites.size()), cull.range_sites.data(),
                             count_of(cull.range_sites.size()));
    r.ws_slti_lower_cull_sites(cull.slti_lower_sites.data(), count_of(cull.slti_lower_sites.size()));
    r.ws_bias_lower_cull_sites(cull.bias_lower_sites.data(), count_of(cull.bias_lower_sites.size()));
    r.ws_negsub_cull_sites(cull.negsub_sites.data(), count_of(cull.negsub_sites.size()));
    r.ws_vxrange_cull_sites(cull.vxrange_sites.data(), count_of(cull.vxrange_sites.size()));
    r.ws_depth_cull_sites(cull.depth_sites.data(), count_of(cull.depth_sites.size()));
    r.ws_plane_nx_sites(cull.plane_nx_sites.data(), count_of(cull.plane_nx_sites.size()));
    r.ws_xclip_load_sites(cull.xclip_load_sites.data(), count_of(cull.xclip_load_sites.size()));
    r.ws_branch_cull_sites(cull.bltz_sites.data(), count_of(cull.bltz_sites.size()), cull.bgez_sites.data(),
                           count_of(cull.bgez_sites.size()), cull.branch_keep_sites.data(),
                           count_of(cull.branch_keep_sites.size()));
    // The edge width is the explicit one when nonzero, else the first screen-width immediate, else
    // 320. With a width of 0 and immediates 368 and 384 the result is 368.
    const u32 edge_width = cull.clip_edge_width      ? cull.clip_edge_width
                           : !cull.screen_w_imms.empty() ? cull.screen_w_imms.front()
                                                         : 320;
    r.ws_clip_edge_x_load_sites(cull.clip_edge_x_load_sites.data(), count_of(cull.clip_edge_x_load_sites.size()),
                                edge_width);
    {
        std::vector<u32> a, e, res;
        for (const auto& s : cull.keep) a.push_back(s.address), e.push_back(s.expected), res.push_back(s.result);
        r.ws_cull_keep_sites(a.data(), e.data(), res.data(), count_of(a.size()));
    }
    {
        std::vector<GpuWsSxySite> sites;
        for (const auto& s : cull.sxy) {
            // No more than 64 of these sites are passed on; later ones are dropped in file order.
            if (sites.size() == 64) break;
            GpuWsSxySite g{};
            // Zeroed so that slots not given by the file read as 0.
            g.kind = s.kind;
            // The target has four slots per list. Shorter lists leave the rest at 0, and a fifth
            // entry is ignored. Each list is tested on its own because their lengths may differ.
            for (size_t i = 0; i < 4; ++i) {
                if (i < s.fold_addresses.size()) g.fold_addresses[i] = s.fold_addresses[i];
                if (i < s.fold_expected.size()) g.fold_expected[i] = s.fold_expected[i];
                if (i < s.vertex_regs.size()) g.vertex_regs[i] = s.vertex_regs[i];
            }
            g.consumer_address = s.consumer_address;
            g.consumer_expected = s.consumer_expected;
            sites.push_back(g);
        }
        r.ws_sxy_cull_sites(sites.data(), count_of(sites.size()));
    }
    {
        std::vector<u32> a, e;
        for (const auto& s : cull.packed_x) {
            // Limited to 256 sites, as is the masked-reject table below; the first 256 in file
            // order are kept.
            if (a.size() == 256) break;
            a.push_back(s.address), e.push_back(s.expected);
        }
        r.ws_packed_x_sites(a.data(), e.data(), count_of(a.size()));
    }
    {
        std::vector<u32> a, e, m;
        for (const auto& s : cull.masked_reject) {
            if (a.size() == 256) break;
            a.push_back(s.address), e.push_back(s.expected), m.push_back(s.reject_mask);
        }
        r.ws_masked_reject_sites(a.data(), e.data(), m.data(), count_of(a.size()));
    }
    {
        std::vector<u32> a, e, h, o;
        for (const auto& s : cull.scale)
            a.push_back(s.address), e.push_back(s.expected), h.push_back(s.half_extent), o.push_back(s.operand);
        r.ws_cull_scale_sites(a.data(), e.data(), h.data(), o.data(), count_of(a.size()));
    }
    {
        std::vector<u32> a, e;
        for (const auto& s : cull.angle) a.push_back(s.address), e.push_back(s.expected);
        r.ws_angle_sites(a.data(), e.data(), count_of(a.size()));
    }
    {
        std::vector<PsxDrawDistanceClampSite> clamps;
        // Another positional fill: address, expected word, register, maximum.
        for (const auto& s : c.draw_distance.clamp) clamps.push_back({s.address, s.expected, s.reg, s.max});
        r.draw_distance_clamp_sites(clamps.data(), count_of(clamps.size()));
    }
    r.mod_immediate_sites(c.mod_immediate.sites.data(), count_of(c.mod_immediate.sites.size()));
    {
        const auto& ac = cull.aspect_cone;
        std::vector<GpuWsAspectConeSite> sites;
        // Positional as well, and the registers go object, x, z, y, with z before y.
        for (const auto& s : ac.sites)
            sites.push_back({s.address, s.expected, s.cosine_threshold, s.object_reg, s.x_reg, s.z_reg, s.y_reg,
                             s.queue_guard ? 1u : 0u});
        GpuWsAspectCone cone{};
        cone.forward_addr = ac.forward_addr;
        cone.object_type_offset = ac.object_type_offset;
        cone.object_reg = ac.object_reg;
        cone.x_reg = ac.x_reg;
        cone.z_reg = ac.z_reg;
        cone.y_reg = ac.y_reg;
        cone.hysteresis_pixels = ac.hysteresis_pixels;
        cone.queue_reserve = ac.queue_reserve;
        // The cone has exactly three forward offsets and three queues; a queue's address, capacity
        // and type mask share one index.
        for (int i = 0; i < 3; ++i) {
            cone.forward_offsets[i] = ac.forward_offsets[i];
            cone.queue_count_addrs[i] = ac.queue_count_addrs[i];
            cone.queue_capacities[i] = ac.queue_capacities[i];
            cone.queue_type_masks[i] = ac.queue_type_masks[i];
        }
        r.ws_aspect_cone(sites.data(), count_of(sites.size()), &cone);
    }

    // Step 21: the dome, the automatic hooks, screen-X culling, the immediates, the backdrop.
    r.gte_dome_sites(w.dome.call_sites.data(), count_of(w.dome.call_sites.size()));
    r.ws_auto_hooks(cull.auto_screen_x ? 1 : 0, cull.auto_backdrop ? 1 : 0);
    r.ws_cull_screen_x_sites(cull.screen_x_sites.data(), count_of(cull.screen_x_sites.size()));
    // Called when either list has entries, and then both are sent, one of them possibly empty.
    // With neither, the receiver is not called and keeps its state.
    if (!cull.screen_w_imms.empty() || !cull.screen_h_imms.empty())
        r.ws_cull_imms(cull.screen_w_imms.data(), count_of(cull.screen_w_imms.size()), cull.screen_h_imms.data(),
                       count_of(cull.screen_h_imms.size()));
    g_launcher_vulkan_available = c.video.offer_vulkan ? 1 : 0;
    if (!w.backdrop.x_sites.empty()) r.ws_backdrop_sites(w.backdrop.x_sites.data(), count_of(w.backdrop.x_sites.size()));
}

// The rows whose title value always reached the run, the parser's default when the file says
// nothing; the others reach it only when the file states them.
constexpr SettingId k_title_rows[] = {
    SettingId::video_renderer,          SettingId::video_fov_scale,
    SettingId::video_auto_skip_fmv,     SettingId::video_fast_boot,
    SettingId::video_bios_hle,          SettingId::video_aspect_ratio_w,
    SettingId::video_aspect_ratio_h,    SettingId::video_low_latency_input,
    SettingId::video_render_thread,     SettingId::video_present_thread,
    SettingId::video_frame_generation,  SettingId::video_frame_generation_method,
    SettingId::video_vsync,             SettingId::video_frame_interpolation,
    SettingId::video_frame_interpolation_fps, SettingId::controller_multitap,
    SettingId::controller_jogcon_force_feedback, SettingId::game_language,
};

// game.toml's values of one start-up section, from the record, where the run reads them.
void apply_title_section(SettingSection section, const PsxGameConfigReceivers& r, PsxStartupValues& v) {
    // A copy of the stated set: adding the rows below selects them for this call without marking
    // them as stated in the title's layer.
    SettingSet which = settings_layer_values(SettingsLayer::game_toml).stated;
    for (SettingId id : k_title_rows) which.set(static_cast<std::size_t>(id));
    // The request and argv0 stay null, which is how the section code recognises the game.toml step
    // for media rows.
    PsxSettingsApply how;
    how.layer = SettingsLayer::game_toml;
    how.multitap_analog = r.sio_multitap_analog;
    psx_apply_start_section(section, which, how, v);
}

// The title's shortcuts move the pads' defaults: its layer states the pads they move.
void hand_off_shortcuts(const Settings::Input& s) {
    SettingsValues& title = settings_layer(SettingsLayer::game_toml);
    // Pad code 0 means none, so without select shortcuts the title's layer explicitly states no
    // pad for these hotkeys. A layer above can still name one.
    if (!s.select_shortcuts) {
        g_title_select_shortcuts = 0;
        for (int i = 0; i < 3; ++i) setting_put<u32>(title, k_hotkey_pad_ids[i], 0);
    }
    // An empty name means the title has no direct shortcut, which is not worth a message.
    if (s.direct_shortcut.empty()) return;
    const int index = hotkey_index(s.direct_shortcut);
    const int button = pad_button_from_name(s.direct_shortcut_button);
    // Hotkey and button must both be known. If either is not, the direct shortcut is dropped as a
    // whole, so no half-set pair reaches the globals.
    if (index < 0 || button < 0) {
        std::fprintf(stderr, "halcyne: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                     s.direct_shortcut.c_str(), s.direct_shortcut_button.c_str());
        return;
    }
    g_title_direct_shortcut = index;
    g_title_direct_button = button;
    // The code is 1000 plus one bit for the button: "start" is index 6, giving 1000 + 64 = 1064.
    // Codes above 1000 are read as chords. Written after the zeros above, so a direct shortcut
    // holds even with select shortcuts off.
    setting_put<u32>(title, k_hotkey_pad_ids[index], 1000u + (1u << button));
}

// True when a layer above the built-in defaults supplied the value, even if it equals the default.
bool stated(SettingId id) { return settings_source_of(id) != SettingsLayer::defaults; }

// The title's shortcuts and pad policy; a value no layer states leaves its owner's as it is.
void apply_input(const Settings::Input& s, PsxStartupValues& v, const PsxGameConfigReceivers& r) {
    // The shortcuts edit the title's layer, so the commit has to come between this and applying
    // the hotkeys section; otherwise that section would still see the old pads.
    hand_off_shortcuts(s);
    settings_commit();
    apply_title_section(SettingSection::hotkeys, r, v);
    v.lock_mode = s.lock_mode;
    v.lock_device = s.lock_device;
    if (stated(SettingId::input_anti_deadzone)) controller_anti_deadzone = s.anti_deadzone;
    // The setting counts ports from 1 and the receiver from 0: 2 becomes 1, and anything else
    // becomes 0.
    if (stated(SettingId::input_multitap_port)) r.sio_multitap_port(s.multitap_port == 2 ? 1 : 0);
    r.sio_legacy_cfg(s.legacy_pad_config ? 1 : 0);
    g_jogcon_ffb_invert = s.experimental_jogcon_force_feedback_invert ? 1 : 0;
}

void hand_off_overlay_limits(const GameConfig& c, const RuntimeConfig& rc) {
    // Removes the segment bits of a guest address, so 0x80010000 and 0xA0010000 both become
    // 0x00010000.
    constexpr u32 k_phys = 0x1FFFFFFFu;
    const u32 end = (c.load_address + c.text_size) & k_phys;
    // The floor defaults to the end of the game's text: loaded at 0x80010000 with 0x90000 bytes,
    // it is 0xA0000. An end of 0x10000 or less, such as 0 from an empty configuration, leaves the
    // earlier floor.
    if (end > 0x10000) g_overlay_region_floor = end;
    const u32 low = c.load_address & k_phys;
    // Set only for an image that starts above 0x10000 and below the floor. A game loaded at
    // exactly 0x80010000 keeps the existing value. The test uses the floor as it stands here,
    // before the overrides below.
    if (low > 0x10000 && low < g_overlay_region_floor) g_text_image_lo = low;
    // An explicit floor counts only if its physical address is at least 0x10000; 0x8000, for
    // example, is ignored.
    if (rc.has_overlay_region_floor && (rc.overlay_region_floor & 0x1FFF0000u))
        g_overlay_region_floor = rc.overlay_region_floor & k_phys;
    // Read last, so it wins over the file. Base 0 accepts "0x" hexadecimal, a leading 0 for octal,
    // and decimal. Text that is not a number parses as 0 and is ignored by the same range test.
    if (const char* env = psx_env_str("PSX_OVERLAY_REGION_FLOOR"); env && *env) {
        const u32 value = static_cast<u32>(std::strtoul(env, nullptr, 0));
        if (value & 0x1FFF0000u) g_overlay_region_floor = value & k_phys;
    }
    std::printf("halcyne: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo);
}

// The overlay worker's pipeline; the native block and the identity are the game's.
void apply_overlay(const Settings::Overlay& s, const GameConfig& c, PsxStartupValues& v) {
    v.overlay_cache = s.overlay_cache;
    // With the cache off the worker's values stay at their defaults, and no hash is computed.
    if (!v.overlay_cache) return;
    PsxOverlayValues& o = v.overlay;
    o.project_root = c.project_root;
    o.game_id = c.id;
    o.game_toml = c.config_path;
    o.native_block = c.runtime.overlay_native_block;
    // Computed now because it needs the whole configuration, which does not outlive this step.
    o.config_hash = HalcyneV4::overlay_codegen_config_hash(c);
    o.backend = s.overlay_backend;
    // An empty command counts as not set; the flag and the text are always written together.
    o.has_autocompile_cmd = !s.overlay_autocompile_cmd.empty();
    o.autocompile_cmd = s.overlay_autocompile_cmd;
    o.has_autocompile_cmd_tcc = !s.overlay_autocompile_cmd_tcc.empty();
    o.autocompile_cmd_tcc = s.overlay_autocompile_cmd_tcc;
    o.capture_history = s.overlay_capture_history;
    o.capture_persist_dir = s.overlay_capture_persist_dir;
}

// The drive's speed, the debug port and the boot choices.
void apply_machine(const Settings::Machine& s, PsxStartupValues& v, const PsxGameConfigReceivers& r) {
    v.debug_port = s.debug_port;
    v.disc_speed = s.disc_speed;
    v.instant_budget = s.instant_max_per_frame;
    v.keep_intro = s.bios_hle_keep_intro;
    s_dazedude_allowed = s.dazedude;
    r.hle_scheduler_default(s.hle_scheduler ? 1 : 0);
}

// Carries the loaded configuration to its owners in numbered stages. Several stages read what an
// earlier one wrote, so moving one means checking the globals, the layer commits and the fields of
// `v` it depends on.
void hand_off(const GameConfig& c, PsxStartupValues& v, const PsxGameConfigReceivers& r) {
    const RuntimeConfig& rc = c.runtime;
    // 0. The run settings this file states, under the environment's. A title that does not say
    // boots the HLE BIOS (the parser's default; a run without game.toml keeps the row's).
    SettingsValues& title = settings_layer(SettingsLayer::game_toml);
    // Replaces the title's layer as a whole. The environment's values sit in a layer of their own
    // and still win after the commit.
    title = c.settings;
    if (!title.states(SettingId::video_bios_hle)) title.put<SettingId::video_bios_hle>(rc.bios_hle);
    psx_share_pad_deadzone(title);
    // Merges the layers; reading settings() before this would miss the file's values.
    settings_commit();
    const Settings& s = settings();
    // 1. Identity, players, multitap, disc CRC.
    v.game_name = c.name;
    v.game_id = c.id;
    v.region = c.region;
    v.players = c.players;
    // Limited to 1 or 2 pads, while `v.players` keeps the number from the file: 4 players give 2
    // here, and 0 gives 1.
    g_offline_pad_count = c.players < 1 ? 1 : c.players > 2 ? 2 : c.players;
    v.has_disc_crc = c.has_disc_crc;
    v.disc_crc = c.disc_crc;
    // 2. The required-disc lists; digests are compared in lower case.
    HalcyneV4::required_disc_sha256().clear();
    // The list is emptied before it is filled, so requirements do not add up over repeated calls.
    for (const std::string& h : c.required_disc_sha256) HalcyneV4::required_disc_sha256().push_back(lower_ascii(h));
    HalcyneV4::required_disc_fps().clear();
    for (const std::string& h : c.required_disc_fps) HalcyneV4::required_disc_fps().push_back(lower_ascii(h));
    // 3-5. Strict identity, the netplay expectation and local view, content negotiation.
    g_strict_disc_id = c.strict_disc_id;
    hand_off_netplay(c);
    apply_netplay_view(s.netplay_view, c.netplay, r);
    // 6-7. Discs, runtime texts and the debug port.
    hand_off_discs(c, v);
    apply_title_section(SettingSection::media, r, v);
    if (rc.has_window_title) v.window_title = rc.window_title;
    // 8. Text translation.
    apply_title_section(SettingSection::game, r, v);
    // Needs the game section applied first, as that settles the language. The folder handed over
    // is the one holding game.toml.
    r.text_xlate_init(c.config_path.parent_path().string().c_str(), v.language.c_str());
    v.languages = rc.languages;
    // 9. Warm routes (the disc speed and the instant budget are the machine section's).
    v.warm_cd_routes = rc.warm_cd_routes;
    // 10. Deprecated load acceleration keys.
    if (rc.has_turbo_loads || rc.has_offer_turbo_loads) {
        // Names whichever of the two keys the file has, joined by " / " when both are there.
        // Neither value is used.
        std::printf(
            "halcyne: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless the "
            "player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
            rc.has_turbo_loads ? "turbo_loads" : "", rc.has_turbo_loads && rc.has_offer_turbo_loads ? " / " : "",
            rc.has_offer_turbo_loads ? "offer_turbo_loads" : "");
    }
    // 11-14. Turbo audio sink, idle skip, precise slices, the VSync-query horizon sites.
    apply_pacing(s.pacing, rc, r);
    r.precise_slice_init();
    for (u32 a : c.load_accel.vsync_query.event_horizon_sites) r.vsync_event_horizon_site(a);
    for (u32 a : c.load_accel.vsync_query.event_horizon_extra_sites) r.vsync_extra_event_horizon_site(a);
    // 15-17. Video state, projection scale, presentation threads.
    // The title's projection scale (1 when it names none) is the file's fov_scale.
    title.put<SettingId::video_fov_scale>(r.projection_scale(c.config_path));
    // The projection scale was just put into the title's layer; the video section below reads the
    // record, so it needs this second commit.
    settings_commit();
    apply_title_section(SettingSection::video, r, v);
    apply_render(s.render, r);
    g_offer_render_pipeline = rc.offer_render_pipeline ? 1 : 0;
    g_launcher_quick_controls = rc.quick_controls ? 1 : 0;
    // 18. Guest cycle scale.
    apply_timing(s.timing, rc, r);
    // 19. Presentation and movie skip.
    g_fmv_skip_total_table = rc.fmv_skip_total_table;
    g_fmv_skip_movie_id = rc.fmv_skip_movie_id;
    // Zero means the file gave no total, and the owner's value stays.
    if (rc.fmv_skip_end_total) g_fmv_skip_end_total = static_cast<int>(rc.fmv_skip_end_total);
    g_fmv_skip_no_xa = rc.fmv_skip_no_xa ? 1 : 0;
    g_fmv_skip_no_xa_hold = rc.fmv_skip_no_xa_hold;
    // 20-21. Widescreen.
    hand_off_widescreen(c, r);
    // 22. The audio buffer and the title's look defaults.
    v.audio_buffer_ms = rc.buffer_ms;
    g_audio_spu_hq = s.audio.spu_hq;
    // Takes the globals that apply_render and the line above have just filled, so it must follow
    // them. The scanline strength is stored as a rounded whole percentage: 0.35 becomes 35.
    g_title_look = {g_video_screen,     g_video_scanlines ? 1 : 0,
                    static_cast<i32>(std::lround(g_video_scanline_strength * 100.0f)), g_video_aa,
                    g_video_texfilter,  g_video_fmv_filter,
                    g_audio_spu_hq ? 1 : 0, g_video_dithering};
    g_title_post_look = {g_video_post_aa, g_video_bloom, g_video_post_shader};
    // 23-25. The wheel, multitap and pads, then the title's shortcuts and pad policy.
    apply_title_section(SettingSection::controller, r, v);
    // Changes and commits the title's layer once more, for the hotkey pads.
    apply_input(s.input, v, r);
    // 26. CPU present.
    if (psx_env_flag("PSX_GL_FORCE_CPU_PRESENT", false)) g_gl_fbo_present = 0;
    // 27. Boot values.
    v.entry_pc = c.entry_pc;
    v.offer_vulkan = c.video.offer_vulkan;
    r.mod_hide_hidden_features(rc.hide_hidden_mod_features);
    v.boot_exe = c.exe;
    v.load_address = c.load_address;
    // The scheduler choice goes out here from the merged record, so a PSX_HLE_SCHEDULER value
    // beats the file's.
    apply_machine(s.machine, v, r);
    // 28. Overlay limits.
    hand_off_overlay_limits(c, rc);
    // 29. What the overlay worker needs.
    apply_overlay(s.overlay, c, v);
}

}  // namespace

// The ordinary entry, using the program's own receivers. The longer form lets a caller supply its
// own table, and both run the same code.
PsxStepResult psx_startup_game_config(const PsxStartupRequest& req, const char* argv0, PsxStartupValues& v) {
    return psx_startup_game_config(req, argv0, v, psx_game_config_receivers());
}

PsxStepResult psx_startup_game_config(const PsxStartupRequest& req, const char* argv0, PsxStartupValues& v,
                                      const PsxGameConfigReceivers& receivers) {
    bool fatal = false;
    const fs::path path = find_game_config(req, argv0, &fatal);
    // Leaves before any global, layer or field of `v` has been changed; the message is already
    // printed.
    if (fatal) return 3;
    // Also stored when empty, so a path from an earlier run does not linger.
    g_active_config_path = path.string();
    v.game_config_path = path;
    // A run's layers start here, empty above the defaults: settings.toml, the launcher and the
    // rest come in later steps. The environment's pacing and timing are read now; its render
    // values wait for the machine's bring-up, past the launcher, as the title's look is the file's.
    for (int l = static_cast<int>(SettingsLayer::game_toml); l < k_settings_layer_count; ++l)
        settings_layer(static_cast<SettingsLayer>(l)).clear();
    psx_put_run_environment(SettingSection::pacing);
    psx_put_run_environment(SettingSection::timing);
    psx_put_run_environment(SettingSection::machine);
    // Needed by both ways on: the branch below asks which layer a value came from, and reads it
    // from the merged settings.
    settings_commit();
    if (path.empty()) {
        // Without game.toml the machine still takes the scheduler the environment names.
        if (from_environment(SettingId::machine_hle_scheduler))
            receivers.hle_scheduler_default(settings().machine.hle_scheduler ? 1 : 0);
        // Everything else in `v` keeps its start values, which are those of a run without
        // game.toml.
        return std::nullopt;
    }

    GameConfig config;
    // Only the load is guarded. An exception thrown while values are being handed over is not
    // turned into exit code 3.
    try {
        config = HalcyneV4::load_game_config(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halcyne: failed to load --game %s: %s\n", path.string().c_str(), e.what());
        // The layers are already cleared and the path is recorded, but nothing from the file has
        // reached its owners.
        return 3;
    }
    // The configuration is a local object and ends with this function, so whatever the run needs
    // later must be copied out during this call.
    hand_off(config, v, receivers);
    std::printf("halcyne: loaded game config %s (%s, %s)\n", path.string().c_str(), v.game_name.c_str(),
                v.game_id.c_str());
    return std::nullopt;
}
