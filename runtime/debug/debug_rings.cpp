/*
 * Holds the storage of several debug rings and the functions that write to them, along with the PC
 * probe's arming and the cycle watch. Writers number records with a running sequence that also
 * picks the slot, so a full ring overwrites its oldest record and readers can work out what is
 * left. Fixed rings are static arrays, while the larger ones live in g_debug_rings and refuse
 * records without memory. The cycle watch is armed first, then fed one dispatch at a time, and
 * disarms itself at its hit limit.
 */
#include "runtime/debug/debug_rings.h"

#include <cstdlib>
#include <cstring>

#include "psx_cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_server.h"

DebugReplyText::DebugReplyText(size_t size) : out{static_cast<char*>(std::malloc(size)), static_cast<int>(size)} {
    if (out.buf) out.buf[0] = '\0';
}
DebugReplyText::~DebugReplyText() { std::free(out.buf); }
void DebugReplyText::send() const {
    if (out.buf) debug_server_send_line(out.buf);
}

// Zero-filled static storage: the pages of a ring nothing writes are never touched.
DebugThreadSwitchRecord s_thread_trace[k_thread_trace_ring];
u64 s_thread_trace_seq = 0;
DebugRestoreRecord s_restore_trace[k_restore_trace_ring];
u64 s_restore_trace_seq = 0;
DebugSregRecord s_sreg_trace[k_sreg_trace_ring];
u64 s_sreg_trace_seq = 0;
u8 s_sreg_last[1280];
DebugProbeRecord s_probe_trace[k_probe_trace_ring];
u64 s_probe_trace_seq = 0;
DebugPcProbeSample s_pc_probe_samples[64];

static_assert(sizeof(DebugFnEntryRecord) == 72, "the function-entry ring's record size");
static_assert(sizeof(DebugFnExitRecord) == 40, "the function-exit ring's record size");
static_assert(sizeof(DebugCallFocusRecord) == 208, "the call-focus ring's record size");

namespace {

// The slot's seq is set after the copy, so whatever number the caller put in r is replaced.
template <typename R, u32 N>
void ring_put(R (&ring)[N], u64* seq, const R& r) {
    R& slot = ring[*seq % N];
    slot = r;
    slot.seq = (*seq)++;
}

// The caller must pair the id with the right record type, because the untyped block is indexed in
// steps of R.
template <typename R>
bool allocated_put(DebugRingId id, const R& r) {
    DebugRing& ring = g_debug_rings[id];
    if (!ring.data) return false;
    R& slot = static_cast<R*>(ring.data)[ring.seq % ring.capacity];
    slot = r;
    slot.seq = ring.seq++;
    ring.head = ring.seq % ring.capacity;
    if (ring.count < ring.capacity) ++ring.count;
    return true;
}

void cyc_watch_store(u32 pc, u64 cycles) {
    const DebugCycWatchHit hit{s_cyc_watch_hits, pc, cycles};
    // A hit is two 32-bit values and a 64-bit one, 16 bytes in all, copied into the slot as raw
    // bytes.
    std::memcpy(s_cyc_watch_ring + 16 * (s_cyc_watch_hits % 1024), &hit, sizeof hit);
    if (++s_cyc_watch_hits >= s_cyc_watch_max_hits) debug_cyc_watch_disarm();
}

}  // namespace

void debug_thread_trace_append(const DebugThreadSwitchRecord& r) { ring_put(s_thread_trace, &s_thread_trace_seq, r); }
void debug_restore_trace_append(const DebugRestoreRecord& r) { ring_put(s_restore_trace, &s_restore_trace_seq, r); }
void debug_sreg_trace_append(const DebugSregRecord& r) { ring_put(s_sreg_trace, &s_sreg_trace_seq, r); }
void debug_probe_trace_append(const DebugProbeRecord& r) { ring_put(s_probe_trace, &s_probe_trace_seq, r); }
bool debug_fn_entry_append(const DebugFnEntryRecord& r) { return allocated_put(k_ring_fn_entry, r); }
bool debug_fn_exit_append(const DebugFnExitRecord& r) { return allocated_put(k_ring_fn_exit, r); }
bool debug_call_focus_append(const DebugCallFocusRecord& r) { return allocated_put(k_ring_call_focus, r); }

void debug_pc_probe_arm(const char* list, int sample_max) {
    s_pc_probe_armed = 0;
    s_pc_probe_n = 0;
    s_pc_probe_sample_n = 0;
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    std::memset(s_pc_probe_samples, 0, sizeof s_pc_probe_samples);
    // The limit is kept within 1 to 64, the size of the sample array.
    s_pc_probe_sample_max = static_cast<u32>(sample_max < 1 ? 1 : sample_max > 64 ? 64 : sample_max);
    pc_probe_parse_list(list);
    // Armed last and only if the list gave at least one address, so an empty list leaves the probe
    // off.
    s_pc_probe_armed = s_pc_probe_n > 0 ? 1 : 0;
}

DebugCycWatchHit debug_cyc_watch_hit(u32 index) {
    DebugCycWatchHit hit;
    std::memcpy(&hit, s_cyc_watch_ring + 16 * (index % 1024), sizeof hit);
    return hit;
}

void debug_cyc_watch_arm(u32 anchor, u32 end, int max_hits) {
    s_cyc_watch_anchor = anchor;
    s_cyc_watch_anchor_phys = anchor & 0x1FFFFFFFu;
    s_cyc_watch_end = end;
    s_cyc_watch_end_phys = end & 0x1FFFFFFFu;
    // With at most 1024 hits the watch disarms before the ring could wrap, so hit 0 is still there
    // to read.
    s_cyc_watch_max_hits = static_cast<u32>(max_hits < 1 ? 1 : max_hits > 1024 ? 1024 : max_hits);
    s_cyc_watch_hits = 0;
    s_cyc_watch_in_region = 0;
    s_cyc_watch_region_start = 0;
    // All ones cannot equal a masked address, so the first dispatch is not taken for a repeat.
    s_cyc_watch_last_phys = ~u64{0};
    s_cyc_watch_last_cycle = ~u64{0};
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    s_cyc_watch_armed = 1;
    debug_block_hook_refresh();
}

void debug_cyc_watch_disarm() {
    s_cyc_watch_armed = 0;
    // The hook depends on the armed flag, so it is refreshed after the flag changes.
    debug_block_hook_refresh();
}

void debug_cyc_watch_note(u32 pc, u64 cycle) {
    if (!s_cyc_watch_armed) return;
    const u32 phys = pc & 0x1FFFFFFFu;
    // The same dispatch seen twice (a re-entered lookup) counts once.
    if (phys == s_cyc_watch_last_phys && cycle == s_cyc_watch_last_cycle) return;
    s_cyc_watch_last_phys = phys;
    s_cyc_watch_last_cycle = cycle;
    // An end of 0 means there is no region, and the stored value is the cycle itself, not a span.
    if (s_cyc_watch_end_phys == 0) {
        if (phys == s_cyc_watch_anchor_phys) cyc_watch_store(phys, cycle);
        return;
    }
    // A region runs from its first anchor: the anchor met again inside it does not restart it.
    if (!s_cyc_watch_in_region) {
        if (phys == s_cyc_watch_anchor_phys) {
            s_cyc_watch_in_region = 1;
            s_cyc_watch_region_start = cycle;
        }
    } else if (phys == s_cyc_watch_end_phys) {
        s_cyc_watch_in_region = 0;
        cyc_watch_store(phys, cycle - s_cyc_watch_region_start);
    }
}
