// Files that must never be seen half-written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Writes `data` to a temporary file in the target's folder (a unique name, created
// exclusively), syncs it, renames it over the target and syncs the folder. On failure the old
// target is untouched, no temporary file is left behind, `*error` (if given) says what failed,
// and false is returned.
bool psx_atomic_write_file(const std::filesystem::path& target, const void* data, size_t size,
                           std::string* error);

namespace psx {

// The same replacement with the three fixed failure texts that callers and peers compare:
// "destination has no filename", "temporary write failed", "atomic replace failed".
bool atomic_write_file(const std::filesystem::path& destination, std::string_view bytes,
                       std::string* error);

}  // namespace psx
