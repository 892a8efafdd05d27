// Render passes' stand-ins until they are built.
#include "runtime/render/gl_renderer.h"

// The pass flip display arrives with the pass generations' presentation.
int gl_renderer_pass_set_flip_shown(int on) { return on ? 1 : 0; }
