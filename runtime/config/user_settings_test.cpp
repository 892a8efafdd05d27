#include "runtime/config/user_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "runtime/config/test/config_test_util.h"

namespace fs = std::filesystem;
using HalcyneV4::load_user_settings;
using HalcyneV4::save_user_settings;
using HalcyneV4::UserSettings;

namespace {

std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

UserSettings load_text(const fs::path& dir, const std::string& text) {
    const fs::path p = dir / "settings.toml";
    config_test::write_file(p, text);
    return load_user_settings(p);
}

TEST(UserSettingsReader, MissingEmptyAndBrokenFiles) {
    const fs::path dir = config_test::fresh_dir();
    UserSettings s = load_user_settings(dir / "settings.toml");
    EXPECT_FALSE(s.parse_failed);
    EXPECT_FALSE(s.has_renderer);
    EXPECT_EQ(s.renderer, 1);
    EXPECT_EQ(s.window_width, 1280);
    EXPECT_EQ(s.pad_device[0], "keyboard");
    EXPECT_EQ(s.pad_device[4], "none");
    EXPECT_EQ(s.pad_deadzone[2], 3277);
    EXPECT_FALSE(load_user_settings("").parse_failed);

    s = load_text(dir, "[video\nrenderer = \"vulkan\"\n");
    EXPECT_TRUE(s.parse_failed);
    EXPECT_FALSE(s.has_renderer);
    EXPECT_EQ(s.renderer, 1);

    // A folder in place of the file cannot be read.
    fs::create_directories(dir / "folder.toml");
    EXPECT_TRUE(load_user_settings(dir / "folder.toml").parse_failed);

    // A section that is not a table is ignored alone.
    s = load_text(dir, "video = 1\n[hotkeys]\nrewind_pad = 7\n");
    EXPECT_FALSE(s.parse_failed);
    EXPECT_TRUE(s.has_rewind_pad);
    EXPECT_EQ(s.rewind_pad, 7u);
}

struct ReadCase {
    const char* toml;
    std::function<void(const UserSettings&)> check;
};

TEST(UserSettingsReader, ValuesTakenOrDroppedKeyByKey) {
    const fs::path dir = config_test::fresh_dir();
    const ReadCase cases[] = {
        {"[video]\nrenderer = \"Vulkan\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_renderer); }},
        {"[video]\nrenderer = \"vulkan\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_renderer);
             EXPECT_EQ(s.renderer, 2);
         }},
        {"[video]\nrenderer = \"software\"", [](const UserSettings& s) { EXPECT_EQ(s.renderer, 0); }},
        {"[video]\nwindow_width = 639", [](const UserSettings& s) { EXPECT_FALSE(s.has_window_width); }},
        {"[video]\nwindow_width = 7681", [](const UserSettings& s) { EXPECT_FALSE(s.has_window_width); }},
        {"[video]\nwindow_width = 640", [](const UserSettings& s) { EXPECT_EQ(s.window_width, 640); }},
        {"[video]\nwindow_width = 7680", [](const UserSettings& s) { EXPECT_EQ(s.window_width, 7680); }},
        {"[video]\nwindow_width = 1000.0", [](const UserSettings& s) { EXPECT_FALSE(s.has_window_width); }},
        {"[video]\nfullscreen = true",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_fullscreen);
             EXPECT_EQ(s.fullscreen, 1);
         }},
        {"[video]\nfullscreen = 3",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_fullscreen);
             EXPECT_EQ(s.fullscreen, 0);
         }},
        {"[video]\nfullscreen = -1",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_fullscreen);
             EXPECT_EQ(s.fullscreen, 0);
         }},
        {"[video]\nfullscreen = 2", [](const UserSettings& s) { EXPECT_EQ(s.fullscreen, 2); }},
        {"[video]\nfullscreen = \"1\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_fullscreen); }},
        {"[video]\nfov_scale = 12", [](const UserSettings& s) { EXPECT_EQ(s.fov_scale, 12.0); }},
        {"[video]\nfov_scale = \"2\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_fov_scale); }},
        {"[video]\nvsync = \"immediate\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_vsync);
             EXPECT_EQ(s.vsync, 0);
         }},
        {"[video]\nvsync = \"adaptive\"", [](const UserSettings& s) { EXPECT_EQ(s.vsync, -1); }},
        {"[video]\nvsync = \"vrr\"", [](const UserSettings& s) { EXPECT_EQ(s.vsync, 2); }},
        {"[video]\nvsync = \"On\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_vsync); }},
        {"[video]\nframe_generation_method = \"reprojection\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_frame_generation_method);
             EXPECT_EQ(s.frame_generation_method, 1);
         }},
        {"[video]\nframe_generation_method = \"warp\"",
         [](const UserSettings& s) { EXPECT_FALSE(s.has_frame_generation_method); }},
        {"[video]\nframe_interpolation_fps = 60",
         [](const UserSettings& s) {
             EXPECT_EQ(s.frame_interpolation_fps, 60);
             EXPECT_FALSE(s.has_frame_interpolation_fps);
         }},
        {"[video]\nframe_interpolation_fps = 0",
         [](const UserSettings& s) { EXPECT_TRUE(s.has_frame_interpolation_fps); }},
        {"[video]\nframe_interpolation_fps = 120",
         [](const UserSettings& s) { EXPECT_TRUE(s.has_frame_interpolation_fps); }},
        {"[video]\naspect_ratio = \"16:9\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_aspect_ratio);
             EXPECT_EQ(s.aspect_ratio_w, 16);
             EXPECT_EQ(s.aspect_ratio_h, 9);
         }},
        {"[video]\naspect_ratio = \"3:4\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_aspect_ratio); }},
        {"[video]\nturbo_loads = true\nbios_hle = 1",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_turbo_loads);
             EXPECT_FALSE(s.has_bios_hle);
         }},
        {"[hotkeys]\nfast_forward_speed = 2.26",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_fast_forward_speed);
             EXPECT_DOUBLE_EQ(s.fast_forward_speed, 2.3);
         }},
        {"[hotkeys]\nfast_forward_speed = 5", [](const UserSettings& s) { EXPECT_EQ(s.fast_forward_speed, 5.0); }},
        {"[hotkeys]\nfast_forward_speed = 0.5",
         [](const UserSettings& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = 6", [](const UserSettings& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_speed = nan",
         [](const UserSettings& s) { EXPECT_FALSE(s.has_fast_forward_speed); }},
        {"[hotkeys]\nfast_forward_mode = \"toggle\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_fast_forward_mode);
             EXPECT_TRUE(s.fast_forward_mode);
         }},
        {"[hotkeys]\nfast_forward_mode = \"Toggle\"",
         [](const UserSettings& s) { EXPECT_FALSE(s.has_fast_forward_mode); }},
        {"[hotkeys]\nrewind_pad = -1\nsave_state_menu_pad = 2098152",
         [](const UserSettings& s) {
             EXPECT_FALSE(s.has_rewind_pad);
             EXPECT_FALSE(s.has_save_state_menu_pad);
             EXPECT_EQ(s.rewind_pad, 1272u);
         }},
        {"[hotkeys]\nrewind_pad = 0\nfast_forward_pad = 2098151",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_rewind_pad);
             EXPECT_EQ(s.rewind_pad, 0u);
             EXPECT_EQ(s.fast_forward_pad, 2098151u);
         }},
        {"[disc]\nselected = 0", [](const UserSettings& s) {
             EXPECT_TRUE(s.has_disc_selected);
             EXPECT_EQ(s.disc_selected, 1);
         }},
        {"[disc]\nselected = -4", [](const UserSettings& s) { EXPECT_EQ(s.disc_selected, 1); }},
        {"[disc]\nselected = 3\npath = \"discs/a.cue\"",
         [](const UserSettings& s) {
             EXPECT_EQ(s.disc_selected, 3);
             EXPECT_EQ(s.disc_path, fs::path("discs/a.cue"));
         }},
        {"[quendle_timing]\nmode = \"Medium\"\nextra_late = 61\nextra_early = 60",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_quendle_mode);
             EXPECT_EQ(s.quendle_mode, "medium");
             EXPECT_FALSE(s.has_quendle_extra_late);
             EXPECT_EQ(s.quendle_extra_early, 60);
         }},
        {"[quendle_timing]\nmode = \"fast\"", [](const UserSettings& s) { EXPECT_FALSE(s.has_quendle_mode); }},
        {"[controller]\np2_mode = \"Hybrid\"\np3_mode = \"xyz\"\np4_mode = \"DIGITAL\"",
         [](const UserSettings& s) {
             EXPECT_TRUE(s.has_pad_mode[1]);
             EXPECT_EQ(s.pad_mode[1], 1);
             EXPECT_TRUE(s.has_pad_mode[2]);
             EXPECT_EQ(s.pad_mode[2], 1);
             EXPECT_EQ(s.pad_mode[3], 2);
             EXPECT_FALSE(s.has_pad_mode[0]);
         }},
        {"[controller]\np1_analog = false\np1_mode = \"analog\"\np5_analog = false",
         [](const UserSettings& s) {
             EXPECT_EQ(s.pad_mode[0], 1);
             EXPECT_EQ(s.pad_mode[4], 2);
             EXPECT_TRUE(s.has_pad_mode[4]);
         }},
        {"[controller]\ndeadzone = 5000\np2_deadzone = 100",
         [](const UserSettings& s) {
             EXPECT_EQ(s.deadzone, 5000);
             for (int p : {0, 2, 3, 4}) {
                 EXPECT_TRUE(s.has_pad_deadzone[p]);
                 EXPECT_EQ(s.pad_deadzone[p], 5000);
             }
             EXPECT_EQ(s.pad_deadzone[1], 100);
         }},
        {"[controller]\ndeadzone = 40000\np3_deadzone = 32768",
         [](const UserSettings& s) {
             EXPECT_FALSE(s.has_deadzone);
             for (int p = 0; p < 5; ++p) EXPECT_FALSE(s.has_pad_deadzone[p]);
         }},
        {"[controller]\np2_device = \"\"\np3_device = \"03000000de280000ff11000001000000\"",
         [](const UserSettings& s) {
             EXPECT_FALSE(s.has_pad_device[1]);
             EXPECT_EQ(s.pad_device[1], "none");
             EXPECT_TRUE(s.has_pad_device[2]);
         }},
        {"[netplay]\nplayer_name = \"\"\nlobby_url = \"\"\n[localization]\nlanguage = \"\"\n[bios]\npath = \"\"",
         [](const UserSettings& s) {
             EXPECT_FALSE(s.has_player_name);
             EXPECT_FALSE(s.has_lobby_url);
             EXPECT_FALSE(s.has_language);
             EXPECT_EQ(s.language, "en");
             EXPECT_FALSE(s.has_bios_path);
         }},
        {"[memcard]\ndir = \"cards\"\nenable2 = false\ncard1 = 3",
         [](const UserSettings& s) {
             EXPECT_EQ(s.memcard_dir, fs::path("cards"));
             EXPECT_TRUE(s.has_enable2);
             EXPECT_FALSE(s.enable2);
             EXPECT_FALSE(s.has_card1);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.toml);
        const UserSettings s = load_text(dir, std::string(c.toml) + "\n");
        EXPECT_FALSE(s.parse_failed);
        c.check(s);
    }
}

