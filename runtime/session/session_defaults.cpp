// Placeholders for the session's netplay services until the netplay glue is built.
#include "psx_types.h"
#include "runtime/session/session_services.h"
#include "runtime/session/launch_services.h"

void netplay_note_present() {}
void netplay_hold_last_present_tick() {}
void netplay_barrier_admit(int) {}
int netplay_replay_catchup_should_live_present() { return 1; }

