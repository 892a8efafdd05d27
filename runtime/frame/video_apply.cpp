/*
 * Applies changes to the video settings while the program runs, reports what is running, and works
 * out which wishes need a restart. A change is a set of stated rows: it is filtered, compared with
 * the running state, handed to the window, the cadence and the renderer, then put in the live
 * settings layer and written to the user's file. The first psx_video_applied call after a machine
 * start takes the boot snapshot against which renderer and thread changes are measured. That
 * snapshot is filled, and the reached resolution read, under g_video_res_applied_mutex.
 */
#include "runtime/frame/video_apply.h"

#include <mutex>

#include "runtime/config/user_settings.h"
#include "runtime/host/settings.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/netplay/netplay.h"

namespace {

// While this is empty, choices are applied but not written to disk.
std::filesystem::path s_settings_path;
VideoBootApplied s_boot;
PsxHostVideoSettings s_boot_record{};
// False until psx_video_applied has filled s_boot and s_boot_record; their contents mean nothing
// before that.
bool s_boot_valid = false;

// The record of what runs; its scale is the live one (the caller decides which scale it shows).
PsxHostVideoSettings live_record(const VideoApplied& a) {
    PsxHostVideoSettings r{};
    r.fullscreen = a.fullscreen;
    r.frame_generation = a.frame_generation ? 1 : 0;
    r.renderer = g_video_renderer;
    r.internal_resolution = a.internal_resolution;
    r.scale = g_video_scale;
    r.render_thread = g_render_thread ? 1 : 0;
    r.present_thread = g_present_thread ? 1 : 0;
    r.supersample = a.supersample;
    // Comes from the applied state and not from g_video_vsync, so a mod's hold on vsync does not
    // show up as the user's choice.
    r.vsync = a.vsync;
    return r;
}

// Called after a new fullscreen mode or vsync value is in place, since the cadence is worked out
// from the state at the time of the call.
void reapply_cadence() {
    apply_present_cadence();
    log_present_cadence();
}

// The rows of `change` a live change takes: those inside their row's range, an internal
// resolution of 0 (keep the request) left out.
SettingsValues accepted(const SettingsValues& change) {
    SettingsValues out;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        if (!change.states(id)) continue;
        // Null for rows that are not i32, such as the switches, so those pass without a range
        // check.
        if (const i32* v = setting_field<i32>(change.values, id)) {
            const SettingInfo& row = setting_info(id);
            // An out-of-range value is dropped, not clamped. The row then counts as never stated,
            // so it moves nothing, is not stored and asks for no restart.
            if (*v < row.lo || *v > row.hi) continue;
            if (id == SettingId::render_internal_resolution && *v == 0) continue;
        }
        out.put_from(id, change.values);
    }
    return out;
}

// The change becomes the live layer, over every other, and the record in force follows. An
// internal resolution asked for states whether dynamic resolution runs, as the apply takes it.
void put_live(const SettingsValues& change) {
    SettingsValues& live = settings_layer(SettingsLayer::live);
    for (std::size_t i = 0; i < k_setting_count; ++i)
        if (change.stated.test(i)) live.put_from(static_cast<SettingId>(i), change.values);
    // A request of -2 turns the dynamic row on and any other request turns it off, so picking a
    // fixed resolution also overrides a dynamic setting from a lower layer.
    if (change.states(SettingId::render_internal_resolution))
        live.put<SettingId::render_dynamic_resolution>(change.values.render.internal_resolution == -2);
    // Comes last so that the record in force takes in the whole change, the derived dynamic row
    // included.
    settings_commit();
}

// The choices the menu shows, as the change leaves them: what it states, else what runs.
SettingsValues shown_choices(const SettingsValues& change, const VideoApplied& running) {
    // These six rows fix what the menu set contains. The loop below only replaces rows already
    // stated here, so a resolution in the change does not enter; store_choices picks it up from
    // the live layer.
    SettingsValues shown;
    shown.put<SettingId::video_fullscreen>(running.fullscreen);
    shown.put<SettingId::video_frame_generation>(running.frame_generation);
    shown.put<SettingId::video_vsync>(running.vsync);
    shown.put<SettingId::video_renderer>(g_video_renderer);
    shown.put<SettingId::video_render_thread>(g_render_thread != 0);
    shown.put<SettingId::video_present_thread>(g_present_thread != 0);
    for (std::size_t i = 0; i < k_setting_count; ++i)
        if (shown.stated.test(i) && change.stated.test(i)) shown.put_from(static_cast<SettingId>(i), change.values);
    return shown;
}

