#include "runtime/frame/fast_forward.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/bus/bus.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/savestate.h"

int s_presentation_fast_forward = 0;
int g_fast_forward_toggle_mode = 0;
int g_manual_turbo_latched = 0;
int g_turbo_loads_enabled = 0;
int g_turbo_load_wall_multiplier = 0;
int g_fmv_skip_no_xa = 0;
double g_fast_forward_preference = 4.0;
int g_fmv_skip_end_total = 3;
int g_turbo_load_release_frames = 6;
u64 g_turbo_loads_frames = 0;

namespace {

int primary_was_down = 0;
int toggle_was_down = 0;
int turbo_was_down = 0;
int turbo_skip = 0;
int load_run = 0;
int release_run = 0;
int s_turbo_present_skip = 0;
int s_fmv_skip_present_skip = 0;
u32 s_fmv_skip_last_mdec = 0;
int s_fmv_skip_hold = 0;
int s_fmv_engaged = 0;
int s_turbo_frame = 0;
int s_ff_active = 0;
int s_turbo_paced = 0;
const PsxHostClock* s_clock = nullptr;

double round1(double x) { return std::floor(x * 10.0 + 0.5) / 10.0; }

bool window_focused() { return !g_sdl_window || (SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_INPUT_FOCUS); }

bool key_fast_forward_down() {
    return window_focused() &&
           host_keymap_down(k_action_turbo, psx_host_keyboard_state(), static_cast<u32>(SDL_GetModState()));
}

// PSX_FAST_FORWARD_SPEED: 0 unset or not understood, -1 unbounded, else the speed.
double env_speed() {
    const char* v = psx_env_str("PSX_FAST_FORWARD_SPEED");
    if (!v || !*v) return 0.0;
    if (std::strcmp(v, "max") == 0 || std::strcmp(v, "MAX") == 0 || std::strcmp(v, "0") == 0) return -1.0;
    char* end = nullptr;
    const double x = std::strtod(v, &end);
    if (end != v && *end == 0 && std::isfinite(x) && x >= 1.0 && x <= 16.0) return round1(x);
    static std::string reported;
    if (reported != v) {
        reported = v;
        std::fprintf(stderr,
                     "halcyne: PSX_FAST_FORWARD_SPEED=%s not understood (accepted: 1 to 16, \"max\" or \"0\"); "
                     "using the preference\n",
                     v);
    }
    return 0.0;
}

void pacer_wait(double period_ms) {
    if (s_clock) {
        frame_pacer_wait_on(s_clock, &s_frame_pacer, period_ms);
    } else {
        frame_pacer_wait(&s_frame_pacer, period_ms);
    }
}

}  // namespace

double psx_fast_forward_preference(double value) {
    const double v = std::isfinite(value) ? round1(std::fmin(5.0, std::fmax(1.0, value))) : 4.0;
    g_fast_forward_preference = v;
    return v;
}

double manual_fast_forward_multiplier() {
    const double env = env_speed();
    if (env != 0.0) return env;
    const double p = g_fast_forward_preference;
    if (!std::isfinite(p)) return 4.0;
    if (p < 1.0) return 1.0;
    return round1(std::fmin(p, 5.0));
}

void fast_forward_toggle_flip() {
    if (g_manual_turbo_latched) {
        g_manual_turbo_latched = 0;
        host_osd_push("Fast forward: off", 900);
        return;
    }
    g_manual_turbo_latched = 1;
    const double speed = manual_fast_forward_multiplier();
    if (speed < 0) {
        host_osd_push("Fast forward: max (locked)", 900);
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "Fast forward: %.1fx (locked)", speed);
        host_osd_push(text, 900);
    }
}

int psx_presentation_fast_forward() { return s_presentation_fast_forward; }

void fast_forward_toggle_poll_buttons() {
    const int toggle_down = hotkey_shortcut_down(3, g_hotkey_pad_fast_forward_toggle) ? 1 : 0;
    const int primary = key_fast_forward_down() || hotkey_shortcut_down(2, g_hotkey_pad_fast_forward) ? 1 : 0;
    if (primary && g_fast_forward_toggle_mode) {
        if (!toggle_was_down && !primary_was_down) fast_forward_toggle_flip();
        primary_was_down = 1;
    } else {
        primary_was_down = primary;
    }
    if (toggle_down && !toggle_was_down) fast_forward_toggle_flip();
    toggle_was_down = toggle_down;
}

int turbo_load_step(bool load) {
    if (!g_turbo_loads_enabled || psx_netplay_active() || psx_selfcheck_resim_active()) {
        load_run = release_run = 0;
        return 0;
    }
    if (load) {
        if (load_run <= 0xFFFFF) ++load_run;
        if (load_run > 3 || release_run > 0) {
            release_run = g_turbo_load_release_frames;
            return 1;
        }
        return 0;
    }
    load_run = 0;
    if (release_run > 0) {
        --release_run;
        return 1;
    }
    return 0;
}

int turbo_load_frame_decide() {
    const bool load = fntrace_is_game_started() && (cdrom_load_in_progress() || cdrom_savestate_cd_wait_active());
    s_turbo_frame = turbo_load_step(load) || psx_bios_hle_boot_turbo_active() ? 1 : 0;
    return s_turbo_frame;
}

