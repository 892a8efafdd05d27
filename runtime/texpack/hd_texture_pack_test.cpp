/*
 * Checks how a folder of files becomes a pack: which file names give a key, how names from
 * "Hashes.ini" are attached, which folder layout is taken, and what text a failed open leaves. The
 * fixture tests write files under their own root, open it, and compare the answers of the flat
 * entry points or the pack's own fields. The fixture destroys only what `pack` holds at the end,
 * so a test that opens twice has to destroy the first pack itself. The last tests need no folder:
 * they compare the hashes with known values and call the entry points without a pack.
 */
#include "runtime/texpack/hd_texture_pack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "runtime/texpack/test/hd_pack_test_util.h"

namespace fs = std::filesystem;
using hd_pack_test::open;
using hd_pack_test::write;

namespace {

// `root` is built from `dir`, so `dir` has to be declared first. `pack` may still be null at the
// end, which destroy accepts.
struct HdPackNames : ::testing::Test {
    fs::path dir = halcyne_test::fresh_dir("hd_pack");
    fs::path root = dir / "pack";
    HdTexturePack* pack = nullptr;
    ~HdPackNames() override { hd_texture_pack_destroy(pack); }
};

}  // namespace

TEST_F(HdPackNames, OneFileGivesItsKeyAndTheIdentity) {
    write(root / "1-0.png");
    pack = open(root);
    ASSERT_NE(pack, nullptr);
    // AnEmptyRootReadsTheEnvironment expects this same value for the same single file, however the
    // root was given.
    EXPECT_EQ(hd_texture_pack_identity(pack), 0x4BB53254u);
    HdTextureEntryInfo e{};
    ASSERT_EQ(hd_texture_pack_lookup(pack, 1, 0, &e), 1);
    EXPECT_EQ(e.texture_hash, 1u);
    EXPECT_EQ(e.palette_hash, 0u);
    EXPECT_EQ(fs::path(e.path), root / "1-0.png");
    EXPECT_STREQ(e.name, "");
    EXPECT_EQ(hd_texture_pack_has_texture(pack, 1), 1);
    EXPECT_EQ(hd_texture_pack_has_texture(pack, 0), 0);
    // A known texture with another palette is a miss, and the miss also clears the path left in
    // `e` by the lookup above.
    EXPECT_EQ(hd_texture_pack_lookup(pack, 1, 1, &e), 0);
    EXPECT_EQ(e.path, nullptr);
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    EXPECT_EQ(fs::path(info.root), root);
    // With PNGs directly in the root, the root is its own replacements folder.
    EXPECT_EQ(fs::path(info.replacements_dir), root);
    EXPECT_EQ(info.png_files, 1u);
    EXPECT_EQ(info.replacements, 1u);
    EXPECT_EQ(info.names, 0u);  // no Hashes.ini anywhere
}

TEST_F(HdPackNames, OnlyNumericPngNamesCount) {
    // Among the broken rules: nine digits, a second dash, an empty half, a "0x" prefix, a last
    // extension other than PNG, a space inside, and text after "index".
    for (const char* ignored : {"123456789-0.png", "12-34-56.png", "-12.png", "12-.png", "0x12-34.png",
                                "12-34.png.bak", "12-34.jpg", "12 -34.png", ".png", "12-indexx.png"})
        write(root / ignored);
    // The extension, the hex digits and "index" match in either case, and "index" becomes palette
    // 0xFFFFFFFF in the key.
    write(root / "abcdef01-INDEX.PNG");
    write(root / "A1B2C3D4-4e5f6071.Png");
    fs::create_directories(root / "5-5.png");  // a folder, not a file
    pack = open(root);
    ASSERT_NE(pack, nullptr);
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.png_files, 2u);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0xabcdef01, 0xFFFFFFFF, nullptr), 1);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0xA1B2C3D4, 0x4e5f6071, nullptr), 1);
}

TEST_F(HdPackNames, OneKeyFromSeveralFilesIsAmbiguous) {
    // Leading zeros and letter case vanish in the key: this name and the next both give texture 1,
    // palette 0xFFFF.
    write(root / "0001-ffff.png");
    write(root / "1-FFFF.png");
    write(root / "2-0.png");
    write(root / "2-000.png");
    write(root / "02-0.png");
    pack = open(root);
    ASSERT_NE(pack, nullptr);
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.png_files, 5u);
    EXPECT_EQ(info.ambiguous, 2u);  // three files of key 2-0 still count once
    // Both keys have more than one file, so five files leave no usable replacement.
    EXPECT_EQ(info.replacements, 0u);
    HdTextureEntryInfo e{};
    EXPECT_EQ(hd_texture_pack_lookup(pack, 1, 0xFFFF, &e), 2);
    EXPECT_EQ(e.path, nullptr);
    // The entry still holds one path, here that of the name which sorts first, although the lookup
    // withholds it.
    EXPECT_EQ(fs::path(pack->entries.at(0x000000010000FFFFull).path).filename(), "0001-ffff.png");
}

