// The game's software single-precision library and the small routines beside it, each run
// generated and interpreted from one snapshot: known answers per routine, the error reports
// they make, and a property run against host integer arithmetic where the results are exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "tools/recompiler/form_recorder.h"

// The recording build of the routines whose charges count loads.
void R_func_8001F350(CPUState* cpu);
void R_func_8001F400(CPUState* cpu);
void R_func_8001F1A0(CPUState* cpu);
void R_func_8001F98C(CPUState* cpu);

namespace game_float_library_test {

namespace {

constexpr u32 k_add = 0x8001F1A0u, k_sub = 0x8001EC60u, k_mul = 0x8001ECC0u, k_div = 0x8001EA60u;
constexpr u32 k_lt = 0x8001EED0u, k_lt2 = 0x8001F0F0u, k_gt = 0x8001EF70u, k_gt2 = 0x8001F050u, k_ne = 0x8001F020u;
constexpr u32 k_trunc = 0x8001EBB0u, k_from_int = 0x8001EE00u, k_to_int = 0x8001F98Cu;
constexpr u32 k_report = 0x80028188u, k_negate = 0x800281F8u, k_header_reader = 0x8001F464u;
constexpr u32 k_kernel_a = 0x000000A0u;
constexpr u32 k_cursor = 0x800C685Cu;
// The report stand-in's log in guest RAM (count, then code and routine per report), so that the
// two runs are compared on it with the rest of RAM.
constexpr u32 k_report_log = 0x800F0000u;

using Reports = std::vector<std::pair<u32, u32>>;

struct Result {
    u32 v0;
    Reports reports;
    game_test::Snapshot run;
};

class FloatLibrary : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // What the report routine leaves a caller: its two words written, v0 = 0.
        stand_in(k_report, [](CPUState& c) {
            const u32 n = psx_read_word(k_report_log);
            psx_write_word(k_report_log + 4 + 8 * n, c.gpr[4]);
            psx_write_word(k_report_log + 8 + 8 * n, c.gpr[5]);
            psx_write_word(k_report_log, n + 1);
            c.gpr[2] = 0;
        });
        stand_in(k_negate, [](CPUState& c) { c.gpr[2] = c.gpr[4] == 0 ? 0 : c.gpr[4] ^ 0x80000000u; });
    }

    static Reports reports_of(const game_test::Snapshot& s) {
        Reports r;
        const u32 n = word(s, k_report_log);
        for (u32 i = 0; i < n && i < 8; ++i)
            r.emplace_back(word(s, k_report_log + 4 + 8 * i), word(s, k_report_log + 8 + 8 * i));
        return r;
    }

    // One call both ways; what a caller relies on (return to ra, sp and s0 kept) checked here.
    Result call(u32 entry, u32 a0, u32 a1 = 0) {
        const game_test::Snapshot g = both(entry, [&] {
            cpu.gpr[4] = a0;
            cpu.gpr[5] = a1;
        });
        EXPECT_EQ(g.cpu.pc, k_return) << std::hex << entry;
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u) << "sp";
        EXPECT_EQ(g.cpu.gpr[16], 0x00101000u) << "s0";
        return {g.cpu.gpr[2], reports_of(g), g};
    }
};

struct Case {
    u32 x, y, expected;
    Reports reports;
};

#define EXPECT_TABLE(entry, cases)                                                                     \
    for (const Case& c : cases) {                                                                      \
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << c.x << " y 0x" << c.y);            \
        const Result r = call(entry, c.x, c.y);                                                        \
        EXPECT_EQ(r.v0, c.expected) << std::hex << r.v0;                                               \
        EXPECT_EQ(r.reports, c.reports);                                                               \
    }

const Reports k_none{};

