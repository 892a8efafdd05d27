// The display panel over the session's own game descriptions: the launcher's and the in-game
// menu's both hide the linear-filtering switch, which no part of this program reads, in the full
// layout the description gives and in the compact one.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/psx_menu_host.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/test/startup_test_util.h"

TEST(LauncherDisplayHost, TheGameDescriptionsHideTheLinearFilteringRow) {
    halcyne_test::ProgramDir p("lm_display_host");
    g_lnch_argv0 = p.exe.string();
    ae_rui_set_sidecar_paths(p.exe.c_str());
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    std::memset(&game, 0, sizeof game);
    std::memset(&settings, 0, sizeof settings);
    ae_fill_psx_launcher_game_info(&game, "Ostrevan", "NTSC-U", 2, 0, 0, 0, 1, nullptr, 0);
    EXPECT_EQ(game.hide_linear_filter, 1);
    RecompLauncherCGameInfo menu;
    std::memset(&menu, 0, sizeof menu);
    g_menu_host.launcher_game_info(&menu);
    EXPECT_EQ(menu.hide_linear_filter, 1) << "the in-game menu's description";

    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    LauncherImguiFrame frame(1280, 900);
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &game, nullptr);
    ASSERT_TRUE(m->hide_linear_filter);
    ASSERT_TRUE(display_full_layout(m.get()));
    std::string text = frame.text_of([&] { panel_video_draw(m.get(), &theme); });
    EXPECT_NE(text.find("Window size"), std::string::npos) << text;
    EXPECT_EQ(text.find("Linear filtering"), std::string::npos) << text;

    // The compact layout leaves the row out as well.
    m->offers_window_size = m->offers_renderer_choice = false;
    ASSERT_FALSE(display_full_layout(m.get()));
    text = frame.text_of([&] { panel_video_draw(m.get(), &theme); });
    EXPECT_NE(text.find("Window scale"), std::string::npos) << text;
    EXPECT_EQ(text.find("Linear filtering"), std::string::npos) << text;
    g_th = nullptr;
}
