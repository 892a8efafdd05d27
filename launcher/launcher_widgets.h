// The launcher's shared drawing routines and the theme's fonts and ImGui style. Main thread,
// inside an ImGui frame (except `apply_scale` and `asset`).
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

// The theme in use; set once before the first frame.
extern const LauncherTheme* g_th;

ImVec4 launcher_color(const LauncherColor& c);
ImU32 launcher_color_u32(const LauncherColor& c, float alpha_scale = 1.0f);

// Rebuilds the font atlas and the style from the theme at the window's pixel density (0 or less
// counts as 1). Any path may be null or empty; a missing main font falls back to the system's
// DejaVu Sans, then to ImGui's default font.
void apply_scale(const LauncherTheme* theme, float density, const char* main_font, const char* cjk_font,
                 const char* symbol_font, const char* emoji_font);
// The system font the main font falls back to.
extern const char* const k_widgets_fallback_font;

// A launcher asset's path: absolute names as they are, others under the executable's folder.
std::string asset(const char* name);

void row_label(const char* label, const LauncherTheme* theme);
void row_label_right(const char* label, const LauncherTheme* theme, float control_width);
// The tooltip of a row label key, or null.
const char* row_label_tooltip(const char* label);
float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool with_arrow);
float settings_cycle_w(const LauncherModel* m, const char* label, const LauncherTheme* theme, LauncherCycleOp cycle,
                       LauncherLabelOp label_of);
// Raises the float that `context` points to to the width of `text`.
void settings_measure_label(const char* text, void* context, size_t length);

void kv_row(const char* key, const char* value, const LauncherTheme* theme, bool show_mark, bool ok);
void state_mark(bool ok, const LauncherTheme* theme);
void eyebrow_tracked(const char* text);
// A child region over a transparent background; `child_flags` of launcher_imgui_compat.h. The
// caller ends the child and pops one style colour.
bool begin_container(const char* id, const ImVec2& size, int child_flags);
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool with_arrow);
void draw_crt_background(const ImVec2& pos, const ImVec2& size);
