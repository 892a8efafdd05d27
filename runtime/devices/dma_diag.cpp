// DMA diagnostics: the trace ring, the CD-ROM transfer history and data log, linked-list walk
// and CPU-hold statistics, and the register state record. None of it influences emulation.
#include <algorithm>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/dma_internal.h"

namespace {

// A record with sequence number n sits in slot n % DMA_TRACE_ENTRIES, so the sequence counter
// alone tells both how many were written and where the newest one is.
DmaTraceEntry s_dma_trace[DMA_TRACE_ENTRIES];
u64 s_dma_trace_seq = 0;

CdromDmaHistoryEntry s_cdrom_dma_history[DMA_CDROM_HISTORY_ENTRIES];
u64 s_cdrom_dma_history_seq = 0;
// The transfer in progress is built here and copied into the ring only when it finishes, so a ring
// slot never shows a half-filled record.
CdromDmaHistoryEntry s_cdrom_dma_active_entry = {};
u8 s_cdrom_dma_history_active = 0;

struct CdDmaLogEntry {
    i32 lba;
    u32 dest;
    u32 size;
};
CdDmaLogEntry s_cd_dma_log[CD_DMA_LOG_ENTRIES];
// Head and total start at 0 and advance together, which puts the entry with running index n in
// slot n % CD_DMA_LOG_ENTRIES; cd_dma_log_get_entry relies on that.
u32 s_cd_dma_log_head = 0;
u32 s_cd_dma_log_total = 0;

DmaGpuOtStats s_gpu_ot_stats = {};
u64 s_gpu_ot_start_cycle = 0;
u32 s_gpu_ot_polls_this_walk = 0;

DmaGpuHoldStats s_hold_stats = {};
DmaGpuHoldEntry s_hold_ring[DMA_GPU_HOLD_ENTRIES];

// Claims the next slot and fills in what each record shares. The slot is zeroed first, so a field
// the caller leaves alone reads 0 and not the value of the record it replaces.
DmaTraceEntry& next_trace() {
    DmaTraceEntry& e = s_dma_trace[s_dma_trace_seq % DMA_TRACE_ENTRIES];
    e = DmaTraceEntry{};
    e.seq = s_dma_trace_seq++;
    e.frame = frame_now();
    e.dpcr = s_dma.dpcr;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    return e;
}

// Asks through the device table in force, so a substituted drive is the one recorded.
CdromDebugSnapshot drive_snapshot() {
    CdromDebugSnapshot d{};
    s_dma_dev->cdrom_debug_snapshot(&d);
    return d;
}

// Last and maximum figures for a walk, whether it ended or was cancelled. A cycle earlier than the
// recorded start counts as 0, since the unsigned difference would otherwise become huge and stay
// as the maximum.
void walk_ended_common(u32 nodes, u32 words, u64 cycle) {
    DmaGpuOtStats& s = s_gpu_ot_stats;
    const u64 cycles = cycle >= s_gpu_ot_start_cycle ? cycle - s_gpu_ot_start_cycle : 0;
    s.nodes_last = nodes;
    s.words_last = words;
    s.cycles_last = cycles;
    if (nodes > s.nodes_max) s.nodes_max = nodes;
    if (words > s.words_max) s.words_max = words;
    if (cycles > s.cycles_max) s.cycles_max = cycles;
}

}  // namespace

// `channel` indexes the register array, so it must be a real channel. The caller captures both
// "before" values ahead of its change; the "after" values are read here. DICR is recorded as the
// guest sees it: a stored 0x40C00000 (flag 30, enables 22 and 23) is kept as 0xC0C00000.
void trace_dma(u32 kind, u32 channel, u32 words, u32 dicr_before, u32 i_stat_before) {
    DmaTraceEntry& e = next_trace();
    e.kind = kind;
    e.ch = channel;
    e.words = words;
    const DmaChannel& c = s_dma.channels[channel];
    e.madr = c.madr;
    e.bcr = c.bcr;
    e.chcr = c.chcr;
    e.dicr_before = dicr_before;
    e.dicr_after = dma_dicr_view(s_dma.dicr);
    e.i_stat_before = i_stat_before;
    e.i_stat_after = i_stat;
}

