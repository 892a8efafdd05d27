/*
 * Converts between texture keys and their file names, in both directions. Parsing cuts the
 * extension, splits the rest at dashes, reads each group with the strict number helpers and ends
 * in valid_key; formatting runs valid_key first and then prints. Both directions therefore share
 * one definition of a legal key. The two global functions wrap this for callers that want a plain
 * 1 or 0.
 */
#include "runtime/texpack/keyed_texture_names.h"

#include <cstdio>
#include <vector>

namespace keyed_texture {

namespace {

// Texels per VRAM word.
u32 texels_per_word(u8 mode) { return mode == k_keyed_mode_p4 ? 4 : mode == k_keyed_mode_p8 ? 2 : 1; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length is fixed at 16 digits, so a hash with its leading zeros dropped is refused. Either
// letter case is read, while format writes upper case.
bool hex_group(std::string_view text, u64& value) { return text.size() == 16 && number(text, value, 16); }

// The mode indexes a three-element table, so callers must pass a key that valid_key accepted.
// Returns snprintf's result: the full length needed, even when the buffer was too small, or a
// negative value on error.
int format(const KeyedTextureKey& key, char* buffer, size_t size) {
    static const char* const modes[] = {"P4", "P8", "C16"};
    const char* kind = key.kind == k_keyed_kind_texpage ? "texpage" : "texupload";
    const char* st = key.semitransparent ? "ST" : "";
    if (key.mode == k_keyed_mode_c16) {
        // An opaque upload with hash 0xFF and a 64x32 source, fully covered, gives
        // "texupload-C16-00000000000000FF-64x32-0-0-64x32".
        return std::snprintf(buffer, size, "%s-%s%s-%016llX-%ux%u-%u-%u-%ux%u", kind, st, modes[key.mode],
                             static_cast<unsigned long long>(key.hash), unsigned{key.source_width},
                             unsigned{key.source_height}, unsigned{key.offset_x}, unsigned{key.offset_y},
                             unsigned{key.width}, unsigned{key.height});
    }
    return std::snprintf(buffer, size, "%s-%s%s-%016llX-%016llX-%ux%u-%u-%u-%ux%u-P%u-%u", kind, st, modes[key.mode],
                         static_cast<unsigned long long>(key.hash), static_cast<unsigned long long>(key.palette_hash),
                         unsigned{key.source_width}, unsigned{key.source_height}, unsigned{key.offset_x},
                         unsigned{key.offset_y}, unsigned{key.width}, unsigned{key.height}, unsigned{key.palette_min},
                         unsigned{key.palette_max});
}

bool parse(std::string_view name, KeyedTextureKey& key) {
    if (name.size() > k_max_name_length || name.find_first_of("/\\") != std::string_view::npos) return false;
    // The name is cut at its first dot but the extension is judged from the last one, so
    // "<name>.extra.png" reads the same as "<name>.png".
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
        if (!image_extension(std::filesystem::path(name))) return false;
        name = name.substr(0, dot);
    }
    // Empty groups are kept, so a doubled or trailing dash changes the group count or leaves a
    // group that fails to parse.
    std::vector<std::string_view> groups;
    for (size_t start = 0;;) {
        const size_t dash = name.find('-', start);
        groups.push_back(name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // C16 names have 7 groups; paletted ones add the palette hash, minimum and maximum, which
    // makes 10.
    if (groups.size() != 7 && groups.size() != 10) return false;

    key = KeyedTextureKey{};
    if (groups[0] == "texupload") {
        key.kind = k_keyed_kind_texupload;
    } else if (groups[0] == "texpage") {
        key.kind = k_keyed_kind_texpage;
    } else {
        return false;
    }
    std::string_view mode = groups[1];
    // "STP8" becomes "P8" with the flag set. The prefix is removed first so that the mode
    // comparisons serve both variants.
    if (mode.size() >= 3 && mode.substr(0, 2) == "ST") {
        key.semitransparent = 1;
        mode.remove_prefix(2);
    }
    if (mode == "P4") {
        key.mode = k_keyed_mode_p4;
    } else if (mode == "P8") {
        key.mode = k_keyed_mode_p8;
    } else if (mode == "C16") {
        key.mode = k_keyed_mode_c16;
    } else {
        return false;
    }
    if (!hex_group(groups[2], key.hash)) return false;

    // The four geometry groups are consecutive: 3 to 6 for C16, and 4 to 7 when a palette hash
    // comes before them.
    size_t g = 3;  // the source size's group
    if (key.mode != k_keyed_mode_c16) {
        if (groups.size() != 10 || !hex_group(groups[3], key.palette_hash)) return false;
        g = 4;
        const std::string_view first = groups[8];
        // Read wider than the u8 fields so that 256 is refused instead of wrapping to 0.
        u32 lo = 0, hi = 0;
        if (first.empty() || first[0] != 'P' || !number(first.substr(1), lo) || !number(groups[9], hi) || lo > 255 ||
            hi > 255)
            return false;
        key.palette_min = static_cast<u8>(lo);
        key.palette_max = static_cast<u8>(hi);
    } else if (groups.size() != 7) {
        return false;
    }
    if (!dimensions(groups[g], key.source_width, key.source_height) || !number(groups[g + 1], key.offset_x) ||
        !number(groups[g + 2], key.offset_y) || !dimensions(groups[g + 3], key.width, key.height))
        return false;
    // The groups were checked one by one; this checks them against each other, such as the region
    // against its source.
    return valid_key(key);
}

}  // namespace

// The result is written only on success. Leading zeros are accepted, so "007" reads as 7.
bool number(std::string_view text, u64& result, int base) {
    if (text.empty() || (base != 10 && base != 16)) return false;
    u64 value = 0;
    for (const char c : text) {
        u64 digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u64>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<u64>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<u64>(c - 'A' + 10);
        } else {
            return false;
        }
        const u64 b = static_cast<u64>(base);
        // Tests for overflow before multiplying. Sixteen F digits reach UINT64_MAX and pass; a
        // seventeenth digit fails here.
        if (value > (UINT64_MAX - digit) / b) return false;
        value = value * b + digit;
    }
    result = value;
    return true;
}

bool number(std::string_view text, u32& result) {
    u64 v = 0;
    if (!number(text, v, 10) || v > UINT32_MAX) return false;
    result = static_cast<u32>(v);
    return true;
}

bool number(std::string_view text, u16& result) {
    u64 v = 0;
    // 65535 passes and 65536 fails, rather than being cut to 0 by the cast.
    if (!number(text, v, 10) || v > UINT16_MAX) return false;
    result = static_cast<u16>(v);
    return true;
}

bool dimensions(std::string_view text, u16& width, u16& height) {
    // Splits at the first 'x'. In "64x64x1" the height text is "64x1", which number refuses.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    u16 w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h) || w == 0 || h == 0) return false;
    width = w;
    height = h;
    return true;
}

bool image_extension(const std::filesystem::path& path) {
    std::string ext = path.filename().extension().native();
    for (char& c : ext) c = ascii_lower(c);
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

bool valid_key(const KeyedTextureKey& key) {
    if (key.kind > 1 || key.mode > 2 || key.semitransparent > 1) return false;
    if (key.source_width < 1 || key.source_width > 1024 || key.source_height < 1 || key.source_height > 512 ||
        key.width == 0 || key.height == 0)
        return false;
    const u32 p = texels_per_word(key.mode);
    const bool paletted = key.mode != k_keyed_mode_c16;
    // Hashes work on whole VRAM words, so a region must start and end on a word boundary. In P4,
    // offset 8 is word 2, while offset 6 is refused.
    if (paletted && (key.offset_x % p != 0 || key.width % p != 0)) return false;
    // The source width is in words and the region in texels. A P8 source of 32 words holds 64
    // texels, so offset 48 with width 16 just fits.
    if (u32{key.offset_x} + key.width > p * key.source_width || u32{key.offset_y} + key.height > key.source_height)
        return false;
    if (key.kind == k_keyed_kind_texpage &&
        (key.source_height != 256 || key.source_width != 256 / p || u32{key.offset_x} + key.width > 256 ||
         u32{key.offset_y} + key.height > 256))
        return false;
    // C16 names have no palette groups, so a non-zero palette field would be lost when the key is
    // written as a name.
    if (!paletted) return key.palette_hash == 0 && key.palette_min == 0 && key.palette_max == 0;
    return key.palette_min <= key.palette_max && (key.mode != k_keyed_mode_p4 || key.palette_max <= 15);
}

std::string stem(const KeyedTextureKey& key) {
    if (!valid_key(key)) return {};
    char buffer[k_max_name_length];
    const int n = format(key, buffer, sizeof buffer);
    // A length equal to the buffer size already means truncation, since the terminator needs one
    // byte.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace keyed_texture

int keyed_texture_parse_name(const char* name, KeyedTextureKey* out) {
    if (!name || !out) return 0;
    try {
        // Parsing fills its key step by step and may fail halfway, so it works on a local copy and
        // the caller's key stays untouched.
        KeyedTextureKey key;
        if (!keyed_texture::parse(name, key)) return 0;
        *out = key;
        return 1;
    } catch (...) {
        return 0;
    }
}

int keyed_texture_format_name(const KeyedTextureKey* key, char* buffer, size_t size) {
    if (!key || !buffer || size == 0 || !keyed_texture::valid_key(*key)) return 0;
    const int n = keyed_texture::format(*key, buffer, size);
    // When the buffer is too small the answer is 0, but the buffer has been overwritten with a
    // cut-off name.
    return n >= 0 && static_cast<size_t>(n) < size ? 1 : 0;
}
