/*
 * Checks the texture-name grammar from three sides: names into keys, keys back into names, and the
 * small number, size and extension helpers. The cases call the parser, `stem`, the formatter and
 * `valid_key` directly, without opening a pack or touching the disk. Names are glued together from
 * shared hash text, so a row differs from a good name mainly in the part under test. The cases
 * share nothing but constants and can run in any order.
 */
#include "runtime/texpack/keyed_texture_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two hashes differ so that a parser which mixed up the texture hash and the palette hash
// would fail in KeysCarryEveryGroup.
const std::string k_hash = "0123456789ABCDEF";
const std::string k_pal = "FEDCBA9876543210";

// Builds a ten-group paletted name, counting groups between hyphens: a range such as P0-15 makes
// two of them. Both offsets stay 0, so a region has to fit the source from its top-left corner.
std::string p4_upload(const std::string& source, const std::string& region, const std::string& range) {
    return "texupload-P4-" + k_hash + "-" + k_pal + "-" + source + "-0-0-" + region + "-" + range;
}

TEST(KeyedTextureNames, NamesParseOrFailAsTheGrammarSays) {
    // Seven groups, the direct-colour form without palette hash or range. Several rows below add
    // to this one good name.
    const std::string c16 = "texupload-C16-" + k_hash + "-32x16-0-0-32x16";
    // Sources are sized in VRAM words, regions in texels. A P4 word holds four texels, so a
    // 64-word source gives 256; a P8 word holds two, so 128 words give 256. With C16 one word is
    // one texel, hence 7 + 25 = 32 just fits a 32-word source and a width of 33 does not.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {p4_upload("64x256", "256x256", "P0-15"), true},
        {p4_upload("64x256", "258x256", "P0-15"), false},  // width not a multiple of 4
        {p4_upload("64x256", "256x256", "P0-16"), false},  // P4 range past 15
        {p4_upload("64X256", "256x256", "P0-15"), false},  // upper-case X
        {p4_upload("64x256", "256x256", "P15-0"), false},  // min above max
        {p4_upload("64x256", "256x256", "Q0-15"), false},
        {p4_upload("64x256", "256x257", "P0-15"), false},  // past the source's rows
        {p4_upload("0x256", "4x4", "P0-15"), false},
        {"texpage-P8-" + k_hash + "-" + k_pal + "-128x256-0-0-256x256-P0-255", true},
        {"texpage-P8-" + k_hash + "-" + k_pal + "-64x256-0-0-128x256-P0-255", false},  // texpage P8 is 128 words
        {"texpage-C16-" + k_hash + "-256x256-0-0-256x256", true},
        {"texpage-C16-" + k_hash + "-256x128-0-0-256x128", false},
        {"texupload-C16-" + k_hash + "-" + k_pal + "-32x16-0-0-32x16-P0-0", false},  // C16 with 10 groups
        {"texupload-P8-" + k_hash + "-32x16-0-0-32x16", false},                       // P8 with 7 groups
        {c16, true},
        {"texupload-C16-" + k_hash.substr(1) + "-32x16-0-0-32x16", false},        // 15 digits
        {"texupload-C16-" + k_hash + "0-32x16-0-0-32x16", false},                  // 17 digits
        {"texupload-C16-0123456789abcdef-32x16-0-0-32x16", true},                  // lower case
        {"texupload-C16-" + k_hash + "-32x16-007-0-25x16", true},                  // leading zeros
        {"texupload-C16-" + k_hash + "-32x16-+7-0-25x16", false},
        {"texupload-C16-" + k_hash + "-32x16- 7-0-25x16", false},
        {"texupload-C16-" + k_hash + "-32x16-0-0-33x16", false},
        {"texupload-C16-" + k_hash + "-1025x16-0-0-32x16", false},
        {"texupload-C16-" + k_hash + "-1024x513-0-0-32x16", false},
        {"texupload-C16-" + k_hash + "-32x16-0-0-0x16", false},
        {"texupload-C16-" + k_hash + "-32x16-65536-0-32x16", false},
        {c16 + ".PNG", true},
        {c16 + ".jpeg", true},
        {c16 + ".webp", true},
        {c16 + ".txt", false},
        {c16 + ".backup.png", true},      // cut at the first dot
        {c16 + "x.backup.png", false},    // ... and the part before it must be a name
        {"texupload-STC16-" + k_hash + "-32x16-0-0-32x16", true},
        {"texupload-ST-" + k_hash + "-32x16-0-0-32x16", false},
        {"texupload-STX16-" + k_hash + "-32x16-0-0-32x16", false},
        {"texupload-c16-" + k_hash + "-32x16-0-0-32x16", false},
        {"texdump-C16-" + k_hash + "-32x16-0-0-32x16", false},
        {"sub/" + c16, false},
        {"sub\\" + c16, false},
        {c16 + "-", false},  // an eighth, empty group
        {"", false},
    };
    for (const Case& c : cases) {
        KeyedTextureKey key{};
        // A marker value: a rejected name must leave the caller's key as it was, so a parser that
        // stored the hash before checking later groups would be caught here.
        key.hash = 42;
        EXPECT_EQ(keyed_texture_parse_name(c.name.c_str(), &key), c.ok ? 1 : 0) << c.name;
        if (!c.ok) {
            EXPECT_EQ(key.hash, 42u) << "untouched: " << c.name;
        }
    }
    // A null name or a null key is an ordinary failure that returns 0.
    KeyedTextureKey key{};
    EXPECT_EQ(keyed_texture_parse_name(nullptr, &key), 0);
    EXPECT_EQ(keyed_texture_parse_name(c16.c_str(), nullptr), 0);
}

