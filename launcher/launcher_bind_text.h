// Small text helpers of the binding files' readers and writers: the whole file, blanks, ASCII
// case, trimming and copies into fixed-size buffers (always terminated, cut to fit).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bind_text {

// The whole file into `text`; false (and `text` empty) when it cannot be opened.
inline bool read_file(const char* path, std::string* text) {
    text->clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    std::fclose(f);
    return true;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_space(char c) { return is_blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The first `n` characters of both, without regard to ASCII case.
inline bool equal_ci(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
inline bool equal_ci(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equal_ci(a.data(), b.data(), a.size());
}

inline std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// At most size - 1 bytes of src and the terminator (an empty text for a null src); nothing for
// no room. The launcher's one bounded copy (`safe_copy` too).
inline void copy_out(char* out, size_t size, const char* src) {
    if (!out || size == 0) return;
    size_t n = 0;
    if (src)
        for (; n + 1 < size && src[n]; ++n) out[n] = src[n];
    out[n] = '\0';
}
inline void copy_out(char* out, int size, const char* src) {
    if (size > 0) copy_out(out, static_cast<size_t>(size), src);
}
template <size_t N>
void copy(char (&dst)[N], const char* src) {
    copy_out(dst, N, src);
}

// The lines of a file's text: a line feed ends a line and takes the CR just before it along; any
// other CR (inside a line, or ending a last line without a line feed) is part of the line's text.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (last) break;
        start = end + 1;
    }
    return lines;
}

// A line and its end as split_lines reads them back: a line whose text ends in CR is ended by CR
// LF, since a bare line feed after it would make that CR the line end's.
inline void append_line(std::string* out, const std::string& line) {
    *out += line;
    if (!line.empty() && line.back() == '\r') *out += '\r';
    *out += '\n';
}

// One line with its line feed, at most `limit` bytes of it; the rest of a longer one is dropped.
// A line ends at its line feed, as split_lines and the writers find it: a NUL byte is one more
// byte of the line, so text after one is never read as a line of its own.
inline bool read_line(FILE* f, std::string* out, size_t limit = 255) {
    out->clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    for (; c != EOF; c = std::fgetc(f)) {
        if (out->size() < limit) out->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return true;
}

}  // namespace bind_text