TEST_F(HdPackNames, HashesIniNamesKeys) {
    write(root / "1a-2b.png");
    write(root / "3-4.png");
    // The byte order mark stays part of the first line, so its key does not parse and 3-4 keeps an
    // empty name. Blanks and the carriage return around "Sky" are dropped, "7-8=" gives no name,
    // and 9-a and 9-A are one key. The last line counts because it is split at its first equals
    // sign.
    write(root / "Hashes.ini",
          "\xEF\xBB\xBF" "3-4=Lost to the mark\n"
          "[Textures]\n"
          "# 5-6=Comment\n"
          "  1a-2b  =  Sky  \r\n"
          "7-8=\n"
          "zz-2b=Bad key\n"
          "9-a=First\n"
          "9-A=Second\n"
          "\t\n"
          "no equals sign\n"
          "b-index = Any = palette\n");
    pack = open(root);
    ASSERT_NE(pack, nullptr);
    HdTextureEntryInfo e{};
    ASSERT_EQ(hd_texture_pack_lookup(pack, 0x1a, 0x2b, &e), 1);
    EXPECT_STREQ(e.name, "Sky");
    ASSERT_EQ(hd_texture_pack_lookup(pack, 3, 4, &e), 1);
    EXPECT_STREQ(e.name, "");
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.names, 3u);  // 1a-2b, 9-a (the later name) and b-index, images or not
}

TEST_F(HdPackNames, LayoutOneReadsHashesIniFromTheParentWhenTheRootHasNone) {
    write(root / "1-2.png");
    // The root has no "Hashes.ini" yet, so the one beside it is read.
    write(dir / "Hashes.ini", "1-2=Parent\n");
    pack = open(root);
    ASSERT_NE(pack, nullptr);
    HdTextureEntryInfo e{};
    ASSERT_EQ(hd_texture_pack_lookup(pack, 1, 2, &e), 1);
    EXPECT_STREQ(e.name, "Parent");
    // `pack` is about to be reused, and the fixture would destroy only the second pack.
    hd_texture_pack_destroy(pack);
    write(root / "Hashes.ini", "1-2=Root\n");
    fs::create_directories(root / "x-texture-replacements");  // ignored: the root holds PNGs
    pack = open(root);
    ASSERT_EQ(hd_texture_pack_lookup(pack, 1, 2, &e), 1);
    EXPECT_STREQ(e.name, "Root");
    EXPECT_EQ(fs::path(pack->replacements_dir), root);
}

TEST_F(HdPackNames, LayoutTwoUsesTheOneReplacementsFolder) {
    write(root / "Hashes.ini", "1-2=Two\n");
    write(root / "Game-Texture-Replacements" / "1-2.png");
    write(root / "Game-Texture-Replacements" / "sub" / "3-4.png");  // sub-folders are not searched
    // The added "." and trailing separator must be gone from `info.root` below, which shows that
    // the path is normalised.
    pack = open(root / "." / "");
    ASSERT_NE(pack, nullptr);
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    EXPECT_EQ(fs::path(info.root), root);
    EXPECT_EQ(fs::path(info.replacements_dir), root / "Game-Texture-Replacements");
    EXPECT_EQ(info.png_files, 1u);
    HdTextureEntryInfo e{};
    ASSERT_EQ(hd_texture_pack_lookup(pack, 1, 2, &e), 1);
    EXPECT_STREQ(e.name, "Two");
}

