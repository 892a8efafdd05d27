/*
 * Checks the panel table, the lookup that joins it with a page's list, and the PlayStation's lists
 * under changing model flags. The tests set those flags directly on a LauncherModel and draw
 * nothing.
 */
#include "launcher/launcher_panels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"

namespace {

// Keeps the list's order, so a comparison with the result checks the order of the panels as well
// as which ones pass.
std::vector<std::string> panels_test_shown(const char* const* list, const LauncherModel* m) {
    std::vector<std::string> shown;
    for (const char* const* p = list; *p; ++p)
        if (find_composed(list, *p, m)) shown.emplace_back(*p);
    return shown;
}

TEST(LauncherPanels, RegistryRowsAndPlainInterface) {
    const std::vector<std::string> ids = {"game",  "controller", "identity", "save",  "tpak",    "video",
                                          "audio", "input",      "system",   "solar", "hotkeys", "controller_config"};
    size_t n = 0;
    for (const LauncherPanel* p = launcher_panels_all(); p->id; ++p, ++n) {
        // Stops the test before ids[n] could run past the end if the table had more rows than
        // expected.
        ASSERT_LT(n, ids.size());
        // One side is a std::string, so this compares text and not pointers.
        EXPECT_EQ(p->id, ids[n]);
        EXPECT_NE(p->draw, nullptr);
    }
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(launcher_panel_find("system")->slot, 1);
    EXPECT_EQ(launcher_panel_find("hotkeys")->slot, 2);
    EXPECT_EQ(launcher_panel_find("controller_config")->page, 2);
    EXPECT_EQ(launcher_panel_find("System"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_available(nullptr, nullptr), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("video"), nullptr), 1);
    // The system panel's test refuses a null model, while video above has no test to ask.
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("system"), nullptr), 0);
    EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
}

TEST(LauncherPanels, PlayStationPagesFollowTheProfileAndTheBios) {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    // The system panel depends on this flag and on bios_not_applicable, which the later steps
    // change one at a time.
    m->bios_applies = true;
    EXPECT_EQ(panels_test_shown(kPanelsDashboardPsx, m.get()), (std::vector<std::string>{"game", "controller", "save"}));
    EXPECT_EQ(panels_test_shown(kPanelsSettingsPsx, m.get()),
              (std::vector<std::string>{"video", "audio", "system", "hotkeys"}));
    m->player_count = 4;  // the multitap row makes the input panel available
    EXPECT_EQ(panels_test_shown(kPanelsSettingsPsx, m.get()),
              (std::vector<std::string>{"video", "audio", "input", "system", "hotkeys"}));
    // The built-in BIOS chosen, or a game without a BIOS choice: no system panel.
    m->bios_not_applicable = true;
    EXPECT_EQ(find_composed(kPanelsSettingsPsx, "system", m.get()), nullptr);
    // Put back first, so that the next refusal comes from bios_applies alone.
    m->bios_not_applicable = false;
    m->bios_applies = false;
    EXPECT_EQ(find_composed(kPanelsSettingsPsx, "system", m.get()), nullptr);
    EXPECT_EQ(panels_test_shown(kPanelsControllerCommon, m.get()), (std::vector<std::string>{"controller_config"}));
}

TEST(LauncherPanels, FindComposedNeedsBothListAndRegistry) {
    auto m = std::make_unique<LauncherModel>();
    // The null in the middle ends the list early. "audio" is a registered panel without a test, so
    // only its place after that null can keep it from being found.
    static const char* const list[] = {"video", "mystery", "", nullptr, "audio"};
    EXPECT_NE(find_composed(list, "video", m.get()), nullptr);
    EXPECT_EQ(find_composed(list, "mystery", m.get()), nullptr);  // listed, not registered
    EXPECT_EQ(find_composed(list, "hotkeys", m.get()), nullptr);  // registered, not listed
    EXPECT_EQ(find_composed(list, "", m.get()), nullptr);
    EXPECT_EQ(find_composed(list, "audio", m.get()), nullptr);  // after the list's end
    EXPECT_EQ(find_composed(list, "Video", m.get()), nullptr);
    EXPECT_EQ(find_composed(nullptr, "video", m.get()), nullptr);
}

}  // namespace
