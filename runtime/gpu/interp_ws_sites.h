// The interpreter's analysis pieces for the widescreen hooks: the per-PC caches of the automatic
// screen-cull tests and of the backdrop recogniser, the RAM reader of the screen-XY fold, and the
// backdrop recogniser with its resolvers.
#pragma once

#include "psx_cpu.h"

extern u32 g_ws_backdrop_lo, g_ws_backdrop_hi;  // backdrop primitive range the preload found

// Whether the guest function around pc holds a screen cull (cached per PC, code generation, word).
int ws_cull_site(u32 pc);
// The BLTZ automatic cull test at pc (cached the same way).
int ws_bltz_auto_cull(u32 pc);
// Backdrop kind (0 none, 1, 2) of the add at pc and its parameter (cached the same way).
int ws_backdrop_site_kind(u32 pc, i32* param);
// Drops every cached answer.
void ws_site_caches_forget();

// RAM word at a physical offset; 0xFFFFFFFF above 0x7FFFFF.
u32 sxy_fold_word(u32 offset);

// Backdrop recogniser over count RAM words from physical base: the kind of the add at phys_pc.
int psx_ws_backdrop_kind_at(int count, u32 base, u32 phys_pc, i32* param);
// The same over a word array.
int psx_ws_backdrop_kind_at_words(const u32* words, int count, u32 base, u32 phys_pc, i32* param);
// The value of reg just before words[index], looking back no further than lower.
int psx_ws_bd_constant(const u32* words, int count, int index, int lower, u32 reg, int depth, u32* out);
// Whether reg's value just before words[index] comes from the camera halfword at 0x1F800176.
int psx_ws_bd_camera(const u32* words, int count, int index, int lower, u32 reg, int depth);
