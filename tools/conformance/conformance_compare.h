// How a program's run is judged against what it did on a console: its console text after the
// suite's normalisation, line by line, and its VRAM pixel by pixel.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "psx_types.h"

namespace conformance {

// The text as lines: CR LF, LF CR, LF and a lone CR each end one line; the SDK's "ResetGraph:"
// lines dropped; a "% " prefix dropped when every non-empty line carries it; RAM addresses
// ("0x80" and six hex digits) masked; empty lines at both ends dropped.
std::vector<std::string> normalise_text(std::string_view text);

// How many lines of `expected` a longest common subsequence with `actual` holds.
size_t lines_matched(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

// The lines where the program's own check failed ("fail - ...").
std::vector<std::string> fail_lines(const std::vector<std::string>& lines);

inline constexpr int k_vram_width = 1024;
inline constexpr int k_vram_height = 512;

// VRAM (1024 x 512 pixels of 16 bits) as 8-bit RGB, each 5-bit channel shifted left by 3 as the
// console dumps store it.
std::vector<u8> vram_rgb(const std::vector<u16>& vram);

// Pixels that differ between two RGB pictures of the VRAM's size; `diff` gets `actual` dimmed
// with the differing pixels red.
size_t vram_compare(const std::vector<u8>& expected, const std::vector<u8>& actual, std::vector<u8>* diff);

struct VramDiff {
    size_t differ = 0;     // every differing pixel
    size_t by_dither = 0;  // of those, the ones the console's dither explains (differs_by_dither)
};
// The same, with `dithered` (a byte a pixel, nonzero inside a shape drawn with dithering on;
// null or short: no such shape) telling the pixels that differ only by dithering apart.
VramDiff vram_compare(const std::vector<u8>& expected, const std::vector<u8>& actual, const std::vector<u8>* dithered,
                      std::vector<u8>* diff);

}  // namespace conformance
