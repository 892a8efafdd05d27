/*
 * These tests drive the settings.toml reader and writer through real files in a fresh folder and
 * compare values, stated flags and whole file texts. The reader tests write a small text, load it
 * and check what was taken, dropped or adjusted. The writer tests save a SettingsValues, compare
 * the bytes, and often load and save again to show that the result is stable. One test places the
 * loaded file among the process-wide settings layers and resets them before and after use. The
 * last ones force a write to fail and check how paths are made relative.
 */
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
using HalcyneV4::UserSettingsFile;
using Id = SettingId;

namespace {

// Read as raw bytes, so the comparisons also cover line ends and spacing.
std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// The same settings.toml is replaced on each call, so the cases of one test can share a folder.
UserSettingsFile load_text(const fs::path& dir, const std::string& text) {
    const fs::path p = dir / "settings.toml";
    config_test::write_file(p, text);
    return load_user_settings(p);
}

// Separates the three outcomes a caller must tell apart: nothing there, something unreadable, and
// a readable file with one bad part.
TEST(UserSettingsReader, MissingEmptyAndBrokenFiles) {
    const fs::path dir = config_test::fresh_dir();
    UserSettingsFile f = load_user_settings(dir / "settings.toml");
    EXPECT_FALSE(f.parse_failed);
    // A reference into `f`, which is assigned to and never replaced, so after each later load `s`
    // shows the new result.
    const SettingsValues& s = f.values;
    EXPECT_FALSE(s.states(SettingId::video_renderer));
    // The defaults must be in the values even when no key is stated, because callers read the
    // fields directly.
    EXPECT_EQ(s.values.video.renderer, 1);
    EXPECT_EQ(s.values.video.window_width, 1280);
    EXPECT_EQ(s.values.controller.p1_device, "keyboard");
    EXPECT_EQ(s.values.controller.p5_device, "none");
    EXPECT_EQ(s.values.controller.p3_deadzone, 3277);
    // An empty path is treated as no file, not as a failure.
    EXPECT_FALSE(load_user_settings("").parse_failed);

    // The table header is not closed, so the document fails as a whole and the well-formed
    // renderer line below it is lost as well.
    f = load_text(dir, "[video\nrenderer = \"vulkan\"\n");
    EXPECT_TRUE(f.parse_failed);
    EXPECT_FALSE(s.states(SettingId::video_renderer));
    EXPECT_EQ(s.values.video.renderer, 1);

    // A folder in place of the file cannot be read.
    fs::create_directories(dir / "folder.toml");
    // The folder exists, so the check for a missing file lets it through, and it is the parse step
    // that refuses it.
    EXPECT_TRUE(load_user_settings(dir / "folder.toml").parse_failed);

    // A section that is not a table is ignored alone.
    f = load_text(dir, "video = 1\n[hotkeys]\nrewind_pad = 7\n");
    // "video = 1" is valid TOML, so parsing succeeds; the rows of that section then see an empty
    // table while [hotkeys] is read as usual.
    EXPECT_FALSE(f.parse_failed);
    EXPECT_TRUE(s.states(SettingId::hotkeys_rewind_pad));
    EXPECT_EQ(s.values.hotkeys.rewind_pad, 7u);
}

// One document and the check of what it gives. The text has no final newline; the loop at the end
// of the test adds it.
struct ReadCase {
    const char* toml;
    std::function<void(const SettingsValues&)> check;
};

TEST(UserSettingsReader, ValuesTakenOrDroppedKeyByKey) {
    const fs::path dir = config_test::fresh_dir();
    // Cases come in groups around a limit or a type: the last accepted value beside the first
    // refused one, and the right type beside a wrong one.
    const ReadCase cases[] = {
        {"[video]\nrenderer = \"Vulkan\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_renderer)); }},
        {"[video]\nrenderer = \"vulkan\"",
         [](const SettingsValues& s) {
             // The word is matched exactly, so "vulkan" is taken while "Vulkan" in the case above
             // is not.
             EXPECT_TRUE(s.states(SettingId::video_renderer));
             EXPECT_EQ(s.values.video.renderer, 2);
         }},
        {"[video]\nrenderer = \"software\"", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.renderer, 0); }},
        {"[video]\nwindow_width = 639", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_window_width)); }},
        {"[video]\nwindow_width = 7681", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_window_width)); }},
        {"[video]\nwindow_width = 640", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.window_width, 640); }},
        {"[video]\nwindow_width = 7680", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.window_width, 7680); }},
        {"[video]\nwindow_width = 1000.0", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_window_width)); }},
        {"[video]\nfullscreen = true",
         [](const SettingsValues& s) {
             // A boolean is also allowed for this key, and true means the first full-screen mode.
             EXPECT_TRUE(s.states(SettingId::video_fullscreen));
             EXPECT_EQ(s.values.video.fullscreen, 1);
         }},
        {"[video]\nfullscreen = 3",
         [](const SettingsValues& s) {
             // 3 is past the row's upper limit, yet the row is stated with 0. This differs from
             // window_width, where a number out of range is dropped.
             EXPECT_TRUE(s.states(SettingId::video_fullscreen));
             EXPECT_EQ(s.values.video.fullscreen, 0);
         }},
        {"[video]\nfullscreen = -1",
         [](const SettingsValues& s) {
             EXPECT_TRUE(s.states(SettingId::video_fullscreen));
             EXPECT_EQ(s.values.video.fullscreen, 0);
         }},
        {"[video]\nfullscreen = 2", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.fullscreen, 2); }},
        {"[video]\nfullscreen = \"1\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_fullscreen)); }},
        {"[video]\nfov_scale = 12", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.fov_scale, 12.0); }},
        {"[video]\nfov_scale = \"2\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_fov_scale)); }},
        {"[video]\nvsync = \"immediate\"",
         [](const SettingsValues& s) {
             // "immediate" maps to 0, so the stated flag is checked too: the value alone would not
             // say whether the key was taken.
             EXPECT_TRUE(s.states(SettingId::video_vsync));
             EXPECT_EQ(s.values.video.vsync, 0);
         }},
        {"[video]\nvsync = \"adaptive\"", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.vsync, -1); }},
        {"[video]\nvsync = \"vrr\"", [](const SettingsValues& s) { EXPECT_EQ(s.values.video.vsync, 2); }},
        {"[video]\nvsync = \"On\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_vsync)); }},
        // The method is the title's (game.toml), not a key of this file.
        {"[video]\nframe_generation_method = \"reprojection\"",
         [](const SettingsValues& s) {
             // The row exists in the settings but has no key in this file, so the reader never
             // looks for it and its default 0 remains.
             EXPECT_FALSE(s.states(SettingId::video_frame_generation_method));
             EXPECT_EQ(s.values.video.frame_generation_method, 0);
         }},
        {"[video]\nframe_interpolation_fps = 60",
         [](const SettingsValues& s) {
             // 60 lies between 0 and 90, so it is stored for display without being stated. The
             // cases of 0 and 120 that follow are both stated.
             EXPECT_EQ(s.values.video.frame_interpolation_fps, 60);
             EXPECT_FALSE(s.states(SettingId::video_frame_interpolation_fps));
         }},
        {"[video]\nframe_interpolation_fps = 0",
         [](const SettingsValues& s) { EXPECT_TRUE(s.states(SettingId::video_frame_interpolation_fps)); }},
        {"[video]\nframe_interpolation_fps = 120",
         [](const SettingsValues& s) { EXPECT_TRUE(s.states(SettingId::video_frame_interpolation_fps)); }},
        {"[video]\naspect_ratio = \"16:9\"",
         [](const SettingsValues& s) {
             // One key fills two rows. The ratio "3:4" in the next case is refused whole, which
             // leaves the width unstated.
             EXPECT_TRUE(s.states(SettingId::video_aspect_ratio_w));
             EXPECT_EQ(s.values.video.aspect_ratio_w, 16);
             EXPECT_EQ(s.values.video.aspect_ratio_h, 9);
         }},
        {"[video]\naspect_ratio = \"3:4\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::video_aspect_ratio_w)); }},
        {"[video]\nturbo_loads = true\nbios_hle = 1",
         [](const SettingsValues& s) {
             // turbo_loads is still read although it is never written. bios_hle = 1 is a number
             // where a flag is needed, and dropping it does not affect its neighbour.
             EXPECT_TRUE(s.states(SettingId::video_turbo_loads));
             EXPECT_FALSE(s.states(SettingId::video_bios_hle));
         }},
        {"[hotkeys]\nfast_forward_speed = 2.26",
         [](const SettingsValues& s) {
             // 2.26 * 10 + 0.5 = 23.1 is cut to 23 and divided by 10. Speeds of 0.5 and 6 in the
             // cases below are outside the limits and are dropped, not clamped.
             EXPECT_TRUE(s.states(SettingId::hotkeys_fast_forward_speed));
             EXPECT_DOUBLE_EQ(s.values.hotkeys.fast_forward_speed, 2.3);
         }},
        {"[hotkeys]\nfast_forward_speed = 5", [](const SettingsValues& s) { EXPECT_EQ(s.values.hotkeys.fast_forward_speed, 5.0); }},
        {"[hotkeys]\nfast_forward_speed = 0.5",
         [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::hotkeys_fast_forward_speed)); }},
        {"[hotkeys]\nfast_forward_speed = 6", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::hotkeys_fast_forward_speed)); }},
        {"[hotkeys]\nfast_forward_speed = nan",
         [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::hotkeys_fast_forward_speed)); }},
        {"[hotkeys]\nfast_forward_mode = \"toggle\"",
         [](const SettingsValues& s) {
             // The words become a flag: true is "toggle". As with the renderer, a capital letter
             // makes the word unknown.
             EXPECT_TRUE(s.states(SettingId::hotkeys_fast_forward_mode));
             EXPECT_TRUE(s.values.hotkeys.fast_forward_mode);
         }},
        {"[hotkeys]\nfast_forward_mode = \"Toggle\"",
         [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::hotkeys_fast_forward_mode)); }},
        {"[hotkeys]\nrewind_pad = -1\nsave_state_menu_pad = 2098152",
         [](const SettingsValues& s) {
             // -1 is below the lower limit and 2098152 is one above the upper one. The refused
             // rewind_pad leaves the default 1272 in the field.
             EXPECT_FALSE(s.states(SettingId::hotkeys_rewind_pad));
             EXPECT_FALSE(s.states(SettingId::hotkeys_save_state_menu_pad));
             EXPECT_EQ(s.values.hotkeys.rewind_pad, 1272u);
         }},
        {"[hotkeys]\nrewind_pad = 0\nfast_forward_pad = 2098151",
         [](const SettingsValues& s) {
             // Both ends of the range are accepted. 0 is a real value here, so it must be stated
             // and not taken for a missing key.
             EXPECT_TRUE(s.states(SettingId::hotkeys_rewind_pad));
             EXPECT_EQ(s.values.hotkeys.rewind_pad, 0u);
             EXPECT_EQ(s.values.hotkeys.fast_forward_pad, 2098151u);
         }},
        {"[disc]\nselected = 0", [](const SettingsValues& s) {
             // Numbers below 1 are raised to 1 and still count as set.
             EXPECT_TRUE(s.states(SettingId::media_disc_selected));
             EXPECT_EQ(s.values.media.disc_selected, 1);
         }},
        {"[disc]\nselected = -4", [](const SettingsValues& s) { EXPECT_EQ(s.values.media.disc_selected, 1); }},
        // 32-bit values: the low 32 bits of the number written.
        {"[disc]\nselected = 4294967299", [](const SettingsValues& s) { EXPECT_EQ(s.values.media.disc_selected, 3); }},
        {"[video]\nframe_interpolation_fps = 4294967386",
         [](const SettingsValues& s) {
             // 4294967386 is 2^32 + 90, so the low 32 bits give 90, which is the lowest non-zero
             // rate that is stated.
             EXPECT_TRUE(s.states(SettingId::video_frame_interpolation_fps));
             EXPECT_EQ(s.values.video.frame_interpolation_fps, 90);
         }},
        {"[disc]\nselected = 3\npath = \"discs/a.cue\"",
         [](const SettingsValues& s) {
             // Two keys of one table are read independently, and the path is kept as written,
             // without being made absolute.
             EXPECT_EQ(s.values.media.disc_selected, 3);
             EXPECT_EQ(s.values.media.disc_path, fs::path("discs/a.cue"));
         }},
        {"[quendle_timing]\nmode = \"Medium\"\nextra_late = 61\nextra_early = 60",
         [](const SettingsValues& s) {
             // The mode is stored in lower case whatever the file's spelling. The largest accepted
             // adjustment is 60, so 61 is dropped while its neighbour is taken.
             EXPECT_TRUE(s.states(SettingId::game_quendle_mode));
             EXPECT_EQ(s.values.game.quendle_mode, "medium");
             EXPECT_FALSE(s.states(SettingId::game_quendle_extra_late));
             EXPECT_EQ(s.values.game.quendle_extra_early, 60);
         }},
        {"[quendle_timing]\nmode = \"fast\"", [](const SettingsValues& s) { EXPECT_FALSE(s.states(SettingId::game_quendle_mode)); }},
        {"[controller]\np2_mode = \"Hybrid\"\np3_mode = \"xyz\"\np4_mode = \"DIGITAL\"",
         [](const SettingsValues& s) {
             // Letter case does not matter for pad modes. The unknown word "xyz" is not dropped:
             // it states the row with mode 1. Player 1 has no key at all and stays unstated.
             EXPECT_TRUE(s.states(SettingId::controller_p2_mode));
             EXPECT_EQ(s.values.controller.p2_mode, 1);
             EXPECT_TRUE(s.states(SettingId::controller_p3_mode));
             EXPECT_EQ(s.values.controller.p3_mode, 1);
             EXPECT_EQ(s.values.controller.p4_mode, 2);
             EXPECT_FALSE(s.states(SettingId::controller_p1_mode));
         }},
        {"[controller]\np1_analog = false\np1_mode = \"analog\"\np5_analog = false",
         [](const SettingsValues& s) {
             // With both keys present "p1_mode" wins over "p1_analog". The older flag alone is
             // enough to state player 5's mode: false gives 2.
             EXPECT_EQ(s.values.controller.p1_mode, 1);
             EXPECT_EQ(s.values.controller.p5_mode, 2);
             EXPECT_TRUE(s.states(SettingId::controller_p5_mode));
         }},
        {"[controller]\ndeadzone = 5000\np2_deadzone = 100",
         [](const SettingsValues& s) {
             EXPECT_EQ(s.values.controller.deadzone, 5000);
             // Index 1, player 2, is left out because it has a deadzone of its own. The other four
             // are stated with the shared value, as if the file had listed them.
             for (int p : {0, 2, 3, 4}) {
                 EXPECT_TRUE(s.states(k_pad_deadzone_ids[p]));
                 EXPECT_EQ((s.values.controller.*k_pad_deadzone_fields[p]), 5000);
             }
             EXPECT_EQ(s.values.controller.p2_deadzone, 100);
         }},
        {"[controller]\ndeadzone = 40000\np3_deadzone = 32768",
         [](const SettingsValues& s) {
             // 40000 and 32768 are both above the limit. A refused shared value must not spread to
             // the players, so none of the five is stated.
             EXPECT_FALSE(s.states(SettingId::controller_deadzone));
             for (int p = 0; p < 5; ++p) EXPECT_FALSE(s.states(k_pad_deadzone_ids[p]));
         }},
        {"[controller]\np2_device = \"\"\np3_device = \"03000000de280000ff11000001000000\"",
         [](const SettingsValues& s) {
             // An empty device is the same as no device key, so the default "none" stays, while a
             // non-empty text is taken as it is.
             EXPECT_FALSE(s.states(SettingId::controller_p2_device));
             EXPECT_EQ(s.values.controller.p2_device, "none");
             EXPECT_TRUE(s.states(SettingId::controller_p3_device));
         }},
        {"[netplay]\nplayer_name = \"\"\nlobby_url = \"\"\n[localization]\nlanguage = \"\"\n[bios]\npath = \"\"",
         [](const SettingsValues& s) {
             // Each of these texts is empty and therefore absent. The language shows that the
             // default survives instead of being overwritten by an empty string.
             EXPECT_FALSE(s.states(SettingId::launcher_player_name));
             EXPECT_FALSE(s.states(SettingId::launcher_lobby_url));
             EXPECT_FALSE(s.states(SettingId::game_language));
             EXPECT_EQ(s.values.game.language, "en");
             EXPECT_FALSE(s.states(SettingId::media_bios_path));
         }},
        {"[memcard]\ndir = \"cards\"\nenable2 = false\ncard1 = 3",
         [](const SettingsValues& s) {
             // card1 has a number where a text is needed and is dropped alone. enable2 = false
             // must be stated, because false is a choice that differs from silence.
             EXPECT_EQ(s.values.media.memcard_dir, fs::path("cards"));
             EXPECT_TRUE(s.states(SettingId::media_enable2));
             EXPECT_FALSE(s.values.media.enable2);
             EXPECT_FALSE(s.states(SettingId::media_card1));
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.toml);
        // Checking parse_failed for each case matters: a typing error in a case's text would
        // otherwise look like a key that was correctly dropped.
        const UserSettingsFile f = load_text(dir, std::string(c.toml) + "\n");
        EXPECT_FALSE(f.parse_failed);
        c.check(f.values);
    }
}

