/*
 * Loads donor media for mods and looks up files inside a Mode-2 image. load_mod_media picks a
 * loader by format name; the loader checks the source's shape and copies it into one buffer in a
 * fixed layout, whose digest is then compared with the declared one. The caller gets the bytes
 * after these checks have passed, otherwise an empty pointer. ModMode2Disc works on a view in the
 * Mode-2 layout: find walks the ISO9660 directories down to a file's extent, and read copies that
 * file's user data out.
 */
#include "mod_system/mod_media.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "mod_system/mod_rules.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// A raw sector starts with 16 bytes of sync, address and mode, the mode being byte 15. Without
// them 2,336 bytes remain, which is what load_mode2 keeps of each sector.
constexpr std::uint32_t k_raw = 2352;
constexpr std::uint32_t k_user = 2048;
// The primary volume descriptor is in sector 16, so an image needs at least 17 sectors to hold
// one.
constexpr std::uint64_t k_min_sectors = 17;
constexpr std::uint64_t k_n64_limit = 67108864;
// 16 MiB. This also caps the file size in ModMode2Disc::read, not just directories.
constexpr std::uint32_t k_max_directory = 16u << 20;

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Type 1, "CD001", version 1 at the start of a 2,048-byte logical sector.
bool primary_descriptor(const std::uint8_t* s) { return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1; }
// The field holds the block size in both byte orders, 00 08 08 00 for 2,048, and both have to
// agree. Extents are later used directly as sector numbers, which holds for this block size.
bool block_size_2048(const std::uint8_t* s) {
    return (s[128] | s[129] << 8) == k_user && (s[130] << 8 | s[131]) == k_user;
}

bool fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

// Sectors of the data track: the whole image, or up to the second track's pregap.
std::uint64_t data_track_sectors(const PS1::ISOReader& disc) {
    return disc.TrackCount() < 2 ? disc.GetSectorCount() : disc.TrackPregapLBA(2);
}

bool data_track_at_zero(const PS1::ISOReader& disc) { return !disc.TrackIsAudio(1) && disc.TrackStartLBA(1) == 0; }

