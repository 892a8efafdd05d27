// The memory card manager where the launcher uses it: the saves panel's entry and the frame loop's
// close interception and file dialog run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/card_manager.h"
#include "launcher/launcher_backend.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/card_service_test_util.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_imgui_text_reader.h"
#include "launcher/test/launcher_panel_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;
using card_manager_ui::g_state;

namespace {

constexpr const char* k_cml_entry = "Open Memory Card Manager";

// A launcher model made from a game description that carries `api` (as a host would hand it).
std::unique_ptr<LauncherModel> cml_model(const RecompCardApi* api, bool running = false) {
    auto m = launcher_test_model("Card Game", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings& s) {
        g.card_api = api;
        g.game_running = running;
        g.memcard_slots = 2;
        std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", "/cards/a.mcd");
        std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", "/cards/b.mcd");
    });
    m->profile = &kSystemProfilePsx;
    return m;
}

void cml_service() {
    card_test_reset();
    card_manager_ui::shutdown();
    card_test_service().card_files["/cards/a.mcd"] = card_test_saves("a", 3);
    card_test_service().card_files["/cards/b.mcd"] = card_test_saves("b", 1);
}

struct CmlPanel {
    explicit CmlPanel(LauncherModel* model) : m(model), theme(launcher_theme_for_platform("psx")), frame(1280, 900) {
        g_th = &theme;
    }
    ~CmlPanel() { g_th = nullptr; }
    std::string draw(int frames = 1) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            PanelTextLog log;
            panel_save_draw(m, &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    ImGuiID entry() { return launcher_probe_id(panel_test_window("test"), k_cml_entry); }
    LauncherModel* m;
    LauncherTheme theme;
    LauncherImguiFrame frame;
};

}  // namespace

// The entry shows only for a version-1 table, copied from the game description into the model.
TEST(CardManagerEntry, OnlyForAVersionOneTable) {
    cml_service();
    struct Case {
        const char* what;
        const RecompCardApi* api;
        bool shown;
    };
    const Case cases[] = {
        {"this edition's host: no table", nullptr, false},
        {"version 2", card_test_api(2), false},
        {"version 1", card_test_api(1), true},
    };
    for (const Case& c : cases) {
        auto m = cml_model(c.api);
        EXPECT_EQ(m->card_api, c.api) << c.what;
        CmlPanel panel(m.get());
        EXPECT_EQ(panel.draw(2).find(k_cml_entry) != std::string::npos, c.shown) << c.what;
    }
    EXPECT_EQ(card_test_service().creates, 0);
}

// Pressing the entry opens the manager over both slots' cards; over a running game it is disabled
// with its reason as a tooltip, and a press does nothing.
TEST(CardManagerEntry, PressOpensUnlessTheGameRuns) {
    for (bool running : {true, false}) {
        cml_service();
        auto m = cml_model(card_test_api(), running);
        CmlPanel panel(m.get());
        panel.draw(2);
        panel_test_press(panel.entry());
        panel.draw(2);
        EXPECT_EQ(g_state.open, !running);
        EXPECT_EQ(card_test_service().creates, running ? 0 : 1);
        if (!running) {
            EXPECT_TRUE(g_state.cards[0].loaded && g_state.cards[1].loaded);
            EXPECT_EQ(g_state.cards[0].card.saves.size(), 3u);
            continue;
        }
        ASSERT_TRUE(panel_test_hover(panel_test_window("test"), panel.entry(), [&] { panel.draw(); }));
        panel.draw(40);
        EXPECT_NE(panel_test_tooltip(), nullptr) << "Close the game before editing memory cards.";
    }
    card_manager_ui::shutdown();
}

