// Renderer and geometry statistics: the precision normal-clip tables (with their reset and the
// exact-sign switch) and the OpenGL frame timing aggregates.
#include <algorithm>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

constexpr int k_nclip_table = 256;

void statcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

void nclip_table(TextOut& o, const GteNclipStatSlot* slots, int n) {
    for (int i = 0; i < n; ++i)
        o.put("%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", slots[i].key, slots[i].uses, slots[i].changed,
              slots[i].saturated, slots[i].frame);
}

// The frame aggregate's fields (gl_renderer_perf_aggregate), by name.
enum PerfField {
    k_pf_n, k_pf_total_avg, k_pf_total_max, k_pf_emu_cpu_avg, k_pf_present_wall_avg, k_pf_scene_avg, k_pf_scene_max,
    k_pf_present_avg, k_pf_present_max, k_pf_prims_avg, k_pf_mirror_avg, k_pf_mirror_max, k_pf_mirror_passes_avg,
    k_pf_cpu_flush_avg, k_pf_cpu_wide_avg, k_pf_batches_avg, k_pf_wide_sets_avg, k_pf_fbo_creates_avg, k_pf_fields
};

double per_prim_us(const double* a) { return a[k_pf_prims_avg] > 0 ? 1000.0 * a[k_pf_scene_avg] / a[k_pf_prims_avg] : 0.0; }

}  // namespace

void handle_nclip_stats(int id, const char* line) {
    const int reset = json_get_int(line, "reset", 0), exact = json_get_int(line, "exact", -1);
    u64 hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    GteNclipStatSlot funcs[k_nclip_table], sites[k_nclip_table];
    const int nf = std::clamp(gte_nclip_func_stats(funcs, k_nclip_table), 0, k_nclip_table);
    const int ns = std::clamp(gte_nclip_site_stats(sites, k_nclip_table), 0, k_nclip_table);
    DebugReplyText text(static_cast<size_t>(nf + ns) * 72 + 256);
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
    gl_renderer_render_thread_sync("frame_perf");
    double all[k_pf_fields], wide[k_pf_fields], a43[k_pf_fields];
    const int samples = gl_renderer_perf_aggregate(-1, all);
    if (samples <= 0)
        return statcmd_fail(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    const int wide_frames = gl_renderer_perf_aggregate(1, wide);
    const int frames_4_3 = gl_renderer_perf_aggregate(0, a43);
    double tex_frac = 0;
    gl_renderer_perf_prim_split(&tex_frac);
    GlBatchDiag bd{};
    gl_renderer_batch_diag(&bd);
    const double canon = std::max(wide[k_pf_scene_avg] - wide[k_pf_mirror_avg], 0.0);
    const double mirror_pass_us =
        wide[k_pf_mirror_passes_avg] > 0 ? 1000.0 * wide[k_pf_mirror_avg] / wide[k_pf_mirror_passes_avg] : 0.0;
    char text[4096];
    TextOut o{text, sizeof text};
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
    o.put("\"a4_3\":{\"n\":%d,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
          "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
          "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.1f}}",
          frames_4_3, a43[k_pf_total_avg], a43[k_pf_emu_cpu_avg], a43[k_pf_scene_avg], a43[k_pf_scene_max],
          a43[k_pf_present_avg], a43[k_pf_prims_avg], per_prim_us(a43), a43[k_pf_cpu_flush_avg], a43[k_pf_batches_avg]);
    debug_server_send_line(text);
}
