/*
 * Works on the stock disc image for a mod plan: it hashes byte ranges of it, so overlays can be
 * checked against the original, and builds patched images with the external xdelta3 program. Both
 * paths use raw_image_path to get from a CUE sheet to the file with the data. A built image is
 * written under a temporary name, checked for size and digest, flushed and only then renamed to
 * its cache name, which is why later launches can take it after a size check.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "mod_system/mod_runtime_ops.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/common/env.h"
#include "runtime/isa/digest.h"
#include "runtime/platform/child_process.h"
#include "runtime/session/disc_content.h"

namespace fs = std::filesystem;

namespace HalcyneV4::mod_runtime_internal {
namespace {

// The decoder gets this long per image; a wedged one must not hold the launch for ever.
constexpr int k_decoder_timeout_ms = 10 * 60 * 1000;

// Writes the high half of each byte first, so 0xA5 becomes "a5". Digests are compared as plain
// strings, so the lower case matters.
std::string hex(const std::uint8_t (&digest)[32]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Changes only A to Z, whatever the locale, and leaves other bytes alone.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The environment variable comes first, then a file beside the mods folder (/x/mods looks for
// /x/xdelta3), then the system path. The first and last are returned unchecked; the caller tests
// that the file exists.
fs::path decoder_path(const fs::path& mods_root) {
    if (const char* env = psx_env_str("HALCYNE_XDELTA3"); env && *env) return env;
    const fs::path beside = mods_root.parent_path() / "xdelta3";
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) return beside;
    return "/usr/bin/xdelta3";
}

// A cached image is the one its plan published: its name carries the plan's fingerprint and it
// took that name only whole and verified, so a file of the right size is used as it is.
bool cached_image_present(const fs::path& image, const ModResolution::DerivedDisc& d) {
    std::error_code ec;
    // The second test of ec belongs to file_size, which can fail on its own if the file vanishes
    // in between.
    return fs::is_regular_file(image, ec) && !ec && fs::file_size(image, ec) == d.output_size && !ec;
}

// The decoder's output reaches the disc before it takes the cache name.
bool sync_file(const fs::path& path, std::string& message) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Read before close, which may overwrite errno.
        message = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

std::wstring quote_windows_argument(const std::wstring& argument) {
    if (argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            // Held back until the next character shows whether the run must be doubled.
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Two backslashes before a quote become five: four stand for the two, and the fifth
            // escapes the quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += c;
        backslashes = 0;
    }
    // A trailing run stands before the closing quote, so it is doubled to keep that quote from
    // being escaped.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// Returns the file that holds the image data. Anything but a .cue is returned as given, without a
// check that it exists; an empty path means failure. In /a/x.cue the line FILE "Game.bin" BINARY
// gives /a/Game.bin.
fs::path raw_image_path(const fs::path& disc, std::string* error) {
    if (lower_ascii(disc.extension().string()) != ".cue") return disc;
    std::ifstream in(disc);
    if (!in) {
        if (error) *error = "cannot open disc CUE: " + disc.string();
        return {};
    }
    // The first FILE entry holds the data track; later track files are not part of it.
    std::string line;
    while (std::getline(in, line)) {
        // std::getline leaves the carriage return of CRLF files, which would otherwise become part
        // of an unquoted name at the end of a line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // Blank lines and those too short for the keyword are passed over.
        if (start == std::string::npos || line.size() - start < 4) continue;
        if (lower_ascii(line.substr(start, 4)) != "file") continue;
        const size_t at = line.find_first_not_of(" \t", start + 4);
        if (at == std::string::npos) continue;
        std::string name;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            // A quote that is never closed gives no usable name, so the search goes on with the
            // next line.
            if (close == std::string::npos) continue;
            name = line.substr(at + 1, close - at - 1);
        } else {
            // An unquoted name ends at the first blank, so names with spaces need quotes.
            const size_t stop = line.find_first_of(" \t", at);
            name = line.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        }
        // Relative names count from the CUE's folder; an absolute name replaces it.
        if (!name.empty()) return (disc.parent_path() / name).lexically_normal();
    }
    if (error) *error = "disc CUE has no source file: " + disc.string();
    return {};
}

// Hashes length bytes from offset, counted in whole 2352-byte sectors for disc_raw and in 2048
// bytes of user data per sector for the other targets. On failure out stays empty and error holds
// the reason.
bool sha256_disc_range(const fs::path& disc, ModPatchTarget target, std::uint64_t offset, std::uint64_t length,
                       std::string& out, std::string& error) {
    out.clear();
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    std::uint8_t digest[32];
    const bool raw_target = target == ModPatchTarget::disc_raw;
    if (lower_ascii(disc.extension().string()) == ".chd") {
        PS1::ISOReader reader;
        if (!reader.Open(disc.string())) {
            error = "cannot open stock CHD range: " + disc.string();
            return false;
        }
        const std::uint64_t unit = raw_target ? 2352 : 2048;
        std::uint8_t sector[2352];
        while (length > 0) {
            const std::uint64_t lba = offset / unit, start = offset % unit;
            // Compared in 64 bits before the casts below; a larger number would wrap to a valid
            // sector.
            if (lba >= reader.GetSectorCount()) {
                error = "overlay expected range exceeds stock CHD";
                return false;
            }
            const bool ok = raw_target ? reader.ReadRawSector(static_cast<u32>(lba), sector)
                                       : reader.ReadSector(static_cast<u32>(lba), sector);
            if (!ok) {
                error = "cannot decode stock CHD overlay range";
                return false;
            }
            // Stops at the sector's end. User data from 2040 with length 20 takes 8 bytes from
            // sector 0, then 12 from sector 1.
            const std::uint64_t take = std::min(unit - start, length);
            psx_sha256_update(&ctx, sector + start, take);
            offset += take;
            length -= take;
        }
        psx_sha256_final(&ctx, digest);
        out = hex(digest);
        return true;
    }
    const fs::path source = raw_image_path(disc, &error);
    if (source.empty()) return false;
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot open stock image range: " + source.string();
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) {
        error = "cannot size stock image: " + source.string();
        return false;
    }
    const std::uint64_t file_size = static_cast<std::uint64_t>(end);
    bool raw_file = false;
    // Only user-data offsets depend on how the file stores its sectors; a raw offset is used
    // directly as a file position.
    if (!raw_target && !PS1::ISOReader::FirstFileIsRaw(disc.string(), &raw_file)) {
        error = "cannot determine stock image sector geometry: " + disc.string();
        return false;
    }
    std::vector<char> chunk(2048);
    while (length > 0) {
        // For a raw target the 2048 is just the buffer size, and chunks need not line up with
        // sectors.
        std::uint64_t position = offset, take = std::min<std::uint64_t>(2048, length);
        if (!raw_target && raw_file) {
            const std::uint64_t lba = offset / 2048, within = offset % 2048;
            // The user data of a Mode 1 sector starts at byte 16, of a Mode 2 Form 1 one at 24.
            std::uint64_t data = 24;
            // A raw sector starts with 12 sync bytes and 3 address bytes, so its mode byte is at
            // 15. It is read for each sector, as the mode may change along the disc.
            const std::uint64_t mode_at = lba * 2352 + 15;
            if (mode_at < file_size) {
                char mode = 0;
                // A failed read leaves error flags set, and seekg does nothing useful until they
                // are cleared.
                in.clear();
                in.seekg(static_cast<std::streamoff>(mode_at));
                if (in.read(&mode, 1) && mode == 1) data = 16;
            }
            // User offset 5000 is sector 2, byte 904. With data at 24 it sits at 2 * 2352 + 24 +
            // 904 = 5632, and at most 2048 - 904 = 1144 bytes are taken before the next header.
            position = lba * 2352 + data + within;
            take = std::min<std::uint64_t>(2048 - within, length);
        } else if (!raw_target) {
            take = std::min<std::uint64_t>(2048 - offset % 2048, length);
        }
        // Written as a subtraction after the first comparison, so that position + take cannot
        // overflow.
        if (position > file_size || file_size - position < take) {
            error = "overlay expected range exceeds stock image";
            return false;
        }
        in.clear();
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(chunk.data(), static_cast<std::streamsize>(take))) {
            error = "cannot read stock image overlay range";
            return false;
        }
        psx_sha256_update(&ctx, chunk.data(), take);
        offset += take;
        length -= take;
    }
    psx_sha256_final(&ctx, digest);
    out = hex(digest);
    return true;
}

// Gives the path of the patched image, from the cache or newly built. A plan without derived discs
// succeeds with an empty path, and on failure out is empty too.
bool materialize_derived_disc(const RuntimeMods& s, const ModResolution& plan, fs::path& out, std::string& error) {
    out.clear();
    if (plan.derived_discs.empty()) return true;
    const ModResolution::DerivedDisc& d = plan.derived_discs.front();
    std::string patch_sha;
    // Checked ahead of the cache, so a changed patch file is refused even when its image has
    // already been built.
    if (!disc_content_sha256(d.patch, patch_sha, nullptr) || patch_sha != d.patch_sha256) {
        error = d.package + ": derived-disc patch checksum failed";
        return false;
    }
    // The fingerprint names files in the cache: only its hexadecimal form may.
    const std::string& fp = plan.fingerprint;
    if (fp.empty() || fp.find_first_not_of("0123456789abcdef") != std::string::npos) {
        error = d.package + ": derived disc needs a plan fingerprint";
        return false;
    }
    const fs::path cache = s.manager.root / "cache";
    const fs::path image = cache / (fp + ".bin");
    if (cached_image_present(image, d)) {
        out = image;
        return true;
    }
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) {
        error = "cannot create derived-disc cache: " + ec.message();
        return false;
    }
    const fs::path decoder = decoder_path(s.manager.root);
    if (!fs::is_regular_file(decoder, ec)) {
        error = "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string();
        return false;
    }
    const fs::path source = raw_image_path(s.disc_path, &error);
    if (source.empty()) return false;
    // The process id keeps two launches of the same plan from writing one file. Staying in the
    // cache folder keeps the rename within one file system.
    const fs::path temp = cache / (fp + ".tmp." + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove(temp, ec);
    std::printf("halcyne: building derived disc for %s...\n", d.package.c_str());
    // Here -d decodes, -s names the source and -f overwrites. The -n turns off xdelta3's own
    // checksums, so the digest check below is what vouches for the output.
    const std::vector<std::string> argv = {decoder.string(), "-f", "-n", "-d", "-s", source.string(), d.patch.string(),
                                           temp.string()};
    // Shows the notice before a wait that can last ten minutes.
    std::fflush(stdout);
    const PsxChildResult r = psx_run_capture(argv, 0, k_decoder_timeout_ms);
    if (!r.started) {
        error = "cannot start trusted xdelta3 decoder: " + decoder.string();
        fs::remove(temp, ec);
        return false;
    }
    if (r.timed_out) {
        error = "trusted xdelta3 decoder did not finish in " + std::to_string(k_decoder_timeout_ms / 1000) + " seconds";
        fs::remove(temp, ec);
        return false;
    }
    if (r.exit_code != 0) {
        error = "trusted xdelta3 decoder failed with exit code " + std::to_string(static_cast<unsigned>(r.exit_code));
        fs::remove(temp, ec);
        return false;
    }
    const bool regular = fs::is_regular_file(temp, ec);
    const std::uint64_t size = regular ? fs::file_size(temp, ec) : 0;
    // The cheap test comes first and spares hashing an image that cannot be right.
    if (!regular || ec || size != d.output_size) {
        fs::remove(temp, ec);
        error = d.package + ": derived disc has the wrong output size";
        return false;
    }
    std::string digest;
    // The full digest must be checked before the file gets its cache name, as later launches
    // compare only its size.
    if (!disc_content_sha256(temp, digest, nullptr) || digest != d.output_sha256) {
        fs::remove(temp, ec);
        error = d.package + ": derived disc checksum failed";
        return false;
    }
    std::string message;
    if (!sync_file(temp, message)) {
        fs::remove(temp, ec);
        error = "cannot publish derived-disc cache: " + message;
        return false;
    }
    fs::rename(temp, image, ec);
    if (ec) {
        // The rename normally replaces an existing file. If something else holds the name, such as
        // an empty folder, it is removed and the rename is tried once more.
        fs::remove(image, ec);
        fs::rename(temp, image, ec);
        if (ec) {
            fs::remove(temp, ec);
            error = "cannot publish derived-disc cache: " + ec.message();
            return false;
        }
    }
    std::printf("halcyne: cached derived disc %s\n", image.string().c_str());
    out = image;
    return true;
}

}  // namespace HalcyneV4::mod_runtime_internal
