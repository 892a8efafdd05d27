// Freeze and fault diagnosis: the one-shot freeze check with its histogram of recently entered
// functions, per-source interrupt statistics, the watched-word ring, the device and parity traces
// with their controls, the event ring and the freeze-frame marker.
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/precise_slice.h"
#include "runtime/cpu/traps.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"

// Reports the state needed to explain a hung or faulting guest, and holds the freeze marker, where
// 0 means that none is set. The handlers copy runtime counters, device state and ring contents
// into JSON, using a stack buffer for bounded replies and a heap reply for the two large trace
// dumps. The trace controls, the event ring clear and the marker command are the requests meant to
// change state. Printing loops stop short of the buffer's end, so the last entry and the closing
// brackets still fit.
u32 g_capture_freeze_frame = 0;

namespace {

using ull = unsigned long long;

void faultcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}\n", id, error);
}
// Callers use this before a value becomes unsigned or sizes an allocation, so a negative request
// ends up at the lower bound instead of as a huge number.
int faultcmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Indexed by interrupt source, in step with g_exc_src_deliveries and g_exc_src_cycles. If the
// source count grows without a new name here, the last entries are null and must not be printed
// with %s.
constexpr const char* k_irq_source_names[PSX_EXC_SOURCES] = {"vblank", "gpu",  "cdrom", "dma", "tmr0",     "tmr1",
                                                             "tmr2",   "sio0", "sio1",  "spu", "lightpen", "sw"};

// The most entered functions of the last `window` function entries.
struct FnHistogram {
    // The first `used` slots are valid, and fn_histogram leaves them sorted by falling count.
    struct Slot {
        u32 func, count;
    } slots[16];
    int used = 0;
    // These describe the whole window examined, including functions that found no slot, so total
    // can exceed the sum of the slot counts.
    u32 min = 0, max = 0, total = 0;
};

// Counts function entries in a single pass with 16 slots, so the result is approximate once more
// than 16 distinct functions occur. It returns an empty histogram when the ring has no storage or
// no entries.
FnHistogram fn_histogram(u64 window) {
    FnHistogram h;
    const DebugFnEntryRecord* ring = static_cast<const DebugFnEntryRecord*>(g_debug_rings[k_ring_fn_entry].data);
    const u64 end = g_debug_rings[k_ring_fn_entry].seq, cap = g_debug_rings[k_ring_fn_entry].capacity;
    if (!ring || end == 0 || cap == 0) return h;
    u64 start = end > window ? end - window : 0;
    // Records older than one capacity have been overwritten. With end 1000, window 800 and
    // capacity 512, start moves from 200 to 488.
    if (end - start > cap) start = end - cap;
    bool first = true;
    for (u64 s = start; s < end; ++s) {
        const u32 f = ring[s % cap].func;
        // The flag makes the first entry set both bounds. Without it min would stay at its initial
        // 0, since no unsigned address is lower.
        if (first || f < h.min) h.min = f;
        if (first || f > h.max) h.max = f;
        first = false;
        int at = -1;
        for (int i = 0; i < h.used; ++i)
            if (h.slots[i].func == f) at = i;
        if (at >= 0) {
            ++h.slots[at].count;
        } else if (h.used < 16) {
            h.slots[h.used++] = {f, 1};
        } else {
            int low = 0;
            for (int i = 1; i < 16; ++i)
                if (h.slots[i].count < h.slots[low].count) low = i;
            // A newcomer can take over a slot seen just once and starts again at 1. If the lowest
            // count is 2 or more the newcomer is dropped, which keeps repeated functions from
            // being pushed out by a stream of single calls.
            if (h.slots[low].count <= 1) h.slots[low] = {f, 1};
        }
    }
    // Insertion sort by falling count: 3, 7, 5 becomes 7, 5, 3. The strict comparison leaves equal
    // counts in their existing order.
    for (int i = 1; i < h.used; ++i) {
        const FnHistogram::Slot v = h.slots[i];
        int j = i;
        for (; j > 0 && h.slots[j - 1].count < v.count; --j) h.slots[j] = h.slots[j - 1];
        h.slots[j] = v;
    }
    h.total = static_cast<u32>(end - start);
    return h;
}

// Reads "reset" then "arm" of a trace control request.
template <typename Reset, typename Arm>
void trace_control(const char* line, Reset reset, Arm arm) {
    // Reset runs before arm, so one request with both fields clears the old trace and then starts
    // or stops recording. An arm value other than 0 or 1, including the -1 for a missing field,
    // leaves the armed state alone.
    if (json_get_int(line, "reset", 0) != 0) reset();
    const int a = json_get_int(line, "arm", -1);
    if (a == 0 || a == 1) arm(a);
}

