// What the settings.toml reader and writer share: the rows' keys and the written value of a row.
#pragma once

#include <filesystem>
#include <string>

#include "runtime/host/settings.h"

namespace HalcyneV4 {

// "table.key" split at its first dot; false for a row with no such key.
bool split_user_key(const char* user_key, std::string& table, std::string& key);

// The text after a row's head ("true", "\"vulkan\"", "1280"), written by the row's kind; false
// when the row writes nothing (not stated, never written, or written by another row).
bool user_settings_value_text(SettingId id, const SettingsValues& in, const std::filesystem::path& folder,
                              std::string& out);

// A TOML basic string's body: quote, backslash and control characters escaped.
std::string toml_escaped(const std::string& text);

}  // namespace HalcyneV4