TEST_F(FloatLibrary, AdditionKnownAnswers) {
    const Reports overflow{{34, 10}};
    const std::vector<Case> cases = {
        {0x3F800000u, 0x3F800000u, 0x40000000u, k_none},  // 1 + 1
        {0x3FC00000u, 0x40100000u, 0x40700000u, k_none},  // 1.5 + 2.25 = 3.75
        {0x3F800000u, 0xBF800000u, 0x00000000u, k_none},  // 1 + -1
        {0x3F800000u, 0x33800000u, 0x3F800000u, k_none},  // 1 + 2^-24: a tie, stays even
        {0x3F800000u, 0x34400000u, 0x3F800002u, k_none},  // 1 + 3 x 2^-24 = 1 + 2^-22
        {0x00000000u, 0x80000000u, 0x80000000u, k_none},  // the other operand comes back
        {0x80000000u, 0x00000000u, 0x00000000u, k_none},
        {0x40400000u, 0x80000000u, 0x40400000u, k_none},  // x + -0: x's own bits
        // Exponent fields 25 apart are added (the shifted-out bits round down), 26 apart not.
        {0x3F800000u, 0xB37FFFFFu, 0x3F7FFFFFu, k_none},
        {0xB37FFFFFu, 0x3F800000u, 0x3F7FFFFFu, k_none},
        {0x3F800000u, 0xB2FFFFFFu, 0x3F800000u, k_none},
        {0x32FFFFFFu, 0xC0000000u, 0xC0000000u, k_none},
        // Field 254 doubled overflows; a cancellation below the least exponent is reported alike.
        {0x7F000000u, 0x7F000000u, 0x7F800000u, overflow},
        {0xFF000000u, 0xFF000000u, 0xFF800000u, overflow},
        {0x00800000u, 0x80A00000u, 0xFF800000u, overflow},
        {0x00800000u, 0x80C00000u, 0x80000000u, k_none},  // exponent exactly 0 after normalising
        {0x40400000u, 0xBF800000u, 0x40000000u, k_none},  // 3 + -1
    };
    EXPECT_TABLE(k_add, cases);
}

TEST_F(FloatLibrary, SubtractionGoesThroughTheAdditionOrTheNegation) {
    const std::vector<Case> cases = {
        {0x40400000u, 0x3F800000u, 0x40000000u, k_none},  // 3 - 1
        {0x3FC00000u, 0x40100000u, 0xBF400000u, k_none},  // 1.5 - 2.25 = -0.75
        {0x3F800000u, 0x80000000u, 0x3F800000u, k_none},  // x - -0 = x
        {0x3F800000u, 0x00000000u, 0x3F800000u, k_none},
        {0x00000000u, 0x40000000u, 0xC0000000u, k_none},  // 0 - 2 through the negation
        {0x80000000u, 0xC0000000u, 0x40000000u, k_none},
    };
    EXPECT_TABLE(k_sub, cases);
    EXPECT_EQ(call(k_sub, 0x40400000u, 0x3F800000u).run.calls, std::vector<u32>{}) << "the addition is game code";
    EXPECT_EQ(call(k_sub, 0u, 0x40000000u).run.calls, std::vector<u32>{k_negate});
    EXPECT_EQ(call(k_sub, 0x7F000000u, 0xFF000000u).reports, (Reports{{34, 10}})) << "the addition's report";
}

TEST_F(FloatLibrary, MultiplicationKnownAnswers) {
    const Reports overflow{{34, 12}};
    const std::vector<Case> cases = {
        {0x3FC00000u, 0x3FC00000u, 0x40100000u, k_none},  // 1.5 x 1.5
        {0x40400000u, 0xC0000000u, 0xC0C00000u, k_none},  // 3 x -2
        {0x3DCCCCCDu, 0x41200000u, 0x3F800000u, k_none},  // 0.1 x 10
        {0x3F800001u, 0x3F800001u, 0x3F800002u, k_none},  // (1 + 2^-23)^2
        {0x00000000u, 0x7F800000u, 0x00000000u, k_none},  // zero times infinity: the zero's sign
        {0x80000000u, 0x7F800000u, 0x80000000u, k_none},
        {0x7F800000u, 0x80000000u, 0x80000000u, k_none},
        {0x5F800000u, 0x5F800000u, 0x7F800000u, overflow},  // 2^64 x 2^64
        {0x5F800000u, 0xDF800000u, 0xFF800000u, overflow},
        // Underflow is not tested: the exponent's bits go into the word as they are.
        {0x20000000u, 0x1F800000u, 0x00000000u, k_none},
        {0x20000000u, 0x20000000u, 0x00800000u, k_none},
        {0x0D800000u, 0x0D800000u, 0xDB800000u, k_none},  // 2^-100 squared: field 183, sign set
    };
    EXPECT_TABLE(k_mul, cases);
}

