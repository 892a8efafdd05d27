// The memory-write stores (write trace, boot store, all-writes and transition rings), the write
// and read trace range tables, watchpoint removal, and the read and register-access traces. The
// counters live beside the stores, so statistics and clears work whether or not a store was
// allocated; only the dumps need the memory.
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/debug_trace_rings.h"

namespace {

using ull = unsigned long long;

constexpr u32 k_phys = 0x1FFFFFFFu;

void wtcmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }
void wtcmd_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }
int wtcmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

template <typename R>
R* wtcmd_records(DebugRingId id) {
    return static_cast<R*>(g_debug_rings[id].data);
}

// A ring's counters (and its memory, when it exists) back to empty.
void wtcmd_ring_reset(DebugRingId id) {
    DebugRing& r = g_debug_rings[id];
    if (r.data) std::memset(r.data, 0, r.capacity * r.record_size);
    r.seq = r.head = r.count = 0;
}

template <typename R>
bool wtcmd_ring_put(DebugRingId id, const R& e) {
    DebugRing& ring = g_debug_rings[id];
    if (!ring.data) return false;
    R& slot = static_cast<R*>(ring.data)[ring.seq % ring.capacity];
    slot = e;
    slot.seq = ring.seq++;
    ring.head = ring.seq % ring.capacity;
    if (ring.count < ring.capacity) ++ring.count;
    return true;
}

u64 wtcmd_oldest_seq(u64 total, u64 cap) { return total >= cap ? total - cap : 0; }
u64 wtcmd_newest_seq(u64 total) { return total ? total - 1 : 0; }

// The address filter of the dumps: physical [lo, hi), no upper bound when "addr_hi" is absent.
struct AddrFilter {
    u32 lo = 0, hi = 0xFFFFFFFFu;
    explicit AddrFilter(const char* line) {
        if (debug_field_hex(line, "addr_lo", &lo)) lo &= k_phys;
        if (debug_field_hex(line, "addr_hi", &hi)) hi &= k_phys;
    }
    bool pass(u32 addr) const { return addr >= lo && addr < hi; }
};

// The ring walk of the write trace and the all-writes ring: oldest (or newest) first over the
// held slots, stopping at `count` matches or when the text reaches `limit` characters.
template <typename R, typename Pass, typename Emit>
int wtcmd_walk(const DebugRing& ring, int count, long long limit, bool newest, TextOut& o, Pass pass, Emit emit) {
    const u64 total = ring.seq, cap = ring.capacity;
    if (total == 0) return 0;
    const u64 available = total < cap ? total : cap;
    const u64 oldest = total < cap ? 0 : ring.head;
    const R* recs = static_cast<const R*>(ring.data);
    int emitted = 0;
    for (u64 i = 0; i < available; ++i) {
        if (o.len >= limit) break;
        const u64 slot = newest ? (ring.head + cap - 1 - i % cap) % cap : (oldest + i) % cap;
        const R& e = recs[slot];
        if (pass(e)) {
            emit(e, emitted);
            if (++emitted >= count) break;
        }
    }
    return emitted;
}

void wtcmd_put_entry(TextOut& o, const DebugWtraceEntry& e, bool sep, bool full) {
    o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\",\"func\":\"0x%08X\","
          "\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\","
          "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\"",
          sep ? "," : "", static_cast<ull>(e.seq), e.addr, e.old, e.nw, e.ra, e.func, e.pc, e.cpu_pc, e.sp, e.v0, e.v1,
          e.a0, e.a1, e.a2, e.a3, e.t0, e.t1);
    if (full)
        o.put(",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"s4\":\"0x%08X\",\"s5\":\"0x%08X\","
              "\"frame\":%u,\"w\":%u,\"dma_ch\":%d}",
              e.s0, e.s1, e.s2, e.s3, e.s4, e.s5, e.frame, e.w, e.dma_ch);
    else
        o.put(",\"frame\":%u,\"w\":%u}", e.frame, e.w);
}

// One range table as a single reply line.
void wtcmd_ranges_line(int id, const DebugRange* ranges, int n) {
    DebugReplyText text(static_cast<size_t>(n) * 64 + 128);
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, n);
    for (int i = 0; i < n; ++i)
        o.put("%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i, ranges[i].lo, ranges[i].hi);
    o.put("]}");
    text.send();
}

}  // namespace

