/*
 * Checks presentation requests from plugins and the debug server, stores or passes on the accepted
 * ones, and works out which aspect the geometry coprocessor and the GPU's widescreen engine get.
 * The psx_mod_ setters test their argument before they write, so a refused value leaves the state
 * as it was. The mod aspect setters leave the projection alone: refresh_widescreen_projection
 * gathers the globals into WsProjectionInputs, asks ws_projection_target for a mode and an aspect,
 * and configures both units when the answer differs from the one last applied. A
 * g_ws_projection_mode of -1 matches no answer, so it forces the next engaged refresh to configure
 * them again.
 */
#include "runtime/frame/plugin_presentation.h"

#include <SDL.h>

#include <numeric>

#include "runtime/common/log.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/settings.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"

bool g_ws_adaptive_view = false;
int g_ws_adaptive_max_num = 16, g_ws_adaptive_max_den = 9;
bool g_ws_engaged = true;
int g_ws_projection_mode = -1;
int g_ws_projection_num = 4, g_ws_projection_den = 3;
bool g_ws_native_wide = true;
u32 g_ws_sprite_anchor_addr = 0;
int g_ws_hud_sprt_squash = 0;
double g_fov_scale = 1.0;
int g_netplay_local_viewport = 0;
int g_netplay_local_viewport_projection = 0;
// A guest that flips every second vblank is blended across its own frames on a panel of its
// vblank rate; every vblank would hold each picture twice there with nothing between.
int g_frame_interpolation_source = 1;
int g_auto_skip_fmv = 0;
std::string g_bezel_path;
u32 g_fmv_skip_movie_id = 0, g_fmv_skip_total_table = 0;
int g_fmv_skip_no_xa_hold = 4;
std::string g_active_config_path;
bool g_mod_vsync_owned = false;
int g_mod_vsync_baseline = 1;

namespace {

// No narrower than 4:3, both terms 1..99.
bool aspect_ok(u32 num, u32 den) {
    // The range tests come first, so the products stay below 400 and cannot wrap.
    // Cross-multiplying avoids a division: 4:3 gives 12 >= 12 and passes, 3:4 gives 9 >= 16 and is
    // refused.
    return num >= 1 && num <= 99 && den >= 1 && den <= 99 && num * 3 >= den * 4;
}

// Strict, so 4:3 itself and equal ratios such as 8:6 are not wider. The 64-bit products keep large
// int terms from overflowing.
bool wider_than_43(int num, int den) { return static_cast<i64>(num) * 3 > static_cast<i64>(den) * 4; }

// A presentation a mod asks for needs the OpenGL renderer: the mods layer states it, so the
// record in force (and the in-game menu's renderer row) names the renderer that runs.
void force_renderer_opengl() {
    g_video_renderer = 1;
    settings_layer(SettingsLayer::mods).put<SettingId::video_renderer>(1);
    settings_commit();
}

// The plugin now owns vsync: the player's choice is kept as the baseline the settings report.
void force_vsync_off() {
    // The baseline is taken on the first call alone. A second plugin setting would otherwise save
    // the 0 forced here as if the player had chosen it.
    if (!g_mod_vsync_owned) {
        g_mod_vsync_baseline = g_video_vsync;
        g_mod_vsync_owned = true;
    }
    g_video_vsync = 0;
    mod_services().note_vsync_forced_off();
}

}  // namespace

int psx_mod_set_fixed_display_aspect(u32 num, u32 den) {
    if (!aspect_ok(num, den)) {
        psx_log_error("mod rejected invalid display aspect %u:%u", num, den);
        return 0;
    }
    g_video_aspect_num = static_cast<int>(num);
    g_video_aspect_den = static_cast<int>(den);
    // A fixed aspect and the adaptive view exclude each other; the setter called last wins.
    g_ws_adaptive_view = false;
    psx_log_info("mod selected fixed display aspect %u:%u", num, den);
    return 1;
}

int psx_mod_set_adaptive_display_aspect(u32 max_num, u32 max_den) {
    // Both terms must be 0 to lift the limit. 0:9 is not unlimited, so it goes through aspect_ok
    // and is refused.
    const bool unlimited = max_num == 0 && max_den == 0;
    if (!unlimited && !aspect_ok(max_num, max_den)) {
        psx_log_error("mod rejected invalid adaptive display aspect %u:%u", max_num, max_den);
        return 0;
    }
    g_ws_adaptive_view = true;
    // Only the upper limit is stored, as 0:0 when there is none. The current
    // g_video_aspect_num:g_video_aspect_den stays and serves as the initial aspect.
    g_ws_adaptive_max_num = static_cast<int>(max_num);
    g_ws_adaptive_max_den = static_cast<int>(max_den);
    if (unlimited) {
        psx_log_info("mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect limit)",
                     g_video_aspect_num, g_video_aspect_den);
    } else {
        psx_log_info("mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)",
                     g_video_aspect_num, g_video_aspect_den, max_num, max_den);
    }
    return 1;
}

