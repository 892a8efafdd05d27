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
//
// "FOLDER cards" runs another schedule over the same page, with a mod provider whose one feature
// is enabled and asks for camera controls: it clicks the source card's "Rename" (naming the pad
// "Couch Pad") and "Save Profile", a camera key (Escape ends its capture), and runs "Auto Map
// All" through all twelve buttons with the pad's buttons, then once ended by Escape while a
// capture waits, once by Escape while it waits for the pad's release and once by "Cancel Auto
// Map", and last "Reset to Defaults". Clicks and keys go through the loop's event entry; each
// check prints a "halcyne:" line and screens of note go to "<folder>/<name>.txt".
#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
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


// The one feature of the cards run: enabled, asking for camera controls.
int cbp_feature_count(void*) { return 1; }
int cbp_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    if (index != 0) return 0;
    std::snprintf(out->feature_id, sizeof out->feature_id, "%s", "camera3d");
    std::snprintf(out->package_id, sizeof out->package_id, "%s", "zorov");
    out->enabled = 1;
    out->camera_controls = 1;
    return 1;
}

std::string cbp_screen_text(const std::vector<ImguiTextRun>& runs) {
    std::string t;
    for (const ImguiTextRun& r : runs) t += r.text + "\n";
    return t;
}

const ImguiTextRun* cbp_find(const std::vector<ImguiTextRun>& runs, const std::string& text) {
    for (const ImguiTextRun& r : runs)
        if (r.text == text) return &r;
    return nullptr;
}

bool cbp_has(const std::vector<ImguiTextRun>& runs, const std::string& text) { return cbp_find(runs, text) != nullptr; }

void cbp_key(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
}

void cbp_mouse_button(Uint32 type, ImVec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(at.y);
    SDL_PushEvent(&e);
}

// The cards run's steps: each is tried once a frame until it returns true; `wait` counts the
// frames the current step has been tried.
struct CardsRun {
    LauncherModel* m = nullptr;
    VirtualPad* pad = nullptr;
    fs::path dir;
    std::vector<std::function<bool(const std::vector<ImguiTextRun>&)>> steps;
    size_t at = 0;
    long wait = 0;
    ImVec2 mouse{-1.0f, -1.0f};
    int click_frames = 0;  // > 0: the mouse sits on its target, the press follows
    int after_click = 0;
    std::string still_text;
    ImVec2 still_at;
    int still = 0;
    bool failed = false;

    void say(const std::string& line) {
        std::printf("halcyne: %s\n", line.c_str());
        std::fflush(stdout);
    }
    void save(const char* name, const std::vector<ImguiTextRun>& runs) {
        std::ofstream(dir / (std::string(name) + ".txt"), std::ios::binary) << cbp_screen_text(runs);
    }
    // Moves the mouse onto `at`; the press and release follow two frames later.
    void click(ImVec2 at) {
        mouse = at;
        click_frames = 2;
    }
    // Clicks the text once it has stayed in place for three frames: the cards' heights follow
    // their contents a frame late.
    bool click(const std::vector<ImguiTextRun>& runs, const std::string& text) {
        const ImguiTextRun* r = cbp_find(runs, text);
        if (!r) return false;
        const ImVec2 at = r->centre();
        still = text == still_text && at.x == still_at.x && at.y == still_at.y ? still + 1 : 0;
        still_text = text;
        still_at = at;
        if (still < 2) return false;
        still_text.clear();
        click(at);
        return true;
    }
    void frame(const std::vector<ImguiTextRun>& runs) {
        if (click_frames > 0 && --click_frames == 0) {
            cbp_mouse_button(SDL_MOUSEBUTTONDOWN, mouse);
            cbp_mouse_button(SDL_MOUSEBUTTONUP, mouse);
            // The press and the release take a frame each: the pointer stays until both are in.
            after_click = 3;
            return;
        }
        if (after_click > 0) {
            --after_click;
            return;
        }
        if (click_frames > 0 || at >= steps.size()) return;
        if (++wait > 600) {
            say("step " + std::to_string(at) + " did not finish");
            save("stuck", runs);
            std::printf("halcyne: stuck with capture %d pad %d target %d camera %d, auto map %d of player %d\n",
                        m->capture.active, m->capture.pad, m->capture.target, m->capture.camera, s_automap_i,
                        s_automap_player);
            failed = true;
            at = steps.size();
            return;
        }
        if (steps[at](runs)) {
            ++at;
            wait = 0;
        }
    }
    bool done() const { return at >= steps.size(); }
};

