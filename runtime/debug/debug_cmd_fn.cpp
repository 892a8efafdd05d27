// The function-call rings (entries, exits, call focus) with their counters and filter, and the
// saved-register trace. Records are listed only under their own number, so a slot that a later
// record overwrote, or that a clear zeroed, is never shown for an older number.
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"

namespace {

using ull = unsigned long long;

// This sends a complete reply, so a handler has to return right after it; going on would send a
// second reply for the same id. The error text is not escaped and must not contain quotes.
void fncmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }

int fncmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The cast is unchecked: R must be the record type that the ring named by id really stores, or
// indexing lands in the wrong places. A ring without storage gives null, which the callers turn
// into an error reply.
template <typename R>
R* ring_records(DebugRingId id) {
    return static_cast<R*>(g_debug_rings[id].data);
}

// The call-focus record's words: key and whether it is written as hex8 (else u32).
struct FocusKey {
    const char* key;
    bool hex;
};
// Entry i names word i of the record's w array, and position is the only link between the two.
// Adding, removing or reordering a key needs the same change wherever the record is filled, and a
// new length also needs the loop bound of 50 in handle_call_focus_dump changed.
constexpr FocusKey k_focus_keys[50] = {
    {"func", true},     {"ra", true},       {"pc", true},       {"frame", false},   {"sp", true},
    {"v0", true},       {"v1", true},       {"a0", true},       {"a1", true},       {"a2", true},
    {"a3", true},       {"t0", true},       {"t1", true},       {"s0", true},       {"s1", true},
    {"s2", true},       {"s3", true},       {"stk10", true},    {"stk14", true},    {"stk18", true},
    {"stk20", true},    {"stk40", true},    {"obj", true},      {"obj10", true},    {"obj14", true},
    {"obj18", true},    {"obj30", true},    {"obj30_0", false}, {"obj30_1", false}, {"obj34", false},
    {"obj35", false},   {"obj36", false},   {"obj37", false},   {"obj38", false},   {"obj3c", true},
    {"obj40", true},    {"obj44", false},   {"obj45", false},   {"obj46", false},   {"obj49", false},
    {"obj4a", false},   {"obj50", false},   {"obje0", false},   {"obje3", false},   {"obje4", false},
    {"obje5", false},   {"obje6", false},   {"obje8", false},   {"obje9", false},   {"objea", false},
};
// Positions of "func" and "frame" in the table above. The dump filters on these two words, so the
// indices must move when the table's order does.
constexpr int k_focus_func = 0, k_focus_frame = 3;

// The default is stored first and the lookup overwrites it only when the key is present, so the
// lookup's result can be ignored.
u32 hex_or_default(const char* line, const char* key, u32 def) {
    u32 v = def;
    debug_field_hex(line, key, &v);
    return v;
}

}  // namespace

void handle_fn_stats(int id, const char*) {
    // The two totals are the rings' sequence numbers, so they count every record since the last
    // clear, overwritten ones included. A total above the capacity reported with it means that the
    // oldest records are gone.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entry_total\":%llu,\"exit_total\":%llu,\"stack_top\":%d,\"unmatched_returns\":%llu,"
        "\"stack_overflows\":%llu,\"tail_calls\":%llu,\"entry_capacity\":%llu,\"exit_capacity\":%llu,"
        "\"filter_lo\":\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":%llu,\"direct_no_cpu\":%llu,"
        "\"direct_filtered\":%llu}\n",
        id, static_cast<ull>(g_debug_rings[k_ring_fn_entry].seq), static_cast<ull>(g_debug_rings[k_ring_fn_exit].seq),
        static_cast<int>(s_fn_stack_top), static_cast<ull>(s_fn_unmatched_returns),
        static_cast<ull>(s_fn_stack_overflows), static_cast<ull>(s_fn_tail_calls),
        static_cast<ull>(g_debug_rings[k_ring_fn_entry].capacity), static_cast<ull>(g_debug_rings[k_ring_fn_exit].capacity),
        s_fn_trace_filter_lo, s_fn_trace_filter_hi, s_fn_trace_active, static_cast<ull>(s_fn_direct_seen),
        static_cast<ull>(s_fn_direct_no_cpu), static_cast<ull>(s_fn_direct_filtered));
}

