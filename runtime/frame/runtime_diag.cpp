#include "runtime/frame/runtime_diag.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/frame/host_audio.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/debug_observers.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/xr/openxr.h"

RuntimePerf g_runtime_perf{};

u32 g_stack_frame_now = 0;
int g_stack_used_now_kb = 0, g_stack_used_max_kb = 0;
StackProfSample g_stack_prof[k_stack_prof_entries];
int g_stack_prof_seq = 0;

namespace {

using ull = unsigned long long;

// A whole decimal number (digits only, at least one); saturates instead of overflowing.
bool parse_whole(const char* s, const char* end, u64* out) {
    if (!s || s == end) return false;
    u64 v = 0;
    for (const char* p = s; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        const u64 d = static_cast<u64>(*p - '0');
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    *out = v;
    return true;
}

const char* str_end(const char* s) {
    while (*s) ++s;
    return s;
}

u64* bucket_of(int bucket) {
    RuntimePerf& p = g_runtime_perf;
    switch (bucket) {
        case k_perf_pacer:
            return &p.pacer_ticks;
        case k_perf_autocapture:
            return &p.autocapture_ticks;
        case k_perf_provider_poll:
            return &p.provider_poll_ticks;
        case k_perf_present:
            return &p.present_ticks;
        default:
            return nullptr;
    }
}

runtime_perf_snap s_bench_start;

// The periodic report's baseline.
struct ReportBase {
    bool have;
    runtime_perf_snap snap;
    u64 spu_frames;
    u64 underruns, overflows;
    GlRuntimeDiag gl;
    u64 load_total_us;
} s_report{};

PresentRingEntry s_pres_ring[k_present_ring_entries];
std::atomic<u64> s_pres_ring_total{0};

LoadTransitionEntry s_load_transitions[k_load_transition_entries];
std::atomic<u64> s_load_transition_total{0};
struct {
    int read, load, turbo;
} s_load_last{};

uintptr_t s_stack_base = 0;
bool s_stack_base_known = false;

uintptr_t main_stack_base() {
    if (!s_stack_base_known) {
        s_stack_base_known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                s_stack_base = reinterpret_cast<uintptr_t>(addr) + size;
            pthread_attr_destroy(&attr);
        }
    }
    return s_stack_base;
}

template <typename T>
u16 sat16(T v) {
    if (v <= 0) return 0;
    return v > 65535 ? 65535 : static_cast<u16>(v);
}

void print_bench(const runtime_perf_snap& a, const runtime_perf_snap& b) {
    const RuntimePerf& p = g_runtime_perf;
    const double f = static_cast<double>(p.freq);
    auto ms = [f](u64 x, u64 y) { return static_cast<double>(y - x) * 1000.0 / f; };
    const double guest_ms = ms(a.guest_ticks, b.guest_ticks);
    std::printf(
        "[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f canonical_ms=%.3f "
        "sim_ms=%.3f autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
        "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
        "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
        "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
        static_cast<ull>(p.bench_start_frame), static_cast<ull>(p.bench_end_frame),
        static_cast<ull>(b.frames - a.frames), ms(a.counter, b.counter), guest_ms, ms(a.pacer_ticks, b.pacer_ticks),
        ms(a.present_ticks, b.present_ticks), guest_ms, ms(a.autocapture_ticks, b.autocapture_ticks),
        ms(a.provider_poll_ticks, b.provider_poll_ticks), static_cast<ull>(b.dirty_insns - a.dirty_insns),
        static_cast<ull>(b.dirty_dispatches - a.dirty_dispatches),
        static_cast<ull>(b.overlay_native - a.overlay_native), static_cast<ull>(b.overlay_interp - a.overlay_interp),
        b.overlay_loads - a.overlay_loads, b.overlay_invalidations - a.overlay_invalidations,
        b.overlay_unregistered - a.overlay_unregistered, static_cast<ull>(b.overlay_stale - a.overlay_stale),
        b.overlay_revalidations - a.overlay_revalidations, b.capture_triggers - a.capture_triggers,
        b.capture_overlays - a.capture_overlays, static_cast<ull>(b.capture_last_dispatch_delta));
    std::fflush(stdout);
}

}  // namespace

