// The settings page: its one- or two-column layout over the profile's panels, and the rows the
// video and audio panels place on it.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// Whether this frame's settings page uses two columns (the panels read it).
extern bool g_settings_two_col;

struct ShaderPresetEntry {
    std::string label;
    std::string path;
};
extern std::vector<ShaderPresetEntry> g_shader_presets;
// Sorts the presets by label, bytewise.
void settings_sort_shader_presets(std::vector<ShaderPresetEntry>& presets);
// Whether `path` and the preset (as given, or resolved as an asset) name the same existing file.
bool shader_path_matches(const char* path, const char* preset_path);

void draw_settings(LauncherModel* m, const LauncherTheme* theme);
void row_fullscreen(LauncherModel* m, const LauncherTheme* theme);
void row_window_scale(LauncherModel* m, const LauncherTheme* theme);
void row_run_ahead(LauncherModel* m, const LauncherTheme* theme);
void draw_aspect_row(LauncherModel* m, const LauncherTheme* theme);
// True when a mod forces vsync off and the row was drawn in place of the normal one.
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme* theme);
void draw_render_pipeline_controls(LauncherModel* m, const LauncherTheme* theme);
// The audio buffer target in milliseconds (20..180 in steps of 5); true when it changed.
bool draw_audio_buffer_slider(const char* id, int* target_ms);
// The slider position of a target and the class its text names.
int settings_audio_buffer_position(int target_ms);
const char* settings_audio_buffer_class(int target_ms);

// What the shader file picker hands back; null (cancelled) changes nothing.
void settings_picked_shader(LauncherModel* m, const char* path);
