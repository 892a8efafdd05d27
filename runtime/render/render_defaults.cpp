// Placeholders for the parts of the host renderers not built yet: the OpenGL render thread and the
// presentation entry points the OpenGL back end does not have yet.
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/session/launch_services.h"

// Presentation entry points of the render thread and wide surfaces: not built.
int gl_renderer_render_thread_active() { return 0; }
void gl_renderer_set_present_thread(int, int) {}
int gl_renderer_render_thread_start(int) { return 0; }
void gl_renderer_render_thread_frame_boundary() {}
// Diagnostics: nothing measured.
int gl_renderer_render_thread_measure(int) { return 0; }
void gl_renderer_render_thread_costs(u64 out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 0;
}

// The launch road's calls.
void gl_renderer_render_thread_stop() {}

