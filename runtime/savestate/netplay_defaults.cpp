// Placeholder until the netplay front end exists: no session ever runs.
#include "runtime/savestate/netplay.h"

#include <cstdio>

// These answers are constants, so callers need no separate check for a missing session.
int psx_netplay_is_host() { return 0; }
void psx_netplay_finish_frame() {}
void psx_netplay_rb_flush_resume() {}
int psx_netplay_rb_tip_holding() { return 0; }
int psx_netplay_catchup_budget() { return 0; }
void psx_netplay_catchup_consume_frame() {}
int psx_netplay_in_load_barrier() { return 0; }
int psx_netplay_local_port() { return -1; }
int psx_netplay_input_player() { return 0; }
u64 psx_netplay_rb_take_replay_ticks() { return 0; }
const PSXModNetplayProfile* psx_mod_netplay_profile() { return nullptr; }
int psx_netplay_start(const PsxNetplayConfig*) { return -1; }
// The failure details are ignored, as there is one cause. The text is cut to size - 1 characters
// and ended with a zero, so 5 bytes hold "This".
void netplay_start_failure_text(int, int, const char*, const char*, int, int, const char*, char* out, size_t size) {
    // Without room even for the terminator nothing is written.
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", "This build has no netplay: it was built without the netplay library.");
}
