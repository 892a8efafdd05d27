// Placeholders for the session's services until the session is built: no pause, no menus,
// no disc changes, no netplay.
#include "psx_types.h"
#include "runtime/session/session_services.h"
#include "runtime/session/launch_services.h"

void host_pause_service() {}
int psx_runtime_menu_open() { return 0; }
int psx_runtime_menu_is_open() { return 0; }
void netplay_note_present() {}
void netplay_hold_last_present_tick() {}
void netplay_barrier_admit(int) {}
int netplay_replay_catchup_should_live_present() { return 1; }



// No fallback disc menu or in-game menu yet: the session's calls change nothing.

void psx_runtime_menu_init() {}
void recomp_overlay_setup(const char*) {}
int psx_runtime_menu_overlay_image(const u32**, int*, int*) { return 0; }
void psx_runtime_menu_close() {}
void psx_runtime_menu_input(int, int) {}
