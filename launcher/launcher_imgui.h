// The launcher's frame loop state and the pieces of it the screens share: the mod option binding
// capture, the connected gamepads, the launcher pictures, and the screens and services of other
// parts of the launcher that the loop calls.
#pragma once

#include <SDL.h>

#include "launcher/launcher_platform.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherModPreparation;

// A mod option waiting for its binding: the next key, mouse button or wheel step becomes `token`.
struct LauncherModBindingCapture {
    int widget_id;  // 0: idle
    bool wheel_allowed;
    char token[32];
    int capture_slot;  // 0..2
    int last_frame;    // ImGui frame when the capturing editor was last drawn
};
extern LauncherModBindingCapture s_mod_binding_capture;

// Gamepad navigation of ImGui is armed by the first pad button of a run.
extern bool s_pad_nav_armed;
// The auto-map sequence's step (-1 idle).
extern int s_automap_i;

extern LauncherGamepadInfo g_pads[8];
extern int g_pad_count;

// Pictures loaded for one launcher run (the box art is the dashboard's g_boxart, the verdict
// pictures its g_verdict_*).
extern LauncherTexture g_pad, g_pad_analog, g_pad_digital, g_brand, g_memcard, g_wordmark, g_cart[5], g_tpak;

// Loads every launcher picture of the run from the assets folder (needs the run's GL context), and
// frees them with the cover gallery's.
void launcher_loop_load_pictures(LauncherModel* model);
void launcher_loop_free_pictures();

// One SDL event of the loop (mouse coordinates are divided by the window's units per logical
// point first). Returns true when ImGui received it.
bool launcher_loop_handle_event(LauncherPlatform* platform, LauncherModel* model, SDL_Event* event);
// Where handled events go instead of ImGui's SDL back end (tests); null restores the back end.
void launcher_loop_set_event_sink(bool (*sink)(const SDL_Event* event));

// Loads the pad picture: 32-bit TGA files keep their alpha, anything else is keyed on its
// top-left colour with tolerance 24.
void launcher_load_pad_picture(LauncherTexture* texture, const char* path);

// The outcome after the loop's teardown (quit flag, outcome, game running, set-up job) with the
// launch preparations it implies; returns the final outcome.
int launcher_loop_final_outcome(LauncherPlatform* platform, LauncherModel* model);

// Frames the running (or last) run of the loop presented; safe to read from any thread.
long long launcher_loop_frames_presented();
// Key presses, releases and text the loop has handled since the program started; safe to read
// from any thread.
long long launcher_loop_key_events();

// A failed launch preparation or commit: its message (the preparation's, else the job's) into the
// status line, and the mods view, where the status line is shown.
void launcher_loop_show_failure(LauncherModel* m, const LauncherModPreparation& prep);

// Whether the gamepad drives ImGui this frame: only after a pad button was pressed in this run,
// and never while a job is busy, a binding capture listens or the auto-map sequence runs.
bool launcher_loop_pad_nav(const LauncherModel* m, bool busy);

// Screens and services of other launcher parts the loop calls.
void draw_ui(LauncherModel* model, const LauncherTheme* theme, float width);
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme* theme);
bool try_capture(LauncherModel* model, const SDL_Event* event);
