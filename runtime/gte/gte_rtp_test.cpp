// Perspective transformation: division, saturation quirks, projection settings and the pose.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>

#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/test/gte_test_util.h"

using namespace gte_test;

namespace {

constexpr u32 kDivFlag = 1u << 17;

TEST_F(GteTest, DivisionKnownAnswers) {
    struct Case {
        u32 h;
        i32 sz3;
        u32 q;
        bool overflow;
    };
    const Case cases[] = {
        {0x100, 0x81, 0x1FC08, false}, {1000, 1000, 0x10000, false}, {300, 600, 0x8000, false},
        {0x100, 0x80, 0x1FFFF, true},  {0, 0, 0x1FFFF, true},         {0, 1, 0, false},
        {0xFFFF, 0x8000, 0x1FFFE, false}, {0x1000, 0x800, 0x1FFFF, true}, {0x7FFF, 0xFFFF, 0x7FFF, false},
    };
    for (const Case& c : cases) {
        depth_only(c.sz3, c.h);
        run(RTPS | kSf);
        EXPECT_EQ(data(19), static_cast<u32>(c.sz3)) << c.h << "/" << c.sz3;
        EXPECT_EQ(data(24), c.q) << c.h << "/" << c.sz3;
        EXPECT_EQ((flag() & kDivFlag) != 0, c.overflow) << c.h << "/" << c.sz3;
    }
}

TEST(GteDivision, TableAndAccuracy) {
    const u8* t = Halcyne::GTE::division_table();
    EXPECT_EQ(t[0], 0xFF);
    EXPECT_EQ(t[256], 0x00);
    for (int i = 1; i <= 256; ++i) EXPECT_LE(t[i], t[i - 1]) << i;

    // Within a few units of the exact rounded quotient wherever it does not overflow.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const u32 sz = 1 + rng() % 0xFFFF;
        const u32 h = rng() % (std::min<u32>(2 * sz, 0x10000));
        Halcyne::GTE::GTEState s{};
        const u32 q = Halcyne::GTE::unr_divide(s, h, sz);
        const u64 exact = ((u64(h) << 17) / sz + 1) / 2;
        if (exact >= 0x1FFFF) {
            EXPECT_EQ(q, 0x1FFFFu);
            continue;
        }
        ASSERT_LE(q > exact ? q - exact : exact - q, 4u) << h << "/" << sz;
        ASSERT_EQ(s.FLAG, 0u);
    }
}

TEST_F(GteTest, DepthSaturationAndTheIr3Quirk) {
    struct Case {
        i32 trz;
        u32 command;
        u32 ir3, sz3, flag;
    };
    const Case cases[] = {
        // sf = 0: IR3 saturates, but z >> 12 = 0x7FFF is in range, so no IR3 flag.
        {0x7FFF, RTPS, 0x7FFF, 0x7FFF, 0},
        // sf = 12 and z >> 12 = 0x8000: IR3 saturates and is flagged.
        {0x8000, RTPS | kSf, 0x7FFF, 0x8000, 0x00400000},
        // Negative depth with lm: IR3 = 0 unflagged, SZ3 = 0 flagged, division overflows.
        {-5, RTPS | kSf | kLm, 0, 0, 0x80060000},
        {-5, RTPS | kSf, 0xFFFFFFFB, 0, 0x80060000},
        // SZ3 saturates at 0xFFFF.
        {0x10000, RTPS | kSf, 0x7FFF, 0xFFFF, 0x80440000},
        {0x10000, RTPT | kSf, 0x7FFF, 0xFFFF, 0x80440000},
    };
    for (const Case& c : cases) {
        depth_only(c.trz, 1000);
        run(c.command);
        EXPECT_EQ(data(11), c.ir3) << c.trz;
        EXPECT_EQ(data(19), c.sz3) << c.trz;
        EXPECT_EQ(flag(), c.flag) << std::hex << c.trz;
    }
}

TEST_F(GteTest, MacOverflowFlagsAndScreenSaturation) {
    ctrl(0, 0x7FFF);       // R11
    ctrl(5, 0x7FFFFFFF);   // TRX
    data(0, xy(0x7FFF, 0));
    depth_only(1000, 1000);
    run(RTPS | kSf);
    EXPECT_NE(flag() & (1u << 30), 0u);
    EXPECT_NE(flag() & (1u << 31), 0u);
    EXPECT_EQ(data(25), 0x8003FFEFu);   // MAC1 from the 44-bit sum, truncated
    EXPECT_EQ(data(9), 0xFFFF8000u);    // IR1 saturated from the negative MAC1
    EXPECT_NE(flag() & (1u << 24), 0u);
    EXPECT_EQ(data(14) & 0xFFFF, 0xFC00u);  // SX2 = -0x400
    EXPECT_NE(flag() & (1u << 14), 0u);
}

