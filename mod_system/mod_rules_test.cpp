/*
 * Checks the catalog's text and number rules against tables of inputs and expected answers. Each
 * test builds its own table and loops over it with non-fatal expectations, printing the failing
 * input, so one run shows every wrong row. The tests share no state beyond a small helper that
 * builds options, and can run in any order. Many rows sit in pairs on both sides of a limit, so
 * moving a limit by one breaks at least one of them.
 */
#include "mod_system/mod_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace HalcyneV4 {
namespace {

// The lengths 96 and 97 pin the size limit from both sides. "a..b" and "-a" record that only a dot
// at either end is barred, and the last row that a letter outside ASCII is refused byte by byte.
TEST(ModRules, ValidId) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"a", true},
        {std::string(96, 'a'), true},
        {std::string(97, 'a'), false},
        {"", false},
        {".a", false},
        {"a.", false},
        {"A", false},
        {"a b", false},
        {"a/b", false},
        {"a..b", true},
        {"-a", true},
        {"_", true},
        {"mod-1.2_x", true},
        {"caf\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_id(c.text), c.valid) << "'" << c.text << "'";
}

TEST(ModRules, ChannelNames) {
    for (ModChannel c : {ModChannel::stable, ModChannel::experimental, ModChannel::developer}) {
        // Starts from a channel other than the expected one, so a parser that returned true
        // without writing its output would be caught.
        ModChannel back = c == ModChannel::stable ? ModChannel::developer : ModChannel::stable;
        // Fatal on purpose: comparing `back` means nothing once the name has failed to parse.
        ASSERT_TRUE(mod_channel_from_name(mod_channel_name(c), back));
        EXPECT_EQ(back, c);
    }
    // The value 7 matches neither named case of the switch and shows that the fallback name is
    // used.
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
    for (const char* bad : {"Stable", "EXPERIMENTAL", "dev", "", "stable "}) {
        // Begins as a channel that is not the enumeration's usual fallback, so resetting the
        // output on failure would show up below.
        ModChannel untouched = ModChannel::experimental;
        EXPECT_FALSE(mod_channel_from_name(bad, untouched)) << bad;
        EXPECT_EQ(untouched, ModChannel::experimental) << bad;
    }
}

