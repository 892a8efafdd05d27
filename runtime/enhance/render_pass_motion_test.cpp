// Motion sets on the machine's guest RAM: values tracked over two frames, paired and blended back.
#include "runtime/enhance/render_pass_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "psx_mod_plugin.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace motion_test {

// Checks the motion sets end to end through guest RAM, and the matrix blend directly. The usual
// sequence is to begin a frame, write values, track them, repeat for a second frame, then prepare,
// apply and read the guest memory back. Tests that loop over cases invalidate the set first, so
// that no frame of the previous case can pair. Expected numbers are worked out by hand or built
// with identity and rot_z, with a tolerance of one unit where rounded sines and cosines are
// compared.
constexpr u32 k_base = 0x80010000u;
constexpr double k_pi = 3.14159265358979323846;

PsxMotionMatrix identity(i32 tx = 0, i32 ty = 0, i32 tz = 0) {
    PsxMotionMatrix m{};
    m.rotation[0] = m.rotation[4] = m.rotation[8] = 4096;
    m.translation[0] = tx, m.translation[1] = ty, m.translation[2] = tz;
    return m;
}
// A rotation about z by the given angle.
PsxMotionMatrix rot_z(double a) {
    PsxMotionMatrix m = identity();
    // Elements are rounded to 4.12 like guest data, so the rows are only nearly unit length; the
    // tolerance of the orthonormal test absorbs that.
    m.rotation[0] = static_cast<i16>(std::lround(std::cos(a) * 4096));
    m.rotation[1] = static_cast<i16>(std::lround(-std::sin(a) * 4096));
    m.rotation[3] = static_cast<i16>(std::lround(std::sin(a) * 4096));
    m.rotation[4] = static_cast<i16>(std::lround(std::cos(a) * 4096));
    return m;
}

// Gives each test a fresh set with room for 16 entries on top of the machine set up by InterpTest.
// The set is created after the machine and destroyed before it.
class MotionTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        set = psx_motion_set_create(16);
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override {
        psx_motion_set_destroy(set);
        InterpTest::TearDown();
    }
    // One frame: writes the value, then tracks it.
    void frame_with_matrix(u32 frame, const PsxMotionMatrix& m, u32 type = k_motion_matrix) {
        psx_motion_begin(set, frame);
        psx_motion_write_matrix(k_base, &m, 1);
        // The key and address are the same in each call, so two calls with nearby frame numbers
        // offer one candidate pair. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_EQ(psx_motion_track(set, type, 7, k_base), 1);
    }
    PsxMotionSet* set = nullptr;
};

TEST_F(MotionTest, CreateAndTrackRefusals) {
    EXPECT_EQ(psx_motion_set_create(0), nullptr);
    EXPECT_EQ(psx_motion_track(set, 1, 0, k_base), 0);  // no frame begun
    psx_motion_begin(set, 1);
    EXPECT_EQ(psx_motion_track(set, 0, 0, k_base), 0);
    EXPECT_EQ(psx_motion_track(set, 8, 0, k_base), 0);
    // Exactly 16 entries fit, which also shows that the two refused types above used up no room.
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(psx_motion_track(set, 6, 0, k_base + 4 * i), 1);
    EXPECT_EQ(psx_motion_track(set, 6, 0, k_base + 64), 0);  // full
    psx_motion_invalidate(set);
    EXPECT_EQ(psx_motion_track(set, 6, 0, k_base), 0);
    // FNV-1a of twelve zero bytes.
    u32 h = 0x811C9DC5u;
    // Xor with a zero byte changes nothing, so only the twelve multiplications by the FNV prime
    // remain.
    for (int i = 0; i < 12; ++i) h *= 16777619u;
    EXPECT_EQ(psx_motion_identity(0, 0, 0), h);
    // The same words in another order must give another key.
    EXPECT_NE(psx_motion_identity(1, 0, 0), psx_motion_identity(0, 1, 0));
}

