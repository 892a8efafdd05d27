// Host look: the presentation choices that change how the picture looks but not what the guest
// draws (CRT screen kind, scanlines, smoothing, texture and movie filters, dithering, post
// anti-aliasing, bloom, post shader), plus the enhanced audio and rewind that the same built-in
// plugins request. Layers, weakest first: the game's configuration, the plugins' host-enhancement
// requests, the environment.
#pragma once

#include <string>

#include "psx_types.h"
#include "runtime/host/hotkeys.h"

struct PsxHostEnhRequests;

// The game configuration's look, set by the host from game.toml [video].
struct PsxTitleLook {
    i32 screen_kind;  // 0 raw, 1 crt, 2 composite, 3 trinitron
    i32 scanlines;
    i32 scanline_strength_pct;
    i32 smoothing;
    i32 texture_filter;  // 0 nearest, 1 bilinear, 3 xbr
    i32 fmv_filter;      // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    i32 enhanced_audio;
    i32 dithering;  // 0 off, 1 native, 2 fine
};
struct PsxTitlePostLook {
    i32 aa_mode;  // 0 off, 1 fxaa, 2 fxaa_hq
    float bloom;
    std::string shader;  // empty: none
};
extern PsxTitleLook g_title_look;
extern PsxTitlePostLook g_title_post_look;

// Values in force (main thread). Smoothing is g_video_aa (sw_present.h); rewind enabled is
// g_rewind_enabled (host_frame.h).
extern int g_video_screen;
extern bool g_video_scanlines;
extern float g_video_scanline_strength;  // 0..1
extern int g_video_texfilter;
extern int g_mod_texfilter;  // a plugin's texture filter, -1 none
extern int g_video_fmv_filter;
extern int g_video_dithering;
extern int g_video_dithering_env;  // PSX_DITHERING, -1 not set
extern bool g_audio_spu_hq;
extern int g_video_post_aa;
extern int g_video_post_aa_env;  // PSX_AA_MODE, -1 not set
extern float g_video_bloom;
extern std::string g_video_post_shader;
extern int g_rewind_depth;
extern int g_rewind_interval;

// The layers merged: game configuration, requests, then the environment overrides given
// (-1 for one that is not set).
struct PsxHostLook {
    i32 screen_kind;
    bool scanlines;
    i32 scanline_strength_pct;
    bool smoothing;
    i32 texture_filter;
    i32 fmv_filter;
    i32 dithering;
    bool enhanced_audio;
    i32 post_aa;
    float bloom;
    std::string shader;
};
PsxHostLook host_look_merge(const PsxTitleLook& title, const PsxTitlePostLook& post, const PsxHostEnhRequests& req,
                            int env_dithering, int env_aa);

// "off" 0, "fxaa" 1, "fxaa_hq" 2 (exact).
bool psx_aa_mode_parse(const char* text, int* mode);

// Session start, after the internal scale is set and before the renderer starts: reads the
// variables of the anti-aliasing, dithering and texture filter rows (settings_env.h) into the
// command-line layer, merges the layers into the values in force,
// sets up rewind, logs the requested groups and hands the texture filter to the facade.
void session_host_look();
// The plugin host's live applier: merges again and pushes the result into the running renderer.
// Enhanced audio and rewind stay as they are.
void host_look_apply_live();

// The debug server's scanline command. A strength outside 0..1 keeps the stored one. Returns the
// renderer's result.
int psx_video_set_scanlines(int on, float strength);
int psx_video_get_scanlines(float* strength);
// A plugin's texture filter: codes 0..2 are stored and handed to the facade at once.
void psx_mod_set_texture_filter(int code);
