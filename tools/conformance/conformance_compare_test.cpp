#include "tools/conformance/conformance_compare.h"

#include <gtest/gtest.h>

#include "tools/conformance/conformance_list.h"

namespace conformance {
namespace {

using Lines = std::vector<std::string>;

TEST(ConformanceText, NormalisesAsTheSuiteCompares) {
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"a\nb\r\nc\n\rd\re", {"a", "b", "c", "d", "e"}},  // every line end is one
        {"\n\na\n\nb\n\n\n", {"a", "", "b"}},              // empty lines dropped at the ends only
        {"% x\n% y\n\n", {"x", "y"}},                      // a prefix on every line
        {"% x\ny\n", {"% x", "y"}},                        // not on every line: kept
        {"ResetGraph:itb=8001207c\ntest\n", {"test"}},     // the SDK's lines
        {"buf 0x801FFD79 and 0x1F801070, 0x80abc\n", {"buf 0x80______ and 0x1F801070, 0x80abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_text(c.text), c.lines) << c.text;
}

TEST(ConformanceText, CountsExpectedLinesInOrderAndFailLines) {
    EXPECT_EQ(lines_matched({"a", "b", "c", "d"}, {"a", "x", "c", "b", "d"}), 3u);
    EXPECT_EQ(lines_matched({"a", "a"}, {"a"}), 1u);
    EXPECT_EQ(lines_matched({}, {"a"}), 0u);
    EXPECT_EQ(fail_lines({"pass - one", "fail - two", " fail - three"}), Lines{"fail - two"});
}

TEST(ConformanceVram, CountsDifferingPixelsAndMarksThem) {
    std::vector<u16> v(4, 0);
    v[1] = 0x7FFF;
    v[2] = 0x8000 | 1;  // the mask bit has no colour
    const std::vector<u8> rgb = vram_rgb(v);
    EXPECT_EQ(rgb, (std::vector<u8>{0, 0, 0, 248, 248, 248, 8, 0, 0, 0, 0, 0}));
    std::vector<u8> other = rgb;
    other[3] = 0;
    std::vector<u8> diff;
    EXPECT_EQ(vram_compare(other, rgb, &diff), 1u);
    EXPECT_EQ(diff[3], 255);
    EXPECT_EQ(diff[4], 0);
    EXPECT_EQ(diff[6], 2);  // the equal ones dimmed
}

Result result(const char* name) {
    Result r;
    r.name = name;
    r.has_log = true;
    r.entered = true;
    r.stop = "quiet";
    return r;
}

TEST(ConformanceList, ARunKeepsOrBreaksTheListsFigures) {
    Result good = result("good");
    good.text_equal = true;
    good.lines_matched = good.lines_expected = 4;
    Result part = result("part");
    part.lines_matched = 7;
    part.lines_expected = 9;
    part.fails = {"fail - known"};
    const std::vector<Result> run = {good, part};

    std::string why;
    const auto list = read_list(list_of(run), &why);
    ASSERT_TRUE(list) << why;
    EXPECT_TRUE(check_against(*list, run).empty());

    std::vector<Result> worse = run;
    worse[0].text_equal = false;
    worse[0].lines_matched = 3;
    worse[1].lines_matched = 6;
    worse[1].fails.push_back("fail - new");
    worse[1].trouble = "halcyne: FATAL: something";
    const std::vector<std::string> broken = check_against(*list, worse);
    ASSERT_EQ(broken.size(), 4u);
    EXPECT_EQ(broken[0], "good no longer prints the console's text (3 of 4 lines match)");
    EXPECT_EQ(broken[1], "part no longer runs: halcyne: FATAL: something");
    EXPECT_EQ(broken[2], "part matches 6 lines, fewer than 7");
    EXPECT_EQ(broken[3], "part prints a fail line the list does not allow: fail - new");

    // A program the run left out is not judged.
    EXPECT_TRUE(check_against(*list, {good}).empty());
}

TEST(ConformanceList, RefusesLinesThatAreNoFigure) {
    for (const char* bad : {"text", "lines a", "lines a 3x", "fail a", "vram a b", "keep a"}) {
        std::string why;
        EXPECT_FALSE(read_list(std::string("# head\n") + bad + "\n", &why)) << bad;
        EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace conformance