TEST_F(GteTest, TheLastDepthStepWrapsTo44Bits) {
    // TRZ << 12 = -2^43 sits on the range's edge; R33 * VZ takes the third sum below it, which
    // wraps to a large positive depth: SZ3 saturates to 0xFFFF, not to 0.
    for (const u32 command : {RTPS | kSf, RTPT | kSf}) {
        depth_only(static_cast<i32>(0x80000000u), 1000);
        ctrl(4, 0x7FFF);  // R33
        for (u32 v = 0; v < 3; ++v) data(2 * v + 1, 0xFFFF8000u);  // VZ = -0x8000
        run(command);
        EXPECT_EQ(data(19), 0xFFFFu) << std::hex << command;
        EXPECT_EQ(data(27), 0x7FFC0008u) << std::hex << command;  // MAC3, the wrapped z >> 12
        EXPECT_NE(flag() & (1u << 25), 0u) << std::hex << command;  // MAC3 negative overflow
        EXPECT_NE(flag() & (1u << 18), 0u) << std::hex << command;  // SZ3 saturated
    }
}

TEST_F(GteTest, ProjectsAVertex) {
    // Identity rotation, vertex (100, -50, 0), TRZ 1000, H 1000: one unit per unit at z = H.
    ctrl(0, 0x1000);
    ctrl(2, 0x1000);
    ctrl(4, 0x1000);
    ctrl(24, 160 << 16);
    ctrl(25, 120 << 16);
    data(0, xy(100, -50));
    depth_only(1000, 1000);
    ctrl(27, static_cast<u32>(-0x100));
    ctrl(28, 0x1400000);
    run(RTPS | kSf);
    EXPECT_EQ(data(14), xy(260, 70));
    EXPECT_EQ(data(19), 1000u);
    EXPECT_EQ(data(25), 100u);
    EXPECT_EQ(data(26), static_cast<u32>(-50));
    // MAC0 = DQA * q + DQB = -0x100 * 0x10000 + 0x1400000, IR0 = MAC0 >> 12.
    EXPECT_EQ(static_cast<i32>(data(24)), 0x400000);
    EXPECT_EQ(data(8), 0x400u);
    EXPECT_EQ(flag(), 0u);
}

// Random coprocessor contents that keep most projections in range.
void randomize(CPUState& cpu, std::mt19937& rng) {
    for (u32 r = 0; r < 32; ++r) {
        cpu.cop2_data[r] = rng();
        cpu.cop2_ctrl[r] = rng();
    }
    auto small = [&](int range) { return static_cast<i32>(rng() % (2 * range + 1)) - range; };
    for (u32 r = 0; r < 5; ++r) cpu.cop2_ctrl[r] = xy(small(0x1800), small(0x1800));
    for (u32 r = 5; r < 8; ++r) cpu.cop2_ctrl[r] = static_cast<u32>(small(0x4000));
    cpu.cop2_ctrl[7] = static_cast<u32>(small(0x9000) + 0x4000);
    cpu.cop2_ctrl[24] = static_cast<u32>(small(400) << 16);
    cpu.cop2_ctrl[25] = static_cast<u32>(small(300) << 16);
    cpu.cop2_ctrl[26] = rng() % 0x800;
    // Depth cue within 32 bits, so only the last vertex's MAC0/IR0 flags differ.
    cpu.cop2_ctrl[27] = static_cast<u32>(small(0x1FFF));
    cpu.cop2_ctrl[28] = static_cast<u32>(small(1 << 29));
    gte_canonicalize_cpu_state(&cpu);
}

TEST_F(GteTest, RtptEqualsThreeRtps) {
    std::mt19937 rng(777);
    for (int iter = 0; iter < 5000; ++iter) {
        randomize(cpu, rng);
        const u32 command = (rng() & 1 ? kSf : 0) | (rng() & 1 ? kLm : 0);
        CPUState three = cpu;
        gte_execute(&three, RTPT | command);

        CPUState one = cpu;
        const u32 v[3][2] = {{cpu.cop2_data[0], cpu.cop2_data[1]},
                             {cpu.cop2_data[2], cpu.cop2_data[3]},
                             {cpu.cop2_data[4], cpu.cop2_data[5]}};
        u32 flags = 0;
        for (int i = 0; i < 3; ++i) {
            gte_write_data(&one, 0, v[i][0]);
            gte_write_data(&one, 1, v[i][1]);
            gte_execute(&one, RTPS | command);
            // IR0 saturation belongs to the depth cue, which RTPT runs for its last vertex only.
            flags |= gte_read_ctrl(&one, 31) & (i == 2 ? ~0u : ~(1u << 12));
        }
        for (u32 r = 8; r <= 27; ++r) {
            if (r >= 20 && r <= 23) continue;  // colour FIFO and RES1 untouched by both
            ASSERT_EQ(gte_read_data(&three, r), gte_read_data(&one, r)) << "reg " << r << " iter " << iter;
        }
        ASSERT_EQ(gte_read_ctrl(&three, 31), flags) << iter;
    }
}

