// What the frame loop calls on the session (runtime/session, the floor above it): the pause
// loops, the save-state menu's loop and guard, the shutdown and netplay's glue. (The runtime
// menu it opens through the session's services, runtime/host/session_services.h, as the debug
// server does.) The session gives its filled table (session_floor_frame_client) to the program's
// entry, which installs it; until then the defaults answer as a run without a session: nothing
// pauses, nothing is shut down, netplay's glue is idle.
#pragma once

struct FrameSessionClient {
    void (*shutdown_runtime)() = [] {};
    // ---- The pause loops ----
    void (*pause_service)() = [] {};
    void (*pause_loop)() = [] {};
    void (*rewind_pause_loop)() = [] {};
    void (*runtime_menu_loop)() = [] {};
    void (*savestate_menu_pause_loop)() = [] {};
    int (*savestate_submit_slot)(int slot, int save) = [](int, int) { return 0; };
    // Whether a confirm input of a save-state action is still held (the guard's deadlines are
    // the pad sampling's).
    int (*savestate_input_guard_active)() = [] { return 0; };
    // ---- Netplay's glue ----
    void (*netplay_soft_exit)(const char* reason) = [](const char*) {};
    void (*netplay_hold_last_present_tick)() = [] {};
    void (*netplay_note_present)() = [] {};
    void (*netplay_barrier_admit)(int frame) = [](int) {};
};

extern constinit FrameSessionClient g_frame_session_client;

// The table in force. Read on every frame: one load.
inline const FrameSessionClient& frame_session_client() { return g_frame_session_client; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void frame_session_client_install(const FrameSessionClient& table);
