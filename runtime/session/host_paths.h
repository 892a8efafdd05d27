// Host path rules shared by every configuration reader: what counts as absolute, and how a
// configured path is resolved against a base folder.
#pragma once

#include <filesystem>
#include <system_error>

namespace HalcyneV4 {

// True for a network path (two separators, then a name) or a path with its full root.
bool host_path_is_absolute(const std::filesystem::path& p);

// A host-absolute path unchanged (error cleared); otherwise made absolute against the current
// directory, with the platform's error, if any, in `ec` (the result is then unusable).
std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec);

// `p` when host-absolute, else `base` joined with `p`, made absolute when it still is not.
// Throws std::filesystem::filesystem_error when the current directory cannot be determined.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& p);

}  // namespace HalcyneV4
