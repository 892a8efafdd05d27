/*
 * Turns settings text into checked integers and binding rows. The path comes from the environment,
 * the file's two sections are copied into a fixed-size record, and integer_option and
 * refresh_bindings then ask that record first, the package options second and the defaults last.
 * Binding text passes through two stages: name_token turns friendly key names into tokens without
 * checking their numbers, and parse_token applies the strict grammar to tokens from all three
 * sources. load_launcher_settings has to run before the queries, because they pass over a record
 * whose loaded field is 0.
 */
#include "game/ovq_mkb_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game/settings_section.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"

// Indexed by action, so the order must match the action numbering. Each name with "bind_" in front
// is the key looked up in the file and the package options. The default lists must pass
// osrv_mkb_parse_binding, which allows three tokens at most.
const OsrvMkbActionRow k_osrv_mkb_actions[k_mkb_actions] = {
    {"forward", "key:26"},
    {"backward", "key:22"},
    {"left", "key:4"},
    {"right", "key:7"},
    {"fire", "mouse:1,key:40"},
    {"aim", "mouse:3"},
    {"reload", "key:21"},
    {"use", "key:8"},
    {"jump", "key:44,key:42"},
    {"crouch", "key:224"},
    {"next_weapon", "key:20,wheel:down"},
    {"prev_weapon", "wheel:up"},
    {"pause", "key:19"},
    {"objectives", "key:43"},
    {"menu_up", "key:26,key:82"},
    {"menu_down", "key:22,key:81"},
    {"menu_left", "key:4,key:80"},
    {"menu_right", "key:7,key:79"},
    {"menu_confirm", "key:8,key:40,mouse:1"},
    {"menu_back", "key:20,key:42"},
};

