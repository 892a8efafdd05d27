// Precise, depth and perspective triangles handed to the renderer before each triangle.
#include <cstring>
#include <string>

#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/test/gpu_test_util.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"

namespace {

// Guest address the test packets pretend to come from. Word n of a packet has its shadow at
// kPacket + 4 * n, which is how the tests below choose their shadow addresses.
constexpr u32 kPacket = 0x80030000u;
// Stands for a packet without a guest address. The helpers put it back after each packet so that a
// later one does not pick up an old source.
constexpr u32 kNoSource = 0xFFFFFFFFu;

// Packs a vertex word with y in the upper half and x in the lower: xy(40, 10) is 0x000A0028. Going
// through u16 keeps the sign bits of a negative x out of y.
u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }
// Converts to 16.16 fixed point: 10.5 becomes 688128. The fractions used here are exact in binary,
// so results can be compared with EXPECT_EQ.
i32 fx(double v) { return static_cast<i32>(v * 65536.0); }

// The arguments of the latest depth call and a running count. The count tells a fresh call from
// values left by an earlier one.
struct DepthCall {
    int calls, enabled;
    float z[3];
};
DepthCall s_depth;
// Fills the depth slot, which the recording back end leaves null, so depth calls land in s_depth
// and not in the call log.
void record_depth(int enabled, float z0, float z1, float z2) {
    ++s_depth.calls;
    s_depth.enabled = enabled;
    s_depth.z[0] = z0;
    s_depth.z[1] = z1;
    s_depth.z[2] = z2;
}
int wants_depth() { return 1; }

// Each test plants shadows in the slots of chosen packet words, sends a GP0 packet with a matching
// source address, then reads what the core told the back end: precise and perspective calls from
// the record log, depth calls from s_depth.
class PreciseTriangles : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A copy, because the shared table is const and one of its slots has to be replaced.
        table_ = GPU_RECORD_BACKEND;
        table_.set_depth_triangle = record_depth;
        gr_set_backend_table(&table_);
        s_depth = {};
        pgxp_set_tolerance(-1.0f);
        pgxp_set_position_fallback(0);
        gte_geometry_correction_set(1);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with precision tracking off by accident.
        ASSERT_TRUE(pgxp_active());
        open_draw_area();
    }
    // These switches are global and outlive the test, so they are put back for the next one. The
    // back end table must be detached too: it points at table_, which dies with the fixture.
    void TearDown() override {
        g_gpu_precision_renderer = {};
        gpu_texture_correction_set(0);
        gte_geometry_correction_set(0);
        pgxp_set_preserve_projection(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        gpu_set_gp0_source(kNoSource);
        gr_set_backend_table(nullptr);
    }
    // The shadow of a packet word, as a precise store would have left it.
    static void shadow(u32 address, u32 w, double x, double y, u16 z = 0, u16 extra = 0) {
        // Clears the slot before filling it, so extra data such as a projection must be written
        // after this call. A z of 0 means the vertex has no depth.
        PGXPValue& s = *pgxp_memory_slot(address, nullptr);
        s = {};
        s.x = fx(x);
        s.y = fx(y);
        s.z = z;
        // Positions alone give 0x03; a depth adds bit 2, giving 0x07.
        s.flags = static_cast<u16>((z ? 0x07 : 0x03) | extra);
        // The shadow carries the packet word it belongs to and the current generation; a test that
        // wants it stale sets the generation to 0.
        s.value = w;
        s.generation = pgxp_test_generation();
    }
    // A flat triangle (opcode 0x20) whose first word sits at `source`.
    static void flat(u32 source, u32 v0, u32 v1, u32 v2) {
        // The vertices follow the command word directly, so their shadows belong at source + 4, +
        // 8 and + 12.
        gpu_set_gp0_source(source);
        gp0({0x20FFFFFFu, v0, v1, v2});
        gpu_set_gp0_source(kNoSource);
    }
    // A textured triangle (0x24): vertex words at indices 1, 3, 5.
    static void textured(u32 source, u32 v0, u32 v1, u32 v2) {
        // Texture words sit between the vertices, which puts the vertex shadows at source + 4, +
        // 12 and + 20.
        gpu_set_gp0_source(source);
        gp0({0x24808080u, v0, 0u, v1, 0x00000000u, v2, 0u});
        gpu_set_gp0_source(kNoSource);
    }
    // The latest precise call. The reference points into the record log, so read it before sending
    // another packet. If there is no record, the check fails and a zeroed one stands in, which
    // spares the callers a null test; its a[0] of 0 would otherwise look like a refusal.
    static const GrRecord& precise() {
        const GrRecord* r = gpu_record_last(kGrSetPreciseTriangle);
        EXPECT_NE(r, nullptr);
        static GrRecord none{};
        return r ? *r : none;
    }
    GpuBackend table_{};
};

