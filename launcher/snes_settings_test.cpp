// The first other console's settings file: the gate on the platform display name, the reader's
// value rules line by line, and a writer that writes only what changed.
#include "launcher/snes_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_model.h"
#include "launcher/test/console_binds_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// These tests drive the settings reader and writer through a real file in a scratch folder. A test
// normally writes the file text, loads it into `block`, calls `keep` to copy that block into
// `was`, changes `block`, saves, and compares the file's bytes. The order matters: the saver finds
// changes by comparing `block` with `was`, so a snapshot taken before the load or after the edit
// gives it the wrong differences. The game description in `game` supplies the platform name, the
// path and the offers that decide which settings take part.
struct SnesSettingsFile : ::testing::Test {
    SetupScratch scratch;
    RecompLauncherCGameInfo game{};
    std::unique_ptr<RecompLauncherCSettings> block = std::make_unique<RecompLauncherCSettings>();
    std::unique_ptr<RecompLauncherCSettings> was = std::make_unique<RecompLauncherCSettings>();
    std::string config;
    void SetUp() override {
        // `game.config_path` borrows this string's buffer, so `config` must stay unchanged for as
        // long as the tests use the path.
        config = (scratch.dir / "config.ini").string();
        game.system_name = "Super Nintendo";
        game.config_path = config.c_str();
        // These starting values make a refused line visible: the field still holds the value set
        // here. The rest of the block starts at zero.
        block->window_scale = 2;
        block->volume = 80;
        block->audio_freq = 48000;
        block->vsync = 1;
        block->rewind_depth = 100;
        block->input_source[0] = 1;
        block->input_source[1] = 2;
    }
    void write(const std::string& text) { scratch.text_file("config.ini", text); }
    std::string file() const { return SetupScratch::read(config); }
    void load() { launcher_settings_load(block.get(), &game); }
    void save() { launcher_settings_save(block.get(), was.get(), &game); }
    void keep() { *was = *block; }
};

TEST_F(SnesSettingsFile, ValuesByKind) {
    // Rows that depend on an offer are skipped without it, so the vsync, shader, renderer and
    // aspect lines below need these flags and the view mode count.
    game.offers_vsync = game.offers_shader = game.offers_renderer_choice = 1;
    game.view_mode_count = 3;
    // Section names are matched in any case and with blanks inside the brackets, as "[graphics]"
    // and "[ Controller ]" show. Words such as "AdAptive" and "TRUE" are taken in any case too.
    write("[graphics]\n"
          "vsync = AdAptive\n"
          "DisplayAspect = crt\n"
          "WindowScale = 3 # big\n"
          "Fullscreen = 2; exclusive\n"
          "OutputMethod = sdl-software\n"
          "IgnoreAspectRatio = TRUE\n"
          "LinearFiltering = 1\n"
          "Shader = shaders/crt#2.glsl ; mine\n"
          "Renderer = gl\n"
          "[Sound]\n"
          "AudioFreq = 7000\n"
          "Volume = 55x\n"
          "EnableAudio = false\n"
          "[ Controller ]\n"
          "SourceP1 = 2\n"
          "GuidP2 = 03000000de280000ff11000001000000\n"
          "[GamepadMap]\n"
          "DeadzoneP2 = 101\n"
          "Deadzone = 25\n");
    load();
    EXPECT_EQ(block->vsync, 3);
    EXPECT_EQ(block->display_aspect, 0);
    EXPECT_EQ(block->window_scale, 3);
    EXPECT_EQ(block->fullscreen, 2);
    EXPECT_EQ(block->output_method, 1);
    EXPECT_EQ(block->other_consoles[k_snes_stretch_to_window], 1);
    EXPECT_EQ(block->linear_filtering, 1);
    // A text value keeps its "#" and ";", since both can belong to a path. The number rows drop
    // them with what follows: "3 # big" gives 3 and "2; exclusive" gives 2.
    EXPECT_STREQ(block->shader_path, "shaders/crt#2.glsl ; mine");
    EXPECT_STREQ(block->renderer_id, "gl");
    // 7000 and "55x" are refused outright, neither clamped nor cut to their leading digits, so the
    // values from `SetUp` remain.
    EXPECT_EQ(block->audio_freq, 48000);
    EXPECT_EQ(block->volume, 80);
    EXPECT_EQ(block->other_consoles[k_snes_audio_on], 0);
    EXPECT_EQ(block->input_source[0], 2);
    EXPECT_STREQ(block->gamepad_guid[1], "03000000de280000ff11000001000000");
    // 101 is out of range and leaves the second player's zero. The key without a player suffix
    // belongs to the first player, so 25 lands at index 0.
    EXPECT_EQ(block->deadzone[1], 0);
    EXPECT_EQ(block->deadzone[0], 25);
}

