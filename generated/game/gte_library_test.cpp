// The geometry library's GTE set-up, matrix, rotation, square-root and sine routines, generated
// and interpreted on one fixture; results against host references computed from the tables in
// guest RAM (the angle table 0x80031A8C, the root table 0x80035A8C, the quarter-wave table
// 0x80035E6C). The routines of the area not written yet that they call are stood in.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_gte_library_test {

namespace {

using game_test::Snapshot;
using Matrix = std::array<i16, 9>;  // row-major

constexpr u32 k_distance = 0x8001D2D8u, k_offset = 0x8001D2E8u, k_setup = 0x8001D308u;
constexpr u32 k_transpose = 0x8001D498u, k_sqrt = 0x8001D4D8u, k_product = 0x8001D578u;
constexpr u32 k_angles = 0x8001C808u, k_setting = 0x8001DF08u, k_depth_cue = 0x8001DF84u;
constexpr u32 k_sprite = 0x8001DFB8u, k_z_rotation = 0x8001DFD8u, k_cosine = 0x8001E178u;
constexpr u32 k_sine = 0x8001E218u, k_sine_reduced = 0x8001E254u;
constexpr u32 k_load_rotation = 0x8001FE5Cu, k_vertex = 0x8001FE8Cu;
constexpr u32 k_exit_patch = 0x80027C0Cu, k_request = 0x80027DACu, k_set_dqa = 0x80027DDCu;
constexpr u32 k_set_dqb = 0x80027DECu;
constexpr u32 k_saved_ra = 0x8002F7D8u, k_setting_word = 0x80031978u;
constexpr u32 k_angle_table = 0x80031A8Cu, k_root_table = 0x80035A8Cu, k_quarter = 0x80035E6Cu;

// A matrix takes 18 bytes, so areas 0x40 apart leave room to check the halfword just past it at
// +0x12.
constexpr u32 k_a = 0x80100000u, k_b = 0x80100040u, k_out = 0x80100080u;
constexpr u32 k_v0 = 2, k_a0 = 4, k_a1 = 5, k_a2 = 6, k_a3 = 7, k_sr = 12;

// Elements are fixed-point numbers with 12 fraction bits, so 0x1000 is 1.0.
constexpr Matrix k_identity = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};
// Nine different values of both signs, and not symmetric, so a swapped index or a lost sign
// changes the result.
constexpr Matrix k_mixed = {0x0800, -0x0400, 0x0123, 0x0FFF, 0x0200, -0x0800, -0x1000, 0x0321, -0x0C00};

// Returns the halfword sign-extended. It takes plain bytes instead of a snapshot so that it can
// also read a copy of live RAM.
i32 i16_at(const std::vector<u8>& ram, u32 at) {
    i16 v;
    std::memcpy(&v, ram.data() + (at & g_psx_ram_mask), 2);
    return v;
}
// Writes 18 bytes, with element [2][2] at +0x10. The halfword at +0x12 is left alone, and tests
// that care about it preset it themselves.
void put_matrix(u32 at, const Matrix& m) {
    for (u32 i = 0; i < 9; ++i) psx_write_half(at + 2 * i, static_cast<u16>(m[i]));
}
Matrix matrix(const Snapshot& o, u32 at) {
    Matrix m{};
    for (u32 i = 0; i < 9; ++i) m[i] = static_cast<i16>(i16_at(o.ram, at + 2 * i));
    return m;
}

class GteLibrary : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        cpu.gpr[k_a0] = a0;
        cpu.gpr[k_a1] = a1;
        cpu.gpr[k_a2] = a2;
        cpu.gpr[k_a3] = a3;
    }
    static u32 v0(const Snapshot& o) { return o.cpu.gpr[k_v0]; }
};

// ---- GTE set-up ----

TEST_F(GteLibrary, DistanceAndOffset) {
    // The offsets are stored with 16 fraction bits, so 160 becomes 160 << 16 = 0x00A00000 and 120
    // becomes 0x00780000.
    Snapshot o = both(k_offset, [&] { args(160, 120); });
    EXPECT_EQ(o.cpu.cop2_ctrl[24], 0x00A00000u);
    EXPECT_EQ(o.cpu.cop2_ctrl[25], 0x00780000u);
    EXPECT_EQ(o.cpu.gpr[k_a0], 0x00A00000u) << "a0 and a1 keep the shifted values";
    o = both(k_offset, [&] { args(0x8000, 0xFFFFFFFFu); });
    EXPECT_EQ(o.cpu.cop2_ctrl[24], 0x80000000u) << "stored unchanged";
    EXPECT_EQ(o.cpu.cop2_ctrl[25], 0xFFFF0000u);
    // The projection distance goes in unshifted. The v0 expected below is the fixture's fill for
    // register 2, 0x00100000 + 0x200.
    o = both(k_distance, [&] { args(1000); });
    EXPECT_EQ(o.cpu.cop2_ctrl[26], 1000u);
    EXPECT_EQ(v0(o), 0x00100200u) << "v0 unchanged";
}

