// The guest stores of the memory bus, declared once for the bus and for generated code.
#pragma once

#include "psx_types.h"

void psx_write_word(u32 address, u32 value);
void psx_write_half(u32 address, u32 value);
void psx_write_byte(u32 address, u32 value);
// The guest store when it stays in plain RAM or the scratchpad (nothing watched, guarded or
// recorded there): made as psx_write_* makes it, true; false, having done nothing, for any other
// store, which the caller then makes through psx_write_*. No device, hook or switch is touched on
// either answer.
bool psx_try_plain_write_word(u32 address, u32 value);
bool psx_try_plain_write_half(u32 address, u32 value);
bool psx_try_plain_write_byte(u32 address, u32 value);
// The same answer for generated code's stores (psx_store_*_quick), the scratchpad made in line.
bool psx_store_plain_word(u32 address, u32 value);
bool psx_store_plain_half(u32 address, u32 value);
bool psx_store_plain_byte(u32 address, u32 value);