// The live choices and the menu's shown choices are kept in settings.toml, so the next run starts
// as this one was left; a file that does not parse is left alone so a hand-made mistake is never
// replaced by defaults.
void store_choices(const SettingsValues& shown) {
    if (s_settings_path.empty()) return;
    // The file is loaded before it is written so that rows nobody touched keep the user's values.
    HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(s_settings_path);
    if (file.parse_failed) return;
    const SettingsValues& live = settings_layer_values(SettingsLayer::live);
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        if (!setting_info(id).user_key) continue;
        // The menu's choice wins over the live layer. A row stated by neither is left as it was in
        // the file.
        if (shown.states(id))
            file.values.put_from(id, shown.values);
        else if (live.states(id))
            file.values.put_from(id, live.values);
    }
    HalcyneV4::save_user_settings(s_settings_path, file.values);
}

}  // namespace

// Forgets the boot snapshot, so the next psx_video_applied call takes a new one. The resolution
// values set here are only placeholders, because that same call replaces them with the running
// ones.
void psx_video_machine_start_reset() {
    s_boot_valid = false;
    {
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        g_video_res_applied_ir = 0;
        g_video_res_applied_ss = 1000;
    }
    g_video_res_live_capable.exchange(0);
    // psx_video_applied recomputes the capable flag at each call but only reads this one. Left
    // set, a failure would keep resolution_live false after the new start as well.
    g_video_res_live_failed.exchange(0);
}

void psx_video_set_settings_path(const std::filesystem::path& path) { s_settings_path = path; }

// More than a getter: it refreshes the live-capable flag, and on the first call after a reset it
// records the current renderer, threads and resolution as the boot state.
VideoApplied psx_video_applied() {
    VideoApplied a;
    a.fullscreen = s_window_fullscreen.mode;
    a.frame_generation = g_frame_generation != 0;
    // While a mod owns vsync, the baseline is reported instead of the value in force.
    a.vsync = g_mod_vsync_owned ? g_mod_vsync_baseline : g_video_vsync;
    a.internal_resolution = video_dynres_wanted() ? -2 : g_video_internal_res;
    a.supersample = g_video_ss_milli;

    // The order matters: the renderer is asked only once GL is known to be active.
    const bool capable = g_gl_active && g_video_scale_applies && gl_renderer_internal_scale_live_capable();
    g_video_res_live_capable.exchange(capable ? 1 : 0);

    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    if (!s_boot_valid) {
        s_boot = {g_video_renderer, g_render_thread != 0, g_present_thread != 0};
        // a.boot and the reached fields are not filled yet at this point; live_record does not
        // read them.
        s_boot_record = live_record(a);
        s_boot_valid = true;
        g_video_res_applied_ir = a.internal_resolution;
        g_video_res_applied_ss = a.supersample;
    }
    a.boot = s_boot;
    a.reached_internal_resolution = g_video_res_applied_ir;
    a.reached_supersample = g_video_res_applied_ss;
    a.resolution_live = g_video_res_live_capable.load() && !g_video_res_live_failed.load();
    return a;
}

void psx_video_current(PsxHostVideoSettings* out) {
    if (!out) return;
    // Must come before the lock. It takes the same non-recursive mutex itself, and it makes sure
    // that s_boot_record is filled.
    const VideoApplied a = psx_video_applied();
    *out = live_record(a);
    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    // Scale is the one field that shows the boot value; the others show what runs now.
    out->scale = s_boot_record.scale;
}

void psx_video_boot_record(PsxHostVideoSettings* out) {
    if (!out) return;
    psx_video_applied();
    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    *out = s_boot_record;
}

// Renderer and threads are compared with the boot state, not with the last request. If the program
// booted with the render thread on, asking for off sets the threads bit, and asking for on again
// gives no bit.
int psx_video_restart_bits(const SettingsValues& change, const VideoApplied& applied) {
    const Settings& c = change.values;
    const auto differs = [&](SettingId id, auto wanted, auto running) { return change.states(id) && wanted != running; };
    int bits = 0;
    if (differs(SettingId::video_renderer, c.video.renderer, applied.boot.renderer)) bits |= k_video_restart_renderer;
    // Resolution and supersampling need a restart only when they cannot change live, and then only
    // if the wanted value differs from the one actually reached.
    if (!applied.resolution_live &&
        (differs(SettingId::render_internal_resolution, c.render.internal_resolution,
                 applied.reached_internal_resolution) ||
         differs(SettingId::render_supersample, c.render.supersample, applied.reached_supersample)))
        bits |= k_video_restart_scale;
    if (differs(SettingId::video_render_thread, c.video.render_thread, applied.boot.render_thread) ||
        differs(SettingId::video_present_thread, c.video.present_thread, applied.boot.present_thread))
        bits |= k_video_restart_threads;
    return bits;
}

int psx_video_apply_live(const SettingsValues& change) {
    return psx_video_apply_live_with(change, psx_netplay_active() != 0);
}

