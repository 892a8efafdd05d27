// Frame generation's CPU work at a flip: the camera fit between two recorded lists of 4,000
// triangles (a ground mesh seen by a camera that turned and moved a little) plus one placement
// of the source list, against copying that list's bytes in the same run. The goal: fit and
// placement under a tenth of a 30 Hz flip interval.
// --reproject: one reprojected in-between frame at 320 x 240 1x (warp and fill, the depth-class
// buffers kept from the first frame) against one redraw of the same list's 2,400 textured
// triangles through the renderer in the same run, each finished with glFinish. The goal: at most
// 1.5 times the redraw. Needs a display (Xvfb and llvmpipe will do); without one it says so.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/enhance/frame_gen_fit.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "tools/bench/bench_report.h"

namespace {

// These count grid vertices, one more each way than the cells they enclose.
constexpr int kCols = 51, kRows = 41;  // 50 x 40 cells, two triangles each: 4,000
constexpr float kH = 256.0f;

struct P3 {
    double x, y, z;
};

// The grid runs from x -1000 to 1000 and from z 400 to 2800. The height ripples between about 105
// and 135, so the points do not lie in one plane.
P3 ground(int c, int r) {
    const double x = (c - kCols / 2) * 40.0, z = 400 + r * 60.0;
    return {x, 120 + 15 * std::sin(c * 0.7) * std::cos(r * 0.5), z};
}

// The mesh seen after the camera turned by `yaw` and moved by (tx, 0, tz).
std::vector<FgPrim> mesh(double yaw, double tx, double tz) {
    // The turn is about the vertical axis, then the move is added. With the motions main uses, the
    // nearest depth stays above 370 (about 400 - 20 - 8), so the divisions by z below never meet
    // zero.
    const double c = std::cos(yaw), s = std::sin(yaw);
    std::vector<P3> v;
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kCols; ++k) {
            const P3 p = ground(k, r);
            v.push_back({c * p.x + s * p.z + tx, p.y, -s * p.x + c * p.z + tz});
        }
    std::vector<FgPrim> out;
    const auto tri = [&](int a, int b, int d) {
        FgPrim f{};
        f.area_hash = 1;
        // The running index is the same for the same triangle in every mesh built here, because
        // the loops below always emit triangles in one order. The two lists can therefore be
        // matched by it.
        f.key_hash = static_cast<u32>(out.size());
        f.area[2] = 640, f.area[3] = 480;
        const int idx[3] = {a, b, d};
        for (int k = 0; k < 3; ++k) {
            const P3& p = v[idx[k]];
            // Ids are the grid index plus one. Triangles that share a corner share its id, and the
            // same ground point has the same id in both lists, whatever the camera did.
            f.src_id[k] = static_cast<u32>(idx[k] + 1);
            f.src[k][0] = static_cast<float>(p.x), f.src[k][1] = static_cast<float>(p.y);
            f.src[k][2] = static_cast<float>(p.z);
            f.h[k] = kH;
            // Perspective projection around the screen centre (160, 120): a point at x 100, z 400
            // lands at 160 + 100 * 256 / 400 = 224. Points near the camera can fall well outside
            // the screen, and they are kept.
            f.x[k] = static_cast<float>(160 + p.x * kH / p.z);
            f.y[k] = static_cast<float>(120 + p.y * kH / p.z);
        }
        out.push_back(f);
    };
    for (int r = 0; r + 1 < kRows; ++r)
        for (int k = 0; k + 1 < kCols; ++k) {
            // Index of the cell's first corner. The loops stop one short of the last row and
            // column because i + kCols + 1 is read too. The first cell gives triangles 0, 1, 51
            // and 1, 52, 51.
            const int i = r * kCols + k;
            tri(i, i + 1, i + kCols);
            tri(i + 1, i + kCols + 1, i + kCols);
        }
    return out;
}

// ---- --reproject ----

constexpr int kRw = 320, kRh = 240, kRcols = 40, kRrows = 30;  // 2,400 triangles
// Every vertex sits at this one depth, so one pixel away from the centre is 1000 / 100 = 10 source
// units.
constexpr float kRz = 1000.0f, kRdist = 100.0f;

// One command list in the forms the reprojection and the redraw need. The arrays run in step: each
// triangle has one entry in off, map and tris and three in verdicts, so triangles are added only
// through rp_bench_triangle.
struct RpBench {
    FgPrimSet prims{};
    std::vector<u8> bytes;
    std::vector<u32> off;
    std::vector<i32> map;
    std::vector<FgVertexVerdict> verdicts;
    std::vector<RtpTexturedTriangle> tris;
};

