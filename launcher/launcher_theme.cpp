/*
 * Turns a platform code name into a complete palette, written into the caller's struct. The name
 * is matched by prefix, and a name that matches nothing gets the default palette. Two palettes are
 * spelled out in full; the other eight are short tables laid over the PS one, so they inherit the
 * colours they do not name. The code keeps no state, and a struct may be filled again at any time,
 * since every field is overwritten.
 */
#include "launcher/launcher_theme.h"

namespace {

// Folds ASCII only, so the result does not depend on the locale: 'a' is 97, and 97 - 32 gives 65,
// 'A'.
char lt_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether the name begins with `prefix` (ASCII letters without case, digits exactly).
bool lt_begins(const char* name, const char* prefix) {
    // Only the name is raised to capitals, so `prefix` must already be in them. The test for the
    // end of the name stops a short one in time: "P" against "PS" fails at its terminator.
    // Characters after the prefix are ignored.
    for (; *prefix; ++prefix, ++name)
        if (!*name || lt_upper(*name) != *prefix) return false;
    return true;
}

// Sizes are the same for every palette; the scanline switch is the one value that varies.
void lt_metrics(LauncherTheme& t, int scanlines) {
    t.space_xs = 4, t.space_sm = 8, t.space_md = 16, t.space_lg = 24;
    t.radius_frame = 6, t.radius_window = 14, t.row_height = 44, t.font_size = 18;
    t.reserved_a = 34, t.reserved_b = 13;
    t.focus_width = 2.5f;
    t.scanlines = scanlines;
}

// Also the base of the eight palettes built by lt_other, so a change to panel, border, ok or
// another colour they do not replace shows up in all of them.
void lt_ps(LauncherTheme& t) {
    t.bg = {0.039f, 0.047f, 0.078f, 1};
    t.bg_alt = {0.063f, 0.078f, 0.122f, 1};
    t.panel = {0.071f, 0.094f, 0.149f, 1};
    t.card = {0.110f, 0.153f, 0.251f, 1};
    t.control = {0.086f, 0.114f, 0.180f, 1};
    t.control_hover = {0.129f, 0.176f, 0.271f, 1};
    t.border = {0.157f, 0.196f, 0.282f, 1};
    t.accent = {0.180f, 0.490f, 1, 1};
    t.accent_deep = {0.102f, 0.353f, 0.839f, 1};
    t.accent_text = {1, 1, 1, 1};
    t.highlight = {0.180f, 0.490f, 1, 1};
    t.text = {0.910f, 0.925f, 0.961f, 1};
    t.text_dim = {0.494f, 0.541f, 0.639f, 1};
    t.ok = {0.275f, 0.890f, 0.608f, 1};
    t.warn = {0.961f, 0.698f, 0.235f, 1};
    t.focus = {0.220f, 0.882f, 0.902f, 1};
    t.scanline = {0, 0, 0, 0.18f};
    lt_metrics(t, 0);
}

// Written out in full, without lt_ps underneath. A field added to the theme must therefore be set
// both here and in lt_ps, or it keeps whatever the caller's memory held.
void lt_default(LauncherTheme& t) {
    t.bg = {0.039f, 0.051f, 0.086f, 1};
    t.bg_alt = {0.071f, 0.090f, 0.145f, 1};
    t.panel = {0.078f, 0.102f, 0.157f, 1};
    t.card = {0.125f, 0.165f, 0.243f, 1};
    t.control = {0.106f, 0.137f, 0.208f, 1};
    t.control_hover = {0.145f, 0.188f, 0.278f, 1};
    t.border = {0.169f, 0.208f, 0.314f, 1};
    t.accent = {0.604f, 0.361f, 1, 1};
    t.accent_deep = {0.431f, 0.247f, 0.812f, 1};
    t.accent_text = {1, 1, 1, 1};
    t.highlight = {0.604f, 0.361f, 1, 1};
    t.text = {0.925f, 0.933f, 0.965f, 1};
    t.text_dim = {0.529f, 0.565f, 0.659f, 1};
    t.ok = {0.275f, 0.890f, 0.608f, 1};
    t.warn = {0.961f, 0.698f, 0.235f, 1};
    t.focus = {0.220f, 0.882f, 0.902f, 1};
    t.scanline = {0, 0, 0, 0.18f};
    lt_metrics(t, 1);
}

// The other consoles' palettes: their own background, accents, text and dim text over the PS
// palette. `accent` marks active controls and call-to-action faces, `highlight` links and
// captions; a few palettes also darken the text on accent faces or take the highlight for focus.
struct LtTelling {
    // The tables below fill these by position and all five have the same type, so two swapped
    // entries would still compile.
    LauncherColor bg, accent, highlight, text, text_dim;
    int scanlines;
    const LauncherColor* accent_text;  // null: white
    // Applied after `accent_text`, so it wins if a table sets both.
    bool accent_text_is_bg;
    bool focus_is_highlight;
};

// These two stand before the tables because the tables hold their addresses; being constants at
// namespace scope, they stay valid for the whole run.
const LauncherColor k_lt_nds_on_accent = {0.020f, 0.043f, 0.055f, 1};
const LauncherColor k_lt_cdi_on_accent = {0.020f, 0.082f, 0.086f, 1};

const LtTelling k_lt_nes = {{0.051f, 0.055f, 0.063f, 1}, {0.898f, 0.196f, 0.153f, 1}, {0.898f, 0.196f, 0.153f, 1},
                            {0.925f, 0.925f, 0.933f, 1}, {0.541f, 0.557f, 0.588f, 1}, 1, nullptr, false, false};
const LtTelling k_lt_n64 = {{0.075f, 0.078f, 0.086f, 1}, {0.878f, 0.227f, 0.184f, 1}, {0.204f, 0.451f, 0.878f, 1},
                            {0.929f, 0.933f, 0.945f, 1}, {0.541f, 0.557f, 0.596f, 1}, 0, nullptr, false, false};
// The accent is a light green, so text on it takes the dark background colour instead of the
// inherited white.
const LtTelling k_lt_gb = {{0.043f, 0.055f, 0.031f, 1}, {0.545f, 0.675f, 0.059f, 1}, {0.604f, 0.361f, 1, 1},
                           {0.914f, 0.929f, 0.878f, 1}, {0.545f, 0.573f, 0.475f, 1}, 0, nullptr, true, false};
const LtTelling k_lt_gbc = {{0.055f, 0.039f, 0.063f, 1}, {0.859f, 0.239f, 0.616f, 1}, {0.604f, 0.361f, 1, 1},
                            {0.937f, 0.918f, 0.945f, 1}, {0.596f, 0.541f, 0.620f, 1}, 0, nullptr, false, false};
const LtTelling k_lt_gba = {{0.047f, 0.043f, 0.090f, 1}, {0.463f, 0.427f, 0.945f, 1}, {0.463f, 0.427f, 0.945f, 1},
                            {0.922f, 0.918f, 0.957f, 1}, {0.525f, 0.510f, 0.647f, 1}, 0, nullptr, false, false};
const LtTelling k_lt_ge = {{0.035f, 0.047f, 0.075f, 1}, {0.090f, 0.635f, 0.902f, 1}, {0.090f, 0.635f, 0.902f, 1},
                           {0.914f, 0.929f, 0.961f, 1}, {0.498f, 0.545f, 0.643f, 1}, 1, nullptr, false, false};
const LtTelling k_lt_nds = {{0.035f, 0.043f, 0.055f, 1}, {0.078f, 0.788f, 0.886f, 1}, {0.329f, 0.573f, 0.929f, 1},
                            {0.925f, 0.941f, 0.957f, 1}, {0.557f, 0.596f, 0.639f, 1}, 0, &k_lt_nds_on_accent, false,
                            false};
// The one table that moves the focus colour: the cursor takes the highlight, 0.941, 0.757, 0.388,
// in place of the PS cyan.
const LtTelling k_lt_cdi = {{0.025f, 0.043f, 0.059f, 1}, {0.290f, 0.855f, 0.784f, 1}, {0.941f, 0.757f, 0.388f, 1},
                            {0.937f, 0.957f, 0.949f, 1}, {0.580f, 0.694f, 0.706f, 1}, 0, &k_lt_cdi_on_accent, false,
                            true};

// lt_ps has to run first because it writes every field; called later, it would undo the colours
// set here.
void lt_other(LauncherTheme& t, const LtTelling& p) {
    lt_ps(t);
    t.bg = p.bg;
    t.accent = p.accent;
    t.highlight = p.highlight;
    t.text = p.text;
    t.text_dim = p.text_dim;
    if (p.accent_text) t.accent_text = *p.accent_text;
    if (p.accent_text_is_bg) t.accent_text = p.bg;
    if (p.focus_is_highlight) t.focus = p.highlight;
    // lt_ps left this at 0, and the NES and GE tables turn it on.
    t.scanlines = p.scanlines;
}

}  // namespace

