// The guest stores of the memory bus, declared once for the bus and for generated code.
#pragma once

#include <cstring>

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
// Whether no switch that reaches every store is set (psx_plain_store_switches_clear for words).
bool psx_plain_store_switches_ok();
// The plain store's checked part for an n-byte store that is neither in a page known plain nor
// in the scratchpad: made, true; false having done nothing.
bool psx_store_plain_checked(u32 address, u32 value, u32 n);

// ---- The store into a page known plain, in line (the bus's and generated code's) ----
extern u8* g_psx_ram;
extern u32 g_psx_ram_mask;
extern u8 g_psx_plain_store_page[];  // by 4 KiB RAM page: stores there need no check
extern u64 g_guest_store_count;
extern u64 g_bus_store_count;
extern u32 g_shell_bless_lo;    // RAM offset of the shell window
extern u32 g_shell_bless_span;  // bytes; 0 = no window
extern u32 g_shell_bless_known;
extern u32 g_shell_bless_ok;

// A store into the shell's window forgets its page's verdict.
__attribute__((always_inline)) inline void psx_shell_bless_note_store(u32 ram_offset) {
    const u32 d = ram_offset - g_shell_bless_lo;
    if (d < g_shell_bless_span) {
        g_shell_bless_known &= ~(1u << (d >> 12));
        g_shell_bless_ok = 0;
    }
}

// The n bytes of a guest load at `at` (the guest's order, little-endian), zero-extended.
template <int N>
__attribute__((always_inline)) inline u32 psx_get_bytes(const u8* at) {
    if constexpr (N == 4) {
        u32 v;
        std::memcpy(&v, at, 4);
        return v;
    } else if constexpr (N == 2) {
        u16 h;
        std::memcpy(&h, at, 2);
        return h;
    } else {
        return *at;
    }
}
// The n bytes of a guest store at `at`, in the guest's order (little-endian).
template <int N>
__attribute__((always_inline)) inline void psx_put_bytes(u8* at, u32 v) {
    if constexpr (N == 4) {
        std::memcpy(at, &v, 4);
    } else if constexpr (N == 2) {
        const u16 h = static_cast<u16>(v);
        std::memcpy(at, &h, 2);
    } else {
        *at = static_cast<u8>(v);
    }
}

// The store when its page is known plain (and it is aligned, so it stays in the page), with the
// switches known clear: made and counted as a guest store, true; otherwise false, nothing done.
// (The caller counts it as a bus store.) No page of the shell's window is known plain, so the
// window's verdicts need no note here. One test leaves out KSEG2 with the rest of bit 30's
// addresses (the KUSEG mirrors above 1 GiB, which the checked store makes as before).
template <int N>
__attribute__((always_inline)) inline bool psx_plain_store_page_store(u32 a, u32 v) {
    if ((a & (0x5F800000u | (N - 1))) != 0) return false;
    const u32 off = a & g_psx_ram_mask;
    if (!g_psx_plain_store_page[off >> 12]) return false;
    ++g_guest_store_count;
    psx_put_bytes<N>(g_psx_ram + off, v);
    return true;
}
