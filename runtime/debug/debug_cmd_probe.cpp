// The probe trace, the PC probe and the cycle watch, dumped a line per record; and the guest's
// TTY output and VRAM transfer histories.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu.h"

namespace {

using ull = unsigned long long;

// The optional ending follows the closing brace. The TTY dump passes a newline so that its errors
// end like its normal reply.
void probecmd_fail(int id, const char* error, const char* end = "") {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}%s", id, error, end);
}

// One reply line formatted in a buffer of N bytes (longer lines are cut).
template <size_t N>
void send_short_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// N is chosen at each call to exceed the longest possible line, since a cut line would leave the
// JSON broken. N counts the terminating zero, so 256 holds 255 characters.
template <size_t N>
void send_short_line(const char* format, ...) {
    char line[N];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    debug_server_send_line(line);
}

}  // namespace

void handle_probe_clear(int id, const char*) {
    std::memset(s_probe_trace, 0, sizeof s_probe_trace);
    // The sequence number goes back together with the records: the dump works out its range from
    // it and would otherwise list zeroed records as real ones.
    s_probe_trace_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_probe_trace(int id, const char* line) {
    int want = json_get_int(line, "count", 200);
    // More records than the ring holds cannot be listed, and a negative count is treated as none.
    want = want < 0 ? 0 : want > static_cast<int>(k_probe_trace_ring) ? static_cast<int>(k_probe_trace_ring) : want;
    // Read once, so that the total, the available count and the listed range in one reply agree
    // with each other.
    const u64 total = s_probe_trace_seq;
    u64 n = 0;
    const u64 first = debug_ring_last(total, k_probe_trace_ring, static_cast<u64>(want), &n);
    // The reply goes out in pieces: this header, one piece per record and a closing one. That
    // needs no large buffer, but the text is valid JSON only once the last piece is sent.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                          static_cast<ull>(total), static_cast<ull>(total - debug_ring_oldest(total, k_probe_trace_ring)));
    for (u64 i = 0; i < n; ++i) {
        // Positions are running sequence numbers, and the remainder maps them to slots, so a range
        // that crosses the end of the ring continues at slot 0.
        const DebugProbeRecord& r = s_probe_trace[(first + i) % k_probe_trace_ring];
        debug_server_send_fmt("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,"
                              "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\","
                              "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\","
                              "\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
                              i ? "," : "", static_cast<ull>(r.seq), r.pc, r.func, r.store_pc, r.byte_seq, r.ra, r.sp,
                              r.v0, r.v1, r.a0, r.a1, r.a2, r.a3, r.sr, r.epc, r.istat, r.imask, r.frame,
                              static_cast<u32>(r.in_exc));
    }
    debug_server_send_line("]}\n");
}

void handle_pc_probe_clear(int id, const char*) {
    // Disarms before the counts and records are wiped. The sample limit is not touched and still
    // shows in the next dump.
    s_pc_probe_armed = 0;
    s_pc_probe_n = 0;
    s_pc_probe_sample_n = 0;
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    std::memset(s_pc_probe_samples, 0, sizeof s_pc_probe_samples);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_pc_probe_dump(int id, const char*) {
    send_short_line<512>("{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%d,\"sample_max\":%u,\"samples_n\":%u,\"slots\":[",
                         id, s_pc_probe_armed ? 1 : 0, s_pc_probe_n, s_pc_probe_sample_max, s_pc_probe_sample_n);
    // The second bound stops at 16 slots whatever the stored count says.
    for (int i = 0; i < s_pc_probe_n && i < 16; ++i) {
        const DebugPcProbe& p = s_pc_probe[i];
        // With all values at full width this line is about 300 characters, so 512 does not cut it.
        send_short_line<512>("%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,\"last_t0\":\"0x%08X\","
                             "\"last_fp\":\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":\"0x%08X\",\"last_depth\":\"0x%08X\","
                             "\"last_ot_base\":\"0x%08X\",\"last_ot_index\":\"0x%08X\",\"last_frame\":%u}",
                             i ? "," : "", p.pc, static_cast<ull>(p.count), p.t0_zero, p.t0_nonzero, p.last_t0,
                             p.last_fp, p.last_v0, p.last_mode, p.last_depth, p.last_ot_base, p.last_ot_index,
                             p.last_frame);
    }
    // Ends the slot array and opens the sample array, so it must be sent even when both are empty.
    debug_server_send_line("],\"samples\":[");
    // The count from the header is used again here but capped at 64, so the header may name more
    // samples than are listed.
    for (u32 i = 0; i < s_pc_probe_sample_n && i < 64; ++i) {
        const DebugPcProbeSample& s = s_pc_probe_samples[i];
        send_short_line<512>("%s{\"pc\":\"0x%08X\",\"frame\":%u,\"t0\":\"0x%08X\",\"fp\":\"0x%08X\",\"v0\":\"0x%08X\","
                             "\"mode\":\"0x%08X\",\"depth\":\"0x%08X\",\"ot_base\":\"0x%08X\",\"ot_index\":\"0x%08X\"}",
                             i ? "," : "", s.pc, s.frame, s.t0, s.fp, s.v0, s.mode, s.depth, s.ot_base, s.ot_index);
    }
    debug_server_send_line("]}");
}

void handle_cyc_watch_clear(int id, const char*) {
    // The watch is disarmed before its addresses and hits are cleared. The hit limit is left as it
    // was.
    debug_cyc_watch_disarm();
    s_cyc_watch_hits = 0;
    // A zero physical end is also how the dump tells that no region is set, so clearing it turns
    // "region" back to 0.
    s_cyc_watch_anchor = s_cyc_watch_anchor_phys = s_cyc_watch_end = s_cyc_watch_end_phys = 0;
    s_cyc_watch_in_region = 0;
    s_cyc_watch_region_start = 0;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void handle_cyc_watch_dump(int id, const char*) {
    // At full width this header stays under 200 characters, within its 256 bytes. "region" is
    // derived from the physical end address and is not stored separately.
    send_short_line<256>("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                         "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,\"entries\":[",
                         id, s_cyc_watch_anchor, s_cyc_watch_anchor_phys, s_cyc_watch_end, s_cyc_watch_end_phys,
                         s_cyc_watch_end_phys ? 1 : 0, s_cyc_watch_armed ? 1 : 0, s_cyc_watch_max_hits, s_cyc_watch_hits);
    // At most 1024 hits are listed, while "hits" in the header shows the stored count unchanged.
    for (u32 i = 0; i < s_cyc_watch_hits && i < 1024; ++i) {
        const DebugCycWatchHit h = debug_cyc_watch_hit(i);
        send_short_line<256>("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", h.hit_index, h.pc,
                             static_cast<ull>(h.cycles));
    }
    debug_server_send_line("]}");
}

// ---- Guest output and VRAM transfers ----

void handle_guest_tty_dump(int id, const char* line) {
    int want = json_get_int(line, "tail", 4096);
    want = want < 0 ? 0 : want > static_cast<int>(PSX_TTY_RING_BYTES) ? static_cast<int>(PSX_TTY_RING_BYTES) : want;
    // A tail of 0 allocates nothing, so null is a valid pointer in that case. This is why the next
    // test looks at the wanted size as well before reporting a failure.
    u8* bytes = want ? static_cast<u8*>(std::malloc(static_cast<size_t>(want))) : nullptr;
    if (want && !bytes) return probecmd_fail(id, "oom", "\n");
    u64 total = 0;
    // May deliver fewer bytes than asked for, so everything below works with the copied count and
    // not the wanted one.
    const u32 copied = psx_guest_tty_snapshot(bytes, static_cast<u32>(want), &total);
    // Two hex digits per byte plus 160 for the fields around them: 100 bytes of output reserve
    // 360, of which 200 are digits.
    DebugReplyText text(2 * static_cast<size_t>(copied) + 160);
    if (!text.ok()) {
        std::free(bytes);
        return probecmd_fail(id, "oom", "\n");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%u,\"hex\":\"", id, static_cast<ull>(total), copied);
    // Guest output can hold quotes, control codes or any other byte, so it is sent as hex and
    // needs no escaping. The byte 0x4A becomes "4a", high digit first.
    static const char k_digits[] = "0123456789abcdef";
    // Needs space for two digits and the terminating zero before it writes, as the digits bypass
    // the checks in put.
    for (u32 i = 0; i < copied && o.len + 3 < o.size; ++i) {
        o.buf[o.len++] = k_digits[bytes[i] >> 4];
        o.buf[o.len++] = k_digits[bytes[i] & 15];
    }
    // The digits were stored directly, so the text is terminated by hand before put continues
    // after them.
    o.buf[o.len] = '\0';
    o.put("\"}\n");
    // The reply now has its own copy in hex, so the raw bytes can go before it is sent.
    std::free(bytes);
    text.send();
}

void handle_a0_history(int id, const char*) {
    DebugReplyText text(65536);
    if (!text.ok()) return probecmd_fail(id, "OOM");
    TextOut& o = text.out;
    const u32 count = gpu_get_a0_count();
    o.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[", id, static_cast<int>(count));
    // Stops while 501 bytes are left. A record with its ten stack words takes about 400 characters
    // at most, so the last one and the closing brackets fit. "count" is not lowered when the list
    // stops early.
    for (u32 i = 0; i < count && o.len <= 65035; ++i) {
        // Reset for each record, so a value that a getter does not fill shows as 0 and not as that
        // of the previous upload.
        u16 x = 0, y = 0, w = 0, h = 0;
        u32 fw0 = 0, fw1 = 0, words = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0;
        u32 stk[10] = {};
        // One record is put together from three calls, which must all use the same index.
        gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
        gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stk);
        gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
        o.put("%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%d,"
              "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"a0\":\"0x%08X\","
              "\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[",
              i ? "," : "", static_cast<int>(i), x, y, w, h, fw0, fw1, static_cast<int>(words), func, sp, ra, s1, s2, a0,
              a1, frame);
        for (int k = 0; k < 10; ++k) o.put("%s\"0x%08X\"", k ? "," : "", stk[k]);
        o.put("]}");
    }
    o.put("]}");
    text.send();
}

void handle_c0_history(int id, const char*) {
    DebugReplyText text(65536);
    if (!text.ok()) return probecmd_fail(id, "oom");
    TextOut& o = text.out;
    const u32 held = gpu_get_c0_count();
    // "count" is the number of entries held and bounds the loop, while "total" comes from a
    // counter of its own and may differ from the number listed.
    o.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"total\":%llu,\"reads\":[", id, static_cast<int>(held),
          static_cast<ull>(gpu_get_c0_total()));
    // These records have no stack words and stay below 200 characters, so 301 spare bytes are
    // enough here.
    for (u32 i = 0; i < held && o.len <= 65235; ++i) {
        u16 x = 0, y = 0, w = 0, h = 0;
        u32 func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0, reads = 0;
        gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
        o.put("%s{\"i\":%d,\"frame\":%u,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
              i ? "," : "", static_cast<int>(i), gpu_get_c0_frame(i), x, y, w, h, func, sp, s1, fw0, fw1,
              static_cast<int>(reads));
    }
    o.put("]}");
    text.send();
}
