// The BIOS's dispatch tables of a machine that runs without generated BIOS code: no BIOS function
// and no built-in BIOS back end. The generated BIOS sources define the same tables; an executable
// links one or the other (the machine's own tests and the tools that run guest code only
// interpreted link this one).
#include "runtime/hle/bios_backend.h"

const psx_bios_dispatch_entry dispatch_table[1] = {{0, 0, nullptr}};
const u32 dispatch_table_count = 0;
psx_bios_backend* const psx_bios_builtin_registry[1] = {nullptr};
const u32 psx_bios_builtin_registry_count = 0;
