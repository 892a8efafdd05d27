/*
 * Turns a console's log into a range for each printed number, then counts how many of its lines a
 * run reproduces in order. figured splits a line into a text pattern and its numbers;
 * spread_ranges does this for the whole expected log first, then widens ranges from the line
 * itself or from related lines, as the given kind demands. within_spread tests one actual line
 * against one expected line, and lines_within_spread uses that test as the equality of a longest
 * common subsequence. The two vectors of SpreadRanges run in parallel, one entry per expected
 * line, so both take the same line index.
 */
#include "tools/conformance/conformance_spread.h"

#include <algorithm>
#include <cctype>

namespace conformance {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast is needed because std::isalpha is undefined for negative values other than EOF, and a
// plain char may be negative.
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The figures that end a line as a list ("260,    383,    506, "): at least two, apart only by
// commas and spaces, with nothing but those after the last. Returns the index of the first, or
// the figure count when the line ends otherwise.
size_t trailing_list(std::string_view line, size_t figure_count) {
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) of each figure
    for (size_t i = 0; i < line.size();) {
        if (!is_digit(line[i])) {
            ++i;
            continue;
        }
        const size_t b = i;
        while (i < line.size() && is_digit(line[i])) ++i;
        runs.emplace_back(b, i);
    }
    auto only_separators = [&](size_t b, size_t e, bool need_comma) {
        const std::string_view gap = line.substr(b, e - b);
        return gap.find_first_not_of(", ") == std::string_view::npos &&
               (!need_comma || gap.find(',') != std::string_view::npos);
    };
    // Returning figure_count gives a caller that loops from the result onward nothing to widen.
    // The index is applied to Figured::figures, so both scans must have found the same number of
    // figures.
    if (runs.empty() || runs.size() != figure_count || !only_separators(runs.back().second, line.size(), false))
        return figure_count;
    // Walks back while a comma parts the neighbours: in "Timer0 260, 383, 506," only a space
    // follows the 0, so the list starts at index 1.
    size_t first = runs.size() - 1;
    while (first > 0 && only_separators(runs[first - 1].second, runs[first].first, true)) --first;
    // A figure joined to a word ("Timer0") is a name, not a sample.
    if (runs[first].first > 0 && is_alpha(line[runs[first].first - 1])) ++first;
    return runs.size() - first >= 2 ? first : figure_count;
}

// The prefix of a line's text up to its last figure: what lines of one series share.
std::string series_key(const Figured& f) {
    const size_t at = f.text.rfind('#');
    return at == std::string::npos ? f.text : f.text.substr(0, at + 1);
}

}  // namespace

Spread spread_of(std::string_view program) {
    if (program == "timers") return Spread::samples;
    if (program == "cdrom-timing") return Spread::rows;
    if (program == "dma-chopping") return Spread::series;
    return Spread::none;
}

const char* spread_name(Spread kind) {
    switch (kind) {
        case Spread::samples: return "samples";
        case Spread::rows: return "rows";
        case Spread::series: return "series";
        case Spread::none: break;
    }
    return "none";
}

// "min 12, max 30" gives the text "min #, max #" and the figures 12 and 30. Only digits make a
// figure, so a minus sign stays in the text and has to match there.
Figured figured(std::string_view line) {
    Figured f;
    std::string word;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (is_digit(c)) {
            i64 v = 0;
            while (i < line.size() && is_digit(line[i])) {
                v = std::min<i64>(v * 10 + (line[i] - '0'), i64{1} << 60);
                ++i;
            }
            f.figures.push_back(v);
            // The word outlives the figure: in "max 5 6" both figures carry "max".
            f.word_before.push_back(word);
            f.text += '#';
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (f.text.empty() || f.text.back() != ' ') f.text += ' ';
            ++i;
            continue;
        }
        if (is_alpha(c)) {
            word.clear();
            while (i < line.size() && is_alpha(line[i])) word += line[i], f.text += line[i], ++i;
            continue;
        }
        f.text += c;
        ++i;
    }
    while (!f.text.empty() && f.text.back() == ' ') f.text.pop_back();
    return f;
}

