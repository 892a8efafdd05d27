// The trace-arming commands: write-trace and I/O read-trace ranges, the PC probe list, the cycle
// watch, byte watchpoints, the function-entry trace and the one-shot dirty-code break. Each
// checks its request, fills its table and answers with what it stored; a refusal changes
// nothing.
#include "runtime/debug/debug_trace_ranges.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_interp_watch.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"

namespace {

// Turns debug requests into entries of shared tables and answers each with one reply. A handler
// gets the request id and the raw line, reads its fields, and either sends an error and returns or
// stores first and then reports what it stored. In the two trace tables the slot number is the
// count before it grew, so the count moves only once both addresses have been read. Trace ranges
// are masked to 29-bit physical addresses: 0x80100000 and 0xA0100000 both become 0x00100000. The
// range-list parser stands apart: it sends nothing and fills an array its caller owns.
constexpr u32 k_phys29 = 0x1FFFFFFFu;

const char* ranges_skip_space(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    return p;
}

// An unsigned number in C notation that fits 32 bits, as strtoul reads it (a leading "+" is
// allowed, a "-" is not); false without digits or when too big.
bool ranges_number(const char** p, u32* out) {
    // strtoull accepts a minus sign and negates modulo 2^64, so "-18446744073709551615" would come
    // out as 1 and pass the 32-bit limit. The sign has to be refused before the call.
    if (**p == '-') return false;
    const char* digits = **p == '+' ? *p + 1 : *p;
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success; a leftover ERANGE would
    // refuse a good number.
    errno = 0;
    // Base 0 stops at the first character that cannot belong to the number. "08" gives 0 with the
    // end at the 8, which the parser then refuses because it is not a comma.
    const unsigned long long v = std::strtoull(*p, &end, 0);
    if (end == *p || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    *p = end;
    *out = static_cast<u32>(v);
    return true;
}

// The text goes into the JSON string without escaping, so it must hold no quotes, backslashes or
// control characters. The callers here pass literals.
void armcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// "lo" and "hi" as hexadecimal text; false after the error reply.
bool lo_hi(int id, const char* line, u32* lo, u32* hi) {
    // With both fields absent only "missing lo" is sent: returning here keeps it to one reply per
    // request.
    if (!debug_field_hex(line, "lo", lo)) {
        armcmd_fail(id, "missing lo");
        return false;
    }
    if (!debug_field_hex(line, "hi", hi)) {
        armcmd_fail(id, "missing hi");
        return false;
    }
    return true;
}

void reply_slot(int id, int slot, u32 lo, u32 hi) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, lo, hi);
}

}  // namespace

int psx_debug_parse_trace_ranges(const char* text, DebugRange* ranges, int capacity) {
    // A capacity of 0 is valid: blank text still gives 0, while the first well-formed range gives
    // -2.
    if (!text || !ranges || capacity < 0) return -1;
    const char* p = ranges_skip_space(text);
    if (!*p) return 0;
    int n = 0;
    for (;;) {
        p = ranges_skip_space(p);
        u32 lo = 0, hi = 0;
        if (!ranges_number(&p, &lo)) return -1;
        p = ranges_skip_space(p);
        if (*p != ',') return -1;
        p = ranges_skip_space(p + 1);
        if (!ranges_number(&p, &hi)) return -1;
        // Both ends are masked before they are compared, so the order that counts is the physical
        // one. "0x1FFFFFF0,0x20000000" is refused because its upper end wraps to 0.
        lo &= k_phys29;
        hi &= k_phys29;
        if (lo >= hi) return -1;
        // Tested before the write, so the array is never overrun, and after the syntax and order
        // checks, so a malformed range beyond the capacity gives -1 and not -2. Ranges stored
        // before an error stay in the array.
        if (n == capacity) return -2;
        ranges[n++] = {lo, hi};
        p = ranges_skip_space(p);
        if (!*p) return n;
        if (*p != ';') return -1;
        ++p;
        // A separator must be followed by another range; "1,2;" is a syntax error, not a list of
        // one.
        if (!*ranges_skip_space(p)) return -1;
    }
}