// The rows cover the largest int64 and the number just above it, one trailing dot against two, and
// a plus sign inside a prerelease against one after the patch number. The first of each pair is
// accepted and the second refused.
TEST(ModRules, ParseSemver) {
    const struct {
        const char* text;
        bool valid;
        std::int64_t major, minor, patch;
        const char* prerelease;
    } cases[] = {
        {"1.2.3", true, 1, 2, 3, ""},
        {"1.2.3-beta.1", true, 1, 2, 3, "beta.1"},
        {"1.2.3-", true, 1, 2, 3, ""},
        {"1.2.3-a-b+c", true, 1, 2, 3, "a-b+c"},
        {"01.2.3", true, 1, 2, 3, ""},
        {"1.2.3.", true, 1, 2, 3, ""},
        {"9223372036854775807.0.0", true, std::numeric_limits<std::int64_t>::max(), 0, 0, ""},
        {"9223372036854775808.0.0", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1..3", false, 0, 0, 0, ""},
        {"x1.2.3", false, 0, 0, 0, ""},
        {"1.2.3+build", false, 0, 0, 0, ""},
        {"1.2.-3", false, 0, 0, 0, ""},
        {"1.2.3..", false, 0, 0, 0, ""},
        {" 1.2.3", false, 0, 0, 0, ""},
        {"+1.2.3", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const SemanticVersion v = parse_semver(c.text);
        EXPECT_EQ(v.valid, c.valid) << c.text;
        // The numbers in a refused row are placeholders. parse_semver may leave parts filled in,
        // as with "1.2", so comparing them would test something it does not promise.
        if (!c.valid || !v.valid) continue;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
    }
}

// Several rows guard against plain text comparison of the numbers: as text, "1.10.0" would come
// before "1.9.0" and "2.0.0" after "10.0.0".
TEST(ModRules, CompareSemver) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10.0", "1.9.0", 1},
        {"1.0.0-rc", "1.0.0", -1},
        {"1.0.0", "1.0.0-rc", 1},
        {"1.0.0-alpha.10", "1.0.0-alpha.9", -1},  // prereleases order as text
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},     // a prefix is smaller
        {"abc", "1.0.0", 1},                      // not a version: text order
        {"1.0.0", "abc", -1},
        {"007.1.1", "7.1.1", 0},
        {"1.2.3.", "1.2.3", 0},
        {"2.0.0", "10.0.0", -1},
        {"1.0.0-", "1.0.0", 0},  // an empty prerelease is none
        {"1.0.0-\xC3\xA9", "1.0.0-z", 1},  // bytes compare unsigned
    };
    for (const auto& c : cases) {
        const int r = compare_semver(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is part of the contract.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// Covers each operator at or near equality. The rows with 1.4.0 on both sides separate "<=" from
// "<" and ">" from ">=". "^1.0.0-rc" accepts the release 1.0.0, while "^1.0.0" refuses the
// prerelease that sorts below it.
TEST(ModRules, VersionSatisfies) {
    const struct {
        const char* version;
        const char* requirement;
        bool met;
    } cases[] = {
        {"1.4.0", ">=1.2.0", true},
        {"1.4.0", "^1.0.0", true},
        {"1.4.0", "1.4.0", true},
        {"1.4.0", "^2.0.0", false},
        {"1.4.0", "<1.4.0", false},
        {"1.4.0", ">=x1.0.0", false},  // the operand is text, and '1' orders before 'x'
        {"0.9.0", "^0.2.0", true},
        {"1.4.0", "", true},
        {"whatever", "*", true},
        {"1.4.0", "<=1.4.0", true},
        {"1.4.0", ">1.4.0", false},
        {"1.4.1", ">1.4.0", true},
        {"1.3.9", "<1.4.0", true},
        {"1.0.0", "^1.0.0-rc", true},
        {"1.0.0-rc", "^1.0.0", false},
        {"x", "^1.0.0", false},  // "^" needs both to be versions
        {"1.4.0", "= 1.4.0", false},
        {"1.4.0", ">= 1.2.0", true},  // the operand is not trimmed: " 1.2.0" is text and ' ' < '1'
        {"1.4.0", "1.4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_satisfies(c.version, c.requirement), c.met) << c.version << " " << c.requirement;
    }
}

// Both ends of the signed range are paired with the number just beyond. "05" and "-0" are numbers
// that from_chars accepts, so those rows test the comparison with the canonical text.
TEST(ModRules, CanonicalInt64) {
    const struct {
        const char* text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"-5", true, -5},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"+5", false, 0},
        {"05", false, 0},
        {"-0", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 42, so a success that leaves the output unwritten fails the value check.
        std::int64_t v = 42;
        EXPECT_EQ(parse_canonical_int64(c.text, v), c.ok) << c.text;
        // On a refused text the output may or may not have been written, so it is compared only
        // after success.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Sets just the fields that the numeric checks read. The step defaults to 1 so that types which
// ignore it need not mention it.
ModOption option_of(ModOptionType type, std::int64_t min, std::int64_t max, std::int64_t step = 1) {
    ModOption o;
    o.type = type;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

TEST(ModRules, OptionValues) {
    // A negative min with step 5 shows that steps are counted from min: -5 is offset 5 and valid,
    // while 3 is offset 13 and not.
    ModOption integer = option_of(ModOptionType::integer, -10, 10, 5);
    // A zero step makes every value invalid, even min itself, and must be refused before the
    // remainder is taken, since dividing by zero is undefined.
    ModOption no_step = option_of(ModOptionType::integer, 0, 10, 0);
    // Spans the whole int64 range, so the offset of the largest value is 2^64 - 1. That is
    // divisible by 3, which makes the top value valid, and the one below it leaves remainder 2.
    ModOption wide = option_of(ModOptionType::integer, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), 3);
    ModOption decimal = option_of(ModOptionType::decimal, 0, 2);
    // Differs from `decimal` only in its default, so the two rows with the text "default" isolate
    // that rule.
    ModOption decimal_default = decimal;
    decimal_default.default_value = "default";
    ModOption binding = option_of(ModOptionType::binding, 0, 0);
    // Copies the binding option and changes one flag, so "wheel:up" is refused for one and
    // accepted for the other for that reason alone.
    ModOption wheel = binding;
    wheel.allow_wheel = true;
    ModOption boolean = option_of(ModOptionType::boolean, 0, 0);
    ModOption choice = option_of(ModOptionType::choice, 0, 0);
    // The second choice has an empty value, so an empty text is valid here although the other
    // types refuse it. "Fast" is only a label and is refused as a value.
    choice.choices = {{"fast", "Fast"}, {"", "Off"}};

    // Rows point at the options above, which must therefore outlive the table. The text is a
    // std::string because one row holds a NUL byte that a C string would cut off.
    const struct {
        const ModOption* option;
        std::string text;
        bool valid;
    } cases[] = {
        {&integer, "-10", true},
        {&integer, "-5", true},
        {&integer, "0", true},
        {&integer, "10", true},
        {&integer, "3", false},
        {&integer, "15", false},
        {&integer, "+5", false},
        {&no_step, "0", false},
        // The offset from min is taken unsigned: no overflow across the whole range.
        {&wide, "-9223372036854775808", true},
        {&wide, "9223372036854775806", false},
        {&wide, "9223372036854775807", true},
        {&decimal, "1.5", true},
        {&decimal, "2", true},
        {&decimal, "0.25", true},
        {&decimal, "1e0", true},
        {&decimal, "1.", true},
        {&decimal, "0x1p1", true},
        {&decimal, "0x1.8", true},
        {&decimal, "0x1p2", false},
        {&decimal, "2.5", false},
        {&decimal, ".5", false},
        {&decimal, "-1", false},
        {&decimal, "1.5x", false},
        {&decimal, "1e", false},
        {&decimal, "0x", false},
        {&decimal, "1e999", false},
        {&decimal, "1" + std::string(31, '0'), false},             // 32 bytes, past max
        {&decimal, "0." + std::string(30, '0'), true},             // 32 bytes
        {&decimal, "0." + std::string(31, '0'), false},            // 33 bytes
        {&decimal, std::string("1\0", 2), false},
        {&decimal, "default", false},
        {&decimal_default, "default", true},
        {&binding, "none", true},
        {&binding, "key:1", true},
        {&binding, "key:511,mouse:5", true},
        {&binding, "none,key:4,mouse:1", true},
        {&binding, "key:1,key:1", true},
        {&binding, "key:0", false},
        {&binding, "key:512", false},
        {&binding, "key:007", false},
        {&binding, "mouse:6", false},
        {&binding, "wheel:up", false},
        {&binding, "key:1,", false},
        {&binding, ",key:1", false},
        {&binding, "key:1,,key:2", false},
        {&binding, "KEY:1", false},
        {&binding, "key: 1", false},
        {&binding, "none,none,none,none", false},
        {&binding, "", false},
        {&wheel, "wheel:up,wheel:down", true},
        {&wheel, "wheel:left", false},
        {&boolean, "true", true},
        {&boolean, "false", true},
        {&boolean, "True", false},
        {&boolean, "1", false},
        {&choice, "fast", true},
        {&choice, "", true},
        {&choice, "Fast", false},
    };
    for (const auto& c : cases) {
        // The type is printed with the text because the same text appears under several options
        // with different answers.
        EXPECT_EQ(valid_option_value(*c.option, c.text), c.valid)
            << "type " << static_cast<int>(c.option->type) << " '" << c.text << "'";
    }
}

// The limits of each encoding are tried from both sides, with addends that move a range in or out:
// -5 to 10 plus 5 becomes 0 to 15 and fits u8, while 0 to 255 plus 1 reaches 256 and does not.
TEST(ModRules, RangeFitsEncoding) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    // The last row complements the two overflowing ones: top - 1 plus 1 is exactly the largest
    // int64, so the overflow checks let it through and the size of the encoding has to refuse it.
    const struct {
        std::int64_t min, max;
        ModValueEncoding encoding;
        std::int64_t addend;
        bool fits;
    } cases[] = {
        {0, 255, ModValueEncoding::u8, 0, true},
        {0, 255, ModValueEncoding::u8, 1, false},
        {1, 300, ModValueEncoding::u8, -1, false},
        {1, 300, ModValueEncoding::u16le, -1, true},
        {-1, 0, ModValueEncoding::u8, 0, false},
        {-1, 0, ModValueEncoding::u32le, 0, false},
        {-1, 0, ModValueEncoding::mips_lui_ori_u32, 0, false},
        {0, 65535, ModValueEncoding::u16le, 0, true},
        {0, 65536, ModValueEncoding::u16le, 0, false},
        {0, 4294967295, ModValueEncoding::u32le, 0, true},
        {0, 4294967295, ModValueEncoding::mips_lui_ori_u32, 0, true},
        {0, 4294967296, ModValueEncoding::mips_lui_ori_u32, 0, false},
        {-5, 10, ModValueEncoding::u8, 5, true},
        {0, top, ModValueEncoding::u32le, 1, false},        // the shift overflows
        {bottom, 0, ModValueEncoding::u32le, -1, false},    // so does this one
        {top - 1, top - 1, ModValueEncoding::u32le, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(option_range_fits_encoding(c.min, c.max, c.encoding, c.addend), c.fits)
            << c.min << ".." << c.max << " enc " << static_cast<int>(c.encoding) << " + " << c.addend;
    }
}

}  // namespace
}  // namespace HalcyneV4
