/*
 * Checks three conversions: a resolution request to an integer render scale, a supersample word to
 * thousandths, and a request value to its label. The first two run from tables in which a row is
 * one call with its expected result. Their loops print the row's text on a failure, so the case
 * can be found.
 */
#include "runtime/host/internal_resolution.h"

#include <gtest/gtest.h>

#include "runtime/host/ir_presets.h"

namespace {

// The expected scales show that a fraction rounds up only after the supersample is applied: 1080 /
// 240 is 4.5, giving 5, yet with 2.0 the result is 9 and not 10. The maximum then cuts it, so 9
// becomes 4 where max is 4. A fixed multiplier takes the supersample only from a plugin: 8x stays
// 8 or becomes 16.
TEST(InternalResolution, ScaleForRequests) {
    struct Case {
        const char* what;
        i32 request, ref, display, max, ss, cap, title;
        int plugin, want;
    } cases[] = {
        {"1080 lines on OpenGL", 1080, 240, 0, 32, 1000, 0, 1, 0, 5},
        {"1080 lines elsewhere", 1080, 240, 0, 4, 1000, 0, 1, 0, 4},
        {"1080 lines, ss 2.0, OpenGL", 1080, 240, 0, 32, 2000, 0, 1, 0, 9},
        {"1080 lines, ss 2.0, software", 1080, 240, 0, 4, 2000, 0, 1, 0, 4},
        {"720 with 720 reference lines", 720, 720, 0, 32, 1000, 0, 1, 0, 1},
        {"720 with 1000 reference lines", 720, 1000, 0, 32, 1000, 0, 1, 0, 1},
        {"reference 0 counts as 240", 720, 0, 0, 32, 1000, 0, 1, 0, 3},
        {"match 2160 capped at 1080", -1, 240, 2160, 32, 1000, 1080, 1, 0, 5},
        {"match 2160 uncapped", -1, 240, 2160, 32, 1000, 0, 1, 0, 9},
        {"match, display unknown", -1, 240, 0, 32, 1000, 0, 1, 0, 1},
        {"match, cap at the reference", -1, 240, 2160, 32, 1000, 240, 1, 0, 1},
        {"auto is match display", -2, 240, 1080, 32, 1000, 0, 1, 0, 5},
        {"8x, ss 2.0 from settings", -108, 240, 0, 32, 2000, 0, 1, 0, 8},
        {"8x, ss 2.0 from a plugin", -108, 240, 0, 32, 2000, 0, 1, 1, 16},
        {"8x on software", -108, 240, 0, 4, 1000, 0, 1, 0, 4},
        {"native with plugin ss 2.5", 1, 240, 0, 4, 2500, 0, 1, 1, 3},
        {"none with plugin ss 1.5, title 3", 0, 240, 0, 32, 1500, 0, 3, 1, 5},
        {"native", 1, 240, 0, 32, 3000, 0, 1, 0, 1},
        {"supersample clamped to 4.0", 480, 240, 0, 32, 9000, 0, 1, 0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_host_enh_render_scale(c.request, c.ref, c.display, c.max, c.ss, c.cap, c.title, c.plugin),
                  c.want)
            << c.what;
    }
}

TEST(InternalResolution, SupersampleWords) {
    struct Case {
        const char* text;
        bool ok;
        i32 milli;
    } cases[] = {{"2", true, 2000},   {"1.5", true, 1500},  {"2.25x", true, 2250}, {"1.2345", true, 1234},
                 {"4X", true, 4000},  {"4.001", false, 0},  {"0.5", false, 0},     {"", false, 0},
                 {"x", false, 0},     {"2.", false, 0},     {"2x2", false, 0},     {"1000", false, 0},
                 {"-2", false, 0},    {".5", false, 0}};
    for (const Case& c : cases) {
        // The result is compared only for accepted words, so the table does not pin what a refused
        // word leaves in v.
        i32 v = -1;
        EXPECT_EQ(psx_parse_supersample(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.milli) << c.text;
        }
    }
}

TEST(InternalResolution, PresetLabels) {
    EXPECT_STREQ(psx_ir_label(-101), "1x (Native)");
    EXPECT_STREQ(psx_ir_label(1), "Native");
    EXPECT_STREQ(psx_ir_label(2160), "4K");
    EXPECT_EQ(psx_ir_label(1000), nullptr);
}

}  // namespace
