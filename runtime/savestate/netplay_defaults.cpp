// Placeholder until the netplay front end exists: no session ever runs.
#include "runtime/savestate/netplay.h"

int psx_netplay_active() { return 0; }
u32 psx_netplay_rb_sticky_bb_pc() { return 0; }
int psx_netplay_cd_bisect_active() { return 0; }
u32 psx_netplay_sim_tick() { return 0; }
void psx_netplay_poll_snap(CPUState*, u32) {}
int psx_netplay_rb_recover_null_pc(CPUState*, u32*) { return 0; }
int psx_netplay_is_resimulating() { return 0; }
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
