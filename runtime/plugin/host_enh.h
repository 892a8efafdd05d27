// Host-enhancement requests of built-in plugins and the plugin services the host frame uses.
// -1 in a request field means "keep".
#pragma once

#include "psx_types.h"

struct PsxHostEnhRequests {
    struct {
        i32 requested, screen_kind, scanlines, strength_pct;
    } crt;
    struct {
        i32 requested, smoothing, texture_filter, fmv_filter, dithering;
    } image;
    i32 enhanced_audio_requested;
    struct {
        i32 requested, depth, interval;
    } rewind;
    struct {
        i32 requested, value, dynres_min, ss_milli, dynres_mode;  // mode 0 keep, 1 off, 2 on
    } resolution;
    struct {
        i32 requested, aa_mode, bloom_on, bloom_pct, shader_set;
        char shader_path[4096];
    } post;
};

// Copies the request block.
void psx_host_enh_requests(PsxHostEnhRequests* out);
// A plugin's internal-resolution line request: 0 none, else 120..8192.
i32 psx_mod_internal_resolution_request();
// Asks the plugin disc-request provider whether a disc change is wanted.
int mod_runtime_disc_request(int* value);
// Clears the per-frame sampled marks of plugin controller sources.
void mod_controller_source_begin_frame();
// Tells the mod runtime that a plugin setting switched vsync off.
void mod_runtime_note_vsync_forced_off();

// Ends the VR session and its GL objects; nothing to do while VR mode is not built.
void psx_openxr_shutdown();
// Whether a VR session is running and rendering; never while VR mode is not built (a test may
// stand one in).
int psx_openxr_session_active();
void psx_openxr_test_set_session_active(int active);
