// The DMA controller's registers, register trace, CD-ROM transfers and GPU holds; the root
// counters, the cycles to the next device interrupt and the video timing; the MDEC decoder and
// its event trace; the movie configuration and the present's chroma smoothing. The devices own
// every value; these read and format them.
#include <cstdlib>
#include <cstring>

#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

// The error text goes into the JSON as it stands, without escaping, so callers must pass plain
// literals with no quotes or backslashes.
void dmacmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }
// Both limits are inclusive. With limits 1 and 256, a requested count of 0 or -5 becomes 1 and
// 9999 becomes 256, so a buffer size computed from the result is never zero or negative.
int dmacmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Both ends are inclusive and a negative bound means no limit on that side, which is why the
// handlers default frame_lo and frame_hi to -1. With lo 100 and hi -1, frame 100 and later ones
// pass.
bool dmacmd_frame_in(int frame, int lo, int hi) { return (lo < 0 || frame >= lo) && (hi < 0 || frame <= hi); }

// The kind is stored as the character code of a letter. A value other than S, W and C is still
// listed, as "unknown".
const char* dmacmd_kind(u32 k) { return k == 'S' ? "start" : k == 'W' ? "write" : k == 'C' ? "complete" : "unknown"; }

// Kinds count from 1, so kind 1 is names[0], "reset", and kind 11 is names[10], "read_underflow".
// Zero and anything above 11 give "unknown". The table's order is the mapping: a new kind needs
// its name at the matching place and the upper limit raised with it.
const char* mdec_kind_name(u32 k) {
    static const char* const names[] = {"reset",         "ctrl_write",  "cmd_begin",   "cmd_done",
                                        "decode_done",   "dma_in_start", "dma_in_end", "dma_out_start",
                                        "dma_out_end",   "output_drained", "read_underflow"};
    return k >= 1 && k <= 11 ? names[k - 1] : "unknown";
}

// Word arrays through the shared writer, on the reply text.
void dmacmd_words(TextOut& o, const u32* words, size_t n) {
    // The shared writer advances a size_t position of its own, so the reply's length is handed to
    // it and taken back afterwards.
    size_t pos = static_cast<size_t>(o.len);
    append_word_array(o.buf, static_cast<size_t>(o.size), &pos, words, n);
    // A position at or past the buffer's size is pulled back to size - 1, so len stays an index
    // inside the buffer for the puts that follow. In a 4096-byte buffer, a position of 5000
    // becomes 4095.
    o.len = static_cast<int>(pos < static_cast<size_t>(o.size) ? pos : static_cast<size_t>(o.size - 1));
}

}  // namespace

// ---- DMA ----

void handle_dma_state(int id, const char*) {
    DmaDebugState s;
    dma_debug_get_state(&s);
    DmaGpuOtStats ot;
    dma_debug_get_gpu_ot_stats(&ot);
    DebugReplyText text(4096);
    if (!text.ok()) return dmacmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", id, s.dpcr, s.dicr);
    // A record is started only while at most 3903 of the 4096 bytes are used, which leaves at
    // least 193 for it. The same limit guards the cancel list below.
    for (int c = 0; c < 7 && o.len <= 3903; ++c) {
        const DmaDebugChannel& ch = s.ch[c];
        o.put("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,\"remaining_words\":%u,"
              "\"cycles_accum\":%u}",
              c ? "," : "", c, ch.madr, ch.bcr, ch.chcr, ch.active, ch.remaining_words, ch.cycles_accum);
    }
    o.put("],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,\"nodes_last\":%u,"
          "\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,\"cycles_max\":%llu,\"active\":%u},"
          "\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"},"
          "\"gpu_ot_cancels\":[",
          static_cast<ull>(ot.starts), static_cast<ull>(ot.starts_dropped), static_cast<ull>(ot.completes),
          static_cast<ull>(ot.cancels), ot.nodes_last, ot.nodes_max, ot.words_last, ot.words_max,
          static_cast<ull>(ot.cycles_last), static_cast<ull>(ot.cycles_max), ot.active, static_cast<ull>(ot.reads_total),
          static_cast<ull>(ot.reads_in_walk), ot.cancel_ring_count, ot.initiator_pc);
    // cancel_ring_count is a running total that can pass the ring's eight slots, so the number of
    // entries to list is capped at 8.
    const u32 n = ot.cancel_ring_count < 8 ? ot.cancel_ring_count : 8;
    // Entries are listed oldest first. Until the ring has wrapped, the oldest is in slot 0; after
    // that it is in the slot that is next to be overwritten. With a count of 11, first is (11 - 8)
    // % 8 = 3, and the loop reads slots 3 to 7 and then 0 to 2.
    const u32 first = ot.cancel_ring_count >= 8 ? (ot.cancel_ring_count - 8) % 8 : 0;
    for (u32 i = 0; i < n && o.len <= 3903; ++i) {
        const DmaGpuOtCancel& c = ot.cancel_ring[(first + i) % 8];
        o.put("%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}", i ? "," : "",
              c.pc, c.chcr, c.nodes, c.words, c.cycles, c.polls);
    }
    o.put("]}");
    text.send();
}

