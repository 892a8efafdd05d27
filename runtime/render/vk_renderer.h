// Vulkan renderer entry points of the host frame. Its table reaches the GPU command processor
// through the machine's render hooks.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"

struct SDL_Window;

// ---- Set-up and teardown ----
// Makes the Vulkan device and swap chain of the window (null: a device without a window, for
// tests); false when there is no usable device.
bool vk_renderer_init_context(SDL_Window* window);
// Fills the machine's render hook through which the GPU facade reaches the Vulkan table.
void vk_renderer_install_hooks();
void vk_renderer_shutdown();

// ---- Presentation and cadence (host frame) ----
void vk_renderer_set_present_mode(int interval);
void vk_renderer_set_display_aspect(int num, int den);
void vk_renderer_present_blank();
void vk_renderer_present_cpu(const u32* pixels, int width, int height, int zero, int native43);
int vk_renderer_present_wide(int x, int y, int height, int aa);
// 0 without a device; 1 once presented, or when the frame was skipped (no swapchain image).
int vk_renderer_present_vram(int x, int y, int width, int height, int aa, int native);

// ---- VRAM (the back end itself is gpu_vk_*.cpp) ----
// Brings CPU VRAM up to date with the card (dumps, screenshots, a switch to software).
void vk_renderer_sync_cpu();
// Uploads CPU VRAM to the card again after a state load.
void vk_renderer_restage_vram_after_savestate();

// The Vulkan back end's per-frame records as a JSON array of the newest `max_frames` (at most
// 256); the length written. Always valid JSON or empty: a buffer below 3 bytes gets "".
int vk_perf_json(char* buffer, size_t size, int max_frames);

// Overlay images composed on the presented frame (ARGB, alpha in the top byte), from the same
// producers as the OpenGL path; each returns 1 with an image to draw. `present_done` is called
// after every present whether or not anything was drawn.
struct VkOverlayImage {
    const u32* pixels;
    int w, h;
};
struct VkOverlaySources {
    int (*osd)(VkOverlayImage* out);
    int (*volume)(VkOverlayImage* out);
    int (*rewind)(VkOverlayImage* out);
    int (*menu)(VkOverlayImage* out);
    float (*rewind_slide)();  // 0 hidden below the window .. 1 fully shown
    void (*present_done)();
};
void vk_renderer_set_overlay_sources(const VkOverlaySources* sources);  // null: none
// The host's own overlays (on-screen display, volume meter, rewind panel, menu image) as the sources.
void vk_renderer_use_host_overlays();