TEST_F(PreciseTriangles, WithoutAGuestAddressNeverPreciseNorPerspective) {
    gpu_texture_correction_set(1);
    const u32 v0 = xy(10, 10), v1 = xy(40, 10), v2 = xy(10, 40);
    // A valid shadow is planted on purpose: the refusal must come from the missing address, not
    // from a missing shadow.
    shadow(kPacket + 4, v0, 10.5, 10.5, 100);
    // The counters keep running across tests, so only differences are compared.
    u64 calls0, no_source0;
    gpu_texture_correction_stats(&calls0, nullptr, nullptr, &no_source0, nullptr);
    textured(kNoSource, v0, v1, v2);
    EXPECT_EQ(precise().a[0], 0);
    ASSERT_NE(gpu_record_last(kGrSetPerspectiveTriangle), nullptr);
    EXPECT_EQ(gpu_record_last(kGrSetPerspectiveTriangle)->a[0], 0);
    u64 calls, no_source;
    gpu_texture_correction_stats(&calls, nullptr, nullptr, &no_source, nullptr);
    EXPECT_EQ(calls, calls0 + 1);
    EXPECT_EQ(no_source, no_source0 + 1);
}

TEST_F(PreciseTriangles, OnePreciseVertexCarriesTheOthersAtTheirDrawingPositions) {
    gp0({0xE5000000u | (3u << 11) | 5u});  // drawing offset (5, 3)
    const u32 v0 = xy(10, 10), v1 = xy(40, 10), v2 = xy(10, 40);
    shadow(kPacket + 4, v0, 10.5, 10.25);
    PGXPStats before;
    pgxp_get_stats(&before);
    flat(kPacket, v0, v1, v2);
    const GrRecord& r = precise();
    // a[0] is the on flag; the x and y of the three vertices follow in 16.16.
    EXPECT_EQ(r.a[0], 1);
    // The drawing offset is added to the precise position: 10.5 + 5 = 15.5 and 10.25 + 3 = 13.25.
    EXPECT_EQ(r.a[1], fx(15.5));
    EXPECT_EQ(r.a[2], fx(13.25));
    // Vertices without a shadow use their packet integers plus the offset: (40, 10) gives (45, 13)
    // and (10, 40) gives (15, 43).
    EXPECT_EQ(r.a[3], 45 * 65536);
    EXPECT_EQ(r.a[4], 13 * 65536);
    EXPECT_EQ(r.a[5], 15 * 65536);
    EXPECT_EQ(r.a[6], 43 * 65536);
    PGXPStats after;
    pgxp_get_stats(&after);
    EXPECT_EQ(after.triangles_precise_partial, before.triangles_precise_partial + 1);
    // The triangle ring holds the record of this triangle.
    const PGXPTriangleRecord* ring;
    u32 cap;
    const u64 n = pgxp_tri_ring(&ring, &cap);
    // n counts the triangles written so far, so the newest is at (n - 1) % cap. It is read as raw
    // bytes, which pins the record's layout: moving a field breaks the checks below.
    const u8* d = reinterpret_cast<const u8*>(&ring[(n - 1) % cap]);
    u32 source, word0;
    i32 px0;
    std::memcpy(&source, d + 12, 4);
    std::memcpy(&word0, d + 36, 4);
    std::memcpy(&px0, d + 48, 4);
    EXPECT_EQ(source, kPacket);
    EXPECT_EQ(d[16], 0x20);
    EXPECT_EQ(d[18], 2);  // vertex 0 from a shadow
    EXPECT_EQ(d[19], 0);
    EXPECT_EQ(d[21], 1);  // its word index
    EXPECT_EQ(word0, v0);
    EXPECT_EQ(px0, fx(15.5));

    // No precise vertex: refused.
    flat(kPacket + 0x100, v0, v1, v2);
    EXPECT_EQ(precise().a[0], 0);
    // Both corrections off: refused even with a shadow.
    gte_geometry_correction_set(0);
    // Switching the last correction off also stops tracking. It is forced on again so that the
    // refusal is due to the corrections and not to tracking being off.
    pgxp_set_enabled(1);
    shadow(kPacket + 4, v0, 10.5, 10.25);
    flat(kPacket, v0, v1, v2);
    EXPECT_EQ(precise().a[0], 0);
}

