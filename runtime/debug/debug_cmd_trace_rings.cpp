// Dumps of the trace rings other subsystems keep: host presents, GL presents, VRAM coherence
// events, the GPU timeline, precision-shadow misses, host frame stamps and the frame
// fingerprints. Each reply is built in one buffer sized from the request; an entry the ring no
// longer holds (overwritten, or being written) is skipped without a separator.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_span_ring.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/pgxp.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

void ringcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// A number field read whole (frame numbers may pass the int range); `def` when missing.
long long ringcmd_ll(const char* line, const char* key, long long def) {
    // The field is fetched as text and parsed with base 0, so "0x10" reads as 16. Text that does
    // not start with a number gives the default, while trailing characters after one are ignored.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return def;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    return end == text ? def : v;
}

// The lower bound of 1 lets callers size buffers and subtract reserves without a zero case.
int ringcmd_clamp(int v, int hi) { return v < 1 ? 1 : v > hi ? hi : v; }

// The bounds test comes before the lookup, so an unexpected number gives "?" and never reads past
// the table. The table and the literal in the test must grow together, as in the other name
// functions here.
const char* present_path_name(u32 kind) {
    static const char* const k_names[] = {"blank", "native43", "wide", "canonical"};
    return kind < 4 ? k_names[kind] : "?";
}

const char* gl_present_path_name(u32 path) {
    static const char* const k_names[] = {"vram", "wide", "cpu", "blank", "interp", "stereo"};
    return path < 6 ? k_names[path] : "?";
}

// Slot 0 holds "?", so the named kinds run from 1 to 11.
const char* coh_kind_name(u32 kind) {
    static const char* const k_names[] = {"?",    "flush",  "fill",    "copy_src", "copy",   "draw",
                                          "pack", "ensure", "present", "upload",   "peek",   "diff"};
    return kind < 12 ? k_names[kind] : "?";
}

const char* pgxp_miss_reason_name(u32 reason) {
    static const char* const k_names[] = {"?", "untracked", "mismatch", "partial", "no_z"};
    return reason < 5 ? k_names[reason] : "?";
}

}  // namespace

void handle_present_ring(int id, const char* line) {
    const int n = ringcmd_clamp(json_get_int(line, "n", 300), static_cast<int>(k_present_ring_entries));
    const u64 total = present_ring_total();
    // The window is the last n events: a total of 1000 and n = 300 start at 700. While the total
    // is smaller, the start stays at 0 instead of wrapping below it.
    const u64 first = total > static_cast<u64>(n) ? total - static_cast<u64>(n) : 0;
    DebugReplyText text(static_cast<size_t>(n) * 128 + 96);
    if (!text.ok()) return ringcmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    // Events are positional arrays without keys, so clients depend on the order of the values; a
    // new one can only go at the end without shifting the others.
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<ull>(total));
    // The buffer ends 128 bytes after this point, so an entry is started only while more than that
    // is free.
    const int stop = n * 128 - 32;
    bool any = false;
    for (u64 seq = first; seq < total && o.len < stop; ++seq) {
        PresentRingEntry e{};
        if (!present_ring_get(seq, &e)) continue;
        // The frame distance is signed 32-bit; long keeps it whole on every host.
        o.put("%s[%llu,%u,\"%s\",%u,%u,%u,%u,%u,%u,%ld,%u,%u,%u,%u]", any ? "," : "", static_cast<ull>(seq), e.frame,
              present_path_name(e.kind), e.kind == 0 ? 0u : static_cast<u32>(e.out_w), e.display_w, e.display_h,
              e.ws_mode, e.native43, 0u, static_cast<long>(e.frames_since_ws_tag), e.nw_extra, e.gte_vertices_prev,
              e.overhead_prev, e.backdrop);
        any = true;
    }
    o.put("]}");
    text.send();
}