int psx_mod_set_native_vblank_rate(u32 rate) {
    if (rate != 0 && (rate < 60 || rate > 1000)) {
        psx_log_error("mod rejected invalid native VBlank rate %u FPS", rate);
        return 0;
    }
    g_mod_native_vblank_rate = 1;
    // Returning here for rate 0 keeps it away from the division below, which would give an
    // infinite period. Uncapped pacing is a period of 0 in both variables.
    if (rate == 0) {
        g_frame_period_ms = 0.0;
        g_guest_frame_period_ms = 0.0;
        force_vsync_off();
        psx_log_info("mod selected uncapped native guest VBlank pacing");
        return 1;
    }
    const double period = 1000.0 / rate;
    g_frame_period_ms = period;
    g_guest_frame_period_ms = period;
    // At 60 the vsync setting is left as it is; any other accepted rate turns it off. A rate of
    // 120 gives 1000 / 120 = 8.3333 ms and takes vsync over.
    if (rate != 60) force_vsync_off();
    psx_log_info("mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)", rate, period);
    return 1;
}

int psx_mod_set_frame_interpolation(u32 presents_per_second) {
    const u32 fps = presents_per_second;
    if (fps != 0 && (fps < 60 || fps > 1000)) {
        psx_log_error("mod rejected invalid interpolated frame rate %u FPS", fps);
        return 0;
    }
    // These two calls change the renderer and vsync for good, so they must stay below the range
    // check. A rate of 0 is kept as 0 and stands for the display's refresh rate.
    force_renderer_opengl();
    force_vsync_off();
    g_frame_interpolation = 1;
    g_frame_interpolation_fps = static_cast<int>(fps);
    if (fps == 0) {
        psx_log_info("mod selected display-refresh presentation-only temporal blending; guest timing remains stock "
                     "(no motion vectors)");
    } else {
        psx_log_info("mod selected presentation-only temporal blending at %u presents/s; guest timing remains stock "
                     "(no motion vectors)",
                     fps);
    }
    return 1;
}

int psx_mod_set_frame_interpolation_source(u32 source) {
    if (source > 1) {
        psx_log_error("mod rejected invalid frame-interpolation source %u", source);
        return 0;
    }
    g_frame_interpolation_source = static_cast<int>(source);
    psx_log_info("frame-interpolation source = %s", source == 0 ? "every guest VBlank" : "guest frame flips");
    return 1;
}

int psx_mod_set_auto_skip_fmv(int flag) {
    if (flag != 0 && flag != 1) {
        psx_log_error("mod rejected invalid auto-skip-FMV value %d", flag);
        return 0;
    }
    g_auto_skip_fmv = flag;
    psx_log_info("mod %s automatic FMV skipping", flag ? "enabled" : "disabled");
    return 1;
}

int psx_mod_set_bezel_artwork(const char* path) {
    // The null test has to precede the dereference. The path is then copied into a std::string, so
    // the caller may free its buffer after the call.
    if (!path || !*path) {
        psx_log_error("mod rejected empty bezel artwork path");
        return 0;
    }
    g_bezel_path = path;
    force_renderer_opengl();
    psx_log_info("mod selected bezel artwork %s", path);
    return 1;
}

int psx_mod_set_widescreen_hud_size(u32 size) {
    if (size > 1) return 0;
    gpu_ws_set_auto_ui_proportional(static_cast<int>(size));
    return 1;
}

void psx_ws_set_native_wide(int flag) {
    g_ws_native_wide = flag != 0;
    // Without this the refresh would return early when the target equals the one last applied, and
    // setting the same flag twice would configure nothing.
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
}

int psx_ws_get_native_wide() { return g_ws_native_wide ? 1 : 0; }

int psx_debug_display_aspect(u32 num, u32 den, int adaptive) {
    // Here num:den is the upper limit and not an aspect to show, so the renderers and the
    // projection are not touched.
    if (adaptive) return psx_mod_set_adaptive_display_aspect(num, den);
    if (!psx_mod_set_fixed_display_aspect(num, den)) return 0;
    gl_renderer_set_display_aspect(static_cast<int>(num), static_cast<int>(den));
    vk_renderer_set_display_aspect(static_cast<int>(num), static_cast<int>(den));
    if (sdl_renderer) {
        // The logical picture is 480 lines high times the scale, and a scale of 0 or less counts
        // as 1. The width multiplies before it divides to lose less: 16:9 at scale 1 gives 16 *
        // 480 / 9 = 853, 4:3 gives 640.
        const int s = g_video_scale > 0 ? g_video_scale : 1;
        g_logical_w = static_cast<int>(num) * s * 480 / static_cast<int>(den);
        SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, s * 480);
    }
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
    return 1;
}

