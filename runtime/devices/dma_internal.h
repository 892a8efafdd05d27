// State shared by the DMA controller, the linked-list walk, the snapshot and the diagnostics.
#pragma once

#include "runtime/devices/dma.h"

struct DmaControllerState {
    DmaChannel channels[DMA_CHANNELS];
    u32 dpcr;
    u32 dicr;  // stored form: bit 31 is never stored
    DmaAsyncTransfer mdec_async[2];  // MDECin, MDECout
    DmaAsyncTransfer cdrom_async;
    DmaDelayedCompletion delayed_complete[DMA_CHANNELS];
};
extern DmaControllerState s_dma;
// Bit n: channel n has a delayed completion pending (what delayed_complete[n].pending says, so
// that the per-step questions skip the idle channels). Rebuilt by dma_delayed_mask_refresh after
// the state is replaced whole.
extern u32 s_dma_delayed_mask;
void dma_delayed_mask_refresh();

struct HostDrawRange {
    u32 base;  // 24-bit guest address
    u32 size;  // bytes
};
extern HostDrawRange s_host_draw[2];
extern const u8* s_host_draw_view[2];
extern u64 s_host_draw_nodes;
extern u64 s_host_draw_words;

// The device table in force (never null).
extern const DmaDevices* s_dma_dev;

// Guest view of a stored DICR: bit 31 is the master flag.
inline u32 dma_dicr_view(u32 stored) {
    const bool master = (stored & 0x8000u) || ((stored & 0x800000u) && (stored & 0x7F000000u));
    return (stored & 0x7FFFFFFFu) | (master ? 0x80000000u : 0u);
}

// Register bits a program can change: MADR keeps bits 0-23, CHCR of channels 0-5 every bit.
// Channel 6 only starts and always steps backwards, so its CHCR keeps bits 24, 28 and 30 and
// reads bit 1 as 1.
inline constexpr u32 k_dma_madr_writable = 0x00FFFFFFu;
inline constexpr u32 k_dma_chcr6_writable = 0x51000000u;
inline constexpr u32 k_dma_chcr6_fixed = 0x00000002u;

// CHCR of channel `ch` as the register holds `value`.
inline u32 dma_chcr_form(u32 ch, u32 value) {
    return ch == 6 ? (value & k_dma_chcr6_writable) | k_dma_chcr6_fixed : value;
}

inline bool dma_channel_enabled(u32 ch) { return (s_dma.dpcr >> (4 * ch + 3)) & 1u; }

// The channels count addresses inside guest RAM: the first word address of a transfer is MADR
// masked into RAM, each next one wraps at RAM's end, and MADR takes the address after the last.
// dma_ram_address leaves the addresses these give unchanged.
u32 dma_first_address(u32 madr);
u32 dma_wrap_address(u32 address);
u32 dma_step_address(u32 address, u32 chcr);
u32 dma_ram_address(u32 address);

// Execution context of one DMA operation; restores the previous one when it ends.
struct DmaContextScope {
    i32 saved_ch;
    u32 saved_madr;
    u32 saved_bcr;
    DmaContextScope(i32 ch, u32 madr, u32 bcr);
    ~DmaContextScope();
    DmaContextScope(const DmaContextScope&) = delete;
    DmaContextScope& operator=(const DmaContextScope&) = delete;
};

void complete_transfer(u32 channel);

// ---- Linked-list walk (gpu_dma.cpp) ----
void dma_gpu_ll_kick();         // channel 2 start in sync mode 2
void dma_gpu_ll_on_cancel();    // the guest cleared CHCR2 bit 24
void dma_gpu_ll_reset();        // walker and host draw ranges cleared (dma_init)

// ---- Diagnostics (dma_diag.cpp) ----
inline constexpr u32 DMA_TRACE_START = 0x53;
inline constexpr u32 DMA_TRACE_COMPLETE = 0x43;
inline constexpr u32 DMA_TRACE_WRITE = 0x57;

// Hardware event ring kinds of the DMA.
inline constexpr u16 EV_DMA_KICK = 5;
inline constexpr u16 EV_DMA_DONE = 6;
inline constexpr u16 EV_DMA_SCHED = 8;
inline constexpr u16 EV_ENQ = 9;
inline constexpr u16 EV_DEQ = 10;

void trace_dma(u32 kind, u32 channel, u32 words, u32 dicr_before, u32 i_stat_before);
void trace_dma_dicr_write(u32 value, u32 mask, u32 dicr_before, u32 dicr_after,
                          u32 i_stat_before);
void dma_diag_reset();  // trace ring and CD-ROM history (dma_init)

void cdrom_dma_history_open(u32 start_address, u32 words);
void cdrom_dma_history_word(u32 word);
void finish_cdrom_dma_capture(u32 end_address, int completed);
bool cdrom_dma_history_is_open();
void cd_dma_log_append(i32 lba, u32 dest, u32 size);

void dma_stats_walk_started(u64 cycle);
void dma_stats_walk_dropped();
void dma_stats_walk_ended(u32 nodes, u32 words, u64 cycle);
void dma_stats_walk_cancelled(u32 nodes, u32 words, u64 cycle, u32 chcr);
void dma_stats_chcr2_read(bool walking);
void dma_stats_hold(u64 start_cycle, u32 held_cycles, u32 words, u32 steps, u64 host_us,
                    bool in_exc, bool still_active);
