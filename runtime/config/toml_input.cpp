/*
 * Turns TOML text or a file on disk into a parsed `toml::value`, refusing input that is too large,
 * badly encoded or too deeply nested before the parser sees it. The file path reads bytes under a
 * size cap and hands them to the text path, which runs the encoding scan, then the nesting scan,
 * then `toml::parse`. The scans report a problem as a message, empty when there is none; the parse
 * functions turn it into a `std::runtime_error` naming the source.
 */
#include "runtime/config/toml_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// Index just past the string that opens at `i`, or text.size() when it never closes (the parser
// then reports it).
size_t skip_string(std::string_view text, size_t i) {
    const char quote = text[i];
    const bool triple = text.substr(i, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
    const bool escapes = quote == '"';
    i += triple ? 3 : 1;
    while (i < text.size()) {
        const char c = text[i];
        // Only double-quoted strings have escapes, so `\"` does not close one, while a backslash
        // in a single-quoted string is plain text. The jump may pass the end of the text; the
        // final return brings it back to `text.size()`.
        if (escapes && c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote) {
            if (!triple) return i + 1;
            if (text.substr(i, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''")) {
                // A closing run may hold up to two more quotes that belong to the string.
                size_t end = i + 3;
                while (end < text.size() && text[end] == quote && end < i + 5) ++end;
                return end;
            }
        }
        // A single-line string left open ends at the newline, which is not consumed, so the caller
        // still sees it and resets its dot count.
        if (!triple && c == '\n') return i;
        ++i;
    }
    return text.size();
}

}  // namespace

// A flat scan with no recursion that tracks only brackets, dots and separators. Strings and
// comments are skipped whole, so brackets and dots inside them don't count.
std::string toml_nesting_problem(std::string_view text) {
    int depth = 0;
    int dots = 0;  // dots in the current run of key parts
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            i = skip_string(text, i);
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > k_toml_nesting_limit) {
                return fmt::format("arrays and tables nested deeper than {} levels", k_toml_nesting_limit);
            }
            dots = 0;
        } else if (c == ']' || c == '}') {
            // A stray closer must not drive the depth negative, or later openers would be
            // undercounted.
            if (depth > 0) --depth;
            dots = 0;
        } else if (c == '.') {
            // Parts number one more than dots, so `a.b.c` has two dots and three parts; hence `>=`
            // here but `>` for depth.
            if (++dots >= k_toml_nesting_limit) {
                return fmt::format("a dotted key with more than {} parts", k_toml_nesting_limit);
            }
        } else if (c == '=' || c == ',' || c == '\n') {
            dots = 0;
        }
        ++i;
    }
    return {};
}

std::string toml_encoding_problem(std::string_view text) {
    size_t line = 1;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n') ++line;
            ++i;
            continue;
        }
        // Lead byte: the sequence length and the range of its first continuation byte (which
        // rules out overlong forms, surrogates and code points past U+10FFFF).
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // The length test comes first so that a sequence cut off by the end of the text is
        // rejected without reading past it. A stray continuation byte such as 0x80 leaves `len` at
        // 0 and fails too.
        bool ok = len != 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        }
        if (!ok) {
            // The byte shown is the lead byte, even when a later byte of the sequence is the bad
            // one.
            return fmt::format("line {}: byte 0x{:02X} is not valid UTF-8 (a TOML file must be UTF-8 text)", line, c);
        }
        i += len;
    }
    return {};
}

toml::value parse_config_text(std::string text, const std::string& name) {
    std::string problem = toml_encoding_problem(text);
    if (problem.empty()) problem = toml_nesting_problem(text);
    if (!problem.empty()) throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", name, problem));
    // Both scans view `text`, so it can be moved only once they are done.
    std::istringstream stream(std::move(text));
    try {
        return toml::parse(stream, name);
    } catch (const toml::exception& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", name, e.what()));
    }
}

toml::value parse_config_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // If the status query itself fails, control falls through to the open below, which reports the
    // reason.
    if (!ec && st.type() != fs::file_type::regular) {
        throw std::runtime_error(fmt::format("{}: not a regular file", path.string()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
    }
    // Read in pieces and stop one byte past the limit: the size on disk is not trusted.
    std::string text;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read is usually short and sets the fail state, yet its `gcount()` bytes still
        // belong to the file.
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > k_config_file_limit) {
            throw std::runtime_error(
                fmt::format("{}: file is too large (more than {} bytes)", path.string(), k_config_file_limit));
        }
    }
    // The loop also ends on a normal end of file, so only `bad()` marks a real read error.
    if (in.bad()) throw std::runtime_error(fmt::format("{}: read failed", path.string()));
    return parse_config_text(std::move(text), path.string());
}

}  // namespace HalcyneV4
