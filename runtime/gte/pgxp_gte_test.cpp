// The GTE side of the precision layer and the GPU's vertex questions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"

namespace {

// Plants known shadows in the precision layer and compares what its queries answer. A shadow holds
// 16.16 coordinates beside the native word they belong to, and it counts only while its generation
// is current and that word matches. The first tests seed memory shadows and ask for vertices and
// words. The later ones mostly fill GTE register shadows, run a record, a push or a command, and
// read back scalars, positions or projection records. The layer's settings are global, so the
// fixture sets them before each test and again afterwards.
constexpr u32 kAddr = 0x80010000u;

// Both halves go through u16 so that a negative x cannot spread its sign bits into y: xy(-16, 20)
// is 0x0014FFF0.
u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }
// Converts to 16.16 and cuts the rest toward zero: fx(10.5) is 688128. Seeds and expected values
// share this conversion, so 10.4, which 16.16 cannot hold exactly, still compares equal.
i32 fx(double v) { return static_cast<i32>(v * 65536.0); }
u32 gen() { return pgxp_test_generation(); }
// The slot is dereferenced unchecked, so the address must be one that has a shadow.
PGXPValue& mem(u32 address) { return *pgxp_memory_slot(address, nullptr); }
bool scalar_live(const PGXPScalar* s) { return s->generation == gen(); }

// Plants a live shadow directly instead of through a store, so a test can pair a word with
// coordinates that do not fit it. z is stored even when flags lacks the depth bit, which lets a
// test show that it is then ignored.
void seed(u32 address, u32 w, i32 x, i32 y, u16 flags, u16 z = 0) {
    PGXPValue& s = mem(address);
    s = {};
    s.x = x;
    s.y = y;
    s.z = z;
    s.flags = flags;
    s.value = w;
    s.generation = gen();
}

class PgxpGte : public ::testing::Test {
protected:
    // The fallback is off so that a rejected shadow shows as answer 0 and is not hidden by a
    // cached position. Tolerance -1 leaves the distance limit to the tests that set one. The
    // invalidation keeps shadows of an earlier test from being live.
    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
        pgxp_set_preserve_projection(0);
        pgxp_set_projection_tracking(0);
        pgxp_set_position_fallback(0);
        pgxp_set_tolerance(-1.0f);
        pgxp_invalidate_all();
        ASSERT_TRUE(pgxp_active());
    }
    // Leaves the layer disabled with tolerance 0.5 and the fallback on, which are not the values
    // SetUp chose. Geometry correction is switched off as well because a test here turns it on.
    void TearDown() override {
        pgxp_set_cpu_mode(0);
        pgxp_set_projection_tracking(0);
        pgxp_set_preserve_projection(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        gte_geometry_correction_set(0);
        pgxp_set_enabled(0);
    }
    static PGXPStats stats() {
        PGXPStats s;
        pgxp_get_stats(&s);
        return s;
    }
};

