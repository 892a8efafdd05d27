// The mouse-and-keyboard input model: accumulator, angles, matrices, aim geometry and weapon
// slots over tables of cases, edges first.
#include "game/ovq_mkb_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Checks the arithmetic behind mouse-and-keyboard control against fixed values. Motion gathers in
// an OsrvMkbMouse, a scaled take turns it into integer amounts, and those become the pitch and yaw
// that the view and aim functions work from. The accumulator is the state carried from call to
// call here; the other functions get what they need as arguments. Many outputs start from odd
// values such as 1 or 7, so a missed write, or a write on refused input, shows up.
TEST(OvqMkbInput, StickPairsAndMenuButtonsCancelOpposites) {
    struct Case {
        bool left, right, forward, backward;
        u32 x, y;
    } cases[] = {
        {false, false, false, false, 128, 128}, {true, false, false, false, 0, 128},
        {false, true, false, false, 255, 128},  {true, true, false, false, 128, 128},
        {false, false, true, false, 128, 0},    {false, false, false, true, 128, 255},
        {false, false, true, true, 128, 128},   {true, false, false, true, 0, 255},
    };
    for (const Case& c : cases) {
        u32 x = 1, y = 1;
        osrv_mkb_stick_pair(c.left, c.right, c.forward, c.backward, &x, &y);
        EXPECT_EQ(x, c.x) << c.left << c.right << c.forward << c.backward;
        EXPECT_EQ(y, c.y) << c.left << c.right << c.forward << c.backward;
    }
    // The mask is active low: a cleared bit is a pressed button, so opposites that cancel leave
    // 0xFFFF as it was.
    EXPECT_EQ(osrv_mkb_menu_buttons(0xFFFF, false, false, true, true, false, false), 0xFFFFu) << "up with down";
    EXPECT_EQ(osrv_mkb_menu_buttons(0xFFFF, true, true, false, false, false, false), 0xFFFFu) << "left with right";
    EXPECT_EQ(osrv_mkb_menu_buttons(0xFFFF, false, true, true, false, true, true), 0xFFFFu & ~0x5030u);
    EXPECT_EQ(osrv_mkb_menu_buttons(0xFF7Fu, false, false, false, true, false, false), 0xFF3Fu) << "others pass";
    // Bits 14 and 15 are cleared, 0x1FFFF less 0xC000, and bit 16 survives, so the mask must not
    // be cut to 16 bits.
    EXPECT_EQ(osrv_mkb_action_aliases(0x1FFFFu, true, false, true), 0x13FFFu);
}

TEST(OvqMkbInput, ScaledTakesKeepFractionsAndRefuseBadGains) {
    struct Case {
        double x, y, gain;
        i32 dx, dy;
        // What must stay in the accumulator, in unscaled motion. 1.5 at gain 0.5 gives 1.5 * 0.5 *
        // 65536 = 49152 and leaves nothing; 1e-5 comes to about 0.66 of a unit, so 0 is handed
        // out.
        double left_x;
    } cases[] = {
        {1.5, 0, 1.0, 98304, 0, 0},
        {1.5, 0, 0.5, 49152, 0, 0},
        {0, 1.0, 1.0, 0, -65536, 0},  // screen-down looks down
        {1e-5, 0, 1.0, 0, 0, 1e-5},   // below one unit: kept for the next frame
        {-1.5, -2, 0.5, -49152, 65536, 0},
    };
    for (const Case& c : cases) {
        OsrvMkbMouse m;
        osrv_mkb_mouse_motion(&m, c.x, c.y);
        i32 dx = 7, dy = 7;
        ASSERT_TRUE(osrv_mkb_mouse_take_scaled(&m, c.gain, &dx, &dy));
        EXPECT_EQ(dx, c.dx) << c.x << " at " << c.gain;
        EXPECT_EQ(dy, c.dy) << c.y << " at " << c.gain;
        EXPECT_NEAR(m.x, c.left_x, 1e-12);
        EXPECT_NEAR(m.y, 0, 1e-12);
    }
    // A gain has to be above 0 and at most 8; the next test takes 8 itself. A refused take leaves
    // the stored motion in place for a later one.
    for (double gain : {0.0, -1.0, 8.0001, std::nan(""), std::numeric_limits<double>::infinity()}) {
        OsrvMkbMouse m;
        osrv_mkb_mouse_motion(&m, 3, 3);
        i32 dx = 7, dy = 7;
        EXPECT_FALSE(osrv_mkb_mouse_take_scaled(&m, gain, &dx, &dy)) << gain;
        EXPECT_EQ(dx, 7);
        EXPECT_EQ(m.x, 3);
    }
    OsrvMkbMouse m;
    i32 dx = 0, dy = 0;
    osrv_mkb_mouse_motion(&m, 1.25, 0);
    osrv_mkb_mouse_take(&m, &dx, &dy);
    EXPECT_EQ(dx, 81920);
}

