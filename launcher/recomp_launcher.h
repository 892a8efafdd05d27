// The launcher window's entry points that the session uses. Until the launcher library exists
// these are stand-ins: the window cannot open (outcome 2, the session goes on as without a
// launcher) unless a test installs a scripted window.
#pragma once

#include <cstddef>

struct RecompLauncherCSettings;
struct RecompLauncherCGameInfo;

// Outcomes of the launcher window.
enum : int {
    k_launcher_play = 0,
    k_launcher_closed = 1,
    k_launcher_window_failed = 2,  // also the self-test
    k_launcher_relaunch = 3,       // a rebuilt executable
    k_launcher_regional = 4,       // hand-off to another regional build
};

// Runs the launcher on the calling (main) thread until the player leaves it. `result` (size
// `result_size`) receives the chosen disc path, or after a rebuild the path to relaunch with.
// `exe_dir` is passed for the launcher's own use.
int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                               const char* exe_dir, const char* disc_path, char* result, size_t result_size);

// 1: the launcher leaves SDL initialised when its window closes.
void recomp_launcher_set_preserve_sdl(int on);
int recomp_launcher_preserve_sdl();

// A scripted window for tests: called in place of the window with the same arguments; it may
// change the settings block and write the result, and returns the outcome. Null removes it.
using RecompLauncherTestWindow = int (*)(const char* title, RecompLauncherCSettings* settings,
                                         const RecompLauncherCGameInfo* game, const char* disc_path, char* result,
                                         size_t result_size);
void recomp_launcher_set_test_window(RecompLauncherTestWindow window);
