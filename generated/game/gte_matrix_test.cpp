// The GTE matrix loaders, the 3x3 matrix product and the text-to-number wrapper, generated and
// interpreted on one fixture; the products also against a host product of the same matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_gte_matrix_test {

namespace {

using game_test::Snapshot;
using Matrix = std::array<i32, 9>;  // row-major

constexpr u32 k_light = 0x80022298u, k_back_colour = 0x800222C8u, k_colour_matrix = 0x800222E8u;
constexpr u32 k_product = 0x80022318u, k_translation = 0x80022428u, k_product_to = 0x80022448u;
constexpr u32 k_to_number = 0x80022558u, k_number_reader = 0x8002BE30u;
constexpr u32 k_a = 0x80100000u, k_b = 0x80100040u, k_d = 0x80100080u;
constexpr u32 k_flag = 31;  // GTE control register

// The mask turns a guest address such as 0x80100000 into an offset in the RAM buffer. The cast
// keeps the low 16 bits, so -0x0400 is stored as 0xFC00.
void put16(u32 at, i32 v) {
    const u16 h = static_cast<u16>(v);
    std::memcpy(memory_get_ram_ptr() + (at & g_psx_ram_mask), &h, 2);
}
void put32(u32 at, u32 v) { std::memcpy(memory_get_ram_ptr() + (at & g_psx_ram_mask), &v, 4); }
// Nine halfwords fill offsets 0x00 to 0x11, so the padding at 0x12 shares a word with element
// [2][2] at 0x10. A nonzero padding shows whether a routine lets that half leak into a result.
void put_matrix(u32 at, const Matrix& m, u16 padding = 0) {
    for (u32 i = 0; i < 9; ++i) put16(at + 2 * i, m[i]);
    put16(at + 0x12, padding);
}
// Reading through i16 restores the sign, so a stored 0xFC00 comes back as -0x0400 and compares
// equal to the ints of the host product.
Matrix matrix(const Snapshot& o, u32 at) {
    Matrix m{};
    for (u32 i = 0; i < 9; ++i) {
        i16 h = 0;
        std::memcpy(&h, o.ram.data() + ((at + 2 * i) & g_psx_ram_mask), 2);
        m[i] = h;
    }
    return m;
}
// (sum over k of a[i][k] b[k][j]) >> 12, saturated to 16 bits.
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Three terms of 0x7FFF * 0x7FFF add up to 0xBFFD0003, which does not fit a signed
            // 32-bit sum.
            i64 s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<i64>(a[3 * i + k]) * b[3 * k + j];
            // The shift is applied once to the whole sum, not per term, and it rounds down: a sum
            // of -1 gives -1, not 0. Clamping comes last.
            p[3 * i + j] = static_cast<i32>(std::clamp<i64>(s >> 12, -0x8000, 0x7FFF));
        }
    return p;
}
// The mask stops a negative low half from filling the high half with ones: packed(0x0800, -0x0400)
// is 0xFC000800.
u32 packed(i32 lo, i32 hi) { return static_cast<u32>(hi) << 16 | (static_cast<u32>(lo) & 0xFFFFu); }

