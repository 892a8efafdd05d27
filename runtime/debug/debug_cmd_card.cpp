// The memory cards: the images and their files, the hand-off events between the serial port and
// the card protocol, the card transactions, reads and data writes, and the card-manager trace.
// All of it is written on the emulation thread, so the rings are read at rest.
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"

// Zero-filled static storage: nothing records into the trace here, so its pages stay untouched.
DebugCardMgrRecord s_card_mgr_trace[k_card_mgr_trace_cap];
// Counts the records ever written to the trace, so it is also the sequence number the next one
// takes. Record seq belongs in slot seq % k_card_mgr_trace_cap, and the dump derives its whole
// window from this count.
u64 s_card_mgr_trace_seq = 0;

namespace {

using ull = unsigned long long;

// The error text goes into the JSON unescaped, so pass literals without quotes or backslashes.
void card_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }

int card_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const char* handoff_kind_name(u8 kind) {
    // Kinds start at 1, so the order here must follow the recorded values: 1 gives "probe_abort",
    // 5 gives "card_ack", while 0 or 6 falls through to "?".
    static constexpr const char* k_names[] = {"probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
    return kind >= 1 && kind <= 5 ? k_names[kind - 1] : "?";
}

// Writes one bare "slotN" member with no comma around it; the caller places the commas and the
// outer braces.
void card_slot_json(TextOut& o, u32 slot) {
    const char* path = nullptr;
    u8 first[2] = {0, 0};
    i32 present = 0, dirty = 0;
    memcard_debug_info(slot, &path, first, &present, &dirty);
    char escaped[1024];
    json_escape_string(escaped, sizeof escaped, path ? path : "");
    // '"' and '\' are printable but would end or break the string: escape them too.
    char magic_raw[3] = {first[0] >= 32 && first[0] <= 126 ? static_cast<char>(first[0]) : '?',
                         first[1] >= 32 && first[1] <= 126 ? static_cast<char>(first[1]) : '?', 0};
    char magic[8];
    json_escape_string(magic, sizeof magic, magic_raw);
    o.put("\"slot%u\":{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\",\"magic_hex\":\"%02X%02X\","
          "\"flush_result\":%d}",
          slot, present ? "true" : "false", dirty ? "true" : "false", escaped, magic, first[0], first[1],
          memcard_last_flush_result(slot));
}

// Runs parallel to DebugCardMgrRecord::watched: name i labels word i, so both must change
// together. Too short a list would still compile and leave null names for the "%s" below.
const char* const k_card_mgr_watch_names[k_card_mgr_watch_words] = {
    "s9f20", "s9f24", "s9f28", "s9f2c", "s9f30", "s9f34", "s7258", "s725c", "s7264", "s74bc", "s7500", "s7504",
    "s7508", "s750c", "s7510", "s7514", "s7518", "s751c", "s7520", "s7528", "s752c", "s7558", "s7568", "s756c"};

// The caller says whether this is the first entry printed, not the first one visited, so records
// it skips leave no stray comma.
void card_mgr_entry(TextOut& o, const DebugCardMgrRecord& r, bool first) {
    o.put("%s{\"seq\":%llu,\"src\":%u,\"rep\":%u,\"frame\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
          "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"v0\":\"0x%08X\",\"t0\":\"0x%08X\","
          "\"t1\":\"0x%08X\"",
          first ? "" : ",", static_cast<ull>(r.seq), r.source, r.repeat, r.frame, r.func, r.pc, r.ra, r.a0, r.a1,
          r.a2, r.a3, r.v0, r.t0, r.t1);
    for (u32 i = 0; i < k_card_mgr_watch_words; ++i) o.put(",\"%s\":\"0x%08X\"", k_card_mgr_watch_names[i], r.watched[i]);
    o.put("}");
}

}  // namespace

void handle_mc_status(int id, const char*) {
    // Allows 1400 bytes per slot: the escaped path takes at most 1023 characters and the fixed
    // text, flags and magic roughly 110 more, so both slots fit.
    char buf[2 * 1400 + 64];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,", id);
    card_slot_json(o, 0);
    o.put(",");
    card_slot_json(o, 1);
    o.put("}");
    debug_server_send_line(buf);
}