TEST(KeyedTextureNames, KeysCarryEveryGroup) {
    KeyedTextureKey key{};
    // Nearly all groups hold different numbers, so two swapped fields cannot cancel out. The ST in
    // front of P8 becomes its own flag, the extension is dropped, and the region's rows 3 to 11
    // lie within the source's 20.
    ASSERT_EQ(keyed_texture_parse_name(("texupload-STP8-" + k_hash + "-" + k_pal + "-100x20-8-3-40x9-P16-31.png").c_str(),
                                       &key),
              1);
    EXPECT_EQ(key.hash, 0x0123456789ABCDEFull);
    EXPECT_EQ(key.palette_hash, 0xFEDCBA9876543210ull);
    EXPECT_EQ(key.source_width, 100);
    EXPECT_EQ(key.source_height, 20);
    EXPECT_EQ(key.offset_x, 8);
    EXPECT_EQ(key.offset_y, 3);
    EXPECT_EQ(key.width, 40);
    EXPECT_EQ(key.height, 9);
    EXPECT_EQ(key.kind, k_keyed_kind_texupload);
    EXPECT_EQ(key.mode, k_keyed_mode_p8);
    EXPECT_EQ(key.semitransparent, 1);
    EXPECT_EQ(key.palette_min, 16);
    EXPECT_EQ(key.palette_max, 31);
}

TEST(KeyedTextureNames, FormattingGivesOneCanonicalName) {
    const std::string canonical = "texupload-C16-0123456789ABCDEF-32x16-7-0-25x16";
    KeyedTextureKey key{};
    // The parser accepts lower-case digits, leading zeros and an extension; `stem` writes none of
    // them. Different spellings of one key therefore meet in one string, which the pack relies on
    // when it looks names up.
    ASSERT_EQ(keyed_texture_parse_name("texupload-C16-0123456789abcdef-32x16-007-0-25x16.png", &key), 1);
    EXPECT_EQ(keyed_texture::stem(key), canonical);
    char buffer[128];
    ASSERT_EQ(keyed_texture_format_name(&key, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), canonical);
    // The terminator must fit too.
    EXPECT_EQ(keyed_texture_format_name(&key, buffer, canonical.size() + 1), 1);
    EXPECT_EQ(keyed_texture_format_name(&key, buffer, canonical.size()), 0);
    EXPECT_EQ(keyed_texture_format_name(&key, nullptr, 64), 0);
    EXPECT_EQ(keyed_texture_format_name(&key, buffer, 0), 0);
    EXPECT_EQ(keyed_texture_format_name(nullptr, buffer, sizeof buffer), 0);

    // Paletted names write both hashes with leading zeros and the range.
    ASSERT_EQ(keyed_texture_parse_name("texpage-STP4-00000000000000ab-0000000000000001-64x256-4-0-8x2-P0-15", &key), 1);
    EXPECT_EQ(keyed_texture::stem(key), "texpage-STP4-00000000000000AB-0000000000000001-64x256-4-0-8x2-P0-15");

    // Invalid keys have no name.
    KeyedTextureKey bad = key;
    // P4 has sixteen palette entries, 0 to 15, so 16 is the first index out of range.
    bad.palette_max = 16;
    EXPECT_EQ(keyed_texture::stem(bad), "");
    EXPECT_EQ(keyed_texture_format_name(&bad, buffer, sizeof buffer), 0);
    // Copying the valid key again keeps the mode as the sole wrong field; otherwise the bad
    // palette range alone would make the check pass.
    bad = key;
    bad.mode = 3;
    EXPECT_FALSE(keyed_texture::valid_key(bad));
    bad = key;
    bad.mode = k_keyed_mode_c16;  // C16 keys carry no palette
    EXPECT_FALSE(keyed_texture::valid_key(bad));
}

