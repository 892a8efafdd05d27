// Guest inspection: the GTE registers, the snapshot regions and the RAM bytes the frame history
// kept of them, the kernel's event control blocks, the saved-register trace of guest threads,
// the event-stepping switch and the pictures of the save-state and rewind panels.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_png.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gte/gte.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

using ull = unsigned long long;
// A sequence number is placed in the event control block ring with seq % 4096, and the count of a
// dump is capped at the same number. It has to agree with the capacity the ring is allocated and
// filled with, or a sequence number would lead to the wrong record.
constexpr u32 k_evcb_ring_entries = 4096;
// How far back handle_read_frame_ram accepts a frame: with 40000 frames recorded, 4000 to 39999
// can be asked for.
constexpr u32 k_history_frames = 36000;
// The saved-register trace's yield points: the thread-switch functions of the game.
constexpr u32 k_yield_funcs[] = {0x800223E0u, 0x800171D4u, 0x8005B40Cu};

// The error goes into the JSON text unescaped, so callers pass fixed texts without quotes or
// backslashes. Returning void lets a handler answer and leave in one return statement.
void inspectcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// Builds a little-endian word from four byte reads, lowest address first: the bytes 78 56 34 12
// give 0x12345678.
u32 evcb_word(u32 addr) {
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= (psx_read_byte(addr + i) & 0xFFu) << (8 * i);
    return v;
}

// Appends 32 quoted words without the surrounding brackets. snprintf returns the length it wanted
// to write, so *pos can pass cap when the text is cut; the loop tests it before each entry because
// cap - *pos would otherwise wrap to a huge size.
void append_regs(char* buf, size_t cap, size_t* pos, const u32* regs) {
    for (int i = 0; i < 32 && *pos < cap; ++i)
        *pos += static_cast<size_t>(std::snprintf(buf + *pos, cap - *pos, "%s\"0x%08X\"", i ? "," : "", regs[i]));
}

// A text field read with base detection; false when missing or not a number.
bool base0_field(const char* line, const char* key, u64* out) {
    // Base 0 lets the prefix choose: "0x10" reads as 16, "010" as 8 and "10" as 10. Text after the
    // number is ignored.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    // No digits were consumed. *out is left alone on every false return, so a caller can load it
    // with the default beforehand.
    if (end == text) return false;
    *out = v;
    return true;
}

}  // namespace

// Sends the control registers first, then the data registers, straight from the CPU state. One
// list takes at most 415 characters (32 words of 12 plus 31 commas), so both fit the 2048-byte
// buffer along with the fixed text.
void handle_gte_state(int id, const char*) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return inspectcmd_fail(id, "no cpu");
    char buf[2048];
    size_t pos = static_cast<size_t>(std::snprintf(buf, sizeof buf, "{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":[",
                                                   id, static_cast<ull>(gte_get_exec_count())));
    append_regs(buf, sizeof buf, &pos, cpu->cop2_ctrl);
    pos += static_cast<size_t>(std::snprintf(buf + pos, sizeof buf - pos, "],\"gte_data\":["));
    append_regs(buf, sizeof buf, &pos, cpu->cop2_data);
    std::snprintf(buf + pos, sizeof buf - pos, "]}");
    debug_server_send_line(buf);
}

