// The settings panels' contents: the display, audio and system controls, the shader preset row
// and the memory-card tiles of the saves panel. Main thread, inside an ImGui frame (except the
// preset scan).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;
struct ShaderPresetEntry;

// ---- Shader presets ----
// The preset folder: the "assets/shaders" asset, fixed at first use.
const std::string& shader_preset_root();
// Stands in for the preset folder (tests); null or empty returns to the asset folder.
void shader_presets_set_root(const char* folder);
// Rebuilds `g_shader_presets` from the preset folder.
void refresh_shader_presets();
// The presets under `root`: ".glsl" and ".glslp" files in any case, no component starting with "_"
// or ".", labelled and sorted by label.
std::vector<ShaderPresetEntry> shader_presets_scan(const std::string& root);
// The shown name of a preset file's path relative to the preset folder ("crt/crt-royale.glslp"
// gives "Crt Crt Royale").
std::string shader_preset_label(const std::string& relative);
// Stores a chosen preset in the model's settings.
void shader_store_preset(LauncherModel* m, const ShaderPresetEntry& preset);
void draw_shader_row(LauncherModel* m, const LauncherTheme* theme);

// ---- Display ----
struct VsyncChoice {
    int value;
    const char* label;
};
extern const VsyncChoice kVsyncChoices[4];
// Whether the model offers one of the settings that select the display panel's full layout.
bool display_full_layout(const LauncherModel* m);
void draw_display_controls(LauncherModel* m, const LauncherTheme* theme);

// ---- System ----
void draw_system_controls(LauncherModel* m, const LauncherTheme* theme);

// ---- Audio ----
void draw_audio_controls(LauncherModel* m, const LauncherTheme* theme);
void draw_audio_buffer_setting(LauncherModel* m, const LauncherTheme* theme);

// ---- Saves ----
struct SaveTileLayout {
    int tiles;       // cards plus the quick-mods tile
    int per_row;     // tiles in one row
    float width;     // of one tile
};
// The tile grid for `cards` cards (and the quick-mods tile when `quick`) over `avail_w` pixels with
// gap `gap`.
SaveTileLayout save_tile_layout(int cards, bool quick, float avail_w, float gap);
// The name a card tile shows: the part after the last '\' or '/' (at most 39 characters), or
// "Memory Card N" for an empty one. `out` holds at least 40 bytes.
void memcard_slot_name(const char* path, int slot, char* out, size_t out_size);
void draw_memcard_slot(LauncherModel* m, const LauncherTheme* theme, int slot);