// Lists the newest records in ascending order. Record number s is looked up in slot s % cap, so
// the numbers that can still be held run from oldest to total - 1: with a capacity of 4 and a
// total of 10, those are 6 to 9.
void handle_dma_trace_dump(int id, const char* line) {
    DmaTraceEntry* ring = nullptr;
    const u64 total = dma_debug_get_trace(&ring), cap = DMA_TRACE_ENTRIES;
    const u64 oldest = total > cap ? total - cap : 0;
    const int count = dmacmd_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(cap));
    u64 start = 0;
    // With a total of 1000 and a count of 256 (and at least that capacity) the walk starts at 744.
    // When count covers the whole total, start stays 0; that is right because count is at most the
    // capacity, so nothing has been overwritten yet and oldest is 0 too.
    if (static_cast<u64>(count) < total) start = total - count > oldest ? total - count : oldest;
    // Each record has a budget of 512 bytes, with 256 more for the text around the list.
    DebugReplyText text(static_cast<size_t>(count) * 512 + 256);
    if (!text.ok()) return dmacmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    int emitted = 0;
    // A null ring gives an empty list, not an error. The length limit lies 512 bytes below the end
    // of the buffer, so a record is started only when its full budget is still free.
    for (u64 s = start; ring && s < total && o.len < count * 512 - 256; ++s) {
        const DmaTraceEntry& e = ring[s % cap];
        // The slot must carry the very number looked for; otherwise it holds some other record and
        // is left out. Because of these gaps, the comma and the closing figure follow emitted and
        // not s.
        if (e.seq != s) continue;
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\","
              "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
              "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
              emitted ? "," : "", static_cast<ull>(e.seq), e.frame, dmacmd_kind(e.kind), e.ch, e.words, e.madr, e.bcr,
              e.chcr, e.dpcr, e.dicr_before, e.dicr_after, e.i_stat_before, e.i_stat_after, e.func, e.pc);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

