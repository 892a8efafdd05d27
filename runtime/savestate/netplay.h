// Netplay front end queries of the host. The queries the machine makes (session active, rollback
// PCs, CD bisect, resimulation) are the machine's state hooks (runtime/core/machine_hooks.h).
#pragma once

#include "psx_types.h"
#include <cstddef>

#include "runtime/core/machine_hooks.h"

struct PsxNetplayConfig;

// Session state queries and steps of the host frame; no session in this edition.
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

// Starts a netplay session for the request; 0 on success. -1 in this build: there is no
// netplay library.
int psx_netplay_start(const PsxNetplayConfig* config);
// The player-facing reason a start failed, in `out` (`size` bytes, emptied first). Without the
// netplay library (`library_present` 0) it is always the same sentence.
void netplay_start_failure_text(int code, int library_present, const char* bind, const char* peer, int stage,
                                int system_error, const char* system_text, char* out, size_t size);
