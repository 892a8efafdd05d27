#include "runtime/frame/event_drain.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/frame/disc_tray.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_session_client.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/session_services.h"
#include "runtime/host/settings.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

bool window_focused() { return !g_sdl_window || (SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_INPUT_FOCUS); }

bool is_ctrl_c(const SDL_Keysym& k) { return k.sym == SDLK_c && (k.mod & KMOD_CTRL); }

void disc_tray_cycle() {
    if (psx_disc_tray_cycle(0, 2) == 0) {
        host_osd_push("CD reinsert", 1500);
    } else {
        host_osd_push("Disc changes are unavailable in this game mode.", 1500);
    }
}

void toggle_fullscreen() {
    // The window's own record: SDL's flags follow the window manager only after its events.
    const bool full = g_sdl_window && s_window_fullscreen.mode != 0;
    const int mode = full ? 0 : (g_fullscreen > 0 ? g_fullscreen : 1);
    if (psx_window_fullscreen_set(g_sdl_window, mode) != 0) {
        host_osd_push("Fullscreen change failed", 1500);
        return;
    }
    // A live change like the menu's: the record, and so the menu's row, follows the window.
    settings_layer(SettingsLayer::live).put<SettingId::video_fullscreen>(mode);
    settings_commit();
    apply_present_cadence();
    log_present_cadence();
    host_osd_push(mode == 0 ? "Windowed" : "Fullscreen", 1500);
}

// A key-down that is not a repeat; 0 when a netplay soft exit was requested.
int key_down(const SDL_Keysym& k) {
    const i32 sym = k.sym, sc = k.scancode;
    const u32 mod = k.mod;
    auto is = [&](int action) { return host_keymap_match_event(action, sym, sc, mod); };
    if (is(k_action_analog_mode)) {
        if (window_focused()) toggle_live_pad_mode(0);
        return 1;
    }
    if (is(k_action_open_launcher) && !savestate_menu_open && !psx_rewind_is_open() &&
        session_services().runtime_menu_open())
        return 1;
    if (sym == SDLK_ESCAPE && psx_netplay_active()) {
        frame_session_client().netplay_soft_exit("netplay_escape");
        return 0;
    }
    if (is(k_action_rewind)) {
        psx_local_mouse_reset();
        psx_rewind_toggle();
        return 1;
    }
    if (is(k_action_save_state_menu)) {
        psx_local_mouse_reset();
        if (psx_rewind_is_open()) return 1;
        if (savestate_menu_open) {
            savestate_menu_open = 0;
            savestate_menu_key_direction = 0;
            savestate_menu_sync();
            host_osd_push("Save states closed", 800);
        } else {
            savestate_menu_open = 1;
            savestate_menu_open_key = sym;
            savestate_menu_ignore_toggle_release = 1;
            savestate_menu_sync();
        }
        return 1;
    }
    if (is_ctrl_c(k)) {
        disc_tray_cycle();
        return 1;
    }
    const bool save = is(k_action_quick_save), load = is(k_action_quick_load);
    if (save || load) {
        if (save && load) {
            host_osd_push("Quick save/load bindings conflict", 2000);
        } else if (savestate_title_blocked() || !psx_mod_netplay_savestates_supported()) {
            host_osd_push("Save states are unavailable in this game mode", 1800);
        } else if (psx_netplay_active()) {
            host_osd_push("Use the Save states menu during netplay", 1800);
        } else {
            frame_session_client().savestate_submit_slot(12, save ? 1 : 0);
        }
        return 1;
    }
    if (is(k_action_turbo_toggle)) {
        fast_forward_toggle_flip();
        return 1;
    }
    if (is(k_action_capture_mark)) {
        host_osd_push("Capture mark needs a debug-tools build", 2000);
        return 1;
    }
    if (is(k_action_display_perf)) {
        host_osd_push(fps_readout_toggle() ? "FPS readout on" : "FPS readout off", 1500);
        return 1;
    }
    if (is(k_action_scanlines)) {
        g_video_scanlines = !g_video_scanlines;
        gl_renderer_set_scanlines(g_video_scanlines ? 1 : 0, g_video_scanline_strength);
        host_osd_push(g_video_scanlines ? "Scanlines on" : "Scanlines off", 1200);
        return 1;
    }
    if (is(k_action_volume_up)) {
        host_volume_adjust(5);
        return 1;
    }
    if (is(k_action_volume_down)) {
        host_volume_adjust(-5);
        return 1;
    }
    if (is(k_action_fullscreen)) toggle_fullscreen();
    return 1;
}

