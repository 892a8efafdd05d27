/*
 * Checks names taken from archives, reads whole files into memory and flushes folders to disk. The
 * three functions share no state and report failure by returning false; only the reader also gives
 * a message.
 */
#include "mod_system/mod_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "mod_system/mod_rules.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

bool safe_archive_name(std::string_view name) {
    if (name.empty() || name.size() > 512) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && letter(name[0]) && name[1] == ':') return false;
    // A NUL ends the name the system sees, so the checked name would not be the one opened.
    if (name.find('\0') != std::string_view::npos) return false;
    std::string slashed(name);
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    fs::path path;
    if (!psx_path::from_utf8(slashed, path)) return false;
    // Normalizing turns "a/.." into "." and gives "a/" an empty last element, so both are refused.
    for (const fs::path& element : path.lexically_normal()) {
        if (element.empty() || element == "." || element == "..") return false;
    }
    return true;
}

bool read_file(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(error, "cannot open " + psx_path::utf8(path));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A file of exactly the limit is still read; the check comes before the buffer grows.
    if (!in || size < 0 || static_cast<std::uint64_t>(size) > k_read_file_limit) {
        return refuse(error, "archive is too large");
    }
    bytes.resize(static_cast<size_t>(size));
    // An empty file succeeds with an empty vector.
    if (size == 0) return true;
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in || in.gcount() != size) return refuse(error, "cannot read " + psx_path::utf8(path));
    return true;
}

bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Syncing the folder makes its entries durable, such as a new or renamed file. The result is
    // taken before close.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace HalcyneV4
