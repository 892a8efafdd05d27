/*
 * Opens a folder of PNGs named by a pair of hashes and builds the table that lookups and draw
 * matching read. Creation finds the folder by its layout, reads the optional display names, then
 * files each PNG under the 64-bit key parsed from its name; any failure on the way is thrown and
 * becomes a message and a 0 at the public call. The two hash functions at the end compute the
 * halves of such keys from VRAM words, so their results must stay compatible with the file names.
 * Strings handed out belong to the pack and last only as long as it does.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "runtime/platform/psx_path.h"
#include "runtime/texpack/hd_texture_pack_state.h"

namespace fs = std::filesystem;

namespace hd_texture {

namespace {

// Byte table for the reflected CRC-32, built at compile time. Entry 128, for instance, shifts down
// to 1 in seven steps and the eighth turns it into 0xEDB88320.
constexpr std::array<u32, 256> make_crc_table() {
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<u32, 256> k_crc_table = make_crc_table();

// Takes one to eight hex digits, without sign or prefix, and writes the value only on success. The
// length limit keeps the shifts within 32 bits; leading zeros are accepted, so "5" and "05" are
// equal.
bool hex_text(std::string_view s, u32& value) {
    if (s.empty() || s.size() > 8) return false;
    u32 v = 0;
    for (const char c : s) {
        u32 d;
        if (c >= '0' && c <= '9') {
            d = static_cast<u32>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<u32>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<u32>(c - 'A' + 10);
        } else {
            return false;
        }
        v = v << 4 | d;
    }
    value = v;
    return true;
}

// Folds ASCII letters only, so the result does not depend on the locale and UTF-8 bytes pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A replacement file: "<key text>.png", the extension in any case.
bool numeric_png(const std::string& file_name, u64& key) {
    // Splits at the last dot: "1-0.bak.png" leaves "1-0.bak", which is no key.
    const size_t dot = file_name.rfind('.');
    if (dot == std::string::npos || !equals_ascii_nocase(std::string_view(file_name).substr(dot), ".png")) return false;
    return parse_key_text(std::string_view(file_name).substr(0, dot), key);
}

bool numeric_png(const fs::path& path) {
    u64 key = 0;
    return numeric_png(psx_path::utf8(path.filename()), key);
}

std::string_view trim(std::string_view s) {
    constexpr const char* space = " \t\n\v\f\r";
    const size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

// Reads "key = name" lines, skipping blank, '#' and '[' lines and those whose key does not parse.
// A file that cannot be opened gives an empty map, and a later name for the same key replaces an
// earlier one.
std::map<u64, std::string> read_names(const fs::path& file) {
    std::map<u64, std::string> names;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view text = trim(line);
        if (text.empty() || text[0] == '#' || text[0] == '[') continue;
        // Only the first '=' separates, so a name may contain more of them.
        const size_t eq = text.find('=');
        u64 key = 0;
        if (eq == std::string_view::npos || !parse_key_text(trim(text.substr(0, eq)), key)) continue;
        const std::string_view name = trim(text.substr(eq + 1));
        if (!name.empty()) names[key] = std::string(name);
    }
    return names;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Layout 1: the root itself holds a numeric PNG.
bool holds_numeric_png(const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const bool file = it->is_regular_file(type_ec);
        if (type_ec) return false;
        if (file && numeric_png(it->path())) return true;
    }
    return false;
}

// FNV-1a over the keys, low byte first. They are sorted because the hash map's order is
// unspecified, and equal packs must give equal values. Only keys count, not paths, names or image
// contents.
u32 identity_of(const std::unordered_map<u64, EntryRecord>& entries) {
    std::vector<u64> keys;
    keys.reserve(entries.size());
    for (const auto& [key, entry] : entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    u32 h = 0x811C9DC5u;
    for (const u64 key : keys) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<u8>(key >> (8 * i));
            h *= 0x01000193u;
        }
    }
    // Zero is kept for "no pack", which is what the public identity call returns for null.
    return h ? h : 1;
}

// Cuts the text to fit and always terminates it: a buffer of 8 receives at most 7 characters.
void put_message(char* error, size_t size, const char* text) {
    if (!error || size == 0) return;
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(error, text, n);
    error[n] = '\0';
}

// Holds a bare pointer, so the text must outlive the throw; string literals do.
struct CreateError {
    const char* text;
};

// Returns a pack the caller owns, or throws.
HdTexturePack* open_pack(const char* root_arg) {
    std::string root_text = root_arg ? root_arg : "";
    if (root_text.empty()) {
        // The environment variable is consulted only when the argument is null or empty.
        const char* env = std::getenv("HALCYNE_HD_TEXTURE_ROOT");
        if (!env || !*env) throw CreateError{"HD asset root is unset (HALCYNE_HD_TEXTURE_ROOT)"};
        root_text = env;
    }
    fs::path root;
    std::error_code ec;
    if (!psx_path::from_utf8(root_text, root)) throw CreateError{"HD asset root is not a directory"};
    root = fs::absolute(root, ec).lexically_normal();
    // A trailing separator leaves an empty file name: "/hd/pack/" becomes "/hd/pack". Otherwise
    // parent_path() below would yield the folder itself rather than the one above it. A bare
    // filesystem root has no relative part and stays as it is.
    if (!ec && !root.has_filename() && root.has_relative_path()) root = root.parent_path();
    if (ec || !fs::is_directory(root, ec)) throw CreateError{"HD asset root is not a directory"};

    fs::path folder, names_file;
    // A numeric PNG directly in the root settles the layout, even if a replacements directory
    // exists as well. Names are then optional and may sit one level up; in the other layout
    // Hashes.ini is required.
    if (holds_numeric_png(root)) {
        folder = root;
        names_file = regular_file(root / "Hashes.ini") ? root / "Hashes.ini" : root.parent_path() / "Hashes.ini";
    } else {
        if (!regular_file(root / "Hashes.ini"))
            throw CreateError{"no numeric PNGs or Hashes.ini + replacement directory found"};
        std::vector<fs::path> found;
        fs::directory_iterator it(root, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            std::string name = psx_path::utf8(it->path().filename());
            // Lowercased so that the directory suffix matches in any case.
            std::transform(name.begin(), name.end(), name.begin(), lower);
            if (it->is_directory(type_ec) && name.ends_with("-texture-replacements")) found.push_back(it->path());
        }
        if (found.size() != 1) throw CreateError{"pack root must contain exactly one *-texture-replacements directory"};
        folder = found[0].lexically_normal();
        names_file = root / "Hashes.ini";
    }

    auto pack = std::make_unique<HdTexturePack>();
    pack->root = psx_path::utf8(root);
    pack->replacements_dir = psx_path::utf8(folder);
    const std::map<u64, std::string> names = read_names(names_file);
    pack->names = names.size();

    std::vector<fs::path> files;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const bool file = it->is_regular_file(type_ec);
        if (type_ec) throw CreateError{"failed to scan replacement directory"};
        if (file && numeric_png(it->path())) files.push_back(it->path());
    }
    if (ec) throw CreateError{"failed to scan replacement directory"};
    if (files.empty()) throw CreateError{"replacement directory has no numeric PNGs"};
    // Directory order is unspecified; sorting makes the file that claims a duplicated key first
    // the same on every run.
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        u64 key = 0;
        // Cannot fail, since the list holds only names that already parsed.
        numeric_png(psx_path::utf8(file.filename()), key);
        ++pack->png_files;
        const auto [at, added] = pack->entries.try_emplace(key);
        EntryRecord& entry = at->second;
        // A key is counted as ambiguous once, however many files share it: three files for one key
        // give png_files 3, one entry and ambiguous 1. The entry keeps the first file's path, but
        // lookups refuse it.
        if (!added) {
            if (!entry.ambiguous) ++pack->ambiguous;
            entry.ambiguous = true;
            continue;
        }
        entry.texture_hash = static_cast<u32>(key >> 32);
        entry.palette_hash = static_cast<u32>(key);
        entry.path = psx_path::utf8(file.lexically_normal());
        if (const auto name = names.find(key); name != names.end()) entry.name = name->second;
        pack->texture_hashes.insert(entry.texture_hash);
    }
    pack->identity = identity_of(pack->entries);
    // Until this point the unique_ptr frees the pack if anything throws.
    return pack.release();
}

}  // namespace

// Needs exactly one dash, with the texture hash on the left and the palette hash or "index" on the
// right; "a-0" gives 0x0000000A00000000. The key is left untouched on failure.
bool parse_key_text(std::string_view text, u64& key) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) return false;
    u32 texture = 0, palette = 0;
    if (!hex_text(text.substr(0, dash), texture)) return false;
    const std::string_view right = text.substr(dash + 1);
    if (equals_ascii_nocase(right, "index")) {
        palette = k_index_palette;
    } else if (!hex_text(right, palette)) {
        return false;
    }
    key = key_of(texture, palette);
    return true;
}

}  // namespace hd_texture

using namespace hd_texture;

HdTexturePack::~HdTexturePack() {
    {
        // Setting stop under the mutex keeps a worker from checking the flag and then going to
        // sleep just as the wake-up is sent.
        std::lock_guard<std::mutex> lock(decode.mutex);
        decode.stop = true;
    }
    decode.wake.notify_all();
    // The join must come before the members are destroyed, as the worker shares them. A pack that
    // never started a worker has nothing to join.
    if (decode.worker.joinable()) decode.worker.join();
}

// Returns 1 with a pack to be released by hd_texture_pack_destroy, or 0 with *out null and the
// reason in error. Standard exceptions, such as a failed allocation, are turned into messages here
// too.
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size) {
    if (error && error_size > 0) error[0] = '\0';
    if (!out) {
        put_message(error, error_size, "out_pack is null");
        return 0;
    }
    *out = nullptr;
    try {
        *out = open_pack(root);
        return 1;
    } catch (const CreateError& e) {
        put_message(error, error_size, e.text);
    } catch (const std::exception& e) {
        put_message(error, error_size, e.what());
    }
    return 0;
}

void hd_texture_pack_destroy(HdTexturePack* pack) { delete pack; }

void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out) {
    if (!out) return;
    *out = {};
    if (!pack) return;
    out->root = pack->root.c_str();
    out->replacements_dir = pack->replacements_dir.c_str();
    out->png_files = pack->png_files;
    // Usable keys only, so this can be lower than png_files by more than the ambiguous count.
    out->replacements = pack->entries.size() - pack->ambiguous;
    out->ambiguous = pack->ambiguous;
    out->names = pack->names;
}

// Returns 1 when found, 0 when absent, 2 for an ambiguous key and -1 without a pack; out is filled
// only on 1.
int hd_texture_pack_lookup(const HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTextureEntryInfo* out) {
    if (out) *out = {};
    if (!pack) return -1;
    const auto it = pack->entries.find(key_of(texture_hash, palette_hash));
    if (it == pack->entries.end()) return 0;
    if (it->second.ambiguous) return 2;
    if (out) *out = {texture_hash, palette_hash, it->second.path.c_str(), it->second.name.c_str()};
    return 1;
}

u32 hd_texture_pack_identity(const HdTexturePack* pack) { return pack ? pack->identity : 0; }

// Tells only that some file names this texture hash; a lookup may still fail on the palette or
// find the key ambiguous.
int hd_texture_pack_has_texture(const HdTexturePack* pack, u32 texture_hash) {
    return pack && pack->texture_hashes.count(texture_hash) ? 1 : 0;
}

// Feeds each word low byte first whatever the host's byte order: 0x1234 goes in as 34, then 12.
// Null or empty input gives 0.
u32 hd_texture_crc32_words_le(const u16* words, u64 count) {
    if (!words || count == 0) return 0;
    u32 c = 0xFFFFFFFFu;
    for (u64 i = 0; i < count; ++i) {
        c = k_crc_table[(c ^ words[i]) & 0xFF] ^ (c >> 8);
        c = k_crc_table[(c ^ (words[i] >> 8)) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

// Hashes 16 palette words at depth 0 and 256 at depth 1. Depth 2 has no palette and gives 0, the
// palette half of a "-0" file name; other depths and a VRAM image under 1024 x 512 words give 0 as
// well.
u32 hd_texture_hash_clut(const u16* vram, u64 vram_words, u32 clut_x, u32 clut_y, u32 depth) {
    depth &= 0xFF;
    if (depth == 2 || !vram || vram_words < 1024 * 512) return 0;
    const u32 count = depth == 0 ? 16 : depth == 1 ? 256 : 0;
    if (!count) return 0;
    u16 palette[256];
    const u16* line = vram + static_cast<size_t>(clut_y & 511) * 1024;
    // Columns wrap within the same line: from clut_x 1020, sixteen entries come from 1020..1023
    // and then 0..11. The copy makes them contiguous for the CRC.
    for (u32 i = 0; i < count; ++i) palette[i] = line[(clut_x + i) & 1023];
    return hd_texture_crc32_words_le(palette, count);
}