TEST_F(MotionTest, FrameDistanceOutsideOneToEightPairsNothing) {
    // Distances 1 and 8 are the accepted ends; 0, 9 and a step backwards are refused.
    struct Case {
        u32 older, newer, pairs;
    } cases[] = {{10, 10, 0}, {10, 19, 0}, {10, 11, 1}, {10, 18, 1}, {11, 10, 0}};
    for (const Case& c : cases) {
        psx_motion_invalidate(set);
        psx_motion_begin(set, c.older);
        psx_mod_write_word(k_base, 0);
        ASSERT_EQ(psx_motion_track(set, k_motion_vector, 7, k_base), 1);
        psx_motion_begin(set, c.newer);
        psx_mod_write_word(k_base, 100);
        ASSERT_EQ(psx_motion_track(set, k_motion_vector, 7, k_base), 1);
        EXPECT_EQ(psx_motion_prepare(set, nullptr), c.pairs) << c.older << "->" << c.newer;
        // Overwriting the tracked word tells the outcomes apart: a pair writes 50, halfway from 0
        // to 100, and without a pair 555 must survive.
        psx_mod_write_word(k_base, 555);
        psx_motion_apply(set, 0.5);
        EXPECT_EQ(psx_mod_read_word(k_base), c.pairs ? 50u : 555u) << c.older << "->" << c.newer;
    }
}

TEST_F(MotionTest, PairingLimits) {
    // A zero switches that limit off: one_rad leaves translation unlimited, short_step leaves
    // rotation at its default of pi.
    const PsxMotionLimits one_rad{0.0, 1.0}, short_step{10.0, 0.0};
    PsxMotionMatrix mirror = identity();
    mirror.rotation[8] = -4096;  // one reflection against a rotation pairs only under a set limit
    struct Case {
        const char* name;
        PsxMotionMatrix older, newer;
        const PsxMotionLimits* limits;
        u32 frames, pairs;
    } cases[] = {
        {"90 degrees under 1 rad", identity(), rot_z(k_pi / 2), &one_rad, 1, 0},
        {"90 degrees without limit", identity(), rot_z(k_pi / 2), nullptr, 1, 1},
        {"0.4 rad under 1 rad", identity(), rot_z(0.4), &one_rad, 1, 1},
        {"move 20 in one frame, limit 10", identity(), identity(20, 0, 0), &short_step, 1, 0},
        {"move 20 in two frames, limit 10", identity(), identity(12, 16, 0), &short_step, 2, 1},
        {"reflection without limit", identity(), mirror, nullptr, 1, 0},
        {"reflection under 1 rad", identity(), mirror, &one_rad, 1, 1},
    };
    // The translation limit counts per frame: (12, 16, 0) is 20 long, which over two frames is 10
    // each and just meets the limit. The quarter turn is 1.571 radians, over the limit of 1.
    for (const Case& c : cases) {
        psx_motion_invalidate(set);
        frame_with_matrix(100, c.older);
        frame_with_matrix(100 + c.frames, c.newer);
        EXPECT_EQ(psx_motion_prepare(set, c.limits), c.pairs) << c.name;
    }
}