void handle_dma_trace_clear(int id, const char*) {
    dma_debug_clear_trace();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Lists transfers in ascending order, at most count of them, and only those that pass the frame
// filter. The starting point decides whether count limits the matches or the records looked at.
void handle_dma_cdrom_history(int id, const char* line) {
    CdromDmaHistoryEntry* ring = nullptr;
    const u64 total = dma_debug_get_cdrom_history(&ring), cap = DMA_CDROM_HISTORY_ENTRIES;
    const u64 oldest = total > cap ? total - cap : 0;
    const int count = dmacmd_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(cap));
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    // By default the walk begins at the oldest record held, so the reply has the first count
    // matches.
    u64 start = oldest;
    // With newest set, only the last count numbers are looked at, still in ascending order: a
    // total of 1000 and a count of 10 give 990 to 999. The frame filter then thins out that
    // window, so fewer than count may come back even when older records would match.
    if (json_get_int(line, "newest", 0) != 0)
        start = static_cast<u64>(count) < total ? (total - count > oldest ? total - count : oldest) : 0;
    // The budget per record is more than twice that of the register trace because each one can
    // carry up to 32 data words, written as text.
    DebugReplyText text(static_cast<size_t>(count) * 1152 + 256);
    if (!text.ok()) return dmacmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    int emitted = 0;
    // Again the walk stops one record's budget, here 1152 bytes, before the end of the buffer.
    for (u64 s = start; ring && s < total && emitted < count && o.len < count * 1152 - 896; ++s) {
        const CdromDmaHistoryEntry& e = ring[s % cap];
        // A transfer is placed by the frame it started in. One that starts in frame 9 and ends in
        // frame 10 is not found with frame_lo 10.
        if (e.seq != s || !dmacmd_frame_in(static_cast<int>(e.frame_start), frame_lo, frame_hi)) continue;
        o.put("%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
              "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
              "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\","
              "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,"
              "\"sector_read_pos_end\":%d,\"mode\":\"0x%02X\",\"sector_available_start\":%u,\"sector_available_end\":%u,"
              "\"completed\":%u,\"first_words\":",
              emitted ? "," : "", static_cast<ull>(e.seq), e.frame_start, e.frame_end, e.start_addr, e.final_addr,
              e.requested_words, e.moved_words, e.bcr, e.chcr, e.dpcr, e.dicr_start, e.dicr_end, e.i_stat_start,
              e.i_stat_end, e.func, e.pc, e.lba, e.sector_size, e.sector_read_pos_start, e.sector_read_pos_end, e.mode,
              e.sector_available_start, e.sector_available_end, e.completed);
        // The stored count is capped at 16 before it is used as an array length, here and for the
        // last words, so the arrays are not read beyond sixteen words whatever the count says.
        dmacmd_words(o, e.first_words, e.first_count < 16 ? e.first_count : 16);
        o.put(",\"last_words\":");
        dmacmd_words(o, e.last_words, e.last_count < 16 ? e.last_count : 16);
        o.put("}");
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

void handle_dma_hold_stats(int id, const char*) {
    DmaGpuHoldStats h;
    DmaGpuHoldEntry* ring = nullptr;
    // One getter delivers both the totals and the ring. This reply needs only the totals;
    // handle_dma_hold_ring uses the ring as well.
    dma_debug_get_gpu_hold(&h, &ring);
    u64 nodes = 0, words = 0;
    dma_debug_host_draw(&nodes, &words);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,"
                          "\"words\":%llu,\"steps\":%llu,\"exc_count\":%llu,\"exc_held_cycles\":%llu,\"exc_host_us\":%llu,"
                          "\"host_draw_nodes\":%llu,\"host_draw_words\":%llu}",
                          id, static_cast<ull>(s_frame_count), static_cast<ull>(h.count), static_cast<ull>(h.held_cycles),
                          static_cast<ull>(h.host_us), static_cast<ull>(h.words), static_cast<ull>(h.steps),
                          static_cast<ull>(h.exc_count), static_cast<ull>(h.exc_held_cycles),
                          static_cast<ull>(h.exc_host_us), static_cast<ull>(nodes), static_cast<ull>(words));
}

// The count in the hold statistics doubles as the ring's numbering: the newest hold has number
// count - 1 and is read from that number modulo DMA_GPU_HOLD_ENTRIES.
void handle_dma_hold_ring(int id, const char* line) {
    DmaGpuHoldStats h;
    DmaGpuHoldEntry* ring = nullptr;
    dma_debug_get_gpu_hold(&h, &ring);
    const u64 total = h.count;
    u64 n = static_cast<u64>(dmacmd_clamp(json_get_int(line, "count", 256), 1, DMA_GPU_HOLD_ENTRIES));
    // Limiting n to total keeps total - n from wrapping below zero. After 3 holds, a request for
    // 256 reads numbers 0 to 2; with no holds at all, n is 0 and the list is empty.
    if (n > total) n = total;
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    DebugReplyText text(static_cast<size_t>(n) * 260 + 256);
    if (!text.ok()) return dmacmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    int emitted = 0;
    // No validity mark: every slot of the window is read.
    for (u64 s = total - n; ring && s < total && o.len < static_cast<long long>(n) * 260 - 4; ++s) {
        const DmaGpuHoldEntry& e = ring[s % DMA_GPU_HOLD_ENTRIES];
        // The frame filter works inside the window of the last n holds and does not reach further
        // back to make up for those it drops, so asking for an old frame needs a large count.
        if (!dmacmd_frame_in(static_cast<int>(e.frame), frame_lo, frame_hi)) continue;
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,\"host_us\":%u,"
              "\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
              emitted ? "," : "", static_cast<ull>(e.seq), static_cast<ull>(e.cycle), e.frame, e.held_cycles, e.words,
              e.steps, e.host_us, e.kick_pc, e.madr, e.in_exc, e.still_active);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// ---- Timing ----

void handle_timers_state(int id, const char*) {
    u16 count[3], target[3];
    u32 mode[3], toggle[3], frac[3];
    timers_get_snapshot(count, mode, target, toggle, frac);
    // A fixed buffer is enough because the reply is bounded: three records of under 100 characters
    // each, plus a short head, come to about 330 bytes even with every number at its widest.
    char text[512];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"timers\":[", id);
    // Only the low 13 bits of mode are printed, so whatever the snapshot holds above bit 12 is
    // left out: 0xE123 would appear as 0x0123.
    for (int c = 0; c < 3; ++c)
        o.put("%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}", c ? "," : "", c,
              count[c], mode[c] & 0x1FFFu, target[c], static_cast<int>(toggle[c]), frac[c]);
    o.put("]}");
    debug_server_send_line(text);
}

// The device figures are all asked for with the current i_mask, so they hold for the present mask
// and can change when it does. The combined figure comes from a call of its own and is not worked
// out here from the other four, so the reply lets the two be compared.
void handle_cycles_to_next_event(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,"
                          "\"timers\":%u,\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
                          id, i_stat, i_mask, cycles_to_next_event(), timers_cycles_to_irq(i_mask),
                          cdrom_cycles_to_irq(i_mask), dma_cycles_to_irq(i_mask), sio_cycles_to_irq(i_mask));
}

