// The thread-switch and restore traces: clears, filtered dumps and the restore records around a
// serial-port byte number. Their replies are single lines without a line break of their own.
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"

namespace {

using ull = unsigned long long;

void threadcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

int threadcmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Unknown kinds still get a name, and the number is printed beside it, so a new kind stays
// readable in a dump before it is added here.
const char* restore_kind_name(u32 kind) {
    switch (kind) {
        case 1: return "restore_escape";
        case 2: return "rfe_escape";
        case 3: return "restore_resume";
        case 4: return "rfe_resume";
        default: return "unknown";
    }
}

// The caller says whether this is the first entry, because only it knows if records before this
// one were skipped. With its numbers at full length an entry stays just under 500 characters,
// which the 512 bytes per record reserved by the callers cover.
void put_restore(TextOut& o, const DebugRestoreRecord& r, bool first) {
    o.put("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
          "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
          "\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
          "\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\","
          "\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
          first ? "" : ",", static_cast<ull>(r.seq), r.kind, restore_kind_name(r.kind), r.jmp, r.target, r.cpu_pc,
          r.func, r.store_pc, r.byte_seq, r.ra, r.sp, r.v0, r.v1, r.a0, r.a1, r.a2, r.a3, r.s0, r.s1, r.sr, r.epc,
          r.istat, r.imask, r.frame, static_cast<u32>(r.in_exc));
}

}  // namespace

void handle_thread_trace_clear(int id, const char*) {
    // The records and the sequence counter are cleared together. The dump derives the held range
    // from the counter alone, so a zero there is what makes the next one empty.
    std::memset(s_thread_trace, 0, sizeof s_thread_trace);
    s_thread_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_restore_trace_clear(int id, const char*) {
    std::memset(s_restore_trace, 0, sizeof s_restore_trace);
    s_restore_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// A filter searches the whole held ring unless "seq_lo" says where to start.
void handle_thread_trace(int id, const char* line) {
    // A count of 0 is allowed and gives a reply with the totals and no entries.
    const int count = threadcmd_clamp(json_get_int(line, "count", 200), 0, 2048);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    u64 seq_lo = 0, frame_lo = 0, frame_hi = 0xFFFFFFFFu, kind = 0, current = 0, target = 0, tcb = 0;
    // The returned flags, not the values, decide whether a field filters, so a requested kind of 0
    // still selects kind 0.
    const bool has_seq_lo = debug_field_base0(line, "seq_lo", &seq_lo);
    debug_field_base0(line, "frame_lo", &frame_lo);
    debug_field_base0(line, "frame_hi", &frame_hi);
    const bool has_kind = debug_field_base0(line, "kind", &kind);
    const bool has_current = debug_field_base0(line, "current_tcb", &current);
    const bool has_target = debug_field_base0(line, "target_tcb", &target);
    const bool has_tcb = debug_field_base0(line, "tcb", &tcb);
    const u32 f_lo = static_cast<u32>(frame_lo), f_hi = static_cast<u32>(frame_hi);
    // The frame bounds have no flags of their own: they count as a filter only when they differ
    // from the full range.
    const bool filtered = has_kind || has_current || has_target || has_tcb || f_lo != 0 || f_hi != 0xFFFFFFFFu;

    const u64 total = s_thread_trace_seq;
    const u64 oldest = debug_ring_oldest(total, k_thread_trace_ring);
    const u64 available = total - oldest;
    u64 n = static_cast<u64>(count) < available ? static_cast<u64>(count) : available;
    // Starts with the last n records: a total of 5000 and a count of 200 give 4800. The branches
    // below may move this start.
    u64 start = total - n;
    if (has_seq_lo) {
        // Brings the requested start into the held range. With a total of 5000, "seq_lo" 4950
        // leaves 50 records, so n drops to 50 and the buffer shrinks with it; a start beyond the
        // total gives an empty list.
        start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
        if (n > total - start) n = total - start;
    } else if (filtered) {
        start = oldest;
    }
    // The conditions are joined by "and". "tcb" matches a switch from or to that block, while the
    // other two fields test one side only.
    const auto passes = [&](const DebugThreadSwitchRecord& r) {
        if (!filtered) return true;
        return r.frame >= f_lo && r.frame <= f_hi && (!has_kind || r.kind == static_cast<u32>(kind)) &&
               (!has_current || r.current_tcb == static_cast<u32>(current)) &&
               (!has_target || r.target_tcb == static_cast<u32>(target)) &&
               (!has_tcb || r.current_tcb == static_cast<u32>(tcb) || r.target_tcb == static_cast<u32>(tcb));
    };
    const size_t cap = static_cast<size_t>(n) * 1152 + 256;
    DebugReplyText text(cap);
    if (!text.ok()) return threadcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(available));
    // The limit lies exactly 1152 bytes before the end of the buffer, so an entry is begun only
    // with that much room. It is signed because n = 0 makes it negative.
    const long long cut = static_cast<long long>(n) * 1152 - 896;
    u64 emitted = 0;
    const u64 visits = total - start;
    for (u64 k = 0; k < visits && emitted < n; ++k) {
        // Both directions cover the same range, from start up to total - 1. Since the loop stops
        // after n matches, "newest" also decides which ones are kept: the latest or the earliest.
        const u64 seq = newest ? total - 1 - k : start + k;
        const DebugThreadSwitchRecord& r = s_thread_trace[seq % k_thread_trace_ring];
        if (!passes(r)) continue;
        if (o.len > cut) break;
        // The helper writes straight into the buffer and returns the new length, which has to be
        // stored back so that the next put continues behind the entry.
        o.len = static_cast<int>(append_thread_entry(o.buf, static_cast<size_t>(o.len), cap, &r, emitted == 0));
        ++emitted;
    }
    o.put("],\"emitted\":%d,\"oldest_seq\":%llu}", static_cast<int>(emitted), static_cast<ull>(oldest));
    text.send();
}

void handle_restore_trace(int id, const char* line) {
    const int count = threadcmd_clamp(json_get_int(line, "count", 200), 0, 65536);
    const u64 total = s_restore_trace_seq;
    u64 n = 0;
    const u64 first = debug_ring_last(total, k_restore_trace_ring, static_cast<u64>(count), &n);
    DebugReplyText text(static_cast<size_t>(n) * 512 + 256);
    if (!text.ok()) return threadcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(total - debug_ring_oldest(total, k_restore_trace_ring)));
    // Leaves 512 bytes for the record about to be written, out of a buffer of n * 512 + 256.
    const long long cut = static_cast<long long>(n) * 512 - 256;
    for (u64 i = 0; i < n && o.len <= cut; ++i) put_restore(o, s_restore_trace[(first + i) % k_restore_trace_ring], i == 0);
    o.put("]}");
    text.send();
}

