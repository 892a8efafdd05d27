// Placeholders for the host renderers until they are built: no OpenGL or Vulkan table exists,
// so the facade falls back to software; texture banks are unavailable; the backdrop stretch
// settings keep their start values.
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"

const GpuBackend* gl_backend_get() { return nullptr; }
const GpuBackend* vk_backend_get() { return nullptr; }
int gl_renderer_texture_banks_supported() { return 0; }
int gl_renderer_select_texture_bank(u16 bank) { return bank == 0 ? 1 : 0; }
int gl_renderer_select_texture_bank_live_clut(u16) { return 0; }

i32 g_ws_bd_stretch_on = 1;
i32 g_ws_bd_stretch_pct = 0;