TEST_F(GteTest, DisplayAspectSquashesXAndSuppressSparesFarVertices) {
    data(0, 0);
    ctrl(5, 100);  // TRX: IR1 = 100
    depth_only(1000, 1000);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 100);

    gte_set_display_aspect(16, 9);  // X scale 3/4
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 75);

    gte_ws_set_suppress(1);
    run(RTPS | kSf);  // SZ3 1000 is at or above the far threshold 900
    EXPECT_EQ(static_cast<i16>(data(14)), 100);
    ctrl(7, 500);
    ctrl(26, 500);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 75);

    i32 mn = -1, mx = -1, n = -1, far = -1;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 500);
    EXPECT_EQ(mx, 1000);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(far, 1);
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(far, 0);

    // A dome call site is never squashed (the caller-site word is 0 here).
    gte_ws_set_suppress(0);
    const u32 site = 0x1FFFFFF8u;
    gte_ws_configure_dome_sites(&site, 1);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 100);
}

TEST_F(GteTest, ReplaySandboxComputesTheSameButKeepsNoStatistics) {
    gte_set_display_aspect(16, 9);
    gte_ws_set_suppress(1);
    gte_dome_probe(1, 100);
    ctrl(5, 100);
    depth_only(500, 500);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    run(RTPT | kSf);
    gte_replay_side_effects_end();
    EXPECT_EQ(static_cast<i16>(data(14)), 75);
    i32 n = -1;
    gte_ws_get_sz_stats(nullptr, nullptr, &n, nullptr);
    EXPECT_EQ(n, 0);
    u32 site;
    i32 count, value;
    EXPECT_EQ(gte_dome_probe_dump(&site, &count, &value, 1), 0);
    run(RTPT | kSf);
    gte_ws_get_sz_stats(nullptr, nullptr, &n, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(gte_dome_probe_dump(&site, &count, &value, 1), 1);
    EXPECT_EQ(count, 3);
    gte_dome_probe(0, 4000);
}

TEST_F(GteTest, DomeExpansionScalesOnlyFarVertices) {
    gte_ws_set_dome_expand(1, 4, 3);  // 12/12 is no expansion
    ctrl(5, 90);
    depth_only(1000, 1000);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 90);

    gte_ws_set_dome_expand(1, 16, 9);  // 48/36
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 120);
    ctrl(7, 800);
    ctrl(26, 800);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i16>(data(14)), 90);
}

TEST_F(GteTest, DomeProbeRecordsDeepProjections) {
    gte_dome_probe(1, 900);
    depth_only(1000, 1000);
    run(RTPS | kSf);
    ctrl(7, 1200);
    run(RTPS | kSf);
    ctrl(7, 500);  // below the threshold
    run(RTPS | kSf);
    u32 sites[4];
    i32 counts[4], values[4];
    ASSERT_EQ(gte_dome_probe_dump(sites, counts, values, 4), 1);
    EXPECT_EQ(sites[0], 0u);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(values[0], 1200);
    gte_dome_probe(0, 0);
    gte_dome_probe(1, 0);  // re-arming empties the slots
    EXPECT_EQ(gte_dome_probe_dump(sites, counts, values, 4), 0);
    gte_dome_probe(0, 4000);
}

TEST_F(GteTest, FieldOfViewScalesH) {
    gte_set_fov_scale(1000, 2000);
    EXPECT_EQ(gte_effective_h(1000), 500u);
    EXPECT_EQ(gte_effective_h(0), 0u);
    EXPECT_EQ(gte_effective_h(1), 1u);  // never below 1
    depth_only(1000, 1000);
    run(RTPS | kSf);
    EXPECT_EQ(data(24), 0x8000u);
    EXPECT_EQ(ctrl(26), 1000u);  // the register itself is untouched
    gte_set_fov_scale(3, 1);
    EXPECT_EQ(gte_effective_h(0x8000), 0xFFFFu);
    gte_set_fov_scale(-1, 5);
    EXPECT_EQ(gte_effective_h(1000), 1000u);
}

TEST_F(GteTest, RenderPoseViewRotationAndReplacementProjection) {
    depth_only(1000, 1000);
    ctrl(5, 100);
    gte_render_pose pose{};
    pose.size = sizeof pose;
    pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
    pose.translation[2] = 500;
    gte_render_pose_set(&pose);
    i32 view[3];
    gte_render_view_get(view);
    EXPECT_EQ(view[2], 500);
    run(RTPS | kSf);  // identity rotation: only the view translation applies
    EXPECT_EQ(data(19), 1500u);
    EXPECT_EQ(cpu.cop2_ctrl[7], 1000u);

    pose.rotation[0] = -4096;  // mirror x
    pose.translation[2] = 0;
    gte_render_pose_set(&pose);
    run(RTPS | kSf);
    EXPECT_EQ(static_cast<i32>(data(25)), -100);
    EXPECT_EQ(data(19), 1000u);

    pose = gte_render_pose{};
    pose.projection = 1;
    pose.projection_scale_x = 2000 << 16;
    pose.projection_scale_y = 1000 << 16;
    pose.projection_offset_x = 10 << 16;
    gte_render_pose_set(&pose);
    ctrl(6, 50);
    run(RTPS | kSf);  // (100 * 2000 / 1000) + 10, (50 * 1000 / 1000)
    EXPECT_EQ(data(14), xy(210, 50));

    const i32 v2[3] = {1, 2, 3};
    gte_render_view_set(v2);
    gte_render_pose get{};
    gte_render_pose_get(&get);
    EXPECT_EQ(get.translation[1], 2);
    EXPECT_EQ(get.projection_scale_x, 2000 << 16);
}

}  // namespace