namespace {

// Names are stored as name_token normalises them: lower case, without spaces, hyphens or
// underscores. An entry written any other way could never match. Letters, digits and f1 to f12 are
// computed instead of listed.
struct KeyName {
    const char* name;
    const char* token;
};

// Searched in this order; the first match wins.
constexpr KeyName k_names[] = {
    {"return", "key:40"},        {"enter", "key:40"},        {"escape", "key:41"},
    {"esc", "key:41"},           {"backspace", "key:42"},    {"tab", "key:43"},
    {"space", "key:44"},         {"spacebar", "key:44"},     {"minus", "key:45"},
    {"equals", "key:46"},        {"leftbracket", "key:47"},  {"rightbracket", "key:48"},
    {"backslash", "key:49"},     {"semicolon", "key:51"},    {"apostrophe", "key:52"},
    {"grave", "key:53"},         {"comma", "key:54"},        {"period", "key:55"},
    {"slash", "key:56"},         {"capslock", "key:57"},     {"printscreen", "key:70"},
    {"scrolllock", "key:71"},    {"pause", "key:72"},        {"insert", "key:73"},
    {"home", "key:74"},          {"pageup", "key:75"},       {"delete", "key:76"},
    {"del", "key:76"},           {"end", "key:77"},          {"pagedown", "key:78"},
    {"right", "key:79"},         {"arrowright", "key:79"},   {"left", "key:80"},
    {"arrowleft", "key:80"},     {"down", "key:81"},         {"arrowdown", "key:81"},
    {"up", "key:82"},            {"arrowup", "key:82"},      {"leftctrl", "key:224"},
    {"lctrl", "key:224"},        {"ctrl", "key:224"},        {"leftshift", "key:225"},
    {"lshift", "key:225"},       {"shift", "key:225"},       {"leftalt", "key:226"},
    {"lalt", "key:226"},         {"alt", "key:226"},         {"leftgui", "key:227"},
    {"lgui", "key:227"},         {"super", "key:227"},       {"rightctrl", "key:228"},
    {"rctrl", "key:228"},        {"rightshift", "key:229"},  {"rshift", "key:229"},
    {"rightalt", "key:230"},     {"ralt", "key:230"},        {"rightgui", "key:231"},
    {"rgui", "key:231"},         {"lmb", "mouse:1"},         {"mouse1", "mouse:1"},
    {"leftmouse", "mouse:1"},    {"mouseleft", "mouse:1"},   {"leftclick", "mouse:1"},
    {"mmb", "mouse:2"},          {"mouse2", "mouse:2"},      {"middlemouse", "mouse:2"},
    {"middleclick", "mouse:2"},  {"rmb", "mouse:3"},         {"mouse3", "mouse:3"},
    {"rightmouse", "mouse:3"},   {"mouseright", "mouse:3"},  {"rightclick", "mouse:3"},
    {"mouse4", "mouse:4"},       {"mouse5", "mouse:5"},      {"wheelup", "wheel:up"},
    {"mousewheelup", "wheel:up"}, {"wheeldown", "wheel:down"}, {"mousewheeldown", "wheel:down"},
};
static_assert(std::size(k_names) == 78);

constexpr size_t k_item_limit = 95;
constexpr size_t k_token_capacity = 256;

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter: std::tolower is undefined for negative char values.
bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal prefix with optional white space and sign, 0 when none; cut to 32 bits.
i32 integer_prefix(const std::string& text) {
    // strtoll stops at its own limits on overflow, so the clamp below also covers very long
    // numbers: 9999999999 becomes 2147483647.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<i32>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// size must be at least 1, as size - 1 would wrap at 0. The result is always terminated: a 48-byte
// key keeps 47 characters.
void copy_cut(char* out, size_t size, std::string_view text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The token a launcher key name gives, or empty when the name is unknown.
std::string name_token(std::string_view item) {
    // Text that already looks like a token is copied unchecked, so key:600 gets through here and
    // is refused by parse_token. The prefixes are case-sensitive.
    if (item.starts_with("key:") || item.starts_with("mouse:") || item.starts_with("wheel:")) return std::string(item);
    std::string name;
    for (char c : item) {
        if (c == ' ' || c == '-' || c == '_') continue;
        if (name.size() < k_item_limit) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return "key:" + std::to_string(4 + (name[0] - 'a'));
    // 0 follows 9 in the key codes: 1 to 9 give 30 to 38 and 0 gives 39. The formula below would
    // give 29, which is z.
    if (name == "0") return "key:39";
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return "key:" + std::to_string(29 + (name[0] - '0'));
    if (name.size() > 1 && name[0] == 'f') {
        // f1 gives 58 and f12 gives 69. f13 falls through to the table, is not found there and
        // yields the empty token.
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return "key:" + std::to_string(57 + n);
    }
    for (const KeyName& k : k_names)
        if (name == k.name) return k.token;
    return {};
}

// "key:N" with 1..3 digits and no leading zero, N <= largest.
bool number(std::string_view digits, int largest, i32* value) {
    // Three digits at most keep v within 999, so the sum cannot overflow. The value is written
    // only on success.
    if (digits.empty() || digits.size() > 3 || digits[0] < '1' || digits[0] > '9') return false;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > largest) return false;
    *value = v;
    return true;
}

// Matches exactly, with no trimming and no change of case, so a space after a comma spoils the
// list. Nothing is written to out on failure.
bool parse_token(std::string_view token, OsrvMkbBinding* out) {
    if (token.empty() || token.size() > 23) return false;
    if (token == "none") {
        *out = {k_osrv_mkb_bind_none, 0};
        return true;
    }
    if (token == "wheel:up" || token == "wheel:down") {
        *out = {k_osrv_mkb_bind_wheel, token == "wheel:up" ? 1 : -1};
        return true;
    }
    i32 v = 0;
    if (token.starts_with("key:") && number(token.substr(4), 511, &v)) {
        *out = {k_osrv_mkb_bind_key, v};
        return true;
    }
    // The length of 7 allows a single digit, and the limit then leaves buttons 1 to 5.
    if (token.starts_with("mouse:") && token.size() == 7 && number(token.substr(6), 5, &v)) {
        *out = {k_osrv_mkb_bind_mouse, v};
        return true;
    }
    return false;
}

}  // namespace

void osrv_mkb_settings_read(OsrvMkbLauncherSettings* record, const char* path) {
    std::memset(record, 0, sizeof *record);
    if (!path || !*path) return;
    std::vector<SettingsEntry> mkb, bindings;
    if (!settings_section_read(path, "mkb", &mkb)) return;
    settings_section_read(path, "mkb_bindings", &bindings);
    // A repeated name overwrites the earlier value, so the last line wins. For bindings it is the
    // first, since the lookup stops at its first match.
    for (const SettingsEntry& e : mkb) {
        const i32 v = integer_prefix(e.value);
        if (equal_nocase(e.key, "look_sensitivity")) record->look_present = 1, record->look = v;
        else if (equal_nocase(e.key, "aim_sensitivity")) record->aim_present = 1, record->aim = v;
        else if (equal_nocase(e.key, "aimed_zoom")) record->zoom_present = 1, record->zoom = v;
    }
    for (const SettingsEntry& e : bindings) {
        // Entries without the "bind_" prefix take no place in the record; once it is full, the
        // remaining lines are dropped.
        if (record->binding_count >= k_osrv_mkb_launcher_bindings) break;
        if (!e.key.starts_with("bind_")) continue;
        auto& b = record->bindings[record->binding_count++];
        copy_cut(b.key, sizeof b.key, e.key);
        copy_cut(b.value, sizeof b.value, e.value);
    }
}

i32 osrv_mkb_settings_integer(const OsrvMkbLauncherSettings* record, const char* name, int* present) {
    *present = 0;
    if (!record || !name) return 0;
    const struct {
        const char* name;
        i32 present, value;
    } fields[] = {{"look_sensitivity", record->look_present, record->look},
                  {"aim_sensitivity", record->aim_present, record->aim},
                  {"aimed_zoom", record->zoom_present, record->zoom}};
    for (const auto& f : fields) {
        if (!equal_nocase(name, f.name)) continue;
        *present = f.present;
        return f.present ? f.value : 0;
    }
    return 0;
}

bool osrv_mkb_settings_binding_tokens(const OsrvMkbLauncherSettings* record, const char* name, char* out,
                                      size_t capacity) {
    if (!record || !name || !out || capacity == 0) return false;
    const char* value = nullptr;
    for (int i = 0; i < record->binding_count && !value; ++i)
        if (equal_nocase(record->bindings[i].key, name)) value = record->bindings[i].value;
    if (!value) return false;
    std::string joined;
    std::string_view rest = value;
    while (true) {
        const size_t cut = rest.find_first_of(",|");
        // The item is cut to 95 characters before trimming, so leading spaces count towards the
        // limit. With no separator left, cut is npos and the substr takes the whole rest.
        std::string_view item = trim(rest.substr(0, std::min(rest.substr(0, cut).size(), k_item_limit)));
        if (!item.empty()) {
            const std::string token = name_token(item);
            if (!token.empty()) joined += (joined.empty() ? "" : ",") + token;
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    // The terminator needs its own byte: the 14 characters of mouse:1,key:40 need a capacity of
    // 15. An entry whose names are all unknown still returns true, with empty text.
    if (joined.size() + 1 > capacity) return false;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return true;
}

bool osrv_mkb_parse_binding(const char* text, OsrvMkbBindingRow* row) {
    if (!text || !*text) return false;
    OsrvMkbBindingRow parsed{};
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        // The count is tested before the parse, since a fourth token would be written past the end
        // of entry. Building in parsed keeps the caller's row intact when a later token fails.
        if (parsed.count == 3 || !parse_token(rest.substr(0, comma), &parsed.entry[parsed.count])) return false;
        ++parsed.count;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    *row = parsed;
    return true;
}

bool osrv_mkb_launcher_settings_path(std::string* path) {
    path->clear();
    const char* launched = psx_env_str("RECOMPLAUNCHER");
    if (!launched || !*launched || std::strcmp(launched, "0") == 0) return false;
    for (const char* name : {"OSRV_LAUNCHER_CONFIG", "OSRV_SETTINGS_PATH"}) {
        const char* v = psx_env_str(name);
        if (v && *v) {
            *path = v;
            return true;
        }
    }
    const std::string base = exe_dir_from_argv(nullptr).string();
    // If the path would be too long it stays empty and the result is still true; the read then
    // gives a zeroed record.
    if (!base.empty() && base.size() + 1 + std::strlen("settings.toml") <= 4096) *path = base + "/settings.toml";
    return true;
}

void load_launcher_settings(OsrvMkbLauncherSettings* record) {
    std::memset(record, 0, sizeof *record);
    std::string path;
    if (!osrv_mkb_launcher_settings_path(&path)) return;
    osrv_mkb_settings_read(record, path.c_str());
    // Set after the read, which zeroes the whole record, this field included.
    record->loaded = 1;
}

int integer_option(const OsrvMkbLauncherSettings* record, const char* name, int fallback, int minimum, int maximum) {
    int present = 0;
    if (record && record->loaded) {
        const i32 v = osrv_mkb_settings_integer(record, name, &present);
        // A value out of range is not clamped; it falls through to the package option.
        if (present && v >= minimum && v <= maximum) return v;
    }
    char text[16];
    if (psx_mod_option_value(k_osrv_mkb_package, k_osrv_mkb_feature, name, text, sizeof text)) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        // strtol skips leading white space, so the first character is checked here to refuse " 7".
        // Together with the end and errno tests this accepts only a whole number: "7x" and "0x8"
        // fail.
        const bool starts = std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+';
        if (starts && end != text && *end == '\0' && errno == 0 && v >= minimum && v <= maximum)
            return static_cast<int>(v);
    }
    return fallback;
}

void refresh_bindings(const OsrvMkbLauncherSettings* record, OsrvMkbBindingRow rows[k_mkb_actions]) {
    for (int i = 0; i < k_mkb_actions; ++i) {
        const std::string option = std::string("bind_") + k_osrv_mkb_actions[i].name;
        char launcher[k_token_capacity];
        // A row comes whole from one source, never mixed. A list that fails to parse leaves
        // rows[i] untouched and the next source is tried; empty token text fails too, so a binding
        // with only unknown names falls through.
        if (record && record->loaded &&
            osrv_mkb_settings_binding_tokens(record, option.c_str(), launcher, sizeof launcher) &&
            osrv_mkb_parse_binding(launcher, &rows[i]))
            continue;
        char package[96];
        if (psx_mod_option_value(k_osrv_mkb_package, k_osrv_mkb_feature, option.c_str(), package, sizeof package) &&
            osrv_mkb_parse_binding(package, &rows[i]))
            continue;
        // The result is not checked, so a default that failed to parse would leave the row as the
        // caller passed it.
        osrv_mkb_parse_binding(k_osrv_mkb_actions[i].default_tokens, &rows[i]);
    }
}
