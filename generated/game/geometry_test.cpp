// The game's geometry library, each routine run generated and interpreted from one snapshot
// (game_test::GameTest::both): the arctangent, the vector rotation, the rotations about X and Y,
// the translation setter, the long-vector transform, the square root, the rotation matrix from
// angles, the column scaling, the normalisation and the GTE transforms. Each test writes the
// table entries it reads, so the results follow from the test alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_geometry_test {

namespace {

// General register numbers, used to index cpu.gpr in the setups and in the snapshots. The square
// root test also reaches register 13 as T4 + 1.
enum : u32 { AT = 1, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12 };

constexpr u32 k_atan = 0x80016BDCu;
constexpr u32 k_rotate_vector = 0x80016DDCu;
constexpr u32 k_rotate_x = 0x80017838u;
constexpr u32 k_square_root = 0x800179F8u;
constexpr u32 k_set_translation = 0x80017A88u;
constexpr u32 k_rotate_y = 0x80017AB8u;
constexpr u32 k_long_transform = 0x80017C58u;
constexpr u32 k_transform_long = 0x80017DB8u;
constexpr u32 k_outer_product = 0x80017DE8u;
constexpr u32 k_scale_columns = 0x80017E48u;
constexpr u32 k_angles_matrix = 0x80017FDCu;
constexpr u32 k_normalise_long_short = 0x8001826Cu;
constexpr u32 k_normalise_long = 0x80018280u;
constexpr u32 k_normalise_short = 0x800182B0u;
constexpr u32 k_transform_short = 0x800183A0u;

// The arctangent table holds signed halfwords for ratios 0 to 1024, and the reciprocal root table
// 192 halfwords. The sine and cosine table has 4096 words, so it ends at 0x80031A8C + 0x4000 =
// 0x80035A8C, exactly where the root table starts. An index below the root table therefore lands
// in sine and cosine entries.
constexpr u32 k_atan_table = 0x8002EB78u;
constexpr u32 k_rsqrt_table = 0x8002F3BCu;
constexpr u32 k_sin_cos_table = 0x80031A8Cu;
constexpr u32 k_root_table = 0x80035A8Cu;

// Guest records the tests pass by address.
constexpr u32 k_in = 0x80100000u;
// The records stand 0x40 bytes apart, more than any of them uses, so a store a little past the end
// of one lands in a gap and not in its neighbour.
constexpr u32 k_in2 = 0x80100040u;
constexpr u32 k_out = 0x80100080u;
constexpr u32 k_matrix = 0x801000C0u;
constexpr u32 k_flag = 0x80100100u;

// Keeps the low 16 bits of v, so -1 is stored as 0xFFFF. The mask turns a guest address into an
// offset in RAM. The write goes to the live RAM, which is why the tests call these helpers from
// the setup lambda, before either run.
void put16(u32 address, i32 v) {
    const u16 h = static_cast<u16>(v);
    std::memcpy(memory_get_ram_ptr() + (address & g_psx_ram_mask), &h, 2);
}
void put32(u32 address, u32 v) { std::memcpy(memory_get_ram_ptr() + (address & g_psx_ram_mask), &v, 4); }
void put_sin_cos(u32 index, i32 sine, i32 cosine) {
    // Cosine in the upper half, sine in the lower. The sine is masked because the sign bits of a
    // negative one would otherwise overwrite the cosine: sine -4096 with cosine 0 gives
    // 0x0000F000.
    put32(k_sin_cos_table + 4 * index, static_cast<u32>(cosine) << 16 | (static_cast<u32>(sine) & 0xFFFFu));
}
// A 3 x 3 matrix of i16 at `at`, row-major.
void put_matrix(u32 at, const std::vector<i32>& m) {
    // Nine elements fill +0x00 to +0x11. The halfword at +0x12 is left alone, and several tests
    // plant a marker there to see whether a routine writes past the last element.
    for (size_t i = 0; i < m.size(); ++i) put16(at + 2 * static_cast<u32>(i), m[i]);
}
// The GTE's rotation matrix (control registers 0-4) and translation vector (5-7).
void put_gte_matrix(CPUState& cpu, const std::vector<i32>& m, i32 tx = 0, i32 ty = 0, i32 tz = 0) {
    // Two elements share a register, the earlier one in the low half, and the pairs run on across
    // the rows: register 1 holds m[2] and m[3], the end of the first row and the start of the
    // second. The ninth element has register 4 to itself, sign-extended.
    for (u32 r = 0; r < 4; ++r)
        cpu.cop2_ctrl[r] = (static_cast<u32>(m[2 * r + 1]) << 16) | (static_cast<u32>(m[2 * r]) & 0xFFFFu);
    cpu.cop2_ctrl[4] = static_cast<u32>(m[8]);
    cpu.cop2_ctrl[5] = static_cast<u32>(tx);
    cpu.cop2_ctrl[6] = static_cast<u32>(ty);
    cpu.cop2_ctrl[7] = static_cast<u32>(tz);
}

// 4096 is 1.0 in the matrices' fixed point, since products are shifted right by 12.
const std::vector<i32> k_identity = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

// Selects the game's own text and adds signed readers over a snapshot. They read the registers and
// RAM captured after a run, not the live cpu, which is back in its starting state once both()
// returns. Tests rely on that difference when they compare a snapshot register with cpu to show
// that it was not written.
class GameGeometry : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    static i32 s(const game_test::Snapshot& o, u32 reg) { return static_cast<i32>(o.cpu.gpr[reg]); }
    // The i16 is widened with its sign, so a stored 0xFFFF compares equal to -1.
    static i32 half(const game_test::Snapshot& o, u32 address) {
        i16 v;
        std::memcpy(&v, o.ram.data() + (address & g_psx_ram_mask), 2);
        return v;
    }
    static i32 sword(const game_test::Snapshot& o, u32 address) { return static_cast<i32>(word(o, address)); }
    static std::vector<i32> matrix(const game_test::Snapshot& o, u32 at) {
        std::vector<i32> m;
        for (u32 i = 0; i < 9; ++i) m.push_back(half(o, at + 2 * i));
        return m;
    }
};