void handle_set_snapshot(int id, const char* line) {
    // A missing slot reads as -1 and so fails the same range test as a bad one.
    const int slot = json_get_int(line, "slot", -1);
    if (slot < 0 || slot > 3) return inspectcmd_fail(id, "invalid slot (0-3)");
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return inspectcmd_fail(id, "missing addr");
    s_snapshot_addrs[slot] = addr;
    // Address 0 switches the slot off. handle_read_frame_ram likewise treats a recorded address of
    // 0 as an empty slot, so 0 can't serve as a region start.
    s_snapshot_active[slot] = addr != 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

// Answers from the bytes stored with a past frame, not from live RAM. The frame has to be within
// the history and the requested bytes have to lie inside one of its four recorded regions.
void handle_read_frame_ram(int id, const char* line) {
    const int frame = json_get_int(line, "frame", -1);
    if (frame < 0) return inspectcmd_fail(id, "missing frame");
    const DebugRing& ring = g_debug_rings[k_ring_frame_history];
    if (!ring.data) return inspectcmd_fail(id, "ring buffer not allocated");
    u32 addr = 0;
    if (!debug_field_hex(line, "addr", &addr)) return inspectcmd_fail(id, "missing addr");
    int len = json_get_int(line, "len", 1);
    // A recorded region holds 128 bytes, so a longer request could never match; the limit also
    // bounds the hex buffer below.
    len = len < 1 ? 1 : len > 128 ? 128 : len;
    const u64 total = ring.seq;
    const u64 oldest = total > k_history_frames ? total - k_history_frames : 0;
    const u64 f = static_cast<u64>(frame);
    const DebugFrameHistory* h = debug_frame_history_slot(f);
    // The range test rules out frames that are too old or not yet recorded. Comparing the stored
    // frame number as well catches a slot that holds some other frame.
    if (f < oldest || f >= total || !h || h->frame != static_cast<u32>(frame))
        return inspectcmd_fail(id, "frame not in buffer");
    for (int i = 0; i < 4; ++i) {
        // The whole span must fit in one region; neighbouring regions are not joined. With a
        // region at 0x80010000, address 0x80010070 and length 16 end exactly at its limit and
        // pass, while length 17 does not. The sums are 64-bit so that an address near the top of
        // the range can't wrap and pass. Addresses are compared with their segment bits, so
        // 0x00010000 does not match that region.
        const u32 r = h->snapshot_addrs[i];
        if (r == 0 || r > addr || static_cast<u64>(addr) + static_cast<u64>(len) > static_cast<u64>(r) + 128) continue;
        char hex[2 * 128 + 1];
        // Each call writes two digits and a terminator, which the next call overwrites.
        for (int b = 0; b < len; ++b) std::snprintf(hex + 2 * b, 3, "%02x", h->snapshot_bytes[i][addr - r + static_cast<u32>(b)]);
        hex[2 * len] = '\0';
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}",
                                     id, frame, addr, len, hex);
    }
    inspectcmd_fail(id, "address not in any snapshot region for this frame");
}

// Reads the table as it stands now and sends it through the same emitter as the ring dump, so both
// replies describe a snapshot in the same form.
void handle_evcb_snapshot(int id, const char*) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return inspectcmd_fail(id, "no cpu ptr");
    DebugEvcbSnapshot s{};
    // A live snapshot has no place in the ring's sequence, so both numbers are set to all ones.
    s.seq = s.fn_entry_seq = ~u64{0};
    s.tag = 0;
    // The kernel keeps the address of its event control block table at 0x120 and the table's size
    // in bytes at 0x124.
    s.evcb_base = evcb_word(0x120);
    s.evcb_total_bytes = evcb_word(0x124);
    // By the MIPS calling convention, registers 4 and 5 are a0 and a1, and register 2 is v0.
    s.a0 = cpu->gpr[4];
    s.a1 = cpu->gpr[5];
    s.v0 = cpu->gpr[2];
    s.counter_7514 = evcb_word(0x7514);
    s.flag_755A = psx_read_byte(0x755A) & 0xFFu;
    s.flag_75C0 = evcb_word(0x75C0);
    s.frame = static_cast<u32>(s_frame_count);
    // A block is 28 bytes and at most 32 are taken. 448 bytes give 16 entries; 923 bytes still
    // divide to 32, and from 924 on the cap applies.
    s.entry_count = s.evcb_total_bytes > 923 ? 32 : s.evcb_total_bytes / 28;
    // Drops the segment bits so the base can be compared with the RAM size: 0x8000E028 becomes
    // 0xE028.
    const u32 base = s.evcb_base & g_psx_ram_mask & 0x7FFFFFu;
    u32 read = 0;
    for (; read < s.entry_count; ++read) {
        const u32 at = base + 28 * read;
        // Stops at the first block that would run past the end of RAM, as a garbage base or size
        // can lead there.
        if (static_cast<u64>(at) + 28 > g_psx_ram_size) break;
        u32 w[7];
        for (u32 k = 0; k < 7; ++k) w[k] = evcb_word(at + 4 * k);
        s.entries[read] = {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
    }
    // Reports the blocks really read, so the emitter doesn't list entries the early stop left at
    // zero.
    s.entry_count = read;
    // The reply goes out in three pieces: the opening, the snapshot and the closing brace. Nothing
    // else may be sent between them, or the JSON breaks.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
    emit_evcb_snapshot_json(&s);
    debug_server_send_fmt("}\n");
}

