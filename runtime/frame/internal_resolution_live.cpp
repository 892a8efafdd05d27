// The internal resolution changed while the game runs: from the in-game settings or when a
// built-in plugin's resolution option changes.
#include "runtime/common/log.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/host_look.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/mod_services.h"
#include "runtime/netplay/netplay.h"

namespace {

// The answer is published on every call, a negative one included, so its readers follow the
// current state. The renderer is asked only once GL is active and the scale applies.
bool refresh_live_capable() {
    const bool capable = g_gl_active && g_video_scale_applies && gl_renderer_internal_scale_live_capable();
    g_video_res_live_capable.exchange(capable ? 1 : 0);
    return capable;
}

bool dynres_wanted() { return video_dynres_wanted(); }

// Whether the driver is on at this moment, as opposed to dynres_wanted, which tells what the
// settings ask for; the two can differ.
bool dynres_running() {
    int enabled = 0;
    psx_dynres_summary(&enabled, nullptr, nullptr, nullptr);
    return enabled != 0;
}

}  // namespace

// Returns 1 when the renderer took the new scale, 0 when a relaunch is needed. The requested
// settings are stored in both cases; only g_video_scale goes back on failure.
int video_resolution_apply_live(i32 request, int dynres, i32 ss_milli) {
    // Taken before the globals change, because the last step compares the old wish with the new
    // one.
    const bool wanted_before = dynres_wanted();
    g_video_internal_res = request;
    g_video_dynres = dynres ? 1 : 0;
    // A value outside 1000..4000 leaves the supersampling as it was.
    if (ss_milli >= 1000 && ss_milli <= 4000) g_video_ss_milli = ss_milli;
    const i32 record = dynres ? -2 : request;
    const i32 old_scale = g_video_scale;

    int reached = 0;
    if (refresh_live_capable()) {
        // The game's own scale is the starting point only when neither the environment, the
        // setting nor a plugin asks for a resolution.
        if (g_video_internal_res_env == 0 && g_video_internal_res == 0 && mod_services().internal_resolution_request() == 0)
            g_video_scale = g_title_scale;
        i32 lines = psx_sdl_display_pixel_height(g_sdl_window);
        // With a limit of 1440, a display of 2160 lines counts as 1440; a limit of 0 means none.
        if (g_video_match_max_lines > 0 && lines > g_video_match_max_lines) lines = g_video_match_max_lines;
        apply_internal_resolution(lines);
        reached = gl_renderer_set_internal_scale_live(g_video_scale);
    }

    int result = 0;
    if (reached > 0) {
        psx_log_info("internal scale %dx (live)", reached);
        // The renderer reports the scale it reached, which replaces the one asked for.
        g_video_scale = reached;
        {
            // Request and supersampling are written under one lock so that a reader holding it
            // sees a matching pair.
            std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
            g_video_res_applied_ir = record;
            g_video_res_applied_ss = g_video_ss_milli;
        }
        g_video_res_live_failed.exchange(0);
        dynres_setup();
        result = 1;
    } else {
        g_video_scale = old_scale;
        g_video_res_live_failed.exchange(1);
        psx_log_info("internal resolution change needs a relaunch (live change unavailable)");
    }

    if (!dynres_wanted()) {
        // Dynamic resolution that was wanted before and still runs is left alone. Otherwise it is
        // set up, and if that did not start it although the renderer has headroom above 1x, it is
        // switched on directly.
        dynres_set_enabled(0);
    } else if (!(wanted_before && dynres_running())) {
        dynres_setup();
        if (!dynres_running() && gl_renderer_dynamic_resolution_ceiling() > 1) dynres_set_enabled(1);
    }
    return result;
}

int host_resolution_apply_live() {
    if (psx_netplay_active()) return 0;
    if (!refresh_live_capable()) return 0;
    PsxHostEnhRequests req{};
    mod_services().host_enh_requests(&req);
    const PsxTitleResolution& t = g_title_resolution;
    if (req.resolution.requested > 0) {
        const i32 v = req.resolution.value;
        const i32 request = v != 0 ? v : t.internal_res;
        int dynres = t.dynres;
        // An explicit mode wins, with 2 meaning on. Failing that, a given resolution decides, and
        // only -2 turns it on: value 3 with mode 0 gives off even if the game's configuration says
        // on. With neither, the configuration's choice stands.
        if (req.resolution.dynres_mode > 0) {
            dynres = req.resolution.dynres_mode == 2 ? 1 : 0;
        } else if (v != 0) {
            dynres = v == -2 ? 1 : 0;
        }
        g_video_mod_supersample_chosen = req.resolution.ss_milli > 0;
        g_video_dynres_min = req.resolution.dynres_min != 0 ? req.resolution.dynres_min : t.dynres_min;
        const i32 ss = req.resolution.ss_milli > 0 ? req.resolution.ss_milli : t.ss_milli;
        return video_resolution_apply_live(request, dynres, ss);
    }
    g_video_mod_supersample_chosen = false;
    g_video_dynres_min = t.dynres_min;
    return video_resolution_apply_live(1, 0, 1000);
}
