// Files that must never be seen half-written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Writes `data` to a temporary file in the target's folder, syncs it, renames it over the
// target and syncs the folder. On failure the old target is untouched, no temporary file is
// left behind, `*error` (if given) says what failed, and false is returned.
bool psx_atomic_write_file(const std::filesystem::path& target, const void* data, size_t size,
                           std::string* error);
