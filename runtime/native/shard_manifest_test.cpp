/*
 * Exercises the reader of overlay manifests, text files that list functions by entry address, CRC
 * and address ranges, and the strict check of single records. Texts go through a real file into
 * parse_manifest, which either refuses the whole file or fills an OverlayManifest; records built
 * in memory go straight to man_structurally_valid. The two are not equally strict: a record before
 * the last one can parse and still fail the record check. The tests share the helpers and k_one
 * but no state, so they can run in any order.
 */
#include "runtime/native/shard_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// Rows are filled by position, so a row that sets a late field has to spell out those before it:
// the kuseg row gives provenance 0 just to reach its segment. Refused rows stop after ok.
struct Case {
    const char* what;
    std::string text;
    bool ok;
    int records = -1;     // expected count when ok (-1: not checked)
    // 0 without a provenance header, 1 for hosted, 2 for orphan, -1 for a header that is unknown,
    // altered or repeated. Unlike in records, -1 is a value the test compares.
    int provenance = 0;   // expected when ok
    // The segment a manifest without an S line gets: kseg0.
    u32 segment = 0x80000000u;
};

// Filler for the length rule. Behind a "#", 127 characters make a line of 128, which parses; 128
// make 129, which refuses the file.
std::string line_of(size_t n, char c) { return std::string(n, c); }

bool parse_text(const std::string& text, OverlayManifest* m) {
    const fs::path p = halcyne_test::fresh_dir("manifest") / "00010000_00000001.ranges";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back. Binary mode and the string's own length keep carriage returns
    // and NUL bytes as written.
    std::ofstream(p, std::ios::binary) << text;
    return parse_manifest(p.c_str(), m);
}

// The smallest valid record: 0x10 = 16 bytes from 0x80010000, with the entry at their start. It
// ends in a line feed, so rows can put lines before or after it.
const std::string k_one = "F 80010000 DEADBEEF\nR 80010000 10\n";

}  // namespace

