/*
 * Joins a requested name onto one folder held for the whole process, checking it part by part, and
 * writes through psx_atomic_write_file only once the check has passed; a folder change applies to
 * later calls.
 */
#include "runtime/debug/debug_output.h"

#include <sys/stat.h>

#include <filesystem>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/platform/atomic_file.h"

namespace {
std::string s_debug_output_folder;
}

void debug_output_set_folder(const char* folder) { s_debug_output_folder = folder ? folder : ""; }

bool debug_output_path(const char* name, std::string* path, std::string* why) {
    namespace fs = std::filesystem;
    if (!name || !name[0]) {
        *why = "empty name";
        return false;
    }
    const fs::path rel(name);
    if (rel.is_absolute() || name[0] == '/') {
        *why = "absolute path";
        return false;
    }
    fs::path at = s_debug_output_folder.empty() ? fs::path(".") : fs::path(s_debug_output_folder);
    for (const fs::path& part : rel) {
        const std::string p = part.string();
        if (p == "..") {
            *why = "\"..\" in name";
            return false;
        }
        if (p.empty() || p == ".") continue;
        at /= part;
        struct stat st {};
        // lstat looks at the link itself, not its target. The path is tested as it grows, so
        // link/a.png stops at link, while a part that does not exist yet passes.
        if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            *why = "symbolic link in path";
            return false;
        }
    }
    // A trailing slash, as in sub/, leaves no file to write.
    if (at.filename().empty() || !rel.has_filename()) {
        *why = "no file name";
        return false;
    }
    *path = at.string();
    return true;
}

bool debug_output_write(const char* name, const void* data, size_t size, std::string* why) {
    std::string path;
    if (!debug_output_path(name, &path, why)) return false;
    return psx_atomic_write_file(path, data, size, why);
}