// Empties both rings and restarts their numbering at 0. The sequence number and the head go back
// together because the dumps look for number s in slot s % capacity. The address filter and the
// active flag are left alone, so a running trace goes on with the same range.
void handle_fn_clear(int id, const char*) {
    for (DebugRingId r : {k_ring_fn_entry, k_ring_fn_exit}) {
        DebugRing& ring = g_debug_rings[r];
        if (ring.data) std::memset(ring.data, 0, ring.capacity * ring.record_size);
        ring.seq = ring.head = ring.count = 0;
    }
    // The stack top is reset along with the counters, so call depth starts again from an empty
    // stack.
    s_fn_stack_top = s_fn_unmatched_returns = s_fn_stack_overflows = s_fn_tail_calls = 0;
    s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// Only the flag changes. The rings, counters and filter bounds stay, so what was recorded can
// still be dumped; handle_fn_filter sets the flag again.
void handle_fn_disable(int id, const char*) {
    s_fn_trace_active = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

// The globals themselves are passed as the output, so a bound that is absent from the request
// keeps its earlier value: sending only "lo" leaves "hi" as it was. With no fields at all the
// command simply turns tracing on with the old range.
void handle_fn_filter(int id, const char* line) {
    debug_field_hex(line, "lo", &s_fn_trace_filter_lo);
    debug_field_hex(line, "hi", &s_fn_trace_filter_hi);
    s_fn_trace_active = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":1}\n", id,
                          s_fn_trace_filter_lo, s_fn_trace_filter_hi);
}

void handle_fn_entry_tail(int id, const char* line) {
    const DebugFnEntryRecord* ring = ring_records<DebugFnEntryRecord>(k_ring_fn_entry);
    if (!ring) return fncmd_fail(id, "not initialized");
    const int n = fncmd_clamp(json_get_int(line, "count", 64), 1, 256);
    const u64 total = g_debug_rings[k_ring_fn_entry].seq, cap = g_debug_rings[k_ring_fn_entry].capacity;
    u64 first = 0;
    if (static_cast<u64>(n) < total) {
        // A total of 1000 and a count of 64 give a start of 936. Here count is not limited to the
        // ring's capacity, so the start must also be raised to the oldest number held; otherwise a
        // ring smaller than count would have slots visited more than once.
        first = total - static_cast<u64>(n);
        if (first < debug_ring_oldest(total, cap)) first = debug_ring_oldest(total, cap);
    }
    DebugReplyText text(static_cast<size_t>(n) * 512 + 256);
    if (!text.ok()) return fncmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    int emitted = 0;
    for (u64 s = first; s < total; ++s) {
        const DebugFnEntryRecord& r = ring[s % cap];
        // After a wrap or a clear the slot may hold a record with another number. It is skipped,
        // so the reply can have fewer entries than were asked for.
        if (r.seq != s) continue;
        // The buffer has n * 512 + 256 bytes, so stopping here keeps at least 512 free for each
        // record that is started.
        if (o.len >= n * 512 - 256) break;
        // The post-increment in the arguments does two jobs: it is zero, and so gives no comma,
        // for the first record only, and it counts the record.
        o.put("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
              "\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\","
              "\"frame\":%u}",
              emitted++ ? "," : "", static_cast<ull>(r.seq), r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1, r.s0, r.s1,
              r.s2, r.s3, r.frame);
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

namespace {

// The entry and exit dumps share their window: numbers [seq_lo, seq_hi) still held, and a
// function range.
template <typename R, typename Put>
void fn_ring_dump(int id, const char* line, DebugRingId which, size_t per_entry, Put put) {
    // R is named by the caller, since it cannot be deduced from the arguments, and must match the
    // ring in which. The put callback supplies the text of one record, so the two dumps differ
    // only in type, ring, budget and format.
    const R* ring = ring_records<R>(which);
    if (!ring) return fncmd_fail(id, "not initialized");
    const DebugRing& info = g_debug_rings[which];
    const u64 total = info.seq, oldest = debug_ring_oldest(total, info.capacity);
    FnDumpWindow w{};
    // The parser receives the total and fills the window, and its result is the largest number of
    // records to list. The window is then cut to what the ring can still hold: with numbers 100 to
    // 499 held, a request for 0 to 900 becomes 100 to 500.
    const int count = fn_dump_parse(line, total, &w);
    if (w.seq_hi > total) w.seq_hi = total;
    if (w.seq_lo < oldest) w.seq_lo = oldest;
    const size_t cap = static_cast<size_t>(count) * per_entry + 256;
    DebugReplyText text(cap);
    if (!text.ok()) return fncmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
          static_cast<ull>(total), static_cast<ull>(oldest), static_cast<ull>(w.seq_lo), static_cast<ull>(w.seq_hi));
    int emitted = 0;
    // count limits the records written, not those visited, so the walk continues past functions
    // outside the range until it has enough matches or reaches seq_hi. A window whose lower end is
    // not below its upper end gives an empty list.
    for (u64 s = w.seq_lo; s < w.seq_hi && emitted < count; ++s) {
        const R& r = ring[s % info.capacity];
        // The function range is half open: addr_lo itself is listed, addr_hi is not.
        if (r.func < w.addr_lo || r.func >= w.addr_hi) continue;
        // A record is started only when more than per_entry bytes are free. With a count of 1 and
        // 640 bytes per entry, the buffer has 896 bytes and writing stops once 256 are used, so
        // per_entry must be at least the longest text put can produce.
        if (static_cast<size_t>(o.len) >= cap - per_entry) break;
        // put gets told whether this is the first record written, not the first visited, so the
        // commas come out right when the filter skips records.
        put(o, r, emitted == 0);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

}  // namespace

void handle_fn_entry_dump(int id, const char* line) {
    // The budget is larger than the 512 bytes of handle_fn_entry_tail because depth and exit_seq
    // are added. exit_seq is a number in the exit ring, so a caller can use it as seq_lo for
    // handle_fn_exit_dump.
    fn_ring_dump<DebugFnEntryRecord>(id, line, k_ring_fn_entry, 640, [](TextOut& o, const DebugFnEntryRecord& r, bool first) {
        o.put("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
              "\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\","
              "\"depth\":%u,\"frame\":%u,\"exit_seq\":%llu}",
              first ? "" : ",", static_cast<ull>(r.seq), r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1, r.s0, r.s1, r.s2,
              r.s3, r.depth, r.frame, static_cast<ull>(r.exit_seq));
    });
}

void handle_fn_exit_dump(int id, const char* line) {
    // entry_seq leads the other way, to the record in the entry ring that has the arguments of the
    // same call.
    fn_ring_dump<DebugFnExitRecord>(id, line, k_ring_fn_exit, 512, [](TextOut& o, const DebugFnExitRecord& r, bool first) {
        o.put("%s{\"seq\":%llu,\"entry_seq\":%llu,\"func\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"depth\":%u,"
              "\"frame\":%u}",
              first ? "" : ",", static_cast<ull>(r.seq), static_cast<ull>(r.entry_seq), r.func, r.v0, r.v1, r.depth,
              r.frame);
    });
}

// Clears the records and the numbering together, so that number 0 belongs to slot 0 again, as the
// dump expects.
void handle_call_focus_reset(int id, const char*) {
    DebugRing& ring = g_debug_rings[k_ring_call_focus];
    if (ring.data) std::memset(ring.data, 0, ring.capacity * ring.record_size);
    ring.seq = ring.head = ring.count = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_call_focus_stats(int id, const char*) {
    const DebugRing& ring = g_debug_rings[k_ring_call_focus];
    // newest_seq is 0 both for an empty ring and for one that has had a single record; total tells
    // the two apart.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}",
                          id, static_cast<ull>(ring.seq), static_cast<int>(ring.capacity),
                          static_cast<ull>(debug_ring_oldest(ring.seq, ring.capacity)),
                          static_cast<ull>(ring.seq ? ring.seq - 1 : 0));
}

// "func" is the range [func, func + 1), which for 0xFFFFFFFF wraps to nothing.
void handle_call_focus_dump(int id, const char* line) {
    const DebugRing& info = g_debug_rings[k_ring_call_focus];
    const DebugCallFocusRecord* ring = static_cast<const DebugCallFocusRecord*>(info.data);
    if (!ring) return fncmd_fail(id, "call_focus not initialized");
    const u64 total = info.seq, oldest = debug_ring_oldest(total, info.capacity);
    // Brings a given number into [oldest, total]. With oldest 100 and total 500, 20 becomes 100
    // and 900 becomes 500. A seq_hi below the oldest record therefore gives an empty window, not a
    // walk over slots that have been reused.
    const auto clamp_seq = [&](u64 v) { return v < oldest ? oldest : v > total ? total : v; };
    u64 seq_lo = oldest, seq_hi = total;
    if (debug_field_base0(line, "seq_lo", &seq_lo)) seq_lo = clamp_seq(seq_lo);
    if (debug_field_base0(line, "seq_hi", &seq_hi)) seq_hi = clamp_seq(seq_hi);
    u32 func_lo = 0, func_hi = 0xFFFFFFFFu, func = 0;
    // A "func" field takes priority: when it is present, func_lo and func_hi are not looked at.
    if (debug_field_hex(line, "func", &func)) {
        func_lo = func;
        func_hi = func + 1;
    } else {
        func_lo = hex_or_default(line, "func_lo", 0);
        func_hi = hex_or_default(line, "func_hi", 0xFFFFFFFFu);
    }
    // The frame range is half open here too: frame_lo 10 with frame_hi 11 selects frame 10 alone.
    u64 frame_lo = 0, frame_hi = 0xFFFFFFFFu;
    debug_field_base0(line, "frame_lo", &frame_lo);
    debug_field_base0(line, "frame_hi", &frame_hi);
    const int count = fncmd_clamp(json_get_int(line, "count", 128), 1, 512);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    DebugReplyText text(static_cast<size_t>(count) * 1280 + 256);
    if (!text.ok()) return fncmd_fail(id, "oom");
    TextOut& o = text.out;
    // "available" counts the numbers still within the ring's reach and takes no account of the
    // filters, while seq_lo and seq_hi show the window after clamping.
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
          "\"entries\":[",
          id, static_cast<ull>(total), static_cast<ull>(total - oldest), static_cast<ull>(oldest),
          static_cast<ull>(seq_lo), static_cast<ull>(seq_hi));
    int emitted = 0;
    // Tested before subtracting because the values are unsigned: a reversed window would otherwise
    // wrap to a huge number of visits.
    const u64 visits = seq_hi > seq_lo ? seq_hi - seq_lo : 0;
    for (u64 k = 0; k < visits && emitted < count; ++k) {
        // With newest set the walk goes backwards, so the reply is in descending order and count
        // keeps the latest matches. For the window 100 to 500 it visits 499, 498 and so on;
        // otherwise it visits 100, 101 and so on.
        const u64 s = newest ? seq_hi - 1 - k : seq_lo + k;
        const DebugCallFocusRecord& r = ring[s % info.capacity];
        const u32 f = r.w[k_focus_func], frame = r.w[k_focus_frame];
        if (r.seq != s || f < func_lo || f >= func_hi || frame < frame_lo || frame >= frame_hi) continue;
        // Leaves at least 1280 bytes, the budget of one record with its fifty words, for each
        // record that is started.
        if (o.len >= count * 1280 - 1024) break;
        o.put("%s{\"seq\":%llu", emitted ? "," : "", static_cast<ull>(r.seq));
        // Key and value share one argument list, and only the format changes with the hex flag:
        // either a quoted 0x string or a plain number.
        for (int i = 0; i < 50; ++i)
            o.put(k_focus_keys[i].hex ? ",\"%s\":\"0x%08X\"" : ",\"%s\":%u", k_focus_keys[i].key, r.w[i]);
        o.put("}");
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// ---- Saved-register trace ----

void handle_sreg_trace_clear(int id, const char*) {
    // sizeof needs both of these to be real arrays; if either became a pointer, only the first few
    // bytes would be cleared. The ring and its sequence number must be reset together for the
    // dump's number check to hold.
    std::memset(s_sreg_trace, 0, sizeof s_sreg_trace);
    std::memset(s_sreg_last, 0, sizeof s_sreg_last);
    s_sreg_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_sreg_trace_stats(int id, const char*) {
    const u64 total = s_sreg_trace_seq;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"capacity\":%u}", id,
                          static_cast<ull>(total), static_cast<ull>(total - debug_ring_oldest(total, k_sreg_trace_ring)),
                          k_sreg_trace_ring);
}

// The frame bound is inclusive, the function bound exclusive.
void handle_sreg_trace_dump(int id, const char* line) {
    const int count = fncmd_clamp(json_get_int(line, "count", 256), 1, 4096);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    u64 seq_lo = 0, frame_lo = 0, frame_hi = 0xFFFFFFFFu;
    // Whether seq_lo was given is kept apart from its value, because an explicit 0 selects a
    // different starting rule than an absent field.
    const bool has_seq_lo = debug_field_base0(line, "seq_lo", &seq_lo);
    u32 tcb = 0;
    // A tcb of 0 can be asked for as well, so the filter depends on the field being present and
    // not on its value.
    const bool has_tcb = debug_field_hex(line, "tcb", &tcb);
    const u32 func_lo = hex_or_default(line, "func_lo", 0), func_hi = hex_or_default(line, "func_hi", 0xFFFFFFFFu);
    char field[32];
    // The frame bounds are read as text and converted in base 0, so "16" and "0x10" mean the same
    // and a leading zero means octal. Text that does not start with a number gives 0.
    if (json_get_str(line, "frame_lo", field, sizeof field)) frame_lo = std::strtoul(field, nullptr, 0);
    if (json_get_str(line, "frame_hi", field, sizeof field)) frame_hi = std::strtoul(field, nullptr, 0);
    const u32 f_lo = static_cast<u32>(frame_lo), f_hi = static_cast<u32>(frame_hi);
    // Only bounds that differ from their defaults count as a filter, so sending func_lo 0
    // explicitly changes nothing.
    const bool filtered = has_tcb || func_lo != 0 || f_lo != 0 || func_hi != 0xFFFFFFFFu || f_hi != 0xFFFFFFFFu;

    const u64 total = s_sreg_trace_seq, oldest = debug_ring_oldest(total, k_sreg_trace_ring);
    u64 start = 0;
    // A given seq_lo decides the start and is clamped to what is held. With a filter but no seq_lo
    // the walk starts at the oldest record, since matches may lie anywhere. Otherwise only the
    // tail is wanted: 744 for a total of 1000 and a count of 256, provided those records are still
    // held.
    if (has_seq_lo)
        start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
    else if (filtered)
        start = oldest;
    else
        start = static_cast<u64>(count) >= total - oldest ? oldest : total - static_cast<u64>(count);
    DebugReplyText text(static_cast<size_t>(count) * 1024 + 256);
    if (!text.ok()) return fncmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"entries\":[", id,
          static_cast<ull>(total), static_cast<ull>(total - oldest), static_cast<ull>(oldest));
    int emitted = 0;
    // In each case above start is at most total, so the unsigned difference cannot wrap.
    for (u64 k = 0; k < total - start && emitted < count; ++k) {
        // With newest set the walk runs down from total - 1 to start. Without filter or seq_lo
        // this only reverses the order of the same window; with either of them it picks the latest
        // matches where the forward walk picks the earliest.
        const u64 s = newest ? total - 1 - k : start + k;
        const DebugSregRecord& r = s_sreg_trace[s % k_sreg_trace_ring];
        if (r.seq != s) continue;
        // Without a filter these tests are skipped altogether, so a record whose func is
        // 0xFFFFFFFF, which the exclusive default bound would drop, is still listed.
        if (filtered && ((has_tcb && r.tcb != tcb) || r.func < func_lo || r.func >= func_hi || r.frame < f_lo ||
                         r.frame > f_hi))
            continue;
        // One record's budget of 1024 bytes must still be free. Each record has more than thirty
        // fields, so new ones have to be weighed against that figure.
        if (o.len >= count * 1024 - 768) break;
        o.put("%s{\"seq\":%llu,\"tcb\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"s4\":\"0x%08X\",\"s5\":\"0x%08X\","
              "\"s6\":\"0x%08X\",\"s7\":\"0x%08X\",\"prev_s0\":\"0x%08X\",\"prev_s1\":\"0x%08X\",\"prev_s2\":\"0x%08X\","
              "\"prev_s3\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
              "\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\",\"stk1c\":\"0x%08X\",\"stk20\":\"0x%08X\","
              "\"stk28\":\"0x%08X\",\"stk40\":\"0x%08X\",\"task_ptr\":\"0x%08X\",\"task_state\":\"0x%08X\","
              "\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\",\"frame\":%u,\"reason\":%u}",
              emitted ? "," : "", static_cast<ull>(r.seq), r.tcb, r.func, r.ra, r.sp, r.s0, r.s1, r.s2, r.s3, r.s4, r.s5,
              r.s6, r.s7, r.prev_s0, r.prev_s1, r.prev_s2, r.prev_s3, r.a0, r.a1, r.a2, r.a3, r.stk10, r.stk14, r.stk18,
              r.stk1c, r.stk20, r.stk28, r.stk40, r.task_ptr, r.task_state, r.task_mode, r.task_submode, r.frame,
              static_cast<u32>(r.reason));
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}
