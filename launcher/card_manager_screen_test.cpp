// The memory card manager in the whole launcher, in a window: opened from the dashboard's saves
// panel over a game description that carries the test card service, both cards side by side,
// read back from a screenshot the launcher's script takes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/card_manager.h"
#include "launcher/launcher_backend.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/card_service_test_util.h"
#include "launcher/test/launcher_imgui_text_reader.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;
using card_manager_ui::g_state;

namespace {

constexpr u32 k_cms_magenta = 0xFFFF00FFu;  // frame 0 of the icon (ImGui's packing: A B G R)
constexpr u32 k_cms_cyan = 0xFFFFFF00u;     // frame 1

// A 16 x 16 checkerboard of one colour on transparent pixels, for both icon frames.
std::vector<u32> cms_icon() {
    std::vector<u32> px(512, 0);
    for (int f = 0; f < 2; ++f)
        for (int p = 0; p < 256; ++p)
            if ((p % 16 + p / 16) % 2 == 0) px[f * 256 + p] = f == 0 ? k_cms_magenta : k_cms_cyan;
    return px;
}

// The steps run as answers of this file dialog.
cardpicker::DialogAnswer cms_dialog(const cardpicker::DialogAsk&) {
    cardpicker::DialogAnswer a;
    a.status = cardpicker::DialogStatus::chosen;
    a.path = "/cards/a.mcd";
    return a;
}

struct CmsEnv {
    fs::path dir;
    explicit CmsEnv(const std::string& script) {
        dir = fs::temp_directory_path() / ("card_screen_" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string full = "wait:60;shot:" + (dir / "manager.png").string() + ";" + script + "quit";
        ::setenv("LNG_SCRIPT", full.c_str(), 1);
        ::setenv("LNG_SMOKE_FRAMES", "400", 1);
        ::setenv("LNG_TEST_HIDDEN", "1", 1);
        psx_env_reset_for_tests();
        launcher_platform_set_quit_sdl(1);
        card_manager_ui::set_dialog(cms_dialog);
    }
    ~CmsEnv() {
        card_manager_ui::set_dialog(nullptr);
        ::unsetenv("LNG_SCRIPT");
        ::unsetenv("LNG_SMOKE_FRAMES");
        ::unsetenv("LNG_TEST_HIDDEN");
        psx_env_reset_for_tests();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

struct CmsShot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool load(const fs::path& path) {
        int n = 0;
        unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!px) return false;
        rgb.assign(px, px + static_cast<size_t>(w) * h * 3);
        stbi_image_free(px);
        return true;
    }
    u32 at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (u32{p[0]} << 16) | (u32{p[1]} << 8) | p[2];
    }
};

// ImGui's packed colour as 0xRRGGBB.
u32 cms_rgb(u32 packed) { return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF); }

}  // namespace

