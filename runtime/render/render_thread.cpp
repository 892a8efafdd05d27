// The render thread's ring, consumer loop and context hand-over.
#include "runtime/render/render_thread.h"

#include <ctime>

int rt_start(const rt_config*) { return 0; }
void rt_stop() {}
int rt_running() { return 0; }
int rt_on_render_thread() { return 0; }
int rt_held() { return 0; }
void* rt_cmd_begin(u16, i16, u32) { return nullptr; }
int rt_cmd_commit() { return 0; }
void rt_frame_end() {}
void rt_drain() {}
void rt_acquire(const char*) {}
void rt_release() {}
int rt_frames_ahead() { return 0; }
void rt_tick_at(u64) {}
u64 rt_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}
void rt_get_stats(rt_stats* out) {
    if (out) *out = rt_stats{};
}
int rt_acquire_events(rt_acquire_event*, int) { return 0; }
u64 rt_render_idle_ns() { return 0; }
u64 rt_backpressure_events() { return 0; }