void handle_gl_present_ring(int id, const char* line) {
    const int n = ringcmd_clamp(json_get_int(line, "n", 300), 4096);
    // Comes before any read of the ring, so the total and the entries are both taken after the
    // sync.
    gl_renderer_render_thread_sync("gl_present_ring");
    const u64 total = gl_renderer_pres_total();
    const u64 first = total > static_cast<u64>(n) ? total - static_cast<u64>(n) : 0;
    // The header has room of its own: counted against the entries' room it left none for one
    // entry, so "n":1 answered no events.
    DebugReplyText text(static_cast<size_t>(n + 1) * 112 + 96);
    if (!text.ok()) return ringcmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%u,\"events\":[", id, static_cast<ull>(total),
          static_cast<u32>(SDL_GetTicks()));
    // Counted from the end of the header. For n = 1 the limit lies 48 bytes behind it, so the
    // first entry is still started.
    const int stop = o.len + n * 112 - 64;
    bool any = false;
    for (u64 seq = first; seq < total && o.len < stop; ++seq) {
        GlPresEntry e{};
        if (!gl_renderer_pres_get(seq, &e)) continue;
        // The GL error is cut to its low 16 bits before it is widened for printing, so a negative
        // stored value does not show up with its upper bits set.
        o.put("%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]", any ? "," : "",
              static_cast<ull>(seq), e.frame, gl_present_path_name(e.path), e.ms, e.src[0], e.src[1], e.src[2], e.src[3],
              e.fit[0], e.fit[1], e.fit[2], e.fit[3], e.window_rgb[0], e.window_rgb[1], e.window_rgb[2],
              static_cast<u32>(static_cast<u16>(e.gl_error)), e.source_rgb[0], e.source_rgb[1], e.source_rgb[2],
              e.source_valid);
        any = true;
    }
    o.put("]}");
    text.send();
}

void handle_gl_coh_ring(int id, const char* line) {
    const int n = ringcmd_clamp(json_get_int(line, "n", 200), 8192);
    const int frame_min = json_get_int(line, "frame_min", -1);
    gl_renderer_render_thread_sync("gl_coh_ring");
    const u64 total = gl_renderer_coh_total();
    // The window is chosen before the frame filter runs. "frame_min" can only thin out the last n
    // events; it does not reach further back to replace those it drops.
    const u64 first = total > static_cast<u64>(n) ? total - static_cast<u64>(n) : 0;
    // Room for the header and n entries of the longest form: a window of one answers its entry.
    constexpr int k_entry_max = 80;
    const size_t size = static_cast<size_t>(n) * k_entry_max + 160;
    DebugReplyText text(size);
    if (!text.ok()) return ringcmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<ull>(total));
    // For n = 1 the size is 240 and the limit 160, well past the header, so one entry fits before
    // the closing brackets.
    const int stop = static_cast<int>(size) - k_entry_max;
    bool any = false;
    for (u64 seq = first; seq < total && o.len < stop; ++seq) {
        GlCohEvent e{};
        if (!gl_renderer_coh_get(seq, &e)) continue;
        // The sign is tested first: cast to unsigned, the default of -1 would become 4294967295
        // and filter out nearly every event.
        if (frame_min >= 0 && e.frame < static_cast<u32>(frame_min)) continue;
        o.put("%s[%llu,%u,\"%s\",%d,%d,%d,%d]", any ? "," : "", static_cast<ull>(seq), e.frame, coh_kind_name(e.kind),
              e.x0, e.y0, e.x1, e.y1);
        any = true;
    }
    o.put("]}");
    text.send();
}

