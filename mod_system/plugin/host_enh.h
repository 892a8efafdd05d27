// Host-enhancement requests of built-in plugins and the plugin services the host frame uses
// (through the host's services table; the request block is declared there).
#pragma once

#include "psx_types.h"
#include "runtime/host/mod_services.h"

// Copies the request block; a null destination does nothing.
void psx_host_enh_requests(PsxHostEnhRequests* out);
// Zeroes the whole block (every group unrequested): at each session reset.
void psx_host_enh_reset();

// The built-in plugins' requests. Each sets its group's flag and overwrites the group.
void psx_host_enh_request_crt(i32 screen_kind, i32 scanlines, i32 strength_pct);
// Also sets dithering to -1; a dithering request follows it.
void psx_host_enh_request_image(i32 smoothing, i32 texture_filter, i32 fmv_filter);
void psx_host_enh_request_image_dithering(u32 value);  // 3 or more: -1
void psx_host_enh_request_audio();
void psx_host_enh_request_rewind(i32 depth, i32 interval);
void psx_host_enh_request_resolution(i32 preset);
// Written beside the preset, under its flag.
void psx_host_enh_request_resolution_options(i32 minimum, i32 ss_milli, i32 dynamic_mode);
// `path` may be null (the empty text); it is cut to 4095 bytes.
void psx_host_enh_request_post(i32 aa_mode, i32 bloom, i32 bloom_pct, i32 shader, const char* path);

// The host's live appliers, installed once at start-up. apply_live: 1 when an applier ran;
// apply_resolution_live: 1 when it ran and reported the change applied.
void psx_host_enh_set_live_applier(void (*applier)());
void psx_host_enh_set_resolution_applier(int (*applier)());
int psx_host_enh_apply_live();
int psx_host_enh_apply_resolution_live();

// Option texts to request values. Null is allowed; what is not understood gives the default.
int psx_host_enh_parse_screen_kind(const char* text);      // raw 0, crt 1, composite 2, trinitron 3; -1
int psx_host_enh_parse_tristate(const char* text);         // on 1, off 0; -1
int psx_host_enh_parse_strength(const char* text);         // whole 1..100; 50
int psx_host_enh_parse_smoothing(const char* text);        // smooth 1, sharp 0; -1
int psx_host_enh_parse_dithering(const char* text);        // off 0, native 1, fine 2; -1
int psx_host_enh_parse_texture_filter(const char* text);   // nearest 0, bilinear 1, xbr 3; -1
int psx_host_enh_parse_fmv_filter(const char* text);       // nearest 0, bilinear 1, sharp 2, bicubic 3; -1
int psx_host_enh_parse_rewind_depth(const char* text);     // 50, 100, 150, 200; 50
int psx_host_enh_parse_rewind_interval(const char* text);  // 1, 4, 8, 12; 15
// "default" 0, a preset name (exact case): its value; -104 (4x).
int psx_host_enh_parse_internal_resolution(const char* text);
// A preset name in any case ("auto" 0), or 2..8640 lines in digits only; 0.
int psx_host_enh_parse_resolution_min(const char* text);
int psx_host_enh_parse_supersample(const char* text);  // whole decimal 1.0..4.0 in thousandths; 0
int psx_host_enh_parse_post_aa(const char* text);      // off 0, fxaa 1, fxaa_hq 2; -1

// A plugin's internal-resolution line request: 0 none, else 120..8192.
u32 psx_mod_internal_resolution_request();
void psx_mod_internal_resolution_reset();
// Asks the plugin disc-request provider whether a disc change is wanted.
int mod_runtime_disc_request(int* value);
// Clears the per-frame sampled marks of plugin controller sources.
void mod_controller_source_begin_frame();
// Tells the mod runtime that a plugin setting switched vsync off.
void mod_runtime_note_vsync_forced_off();
