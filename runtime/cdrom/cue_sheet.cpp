/*
 * Reads a cue sheet in one pass over its lines and collects the files it names and the tracks that
 * reach an INDEX 01. TRACK opens a pending track, PREGAP and INDEX 00 add to it, and INDEX 01
 * copies it into the sheet, so the order of the lines decides what counts. Each FILE name is
 * checked for leaving the folder before the disk is searched for it. Malformed lines are skipped,
 * while oversized lines and positions beyond a CD end the parse with an error. The query methods
 * then work on the collected lists alone.
 */
#include "runtime/cdrom/cue_sheet.h"

#include <climits>
#include <optional>

#include "runtime/platform/regular_file.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Only ASCII letters change, whatever the locale, and one byte stays one byte, so offsets in an
// upper-cased copy also fit the original line.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The words are views into the caller's string, which must outlive them and stay unmodified.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// A decimal integer at the start of s (optional sign), as scanf's %d reads it; the end of the
// digits goes to *end. None when there are no digits or the value does not fit in 32 bits.
std::optional<i64> leading_int(std::string_view s, size_t* end) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t digits = i;
    i64 v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        // Testing after each digit keeps v far from overflowing however many digits follow. The
        // sign is applied later, so the limit holds for the magnitude.
        if (v > INT_MAX) return std::nullopt;
        ++i;
    }
    if (i == digits) return std::nullopt;
    if (end) *end = i;
    return negative ? -v : v;
}

// mm:ss:ff as a sector count. Negative fields and totals beyond 32 bits are no position.
std::optional<i64> msf_sectors(std::string_view s) {
    i64 part[3];
    for (int k = 0; k < 3; ++k) {
        size_t end = 0;
        auto v = leading_int(s, &end);
        if (!v || *v < 0) return std::nullopt;
        part[k] = *v;
        s.remove_prefix(end);
        if (k < 2) {
            if (s.empty() || s[0] != ':') return std::nullopt;
            s.remove_prefix(1);
        }
    }
    // 00:12:00 gives 12 * 75 = 900. Seconds and frames are not held below 60 and 75, so 99:99:99
    // counts as 453,024. Three fields of at most INT_MAX cannot overflow the i64 sum.
    i64 total = part[0] * 4500 + part[1] * 75 + part[2];
    if (total > INT_MAX) return std::nullopt;
    return total;
}

// What the lines since the last TRACK have said about a track not yet in the sheet. Assigning a
// fresh Pending drops it, so nothing leaks into the next track.
struct Pending {
    bool has_number = false;
    i32 number = 0;
    bool audio = false;
    bool mode1 = false;
    i32 sector_size = 0;
    u32 index0 = 0;
    bool has_index0 = false;
    u32 pregap = 0;
};

// Takes the line in its original case, since the name may have to match the disk exactly. Empty or
// unclosed quotes, or no name at all, add no file.
void handle_file_line(const std::string& line, size_t after_keyword, const fs::path& folder, CueSheet& sheet) {
    std::string name;
    size_t type_from;
    size_t quote = line.find('"', after_keyword);
    if (quote != std::string::npos) {
        size_t close = line.find('"', quote + 1);
        if (close == std::string::npos || close == quote + 1) return;
        name = line.substr(quote + 1, close - quote - 1);
        type_from = close + 1;
    } else {
        auto words = split_words(std::string_view(line).substr(after_keyword));
        if (words.empty()) return;
        name = std::string(words[0]);
        size_t at = line.find(name, after_keyword);
        type_from = at == std::string::npos ? after_keyword : at + name.size();
    }
    auto rest = split_words(std::string_view(line).substr(std::min(type_from, line.size())));
    std::string_view type = rest.empty() ? std::string_view() : rest[0];

    CueFileRef ref;
    ref.name = name;
    // A missing type compares as an empty word and leaves binary false, which makes the sheet
    // unusable.
    ref.binary = equal_ci(type, "BINARY");
    ref.path = resolve_cue_relative_file(folder, name);
    ref.refused = ref.path.empty();
    if (!ref.refused) {
        // The error_code form reports a failed lookup without throwing; the file then simply
        // counts as absent, as a directory does.
        std::error_code ec;
        fs::file_status st = fs::status(ref.path, ec);
        ref.exists = !ec && fs::exists(st) && !fs::is_directory(st);
    }
    sheet.files.push_back(std::move(ref));
}

}  // namespace

