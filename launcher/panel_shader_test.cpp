/*
 * Runs the shader row and its preset scan against a temporary folder and checks the labels, the
 * selection shown and the path stored. ShaderFixture fills the folder, makes it the preset root
 * and sets up a model that offers the row; drawing the row rescans the folder into the global
 * preset list. Presses and hovers go through ImGui ids, so a window has to be drawn before its ids
 * are looked up, and drawn again before the result is read. The root override and theme pointer
 * are global and are reset when the fixture ends.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// Keeps the list's order, so comparing the result checks the sorting too.
std::vector<std::string> shader_test_labels() {
    std::vector<std::string> out;
    for (const ShaderPresetEntry& p : g_shader_presets) out.push_back(p.label);
    return out;
}

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// a scan sees it.
void shader_test_touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "void main() {}\n";
}

// A preset folder with presets, private parts and other files, and a model offering the row.
struct ShaderFixture {
    ShaderFixture() : theme(launcher_theme_for_platform("psx")) {
        root = halcyne_test::fresh_dir("shader_presets");
        // Three of the six must be listed: "_shared" and ".hidden" are private, and "readme.txt"
        // has the wrong extension. "LCD.GLSLP" checks that the extension's case is ignored.
        for (const char* f : {"crt/crt-royale.glslp", "crt/_shared/common.glsl", ".hidden/x.glsl", "Sharp_Bilinear.glsl",
                              "readme.txt", "LCD.GLSLP"})
            shader_test_touch(root / f);
        shader_presets_set_root(root.string().c_str());
        g_th = &theme;
        // Static because the model keeps a pointer to the array. Index 1 is the OpenGL entry that
        // a later test expects to be selected.
        static const char* const k_renderers[] = {"Software", "OpenGL (Recommended)"};
        // Without this draw_shader_row returns before drawing anything.
        m->offers_shader = true;
        m->renderer_labels = k_renderers;
        m->renderer_count = 2;
        // Any name other than the one shader_store_preset singles out makes it store full paths.
        m->system_name = "PLAYSTATION";
    }
    ~ShaderFixture() {
        shader_presets_set_root(nullptr);
        g_th = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Draws the row for a few frames and returns the last frame's text.
    std::string draw(int frames = 2) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            PanelTextLog log;
            draw_shader_row(m.get(), &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    std::string preset(const char* relative) const { return (root / relative).generic_string(); }
    LauncherTheme theme;
    LauncherImguiFrame frame;
    fs::path root;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

TEST(LauncherShaderPresets, ScanKeepsShaderFilesOutsidePrivateFoldersSortedByLabel) {
    ShaderFixture f;
    refresh_shader_presets();
    EXPECT_EQ(shader_test_labels(), (std::vector<std::string>{"Crt Crt Royale", "LCD", "Sharp Bilinear"}));
    ASSERT_EQ(g_shader_presets.size(), 3u);
    EXPECT_EQ(g_shader_presets[0].path, f.preset("crt/crt-royale.glslp"));

    struct Case {
        const char* relative;
        const char* label;
    } cases[] = {{"crt/crt-royale.glslp", "Crt Crt Royale"}, {"Sharp_Bilinear.glsl", "Sharp Bilinear"},
                 {"LCD.GLSLP", "LCD"},                       {"a-b_c/dEF.glsl", "A B C DEF"},
                 {"x.y.glsl", "X.y"},                        {"9lives.glsl", "9lives"}};
    for (const Case& c : cases) EXPECT_EQ(shader_preset_label(c.relative), c.label) << c.relative;

    // The folder going away empties the list on the next scan.
    fs::remove_all(f.root);
    // The scan returns an empty list for a missing folder, and assigning it drops the old entries.
    refresh_shader_presets();
    EXPECT_TRUE(g_shader_presets.empty());
}

TEST(LauncherShaderPresets, StoredPathInAnyFormSelectsItsPreset) {
    ShaderFixture f;
    const std::string absolute = f.preset("crt/crt-royale.glslp");
    std::string doubled = absolute;
    // Doubles each slash: "/tmp/x" becomes "//tmp//x". The search resumes two characters on, past
    // the pair just made; otherwise it would find the same slash forever.
    for (size_t at = doubled.find('/'); at != std::string::npos; at = doubled.find('/', at + 2)) doubled.insert(at, "/");
    const std::string relative = fs::relative(absolute, fs::current_path()).string();
    // One file written three ways, so matching has to compare normalised paths rather than plain
    // text.
    for (const std::string& stored : {absolute, doubled, relative}) {
        safe_copy(f.m->settings.shader_path, stored.c_str());
        const std::string text = f.draw();
        EXPECT_NE(text.find("Crt Crt Royale"), std::string::npos) << stored;
        EXPECT_EQ(text.find("Custom"), std::string::npos) << stored;
    }

    // Nothing stored: "None", and Clear does nothing.
    f.m->settings.shader_path[0] = '\0';
    EXPECT_NE(f.draw().find("None"), std::string::npos);

    // A file outside the folder is a custom shader; Clear forgets it.
    const fs::path outside = f.root.parent_path() / ("custom_" + f.root.filename().string() + ".glsl");
    // Lies beside the preset folder, not in it, so the scan cannot list it and the row has to call
    // it "Custom".
    shader_test_touch(outside);
    safe_copy(f.m->settings.shader_path, outside.string().c_str());
    EXPECT_NE(f.draw().find("Custom"), std::string::npos);
    panel_test_press(panel_test_id(panel_test_window("test"), {"Clear"}));
    f.draw(2);
    EXPECT_STREQ(f.m->settings.shader_path, "");
    fs::remove(outside);
}

TEST(LauncherShaderPresets, ChoosingAPresetStoresItsFullPathAndTheOpenGlRenderer) {
    ShaderFixture f;
    const fs::path outside = f.root.parent_path() / ("custom_" + f.root.filename().string() + ".glsl");
    shader_test_touch(outside);
    safe_copy(f.m->settings.shader_path, outside.string().c_str());
    // One frame first, so the "test" window exists when the combo's id is looked up.
    f.draw(1);
    panel_test_press(panel_test_id(panel_test_window("test"), {"##shader_preset"}));
    f.draw(2);
    // ImGui's own name for the popup of a combo that is not nested in another popup.
    ImGuiWindow* popup = panel_test_window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    // None first, the presets, and the custom file as the last entry.
    f.draw(3);
    float last_y = -1.0f;
    // The presets are drawn under a pushed index, so their ids need 0, 1 and 2; "None" and
    // "Custom" sit directly in the popup.
    const ImGuiID ids[] = {panel_test_id(popup, {"None"}), launcher_probe_id(popup, "Crt Crt Royale", {0}),
                           launcher_probe_id(popup, "LCD", {1}), launcher_probe_id(popup, "Sharp Bilinear", {2}),
                           panel_test_id(popup, {"Custom"})};
    for (ImGuiID id : ids) {
        // Hovering moves the mouse onto the entry, so its y position tells where the entry is.
        // Each must lie strictly below the one before; starting from -1 lets the first pass.
        ASSERT_TRUE(panel_test_hover(popup, id, [&f] { f.draw(); }));
        EXPECT_GT(ImGui::GetIO().MousePos.y, last_y);
        last_y = ImGui::GetIO().MousePos.y;
    }
    // ImGui's value for no mouse, so the last hovered entry does not interfere with the press.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    panel_test_press(launcher_probe_id(popup, "LCD", {1}));
    f.draw(2);
    EXPECT_EQ(std::string(f.m->settings.shader_path), f.preset("LCD.GLSLP"));
    // The row itself does not touch the renderer; the switch to OpenGL comes with storing the path
    // through the model.
    EXPECT_EQ(f.m->settings.renderer_index, 1);
    fs::remove(outside);
}

}  // namespace
