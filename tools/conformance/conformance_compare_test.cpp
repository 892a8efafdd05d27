#include "tools/conformance/conformance_compare.h"

#include <gtest/gtest.h>

#include "tools/conformance/conformance_dither.h"
#include "tools/conformance/conformance_list.h"
#include "tools/conformance/conformance_spread.h"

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

TEST(ConformanceVram, TellsThePixelsOnlyTheConsolesDitherExplains) {
    // Ours is 8 (5-bit 1) in each channel; the console's value beside it at a cell of the matrix.
    const struct {
        int x, y;         // the cell's offset: -4 at (0,0), +1 at (3,0), +0 at (1,0), +3 at (2,1)
        u8 console[3];
        bool inside;      // within a shape drawn with dithering on
        bool by_dither;
    } cases[] = {
        {0, 0, {0, 8, 8}, true, true},     // a negative cell takes one step down
        {0, 0, {0, 0, 0}, true, true},     // in every channel
        {0, 0, {16, 8, 8}, true, false},   // but never up
        {3, 0, {16, 16, 8}, true, true},   // a positive cell one step up
        {3, 0, {0, 8, 8}, true, false},    // not down
        {3, 0, {24, 8, 8}, true, false},   // and no more than one step
        {1, 0, {0, 8, 8}, true, false},    // a zero cell changes nothing
        {1, 4, {8, 16, 8}, true, false},   // the cell repeats every four pixels: (1,4) is (1,0)
        {6, 5, {16, 8, 16}, true, true},   // (6,5) is (2,1), +3
        {0, 0, {0, 8, 8}, false, false},   // outside a dithered shape it is a plain difference
    };
    for (const auto& c : cases) {
        std::vector<u8> ours(static_cast<size_t>(k_vram_width) * k_vram_height * 3, 8);
        std::vector<u8> console = ours;
        const size_t i = static_cast<size_t>(c.y) * k_vram_width + c.x;
        for (int ch = 0; ch < 3; ++ch) console[3 * i + ch] = c.console[ch];
        std::vector<u8> inside(static_cast<size_t>(k_vram_width) * k_vram_height, 0);
        inside[i] = c.inside ? 1 : 0;
        std::vector<u8> diff;
        const VramDiff d = vram_compare(console, ours, &inside, &diff);
        EXPECT_EQ(d.differ, 1u) << c.x << "," << c.y;
        EXPECT_EQ(d.by_dither, c.by_dither ? 1u : 0u) << c.x << "," << c.y;
    }
}

TEST(ConformanceVram, MarksTheShapesDrawnWithDitheringOn) {
    DitherMarks m;
    m.triangle(0, 0, 8, 0, 0, 8, true);
    const auto at = [&](int x, int y) { return m.marks()[static_cast<size_t>(y) * k_vram_width + x] != 0; };
    EXPECT_TRUE(at(0, 0));
    EXPECT_TRUE(at(3, 3));
    EXPECT_FALSE(at(7, 7));  // beyond the long edge
    // A shape drawn without dithering over part of it takes its marks back; the drawing area clips.
    m.set_draw_area(0, 0, 1, 1023);
    m.rect(0, 0, 4, 4, false, true);
    EXPECT_FALSE(at(1, 1));
    EXPECT_TRUE(at(3, 3));
    m.set_draw_area(0, 0, 1023, 511);
    m.line(10, 10, 20, 15, true);
    EXPECT_TRUE(at(10, 10));
    EXPECT_TRUE(at(20, 15));
    EXPECT_TRUE(at(14, 12));
    EXPECT_FALSE(at(14, 14));
    // Fills and uploads wrap at the VRAM's edges.
    m.rect(1022, 510, 4, 4, true, false);
    EXPECT_TRUE(at(1, 1));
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

    // A program the list names that the whole run lacks breaks it; a run of chosen programs
    // judges only those.
    EXPECT_EQ(check_against(*list, {good}), std::vector<std::string>{"part is in the list but not in the run"});
    EXPECT_TRUE(check_against(*list, {good}, false).empty());
}

