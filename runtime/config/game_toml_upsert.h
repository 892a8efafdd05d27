// Stores one switch of the [controller] table back into a hand-written game.toml.
#pragma once

#include <filesystem>

namespace HalcyneV4 {

// Sets `key` = true/false in the first [controller] table (replacing the line that sets it, else
// after the table's last non-blank line; a missing table is appended, a missing file created).
// Only that line changes. False, with the file untouched, for an empty key, a file that exists
// but cannot be read, a valid file the edit would make invalid (the table or key defined in
// another TOML form), or a failed write.
bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const char* key, bool value);

}  // namespace HalcyneV4