// Under netplay, frame generation, internal resolution and supersampling are held back, while
// fullscreen and vsync still go through. A change of vsync and supersampling together thus applies
// the vsync and returns the netplay bit.
int psx_video_apply_live_with(const SettingsValues& asked, bool netplay) {
    const SettingsValues change = accepted(asked);
    // Read before anything is touched: the comparisons below and the menu's choices both need the
    // old state.
    const VideoApplied running = psx_video_applied();
    const Settings wanted = settings_with(settings(), change);
    const auto moves = [&](SettingId id, auto value, auto now) { return change.states(id) && value != now; };
    const bool fullscreen = moves(SettingId::video_fullscreen, wanted.video.fullscreen, running.fullscreen);
    const bool vsync = moves(SettingId::video_vsync, wanted.video.vsync, running.vsync);
    const bool frame_generation =
        moves(SettingId::video_frame_generation, wanted.video.frame_generation, running.frame_generation);
    const bool ir = moves(SettingId::render_internal_resolution, wanted.render.internal_resolution,
                          running.internal_resolution);
    const bool ss = moves(SettingId::render_supersample, wanted.render.supersample, running.supersample);

    const bool refused = netplay && (frame_generation || ir || ss);

    // The cadence is redone only when the window call returns 0.
    if (fullscreen && psx_window_fullscreen_set(g_sdl_window, wanted.video.fullscreen) == 0) reapply_cadence();

    if (vsync) {
        // Both values are written, so psx_video_applied reports the new choice whether or not a
        // mod owns vsync.
        g_video_vsync = wanted.video.vsync;
        g_mod_vsync_baseline = wanted.video.vsync;
        reapply_cadence();
    }

    if ((ir || ss) && !netplay) {
        // When only supersampling moves, the present request and dynamic flag are passed back
        // unchanged. When the resolution moves, -2 gives dynres 1 and other values give 0.
        i32 request = g_video_internal_res;
        int dynres = g_video_dynres;
        if (ir) {
            request = wanted.render.internal_resolution;
            dynres = request == -2 ? 1 : 0;
        }
        video_resolution_apply_live(request, dynres, ss ? wanted.render.supersample : running.supersample);
    }

    if (frame_generation && !netplay && g_gl_active) {
        g_frame_generation = wanted.video.frame_generation ? 1 : 0;
        gl_renderer_set_frame_generation(g_frame_generation);
    }

    // Done even for rows that netplay held back, so the choice is still kept in the file for the
    // next run.
    put_live(change);
    store_choices(shown_choices(change, running));

    // The state is read again here, because the resolution reached and the failure flag may have
    // changed since running was taken.
    int bits = psx_video_restart_bits(change, psx_video_applied());
    if (refused) bits |= k_video_restart_netplay;
    return bits;
}

// Turns a whole record into a change by stating only the fields that differ from what runs;
// stating them all would pin every value in the live layer. Scale is not compared, and a null
// record returns 0.
int psx_video_apply_live(const PsxHostVideoSettings* wanted) {
    if (!wanted) return 0;
    PsxHostVideoSettings now;
    psx_video_current(&now);
    SettingsValues change;
    if (wanted->fullscreen != now.fullscreen) change.put<SettingId::video_fullscreen>(wanted->fullscreen);
    if (wanted->frame_generation != now.frame_generation)
        change.put<SettingId::video_frame_generation>(wanted->frame_generation != 0);
    if (wanted->renderer != now.renderer) change.put<SettingId::video_renderer>(wanted->renderer);
    if (wanted->internal_resolution != now.internal_resolution)
        change.put<SettingId::render_internal_resolution>(wanted->internal_resolution);
    if (wanted->supersample != now.supersample) change.put<SettingId::render_supersample>(wanted->supersample);
    if (wanted->render_thread != now.render_thread)
        change.put<SettingId::video_render_thread>(wanted->render_thread != 0);
    if (wanted->present_thread != now.present_thread)
        change.put<SettingId::video_present_thread>(wanted->present_thread != 0);
    if (wanted->vsync != now.vsync) change.put<SettingId::video_vsync>(wanted->vsync);
    return psx_video_apply_live(change);
}

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out) {
    if (!out) return;
    // The first match wins: an active GL renderer gives 2, then g_vk_active gives 3, a window
    // alone 1, and no window 0.
    out->backend = g_gl_active ? 2 : g_vk_active ? 3 : g_sdl_window ? 1 : 0;
    out->internal_resolution = effective_internal_resolution();
    out->aspect_num = g_video_aspect_num;
    out->aspect_den = g_video_aspect_den;
    // Cross-multiplying compares the ratio with 4:3 without rounding: 16:9 gives 48 against 36 and
    // counts as wide, while 4:3 gives 12 against 12 and does not, even when engaged.
    out->widescreen = g_ws_engaged && g_video_aspect_num * 3 != g_video_aspect_den * 4 ? 1 : 0;
}