int turbo_load_run() { return load_run; }

int fmv_skip_step(u32 count, bool xa) {
    const bool fresh = count != s_fmv_skip_last_mdec;
    s_fmv_skip_last_mdec = count;
    if (fresh) {
        if (xa) {
            s_fmv_skip_hold = 4;
            return 1;
        }
        if (g_fmv_skip_no_xa) {
            s_fmv_skip_hold = g_fmv_skip_no_xa_hold;
            return s_fmv_skip_hold > 0 ? 1 : 0;
        }
        if (s_fmv_skip_hold > 0) --s_fmv_skip_hold;
        return 0;
    }
    if (s_fmv_skip_hold <= 0) return 0;
    --s_fmv_skip_hold;
    return s_fmv_skip_hold > 0 && (xa || g_fmv_skip_no_xa) ? 1 : 0;
}

void fmv_auto_skip_tick() {
    s_fmv_engaged = 0;
    if (!g_auto_skip_fmv || psx_netplay_active() || psx_selfcheck_resim_active()) return;
    s_fmv_engaged = fmv_skip_step(mdec_get_decode_count(), cdrom_xa_stream_active() != 0);
    if (!s_fmv_engaged) return;
    if (g_fmv_skip_total_table) {
        const u32 id = psx_read_byte(g_fmv_skip_movie_id) & 0xFFu;
        psx_host_write_half(g_fmv_skip_total_table + 2u * id, static_cast<u32>(g_fmv_skip_end_total) & 0xFFFFu);
    } else {
        sio_set_pad_state_slot(0, static_cast<u16>(-9));  // the skip press
    }
}

int fmv_skip_engaged() { return s_fmv_engaged; }

void fast_forward_frame_state() {
    int held;
    if (key_fast_forward_down()) {
        held = g_manual_turbo_latched || !g_fast_forward_toggle_mode ? 1 : 0;
    } else if (g_manual_turbo_latched) {
        held = 1;
    } else if (g_fast_forward_toggle_mode) {
        held = 0;
    } else {
        held = hotkey_shortcut_down(2, g_hotkey_pad_fast_forward) ? 1 : 0;
    }
    s_ff_active = held;
    s_presentation_fast_forward = s_turbo_frame || s_fmv_engaged ? 1 : 0;
}

int fast_forward_manual_active() { return s_ff_active; }
int turbo_load_paced_this_frame() { return s_turbo_paced; }

int fast_forward_present_gate() {
    s_turbo_paced = 0;
    if (s_ff_active) {
        const double speed = manual_fast_forward_multiplier();
        s_presentation_fast_forward = 1;
        int n = 4;
        if (speed < 0) {
            if (!turbo_was_down && !g_manual_turbo_latched) host_osd_push("Fast forward: max", 900);
        } else {
            n = static_cast<int>(std::ceil(speed));
            if (n < 1) n = 1;
            if (!turbo_was_down && !g_manual_turbo_latched) {
                char text[40];
                std::snprintf(text, sizeof text, "Fast forward: %.1fx", speed);
                host_osd_push(text, 900);
            }
            if (speed >= 1.0 && g_frame_period_ms > 0) {
                pacer_wait(g_frame_period_ms / speed);
                debug_observers().latency_mark(1);
            }
        }
        turbo_was_down = 1;
        turbo_skip = (turbo_skip + 1) % n;
        if (turbo_skip != 0) return 1;
    } else {
        turbo_skip = 0;
        turbo_was_down = 0;
    }
    if (s_turbo_frame) {
        ++g_turbo_loads_frames;
        if (!s_ff_active && g_turbo_load_wall_multiplier > 1 && g_frame_period_ms > 0) {
            pacer_wait(g_frame_period_ms / g_turbo_load_wall_multiplier);
            debug_observers().latency_mark(1);
            s_turbo_paced = 1;
        }
        s_turbo_present_skip = (s_turbo_present_skip + 1) % 30;
        if (s_turbo_present_skip != 0) return 1;
    }
    if (s_fmv_engaged) {
        s_fmv_skip_present_skip = (s_fmv_skip_present_skip + 1) % 30;
        if (s_fmv_skip_present_skip != 0) return 1;
    }
    return 0;
}

void fast_forward_present_reset() {
    s_turbo_present_skip = 0;
    s_fmv_skip_present_skip = 0;
    s_fmv_skip_last_mdec = 0;
    s_fmv_skip_hold = 0;
}

void fast_forward_use_clock_for_tests(const PsxHostClock* clock) { s_clock = clock; }

void fast_forward_reset_for_tests() {
    primary_was_down = toggle_was_down = turbo_was_down = turbo_skip = 0;
    load_run = release_run = 0;
    s_fmv_engaged = s_turbo_frame = s_ff_active = s_turbo_paced = 0;
    g_manual_turbo_latched = 0;
    g_turbo_loads_enabled = 0;
    g_turbo_load_wall_multiplier = 0;
    g_fmv_skip_no_xa = 0;
    s_presentation_fast_forward = 0;
    fast_forward_present_reset();
}