// Source 2 means the shadow answered, 0 the native fallback. In the first row the low half 0x0FF0
// is 4080 but its low 11 bits read as -16, so the shadow moves by 4096 and 4080.5 becomes -15.5.
// Slack stretches the 0.5 limit far enough for 1.4 but not for 1.6. With tolerance -1 the whole
// part must still match: 10.9 passes for 10, 11.1 does not.
TEST_F(PgxpGte, PreciseVertexCases) {
    struct Case {
        const char* name;
        u32 word;
        double sx, sy;
        u16 flags;
        float tolerance;
        int gx, gy;
        int source;
        double want_x;  // when accepted
    };
    constexpr u16 XY = PGXP_FLAG_X | PGXP_FLAG_Y;
    const Case cases[] = {
        {"stray bits re-based", 0x00140FF0u, 4080.5, 20.0, XY, -1.0f, -16, 20, 2, -15.5},
        {"no stray bits: not re-based", 0x001407F0u, 2032.5, 20.0, XY, -1.0f, -16, 20, 0, 0},
        {"tolerance 0.5, 0.4 away", xy(10, 20), 10.4, 20.0, XY, 0.5f, 10, 20, 2, 10.4},
        {"tolerance 0.5, 0.6 away", xy(10, 20), 10.6, 20.0, XY, 0.5f, 10, 20, 0, 0},
        {"slack, 1.4 away", xy(10, 20), 11.4, 20.0, XY | PGXP_FLAG_X_SLACK, 0.5f, 10, 20, 2, 11.4},
        {"slack, 1.6 away", xy(10, 20), 11.6, 20.0, XY | PGXP_FLAG_X_SLACK, 0.5f, 10, 20, 0, 0},
        {"tolerance off: consistency only", xy(10, 20), 10.9, 20.9, XY, -1.0f, 10, 20, 2, 10.9},
        {"integer part differs", xy(10, 20), 11.1, 20.0, XY, -1.0f, 10, 20, 0, 0},
        {"only x valid", xy(10, 20), 10.5, 20.0, PGXP_FLAG_X, -1.0f, 10, 20, 0, 0},
    };
    for (const Case& c : cases) {
        pgxp_set_tolerance(c.tolerance);
        seed(kAddr, c.word, fx(c.sx), fx(c.sy), c.flags, 300);
        // None of the rows expects 1, so a checked output that the call never writes fails.
        i32 x = 1, y = 1;
        u16 z = 1;
        const int r = pgxp_get_precise_vertex(kAddr, c.word, c.gx, c.gy, &x, &y, &z);
        EXPECT_EQ(r, c.source) << c.name;
        // The probe has to reach the same verdict as the full lookup, although it hands out no
        // coordinates.
        EXPECT_EQ(pgxp_probe_precise_vertex(kAddr, c.word, c.gx, c.gy), c.source) << c.name;
        if (c.source) {
            EXPECT_EQ(x, fx(c.want_x)) << c.name;
            // The seed stored z 300, but without the depth bit it must not be handed out.
            EXPECT_EQ(z, 0) << c.name << ": no depth flag";
        } else {
            EXPECT_EQ(x, c.gx * 65536) << c.name;
            EXPECT_EQ(y, c.gy * 65536) << c.name;
        }
    }
}

// 10.75 lies 0.75 from the native 10, beyond the 0.5 limit, so the position falls back. The depth
// does not hang on that distance: flags 0x07 include the depth bit, and 500 still comes back.
TEST_F(PgxpGte, ToleranceRejectionKeepsTheDepthAndCounts) {
    pgxp_set_tolerance(0.5f);
    const u32 w = xy(10, 20);
    seed(kAddr, w, fx(10.75), fx(20), 0x07, 500);
    const PGXPStats before = stats();
    i32 x, y;
    u16 z = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(kAddr, w, 10, 20, &x, &y, &z), 0);
    EXPECT_EQ(x, 10 << 16);
    EXPECT_EQ(z, 500);
    const PGXPStats after = stats();
    // Counters are compared as differences because the fixture does not reset them.
    EXPECT_EQ(after.tolerance_rejects - before.tolerance_rejects, 1u);
    EXPECT_EQ(after.tolerance_rejects_with_depth - before.tolerance_rejects_with_depth, 1u);
    EXPECT_EQ(after.vertex_native - before.vertex_native, 1u);
    // The probe changes no counter.
    pgxp_probe_precise_vertex(kAddr, w, 10, 20);
    EXPECT_EQ(stats().vertex_lookups, after.vertex_lookups);
}

