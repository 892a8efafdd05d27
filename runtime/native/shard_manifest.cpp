/*
 * Turns a manifest's text into per-function records, accepting the file whole or not at all.
 * parse_manifest splits the bytes into lines and hands each non-empty one to Parser::line, which
 * fills in the manifest and sets a sticky invalid flag on a broken rule. The line order matters:
 * an S line must come before the functions, and an R line extends the latest F record.
 * Parser::finish then makes the checks that need the whole file, and only after it passes is the
 * result moved to the caller.
 */
#include "runtime/native/shard_manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Larger than the length limit so that a full 128-character line still fits with its carriage
// return and the terminating zero.
constexpr size_t k_line_buffer = 160;
constexpr size_t k_line_limit = 128;  // longest line content accepted
constexpr char k_header_prefix[] = "# halcyne overlay provenance ";
constexpr char k_header_hosted[] = "# halcyne overlay provenance hosted-v1";
constexpr char k_header_orphan[] = "# halcyne overlay provenance orphan-v1";

// Carriage return counts as a blank, so key lines ending in CR LF parse normally.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool only_blanks(const char* p) {
    while (*p && is_blank(*p)) ++p;
    return *p == 0;
}

struct Parser {
    OverlayManifest m;
    // Never cleared once set: line() stops interpreting input and finish() refuses the manifest.
    bool invalid = false;
    bool seen_function = false;
    bool seen_segment = false;
    int headers = 0;

    // Reads one hex field, or two when b is non-null, and fails if anything but blanks follows the
    // last one.
    bool fields(const char* p, int digits_a, u64* a, int digits_b, u64* b) {
        if (!manifest_hex_field(&p, digits_a, a)) return false;
        if (b && !manifest_hex_field(&p, digits_b, b)) return false;
        return only_blanks(p);
    }

    // text must have a zero byte at text[length], because the key and field scans below stop on it
    // rather than on length.
    void line(const char* text, size_t length) {
        // Only the content before the first carriage return counts for the length rule.
        const void* cr = std::memchr(text, '\r', length);
        const size_t measured = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text) : length;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // An embedded zero would end those scans early and hide the rest of the line, so it is
            // refused here, even in lines that would otherwise be ignored.
            if (c == 0 || c >= 0x80) invalid = true;
        }
        if (measured > k_line_limit) invalid = true;
        if (invalid) return;
        // A carriage return before the line feed is ignored only by the length rule above: for the
        // header it is part of the line.
        const std::string_view whole(text, length);
        if (whole.starts_with(k_header_prefix)) {
            ++headers;
            // A bad or repeated header only yields -1 and does not invalidate the manifest. The
            // comparison is exact, so a header line ending in CR LF also gives -1.
            m.provenance = headers > 1                    ? -1
                           : whole == k_header_hosted     ? 1
                           : whole == k_header_orphan     ? 2
                                                          : -1;
            return;
        }
        const char* p = text;
        while (*p && is_blank(*p)) ++p;
        const char key = *p;
        if (!key || (p[1] && !is_blank(p[1]))) return;  // not a key line: ignored
        ++p;
        u64 a = 0, b = 0;
        switch (key) {
            case 'S':
                // Every F line is compared with m.segment, so the segment may be set only once and
                // before the first function. Without an S line the default 0x80000000 applies.
                if (seen_segment || seen_function || !fields(p, 8, &a, 0, nullptr) ||
                    (a != 0 && a != 0x80000000u && a != 0xA0000000u)) {
                    invalid = true;
                    return;
                }
                seen_segment = true;
                m.segment = static_cast<u32>(a);
                return;
            case 'P':
                if (m.has_pair || !fields(p, 16, &a, 0, nullptr)) {
                    invalid = true;
                    return;
                }
                m.has_pair = true;
                m.pair_id = a;
                return;
            case 'F': {
                // The entry's top three bits must equal the segment: under the default, 80012340
                // passes and 00012340 is refused.
                if (!fields(p, 8, &a, 8, &b) || (static_cast<u32>(a) & 0xE0000000u) != m.segment) {
                    invalid = true;
                    return;
                }
                OverlayManifestRecord r{};
                r.entry = static_cast<u32>(a);
                r.expected_crc = static_cast<u32>(b);
                r.present = 1;
                try {
                    m.records.push_back(r);
                } catch (const std::bad_alloc&) {
                    invalid = true;
                    return;
                }
                seen_function = true;
                return;
            }
            case 'R': {
                // Range lines before the first function are skipped unparsed, which also keeps
                // back() from running on an empty vector.
                if (!seen_function) return;
                OverlayManifestRecord& r = m.records.back();
                // The count is tested before the writes below, so a seventeenth range is refused
                // instead of running past the arrays.
                if (!fields(p, 8, &a, 8, &b) || b == 0 || r.range_count >= OVERLAY_MAX_RANGES) {
                    invalid = true;
                    return;
                }
                r.range_start[r.range_count] = static_cast<u32>(a);
                r.range_len[r.range_count] = static_cast<u32>(b);
                ++r.range_count;
                return;
            }
            default: return;
        }
    }

    bool finish() {
        if (invalid || m.records.empty()) return false;
        // The strict rule here for the last record only: an earlier record that breaks it is
        // refused on its own by whoever takes it up (the loader, the lazy index).
        if (!man_structurally_valid(m.records.back())) return false;
        std::vector<u32> entries;
        entries.reserve(m.records.size());
        for (const OverlayManifestRecord& r : m.records) {
            if (r.range_count < 1) return false;
            const u32 pe = r.entry & 0x1FFFFFFFu;
            bool holds_entry = false;
            for (int i = 0; i < r.range_count; ++i) {
                const u32 ps = r.range_start[i] & 0x1FFFFFFFu;
                // Summed in 64 bits so a huge length cannot wrap. Start 807FFFF0 with length 10
                // (hex) ends exactly at 0x800000 and passes; length 11 is refused.
                const u64 end = static_cast<u64>(ps) + r.range_len[i];
                if ((ps & 0x1F800000u) != 0 || end > 0x800000u) return false;
                if (pe >= ps && pe < end) holds_entry = true;
            }
            if (!holds_entry) return false;
            entries.push_back(pe);
        }
        // Sorting brings equal entries together, so one adjacent pair reveals a function listed
        // twice.
        std::sort(entries.begin(), entries.end());
        return std::adjacent_find(entries.begin(), entries.end()) == entries.end();
    }
};

}  // namespace

