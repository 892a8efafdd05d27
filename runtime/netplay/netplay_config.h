// The netplay launch request: built-in defaults, then the environment, then the command line.
// No transport exists in this edition; the request only travels to the session's netplay glue.
#pragma once

#include "psx_types.h"

struct PsxNetplayConfig {
    i32 enabled;
    i32 slot;            // local slot
    i32 host_spectates;
    i32 slots;           // slot count
    i32 input_player;
    i32 input_delay;     // frames
    i32 prediction;
    i32 force_turn;
    i32 transport;       // 0 default, 1 ICE, 2 LAN
    i32 mode;            // 0 delay, 1 rollback
    i32 guest_memcard;
    u32 session_id;
    char bind[64];       // at most 63 bytes and a NUL
    char peer[64];
};

// Zero-fills the record, then: two slots, input player -1, input delay 2, prediction 4,
// session id 1, bind "0.0.0.0:7777". Null is ignored.
void psx_netplay_config_defaults(PsxNetplayConfig* c);
// Overrides fields from PSX_NETPLAY and PSX_NET_* (a variable counts when set and not empty;
// numbers are decimal; a number that does not parse is reported and leaves its field).
void psx_netplay_apply_env(PsxNetplayConfig* c);

// Copies the first 63 bytes of `text` (null: empty) into an address field.
void psx_netplay_set_address(char (&field)[64], const char* text);