using Runs = std::vector<ImguiTextRun>;

// The pad buttons the full Auto Map presses for the twelve rows, in row order.
constexpr SDL_GameControllerButton k_cbp_map_buttons[12] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_Y,            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_START,    SDL_CONTROLLER_BUTTON_BACK};
// The camera card's note (its caption's letters are drawn one by one).
constexpr const char* k_cbp_camera_note =
    "Active while the enabled Zorov mod is running. Right-stick look is the gamepad default; keyboard actions use "
    "the numpad.";
constexpr const char* k_cbp_row_names[12] = {"Up", "Down", "Left", "Right", "B", "A",
                                             "Y",  "X",    "L",    "R",     "Start", "Select"};

void cbp_cards_steps(CardsRun& r) {
    LauncherModel* m = r.m;
    auto& steps = r.steps;
    auto press = [&r](SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(r.pad->joystick, b, down ? 1 : 0);
    };
    auto armed = [m](int target) { return m->capture.active && m->capture.pad && m->capture.target == target; };
    const std::string release = "Auto Map - release the controller to continue";
    // The three cards, once the pad is matched and named by its profile.
    steps.push_back([&r, m](const Runs& runs) {
        if (m->settings.gamepad_slot[0] == 0 || std::strcmp(m->gamepad_name[0], "Arcade Stick") != 0) return false;
        for (const char* text :
             {"Save Profile", "Rename", "Delete Profile", k_cbp_camera_note, "Look up", "Toggle Zorov 3D",
              "Right stick up", "Reset Camera Bindings", "INPUT BINDINGS - PLAYER 1", "Auto Map All",
              "Reset to Defaults"})
            if (!cbp_has(runs, text)) return false;
        r.save("cards", runs);
        r.say("cards drawn");
        return true;
    });
    steps.push_back([&r](const Runs& runs) { return r.click(runs, "Rename"); });
    steps.push_back([&r](const Runs& runs) {
        if (!cbp_has(runs, "Rename Controller") || !cbp_has(runs, "Display name for this controller:")) return false;
        r.say("rename dialog open");
        std::snprintf(s_snes_rename_buf, sizeof s_snes_rename_buf, "%s", "Couch Pad");
        return true;
    });
    steps.push_back([&r](const Runs& runs) { return r.click(runs, "OK"); });
    steps.push_back([&r, m](const Runs& runs) {
        if (s_snes_rename_open || !r.click(runs, "Save Profile")) return false;
        r.say(std::string("renamed ") + m->gamepad_name[0]);
        return true;
    });
    steps.push_back([&r, m](const Runs&) {
        char deadzone[16];
        if (!snes_profile_get(m->settings.gamepad_guid[0], "Deadzone", deadzone, sizeof deadzone)) return false;
        r.say(std::string("profile saved with deadzone ") + deadzone);
        return true;
    });
    // The camera card's first key: below the "Keyboard" header, on the "Look up" row.
    steps.push_back([&r](const Runs& runs) {
        const ImguiTextRun* column = cbp_find(runs, "Keyboard");
        const ImguiTextRun* row = cbp_find(runs, "Look up");
        if (!column || !row) return false;
        r.click(ImVec2(column->min.x + 20.0f, row->centre().y));
        return true;
    });
    steps.push_back([&r, m](const Runs& runs) {
        if (!m->capture.camera || m->capture.camera_index != 0 || !cbp_has(runs, "[ press a key... ]") ||
            !cbp_has(runs, "Listening... (Esc cancels, Backspace unbinds)"))
            return false;
        r.say("camera listening");
        cbp_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        return true;
    });
    steps.push_back([&r, m](const Runs& runs) {
        cbp_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
        if (m->capture.camera || !r.click(runs, "Auto Map All")) return false;
        r.say("camera capture ended");
        return true;
    });
    // The full sequence: each button armed in turn, taken from the pad, and the next one armed
    // only once the pad is released.
    for (int k = 0; k < 12; ++k) {
        steps.push_back([&r, armed, press, k](const Runs& runs) {
            const std::string status =
                "Auto Map " + std::to_string(k + 1) + "/12 - press " + k_cbp_row_names[k] + " on the controller";
            if (!armed(k) || !cbp_has(runs, status) || !cbp_has(runs, "[ press a button... ]")) return false;
            r.say("automap armed " + status);
            press(k_cbp_map_buttons[k], true);
            return true;
        });
        steps.push_back([&r, m, press, release, k](const Runs& runs) {
            if (m->capture.active) return false;
            if (k < 11) {
                // Held: the sequence waits, and says so.
                if (!cbp_has(runs, release) || !cbp_has(runs, "Cancel Auto Map") || s_automap_i != k + 1) return false;
                if (r.wait < (k == 0 ? 20 : 3)) return false;
                if (k == 0) {
                    r.save("release", runs);
                    r.say("automap waits for release");
                }
            }
            press(k_cbp_map_buttons[k], false);
            return true;
        });
    }
    steps.push_back([&r, m](const Runs& runs) {
        if (s_automap_i != -1 || m->capture.active || !cbp_has(runs, "Auto Map All") || r.wait < 10) return false;
        std::string labels;
        for (int row = 0; row < 12; ++row) labels += std::string(row ? "|" : "") + m->pad_labels[0][row];
        r.say("automap done " + labels);
        return true;
    });
    // Escape while a capture waits: the capture takes the key, and the sequence ends with it.
    steps.push_back([&r](const Runs& runs) { return r.click(runs, "Auto Map All"); });
    steps.push_back([armed](const Runs&) {
        if (!armed(0)) return false;
        cbp_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        return true;
    });
    steps.push_back([&r, m](const Runs& runs) {
        cbp_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
        if (s_automap_i != -1 || m->capture.active || !cbp_has(runs, "Auto Map All") || r.wait < 10) return false;
        r.say("automap ended by escape while listening");
        return true;
    });
    // Escape and "Cancel Auto Map" while the sequence waits for the pad's release.
    for (int way = 0; way < 2; ++way) {
        steps.push_back([&r](const Runs& runs) { return r.click(runs, "Auto Map All"); });
        steps.push_back([armed, press](const Runs&) {
            if (!armed(0)) return false;
            press(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
            return true;
        });
        steps.push_back([&r, m, release, way](const Runs& runs) {
            if (m->capture.active || s_automap_i != 1 || !cbp_has(runs, release) || r.wait < 5) return false;
            if (way == 0) {
                cbp_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
                return true;
            }
            return r.click(runs, "Cancel Auto Map");
        });
        steps.push_back([&r, m, press, way](const Runs& runs) {
            cbp_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
            if (s_automap_i != -1) return false;
            press(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
            if (m->capture.active || !cbp_has(runs, "Auto Map All")) return false;
            r.say(way == 0 ? "automap ended by escape while waiting for release" : "automap cancelled");
            return true;
        });
        // Released: nothing is armed again.
        steps.push_back([&r, m](const Runs& runs) {
            if (r.wait < 15) return false;
            if (m->capture.active || s_automap_i != -1) {
                r.say("automap armed again after its end");
                r.failed = true;
            }
            r.save("end", runs);
            return true;
        });
    }
    // "Reset to Defaults" puts the player's button order back.
    steps.push_back([&r](const Runs& runs) { return r.click(runs, "Reset to Defaults"); });
    steps.push_back([&r, m](const Runs&) {
        std::string labels;
        for (int row = 0; row < 12; ++row) labels += std::string(row ? "|" : "") + m->pad_labels[0][row];
        if (labels == "D-Pad Up|D-Pad Down|D-Pad Left|D-Pad Right|A|B|X|Y|L1|R1|Start|Back") return false;
        r.say("reset to defaults " + labels);
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [cards] | --guid\n", argv[0]);
        return 2;
    }
    const bool guid_only = std::strcmp(argv[1], "--guid") == 0;
    const bool cards = argc > 2 && std::strcmp(argv[2], "cards") == 0;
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
    RecompLauncherCModProvider provider{};
    provider.feature_count = cbp_feature_count;
    provider.feature_get = cbp_feature_get;
    if (cards) game.mod_provider = &provider;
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
    CardsRun run;
    run.m = m;
    run.pad = &pad;
    run.dir = dir;
    if (cards) cbp_cards_steps(run);
    std::vector<ImguiTextRun> last_runs;
    for (long frame = 1; frame < 6000 && !platform.quit_requested; ++frame) {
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
        if (cards) {
            run.frame(last_runs);
            if (run.done()) break;
        } else if (step == 0 && settled && handle != 0) {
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
        // The cards run's pointer: its clicks come as events, the position from here.
        if (cards && run.mouse.x >= 0.0f) ImGui::GetIO().MousePos = run.mouse;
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
        if (cards) last_runs = imgui_text_runs();
        launcher_platform_present(&platform);
    }
    if (cards && !run.done()) run.say("the cards run did not finish");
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
    if (cards) return run.done() && !run.failed ? 0 : 1;
    return step == 3 ? 0 : 1;
}
