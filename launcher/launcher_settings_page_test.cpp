/*
 * Draws the settings page and its rows into a test ImGui frame and checks what comes out: panel
 * rectangles, label colours and the values left in the model. The layout and row tests share
 * SettingsFixture, which owns the theme, the frame and the model; the layout tests also let it
 * draw until sizes settle and read the panels back from ImGui's window list. The theme pointer
 * g_th and the executable-folder override are global, so whatever sets them here also resets them.
 */
#include "launcher/launcher_settings_page.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_controller_test_util.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace fs = std::filesystem;

namespace {

struct SettingsChildRect {
    std::string name;
    ImVec2 pos, size;
};

// The settings page's columns, by the last part of their window names.
std::vector<SettingsChildRect> settings_test_children() {
    std::vector<SettingsChildRect> out;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // ImGui keeps windows it has once seen, so those drawn in neither this frame nor the last
        // are passed over; otherwise a panel that has gone would still be found.
        if (!w->WasActive && !w->Active) continue;
        std::string name = w->Name;
        const size_t slash = name.rfind('/');
        if (slash == std::string::npos) continue;
        name = name.substr(slash + 1);
        // ImGui ends a child window's name with an underscore and eight hex digits.
        // "set_l_0012ABCD" has its last underscore at 5 and 5 + 9 is its length of 14, so it
        // becomes "set_l"; "set_r_system" is 12 long and stays whole.
        const size_t cut = name.rfind('_');
        if (cut != std::string::npos && cut + 9 == name.size()) name = name.substr(0, cut);  // the id hash
        if (name.rfind("set_", 0) == 0) out.push_back({name, w->Pos, w->Size});
    }
    return out;
}

// Gives the first exact match, or null when the panel was not drawn. The pointer goes into `all`,
// so it must be looked up again once that vector is reassigned.
const SettingsChildRect* settings_test_find(const std::vector<SettingsChildRect>& all, const char* name) {
    for (const SettingsChildRect& r : all)
        if (r.name == name) return &r;
    return nullptr;
}

