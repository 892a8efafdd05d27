/*
 * Keeps the host alive while the game stands still: the general pause, the runtime menu, the
 * save-state menu and the rewind view each run a loop here until their own open state ends. A pass
 * drains SDL events, polls held input, presents a still picture and sleeps briefly. On leaving, a
 * loop marks the heartbeat as running again and arms the input guard, which reports for a short
 * time that the keys used in the menu may still be down. Save and load requests from the menu pass
 * through one function that picks the local or the netplay route. Clock, delay, shutdown and
 * process end go through a replaceable hook table.
 */
#include "runtime/session/pause_loops.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/common/run_mode.h"
#include "runtime/debug/crash_trace.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
#include "runtime/host/sdl_audio.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/launch.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/runtime_menu.h"

namespace {

u32 default_ticks() { return SDL_GetTicks(); }
void default_delay(u32 ms) { SDL_Delay(ms); }
// std::exit runs atexit handlers and static destructors; the std::_Exit calls further down do not.
void default_end(int code) { std::exit(code); }
const PsxPauseHooks k_default_hooks{default_ticks, default_delay, shutdown_runtime, default_end};
// A copy, not a pointer, so the table given to psx_pause_set_hooks need not live on after the
// call.
PsxPauseHooks s_hooks = k_default_hooks;

// Navigation memory of the save-state menu's poll.
int s_prev_toggle = 0, s_prev_load = 0, s_prev_save = 0, s_prev_cancel = 0;
// Direction of the step being repeated: -1, 0 or 1. At 0 the next press steps at once, without
// waiting for the repeat time.
int s_held_dir = 0;
// Means something only while s_held_dir is not 0.
u32 s_last_step_ms = 0;

// A close request for another window is ignored. While there is no game window, a close request
// for any window counts as quit.
bool is_quit(const SDL_Event& e) {
    return e.type == SDL_QUIT ||
           (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
            (!g_sdl_window || e.window.windowID == SDL_GetWindowID(g_sdl_window)));
}

// Quit ends the process; gamepad arrivals and departures refresh the player devices.
void common_event(const SDL_Event& e) {
    if (is_quit(e)) psx_pause_end_process("sdl_window_close", 0);
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        refresh_player_devices();
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        // Both players are closed whichever pad left, and before the refresh, so that neither goes
        // on using a handle to the departed device.
        close_player(0);
        close_player(1);
        refresh_player_devices();
    }
}

// Tells the freeze heartbeat that the standstill is intended. Each loop has to undo this on its
// way out, through loop_exit or its own longer ending.
void loop_entry() {
    psx_local_mouse_begin(g_sdl_window, 0);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
}

// The ending of the save-state and rewind loops. The other two also pause the audio device and
// therefore write out their own.
void loop_exit() {
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    // Armed on leaving, not on entry, because the guard's times count from the moment the game
    // resumes.
    savestate_input_guard_arm(psx_pause_ticks());
}

// Shows a picture without a new game frame. OpenGL repeats the last frame and falls back to blank
// when it has none to hold, Vulkan shows blank, and the software path presents its held frame
// again.
void present_paused() {
    psx_rewind_present_tick(psx_pause_ticks());
    if (g_gl_active) {
        gl_renderer_set_interpolation_suspended(1);
        if (!gl_renderer_present_hold_last()) gl_renderer_present_blank();
    } else if (g_vk_active) {
        vk_renderer_present_blank();
    } else {
        rewind_pause_present();
    }
}

void iteration_tail(u32 delay_ms) {
    // A window another program destroyed sends no event: it is closed all the same.
    if (psx_game_window_gone()) psx_pause_end_process("sdl_window_close", 0);
    // Fed on every pass, since the game does nothing during a pause that could show progress.
    starvation_watchdog_heartbeat();
    // Callers pass 8 ms with a window, which limits a loop to about 125 passes a second, and 1 ms
    // when headless.
    s_hooks.delay(delay_ms);
}

// Called before the save-state and rewind loops take over. An effect started by the last game
// frame could otherwise run on for as long as the menu is open.
void stop_force_feedback() {
    for (PlayerInput& p : g_players) {
        if (p.jogcon.haptic && p.jogcon.active) {
            SDL_HapticStopAll(p.jogcon.haptic);
            p.jogcon.active = 0;
        }
        if (p.gamepad && p.rumble_active) psx_rumble_call(p.gamepad, 0, 0, 0);
        // Cleared even for a player without a pad, so no old strength is left for a device that
        // arrives later.
        p.rumble_small = p.rumble_large = 0;
        p.rumble_active = 0;
    }
}