void debug_get_fmv_config(int* auto_skip, u32* total_table, u32* movie_id, int* no_xa_hold,
                          const char** config_path) {
    if (auto_skip) *auto_skip = g_auto_skip_fmv;
    if (total_table) *total_table = g_fmv_skip_total_table;
    if (movie_id) *movie_id = g_fmv_skip_movie_id;
    if (no_xa_hold) *no_xa_hold = g_fmv_skip_no_xa_hold;
    // The pointer refers to the global string's own storage, so it holds only until
    // g_active_config_path is next changed.
    if (config_path) *config_path = g_active_config_path.empty() ? "(null)" : g_active_config_path.c_str();
}

// The order of the tests is the priority: a 4:3 display, then native wide, then a local-only view,
// then the split-screen widening, then plain widening. It reads nothing but its argument, so it
// can be tested without a renderer.
WsProjection ws_projection_target(const WsProjectionInputs& in) {
    if (!(static_cast<i64>(in.num) * 3 != static_cast<i64>(in.den) * 4)) return {0, in.num, in.den};
    if (in.native_wide && !in.forced_local) return {2, in.num, in.den};
    if (in.local_view_only) return {0, in.num, in.den};
    if (in.split_wide && wider_than_43(in.num, in.den)) {
        // Each half of a vertically split screen is twice as wide as the whole.
        const int wide = 2 * in.num;
        // Reduced to lowest terms: 21:9 doubles to 42:9, the divisor is 3, and the result is 14:3.
        // 16:9 becomes 32:9 unchanged.
        const int g = std::gcd(wide, in.den);
        return {1, wide / g, in.den / g};
    }
    return {1, in.num, in.den};
}

void refresh_widescreen_projection() {
    // Until the game has started, both units are put back to 4:3 once and the engaged flag is
    // dropped. Nothing in this function raises the flag again, so whoever wants the projection
    // after boot must set it.
    if (g_ws_engaged && !fntrace_is_game_started()) {
        g_ws_engaged = false;
        g_ws_projection_mode = -1;
        gte_set_display_aspect(4, 3);
        gpu_ws_configure(4, 3, g_ws_sprite_anchor_addr, 0, 0);
    }

    // Written as a negated comparison so that NaN lands here too, along with zero and negative
    // scales.
    if (!(g_fov_scale > 0.0) || g_fov_scale == 1.0) {
        gte_set_fov_scale(1, 1);
    } else {
        // The scale is rounded to thousandths: 1.25 becomes 1250 and is passed as 1000:1250. The
        // cap is applied before the cast because converting a double outside the range of i32 is
        // undefined, and the floor of 1 keeps tiny scales from becoming 0.
        const double scaled = g_fov_scale * 1000.0 + 0.5;
        const i32 n = scaled >= 1e9 ? 1000000000 : static_cast<i32>(scaled);
        gte_set_fov_scale(1000, n < 1 ? 1 : n);
    }

    // The field of view above is applied even while the projection is disengaged.
    if (!g_ws_engaged) return;

    const bool netplay = psx_netplay_active() != 0;
    const bool local = g_netplay_local_viewport != 0 && netplay;
    WsProjectionInputs in{};
    in.num = g_video_aspect_num;
    in.den = g_video_aspect_den;
    in.native_wide = g_ws_native_wide;
    // With the automatic projection in a local viewport, last frame's split decides native wide
    // and overrides the player's flag. A split frame therefore gets mode 2, and the split_wide
    // input matters just when the projection is forced.
    if (local && g_netplay_local_viewport_projection == 0) in.native_wide = gpu_last_frame_vertical_split_screen() != 0;
    in.forced_local = local && g_netplay_local_viewport_projection != 0;
    in.local_view_only = gpu_ws_local_view_only() != 0;
    if (local && gpu_last_frame_vertical_split_screen()) {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        in.split_wide = !d.depth24 && !d.disabled && d.width >= 2 && d.height != 0;
    }
    const WsProjection t = ws_projection_target(in);

    if (t.mode == g_ws_projection_mode && t.num == g_ws_projection_num && t.den == g_ws_projection_den) return;
    g_ws_projection_mode = t.mode;
    g_ws_projection_num = t.num;
    g_ws_projection_den = t.den;
    // The coprocessor squeezes the geometry in mode 1 alone. In modes 0 and 2 it keeps 4:3, while
    // the widescreen engine still receives the real aspect together with the mode.
    if (t.mode == 1) {
        gte_set_display_aspect(t.num, t.den);
    } else {
        gte_set_display_aspect(4, 3);
    }
    gpu_ws_configure(t.num, t.den, g_ws_sprite_anchor_addr, g_ws_hud_sprt_squash, t.mode);
}
