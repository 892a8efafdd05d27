// A game's cover pictures: the image files in its own folder under the artwork root, front cover
// first. Only names and sizes are looked at; no picture is opened here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace launcher_artwork {
// Pictures of one file larger than this are not offered.
constexpr unsigned long long k_max_file_bytes = 33554432;
// The longest game key accepted.
constexpr size_t k_max_key_bytes = 64;

// 0 "front", 1 "back", 2 "disc", 3 anything else, from the lower-case file-name part.
int rank(const char* path);
// The order the pictures found for a game are offered in: rank, then the whole path bytewise.
bool before(const char* a, const char* b);
// Whether `key` may name a folder under the root: 1 to 64 bytes of A-Z a-z 0-9 . _ -, not
// starting with ".".
bool key_allowed(std::string_view key);
// The ".png", ".jpg", ".jpeg" and ".tga" files (any case, at most k_max_file_bytes, no links) of
// root/key, not its sub-folders, in display order. Empty for a refused key, a missing or unreadable
// folder, or any other failure.
std::vector<std::string> scan(const std::string& root, std::string_view key) noexcept;
}  // namespace launcher_artwork