// Player 1's pad word (a bit is 0 while held): keyboard bindings or the gamepad mapping.
u16 p1_pad_word() {
    // Kind 1 reads the keyboard bindings, kind 2 an open gamepad. In any other case the word is
    // 0xFFFF, with no button held.
    const PlayerInput& p = g_players[0];
    if (p.device_kind == 1) return static_cast<u16>(psx_keybinds_pad_word(psx_host_keyboard_state(), 1));
    if (p.device_kind == 2 && p.gamepad)
        return static_cast<u16>(controller_pad_buttons(controller_map_for(&p), p.gamepad, 0, p.deadzone, 0));
    return 0xFFFF;
}

// 0 is the centre, so a keyboard player never passes the ±16000 thresholds, roughly half of SDL's
// axis range.
int p1_stick_x() {
    const PlayerInput& p = g_players[0];
    return p.device_kind == 2 && p.gamepad ? SDL_GameControllerGetAxis(p.gamepad, SDL_CONTROLLER_AXIS_LEFTX) : 0;
}

// The keyboard state may be null, which counts as not held. A tap pressed and released between two
// polls does not show here.
bool key_held(SDL_Scancode sc) {
    const u8* keys = psx_host_keyboard_state();
    return keys && keys[sc];
}

// The word is active low: with 0xBFFF bit 14 is clear, so pad_held(word, 14) is true and every
// other bit reads as released.
bool pad_held(u16 word, int bit) { return !(word & (1u << bit)); }

bool blocked_modes() { return savestate_title_blocked() || !psx_mod_netplay_savestates_supported(); }

// The open flag has to be cleared before the sync, which copies it to the overlay. The pending
// arrow direction goes too, or it would move the slot when the menu next opens.
void savestate_menu_close() {
    savestate_menu_open = 0;
    savestate_menu_key_direction = 0;
    savestate_menu_sync_overlay();
    host_osd_push("Save states closed", 800);
}

}  // namespace

// Null brings the defaults back. A table given here needs all four functions, since they are
// called without a check.
void psx_pause_set_hooks(const PsxPauseHooks* hooks) { s_hooks = hooks ? *hooks : k_default_hooks; }
u32 psx_pause_ticks() { return s_hooks.ticks(); }

// The origin is recorded first, so that it is already set while shutdown and the exit handlers
// run. Should a replaced end_process return, std::_Exit still ends the process, and callers can
// rely on never getting control back.
void psx_pause_end_process(const char* origin, int code) {
    psx_crash_trace_set_exit_origin(origin);
    s_hooks.shutdown();
    s_hooks.end_process(code);
    std::_Exit(code);  // end_process does not return
}

void psx_pause_shutdown() { s_hooks.shutdown(); }

// Leaves out the shutdown hook; a caller that needs it has to run psx_pause_shutdown first.
void psx_pause_exit_now(int code) {
    s_hooks.end_process(code);
    std::_Exit(code);
}

// Opens two time limits. Armed at 1000, the guard is active without condition until 1090, and
// after that only while something is held, at most until 1700.
void savestate_input_guard_arm(u32 now_ms) {
    g_savestate_input_guard_min_until = static_cast<u32>(now_ms + 90);
    g_savestate_input_guard_max_until = static_cast<u32>(now_ms + 700);
    // 0 stands for "not armed", so a sum that wraps round to exactly 0 is moved to 1.
    if (g_savestate_input_guard_min_until == 0) g_savestate_input_guard_min_until = 1;
    if (g_savestate_input_guard_max_until == 0) g_savestate_input_guard_max_until = 1;
}

