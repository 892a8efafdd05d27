// What the frame loop (runtime/frame) offers the floors below it: the present cadence, the
// presentation's fast forward and the pad profiles. The frame floor gives its filled table
// (frame_floor_services) to the program's entry, which installs it; until then the defaults
// answer as a run without a frame loop: the swap interval owns nothing, no fast forward.
#pragma once

struct FrameServices {
    void (*window_opened)() = [] {};
    int (*present_vsync_owns_cadence)() = [] { return 0; };
    int (*present_swap_interval)() = [] { return 0; };
    int (*presentation_fast_forward)() = [] { return 0; };
    // A player's device changed: the pad the guest sees follows it.
    void (*player_device_changed)(int player) = [](int) {};
};

extern constinit FrameServices g_frame_services;

// The table in force. Read on every present: one load.
inline const FrameServices& frame_services() { return g_frame_services; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void frame_services_install(const FrameServices& table);
