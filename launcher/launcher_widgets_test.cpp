/*
 * Checks the launcher's widgets inside real ImGui contexts, by the widths they return, the item
 * rectangles and cursor positions they leave, and the vertices they add. Tests that draw hold a
 * `WidgetsFixture`, which supplies an open frame and points `g_th` at its own theme. The
 * `apply_scale` test creates a bare context for each density instead, and the path test uses no
 * ImGui at all. Expected widths are computed from the current font and style, so they do not
 * depend on a particular typeface.
 */
#include "launcher/launcher_widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

// `g_th` points into this object, so a test can change `theme` and the widgets see it at once. The
// destructor clears the pointer before the theme goes away.
struct WidgetsFixture {
    WidgetsFixture() : theme(launcher_theme_for_platform("psx")) { g_th = &theme; }
    ~WidgetsFixture() { g_th = nullptr; }
    LauncherTheme theme;
    LauncherImguiFrame frame;
};

// Valid only until the next item is submitted. `eyebrow_tracked` ends with Spacing, which advances
// the layout without registering an item, so its reserved rectangle is still the one found here.
ImRect widgets_test_last_rect() { return ImGui::GetCurrentContext()->LastItemData.Rect; }

TEST(LauncherWidgets, AssetResolvesAgainstTheExecutableFolder) {
    lm_sidecar_set_exe_dir("/opt/game");
    EXPECT_EQ(asset("assets/fonts/Lato.ttf"), "/opt/game/assets/fonts/Lato.ttf");
    EXPECT_EQ(asset("assets\\img\\ok.png"), "/opt/game/assets/img/ok.png");
    EXPECT_EQ(asset("C:\\Games\\art.png"), "C:/Games/art.png");
    EXPECT_EQ(asset("d:/x.png"), "d:/x.png");
    EXPECT_EQ(asset("/usr/share/x.png"), "/usr/share/x.png");
    EXPECT_EQ(asset("1:/x.png"), "/opt/game/1:/x.png");
    EXPECT_EQ(asset(nullptr), "/opt/game/") << "the folder itself, with its separator";
    EXPECT_EQ(asset(""), "/opt/game/");
    // A folder that already ends in a separator must not get a second one.
    lm_sidecar_set_exe_dir("/opt/game/");
    EXPECT_EQ(asset("a.png"), "/opt/game/a.png");
    lm_sidecar_set_exe_dir(nullptr);
}

// The null, empty and nonexistent paths must all be skipped without an assertion. The glyph checks
// at the end need the system's DejaVu Sans, because ImGui's default font lacks some of those
// characters.
TEST(LauncherWidgets, ApplyScaleWithoutFontsGivesAFontAndTheStyle) {
    LauncherTheme theme = launcher_theme_for_platform("psx");
    // Zero and negative densities must give the same results as 1, while 2 doubles the font size
    // and halves the global scale.
    for (float density : {1.0f, 0.0f, -2.0f, 2.0f}) {
        ImGuiContext* ctx = ImGui::CreateContext();
        apply_scale(&theme, density, nullptr, "", "/nonexistent/sym.ttf", nullptr);
        ImGuiIO& io = ImGui::GetIO();
        ASSERT_TRUE(io.Fonts->IsBuilt());
        ASSERT_EQ(io.Fonts->Fonts.Size, 1);
        const float d = density > 0 ? density : 1.0f;
        EXPECT_FLOAT_EQ(io.Fonts->Fonts[0]->FontSize, theme.font_size * d);
        EXPECT_FLOAT_EQ(io.FontGlobalScale, 1.0f / d);
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_FLOAT_EQ(style.FrameRounding, theme.radius_frame);
        EXPECT_FLOAT_EQ(style.WindowPadding.x, theme.space_lg);
        EXPECT_FLOAT_EQ(style.ItemSpacing.y, theme.space_sm);
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, theme.bg.r);
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_NavHighlight].y, theme.focus.g);
        EXPECT_FLOAT_EQ(launcher_compat_text_link_color().z, theme.highlight.b);
        // The screens' dash, ellipsis and multiplication sign are in the font.
        for (ImWchar c : {0x2014, 0x2026, 0x00D7}) EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(c), nullptr) << c;
        ImGui::DestroyContext(ctx);
    }
}

