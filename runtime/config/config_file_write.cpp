/*
 * Resolves a symbolic link first, then hands the text to the atomic writer.
 */
#include "runtime/config/config_file_write.h"

#include <system_error>

#include "runtime/platform/atomic_file.h"

namespace HalcyneV4 {

bool replace_config_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        // When resolving fails, the write goes to the path as given.
        if (!ec) target = resolved;
    }
    return psx_atomic_write_file(target, text.data(), text.size(), nullptr);
}

}  // namespace HalcyneV4