TEST(ShardManifest, RulesOfTheFormat) {
    std::string sixteen = "F 80010000 1\n", seventeen;
    // The sum is decimal but its digits are read as hexadecimal: i = 3 prints 80010030, which the
    // parser takes as 0x80010030.
    for (int i = 0; i < 16; ++i) sixteen += "R " + std::to_string(80010000 + i * 10) + " 4\n";
    seventeen = sixteen + "R 80010100 4\n";
    // Addresses sit on the limits. Entry 0x8001000C is the last word of the range ending at
    // 0x80010010, while 0x80010010 is already outside; 0x807FFFF0 plus 0x20 ends 16 bytes beyond 8
    // MiB.
    const Case cases[] = {
        {"one record", k_one, true, 1},
        {"last line without a line feed", "F 80010000 1\nR 80010000 10", true, 1},
        // A carriage return is ignored only for the length rule: the header is then not exactly one
        // of the two.
        {"CRLF endings", "# halcyne overlay provenance hosted-v1\r\nF 80010000 1\r\nR 80010000 10\r\n", true, 1, -1},
        {"hosted header", "# halcyne overlay provenance hosted-v1\n" + k_one, true, 1, 1},
        {"orphan header", "# halcyne overlay provenance orphan-v1\n" + k_one, true, 1, 2},
        {"header with trailing spaces", "# halcyne overlay provenance hosted-v1  \n" + k_one, true, 1, -1},
        {"a second header", "# halcyne overlay provenance hosted-v1\n" + k_one + "# halcyne overlay provenance hosted-v1\n",
         true, 1, -1},
        {"unknown header", "# halcyne overlay provenance hosted-v2\n" + k_one, true, 1, -1},
        {"comments and unknown keys", "# note\nX 1 2\nFX 80020000 1\n" + k_one, true, 1},
        {"comment of 128 characters", "#" + line_of(127, 'c') + "\n" + k_one, true, 1},
        {"only long line a comment", "#" + line_of(128, 'c') + "\n" + k_one, false},
        {"a line beyond the buffer", k_one + "#" + line_of(200, 'c') + "\n", false},
        {"NUL byte", k_one + std::string("# a\0b\n", 6), false},
        {"byte of 0x80", k_one + "# \x80\n", false},
        {"no function line", "S 80000000\nP 12\n", false},
        {"empty file", "", false},
        {"S after F", k_one + "S 80000000\n", false},
        {"kseg1 segment", "S A0000000\nF A0010000 1\nR 80010000 10\n", true, 1, 0, 0xA0000000u},
        {"kuseg segment", "S 0\nF 00010000 1\nR 80010000 10\n", true, 1, 0, 0u},
        {"kseg1 segment, kseg0 entry", "S A0000000\nF 80010000 1\nR 80010000 10\n", false},
        {"two S lines", "S 80000000\nS 80000000\n" + k_one, false},
        {"S of another value", "S 90000000\n" + k_one, false},
        {"S of nine digits", "S 080000000\n" + k_one, false},
        {"R of length 0", "F 80010000 1\nR 80010000 10\nR 80020000 0\n", false},
        {"16 ranges", sixteen, true, 1},
        {"17 ranges", seventeen, false},
        {"R before any F", "R 80020000 0\nR 1 2 3\n" + k_one, true, 1},
        {"CRC of nine digits", "F 80010000 123456789\nR 80010000 10\n", false},
        {"no CRC", "F 80010000\nR 80010000 10\n", false},
        {"text after the fields", "F 80010000 1 x\nR 80010000 10\n", false},
        {"digits run into a letter", "F 80010000 1x\nR 80010000 10\n", false},
        {"blanks around fields", "  F\t80010000  1  \n\tR 80010000\t10 \n", true, 1},
        {"two P lines", "P 1\nP 2\n" + k_one, false},
        {"P of 16 digits", "P FFFFFFFFFFFFFFFF\n" + k_one, true, 1},
        {"P of 17 digits", "P 1FFFFFFFFFFFFFFFF\n" + k_one, false},
        {"entry at its range's last word", "F 8001000C 1\nR 80010000 10\n", true, 1},
        {"entry just past its only range", "F 80010010 1\nR 80010000 10\n", false},
        {"same physical entry twice", k_one + k_one, false},
        // The strict rule for the last record only: earlier ones are refused one by one when taken up.
        {"an earlier record overlapping itself", "F 80010000 1\nR 80010000 10\nR 80010008 10\nF 80020000 2\nR 80020000 10\n",
         true, 2},
        {"an earlier record with an unaligned entry", "F 80010002 1\nR 80010000 10\n" "F 80020000 2\nR 80020000 10\n", true,
         2},
        {"an earlier record with an unaligned range", "F 80010000 1\nR 80010000 12\nF 80020000 2\nR 80020000 10\n",
         true, 2},
        {"an earlier record in kseg1 ranges", "F 80010000 1\nR A0010000 10\nF 80020000 2\nR 80020000 10\n", true, 2},
        {"last record overlapping itself", "F 80010000 1\nR 80010000 10\nR 80010008 10\n", false},
        {"a record without ranges", "F 80020000 1\n" + k_one, false},
        {"range beyond 8 MiB", "F 80010000 1\nR 80010000 10\nF 80020000 1\nR 80020000 10\nR 807FFFF0 20\n", false},
    };
    for (const Case& c : cases) {
        OverlayManifest m;
        EXPECT_EQ(parse_text(c.text, &m), c.ok) << c.what;
        if (!c.ok) {
            // A refusal must not leave the records read so far: in "S after F" a complete record
            // precedes the bad line.
            EXPECT_TRUE(m.records.empty()) << c.what;
            continue;
        }
        if (c.records >= 0) {
            EXPECT_EQ(static_cast<int>(m.records.size()), c.records) << c.what;
        }
        EXPECT_EQ(m.provenance, c.provenance) << c.what;
        EXPECT_EQ(m.segment, c.segment) << c.what;
    }
}