// Says whether input should still be held back after a menu, and disarms the guard itself once the
// time is up or everything has been released.
int savestate_input_guard_active() {
    if (g_savestate_input_guard_max_until == 0) return 0;
    const u32 now = psx_pause_ticks();
    const u32 max = static_cast<u32>(g_savestate_input_guard_max_until);
    const u32 min = static_cast<u32>(g_savestate_input_guard_min_until);
    // The signed difference survives the wrap of the millisecond counter: with max at 0x10 and now
    // at 0xFFFFFFF0 it is -32, so the guard is still active, where a plain comparison would call
    // it expired.
    if (static_cast<i32>(now - max) >= 0) {
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        return 0;
    }
    if (static_cast<i32>(now - min) < 0) return 1;
    // Confirm and load keys are checked by name because they work in the menus even when the
    // player has not bound them to a pad button.
    bool held = key_held(SDL_SCANCODE_RETURN) || key_held(SDL_SCANCODE_KP_ENTER) || key_held(SDL_SCANCODE_SPACE) ||
                key_held(SDL_SCANCODE_L);
    const u8* keys = psx_host_keyboard_state();
    if (!held && keys && static_cast<u16>(psx_keybinds_pad_word(keys, 1)) != 0xFFFF) held = true;
    // Looks at every attached gamepad, not just those assigned to a player, and stops at the first
    // button found down.
    for (int i = 0, n = SDL_NumJoysticks(); !held && i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        for (int b = 0; b < 26 && !held; ++b)
            if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b))) held = true;
    }
    if (held) return 1;
    // Nothing is held any more, so the guard ends early. Otherwise a fresh press before the upper
    // limit would be taken for a leftover one.
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    return 0;
}

// ---- Save-state slots ----
int savestate_submit_slot(int slot, int save) {
    // Slots count from 0, and 12 is the quick save. The result is 0 when the request was turned
    // down here, otherwise what the request function answered.
    const bool netplay = psx_netplay_active() != 0;
    if (netplay && !psx_netplay_is_host()) {
        host_osd_push("Save states are host-only in netplay", 1500);
        return 0;
    }
    // Saving needs neither an occupied slot nor the guard, so it leaves before both.
    if (save) return netplay ? psx_netplay_request_save(slot) : savestate_request_save(slot);
    if (!savestate_slot_exists(slot)) {
        char text[64];
        if (slot == 12) std::snprintf(text, sizeof text, "No quick save exists");
        else std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);  // the number the menu shows
        host_osd_push(text, 1200);
        return 0;
    }
    // Done before the load is requested, so the key that asked for it is already guarded when the
    // loaded game starts reading input.
    psx_local_mouse_reset();
    savestate_input_guard_arm(psx_pause_ticks());
    return netplay ? psx_netplay_request_load(slot) : savestate_request_load(slot);
}

void savestate_menu_submit(int save) {
    const int slot = savestate_menu_slot;
    if (blocked_modes()) {
        host_osd_push("Save states are unavailable in this game mode", 1800);
        return;
    }
    // The quick slot is refused in netplay here and not in savestate_submit_slot, so a direct
    // caller of that function does not get this check.
    if (slot == 12 && psx_netplay_active()) {
        host_osd_push("Use the Save states menu during netplay", 1800);
        return;
    }
    // The menu closes only if the request was accepted; after a refusal it stays open for another
    // slot. The function can also be called with the menu closed, and then there is nothing to
    // close.
    if (savestate_submit_slot(slot, save) && savestate_menu_open) {
        savestate_menu_open = 0;
        savestate_menu_sync_overlay();
    }
}

// Has to be called after each change of the open flag or the slot, since the overlay shows what
// was last passed to it. The game-mode reason comes before the host-only one, and null means the
// menu is usable.
void savestate_menu_sync_overlay() {
    const char* reason = nullptr;
    if (blocked_modes()) reason = "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE";
    else if (psx_netplay_active() && !psx_netplay_is_host()) reason = "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    psx_savestate_menu_set_unavailable(reason);
    psx_savestate_menu_set_state(savestate_menu_open, savestate_menu_slot);
}

// ---- Loops ----
void host_pause_loop() {
    // Pauses are counted, so the loop runs until the last holder has let go.
    if (psx_host_pause_depth() <= 0) return;
    loop_entry();
    psx_sdl_audio_set_paused(sdl_audio_device, 1);
    while (psx_host_pause_depth() > 0) {
        if (!g_headless) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                psx_local_mouse_event(&e);
                // An event the sink takes goes no further, so common_event does not see it. The
                // local mouse has had it already.
                if (psx_host_input_sink_dispatch(&e)) continue;
                common_event(e);
            }
        }
        // Outside the event drain, so it runs once per pass and in headless mode as well.
        host_pause_service();
        if (!g_headless) present_paused();
        iteration_tail(g_headless ? 1 : 8);
    }
    psx_sdl_audio_set_paused(sdl_audio_device, 0);
    freeze_heartbeat_set_paused(0);
    // Real time went by while the game produced no frames or sound, so frame pacing, dynamic
    // resolution and audio timing must not treat the gap as one very slow frame.
    present_session_reset();
    dynres_note_resume_hold(2.0);
    g_audio_cycle_resync = 1;
    psx_local_mouse_reset();
    savestate_input_guard_arm(psx_pause_ticks());
}