bool debug_wtrace_append(const DebugWtraceEntry& e) { return wtcmd_ring_put(k_ring_wtrace, e); }
bool debug_wtrace_all_append(const DebugWtraceAllEntry& e) { return wtcmd_ring_put(k_ring_wtrace_all, e); }
bool debug_wtrace_trans_append(const DebugWtraceTransEntry& e) { return wtcmd_ring_put(k_ring_wtrace_trans, e); }
bool debug_mmio_trace_append(const DebugMmioTraceEntry& e) { return wtcmd_ring_put(k_ring_mmio_trace, e); }
bool debug_mmio_rtrace_append(const DebugMmioTraceEntry& e) { return wtcmd_ring_put(k_ring_mmio_rtrace, e); }
bool debug_wtrace_boot_append(const DebugWtraceEntry& e) {
    DebugRing& ring = g_debug_rings[k_ring_wtrace_boot];
    if (!ring.data) return false;
    const u64 seq = s_wtrace_boot_total++;
    if (s_wtrace_boot_count >= ring.capacity) return true;
    DebugWtraceEntry& slot = static_cast<DebugWtraceEntry*>(ring.data)[s_wtrace_boot_count++];
    slot = e;
    slot.seq = seq;
    return true;
}

// ---- Write trace ----

void handle_wtrace_clear(int id, const char*) {
    wtcmd_ring_reset(k_ring_wtrace);
    wtcmd_ok(id);
}

void handle_wtrace_del(int id, const char* line) {
    const int slot = json_get_int(line, "slot", -1);
    if (slot < 0 || slot >= s_wtrace_range_count) return wtcmd_fail(id, "invalid slot");
    std::memmove(&s_wtrace_ranges[slot], &s_wtrace_ranges[slot + 1],
                 sizeof(DebugRange) * static_cast<size_t>(s_wtrace_range_count - slot - 1));
    --s_wtrace_range_count;
    wtcmd_ok(id);
}

void handle_wtrace_disarm_all(int id, const char*) {
    s_wtrace_range_count = 0;
    wtcmd_ok(id);
}

void handle_wtrace_ranges(int id, const char*) { wtcmd_ranges_line(id, s_wtrace_ranges, s_wtrace_range_count); }

void handle_wtrace_stats(int id, const char*) {
    const DebugRing& r = g_debug_rings[k_ring_wtrace];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,"
                          "\"ranges\":%d}",
                          id, static_cast<ull>(r.seq), static_cast<int>(r.capacity),
                          static_cast<ull>(wtcmd_oldest_seq(r.seq, r.capacity)), static_cast<ull>(wtcmd_newest_seq(r.seq)),
                          s_wtrace_range_count);
}

void handle_wtrace_dump(int id, const char* line) {
    const DebugRing& ring = g_debug_rings[k_ring_wtrace];
    if (!ring.data) return wtcmd_fail(id, "trace not initialized");
    const AddrFilter addr(line);
    u32 pc_lo_raw = 0, pc_hi_raw = 0xFFFFFFFFu;
    const bool has_plo = debug_field_hex(line, "pc_lo", &pc_lo_raw);
    const bool has_phi = debug_field_hex(line, "pc_hi", &pc_hi_raw);
    const bool pc_on = has_plo || has_phi;
    const u32 plo = has_plo ? pc_lo_raw & k_phys : 0, phi = has_phi ? pc_hi_raw & k_phys : 0x20000000u;
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    const int count = wtcmd_clamp(json_get_int(line, "count", 256), 1, 2048);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    DebugReplyText text(static_cast<size_t>(count) * 512 + 256);
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    const u64 total = ring.seq;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\",\"entries\":[", id,
          static_cast<ull>(total), static_cast<u32>(total < ring.capacity ? total : ring.capacity), pc_lo_raw, pc_hi_raw);
    const int emitted = wtcmd_walk<DebugWtraceEntry>(
        ring, count, static_cast<long long>(count) * 512, newest, o,
        [&](const DebugWtraceEntry& e) {
            if (!addr.pass(e.addr)) return false;
            if (pc_on && (e.pc == 0 || (e.pc & k_phys) < plo || (e.pc & k_phys) >= phi)) return false;
            if (frame_lo >= 0 && static_cast<int>(e.frame) < frame_lo) return false;
            if (frame_hi >= 0 && static_cast<int>(e.frame) > frame_hi) return false;
            return true;
        },
        [&](const DebugWtraceEntry& e, int n) { wtcmd_put_entry(o, e, n > 0, true); });
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// ---- All-writes ring ----

