/*
 * Compares the option-text parsers with tables of text and expected value, then drives the request
 * store, the live appliers and the plugin line request. The parser tests pass a text and look at
 * the returned number, so they need no set-up. The store tests work on state that outlives a
 * single test, so their fixture clears it before and after each one. They write through the
 * request functions and check a copy of the block, the same way a reader of the requests gets it.
 */
#include "mod_system/plugin/host_enh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "psx_mod_plugin.h"
#include "runtime/host/ir_presets.h"

namespace {

struct HostEnhParseCase {
    const char* text;  // null: the null pointer
    int want;
};

using HostEnhParser = int (*)(const char*);

// The expectations are not fatal, so one wrong row does not hide the rows after it. The parser's
// name and the text go into the message because all tables fail at the same source line. A null
// text is printed as a word, since streaming a null char pointer is not allowed.
void host_enh_expect_table(const char* name, HostEnhParser parse, std::initializer_list<HostEnhParseCase> cases) {
    for (const HostEnhParseCase& c : cases)
        EXPECT_EQ(parse(c.text), c.want) << name << "(" << (c.text ? c.text : "null") << ")";
}

// The rows that differ in case or carry a trailing space must fall to -1: the texts are compared
// whole, with no trimming or folding.
TEST(HostEnhParsers, WordsMatchExactly) {
    host_enh_expect_table("screen_kind", psx_host_enh_parse_screen_kind,
                          {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}, {"CRT", -1}, {"", -1}, {nullptr, -1}});
    host_enh_expect_table("tristate", psx_host_enh_parse_tristate,
                          {{"on", 1}, {"off", 0}, {"On", -1}, {"true", -1}, {"on ", -1}, {nullptr, -1}});
    host_enh_expect_table("smoothing", psx_host_enh_parse_smoothing,
                          {{"smooth", 1}, {"sharp", 0}, {"default", -1}, {nullptr, -1}});
    host_enh_expect_table("dithering", psx_host_enh_parse_dithering,
                          {{"off", 0}, {"native", 1}, {"fine", 2}, {"Fine", -1}, {nullptr, -1}});
    // The value 2 has no word here: xbr gives 3, and the digit "2" is refused because the numbers
    // themselves are not option texts.
    host_enh_expect_table("texture_filter", psx_host_enh_parse_texture_filter,
                          {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}, {"2", -1}, {"XBR", -1}, {nullptr, -1}});
    host_enh_expect_table("fmv_filter", psx_host_enh_parse_fmv_filter,
                          {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}, {"smooth", -1}, {nullptr, -1}});
    // "fxaa_h" guards against prefix matching: it starts with one valid word and is the beginning
    // of another, yet gives -1.
    host_enh_expect_table("post_aa", psx_host_enh_parse_post_aa,
                          {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}, {"FXAA", -1}, {"fxaa_h", -1}, {nullptr, -1}});
}

TEST(HostEnhParsers, WholeNumbersOrTheDefault) {
    // Out-of-range numbers fall back to 50 and are not clamped, so 101 gives 50 and not 100. A
    // leading space or plus sign is accepted, but anything after the digits refuses the text. The
    // 20-digit row is too large for a 64-bit integer and must also end at the default.
    host_enh_expect_table("strength", psx_host_enh_parse_strength,
                          {{"1", 1}, {"100", 100}, {"0", 50}, {"101", 50}, {" 40", 40}, {"+40", 40}, {"40x", 50},
                           {"4.5", 50}, {"99999999999999999999", 50}, {"", 50}, {nullptr, 50}});
    // A number between two steps is not rounded to a neighbour: 75 gives the default 50.
    host_enh_expect_table("rewind_depth", psx_host_enh_parse_rewind_depth,
                          {{"50", 50}, {"100", 100}, {"150", 150}, {"200", 200}, {"75", 50}, {"100 ", 50}, {"", 50},
                           {nullptr, 50}});
    host_enh_expect_table("rewind_interval", psx_host_enh_parse_rewind_interval,
                          {{"1", 1}, {"4", 4}, {"8", 8}, {"12", 12}, {"15", 15}, {"2", 15}, {"", 15}, {nullptr, 15}});
}

