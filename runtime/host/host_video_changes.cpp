#include "runtime/host/host_video_changes.h"

#include "runtime/host/host_video_settings.h"

int psx_host_video_live_changes(const PsxHostVideoSettings* c, const PsxHostVideoSettings* w) {
    if (!c || !w) return 0;
    int bits = 0;
    if (c->fullscreen != w->fullscreen) bits |= 1 << 0;
    if (c->frame_generation != w->frame_generation) bits |= 1 << 6;
    if (c->internal_resolution != w->internal_resolution || c->supersample != w->supersample) bits |= 1 << 7;
    if (c->vsync != w->vsync) bits |= 1 << 8;
    return bits;
}

int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* r, const PsxHostVideoSettings* w, int live) {
    if (!r || !w) return 0;
    int bits = 0;
    if (r->renderer != w->renderer) bits |= 1;
    if (r->scale != w->scale) bits |= 2;
    if (!live && (r->internal_resolution != w->internal_resolution || r->supersample != w->supersample)) bits |= 2;
    if (r->render_thread != w->render_thread || r->present_thread != w->present_thread) bits |= 4;
    return bits;
}

int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    int m = 0;
    if (a->renderer != b->renderer) m |= 0x1;
    if (a->scale != b->scale) m |= 0x2;
    if (a->render_thread != b->render_thread || a->present_thread != b->present_thread) m |= 0x4;
    return m;
}
