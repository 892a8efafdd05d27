// The launcher's own work, each mode against an in-run reference of the same data.
// --cards (also the default): one memory card manager command's read-back of two full cards (15 saves each, three
//   icon frames) over the test card service, against copying the two card records and their save
//   arrays the service hands out. Goal: at most 3x.
// --binds: a full config.ini of the first other console (its 26 settings, eight players' gamepad
//   orders and controller profiles, as a previous session left them: each order equal to its
//   controller's profile) loaded through launcher_settings_load and the pad-order store (every
//   player's order and profile applied), and saved the way the launcher closes after a user
//   changed one setting and one button (only those keys are written), against reading and writing
//   the same bytes once with the atomic writer alone. Goal: at most 3x.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "launcher/card_manager.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/snes_pad_binds.h"
#include "launcher/snes_settings.h"
#include "launcher/test/card_service_test_util.h"
#include "runtime/platform/atomic_file.h"
#include "tools/bench/bench_report.h"

namespace {

// ---- --cards ----

int bench_cards(bool quick) {
    card_test_reset();
    TestCardService& svc = card_test_service();
    svc.card_files["/cards/a.mcd"] = card_test_saves("a", 15, 3);
    svc.card_files["/cards/b.mcd"] = card_test_saves("b", 15, 3);
    svc.keep_records = true;
    auto m = std::make_unique<LauncherModel>();
    m->card_api = card_test_api();
    std::snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "%s", "/cards/a.mcd");
    std::snprintf(m->settings.memcard_path[1], sizeof m->settings.memcard_path[1], "%s", "/cards/b.mcd");
    card_manager_ui::open_manager(m.get());
    const card_manager_ui::State& st = card_manager_ui::g_state;
    if (!st.open || st.cards[0].card.saves.size() != 15 || st.cards[1].card.saves.size() != 15 ||
        st.cards[1].card.saves[14].icon_frames.size() != 3) {
        std::fprintf(stderr, "halcyne: the test card service did not open two full cards\n");
        return 1;
    }
    const int n = quick ? 2000 : 20000;
    const double refresh = bench::best_seconds(5, [&] {
        for (int i = 0; i < n; ++i)
            card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "", false,
                                     card_manager_ui::k_current_revision);
    });
    svc.requests.clear();
    svc.requests.shrink_to_fit();

    // The reference: the two records and their save arrays copied as they are.
    RecompCardState states[2];
    std::vector<RecompCardSaveInfo> saves[2] = {std::vector<RecompCardSaveInfo>(15), std::vector<RecompCardSaveInfo>(15)};
    volatile unsigned char sink = 0;
    const double copy = bench::best_seconds(5, [&] {
        for (int i = 0; i < n; ++i) {
            for (int slot = 0; slot < 2; ++slot) {
                std::memcpy(&states[slot], &svc.states[slot], sizeof states[slot]);
                std::memcpy(saves[slot].data(), svc.infos[slot].data(), svc.infos[slot].size() * sizeof(RecompCardSaveInfo));
            }
            sink = sink + saves[1][14].icon[2][1023];
        }
    });
    card_manager_ui::shutdown();
    const double per_refresh_us = refresh / n * 1e6;
    std::printf("card read-back: %.2f us per command, record copy %.2f us\n", per_refresh_us, copy / n * 1e6);
    bench::last_line("cards_refresh", per_refresh_us, "us per two-card read-back", "record copy",
                     copy > 0 ? refresh / copy : 0.0);
    return 0;
}

// ---- --binds ----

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

int bench_binds() {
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

}  // namespace

int main(int argc, char** argv) {
    if (bench::has_flag(argc, argv, "--binds")) return bench_binds();
    return bench_cards(bench::has_flag(argc, argv, "--quick"));
}
