// Native-code validity evidence that every RAM store updates: dirty pages, the text-image
// guard, the overlay write watch, kernel-bless and the interpreter's executed-code bitmaps.
// Bitmaps hold one bit per 4 KiB RAM page (page p at bit p & 31 of word p >> 5) or, for the
// per-word maps, one bit per guest word of the 8 MiB window.
#pragma once

#include "psx_types.h"

inline constexpr u32 PSX_RAM_PAGES = 2048;                  // 8 MiB window / 4 KiB
inline constexpr u32 PSX_WORD_BITMAP_BYTES = 256 * 1024;    // one bit per word of 8 MiB
inline constexpr u32 PSX_PAGE_WORD_BITMAP_BYTES = 128;      // a page's 1,024 words

extern u32 dirty_ram_bitmap[64];
extern u32 g_dirty_ram_code_gen;
extern const u8* text_ref_image;  // borrowed reference copy of the boot text; null = none
extern u32 text_ref_lo;
extern u32 text_ref_hi;
extern u32 text_modified_bitmap[64];
extern u32 overlay_watch_bitmap[64];
extern u32 overlay_page_gen[PSX_RAM_PAGES];
extern u8 g_dirty_ram_exec_page_bitmap[PSX_RAM_PAGES / 8];
extern u8 g_dirty_ram_exec_pc_bitmap[PSX_WORD_BITMAP_BYTES];
extern u8 g_dirty_ram_dispatch_pc_bitmap[PSX_WORD_BITMAP_BYTES];
extern u8 g_dirty_ram_dispatch_seg_bitmap[3 * PSX_WORD_BITMAP_BYTES];  // three planes

void dirty_ram_reset_for_boot();
void psx_kernel_bless_reset_for_boot();
// A guest store at a kernel-area RAM offset: resets the verdicts of the bodies containing it.
void psx_kernel_bless_note_store(u32 ram_offset);
void dirty_ram_ld_delay_discard();
void dirty_ram_irq_ambient_resync_after_restore();

// ---- Queries of the dispatchers ----
struct psx_game_code_range;
bool dirty_ram_is_dirty(u32 address);
bool dirty_ram_text_native_ok(u32 address);
bool dirty_ram_text_native_ok_ranges_from(const psx_game_code_range* ranges, u32 count, u32 address);
bool dirty_ram_text_native_ok_ranges(const psx_game_code_range* ranges, u32 count);
bool psx_kernel_bless_dispatchable(u32 pc);
bool dirty_ram_text_image_registered();
void dirty_ram_clear_image_baseline();

// Marks the pages of the RAM offsets [address, address + len) dirty (DMA and host CD writes).
void dirty_ram_mark_executable_range(u32 address, u32 len);