void handle_wtrace_all_reset(int id, const char*) {
    wtcmd_ring_reset(k_ring_wtrace_all);
    wtcmd_ok(id);
}

void handle_wtrace_all_stats(int id, const char*) {
    const DebugRing& r = g_debug_rings[k_ring_wtrace_all];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}", id,
                          static_cast<ull>(r.seq), static_cast<int>(r.capacity),
                          static_cast<ull>(wtcmd_oldest_seq(r.seq, r.capacity)), static_cast<ull>(wtcmd_newest_seq(r.seq)));
}

void handle_wtrace_all_dump(int id, const char* line) {
    const DebugRing& ring = g_debug_rings[k_ring_wtrace_all];
    if (!ring.data) return wtcmd_fail(id, "wtrace_all not initialized");
    const AddrFilter addr(line);
    const int count = wtcmd_clamp(json_get_int(line, "count", 256), 1, 2048);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    DebugReplyText text(static_cast<size_t>(count) * 200 + 256);
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(ring.seq),
          static_cast<u32>(ring.seq < ring.capacity ? ring.seq : ring.capacity));
    const int emitted = wtcmd_walk<DebugWtraceAllEntry>(
        ring, count, static_cast<long long>(count) * 200, newest, o, [&](const DebugWtraceAllEntry& e) { return addr.pass(e.addr); },
        [&](const DebugWtraceAllEntry& e, int n) {
            o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"frame\":%u,"
                  "\"w\":%u}",
                  n ? "," : "", static_cast<ull>(e.seq), e.addr, e.nw, e.pc, e.ra, e.frame, e.w);
        });
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// ---- Boot store ----

void handle_wtrace_boot_clear(int id, const char*) {
    DebugRing& r = g_debug_rings[k_ring_wtrace_boot];
    if (r.data) std::memset(r.data, 0, r.capacity * r.record_size);
    s_wtrace_boot_total = s_wtrace_boot_count = 0;
    wtcmd_ok(id);
}

void handle_wtrace_boot_stats(int id, const char*) {
    const u64 cap = g_debug_rings[k_ring_wtrace_boot].capacity;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"capacity\":%d,\"newest_seq\":%llu,"
                          "\"ranges\":%d,\"full\":%s,\"env_ranges\":%d,\"env_error\":\"%s\"}",
                          id, static_cast<ull>(s_wtrace_boot_total), static_cast<u32>(s_wtrace_boot_count),
                          static_cast<int>(cap), static_cast<ull>(wtcmd_newest_seq(s_wtrace_boot_total)),
                          s_wtrace_boot_range_count, s_wtrace_boot_count >= cap ? "true" : "false", s_wtrace_env_ranges,
                          s_wtrace_env_error);
}