TEST_F(FloatLibrary, DivisionKnownAnswers) {
    const std::vector<Case> cases = {
        {0x3F800000u, 0x40400000u, 0x3EAAAAABu, k_none},  // 1 / 3, the last place rounded up
        {0xC0C00000u, 0x40000000u, 0xC0400000u, k_none},  // -6 / 2
        {0x40400000u, 0x40000000u, 0x3FC00000u, k_none},
        // A zero divisor gives fixed quotients without a report, also for 0 / 0.
        {0x3F800000u, 0x00000000u, 0x4F000000u, k_none},
        {0xBF800000u, 0x00000000u, 0x4F800000u, k_none},
        {0x00000000u, 0x00000000u, 0x4F000000u, k_none},
        {0x3F800000u, 0x80000000u, 0x4F800000u, k_none},
        {0x80000000u, 0x40A00000u, 0x80000000u, k_none},
        // Small quotients: exponent field 0, shifts taken modulo 32.
        {0x00800000u, 0x40000000u, 0x00400000u, k_none},
        {0x00800000u, 0x7F7FFFFFu, 0x00000001u, k_none},  // s = 128
        {0x00800000u, 0x7F000000u, 0x81000000u, k_none},  // s = 127
        {0x7F000000u, 0x3F000000u, 0x7F800000u, {{34, 14}}},  // 2^127 / 0.5
        {0xFF000000u, 0x3F000000u, 0xFF800000u, {{34, 14}}},
        {0x7F000000u, 0x3F800000u, 0x7F000000u, k_none},
    };
    EXPECT_TABLE(k_div, cases);
}

// One row, all five comparisons: the less-than pair gives -1 or 0, the greater-than pair 1 or 0,
// the inequality 1 or 0.
TEST_F(FloatLibrary, ComparisonsShareOneOrder) {
    struct Row {
        u32 x, y;
        int order;  // -1: x < y, 0: equal, 1: x > y
    };
    const Row rows[] = {
        {0x3F800000u, 0x40000000u, -1},  // 1 against 2
        {0x40000000u, 0x3F800000u, 1},
        {0xBF800000u, 0xC0000000u, 1},   // -1 against -2
        {0xC0000000u, 0xBF800000u, -1},
        {0x3FC00000u, 0x3FA00000u, 1},   // equal exponents: the significands decide
        {0x3FA00000u, 0x3FC00000u, -1},
        {0xBFC00000u, 0xBFA00000u, -1},
        {0xBFA00000u, 0xBFC00000u, 1},
        {0x3F800000u, 0xC0000000u, 1},   // signs differ
        {0xBF800000u, 0x00000000u, -1},
        {0x00000000u, 0x3F800000u, -1},
        {0x80000000u, 0x00000000u, 0},   // -0 equals 0
        {0x00000000u, 0x80000000u, 0},
        {0x80000001u, 0x00000000u, -1},  // the least negative value is below 0
        {0x00000001u, 0x80000000u, 1},
        {0x7FC00000u, 0x7FC00000u, 0},   // a NaN equals its own bits
        {0x7FC00001u, 0x7F800000u, 1},   // NaNs and infinities are ordered as numbers
        {0x7F800000u, 0x7FC00001u, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << r.x << " y 0x" << r.y);
        const u32 lt = r.order < 0 ? 0xFFFFFFFFu : 0u, gt = r.order > 0 ? 1u : 0u, ne = r.order != 0 ? 1u : 0u;
        EXPECT_EQ(call(k_lt, r.x, r.y).v0, lt);
        EXPECT_EQ(call(k_lt2, r.x, r.y).v0, lt);
        EXPECT_EQ(call(k_gt, r.x, r.y).v0, gt);
        EXPECT_EQ(call(k_gt2, r.x, r.y).v0, gt);
        EXPECT_EQ(call(k_ne, r.x, r.y).v0, ne);
    }
}

