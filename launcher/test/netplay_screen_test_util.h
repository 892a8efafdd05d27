// A screen of the netplay views in a renderer-less ImGui context over the fake host: one window a
// frame drawing `draw`, the frame's texts read back from ImGui's log, clicks through the mouse over
// two frames. The scratch folder holds the moderation list.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/netplay_view.h"
#include "launcher/recomp_moderation.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "launcher/test/netplay_fake_host_test_util.h"

inline bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The scratch folder is the working folder (the settings file lives there) and holds the
// moderation list.
struct NpScreen {
    explicit NpScreen(int players = 2, float width = 1280, float height = 800)
        : imgui(width, height), theme(launcher_theme_for_platform("psx")) {
        np_view_reset_for_tests();
        recomp_moderation_load(scratch.dir.c_str());
        host.texts["lobby_server_address"] = "ws://lobby.example:8765";
        m = netplay_test_model(&host.table, players);
        safe_copy(m->netplay_player_name, "Ann");
        host.calls.clear();
    }
    ~NpScreen() { np_view_reset_for_tests(); }

    // One frame; the texts ImGui logged (to a file: a popup's end finishes the log, and a
    // buffer would be emptied with it).
    std::string frame() {
        const std::string log = (scratch.dir / "frame.txt").string();
        std::error_code ec;
        std::filesystem::remove(log, ec);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::LogToFile(-1, log.c_str());
        draw();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::EndFrame();
        return SetupScratch::read(log);
    }
    void mouse(float x, float y, bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }
    // Finds the item `id` of the window named `window` under the mouse and clicks it.
    bool click_id(const char* window, ImGuiID id) {
        frame();
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return false;
        const ImRect r = w->Rect();
        for (float y = r.Min.y + 2; y < r.Max.y; y += step_y)
            for (float x = r.Min.x + 2; x < r.Max.x; x += step_x) {
                mouse(x, y);
                frame();
                if (GImGui->HoveredId != id) continue;
                mouse(x, y, true);
                frame();
                mouse(x, y);
                frame();
                mouse(-100, -100);
                return true;
            }
        return false;
    }
    // The mouse position over the item `label` (under `scope`) of `window`.
    bool find(const char* window, const char* label, const char* scope, ImVec2* at) {
        frame();
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return false;
        return find_id(window, ImHashStr(label, 0, scope ? ImHashStr(scope, 0, w->ID) : w->ID), at);
    }
    // The mouse position over the item `id` of `window`.
    bool find_id(const char* window, ImGuiID id, ImVec2* at) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return false;
        const ImRect r = w->Rect();
        for (float y = r.Min.y + 2; y < r.Max.y; y += step_y)
            for (float x = r.Min.x + 2; x < r.Max.x; x += step_x) {
                mouse(x, y);
                frame();
                if (GImGui->HoveredId != id) continue;
                *at = ImVec2(x, y);
                mouse(-100, -100);
                frame();
                return true;
            }
        return false;
    }
    bool click(const char* window, const char* label, const char* scope = nullptr) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) {
            frame();
            frame();
            w = ImGui::FindWindowByName(window);
        }
        if (!w) return false;
        const ImGuiID seed = scope ? ImHashStr(scope, 0, w->ID) : w->ID;
        return click_id(window, ImHashStr(label, 0, seed));
    }
    void make_disc_ready() {
        m->media_loaded = true;
        safe_copy(m->media_path, "/games/game.cue");
        safe_copy(m->media_size_text, "600 MB");
        m->disc_verdict = 1;
        m->disc_netplay_ok = 1;
        safe_copy(m->disc_toc_fingerprint, "abc");
        m->bios_applies = false;
    }

    float step_x = 6.0f, step_y = 4.0f;
    SetupScratch scratch;
    LauncherImguiContext imgui;
    LauncherTheme theme;
    FakeNetplayHost host;
    std::unique_ptr<LauncherModel> m;
    std::function<void()> draw = [this] { draw_netplay(m.get(), &theme); };
};
