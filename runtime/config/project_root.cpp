/*
 * Finds the folder that a configuration's relative paths start from, and shortens file names to
 * output stems. The search makes the path absolute, accepts a shipped folder at once, then climbs
 * parent by parent until a marker turns up, falling back to the configuration's own folder.
 */
#include "runtime/config/project_root.h"

#include <cctype>
#include <system_error>

#include "runtime/common/host_paths.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// Files and folders count alike; a status error counts as absent.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    if (ec) return false;
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

bool ends_with_nocase(const std::string& s, const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(s[s.size() - n + i]);
        // Only `s` is lowered, so the suffix must be given in lower case.
        if (std::tolower(a) != static_cast<unsigned char>(suffix[i])) return false;
    }
    return true;
}

}  // namespace

fs::path find_project_root(const fs::path& config_file) {
    fs::path abs = host_path_is_absolute(config_file) ? config_file : fs::absolute(config_file);
    const fs::path start = abs.parent_path();
    // Tested before the climb, so a marker further up cannot claim a shipped folder.
    if (entry_exists(start / "licenses" / "halcyne-LICENSE")) return start;

    static const char* const k_markers[] = {".gitignore", ".git", "CMakeLists.txt"};
    fs::path dir = start;
    for (int depth = 0; depth < 8; ++depth) {
        for (const char* marker : k_markers) {
            if (entry_exists(dir / marker)) return dir;
        }
        fs::path parent = dir.parent_path();
        // At the filesystem root the parent is the folder itself.
        if (parent == dir) break;
        dir = parent;
    }
    return start;
}

std::string derive_out_stem(const std::string& name) {
    if (name.size() >= 4 && (ends_with_nocase(name, ".bin") || ends_with_nocase(name, ".exe"))) {
        return name.substr(0, name.size() - 4);
    }
    return name;
}

}  // namespace HalcyneV4