void runtime_menu_host_loop() {
    if (!psx_runtime_menu_is_open()) return;
    loop_entry();
    psx_sdl_audio_set_paused(sdl_audio_device, 1);
    // The order is the menu's input code minus one, matching the keyboard codes below: B is 1, up
    // 2, down 3, left 4, right 5 and A 6.
    static const SDL_GameControllerButton k_buttons[6] = {
        SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_A};
    bool prev[6] = {};
    bool prev_chord = false;
    // Fetches player 1's pad anew each time, because a pad arriving or leaving during the menu
    // changes it. Without a pad everything reads as released.
    const auto sample = [&](bool now[6], bool& chord) {
        SDL_GameController* pad = g_players[0].gamepad;
        for (int i = 0; i < 6; ++i) now[i] = pad && SDL_GameControllerGetButton(pad, k_buttons[i]);
        chord = pad && SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) &&
                SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    };
    // Sampled before the first pass, so that buttons still down from opening the menu do not count
    // as new presses.
    sample(prev, prev_chord);
    while (psx_runtime_menu_is_open()) {
        if (!g_headless) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                // The menu is closed first because common_event ends the process on the same event
                // and does not come back.
                if (is_quit(e)) psx_runtime_menu_close();
                common_event(e);
                if (e.type != SDL_KEYDOWN) continue;
                const SDL_Keysym& k = e.key.keysym;
                // Repeats are excluded, or the key that opened the menu would close it again while
                // still held down.
                if (!e.key.repeat && host_keymap_match_event(k_action_open_launcher, k.sym, k.scancode, k.mod)) {
                    psx_runtime_menu_close();
                    continue;
                }
                int code = 0;
                switch (k.sym) {
                    case SDLK_ESCAPE: case SDLK_BACKSPACE: code = 1; break;
                    case SDLK_UP: code = 2; break;
                    case SDLK_DOWN: code = 3; break;
                    case SDLK_LEFT: code = 4; break;
                    case SDLK_RIGHT: code = 5; break;
                    case SDLK_RETURN: case SDLK_SPACE: code = 6; break;
                    default: break;
                }
                // Repeats are passed on with a flag, which leaves it to the menu whether a held
                // arrow keeps moving.
                if (code) psx_runtime_menu_input(code, e.key.repeat ? 1 : 0);
            }
        }
        bool now[6];
        bool chord;
        sample(now, chord);
        if (g_players[0].gamepad) {
            if (chord && !prev_chord) psx_runtime_menu_close();
            // Only a change from up to down is sent, for example i = 2 as code 3. The open state
            // is tested each time because one input may close the menu, and the remaining buttons
            // must not reach it after that.
            for (int i = 0; i < 6 && psx_runtime_menu_is_open(); ++i)
                if (now[i] && !prev[i]) psx_runtime_menu_input(i + 1, 0);
        }
        for (int i = 0; i < 6; ++i) prev[i] = now[i];
        prev_chord = chord;
        // Headless OpenGL still presents, unlike in the other loops, which skip it whenever they
        // are headless.
        if (!g_headless || g_headless_opengl) present_paused();
        iteration_tail(g_headless ? 1 : 8);
    }
    bool now[6];
    bool chord;
    // Keeps the chord's state at closing, so that a chord still held can be recognised as the old
    // press and not as a request to reopen the menu.
    sample(now, chord);
    runtime_menu_chord_was = chord;
    psx_sdl_audio_set_paused(sdl_audio_device, 0);
    freeze_heartbeat_set_paused(0);
    present_session_reset();
    g_audio_cycle_resync = 1;
    dynres_note_resume_hold(2.0);
    psx_local_mouse_reset();
    savestate_input_guard_arm(psx_pause_ticks());
}

