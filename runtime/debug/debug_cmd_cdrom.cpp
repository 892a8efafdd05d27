// The CD-ROM drive's state, event trace, command and sector histories and last sector; its
// sector timing, read bursts, instant-load limit and DMA read log; the disc tray and the host's
// load pacing. The drive and the tray own all of it; these read and format it.
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/dma.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/runtime_diag.h"

namespace {

using ull = unsigned long long;

void cdcmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }
void cdcmd_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }
int cdcmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A negative bound leaves that side open: lo 100 with hi -1 accepts frame 100 and later, and two
// negative bounds accept every frame.
bool cdcmd_frame_in(int frame, int lo, int hi) { return (lo < 0 || frame >= lo) && (hi < 0 || frame <= hi); }

// Case matters in these codes: 'S' is a sector and 's' a skipped one, 'D' is dma and 'd' a cdda
// sector, 'F' a fired interrupt and 'f' a masked one.
const char* cdcmd_trace_kind(u8 k) {
    switch (k) {
        case 'A': return "xa_audio";
        case 'C': return "cmd";
        case 'D': return "dma";
        case 'F': return "fire_irq";
        case 'I': return "set_irq";
        case 'N': return "init";
        case 'O': return "overwrite";
        case 'P': return "int1_lost";
        case 'R': return "read";
        case 'S': return "sector";
        case 'W': return "write";
        case 'X': return "xa_unsupported";
        case 'a': return "xa_skip";
        case 'd': return "cdda_sector";
        case 'f': return "irq_masked";
        case 's': return "sector_skip";
        default: return "unknown";
    }
}

// Bytes as lower-case hex pairs while more than 3 bytes of the buffer remain.
void cdcmd_hex(TextOut& o, const u8* bytes, u32 n) {
    static const char digits[] = "0123456789abcdef";
    // A pair takes two bytes and the terminator one, so output that runs out of room is cut after
    // a whole pair and stays terminated. Callers get no sign of the cut.
    for (u32 i = 0; i < n && o.room() > 3; ++i) {
        o.buf[o.len++] = digits[bytes[i] >> 4];
        o.buf[o.len++] = digits[bytes[i] & 15];
    }
    o.buf[o.len] = '\0';
}

// limit is a position in the reply buffer, compared with o.len before an item is written; it is
// not a number of items. An item takes up to 7 characters with its comma, and both brackets are
// attempted regardless, so n = 0 gives "[]".
void cdcmd_hex2_list(TextOut& o, const u8* bytes, int n, int limit) {
    o.put("[");
    for (int i = 0; i < n && o.len < limit; ++i) o.put("%s\"0x%02X\"", i ? "," : "", bytes[i]);
    o.put("]");
}

}  // namespace

// ---- Drive state and traces ----

void handle_cdrom_state(int id, const char*) {
    CdromDebugState s;
    cdrom_debug_snapshot(&s);
    // A negative position counts as 0 when deciding whether data is available, but the reply
    // prints the raw value: position -1 with length 2048 gives sector_available 1 and
    // sector_read_pos -1.
    const int pos = s.fifo_pos < 0 ? 0 : s.fifo_pos;
    // The two read_hold members are constant zeros in the text and have no arguments. Other values
    // are matched to the format by position, so a member added or removed needs the same change in
    // the argument list; the 64-bit ones are cast to fit %llu.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
        "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param_count\":%d,\"response_read\":%d,"
        "\"response_count\":%d,\"sector_available\":%d,\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,"
        "\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\",\"read_delay\":%d,\"read_hold_cycles\":0,\"read_hold_events\":0,"
        "\"int1_pended\":%llu,\"int1_lost\":%llu,\"int1_pending_now\":%u,\"accel_consumer_waits\":%llu,"
        "\"accel_consumer_wait_cycles\":%llu,\"ring_starved\":%llu,\"ring_dropped\":%llu,\"filter_file\":%u,"
        "\"filter_channel\":%u,\"muted\":%u,\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,"
        "\"delay\":%d,\"phase\":%d},\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\","
        "\"have_raw\":%u},\"i_stat\":\"0x%08X\"}",
        id, static_cast<ull>(s.trace_seq), s.disc_present, s.index, s.stat, s.request, s.irq_enable, s.irq_flag, s.mode,
        s.param_count, s.response_read, s.response_count, pos < s.fifo_len ? 1 : 0, s.fifo_pos, s.fifo_len, s.reading,
        s.read_min, s.read_sec, s.read_sect, s.read_cmd, s.read_delay, static_cast<ull>(s.int1_pended),
        static_cast<ull>(s.int1_lost), s.parked_int1, static_cast<ull>(s.accel_waits), static_cast<ull>(s.accel_wait_cycles),
        static_cast<ull>(s.ring_starved), static_cast<ull>(s.ring_dropped), s.filter_file, s.filter_channel, s.muted,
        s.setloc_min, s.setloc_sec, s.setloc_sect, s.pending_cmd, s.pending_active, s.pending_cycles, s.pending_issued,
        s.last_sector_lba, s.last_sector_size, static_cast<u32>(s.last_sector_frame), s.last_sector_mode,
        s.last_sector_raw, s.i_stat);
}

