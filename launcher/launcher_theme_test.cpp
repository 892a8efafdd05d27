/*
 * Checks which palette each platform name selects and that the chosen palette fills the whole
 * struct. The first test runs many names through the lookup and identifies the result by a few
 * telling channels. The second compares the two fully written palettes colour by colour, and the
 * third checks the roles in which the derived palettes differ from their base. Expected values are
 * typed out again here, so a colour changed in the theme must be changed here as well.
 */
#include "launcher/launcher_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The values index the four arrays below, so the order here and there must stay the same.
enum LtPalette { k_ltt_ps, k_ltt_default, k_ltt_cdi, k_ltt_gb, k_ltt_gbc, k_ltt_gba, k_ltt_ge, k_ltt_nes, k_ltt_n64,
                 k_ltt_nds };

// Background red and accent red tell the ten palettes apart.
const float k_ltt_bg_r[] = {0.039f, 0.039f, 0.025f, 0.043f, 0.055f, 0.047f, 0.035f, 0.051f, 0.075f, 0.035f};
// Compared with the highlight, not with the accent: the third entry is 0.941, the CDI highlight,
// while the CDI accent has red 0.290. PS and default share the background red 0.039, and GE and
// NDS share 0.035, so this row is what separates those pairs.
const float k_ltt_accent_r[] = {0.180f, 0.604f, 0.941f, 0.604f, 0.604f, 0.463f, 0.090f, 0.898f, 0.204f, 0.329f};
const float k_ltt_text_g[] = {0.925f, 0.933f, 0.957f, 0.929f, 0.918f, 0.918f, 0.929f, 0.925f, 0.933f, 0.941f};
const float k_ltt_dim_b[] = {0.639f, 0.659f, 0.706f, 0.475f, 0.620f, 0.647f, 0.643f, 0.588f, 0.596f, 0.639f};

// Gives every byte a known value, so that a field the lookup forgets can be recognised afterwards.
// A zero fill would not do, because zero is a real value in the palettes.
void ltt_fill_pattern(LauncherTheme& t) { std::memset(&t, 0xA5, sizeof t); }

}  // namespace

TEST(LauncherTheme, NameRulesPickThePalettes) {
    // The names cover folded case, longer names and near misses. "psone" is PS by its first two
    // letters, "P" and "N6" are too short for any prefix, and "snes" gets the default because
    // matching starts at the first letter.
    const struct {
        const char* name;
        LtPalette palette;
        int scanlines;
    } cases[] = {{"psx", k_ltt_ps, 0},    {"PSX", k_ltt_ps, 0},       {"Ps1", k_ltt_ps, 0},      {"psone", k_ltt_ps, 0},
                 {"ps2", k_ltt_ps, 0},    {"P", k_ltt_default, 1},    {"PX", k_ltt_default, 1},  {"", k_ltt_default, 1},
                 {nullptr, k_ltt_default, 1}, {"CDI", k_ltt_cdi, 0},  {"cdi", k_ltt_cdi, 0},     {"CDIX", k_ltt_default, 1},
                 {"GB", k_ltt_gb, 0},     {"GBX", k_ltt_gb, 0},       {"gba", k_ltt_gba, 0},     {"gbc", k_ltt_gbc, 0},
                 {"genesis", k_ltt_ge, 1}, {"GE", k_ltt_ge, 1},       {"nes", k_ltt_nes, 1},     {"N64", k_ltt_n64, 0},
                 {"nds", k_ltt_nds, 0},   {"N6", k_ltt_default, 1},   {"snes", k_ltt_default, 1}};
    for (const auto& c : cases) {
        const char* label = c.name ? c.name : "(null)";
        LauncherTheme t;
        ltt_fill_pattern(t);
        // The function returns the pointer it was given, so a call can be used inside an
        // expression.
        ASSERT_EQ(launcher_theme_by_name(&t, c.name), &t);
        EXPECT_FLOAT_EQ(t.bg.r, k_ltt_bg_r[c.palette]) << label;
        EXPECT_FLOAT_EQ(t.highlight.r, k_ltt_accent_r[c.palette]) << label;
        EXPECT_FLOAT_EQ(t.text.g, k_ltt_text_g[c.palette]) << label;
        EXPECT_FLOAT_EQ(t.text_dim.b, k_ltt_dim_b[c.palette]) << label;
        EXPECT_EQ(t.scanlines, c.scanlines) << label;
        // Every field written: no float keeps the fill pattern, the metrics are shared.
        const float* f = &t.bg.r;
        // Leaves out the closing int and treats the rest as floats: 17 colours of 4 channels and
        // 11 metrics make 79. The check below fails when a field is added to the theme, a reminder
        // to extend these lists.
        const size_t floats = (sizeof t - sizeof t.scanlines) / sizeof(float);
        EXPECT_EQ(floats, 17u * 4u + 11u);
        float pattern;
        // Built from the same byte as the fill, so an untouched float matches it bit for bit.
        std::memset(&pattern, 0xA5, sizeof pattern);
        for (size_t i = 0; i < floats; ++i) EXPECT_NE(std::memcmp(&f[i], &pattern, sizeof pattern), 0) << label << " " << i;
        // Listed in the same order as `want`, since the loop compares them by index.
        const float metrics[] = {t.space_xs,  t.space_sm,   t.space_md,   t.space_lg,   t.radius_frame, t.radius_window,
                                 t.row_height, t.font_size, t.reserved_a, t.reserved_b, t.focus_width};
        const float want[] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
        for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(metrics[i], want[i]) << label << " metric " << i;
        // ok, warning and shadow are the same everywhere.
        EXPECT_FLOAT_EQ(t.ok.g, 0.890f) << label;
        EXPECT_FLOAT_EQ(t.warn.r, 0.961f) << label;
        EXPECT_FLOAT_EQ(t.scanline.a, 0.18f) << label;
    }
}

