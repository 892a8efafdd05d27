// DMA snapshot blob: 253 little-endian bytes, no header and no version.
//
// Restoring parses the whole blob into a staging copy and checks it before anything is
// applied, so a refused blob changes nothing.
#include "runtime/bus/cycles.h"
#include "runtime/bus/pst_cursor.h"
#include "runtime/devices/dma_internal.h"

namespace {

// The two live objects a blob covers, s_dma and gpu_linked_list, so that both can be checked
// together before either is replaced.
struct Staged {
    DmaControllerState dma;
    GpuLinkedListWalker walker;
};

// 18 bytes for each transfer. get_async must read the same fields in the same order and widths.
bool put_async(PstCursor* c, const DmaAsyncTransfer& r) {
    return pst_w_u8(c, r.active) && pst_w_u8(c, r.started) && pst_w_u32(c, r.total_words) &&
           pst_w_u32(c, r.remaining_words) && pst_w_u32(c, r.cycles_accum) &&
           pst_w_u32(c, r.start_address);
}

bool get_async(PstCursor* c, DmaAsyncTransfer* r) {
    return pst_r_u8(c, &r->active) && pst_r_u8(c, &r->started) && pst_r_u32(c, &r->total_words) &&
           pst_r_u32(c, &r->remaining_words) && pst_r_u32(c, &r->cycles_accum) &&
           pst_r_u32(c, &r->start_address);
}

// The order of the writes is the format: nothing in the blob names a field, so a change here needs
// the same one in read_all. The sizes are 84 bytes of channel registers, 8 of DPCR and DICR, 54 of
// transfers, 44 of walker and 63 of delayed completions, 253 in all. After a failed write `ok`
// skips the rest.
bool write_all(PstCursor* c, const DmaControllerState& s, const GpuLinkedListWalker& w) {
    bool ok = true;
    for (const DmaChannel& ch : s.channels)
        ok = ok && pst_w_u32(c, ch.madr) && pst_w_u32(c, ch.bcr) && pst_w_u32(c, ch.chcr);
    ok = ok && pst_w_u32(c, s.dpcr) && pst_w_u32(c, s.dicr);
    ok = ok && put_async(c, s.mdec_async[0]) && put_async(c, s.mdec_async[1]) &&
         put_async(c, s.cdrom_async);
    ok = ok && pst_w_u8(c, w.active) && pst_w_u8(c, w.phase) && pst_w_u8(c, w.emit) &&
         pst_w_u8(c, w.aborted);
    ok = ok && pst_w_u32(c, w.start_address) && pst_w_u32(c, w.node_address) &&
         pst_w_u32(c, w.next_address) && pst_w_u32(c, w.node_words) &&
         pst_w_u32(c, w.word_index) && pst_w_u32(c, w.countdown) &&
         pst_w_u32(c, w.nodes_walked) && pst_w_u32(c, w.node_limit) &&
         pst_w_u32(c, w.words_walked) && pst_w_u32(c, static_cast<u32>(w.ot_rank));
    for (const DmaDelayedCompletion& d : s.delayed_complete)
        ok = ok && pst_w_u8(c, d.pending) && pst_w_u32(c, d.words) && pst_w_u32(c, d.cycles_left);
    return ok;
}

bool read_all(PstCursor* c, Staged* st) {
    DmaControllerState& s = st->dma;
    GpuLinkedListWalker& w = st->walker;
    bool ok = true;
    for (DmaChannel& ch : s.channels)
        ok = ok && pst_r_u32(c, &ch.madr) && pst_r_u32(c, &ch.bcr) && pst_r_u32(c, &ch.chcr);
    ok = ok && pst_r_u32(c, &s.dpcr) && pst_r_u32(c, &s.dicr);
    ok = ok && get_async(c, &s.mdec_async[0]) && get_async(c, &s.mdec_async[1]) &&
         get_async(c, &s.cdrom_async);
    ok = ok && pst_r_u8(c, &w.active) && pst_r_u8(c, &w.phase) && pst_r_u8(c, &w.emit) &&
         pst_r_u8(c, &w.aborted);
    u32 rank = 0;
    ok = ok && pst_r_u32(c, &w.start_address) && pst_r_u32(c, &w.node_address) &&
         pst_r_u32(c, &w.next_address) && pst_r_u32(c, &w.node_words) &&
         pst_r_u32(c, &w.word_index) && pst_r_u32(c, &w.countdown) &&
         pst_r_u32(c, &w.nodes_walked) && pst_r_u32(c, &w.node_limit) &&
         pst_r_u32(c, &w.words_walked) && pst_r_u32(c, &rank);
    // The rank is signed but travels as a u32; the casts on both sides keep its bits, so a
    // negative rank comes back unchanged.
    w.ot_rank = static_cast<i32>(rank);
    for (DmaDelayedCompletion& d : s.delayed_complete)
        ok = ok && pst_r_u8(c, &d.pending) && pst_r_u32(c, &d.words) && pst_r_u32(c, &d.cycles_left);
    return ok;
}

// A walker state the walk never produces: a damaged blob. The other fields are taken as they
// stand.
bool plausible(const Staged& st) {
    const GpuLinkedListWalker& w = st.walker;
    if (w.active > 1 || w.emit > 1 || w.aborted > 1) return false;
    // Phase 0 is valid only for a walker that is not active.
    if (w.phase > 3 || (w.active && w.phase == 0)) return false;
    // A node's word count is 8 bits wide. A word_index past it would make the unsigned words-left
    // figure wrap: 3 - 5 gives 0xFFFFFFFE.
    if (w.node_words > 0xFF || w.word_index > w.node_words || w.countdown > 1) return false;
    return true;
}

}  // namespace

