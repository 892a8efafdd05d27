// The game's dispatch tables of a machine that runs without generated game code: no game function
// or resume point and no code range. The generated game sources define the same tables; an
// executable links one or the other.
#include "runtime/cpu/dispatch_trust.h"
#include "runtime/hle/bios_backend.h"

const u16 k_psx_game_dispatch_index[1] = {0};
const u32 k_psx_game_dispatch_index_count = 0;
const psx_game_dispatch_entry k_psx_game_dispatch[1] = {{0, 0, 0, 0, nullptr}};
const u32 k_psx_game_dispatch_count = 0;
const psx_game_code_range k_psx_game_code_ranges[1] = {{0, 0}};
const u32 k_psx_game_code_range_count = 0;
const u32 k_psx_game_code_range_crcs[1] = {0};
const u32 k_psx_game_code_range_crc_count = 0;