// No rate is computed. The reply gives the counters as they stand, next to the video timing in
// force, and a caller gets a rate from the difference between two replies.
void handle_vblank_rate(int id, const char*) {
    u64 pollhack = 0;
    i32 doff_min = 0, doff_max = 0, doff_cnt = 0;
    gpu_debug_vblank_counters(&pollhack, &doff_min, &doff_max, &doff_cnt);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,"
                          "\"doff_min\":%d,\"doff_max\":%d,\"doff_cnt\":%u,\"video_standard\":\"%s\",\"vblank_cycles\":%u,"
                          "\"hblank_cycles\":%u,\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
                          id, static_cast<ull>(g_vblank_raise_count), static_cast<ull>(g_vblank_deliver_count),
                          static_cast<ull>(pollhack), doff_min, doff_max, static_cast<u32>(doff_cnt), psx_video_timing_is_pal() ? "PAL" : "NTSC",
                          g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame,
                          psx_video_timing_generation());
}

// ---- MDEC and movies ----

void handle_mdec_state(int id, const char*) {
    MdecDebugState m;
    mdec_debug_get_state(&m);
    // trace_total is the upper end of the event numbers that handle_mdec_trace accepts, so a
    // caller can choose its seq_lo and seq_hi from this reply.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,\"output_size\":%u,"
        "\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,\"busy\":%u,\"input_full\":%u,"
        "\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\",\"decode_macroblocks\":%u,"
        "\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,\"decode_input_end\":%u,"
        "\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,\"trace_total\":%llu}",
        id, m.command, m.expected_halfwords, m.input_count, m.output_size, m.output_pos, m.output_depth, m.output_signed,
        m.output_bit15, m.busy, m.input_full, m.enable_dma_in, m.enable_dma_out, m.last_status, m.decode_macroblocks,
        m.decode_blocks, m.decode_stop_reason, m.decode_input_pos, m.decode_input_end, m.dma_in_words, m.dma_out_words,
        m.dma_read_underflows, static_cast<ull>(mdec_debug_get_event_total()));
}

