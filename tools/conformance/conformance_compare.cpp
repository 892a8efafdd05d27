/*
 * Puts console text and VRAM into forms that can be compared, and counts how far two of them
 * agree. Text goes through normalise_text into lines, which lines_matched and fail_lines take;
 * VRAM words go through vram_rgb into byte triples, which vram_compare takes. Nothing is kept
 * between calls, so the caller must bring both sides into the same form first.
 */
#include "tools/conformance/conformance_compare.h"

#include <algorithm>
#include <cctype>

#include "tools/conformance/conformance_dither.h"

namespace conformance {

namespace {

// Two equal line ends in a row leave an empty line between them, while "a\n\r\nb" gives "a", "",
// "b": the first two characters pair up and the last stands alone.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        // A pair of different line-end characters is one line end.
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) ++i;
        lines.push_back(std::move(line));
        // A moved-from string has no promised content, so it is emptied before the next line grows
        // in it.
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The cast matters: isxdigit is undefined for a negative char.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string mask_ram_addresses(const std::string& line) {
    std::string out = line;
    // Adding to i, not subtracting from the unsigned size, keeps a line under ten characters from
    // wrapping the bound.
    for (size_t i = 0; i + 10 <= out.size(); ++i) {
        if (out[i] != '0' || (out[i + 1] != 'x' && out[i + 1] != 'X') || out[i + 2] != '8' || out[i + 3] != '0')
            continue;
        if (!std::all_of(out.begin() + static_cast<long>(i) + 4, out.begin() + static_cast<long>(i) + 10, is_hex))
            continue;
        std::fill(out.begin() + static_cast<long>(i) + 4, out.begin() + static_cast<long>(i) + 10, '_');
        // With the loop's own ++i this lands just past the ten characters masked.
        i += 9;
    }
    return out;
}

}  // namespace

std::vector<std::string> normalise_text(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string& l : split_lines(text))
        if (l.rfind("ResetGraph:", 0) != 0) lines.push_back(std::move(l));
    // Decided after the "ResetGraph:" lines are gone, so one without the prefix does not keep the
    // others from losing theirs.
    const bool all_marked = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }) &&
                            std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
                                return l.empty() || l.rfind("% ", 0) == 0 || l == "%";
                            });
    for (std::string& l : lines) {
        // A bare "%" has one character to lose, hence the min; it becomes empty here, so the
        // trimming below can still drop it at either end.
        if (all_marked) l.erase(0, std::min<size_t>(2, l.size()));
        l = mask_ram_addresses(l);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(first));
    return lines;
}

// A match extends the diagonal cell, so a line of `actual` pairs with one expected line at most:
// {"a", "a"} against {"a"} gives 1.
size_t lines_matched(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    // One row of the LCS table at a time: the logs run to a few thousand lines.
    std::vector<size_t> prev(actual.size() + 1, 0), cur(actual.size() + 1, 0);
    for (const std::string& e : expected) {
        for (size_t j = 0; j < actual.size(); ++j)
            cur[j + 1] = e == actual[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
        // The finished row becomes prev; the old one is overwritten from index 1 on, and index 0
        // stays 0 in both.
        std::swap(prev, cur);
    }
    return prev[actual.size()];
}

std::vector<std::string> fail_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("fail - ", 0) == 0) out.push_back(l);
    return out;
}

// Red sits in the lowest five bits; bit 15 is ignored, so 0x7FFF and 0xFFFF both give 248, 248,
// 248.
std::vector<u8> vram_rgb(const std::vector<u16>& vram) {
    std::vector<u8> rgb(vram.size() * 3);
    for (size_t i = 0; i < vram.size(); ++i) {
        const u16 p = vram[i];
        rgb[3 * i] = static_cast<u8>((p & 31u) << 3);
        rgb[3 * i + 1] = static_cast<u8>(((p >> 5) & 31u) << 3);
        rgb[3 * i + 2] = static_cast<u8>(((p >> 10) & 31u) << 3);
    }
    return rgb;
}

size_t vram_compare(const std::vector<u8>& expected, const std::vector<u8>& actual, std::vector<u8>* diff) {
    return vram_compare(expected, actual, nullptr, diff).differ;
}

// `diff` must be neither null nor one of the inputs, since it is zeroed before they are read.
VramDiff vram_compare(const std::vector<u8>& expected, const std::vector<u8>& actual, const std::vector<u8>* dithered,
                      std::vector<u8>* diff) {
    VramDiff out;
    const size_t n = std::min(expected.size(), actual.size()) / 3;
    diff->assign(actual.size(), 0);
    size_t differ = 0;
    for (size_t i = 0; i < n; ++i) {
        const u8* e = &expected[3 * i];
        const u8* a = &actual[3 * i];
        u8* d = &(*diff)[3 * i];
        if (e[0] != a[0] || e[1] != a[1] || e[2] != a[2]) {
            ++differ;
            d[0] = 255;
            const int x = static_cast<int>(i % k_vram_width), y = static_cast<int>(i / k_vram_width);
            // A pixel counted here is already in differ, so by_dither never exceeds it.
            if (dithered && i < dithered->size() && (*dithered)[i] && differs_by_dither(e, a, x, y)) ++out.by_dither;
        } else {
            for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>(a[c] / 4);
        }
    }
    // Pixels that just one picture has count as differing: 4 against 3 adds one.
    out.differ = differ + (std::max(expected.size(), actual.size()) / 3 - n);
    return out;
}

}  // namespace conformance