u32 window_id() { return g_sdl_window ? SDL_GetWindowID(g_sdl_window) : 0; }

}  // namespace

// Hands the save-state menu its state and why it is refused, if it is.
void savestate_menu_sync() {
    const char* reason = nullptr;
    if (savestate_title_blocked() || !psx_mod_netplay_savestates_supported()) {
        reason = "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE";
    } else if (psx_netplay_active() && !psx_netplay_is_host()) {
        reason = "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    }
    psx_savestate_menu_set_unavailable(reason);
    psx_savestate_menu_set_state(savestate_menu_open, savestate_menu_slot);
}

int drain_host_events() {
    // The window closed: by the window manager's close, or destroyed by another program.
    const auto window_closed = [] {
        if (psx_netplay_active()) {
            frame_session_client().netplay_soft_exit("sdl_window_close");
            return;
        }
        debug_observers().crash_exit_origin("sdl_window_close");
        frame_session_client().shutdown_runtime();
        std::exit(0);
    };
    if (psx_game_window_gone()) {
        window_closed();
        return 0;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (psx_local_mouse_event(&e) || psx_host_input_sink_dispatch(&e)) continue;
        const bool close_request = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT &&
                                                          e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                                          (!g_sdl_window || e.window.windowID == window_id()));
        if (close_request) {
            window_closed();
            return 0;
        }
        switch (e.type) {
            case SDL_CONTROLLERBUTTONDOWN:
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_MISC1 && window_focused()) {
                    for (int p = 0; p < 2; ++p)
                        if (g_players[p].device_kind == 2 && g_players[p].instance_id == psx_host_joystick_id(e.cbutton.which))
                            toggle_live_pad_mode(static_cast<u32>(p));
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                psx_host_gamepad_added();
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                psx_host_gamepad_removed(e.cdevice.which);
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat) {
                    const SDL_Keysym& k = e.key.keysym;
                    if (k.sym == SDLK_ESCAPE && psx_netplay_active()) {
                        frame_session_client().netplay_soft_exit("netplay_escape");
                        return 0;
                    }
                    if (is_ctrl_c(k)) {
                        disc_tray_cycle();
                    } else if (host_keymap_match_event(k_action_volume_up, k.sym, k.scancode, k.mod)) {
                        host_volume_adjust(5);
                    } else if (host_keymap_match_event(k_action_volume_down, k.sym, k.scancode, k.mod)) {
                        host_volume_adjust(-5);
                    }
                } else if (!key_down(e.key.keysym)) {
                    return 0;
                }
                break;
            default:
                break;
        }
    }
    return 1;
}

int psx_debug_push_host_key(const char* key_name, int down, unsigned modifiers) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(key_name ? key_name : "");
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = static_cast<Uint16>(modifiers);
    return SDL_PushEvent(&e) == 1 ? 1 : 0;
}

int psx_debug_push_host_button(const char* button_name, int down) {
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button_name ? button_name : "");
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return 0;
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.timestamp = SDL_GetTicks();
    e.cbutton.which = psx_sdl_joystick_id(g_players[0].instance_id);
    e.cbutton.button = static_cast<Uint8>(b);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&e) == 1 ? 1 : 0;
}

int psx_debug_push_host_mouse(int x, int y, int wheel) {
    const u32 id = window_id();
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.timestamp = SDL_GetTicks();
    m.motion.windowID = id;
    m.motion.x = x;
    m.motion.y = y;
    bool ok = SDL_PushEvent(&m) == 1;
    if (wheel != 0) {
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.timestamp = SDL_GetTicks();
        w.wheel.windowID = id;
        w.wheel.y = wheel;
        w.wheel.preciseY = static_cast<float>(wheel);
        w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        w.wheel.mouseX = x;
        w.wheel.mouseY = y;
        return ok && SDL_PushEvent(&w) == 1 ? 1 : 0;
    }
    for (int down = 1; down >= 0; --down) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.timestamp = SDL_GetTicks();
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = x;
        b.button.y = y;
        ok = SDL_PushEvent(&b) == 1 && ok;
    }
    return ok ? 1 : 0;
}

int psx_debug_toggle_key(const char*, char* buffer, size_t size) {
    if (buffer && size > 0) std::snprintf(buffer, size, "%s", "unavailable (debug tools not built)");
    return 0;
}