// Lists the events in [seq_lo, seq_hi). They are first copied into an array of this handler's own
// and formatted from there, so the reply does not depend on the ring while it is being written.
void handle_mdec_trace(int id, const char* line) {
    const u64 total = mdec_debug_get_event_total();
    const u64 oldest = total > MDEC_TRACE_ENTRIES ? total - MDEC_TRACE_ENTRIES : 0;
    // Without any fields the window is the last 256 events: 744 to 999 for a total of 1000.
    u64 seq_lo = total > 256 ? total - 256 : 0, seq_hi = total;
    // An absent field leaves the default in place. A given seq_lo is then raised to the oldest
    // number still held, but it may still lie above seq_hi.
    debug_field_base0(line, "seq_lo", &seq_lo);
    if (seq_lo < oldest) seq_lo = oldest;
    if (debug_field_base0(line, "seq_hi", &seq_hi) && seq_hi > total) seq_hi = total;
    const int count = dmacmd_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(MDEC_TRACE_ENTRIES));
    // The array has room for count events, the same limit that is passed to the copy. From here
    // on, every way out of the handler has to free it.
    auto* events = static_cast<MdecTraceEvent*>(std::malloc(sizeof(MdecTraceEvent) * static_cast<size_t>(count)));
    if (!events) return dmacmd_fail(id, "oom");
    // An empty or reversed window never reaches the copy. With a total of 1000, a seq_lo of 5000
    // gives n = 0 and an empty list.
    const u32 n = seq_hi > seq_lo ? mdec_debug_copy_events(seq_lo, seq_hi, events, static_cast<u32>(count)) : 0;
    // The reply is sized by what was copied, not by what was asked for, so n = 0 needs only the
    // 256 bytes around the list.
    DebugReplyText text(static_cast<size_t>(n) * 384 + 256);
    if (!text.ok()) {
        std::free(events);
        return dmacmd_fail(id, "oom");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
          static_cast<ull>(total), static_cast<ull>(oldest), static_cast<ull>(seq_lo), static_cast<ull>(seq_hi));
    for (u32 i = 0; i < n && o.len < static_cast<long long>(n) * 384 - 128; ++i) {
        const MdecTraceEvent& e = events[i];
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":\"0x%08X\",\"command\":\"0x%08X\",\"input_count\":%u,"
              "\"expected_halfwords\":%u,\"output_size\":%u,\"output_pos\":%u,\"macroblocks\":%u,\"blocks\":%u,"
              "\"stop_reason\":%u,\"underruns\":%u}",
              i ? "," : "", static_cast<ull>(e.seq), e.frame, mdec_kind_name(e.kind), e.value, e.command, e.input_count,
              e.expected_halfwords, e.output_size, e.output_pos, e.macroblocks, e.blocks, e.stop_reason, e.underruns);
    }
    o.put("],\"emitted\":%u}", n);
    std::free(events);
    text.send();
}

void handle_mdec_trace_clear(int id, const char*) {
    mdec_debug_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Collects the movie-skip settings and the MDEC, CD-ROM and pad values that go with them. They are
// read one after another, not as one snapshot.
void handle_fmv_state(int id, const char*) {
    int auto_skip = 0, no_xa_hold = 0;
    u32 table = 0, movie = 0;
    const char* path = nullptr;
    debug_get_fmv_config(&auto_skip, &table, &movie, &no_xa_hold, &path);
    char escaped[1024];
    // A path can contain backslashes or quotes, which would break the JSON string, so it is
    // escaped before it is inserted. A null path is reported as the text "(null)".
    json_escape_string(escaped, sizeof escaped, path ? path : "(null)");
    MdecDebugState m;
    mdec_debug_get_state(&m);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%d,"
                          "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
                          "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,"
                          "\"cd_dataready_fires\":%llu,\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
                          id, escaped, auto_skip, no_xa_hold, table, movie, mdec_get_decode_count(), m.decode_macroblocks,
                          m.dma_out_words, cdrom_xa_stream_active(), static_cast<ull>(cdrom_get_dataready_fires()),
                          static_cast<ull>(g_cdrom_deliver_count), sio_get_pad_buttons());
}

void handle_fmv_chroma(int id, const char* line) {
    // Without "on" the value is -1 and the command only reports. Zero turns smoothing off, and any
    // positive number, such as 5, is passed on as 1.
    const int on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_fmv_chroma_smoothing(on != 0 ? 1 : 0);
    // The count is the render thread's: take the context back before reading it.
    gl_renderer_render_thread_sync("fmv_chroma");
    // The setting is read back from the renderer and not echoed from the request, so the reply has
    // the same meaning for a change and for a plain query.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id, gl_renderer_fmv_chroma_smoothing(),
                          static_cast<ull>(gl_renderer_fmv_chroma_frames()));
}