// The frame projects straight on the coprocessor arrays; the bare commands run on a working
// record. From the same registers, non-canonical words and overflowing sums included, both must
// end with the same register file, and the arrays must come out canonical.
TEST_F(GteTest, ProjectionOnTheArraysMatchesTheWorkingRecord) {
    using Halcyne::GTE::GTEState;
    std::mt19937 rng(86);
    const u32 edges[] = {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                         0x00010000u, 0x7FFF8000u};
    auto word = [&]() -> u32 {
        switch (rng() % 4) {
            case 0: return edges[rng() % (sizeof edges / sizeof edges[0])];
            case 1: return rng() & 0xFFFFu;
            case 2: return static_cast<u32>(static_cast<i32>(static_cast<i16>(rng() % 0x2000 - 0x1000)));
            default: return rng();
        }
    };
    for (int i = 0; i < 4000; ++i) {
        CPUState& c = cpu;
        for (u32 r = 0; r < 32; ++r) {
            c.cop2_data[r] = word();  // written directly, as a restored state may leave them
            c.cop2_ctrl[r] = word();
        }
        if (i % 3 == 0) c.cop2_ctrl[26] = rng() % 0x400;  // a short H: few divide overflows
        // The record as the frame's unpacking sees these words.
        GTEState s{};
        for (u32 r = 0; r < 32; ++r)
            if (r != 15 && r != 28 && r != 29 && r != 31) Halcyne::GTE::gte_mtc2(s, r, c.cop2_data[r]);
        for (u32 r = 0; r < 32; ++r) Halcyne::GTE::gte_ctc2(s, r, c.cop2_ctrl[r]);
        const u32 command = (i & 1 ? RTPT : RTPS) | (rng() & 1 ? kSf : 0u) | (rng() & 1 ? kLm : 0u);

        psx_hle_gte_execute(&cpu, command);
        if (command & 0x20)
            Halcyne::GTE::gte_rtpt(s, command);
        else
            Halcyne::GTE::gte_rtps(s, command);

        for (u32 r = 0; r < 32; ++r) {
            ASSERT_EQ(data(r), Halcyne::GTE::gte_mfc2(s, r)) << "case " << i << " data " << r;
            ASSERT_EQ(cpu.cop2_data[r], data(r)) << "case " << i << " data " << r << " canonical";
            ASSERT_EQ(ctrl(r), Halcyne::GTE::gte_cfc2(s, r)) << "case " << i << " ctrl " << r;
            const u32 raw_ctrl = cpu.cop2_ctrl[r];
            ASSERT_EQ(raw_ctrl, ctrl(r)) << "case " << i << " ctrl " << r << " canonical";
        }
    }
}

