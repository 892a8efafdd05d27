/*
 * Keeps recent device events, parity records and hardware events in three fixed-size rings that
 * overwrite their oldest record once full. An append asks for the slot of the next sequence
 * number, which allocates the storage on first use, then writes the record and advances the
 * number. Readers count back from that number to find the newest records. Device events are stored
 * only while armed; parity and hardware events are stored regardless.
 */
#include "runtime/debug/debug_fault_rings.h"

#include <memory>
#include <new>

#include "psx_cycles.h"
#include "runtime/bus/text_out.h"
#include "runtime/bus/video_timing.h"

namespace {

// `seq` is both the next record's number and the count since the last reset; record n lives at n %
// cap. Every call on one ring must pass the same cap, since the array is sized by the first.
template <typename R>
struct FaultRing {
    std::unique_ptr<R[]> data;
    u64 seq = 0;
    int armed = 0;
    R* slot(u64 n, u32 cap) {
        // A failed allocation gives null instead of throwing, and the next append tries again.
        if (!data) data.reset(new (std::nothrow) R[cap]());
        return data ? &data[n % cap] : nullptr;
    }
    // The newest min(count, held) records, oldest first.
    u32 get(R* out, u32 count, u32 cap) const {
        if (!data || !out) return 0;
        const u64 held = seq < cap ? seq : cap;
        const u64 n = count < held ? count : held;
        // With cap 4, seq 10 and count 3, records 7, 8 and 9 are read from slots 3, 0 and 1.
        for (u64 i = 0; i < n; ++i) out[i] = data[(seq - n + i) % cap];
        return static_cast<u32>(n);
    }
};

FaultRing<DeviceTraceRecord> s_devtrace;
FaultRing<ParityTraceRecord> s_parity;
FaultRing<EventRingRecord> s_events;

// The sources are the interrupt lines.
constexpr const char* k_device_source_names[] = {"vblank", "gpu",  "cdrom", "dma", "tmr0",     "tmr1",
                                       "tmr2",   "sio0", "sio1",  "spu", "lightpen", "sw"};

}  // namespace

// Resetting the number is enough: the storage stays, and no old record counts as held.
void device_trace_reset() { s_devtrace.seq = 0; }
void device_trace_set_armed(int on) { s_devtrace.armed = on ? 1 : 0; }
int device_trace_is_armed() { return s_devtrace.armed; }
u64 device_trace_total() { return s_devtrace.seq; }
const char* device_source_str(u32 source) {
    return source < sizeof k_device_source_names / sizeof k_device_source_names[0] ? k_device_source_names[source] : "?";
}
bool device_trace_append(u32 source, u32 detail) {
    if (!s_devtrace.armed) return false;
    DeviceTraceRecord* r = s_devtrace.slot(s_devtrace.seq, k_device_trace_cap);
    // Returns before the number advances, so a failed append leaves no gap.
    if (!r) return false;
    *r = {s_devtrace.seq++, psx_cycle_count, static_cast<u32>(s_frame_count), source, detail};
    return true;
}
u32 device_trace_get(DeviceTraceRecord* out, u32 count) { return s_devtrace.get(out, count, k_device_trace_cap); }

void parity_trace_reset() { s_parity.seq = 0; }
void parity_trace_set_armed(int on) { s_parity.armed = on ? 1 : 0; }
int parity_trace_armed() { return s_parity.armed; }
// Nothing freezes the trace in this build.
int parity_trace_is_frozen() { return 0; }
u64 parity_trace_total() { return s_parity.seq; }
const char* parity_kind_str(u32 kind) {
    switch (kind) {
        case 0: return "dispatch";
        case 3: return "yield";
        default: return "?";
    }
}
bool parity_trace_append(const ParityTraceRecord& r) {
    ParityTraceRecord* slot = s_parity.slot(s_parity.seq, k_parity_trace_cap);
    if (!slot) return false;
    *slot = r;
    // Must follow the copy, which would otherwise put the caller's number back.
    slot->seq = s_parity.seq++;
    return true;
}
u32 parity_trace_get(ParityTraceRecord* out, u32 count) { return s_parity.get(out, count, k_parity_trace_cap); }

bool event_ring_append(u16 kind, u8 detail, u32 aux) {
    EventRingRecord* r = s_events.slot(s_events.seq, k_event_ring_cap);
    if (!r) return false;
    *r = {s_events.seq++, psx_cycle_count, static_cast<u32>(s_frame_count), aux, kind, detail};
    return true;
}
void event_ring_clear() { s_events.seq = 0; }

int event_ring_dump_json(char* buffer, size_t size, int n) {
    TextOut o{buffer, static_cast<int>(size)};
    o.put("{\"total\":%llu,\"events\":[", static_cast<unsigned long long>(s_events.seq));
    // Without storage nothing is held, so the loop never indexes a null array.
    const u64 held = s_events.data ? (s_events.seq < k_event_ring_cap ? s_events.seq : k_event_ring_cap) : 0;
    const u64 want = n < 0 ? 0 : static_cast<u64>(n) < held ? static_cast<u64>(n) : held;
    for (u64 i = 0; i < want; ++i) {
        const EventRingRecord& e = s_events.data[(s_events.seq - want + i) % k_event_ring_cap];
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":%u,\"detail\":%u,\"aux\":\"0x%08X\"}", i ? "," : "",
              static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.cycle), e.frame, e.kind,
              e.detail, e.aux);
    }
    o.put("]}");
    // A length that reaches size - 1 gives 0, so text that may have been cut is not taken for
    // complete JSON.
    return o.len < o.size - 1 ? o.len : 0;
}