TEST(HostEnhParsers, Resolutions) {
    // The multiplier presets are stored as -(100 + factor), so 1x is -101, 32x is -132 and the
    // fallback -104 means 4x. Names of line counts give the positive count. A bare "720" is not a
    // preset name and is refused here, unlike in the minimum below.
    host_enh_expect_table("internal_resolution", psx_host_enh_parse_internal_resolution,
                          {{"default", 0}, {"1x", -101}, {"32x", -132}, {"native", 1}, {"1080p", 1080}, {"4k", 2160},
                           {"display", -1}, {"auto", -2}, {"Auto", -104}, {"1080P", -104}, {"720", -104},
                           {"", -104}, {nullptr, -104}});
    // Typed digits start at 2, so "1" gives 0 while the name "Native" still gives 1. Both ends of
    // the range are tested with their neighbours: 8640 is kept, 8641 gives 0.
    host_enh_expect_table("resolution_min", psx_host_enh_parse_resolution_min,
                          {{"Auto", 0}, {"auto", 0}, {"1080P", 1080}, {"720", 720}, {"2", 2}, {"8640", 8640},
                           {"1", 0}, {"8641", 0}, {"99999999999", 0}, {"4K", 2160}, {"Native", 1}, {"display", -1},
                           {"default", 0}, {"720 ", 0}, {"-720", 0}, {"", 0}, {nullptr, 0}});
    // The range applies to the number as typed, before it becomes thousandths: 4.0005 does not
    // pass as 4000, nor 0.9999 as 1000. "nan" needs its own row because a NaN makes every ordered
    // comparison false, which can slip through a range check.
    host_enh_expect_table("supersample", psx_host_enh_parse_supersample,
                          {{"4", 4000}, {"1", 1000}, {"1.5", 1500}, {"1.25", 1250}, {"3.999", 3999}, {"4.0005", 0}, {"0.5", 0},
                           {"0.9999", 0}, {"2x", 0}, {"nan", 0}, {"default", 0}, {"", 0}, {nullptr, 0}});
}

// The parsers read the host's own preset table: every name gives its row's value.
TEST(HostEnhParsers, PresetsAreTheHosts) {
    for (const PsxIrPreset& p : k_psx_ir_presets) {
        EXPECT_EQ(psx_host_enh_parse_internal_resolution(p.key), p.value) << p.key;
        // "auto" is the one name on which the two parsers differ: -2 as a resolution, 0 as a
        // minimum.
        EXPECT_EQ(psx_host_enh_parse_resolution_min(p.key), std::strcmp(p.key, "auto") == 0 ? 0 : p.value) << p.key;
    }
}

class HostEnhStore : public ::testing::Test {
protected:
    void SetUp() override { psx_host_enh_reset(); }
    void TearDown() override {
        psx_host_enh_reset();
        // The appliers are set apart from the request block, so they are removed by hand; one left
        // installed would break the test that expects 0 without an applier.
        psx_host_enh_set_live_applier(nullptr);
        psx_host_enh_set_resolution_applier(nullptr);
        psx_mod_internal_resolution_reset();
    }
    static PsxHostEnhRequests now() {
        PsxHostEnhRequests r;
        // The filler makes any byte the copy leaves unwritten show up as 0x5A instead of a chance
        // zero.
        std::memset(&r, 0x5A, sizeof r);
        psx_host_enh_requests(&r);
        return r;
    }
};

