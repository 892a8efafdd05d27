// Vulkan renderer entry points of the host frame. Its table reaches the GPU command processor
// through the machine's render hooks.
#pragma once

#include "psx_types.h"
#include "runtime/core/machine_hooks.h"

// ---- Presentation and cadence (host frame) ----
void vk_renderer_set_present_mode(int interval);
void vk_renderer_set_display_aspect(int num, int den);
void vk_renderer_present_blank();
void vk_renderer_present_cpu(const u32* pixels, int width, int height, int zero, int native43);
int vk_renderer_present_wide(int x, int y, int height, int aa);
void vk_renderer_present_vram(int x, int y, int width, int height, int aa, int native);

// ---- VRAM (the back end itself is gpu_vk_renderer.cpp) ----
// Brings CPU VRAM up to date with the card (dumps, screenshots, a switch to software).
void vk_renderer_sync_cpu();
