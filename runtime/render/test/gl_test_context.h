// The OpenGL back end on a real window, set up the way the GL tests draw through it: SDL video, a
// window of the given aspect, the GPU reset and routed to the OpenGL back end over the caller's
// VRAM at an internal scale, with or without the high-resolution windows. open() answers why the
// test must skip, or nothing when all is up.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/core/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/session/launch_services.h"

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

struct Context {
    bool video = false, window = false, context = false;

    std::string open(const char* title, u16* vram, int scale, int aspect_w = 4, int aspect_h = 3,
                     bool hires_window = false) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no video: ") + SDL_GetError();
        video = true;
        if (psx_host_window_open(title, 640, aspect_w, aspect_h, 1, nullptr, 1) != 0) return "no OpenGL window";
        window = true;
        if (hires_window)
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