void rp_bench_triangle(RpBench* b, const float (&x)[3], const float (&y)[3]) {
    FgPrim p{};
    // Taken before off grows, so it is the index of the entry this triangle's command is about to
    // get.
    p.op = static_cast<i32>(b->off.size());
    p.area_hash = 7;
    p.area[2] = kRw - 1, p.area[3] = kRh - 1;
    RtpTexturedTriangle t{};
    for (int k = 0; k < 3; ++k) {
        p.x[k] = x[k], p.y[k] = y[k];
        // Unlike in mesh, no corner is shared: the first triangle has ids 1 to 3, the second 4 to
        // 6. The count must be read before fg_prims_add below.
        p.src_id[k] = static_cast<u32>(3 * b->prims.count + k + 1);
        // The projection run backwards: x 168 gives (168 - 160) * 1000 / 100 = 80, which projects
        // to 160 + 80 * 100 / 1000 = 168 again.
        p.src[k][0] = (x[k] - 160) * kRz / kRdist;
        p.src[k][1] = (y[k] - 120) * kRz / kRdist;
        p.src[k][2] = kRz;
        p.h[k] = kRdist;
        b->verdicts.push_back(FgVertexVerdict{k_fg_v_camera, 0, 1, 0, 0, 0});
        t.v[k].x = static_cast<i32>(x[k]);
        t.v[k].y = static_cast<i32>(y[k]);
        // Texture coordinates wrap at 256, so a triangle whose right edge is at x 256 gets u 0
        // there.
        t.v[k].u = static_cast<i32>(x[k]) & 255;
        t.v[k].v = static_cast<i32>(y[k]) & 255;
    }
    t.clut_x = 0;
    t.clut_y = 480;
    t.texpage = 0x10 | (1 << 7);  // a 15-bit page at x 1024 / 64 words: direct colours
    fg_prims_add(&b->prims, p);
    // Recorded before the bytes are appended, so it points at the command's header: opcode and
    // payload size, eight bytes, then the payload itself.
    b->off.push_back(static_cast<u32>(b->bytes.size()));
    const u32 head[2] = {RTOP_DRAW_TEXTURED_TRIANGLE, sizeof t};
    b->bytes.insert(b->bytes.end(), reinterpret_cast<const u8*>(head), reinterpret_cast<const u8*>(head) + 8);
    b->bytes.insert(b->bytes.end(), reinterpret_cast<const u8*>(&t), reinterpret_cast<const u8*>(&t) + sizeof t);
    b->map.push_back(static_cast<i32>(b->prims.count - 1));
    b->tris.push_back(t);
}