TEST_F(PreciseTriangles, SaturatedDepthTakesTheUnclampedOneWhenPositive) {
    g_gpu_precision_renderer.pgxp_render_wanted = wants_depth;
    pgxp_set_preserve_projection(1);
    const u32 v0 = xy(10, 10), v1 = xy(40, 10), v2 = xy(10, 40);
    struct Case {
        float unclamped;
        float want;
    };
    // A 16-bit depth stops at 65535. An unclamped 70000 replaces it, while an unclamped 0 is not
    // positive and leaves 65535 in place.
    const Case cases[] = {{70000.0f, 70000.0f}, {0.0f, 65535.0f}};
    for (const Case& c : cases) {
        shadow(kPacket + 4, v0, 10, 10, 0xFFFF, PGXP_FLAG_UNCLAMPED);
        // Must come after shadow(), which wipes the whole slot.
        std::memcpy(pgxp_memory_slot(kPacket + 4, nullptr)->projection + 8, &c.unclamped, 4);
        shadow(kPacket + 8, v1, 40, 10, 200);
        shadow(kPacket + 12, v2, 10, 40, 300);
        flat(kPacket, v0, v1, v2);
        EXPECT_EQ(precise().a[0], 1);
        EXPECT_EQ(s_depth.enabled, 1);
        EXPECT_EQ(s_depth.z[0], c.want);
        EXPECT_EQ(s_depth.z[1], 200.0f);
        EXPECT_EQ(s_depth.z[2], 300.0f);
    }
    // One vertex without a depth: no depth triangle (cleared before the triangle).
    pgxp_memory_slot(kPacket + 12, nullptr)->generation = 0;
    // With generation 0 the shadow of v2 no longer counts. The call count proves that a new call
    // switched depth off, rather than nothing being sent.
    const int calls = s_depth.calls;
    flat(kPacket, v0, v1, v2);
    EXPECT_EQ(s_depth.calls, calls + 1);
    EXPECT_EQ(s_depth.enabled, 0);
}

TEST_F(PreciseTriangles, DepthsGivePerspectiveWeights) {
    gpu_texture_correction_set(1);
    const u32 v0 = xy(10, 10), v1 = xy(40, 10), v2 = xy(10, 40);
    shadow(kPacket + 4, v0, 10, 10, 100);
    shadow(kPacket + 12, v1, 40, 10, 200);
    shadow(kPacket + 20, v2, 10, 40, 400);
    textured(kPacket, v0, v1, v2);
    const GrRecord* p = gpu_record_last(kGrSetPerspectiveTriangle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->a[0], 1);
    // Each weight is the smallest depth divided by the vertex's own: 100/100, 100/200 and 100/400.
    EXPECT_FLOAT_EQ(p->f[0], 1.0f);
    EXPECT_FLOAT_EQ(p->f[1], 0.5f);
    EXPECT_FLOAT_EQ(p->f[2], 0.25f);
    // A vertex without depth is a miss: affine texturing.
    u64 misses0;
    gpu_texture_correction_stats(nullptr, nullptr, nullptr, nullptr, &misses0);
    pgxp_memory_slot(kPacket + 20, nullptr)->z = 0;
    textured(kPacket, v0, v1, v2);
    EXPECT_EQ(gpu_record_last(kGrSetPerspectiveTriangle)->a[0], 0);
    u64 misses;
    gpu_texture_correction_stats(nullptr, nullptr, nullptr, nullptr, &misses);
    EXPECT_EQ(misses, misses0 + 1);
    // Texture correction off: counted as disabled.
    u64 disabled0, disabled;
    gpu_texture_correction_stats(nullptr, nullptr, &disabled0, nullptr, nullptr);
    gpu_texture_correction_set(0);
    textured(kPacket, v0, v1, v2);
    gpu_texture_correction_stats(nullptr, nullptr, &disabled, nullptr, nullptr);
    EXPECT_EQ(disabled, disabled0 + 1);
}