TEST(OvqMkbInput, AccumulatorLimitsAndAHugeTakeAtGainEight) {
    OsrvMkbMouse m;
    osrv_mkb_mouse_motion(&m, 5e6, -5e6);
    EXPECT_EQ(m.x, 1e6);
    EXPECT_EQ(m.y, -1e6);
    osrv_mkb_mouse_motion(&m, 1e6, 0);
    EXPECT_EQ(m.x, 1e6) << "the sum stays within the limit";
    i32 dx = 0, dy = 0;
    ASSERT_TRUE(osrv_mkb_mouse_take_scaled(&m, 8, &dx, &dy));
    EXPECT_EQ(dx, INT32_MAX) << "1e6 units at gain 8 is beyond 32 bits: cut, not wrapped";
    EXPECT_EQ(dy, INT32_MAX);
    // The take removes only what it handed out: 2147483647 / (8 * 65536) is about 4096, so some
    // 995904 remain.
    EXPECT_NEAR(m.x, 1e6 - INT32_MAX / (8 * 65536.0), 1e-6) << "the rest stays for later frames";
    EXPECT_GT(m.x, 0);
    EXPECT_LT(m.y, 0);
    i32 pitch = 0, yaw = 0;
    osrv_mkb_angles(0, k_osrv_mkb_turn - 1, dy, dx, &pitch, &yaw);
    EXPECT_EQ(pitch, k_osrv_mkb_pitch_limit);
    // A turn is 2^28 and INT32_MAX is eight turns less one, so this comes to turn - 2. The sum
    // passes the 32-bit range and needs 64 bits.
    EXPECT_EQ(yaw, static_cast<i32>((i64{k_osrv_mkb_turn} - 1 + INT32_MAX) % k_osrv_mkb_turn));

    osrv_mkb_mouse_motion(&m, std::nan(""), 1);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0) << "non-finite motion empties both axes";
    osrv_mkb_mouse_motion(&m, 2, std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.x, 0);
}

// Yaw is reduced into 0..turn - 1, which a plain C++ remainder does not do for negative sums: 0 -
// 1 has to become turn - 1. Pitch never wraps and stops at the same limit on both sides.
TEST(OvqMkbInput, AnglesWrapYawAndClampPitch) {
    struct Case {
        i32 pitch, yaw, dpitch, dyaw;
        i32 out_pitch, out_yaw;
    } cases[] = {
        {0, k_osrv_mkb_turn - 1, 0, 1, 0, 0},
        {0, 0, 0, -1, 0, k_osrv_mkb_turn - 1},
        {0, 5, 0, -3 * k_osrv_mkb_turn, 0, 5},
        {k_osrv_mkb_pitch_limit - 10, 0, 100, 0, k_osrv_mkb_pitch_limit, 0},
        {-k_osrv_mkb_pitch_limit, 0, -1, 0, -k_osrv_mkb_pitch_limit, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, k_osrv_mkb_pitch_limit,
         static_cast<i32>((i64{INT32_MAX} * 2) % k_osrv_mkb_turn)},
    };
    for (const Case& c : cases) {
        i32 p = 0, y = 0;
        osrv_mkb_angles(c.pitch, c.yaw, c.dpitch, c.dyaw, &p, &y);
        EXPECT_EQ(p, c.out_pitch) << c.pitch << " + " << c.dpitch;
        EXPECT_EQ(y, c.out_yaw) << c.yaw << " + " << c.dyaw;
    }
}

