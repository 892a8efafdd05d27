// Placeholders for the host modules that are not built yet: no hotkeys, no mouse policy, no
// fast forward, no VR session; the event drain serves only gamepad arrival and removal.
// Each module replaces its group and deletes it here.
#include <SDL.h>

#include "runtime/host/host_frame.h"
#include "runtime/host/host_frame_services.h"
#include "runtime/savestate/netplay.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/session_flags.h"
#include "runtime/session/session_services.h"

int hotkey_shortcut_down(int, i32) { return 0; }

void psx_local_mouse_begin(SDL_Window*, int) {}
// The mouse may act unless input is overridden or withheld; without a policy it never does.
int local_mouse_live(int override_word) {
    return override_word < 0 && !g_headless && !psx_netplay_active() && !psx_netplay_is_resimulating() &&
           !psx_selfcheck_input_locked() && !psx_selfcheck_resim_active() && !savestate_menu_open &&
           !psx_rewind_is_open() && !pad_ext_guard_active(nullptr, 0) && !psx_host_ui_capture_active();
}
void psx_local_mouse_reset() {}
int psx_local_mouse_installed() { return 0; }
void psx_local_mouse_pad(bool, bool, u16*, u8*, u8*) {}

// Event drain: pumps the queue and serves gamepad arrival and removal; other events wait.
int drain_host_events() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED) > 0) {
        if (e.type == SDL_CONTROLLERDEVICEADDED) {
            psx_host_gamepad_added();
        } else {
            psx_host_gamepad_removed(e.cdevice.which);
        }
    }
    return 1;
}

int s_presentation_fast_forward = 0;
int g_fast_forward_toggle_mode = 0;
double manual_fast_forward_multiplier() { return 1.0; }
void fast_forward_toggle_poll_buttons() {}
int turbo_load_frame_decide() { return 0; }
void fmv_auto_skip_tick() {}
void fast_forward_frame_state() {}
int fast_forward_present_gate() { return 0; }
int fast_forward_manual_active() { return 0; }
int turbo_load_paced_this_frame() { return 0; }
void fast_forward_present_reset() {}
int fmv_skip_engaged() { return 0; }
int turbo_load_run() { return 0; }

// VR mode: no OpenXR session.
void psx_openxr_stats(PsxOpenXrStats* out) { *out = PsxOpenXrStats{}; }
