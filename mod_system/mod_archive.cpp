// Installing a mod archive: the catalog's own ZIP reader (end record, central directory, local
// headers; stored and deflate entries), extraction into a staging folder, and publication.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "mod_system/inflate.h"
#include "mod_system/mod_files.h"
#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_strip.h"
#include "runtime/isa/digest.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// u32_at reads little-endian, so each signature stands in the archive with its low byte first:
// 0x06054b50 is the byte run 50 4b 05 06.
constexpr std::uint32_t k_end_signature = 0x06054b50;
constexpr std::uint32_t k_central_signature = 0x02014b50;
constexpr std::uint32_t k_local_signature = 0x04034b50;
// These three are the fixed parts of the records only. Names, extra fields and comments follow
// them with their own lengths, so each reader adds those before stepping on.
constexpr std::uint64_t k_end_size = 22;
constexpr std::uint64_t k_central_size = 46;
constexpr std::uint64_t k_local_size = 30;
// The comment length is a 16-bit field, which caps how far before the end of the file the end
// record can start.
constexpr std::uint64_t k_longest_comment = 65535;
constexpr std::uint64_t k_most_entries = 4096;
// 268435456 bytes, tested against the sum of the sizes the entries declare, not against each one
// alone.
constexpr std::uint64_t k_expanded_limit = 256u << 20;

// Filled from the central directory alone. The local header is read again in extract_file, just to
// find where the payload starts.
struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t local_offset = 0;
    bool directory = false;
};

// Neither reader checks bounds: the caller must have shown that all the bytes exist. The bytes 34
// 12 give 0x1234.
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Every bound below is summed in 64 bits, so no 32-bit field can wrap a test.
bool read_directory(const std::vector<std::uint8_t>& zip, std::vector<ZipEntry>& entries, std::string* error) {
    const std::uint64_t size = zip.size();
    // Also keeps the subtraction on the next line from wrapping.
    if (size < k_end_size) return refuse(error, "not a ZIP archive");
    // An archive without a comment has its end record in exactly the last 22 bytes, so that place
    // is tried before any search.
    std::uint64_t end = size - k_end_size;
    if (u32_at(zip, end) != k_end_signature) {
        // The lowest start a longest comment allows. For 100000 bytes it is 100000 - 22 - 65535 =
        // 34443; a file of 65557 bytes or fewer is searched down to 0.
        const std::uint64_t lowest = size > k_end_size + k_longest_comment ? size - k_end_size - k_longest_comment : 0;
        bool found = false;
        // The test comes before the decrement, so the first position read is end - 1 and the last
        // is lowest itself, even when that is 0. Going backwards picks the signature nearest the
        // end of the file.
        for (std::uint64_t at = end; at-- > lowest;) {
            if (u32_at(zip, at) == k_end_signature) {
                end = at;
                found = true;
                break;
            }
        }
        if (!found) return refuse(error, "ZIP end record is missing");
    }
    const std::uint64_t count = u16_at(zip, end + 10);
    const std::uint64_t directory_size = u32_at(zip, end + 12);
    const std::uint64_t directory_offset = u32_at(zip, end + 16);
    if (count > k_most_entries || directory_offset + directory_size > size) {
        return refuse(error, "ZIP central directory is invalid");
    }
    // Refused here for both callers, so a successful read yields at least one entry.
    if (count == 0) return refuse(error, "archive root does not contain manifest.toml");

    std::uint64_t at = directory_offset;
    std::uint64_t expanded = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The room left is tested first, and the short circuit keeps u32_at from reading past the
        // end. Every fixed field read below lies within these 46 bytes.
        if (size - std::min(at, size) < k_central_size || u32_at(zip, at) != k_central_signature) {
            return refuse(error, "ZIP entry record is invalid");
        }
        ZipEntry entry;
        const std::uint16_t flags = u16_at(zip, at + 8);
        entry.method = u16_at(zip, at + 10);
        entry.crc32 = u32_at(zip, at + 16);
        entry.compressed_size = u32_at(zip, at + 20);
        entry.uncompressed_size = u32_at(zip, at + 24);
        const std::uint64_t n = u16_at(zip, at + 28);
        const std::uint64_t m = u16_at(zip, at + 30);
        const std::uint64_t k = u16_at(zip, at + 32);
        entry.local_offset = u32_at(zip, at + 42);
        // Bit 0 marks an encrypted entry, whose payload could be neither inflated nor checked as
        // it stands.
        if (flags & 1) return refuse(error, "encrypted ZIP entries are not supported");
        // 0 is stored and 8 is deflate. extract_file treats whatever is not 0 as deflate, so it
        // depends on this test.
        if (entry.method != 0 && entry.method != 8) return refuse(error, "ZIP compression method is not supported");
        // Name, extra field and comment follow the fixed part. A 12-byte name with 24 extra bytes
        // and no comment makes 46 + 12 + 24 + 0 = 82, the step to the next record.
        const std::uint64_t record = k_central_size + n + m + k;
        if (at + record > size) return refuse(error, "ZIP entry name is truncated");
        entry.name.assign(reinterpret_cast<const char*>(&zip[at + k_central_size]), n);
        // Done before the name is tested, so the test, the manifest search and the path written
        // all see the same separators.
        for (char& c : entry.name) {
            if (c == '\\') c = '/';
        }
        // The trailing slash is the sole mark of a folder; the external attributes are not read.
        // It is cut off for the name test, so "textures/" is tested as "textures".
        entry.directory = entry.name.ends_with('/');
        const std::string_view tested =
            entry.directory ? std::string_view(entry.name).substr(0, entry.name.size() - 1) : std::string_view(entry.name);
        if (!safe_archive_name(tested)) return refuse(error, "unsafe ZIP path: " + entry.name);
        // The whole directory is summed before either caller writes a file, so an oversized
        // archive is refused with nothing extracted.
        expanded += entry.uncompressed_size;
        if (expanded > k_expanded_limit) return refuse(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(entry));
        at += record;
    }
    return true;
}

