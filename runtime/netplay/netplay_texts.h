// Shared-session decisions and sentences that need no transport: the common BIOS of all
// players and why one was refused, why a match ended or netplay could not start, the final
// boot-digest mismatch, the transport choice and the mapping of hub seats to session slots.
#pragma once

#include <cstddef>

#include "psx_types.h"

// One player's BIOS offer.
struct NetplayBiosOffer {
    u32 present;
    u32 dazedude_available;
    u32 usable_dump;  // a dump usable for this game
    u32 prefer_dazedude;
    u32 dump_crc;
    u32 keep_dump;
};
struct NetplayBiosDecision {
    u32 verdict;  // 0 DazeDUDE, 1 the agreed dump, 2 refuse
    u32 dump_crc;  // the agreed dump; 0 unless the verdict is 1
    i32 first;     // players behind a refusal; -1 when not used
    i32 second;
};
enum : u32 { NETPLAY_BIOS_DAZEDUDE = 0, NETPLAY_BIOS_DUMP = 1, NETPLAY_BIOS_REFUSE = 2 };

void netplay_bios_settle(NetplayBiosDecision* out, const NetplayBiosOffer* offers, int count);
const char* netplay_bios_token(u32 verdict);
void netplay_bios_format_crc(u32 crc, char* text, size_t size);
u32 netplay_bios_parse_crc(const char* text);  // 0 when it is not exactly eight hex digits
void netplay_bios_describe_crc(u32 crc, char* text, size_t size);
void netplay_bios_describe_refusal(const NetplayBiosDecision* decision, const NetplayBiosOffer* offers, int count,
                                   char* text, size_t size);

// The sentence for a match-end key, or null for a missing or unknown key.
const char* netplay_exit_reason_text(const char* key);
// The player-facing reason a start failed, in `out` (emptied first). Without the netplay
// library (`library_present` 0) it is always the same sentence.
void netplay_start_failure_text(int code, int library_present, const char* bind, const char* peer, int stage,
                                int system_error, const char* system_text, char* out, size_t size);
// 1 once a boot-digest mismatch that began at `start_ms` (0: none) has lasted `limit_ms`.
int netplay_boot_mismatch_final(u32 start_ms, u32 now_ms, u32 limit_ms);

// The transport to use: 0 direct, 1 ICE, 2 LAN, -1 none (see the callers for the flags).
int psx_transport_decide(int transport, int f1, int f2, int f3, int f4, int f5, int f6);

enum : int {
    ICE_HUB_MAP_OK = 0,
    ICE_HUB_MAP_BAD_ARGS = 1,
    ICE_HUB_MAP_NO_SLOT = 2,
    ICE_HUB_MAP_DUPLICATE = 3,
    ICE_HUB_MAP_UNFILLED = 4,
};
// Maps each connected seat to a session slot 1..slot_count-1; 0 or -1 (the code in *error).
int psx_ice_hub_map_seats(const i32* slot_ids, int use_ids, int slot_count, int seats_from_zero, const i32* seats,
                          int seat_count, i32* out_slots, int* error);
const char* psx_ice_hub_map_error_text(int code);