// Takes the newest count records first and applies the frame range inside that window, printing
// oldest first. A range that lies further back can therefore come out empty although the ring
// still holds matching records; a larger count reaches them.
void handle_cdrom_trace_dump(int id, const char* line) {
    const CdTraceRecord* ring = nullptr;
    const u64 total = cdrom_debug_get_trace(&ring), cap = k_cdrom_trace_capacity;
    const u64 oldest = total > cap ? total - cap : 0;
    const int count = cdcmd_clamp(json_get_int(line, "count", 256), 1, static_cast<int>(cap));
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    u64 start = 0;
    // With total 1000 and count 256 the walk starts at sequence 744. When count covers everything
    // written, it starts at 0.
    if (static_cast<u64>(count) < total) start = total - count > oldest ? total - count : oldest;
    DebugReplyText text(static_cast<size_t>(count) * 640 + 256);
    if (!text.ok()) return cdcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    int emitted = 0;
    // The buffer has count * 640 + 256 bytes, so an entry begins only with more than 640 left,
    // enough for the longest one and the closing text. For count 1 that means 896 bytes and a
    // limit of 256, which the head stays under.
    for (u64 s = start; s < total && o.len < count * 640 - 384; ++s) {
        const CdTraceRecord& r = ring[s % cap];
        // A slot whose stored number differs from s does not hold the record expected there and is
        // passed over. The frame filter shares the test, which is why commas depend on emitted and
        // not on s.
        if (r.seq != s || !cdcmd_frame_in(static_cast<int>(r.frame), frame_lo, frame_hi)) continue;
        o.put("%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,\"func\":\"0x%08X\","
              "\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
              "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param\":%u,\"resp_read\":%u,"
              "\"resp_count\":%u,\"sector_avail\":%u,\"sector_pos\":%d,\"sector_size\":%d,\"pending_cmd\":\"0x%02X\","
              "\"pending\":%u,\"pending_delay\":%d,\"reading\":%u,\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
              emitted ? "," : "", static_cast<ull>(r.seq), cdcmd_trace_kind(r.kind), static_cast<u32>(r.arg),
              static_cast<u32>(r.value), r.flag, r.func_addr, r.store_pc, r.frame, r.i_stat, r.index_reg, r.stat_reg,
              r.request_reg, r.irq_enable, r.irq_flag, r.mode_reg, r.param_count, r.response_read, r.response_count,
              r.fifo_unread, r.fifo_pos, r.fifo_len, r.pending_cmd, r.pending_active, r.pending_cycles, r.reading,
              r.read_cmd, r.read_delay);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

void handle_cdrom_trace_clear(int id, const char*) {
    cdrom_debug_clear_trace();
    cdcmd_ok(id);
}

// Unlike the trace dump, this walks from the newest record back and counts only matches. A frame
// range is searched through the whole kept history until count entries are found, and the reply
// lists the newest first.
void handle_cdrom_command_history(int id, const char* line) {
    const CdCommandRecord* ring = nullptr;
    const u64 total = cdrom_debug_get_command_history(&ring), cap = k_cdrom_command_history_capacity;
    const u64 oldest = total > cap ? total - cap : 0;
    const int count = cdcmd_clamp(json_get_int(line, "count", 128), 1, static_cast<int>(cap));
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    DebugReplyText text(static_cast<size_t>(count) * 800 + 256);
    if (!text.ok()) return cdcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    int emitted = 0;
    // s stays one above the record being read, so the unsigned counter can stop at oldest without
    // passing below zero: with total 5 and oldest 0 it runs from 5 to 1 and reads records 4 to 0.
    // The length test leaves more than 800 bytes for the entry.
    for (u64 s = total; s > oldest && emitted < count && o.len < count * 800 - 544; --s) {
        const CdCommandRecord& r = ring[(s - 1) % cap];
        if (r.seq != s - 1 || !cdcmd_frame_in(static_cast<int>(r.frame), frame_lo, frame_hi)) continue;
        // 'C' marks a command that was executed and 'Q' one that was queued.
        const char* kind = r.kind == 'C' ? "exec" : r.kind == 'Q' ? "queued" : "unknown";
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\",\"param_count\":%u,\"params\":",
              emitted ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), r.frame, kind, r.command,
              r.param_count);
        // At most 16 parameter bytes are read from the record, while param_count above is printed
        // as stored. The last argument is a buffer position 96 bytes before the end, not a length
        // for this list.
        cdcmd_hex2_list(o, r.params, r.param_count < 16 ? r.param_count : 16, count * 800 + 160);
        o.put(",\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\","
              "\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\",\"reading\":%u,\"pending_cmd\":\"0x%02X\","
              "\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\","
              "\"response\":",
              r.stat, r.request, r.irq_enable, r.irq_flag, r.mode, r.setloc_min, r.setloc_sec, r.setloc_sect, r.read_min,
              r.read_sec, r.read_sect, r.read_cmd, r.reading, r.pending_cmd, r.pending_active, r.queued_cmd,
              r.queued_valid, r.func_addr, r.store_pc, r.i_stat);
        // Limited to 16 bytes in the same way. The stop position lies further on than the one for
        // the parameters because the registers have been written in between.
        cdcmd_hex2_list(o, r.response, r.response_count < 16 ? r.response_count : 16, count * 800 + 240);
        o.put("}");
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

void handle_cdrom_command_history_clear(int id, const char*) {
    cdrom_debug_clear_command_history();
    cdcmd_ok(id);
}

// Searches from the newest sector back and counts matches only, so an LBA filter covers the whole
// kept history and lists the latest read of that sector first.
void handle_cdrom_sector_history(int id, const char* line) {
    const CdSectorRecord* ring = nullptr;
    const u64 total = cdrom_debug_get_sector_history(&ring), cap = k_cdrom_sector_history_capacity;
    const u64 oldest = total > cap ? total - cap : 0;
    const int count = cdcmd_clamp(json_get_int(line, "count", 64), 1, static_cast<int>(cap));
    u32 lba = 0;
    // Whether the field was found decides the filter, not its value, so LBA 0 can be asked for. It
    // goes through debug_field_hex, unlike count, which is read by json_get_int.
    const bool by_lba = debug_field_hex(line, "lba", &lba);
    DebugReplyText text(static_cast<size_t>(count) * 760 + 256);
    if (!text.ok()) return cdcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(oldest));
    int emitted = 0;
    // The buffer ends 760 bytes beyond this limit, which is the share planned for one entry with
    // its hex data.
    for (u64 s = total; s > oldest && emitted < count && o.len < count * 760 - 504; --s) {
        const CdSectorRecord& r = ring[(s - 1) % cap];
        if (r.seq != s - 1 || (by_lba && r.lba != static_cast<i32>(lba))) continue;
        o.put("%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,\"raw_mode\":\"0x%02X\","
              "\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\",\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,"
              "\"xa_audio_delivered\":%u,\"skip_reason\":%u,\"bytes_len\":%u,\"hex\":\"",
              emitted ? "," : "", static_cast<ull>(r.seq), r.lba, r.length, r.frame, r.mode_reg, r.raw_available, r.mode,
              r.file, r.channel, r.submode, r.coding, r.delivered, r.xa_decoded, r.filtered, r.kept);
        // kept is cut to the size of the stored array so that the dump cannot read beyond it;
        // bytes_len shows the value as recorded.
        cdcmd_hex(o, r.data, r.kept < sizeof r.data ? r.kept : sizeof r.data);
        o.put("\"}");
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

void handle_cdrom_sector_history_clear(int id, const char*) {
    cdrom_debug_clear_sector_history();
    cdcmd_ok(id);
}

// Copies out part of the last sector, then builds the reply from the count actually copied. No
// upper limit is put on offset here, and a copy of 0 bytes is still answered with ok, an empty hex
// string and the sector's details.
void handle_cdrom_sector_dump(int id, const char* line) {
    const int len = cdcmd_clamp(json_get_int(line, "len", 128), 1, 2340);
    int offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    u8* bytes = static_cast<u8*>(std::malloc(static_cast<size_t>(len)));
    if (!bytes) return cdcmd_fail(id, "oom");
    CdLastSectorInfo meta;
    // Fills meta as well as the bytes, so it has to run before the reply is sized and its head is
    // formatted.
    const u32 copied = cdrom_debug_copy_last_sector(static_cast<u32>(offset), static_cast<u32>(len), bytes, &meta);
    // Two digits per byte plus 512 for the head and the close: the largest request, 2340 bytes,
    // needs 4680 + 512 = 5192.
    DebugReplyText text(static_cast<size_t>(copied) * 2 + 512);
    if (!text.ok()) {
        std::free(bytes);
        return cdcmd_fail(id, "oom");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},\"last\":{\"lba\":%d,\"size\":%d,"
          "\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%d,\"len\":%u,\"hex\":\"",
          id, meta.fifo_unread, meta.fifo_pos, meta.fifo_len, meta.lba, meta.size, static_cast<u32>(meta.frame), meta.mode,
          meta.raw_available, offset, copied);
    cdcmd_hex(o, bytes, copied);
    o.put("\"}");
    // The digits are already in the reply's own buffer, so the raw bytes can go before it is sent.
    // The out-of-memory return above frees them too.
    std::free(bytes);
    text.send();
}

// ---- Timing, bursts, instant loads and the DMA read log ----

void handle_cdrom_timing(int id, const char* line) {
    // Runs before the statistics are read, so a request with reset 1 gets the figures as they
    // stand after the reset.
    if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
    char stats[2048];
    // The statistics are spliced in as bare members after "ok". If none were produced, the empty
    // string also suppresses the comma, and the reply remains valid JSON.
    if (cdrom_timing_stats_json(stats, sizeof stats) <= 0) stats[0] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, stats[0] ? "," : "", stats);
}

// Looks at the newest tail records and filters them by LBA, so fewer than tail may come back.
// Entries are sent as they are formatted, which is why there is no reply buffer to size.
void handle_cdrom_timing_dump(int id, const char* line) {
    const int tail = cdcmd_clamp(json_get_int(line, "tail", 1024), 1, static_cast<int>(k_cdrom_timing_capacity));
    const int lba_lo = json_get_int(line, "lba_lo", -1), lba_hi = json_get_int(line, "lba_hi", -1);
    const u64 total = cdrom_timing_total();
    const u64 start = static_cast<u64>(tail) < total ? total - tail : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    int emitted = 0;
    for (u64 s = start; s < total; ++s) {
        CdTimingRecord r;
        // A record that can no longer be fetched is skipped, not treated as the end. The comma
        // follows emitted, so gaps leave the list well formed.
        if (!cdrom_timing_record(s, &r)) continue;
        if ((lba_lo >= 0 && r.lba < lba_lo) || (lba_hi >= 0 && r.lba > lba_hi)) continue;
        // The last six members unpack flags from bit 0 upward: data, dma, pended, lost, irq_armed,
        // intc_seen. A value of 0x13 has bits 0, 1 and 4 set, so data, dma and irq_armed print as
        // 1 and the others as 0.
        debug_server_send_fmt("%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,"
                              "\"intc\":%llu,\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,\"intc_seen\":%u}",
                              emitted++ ? "," : "", static_cast<ull>(r.seq), r.lba, static_cast<u32>(r.frame),
                              static_cast<ull>(r.due_cycle), static_cast<ull>(r.service_cycle), static_cast<ull>(r.arm_cycle),
                              static_cast<ull>(r.exposure_cycle), r.flags & 1u, (r.flags >> 1) & 1u, (r.flags >> 2) & 1u,
                              (r.flags >> 3) & 1u, (r.flags >> 4) & 1u, (r.flags >> 5) & 1u);
    }
    debug_server_send_fmt("]}\n");
}

void handle_cdrom_bursts(int id, const char* line) {
    const int count = cdcmd_clamp(json_get_int(line, "count", 32), 1, static_cast<int>(k_cdrom_burst_capacity));
    // Sized for the full capacity, and count was clamped to that same constant, so the request
    // passed on cannot exceed the array.
    CdReadBurst bursts[k_cdrom_burst_capacity];
    const int n = cdrom_get_bursts(bursts, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                          static_cast<u32>(cdrom_get_burst_total()), cdrom_get_instant_rate());
    for (int i = 0; i < n; ++i) {
        const CdReadBurst& b = bursts[i];
        // Both end frames belong to the burst, hence the + 1: frames 100 to 159 count as 60, and a
        // burst within one frame counts as 1.
        debug_server_send_fmt("%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,\"rate\":%u,"
                              "\"divisor\":%u}",
                              i ? "," : "", b.first_frame, b.last_frame, b.last_frame - b.first_frame + 1,
                              static_cast<ull>(b.last_tick - b.first_tick), b.sectors, b.rate, b.divisor);
    }
    debug_server_send_fmt("]}\n");
}

void handle_cdrom_instant_rate(int id, const char* line) {
    const int n = json_get_int(line, "n", 0);
    // Zero, a negative number or a missing field changes nothing and just queries. The reply reads
    // the rate back, so it shows what is in force and not what was asked for.
    if (n > 0) cdrom_set_instant_rate(n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

void handle_cd_overwrite(int id, const char*) {
    // The first and last blocks are printed even when no overwrite has been counted, so read them
    // only if overwrites is above 0.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u},"
                          "\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}\n",
                          id, g_cd_overwrite_count, g_cd_overwrite_first_prev, g_cd_overwrite_first_new,
                          g_cd_overwrite_first_frame, g_cd_overwrite_last_prev, g_cd_overwrite_last_new,
                          g_cd_overwrite_last_frame);
}

// Picks a window of the newest log entries, at most 65536, then drops those with a negative LBA or
// outside the range. count in the head is the size of that window, not the number of entries sent.
void handle_cd_read_log(int id, const char* line) {
    const int tail = json_get_int(line, "tail", 256);
    const int lba_lo = json_get_int(line, "lba_lo", -1), lba_hi = json_get_int(line, "lba_hi", -1);
    const int max_entries = json_get_int(line, "max_entries", 65536);
    const u32 total = cd_dma_log_get_total();
    u32 count = total < 65536u ? total : 65536u;
    if (static_cast<u32>(tail) < count) count = static_cast<u32>(tail);  // a negative tail does not limit
    // With total 70000 and tail 256 the walk covers entries 69744 to 69999. A tail of 0 makes
    // start equal total, and the list is empty.
    const u32 start = count < total ? total - count : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%d,\"entries\":[", id, total, static_cast<int>(count));
    int emitted = 0;
    for (u32 i = start; i < total; ++i) {
        i32 lba;
        u32 dest, size;
        cd_dma_log_get_entry(i, &lba, &dest, &size);
        if (lba < 0) continue;
        // The walk goes from old to new, so reaching max_entries drops the newest matches; use a
        // smaller tail to see those. Zero or a negative limit gives an empty list.
        if (emitted >= max_entries) break;
        if ((lba_lo >= 0 && lba < lba_lo) || (lba_hi >= 0 && lba > lba_hi)) continue;
        debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", emitted++ ? "," : "", lba, dest, size);
    }
    debug_server_send_fmt("]}\n");
}

// ---- Disc tray and load pacing ----

void handle_cd_reinsert(int id, const char*) {
    const int result = psx_disc_tray_cycle(0, k_tray_debug_reinsert);
    // has_disc is asked after the tray call, so it describes the state the cycle left behind, also
    // when the result was not k_tray_ok.
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"has_disc\":%s}", id, result == k_tray_ok ? "true" : "false",
                          cdrom_has_disc() ? "true" : "false");
}

