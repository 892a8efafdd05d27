/*
 * Turns running counters into rates for two separate readouts, the frame report on stdout and the
 * FPS telemetry on the window title, the OSD and stderr. Each is ticked once per host frame and
 * works the same way: the first tick takes a baseline, later ticks return early until the interval
 * has passed, then the differences are printed and the baseline moves up. The two share the clock
 * and s_frame_count but keep separate baselines, so restarting the telemetry leaves the report's
 * interval alone. The settings are read from the environment once and cached, with -1 standing for
 * not read yet.
 */
#include "runtime/frame/frame_stats.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/enhance/dynres_control.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/render_thread.h"
#include "runtime/savestate/savestate.h"

u64 g_frame_report_wait_ticks = 0;
// Stays -1 until the telemetry finishes its first interval and reads PSX_NETPLAY_TIMING.
int s_np_timing_enabled = -1;
u64 s_np_timing_frames = 0, s_np_guest_ticks = 0, s_np_admit_ticks = 0;
u32 s_present_gaps_ms[k_present_gap_slots];
// The telemetry limits this to k_present_gap_slots before it reads the array, and sets it back to
// 0 once the gaps are printed.
u32 s_present_gaps_n = 0;

namespace {

using ull = unsigned long long;

// Null selects the platform clock. Every reading and every conversion goes through stats_clock(),
// so a test's clock replaces counter and frequency together.
const PsxHostClock* s_clock = nullptr;

const PsxHostClock* stats_clock() { return s_clock ? s_clock : psx_host_clock(); }
u64 counter_now() { return stats_clock()->now(stats_clock()->ctx); }
// Whole milliseconds, the fraction cut off: 1016.67 ms becomes 1016.
u64 ms_of(u64 counter) { return counter * 1000 / stats_clock()->freq; }

// The report's baseline: the counters as they stood at the last printed line, plus the time of the
// first tick. interval_ms is -1 before the setting is read and 0 when the report is off.
struct FrameReport {
    int interval_ms = -1;
    u64 first_ticks = 0, last_ticks = 0, last_frames = 0, last_pc = 0, last_wait = 0;
    u64 last_q_ns = 0, last_busy_ns = 0, last_gen = 0, last_real = 0;
} s_report;

int s_fps_telemetry_enabled = -1;
// 0 means that no interval is running; the next telemetry tick then takes a baseline and prints
// nothing.
u64 s_fps_last_time = 0;
u64 s_fps_last_frame = 0;
// The window's title without the readout. Each update is built from this, so readouts don't pile
// up in the title.
std::string s_fps_base_title;

// Time the emulation thread spent waiting on the render thread: frames ahead, ring room, acquires.
u64 queue_wait_ns(const rt_stats& st) {
    // Nanoseconds, unlike g_frame_report_wait_ticks, which counts clock ticks; the report converts
    // both to seconds before adding them.
    return st.frames_ahead_wait_ns + st.ring_full_wait_ns + st.acquire_wait_ns;
}

}  // namespace

// With ten gaps the index is (950 - 95) / 100 = 8, the ninth smallest; with one gap it is 0. The
// product is taken in 64 bits so that a large n can't wrap. max may be null.
u32 present_gaps_p95(u32* gaps, u32 n, u32* max) {
    if (max) *max = 0;
    if (!gaps || n == 0) return 0;
    std::sort(gaps, gaps + n);
    if (max) *max = gaps[n - 1];
    return gaps[(static_cast<u64>(n) * 95 - 95) / 100];
}

