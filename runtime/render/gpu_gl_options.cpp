// OpenGL back end: the look options (texture LOD, accurate blending, dithering, texture-window
// batching) and the diagnosis counters (batch sites, break reasons, primitive counts, frame
// timings, upload counters, the host time ledger).
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

// Keeps the look options and the diagnosis counters of the OpenGL back end, with the functions
// that set and read them. A setter for a drawing option syncs with the render thread, flushes
// queued draws while the old value still stands, stores the new one and then sends the uniforms.
// Without a context only the value is stored. Frame timings go into a ring of 256 entries, where
// the sequence number counts frames written and its low eight bits pick the entry.
i32 s_tex_lod = 0, s_tex_aniso = 1, s_accurate_blend = 1, s_dither_mode = 1, s_twin_batching = 0;
GlBatchSite s_batch_sites[256] = {};
u64 s_batch_total = 0, s_batch_reason[8] = {};
u64 s_scene_prims = 0, s_scene_prims_tex = 0;
GlPerfFrame s_pf_ring[256] = {};
std::atomic<u64> s_pf_ring_seq{0};
u64 s_rt_up_diag[6] = {};
std::atomic<u64> s_dyn_ledger[6] = {};
std::atomic<u64> s_host_frame{0};

namespace {

bool have_context() { return s_ctx != nullptr; }

// Flushes what is pending before an option changes how draws look.
void option_change(int site) {
    assert(gl_on_context_thread() && "GL options change on the thread that holds the context");
    // Both queues are emptied before the caller stores the new value, so draws already queued keep
    // the look they were issued under. The site tells the flush what caused it.
    gl_flush_batches(site);
    hiw_flush_pending_queue(site);
}

}  // namespace


// Counts a flush cause in one half of the shared array: table 0 uses the first 128 entries, any
// other value the last 128. The search starts at the low seven bits of the id and steps on with
// wrap-around, so ids 5 and 133 both start at entry 5 and the later one moves to entry 6 if that
// is free. An id of 0 marks a free entry. When 128 other ids fill the table, the note is dropped.
void batch_site_note(int table, int id) {
    GlBatchSite* t = s_batch_sites + (table ? 128 : 0);
    int slot = id & 127;
    for (int i = 0; i < 128; ++i, slot = (slot + 1) & 127) {
        if (t[slot].id == id) {
            ++t[slot].count;
            return;
        }
        if (t[slot].id == 0) {
            t[slot].id = id;
            t[slot].count = 1;
            return;
        }
    }
}

// ---- Options ----

void gl_renderer_set_texture_lod(int on, int anisotropy) {
    gl_renderer_render_thread_sync("texture_lod");
    // Zero and negative requests become 1, and 40 becomes 16.
    const int a = anisotropy <= 0 ? 1 : std::min(anisotropy, 16);
    if (have_context()) option_change(kSiteTextureLod);
    s_tex_aniso = a;
    s_tex_lod = on != 0 ? 1 : 0;
    // Uniforms belong to a program, so nothing is sent until the textured program exists.
    if (have_context() && s_tex_prog) lod_apply_uniforms();
}
int gl_renderer_texture_lod() { return s_tex_lod; }
int gl_renderer_anisotropy() { return s_tex_aniso; }

void gl_renderer_set_accurate_blending(int on) {
    gl_renderer_render_thread_sync("accurate_blending");
    if (have_context()) option_change(kSiteAccurateBlending);
    s_accurate_blend = on != 0 ? 1 : 0;
    if (have_context() && s_tex_prog) accurate_apply_uniforms();
}
int gl_renderer_accurate_blending() { return s_accurate_blend; }

void gl_renderer_set_dithering(int mode) {
    gl_renderer_render_thread_sync("dithering");
    // Only 1 and 2 are kept as they are; 3 or -1 both become 0.
    const int m = (mode == 1 || mode == 2) ? mode : 0;
    // The test uses the normalised mode, so setting the same mode again does not break the current
    // batch.
    if (m == s_dither_mode) return;
    if (have_context()) option_change(kSiteDithering);
    s_dither_mode = m;
    // Waits for both programs, unlike the two setters above, which need only the textured one.
    if (have_context() && s_tex_prog && s_geo_prog) dither_apply_uniforms();
}
int gl_renderer_dithering() { return s_dither_mode; }