void handle_disc_select(int id, const char* line) {
    const int n = json_get_int(line, "n", 0);
    const int count = cdrom_disc_roster_count();
    if (count <= 0) return cdcmd_fail(id, "no multi-disc roster registered");
    // n = 0, also the default, only lists the discs and leaves the tray alone; another number is
    // handed to the tray, whose result decides ok. This comes before the reply is built so that
    // selected, has_disc and the sector and track counts describe the drive after the change.
    const bool ok = n == 0 || psx_disc_tray_cycle(n, k_tray_debug_select) == k_tray_ok;
    // The 64 bytes kept back hold the closing members, which need at most 61 characters with
    // 32-bit values, and the terminator.
    constexpr int k_size = 32768, k_close_at = 32704;
    DebugReplyText text(k_size);
    if (!text.ok()) return cdcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, ok ? "true" : "false", count,
          cdrom_disc_selected());
    char escaped[2048];
    // Roster numbers start at 1, matching the n that selects a disc.
    for (int i = 1; i <= count && o.len < k_size - 1; ++i) {
        const char* path = cdrom_disc_roster_path(i);
        json_escape_string(escaped, sizeof escaped, path ? path : "");
        o.put("%s\"%s\"", i > 1 ? "," : "", escaped);
    }
    // The closing members always fit: a list that ran long is cut where they begin.
    if (o.len > k_close_at) {
        o.len = k_close_at;
        o.buf[o.len] = '\0';
    }
    o.put("],\"has_disc\":%s,\"sectors\":%u,\"tracks\":%d}", cdrom_has_disc() ? "true" : "false",
          static_cast<u32>(cdrom_mounted_sector_count()), cdrom_mounted_track_count());
    text.send();
}