TEST(OvqMkbInput, ViewMatrixRowsAndTranslation) {
    const i32 position[3] = {1 << 28, 2 << 28, -(1 << 28)};
    i16 m[9];
    i32 t[3];
    // Unrotated, the rows are the axes at a scale of 8192, with y at 5/8 of that, 5120. Each
    // translation is minus the row times the position over 2^28: for y, -(5120 * 2) = -10240.
    EXPECT_EQ(osrv_mkb_view_matrix(0, 0, position, m, t), 8192);
    EXPECT_EQ((std::vector<i16>(m, m + 9)), (std::vector<i16>{8192, 0, 0, 0, 5120, 0, 0, 0, 8192}));
    EXPECT_EQ(t[0], -8192);
    EXPECT_EQ(t[1], -10240);
    EXPECT_EQ(t[2], 8192);
    // A quarter turn of yaw: the view's x axis is the world's -z.
    const i32 origin[3] = {0, 0, 0};
    osrv_mkb_view_matrix(0, k_osrv_mkb_turn / 4, origin, m, t);
    EXPECT_EQ((std::vector<i16>(m, m + 9)), (std::vector<i16>{0, 0, -8192, 0, 5120, 0, 8192, 0, 0}));
    double f[3];
    // Forward has to agree with the matrix's third row; at this yaw both point along the world's
    // +x.
    osrv_mkb_forward(0, k_osrv_mkb_turn / 4, f);
    EXPECT_NEAR(f[0], 1, 1e-12);
    EXPECT_NEAR(f[2], 0, 1e-12);
    i16 cx = 0, cy = 0;
    osrv_mkb_screen_centre(0, 0, &cx, &cy);
    EXPECT_EQ(cx, 256);
    EXPECT_EQ(cy, 120);
    osrv_mkb_screen_centre(640, 480, &cx, &cy);
    EXPECT_EQ(cx, 320);
    EXPECT_EQ(cy, 240);
}