namespace {

// One poll of held input: works out the direction, the shortcut and the pad buttons, then acts on
// presses and steps the slot. Up counts as left and down as right, since the slots form a single
// row.
void savestate_nav_poll(u32 now) {
    const u16 pad = p1_pad_word();
    const int sx = p1_stick_x();
    const bool left = savestate_menu_key_direction < 0 || key_held(SDL_SCANCODE_LEFT) || key_held(SDL_SCANCODE_UP) ||
                      pad_held(pad, 4) || pad_held(pad, 7) || sx < -16000;
    const bool right = savestate_menu_key_direction > 0 || key_held(SDL_SCANCODE_RIGHT) ||
                       key_held(SDL_SCANCODE_DOWN) || pad_held(pad, 5) || pad_held(pad, 6) || sx > 16000;
    // An arrow key-down from the event drain counts for one poll, which catches a tap too short to
    // show in the keyboard state.
    savestate_menu_key_direction = 0;

    int shortcut_press = 0;
    if (g_players[0].device_kind == 2 && g_players[0].gamepad && g_hotkey_pad_save_state_menu > 0) {
        const int t = hotkey_shortcut_down(1, g_hotkey_pad_save_state_menu) ? 1 : 0;
        // The shortcut that opened the menu is probably still down, so it is ignored until a poll
        // finds it released. Only a press after that closes the menu.
        if (savestate_menu_ignore_toggle_release) {
            if (!t) savestate_menu_ignore_toggle_release = 0;
        } else if (t && !s_prev_toggle) {
            shortcut_press = 1;
        }
        s_prev_toggle = t;
    }
    const int load = pad_held(pad, 14), save = pad_held(pad, 15), cancel = pad_held(pad, 13);
    // One of load and save per poll: both would save over the slot before loading it.
    if (load && !s_prev_load) savestate_menu_submit(0);
    else if (save && !s_prev_save) savestate_menu_submit(1);
    if ((cancel && !s_prev_cancel) || shortcut_press) savestate_menu_close();
    // Updated even when the menu has just closed, so a button still held at the next opening is
    // not taken for a new press.
    s_prev_load = load;
    s_prev_save = save;
    s_prev_cancel = cancel;

    if (!savestate_menu_open) return;
    // Right wins when both directions are held.
    const int dir = right ? 1 : left ? -1 : 0;
    if (dir == 0) {
        s_held_dir = 0;
        return;
    }
    // A held direction repeats once more than 159 ms have passed: after a step at 1000, a poll at
    // 1159 does nothing and one at 1160 steps. The unsigned difference stays right when the clock
    // wraps.
    if (dir == s_held_dir && now - s_last_step_ms <= 159) return;
    // The added 12 keeps the remainder from going negative: from slot 0 to the left, -1 becomes
    // 11. From slot 11 to the right it becomes 0, and the quick slot 12 leads back into the row,
    // to 11 or 1.
    savestate_menu_slot = ((savestate_menu_slot + dir) % 12 + 12) % 12;
    savestate_menu_sync_overlay();
    s_held_dir = dir;
    s_last_step_ms = now;
}

}  // namespace

void savestate_menu_host_pause_loop() {
    if (!savestate_menu_open) return;
    stop_force_feedback();
    loop_entry();
    // A direction left over from the last time the menu was open would delay the first step.
    s_held_dir = 0;
    while (savestate_menu_open) {
        SDL_Event e;
        while (!g_headless && SDL_PollEvent(&e)) {
            psx_local_mouse_event(&e);
            common_event(e);
            // The key that opened the menu is ignored until it is released. It may also be the key
            // that closes it, and would do so at once.
            if (e.type == SDL_KEYUP && savestate_menu_open_key && e.key.keysym.sym == savestate_menu_open_key) {
                savestate_menu_open_key = 0;
                continue;
            }
            if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
            const SDL_Keysym& k = e.key.keysym;
            if (savestate_menu_open_key && k.sym == savestate_menu_open_key) continue;
            int slot = -1;
            // The number row maps to slots from the left: 1 to 9 give 0 to 8, then 0 gives 9,
            // minus 10 and equals 11.
            if (k.sym >= SDLK_1 && k.sym <= SDLK_9) slot = k.sym - SDLK_1;
            else if (k.sym == SDLK_0) slot = 9;
            else if (k.sym == SDLK_MINUS) slot = 10;
            else if (k.sym == SDLK_EQUALS) slot = 11;
            if (slot >= 0) {
                savestate_menu_slot = slot;
                savestate_menu_sync_overlay();
            } else if (host_keymap_match_event(k_action_save_state_menu, k.sym, k.scancode, k.mod) ||
                       k.sym == SDLK_ESCAPE || k.sym == SDLK_BACKSPACE) {
                savestate_menu_close();
            } else if (k.sym == SDLK_LEFT || k.sym == SDLK_UP) {
                // Only notes the direction; savestate_nav_poll takes the step after the drain,
                // under the same repeat rule as held keys.
                savestate_menu_key_direction = -1;
            } else if (k.sym == SDLK_RIGHT || k.sym == SDLK_DOWN) {
                savestate_menu_key_direction = 1;
            } else if (k.sym == SDLK_s) {
                savestate_menu_submit(1);
            } else if (k.sym == SDLK_l) {
                savestate_menu_submit(0);
            } else if (k.sym == SDLK_RETURN || k.sym == SDLK_SPACE) {
                // Shift makes the confirm key save; without it the key loads, so an occupied slot
                // is not overwritten by a plain press.
                savestate_menu_submit((k.mod & KMOD_SHIFT) ? 1 : 0);
            }
            // Events after the one that closed the menu stay in SDL's queue for the next reader.
            if (!savestate_menu_open) break;
        }
        if (savestate_menu_open) savestate_nav_poll(psx_pause_ticks());
        if (!g_headless) present_paused();
        iteration_tail(g_headless ? 1 : 8);
    }
    loop_exit();
}

