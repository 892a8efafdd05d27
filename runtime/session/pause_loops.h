// The loops that keep the window alive while the guest is paused for a host reason (host pause
// stack, fallback disc menu, save-state slot menu, rewind browser), the save-state slot
// submission and the input guard that keeps the input which ended a pause from the game.
// Emulation thread.
#pragma once

#include "psx_types.h"

// The loops the host frame enters while the guest is held (each returns when its pause ends).
void host_pause_loop();
void runtime_menu_host_loop();
void savestate_menu_host_pause_loop();
void rewind_host_pause_loop();

// Submits a save (save 1) or load (save 0) of a slot; 12 is the quick slot. Non-zero: accepted.
int savestate_submit_slot(int slot, int save);
void savestate_menu_submit(int save);
void savestate_menu_sync_overlay();
void rewind_poll_nav(u32 now_ms);
void rewind_pause_present();
// The save-state input guard (its deadlines are the pad sampling's): whether a menu-relevant key
// or gamepad button is still held.
int savestate_input_guard_active();
// Arms the input guard: held confirm inputs stay away from the game for 90..700 ms.
void savestate_input_guard_arm(u32 now_ms);

// What the loops use for time and for ending the process; tests replace them (null restores).
struct PsxPauseHooks {
    u32 (*ticks)();              // SDL milliseconds
    void (*delay)(u32 ms);       // one loop iteration's sleep
    void (*shutdown)();          // the runtime's teardown before the process ends
    void (*end_process)(int code);
};
void psx_pause_set_hooks(const PsxPauseHooks* hooks);
u32 psx_pause_ticks();
// Shuts the runtime down and ends the process with this code.
[[noreturn]] void psx_pause_end_process(const char* origin, int code);
// The runtime's teardown, and ending the process at once with a code (both through the hooks).
void psx_pause_shutdown();
[[noreturn]] void psx_pause_exit_now(int code);
