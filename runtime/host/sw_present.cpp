/*
 * Puts software-rendered frames on the window through SDL, and can blend them or save them as PNG
 * on the way. ensure_sw_sdl_present builds whatever is missing of the renderer, texture and
 * staging buffer, and sw_present_teardown clears them so that they can be built again. A
 * screenshot passes through three steps: a request arms a path, the next present takes it and
 * reads the pixels back, and the outcome is published through a counter. The armed path is guarded
 * by a mutex; the SDL objects and the smoothing history are plain globals.
 */
#include "runtime/host/sw_present.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "runtime/common/log.h"
#include "runtime/common/run_mode.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_services.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_osd_sdl.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/netplay_input.h"
#include "runtime/host/png_writer.h"
#include "runtime/platform/atomic_file.h"

// The image is encoded in memory before the disk is touched, so bad dimensions fail without
// creating a file. The error pointer may be null.
bool psx_png_write_new(const std::filesystem::path& path, const u8* rgb, int width, int height,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::vector<u8> png = psx_png_encode_rgb(rgb, width, height);
    if (png.empty()) return fail("cannot encode a " + std::to_string(width) + "x" + std::to_string(height) + " image");
    // Whole or not at all, and never over an existing file.
    std::string why;
    if (!psx_atomic_create_file(path, png.data(), png.size(), &why)) return fail(why);
    return true;
}

// ---- SDL objects and buffers ----

SDL_Renderer* sdl_renderer = nullptr;
SDL_Texture* sdl_texture = nullptr;
// The allocated size, which can be larger than the frame being shown.
int sdl_texture_w = 0, sdl_texture_h = 0;
u32* sdl_pixel_buf = nullptr;
size_t sdl_pixel_buf_capacity = 0;
int g_logical_w = 640;
int g_video_aa = 1;
int g_video_depth24_trailing_margin = 8;
int s_d24_cutover_blank = 0;

// Returns 0 on success and -1 on failure. The texture only grows, each side on its own: with
// 640x576 in place, a request for 800x480 allocates 800x576. The new texture is made before the
// old one is destroyed, so a failure leaves the old one usable.
int ensure_sdl_present_texture(int width, int height) {
    if (!sdl_renderer) return -1;
    if (sdl_texture && sdl_texture_w >= width && sdl_texture_h >= height) return 0;
    const int w = std::max(width, sdl_texture_w), h = std::max(height, sdl_texture_h);
    SDL_Texture* t = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) {
        psx_log_error("SDL_CreateTexture %dx%d failed: %s", w, h, SDL_GetError());
        return -1;
    }
    SDL_SetTextureScaleMode(t, g_video_aa ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (sdl_texture) SDL_DestroyTexture(sdl_texture);
    sdl_texture = t;
    sdl_texture_w = w;
    sdl_texture_h = h;
    return 0;
}

bool ensure_sdl_pixel_buf_capacity(size_t pixels) {
    if (pixels <= sdl_pixel_buf_capacity && sdl_pixel_buf) return true;
    // Without this check the byte count could wrap and yield a block far smaller than the recorded
    // capacity.
    if (pixels > SIZE_MAX / sizeof(u32)) {
        psx_log_error("failed to allocate %zu present pixels", pixels);
        return false;
    }
    // A failed realloc leaves the old block valid, so the global changes only on success. Growth
    // may move the block, so pointers taken from it earlier must be read again.
    void* p = std::realloc(sdl_pixel_buf, pixels * sizeof(u32));
    if (!p) {
        psx_log_error("failed to allocate %zu present pixels", pixels);
        return false;
    }
    sdl_pixel_buf = static_cast<u32*>(p);
    sdl_pixel_buf_capacity = pixels;
    return true;
}

namespace {
// Netplay forces scale 1 whatever the setting says; otherwise a zero or negative setting counts as
// 1.
int sw_scale() {
    if (netplay_input().netplay_active()) return 1;
    return g_video_scale > 0 ? g_video_scale : 1;
}
}  // namespace