// The members are built before the constructor's body points g_th at the theme, and the
// destructor's body clears g_th before the theme goes. Two players keep the input panel hidden;
// tests raise the count to 4 to get it.
struct SettingsFixture {
    explicit SettingsFixture(float width) : theme(launcher_theme_for_platform("psx")), frame(width, 900) {
        g_th = &theme;
        m->profile = &kSystemProfilePsx;
        m->bios_applies = true;
        m->player_count = 2;
    }
    ~SettingsFixture() { g_th = nullptr; }
    // ImGui sizes auto-fitting children from an earlier frame, so one draw is not enough. With the
    // default of 3 the page is drawn four times, and next() does not follow the last draw, so the
    // rectangles belong to that draw.
    std::vector<SettingsChildRect> draw_frames(int frames = 3) {
        for (int i = 0; i < frames; ++i) {
            draw_settings(m.get(), &theme);
            frame.next();
        }
        draw_settings(m.get(), &theme);
        return settings_test_children();
    }
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

TEST(LauncherSettingsPage, TwoShortColumnsOrStackedNaturalHeights) {
    SettingsFixture wide(1280);
    auto rects = wide.draw_frames();
    ASSERT_TRUE(g_settings_two_col);
    const SettingsChildRect* l = settings_test_find(rects, "set_l");
    const SettingsChildRect* r = settings_test_find(rects, "set_r");
    ASSERT_TRUE(l && r);
    EXPECT_FLOAT_EQ(l->size.y, 240.0f);
    EXPECT_FLOAT_EQ(r->size.y, 240.0f);
    EXPECT_FLOAT_EQ(l->pos.y, r->pos.y);
    EXPECT_GT(r->pos.x, l->pos.x + l->size.x);
    // Under the audio column: system, then hotkeys (input is not available with two players).
    const SettingsChildRect* sys = settings_test_find(rects, "set_r_system");
    const SettingsChildRect* hot = settings_test_find(rects, "set_r_hotkeys");
    ASSERT_TRUE(sys && hot);
    EXPECT_EQ(settings_test_find(rects, "set_r_input"), nullptr);
    EXPECT_FLOAT_EQ(sys->pos.x, r->pos.x);
    EXPECT_GT(sys->pos.y, r->pos.y + r->size.y);
    EXPECT_GT(hot->pos.y, sys->pos.y);

    // With more than two players the input panel comes first under audio.
    SettingsFixture four(1280);
    four.m->player_count = 4;
    rects = four.draw_frames();
    const SettingsChildRect* input = settings_test_find(rects, "set_r_input");
    sys = settings_test_find(rects, "set_r_system");
    hot = settings_test_find(rects, "set_r_hotkeys");
    ASSERT_TRUE(input && sys && hot);
    EXPECT_LT(input->pos.y, sys->pos.y);
    EXPECT_LT(sys->pos.y, hot->pos.y);
}

TEST(LauncherSettingsPage, NarrowWindowStacksAndBuiltInBiosDropsSystem) {
    // Just too narrow for two columns.
    LauncherImguiFrame probe;
    // The two-column threshold is worked out from the font and style, then 2 pixels are taken off.
    // With a label 180 wide, space_md 12 and padding 8, need is 330 and the width 2 * 366 + 12 +
    // 16 - 2 = 758. The probe comes first because CalcTextSize needs a current font.
    const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f;
    const LauncherTheme th = launcher_theme_for_platform("psx");
    const float width = 2 * (need + 3 * th.space_md) + th.space_md + 2 * ImGui::GetStyle().WindowPadding.x - 2;
    SettingsFixture narrow(width);
    narrow.m->bios_not_applicable = true;
    narrow.m->player_count = 4;
    auto rects = narrow.draw_frames();
    EXPECT_FALSE(g_settings_two_col);
    const SettingsChildRect* l = settings_test_find(rects, "set_l");
    const SettingsChildRect* r = settings_test_find(rects, "set_r");
    ASSERT_TRUE(l && r);
    EXPECT_FLOAT_EQ(r->pos.x, l->pos.x);
    EXPECT_GT(r->pos.y, l->pos.y + l->size.y);
    EXPECT_LT(l->size.y, 240.0f);  // natural height
    EXPECT_NE(settings_test_find(rects, "set_r_input"), nullptr);
    EXPECT_EQ(settings_test_find(rects, "set_r_system"), nullptr);
}

// Drawing the row is enough to turn a stored scale of 0 into 1, while 7 passes through unchanged.
// Run-ahead is drawn before and after it is offered, and the stored 5 has to survive both.
TEST(LauncherSettingsPage, RowsWriteBackTheirValues) {
    SettingsFixture f(1280);
    f.m->settings.window_scale = 0;
    f.m->settings.run_ahead = 5;
    row_window_scale(f.m.get(), &f.theme);
    row_run_ahead(f.m.get(), &f.theme);
    EXPECT_EQ(f.m->settings.window_scale, 1);
    EXPECT_EQ(f.m->settings.run_ahead, 5);
    f.m->settings.window_scale = 7;
    row_window_scale(f.m.get(), &f.theme);
    EXPECT_EQ(f.m->settings.window_scale, 7);
    f.m->offers_run_ahead = true;
    row_run_ahead(f.m.get(), &f.theme);
    EXPECT_EQ(f.m->settings.run_ahead, 5);  // shown empty, left as stored until a choice is made
}

TEST(LauncherSettingsPage, SwitchesThatNeedTheRenderThreadAreGreyedWhole) {
    ControllerScreen s;
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    m->offers_render_pipeline = true;
    m->settings.renderer_index = 1;
    auto draw = [&] { draw_render_pipeline_controls(m.get(), &s.theme); };
    s.settle(draw);
    // Off: the two labels that depend on it are fainter than the render thread's own.
    const ImU32 own = s.find("Render thread")->color;
    // The top byte of an ImU32 is its alpha, so the shift compares faintness and leaves the hue
    // out.
    EXPECT_LT(s.find("Present thread")->color >> 24, own >> 24);
    EXPECT_LT(s.find("Smooth motion")->color >> 24, own >> 24);
    m->settings.render_pipeline = 1;
    s.settle(draw);
    EXPECT_EQ(s.find("Present thread")->color, s.find("Render thread")->color);
    EXPECT_EQ(s.find("Smooth motion")->color, s.find("Render thread")->color);
}

// Positions count steps of 5 up from 20 and round down: 69 gives 49 / 5 = 9, 70 gives 10, and 181
// is held at 32. The class goes by the target itself, so 19 shares position 0 with 20 but not its
// text.
TEST(LauncherSettingsPage, AudioBufferPositionsAndClasses) {
    struct Case {
        int target, position;
        const char* cls;
    } cases[] = {{19, 0, "Experimental"},  {20, 0, "Experimental / Unstable"}, {69, 9, "Experimental"},
                 {70, 10, "Recommended"}, {71, 10, "More reserve"},           {180, 32, "More reserve"},
                 {181, 32, "More reserve"}};
    for (const Case& c : cases) {
        EXPECT_EQ(settings_audio_buffer_position(c.target), c.position) << c.target;
        EXPECT_STREQ(settings_audio_buffer_class(c.target), c.cls) << c.target;
    }
    LauncherImguiFrame frame;
    int t = 45;
    EXPECT_FALSE(draw_audio_buffer_slider("Audio Buffer", &t));
    EXPECT_EQ(t, 45);
}

TEST(LauncherSettingsPage, ShaderPresetsSortAndMatch) {
    // Byte order puts 'C' (0x43) before 'c' (0x63), and a label that is a prefix of another comes
    // first, so "crt" precedes "crt-".
    std::vector<ShaderPresetEntry> presets = {{"crt-royale", "b"}, {"CRT", "c"}, {"crt", "a"}, {"crt-", "d"}};
    settings_sort_shader_presets(presets);
    std::vector<std::string> labels;
    for (const auto& p : presets) labels.push_back(p.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"CRT", "crt", "crt-", "crt-royale"}));

    const fs::path dir = fs::temp_directory_path() / ("shader_match_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.glslp") << "x";
    std::ofstream(dir / "b.glslp") << "y";
    const std::string a = (dir / "a.glslp").string();
    // The same file under another spelling, which a plain string comparison would miss. "sub" has
    // to exist for ".." to resolve on disk.
    const std::string a_again = (dir / "sub" / ".." / "a.glslp").string();
    EXPECT_TRUE(shader_path_matches(a.c_str(), a_again.c_str()));
    EXPECT_FALSE(shader_path_matches(a.c_str(), (dir / "b.glslp").string().c_str()));
    EXPECT_FALSE(shader_path_matches(a.c_str(), (dir / "missing.glslp").string().c_str()));
    EXPECT_FALSE(shader_path_matches(a.c_str(), ""));
    EXPECT_FALSE(shader_path_matches(a.c_str(), nullptr));
    // Relative preset names resolve under the executable's folder.
    lm_sidecar_set_exe_dir(dir.string().c_str());
    EXPECT_TRUE(shader_path_matches(a.c_str(), "a.glslp"));
    // The override outlives this test, so it is put back before the folder it names is removed.
    lm_sidecar_set_exe_dir(nullptr);
    fs::remove_all(dir);

    auto m = std::make_unique<LauncherModel>();
    m->offers_shader = true;
    settings_picked_shader(m.get(), nullptr);
    EXPECT_STREQ(m->settings.shader_path, "");
    settings_picked_shader(m.get(), "/s/crt.glslp");
    EXPECT_STREQ(m->settings.shader_path, "/s/crt.glslp");
}

}  // namespace
