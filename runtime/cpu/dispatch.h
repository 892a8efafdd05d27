// Dispatcher state read by diagnostics, and the per-page answer of its tables.
#pragma once

#include "psx_types.h"
#include "runtime/bus/exec_context.h"


// Whether the dispatch tables hold generated code (a game function or resume point, a BIOS entry)
// for any address of a physical page below 8 MiB: one byte per 4 KiB page, 0 not asked yet, 1
// none, 2 game rows only, 3 a BIOS entry (game rows or not). Forgotten whenever the tables
// change; code without a native version asks this one byte instead of searching the tables at
// every dispatch.
inline constexpr u32 PSX_PAGE_NATIVE_PAGES = 2048;
inline constexpr u8 PSX_PAGE_NATIVE_NONE = 1, PSX_PAGE_NATIVE_GAME = 2, PSX_PAGE_NATIVE_BIOS = 3;
extern u8 g_psx_page_native[PSX_PAGE_NATIVE_PAGES];
u8 psx_page_native_fill(u32 page);

// What the tables hold for address's page (pages above 8 MiB count as holding BIOS entries).
inline u8 psx_page_native_kind(u32 address) {
    const u32 page = (address & 0x1FFFFFFFu) >> 12;
    if (page >= PSX_PAGE_NATIVE_PAGES) return PSX_PAGE_NATIVE_BIOS;
    u8 v = g_psx_page_native[page];
    if (__builtin_expect(v == 0, 0)) v = psx_page_native_fill(page);
    return v;
}

// True when no generated code is registered for any address of address's page.
inline bool psx_page_has_no_native(u32 address) { return psx_page_native_kind(address) == PSX_PAGE_NATIVE_NONE; }