void handle_wtrace_boot_dump(int id, const char* line) {
    const DebugWtraceEntry* recs = wtcmd_records<DebugWtraceEntry>(k_ring_wtrace_boot);
    if (!recs) return wtcmd_fail(id, "boot trace not initialized");
    const AddrFilter addr(line);
    const int count = wtcmd_clamp(json_get_int(line, "count", 256), 1, 1024);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    DebugReplyText text(static_cast<size_t>(count) * 512 + 256);
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"entries\":[", id, static_cast<ull>(s_wtrace_boot_total),
          static_cast<u32>(s_wtrace_boot_count));
    int emitted = 0;
    for (u64 i = 0; i < s_wtrace_boot_count && emitted < count && o.len < count * 512; ++i) {
        const DebugWtraceEntry& e = recs[newest ? s_wtrace_boot_count - 1 - i : i];
        if (!addr.pass(e.addr)) continue;
        wtcmd_put_entry(o, e, emitted > 0, false);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

namespace {

struct WtraceSummaryRow {
    u32 addr;
    u64 writes, first_seq, last_seq;
    u32 first_new, last_new, first_pc, last_pc, first_ra, last_ra, first_func, last_func, first_frame, last_frame,
        first_w, last_w;
    u32 nonzero_writes, min_new, max_new, or_new;
    bool has_ff, has_ffff;
    u64 first_nonzero_seq;
    u32 first_nonzero_new, first_nonzero_pc, first_nonzero_frame;
    u32 transition_count, transitions[8];
};

void wtcmd_fold(WtraceSummaryRow& r, const DebugWtraceEntry& e) {
    r.writes += 1;
    r.last_seq = e.seq;
    r.last_new = e.nw;
    r.last_pc = e.pc;
    r.last_ra = e.ra;
    r.last_func = e.func;
    r.last_frame = e.frame;
    r.last_w = e.w;
    if (e.nw < r.min_new) r.min_new = e.nw;
    r.or_new |= e.nw;
    if (e.nw > r.max_new) r.max_new = e.nw;
    r.has_ff = r.has_ff || e.nw == 0xFFu;
    r.has_ffff = r.has_ffff || e.nw == 0xFFFFu;
    if (e.nw != 0) {
        if (r.nonzero_writes == 0) {
            r.first_nonzero_seq = e.seq;
            r.first_nonzero_new = e.nw;
            r.first_nonzero_pc = e.pc;
            r.first_nonzero_frame = e.frame;
        }
        r.nonzero_writes += 1;
    }
}

// One row as its JSON object into `out` (room for the widest row); returns the length.
int wtcmd_summary_row(char* out, int size, const WtraceSummaryRow& r) {
    TextOut o{out, size};
    o.put("{\"addr\":\"0x%08X\",\"writes\":%llu,\"first_seq\":%llu,\"last_seq\":%llu,\"first_new\":\"0x%08X\","
          "\"last_new\":\"0x%08X\",\"first_pc\":\"0x%08X\",\"last_pc\":\"0x%08X\",\"first_ra\":\"0x%08X\",\"last_ra\":\"0x%08X\","
          "\"first_func\":\"0x%08X\",\"last_func\":\"0x%08X\",\"first_frame\":%u,\"last_frame\":%u,\"first_w\":%u,\"last_w\":%u,"
          "\"nonzero_writes\":%u,\"min_new\":\"0x%08X\",\"max_new\":\"0x%08X\",\"or_new\":\"0x%08X\",\"has_ff\":%s,"
          "\"has_ffff\":%s",
          r.addr, static_cast<ull>(r.writes), static_cast<ull>(r.first_seq), static_cast<ull>(r.last_seq), r.first_new,
          r.last_new, r.first_pc, r.last_pc, r.first_ra, r.last_ra, r.first_func, r.last_func, r.first_frame, r.last_frame,
          r.first_w, r.last_w, r.nonzero_writes, r.min_new, r.max_new, r.or_new, r.has_ff ? "true" : "false",
          r.has_ffff ? "true" : "false");
    if (r.nonzero_writes > 0)
        o.put(",\"first_nonzero_seq\":%llu,\"first_nonzero_new\":\"0x%08X\",\"first_nonzero_pc\":\"0x%08X\","
              "\"first_nonzero_frame\":%u",
              static_cast<ull>(r.first_nonzero_seq), r.first_nonzero_new, r.first_nonzero_pc, r.first_nonzero_frame);
    o.put(",\"transitions\":[");
    const u32 n = r.transition_count < 8 ? r.transition_count : 8;
    for (u32 i = 0; i < n; ++i) o.put("%s\"0x%08X\"", i ? "," : "", r.transitions[i]);
    o.put("],\"transition_count\":%u}", r.transition_count);
    return o.len;
}

}  // namespace

void handle_wtrace_boot_summary(int id, const char* line) {
    const DebugWtraceEntry* recs = wtcmd_records<DebugWtraceEntry>(k_ring_wtrace_boot);
    if (!recs) return wtcmd_fail(id, "boot trace not initialized");
    const AddrFilter addr(line);
    const int max_addrs = wtcmd_clamp(json_get_int(line, "max_addrs", 256), 1, 1024);
    auto* rows = static_cast<WtraceSummaryRow*>(std::calloc(static_cast<size_t>(max_addrs), sizeof(WtraceSummaryRow)));
    if (!rows) return wtcmd_fail(id, "oom");
    int distinct = 0;
    bool overflow = false;
    for (u64 i = 0; i < s_wtrace_boot_count; ++i) {
        const DebugWtraceEntry& e = recs[i];
        if (!addr.pass(e.addr)) continue;
        int k = 0;
        while (k < distinct && rows[k].addr != e.addr) ++k;
        if (k == distinct) {
            if (distinct >= max_addrs) {
                overflow = true;
                continue;
            }
            WtraceSummaryRow& r = rows[distinct++];
            r.addr = e.addr;
            r.first_seq = e.seq;
            r.first_new = e.nw;
            r.first_pc = e.pc;
            r.first_ra = e.ra;
            r.first_func = e.func;
            r.first_frame = e.frame;
            r.first_w = e.w;
            r.min_new = r.max_new = r.or_new = e.nw;
            r.transitions[0] = e.nw;
            r.transition_count = 1;
        } else if (e.nw != rows[k].last_new) {
            WtraceSummaryRow& r = rows[k];
            if (r.transition_count < 8) r.transitions[r.transition_count] = e.nw;
            ++r.transition_count;
        }
        wtcmd_fold(rows[k], e);
    }
    // A row at its widest is about 820 characters: 1,024 per row always holds whole rows.
    constexpr int k_row_room = 1024;
    DebugReplyText text(static_cast<size_t>(distinct) * k_row_room + 512);
    if (!text.ok()) {
        std::free(rows);
        return wtcmd_fail(id, "oom");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"distinct\":%d,\"overflow\":%s,\"entries\":[", id,
          static_cast<ull>(s_wtrace_boot_total), static_cast<u32>(s_wtrace_boot_count), distinct,
          overflow ? "true" : "false");
    char row[k_row_room];
    for (int k = 0; k < distinct; ++k) {
        const int n = wtcmd_summary_row(row, sizeof row, rows[k]);
        if (o.room() <= n + 8) break;  // the trailer stays whole
        o.put("%s%s", k ? "," : "", row);
    }
    o.put("]}");
    std::free(rows);
    text.send();
}

// ---- Transition ring ----

void handle_wtrace_trans_reset(int id, const char*) {
    wtcmd_ring_reset(k_ring_wtrace_trans);
    wtcmd_ok(id);
}

void handle_wtrace_trans_stats(int id, const char*) {
    const DebugRing& r = g_debug_rings[k_ring_wtrace_trans];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,"
                          "\"ranges\":%d,\"env_ranges\":%d,\"env_error\":\"%s\"}",
                          id, static_cast<ull>(r.seq), static_cast<int>(r.capacity),
                          static_cast<ull>(wtcmd_oldest_seq(r.seq, r.capacity)), static_cast<ull>(wtcmd_newest_seq(r.seq)),
                          s_wtrace_trans_range_count, s_wtrace_env_ranges, s_wtrace_env_error);
}

