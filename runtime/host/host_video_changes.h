// The session's comparisons of two video-settings records.
#pragma once

struct PsxHostVideoSettings;

// Bit 0 fullscreen, bit 6 frame_generation, bit 7 internal_resolution or supersample, bit 8
// vsync differ; 0 when either pointer is null.
int psx_host_video_live_changes(const PsxHostVideoSettings* current, const PsxHostVideoSettings* wanted);
// Against the reference (the boot snapshot with the applied resolution): bit 0 renderer, bit 1
// scale (and, unless `live` says the resolution changes live, internal_resolution or
// supersample), bit 2 render_thread or present_thread differ.
int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* reference, const PsxHostVideoSettings* wanted,
                                        int live);
// Restart-only differences alone: bit 0 renderer, bit 1 scale, bit 2 render_thread or
// present_thread.
int psx_host_video_restart_bits(const PsxHostVideoSettings* reference, const PsxHostVideoSettings* wanted);