// Can be called again at no great cost, since each part is built only if absent. Returns 0 when
// all three exist, -1 otherwise; parts already built are kept for the next attempt.
int ensure_sw_sdl_present() {
    if (!g_sdl_window) return -1;
    const int s = sw_scale();
    if (!sdl_renderer) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        sdl_renderer = SDL_CreateRenderer(g_sdl_window, -1, 0);
        const bool first = sdl_renderer != nullptr;
        if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(g_sdl_window, -1, 0);
        if (!sdl_renderer) {
            psx_log_error("netplay SW present: SDL_CreateRenderer failed: %s", SDL_GetError());
            return -1;
        }
        if (first && frame_services().present_swap_interval() != 0) SDL_RenderSetVSync(sdl_renderer, 1);
        // The logical width follows the aspect at a height of 480 lines times the scale: 4:3 at
        // scale 2 gives 2 * 4 * 480 / 3 = 1280, beside a height of 960.
        int lw = g_video_aspect_den > 0 ? s * g_video_aspect_num * 480 / g_video_aspect_den : 0;
        if (lw <= 0) lw = 640;
        g_logical_w = lw;
        SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, 480 * s);
    }
    if (!sdl_texture) {
        if (ensure_sdl_present_texture(640 * s, 576 * s) != 0) {
            psx_log_error("netplay SW present: SDL_CreateTexture failed: %s", SDL_GetError());
            return -1;
        }
    }
    if (!sdl_pixel_buf) {
        // 368640 is 640 * 576. The factor stops at 4, so this first allocation is at most
        // 5,898,240 pixels; a larger frame needs ensure_sdl_pixel_buf_capacity first.
        const size_t c = std::min(s, 4);
        if (!ensure_sdl_pixel_buf_capacity(368640u * c * c)) {
            psx_log_error("netplay SW present: staging alloc failed");
            return -1;
        }
    }
    return 0;
}

// Textures go before the renderer, because destroying an SDL renderer also frees its textures and
// would leave stale handles. Clearing the pointers and sizes lets ensure_sw_sdl_present start
// afresh.
void sw_present_teardown() {
    if (sdl_texture) SDL_DestroyTexture(sdl_texture);
    sdl_texture = nullptr;
    sdl_texture_w = sdl_texture_h = 0;
    host_osd_sdl_release();  // the overlay textures belong to this renderer
    if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
    sdl_renderer = nullptr;
    std::free(sdl_pixel_buf);
    sdl_pixel_buf = nullptr;
    sdl_pixel_buf_capacity = 0;
}

void psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src, const SDL_Rect* dst) {
    if (!renderer || !texture) return;
    SDL_FRect d{};
    // Stays null when no destination is given, which SDL takes as the whole target.
    const SDL_FRect* dp = nullptr;
    if (dst) {
        d = {static_cast<float>(dst->x), static_cast<float>(dst->y), static_cast<float>(dst->w),
             static_cast<float>(dst->h)};
        dp = &d;
    }
    SDL_RenderCopyF(renderer, texture, src, dp);
}

// The pitch counts pixels, not bytes, and the buffer must hold pitch * frame_height of them.
void depth24_stage_scanout(const GpuDisplayInfo* info, u32* pixels, u32 pitch) {
    if (!info || !pixels) return;
    const u32 margin = g_video_depth24_trailing_margin > 0 ? static_cast<u32>(g_video_depth24_trailing_margin) : 0;
    const u32 rows = gpu_depth24_stage_scanout(info, pixels, pitch, margin);
    // The blank count goes down only when rows were really staged, so empty frames don't use it
    // up. The whole staged area is then painted opaque black.
    if (rows > 0 && pitch >= 8 && s_d24_cutover_blank > 0 && info->frame_height > 0) {
        --s_d24_cutover_blank;
        std::fill(pixels, pixels + static_cast<size_t>(pitch) * static_cast<u32>(info->frame_height), 0xFF000000u);
    }
}

// ---- Present-time screenshots ----

namespace {
// Covers the path and the pending flag together, so a taker can't see a half-written path.
std::mutex s_present_shot_mtx;
char s_present_shot_path[512];
bool s_present_shot_pending = false;
std::atomic<int> s_present_shot_ok{0};
// Raised after the result is stored, so a poller that sees it move can then read the outcome of a
// finished shot.
std::atomic<u32> s_present_shot_seq{0};
}  // namespace

