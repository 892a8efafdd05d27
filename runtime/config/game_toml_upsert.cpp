// One boolean of game.toml's [controller] table set by editing the text, so comments, order and
// spacing of the hand-written file stay as they are.
#include "runtime/config/game_toml_upsert.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <toml.hpp>

#include "runtime/config/toml_input.h"
#include "runtime/config/config_file_write.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

std::string_view trim_leading(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string_view trim(std::string_view s) {
    s = trim_leading(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool blank(std::string_view line) { return trim_leading(line).empty(); }
bool header(std::string_view line) { return trim_leading(line).substr(0, 1) == "["; }

// The text between the first '[' and the first ']' after it, trimmed; empty when malformed.
std::string_view header_name(std::string_view line) {
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) return {};
    return trim(line.substr(open + 1, close - open - 1));
}

// The line sets `key`: the key, then any spaces and tabs, then '='.
bool sets_key(std::string_view line, std::string_view key) {
    std::string_view s = trim_leading(line);
    if (s.substr(0, key.size()) != key) return false;
    s = trim_leading(s.substr(key.size()));
    return !s.empty() && s[0] == '=';
}

// Reads the whole file; a missing file is empty text. False when it exists but cannot be read.
bool read_text(const fs::path& path, std::string& text) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) {
        text.clear();
        return true;
    }
    if (ec || st.type() != fs::file_type::regular) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Parses TOML text; false when it does not parse or is refused before the library sees it.
bool parses(const std::string& text, toml::value* out) {
    try {
        toml::value v = parse_config_text(text, "game.toml");
        if (out) *out = std::move(v);
        return true;
    } catch (...) {
        return false;
    }
}

std::string edited(const std::string& text, const std::string& key, const std::string& new_line) {
    std::vector<std::string> lines;
    {
        size_t start = 0;
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            start = nl + 1;
        }
        // A final newline leaves one empty piece behind it that is not a line of its own.
        if (!text.empty() && text.back() == '\n') lines.pop_back();
    }

    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (header(lines[i]) && header_name(lines[i]) == "controller") {
            head = i;
            break;
        }
    }
    if (head == lines.size()) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + "\n[controller]\n" + new_line + "\n";
    }

    size_t end = head + 1;
    while (end < lines.size() && !header(lines[end])) ++end;
    bool replaced = false;
    size_t last_filled = head;
    for (size_t i = head + 1; i < end; ++i) {
        if (blank(lines[i])) continue;
        last_filled = i;
        if (trim_leading(lines[i]).substr(0, 1) == "#") continue;
        if (sets_key(lines[i], key)) {
            lines[i] = new_line;
            replaced = true;
            break;
        }
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_filled + 1), new_line);

    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    if (!text.empty() && text.back() == '\n') out += '\n';
    return out;
}

}  // namespace

bool upsert_game_toml_controller_bool(const fs::path& path, const char* key, bool value) {
    if (!key || !*key) return false;
    std::string text;
    if (!read_text(path, text)) return false;
    const std::string new_line = std::string(key) + " = " + (value ? "true" : "false");
    const std::string out = edited(text, key, new_line);

    // The text search knows only [controller] headers. When the file is valid TOML, the edit
    // must leave it valid with the key set: a table given as an inline table, through dotted
    // keys or a quoted name would otherwise end up defined twice.
    if (parses(text, nullptr)) {
        toml::value after;
        if (!parses(out, &after)) return false;
        const toml::table& root = after.as_table();
        auto c = root.find("controller");
        if (c == root.end() || !c->second.is_table()) return false;
        auto k = c->second.as_table().find(key);
        if (k == c->second.as_table().end() || !k->second.is_boolean() || k->second.as_boolean() != value)
            return false;
    }
    return replace_config_file(path, out);
}

}  // namespace HalcyneV4