void runtime_perf_init() {
    RuntimePerf& p = g_runtime_perf;
    if (p.initialised) return;
    p.initialised = 1;
    p.interval_ms = 5000;
    p.enabled = psx_env_flag("PSX_RUNTIME_PERF_DIAG", false) ? 1 : 0;
    if (!p.enabled) return;
    p.freq = std::max<u64>(1, psx_host_perf_frequency());
    if (const char* v = psx_env_str("PSX_RUNTIME_PERF_DIAG_MS")) {
        u64 ms = 0;
        if (parse_whole(v, str_end(v), &ms)) {
            p.interval_ms = static_cast<u32>(std::clamp<u64>(ms, 250, 600000));
        } else {
            std::fprintf(stderr, "halcyne: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", v);
        }
    }
    if (const char* v = psx_env_str("PSX_BENCH_WINDOW")) {
        const char* end = str_end(v);
        const char* colon = std::find(v, end, ':');
        u64 a = 0, b = 0;
        if (colon != end && parse_whole(v, colon, &a) && parse_whole(colon + 1, end, &b) && a >= 1 && b > a) {
            p.bench_on = 1;
            p.bench_start_frame = a;
            p.bench_end_frame = b;
        } else {
            std::fprintf(
                stderr,
                "halcyne: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)\n", v);
        }
    }
    std::printf("halcyne: runtime perf diagnostics enabled: interval=%u ms", p.interval_ms);
    if (p.bench_on)
        std::printf(", bench=%llu:%llu", static_cast<ull>(p.bench_start_frame), static_cast<ull>(p.bench_end_frame));
    std::printf("\n");
    std::fflush(stdout);
}

int runtime_perf_enabled() { return g_runtime_perf.enabled; }

void runtime_perf_snapshot(runtime_perf_snap* out, u64 counter) {
    const RuntimePerf& p = g_runtime_perf;
    *out = runtime_perf_snap{};
    out->counter = counter;
    out->frames = s_frame_count;
    out->guest_ticks = p.guest_ticks;
    out->pacer_ticks = p.pacer_ticks;
    out->present_ticks = p.present_ticks;
    out->autocapture_ticks = p.autocapture_ticks;
    out->provider_poll_ticks = p.provider_poll_ticks;
    out->dirty_insns = psx_dirty_ram_instr_count();
    out->dirty_dispatches = g_dirty_window_dispatches;
    OverlayLoaderCounters c{};
    overlay_loader_get_counters(&c);
    out->overlay_native = c.native_execs;
    out->overlay_interp = c.interp_execs;
    out->overlay_loads = c.loads;
    out->overlay_invalidations = c.invalidations;
    out->overlay_unregistered = c.unregistered;
    out->overlay_stale = c.stale;
    out->overlay_revalidations = c.revalidations;
    overlay_loader_take_hot_native(&out->hot_native_owner, &out->hot_native_activations);
    overlay_loader_get_shadow_summary(&out->shadow_runs, &out->shadow_divergences, &out->shadow_first_divergence);
    overlay_autocapture_get_status(nullptr, &out->capture_triggers, &out->capture_last_dispatch_delta);
    out->capture_overlays = overlay_capture_count();
}

void runtime_perf_section_end(u64 start, int bucket) {
    u64* b = bucket_of(bucket);
    const u64 now = psx_host_perf_counter();
    if (b && now >= start) *b += now - start;
}

void runtime_perf_note_present(u64 ticks) {
    if (g_runtime_perf.enabled) g_runtime_perf.present_ticks += ticks;
}

void runtime_perf_mark_frame_end(u64 counter) { g_runtime_perf.frame_end_mark = counter; }

void runtime_perf_frame_tick() {
    runtime_perf_init();
    RuntimePerf& p = g_runtime_perf;
    if (!p.enabled) return;
    const u64 now = psx_host_perf_counter();
    if (p.frame_end_mark != 0 && p.frame_end_mark <= now) p.guest_ticks += now - p.frame_end_mark;
    if (!p.bench_on || p.bench_done) return;
    if (s_frame_count == p.bench_start_frame) {
        runtime_perf_snapshot(&s_bench_start, now);
        p.bench_started = 1;
    } else if (s_frame_count == p.bench_end_frame && p.bench_started) {
        runtime_perf_snap end;
        runtime_perf_snapshot(&end, now);
        p.bench_done = 1;
        print_bench(s_bench_start, end);
    }
}