TEST_F(FloatLibrary, TruncationKnownAnswersAndReports) {
    const Reports negative{{33, 20}}, large{{34, 20}};
    const std::vector<Case> cases = {
        {0x3FC00000u, 0, 1u, k_none},           // 1.5
        {0xBFC00000u, 0, 0xFFFFFFFFu, negative},  // -1.5: reported, still converted
        {0x3F7FFFFFu, 0, 0u, k_none},           // below 1
        {0x4F000000u, 0, 0x80000000u, k_none},  // 2^31
        {0x4F7FFFFFu, 0, 0xFFFFFF00u, k_none},  // below 2^32
        {0x4F800000u, 0, 0xFFFFFFFFu, large},   // 2^32
        {0x00000000u, 0, 0u, k_none},
        {0x80000000u, 0, 0u, negative},         // -0
        {0xFF800000u, 0, 0xFFFFFFFFu, {{33, 20}, {34, 20}}},  // -inf: both, in that order
    };
    EXPECT_TABLE(k_trunc, cases);
}

TEST_F(FloatLibrary, ConversionFromAnInteger) {
    const std::vector<Case> cases = {
        {1u, 0, 0x3F800000u, k_none},
        {0xFFFFFFFFu, 0, 0xBF800000u, k_none},
        {0u, 0, 0u, k_none},
        {0x00FFFFFFu, 0, 0x4B7FFFFFu, k_none},  // 2^24 - 1 exactly
        {0x01000001u, 0, 0x4B800001u, k_none},  // halfway: away from zero, 2^24 + 2
        {0x01000003u, 0, 0x4B800002u, k_none},  // 2^24 + 4
        {0xFEFFFFFFu, 0, 0xCB800001u, k_none},  // the negative tie goes away from zero too
        {0x7FFFFFBFu, 0, 0x4EFFFFFFu, k_none},  // 2^31 - 65: the largest value below 2^31
        {0x7FFFFFC0u, 0, 0x4F000000u, k_none},
        {0x7FFFFFFFu, 0, 0x4F000000u, k_none},
        {0x80000000u, 0, 0xCF000000u, k_none},
    };
    EXPECT_TABLE(k_from_int, cases);
}

TEST_F(FloatLibrary, ConversionToAnIntegerSaturates) {
    const Reports large{{34, 18}};
    const std::vector<Case> cases = {
        {0x3F800000u, 0, 1u, k_none},
        {0xBFC00000u, 0, 0xFFFFFFFFu, k_none},  // -1.5 towards zero, no report
        {0x3F7FFFFFu, 0, 0u, k_none},
        {0x3F000000u, 0, 0u, k_none},           // 0.5
        {0x00000001u, 0, 0u, k_none},
        {0x80000000u, 0, 0u, k_none},
        {0x4EFFFFFFu, 0, 0x7FFFFF80u, k_none},  // below 2^31: a shift of 0
        {0x4F000000u, 0, 0x7FFFFFFFu, large},   // 2^31
        {0x7F800000u, 0, 0x7FFFFFFFu, large},
        {0x7FC00000u, 0, 0x7FFFFFFFu, large},
        {0xCF000000u, 0, 0x80000000u, k_none},  // -2^31
        {0xFF800000u, 0, 0x80000000u, k_none},
    };
    EXPECT_TABLE(k_to_int, cases);
}

// The stubs: kernel A-functions 0x44 and 0x72 through the vector at 0xA0, back at the caller's ra;
// the words after them fall into the routines behind.
TEST_F(FloatLibrary, KernelStubsAndTheirFallThroughs) {
    u32 function = 0;
    stand_in(k_kernel_a, [&](CPUState& c) {
        function = c.gpr[9];
        c.gpr[2] = 0x1234u;
    });
    for (const auto& [entry, number] : {std::pair{0x8001F974u, 0x44u}, {0x8001F97Cu, 0x44u}, {0x8001EA48u, 0x72u}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << entry);
        const game_test::Snapshot g = both(entry, nullptr);
        EXPECT_EQ(function, number);
        EXPECT_EQ(g.calls, std::vector<u32>{0x800000A0u}) << "the kernel vector, in KSEG0";
        EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
        EXPECT_EQ(g.cpu.gpr[10], 0xA0u);
        EXPECT_EQ(g.cpu.pc, k_return);
    }
    EXPECT_EQ(call(0x8001F988u, 0x40400000u).v0, 3u) << "the stub's last word runs into the conversion";
    EXPECT_EQ(call(0x8001EA54u, 0x40400000u, 0x40000000u).v0, 0x3FC00000u) << "and into the division";
}

