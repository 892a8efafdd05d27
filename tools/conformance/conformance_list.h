// The figures of a suite run, the table they print as, and the committed list of figures a run
// must keep (a program's text equal, its VRAM exact, lines matched, the "fail" lines allowed).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/conformance/conformance_spread.h"

namespace conformance {

struct Result {
    std::string name;
    bool has_log = false, has_vram = false;
    bool entered = false;
    std::string stop;     // frames, quiet, spin, ended, no-entry, bios-report
    std::string trouble;  // why the run went wrong, empty when it did not
    bool text_equal = false;
    size_t lines_matched = 0, lines_expected = 0;
    Spread spread = Spread::none;  // how its figures are judged besides line for line
    size_t lines_in_spread = 0;
    std::vector<std::string> fails;
    size_t vram_differ = 0, vram_pixels = 0;
    size_t vram_by_dither = 0;  // of the differing pixels, those only the console's dither explains
    // The same program drawn by the OpenGL renderer at 1x, its VRAM compared with the same dump.
    bool gl_ran = false;
    std::string gl_trouble;  // why that run went wrong, empty when it did not
    size_t gl_differ = 0;
};
// A dump is exact but for dithering when every differing pixel is one the dither explains.
bool exact_but_for_dithering(const Result& r);

std::string results_table(const std::vector<Result>& results);
std::string results_tsv(const std::vector<Result>& results);

// One line a figure:
//   runs NAME            the program reaches its entry and no fatal report ends it
//   text NAME            its text equals the console's
//   lines NAME N         at least N of its expected lines match
//   spread NAME N        at least N of its expected lines lie within the console's spread
//   differ NAME N        at most N pixels of its VRAM differ from the console's
//   vram NAME            its VRAM equals the console's
//   differ-gl NAME N     at most N pixels of the OpenGL renderer's VRAM differ from the console's
//   vram-gl NAME         the OpenGL renderer's VRAM equals the console's
//   fail NAME LINE       a "fail - " line it may print
struct ListEntry {
    std::string kind, name, value;
};
std::optional<std::vector<ListEntry>> read_list(std::string_view text, std::string* why);
std::string list_of(const std::vector<Result>& results);
// A program judged by the console's spread is within it when all its lines are.
bool in_console_spread(const Result& r);

// What no longer holds, a line each; empty when the run keeps every figure. A program the list
// names that the run lacks breaks it, unless the run was chosen to leave programs out. Without
// `with_gl` (a run of the software rasterizer alone) the OpenGL figures are not judged; with it an
// OpenGL run that went wrong breaks the list.
std::vector<std::string> check_against(const std::vector<ListEntry>& list, const std::vector<Result>& results,
                                       bool whole_suite = true, bool with_gl = true);

}  // namespace conformance
