/*
 * Checks a requested file name, makes sure the diagnostics folder exists and opens the file there,
 * in that order, so a refused name touches nothing on disk. The folder steps report failure as an
 * empty string, which the opening step turns into -1.
 */
#include "runtime/common/diag_file.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

bool psx_diagnostics_name_ok(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    // A ".." anywhere refuses the name, so "a..b" fails while "a.b" passes.
    if (n > 255 || std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..") ||
        std::strcmp(name, ".") == 0)
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being
    // taken for control characters.
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F) return false;
    return true;
}

std::string psx_diagnostics_folder_path() {
    std::string base;
    // A relative value counts as unset, since the folder would otherwise move with the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return base + "/halcyne/diagnostics";
}

std::string psx_diagnostics_folder() {
    const std::string base = psx_diagnostics_folder_path();
    if (base.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec || !std::filesystem::is_directory(base, ec)) return {};
    return base;
}

int psx_diagnostics_open(const char* name, bool replace, std::string* path) {
    if (!psx_diagnostics_name_ok(name)) return -1;
    const std::string folder = psx_diagnostics_folder();
    if (folder.empty()) return -1;
    *path = folder + "/" + name;
    // Without `replace`, O_EXCL makes the open fail when the name already exists, so an earlier
    // file is kept.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    return ::open(path->c_str(), flags, 0644);
}