// Projections without a render pose or horizontal scale take a lean path; the general one is
// its reference. Both must leave the same registers and the same notes with the precision layer,
// the geometry-correction cache and the dome probe, with each of them on in turn.
TEST_F(GteTest, LeanProjectionLeavesWhatTheGeneralOneLeaves) {
    Halcyne::GTE::projection_fast_set_enabled_for_tests(false);  // the lean projection itself
    std::mt19937 rng(8686);
    auto s16 = [&]() -> u32 {
        switch (rng() % 4) {
            case 0: return (rng() & 1) ? 0x8000u : 0x7FFFu;
            case 1: return rng() & 0xFFFFu;
            default: return static_cast<u16>(static_cast<i16>(rng() % 0x2000 - 0x1000));
        }
    };
    auto pair = [&]() { return s16() | (s16() << 16); };
    struct Notes {
        u32 data[32], ctrl[32];
        int sxy_known[4];
        i32 sxy[4][2];
        float projection[4][4];
        int cached[3];
        i32 cached_xy[3][2];
        u32 sites[4];
        i32 counts[4], values[4];
        int probed;
    };
    auto notes = [&](Notes& n) {
        std::memset(&n, 0, sizeof n);
        std::memcpy(n.data, cpu.cop2_data, sizeof n.data);
        std::memcpy(n.ctrl, cpu.cop2_ctrl, sizeof n.ctrl);
        for (u32 i = 0; i < 4; ++i) {
            n.sxy_known[i] = pgxp_get_gte_sxy(i, &n.sxy[i][0], &n.sxy[i][1]);
            pgxp_get_gte_projection(i, cpu.cop2_data[12 + (i < 3 ? i : 2)], n.projection[i]);
        }
        for (u32 i = 0; i < 3; ++i)
            n.cached[i] = gte_geometry_correction_lookup_probe(cpu.cop2_data[12 + i], &n.cached_xy[i][0],
                                                               &n.cached_xy[i][1]);
        n.probed = gte_dome_probe_dump(n.sites, n.counts, n.values, 4);
    };
    enum Mode { kPlain, kPrecision, kTracking, kGeometry, kProbe, kSandbox, kModes };
    for (int mode = 0; mode < kModes; ++mode) {
        gte_geometry_correction_set(mode == kGeometry);  // switches the precision layer too
        pgxp_set_enabled(mode == kPrecision || mode == kTracking || mode == kGeometry);
        pgxp_set_preserve_projection(mode == kPrecision);
        pgxp_set_projection_tracking(mode == kTracking);
        pgxp_set_position_fallback(1);
        for (int i = 0; i < 600; ++i) {
            CPUState start{};
            for (u32 r = 0; r < 6; ++r) start.cop2_data[r] = r & 1 ? s16() : pair();
            for (u32 r = 12; r < 20; ++r) start.cop2_data[r] = pair();
            for (u32 r = 0; r < 5; ++r) start.cop2_ctrl[r] = pair();
            for (u32 r = 5; r < 8; ++r) start.cop2_ctrl[r] = static_cast<u32>(static_cast<i32>(rng() % 0x20000) - 0x8000);
            if (i % 7 == 0) start.cop2_ctrl[7] = rng();  // translations near and past the rows' room
            start.cop2_ctrl[24] = rng() % 2 ? rng() : (rng() % 640) << 16;
            start.cop2_ctrl[25] = rng() % 2 ? rng() : (rng() % 480) << 16;
            start.cop2_ctrl[26] = rng() % 0x400;
            start.cop2_ctrl[27] = s16();
            start.cop2_ctrl[28] = rng();
            const u32 command = (i & 1 ? RTPT : RTPS) | (rng() & 1 ? kSf : 0u) | (rng() & 1 ? kLm : 0u);
            Notes got[2];
            for (int general = 0; general < 2; ++general) {
                Halcyne::GTE::projection_lean_set_enabled_for_tests(general == 0);
                gte_precision_timeline_invalidate();
                gte_dome_probe(mode == kProbe, 500);
                cpu = start;
                gte_canonicalize_cpu_state(&cpu);
                if (mode == kSandbox) {
                    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
                }
                run(command);
                if (mode == kSandbox) gte_replay_side_effects_end();
                notes(got[general]);
            }
            Halcyne::GTE::projection_lean_set_enabled_for_tests(true);
            ASSERT_EQ(std::memcmp(&got[0], &got[1], sizeof got[0]), 0) << "mode " << mode << " case " << i;
        }
    }
    gte_dome_probe(0, 4000);
    gte_geometry_correction_set(0);
    pgxp_set_preserve_projection(0);
    pgxp_set_projection_tracking(0);
    pgxp_set_enabled(0);
    Halcyne::GTE::projection_fast_set_enabled_for_tests(true);
}

// The lean projection's arithmetic across its whole range: every H, depths from 0 to past
// 0xFFFF, translations up to the edge of the lean range and past it, rows whose products nearly
// fill 32 bits and screen positions far outside the screen. Registers only, against the general
// path.
TEST_F(GteTest, LeanProjectionMatchesTheGeneralOneAcrossItsRange) {
    Halcyne::GTE::projection_fast_set_enabled_for_tests(false);  // the lean projection itself
    std::mt19937 rng(1986);
    auto s16 = [&]() -> u32 {
        switch (rng() % 5) {
            case 0: return (rng() & 1) ? 0x8000u : 0x7FFFu;
            case 1: return (rng() & 1) ? 0x8001u : 0x7FFEu;
            default: return rng() & 0xFFFFu;
        }
    };
    auto pair = [&]() { return s16() | (s16() << 16); };
    const i32 edges[] = {(1 << 30) - 1, -(1 << 30), (1 << 30), -(1 << 30) - 1, 0, 1, -1, 0x7FFFFFFF,
                         static_cast<i32>(0x80000000u), 0x8000, -0x8000};
    for (int i = 0; i < 20000; ++i) {
        CPUState start{};
        for (u32 r = 0; r < 6; ++r) start.cop2_data[r] = r & 1 ? s16() : pair();
        for (u32 r = 12; r < 20; ++r) start.cop2_data[r] = pair();
        for (u32 r = 0; r < 5; ++r) start.cop2_ctrl[r] = pair();
        for (u32 r = 5; r < 8; ++r) {
            switch (rng() % 4) {
                case 0: start.cop2_ctrl[r] = static_cast<u32>(edges[rng() % (sizeof edges / sizeof edges[0])]); break;
                case 1: start.cop2_ctrl[r] = rng(); break;
                default: start.cop2_ctrl[r] = static_cast<u32>(static_cast<i32>(rng() % 0x40000) - 0x20000); break;
            }
        }
        start.cop2_ctrl[24] = rng();
        start.cop2_ctrl[25] = rng();
        start.cop2_ctrl[26] = rng() % 3 ? rng() & 0xFFFFu : rng() % 0x40;
        start.cop2_ctrl[27] = s16();
        start.cop2_ctrl[28] = rng();
        const u32 command = (i & 1 ? RTPT : RTPS) | (rng() & 1 ? kSf : 0u) | (rng() & 1 ? kLm : 0u);
        u32 got[2][64];
        for (int general = 0; general < 2; ++general) {
            Halcyne::GTE::projection_lean_set_enabled_for_tests(general == 0);
            cpu = start;
            gte_canonicalize_cpu_state(&cpu);
            run(command);
            std::memcpy(got[general], cpu.cop2_data, 128);
            std::memcpy(got[general] + 32, cpu.cop2_ctrl, 128);
        }
        Halcyne::GTE::projection_lean_set_enabled_for_tests(true);
        for (u32 r = 0; r < 64; ++r)
            ASSERT_EQ(got[0][r], got[1][r]) << "case " << i << (r < 32 ? " data " : " ctrl ") << r % 32;
    }
    Halcyne::GTE::projection_fast_set_enabled_for_tests(true);
}