TEST(ConformanceList, HoldsTheSpreadAndTheDifferingPixels) {
    Result varying = result("cdrom-timing");
    varying.spread = Spread::rows;
    varying.lines_matched = 2;
    varying.lines_in_spread = 10;
    varying.lines_expected = 19;
    Result dump = result("gpu-lines");
    dump.has_log = false;
    dump.has_vram = true;
    dump.vram_differ = 1217;
    const std::vector<Result> run = {varying, dump};
    std::string why;
    const auto list = read_list(list_of(run), &why);
    ASSERT_TRUE(list) << why;
    EXPECT_TRUE(check_against(*list, run).empty());
    const std::string table = results_table(run);
    EXPECT_NE(table.find("cdrom-timing               differ 2/19        10/19"), std::string::npos) << table;
    EXPECT_NE(table.find("within the console's spread 0 of 1"), std::string::npos) << table;

    std::vector<Result> worse = run;
    worse[0].lines_in_spread = 9;
    worse[1].vram_differ = 1218;
    EXPECT_EQ(check_against(*list, worse),
              (std::vector<std::string>{"cdrom-timing has 9 lines within the console's spread, fewer than 10",
                                        "gpu-lines leaves 1218 pixels unlike the console's, more than 1217"}));
    std::vector<Result> better = run;
    better[0].lines_in_spread = 19;
    better[1].vram_differ = 0;
    EXPECT_TRUE(check_against(*list, better).empty());
    EXPECT_NE(results_table(better).find("within the console's spread 1 of 1"), std::string::npos);
}

TEST(ConformanceList, HoldsBothRenderersFiguresAndCountsDithering) {
    Result exact = result("gpu-quad");
    exact.has_log = false;
    exact.has_vram = true;
    exact.gl_ran = true;
    Result dithered = exact;
    dithered.name = "gpu-triangle";
    dithered.vram_differ = dithered.vram_by_dither = 12;
    dithered.gl_differ = 40;
    const std::vector<Result> run = {exact, dithered};
    std::string why;
    const auto list = read_list(list_of(run), &why);
    ASSERT_TRUE(list) << why;
    EXPECT_TRUE(check_against(*list, run).empty());
    const std::string table = results_table(run);
    EXPECT_NE(table.find("VRAM exact 1 of 2, exact but for dithering 1, OpenGL VRAM exact 1 of 2"), std::string::npos)
        << table;

    std::vector<Result> worse = run;
    worse[0].gl_differ = 3;
    worse[1].gl_differ = 41;
    worse[1].vram_differ = 13;  // one pixel more than the dither explains: no longer exact but for it
    EXPECT_EQ(check_against(*list, worse),
              (std::vector<std::string>{
                  "gpu-quad no longer leaves the console's VRAM with the OpenGL renderer (3 pixels differ)",
                  "gpu-triangle leaves 13 pixels unlike the console's, more than 12",
                  "gpu-triangle leaves 41 pixels unlike the console's with the OpenGL renderer, more than 40"}));
    EXPECT_NE(results_table(worse).find("exact but for dithering 0"), std::string::npos);
    // An OpenGL run that could not draw breaks the list, unless the run is of the software alone.
    std::vector<Result> no_gl = run;
    for (Result& r : no_gl) {
        r.gl_ran = false;
        r.gl_trouble = "no GL context";
    }
    EXPECT_EQ(check_against(*list, no_gl).size(), 2u);
    EXPECT_NE(results_table(no_gl).find("failed"), std::string::npos);
    EXPECT_TRUE(check_against(*list, no_gl, true, false).empty());
}