// The shadow is live but belongs to x 31, not 30, which counts as a live mismatch. Once the cache
// is allowed and holds a position for the word, the same query answers 1. An address without a
// shadow does too, because the cache is asked by word and not by address.
TEST_F(PgxpGte, MismatchAndUnknownAddressFallBackToTheCache) {
    const u32 w = xy(30, 40);
    seed(kAddr, xy(31, 40), fx(31.5), fx(40), 0x03);
    const PGXPStats before = stats();
    i32 x, y;
    u16 z;
    EXPECT_EQ(pgxp_get_precise_vertex(kAddr, w, 30, 40, &x, &y, &z), 0);
    EXPECT_EQ(stats().vertex_live_mismatch - before.vertex_live_mismatch, 1u);

    pgxp_set_position_fallback(1);
    gte_geometry_correction_set(1);
    ASSERT_TRUE(pgxp_enabled());
    gte_geometry_correction_note(w, fx(30.25), fx(40.5));
    EXPECT_EQ(pgxp_get_precise_vertex(kAddr, w, 30, 40, &x, &y, &z), 1) << "mismatch, then the cache";
    EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, w, 30, 40, &x, &y, &z), 1);
    EXPECT_EQ(x, fx(30.25));
    EXPECT_EQ(y, fx(40.5));
    EXPECT_EQ(z, 0);
    pgxp_set_position_fallback(0);
    EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, w, 30, 40, &x, &y, &z), 0);
}