void runtime_perf_diag_tick() {
    const RuntimePerf& p = g_runtime_perf;
    if (!p.enabled) return;
    const u64 now = psx_host_perf_counter();
    if (s_report.have && (now - s_report.snap.counter) * 1000 / p.freq < p.interval_ms) return;

    ReportBase cur{};
    cur.have = true;
    runtime_perf_snapshot(&cur.snap, now);
    cur.spu_frames = debug_observers().audio_trace_tap_total(0);
    double fill = 0.0, target = 0.0, corr = 0.0;
    int legacy = 0, rate = 0;
    psx_audio_out_stats(&fill, &target, &cur.underruns, &cur.overflows, &corr, &legacy, &rate);
    gl_renderer_runtime_diag(&cur.gl);
    u64 load_max = 0, load_last = 0;
    overlay_loader_get_load_timing(&cur.load_total_us, &load_max, &load_last);
    if (!s_report.have) {
        s_report = cur;
        return;
    }

    const ReportBase& b = s_report;
    const runtime_perf_snap& x = b.snap;
    const runtime_perf_snap& y = cur.snap;
    const double el = static_cast<double>(now - x.counter) / static_cast<double>(p.freq);
    auto rate_of = [el](u64 a, u64 c) { return el > 0 ? static_cast<double>(c - a) / el : 0.0; };
    auto ms_per_s = [&](u64 a, u64 c) { return rate_of(a, c) * 1000.0 / static_cast<double>(p.freq); };
    auto ns_ms_per_s = [&](u64 a, u64 c) { return rate_of(a, c) / 1e6; };
    std::printf(
        "halcyne: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, overflows=+%llu, "
        "corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f draw=%.1f ms/s; work "
        "guest=%.1f pacer=%.1f canonical=%.1f sim=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f insn/s "
        "%.0f dispatch/s; overlay native=+%llu interp=+%llu hot_native_owner=0x%08X/activations>=+%llu shadow=+%llu "
        "div=+%llu first_div=0x%08X loads=+%u revalidations=+%u load_wall=%.1f ms max=%.1f last=%.1f ms; capture "
        "triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
        rate_of(x.frames, y.frames), rate_of(b.spu_frames, cur.spu_frames), fill,
        static_cast<ull>(cur.underruns - b.underruns), static_cast<ull>(cur.overflows - b.overflows), corr,
        rate_of(b.gl.upload_calls, cur.gl.upload_calls), rate_of(b.gl.rects, cur.gl.rects),
        rate_of(b.gl.pixels, cur.gl.pixels) / 1e6, ns_ms_per_s(b.gl.cpu_ns, cur.gl.cpu_ns),
        ns_ms_per_s(b.gl.tex_ns, cur.gl.tex_ns), ns_ms_per_s(b.gl.draw_ns, cur.gl.draw_ns),
        ms_per_s(x.guest_ticks, y.guest_ticks), ms_per_s(x.pacer_ticks, y.pacer_ticks),
        ms_per_s(x.present_ticks, y.present_ticks), ms_per_s(x.guest_ticks, y.guest_ticks),
        ms_per_s(x.autocapture_ticks, y.autocapture_ticks), ms_per_s(x.provider_poll_ticks, y.provider_poll_ticks),
        rate_of(x.dirty_insns, y.dirty_insns), rate_of(x.dirty_dispatches, y.dirty_dispatches),
        static_cast<ull>(y.overlay_native - x.overlay_native), static_cast<ull>(y.overlay_interp - x.overlay_interp),
        y.hot_native_owner, static_cast<ull>(y.hot_native_activations), static_cast<ull>(y.shadow_runs - x.shadow_runs),
        static_cast<ull>(y.shadow_divergences - x.shadow_divergences), y.shadow_first_divergence,
        y.overlay_loads - x.overlay_loads, y.overlay_revalidations - x.overlay_revalidations,
        static_cast<double>(cur.load_total_us - b.load_total_us) / 1000.0, static_cast<double>(load_max) / 1000.0,
        static_cast<double>(load_last) / 1000.0, y.capture_triggers - x.capture_triggers,
        y.capture_overlays - x.capture_overlays, static_cast<ull>(y.capture_last_dispatch_delta));
    PsxOpenXrStats xr{};
    psx_openxr_stats(&xr);
    if (xr.running) {
        RenderStereoStats st{};
        render_stereo_get_stats(&st);
        RenderPassStats ps{};
        render_pass_get_stats(&ps);
        std::printf(
            "halcyne: VR pairs=%llu shed=%llu empty=%llu failures=%llu avg_pair_ms=%.3f last_pair_ms=%.3f "
            "verify=%llu mismatch=%llu\n",
            static_cast<ull>(st.pairs), static_cast<ull>(st.shed), static_cast<ull>(st.stale_frames),
            static_cast<ull>(st.failed), st.avg_pair_ms, st.last_pair_ms, static_cast<ull>(ps.verify_checks),
            static_cast<ull>(ps.verify_mismatch));
    }
    std::fflush(stdout);
    s_report = cur;
}