LauncherTheme* launcher_theme_by_name(LauncherTheme* out, const char* name) {
    // A null target is handed straight back, before the name is looked at.
    if (!out) return out;
    // Null is treated as an empty name, which fails each prefix test and ends at the default
    // palette.
    const char* n = name ? name : "";
    // CDI is the one name that must match in full: "CDIX" falls through to the default. Reading
    // n[3] is in bounds because three characters have matched, and likewise n[2] after "GB", where
    // it is at worst the terminator. A third letter A or C picks its own table, while "GB" and
    // "GBX" share the plain one. No prefix here begins another, so the order of the tests does not
    // affect the result.
    if (lt_begins(n, "CDI") && n[3] == '\0')
        lt_other(*out, k_lt_cdi);
    else if (lt_begins(n, "GB"))
        lt_other(*out, lt_upper(n[2]) == 'A' ? k_lt_gba : lt_upper(n[2]) == 'C' ? k_lt_gbc : k_lt_gb);
    else if (lt_begins(n, "GE"))
        lt_other(*out, k_lt_ge);
    else if (lt_begins(n, "PS"))
        lt_ps(*out);
    else if (lt_begins(n, "NES"))
        lt_other(*out, k_lt_nes);
    else if (lt_begins(n, "N64"))
        lt_other(*out, k_lt_n64);
    else if (lt_begins(n, "NDS"))
        lt_other(*out, k_lt_nds);
    else
        lt_default(*out);
    return out;
}
