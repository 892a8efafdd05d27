/*
 * Works out which disc a path leads to and records findings and failures in one DiscIdentity.
 * identify_disc resolves the path, reads the track layout and SYSTEM.CNF through the ISO reader,
 * then runs the CHD scan or the plain file scan. The scans search the image for a boot serial when
 * the first step left it empty, so that order matters. A scan error replaces an earlier layout
 * error. The netplay checks come last because they judge the finished record.
 */
#include "runtime/cdrom/disc_identity.h"

#include "runtime/cdrom/cue_sheet.h"

#include "runtime/cdrom/disc_path.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/isa/digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

constexpr size_t kScanBytes = 16u << 20;
constexpr size_t kCrcChunk = 1u << 20;
constexpr u32 kChdScanSectors = 8192;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// pvd must hold at least 72 bytes: the identifier is a 32-byte field at offset 40, padded with
// blanks instead of ended by a null. An all-blank field gives an empty string.
std::string volume_id_of(const u8* pvd) {
    std::string s(reinterpret_cast<const char*>(pvd + 40), 32);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// Finds "cdrom:" in either case and carries on past matches whose file name is no serial.
// "cdrom:\SLUS_900.00;1" gives the token "SLUS_900.00", then "SLUS90000" without punctuation, and
// returns "SLUS-90000". With no usable match the result is empty.
std::string scan_boot_serial(const u8* data, size_t size) {
    static const char kKey[] = "CDROM:";
    for (size_t i = 0; i + 6 < size; ++i) {
        bool match = true;
        for (size_t k = 0; k < 6 && match; ++k) match = upper(static_cast<char>(data[i + k])) == kKey[k];
        if (!match) continue;
        size_t j = i + 6;
        while (j < size && (data[j] == '\\' || data[j] == '/')) ++j;
        std::string token;
        // The cap keeps a chance match in binary data from copying on without end. Breaking at ';'
        // drops the version suffix.
        while (j < size && token.size() < 33) {
            char c = static_cast<char>(data[j]);
            if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            token += c;
            ++j;
        }
        size_t cut = token.find_last_of("\\/");
        if (cut != std::string::npos) token = token.substr(cut + 1);
        std::string kept;
        for (char c : token) {
            if (is_alpha(c) || is_digit(c)) kept += upper(c);
        }
        // The length test comes first so that the ranges stay inside the string. "PSX.EXE" shrinks
        // to six letters and is rejected.
        if (kept.size() >= 9 && std::all_of(kept.begin(), kept.begin() + 4, is_alpha) &&
            std::all_of(kept.begin() + 4, kept.begin() + 9, is_digit)) {
            return kept.substr(0, 4) + "-" + kept.substr(4, 5);
        }
    }
    return {};
}

std::string region_from_serial(const std::string& s) {
    if (s.size() < 4) return {};
    std::string p = upper_text(s.substr(0, 4));
    for (const char* u : {"SCUS", "SLUS", "LSP9"}) {
        if (p == u) return "NTSC-U";
    }
    for (const char* e : {"SCES", "SLES", "SCED", "SLED"}) {
        if (p == e) return "PAL";
    }
    for (const char* j : {"SCPS", "SLPS", "SCPM", "SLPM", "ESPM"}) {
        if (p == j) return "NTSC-J";
    }
    return {};
}

bool contains(const u8* data, size_t size, const std::string& needle) {
    // string_view::find reports an empty needle at position 0, which would count as a hit.
    if (needle.empty()) return false;
    std::string_view hay(reinterpret_cast<const char*>(data), size);
    return hay.find(needle) != std::string_view::npos;
}

// Tries the serial as given and in its boot file form: "SLUS-90000" becomes "SLUS_900.00". The
// byte search is case-sensitive, so a lower-case name on the disc is matched through the
// upper-cased boot_serial, which must be set before this call.
void find_serial(DiscIdentity& id, const std::string& expected, const u8* data, size_t size) {
    std::string e = upper_text(expected);
    std::string alt = e;
    if (e.size() == 10 && e[4] == '-') alt = e.substr(0, 4) + "_" + e.substr(5, 3) + "." + e.substr(8, 2);
    id.serial_found = contains(data, size, e) || contains(data, size, alt) || id.boot_serial == e;
}

void toc_phase(DiscIdentity& id, const DiscPathResolution& res) {
    PS1::ISOReader reader;
    if (!reader.Open(res.mount.string())) {
        id.toc_readable = false;
        if (id.error.empty()) {
            id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
        }
        return;
    }
    id.toc_readable = true;
    u8 s[2048];
    // ISO9660 places the primary volume descriptor in sector 16. Without it SYSTEM.CNF is not
    // looked up, but the track layout below is still recorded.
    if (reader.ReadSector(16, s) && PS1::iso_is_primary_volume_descriptor(s)) {
        std::vector<u8> cnf(4096);
        u64 n = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
        id.boot_serial = scan_boot_serial(cnf.data(), static_cast<size_t>(n));
    }
    id.track_count = std::max<i32>(1, static_cast<i32>(reader.TrackCount()));
    id.sector_count = reader.GetSectorCount();
    id.toc_fingerprint = disc_toc_fingerprint(reader);
}

void chd_scan(DiscIdentity& id, const DiscPathResolution& res, const std::string& expected_serial, u32 expected_crc,
              bool compute_crc) {
    PS1::ISOReader reader;
    if (!reader.Open(res.mount.string())) {
        id.error = "Could not open or decode the CHD disc image.";
        return;
    }
    id.opened = true;
    u8 s[2048];
    if (!reader.ReadSector(16, s) || !PS1::iso_is_primary_volume_descriptor(s)) {
        id.error = "No ISO9660 CD001 header was found in the CHD data track.";
        id.region = region_from_serial(expected_serial);
        return;
    }
    id.iso_header = true;
    id.volume_id = volume_id_of(s);
    const u32 count = std::min(reader.GetSectorCount(), kChdScanSectors);
    // User data is laid end to end, so a name that crosses a sector boundary can still be matched.
    std::vector<u8> buf(static_cast<size_t>(count) * 2048);
    bool scanned = true;
    for (u32 i = 0; i < count; ++i) {
        if (!reader.ReadSector(i, buf.data() + static_cast<size_t>(i) * 2048)) {
            // One unreadable sector gives up the serial search, since buf is then partly unfilled;
            // the region and the CRC pass still run.
            id.error = "The CHD header is present, but its data track could not be scanned.";
            scanned = false;
            break;
        }
    }
    if (scanned) {
        if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(buf.data(), buf.size());
        if (id.expected_serial_given) find_serial(id, expected_serial, buf.data(), buf.size());
    }
    id.region = region_from_serial(id.boot_serial.empty() ? expected_serial : id.boot_serial);
    if (!compute_crc) return;
    // The CRC runs over decoded 2352-byte sectors, not over the bytes of the .chd file, and over
    // the whole disc instead of the scanned part. It starts at all ones and is inverted at the
    // end.
    u32 crc = 0xFFFFFFFFu;
    u8 raw[2352];
    for (u32 i = 0; i < reader.GetSectorCount(); ++i) {
        if (!reader.ReadRawSector(i, raw)) {
            id.crc_computed = false;
            id.error = "The CHD opened, but a raw sector could not be decoded.";
            return;
        }
        crc = crc32_update(crc, raw, sizeof(raw));
    }
    id.crc32 = reader.GetSectorCount() == 0 ? 0 : ~crc;
    id.crc_computed = true;
    if (id.expected_crc_given) id.crc_matches = id.crc32 == expected_crc;
}

void file_scan(DiscIdentity& id, const DiscPathResolution& res, const std::string& expected_serial, u32 expected_crc,
               bool compute_crc) {
    // A cue sheet left unresolved is no disc data; scanning its text would only hide the note
    // that says what is missing.
    std::ifstream in;
    if (!path_has_extension_ci(res.data_file, ".cue")) in.open(res.data_file, std::ios::binary);
    // An unresolved cue leaves the stream closed and ends up here too, where the resolver's note
    // is preferred to the general message.
    if (!in.is_open() || !in) {
        id.error = !res.note.empty() ? res.note : "Could not open the disc image or its CUE-referenced BIN file.";
        return;
    }
    id.opened = true;
    in.seekg(0, std::ios::end);
    // tellg returns -1 on failure; clamping to 0 makes such a file fail both size tests below
    // instead of becoming a huge unsigned size.
    const u64 size = static_cast<u64>(std::max<std::streamoff>(0, in.tellg()));
    // Succeeds on a full read of n bytes. The first clear lets the seek work after an earlier
    // short read, the last keeps this read's end-of-file state from later calls.
    auto read_at = [&](u64 at, u8* buf, size_t n) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        bool ok = static_cast<size_t>(in.gcount()) == n;
        in.clear();
        return ok;
    };
    u8 pvd[2048];
    bool found = false;
    // Raw images hold sector 16 at 16 * 2352 + 24 = 37,656, and 2,048 more bytes give the minimum
    // size of 39,704. Cooked images, tried next, hold it at 16 * 2048 = 32,768 and need 34,816
    // bytes.
    if (size >= 39704) found = read_at(37656, pvd, sizeof(pvd)) && PS1::iso_is_primary_volume_descriptor(pvd);
    if (!found && size >= 34816) found = read_at(32768, pvd, sizeof(pvd)) && PS1::iso_is_primary_volume_descriptor(pvd);
    if (!found) {
        id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
        id.region = region_from_serial(expected_serial);
        return;
    }
    id.iso_header = true;
    id.volume_id = volume_id_of(pvd);
    std::vector<u8> buf(static_cast<size_t>(std::min<u64>(size, kScanBytes)));
    if (!read_at(0, buf.data(), buf.size())) {
        id.error = "The ISO header is present, but the image could not be scanned.";
    } else {
        if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(buf.data(), buf.size());
        if (id.expected_serial_given) find_serial(id, expected_serial, buf.data(), buf.size());
    }
    // A serial found on the disc outweighs the expected one, which may belong to another disc.
    id.region = region_from_serial(id.boot_serial.empty() ? expected_serial : id.boot_serial);
    if (!compute_crc) return;
    in.clear();
    in.seekg(0);
    std::vector<u8> chunk(kCrcChunk);
    u32 crc = 0xFFFFFFFFu;
    // The final read usually comes up short and sets the failure state, yet gcount still tells how
    // many bytes arrived; they are hashed before the loop condition ends the pass.
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        std::streamsize got = in.gcount();
        if (got <= 0) break;
        crc = crc32_update(crc, chunk.data(), static_cast<u64>(got));
    }
    id.crc32 = ~crc;
    id.crc_computed = true;
    if (id.expected_crc_given) id.crc_matches = id.crc32 == expected_crc;
}

}  // namespace