void stack_usage_probe_tick() {
    volatile char here = 0;
    const uintptr_t base = main_stack_base();
    const uintptr_t at = reinterpret_cast<uintptr_t>(&here);
    const int kb = at < base ? static_cast<int>((base - at) / 1024) : 0;
    g_stack_frame_now = static_cast<u32>(s_frame_count);
    g_stack_used_now_kb = kb;
    if (kb > g_stack_used_max_kb) g_stack_used_max_kb = kb;
    if (s_frame_count % k_stack_prof_stride == 0) {
        g_stack_prof[g_stack_prof_seq % k_stack_prof_entries] = {g_stack_frame_now, static_cast<u32>(kb)};
        ++g_stack_prof_seq;
    }
}

PresentRingEntry* present_ring_commit(int kind, int display_w, int display_h, int out_w) {
    GpuWsDebug ws;
    gpu_ws_get_debug(&ws);
    const i64 since_tag = static_cast<i64>(ws.cur_frame) - static_cast<i64>(ws.last_tag_frame);
    const u64 seq = s_pres_ring_total.load(std::memory_order_relaxed);
    PresentRingEntry& e = s_pres_ring[seq % k_present_ring_entries];
    e.frame = static_cast<u32>(s_frame_count);
    e.display_w = sat16(display_w);
    e.display_h = sat16(display_h);
    e.out_w = sat16(out_w);
    e.nw_extra = sat16(ws.nw_extra);
    e.kind = static_cast<u8>(kind);
    e.fallback = 0;
    e.ws_mode = ws.game_mode ? 1 : 0;
    e.native43 = ws.present_native_43 ? 1 : 0;
    e.frames_since_ws_tag = static_cast<i32>(std::clamp<i64>(since_tag, INT32_MIN, INT32_MAX));
    e.gte_vertices_prev = sat16(ws.gte_verts);
    e.overhead_prev = sat16(ws.ovh_prims);
    e.backdrop = ws.backdrop.veto ? 1 : 0;
    s_pres_ring_total.store(seq + 1, std::memory_order_release);
    return &e;
}

u64 present_ring_total() { return s_pres_ring_total.load(std::memory_order_acquire); }

int present_ring_get(u64 seq, PresentRingEntry* out) {
    const u64 total = present_ring_total();
    if (!out || seq >= total || total - seq > k_present_ring_entries) return 0;
    *out = s_pres_ring[seq % k_present_ring_entries];
    return 1;
}

void load_transition_note(int read, int load, int turbo, u32 load_run) {
    read = read ? 1 : 0;
    load = load ? 1 : 0;
    turbo = turbo ? 1 : 0;
    if (read == s_load_last.read && load == s_load_last.load && turbo == s_load_last.turbo) return;
    s_load_last = {read, load, turbo};
    const u64 seq = s_load_transition_total.load(std::memory_order_relaxed);
    LoadTransitionEntry& e = s_load_transitions[seq % k_load_transition_entries];
    e = {static_cast<u32>(s_frame_count),
         static_cast<u32>(SDL_GetTicks64()),
         sat16(load_run),
         static_cast<u8>(read),
         static_cast<u8>(load),
         static_cast<u8>(turbo)};
    s_load_transition_total.store(seq + 1, std::memory_order_release);
}

u64 load_transition_total() { return s_load_transition_total.load(std::memory_order_acquire); }

int load_transition_get(u64 seq, LoadTransitionEntry* out) {
    const u64 total = load_transition_total();
    if (!out || seq >= total || total - seq > k_load_transition_entries) return 0;
    *out = s_load_transitions[seq % k_load_transition_entries];
    return 1;
}

void runtime_diag_reset_for_tests() {
    g_runtime_perf = RuntimePerf{};
    s_report = ReportBase{};
    s_bench_start = runtime_perf_snap{};
    s_pres_ring_total.store(0);
    s_load_transition_total.store(0);
    s_load_last = {};
    g_stack_frame_now = 0;
    g_stack_used_now_kb = g_stack_used_max_kb = 0;
    g_stack_prof_seq = 0;
    post_load_probe_reset_for_tests();
}