TEST(UserSettingsReader, PadModeWords) {
    EXPECT_EQ(HalcyneV4::pad_mode_from_settings_string("HYBRID", 7), 1);
    EXPECT_EQ(HalcyneV4::pad_mode_from_settings_string("Analog", 7), 1);
    EXPECT_EQ(HalcyneV4::pad_mode_from_settings_string("digital", 7), 2);
    EXPECT_EQ(HalcyneV4::pad_mode_from_settings_string("", 7), 7);
    EXPECT_EQ(HalcyneV4::pad_mode_from_settings_string("dual", 2), 2);
}

// ---- Writer ----

const char k_head[] =
    "# halcyne user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
    "[video]\n";

TEST(UserSettingsWriter, GoldenFiles) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";

    ASSERT_TRUE(save_user_settings(p, UserSettings{}));
    EXPECT_EQ(read_text(p), k_head);

    UserSettings s;
    s.has_vsync = true;
    s.vsync = 0;
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "vsync             = \"immediate\"\n");

    // The method a user chose survives a rewrite of the file.
    s = UserSettings{};
    s.has_frame_generation_method = true;
    s.frame_generation_method = 1;
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "frame_generation_method = \"reprojection\"\n");
    EXPECT_EQ(load_user_settings(p).frame_generation_method, 1);

    // Paths inside the folder become relative with '/'; others stay as given.
    s = UserSettings{};
    s.has_bios_path = true;
    s.bios_path = dir / "bios" / "scph.bin";
    s.has_disc_path = true;
    s.disc_path = "/elsewhere/discs/game.cue";
    s.has_memcard_dir = true;
    s.memcard_dir = dir / "cards" / ".." / ".." / "outside";
    s.has_card1 = true;
    s.card1 = "relative\\card.mcd";
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) +
                                "\n[bios]\npath = \"bios/scph.bin\"\n"
                                "\n[disc]\npath = \"/elsewhere/discs/game.cue\"\n"
                                "\n[memcard]\ndir     = \"" +
                                (dir / "cards" / ".." / ".." / "outside").string() +
                                "\"\ncard1   = \"relative/card.mcd\"\n");

    // A quoted player name is escaped and reads back the same.
    s = UserSettings{};
    s.has_player_name = true;
    s.player_name = "Ada \"the\" \\ one\t";
    s.has_lobby_url = true;  // empty: not written
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[netplay]\nplayer_name = \"Ada \\\"the\\\" \\\\ one\\t\"\n");
    EXPECT_EQ(load_user_settings(p).player_name, s.player_name);
}