// The fast projection (sf set, rows that cannot fill 32 bits, nothing saturating) against the
// general one: rotation-like and extreme rows (sums of magnitudes at and past 0x10000),
// translations and render views at the edge of the lean range, depths across 0..0x8000 and past
// it, H on both sides of twice the depth, IR and screen positions at the saturation edges, and
// words changed behind its copy of the constants (non-canonical R33, H and DQA included). Both
// kinds of case must occur: some it takes, some it leaves to the lean projection.
TEST_F(GteTest, FastProjectionMatchesTheGeneralOneInsideAndAtItsEdges) {
    using Halcyne::GTE::project_registers_fast;
    using Halcyne::GTE::projection_lean_set_enabled_for_tests;
    std::mt19937 rng(8615);
    auto pick = [&](std::initializer_list<i32> v) { return *(v.begin() + rng() % v.size()); };
    auto entry = [&]() -> i32 {
        switch (rng() % 4) {
            case 0: return static_cast<i32>(rng() % 0x2001) - 0x1000;  // a rotation's range
            case 1: return pick({0x5555, -0x5555, 0x5554, 0x7FFF, -0x8000, 0});
            default: return static_cast<i32>(rng() % 0x801) - 0x400;
        }
    };
    const i32 edges[] = {(1 << 30) - 1, -(1 << 30), 1 << 30, -(1 << 30) - 1, 0, 1, -1};
    int taken = 0, left = 0;
    CPUState start{};
    for (int i = 0; i < 30000; ++i) {
        // Most cases change only some words, as a game does between commands.
        if (i % 4 == 0) {
            for (u32 r = 0; r < 4; ++r) start.cop2_ctrl[r] = gte_test::xy(entry(), entry());
            start.cop2_ctrl[4] = static_cast<u32>(entry()) & (rng() % 2 ? 0xFFFFFFFFu : 0xFFFFu);
            for (u32 r = 5; r < 8; ++r)
                start.cop2_ctrl[r] = rng() % 8 == 0 ? static_cast<u32>(edges[rng() % 7])
                                                    : static_cast<u32>(static_cast<i32>(rng() % 0x1000) - 0x800);
            start.cop2_ctrl[7] = static_cast<u32>(static_cast<i32>(rng() % 0x8200) - 0x100);
            if (rng() % 8 == 0) start.cop2_ctrl[7] = static_cast<u32>(edges[rng() % 7]);
        }
        if (i % 2 == 0) {
            auto offset = [&]() { return rng() % 4 ? static_cast<u32>(static_cast<i32>(rng() % 0x4000000) - 0x2000000) : rng(); };
            start.cop2_ctrl[24] = offset();
            start.cop2_ctrl[25] = offset();
            start.cop2_ctrl[26] = rng() % 4 ? rng() % 0x400 : rng();  // raw words: H is the low half
            // DQA and DQB as games set them (MAC0 cannot leave 32 bits) or raw.
            const bool fog = rng() % 2 == 0;
            start.cop2_ctrl[27] = fog ? static_cast<u32>(static_cast<i32>(rng() % 0x8001) - 0x4000) : rng();
            start.cop2_ctrl[28] = fog ? static_cast<u32>(static_cast<i32>(rng() % 0x4000001) - 0x2000000) : rng();
        }
        const int spread = pick({0x40, 0x100, 0x400, 0x400, 0x2000, 0x8000});
        auto coord = [&]() { return static_cast<i32>(rng() % (2 * spread)) - spread; };
        for (u32 r = 0; r < 6; ++r)
            start.cop2_data[r] = r & 1 ? static_cast<u32>(coord()) | (rng() % 4 == 0 ? 0xABCD0000u : 0u)
                                       : gte_test::xy(coord(), coord());
        for (u32 r = 12; r < 20; ++r) start.cop2_data[r] = rng();
        // Words the projection leaves, raw: they must come out canonical.
        for (u32 r : {7u, 28u, 29u, 31u}) start.cop2_data[r] = rng();
        start.cop2_data[30] = static_cast<u32>(pick({0, -1, 1, static_cast<i32>(0x80000000u), static_cast<i32>(rng())}));
        for (u32 r : {12u, 20u, 29u, 30u}) start.cop2_ctrl[r] = rng();
        if (i % 500 == 0) {
            const i32 view[3] = {pick({0, 5, 0, -(1 << 30), (1 << 30) - 1}), pick({0, -7}), pick({0, 100, 0, 0, 1 << 30})};
            gte_render_view_set(view);
        }
        const u32 command = (i & 1 ? RTPT : RTPS) | (rng() % 8 ? kSf : 0u) | (rng() % 4 == 0 ? kLm : 0u);
        {
            CPUState probe = start;
            if (project_registers_fast(&probe, command, command & 0x20 ? 3 : 1))
                ++taken;
            else
                ++left;
        }
        u32 got[2][64];
        for (int general = 0; general < 2; ++general) {
            projection_lean_set_enabled_for_tests(general == 0);
            cpu = start;
            run(command);
            std::memcpy(got[general], cpu.cop2_data, 128);
            std::memcpy(got[general] + 32, cpu.cop2_ctrl, 128);
        }
        projection_lean_set_enabled_for_tests(true);
        for (u32 r = 0; r < 64; ++r)
            ASSERT_EQ(got[0][r], got[1][r]) << "case " << i << (r < 32 ? " data " : " ctrl ") << r % 32;
    }
    const i32 no_view[3] = {0, 0, 0};
    gte_render_view_set(no_view);
    EXPECT_GT(left, 3000);
    if (Halcyne::GTE::projection_fast_available()) {
        EXPECT_GT(taken, 1500);
    }

    // Each range's last value inside and first outside, on a unit rotation: MAC1 = X + TRX,
    // MAC2 = Y + TRY, depth = Z + TRZ, screen X = OFX >> 16 with IR1 = 0; a divide overflow
    // stays inside.
    struct Edge {
        i32 x, y, z, trx, try_, trz, ofx;
        u32 h, lm;
        bool fast;
    };
    const Edge cases[] = {
        {0x7FFF, 0, 0, 0, 0, 0x300, 0, 1, 0, true},         {0x7FFF, 0, 0, 1, 0, 0x300, 0, 1, 0, false},
        {-0x8000, 0, 0, 0, 0, 0x300, 0, 1, 0, true},        {-0x8000, 0, 0, -1, 0, 0x300, 0, 1, 0, false},
        {0, -1, 0, 0, 0, 0x300, 0, 1, 0, true},             {0, -1, 0, 0, 0, 0x300, 0, 1, kLm, false},
        {0, 0x7FFF, 0, 0, 0, 0x300, 0, 1, kLm, true},       {0, 0x7FFF, 0, 0, 1, 0x300, 0, 1, kLm, false},
        {0, 0, 0x7FFF, 0, 0, 0, 0, 1, 0, true},             {0, 0, 0x7FFF, 0, 0, 1, 0, 1, 0, false},
        {0, 0, 0, 0, 0, 0, 0, 1, 0, true},                  {0, 0, -1, 0, 0, 0, 0, 1, kLm, false},
        {0, 0, 0, 0, 0, 0x300, 0x3FF << 16, 1, 0, true},    {0, 0, 0, 0, 0, 0x300, 0x400 << 16, 1, 0, false},
        {0, 0, 0, 0, 0, 0x300, -(0x400 << 16), 1, 0, true}, {0, 0, 0, 0, 0, 0x300, -(0x400 << 16) - 1, 1, 0, false},
        {0, 0, 0x100, 0, 0, 0, 0, 0x200, 0, true},          {0, 0, 0x101, 0, 0, 0, 0, 0x200, 0, true},
    };
    for (const Edge& e : cases) {
        u32 got[2][64];
        for (int general = 0; general < 2; ++general) {
            projection_lean_set_enabled_for_tests(general == 0);
            std::memset(&cpu, 0, sizeof cpu);
            ctrl(0, 0x1000);
            ctrl(2, 0x1000);
            ctrl(4, 0x1000);
            ctrl(5, static_cast<u32>(e.trx));
            ctrl(6, static_cast<u32>(e.try_));
            ctrl(7, static_cast<u32>(e.trz));
            ctrl(24, static_cast<u32>(e.ofx));
            ctrl(26, e.h);
            data(0, gte_test::xy(e.x, e.y));
            data(1, static_cast<u32>(e.z));
            if (general == 0 && Halcyne::GTE::projection_fast_available()) {
                CPUState probe = cpu;
                EXPECT_EQ(project_registers_fast(&probe, RTPS | kSf | e.lm, 1), e.fast) << "edge " << (&e - cases);
            }
            run(RTPS | kSf | e.lm);
            std::memcpy(got[general], cpu.cop2_data, 128);
            std::memcpy(got[general] + 32, cpu.cop2_ctrl, 128);
        }
        projection_lean_set_enabled_for_tests(true);
        for (u32 r = 0; r < 64; ++r)
            ASSERT_EQ(got[0][r], got[1][r]) << "edge " << (&e - cases) << (r < 32 ? " data " : " ctrl ") << r % 32;
    }
}