std::filesystem::path psx_screenshot_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored, as the result would depend on the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / "halcyne" / "screenshots";
}

const char* psx_screenshot_name_problem(const char* name) {
    if (!name || !*name) return "empty name";
    const size_t n = std::strlen(name);
    if (n > 255) return "name longer than 255 bytes";
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return "not a bare file name";
    if (std::strstr(name, "..") || std::strcmp(name, ".") == 0) return "name contains \"..\"";
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and be refused as control characters.
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20) return "control character in name";
    return nullptr;
}

namespace {

bool arm_shot(const char* name, const char* who) {
    // These cases are refused without a log line; the refusals below say why.
    if (!name || !*name || g_headless || g_vk_active || gr_backend() == 2) return false;
    if (const char* why = psx_screenshot_name_problem(name)) {
        psx_log_error("%s refused: %s", who, why);
        return false;
    }
    const std::filesystem::path full = psx_screenshot_folder() / name;
    const std::string text = full.string();
    // 511 characters and the terminator fill the 512-byte path buffer.
    if (text.size() > 511) {
        psx_log_error("%s refused: path longer than 511 characters", who);
        return false;
    }
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link counts as existing. A lookup error
    // is refused too, since its type isn't not_found. A file that appears after this check is
    // still kept, because the writer creates and never replaces.
    if (std::filesystem::symlink_status(full, ec).type() != std::filesystem::file_type::not_found) {
        psx_log_error("%s refused: %s already exists", who, text.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    std::memcpy(s_present_shot_path, text.c_str(), text.size() + 1);
    s_present_shot_pending = true;
    return true;
}

}  // namespace

bool present_shot_request(const char* name) { return arm_shot(name, "present shot"); }

bool psx_video_telemetry_capture(const char* name) {
    if (!name || std::strlen(name) >= 512) return false;
    return arm_shot(name, "telemetry capture");
}

// Clearing the flag under the lock gives each armed request to one taker. The path is cut to fit
// the buffer, and a null buffer still consumes the request.
bool present_shot_take(char* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (!s_present_shot_pending) return false;
    s_present_shot_pending = false;
    if (buffer && size > 0) {
        const size_t n = std::min(std::strlen(s_present_shot_path), size - 1);
        std::memcpy(buffer, s_present_shot_path, n);
        buffer[n] = '\0';
    }
    return true;
}

void present_shot_done(int ok) {
    s_present_shot_ok.store(ok ? 1 : 0);
    s_present_shot_seq.fetch_add(1);
}

u32 present_shot_seq() { return s_present_shot_seq.load(); }
int present_shot_ok() { return s_present_shot_ok.load(); }

void software_present_capture(SDL_Renderer* renderer) {
    char path[512];
    // Once a request is taken, each way out must reach present_shot_done, or someone waiting on
    // the counter would never see it move. That is why running out of memory is caught below.
    if (!present_shot_take(path, sizeof path)) return;
    bool ok = false;
    int w = 0, h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
        std::vector<u8> rgb;
        try {
            rgb.resize(static_cast<size_t>(w) * h * 3);
        } catch (const std::bad_alloc&) {
            rgb.clear();
        }
        if (!rgb.empty() && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0) {
            const std::filesystem::path p(path);
            std::error_code ec;
            // An error here is ignored because the write that follows would fail and be logged.
            std::filesystem::create_directories(p.parent_path(), ec);
            std::string err;
            ok = psx_png_write_new(p, rgb.data(), w, h, &err);
            if (!ok) psx_log_error("present shot failed: %s", err.c_str());
        }
    }
    present_shot_done(ok ? 1 : 0);
}

void software_present_with_telemetry(SDL_Renderer* renderer) {
    if (!renderer) return;
    // The pixels must be read before SDL_RenderPresent, after which the back buffer's contents are
    // undefined.
    software_present_capture(renderer);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    debug_observers().video_compose(1, gr_scale(), 0, 0, w, h, 0, 0);
    SDL_RenderPresent(renderer);
    debug_observers().video_present(1);
}

// ---- 60 FPS smoothing ----

int g_smooth_60fps = 0;

namespace {

// The previous frame is kept as it arrived, never as blended. repeat means that it has come at
// least twice in a row; announced outlives a reset, so the log line appears once per run.
struct Smooth60State {
    std::vector<u32> prev;
    u64 hash = 0;
    int width = 0, height = 0;
    bool valid = false;
    bool repeat = false;
    bool announced = false;
} g_smooth_60_state;

// Only every step-th pixel is hashed, so equal hashes don't prove equal frames; the caller
// confirms with memcmp.
u64 frame_hash(const u32* px, size_t count, size_t step) {
    u64 h = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < count; i += step) h = (h ^ px[i]) * 0x100000001B3ull;
    return (h ^ count) * 0x100000001B3ull;
}

// Halves each channel before adding, and the mask drops the bit shifted in from the neighbour:
// 0x40 and 0x60 give 0x20 + 0x30 = 0x50. Two odd values lose one, so 0xFF with 0xFF gives 0xFE.
u32 average(u32 a, u32 b) { return 0xFF000000u | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu)); }

}  // namespace