SpreadRanges spread_ranges(const std::vector<std::string>& expected, Spread kind) {
    SpreadRanges r;
    for (const std::string& l : expected) r.lines.push_back(figured(l));
    const size_t n = r.lines.size();
    r.range.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Figured& f = r.lines[i];
        auto& range = r.range[i];
        range.clear();
        // Each range starts as the figure alone, so Spread::none asks for equal numbers while
        // still forgiving differences in spacing.
        for (i64 v : f.figures) range.emplace_back(v, v);
        auto widen = [&](size_t k, i64 v) {
            range[k].first = std::min(range[k].first, v);
            range[k].second = std::max(range[k].second, v);
        };
        if (kind == Spread::samples) {
            const size_t first = trailing_list(expected[i], f.figures.size());
            for (size_t k = first; k < f.figures.size(); ++k)
                for (size_t m = first; m < f.figures.size(); ++m) widen(k, f.figures[m]);
        } else if (kind == Spread::rows) {
            // -1 means that no min or max has been seen yet.
            i64 lo = -1, hi = -1;
            for (const Figured& g : r.lines) {
                if (g.text != f.text) continue;
                for (size_t k = 0; k < g.figures.size(); ++k) {
                    widen(k, g.figures[k]);
                    if (g.word_before[k] == "min") lo = lo < 0 ? g.figures[k] : std::min(lo, g.figures[k]);
                    if (g.word_before[k] == "max") hi = std::max(hi, g.figures[k]);
                }
            }
            // Rows "min 10 max 20 avg 15" and "min 12 max 30 avg 14" give 10 to 30 for all three
            // figures. A row stating just one of the two bounds keeps its place-by-place ranges.
            if (lo >= 0 && hi >= lo)
                for (size_t k = 0; k < f.figures.size(); ++k) {
                    const std::string& w = f.word_before[k];
                    if (w == "min" || w == "max" || w == "average" || w == "avg") {
                        range[k].first = std::min(range[k].first, lo);
                        range[k].second = std::max(range[k].second, hi);
                    }
                }
        } else if (kind == Spread::series) {
            const std::string key = series_key(f);
            // Neighbours are read from the parsed lines, not from their widened ranges, so
            // widening reaches one line each way and does not chain through the series.
            for (size_t j : {i - 1, i + 1}) {
                if (j >= n) continue;  // i - 1 wraps past the first line
                const Figured& g = r.lines[j];
                if (g.figures.size() != f.figures.size() || series_key(g) != key) continue;
                for (size_t k = 0; k < g.figures.size(); ++k) widen(k, g.figures[k]);
            }
        }
    }
    return r;
}

bool within_spread(const SpreadRanges& r, size_t expected_line, const std::string& actual) {
    const Figured a = figured(actual);
    const Figured& e = r.lines[expected_line];
    // The count is compared too, because a literal '#' in a line looks like a figure in the text.
    if (a.text != e.text || a.figures.size() != e.figures.size()) return false;
    const auto& range = r.range[expected_line];
    for (size_t k = 0; k < a.figures.size(); ++k)
        if (a.figures[k] < range[k].first || a.figures[k] > range[k].second) return false;
    return true;
}

size_t lines_within_spread(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                           Spread kind) {
    const SpreadRanges r = spread_ranges(expected, kind);
    // Two rows suffice, since each expected line needs just the counts of the line before. Column
    // 0 stays 0, standing for no actual lines.
    std::vector<size_t> prev(actual.size() + 1, 0), cur(actual.size() + 1, 0);
    for (size_t i = 0; i < expected.size(); ++i) {
        for (size_t j = 0; j < actual.size(); ++j)
            cur[j + 1] = within_spread(r, i, actual[j]) ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
        std::swap(prev, cur);
    }
    // The last swap left the final row in prev; with no expected lines it is still all zeros.
    return prev[actual.size()];
}

}  // namespace conformance
