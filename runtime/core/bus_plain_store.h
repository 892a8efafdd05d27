// The plain guest store of the memory bus in line: a store into a RAM page known plain, with no
// switch set that reaches every store. For the bus itself and the interpreter's fast steps.
#pragma once

#include <cstring>

#include "psx_types.h"
#include "runtime/core/bus.h"
#include "runtime/core/cycles.h"
#include "runtime/core/data_shards.h"
#include "runtime/core/dirty_ram.h"
#include "runtime/core/ls_shadow.h"
#include "runtime/core/machine_hooks.h"
#include "runtime/core/poll_skip.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/sio.h"

extern const u32* g_psx_bus_sr_view;       // the CPU's status register, or a zero word
extern i32 g_psx_bus_card_evcb_protect;    // the card-event filter's setting, -1 while unread

// No switch that reaches every store is set (a render pass, the shadow, a recording, the
// last-store record, a DMA or host store running, the card filters, cache isolation, the overlay
// flush, a parity note): `width` bytes. Only code out of line changes any of them.
__attribute__((always_inline)) inline bool psx_plain_store_switches_clear(int width) {
    const u32 rare = g_psx_render_pass_active | g_ls_mode | static_cast<u32>(g_ds_recording) |
                     static_cast<u32>(g_psx_track_last_store) | static_cast<u32>(g_dma_exec_depth) |
                     static_cast<u32>(g_host_store_depth) |
                     (width == 4 ? static_cast<u32>(g_psx_bus_card_evcb_protect) : 0u) |
                     (*g_psx_bus_sr_view & (1u << 16)) | static_cast<u32>(g_card_data_writes_armed);
    const std::uintptr_t rare_ptrs = reinterpret_cast<std::uintptr_t>(g_overlay_flush_pending_cycles) |
                                     reinterpret_cast<std::uintptr_t>(g_psx_debug_hooks.parity_note_write);
    return (rare | rare_ptrs) == 0;
}

// The store when its page is known plain (and it is aligned, so it stays in the page), with the
// switches known clear: made and counted as a guest store, true; otherwise false, nothing done.
// (The caller counts it as a bus store.)
template <int N>
__attribute__((always_inline)) inline bool psx_plain_store_page_store(u32 a, u32 v) {
    if (a >= 0xC0000000u || (a & (0x1F800000u | (N - 1))) != 0) return false;
    const u32 off = a & g_psx_ram_mask;
    if (!g_psx_plain_store_page[off >> 12]) return false;
    ++g_guest_store_count;
    psx_shell_bless_note_store(off);
    u8* at = g_psx_ram + off;
    if constexpr (N == 4) {
        std::memcpy(at, &v, 4);
    } else if constexpr (N == 2) {
        const u16 h = static_cast<u16>(v);
        std::memcpy(at, &h, 2);
    } else {
        *at = static_cast<u8>(v);
    }
    return true;
}
