// What the floors below the session (runtime/session, the top floor) call on it beside the frame
// loop's own client table (runtime/frame/frame_session_client.h): the end of the process, the
// runtime menu and the save-state frontend. The session gives its filled table
// (session_floor_services) to the program's entry, which installs it; until then the defaults
// answer as a run without a session: no menu, nothing shown when a save-state request ends.
#pragma once

#include <cstdlib>

#include "psx_types.h"

struct SessionServices {
    // Records the origin, shuts down and ends the process; does not return.
    void (*end_process)(const char* origin, int code) = [](const char*, int code) { std::_Exit(code); };
    // ---- The runtime menu (the frame loop opens it, the debug server drives it) ----
    int (*runtime_menu_open)() = [] { return 0; };
    int (*runtime_menu_is_open)() = [] { return 0; };
    void (*runtime_menu_close)() = [] {};
    void (*runtime_menu_input)(int code, int repeat) = [](int, int) {};
    int (*runtime_menu_insert)() = [] { return 0; };
    int (*runtime_menu_select_disc)(int n) = [](int) { return 0; };
    int (*runtime_menu_selected_disc)() = [] { return 0; };
    int (*runtime_menu_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*, int*) {
        return 0;
    };
    // ---- The save-state frontend: what the session shows and does when a request ends ----
    void (*savestate_notify)(int is_load, int slot, int ok) = [](int, int, int) {};
    void (*savestate_refused)(int slot, int reason, const char* message) = [](int, int, const char*) {};
    void (*savestate_loaded)() = [] {};
    void (*rb_snap_loaded)() = [] {};
};

extern constinit SessionServices g_session_services;

// The table in force: one load.
inline const SessionServices& session_services() { return g_session_services; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void session_services_install(const SessionServices& table);