TEST_F(HostEnhStore, RequestsFillTheirGroupAndResetClearsAll) {
    psx_host_enh_request_crt(2, 1, 70);
    psx_host_enh_request_image_dithering(2);
    psx_host_enh_request_image(1, 3, 0);  // drops the earlier dithering
    psx_host_enh_request_audio();
    psx_host_enh_request_rewind(100, 4);
    psx_host_enh_request_resolution(-104);
    // Comes after the preset and must leave its value alone; both are checked below under the one
    // flag.
    psx_host_enh_request_resolution_options(720, 1500, 2);
    psx_host_enh_request_post(1, 0, 25, 1, "shaders/crt.glsl");
    PsxHostEnhRequests r = now();
    EXPECT_EQ(r.crt.requested, 1);
    EXPECT_EQ(r.crt.screen_kind, 2);
    EXPECT_EQ(r.crt.scanlines, 1);
    EXPECT_EQ(r.crt.strength_pct, 70);
    EXPECT_EQ(r.image.requested, 1);
    EXPECT_EQ(r.image.smoothing, 1);
    EXPECT_EQ(r.image.texture_filter, 3);
    EXPECT_EQ(r.image.fmv_filter, 0);
    EXPECT_EQ(r.image.dithering, -1);
    EXPECT_EQ(r.enhanced_audio_requested, 1);
    EXPECT_EQ(r.rewind.requested, 1);
    EXPECT_EQ(r.rewind.depth, 100);
    EXPECT_EQ(r.rewind.interval, 4);
    EXPECT_EQ(r.resolution.requested, 1);
    EXPECT_EQ(r.resolution.value, -104);
    EXPECT_EQ(r.resolution.dynres_min, 720);
    EXPECT_EQ(r.resolution.ss_milli, 1500);
    EXPECT_EQ(r.resolution.dynres_mode, 2);
    EXPECT_EQ(r.post.requested, 1);
    EXPECT_EQ(r.post.aa_mode, 1);
    EXPECT_EQ(r.post.bloom_on, 0);
    EXPECT_EQ(r.post.bloom_pct, 25);
    EXPECT_EQ(r.post.shader_set, 1);
    EXPECT_STREQ(r.post.shader_path, "shaders/crt.glsl");

    psx_host_enh_request_image_dithering(2);
    EXPECT_EQ(now().image.dithering, 2);
    // 3 is the first value past the accepted ones, and it replaces the 2 stored just before.
    psx_host_enh_request_image_dithering(3);
    EXPECT_EQ(now().image.dithering, -1);

    // Null copies nothing and does not fail.
    psx_host_enh_requests(nullptr);

    psx_host_enh_reset();
    r = now();
    const PsxHostEnhRequests zero{};
    // Comparing bytes also covers the rest of the path buffer behind its terminator, which a
    // string comparison would miss.
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "every flag, field and the path are zero";
}

TEST_F(HostEnhStore, ShaderPathIsCutAndNullIsEmpty) {
    // Longer than the 4095 bytes kept, so the length below also proves that the cut text is
    // terminated.
    const std::string longer(5000, 'p');
    psx_host_enh_request_post(0, 1, 40, 1, longer.c_str());
    PsxHostEnhRequests r = now();
    EXPECT_EQ(std::strlen(r.post.shader_path), 4095u);
    // Follows the long path on purpose: null must empty the stored text, not leave the earlier
    // one.
    psx_host_enh_request_post(0, 1, 40, 0, nullptr);
    r = now();
    EXPECT_STREQ(r.post.shader_path, "");
    EXPECT_EQ(r.post.shader_set, 0);
}

// The appliers are plain function pointers, so the lambdas below cannot capture and share their
// state through globals.
int g_host_enh_look_applied = 0;
int g_host_enh_resolution_answer = 0;

TEST_F(HostEnhStore, AppliersAnswerWhetherTheyRan) {
    EXPECT_EQ(psx_host_enh_apply_live(), 0);
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0);
    g_host_enh_look_applied = 0;
    psx_host_enh_set_live_applier([] { ++g_host_enh_look_applied; });
    psx_host_enh_set_resolution_applier([] { return g_host_enh_resolution_answer; });
    EXPECT_EQ(psx_host_enh_apply_live(), 1);
    EXPECT_EQ(g_host_enh_look_applied, 1);
    g_host_enh_resolution_answer = 0;
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0) << "the applier did not apply it";
    // A nonzero answer is reduced to 1, so the applier's 7 does not reach the caller.
    g_host_enh_resolution_answer = 7;
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 1);
}

TEST_F(HostEnhStore, PluginLineRequest) {
    EXPECT_EQ(psx_mod_internal_resolution_request(), 0u);
    EXPECT_EQ(psx_mod_set_internal_resolution(720), 1);
    EXPECT_EQ(psx_mod_set_internal_resolution(119), 0);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 720u) << "a refused value keeps the request";
    EXPECT_EQ(psx_mod_set_internal_resolution(8193), 0);
    EXPECT_EQ(psx_mod_set_internal_resolution(120), 1);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 120u);
    EXPECT_EQ(psx_mod_set_internal_resolution(8192), 1);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 8192u);
    // Zero lies outside 120..8192 but is accepted, as the way to withdraw a request.
    EXPECT_EQ(psx_mod_set_internal_resolution(0), 1);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 0u);
    psx_mod_set_internal_resolution(1080);
    psx_mod_internal_resolution_reset();
    EXPECT_EQ(psx_mod_internal_resolution_request(), 0u);
}

}  // namespace
