// The device-event trace: every interrupt request a device raises, while armed.
#include <cstring>

#include "psx_cycles.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_fault_rings.h"

namespace {

// Records device events in a ring that keeps the newest k_device_trace_cap of them.
// debug_fault_rings_install puts a hook in g_psx_debug_hooks that leads to device_trace_append,
// which stores nothing until the trace is armed. s_seq is both the running total and the next
// record's number, and its remainder by the capacity picks the slot.
DeviceTraceRecord s_ring[k_device_trace_cap];
u64 s_seq = 0;
int s_armed = 0;

// The sources are the interrupt lines.
constexpr const char* k_source_names[] = {"vblank", "gpu",  "cdrom", "dma", "timer0", "timer1",
                                          "timer2", "sio0", "sio1",  "spu", "pio"};

}  // namespace

void device_trace_arm(int flag) { s_armed = flag != 0 ? 1 : 0; }
int device_trace_is_armed() { return s_armed; }
u64 device_trace_total() { return s_seq; }

void device_trace_reset() {
    // Slots past the held count have not been written since the last reset, so clearing the held
    // ones is enough.
    const u64 held = s_seq < k_device_trace_cap ? s_seq : k_device_trace_cap;
    std::memset(s_ring, 0, static_cast<size_t>(held) * sizeof(DeviceTraceRecord));
    s_seq = 0;
}

const char* device_source_str(u32 source) {
    return source < sizeof k_source_names / sizeof k_source_names[0] ? k_source_names[source] : "?";
}

bool device_trace_append(u32 source, u32 detail) {
    if (!s_armed) return false;
    s_ring[s_seq % k_device_trace_cap] =
        DeviceTraceRecord{s_seq, psx_get_cycle_count(), static_cast<u32>(s_frame_count), source, detail};
    ++s_seq;
    return true;
}

u32 device_trace_get(DeviceTraceRecord* out, u32 count) {
    if (!out || count == 0) return 0;
    const u64 held = s_seq < k_device_trace_cap ? s_seq : k_device_trace_cap;
    const u64 n = count < held ? count : held;
    // Oldest first: with s_seq 10 and n 3 this copies records 7, 8 and 9.
    for (u64 i = 0; i < n; ++i) out[i] = s_ring[(s_seq - n + i) % k_device_trace_cap];
    return static_cast<u32>(n);
}

void debug_fault_rings_install() {
    g_psx_debug_hooks.event_ring_record_aux = [](u16 kind, u8 detail, u32 aux) {
        event_ring_record_entry(kind, detail, aux);
    };
    parity_trace_arm(parity_trace_armed());
    g_psx_debug_hooks.device_trace_note = [](int source, int value) {
        // A negative source turns into a huge u32, which device_source_str names "?".
        device_trace_append(static_cast<u32>(source), static_cast<u32>(value));
    };
}

void debug_fault_rings_remove() {
    g_psx_debug_hooks.event_ring_record_aux = nullptr;
    parity_trace_arm(0);
    // Only the hook goes; records already taken stay readable through device_trace_get.
    g_psx_debug_hooks.device_trace_note = nullptr;
}