bool load_mode2(const fs::path& path, std::uint64_t size, std::vector<std::uint8_t>& bytes, std::string* error) {
    PS1::ISOReader disc;
    if (!disc.Open(psx_path::utf8(path))) return fail(error, "cannot open Mode-2 donor disc");
    const std::uint64_t n = data_track_sectors(disc);
    // The declared size is that of the extracted data, not of the image file: 17 sectors make 17 x
    // 2,336 = 39,712 bytes.
    if (!data_track_at_zero(disc) || n < k_min_sectors || size != n * k_mod_mode2_sector) {
        return fail(error, "Mode-2 donor data-track size does not match");
    }
    // Reserved, not filled: a donor refused at its first sectors never touches the rest.
    bytes.reserve(size);
    std::uint8_t raw[k_raw];
    for (std::uint64_t lba = 0; lba < n; ++lba) {
        // A Mode-2 sector stores its four subheader bytes twice, and differing copies are refused.
        // An image without raw sectors also ends here.
        if (!disc.ReadRawSector(static_cast<u32>(lba), raw) || raw[15] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0) {
            return fail(error, "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
        }
        bytes.insert(bytes.end(), raw + 16, raw + k_raw);
    }
    // Sector 16 exists because n is at least 17; the extra 8 bytes step over both subheader copies
    // to the user data.
    const std::uint8_t* pvd = bytes.data() + 16 * k_mod_mode2_sector + 8;
    const std::uint32_t space = le32(pvd + 80);
    if (!primary_descriptor(pvd) || space != be32(pvd + 84) || space < n || !block_size_2048(pvd)) {
        return fail(error, "Mode-2 donor has an invalid ISO9660 volume");
    }
    return true;
}

// A data sector's 2,048 user bytes: from the raw sector by its mode byte, else from an image
// that has no raw sectors.
bool read_user_sector(PS1::ISOReader& disc, std::uint32_t lba, std::uint8_t* out, std::string* error) {
    std::uint8_t raw[k_raw];
    if (disc.ReadRawSector(lba, raw)) {
        // User data follows the 16-byte header in mode 1; in mode 2 the 8 subheader bytes come
        // first, hence 24.
        if (raw[15] == 1) {
            std::memcpy(out, raw + 16, k_user);
        } else if (raw[15] == 2) {
            std::memcpy(out, raw + 24, k_user);
        } else {
            return fail(error, "donor volume contains a non-data sector");
        }
        return true;
    }
    if (!disc.ReadSector(lba, out)) return fail(error, "cannot read donor volume sector");
    return true;
}

bool load_disc(const fs::path& path, std::uint64_t size, std::vector<std::uint8_t>& bytes, std::string* error) {
    PS1::ISOReader disc;
    if (!disc.Open(psx_path::utf8(path))) return fail(error, "cannot open donor disc");
    std::uint8_t pvd[k_user];
    // The descriptor is checked before the sizes, so a disc without an ISO9660 volume is refused
    // after one sector.
    if (!read_user_sector(disc, 16, pvd, error)) return false;
    if (!primary_descriptor(pvd) || !block_size_2048(pvd)) {
        return fail(error, "donor disc is not a 2048-byte ISO9660 volume");
    }
    const std::uint64_t n = data_track_sectors(disc);
    const std::uint32_t space = le32(pvd + 80);
    if (!data_track_at_zero(disc) || space != be32(pvd + 84) || space < n || n < k_min_sectors ||
        size != n * k_user) {
        return fail(error, "donor data-track size does not match");
    }
    bytes.reserve(size);
    std::uint8_t user[k_user];
    for (std::uint64_t lba = 0; lba < n; ++lba) {
        if (!read_user_sector(disc, static_cast<u32>(lba), user, error)) return false;
        bytes.insert(bytes.end(), user, user + k_user);
    }
    return true;
}

// The first word decides: z64 (80 37 12 40) as it is, v64 halves swapped, n64 words reversed.
bool to_big_endian(std::vector<std::uint8_t>& rom, std::string* error) {
    // load_file has checked that the size is at least 64 and a multiple of 4, so the header reads
    // and the swaps stay in bounds. A v64 image starts 37 80 40 12, and swapping each pair gives
    // 80 37 12 40.
    const std::uint8_t* h = rom.data();
    if (h[0] == 0x80 && h[1] == 0x37 && h[2] == 0x12 && h[3] == 0x40) return true;
    if (h[0] == 0x37 && h[1] == 0x80 && h[2] == 0x40 && h[3] == 0x12) {
        for (size_t i = 0; i < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
        return true;
    }
    if (h[0] == 0x40 && h[1] == 0x12 && h[2] == 0x37 && h[3] == 0x80) {
        for (size_t i = 0; i < rom.size(); i += 4) {
            std::swap(rom[i], rom[i + 3]);
            std::swap(rom[i + 1], rom[i + 2]);
        }
        return true;
    }
    return fail(error, "unrecognized N64 ROM byte order");
}

bool load_file(const fs::path& path, std::uint64_t size, bool n64, std::vector<std::uint8_t>& bytes,
               std::string* error) {
    std::error_code ec;
    const std::uintmax_t on_disk = fs::file_size(path, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    if (on_disk != size) return fail(error, "donor file size does not match");
    if (n64 && (size < 64 || size > k_n64_limit || size % 4 != 0)) return fail(error, "invalid N64 ROM size");
    bytes.resize(size);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // The file may have grown since its size was taken: the whole of it must be what was declared.
    if (!in || static_cast<std::uint64_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof()) {
        return fail(error, "cannot read complete donor file");
    }
    // The digest is taken after this conversion, so one declared SHA-256 covers the ROM in any of
    // the three byte orders.
    return !n64 || to_big_endian(bytes, error);
}

}  // namespace

bool load_mod_media(const fs::path& path, const std::string& format, std::uint64_t size, const std::string& sha256,
                    ModMediaBytes& out, std::string* error) {
    // Cleared first, so a failure cannot leave earlier media in the caller's hands.
    out.reset();
    if (error) error->clear();
    const std::uint64_t limit = format == "psx-mode2" ? k_mod_mode2_media_limit : k_mod_media_limit;
    // The loaders allocate `size` bytes, so it is bounded here before a path is opened.
    if (size < 1 || size > limit || !lowercase_sha256(sha256)) return fail(error, "invalid donor size or SHA-256");

    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    bool ok = false;
    if (format == "psx-mode2") {
        ok = load_mode2(path, size, *bytes, error);
    } else if (format == "psx-disc") {
        ok = load_disc(path, size, *bytes, error);
    } else if (format == "file" || format == "n64-rom") {
        ok = load_file(path, size, format == "n64-rom", *bytes, error);
    } else {
        return fail(error, "unsupported donor media format");
    }
    if (!ok) return false;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (fingerprint_text(view) != sha256) return fail(error, "donor SHA-256 does not match");
    out = std::move(bytes);
    return true;
}

namespace {

// `extent` is a sector number and `length` a count of user bytes.
struct Mode2Entry {
    bool directory = false;
    std::uint32_t extent = 0;
    std::uint32_t length = 0;
};

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

// Matching ignores ASCII case. The version suffix is cut from the disc's names but not from the
// path, so "data/a.bin" finds A.BIN;1 while "data/a.bin;1" finds nothing. Empty elements are
// skipped. A path that ends at a directory or an empty file gives false, and both outputs stay
// zero on failure.
bool ModMode2Disc::find(const std::string& path, std::uint32_t& first_sector, std::uint32_t& byte_size) const {
    first_sector = 0;
    byte_size = 0;
    if (!data || size % k_mod_mode2_sector != 0 || size < k_min_sectors * k_mod_mode2_sector || path.empty()) {
        return false;
    }
    const std::uint64_t sectors = size / k_mod_mode2_sector;
    const auto sector = [&](std::uint64_t n) { return data + n * k_mod_mode2_sector; };
    const std::uint8_t* pvd = sector(16) + 8;
    if (!primary_descriptor(pvd)) return false;
    // Every sector of an extent of `length` bytes lies inside the view.
    const auto inside = [&](const Mode2Entry& e) {
        // Rounded up in 64 bits, so a length near 2^32 does not wrap. 2,049 bytes at extent 20
        // take two sectors, so the view needs at least 22.
        return e.extent + (static_cast<std::uint64_t>(e.length) + k_user - 1) / k_user <= sectors;
    };

    // The walk starts at the root directory's record, which is embedded in the descriptor at byte
    // 156.
    Mode2Entry current{true, le32(pvd + 156 + 2), le32(pvd + 156 + 10)};
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of("/\\", pos);
        if (end == std::string::npos) end = path.size();
        const std::string component = upper(path.substr(pos, end - pos));
        pos = end + 1;
        if (component.empty()) continue;
        if (component == "." || component == ".." || !current.directory) return false;
        if (current.length == 0 || current.length > k_max_directory || !inside(current)) return false;

        bool found = false;
        const std::uint64_t count = (static_cast<std::uint64_t>(current.length) + k_user - 1) / k_user;
        for (std::uint64_t i = 0; i < count && !found; ++i) {
            const std::uint8_t* s = sector(current.extent + i);
            if (s[2] & 0x20) return false;  // Form 2: no directory data
            const std::uint8_t* user = s + 8;
            const std::uint64_t left_in_dir = current.length - i * k_user;
            const std::uint32_t limit = static_cast<std::uint32_t>(left_in_dir < k_user ? left_in_dir : k_user);
            for (std::uint32_t at = 0; at < limit;) {
                const std::uint8_t* r = user + at;
                const std::uint32_t length = r[0];
                // A zero length byte ends the records of this sector, not the directory; the
                // search goes on in the next sector.
                if (length == 0) break;
                // Checked before the name is read: the record has to hold its 33 fixed bytes plus
                // the name, and end within the directory's bytes in this sector.
                if (length < 34 || length > limit - at || length < 33u + r[32]) return false;
                std::string name(reinterpret_cast<const char*>(r + 33), r[32]);
                if (const size_t semi = name.find(';'); semi != std::string::npos) name.resize(semi);
                if (upper(name) == component) {
                    if (le32(r + 2) != be32(r + 6) || le32(r + 10) != be32(r + 14)) return false;
                    current = {(r[25] & 0x02) != 0, le32(r + 2), le32(r + 10)};
                    found = true;
                    break;
                }
                at += length;
            }
        }
        if (!found) return false;
    }
    if (current.directory || current.length == 0 || !inside(current)) return false;
    first_sector = current.extent;
    byte_size = current.length;
    return true;
}

bool ModMode2Disc::read(const std::string& path, std::vector<std::uint8_t>& out) const {
    out.clear();
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    if (!find(path, first, length) || length > k_max_directory) return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    for (std::uint32_t done = 0, piece = 0; done < length; ++piece) {
        const std::uint8_t* s = data + (static_cast<std::uint64_t>(first) + piece) * k_mod_mode2_sector;
        // A file with Form 2 sectors can be located with find but not copied out here.
        if (s[2] & 0x20) return false;
        // The last piece may be short: 5,000 bytes are copied as 2,048, 2,048 and 904.
        const std::uint32_t n = length - done < k_user ? length - done : k_user;
        bytes.insert(bytes.end(), s + 8, s + 8 + n);
        done += n;
    }
    // Handed over last, so a read that fails partway leaves `out` empty.
    out = std::move(bytes);
    return true;
}

}  // namespace HalcyneV4
