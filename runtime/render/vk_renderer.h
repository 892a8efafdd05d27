// Vulkan renderer entry points used by the GPU command processor.
#pragma once

struct GpuBackend;

const GpuBackend* vk_backend_get();

#include "psx_types.h"

// ---- Presentation and cadence (host frame) ----
void vk_renderer_set_present_mode(int interval);
void vk_renderer_set_display_aspect(int num, int den);
void vk_renderer_present_blank();
void vk_renderer_present_cpu(const u32* pixels, int width, int height, int zero, int native43);
int vk_renderer_present_wide(int x, int y, int height, int aa);
void vk_renderer_present_vram(int x, int y, int width, int height, int aa, int native);
