// The ROM library's string, counted-area and character routines, the notification record table,
// the instruction-cache invalidation, the stub installers and accessors, the guarded block
// routines, the random numbers, the call loop and the halving search, through the harness:
// generated and interpreted from the same state (RomTest::both), then their known answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"
#include "runtime/bus/bus.h"

namespace dazedude_rom_support_test {

namespace {

using namespace bios_harness;

// The areas lie 0x100 bytes apart, so the short texts poked at one do not run into the next. A
// longer text, or a larger count, would need more room.
constexpr u32 k_a = 0x80008000u, k_b = 0x80008100u, k_dst = 0x80008200u;

// Common base of the fixtures below: the subclasses add a record table, guest callbacks or a test
// device, and still run through go, so each expectation is checked on a result that both() has
// produced.
class RomSupport : public RomTest {
protected:
    // The setup runs before the arguments are set, so an argument wins over a setup that touches
    // the same register. Arguments go to registers 4 upward: four entries fill a0-a3, and a fifth
    // would land in register 8, not on the stack. Tests whose routine takes a fifth argument
    // therefore poke it at k_stack + 16 themselves.
    Outcome go(u32 entry, std::vector<u32> args, const std::function<void()>& setup = {}, const RunOptions& o = {}) {
        return both(entry, [&] {
            if (setup) setup();
            for (size_t i = 0; i < args.size(); ++i) set(4 + static_cast<u32>(i), args[i]);
        }, o);
    }
    // Reads guest memory as the run left it, up to the first zero byte or max characters. A result
    // of exactly max characters does not show that a terminator follows.
    static std::string text(const Outcome& o, u32 a, u32 max = 64) {
        std::string s;
        for (u32 i = 0; i < max && o.byte(a + i); ++i) s += static_cast<char>(o.byte(a + i));
        return s;
    }
    // Takes n bytes whatever they hold, zeros included. The copy tests need this to see padding
    // and the bytes past a terminator, where text would stop.
    static std::vector<u8> bytes(const Outcome& o, u32 a, u32 n) {
        std::vector<u8> v;
        for (u32 i = 0; i < n; ++i) v.push_back(static_cast<u8>(o.byte(a + i)));
        return v;
    }
};

// ---------------- strings and characters ----------------

TEST_F(RomSupport, CaseConversionComparesTheWholeRegister) {
    struct Case {
        u32 entry, in, out;
    };
    // 0x161 and 0x15A have the low bytes of 'a' and 'Z', yet come back unchanged, because the
    // range check is on the full value and not on its low byte. '[' is 0x5B, one above 'Z', and
    // marks the upper end of the range for the conversion to lower case.
    const Case cases[] = {{0xBFC05858u, 'a', 'A'}, {0xBFC05858u, 'z', 'Z'}, {0xBFC05858u, 0x161, 0x161},
                          {0xBFC05858u, 0xE1, 0xE1}, {0xBFC05858u, 'A', 'A'}, {0xBFC05878u, 'Z', 'z'},
                          {0xBFC05878u, 'A', 'a'},   {0xBFC05878u, 0x15A, 0x15A}, {0xBFC05878u, '[', '['}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.in);
        EXPECT_EQ(go(c.entry, {c.in}).v0(), c.out);
    }
}

TEST_F(RomSupport, SearchesForAByte) {
    const u32 area = k_a;
    auto setup = [&] {
        // The literal is split because a hex escape takes every hex digit that follows: "\xFFcd"
        // would be read as one escape. The bytes are a, b, E9, FF, c, d at offsets 0 to 5, with
        // the terminator at 6.
        poke_text(area, "ab\xE9\xFF" "cd");
    };
    struct Case {
        const char* name;
        u32 entry, a1, a2;
        // The added 1 keeps 0 free for "not found": 4 means area + 3, where the byte 0xFF lies,
        // and 1 would mean the first byte.
        u32 result;  // 0 or the offset + 1
    };
    // The counted search compares zero-extended bytes, so 0xFF matches and 0x1FF does not. The
    // other two sign-extend: the byte 0xE9 is compared as 0xFFFFFFE9, and a sought value of 0xE9
    // finds nothing. They also give 0 when 0 is sought, while the counted search returns the
    // address of the zero byte if the length reaches it (7 here, for offset 6).
    const Case cases[] = {
        {"counted: a byte 0xFF", 0xBFC05894u, 0xFF, 6, 4},
        {"counted: 0x1FF never matches", 0xBFC05894u, 0x1FF, 6, 0},
        {"counted: length 0", 0xBFC05894u, 'a', 0, 0},
        {"counted: the terminator is a byte like any", 0xBFC05894u, 0, 7, 7},
        {"first: 0xE9 is not the signed byte", 0xBFC0596Cu, 0xE9, 0, 0},
        {"first: 0xFFFFFFE9 is", 0xBFC0596Cu, 0xFFFFFFE9u, 0, 3},
        {"first: the terminator first", 0xBFC0596Cu, 0, 0, 0},
        {"last: 0xE9 is not the signed byte", 0xBFC0599Cu, 0xE9, 0, 0},
        {"last: 0xFFFFFFE9 is", 0xBFC0599Cu, 0xFFFFFFE9u, 0, 3},
        {"last: 0", 0xBFC0599Cu, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(c.entry, {area, c.a1, c.a2}, setup);
        EXPECT_EQ(o.v0(), c.result ? area + c.result - 1 : 0u);
    }
    // The last of two.
    const auto o = go(0xBFC0599Cu, {area, 'b'}, [&] { poke_text(area, "abcabc"); });
    // In "abcabc" the 'b' stands at offsets 1 and 4. To know which is the last, the routine has to
    // go on to the end, which is why a0 finishes at offset 6.
    EXPECT_EQ(o.v0(), area + 4);
    EXPECT_EQ(o.cpu.gpr[4], area + 6) << "a0 left at the terminator";
}

TEST_F(RomSupport, CopiesAndAppends) {
    // Copy and append.
    auto o = go(0xBFC0590Cu, {k_dst, k_a}, [&] {
        // The destination starts longer than the source, so the two X after the copied terminator
        // show that the copy ends there.
        poke_text(k_a, "hello");
        poke_text(k_dst, "XXXXXXXXX");
    });
    EXPECT_EQ(o.v0(), k_dst);
    EXPECT_EQ(bytes(o, k_dst, 8), (std::vector<u8>{'h', 'e', 'l', 'l', 'o', 0, 'X', 'X'}));
    o = go(0xBFC058C8u, {k_dst, k_a}, [&] {
        poke_text(k_a, "cd");
        poke_text(k_dst, "ab");
        // This starts at offset 3 to keep the terminator of "ab" at offset 2, where the append has
        // to begin. The appended text then takes offsets 2 and 3, its terminator offset 4, and the
        // X at offset 5 must survive.
        poke_text(k_dst + 3, "XXXX");
    });
    EXPECT_EQ(o.v0(), k_dst);
    EXPECT_EQ(bytes(o, k_dst, 6), (std::vector<u8>{'a', 'b', 'c', 'd', 0, 'X'}));
    EXPECT_EQ(o.cpu.gpr[3], k_dst + 4) << "v1 at the terminator";

    // Counted copy: 'ab' into 4, 1 and 0 bytes.
    struct Case {
        u32 n;
        std::vector<u8> after;
    };
    // With count 4 the two characters are followed by zeros up to the count. With count 1 the copy
    // ends before the source does and no terminator is written, so the X follows directly. Count 0
    // leaves the destination alone.
    for (const Case& c : {Case{4, {'a', 'b', 0, 0, 'X'}}, Case{1, {'a', 'X', 'X', 'X', 'X'}},
                          Case{0, {'X', 'X', 'X', 'X', 'X'}}}) {
        SCOPED_TRACE(c.n);
        o = go(0xBFC05930u, {k_dst, k_a, c.n}, [&] {
            poke_text(k_a, "ab");
            poke_text(k_dst, "XXXXX");
        });
        EXPECT_EQ(o.v0(), k_dst);
        EXPECT_EQ(bytes(o, k_dst, 5), c.after);
    }
    // Counted append of 'abc' to 'x' with 4, 2, 1 and 0.
    struct Append {
        u32 n;
        const char* after;
    };
    // Unlike the counted copy, the append ends its result with a zero even when the count cuts the
    // source short. With count 2, a and b go to offsets 1 and 2 and the zero to offset 3, over a
    // Y; without that zero the text would read on into the remaining Y.
    for (const Append& c : {Append{4, "xabc"}, Append{2, "xab"}, Append{1, "xa"}, Append{0, "x"}}) {
        SCOPED_TRACE(c.n);
        o = go(0xBFC059F4u, {k_dst, k_a, c.n}, [&] {
            poke_text(k_a, "abc");
            poke_text(k_dst, "x");
            poke_text(k_dst + 2, "YYYY");
        });
        EXPECT_EQ(o.v0(), k_dst);
        EXPECT_EQ(text(o, k_dst), c.after);
        // v1 depends on what was really appended, not on the count: with count 4 the source ends
        // after three characters, so v1 is k_dst + 4, and with count 0 it is k_dst + 1.
        EXPECT_EQ(o.cpu.gpr[3], k_dst + static_cast<u32>(std::strlen(c.after))) << "v1 at the terminator written";
    }
}

TEST_F(RomSupport, ComparesAndMeasures) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        u32 n;  // 0xFFFFFFFF: the plain compare
        i32 result;
    };
    // The result is the difference of the first unequal bytes, taken as signed: 0x80 is -128, and
    // -128 - 97 gives -225. When one text ends first its terminator takes part, so "ab" against
    // "abc" gives 0 - 'c'.
    const Case cases[] = {
        {"a, b", "a", "b", ~0u, -1},
        {"0x80 against a", "\x80", "a", ~0u, -225},
        {"equal", "abc", "abc", ~0u, 0},
        {"shorter first", "ab", "abc", ~0u, -'c'},
        {"0xE9 against 0xE9", "\xE9", "\xE9", ~0u, 0},
        {"counted, 0 bytes", "a", "b", 0, 0},
        {"counted, abc and abd over 2", "abc", "abd", 2, 0},
        {"counted, abc and abd over 3", "abc", "abd", 3, -1},
        {"counted, stops at the terminator", "ab", "ab", 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value ~0u chooses the routine, so a counted compare with a count of 0xFFFFFFFF
        // cannot be written as a case here.
        const bool counted = c.n != ~0u;
        const auto o = go(counted ? 0xBFC05A68u : 0xBFC05A44u, {k_a, k_b, c.n}, [&] {
            poke_text(k_a, c.a);
            poke_text(k_b, c.b);
        });
        EXPECT_EQ(static_cast<i32>(o.v0()), c.result);
        if (counted) {
            EXPECT_EQ(o.cpu.gpr[4], k_a) << "a0 kept";
            EXPECT_EQ(o.cpu.gpr[5], k_b) << "a1 kept";
            EXPECT_EQ(o.cpu.gpr[6], c.n) << "a2 kept";
        }
    }
    for (const char* s : {"", "a", "hello world"}) {
        const auto o = go(0xBFC059CCu, {k_a}, [&] { poke_text(k_a, s); });
        EXPECT_EQ(o.v0(), std::strlen(s));
        EXPECT_EQ(o.cpu.gpr[4], k_a);
    }
}

TEST_F(RomSupport, FindsASubstring) {
    struct Case {
        const char* in;
        const char* sought;
        i32 at;  // -1: not found
    };
    // An empty sought text is found at the start of "abc" but not in an empty text. "abcabd" and
    // "aaab" need a restart after a partial match: in "aaab" the try at index 0 fails on its third
    // character, and the next one must begin at index 1, inside the part already compared, to find
    // "aab".
    const Case cases[] = {{"abc", "", 0}, {"", "a", -1}, {"", "", -1}, {"abc", "cd", -1},
                          {"abc", "c", 2}, {"abcabd", "abd", 3}, {"aaab", "aab", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " / " << c.sought);
        const auto o = go(0xBFC05AA4u, {k_a, k_b}, [&] {
            poke_text(k_a, c.in);
            poke_text(k_b, c.sought);
        });
        EXPECT_EQ(o.v0(), c.at < 0 ? 0u : k_a + static_cast<u32>(c.at));
        EXPECT_EQ(o.cpu.gpr[29], k_stack) << "the frame released";
    }
}

// ---------------- notification records ----------------

constexpr u32 k_table = 0x8000C000u;

// Each record is 28 bytes long, with its status in the second word. The word at 0x120 holds the
// table's address and the one at 0x124 its size.
class RomNotify : public RomSupport {
protected:
    // The size is in bytes, not records: three records give 84. The records are not written here,
    // so a test that needs a given status pokes it after this call.
    void table(u32 n) {
        poke(0x120, k_table);
        poke(0x124, 28 * n);
    }
    static u32 status(const Outcome& o, u32 i) { return o.word(k_table + 28 * i + 4); }
};

TEST_F(RomNotify, SetUpAllocatesTheTableAndFreesEveryRecord) {
    auto o = go(0xBFC05578u, {3}, [&] {
        h.answer(0xB0, 0x00, {k_table});
        // The marker covers 88 bytes, the 84 of the table and one word behind it, so both an
        // unneeded write inside a record and a write past the end would show.
        for (u32 a = k_table; a < k_table + 88; a += 4) poke(a, 0x77777777u);
    });
    // The returned value is the table's size in bytes, 3 * 28, not the number of records or the
    // address.
    EXPECT_EQ(o.v0(), 84u);
    EXPECT_EQ(o.word(0x120), k_table);
    EXPECT_EQ(o.word(0x124), 84u);
    const auto alloc = o.h.calls_to(0xB0, 0x00);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].a0, 84u);
    // The return address ties the allocation to the call inside the set-up routine.
    EXPECT_EQ(alloc[0].ra, 0xBFC055B4u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(status(o, i), 0u);
        EXPECT_EQ(o.word(k_table + 28 * i), 0x77777777u) << "the other words as they were";
    }
    EXPECT_EQ(o.word(k_table + 84), 0x77777777u) << "nothing past the table";
    // The count goes to the console's formatted output with the text the image holds at 0xBFC09810.
    EXPECT_STREQ(reinterpret_cast<const char*>(memory_get_bios_rom() + 0x9810), "notification records: %d\n");

    // No memory: 0, the table words as they were.
    o = go(0xBFC05578u, {3}, [&] {
        // No answer is given for B(0x00) in this run. The two markers show that a failed set-up
        // leaves whatever table was registered before in place.
        poke(0x120, 0x11111111u);
        poke(0x124, 0x22222222u);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(0x120), 0x11111111u);
    EXPECT_EQ(o.word(0x124), 0x22222222u);
}

