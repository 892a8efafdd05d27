/*
 * Checks how a pack is opened: how its root is resolved, which image files become entries, how
 * config.yaml and its alias block are read, and which notes are left behind. Each test writes a
 * small tree into a fresh folder, opens it through the public create call, then compares the
 * reported info and the pack's own fields. Opening goes by file names, so many of the images are a
 * single "x" or empty. Notes are often compared as one exact string, which makes their wording and
 * order part of what is tested. A pack that was created has to be destroyed, either by Opened or
 * by the test itself.
 */
#include "runtime/texpack/keyed_texture_pack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/texpack/keyed_texture_pack_state.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string k_name = "texupload-C16-0123456789ABCDEF-32x16-0-0-32x16";
// Differs from k_name in the hash alone, so the two count as separate names.
const std::string k_other = "texupload-C16-00000000000000AA-32x16-0-0-32x16";

// Builds a distinct canonical name for each number: 7 gives
// "texupload-C16-0000000000000007-8x8-0-0-8x8". The buffer holds the 16 padded digits and the
// terminator. The digits are upper case because the tests look these names up in the pack's name
// table, which is keyed by the canonical spelling.
std::string name_with(u32 n) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016X", n);
    return std::string("texupload-C16-") + hash + "-8x8-0-0-8x8";
}

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before a pack is opened on it. Binary mode keeps the line endings of the config tests exactly as
// written.
void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void put(const fs::path& file, const texture_images::Bytes& bytes) {
    put(file, std::string(bytes.begin(), bytes.end()));
}

// Owns the pack for one scope. The destructor also runs after a failed open, when the pack is
// null, which the destroy call accepts.
struct Opened {
    KeyedTexturePack* pack = nullptr;
    int result = 0;
    std::string error;
    KeyedTexturePackInfo info{};
    ~Opened() { keyed_texture_pack_destroy(pack); }
    std::string notes() const { return info.text ? info.text : ""; }
};

// The buffer starts as "stale", so a failure that wrote no message would show up in the
// comparison. On success the buffer is ignored and the error left empty. Info is fetched either
// way, since a null pack yields cleared info.
void open(Opened& o, const fs::path& root) {
    char error[256] = "stale";
    o.result = keyed_texture_pack_create(root.c_str(), &o.pack, error, sizeof error);
    o.error = o.result ? "" : error;
    keyed_texture_pack_get_info(o.pack, &o.info);
}

// The folder name is matched without regard to case, and the pack then uses the parent as its
// root. That is why config.yaml and the dumps folder are expected beside the given folder and not
// inside it.
TEST(KeyedTexturePack, AFolderNamedReplacementsStandsForItsParent) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    put(root / "ReplaceMENTS" / (k_name + ".png"), texture_images::png(2, 2, texture_images::pattern(2, 2)));
    put(root / "config.yaml", "DumpC16Textures: yes\n");
    // The same folder spelled plainly, with a trailing separator, and through "x/..", where "x"
    // was never created. All three must give the same normalized root.
    for (const fs::path& given : {root / "ReplaceMENTS", root / "ReplaceMENTS" / "", root / "x" / ".." / "ReplaceMENTS"}) {
        SCOPED_TRACE(given);
        Opened o;
        open(o, given);
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(std::string(o.info.root), root.string());
        EXPECT_EQ(o.pack->replacements_dir, root / "ReplaceMENTS");
        EXPECT_EQ(o.pack->dumps_dir, root / "dumps");
        EXPECT_EQ(o.info.entries, 1u);
        EXPECT_EQ(o.pack->entries[0].path, (root / "ReplaceMENTS" / (k_name + ".png")).string());
        KeyedTexturePackConfig config{};
        keyed_texture_pack_get_config(o.pack, &config);
        EXPECT_TRUE(config.dump_c16_textures);
    }
    // Given the root, the replacements folder is its "replacements", which is not there.
    Opened o;
    open(o, root);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.info.entries, 0u);
}

