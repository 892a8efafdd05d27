#include "launcher/launcher_ini.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

namespace {

using bind_text::equal_ci;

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

std::vector<std::string> li_split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        // The CR of a CR LF goes; any other CR (inside a line, or ending a last line that has no
        // line feed) is part of the line's text and stays.
        if (!last && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (last) break;
        start = end + 1;
    }
    return lines;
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

}  // namespace

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    std::string text;
    // A file we cannot read must not be replaced by a file of two lines.
    if (!li_read(path, &text)) return;

    char key_buf[768];
    std::snprintf(key_buf, sizeof key_buf, "%s = %s", key, value ? value : "");
    char section_buf[96];
    std::snprintf(section_buf, sizeof section_buf, "[%s]", section);
    const std::string key_line = key_buf;
    const std::string wanted_section = section;
    const std::string wanted_key = key;

    std::vector<std::string> lines = li_split(text);
    // A last line without a line feed keeps going without one while it stays the last line,
    // untouched: its bytes (a CR ending it among them) are kept exactly.
    bool open_end = !text.empty() && text.back() != '\n';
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
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || !open_end) out += '\n';
    }
    // Replaced whole: a crash or a full disk leaves the old file, never half of the new one.
    psx::atomic_write_file(path, out, nullptr);
}
