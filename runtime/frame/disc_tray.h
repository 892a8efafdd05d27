// The disc tray: every disc change of a running game goes through here (in-game menu, re-insert
// hotkey, automatic mod requests, debug server). Emulation thread only; the debug server posts
// its tray requests there.
#pragma once

#include "psx_types.h"

enum PsxDiscTrayResult : int {
    k_tray_ok = 0,
    k_tray_no_roster = 1,
    k_tray_out_of_range = 2,
    k_tray_netplay = 3,
    k_tray_open_failed = 4,
};
enum PsxDiscTrayOrigin : int {
    k_tray_menu = 1,
    k_tray_hotkey_reinsert = 2,
    k_tray_debug_select = 3,
    k_tray_debug_reinsert = 4,
    k_tray_debug_menu = 5,
    k_tray_auto = 6,
};

struct PsxDiscTrayEvent {
    u64 seq;
    u64 cycle;
    i32 origin;
    i32 requested;
    i32 from;
    i32 to;
    i32 result;
    i32 rewind_dropped;
};
constexpr int k_disc_tray_log_size = 32;

int psx_disc_tray_disc_count();      // 0 below two discs
int psx_disc_tray_mounted_disc();    // 0 below two discs
const char* psx_disc_tray_disc_path(int n);
// Target 0 re-inserts the current disc.
int psx_disc_tray_cycle(int target, int origin);
// -1 when nothing was attempted, else the attempt's result.
int psx_disc_tray_auto_poll(int disc, int enabled);
void psx_disc_tray_set_host_hook(void* context, void (*hook)(void* context, int number, const char* path));
void psx_disc_tray_reset_session();
// The ring of the last 32 events (entry n at n mod 32); returns the number ever written.
u64 psx_disc_tray_log(const PsxDiscTrayEvent** ring);
const char* psx_disc_tray_result_name(int result);
const char* psx_disc_tray_origin_name(int origin);
