// PLACEHOLDER until the launcher library is built: no window opens.
#include "launcher/recomp_launcher.h"

#include <atomic>

namespace {
std::atomic<RecompLauncherTestWindow> s_test_window{nullptr};
std::atomic<int> s_preserve_sdl{0};
}  // namespace

int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                               const char*, const char* disc_path, char* result, size_t result_size) {
    if (RecompLauncherTestWindow w = s_test_window.load())
        return w(title, settings, game, disc_path, result, result_size);
    return k_launcher_window_failed;
}

void recomp_launcher_set_preserve_sdl(int on) { s_preserve_sdl.store(on ? 1 : 0); }
int recomp_launcher_preserve_sdl() { return s_preserve_sdl.load(); }

void recomp_launcher_set_test_window(RecompLauncherTestWindow window) { s_test_window.store(window); }
