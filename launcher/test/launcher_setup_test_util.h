// Set-up tests' scaffolding: a scratch folder that is the current folder and the executable's
// folder while it lives (the sidecars are written and read there), a PlayStation game
// description with its model, and a model made from a bare description in one call.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"

struct SetupScratch {
    SetupScratch() {
        static int s_serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("lm_setup_" + std::to_string(getpid()) + "_" + std::to_string(++s_serial));
        std::filesystem::create_directories(dir / "exe");
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        lm_sidecar_set_exe_dir((dir / "exe").c_str());
    }
    ~SetupScratch() {
        lm_sidecar_set_exe_dir(nullptr);
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes `size` bytes (or `text`) to `name` under the scratch folder; returns the full path.
    std::string file(const std::string& name, size_t size = 16) {
        const std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p.string();
    }
    std::string text_file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        if (!f) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir, old;
};

struct SetupGame {
    SetupGame() {
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        game.system_name = "PLAYSTATION";
        game.title = "Test Game";
        game.media_word = "Disc";
        game.requires_bios = 1;
        settings.rewind_depth = 50;
        settings.rewind_interval = 15;
    }
    void set_discs(int n, const char* const* suggested = nullptr) {
        for (int i = 0; i < n; ++i) {
            entries[i].number = 0;
            entries[i].label = nullptr;
            entries[i].path = suggested ? suggested[i] : "";
        }
        game.discs = entries;
        game.disc_count = n;
    }
    LauncherModel* init(const char* disc = nullptr) {
        launcher_model_init(model.get(), &settings, &game, disc);
        return model.get();
    }
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    RecompLauncherCDiscEntry entries[8];
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

// A model read from a zeroed game description and settings titled `title`, for the console
// `system` (null: none named, which gives the fallback profile), platform "psx"; `adjust` fills
// in more of the description and settings first.
template <typename Adjust>
std::unique_ptr<LauncherModel> launcher_test_model(const char* title, const char* system, Adjust adjust) {
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    std::memset(&game, 0, sizeof game);
    std::memset(&settings, 0, sizeof settings);
    game.title = title;
    game.system_name = system;
    game.platform_code = "psx";
    adjust(game, settings);
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &game, nullptr);
    return m;
}

inline std::unique_ptr<LauncherModel> launcher_test_model(const char* title, const char* system = "PLAYSTATION") {
    return launcher_test_model(title, system, [](RecompLauncherCGameInfo&, RecompLauncherCSettings&) {});
}
