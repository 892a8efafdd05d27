// The SDL side of the local mouse policy: relative mouse mode on the game window, player 1's
// keyboard-binding suppression, toasts, and the translation of SDL's events into the engine's.
#include <SDL.h>

#include <cstdio>

#include "runtime/common/run_mode.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"

namespace {

psx::LocalMousePolicy s_engine;
// Filled in pieces: begin sets live, the pad call sets the pad's fields, and refresh_host adds
// focus and the hold binding. Each field keeps its value until its next writer.
psx::LocalMouseHost s_host;
SDL_Window* s_window = nullptr;
u64 (*s_now_ns)() = nullptr;

u64 now_ns() { return s_now_ns ? s_now_ns() : SDL_GetTicks64() * 1000000ull; }

// SDL2's 32-bit millisecond stamp, widened against the current ticks.
u64 event_ns(Uint32 stamp) {
    // A test's clock and its event stamps share one time base, so there is nothing to widen.
    if (s_now_ns) return static_cast<u64>(stamp) * 1000000ull;
    const u64 now = SDL_GetTicks64();
    // The age is taken in 32 bits, which stays right when the stamp wraps: with now at 0x100000005
    // and a stamp of 0xFFFFFFFB, the age is 10 ms and the result 0xFFFFFFFB ms.
    return (now - static_cast<Uint32>(static_cast<Uint32>(now) - stamp)) * 1000000ull;
}

// The keyboard-binding code of a control.
i32 control_code(u32 c) {
    // Relies on the mouse controls being numbered 1 to 5 like SDL's buttons; the left button gives
    // 513.
    if (c >= psx::k_mouse_left && c <= psx::k_mouse_extra2) return static_cast<i32>(512 + c);
    if (c == psx::k_mouse_escape) return SDL_SCANCODE_ESCAPE;
    if (c == psx::k_mouse_left_alt) return SDL_SCANCODE_LALT;
    return 0;
}

bool host_capture(void*, bool on) {
    // Without a window, capturing fails and releasing succeeds without touching SDL. Callers that
    // drop the window must therefore release first.
    if (!s_window) return !on;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}
void host_suppress(void*, u32 c) { psx_keybinds_suppress_control(1, control_code(c)); }
void host_notice(void*, const char* text) { host_osd_push(text, 2000); }

void ensure_host() {
    // Once is enough, as the engine's clear keeps the callbacks.
    static bool done = false;
    if (done) return;
    done = true;
    s_engine.set_host(psx::LocalMouseHostOps{nullptr, host_capture, host_suppress, host_notice});
}

u32 window_id() { return s_window ? SDL_GetWindowID(s_window) : 0; }

bool window_focused() {
    if (!s_window) return false;
    const u32 f = SDL_GetWindowFlags(s_window);
    return (f & SDL_WINDOW_INPUT_FOCUS) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

bool hold_bound_to_p1() {
    const i32 code = control_code(s_engine.hold_control());
    // No hold control, so code 0 is never compared with the binding rows.
    if (code == 0) return false;
    for (int row = 0; row < k_keybinds_rows; ++row)
        if (psx_keybinds_get_button(1, row) == code || psx_keybinds_get_button_alt(1, row) == code) return true;
    return false;
}

// Runs before the engine is given input, because its decisions rest on the state from the last
// update. Each call also restarts the engine's 250 ms gap.
void refresh_host() {
    s_host.focused = window_focused();
    s_host.hold_bound = hold_bound_to_p1();
    s_engine.update(now_ns(), s_host);
}

bool run_control(u64 t, u32 c, bool down, bool repeat) {
    const i32 code = control_code(c);
    // Read before the release below lifts the suppression; otherwise the release of a suppressed
    // control would reach the game.
    const bool suppressed = psx_keybinds_control_suppressed(1, code) != 0;
    if (!down) psx_keybinds_release_control(1, code);
    const bool consumed = s_engine.control(t, now_ns(), c, down, repeat);
    return suppressed || consumed;
}

// SDL gives mouse events made from touch the id 0xFFFFFFFF; the id just below it is excluded too.
bool from_touch(Uint32 which) { return which >= 0xFFFFFFFEu; }

}  // namespace

int psx_mod_set_local_mouse_policy(const PSXModMousePolicy* policy) {
    ensure_host();
    if (!s_engine.install(policy)) {
        std::fprintf(stderr,
                     "halcyne: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is "
                     "already registered)\n",
                     policy ? policy->struct_size : 0u, static_cast<unsigned>(sizeof(PSXModMousePolicy)));
        return 0;
    }
    return 1;
}

int psx_mod_set_local_mouse_persistent_capture(u32 on) { return s_engine.persistent_capture(on) ? 1 : 0; }
int psx_mod_set_local_mouse_capture_across_transitions(u32 on) {
    return s_engine.capture_across_transitions(on) ? 1 : 0;
}

int psx_local_mouse_installed() { return s_engine.installed() ? 1 : 0; }

void psx_local_mouse_clear() {
    // Before the window is forgotten: host_capture skips SDL without one, and relative mode would
    // stay on.
    s_engine.clear();
    s_host = psx::LocalMouseHost{};
    s_window = nullptr;
}

void psx_local_mouse_reset() {
    s_engine.reset();
    // Keeps the engine from being ready again until the next psx_local_mouse_pad reports a pad.
    s_host.pad_valid = false;
    s_host.pad_analog = false;
}

void psx_local_mouse_begin(SDL_Window* window, int live) {
    if (!s_engine.installed()) return;
    ensure_host();
    // While s_window is still the old window, so that relative mode is really switched off even if
    // the new one is null.
    if (window != s_window) s_engine.reset();
    s_window = window;
    s_host.live = live != 0;
    refresh_host();
    const u64 now = now_ns();
    const u32 buttons = psx_host_mouse_buttons();
    // The polled state catches a release that no event reported.
    s_engine.sync_left(now, (buttons & 1u) != 0);
    const u32 hold = s_engine.hold_control();
    // Stays true when there is no hold control. A missing keyboard state counts as not held.
    bool held = true;
    if (hold == psx::k_mouse_right) held = (buttons & 4u) != 0;
    if (hold == psx::k_mouse_left_alt) {
        const u8* keys = psx_host_keyboard_state();
        held = keys && keys[SDL_SCANCODE_LALT];
    }
    // Sent every frame while the control is up; the plugin hears of it only if a hold was active.
    if (hold != psx::k_mouse_none && !held) s_engine.control(0, now, hold, false, false);
}

void psx_local_mouse_pad(bool valid, bool analog, u16* buttons, u8* rx, u8* ry) {
    if (!s_engine.installed()) return;
    s_host.pad_valid = valid;
    s_host.pad_analog = analog;
    s_host.buttons = buttons ? *buttons : 0xFFFF;
    // Measured on the pad's own values, before sample below may overwrite them with the mouse's.
    s_host.right_deflected = (rx && *rx != 0x80) || (ry && *ry != 0x80);
    // Buttons are active low: 0xFFF7 has this bit clear and means Start is pressed, while 0xFFFF
    // means nothing is.
    s_host.start_pressed = !(s_host.buttons & 0x0008);
    refresh_host();
    s_engine.sample(now_ns(), rx, ry);
}

bool psx_local_mouse_event(const SDL_Event* e) {
    if (!e) return false;
    // A control suppressed before the policy was cleared may still be down, so its events are
    // consumed up to and including the release.
    if (!s_engine.installed()) {
        i32 code = 0;
        bool release = false;
        if ((e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) && e->button.button >= 1 &&
            e->button.button <= 5) {
            code = 512 + e->button.button;
            release = e->type == SDL_MOUSEBUTTONUP;
        } else if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
            code = e->key.keysym.scancode;
            release = e->type == SDL_KEYUP;
        }
        if (code <= 0 || !psx_keybinds_control_suppressed(1, code)) return false;
        if (release) psx_keybinds_release_control(1, code);
        return true;
    }
    refresh_host();
    const u64 now = now_ns();
    const u32 id = window_id();
    switch (e->type) {
        case SDL_WINDOWEVENT:
            if (e->window.windowID == id &&
                (e->window.event == SDL_WINDOWEVENT_HIDDEN || e->window.event == SDL_WINDOWEVENT_MINIMIZED ||
                 e->window.event == SDL_WINDOWEVENT_FOCUS_LOST))
                s_engine.reset();
            return false;
        case SDL_MOUSEMOTION:
            if (e->motion.windowID == id && !from_touch(e->motion.which))
                s_engine.motion(event_ns(e->motion.timestamp), now, e->motion.xrel, e->motion.yrel);
            return false;
        case SDL_MOUSEWHEEL: {
            if (e->wheel.windowID != id) return false;
            double dx = e->wheel.preciseX, dy = e->wheel.preciseY;
            // Undoes flipped scrolling, so the plugin sees the same sign for the same wheel
            // movement either way.
            if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            return s_engine.wheel(event_ns(e->wheel.timestamp), now, dx, dy);
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e->type == SDL_MOUSEBUTTONDOWN;
            if (from_touch(e->button.which) || e->button.button < 1 || e->button.button > 5) return false;
            // Only presses must belong to the game window. A release over another window still has
            // to end the capture or hold.
            if (down && e->button.windowID != id) return false;
            return run_control(event_ns(e->button.timestamp), e->button.button, down, false);
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e->key.windowID != id) return false;
            const SDL_Scancode sc = e->key.keysym.scancode;
            if (sc != SDL_SCANCODE_ESCAPE && sc != SDL_SCANCODE_LALT) return false;
            return run_control(event_ns(e->key.timestamp),
                               sc == SDL_SCANCODE_ESCAPE ? psx::k_mouse_escape : psx::k_mouse_left_alt,
                               e->type == SDL_KEYDOWN, e->key.repeat != 0);
        }
        default:
            return false;
    }
}

psx::LocalMousePolicy& psx_local_mouse_engine() { return s_engine; }
void psx_local_mouse_use_clock_for_tests(u64 (*now)()) { s_now_ns = now; }
