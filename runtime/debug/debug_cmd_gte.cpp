// Precision geometry at run time: the PGXP, geometry-correction and perspective-texturing
// switches with their statistics, single shadow values, the PGXP store and triangle rings, and
// the GTE's diagnostic rings (which keep no records in this runtime and answer empty).
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

// The text goes into the JSON unescaped, so pass literals without quotes or backslashes. It
// returns void, which lets a handler answer and leave at once with `return gtecmd_fail(...)`.
void gtecmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }
// Needs lo <= hi. With the range 1 to 256, a requested 0 becomes 1 and 1000 becomes 256, so counts
// clamped here can size buffers without a zero or negative product.
int gtecmd_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A hexadecimal text field ("0x" optional); `def` when missing.
u32 gtecmd_hex(const char* line, const char* key, u32 def, bool* present = nullptr) {
    // Only the field's presence selects between text and `def`: a field that is there but holds no
    // hex digits parses as 0, not as `def`. `present` lets a caller tell a given 0 from a missing
    // field.
    char text[32];
    const bool have = json_get_str(line, key, text, sizeof text) != nullptr;
    if (present) *present = have;
    return have ? static_cast<u32>(std::strtoul(text, nullptr, 16)) : def;
}

// The number after the key once spaces, quotes and colons are passed; false when none stands
// there.
bool gtecmd_tolerance(const char* line, float* out) {
    // The quotes belong to the search text, so a longer key that merely contains the word does not
    // match.
    const char* at = std::strstr(line, "\"tolerance\"");
    if (!at) return false;
    at += std::strlen("\"tolerance\"");
    while (*at == ' ' || *at == '"' || *at == ':') ++at;
    // Words such as null or true stop here and leave *out untouched. Because quotes were skipped
    // above, "tolerance":"0.5" and "tolerance":0.5 both give 0.5.
    if (!std::isdigit(static_cast<unsigned char>(*at)) && *at != '-' && *at != '.') return false;
    *out = std::strtof(at, nullptr);
    return true;
}

// Copies the bytes instead of casting the pointer, so the read breaks no alignment or aliasing
// rule. There is no bounds check: offset plus sizeof(T) must stay inside the record.
template <typename T>
T gtecmd_at(const u8* record, int offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// The members every PGXP reply shares: the switches in force.
void gtecmd_pgxp_switches(TextOut& o) {
    // Writes neither a leading nor a trailing comma; each caller puts its own separators around
    // this block.
    o.put("\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,\"preserve_projection\":%d,"
          "\"culling\":%d",
          pgxp_enabled(), pgxp_cpu_mode(), static_cast<double>(pgxp_tolerance()), pgxp_position_fallback(),
          pgxp_preserve_projection(), pgxp_culling());
}

// One of the GTE's diagnostic dumps: its text inside the array `key`, in a buffer of `dump_size`
// with `extra` bytes for the rest of the reply; `head` and `after` (each beginning with a comma
// or empty) stand before and after "emitted".
void gtecmd_dump(int id, const char* head, const char* after, const char* key, size_t dump_size, size_t extra,
                 int (*dump)(char*, int)) {
    // Two buffers are used: the dump fills this one, then the reply formats it into its own. Each
    // exit below must free it, including the one where the reply buffer cannot be had.
    char* entries = static_cast<char*>(std::malloc(dump_size));
    if (!entries) return gtecmd_fail(id, "oom");
    // Ends the text up front, so a dump that writes nothing yields an empty array rather than
    // uninitialised bytes.
    entries[0] = '\0';
    // The dump takes its size as int, so dump_size must fit one; the largest asked for here is
    // 4096 * 720 + 256 = 2,949,376.
    const int emitted = dump(entries, static_cast<int>(dump_size));
    DebugReplyText text(dump_size + extra);
    if (!text.ok()) {
        std::free(entries);
        return gtecmd_fail(id, "oom");
    }
    // `head` and `after` are pasted in as they are, which is why they must bring their own leading
    // comma. `extra` has to cover these members as well as the fixed text.
    text.out.put("{\"id\":%d,\"ok\":true%s,\"emitted\":%d%s,\"%s\":[%s]}", id, head, emitted, after, key, entries);
    std::free(entries);
    text.send();
}

}  // namespace

