// The launcher's settings files. --binds (also the default): a full config.ini of the first
// other console (its 26 settings, eight players' gamepad orders and controller profiles, as a
// previous session left them: each order equal to its controller's profile) loaded through
// launcher_settings_load and the pad-order store (every player's order and profile applied), and
// saved the way the launcher closes after a user changed one setting and one button (only those
// keys are written), against reading and writing the same bytes once with the atomic writer
// alone. Goal: at most 3x.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/snes_pad_binds.h"
#include "launcher/snes_settings.h"
#include "runtime/platform/atomic_file.h"
#include "tools/bench/bench_report.h"

namespace {

namespace fs = std::filesystem;

std::string bl_full_config() {
    std::string t =
        "[Graphics]\nWindowScale = 3\nFullscreen = 0\nIgnoreAspectRatio = false\nLinearFiltering = true\n"
        "OutputMethod = OpenGL\nShader = shaders/crt-lottes.glsl\nDisplayAspect = 8:7\nFrameBlend = 0\n"
        "VSync = adaptive\nRenderer = opengl\n\n"
        "[Sound]\nEnableAudio = true\nAudioFreq = 48000\nVolume = 80\nMsu1Enabled = 1\nMsu1Dir = msu1\n\n"
        "[General]\nSkipLauncher = 0\nRunAhead = 1\n\n"
        "[Rewind]\nEnabled = 1\nDepth = 300\nInterval = 2\n\n"
        "[Controller]\nSourceP1 = 2\nSourceP2 = 1\nGuidP1 = 030000005e0400008e02000014010000\nGuidP2 =\n\n"
        "[GamepadMap]\nDeadzone = 12\nDeadzoneP2 = 10\nEnableGamepad1 = true\nEnableGamepad2 = false\n";
    for (int p = 0; p < 8; ++p) {
        t += p == 0 ? "Controls" : "ControlsP" + std::to_string(p + 1);
        t += " = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n";
    }
    for (int p = 0; p < 8; ++p) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "03000000%08x0000ff11000001000000", 0x1000u + static_cast<unsigned>(p));
        t += std::string("\n[Controller.") + guid + "]\nControls = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n"
             "Deadzone = 15\nName = Pad " + std::to_string(p + 1) + "\nNameCustom = 1\n";
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;  // --binds is the one mode so far
    const fs::path dir = fs::temp_directory_path() / ("halcyne_bench_launcher_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string config = (dir / "config.ini").string();
    const std::string bytes = bl_full_config();

    RecompLauncherCGameInfo game{};
    game.system_name = "SUPER NINTENDO";
    game.config_path = config.c_str();
    game.offers_shader = game.offers_vsync = game.offers_renderer_choice = game.offers_msu1 = 1;
    game.offers_run_ahead = game.offers_rewind = game.offers_frame_blend = 1;
    game.view_mode_count = 3;
    g_launcher_config_path = config.c_str();
    auto model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileSnes;
    m->player_count = 8;
    auto snapshot = std::make_unique<RecompLauncherCSettings>();

    int flips = 0;
    auto binds = [&] {
        launcher_settings_load(&m->settings, &game);
        for (int p = 0; p < 8; ++p) {
            m->settings.input_source[p] = 2;
            std::snprintf(m->settings.gamepad_guid[p], sizeof m->settings.gamepad_guid[p],
                          "03000000%08x0000ff11000001000000", 0x1000u + static_cast<unsigned>(p));
            launcher_binds_apply_snes_pad_profile(m, p + 1);
        }
        *snapshot = m->settings;
        m->settings.volume = 50 + (++flips & 1);
        snes_gamepad_set_button(m, 0, 4, 1, 2, 0);
        launcher_settings_save(&m->settings, snapshot.get(), &game);
    };
    auto alone = [&] {
        std::ifstream f(config, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        psx::atomic_write_file(config, text, nullptr);
    };
    const int runs = 30;
    // Every round starts from the same file, written outside the timing.
    auto best = [&](auto&& round) {
        double b = 0;
        for (int i = 0; i < runs; ++i) {
            psx::atomic_write_file(config, bytes, nullptr);
            const double s = bench::best_seconds(1, round);
            if (i == 0 || s < b) b = s;
        }
        return b;
    };
    const double t_binds = best(binds);
    const double t_alone = best(alone);
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("config.ini of %zu bytes: load and save %.3f ms, read and write alone %.3f ms\n", bytes.size(),
                t_binds * 1e3, t_alone * 1e3);
    bench::last_line("bench_launcher", t_binds * 1e3, "ms per load and save", "atomic read and write",
                     t_binds / t_alone);
    return 0;
}