void smooth_60_reset() {
    Smooth60State& s = g_smooth_60_state;
    s.prev.clear();
    s.hash = 0;
    s.width = s.height = 0;
    s.valid = s.repeat = false;
}

int psx_smooth_60fps_set(int on) {
    g_smooth_60fps = on ? 1 : 0;
    if (!g_smooth_60fps) smooth_60_reset();
    return g_smooth_60fps;
}

// Expects one call per displayed frame with tightly packed rows. When a picture that was held for
// at least two calls changes, the first call with the new one shows the average, and the next
// shows it unblended. Pictures that change on every call are left alone.
void smooth_60_present(u32* pixels, int width, int height, int take_part) {
    Smooth60State& s = g_smooth_60_state;
    if (!take_part || !pixels || !g_smooth_60fps || width <= 0 || height <= 0) {
        if (s.valid) smooth_60_reset();
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Aims at about 4096 samples: 640x480 gives a step of 75, and small frames use every pixel.
    const size_t step = std::max<size_t>(1, count / 4096);
    const u64 h = frame_hash(pixels, count, step);
    if (!s.valid || s.width != width || s.height != height) {
        s.prev.assign(pixels, pixels + count);
        s.hash = h;
        s.width = width;
        s.height = height;
        s.valid = true;
        s.repeat = false;
        return;
    }
    if (h == s.hash && std::memcmp(s.prev.data(), pixels, count * sizeof(u32)) == 0) {
        s.repeat = true;
        return;
    }
    if (s.repeat) {
        u64 sum = 0, big = 0, samples = 0;
        for (size_t i = 0; i < count; i += step) {
            const u32 a = s.prev[i], b = pixels[i];
            const int dr = std::abs(static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF));
            const int dg = std::abs(static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF));
            const int db = std::abs(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF));
            const int d = dr + dg + db;
            sum += static_cast<u64>(d);
            if (d > 320) ++big;
            ++samples;
        }
        // A scene cut needs more than three quarters of the samples to differ by over 320 out of
        // 765, and a mean difference over 360. Black to white gives 765 everywhere and is shown
        // unblended.
        const bool cut = big * 4 > samples * 3 && sum > 360 * samples;
        if (!cut) {
            if (!s.announced) {
                s.announced = true;
                psx_log_info("60 FPS smoothing active (guest timing preserved)");
            }
            for (size_t i = 0; i < count; ++i) {
                const u32 now = pixels[i];
                pixels[i] = average(s.prev[i], now);
                // Stores the unblended pixel; with the average stored instead, the next identical
                // frame would not match and the repeat would be missed.
                s.prev[i] = now;
            }
            s.repeat = false;
            s.hash = h;
            return;
        }
    }
    std::memcpy(s.prev.data(), pixels, count * sizeof(u32));
    s.hash = h;
    s.repeat = false;
}
