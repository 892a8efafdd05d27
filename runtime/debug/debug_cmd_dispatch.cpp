// The dispatch trace and the records of dispatches that found no code: the armed list, the trace
// ring dumped by number or newest first, the unknown-dispatch ring with its count table, the
// segment misses and the dispatch counters.
#include <cstdlib>
#include <cstring>

#include "runtime/common/text_out.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_server.h"
#include "runtime/hle/bios_backend.h"

namespace {

using ull = unsigned long long;

// Reports on dispatches as JSON, from the trace ring, the unknown-dispatch ring with its count
// table, the segment misses and a few counters. The larger replies share one path: allocate a
// fixed buffer, answer "oom" if that fails, append entries until a limit just below the buffer's
// end, close the JSON, send and free. Ring entries are addressed by a running sequence number
// taken modulo the ring size. Most of this only reads, but the summary form of the
// unknown-dispatch log uses up its count table and rebuilds it, which later replies can show.
void dispcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// The dispatch-address trace: nothing records into it, so the set stays empty.
u32 s_dispatch_unique[4096];

}  // namespace

// Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is 10. A missing
// field returns false and leaves out untouched; text without a number returns true with 0.
bool debug_field_base0(const char* line, const char* key, u64* out) {
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    *out = std::strtoull(text, nullptr, 0);
    return true;
}