void frame_report_tick() {
    FrameReport& r = s_report;
    const u64 pc = counter_now();
    const u64 now = ms_of(pc);
    // The baseline is taken even when the report is off. A missing, zero or negative setting gives
    // 0, which keeps the report silent until the state is reset; a value too large for int is
    // capped.
    if (r.interval_ms < 0) {
        const long long v = psx_env_int("PSX_FRAME_REPORT_MS", 0);
        r.interval_ms = v > 0 ? static_cast<int>(std::min<long long>(v, 0x7FFFFFFF)) : 0;
        r.first_ticks = r.last_ticks = now;
        r.last_frames = s_frame_count;
        r.last_pc = pc;
        r.last_wait = g_frame_report_wait_ticks;
        rt_stats st{};
        rt_get_stats(&st);
        r.last_q_ns = queue_wait_ns(st);
        r.last_busy_ns = st.render_busy_ns;
        gl_renderer_frame_gen_counts(&r.last_gen, &r.last_real);
        if (r.interval_ms > 0) {
            std::printf("halcyne: frame report every %d ms\n", r.interval_ms);
            std::fflush(stdout);
        }
    }
    // Measured from the last printed line, so a late report pushes the following ones back instead
    // of making them shorter.
    if (r.interval_ms <= 0 || now - r.last_ticks < static_cast<u64>(r.interval_ms)) return;

    const double freq = static_cast<double>(stats_clock()->freq);
    const double elapsed_s = static_cast<double>(pc - r.last_pc) / freq;
    rt_stats st{};
    rt_get_stats(&st);
    const u64 q_ns = queue_wait_ns(st);
    u64 gen = 0, real = 0;
    gl_renderer_frame_gen_counts(&gen, &real);
    GlDynresStats dyn{};
    gl_renderer_dynres_stats(&dyn);
    double render_busy = 0, gen_fps = 0, real_fps = 0, emu_busy = 0;
    if (elapsed_s > 0) {
        // The busy counter is in nanoseconds: 500,000,000 ns over one second is 50%. Without a
        // running render thread the share is 0.
        render_busy = st.running ? static_cast<double>(st.render_busy_ns - r.last_busy_ns) * 100.0 * 1e-9 / elapsed_s : 0.0;
        gen_fps = static_cast<double>(gen - r.last_gen) / elapsed_s;
        real_fps = static_cast<double>(real - r.last_real) / elapsed_s;
        // The emulation thread counts as busy whenever it isn't in a pacer wait or a render queue
        // wait. With 0.2 s of pacing and 0.05 s of queue waits in one second, emu_busy is 75%.
        const double idle_s = static_cast<double>(g_frame_report_wait_ticks - r.last_wait) / freq +
                              static_cast<double>(q_ns - r.last_q_ns) * 1e-9;
        emu_busy = (1.0 - idle_s / elapsed_s) * 100.0;
    }
    const u64 frames = s_frame_count;
    // The divisor can't be zero: this point is reached after at least interval_ms, which is 1 or
    // more.
    const double fps = static_cast<double>(frames - r.last_frames) / (static_cast<double>(now - r.last_ticks) / 1000.0);
    const double total_s = static_cast<double>(now - r.first_ticks) / 1000.0;
    const double avg_fps = total_s > 0 ? static_cast<double>(frames) / total_s : 0.0;
    std::printf(
        "halcyne: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
        "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n",
        static_cast<ull>(frames), static_cast<ull>(now - r.first_ticks), fps, avg_fps, emu_busy, render_busy,
        dyn.level, psx_dynres_load(), gen_fps, real_fps);
    std::fflush(stdout);
    r.last_ticks = now;
    r.last_frames = frames;
    r.last_wait = g_frame_report_wait_ticks;
    r.last_pc = pc;
    // Takes the values sampled above, not fresh ones, so whatever the renderer adds while the line
    // is printed counts towards the next interval.
    r.last_busy_ns = st.render_busy_ns;
    r.last_q_ns = q_ns;
    r.last_gen = gen;
    r.last_real = real;
}