TEST(LauncherWidgets, RowWidthsKeepTheMinimum) {
    WidgetsFixture f;
    const float pad = ImGui::GetStyle().FramePadding.x;
    // Wide region: the wanted width exactly; small content still gets 150.
    EXPECT_FLOAT_EQ(settings_fit_w("VSync", &f.theme, 300.0f, false), 300.0f + 2 * pad);
    EXPECT_FLOAT_EQ(settings_fit_w("VSync", &f.theme, 10.0f, false), 150.0f);
    EXPECT_FLOAT_EQ(settings_fit_w("VSync", &f.theme, 300.0f, true), 300.0f + 2 * pad + ImGui::GetFrameHeight());
    // Narrow region: the room left, but never below 150.
    const float label_w = ImGui::CalcTextSize("Renderer").x;
    // The label and the gap use up all but 200 of this width, so a control wanting more than 400
    // is cut to 200.
    ImGui::BeginChild("narrow", ImVec2(label_w + f.theme.space_md + 200.0f, 100));  // no padding without a border
    EXPECT_NEAR(settings_fit_w("Renderer", &f.theme, 400.0f, false), 200.0f, 0.5f);
    ImGui::EndChild();
    // Here the room is 40 less the gap, so the minimum decides.
    ImGui::BeginChild("tiny", ImVec2(label_w + 40.0f, 100));
    EXPECT_FLOAT_EQ(settings_fit_w("Renderer", &f.theme, 400.0f, false), 150.0f);
    ImGui::EndChild();

    // The cycle's widest label decides.
    auto m = std::make_unique<LauncherModel>();
    const float widest = ImGui::CalcTextSize("Exclusive").x + ImGui::CalcTextSize("").x;
    // Repeats the padding and the minimum of `settings_fit_w`. It holds while the region is wide
    // enough for the room limit not to apply.
    const float want = widest + 2 * pad > 150.0f ? widest + 2 * pad : 150.0f;
    EXPECT_FLOAT_EQ(settings_cycle_w(m.get(), "Fullscreen", &f.theme, launcher_model_cycle_fullscreen,
                                     launcher_model_fullscreen_label),
                    want);
}

TEST(LauncherWidgets, RowLabelRightPlacesTheControlAtTheEdge) {
    WidgetsFixture f;
    // Taken before the label is drawn, since the label moves the cursor.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    row_label_right("VSync", &f.theme, 200.0f);
    EXPECT_NEAR(ImGui::GetCursorScreenPos().x, right - 200.0f, 0.5f);
    ImGui::NewLine();
    const float x0 = ImGui::GetCursorScreenPos().x;
    // No region here fits 5000, so only the minimum gap separates label and control.
    row_label_right("VSync", &f.theme, 5000.0f);
    EXPECT_NEAR(ImGui::GetCursorScreenPos().x, x0 + ImGui::CalcTextSize("VSync").x + f.theme.space_md, 0.5f);
    ImGui::NewLine();
    EXPECT_STREQ(row_label_tooltip("Renderer"),
                 "Choose the graphics backend. OpenGL is needed for external texture replacements.");
    EXPECT_EQ(row_label_tooltip("Fullscreen"), nullptr);
}

TEST(LauncherWidgets, NeonCtaDisabledNeverFiresAndScanlinesFollowTheTheme) {
    WidgetsFixture f;
    ImGuiIO& io = ImGui::GetIO();
    // Press over both buttons on the next frames.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    bool fired_enabled = false, fired_disabled = false;
    // Input set at the end of one pass is seen by the widgets in the next. The press over the
    // disabled button is seen in pass 2 and its release in pass 3; for the enabled one these are
    // passes 5 and 6. A click fires on release, so seven passes are the fewest that work.
    for (int frame = 0; frame < 7; ++frame) {
        ImGui::SetCursorScreenPos(at);
        fired_disabled |= neon_cta("##off", "PLAY", ImVec2(200, 48), false, true);
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 100));
        fired_enabled |= neon_cta("##on", "PLAY", ImVec2(200, 48), true, true);
        io.MousePos = frame < 3 ? ImVec2(at.x + 100, at.y + 24) : ImVec2(at.x + 100, at.y + 124);
        io.MouseDown[0] = frame == 1 || frame == 4;
        f.frame.next();
    }
    EXPECT_FALSE(fired_disabled);
    EXPECT_TRUE(fired_enabled);

    for (int scan : {0, 1}) {
        f.theme.scanlines = scan;
        // The gradients go to the background list, so this one grows by the scanlines alone. At a
        // height of 30 the line at y = 30 is excluded, which leaves ten.
        ImDrawList* front = ImGui::GetForegroundDrawList();
        const int before = front->VtxBuffer.Size;
        draw_crt_background(ImVec2(0, 0), ImVec2(300, 30));
        const int added = front->VtxBuffer.Size - before;
        if (scan)
            EXPECT_EQ(added, 10 * 4);  // lines at 0, 3, ... 27
        else
            EXPECT_EQ(added, 0);
    }
}

TEST(LauncherWidgets, MarksAndEyebrowReserveTheirSpace) {
    WidgetsFixture f;
    const float h = ImGui::GetTextLineHeight();
    state_mark(true, &f.theme);
    EXPECT_FLOAT_EQ(widgets_test_last_rect().GetWidth(), h);
    EXPECT_FLOAT_EQ(widgets_test_last_rect().GetHeight(), h);
    eyebrow_tracked("ROM PATCH");
    // The bar and its gap take 10, and each of the nine characters, the space included, is
    // followed by 2.2 of tracking.
    const float run = 10.0f + ImGui::CalcTextSize("ROM PATCH").x + 9 * 2.2f;
    EXPECT_NEAR(widgets_test_last_rect().GetWidth(), run, 0.5f);
}

}  // namespace