// The fallback 7 is not a mode, so getting it back proves that the word was not recognised. The
// last line uses a real mode as the fallback to show that it is passed through as given.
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

// Compares whole files, so a change in spacing, order or section breaks in the writer shows up
// here.
TEST(UserSettingsWriter, GoldenFiles) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";

    // Nothing is stated, yet the two comment lines and the [video] header are written. Later
    // expectations in these tests build on this fixed beginning.
    ASSERT_TRUE(save_user_settings(p, SettingsValues{}));
    EXPECT_EQ(read_text(p), k_head);

    SettingsValues s;
    // The value 0 is written because it was put, not because it differs from a default; one stated
    // row adds exactly one line.
    s.put<Id::video_vsync>(0);
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "vsync             = \"immediate\"\n");

    // The frame-generation method is not a key of this file, stated or not.
    s = SettingsValues{};
    // Stating a row that has no key in this file must leave the text unchanged.
    s.put<Id::video_frame_generation_method>(1);
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), k_head);

    // Paths inside the folder become relative with '/'; others stay as given.
    s = SettingsValues{};
    // This path lies below the folder that holds settings.toml, so it loses that prefix.
    s.put<Id::media_bios_path>((dir / "bios" / "scph.bin").string());
    s.put<Id::media_disc_path>("/elsewhere/discs/game.cue");
    // The path starts with the folder's name but climbs out of it through "..", so a mere prefix
    // comparison would be wrong. It must be written unchanged.
    s.put<Id::media_memcard_dir>((dir / "cards" / ".." / ".." / "outside").string());
    // A relative path is not rewritten against the folder, but its backslash still becomes '/'.
    s.put<Id::media_card1>("relative\\card.mcd");
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) +
                                "\n[bios]\npath = \"bios/scph.bin\"\n"
                                "\n[disc]\npath = \"/elsewhere/discs/game.cue\"\n"
                                "\n[memcard]\ndir     = \"" +
                                (dir / "cards" / ".." / ".." / "outside").string() +
                                "\"\ncard1   = \"relative/card.mcd\"\n");

    // A quoted player name is escaped and reads back the same.
    s = SettingsValues{};
    s.put<Id::launcher_player_name>("Ada \"the\" \\ one\t");
    s.put<Id::launcher_lobby_url>("");  // empty: not written
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[netplay]\nplayer_name = \"Ada \\\"the\\\" \\\\ one\\t\"\n");
    EXPECT_EQ(load_user_settings(p).values.values.launcher.player_name, s.values.launcher.player_name);
}