// A root that does not exist opens as an empty pack with no notes and revision 1. A root that is a
// regular file, an unset one and one that is not UTF-8 are refused.
TEST(KeyedTexturePack, OpeningFailsOnlyForUnusableRoots) {
    const fs::path dir = halcyne_test::fresh_dir("keyed_pack");
    {
        Opened o;
        open(o, dir / "missing");
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.info.entries, 0u);
        EXPECT_EQ(o.info.notes, 0u);
        EXPECT_EQ(o.notes(), "");
        EXPECT_EQ(keyed_texture_pack_revision(o.pack), 1u);
    }
    put(dir / "file", "x");
    {
        Opened o;
        open(o, dir / "file");
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.pack, nullptr);
        EXPECT_EQ(o.error, "texture pack root is not a directory");
    }
    // "replacements" that is a file: no replacements.
    put(dir / "pack" / "replacements", "x");
    {
        Opened o;
        open(o, dir / "pack");
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.info.entries, 0u);
    }
    // Starts as a non-null dummy so that the null check below proves a failed create clears the
    // caller's pointer.
    KeyedTexturePack* pack = reinterpret_cast<KeyedTexturePack*>(1);
    char error[64] = "";
    EXPECT_EQ(keyed_texture_pack_create("", &pack, error, sizeof error), 0);
    EXPECT_EQ(pack, nullptr);
    EXPECT_STREQ(error, "texture pack root is unset");
    EXPECT_EQ(keyed_texture_pack_create(nullptr, &pack, error, sizeof error), 0);
    EXPECT_EQ(keyed_texture_pack_create(dir.c_str(), nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "texture pack root is unset");
    // Eight bytes have room for seven characters and the terminator, so the message "texture pack
    // root is unset" is cut to "texture". With no buffer at all the call still just returns 0.
    char small[8] = "";
    EXPECT_EQ(keyed_texture_pack_create("", &pack, small, sizeof small), 0);
    EXPECT_STREQ(small, "texture");
    EXPECT_EQ(keyed_texture_pack_create("", &pack, nullptr, 0), 0);
    EXPECT_EQ(keyed_texture_pack_create("\xC0\xAF", &pack, error, sizeof error), 0);  // not UTF-8
}

// Three files share one canonical name across folders and formats, and the third even spells its
// hash in lower case. They make one entry, flagged once, so the count of ambiguous names is 1 and
// not 2. The duplicates add no notes.
TEST(KeyedTexturePack, TwoImagesOfOneNameDisableIt) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    const fs::path rep = root / "replacements";
    const auto px = texture_images::pattern(2, 2);
    put(rep / "a" / (k_name + ".png"), texture_images::png(2, 2, px));
    put(rep / "b" / (k_name + ".webp"), texture_images::webp(2, 2, px));
    put(rep / "c" / "texupload-C16-0123456789abcdef-32x16-0-0-32x16.jpg", texture_images::jpeg(2, 2, px));
    put(rep / (k_other + ".png"), texture_images::png(2, 2, px));
    // An empty file still becomes an entry, because the image contents are not checked when the
    // pack is opened.
    put(rep / "texpage-P8-0000000000000001-0000000000000002-128x256-16-8-32x4-P0-255.png", "");
    Opened o;
    open(o, root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.info.entries, 3u);
    EXPECT_EQ(o.info.ambiguous, 1u);
    EXPECT_EQ(o.info.notes, 0u);
    // Path order: the root's own file first, then a/ before b/ and c/.
    const KeyedTexturePack& p = *o.pack;
    ASSERT_EQ(p.names.count(k_name), 1u);
    const keyed_texture::Entry& first = p.entries[p.names.at(k_name)];
    EXPECT_EQ(first.path, (rep / "a" / (k_name + ".png")).string());
    EXPECT_TRUE(first.ambiguous);
    EXPECT_FALSE(p.entries[p.names.at(k_other)].ambiguous);
    // The ambiguous entry stays in the index, once, without its duplicates. Code that matches
    // through the index therefore has to check the flag.
    EXPECT_EQ(p.upload_index[k_keyed_mode_c16].at(0x0123456789ABCDEFull), std::vector<u64>{p.names.at(k_name)});
    // A page rectangle's key packs x, y, width and height into 16 bits each, from the top down:
    // here 16, 8, 32 and 4.
    const u64 rect_key = 16ull << 48 | 8ull << 32 | 32ull << 16 | 4;
    const keyed_texture::PageRect& rect = p.page_index[k_keyed_mode_p8].at(rect_key);
    // Checks two fields in one comparison: x 16 and y 8 give 16 * 1000 + 8 = 16008, and likewise
    // 32 and 4 give 32004.
    EXPECT_EQ(rect.x * 1000 + rect.y, 16008u);
    EXPECT_EQ(rect.width * 1000 + rect.height, 32004u);
    // The first of the two hashes in the name, 1, is the key within the rectangle; the second, 2,
    // is not.
    EXPECT_EQ(rect.entries.at(1).size(), 1u);
}

