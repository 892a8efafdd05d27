// The launcher's binding code for an other console in a real window: a game description names
// the console (its platform id and bindings file in FOLDER), the model is built and the bindings
// loaded as the launcher does at its start, and every frame runs the loop's event entry and pad
// step. With "edit", on its own schedule (frames, never time): player 1 is reset, a key capture
// of row 4 (slot 1 where the console has two) is answered by a G key press, a camera key capture
// by H, and row 0 of player 1's gamepad takes button X; the key presses go through the loop's
// event entry like a user's. Without it, the program only loads (a restart).
//
// Prints "halcyne: rows R1|R2|..." after loading and again at the end: player 1's key, second key
// and pad label rows and the camera label rows.
#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

std::string pbp_rows(const LauncherModel* m) {
    std::string t;
    auto add = [&](const char* s) { t += (t.empty() ? "" : "|") + std::string(s); };
    for (int r = 0; r < 18; ++r) add(m->key_labels[0][r]);
    for (int r = 0; r < 8; ++r) add(m->key_alt_labels[0][r]);
    for (int r = 0; r < 18; ++r) add(m->pad_labels[0][r]);
    for (int r = 0; r < 12; ++r) add(m->camera_key_labels[r]);
    return t;
}

void pbp_key(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER ID FILE [edit]\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    const char* id = argv[2];
    const bool edit = argc > 4 && std::strcmp(argv[4], "edit") == 0;
    const std::string config = (dir / "config.ini").string(), bindings = (dir / argv[3]).string();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, "Platform binds", 1024, 768)) return 1;

    RecompLauncherCGameInfo game{};
    game.title = "Platform binds";
    game.platform_code = id;
    game.config_path = config.c_str();
    game.keybinds_path = bindings.c_str();
    game.player_count = 2;
    auto settings = std::make_unique<RecompLauncherCSettings>();
    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    launcher_model_init(m, settings.get(), &game, nullptr);
    // The library keeps one other console's profile; this build describes the named console.
    LauncherSystemProfile profile = kSystemProfileSnes;
    profile.id = id;
    profile.binding_slots = std::strncmp(id, "gb", 2) == 0 && std::strcmp(id, "gba") != 0 ? 2 : 1;
    m->profile = &profile;
    launcher_model_set_source(m, 0, 2, 0, "Test Pad", "03000000de1100001201000010010000");
    launcher_binds_load(m, game.config_path, game.keybinds_path);
    std::printf("halcyne: rows %s\n", pbp_rows(m).c_str());
    std::fflush(stdout);
    m->view = 2;
    m->config_player = 0;

    LauncherTheme theme = launcher_theme_for_platform("snes");
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    g_th = &theme;
    ImGui_ImplSDL2_InitForOpenGL(platform.window, platform.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");

    int step = edit ? 0 : 5;
    for (long frame = 1; frame < 600 && step < 5 && !platform.quit_requested; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) launcher_loop_handle_event(&platform, m, &event);
        g_pad_count = launcher_input_poll(g_pads, 8, 0);
        launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
        if (frame % 5 != 0) {
        } else if (step == 0) {
            launcher_binds_reset_player(m, 1);
            step = 1;
        } else if (step == 1) {
            launcher_model_begin_capture_slot(m, 4, profile.binding_slots > 1 ? 1 : 0);
            pbp_key(SDL_SCANCODE_G);
            step = 2;
        } else if (step == 2 && !m->capture.active) {
            launcher_model_begin_camera_capture(m, 0);
            pbp_key(SDL_SCANCODE_H);
            step = 3;
        } else if (step == 3 && !m->capture.camera) {
            launcher_binds_set_pad_button(m, 1, 0, 1, SDL_CONTROLLER_BUTTON_X, 0);
            step = 4;
        } else if (step == 4) {
            step = 5;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::Render();
        glViewport(0, 0, platform.pixel_width, platform.pixel_height);
        glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        launcher_platform_present(&platform);
    }
    std::printf("halcyne: rows %s\n", pbp_rows(m).c_str());
    std::printf("halcyne: schedule reached step %d\n", step);

    launcher_input_shutdown();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    g_th = nullptr;
    launcher_platform_close(&platform);
    return step == 5 ? 0 : 1;
}
