// Windows cut out of the serial port's traces around one byte: the bytes exchanged, the
// interrupts the port raised and the control-register writes (a trace nothing records here), and
// the PC window, which has no recorder either. Each head, entry, separator and tail is a line of
// its own.
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"

namespace {

using ull = unsigned long long;

// Call it before any part of a reply has gone out, since it sends a whole object. It returns void,
// so a handler can fail and leave in one return statement. The text is not escaped and must
// contain no quotes or backslashes.
void siowin_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// Any source other than 1 or 2 is shown as unknown, so the entry is still sent.
const char* siowin_source(u8 src) { return src == 1 ? "card" : src == 2 ? "pad" : "unknown"; }

// The inclusive byte-sequence bounds around `at`: `before` under it (none below 0), `after` over it.
void siowin_bounds(i64 at, int before, int after, i64* lo, i64* hi) {
    // A negative span counts as zero, so the range always includes the byte itself. With before 8
    // and after 16, byte 100 gives 92 to 116 and byte 5 gives 0 to 21. The 64-bit sums cannot
    // overflow for int arguments.
    if (before < 0) before = 0;
    *lo = before >= at ? 0 : at - before;
    *hi = after < 0 ? at : at + after;
}

// Shared by the window and the plain trace, so both give entries of the same shape. The caller
// says whether this is the first entry sent, which decides the leading comma.
void siowin_ctrl_entry(const DebugSioCtrlRegRecord& r, bool first) {
    debug_server_send_fmt("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"value\":\"0x%08X\",\"byte_seq\":%u,"
                          "\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
                          "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\","
                          "\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"width\":%u,\"in_exc\":%u,"
                          "\"ctr\":%u}",
                          first ? "" : ",", static_cast<ull>(r.seq), r.pc, r.func, r.value, r.byte_seq, r.cpu_pc, r.ra,
                          r.sp, r.v0, r.v1, r.a0, r.a1, r.a2, r.a3, r.sr, r.epc, r.istat, r.imask, r.width, r.in_exc,
                          r.ctr);
}

// The ring holds as many records as were written until it is full, and its capacity from then on.
u64 siowin_ctrl_available() {
    return s_sio_ctrl_reg_trace_seq < k_sio_ctrl_reg_trace_cap ? s_sio_ctrl_reg_trace_seq : k_sio_ctrl_reg_trace_cap;
}

}  // namespace

// Finds records by position: sequence number s lives in slot s % SIO_TRACE_CAP, so only the
// requested range is visited and not the whole ring.
void handle_sio_trace_window(int id, const char* line) {
    const int seq = json_get_int(line, "seq", -1);
    // The default of -1 makes an absent seq and a negative one fail alike, before the head is
    // sent.
    if (seq < 0) return siowin_fail(id, "missing seq");
    const int before = json_get_int(line, "before", 8), after = json_get_int(line, "after", 16);
    const SioTraceRecord* ring = nullptr;
    const u32 total = sio_get_trace(&ring, nullptr);
    // The lowest sequence number that can still be in the ring. With a capacity of 1000 and a
    // total of 2500 it is 1500.
    const u32 oldest = total > SIO_TRACE_CAP ? total - SIO_TRACE_CAP : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%u,\"seq\":%d,\"entries\":[", id, total, oldest,
                          seq);
    int emitted = 0;
    if (ring && total > 0) {
        const i64 b = before < 0 ? 0 : before;
        // Widened before the addition, so a seq near the int limit plus after does not overflow.
        i64 end = after < 0 ? seq : static_cast<i64>(seq) + after;
        // The newest record is total - 1. If seq lies far past it, start ends up above end and the
        // reply is an empty array: total 100, seq 200 and before 8 give 192 to 99.
        if (end > static_cast<i64>(total) - 1) end = static_cast<i64>(total) - 1;
        // Never starts below the oldest record held. With oldest 1500, seq 1505 and before 8 the
        // wanted start is 1497, so 1500 is used.
        i64 start = b < seq && seq - b >= static_cast<i64>(oldest) ? seq - b : oldest;
        for (i64 s = start; s <= end; ++s) {
            const SioTraceRecord& r = ring[static_cast<u64>(s) % SIO_TRACE_CAP];
            // A slot counts only if it carries the sequence number expected there, which keeps a
            // record from another lap of the ring out of the window.
            if (r.seq != static_cast<u32>(s)) continue;
            if (emitted++) debug_server_send_fmt(",");
            debug_server_send_fmt("{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,"
                                  "\"dev_pre\":%d,\"dev_post\":%d,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,"
                                  "\"irq_cd\":%d,\"in_exc\":%d,\"ctr\":%d,\"sr\":\"0x%08X\",\"slot0\":%d,\"slot1\":%d}",
                                  r.seq, r.sent, r.received, r.card_state_before, r.card_state_after, r.active_before,
                                  r.answered_by, r.ctrl, r.guest_fn, r.abort_counted, r.countdown, r.in_exception,
                                  r.guest_byte_7514, r.guest_sr, r.parked_state[0], r.parked_state[1]);
        }
    }
    debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// An interrupt's place in the ring says nothing about the byte it belongs to, so all the held