// Shows how the writer formats reals, what the shared deadzone is written from, and that a retired
// key disappears on saving.
TEST(UserSettingsWriter, NumbersDeadzonesAndDroppedKeys) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    // fov_scale is printed with six significant digits, so 0.123456789 becomes 0.123457. The speed
    // is rounded to tenths and held within 1 to 5: 7.0 gives 5 and 0.2 gives 1, while infinity
    // gives 4.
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
        SettingsValues s;
        s.put<Id::video_fov_scale>(c.fov);
        s.put<Id::hotkeys_fast_forward_speed>(c.speed);
        ASSERT_TRUE(save_user_settings(p, s));
        EXPECT_EQ(read_text(p), std::string(k_head) + c.text);
    }

    SettingsValues s;
    // Player 1 and the shared row are both unstated, so no "deadzone" line is expected.
    s.put<Id::controller_p2_deadzone>(100);
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[controller]\np2_deadzone = 100\n");
    s = SettingsValues{};
    s.put<Id::controller_p1_deadzone>(900);
    // Written straight to the field, so the row stays unstated. The expected "deadzone = 900"
    // shows that player 1's stated value is used and this 5 is ignored.
    s.values.controller.deadzone = 5;
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "\n[controller]\np1_deadzone = 900\ndeadzone  = 900\n");

    // turbo_loads is read but never written back.
    config_test::write_file(p, "[video]\nturbo_loads = true\nfast_boot = true\n");
    // turbo_loads is stated after loading, which the next check confirms first; otherwise its
    // absence from the saved file would prove nothing about the writer.
    s = load_user_settings(p).values;
    ASSERT_TRUE(s.states(Id::video_turbo_loads));
    ASSERT_TRUE(save_user_settings(p, s));
    EXPECT_EQ(read_text(p), std::string(k_head) + "fast_boot         = true\n");
}