// Files that cannot be used are skipped and the pack still opens. The total of six notes is three
// kinds seen twice each, so the loop below accounts for all of them.
TEST(KeyedTexturePack, SkippedFilesAndTheirNotes) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    const fs::path rep = root / "replacements";
    put(rep / "readme.txt", "x");
    put(rep / "texupload-notes.txt.bmp", "x");
    put(rep / ("texupload-" + std::string("x") + ".bmp"), "x");
    put(rep / "vram-write-0123.png", "x");
    put(rep / "texupload-garbage.png", "x");
    fs::create_directories(rep / (k_other + ".png"));  // a folder, not an image
    // Sixteen levels of folders: the files inside the last are still read, deeper ones are not.
    fs::path deep = rep;
    // Builds d0 to d15, sixteen levels under the replacements folder. The file in d15 is the one
    // entry expected; the one in d16, the seventeenth level, must not appear.
    for (int i = 0; i < 16; ++i) deep /= "d" + std::to_string(i);
    put(deep / (k_name + ".png"), "x");
    put(deep / "d16" / (name_with(7) + ".png"), "x");
    Opened o;
    open(o, root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.info.entries, 1u);
    EXPECT_EQ(o.pack->names.count(k_name), 1u);
    EXPECT_EQ(o.info.notes, 6u);
    // Notes of the walk come in walk order, then those of the sorted files.
    std::string notes = o.notes();
    for (const char* n : {"unsupported replacement image format", "replacement nesting exceeds 16 levels",
                          "invalid or unsupported replacement filename"}) {
        size_t count = 0;
        // Counts the occurrences by restarting the search one character after each hit.
        for (size_t at = notes.find(n); at != std::string::npos; at = notes.find(n, at + 1)) ++count;
        EXPECT_EQ(count, 2u) << n << " in " << notes;
    }
    // Each filename note is 43 characters and the separator 2, so a pair takes 43 + 2 + 43 = 88.
    // Finding the pair at size minus 88 means the text ends with it, after the notes of the walk.
    EXPECT_EQ(notes.rfind("invalid or unsupported replacement filename; invalid or unsupported replacement filename"),
              notes.size() - 88);
}

struct ConfigCase {
    const char* yaml;
    const char* notes;  // every note, in order
};