int bench_reproject(bool quick) {
    std::vector<u16> vram(1024 * 512);
    // A multiplicative hash of the index gives a noisy picture that is the same on every run.
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<u16>(i * 2654435761u >> 17);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
        psx_host_window_open("bench_frame_gen", 640, 4, 3, 1, nullptr, 1) != 0) {
        std::printf("bench_frame_gen --reproject: no display; nothing measured\n");
        return 0;
    }
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(vram.data());
    gr_set_scale(1);
    if (!gl_renderer_init_context(g_sdl_window)) {
        std::printf("bench_frame_gen --reproject: no OpenGL context; nothing measured\n");
        return 0;
    }
    const GpuBackend* gl = gl_backend_get();
    gl->vram_transfer_in(0, 0, 1024, 512, vram.data());
    RpBench b;
    const float cw = static_cast<float>(kRw) / kRcols, ch = static_cast<float>(kRh) / kRrows;
    for (int r = 0; r < kRrows; ++r)
        for (int c = 0; c < kRcols / 2; ++c) {
            const float x0 = 2 * c * cw, y0 = r * ch, x1 = x0 + 2 * cw, y1 = y0 + ch;
            rp_bench_triangle(&b, {x0, x1, x0}, {y0, y0, y1});
            rp_bench_triangle(&b, {x1, x1, x0}, {y0, y1, y1});
        }
    // The real frames: the list drawn once, its display area copied into both source slots.
    gl->set_draw_area(0, 0, kRw - 1, kRh - 1);
    gl->set_draw_offset(0, 0);
    // glFinish makes the clock cover the drawing itself. Without it the time would stop once the
    // commands were queued.
    const auto redraw = [&] {
        for (const RtpTexturedTriangle& t : b.tris) gl_rth_dispatch(RTOP_DRAW_TEXTURED_TRIANGLE, &t, sizeof t);
        gl_flush_batches(kSiteDiag);
        p_glFinish();
    };
    // The blits below copy this picture, so the list has to be drawn first.
    redraw();
    for (int i = 0; i < 2; ++i) {
        p_glGenTextures(1, &s_rp_ls_tex[i]);
        p_glBindTexture(GL_TEXTURE_2D, s_rp_ls_tex[i]);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kRw, kRh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(s_rp_ls_tex[i]);
        make_fbo(&s_rp_ls_fbo[i], s_rp_ls_tex[i], 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_rp_ls_fbo[i]);
        // Both rectangles have the same size, so this is a pixel-for-pixel copy at scale 1.
        p_glBlitFramebuffer(0, 0, kRw, kRh, 0, 0, kRw, kRh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        s_rp_ls_li[i] = i, s_rp_ls_scale[i] = 1, s_rp_ls_w[i] = kRw, s_rp_ls_h[i] = kRh;
    }
    s_fg_fit = FgFit{};
    s_fg_fit.ok = 1, s_fg_fit.views = 1;
    // The key 7 and the area repeat what rp_bench_triangle writes into each primitive, so this
    // hand-made view belongs to all of them.
    s_fg_fit.view[0].ok = 1, s_fg_fit.view[0].key = 7, s_fg_fit.view[0].q[0] = 1;
    s_fg_fit.view[0].area[2] = kRw - 1, s_fg_fit.view[0].area[3] = kRh - 1;
    s_fg_fit.view[0].t[0] = 200.0;
    // This borrows the storage of b's vectors, so nothing may be added to b from here on: growth
    // could move the arrays.
    const RpList pb{&b.prims, b.bytes.data(), b.off.data(), static_cast<u32>(b.off.size()), b.map.data(),
                    static_cast<u32>(b.map.size()), 0, 1, 0, 0, 0, b.verdicts.data()};
    RpList pa = pb;
    pa.li = 1, pa.valid = 0, pa.verdicts = nullptr;
    s_fg_reproject = 1;
    const auto reproject = [&] {
        fg_reproject(pb, pa, 0.5, s_hr_fbo, 0, 0, kRw, kRh, 0.0f, 1, 1);
        p_glFinish();
    };
    reproject();  // builds the programs and the depth-class buffer once
    // Read after the warm-up call, so that only the timed runs can satisfy the check below.
    const u64 frames0 = s_rp_frames;
    const int runs = quick ? 5 : 60;
    const double rp_s = bench::best_seconds(runs, reproject);
    const double replay_s = bench::best_seconds(runs, redraw);
    // A single fallback, even in the warm-up, makes the run fail, as the time would not be that of
    // a reprojected frame. Missing the 1.5 goal is only printed and leaves the exit status 0.
    const bool ok = s_rp_frames > frames0 && s_rp_fallback == 0;
    std::printf("reprojected frame: %.3f ms (%s); redraw of the list: %.3f ms; ratio %.2f (goal at most 1.5: %s)\n",
                rp_s * 1e3, ok ? "drawn" : "fell back", replay_s * 1e3, rp_s / replay_s,
                rp_s / replay_s <= 1.5 ? "met" : "missed");
    bench::last_line("bench_frame_gen --reproject", rp_s * 1e3, "ms", "replay", rp_s / replay_s);
    rp_free();
    fg_prims_free(&b.prims);
    gl_renderer_shutdown();
    gr_set_backend(0);
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    if (bench::has_flag(argc, argv, "--reproject")) return bench_reproject(quick);
    std::vector<FgPrim> older = mesh(0.0, 0, 0), newer = mesh(0.02, 3, -8);
    // Both sets point into the vectors' own memory, so they are not passed to fg_prims_free.
    const FgPrimSet so{older.data(), static_cast<u32>(older.size()), static_cast<u32>(older.size())};
    const FgPrimSet sn{newer.data(), static_cast<u32>(newer.size()), static_cast<u32>(newer.size())};
    // One entry per triangle corner, 12,000 in all. Both lists have the same length, so the size
    // fits whichever one becomes the source.
    std::vector<FgVertexVerdict> verdicts(3 * older.size());
    std::vector<float> x(3 * older.size()), y(x.size());
    FgFit fit{};
    int source_is_older = 0;
    const FgFlipFit in{&so, &sn, 0, 4, 0, 0, 320};
    // Run once untimed so that a failure ends the program here. The timed calls repeat the same
    // input and ignore the result.
    if (!fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older)) {
        std::printf("halcyne: bench_frame_gen: the fit failed: %s\n", fit.reason);
        return 1;
    }
    std::printf("fit: %u views, %u pairs, %u inliers, %u camera vertices, source %s\n", fit.views, fit.view[0].pairs,
                fit.view[0].inliers, fit.camera, source_is_older ? "older" : "newer");
    const int runs = quick ? 5 : 40;
    const double fit_s = bench::best_seconds(runs, [&] {
        fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older);
    });
    // The reference: copying the source list's bytes once.
    const size_t bytes = sizeof(FgPrim) * newer.size();
    std::vector<unsigned char> src(bytes, 1), dst(bytes);
    std::memcpy(src.data(), newer.data(), bytes);
    // Reading a copied byte into a volatile keeps the compiler from dropping the memcpy as unused
    // work.
    volatile unsigned char sink = 0;
    const double copy_s = bench::best_seconds(runs * 25, [&] {
        std::memcpy(dst.data(), src.data(), bytes);
        sink = sink + dst[bytes / 2];
    });
    // A tenth of a 30 Hz interval: 33.33 / 10 = 3.333 ms.
    const double flip_tenth_ms = 1000.0 / 30.0 / 10.0;
    std::printf("fit and placement: %.3f ms (goal under %.3f ms: %s); copying %zu bytes: %.4f ms\n", fit_s * 1e3,
                flip_tenth_ms, fit_s * 1e3 < flip_tenth_ms ? "met" : "missed", bytes, copy_s * 1e3);
    bench::last_line("bench_frame_gen", fit_s * 1e3, "ms", "list_copy", fit_s / copy_s);
    return 0;
}