// Sends the newest records in ascending sequence order, up to the requested count.
void handle_evcb_walk_dump(int id, const char* line) {
    const DebugRing& ring = g_debug_rings[k_ring_evcb];
    if (!ring.data) return inspectcmd_fail(id, "evcb ring not allocated");
    int count = json_get_int(line, "count", 8);
    count = count < 1 ? 1 : count > static_cast<int>(k_evcb_ring_entries) ? static_cast<int>(k_evcb_ring_entries) : count;
    const u64 total = ring.seq;
    // The number shown is the smallest of the records ever made, the ring's capacity and the
    // count. With a total of 5000 and a count of 8, sequences 4992 to 4999 are read from slots 896
    // to 903.
    u64 shown = total < k_evcb_ring_entries ? total : k_evcb_ring_entries;
    if (shown > static_cast<u64>(count)) shown = static_cast<u64>(count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,\"shown\":%d,"
                          "\"snapshots\":[",
                          id, static_cast<ull>(total), static_cast<ull>(s_evcb_ring_entry_count),
                          static_cast<ull>(s_evcb_ring_exit_count), static_cast<int>(shown));
    // Copying the smaller size keeps a larger ring record from overrunning the local struct and
    // leaves the tail of the struct zero when the record is shorter. The slot offset still uses
    // the ring's own record size.
    const size_t size = ring.record_size < sizeof(DebugEvcbSnapshot) ? ring.record_size : sizeof(DebugEvcbSnapshot);
    for (u64 seq = total - shown; seq < total; ++seq) {
        DebugEvcbSnapshot s{};
        std::memcpy(&s, static_cast<const u8*>(ring.data) + (seq % k_evcb_ring_entries) * ring.record_size, size);
        // The stored count is limited before the emitter uses it to walk the entries.
        if (s.entry_count > 32) s.entry_count = 32;
        if (seq != total - shown) debug_server_send_fmt(",");
        emit_evcb_snapshot_json(&s);
    }
    debug_server_send_fmt("]}\n");
}

// Finds one record that passes the filters, then returns it with its neighbours in the trace, so a
// client sees what led up to it and what followed.
void handle_sreg_trace_find(int id, const char* line) {
    const u64 total = s_sreg_trace_seq;
    if (total == 0) return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
    u32 tcb = 0;
    const bool by_tcb = debug_field_hex(line, "tcb", &tcb);
    // These defaults accept every frame and survive when base0_field finds no number.
    u64 frame_lo = 0, frame_hi = ~u64{0};
    base0_field(line, "frame_lo", &frame_lo);
    base0_field(line, "frame_hi", &frame_hi);
    // Both filters are on by default: a bare request finds the oldest record of a yield function
    // whose s0 and s1 are both zero.
    const bool zero = json_get_int(line, "zero", 1) != 0, yield_only = json_get_int(line, "yield_only", 1) != 0;
    const bool newest = json_get_int(line, "newest", 0) != 0;
    int window = json_get_int(line, "window", 24);
    // The window counts records on each side of the match, so 80 allows up to 161 in total.
    window = window < 0 ? 0 : window > 80 ? 80 : window;
    const u64 available = total < k_sreg_trace_ring ? total : k_sreg_trace_ring;
    const u64 oldest = total - available;
    // Gives the record for a sequence number only if its slot still carries that number; a slot
    // reused by another record yields null.
    auto held = [](u64 seq) -> const DebugSregRecord* {
        const DebugSregRecord& r = s_sreg_trace[seq % k_sreg_trace_ring];
        return r.seq == seq ? &r : nullptr;
    };
    auto candidate = [&](u64 seq) {
        const DebugSregRecord* r = held(seq);
        if (!r || r->frame < frame_lo || r->frame > frame_hi || (by_tcb && r->tcb != tcb)) return false;
        if (yield_only && r->func != k_yield_funcs[0] && r->func != k_yield_funcs[1] && r->func != k_yield_funcs[2])
            return false;
        return !zero || (r->s0 == 0 && r->s1 == 0);
    };
    u64 match = 0;
    bool found = false;
    for (u64 i = 0; i < available && !found; ++i) {
        // Walks back from the latest record or forward from the oldest one held; the first hit
        // ends the search.
        const u64 seq = newest ? total - 1 - i : oldest + i;
        if (candidate(seq)) {
            match = seq;
            found = true;
        }
    }
    // Allows 640 bytes for each record and 512 for the rest: the default window of 24 gives 49 *
    // 640 + 512 = 31872 bytes.
    const size_t cap = static_cast<size_t>(2 * window + 1) * 640 + 512;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return inspectcmd_fail(id, "oom");
    size_t pos = static_cast<size_t>(
        std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"found\":%s",
                      id, static_cast<ull>(total), static_cast<ull>(available), static_cast<ull>(oldest),
                      found ? "true" : "false"));
    if (!found) {
        std::snprintf(buf + pos, cap - pos, ",\"entries\":[]}");
    } else {
        pos += static_cast<size_t>(std::snprintf(buf + pos, cap - pos, ",\"match_seq\":%llu,\"match_frame\":%u,\"entries\":[",
                                                 static_cast<ull>(match), held(match)->frame));
        const u64 w = static_cast<u64>(window);
        // Both ends are clamped to the records still held, and the tests add instead of
        // subtracting so the unsigned values can't wrap. With a total of 100, oldest 0 and a
        // window of 24, match 98 lists 74 to 99 and match 10 starts at 0.
        const u64 lo = match > oldest + w ? match - w : oldest;
        const u64 hi = match + w < total - 1 ? match + w : total - 1;
        bool first = true;
        for (u64 seq = lo; seq <= hi && cap - pos >= 128; ++seq) {
            const DebugSregRecord* r = held(seq);
            // Neighbours are held only to the thread filter; the frame, zero and yield filters
            // chose the match alone. Skipped records are not replaced, so the list can be shorter
            // than the window.
            if (!r || (by_tcb && r->tcb != tcb)) continue;
            const int n = std::snprintf(
                buf + pos, cap - pos,
                "%s{\"seq\":%llu,\"frame\":%u,\"tcb\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                "\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"prev_s0\":\"0x%08X\","
                "\"prev_s1\":\"0x%08X\",\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\","
                "\"stk1c\":\"0x%08X\",\"stk20\":\"0x%08X\",\"stk40\":\"0x%08X\",\"task_state\":\"0x%08X\","
                "\"task_mode\":\"0x%08X\",\"reason\":%u}",
                first ? "" : ",", static_cast<ull>(r->seq), r->frame, r->tcb, r->func, r->ra, r->sp, r->s0, r->s1, r->s2,
                r->s3, r->prev_s0, r->prev_s1, r->stk10, r->stk14, r->stk18, r->stk1c, r->stk20, r->stk40, r->task_state,
                r->task_mode, static_cast<u32>(r->reason));
            // A cut entry is not added to pos, so the closing brackets overwrite it and the JSON
            // stays well formed.
            if (n < 0 || static_cast<size_t>(n) >= cap - pos) break;
            pos += static_cast<size_t>(n);
            first = false;
        }
        std::snprintf(buf + pos, cap - pos, "]}");
    }
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_overlay_native_event_granularity(int id, const char* line) {
    char mode[32];
    if (!json_get_str(line, "mode", mode, sizeof mode)) return inspectcmd_fail(id, "missing mode (conservative|normal)");
    // Only the exact word "conservative" turns it on; any other mode selects normal. The reply
    // names the resulting mode, not the one sent.
    g_event_step_conservative = std::strcmp(mode, "conservative") == 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
                          g_event_step_conservative ? "conservative" : "normal");
}

