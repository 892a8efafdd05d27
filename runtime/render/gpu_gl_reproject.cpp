// Frame generation's reprojection method: the finished image of a real frame warped in 3-D by
// the fitted camera motion, through a per-pixel depth, class and view buffer rasterised from
// the recorded triangles. Render thread only.
#include <cmath>
#include <cstdlib>

#include "runtime/enhance/frame_gen_fit.h"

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
    std::free(s_rp_needle);
    s_rp_needle = nullptr;
    s_rp_needle_n = 0;
}

u8* s_rp_needle = nullptr;
u32 s_rp_needle_n = 0;

int rp_is_car(const FgPrim& p, const FgVertexVerdict* v) {
    for (int k = 0; k < 3; ++k) {
        if (v[k].state != k_fg_v_object || v[k].view < 0) return 0;
        float M[9], o[3];
        if (!fg_view_affine(&s_fg_fit, v[k].view, 0.0, M, o)) return 0;
        const float* s = p.src[k];
        const float q[3] = {M[0] * s[0] + M[1] * s[1] + M[2] * s[2] + o[0], M[3] * s[0] + M[4] * s[1] + M[5] * s[2] + o[1],
                            M[6] * s[0] + M[7] * s[1] + M[8] * s[2] + o[2]};
        const float d = std::sqrt((q[0] - v[k].x) * (q[0] - v[k].x) + (q[1] - v[k].y) * (q[1] - v[k].y) +
                                  (q[2] - v[k].z) * (q[2] - v[k].z));
        if (d > (std::fabs(s[2]) + 1.0f) * 0.04f) return 1;
    }
    return 0;
}