// Applies whichever switches the request names, then reports the state. A missing field reads as
// -1 and leaves its switch alone, 0 turns it off and a positive number turns it on, so a request
// with no fields is a plain query.
void handle_pgxp(int id, const char* line) {
    const int geometry = json_get_int(line, "geometry", -1), texture = json_get_int(line, "texture", -1);
    if (geometry >= 0) {
        gte_geometry_correction_set(geometry != 0);
        // The texture switch follows the geometry change: the requested one, else the current.
        gpu_texture_correction_set(texture >= 0 ? texture != 0 : gpu_texture_correction_enabled());
    } else if (texture >= 0) {
        gpu_texture_correction_set(texture != 0);
    }
    const int cpu_mode = json_get_int(line, "cpu_mode", -1);
    if (cpu_mode >= 0) pgxp_set_cpu_mode(cpu_mode != 0);
    const int fallback = json_get_int(line, "position_fallback", -1);
    if (fallback >= 0) pgxp_set_position_fallback(fallback != 0);
    const int preserve = json_get_int(line, "preserve_projection", -1);
    if (preserve >= 0) pgxp_set_preserve_projection(preserve != 0);
    const int culling = json_get_int(line, "culling", -1);
    if (culling >= 0) pgxp_set_culling(culling != 0);
    float tolerance = 0.0f;
    // The tolerance has its own parser because it is fractional and the integer reader could not
    // carry it. A missing or non-numeric value keeps the one in force.
    if (gtecmd_tolerance(line, &tolerance)) pgxp_set_tolerance(tolerance);

    // Everything from here on is read after the setters have run, so the reply shows the state the
    // request produced.
    u64 depth_tris = 0, depth_clears = 0, seam_tris = 0;
    gl_renderer_pgxp_render_stats(&depth_tris, &depth_clears, &seam_tris);
    // Slots 0 to 4 are printed as config, area, fill, threshold and present; a change to the
    // renderer's order must be matched in the format below.
    u64 reasons[5] = {};
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    char text[1024];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,", id);
    gtecmd_pgxp_switches(o);
    o.put(",\"suppress\":%u,\"active\":%d,\"depth_buffer\":%d,\"depth_tris\":%llu,\"depth_clears\":%llu,\"seam_tris\":%llu,"
          "\"depth_clear_reasons\":{\"config\":%llu,\"area\":%llu,\"fill\":%llu,\"threshold\":%llu,\"present\":%llu}}",
          pgxp_test_suppress_depth(), static_cast<int>(pgxp_test_active()), gl_renderer_get_pgxp_depth(),
          static_cast<ull>(depth_tris), static_cast<ull>(depth_clears), static_cast<ull>(seam_tris),
          static_cast<ull>(reasons[0]), static_cast<ull>(reasons[1]), static_cast<ull>(reasons[2]),
          static_cast<ull>(reasons[3]), static_cast<ull>(reasons[4]));
    debug_server_send_line(text);
}