// ---- Arctangent ----

// A table whose entries show which index was read: T[0] = 0 (the axes), T[q] = 3q + 1.
void put_atan_table() {
    // The loop starts at 1, so T[0] keeps the value the image gives it; the table test at the end
    // checks that this is 0. The largest entry, 3 x 1024 + 1 = 3073, still fits a signed halfword.
    for (u32 q = 1; q <= 1024; ++q) put16(k_atan_table + 2 * q, static_cast<i32>(3 * q + 1));
}
i32 atan_entry(i32 q) { return q == 0 ? 0 : 3 * q + 1; }

TEST_F(GameGeometry, ArctangentFoldsTheOctantsAndLooksTheRatioUp) {
    // The expected angles follow the planted table and not geometry. For (1000, 500) the ratio is
    // 500 x 1024 / 1000 = 512 and the angle 3 x 512 + 1 = 1537. For (-1000, 1000) the steep half
    // gives 0x400 - 3073 = -2049, and the negative x then folds it to 0x800 + 2049 = 4097. A
    // negative y negates last, after both folds.
    const i32 t1024 = atan_entry(1024);
    struct Case {
        i32 x, y, angle, q;
    } cases[] = {
        {5, 0, 0, 0},                        // the four axes, with T[0] = 0
        {0, 5, 0x400, 0},
        {-5, 0, 0x800, 0},
        {0, -5, -0x400, 0},
        {1000, 1000, 0x400 - t1024, 1024},   // |x| = |y|: the steep half with q = 1024
        {-1000, 1000, 0x800 - (0x400 - t1024), 1024},
        {-1000, -1000, -(0x800 - (0x400 - t1024)), 1024},
        {1000, 500, atan_entry(512), 512},
        {1000, -250, -atan_entry(256), 256},
        {-4000, 1000, 0x800 - atan_entry(256), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        const game_test::Snapshot o = both(k_atan, [&] {
            put_atan_table();
            cpu.gpr[A0] = static_cast<u32>(c.y);
            cpu.gpr[A1] = static_cast<u32>(c.x);
        });
        EXPECT_EQ(s(o, V0), c.angle);
        EXPECT_EQ(s(o, V1), c.angle) << "v1 holds the angle too";
        // Besides the angle, the registers the routine leaves behind are pinned: the quotient in
        // a0, |x| in a1, and the signs of x and y as flags in a2 and a3.
        EXPECT_EQ(s(o, A0), c.q) << "the table index";
        EXPECT_EQ(s(o, A1), c.x < 0 ? -c.x : c.x);
        EXPECT_EQ(o.cpu.gpr[A2], c.x < 0 ? 1u : 0u);
        EXPECT_EQ(o.cpu.gpr[A3], c.y < 0 ? 1u : 0u);
        EXPECT_EQ(o.cpu.gpr[AT], 0x80000000u) << "left by the divide check";
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

TEST_F(GameGeometry, ArctangentOfTheOriginDividesNothing) {
    const game_test::Snapshot o = both(k_atan, [&] {
        put_atan_table();
        cpu.gpr[A0] = 0;
        cpu.gpr[A1] = 0;
    });
    EXPECT_EQ(o.cpu.gpr[V0], 0u);
    // cpu holds the starting values again after both(), so equality here means that the routine
    // left v1 as it found it. The same holds for at, HI and LO below.
    EXPECT_EQ(o.cpu.gpr[V1], cpu.gpr[V1]) << "v1 is not written";
    EXPECT_EQ(o.cpu.gpr[AT], cpu.gpr[AT]);
    EXPECT_EQ(o.cpu.hi, cpu.hi) << "no divide ran";
    EXPECT_EQ(o.cpu.lo, cpu.lo);
    for (u32 r : {A0, A1, A2, A3}) EXPECT_EQ(o.cpu.gpr[r], 0u) << "register " << r;
}

// The smaller magnitude alone picks the divide: below 0x200000 it is shifted up by 10, from
// 0x200000 on the larger one is shifted down instead; the remainder shows which ran.
TEST_F(GameGeometry, ArctangentPicksTheDivideByTheSmallerMagnitude) {
    // 0x200000 is the first magnitude that shifting up by 10 would carry into the sign bit:
    // 0x1FFFFF << 10 is 0x7FFFFC00, but 0x200000 << 10 is 0x80000000. Both cases give the quotient
    // 42, so only HI can tell them apart: 0x1FFFC00 for the first divide, and 0x200000 - 42 x
    // 0xC000 = 0x8000 for the second.
    struct Case {
        i32 y;
        u32 remainder;
    } cases[] = {
        {0x1FFFFF, (0x1FFFFFu << 10) % 0x3000000u},  // (|y| << 10) / |x|
        {0x200000, 0x200000u % (0x3000000u >> 10)},  // |y| / (|x| >> 10)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const game_test::Snapshot o = both(k_atan, [&] {
            put_atan_table();
            cpu.gpr[A0] = static_cast<u32>(c.y);
            cpu.gpr[A1] = 0x3000000u;
        });
        EXPECT_EQ(o.cpu.gpr[A0], 42u);
        EXPECT_EQ(o.cpu.lo, 42u);
        EXPECT_EQ(o.cpu.hi, c.remainder);
        EXPECT_EQ(s(o, V0), atan_entry(42));
    }
}

// 0x80000000 stays negative after the negation; (0, 0x80000000) then divides 0 by 0, which
// gives the R3000A's result (LO = -1, HI = the dividend) and reads the halfword below the table.
// Generated only: the check's BREAK after a zero divisor is a no-op in the generated code, while
// the interpreter takes it as the trap it is on the console.
TEST_F(GameGeometry, ArctangentOfTheMostNegativeInputTakesTheGuestDivideResult) {
    // fresh() and run(true, ...) replace both() so that only the generated function runs. As a
    // signed number 0x80000000 is below the threshold, so it is shifted up by 10, which leaves 0
    // as the dividend. The quotient -1 then indexes the halfword at the table minus 2, planted
    // here as 0x123, and the negative y negates it.
    fresh([&] {
        put_atan_table();
        put16(k_atan_table - 2, 0x123);
        cpu.gpr[A0] = 0x80000000u;
        cpu.gpr[A1] = 0;
    });
    const game_test::Snapshot o = run(true, k_atan);
    EXPECT_EQ(o.cpu.lo, 0xFFFFFFFFu);
    EXPECT_EQ(o.cpu.hi, 0u);
    EXPECT_EQ(o.cpu.gpr[A0], 0xFFFFFFFFu) << "q = -1";
    EXPECT_EQ(o.cpu.gpr[A3], 1u);
    EXPECT_EQ(s(o, V0), -0x123);
    EXPECT_EQ(o.cpu.pc, k_return);
}

// ---- Vector rotation ----

TEST_F(GameGeometry, VectorRotationWritesTheRotatedComponentsAsWords) {
    // In the second case the first row sums to 0x7FFF + 0x7FFF = 65534, which saturates at 0x7FFF,
    // and the second row to -65534, which saturates at -0x8000. The third gives 2048 x 3 >> 12 =
    // 1. The outputs are words, yet they carry the 16-bit saturated values.
    struct Case {
        std::vector<i32> m;
        i32 x, y, z;
        i32 rx, ry, rz;
    } cases[] = {
        {k_identity, 100, -200, 300, 100, -200, 300},
        {{4096, 4096, 0, 0, -4096, -4096, 0, 0, 2048}, 0x7FFF, 0x7FFF, 3, 0x7FFF, -0x8000, 1},  // saturated
    };
    for (const Case& c : cases) {
        const game_test::Snapshot o = both(k_rotate_vector, [&] {
            // A nonzero translation makes the test sensitive to it: had the routine added it, each
            // component would be off by 0x7000 or saturated.
            put_gte_matrix(cpu, c.m, 0x7000, 0x7000, 0x7000);  // no translation is added
            put16(k_in, c.x);
            put16(k_in + 2, c.y);
            put16(k_in + 4, c.z);
            put16(k_in + 6, 0x7777);
            cpu.gpr[A0] = k_in;
            cpu.gpr[A1] = k_out;
        });
        EXPECT_EQ(sword(o, k_out), c.rx);
        EXPECT_EQ(sword(o, k_out + 4), c.ry);
        EXPECT_EQ(sword(o, k_out + 8), c.rz);
        EXPECT_EQ(o.cpu.gpr[V0], k_out);
    }
}

// ---- Rotations about X and Y ----

// Rows A and 2 of the matrix after the rotation, computed as the routine does: the elements as
// loaded, products in 32 bits, each sum shifted right by 12 and kept as a halfword.
std::vector<i32> rotated(std::vector<i32> m, u32 row_a, i32 c, i32 t1) {
    // Both rows are copied before the loop because each new element mixes old ones from both. With
    // c = 0 and t1 = 4096 about X, the first elements 100 and -50 become 50 and 100: the rows swap
    // and one changes sign. The sums are formed unsigned so that they wrap as guest words do, and
    // are shifted once, after the addition.
    const i32 a[3] = {m[3 * row_a], m[3 * row_a + 1], m[3 * row_a + 2]};
    const i32 b[3] = {m[6], m[7], m[8]};
    for (int j = 0; j < 3; ++j) {
        m[3 * row_a + j] = static_cast<i16>(static_cast<i32>(static_cast<u32>(c * a[j]) - static_cast<u32>(t1 * b[j])) >> 12);
        m[6 + j] = static_cast<i16>(static_cast<i32>(static_cast<u32>(t1 * a[j]) + static_cast<u32>(c * b[j])) >> 12);
    }
    return m;
}

TEST_F(GameGeometry, RotationsAboutXAndYLookTheAngleUpAndMixTwoRows) {
    const std::vector<i32> m = {4000, -300, 20, 100, 3900, -700, -50, 600, 4090};
    // Table entries: angle 0, a quarter turn, index 5.
    const i32 s5 = 0x123, c5 = 0xF00;
    struct Case {
        u32 routine;
        i32 angle;
        i32 cosine, t1;  // as the routine must use them
    } cases[] = {
        {k_rotate_x, 0, 4096, 0},
        {k_rotate_x, 1024, 0, 4096},
        {k_rotate_x, -1024, 0, -4096},  // index 1024, sine negated
        {k_rotate_x, 4096 + 5, c5, s5},
        {k_rotate_x, -4096 - 5, c5, -s5},
        {k_rotate_y, 0, 4096, 0},
        {k_rotate_y, 1024, 0, -4096},
        {k_rotate_y, -1024, 0, 4096},  // index 1024, sine as it is
        {k_rotate_y, 4096 + 5, c5, -s5},
        {k_rotate_y, -4096 - 5, c5, s5},
    };
    for (const Case& c : cases) {
        const bool x = c.routine == k_rotate_x;
        SCOPED_TRACE(testing::Message() << (x ? "X " : "Y ") << c.angle);
        const game_test::Snapshot o = both(c.routine, [&] {
            put_sin_cos(0, 0, 4096);
            put_sin_cos(1024, 4096, 0);
            put_sin_cos(5, s5, c5);
            put_sin_cos(4096 - 5, -0x55, 0x66);  // what angle & 0xFFF would have read for -4101
            put_sin_cos(3072, -4096, 0);
            put_matrix(k_matrix, m);
            put16(k_matrix + 0x12, 0x5A5A);
            cpu.gpr[A0] = static_cast<u32>(c.angle);
            cpu.gpr[A1] = k_matrix;
        });
        // A rotation about X mixes rows 1 and 2, one about Y rows 0 and 2. Row 2 takes part in
        // both, which is why rotated() is told only the other one.
        EXPECT_EQ(matrix(o, k_matrix), rotated(m, x ? 1 : 0, c.cosine, c.t1));
        EXPECT_EQ(half(o, k_matrix + 0x12), 0x5A5A);
        EXPECT_EQ(s(o, T0), c.cosine);
        EXPECT_EQ(s(o, T1), c.t1);
        EXPECT_EQ(o.cpu.gpr[V0], k_matrix);
    }
}

TEST_F(GameGeometry, TheTranslationSetterCopiesThreeWordsBehindTheMatrix) {
    // The matrix ends at +0x12 and the translation begins at +0x14, so the marker between them and
    // the nine elements must survive the copy. 0xFFFFFF00 as the second word would expose a copy
    // of fewer than 32 bits.
    const std::vector<i32> m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const game_test::Snapshot o = both(k_set_translation, [&] {
        put_matrix(k_matrix, m);
        put16(k_matrix + 0x12, 0x7E7E);
        put32(k_in, 0x12345678u);
        put32(k_in + 4, 0xFFFFFF00u);
        put32(k_in + 8, 7u);
        cpu.gpr[A0] = k_matrix;
        cpu.gpr[A1] = k_in;
    });
    EXPECT_EQ(word(o, k_matrix + 0x14), 0x12345678u);
    EXPECT_EQ(word(o, k_matrix + 0x18), 0xFFFFFF00u);
    EXPECT_EQ(word(o, k_matrix + 0x1C), 7u);
    EXPECT_EQ(matrix(o, k_matrix), m);
    EXPECT_EQ(half(o, k_matrix + 0x12), 0x7E7E);
    EXPECT_EQ(o.cpu.gpr[V0], k_matrix);
}

// ---- Long-vector transform ----

TEST_F(GameGeometry, TheLongVectorTransformCarriesThirtyBitComponentsInTwoHalves) {
    const std::vector<i32> m = {4096, 2048, 0, -1024, 4096, 512, 0, -4096, 1000};
    struct Case {
        i32 v[3];
        bool in_place;
    } cases[] = {
        {{-1, 0, 0}, false},  // high 0, low -1: only the second product sees it
        {{0x12345678, -0x2345678, 0x3FFFFFF}, false},
        {{-0x10000000, 0x7FFF, -0x8000}, true},  // the output over the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v[0]);
        // With the output over the input, the routine must have read all three components before
        // it stores the first result; otherwise a later row would use a transformed component.
        const u32 out = c.in_place ? k_in : k_out;
        const game_test::Snapshot o = both(k_long_transform, [&] {
            put_matrix(k_matrix, m);
            for (u32 j = 0; j < 3; ++j) put32(k_in + 4 * j, static_cast<u32>(c.v[j]));
            cpu.gpr[A0] = k_matrix;
            cpu.gpr[A1] = k_in;
            cpu.gpr[A2] = out;
        });
        for (u32 i = 0; i < 3; ++i) {
            // Each component is split by magnitude into h x 2^15 + l, with both parts carrying its
            // sign, so each fits a signed halfword while the magnitude is below 2^30. For
            // 0x12345678, h = 0x2468 and l = 0x5678. The high product is not shifted by 12, so its
            // weight is 2^15 / 2^12, hence the shift left by 3. For -1, h = 0 and l = -1, and the
            // first row gives -4096 >> 12 = -1.
            i64 high = 0, low = 0;
            for (u32 j = 0; j < 3; ++j) {
                const i32 v = c.v[j];
                const i32 h = v >= 0 ? v >> 15 : -((-v) >> 15);
                const i32 l = v >= 0 ? (v & 0x7FFF) : -((-v) & 0x7FFF);
                high += static_cast<i64>(m[3 * i + j]) * h;
                low += static_cast<i64>(m[3 * i + j]) * l;
            }
            EXPECT_EQ(sword(o, out + 4 * i), static_cast<i32>((high << 3) + (low >> 12))) << "component " << i;
        }
        EXPECT_EQ(o.cpu.gpr[V0], out);
        // The routine overwrites the GTE's rotation registers and does not put them back, so a
        // caller's own rotation matrix is gone afterwards.
        EXPECT_EQ(o.cpu.cop2_ctrl[0], word(o, k_matrix)) << "the matrix stays the GTE's rotation";
        EXPECT_EQ(o.cpu.cop2_ctrl[2], word(o, k_matrix + 8));
    }
}

// ---- Square root ----

TEST_F(GameGeometry, TheSquareRootNormalisesByAnEvenShiftAndScalesTheEntryBack) {
    // The leading bit count, made even, brings the input into 64 to 255; the entry is that value
    // minus 64, and t1 is (31 - count) >> 1. For 4096 the count 19 becomes 18, so 4096 >> 6 = 64
    // reads entry 0 with shift 6. The built table holds 4096 there, and (4096 << 6) >> 12 = 64 is
    // the root. For -2 the count is 31, made 30, and -2 << 6 = -128 gives entry -192, which is 384
    // bytes below the table.
    struct Case {
        i32 a0;
        u32 entry_at;  // the halfword read
        u32 shift;     // t1
    } cases[] = {
        {64, k_root_table, 3},
        {4096, k_root_table, 6},
        {0x7FFFFFFF, k_root_table + 2 * 63, 15},
        {128, k_root_table + 2 * 64, 3},  // count 24, even already: normalised to 128
        {255, k_root_table + 2 * 191, 3},
        {-2, k_root_table - 384, 0},      // below the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a0);
        // The planted value depends on the address, so it differs between the cases and a read of
        // the wrong entry shows up in v0. It stays within 0x1000 to 0x1FFF, positive as a
        // halfword.
        const i32 entry = 0x1000 + static_cast<i32>(c.entry_at & 0xFFF);
        const game_test::Snapshot o = both(k_square_root, [&] {
            put16(c.entry_at, entry);
            cpu.gpr[A0] = static_cast<u32>(c.a0);
        });
        EXPECT_EQ(o.cpu.gpr[T1], c.shift);
        EXPECT_EQ(o.cpu.gpr[V0], (static_cast<u32>(entry) << c.shift) >> 12);
        // The mask that clears the lowest bit of the count is still in at.
        EXPECT_EQ(o.cpu.gpr[AT], 0xFFFFFFFEu);
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

// All 32 bits of 0 and of -1 equal the sign bit, so the GTE's count is 32 for both. The routine
// compares with that count, left in at, and returns 0 before it touches t0 to t5.
TEST_F(GameGeometry, TheSquareRootOfZeroAndMinusOneLeavesThroughTheTail) {
    for (i32 a0 : {0, -1}) {
        const game_test::Snapshot o = both(k_square_root, [&] { cpu.gpr[A0] = static_cast<u32>(a0); });
        EXPECT_EQ(o.cpu.gpr[V0], 0u);
        EXPECT_EQ(o.cpu.gpr[AT], 32u);
        for (u32 r = T0; r <= T4 + 1; ++r) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

// ---- Rotation matrix from angles and column scaling ----

// The matrix as the routine builds it from the table the test wrote.
std::vector<i32> angles_matrix(i32 sx, i32 cx, i32 sy, i32 cy, i32 sz, i32 cz) {
    // Each product is shifted on its own and the shifted terms are then added, unlike rotated(),
    // which shifts the sum once. neg negates before the shift, and the shift rounds down: a
    // product of 1 gives -1 >> 12 = -1, while negating afterwards would give 0. Keep that order,
    // as the expected elements depend on it.
    auto mul = [](i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)) >> 12; };
    auto neg = [](i32 a, i32 b) { return static_cast<i32>(0u - static_cast<u32>(a) * static_cast<u32>(b)) >> 12; };
    const i32 p = mul(cz, -sy), q = mul(sz, -sy);
    std::vector<i32> m = {mul(cz, cy), neg(sz, cy), sy,
                          mul(sz, cx) - mul(p, sx), mul(cz, cx) + mul(q, sx), neg(cy, sx),
                          mul(sz, sx) + mul(p, cx), mul(cz, sx) - mul(q, cx), mul(cy, cx)};
    for (i32& e : m) e = static_cast<i16>(e);
    return m;
}

TEST_F(GameGeometry, TheAnglesMatrixIsRxRyRzWithNegativeAnglesByTheirMagnitude) {
    struct Entry {
        u32 index;
        i32 sine, cosine;
    };
    // Index 0 has a sine of 0x10 where a real table has 0, so that -32768, which masks to index 0,
    // still shows its negated sine. Index 3796 is -300 & 0xFFF, the entry a routine would read if
    // it masked the signed angle.
    const Entry table[] = {{0, 0x10, 4000}, {7, 1, 3000}, {9, 700, 1}, {1024, 4096, 0}, {300, 1800, 3600}, {3796, -1800, 3600}};
    // Finds the planted entry by the magnitude of the angle and negates only the sine for a
    // negative one. Without a match the outputs stay at the caller's 0, so an angle added to the
    // cases needs an entry in the table too.
    auto sc = [&](i32 angle, i32* sine, i32* cosine) {
        const u32 index = (angle < 0 ? static_cast<u32>(-angle) : static_cast<u32>(angle)) & 0xFFFu;
        for (const Entry& e : table)
            if (e.index == index) {
                *sine = angle < 0 ? -e.sine : e.sine;
                *cosine = e.cosine;
            }
    };
    struct Case {
        i32 x, y, z;
    } cases[] = {
        {0, 0, 0},        // the diagonal is (c x c) >> 12, the rest 0 or the sine
        {-32768, 0, 0},   // index 0, sine negated
        {7, 9, 0},        // cy x sx = 1: m12 = (-1) >> 12 = -1
        {-1024, 4096, 300},
        {300, -300, -1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        const game_test::Snapshot o = both(k_angles_matrix, [&] {
            for (const Entry& e : table) put_sin_cos(e.index, e.sine, e.cosine);
            put16(k_in, c.x);
            put16(k_in + 2, c.y);
            put16(k_in + 4, c.z);
            put16(k_matrix + 0x12, 0x3C3C);
            cpu.gpr[A0] = k_in;
            cpu.gpr[A1] = k_matrix;
        });
        i32 sx = 0, cx = 0, sy = 0, cy = 0, sz = 0, cz = 0;
        sc(c.x, &sx, &cx);
        sc(c.y, &sy, &cy);
        sc(c.z, &sz, &cz);
        EXPECT_EQ(matrix(o, k_matrix), angles_matrix(sx, cx, sy, cy, sz, cz));
        EXPECT_EQ(half(o, k_matrix + 0x12), 0x3C3C);
        EXPECT_EQ(o.cpu.gpr[V0], k_matrix);
    }
    const game_test::Snapshot o = both(k_angles_matrix, [&] {
        for (const Entry& e : table) put_sin_cos(e.index, e.sine, e.cosine);
        put16(k_in, 7);
        put16(k_in + 2, 9);
        cpu.gpr[A0] = k_in;
        cpu.gpr[A1] = k_matrix;
    });
    // Element 5 is compared with a plain number, so this check does not depend on angles_matrix():
    // the cosine at index 9 and the sine at index 7 are both 1.
    EXPECT_EQ(half(o, k_matrix + 0xA), -1) << "negated before the shift";
}

TEST_F(GameGeometry, ColumnScalingKeepsTheLowSixteenBitsAndGivesM22sSignToTheNextHalfword) {
    // Column j is multiplied by factor j, shifted right by 12 and cut to a halfword without
    // saturation: 32767 x 0x10000 >> 12 is 0x7FFF0, whose low half 0xFFF0 reads as -16. The last
    // element is stored as a word, so the marker at +0x12 is replaced by its sign, 0 or -1.
    struct Case {
        std::vector<i32> m;
        i32 f[3];
        std::vector<i32> scaled;
        i32 after;  // the halfword at +0x12
    } cases[] = {
        {{4096, -1, 300, -1, 7, 9, 100, -100, -4096}, {2048, 0, -4096}, {2048, 0, -300, -1, 0, -9, 50, 0, 4096}, 0},
        {{32767, 1, 2, 3, 4, 5, 6, 7, -8}, {0x10000, 0x10000, 0x10000}, {-16, 16, 32, 48, 64, 80, 96, 112, -128}, -1},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {4096, 4096, 4096}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, -9}, {4096, 4096, 4096}, {1, 2, 3, 4, 5, 6, 7, 8, -9}, -1},
    };
    for (const Case& c : cases) {
        const game_test::Snapshot o = both(k_scale_columns, [&] {
            put_matrix(k_matrix, c.m);
            put16(k_matrix + 0x12, 0x2468);
            for (u32 j = 0; j < 3; ++j) put32(k_in + 4 * j, static_cast<u32>(c.f[j]));
            cpu.gpr[A0] = k_matrix;
            cpu.gpr[A1] = k_in;
        });
        EXPECT_EQ(matrix(o, k_matrix), c.scaled);
        EXPECT_EQ(half(o, k_matrix + 0x12), c.after);
        EXPECT_EQ(o.cpu.gpr[V0], k_matrix);
    }
}

// ---- Normalisation ----

i32 rsqrt_entry(u32 k) { return 4096 - 8 * static_cast<i32>(k); }
void put_rsqrt_table() {
    for (u32 k = 0; k < 192; ++k) put16(k_rsqrt_table + 2 * k, rsqrt_entry(k));
}

TEST_F(GameGeometry, NormalisationScalesByTheTableEntryOfTheSumOfSquares) {
    // The sum is normalised as in the square root. For (3, 4, 0) it is 25: the count 27 becomes
    // 26, and 25 << 2 = 100 reads entry 36, planted as 3808. The component 3 becomes 3 x 3808 >> 2
    // = 2856. For 1000 the sum 1000000 >> 12 = 244 reads entry 180 with shift 9. These lengths
    // follow the planted table, so they need not come to 4096.
    struct Case {
        u32 routine;
        i32 v[3];
        i32 n[3];
        u32 sum;
    } cases[] = {
        {k_normalise_long, {0, 0, 0}, {0, 0, 0}, 0},
        {k_normalise_long, {4096, 0, 0}, {rsqrt_entry(0), 0, 0}, 1u << 24},
        {k_normalise_long, {1000, 0, 0}, {(rsqrt_entry(180) * 1000) >> 9, 0, 0}, 1000000},
        {k_normalise_long, {0x10000, 0, 0}, {0, 0, 0}, 0},  // only the low 16 bits reach the GTE
        {k_normalise_long_short, {0x11000, -0x21000, 0}, {rsqrt_entry(64), -rsqrt_entry(64), 0}, 2u << 24},
        {k_normalise_short, {3, 4, 0}, {(rsqrt_entry(36) * 3) >> 2, (rsqrt_entry(36) * 4) >> 2, 0}, 25},
        {k_normalise_short, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The three routines differ in width: words in and out, words in with halfwords out, and
        // halfwords in and out. The two flags choose how the input is planted and how the result
        // is read.
        const bool long_in = c.routine != k_normalise_short, long_out = c.routine == k_normalise_long;
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.v[0]);
        const game_test::Snapshot o = both(c.routine, [&] {
            put_rsqrt_table();
            for (u32 j = 0; j < 3; ++j) {
                if (long_in)
                    put32(k_in + 4 * j, static_cast<u32>(c.v[j]));
                else
                    put16(k_in + 2 * j, c.v[j]);
            }
            for (u32 j = 0; j < 4; ++j) put32(k_out + 4 * j, 0xA5A5A5A5u);
            cpu.gpr[A0] = k_in;
            cpu.gpr[A1] = k_out;
        });
        EXPECT_EQ(o.cpu.gpr[V0], c.sum);
        for (u32 j = 0; j < 3; ++j) EXPECT_EQ(long_out ? sword(o, k_out + 4 * j) : half(o, k_out + 2 * j), c.n[j]) << j;
        if (long_out) {
            EXPECT_EQ(word(o, k_out + 12), 0xA5A5A5A5u) << "twelve bytes written";
        } else {
            // The third halfword shares its word with the filler above it, so this one comparison
            // checks both the z result and that the store stopped after six bytes.
            EXPECT_EQ(word(o, k_out + 4), 0xA5A50000u | static_cast<u16>(c.n[2])) << "six bytes written";
        }
        EXPECT_EQ(o.cpu.gpr[A3], k_return) << "ra kept in a3";
        EXPECT_EQ(o.cpu.gpr[31], k_return);
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

// A sum of squares past 2^31 wraps negative: a meaningless vector, no trap.
TEST_F(GameGeometry, AWrappedSumOfSquaresGivesAVectorWithoutATrap) {
    const game_test::Snapshot o = both(k_normalise_short, [&] {
        put_rsqrt_table();
        for (u32 j = 0; j < 3; ++j) put16(k_in + 2 * j, 0x7FFF);
        cpu.gpr[A0] = k_in;
        cpu.gpr[A1] = k_out;
    });
    // 3 x 0x7FFF x 0x7FFF = 3221028867 is above 2^31 but below 2^32, so v0 still holds the exact
    // sum when read as unsigned. The vector itself is not compared.
    EXPECT_EQ(o.cpu.gpr[V0], 3u * 0x7FFFu * 0x7FFFu);
    EXPECT_EQ(o.cpu.cop0[PSX_COP0_CAUSE], 0u) << "no exception";
    EXPECT_EQ(o.cpu.pc, k_return);
}

// ---- GTE transforms and the outer product ----

TEST_F(GameGeometry, TheGteTransformsStoreThirtyTwoOrSixteenBitsWithTheSameFlag) {
    struct Case {
        i32 tx;
        i32 x, y, z, fourth;
        i32 r[3];
        bool saturated;
    } cases[] = {
        {0, 100, -200, 300, 0x1234, {100, -200, 300}, false},
        {0, 100, -200, 300, -1, {100, -200, 300}, false},  // the fourth halfword does nothing
        {0x10000, 100, -200, 300, 0, {0x10064, -200, 300}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tx << " " << c.fourth);
        // One setup serves both routines, so any difference between the two snapshots comes from
        // the routines alone.
        auto setup = [&] {
            put_gte_matrix(cpu, k_identity, c.tx);
            put16(k_in, c.x);
            put16(k_in + 2, c.y);
            put16(k_in + 4, c.z);
            put16(k_in + 6, c.fourth);
            for (u32 j = 0; j < 4; ++j) put32(k_out + 4 * j, 0xA5A5A5A5u);
            cpu.gpr[A0] = k_in;
            cpu.gpr[A1] = k_out;
            cpu.gpr[A2] = k_flag;
        };
        const game_test::Snapshot l = both(k_transform_long, setup);
        const game_test::Snapshot h = both(k_transform_short, setup);
        for (u32 j = 0; j < 3; ++j) {
            // In the third case x becomes 0x10000 + 100 = 0x10064. The long form stores the 32-bit
            // result as it is, while the short form stores the 16-bit register, saturated to
            // 0x7FFF. Both report the saturation in FLAG, because the GTE operation sets it
            // whichever result is stored.
            EXPECT_EQ(sword(l, k_out + 4 * j), c.r[j]) << j;
            EXPECT_EQ(half(h, k_out + 2 * j), j == 0 && c.saturated ? 0x7FFF : c.r[j]) << j;
        }
        EXPECT_EQ(half(h, k_out + 6), c.r[2] < 0 ? -1 : 0) << "IR3 stored as a word";
        EXPECT_EQ(word(h, k_out + 8), 0xA5A5A5A5u);
        EXPECT_EQ(l.cpu.gpr[V0], word(l, k_flag));
        EXPECT_EQ(h.cpu.gpr[V0], l.cpu.gpr[V0]) << "the same FLAG";
        EXPECT_EQ(word(h, k_flag), l.cpu.gpr[V0]);
        EXPECT_EQ((l.cpu.gpr[V0] >> 24) & 1, c.saturated ? 1u : 0u) << "IR1 saturation";
        if (!c.saturated) {
            EXPECT_EQ(l.cpu.gpr[V0], 0u);
        }
        EXPECT_EQ(s(h, V1), c.r[1]) << "v1 = IR2";
    }
}

TEST_F(GameGeometry, TheOuterProductBorrowsTheDiagonalAndGivesItBack) {
    struct Case {
        i32 a[3], b[3], r[3];
    } cases[] = {
        {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}},
        {{1000, -2000, 3000}, {1000, -2000, 3000}, {0, 0, 0}},
        {{0x11000, 0, 0}, {0, 0x1000, 0}, {0, 0, 4096}},  // the low halfwords only
        {{0, 0x21000, 0}, {0, 0, 0x1000}, {4096, 0, 0}},
    };
    for (const Case& c : cases) {
        const game_test::Snapshot o = both(k_outer_product, [&] {
            // The GTE's outer product takes its first vector from the diagonal of the rotation
            // matrix, so the routine has to place it in registers 0, 2 and 4. Registers 0 and 2
            // also hold an off-diagonal element in the upper half, so whole words must be
            // restored. Register 4 starts sign-extended, the form in which it reads back.
            cpu.cop2_ctrl[0] = 0x11112222u;
            cpu.cop2_ctrl[1] = 0x33334444u;
            cpu.cop2_ctrl[2] = 0x55556666u;
            cpu.cop2_ctrl[4] = 0xFFFF8777u;
            for (u32 j = 0; j < 3; ++j) {
                put32(k_in + 4 * j, static_cast<u32>(c.a[j]));
                put32(k_in2 + 4 * j, static_cast<u32>(c.b[j]));
            }
            cpu.gpr[A0] = k_in;
            cpu.gpr[A1] = k_in2;
            cpu.gpr[A2] = k_out;
        });
        // For the first case only z remains: 4096 x 4096 >> 12 = 4096. Parallel vectors cancel to
        // zero. 0x21000 counts as 0x1000, since only its low halfword is taken.
        for (u32 j = 0; j < 3; ++j) EXPECT_EQ(sword(o, k_out + 4 * j), c.r[j]) << j;
        EXPECT_EQ(o.cpu.cop2_ctrl[0], 0x11112222u) << "RT11/RT12 restored";
        EXPECT_EQ(o.cpu.cop2_ctrl[2], 0x55556666u) << "RT22/RT23 restored";
        EXPECT_EQ(o.cpu.cop2_ctrl[4], 0xFFFF8777u);
        EXPECT_EQ(o.cpu.gpr[V0], cpu.gpr[V0]) << "v0 untouched";
    }
}

// ---- The tables in the built image ----

// The tables as the build computed them, and the words of them the game also executes as code:
// the instructions over 0x80034AA0-0x80034D2F and the branch at 0x80035C08.
TEST(GameGeometryTables, TheBuiltTablesHoldTheirDefinitionsAndTheWordsTheGameExecutes) {
    const std::vector<u8> image = game_test::read_file(HALCYNE_GAME_IMAGE_FILE);
    // This must stop the test on a mismatch, because the lambdas below index the image by address
    // without a bounds check.
    ASSERT_EQ(image.size(), game_test::k_text_size);
    auto w = [&](u32 address) {
        u32 v;
        std::memcpy(&v, image.data() + (address - game_test::k_text), 4);
        return v;
    };
    auto h = [&](u32 address) {
        i16 v;
        std::memcpy(&v, image.data() + (address - game_test::k_text), 2);
        return static_cast<i32>(v);
    };
    const double pi = 3.14159265358979323846;
    for (u32 i = 0; i < 4096; i += 7) {
        // Entry 3237 lies at 0x80031A8C + 4 x 3237 = 0x80034D20 and entry 3239 at 0x80034D28, the
        // two branch words compared by exact value further down.
        if (i == 3237 || i == 3239) continue;
        SCOPED_TRACE(i);
        const u32 e = w(k_sin_cos_table + 4 * i);
        EXPECT_EQ(static_cast<i16>(e), std::lround(4096 * std::sin(2 * pi * i / 4096)));
        EXPECT_EQ(static_cast<i32>(e) >> 16, std::lround(4096 * std::cos(2 * pi * i / 4096)));
    }
    EXPECT_EQ(w(k_sin_cos_table), 0x10000000u);
    EXPECT_EQ(w(k_sin_cos_table + 4 * 1024), 0x00001000u);
    EXPECT_EQ(h(k_atan_table), 0);
    EXPECT_EQ(h(k_atan_table + 2 * 1024), 512) << "an eighth of a turn";
    EXPECT_EQ(h(k_atan_table + 2 * 512), std::lround(std::atan(0.5) * 4096 / (2 * pi)));
    EXPECT_EQ(h(k_rsqrt_table), 4096);
    // Entry k stands for the normalised value n = k + 64. The reciprocal table holds 32768 /
    // sqrt(n), which is 2052 for n = 255. The root table holds 512 x sqrt(n) rounded down: for n =
    // 127 that is 5769.9, stored as 5769.
    EXPECT_EQ(h(k_rsqrt_table + 2 * 191), 2052);
    EXPECT_EQ(h(k_root_table), 4096);
    EXPECT_EQ(h(k_root_table + 2 * 63), 5769);
    // Executed as code: SYSCALL 0x4D3C0, SYSCALL 0x4EBC0, srl fp, k1, 1, jalr fp, t8, the two
    // branches on r0 < 0, and BGTZ ra to 0x8003DB88.
    EXPECT_EQ((w(0x80034B50u) >> 6) & 0xFFFFFu, 0x4D3C0u);
    EXPECT_EQ(w(0x80034B50u) & 63u, 12u);
    EXPECT_EQ((w(0x80034B54u) >> 6) & 0xFFFFFu, 0x4EBC0u);
    // The masks leave out the register field that the instruction does not use, rs for SRL and rt
    // for JALR, so only the bits that decide its behaviour are compared.
    EXPECT_EQ(w(0x80034C60u) & 0xFC1FFFFFu, 0x001BF042u);
    EXPECT_EQ(w(0x80034C78u) & 0xFFE0FFFFu, 0x0300F049u);
    EXPECT_EQ(w(0x80034D20u), 0x0400F083u);
    EXPECT_EQ(w(0x80034D28u), 0x0400F086u);
    const u32 bgtz = w(0x80035C08u);
    EXPECT_EQ(bgtz >> 21, (7u << 5) | 31u) << "BGTZ ra";
    // A branch offset counts words from the delay slot at 0x80035C0C. This word is also root
    // entries 190 and 191, 8159 and 8175, and the offset is the first of them: 8159 x 4 = 0x7F7C
    // leads to 0x8003DB88. Rounding that entry up to 8160 would move the branch target by one
    // instruction.
    EXPECT_EQ(0x80035C0Cu + (static_cast<u32>(static_cast<i16>(bgtz)) << 2), 0x8003DB88u);
}

}  // namespace

}  // namespace game_geometry_test
