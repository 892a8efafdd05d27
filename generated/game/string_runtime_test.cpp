// The game's string routines (length, append, compare, copy, the kernel stub that falls into the
// length) and its small runtime routines (guarded release, word exchange, zero fill, letter case),
// each run generated and interpreted from one snapshot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generated/game/test/format_print_fixture.h"
#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "tools/recompiler/form_recorder.h"

void R_func_8001C4E8(CPUState* cpu);

namespace game_string_runtime_test {

namespace {

using print_fixture::put;

// The stub's second entry lies 0xC past its start and one word before the length routine, so
// execution entering there runs that word and falls into 0x8001C4F8.
constexpr u32 k_length = 0x8001C4F8u, k_append = 0x8001C438u, k_stub = 0x8001C4E8u, k_stub_next = 0x8001C4F4u;
constexpr u32 k_compare = 0x8001C538u, k_copy = 0x8001C5B8u;
constexpr u32 k_release = 0x8001F820u, k_exchange = 0x8001F95Cu, k_fill = 0x8001FC6Cu;
constexpr u32 k_lower = 0x8001FB1Cu, k_upper = 0x8001FEBCu;
constexpr u32 k_allocator_release = 0x800384DCu;
constexpr u32 k_exchanged_word = 0x800366CCu;
constexpr u32 k_class_table = 0x8003091Du;
constexpr u32 k_a = 0x80100000u, k_b = 0x80100100u;  // two string areas

// Shares the call convention checks among the tests, so each test states only the results
// particular to its routine.
class StringRuntime : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // Reads the snapshot's RAM, not the live guest memory. The explicit count keeps zero bytes in
    // the result, so terminators and untouched bytes after them can be compared.
    static std::string text(const game_test::Snapshot& o, u32 address, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(o.ram[(address + i) & g_psx_ram_mask]);
        return s;
    }
    // One call both ways with a0/a1 (and the strings a test places); the caller's frame kept.
    game_test::Snapshot call(u32 entry, u32 a0, u32 a1, const std::function<void()>& more = nullptr) {
        // The extra set-up runs after a0 and a1 are written, so it can also preset other
        // registers, as the release test does with v0.
        const game_test::Snapshot g = both(entry, [&] {
            cpu.gpr[4] = a0;
            cpu.gpr[5] = a1;
            if (more) more();
        });
        // These are EXPECT checks because ASSERT needs a function returning void; after a failure
        // the test still receives the snapshot and goes on.
        EXPECT_EQ(g.cpu.pc, k_return) << std::hex << entry;
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u) << "sp";
        // Registers 16 to 23 are s0 to s7, which a MIPS callee must hand back unchanged.
        for (u32 s = 16; s <= 23; ++s) EXPECT_EQ(g.cpu.gpr[s], cpu.gpr[s]) << "register " << s;
        return g;
    }
};

TEST_F(StringRuntime, LengthCountsEveryNonZeroByte) {
    struct C {
        u32 at;
        std::string s;
        u32 length;
    };
    const C cases[] = {
        {0, "", 0},                 // a null address: 0, a0 left 0
        {k_a, "", 0},               // one past the start
        {k_a, "abc", 3},            // four bytes further on
        {k_a, "\x80\xFF\x01", 3},   // bytes of 0x80 and more count as well
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.s.size());
        const game_test::Snapshot g = call(k_length, c.at, 0, [&] {
            // Address 0 stands for a null pointer here, so no string is placed for it.
            if (c.at) put(c.at, c.s);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.length);
        EXPECT_EQ(g.cpu.gpr[3], c.length) << "v1 = v0";
        EXPECT_EQ(g.cpu.gpr[4], c.at ? c.at + c.length + 1 : 0u) << "a0 one past the terminator";
    }
}

