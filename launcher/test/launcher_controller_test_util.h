// The controller screens' and capture's tests: a PlayStation model over the real binding stores in
// a scratch folder (keybinds.ini, input.ini, config.ini), and a headless ImGui context whose
// frames are rendered so their texts can be read back.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_imgui_text_reader.h"
#include "launcher/test/launcher_setup_test_util.h"

inline constexpr char k_ctl_guid_a[] = "030000005e040000ea02000001000000";
inline constexpr char k_ctl_guid_b[] = "030000004c050000cc09000011010000";
inline constexpr char k_ctl_guid_c[] = "03000000de280000ff11000001000000";

struct ControllerFixture {
    ControllerFixture() {
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        keybinds = (scratch.dir / "keybinds.ini").string();
        config = scratch.text_file("config.ini", "[KeyMap]\n");
        m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfilePsx;
        m->player_count = 2;
        m->offers_pad_mode = m->analog_allowed = true;
        for (int p = 0; p < 8; ++p) m->settings.input_source[p] = p == 0 ? 1 : 0;
        launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    }
    ~ControllerFixture() {
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
    }
    std::string ini() const { return (scratch.dir / "input.ini").string(); }
    std::string keybinds_text() const { return SetupScratch::read(keybinds); }
    std::string input_text() const { return SetupScratch::read(ini()); }
    std::string config_text() const { return SetupScratch::read(config); }
    // Makes player `p` (0-based) a gamepad player; `id` is the pad's id as in g_pads (0: unplugged).
    void pad_player(int p, const char* guid, const char* name, u32 id) {
        launcher_model_set_source(m.get(), p, 2, static_cast<int>(id), name, guid);
    }
    void connect(u32 id, const char* name, const char* guid) {
        LauncherGamepadInfo& e = g_pads[g_pad_count++];
        e = LauncherGamepadInfo{};
        e.id = id;
        std::strcpy(e.name, name);
        std::strcpy(e.guid, guid);
    }
    SetupScratch scratch;
    std::string keybinds, config;
    std::unique_ptr<LauncherModel> m;
};

// Whether `text` has a line that, with its blanks squeezed out, reads `want` ("cross=Space").
inline bool ctl_has_line(const std::string& text, const std::string& want) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line;
        for (size_t i = start; i < end; ++i)
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') line += text[i];
        std::string squeezed;
        for (char c : want)
            if (c != ' ') squeezed += c;
        if (line == squeezed) return true;
        start = end + 1;
    }
    return false;
}

// A headless ImGui context drawing one full-screen window per frame; each frame is rendered and
// its texts read back into `runs`.
struct ControllerScreen {
    explicit ControllerScreen(float width = 1280, float height = 900)
        : imgui(width, height), theme(launcher_theme_for_platform("psx")) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        g_th = &theme;
        // The screens' process-wide state starts over with each screen.
        s_rename_buf[0] = '\0';
        s_rename_open = false;
        s_profile_saved_until = s_kb_profile_saved_until = 0.0;
        s_player_tab = 0;
    }
    ~ControllerScreen() { g_th = nullptr; }
    template <typename Draw>
    void frame(Draw draw, float dt = 1.0f / 60.0f) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = dt;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
        runs = imgui_text_runs();
    }
    // Cards take their height from the last frame: a few frames settle them.
    template <typename Draw>
    void settle(Draw draw) {
        for (int i = 0; i < 3; ++i) frame(draw);
    }
    // Moves the mouse to `at`, presses and releases `button` over two more frames, and draws one
    // more frame that shows the outcome.
    template <typename Draw>
    void click(ImVec2 at, Draw draw, int button = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame(draw);
        io.MouseDown[button] = true;
        frame(draw);
        io.MouseDown[button] = false;
        frame(draw);
        frame(draw);
    }
    template <typename Draw>
    bool click_text(const std::string& text, Draw draw, int button = 0, int nth = 0) {
        const ImguiTextRun* r = imgui_text_find(runs, text, nth);
        if (!r) return false;
        click(r->centre(), draw, button);
        return true;
    }
    template <typename Draw>
    void hover(ImVec2 at, Draw draw, int frames = 3) {
        ImGui::GetIO().MousePos = at;
        for (int i = 0; i < frames; ++i) frame(draw, 0.25f);
    }
    template <typename Draw>
    void type(const char* text, Draw draw) {
        for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        frame(draw);
    }
    bool has(const std::string& text) const {
        if (imgui_text_find(runs, text)) return true;
        if (std::getenv("CTL_DUMP"))
            for (const ImguiTextRun& r : runs) std::fprintf(stderr, "  run '%s' at %.0f,%.0f\n", r.text.c_str(), r.min.x, r.min.y);
        return false;
    }
    // Whether a run begins with `text` (labels wider than their buttons are cut).
    bool has_prefix(const std::string& text) const {
        for (const ImguiTextRun& r : runs)
            if (r.text.rfind(text, 0) == 0) return true;
        return false;
    }
    const ImguiTextRun* find(const std::string& text, int nth = 0) const { return imgui_text_find(runs, text, nth); }
    ImU32 color(const LauncherColor& c) const { return launcher_color_u32(c); }
    LauncherImguiContext imgui;
    LauncherTheme theme;
    std::vector<ImguiTextRun> runs;
};
