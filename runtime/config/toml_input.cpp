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
        if (!triple && c == '\n') return i;
        ++i;
    }
    return text.size();
}

}  // namespace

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
            if (depth > 0) --depth;
            dots = 0;
        } else if (c == '.') {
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

toml::value parse_config_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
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
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > k_config_file_limit) {
            throw std::runtime_error(
                fmt::format("{}: file is too large (more than {} bytes)", path.string(), k_config_file_limit));
        }
    }
    if (in.bad()) throw std::runtime_error(fmt::format("{}: read failed", path.string()));
    const std::string problem = toml_nesting_problem(text);
    if (!problem.empty()) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", path.string(), problem));
    }
    std::istringstream stream(std::move(text));
    try {
        return toml::parse(stream, path.string());
    } catch (const toml::syntax_error& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", path.string(), e.what()));
    }
}

}  // namespace HalcyneV4
