// File rules of the catalog: which relative names may be placed under a folder, reading a whole
// file with a size cap, and syncing a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace HalcyneV4 {

// The largest file read_file reads; its refusal says "archive is too large" whatever the file.
constexpr std::uint64_t k_read_file_limit = 256u << 20;

// A relative name (UTF-8, '/' or '\' between elements) that stays inside the folder it is placed
// under: 1 to 512 bytes, no leading separator or drive prefix, and after lexical normalisation no
// empty, "." or ".." element. A name that is not UTF-8 text, or holds a NUL byte, is unsafe.
bool safe_archive_name(std::string_view name);

// The whole file into `bytes` (at most k_read_file_limit bytes, sized before anything is read).
// False with "cannot open PATH", "archive is too large" or "cannot read PATH" in `*error`.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// Syncs a folder's entries (a name a file just took there) to the disc. False when the folder
// cannot be opened or the sync fails.
bool sync_folder(const std::filesystem::path& folder);

// Unpacks a whole ZIP archive (stored and deflate entries, names checked with safe_archive_name,
// checksums verified) into `folder`, which must exist. False with the reason in `*error`; what
// was written before a failure stays for the caller to remove.
bool extract_zip_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         std::string* error = nullptr);

}  // namespace HalcyneV4
