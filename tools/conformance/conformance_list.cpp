/*
 * Turns the results of a suite run into a printed table, tab-separated text and a list of figures,
 * and holds a run against such a list. The list makes a round trip: list_of writes one line a
 * figure, read_list parses and validates the lines, and check_against compares the entries with
 * the results by program name. check_against converts the numbers without testing them again, so
 * its entries should come from read_list. Nothing is kept between calls; each function works only
 * from its arguments.
 */
#include "tools/conformance/conformance_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace conformance {

namespace {

// Reaching the entry is not enough: a program can enter and still hang, end on a signal or stop in
// a fatal report, which leaves its reason in trouble. Trouble of the OpenGL run is kept apart and
// does not count here.
bool runs(const Result& r) { return r.entered && r.trouble.empty(); }

// The pointer goes into the caller's vector, so it holds only while that vector is unchanged. Null
// means the program was not in the run; of two results with one name the first is taken.
const Result* find(const std::vector<Result>& results, const std::string& name) {
    for (const Result& r : results)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace

// An exact dump is not counted here, so the summary's "exact" and "exact but for dithering" never
// overlap. With 12 differing pixels, 12 explained by dither gives true and 11 gives false.
bool exact_but_for_dithering(const Result& r) {
    return r.has_vram && r.vram_differ > 0 && r.vram_by_dither == r.vram_differ;
}

// A log with no expected lines is not within the spread, though 0 of 0 would otherwise pass as
// equal.
bool in_console_spread(const Result& r) {
    return r.has_log && r.spread != Spread::none && r.lines_expected > 0 && r.lines_in_spread == r.lines_expected;
}

std::string results_table(const std::vector<Result>& results) {
    std::string out;
    char line[640];
    // The heading and the rows share this format, which keeps the columns aligned. It takes
    // strings only, so that a figure that does not apply can print as "-"; numbers are formatted
    // into small buffers first.
    const char* const k_row = "%-26s %-6s %-11s %-11s %-5s %-6s %-9s %-9s %-6s %-9s %s\n";
    std::snprintf(line, sizeof line, k_row, "program", "text", "lines", "spread", "fail", "vram", "differ", "dither",
                  "gl", "gl-differ", "run");
    out += line;
    size_t logs = 0, equal = 0, matched = 0, expected = 0, fails = 0, vrams = 0, exact = 0, varying = 0, within = 0;
    size_t but_dither = 0, gl_runs = 0, gl_exact = 0;
    for (const Result& r : results) {
        char lines[32] = "-", spread[32] = "-", differ[32] = "-", dither[32] = "-", gl_differ[32] = "-", fail[32];
        if (r.has_log) std::snprintf(lines, sizeof lines, "%zu/%zu", r.lines_matched, r.lines_expected);
        if (r.has_log && r.spread != Spread::none)
            std::snprintf(spread, sizeof spread, "%zu/%zu", r.lines_in_spread, r.lines_expected);
        if (r.has_vram) std::snprintf(differ, sizeof differ, "%zu", r.vram_differ);
        if (r.has_vram) std::snprintf(dither, sizeof dither, "%zu", r.vram_by_dither);
        if (r.gl_ran) std::snprintf(gl_differ, sizeof gl_differ, "%zu", r.gl_differ);
        std::snprintf(fail, sizeof fail, "%zu", r.fails.size());
        // Trouble comes first because it explains more than a missing entry does; the stop reason
        // is shown only for a run that entered without trouble.
        std::string run = !r.trouble.empty() ? r.trouble : !r.entered ? "no entry" : "stop " + r.stop;
        if (!r.gl_trouble.empty()) run += "; OpenGL: " + r.gl_trouble;
        // A run that was never tried has neither gl_ran nor a gl_trouble and shows "-", as does a
        // program without a dump. One that was tried and gave no picture shows "failed", with its
        // reason in the last column.
        const char* gl = !r.has_vram || (!r.gl_ran && r.gl_trouble.empty()) ? "-"
                         : !r.gl_ran                                     ? "failed"
                         : r.gl_differ == 0                              ? "exact"
                                                                         : "differ";
        std::snprintf(line, sizeof line, k_row, r.name.c_str(), r.has_log ? (r.text_equal ? "equal" : "differ") : "-",
                      lines, spread, fail, r.has_vram ? (r.vram_differ == 0 ? "exact" : "differ") : "-", differ, dither,
                      gl, gl_differ, run.c_str());
        // The conditions are bools and add 0 or 1 to the totals.
        varying += r.has_log && r.spread != Spread::none;
        within += in_console_spread(r);
        out += line;
        logs += r.has_log;
        equal += r.has_log && r.text_equal;
        matched += r.lines_matched;
        expected += r.lines_expected;
        fails += r.fails.size();
        vrams += r.has_vram;
        exact += r.has_vram && r.vram_differ == 0;
        but_dither += exact_but_for_dithering(r);
        // Failed OpenGL runs count in the total too, so a failure lowers the share of exact ones
        // instead of dropping out of it.
        gl_runs += r.has_vram && (r.gl_ran || !r.gl_trouble.empty());
        gl_exact += r.gl_ran && r.gl_differ == 0;
    }
    std::snprintf(line, sizeof line,
                  "texts equal %zu of %zu, lines matched %zu of %zu, fail lines %zu, VRAM exact %zu of %zu, "
                  "exact but for dithering %zu, ",
                  equal, logs, matched, expected, fails, exact, vrams, but_dither);
    out += line;
    // Left out when no OpenGL run was tried, as after a run of the software rasterizer alone; the
    // sentence is built in pieces for this.
    if (gl_runs) {
        std::snprintf(line, sizeof line, "OpenGL VRAM exact %zu of %zu, ", gl_exact, gl_runs);
        out += line;
    }
    std::snprintf(line, sizeof line, "within the console's spread %zu of %zu\n", within, varying);
    out += line;
    return out;
}

std::string results_tsv(const std::vector<Result>& results) {
    std::ostringstream s;
    // The heading and the row below must keep the same column order. Unlike the table, stop and
    // trouble each have a column, and the matched and expected counts print as numbers even for a
    // program without a log.
    s << "program\ttext_equal\tlines_matched\tlines_expected\tlines_in_spread\tfail_lines\tvram_exact\tdiffering_pixels\t"
         "entered\tstop\ttrouble\tdither_pixels\tgl_vram_exact\tgl_differing_pixels\tgl_trouble\n";
    for (const Result& r : results)
        s << r.name << '\t' << (r.has_log ? (r.text_equal ? "yes" : "no") : "-") << '\t' << r.lines_matched << '\t'
          << r.lines_expected << '\t' << (r.spread != Spread::none ? std::to_string(r.lines_in_spread) : "-") << '\t'
          << r.fails.size() << '\t'
          << (r.has_vram ? (r.vram_differ == 0 ? "yes" : "no") : "-") << '\t'
          << (r.has_vram ? std::to_string(r.vram_differ) : "-") << '\t' << (r.entered ? "yes" : "no") << '\t' << r.stop
          << '\t' << r.trouble << '\t' << (r.has_vram ? std::to_string(r.vram_by_dither) : "-") << '\t'
          << (r.gl_ran ? (r.gl_differ == 0 ? "yes" : "no") : "-") << '\t'
          << (r.gl_ran ? std::to_string(r.gl_differ) : "-") << '\t' << r.gl_trouble << '\n';
    return s.str();
}

// One bad line refuses the whole list: the result is empty and `why`, which must not be null,
// names the line. Text with no figures gives an empty list, which is not a failure.
std::optional<std::vector<ListEntry>> read_list(std::string_view text, std::string* why) {
    std::vector<ListEntry> out;
    std::istringstream in{std::string(text)};
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in the message is the one an
        // editor shows.
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        ListEntry e;
        s >> e.kind >> e.name;
        // The value is the rest of the line, since the text of a fail line holds spaces. When
        // nothing follows the name, the read fails and the value stays empty.
        std::getline(s >> std::ws, e.value);
        const bool counted = e.kind == "lines" || e.kind == "spread" || e.kind == "differ" || e.kind == "differ-gl";
        const bool known = e.kind == "runs" || e.kind == "text" || e.kind == "vram" || e.kind == "vram-gl" ||
                           e.kind == "fail" || counted;
        const bool needs_value = counted || e.kind == "fail";
        char* end = nullptr;
        // The first character must be a digit because strtoul itself accepts leading blanks and
        // signs, and would turn "-1" into a huge limit. The end pointer then refuses trailing
        // characters: "12x" stops at the x.
        const bool number_ok =
            !counted || (!e.value.empty() && std::isdigit(static_cast<unsigned char>(e.value[0])) &&
                         (std::strtoul(e.value.c_str(), &end, 10), end && *end == 0));
        // The middle test refuses both mistakes at once: a kind that needs a value and has none,
        // and a kind that takes none but has one, such as "runs NAME 3".
        if (!known || e.name.empty() || needs_value == e.value.empty() || !number_ok) {
            *why = "line " + std::to_string(n) + " is not a figure: " + line;
            return std::nullopt;
        }
        out.push_back(e);
    }
    return out;
}

std::string list_of(const std::vector<Result>& results) {
    std::ostringstream s;
    s << "# What the console conformance run keeps: a program listed under runs reaches its entry without a\n"
         "# fatal report, under text prints the console's text, under vram leaves the console's VRAM, under\n"
         "# lines matches at least that many of the console's lines, under spread has at least that many\n"
         "# lines within the console's spread, under differ leaves at most that many pixels unlike the\n"
         "# console's (vram-gl and differ-gl: the same for the OpenGL renderer's VRAM); fail lists the\n"
         "# \"fail\" lines a program may still print. Every program listed must be in the run. Raise the\n"
         "# figures as faults are mended.\n";
    for (const Result& r : results) {
        if (runs(r)) s << "runs " << r.name << "\n";
        if (r.has_log && r.text_equal) s << "text " << r.name << "\n";
        // Written only when the text is not equal, since the text figure is the stricter one. A
        // count of zero is left out because "at least 0" would hold nothing to account.
        if (r.has_log && !r.text_equal && r.lines_matched) s << "lines " << r.name << " " << r.lines_matched << "\n";
        if (r.has_log && r.spread != Spread::none && r.lines_in_spread)
            s << "spread " << r.name << " " << r.lines_in_spread << "\n";
        if (r.has_vram && r.vram_differ == 0) s << "vram " << r.name << "\n";
        if (r.has_vram && r.vram_differ) s << "differ " << r.name << " " << r.vram_differ << "\n";
        // Without an OpenGL picture neither of these two lines is written, so a list made from a
        // software-only run holds no OpenGL figures.
        if (r.gl_ran && r.gl_differ == 0) s << "vram-gl " << r.name << "\n";
        if (r.gl_ran && r.gl_differ) s << "differ-gl " << r.name << " " << r.gl_differ << "\n";
        for (const std::string& f : r.fails) s << "fail " << r.name << " " << f << "\n";
    }
    return s.str();
}

std::vector<std::string> check_against(const std::vector<ListEntry>& list, const std::vector<Result>& results,
                                       bool whole_suite, bool with_gl) {
    std::vector<std::string> broken;
    // Reported from the results, not the list, so a failed OpenGL run breaks the check even when
    // no figure names the program.
    if (with_gl)
        for (const Result& r : results)
            if (!r.gl_trouble.empty()) broken.push_back(r.name + ": the OpenGL run went wrong: " + r.gl_trouble);
    // A program may have several lines in the list; remembering its name reports its absence once.
    std::vector<std::string> missing;
    for (const ListEntry& e : list) {
        const Result* r = find(results, e.name);
        if (!r) {
            if (whole_suite && std::find(missing.begin(), missing.end(), e.name) == missing.end()) {
                missing.push_back(e.name);
                broken.push_back(e.name + " is in the list but not in the run");
            }
            continue;
        }
        // Kinds without a number also pass through here; their n is not used.
        const unsigned long n = std::strtoul(e.value.c_str(), nullptr, 10);
        const bool gl_kind = e.kind == "vram-gl" || e.kind == "differ-gl";
        if (gl_kind && !with_gl) continue;
        // A run with a gl_trouble was already reported above, so only a program for which no
        // OpenGL run was made is named here.
        if (gl_kind && !r->gl_ran) {
            if (r->gl_trouble.empty()) broken.push_back(e.name + " has no picture of the OpenGL renderer");
            continue;
        }
        // An entry gives at most one message, and meeting the figure exactly is enough: "lines
        // NAME 40" breaks at 39 matches, and "differ NAME 12" breaks at 13 pixels. Entries of kind
        // fail match no branch and are used below.
        if (e.kind == "runs" && !runs(*r))
            broken.push_back(e.name + " no longer runs: " + (r->trouble.empty() ? "it never reached its entry" : r->trouble));
        else if (e.kind == "text" && !r->text_equal)
            broken.push_back(e.name + " no longer prints the console's text (" + std::to_string(r->lines_matched) + " of " +
                             std::to_string(r->lines_expected) + " lines match)");
        else if (e.kind == "vram" && r->vram_differ)
            broken.push_back(e.name + " no longer leaves the console's VRAM (" + std::to_string(r->vram_differ) +
                             " pixels differ)");
        else if (e.kind == "lines" && r->lines_matched < n)
            broken.push_back(e.name + " matches " + std::to_string(r->lines_matched) + " lines, fewer than " + e.value);
        else if (e.kind == "spread" && r->lines_in_spread < n)
            broken.push_back(e.name + " has " + std::to_string(r->lines_in_spread) +
                             " lines within the console's spread, fewer than " + e.value);
        else if (e.kind == "vram-gl" && r->gl_differ)
            broken.push_back(e.name + " no longer leaves the console's VRAM with the OpenGL renderer (" +
                             std::to_string(r->gl_differ) + " pixels differ)");
        else if (e.kind == "differ-gl" && r->gl_differ > n)
            broken.push_back(e.name + " leaves " + std::to_string(r->gl_differ) +
                             " pixels unlike the console's with the OpenGL renderer, more than " + e.value);
        else if (e.kind == "differ" && r->vram_differ > n)
            broken.push_back(e.name + " leaves " + std::to_string(r->vram_differ) + " pixels unlike the console's, more than " +
                             e.value);
    }
    for (const Result& r : results)
        for (const std::string& f : r.fails) {
            // The text must be equal to the character and the program the same. An entry is not
            // used up by a match, so one entry allows the same line printed several times, and an
            // entry whose line is no longer printed breaks nothing.
            const bool allowed = std::any_of(list.begin(), list.end(), [&](const ListEntry& e) {
                return e.kind == "fail" && e.name == r.name && e.value == f;
            });
            if (!allowed) broken.push_back(r.name + " prints a fail line the list does not allow: " + f);
        }
    return broken;
}

}  // namespace conformance