namespace {

// The rewind keys pressed since the last poll: a tap whose press and release arrive in one event
// drain never shows in the keyboard state, so each key-down counts as held for one poll.
enum : unsigned { k_tap_left = 1, k_tap_right = 2, k_tap_accept = 4, k_tap_back = 8 };
unsigned s_rewind_taps = 0;

void rewind_note_key_down(SDL_Scancode sc) {
    if (sc == SDL_SCANCODE_LEFT) s_rewind_taps |= k_tap_left;
    else if (sc == SDL_SCANCODE_RIGHT) s_rewind_taps |= k_tap_right;
    else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE) s_rewind_taps |= k_tap_accept;
    else if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE) s_rewind_taps |= k_tap_back;
}

// Merges keyboard state, noted taps, pad and stick into four held flags. Back accepts three pad
// bits, and the rewind code receives levels, not presses, together with the time.
void rewind_poll_nav_with(u32 now, unsigned taps) {
    int left = key_held(SDL_SCANCODE_LEFT) || (taps & k_tap_left);
    int right = key_held(SDL_SCANCODE_RIGHT) || (taps & k_tap_right);
    int accept = key_held(SDL_SCANCODE_RETURN) || key_held(SDL_SCANCODE_SPACE) || (taps & k_tap_accept);
    int back = key_held(SDL_SCANCODE_ESCAPE) || key_held(SDL_SCANCODE_BACKSPACE) || (taps & k_tap_back);
    const u16 pad = p1_pad_word();
    left |= pad_held(pad, 7);
    right |= pad_held(pad, 5);
    accept |= pad_held(pad, 14);
    back |= pad_held(pad, 0) || pad_held(pad, 2) || pad_held(pad, 13);
    const int sx = p1_stick_x();
    left |= sx < -16000;
    right |= sx > 16000;
    psx_rewind_nav_held(left ? 1 : 0, right ? 1 : 0, accept ? 1 : 0, back ? 1 : 0, now);
}

}  // namespace

void rewind_poll_nav(u32 now) {
    const unsigned taps = s_rewind_taps;
    // Taken and cleared together, so each tap is used by exactly one poll.
    s_rewind_taps = 0;
    rewind_poll_nav_with(now, taps);
    // Then the keyboard state alone: a tap already released ends here, so the next is a new press.
    if (taps) rewind_poll_nav_with(now, 0);
}

void rewind_host_pause_loop() {
    if (!psx_rewind_is_open()) return;
    stop_force_feedback();
    loop_entry();
    // Drops taps noted after the last poll of an earlier rewind, which would otherwise act on this
    // one.
    s_rewind_taps = 0;
    while (psx_rewind_is_open()) {
        // No events are read when headless, so no taps are noted and only the held state steers.
        if (g_headless) {
            rewind_poll_nav(psx_pause_ticks());
            iteration_tail(1);
            continue;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            psx_local_mouse_event(&e);
            common_event(e);
            if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
            // The rewind key itself toggles the view and is not noted as a tap, so it cannot also
            // count as accept or back.
            if (host_keymap_match_event(k_action_rewind, e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod))
                psx_rewind_toggle();
            else
                rewind_note_key_down(e.key.keysym.scancode);
        }
        // After the drain, so that taps noted in it take effect in the same pass and before the
        // picture is presented.
        rewind_poll_nav(psx_pause_ticks());
        present_paused();
        iteration_tail(8);
    }
    loop_exit();
}

// The software road of present_paused, reached when neither OpenGL nor Vulkan is active.
void rewind_pause_present() { host_present_held_sw_frame(0); }
