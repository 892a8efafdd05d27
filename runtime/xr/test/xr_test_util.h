// A GL context on a hidden SDL window and the OpenXR test runtime behind the real loader: what the
// VR tests run the module on. Each test starts from a reset runtime, the module off and a host
// clock the test moves itself.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/host/test/display_test_util.h"
#include "runtime/platform/glx_binding.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/test/xr_test_runtime.h"

namespace xr_test {

inline u64 g_now_ms = 100000;
inline u64 fake_now() { return g_now_ms; }

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string why;

    std::string open(int major = 3, int minor = 3) {
        // X11 only: the session binds GLX, and another driver's context would only fail later. A
        // display that is slow to take one more client under load is asked again a few times.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        int video = -1;
        for (int attempt = 0; attempt < 5 && video != 0; ++attempt) {
            if (attempt) SDL_Delay(200);
            video = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        if (video != 0) return std::string("no X11 video: ") + SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        window = SDL_CreateWindow("xr test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return std::string("no OpenGL window: ") + SDL_GetError();
        context = SDL_GL_CreateContext(window);
        if (!context) return std::string("no OpenGL context: ") + SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        // The session binds a GLX context: a context of another kind cannot run these tests.
        if (!glx_current_opengl_binding()) return "the OpenGL context is not a GLX context";
        return {};
    }
    void close() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

inline GlWindow& gl() {
    static GlWindow s_gl;
    return s_gl;
}

// The module on the test runtime, VR off and the runtime reset before and after each test.
class XrFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("XR_RUNTIME_JSON", HALCYNE_XR_TEST_RUNTIME_JSON, 1);
        if (!gl().context) gl().why = gl().open();
    }
    void SetUp() override {
        if (!gl().context || !gl().why.empty()) SKIP_OR_FAIL_UNDER_CI(gl().why);
        SDL_GL_MakeCurrent(gl().window, gl().context);
        psx_openxr_set_clock_for_tests(fake_now);
        psx_openxr_enable(0);
        xrstub_reset();
    }
    void TearDown() override {
        psx_openxr_enable(0);
        psx_openxr_input_override(nullptr);
        psx_openxr_hands_override(nullptr);
        psx_openxr_pose_clear();
        psx_openxr_set_clock_for_tests(nullptr);
        xrstub_reset();
    }

    static PsxOpenXrStats stats() {
        PsxOpenXrStats s{};
        psx_openxr_stats(&s);
        return s;
    }
    // Enables VR and opens frames until one is located (the runtime focuses after the first end).
    static testing::AssertionResult running_frame(int width = 64, int height = 48, double units = 1000.0) {
        psx_openxr_enable(1);
        for (int i = 0; i < 3; ++i) {
            if (psx_openxr_begin(width, height, units)) return testing::AssertionSuccess();
        }
        const PsxOpenXrStats s = stats();
        return testing::AssertionFailure() << "no located frame: stage " << s.stage << ", last failure "
                                           << s.last_failure << " (" << s.last_failure_result << "), gl "
                                           << (s.gl_version >> 48) << "." << ((s.gl_version >> 32) & 0xFFFF)
                                           << ", calls:\n" << xrstub_log();
    }
    static int copy_ok(int, unsigned, int, int) { return 1; }
};

}  // namespace xr_test
