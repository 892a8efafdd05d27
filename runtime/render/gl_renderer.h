// OpenGL renderer entry points used by the GPU command processor.
#pragma once

#include "psx_types.h"

struct GpuBackend;

// The OpenGL table: the recording one while the render thread runs, else the direct one.
const GpuBackend* gl_backend_get();

int gl_renderer_texture_banks_supported();
int gl_renderer_select_texture_bank(u16 bank);
int gl_renderer_select_texture_bank_live_clut(u16 bank);

// Backdrop stretch of the wide surfaces (switch, and percentage with 0 = automatic), shared
// with the software rasterizer; changed only by debug requests.
extern i32 g_ws_bd_stretch_on;
extern i32 g_ws_bd_stretch_pct;
