// Netplay front end queries.
#pragma once

#include "psx_types.h"

// Whether a netplay session is running.
int psx_netplay_active();
// The rollback's sticky block PC; 0 when no rollback runs.
u32 psx_netplay_rb_sticky_bb_pc();
// CD command bisect logging and the simulation tick; off in this edition.
int psx_netplay_cd_bisect_active();
u32 psx_netplay_sim_tick();

struct CPUState;
void psx_netplay_poll_snap(CPUState* cpu, u32 pc);
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc);
// Session state queries and steps of the host frame; no session in this edition.
int psx_netplay_is_resimulating();
int psx_netplay_is_host();
void psx_netplay_finish_frame();
void psx_netplay_rb_flush_resume();
int psx_netplay_rb_tip_holding();
int psx_netplay_catchup_budget();
void psx_netplay_catchup_consume_frame();
int psx_netplay_in_load_barrier();
// The local player's port (-1 without a session) and input player number (0 without one).
int psx_netplay_local_port();
int psx_netplay_input_player();
// Guest ticks replayed by the rollback since the last call (then reset).
u64 psx_netplay_rb_take_replay_ticks();

// The netplay profile a plugin registered: whether it negotiates content, and the package that
// carries its settings.
struct PSXModNetplayProfile {
    int content_negotiation;
    const char* settings_package;
};
// Null when no plugin registered one.
const PSXModNetplayProfile* psx_mod_netplay_profile();
