// The launcher's entry points that the session uses: the window run before the game and the two
// small calls around it.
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

// Runs the launcher on the calling (main) thread until the player leaves it and returns one of the
// codes above. `settings` is read at the start and written back at the end; `result` (size
// `result_size`) receives the media path to launch with. `exe_dir` is not read.
int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                               const char* exe_dir, const char* disc_path, char* result, size_t result_size);

// After a relaunch (3): the rebuilt executable's path into `buffer`, 1; else 0, buffer untouched.
int recomp_launcher_relaunch_exe(char* buffer, size_t size);

// A "launcher-window.ini" value: a decimal 200..16384 followed by nothing but blanks, else 0.
int launcher_window_dimension(const char* text);

// 1: the launcher leaves SDL initialised when its window closes.
void recomp_launcher_set_preserve_sdl(int on);
int recomp_launcher_preserve_sdl();

// A scripted window for tests: called in place of the window with the same arguments; it may
// change the settings block and write the result, and returns the outcome. Null removes it.
using RecompLauncherTestWindow = int (*)(const char* title, RecompLauncherCSettings* settings,
                                         const RecompLauncherCGameInfo* game, const char* disc_path, char* result,
                                         size_t result_size);
void recomp_launcher_set_test_window(RecompLauncherTestWindow window);
