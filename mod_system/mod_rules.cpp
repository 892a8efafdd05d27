/*
 * Decides whether the texts and numbers of a mod catalog are well formed, and compares and
 * converts them. The functions keep no catalog state and answer through their return value and
 * output parameters, so they can be called in any order. Version requirements rest on
 * compare_semver, which rests on parse_semver, and option values are dispatched by type to one
 * checker each. The second half turns manifest words into enumerators, reads and writes hex text,
 * and recognises a MIPS instruction pair that loads a 32-bit constant.
 */
#include "mod_system/mod_rules.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/isa/digest.h"

namespace HalcyneV4 {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int sign_of(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Byte-wise order, a prefix before the longer text (string_view compares bytes as unsigned).
int text_order(std::string_view a, std::string_view b) { return sign_of(a.compare(b)); }

// Digits only, at least one, within the signed 64-bit range; leading zeros are fine.
bool read_component(std::string_view core, size_t& i, std::int64_t& out) {
    const size_t start = i;
    std::int64_t value = 0;
    while (i < core.size() && is_digit(core[i])) {
        const int d = core[i] - '0';
        // Tested before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, the digit 7 passes and gives the largest int64, while for 8 the
        // limit is (max - 8) / 10 = 922337203685477579 and the number is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return false;
        value = value * 10 + d;
        ++i;
    }
    out = value;
    // The index moves only past digits, so an unchanged index means there was no number. `out` has
    // been set to 0 in that case.
    return i > start;
}

std::uint64_t encoding_largest(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 0xFFu;
    case ModValueEncoding::u16le: return 0xFFFFu;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32: return 0xFFFFFFFFu;
    }
    // Reached only by a value that is no enumerator; 0 as the largest value leaves almost nothing
    // encodable.
    return 0;
}

// "key:N" and "mouse:N" take 1 to 3 digits without a leading zero.
bool binding_number(std::string_view digits, int largest) {
    // The first-digit test refuses both "0" and "007". The length limit keeps the sum below at 999
    // or less, so it cannot overflow.
    if (digits.empty() || digits.size() > 3 || digits[0] < '1' || digits[0] > '9') return false;
    int value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value <= largest;
}

bool binding_token(std::string_view token, bool allow_wheel) {
    if (token == "none") return true;
    if (token.starts_with("key:")) return binding_number(token.substr(4), 511);
    if (token.starts_with("mouse:")) return binding_number(token.substr(6), 5);
    return allow_wheel && (token == "wheel:up" || token == "wheel:down");
}

bool valid_binding(std::string_view text, bool allow_wheel) {
    if (text.empty()) return false;
    int tokens = 0;
    size_t start = 0;
    // Walks the comma-separated tokens and leaves at the last one. For "key:1," the second token
    // is empty, so a trailing comma is refused just as a leading or doubled one is.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view token = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // The count is raised before the test, so a fourth token fails. Tokens are judged one by
        // one: repeats, and "none" beside others, are accepted.
        if (++tokens > 3 || token.empty() || token.size() > 23 || !binding_token(token, allow_wheel)) return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// A decimal or hexadecimal floating constant read the same whatever the process locale is.
bool valid_decimal(const ModOption& option, std::string_view text) {
    // The word is a value only for an option whose own default is that word; elsewhere it is
    // refused like any other text.
    if (text == "default") return option.default_value == "default";
    // Requiring a leading digit shuts out what strtod would otherwise take: white space, signs,
    // ".5", "inf" and "nan". The length limit matches the buffer below, 32 bytes and a terminator.
    if (text.empty() || text.size() > 32 || !is_digit(text[0])) return false;
    // Created on the first call and kept for the rest of the process, so later calls do not
    // allocate a locale again.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    char buffer[33];
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const double value = strtod_l(buffer, &end, c_locale);
    // The end must match the full length of the text, which catches "1.5x" and also an embedded
    // NUL: for the two bytes "1\0" strtod stops after one. An overflowing "1e999" comes back
    // infinite and is refused.
    if (end != buffer + text.size() || !std::isfinite(value)) return false;
    return value >= static_cast<double>(option.min) && value <= static_cast<double>(option.max);
}

bool valid_integer(const ModOption& option, std::string_view text) {
    std::int64_t value = 0;
    if (!parse_canonical_int64(text, value)) return false;
    // The step must be positive before it can serve as the divisor below.
    if (value < option.min || value > option.max || option.step <= 0) return false;
    // Steps count from min, not from zero: with min 1 and step 5, the values 1 and 6 are valid and
    // 5 is not. The subtraction is unsigned because max - min can exceed the signed range.
    const std::uint64_t offset = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(option.min);
    return offset % static_cast<std::uint64_t>(option.step) == 0;
}

}  // namespace

bool valid_id(std::string_view text) {
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
    for (char c : text) {
        // Dots are barred only at the two ends, so "a..b" passes. Bytes outside ASCII match none
        // of the ranges.
        if (!((c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

const char* mod_channel_name(ModChannel channel) {
    switch (channel) {
    case ModChannel::experimental: return "experimental";
    case ModChannel::developer: return "developer";
    default: return "stable";
    }
}

bool mod_channel_from_name(std::string_view text, ModChannel& channel) {
    if (text == "stable") {
        channel = ModChannel::stable;
    } else if (text == "experimental") {
        channel = ModChannel::experimental;
    } else if (text == "developer") {
        channel = ModChannel::developer;
    } else {
        return false;
    }
    return true;
}

// Fills the fields as it goes and sets `valid` last, so an early return can leave some numbers set
// in a version that is not valid.
SemanticVersion parse_semver(std::string_view text) {
    SemanticVersion v;
    std::string_view core = text;
    // Cuts at the first dash, so "1.2.3-a-b" has the prerelease "a-b". In "1.2.-3" that leaves the
    // core "1.2.", which has no patch number and fails.
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        v.prerelease = std::string(text.substr(dash + 1));
        core = text.substr(0, dash);
    }
    size_t i = 0;
    std::int64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int k = 0; k < 3; ++k) {
        if (!read_component(core, i, *parts[k])) return v;
        if (k < 2) {
            if (i >= core.size() || core[i] != '.') return v;
            ++i;
        }
    }
    // One separator with nothing behind it may follow the patch number.
    if (i < core.size() && core[i] == '.' && i + 1 == core.size()) ++i;
    v.valid = i == core.size();
    return v;
}

int compare_semver(std::string_view a, std::string_view b) {
    const SemanticVersion va = parse_semver(a);
    const SemanticVersion vb = parse_semver(b);
    // The fallback makes the order depend on the text, so "abc" ranks above "1.0.0". Callers that
    // need real versions must check validity themselves.
    if (!va.valid || !vb.valid) return text_order(a, b);
    if (va.major != vb.major) return va.major < vb.major ? -1 : 1;
    if (va.minor != vb.minor) return va.minor < vb.minor ? -1 : 1;
    if (va.patch != vb.patch) return va.patch < vb.patch ? -1 : 1;
    // Exactly one side has a prerelease here, and the side without one is the greater. "1.2.3-"
    // has an empty prerelease and therefore counts as a release.
    if (va.prerelease.empty() != vb.prerelease.empty()) return va.prerelease.empty() ? 1 : -1;
    return text_order(va.prerelease, vb.prerelease);
}

bool version_satisfies(std::string_view version, std::string_view requirement) {
    if (requirement.empty() || requirement == "*") return true;
    // The two-character operators must be tried first; otherwise ">=1.2.0" would be read as ">"
    // with the operand "=1.2.0", which is no version and would be compared as text.
    if (requirement.starts_with(">=")) return compare_semver(version, requirement.substr(2)) >= 0;
    if (requirement.starts_with("<=")) return compare_semver(version, requirement.substr(2)) <= 0;
    if (requirement.starts_with(">")) return compare_semver(version, requirement.substr(1)) > 0;
    if (requirement.starts_with("<")) return compare_semver(version, requirement.substr(1)) < 0;
    if (requirement.starts_with("^")) {
        const std::string_view operand = requirement.substr(1);
        const SemanticVersion v = parse_semver(version);
        const SemanticVersion r = parse_semver(operand);
        // Validity is tested here because compare_semver would fall back to text order. Major 0
        // gets no special treatment: "^0.2.0" accepts 0.9.0.
        return v.valid && r.valid && v.major == r.major && compare_semver(version, operand) >= 0;
    }
    // An exact requirement compares text, not numbers, so "01.2.3" does not meet "1.2.3" although
    // compare_semver calls them equal.
    return version == requirement;
}

bool parse_canonical_int64(std::string_view text, std::int64_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const std::from_chars_result r = std::from_chars(first, last, value);
    // `value` may already be written when the answer is false: "05" stores 5 and is refused only
    // by the round trip below.
    if (r.ec != std::errc() || r.ptr != last) return false;
    // from_chars takes no '+' or spaces; the canonical form also has no leading zero or "-0".
    return text == std::to_string(value);
}

bool valid_option_value(const ModOption& option, std::string_view text) {
    switch (option.type) {
    case ModOptionType::boolean: return text == "true" || text == "false";
    case ModOptionType::choice:
        for (const ModChoice& c : option.choices) {
            // Only the value is matched, never the label. An empty text is valid if a choice lists
            // it.
            if (c.value == text) return true;
        }
        return false;
    case ModOptionType::integer: return valid_integer(option, text);
    case ModOptionType::decimal: return valid_decimal(option, text);
    case ModOptionType::binding: return valid_binding(text, option.allow_wheel);
    }
    return false;
}

bool option_range_fits_encoding(std::int64_t min, std::int64_t max, ModValueEncoding encoding, std::int64_t addend) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    // The limit is shifted instead of the value, so the check itself cannot overflow. With addend
    // 1, a max equal to the top of the range exceeds top - 1 and is refused before the sum is
    // formed.
    if (addend > 0 && (min > top - addend || max > top - addend)) return false;
    if (addend < 0 && (min < bottom - addend || max < bottom - addend)) return false;
    const std::int64_t low = min + addend;
    const std::int64_t high = max + addend;
    // The range 1 to 300 with addend -1 becomes 0 to 299: too large for u8, within u16le. A
    // negative `high` turns into a huge unsigned number and fails as well.
    return low >= 0 && static_cast<std::uint64_t>(high) <= encoding_largest(encoding);
}

}  // namespace HalcyneV4

namespace HalcyneV4 {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The position in these two tables is the enumerator's value, because parse_name casts the index.
// Reordering either the names or the enumerators alone would silently change what a manifest word
// means.
constexpr const char* k_encoding_names[] = {"u8", "u16le", "u32le", "mips_lui_ori_u32"};
constexpr const char* k_predicate_names[] = {"eq", "ne", "lt", "le", "gt", "ge"};

// The enumerator whose value is the name's index.
template <typename Enum, std::size_t N>
bool parse_name(std::string_view text, const char* const (&names)[N], Enum& out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            out = static_cast<Enum>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

bool lowercase_sha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

bool parse_hex_bytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Holds the first digit of an unfinished pair, or -1 between pairs. Separators leave it alone,
    // so "A_b" still gives 0xAB; "1f 0" ends with a digit pending and is refused.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '_') continue;
        const int v = hex_value(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

bool parse_value_encoding(std::string_view text, ModValueEncoding& encoding) {
    return parse_name(text, k_encoding_names, encoding);
}

bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp& op) {
    return parse_name(text, k_predicate_names, op);
}

std::uint64_t value_encoding_width(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 1;
    case ModValueEncoding::u16le: return 2;
    case ModValueEncoding::u32le: return 4;
    // Two 4-byte instruction words, not a 4-byte value; the 32-bit constant is split between their
    // immediate fields.
    case ModValueEncoding::mips_lui_ori_u32: return 8;
    }
    return 8;
}

bool linked_lui_ori_pair(const std::uint8_t guard[8]) {
    // Builds the word byte by byte, so host byte order and the alignment of `guard` do not matter.
    // Widening before the shift keeps a top byte of 0x80 or more from overflowing a signed int.
    const auto word = [&](int i) {
        return std::uint32_t(guard[i]) | std::uint32_t(guard[i + 1]) << 8 | std::uint32_t(guard[i + 2]) << 16 |
               std::uint32_t(guard[i + 3]) << 24;
    };
    const std::uint32_t lui = word(0);
    const std::uint32_t ori = word(4);
    // The target register sits in bits 16 to 20 of both instructions. For 0x3C021234 followed by
    // 0x34425678 the opcodes are 0x0F and 0x0D, and the LUI target, ORI source and ORI target are
    // all register 2, so the pair is linked.
    const std::uint32_t reg = lui >> 16 & 31;
    return lui >> 26 == 0x0F && (lui >> 21 & 31) == 0 && reg != 0 && ori >> 26 == 0x0D && (ori >> 21 & 31) == reg &&
           (ori >> 16 & 31) == reg;
}

std::string fingerprint_text(std::string_view bytes) {
    u8 digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (int i = 0; i < 32; ++i) {
        // The high half of each byte goes first: 0xAF becomes "af". The result therefore satisfies
        // lowercase_sha256.
        text[2 * i] = k_hex[digest[i] >> 4];
        text[2 * i + 1] = k_hex[digest[i] & 15];
    }
    return text;
}

}  // namespace HalcyneV4
