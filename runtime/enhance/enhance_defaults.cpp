// Placeholder answers of the render passes until they exist: device reads are refused while a
// pass runs, and every store made during a pass is refused as out of range.
#include "runtime/enhance/render_pass.h"

extern u32 g_psx_render_pass_active;

bool render_pass_mmio_read_allowed(u32 address, i32) {
    if (!g_psx_render_pass_active) return true;
    bool sio = address >= 0x1F801040u && address <= 0x1F80105Fu;
    bool cd = address >= 0x1F801800u && address <= 0x1F801803u;
    bool mdec = address >= 0x1F801820u && address <= 0x1F801827u;
    bool spu = address >= 0x1F801C00u && address <= 0x1F801FFFu;
    return !(sio || cd || mdec || spu);
}

i32 render_pass_store_to(RenderPassStoreTarget*, u32, u32, u32) { return 5; }

// Frame interpolation and generation: off, and never owning the cadence.
#include "runtime/enhance/frame_interp.h"
int g_frame_interpolation = 0;
int g_frame_interpolation_fps = 0;
int g_frame_interpolation_blend = 0;
void gl_renderer_set_interpolation(int, double, int, double, int) {}
int gl_renderer_interpolation_owns_cadence() { return 0; }
void gl_renderer_set_interpolation_blend(int) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_frame_gen_configure(double, double) {}
void gl_renderer_set_frame_generation(int) {}
void gl_renderer_set_frame_generation_method(int) {}
int gl_renderer_internal_scale_live_capable() { return 0; }
int gl_renderer_set_internal_scale_live(int) { return 0; }
int gl_renderer_dynamic_resolution_ceiling() { return 1; }
