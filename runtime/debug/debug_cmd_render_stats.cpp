// Renderer and geometry statistics: the precision normal-clip tables (with their reset and the
// exact-sign switch), the OpenGL frame timing aggregates, the stereo pair statistics with their
// capture records, and the arming of the stereo and render-pass dumps. A dump folder is named by the request, so
// it is taken only inside the debug output folder.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "psx_mod_plugin.h"

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_server.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

// Room for each of the two tables, and the upper bound for the row counts that the statistics
// calls return.
constexpr int k_nclip_table = 256;

// The text goes between JSON quotes without escaping, so callers must pass messages free of
// quotes, backslashes and control characters.
void statcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// Writes each slot as a small array without names, so the order key, uses, changed, saturated,
// frame is what a client relies on. The comma goes before every row but the first, and n of 0
// writes nothing, which leaves the caller's brackets as an empty list.
void nclip_table(TextOut& o, const GteNclipStatSlot* slots, int n) {
    for (int i = 0; i < n; ++i)
        o.put("%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", slots[i].key, slots[i].uses, slots[i].changed,
              slots[i].saturated, slots[i].frame);
}

// The frame aggregate's fields (gl_renderer_perf_aggregate), by name.
enum PerfField {
    // These are positions in the array that the aggregate call fills, so their order must follow
    // that call's. The last name is no field: it is the count, 18, and sizes the arrays. The call
    // receives a bare pointer without a length, so an array shorter than what it writes would be
    // overrun.
    k_pf_n, k_pf_total_avg, k_pf_total_max, k_pf_emu_cpu_avg, k_pf_present_wall_avg, k_pf_scene_avg, k_pf_scene_max,
    k_pf_present_avg, k_pf_present_max, k_pf_prims_avg, k_pf_mirror_avg, k_pf_mirror_max, k_pf_mirror_passes_avg,
    k_pf_cpu_flush_avg, k_pf_cpu_wide_avg, k_pf_batches_avg, k_pf_wide_sets_avg, k_pf_fbo_creates_avg, k_pf_fields
};

// Scene time is in milliseconds, hence the factor: 4 ms over 2,000 primitives gives 2 microseconds
// each. With no primitives the answer is 0, since a division by zero would print as inf or nan,
// which JSON cannot hold.
double per_prim_us(const double* a) { return a[k_pf_prims_avg] > 0 ? 1000.0 * a[k_pf_scene_avg] / a[k_pf_prims_avg] : 0.0; }

// The folder of a dump request ("path") inside the debug output folder, made when missing if
// `make`; false after the error reply.
bool dump_folder(int id, const char* line, std::string* dir, bool make) {
    constexpr size_t k_renderer_folder_max = 400;  // what the renderers' dump writers take
    char path[400];
    // An empty path is treated like a missing one.
    if (!json_get_str(line, "path", path, sizeof path) || !path[0]) {
        statcmd_fail(id, "missing path");
        return false;
    }
    std::string why;
    // The detail in why is not passed on; the fixed message can go into the reply without
    // escaping.
    if (!debug_output_path(path, dir, &why)) {
        statcmd_fail(id, "path outside the debug output folder");
        return false;
    }
    // The length is checked on the resolved folder, not on the request's text, because the
    // resolved path is what the renderers receive.
    if (dir->size() > k_renderer_folder_max) {
        statcmd_fail(id, "dump folder path too long");
        return false;
    }
    // Without make, the request has only had its path checked and resolved; no folder is created
    // here.
    if (!make) return true;
    struct stat st {};
    // An existing folder is accepted, so several dumps can go to the same place. mkdir creates one
    // level only: for "a/b" with "a" missing it fails, and the request is refused. Mode 0700 gives
    // access to the owner alone.
    if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) {
        statcmd_fail(id, "cannot make the dump folder");
        return false;
    }
    // EEXIST is also what mkdir reports when the name belongs to a plain file or a link, so the
    // type is checked here. lstat looks at the link itself, so a link is refused even when it
    // points to a folder.
    if (::lstat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        statcmd_fail(id, "cannot make the dump folder");
        return false;
    }
    return true;
}

}  // namespace