TEST(LauncherTheme, PsAndDefaultPalettesExactly) {
    LauncherTheme ps, def;
    launcher_theme_by_name(&ps, "psx");
    launcher_theme_by_name(&def, nullptr);
    // Follows the order in which the theme declares its colours, from `bg` to `scanline`, because
    // the loop below steps through them from `bg`. Moving a colour in the struct means moving its
    // row in both tables.
    const LauncherColor want_ps[17] = {
        {0.039f, 0.047f, 0.078f, 1}, {0.063f, 0.078f, 0.122f, 1}, {0.071f, 0.094f, 0.149f, 1}, {0.110f, 0.153f, 0.251f, 1},
        {0.086f, 0.114f, 0.180f, 1}, {0.129f, 0.176f, 0.271f, 1}, {0.157f, 0.196f, 0.282f, 1}, {0.180f, 0.490f, 1, 1},
        {0.102f, 0.353f, 0.839f, 1}, {1, 1, 1, 1},                {0.180f, 0.490f, 1, 1},    {0.910f, 0.925f, 0.961f, 1},
        {0.494f, 0.541f, 0.639f, 1}, {0.275f, 0.890f, 0.608f, 1}, {0.961f, 0.698f, 0.235f, 1}, {0.220f, 0.882f, 0.902f, 1},
        {0, 0, 0, 0.18f}};
    const LauncherColor want_def[17] = {
        {0.039f, 0.051f, 0.086f, 1}, {0.071f, 0.090f, 0.145f, 1}, {0.078f, 0.102f, 0.157f, 1}, {0.125f, 0.165f, 0.243f, 1},
        {0.106f, 0.137f, 0.208f, 1}, {0.145f, 0.188f, 0.278f, 1}, {0.169f, 0.208f, 0.314f, 1}, {0.604f, 0.361f, 1, 1},
        {0.431f, 0.247f, 0.812f, 1}, {1, 1, 1, 1},                {0.604f, 0.361f, 1, 1},    {0.925f, 0.933f, 0.965f, 1},
        {0.529f, 0.565f, 0.659f, 1}, {0.275f, 0.890f, 0.608f, 1}, {0.961f, 0.698f, 0.235f, 1}, {0.220f, 0.882f, 0.902f, 1},
        {0, 0, 0, 0.18f}};
    const LauncherColor* got_ps = &ps.bg;
    const LauncherColor* got_def = &def.bg;
    for (int i = 0; i < 17; ++i) {
        EXPECT_FLOAT_EQ(got_ps[i].r, want_ps[i].r) << i;
        EXPECT_FLOAT_EQ(got_ps[i].g, want_ps[i].g) << i;
        EXPECT_FLOAT_EQ(got_ps[i].b, want_ps[i].b) << i;
        EXPECT_FLOAT_EQ(got_ps[i].a, want_ps[i].a) << i;
        EXPECT_FLOAT_EQ(got_def[i].r, want_def[i].r) << i;
        EXPECT_FLOAT_EQ(got_def[i].g, want_def[i].g) << i;
        EXPECT_FLOAT_EQ(got_def[i].b, want_def[i].b) << i;
        EXPECT_FLOAT_EQ(got_def[i].a, want_def[i].a) << i;
    }
    // A null target must come back as null instead of being written through.
    EXPECT_EQ(launcher_theme_by_name(nullptr, "psx"), nullptr);
}

