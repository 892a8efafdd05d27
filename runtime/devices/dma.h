// DMA controller: seven channels between guest RAM and the devices, the GPU linked-list walk,
// the host draw ranges, the snapshot blob and the diagnostic records.
//
// Everything runs on the emulation thread. The execution-context globals tell the memory bus
// and exception delivery that an access is made by DMA and on whose behalf.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/bus/exec_context.h"

// ---- Registers and channel records ----
inline constexpr u32 DMA_REG_BASE = 0x1F801080u;
inline constexpr u32 DMA_REG_DPCR = 0x1F8010F0u;
inline constexpr u32 DMA_REG_DICR = 0x1F8010F4u;
inline constexpr u32 DMA_CHANNELS = 7;
inline constexpr u32 DMA_DPCR_RESET = 0x07654321u;
inline constexpr u32 DMA_CHCR_BUSY = 1u << 24;
inline constexpr u32 DMA_CHCR_TRIGGER = 1u << 28;
inline constexpr u32 DMA_MAX_TRANSFER_WORDS = 0x80000;
inline constexpr u32 DMA_MDECOUT_CYCLES_PER_WORD = 14;
inline constexpr u32 DMA_SNAPSHOT_BYTES = 253;

struct DmaChannel {
    u32 madr;
    u32 bcr;
    u32 chcr;
};

struct DmaAsyncTransfer {
    u8 active;
    u8 started;
    u32 total_words;
    u32 remaining_words;
    u32 cycles_accum;   // cycles granted and not yet spent on words (saturating)
    u32 start_address;  // CD-ROM record only
};

struct DmaDelayedCompletion {
    u8 pending;
    u32 words;
    u32 cycles_left;
};

// ---- Execution context (the transfer's own words are in exec_context.h) ----
extern u32 s_dma_ch_initiator_pc[DMA_CHANNELS];

// ---- Register access (from the memory bus) ----
u32 dma_read(u32 address);
void dma_write(u32 address, u32 value);
void dma_write_masked(u32 address, u32 value, u32 mask);
u32 dma_get_dpcr();
u32 dma_get_dicr();

// ---- Time and deadlines (from the cycle core and the interrupt controller) ----
void dma_advance(u32 cycles);
u32 dma_cycles_to_internal_event();
// True when no channel moves words as time passes (MDEC, CD-ROM, GPU list): a step only counts
// the delayed completions down, and the question above asks nothing of the drive.
bool dma_step_counts_only();
// True when a step shorter than *need changes nothing but counts and the words a CD-ROM transfer
// moves into RAM from what the drive's data FIFO holds (one a cycle, as a step of one cycle at a
// time moves them): no transfer ends, no channel's delayed completion falls due and the FIFO
// does not run dry inside it. Sets *need to the nearest of those.
bool dma_step_counts_over(u32* need);
u32 dma_cycles_to_irq(u32 interrupt_mask);
u32 dma_cycles_to_deliverable_irq(u32 interrupt_mask);

// ---- Queries and host-side transfer ----
bool dma_cdrom_transfer_active();
// Writes CD data into guest RAM as channel 3 would; 1 on success, 0 (nothing written) on bad
// arguments.
int dma_host_cdrom_write(u32 address, const u8* data, u32 bytes, i32 lba);

// ---- Snapshot (253 bytes, no header) ----
u32 dma_snapshot_bytes();
void dma_snapshot_write(u8* out);
// 1 on success; 0 for a wrong size or impossible contents, with nothing changed.
int dma_snapshot_read(const u8* data, u32 size);
// 1 when dma_snapshot_read would take the blob; changes nothing.
int dma_snapshot_validate(const u8* data, u32 size);

void dma_init();

// ---- GPU linked-list walker ----
struct GpuLinkedListWalker {
    u8 active;
    u8 phase;  // 1 header, 2 open the node, 3 payload word
    u8 emit;
    u8 aborted;
    u32 start_address;
    u32 node_address;
    u32 next_address;
    u32 node_words;
    u32 word_index;
    u32 countdown;
    u32 nodes_walked;
    u32 node_limit;
    u32 words_walked;
    i32 ot_rank;
};

// Each operation gets the walker owner's context pointer first.
struct GpuLinkedListOps {
    u32 (*resolve_address)(void* context, u32 address);
    u32 (*read_word)(void* context, u32 address);
    void (*observe_header)(void* context, u32 node_address, u32 header);
    int (*begin_node)(void* context, u32 node_address, u32 words);  // non-zero: emit payload
    void (*emit_word)(void* context, u32 address, u32 word);
    void (*complete)(void* context, int aborted);
};

inline constexpr u32 DMA_GPU_LL_NODE_LIMIT = 0x40000;
inline constexpr u32 DMA_GPU_LL_END = 0xFFFFFFu;

void dma_gpu_ll_start(GpuLinkedListWalker* walker, u32 start_address, u32 node_limit);
void dma_gpu_ll_cancel(GpuLinkedListWalker* walker);
u32 dma_gpu_ll_cycles_to_event(const GpuLinkedListWalker* walker);
// Advances by `cycles` (all ones: to the end of the walk).
void dma_gpu_ll_advance(GpuLinkedListWalker* walker, u32 cycles, const GpuLinkedListOps* ops,
                        void* context);

// The DMA's own walker and operation table.
extern GpuLinkedListWalker gpu_linked_list;
extern const GpuLinkedListOps gpu_ll_ops;

// Host draw ranges: windows of the GPU-DMA arena read straight from host memory.
int psx_mod_set_host_gpu_draw_range(u32 index, u32 address, u32 bytes);
bool dma_gpu_linked_list_active();
void dma_debug_host_draw(u64* nodes, u64* words);