void handle_nclip_stats(int id, const char* line) {
    const int reset = json_get_int(line, "reset", 0), exact = json_get_int(line, "exact", -1);
    u64 hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    GteNclipStatSlot funcs[k_nclip_table], sites[k_nclip_table];
    // The counts index the local arrays and size the reply below, so they are held within 0 and
    // the table size whatever the call returns.
    const int nf = std::clamp(gte_nclip_func_stats(funcs, k_nclip_table), 0, k_nclip_table);
    const int ns = std::clamp(gte_nclip_site_stats(sites, k_nclip_table), 0, k_nclip_table);
    // A row with the widest values takes 59 characters, so 72 per row leaves slack, and the 256
    // covers the fixed text around the tables. Two full tables ask for 512 * 72 + 256 = 37,120
    // bytes. A longer row format needs a larger factor.
    DebugReplyText text(static_cast<size_t>(nf + ns) * 72 + 256);
    // Leaving here skips the reset and the switch further down, so a request that could not be
    // answered changes nothing.
    if (!text.ok()) return statcmd_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,\"disagreements\":%llu,"
          "\"funcs\":[",
          id, gpu_ws_precise_nclip_enabled(), gte_nclip_exact_enabled(), static_cast<ull>(hits),
          static_cast<ull>(fallbacks), static_cast<ull>(disagreements));
    nclip_table(o, funcs, nf);
    o.put("],\"sites\":[");
    nclip_table(o, sites, ns);
    o.put("]}");
    // The reply shows the tables and the switch as the request found them.
    if (reset) gte_nclip_stats_reset();
    if (exact >= 0) gte_nclip_exact_set_enabled(exact != 0);
    text.send();
}

