// Display timing, the host video and resolution set-up, screenshots and present images, and the
// history rings: the frame history, the recent dispatches and the stack-pointer changes. They
// read state and change nothing.
#include <cstdlib>

#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/present_image_ring.h"

// Answers display and history requests by copying current state into JSON. Ring dumps clamp the
// wanted count, ask for the first sequence number and the number of entries held, then list them
// in ascending order into a reply text sized for them. The two frame queries share one window
// check and one lookup, which refuses a slot that has been reused for another frame. Replies about
// image rings first synchronise with the render thread and only then read their figures.
DebugDisplayRingSlot s_disp_ring[k_disp_ring_slots];
// While this is null the ring counts as empty, whatever the slots say.
u8* s_disp_ring_px = nullptr;

namespace {

using ull = unsigned long long;

void displaycmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

int disp_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The record of frame f while the history still holds it, else null.
const DebugFrameHistory* held_frame(u64 f) {
    const DebugRing& r = g_debug_rings[k_ring_frame_history];
    // The sequence test comes first, so a frame not yet recorded or already overwritten never
    // reaches the slot lookup.
    if (!debug_ring_holds(f, r.seq, r.capacity)) return nullptr;
    const DebugFrameHistory* h = debug_frame_history_slot(f);
    // Slots are reused, so the stored frame number must match as well. It is compared in 32 bits,
    // the width the record is checked at.
    return h && h->frame == static_cast<u32>(f) ? h : nullptr;
}

// The frame window of a request; false after the error reply.
bool frame_window(int id, const char* line, int* start, int* end) {
    *start = json_get_int(line, "start", -1);
    *end = json_get_int(line, "end", -1);
    // The default of -1 makes a missing field and a negative one fail the same way.
    if (*start < 0 || *end < 0) {
        displaycmd_fail(id, "missing start/end");
        return false;
    }
    // Both ends are inclusive: 0 to 199 is 200 frames and passes, 0 to 200 is refused. An end
    // below the start also passes, and the callers' loops then produce an empty list.
    if (static_cast<i64>(*end) - *start >= 200) {
        displaycmd_fail(id, "max 200 frames per request");
        return false;
    }
    return true;
}

}  // namespace

void handle_display_timing(int id, const char*) {
    char members[4096];
    const int n = psx_display_timing_json(members, sizeof members);
    // A length equal to the buffer size or above means the text was cut. Cut members would break
    // the JSON, so they are left out whole, with their comma, and the reply carries only id and
    // ok.
    const bool fits = n > 0 && static_cast<size_t>(n) < sizeof members;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, fits ? "," : "", fits ? members : "");
}

void handle_display_ring_stats(int id, const char*) {
    // The sync has to come before the slots are looked at, so the count and the frame numbers are
    // taken after the render thread has caught up.
    gl_renderer_render_thread_sync("display_ring");
    int valid = 0;
    u32 oldest = 0, newest = 0;
    if (s_disp_ring_px) {
        for (const DebugDisplayRingSlot& s : s_disp_ring) {
            if (!s.valid) continue;
            // Slots are not assumed to be in frame order, so both ends are searched for. The first
            // valid slot sets them, which lets frame 0 be a real value and not a marker.
            if (valid == 0 || s.frame < oldest) oldest = s.frame;
            if (valid == 0 || s.frame > newest) newest = s.frame;
            ++valid;
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capacity\":%d,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}",
                          id, static_cast<int>(k_disp_ring_slots), valid, oldest, newest);
}

// The dispatch hook writes both rings on this thread: they are read at rest.
void handle_disp_ring(int id, const char* line) {
    const int want = disp_clamp(json_get_int(line, "count", 64), 1, static_cast<int>(PSX_DISP_TAIL_ENTRIES));
    const u64 total = g_disp_tail_seq;
    u64 n = 0;
    const u64 first = debug_ring_last(total, PSX_DISP_TAIL_ENTRIES, static_cast<u64>(want), &n);
    // An entry takes at most 116 characters, within its 130; 56 bytes are for the header and 64
    // for the end. For 64 entries that makes 8440 bytes.
    DebugReplyText text(static_cast<size_t>(n) * 130 + 56 + 64);
    if (!text.ok()) return displaycmd_fail(id, "oom");
    TextOut& o = text.out;
    // The limit leaves out the final 64 bytes, so the closing brackets have room. It must change
    // together with the size above.
    const int limit = static_cast<int>(n) * 130 + 56;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    for (u64 i = 0; i < n && o.len < limit; ++i) {
        // The number shown is worked out from the position in the ring, whereas the stack-pointer
        // ring below prints the one stored in its entry.
        const u64 seq = first + i;
        const PsxDispTailEntry& e = g_disp_tail[seq % PSX_DISP_TAIL_ENTRIES];
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}", i ? "," : "",
              static_cast<ull>(seq), static_cast<ull>(e.cycle), e.pc, e.ra, e.sp);
    }
    o.put("]}");
    text.send();
}