void trace_dma_dicr_write(u32 value, u32 mask, u32 dicr_before, u32 dicr_after,
                          u32 i_stat_before) {
    DmaTraceEntry& e = next_trace();
    e.kind = DMA_TRACE_WRITE;
    // A DICR write belongs to no channel: all ones marks that, and the record's MADR, BCR and CHCR
    // stay 0.
    e.ch = 0xFFFFFFFFu;
    e.address = DMA_REG_DICR;
    e.value = value;
    e.mask = mask;
    e.dicr_before = dicr_before;
    e.dicr_after = dicr_after;
    e.i_stat_before = i_stat_before;
    e.i_stat_after = i_stat;
}

// The CD-ROM data log and the walk and hold statistics are not cleared here; their totals carry on
// across a reset.
void dma_diag_reset() {
    dma_debug_clear_trace();
    dma_debug_clear_cdrom_history();
}

// ---- CD-ROM history and log ----

void cdrom_dma_history_open(u32 start_address, u32 words) {
    // The sequence number is taken at the start, so the history's count includes a transfer that
    // is still open, while its ring slot is written only by finish_cdrom_dma_capture.
    CdromDmaHistoryEntry& e = s_cdrom_dma_active_entry;
    const CdromDebugSnapshot d = drive_snapshot();
    const DmaChannel& c = s_dma.channels[3];
    e = CdromDmaHistoryEntry{};
    e.seq = s_cdrom_dma_history_seq++;
    e.frame_start = frame_now();
    e.start_addr = start_address;
    e.final_addr = start_address;
    e.requested_words = words;
    e.bcr = c.bcr;
    e.chcr = c.chcr;
    e.dpcr = s_dma.dpcr;
    e.dicr_start = dma_dicr_view(s_dma.dicr);
    e.i_stat_start = i_stat;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    e.lba = d.last_lba;
    // With no sector data present the size of the last sector stands in; the mode below falls back
    // the other way, from the last mode to the current one.
    e.sector_size = d.data_size > 0 ? d.data_size : d.last_size;
    e.sector_read_pos_start = d.read_pos;
    e.mode = d.last_mode ? d.last_mode : d.mode;
    e.sector_available_start = d.data_available ? 1 : 0;
    s_cdrom_dma_history_active = 1;
}

void cdrom_dma_history_word(u32 word) {
    if (!s_cdrom_dma_history_active) return;
    CdromDmaHistoryEntry& e = s_cdrom_dma_active_entry;
    ++e.moved_words;
    if (e.first_count < 16) e.first_words[e.first_count++] = word;
    // The first 16 words are kept as they come, the last 16 as a sliding window, oldest first. For
    // 20 words numbered 0 to 19, first_words holds 0-15 and last_words 4-19; up to 16 words both
    // hold the same.
    if (e.last_count < 16) {
        e.last_words[e.last_count++] = word;
    } else {
        std::memmove(e.last_words, e.last_words + 1, 15 * sizeof(u32));
        e.last_words[15] = word;
    }
}

// Closes the open record, for a completed and a cancelled transfer alike; `completed` tells them
// apart. With none open it does nothing, so a second call is harmless.
void finish_cdrom_dma_capture(u32 end_address, int completed) {
    if (!s_cdrom_dma_history_active) return;
    CdromDmaHistoryEntry& e = s_cdrom_dma_active_entry;
    const CdromDebugSnapshot d = drive_snapshot();
    e.frame_end = frame_now();
    e.final_addr = end_address & g_psx_ram_mask;
    e.dicr_end = dma_dicr_view(s_dma.dicr);
    e.i_stat_end = i_stat;
    e.sector_read_pos_end = d.read_pos;
    e.sector_available_end = d.data_available ? 1 : 0;
    e.completed = completed ? 1 : 0;
    // The slot comes from the number given at opening, which keeps slot and sequence number in
    // step.
    s_cdrom_dma_history[e.seq % DMA_CDROM_HISTORY_ENTRIES] = e;
    s_cdrom_dma_history_active = 0;
}