// Every key set: the full template, read back and written again byte for byte.
TEST(UserSettingsWriter, WriteReadWriteGivesTheSameBytes) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    // For an unchanged round trip the text must already be in the writer's own form. Hence players
    // 3 to 5 are listed with the shared 3000, which the reader would fill in anyway, and
    // "deadzone" repeats player 1's value. turbo_loads is left out because it would not be written
    // back.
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
    const UserSettingsFile f = load_user_settings(p);
    ASSERT_FALSE(f.parse_failed);
    // Saved to the same path, so the comparison below is with the new file and not with the one
    // the test wrote.
    ASSERT_TRUE(save_user_settings(p, f.values));
    EXPECT_EQ(read_text(p), full);

    // A lone deadzone line reads back as every player's deadzone: the next save lists them.
    config_test::write_file(p, std::string(k_head) + "\n[controller]\ndeadzone  = 4000\n");
    // read_deadzone_all states all five players with 4000, and the writer then gives each stated
    // row a line. The file grows once and is stable afterwards.
    ASSERT_TRUE(save_user_settings(p, load_user_settings(p).values));
    EXPECT_EQ(read_text(p), std::string(k_head) +
                                "\n[controller]\np1_deadzone = 4000\np2_deadzone = 4000\np3_deadzone = 4000\n"
                                "p4_deadzone = 4000\np5_deadzone = 4000\ndeadzone  = 4000\n");
}

