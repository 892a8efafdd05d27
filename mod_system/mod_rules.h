// The catalog's small pure rules: ids, channel names, semantic versions and requirements,
// canonical integers, option value texts and byte encodings of integer options. Manifests,
// selections and the state file are all checked with these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mod_system/mod_package.h"

namespace HalcyneV4 {

// The catalog's one way to fail: false, with the message written when `error` is given.
inline bool refuse(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// 1 to 96 bytes of a-z, 0-9, '-', '.', '_', neither starting nor ending with '.'.
bool valid_id(std::string_view text);

// "stable", "experimental" or "developer" ("stable" for any other value).
const char* mod_channel_name(ModChannel channel);
// Exactly one of the three names, case-sensitively; `channel` is untouched otherwise.
bool mod_channel_from_name(std::string_view text, ModChannel& channel);

// The other fields mean something only when `valid` is true.
struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::string prerelease;
    bool valid = false;
};

// MAJOR.MINOR.PATCH with an optional "-" and any prerelease text behind it; leading zeros and
// one trailing '.' after the patch number are accepted, build metadata ("+...") is not.
SemanticVersion parse_semver(std::string_view text);
// Negative, zero or positive. Prereleases order as plain text, below the release; two texts of
// which either is no valid version order as plain text.
int compare_semver(std::string_view a, std::string_view b);
// Requirements: "" or "*" (any), ">=", "<=", ">", "<" and "^" (same major, not below) followed
// by a version, else the exact version text.
bool version_satisfies(std::string_view version, std::string_view requirement);

// Base-10 signed 64-bit in its one canonical form: no '+', no leading zero, no "-0".
bool parse_canonical_int64(std::string_view text, std::int64_t& value);

// Whether `text` is a value of `option` in the stored text form of its type.
bool valid_option_value(const ModOption& option, std::string_view text);

// Whether every value from `min` to `max`, plus `addend`, is encodable.
bool option_range_fits_encoding(std::int64_t min, std::int64_t max, ModValueEncoding encoding, std::int64_t addend);

// Exactly 64 characters of 0-9 and a-f.
bool lowercase_sha256(std::string_view text);

// Hex byte text: white space and '_' anywhere are ignored, the rest is pairs of hex digits, high
// digit first. False on an odd digit count or any other character; `bytes` is then unspecified.
bool parse_hex_bytes(std::string_view text, std::vector<std::uint8_t>& bytes);

// The manifest words of the encodings and the integer predicates, case-sensitively.
bool parse_value_encoding(std::string_view text, ModValueEncoding& encoding);
bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp& op);
// Bytes an encoded value takes: 1, 2, 4 or 8.
std::uint64_t value_encoding_width(ModValueEncoding encoding);

// A LUI of a register other than $zero followed by an ORI that reads and writes that register,
// both little-endian words at `guard`.
bool linked_lui_ori_pair(const std::uint8_t guard[8]);

// SHA-256 of the bytes as 64 lowercase hex digits.
std::string fingerprint_text(std::string_view bytes);

}  // namespace HalcyneV4
