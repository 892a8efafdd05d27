// Game options: settings the game keeps in its own RAM (one or two bytes at a fixed address),
// declared in game_options.toml beside game.toml and kept across runs in a small values file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

struct GameOption {
    std::string name;
    u32 addr = 0;
    u32 size = 1;  // 1 or 2
    u32 init_store_pc = 0;
    bool has_range = false;
    i64 min = 0;
    i64 max = 0;
};

// Reads game_options.toml. An empty or missing path gives an empty list; a bad file throws
// std::runtime_error (TOML syntax, a missing or mistyped key, a rule of the format).
std::vector<GameOption> load_game_options(const std::filesystem::path& path);

}  // namespace HalcyneV4

// Arms persistence for `count` options (at most 32 are kept) and loads the values file at
// `path` when it exists. `mins`/`maxs` may be null (no range). Returns the number of values
// loaded from the file, or `count` itself when it is 0 or less or the path is null.
int game_options_configure(const char* path, const u32* addrs, const u32* sizes, const char* const* names,
                           const i32* mins, const i32* maxs, int count);
// A guest store to an option's address: the loaded value when there is one, else `value`.
u32 psx_game_option_store(u32 address, u32 value);
// At exit: writes the current guest values to the values file (nothing when all are 0 and none
// was loaded). Returns 1 when the file was written.
int game_options_save_now();
// Debug report; returns the length written (never more than size - 1).
int game_options_debug_json(char* out, int size);

// The session's set-up step: reads game_options.toml from the folder of `game_toml`, arms
// persistence with the values file "<state_dir>/<game id>.options" ("game" when the id is empty)
// and logs what it did; a bad game_options.toml is logged and ignored. Returns the options armed.
// The caller runs game_options_save_now at exit.
int game_options_setup(const std::filesystem::path& game_toml, const std::string& game_id,
                       const std::filesystem::path& state_dir);

// Forgets everything configured (tests).
void game_options_reset_for_tests();
