// The launcher's binding and settings code for the first other console in a real window, over a
// real SDL gamepad (a virtual one): the settings block is loaded from "<folder>/config.ini", the
// model is built for a game description naming that console, and every frame the connected pads
// are polled and matched to the players as the loop does, with the controller configuration page
// of player 1 drawn. On its own schedule (frames, never time) the pad is unplugged, plugged in
// again, and the user changes the volume and captures a button; at the end the model is
// committed and the settings are saved as the launcher does when it closes.
//
// Prints "halcyne: player 1 handle H id I name N" whenever player 1's pad changes, and at the
// end "halcyne: labels L1|L2|..." with the twelve pad label rows. The visible texts of the last
// frame go to "<folder>/screen.txt", one per line. "--guid" prints the virtual pad's GUID and ends.
#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/snes_pad_binds.h"
#include "launcher/snes_settings.h"
#include "launcher/test/launcher_imgui_text_reader.h"

namespace fs = std::filesystem;

namespace {

struct VirtualPad {
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    bool attach() {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        return joystick != nullptr;
    }
    void detach() {
        if (!joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --guid\n", argv[0]);
        return 2;
    }
    const bool guid_only = std::strcmp(argv[1], "--guid") == 0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    VirtualPad pad;
    if (!pad.attach()) {
        std::fprintf(stderr, "no virtual gamepad: %s\n", SDL_GetError());
        return 1;
    }
    if (guid_only) {
        LauncherGamepadInfo list[8];
        const int n = launcher_input_poll(list, 8, 0);
        if (n < 1) return 1;
        std::printf("%s\n", list[0].guid);
        launcher_input_shutdown();
        pad.detach();
        SDL_Quit();
        return 0;
    }

    const fs::path dir = fs::absolute(argv[1]);
    // The console's keyboard store keeps keybinds.ini in the working folder: this run's own.
    fs::current_path(dir);
    const std::string config = (dir / "config.ini").string(), keybinds = (dir / "keybinds.ini").string();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, "Console binds", 1180, 860)) return 1;

    RecompLauncherCGameInfo game{};
    game.title = "Console binds";
    game.system_name = "SUPER NINTENDO";
    game.platform_code = "snes";
    game.config_path = config.c_str();
    game.keybinds_path = keybinds.c_str();
    game.player_count = 2;
    auto settings = std::make_unique<RecompLauncherCSettings>();
    settings->volume = 80;
    settings->window_scale = 2;
    settings->audio_freq = 48000;
    launcher_settings_load(settings.get(), &game);
    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    launcher_model_init(m, settings.get(), &game, nullptr);
    // The load's player text rebuild fills this console's pad label rows from config.ini.
    launcher_binds_load(m, game.config_path, game.keybinds_path);
    auto snapshot = std::make_unique<RecompLauncherCSettings>(m->settings);
    m->view = 2;
    m->config_player = 0;

    LauncherTheme theme = launcher_theme_for_platform("snes");
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    g_th = &theme;
    ImGui_ImplSDL2_InitForOpenGL(platform.window, platform.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");

    // The schedule: 0 attached, 1 unplugged, 2 plugged in again, 3 changed by the user.
    int step = 0, step_frame = 0, last_handle = -1;
    std::string last_name;
    for (long frame = 1; frame < 3000 && !platform.quit_requested; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) launcher_loop_handle_event(&platform, m, &event);
        launcher_platform_refresh_metrics(&platform);
        g_pad_count = launcher_input_poll(g_pads, 8, 0);
        launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
        const int handle = m->settings.gamepad_slot[0];
        if (handle != last_handle || last_name != m->gamepad_name[0]) {
            std::printf("halcyne: player 1 handle %d id %d name %s\n", handle, m->gamepad_id[0], m->gamepad_name[0]);
            std::fflush(stdout);
            last_handle = handle;
            last_name = m->gamepad_name[0];
        }
        const bool settled = frame - step_frame >= 10;
        if (step == 0 && settled && handle != 0) {
            pad.detach();
            step = 1, step_frame = frame;
        } else if (step == 1 && settled && handle == 0) {
            if (!pad.attach()) return 1;
            step = 2, step_frame = frame;
        } else if (step == 2 && settled && handle != 0) {
            // What the user changes: the volume, and the "a" row (order position 6) captured as X.
            m->settings.volume = 55;
            snes_gamepad_set_button(m, 0, 4, 1, SDL_CONTROLLER_BUTTON_X, 0);
            step = 3, step_frame = frame;
        } else if (step == 3 && settled) {
            break;
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(vp->Size);
        ImGui::Begin("##console_binds", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        panel_controller_config_draw(m, &theme);
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, platform.pixel_width, platform.pixel_height);
        glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        launcher_platform_present(&platform);
    }
    std::string screen;
    for (const ImguiTextRun& r : imgui_text_runs()) screen += r.text + "\n";
    std::ofstream(dir / "screen.txt", std::ios::binary) << screen;
    std::string labels;
    for (int r = 0; r < 12; ++r) labels += std::string(r ? "|" : "") + m->pad_labels[0][r];
    std::printf("halcyne: labels %s\n", labels.c_str());
    std::printf("halcyne: schedule reached step %d\n", step);

    launcher_model_commit(m, settings.get());
    launcher_settings_save(&m->settings, snapshot.get(), &game);

    launcher_input_shutdown();
    pad.detach();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    g_th = nullptr;
    launcher_platform_close(&platform);
    return step == 3 ? 0 : 1;
}
