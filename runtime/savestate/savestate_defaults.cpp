// Placeholders of the save-state services that do not exist yet: the self-check and netplay.
#include "runtime/savestate/savestate.h"

#include <algorithm>
#include <cstdio>
#include "runtime/session/launch_services.h"

// The self-check does not exist yet.
int psx_mod_netplay_savestates_supported() { return 1; }
void psx_selfcheck_flush_load() {}
int psx_selfcheck_replay_input() { return 0; }
void psx_selfcheck_finish_frame(int) {}
int psx_selfcheck_mash_override(u16*) { return 0; }
int psx_selfcheck_input_locked() { return 0; }
int psx_selfcheck_resim_active() { return 0; }
void psx_selfcheck_note_pad(u32, u16, u8, u8, u8, u8, u8) {}
int psx_start_consumer_enabled() { return 0; }
void psx_start_consumer_note(u32, u32, u16) {}
int psx_start_bisect_enabled() { return 0; }
void psx_start_bisect_log(const char*, u32, u16) {}

void psx_selfcheck_init(CPUState*, u32, u32) {}
void psx_netplay_cold_reset() {}
void psx_netplay_shutdown() {}
void psx_netplay_bind_guest_saves() {}
void psx_netplay_bind_cpu(CPUState*) {}