// Writes a leading comma, so it must follow another member of an open object. The array must have
// at least six words.
void put_hex8_array(TextOut& o, const char* key, const u32* w) {
    o.put(",\"%s\":[", key);
    for (int i = 0; i < 6; ++i) o.put("%s\"0x%08X\"", i ? "," : "", w[i]);
    o.put("]");
}

}  // namespace

// Collects one picture of the CPU, interrupt, serial and dirty-RAM state without pausing anything.
// The window sets how many recent function entries feed the histogram, and 256 is used when the
// request gives none.
void handle_freeze_check(int id, const char* line) {
    const int window = faultcmd_clamp(json_get_int(line, "window", 256), 1, 65536);
    u64 checks = 0, entries = 0, blocked = 0;
    u32 dispatches = 0, in_exc = 0, cooldown = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &blocked);
    i32 sio_pending = 0, sio_countdown = 0, card_active = 0;
    u16 sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &card_active);
    const FnHistogram h = fn_histogram(static_cast<u64>(window));
    char buf[8192];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
          "\"dispatch_count\":%u,\"in_exception\":%d,\"post_exception_cooldown\":%d,\"exception_entries\":%llu,"
          "\"exception_reentry_blocks\":%llu,",
          id, g_debug_current_func_addr, g_debug_last_store_pc, static_cast<ull>(checks), dispatches,
          static_cast<int>(in_exc), static_cast<int>(cooldown), static_cast<ull>(entries), static_cast<ull>(blocked));
    o.put("\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\","
          "\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",",
          sio_pending, sio_countdown, sio_stat, sio_ctrl, card_active, i_stat, i_mask);
    o.put("\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":%llu,"
          "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\",",
          g_async_rfe_resume_pc, g_dirty_safe_resume_pc, static_cast<ull>(g_async_rfe_set_count),
          static_cast<ull>(g_async_rfe_fire_count), static_cast<ull>(g_sentinel_reach_dirty),
          static_cast<ull>(g_sentinel_reach_traps), g_sentinel_reach_async);
    o.put("\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,"
          "\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
          "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\","
          "\"slice_imask\":\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%u,",
          static_cast<ull>(g_dirty_ram_blocks_run), static_cast<ull>(g_dirty_ram_insns_run),
          static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_guard_yields),
          static_cast<ull>(g_slice_fired), static_cast<ull>(g_slice_irq_taken), static_cast<u32>(g_slice_last_block),
          static_cast<u32>(g_slice_last_first_pc), static_cast<u32>(g_slice_last_first_insn),
          static_cast<u32>(g_slice_last_committed), static_cast<u32>(g_slice_last_istat),
          static_cast<u32>(g_slice_last_imask), static_cast<u32>(g_slice_last_sr),
          static_cast<u32>(g_slice_entry_deliverable));
    // The values for paused, step_count, run_to and client_connected are literal zeros in the
    // format and carry no state. The interrupt ring is asked with null outputs because its
    // returned total is all that is printed.
    o.put("\"fn_entry_total\":%llu,\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%d,\"mc_aborts\":%d,"
          "\"mc_read_done\":%d,\"tx_writes\":%d,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,"
          "\"step_count\":0,\"run_to\":0,\"client_connected\":0,",
          static_cast<ull>(g_debug_rings[k_ring_fn_entry].seq), sio_get_irq_ring(nullptr, nullptr), sio_get_seq(),
          static_cast<int>(sio_get_mc_max_state()), static_cast<int>(sio_get_mc_abort_count()),
          static_cast<int>(sio_get_mc_read_done()), static_cast<int>(sio_get_tx_writes()),
          static_cast<ull>(psx_cycle_count), static_cast<ull>(s_frame_count));
    o.put("\"window\":%d,\"recent_func_min\":\"0x%08X\",\"recent_func_max\":\"0x%08X\",\"recent_total\":%u,"
          "\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\",\"pczero_in_exc\":%u,"
          "\"pczero_async_rfe\":\"0x%08X\",\"pczero_dirty_safe\":\"0x%08X\",\"nestgate_depth\":%llu,"
          "\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,\"nestgate_iec\":%llu,\"hist\":[",
          window, h.min, h.max, h.total, static_cast<ull>(g_pczero_count), g_pczero_addr, g_pczero_ra, g_pczero_in_exc,
          g_pczero_async_rfe, g_pczero_dirty_safe, static_cast<ull>(g_nestgate_depth),
          static_cast<ull>(g_nestgate_rfepend), static_cast<ull>(g_nestgate_escreason),
          static_cast<ull>(g_nestgate_iec));
    for (int i = 0; i < h.used; ++i)
        o.put("%s{\"func\":\"0x%08X\",\"count\":%u}", i ? "," : "", h.slots[i].func, h.slots[i].count);
    o.put("]}");
    debug_server_send_line(buf);
}