void handle_wtrace_trans_dump(int id, const char* line) {
    const DebugRing& ring = g_debug_rings[k_ring_wtrace_trans];
    const auto* recs = static_cast<const DebugWtraceTransEntry*>(ring.data);
    if (!recs) return wtcmd_fail(id, "wtrace_trans not initialized");
    const AddrFilter addr(line);
    const u64 total = ring.seq, cap = ring.capacity;
    const u64 available = total < cap ? total : cap, oldest = total - available;
    u64 start = oldest;
    if (debug_field_base0(line, "seq_lo", &start)) start = start < oldest ? oldest : start > total ? total : start;
    const int count = wtcmd_clamp(json_get_int(line, "count", 256), 1, 2048);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    DebugReplyText text(static_cast<size_t>(count) * 448 + 256);
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(available));
    int emitted = 0, visited = 0;
    for (u64 k = 0; visited < count; ++k, ++visited) {
        u64 n;
        if (newest) {
            if (k >= total - oldest) break;
            n = total - 1 - k;
        } else {
            if (start + k >= total) break;
            n = start + k;
        }
        if (o.len >= count * 448 - 192) break;
        const DebugWtraceTransEntry& e = recs[n % cap];
        if (!addr.pass(e.addr)) continue;
        o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
              "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\","
              "\"stk20\":\"0x%08X\",\"stk40\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
              emitted ? "," : "", static_cast<ull>(e.seq), e.addr, e.old, e.nw, e.pc, e.func, e.ra, e.sp, e.s0, e.s1, e.s2,
              e.s3, e.stk20, e.stk40, e.frame, e.w);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// ---- Watchpoints ----