void handle_gpu_timeline(int id, const char* line) {
    constexpr u64 k_ring = 32768;
    constexpr int k_max_events = 4096;
    constexpr size_t k_size = 327936;
    constexpr int k_text_limit = 327807;
    const u64 total = gpu_timeline_total();
    GpuTimelineEvent e{};
    // The test for a non-empty ring guards total - 1, which would wrap at zero. If the last event
    // cannot be read, the newest frame counts as 0.
    const long long newest = total > 0 && gpu_timeline_get(total - 1, &e) ? e.frame : 0;
    const long long to = ringcmd_ll(line, "to", newest);
    // The default range is eight frames ending at "to": 100 gives 93 to 100. For 3 the start would
    // be -4 and is raised to 0 below.
    long long from = ringcmd_ll(line, "from", to - 7);
    if (from < 0) from = 0;
    // Tested after the start was raised to zero, so a negative "to" is also refused here.
    if (to < from) return ringcmd_fail(id, "to < from");
    DebugReplyText text(k_size);
    if (!text.ok()) return ringcmd_fail(id, "alloc failed");
    const u64 oldest = total > k_ring ? total - k_ring : 0;
    const u32 oldest_frame = gpu_timeline_get(oldest, &e) ? e.frame : 0;
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"frames\":[%u,%u],\"events\":[", id, static_cast<ull>(total),
          oldest_frame, static_cast<u32>(newest));
    int written = 0;
    bool truncated = false;
    // The whole held ring is scanned from its oldest event, and an event past the range is skipped
    // rather than ending the scan, so frame numbers need not rise with the sequence.
    for (u64 seq = oldest; seq < total; ++seq) {
        if (!gpu_timeline_get(seq, &e)) continue;
        if (e.frame < from || e.frame > to) continue;
        o.put("%s[%llu,%llu,%u,\"%s\",%u,%u]", written ? "," : "", static_cast<ull>(seq), static_cast<ull>(e.cycle),
              e.frame, gpu_timeline_kind_name(e.kind), static_cast<u32>(e.a), static_cast<u32>(e.b));
        // Tested after the write, so the next entry starts with at least 129 bytes left.
        // "truncated" says that a limit was reached, not that more events would have matched. As
        // the scan runs oldest first, the early part of the range is what remains.
        if (++written == k_max_events || o.len > k_text_limit) {
            truncated = true;
            break;
        }
    }
    o.put("],\"truncated\":%s}", truncated ? "true" : "false");
    text.send();
}

void handle_pgxp_miss_ring(int id, const char* line) {
    const int count = json_get_int(line, "count", 256);
    const PGXPWordMiss* ring = nullptr;
    u32 capacity = 0;
    const u64 total = pgxp_word_miss_ring(&ring, &capacity);
    // A missing ring is answered as an empty list, not as an error. The capacity test also keeps
    // the modulo below from dividing by zero.
    if (count < 0 || !ring || capacity == 0) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[]}", id, static_cast<ull>(total));
        return;
    }
    // Taking the smallest of the three keeps total - n from wrapping and the walk within one pass
    // of the ring.
    const u64 n = std::min<u64>({total, capacity, static_cast<u64>(count)});
    DebugReplyText text(n * 160 + 256);
    if (!text.ok()) return ringcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    bool any = false;
    for (u64 seq = total - n; seq < total; ++seq) {
        // The slot is copied first, so the sequence test and the printed fields work on the same
        // copy.
        const PGXPWordMiss m = ring[seq % capacity];
        // A slot rewritten since the total was read holds a later miss, not this one.
        if (m.sequence != seq) continue;
        o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,\"live\":%u,"
              "\"reason\":\"%s\"}",
              any ? "," : "", static_cast<ull>(m.sequence), m.address, m.packet_word, m.shadow_value, m.flags, m.live,
              pgxp_miss_reason_name(m.reason));
        any = true;
    }
    o.put("]}");
    text.send();
}