// Stores the switch without flushing or touching uniforms, and returns the value now in force.
int gl_renderer_set_texture_window_batching(int on) {
    gl_renderer_render_thread_sync("set_texture_window_batching");
    s_twin_batching = on != 0 ? 1 : 0;
    return s_twin_batching;
}
int gl_renderer_get_texture_window_batching() { return s_twin_batching; }

// ---- Counters ----

int gl_renderer_batch_sites(int table, i32* ids, u64* counts, int capacity) {
    gl_renderer_render_thread_sync("batch_sites");
    if (capacity < 1) return 0;
    const GlBatchSite* t = s_batch_sites + (table ? 128 : 0);
    int n = 0;
    // Packs the used entries together in table order, which follows the ids' hash places and not
    // their counts. Either output array may be null.
    for (int i = 0; i < 128 && n < capacity; ++i) {
        if (t[i].id == 0) continue;
        if (ids) ids[n] = t[i].id;
        if (counts) counts[n] = t[i].count;
        ++n;
    }
    return n;
}

const char* gl_renderer_batch_site_name(int id) {
    static const char* const k_names[] = {"?",
                                          "mask bits",
                                          "draw area",
                                          "draw offset",
                                          "texture LOD",
                                          "accurate blending",
                                          "dithering",
                                          "upload",
                                          "pack",
                                          "sampled pack",
                                          "24-bit display",
                                          "copy",
                                          "fill",
                                          "read-back",
                                          "authority",
                                          "mask stencil",
                                          "texture bank",
                                          "diagnostics",
                                          "line batch",
                                          "textured after untextured",
                                          "untextured after textured",
                                          "textured state change",
                                          "textured batch full",
                                          "drawn alone",
                                          "untextured state change",
                                          "untextured batch full",
                                          "line",
                                          "full-band rectangle",
                                          "replacement eviction",
                                          "wide target",
                                          "page cache"};
    // Stops the build when a site is added without a name. It checks the number of names only, so
    // their order must be kept in step by hand.
    static_assert(sizeof k_names / sizeof k_names[0] == kSitePageCache + 1, "a name for every site");
    return id > 0 && id <= kSitePageCache ? k_names[id] : "?";
}

u64 gl_renderer_batch_diag(GlBatchDiag* out) {
    gl_renderer_render_thread_sync("batch_diag");
    // The total is returned even when the caller passes no structure.
    if (out) {
        out->total = s_batch_total;
        std::memcpy(out->reason, s_batch_reason, sizeof s_batch_reason);
    }
    return s_batch_total;
}

// With no primitives counted the fraction is 0 and no division takes place; 30 textured out of 40
// gives 0.75.
u64 gl_renderer_perf_prim_split(double* textured_fraction) {
    gl_renderer_render_thread_sync("perf_prim_split");
    if (textured_fraction)
        *textured_fraction =
            s_scene_prims ? static_cast<double>(s_scene_prims_tex) / static_cast<double>(s_scene_prims) : 0.0;
    return s_scene_prims;
}

void gl_renderer_scene_prim_counts(u64* total, u64* textured) {
    gl_renderer_render_thread_sync("scene_prim_counts");
    if (total) *total = s_scene_prims;
    if (textured) *textured = s_scene_prims_tex;
}

// Fills 18 figures over the ringed frames of one layout, or of every layout when it is negative.
// Entry 0 is the number of frames used, entries 2, 6, 8 and 11 are maxima and the others are
// means. With recording off or no matching frame, the result is 0 and all figures stay 0.
int gl_renderer_perf_aggregate(int layout, double out[18]) {
    gl_renderer_render_thread_sync("perf_aggregate");
    std::fill(out, out + 18, 0.0);
    if (!s_pf_on) return 0;
    const u64 seq = s_pf_ring_seq.load(std::memory_order_relaxed);
    const u64 n = std::min<u64>(seq, 256);
    double sum[18] = {};
    double max_total = 0, max_scene = 0, max_present = 0, max_mirror = 0;
    int used = 0;
    // Walks from the oldest held frame to the newest. At sequence 300 it runs from 44 to 299 and
    // the mask visits each entry once; at sequence 10 it reads only 0 to 9.
    for (u64 i = seq - n; i < seq; ++i) {
        const GlPerfFrame& f = s_pf_ring[i & 255];
        if (layout >= 0 && f.layout != layout) continue;
        ++used;
        sum[1] += f.total_ms;
        max_total = std::max(max_total, f.total_ms);
        // Clamped for each frame, so one whose present time exceeds its total adds 0 and does not
        // lower the mean of the others.
        sum[3] += std::max(0.0, f.total_ms - f.present_wall_ms);
        sum[4] += f.present_wall_ms;
        sum[5] += f.scene_gpu_ms;
        max_scene = std::max(max_scene, f.scene_gpu_ms);
        sum[7] += f.present_gpu_ms;
        max_present = std::max(max_present, f.present_gpu_ms);
        sum[9] += f.prims;
        sum[10] += f.mirror_gpu_ms;
        max_mirror = std::max(max_mirror, f.mirror_gpu_ms);
        sum[12] += f.mirror_passes;
        sum[13] += f.cpu_flush_ms;
        sum[14] += f.cpu_wide_ms;
        sum[15] += f.batches;
        sum[16] += f.wide_sets;
        sum[17] += f.fbo_creates;
    }
    if (used == 0) return 0;
    const double k = 1.0 / used;
    out[0] = used;
    // The indexes missing here are the count and the maxima, which must not be divided.
    for (int i : {1, 3, 4, 5, 7, 9, 10, 12, 13, 14, 15, 16, 17}) out[i] = sum[i] * k;
    out[2] = max_total;
    out[6] = max_scene;
    out[8] = max_present;
    out[11] = max_mirror;
    return used;
}

