// The ROM's text and number routines: each case runs generated and interpreted from the same
// state (KernelTest::both), with the ROM's string-to-integer conversion running itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_text_test {

namespace {

using dazedude_test::Outcome;

constexpr u32 k_text = 0x80009000u, k_set = 0x80009100u, k_word = 0x80009200u;
constexpr u32 k_position = 0x854Cu;  // the token cutter's position word
constexpr u32 k_not_hex = 0x0098967Fu;

class DazeDudeText : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x1FC05C00u;
        run_hi = 0x1FC088F0u;  // up to the end of the string-to-integer conversion
    }
    static void put_text(u32 a, const char* s, size_t n) { std::memcpy(memory_get_ram_ptr() + (a & 0x1FFFFFu), s, n); }
    static void put_text(u32 a, const char* s) { put_text(a, s, std::strlen(s) + 1); }
    // One run both ways: a0, a1, the text and the set, and RAM as an earlier run left it.
    Outcome go(u32 entry, u32 a0, u32 a1, const char* text = nullptr, const char* set = nullptr,
               const Outcome* after = nullptr) {
        return both(entry, [&] {
            g_psx_icache_active = 1;  // ROM code costs its uncached fetches on both sides
            if (after) std::memcpy(memory_get_ram_ptr(), after->ram.data(), after->ram.size());
            if (text) put_text(k_text, text);
            if (set) put_text(k_set, set);
            cpu.gpr[4] = a0;
            cpu.gpr[5] = a1;
        });
    }
    static std::string text_at(const Outcome& o, u32 a, size_t n) {
        return std::string(reinterpret_cast<const char*>(o.ram.data() + (a & 0x1FFFFu)), n);
    }
};

TEST_F(DazeDudeText, HexadecimalDigitValue) {
    struct Case {
        u32 c, v0, a0;
    };
    const Case cases[] = {{'0', 0, '0'},         {'9', 9, '9'},         {'A', 10, 'a'},  // A is folded to a
                          {'f', 15, 'f'},        {'F', 15, 'f'},        {'a', 10, 'a'},
                          {'G', k_not_hex, 'G'}, {0x40, k_not_hex, 0x40}, {' ', k_not_hex, ' '},
                          {0x13A, k_not_hex, 0x13A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        const Outcome o = go(0xBFC05E74u, c.c, 0);
        EXPECT_EQ(o.cpu.gpr[2], c.v0);
        EXPECT_EQ(o.cpu.gpr[4], c.a0);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
    }
}

TEST_F(DazeDudeText, AbsoluteValueLeavesTheXorInA0) {
    struct Case {
        u32 in, v0, a0;
    };
    const Case cases[] = {{static_cast<u32>(-5), 5, 4}, {0x80000000u, 0x80000000u, 0x7FFFFFFFu}, {7, 7, 7}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Outcome o = go(0xBFC05EC4u, c.in, 0);
        EXPECT_EQ(o.cpu.gpr[2], c.v0);
        EXPECT_EQ(o.cpu.gpr[4], c.a0);
        EXPECT_EQ(o.cycles, 20u);
    }
}

TEST_F(DazeDudeText, DecimalNumbers) {
    for (u32 entry : {0xBFC05C00u, 0xBFC05C0Cu}) {
        SCOPED_TRACE(entry);
        const Outcome o = go(entry, k_text, 0x1234, "123x");
        EXPECT_EQ(o.cpu.gpr[2], 123u);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
        EXPECT_EQ(o.keys.front(), entry & 0x1FFFFFFFu);
        EXPECT_EQ(o.keys.back(), 0x1FC086E8u) << "the conversion returns to the caller itself";
    }
    // The end address: the number at a1, the conversion's stop address returned (one byte past
    // the 'x' that ended the scan), the frame gone.
    const Outcome o = go(0xBFC05ED4u, k_text, k_word, "123x");
    EXPECT_EQ(word(o, k_word & 0x1FFFFFu), 123u);
    EXPECT_EQ(o.cpu.gpr[2], k_text + 4);
    for (u32 r : {16u, 29u, 31u}) EXPECT_EQ(o.cpu.gpr[r], start_state.gpr[r]) << r;
    EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
}

TEST_F(DazeDudeText, FirstMemberAndLongestRuns) {
    struct Case {
        const char* what;
        u32 entry;
        const char* text;
        const char* set;
        u32 v0;  // for the first member: the offset + 1 in the text, or 0
    };
    const Case cases[] = {
        {"first member", 0xBFC05F08u, "abc", "xc", 3},
        {"first member of an empty set", 0xBFC05F08u, "abc", "", 0},
        {"first member of an empty text", 0xBFC05F08u, "", "abc", 0},
        {"first member: bytes are signed, 0xE9 is one", 0xBFC05F08u, "a\xE9", "\xE9", 2},
        {"longest member run: the later one", 0xBFC05F48u, "aab!aaab", "ab", 4},
        {"longest member run of an empty text", 0xBFC05F48u, "", "ab", 0},
        {"longest member run, none", 0xBFC05F48u, "xyz", "ab", 0},
        {"longest non-member run", 0xBFC05FA8u, "ab,,cde", ",", 3},
        {"longest non-member run of an empty text", 0xBFC05FA8u, "", ",", 0},
        {"longest non-member run, the whole text", 0xBFC05FA8u, "abcd", "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = go(c.entry, k_text, k_set, c.text, c.set);
        const bool address = c.entry == 0xBFC05F08u;
        EXPECT_EQ(o.cpu.gpr[2], address && c.v0 ? k_text + c.v0 - 1 : c.v0);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
    }
}

// Three calls on "a,b": the token, then the empty text at the cut, then the bytes from guest
// address 0, cut at their first delimiter.
TEST_F(DazeDudeText, TokenCutterKeepsItsPositionAndWorksOnAddressZeroAtTheEnd) {
    const Outcome first = go(0xBFC06008u, k_text, k_set, "a,b", ",");
    EXPECT_EQ(first.cpu.gpr[2], k_text);
    EXPECT_EQ(text_at(first, k_text, 4), std::string("a\0b\0", 4));
    EXPECT_EQ(word(first, k_position), k_text + 1);
    EXPECT_EQ(first.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(first.cpu.pc, start_state.gpr[31]);

    const Outcome second = go(0xBFC06008u, 0, k_set, nullptr, nullptr, &first);
    EXPECT_EQ(second.cpu.gpr[2], k_text + 1) << "the empty text at the cut";
    EXPECT_EQ(word(second, k_position), 0u);
    EXPECT_EQ(second.ram, [&] {
        auto r = first.ram;
        std::memset(r.data() + k_position, 0, 4);
        return r;
    }());

    // The bytes at guest address 0 onward.
    const Outcome third = go(0xBFC06008u, 0, k_set, nullptr, nullptr, &second);
    EXPECT_EQ(third.cpu.gpr[2], 0u);
    EXPECT_EQ(word(third, k_position), 0u) << "RAM 0 holds no delimiter";
    const Outcome zero_cut = both(0xBFC06008u, [&] {
        g_psx_icache_active = 1;
        std::memcpy(memory_get_ram_ptr(), second.ram.data(), second.ram.size());
        put_text(0, "xy,z");
        cpu.gpr[4] = 0;
        cpu.gpr[5] = k_set;
    });
    EXPECT_EQ(zero_cut.cpu.gpr[2], 0u);
    EXPECT_EQ(text_at(zero_cut, 0, 5), std::string("xy\0z\0", 5));
    EXPECT_EQ(word(zero_cut, k_position), 2u);
}

}  // namespace

}  // namespace dazedude_text_test