void handle_overlay_image(int id, const char* line) {
    char panel[32], name[1024];
    if (!json_get_str(line, "panel", panel, sizeof panel) || !json_get_str(line, "path", name, sizeof name) || !panel[0] ||
        !name[0])
        return inspectcmd_fail(id, "panel and path required");
    const bool menu = std::strcmp(panel, "save_states") == 0;
    if (!menu && std::strcmp(panel, "rewind") != 0) return inspectcmd_fail(id, "panel must be save_states or rewind");
    std::string path, why;
    // Checks the path before any picture is fetched or encoded. The write further down is given
    // the name again, not this resolved path.
    if (!debug_output_path(name, &path, &why)) return inspectcmd_fail(id, "path refused");
    const u32* pixels = nullptr;
    int w = 0, h = 0;
    const int got = menu ? psx_savestate_menu_overlay_image(&pixels, &w, &h) : psx_rewind_overlay_image(&pixels, &w, &h);
    // The size limit keeps the copy below at 2048 * 2048 * 3 = 12582912 bytes or less.
    if (!got || !pixels || w < 1 || h < 1 || w > 2048 || h > 2048) return inspectcmd_fail(id, "overlay is not open");
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb) return inspectcmd_fail(id, "overlay allocation failed");
    for (size_t i = 0; i < n; ++i) {
        // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
        // dropped. 0xFF3366CC becomes 33 66 CC.
        rgb[3 * i] = static_cast<u8>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<u8>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<u8>(pixels[i]);
    }
    // Encoded in memory and written whole, so a reader never sees half a picture.
    char* png = nullptr;
    size_t png_size = 0;
    std::FILE* mem = open_memstream(&png, &png_size);
    const int encoded = mem ? png_write_channels(mem, rgb, w, h) : 0;
    // png and png_size are final only once the memory stream is closed, so this has to come before
    // the write. It also runs when the encoding failed, so the stream is released either way.
    const bool closed = mem && std::fclose(mem) == 0;
    std::free(rgb);
    const bool written = encoded && closed && debug_output_write(name, png, png_size, &why);
    // The buffer made by open_memstream belongs to the caller and is freed whether or not the
    // write succeeded; a null pointer is fine here.
    std::free(png);
    if (!written) return inspectcmd_fail(id, "overlay PNG write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}