void handle_wtrace_range(int id, const char* line) {
    u32 lo = 0, hi = 0;
    if (!lo_hi(id, line, &lo, &hi)) return;
    lo &= k_phys29;
    hi &= k_phys29;
    // Replaces the whole list through slot 0. Later slots keep their old contents, but the count
    // hides them, and the next add takes slot 1, or slot 0 after a clear.
    s_wtrace_ranges[0] = {lo, hi};
    s_wtrace_range_count = lo == hi ? 0 : 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void handle_wtrace_add(int id, const char* line) {
    // Fullness is tested before the fields, so a full table answers with this error even when lo
    // or hi is missing.
    if (s_wtrace_range_count >= 64) return armcmd_fail(id, "write-trace table full (max 64)");
    u32 lo = 0, hi = 0;
    if (!lo_hi(id, line, &lo, &hi)) return;
    const int slot = s_wtrace_range_count++;
    s_wtrace_ranges[slot] = {lo & k_phys29, hi & k_phys29};
    reply_slot(id, slot, lo & k_phys29, hi & k_phys29);
}

void handle_rtrace_arm(int id, const char* line) {
    if (s_mmio_rtrace_range_count >= 8) return armcmd_fail(id, "max ranges reached");
    u32 lo = 0, hi = 0;
    if (!lo_hi(id, line, &lo, &hi)) return;
    const int slot = s_mmio_rtrace_range_count++;
    s_mmio_rtrace_ranges[slot] = {lo & k_phys29, hi & k_phys29};
    reply_slot(id, slot, lo & k_phys29, hi & k_phys29);
}

void handle_pc_probe_arm(int id, const char* line) {
    int n = json_get_int(line, "n", 32);
    // The sample limit is held to 1..64: 100 becomes 64 and 0 becomes 1. Without the field it is
    // 32.
    n = n < 1 ? 1 : n > 64 ? 64 : n;
    const int preset = json_get_int(line, "qx_intro", 0);
    char pcs[512] = "";
    json_get_str(line, "pcs", pcs, sizeof pcs);
    // Has to come first: it drops the probes of an earlier request and sets the sample limit, and
    // the preset and the listed addresses are then added to the emptied list.
    debug_pc_probe_arm("", n);
    if (preset != 0) debug_pc_probe_add_preset(preset);
    if (pcs[0]) pc_probe_parse_list(pcs);
    // Judged by the resulting count, not by which fields were present, so a request that yields no
    // probe is refused as well.
    if (s_pc_probe_n == 0) return armcmd_fail(id, "pc_probe_arm needs pcs=... and/or qx_intro=1..5");
    s_pc_probe_armed = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%u,\"qx_intro\":%d}", id,
                          s_pc_probe_n, s_pc_probe_sample_max, preset);
}

void handle_cyc_watch(int id, const char* line) {
    char text[64];
    if (!json_get_str(line, "pc", text, sizeof text)) return armcmd_fail(id, "cyc_watch requires pc");
    const char* p = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
    const u32 anchor = static_cast<u32>(std::strtoul(p, nullptr, 16));
    u32 end = 0;
    // The buffer is reused, which works because the anchor has already been converted. Without the
    // field, end stays 0.
    if (json_get_str(line, "end", text, sizeof text)) {
        p = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
        end = static_cast<u32>(std::strtoul(p, nullptr, 16));
    }
    debug_cyc_watch_arm(anchor, end, json_get_int(line, "n", 16));
    // The reply reads the stored watch back, not the request, so limits applied while arming show
    // up: an n of 5000 is answered as 1024.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                          "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%u}",
                          id, s_cyc_watch_anchor, s_cyc_watch_anchor_phys, s_cyc_watch_end, s_cyc_watch_end_phys,
                          s_cyc_watch_end_phys != 0 ? 1 : 0, s_cyc_watch_max_hits);
}

void handle_watch(int id, const char* line) {
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return armcmd_fail(id, "missing addr");
    for (int slot = 0; slot < 8; ++slot) {
        DebugWatchpoint& w = s_watchpoints[slot];
        // Takes the lowest free slot, so a gap left by a released watch is filled before higher
        // slots. The address is kept as given, without the 29-bit mask.
        if (w.active) continue;
        // Read without side effects: a watch on a device register never pops its FIFO.
        w = {addr, debug_peek_byte(addr), 1};
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
    }
    armcmd_fail(id, "all watchpoint slots full (max 8)");
}

void handle_fntrace_arm(int id, const char* line) {
    u32 target = 0;
    if (!debug_field_hex(line, "target", &target)) return armcmd_fail(id, "missing target");
    // Address 0 cannot be armed; it is the request to clear all targets, and its reply carries
    // neither target nor count.
    if (target == 0) {
        fntrace_arm_clear();
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    }
    fntrace_arm(target);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target, fntrace_arm_count());
}

void handle_dirty_break_range(int id, const char* line) {
    u32 lo = 0, hi = 0;
    if (!lo_hi(id, line, &lo, &hi)) return;
    // Compares the addresses unmasked: 9F801810 to 1F801814, which the read trace accepts, is
    // refused here.
    if (lo >= hi) return armcmd_fail(id, "invalid range");
    debug_server_dirty_break_arm(lo, hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}
