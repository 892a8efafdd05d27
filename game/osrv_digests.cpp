/*
 * Keeps one process-wide table of expected digests and answers whether the guest bytes of a named
 * range still agree with it. Text goes through the parser into a local list and is installed only
 * when each line is good; a check then finds the row by name, compares the range and digests guest
 * RAM. Rows and kept digests are parallel vectors, replaced and cleared together, so a row's index
 * also finds its kept digest. Nothing here takes a lock, so a load must not overlap a check on
 * another thread.
 */
#include "game/osrv_digests.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/common/host_paths.h"

namespace {

std::vector<OsrvDigestRow> s_rows;
// Also true for a table with no rows: checks then give NoRow, while a failed load gives NoTable.
bool s_loaded = false;
std::string s_folder;

// The digest kept for each row's range: guards ask again at every draw or frame, and their
// ranges are code and model data that the game seldom writes.
std::vector<OsrvKeptDigest> s_kept;

// A whole C integer that fits in 32 bits.
bool parse_u32(const std::string& text, u32* out) {
    // strtoull accepts a sign and wraps "-1" to a huge value, so signs are refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The end pointer catches trailing characters, as in "12x". Base 0 reads "010" as octal 8.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<u32>(v);
    return true;
}

// '\r' counts as blank because table files are read in binary mode, where CRLF line ends keep it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

u32 bytes_fnv1a(const u8* bytes, u32 length) {
    u32 h = 0x811C9DC5u;
    // Rounds down to whole words as guest_range_fnv1a does: a length of 10 digests 8 bytes.
    for (u32 i = 0; i < length / 4 * 4; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

u32 osrv_kept_range_fnv1a(OsrvKeptDigest* kept, u32 address, u32 length) {
    // Taken before the words are read: a store after it moves the next one.
    const u64 stamp = dirty_ram_code_range_stamp(address, length);
    // A zero stamp never matches, so such a range is digested again on each call. Address and
    // length are compared too, since a stamp alone does not say which range it was taken for.
    if (stamp != 0 && stamp == kept->stamp && address == kept->address && length == kept->length)
        return kept->digest;
    *kept = {stamp, address, length, guest_range_fnv1a(address, length)};
    return kept->digest;
}

u32 guest_range_fnv1a(u32 address, u32 length) {
    u32 h = 0x811C9DC5u;
    for (u32 i = 0; i < length / 4; ++i) {
        const u32 word = psx_mod_read_word(address + i * 4);
        for (int b = 0; b < 4; ++b) {
            // Shifting makes the order independent of the host: the word 0x11223344 is fed as 44,
            // 33, 22, 11.
            h ^= (word >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    }
    return h;
}

bool osrv_digests_parse(const std::string& text, std::vector<OsrvDigestRow>* rows, std::string* error) {
    std::vector<OsrvDigestRow> parsed;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const char* why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the file.
        ++number;
        size_t a = 0, b = line.size();
        while (a < b && is_blank(line[a])) ++a;
        while (b > a && is_blank(line[b - 1])) --b;
        if (a == b || line[a] == '#') continue;
        // The last three fields are the numbers; the name is what precedes them.
        std::string fields[3];
        size_t end = b;
        // Works from the right end: "frame render 0x80053BB4 0xF0 0x1" yields the digest, then the
        // length, then the address, and leaves "frame render" as the name.
        for (int f = 2; f >= 0; --f) {
            size_t start = end;
            while (start > a && !is_blank(line[start - 1])) --start;
            if (start == end) return fail("expected <name> <address> <length> <digest>");
            fields[f] = line.substr(start, end - start);
            end = start;
            while (end > a && is_blank(line[end - 1])) --end;
        }
        if (end == a) return fail("the row has no name");
        OsrvDigestRow row;
        row.name = line.substr(a, end - a);
        if (!parse_u32(fields[0], &row.address)) return fail("bad address");
        if (!parse_u32(fields[1], &row.length) || row.length == 0 || row.length % 4 != 0)
            return fail("bad length (a non-zero multiple of 4)");
        // The sum is made in 64 bits so it cannot wrap: 0xFFFFFFFC with length 4 gives exactly
        // 0x100000000 and is accepted, length 8 is refused.
        if (row.address % 4 != 0 || static_cast<u64>(row.address) + row.length > 0x100000000ull)
            return fail("the range is not word-aligned or wraps");
        if (!parse_u32(fields[2], &row.digest)) return fail("bad digest");
        for (const auto& other : parsed)
            if (other.name == row.name) return fail("the name appears twice");
        parsed.push_back(std::move(row));
    }
    // Reached only when no line failed, so a caller's list is untouched by a bad table.
    if (rows) *rows = std::move(parsed);
    return true;
}

bool osrv_digests_load_file(const std::string& path, std::string* error) {
    // Cleared before the file is opened, so no failure below leaves the former rows in force.
    osrv_digests_clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<OsrvDigestRow> rows;
    std::string why;
    if (!osrv_digests_parse(text.str(), &rows, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    osrv_digests_set(std::move(rows));
    return true;
}

bool osrv_digests_load_default() {
    const std::string path =
        ((s_folder.empty() ? exe_dir_from_argv(nullptr) : std::filesystem::path(s_folder)) / k_osrv_digests_file).string();
    std::string why;
    if (osrv_digests_load_file(path, &why)) return true;
    std::printf("osrv-vr-diag: no digest table (%s); every guarded hook refuses and the game stays flat "
                "(it is made from your own disc)\n",
                why.c_str());
    return false;
}

void osrv_digests_set_folder(const std::string& folder) { s_folder = folder; }

void osrv_digests_set(std::vector<OsrvDigestRow> rows) {
    s_rows = std::move(rows);
    // Fresh entries have stamp 0, so no digest kept for an earlier table's row can answer for a
    // new one.
    s_kept.assign(s_rows.size(), OsrvKeptDigest{});
    s_loaded = true;
}

void osrv_digests_clear() {
    s_rows.clear();
    s_kept.clear();
    s_loaded = false;
}

bool osrv_digests_loaded() { return s_loaded; }

// The pointer goes into s_rows and is valid until the table is next set or cleared.
const OsrvDigestRow* osrv_digests_find(const char* name) {
    if (!name) return nullptr;
    for (const auto& row : s_rows)
        if (row.name == name) return &row;
    return nullptr;
}

OsrvDigestCheck osrv_digest_check(const char* name, u32 address, u32 length, u32* expected, u32* actual) {
    if (expected) *expected = 0;
    if (actual) *actual = 0;
    if (!s_loaded) return OsrvDigestCheck::NoTable;
    const OsrvDigestRow* row = osrv_digests_find(name);
    if (!row) return OsrvDigestCheck::NoRow;
    if (expected) *expected = row->digest;
    // The address must be equal as written: the cached and uncached addresses of the same RAM
    // count as different here. `expected` is already filled, while `actual` stays 0 because
    // nothing was digested.
    if (row->address != address || row->length != length) return OsrvDigestCheck::Range;
    const u32 got = osrv_kept_range_fnv1a(&s_kept[static_cast<size_t>(row - s_rows.data())], address, length);
    if (actual) *actual = got;
    return got == row->digest ? OsrvDigestCheck::Match : OsrvDigestCheck::Mismatch;
}

bool osrv_digest_matches(const char* name, u32 address, u32 length) {
    return osrv_digest_check(name, address, length, nullptr, nullptr) == OsrvDigestCheck::Match;
}