// Hand-edited files: whatever the reader takes, the file it writes reads back to itself.
TEST(UserSettingsWriter, HandEditedFilesSettleAfterOneWrite) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    // The texts mix older keys, unknown words, values out of range, odd spacing and escapes. Only
    // the written form has to be stable, not the first text: "p1_analog = false" comes back as a
    // "p1_mode" line, and a speed of 1.04 as 1.
    const char* const files[] = {
        "",
        "# only a comment\n",
        "[controller]\np1_analog = false\np3_analog = true\np2_mode = \"HYBRID\"\np4_mode = \"dual\"\n"
        "deadzone = 100\np5_deadzone = 7\n",
        "[video]\nfullscreen = true\nvsync = \"vsync\"\nframe_interpolation_fps = 60\nrenderer = \"metal\"\n"
        "aspect_ratio = \"21:9\"\nturbo_loads = true\nfov_scale = 0.333333333\n",
        "[quendle_timing]\nmode = \"EASY\"\nextra_early = 61\n[video]\n  window_width   =   800  \n",
        "[hotkeys]\nfast_forward_speed = 1.04\nfast_forward_mode = \"hold\"\nrewind_pad = 26\n"
        "[netplay]\nplayer_name = \"tab\\there \\u00e9\"\nlobby_url = \"\"\n",
        "[memcard]\ndir = \"cards\\\\win\"\ncard1 = \"a.mcd\"\nenable1 = false\n[disc]\nselected = 99\n"
        "path = \"d/game.cue\"\n[bios]\npath = \"b.bin\"\n[launcher]\nskip_launcher = false\n",
        "[localization]\nlanguage = \"pt-BR\"\n[controller]\np1_device = \"gamepad:0\"\nmultitap = false\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        config_test::write_file(p, text);
        const UserSettingsFile first = load_user_settings(p);
        // Each text must be valid TOML. A file that failed to parse would state nothing and settle
        // trivially.
        ASSERT_FALSE(first.parse_failed);
        ASSERT_TRUE(save_user_settings(p, first.values));
        // The first save is the reference, since it may already have changed spelling, rounding
        // and order.
        const std::string written = read_text(p);
        const UserSettingsFile again = load_user_settings(p);
        ASSERT_FALSE(again.parse_failed);
        // The second load must state what the first did, apart from turbo_loads, which the reader
        // accepts and the writer leaves out. A rate such as 60 does not disturb this, as it was
        // not stated in the first load either.
        EXPECT_EQ(again.values.stated, first.values.stated & ~(SettingSet().set(static_cast<size_t>(Id::video_turbo_loads))));
        ASSERT_TRUE(save_user_settings(p, again.values));
        EXPECT_EQ(read_text(p), written);
    }
}

