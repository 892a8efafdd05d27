// Session services the host frame calls: pause service and pause loops, the disc tray, the
// runtime menu, netplay glue.
#pragma once

#include "psx_types.h"
#include "runtime/session/host_overlay.h"

void host_pause_service();
void host_pause_loop();
void runtime_menu_host_loop();
void savestate_menu_host_pause_loop();
void rewind_host_pause_loop();
// Positive when a requested automatic disc swap is unavailable.
int psx_disc_tray_auto_poll(int request, int extra);
int psx_runtime_menu_open();
int psx_runtime_menu_is_open();
void psx_runtime_menu_close();
// Codes 0..6: 1 back, 2 up, 3 down, 4 left, 5 right, 6 accept.
void psx_runtime_menu_input(int code, int repeat);
void netplay_note_present();
void netplay_hold_last_present_tick();
void netplay_barrier_admit(int port1_override);
int netplay_replay_catchup_should_live_present();
// Appends a plugin frame hook to the host frame's list (null ignored).
void mod_register_frame_hook(void (*hook)());

// The save-state input guard: SDL millisecond deadlines (0 = none) set after save-state and menu
// actions, and whether a menu-relevant key or gamepad button is still held.
extern u64 g_savestate_input_guard_min_until;
extern u64 g_savestate_input_guard_max_until;
int savestate_input_guard_active();
int psx_disc_tray_disc_count();
int psx_disc_tray_mounted_disc();

// Refuses every pause push while a netplay session runs.
int host_pause_refuse_netplay(const char* reason);
