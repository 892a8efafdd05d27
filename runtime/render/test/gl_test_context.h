// The OpenGL back end on a real window, set up the way the GL tests draw through it: SDL video, a
// window (hidden unless the test presents into it), the GPU reset and routed to the OpenGL back end
// over the caller's VRAM at an internal scale, with or without the high-resolution windows. open()
// answers why the test must skip (SKIP_OR_FAIL_UNDER_CI), or nothing when all is up.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"

namespace gl_test {

// Makes the back end's context again with `var` set to `value` while it starts (switches the back
// end reads once at start-up), then takes the variable away.
inline bool restart_with(const char* var, const char* value) {
    gl_renderer_shutdown();
    setenv(var, value, 1);
    psx_env_reset_for_tests();
    testing::internal::CaptureStdout();
    const bool ok = gl_renderer_init_context(g_sdl_window);
    testing::internal::GetCapturedStdout();
    unsetenv(var);
    psx_env_reset_for_tests();
    return ok;
}

// Sets the window's drawable size and waits until it holds; false when the window manager keeps
// its own size.
inline bool resize_window(int w, int h) {
    SDL_SetWindowSize(g_sdl_window, w, h);
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(g_sdl_window, &dw, &dh);
        if (dw == w && dh == h) {
            SDL_GL_SwapWindow(g_sdl_window);  // the driver takes the new back-buffer size at a swap
            return true;
        }
        SDL_Delay(5);
    }
    return false;
}

struct Window {
    int aspect_w = 4, aspect_h = 3;
    bool hidden = true;
    bool hires_window = false;
};

struct Context {
    bool video = false, window = false, context = false;

    std::string open(const char* title, u16* vram, int scale, Window win = {}) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no video: ") + SDL_GetError();
        video = true;
        if (psx_host_window_open(title, 640, win.aspect_w, win.aspect_h, win.hidden ? 1 : 0, nullptr, 1) != 0)
            return "no OpenGL window";
        window = true;
        if (win.hires_window)
            setenv("PSX_GL_HIRES_WINDOW", "1", 1);
        else
            unsetenv("PSX_GL_HIRES_WINDOW");
        unsetenv("PSX_GL_MAX_DIM");
        psx_env_reset_for_tests();
        gpu_reset_state(0);
        gr_set_backend(1);
        gr_init(vram);
        gr_set_scale(scale);
        // The back end's start-up lines would clutter the test log.
        testing::internal::CaptureStdout();
        const bool ok = gl_renderer_init_context(g_sdl_window);
        testing::internal::GetCapturedStdout();
        if (!ok) return "no OpenGL context";
        context = true;
        return {};
    }

    // Shuts the back end down and hands the GPU back to the software rasterizer over `vram`.
    void close(u16* vram) {
        if (context) gl_renderer_shutdown();
        context = false;
        sw_renderer_rebind_vram(vram);
        gr_set_backend_table(nullptr);
        gr_set_scale(1);
        gr_set_backend(0);
        gpu_reset_state(0);
        if (window) psx_host_window_close();
        window = false;
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video = false;
    }
};

}  // namespace gl_test
