/*
 * Runs preset words and line counts through the parser and pins the first and last rows of the
 * preset table.
 */
#include "runtime/host/ir_presets.h"

#include <gtest/gtest.h>

TEST(IrPresets, WordsAndLineCounts) {
    struct Case {
        const char* text;
        bool ok;
        i32 value;
    };
    const Case cases[] = {
        {"1080P", true, 1080}, {"4K", true, 2160},   {"Display", true, -1}, {"2x", true, -102},
        {"32X", true, -132},   {"native", true, 1},  {"auto", true, -2},    {"1080", true, 1080},
        {"8640", true, 8640},  {"2", true, 2},       {"0", false, 0},       {"1", false, 0},
        {"8641", false, 0},    {"99999999999", false, 0}, {"720x", false, 0}, {"", false, 0},
        {"33x", false, 0},     {"-5", false, 0},
    };
    for (const Case& c : cases) {
        // 12345 lies outside the values the parser can give, so finding it again after a refusal
        // proves that the output was left untouched.
        i32 v = 12345;
        EXPECT_EQ(psx_ir_parse(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
    }
    EXPECT_STREQ(k_psx_ir_presets[0].label, "1x (Native)");
    EXPECT_EQ(k_psx_ir_presets[40].value, -2);
}