TEST_F(MotionTest, SortKeepsTheLastValueOfAnAddressAndPairsByKey) {
    psx_motion_begin(set, 1);
    // The addresses are tracked out of order and share one key, so pairing has to keep the values
    // apart.
    psx_mod_write_word(k_base + 8, 10);
    psx_mod_write_word(k_base, 0);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base + 8), 1);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base), 1);
    psx_mod_write_word(k_base + 12, 40);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base + 12), 1);
    psx_motion_begin(set, 2);
    psx_mod_write_word(k_base + 8, 999);  // tracked twice: the second value is the one kept
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base + 8), 1);
    psx_mod_write_word(k_base + 8, 20);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base + 8), 1);
    psx_mod_write_word(k_base, 100);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 1, k_base), 1);
    psx_mod_write_word(k_base + 12, 80);
    EXPECT_EQ(psx_motion_track(set, k_motion_word, 2, k_base + 12), 1);  // another key: no pair
    // Three addresses remain in the newer frame, but the one at k_base + 12 changed its key from 1
    // to 2.
    EXPECT_EQ(psx_motion_prepare(set, nullptr), 2u);
    psx_motion_apply(set, 0.5);
    EXPECT_EQ(psx_mod_read_word(k_base), 50u);
    // Halfway from 10 to 20; had the 999 been kept, this would read 505.
    EXPECT_EQ(psx_mod_read_word(k_base + 8), 15u);
    EXPECT_EQ(psx_mod_read_word(k_base + 12), 80u);
    PsxMotionMatrix v;
    ASSERT_EQ(psx_motion_blend_at(set, k_motion_word, k_base + 8, 0.25, &v), 1);
    EXPECT_EQ(v.translation[0], 13);  // 12.5 rounds away from zero
    ASSERT_EQ(psx_motion_blend_at(set, k_motion_word, k_base + 12, 0.25, &v), 1);
    EXPECT_EQ(v.translation[0], 80);  // unpaired: the newer value
    // The first address was never tracked; the second was, but as a word and not as a vector.
    EXPECT_EQ(psx_motion_blend_at(set, k_motion_word, k_base + 4, 0.25, &v), 0);
    EXPECT_EQ(psx_motion_blend_at(set, k_motion_vector, k_base, 0.25, &v), 0);
}

TEST_F(MotionTest, AngleBlendGoesTheShorterWayRound) {
    // From 4090 to 10 is 16 steps forward through zero, so the middle is 4098, masked to 2; a
    // plain average would give 2050. From 0 to 2047 the middle 1023.5 rounds up to 1024.
    struct Case {
        u16 older, newer, half;
    } cases[] = {{4090, 10, 2}, {10, 4090, 2}, {100, 300, 200}, {0, 2047, 1024}};
    for (const Case& c : cases) {
        psx_motion_invalidate(set);
        psx_motion_begin(set, 1);
        psx_mod_write_half(k_base, c.older);
        ASSERT_EQ(psx_motion_track(set, k_motion_angles, 0, k_base), 1);
        psx_motion_begin(set, 2);
        psx_mod_write_half(k_base, c.newer);
        ASSERT_EQ(psx_motion_track(set, k_motion_angles, 0, k_base), 1);
        ASSERT_EQ(psx_motion_prepare(set, nullptr), 1u);
        psx_motion_apply(set, 0.5);
        EXPECT_EQ(psx_mod_read_half(k_base), c.half) << c.older << "->" << c.newer;
    }
}

TEST_F(MotionTest, HalvesRoundAndClampToSixteenBits) {
    psx_motion_begin(set, 1);
    psx_mod_write_half(k_base, static_cast<u16>(-3));
    psx_mod_write_half(k_base + 2, 32767);
    psx_mod_write_half(k_base + 4, 0);
    ASSERT_EQ(psx_motion_track(set, k_motion_halves, 0, k_base), 1);
    psx_motion_begin(set, 2);
    psx_mod_write_half(k_base, 0);
    psx_mod_write_half(k_base + 2, 32767);
    // The largest negative half checks that the values are read as signed: the middle of 0 and
    // -32768 is -16384.
    psx_mod_write_half(k_base + 4, static_cast<u16>(-32768));
    ASSERT_EQ(psx_motion_track(set, k_motion_halves, 0, k_base), 1);
    ASSERT_EQ(psx_motion_prepare(set, nullptr), 1u);
    psx_motion_apply(set, 0.5);
    EXPECT_EQ(static_cast<i16>(psx_mod_read_half(k_base)), -2);  // -1.5 rounds away from zero
    EXPECT_EQ(static_cast<i16>(psx_mod_read_half(k_base + 2)), 32767);
    EXPECT_EQ(static_cast<i16>(psx_mod_read_half(k_base + 4)), -16384);
}