// ---- Diagnostics ----
struct DmaTraceEntry {
    u64 seq;
    u32 frame;
    u32 kind;  // 'S' start, 'C' completion, 'W' DICR write
    u32 ch;
    u32 words;
    u32 address;
    u32 value;
    u32 mask;
    u32 madr;
    u32 bcr;
    u32 chcr;
    u32 dpcr;
    u32 dicr_before;
    u32 dicr_after;
    u32 i_stat_before;
    u32 i_stat_after;
    u32 func;
    u32 pc;
    u32 reserved;
};
static_assert(sizeof(DmaTraceEntry) == 80);
inline constexpr u32 DMA_TRACE_ENTRIES = 16384;

struct CdromDmaHistoryEntry {
    u64 seq;
    u32 frame_start;
    u32 frame_end;
    u32 start_addr;
    u32 final_addr;
    u32 requested_words;
    u32 moved_words;
    u32 bcr;
    u32 chcr;
    u32 dpcr;
    u32 dicr_start;
    u32 dicr_end;
    u32 i_stat_start;
    u32 i_stat_end;
    u32 func;
    u32 pc;
    i32 lba;
    i32 sector_size;
    i32 sector_read_pos_start;
    i32 sector_read_pos_end;
    u8 mode;
    u8 sector_available_start;
    u8 sector_available_end;
    u8 completed;
    u8 first_count;
    u8 last_count;
    u32 first_words[16];
    u32 last_words[16];
};
static_assert(sizeof(CdromDmaHistoryEntry) == 224);
inline constexpr u32 DMA_CDROM_HISTORY_ENTRIES = 8192;

inline constexpr u32 CD_DMA_LOG_ENTRIES = 65536;

struct DmaGpuOtCancel {
    u32 pc;
    u32 chcr;
    u32 nodes;
    u32 words;
    u32 cycles;
    u32 polls;
};

struct DmaGpuOtStats {
    u64 starts;
    u64 starts_dropped;
    u64 completes;
    u64 cancels;
    u32 nodes_last;
    u32 nodes_max;
    u32 words_last;
    u32 words_max;
    u64 cycles_last;
    u64 cycles_max;
    u8 active;  // filled only in copies
    u64 reads_total;
    u64 reads_in_walk;
    u32 initiator_pc;  // filled only in copies
    u32 cancel_ring_count;
    DmaGpuOtCancel cancel_ring[8];
};
static_assert(sizeof(DmaGpuOtStats) == 288);

struct DmaGpuHoldStats {
    u64 count;
    u64 held_cycles;
    u64 host_us;
    u64 words;
    u64 steps;
    u64 exc_count;
    u64 exc_held_cycles;
    u64 exc_host_us;
};

struct DmaGpuHoldEntry {
    u64 seq;
    u64 cycle;
    u32 held_cycles;
    u32 words;
    u32 steps;
    u32 host_us;
    u32 frame;
    u32 kick_pc;
    u32 madr;
    u8 in_exc;
    u8 still_active;
};
static_assert(sizeof(DmaGpuHoldEntry) == 48);
inline constexpr u32 DMA_GPU_HOLD_ENTRIES = 4096;

struct DmaDebugChannel {
    u32 madr;
    u32 bcr;
    u32 chcr;
    u32 active;
    u32 remaining_words;
    u32 cycles_accum;
};

struct DmaDebugState {
    u32 dpcr;
    u32 dicr;
    DmaDebugChannel ch[DMA_CHANNELS];
};
static_assert(sizeof(DmaDebugState) == 176);

u64 dma_debug_get_trace(DmaTraceEntry** ring);
void dma_debug_clear_trace();
u64 dma_debug_get_cdrom_history(CdromDmaHistoryEntry** ring);
void dma_debug_clear_cdrom_history();
u32 cd_dma_log_get_total();
void cd_dma_log_get_entry(u32 index, i32* lba, u32* dest, u32* size);
void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out);
void dma_debug_get_gpu_hold(DmaGpuHoldStats* out, DmaGpuHoldEntry** ring);
void dma_debug_get_state(DmaDebugState* out);

// ---- Devices the channels feed ----
// The real devices are used unless a test installs its own table; null puts them back.
struct CdromDebugSnapshot;
struct DmaDevices {
    void (*gpu_write_gp0)(u32 word);
    void (*gpu_set_gp0_source)(u32 address);
    u32 (*gpu_read_gpuread)();
    void (*gpu_set_gp0_linked_list_node)(u32 node_address, u32 words);
    void (*gpu_ws_begin_linked_list)();
    void (*gpu_ws_end_linked_list)();
    void (*gpu_ws_prepass_linked_list)(u32 start_address);
    void (*gpu_ws_restore_linked_list_rank)(i32 rank);
    void (*gpu_ws_validate_linked_list_header)(u32 node_address, u32 header);
    void (*gpu_ws_validate_linked_list_node)(u32 node_address, u32 words);
    void (*spu_dma_write)(u32 word);
    u32 (*spu_dma_read)();
    bool (*cdrom_dma_ready)();
    u32 (*cdrom_dma_read)();
    u32 (*cdrom_dma_sector_word_count)();
    i32 (*cdrom_get_setloc_lba)();
    void (*cdrom_debug_snapshot)(CdromDebugSnapshot* out);
    bool (*cdrom_dma_data_expected)();
    u32 (*cdrom_dma_words_buffered)();  // null: none known
};
void dma_set_devices(const DmaDevices* devices);
