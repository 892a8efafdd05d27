// Run-mode switches, set at start-up from the command line and environment by the session.
#pragma once

extern int g_headless;         // no window, no launcher
extern int g_headless_opengl;  // headless, validating OpenGL in a hidden window
extern int g_hidden_window;    // a window that is never shown