void handle_unwatch(int id, const char* line) {
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return wtcmd_fail(id, "missing addr");
    for (DebugWatchpoint& w : s_watchpoints) {
        if (!w.active || w.addr != addr) continue;
        w.active = 0;
        return wtcmd_ok(id);
    }
    wtcmd_fail(id, "watchpoint not found");
}

// ---- Read and register-access traces ----

namespace {

void mmio_dump(int id, const char* line, DebugRingId which, const char* missing) {
    const DebugRing& ring = g_debug_rings[which];
    if (!ring.data) return wtcmd_fail(id, missing);
    u32 want = 0;
    const bool by_addr = debug_field_hex(line, "addr", &want);
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    const int count = wtcmd_clamp(json_get_int(line, "count", 65536), 1, 262144);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    u64 size = static_cast<u64>(count) * 512 + 256;
    if (size > 134217728u) size = 134217728u;
    DebugReplyText text(static_cast<size_t>(size));
    if (!text.ok()) return wtcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(ring.seq),
          static_cast<u32>(ring.seq < ring.capacity ? ring.seq : ring.capacity));
    const int emitted = wtcmd_walk<DebugMmioTraceEntry>(
        ring, count, static_cast<long long>(size) - 256, newest, o,
        [&](const DebugMmioTraceEntry& e) {
            if (by_addr && e.addr != want) return false;
            if (frame_lo >= 0 && static_cast<int>(e.frame) < frame_lo) return false;
            if (frame_hi >= 0 && static_cast<int>(e.frame) > frame_hi) return false;
            return true;
        },
        [&](const DebugMmioTraceEntry& e, int n) {
            o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\","
                  "\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                  "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"i_stat\":\"0x%08X\","
                  "\"i_mask\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
                  n ? "," : "", static_cast<ull>(e.seq), e.addr, e.val, e.func, e.pc, e.cpu_pc, e.ra, e.sp, e.a0, e.a1,
                  e.a2, e.a3, e.sr, e.epc, e.i_stat, e.i_mask, e.frame, e.w);
        });
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

}  // namespace

void handle_rtrace_clear(int id, const char*) {
    wtcmd_ring_reset(k_ring_mmio_rtrace);
    wtcmd_ok(id);
}

void handle_rtrace_stats(int id, const char*) {
    const DebugRing& r = g_debug_rings[k_ring_mmio_rtrace];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,"
                          "\"ranges\":%d}",
                          id, static_cast<ull>(r.seq), static_cast<int>(r.capacity),
                          static_cast<ull>(wtcmd_oldest_seq(r.seq, r.capacity)), static_cast<ull>(wtcmd_newest_seq(r.seq)),
                          s_mmio_rtrace_range_count);
}

void handle_rtrace_ranges(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, s_mmio_rtrace_range_count);
    for (int i = 0; i < s_mmio_rtrace_range_count; ++i) {
        if (i) debug_server_send_fmt(",");
        debug_server_send_fmt("{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i, s_mmio_rtrace_ranges[i].lo,
                              s_mmio_rtrace_ranges[i].hi);
    }
    debug_server_send_fmt("]}");
}

void handle_rtrace_dump(int id, const char* line) { mmio_dump(id, line, k_ring_mmio_rtrace, "rtrace not initialized"); }

void handle_mmio_clear(int id, const char*) {
    wtcmd_ring_reset(k_ring_mmio_trace);
    wtcmd_ok(id);
}

void handle_mmio_dump(int id, const char* line) { mmio_dump(id, line, k_ring_mmio_trace, "mmio trace not initialized"); }
