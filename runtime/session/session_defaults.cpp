// Placeholders for the session's services until the session is built: no pause, no menus,
// no disc changes, no netplay.
#include "psx_types.h"
#include "runtime/session/session_services.h"
#include "runtime/session/launch_services.h"

void host_pause_service() {}
void host_pause_loop() {}
void runtime_menu_host_loop() {}
void savestate_menu_host_pause_loop() {}
void rewind_host_pause_loop() {}
int psx_host_pause_depth() { return 0; }
int psx_disc_tray_auto_poll(int, int) { return 0; }
int psx_runtime_menu_open() { return 0; }
int psx_runtime_menu_is_open() { return 0; }
void netplay_note_present() {}
void netplay_hold_last_present_tick() {}
void netplay_barrier_admit(int) {}
int netplay_replay_catchup_should_live_present() { return 1; }

// No in-game menu and no disc roster yet.
namespace {
const PsxMenuProvider k_no_menu = {"", nullptr, nullptr};
}
const PsxMenuProvider* psx_menu_provider() { return &k_no_menu; }
int psx_host_ui_capture_active() { return 0; }
u64 g_savestate_input_guard_min_until = 0;
u64 g_savestate_input_guard_max_until = 0;
int savestate_input_guard_active() { return 0; }
int psx_disc_tray_disc_count() { return 0; }
int psx_disc_tray_mounted_disc() { return 0; }

// The pause stack only keeps its probe until pause loops exist.
namespace {
int (*s_pause_refuse)(const char*) = nullptr;
}
void psx_host_pause_set_refuse_probe(int (*probe)(const char*)) { s_pause_refuse = probe; }

// No disc tray, runtime menu or in-game menu yet: the session's calls change nothing.

void psx_disc_tray_reset_session() {}
void psx_disc_tray_set_host_hook(void*, void (*)(void*, int, const char*)) {}
void psx_runtime_menu_init() {}
void recomp_overlay_setup(const char*) {}
