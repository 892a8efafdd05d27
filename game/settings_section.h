// The shared reader of one section of the launcher's settings file (settings.toml): the VR
// plugin reads [vr] with it, the mouse-and-keyboard plugin [mkb].
//
// Use:
//   std::vector<SettingsEntry> entries;
//   if (settings_section_read(path, "vr", &entries))
//       for (const auto& e : entries) if (e.key == "enabled") ...;
//
// Rules: lines are trimmed; empty lines and lines starting with '#' are skipped. A "[name]" line
// opens a section; the name is trimmed inside the brackets and compared without regard to case
// ("[ MKB ]" opens [mkb]) or, with k_section_exact, as written ("[ vr ]" opens [vr], "[VR]" does
// not); a "[" line without its "]" belongs to no section. Within the asked section a "key = value" line splits at the first '=';
// key and value are trimmed; the value ends at the first '#' (inside quotes too), is trimmed
// again, and one pair of enclosing double quotes is removed. Keys keep their case: callers
// compare them exactly. Lines without '=' are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SettingsEntry {
    std::string key;
    std::string value;
};

enum SettingsSectionCase { k_section_any_case, k_section_exact };

// Reads the entries of `section` from the file at `path`, in file order. False when the file
// cannot be opened (entries then empty).
bool settings_section_read(const std::string& path, std::string_view section, std::vector<SettingsEntry>* entries,
                           SettingsSectionCase name_case = k_section_any_case);
// The same over text already in memory.
void settings_section_parse(std::string_view text, std::string_view section, std::vector<SettingsEntry>* entries,
                            SettingsSectionCase name_case = k_section_any_case);