void handle_restore_trace_window(int id, const char* line) {
    const int byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return threadcmd_fail(id, "missing byte_seq");
    const int before = json_get_int(line, "before", 8), after = json_get_int(line, "after", 16);
    // Negative distances count as 0. The 64-bit type matters for the upper end, where a byte
    // number near the int maximum plus "after" would overflow an int.
    const long long b = before < 0 ? 0 : before, a = after < 0 ? 0 : after;
    // Both ends are included: byte number 100 with the defaults selects 92 to 116, and 3 selects 0
    // to 19, as the lower end stops at zero.
    const long long lower = b < byte_seq ? byte_seq - b : 0, upper = byte_seq + a;
    const u64 total = s_restore_trace_seq;
    u64 n = 0;
    // Asking for as many records as the ring has slots makes the search cover everything still
    // held.
    const u64 first = debug_ring_last(total, k_restore_trace_ring, k_restore_trace_ring, &n);
    // The number of matches is unknown before the scan, so the buffer has a fixed 4 MiB and the
    // loop stops once fewer than 512 bytes are left.
    DebugReplyText text(4194304);
    if (!text.ok()) return threadcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id,
          static_cast<ull>(total), static_cast<ull>(n), byte_seq);
    int emitted = 0;
    for (u64 i = 0; i < n; ++i) {
        const DebugRestoreRecord& r = s_restore_trace[(first + i) % k_restore_trace_ring];
        if (r.byte_seq < lower || r.byte_seq > upper) continue;
        if (o.len > 4193792) break;
        // The separator follows the number written, not the loop index, since the first match can
        // sit anywhere in the ring.
        put_restore(o, r, emitted == 0);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}
