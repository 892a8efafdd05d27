// The present thread's slots, queue and loop.
#include "runtime/render/present_thread.h"

int pt_start(const pt_config*) { return 0; }
int pt_stop() { return 0; }
int pt_running() { return 0; }
int pt_current() { return -1; }
int pt_submit(void*, void** out_handle, u64* out_wait_ns) {
    if (out_handle) *out_handle = nullptr;
    if (out_wait_ns) *out_wait_ns = 0;
    return -1;
}
void pt_drain() {}
void pt_get_stats(pt_stats* out) {
    if (out) *out = pt_stats{};
}
int pt_slot_fit(pt_slot_size* slot, int w, int h) {
    if (!slot) return 0;
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    if (slot->w == w && slot->h == h) return 0;
    slot->w = w;
    slot->h = h;
    ++slot->gen;
    return 1;
}
