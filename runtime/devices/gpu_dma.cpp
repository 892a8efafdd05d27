// GPU linked-list DMA: the walker state machine, the DMA's operation table, the CPU hold that
// consumes a list before the guest resumes, and the host draw ranges.
//
// A chain costs one guest cycle per header plus one per payload word; opening a node with
// payload follows its header in the same cycle.
#include <chrono>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "psx_cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/devices/dma_internal.h"
#include "runtime/gpu/gpu.h"

GpuLinkedListWalker gpu_linked_list = {};
// The setter keeps the size and the view in step: a null view goes with size 0, and a set view
// goes with a multiple of 4 that is at least 4. The `size - 4u` bounds tests rely on this, since
// they would wrap for an empty range.
HostDrawRange s_host_draw[2] = {};
const u8* s_host_draw_view[2] = {nullptr, nullptr};
u64 s_host_draw_nodes = 0;
u64 s_host_draw_words = 0;

namespace {

// memcpy lets p have any alignment; the bytes are taken in the host's order.
u32 load_le32(const u8* p) {
    u32 v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// The walker is made inactive before the callback runs, so `complete` sees a finished walk. The
// counters and addresses stay in place because op_complete still reads them.
void end_walk(GpuLinkedListWalker* w, const GpuLinkedListOps* ops, void* ctx, bool abort) {
    if (abort) w->aborted = 1;
    w->active = 0;
    w->phase = 0;
    if (ops->complete) ops->complete(ctx, w->aborted);
}

u32 resolve(const GpuLinkedListOps* ops, void* ctx, u32 a) {
    return ops->resolve_address ? ops->resolve_address(ctx, a) : a;
}

// Without a begin_node callback the node's words are emitted.
u8 open_node(const GpuLinkedListOps* ops, void* ctx, u32 node, u32 words) {
    return ops->begin_node ? (ops->begin_node(ctx, node, words) != 0 ? 1 : 0) : 1;
}

// One step of the walk; leaves countdown 0 when the next step follows in the same cycle.
void walk_step(GpuLinkedListWalker* w, const GpuLinkedListOps* ops, void* ctx) {
    w->countdown = 0;
    switch (w->phase) {
        case 1: {
            // The limit is tested before the header is read, so a looping list ends after exactly
            // node_limit headers.
            if (w->nodes_walked >= w->node_limit) {
                end_walk(w, ops, ctx, true);
                return;
            }
            w->node_address = resolve(ops, ctx, w->node_address);
            const u32 header = ops->read_word(ctx, w->node_address);
            if (ops->observe_header) ops->observe_header(ctx, w->node_address, header);
            w->next_address = header & 0xFFFFFFu;
            // The top byte is the payload length, so a node has 0 to 255 words: header 0x03001000
            // means three words, then the node at 0x001000.
            w->node_words = header >> 24;
            w->word_index = 0;
            ++w->nodes_walked;
            ++w->words_walked;
            // The countdown is still 0 here, so dma_gpu_ll_advance runs phase 2 in the header's
            // own cycle.
            if (w->node_words) {
                w->phase = 2;
                return;
            }
            // Only nodes without payload raise the rank; the first one makes it 0.
            w->ot_rank = w->ot_rank == -1 ? 0 : w->ot_rank + 1;
            w->emit = open_node(ops, ctx, w->node_address, 0);
            if (w->next_address == DMA_GPU_LL_END) {
                end_walk(w, ops, ctx, false);
                return;
            }
            // This address is resolved again when phase 1 reads the header, so the resolver must
            // accept its own result unchanged.
            w->node_address = resolve(ops, ctx, w->next_address);
            w->countdown = 1;
            return;
        }
        case 2:
            w->emit = open_node(ops, ctx, w->node_address, w->node_words);
            w->phase = 3;
            w->countdown = 1;
            return;
        case 3: {
            const u32 a = resolve(ops, ctx, w->node_address + 4u + 4u * w->word_index);
            // A node that is not emitted still takes a cycle per word and counts its words, but
            // they are not read.
            if (w->emit) {
                const u32 word = ops->read_word(ctx, a);
                if (ops->emit_word) ops->emit_word(ctx, a, word);
            }
            ++w->words_walked;
            ++w->word_index;
            w->countdown = 1;
            if (w->word_index >= w->node_words) {
                if (w->next_address == DMA_GPU_LL_END) {
                    end_walk(w, ops, ctx, false);
                    return;
                }
                w->phase = 1;
                w->node_address = resolve(ops, ctx, w->next_address);
            }
            return;
        }
        default: end_walk(w, ops, ctx, true); return;
    }
}

// ---- The DMA's operations ----

u32 op_resolve(void*, u32 a) { return psx_mod_gpu_dma_resolve_address(a); }

u32 op_read_word(void*, u32 a) {
    for (u32 i = 0; i < 2; ++i) {
        const HostDrawRange& r = s_host_draw[i];
        // Subtracting the base first keeps the test from overflowing near the top of the address
        // space. The last word accepted is the one at size - 4.
        if (s_host_draw_view[i] && a >= r.base && a - r.base <= r.size - 4u)
            return load_le32(s_host_draw_view[i] + (a - r.base));
    }
    return psx_read_word(a);
}

void op_observe_header(void*, u32 node, u32 header) {
    s_dma_dev->gpu_ws_validate_linked_list_header(node, header);
}

int op_begin_node(void*, u32 node, u32 words) {
    s_dma_dev->gpu_ws_validate_linked_list_node(node, words);
    s_dma_dev->gpu_set_gp0_linked_list_node(node, words);
    return 1;
}

void op_emit_word(void*, u32 a, u32 word) {
    s_dma_dev->gpu_set_gp0_source(a);
    s_dma_dev->gpu_write_gp0(word);
}

// A list that reaches the node limit loops: the console's channel walks it for ever, busy,
// without a flag or an interrupt, until the program stops it. The walk ends here; the channel
// stays busy.
void op_complete(void*, int aborted) {
    const GpuLinkedListWalker& w = gpu_linked_list;
    dma_stats_walk_ended(w.nodes_walked, w.words_walked, psx_get_cycle_count());
    gpu_timeline_note(5, static_cast<i32>(w.nodes_walked), static_cast<i32>(w.words_walked));
    s_dma.channels[2].madr = aborted ? w.node_address : 0x00FFFFFFu;
    s_dma_dev->gpu_ws_end_linked_list();
    if (!aborted) complete_transfer(2);
}

// ---- Host-draw shortcut ----

u32 polygon_words(u32 top) {
    // For example 0x2C is textured with four corners, index 3, so 9 words; 0x38 is shaded with
    // four corners, index 6, so 8 words.
    static const u8 k_words[8] = {4, 7, 5, 9, 6, 9, 8, 12};  // by textured, four, shaded bits
    const u32 textured = (top >> 2) & 1u, four = (top >> 3) & 1u, shaded = (top >> 4) & 1u;
    return k_words[textured | (four << 1) | (shaded << 2)];
}

// Only polygons and drawing settings whose lengths fit the node are consumed without time.
bool payload_accepted(const u8* words, u32 n) {
    u32 i = 0;
    while (i < n) {
        const u32 top = load_le32(words + 4u * i) >> 24;
        u32 len = 0;
        if (top >= 0xE1 && top <= 0xE6)
            len = 1;
        else if (top >= 0x20 && top <= 0x3F)
            len = polygon_words(top);
        else
            return false;
        // A command may not run past its node: with n = 5, a 4-word 0x20 followed by 0xE1 passes,
        // but 0x24 needs 7 words and is refused.
        if (len > n - i) return false;
        i += len;
    }
    return true;
}

// Consumes the rest of the current node without moving the guest clock, if the node lies wholly in
// a host range and its payload is accepted. Returns false with the walker untouched otherwise, and
// cpu_hold then takes a timed step.
bool host_draw_shortcut() {
    if (!s_host_draw[0].size && !s_host_draw[1].size) return false;
    GpuLinkedListWalker& w = gpu_linked_list;
    if (w.phase < 1 || w.phase > 3) return false;
    const u32 node = psx_mod_gpu_dma_resolve_address(w.node_address);
    for (u32 i = 0; i < 2; ++i) {
        const HostDrawRange& r = s_host_draw[i];
        const u8* view = s_host_draw_view[i];
        if (!r.size || !view || node < r.base || node - r.base > r.size - 4u) continue;
        const u32 off = node - r.base;
        // The length comes from the view because in phase 1 the walker has not read this header
        // yet, and node_words still belongs to the node before.
        const u32 n = load_le32(view + off) >> 24;
        // Header and payload must both fit the range.
        if (static_cast<u64>(off) + 4ull * (n + 1) > r.size) return false;
        u32 steps = 0;
        if (n == 0) {
            if (w.phase != 1) return false;
            steps = 1;
        } else {
            if (!payload_accepted(view + off + 4, n)) return false;
            // One step per header and per word: a node of 3 words takes 4 steps from its header,
            // or 2 when one word has already gone out. The count stops at the node's end, so the
            // next node is judged afresh.
            if (w.phase == 1)
                steps = n + 1;
            else if (w.word_index < n)
                steps = n - w.word_index;
            else
                return false;
        }
        dma_gpu_ll_advance(&w, steps, &gpu_ll_ops, nullptr);
        return true;
    }
    return false;
}

// Holds the CPU while guest time advances word by word, so the list is consumed before the
// guest resumes.
void cpu_hold() {
    GpuLinkedListWalker& w = gpu_linked_list;
    const DmaChannel& c2 = s_dma.channels[2];
    const auto t0 = std::chrono::steady_clock::now();
    const u64 cycle0 = psx_get_cycle_count();
    const u32 words0 = w.words_walked;
    u32 steps = 0;
    while (w.active) {
        const u32 noted = w.words_walked;
        // Tested on each turn because servicing devices can change the channel's registers; the
        // walker then stays as it is.
        if (!(c2.chcr & DMA_CHCR_BUSY) || !dma_channel_enabled(2)) break;
        if (host_draw_shortcut()) {
            ++s_host_draw_nodes;
            s_host_draw_words += w.words_walked - noted;
        } else {
            // The loop does not step the walker itself on this path. The walk has to move while
            // devices are serviced up to the new time.
            psx_advance_cycles(dma_gpu_ll_cycles_to_event(&w));
            psx_devices_service_to_now();
            ++steps;
        }
        // Each header and each payload word raises words_walked, so an unchanged count means that
        // nothing moved, and leaving here prevents an endless hold.
        if (!w.active || w.words_walked == noted) break;
    }
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    const u64 held = psx_get_cycle_count() - cycle0;
    dma_stats_hold(cycle0, held > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(held),
                   w.words_walked - words0, steps, us < 0 ? 0 : static_cast<u64>(us),
                   psx_get_in_exception() != 0, w.active != 0);
}

}  // namespace

// The entries are positional and must follow the member order of GpuLinkedListOps.
const GpuLinkedListOps gpu_ll_ops = {op_resolve,    op_read_word, op_observe_header,
                                     op_begin_node, op_emit_word, op_complete};

void dma_gpu_ll_start(GpuLinkedListWalker* walker, u32 start_address, u32 node_limit) {
    *walker = GpuLinkedListWalker{};
    walker->active = 1;
    walker->phase = 1;
    walker->start_address = start_address;
    walker->node_address = start_address;
    // The first header is read one cycle after the start, not at once.
    walker->countdown = 1;
    walker->node_limit = node_limit;
    walker->ot_rank = -1;
}

// Clears the walker without calling `complete`, so no flag is raised from here.
void dma_gpu_ll_cancel(GpuLinkedListWalker* walker) { *walker = GpuLinkedListWalker{}; }

u32 dma_gpu_ll_cycles_to_event(const GpuLinkedListWalker* walker) {
    if (!walker->active) return 0xFFFFFFFFu;
    // Never returns 0 for an active walk: advancing by 0 cycles does nothing, and a caller would
    // make no progress.
    return walker->countdown ? walker->countdown : 1u;
}

// Runs as many timed steps as there are cycles; 0xFFFFFFFF means walk to the end, which the node
// limit guarantees for a looping list. Cycles left over when the walk ends are dropped. Of the
// callbacks only read_word is required.
void dma_gpu_ll_advance(GpuLinkedListWalker* w, u32 cycles, const GpuLinkedListOps* ops,
                        void* ctx) {
    if (!w || !w->active || cycles == 0 || !ops || !ops->read_word) return;
    const bool unlimited = cycles == 0xFFFFFFFFu;
    if (!unlimited && cycles < w->countdown) {
        w->countdown -= cycles;
        return;
    }
    // The first step uses up the countdown: 5 cycles with a countdown of 1 leave 4, giving 5 timed
    // steps.
    u32 left = unlimited ? 0 : cycles - w->countdown;
    for (;;) {
        walk_step(w, ops, ctx);
        if (!w->active) return;
        // A zero countdown marks a step that shares its cycle with the next, so nothing is taken
        // from `left`.
        if (w->countdown == 0) continue;
        if (!unlimited) {
            if (left == 0) return;
            --left;
        }
    }
}

void dma_gpu_ll_kick() {
    DmaChannel& c = s_dma.channels[2];
    GpuLinkedListWalker& w = gpu_linked_list;
    g_dma_initiator_pc = g_debug_last_store_pc;
    s_dma_ch_initiator_pc[2] = g_debug_last_store_pc;
    // The scope lasts until the function returns, so it also covers the CPU hold.
    DmaContextScope scope(2, c.madr, c.bcr);
    // A start during a walk does not restart it: the running walk goes on from where it is and the
    // new start is only counted.
    if (!w.active) {
        const u32 start = psx_mod_gpu_dma_resolve_address(c.madr);
        s_dma_dev->gpu_ws_begin_linked_list();
        s_dma_dev->gpu_ws_prepass_linked_list(start);
        dma_gpu_ll_start(&w, start, DMA_GPU_LL_NODE_LIMIT);
        gpu_timeline_note(4, static_cast<i32>(start), 0);
        event_ring_record_aux(EV_DMA_SCHED, 2, c.chcr);
        dma_stats_walk_started(psx_get_cycle_count());
    } else {
        dma_stats_walk_dropped();
    }
    // In a render pass the whole list is consumed here and no guest time passes.
    if (g_psx_render_pass_active) {
        while (w.active) dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &gpu_ll_ops, nullptr);
    }
    // cpu_hold advances time and services devices, so it must not run from inside device service
    // or while time is frozen. The walker may stay active on return.
    if (psx_in_device_service || g_ls_replay_active || g_psx_guest_time_frozen) return;
    cpu_hold();
}