// The payload is located, expanded and checked in memory before the target is touched, so an entry
// that fails its checksum leaves no file behind.
bool extract_file(const std::vector<std::uint8_t>& zip, const ZipEntry& entry, const fs::path& target,
                  std::string* error, bool durable) {
    const std::uint64_t size = zip.size();
    const std::uint64_t local = entry.local_offset;
    // The first comparison must come first: with local past the end, size - local would wrap to a
    // huge number and pass.
    if (local > size || size - local < k_local_size || u32_at(zip, local) != k_local_signature) {
        return refuse(error, "ZIP local entry is invalid");
    }
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so they are read here. A header at 100 with a 12-byte name and 28 extra bytes puts the
    // payload at 100 + 30 + 12 + 28 = 170.
    const std::uint64_t start = local + k_local_size + u16_at(zip, local + 26) + u16_at(zip, local + 28);
    if (start + entry.compressed_size > size) return refuse(error, "ZIP entry payload is invalid");

    // A stored entry is checked and written straight from the archive's buffer; a deflated one
    // redirects this pointer to the inflated copy.
    const std::uint8_t* data = zip.data() + start;
    std::vector<std::uint8_t> inflated;
    if (entry.method == 0) {
        // The bounds test above covered compressed_size, while the checksum and the write read
        // uncompressed_size bytes. Equal sizes make the one test serve both.
        if (entry.compressed_size != entry.uncompressed_size) return refuse(error, "stored ZIP entry has inconsistent size");
    } else {
        if (!inflate_deflate(data, entry.compressed_size, entry.uncompressed_size, inflated)) {
            return refuse(error, "cannot inflate ZIP entry: " + entry.name);
        }
        data = inflated.data();
    }
    if (crc32_compute(data, entry.uncompressed_size) != entry.crc32) {
        return refuse(error, "ZIP entry checksum failed: " + entry.name);
    }
    std::error_code ec;
    // An archive need not list a folder before its files, or at all. A folder that already exists
    // is no error.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return refuse(error, "cannot create archive parent directory: " + ec.message());
    if (durable) {
        // Synced before the folder is published: a crash never leaves an installed file short.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        // A failed open skips the loop and the sync and ends in the shared refusal below.
        bool ok = fd >= 0;
        for (std::uint64_t done = 0; ok && done < entry.uncompressed_size;) {
            // write may take fewer bytes than asked, so each pass continues from what is done. An
            // empty file never enters the loop.
            const ssize_t n = ::write(fd, data + done, entry.uncompressed_size - done);
            if (n < 0 && errno == EINTR) continue;
            // Bytes are still owed here, so a return of 0 counts as failure; otherwise the loop
            // could spin without progress.
            ok = n > 0;
            if (ok) done += static_cast<std::uint64_t>(n);
        }
        ok = ok && ::fsync(fd) == 0;
        // Closed on the failure paths too, so no descriptor leaks, and an error reported by close
        // itself fails the entry.
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (!ok) return refuse(error, "cannot extract archive entry: " + entry.name);
        return true;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(entry.uncompressed_size));
    if (!out.good()) return refuse(error, "cannot extract archive entry: " + entry.name);
    return true;
}

