// The digest table: the digest form over guest RAM, the file format and its errors, and the
// check a hook asks before it acts.
#include "game/osrv_digests.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace {

// The digest table outlives a single test, so the fixture clears it after each one, before the
// base class tears down. Without that, a table installed by one test would still answer in the
// next, and the NoTable expectations below would depend on test order.
class OsrvDigestsTest : public interp_test::InterpTest {
protected:
    void TearDown() override {
        osrv_digests_clear();
        InterpTest::TearDown();
    }
};

TEST_F(OsrvDigestsTest, DigestFeedsWholeWordsLowestByteFirst) {
    put(0x80010000u, {0x64636261u, 0x68676665u, 0x000000FFu});  // "abcdefgh" and a stray byte
    // Zero bytes fed returns the bare 32-bit FNV-1a offset basis.
    EXPECT_EQ(guest_range_fnv1a(0x80010000u, 0), 0x811C9DC5u);
    EXPECT_EQ(guest_range_fnv1a(0x80010000u, 4), 0xCE3479BDu);  // FNV-1a of "abcd"
    EXPECT_EQ(guest_range_fnv1a(0x80010000u, 8), 0x76DAAA8Du);
    // Eleven bytes hold two whole words and three bytes over, so the result equals the one for
    // length 8.
    EXPECT_EQ(guest_range_fnv1a(0x80010000u, 11), 0x76DAAA8Du);  // a partial word is not fed
}

TEST_F(OsrvDigestsTest, ParsesRowsWithSpacedNamesAndRejectsMalformedOnes) {
    std::vector<OsrvDigestRow> rows;
    std::string error;
    // One text mixes the accepted forms: a comment, a blank line, leading spaces, a CRLF ending, a
    // tab separator and both hex and decimal numbers. The last three fields are the numbers and
    // whatever stands before them is the name, which is how "frame render" keeps its space.
    ASSERT_TRUE(osrv_digests_parse("# comment\n\n  frame render 0x80053BB4 0xF0 0x1234ABCD\r\n"
                                   "DrawOTag\t0x80018B48 112 305419896\n",
                                   &rows, &error))
        << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "frame render");
    EXPECT_EQ(rows[0].address, 0x80053BB4u);
    EXPECT_EQ(rows[0].length, 0xF0u);
    EXPECT_EQ(rows[0].digest, 0x1234ABCDu);
    EXPECT_EQ(rows[1].name, "DrawOTag");
    EXPECT_EQ(rows[1].digest, 305419896u);

    // Each text breaks one rule and must name it in the error. For example, 0xFFFFFFFC plus 8 runs
    // past the end of the 32-bit address space, and 0x100000000 is one more than a 32-bit digest
    // can hold.
    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"0x80000000 4 1\n", "no name"},
        {"x 0x80000000 4\n", "no name"},
        {"   \t\n0x1 0x2\n", "expected"},
        {"x 0x8000000G 4 1\n", "bad address"},
        {"x 0x80000000 6 1\n", "bad length"},
        {"x 0x80000000 0 1\n", "bad length"},
        {"x 0x80000002 4 1\n", "word-aligned"},
        {"x 0xFFFFFFFC 8 1\n", "wraps"},
        {"x 0x80000000 4 0x100000000\n", "bad digest"},
        {"x 0x80000000 4 -1\n", "bad digest"},
        {"ok 0x80000000 4 1\nok 0x80000004 4 1\n", "twice"},
    };
    for (const auto& c : bad) {
        // The output starts with one row, so a parser that cleared it or appended good rows before
        // failing would be caught. The "twice" case has a valid first row and tests exactly that.
        rows.assign(1, OsrvDigestRow{"kept", 0, 4, 0});
        error.clear();
        EXPECT_FALSE(osrv_digests_parse(c.text, &rows, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(rows.size(), 1u) << "a rejected text leaves the output alone: " << c.text;
    }
}

TEST_F(OsrvDigestsTest, ChecksRefuseWithoutTableAndMatchOnlyTheNamedRange) {
    put(0x80053BB4u, {0x27BDFFE8u, 0xAFBF0010u, 0x03E00008u, 0x00000000u});
    const u32 good = guest_range_fnv1a(0x80053BB4u, 16);
    // Both start at 1 so that the 0 read back shows the check wrote to expected even with no
    // table.
    u32 expected = 1, actual = 1;
    EXPECT_EQ(osrv_digest_check("frame render", 0x80053BB4u, 16, &expected, &actual), OsrvDigestCheck::NoTable);
    EXPECT_EQ(expected, 0u);
    EXPECT_FALSE(osrv_digest_matches("frame render", 0x80053BB4u, 16));

    // Both rows cover the same code, but the digest for "wait" has its lowest bit flipped, so only
    // the name decides between match and mismatch.
    osrv_digests_set({{"frame render", 0x80053BB4u, 16, good}, {"wait", 0x80053BB4u, 16, good ^ 1}});
    EXPECT_TRUE(osrv_digest_matches("frame render", 0x80053BB4u, 16));
    EXPECT_EQ(osrv_digest_check("nothing", 0x80053BB4u, 16, nullptr, nullptr), OsrvDigestCheck::NoRow);
    // The name and address are right but 12 is not the row's length of 16, which is reported as
    // Range and not as a digest mismatch.
    EXPECT_EQ(osrv_digest_check("frame render", 0x80053BB4u, 12, nullptr, nullptr), OsrvDigestCheck::Range);
    EXPECT_EQ(osrv_digest_check("wait", 0x80053BB4u, 16, &expected, &actual), OsrvDigestCheck::Mismatch);
    EXPECT_EQ(expected, good ^ 1);
    EXPECT_EQ(actual, good);

    // Only the second word changes. The check must hash guest RAM at the time of the call, so a
    // result from before the write cannot be reused.
    psx_write_word(0x80053BB8u, 0xAFBF0014u);  // the game's code changed under the hook
    EXPECT_EQ(osrv_digest_check("frame render", 0x80053BB4u, 16, nullptr, nullptr), OsrvDigestCheck::Mismatch);
}

TEST_F(OsrvDigestsTest, LoadsAFileAndABadFileLeavesNoTable) {
    const auto dir = halcyne_test::fresh_dir("osrv_digests");
    const auto good = dir / k_osrv_digests_file;
    // The temporary stream closes at the end of the statement, so the row is on disk before the
    // load reads it.
    std::ofstream(good) << "frame render 0x80053BB4 0xF0 0xDEADBEEF\n";
    std::string error;
    ASSERT_TRUE(osrv_digests_load_file(good.string(), &error)) << error;
    ASSERT_TRUE(osrv_digests_loaded());
    ASSERT_NE(osrv_digests_find("frame render"), nullptr);
    EXPECT_EQ(osrv_digests_find("frame render")->digest, 0xDEADBEEFu);
    EXPECT_EQ(osrv_digests_find("frame"), nullptr);

    const auto bad = dir / "bad.txt";
    // The first row is valid and the second is not. The load must fail as a whole and also drop
    // the table loaded above, so a hook cannot go on using older rows.
    std::ofstream(bad) << "frame render 0x80053BB4 0xF0 0xDEADBEEF\nbroken\n";
    EXPECT_FALSE(osrv_digests_load_file(bad.string(), &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(osrv_digests_loaded());
    EXPECT_EQ(osrv_digests_find("frame render"), nullptr);

    EXPECT_FALSE(osrv_digests_load_file((dir / "missing.txt").string(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