int gl_renderer_perf_latest_gpu(double* scene_ms, double* present_ms, int* age) {
    gl_renderer_render_thread_sync("perf_latest_gpu");
    const u64 seq = s_pf_ring_seq.load(std::memory_order_relaxed);
    // With sequence 0 the index below would wrap to entry 255, which holds no recorded frame.
    if (!s_pf_on || seq == 0) return 0;
    const GlPerfFrame& f = s_pf_ring[(seq - 1) & 255];
    if (scene_ms) *scene_ms = f.scene_gpu_ms;
    if (present_ms) *present_ms = f.present_gpu_ms;
    if (age) {
        // The comparison keeps the unsigned difference from wrapping when the frame carries a
        // later number than the current one. An age too large for an int is reported as -1.
        const u64 d = s_host_frame > f.host_frame ? s_host_frame - f.host_frame : 0;
        *age = d > 0x7FFFFFFFull ? -1 : static_cast<int>(d);
    }
    return 1;
}

u64 gl_renderer_perf_ticks() { return SDL_GetPerformanceCounter(); }
u64 gl_renderer_perf_frequency() { return SDL_GetPerformanceFrequency(); }

void gl_renderer_runtime_diag(GlRuntimeDiag* out) {
    *out = GlRuntimeDiag{s_rt_up_diag[0], s_rt_up_diag[1], s_rt_up_diag[2],
                         s_rt_up_diag[3], s_rt_up_diag[4], s_rt_up_diag[5]};
}

void gl_renderer_host_ledger(u64 out[6]) {
    if (!out) return;
    // Each entry is loaded on its own, so the six values need not belong to one instant.
    for (int i = 0; i < 6; ++i) out[i] = s_dyn_ledger[i].load(std::memory_order_relaxed);
}

// ---- Test support ----

void gl_renderer_test_perf_record(int layout, double total_ms, double scene_gpu_ms) {
    const u64 seq = s_pf_ring_seq.load(std::memory_order_relaxed);
    GlPerfFrame f{};
    f.total_ms = total_ms;
    f.scene_gpu_ms = scene_gpu_ms;
    f.layout = layout;
    f.host_frame = s_host_frame;
    // The frame is stored before the sequence moves on, since readers take the entry just below
    // the sequence as the newest. From the 257th frame on, the oldest entry is overwritten.
    s_pf_ring[seq & 255] = f;
    s_pf_ring_seq.store(seq + 1, std::memory_order_relaxed);
}

void gl_renderer_test_perf_reset(int on) {
    s_pf_on = on;
    // Readers bound their walk by the sequence, so returning it to 0 already hides the old frames.
    s_pf_ring_seq.store(0, std::memory_order_relaxed);
    std::memset(s_pf_ring, 0, sizeof s_pf_ring);
}

void gl_renderer_test_note_site(int table, int id) { batch_site_note(table, id); }

// Clears the site, reason and primitive counts but leaves the timing ring alone.
void gl_renderer_test_reset_counters() {
    std::memset(s_batch_sites, 0, sizeof s_batch_sites);
    s_batch_total = 0;
    std::memset(s_batch_reason, 0, sizeof s_batch_reason);
    s_scene_prims = s_scene_prims_tex = 0;
}