// Every run pokes the table state it starts from, so the sequence is rebuilt step by step and does
// not depend on what the run before it left in memory.
TEST_F(RomNotify, OpenHandsOutHandlesAndReusesClosedRecords) {
    // Open into an empty table of three, twice; close the first; open again; fill it; one more.
    auto o = go(0xBFC05648u, {0xA0, 0xA1, 0xA2, 0xA3}, [&] { table(3); });
    EXPECT_EQ(o.v0(), 0xF1000000u);
    EXPECT_EQ(status(o, 0), 0x1000u);
    // a0 goes to the first word, and a1-a3 go to offsets 8, 12 and 16, because the status takes
    // offset 4 in between.
    EXPECT_EQ(o.word(k_table + 0), 0xA0u);
    EXPECT_EQ(o.word(k_table + 8), 0xA1u);
    EXPECT_EQ(o.word(k_table + 12), 0xA2u);
    EXPECT_EQ(o.word(k_table + 16), 0xA3u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    o = go(0xBFC05648u, {1, 2, 3, 4}, [&] {
        table(3);
        // Status 0x2000 puts record 0 in use, so the search for a free record moves on to index 1,
        // which appears in the low part of the handle.
        poke(k_table + 4, 0x2000);
    });
    EXPECT_EQ(o.v0(), 0xF1000001u);
    o = go(0xBFC05724u, {0xF1000000u}, [&] {
        table(3);
        poke(k_table + 4, 0x2000);
        // Offset 32 is the status of record 1 (28 + 4). Closing record 0 is thus tried with
        // another record still open.
        poke(k_table + 32, 0x1000);
    });
    EXPECT_EQ(o.v0(), 1u);
    EXPECT_EQ(status(o, 0), 0u);
    o = go(0xBFC05648u, {1, 2, 3, 4}, [&] {
        table(3);
        poke(k_table + 32, 0x1000);
    });
    EXPECT_EQ(o.v0(), 0xF1000000u) << "the closed record again";
    o = go(0xBFC05648u, {1, 2, 3, 4}, [&] {
        table(3);
        // 0x4000 counts as in use just like 0x1000 and 0x2000 in the runs above; a record is free
        // only with status 0.
        for (u32 i = 0; i < 3; ++i) poke(k_table + 28 * i + 4, 0x4000);
    });
    EXPECT_EQ(static_cast<i32>(o.v0()), -1) << "full";
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(o.word(k_table + 28 * i), 0u) << "nothing written";
}

TEST_F(RomNotify, TestWaitEnableAndDisableInEachState) {
    struct Case {
        u32 entry;
        u32 before, result, after;
    };
    const u32 test = 0xBFC0574Cu, wait = 0xBFC0578Cu, enable = 0xBFC056B4u, disable = 0xBFC056ECu;
    // A status of 0 is closed, 0x1000 open but disabled, 0x2000 enabled and 0x4000 signalled. Test
    // and wait consume the signal: they answer 1 and put the record back to 0x2000, so a second
    // test would answer 0. Enable and disable also drop a pending signal. Both answer 1 even for a
    // closed record, which stays closed, so their result does not tell whether anything changed.
    const Case cases[] = {
        {test, 0x2000, 0, 0x2000},    {test, 0x4000, 1, 0x2000},    {test, 0x1000, 0, 0x1000},
        {test, 0, 0, 0},              {wait, 0x4000, 1, 0x2000},    {wait, 0x1000, 0, 0x1000},
        {wait, 0, 0, 0},              {enable, 0x1000, 1, 0x2000},  {enable, 0x4000, 1, 0x2000},
        {enable, 0, 1, 0},            {disable, 0x2000, 1, 0x1000}, {disable, 0x4000, 1, 0x1000},
        {disable, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " from " << c.before);
        // Handle 0x12340002: record 2, the upper half ignored.
        const auto o = go(c.entry, {0x12340002u}, [&] {
            table(3);
            // Record 2 begins at 2 * 28 = 56, and its status is 4 bytes further.
            poke(k_table + 56 + 4, c.before);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(status(o, 2), c.after);
        // Record 0 must stay untouched; it would change if the index were lost from the handle.
        EXPECT_EQ(status(o, 0), 0u);
    }
}

// ---------------- cache invalidation, stubs and accessors ----------------

TEST_F(RomSupport, CacheInvalidationIsolatesTheCacheAndTouchesNoMemory) {
    // Two different status values show that the register is put back to what the caller had and
    // not to a fixed value.
    for (u32 sr : {0x40000401u, 0u}) {
        SCOPED_TRACE(sr);
        std::vector<u8> scratch_before(0x400);
        // The scratchpad gets a pattern that the later check repeats modulo 256: byte 37 is
        // written from 259 and read back as 3.
        for (u32 i = 0; i < 0x400; ++i) psx_write_byte(0x1F800000u + i, i * 7);
        const auto o = go(0xBFC057F0u, {}, [&] {
            cpu.cop0[PSX_COP0_SR] = sr;
            // Each word of the first 4 KB, the size of the instruction cache, gets its own value.
            // The invalidating stores use addresses in this range, and would overwrite RAM if they
            // ran without the cache isolated.
            for (u32 a = 0; a < 0x1000; a += 4) poke(0x80000000u + a, 0xC0DE0000u + a);
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR], sr);
        EXPECT_EQ(cache_ctrl, 0x0001E988u);
        for (u32 a = 0; a < 0x1000; a += 4) ASSERT_EQ(o.word(a), 0xC0DE0000u + a) << std::hex << a;
        for (u32 i = 0; i < 0x400; ++i) ASSERT_EQ(psx_read_byte(0x1F800000u + i), (i * 7) & 0xFF) << i;
        // 32 rounds of the eight stores: 50 cycles each, with the two ends.
        EXPECT_EQ(o.cycles, 50u + 32u * 50u + 30u);
    }
}

TEST_F(RomSupport, InstallersCopyTheStubTemplates) {
    const u8* rom = memory_get_bios_rom();
    auto o = go(0xBFC05B24u, {}, [&] {
        // The marker fills more than the installers write. The words at 0x90 and 0xD0, just before
        // and just after the 0x30 bytes copied to 0xA0, must keep it.
        for (u32 a = 0x80; a < 0xE0; a += 4) poke(a, 0xA5A5A5A5u);
    });
    EXPECT_EQ(o.v0(), 16u);
    for (u32 i = 0; i < 0x30; ++i) ASSERT_EQ(o.byte(0xA0 + i), rom[0x6960 + i]) << i;
    EXPECT_EQ(o.word(0x90), 0xA5A5A5A5u);
    EXPECT_EQ(o.word(0xD0), 0xA5A5A5A5u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    o = go(0xBFC05B64u, {}, [&] {
        for (u32 a = 0x80; a < 0xE0; a += 4) poke(a, 0xA5A5A5A5u);
    });
    EXPECT_EQ(o.v0(), 16u);
    // The exception vector's stub is a single block of 16 bytes, and its template lies directly
    // before the three for 0xA0, 0xB0 and 0xC0 in the ROM.
    for (u32 i = 0; i < 0x10; ++i) ASSERT_EQ(o.byte(0x80 + i), rom[0x6950 + i]) << i;
    EXPECT_EQ(o.word(0x90), 0xA5A5A5A5u);

    // The word starts with another value so that the store can be seen. This entry puts the
    // default address 0x4B4C there, while the next one stores the address given in a0.
    o = go(0xBFC05B74u, {}, [&] { poke(0x4BF8, 0x1234); });
    EXPECT_EQ(o.word(0x4BF8), 0x4B4Cu);
    EXPECT_EQ(o.v0(), 0x4B4Cu);
    EXPECT_EQ(o.cpu.gpr[3], 0u);
    o = go(0xBFC05B88u, {0x80001230u});
    EXPECT_EQ(o.word(0x4BF8), 0x80001230u);
    EXPECT_EQ(o.v0(), 0u);
    // Only the word at offset 24 is cleared; the 8 in the word after it guards against a wider
    // store.
    o = go(0xBFC05B94u, {0x80009000u}, [&] { poke(0x80009018u, 7); poke(0x8000901Cu, 8); });
    EXPECT_EQ(o.word(0x9018), 0u);
    EXPECT_EQ(o.word(0x901C), 8u);
    EXPECT_EQ(go(0xBFC05B9Cu, {}).v0(), 0u);
    EXPECT_EQ(go(0xBFC05BA4u, {}).v0(), 0xBFC00080u);
}

// ---------------- guarded block routines, random numbers, callbacks ----------------

TEST_F(RomSupport, GuardedRoutinesRefuseNullAddressesAndBadCounts) {
    // Every run starts from the same two texts, so eight X in the destination afterwards mean that
    // the routine wrote nothing.
    auto src = [&] { poke_text(k_a, "source!"); poke_text(k_dst, "XXXXXXXX"); };
    // Copy: source first.
    auto o = go(0xBFC0604Cu, {k_a, k_dst, 4}, src);
    EXPECT_EQ(o.v0(), k_a);
    EXPECT_EQ(text(o, k_dst), "sourXXXX");
    o = go(0xBFC0604Cu, {0, k_dst, 4}, src);
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(text(o, k_dst), "XXXXXXXX");
    // The count is taken as signed: 0xFFFFFFFF is -1 and is refused like 0. The copy still returns
    // its source address then, so a caller sees 0 only for the null address, not for a bad count.
    o = go(0xBFC0604Cu, {k_a, k_dst, 0xFFFFFFFFu}, src);
    EXPECT_EQ(o.v0(), k_a);
    EXPECT_EQ(text(o, k_dst), "XXXXXXXX");
    o = go(0xBFC0604Cu, {k_a, k_dst, 0}, src);
    EXPECT_EQ(o.v0(), k_a);
    EXPECT_EQ(text(o, k_dst), "XXXXXXXX");
    // Zero fill.
    o = go(0xBFC06084u, {k_dst, 3}, src);
    EXPECT_EQ(o.v0(), k_dst);
    EXPECT_EQ(bytes(o, k_dst, 4), (std::vector<u8>{0, 0, 0, 'X'}));
    // 0x80000000 is the lowest signed value. The fill answers 0 for a bad count, where the copy
    // above still returns an address.
    for (u32 n : {0u, 0x80000000u}) {
        o = go(0xBFC06084u, {k_dst, n}, src);
        EXPECT_EQ(o.v0(), 0u) << n;
        EXPECT_EQ(text(o, k_dst), "XXXXXXXX");
    }
    o = go(0xBFC06084u, {0, 3}, src);
    EXPECT_EQ(o.v0(), 0u);
    // Compare.
    o = go(0xBFC060C4u, {k_a, k_dst, 3}, src);
    EXPECT_EQ(static_cast<i32>(o.v0()), 1) << "'s' above 'X'";
    o = go(0xBFC060C4u, {k_a, k_a, 7}, src);
    EXPECT_EQ(o.v0(), 0u);
    // A null address on either side gives 0, the same result as for equal areas, so a caller
    // cannot tell the two apart. The empty call list shows that the guard returns before it calls
    // on to another routine.
    for (auto [a, b] : {std::pair{0u, k_dst}, std::pair{k_a, 0u}}) {
        o = go(0xBFC060C4u, {a, b, 3}, src);
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_TRUE(o.h.calls.empty());
    }
}

TEST_F(RomSupport, RandomNumbersFollowTheSeed) {
    auto o = go(0xBFC06110u, {1});
    EXPECT_EQ(o.v0(), 0x10000u);
    EXPECT_EQ(o.word(0x8548), 1u);
    // The new seed is seed * 0x41C64E6D + 0x3039, kept to 32 bits, and the result is its upper
    // half without the top bit. Seed 1 gives 0x41C67EA6, and 0x41C6 is 16838. The next seed,
    // 0x967EB0E7, has the top bit set: 0x967E becomes 0x167E, which is 5758.
    o = go(0xBFC060E4u, {}, [&] { poke(0x8548, 1); });
    EXPECT_EQ(o.v0(), 16838u);
    EXPECT_EQ(o.word(0x8548), 0x41C67EA6u);
    EXPECT_EQ(o.cpu.gpr[4], 1u) << "a0 the old seed";
    o = go(0xBFC060E4u, {}, [&] { poke(0x8548, 0x41C67EA6u); });
    EXPECT_EQ(o.v0(), 5758u);
    EXPECT_EQ(o.word(0x8548), 0x967EB0E7u);
    // A seed of 0 is not a dead end: the result is 0 once, but the added constant moves the seed
    // on to 0x3039.
    o = go(0xBFC060E4u, {}, [&] { poke(0x8548, 0); });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(0x8548), 0x3039u);
}

// Guest routines in RAM for the call loop and the search.
constexpr u32 k_code = 0x80007000u;

// The guest routines keep their call count at 0x77FC and their log from 0x7800. Both must lie
// outside the code range, and the count has to be 0 when a run starts.
class RomCallbacks : public RomSupport {
protected:
    // The range handed to the harness is physical, hence the mask. Its 0x200 bytes have to cover
    // the routine poked at k_code, so a longer routine may need a larger range.
    static RunOptions opt() {
        RunOptions o;
        o.ram_code_lo = k_code & 0x1FFFFFFFu;
        o.ram_code_hi = o.ram_code_lo + 0x200;
        return o;
    }
    // A routine that logs a2 at 0x7800 + 4 * count (count at 0x77FC) and answers 0 on its
    // second call, 1 otherwise.
    void logging_routine() {
        // The count is raised before the answer is made: the second call has t0 = 2, the xor gives
        // 0 and v0 becomes 0, while the first has t0 = 1 and answers 1. The last word sits in the
        // delay slot of jr and still runs before the return; the nop after the load gives t0 time
        // to arrive.
        const u32 w[] = {
            0x8C0877FCu,  // lw t0, 0x77fc(zero)
            0x00000000u,  // nop
            0x00084880u,  // sll t1, t0, 2
            0xAD267800u,  // sw a2, 0x7800(t1)
            0x25080001u,  // addiu t0, t0, 1
            0xAC0877FCu,  // sw t0, 0x77fc(zero)
            0x39020002u,  // xori v0, t0, 2
            0x03E00008u,  // jr ra
            0x0002102Bu,  // sltu v0, zero, v0
        };
        for (u32 i = 0; i < sizeof w / 4; ++i) poke(k_code + 4 * i, w[i]);
    }
    // A compare routine: the key (a1) minus the element's word, and a log of the elements probed.
    void compare_routine() {
        // The sign of the answer steers the search: positive when the key is above the element, 0
        // on a match. As above, the subtraction is in the delay slot of the return, and the log
        // holds element addresses, not their values.
        const u32 w[] = {
            0x8C0877FCu,  // lw t0, 0x77fc(zero)
            0x00000000u,  // nop
            0x00084880u,  // sll t1, t0, 2
            0xAD247800u,  // sw a0, 0x7800(t1)
            0x25080001u,  // addiu t0, t0, 1
            0xAC0877FCu,  // sw t0, 0x77fc(zero)
            0x8C820000u,  // lw v0, 0(a0)
            0x00000000u,  // nop
            0x03E00008u,  // jr ra
            0x00A21023u,  // subu v0, a1, v0: the key minus the element
        };
        for (u32 i = 0; i < sizeof w / 4; ++i) poke(k_code + 4 * i, w[i]);
    }
    // Reads as many entries as the count says, in call order, so an empty result means that the
    // routine was not called.
    static std::vector<u32> log(const Outcome& o) {
        std::vector<u32> v;
        for (u32 i = 0; i < o.word(0x77FC); ++i) v.push_back(o.word(0x7800 + 4 * i));
        return v;
    }
};

TEST_F(RomCallbacks, TheCallLoopCountsDownUntilTheRoutineAnswersZero) {
    // The count is signed here too: neither 0 nor -1 leads to a call.
    for (u32 n : {0u, 0xFFFFFFFFu}) {
        const auto o = go(0xBFC0611Cu, {0x11, 0x22, n}, [&] {
            logging_routine();
            // The routine's address is the fifth argument, which the MIPS calling convention puts
            // on the stack behind the 16 bytes reserved for a0-a3.
            poke(k_stack + 16, k_code);
        }, opt());
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_TRUE(log(o).empty());
    }
    auto o = go(0xBFC0611Cu, {0x11, 0x22, 3}, [&] {
        logging_routine();
        poke(k_stack + 16, k_code);
    }, opt());
    EXPECT_EQ(o.v0(), 0x22u);
    // The routine receives the count already lowered: 2, then 1. Its second answer is 0, which
    // ends the loop with one round unused and returns the second argument, 0x22.
    EXPECT_EQ(log(o), (std::vector<u32>{2, 1}));
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    o = go(0xBFC0611Cu, {0x11, 0x22, 1}, [&] {
        logging_routine();
        poke(k_stack + 16, k_code);
    }, opt());
    EXPECT_EQ(o.v0(), 0u) << "never answered 0";
    EXPECT_EQ(log(o), (std::vector<u32>{0}));
}

TEST_F(RomCallbacks, TheHalvingSearchProbesFromTheArrayStart) {
    const u32 base = 0x80009000u;
    auto array = [&](std::vector<u32> v) {
        compare_routine();
        // Elements are 8 bytes apart and only their first word is set, the one that the compare
        // routine reads. The stride must agree with the element size passed to the search.
        for (size_t i = 0; i < v.size(); ++i) poke(base + 8 * static_cast<u32>(i), v[i]);
        poke(k_stack + 16, k_code);
    };
    struct Case {
        const char* name;
        std::vector<u32> elements;
        u32 key;
        i32 found;  // the index, or -1
        std::vector<u32> probed;
    };
    // The first probe is at half the count: 3 / 2 gives index 1, or base + 8, and 4 / 2 gives
    // index 2, or base + 16. In the last case 5 is below the 9 found there, the next probe is the
    // array's first element, and the search then ends with 0.
    const Case cases[] = {
        {"no elements", {}, 5, -1, {}},
        {"one: the base", {5}, 5, 0, {base}},
        {"three: index 1 first", {1, 5, 9}, 5, 1, {base + 8}},
        {"three: below the probe the high bound drops to 0 and the search ends", {1, 5, 9}, 1, -1, {base + 8}},
        {"two: index 1", {1, 5}, 5, 1, {base + 8}},
        {"two: above the probe", {1, 5}, 7, -1, {base + 8}},
        {"four: the second probe counts from the array start", {1, 5, 9, 13}, 5, -1, {base + 16, base}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(0xBFC06180u, {c.key, base, static_cast<u32>(c.elements.size()), 8},
                          [&] { array(c.elements); }, opt());
        EXPECT_EQ(o.v0(), c.found < 0 ? 0u : base + 8 * static_cast<u32>(c.found));
        EXPECT_EQ(log(o), c.probed);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        // The search keeps its state in s0-s2 across the calls, so they must return with the
        // harness's starting values, for example 0x13571110 in s0.
        for (u32 r : {16u, 17u, 18u}) EXPECT_EQ(o.cpu.gpr[r], 0x13570000u + 0x111u * r) << "s" << r - 16;
    }
}

// ---------------- device call by path ----------------

// A test device in device table slot 0, named "dev", whose routines are guest code in RAM (as in
// the file I/O tests): the routine at descriptor +44 records a0-a3 and its calls at 0x7800 and
// answers the word at 0x7814, storing the word at 0x7818 (when not 0) as the file slot's error.
constexpr u32 k_dev_code = 0x8000E000u, k_dev_rec = 0x7800u, k_dev_name = 0x8000C000u, k_path = 0x8000A000u;

class RomDeviceCall : public RomSupport {
protected:
    static RunOptions opt() {
        RunOptions o;
        o.ram_code_lo = k_dev_code & 0x1FFFFFFFu;
        o.ram_code_hi = o.ram_code_lo + 0x100;
        return o;
    }
    // The poked code loads the error word and branches past the store to a0 + 24 when it is 0, so
    // a file slot's error field is left alone in that case. The answer is loaded in the branch's
    // delay slot and so reaches v0 on both ways. The record addresses are 16-bit offsets from
    // register zero, which works only while k_dev_rec stays below 0x8000.
    void device(u32 answer, u32 error) {
        const u32 r = k_dev_rec;
        const u32 w[13] = {0xAC040000u | r,        0xAC050000u | (r + 4),  0xAC060000u | (r + 8),
                           0xAC070000u | (r + 12), 0x8C080000u | (r + 16), 0x8C090000u | (r + 24),
                           0x25080001u,            0xAC080000u | (r + 16), 0x11200002u,
                           0x8C020000u | (r + 20), 0xAC890018u,            0x03E00008u,
                           0};
        for (u32 i = 0; i < 13; ++i) poke(k_dev_code + 4 * i, w[i]);
        poke(r + 20, answer);
        poke(r + 24, error);
        const u32 d = 0x5F18;  // device table slot 0
        poke_text(k_dev_name, "dev");
        poke(d, k_dev_name);
        poke(d + 12, k_dev_name);
        poke(d + 44, k_dev_code);
    }
    // Slots are 44 bytes long: slot 2 is at 0x6238 + 88 = 0x6290. The first word is nonzero while
    // the slot is in use.
    static u32 file_slot(u32 n) { return 0x6238 + 44 * n; }
};

TEST_F(RomDeviceCall, TheDeviceFunctionRunsOnAFileSlotForTheCall) {
    struct Case {
        const char* name;
        const char* path;
        u32 answer, error;
        u32 busy;  // file slots in use before the call
        u32 result, last_error;
        bool called;
    };
    // The device's answer is turned round: 0 gives the result 1 and leaves the last error as it
    // was, anything else gives 0 and copies the slot's error there. A name that is not in the
    // device table gives 0 with error 19, and the device's routine is not called.
    const Case cases[] = {
        {"answered 0", "dev3:rest", 0, 0, 2, 1, 0x5555, true},
        {"answered an error", "dev3:rest", 7, 0x21, 0, 0, 0x21, true},
        {"no such device", "nope:rest", 0, 0, 0, 0, 19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(0xBFC050DCu, {k_path}, [&] {
            device(c.answer, c.error);
            poke_text(k_path, c.path);
            // 0x4BF0 holds the last error. The value 0x5555 is none of the expected errors, so
            // finding it afterwards means that the routine did not write there.
            poke(0x4BF0, 0x5555);
            // With two slots marked busy the call has to take slot 2; with none it takes slot 0.
            for (u32 n = 0; n < c.busy; ++n) poke(file_slot(n), 1);
        }, opt());
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(0x4BF0), c.last_error);
        EXPECT_EQ(o.word(k_dev_rec + 16), c.called ? 1u : 0u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        EXPECT_EQ(o.word(file_slot(c.busy)), 0u) << "the slot released";
        if (c.called) {
            // The mask leaves the offset within the 2 MB of RAM, so the comparison holds whichever
            // address segment the slot's pointer uses.
            EXPECT_EQ(o.word(k_dev_rec) & 0x1FFFFFu, file_slot(c.busy)) << "the first free slot";
            // "dev3:" takes five characters, so the routine gets a pointer into the caller's own
            // text, just behind the colon.
            EXPECT_EQ(o.word(k_dev_rec + 4), k_path + 5) << "the rest of the path";
            EXPECT_EQ(o.word((o.word(k_dev_rec) & 0x1FFFFF) + 4), 3u) << "the unit number";
            EXPECT_EQ(o.word((o.word(k_dev_rec) & 0x1FFFFF) + 28), 0x5F18u) << "the descriptor";
        }
    }
}

}  // namespace

}  // namespace dazedude_rom_support_test
