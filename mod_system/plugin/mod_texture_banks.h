// Texture banks that mods supply: images of 16-bit PlayStation texels known by a bank number.
// (The plugins' own calls are in psx_mod_plugin.h.)
#pragma once

#include "psx_types.h"

// The texels of the bank with the id's low 16 bits, row by row, with its width and height;
// null for id 0 or missing outputs (outputs untouched), and for a bank without texels (0 x 0).
// An undefined bank is first asked of the plugin's resolver, once at a time.
const u16* mod_texture_bank_pixels(u32 id, int* width, int* height);
// Whether a banked draw may join the renderer's batch: batching on, a bank selected, no mask
// check and a mode of 0, 1 or 3 (-1, an opaque draw, is not).
int mod_texture_bank_batchable(int bank_selected, int mask_check, int mode);
// At session start: 0 keeps everything (1); otherwise forgets every bank, arena, the resolver and
// the batching flag, refused (0) while the resolver runs or a render pass is active.
int mod_texture_banks_begin_session(int clear);
int mod_texture_banks_reset_session();
// Fills the machine's mod hooks through which the GPU asks a packet's bank and precision record.
void mod_texture_banks_install_hooks();