// Writes the layout as text and returns its SHA-256 as 64 lower-case hex digits. Changing the
// wording, field order or number format changes the fingerprints and breaks comparison with stored
// ones. Track contents do not enter, so discs with equal layouts share a fingerprint.
std::string disc_toc_fingerprint(PS1::ISOReader& reader) {
    const int n = std::max<int>(1, static_cast<int>(reader.TrackCount()));
    std::string text = "halcyne-toc-v1\n";
    text += "tracks=" + std::to_string(n) + "\n";
    text += "leadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    for (int i = 1; i <= n; ++i) {
        text += "t=" + std::to_string(i) + ",a=" + (reader.TrackIsAudio(i) ? "1" : "0") +
                ",start=" + std::to_string(reader.TrackStartLBA(i)) + ",pregap=" + std::to_string(reader.TrackPregapLBA(i)) +
                "\n";
    }
    u8 digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 64);
}

// Resets the verdict first, so other requirements can be applied to the same record later. The
// first failed check sets the message and returns, leaving further mismatches unreported.
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect) {
    id.netplay_ok = true;
    id.netplay_message.clear();
    auto fail = [&](std::string msg) {
        id.netplay_ok = false;
        id.netplay_message = std::move(msg);
    };
    char buf[160];
    // Has to come first: without a readable TOC the track count, sector count and fingerprint
    // still hold their defaults.
    if (!id.toc_readable) return fail("Disc TOC could not be opened for netplay.");
    if (expect.require_full_cue && (id.fell_back || !id.mounts_cue)) {
        return fail("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    }
    if (expect.track_count >= 1 && expect.track_count != id.track_count) {
        std::snprintf(buf, sizeof(buf), "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                      id.track_count, expect.track_count);
        return fail(buf);
    }
    if (expect.check_leadout && id.sector_count != expect.leadout) {
        std::snprintf(buf, sizeof(buf), "Disc lead-out LBA %u != required %u.", id.sector_count, expect.leadout);
        return fail(buf);
    }
    if (expect.fingerprint && expect.fingerprint_len > 0 &&
        std::string_view(expect.fingerprint, expect.fingerprint_len) != id.toc_fingerprint) {
        return fail("Disc TOC fingerprint does not match this build's required dump.");
    }
}

DiscIdentity identify_disc(const fs::path& path, const std::string& expected_serial, u32 expected_crc,
                           bool expected_crc_given, bool compute_crc, const NetplayDiscExpect* expect) {
    DiscIdentity id;
    id.expected_serial_given = !expected_serial.empty();
    id.expected_crc_given = expected_crc_given;
    const DiscPathResolution res = resolve_disc_path(path);
    id.mounts_cue = res.mounts_cue;
    id.fell_back = res.fell_back;
    id.redirected_to_cue = res.redirected_to_cue;

    toc_phase(id, res);

    // CHD images answer to the same netplay checks as every other image.
    if (path_has_extension_ci(res.mount, ".chd")) {
        chd_scan(id, res, expected_serial, expected_crc, compute_crc);
    } else {
        file_scan(id, res, expected_serial, expected_crc, compute_crc);
    }
    // With requirements given, the verdict rests on the TOC and the cue flags, not on opened.
    // Without them, netplay_ok turns false when neither the scan nor the TOC reader could open the
    // image.
    if (expect) {
        apply_netplay_disc_expect(id, *expect);
    } else if (!id.opened && !id.toc_readable) {
        id.netplay_ok = false;
    }
    return id;
}

}  // namespace HalcyneV4
