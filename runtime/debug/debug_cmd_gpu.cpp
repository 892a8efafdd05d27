// The GPU's display and drawing registers, its command counters, the widescreen engine's debug
// record, the GP0 capture ring and GP1 trace, and the shaded-quad capture. Reading changes
// nothing but the capture's arming.
#include <cstdlib>
#include <cstring>

#include "psx_gp0_capture.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/debug_trace_rings.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws_engine.h"

namespace {

using ull = unsigned long long;

// Turns the GPU's registers, counters and capture buffers into JSON replies, and appends to the
// GP1 trace ring that one of the handlers reads back. State queries copy the values into locals
// and print them in a stack buffer, while the two ring dumps size a heap reply from the number of
// records. Loops with variable output stop below the buffer's end to leave room for the closing
// text. Shaded quads take two requests: one arms the capture and a later one reads it.
void gpucmd_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }

}  // namespace

// Adds an entry to the ring and returns false when the ring has no storage, in which case nothing
// is counted.
bool debug_gp1_trace_append(const DebugGp1TraceEntry& e) {
    DebugRing& ring = g_debug_rings[k_ring_gp1_trace];
    if (!ring.data) return false;
    DebugGp1TraceEntry& slot = static_cast<DebugGp1TraceEntry*>(ring.data)[ring.seq % ring.capacity];
    slot = e;
    // Must follow the copy, which would otherwise overwrite the number. The ring's own sequence
    // replaces whatever the caller put in seq.
    slot.seq = ring.seq++;
    // Head is the next slot to write, so in a full ring it is also the oldest entry.
    // handle_gp1_dump relies on both meanings.
    ring.head = ring.seq % ring.capacity;
    if (ring.count < ring.capacity) ++ring.count;
    return true;
}