void fps_telemetry_tick() {
    if (s_fps_telemetry_enabled < 0) s_fps_telemetry_enabled = psx_env_flag("PSX_FPS_TELEMETRY", false) ? 1 : 0;
    if (!s_fps_telemetry_enabled || psx_netplay_in_load_barrier()) return;
    const u64 pc = counter_now();
    if (s_fps_last_time == 0) {
        s_fps_last_time = pc;
        s_fps_last_frame = s_frame_count;
        // An existing base title is kept. After a mere interval restart the window still shows the
        // readout, and capturing that would make it part of the base.
        if (g_sdl_window && s_fps_base_title.empty()) {
            const char* t = SDL_GetWindowTitle(g_sdl_window);
            s_fps_base_title = t ? t : "";
        }
        return;
    }
    const double elapsed = static_cast<double>(pc - s_fps_last_time) / static_cast<double>(stats_clock()->freq);
    if (elapsed < 1.0) return;

    const u64 frames = s_frame_count - s_fps_last_frame;
    const double game = static_cast<double>(frames) / elapsed;
    // Speed 1.00x is the guest's own field rate: 50 for PAL, 59.94 otherwise. 30 frames per second
    // on NTSC reads as 0.50x.
    const double speed = game / (psx_video_timing_is_pal() ? 50.0 : 59.94);
    double display = 0.0;
    // Stays 0, and out of the texts, unless interpolation runs on the GL renderer. A target below
    // 1 means the panel's refresh rate.
    if (g_frame_interpolation && g_gl_active)
        display = g_frame_interpolation_fps >= 1 ? g_frame_interpolation_fps : g_host_refresh_hz.load();

    if (!g_headless) {
        if (g_sdl_window) {
            char title[256];
            int n = display > 0 ? std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx | Display %.0f fps]",
                                                s_fps_base_title.c_str(), game, speed, display)
                                : std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]",
                                                s_fps_base_title.c_str(), game, speed);
            video_cadence_stats cad{};
            debug_observers().video_cadence(1000, 0, &cad);
            // snprintf returns the length the text would have needed, so n can exceed the buffer
            // when the title was cut. The cadence is appended only if there is room after n.
            if (n >= 0 && static_cast<size_t>(n) < sizeof title)
                std::snprintf(title + n, sizeof title - n, " [Present %.1f fps, %u hitch, max %u ms]", cad.fps,
                              cad.hitches, cad.max_us / 1000);
            SDL_SetWindowTitle(g_sdl_window, title);
        }
        char osd[96];
        if (display > 0) {
            std::snprintf(osd, sizeof osd, "Game %.0f FPS  %.2fx | Display %.0f FPS", game, speed, display);
        } else {
            std::snprintf(osd, sizeof osd, "Game %.0f FPS  %.2fx", game, speed);
        }
        host_osd_set_status(osd);
    }

    if (s_np_timing_enabled < 0) s_np_timing_enabled = psx_env_flag("PSX_NETPLAY_TIMING", false) ? 1 : 0;
    if (s_np_timing_enabled && s_np_timing_frames > 0) {
        const double freq = static_cast<double>(stats_clock()->freq);
        const double per = static_cast<double>(s_np_timing_frames);
        const double guest_ms = static_cast<double>(s_np_guest_ticks) * 1000.0 / freq / per;
        const double admit_ms = static_cast<double>(s_np_admit_ticks) * 1000.0 / freq / per;
        const double replay = static_cast<double>(psx_netplay_rb_take_replay_ticks()) * 100.0 / per;
        u32 max = 0;
        // Keeps the sort inside the array.
        const u32 n = std::min(s_present_gaps_n, k_present_gap_slots);
        const u32 p95 = present_gaps_p95(s_present_gaps_ms, n, &max);
        std::fprintf(stderr,
                     "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                     "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                     game, speed, static_cast<ull>(frames), guest_ms, admit_ms, replay, p95, max,
                     static_cast<ull>(s_np_timing_frames));
        // Clears the sums so that the next line covers its own interval alone.
        s_present_gaps_n = 0;
        s_np_timing_frames = s_np_guest_ticks = s_np_admit_ticks = 0;
    } else {
        std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", game, speed, static_cast<ull>(frames));
    }
    std::fflush(stderr);
    s_fps_last_time = pc;
    s_fps_last_frame = s_frame_count;
}

void frame_stats_reset() {
    s_fps_base_title.clear();
    s_fps_last_time = 0;
    s_fps_last_frame = 0;
}

// Keeps the base title, because the window may be showing a readout at this point.
void frame_stats_restart_interval() {
    s_fps_last_time = 0;
    s_fps_last_frame = 0;
}

u64 frame_stats_interval_start() { return s_fps_last_time; }

int fps_readout_toggle() {
    // The environment setting is resolved before the flip, so the first press with
    // PSX_FPS_TELEMETRY=1 turns the readout off.
    if (s_fps_telemetry_enabled < 0) {
        const char* v = psx_env_str("PSX_FPS_TELEMETRY");
        s_fps_telemetry_enabled = v && v[0] != 0 && v[0] != '0' ? 1 : 0;
    }
    s_fps_telemetry_enabled = s_fps_telemetry_enabled ? 0 : 1;
    s_fps_last_time = 0;
    s_fps_last_frame = 0;
    if (!s_fps_telemetry_enabled) {
        // Has to come before the base title is cleared below, as this is the sole copy of the
        // plain title.
        if (g_sdl_window && !s_fps_base_title.empty()) SDL_SetWindowTitle(g_sdl_window, s_fps_base_title.c_str());
        host_osd_set_status(nullptr);
    }
    s_fps_base_title.clear();
    return s_fps_telemetry_enabled;
}

void frame_stats_use_clock_for_tests(const PsxHostClock* c) { s_clock = c; }

// Leaves the clock override in place; a test sets or removes that separately.
void frame_stats_reset_for_tests() {
    frame_stats_reset();
    s_report = FrameReport{};
    s_fps_telemetry_enabled = -1;
    s_np_timing_enabled = -1;
    s_np_timing_frames = s_np_guest_ticks = s_np_admit_ticks = 0;
    s_present_gaps_n = 0;
    g_frame_report_wait_ticks = 0;
}