void handle_irq_exc_stats(int id, const char*) {
    char buf[2048];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,\"exc_cycles\":%llu,"
          "\"src\":{",
          id, static_cast<ull>(psx_cycle_count), static_cast<ull>(s_frame_count), static_cast<ull>(g_irqctx_seq),
          static_cast<ull>(g_exc_exits_total), static_cast<ull>(g_exc_cycles_total));
    // Pairs each source's delivery count with the cycles charged to it, so a source that fires too
    // often can be told from one whose handling is long.
    for (u32 i = 0; i < PSX_EXC_SOURCES; ++i)
        o.put("%s\"%s\":{\"n\":%llu,\"cyc\":%llu}", i ? "," : "", k_irq_source_names[i],
              static_cast<ull>(g_exc_src_deliveries[i]), static_cast<ull>(g_exc_src_cycles[i]));
    o.put("}}");
    debug_server_send_line(buf);
}

void handle_d44_ring(int id, const char*) {
    char buf[8192];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    const u64 total = g_d44_seq;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    u64 n = 0;
    // Asking for a full capacity yields all the entries still held, oldest first. If a ring of 256
    // had seen 300 entries, first would be 44 and n 256.
    const u64 first = debug_ring_last(total, PSX_D44_RING_ENTRIES, PSX_D44_RING_ENTRIES, &n);
    // Stopping at 7936 leaves 256 bytes, enough for one more entry of about 200 characters and the
    // closing brackets. "total" may therefore exceed the number of entries listed.
    for (u64 i = 0; i < n && o.len < 7936; ++i) {
        const PsxD44Entry& e = g_d44_ring[(first + i) % PSX_D44_RING_ENTRIES];
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\","
              "\"dma_depth\":%d,\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
              i ? "," : "", static_cast<ull>(e.seq), e.frame, e.old_value, e.value, e.store_pc,
              static_cast<int>(e.dma_depth), static_cast<int>(e.dma_ch), e.dma_madr, e.dma_bcr);
    }
    o.put("]}");
    debug_server_send_line(buf);
}

// Applies the request first and then reports the state, so the armed flag and total in the reply
// are those after the change. A request with neither field works as a status query.
void handle_devtrace_ctl(int id, const char* line) {
    trace_control(line, device_trace_reset, device_trace_set_armed);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}\n", id, device_trace_is_armed(),
                          static_cast<ull>(device_trace_total()));
}

void handle_parity_ctl(int id, const char* line) {
    trace_control(line, parity_trace_reset, parity_trace_set_armed);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}\n", id,
                          parity_trace_armed(), parity_trace_is_frozen(), static_cast<ull>(parity_trace_total()));
}

// Dumps the device trace with optional cycle and source filters. The count limits the records
// fetched, and the filters run afterwards, so a narrow filter can return few events even when more
// matches lie outside the fetched records.
void handle_devtrace_dump(int id, const char* line) {
    const u32 count = static_cast<u32>(faultcmd_clamp(json_get_int(line, "count", 65536), 1, 1 << 20));
    // Starts as the widest range. The lower bound is included and the upper one is not, so
    // adjacent ranges can be requested without repeating an event.
    u64 lo = 0, hi = ~u64{0};
    debug_field_base0(line, "cyc_lo", &lo);
    debug_field_base0(line, "cyc_hi", &hi);
    const int src = json_get_int(line, "src", -1);
    DeviceTraceRecord* recs = static_cast<DeviceTraceRecord*>(std::malloc(sizeof(DeviceTraceRecord) * count));
    DebugReplyText reply(12u << 20);
    // Both allocations are tested together. Freeing recs is right in either case, because free
    // accepts a null pointer.
    if (!recs || !reply.ok()) {
        std::free(recs);
        return faultcmd_fail(id, "oom");
    }
    const u32 n = device_trace_get(recs, count);
    TextOut& o = reply.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%u,\"events\":[", id,
          static_cast<ull>(device_trace_total()), device_trace_is_armed(), n);
    u32 emitted = 0;
    // The limit is the 12 MiB reply less 256 bytes, which holds one last event and the trailer.
    for (u32 i = 0; i < n && o.len <= 12582656; ++i) {
        const DeviceTraceRecord& r = recs[i];
        if (r.cycle < lo || r.cycle >= hi || (src >= 0 && r.source != static_cast<u32>(src))) continue;
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
              emitted ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), r.frame, r.source,
              device_source_str(r.source), r.detail);
        // Counts printed events, since the loop index also passes filtered ones. It decides
        // whether a comma is needed and is sent after the array, when its final value is known.
        ++emitted;
    }
    o.put("],\"emitted\":%u}\n", emitted);
    std::free(recs);
    reply.send();
}