// Prints one object in four parts. The first three end with a comma that the next part relies on,
// so a part cannot be dropped or moved without mending the JSON around it.
void handle_gpu_state(int id, const char*) {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
    u64 nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    GpuDrawArea a;
    gpu_get_draw_area(&a);
    int split = 0, left_age = 0, right_age = 0;
    gpu_vertical_split_debug(&split, &left_age, &right_age);
    GpuWsDebug w;
    gpu_ws_get_debug(&w);
    char text[8192];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"display_x\":%d,\"display_y\":%d,\"width\":%d,\"height\":%d,\"screen_offset_y\":%d,"
          "\"depth\":%d,\"depth24\":%d,\"disabled\":%d,\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,\"hres2\":%u,"
          "\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,\"gp0_env\":%llu,"
          "\"gp0_copy\":%llu,\"draw_area\":[%u,%u,%u,%u],\"draw_offset\":[%d,%d],"
          "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d},",
          id, d.display_x, d.display_y, d.width, d.height, d.screen_offset_y, d.depth24 ? 24 : 15, d.depth24, d.disabled,
          static_cast<u32>(x1), static_cast<u32>(x2), static_cast<u32>(y1), static_cast<u32>(y2), static_cast<u32>(hres1),
          static_cast<u32>(hres2), gpu_read_gpustat(), static_cast<ull>(gpu_get_gp0_count()), static_cast<ull>(nop),
          static_cast<ull>(fill), static_cast<ull>(draw), static_cast<ull>(env), static_cast<ull>(copy),
          static_cast<u32>(a.left), static_cast<u32>(a.top), static_cast<u32>(a.right), static_cast<u32>(a.bottom),
          a.offset_x, a.offset_y, split, left_age, right_age);
    // Opens the "ws" object and leaves it open. The auto_ui, aspect_cone, terrain_angle and
    // backdrop objects printed below are its members, not members of the reply itself.
    o.put("\"ws\":{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,"
          "\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,\"view_anchor\":%d,\"view_left\":%d,"
          "\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],\"bg2d_generations\":%u,\"cur_frame\":%llu,"
          "\"last_tag_frame\":%u,\"last_3d_frame\":%u,\"gte_verts\":%u,\"last_world3d_frame\":%u,\"ovh_prims\":%u,"
          "\"last_ovh_frame\":%u,",
          w.configured, w.active, w.game_mode, w.present_native_43, w.x_margin, w.activation_margin, w.squash[0],
          w.squash[1], w.mode, w.nw_extra, w.view_anchor, w.view_left, w.view_right, w.view_shift, w.view_padding[0],
          w.view_padding[1], w.bg2d_generations, static_cast<ull>(w.cur_frame), static_cast<u32>(w.last_tag_frame),
          static_cast<u32>(w.last_3d_frame), static_cast<u32>(w.gte_verts), static_cast<u32>(w.last_world3d_frame),
          static_cast<u32>(w.ovh_prims), static_cast<u32>(w.last_ovh_frame));
    o.put("\"auto_ui\":{\"configured\":%d,\"in_place\":%d,\"dense\":%d,\"ot_rank\":%u,\"candidates\":%llu,\"transforms\":%llu},"
          "\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,\"visible_keep\":%llu,"
          "\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,\"queue_reject\":%llu,"
          "\"queue_highwater\":[%u,%u,%u]},"
          "\"terrain_angle\":{\"calls\":%llu,\"identity_43\":%llu,\"max_vanilla\":%u,\"max_widened\":%u},",
          w.auto_ui.configured, w.auto_ui.in_place, w.auto_ui.dense, static_cast<u32>(w.auto_ui.ot_rank),
          static_cast<ull>(w.auto_ui.candidates), static_cast<ull>(w.auto_ui.transforms),
          static_cast<ull>(w.aspect_cone.calls), static_cast<ull>(w.aspect_cone.identity_43),
          static_cast<ull>(w.aspect_cone.vanilla_keep), static_cast<ull>(w.aspect_cone.visible_keep),
          static_cast<ull>(w.aspect_cone.guard_keep), static_cast<ull>(w.aspect_cone.hysteresis_keep),
          static_cast<ull>(w.aspect_cone.outside_reject), static_cast<ull>(w.aspect_cone.queue_reject),
          w.aspect_cone.queue_highwater[0], w.aspect_cone.queue_highwater[1], w.aspect_cone.queue_highwater[2],
          static_cast<ull>(w.terrain_angle.calls), static_cast<ull>(w.terrain_angle.identity_43),
          static_cast<u32>(w.terrain_angle.max_vanilla), static_cast<u32>(w.terrain_angle.max_widened));
    // The three closing braces end backdrop, ws and the whole reply, in that order.
    o.put("\"backdrop\":{\"veto\":%d,\"eval_frame\":%u,\"rects\":%u,\"full\":%d,\"short\":%d,\"x\":[%d,%d],\"reveal\":%d,"
          "\"canon_pct\":%u,\"left_pct\":%u,\"right_pct\":%u,\"last_short\":%u,\"evaluations\":%llu,\"short_frames\":%llu}}}",
          w.backdrop.veto, static_cast<u32>(w.backdrop.eval_frame), static_cast<u32>(w.backdrop.rects), w.backdrop.full,
          w.backdrop.short_, w.backdrop.x[0], w.backdrop.x[1], w.backdrop.reveal, static_cast<u32>(w.backdrop.canon_pct),
          static_cast<u32>(w.backdrop.left_pct), static_cast<u32>(w.backdrop.right_pct),
          static_cast<u32>(w.backdrop.last_short), static_cast<ull>(w.backdrop.evaluations),
          static_cast<ull>(w.backdrop.short_frames));
    debug_server_send_line(text);
}

void handle_gpu_ring_stats(int id, const char*) {
    u32 first = 0, last = 0;
    gpu_gp0_ring_frame_span(&first, &last);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%u,"
                          "\"newest_frame\":%u}",
                          id, static_cast<ull>(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(),
                          first, last);
}

