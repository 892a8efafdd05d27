// The launcher's SDL window with its OpenGL context, and its own view of the connected gamepads.
// Main thread only.
#pragma once

#include "psx_types.h"

struct SDL_Window;

// The window record; the caller owns it and launcher_platform_open clears it first.
struct LauncherPlatform {
    SDL_Window* window;
    void* gl_context;
    i32 logical_width, logical_height;  // logical UI units
    i32 pixel_width, pixel_height;      // drawable size
    float display_scale;
    float window_units_per_logical;
    bool quit_requested;
};

// One connected gamepad. `id` is SDL's instance id + 1, so that 0 always means "no pad".
struct LauncherGamepadInfo {
    u32 id;
    char name[64];
    char guid[40];
    i32 motion_valid;
    float gyro_roll;
};

// Whether closing the window (or failing to open it) also shuts SDL down (initially yes).
void launcher_platform_set_quit_sdl(int quit);
bool launcher_platform_open(LauncherPlatform* p, const char* title, int logical_width, int logical_height);
void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path);
void launcher_platform_refresh_metrics(LauncherPlatform* p);
void launcher_platform_present(LauncherPlatform* p);
void launcher_platform_close(LauncherPlatform* p);
// Whether another program destroyed the open window (the launcher then counts it as closed).
bool launcher_platform_window_gone(const LauncherPlatform* p);

// The size the window is created at for a logical request on a desktop whose usable area is
// bound_w x bound_h: shrunk to fit with its aspect kept, but not below 820 x 600 where there is room.
void launcher_platform_fit_size(int w, int h, int bound_w, int bound_h, int* out_w, int* out_h);

// Refreshes the list (at most min(capacity, 8) entries) and the open gamepads; returns the count.
int launcher_input_poll(LauncherGamepadInfo* list, int capacity, int want_motion);
bool launcher_input_gamepad_at_rest(u32 id);
u32 launcher_input_gamepad_button_mask(u32 id);
void launcher_input_shutdown();

// Decoded 8-bit RGBA pixels of an image file (caller frees them), or null.
unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height);
void launcher_image_free(unsigned char* pixels);