TEST(UserSettingsWriter, NumbersDeadzonesAndDroppedKeys) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    struct SpeedCase {
        double fov, speed;
        const char* text;
    } cases[] = {
        {1.0, 2.26, "fov_scale         = 1\n\n[hotkeys]\nfast_forward_speed = 2.3\n"},
        {0.123456789, 7.0, "fov_scale         = 0.123457\n\n[hotkeys]\nfast_forward_speed = 5\n"},
        {1.25, 0.2, "fov_scale         = 1.25\n\n[hotkeys]\nfast_forward_speed = 1\n"},
        {2.0, std::numeric_limits<double>::infinity(), "fov_scale         = 2\n\n[hotkeys]\nfast_forward_speed = 4\n"},
    };
    for (const SpeedCase& c : cases) {
        UserSettings s;
        s.has_fov_scale = true;
        s.fov_scale = c.fov;
        s.has_fast_forward_speed = true;
        s.fast_forward_speed = c.speed;
        ASSERT_TRUE(save_user_settings(p, s));
        EXPECT_EQ(read_text(p), std::string(k_head) + c.text);
    }

    UserSettings s;
    s.has_pad_deadzone[1] = true;
    s.pad_deadzone[1] = 100;
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[controller]\np2_deadzone = 100\n");
    s = UserSettings{};
    s.has_pad_deadzone[0] = true;
    s.pad_deadzone[0] = 900;
    s.deadzone = 5;
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[controller]\np1_deadzone = 900\ndeadzone  = 900\n");

    // turbo_loads is read but never written back.
    config_test::write_file(p, "[video]\nturbo_loads = true\nfast_boot = true\n");
    s = load_user_settings(p);
    ASSERT_TRUE(s.has_turbo_loads);
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "fast_boot         = true\n");
}

