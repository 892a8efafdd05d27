// The serial port and the two controller ports: registers and protocol counters, the byte and
// interrupt traces, the arming audit and the server's own pad overrides.
#include <cstdio>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"

namespace {

// Both bounds are inclusive, and lo is tested first. The handlers use it to keep a requested count
// inside the capacity of a ring.
int siocmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The newest n of a ring's records start here (n at most the capacity).
u32 siocmd_window_start(u32 index, u32 n, u32 cap) { return (index + cap - n % cap) % cap; }

// These words go into a reply without quotes, so they have to stay the two JSON literals.
const char* siocmd_bool(int v) { return v ? "true" : "false"; }

// Formats one controller port as a complete JSON object that handle_pad_status embeds in its
// reply. At its widest the text is under 140 characters, so it fits the 256-byte buffers there.
// snprintf would cut a longer one short and leave the JSON unclosed, so new fields need that size
// checked.
void siocmd_slot(char* out, size_t size, u32 port) {
    u8 sticks[4], negcon[3];
    sio_get_pad_sticks(port, sticks);
    sio_get_pad_negcon(port, negcon);
    const u8 type = sio_get_pad_analog(port);
    // The value is signed and wider than the 16 button bits. The mask below keeps the field at
    // four digits: -1 prints as 0xFFFF, not 0xFFFFFFFF.
    const i32 buttons = sio_get_pad_buttons_slot(port);
    std::snprintf(out, size,
                  "{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%d,\"sticks\":[%u,%u,%u,%u],"
                  "\"negcon\":[%u,%u,%u],\"mode_locked\":%s}",
                  static_cast<u32>(buttons) & 0xFFFFu, siocmd_bool(sio_get_pad_connected(port)),
                  siocmd_bool(type != PAD_TYPE_DIGITAL), type, sticks[0], sticks[1], sticks[2], sticks[3], negcon[0],
                  negcon[1], negcon[2], siocmd_bool(sio_get_pad_mode_locked(port)));
}

}  // namespace

// A ring shared with the window handlers, which expect the record with sequence number s in slot s
// % k_sio_ctrl_reg_trace_cap.
DebugSioCtrlRegRecord s_sio_ctrl_reg_trace[k_sio_ctrl_reg_trace_cap];
// Counts the records ever written, not those still held. The readers derive both the number
// available and the oldest slot from it, so there is no separate write index.
u64 s_sio_ctrl_reg_trace_seq = 0;

// Takes no arguments and answers with a single object. The counters are cast to int because the
// format prints them with %d, and an argument that does not match its conversion is undefined
// behaviour.
void handle_sio_state(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\","
                          "\"pad_buttons\":\"0x%04X\",\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,"
                          "\"mc_read_done\":%d,\"mc_last_caller\":\"0x%08X\",\"mc_aborts\":%d,\"mc_abort_state\":%d,"
                          "\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%d,\"tx_writes\":%d,\"tx_gated\":%d,"
                          "\"last_ctrl_on_tx\":\"0x%04X\"}",
                          id, sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data(), sio_get_pad_buttons(),
                          static_cast<int>(sio_get_mc_probe_count()), static_cast<int>(sio_get_mc_ack_count()),
                          static_cast<int>(sio_get_mc_cmd_count()), static_cast<int>(sio_get_mc_read_count()),
                          static_cast<int>(sio_get_mc_read_done()), sio_get_mc_last_caller(),
                          static_cast<int>(sio_get_mc_abort_count()), static_cast<int>(sio_get_mc_abort_state()),
                          sio_get_mc_abort_ctrl() & 0xFFFFu, static_cast<int>(sio_get_mc_max_state()),
                          static_cast<int>(sio_get_tx_writes()), static_cast<int>(sio_get_tx_gated()),
                          sio_get_last_ctrl_on_tx());
}

// The two port objects are formatted first, then inserted with a bare %s, since they are already
// JSON and must not be quoted. The rest comes from the override and host-layer variables that are
// shared with the input code.
void handle_pad_status(int id, const char*) {
    char slot0[256], slot1[256];
    siocmd_slot(slot0, sizeof slot0, 0);
    siocmd_slot(slot1, sizeof slot1, 1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",\"slot0\":%s,\"slot1\":%s,\"override\":%d,"
                          "\"override_frames\":%d,\"override_pad_type\":%d,\"override_p2\":%d,\"override_p2_frames\":%d,"
                          "\"override_axes\":[%u,%u,%u,%u],\"override_axes_valid\":%s,\"host_layer\":%s,"
                          "\"host_buttons\":\"0x%04X\",\"host_axes\":[%u,%u,%u,%u],\"host_lt\":%u,\"host_rt\":%u}",
                          id, sio_get_pad_buttons(), slot0, slot1, s_input_override, s_input_frames, s_pad_type_override,
                          s_input_override_p2, s_input_frames_p2, s_axis_st[0], s_axis_st[1], s_axis_st[2], s_axis_st[3],
                          siocmd_bool(s_axis_override), siocmd_bool(s_host_layer), s_host_buttons, s_host_axes[0],
                          s_host_axes[1], s_host_axes[2], s_host_axes[3], s_host_lt, s_host_rt);
}

