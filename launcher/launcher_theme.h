// The launcher's palette and metrics, chosen from the host's platform code.
#pragma once

struct LauncherColor {
    float r, g, b, a;
};

struct LauncherTheme {
    LauncherColor bg, bg_alt, panel, card, control, control_hover, border, accent, accent_deep, accent_text, highlight,
        text, text_dim, ok, warn, focus, scanline;
    float space_xs, space_sm, space_md, space_lg;
    float radius_frame, radius_window, row_height, font_size, focus_width;
    int scanlines;
};

// The palette of a platform code ("psx" and the other consoles' codes); null or unknown gives the
// fallback (purple accent, scanlines on).
LauncherTheme launcher_theme_for_platform(const char* platform_code);