TEST(LauncherTheme, OtherPalettesKeepTheirAccentApartFromTheHighlight) {
    // White and cyan are the text on accent and the focus colour of the PS palette, so rows that
    // use them check that those values were inherited unchanged.
    const LauncherColor white = {1, 1, 1, 1};
    const LauncherColor cyan = {0.220f, 0.882f, 0.902f, 1};
    const struct {
        const char* name;
        LauncherColor accent, highlight, accent_text, focus;
        // Set for GB alone, whose text on accent is its own background. That row leaves
        // `accent_text` empty, and the comparison uses `t.bg` instead.
        bool accent_text_is_bg;
    } cases[] = {
        {"cdi", {0.290f, 0.855f, 0.784f, 1}, {0.941f, 0.757f, 0.388f, 1}, {0.020f, 0.082f, 0.086f, 1},
         {0.941f, 0.757f, 0.388f, 1}, false},
        {"gba", {0.463f, 0.427f, 0.945f, 1}, {0.463f, 0.427f, 0.945f, 1}, white, cyan, false},
        {"gbc", {0.859f, 0.239f, 0.616f, 1}, {0.604f, 0.361f, 1, 1}, white, cyan, false},
        {"gb", {0.545f, 0.675f, 0.059f, 1}, {0.604f, 0.361f, 1, 1}, {}, cyan, true},
        {"genesis", {0.090f, 0.635f, 0.902f, 1}, {0.090f, 0.635f, 0.902f, 1}, white, cyan, false},
        {"n64", {0.878f, 0.227f, 0.184f, 1}, {0.204f, 0.451f, 0.878f, 1}, white, cyan, false},
        {"nds", {0.078f, 0.788f, 0.886f, 1}, {0.329f, 0.573f, 0.929f, 1}, {0.020f, 0.043f, 0.055f, 1}, cyan, false},
        {"nes", {0.898f, 0.196f, 0.153f, 1}, {0.898f, 0.196f, 0.153f, 1}, white, cyan, false},
    };
    // Joins four channels into one answer, so a failure names the palette and the role but not the
    // channel.
    auto same = [](const LauncherColor& a, const LauncherColor& b) {
        return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
               std::fabs(a.a - b.a) < 1e-6f;
    };
    for (const auto& c : cases) {
        LauncherTheme t;
        launcher_theme_by_name(&t, c.name);
        EXPECT_TRUE(same(t.accent, c.accent)) << c.name << " accent";
        EXPECT_TRUE(same(t.highlight, c.highlight)) << c.name << " highlight";
        EXPECT_TRUE(same(t.accent_text, c.accent_text_is_bg ? t.bg : c.accent_text)) << c.name << " accent_text";
        // Only the CDI row expects something other than cyan here: its own highlight.
        EXPECT_TRUE(same(t.focus, c.focus)) << c.name << " focus";
    }
}