// Every key set: the full template, read back and written again byte for byte.
TEST(UserSettingsWriter, WriteReadWriteGivesTheSameBytes) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    const std::string full = std::string(k_head) +
                             "renderer          = \"vulkan\"\n"
                             "window_width      = 1920\n"
                             "fov_scale         = 1.5\n"
                             "auto_skip_fmv     = true\n"
                             "fast_boot         = false\n"
                             "bios_hle          = true\n"
                             "fullscreen        = 2\n"
                             "low_latency_input = false\n"
                             "render_thread = true\n"
                             "present_thread = true\n"
                             "frame_generation = false\n"
                             "vsync             = \"adaptive\"\n"
                             "frame_interpolation = true\n"
                             "frame_interpolation_fps = 120\n"
                             "aspect_ratio      = \"16:9\"\n"
                             "adaptive_view     = true\n"
                             "\n[hotkeys]\n"
                             "rewind_pad = 1272\n"
                             "save_state_menu_pad = 2040\n"
                             "fast_forward_speed = 2.5\n"
                             "fast_forward_mode = \"toggle\"\n"
                             "fast_forward_pad = 1528\n"
                             "fast_forward_toggle_pad = 2098151\n"
                             "\n[launcher]\nskip_launcher = true\n"
                             "\n[netplay]\nplayer_name = \"P1\"\nlobby_url = \"https://lobby.example/x?a=1\"\n"
                             "\n[bios]\npath = \"bios/dazedude.bin\"\n"
                             "\n[disc]\npath = \"/discs/game one.cue\"\nselected = 2\n"
                             "\n[memcard]\ndir     = \"cards\"\ncard1   = \"cards/a.mcd\"\ncard2   = \"cards/b.mcd\"\n"
                             "enable1 = true\nenable2 = false\n"
                             "\n[controller]\n"
                             "p1_device = \"keyboard\"\np1_mode   = \"analog\"\np1_deadzone = 3000\n"
                             "p2_device = \"03000000de280000ff11000001000000\"\np2_mode   = \"digital\"\n"
                             "p2_deadzone = 100\n"
                             "p3_deadzone = 3000\np4_deadzone = 3000\np5_deadzone = 3000\n"
                             "multitap  = false\nmultitap_analog = true\njogcon_force_feedback = true\n"
                             "deadzone  = 3000\n"
                             "\n[localization]\nlanguage = \"fr\"\n"
                             "\n[quendle_timing]\nmode = \"easy\"\nextra_early = 3\nextra_late = 60\n";
    config_test::write_file(p, full);
    const UserSettings s = load_user_settings(p);
    ASSERT_FALSE(s.parse_failed);
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), full);

    // A lone deadzone line reads back as every player's deadzone: the next save lists them.
    config_test::write_file(p, std::string(k_head) + "\n[controller]\ndeadzone  = 4000\n");
    ASSERT_TRUE(save_user_settings(p, load_user_settings(p)));
    EXPECT_EQ(read_text(p), std::string(k_head) +
                                "\n[controller]\np1_deadzone = 4000\np2_deadzone = 4000\np3_deadzone = 4000\n"
                                "p4_deadzone = 4000\np5_deadzone = 4000\ndeadzone  = 4000\n");
}