// Writes the config, opens the pack and copies the note text into a string that outlives it. The
// caller owns the returned pack. A failure is recorded with ADD_FAILURE because the fatal
// assertions need a function that returns void; callers then see null and `notes` is left as it
// was.
KeyedTexturePack* open_with_config(const fs::path& root, const std::string& yaml, std::string& notes) {
    put(root / "config.yaml", yaml);
    KeyedTexturePack* pack = nullptr;
    char error[256];
    if (!keyed_texture_pack_create(root.c_str(), &pack, error, sizeof error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    KeyedTexturePackInfo info{};
    keyed_texture_pack_get_info(pack, &info);
    notes = info.text;
    return pack;
}

// Each line of the config covers one parsing rule. A rejected value leaves the setting as it was
// and adds a note, while a cache size above its limit is lowered without one.
TEST(KeyedTexturePack, ConfigOptionsAndTheirClamps) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    // Some lines repeat a key on purpose, to show that a bad value does not disturb the current
    // one. The long comment line is accepted but an option line of that length is not, and the
    // last line has no line feed yet must still be read.
    const std::string yaml =
        "# options\n"
        "\n"
        "DumpC16Textures: Yes\n"
        "DumpTexturePages: maybe\n"
        "DumpVRAMWriteForceAlphaChannel: off\n"
        "ReplacementScaleLinearFilter: on\r\n"
        "MaxHashCacheEntries: 100000\n"
        "MaxHashCacheVRAMUsageMB: 1000\n"
        "MaxReplacementCacheVRAMUsage: 2 # MiB\n"
        "MaxVRAMWriteSplits: 70000\n"
        "MaxVRAMWriteSplits: -1\n"
        "MaxVRAMWriteSplits: +5\n"
        "MaxVRAMWriteCoalesceWidth: 12 # words\n"
        "MaxVRAMWriteCoalesceHeight: 0012\n"
        "DumpTextureWidthThreshold: '32' # quoted\n"
        "DumpTextureHeightThreshold: \"8\"\n"
        "\"DumpVRAMWriteWidthThreshold\": 7\n"
        "dumpfulltexturepages: true\n"
        "MaxHashCacheEntries: lots\n"
        "  Nested: 1\n"
        "no colon here\n"
        "#" + std::string(5000, 'c') + "\n" +
        "DumpFullTexturePages: " + std::string(5000, '1') + "\n" +
        "ReducePaletteRange: 0";
    std::string notes;
    KeyedTexturePack* pack = open_with_config(root, yaml, notes);
    ASSERT_NE(pack, nullptr);
    KeyedTexturePackConfig c{};
    keyed_texture_pack_get_config(pack, &c);
    EXPECT_TRUE(c.dump_c16_textures);
    // "maybe" is no boolean, so the default of false remains.
    EXPECT_FALSE(c.dump_texture_pages);
    EXPECT_FALSE(c.dump_vram_write_force_alpha_channel);
    EXPECT_TRUE(c.replacement_scale_linear_filter);
    EXPECT_EQ(keyed_texture_pack_linear_filter(pack), 1);
    EXPECT_FALSE(c.reduce_palette_range);
    EXPECT_FALSE(c.dump_full_texture_pages);
    // 70000, -1 and +5 are each refused, which leaves the default of 0 and accounts for three of
    // the notes.
    EXPECT_EQ(c.max_vram_write_splits, 0);
    EXPECT_EQ(c.max_vram_write_coalesce_width, 12);
    // "0012" is read as decimal 12; leading zeros do not make it octal.
    EXPECT_EQ(c.max_vram_write_coalesce_height, 12);
    // The single-quoted '32' is refused, so the default of 16 remains, while the double-quoted "8"
    // on the next option is accepted, as is a double-quoted key.
    EXPECT_EQ(c.dump_texture_width_threshold, 16);
    EXPECT_EQ(c.dump_texture_height_threshold, 8);
    EXPECT_EQ(c.dump_vram_write_width_threshold, 7);
    EXPECT_EQ(c.dump_vram_write_height_threshold, 128);
    // 100000 is lowered to 4096, and the later "lots" is refused without resetting that to the
    // default of 256.
    EXPECT_EQ(pack->hash_cache_capacity, 4096u);
    // 1000 MiB ends up as 64 MiB, 64 * 1048576 = 67108864 bytes, which is also the default.
    EXPECT_EQ(pack->snapshot_budget_bytes, 67108864u);
    EXPECT_EQ(pack->worker.decode_budget_bytes, 2u << 20);
    // The notes follow the order of the lines in the file. The key "dumpfulltexturepages" is
    // reported as unsupported because option names are case-sensitive.
    EXPECT_EQ(notes,
              "invalid config.yaml boolean: DumpTexturePages; "
              "invalid config.yaml integer: MaxVRAMWriteSplits; "
              "invalid config.yaml integer: MaxVRAMWriteSplits; "
              "invalid config.yaml integer: MaxVRAMWriteSplits; "
              "invalid config.yaml integer: DumpTextureWidthThreshold; "
              "unsupported config.yaml option: dumpfulltexturepages; "
              "invalid config.yaml cache limit: MaxHashCacheEntries; "
              "unsupported nested config.yaml option: Nested; "
              "unsupported config.yaml syntax; "
              "oversized config.yaml line");
    EXPECT_EQ(pack->note_count, 10u);
    keyed_texture_pack_destroy(pack);

    // Defaults without a file, and the file's size limit.
    fs::remove(root / "config.yaml");
    pack = open_with_config(root / "none", "", notes);
    keyed_texture_pack_get_config(pack, &c);
    EXPECT_EQ(c.dump_texture_width_threshold, 16);
    EXPECT_EQ(c.dump_vram_write_width_threshold, 128);
    EXPECT_TRUE(c.dump_vram_write_force_alpha_channel);
    EXPECT_TRUE(c.reduce_palette_range);
    EXPECT_FALSE(c.dump_c16_textures);
    EXPECT_EQ(pack->hash_cache_capacity, 256u);
    keyed_texture_pack_destroy(pack);
    std::string whole = "DumpC16Textures: yes\n#";
    // Fills the file to exactly 1 MiB, a valid option followed by one huge comment. This size is
    // still read in full and leaves no note.
    whole.resize(1048576, 'c');
    pack = open_with_config(root, whole, notes);
    keyed_texture_pack_get_config(pack, &c);
    EXPECT_TRUE(c.dump_c16_textures);
    EXPECT_EQ(notes, "");
    keyed_texture_pack_destroy(pack);
    // One byte more and the whole file is ignored, including the valid option on its first line.
    pack = open_with_config(root, whole + "c", notes);
    keyed_texture_pack_get_config(pack, &c);
    EXPECT_FALSE(c.dump_c16_textures);
    EXPECT_EQ(notes, "config.yaml exceeds 1 MiB");
    keyed_texture_pack_destroy(pack);
}

// An alias gives a further name to an image inside the replacements folder. Bad alias lines are
// noted and skipped one by one, and the rest of the block is still read.
TEST(KeyedTexturePack, AliasesStayInsideTheReplacementsFolder) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    const fs::path rep = root / "replacements";
    put(rep / "sub" / "real.png", "x");
    put(rep / (k_name + ".png"), "x");
    // This file exists, so the aliases that point at it are turned down for their path and not for
    // a missing target.
    put(root / "outside.png", "x");
    // The eight lines for name 3 cover a drive letter, absolute paths, parent steps with either
    // slash, a wrong extension and an empty path, and give the eight path notes.
    // "sub/../../outside.png" enters one folder and leaves two, so it ends outside. A line at
    // column zero closes the block, which makes name 7 a stray nested option; the second
    // "Aliases:" opens it again for 8 and 9.
    const std::string yaml = "Aliases:\n"
                             "  " + name_with(1) + ": sub/real.png\n"
                             "# a comment leaves the block open\n"
                             "  " + name_with(2) + ".png: sub\\real.png\n"
                             "  " + name_with(3) + ": C:/outside.png\n"
                             "  " + name_with(3) + ": /outside.png\n"
                             "  " + name_with(3) + ": " + (root / "outside.png").string() + "\n"
                             "  " + name_with(3) + ": ../outside.png\n"
                             "  " + name_with(3) + ": sub/../../outside.png\n"
                             "  " + name_with(3) + ": ..\\outside.png\n"
                             "  " + name_with(3) + ": sub/real.txt\n"
                             "  " + name_with(3) + ": \"\"\n"
                             "  " + k_name + ": sub/real.png\n"
                             "  " + name_with(1) + ": sub/real.png\n"
                             "  texupload-bad: sub/real.png\n"
                             "  " + name_with(4) + ": missing.png\n"
                             "  " + name_with(5) + ": |\n"
                             "      sub/real.png\n"
                             "  " + name_with(6) + ": >-\n"
                             "  DumpC16Textures: yes\n"
                             "DumpTexturePages: on\n"
                             "  " + name_with(7) + ": sub/real.png\n"
                             "Aliases:\n"
                             "\t" + name_with(8) + ": sub/real.png\n"
                             "  " + name_with(9) + ": |";
    std::string notes;
    KeyedTexturePack* pack = open_with_config(root, yaml, notes);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(notes,
              "unsupported alias path; unsupported alias path; unsupported alias path; unsupported alias path; "
              "unsupported alias path; unsupported alias path; unsupported alias path; unsupported alias path; "
              "invalid alias key; alias target missing; unsupported alias block; "
              "unsupported nested config.yaml option: " + name_with(7) + "; unsupported alias block");
    KeyedTexturePackConfig c{};
    keyed_texture_pack_get_config(pack, &c);
    EXPECT_FALSE(c.dump_c16_textures);  // read as the block's path line, not as an option
    EXPECT_TRUE(c.dump_texture_pages);
    const std::string real = (rep / "sub" / "real.png").string();
    EXPECT_EQ(pack->entries.size(), 5u);  // the file and aliases 1, 2, 5 and 8
    // Names 1 and 2 show that the key may carry ".png" and the path may use a backslash, 5 takes
    // its path from the line after "|", and 8 is indented with a tab.
    for (const u32 n : {1u, 2u, 5u, 8u}) {
        ASSERT_EQ(pack->names.count(name_with(n)), 1u) << n;
        EXPECT_EQ(pack->entries[pack->names.at(name_with(n))].path, real) << n;
    }
    // A file that carries the name itself wins over an alias for it. Neither this clash nor the
    // repeated alias 1 marks an entry ambiguous.
    EXPECT_EQ(pack->entries[pack->names.at(k_name)].path, (rep / (k_name + ".png")).string());
    EXPECT_EQ(pack->ambiguous_count, 0u);
    keyed_texture_pack_destroy(pack);

    // The line feed that ends the file's last line starts no line of its own: a "|" there still
    // has no path line after it.
    std::string ended;
    pack = open_with_config(root, yaml + "\n", ended);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(ended, notes);
    keyed_texture_pack_destroy(pack);
    // The same ending with carriage returns and the ">-" marker must give the same single note.
    pack = open_with_config(root, "Aliases:\r\n  " + name_with(9) + ": >-\r\n", ended);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(ended, "unsupported alias block");
    keyed_texture_pack_destroy(pack);
}

