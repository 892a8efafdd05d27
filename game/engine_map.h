// The VR plugin's engine map: the game functions it hooks by role, and the guest-state probes
// several of its handlers share (the role check, the pause test, the two-player snapshots).
//
// A role may be used only when ensure_binding_verified(row) says so: the first ask after
// activation digests the role's code against the digest table (game/osrv_digests.h, the row named
// by the role name) and a mismatch refuses the role for the rest of the run.
#pragma once

#include "psx_types.h"

struct EngineMapBinding {
    u32 id;       // the role, equal to the row index
    u32 overlay;  // 1: the function lies in overlay code loaded at run time
    const char* role;
    u32 caller_return;  // the expected caller's return address, 0 any
    u32 function;
    u32 region_base;
    u32 digest_bytes;
    u32 parameter;
    u32 reserved0;
    // SHA-256 identities of the boot executable, overlay and code the row was made for (lowercase
    // hex, empty: not told). No game bytes ship, so none are filled in here.
    const char* sha256[4];
    // The expected FNV-1a of the first digest_bytes at the function: 0 here, the user's own digest
    // table holds it under the role name.
    u32 code_digest;
    u32 verify;
    u32 mode;  // the confidence level: hooked from 2 on
    u32 reserved;
};

inline constexpr u32 k_engine_map_rows = 20;

u32 osrv_vr_engine_map_count();
// The row, or null from the count on.
const EngineMapBinding* osrv_vr_engine_map_at(u32 index);
// The row of that id (ids equal indices), or null from the count on.
const EngineMapBinding* osrv_vr_engine_map_find(u32 id);

// Forgets every role's check, so the next ask digests again (activation).
void osrv_vr_engine_map_reset_checks();
// True when the row may be used: mode 2 or more and its code matches its digest. Digested once per
// activation; a mismatch logs one "signature mismatch" line and refuses the role until the next.
bool ensure_binding_verified(const EngineMapBinding* row);
// Refuses a role for the rest of the run: its code was seen changed after the first check.
void osrv_vr_engine_map_mark_mismatch(u32 id);

// The game's two pause guards: index 0 single-player, 1 multiplayer.
struct VrPauseGuard {
    u32 flag;
    u32 code_a;
    u32 code_b;
    u32 words_a[4];
    u32 words_b[3];
};
extern const VrPauseGuard k_vr_pause_guards[2];
// True when the game's pause menu is open in that mode (its code at both places as expected).
bool vr_native_paused(u32 mode);

struct VrMpInputSnapshot {
    u32 player0, player1, local_player;
    u32 player0_input, player1_input;
    u32 player0_kind, player1_kind;
    u32 mode_a, mode_b, mode_c;
};
static_assert(sizeof(VrMpInputSnapshot) == 40);

struct VrMpSnapshot {
    u32 pause;
    u32 mode_a, mode_b, mode_c;
    u32 view, view_input, view_kind, view_target;
    u32 player, player_input, player_kind;
    u32 list;
};
static_assert(sizeof(VrMpSnapshot) == 48);

// A guest object address the plugin trusts enough to read: inside the game's heap.
inline bool vr_guest_plausible(u32 address) { return address >= 0x800B0000u && address <= 0x801FC000u; }
inline bool vr_guest_aligned(u32 address) { return (address & 3u) == 0; }

// Fill the record; true when the guest is in a coherent two-player match state.
bool vr_mp_input_snapshot(VrMpInputSnapshot* out);
bool vr_mp_snapshot(VrMpSnapshot* out);
