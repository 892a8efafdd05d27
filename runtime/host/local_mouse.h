// Local mouse policy: a plugin lets the local mouse drive player 1's right stick. The engine
// (psx::LocalMousePolicy) decides over an injected clock when the mouse is captured, which
// events reach the plugin and when the capture must end; the SDL layer feeds it from SDL's
// events, the window, the keyboard bindings and the sampled pad. Times are nanoseconds (SDL2's
// millisecond timestamps times 10^6).
#pragma once

#include "psx_host_input.h"
#include "psx_mod_plugin.h"
#include "psx_types.h"

union SDL_Event;
struct SDL_Window;

// (The plugin records, PSXModMouse*, are psx_mod_plugin.h's.)

namespace psx {

enum MouseControl : u32 {
    k_mouse_none = 0,
    k_mouse_left = 1,
    k_mouse_middle = 2,
    k_mouse_right = 3,
    k_mouse_extra1 = 4,
    k_mouse_extra2 = 5,
    k_mouse_escape = 6,
    k_mouse_left_alt = 7,
};

// What the host reports to the engine at every update.
struct LocalMouseHost {
    u16 buttons = 0xFFFF;  // player 1's button word
    bool live = false;
    bool focused = false;
    bool pad_valid = false;
    bool pad_analog = false;
    bool right_deflected = false;
    bool start_pressed = false;
    bool hold_bound = false;  // the hold control is one of player 1's keyboard bindings
};

struct LocalMouseHostOps {
    void* context;
    bool (*capture)(void* context, bool on);
    void (*suppress)(void* context, u32 control);
    void (*notice)(void* context, const char* text);
};

class LocalMousePolicy {
public:
    void set_host(const LocalMouseHostOps& ops) { ops_ = ops; }
    bool install(const PSXModMousePolicy* policy);
    void clear();
    void reset();
    void suspend();
    bool persistent_capture(u32 on);
    bool capture_across_transitions(u32 on);
    void update(u64 now, const LocalMouseHost& host);
    bool valid_time(u64 t, u64 now);
    bool control(u64 t, u64 now, u32 control, bool down, bool repeat);
    void sync_left(u64 now, bool left_held);
    void motion(u64 t, u64 now, double dx, double dy);
    bool wheel(u64 t, u64 now, double dx, double dy);
    void sample(u64 now, u8* right_x, u8* right_y);
    void dispatch(u32 kind, u64 t, double x, double y);
    u32 hold_control() const;
    bool allowed() const { return ready(); }
    bool capture_allowed() const { return basic_ready(); }

    bool installed() const { return installed_; }
    bool captured() const { return captured_; }
    bool suspended() const { return suspended_; }
    const LocalMouseHost& host() const { return host_; }

private:
    bool basic_ready() const;
    bool ready() const;
    bool in_bounds(u64 t, u64 now) const;
    void note_event_at_least(u64 t);

    LocalMouseHostOps ops_{};
    PSXModMousePolicy policy_{};
    bool installed_ = false;
    LocalMouseHost host_{};
    u64 last_update_ = 0, epoch_ = 0, last_event_ = 0;
    bool last_event_known_ = false;
    bool initialised_ = false, captured_ = false, left_held_ = false, left_engaged_ = false;
    bool hold_down_ = false, hold_blocked_ = false, hold_active_ = false;
    bool hold_notice_shown_ = false, capture_failed_notice_shown_ = false;
    bool persistent_ = false, across_ = false, suspended_ = false;
};

}  // namespace psx

// ---- SDL layer (the plugin calls, psx_mod_set_local_mouse_*, are psx_mod_plugin.h's) ----
// Forgets the policy, the window and every flag (shutdown, plugin deactivation).
void psx_local_mouse_clear();
// True when the event is consumed (the event drain then ignores it).
bool psx_local_mouse_event(const SDL_Event* event);
// The host frame's calls: the window and whether the policy is live at the frame's start (the
// live test is the pad sampling's local_mouse_live), the reset, and port 1's resolved pad, whose
// right stick the local mouse may drive. (Whether a policy is installed: psx_host_input.h.)
void psx_local_mouse_begin(SDL_Window* window, int live);
void psx_local_mouse_reset();
void psx_local_mouse_pad(bool valid, bool analog, u16* buttons, u8* rx, u8* ry);
// The engine itself, for diagnostics and tests.
psx::LocalMousePolicy& psx_local_mouse_engine();
// The nanosecond clock the SDL layer reads (null: SDL's ticks).
void psx_local_mouse_use_clock_for_tests(u64 (*now_ns)());