TEST(KeyedTexturePack, InfoAndTheNullPack) {
    const fs::path root = halcyne_test::fresh_dir("keyed_pack");
    std::string yaml;
    for (int i = 0; i < 300; ++i) yaml += "Unknown: 1\n";
    std::string notes;
    KeyedTexturePack* pack = open_with_config(root, yaml, notes);
    ASSERT_NE(pack, nullptr);
    KeyedTexturePackInfo info{};
    keyed_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.notes, 300u);  // counted, though the text stops growing
    // Each note is 39 characters plus a 2-character separator, so fifty of them make 39 + 49 * 41
    // = 2048. The two bounds accept text that stops there or within one more note, where all 300
    // would take over 12000.
    EXPECT_GE(notes.size(), 2048u);
    EXPECT_LT(notes.size(), 2048u + 40);

    // No decode or dump has been requested, so the worker thread has not started and its error can
    // be set here without the lock.
    pack->dump_error = "dump failed";
    pack->worker.error = "decode failed";
    pack->notes.clear();
    keyed_texture_pack_get_info(pack, &info);
    // Each error is appended with its separator in front, so the text begins with "; " when there
    // are no notes.
    EXPECT_STREQ(info.text, "; dump failed; decode failed");
    // Resetting the dump clears the worker's error along with the dump error; the empty text below
    // depends on both.
    keyed_texture_pack_reset_dump(pack);
    keyed_texture_pack_get_info(pack, &info);
    EXPECT_STREQ(info.text, "");
    EXPECT_EQ(keyed_texture_pack_linear_filter(pack), 0);
    keyed_texture_pack_destroy(pack);

    // Set to a non-zero value first, so the check proves that a null pack overwrites the caller's
    // struct instead of leaving it alone.
    info.entries = 5;
    keyed_texture_pack_get_info(nullptr, &info);
    EXPECT_EQ(info.entries, 0u);
    EXPECT_EQ(info.root, nullptr);
    keyed_texture_pack_get_info(nullptr, nullptr);
    KeyedTexturePackConfig c{};
    // For a null pack the config is all zero and not the defaults, under which this option is on.
    c.reduce_palette_range = true;
    keyed_texture_pack_get_config(nullptr, &c);
    EXPECT_FALSE(c.reduce_palette_range);
    EXPECT_EQ(keyed_texture_pack_linear_filter(nullptr), 0);
    // An open pack starts at revision 1, so 0 can only mean that there is no pack.
    EXPECT_EQ(keyed_texture_pack_revision(nullptr), 0u);
    keyed_texture_pack_reset_dump(nullptr);
    keyed_texture_pack_destroy(nullptr);
}

}  // namespace
