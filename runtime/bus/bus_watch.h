// The bus's watchers: what stands above the bus and sees guest accesses (the load/store shadow,
// data-shard recording, the card-data capture, the poll skip, the function trace, the dispatcher's
// trust check, the precision shadows, the instruction cache) fills one observer table when it
// installs, and the ones that must see every access set a bit of one flag word. The bus reads only
// these: it never names the watchers, and while the word is 0 its plain loads and stores ask
// nothing else of them.
#pragma once

#include "psx_types.h"

// Bits of g_psx_bus_watch: who sees every load and store.
inline constexpr u32 k_psx_watch_shadow_record = 1u << 0;  // the load/store shadow records
inline constexpr u32 k_psx_watch_shadow_replay = 1u << 1;  // the shadow replays: it answers every access
inline constexpr u32 k_psx_watch_shard_record = 1u << 2;   // data-shard recording notes accesses
inline constexpr u32 k_psx_watch_card_data = 1u << 3;      // the card-data capture sees RAM stores
inline constexpr u32 k_psx_watch_every_access =
    k_psx_watch_shadow_record | k_psx_watch_shadow_replay | k_psx_watch_shard_record;
extern u32 g_psx_bus_watch;

struct PsxBusObservers {
    // Load/store shadow: may it record now (nothing suppresses it), the access seen (a replay's
    // read answers the value), and a store it cannot replay (one made with the cache isolated).
    bool (*shadow_may_record)();
    u32 (*shadow_read)(u32 address, u32 size, u32 value);
    void (*shadow_write)(u32 address, u32 size, u32 value);
    void (*shadow_unreplayable)();
    // Data-shard recording: a guest read or write, and a DMA write.
    void (*shard_read)(u32 address, u32 bytes);
    void (*shard_write)(u32 address, u32 bytes);
    void (*shard_dma_write)();
    // The poll skip: a register read of the board's devices it may learn a polling loop from
    // (asked while g_poll_skip_cpu is set).
    void (*io_read)(u32 address, u32 width, u32 value);
    // The function trace: the game has started (the low-word guards apply from then on).
    bool (*game_started)();
    // The memory-card diagnostics' capture of data bytes stored into RAM (offset, value, width).
    void (*card_data_write)(u32 ram_offset, u32 value, u32 width);
    // The dispatcher's trust check: the text image generated game code is checked against was
    // registered or changed (RAM offset of its first byte, the image, its bytes).
    void (*text_image)(u32 ram_offset, const u8* image, u32 size);
    // The GTE's precision shadows: a word DMA or the host wrote is forgotten.
    void (*precision_forget)(u32 address);
    // The CPU's instruction cache: a store while the cache is isolated (the cache-control word).
    void (*isolated_store)(u32 cache_control, u32 address, u32 value);
};
extern PsxBusObservers g_psx_bus_observers;

// Sets or clears watch bits (the owners call it when their mode changes).
inline void psx_bus_watch_set(u32 bits, bool on) {
    g_psx_bus_watch = on ? (g_psx_bus_watch | bits) : (g_psx_bus_watch & ~bits);
}

inline void psx_bus_forget_precision(u32 address) {
    if (auto f = g_psx_bus_observers.precision_forget) f(address);
}

inline bool psx_bus_game_started() {
    auto f = g_psx_bus_observers.game_started;
    return f && f();
}
