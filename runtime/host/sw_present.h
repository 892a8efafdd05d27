// Software presentation: the SDL renderer, its streaming texture and the 32-bit staging buffer,
// 24-bit scan-out staging, 60 FPS smoothing, and the present-time screenshot handshake with its
// PNG writer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/host/png_writer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct GpuDisplayInfo;

extern SDL_Renderer* sdl_renderer;
extern SDL_Texture* sdl_texture;
extern int sdl_texture_w, sdl_texture_h;
extern u32* sdl_pixel_buf;            // 0xAARRGGBB pixels
extern size_t sdl_pixel_buf_capacity;  // in pixels
extern int g_logical_w;
extern int g_video_aa;                       // anti-aliasing: linear texture sampling
extern int g_video_depth24_trailing_margin;  // game.toml [video]
extern int s_d24_cutover_blank;              // staged 24-bit frames still to blank

int ensure_sdl_present_texture(int width, int height);
bool ensure_sdl_pixel_buf_capacity(size_t pixels);
int ensure_sw_sdl_present();
// Destroys texture and renderer and frees the staging buffer (window teardown).
void sw_present_teardown();

struct SDL_Rect;
void psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                         const SDL_Rect* dst);

void depth24_stage_scanout(const GpuDisplayInfo* info, u32* pixels, u32 pitch);

void software_present_with_telemetry(SDL_Renderer* renderer);
void software_present_capture(SDL_Renderer* renderer);

// ---- Present-time screenshots ----
// Requests name a file inside the screenshots folder: a bare name (no separators, no ".."),
// at most 255 bytes, not yet present there. A refused request arms nothing.
bool present_shot_request(const char* name);
bool psx_video_telemetry_capture(const char* name);
bool present_shot_take(char* buffer, size_t size);
void present_shot_done(int ok);
u32 present_shot_seq();
int present_shot_ok();
// "$XDG_DATA_HOME/halcyne/screenshots" (else "~/.local/share/halcyne/screenshots").
std::filesystem::path psx_screenshot_folder();
// Why a name is refused (null when acceptable); checks the name only, not the folder.
const char* psx_screenshot_name_problem(const char* name);

// Writes a new file (never replaces one); false on any failure, leaving no partial file.
bool psx_png_write_new(const std::filesystem::path& path, const u8* rgb, int width, int height,
                       std::string* error);

// ---- 60 FPS smoothing ----
extern int g_smooth_60fps;
void smooth_60_present(u32* pixels, int width, int height, int take_part);
int psx_smooth_60fps_set(int on);
void smooth_60_reset();