TEST_F(StringRuntime, AppendCopiesTheSourceOrRefusesWithoutWriting) {
    struct C {
        const char* what;
        std::string d;
        u32 s_at;           // the source's address
        std::string s;      // placed at s_at unless it lies in d
        u32 v0;
        std::string after;  // d's bytes afterwards, its terminator included
    };
    // Success returns the destination and refusal returns 0. With "abc" and the source at k_a + 2,
    // copying 'c' to k_a + 3 would replace the very terminator that ends the source, so overlap
    // has to leave d as it was.
    const C cases[] = {
        {"another string", "ab", k_b, "cde", k_a, std::string("abcde") + '\0'},
        {"empty destination", "", k_b, "xy", k_a, std::string("xy") + '\0'},
        {"empty source", "ab", k_b, "", k_a, std::string("ab") + '\0'},
        {"source = destination", "abc", k_a, "", 0, std::string("abc") + '\0'},
        {"source at d's last character", "abc", k_a + 2, "", 0, std::string("abc") + '\0'},
        {"null source", "abc", 0, "", 0, std::string("abc") + '\0'},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const game_test::Snapshot g = call(k_append, k_a, c.s_at, [&] {
            put(k_a, c.d);
            // In the overlapping cases the source is made of d's own bytes; placing a separate
            // string there would alter the destination under test.
            if (c.s_at == k_b) put(k_b, c.s);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(text(g, k_a, c.after.size()), c.after);
    }
    // Stands outside the table because each table case puts its destination at k_a.
    const game_test::Snapshot g = call(k_append, 0, k_b, [&] { put(k_b, "xy"); });
    EXPECT_EQ(g.cpu.gpr[2], 0u) << "a null destination";
}

// Entered at its second dispatch entry, the kernel stub charges its one word and runs the length
// of whatever a0 holds; from its start it calls kernel B-function 8 with the caller's registers.
TEST_F(StringRuntime, TheKernelStubFallsIntoTheLength) {
    const game_test::Snapshot g = call(k_stub_next, k_a, 0, [&] { put(k_a, "hello"); });
    EXPECT_EQ(g.cpu.gpr[2], 5u);
    EXPECT_EQ(g.cpu.gpr[4], k_a + 6);

    u32 seen_a0 = 0, seen_t1 = 0;
    stand_in(0xB0u, [&](CPUState& c) {
        seen_a0 = c.gpr[4];
        seen_t1 = c.gpr[9];
        c.gpr[2] = 0x1234u;
    });
    const game_test::Snapshot k = both(k_stub, [&] { cpu.gpr[4] = 0x77u; });
    EXPECT_EQ(k.calls, std::vector<u32>{0x800000B0u});
    EXPECT_EQ(seen_a0, 0x77u);
    EXPECT_EQ(seen_t1, 8u);
    EXPECT_EQ(k.cpu.gpr[2], 0x1234u);
    EXPECT_EQ(k.cpu.pc, k_return) << "the kernel returns straight to the stub's caller";

    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    // A non-zero pc makes the generated function resume at that address instead of at its start.
    c.pc = k_stub_next;
    R_func_8001C4E8(&c);
    const std::vector<std::string> charges = formrec::events_starting_with({"charge"});
    ASSERT_FALSE(charges.empty());
    // Only the first charge belongs to the stub's word; the run then goes on into the length
    // routine.
    EXPECT_EQ(charges.front(), "charge 1");
}

TEST_F(StringRuntime, CompareGivesTheSignedDifferenceOfTheFirstDifferingBytes) {
    struct C {
        u32 a_at;
        std::string a;
        u32 b_at;
        std::string b;
        u32 v0;
    };
    // "ab" against "abc" differs at the third byte: 0 - 99 = -99. Byte 0x80 counts as -128, so
    // against 'a' it gives -128 - 97 = -225. A null pointer orders before any string, even an
    // empty one, with -1 or 1, and two nulls are equal.
    const C cases[] = {
        {k_a, "abc", k_b, "abc", 0},
        {k_a, "abc", k_b, "abd", static_cast<u32>(-1)},
        {k_a, "ab", k_b, "abc", static_cast<u32>(-99)},
        {k_a, "abd", k_b, "abc", 1},
        {k_a, "\x80", k_b, "a", static_cast<u32>(-225)},  // signed bytes: 0x80 orders first
        {0, "", 0, "", 0},
        {0, "", k_b, "x", static_cast<u32>(-1)},
        {k_a, "x", 0, "", 1},
        {0, "", k_b, "", static_cast<u32>(-1)},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        const game_test::Snapshot g = call(k_compare, c.a_at, c.b_at, [&] {
            if (c.a_at) put(c.a_at, c.a);
            if (c.b_at) put(c.b_at, c.b);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
    }
}

TEST_F(StringRuntime, CopyWritesTheTerminatorOrNothing) {
    // The 0xEE background shows exactly which bytes were written: after "hello" and its
    // terminator, the seventh byte must still be 0xEE.
    const auto filled = [&] {
        for (u32 i = 0; i < 8; ++i) psx_write_byte(k_a + i, 0xEE);
    };
    game_test::Snapshot g = call(k_copy, k_a, k_b, [&] {
        filled();
        put(k_b, "");
    });
    EXPECT_EQ(g.cpu.gpr[2], k_a);
    EXPECT_EQ(text(g, k_a, 2), std::string("\0\xEE", 2)) << "one zero byte";
    g = call(k_copy, k_a, k_b, [&] {
        filled();
        put(k_b, "hello");
    });
    EXPECT_EQ(g.cpu.gpr[2], k_a);
    EXPECT_EQ(text(g, k_a, 7), std::string("hello\0\xEE", 7));
    // Covers a null destination and then a null source; the source string is placed both times, so
    // only the null argument can cause the refusal.
    for (const auto& [d, s] : {std::pair{0u, k_b}, std::pair{k_a, 0u}}) {
        g = call(k_copy, d, s, [&] {
            filled();
            put(k_b, "hello");
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(text(g, k_a, 8), std::string(8, '\xEE')) << "nothing written";
    }
}

TEST_F(StringRuntime, LetterCaseFollowsTheClassTable) {
    struct C {
        u32 entry, a0;
        u8 class_bits;  // the class byte of a0's low byte
        u32 v0;
    };
    // Lowering tests bit 0 of the class byte and adds 0x20; raising tests bit 1 and subtracts
    // 0x20. The result is a sign-extended byte: 0x7A + 0x20 = 0x9A comes back as 0xFFFFFF9A.
    const C cases[] = {
        {k_lower, 0x41, 0x01, 0x61},
        {k_lower, 0x141, 0x01, 0x61},          // the class of 0x41; the high bits dropped
        {k_lower, 0xE9, 0x02, 0xFFFFFFE9u},     // bit 0 clear: the low byte sign-extended
        {k_lower, 0x7A, 0x01, 0xFFFFFF9Au},     // marked, and past 0x7F once raised
        {k_upper, 0x61, 0x02, 0x41},
        {k_upper, 0x61, 0x01, 0x61},            // bit 1 clear
    };
    for (const C& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.entry << " " << c.a0);
        // Sets only the class byte the routine should look up. For 0x141 that is index 0x41, at
        // 0x8003095E.
        const game_test::Snapshot g = call(c.entry, c.a0, 0, [&] { psx_write_byte(k_class_table + (c.a0 & 0xFF), c.class_bits); });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
    }
}

TEST_F(StringRuntime, ZeroFillClearsTheCountOrNothing) {
    struct C {
        u32 a0;
        u32 a1;
        u32 v0;
        u32 cleared;
    };
    // Starting at k_a + 1 leaves a guard byte in front: a count of 3 clears offsets 1 to 3, while
    // offset 0 and offsets 4 to 7 keep 0xEE. The count is signed, so -2 clears nothing and returns
    // 0, as a zero count or a null address does.
    const C cases[] = {
        {k_a + 1, 3, k_a + 1, 3},
        {k_a + 1, 0, 0, 0},
        {k_a + 1, static_cast<u32>(-2), 0, 0},
        {0, 3, 0, 0},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.a1);
        const game_test::Snapshot g = call(k_fill, c.a0, c.a1, [&] {
            for (u32 i = 0; i < 8; ++i) psx_write_byte(k_a + i, 0xEE);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        std::string expected(8, '\xEE');
        for (u32 i = 0; i < c.cleared; ++i) expected[1 + i] = '\0';
        EXPECT_EQ(text(g, k_a, 8), expected);
    }
}

TEST_F(StringRuntime, ExchangeReturnsTheOldWord) {
    game_test::Snapshot g = call(k_exchange, 5, 0, [&] { psx_write_word(k_exchanged_word, 0x99u); });
    EXPECT_EQ(g.cpu.gpr[2], 0x99u);
    EXPECT_EQ(word(g, k_exchanged_word), 5u);
    // The word is seeded again with 5, so this call's expected old value is stated by its own
    // set-up.
    g = call(k_exchange, 7, 0, [&] { psx_write_word(k_exchanged_word, 5u); });
    EXPECT_EQ(g.cpu.gpr[2], 5u);
    EXPECT_EQ(word(g, k_exchanged_word), 7u);
}

TEST_F(StringRuntime, ReleaseCallsTheAllocatorUnlessZero) {
    u32 seen = 0;
    stand_in(k_allocator_release, [&](CPUState& c) {
        seen = c.gpr[4];
        c.gpr[2] = 0x55u;
    });
    // Presetting v0 tells the two paths apart: a non-zero address returns the allocator's 0x55,
    // while zero makes no call and leaves 0x1234 in place.
    game_test::Snapshot g = call(k_release, 0x800D0010u, 0, [&] { cpu.gpr[2] = 0x1234u; });
    EXPECT_EQ(g.calls, std::vector<u32>{k_allocator_release});
    EXPECT_EQ(seen, 0x800D0010u);
    EXPECT_EQ(g.cpu.gpr[2], 0x55u);
    g = call(k_release, 0, 0, [&] { cpu.gpr[2] = 0x1234u; });
    EXPECT_TRUE(g.calls.empty());
    EXPECT_EQ(g.cpu.gpr[2], 0x1234u) << "v0 as on entry";
}

}  // namespace

}  // namespace game_string_runtime_test
