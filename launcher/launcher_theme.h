// The launcher's palette and metrics, chosen from the host's platform code.
#pragma once

struct LauncherColor {
    float r, g, b, a;
};

// Colour roles in order: background, second backdrop tone, surface, raised surface, control,
// control hover, border, accent active, deep accent, text on accent, accent (titles, links,
// selected values), text, dim text, ok, warning, navigation cursor, shadow.
struct LauncherTheme {
    LauncherColor bg, bg_alt, panel, card, control, control_hover, border, accent, accent_deep, accent_text, highlight,
        text, text_dim, ok, warn, focus, scanline;
    float space_xs, space_sm, space_md, space_lg;
    float radius_frame, radius_window, row_height, font_size;
    float reserved_a, reserved_b;  // carried by every palette, read by no screen
    float focus_width;
    int scanlines;
};

// Fills `out` (every field) with the palette of a platform code name and returns it; null,
// empty or unknown names give the default palette (violet accent, scanlines on).
LauncherTheme* launcher_theme_by_name(LauncherTheme* out, const char* name);

// The same palette by value.
inline LauncherTheme launcher_theme_for_platform(const char* platform_code) {
    LauncherTheme t;
    launcher_theme_by_name(&t, platform_code);
    return t;
}