void handle_fntrace_clear(int id, const char*) {
    fntrace_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_fntrace_arm_clear(int id, const char*) {
    fntrace_arm_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_fntrace_armed(int id, const char*) {
    // A target takes 13 characters with its comma, so 2048 bytes hold about 150 of them beside the
    // header. A longer armed list needs a larger buffer.
    char* buf = static_cast<char*>(std::malloc(2048));
    if (!buf) return dispcmd_fail(id, "oom");
    TextOut o{buf, 2048};
    const u32 n = fntrace_arm_count();
    o.put("{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, n);
    for (u32 i = 0; i < n; ++i) o.put("%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    o.put("]}");
    debug_server_send_line(buf);
    std::free(buf);
}

// The ring's numbers newest first, or a window of them by number. A target of exactly
// 0xFFFFFFFF is never listed under the default upper bound, which is exclusive.
void handle_fntrace_dump(int id, const char* line) {
    // The cut lies 256 bytes below the end. An entry takes at most 196 characters and the closing
    // text about 20, so an entry begun at the cut still fits.
    constexpr int k_cap = 4194304, k_cut = 4194048;
    u32 target_lo = 0, target_hi = 0xFFFFFFFFu;
    debug_field_hex(line, "target_lo", &target_lo);
    debug_field_hex(line, "target_hi", &target_hi);
    u64 seq_lo = 0, seq_hi = 0;
    // Presence is kept apart from the value because 0 is a valid sequence number. Either field
    // alone switches to the window form.
    const bool has_lo = debug_field_base0(line, "seq_lo", &seq_lo);
    const bool has_hi = debug_field_base0(line, "seq_hi", &seq_hi);
    int count = json_get_int(line, "count", 256);
    count = count < 1 ? 1 : count > static_cast<int>(PSX_FNTRACE_ENTRIES) ? static_cast<int>(PSX_FNTRACE_ENTRIES) : count;

    // The total is read once, so the oldest number, the window and the reply all describe the same
    // moment.
    const u64 total = g_fntrace_seq;
    const u64 oldest = debug_ring_oldest(total, PSX_FNTRACE_ENTRIES);
    const u64 available = total - oldest;
    const bool range = has_lo || has_hi;
    u64 lo = 0, hi = 0;
    if (range) {
        // The upper end is exclusive, and 0 or a number past total means up to the newest. With
        // entries 100 to 499 held, a request for 50 to 200 becomes 100 to 200 and visits 100
        // through 199.
        hi = seq_hi >= 1 && seq_hi <= total ? seq_hi : total;
        lo = seq_lo > oldest ? seq_lo : oldest;
        // A window that lies wholly before the oldest entry becomes empty here; otherwise the
        // unsigned hi - lo below would wrap to a huge number.
        if (lo > hi) lo = hi;
    }
    char* buf = static_cast<char*>(std::malloc(k_cap));
    if (!buf) return dispcmd_fail(id, "oom");
    TextOut o{buf, k_cap};
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
          "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
          id, static_cast<ull>(total), static_cast<ull>(available), static_cast<ull>(lo), static_cast<ull>(hi),
          target_lo, target_hi, fntrace_arm_count());
    int emitted = 0;
    const u64 visits = range ? hi - lo : available;
    for (u64 k = 0; k < visits && emitted < count; ++k) {
        // A window runs oldest first and the plain form newest first. Since k stays below
        // available, the subtraction never goes under the oldest held number.
        const u64 n = range ? lo + k : total - 1 - k;
        const PsxFnTraceEntry& e = g_fntrace_ring[n % PSX_FNTRACE_ENTRIES];
        // Entries outside the target range use up a visit but not the count, so the search goes on
        // until count matches are found or the visits run out.
        if (e.pc < target_lo || e.pc >= target_hi) continue;
        if (o.len > k_cut) break;
        o.put("%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
              "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
              emitted ? "," : "", static_cast<ull>(n), e.pc, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp, e.frame);
        ++emitted;
    }
    // The number of entries is known only after the loop, so it follows the array.
    o.put("],\"emitted\":%d}\n", emitted);
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_unknown_dispatch_log(int id, const char* line) {
    constexpr int k_cap = 2097152;
    const int tail = json_get_int(line, "tail", 0);
    char* buf = static_cast<char*>(std::malloc(k_cap));
    if (!buf) return dispcmd_fail(id, "oom");
    TextOut o{buf, k_cap};
    const u64 total = s_unknown_seq;
    // A tail of 1 or more lists single records and leaves the count table alone; zero, a negative
    // value or no tail gives the summary.
    if (tail >= 1) {
        u64 n = 0;
        const u64 first = debug_ring_last(total, k_unknown_ring, static_cast<u64>(tail), &n);
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"tail\":%d,\"entries\":[", id,
              static_cast<ull>(total), static_cast<int>(s_unknown_unique_count), static_cast<int>(n));
        // The limit is 256 bytes below the buffer's end, more than one record and the closing text
        // need.
        for (u64 i = 0; i < n && o.len <= 2096896; ++i) {
            const DebugUnknownDispatch& r = s_unknown_ring[(first + i) % k_unknown_ring];
            o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"frame\":%u}",
                  i ? "," : "", static_cast<ull>(r.seq), r.addr, r.phys, r.ra, r.a0, r.a1, r.frame);
        }
        o.put("]}\n");
    } else {
        // The ranking takes the counts as it lists them; the table is then rebuilt from what the
        // ring still holds.
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"summary\":[", id, static_cast<ull>(total),
              static_cast<int>(s_unknown_unique_count));
        // Each round scans the whole table for the largest count left, and the lower slot wins a
        // tie. At most 200 addresses are listed.
        for (int listed = 0; listed < 200; ++listed) {
            int best = -1;
            for (u32 s = 0; s < k_unknown_unique; ++s)
                if (s_unknown_unique[s].count > 0 && (best < 0 || s_unknown_unique[s].count > s_unknown_unique[best].count))
                    best = static_cast<int>(s);
            if (best < 0 || o.len > 2097024) break;
            DebugUnknownUnique& u = s_unknown_unique[best];
            o.put("%s{\"phys\":\"0x%08X\",\"count\":%llu}", listed ? "," : "", u.phys, static_cast<ull>(u.count));
            // Zeroing the count takes this row out of the next round; without it the same address
            // would be listed again.
            u.count = 0;
        }
        // The table and its counter are emptied before the records are added back, so no old row
        // mixes with the rebuilt ones. Counts then cover only what the ring holds: an address
        // listed with 50 can show 10 next time if only 10 of its records remain.
        std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
        s_unknown_unique_count = 0;
        u64 n = 0;
        const u64 first = debug_ring_last(total, k_unknown_ring, k_unknown_ring, &n);
        for (u64 i = 0; i < n; ++i) debug_unknown_unique_add(s_unknown_ring[(first + i) % k_unknown_ring].phys);
        o.put("]}\n");
    }
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_segment_misses(int id, const char* line) {
    constexpr int k_cap = 524288;
    const int tail = json_get_int(line, "tail", 0);
    char* buf = static_cast<char*>(std::malloc(k_cap));
    if (!buf) return dispcmd_fail(id, "oom");
    TextOut o{buf, k_cap};
    const u64 total = psx_segment_miss_total();
    const u32 unique = psx_segment_miss_unique();
    if (tail >= 1) {
        u64 n = 0;
        const u64 first = debug_ring_last(total, PSX_SEGMENT_MISS_RING, static_cast<u64>(tail), &n);
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"tail\":%d,\"entries\":[", id,
              static_cast<ull>(total), unique, static_cast<int>(n));
        for (u64 i = 0; i < n && o.len < 524128; ++i) {
            // The ring is read by slot, so the sequence number is reduced first; the entry is a
            // local copy.
            const PsxSegmentMissEntry e = psx_segment_miss_get(static_cast<u32>((first + i) % PSX_SEGMENT_MISS_RING));
            o.put("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                  "\"frame\":%u,\"kind\":\"%s\"}",
                  i ? "," : "", static_cast<ull>(e.sequence), e.address, e.home, e.ra, e.sp, e.frame,
                  psx_segment_miss_kind_name(e.kind));
        }
    } else {
        // These arrays are static and so shared between calls: two summaries must not run at once.
        // Only the first n rows belong to the current reply.
        static u32 pcs[200], homes[200], kinds[200];
        static u64 counts[200];
        const u32 n = psx_segment_miss_summary(pcs, homes, counts, kinds, 200);
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"summary\":[", id, static_cast<ull>(total), unique);
        for (u32 i = 0; i < n && o.len < 524176; ++i)
            o.put("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i],
                  homes[i], static_cast<ull>(counts[i]), psx_segment_miss_kind_name(kinds[i]));
    }
    o.put("]}\n");
    debug_server_send_line(buf);
    std::free(buf);
}

