// The written pages of guest RAM: one generation per 4 KiB page of the 8 MiB window, moved by
// every write of RAM (the bus's stores, and every host-pointer write through psx_ram_note_written).
// A reader that keeps a copy of RAM (a render pass's backup, a rewind snapshot) opens a generation
// when it takes the copy; afterwards only the pages whose generation is at least that one can
// differ from the copy.
//
// The bus's in-line store into a page known plain makes no mark: opening a generation forgets
// every plain page, so the first store into a page after it takes the checked path, which marks
// the page before it lets the page be plain again. A plain page therefore always carries the
// newest generation.
#pragma once

#include "psx_types.h"

inline constexpr u32 PSX_RAM_WRITTEN_PAGES = 2048;  // 8 MiB / 4 KiB

extern u32 g_ram_write_gen;  // the generation a write marks now; starts at 1
extern u32 g_ram_page_write_gen[PSX_RAM_WRITTEN_PAGES];

// The areas that write RAM outside the bus's guest stores: a check that finds a page changed
// without its mark names the areas that ran since the generation opened.
enum PsxRamArea : u32 {
    k_ram_area_bus = 1u << 0,         // guest stores through the bus
    k_ram_area_host_store = 1u << 1,  // host stores through the bus (traps, text translation)
    k_ram_area_dma = 1u << 2,
    k_ram_area_cd_read = 1u << 3,     // the BIOS's CD read done by the host
    k_ram_area_shard = 1u << 4,       // native and data shards
    k_ram_area_state_load = 1u << 5,
    k_ram_area_render_pass = 1u << 6, // a pass's stores and its restore
    k_ram_area_boot = 1u << 7,        // power-on and reset
    k_ram_area_other = 1u << 8,
};
extern u32 g_ram_areas_seen;  // the areas that ran since the newest generation opened
inline void psx_ram_area_enter(u32 area) { g_ram_areas_seen |= area; }
// The areas' names joined by ", " into out (at least 1 byte); out.
const char* psx_ram_area_names(u32 areas, char* out, u32 size);

__attribute__((always_inline)) inline void psx_ram_mark_page(u32 page) {
    g_ram_page_write_gen[page & (PSX_RAM_WRITTEN_PAGES - 1)] = g_ram_write_gen;
}
// A write of n bytes at RAM offset off (off below 8 MiB): marks the first and the last page.
__attribute__((always_inline)) inline void psx_ram_mark_bytes(u32 off, u32 n) {
    psx_ram_mark_page(off >> 12);
    psx_ram_mark_page((off + n - 1) >> 12);
}
// The one marking call of host-pointer writes of guest RAM: [ram_offset, ram_offset + length)
// (clipped to the window) was or is about to be written behind the bus by `area`.
void psx_ram_note_written(u32 ram_offset, u32 length, u32 area);
void psx_ram_note_all_written(u32 area);

// Opens a new generation and returns it: pages written from now on carry it or a later one.
u32 psx_ram_written_open();
inline bool psx_ram_page_written_since(u32 page, u32 gen) {
    return static_cast<i32>(g_ram_page_write_gen[page & (PSX_RAM_WRITTEN_PAGES - 1)] - gen) >= 0;
}
// The areas seen since the generation `gen` opened, as far as they are still known (the record
// is of the newest generation and every later one: an older gen answers a superset).
u32 psx_ram_areas_since(u32 gen);

// Whether the written-page check runs after every pass and snapshot (the build option).
bool psx_ram_write_check_built();

struct PsxRamCheckResult {
    u32 unmarked_pages;  // pages that differ from the copy without a mark since the generation
    u32 first_page;      // the first of them (0xFFFFFFFF when none)
    u32 areas;           // the areas that ran since the generation opened
};
// Compares every page of RAM not marked since `gen` with `copy` (bytes long, from RAM offset 0);
// logs the first few unmarked changes with the writer areas under `who`.
PsxRamCheckResult psx_ram_check_unmarked(const u8* copy, u32 bytes, u32 gen, const char* who);
u64 psx_ram_unmarked_total();  // unmarked pages found by every check so far