// Every folder of a staged tree, deepest first, then the tree itself.
bool sync_tree(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> folders;
    // The iterator gives a folder before what it holds: a, a/b, a/c. Walking the list backwards
    // then syncs a/c, a/b, a. Files are not gathered, since extract_file has synced them in a
    // durable extraction.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, hence the second test: a link to a folder is not part of the
        // tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
    // An iterator that fails to open equals the end iterator, so only ec tells an unreadable
    // folder from an empty one.
    if (ec) return false;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (!sync_folder(*it)) return false;
    return sync_folder(folder);
}

// A version becomes one folder name under installed/ID: its prerelease may hold any character but
// a separator or a NUL, and the whole is never "." or "..". (An id is one already: valid_id leaves
// no separator and no leading '.'.)
bool one_folder(const std::string& version) {
    if (version.empty() || version == "." || version == "..") return false;
    return version.find('/') == std::string::npos && version.find('\0') == std::string::npos;
}

// Stops at the first failure and leaves what was already written; clearing the folder is the
// caller's task.
bool extract_entries(const std::vector<std::uint8_t>& zip, const std::vector<ZipEntry>& entries, const fs::path& folder,
                     std::string* error, bool durable = false) {
    std::error_code ec;
    for (const ZipEntry& e : entries) {
        // Normalised, so "x/../y" makes no folder "x": the checked name is the one written.
        const fs::path target = folder / fs::path(e.name).lexically_normal();
        if (e.directory) {
            fs::create_directories(target, ec);
            if (ec) return refuse(error, "cannot create archive directory: " + ec.message());
        } else if (!extract_file(zip, e, target, error, durable)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Writes straight into the given folder, with no manifest required, no staging and no syncing.
// After a failure partway, earlier entries remain there.
bool extract_zip_archive(const fs::path& archive, const fs::path& folder, std::string* error) {
    std::vector<std::uint8_t> zip;
    if (!read_file(archive, zip, error)) return false;
    std::vector<ZipEntry> entries;
    if (!read_directory(zip, entries, error)) return false;
    return extract_entries(zip, entries, folder, error);
}

// Everything is built and synced in a staging folder, then renamed into place, so the installed
// path does not show a half-extracted package. The catalog and the out parameters change only
// after the rename succeeds.
bool ModPackageManager::install_archive(const fs::path& archive, std::string* id_out, std::string* version_out,
                                        std::string* error) {
    std::vector<std::uint8_t> zip;
    if (!read_file(archive, zip, error)) return false;
    std::vector<ZipEntry> entries;
    if (!read_directory(zip, entries, error)) return false;
    bool has_manifest = false;
    // The name must match exactly at the root: "mod/manifest.toml" does not count. Nothing is on
    // disk yet, so a refusal needs no cleanup.
    for (const ZipEntry& e : entries) has_manifest = has_manifest || (!e.directory && e.name == "manifest.toml");
    if (!has_manifest) return refuse(error, "archive root does not contain manifest.toml");

    std::error_code ec;
    const fs::path staging_root = root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec) return refuse(error, "cannot create install staging root: " + ec.message());
    // Named by the archive's bytes alone: a folder an interrupted install left blocks this archive
    // until the user removes it, and the message says which.
    const fs::path staging = staging_root / ("install-" + std::to_string(crc32_compute(zip.data(), zip.size())));
    // symlink_status does not follow links, so even a dangling link at this path counts as taken.
    if (fs::exists(fs::symlink_status(staging, ec))) {
        return refuse(error, "install staging path already exists; remove " + psx_path::utf8(staging));
    }
    fs::create_directory(staging, ec);
    if (ec) return refuse(error, "cannot create staging directory: " + ec.message());

    // From here on every failure takes the staging folder with it.
    const auto abandon = [&](std::string message) {
        // A separate code, so a failed removal does not replace the error being reported.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return refuse(error, std::move(message));
    };
    std::string message;
    if (!extract_entries(zip, entries, staging, &message, true)) return abandon(message);
    // The files are on disk and the staging name is already computed, so the archive's memory can
    // go. clear alone would keep the capacity.
    zip.clear();
    zip.shrink_to_fit();

    ModPackage package;
    if (!read_manifest(staging / "manifest.toml", package, &message)) return abandon(message);
    // With keep_developer_features set, the short circuit leaves the package unstripped.
    if (!keep_developer_features && !strip_developer_features(package)) {
        return abandon("this package contains only developer-channel features, which are not available in this build");
    }
    // The id and version become folder names: each must be exactly one.
    if (!one_folder(package.version)) {
        return abandon("package id or version is not a safe folder name");
    }
    const fs::path destination = installed_root() / package.id / package.version;
    // An installed version is never overwritten; a link at the destination, dangling or not,
    // blocks it as well.
    if (fs::exists(fs::symlink_status(destination, ec))) return abandon("package version is already installed");
    // Only the parent is made: the rename supplies the last folder.
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return abandon("cannot create package directory: " + ec.message());
    // Resolving links exposes an id folder that leads elsewhere. The second canonical call resets
    // ec, but a failure of the first leaves parent empty, which cannot equal expected_parent.
    const fs::path parent = fs::canonical(destination.parent_path(), ec);
    const fs::path expected_parent = fs::canonical(installed_root(), ec) / package.id;
    if (ec || parent != expected_parent) return abandon("package id or version is not a safe folder name");
    // Before the rename, so the published name does not reach the disk ahead of the folder entries
    // beneath it.
    if (!sync_tree(staging)) return abandon("cannot sync the staged package");
    // Moves the whole tree in one step. It works only within one filesystem; across two it fails
    // and the staging folder is removed.
    fs::rename(staging, destination, ec);
    if (ec) return abandon("cannot publish installed package: " + ec.message());
    // The rename itself, and the removal from the staging root, reach the disk.
    sync_folder(destination.parent_path());
    sync_folder(staging_root);

    package.folder = destination;
    package.origin = ModPackageOrigin::Installed;
    package.has_bundled_version = false;
    if (id_out) *id_out = package.id;
    if (version_out) *version_out = package.version;
    // Copied because the package is moved into the catalog under these same two keys.
    const std::string id = package.id;
    const std::string version = package.version;
    catalog[id][version] = std::move(package);
    return true;
}

}  // namespace HalcyneV4