// The fast projection's quotient of every depth it takes (0..0x7FFF) in each vertex's place, for
// H small and large, at and past twice the depth, against the general one's division: MAC0 holds
// the last vertex's quotient, the screen positions (IR1 and IR2 near their fast range's edges)
// the others'.
TEST_F(GteTest, FastProjectionDividesEveryDepthAsTheGeneralOne) {
    using Halcyne::GTE::projection_lean_set_enabled_for_tests;
    const u32 hs[] = {0, 1, 3, 0x155, 0x1000, 0x8000, 0xFFFE, 0xFFFF};
    for (u32 h : hs) {
        for (i32 z = 0; z < 0x8000; ++z) {
            u32 got[2][64];
            for (int general = 0; general < 2; ++general) {
                projection_lean_set_enabled_for_tests(general == 0);
                std::memset(&cpu, 0, sizeof cpu);
                ctrl(0, 0x1000);
                ctrl(2, 0x1000);
                ctrl(4, 0x1000);
                ctrl(26, h);
                ctrl(27, 1);  // MAC0 = the last quotient
                for (u32 v = 0; v < 3; ++v) {
                    data(2 * v, gte_test::xy(0x1FF, -0x200));
                    data(2 * v + 1, static_cast<u32>((z + 0x2AAB * static_cast<i32>(v)) & 0x7FFF));
                }
                if (general == 0 && Halcyne::GTE::projection_fast_available()) {
                    CPUState probe = cpu;
                    ASSERT_TRUE(Halcyne::GTE::project_registers_fast(&probe, RTPT | kSf, 3)) << h << "/" << z;
                }
                run(RTPT | kSf);
                std::memcpy(got[general], cpu.cop2_data, 128);
                std::memcpy(got[general] + 32, cpu.cop2_ctrl, 128);
            }
            projection_lean_set_enabled_for_tests(true);
            for (u32 r = 0; r < 64; ++r)
                ASSERT_EQ(got[0][r], got[1][r]) << h << "/" << z << (r < 32 ? " data " : " ctrl ") << r % 32;
        }
    }
}