// records are scanned and matched on their byte_seq. The range and the optional source filter must
// both accept a record.
void handle_sio_irq_window(int id, const char* line) {
    const int byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return siowin_fail(id, "missing byte_seq");
    const int src = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    const u32 total = sio_get_irq_ring(&ring, nullptr);
    const u32 available = total < SIO_IRQ_TRACE_CAP ? total : SIO_IRQ_TRACE_CAP;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%d,\"src_filter\":%d,"
                          "\"entries\":[",
                          id, total, available, byte_seq, src);
    i64 lo = 0, hi = 0;
    siowin_bounds(byte_seq, json_get_int(line, "before", 8), json_get_int(line, "after", 16), &lo, &hi);
    int emitted = 0;
    for (u32 i = 0; ring && i < available; ++i) {
        // Starts at the oldest record held: total 2500 and capacity 1000 give slot 1500 % 1000 =
        // 500. The sum is made in 64 bits so that it cannot wrap before the remainder is taken.
        const SioIrqRecord& r = ring[(static_cast<u64>(total - available) + i) % SIO_IRQ_TRACE_CAP];
        if (static_cast<i64>(r.byte_seq) < lo || static_cast<i64>(r.byte_seq) > hi) continue;
        if (src >= 0 && r.source != src) continue;
        if (emitted++) debug_server_send_fmt(",");
        debug_server_send_fmt("{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,"
                              "\"active_device\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,"
                              "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
                              r.seq, siowin_source(r.source), r.slot, r.delay, r.byte_seq, r.card_state, r.active_device,
                              r.ctrl, r.guest_fn, r.guest_byte_7514, r.i_stat_before, r.i_stat_after);
    }
    debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// The same scan by byte_seq over the control-register ring, without a source filter. Before the
// first record, or after a clear, available is 0 and the array is empty.
void handle_sio_ctrl_reg_window(int id, const char* line) {
    const int byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return siowin_fail(id, "missing byte_seq");
    const u64 total = s_sio_ctrl_reg_trace_seq, available = siowin_ctrl_available();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id,
                          static_cast<ull>(total), static_cast<ull>(available), byte_seq);
    i64 lo = 0, hi = 0;
    siowin_bounds(byte_seq, json_get_int(line, "before", 8), json_get_int(line, "after", 16), &lo, &hi);
    int emitted = 0;
    for (u64 i = 0; i < available; ++i) {
        const DebugSioCtrlRegRecord& r = s_sio_ctrl_reg_trace[(total - available + i) % k_sio_ctrl_reg_trace_cap];
        if (static_cast<i64>(r.byte_seq) < lo || static_cast<i64>(r.byte_seq) > hi) continue;
        // Only accepted records advance emitted, so the first one sent gets no comma even when
        // earlier ones were skipped.
        siowin_ctrl_entry(r, emitted++ == 0);
    }
    debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// Sends the newest records regardless of byte. Unlike the serial trace, a count of 0 or less is
// honoured as none, which returns just the totals.
void handle_sio_ctrl_reg_trace(int id, const char* line) {
    int count = json_get_int(line, "count", 200);
    count = count < 0 ? 0 : count > static_cast<int>(k_sio_ctrl_reg_trace_cap) ? static_cast<int>(k_sio_ctrl_reg_trace_cap)
                                                                               : count;
    const u64 total = s_sio_ctrl_reg_trace_seq, available = siowin_ctrl_available();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                          static_cast<ull>(total), static_cast<ull>(available));
    // Never more than the ring holds, so total - n below cannot go under zero. With 300 records
    // held out of 300 and count 200, the loop covers records 100 to 299, oldest first.
    const u64 n = available < static_cast<u64>(count) ? available : static_cast<u64>(count);
    for (u64 i = 0; i < n; ++i) siowin_ctrl_entry(s_sio_ctrl_reg_trace[(total - n + i) % k_sio_ctrl_reg_trace_cap], i == 0);
    debug_server_send_fmt("]}\n");
}

// Still insists on byte_seq, so a bad request fails here as in the other windows. A good one gets
// zero totals and an empty array.
void handle_sio_pc_window(int id, const char* line) {
    const int byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return siowin_fail(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id,
                          0ull, 0ull, byte_seq);
    debug_server_send_fmt("],\"emitted\":%d}\n", 0);
}