// Lists the opcodes with a non-zero count, so an opcode that is absent has not been counted. The
// keys are two-digit hex strings in rising order.
void handle_gpu_opcodes(int id, const char*) {
    char text[4096];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    bool first = true;
    for (int op = 0; op < 256; ++op) {
        const u32 n = gpu_get_opcode_count(static_cast<u8>(op));
        if (n == 0) continue;
        char member[32];
        // Built apart so that its length is known before it is added. A member can take 18
        // characters, and 256 of those would need 4608, more than the text buffer holds.
        const int len = std::snprintf(member, sizeof member, "%s\"0x%02X\":%u", first ? "" : ",", op, n);
        if (o.room() <= len + 3) break;  // whole members only; the closing braces stay
        o.put("%s", member);
        // Cleared after a member has been written, and not by the loop index, because the first
        // opcodes may be skipped for having no count.
        first = false;
    }
    o.put("}}");
    debug_server_send_line(text);
}

// Dumps the captured GP0 commands of one frame. The frame is required, while count defaults to
// 8192 and is held between 1 and 65536 because it sizes the record buffer.
void handle_gpu_frame_dump(int id, const char* line) {
    const int frame = json_get_int(line, "frame", -1);
    if (frame < 0) return gpucmd_fail(id, "missing frame");
    int count = json_get_int(line, "count", 8192);
    count = count < 1 ? 1 : count > 65536 ? 65536 : count;
    auto* recs = static_cast<Gp0CaptureRecord*>(std::calloc(static_cast<size_t>(count), sizeof(Gp0CaptureRecord)));
    if (!recs) return gpucmd_fail(id, "alloc failed");
    u32 n = gpu_gp0_ring_dump_frame(static_cast<u32>(frame), recs, static_cast<u32>(count));
    // From here n sizes the reply and bounds the loop over recs, so it must not exceed the number
    // of records allocated.
    if (n > static_cast<u32>(count)) n = static_cast<u32>(count);
    // Allows an average of 400 bytes per record, with 256 for the header and closing text. The
    // buffer is sized from the records found, not from the count requested.
    DebugReplyText text(static_cast<size_t>(n) * 400 + 256);
    if (!text.ok()) {
        std::free(recs);
        return gpucmd_fail(id, "alloc failed");
    }
    TextOut& o = text.out;
    // The record loop stops here, below the extra 256 bytes. With two records the buffer has 1056
    // bytes and the limit is 800; with none the limit is 0 and the entries array stays empty.
    const long long limit = static_cast<long long>(n) * 400;
    o.put("{\"id\":%d,\"ok\":true,\"frame\":%u,\"count\":%d,\"max_words\":%u,\"entries\":[", id, static_cast<u32>(frame),
          static_cast<int>(n), gpu_gp0_ring_max_words());
    for (u32 i = 0; i < n && o.len < limit; ++i) {
        const Gp0CaptureRecord& r = recs[i];
        o.put("%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
              "\"ra\":\"0x%08X\",\"w\":[",
              i ? "," : "", r.seq, r.op, r.n, r.src, r.ot, r.pc, r.func, r.ra);
        // At most 12 words are listed, while "n" above prints the record's own number, so a longer
        // command shows an n larger than its word list.
        const u32 words = r.n < 12 ? r.n : 12;
        // Words may run past the record limit by up to 224 bytes, so the last record is cut short
        // in its word list and not in the middle of a word.
        for (u32 k = 0; k < words && o.len < limit + 224; ++k) o.put("%s\"0x%08X\"", k ? "," : "", r.w[k]);
        o.put("]");
        if (r.op == 0x80) {
            o.put(",\"csp\":\"0x%08X\",\"bld\":[", r.csp);
            // A zero ends the list early, so the array has between zero and six values.
            for (u32 k = 0; k < 6 && r.bld[k] != 0; ++k) o.put("%s\"0x%08X\"", k ? "," : "", r.bld[k]);
            o.put("]");
        }
        o.put("}");
    }
    o.put("]}");
    std::free(recs);
    text.send();
}