// Small integers, where every result is exact: the library agrees with host integer arithmetic.
TEST_F(FloatLibrary, SmallIntegersAgreeWithHostArithmetic) {
    // The single-precision word of an integer below 2^24 in magnitude, by integer arithmetic.
    auto bits = [](int n) -> u32 {
        if (n == 0) return 0;
        const u32 sign = n < 0 ? 0x80000000u : 0u;
        u32 m = static_cast<u32>(n < 0 ? -n : n);
        int e = 31;
        while (!(m & 0x80000000u)) {
            m <<= 1;
            --e;
        }
        return sign | static_cast<u32>(127 + e) << 23 | ((m >> 8) & 0x007FFFFFu);
    };
    u32 seed = 0x2545F491u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 20) - 2048;  // -2048 .. 2047
    };
    for (int i = 0; i < 24; ++i) {
        const int a = next(), b = i == 0 ? 0 : next();
        SCOPED_TRACE(::testing::Message() << a << ", " << b);
        EXPECT_EQ(call(k_from_int, static_cast<u32>(a)).v0, bits(a));
        EXPECT_EQ(call(k_to_int, bits(a)).v0, static_cast<u32>(a));
        EXPECT_EQ(call(k_trunc, bits(a)).v0, static_cast<u32>(a));
        EXPECT_EQ(call(k_add, bits(a), bits(b)).v0, bits(a + b));
        EXPECT_EQ(call(k_sub, bits(a), bits(b)).v0, bits(a - b));
        EXPECT_EQ(call(k_mul, bits(a), bits(b)).v0, bits(a * b));
        if (b != 0) {
            EXPECT_EQ(call(k_div, bits(a * b), bits(b)).v0, bits(a));
        }
        EXPECT_EQ(call(k_lt, bits(a), bits(b)).v0, a < b ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(call(k_gt2, bits(a), bits(b)).v0, a > b ? 1u : 0u);
    }
}

TEST_F(FloatLibrary, AbsoluteValue) {
    for (const auto& [n, expected] : {std::pair{0x80000000u, 0x80000000u}, {0xFFFFFFFBu, 5u}, {0u, 0u}, {7u, 7u}}) {
        EXPECT_EQ(call(0x8001F3D0u, n).v0, expected) << std::hex << n;
    }
}

// Vector times matrix on the GTE: the three results as halfwords, +6 untouched, v0 = the output.
TEST_F(FloatLibrary, VectorRotationOnTheGte) {
    constexpr u32 matrix = 0x80100000u, in = 0x80100040u, out = 0x80100080u;
    struct Row {
        u32 m[5];
        int16_t expected[3];
    };
    const Row rows[] = {
        {{0x00001000u, 0, 0x00001000u, 0, 0xFFFF1000u}, {100, -200, 300}},           // identity
        {{0xF0000000u, 0x10000000u, 0, 0, 0x00001000u}, {200, 100, 300}},            // 90 degrees about z
        {{0x00007FFFu, 0, 0x00007FFFu, 0, 0x00007FFFu}, {799, -1600, 2399}},          // 7.9998 times, rounded down
    };
    for (const Row& r : rows) {
        const game_test::Snapshot g = both(0x8001F350u, [&] {
            for (u32 i = 0; i < 5; ++i) psx_write_word(matrix + 4 * i, r.m[i]);
            psx_write_word(in, 0xFF380064u);      // x 100, y -200
            psx_write_word(in + 4, 0xABCD012Cu);  // z 300; the high half is not read
            psx_write_word(out + 4, 0xEEEEEEEEu);
            cpu.gpr[4] = matrix;
            cpu.gpr[5] = in;
            cpu.gpr[6] = out;
        });
        const u32 xy = word(g, out), z = word(g, out + 4);
        EXPECT_EQ(static_cast<int16_t>(xy), r.expected[0]);
        EXPECT_EQ(static_cast<int16_t>(xy >> 16), r.expected[1]);
        EXPECT_EQ(static_cast<int16_t>(z), r.expected[2]);
        EXPECT_EQ(z >> 16, 0xEEEEu) << "+6 is not written";
        EXPECT_EQ(g.cpu.gpr[2], out);
        EXPECT_EQ(g.cpu.pc, k_return);
    }
}

