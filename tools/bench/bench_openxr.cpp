// One headset frame through the OpenXR module on the test runtime (the real loader in between):
// psx_openxr_begin, two 1280 x 720 eye images blitted into the swapchains by the copy function,
// psx_openxr_end submitting the projection layer. The reference is two plain glBlitFramebuffer
// copies of the same size into textures of the swapchains' format: the copy into the swapchains
// that the frame cannot avoid. Both are timed to glFinish, frame by frame, in the same run, on the
// GL context of a hidden window (run it under a display). Goal: at most 2x.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/test/xr_test_runtime.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int k_w = 1280, k_h = 720;
constexpr int k_frames = 120;
constexpr int k_runs = 5;


GLuint s_source_fb[2] = {};
std::map<unsigned, GLuint> s_target_fb;

GLuint framebuffer_for(GLuint texture) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fb;
}

GLuint texture(GLenum format) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), k_w, k_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void blit(GLuint from, GLuint to, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, k_w, k_h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// The copy function the frame loop calls per eye: one blit into the swapchain image.
int copy_eye(int eye, unsigned swapchain_texture, int w, int h) {
    auto it = s_target_fb.find(swapchain_texture);
    if (it == s_target_fb.end()) it = s_target_fb.emplace(swapchain_texture, framebuffer_for(swapchain_texture)).first;
    blit(s_source_fb[eye], it->second, w, h);
    return 1;
}

// Seconds per frame of the fastest run of k_frames frames.
template <class F>
double per_frame(F frame) {
    return bench::best_seconds_per_call(k_runs, k_frames, [&] {
        frame();
        glFinish();
    });
}

}  // namespace

int main() {
    setenv("XR_RUNTIME_JSON", HALCYNE_XR_TEST_RUNTIME_JSON, 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_openxr: no video (%s); run it under a display\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("bench_openxr", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!ctx) {
        std::fprintf(stderr, "bench_openxr: no OpenGL context (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, ctx);

    // Two eye images with content, and the reference's two destinations in the swapchain format.
    GLuint source[2], dest[2], dest_fb[2];
    for (int eye = 0; eye < 2; ++eye) {
        source[eye] = texture(GL_RGBA8);
        s_source_fb[eye] = framebuffer_for(source[eye]);
        glBindFramebuffer(GL_FRAMEBUFFER, s_source_fb[eye]);
        glClearColor(eye ? 0.2f : 0.8f, 0.5f, eye ? 0.8f : 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        dest[eye] = texture(GL_SRGB8_ALPHA8);
        dest_fb[eye] = framebuffer_for(dest[eye]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    xrstub_reset();
    xrstub_set_view_size(k_w, k_h);
    psx_openxr_enable(1);
    // Up to the focused state, and the swapchain images' framebuffers made once.
    for (int i = 0; i < 4; ++i) {
        if (psx_openxr_begin(320, 240, 1000.0)) psx_openxr_end(1, copy_eye);
    }
    PsxOpenXrStats s{};
    psx_openxr_stats(&s);
    if (!s.initialized || s.state != 5 || s.frames_submitted == 0) {
        std::fprintf(stderr, "bench_openxr: no running session (stage %s)\n", s.stage);
        return 1;
    }

    int submitted = 0;
    const double frame_s = per_frame([&] {
        if (psx_openxr_begin(320, 240, 1000.0)) submitted += psx_openxr_end(1, copy_eye);
    });
    const double blits_s = per_frame([&] {
        blit(s_source_fb[0], dest_fb[0], k_w, k_h);
        blit(s_source_fb[1], dest_fb[1], k_w, k_h);
    });
    if (submitted != k_frames * k_runs) {
        std::fprintf(stderr, "bench_openxr: %d of %d frames submitted\n", submitted, k_frames * k_runs);
        return 1;
    }
    psx_openxr_enable(0);
    std::printf("OpenXR frame (begin, two %dx%d eye copies, end): %.1f us; two blits: %.1f us\n", k_w, k_h,
                frame_s * 1e6, blits_s * 1e6);
    bench::last_line("bench_openxr", frame_s * 1e6, "us per frame", "two blits", frame_s / blits_s);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