// An axis-aligned textured quad of a texel a pixel takes the rectangle shortcut unless, with a
// correction on, all four of its vertices have precise shadows: then its triangles place them.
TEST_F(PreciseTriangles, RectangleQuadGoesToTheTrianglesWhenAllFourVerticesArePrecise) {
    // Bit 0 of the index selects the right edge and bit 1 the bottom edge. The quad is 16 pixels
    // wide and high, and the texture coordinates also run from 0 to 16.
    const u32 v[4] = {xy(10, 10), xy(26, 10), xy(10, 26), xy(26, 26)};
    const u32 uv[4] = {0x00000000u, 0x00000010u, 0x00001000u, 0x00001010u};
    // Four shadows with either correction on count as set, two of four as clear. No shadows, or
    // both corrections off, move neither counter.
    const struct Case {
        int geometry, texture, shadows;
        bool triangles;
        int set, clear;  // rect_flag_set, rect_flag_clear added
    } cases[] = {
        {1, 0, 4, true, 1, 0}, {1, 0, 2, false, 0, 1}, {1, 0, 0, false, 0, 0},
        {0, 1, 4, true, 1, 0}, {0, 0, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        gte_geometry_correction_set(c.geometry);
        gpu_texture_correction_set(c.texture);
        // Needed for the case with both corrections off, where tracking would otherwise be off as
        // well.
        pgxp_set_enabled(1);
        for (int i = 0; i < 4; ++i) {
            // Removes what the previous case left, so exactly c.shadows vertices have one.
            PGXPValue* s = pgxp_memory_slot(kPacket + 4 + 8 * i, nullptr);
            *s = {};
            // The fractions make the shadow differ from the packet position: vertex 3 is at
            // (26.25, 26.5).
            if (i < c.shadows) shadow(kPacket + 4 + 8 * i, v[i], (i & 1 ? 26 : 10) + 0.25, (i & 2 ? 26 : 10) + 0.5);
        }
        PGXPStats before, after;
        pgxp_get_stats(&before);
        gpu_record_clear();
        gpu_set_gp0_source(kPacket);
        gp0({0x2C808080u, v[0], uv[0], v[1], uv[1], v[2], uv[2], v[3], uv[3]});
        gpu_set_gp0_source(kNoSource);
        pgxp_get_stats(&after);
        const std::string what = "geometry " + std::to_string(c.geometry) + " texture " +
                                 std::to_string(c.texture) + " shadows " + std::to_string(c.shadows);
        EXPECT_EQ(gpu_record_count(kGrDrawTexturedTriangle), c.triangles ? 2 : 0) << what;
        EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), c.triangles ? 0 : 1) << what;
        EXPECT_EQ(after.rect_flag_set - before.rect_flag_set, static_cast<u64>(c.set)) << what;
        EXPECT_EQ(after.rect_flag_clear - before.rect_flag_clear, static_cast<u64>(c.clear)) << what;
    }
    // Without a guest address nothing is probed.
    gte_geometry_correction_set(1);
    PGXPStats before, after;
    pgxp_get_stats(&before);
    gpu_record_clear();
    gp0({0x2C808080u, v[0], uv[0], v[1], uv[1], v[2], uv[2], v[3], uv[3]});
    pgxp_get_stats(&after);
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), 1);
    EXPECT_EQ(after.rect_flag_set + after.rect_flag_clear, before.rect_flag_set + before.rect_flag_clear);
}

