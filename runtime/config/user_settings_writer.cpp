// settings.toml as a player would write it: one key per line in the rows' order, only the
// stated keys, so that reading the file back gives the same values.
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "runtime/config/config_file_write.h"
#include "runtime/config/user_settings.h"
#include "runtime/config/user_settings_codec.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// The heads aligned by hand in the file players know; every other key is written "key = ".
struct WrittenHead {
    SettingId id;
    const char* head;
};
// The stored head is written in place of the row's own key, so its spelling before the padding has
// to match the key that the row's user_key splits into; otherwise the line would go out under
// another name.
constexpr WrittenHead k_heads[] = {
    {SettingId::video_renderer, "renderer          = "},
    {SettingId::video_window_width, "window_width      = "},
    {SettingId::video_fov_scale, "fov_scale         = "},
    {SettingId::video_auto_skip_fmv, "auto_skip_fmv     = "},
    {SettingId::video_fast_boot, "fast_boot         = "},
    {SettingId::video_bios_hle, "bios_hle          = "},
    {SettingId::video_fullscreen, "fullscreen        = "},
    {SettingId::video_vsync, "vsync             = "},
    {SettingId::video_aspect_ratio_w, "aspect_ratio      = "},
    {SettingId::video_adaptive_view, "adaptive_view     = "},
    {SettingId::media_memcard_dir, "dir     = "},
    {SettingId::media_card1, "card1   = "},
    {SettingId::media_card2, "card2   = "},
    {SettingId::controller_p1_mode, "p1_mode   = "},
    {SettingId::controller_p2_mode, "p2_mode   = "},
    {SettingId::controller_p3_mode, "p3_mode   = "},
    {SettingId::controller_p4_mode, "p4_mode   = "},
    {SettingId::controller_p5_mode, "p5_mode   = "},
    {SettingId::controller_multitap, "multitap  = "},
    {SettingId::controller_deadzone, "deadzone  = "},
};

std::string head_of(SettingId id, const std::string& key) {
    for (const WrittenHead& h : k_heads)
        if (h.id == id) return h.head;
    return key + " = ";
}

// Works in two passes over the setting ids: the first collects the distinct table names, the
// second runs once per table and gathers its rows, so rows of one table end up under a single
// header even if they are scattered among the ids.
std::string settings_text(const SettingsValues& values, const fs::path& folder) {
    // The tables in the order their first row comes in; [video] is written even when empty.
    std::vector<std::string> tables = {"video"};
    std::string table, key;
    for (std::size_t i = 0; i < k_setting_count; ++i) {
        // A row whose user_key does not split into table and key has no place in the file and is
        // skipped in both passes.
        if (!split_user_key(setting_info(static_cast<SettingId>(i)).user_key, table, key)) continue;
        bool known = false;
        for (const std::string& t : tables) known = known || t == table;
        if (!known) tables.push_back(table);
    }

    std::string text =
        "# halcyne user settings - written by the launcher. Safe to hand-edit.\n"
        "# Overrides the bundled game.toml; the command line overrides this file.\n\n";
    std::string value;
    for (const std::string& t : tables) {
        std::string lines;
        for (std::size_t i = 0; i < k_setting_count; ++i) {
            const auto id = static_cast<SettingId>(i);
            // The split overwrites table and key on each turn, and head_of below relies on the key
            // left here. The loop's own name t stays untouched, since it refers to the list and
            // not to table.
            if (!split_user_key(setting_info(id).user_key, table, key) || table != t) continue;
            // A false return means there is no value to state for this setting, so its line is
            // left out.
            if (!user_settings_value_text(id, values, folder, value)) continue;
            lines += head_of(id, key) + value + "\n";
        }
        if (lines.empty() && t != "video") continue;
        // The opening comment already ends in a blank line, so [video], which comes first, needs
        // no newline before it; each later table adds its own.
        text += (t == "video" ? "[" : "\n[") + t + "]\n" + lines;
    }
    return text;
}

}  // namespace

// Returns only the escaped content, without surrounding quotes.
std::string toml_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // c < 0x20. As unsigned it is 195 and is copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\u{:04X}", c);
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Shortens a path only when it lies inside the folder: with /a/cfg as folder, /a/cfg/cards/1
// becomes cards/1, while /a/other gives ../other and is returned as it came. A path equal to the
// folder becomes a single dot.
fs::path relative_to_folder(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty() || !path.is_absolute()) return path;
    std::error_code ec;
    // Both sides are resolved the same way, symlinks included, before the purely textual
    // comparison; weakly_canonical also accepts a path whose last parts do not exist yet.
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return path;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec) return path;
    const fs::path rel = full.lexically_relative(base);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return path;
    return rel;
}

bool save_user_settings(const fs::path& path, const SettingsValues& values) {
    const fs::path folder = path.parent_path();
    // A bare file name has an empty parent, so there is no directory to create.
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);  // a folder still missing fails the write below
    }
    return replace_config_file(path, settings_text(values, folder));
}

}  // namespace HalcyneV4
