#include "launcher/launcher_theme.h"

namespace {

char lt_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether the code begins with `prefix` (ASCII letters without case, digits exactly).
bool lt_begins(const char* code, const char* prefix) {
    for (; *prefix; ++prefix, ++code)
        if (!*code || lt_upper(*code) != *prefix) return false;
    return true;
}

LauncherTheme lt_base() {
    LauncherTheme t{};
    t.bg = {0.039f, 0.047f, 0.078f, 1};
    t.bg_alt = {0.063f, 0.078f, 0.122f, 1};
    t.panel = {0.071f, 0.094f, 0.149f, 1};
    t.card = {0.11f, 0.153f, 0.251f, 1};
    t.control = {0.086f, 0.114f, 0.18f, 1};
    t.control_hover = {0.129f, 0.176f, 0.271f, 1};
    t.border = {0.157f, 0.196f, 0.282f, 1};
    t.accent = {0.18f, 0.49f, 1, 1};
    t.accent_deep = {0.102f, 0.353f, 0.839f, 1};
    t.accent_text = {1, 1, 1, 1};
    t.highlight = t.accent;
    t.text = {0.91f, 0.925f, 0.961f, 1};
    t.text_dim = {0.494f, 0.541f, 0.639f, 1};
    t.ok = {0.275f, 0.89f, 0.608f, 1};
    t.warn = {0.961f, 0.698f, 0.235f, 1};
    t.focus = {0.22f, 0.882f, 0.902f, 1};
    t.scanline = {0, 0, 0, 0.18f};
    t.space_xs = 4, t.space_sm = 8, t.space_md = 16, t.space_lg = 24;
    t.radius_frame = 6, t.radius_window = 14, t.row_height = 44, t.font_size = 18, t.focus_width = 2.5f;
    t.scanlines = 0;
    return t;
}

void lt_accent(LauncherTheme& t, LauncherColor accent, LauncherColor highlight, int scanlines) {
    t.accent = accent;
    t.highlight = highlight;
    t.scanlines = scanlines;
}

}  // namespace

LauncherTheme launcher_theme_for_platform(const char* code) {
    LauncherTheme t = lt_base();
    if (code && lt_begins(code, "PS")) return t;
    const LauncherColor violet = {0.604f, 0.361f, 1, 1};
    if (code && lt_begins(code, "CDI") && code[3] == '\0') {
        lt_accent(t, {0.29f, 0.855f, 0.784f, 1}, {0.941f, 0.757f, 0.388f, 1}, 0);
        t.accent_text = {0.02f, 0.082f, 0.086f, 1};
        t.focus = t.highlight;
    } else if (code && lt_begins(code, "GBA")) {
        const LauncherColor a = {0.463f, 0.427f, 0.945f, 1};
        lt_accent(t, a, a, 0);
    } else if (code && lt_begins(code, "GBC")) {
        lt_accent(t, {0.859f, 0.239f, 0.616f, 1}, violet, 0);
    } else if (code && lt_begins(code, "GB")) {
        lt_accent(t, {0.545f, 0.675f, 0.059f, 1}, violet, 0);
        t.accent_text = t.bg;
    } else if (code && lt_begins(code, "GE")) {
        const LauncherColor a = {0.09f, 0.635f, 0.902f, 1};
        lt_accent(t, a, a, 1);
    } else if (code && lt_begins(code, "N64")) {
        lt_accent(t, {0.878f, 0.227f, 0.184f, 1}, {0.204f, 0.451f, 0.878f, 1}, 0);
    } else if (code && lt_begins(code, "NDS")) {
        lt_accent(t, {0.078f, 0.788f, 0.886f, 1}, {0.329f, 0.573f, 0.929f, 1}, 0);
        t.accent_text = {0.02f, 0.043f, 0.055f, 1};
    } else if (code && lt_begins(code, "NES")) {
        const LauncherColor a = {0.898f, 0.196f, 0.153f, 1};
        lt_accent(t, a, a, 1);
    } else {
        lt_accent(t, violet, violet, 1);
    }
    return t;
}