namespace {

// The file dialog of the loop test: answers every request with a card path, counting them.
int s_cml_dialogs = 0;
cardpicker::DialogAnswer cml_dialog(const cardpicker::DialogAsk&) {
    ++s_cml_dialogs;
    cardpicker::DialogAnswer a;
    a.status = cardpicker::DialogStatus::chosen;
    a.path = "/cards/a.mcd";
    return a;
}

void cml_push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

struct CmlLoopEnv {
    explicit CmlLoopEnv(const char* frames) {
        ::setenv("LNG_SMOKE_FRAMES", frames, 1);
        ::setenv("LNG_TEST_HIDDEN", "1", 1);
        psx_env_reset_for_tests();
        launcher_platform_set_quit_sdl(1);
        card_manager_ui::set_dialog(cml_dialog);
        s_cml_dialogs = 0;
    }
    ~CmlLoopEnv() {
        card_manager_ui::set_dialog(nullptr);
        ::unsetenv("LNG_SMOKE_FRAMES");
        ::unsetenv("LNG_TEST_HIDDEN");
        psx_env_reset_for_tests();
    }
};

}  // namespace

// Closing the launcher window with two unsaved drafts: the close is withdrawn and the manager asks
// for slot 0, then slot 1; once both are settled the loop closes the window itself. Each step runs
// as a file dialog callback after a presented frame, the first one closing the window.
TEST(CardManagerLoop, CloseWithUnsavedDraftsAsksFirst) {
    cml_service();
    CmlLoopEnv env("200");
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "cards", 640, 480)) << "xvfb-run";
    auto m = cml_model(card_test_api());
    card_manager_ui::open_manager(m.get());
    ASSERT_TRUE(g_state.open);
    card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0);
    card_manager_ui::copy_entry({0, 0, g_state.cards[0].revision}, 1);
    ASSERT_TRUE(g_state.cards[0].dirty && g_state.cards[1].dirty);
    g_state.open = false;

    int step = 0;
    std::string seen;
    std::function<void(const fs::path&)> next = [&](const fs::path&) {
        ++step;
        if (step == 1) {
            cml_push_quit();
        } else if (g_state.guard.kind == 4) {
            seen += "ask slot " + std::to_string(g_state.guard.card) + (g_state.open ? " open;" : ";");
            card_manager_ui::command(RECOMP_CARD_OP_DISCARD, g_state.guard.card, 0, 0, "", true,
                                     card_manager_ui::k_current_revision);
            card_manager_ui::continue_guard();
        }
        if (!g_state.exit_ready) card_manager_ui::pick(cardpicker::open_card, "", next);
    };
    card_manager_ui::pick(cardpicker::open_card, "", next);
    LauncherTheme theme = launcher_theme_for_platform("psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    EXPECT_EQ(seen, "ask slot 0 open;ask slot 1 open;");
    EXPECT_LT(launcher_loop_frames_presented(), 200) << "closed by the manager, not the frame limit";
    EXPECT_EQ(card_test_service().destroys, 1) << "the loop's teardown ends the service";
    EXPECT_FALSE(g_state.exit_ready);
    launcher_platform_close(&p);
}

// A close with clean drafts is not held up.
TEST(CardManagerLoop, CleanDraftsCloseAtOnce) {
    cml_service();
    CmlLoopEnv env("200");
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "cards", 640, 480)) << "xvfb-run";
    auto m = cml_model(card_test_api());
    card_manager_ui::open_manager(m.get());
    card_manager_ui::pick(cardpicker::open_card, "", [](const fs::path&) { cml_push_quit(); });
    LauncherTheme theme = launcher_theme_for_platform("psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    EXPECT_LE(launcher_loop_frames_presented(), 3);
    EXPECT_EQ(g_state.guard.kind, 0);
    launcher_platform_close(&p);
}

namespace {

// A background launch preparation that lasts until the loop has presented some frames, noting
// how many file dialogs had run by then.
std::atomic<int> s_cml_dialogs_during_prep{-1};
int cml_prep_prepare(void*, const char*) { return 0; }
uint64_t cml_prep_revision(void*) { return 1; }
int cml_prep_commit(void*, const char*) {
    const long long until = launcher_loop_frames_presented() + 6;
    while (launcher_loop_frames_presented() < until) SDL_Delay(1);
    s_cml_dialogs_during_prep = s_cml_dialogs;
    return 1;
}

}  // namespace

