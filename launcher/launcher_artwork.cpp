/*
 * Finds the pictures of one game by the names, types and sizes in its folder. A scan checks the
 * key, builds an absolute folder path, walks the entries once, and sorts what passes with the same
 * order that callers can use on their own. Nothing is kept between calls.
 */
#include "launcher/launcher_artwork.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_text.h"

namespace fs = std::filesystem;

namespace {

// Takes an unsigned byte, so the bytes of a UTF-8 letter lie above every range and are refused
// whatever the locale.
bool artwork_key_byte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The extension from the last "." of the name, ASCII letters folded.
bool artwork_extension_ok(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

}  // namespace

namespace launcher_artwork {

int rank(const char* path) {
    if (!path) return 3;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    // The order of the tests decides mixed names: "disc_front.png" is a front and "backdisc.jpg" a
    // back.
    if (setup_plat_contains_ci(name, "front")) return 0;
    if (setup_plat_contains_ci(name, "back")) return 1;
    if (setup_plat_contains_ci(name, "disc")) return 2;
    return 3;
}

// Null counts as an empty path. Equal paths give false both ways, as std::sort requires.
bool before(const char* a, const char* b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return std::strcmp(a ? a : "", b ? b : "") < 0;
}

bool key_allowed(std::string_view key) {
    // Refusing a leading dot rules out "." and "..", and as no separator is an allowed byte, a key
    // stays one folder name.
    if (key.empty() || key.size() > k_max_key_bytes || key[0] == '.') return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return artwork_key_byte(static_cast<unsigned char>(c)); });
}

std::vector<std::string> scan(const std::string& root, std::string_view key) noexcept {
    std::vector<std::string> found;
    // The key check comes first: a refused key never reaches the file system.
    if (!key_allowed(key)) return found;
    // Strings and the list can still throw for lack of memory, and an exception leaving a noexcept
    // function would end the process.
    try {
        std::error_code ec;
        const fs::path base = fs::absolute(fs::path(root), ec);
        if (ec) return found;
        const fs::path folder = (base / fs::path(std::string(key))).lexically_normal();
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        if (ec) return found;
        for (const fs::directory_iterator end; it != end;) {
            const fs::directory_entry& entry = *it;
            // Separate from the walk's own code, so an entry that cannot be examined is skipped
            // and the walk goes on.
            std::error_code entry_ec;
            // The entry's own type: a link is skipped whatever it points to.
            const fs::file_status own = entry.symlink_status(entry_ec);
            if (!entry_ec && own.type() == fs::file_type::regular &&
                artwork_extension_ok(entry.path().filename().string())) {
                const std::uintmax_t size = entry.file_size(entry_ec);
                if (!entry_ec && size <= k_max_file_bytes) found.push_back(entry.path().string());
            }
            it.increment(ec);
            if (ec) break;
        }
        std::sort(found.begin(), found.end(),
                  [](const std::string& a, const std::string& b) { return before(a.c_str(), b.c_str()); });
    } catch (...) {
        found.clear();
    }
    return found;
}

}  // namespace launcher_artwork