class GteMatrix : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// With the shift by 12, 0x1000 acts as 1.0, so a product with this matrix returns the other
// operand unchanged.
constexpr Matrix k_identity = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};
constexpr Matrix k_mixed = {0x0800, -0x0400, 0x0123, 0x0FFF, 0x0200, -0x0800, -0x1000, 0x0321, 0x0C00};
constexpr Matrix k_big = {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
// Saturates in column 0 only (both signs), not in the last column.
constexpr Matrix k_first_column = {0x7FFF, 0, 0, 0x7FFF, 0x10, 0, -0x8000, 0, 0x10};

TEST_F(GteMatrix, ProductsMatchTheHostProductIntoEveryDestination) {
    struct Case {
        const char* what;
        u32 routine;
        Matrix a, b;
        u32 a_at, b_at, d_at;  // d_at is the destination (a_at for the in-place routine)
        // Each GTE command rewrites FLAG, so saturation in an earlier column is gone by the end.
        // With k_big x k_first_column, column 0 clamps, while column 2 is 0x7FFF * 0x10 >> 12 =
        // 0x7F and leaves FLAG at 0.
        u32 flag;              // FLAG after the last column
    };
    const Case cases[] = {
        {"A := A x B", k_product, k_mixed, k_identity, k_a, k_b, k_a, 0},
        {"A := A x B, mixed", k_product, k_mixed, k_mixed, k_a, k_b, k_a, 0},
        {"squaring in place", k_product, k_mixed, k_mixed, k_a, k_a, k_a, 0},
        {"D := A x B", k_product_to, k_identity, k_mixed, k_a, k_b, k_d, 0},
        {"D = A", k_product_to, k_mixed, k_mixed, k_a, k_b, k_a, 0},
        {"D = B", k_product_to, k_mixed, k_mixed, k_a, k_b, k_b, 0},
        {"every element saturates", k_product, k_big, k_big, k_a, k_b, k_a, 0x81C00000u},
        {"negative saturation in the last column", k_product_to, k_big,
         {0, 0, -0x7FFF, 0, 0, -0x7FFF, 0, 0, -0x7FFF}, k_a, k_b, k_d, 0x81C00000u},
        {"the first column saturates, the last does not", k_product_to, k_big, k_first_column, k_a, k_b, k_d, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(c.routine, [&] {
            put_matrix(c.a_at, c.a, 0x5A5A);
            // When squaring, both operands are one matrix in memory. A second write would replace
            // its padding 0x5A5A, which the check of register 10 expects.
            if (c.b_at != c.a_at) put_matrix(c.b_at, c.b, 0xA5A5);
            put32(c.a_at + 0x14, 0x12345678u);  // translations are not touched
            cpu.gpr[4] = c.a_at;
            cpu.gpr[5] = c.b_at;
            cpu.gpr[6] = c.d_at;
        });
        const Matrix b = c.b_at == c.a_at ? c.a : c.b;
        // The expectation comes from the host copies, not guest RAM, so it holds even when the
        // destination overwrites A or B.
        const Matrix want = product(c.a, b);
        EXPECT_EQ(matrix(o, c.d_at), want);
        // The whole word is compared: 0x7FFF must give 0x00007FFF and -0x8000 must give
        // 0xFFFF8000, so neither operand's padding survives in the destination.
        EXPECT_EQ(word(o, c.d_at + 0x10), static_cast<u32>(want[8])) << "the padding is the sign of [2][2]";
        EXPECT_EQ(word(o, c.a_at + 0x14), 0x12345678u);
        EXPECT_EQ(o.cpu.gpr[2], c.d_at);
        EXPECT_EQ(o.cpu.cop2_ctrl[k_flag], c.flag);
        // The comparison uses the input A, also in the cases where the result has replaced A in
        // RAM.
        EXPECT_EQ(o.cpu.cop2_ctrl[0], packed(c.a[0], c.a[1])) << "the rotation matrix keeps A";
        EXPECT_EQ(o.cpu.cop2_ctrl[4], static_cast<u32>(c.a[8]));
        // The scratch registers hold what the steps left.
        EXPECT_EQ(o.cpu.gpr[1], 0xFFFF0000u);
        EXPECT_EQ(o.cpu.gpr[8], packed(want[2], want[3]));
        EXPECT_EQ(o.cpu.gpr[9], packed(want[4], want[5]));
        EXPECT_EQ(o.cpu.gpr[14], packed(want[0], want[1]));
        EXPECT_EQ(o.cpu.gpr[24], packed(want[6], want[7]));
        // Registers 11 and 12 keep the first column's [0][0] in a low half and [1][0] in a high
        // half, each with the other half zero.
        EXPECT_EQ(o.cpu.gpr[11], static_cast<u32>(want[0]) & 0xFFFFu);
        EXPECT_EQ(o.cpu.gpr[12], static_cast<u32>(want[3]) << 16);
        EXPECT_EQ(o.cpu.gpr[10], packed(b[8], c.b_at == c.a_at ? 0x5A5A : 0xA5A5)) << "the word read from B+0x10";
    }
    // The large products: a negative [2][2] sets the padding to 0xFFFF.
    const Snapshot neg = both(k_product_to, [&] {
        put_matrix(k_a, k_identity);
        // Both paddings are 0 here, so the 0xFFFF expected above [2][2] can only come from the
        // routine.
        put_matrix(k_b, {0, 0, 0, 0, 0, 0, 0, 0, -0x8000});
        cpu.gpr[4] = k_a;
        cpu.gpr[5] = k_b;
        cpu.gpr[6] = k_d;
    });
    EXPECT_EQ(word(neg, k_d + 0x10), 0xFFFF8000u);
}

TEST_F(GteMatrix, LoadersFillTheirControlRegisters) {
    struct Case {
        const char* what;
        u32 routine;
        u32 first;  // the first control register written
    };
    const Case cases[] = {
        {"light matrix", k_light, 8},
        {"light colour matrix", k_colour_matrix, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(c.routine, [&] {
            put_matrix(k_a, k_mixed, 0x1234);  // the padding is not loaded
            cpu.gpr[4] = k_a;
        });
        // Word r holds elements 2r and 2r+1 in row-major order, so pairs run across row ends: word
        // 1 is [0][2] with [1][0].
        for (u32 r = 0; r < 4; ++r) EXPECT_EQ(o.cpu.cop2_ctrl[c.first + r], packed(k_mixed[2 * r], k_mixed[2 * r + 1])) << r;
        EXPECT_EQ(o.cpu.cop2_ctrl[c.first + 4], static_cast<u32>(k_mixed[8])) << "the fifth word's low half";
        const Snapshot neg = both(c.routine, [&] {
            // With zero padding, a plain word load would leave 0x0000FFFE; only sign extension
            // gives 0xFFFFFFFE.
            put_matrix(k_a, {0, 0, 0, 0, 0, 0, 0, 0, -2}, 0x0000);
            cpu.gpr[4] = k_a;
        });
        EXPECT_EQ(neg.cpu.cop2_ctrl[c.first + 4], 0xFFFFFFFEu) << "sign-extended";
    }
    const Snapshot t = both(k_translation, [&] {
        cpu.cop2_data[31] = 32;  // LZCR as the GTE keeps it for LZCS 0: only plain stores follow
        // The translation follows the matrix and its padding at 0x14 as three full words; values
        // near both signed limits would expose any narrowing.
        put32(k_a + 0x14, 0x80000001u);
        put32(k_a + 0x18, 0x7FFFFFFFu);
        put32(k_a + 0x1C, 0xFFFFF000u);
        cpu.gpr[4] = k_a;
    });
    EXPECT_EQ(t.cpu.cop2_ctrl[5], 0x80000001u);
    EXPECT_EQ(t.cpu.cop2_ctrl[6], 0x7FFFFFFFu);
    EXPECT_EQ(t.cpu.cop2_ctrl[7], 0xFFFFF000u);
}

TEST_F(GteMatrix, BackgroundColourShiftsItsArgumentsInPlace) {
    const Snapshot o = both(k_back_colour, [&] {
        cpu.gpr[4] = 0x100;
        cpu.gpr[5] = 0x10000001u;  // the top bits are lost
        cpu.gpr[6] = 0xFFFFFFFFu;
    });
    // The shift left by 4 stays visible in the argument registers, and control registers 13 to 15
    // receive the same values.
    EXPECT_EQ(o.cpu.gpr[4], 0x1000u);
    EXPECT_EQ(o.cpu.gpr[5], 0x10u);
    EXPECT_EQ(o.cpu.gpr[6], 0xFFFFFFF0u);
    EXPECT_EQ(o.cpu.cop2_ctrl[13], 0x1000u);
    EXPECT_EQ(o.cpu.cop2_ctrl[14], 0x10u);
    EXPECT_EQ(o.cpu.cop2_ctrl[15], 0xFFFFFFF0u);
}

TEST_F(GteMatrix, TextToNumberPassesItsArgumentsAndReturnsTheReadersResult) {
    u32 seen[4] = {};
    stand_in(k_number_reader, [&seen](CPUState& c) {
        for (int i = 0; i < 4; ++i) seen[i] = c.gpr[4 + i];
        c.gpr[2] = 0xFFFFFF85u;  // -123
        c.gpr[8] = 0xDEADBEEFu;  // a scratch register the reader may change
    });
    const u32 sp = 0x801FFF00u;
    const Snapshot o = both(k_to_number, [&] {
        // Each word carries its own low address bits, for example 0xC0DEFEE0 at 0x801FFEE0, so a
        // stray or misplaced store shows up. The range reaches 8 bytes below the frame and 16
        // above it.
        for (u32 a = sp - 0x20; a < sp + 0x10; a += 4) put32(a, 0xC0DE0000u | (a & 0xFFFFu));
        cpu.gpr[4] = k_a;
        cpu.gpr[5] = 11;
        cpu.gpr[6] = 22;
        cpu.gpr[7] = 33;
    });
    EXPECT_EQ((std::vector<u32>(seen, seen + 4)), (std::vector<u32>{k_a, 11, 22, 33}));
    EXPECT_EQ(o.calls, std::vector<u32>{k_number_reader});
    EXPECT_EQ(o.cpu.gpr[2], 0xFFFFFF85u);
    EXPECT_EQ(o.cpu.gpr[29], sp);
    EXPECT_EQ(o.cpu.gpr[31], k_return);
    // Only the saved return address is written in the 24-byte frame.
    for (u32 a = sp - 0x20; a < sp + 0x10; a += 4) {
        // The frame starts at sp - 24 and the return address sits 16 bytes in, at 0x801FFEF8;
        // every other word must keep its pattern.
        const u32 want = a == sp - 24 + 16 ? k_return : 0xC0DE0000u | (a & 0xFFFFu);
        EXPECT_EQ(word(o, a), want) << std::hex << a;
    }
}

}  // namespace

}  // namespace game_gte_matrix_test