// Every listed file must pass, even one that no track refers to. Refused names fail as well,
// because their exists flag stays false.
bool CueSheet::usable() const {
    if (!ok || files.empty()) return false;
    for (const CueFileRef& f : files) {
        if (!f.binary || !f.exists) return false;
    }
    return true;
}

bool CueSheet::has_non_binary_file() const {
    for (const CueFileRef& f : files) {
        if (!f.binary) return true;
    }
    return false;
}

bool CueSheet::has_refused_file() const {
    for (const CueFileRef& f : files) {
        if (f.refused) return true;
    }
    return false;
}

// Picks the file of the first data track. The fallback 0 is also returned for a sheet without
// files, so callers must check the list before indexing it.
size_t CueSheet::data_file_index() const {
    for (const CueTrack& t : tracks) {
        if (!t.audio && t.file < files.size()) return static_cast<size_t>(t.file);
    }
    return 0;
}

CueSheet parse_cue_sheet(const fs::path& cue_path) {
    CueSheet sheet;
    // Only a regular file is read (a pipe's opening waits for a writer, a device never ends),
    // and no more of it than a sheet ever needs.
    std::string text;
    switch (psx_read_regular_file(cue_path.c_str(), k_cue_sheet_max_bytes, &text)) {
        case PsxFileRead::ok: break;
        case PsxFileRead::too_large:
            sheet.error = "the sheet is larger than 1 MiB";
            return sheet;
        default: return sheet;
    }
    // From here on only a refusal clears ok. A sheet without a single recognised line still comes
    // back with ok true and empty lists.
    sheet.ok = true;
    const fs::path folder = cue_path.parent_path();

    Pending pending;
    bool has_committed = false;
    i32 last_committed = 0;
    std::string line;
    size_t line_number = 0;
    // A position or gap past the end of any CD refuses the whole sheet.
    auto refuse_beyond_cd = [&](std::string_view what, std::string_view text, i64 sectors) {
        // Exactly 100:00:00, or 450,000 sectors, is still accepted.
        if (sectors <= static_cast<i64>(k_cd_max_sectors)) return false;
        sheet.ok = false;
        sheet.error = "line " + std::to_string(line_number) + ": " + std::string(what) + " " + std::string(text) +
                      " is longer than a CD holds (100 minutes)";
        return true;
    };
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line.assign(text, at, end - at);
        at = end + 1;
        ++line_number;
        // The carriage return goes before the length test, so both line-ending styles get the same
        // limit.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > k_cue_line_max_bytes) {
            sheet.ok = false;
            sheet.error = "line " + std::to_string(line_number) + " is longer than 8,192 bytes";
            return sheet;
        }
        std::string up = line;
        for (char& c : up) c = upper(c);
        auto words = split_words(up);
        if (words.empty()) continue;
        std::string_view key = words[0];

        // Only a line that starts with FILE names a track file; CDTEXTFILE, REM and TITLE lines
        // that happen to contain the word do not.
        if (key == "FILE") {
            // The offset is measured in the upper-cased copy and used in the original line; the
            // two have equal length. The 4 skips the keyword itself.
            size_t after = static_cast<size_t>(words[0].data() - up.data()) + 4;
            handle_file_line(line, after, folder, sheet);
            // A new FILE discards a track still waiting for its INDEX 01 and keeps a later POSTGAP
            // from reaching a track of the previous file.
            pending = Pending{};
            has_committed = false;
            continue;
        }
        if (key == "TRACK") {
            if (words.size() < 3) continue;
            size_t end = 0;
            auto number = leading_int(words[1], &end);
            // Leaving before the reset means a TRACK line without a readable number does not
            // disturb the track already pending.
            if (!number) continue;
            std::string mode(words[2].substr(0, 31));
            pending = Pending{};
            pending.has_number = true;
            pending.number = static_cast<i32>(*number);
            pending.audio = mode.find("AUDIO") != std::string::npos;
            pending.mode1 = mode.rfind("MODE1", 0) == 0;
            if (pending.audio) {
                pending.sector_size = 2352;
            } else if (size_t slash = mode.find('/'); slash != std::string::npos) {
                auto size = leading_int(std::string_view(mode).substr(slash + 1), &end);
                // Other sizes, or a mode without a slash, leave sector_size at 0: MODE2/2340 and
                // CDG both do.
                if (size && (*size == 2048 || *size == 2336 || *size == 2352)) pending.sector_size = static_cast<i32>(*size);
            }
            has_committed = false;
            continue;
        }
        if (key == "PREGAP" || key == "POSTGAP") {
            if (words.size() < 2) continue;
            auto len = msf_sectors(words[1]);
            if (!len) continue;
            // The limit is tested before placement, so an overlong gap refuses the sheet even
            // where a shorter one would have been ignored.
            if (refuse_beyond_cd(key, words[1], *len)) return sheet;
            if (key == "PREGAP") {
                // The commit at INDEX 01 clears has_number, so a PREGAP after it has no effect.
                if (pending.has_number && pending.number > 0) pending.pregap = static_cast<u32>(*len);
            } else if (has_committed && !sheet.tracks.empty() && sheet.tracks.back().number == last_committed) {
                sheet.tracks.back().postgap = static_cast<u32>(*len);
            }
            continue;
        }
        if (key == "INDEX") {
            if (words.size() < 3 || !pending.has_number || pending.number <= 0 || sheet.files.empty()) continue;
            size_t end = 0;
            auto index = leading_int(words[1], &end);
            auto pos = msf_sectors(words[2]);
            if (!index || !pos) continue;
            // This covers every index number, including INDEX 02 and up, whose positions are
            // otherwise unused.
            if (refuse_beyond_cd("INDEX", words[2], *pos)) return sheet;
            if (*index == 0) {
                pending.has_index0 = true;
                pending.index0 = static_cast<u32>(*pos);
            } else if (*index == 1) {
                CueTrack t;
                t.number = pending.number;
                t.audio = pending.audio;
                t.mode1 = pending.mode1;
                t.file = sheet.files.size() - 1;
                t.index1 = static_cast<i32>(*pos);
                t.index0 = pending.index0;
                t.has_index0 = pending.has_index0;
                t.pregap = pending.pregap;
                t.sector_size = pending.sector_size;
                sheet.tracks.push_back(t);
                has_committed = true;
                last_committed = t.number;
                // Closes the track: the first valid INDEX 01 wins, and further INDEX lines are
                // ignored until the next TRACK.
                pending.has_number = false;
            }
            continue;
        }
    }
    return sheet;
}