TEST(OvqMkbInput, AimGeometryRefusesDegenerateInput) {
    const i32 origin[3] = {1000, 2000, 3000};
    // One short of 65536 away, which both functions refuse as too close. The point called above is
    // much farther off, so its refusal comes from direction alone.
    const i32 near[3] = {1000 + 65535, 2000, 3000};
    const i32 above[3] = {1000, 2000 - 1000000, 3000};
    const i32 ahead[3] = {1000, 2000, 3000 + 200000};
    i32 out[3] = {7, 7, 7};
    i16 m[9] = {7};
    EXPECT_FALSE(osrv_mkb_center_target(origin, near, 0, 0, out));
    EXPECT_EQ(out[0], 7);
    EXPECT_FALSE(osrv_mkb_shot_matrix(origin, near, m));
    EXPECT_FALSE(osrv_mkb_shot_matrix(origin, above, m)) << "a vertical shot has no right axis";
    EXPECT_EQ(m[0], 7);
    ASSERT_TRUE(osrv_mkb_center_target(origin, ahead, 0, k_osrv_mkb_turn / 4, out));
    EXPECT_EQ(out[0], 1000 + 200000) << "onto the view axis at the same distance";
    EXPECT_EQ(out[1], 2000);
    EXPECT_EQ(out[2], 3000);
    ASSERT_TRUE(osrv_mkb_shot_matrix(origin, ahead, m));
    EXPECT_EQ((std::vector<i16>(m, m + 9)), (std::vector<i16>{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));

    i32 h = 7, p = 7;
    EXPECT_FALSE(osrv_mkb_mounted_pitch(10, 0, 0, false, 0, &h, &p)) << "no horizontal offset";
    EXPECT_EQ(h, 7);
    ASSERT_TRUE(osrv_mkb_mounted_pitch(10, 100, 0, false, 0, &h, &p));
    EXPECT_EQ(h, 10 * 65536);
    EXPECT_EQ(p, 0);
    // The full pitch limit is asked for, but the pitch is held to a rise of 15 over 100, about 8.5
    // degrees. The height follows the held pitch: 10 - 15 = -5, or -327680 in steps of 1/65536.
    ASSERT_TRUE(osrv_mkb_mounted_pitch(10, 100, 0, true, k_osrv_mkb_pitch_limit, &h, &p));
    EXPECT_NEAR(p * 2 * M_PI / k_osrv_mkb_turn, std::atan2(15.0, 100.0), 1e-7) << "a target's arc is narrower";
    EXPECT_EQ(h, std::llround((10 - 15.0) * 65536));
}

// The limit counts units of 65536, 4096 to a turn, and is measured from the centre, not from the
// current yaw. In the sixth row the current yaw is already 90 units past the centre and 400 more
// are asked for: the result stops at centre + 330, which is 230 past 2^27, so one turn comes off.
TEST(OvqMkbInput, MountedYawStopsAtTheLimit) {
    const i32 u = 65536;
    struct Case {
        i32 current, centre, delta, limit, out;
    } cases[] = {
        {0, 0, 100 * u, 330, 100 * u},
        {0, 0, 400 * u, 330, 330 * u},
        {0, 0, -400 * u, 330, -330 * u},
        {0, 0, 2000 * u, 0, 2000 * u},  // no limit
        {0, 0, 2100 * u, 0, 2100 * u - k_osrv_mkb_turn},  // wrapped into -2^27..2^27
        {(1 << 27) - 10 * u, (1 << 27) - 100 * u, 400 * u, 330, (1 << 27) + 230 * u - k_osrv_mkb_turn},
        {-(1 << 27) + 5 * u, -(1 << 27), -10 * u, 660, (1 << 27) - 5 * u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osrv_mkb_mounted_yaw(c.current, c.centre, c.delta, c.limit), c.out)
            << c.current << " " << c.centre << " " << c.delta << " " << c.limit;
}

TEST(OvqMkbInput, WeaponSlotChoice) {
    // Slot 1 holds -1 and counts as empty even with 9 in reserve; slot 2 has 0 in both and is dry.
    const i32 ammo[4] = {5, -1, 0, 3};
    const i32 reserve[4] = {0, 9, 0, 0};
    const u32 flags[4] = {0, 0, 0, 0};
    const u32 free_flags[4] = {0, 0, 8, 0};
    struct Case {
        const char* what;
        const u32* flags;
        // A requested slot of -1 asks for none in particular, and the sign of steps then gives the
        // direction; an out of -1 means nothing was chosen.
        int count, current, steps, requested, out;
    } cases[] = {
        {"forward skips empty and dry slots", flags, 4, 0, 1, -1, 3},
        {"forward from the last wraps", flags, 4, 3, 1, -1, 0},
        {"backward wraps", flags, 4, 0, -1, -1, 3},
        {"a slot usable without ammunition", free_flags, 4, 0, 1, -1, 2},
        {"requested", flags, 4, 0, 0, 3, 3},
        {"requested but empty", flags, 4, 0, 0, 1, -1},
        {"requested beyond the count", flags, 4, 0, 0, 4, -1},
        {"no steps", flags, 4, 0, 0, -1, -1},
        {"one slot", flags, 1, 0, 1, -1, -1},
        {"no slots", flags, 0, 0, 1, -1, -1},
        {"more than eight", flags, 9, 0, 1, -1, -1},
        {"current beyond the count", flags, 4, 4, 1, -1, -1},
        {"nothing else selectable", flags, 3, 0, 1, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osrv_mkb_weapon_slot(ammo, reserve, c.flags, c.count, c.current, c.steps, c.requested), c.out)
            << c.what;
    EXPECT_EQ(osrv_mkb_weapon_slot(nullptr, reserve, flags, 4, 0, 1, -1), -1);
}

TEST(OvqMkbInput, ZoomCurve) {
    double a = 0;
    for (int i = 0; i < 3; ++i) a = osrv_mkb_zoom_step(a, true);
    // Compared exactly: the ends must be 1.0 and 0.0 themselves, and a further step inwards holds
    // there.
    EXPECT_EQ(a, 1.0) << "three steps zoom fully in";
    EXPECT_EQ(osrv_mkb_zoom_step(a, true), 1.0);
    for (int i = 0; i < 3; ++i) a = osrv_mkb_zoom_step(a, false);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(osrv_mkb_zoom_ease(-1), 0);
    EXPECT_EQ(osrv_mkb_zoom_ease(0.5), 0.5);
    EXPECT_EQ(osrv_mkb_zoom_ease(2), 1);
    u32 mask = 0;
    for (u32 id = 0; id < 40; ++id)
        if (osrv_mkb_zoom_supported(id)) mask |= 1u << id;
    // Bits 0, 1, 4 and 8 to 17, the ids that support zoom.
    EXPECT_EQ(mask, 0x3FF13u);
}

}  // namespace
