// Frame generation's reprojection method: the finished image of a real frame warped in 3-D by
// the fitted camera motion, through a per-pixel depth, class and view buffer rasterised from
// the recorded triangles. Render thread only.
#include <cstdlib>

#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_control.h"

void rp_free() {
    for (int i = 0; i < 2; ++i) {
        if (s_ctx) {
            if (s_rp_ls_fbo[i]) p_glDeleteFramebuffers(1, &s_rp_ls_fbo[i]);
            if (s_rp_ls_tex[i]) p_glDeleteTextures(1, &s_rp_ls_tex[i]);
        }
        s_rp_ls_tex[i] = s_rp_ls_fbo[i] = 0;
        s_rp_ls_li[i] = -1;
        s_rp_ls_scale[i] = s_rp_ls_w[i] = s_rp_ls_h[i] = 0;
    }
    s_rp_ls_newest = -1;
}