// Read-only: gathers the counters of geometry correction, texture correction and PGXP into one
// reply and changes no switch.
void handle_geom_correction(int id, const char*) {
    u32 lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
    gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
    u64 tc[5] = {};
    // The five slots are printed below as attempts, armed, no_correction, no_source and no_depth,
    // in that order.
    gpu_texture_correction_stats(&tc[0], &tc[1], &tc[2], &tc[3], &tc[4]);
    PGXPStats s{};
    pgxp_get_stats(&s);
    u64 c[27];
    // Treats the start of PGXPStats as 27 consecutive u64 counters, 216 bytes. The struct must
    // begin with them in the order of the names below: a field inserted or moved there would still
    // compile but would print under the wrong name.
    std::memcpy(c, &s, sizeof c);
    // Names for c[0] to c[20], by position. The remaining six, c[21] to c[26], form the "word"
    // object at the end of the reply.
    static const char* const k_counters[21] = {
        "lookups",         "dataflow_hit",     "fallback_hit", "native",       "value_mismatch",
        "trunc_reject",    "tolerance_reject", "depth_only",   "w_valid",      "produced",
        "swc2_stores",     "ppp_produced",     "ppp_window_fallback", "tri_precise", "tri_mixed",
        "tri_native",      "rect_bypass",      "rect_partial", "nclip_precise", "nclip_disagree",
        "nclip_corrected"};
    char text[4096];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,\"geometry_vertex_hits\":%u,"
          "\"perspective_triangles\":%u,\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,"
          "\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%u,\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,\"pgxp\":{",
          id, gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), hits, gpu_texture_correction_hits(),
          static_cast<ull>(tc[0]), static_cast<ull>(tc[1]), static_cast<ull>(tc[2]), static_cast<ull>(tc[3]),
          static_cast<ull>(tc[4]), lookups, unrecorded, ambiguous);
    gtecmd_pgxp_switches(o);
    for (int i = 0; i < 21; ++i) o.put(",\"%s\":%llu", k_counters[i], static_cast<ull>(c[i]));
    // The three closing braces end "word", "pgxp" and the reply itself.
    o.put(",\"word\":{\"lookups\":%llu,\"hit\":%llu,\"untracked\":%llu,\"mismatch\":%llu,\"partial\":%llu,\"no_z\":%llu}}}",
          static_cast<ull>(c[21]), static_cast<ull>(c[22]), static_cast<ull>(c[23]), static_cast<ull>(c[24]),
          static_cast<ull>(c[25]), static_cast<ull>(c[26]));
    debug_server_send_line(text);
}

// Lists shadow values for consecutive keys, starting at an address or a register index, until the
// count is reached, a key is refused or the buffer is nearly full.
void handle_pgxp_shadow(int id, const char* line) {
    char space_text[16] = "";
    json_get_str(line, "space", space_text, sizeof space_text);
    // A missing or unknown "space" falls to 0, the one keyed by address; "gpr" and "gte" are keyed
    // by index.
    const u32 space = std::strcmp(space_text, "gpr") == 0 ? 1 : std::strcmp(space_text, "gte") == 0 ? 2 : 0;
    const int count = gtecmd_clamp(json_get_int(line, "count", 1), 1, 256);
    u32 key = space == 0 ? gtecmd_hex(line, "addr", 0) : static_cast<u32>(json_get_int(line, "index", 0));
    // Addresses advance by a word and indices by one: addr 0x80010000 with count 3 reads
    // 0x80010000, 0x80010004 and 0x80010008.
    const u32 step = space == 0 ? 4 : 1;
    // Static, so the 28,800 bytes stay off the stack; in return two calls must not run at the same
    // time.
    static char text[28800];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"slots\":[", id);
    // No entry is started once more than 28,671 bytes are used, which keeps at least 129 for one
    // last entry and the closing brackets.
    for (int i = 0; i < count && o.len <= 28671; ++i, key += step) {
        u32 live = 0, value = 0, flags = 0, z = 0;
        i32 x = 0, y = 0;
        // The first refused key ends the list. The reply is still ok, with fewer slots than asked
        // for or none.
        if (!pgxp_debug_shadow(space, key, &live, &value, &flags, &x, &y, &z)) break;
        o.put("%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,\"y16\":%d,\"z\":%u}",
              i ? "," : "", key, static_cast<int>(live), value, flags, x, y, z);
    }
    o.put("]}");
    debug_server_send_line(text);
}