void handle_disc_tray_log(int id, const char*) {
    const PsxDiscTrayEvent* ring = nullptr;
    const u64 total = psx_disc_tray_log(&ring);
    DebugReplyText text(12288);
    if (!text.ok()) return cdcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<ull>(total));
    // Sequence number of the oldest event the ring can still hold: once total exceeds the ring
    // size, older ones have been overwritten.
    const u64 first = total > k_disc_tray_log_size ? total - k_disc_tray_log_size : 0;
    // A null ring gives an empty event list, whatever total says.
    for (u64 s = first; ring && s < total; ++s) {
        const PsxDiscTrayEvent& e = ring[s % k_disc_tray_log_size];
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"origin\":\"%s\",\"requested\":%d,\"from\":%d,\"to\":%d,\"result\":\"%s\","
              "\"rewind_dropped\":%d}",
              s > first ? "," : "", static_cast<ull>(e.seq), static_cast<ull>(e.cycle), psx_disc_tray_origin_name(e.origin),
              e.requested, e.from, e.to, psx_disc_tray_result_name(e.result), e.rewind_dropped);
    }
    o.put("]}");
    text.send();
}

void handle_turbo_loads(int id, const char* line) {
    const int n = json_get_int(line, "n", -1);
    // Only 0 and 1 change the switch. A missing field reads as -1, so a plain request reports the
    // current state, and other numbers are ignored.
    if (n == 0 || n == 1) g_turbo_loads_enabled = n;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,\"turbo_frames\":%llu}\n",
                          id, g_turbo_loads_enabled, cdrom_load_in_progress(), fntrace_is_game_started() ? 1 : 0,
                          static_cast<ull>(g_turbo_loads_frames));
}