// The cursor and value are written only on success. Leading zeros count as digits, so 000000001
// fails an 8-digit field, and a 0x prefix fails because x is neither a digit nor a blank.
bool manifest_hex_field(const char** cursor, int max_digits, u64* value) {
    const char* p = *cursor;
    while (*p && is_blank(*p)) ++p;
    u64 v = 0;
    int n = 0;
    for (int d; (d = hex_digit(*p)) >= 0; ++p) {
        if (++n > max_digits) return false;
        v = v << 4 | static_cast<u64>(d);
    }
    if (n == 0 || (*p && !is_blank(*p))) return false;
    *cursor = p;
    *value = v;
    return true;
}

bool man_structurally_valid(const OverlayManifestRecord& r) {
    if (!r.present || r.range_count < 1 || r.range_count > OVERLAY_MAX_RANGES) return false;
    // Lets through entries whose top three bits are those of 0x00000000, 0x80000000 or 0xA0000000.
    if ((r.entry & 0x60000000u) && (r.entry & 0xE0000000u) != 0xA0000000u) return false;
    if (r.entry & 0x1F800003u) return false;
    const u32 pe = r.entry & 0x1FFFFFFFu;
    bool holds_entry = false;
    for (int i = 0; i < r.range_count; ++i) {
        const u32 s = r.range_start[i], n = r.range_len[i];
        // Ranges must start in 0x80000000 to 0x807FFFFF whatever the entry's segment, which is why
        // the entry is compared through its masked address.
        if ((s & 0xFF800000u) != 0x80000000u || (s & 3) || (n & 3) || n < 4) return false;
        const u32 ps = s & 0x1FFFFFFFu;
        // Passing this bound also means the 32-bit sums below cannot wrap.
        if (static_cast<u64>(ps) + n > 0x800000u) return false;
        for (int j = 0; j < i; ++j) {
            const u32 qs = r.range_start[j] & 0x1FFFFFFFu;
            // Ranges are half-open, so ones that merely touch are allowed: 0x1000 with length 0x10
            // and 0x1010 do not overlap.
            if (ps < qs + r.range_len[j] && qs < ps + n) return false;
        }
        // The whole four-byte word at the entry must lie in the range: start 0x1000 with length 8
        // holds 0x1004 but not 0x1008. The minimum length of 4 keeps the subtraction from going
        // below the start.
        if (pe >= ps && pe <= ps + n - 4) holds_entry = true;
    }
    return holds_entry;
}

bool parse_manifest(const char* path, OverlayManifest* out) {
    *out = OverlayManifest{};
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    Parser parser;
    try {
        // Room reserved up front, not a cap: push_back can still grow past it.
        parser.m.records.reserve(1024);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return false;
    }
    char buf[k_line_buffer];
    size_t n = 0;
    bool any = false;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::getc(f)) != EOF;) {
        if (c == '\n') {
            buf[n] = 0;
            if (n) parser.line(buf, n);
            n = 0;
            any = false;
            continue;
        }
        any = true;
        if (n < k_line_buffer - 1) {
            buf[n++] = static_cast<char>(c);
        } else {
            parser.invalid = true;  // the rest of an overlong line is dropped
        }
    }
    // A last line without a line feed is still parsed.
    if (any && n) {
        buf[n] = 0;
        parser.line(buf, n);
    }
    std::fclose(f);
    if (!parser.finish()) return false;
    *out = std::move(parser.m);
    return true;
}