void handle_sp_ring(int id, const char* line) {
    const int want = disp_clamp(json_get_int(line, "count", 64), 1, static_cast<int>(PSX_SPDOM_ENTRIES));
    const u64 total = g_spdom_seq;
    u64 n = 0;
    const u64 first = debug_ring_last(total, PSX_SPDOM_ENTRIES, static_cast<u64>(want), &n);
    // Here an entry can reach 181 characters, so 200 are reserved for each. Adding a field to the
    // entry means raising this figure and the limit below together.
    DebugReplyText text(static_cast<size_t>(n) * 200 + 64);
    if (!text.ok()) return displaycmd_fail(id, "oom");
    TextOut& o = text.out;
    const int limit = static_cast<int>(n) * 200;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    for (u64 i = 0; i < n && o.len < limit; ++i) {
        const PsxSpDomEntry& e = g_spdom_ring[(first + i) % PSX_SPDOM_ENTRIES];
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
              "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
              i ? "," : "", static_cast<ull>(e.seq), static_cast<ull>(e.cycle), e.frame, e.prev_sp, e.new_sp, e.pc,
              e.ra, e.tcb);
    }
    o.put("]}");
    text.send();
}

void handle_video_info(int id, const char*) {
    int dyn = 0, level = 0, floor = 0, ceiling = 0;
    psx_dynres_summary(&dyn, &level, &floor, &ceiling);
    GlScaleInfo g{};
    const int gl = gl_renderer_scale_info(&g);
    // After a failed query the struct is reset, so the reply shows zeros and not values the call
    // may have left half written.
    if (!gl) g = GlScaleInfo{};
    i32 preset = 0, ref_lines = 0, requested = 0;
    int hidpi = 0, win_w = 0, win_h = 0, px_w = 0, px_h = 0;
    psx_video_resolution_info(&preset, &ref_lines, &requested, &hidpi, &win_w, &win_h, &px_w, &px_h);
    const int backend = gr_backend();
    const int scale = gr_scale();
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // A scale below 1 counts as 1 here, so a height of 240 gives 960 lines at scale 4 and 240 at
    // scale 0. The effective_scale member still shows the scale as returned.
    const u32 lines = static_cast<u32>(d.height) * static_cast<u32>(scale < 1 ? 1 : scale);
    // The arguments must keep the order and the types of the format. Several members are named
    // differently from their source: gl_max_scale is reachable, fbo_w is surface_w and windowed is
    // hiw.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"dynamic\":%d,\"level\":%d,\"floor\":%d,\"alloc_scale\":%d,\"backend\":\"%s\","
        "\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,\"effective_scale\":%d,\"texture_filter\":%d,"
        "\"internal_lines\":%u,\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,\"gl_swap_interval\":%d,"
        "\"gl_clamp_reason\":%d,\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,"
        "\"hidpi_window\":%d,\"window_w\":%d,\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,\"display_x\":%u,"
        "\"display_y\":%u,\"display_w\":%u,\"display_h\":%u,\"hr_scale\":%d,\"windowed\":%d,\"hires_window_x\":%d,"
        "\"hires_window_w\":%d,\"hires_fbo_w\":%d,\"hires_fbo_h\":%d,\"hires_window_grows\":%d,"
        "\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
        id, dyn, level, floor, gl ? g.alloc_scale : 0, backend == 1 ? "opengl" : backend == 2 ? "vulkan" : "software",
        preset, ref_lines, requested, scale, gr_texture_filter(), lines, gl, g.gl_max_dim, g.reachable,
        gl_renderer_get_swap_interval(), g.clamp_reason, g.alloc_retries, g.budget_mib, g.surface_w, g.surface_h,
        hidpi, win_w, win_h, px_w, px_h, static_cast<u32>(d.display_x), static_cast<u32>(d.display_y),
        static_cast<u32>(d.width), static_cast<u32>(d.height), g.hr_scale, g.hiw, g.tile_x0, g.tile_w, g.tile_out_w,
        g.tile_out_h, g.hiw_grows, g.tiles, g.tiles_mib);
}