// The whole-word registers OFX, OFY and DQB are stored as the word itself; the 16-bit ones go
// through the write service, which first brings every register to its canonical form (a VZ0
// word left with its high half clear reads back sign-extended).
TEST_F(GteLibrary, WholeWordRegistersAreStoredWithoutTheWriteService) {
    const struct {
        const char* what;
        u32 start;
        bool through_service;
    } cases[] = {
        {"offset: OFX, OFY", k_offset, false},
        {"DQB", k_set_dqb, false},
        {"distance: H", k_distance, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Only the generated form is run: the question is how it writes the registers, and the odd
        // VZ0 value shows whether a write passed through the service.
        fresh([&] {
            args(1, 2);
            cpu.cop2_data[1] = 0x00008000u;  // VZ0 as no write service leaves it
        });
        const Snapshot o = run(true, t.start);
        EXPECT_EQ(o.cpu.cop2_data[1], t.through_service ? 0xFFFF8000u : 0x00008000u);
    }
}

TEST_F(GteLibrary, SetUpEnablesTheCoprocessorAndLoadsTheConstants) {
    std::vector<u32> saved;  // the return-address word as the called routine sees it
    stand_in(k_exit_patch, [&](CPUState&) { saved.push_back(psx_read_word(k_saved_ra)); });
    // Bit 30 of the status register enables coprocessor 2. The values cover it clear and already
    // set, with and without other bits, because the routine must add that bit and keep the rest.
    for (const u32 sr : {0x00000401u, 0x40000000u, 0x40000401u, 0u}) {
        SCOPED_TRACE(sr);
        // Emptied for each status value, since the check below expects exactly the two entries of
        // this pair of runs.
        saved.clear();
        const Snapshot o = both(k_setup, [&] {
            cpu.cop0[k_sr] = sr;
            // The registers start with a pattern so that the zero offsets expected below must
            // really have been stored.
            for (u32 r = 24; r <= 30; ++r) cpu.cop2_ctrl[r] = 0x12345678u;
            cpu.hi = 0x0BADF00Du;
        });
        EXPECT_EQ(o.calls, std::vector<u32>{k_exit_patch});
        EXPECT_EQ(saved, std::vector<u32>(2, k_return)) << "both runs saw ra in the fixed word";
        EXPECT_EQ(o.cpu.cop0[k_sr], sr | 0x40000000u);
        EXPECT_EQ(v0(o), sr | 0x40000000u);
        EXPECT_EQ(o.cpu.gpr[3], 0x40000000u);
        EXPECT_EQ(o.cpu.gpr[8], 0x01400000u);
        // at keeps the upper half of the saved word's address. It is 0x80030000 and not 0x80020000
        // because the low half 0xF7D8 is added as a signed number, -0x828.
        EXPECT_EQ(o.cpu.gpr[1], 0x80030000u);
        EXPECT_EQ(o.cpu.gpr[14], 0x0BADF00Du) << "t6 = HI";
        EXPECT_EQ(o.cpu.cop2_ctrl[24], 0u);
        EXPECT_EQ(o.cpu.cop2_ctrl[25], 0u);
        EXPECT_EQ(o.cpu.cop2_ctrl[26], 1000u);
        // This is the 16-bit value 0xEF9E, or -4194, read back sign-extended.
        EXPECT_EQ(o.cpu.cop2_ctrl[27], 0xFFFFEF9Eu);
        EXPECT_EQ(o.cpu.cop2_ctrl[28], 0x01400000u);
        // The two averaging factors make the depth a quarter of the mean z: 3 * 0x155 is 1023 and
        // 4 * 0x100 is 1024, against a divisor of 4096.
        EXPECT_EQ(o.cpu.cop2_ctrl[29], 0x155u);
        EXPECT_EQ(o.cpu.cop2_ctrl[30], 0x100u);
        EXPECT_EQ(word(o, k_saved_ra), k_return);
    }
    // Not re-entrant: whoever writes the fixed word in between decides where it returns.
    stand_in(k_exit_patch, [&](CPUState&) { psx_write_word(k_saved_ra, 0x80001F40u); });
    const Snapshot o = both(k_setup, nullptr, 0x80001F40u);
    EXPECT_EQ(o.cpu.gpr[31], 0x80001F40u);
}

TEST_F(GteLibrary, RotationLoadAndOneVertex) {
    Snapshot o = both(k_load_rotation, [&] {
        // Five words go to control registers 0 to 4. The last register holds one 16-bit element,
        // so the upper half 0x5555 is dropped there and replaced by the sign.
        const u32 words[5] = {0x01234567u, 0x89ABCDEFu, 0x7FFF8000u, 0x00010002u, 0x5555F000u};
        for (u32 i = 0; i < 5; ++i) psx_write_word(k_a + 4 * i, words[i]);
        args(k_a);
    });
    EXPECT_EQ(o.cpu.cop2_ctrl[0], 0x01234567u);
    EXPECT_EQ(o.cpu.cop2_ctrl[1], 0x89ABCDEFu);
    EXPECT_EQ(o.cpu.cop2_ctrl[2], 0x7FFF8000u);
    EXPECT_EQ(o.cpu.cop2_ctrl[3], 0x00010002u);
    EXPECT_EQ(o.cpu.cop2_ctrl[4], 0xFFFFF000u) << "RT33 -4096";
    EXPECT_EQ(o.cpu.gpr[12], 0x5555F000u) << "t4 keeps the whole word";
    EXPECT_EQ(v0(o), 0x00100200u);

    // Identity rotation, no translation: SZ3 is z, so v0 = z / 4.
    auto vertex = [&](i16 x, i16 y, u32 z_word, u32 a1, u32 a2, u32 a3) {
        // Captures by value what the set-up needs and gives each call the same camera: offset 160,
        // 120 and distance 200. The callers vary just the vertex and the three output addresses.
        return both(k_vertex, [=, this] {
            cpu.cop2_ctrl[0] = 0x1000;
            cpu.cop2_ctrl[2] = 0x1000;
            cpu.cop2_ctrl[4] = 0x1000;
            cpu.cop2_ctrl[24] = 160u << 16;
            cpu.cop2_ctrl[25] = 120u << 16;
            cpu.cop2_ctrl[26] = 200;
            cpu.cop2_ctrl[27] = 0xFFFFEF9Eu;
            cpu.cop2_ctrl[28] = 0x01400000u;
            // x and y share one word with y in the upper half, and z sits in the low half of the
            // next word.
            psx_write_word(k_a, static_cast<u32>(static_cast<u16>(y)) << 16 | static_cast<u16>(x));
            psx_write_word(k_a + 4, z_word);
            // Four words are filled although the routine has three outputs, so that a store beyond
            // the third would be noticed.
            for (u32 i = 0; i < 16; i += 4) psx_write_word(k_out + i, 0xEEEEEEEEu);
            args(k_a, a1, a2, a3);
        });
    };
    struct Case {
        const char* what;
        i16 x, y;
        u32 z_word, v0;
    };
    // The upper half of the z word is ignored: 0x5A5A1234 gives 0x1234 / 4 = 0x48D. A z of 3
    // rounds down to 0, and z -32768 gives 0 because the GTE clamps the screen depth at 0.
    for (const Case c : {Case{"z 0x1234", 10, -20, 0x5A5A1234u, 0x48D}, Case{"z 3", 1, 1, 3, 0},
                         Case{"z word 0x7FFF8000: z -32768", 0, 0, 0x7FFF8000u, 0}}) {
        SCOPED_TRACE(c.what);
        o = vertex(c.x, c.y, c.z_word, k_out, k_out + 4, k_out + 8);
        EXPECT_EQ(v0(o), c.v0);
        EXPECT_EQ(o.cpu.cop2_data[1], static_cast<u32>(static_cast<i16>(c.z_word)));
        // The outputs are the screen position through a1, the depth-cue factor IR0 through a2 and
        // the FLAG register through a3.
        EXPECT_EQ(word(o, k_out), o.cpu.cop2_data[14]);
        EXPECT_EQ(word(o, k_out + 4), o.cpu.cop2_data[8]);
        EXPECT_EQ(word(o, k_out + 8), o.cpu.cop2_ctrl[31]);
        EXPECT_EQ(o.cpu.gpr[3], o.cpu.cop2_ctrl[31]) << "FLAG left in v1";
        EXPECT_EQ(word(o, k_out + 12), 0xEEEEEEEEu);
    }
    // The stores go a1, a2, a3: a shared word keeps the last.
    o = vertex(40, 30, 0x800, k_out, k_out + 4, k_out);
    EXPECT_EQ(word(o, k_out), o.cpu.cop2_ctrl[31]);
    o = vertex(40, 30, 0x800, k_out, k_out, k_out + 8);
    EXPECT_EQ(word(o, k_out), o.cpu.cop2_data[8]);
    // Guards the check above it: if the factor and the position were equal, the order of the
    // stores could not be seen.
    EXPECT_NE(o.cpu.cop2_data[8], o.cpu.cop2_data[14]);
}

TEST_F(GteLibrary, DepthCueThroughItsSetters) {
    stand_in(k_set_dqa, [](CPUState& c) { c.cop2_ctrl[27] = c.gpr[k_a0]; });
    stand_in(k_set_dqb, [](CPUState& c) { c.cop2_ctrl[28] = c.gpr[k_a0]; });
    const Snapshot o = both(k_depth_cue, [&] { args(0xFFFFF000u); });
    EXPECT_EQ(o.calls, (std::vector<u32>{k_set_dqa, k_set_dqb}));
    EXPECT_EQ(o.cpu.cop2_ctrl[27], 0xFFFFF000u);
    // The second value is a constant of the routine, the same one the set-up routine loads. Only
    // the first comes from the argument.
    EXPECT_EQ(o.cpu.cop2_ctrl[28], 0x01400000u);
    EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
}

// ---- Matrices ----

TEST_F(GteLibrary, TransposeIntoAnotherAndInPlace) {
    // The in-place run matters because a plain element-by-element copy would overwrite elements it
    // still has to read.
    for (const u32 to : {k_b, k_a}) {
        SCOPED_TRACE(to == k_a ? "in place" : "into another");
        const Snapshot o = both(k_transpose, [&] {
            put_matrix(k_a, k_mixed);
            psx_write_half(k_a + 0x12, 0x1111);
            if (to != k_a) psx_write_half(to + 0x12, 0x2222);
            args(k_a, to);
        });
        Matrix want{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) want[3 * r + c] = k_mixed[3 * c + r];
        EXPECT_EQ(matrix(o, to), want);
        EXPECT_EQ(i16_at(o.ram, to + 0x12), to == k_a ? 0x1111 : 0x2222) << "bytes past the matrix stay";
        EXPECT_EQ(v0(o), to);
    }
}

// (sum over k of a[i][k] b[k][j]) >> 12, saturated to 16 bits.
Matrix host_product(const Matrix& a, const Matrix& b) {
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The sum is kept in 64 bits and shifted once at the end. Shifting each product first
            // would drop fraction bits that together can change the result.
            i64 s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<i64>(a[3 * i + k]) * b[3 * k + j];
            s >>= 12;
            // Clamps instead of truncating: 2.0 times 0x7000 is 0xE000, which must come out as
            // 0x7FFF and not as a negative number.
            p[3 * i + j] = static_cast<i16>(s > 0x7FFF ? 0x7FFF : s < -0x8000 ? -0x8000 : s);
        }
    return p;
}