// Dumps the parity trace, with runs of repeated state folded into one entry when transitions is
// set. "count" is the number of records fetched and "emitted" the number of entries printed, so
// folding makes the second smaller.
void handle_parity_dump(int id, const char* line) {
    const u32 count = static_cast<u32>(faultcmd_clamp(json_get_int(line, "count", 131072), 1, 131072));
    const bool transitions = json_get_int(line, "transitions", 0) != 0;
    ParityTraceRecord* recs = static_cast<ParityTraceRecord*>(std::malloc(sizeof(ParityTraceRecord) * count));
    DebugReplyText reply(12u << 20);
    if (!recs || !reply.ok()) {
        std::free(recs);
        return faultcmd_fail(id, "oom");
    }
    const u32 n = parity_trace_get(recs, count);
    TextOut& o = reply.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%u,\"entries\":[", id,
          static_cast<ull>(parity_trace_total()), parity_trace_armed(), parity_trace_is_frozen(), n);
    // A kind-0 record that repeats the previous one's state only lengthens its run.
    auto same_state = [](const ParityTraceRecord& a, const ParityTraceRecord& b) {
        // A change in pc, ra, sp or cur_tcb alone does not end a run. The entry shows the values
        // from the run's last record, so earlier differences in those fields are not visible.
        return a.kind == 0 && b.kind == 0 && a.epc == b.epc && a.state == b.state &&
               std::memcmp(a.w, b.w, sizeof a.w) == 0;
    };
    u32 emitted = 0;
    // The header has no increment because the body jumps past the whole run. An entry holds
    // several six-element arrays, so the reserve here is 2048 bytes instead of 256.
    for (u32 i = 0; i < n && o.len <= 12580864;) {
        u32 last = i;
        if (transitions)
            while (last + 1 < n && same_state(recs[last], recs[last + 1])) ++last;
        const ParityTraceRecord& r = recs[last];
        o.put("%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\","
              "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\","
              "\"target\":\"0x%08X\"",
              emitted ? "," : "", static_cast<ull>(r.seq), r.frame, static_cast<ull>(r.cycle), last - i + 1,
              parity_kind_str(r.kind), r.cur_tcb, r.pc, r.ra, r.sp, r.epc, r.state, r.target);
        put_hex8_array(o, "w", r.w);
        put_hex8_array(o, "wwpc", r.wwpc);
        o.put(",\"wwcy\":[");
        for (int k = 0; k < 6; ++k) o.put("%s%llu", k ? "," : "", static_cast<ull>(r.wwcy[k]));
        o.put("],\"wwf\":[");
        for (int k = 0; k < 6; ++k) o.put("%s%u", k ? "," : "", r.wwf[k]);
        o.put("]");
        put_hex8_array(o, "wwt", r.wwt);
        o.put("}");
        ++emitted;
        i = last + 1;
    }
    o.put("],\"emitted\":%u}\n", emitted);
    std::free(recs);
    reply.send();
}

void handle_event_ring_tail(int id, const char* line) {
    const int n = faultcmd_clamp(json_get_int(line, "n", 64), 1, 4000);
    // A record prints in under 300 characters; the dump keeps a reserve of 600 for the last one.
    const size_t size = static_cast<size_t>(n + 3) * 320;
    char* report = static_cast<char*>(std::malloc(size));
    if (!report) return faultcmd_fail(id, "alloc failed");
    // A result of zero or less is replaced by an empty ring object, because the text is pasted
    // into the reply unquoted and must be valid JSON.
    if (event_ring_dump_json(report, size, n) <= 0) std::strcpy(report, "{\"total\":0,\"events\":[]}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, report);
    std::free(report);
}

void handle_event_ring_clear(int id, const char*) {
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}\n", id);
}

// Sets the marker when a frame is given and otherwise just reports it. Frame 0 clears the marker,
// since zero counts as unset.
void handle_capture_freeze(int id, const char* line) {
    const int frame = json_get_int(line, "frame", -1);
    if (frame >= 0) g_capture_freeze_frame = static_cast<u32>(frame);
    const u32 cur = static_cast<u32>(s_frame_count);
    // The marker frame itself counts as frozen: with marker 500 the reply says 0 at frame 499 and
    // 1 at frame 500.
    const int frozen = g_capture_freeze_frame != 0 && g_capture_freeze_frame <= cur ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
                          g_capture_freeze_frame, cur, frozen);
}

// Kept for clients that send it: it answers nothing.
void handle_synth_recurse(int, const char*) {}
