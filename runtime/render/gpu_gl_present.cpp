// OpenGL back end: presentation of the CPU copy. Every present makes the CPU copy current,
// converts the displayed area (or the host's finished pixels) into the present texture and
// draws it, fitted to the display aspect, into the window.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/session/host_overlay.h"

namespace {

int s_aspect_num = 4, s_aspect_den = 3;
std::vector<u32> s_vram_pixels;

void fit(int win_w, int win_h, int* x, int* y, int* w, int* h) {
    const int num = s_aspect_num > 0 ? s_aspect_num : 4, den = s_aspect_den > 0 ? s_aspect_den : 3;
    int fw = win_w, fh = static_cast<int>(static_cast<long long>(win_w) * den / num);
    if (fh > win_h) {
        fh = win_h;
        fw = static_cast<int>(static_cast<long long>(win_h) * num / den);
    }
    *w = std::max(1, fw);
    *h = std::max(1, fh);
    *x = (win_w - *w) / 2;
    *y = (win_h - *h) / 2;
}

void clear_window(int win_w, int win_h) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glViewport(0, 0, win_w, win_h);
    p_glClearColor(0, 0, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
}

// Uploads 0xFFRRGGBB pixels and draws them into the window.
void show_pixels(const u32* pixels, int width, int height, int aa) {
    if (!s_raster_ok || !s_ctx || !pixels || width <= 0 || height <= 0) return;
    int win_w = 0, win_h = 0;
    SDL_GL_GetDrawableSize(s_win, &win_w, &win_h);
    clear_window(win_w, win_h);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_present_tex);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (width != s_present_w || height != s_present_h) {
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        s_present_w = width;
        s_present_h = height;
    } else {
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    }
    const GLint filter = aa ? GL_LINEAR : GL_NEAREST;
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    int x = 0, y = 0, w = 0, h = 0;
    fit(win_w, win_h, &x, &y, &w, &h);
    p_glViewport(x, y, w, h);
    p_glUseProgram(s_present_prog);
    p_glUniform1i(s_present_uTex, 0);
    // The window's row 0 is at the bottom: the texture's top row goes to the top edge.
    p_glUniform4f(s_present_uUvRect, 0.0f, 0.0f, 1.0f, 1.0f);
    p_glUniform2f(s_present_uTexSize, static_cast<float>(width), static_cast<float>(height));
    p_glUniform1f(s_present_uSharpScale, 1.0f);
    p_glUniform1i(s_present_uSharp, 0);
    p_glUniform1f(s_present_uGamma, 1.0f);
    p_glUniform1i(s_present_uChroma, 0);
    p_glUniform1i(s_present_uScanline, 0);
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glViewport(0, 0, win_w, win_h);
    psx_host_overlay_draw(win_w, win_h);
    psx_host_hud_draw(win_w, win_h);
    SDL_GL_SwapWindow(s_win);
}

}  // namespace

void gl_renderer_set_display_aspect(int num, int den) {
    if (num > 0 && den > 0) {
        s_aspect_num = num;
        s_aspect_den = den;
    }
}

void gl_renderer_present(const u32* pixels, int width, int height, int aa, int, int, u64, u64, u32, u32, u32, u32,
                         u64) {
    show_pixels(pixels, width, height, aa);
}

void gl_renderer_present_vram(int x, int y, int width, int height, int aa, int) {
    if (width <= 0 || height <= 0) return;
    s_vram_pixels.resize(static_cast<size_t>(width) * height);
    glb_render_display(s_vram_pixels.data(), width * 4, x, y, width, height);
    show_pixels(s_vram_pixels.data(), width, height, aa);
}

void gl_renderer_present_blank() {
    if (!s_raster_ok || !s_ctx) return;
    int win_w = 0, win_h = 0;
    SDL_GL_GetDrawableSize(s_win, &win_w, &win_h);
    clear_window(win_w, win_h);
    psx_host_overlay_draw(win_w, win_h);
    psx_host_hud_draw(win_w, win_h);
    SDL_GL_SwapWindow(s_win);
}