TEST(UserSettingsWriter, FailedWriteLeavesTheOldFileWhole) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    const std::string old = std::string(k_head) + "window_width      = 800\n";
    config_test::write_file(p, old);

    UserSettings s;
    s.has_player_name = true;
    s.player_name = std::string(4096, 'x');
    // Writes past 1 KiB fail (for root too): the new file cannot be completed.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = save_user_settings(p, s);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(read_text(p), old);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    // Missing parent folders are created.
    EXPECT_TRUE(save_user_settings(dir / "a" / "b" / "settings.toml", s));
}

TEST(UserSettingsWriter, RelativeToFolder) {
    using HalcyneV4::relative_to_folder;
    const fs::path dir = config_test::fresh_dir();
    EXPECT_EQ(relative_to_folder(dir / "x" / "y.bin", dir), fs::path("x/y.bin"));
    EXPECT_EQ(relative_to_folder(dir / "x" / ".." / "y.bin", dir), fs::path("y.bin"));
    EXPECT_EQ(relative_to_folder("/other/y.bin", dir), fs::path("/other/y.bin"));
    EXPECT_EQ(relative_to_folder("rel/y.bin", dir), fs::path("rel/y.bin"));
    EXPECT_EQ(relative_to_folder("", dir), fs::path(""));
    EXPECT_EQ(relative_to_folder(dir / "y.bin", ""), dir / "y.bin");
    // A symbolic link into the folder resolves before the comparison.
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_EQ(relative_to_folder(dir / "link" / "y.bin", dir), fs::path("real/y.bin"));
}

}  // namespace