TEST_F(SnesSettingsFile, WordTables) {
    game.offers_vsync = 1;
    game.view_mode_count = 3;
    const struct {
        const char* key;
        const char* value;
        int want;
    } cases[] = {
        {"VSync", "adaptive", 3},     {"VSync", "FALSE", 2},        {"VSync", "0", 2},      {"VSync", "true", 1},
        {"VSync", "2", -5},           {"DisplayAspect", "8:7", 1},  {"DisplayAspect", "squarepixels", 1},
        {"DisplayAspect", "1", 1},    {"DisplayAspect", "1:1", 2},  {"DisplayAspect", "SquareFrame", 2},
        {"DisplayAspect", "2", 2},    {"DisplayAspect", "4:3", 0},  {"DisplayAspect", "16:9", -5},
        {"OutputMethod", "OPENGL", 2}, {"OutputMethod", "SDL", 0},  {"OutputMethod", "Vulkan", -5},
        {"LinearFiltering", "2", -5}, {"LinearFiltering", "0", 0},  {"WindowScale", "8", 8}, {"WindowScale", "9", -5},
        {"WindowScale", "", -5},      {"WindowScale", "+4", 4},     {"WindowScale", "0x4", -5},
    };
    for (const auto& c : cases) {
        // No accepted value is -5, so a field that still holds it shows that the reader refused
        // the text. The reset has to come before each load, or the result of an earlier case could
        // pass for this one. "VSync = 2" stays at -5, for example, although 2 is the stored value
        // for "0" and "false".
        block->vsync = block->display_aspect = block->output_method = block->linear_filtering = block->window_scale =
            -5;
        write(std::string("[Graphics]\n") + c.key + " = " + c.value + "\n");
        load();
        // The fields are separate members, so the key picks the one to check. A key not named here
        // falls through to `linear_filtering`, so a new key in the table needs its own branch.
        const int got = std::string(c.key) == "VSync"           ? block->vsync
                        : std::string(c.key) == "DisplayAspect" ? block->display_aspect
                        : std::string(c.key) == "OutputMethod"  ? block->output_method
                        : std::string(c.key) == "WindowScale"   ? block->window_scale
                                                                : block->linear_filtering;
        EXPECT_EQ(got, c.want) << c.key << " = " << c.value;
    }
}

TEST_F(SnesSettingsFile, LinesTheReaderSkips) {
    game.offers_shader = 1;
    // The Volume lines here must all fail, each for a different reason, and the valid AudioFreq at
    // the end shows that reading goes on after them and that the section is still [Sound].
    write("Volume = 1\n"  // outside any section
          "[Sound\n"      // no "]": no section
          "Volume = 2\n"
          "[Graphics]\n"
          "Shader = " + std::string(600, 's') + "\n"
          "[Sound]\n"
          "Volume = 9" + std::string(2990, ' ') + "\n"
          "#" + std::string(2100, ' ') + "Volume = 8\n" +
          console_binds_behind_a_nul(2048, "Volume = 7\n") +  // a comment to its line feed, as the writer has it
          "Volume\n"
          "; Volume = 3\n"
          "AudioFreq = 44100\n");
    bind_text::copy(block->shader_path, "keep.glsl");
    load();
    // The 600 characters are refused as a whole and not cut to fit, so the earlier path survives.
    EXPECT_STREQ(block->shader_path, "keep.glsl");
    EXPECT_EQ(block->volume, 80);
    EXPECT_EQ(block->audio_freq, 44100);
    // A Shader of 511 characters still fits its field.
    write("[Graphics]\nShader = " + std::string(511, 't') + "\n");
    load();
    EXPECT_EQ(std::string(block->shader_path), std::string(511, 't'));

    // The line behind the NUL is no key for the reader, as for the writer: a change is what the
    // next start reads, and the comment stays as it was.
    const std::string hidden = console_binds_behind_a_nul(2048, "Volume = 7\n");
    // The visible Volume comes first and the hidden one after it, so a reader that took the hidden
    // line as a key would have the chance to replace 30 with 7.
    write("[Sound]\nVolume = 30\n" + hidden);
    load();
    EXPECT_EQ(block->volume, 30);
    keep();
    block->volume = 55;
    save();
    EXPECT_EQ(file(), "[Sound]\nVolume = 55\n" + hidden);
    // The block is moved away from 55 first, so that the check below can pass only if the value
    // comes from the file.
    block->volume = 80;
    load();
    EXPECT_EQ(block->volume, 55);
}

TEST_F(SnesSettingsFile, RowsOfFeaturesNotOfferedTakeNoPart) {
    write("[Rewind]\nDepth = 300\nEnabled = true\n[Graphics]\nVSync = 2\nShader = a\nRenderer = b\n"
          "FrameBlend = 1\nDisplayAspect = 1\n[General]\nRunAhead = 2\n[Sound]\nMsu1Enabled = 1\nMsu1Dir = m\n");
    load();
    EXPECT_EQ(block->rewind_depth, 100);
    EXPECT_EQ(block->rewind_enabled, 0);
    EXPECT_EQ(block->vsync, 1);
    EXPECT_STREQ(block->shader_path, "");
    EXPECT_STREQ(block->renderer_id, "");
    EXPECT_EQ(block->frame_blend, 0);
    EXPECT_EQ(block->display_aspect, 0);
    EXPECT_EQ(block->run_ahead, 0);
    EXPECT_EQ(block->msu1_enabled, 0);
    EXPECT_STREQ(block->msu1_dir, "");
    // The file is the same as for the first load, so the offers alone make the difference: Depth =
    // 300 was ignored before and now replaces 100.
    game.offers_rewind = game.offers_msu1 = game.offers_run_ahead = game.offers_frame_blend = 1;
    load();
    EXPECT_EQ(block->rewind_depth, 300);
    EXPECT_EQ(block->rewind_enabled, 1);
    EXPECT_EQ(block->run_ahead, 2);
    EXPECT_EQ(block->frame_blend, 1);
    EXPECT_EQ(block->msu1_enabled, 1);
    EXPECT_STREQ(block->msu1_dir, "m");
}

