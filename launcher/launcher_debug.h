// Scripted runs of the launcher: LNG_SCRIPT holds commands separated by ";" that switch views,
// resize the window, inject keyboard, mouse, text and gamepad input, start binding captures,
// take screenshots, wait and end the run. The frame loop runs at most one command per frame,
// after drawing and before presenting, so a screenshot shows the frame just drawn.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

constexpr int k_debug_max_commands = 64;
// Synthetic gamepad events carry this joystick instance id; no pad is opened for it.
constexpr int k_debug_pad_instance = 42;

// The script (cut to 2047 characters); the commands point into it.
extern char g_script[2048];
extern const char* g_cmds[k_debug_max_commands];
extern int g_cmd_count;
extern int g_cmd_index;  // the next command; only moves forward ("wait-ready" stays on itself)
extern bool g_active;
extern int g_wait_frames;
// The text of the last "text:" command, kept for the events that carry it.
extern char s_text[256];

// Reads LNG_SCRIPT and splits it (leading spaces and empty pieces dropped, at most 64 commands).
void launcher_debug_init();
bool launcher_debug_active();
// The script holds the left mouse button ("press:" until "release:").
bool launcher_debug_mouse_held();
// The step while the model is available: the end of the script (or "quit") sets outcome 2.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// The step during a modal wait: only window, input, wait, screenshot and quit commands run; the
// others wait for the model. True when the run should end.
bool launcher_debug_step_pending(LauncherPlatform* platform);

// Writes the current read buffer (width x height, bottom-up in GL) as an RGB PNG, top row first.
bool launcher_capture_png(const char* path, int width, int height);
// A key press and release for the launcher window.
void synth_key(LauncherPlatform* platform, int key_code);
