/*
 * Compares two video-settings records and packs the differing fields into bit masks, one for
 * changes that apply live and one for those that need a restart.
 */
#include "runtime/host/host_video_changes.h"

#include "runtime/host/host_video_settings.h"

int psx_host_video_live_changes(const PsxHostVideoSettings* c, const PsxHostVideoSettings* w) {
    if (!c || !w) return 0;
    int bits = 0;
    if (c->fullscreen != w->fullscreen) bits |= 1 << 0;
    if (c->frame_generation != w->frame_generation) bits |= 1 << 6;
    // Either field sets the same bit, so changing both still gives 0x80.
    if (c->internal_resolution != w->internal_resolution || c->supersample != w->supersample) bits |= 1 << 7;
    if (c->vsync != w->vsync) bits |= 1 << 8;
    return bits;
}

int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* r, const PsxHostVideoSettings* w, int live) {
    if (!r || !w) return 0;
    int bits = 0;
    if (r->renderer != w->renderer) bits |= 1;
    if (r->scale != w->scale) bits |= 2;
    // Shares bit 1 with the scale: going from 720 to 1080 gives 2 when live is 0, and nothing
    // otherwise.
    if (!live && (r->internal_resolution != w->internal_resolution || r->supersample != w->supersample)) bits |= 2;
    if (r->render_thread != w->render_thread || r->present_thread != w->present_thread) bits |= 4;
    return bits;
}

// The restart-only differences are those that remain when the resolution changes live.
int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    return psx_host_video_restart_bits_backend(a, b, 1);
}
