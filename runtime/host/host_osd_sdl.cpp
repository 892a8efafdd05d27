/*
 * Draws up to four overlays onto an SDL renderer in a fixed order: text, volume meter, rewind
 * panel, menu, so a later one covers an earlier one. host_osd_draw_sdl fetches each image, works
 * out its place from the target size, and hands it to sdl_blit_argb with that overlay's cached
 * texture and size. The cache is file-wide and belongs to one renderer at a time, so drawing
 * alternately to two renderers remakes the textures at each switch.
 */
#include "runtime/host/host_osd_sdl.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "runtime/host/host_osd.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/savestate_presenters.h"

namespace {

SDL_Renderer* s_sdl_ren = nullptr;
SDL_Texture* s_sdl_tex = nullptr;
int s_sdl_tw = 0, s_sdl_th = 0;
SDL_Texture* s_sdl_vol_tex = nullptr;
int s_sdl_vol_tw = 0, s_sdl_vol_th = 0;
SDL_Texture* s_sdl_rw_tex = nullptr;
int s_sdl_rw_tw = 0, s_sdl_rw_th = 0;
SDL_Texture* s_sdl_ssm_tex = nullptr;
int s_sdl_ssm_tw = 0, s_sdl_ssm_th = 0;

// The renderer the cached textures belong to; a change remakes every one of them.
SDL_Renderer* s_tex_owner = nullptr;

// The logical size when one is set (SDL2 answers 0 x 0 otherwise), else the output size.
void target_size(SDL_Renderer* r, int* w, int* h) {
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    if (lw > 0 && lh > 0) {
        *w = lw;
        *h = lh;
    } else if (SDL_GetRendererOutputSize(r, w, h) != 0) {
        *w = *h = 0;
    }
    // A failed query or an empty target falls back to 640 x 480, so the layout has a positive size
    // to work with.
    if (*w <= 0 || *h <= 0) {
        *w = 640;
        *h = 480;
    }
}

}  // namespace

void host_osd_layout(int height, int* scale, int* margin) {
    int s = 1;
    // Whole steps of 480 lines keep the pixels square: 1080 / 480 gives scale 2 and margin 16.
    // From 4320 lines the scale stays at 8, where the division would give 9.
    if (height >= 4320)
        s = 8;
    else if (height >= 480)
        s = height / 480;
    *scale = s;
    *margin = 8 * s;
}

void sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h, const u32* pixels, int width,
                   int height, int x, int y, int draw_w, int draw_h) {
    if (!renderer || !texture || !tex_w || !tex_h || !pixels || width <= 0 || height <= 0) return;
    if (s_tex_owner != renderer) {
        // Textures of another renderer are not ours to use: remake them all, the renderer
        // they came from may be gone already.
        s_sdl_tex = s_sdl_vol_tex = s_sdl_rw_tex = s_sdl_ssm_tex = nullptr;
        // When `texture` points at one of these statics, it is now null as well, so the size check
        // below creates a new one.
        s_sdl_tw = s_sdl_th = s_sdl_vol_tw = s_sdl_vol_th = s_sdl_rw_tw = s_sdl_rw_th = s_sdl_ssm_tw = s_sdl_ssm_th = 0;
        s_tex_owner = renderer;
    }
    // After a failed creation the stored size is 0 x 0 and the pointer null, so the next call
    // tries again.
    if (!*texture || *tex_w != width || *tex_h != height) {
        if (*texture) SDL_DestroyTexture(*texture);
        *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        *tex_w = *texture ? width : 0;
        *tex_h = *texture ? height : 0;
        if (!*texture) return;
        SDL_SetTextureBlendMode(*texture, SDL_BLENDMODE_BLEND);
    }
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(*texture, nullptr, &dst, &pitch) != 0 || !dst) return;
    // Copied row by row because the locked texture's pitch, in bytes, may be larger than width *
    // 4.
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<u8*>(dst) + static_cast<size_t>(row) * pitch, pixels + static_cast<size_t>(row) * width,
                    static_cast<size_t>(width) * 4);
    SDL_UnlockTexture(*texture);
    const SDL_Rect rect{x, y, draw_w > 0 ? draw_w : width, draw_h > 0 ? draw_h : height};
    SDL_RenderCopy(renderer, *texture, nullptr, &rect);
}

void host_osd_draw_sdl(SDL_Renderer* renderer) {
    if (!renderer) return;
    s_sdl_ren = renderer;
    int W = 0, H = 0;
    target_size(renderer, &W, &H);
    int s = 1, m = 8;
    host_osd_layout(H, &s, &m);
    const u32* px = nullptr;
    int w = 0, h = 0;
    if (host_osd_image(&px, &w, &h) && px)
        sdl_blit_argb(renderer, &s_sdl_tex, &s_sdl_tw, &s_sdl_th, px, w, h, m, m, w * s, h * s);
    if (host_osd_volume_image(&px, &w, &h) && px) {
        const int dw = 32 * s, dh = 240 * s;
        // On 1920 x 1080 the scale is 2, so the 64 x 480 meter lands at x = 1920 - 64 - 16 = 1840
        // and y = 300. A target too small for it uses the margin instead.
        const int x = m + dw < W ? W - dw - m : m;
        const int y = dh < H ? (H - dh) / 2 : m;
        sdl_blit_argb(renderer, &s_sdl_vol_tex, &s_sdl_vol_tw, &s_sdl_vol_th, px, w, h, x, y, dw, dh);
    }
    // Reached even when neither image was drawn, so the frame that omits an expired item also
    // settles the pending present.
    host_osd_present_done();
    if (savestate_presenters().rewind_overlay_image(&px, &w, &h) && px && w > 0 && h > 0) {
        target_size(renderer, &W, &H);
        const long long scaled = static_cast<long long>(h) * H;
        // The height scales by H / 480 without whole steps: 96 rows on 1080 lines become 216. A
        // result below 8 lines keeps the image's own height.
        const int d = scaled < 3840 ? h : static_cast<int>(scaled / 480);
        // A slide of 0 puts the panel just below the target, 1 shows it whole at the bottom edge.
        const int y = H - static_cast<int>(std::lround(static_cast<double>(d) * savestate_presenters().rewind_slide()));
        sdl_blit_argb(renderer, &s_sdl_rw_tex, &s_sdl_rw_tw, &s_sdl_rw_th, px, w, h, 0, y, W, d);
    }
    if (psx_host_menu_overlay_image(&px, &w, &h) && px)
        sdl_blit_argb(renderer, &s_sdl_ssm_tex, &s_sdl_ssm_tw, &s_sdl_ssm_th, px, w, h, 0, 0, W, H);
}

void host_osd_sdl_release() {
    for (SDL_Texture** t : {&s_sdl_tex, &s_sdl_vol_tex, &s_sdl_rw_tex, &s_sdl_ssm_tex}) {
        if (*t) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    s_sdl_tw = s_sdl_th = s_sdl_vol_tw = s_sdl_vol_th = s_sdl_rw_tw = s_sdl_rw_th = s_sdl_ssm_tw = s_sdl_ssm_th = 0;
    s_tex_owner = nullptr;
    s_sdl_ren = nullptr;
}

// A texture stays cached after its overlay disappears, so non-null does not mean it is showing.
// The cache keeps ownership.
SDL_Texture* host_osd_sdl_texture(int which) {
    switch (which) {
        case 0: return s_sdl_tex;
        case 1: return s_sdl_vol_tex;
        case 2: return s_sdl_rw_tex;
        case 3: return s_sdl_ssm_tex;
        default: return nullptr;
    }
}