TEST(ShardManifest, FieldsOfTheRecords) {
    OverlayManifest m;
    // Hexadecimal digits count in either case. The first record's second range ends at 0x80011008,
    // exactly where the second record's range starts; touching is not overlapping.
    ASSERT_TRUE(parse_text("P 1234abcd\nF 80010000 deadBEEF\nR 80010000 10\nR 80011000 8\nF 8001100C 2\nR 80011008 8\n", &m));
    ASSERT_TRUE(m.has_pair);
    EXPECT_EQ(m.pair_id, 0x1234ABCDu);
    ASSERT_EQ(m.records.size(), 2u);
    // Good until the next parse into m, which replaces the records it refers to.
    const OverlayManifestRecord& a = m.records[0];
    EXPECT_EQ(a.entry, 0x80010000u);
    EXPECT_EQ(a.expected_crc, 0xDEADBEEFu);
    EXPECT_EQ(a.present, 1u);
    ASSERT_EQ(a.range_count, 2);
    EXPECT_EQ(a.range_start[1], 0x80011000u);
    EXPECT_EQ(a.range_len[1], 8u);
    // An earlier record overlapping itself parses; the strict check then refuses it alone.
    ASSERT_TRUE(parse_text("F 80010000 1\nR 80010000 10\nR 80010008 10\nF 80020000 2\nR 80020000 10\n", &m));
    // The ranges 0x80010000 to 0x80010010 and 0x80010008 to 0x80010018 share eight bytes.
    EXPECT_FALSE(man_structurally_valid(m.records[0]));
    EXPECT_TRUE(man_structurally_valid(m.records[1]));
    EXPECT_FALSE(parse_manifest((halcyne_test::fresh_dir("manifest") / "none.ranges").c_str(), &m));
}

TEST(ShardManifest, StrictRecordCheck) {
    // Everything not set here is zero, so a row differs from a valid record just in the values it
    // passes.
    auto rec = [](u32 entry, u32 start, u32 len) {
        OverlayManifestRecord r{};
        r.entry = entry;
        r.present = 1;
        r.range_count = 1;
        r.range_start[0] = start;
        r.range_len[0] = len;
        return r;
    };
    struct {
        const char* what;
        OverlayManifestRecord r;
        bool ok;
    } cases[] = {
        {"kseg0", rec(0x80010000u, 0x80010000u, 16), true},
        {"kseg1 entry over kseg0 ranges", rec(0xA0010000u, 0x80010000u, 16), true},
        {"kuseg entry", rec(0x00010000u, 0x80010000u, 16), true},
        {"kseg2 entry", rec(0xC0010000u, 0x80010000u, 16), false},
        {"unaligned entry", rec(0x80010002u, 0x80010000u, 16), false},
        {"entry at 8 MiB", rec(0x80800000u, 0x80010000u, 16), false},
        {"kseg1 range", rec(0x80010000u, 0xA0010000u, 16), false},
        {"unaligned length", rec(0x80010000u, 0x80010000u, 6), false},
        {"range shorter than a word", rec(0x80010000u, 0x80010000u, 0), false},
        {"range past 8 MiB", rec(0x807FFFF0u, 0x807FFFF0u, 0x20), false},
        {"entry in the range's last word", rec(0x8001000Cu, 0x80010000u, 16), true},
        {"entry after the range", rec(0x80010010u, 0x80010000u, 16), false},
    };
    for (const auto& c : cases) EXPECT_EQ(man_structurally_valid(c.r), c.ok) << c.what;
    // The same values as the kseg0 row, which passes, so present alone can cause the refusal.
    OverlayManifestRecord absent = rec(0x80010000u, 0x80010000u, 16);
    absent.present = 0;
    EXPECT_FALSE(man_structurally_valid(absent));
}