// The file dialog waits while a launch is being prepared and runs once that is over.
TEST(CardManagerLoop, NoDialogWhileALaunchIsPrepared) {
    cml_service();
    CmlLoopEnv env("40");
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "cards", 640, 480)) << "xvfb-run";
    auto m = cml_model(card_test_api());
    RecompLauncherCModProvider provider{};
    provider.commit = cml_prep_commit;
    provider.preparation_supported = 1;
    provider.unused_31 = reinterpret_cast<const void*>(&cml_prep_prepare);
    provider.unused_32 = reinterpret_cast<const void*>(&cml_prep_revision);
    m->mod_provider = &provider;
    m->media_loaded = true;
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/discs/prep.cue");
    card_manager_ui::open_manager(m.get());
    card_manager_ui::pick(cardpicker::import_save, "", [](const fs::path&) {});
    s_cml_dialogs_during_prep = -1;
    LauncherTheme theme = launcher_theme_for_platform("psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    EXPECT_EQ(s_cml_dialogs_during_prep.load(), 0) << "no dialog while the preparation ran";
    EXPECT_EQ(s_cml_dialogs, 1) << "the request ran after it";
    launcher_platform_close(&p);
}

namespace {

// The ids the button labelled `label` that the last frame drew at `at` may have: one per window
// there, innermost first (the entry is drawn under no id scope of its own, but a panel still
// growing into place may overlap it).
std::vector<ImGuiID> cml_ids_at(ImVec2 at, const char* label) {
    std::vector<std::pair<int, ImGuiID>> found;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->WasActive || !w->Rect().Contains(at)) continue;
        int depth = 0;
        for (ImGuiWindow* p = w->ParentWindow; p; p = p->ParentWindow) ++depth;
        found.emplace_back(-depth, ImHashStr(label, 0, w->ID));
    }
    std::sort(found.begin(), found.end());
    std::vector<ImGuiID> ids;
    for (const auto& f : found) ids.push_back(f.second);
    return ids;
}

}  // namespace

// The whole launcher over a game description that carries the card service: the dashboard's saves
// panel shows the entry, a click on it opens the manager over both cards, and without the table the
// entry is not there. The steps run after presented frames (as file dialog callbacks), reading the
// frame's texts back from its draw data.
TEST(CardManagerLoop, DashboardEntryOpensTheManager) {
    for (bool with_service : {true, false}) {
        cml_service();
        // Opening the manager drops the pending dialog (and with it these steps): the frame limit
        // ends that run.
        CmlLoopEnv env("30");
        LauncherPlatform p{};
        ASSERT_TRUE(launcher_platform_open(&p, "cards", 1280, 860)) << "xvfb-run";
        auto m = cml_model(with_service ? card_test_api() : nullptr);
        int frames = 0;
        bool found = false;
        std::vector<ImGuiID> ids;
        std::string texts;
        std::function<void(const fs::path&)> step = [&](const fs::path&) {
            ++frames;
            if (frames > 20) return;
            if (!ids.empty()) {
                // A press lands in the next frame; one candidate a frame until the manager opens.
                ImGui::ActivateItem(ids.front());
                ids.erase(ids.begin());
            } else if (!found && frames > 4) {
                texts.clear();
                for (const ImguiTextRun& r : imgui_text_runs()) {
                    texts += r.text + "|";
                    if (r.text == k_cml_entry && !found) {
                        found = true;
                        ids = cml_ids_at(r.centre(), k_cml_entry);
                    }
                }
            }
            card_manager_ui::pick(cardpicker::open_card, "", step);
        };
        card_manager_ui::pick(cardpicker::open_card, "", step);
        LauncherTheme theme = launcher_theme_for_platform("psx");
        EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
        EXPECT_EQ(found, with_service) << texts;
        EXPECT_EQ(g_state.open, false) << "the loop's teardown shut the manager";
        EXPECT_EQ(card_test_service().creates, with_service ? 1 : 0);
        if (with_service) {
            ASSERT_EQ(card_test_service().requests.size(), 2u);
            EXPECT_EQ(card_test_service().requests[0].path, "/cards/a.mcd");
            EXPECT_EQ(card_test_service().requests[1].path, "/cards/b.mcd");
            EXPECT_EQ(card_test_service().destroys, 1);
        }
        launcher_platform_close(&p);
    }
}
