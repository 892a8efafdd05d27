// The texture-pack session: one pack folder bound to the running game, its two switches
// (replacing and dumping textures), the VRAM tracking both pack formats need, the draw lookup the
// renderers call and the installation check of a chosen folder. Flat entry points: 1 success,
// 0 failure; messages go to the caller's buffer, cut to its size.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct GpuHdTextureDiag {
    const char* root;  // the session's folder; empty without a session
    u32 active;
    u32 replacements;
    u32 dump;    // on and not failed
    u32 format;  // 1 hash-named, 2 keyed format, 0 no session
    u64 draw_queries;
    u64 matched_draws;
    u64 ready_draws;
    u64 applied_draws;
    u64 dumped_textures;
    u64 replacement_count;
    const char* diagnostic;  // never null; valid while the session is installed
    u64 pending_dump_sources;
    u64 composition_hits;
    u64 composition_builds;
    u64 composition_pixels;
    u64 gl_uploads;
    u64 gl_evictions;
    u64 decoded_images;
    u64 decode_evictions;
    u64 decoded_bytes;
};

struct HdTextureImageOwner;

// A replacement image for one draw, RGBA8 rows. Texel (u, v) of the draw lies at image position
// ((u - source_x) / source_width * width, (v - source_y) / source_height * height).
struct GpuHdTextureImage {
    const u8* pixels;  // null when the GL cache already holds the image
    u32 width;
    u32 height;
    u32 stride;  // width * 4
    u64 key;         // with `generation`, the image's identity for a renderer's texture cache
    u64 generation;
    i32 source_x;
    i32 source_y;
    u32 source_width;
    u32 source_height;
    i32 mode;  // 1 hash-named, 2 keyed part, 3 keyed semi-transparent part, 4 composition, 5 index image
    HdTextureImageOwner* owner;
};

// ---- The session ----
int gpu_hd_textures_configure(const char* folder, int replacements, int dump, char* error, u32 error_size);
int gpu_hd_textures_reload(char* error, u32 error_size);
// Drops the session: at every plugin activation.
void gpu_hd_textures_shutdown();
void gpu_hd_textures_set_dump_enabled(int on);
// Around frames that are drawn again (no dump of what they draw).
void gpu_hd_textures_suppress_dumps(int on);
int gpu_hd_textures_replacements_enabled();
// gpu_hd_textures_active and gpu_hd_textures_dump_enabled answer through the machine's texture-pack
// slots, which the session fills while it is installed.
void gpu_hd_textures_get_diag(GpuHdTextureDiag* out);
void gpu_hd_textures_note_applied();
void gpu_hd_textures_note_gl_cache(int evicted);
// Advances with every configuration and shutdown: the second identity word of every image.
u64 gpu_hd_textures_generation();

// ---- Draw lookup ----
// 1 with a replacement the caller owns until it releases it; 0 with the image cleared.
int gpu_hd_textures_acquire_gl_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv_rect[4], u32 texture_window,
                                    int semi_transparent, GpuHdTextureImage* image);
int gpu_hd_textures_acquire_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv_rect[4], u32 texture_window,
                                 int semi_transparent, GpuHdTextureImage* image);
// Harmless on a cleared record, twice, or after the session ended.
void gpu_hd_textures_release_image(GpuHdTextureImage* image);

// ---- VRAM tracking ----
// Points the texture code at the VRAM image it reads; tracking is kept.
void gpu_hd_textures_bind_vram(u16* vram);
// Fills the machine's texture-pack hook through which the GPU hands over its VRAM.
void gpu_hd_textures_install_hooks();
void gpu_hd_textures_reset_tracking();
// Tracks again the recent uploads whose VRAM still has a hash-named replacement.
void gpu_hd_textures_restage();
unsigned gpu_hd_textures_debug_uploads_at(int x, int y, char* text, u32 size);

// ---- Installation check of a chosen folder ----
// 1 when it holds a usable pack for the game id, with the pack folder's absolute path in
// `pack_path`; the status text is written either way.
int gpu_hd_textures_validate_install(const char* selected, const char* game_id, char* pack_path, u32 pack_path_size,
                                     char* status, u32 status_size);
