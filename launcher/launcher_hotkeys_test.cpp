/*
 * Drives the hotkey functions against a real config file in a fresh directory and checks both
 * sides of each change: the exact bytes of the file and the labels or scancodes in the model. The
 * fixture points the global config path at that file for the length of one test. Later steps in a
 * test build on the file left by earlier ones, so their order matters.
 */
#include "launcher/launcher_hotkeys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string hk_read(const fs::path& p) {
    // Read as raw bytes, so the comparisons also cover line endings and the order of the lines.
    const auto bytes = halcyne_test::read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

struct HotkeyFixture {
    HotkeyFixture() : dir(halcyne_test::fresh_dir("hotkeys")), path((dir / "config.ini").string()) {
        // Zeroes the model, so a field the code leaves alone reads as 0; the checks of assist keys
        // beyond the count depend on it.
        std::memset(model.get(), 0, sizeof *model);
        model->profile = &kSystemProfilePsx;
        model->assist_count = 4;
        // The global borrows this string's storage, so path must not be changed or moved while the
        // fixture lives.
        g_launcher_config_path = path.c_str();
    }
    ~HotkeyFixture() {
        // Cleared before the members are destroyed, since the global would otherwise point into a
        // dead string.
        g_launcher_config_path = nullptr;
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters in a destructor.
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load reads it.
    void put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string label(int i) const { return model->hotkey_labels[i]; }
    i32 assist(int i) const { return model->settings.assist_keys[i]; }
    fs::path dir;
    std::string path;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

TEST(LauncherHotkeys, CapturedHotkeysAreWrittenAndLabelled) {
    HotkeyFixture f;
    launcher_binds_set_hotkey(f.model.get(), 19, SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT);
    EXPECT_EQ(hk_read(f.path), "[KeyMap]\nQuickLoad = Ctrl+Shift+F5\n");
    EXPECT_EQ(f.label(19), "Ctrl+Shift+F5");
    launcher_binds_set_hotkey(f.model.get(), 0, SDLK_RETURN, KMOD_RALT | KMOD_LSHIFT | KMOD_RCTRL);
    EXPECT_EQ(f.label(0), "Ctrl+Alt+Shift+Return") << "always in this order";
    // Keycode 0 clears the binding even though a modifier is passed.
    launcher_binds_set_hotkey(f.model.get(), 19, 0, KMOD_LCTRL);
    EXPECT_EQ(f.label(19), "(unbound)");
    launcher_binds_set_hotkey(f.model.get(), 7, SDLK_KP_PLUS, 0);
    EXPECT_EQ(f.label(7), "Keypad +");
    launcher_binds_set_hotkey(f.model.get(), 8, 0x7FFFFFF0, 0);  // no SDL name
    EXPECT_EQ(f.label(8), "(unbound)");
    // Rewriting a key keeps its place: QuickLoad was written first and stays first, while new keys
    // are added after the existing ones.
    EXPECT_EQ(hk_read(f.path),
              "[KeyMap]\nQuickLoad = None\nFullscreen = Ctrl+Alt+Shift+Return\nVolumeUp = Keypad +\nVolumeDown = None\n");

    // The runtime splits values at ",": the comma key is not stored, and its label stays.
    launcher_binds_set_hotkey(f.model.get(), 7, SDLK_COMMA, 0);
    EXPECT_EQ(f.label(7), "Keypad +");
    // Indexes 20 and -1 lie just outside the table, and the unchanged file shows that both are
    // refused.
    launcher_binds_set_hotkey(f.model.get(), 20, SDLK_F1, 0);
    launcher_binds_set_hotkey(f.model.get(), -1, SDLK_F1, 0);
    EXPECT_EQ(hk_read(f.path),
              "[KeyMap]\nQuickLoad = None\nFullscreen = Ctrl+Alt+Shift+Return\nVolumeUp = Keypad +\nVolumeDown = None\n");
}

TEST(LauncherHotkeys, AssistKeysRoundTrip) {
    HotkeyFixture f;
    launcher_binds_set_assist_key(f.model.get(), 0, SDL_SCANCODE_KP_PLUS);
    launcher_binds_set_assist_key(f.model.get(), 1, 0);
    // Names a reader would split at "," or cut at "#", and keys without a name, go by number.
    launcher_binds_set_assist_key(f.model.get(), 2, SDL_SCANCODE_COMMA);
    launcher_binds_set_assist_key(f.model.get(), 3, SDL_SCANCODE_NONUSHASH);
    EXPECT_EQ(hk_read(f.path),
              "[KeyMap]\nRewind = Keypad +\nSaveStateMenu = None\nTurbo = Scancode 54\nTurboToggle = Scancode 50\n");
    // The setter changes the model at once, before a load has taken place.
    EXPECT_EQ(f.assist(0), SDL_SCANCODE_KP_PLUS);
    EXPECT_EQ(f.assist(1), 0);

    launcher_binds_load_keymap(f.model.get());
    EXPECT_EQ(f.assist(0), SDL_SCANCODE_KP_PLUS) << "SDL's name with a \"+\" reads back";
    EXPECT_EQ(f.assist(1), 0);
    EXPECT_EQ(f.assist(2), SDL_SCANCODE_COMMA);
    EXPECT_EQ(f.assist(3), SDL_SCANCODE_NONUSHASH);
    launcher_binds_set_assist_key(f.model.get(), 2, SDL_SCANCODE_TAB);
    launcher_binds_set_assist_key(f.model.get(), 3, SDL_SCANCODE_F9);
    EXPECT_EQ(f.model->assist_defaults.keys[0], 65) << "the defaults stay the built-in keys";
    // The assist setter did not touch the labels. These come from the load, which read the shared
    // names "Rewind" and "SaveStateMenu" as hotkeys too.
    EXPECT_EQ(f.label(14), "Keypad +");
    EXPECT_EQ(f.label(15), "(unbound)");

    // With a count of 2, index 2 is refused; then the SNES profile refuses even index 0. The file
    // keeps the Tab and F9 written just above.
    f.model->assist_count = 2;
    launcher_binds_set_assist_key(f.model.get(), 2, SDL_SCANCODE_F1);
    f.model->profile = &kSystemProfileSnes;
    launcher_binds_set_assist_key(f.model.get(), 0, SDL_SCANCODE_F1);
    EXPECT_EQ(hk_read(f.path), "[KeyMap]\nRewind = Keypad +\nSaveStateMenu = None\nTurbo = Tab\nTurboToggle = F9\n");
}

TEST(LauncherHotkeys, KeyMapReading) {
    HotkeyFixture f;
    // Two assist keys leave Turbo and TurboToggle as plain hotkeys in this test.
    f.model->assist_count = 2;
    f.put("# Rewind = F12\n"
          "Rewind = F11\n"  // before any section
          "[Video]\nRewind = F10\n"
          "  [keymap]  \r\n"
          "rewind=F2\r\n"
          "  QuickSave =\tF8 # note  \n"
          "# QuickLoad = F1\n"
          "; Pause = F3\n"
          "Turbo = Q\n"
          "TurboToggle = W\n"
          "SaveStateMenu = Ctrl+F6\n"
          "Fullscreen = none\n"
          "Reset = \n"
          "Scanlines = F4\n"
          "[KeyMapX]\nPauseDimmed = F4\n"
          "[KEYMAP\n"
          "OpenLauncher = (Unbound)\n");
    // One pass over the text meets lines outside the section, mixed case, stray blanks, both line
    // endings, comments and broken headers.
    launcher_binds_load_keymap(f.model.get());
    EXPECT_EQ(f.label(14), "F2");
    EXPECT_EQ(f.assist(0), SDL_SCANCODE_F2);
    EXPECT_EQ(f.label(18), "F8") << "the comment after \"#\" is cut";
    EXPECT_EQ(f.label(19), "Shift+F5") << "a commented line is skipped";
    EXPECT_EQ(f.label(2), "Shift+P") << "\";\" lines are not comments but have no key of ours";
    EXPECT_EQ(f.label(4), "Q");
    EXPECT_EQ(f.label(17), "W");
    EXPECT_EQ(f.assist(2), 0) << "beyond the assist count";
    EXPECT_EQ(f.assist(3), 0);
    EXPECT_EQ(f.label(15), "Ctrl+F6");
    EXPECT_EQ(f.assist(1), 0) << "a value with a modifier names no scancode";
    EXPECT_EQ(f.label(0), "(unbound)");
    EXPECT_EQ(f.label(1), "(unbound)");
    EXPECT_EQ(f.label(3), "P") << "another section";
    EXPECT_EQ(f.label(16), "(unbound)") << "a second KeyMap section, without its \"]\"";
    EXPECT_EQ(f.label(5), "");

    // No file: the defaults.
    fs::remove(f.path);
    f.model->assist_count = 4;
    // Loading again with the file gone must also wipe what the previous load left in the model.
    launcher_binds_load_keymap(f.model.get());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(f.label(i), kHotkeyDef[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.assist(i), kPsxAssistDefault[i]);
}

TEST(LauncherHotkeys, OtherLinesOfTheConfigStay) {
    HotkeyFixture f;
    const std::string rest = "; settings\n[Video]\nScale = 2\n\n[KeyMap]\n# Rewind = F8\nTurbo = Tab\n\n[Audio]\nVolume = 80\n";
    f.put(rest);
    launcher_binds_set_hotkey(f.model.get(), 14, SDLK_F2, 0);
    launcher_binds_set_hotkey(f.model.get(), 18, SDLK_F6, 0);
    // The commented "# Rewind" line is replaced in place by the new value, and QuickSave is added
    // after the section's last entry, before the blank line that precedes [Audio].
    EXPECT_EQ(hk_read(f.path),
              "; settings\n[Video]\nScale = 2\n\n[KeyMap]\nRewind = F2\nTurbo = Tab\nQuickSave = F6\n\n[Audio]\nVolume = 80\n");
    g_launcher_config_path = nullptr;
    EXPECT_STREQ(launcher_binds_config_path(), "config.ini");
}

}  // namespace
