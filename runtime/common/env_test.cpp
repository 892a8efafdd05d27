/*
 * Checks flag parsing, the read-once cache, the fresh read and the setter against the real process
 * environment. Tests that touch variables clear the cache at both ends, so an entry left by one
 * cannot decide the result of another. Plain setenv plays the change the cache does not notice,
 * while psx_env_set must update both sides.
 */
#include "runtime/common/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The parser gets literal text here, so neither the environment nor the cache takes part.
TEST(Env, FlagRules) {
    struct Case {
        const char* text;
        PsxEnvRule rule;
        int want;
    };
    const Case cases[] = {
        {"1", PsxEnvRule::LeadingOne, 1},   {"1yes", PsxEnvRule::LeadingOne, 1},
        {"0", PsxEnvRule::LeadingOne, 0},   {"on", PsxEnvRule::LeadingOne, -1},
        {"", PsxEnvRule::LeadingOne, -1},   {"off", PsxEnvRule::Words, 0},
        {"FALSE", PsxEnvRule::Words, 0},    {"0", PsxEnvRule::Words, 0},
        {"On", PsxEnvRule::Words, 1},       {"maybe", PsxEnvRule::Words, -1},
        {"0", PsxEnvRule::NotZero, 0},      {"0yes", PsxEnvRule::NotZero, 0},
        {"off", PsxEnvRule::NotZero, 1},    {" 0", PsxEnvRule::NotZero, 1},
        {"", PsxEnvRule::NotZero, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(psx_env_parse_flag(c.text, c.rule), c.want) << c.text;
    // The first name is not in the rule table and so shows the default; the second is listed.
    EXPECT_EQ(psx_env_rule("PSX_FORCE_INTERP"), PsxEnvRule::LeadingOne);
    EXPECT_EQ(psx_env_rule("PSX_HEADLESS"), PsxEnvRule::NotZero);
}

TEST(Env, ReadOnceAndCached) {
    psx_env_reset_for_tests();
    ::setenv("HALCYNE_TEST_SWITCH", "1", 1);
    ::setenv("HALCYNE_TEST_NUMBER", "0x40", 1);
    EXPECT_TRUE(psx_env_flag("HALCYNE_TEST_SWITCH", false));
    // 0x40 is 4 * 16 = 64; a result of 7 would mean the prefix was not understood.
    EXPECT_EQ(psx_env_int("HALCYNE_TEST_NUMBER", 7), 64);
    ::setenv("HALCYNE_TEST_SWITCH", "0", 1);
    EXPECT_TRUE(psx_env_flag("HALCYNE_TEST_SWITCH", false));  // still the first reading
    ::unsetenv("HALCYNE_TEST_UNSET");
    EXPECT_FALSE(psx_env_flag("HALCYNE_TEST_UNSET", false));
    EXPECT_EQ(psx_env_str("HALCYNE_TEST_UNSET"), nullptr);
    ::setenv("HALCYNE_TEST_BAD", "12abc", 1);
    // strtoll stops after 12, and the leftover "abc" rejects the number as a whole.
    EXPECT_EQ(psx_env_int("HALCYNE_TEST_BAD", 5), 5);
    // A leading zero is a decimal digit, not an octal prefix.
    ::setenv("HALCYNE_TEST_ZEROS", "010", 1);
    ::setenv("HALCYNE_TEST_EIGHT", "08", 1);
    // A base guessed from the leading zero would turn "010" into 8 and stop at the second digit of
    // "08".
    EXPECT_EQ(psx_env_int("HALCYNE_TEST_ZEROS", 5), 10);
    EXPECT_EQ(psx_env_int("HALCYNE_TEST_EIGHT", 5), 8);
    psx_env_reset_for_tests();
    // With the cache cleared, the "0" set earlier is read at last. The fallback is true, so a
    // false result can only come from the text.
    EXPECT_FALSE(psx_env_flag("HALCYNE_TEST_SWITCH", true));
}

TEST(Env, FreshReadSeesEveryChangeAndCutsToTheBuffer) {
    psx_env_reset_for_tests();
    ::setenv("HALCYNE_TEST_FRESH", "1", 1);
    EXPECT_STREQ(psx_env_str("HALCYNE_TEST_FRESH"), "1");  // cached from here on
    // Filled with non-zero bytes so that a missing terminator would show in the comparisons.
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(psx_env_str_fresh("HALCYNE_TEST_FRESH", buf, sizeof buf));
    EXPECT_STREQ(buf, "1");
    ::setenv("HALCYNE_TEST_FRESH", "0long", 1);
    EXPECT_TRUE(psx_env_str_fresh("HALCYNE_TEST_FRESH", buf, sizeof buf));
    EXPECT_STREQ(buf, "0lo") << "cut to the buffer, terminated";
    EXPECT_STREQ(psx_env_str("HALCYNE_TEST_FRESH"), "1") << "the cached reading is left alone";
    ::unsetenv("HALCYNE_TEST_FRESH");
    EXPECT_FALSE(psx_env_str_fresh("HALCYNE_TEST_FRESH", buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    // A null buffer of size 0 asks only whether the variable is set.
    EXPECT_FALSE(psx_env_str_fresh("HALCYNE_TEST_FRESH", nullptr, 0));
    psx_env_reset_for_tests();
}

TEST(Env, SetReachesTheCacheAndTheProcessEnvironment) {
    psx_env_reset_for_tests();
    ::setenv("HALCYNE_TEST_SET", "0", 1);
    // This reading has to come first: without a cached "0", the check after psx_env_set would pass
    // even if the setter left the cache alone.
    EXPECT_FALSE(psx_env_flag("HALCYNE_TEST_SET", true));  // cached as off
    ASSERT_TRUE(psx_env_set("HALCYNE_TEST_SET", "1"));
    EXPECT_TRUE(psx_env_flag("HALCYNE_TEST_SET", false)) << "the cache follows the new text";
    EXPECT_STREQ(std::getenv("HALCYNE_TEST_SET"), "1") << "a child process sees it too";
    ::unsetenv("HALCYNE_TEST_SET_NEW");
    ASSERT_TRUE(psx_env_set("HALCYNE_TEST_SET_NEW", "1080p"));
    EXPECT_STREQ(psx_env_str("HALCYNE_TEST_SET_NEW"), "1080p");
    EXPECT_FALSE(psx_env_set("", "1"));
    EXPECT_FALSE(psx_env_set("A=B", "1"));
    EXPECT_FALSE(psx_env_set("HALCYNE_TEST_SET", nullptr));
    // The refused null value must leave the earlier "1" in place.
    EXPECT_STREQ(psx_env_str("HALCYNE_TEST_SET"), "1");
    ::unsetenv("HALCYNE_TEST_SET");
    ::unsetenv("HALCYNE_TEST_SET_NEW");
    psx_env_reset_for_tests();
}