TEST_F(PreciseTriangles, NativeWideCorrectionSwitching) {
    gte_geometry_correction_set(0);
    EXPECT_FALSE(pgxp_enabled());
    psx_mod_set_native_wide_projection_correction(1);
    EXPECT_TRUE(pgxp_enabled()) << "the correction needs precision tracking";
    EXPECT_TRUE(pgxp_projection_tracking());
    // Starts at a value other than 0, so the 0 expected next shows that the call wrote it.
    u64 rescued = 7;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&rescued), 1);
    EXPECT_EQ(rescued, 0u);
    // A vertex at x = 1023 whose precise x lies beyond: only rescued while the native-wide frame
    // has a configured offset, which the widescreen engine supplies.
    const u32 v0 = xy(1023, 10), v1 = xy(40, 10), v2 = xy(10, 40);
    // Vertex words hold signed 11-bit coordinates, at most 1023, so 1500 is a position that only
    // the shadow can express.
    shadow(kPacket + 4, v0, 1500.0, 10, 100);
    flat(kPacket, v0, v1, v2);
    gpu_ws_native_wide_projection_correction(&rescued);
    EXPECT_EQ(rescued, 0u);
    EXPECT_EQ(precise().a[0], 0);
    psx_mod_set_native_wide_projection_correction(0);
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&rescued), 0);
    EXPECT_FALSE(pgxp_enabled());
    EXPECT_FALSE(pgxp_projection_tracking());
}

TEST_F(PreciseTriangles, PrecisionTrackingFollowsEachOfItsInputs) {
    // Precise normal clipping asks for tracking by its switch alone, whatever the cull margin is
    // when it is set; switching the last input off turns tracking off again.
    gte_geometry_correction_set(0);
    ASSERT_FALSE(pgxp_enabled());
    ASSERT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_precise_nclip(1);
    EXPECT_TRUE(pgxp_enabled());
    // Turning geometry correction on and off again must not take tracking away from an input that
    // still wants it.
    gte_geometry_correction_set(1);
    gte_geometry_correction_set(0);
    EXPECT_TRUE(pgxp_enabled()) << "precise normal clipping still wants it";
    gpu_ws_set_precise_nclip(0);
    EXPECT_FALSE(pgxp_enabled()) << "nothing wants it any more";
    // The same check the other way round: here clipping leaves while geometry correction stays.
    gte_geometry_correction_set(1);
    gpu_ws_set_precise_nclip(1);
    gpu_ws_set_precise_nclip(0);
    EXPECT_TRUE(pgxp_enabled()) << "geometry correction still wants it";
    gte_geometry_correction_set(0);
    EXPECT_FALSE(pgxp_enabled());
    gpu_ws_set_precise_nclip(1);
    gpu_texture_correction_set(1);
    gpu_ws_set_precise_nclip(0);
    EXPECT_TRUE(pgxp_enabled()) << "texture correction still wants it";
    gpu_texture_correction_set(0);
    EXPECT_FALSE(pgxp_enabled());
}

TEST_F(PreciseTriangles, RenderProjectiveScope) {
    EXPECT_EQ(gpu_render_projective_begin(), 1) << "capture off: nothing to open";
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    // With no correction on, the tracking seen inside the scope can only come from opening it.
    gte_geometry_correction_set(0);
    psx_mod_set_render_projective(1);
    EXPECT_TRUE(pgxp_projection_tracking());
    ASSERT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_TRUE(pgxp_enabled()) << "the scope switches the layer on for the pass";
    EXPECT_TRUE(pgxp_cpu_mode());
    EXPECT_EQ(gpu_render_projective_enabled(), 0) << "no render pass active";
    gpu_render_projective_end();
    // Closing the scope restores both switches to their state before it.
    EXPECT_FALSE(pgxp_enabled());
    EXPECT_FALSE(pgxp_cpu_mode());
    psx_mod_set_render_projective(0);
    EXPECT_FALSE(pgxp_projection_tracking());
}

}  // namespace