// The dashboard's entry opens the manager; the screenshot shows the icon's 2 x 2 cells in the
// first pane's save rows and the used blocks of both cards, three on the left and two on the right.
TEST(CardManagerScreen, BothCardsWithIconsAndBlocks) {
    card_test_reset();
    card_manager_ui::shutdown();
    TestCardService& svc = card_test_service();
    svc.card_files["/cards/a.mcd"] = card_test_saves("a", 3, 2);
    svc.card_files["/cards/b.mcd"] = card_test_saves("b", 2, 2);
    for (TestCardSave& s : svc.card_files["/cards/a.mcd"]) s.icon = cms_icon();
    CmsEnv env("");
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "cards", 1280, 860)) << "xvfb-run";
    auto m = launcher_test_model("Card Game", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings& s) {
        g.card_api = card_test_api();
        g.memcard_slots = 2;
        std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", "/cards/a.mcd");
        std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", "/cards/b.mcd");
    });
    m->profile = &kSystemProfilePsx;

    // Steps after presented frames (as file dialog callbacks): find the entry, press it. Opening
    // the manager drops the pending step; the script takes the picture later.
    int frames = 0;
    std::vector<ImGuiID> ids;
    std::function<void(const fs::path&)> step = [&](const fs::path&) {
        if (++frames > 40) return;
        if (!ids.empty()) {
            ImGui::ActivateItem(ids.front());
            ids.erase(ids.begin());
        } else if (frames > 4) {
            for (const ImguiTextRun& r : imgui_text_runs()) {
                if (r.text != "Open Memory Card Manager") continue;
                for (ImGuiWindow* w : GImGui->Windows)
                    if (w->WasActive && w->Rect().Contains(r.centre())) ids.push_back(ImHashStr(r.text.c_str(), 0, w->ID));
                std::reverse(ids.begin(), ids.end());
                break;
            }
        }
        card_manager_ui::pick(cardpicker::open_card, "", step);
    };
    card_manager_ui::pick(cardpicker::open_card, "", step);
    LauncherTheme theme = launcher_theme_for_platform("psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    launcher_platform_close(&p);
    ASSERT_EQ(svc.creates, 1) << "the entry opened the manager";

    CmsShot shot;
    ASSERT_TRUE(shot.load(env.dir / "manager.png"));
    // The used blocks: on the scanline through the first used cell, runs of the block colour.
    const u32 used = cms_rgb(0xFF82A03Cu);
    int first_y = -1;
    for (int y = 0; y < shot.h && first_y < 0; ++y)
        for (int x = 0; x < shot.w; ++x)
            if (shot.at(x, y) == used) {
                first_y = y;
                break;
            }
    ASSERT_GE(first_y, 0) << "no used block in the picture";
    const int row = first_y + 3;
    std::vector<int> starts;
    for (int x = 0; x < shot.w; ++x)
        if (shot.at(x, row) == used && shot.at(x - 1, row) != used) starts.push_back(x);
    ASSERT_EQ(starts.size(), 5u) << "three used blocks on card 1, two on card 2";
    EXPECT_LT(starts[2], shot.w / 2);
    EXPECT_GT(starts[3], shot.w / 2);
    EXPECT_EQ(starts[1] - starts[0], starts[2] - starts[1]) << "neighbouring cells";
    EXPECT_EQ(starts[4] - starts[3], starts[1] - starts[0]);

    // The icon: its first coloured pixel starts a checkerboard of 2 x 2 cells (scaled alike),
    // below the block map and in the left pane.
    int ix = -1, iy = -1;
    u32 colour = 0;
    for (int y = 0; y < shot.h && ix < 0; ++y)
        for (int x = 0; x < shot.w; ++x) {
            const u32 c = shot.at(x, y);
            if (c == cms_rgb(k_cms_magenta) || c == cms_rgb(k_cms_cyan)) {
                ix = x;
                iy = y;
                colour = c;
                break;
            }
        }
    ASSERT_GE(ix, 0) << "no icon in the picture";
    EXPECT_GT(iy, first_y);
    EXPECT_LT(ix, starts[3]);
    int cell = 0;
    while (shot.at(ix + cell, iy) == colour) ++cell;
    ASSERT_EQ(cell % 2, 0) << "whole 2 x 2 cells";
    const int k = cell / 2;  // pixels per logical pixel
    int wrong = 0;
    for (int cy = 0; cy < 16; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            const bool on = (cx + cy) % 2 == 0;
            const u32 c = shot.at(ix + cx * cell + k, iy + cy * cell + k);
            wrong += (c == colour) != on;
        }
    EXPECT_EQ(wrong, 0) << "the icon's cells at " << ix << "," << iy << ", " << cell << " pixels each";
}

