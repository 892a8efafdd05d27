// The launcher's frame loop: runs the interface in the open window until the model's outcome or
// the window's quit flag is set. Returns 1 play, 3 relaunch, 2 closed, 0 closed with a job running.
#pragma once

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);

// A scripted loop for tests, run in place of the interface; null removes it.
using LauncherBackendLoop = int (*)(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
void launcher_backend_set_test_loop(LauncherBackendLoop loop);
