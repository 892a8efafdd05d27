/*
 * Turns the guest's current display into one host frame through OpenGL, Vulkan or the SDL software
 * renderer. host_present_frame runs the order: holds and re-simulation first, then the display
 * info, the 24-bit cutover, the disabled screen, the choice of route, and last the back end.
 * OpenGL and Vulkan can show a frame without the staging buffer; the CPU route fills sdl_pixel_buf
 * and hands it to OpenGL or software_show. What software_show uploads stays in sdl_texture, with
 * its rectangles kept here, so host_present_held_sw_frame can draw it again without new guest
 * output.
 */
#include "runtime/frame/frame_present.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/devices/mdec.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/frame_session_client.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_osd_sdl.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/savestate.h"

int s_force_present_after_load = 0;
int s_disabled_frame_presented = 0;
int s_d24_prev_mdec = 0;
// Starts at 1 so that the first 24-bit movie counts as a movie start and gets its cutover blank.
int s_d24_saw_gap = 1;
u32 s_fmv_timeline_epoch = 0;
int g_present_slow_count = 0;
int g_gl_fbo_present = 1;

namespace {

// Source and destination of the last software frame. The pixels themselves stay in sdl_texture, so
// these mean nothing without that texture.
SDL_Rect s_sw_hold_src{}, s_sw_hold_dst{};
bool s_sw_hold_valid = false;
std::vector<u32> prev_buf;
size_t prev_px = 0;
// -1 until PSX_FRAME_BLEND has been read; after that 0 or 1, so a later change of the variable has
// no effect.
int blend_cfg = -1;
int s_sw_scale_nearest = -1;
std::vector<u32> black_pad;
u32 s_netplay_present_sim_watermark = 0;
u64 s_catchup_last_live_ms = 0;
u32 s_catchup_logged_sim = ~0u;

// How the picture fills the output, also recorded in the present ring, where a disabled display is
// entered as 0. kWide stages ws_nw_extra() more columns than the display has; kCanonical is the
// engaged case without them.
enum Route { kNative43 = 1, kWide = 2, kCanonical = 3 };

bool frame_blend_on() {
    if (blend_cfg < 0) {
        const char* v = psx_env_str("PSX_FRAME_BLEND");
        blend_cfg = v && v[0] == '1' ? 1 : 0;
    }
    return blend_cfg == 1;
}

// Blends a canonical scale-1 frame with the last one; the stored frame stays unblended.
void frame_blend(u32* px, size_t count) {
    if (count > 0x50000) return;
    // A new size has no matching history, so the frame only seeds the memory and goes out
    // unblended.
    if (prev_px != count) {
        prev_buf.assign(px, px + count);
        prev_px = count;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const u32 now = px[i];
        // Halving before the sum keeps each channel in its own byte: 0x80 and 0x41 give 0x40 +
        // 0x20 = 0x60, and the largest sum is 0x7F + 0x7F = 0xFE, so nothing carries into the
        // neighbour. The mask drops the bit each channel shifts into the one below.
        px[i] = 0xFF000000u | (((now >> 1) & 0x7F7F7Fu) + ((prev_buf[i] >> 1) & 0x7F7F7Fu));
        prev_buf[i] = now;
    }
}

void software_blank() {
    if (ensure_sw_sdl_present() != 0) return;
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    host_osd_draw_sdl(sdl_renderer);  // the overlays and the menu image
    software_present_with_telemetry(sdl_renderer);
}

// Shows `w` × `h` pixels of the staging buffer, a picture `pic_scale` times the display's size,
// through the SDL renderer. 1 when shown.
int software_show(const GpuDisplayInfo& info, int w, int h, int pic_scale, bool native43, bool depth24) {
    if (ensure_sw_sdl_present() != 0 || ensure_sdl_present_texture(w, h) != 0) return 0;
    SDL_Rect src{0, 0, w, h};
    SDL_UpdateTexture(sdl_texture, &src, sdl_pixel_buf, w * 4);
    gpu_timeline_note(6, 3, info.display_y << 16 | (info.display_x & 0xFFFF));
    const int scale = psx_netplay_active() ? 1 : std::max(1, g_video_scale);
    // The texture may be taller than this picture and still hold rows of an earlier one. One black
    // row just below keeps linear filtering from mixing them into the bottom edge; the second test
    // makes sure that row exists.
    if (h < scale * 576 && h < sdl_texture_h) {
        if (black_pad.size() < static_cast<size_t>(w)) black_pad.assign(static_cast<size_t>(w), 0xFF000000u);
        SDL_Rect pad{0, h, w, 1};
        SDL_UpdateTexture(sdl_texture, &pad, black_pad.data(), w * 4);
    }
    const int s = std::max(1, g_video_scale);
    SDL_Rect dst{};
    if (native43) {
        // Letterboxed by the display's own line count, whatever the picture's scale.
        const int lines = h / std::max(1, pic_scale);
        const int band = 640 * s;
        dst.x = (g_logical_w - band) / 2;
        dst.w = band;
        if (lines <= 239) {
            dst.h = std::max(1, lines * 480 * s / 240);
            dst.y = (480 * s - dst.h) / 2;
        } else {
            dst.h = 480 * s;
            dst.y = 0;
        }
    } else {
        dst = {0, 0, g_logical_w, 480 * s};
    }
    const int nearest = depth24 || !g_video_aa ? 1 : 0;
    // The mode is set only when it changes; the initial -1 makes the first frame set it. 24-bit
    // pictures use nearest whatever g_video_aa says.
    if (nearest != s_sw_scale_nearest) {
        SDL_SetTextureScaleMode(sdl_texture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        s_sw_scale_nearest = nearest;
    }
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    psx_sdl_render_copy(sdl_renderer, sdl_texture, &src, &dst);
    host_osd_draw_sdl(sdl_renderer);  // the overlays and the menu image
    s_sw_hold_src = src;
    s_sw_hold_dst = dst;
    s_sw_hold_valid = true;
    debug_observers().latency_mark(2);
    // Only the present call is timed, so a slow upload or overlay does not count towards switching
    // vsync off.
    const u64 t0 = psx_host_perf_counter();
    software_present_with_telemetry(sdl_renderer);
    const u64 took = psx_host_perf_counter() - t0;
    debug_observers().latency_mark(3);
    sw_present_note_duration(took, psx_host_perf_frequency(),
                             [] { return SDL_RenderSetVSync(sdl_renderer, 0) == 0 ? 1 : 0; });
    return 1;
}

}  // namespace

void sw_present_note_duration(u64 ticks, u64 freq, int (*vsync_off)()) {
    // With a counter of 1,000,000 per second, 250,000 ticks still pass and 250,001 count as slow.
    // Fast presents do not lower the count, so the three slow ones need not follow each other.
    if (g_present_vsync_disabled || ticks <= freq / 4) return;
    // Renderer vsync is switched off from the third slow present on, until that succeeds.
    if (++g_present_slow_count >= 3 && vsync_off && vsync_off()) g_present_vsync_disabled = 1;
}

int netplay_replay_catchup_should_live_present() {
    const int remaining = psx_netplay_rb_confirmed_remaining();
    if (remaining <= 24) return 0;
    const u64 now = psx_host_mono_ms();
    // A stamp of 0 means no live frame yet, so the first one passes at once. After one at 1000 ms,
    // 1149 is refused and 1150 passes.
    if (s_catchup_last_live_ms != 0 && now - s_catchup_last_live_ms < 150) return 0;
    // Saying yes restarts the interval, so a caller that gets 1 is expected to present; asking is
    // not free of effects.
    s_catchup_last_live_ms = now;
    const u32 sim = psx_netplay_sim_tick();
    // At most one log line for a run of calls at the same simulation tick; the initial ~0u lets
    // tick 0 be logged too.
    if (sim != s_catchup_logged_sim) {
        s_catchup_logged_sim = sim;
        std::fprintf(stderr, "halcyne: rb catchup frontier_rem=%u sim=%u target=%u present=live\n",
                     static_cast<u32>(remaining), sim, static_cast<u32>(psx_netplay_rb_episode_target()));
    }
    return 1;
}

u32 netplay_present_sim_watermark() { return s_netplay_present_sim_watermark; }

void frame_present_reset() {
    // Lets the next disabled display draw its black frame again.
    s_disabled_frame_presented = 0;
    s_force_present_after_load = 0;
    s_sw_hold_valid = false;
    // A reset inside a 24-bit movie (the runtime menu) is no movie start: no cutover blank.
    s_d24_prev_mdec = 0;
    s_d24_saw_gap = 0;
}

int host_present_frame() {
    // Comes before everything else, so a held frame leaves the watermark, the load flag and the
    // movie state as they were.
    if (gpu_depth24_present_hold_tick()) return 0;
    if (psx_netplay_is_resimulating()) {
        // Far from the confirmed frontier a live frame now and then; else the last one is held.
        if (psx_netplay_rb_fmv_media_active() || !netplay_replay_catchup_should_live_present()) {
            frame_session_client().netplay_hold_last_present_tick();
            return 0;
        }
    } else {
        // The maximum keeps the mark from going back when the tick does: 100 followed by 97 stays
        // 100.
        s_netplay_present_sim_watermark = std::max(s_netplay_present_sim_watermark, psx_netplay_sim_tick());
    }
    const u64 t0 = psx_host_perf_counter();
    // Must run before the display is read or drawn, and before the flag is cleared further down.
    if (s_force_present_after_load && g_gl_active) gl_renderer_flush_cpu_uploads();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const bool d24 = info.depth24 != 0;

    // Finds the start of a movie in 24-bit mode. A pause seen by the 3 window but not by the 30
    // window clears s_d24_prev_mdec yet leaves s_d24_saw_gap at 0, so the resuming movie gets no
    // second blank. Once the 30 window is empty too, the gap is set and the next decode blanks
    // again.
    if (d24) {
        const int recent3 = mdec_recently_active(3), recent30 = mdec_recently_active(30);
        int cut;
        if (recent30) {
            cut = recent3 && s_d24_saw_gap;
        } else {
            s_d24_saw_gap = 1;
            cut = recent3;
        }
        if (cut && !s_d24_prev_mdec) {
            s_d24_cutover_blank = 2;
            s_d24_saw_gap = 0;
        }
        s_d24_prev_mdec = recent3;
    } else {
        // Leaving 24-bit mode counts as a gap, so the next movie is a new start, and a pending
        // blank is dropped.
        s_d24_prev_mdec = 0;
        s_d24_saw_gap = 1;
        s_d24_cutover_blank = 0;
    }

    if (info.disabled || info.width <= 0 || info.height <= 0) {
        smooth_60_present(nullptr, 0, 0, 0);
        present_ring_commit(0, info.width, info.height, 0);
        int shown = 0;
        // Black is drawn once per disabled stretch, and again after a load; the other frames
        // return 0 and leave the screen alone.
        if (!s_disabled_frame_presented || s_force_present_after_load) {
            if (g_gl_active) {
                gl_renderer_present_blank();
            } else if (g_vk_active) {
                vk_renderer_present_blank();
            } else {
                software_blank();
            }
            shown = 1;
        }
        s_disabled_frame_presented = 1;
        s_force_present_after_load = 0;
        if (shown) {
            frame_session_client().netplay_note_present();
            runtime_perf_note_present(psx_host_perf_counter() - t0);
        }
        return shown;
    }
    s_disabled_frame_presented = 0;
    s_force_present_after_load = 0;

    const int engaged = g_ws_engaged;
    // A 24-bit display is never widened, so kWide below implies a display that is not 24-bit.
    const bool native43 = d24 || !engaged || gpu_ws_present_native_43();
    int route = kCanonical;
    if (native43) {
        route = kNative43;
        if (g_gl_active) gl_renderer_set_interpolation_suspended(1);
    } else if (ws_native_wide_active() && gr_wide_supported()) {
        route = kWide;
    }
    if (route != kNative43 && g_gl_active) gl_renderer_set_interpolation_suspended(mdec_recently_active(2) ? 1 : 0);

    const int w = info.width, h = info.height;
    const int out_w = w + (route == kWide ? ws_nw_extra() : 0);
    const int big = std::max(gr_scale(), g_video_scale);
    // Room for the largest staged picture, in pixels: scale 2 needs 4 times the display, 3 needs
    // 9, and from 4 up it stays at 16. The scaled paths below therefore compare their own need
    // with the capacity before drawing.
    const size_t factor = big <= 1 ? 1 : big <= 4 ? static_cast<size_t>(big) * big : 16;
    // 24-bit scanout stages info.frame_height rows, which can exceed h.
    const size_t rows = static_cast<size_t>(std::max(h, info.frame_height));
    if (!ensure_sdl_pixel_buf_capacity(factor * static_cast<size_t>(out_w) * rows)) return 0;
    PresentRingEntry* entry = present_ring_commit(route, w, h, out_w);

    int shown = 0;
    bool cpu_route = true;
    if (g_gl_active) {
        if (g_gl_fbo_present) {
            if (route == kWide) {
                if (gl_renderer_present_wide_fbo(info.display_x, info.display_y, h, g_video_aa)) {
                    cpu_route = false;
                } else if (!d24) {
                    // The CPU route is about to read guest video memory, so the renderer's drawing
                    // has to be brought back first.
                    gl_renderer_sync_cpu();
                }
            } else if (!d24) {
                gl_renderer_present_vram(info.display_x, info.display_y, out_w, h, g_video_aa,
                                         native43 || (engaged && g_ws_native_wide) ? 1 : 0);
                cpu_route = false;
            }
        } else if (!d24) {
            gl_renderer_sync_cpu();
        }
        shown = cpu_route ? 0 : 1;
    } else if (g_vk_active) {
        // Vulkan shows every kind of frame itself, so the CPU route below serves only OpenGL and
        // software.
        cpu_route = false;
        if (d24) {
            depth24_stage_scanout(&info, sdl_pixel_buf, static_cast<u32>(w));
            vk_renderer_present_cpu(sdl_pixel_buf, w, info.frame_height, 0, native43 ? 1 : 0);
        } else if (route == kWide && vk_renderer_present_wide(info.display_x, info.display_y, h, g_video_aa)) {
        } else {
            // Reached for the other routes and also when the wide present returned 0; on success
            // the call in the condition has already shown the frame.
            vk_renderer_present_vram(info.display_x, info.display_y, out_w, h, g_video_aa,
                                     native43 || (engaged && g_ws_native_wide) ? 1 : 0);
        }
        shown = 1;
    }

    if (cpu_route) {
        // Size and scale of what ends up staged; each branch below must leave them matching the
        // buffer, since they give the row length for upload and blending.
        int pw = w, ph = h, scale = 1;
        if (d24) {
            depth24_stage_scanout(&info, sdl_pixel_buf, static_cast<u32>(w));
            ph = info.frame_height;
        } else if (route == kWide) {
            const int s = std::max(1, gr_scale());
            const size_t need = static_cast<size_t>(h) * s * static_cast<size_t>(out_w) * s;
            // The scaled wide picture is used only if it fits: 400 columns by 240 lines at s = 2
            // need 800 x 480 = 384,000 pixels.
            if (need <= sdl_pixel_buf_capacity &&
                gr_render_wide_display(sdl_pixel_buf, out_w * s * 4, info.display_x, info.display_y, h,
                                       static_cast<int>(std::min<size_t>(sdl_pixel_buf_capacity, 0x7FFFFFFF))) > 0) {
                pw = out_w * s;
                ph = h * s;
                scale = s;
            } else {
                // The ring entry was written before the wide attempt, so it is corrected here.
                // Changing the route sends the frame into the plain staging below, w pixels wide
                // without the extra columns.
                if (entry) {
                    entry->kind = kCanonical;
                    entry->fallback = 1;
                }
                route = kCanonical;
            }
        }
        if (!d24 && route != kWide) {
            if (!g_gl_active && g_video_scale >= 2 &&
                static_cast<size_t>(w) * g_video_scale * static_cast<size_t>(h) * g_video_scale <=
                    sdl_pixel_buf_capacity &&
                gr_render_display_hires(sdl_pixel_buf, g_video_scale * w * 4, info.display_x, info.display_y, w, h,
                                        static_cast<int>(std::min<size_t>(sdl_pixel_buf_capacity, 0x7FFFFFFF)))) {
                scale = g_video_scale;
                pw = w * scale;
                ph = h * scale;
            } else {
                // The fallback at scale 1, one pixel at a time, packed with w pixels per row.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        sdl_pixel_buf[static_cast<size_t>(y) * w + x] =
                            gpu_display_pixel_argb(&info, static_cast<u32>(x), static_cast<u32>(y));
            }
        }
        if (g_gl_active) {
            gl_renderer_set_fmv_filter(g_video_fmv_filter);
            gl_renderer_note_present_depth24(d24 ? 1 : 0);
            gl_renderer_present(sdl_pixel_buf, pw, ph, g_video_aa, native43 ? 1 : 0, 0, psx_get_cycle_count(),
                                s_frame_count, s_fmv_timeline_epoch, cdrom_get_stream_generation(),
                                cdrom_get_stream_start_lba(), cdrom_get_delivered_lba(), mdec_get_decode_count());
            shown = 1;
        } else {
            // Runs before the blend, so it is given the unblended pixels. Blending is limited to
            // canonical frames at scale 1 and stays off with g_smooth_60fps.
            smooth_60_present(sdl_pixel_buf, pw, ph, native43 ? 0 : 1);
            if (frame_blend_on() && route == kCanonical && scale == 1 && !g_smooth_60fps)
                frame_blend(sdl_pixel_buf, static_cast<size_t>(pw) * ph);
            shown = software_show(info, pw, ph, scale, native43, d24);
        }
    }
    // Frames that were not shown are neither reported to netplay nor timed.
    if (shown) {
        frame_session_client().netplay_note_present();
        runtime_perf_note_present(psx_host_perf_counter() - t0);
    }
    return shown;
}

int host_present_held_sw_frame(int require_hold) {
    if (!sdl_renderer) return 0;
    // Without require_hold a missing frame still gives a black screen with the overlays, so a menu
    // can appear before any game picture.
    const bool held = s_sw_hold_valid && sdl_texture;
    if (require_hold && !held) return 0;
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    if (held) psx_sdl_render_copy(sdl_renderer, sdl_texture, &s_sw_hold_src, &s_sw_hold_dst);
    host_osd_draw_sdl(sdl_renderer);  // the overlays and the menu image
    software_present_with_telemetry(sdl_renderer);
    return 1;
}