// Every row stated with a value off its default: the file gives each value back.
TEST(UserSettingsWriter, EveryRowStatedReadsBackTheSameValues) {
    // Complements the byte comparison above by starting from values in memory: each row with a key
    // has to survive both the writer and the reader. A new row with a key needs a value here, or
    // the check at the end fails for it.
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    SettingsValues s;
    s.put<Id::video_renderer>(2);
    s.put<Id::video_window_width>(1920);
    s.put<Id::video_fov_scale>(1.5);
    s.put<Id::video_auto_skip_fmv>(true);
    s.put<Id::video_fast_boot>(true);
    s.put<Id::video_bios_hle>(true);
    s.put<Id::video_fullscreen>(2);
    s.put<Id::video_low_latency_input>(false);
    s.put<Id::video_render_thread>(true);
    s.put<Id::video_present_thread>(true);
    s.put<Id::video_frame_generation>(true);
    // Stated on purpose although it has no key in this file; the expected text below has no line
    // for it.
    s.put<Id::video_frame_generation_method>(1);
    s.put<Id::video_vsync>(-1);
    s.put<Id::video_frame_interpolation>(true);
    s.put<Id::video_frame_interpolation_fps>(144);
    s.put<Id::video_aspect_ratio_w>(16);
    s.put<Id::video_aspect_ratio_h>(9);
    s.put<Id::video_adaptive_view>(true);
    s.put<Id::hotkeys_rewind_pad>(1001u);
    s.put<Id::hotkeys_save_state_menu_pad>(26u);
    s.put<Id::hotkeys_fast_forward_speed>(3.7);
    s.put<Id::hotkeys_fast_forward_mode>(true);
    s.put<Id::hotkeys_fast_forward_pad>(0u);
    s.put<Id::hotkeys_fast_forward_toggle_pad>(2098151u);
    s.put<Id::launcher_skip_launcher>(true);
    s.put<Id::launcher_player_name>("Bea \"B\"");
    s.put<Id::launcher_lobby_url>("https://lobby.example/");
    // An absolute path inside the folder, so it is the one value expected to come back in another
    // form.
    s.put<Id::media_bios_path>((dir / "bios" / "b.bin").string());
    s.put<Id::media_disc_path>("/discs/x.cue");
    s.put<Id::media_disc_selected>(3);
    s.put<Id::media_memcard_dir>("cards");
    s.put<Id::media_card1>("cards/1.mcd");
    s.put<Id::media_card2>("cards/2.mcd");
    s.put<Id::media_enable1>(false);
    s.put<Id::media_enable2>(false);
    // Names and deadzones differ by player, so ids swapped between two players would show up in
    // the text. The modes are all 2, because 1 might not differ from what is already there.
    for (int i = 0; i < 5; ++i) {
        setting_put<std::string>(s, k_pad_device_ids[i], "pad" + std::to_string(i));
        setting_put<i32>(s, k_pad_mode_ids[i], 2);
        setting_put<i32>(s, k_pad_deadzone_ids[i], 100 + i);
    }
    s.put<Id::controller_multitap>(false);
    s.put<Id::controller_multitap_analog>(false);
    s.put<Id::controller_jogcon_force_feedback>(true);
    // Equal to player 1's 100 set in the loop. With another number the writer would still use
    // player 1's, and the value comparison below would fail.
    s.put<Id::controller_deadzone>(100);  // written as player 1's
    s.put<Id::game_language>("de");
    s.put<Id::game_quendle_mode>("custom");
    s.put<Id::game_quendle_extra_early>(5);
    s.put<Id::game_quendle_extra_late>(6);

    ASSERT_TRUE(save_user_settings(p, s));
    const std::string written = read_text(p);
    // Every line of the file, in its order and with its spacing.
    EXPECT_EQ(written,
              "# halcyne user settings - written by the launcher. Safe to hand-edit.\n"
              "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
              "[video]\n"
              "renderer          = \"vulkan\"\n"
              "window_width      = 1920\n"
              "fov_scale         = 1.5\n"
              "auto_skip_fmv     = true\n"
              "fast_boot         = true\n"
              "bios_hle          = true\n"
              "fullscreen        = 2\n"
              "low_latency_input = false\n"
              "render_thread = true\n"
              "present_thread = true\n"
              "frame_generation = true\n"
              "vsync             = \"adaptive\"\n"
              "frame_interpolation = true\n"
              "frame_interpolation_fps = 144\n"
              "aspect_ratio      = \"16:9\"\n"
              "adaptive_view     = true\n"
              "\n[hotkeys]\n"
              "rewind_pad = 1001\n"
              "save_state_menu_pad = 26\n"
              "fast_forward_speed = 3.7\n"
              "fast_forward_mode = \"toggle\"\n"
              "fast_forward_pad = 0\n"
              "fast_forward_toggle_pad = 2098151\n"
              "\n[launcher]\nskip_launcher = true\n"
              "\n[netplay]\n"
              "player_name = \"Bea \\\"B\\\"\"\n"
              "lobby_url = \"https://lobby.example/\"\n"
              "\n[bios]\npath = \"bios/b.bin\"\n"
              "\n[disc]\n"
              "path = \"/discs/x.cue\"\n"
              "selected = 3\n"
              "\n[memcard]\n"
              "dir     = \"cards\"\n"
              "card1   = \"cards/1.mcd\"\n"
              "card2   = \"cards/2.mcd\"\n"
              "enable1 = false\n"
              "enable2 = false\n"
              "\n[controller]\n"
              "p1_device = \"pad0\"\np1_mode   = \"digital\"\np1_deadzone = 100\n"
              "p2_device = \"pad1\"\np2_mode   = \"digital\"\np2_deadzone = 101\n"
              "p3_device = \"pad2\"\np3_mode   = \"digital\"\np3_deadzone = 102\n"
              "p4_device = \"pad3\"\np4_mode   = \"digital\"\np4_deadzone = 103\n"
              "p5_device = \"pad4\"\np5_mode   = \"digital\"\np5_deadzone = 104\n"
              "multitap  = false\n"
              "multitap_analog = false\n"
              "jogcon_force_feedback = true\n"
              "deadzone  = 100\n"
              "\n[localization]\nlanguage = \"de\"\n"
              "\n[quendle_timing]\n"
              "mode = \"custom\"\n"
              "extra_early = 5\n"
              "extra_late = 6\n");
    const UserSettingsFile back = load_user_settings(p);
    ASSERT_FALSE(back.parse_failed);
    // Goes over the rows themselves instead of a list kept in the test, so a row added later is
    // covered without a change here.
    for (size_t i = 0; i < k_setting_count; ++i) {
        const auto id = static_cast<SettingId>(i);
        const SettingInfo& info = setting_info(id);
        SCOPED_TRACE(info.name);
        // Rows without a key cannot be in the file, and turbo_loads is never written, so neither
        // can come back stated.
        if (!info.user_key || id == Id::video_turbo_loads) continue;
        EXPECT_TRUE(back.values.states(id));
        if (id == Id::media_bios_path) continue;  // written relative to the folder
        EXPECT_TRUE(setting_equal(id, back.values.values, s.values));
    }
    // The path returns relative to the folder. A relative path is left alone by the next save,
    // which is why the second file still matches.
    EXPECT_EQ(back.values.values.media.bios_path, "bios/b.bin");
    ASSERT_TRUE(save_user_settings(p, back.values));
    EXPECT_EQ(read_text(p), written);
}