void handle_card_buffer_dump(int id, const char* line) {
    const int slot = json_get_int(line, "slot", 0);
    const int offset = json_get_int(line, "offset", 0);
    int len = json_get_int(line, "len", 256);
    if (slot != 0 && slot != 1) return card_fail(id, "bad slot");
    if (offset < 0 || offset > static_cast<int>(MEMCARD_IMAGE_SIZE)) return card_fail(id, "bad offset");
    if (len <= 0) return card_fail(id, "bad len");
    // An oversized length is cut to one card image, while zero or a negative one was refused
    // above. This must come before the allocation, which it bounds.
    if (len > static_cast<int>(MEMCARD_IMAGE_SIZE)) len = static_cast<int>(MEMCARD_IMAGE_SIZE);
    // Owned by this function: the returns below this point have to free it first.
    u8* bytes = static_cast<u8*>(std::malloc(static_cast<size_t>(len)));
    if (!bytes) return card_fail(id, "alloc failed");
    // Offset and length were checked separately, not as a sum. From here on the reply follows got,
    // the count really read, rather than the length asked for.
    const u32 got = memcard_debug_read_buffer(static_cast<u32>(slot), static_cast<u32>(offset), bytes, static_cast<u32>(len));
    if (got == 0) {
        std::free(bytes);
        return card_fail(id, "slot empty or read failed");
    }
    // Two digits per byte plus 128 for the head, the closing text and the terminator; 256 bytes
    // read need 512 + 128 = 640.
    DebugReplyText text(static_cast<size_t>(got) * 2 + 128);
    if (!text.ok()) {
        std::free(bytes);
        return card_fail(id, "alloc failed");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%u,\"hex\":\"", id, slot, offset, got);
    static constexpr char k_hex[] = "0123456789abcdef";
    // Writes past put() straight into the buffer, which holds only because the reply was sized
    // from got. 0x5A becomes "5a". len has to advance and the terminator be restored so that the
    // closing put() continues after the digits.
    for (u32 i = 0; i < got; ++i) {
        o.buf[o.len++] = k_hex[bytes[i] >> 4];
        o.buf[o.len++] = k_hex[bytes[i] & 15];
    }
    o.buf[o.len] = '\0';
    o.put("\"}");
    std::free(bytes);
    text.send();
}

// Head, one line per record and "," lines between, then the close on a line of its own.
void handle_card_handoff(int id, const char* line) {
    const int want = json_get_int(line, "count", 64);
    u32 index = 0, total = 0;
    const SioCardHandoffRecord* ring = sio_get_card_handoff(&index, &total);
    const u32 cap = sio_card_handoff_cap();
    // A negative count means none, not the whole ring. The limit by total matters until the ring
    // has filled once, when the later slots hold no records yet.
    u32 n = want < 0 ? 0 : static_cast<u32>(want);
    if (n > cap) n = cap;
    if (n > total) n = total;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%d,\"count\":%d,\"entries\":[", id,
                          sio_card_handoff_armed(), static_cast<int>(total), static_cast<int>(n));
    // index is the slot after the newest record, so the oldest wanted one lies n slots back.
    // Adding cap first keeps the unsigned subtraction from wrapping: with a cap of 8, index 2 and
    // n 5 this gives 5, and the walk visits 5, 6, 7, 0, 1.
    const u32 first = (index + cap - n) % cap;
    for (u32 i = 0; i < n; ++i) {
        const SioCardHandoffRecord& r = ring[(first + i) % cap];
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\","
                              "\"func\":\"0x%08X\",\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,\"cyc\":%llu}",
                              handoff_kind_name(r.kind), static_cast<u32>(r.byte), static_cast<u32>(r.i_mask),
                              r.last_store, r.guest_fn, static_cast<u32>(r.ctrl), static_cast<u32>(r.stat),
                              r.card_state, static_cast<ull>(r.cycle));
    }
    debug_server_send_line("]}\n");
}

// The slot filter picks within the window of the newest closed transactions; the open one comes
// last.
void handle_card_txn_dump(int id, const char* line) {
    const u32 want = static_cast<u32>(card_clamp(json_get_int(line, "count", 16), 1, static_cast<int>(SIO_TXN_CAP)));
    // A negative slot, also the default, turns the filter off.
    const int slot = json_get_int(line, "slot", -1);
    const SioCardTxnRecord* ring = nullptr;
    u32 index = 0;
    i32 open = 0;
    const u32 closed = sio_get_card_txns(&ring, &index, &open);
    u32 n = closed < SIO_TXN_CAP ? closed : SIO_TXN_CAP;
    if (n > want) n = want;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%d,"
                          "\"entries\":[",
                          id, closed, open ? "true" : "false", slot, static_cast<int>(n));
    const u32 first = (index + SIO_TXN_CAP - n) % SIO_TXN_CAP;
    // Shared by the closed and the open transactions, so the comma rule also holds when the filter
    // drops the first records or the open one is the sole entry.
    int emitted = 0;
    const auto emit = [&emitted](const SioCardTxnRecord* t, int live) {
        if (emitted++) debug_server_send_line(",");
        emit_card_txn_json(t, live);
    };
    for (u32 i = 0; i < n; ++i) {
        const SioCardTxnRecord& t = ring[(first + i) % SIO_TXN_CAP];
        if (slot < 0 || t.slot == slot) emit(&t, 0);
    }
    const SioCardTxnRecord* live = open ? sio_get_card_txn_live() : nullptr;
    if (live && (slot < 0 || live->slot == slot)) emit(live, 1);
    // count in the head is the window size before filtering. The number really sent is known only
    // now: it can be 0, or count + 1 when the open transaction is included.
    debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void handle_card_read_summary(int id, const char*) {
    const card_read_summary_record* records = nullptr;
    u32 count = card_read_summary_get(&records);
    if (count > CARD_READ_SUMMARY_CAP) count = CARD_READ_SUMMARY_CAP;
    DebugReplyText text(16384);
    if (!text.ok()) return card_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%d,\"entries\":[", id, count, static_cast<int>(CARD_READ_SUMMARY_CAP));
    // Starts an entry only with at least 513 of the 16384 bytes left for it and the closing text.
    // A list cut here has fewer entries than the count already printed.
    for (u32 i = 0; i < count && o.len <= 15871; ++i) {
        const card_read_summary_record& r = records[i];
        o.put("%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
              "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
              "\"data_peek\":\"",
              i ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), static_cast<u32>(r.slot),
              static_cast<u32>(r.cmd), static_cast<u32>(r.sector), static_cast<u32>(r.checksum),
              static_cast<u32>(r.data_idx), r.guest_fn, r.last_store, r.dest);
        for (u8 b : r.data) o.put("%02X", static_cast<u32>(b));
        o.put("\"}");
    }
    o.put("]}");
    text.send();
}