// The miss figures come from the same counters as the unknown-dispatch log. The unique count can
// therefore drop after a summary there has rebuilt the table, while the total is not reset by it.
void handle_dispatch_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%d,"
                          "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
                          id, static_cast<ull>(g_dispatch_static_hits), static_cast<ull>(s_unknown_seq),
                          static_cast<int>(s_unknown_unique_count), static_cast<ull>(psx_segment_miss_total()),
                          psx_segment_miss_unique());
}

// An empty slot ends the probe, so a missing address (0) is never taken for the empty marker.
void handle_dispatch_check(int id, const char* line) {
    char text[32];
    const u32 addr = json_get_str(line, "addr", text, sizeof text) ? static_cast<u32>(std::strtoul(text, nullptr, 0)) : 0;
    bool found = false;
    // The two low bits are dropped, so neighbouring instruction words start in neighbouring slots:
    // 0x80010004 starts at slot 1. A taken slot moves the probe on by one, wrapping at 4096.
    u32 slot = (addr >> 2) % 4096;
    for (u32 i = 0; i < 4096; ++i, slot = (slot + 1) % 4096) {
        if (s_dispatch_unique[slot] == 0) break;
        if (s_dispatch_unique[slot] == addr) {
            found = true;
            break;
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}\n", id, addr,
                          found ? "true" : "false");
}

void handle_dispatch_tail(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    // The total, the count and the list are fixed as empty, whatever count the request carries.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[", id);
    debug_server_send_line("]}\n");
}
