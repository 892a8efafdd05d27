// The project folder that configuration files name their other files relative to, and the
// default stem of generated output names.
#pragma once

#include <filesystem>
#include <string>

namespace HalcyneV4 {

// Folder of `config_file`, or the nearest folder above it (eight at most, that folder included)
// holding ".gitignore", ".git" or "CMakeLists.txt"; a shipped build's folder is its own root.
std::filesystem::path find_project_root(const std::filesystem::path& config_file);

// `name` without a final ".exe" or ".bin" (any letter case); other names unchanged.
std::string derive_out_stem(const std::string& name);

}  // namespace HalcyneV4