void handle_frame_wall_ring(int id, const char* line) {
    const long long asked = json_get_int(line, "from", -1);
    const int n = ringcmd_clamp(json_get_int(line, "n", 20000), static_cast<int>(k_host_frame_stamp_cap));
    const u64 total = host_frame_stamp_total();
    const u64 oldest = total > k_host_frame_stamp_cap ? total - k_host_frame_stamp_cap : 0;
    // A missing start, or one that has already left the ring, moves up to the oldest stamp. The
    // value used is sent back as "from", which lets the client see the gap. A start at or past the
    // total gives an empty list.
    const u64 from = asked >= 0 && static_cast<u64>(asked) >= oldest ? static_cast<u64>(asked) : oldest;
    const size_t size = (static_cast<size_t>(n) + 3) * 64;
    DebugReplyText text(size);
    if (!text.ok()) return ringcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"from\":%llu,\"now_us\":%llu,\"stride\":6,\"f\":[", id,
          static_cast<ull>(total), static_cast<ull>(oldest), static_cast<ull>(from), static_cast<ull>(host_clock_us()));
    int written = 0;
    // A stamp takes at most 76 characters with its separator, so 96 free bytes hold it and the
    // closing brackets.
    for (u64 seq = from; seq < total && written < n && o.room() > 96; ++seq) {
        u32 frame = 0, a = 0, b = 0, faults = 0, kib = 0;
        u64 us = 0;
        if (!host_frame_stamp_get(seq, &frame, &us, &a, &b, &faults, &kib)) continue;
        // The stamps form one flat list, six numbers each as "stride" says: the second stamp fills
        // positions 6 to 11. A value added here must raise the stride as well.
        o.put("%s%u,%llu,%u,%u,%u,%u", written ? "," : "", frame, static_cast<ull>(us), a, b, faults, kib);
        ++written;
    }
    o.put("]}");
    text.send();
}

void handle_frame_fingerprint(int id, const char* line) {
    // Only sets the flag and answers; the ring is neither cleared nor dumped by this form of the
    // request.
    if (json_get_int(line, "reset_on_load", 0) != 0) {
        s_fp_reset_on_load = 1;
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
        return;
    }
    const int count = ringcmd_clamp(json_get_int(line, "count", 1024), static_cast<int>(k_fp_ring_entries));
    const int lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    const u64 total = s_fp_total;
    const u32 available = total >= k_fp_ring_entries ? k_fp_ring_entries : static_cast<u32>(total);
    // Once the ring is full the walk starts at the head index and wraps round; before that the
    // entries begin at slot 0.
    const u32 start = total >= k_fp_ring_entries ? s_fp_head : 0;
    // An entry with every number at full length is 284 characters, so 320 for each leaves room and
    // the loop needs no length test.
    DebugReplyText text(static_cast<size_t>(count) * 320 + 512);
    if (!text.ok()) return ringcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(total), available);
    const bool filtered = lo >= 0 || hi >= 0;
    int written = 0;
    // The walk goes from old to new and stops after "count" matches, so the earliest ones are
    // kept.
    for (u32 i = 0; i < available && written < count; ++i) {
        const DebugFingerprintEntry& r = s_fp_ring[(start + i) % k_fp_ring_entries];
        // Each bound works alone, with a negative one meaning open. The sign tests also protect
        // the casts: "frame_lo" 50 without "frame_hi" keeps frame 50 and later.
        if (filtered && ((lo >= 0 && r.frame < static_cast<u32>(lo)) || (hi >= 0 && r.frame > static_cast<u32>(hi))))
            continue;
        o.put("%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":\"0x%016llx\","
              "\"mmio\":\"0x%016llx\",\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
              written ? "," : "", r.frame, static_cast<ull>(r.fp.wr), static_cast<ull>(r.fp.pc), static_cast<ull>(r.fp.wc),
              static_cast<ull>(r.fp.ws), static_cast<ull>(r.fp.mmio), static_cast<ull>(r.fp.mc), static_cast<ull>(r.fp.sp),
              static_cast<ull>(r.fp.sc), static_cast<ull>(r.fp.qc), static_cast<ull>(r.cycle));
        ++written;
    }
    o.put("]}\n");
    text.send();
}
