// The session's precision arming: the merge of settings, mod requests and environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_session.h"

namespace {

// Checks how psx_pgxp_session_arm merges the settings, a pending mod request and environment
// variables into one result, and whether that result reaches the live state of the precision
// layer. Cases set variables and requests first and arm afterwards, because arming reads both and
// uses up the mod request. The state outlives a test, so the fixture clears the variables on both
// sides of it and finally arms an all-off settings block.
const char* const kVars[] = {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE",
                             "PSX_PGXP_CULLING"};

class PgxpArming : public ::testing::Test {
protected:
    void SetUp() override { clear_env(); }
    // The variables go first: one left set would override the all-off settings armed below.
    // Tolerance and fallback are set after the arming because arming writes both, giving -1 and 0
    // when their keys are absent.
    void TearDown() override {
        clear_env();
        psx_pgxp_session_reset();
        PsxPgxpSettings off{};
        PsxPgxpArmResult r;
        psx_pgxp_session_arm(&r, &off, nullptr);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
    }
    static void clear_env() {
        for (const char* v : kVars) unsetenv(v);
        psx_env_reset_for_tests();
    }
    static void env(const char* name, const char* value) {
        setenv(name, value, 1);
        psx_env_reset_for_tests();
    }
};

// Each row arms once from a clean session. The expected result lists geometry, texture, CPU mode
// and culling in that order.
TEST_F(PgxpArming, TruthTable) {
    // mod: -1 none, else the request's cpu/cull words; corrections: -1 none, else geo | tex << 1.
    struct Case {
        const char* name;
        u32 geometry, perspective, cpu, mod_only, shared;
        int mod_cpu, mod_cull;
        int corrections;
        const char* env_geo;
        const char* env_cull;
        PsxPgxpArmResult want;
    };
    // A mod's corrections replace the settings: "mod asks for texture only" has geometry set to 1,
    // yet corrections 2 gives geometry 0 and texture 1. Culling also needs geometry, so that row
    // and "environment off" end with culling 0 although the mod asked for it.
    const Case cases[] = {
        {"all off", 0, 0, 0, 0, 0, -1, 0, -1, nullptr, nullptr, {0, 0, 0, 0}},
        {"settings", 1, 1, 1, 0, 0, -1, 0, -1, nullptr, nullptr, {1, 1, 1, 0}},
        {"mod only without a mod", 1, 1, 1, 1, 0, -1, 0, -1, nullptr, nullptr, {0, 0, 0, 0}},
        {"mod only with a mod", 0, 0, 0, 1, 0, 1, 1, -1, nullptr, nullptr, {1, 1, 1, 1}},
        {"mod without options", 0, 0, 0, 0, 0, 0, 0, -1, nullptr, nullptr, {1, 1, 0, 0}},
        {"mod asks for texture only", 1, 0, 0, 0, 0, 0, 1, 2, nullptr, nullptr, {0, 1, 0, 0}},
        {"corrections without the mod request", 0, 0, 0, 0, 0, -1, 0, 3, nullptr, nullptr, {0, 0, 0, 0}},
        {"environment wins", 0, 0, 0, 1, 0, 0, 0, 0, "1", "yes", {1, 0, 0, 1}},
        {"environment off", 1, 1, 0, 0, 0, 1, 1, -1, "0", nullptr, {0, 1, 1, 0}},
        {"shared session never culls", 1, 0, 0, 0, 1, 1, 1, -1, nullptr, "1", {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        clear_env();
        if (c.env_geo) env("PSX_GEOMETRY_CORRECTION", c.env_geo);
        if (c.env_cull) env("PSX_PGXP_CULLING", c.env_cull);
        psx_pgxp_session_reset();
        if (c.mod_cpu >= 0) pgxp_mod_request(1, c.mod_cpu, c.mod_cull);
        // The second argument arrives as 0 or 2, not 0 or 1, so it counts as a truth value:
        // corrections 2 must still give texture 1.
        if (c.corrections >= 0) psx_pgxp_session_request_corrections(c.corrections & 1, c.corrections & 2);
        PsxPgxpSettings s{};
        s.geometry = c.geometry;
        s.perspective = c.perspective;
        s.cpu_mode = c.cpu;
        s.mod_only = c.mod_only;
        s.shared_session = c.shared;
        // Filled with 9, a value no row expects, so a field that arming leaves unwritten fails the
        // comparison.
        PsxPgxpArmResult r{9, 9, 9, 9};
        PsxPgxpArmReport rep{};
        EXPECT_EQ(psx_pgxp_session_arm(&r, &s, &rep), &r);
        EXPECT_EQ(r.geometry, c.want.geometry) << c.name;
        EXPECT_EQ(r.texture, c.want.texture) << c.name;
        EXPECT_EQ(r.cpu_mode, c.want.cpu_mode) << c.name;
        EXPECT_EQ(r.culling, c.want.culling) << c.name;
        // Applied.
        EXPECT_EQ(gte_geometry_correction_enabled(), static_cast<int>(c.want.geometry)) << c.name;
        EXPECT_EQ(gpu_texture_correction_enabled(), static_cast<int>(c.want.texture)) << c.name;
        EXPECT_EQ(pgxp_cpu_mode(), static_cast<int>(c.want.cpu_mode)) << c.name;
        EXPECT_EQ(pgxp_culling(), static_cast<int>(c.want.culling)) << c.name;
        // Either correction alone keeps the layer enabled; "environment wins" has only geometry
        // and "environment off" only texture.
        EXPECT_EQ(pgxp_enabled(), c.want.geometry || c.want.texture ? 1 : 0) << c.name;
        EXPECT_EQ(rep.mod_request, c.mod_cpu >= 0 ? 1 : 0) << c.name;
        // The report gives -1 for an unset variable and otherwise the value read, so "0" stays
        // distinct from absent.
        EXPECT_EQ(rep.env_geometry, c.env_geo ? (c.env_geo[0] == '1') : -1) << c.name;
        EXPECT_EQ(rep.env_perspective, -1) << c.name;
        // The requests are taken: a second arming sees none.
        int cpu, cull;
        EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0) << c.name;
    }
}

TEST_F(PgxpArming, EnvironmentSpellings) {
    struct Case {
        const char* text;
        u32 on;
    };
    // Only the first character counts: words read as text, so even "false" is on.
    const Case cases[] = {{"1", 1},  {"yes", 1}, {"true", 1}, {"On", 1},   {"2", 1},  {"x", 1},   {"0", 0},
                          {"00", 0}, {"", 0},    {"off", 1},  {"false", 1}, {"NO", 1}, {"0x1", 0}, {"0ff", 0}};
    for (const Case& c : cases) {
        env("PSX_PGXP_CPU_MODE", c.text);
        PsxPgxpSettings s{};
        s.cpu_mode = c.on ? 0 : 1;  // the override must beat the setting either way
        PsxPgxpArmResult r;
        psx_pgxp_session_arm(&r, &s, nullptr);
        EXPECT_EQ(r.cpu_mode, c.on) << "'" << c.text << "'";
    }
}

TEST_F(PgxpArming, AppliesToleranceFallbackAndPreserveProjection) {
    PsxPgxpSettings s{};
    s.tolerance = 0.75f;
    s.position_fallback = 1;
    s.preserve_projection = 1;
    PsxPgxpArmResult r;
    psx_pgxp_session_arm(&r, &s, nullptr);
    EXPECT_EQ(pgxp_tolerance(), -1.0f) << "an absent key turns the tolerance test off";
    EXPECT_EQ(pgxp_position_fallback(), 0);
    EXPECT_EQ(pgxp_preserve_projection(), 1);
    s.tolerance_set = 1;
    s.position_fallback_set = 1;
    // The values were already in the struct at the first arming but were ignored until their _set
    // flags became 1. The projection setting has no such flag and took effect at once.
    psx_pgxp_session_arm(&r, &s, nullptr);
    EXPECT_EQ(pgxp_tolerance(), 0.75f);
    EXPECT_EQ(pgxp_position_fallback(), 1);
    pgxp_set_preserve_projection(0);
}

}  // namespace
