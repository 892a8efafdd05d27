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

bool li_is_section(const std::string& line) {
    const size_t at = li_skip_blanks(line, 0);
    return at < line.size() && line[at] == '[';
}

bool li_opens(const std::string& line, const std::string& section) {
    const size_t at = li_skip_blanks(line, 0);
    if (at >= line.size() || line[at] != '[') return false;
    size_t end = line.find(']', at + 1);
    if (end == std::string::npos) end = line.size();
    const size_t len = end - at - 1;
    return len == section.size() && equal_ci(line.c_str() + at + 1, section.c_str(), len);
}

// `line` from `at` names `key`, then optional blanks, then "=".
bool li_key_at(const std::string& line, size_t at, const std::string& key) {
    if (line.size() - at < key.size() || !equal_ci(line.c_str() + at, key.c_str(), key.size())) return false;
    const size_t after = li_skip_blanks(line, at + key.size());
    return after < line.size() && line[after] == '=';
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

bool launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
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

    // A last line without a line feed keeps going without one while it stays the last line,
    // untouched: its bytes (a CR ending it among them) are kept exactly.
    bool open_end = false;
    std::vector<std::string> lines = bind_text::split_lines(text, &open_end);
    const size_t last_index = lines.empty() ? 0 : lines.size() - 1;
    if (lines.empty()) {
        lines = {section_buf, key_line};
    } else {
        size_t head = lines.size();
        for (size_t i = 0; i < lines.size() && head == lines.size(); ++i)
            if (li_opens(lines[i], wanted_section)) head = i;
        if (head == lines.size()) {
            open_end = false;  // lines follow it
            if (!lines.back().empty()) lines.emplace_back();
            lines.emplace_back(section_buf);
            lines.push_back(key_line);
        } else {
            size_t end = head + 1;
            while (end < lines.size() && !li_is_section(lines[end])) ++end;
            size_t found = end;
            for (size_t i = head + 1; i < end && found == end; ++i) {
                const size_t at = li_skip_blanks(lines[i], 0);
                if (at < lines[i].size() && lines[i][at] == '#') continue;
                if (li_key_at(lines[i], at, wanted_key)) found = i;
            }
            // A commented-out line of the key becomes the active one.
            for (size_t i = head + 1; i < end && found == end; ++i) {
                size_t at = li_skip_blanks(lines[i], 0);
                if (at >= lines[i].size() || lines[i][at] != '#') continue;
                at = li_skip_blanks(lines[i], at + 1);
                if (li_key_at(lines[i], at, wanted_key)) found = i;
            }
            if (found != end) {
                if (found == last_index) open_end = false;
                lines[found] = key_line;
            } else {
                // After the last line with content, so blank lines stay before the next section.
                size_t after = head + 1;
                for (size_t i = head + 1; i < end; ++i)
                    if (li_skip_blanks(lines[i], 0) < lines[i].size()) after = i + 1;
                if (after > last_index) open_end = false;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), key_line);
            }
        }
    }

    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) bind_text::append_line(&out, lines[i], i + 1 < lines.size() || !open_end);
    // Replaced whole: a crash or a full disk leaves the old file, never half of the new one.
    return psx::atomic_write_file(path, out, nullptr);
}