namespace {

// The ids the label `text` drawn at `at` may have: one per window there, the front one first.
std::vector<ImGuiID> cms_ids_at(ImVec2 at, const char* text) {
    std::vector<ImGuiID> ids;
    for (int i = GImGui->Windows.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = GImGui->Windows[i];
        if (w->WasActive && w->Rect().Contains(at)) ids.push_back(ImHashStr(text, 0, w->ID));
    }
    return ids;
}

void cms_push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

// A person in the whole launcher: a draft changed, Save Card, the confirmation's Save writes it;
// changed again, closing the launcher window asks about the unsaved card first, and Discard
// Changes lets the window close. Each press lands through the loop's own frames.
TEST(CardManagerScreen, SaveBehindTheConfirmationAndAskBeforeClosing) {
    card_test_reset();
    card_manager_ui::shutdown();
    TestCardService& svc = card_test_service();
    svc.card_files["/cards/a.mcd"] = card_test_saves("a", 2);
    svc.card_files["/cards/b.mcd"] = card_test_saves("b", 1);
    CmsEnv env("wait:600;");
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "cards", 1280, 860)) << "xvfb-run";
    auto m = launcher_test_model("Card Game", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings& s) {
        g.card_api = card_test_api();
        g.memcard_slots = 2;
        std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", "/cards/a.mcd");
        std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", "/cards/b.mcd");
    });
    m->profile = &kSystemProfilePsx;
    card_manager_ui::open_manager(m.get());
    ASSERT_TRUE(g_state.open);

    // One stage after another; a stage presses its label (the leftmost when there are two) until
    // its effect shows.
    int stage = 0, frames = 0;
    std::vector<ImGuiID> ids;
    std::string seen;
    auto press = [&](const char* label) {
        if (ids.empty()) {
            const ImguiTextRun* best = nullptr;
            for (const ImguiTextRun& r : imgui_text_runs())
                if (r.text == label && (!best || r.min.x < best->min.x)) best = &r;
            if (best) ids = cms_ids_at(best->centre(), label);
        }
        if (!ids.empty()) {
            ImGui::ActivateItem(ids.front());
            ids.erase(ids.begin());
        }
    };
    auto has = [](const char* text) {
        for (const ImguiTextRun& r : imgui_text_runs())
            if (r.text == text) return true;
        return false;
    };
    auto advance = [&] {
        ++stage;
        ids.clear();
    };
    std::function<void(const fs::path&)> step = [&](const fs::path&) {
        if (++frames > 300) return;
        switch (stage) {
            case 0:
                if (frames > 5) {
                    card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0);
                    advance();
                }
                break;
            case 1:
                if (g_state.save_prompt.open) advance();
                else press("Save Card");
                break;
            case 2:
                if (has("Save Memory Card 1?")) advance();
                break;
            case 3:
                if (!g_state.save_prompt.open) {
                    seen += g_state.notice + ";";
                    card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0);
                    cms_push_quit();
                    advance();
                } else {
                    press("Save");
                }
                break;
            case 4:
                if (has("Memory Card 1 has unsaved changes.")) {
                    seen += "asked;";
                    advance();
                }
                break;
            case 5:
                if (!g_state.cards[0].dirty) advance();
                else press("Discard Changes");
                break;
            default: break;
        }
        if (!g_state.exit_ready) card_manager_ui::pick(cardpicker::open_card, "", step);
    };
    card_manager_ui::set_dialog(cms_dialog);
    card_manager_ui::pick(cardpicker::open_card, "", step);
    LauncherTheme theme = launcher_theme_for_platform("psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    launcher_platform_close(&p);
    EXPECT_EQ(seen, "Memory Card 1 saved. Backups verified.;asked;") << "stage " << stage;
    EXPECT_EQ(stage, 6);
    size_t saves = 0, discards = 0;
    for (const TestCardRequest& r : svc.requests) {
        saves += r.op == RECOMP_CARD_OP_SAVE;
        discards += r.op == RECOMP_CARD_OP_DISCARD;
    }
    EXPECT_EQ(saves, 1u);
    EXPECT_EQ(discards, 1u);
    EXPECT_EQ(svc.card_files["/cards/a.mcd"].size(), 3u) << "the confirmed save reached the file";
    EXPECT_LT(launcher_loop_frames_presented(), 300) << "closed by the manager, not the frame limit";
}
