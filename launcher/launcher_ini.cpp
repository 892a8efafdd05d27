#include "launcher/launcher_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

namespace {

using bind_text::equal_ci;

// The longest lines written (readers keep lines of a few hundred bytes).
constexpr size_t k_li_section_line_max = 95, k_li_key_line_max = 767;

size_t li_skip_blanks(const std::string& s, size_t at) {
    while (at < s.size() && bind_text::is_blank(s[at])) ++at;
    return at;
}

// The whole file, byte for byte. False when it exists but cannot be read; a missing file is empty.
bool li_read(const char* path, std::string* out) {
    out->clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) return errno == ENOENT;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Where a line's text begins: after spaces and tabs, or after any white space for a file whose
// readers trim a line first.
size_t li_text_at(const std::string& line, IniIndent indent) {
    size_t at = 0;
    while (at < line.size() && (indent == IniIndent::white_space ? bind_text::is_space(line[at]) : bind_text::is_blank(line[at])))
        ++at;
    return at;
}

// The name of a section line: the text between "[" and the first "]", or the rest of the line
// when it has no "]" (`closed` false), not trimmed. False for a line that is no section line.
bool li_section_name(const std::string& line, IniIndent indent, std::string* name, bool* closed) {
    const size_t at = li_text_at(line, indent);
    if (at >= line.size() || line[at] != '[') return false;
    const size_t end = line.find(']', at + 1);
    *closed = end != std::string::npos;
    *name = line.substr(at + 1, *closed ? end - at - 1 : std::string::npos);
    return true;
}

bool li_same_name(const std::string& name, const std::string& section) {
    return name.size() == section.size() && equal_ci(name.c_str(), section.c_str(), name.size());
}

// Whether a reader may take the section line's name as `section`: as written, or, for a line
// without its "]", with the white space that ends the line trimmed as the readers trim it.
bool li_read_as(const std::string& name, bool closed, const std::string& section) {
    if (li_same_name(name, section)) return true;
    if (closed) return false;
    size_t end = name.size();
    while (end > 0 && bind_text::is_space(name[end - 1])) --end;
    return end == section.size() && equal_ci(name.c_str(), section.c_str(), end);
}

// `line` from `at` names `key`, then optional white space, then "=": every reader takes such a
// line as the key's (some trim a CR before the "=" as well as blanks).
bool li_key_at(const std::string& line, size_t at, const std::string& key) {
    if (line.size() - at < key.size() || !equal_ci(line.c_str() + at, key.c_str(), key.size())) return false;
    size_t after = at + key.size();
    while (after < line.size() && bind_text::is_space(line[after])) ++after;
    return after < line.size() && line[after] == '=';
}

// An active (not commented) line of `key`.
bool li_active_key(const std::string& line, const std::string& key, IniIndent indent) {
    const size_t at = li_text_at(line, indent);
    return at < line.size() && line[at] != '#' && li_key_at(line, at, key);
}

// A commented-out line of `key` ("# key = value").
bool li_commented_key(const std::string& line, const std::string& key, IniIndent indent) {
    size_t at = li_text_at(line, indent);
    if (at >= line.size() || line[at] != '#') return false;
    return li_key_at(line, li_skip_blanks(line, at + 1), key);
}

// Why `value` cannot be stored on its key's line so that a reader gives it back (as the readers
// trim a line's ends and take its text up to the line end); null when it can.
const char* li_value_refusal(const std::string& value) {
    for (char c : value)
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0')
            return "it holds a line end or a control character";
    return nullptr;
}

}  // namespace

bool launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value, IniIndent indent) {
    if (!path || !*path || !section || !key) return false;
    const std::string wanted_value = value ? value : "";
    const char* why = li_value_refusal(wanted_value);
    if (!why && std::strlen(section) + 2 > k_li_section_line_max) why = "the section name is too long";
    if (!why && std::strlen(key) + 3 + wanted_value.size() > k_li_key_line_max) why = "the line would be too long";
    if (why) {
        std::fprintf(stderr, "halcyne: %s: [%.*s] %.*s not written: %s\n", path, 96, section, 96, key, why);
        return false;
    }
    std::string text;
    // A file we cannot read must not be replaced by a file of two lines.
    if (!li_read(path, &text)) return false;

    const std::string key_line = std::string(key) + " = " + wanted_value;
    const std::string section_buf = "[" + std::string(section) + "]";
    const std::string wanted_section = section;
    const std::string wanted_key = key;

    // Lines split at line feeds; the CR of a CR LF, and a CR that ends the file, are no text.
    std::vector<std::string> lines = bind_text::split_lines(text);
    if (!text.empty() && text.back() == '\r') lines.back().pop_back();
    const size_t n = lines.size();
    std::vector<std::string> out_lines;
    if (lines.empty()) {
        out_lines = {section_buf, key_line};
    } else {
        // The first section line of the name opens the section the key goes to; `named` marks
        // the lines of every section a reader may take for one of the name.
        std::vector<bool> named(n, false);
        size_t head = n, head_end = n;
        bool current = false;
        std::string name;
        bool closed = false;
        for (size_t i = 0; i < n; ++i) {
            if (li_section_name(lines[i], indent, &name, &closed)) {
                if (head < n && head_end == n) head_end = i;
                if (head == n && li_same_name(name, wanted_section)) head = i;
                current = li_read_as(name, closed, wanted_section);
                continue;
            }
            named[i] = current;
        }
        // In the section's body: the key's first line, else a commented-out one, else a new line
        // after the last line with content (blank lines stay before the next section).
        size_t keep = n, insert_at = n;
        if (head < n) {
            for (size_t i = head + 1; i < head_end && keep == n; ++i)
                if (li_active_key(lines[i], wanted_key, indent)) keep = i;
            for (size_t i = head + 1; i < head_end && keep == n; ++i)
                if (li_commented_key(lines[i], wanted_key, indent)) keep = i;
            if (keep == n) {
                insert_at = head + 1;
                for (size_t i = head + 1; i < head_end; ++i)
                    if (li_skip_blanks(lines[i], 0) < lines[i].size()) insert_at = i + 1;
            }
        }
        // The readers take a key's last line in any section of the name: its other lines go, so
        // that they read what is written here.
        for (size_t i = 0; i < n; ++i) {
            if (i == insert_at) out_lines.push_back(key_line);
            if (i == keep) {
                out_lines.push_back(key_line);
                continue;
            }
            if (named[i] && li_active_key(lines[i], wanted_key, indent)) continue;
            out_lines.push_back(lines[i]);
        }
        if (head < n && insert_at == n && keep == n) out_lines.push_back(key_line);
        if (head == n) {
            if (!out_lines.empty() && !out_lines.back().empty()) out_lines.emplace_back();
            out_lines.push_back(section_buf);
            out_lines.push_back(key_line);
        }
    }

    std::string out;
    for (const std::string& line : out_lines) out += line + '\n';
    // Replaced whole: a crash or a full disk leaves the old file, never half of the new one.
    return psx::atomic_write_file(path, out, nullptr);
}