// The file's layer between the others: for each pair, the higher layer wins, and a value the
// higher one takes back falls to the lower one.
TEST(UserSettingsLayer, PrecedenceAroundTheFile) {
    // Takes each pair of layers, states the same row in both, and checks the winner before and
    // after the higher one gives the value up. With five layers this makes ten pairs.
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    config_test::write_file(p, "[video]\nvsync = \"vrr\"\n");
    // The comparison in the loops uses the enum's numeric order, so the test relies on a higher
    // number meaning a higher layer.
    const SettingsLayer layers[] = {SettingsLayer::game_toml, SettingsLayer::settings_toml, SettingsLayer::launcher,
                                    SettingsLayer::command_line, SettingsLayer::live};
    // Puts a value into one layer. For settings_toml the number passed in is ignored and the layer
    // is replaced by what the loader read, so the real reader takes part in the test.
    auto state = [&](SettingsLayer l, i32 value) {
        if (l == SettingsLayer::settings_toml) {
            settings_layer(l) = load_user_settings(p).values;
            EXPECT_EQ(settings_layer(l).values.video.vsync, 2);
        } else {
            settings_layer(l).put<Id::video_vsync>(value);
        }
    };
    // Gives each layer its own number, so the committed value shows which layer it came from. The
    // file's layer is 2, the value of "vrr"; the others are 10 plus their position.
    auto value_of = [](SettingsLayer l) { return l == SettingsLayer::settings_toml ? 2 : 10 + static_cast<int>(l); };
    for (SettingsLayer low : layers) {
        for (SettingsLayer high : layers) {
            // Skips equal and reversed pairs, so `high` is always the layer that should win.
            if (static_cast<int>(high) <= static_cast<int>(low)) continue;
            SCOPED_TRACE(std::string(settings_layer_name(low)) + " under " + settings_layer_name(high));
            // The layers are shared by the whole process, so values from the previous pair would
            // otherwise take part in this one.
            settings_reset();
            state(low, value_of(low));
            state(high, value_of(high));
            // Putting a value changes its layer alone; the commit comes before settings() is read,
            // here and again after the drop.
            settings_commit();
            EXPECT_EQ(settings().video.vsync, value_of(high));
            // Dropping the row must uncover the lower layer's value instead of leaving the old one
            // or going back to a default. The source is checked as well as the number.
            settings_layer(high).drop(Id::video_vsync);
            settings_commit();
            EXPECT_EQ(settings().video.vsync, value_of(low));
            EXPECT_EQ(settings_source_of(Id::video_vsync), low);
        }
    }
    // Leaves no layer values behind for tests that run later in the same process.
    settings_reset();
}

