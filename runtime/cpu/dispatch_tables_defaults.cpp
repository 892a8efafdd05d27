// PLACEHOLDER dispatch tables until the generated BIOS and game sources are linked in: empty
// tables and no built-in back end. They are weak, so the generated definitions replace them
// without an edit here; delete this file once the generated sources are always built.
#include "runtime/hle/bios_backend.h"
#include "runtime/cpu/dispatch_trust.h"

extern __attribute__((weak)) const psx_bios_dispatch_entry dispatch_table[1] = {{0, 0, nullptr}};
extern __attribute__((weak)) const u32 dispatch_table_count = 0;
extern __attribute__((weak)) const u16 k_psx_game_dispatch_index[1] = {0};
extern __attribute__((weak)) const u32 k_psx_game_dispatch_index_count = 0;
extern __attribute__((weak)) const psx_game_dispatch_entry k_psx_game_dispatch[1] = {{0, 0, 0, 0, nullptr}};
extern __attribute__((weak)) const u32 k_psx_game_dispatch_count = 0;
extern __attribute__((weak)) const psx_game_code_range k_psx_game_code_ranges[1] = {{0, 0}};
extern __attribute__((weak)) const u32 k_psx_game_code_range_count = 0;
extern __attribute__((weak)) const u32 k_psx_game_code_range_crcs[1] = {0};
extern __attribute__((weak)) const u32 k_psx_game_code_range_crc_count = 0;
extern __attribute__((weak)) psx_bios_backend* const psx_bios_builtin_registry[1] = {nullptr};
extern __attribute__((weak)) const u32 psx_bios_builtin_registry_count = 0;
