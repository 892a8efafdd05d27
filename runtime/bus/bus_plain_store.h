// The plain guest store of the memory bus in line: a store into a RAM page known plain, with no
// switch set that reaches every store. For the bus itself and the interpreter's fast steps.
#pragma once

#include <cstring>

#include "psx_bus_store.h"
#include "psx_types.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"

extern const u32* g_psx_bus_sr_view;       // the CPU's status register, or a zero word
extern i32 g_psx_bus_card_evcb_protect;    // the card-event filter's setting, -1 while unread

// No switch that reaches every store is set (a render pass, a watcher of the bus: the shadow, a
// recording, the card-data capture; the last-store record, a DMA or host store running, the card
// filters, cache isolation, the overlay flush, a parity note): `width` bytes. Only code out of
// line changes any of them.
__attribute__((always_inline)) inline bool psx_plain_store_switches_clear(int width) {
    const u32 rare = g_psx_render_pass_active | g_psx_bus_watch | static_cast<u32>(g_psx_track_last_store) |
                     static_cast<u32>(g_dma_exec_depth) | static_cast<u32>(g_host_store_depth) |
                     (width == 4 ? static_cast<u32>(g_psx_bus_card_evcb_protect) : 0u) |
                     (*g_psx_bus_sr_view & (1u << 16));
    const std::uintptr_t rare_ptrs = reinterpret_cast<std::uintptr_t>(g_overlay_flush_pending_cycles) |
                                     reinterpret_cast<std::uintptr_t>(g_psx_debug_hooks.parity_note_write);
    return (rare | rare_ptrs) == 0;
}