TEST_F(SnesSettingsFile, OnlyTheChangedSourceAndItsSwitchAreWritten) {
    const std::string text = "[Controller]\nSourceP1 = 1\nSourceP2 = 2\n\n[GamepadMap]\nEnableGamepad2 = true\n";
    write(text);
    load();
    keep();
    // Only the second player's source changes. The saver derives that player's EnableGamepad2
    // switch from it, here true to false, and adds no switch for the first player, whose source
    // stayed the same.
    block->input_source[1] = 1;
    save();
    EXPECT_EQ(file(), "[Controller]\nSourceP1 = 1\nSourceP2 = 1\n\n[GamepadMap]\nEnableGamepad2 = false\n");
}

TEST_F(SnesSettingsFile, SavingWritesChangedValuesInRange) {
    game.offers_vsync = game.offers_renderer_choice = 1;
    game.view_mode_count = 3;
    // The commented-out key is put to use: the changed value takes the place of that line, so the
    // expected text no longer holds "# VSync = 1".
    write("[Graphics]\n# VSync = 1\n");
    load();
    keep();
    block->vsync = 3;
    block->display_aspect = 1;
    block->output_method = 2;
    block->other_consoles[k_snes_audio_on] = 1;
    block->volume = 101;       // out of range
    block->window_scale = 9;   // out of range
    // A line feed inside a value would split the line in the file, so this renderer is not written
    // at all, while the plain "abc" below is.
    bind_text::copy(block->renderer_id, "vk\nx");
    bind_text::copy(block->gamepad_guid[0], "abc");
    block->input_source[0] = 2;
    save();
    // Sections the file lacks are appended, each after a blank line. Source 2 for the first player
    // also brings EnableGamepad1 = true. Volume and WindowScale are absent because 101 and 9 are
    // out of range.
    EXPECT_EQ(file(),
              "[Graphics]\nVSync = adaptive\nOutputMethod = OpenGL\nDisplayAspect = 8:7\n"
              "\n[Sound]\nEnableAudio = 1\n\n[Controller]\nSourceP1 = 2\nGuidP1 = abc\n"
              "\n[GamepadMap]\nEnableGamepad1 = true\n")
        << file();
}

TEST_F(SnesSettingsFile, LoadThenSaveWithoutChangesLeavesTheBytes) {
    game.offers_vsync = game.offers_shader = 1;
    // Mixed line endings, a key without blanks around "=" and a last line without a line feed are
    // details that a writer rebuilding the file would lose.
    const std::string text = "; config\r\n[Graphics]\r\nVSync = adaptive\r\nShader = a # b\r\n[Sound]\nVolume=40";
    write(text);
    load();
    keep();
    save();
    EXPECT_EQ(file(), text);
    // These two checks show that the lines were really read: the carriage return is no part of
    // "adaptive", and the unterminated last line counts.
    EXPECT_EQ(block->vsync, 3);
    EXPECT_EQ(block->volume, 40);
}

TEST_F(SnesSettingsFile, ThePlayStationTouchesNothing) {
    game.system_name = "PLAYSTATION";
    write("[Graphics]\nWindowScale = 5\n");
    load();
    EXPECT_EQ(block->window_scale, 2);
    keep();
    // A real difference from the snapshot is needed here, since without one the saver would leave
    // the file alone on any platform.
    block->window_scale = 4;
    save();
    EXPECT_EQ(file(), "[Graphics]\nWindowScale = 5\n");
    EXPECT_FALSE(launcher_settings_supported(&game));
    game.system_name = nullptr;
    EXPECT_FALSE(launcher_settings_supported(&game));
    EXPECT_FALSE(launcher_settings_supported(nullptr));
    game.system_name = "SUPER NINTENDO";
    EXPECT_TRUE(launcher_settings_supported(&game));
    // The whole name has to match; a longer name that merely begins with the supported one is
    // refused.
    game.system_name = "SUPER NINTENDO ENTERTAINMENT SYSTEM";
    EXPECT_FALSE(launcher_settings_supported(&game));
    launcher_settings_load(nullptr, &game);
    launcher_settings_save(nullptr, was.get(), &game);
}

TEST_F(SnesSettingsFile, DefaultFileIsConfigIniInTheWorkingFolder) {
    // An empty path selects "config.ini" in the working folder, so 12 can arrive only while the
    // scratch folder is the process's working folder.
    game.config_path = "";
    scratch.text_file("config.ini", "[Sound]\nVolume = 12\n");
    load();
    EXPECT_EQ(block->volume, 12);
}

}  // namespace