TEST_F(HdPackNames, CreateFailuresAndTheirMessages) {
    const fs::path two = dir / "two", none = dir / "none", empty = dir / "empty", bare = dir / "bare";
    write(two / "Hashes.ini");
    fs::create_directories(two / "a-texture-replacements");
    // The suffix matches in either case and may stand alone. Were this folder overlooked, exactly
    // one would remain and `two` would fail with the message of `empty` instead.
    fs::create_directories(two / "-TEXTURE-REPLACEMENTS");
    // `none` and `bare` both lack a replacements folder; the "Hashes.ini" here is what selects the
    // other message.
    write(none / "Hashes.ini");
    write(empty / "Hashes.ini");
    write(empty / "x-texture-replacements" / "readme.txt");
    fs::create_directories(bare);
    write(dir / "file");
    struct Case {
        fs::path root;
        const char* message;
    } cases[] = {
        {two, "pack root must contain exactly one *-texture-replacements directory"},
        {none, "pack root must contain exactly one *-texture-replacements directory"},
        {empty, "replacement directory has no numeric PNGs"},
        {bare, "no numeric PNGs or Hashes.ini + replacement directory found"},
        {dir / "file", "HD asset root is not a directory"},
        {dir / "missing", "HD asset root is not a directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(open(c.root, &error), nullptr) << c.root;
        EXPECT_EQ(error, c.message) << c.root;
    }
    char small[8] = "x";
    // A non-null start value shows that a failed create writes null.
    HdTexturePack* out = reinterpret_cast<HdTexturePack*>(1);
    EXPECT_EQ(hd_texture_pack_create(bare.c_str(), &out, small, sizeof small), 0);
    EXPECT_EQ(out, nullptr);
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(small, "no nume");
    EXPECT_EQ(hd_texture_pack_create(bare.c_str(), nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "out_pac");
}

TEST_F(HdPackNames, AnEmptyRootReadsTheEnvironment) {
    write(root / "1-0.png");
    ::unsetenv("HALCYNE_HD_TEXTURE_ROOT");
    std::string error;
    EXPECT_EQ(open("", &error), nullptr);
    EXPECT_EQ(error, "HD asset root is unset (HALCYNE_HD_TEXTURE_ROOT)");
    ::setenv("HALCYNE_HD_TEXTURE_ROOT", root.c_str(), 1);
    HdTexturePack* from_env = nullptr;
    // A null root reads the variable too, and a null error buffer of size 0 is accepted.
    EXPECT_EQ(hd_texture_pack_create(nullptr, &from_env, nullptr, 0), 1);
    ::unsetenv("HALCYNE_HD_TEXTURE_ROOT");
    EXPECT_EQ(hd_texture_pack_identity(from_env), 0x4BB53254u);
    hd_texture_pack_destroy(from_env);
}

TEST(HdPackHashes, Crc32KnownAnswers) {
    // Fed low byte first, 0x3231 is the bytes 0x31 0x32, so the four words spell the ASCII text
    // "12345678".
    const u16 digits[] = {0x3231, 0x3433, 0x3635, 0x3837};
    EXPECT_EQ(hd_texture_crc32_words_le(digits, 4), 0x9AE0DAAFu);
    const u16 zero = 0;
    EXPECT_EQ(hd_texture_crc32_words_le(&zero, 1), 0x41D912FFu);
    EXPECT_EQ(hd_texture_crc32_words_le(digits, 0), 0u);
    EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 4), 0u);
}

TEST(HdPackHashes, ClutHashWrapsAtTheLastColumn) {
    std::vector<u16> vram(1024 * 512);
    // Neighbouring words differ, so reading a wrong column or line would change the hash.
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<u16>(i * 2654435761u >> 16);
    const u32 y = 300;
    std::vector<u16> expect;
    // Columns 1020 to 1023 give 4 words and columns 0 to 11 of the same line the other 12, 16 in
    // all.
    for (u32 c = 1020; c < 1024; ++c) expect.push_back(vram[y * 1024 + c]);
    for (u32 c = 0; c < 12; ++c) expect.push_back(vram[y * 1024 + c]);
    // Lines wrap at 512 and only the depth's low byte counts.
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, y + 512, 0x100),
              hd_texture_crc32_words_le(expect.data(), 16));
    std::vector<u16> wide(vram.begin() + 5 * 1024 + 16, vram.begin() + 5 * 1024 + 272);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 5, 1), hd_texture_crc32_words_le(wide.data(), 256));
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 5, 2), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 5, 3), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size() - 1, 16, 5, 0), 0u);
    EXPECT_EQ(hd_texture_hash_clut(nullptr, vram.size(), 16, 5, 0), 0u);
}

TEST(HdPackHashes, MissingPackAnswersNothing) {
    HdTexturePackInfo info{};
    // A non-zero value shows that get_info clears `info` when there is no pack.
    info.png_files = 7;
    hd_texture_pack_get_info(nullptr, &info);
    EXPECT_EQ(info.png_files, 0u);
    hd_texture_pack_get_info(nullptr, nullptr);
    // Without a pack a lookup is an unusable call, not a miss, while has_texture just answers 0.
    EXPECT_EQ(hd_texture_pack_lookup(nullptr, 1, 0, nullptr), -1);
    EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
    EXPECT_EQ(hd_texture_pack_has_texture(nullptr, 1), 0);
    hd_texture_pack_destroy(nullptr);
}
