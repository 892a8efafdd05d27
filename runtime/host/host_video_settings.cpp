/*
 * Defines the video switches with their starting values and compares two settings records into bit
 * masks. The backend variant starts from the plain restart mask and may add the scale bit to it.
 */
#include "runtime/host/host_video_settings.h"

int g_render_thread = 0;
int g_render_thread_frames = 2;
int g_present_thread = 0;
int g_present_thread_slots = 3;
int g_frame_generation = 0;
int g_frame_generation_method = 0;
// The aspect is kept as a pair of integers, 4:3 at start, so a reader needs both.
int g_video_aspect_num = 4, g_video_aspect_den = 3;

int psx_host_video_live_changes(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    int bits = 0;
    if (a->fullscreen != b->fullscreen) bits |= 0x001;
    if (a->frame_generation != b->frame_generation) bits |= 0x040;
    if (a->internal_resolution != b->internal_resolution || a->supersample != b->supersample) bits |= 0x080;
    if (a->vsync != b->vsync) bits |= 0x100;
    return bits;
}

int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    int bits = 0;
    if (a->renderer != b->renderer) bits |= k_video_restart_renderer;
    if (a->scale != b->scale) bits |= k_video_restart_scale;
    if (a->render_thread != b->render_thread || a->present_thread != b->present_thread)
        bits |= k_video_restart_threads;
    return bits;
}

int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                        int resolution_live) {
    // Needed although the call below checks for null itself, because the resolution comparison
    // after it reads both records directly.
    if (!a || !b) return 0;
    int bits = psx_host_video_restart_bits(a, b);
    if (!resolution_live && (a->internal_resolution != b->internal_resolution || a->supersample != b->supersample))
        bits |= k_video_restart_scale;
    return bits;
}