void handle_turbo_audio_sink(int id, const char* line) {
    const int n = json_get_int(line, "n", -1);
    // Follows the same rule as the turbo switch. enabled is what this command sets; active is a
    // separate value that is only reported here.
    if (n == 0 || n == 1) g_turbo_audio_sink_enabled = n;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}\n", id,
                          g_turbo_audio_sink_enabled, g_turbo_audio_sink_active,
                          static_cast<ull>(g_turbo_audio_sink_frames));
}

void handle_load_transitions(int id, const char* line) {
    const int count = cdcmd_clamp(json_get_int(line, "count", 128), 1, static_cast<int>(k_load_transition_entries));
    const u64 total = load_transition_total();
    // With total 500 and count 128 the walk starts at edge 372; a count that covers the total
    // starts it at 0.
    const u64 start = static_cast<u64>(count) < total ? total - count : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id, static_cast<ull>(total));
    int emitted = 0;
    for (u64 s = start; s < total; ++s) {
        LoadTransitionEntry e;
        // An edge that cannot be fetched is skipped. The seq printed is the loop's own number, so
        // a gap remains visible to the reader.
        if (!load_transition_get(s, &e)) continue;
        debug_server_send_fmt("%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
                              emitted++ ? "," : "", static_cast<ull>(s), e.frame, e.host_ms, e.read, e.load, e.turbo,
                              e.load_run);
    }
    debug_server_send_fmt("]}\n");
}