void handle_frame_timeseries(int id, const char* line) {
    int start = 0, end = 0;
    if (!frame_window(id, line, &start, &end)) return;
    // The size is fixed because the window check allows at most 200 frames; at about 120
    // characters each they need some 24000 bytes.
    DebugReplyText text(64256);
    if (!text.ok()) return displaycmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"ts\":[", id);
    for (int f = start; f <= end; ++f) {
        // The comma depends on the frame number and not on what was found, so missing frames are
        // separated properly too.
        if (f > start) o.put(",");
        const DebugFrameHistory* h = held_frame(static_cast<u64>(f));
        if (!h) {
            // A null holds the place of a lost frame, so the entry at index i always belongs to
            // frame start + i.
            o.put("null");
            continue;
        }
        o.put("{\"f\":%u,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\",\"dc\":%u}",
              h->frame, h->verify_pass, h->cop0_sr, h->i_stat, h->i_mask, static_cast<u32>(h->pad_buttons),
              h->dispatch_count);
    }
    o.put("]}");
    text.send();
}

void handle_frame_range(int id, const char* line) {
    int start = 0, end = 0;
    if (!frame_window(id, line, &start, &end)) return;
    // A frame takes about 97 characters here, so 200 of them stay well below this size. Raising
    // the window limit means checking this buffer and the one in the time series.
    DebugReplyText text(51456);
    if (!text.ok()) return displaycmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"frames\":[", id);
    for (int f = start; f <= end; ++f) {
        if (f > start) o.put(",");
        const DebugFrameHistory* h = held_frame(static_cast<u64>(f));
        if (!h) {
            // Unlike the time series, a lost frame is named here, with the number taken from the
            // request since there is no record to read it from.
            o.put("{\"frame\":%d,\"available\":false}", f);
            continue;
        }
        o.put("{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}", h->frame,
              h->verify_pass, h->cop0_sr, h->i_stat, static_cast<u32>(h->pad_buttons));
    }
    o.put("]}");
    text.send();
}

void handle_present_shot_seq(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%d,\"wrote\":%d}", id, static_cast<int>(present_shot_seq()),
                          present_shot_ok());
}

void handle_present_image_ring_stats(int id, const char*) {
    // As with the display ring, the render thread is synchronised with before the spans are read.
    gl_renderer_render_thread_sync("present_image_ring");
    // All start at zero, so the reply has defined values even if a span call writes nothing.
    int oldest = 0, newest = 0, count = 0, oldest_seq = 0, newest_seq = 0;
    present_image_ring_span(&oldest, &newest, &count);
    present_image_ring_sequence_span(&oldest_seq, &newest_seq);
    // The capacity of 600 and the height of 120 are written into the text and not read from the
    // ring, so a change to the ring's dimensions must be repeated here.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%d,\"oldest_sequence\":%u,"
                          "\"newest_sequence\":%u,\"frozen\":%d,\"capacity\":600,\"height\":120}",
                          id, static_cast<u32>(oldest), static_cast<u32>(newest), count, static_cast<u32>(oldest_seq),
                          static_cast<u32>(newest_seq), present_image_ring_frozen());
}