// Sends the newest records, oldest of them first, as a head, one piece per entry and a tail. The
// count goes out in the head, so n has to be final before the first send.
void handle_sio_trace(int id, const char* line) {
    const SioTraceRecord* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_trace(&ring, &index);
    const u32 cap = SIO_TRACE_CAP;
    // A count of zero or less becomes 1 and a large one becomes the capacity. The next line then
    // lowers n to the total, so an empty trace still yields 0 entries.
    u32 n = static_cast<u32>(siocmd_clamp(json_get_int(line, "count", 64), 1, static_cast<int>(cap)));
    if (n > total) n = total;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%d,\"entries\":[", id, total, static_cast<int>(n));
    // The index is taken as the slot after the newest record. With a capacity of 64, index 5 and n
    // 8 the start is (5 + 64 - 8) % 64 = 61, and the loop visits 61 to 63, then 0 to 4. When n
    // equals the capacity the start is the index itself, the oldest slot.
    const u32 start = siocmd_window_start(index, n, cap);
    // A null ring skips the entries, yet the array is still closed below and the reply stays valid
    // JSON.
    for (u32 i = 0; ring && i < n; ++i) {
        const SioTraceRecord& r = ring[(start + i) % cap];
        if (i) debug_server_send_fmt(",");
        debug_server_send_fmt("{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,\"dev_pre\":%d,"
                              "\"dev_post\":%d,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,\"irq_cd\":%d,\"in_exc\":%d,"
                              "\"ctr\":%d,\"sr\":\"0x%08X\",\"slot0\":%d,\"slot1\":%d}",
                              r.seq, r.sent, r.received, r.card_state_before, r.card_state_after, r.active_before,
                              r.answered_by, r.ctrl, r.guest_fn, r.abort_counted, r.countdown, r.in_exception,
                              r.guest_byte_7514, r.guest_sr, r.parked_state[0], r.parked_state[1]);
    }
    debug_server_send_fmt("]}\n");
}

// Works like handle_sio_trace with an optional source filter. The filter runs inside the chosen
// window and does not reach further back for more matches: with count 64 and src 2, if 10 of the
// newest 64 records are pad interrupts, the reply has shown 64 and emitted 10.
void handle_sio_irq_dump(int id, const char* line) {
    const SioIrqRecord* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_irq_ring(&ring, &index);
    const u32 cap = SIO_IRQ_TRACE_CAP;
    u32 n = static_cast<u32>(siocmd_clamp(json_get_int(line, "count", 64), 1, static_cast<int>(cap)));
    if (n > total) n = total;
    const int src = json_get_int(line, "src", -1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%d,\"src_filter\":%d,\"entries\":[", id, total,
                          static_cast<int>(n), src);
    const u32 start = siocmd_window_start(index, n, cap);
    int emitted = 0;
    for (u32 i = 0; ring && i < n; ++i) {
        const SioIrqRecord& r = ring[(start + i) % cap];
        // A negative src, the default, lets every source through.
        if (src >= 0 && r.source != src) continue;
        // The comma depends on the entries already sent, not on i, because filtered records would
        // otherwise leave a comma at the front of the array.
        if (emitted++) debug_server_send_fmt(",");
        debug_server_send_fmt("{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,"
                              "\"active_device\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,"
                              "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
                              r.seq, r.source == 1 ? "card" : r.source == 2 ? "pad" : "unknown", r.slot, r.delay, r.byte_seq,
                              r.card_state, r.active_device, r.ctrl & 0xFFFFu, r.guest_fn, r.guest_byte_7514,
                              r.i_stat_before, r.i_stat_after);
    }
    // The number that passed the filter is known only after the loop, so it follows the array
    // instead of standing in the head.
    debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// Keeps the reply shape of a trace, with zero totals and an empty array, whatever the request
// holds.
void handle_sio_pc_trace(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
    debug_server_send_fmt("]}\n");
}

void handle_sio_burst_stats(int id, const char*) {
    SioBurstStats b;
    sio_get_burst_stats(&b);
    // The port keeps no burst loop statistics: the record is all zero, and so is the reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,\"break_idle\":0,"
                          "\"break_mode_clear\":0,\"break_capped\":0,\"fires_in_burst\":0,\"last_iters\":0,"
                          "\"last_break_reason\":\"n/a\"}\n",
                          id, static_cast<unsigned long long>(b.bursts), static_cast<unsigned long long>(b.bytes),
                          static_cast<unsigned long long>(b.longest));
}

void handle_sio_arm_audit(int id, const char*) {
    // Three groups of seven words, in the order card, pad, none. The size, the factor 7 below and
    // the names array have to change together.
    u32 a[21];
    sio_get_card_arm_audit(a);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
                          sio_get_card_arm_countdown_after());
    const char* names[3] = {"card", "pad", "none"};
    for (int d = 0; d < 3; ++d) {
        // Group d starts at word 7 * d, so the pad's counters are a[7] to a[10] and its last three
        // register values a[11] to a[13].
        const u32* o = a + 7 * d;
        debug_server_send_fmt("%s\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,\"ctrl_last\":\"0x%04X\","
                              "\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
                              d ? "," : "", names[d], o[0], o[1], o[2], o[3], o[4] & 0xFFFFu, o[5] & 0xFFFFu, o[6] & 0xFFFFu);
    }
    debug_server_send_fmt("}}\n");
}

// The records and the sequence have to be reset together. With the sequence left standing, the
// window handlers would go on counting the zeroed slots as available and send them as real
// entries.
void handle_sio_ctrl_reg_clear(int id, const char*) {
    std::memset(s_sio_ctrl_reg_trace, 0, sizeof s_sio_ctrl_reg_trace);
    s_sio_ctrl_reg_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}