// Dumps the GP1 trace for a range of frames, oldest first unless newest is set. Entries outside
// the range do not use up the count, so the scan goes on until enough matches are printed or the
// ring is exhausted.
void handle_gp1_dump(int id, const char* line) {
    const DebugRing& ring = g_debug_rings[k_ring_gp1_trace];
    const auto* recs = static_cast<const DebugGp1TraceEntry*>(ring.data);
    if (!recs) return gpucmd_fail(id, "gp1 trace not initialized");
    const int frame_lo = json_get_int(line, "frame_lo", 0), frame_hi = json_get_int(line, "frame_hi", 2147483647);
    int count = json_get_int(line, "count", 4096);
    count = count < 1 ? 1 : count > 524288 ? 524288 : count;
    const bool newest = json_get_int(line, "newest", 0) != 0;
    const u64 cap = ring.capacity, total = ring.seq;
    const u64 available = total < cap ? total : cap;
    // Reserves 512 bytes per entry plus 256, up to a ceiling of 134217728. A count of 4096 gives
    // 2097408, and the ceiling applies from 262144, where the product alone reaches it.
    const u64 size = count >= 262144 ? 134217728u : static_cast<u64>(count) * 512 + 256;
    // Stays at least 256 bytes below the reply size, also at the ceiling, which leaves room for
    // the trailer.
    const u64 limit = static_cast<u64>(count) * 512 < 134217472u ? static_cast<u64>(count) * 512 : 134217472u;
    DebugReplyText text(static_cast<size_t>(size));
    if (!text.ok()) return gpucmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(total),
          static_cast<u32>(available));
    // Until the ring wraps the oldest entry is in slot 0. Afterwards it is in the slot that will
    // be overwritten next.
    const u64 oldest = total < cap ? 0 : ring.head;
    int emitted = 0;
    for (u64 i = 0; i < available && emitted < count && static_cast<u64>(o.len) < limit; ++i) {
        // Adding cap before subtracting keeps the unsigned index from wrapping below zero: with
        // head 0 and cap 8, the newest entry is in slot 7. The entries keep their own seq, so a
        // client can tell the direction.
        const DebugGp1TraceEntry& e = recs[newest ? (ring.head + cap - 1 - i) % cap : (oldest + i) % cap];
        const int f = static_cast<int>(e.frame);
        // Both ends of the range are included. With the defaults it runs from 0 to the largest
        // int.
        if (f < frame_lo || f > frame_hi) continue;
        o.put("%s{\"seq\":%llu,\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\","
              "\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"frame\":%u}",
              emitted ? "," : "", static_cast<ull>(e.seq), e.val, e.func, e.pc, e.cpu_pc, e.ra, e.sp, e.a0, e.a1, e.sr,
              e.epc, e.frame);
        ++emitted;
    }
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// Reads the captured shaded quads. "count" is the number captured, and the list may be shorter
// because printing stops once 7936 characters have been written.
void handle_get_quads(int id, const char*) {
    const GpuShadedQuadCapture* quads = nullptr;
    const int n = gpu_get_shaded_quad_capture(&quads);
    char text[8192];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"quads\":[", id, n);
    for (int i = 0; quads && i < n && o.len < 7936; ++i) {
        const GpuShadedQuadCapture& q = quads[i];
        // The corners are flattened as x, y pairs in capture order. Masking the colours to 24 bits
        // keeps each to the six hex digits of the format, dropping whatever is in the top byte.
        o.put("%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}", i ? "," : "", q.x[0],
              q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.colour[0] & 0xFFFFFFu, q.colour[1] & 0xFFFFFFu,
              q.colour[2] & 0xFFFFFFu, q.colour[3] & 0xFFFFFFu);
    }
    o.put("]}");
    debug_server_send_line(text);
}

// Confirms the arming alone and returns no quads; handle_get_quads fetches them in a separate
// request.
void handle_capture_quads(int id, const char*) {
    gpu_arm_shaded_quad_capture();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}
