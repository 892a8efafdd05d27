// Host diagnostics for the debug server (the in-game menu host's state, the main thread's stack
// profile) and the OpenXR readiness receipt: a small JSON file an external harness waits for,
// published once per VR session when the session runs and has submitted frames (after a
// requested state load, when one was requested). Main thread.
#pragma once

#include <cstddef>
#include <mutex>

#include "psx_types.h"
#include "runtime/frame/video_apply.h"
#include "runtime/xr/openxr.h"

struct PsxMenuProvider;
struct SavestateStatus;

// What the in-game menu shares with the host; the menu fragment reads it under the mutex.
struct PsxMenuBridge {
    std::mutex mutex;
    const PsxMenuProvider* attached;  // null: the default provider
    int default_selection;
    int paused;  // the bridge holds a pause
    int netplay;
    PsxHostVideoSettings video;  // the menu's copy of the live video settings
};
extern PsxMenuBridge g_menu_bridge;

// Both return the formatted length; the buffer always ends in a NUL.
int psx_debug_menu_host_json(char* buffer, size_t size);
int stack_profile_json(char* buffer, size_t size);

// ---- OpenXR readiness receipt ----
struct OpenxrReadyLoadRequest {
    u64 sequence;  // never 0 once recorded
    u64 execution_generation;
    u32 status_generation;
    i32 slot;           // -1 invalid
    const char* error;  // null when the request was accepted
};
extern OpenxrReadyLoadRequest g_openxr_ready_load_request;
// Incremented at every machine start (skipping 0), so a relaunch starts a new execution.
extern u64 g_openxr_ready_execution_generation;
void openxr_ready_note_machine_start();
// Called by the session when it handles PSX_LOAD_SLOT at start; `error` is one of
// "state_load_request_invalid", "state_load_unavailable_netplay", "state_load_request_refused",
// or null when accepted.
void openxr_ready_record_load_request(int slot, const char* error);
void openxr_ready_report_tick(u64 frame);

// What the receipt reads outside itself; null puts the real functions back.
struct OpenxrReadySources {
    void (*openxr_stats)(PsxOpenXrStats* out);
    void (*savestate_status)(SavestateStatus* out);
    int (*savestate_json)(char* buffer, size_t size);
    u64 (*now_ms)();
};
void openxr_ready_set_sources(const OpenxrReadySources* sources);
// Forgets the run's receipt decision and the request record; for tests.
void openxr_ready_reset_for_tests();
