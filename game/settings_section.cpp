/*
 * Collects the key and value pairs of one named section from INI-like text. The file reader loads
 * everything into memory and leaves the work to the parser, which goes through the text once and
 * remembers only whether the current line is inside the wanted section. Both clear the output list
 * first. Repeated keys are all kept in file order, and a section that appears twice adds to the
 * same list.
 */
#include "game/settings_section.h"

#include <fstream>
#include <sstream>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A value ends at its first '#', quoted or not: this is a line reader, not a TOML parser.
std::string_view cut_comment(std::string_view v) { return v.substr(0, v.find('#')); }

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

void settings_section_parse(std::string_view text, std::string_view section, std::vector<SettingsEntry>* entries,
                            SettingsSectionCase name_case) {
    entries->clear();
    bool inside = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A header without its "]" is no line of any section.
            const size_t close = line.find(']');
            if (close != std::string_view::npos) {
                const std::string_view name = trim(line.substr(1, close - 1));
                inside = name_case == k_section_exact ? name == section : equals_nocase(name, section);
            }
            continue;
        }
        if (!inside) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        // The order matters: for k = "a b" # note, the cut leaves blanks after the closing quote,
        // and the second trim removes them so that unquote sees both quotes and returns a b.
        const std::string_view value = unquote(trim(cut_comment(trim(line.substr(eq + 1)))));
        entries->push_back({std::string(key), std::string(value)});
    }
}

bool settings_section_read(const std::string& path, std::string_view section, std::vector<SettingsEntry>* entries,
                           SettingsSectionCase name_case) {
    entries->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    // An empty file adds nothing here, so the result is true with no entries; false means that the
    // file could not be opened.
    text << in.rdbuf();
    settings_section_parse(text.str(), section, entries, name_case);
    return true;
}
