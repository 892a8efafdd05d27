// Mod arenas: the render-pass page journal that guards arena stores during a pass.
#pragma once

#include "psx_types.h"

// Journals the pages of arena bytes [pos, pos + len); false when the journal cannot grow.
bool rp_mod_journal(u8* arena, u32 bit_base, u32 pos, u32 len);