// Makes the operating system refuse the write part of the way through, then checks that neither
// the old content nor the folder has changed.
TEST(UserSettingsWriter, FailedWriteLeavesTheOldFileWhole) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "settings.toml";
    const std::string old = std::string(k_head) + "window_width      = 800\n";
    config_test::write_file(p, old);

    SettingsValues s;
    // The name alone takes 4096 bytes, far above the 1024 allowed below, so the file cannot fit.
    s.put<Id::launcher_player_name>(std::string(4096, 'x'));
    // Writes past 1 KiB fail (for root too): the new file cannot be completed.
    rlimit saved{};
    // The old limit is read first, because both the smaller limit and the restoration are made
    // from it.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. While it is ignored, the write past the limit fails
    // with an error that the writer can report.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and keeps the hard one, so an ordinary process can raise it again
    // afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = save_user_settings(p, s);
    // Limit and handler are put back before the result is checked, since the limit holds for the
    // whole process and would also cut short the writes of later steps.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    // The old text must be complete: a writer that opened the target itself would have emptied or
    // shortened it by now.
    EXPECT_EQ(read_text(p), old);
    int entries = 0;
    // Counts what is in the folder; the one entry allowed is the old settings.toml.
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    // Missing parent folders are created.
    EXPECT_TRUE(save_user_settings(dir / "a" / "b" / "settings.toml", s));
}

// Covers the path rule by itself: paths inside, outside, relative, empty and reached through a
// link.
TEST(UserSettingsWriter, RelativeToFolder) {
    using HalcyneV4::relative_to_folder;
    const fs::path dir = config_test::fresh_dir();
    EXPECT_EQ(relative_to_folder(dir / "x" / "y.bin", dir), fs::path("x/y.bin"));
    // The ".." is resolved before the comparison, so the result is the short form and not
    // "x/../y.bin".
    EXPECT_EQ(relative_to_folder(dir / "x" / ".." / "y.bin", dir), fs::path("y.bin"));
    EXPECT_EQ(relative_to_folder("/other/y.bin", dir), fs::path("/other/y.bin"));
    // A relative path is returned as it is; it is not looked up against the folder or the current
    // directory.
    EXPECT_EQ(relative_to_folder("rel/y.bin", dir), fs::path("rel/y.bin"));
    EXPECT_EQ(relative_to_folder("", dir), fs::path(""));
    // With no folder there is nothing to be relative to, so the absolute path stays whole.
    EXPECT_EQ(relative_to_folder(dir / "y.bin", ""), dir / "y.bin");
    // A symbolic link into the folder resolves before the comparison.
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The result names the link's target, "real", because the link exists and is resolved. The
    // file y.bin itself does not exist, so a missing last part must be allowed.
    EXPECT_EQ(relative_to_folder(dir / "link" / "y.bin", dir), fs::path("real/y.bin"));
}

}  // namespace
