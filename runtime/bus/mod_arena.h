// Mod arenas: the mod memory arena and the GPU-DMA arena that plugins allocate from, their
// render-pass page journal, their save-state section and layout cookie.
#pragma once

#include <cstddef>

#include "psx_types.h"

// Bump allocation; the guest address of `len` zeroed bytes, or 0.
u32 psx_mod_memory_alloc(u32 len, u32 align);
u32 psx_mod_gpu_dma_memory_alloc(u32 len, u32 align);

// A 24-bit list pointer: unchanged when it addresses the used GPU-DMA arena, else a RAM offset.
u32 psx_mod_gpu_dma_resolve_address(u32 address);
// Whether, and where in host memory, [address, address + len) lies in the used GPU-DMA arena.
bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len);
const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len);
// Copies host bytes into the used GPU-DMA arena; false when refused.
bool psx_mod_write_gpu_draw_memory(u32 address, const void* src, u32 len);

// clear = 0 does nothing; otherwise both arenas are emptied (refused during a render pass).
int psx_mod_memory_begin_session(int clear);
int psx_mod_memory_reset_session();

// Journals the pages of arena bytes [pos, pos + len); false when the journal cannot grow.
bool rp_mod_journal(u8* arena, u32 bit_base, u32 pos, u32 len);
// Puts back every page journalled since the last rollback, the oldest copy last.
void render_pass_mod_arenas_rollback();
// FNV-1a over the used bytes of both arenas.
u64 render_pass_mod_arenas_hash();
extern u64 g_render_pass_mod_pages;

// The save-state section: 16 + M + G bytes, or 0 when both arenas are empty.
u32 psx_mod_memory_snapshot_bytes();
u32 psx_mod_memory_layout_cookie();
void psx_mod_memory_snapshot_write(u8* out);
bool psx_mod_memory_snapshot_validate(const u8* in, size_t size);
bool psx_mod_memory_snapshot_read(const u8* in, size_t size);