// Judges the text alone, without touching the disk. Backslashes count as slashes, so a network
// name such as \\server\share starts with a slash and is rejected like an absolute path.
bool cue_file_name_is_confined(const std::string& raw) {
    std::string name = raw;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return false;
    }
    int depth = 0;
    size_t i = 0;
    while (i <= name.size()) {
        size_t slash = name.find('/', i);
        if (slash == std::string::npos) slash = name.size();
        std::string_view part(name.data() + i, slash - i);
        if (part == "..") {
            // The depth is tested at each step, not just at the end: sub/../game.bin goes 1, 0, 1
            // and passes, while ../outside.bin reaches -1 at once.
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        i = slash + 1;
    }
    return true;
}

fs::path resolve_cue_relative_file(const fs::path& folder, const std::string& raw) {
    if (!cue_file_name_is_confined(raw)) return {};
    std::string name = raw;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    fs::path candidate = folder / fs::path(name);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as the
    // exact match and stops the search.
    if (fs::exists(fs::symlink_status(candidate, ec))) return candidate;

    // Only the last component is matched without regard to case; the folders before it must be
    // found as written. If nothing matches, the original candidate is returned, so a missing file
    // keeps a path and is not mistaken for a refused one.
    fs::path parent = candidate.parent_path();
    std::string want = candidate.filename().string();
    if (!want.empty() && fs::is_directory(parent, ec)) {
        fs::directory_iterator it(parent, ec);
        fs::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string have = it->path().filename().string();
            if (equal_ci(have, want)) return it->path();
        }
    }
    return candidate;
}

// The extension is passed with its dot and compared with everything from the last dot on. A name
// whose only dot comes first, like .cue, has no extension.
bool path_has_extension_ci(const fs::path& path, std::string_view extension) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return equal_ci(std::string_view(name).substr(dot), extension);
}

}  // namespace HalcyneV4
