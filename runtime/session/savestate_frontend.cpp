/*
 * Turns the outcome of a save, load or refusal into an on-screen message and resets the host state
 * that still describes the guest time before a load. The two loaded hooks share three steps: a new
 * movie timeline epoch, an audio resync and restaged renderers. The full one also resets the
 * mouse, frame pacing and statistics, which the snapshot one leaves alone. The mod entry points
 * check their ranges and store into session globals, or pass a block flag on to the rewind and
 * save-state modules.
 */
#include "runtime/session/savestate_frontend.h"

#include "runtime/frame/pad_sampling.h"
#include "runtime/netplay/netplay.h"


#include <cstdio>

#include "runtime/bus/cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/devices/mdec.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/session_state.h"

namespace {

// Counted from zero like the numbered slots, which show as 1 to 12; this one gets its own wording
// instead of a number.
constexpr int k_quick_slot = 12;

// Calls into both back ends unconditionally, so the load hooks need not know which one is drawing.
void restage_renderers() {
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
}

}  // namespace

void psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
    char text[64];
    const int n = slot + 1;  // the number the menu shows
    if (ok && !is_load) {
        psx_savestate_menu_note_slots_changed();
        if (slot == k_quick_slot) {
            std::snprintf(text, sizeof text, "Quick saved");
        } else {
            std::snprintf(text, sizeof text, "Saved slot %d", n);
        }
    } else if (ok) {
        psx_local_mouse_reset();
        savestate_input_guard_arm(psx_pause_ticks());
        if (slot == k_quick_slot) {
            std::snprintf(text, sizeof text, "Quick loaded");
        } else {
            std::snprintf(text, sizeof text, "Loaded slot %d", n);
        }
    } else if (slot == k_quick_slot) {
        std::snprintf(text, sizeof text, "%s", is_load ? "Quick load failed" : "Quick save failed");
    } else {
        // Both formats take the same single number, so either choice fits the argument: a failed
        // load of slot 3 gives "Load failed slot 4".
        std::snprintf(text, sizeof text, is_load ? "Load failed slot %d" : "Save failed slot %d", n);
    }
    host_osd_push(text, 2000);
}

// Slot and reason are ignored because the caller's text says it all; a null message becomes an
// empty one.
void psx_frontend_on_savestate_refused(int, int, const char* message) { host_osd_push(message ? message : "", 3000); }

void psx_frontend_on_savestate_loaded() {
    debug_server_note_savestate_loaded();
    ++s_fmv_timeline_epoch;
    psx_projection_reset_session();
    psx_local_mouse_reset();  // the plugin's mouse policy stays installed
    mod_services().on_savestate_loaded();
    // Together with the flag below, sends the next frame to the screen, so the picture from before
    // the load does not linger.
    s_disabled_frame_presented = 0;
    s_force_present_after_load = 1;
    dynres_note_resume_hold(2.0);
    smooth_60_reset();
    s_frame_pacer = 0;
    frame_stats_restart_interval();
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    s_d24_cutover_blank = 0;
    s_d24_saw_gap = 0;
    // Taken from the loaded display, so a state saved in 24-bit mode starts with 1 and its first
    // frame does not look like a fresh switch into that mode.
    s_d24_prev_mdec = gpu_display_is_depth24() ? 1 : 0;
    restage_renderers();
    // Switched off first, so a load without the probe also ends the diagnostics an earlier load
    // had started; the counters are cleared just when the probe arms.
    g_plp_cycle_diag = 0;
    if (post_load_probe_arm()) {
        g_plp_cycle_diag = 1;
        g_plp_adv_calls = g_plp_adv_sum = 0;
        g_plp_adv_max_chunk = 0;
        std::fputs("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n",
                   stderr);
    }
}

void psx_frontend_on_rb_snap_loaded() {
    ++s_fmv_timeline_epoch;
    const bool d24 = gpu_display_is_depth24() != 0;
    const bool movie = mdec_recently_active(8);
    g_audio_cycle_resync = 1;
    s_d24_cutover_blank = 0;
    // The forced present is kept for a possible movie or 24-bit picture; otherwise the
    // presentation flags stay as they were.
    if (d24 || movie || cdrom_fmv_stream_pending() || cdrom_xa_stream_active()) {
        s_d24_saw_gap = 0;
        // The condition is (d24 || movie), so a stream that is merely pending or playing sound
        // leaves 0 here.
        s_d24_prev_mdec = d24 || movie ? 1 : 0;
        s_disabled_frame_presented = 0;
        s_force_present_after_load = 1;
    }
    restage_renderers();
}

void psx_mod_set_rewind_blocked(int blocked) { psx_rewind_set_title_blocked(blocked); }
void psx_mod_set_savestate_blocked(int blocked) { savestate_set_title_blocked(blocked); }

// All or nothing: one value out of range leaves both globals as they were, so (4, 61) does not
// store the 4. The arguments are unsigned, so upper limits suffice, and values within them fit an
// int.
int psx_mod_set_load_acceleration(u32 multiplier, u32 release_frames) {
    if (multiplier > 1024 || release_frames > 60) {
        std::fprintf(stderr, "halcyne: mod rejected load acceleration (multiplier %u, release frames %u)\n", multiplier,
                     release_frames);
        return 0;
    }
    g_mod_load_wall_multiplier = static_cast<int>(multiplier);
    g_mod_load_release_frames = static_cast<int>(release_frames);
    return 1;
}

int psx_mod_set_disc_speed(u32 divisor, u32 instant_budget) {
    // A non-zero divisor wins and the budget is not even checked: (2, 99) stores divisor 2 and
    // replaces any earlier instant rate with -1.
    if (divisor <= 1024 && divisor != 0) {
        g_mod_disc_speed_divisor = static_cast<int>(divisor);
        g_mod_disc_instant_rate = -1;
        return 1;
    }
    // Divisor 0 needs a budget: (0, 256) is stored, while (0, 0) and (0, 257) fall through to the
    // refusal with nothing changed.
    if (divisor == 0 && instant_budget >= 1 && instant_budget <= 256) {
        g_mod_disc_speed_divisor = 0;
        g_mod_disc_instant_rate = static_cast<int>(instant_budget);
        return 1;
    }
    std::fprintf(stderr, "halcyne: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor, instant_budget);
    return 0;
}
