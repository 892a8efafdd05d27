// The programs whose printed cycle counts vary on the console itself, also within one log, are
// judged by the console's spread: a line matches when its text apart from the figures is the
// console's and each figure lies inside the range the log shows for the same row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "psx_types.h"

namespace conformance {

// What "the same row" is in each such program's log.
enum class Spread {
    none,
    // A line whose trailing list of figures ("1011,   1011,   1011, ") holds repeated samples of
    // one measure: each sample may take any value the list shows. Other figures are exact.
    samples,
    // Lines with the same text apart from their figures are runs of one row: each figure may take
    // any value the row's lines show at that place; a line stating a "min" and a "max" widens
    // its min, max and average figures to the smallest min and the largest max the row shows.
    rows,
    // A series of rows, one sample each ("blockSize: 27 ... took 3042"), whose counts are not
    // monotonic on the console: a figure may take any value of its own line and its neighbours'.
    series,
};

// The spread rule of a program of the suite; none for the programs judged line for line.
Spread spread_of(std::string_view program);
const char* spread_name(Spread kind);

// A line as its text with each figure (a run of decimal digits) standing for '#', white space
// collapsed, and its figures.
struct Figured {
    std::string text;
    std::vector<i64> figures;
    std::vector<std::string> word_before;  // the word before each figure ("min", "ACK", ...)
};
Figured figured(std::string_view line);

// The range each figure of each expected line may take under the rule.
struct SpreadRanges {
    std::vector<Figured> lines;
    std::vector<std::vector<std::pair<i64, i64>>> range;
};
SpreadRanges spread_ranges(const std::vector<std::string>& expected, Spread kind);

bool within_spread(const SpreadRanges& r, size_t expected_line, const std::string& actual);

// How many expected lines a longest common subsequence holds when a line matches by the rule.
size_t lines_within_spread(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                           Spread kind);

}  // namespace conformance
