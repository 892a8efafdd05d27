// PLACEHOLDER until the launcher screens exist: one frame of the theme's background, then Play, so
// that the program still goes on to the game it was given (a stand-in that closed would end every
// windowed run here).
#include <GL/gl.h>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"

namespace {
LauncherBackendLoop s_test_loop = nullptr;
}

void launcher_backend_set_test_loop(LauncherBackendLoop loop) { s_test_loop = loop; }

int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
    if (s_test_loop) return s_test_loop(platform, model, theme);
    if (platform && theme) {
        launcher_platform_refresh_metrics(platform);
        glViewport(0, 0, platform->pixel_width, platform->pixel_height);
        glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
        glClear(GL_COLOR_BUFFER_BIT);
        launcher_platform_present(platform);
    }
    return 1;
}