void handle_card_read_summary_reset(int id, const char*) {
    card_read_summary_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void handle_card_data_writes_reset(int id, const char*) {
    card_data_writes_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void handle_card_data_writes(int id, const char* line) {
    const u32 want = static_cast<u32>(card_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(CARD_DATA_WRITES_CAP)));
    const CardDataWriteRecord* ring = nullptr;
    u64 total = 0;
    u32 head = 0;
    const u32 avail = card_data_writes_get(&ring, &total, &head);
    const u32 n = avail < want ? avail : want;
    DebugReplyText text(65536);
    if (!text.ok()) return card_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%d,\"entries\":[", id,
          static_cast<ull>(total), avail, static_cast<int>(n));
    // head is the slot after the newest write; the walk starts n slots before it and runs from old
    // to new.
    const u32 first = (head + CARD_DATA_WRITES_CAP - n) % CARD_DATA_WRITES_CAP;
    // Keeps more than 512 bytes free for an entry of at most about 220 and the close. When a large
    // count runs into this limit, the newest writes are the ones left out, and count still shows
    // n.
    for (u32 i = 0; i < n && o.len < 65024; ++i) {
        const CardDataWriteRecord& r = ring[(first + i) % CARD_DATA_WRITES_CAP];
        o.put("%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
              "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
              i ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), r.address, r.value,
              static_cast<u32>(r.width), static_cast<u32>(r.card_state), static_cast<u32>(r.data_idx),
              static_cast<u32>(r.slot), r.last_store, r.guest_fn);
    }
    o.put("]}");
    text.send();
}

void handle_card_mgr_trace(int id, const char* line) {
    const u64 want = static_cast<u64>(card_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(k_card_mgr_trace_cap)));
    const bool newest = json_get_int(line, "newest", 0) != 0;
    const int before = json_get_int(line, "before", -1);
    const u64 total = s_card_mgr_trace_seq;
    const u64 oldest = total > k_card_mgr_trace_cap ? total - k_card_mgr_trace_cap : 0;
    // before is an exclusive upper bound for paging back: pass the lowest sequence number already
    // received. A value that is negative or not below total means the newest end.
    const u64 bound = before >= 0 && static_cast<u64>(before) < total ? static_cast<u64>(before) : total;
    // Compared as a sum because bound - want could wrap below zero. With oldest 0, bound 600 and
    // want 256 the window is 344 to 599. A bound at or before oldest leaves lo at oldest, and n
    // becomes 0.
    const u64 lo = bound > oldest + want ? bound - want : oldest;
    const u64 n = bound > lo ? bound - lo : 0;
    DebugReplyText text(static_cast<size_t>(n) * 688 + 256);
    if (!text.ok()) return card_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    bool first = true;
    for (u64 i = 0; i < n && o.room() >= 688; ++i) {
        // The same window either way; newest only reverses the order within it.
        const u64 seq = newest ? bound - 1 - i : lo + i;
        const DebugCardMgrRecord& r = s_card_mgr_trace[seq % k_card_mgr_trace_cap];
        if (r.seq != seq) continue;  // overwritten since
        card_mgr_entry(o, r, first);
        first = false;
    }
    o.put("]}");
    text.send();
}

void handle_card_mgr_clear(int id, const char*) {
    // Resetting the counter alone would already make the dump empty; zeroing also removes the old
    // records from their slots.
    std::memset(s_card_mgr_trace, 0, sizeof s_card_mgr_trace);
    s_card_mgr_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// The trace this names has no writer in this system: it always answers empty.
void handle_card_trace_dump(int id, const char* line) {
    const int count = card_clamp(json_get_int(line, "count", 200), 0, 65536);
    char scratch[32];
    // The address text itself is not used: the reply only tells whether either bound was given.
    const bool filtered = json_get_str(line, "addr_lo", scratch, sizeof scratch) ||
                          json_get_str(line, "addr_hi", scratch, sizeof scratch);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}\n", id,
                          count, filtered ? 1 : 0);
}
