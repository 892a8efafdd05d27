// The host side of the run once the machine is up: the audio pump alone when headless, a hidden
// OpenGL context for validation, or the game window with its input, audio, context and the
// software presenter. SDL stays in the host layer; this is its session-side order.
#include <SDL.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/common/host_paths.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/session/launch.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/session_state.h"

// Set by hidden_opengl alone and kept apart from g_sdl_window. It stays non-null after a
// successful setup, while the failing path destroys the window and clears the pointer.
SDL_Window* g_hidden_validation_window = nullptr;

namespace {

// A negative value means "not set" and takes the fallback, which is returned unchecked and so must
// already be in range. Otherwise the result lies in 0 to 32767, the top of a signed 16-bit stick
// axis: with fallback 3277, -1 gives 3277, 0 stays 0 and 40000 gives 32767.
i32 clamp_deadzone(i32 value, i32 fallback) {
    if (value < 0) return fallback;
    if (value < 1) return 0;
    return std::min<i32>(value, 32767);
}

// Returns nullopt when startup may go on and 1 when it may not. There is no software fallback: a
// validation run that quietly used another backend would prove nothing about OpenGL, so a failure
// undoes the setup and reports it.
PsxStepResult hidden_opengl() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "halcyne: hidden OpenGL SDL init failed: %s\n", SDL_GetError());
        return 1;
    }
    // SDL applies context attributes when it creates an OpenGL window, so setting them after the
    // next call would have no effect on this one.
    configure_core_gl_context_attributes();
    g_hidden_validation_window = SDL_CreateWindow("halcyne hidden OpenGL validation", SDL_WINDOWPOS_UNDEFINED,
                                                  SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_hidden_validation_window) {
        std::fprintf(stderr, "halcyne: hidden OpenGL window failed: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    gl_renderer_set_swap_interval(0);
    gl_renderer_set_post_aa(g_video_post_aa);
    gl_renderer_set_bloom(g_video_bloom);
    gl_renderer_set_post_shader(g_video_post_shader.c_str());
    g_gl_active = gl_renderer_init_context(g_hidden_validation_window) ? 1 : 0;
    const bool hidden = (SDL_GetWindowFlags(g_hidden_validation_window) & SDL_WINDOW_HIDDEN) != 0;
    // A working context is not enough: the active backend must be number 1, and SDL itself must
    // report the window as hidden, whatever flags were asked for.
    if (g_gl_active && gr_backend() == 1 && hidden) {
        g_video_scale = gr_scale();
        gl_renderer_set_interpolation(0, 0.0, 0.0, 59.94, 0);  // no blending without a panel
        latency_ring_set_backend("opengl");
        latency_ring_set_present_mode(0);
        std::printf("halcyne: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
        return std::nullopt;
    }
    std::fputs("halcyne: hidden OpenGL validation unavailable; refusing fallback\n", stderr);
    // The renderer goes first, while the window its context belongs to still exists; then the
    // window, then SDL as a whole.
    if (g_gl_active) gl_renderer_shutdown();
    g_gl_active = 0;
    SDL_DestroyWindow(g_hidden_validation_window);
    g_hidden_validation_window = nullptr;
    SDL_Quit();
    return 1;
}

}  // namespace

// Gives the driver's name only when SDL ended up on a windowless driver with nobody asking for it
// and no display named; otherwise null. SDL's video must be up first, since before that there is
// no current driver and the answer is null too. The text belongs to SDL and is not to be freed.
const char* psx_session_no_display_driver() {
    const char* name = SDL_GetCurrentVideoDriver();
    if (!name || (std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0)) return nullptr;
    // A driver chosen by name is the user's wish (tests run the window code on the dummy one).
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable, so a driver chosen that way
    // counts as asked for.
    if (asked && *asked) return nullptr;
    // A display that is named but did not answer may be a moment's trouble: said, not fatal.
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // An empty variable counts as unset. The first one named settles the matter, so with both
        // set only DISPLAY appears in the message.
        if (const char* named = std::getenv(var); named && *named) {
            std::fprintf(stderr, "halcyne: the display %s=%s did not answer; SDL fell back to its %s video driver, "
                                 "so no window is seen\n",
                         var, named, name);
            return nullptr;
        }
    }
    return name;
}

// Settles the common value first, then each player's, then copies player one's back. With 5000 in
// common, 8000 for the first player and -1 for the second, the second gets 5000 and the common
// value ends as 8000.
void psx_session_settle_deadzones() {
    controller_deadzone = clamp_deadzone(controller_deadzone, 3277);
    for (PlayerInput& p : g_players) p.deadzone = clamp_deadzone(p.deadzone, controller_deadzone);
    // Must follow the loop: done earlier, players without a value of their own would inherit
    // player one's instead of the common one.
    controller_deadzone = g_players[0].deadzone;
}