// `out` must have room for DMA_SNAPSHOT_BYTES; null writes nothing. The diagnostics' rings and
// counters are not part of the blob.
void dma_snapshot_write(u8* out) {
    if (!out) return;
    PstCursor c = pst_writer(out, DMA_SNAPSHOT_BYTES);
    write_all(&c, s_dma, gpu_linked_list);
}

// Makes the same checks as dma_snapshot_read without touching the live state, so a blob accepted
// here is accepted there too. Returns 1 or 0.
int dma_snapshot_validate(const u8* data, u32 size) {
    if (!data || size != DMA_SNAPSHOT_BYTES) return 0;
    Staged st{};
    PstCursor c = pst_reader(data, size);
    return read_all(&c, &st) && c.count == DMA_SNAPSHOT_BYTES && plausible(st) ? 1 : 0;
}

int dma_snapshot_read(const u8* data, u32 size) {
    if (!data || size != DMA_SNAPSHOT_BYTES) return 0;
    Staged st{};
    PstCursor c = pst_reader(data, size);
    if (!read_all(&c, &st) || c.count != DMA_SNAPSHOT_BYTES || !plausible(st)) return 0;

    // Read before the walker is replaced below, since the video side has to be told about the walk
    // that is being dropped.
    const bool was_walking = gpu_linked_list.active != 0;
    s_dma = st.dma;
    // A blob from before the registers kept only their writable bits reads as they do now.
    for (u32 ch = 0; ch < DMA_CHANNELS; ++ch) {
        s_dma.channels[ch].madr &= k_dma_madr_writable;
        // For channel 6 this drops the bits it does not keep and sets bit 1: 0x11000201 becomes
        // 0x11000002. The other channels keep their value.
        s_dma.channels[ch].chcr = dma_chcr_form(ch, s_dma.channels[ch].chcr);
    }
    // The mask is derived from the pending flags and is not in the blob; left stale, it would hide
    // a restored completion or show one that is gone.
    dma_delayed_mask_refresh();
    gpu_linked_list = st.walker;
    // The old walk is ended before a restored one begins, so begin and end stay paired even when
    // both states were walking.
    if (was_walking) s_dma_dev->gpu_ws_end_linked_list();
    if (gpu_linked_list.active) {
        s_dma_dev->gpu_ws_begin_linked_list();
        // The prepass runs from the head of the list, not from the node the walk had reached. The
        // saved rank is put back after it, so the blob's value is the one that stands.
        s_dma_dev->gpu_ws_prepass_linked_list(gpu_linked_list.start_address);
        s_dma_dev->gpu_ws_restore_linked_list_rank(gpu_linked_list.ot_rank);
    }
    // Called last, with registers, completions and walker all in place, so that device needs are
    // worked out from the restored state.
    psx_devices_needs_changed();
    return 1;
}
