// The controller screens in a real window for a script that drives them with xdotool: the
// dashboard's controller and hotkeys panels, and after "Configure" the configuration page. Every
// event goes through the launcher loop's event entry (so the binding capture sees it first), and
// the gamepads are polled, matched and stepped as the loop does each frame. A virtual gamepad is
// attached; the script presses its south button by creating "<folder>/press_south".
//
// Each frame the visible texts go to "<folder>/screen.txt", one "text<TAB>x<TAB>y" line per text
// (its centre in window coordinates), followed by ">text<TAB>x<TAB>y" with the centre of the text
// to its right and ">>text..." with the one after that; last "@frame<TAB>n", the frame's number
// (the script waits for frames, not time). The program ends when the window is closed, "<folder>/quit" appears, or after a
// minute.
#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_text_reader.h"

namespace fs = std::filesystem;

namespace {

void cpp_write_screen(const fs::path& dir, const std::vector<ImguiTextRun>& runs, long frame) {
    std::string out;
    char line[512];
    for (const ImguiTextRun& r : runs) {
        std::snprintf(line, sizeof line, "%s\t%.0f\t%.0f\n", r.text.c_str(), r.centre().x, r.centre().y);
        out += line;
        for (int nth = 0; nth < 2; ++nth)
            if (const ImguiTextRun* right = imgui_text_right_of(runs, r, nth)) {
                std::snprintf(line, sizeof line, "%s%s\t%.0f\t%.0f\n", nth ? ">>" : ">", r.text.c_str(),
                              right->centre().x, right->centre().y);
                out += line;
            }
    }
    std::snprintf(line, sizeof line, "@frame\t%ld\n", frame);
    out += line;
    const fs::path tmp = dir / "screen.txt.tmp";
    std::ofstream(tmp, std::ios::binary) << out;
    fs::rename(tmp, dir / "screen.txt");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, "Controller page", 1180, 860)) return 1;
    const int pad_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* pad = pad_index >= 0 ? SDL_JoystickOpen(pad_index) : nullptr;
    if (!pad) {
        std::fprintf(stderr, "no virtual gamepad: %s\n", SDL_GetError());
        return 1;
    }

    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfilePsx;
    m->player_count = 2;
    m->offers_pad_mode = m->analog_allowed = true;
    m->settings.input_source[0] = 1;
    const std::string config = (dir / "config.ini").string(), keybinds = (dir / "keybinds.ini").string();
    launcher_binds_load(m, config.c_str(), keybinds.c_str());

    LauncherTheme theme = launcher_theme_for_platform("psx");
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    g_th = &theme;
    ImGui_ImplSDL2_InitForOpenGL(platform.window, platform.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");

    long frame = 0;
    int south_frames = 0;
    const Uint32 start = SDL_GetTicks();
    std::printf("halcyne: controller page ready\n");
    std::fflush(stdout);
    while (!platform.quit_requested && !fs::exists(dir / "quit") && SDL_GetTicks() - start < 60000) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) launcher_loop_handle_event(&platform, m, &event);
        if (fs::exists(dir / "press_south")) {
            fs::remove(dir / "press_south");
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
            south_frames = 6;
        } else if (south_frames > 0 && --south_frames == 0) {
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
        }
        launcher_platform_refresh_metrics(&platform);
        g_pad_count = launcher_input_poll(g_pads, 8, 0);
        launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
        launcher_capture_frame_step(m);

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        launcher_capture_mask_mouse();
        ImGui::NewFrame();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(vp->Size);
        ImGui::Begin("##controller_page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (m->view == 2) {
            panel_controller_config_draw(m, &theme);
        } else {
            panel_controller_draw(m, &theme);
            panel_hotkeys_draw(m, &theme);
        }
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, platform.pixel_width, platform.pixel_height);
        glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        cpp_write_screen(dir, imgui_text_runs(), ++frame);
        launcher_platform_present(&platform);
        SDL_Delay(10);
    }

    launcher_input_shutdown();
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(pad_index);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    g_th = nullptr;
    launcher_platform_close(&platform);
    return 0;
}
