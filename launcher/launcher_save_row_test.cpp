/*
 * Tests the save row, password editor and ROM patch box by drawing them in ImGui frames with a
 * simulated mouse, and the callbacks and host action by calling them directly. The fixture
 * installs a picker layer that records titles instead of opening dialogs, and gives each test a
 * zeroed model and a fresh directory. Buttons are located from the rectangle of the last item
 * drawn, so these tests depend on the drawing order within a row. The theme pointer, picker layer
 * and editor flag are globals, which TearDown resets.
 */
#include "launcher/launcher_save_row.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> s_srt_titles;
int srt_available() { return 1; }
// Notes which picker was asked for and returns 0 without writing a path, so a click on Import
// shows up as a title and imports nothing.
int srt_pick_file(const char* title, const char* const*, int, const char*, char*, size_t) {
    s_srt_titles.push_back(title ? title : "");
    return 0;
}
constexpr PickNativeLayer k_srt_layer = {srt_available, srt_pick_file, srt_pick_file, nullptr};

struct SaveRowFixture : ::testing::Test {
    void SetUp() override {
        g_th = &theme;
        ui_pick_set_native_layer(&k_srt_layer);
        s_srt_titles.clear();
        // Starts with the flags off and the strings empty; each test switches on just the parts it
        // draws.
        std::memset(m.get(), 0, sizeof *m);
        dir = halcyne_test::fresh_dir("saverow");
    }
    void TearDown() override {
        ui_pick_set_native_layer(nullptr);
        // The theme is a member of the fixture, so the global pointer must not outlive it.
        g_th = nullptr;
        // An editor left open by a failed test would otherwise greet the next one.
        s_pw_editing = false;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Draws the row, then clicks the point `at` picks from the drawn rectangles.
    template <typename Draw, typename At>
    void click(Draw draw, At at) {
        // The first frame yields the rectangles that `at` reads, the second lets ImGui see the
        // pointer over the item, the third presses and the fourth releases. An ImGui button
        // reports its click on the release, so the action happens in the last draw.
        ImGuiIO& io = ImGui::GetIO();
        frame.next();
        draw();
        io.MousePos = at();
        frame.next();
        draw();
        io.MouseDown[0] = true;
        frame.next();
        draw();
        io.MouseDown[0] = false;
        frame.next();
        draw();
    }
    LauncherTheme theme = launcher_theme_for_platform("psx");
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    fs::path dir;
    LauncherImguiFrame frame;
    ImRect clear_rect;
};

TEST_F(SaveRowFixture, SaveButtonsFollowThePathAndTheFile) {
    m->has_native_save = true;
    const std::string save = (dir / "game.srm").string();
    struct Case {
        const char* what;
        const char* path;
        bool file;
        bool import_on, clear_on;
    };
    // The order matters: the file is written in the last case, after the case that needs the path
    // without a file.
    const Case cases[] = {
        {"no save path", nullptr, false, false, false},
        {"path, no file", save.c_str(), false, true, false},
        {"path and file", save.c_str(), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->native_save_path = c.path;
        if (c.file) std::ofstream(save) << "sram";
        s_srt_titles.clear();
        auto draw = [&] {
            draw_save_row(m.get(), &theme);
            clear_rect = ImGui::GetCurrentContext()->LastItemData.Rect;
            // Checked in each frame drawn, including the one that clears the save: the row reads
            // the file size before its buttons, so Clear is still enabled there.
            EXPECT_EQ((ImGui::GetCurrentContext()->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0, c.clear_on);
        };
        // Import sits left of Clear, a small gap apart.
        click(draw, [&] { return ImVec2(clear_rect.Min.x - theme.space_sm - 42.0f, clear_rect.GetCenter().y); });
        EXPECT_EQ(s_srt_titles,
                  c.import_on ? std::vector<std::string>{"Import SRAM save"} : std::vector<std::string>{});
        // Clear is clicked in the disabled cases too. With a file, the save must be gone from its
        // place and a .bak left beside it.
        click(draw, [&] { return clear_rect.GetCenter(); });
        if (c.file) {
            EXPECT_FALSE(fs::exists(save));
            EXPECT_TRUE(fs::exists(save + ".bak"));
        }
    }
}

TEST_F(SaveRowFixture, LongSaveNameIsShortenedButTheButtonsStayInside) {
    m->has_native_save = true;
    // A name of 154 characters, far wider than the 420 wide child window it is drawn in.
    const std::string save = (dir / (std::string(150, 'n') + ".srm")).string();
    std::ofstream(save) << "sram";
    m->native_save_path = save.c_str();
    frame.next();
    ImGui::BeginChild("narrow", ImVec2(420, 200));
    draw_save_row(m.get(), &theme);
    const ImRect clear = ImGui::GetCurrentContext()->LastItemData.Rect;
    // The content region is relative to the window, so the window position is added to compare
    // with the item's screen rectangle. Both must be read before EndChild, while the child is
    // current.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImGui::EndChild();
    EXPECT_FLOAT_EQ(clear.GetWidth(), 84.0f);
    // Half a pixel of slack for rounding.
    EXPECT_LE(clear.Max.x, right + 0.5f);
}

TEST_F(SaveRowFixture, PasswordEditorSavesAndCancels) {
    const std::string text = (dir / "password.txt").string();
    std::ofstream(text) << "ABCD\n";
    // With has_native_save left false the password row is drawn alone, so the last item is "Edit"
    // or, while editing, "Cancel".
    m->password_text_path = text.c_str();
    launcher_model_password_reload(m.get());
    ASSERT_STREQ(m->password_display, "ABCD");
    ImRect last;
    auto draw = [&] {
        draw_save_row(m.get(), &theme);
        last = ImGui::GetCurrentContext()->LastItemData.Rect;
    };
    click(draw, [&] { return last.GetCenter(); });  // "Edit"
    ASSERT_TRUE(s_pw_editing);
    EXPECT_STREQ(s_pw_buf, "ABCD");
    // Written straight into the shared buffer in place of typing; Cancel must leave the model's
    // password untouched.
    safe_copy(s_pw_buf, "WXYZ");
    click(draw, [&] { return last.GetCenter(); });  // "Cancel"
    EXPECT_FALSE(s_pw_editing);
    EXPECT_STREQ(m->password_display, "ABCD");
    click(draw, [&] { return last.GetCenter(); });  // "Edit"
    ASSERT_TRUE(s_pw_editing);
    safe_copy(s_pw_buf, "WXYZ");
    click(draw, [&] { return ImVec2(last.Min.x - theme.space_sm - 42.0f, last.GetCenter().y); });  // "Save"
    EXPECT_FALSE(s_pw_editing);
    EXPECT_STREQ(m->password_display, "WXYZ");
}

TEST_F(SaveRowFixture, RomPatchClearIsDisabledWithoutAPatch) {
    m->offers_rom_patch = true;
    // Sweeps the pointer down the column of "Clear" (the box's last 70 px before its padding) and
    // reports whether a disabled or an enabled item was met there.
    auto sweep = [&](bool* disabled, bool* enabled) {
        *disabled = *enabled = false;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Steps of 3 pixels cannot jump over a button 28 high.
        for (float dy = 0.0f; dy < 90.0f; dy += 3.0f) {
            // Each step draws twice: once to learn where the box is, once with the pointer placed
            // over it.
            frame.next();
            ImGui::SetCursorPos(ImVec2(0, 0));
            draw_rom_patch(m.get(), &theme);
            ImGuiWindow* box = nullptr;
            // ImGui builds a child window's name from its parent's name and its own label, so the
            // box is found by a part of the name.
            for (ImGuiWindow* w : g.Windows)
                if (std::strstr(w->Name, "##rom_patch")) box = w;
            if (!box) continue;
            // 35 is half the width of "Clear".
            const float x = box->Pos.x + box->Size.x - box->WindowPadding.x - 35.0f;
            ImGui::GetIO().MousePos = ImVec2(x, box->Pos.y + dy);
            frame.next();
            ImGui::SetCursorPos(ImVec2(0, 0));
            draw_rom_patch(m.get(), &theme);
            if (g.HoveredIdDisabled) *disabled = true;
            if (g.HoveredId != 0 && !g.HoveredIdDisabled) *enabled = true;  // disabled items set it too
        }
    };
    bool disabled = false, enabled = false;
    sweep(&disabled, &enabled);
    EXPECT_TRUE(disabled);
    EXPECT_FALSE(enabled);
    // With a path set, the same column must now meet an enabled button and no disabled one.
    safe_copy(m->settings.rom_patch_path, "/p/fix.ips");
    sweep(&disabled, &enabled);
    EXPECT_FALSE(disabled);
    EXPECT_TRUE(enabled);
}

TEST(SaveRowCallbacks, PickedPathsReachTheModelAndCancelsChangeNothing) {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    safe_copy(m->status_text, "Choose the build tools.");
    toolchain_pick_callback(m.get())(nullptr);
    EXPECT_STREQ(m->status_text, "Choose the build tools.");
    toolchain_pick_callback(m.get())("/t/tools.zip");
    EXPECT_STREQ(m->toolchain_zip_path, "/t/tools.zip");
    EXPECT_STREQ(m->status_text, "");
    toolchain_pick_callback(m.get())(std::string(700, 'p').c_str());
    // 700 characters are cut to 511 plus the terminator.
    EXPECT_EQ(std::strlen(m->toolchain_zip_path), 511u);

    // Hosting without the supported disc only explains why, on the netplay status line.
    safe_copy(m->disc_note, "This disc is not the supported release.");
    // The zeroed model does not offer netplay, so the disc check refuses and the action stops
    // before it looks at the name.
    footer_host_action(m.get());
    EXPECT_STREQ(m->np_status, "This disc is not the supported release.");
    m->disc_note[0] = '\0';
    footer_host_action(m.get());
    EXPECT_STREQ(m->np_status, "Mount the supported .cue dump before hosting.");
    EXPECT_FALSE(m->np_host_modal_open);
    EXPECT_FALSE(m->np_name_modal_open);
}

// With the disc netplay accepts: a player without a name is asked for one first; a named one gets
// the host dialog, for LAN / Direct IP without the lobby server, with the default lobby name.
TEST(SaveRowCallbacks, FooterHostActionAsksForANameThenOpensTheHostDialog) {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->netplay_offered = true;  // no disc profile: the disc needs no check
    footer_host_action(m.get());
    EXPECT_TRUE(m->np_name_modal_open);
    EXPECT_FALSE(m->np_host_modal_open);
    EXPECT_STREQ(m->np_status, "");

    m->np_name_modal_open = false;
    safe_copy(m->netplay_player_name, "Ann");
    m->np_mode = 1;
    footer_host_action(m.get());
    EXPECT_FALSE(m->np_name_modal_open);
    EXPECT_TRUE(m->np_host_modal_open);
    EXPECT_TRUE(m->np_host_lan_only);
    EXPECT_STREQ(m->np_host_lobby_name, "Ann's Lobby");

    // A lobby name already given stays; another lobby type is not LAN only.
    m->np_host_modal_open = false;
    safe_copy(m->np_host_lobby_name, "Den");
    // The host action does not look at how np_connect_and_list went, so the dialog opens either
    // way.
    m->np_mode = 2;
    footer_host_action(m.get());
    EXPECT_TRUE(m->np_host_modal_open);
    EXPECT_FALSE(m->np_host_lan_only);
    EXPECT_STREQ(m->np_host_lobby_name, "Den");
}

}  // namespace
