// The player's own key and controller files beside the program: input.ini, keybinds.ini and the
// [KeyMap] section of config.ini, read as start-up reads them and then used.
#include <SDL_scancode.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

int fuzz_input_ini(const u8* data, size_t size) {
    const fs::path& dir = fresh_scratch();
    write_file(dir / "input.ini", {data, size});
    // The loader is given the folder, not the file, so the name written above has to be the one it
    // looks for.
    load_input_config_in(dir.string());
    return 0;
}

int fuzz_keybinds_ini(const u8* data, size_t size) {
    const fs::path& dir = fresh_scratch();
    write_file(dir / "keybinds.ini", {data, size});
    // The argument is a path inside the scratch folder, and nothing here creates a file of that
    // name; its folder part is where keybinds.ini was just written.
    psx_keybinds_init((dir / "halcyne").c_str());
    // Every key held, then none: each binding read from the file is looked up in the key table.
    std::array<u8, SDL_NUM_SCANCODES> keys{};
    for (const u8 held : {u8{1}, u8{0}}) {
        keys.fill(held);
        for (int player = 0; player < 2; ++player) {
            psx_keybinds_pad_word(keys.data(), player);
            u8 sticks[4];
            psx_keybinds_sticks(keys.data(), player, sticks);
            psx_keybinds_dpad_active(keys.data(), player);
        }
    }
    // Saving comes after the lookups and writes out the bindings as they were loaded from the
    // fuzzed file.
    psx_keybinds_save();
    return 0;
}

int fuzz_host_keymap(const u8* data, size_t size) {
    const fs::path& dir = fresh_scratch();
    const fs::path path = dir / "config.ini";
    write_file(path, {data, size});
    host_keymap_load(path.c_str());
    char label[64];
    std::array<u8, SDL_NUM_SCANCODES> keys{};
    // With every key marked as held, a binding to any key in the table finds it down.
    keys.fill(1);
    // Runs through every action index below k_host_actions, whether or not the file binds it.
    for (int action = 0; action < k_host_actions; ++action) {
        host_keymap_label(action, label, sizeof label);
        host_keymap_match(action, 'a', 0);
        host_keymap_down(action, keys.data(), 0);
    }
    return 0;
}

// Tells whether button codes survive a save and a reload. Each code goes to the button with the
// same index, so the list must not be longer than the buttons a player has. An empty list returns
// true.
bool game_store_keeps(const std::vector<i32>& codes) {
    const fs::path& dir = scratch_root();
    fs::create_directories(dir / "game_store");
    const std::string folder = (dir / "game_store").string() + "/";
    psx_keybinds_init(folder.c_str());
    for (size_t i = 0; i < codes.size(); ++i) psx_keybinds_set_button(1, static_cast<int>(i), codes[i]);
    psx_keybinds_save();
    // Clearing the bindings in memory makes the check mean something: for codes {5, 7} the buttons
    // now hold 0 and 0, so only a reload that really reads the file can bring 5 and 7 back.
    for (size_t i = 0; i < codes.size(); ++i) psx_keybinds_set_button(1, static_cast<int>(i), 0);
    psx_keybinds_init(folder.c_str());
    bool kept = true;
    // The first mismatch makes the result false for good, and later buttons are no longer queried.
    for (size_t i = 0; i < codes.size(); ++i) kept = kept && psx_keybinds_get_button(1, static_cast<int>(i)) == codes[i];
    return kept;
}

}  // namespace halcyne_fuzz
