/*
 * Identifies disc images and finds the program they boot. One half hashes an image, through a
 * cache shared by the whole run, and compares the digest and the track layout with lists of
 * accepted originals. The other half reads SYSTEM.CNF to find the boot executable, then reports
 * its header fields, loads its text, or registers that text with the execution core as the
 * reference for the native code guard. Sizes taken from a disc are bounded by what RAM can hold
 * before memory is allocated for them. The digest cache is guarded by a mutex; the lists of
 * accepted discs are not.
 */
#include "runtime/session/disc_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/cdrom/cue_sheet.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/dispatch_trust.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

namespace fs = std::filesystem;

// The expectation for the run as a whole. netplay_expect_for_disc starts from a copy of it and
// replaces the fingerprint where a disc has its own.
HalcyneV4::NetplayDiscExpect g_netplay_disc_expect;

namespace {
constexpr u32 k_exe_header = 2048;  // PS-X EXE header before the text
// A whole CD sector as stored, with sync, headers and error correction, not just the 2048 bytes of
// user data that ReadSector delivers.
constexpr size_t k_raw_sector = 2352;
}  // namespace

namespace HalcyneV4 {

namespace {

// Writes two lower-case digits for each byte, high half first: 0xA3 becomes "a3". The comparison
// in listed is exact, so accepted digests must be kept in lower case too.
std::string hex_digest(const u8 d[32]) {
    static const char k_hex[] = "0123456789abcdef";
    std::string s(64, '0');
    for (int i = 0; i < 32; ++i) {
        s[2 * i] = k_hex[d[i] >> 4];
        s[2 * i + 1] = k_hex[d[i] & 15];
    }
    return s;
}

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// ---- Digest cache ----
// An image is hashed once per run for each form (file bytes or CHD sectors), path, size and
// modification time: the launcher, the content check and the regional check all ask.
enum class DigestKind { File, ChdSectors };

// Size and modification time are part of the key, so an image replaced under the same path misses
// the cache and is hashed again; the old entry stays behind unused.
struct DigestKey {
    DigestKind kind;
    std::string path;
    u64 size;
    i64 mtime;
    // Every field has to take part: two keys that differ only in a field left out would count as
    // equal and share one digest.
    bool operator<(const DigestKey& o) const {
        return std::tie(kind, path, size, mtime) < std::tie(o.kind, o.path, o.size, o.mtime);
    }
};

// Guards both s_digests and s_digest_reads.
std::mutex s_digest_mu;
std::map<DigestKey, std::string> s_digests;
u64 s_digest_reads = 0;

// False when the file cannot be looked at; it is then hashed (and fails) without caching.
bool digest_key(DigestKind kind, const fs::path& p, DigestKey* key) {
    std::error_code ec;
    // Resolves links and relative parts, so that different spellings of one path share an entry.
    fs::path canon = fs::weakly_canonical(p, ec);
    if (ec) return false;
    const u64 size = fs::file_size(canon, ec);
    if (ec) return false;
    const auto mtime = fs::last_write_time(canon, ec);
    if (ec) return false;
    *key = {kind, canon.string(), size, static_cast<i64>(mtime.time_since_epoch().count())};
    return true;
}

// Looks the digest up, or computes it with `compute` (which returns 0 on success) and keeps it.
template <typename Compute>
int cached_digest(DigestKind kind, const fs::path& p, std::string& digest, Compute compute) {
    DigestKey key{};
    const bool keyed = digest_key(kind, p, &key);
    if (keyed) {
        std::lock_guard<std::mutex> lock(s_digest_mu);
        auto it = s_digests.find(key);
        if (it != s_digests.end()) {
            digest = it->second;
            return 0;
        }
    }
    u8 d[32];
    const int rc = compute(d);
    {
        std::lock_guard<std::mutex> lock(s_digest_mu);
        // Counts each computation, including failed ones and those without a key; a cache hit
        // returns earlier and is not counted.
        ++s_digest_reads;
        // Failures are not kept, so a later call tries the image again.
        if (rc == 0 && keyed) s_digests[key] = hex_digest(d);
    }
    if (rc == 0) digest = hex_digest(d);
    return rc;
}

// 0, or 1 when the image cannot be opened, 2 when a sector cannot be read.
int hash_chd_sectors(const fs::path& mount, u8 out[32]) {
    PS1::ISOReader reader;
    if (!reader.Open(mount.string())) return 1;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    u8 raw[k_raw_sector];
    const u32 n = reader.GetSectorCount();
    for (u32 i = 0; i < n; ++i) {
        if (!reader.ReadRawSector(i, raw)) return 2;
        psx_sha256_update(&ctx, raw, sizeof raw);
    }
    psx_sha256_final(&ctx, out);
    return 0;
}

// Returns false at all times, so a caller can set the message and leave in one statement. A null
// error drops the message.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// A static inside the function exists from the first call on, so code that runs during static
// initialisation can already add entries. Callers get the list itself, not a copy.
std::vector<std::string>& required_disc_sha256() {
    static std::vector<std::string> list;
    return list;
}

std::vector<std::string>& required_disc_fps() {
    static std::vector<std::string> list;
    return list;
}

bool cached_file_sha256(const fs::path& path, std::string& digest, int* result) {
    // Passes on the code of psx_sha256_file through result, which lets disc_content_sha256 tell a
    // failed open from a failed read.
    const int rc = cached_digest(DigestKind::File, path, digest,
                                 [&](u8 d[32]) { return static_cast<int>(psx_sha256_file(path, d)); });
    if (result) *result = rc;
    return rc == 0;
}

u64 disc_digest_reads() {
    std::lock_guard<std::mutex> lock(s_digest_mu);
    return s_digest_reads;
}

bool disc_content_sha256(const fs::path& path, std::string& digest, std::string* error) {
    digest.clear();
    // No path counts as success with an empty digest. A caller that needs a disc has to test for
    // the empty path itself, as required_disc_content_matches does.
    if (path.empty()) return true;
    const DiscPathResolution res = resolve_disc_path(path);
    // A CHD file is hashed by its decoded sectors, other images by the bytes of the data file the
    // path resolves to. The two forms give different digests, hence the separate cache kinds.
    if (path_has_extension_ci(res.mount, ".chd")) {
        const int rc = cached_digest(DigestKind::ChdSectors, res.mount, digest,
                                     [&](u8 d[32]) { return hash_chd_sectors(res.mount, d); });
        if (rc == 1) return fail(error, "cannot decode image fingerprint: " + res.mount.string());
        if (rc != 0) return fail(error, "cannot finish decoding image fingerprint: " + res.mount.string());
        return true;
    }
    int rc = 0;
    if (cached_file_sha256(res.data_file, digest, &rc)) return true;
    if (rc == PSX_FILE_HASH_OPEN_FAILED) return fail(error, "cannot fingerprint image: " + res.data_file.string());
    return fail(error, "cannot finish fingerprinting image: " + res.data_file.string());
}

// With both lists filled the disc must pass both checks, layout first: opening the image and
// reading its tracks is much cheaper than hashing all of it. With both lists empty any path is
// accepted, even an empty one.
bool required_disc_content_matches(const fs::path& path, const std::vector<std::string>& sha256_list,
                                   std::string* error, const std::vector<std::string>& fingerprint_list) {
    if (sha256_list.empty() && fingerprint_list.empty()) return true;
    static const char k_select[] = "Select the original supported disc image.";
    if (!fingerprint_list.empty()) {
        static const char k_unverifiable[] =
            "Cannot verify the required original disc layout. Select the original supported disc image.";
        if (path.empty()) return fail(error, k_unverifiable);
        PS1::ISOReader reader;
        u8 sector[2048];
        // ISO 9660 puts the primary volume descriptor in sector 16. An image without it there
        // cannot be recognised as a data disc, so its layout is reported as unverifiable, not as
        // wrong.
        if (!reader.Open(resolve_disc_path(path).mount.string()) || !reader.ReadSector(16, sector) ||
            !PS1::iso_is_primary_volume_descriptor(sector))
            return fail(error, k_unverifiable);
        if (!listed(fingerprint_list, disc_toc_fingerprint(reader)))
            return fail(error, "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
        // Without digests to compare, a matching layout is enough and the image is not hashed.
        if (sha256_list.empty()) return true;
    }
    // Has to come before the hashing, since disc_content_sha256 reports success for an empty path.
    if (path.empty()) return fail(error, std::string("Cannot verify the required original disc. ") + k_select);
    std::string digest, why;
    if (!disc_content_sha256(path, digest, &why))
        return fail(error, "Cannot verify the required original disc. " + (why.empty() ? std::string(k_select) : why));
    if (listed(sha256_list, digest)) return true;
    return fail(error,
                "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
                    digest);
}

bool required_original_disc_matches(const fs::path& path, std::string* error) {
    return required_disc_content_matches(path, required_disc_sha256(), error, required_disc_fps());
}

}  // namespace HalcyneV4

HalcyneV4::NetplayDiscExpect netplay_expect_for_disc(const fs::path& path) {
    HalcyneV4::NetplayDiscExpect e = g_netplay_disc_expect;
    if (g_disc_netplay_fps.empty()) return e;
    // The lookup uses the file name without folder and extension, in upper case: "discs/Game.cue"
    // is looked up as "GAME". The keys of the map must therefore be in upper case.
    auto it = g_disc_netplay_fps.find(uppercase_ascii(path.stem().string()));
    if (it != g_disc_netplay_fps.end()) {
        // Only the fingerprint and its length are replaced; the other fields keep the run-wide
        // values.
        e.fingerprint = it->second.data();
        e.fingerprint_len = it->second.size();
    }
    return e;
}

namespace {

// The boot file SYSTEM.CNF names after "cdrom:", without its folders; empty when none.
std::string boot_file_from_system_cnf(PS1::ISOReader& reader) {
    u8 cnf[2047];
    const u64 n = reader.ReadFile("SYSTEM.CNF", cnf, sizeof cnf);
    static const char k_key[] = "cdrom:";
    const size_t key_len = sizeof k_key - 1;
    // Written as a sum, because n - key_len would wrap round for a file shorter than the key.
    for (u64 i = 0; i + key_len <= n; ++i) {
        bool match = true;
        for (size_t k = 0; k < key_len && match; ++k) {
            char c = static_cast<char>(cnf[i + k]);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = c == k_key[k];
        }
        if (!match) continue;
        u64 j = i + key_len;
        while (j < n && (cnf[j] == '\\' || cnf[j] == '/')) ++j;
        std::string name;
        // The length limit keeps a damaged file without any end mark from yielding an endless
        // name.
        while (j < n && name.size() < 65) {
            const char c = static_cast<char>(cnf[j]);
            if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            name += c;
            ++j;
        }
        const size_t cut = name.find_last_of("\\/");
        return cut == std::string::npos ? name : name.substr(cut + 1);
    }
    return {};
}

// Cuts at either kind of slash, as the path may come from a configuration written on another
// system.
std::string base_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The buffer now belongs to the execution core.
void register_text(u32 load_address, std::unique_ptr<u8[]> bytes, u32 length) {
    // The mask drops the segment bits, giving the physical address: 0x80010000 becomes 0x00010000.
    // release() gives up ownership, so the buffer must not be freed or used here afterwards.
    dirty_ram_register_text_image(load_address & 0x1FFFFFFFu, bytes.release(), length);
}

bool arm_from_local_exe(const std::string& exe, u32 load_address, u32 limit) {
    if (exe.empty()) return false;
    std::ifstream in(exe, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Also catches a failed tellg, which gives -1. Past this line the subtraction below cannot go
    // under zero.
    if (size <= static_cast<std::streamoff>(k_exe_header)) return false;
    // The header does not count as text, and the rest is capped at limit: a file of 0x10800 bytes
    // gives a length of 0x10000.
    const u32 length = static_cast<u32>(std::min<u64>(static_cast<u64>(size) - k_exe_header, limit));
    std::unique_ptr<u8[]> bytes(new u8[length]);
    in.seekg(k_exe_header);
    in.read(reinterpret_cast<char*>(bytes.get()), length);
    // A short read registers nothing and lets the caller try the disc instead.
    if (static_cast<u64>(in.gcount()) != length) return false;
    register_text(load_address, std::move(bytes), length);
    std::printf("halcyne: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address, load_address + length);
    return true;
}

bool arm_from_disc(const std::string& exe, u32 load_address, const std::string& disc, u32 limit) {
    if (disc.empty()) return false;
    PS1::ISOReader reader;
    if (!reader.Open(disc)) return false;
    // The configured executable's name is tried on the disc first, and the boot file from
    // SYSTEM.CNF only when that name is empty or not found.
    std::string name = base_name(exe);
    PS1::ISOFileEntry entry;
    if (name.empty() || !reader.FindFile(name, entry)) {
        std::string boot = boot_file_from_system_cnf(reader);
        if (!boot.empty() && reader.FindFile(boot, entry)) name = boot;
    }
    // Looks the final name up again, so that entry is sure to belong to it whichever way it was
    // chosen.
    if (name.empty() || !reader.FindFile(name, entry) || entry.size <= k_exe_header) return false;
    // A directory record may claim any size: only what RAM can hold is read.
    const u64 want = std::min<u64>(entry.size, static_cast<u64>(limit) + k_exe_header);
    std::vector<u8> file(static_cast<size_t>(want));
    const u64 got = reader.ReadFile(name, file.data(), want);
    // Tests what was really read, not the size in the directory, before the header is subtracted.
    if (got <= k_exe_header) return false;
    const u32 length = static_cast<u32>(got - k_exe_header);
    std::unique_ptr<u8[]> bytes(new u8[length]);
    std::memcpy(bytes.get(), file.data() + k_exe_header, length);
    register_text(load_address, std::move(bytes), length);
    std::printf("halcyne: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address, load_address + length,
                name.c_str());
    return true;
}

}  // namespace

// Either output may be null. Both are written only after the whole header was read and its
// signature matched, so a failure leaves the caller's values as they were.
bool disc_boot_exe_header(const std::string& disc_path, u32* entry_pc, u32* load_address) {
    if (disc_path.empty()) return false;
    PS1::ISOReader reader;
    if (!reader.Open(disc_path)) return false;
    const std::string boot = boot_file_from_system_cnf(reader);
    if (boot.empty()) return false;
    u8 header[k_exe_header];
    if (reader.ReadFile(boot, header, sizeof header) != sizeof header) return false;
    if (std::memcmp(header, "PS-X EXE", 8) != 0) return false;
    // Puts a little-endian word together byte by byte, independent of the host's byte order and
    // alignment: the bytes 00 00 01 80 give 0x80010000.
    const auto word = [&](size_t at) {
        return static_cast<u32>(header[at]) | static_cast<u32>(header[at + 1]) << 8 |
               static_cast<u32>(header[at + 2]) << 16 | static_cast<u32>(header[at + 3]) << 24;
    };
    // In a PS-X EXE header the entry point is at offset 16 and the load address at offset 24.
    if (entry_pc) *entry_pc = word(16);
    if (load_address) *load_address = word(24);
    return true;
}

bool disc_boot_exe_image(const std::string& disc_path, u32* load_address, std::vector<u8>* image, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // Cleared before anything can fail, so the caller never finds an older image after a false
    // return. Unlike the other two outputs, image must not be null.
    image->clear();
    PS1::ISOReader reader;
    if (disc_path.empty() || !reader.Open(disc_path)) return fail("cannot read the disc " + disc_path);
    const std::string boot = boot_file_from_system_cnf(reader);
    PS1::ISOFileEntry entry;
    if (boot.empty() || !reader.FindFile(boot, entry)) return fail("the disc names no boot executable");
    // A directory record may claim any size: only what RAM can hold is read.
    const u64 want = std::min<u64>(entry.size, static_cast<u64>(g_psx_ram_size) + k_exe_header);
    std::vector<u8> file(static_cast<size_t>(want));
    const u64 got = reader.ReadFile(boot, file.data(), want);
    // The length test must come first: memcmp may only run when the signature was really read, and
    // the vector can be smaller than eight bytes.
    if (got < k_exe_header || std::memcmp(file.data(), "PS-X EXE", 8) != 0)
        return fail(boot + " is not a PS-X EXE");
    const auto word = [&](size_t at) {
        return static_cast<u32>(file[at]) | static_cast<u32>(file[at + 1]) << 8 | static_cast<u32>(file[at + 2]) << 16 |
               static_cast<u32>(file[at + 3]) << 24;
    };
    // Uses the text size at offset 28 but no more than was read: a header claiming 0x20000 bytes
    // in a file of 0x10800 gives 0x10000. Padding after the stated size is left out.
    const u64 length = std::min<u64>(word(28), got - k_exe_header);
    if (load_address) *load_address = word(24);
    image->assign(file.begin() + k_exe_header, file.begin() + static_cast<std::ptrdiff_t>(k_exe_header + length));
    return true;
}

// Compares the loaded text itself at its physical address, so the file's name plays no part. A
// disc that cannot be read counts as no match.
bool disc_boots_generated_game(const std::string& disc_path) {
    u32 load = 0;
    std::vector<u8> image;
    if (!disc_boot_exe_image(disc_path, &load, &image, nullptr)) return false;
    return psx_game_image_is_generated(load & 0x1FFFFFFFu, image.data(), static_cast<u32>(image.size()));
}

std::string disc_boot_exe_name(const std::string& disc_path) {
    PS1::ISOReader reader;
    if (disc_path.empty() || !reader.Open(disc_path)) return {};
    return boot_file_from_system_cnf(reader);
}

// Returns 0 when there is no readable boot executable, which game_config_fits_disc takes as an
// unknown entry point.
u32 disc_boot_entry_pc(const std::string& disc_path) {
    u32 entry = 0;
    return disc_boot_exe_header(disc_path, &entry, nullptr) ? entry : 0;
}

// Answers false only on evidence: the disc's header must be readable and name another entry point
// or load address. A missing entry point, no disc, or a disc on the roster is accepted before the
// image is opened.
bool game_config_fits_disc(u32 entry_pc, u32 load_address, const std::vector<fs::path>& discs,
                           const std::string& disc_path) {
    if (entry_pc == 0 || disc_path.empty()) return true;
    if (roster_index_for_disc(discs, disc_path) >= 0) return true;
    u32 entry = 0, load = 0;
    if (!disc_boot_exe_header(disc_path, &entry, &load)) return true;  // nothing says it is another program
    // A load address of 0 means the configuration states none, and the entry point decides alone.
    return entry == entry_pc && (load_address == 0 || load == load_address);
}

// Tries the local executable before the disc and stops at the first that works, so at most one
// text image is registered. If both fail nothing is registered, and the run goes on with the
// warning below.
void arm_text_image_guard(const std::string& local_exe, u32 load_address, const std::string& disc_path) {
    const u32 limit = g_psx_ram_size;
    if (arm_from_local_exe(local_exe, load_address, limit)) return;
    if (arm_from_disc(local_exe, load_address, disc_path, limit)) return;
    std::printf(
        "halcyne: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 native text "
        "dispatch will be conservative\n");
}