// Needs a live OpenGL context, so it runs after gl_renderer_init_context. Artwork that cannot be
// read or decoded gives a printed note and false, and startup carries on without it.
bool psx_session_load_bezel(const char* argv0) {
    if (g_bezel_path.empty() || !g_gl_active) return false;
    std::filesystem::path path = g_bezel_path;
    // If resolving throws, path keeps the text as configured, and the open below then takes a
    // relative one from the working directory.
    try {
        path = HalcyneV4::host_resolve(exe_dir_from_argv(argv0), g_bezel_path);
    } catch (const std::filesystem::filesystem_error&) {
    }
    const std::string text = path.string();
    std::vector<unsigned char> bytes;
    if (std::ifstream in(path, std::ios::binary); in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    int w = 0, h = 0, comp = 0;
    // stb_image takes the length as an int, so anything above 0x7FFFFFFF bytes is refused before
    // the cast could turn it negative. The closing 4 forces RGBA, so px has four bytes per pixel
    // even when comp reports three.
    unsigned char* px = bytes.empty() || bytes.size() > 0x7FFFFFFF
                            ? nullptr
                            : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    const bool shown = px && w > 0 && h > 0 && gl_renderer_set_bezel(px, w, h);
    // Freed whether or not the renderer accepted it, so gl_renderer_set_bezel must not hold on to
    // this pointer.
    if (px) stbi_image_free(px);
    if (shown)
        std::printf("halcyne: bezel artwork %dx%d from %s\n", w, h, text.c_str());
    else
        std::printf("halcyne: bezel artwork not loaded: %s\n", text.c_str());
    std::fflush(stdout);
    return shown;
}

// Returns nullopt to go on, or a code that ends startup: 11 when there is no display or no window,
// 1 when SDL, the renderer, the staging buffer or the texture fails. A failed OpenGL or Vulkan
// context is no error here, as the software presenter takes over.
PsxStepResult psx_session_window(const PsxStartupValues& v, const char* argv0) {
    if (g_headless) {
        host_audio_startup(1, v.audio_buffer_ms);
        if (g_headless_opengl) return hidden_opengl();
        std::printf("halcyne: headless frontend enabled\n");
        return std::nullopt;
    }

    // 1, 2: hints, then video and gamepads (the launcher may have kept them).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, g_video_aa ? "1" : "0");
    // The joystick drivers look at these hints as they start, hence their place ahead of SDL_Init.
    // Background events keep pads working while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
    // A plain SDL_SetHint gives way to an environment variable of the same name; override priority
    // does not.
    SDL_SetHintWithPriority("SDL_JOYSTICK_ENHANCED_REPORTS", "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
    const Uint32 wanted = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
    // SDL_WasInit returns the mask of those subsystems already running, so video alone does not
    // match wanted and SDL_Init still runs to add the gamepads.
    if (SDL_WasInit(wanted) != wanted && SDL_Init(wanted) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    // Asked only after SDL_Init, which is what picks the driver. Without this check a windowless
    // driver would create its window successfully and the game would run unseen.
    if (const char* none = psx_session_no_display_driver()) {
        std::fprintf(stderr, "SDL_CreateWindow failed: no display to show it on (SDL fell back to its %s video "
                             "driver; run with --headless to go without a window)\n",
                     none);
        return 11;
    }

    // 3: input.
    load_input_config(argv0);
    psx_session_settle_deadzones();
    refresh_player_devices();

    // 4, 5: audio (silent when there is none) and the pumps.
    host_audio_startup(0, v.audio_buffer_ms);

    // 6 to 9: the window.
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    // The window must be created for the API that will draw into it, so the flag is chosen before
    // the context is tried. A renderer other than 1 or 2 gets a plain window.
    if (g_video_renderer == 1) {
        configure_core_gl_context_attributes();
        flags |= SDL_WINDOW_OPENGL;
        g_video_hidpi_window =
            g_video_scale_applies && (g_video_requested_scale >= 2 || effective_internal_resolution() == -1);
        if (g_video_hidpi_window) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    } else if (g_video_renderer == 2) {
        flags |= SDL_WINDOW_VULKAN;
    }
    if (g_hidden_window) flags |= SDL_WINDOW_HIDDEN;
    // Only the width is a setting; h starts at 0 and is passed by address for clamp_window_aspect
    // to fill in from the aspect pair.
    int w = g_video_win_w, h = 0;
    clamp_window_aspect(&w, &h, g_video_aspect_num, g_video_aspect_den);
    g_sdl_window = SDL_CreateWindow(v.window_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!g_sdl_window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return 11;
    }
    psx_apply_window_icon(g_sdl_window, argv0);
    psx_window_fullscreen_reset();
    // A hidden window is kept out of fullscreen even when g_fullscreen is set. A failed switch is
    // only reported, and the run goes on in a window.
    if (psx_window_fullscreen_set(g_sdl_window, g_hidden_window ? 0 : g_fullscreen) != 0)
        std::fprintf(stderr, "Fullscreen setup failed: %s\n", SDL_GetError());
    refresh_host_display_cadence(1, 1);

    // 10, 11: a hardware context; a failing one leaves the software path.
    if (g_video_renderer == 1) {
        host_internal_resolution_measure_window();
        gl_renderer_set_swap_interval(present_effective_swap_interval());
        gl_renderer_set_post_aa(g_video_post_aa);
        gl_renderer_set_bloom(g_video_bloom);
        gl_renderer_set_post_shader(g_video_post_shader.c_str());
        g_gl_active = gl_renderer_init_context(g_sdl_window) ? 1 : 0;
        // The dynamic-resolution driver and the boot video settings (what a later change is
        // weighed against) are set up with the context, before any menu or plugin can change them.
        dynres_setup();
        psx_video_applied();
        if (g_gl_active) recomp_overlay_setup(argv0);
        psx_session_load_bezel(argv0);
        // Number 0 is the software backend; with g_gl_active at 0 as well, the presenter block
        // further down builds the SDL renderer instead.
        if (!g_gl_active) gr_set_backend(0);
        // Read back after any fallback, because the logical size, staging buffer and texture below
        // are computed from the scale in effect, not the one requested.
        g_video_scale = gr_scale();
        // Blending learns its rates here; a later change of video standard hands them again.
        gl_renderer_set_interpolation(g_frame_interpolation, g_host_refresh_hz.load(), g_frame_interpolation_fps,
                                      g_frame_period_ms > 0.0 ? 1000.0 / g_frame_period_ms : 59.94,
                                      g_frame_interpolation_blend);
        gl_renderer_set_interpolation_source(g_frame_interpolation_source);
    } else if (g_video_renderer == 2) {
        vk_renderer_set_present_mode(present_effective_swap_interval());
        vk_renderer_use_host_overlays();
        g_vk_active = vk_renderer_init_context(g_sdl_window) ? 1 : 0;
        // A failed Vulkan context also drops straight to software; OpenGL is not tried in between.
        if (!g_vk_active) gr_set_backend(0);
        g_video_scale = gr_scale();
    }
    latency_ring_set_backend(g_vk_active ? "vulkan" : g_gl_active ? "opengl" : "software");
    latency_ring_set_present_mode(present_effective_swap_interval());

    // 13 to 15: the software presenter.
    const int s = std::max(1, g_video_scale);
    if (!g_gl_active && !g_vk_active) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        sdl_renderer = SDL_CreateRenderer(g_sdl_window, -1, 0);
        const bool first = sdl_renderer != nullptr;
        if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(g_sdl_window, -1, 0);
        if (!sdl_renderer) {
            std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
            return 1;
        }
        if (first && present_effective_swap_interval() != 0) SDL_RenderSetVSync(sdl_renderer, 1);
        // The height is 480 per scale step and the width follows the aspect: 4:3 at scale 2 gives
        // 4 * 2 * 480 / 3 = 1280, and 16:9 at scale 1 gives 853. Multiplying before dividing
        // matters, since 16 / 9 in integers is 1. A zero denominator falls back to 640 per step.
        g_logical_w = g_video_aspect_den > 0 ? g_video_aspect_num * s * 480 / g_video_aspect_den : 640 * s;
        SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, s * 480);
    }
    const size_t c = static_cast<size_t>(std::min(s, 4));
    // 368640 is 640 * 576, the base size of the texture below, and it grows with the square of the
    // scale: 368640 at 1, 5898240 at 4 and no more beyond that, as c stops at 4. The buffer is
    // reserved under a hardware context too.
    if (!ensure_sdl_pixel_buf_capacity(c * c * 368640u)) {
        std::fprintf(stderr, "failed to allocate %dx staging buffer\n", static_cast<int>(c));
        return 1;
    }
    // Skipped under a hardware context, where no SDL renderer was made to own a texture.
    if (!g_gl_active && !g_vk_active && ensure_sdl_present_texture(640 * s, 576 * s) != 0) {
        std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
        return 1;
    }
    // Watched only now: making the SDL renderer may have replaced the window underneath.
    psx_game_window_watch(g_sdl_window);
    log_present_cadence();
    return std::nullopt;
}
