// Reading a configuration file into a TOML document without trusting its size or its shape.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <toml.hpp>

namespace HalcyneV4 {

// Configuration files are small; anything larger is refused before it is read.
constexpr std::size_t k_config_file_limit = 16u << 20;
// The TOML library parses nested arrays, inline tables and dotted keys recursively, so documents
// nested deeper than this are refused before they reach it.
constexpr int k_toml_nesting_limit = 64;

// Empty when the text is shallow enough to parse, else the reason it is not.
std::string toml_nesting_problem(std::string_view text);

// Empty when the text is UTF-8, as a TOML document must be, else "line N: ..." naming the first
// bad byte. The TOML library reads past its buffer when it reports a bad byte inside a literal
// string itself, so no such text may reach it.
std::string toml_encoding_problem(std::string_view text);

// Parses TOML text read from `name` (a path or a file name, for messages): the encoding and
// nesting checks, then the library. Throws std::runtime_error "TOML syntax error in {name}:
// {description}" for text that does not parse. Every TOML reader goes through here.
toml::value parse_config_text(std::string text, const std::string& name);

// Reads and parses `path` (already absolute). Throws std::runtime_error "TOML syntax error in
// {path}: {description}" for text that does not parse, and a message naming the file when it
// cannot be read, is not a regular file or is too large.
toml::value parse_config_file(const std::filesystem::path& path);

}  // namespace HalcyneV4