bool cdrom_dma_history_is_open() { return s_cdrom_dma_history_active != 0; }

void cd_dma_log_append(i32 lba, u32 dest, u32 size) {
    s_cd_dma_log[s_cd_dma_log_head] = CdDmaLogEntry{lba, dest, size};
    s_cd_dma_log_head = (s_cd_dma_log_head + 1) % CD_DMA_LOG_ENTRIES;
    ++s_cd_dma_log_total;
}

// ---- Walk and hold statistics ----

void dma_stats_walk_started(u64 cycle) {
    ++s_gpu_ot_stats.starts;
    s_gpu_ot_polls_this_walk = 0;
    s_gpu_ot_start_cycle = cycle;
}

void dma_stats_walk_dropped() { ++s_gpu_ot_stats.starts_dropped; }

void dma_stats_walk_ended(u32 nodes, u32 words, u64 cycle) {
    ++s_gpu_ot_stats.completes;
    walk_ended_common(nodes, words, cycle);
}

// The ring keeps the newest 8 cancels: the ninth overwrites slot 0, while cancel_ring_count goes
// on counting.
void dma_stats_walk_cancelled(u32 nodes, u32 words, u64 cycle, u32 chcr) {
    DmaGpuOtStats& s = s_gpu_ot_stats;
    ++s.cancels;
    walk_ended_common(nodes, words, cycle);
    DmaGpuOtCancel& slot = s.cancel_ring[s.cancel_ring_count % 8];
    slot.pc = g_debug_last_store_pc;
    slot.chcr = chcr;
    slot.nodes = nodes;
    slot.words = words;
    // cycles_last was set by walk_ended_common just above, so that call has to come first. The
    // 64-bit count is clamped to fit the slot instead of losing its high bits.
    slot.cycles = s.cycles_last > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(s.cycles_last);
    slot.polls = s_gpu_ot_polls_this_walk;
    ++s.cancel_ring_count;
}

// Reads during a walk are also counted per walk; that count restarts with the next walk and goes
// into the cancel record.
void dma_stats_chcr2_read(bool walking) {
    ++s_gpu_ot_stats.reads_total;
    if (walking) {
        ++s_gpu_ot_stats.reads_in_walk;
        ++s_gpu_ot_polls_this_walk;
    }
}

void dma_stats_hold(u64 start_cycle, u32 held_cycles, u32 words, u32 steps, u64 host_us,
                    bool in_exc, bool still_active) {
    DmaGpuHoldStats& t = s_hold_stats;
    // `count` is both the sequence number and the slot index, so it is incremented only after the
    // entry is filled.
    DmaGpuHoldEntry& e = s_hold_ring[t.count % DMA_GPU_HOLD_ENTRIES];
    e = DmaGpuHoldEntry{};
    e.seq = t.count;
    e.cycle = start_cycle;
    e.held_cycles = held_cycles;
    e.words = words;
    e.steps = steps;
    // Only the ring entry is clamped to 32 bits; the running total below adds the full value.
    e.host_us = host_us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(host_us);
    e.frame = frame_now();
    e.kick_pc = g_debug_last_store_pc;
    e.madr = s_dma.channels[2].madr;
    e.in_exc = in_exc ? 1 : 0;
    e.still_active = still_active ? 1 : 0;
    ++t.count;
    t.held_cycles += held_cycles;
    t.host_us += host_us;
    t.words += words;
    t.steps += steps;
    // Holds inside an exception are a subset: they are in the overall totals as well.
    if (in_exc) {
        ++t.exc_count;
        t.exc_held_cycles += held_cycles;
        t.exc_host_us += host_us;
    }
}

// ---- Accessors ----

u64 dma_debug_get_trace(DmaTraceEntry** ring) {
    if (ring) *ring = s_dma_trace;
    return s_dma_trace_seq;
}

