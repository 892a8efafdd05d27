// The overlays drawn onto an SDL renderer: each image goes through its own cached streaming
// texture, recreated when the image size or the renderer changes.
#pragma once

#include "psx_types.h"

struct SDL_Renderer;
struct SDL_Texture;

// Uploads an ARGB image into *texture (made or remade as needed) and draws it at (x, y) with the
// draw size (the image's own when not positive). A texture that cannot be made skips the image.
void sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h, const u32* pixels, int width,
                   int height, int x, int y, int draw_w, int draw_h);
// Draws every overlay onto an SDL renderer: the on-screen display, the volume meter, the rewind
// panel and the menu image.
void host_osd_draw_sdl(SDL_Renderer* renderer);
// The scale and margin of the overlays on a target `height` lines tall.
void host_osd_layout(int height, int* scale, int* margin);
// Destroys the cached textures while their renderer still exists; called before that renderer
// is destroyed, so that a new one made at the same address never meets them.
void host_osd_sdl_release();
// The textures of the last draw, in order text, volume, rewind, menu (tests).
SDL_Texture* host_osd_sdl_texture(int which);