TEST_F(GteLibrary, ProductOverTheRightMatrix) {
    constexpr Matrix twice = {0x2000, 0, 0, 0, 0x2000, 0, 0, 0, 0x2000};
    struct Case {
        const char* what;
        Matrix a, b;
        bool in_place;
        // An all-zero matrix means that no result was written by hand and the host reference is
        // used instead.
        Matrix want;
    };
    const Case cases[] = {
        {"identity keeps the right matrix", k_identity, k_mixed, false, k_mixed},
        {"twice identity saturates", twice, {0x7000, -0x7000, 1, 0, 0x100, 0, 0, 0, 0x3000}, false,
         {0x7FFF, -0x8000, 2, 0, 0x200, 0, 0, 0, 0x6000}},
        {"mixed", k_mixed, {0x0FFF, 1, -2, 3, 0x0400, 5, -6, 7, 0x0800}, false, {}},
        {"squared in place", k_mixed, k_mixed, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In place, both arguments name the same matrix, so the routine has to read what it needs
        // of it before storing results over it.
        const u32 b_at = c.in_place ? k_a : k_b;
        const Snapshot o = both(k_product, [&] {
            put_matrix(k_a, c.a);
            put_matrix(b_at, c.b);
            // Unlike the transpose, this routine stores the last element as a whole word, so the
            // pattern must be replaced by the element's sign.
            psx_write_half(b_at + 0x12, 0x5A5A);
            args(k_a, b_at);
        });
        const Matrix want = c.want == Matrix{} ? host_product(c.a, c.b) : c.want;
        // Where the result was written by hand, this checks the host reference against it, so that
        // the reference itself is tested too.
        EXPECT_EQ(want, host_product(c.a, c.b));
        EXPECT_EQ(matrix(o, b_at), want);
        EXPECT_EQ(word(o, b_at + 0x10), static_cast<u32>(static_cast<i32>(want[8]))) << "+0x12: the sign of [2][2]";
        EXPECT_EQ(v0(o), b_at);
        // The left matrix stays in the rotation registers, two elements to a word with the first
        // in the low half. When squaring in place these are still the elements from before the
        // product.
        EXPECT_EQ(o.cpu.cop2_ctrl[0], static_cast<u32>(static_cast<u16>(c.a[1])) << 16 | static_cast<u16>(c.a[0]));
        EXPECT_EQ(o.cpu.cop2_ctrl[4], static_cast<u32>(static_cast<i32>(c.a[8]))) << "RT33 of the left matrix";
    }
    // A negative [2][2] fills +0x12 with 0xFFFF.
    const Snapshot o = both(k_product, [&] {
        put_matrix(k_a, k_identity);
        put_matrix(k_b, {0, 0, 0, 0, 0, 0, 0, 0, -0x0123});
        args(k_a, k_b);
    });
    EXPECT_EQ(word(o, k_b + 0x10), 0xFFFFFEDDu);
}

// ---- Rotations from the angle table ----

struct SinCos {
    i32 s, c;
};
// Each table word holds the sine in its low half and the cosine in its high half. The index is the
// angle's magnitude modulo 4096, so -1 reads entry 1 and negates the sine only. The negation is
// done unsigned so that 0x80000000 is defined; it gives index 0.
SinCos table_sin_cos(const std::vector<u8>& ram, i32 angle) {
    const u32 i = (angle < 0 ? 0u - static_cast<u32>(angle) : static_cast<u32>(angle)) & 0xFFFu;
    u32 w;
    std::memcpy(&w, ram.data() + ((k_angle_table + 4 * i) & g_psx_ram_mask), 4);
    const i32 s = static_cast<i16>(w);
    return {angle < 0 ? -s : s, static_cast<i32>(w) >> 16};
}
// Multiplies unsigned to keep the low 32 bits without overflow, as the guest does, then shifts
// with the sign. Each product is rounded down on its own, so adding two products before the shift
// would differ in the last bit.
i32 fx(i32 p, i32 q) { return static_cast<i32>(static_cast<u32>(p) * static_cast<u32>(q)) >> 12; }

// The result is the rotation about y times x times z. The products k and j are shifted before they
// are multiplied again, and the minus signs apply after the shift. Both affect the last bit, so
// the formulas can't be rearranged freely.
Matrix host_angles(const std::vector<u8>& ram, i16 x, i16 y, i16 z) {
    const SinCos X = table_sin_cos(ram, x), Y = table_sin_cos(ram, y), Z = table_sin_cos(ram, z);
    const i32 k = fx(Y.s, X.s), j = fx(Y.c, X.s);
    const i32 m[9] = {fx(Y.c, Z.c) + fx(k, Z.s), -fx(Y.c, Z.s) + fx(k, Z.c), fx(Y.s, X.c),
                      fx(Z.s, X.c),              fx(Z.c, X.c),               -X.s,
                      -fx(Y.s, Z.c) + fx(j, Z.s), fx(Y.s, Z.s) + fx(j, Z.c), fx(Y.c, X.c)};
    Matrix out{};
    // Elements are cut to 16 bits here, not clamped as in the matrix product.
    for (int i = 0; i < 9; ++i) out[i] = static_cast<i16>(m[i]);
    return out;
}

TEST_F(GteLibrary, RotationFromThreeAngles) {
    struct Case {
        i16 x, y, z;
    };
    // The angles cover zero, a full turn, which reads entry 0 again, and negative values down to
    // -32768, whose low 12 bits are 0 as well.
    for (const Case c : {Case{0, 0, 0}, Case{-32768, 0, 0}, Case{4096, 4096, 4096}, Case{-1, -1, -1},
                         Case{300, -700, 1500}, Case{-2000, 3000, -4095}, Case{1024, 512, -32768}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        // With same set, the matrix is written over its own angles, which works only if all three
        // are read before the first store that reaches them.
        for (const bool same : {false, true}) {
            const u32 out = same ? k_a : k_out;
            const Snapshot o = both(k_angles, [&] {
                psx_write_half(k_a, static_cast<u16>(c.x));
                psx_write_half(k_a + 2, static_cast<u16>(c.y));
                psx_write_half(k_a + 4, static_cast<u16>(c.z));
                // The low half of this word is where element [2][2] goes, and the upper half must
                // keep its pattern.
                psx_write_word(out + 0x10, 0xEEEEEEEEu);
                args(k_a, out);
            });
            EXPECT_EQ(matrix(o, out), host_angles(o.ram, c.x, c.y, c.z)) << same;
            EXPECT_EQ(i16_at(o.ram, out + 0x12), static_cast<i16>(0xEEEE)) << "nothing past m22";
            EXPECT_EQ(v0(o), out);
        }
    }
    // Angles 0 give the identity: the table holds sine 0 and cosine 4096 at index 0.
    const Snapshot o = both(k_angles, [&] { args(k_b, k_out); });
    EXPECT_EQ(matrix(o, k_out), k_identity);
}

TEST_F(GteLibrary, RowsZeroAndOneAboutZ) {
    // The angle is a full word here: 0xFFFFF000 is -4096 and reads entry 0, while 0xFFFFFA00 is
    // -1536 and reads entry 1536 with the sine negated.
    for (const u32 angle : {0u, 4096u, 0xFFFFF000u, 0xFFFFFFFFu, 0x80000000u, 700u, 0xFFFFFA00u}) {
        SCOPED_TRACE(angle);
        const Snapshot o = both(k_z_rotation, [&] {
            put_matrix(k_a, k_mixed);
            psx_write_half(k_a + 0x12, 0x7777);
            args(angle, k_a);
        });
        const SinCos t = table_sin_cos(o.ram, static_cast<i32>(angle));
        // Starts from the input, so row 2 is expected unchanged without being computed.
        Matrix want = k_mixed;
        for (int col = 0; col < 3; ++col) {
            const u32 m0 = static_cast<u32>(k_mixed[col]), m3 = static_cast<u32>(k_mixed[3 + col]);
            const u32 s = static_cast<u32>(t.s), c = static_cast<u32>(t.c);
            // Here the two products are combined first and shifted once, unlike in the three-angle
            // routine. Both new rows use the old elements, and the sum wraps at 32 bits.
            want[col] = static_cast<i16>(static_cast<i32>(c * m0 - s * m3) >> 12);
            want[3 + col] = static_cast<i16>(static_cast<i32>(s * m0 + c * m3) >> 12);
        }
        EXPECT_EQ(matrix(o, k_a), want);
        EXPECT_EQ(matrix(o, k_a)[8], k_mixed[8]) << "row 2 untouched";
        EXPECT_EQ(i16_at(o.ram, k_a + 0x12), 0x7777);
        EXPECT_EQ(v0(o), k_a);
    }
}

// ---- Square root ----

TEST_F(GteLibrary, TableSquareRoot) {
    // Table entries are sign-extended to a word before they are shifted, which matters once an
    // entry has bit 15 set.
    auto entry = [](const Snapshot& o, i32 index) { return static_cast<u32>(i16_at(o.ram, k_root_table + 2 * index)); };
    struct Case {
        u32 a0;
        i32 index;  // table entry, or -1 for the zero exit
        int shift;  // left when positive, right (logical) when negative
    };
    // Traced for 0x3FFFFFFF: it has two leading zeros, so its top byte after normalising is 255,
    // the entry is 255 - 64 = 191 and the shift is (19 - 2) >> 1 = 8. For 1 the even count is 30,
    // the byte is 64, the entry is 0 and the shift is -11 >> 1 = -6.
    for (const Case c : {Case{0, -1, 0}, Case{0xFFFFFFFFu, -1, 0}, Case{1, 0, -6}, Case{0x7FFFFFFFu, 63, 9},
                         Case{0x40000000u, 0, 9}, Case{0x3FFFFFFFu, 191, 8}, Case{0x10000u, 0, 2}}) {
        SCOPED_TRACE(c.a0);
        const Snapshot o = both(k_sqrt, [&] { args(c.a0); });
        const u32 want = c.index < 0 ? 0 : c.shift >= 0 ? entry(o, c.index) << c.shift : entry(o, c.index) >> -c.shift;
        EXPECT_EQ(v0(o), want);
        if (c.index < 0) { EXPECT_EQ(o.cpu.gpr[13], 0x00100D00u) << "t5: the table is not read"; }
    }
    // Every even normalisation against floor(sqrt) of the table's meaning.
    for (u32 a0 = 1; a0 < 0x7FFFFFFFu / 3; a0 = a0 * 3 + 1) {
        const Snapshot o = both(k_sqrt, [&] { args(a0); });
        u32 e = 0;
        while (!((a0 << e) & 0x80000000u)) ++e;
        // The shift count is made even because a root halves it. That leaves the leading one in
        // bit 7 or 6 of the byte taken below, so it runs from 64 to 255.
        e &= ~1u;
        const u32 m = e >= 24 ? a0 << (e - 24) : a0 >> (24 - e);
        // The shift has to round down for negative values too, so -9 becomes -5 and not -4.
        const i32 shift = (19 - static_cast<i32>(e)) >> 1;
        const u32 t = entry(o, static_cast<i32>(m) - 64);
        EXPECT_EQ(v0(o), shift >= 0 ? t << shift : t >> -shift) << a0;
    }
    // An entry with bit 15 set on both exits, and a negative value read below the table.
    auto with_entry = [&](u32 a0, u32 at, u16 value) {
        // Patches one halfword after the fresh state is in place, so the change reaches both runs.
        return both(k_sqrt, [=, this] {
            psx_write_half(at, value);
            args(a0);
        });
    };
    // The entry becomes 0xFFFF8000. The right shift is logical, giving 0x03FFFE00, and the left
    // shift by 9 in the next check gives 0xFF000000.
    EXPECT_EQ(v0(with_entry(1, k_root_table, 0x8000)), 0x03FFFE00u);
    EXPECT_EQ(v0(with_entry(0x40000000u, k_root_table, 0x8000)), 0xFF000000u);
    // For -2 the leading sign bits are counted, 31, made even to 30. Then -2 << 6 is -128, the
    // index is -128 - 64 = -192, and the address is 0x80035A8C - 0x180 = 0x8003590C.
    EXPECT_EQ(v0(with_entry(0xFFFFFFFEu, 0x8003590Cu, 0x0040)), 0x40u >> 6) << "a0 -2 reads 0x8003590C";
}

// ---- Sine and cosine ----

TEST_F(GteLibrary, CosineAndSineFromTheQuarterWave) {
    auto T = [](const Snapshot& o, i32 i) { return static_cast<u32>(i16_at(o.ram, k_quarter + 2 * i)); };
    auto neg = [](u32 v) { return 0u - v; };
    struct Case {
        u32 routine, angle;
        i32 index;
        bool negated;
    };
    // A turn is 4096 units and the table covers 0 to 1024, both ends included. By quadrant the
    // cosine reads 1024 - a, a - 1024 negated, 3072 - a negated and a - 3072. The sine reads a,
    // 2048 - a, a - 2048 negated and 4096 - a negated, so 2500 gives entry 452 negated.
    const Case cases[] = {
        {k_cosine, 0, 1024, false},          {k_cosine, 1024, 0, false},          {k_cosine, 1025, 1, true},
        {k_cosine, 2048, 1024, true},        {k_cosine, 2049, 1023, true},        {k_cosine, 3072, 0, true},
        {k_cosine, 3073, 1, false},          {k_cosine, 0xFFFFFFFFu, 1023, false}, {k_cosine, 4096, 1024, false},
        {k_cosine, 0x80000000u, 1024, false}, {k_cosine, 4095, 1023, false},
        {k_sine_reduced, 0, 0, false},       {k_sine_reduced, 1024, 1024, false}, {k_sine_reduced, 1025, 1023, false},
        {k_sine_reduced, 2048, 0, false},    {k_sine_reduced, 2049, 1, true},     {k_sine_reduced, 3072, 1024, true},
        {k_sine_reduced, 3073, 1023, true},  {k_sine_reduced, 4095, 1, true},     {k_sine_reduced, 300, 300, false},
        {k_sine, 0xFFFFFC00u, 1024, true},   {k_sine, 5120, 1024, false},         {k_sine, 0xFFFFF000u, 0, true},
        {k_sine, 0x80000000u, 0, true},      {k_sine, 0xFFFFFFFFu, 1, true},      {k_sine, 2500, 452, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.angle);
        const Snapshot o = both(c.routine, [&] { args(c.angle); });
        EXPECT_EQ(v0(o), c.negated ? neg(T(o, c.index)) : T(o, c.index));
        if (c.routine == k_sine) { EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u); }
        // The cosine ignores the sign, so a0 is left holding the magnitude modulo 4096.
        if (c.routine == k_cosine) { EXPECT_EQ(o.cpu.gpr[k_a0], (c.angle & 0x80000000u ? 0u - c.angle : c.angle) & 0xFFFu); }
    }
    // The table address left in at, in each quadrant of both routines.
    struct At {
        u32 routine, angle, at;
    };
    // The low part of the table's address sits in the load's offset, so at is 0x80030000 plus
    // twice the index. Where the index is a minus a constant, that constant is folded into the
    // offset too: cosine 1500 leaves 2 * 1500 although it reads entry 476.
    for (const At a : {At{k_cosine, 100, 0x80030000u + 2 * 924}, At{k_cosine, 1500, 0x80030000u + 2 * 1500},
                       At{k_cosine, 2500, 0x80030000u + 2 * 572}, At{k_cosine, 3500, 0x80030000u + 2 * 3500},
                       At{k_sine_reduced, 100, 0x80030000u + 2 * 100}, At{k_sine_reduced, 1500, 0x80030000u + 2 * 548},
                       At{k_sine_reduced, 2500, 0x80030000u + 2 * 2500}, At{k_sine_reduced, 3500, 0x80030000u + 2 * 596}}) {
        const Snapshot o = both(a.routine, [&] { args(a.angle); });
        EXPECT_EQ(o.cpu.gpr[1], a.at) << std::hex << a.routine << " " << a.angle;
    }
    // An entry of -32768 negated is +32768 as a word.
    const Snapshot o = both(k_sine_reduced, [&] {
        psx_write_half(k_quarter + 2, 0x8000);
        args(2049);
    });
    EXPECT_EQ(v0(o), 0x00008000u);
}

TEST_F(GteLibrary, QuarterWaveTableValues) {
    // No set-up is needed, since the test reads the tables as they stand in a fresh state and runs
    // no routine.
    fresh(nullptr);
    const std::vector<u8> ram(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    EXPECT_EQ(i16_at(ram, k_quarter), 0);
    EXPECT_EQ(i16_at(ram, k_quarter + 2 * 1024), 4096);
    // Entry 512 is 45 degrees: 4096 times 0.7071 rounds to 2896.
    EXPECT_EQ(i16_at(ram, k_quarter + 2 * 512), 2896);
    EXPECT_EQ(psx_read_word(0x80035EC0u), 0x010E0109u) << "executed as JALR zero, t0";
    EXPECT_EQ(psx_read_word(0x80035F50u), 0x02CF02C8u) << "executed as JR s6";
    // These are entries 1022 and 1023, which have already rounded to the peak value 4096. The word
    // after them holds the peak entry 1024 and a zero halfword.
    EXPECT_EQ(psx_read_word(0x80036668u), 0x10001000u) << "executed as a branch to 0x8003A66C";
    EXPECT_EQ(psx_read_word(0x8003666Cu), 0x00001000u) << "executed as v0 = 0";
}

// ---- Notified setting and the textured rectangle header ----

TEST_F(GteLibrary, TheSameSettingTwiceNotifiesOnce) {
    std::vector<u32> requests;
    stand_in(k_request, [&](CPUState& c) { requests.push_back(c.gpr[k_a0]); });
    for (const bool generated : {true, false}) {
        SCOPED_TRACE(generated);
        requests.clear();
        fresh([&] {
            psx_write_word(k_setting_word, 5);
            args(7);
        });
        Snapshot o = run(generated, k_setting);
        // The routine returns the previous setting: 5 on the first call, and 7 on the second, when
        // nothing changes.
        EXPECT_EQ(v0(o), 5u);
        EXPECT_EQ(word(o, k_setting_word), 7u);
        // The second call continues in the same memory, without a fresh state, so that it finds 7
        // already stored. Only the argument and the return address have to be set again.
        cpu.gpr[k_a0] = 7;
        cpu.gpr[31] = k_return;
        o = run(generated, k_setting);
        EXPECT_EQ(v0(o), 7u);
        EXPECT_EQ(requests, std::vector<u32>{7}) << "one notification";
        EXPECT_EQ(o.cpu.gpr[16], 0x00101000u) << "s0 restored";
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
    }
    // Both ways agree on a change and on no change.
    for (const u32 before : {5u, 7u}) {
        const Snapshot o = both(k_setting, [&] {
            psx_write_word(k_setting_word, before);
            args(7);
        });
        EXPECT_EQ(o.calls.size(), before == 7 ? 0u : 1u);
    }
}

TEST_F(GteLibrary, TexturedRectangleHeader) {
    const Snapshot o = both(k_sprite, [&] {
        psx_write_word(k_a, 0x00ABCDEFu);
        psx_write_word(k_a + 4, 0x00123456u);
        psx_write_word(k_a + 8, 0x99999999u);
        args(k_a);
    });
    EXPECT_EQ(word(o, k_a), 0x04ABCDEFu);
    // 0x64 is the GPU's textured rectangle of free size, whose four words are colour, position,
    // texture and size. That matches the count of 4 in the tag, and v0 is left with the code, 100.
    EXPECT_EQ(word(o, k_a + 4), 0x64123456u);
    EXPECT_EQ(word(o, k_a + 8), 0x99999999u);
    EXPECT_EQ(v0(o), 100u);
}

}  // namespace

}  // namespace game_gte_library_test