// Walks the ring from the newest record back, keeps up to `count` matches, then prints them oldest
// first. The limit therefore drops the oldest matches, while the reader still gets them in time
// order.
void handle_pgxp_store_ring(int id, const char* line) {
    const PGXPStoreRecord* ring = nullptr;
    u32 cap = 0;
    const u64 total = pgxp_store_ring(&ring, &cap);
    // Must come before the walk, which takes indices modulo cap.
    if (cap == 0 || !ring) return gtecmd_fail(id, "pgxp store ring not allocated (engine never armed)");
    const u32 lo = gtecmd_hex(line, "addr_lo", 0), hi = gtecmd_hex(line, "addr_hi", 0xFFFFFFFFu);
    bool want_pc = false;
    // The separate flag makes pc 0 usable as a filter, since 0 is also the default.
    const u32 pc = gtecmd_hex(line, "pc", 0, &want_pc);
    const int frame = json_get_int(line, "frame", -1);
    const int count = gtecmd_clamp(json_get_int(line, "count", 1024), 1, 65536);
    // Holds pointers into the ring, not copies, so the records must stay unchanged until the reply
    // text has been built.
    auto* picked = static_cast<const PGXPStoreRecord**>(std::malloc(sizeof(PGXPStoreRecord*) * static_cast<size_t>(count)));
    if (!picked) return gtecmd_fail(id, "oom");
    // `total` counts past the capacity, so at most cap records are still there to read.
    const u64 n = total < cap ? total : cap;
    int found = 0;
    for (u64 k = 0; k < n && found < count; ++k) {
        // With cap 4 and total 6, k from 0 to 3 visits slots 1, 0, 3 and 2: newest to oldest
        // across the wrap.
        const PGXPStoreRecord& r = ring[(total - 1 - k) % cap];
        // The range is half open: addr_lo is included and addr_hi is not.
        if (r.address < lo || r.address >= hi) continue;
        if (frame >= 0 && r.frame != static_cast<u32>(frame)) continue;
        if (want_pc && r.pc != pc) continue;
        picked[found++] = &r;
    }
    // Allows 200 bytes per record, sized by the requested count rather than by the matches: the
    // default 1024 gives 205,056 bytes.
    DebugReplyText text(static_cast<size_t>(count) * 200 + 256);
    if (!text.ok()) {
        std::free(picked);
        return gtecmd_fail(id, "oom");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"stores\":[", id, static_cast<ull>(total), found);
    // Starts at the last pick, the oldest, which is also the entry that gets no comma. With
    // nothing found the loop does not run and the array stays empty.
    for (int i = found - 1; i >= 0; --i) {
        const PGXPStoreRecord& r = *picked[i];
        o.put("%s{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\",\"reg\":%u,"
              "\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
              i == found - 1 ? "" : ",", static_cast<ull>(r.sequence), r.frame, r.pc, r.address, r.value, r.opcode,
              r.reg, r.source_live, r.source_flags, r.dest_flags, r.dest_x, r.dest_y);
    }
    o.put("]}");
    std::free(picked);
    text.send();
}

// Same walk and reversal as the store ring, with filters for frame, pass and a screen window.
// Records are read by byte offset, so the offsets used here must agree with the layout of
// PGXPTriangleRecord.
void handle_pgxp_tri_ring(int id, const char* line) {
    const PGXPTriangleRecord* ring = nullptr;
    u32 cap = 0;
    const u64 total = pgxp_tri_ring(&ring, &cap);
    const int frame = json_get_int(line, "frame", -1), pass = json_get_int(line, "pass", -1);
    const int count = gtecmd_clamp(json_get_int(line, "count", 4096), 1, 16384);
    // The window applies only when the request names "x0".
    const bool window = std::strstr(line, "\"x0\"") != nullptr;
    // Bounds that are not given keep these defaults: a request with just "x0":0 selects x from 0
    // to 2047 and y from -2048 to 2047.
    const int x0 = json_get_int(line, "x0", -2048), y0 = json_get_int(line, "y0", -2048);
    const int x1 = json_get_int(line, "x1", 2047), y1 = json_get_int(line, "y1", 2047);
    auto* picked = static_cast<const u8**>(std::malloc(sizeof(u8*) * static_cast<size_t>(count)));
    if (!picked) return gtecmd_fail(id, "oom");
    // A ring that is absent or has no capacity gives n = 0, so the modulo below is not reached and
    // the reply is ok with no triangles, unlike the store ring's error.
    const u64 n = ring && cap ? (total < cap ? total : cap) : 0;
    int found = 0;
    for (u64 k = 0; k < n && found < count; ++k) {
        const u8* r = reinterpret_cast<const u8*>(&ring[(total - 1 - k) % cap]);
        if (frame >= 0 && gtecmd_at<u32>(r, 8) != static_cast<u32>(frame)) continue;
        if (pass >= 0 && r[17] != static_cast<u8>(pass)) continue;
        if (window) {
            // One vertex inside is enough, and the edges count as inside. A triangle that covers
            // the window without a vertex in it is left out.
            bool inside = false;
            for (int v = 0; v < 3 && !inside; ++v) {
                const int x = gtecmd_at<i16>(r, 24 + 2 * v), y = gtecmd_at<i16>(r, 30 + 2 * v);
                inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            }
            if (!inside) continue;
        }
        picked[found++] = r;
    }
    // Allows 400 bytes per requested triangle, 1,638,656 in all for the default count of 4096.
    DebugReplyText text(static_cast<size_t>(count) * 400 + 256);
    if (!text.ok()) {
        std::free(picked);
        return gtecmd_fail(id, "oom");
    }
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"tris\":[", id, static_cast<ull>(total), found);
    for (int i = found - 1; i >= 0; --i) {
        const u8* r = picked[i];
        o.put("%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[", i == found - 1 ? "" : ",",
              static_cast<ull>(gtecmd_at<u64>(r, 0)), gtecmd_at<u32>(r, 8), gtecmd_at<u32>(r, 12), r[16], r[17]);
        // Each vertex is an array without names, so clients depend on the order of its eight
        // values. Fields are stored as runs of three: for vertex 1, x is at 26, y at 32, and the
        // 32-bit values at 40, 52 and 64.
        for (int v = 0; v < 3; ++v)
            o.put("%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", v ? "," : "", r[18 + v], gtecmd_at<u32>(r, 36 + 4 * v),
                  gtecmd_at<i16>(r, 24 + 2 * v), gtecmd_at<i16>(r, 30 + 2 * v), gtecmd_at<i32>(r, 48 + 4 * v),
                  gtecmd_at<i32>(r, 60 + 4 * v), r[21 + v], gtecmd_at<u16>(r, 72 + 2 * v));
        o.put("]}");
    }
    o.put("]}");
    std::free(picked);
    text.send();
}