// The reasons form a ladder: 1 is no live shadow, 2 a live one for another word, 3 the right word
// without both coordinates, 4 both coordinates without a depth.
TEST_F(PgxpGte, PreciseWordLoadReasons) {
    struct Case {
        const char* name;
        bool seeded, is_live;
        u32 value;
        u16 flags, z;
        int answer;
        u8 reason;  // 0: none logged
    };
    const u32 w = xy(50, 60);
    const Case cases[] = {
        {"no shadow", false, false, w, 0, 0, 0, 1},
        {"stale shadow", true, false, w, 0x07, 9, 0, 1},
        {"other word", true, true, xy(51, 60), 0x07, 9, 0, 2},
        {"x only", true, true, w, 0x01, 9, 0, 3},
        {"no depth", true, true, w, 0x03, 0, 0, 4},
        {"with depth", true, true, w, 0x07, 9, 1, 0},
    };
    for (const Case& c : cases) {
        const u32 address = 0x80020000u;
        if (c.seeded) {
            seed(address, c.value, fx(50.5), fx(60.5), c.flags, c.z);
            // Word and flags stay right, so the old generation alone has to reject this shadow.
            if (!c.is_live) mem(address).generation = 0;
        } else {
            pgxp_invalidate_word(address);
            mem(address) = {};
        }
        const u64 misses = pgxp_word_miss_ring(nullptr, nullptr);
        i32 x = 0, y = 0;
        u16 z = 0;
        u32 flags = 0;
        EXPECT_EQ(pgxp_load_precise_word(address, w, &x, &y, &z, &flags), c.answer) << c.name;
        const PGXPWordMiss* ring;
        u32 cap;
        const u64 n = pgxp_word_miss_ring(&ring, &cap);
        if (c.reason) {
            ASSERT_EQ(n, misses + 1) << c.name;
            // n is a running count, so the newest entry sits at (n - 1) % cap; with a cap of 8 and
            // n at 9 that would be slot 0.
            EXPECT_EQ(ring[(n - 1) % cap].reason, c.reason) << c.name;
            EXPECT_EQ(ring[(n - 1) % cap].address, address) << c.name;
        } else {
            EXPECT_EQ(n, misses) << c.name;
        }
        if (c.reason == 4 || c.reason == 0) {
            EXPECT_EQ(x, fx(50.5)) << c.name << ": x and y come back even without a depth";
            EXPECT_EQ(flags, c.flags) << c.name;
        }
    }
    // Address without any shadow set.
    EXPECT_EQ(pgxp_load_precise_word(0x1F801000u, w, nullptr, nullptr, nullptr), 0);
    pgxp_set_enabled(0);
    const u64 loads = stats().word_loads_precise;
    EXPECT_EQ(pgxp_load_precise_word(0x80020000u, w, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(stats().word_loads_precise, loads) << "nothing asked while the layer is off";
}

// 70000 does not fit the 16-bit z, which is held at 0xFFFF, so the true depth lives in the third
// float of the projection bytes, at offset 8. An answer of 0 means there is none to give: with the
// mode off, for another word, or with bit 0x40 cleared.
TEST_F(PgxpGte, UnclampedDepthNeedsPreserveProjectionAndBothFlags) {
    const u32 w = xy(1, 2);
    seed(kAddr, w, fx(1), fx(2), 0x47, 0xFFFF);
    const float depth = 70000.0f;
    std::memcpy(mem(kAddr).projection + 8, &depth, 4);
    EXPECT_EQ(pgxp_get_unclamped_depth(kAddr, w), 0.0f);
    pgxp_set_preserve_projection(1);
    EXPECT_EQ(pgxp_get_unclamped_depth(kAddr, w), 70000.0f);
    EXPECT_EQ(pgxp_get_unclamped_depth(kAddr, xy(1, 3)), 0.0f);
    mem(kAddr).flags = 0x07;
    EXPECT_EQ(pgxp_get_unclamped_depth(kAddr, w), 0.0f);
}

// Builds a transform that leaves the vector unchanged: 0x1000 is 1.0 with 12 fraction bits, so 10
// * 0x1000 >> 12 is 10 again in MAC and IR. The translation stays zero; a test that sets one has
// to update mac and ir to match.
PGXPMvmva identity_record(u32 mx, u32 v, u32 cv, i16 a, i16 b, i16 c) {
    PGXPMvmva r{};
    r.mx = mx;
    r.v = v;
    r.cv = cv;
    r.sf = 12;
    r.m[0] = r.m[4] = r.m[8] = 0x1000;
    r.vec[0] = a;
    r.vec[1] = b;
    r.vec[2] = c;
    for (int k = 0; k < 3; ++k) r.mac[k] = r.ir[k] = static_cast<u32>(static_cast<i32>(r.vec[k]));
    return r;
}

TEST_F(PgxpGte, MvmvaScalarsFromPreciseOperands) {
    // The matrix and the vector V0 as MTC2/CTC2 left them: x and y of VXY0 carry fractions.
    auto set_matrix = [] {
        for (u32 r = 0; r < 5; ++r) {
            PGXPValue& s = *pgxp_gtc_shadow(r);
            s = {};
            // Registers 0 to 3 pack two matrix entries each and 4 holds the last one. The diagonal
            // falls in the low halves of 0, 2 and 4.
            const u32 w = (r == 0 || r == 2) ? 0x1000u : (r == 4 ? 0x1000u : 0u);
            s.value = w;
            s.x = static_cast<i32>(static_cast<i16>(w)) * 65536;
            s.y = 0;
            s.flags = 0x03;
            s.generation = gen();
        }
    };
    struct Case {
        u32 mx, cv;
        bool scalars;
    };
    // cv 3 adds no translation and cv 0 adds TR, which is zero here. cv 2, the far colour that the
    // hardware adds wrongly, and mx 3, which selects no proper matrix, must yield no scalars. Both
    // run after accepted rows, so the call also has to drop scalars that are still live.
    const Case cases[] = {{0, 3, true}, {0, 0, true}, {0, 2, false}, {3, 3, false}};
    for (const Case& c : cases) {
        set_matrix();
        PGXPValue& v0 = *pgxp_gte_shadow(0);
        v0 = {};
        v0.value = xy(10, 20);
        v0.x = fx(10.5);
        v0.y = fx(20.25);
        v0.flags = 0x03;
        v0.generation = gen();
        PGXPMvmva r = identity_record(c.mx, 0, c.cv, 10, 20, 30);
        pgxp_gte_mvmva(&r, 0);
        EXPECT_EQ(scalar_live(pgxp_gte_scalar(25)), c.scalars) << c.mx << " " << c.cv;
        if (!c.scalars) continue;
        EXPECT_DOUBLE_EQ(pgxp_gte_scalar(25)->value, 10.5);
        EXPECT_DOUBLE_EQ(pgxp_gte_scalar(26)->value, 20.25);
        // The test gives VZ0 no shadow, so this part comes from the native 30.
        EXPECT_DOUBLE_EQ(pgxp_gte_scalar(27)->value, 30.0);
        EXPECT_DOUBLE_EQ(pgxp_gte_scalar(9)->value, 10.5);
        EXPECT_EQ(pgxp_gte_scalar(9)->native, 10u);
    }
    // A row whose MAC overflowed keeps no scalar; a saturated IR keeps only MAC's.
    set_matrix();
    PGXPMvmva r = identity_record(0, 0, 3, 10, 20, 30);
    // Bit 30 is MAC1's positive overflow and bit 23 is IR2's saturation. MAC1 loses its scalar,
    // MAC2 keeps its own while IR2 goes without, and IR3 is unaffected.
    pgxp_gte_mvmva(&r, (1u << 30) | (1u << 23));
    EXPECT_FALSE(scalar_live(pgxp_gte_scalar(25)));
    EXPECT_TRUE(scalar_live(pgxp_gte_scalar(26)));
    EXPECT_FALSE(scalar_live(pgxp_gte_scalar(10)));
    EXPECT_TRUE(scalar_live(pgxp_gte_scalar(11)));
}

TEST_F(PgxpGte, MvmvaTakesAPreciseTranslationFromItsShadow) {
    // TR's shadow as CTC2 carries it: x the low half with its fraction, y the native high half.
    // A translation of 0x8000..0xFFFF keeps a high half of 0 and a low half read as negative.
    struct Case {
        i32 t;        // the translation word
        double p;     // its precise value
        i32 shadow_y;
        bool precise;
    };
    const Case cases[] = {
        {0x40, 64.5, 0, true},
        {-0x40, -63.5, -65536, true},
        {0xC000, 49152.5, 0, true},
        {0xC000, 49152.5, -65536, false},  // a high half the word does not have
        {0x12345, 0.0, 0x10000, false},    // beyond 16 bits
    };
    for (const Case& c : cases) {
        pgxp_invalidate_all();
        PGXPValue& s = *pgxp_gtc_shadow(5);
        s = {};
        s.value = static_cast<u32>(c.t);
        // The low half is read as signed, so 65536 comes off a word such as 0xC000: 49152.5
        // becomes -16383.5, stored as -1073709056. Unshifted, 49152.5 would not fit a 16.16 i32.
        s.x = static_cast<i32>(std::floor((c.p - (c.t >= 0x8000 ? 65536.0 : 0.0)) * 65536.0));
        s.y = c.shadow_y;
        s.flags = 0x03;
        s.generation = gen();
        PGXPMvmva r = identity_record(0, 0, 0, 0, 0, 0);
        // The translation carries 12 extra fraction bits that sf 12 shifts out again, and the zero
        // vector adds nothing, so MAC1 is t itself. IR1 is t held to the signed 16-bit range:
        // 0xC000 gives 0x7FFF.
        r.t[0] = i64(c.t) * 4096;
        r.mac[0] = static_cast<u32>(c.t);
        r.ir[0] = static_cast<u32>(c.t < -0x8000 ? -0x8000 : c.t > 0x7FFF ? 0x7FFF : c.t);
        pgxp_gte_mvmva(&r, 0);
        EXPECT_EQ(scalar_live(pgxp_gte_scalar(25)), c.precise) << std::hex << c.t;
        if (c.precise) EXPECT_DOUBLE_EQ(pgxp_gte_scalar(25)->value, c.p) << std::hex << c.t;
    }
}

// 0x06 is NCLIP, 0x12 MVMVA, 0x2D and 0x2E the averages, 0x01 and 0x30 the projections RTPS and
// RTPT. The scalar of MAC0, register 24, is dropped after all six, while those of IR0 and MAC1
// survive the first four.
TEST_F(PgxpGte, CommandEndKeepsScalarsOnlyForNclipMvmvaAndAverages) {
    struct Case {
        u32 command;
        bool kept;
    };
    const Case cases[] = {{0x06, true}, {0x12, true}, {0x2D, true}, {0x2E, true}, {0x01, false}, {0x30, false}};
    for (const Case& c : cases) {
        for (u32 r : {8u, 9u, 24u, 25u}) *pgxp_gte_scalar(r) = {1.5, 1, gen()};
        pgxp_gte_op_end(c.command);
        EXPECT_FALSE(scalar_live(pgxp_gte_scalar(24))) << c.command;
        EXPECT_EQ(scalar_live(pgxp_gte_scalar(8)), c.kept) << c.command;
        EXPECT_EQ(scalar_live(pgxp_gte_scalar(25)), c.kept) << c.command;
    }
}

TEST_F(PgxpGte, PreciseProjection) {
    i32 x = 0, y = 0;
    const i64 a = 101 << 12, b = 51 << 12, c = i64(2000) << 12;
    EXPECT_EQ(pgxp_project_precise(a, b, c, 12, 101, 51, 2000, 1000, 160 << 16, 120 << 16, 1, 1, &x, &y), 1);
    // 160 + 101 * 1000 / 2000 = 210.5, and for y 120 + 51 * 1000 / 2000 = 145.5.
    EXPECT_EQ(x, fx(210.5));
    EXPECT_EQ(y, fx(145.5));
    // H >= 2 x SZ: the GTE's divide overflow; no precise answer.
    EXPECT_EQ(pgxp_project_precise(a, b, c, 12, 101, 51, 2000, 4000, 0, 0, 1, 1, &x, &y), 0);
    EXPECT_EQ(pgxp_project_precise(a, b, c, 0, 101, 51, 2000, 1000, 0, 0, 1, 1, &x, &y), 0);
    EXPECT_EQ(pgxp_project_precise(a, b, c, 12, 101, 51, 2000, 1000, 0, 0, 1, 0, &x, &y), 0);
    // A saturated IR needs preserve-projection and answers 2.
    const i64 big = i64(40000) << 12;
    EXPECT_EQ(pgxp_project_precise(big, b, c, 12, 0x7FFF, 51, 2000, 100, 0, 0, 1, 1, &x, &y), 0);
    pgxp_set_preserve_projection(1);
    EXPECT_EQ(pgxp_project_precise(big, b, c, 12, 0x7FFF, 51, 2000, 100, 0, 0, 1, 1, &x, &y), 2);
    // 40000 * 100 / 2000 = 2000 comes from the full sum; the saturated 0x7FFF would give about
    // 1638.
    EXPECT_EQ(x, fx(2000));
    EXPECT_EQ(pgxp_project_precise(big, b, c, 12, 0x7FFE, 51, 2000, 100, 0, 0, 1, 1, &x, &y), 0)
        << "IR1 must be the saturation of the sum";

    EXPECT_EQ(pgxp_ppp_accept(fx(210.5), fx(145.5), xy(210, 145)), 1);
    EXPECT_EQ(pgxp_ppp_accept(fx(212.5), fx(145.5), xy(210, 145)), 1) << "preserve-projection allows 4 pixels";
    // The point 2.5 pixels away passed only because the mode was still on from the saturation
    // checks.
    pgxp_set_preserve_projection(0);
    EXPECT_EQ(pgxp_ppp_accept(fx(212.5), fx(145.5), xy(210, 145)), 0);
}

TEST_F(PgxpGte, SxyFifoPushesNclipAndStores) {
    pgxp_gte_push_sxy(fx(0.5), fx(0.5), 0, xy(0, 0));
    pgxp_gte_push_sxy(fx(10.5), fx(0.5), 100, xy(10, 0));
    pgxp_gte_push_sxy(fx(0.5), fx(10.5), 100, xy(0, 10));
    u32 native;
    i32 x, y;
    u16 z;
    u32 is_live;
    pgxp_test_get_gte_sxy(3, &native, &x, &y, &z, &is_live);
    EXPECT_EQ(native, xy(0, 10)) << "SXYP mirrors SXY2";
    EXPECT_EQ(is_live, 1u);
    const u32 w[3] = {xy(0, 0), xy(10, 0), xy(0, 10)};
    i64 det = 0;
    ASSERT_EQ(pgxp_gte_nclip_precise(w, &det), 1);
    // The shared half pixel cancels out, leaving two edges of 10 pixels. Each is 655360 in 16.16,
    // and their product 429496729600 needs 64 bits.
    EXPECT_EQ(det, i64(10) * 65536 * 10 * 65536);
    const u32 other[3] = {xy(0, 0), xy(11, 0), xy(0, 10)};
    // One differing native word out of three is enough to refuse the clip.
    EXPECT_EQ(pgxp_gte_nclip_precise(other, &det), 0);

    // SWC2 of SXY2 copies the shadow into memory.
    const u64 stores = stats().gte_reg_stores;
    pgxp_store_gte_reg(kAddr, 14);
    EXPECT_EQ(stats().gte_reg_stores, stores + 1);
    EXPECT_EQ(mem(kAddr).y, fx(10.5));
    EXPECT_EQ(mem(kAddr).z, 100);

    // A write of SXYP pushes a plain word; of another register clears it.
    pgxp_gte_reg_written(15, xy(5, 5));
    pgxp_test_get_gte_sxy(1, &native, &x, &y, &z, &is_live);
    EXPECT_EQ(native, xy(0, 10));
    EXPECT_EQ(is_live, 1u);
    pgxp_test_get_gte_sxy(2, &native, &x, &y, &z, &is_live);
    EXPECT_EQ(native, xy(5, 5));
    EXPECT_EQ(is_live, 0u);
    // A matching word does not help an entry that is not live. The third argument turns the word
    // comparison on: with 0, the entry for (0, 10) answers even for (0, 11).
    EXPECT_EQ(pgxp_get_gte_sxy_checked(2, xy(5, 5), 1, &x, &y), 0);
    EXPECT_EQ(pgxp_get_gte_sxy_checked(1, xy(0, 10), 1, &x, &y), 1);
    EXPECT_EQ(pgxp_get_gte_sxy_checked(1, xy(0, 11), 1, &x, &y), 0);
    EXPECT_EQ(pgxp_get_gte_sxy_checked(1, xy(0, 11), 0, &x, &y), 1);
}

// NCLIP's precise sign, from three precise screen positions whose native words are the screen
// registers. Every vertex agrees while its precise point rounds to the native one and its depth is
// at least H / 2; a zero clip that agrees lies wholly inside the screen (H below twice each depth)
// is zero-safe, and an agreeing clip with a native x held at the edge is horizontally saturated.
TEST_F(PgxpGte, PreciseNclipAgreementZeroSafetyAndSaturation) {
    struct Vertex {
        int sx, sy;
        double px, py;
    };
    // With H 200, depth 150 passes both limits, 150 >= 100 and 200 < 300, while depth 100 agrees
    // but fails 200 < 200. H 201 halves to 100, so depth 100 agrees and 99 does not. A precise y
    // of 0.5 still counts as native 0, -0.5 does not.
    struct Case {
        const char* what;
        Vertex v[3];
        u32 h;
        u16 sz;
        int zero_positive, wide;
    } const cases[] = {
        {"zero clip, front-facing precisely", {{0, 0, 0, 0}, {10, 0, 10, 0}, {20, 0, 20, 0.5}}, 200, 150, 1, 0},
        {"zero clip at the depth H / 2: agrees, not inside", {{0, 0, 0, 0}, {10, 0, 10, 0}, {20, 0, 20, 0.5}}, 200, 100, 0, 0},
        {"zero clip whose precise y rounds elsewhere", {{0, 0, 0, 0}, {10, 0, 10, -0.5}, {20, 0, 20, 0.5}}, 200, 150, 0, 0},
        {"x held at the edge, depth H / 2 rounded down", {{0x3FF, 10, 1280, 10}, {40, 10, 40, 10}, {10, 40, 10, 40}}, 201, 100, 0, 1},
        {"x held at the edge, depth below H / 2", {{0x3FF, 10, 1280, 10}, {40, 10, 40, 10}, {10, 40, 10, 40}}, 201, 99, 0, 0},
        {"x held at the edge, precise x short of it", {{0x3FF, 10, 1000, 10}, {40, 10, 40, 10}, {10, 40, 10, 40}}, 201, 150, 0, 0},
    };
    gpu_ws_set_margin_override(40);
    gpu_ws_set_precise_nclip(1);
    ASSERT_EQ(gpu_ws_precise_nclip_enabled(), 1);
    for (const Case& c : cases) {
        CPUState cpu;
        std::memset(&cpu, 0, sizeof cpu);
        for (u32 i = 0; i < 3; ++i) {
            const u32 w = xy(c.v[i].sx, c.v[i].sy);
            // Shadows and CPU registers get the same words, because differing ones would refuse
            // the precise clip. Three pushes replace what the previous case left in the FIFO.
            pgxp_gte_push_sxy(fx(c.v[i].px), fx(c.v[i].py), c.sz, w);
            cpu.cop2_data[12 + i] = w;
            cpu.cop2_data[17 + i] = c.sz;
        }
        cpu.cop2_ctrl[26] = c.h;
        u64 hits0 = 0, hits = 0;
        gte_nclip_precise_stats(&hits0, nullptr, nullptr);
        gte_execute(&cpu, 0x06);
        gte_nclip_precise_stats(&hits, nullptr, nullptr);
        // The precise path is taken in each case, even where both questions below answer 0;
        // agreement is judged separately.
        EXPECT_EQ(hits, hits0 + 1) << c.what;
        const i32 native = static_cast<i32>(cpu.cop2_data[24]);
        EXPECT_EQ(gte_nclip_zero_positive(native, 0x80010000u), c.zero_positive) << c.what;
        i32 sign = 7;
        EXPECT_EQ(gte_nclip_native_wide_sign(native, &sign), c.wide) << c.what;
        // The precise clip is (40 - 1280) * (40 - 10) - (10 - 1280) * (10 - 10) = -37200, hence
        // -1. The start value 7 is no sign, so an unwritten result cannot pass.
        if (c.wide) EXPECT_EQ(sign, -1) << c.what;
    }
    // TearDown does not cover these switches, so they are put back here.
    gpu_ws_set_precise_nclip(0);
    gpu_ws_set_margin_override(-1);
    gte_nclip_stats_reset();
}

// A record attaches to the vertex pushed last, so push and record are repeated once tracking is
// on. Storing SXY2 takes the record along to memory. Marking the vertex unclamped replaces the
// third float: 3.0 becomes 90000, more than a 16-bit depth can hold.
TEST_F(PgxpGte, ProjectionRecordsTravelWithTracking) {
    const float rec[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    pgxp_gte_push_sxy(fx(1), fx(2), 10, xy(1, 2));
    pgxp_gte_set_projection(rec);
    float out[4] = {};
    EXPECT_EQ(pgxp_get_gte_projection(2, xy(1, 2), out), 0) << "projection tracking off";
    pgxp_set_projection_tracking(1);
    pgxp_gte_push_sxy(fx(1), fx(2), 10, xy(1, 2));
    pgxp_gte_set_projection(rec);
    ASSERT_EQ(pgxp_get_gte_projection(2, xy(1, 2), out), 1);
    EXPECT_EQ(out[2], 3.0f);
    pgxp_store_gte_reg(kAddr, 14);
    // Zeroed so that the register's values cannot pass for those loaded from memory.
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(pgxp_load_projection(kAddr, xy(1, 2), out), 1);
    EXPECT_EQ(out[3], 4.0f);
    pgxp_gte_mark_unclamped(90000);
    ASSERT_EQ(pgxp_get_gte_projection(3, xy(1, 2), out), 1);
    EXPECT_EQ(out[2], 90000.0f);
}

}  // namespace