void dma_gpu_ll_on_cancel() {
    GpuLinkedListWalker& w = gpu_linked_list;
    if (w.active) {
        // The counters are reported before dma_gpu_ll_cancel clears them. A finished walk skips
        // this block, as op_complete has already reported and ended it.
        dma_stats_walk_cancelled(w.nodes_walked, w.words_walked, psx_get_cycle_count(),
                                 s_dma.channels[2].chcr);
        s_dma_dev->gpu_ws_end_linked_list();
    }
    dma_gpu_ll_cancel(&w);
}

// Also forgets both host ranges, so they have to be set again after a reset; the shortcut's
// running totals are kept.
void dma_gpu_ll_reset() {
    gpu_linked_list = GpuLinkedListWalker{};
    for (u32 i = 0; i < 2; ++i) {
        s_host_draw[i] = HostDrawRange{};
        s_host_draw_view[i] = nullptr;
    }
}

// Returns 1 when the range is set or cleared and 0 when it is refused, in which case the earlier
// range stays in force. Zero bytes clears the slot.
int psx_mod_set_host_gpu_draw_range(u32 index, u32 address, u32 bytes) {
    if (index > 1 || address > 0xBFFFFFFFu || psx_mod_host_output_scope()) return 0;
    if (bytes == 0) {
        s_host_draw[index] = HostDrawRange{address & 0xFFFFFFu, 0};
        s_host_draw_view[index] = nullptr;
        return 1;
    }
    if ((address & 3u) || (bytes & 3u)) return 0;
    if (!psx_mod_gpu_dma_memory_contains(address, bytes)) return 0;
    const u8* view = psx_mod_gpu_dma_read_view(address, bytes);
    if (!view) return 0;
    // The base is cut to 24 bits to compare with list addresses: 0x80010000 is kept as 0x010000.
    s_host_draw[index] = HostDrawRange{address & 0xFFFFFFu, bytes};
    // Only the pointer is kept, so the memory behind it must stay valid until the slot is
    // replaced, cleared or reset.
    s_host_draw_view[index] = view;
    return 1;
}

bool dma_gpu_linked_list_active() { return gpu_linked_list.active != 0; }

// Either pointer may be null. A node finished by the shortcut after some timed steps counts as one
// node, with only its remaining words.
void dma_debug_host_draw(u64* nodes, u64* words) {
    if (nodes) *nodes = s_host_draw_nodes;
    if (words) *words = s_host_draw_words;
}