TEST(ConformanceSpread, AFigureMatchesInsideTheRangeOfItsRow) {
    const struct {
        Spread kind;
        Lines expected;
        std::string actual;
        size_t line;
        bool within;
    } cases[] = {
        // Samples: any value the line's trailing list shows; the names before it are exact.
        {Spread::samples, {"Timer0, 1000 cycles delay:   1011,   1012,   1011, "}, "Timer0, 1000 cycles delay:   1012,   1011,   1012, ", 0, true},
        {Spread::samples, {"Timer0, 1000 cycles delay:   1011,   1012,   1011, "}, "Timer0, 1000 cycles delay:   1015,   1011,   1011, ", 0, false},
        {Spread::samples, {"Timer0, 1000 cycles delay:   1011,   1012,   1011, "}, "Timer1, 1000 cycles delay:   1011,   1011,   1011, ", 0, false},
        {Spread::samples, {"Timer0, 1000 cycles delay:   1011,   1012,   1011, "}, "Timer0, 999 cycles delay:   1011,   1011,   1011, ", 0, false},
        {Spread::samples, {"counter ==  1,   833 ticks"}, "counter ==  1,   834 ticks", 0, false},  // no list: exact
        {Spread::samples, {"0 = Pause   260,    383,    506, "}, "0 = Pause   383,    260,    506, ", 0, true},
        {Spread::samples, {"0 = Pause   260,    383,    506, "}, "1 = Pause   383,    260,    506, ", 0, false},
        // Rows: the same row's lines give each place its range; a stated min and max widen the
        // line's min, max and average.
        {Spread::rows, {"speed: ACK = 50240 ticks, First = 984136", "speed: ACK = 40352 ticks, First = 834728"},
         "speed: ACK = 45000 ticks, First = 900000", 1, true},
        {Spread::rows, {"speed: ACK = 50240 ticks, First = 984136", "speed: ACK = 40352 ticks, First = 834728"},
         "speed: ACK = 45000 ticks, First = 800000", 0, false},
        {Spread::rows, {"init complete: min 138448, max 600632, average 476300"},
         "init complete: min 150000, max 590000, average 300000", 0, true},
        {Spread::rows, {"init complete: min 138448, max 600632, average 476300"},
         "init complete: min 100000, max 590000, average 300000", 0, false},
        {Spread::rows, {"Nop: min 24024, max 137104, average 45993 over 100 runs"},
         "Nop: min 24024, max 137104, average 45993 over 99 runs", 0, false},
        // Series: the line's own figure and its neighbours' in the same series.
        {Spread::series, {"size:  27 ... took  3042 CPU", "size:  28 ... took  2979 CPU", "size:  29 ... took  3055 CPU"},
         "size:  28 ... took  3050 CPU", 1, true},
        {Spread::series, {"size:  27 ... took  3042 CPU", "size:  28 ... took  2979 CPU", "size:  29 ... took  3055 CPU"},
         "size:  28 ... took  2970 CPU", 1, false},
        {Spread::series, {"size:  27 ... took  3042 CPU", "size:  28 ... took  2979 CPU (busy)"},
         "size:  28 ... took  2979 CPU", 1, false},  // the text is the console's or nothing
    };
    for (const auto& c : cases) {
        const SpreadRanges r = spread_ranges(c.expected, c.kind);
        EXPECT_EQ(within_spread(r, c.line, c.actual), c.within) << spread_name(c.kind) << ": " << c.actual;
    }
    // Counted as a longest common subsequence, as the lines are.
    EXPECT_EQ(lines_within_spread({"a", "x: 5, 7, ", "b"}, {"a", "x: 6, 6, ", "c", "b"}, Spread::samples), 3u);
    EXPECT_EQ(spread_of("timers"), Spread::samples);
    EXPECT_EQ(spread_of("cdrom-timing"), Spread::rows);
    EXPECT_EQ(spread_of("dma-chopping"), Spread::series);
    EXPECT_EQ(spread_of("cpu-access-time"), Spread::none);
}

TEST(ConformanceList, RefusesLinesThatAreNoFigure) {
    for (const char* bad : {"text", "lines a", "lines a 3x", "fail a", "vram a b", "keep a", "spread a", "differ a -1",
                            "differ-gl a", "vram-gl a b"}) {
        std::string why;
        EXPECT_FALSE(read_list(std::string("# head\n") + bad + "\n", &why)) << bad;
        EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace conformance