// The count reaches the dump function as a buffer size, not as a number of entries: 64 gives 64 *
// 720 + 256 = 46,336 bytes.
void handle_gte_ring_dump(int id, const char* line) {
    const int count = gtecmd_clamp(json_get_int(line, "count", 64), 1, 4096);
    char head[64];
    std::snprintf(head, sizeof head, ",\"total\":%llu", static_cast<ull>(gte_rtp_ring_total()));
    gtecmd_dump(id, head, "", "entries", static_cast<size_t>(count) * 720 + 256, 512, gte_rtp_ring_dump_json);
}

// Same path as the ring dump with a lower ceiling of 256 entries, and its total is reported under
// "latch_total".
void handle_gte_latch_dump(int id, const char* line) {
    const int count = gtecmd_clamp(json_get_int(line, "count", 64), 1, 256);
    char head[64];
    std::snprintf(head, sizeof head, ",\"latch_total\":%llu", static_cast<ull>(gte_latch_total()));
    gtecmd_dump(id, head, "", "entries", static_cast<size_t>(count) * 720 + 256, 384, gte_latch_dump_json);
}

// Entries are allotted 420 bytes here, so the default count of 64 gives a buffer of 27,136 bytes.
void handle_gte_intpl_dump(int id, const char* line) {
    const int count = gtecmd_clamp(json_get_int(line, "count", 64), 1, 512);
    const int offset = json_get_int(line, "offset", 0);
    char head[64], after[32];
    std::snprintf(head, sizeof head, ",\"total\":%llu", static_cast<ull>(gte_intpl_ring_total()));
    std::snprintf(after, sizeof after, ",\"offset\":%d", offset < 0 ? 0 : offset);
    gtecmd_dump(id, head, after, "entries", static_cast<size_t>(count) * 420 + 256, 512, gte_intpl_ring_dump_json);
}

// Has no total to report, so both inserts are empty, and its array is called "frames" instead of
// "entries". The default of 120 frames gives 120 * 96 + 256 = 11,776 bytes.
void handle_gte_frame_stats(int id, const char* line) {
    const int frames = gtecmd_clamp(json_get_int(line, "frames", 120), 1, 512);
    gtecmd_dump(id, "", "", "frames", static_cast<size_t>(frames) * 96 + 256, 384, gte_fstat_dump_json);
}