TEST_F(MotionTest, RotationBlend) {
    PsxMotionMatrix out;
    // Slerp of a quarter turn at one half: an eighth turn, the translation halfway.
    PsxMotionMatrix a = identity(0, 0, 0), b = rot_z(k_pi / 2);
    b.translation[0] = 101;
    ASSERT_EQ(psx_motion_blend_matrix(&a, &b, 0.5, 0.0, &out), 1);
    const PsxMotionMatrix eighth = rot_z(k_pi / 4);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.rotation[i], eighth.rotation[i], 1) << i;
    // Half of 101 is 50.5, which rounds away from zero.
    EXPECT_EQ(out.translation[0], 51);
    // Over the largest angle: the newer matrix stands.
    EXPECT_EQ(psx_motion_blend_matrix(&a, &b, 0.5, 1.2, &out), 0);
    EXPECT_EQ(out.rotation[1], b.rotation[1]);
    EXPECT_EQ(out.translation[0], 101);
    // Equal rotations take the linear fallback and stay exact.
    ASSERT_EQ(psx_motion_blend_matrix(&a, &a, 0.3, 0.0, &out), 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out.rotation[i], a.rotation[i]);

    // Scaled by 1.1 (rows 4505.6 long): not orthonormal, element-wise when close enough.
    PsxMotionMatrix big = identity();
    big.rotation[0] = big.rotation[4] = big.rotation[8] = 4506;
    // Each diagonal differs by 410, far below the element limit of 4096, and the middle of 4096
    // and 4506 is 4301.
    ASSERT_EQ(psx_motion_blend_matrix(&a, &big, 0.5, 0.0, &out), 1);
    EXPECT_EQ(out.rotation[0], 4301);
    EXPECT_EQ(out.rotation[1], 0);
    PsxMotionMatrix far = big;
    // One step past the limit: this element is 0 in the other matrix, and a difference of 4096
    // would still blend.
    far.rotation[1] = 4097;
    EXPECT_EQ(psx_motion_blend_matrix(&a, &far, 0.5, 0.0, &out), 0);

    // Two reflections blend as rotations and stay reflections; a reflection never blends with a rotation.
    PsxMotionMatrix ra = a, rb = rot_z(0.5);
    // Negating the z element turns both into reflections while the turn about z stays readable in
    // the upper rows.
    ra.rotation[8] = rb.rotation[8] = -4096;
    ASSERT_EQ(psx_motion_blend_matrix(&ra, &rb, 0.5, 0.0, &out), 1);
    EXPECT_EQ(out.rotation[8], -4096);
    const PsxMotionMatrix quarter = rot_z(0.25);
    EXPECT_NEAR(out.rotation[1], quarter.rotation[1], 1);
    EXPECT_EQ(psx_motion_blend_matrix(&a, &rb, 0.5, 0.0, &out), 0);
    // The refused blend leaves the newer matrix in out, here the reflection.
    EXPECT_EQ(out.rotation[8], -4096);
}

TEST_F(MotionTest, ApplyWritesByType) {
    PsxMotionMatrix older = identity(0, 0, 0), newer = rot_z(0.5);
    newer.translation[2] = 1000;
    // Type 2 writes the translation only; type 7 the nine halves only.
    for (u32 type : {k_motion_matrix, k_motion_matrix_translate, k_motion_rotation}) {
        psx_motion_invalidate(set);
        frame_with_matrix(1, older, type);
        frame_with_matrix(2, newer, type);
        ASSERT_EQ(psx_motion_prepare(set, nullptr), 1u) << type;
        // Tracking has already captured both frames, so this overwrite does not alter the blend;
        // whatever still holds these values after apply was not written by it.
        PsxMotionMatrix poison = identity(-1, -1, -1);
        poison.rotation[0] = 1234;
        psx_motion_write_matrix(k_base, &poison, 1);
        psx_motion_apply(set, 0.5);
        PsxMotionMatrix got;
        psx_motion_read_matrix(k_base, &got);
        // Halfway from 0 to 1000 is 500; a rotation entry must leave the -1 alone.
        EXPECT_EQ(got.translation[2], type == k_motion_rotation ? -1 : 500) << type;
        EXPECT_EQ(got.rotation[0], type == k_motion_matrix_translate ? 1234 : rot_z(0.25).rotation[0]) << type;
    }
}

}  // namespace motion_test