TEST(KeyedTextureNames, LongNamesFail) {
    // A valid name grown to 193 characters by leading zeros in an offset.
    const std::string head = "texupload-C16-" + k_hash + "-32x16-";
    const std::string tail = "-0-25x16";
    // The head has 37 characters and the tail 8, so this inserts 147 zeros and a 7: 37 + 147 + 1 +
    // 8 = 193.
    const std::string name = head + std::string(193 - head.size() - tail.size() - 1, '0') + "7" + tail;
    ASSERT_EQ(name.size(), 193u);
    KeyedTextureKey key{};
    EXPECT_EQ(keyed_texture_parse_name(name.c_str(), &key), 0);
    // Skipping one zero after the head gives 192 characters, the longest name accepted. As nothing
    // else changes, length alone must explain the failure above.
    EXPECT_EQ(keyed_texture_parse_name((head + name.substr(head.size() + 1)).c_str(), &key), 1);  // 192
    EXPECT_EQ(key.offset_x, 7);
}

TEST(KeyedTextureNames, NumbersAndExtensions) {
    u64 v64 = 0;
    // The type of the output sets the range. Sixteen F digits fill 64 bits; the 17-digit value two
    // lines on is one more and must fail instead of wrapping to 0.
    EXPECT_TRUE(keyed_texture::number("FFFFFFFFFFFFFFFF", v64, 16));
    EXPECT_EQ(v64, UINT64_MAX);
    EXPECT_FALSE(keyed_texture::number("10000000000000000", v64, 16));
    EXPECT_FALSE(keyed_texture::number("0x10", v64, 16));
    EXPECT_TRUE(keyed_texture::number("18446744073709551615", v64, 10));
    EXPECT_FALSE(keyed_texture::number("18446744073709551616", v64, 10));
    u32 v32 = 0;
    EXPECT_TRUE(keyed_texture::number("4294967295", v32));
    EXPECT_FALSE(keyed_texture::number("4294967296", v32));
    EXPECT_FALSE(keyed_texture::number("", v32));
    u16 v16 = 0;
    // Range is judged by value, not by digit count: eight digits pass because they mean 65535.
    EXPECT_TRUE(keyed_texture::number("00065535", v16));
    EXPECT_EQ(v16, 65535);
    EXPECT_FALSE(keyed_texture::number("65536", v16));
    EXPECT_FALSE(keyed_texture::number("-1", v16));
    // The whole text must be digits; a valid start followed by anything else is refused.
    EXPECT_FALSE(keyed_texture::number("1 ", v16));
    u16 w = 0, h = 0;
    EXPECT_TRUE(keyed_texture::dimensions("3x4", w, h));
    // Folds both results into one check: 3 * 10 + 4.
    EXPECT_EQ(w * 10 + h, 34);
    EXPECT_FALSE(keyed_texture::dimensions("3x0", w, h));
    EXPECT_FALSE(keyed_texture::dimensions("3x4x5", w, h));
    EXPECT_FALSE(keyed_texture::dimensions("x4", w, h));
    for (const char* yes : {"a.png", "a.PNG", "dir/a.Jpg", "a.jpeg", "a.b.webp"}) EXPECT_TRUE(keyed_texture::image_extension(yes)) << yes;
    // Only the last extension counts, unlike the name parser, which cuts at the first dot. A
    // leading dot alone makes a hidden file without an extension, and a trailing slash leaves an
    // empty file name.
    for (const char* no : {"a.bmp", "a.png.txt", "png", ".png", "a.png/"}) EXPECT_FALSE(keyed_texture::image_extension(no)) << no;
}

}  // namespace