TEST_F(FloatLibrary, LineHeaderWritesTwoBytes) {
    constexpr u32 packet = 0x80100000u;
    const game_test::Snapshot g = both(0x8001F3B0u, [&] {
        psx_write_word(packet, 0xAAAAAAAAu);
        psx_write_word(packet + 4, 0xAAAAAAAAu);
        cpu.gpr[4] = packet;
    });
    EXPECT_EQ(word(g, packet), 0x03AAAAAAu);
    EXPECT_EQ(word(g, packet + 4), 0x40AAAAAAu);
    EXPECT_EQ(g.cpu.gpr[2], 0x40u);
}

// The read cursor: set, then advanced by the words the header reader consumed, read again after
// the call; a reader's -1 leaves it and answers 0.
TEST_F(FloatLibrary, ReadCursorFollowsTheHeaderReader) {
    const game_test::Snapshot set = both(0x8001F3F0u, [&] { cpu.gpr[4] = 0x80101000u; });
    EXPECT_EQ(word(set, k_cursor), 0x80101000u);
    EXPECT_EQ(set.cpu.gpr[2], 0u);

    constexpr u32 p = 0x80102000u;
    struct Row {
        u32 answer, moved_by_reader, cursor_after, v0;
    };
    const Row rows[] = {
        {3, 0, 0x8010100Cu, p},
        {0xFFFFFFFFu, 0, 0x80101000u, 0},
        {0, 0, 0x80101000u, p},
        {2, 0x40, 0x80101048u, p},  // the cursor as the reader left it, plus 8
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        u32 seen_cursor = 0, seen_p = 0;
        stand_in(k_header_reader, [&](CPUState& c) {
            seen_cursor = c.gpr[4];
            seen_p = c.gpr[5];
            psx_write_word(k_cursor, psx_read_word(k_cursor) + r.moved_by_reader);
            c.gpr[2] = r.answer;
        });
        const game_test::Snapshot g = both(0x8001F400u, [&] {
            psx_write_word(k_cursor, 0x80101000u);
            cpu.gpr[4] = p;
        });
        EXPECT_EQ(seen_cursor, 0x80101000u);
        EXPECT_EQ(seen_p, p);
        EXPECT_EQ(word(g, k_cursor), r.cursor_after);
        EXPECT_EQ(g.cpu.gpr[2], r.v0);
        EXPECT_EQ(g.cpu.gpr[16], 0x00101000u);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    }
}

// A block's charge is its words plus 2 per load, LWC2 included: the rotation 23 + 2 x 7, the
// cursor's first block 8 + 2, the exits with their reloads.
TEST(FloatLibraryRecording, ChargesCountTheLoads) {
    struct Row {
        void (*fn)(CPUState*);
        u32 resume;
        const char* first_charge;
    };
    const Row rows[] = {
        {R_func_8001F350, 0, "charge 37"},
        {R_func_8001F400, 0, "charge 10"},
        {R_func_8001F400, 0x8001F454u, "charge 8"},
        {R_func_8001F1A0, 0x8001F334u, "charge 8"},
        {R_func_8001F98C, 0x8001FA20u, "charge 6"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first_charge);
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        c.gpr[29] = 0x801FFF00u;
        c.pc = r.resume;
        r.fn(&c);
        const std::vector<std::string> charges = formrec::events_starting_with({"charge"});
        ASSERT_FALSE(charges.empty());
        EXPECT_EQ(charges.front(), r.first_charge);
    }
}

}  // namespace

}  // namespace game_float_library_test