void handle_frame_perf(int id, const char*) {
    // The context is taken back before the first reading, so that the aggregates and batch counts
    // below are not gathered while the render thread is drawing.
    gl_renderer_render_thread_sync("frame_perf");
    double all[k_pf_fields], wide[k_pf_fields], a43[k_pf_fields];
    // The first argument selects the frames: -1 for all of them, 1 for the wide ones, 0 for the
    // 4:3 ones. Without samples the handler leaves before the other two arrays, which start
    // uninitialised, are looked at.
    const int samples = gl_renderer_perf_aggregate(-1, all);
    if (samples <= 0)
        return statcmd_fail(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    const int wide_frames = gl_renderer_perf_aggregate(1, wide);
    const int frames_4_3 = gl_renderer_perf_aggregate(0, a43);
    double tex_frac = 0;
    gl_renderer_perf_prim_split(&tex_frac);
    GlBatchDiag bd{};
    gl_renderer_batch_diag(&bd);
    // The wide frames' scene time without the mirror share: 5.0 ms less 1.8 ms gives 3.2 ms.
    // Should the mirror average come out larger than the scene average, the result stays at 0 and
    // does not go negative.
    const double canon = std::max(wide[k_pf_scene_avg] - wide[k_pf_mirror_avg], 0.0);
    // Milliseconds per frame divided by passes per frame, in microseconds: 1.8 ms over 6 passes
    // gives 300. With no passes it is 0.
    const double mirror_pass_us =
        wide[k_pf_mirror_passes_avg] > 0 ? 1000.0 * wide[k_pf_mirror_avg] / wide[k_pf_mirror_passes_avg] : 0.0;
    // The set of fields is fixed and does not grow with the data as the normal-clip tables do, so
    // a local buffer is used. New fields must still fit in it.
    char text[4096];
    TextOut o{text, sizeof text};
    // batch_diag is a bare array: the total comes first, then the eight reason counts in index
    // order.
    o.put("{\"id\":%d,\"ok\":true,\"samples\":%d,\"wide_frames\":%d,\"frames_4_3\":%d,\"tex_frac\":%.3f,\"ws_ablate\":%d,"
          "\"batch_diag\":[%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu],",
          id, samples, wide_frames, frames_4_3, tex_frac, gl_renderer_get_ws_ablate(), static_cast<ull>(bd.total),
          static_cast<ull>(bd.reason[0]), static_cast<ull>(bd.reason[1]), static_cast<ull>(bd.reason[2]),
          static_cast<ull>(bd.reason[3]), static_cast<ull>(bd.reason[4]), static_cast<ull>(bd.reason[5]),
          static_cast<ull>(bd.reason[6]), static_cast<ull>(bd.reason[7]));
    o.put("\"all\":{\"total_ms_avg\":%.3f,\"total_ms_max\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"present_wall_ms_avg\":%.3f,"
          "\"scene_gpu_ms_avg\":%.3f,\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"present_gpu_ms_max\":%.3f,"
          "\"prims_avg\":%.0f},",
          all[k_pf_total_avg], all[k_pf_total_max], all[k_pf_emu_cpu_avg], all[k_pf_present_wall_avg],
          all[k_pf_scene_avg], all[k_pf_scene_max], all[k_pf_present_avg], all[k_pf_present_max], all[k_pf_prims_avg]);
    o.put("\"wide_16_9\":{\"n\":%d,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
          "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
          "\"mirror_gpu_ms_avg\":%.3f,\"mirror_gpu_ms_max\":%.3f,\"canon_gpu_ms_avg\":%.3f,\"mirror_passes_avg\":%.1f,"
          "\"mirror_pass_us\":%.3f,\"cpu_flush_ms_avg\":%.3f,\"cpu_wide_ms_avg\":%.3f,\"batches_avg\":%.1f,"
          "\"wide_sets_avg\":%.1f,\"fbo_creates_avg\":%.2f},",
          wide_frames, wide[k_pf_total_avg], wide[k_pf_emu_cpu_avg], wide[k_pf_scene_avg], wide[k_pf_scene_max],
          wide[k_pf_present_avg], wide[k_pf_prims_avg], per_prim_us(wide), wide[k_pf_mirror_avg], wide[k_pf_mirror_max],
          canon, wide[k_pf_mirror_passes_avg], mirror_pass_us, wide[k_pf_cpu_flush_avg], wide[k_pf_cpu_wide_avg],
          wide[k_pf_batches_avg], wide[k_pf_wide_sets_avg], wide[k_pf_fbo_creates_avg]);
    // The mirror, wide-set and framebuffer-creation figures appear only in the wide block. This
    // last block also closes the whole reply.
    o.put("\"a4_3\":{\"n\":%d,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
          "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
          "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.1f}}",
          frames_4_3, a43[k_pf_total_avg], a43[k_pf_emu_cpu_avg], a43[k_pf_scene_avg], a43[k_pf_scene_max],
          a43[k_pf_present_avg], a43[k_pf_prims_avg], per_prim_us(a43), a43[k_pf_cpu_flush_avg], a43[k_pf_batches_avg]);
    debug_server_send_line(text);
}

void handle_stereo_stats(int id, const char*) {
    constexpr size_t k_captures_size = 32 * 1024;
    // Two below the buffer size. The check in the loop lets the text reach at most 32,765
    // characters, so the closing bracket brings it to 32,766 and the terminator still fits.
    // Raising this without raising the buffer would use up that margin.
    constexpr int k_captures_room = 32766;
    gl_renderer_render_thread_sync("stereo_stats");
    GlStereoCaptureRecord records[k_stereo_capture_records];
    // A negative count is read as no records, which gives an empty list.
    const int n = std::max(gl_renderer_stereo_capture_records(records, k_stereo_capture_records), 0);
    DebugReplyText captures(k_captures_size);
    if (!captures.ok()) return statcmd_fail(id, "capture metadata response overflow");
    TextOut& c = captures.out;
    c.put("[");
    for (int i = 0; i < n; ++i) {
        const GlStereoCaptureRecord& r = records[i];
        char entry[320];
        // An entry with the widest numbers stays under 240 characters, so the 320 bytes hold it
        // and len is the length really written.
        const int len = std::snprintf(entry, sizeof entry,
                                      "%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%u,\"height\":%u,\"left_eye\":0,"
                                      "\"right_eye\":1,\"view_offset\":[[%d,%d,%d],[%d,%d,%d]]}",
                                      i ? "," : "", static_cast<ull>(r.pair_id), static_cast<ull>(r.guest_cycle), r.width,
                                      r.height, r.views[0][0], r.views[0][1], r.views[0][2], r.views[1][0], r.views[1][1],
                                      r.views[1][2]);
        // All or nothing: a list cut short would read as the whole story.
        if (len < 0 || c.len + len + 1 > k_captures_room) return statcmd_fail(id, "capture metadata response overflow");
        c.put("%s", entry);
    }
    c.put("]");
    RenderStereoStats s{};
    render_stereo_get_stats(&s);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    char failure[128], failed_reason[128];
    // Either pointer may be null, which is sent as an empty string. The texts are escaped because
    // they land between JSON quotes.
    json_escape_string(failure, sizeof failure, s.last_failure ? s.last_failure : "");
    json_escape_string(failed_reason, sizeof failed_reason, s.last_failed_reason ? s.last_failed_reason : "");
    // The & 1 keeps the index on one of two entries, and the & 3 keeps one bit for each eye, so 3
    // means that both are staged.
    const u32 staged_mask = d.staged[d.current & 1] & 3u;  // the eyes of the pair on view
    // The finished capture list is pasted in whole at the end of the reply, so its full size is
    // allowed for, plus 4,096 for the other fields.
    DebugReplyText text(k_captures_size + 4096);
    if (!text.ok()) return statcmd_fail(id, "capture metadata response overflow");
    // The eye hashes go out as hexadecimal strings because many JSON readers hold numbers as
    // doubles and lose digits beyond 2^53. Published sizes and mode are raised to at least 0
    // before the cast, since -1 would otherwise print as 4294967295. The published size is that of
    // eye 0.
    text.out.put(
        "{\"id\":%d,\"ok\":true,\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu,"
        "\"status\":%u,\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
        "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%d,%d,%d],[%d,%d,%d]],\"last_eye\":%d,"
        "\"last_failure\":\"%s\",\"last_failed_attempt\":%llu,\"last_failed_eye\":%d,\"last_failed_reason\":\"%s\","
        "\"retained_pair_id\":%llu,\"shedding\":%d,\"shed_streak\":%llu,\"shed_streak_ms\":%u,\"shed_streak_max\":%llu,"
        "\"stale_frames\":%llu,\"budget_resets\":%llu,\"budget_ms\":%.3f,\"budget_source\":%u,"
        "\"checkpoint_saves\":%llu,\"checkpoint_reuses\":%llu,\"checkpoint_ram_bytes\":%llu,\"last_pair_age_ms\":%llu,"
        "\"last_pair_ms\":%.3f,\"avg_pair_ms\":%.3f,\"published\":{\"valid\":%u,\"pair_id\":%llu,\"guest_cycle\":%llu,"
        "\"width\":%u,\"height\":%u,\"staged_mask\":%u,\"mode\":%u,\"presents\":%llu},\"captures\":%s}",
        id, static_cast<ull>(s.attempts), static_cast<ull>(s.pairs), static_cast<ull>(s.refused),
        static_cast<ull>(s.failed), static_cast<ull>(s.shed), psx_mod_render_stereo_status(),
        static_cast<ull>(s.last_pair_id), static_cast<ull>(s.last_guest_cycle), static_cast<ull>(s.eye_cycles[0]),
        static_cast<ull>(s.eye_cycles[1]), static_cast<ull>(s.eye_hashes[0]), static_cast<ull>(s.eye_hashes[1]),
        s.eye_view[0][0], s.eye_view[0][1], s.eye_view[0][2], s.eye_view[1][0], s.eye_view[1][1], s.eye_view[1][2],
        s.last_eye, failure, static_cast<ull>(s.last_failed_attempt), s.last_failed_eye, failed_reason,
        static_cast<ull>(s.retained_pair_id), static_cast<int>(s.shedding), static_cast<ull>(s.shed_streak),
        s.shed_streak_ms, static_cast<ull>(s.shed_streak_max), static_cast<ull>(s.stale_frames),
        static_cast<ull>(s.budget_resets), s.budget_ms, s.budget_source, static_cast<ull>(s.checkpoint_saves),
        static_cast<ull>(s.checkpoint_reuses), static_cast<ull>(s.checkpoint_ram_bytes),
        static_cast<ull>(s.last_pair_age_ms), s.last_pair_ms, s.avg_pair_ms, d.valid ? 1u : 0u,
        static_cast<ull>(d.pair_id), static_cast<ull>(d.guest_cycle), static_cast<u32>(std::max(d.eye_w[0], 0)),
        static_cast<u32>(std::max(d.eye_h[0], 0)), staged_mask, static_cast<u32>(std::max(d.mode, 0)),
        static_cast<ull>(d.presents), c.buf);
    text.send();
}

void handle_stereo_dump(int id, const char* line) {
    std::string dir;
    // The first pass only checks the path, and the folder is made by the second call once the
    // count has passed too. A count of 101 is therefore refused without leaving an empty folder
    // behind, and a bad path is reported ahead of a bad count.
    if (!dump_folder(id, line, &dir, false)) return;
    const int count = json_get_int(line, "count", 1);
    if (count < 1 || count > 100) return statcmd_fail(id, "count must be 1..100");
    if (!dump_folder(id, line, &dir, true)) return;
    gl_renderer_render_thread_sync("stereo_dump");
    // The path pointer is valid only until this handler returns. If arming is refused, the folder
    // made above stays.
    if (!gl_renderer_stereo_dump_arm(dir.c_str(), count)) return statcmd_fail(id, "stereo dump not armed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

void handle_render_pass_dump(int id, const char* line) {
    std::string dir;
    // The count goes through as asked: 0 or less stops the dump.
    const int count = json_get_int(line, "count", 1);
    // A stop request makes no folder, yet it still has to name a valid path, because the same
    // checks run first.
    if (!dump_folder(id, line, &dir, count > 0)) return;
    gl_renderer_render_thread_sync("render_pass_dump");
    gl_renderer_pass_dump_arm(dir.c_str(), count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}