TEST(GteRenderPoseValid, EdgeCasesOfEveryField) {
    struct Case {
        const char* what;
        void (*edit)(gte_render_pose&);
        int valid;
    };
    const Case cases[] = {
        {"the plain pose", [](gte_render_pose&) {}, 1},
        {"size 175", [](gte_render_pose& p) { p.size = 175; }, 0},
        {"size 0", [](gte_render_pose& p) { p.size = 0; }, 0},
        {"a larger record", [](gte_render_pose& p) { p.size = 200; }, 1},
        {"rotation 4097", [](gte_render_pose& p) { p.rotation[4] = 4097; }, 0},
        {"rotation -4097", [](gte_render_pose& p) { p.rotation[8] = -4097; }, 0},
        {"rotation -4096", [](gte_render_pose& p) { p.rotation[1] = -4096; }, 1},
        {"translation 65537", [](gte_render_pose& p) { p.translation[2] = 65537; }, 0},
        {"translation -65536", [](gte_render_pose& p) { p.translation[0] = -65536; }, 1},
        {"projection 2", [](gte_render_pose& p) { p.projection = 2; }, 0},
        {"projection with a zero scale", [](gte_render_pose& p) {
             p.projection = 1;
             p.projection_scale_x = 0;
             p.projection_scale_y = 1 << 16;
         }, 0},
        {"projection with a negative y scale", [](gte_render_pose& p) {
             p.projection = 1;
             p.projection_scale_x = 1 << 16;
             p.projection_scale_y = -1;
         }, 0},
        {"projection with a divisor above 65535", [](gte_render_pose& p) {
             p.projection = 1;
             p.projection_scale_x = p.projection_scale_y = 1 << 16;
             p.projection_h_divisor = 65536;
         }, 0},
        {"projection with its fields in range", [](gte_render_pose& p) {
             p.projection = 1;
             p.projection_scale_x = p.projection_scale_y = 1 << 16;
             p.projection_h_divisor = 65535;
             p.projection_offset_x = -(1 << 30);
         }, 1},
        {"projection off ignores its fields", [](gte_render_pose& p) {
             p.projection_scale_x = 0;
             p.projection_scale_y = -5;
             p.projection_h_divisor = 0xFFFFFFFFu;
         }, 1},
        {"float_pose 2", [](gte_render_pose& p) { p.float_pose = 2; }, 0},
        {"float rotation 1.001", [](gte_render_pose& p) {
             p.float_pose = 1;
             p.camera[0][0] = -1.001;
         }, 1},
        {"float rotation 1.002", [](gte_render_pose& p) {
             p.float_pose = 1;
             p.camera[2][1] = 1.002;
         }, 0},
        {"float rotation NaN", [](gte_render_pose& p) {
             p.float_pose = 1;
             p.camera[1][1] = std::nan("");
         }, 0},
        {"float translation infinite", [](gte_render_pose& p) {
             p.float_pose = 1;
             p.camera_translation[1] = std::numeric_limits<double>::infinity();
         }, 0},
        {"float translation 65536.5", [](gte_render_pose& p) {
             p.float_pose = 1;
             p.camera_translation[0] = 65536.5;
         }, 0},
        {"float pose off ignores a NaN", [](gte_render_pose& p) { p.camera[0][2] = std::nan(""); }, 1},
    };
    for (const Case& c : cases) {
        gte_render_pose pose{};
        pose.size = sizeof pose;
        pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
        c.edit(pose);
        EXPECT_EQ(gte_render_pose_valid(&pose), c.valid) << c.what;
    }
    EXPECT_EQ(gte_render_pose_valid(nullptr), 0);
}