void dma_debug_clear_trace() {
    // Only the entries written since the last clear: a ring nothing reached keeps its pages untouched.
    std::memset(s_dma_trace, 0, std::min<u64>(s_dma_trace_seq, DMA_TRACE_ENTRIES) * sizeof(DmaTraceEntry));
    // Reset after the clear above, which uses the old count to know how much was written.
    s_dma_trace_seq = 0;
}

u64 dma_debug_get_cdrom_history(CdromDmaHistoryEntry** ring) {
    if (ring) *ring = s_cdrom_dma_history;
    return s_cdrom_dma_history_seq;
}

void dma_debug_clear_cdrom_history() {
    std::memset(s_cdrom_dma_history, 0,
                std::min<u64>(s_cdrom_dma_history_seq, DMA_CDROM_HISTORY_ENTRIES) * sizeof(CdromDmaHistoryEntry));
    // A transfer still open is dropped: with the active flag at 0, its later words and its finish
    // are ignored.
    s_cdrom_dma_active_entry = CdromDmaHistoryEntry{};
    s_cdrom_dma_history_seq = 0;
    s_cdrom_dma_history_active = 0;
}

u32 cd_dma_log_get_total() { return s_cd_dma_log_total; }

void cd_dma_log_get_entry(u32 index, i32* lba, u32* dest, u32* size) {
    const u32 total = s_cd_dma_log_total;
    // With 65,537 entries appended, index 0 is gone and index 1 is the oldest left. The comparison
    // with the ring size comes first because total - CD_DMA_LOG_ENTRIES would wrap below zero for
    // a shorter log.
    const bool kept = index < total && (total <= CD_DMA_LOG_ENTRIES || index >= total - CD_DMA_LOG_ENTRIES);
    if (!kept) {
        // Only `lba` signals a miss; `dest` and `size` keep whatever the caller had in them.
        if (lba) *lba = -1;
        return;
    }
    const CdDmaLogEntry& e = s_cd_dma_log[index % CD_DMA_LOG_ENTRIES];
    if (lba) *lba = e.lba;
    if (dest) *dest = e.dest;
    if (size) *size = e.size;
}

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out) {
    if (!out) return;
    *out = s_gpu_ot_stats;
    // These two are read live from the walker and the controller; the counters do not hold them.
    out->active = gpu_linked_list.active;
    out->initiator_pc = s_dma_ch_initiator_pc[2];
}

void dma_debug_get_gpu_hold(DmaGpuHoldStats* out, DmaGpuHoldEntry** ring) {
    if (out) *out = s_hold_stats;
    if (ring) *ring = s_hold_ring;
}

void dma_debug_get_state(DmaDebugState* out) {
    if (!out) return;
    out->dpcr = s_dma.dpcr;
    out->dicr = dma_dicr_view(s_dma.dicr);
    for (u32 n = 0; n < DMA_CHANNELS; ++n) {
        DmaDebugChannel& o = out->ch[n];
        const DmaChannel& c = s_dma.channels[n];
        o.madr = c.madr;
        o.bcr = c.bcr;
        o.chcr = c.chcr;
        // Channels 0, 1 and 3 move their words over time and have a transfer record. When none is
        // active, and for the rest, the delayed completion is shown, with channel 2's walk going
        // before it. cycles_accum thus means accumulated cycles, the walk's countdown or the
        // cycles left, by case.
        const DmaAsyncTransfer* r = n < 2 ? &s_dma.mdec_async[n] : n == 3 ? &s_dma.cdrom_async : nullptr;
        if (r && r->active) {
            o.active = 1;
            o.remaining_words = r->remaining_words;
            o.cycles_accum = r->cycles_accum;
        } else if (n == 2 && gpu_linked_list.active) {
            o.active = 1;
            // Words left in the current node only; the length of the whole list is not known.
            o.remaining_words = gpu_linked_list.node_words - gpu_linked_list.word_index;
            o.cycles_accum = gpu_linked_list.countdown;
        } else {
            const DmaDelayedCompletion& d = s_dma.delayed_complete[n];
            o.active = d.pending;
            o.remaining_words = d.words;
            o.cycles_accum = d.cycles_left;
        }
    }
}
