// The hardware event ring: interrupts delivered and held back, I_STAT changes, DMA and the
// guest-time event queue, each with the guest cycle and the code that was running.
#include <cstdio>
#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/platform/atomic_file.h"

namespace {

// Stores each event with the guest cycle, the running code and the interrupt registers in a ring
// that overwrites its oldest record when full. s_seq counts the records since the last clear, and
// record s lies in slot s modulo the capacity; both dumps use this to find the newest records and
// print them oldest first. One dump writes the whole ring to a file, the other fits as many
// records as it can into a caller's buffer.
EventRingRecord s_ring[k_event_ring_cap];
u64 s_seq = 0;
// A pointer rather than a direct call, so that tests can pretend an overlay is running.
u32 (*s_overlay_source)() = overlay_loader_get_inprogress;

constexpr const char* k_kind_names[] = {"NONE",     "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                        "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",        "DEQ"};

const char* mode_name(u32 mode) {
    switch (mode) {
        case 1: return "STATIC";
        case 2: return "NATIVE_OVERLAY";
        case 3: return "INTERP";
        default: return "UNKNOWN";
    }
}

// Returns the length snprintf reports. Even with twenty-digit counters a record fits the 512-byte
// lines the callers pass.
int format(char* out, size_t size, const EventRingRecord& e) {
    return std::snprintf(out, size,
                         "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                         "\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
                         static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.cycle),
                         event_ring_kind_name(e.kind), mode_name(e.mode), e.pc, e.func, e.ovl, e.istat, e.imask,
                         static_cast<unsigned>(e.detail), e.aux);
}

}  // namespace

int event_ring_record_entry(int kind, int detail, u32 aux) {
    const u64 s = s_seq;
    s_seq = s + 1;
    EventRingRecord& e = s_ring[s % k_event_ring_cap];
    e.seq = s;
    e.cycle = psx_get_cycle_count();
    e.pc = g_debug_last_store_pc;
    e.func = g_debug_current_func_addr;
    e.ovl = s_overlay_source();
    e.istat = i_stat;
    e.imask = i_mask;
    e.aux = aux;
    e.kind = static_cast<u16>(kind);
    // A nonzero overlay address wins over an active interpreter. The numbers must match the cases
    // of mode_name.
    e.mode = e.ovl != 0 ? 2 : dirty_ram_interp_is_active() ? 3 : 1;
    // Only the low byte is kept: 300 is stored as 44.
    e.detail = static_cast<u8>(detail);
    return e.mode;
}

int event_ring_record(int kind, int detail) { return event_ring_record_entry(kind, detail, 0); }

void event_ring_clear() {
    s_seq = 0;
    std::memset(s_ring, 0, sizeof s_ring);
}

u64 event_ring_total() { return s_seq; }

const char* event_ring_kind_name(u32 kind) {
    // The table is indexed by kind, so its order is fixed; kinds past its end read as "NONE".
    return kind < sizeof k_kind_names / sizeof k_kind_names[0] ? k_kind_names[kind] : "NONE";
}

int event_ring_dump_file(const char* path) {
    const u64 total = s_seq;
    // After 65537 records in a ring of 65536, first is 1: record 0 has been overwritten.
    const u64 first = total > k_event_ring_cap ? total - k_event_ring_cap : 0;
    std::string text = "[";
    text.reserve(static_cast<size_t>(total - first) * 240 + 4);
    char line[512];
    int written = 0;
    for (u64 s = first; s < total; ++s) {
        const int n = format(line, sizeof line, s_ring[s % k_event_ring_cap]);
        // The separator goes before each record but the first, so an empty ring gives plain "[]".
        if (s != first) text += ",\n";
        text.append(line, n > 0 ? static_cast<size_t>(n) : 0);
        ++written;
    }
    text += "]\n";
    std::string why;
    // A failed write returns -1, distinct from the 0 of an empty ring.
    if (!psx_atomic_write_file(path ? path : "event_ring.json", text.data(), text.size(), &why)) return -1;
    return written;
}

int event_ring_dump_json(char* buffer, size_t size, int n) {
    if (!buffer || size == 0) return 0;
    if (n <= 0) n = 256;
    const u64 total = s_seq;
    size_t len = 0;
    // Copies what fits and keeps one byte for the terminator. len never passes size - 1, so room
    // cannot wrap around.
    auto put = [&](const char* text, size_t count) {
        const size_t room = size - 1 - len;
        const size_t take = count < room ? count : room;
        std::memcpy(buffer + len, text, take);
        len += take;
        buffer[len] = '\0';
    };
    char line[512];
    // total counts everything recorded since the clear, even when fewer events follow.
    int k = std::snprintf(line, sizeof line, "{\"total\":%llu,\"events\":[", static_cast<unsigned long long>(total));
    put(line, static_cast<size_t>(k));
    const u64 held = total < k_event_ring_cap ? total : k_event_ring_cap;
    const u64 want = static_cast<u64>(n) < held ? static_cast<u64>(n) : held;
    // A reserve of 600 characters keeps room for one record and the closing brackets.
    for (u64 s = total - want; s < total; ++s) {
        // With size 1200 a record is started only while len is below 600. Stopping between records
        // keeps the JSON whole.
        if (len + 600 >= size) break;
        k = format(line, sizeof line, s_ring[s % k_event_ring_cap]);
        if (s != total - want) put(",", 1);
        put(line, static_cast<size_t>(k));
    }
    put("]}", 2);
    return static_cast<int>(len);
}

void event_ring_set_overlay_source_for_tests(u32 (*source)()) {
    s_overlay_source = source ? source : overlay_loader_get_inprogress;
}
