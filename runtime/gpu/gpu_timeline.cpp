// GPU timeline: a ring of display-relevant events written by the GPU, DMA, renderers and host.
#include "runtime/bus/cycles.h"
#include "runtime/gpu/gpu.h"
#include "runtime/bus/video_timing.h"

namespace {
// Must stay a power of two, because slots are picked by masking with kRingSize - 1.
constexpr u32 kRingSize = 32768;
GpuTimelineEvent s_ring[kRingSize];
u64 s_total;
int s_frozen;
}  // namespace

void gpu_timeline_note(u8 kind, i32 a, i32 b) {
    // Events that arrive while frozen are dropped without being counted, so sequence numbers stay
    // gapless.
    if (s_frozen) return;
    GpuTimelineEvent& e = s_ring[s_total & (kRingSize - 1)];
    ++s_total;
    e.a = a;
    e.b = b;
    e.kind = kind;
    e.cycle = psx_cycle_count;
    e.frame = frame_now();
}

int gpu_timeline_set_frozen(int frozen) {
    s_frozen = frozen ? 1 : 0;
    return s_frozen;
}

u64 gpu_timeline_total() { return s_total; }

void gpu_timeline_reset_for_tests() {
    s_total = 0;
    s_frozen = 0;
}

int gpu_timeline_get(u64 sequence, GpuTimelineEvent* out) {
    // The first test also keeps the subtraction from wrapping below zero. With s_total at 40000,
    // sequence 7232 is the oldest still held and 7231 has been overwritten.
    if (sequence >= s_total || s_total - sequence > kRingSize) return 0;
    if (out) *out = s_ring[sequence & (kRingSize - 1)];
    return 1;
}

const char* gpu_timeline_kind_name(int kind) {
    static const char* const kNames[10] = {"?", "vblank", "disp_start", "draw_area", "ll_start",
                                           "ll_end", "present", "present_skip", "disp_capture", "fill"};
    return (kind >= 1 && kind <= 9) ? kNames[kind] : "?";
}
