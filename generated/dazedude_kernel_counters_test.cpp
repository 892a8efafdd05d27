// The kernel's root counter routines and its memory fill, each case run through the generated
// functions and through the interpreter from the same state (registers, RAM, I/O stores, device
// accesses and the next address must agree, see test/dazedude_test_util.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_kernel_counters_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

constexpr u32 k_table = 0xA300;  // the chain table
// The record that the install test puts on the table beforehand, so that the pushes can be seen to
// keep what was there. It lies 0x40 bytes past the table's start, clear of the entry at k_table +
// 8.
constexpr u32 k_record = 0xA340;

// The timers' register blocks are 0x10 apart, so mode(2) is 0x1F801124. None of the three helpers
// reduces n: a counter such as 0x10001 must be cut to its timer number before it gets here.
u32 mode(u32 n) { return 0x1F801104u + 0x10 * n; }
u32 target(u32 n) { return 0x1F801108u + 0x10 * n; }
u32 value(u32 n) { return 0x1F801100u + 0x10 * n; }

class DazeDudeCounters : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // This range holds the entries called in this file, from the fill at 0x540 to the reset at
        // 0x1E8C.
        run_lo = 0x500;
        run_hi = 0x2000;
    }
    // Runs one counter routine with its arguments in a0 to a2. I_MASK is set on each call, so a
    // case that names no mask starts with all interrupts masked and can't inherit the previous
    // case's value.
    Outcome call(u32 entry, u32 a0, u32 a1 = 0, u32 a2 = 0, u32 imask = 0) {
        return both(entry, [&] {
            cpu.gpr[4] = a0;
            cpu.gpr[5] = a1;
            cpu.gpr[6] = a2;
            i_mask = imask;
        });
    }
};

TEST_F(DazeDudeCounters, SetProgramsModeZeroThenTargetThenMode) {
    struct Case {
        const char* what;
        u32 counter, flags;
        u32 timer, mode;  // timer programmed (3: none) and the mode written last
    };
    // The rows separate the flags: 0x1000 adds 0x10 to the base mode 0x48, 0x10 adds 0x01 and
    // 0x0001 adds 0x100, so 0x1011 gives 0x159. 0xEFEE is the complement of 0x1011 in sixteen bits
    // and must leave 0x48 alone.
    const Case cases[] = {
        {"no flags", 0, 0, 0, 0x48},
        {"all three flags", 2, 0x1011, 2, 0x159},
        {"interrupt at the target", 2, 0x1000, 2, 0x58},
        {"other bits ignored", 1, 0xEFEE, 1, 0x48},
        {"counter 0x10001 is timer 1", 0x10001, 0x10, 1, 0x49},
        {"counter 3", 3, 0x1011, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = call(0x1DC4, c.counter, 0x12345, c.flags);
        // Counter 3 has no timer here: the routine answers 0 and must not have touched the bus at
        // all.
        if (c.timer == 3) {
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_TRUE(g.io.empty());
            continue;
        }
        // The comparison covers order as well as values. A write to a timer's mode register also
        // restarts its count, so the final mode store starts counting from zero with the new
        // target already in place.
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        // The target's halfword store hands the bus the whole register (the target keeps 0x2345).
        EXPECT_TRUE(g.io == (std::vector<IoWrite>{{2, mode(c.timer), 0}, {2, target(c.timer), 0x12345}, {2, mode(c.timer), c.mode}}));
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
    }
}

// Unlike the set routine, which takes 0x10001 as timer 1, the read compares the whole register:
// 0x10001 is out of range, reads no timer and answers 0.
TEST_F(DazeDudeCounters, ReadUsesAllThirtyTwoBitsOfTheCounter) {
    for (const u32 counter : {0u, 1u, 2u, 3u, 0x10001u}) {
        SCOPED_TRACE(counter);
        const Outcome g = call(0x1DA0, counter);
        const auto reads = dev_of(g, "timers_read");
        if (counter < 3) {
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].a, value(counter));
            // The register is read as an unsigned halfword, so the upper sixteen bits of the
            // device's value must not reach v0.
            EXPECT_EQ(g.cpu.gpr[2], psx_test::dev_value(value(counter)) & 0xFFFFu);
        } else {
            EXPECT_TRUE(reads.empty());
            EXPECT_EQ(g.cpu.gpr[2], 0u);
        }
    }
}

TEST_F(DazeDudeCounters, StartAndStopMergeTheRomMaskForAnyCounter) {
    struct Case {
        u32 entry, counter, before, after, v0;
    };
    // Entry 0x1E24 ORs the counter's bit into I_MASK and 0x1E58 takes it out. Counters 0 to 2 map
    // to bits 4 to 6 and counter 3 to bit 0, chosen by the low halfword: stopping 0x10001 clears
    // bit 5, 0x7F to 0x5F. The start answers 0 for counter 3, while the stop answers 1 for it.
    const Case cases[] = {
        {0x1E24, 3, 0x008, 0x009, 0},  // the vertical blank: its bit, but the answer 0
        {0x1E24, 2, 0x008, 0x048, 1},
        {0x1E24, 0x10000, 0x000, 0x010, 1},
        {0x1E58, 3, 0x07F, 0x07E, 1},
        {0x1E58, 0x10001, 0x07F, 0x05F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " counter " << c.counter);
        const Outcome g = call(c.entry, c.counter, 0, 0, c.before);
        EXPECT_EQ(g.i_mask, c.after);
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_TRUE(g.io == (std::vector<IoWrite>{{4, 0x1F801074u, c.after}})) << "one word store";
    }
}

TEST_F(DazeDudeCounters, ResetZeroesTimersZeroToTwoOnly) {
    // 0x20002 is accepted as timer 2, so the reset looks at the low halfword, as the set routine
    // does and the read does not.
    for (const u32 counter : {0u, 2u, 3u, 0x20002u}) {
        SCOPED_TRACE(counter);
        const Outcome g = call(0x1E8C, counter);
        if (counter == 3) {
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_TRUE(g.io.empty());
        } else {
            EXPECT_EQ(g.cpu.gpr[2], 1u);
            EXPECT_TRUE(g.io == (std::vector<IoWrite>{{2, value(counter & 3), 0}}));
        }
    }
}

TEST_F(DazeDudeCounters, InstallMasksFlagsPushesAndZeroesTheTimers) {
    const Outcome g = both(0x1CE0, [&] {
        // The word at 0x100 points to the table, whose entries are 8 bytes apart: priority 1 has
        // its chain head at k_table + 8.
        poke(0x100, k_table);
        poke(k_table + 8, k_record);  // priority 1 already holds a record
        // A value that is neither 0 nor 1, so that the ones found afterwards can only be the
        // install's own stores.
        for (u32 n = 0; n < 4; ++n) poke(0x64FC + 4 * n, 0x55);
        cpu.gpr[4] = 1;
        i_mask = 0x7FF;
    });
    // Bits 0, 4, 5 and 6 make 0x71, and 0x7FF without them is 0x78E: the other seven lines keep
    // their enable bits.
    EXPECT_EQ(g.i_mask, 0x78Eu) << "VBlank and timers 0-2 masked";
    std::vector<u32> chain;
    // Follows the link in each record's first word. Five records are expected, and the limit of
    // six ends the loop if a bad link closes a circle, while still leaving one record too many for
    // the comparison to catch.
    for (u32 r = word(g, k_table + 8); r && chain.size() < 6; r = word(g, r)) chain.push_back(r);
    // Each push goes to the head, so the last record pushed, 0x461C, comes first and the record
    // that was there before ends up last.
    EXPECT_EQ(chain, (std::vector<u32>{0x461C, 0x460C, 0x45FC, 0x45EC, k_record}));
    for (u32 n = 0; n < 4; ++n) EXPECT_EQ(word(g, 0x64FC + 4 * n), 1u) << "flag " << n;
    // Ten stores in this order: the interrupts are masked before any timer is touched, then mode,
    // target and value are zeroed timer by timer.
    std::vector<IoWrite> io{{4, 0x1F801074u, 0x78E}};
    for (u32 n = 0; n < 3; ++n)
        for (u32 reg : {mode(n), target(n), value(n)}) io.push_back({2, reg, 0});
    EXPECT_TRUE(g.io == io);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    for (u32 r : {16u, 17u, 18u, 29u, 31u}) EXPECT_EQ(g.cpu.gpr[r], start_state.gpr[r]) << r;
    EXPECT_EQ(word(g, (start_state.gpr[29] & 0x1FFFFF) + 0), 1u) << "the priority parked at sp + 40 of the frame";
    // The records' routines: the counter tests and acknowledge routines, counter by counter.
    const u32 tests[] = {0x1B7C, 0x1B24, 0x1ACC, 0x1A74}, acks[] = {0x1C6C, 0x1C38, 0x1C04, 0x1BD0};
    // The records are 16 bytes each: link, acknowledge routine, test routine. Index 3 is the
    // vertical blank at 0x461C, so a walk of the chain tries it first and timer 0 last.
    for (u32 n = 0; n < 4; ++n) {
        EXPECT_EQ(word(g, 0x45EC + 16 * n + 4), acks[n]) << n;
        EXPECT_EQ(word(g, 0x45EC + 16 * n + 8), tests[n]) << n;
    }
}

// The flags are words from 0x64FC, so counter 2 has its flag at 0x6504. Stored values 0, 7, 1
// after an initial 1 give the answers 1, 0, 7; the 7 shows that the word is kept whole and not
// reduced to a truth value.
TEST_F(DazeDudeCounters, FlagSwapAnswersTheFlagBefore) {
    std::vector<u32> answers;
    u32 flag = 1;  // as the install leaves it
    for (const u32 next : {0u, 7u, 1u}) {
        const Outcome g = both(0x1D84, [&] {
            poke(0x6504, flag);
            cpu.gpr[4] = 2;
            cpu.gpr[5] = next;
        });
        answers.push_back(g.cpu.gpr[2]);
        EXPECT_EQ(word(g, 0x6504), next);
        // Carries the stored word into the next round, whose set-up pokes it again before the
        // call.
        flag = next;
    }
    EXPECT_EQ(answers, (std::vector<u32>{1, 0, 7}));
}

// ---------------- memory fill ----------------

// What the fill stores, as the routine does it: the bytes and words in address order.
std::vector<u8> fill_model(u32 a0, u32 a1, u32 a2, u32* last) {
    std::vector<u8> out;
    const u8 b = static_cast<u8>(a1);
    *last = a0;
    if (a2 == 0) return out;
    // Below 32 bytes there is no alignment step and no word pattern, just the low byte of a1
    // repeated.
    if (a2 < 32) {
        out.assign(a2, b);
        *last = a0 + a2;
        return out;
    }
    // a1 is not cut to a byte first, so its upper bits overlap in the OR: 0x1234 gives t0 =
    // 0x123634 and then the pattern 0x36363634. For a1 up to 0xFF the pattern is simply the byte
    // four times.
    const u32 t0 = (a1 << 8) | a1, pattern = t0 | (t0 << 16);
    // Bytes up to the next word boundary, then what is left. For a0 = 0x8001 and 300 bytes, align
    // is 3 and n is 297, which makes one pass of 256 and a tail of 41. n can't wrap, because a2 is
    // at least 32 here.
    const u32 align = (4 - (a0 & 3)) & 3, n = a2 - align;
    out.assign(align, b);
    // A pass is 64 words, pushed low byte first as the little-endian CPU stores them.
    for (u32 p = 0; p < (n >> 8) * 64; ++p)
        for (u32 i = 0; i < 4; ++i) out.push_back(static_cast<u8>(pattern >> (8 * i)));
    out.insert(out.end(), n & 0xFF, b);
    *last = a0 + static_cast<u32>(out.size());
    return out;
}

TEST_F(DazeDudeCounters, FillStoresTheRangeByBytesPassesAndTail) {
    struct Case {
        const char* what;
        u32 a0, a1, a2;
        u32 stored;  // bytes stored
    };
    const Case cases[] = {
        {"nothing", 0x8000, 0xAB, 0, 0},
        {"31 bytes", 0x8000, 0xAB, 31, 31},
        {"31 bytes misaligned", 0x8003, 0xAB, 31, 31},
        {"0x22 bytes: the pattern, no pass", 0x8000, 0xFF, 0x22, 0x22},
        {"0x22 bytes at +1", 0x8001, 0xFF, 0x22, 0x22},
        {"300 bytes: one pass and 44", 0x8000, 0xAB, 300, 300},
        {"300 bytes at +1: three to align", 0x8001, 0xAB, 300, 300},
        {"300 bytes at +2", 0x8002, 0xAB, 300, 300},
        {"300 bytes at +3: one to align", 0x8003, 0xAB, 300, 300},
        {"32 bytes at +3: one, seven words, three", 0x8003, 0xAB, 32, 32},
        {"a1 above a byte mixes into the words", 0x8000, 0x1234, 0x210, 0x210},
        {"two passes exactly", 0x8000, 0x5A, 0x200, 0x200},
    };
    for (const Case& c : cases) {
        // KSEG0 and KSEG1 show the same physical RAM, so both must change the same bytes, and the
        // model can work from the address without its segment.
        for (const u32 segment : {0x80000000u, 0xA0000000u}) {
            SCOPED_TRACE(testing::Message() << c.what << std::hex << ", segment 0x" << segment);
            extra_cycles = c.a2 && c.a2 < 32 ? 16 : 0;  // see the test below
            const Outcome g = both(0x540, [&] {
                // Surrounds the target with 0xEE on both sides: 0x100 bytes lie before 0x8000 and
                // the longest fill ends at 0x8210, well inside the checked window, so a store
                // outside the range shows up.
                for (u32 a = 0x7F00; a < 0x8400; a += 4) poke(a, 0xEEEEEEEEu);
                cpu.gpr[4] = segment | c.a0;
                cpu.gpr[5] = c.a1;
                cpu.gpr[6] = c.a2;
            });
            u32 last = 0;
            const std::vector<u8> want = fill_model(c.a0, c.a1, c.a2, &last);
            // Holds the model itself to a count written by hand, so that a wrong length in it is
            // not taken as the expected result.
            EXPECT_EQ(want.size(), c.stored);
            for (u32 a = 0x7F00; a < 0x8400; ++a) {
                const bool in = a >= c.a0 && a < last;
                if (g.ram[a] != (in ? want[a - c.a0] : 0xEE)) {
                    ADD_FAILURE() << "byte 0x" << std::hex << a << " is 0x" << u32{g.ram[a]};
                    // One wrong byte is enough to report; a shifted fill would otherwise print
                    // hundreds of lines.
                    break;
                }
            }
            EXPECT_EQ(g.cpu.gpr[2], segment | c.a0) << "v0 = a0 as passed";
            EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
        }
    }
    extra_cycles = 0;
    // The word pattern 0x1234 makes: bytes 0x34, words 0x36363634.
    u32 last = 0;
    // 0x104 bytes are one pass and a tail of four, so the first word shows the mixed pattern and
    // the last byte the plain low byte of a1.
    const auto m = fill_model(0x8000, 0x1234, 0x104, &last);
    EXPECT_EQ(m[0] | m[1] << 8 | m[2] << 16 | static_cast<u32>(m[3]) << 24, 0x36363634u);
    EXPECT_EQ(m.back(), 0x34u);
}

TEST_F(DazeDudeCounters, FillClearsRamAboveTheKernelAreaAsTheBootAsksIt) {
    // The boot's call: from KSEG1 0xA0010000 up to the stack pointer (here 0x801FFF00).
    u8* ram = memory_get_ram_ptr();
    fresh([&] {
        std::memset(ram + 0x10000, 0x5A, g_psx_ram_size - 0x10000);
        cpu.gpr[4] = 0xA0010000u;
        cpu.gpr[5] = 0;
        // The length comes to 0x1EFF00: exactly 0x1EFF passes, with nothing to align and no tail.
        cpu.gpr[6] = (0x801FFF00u & 0x3FFFFFFFu) - 0x10000;
    });
    const Outcome g = run(true, 0x540);
    // The first byte that is not zero marks the end of the clearing, since all RAM from 0x10000 up
    // was set to 0x5A beforehand.
    const u8* end = std::find_if(ram + 0x10000, ram + g_psx_ram_size, [](u8 b) { return b != 0; });
    EXPECT_EQ(end - ram, 0x1FFF00) << "cleared up to the stack pointer, and not past it";
    EXPECT_EQ(ram[0xFFFF], 0u);
    EXPECT_EQ(std::count(ram + 0x1FFF00, ram + g_psx_ram_size, 0x5A), 0x100);
    EXPECT_EQ(g.cpu.gpr[2], 0xA0010000u);
    EXPECT_EQ(g.keys, std::vector<u32>{0x540}) << "one generated function, every pass inside it";
}

TEST_F(DazeDudeCounters, FillsByteReturnTakesTheNextBlocksChargeForItsDelaySlot) {
    // 31 bytes: no load on the path. The return at 0x568 charges 1 and then the 17 of the
    // block at 0x56C, whose first instruction is its delay slot; the interpreter charges 2.
    extra_cycles = 16;
    const Outcome g = both(0x540, [&] {
        cpu.gpr[4] = 0x8000;
        cpu.gpr[5] = 1;
        cpu.gpr[6] = 31;
    });
    extra_cycles = 0;
    // The sum is 118, against 102 for the interpreter: 18 cycles instead of 2 at the return make
    // the 16 declared above.
    EXPECT_EQ(g.cycles, 2u + 3u + 2u + 3u * 31u + 1u + 17u);
    EXPECT_EQ(g.cpu.gpr[8], 0x100u) << "the delay slot ran: t0 = a1 << 8";
}

TEST_F(DazeDudeCounters, FillFollowsAnyAddressTheAlignmentTableHolds) {
    // A rewritten table word sends the jump elsewhere: out of the function (here to a stand-in).
    const Outcome g = both(0x540, [&] {
        // The table is indexed by the low two bits of a0, so the aligned address 0x8000 takes
        // entry 0.
        poke(0x5A8, 0x6F0);  // entry 0: straight to the return
        cpu.gpr[4] = 0x8000;
        cpu.gpr[5] = 0xAB;
        cpu.gpr[6] = 0x100;
    });
    EXPECT_EQ(g.ram[0x8000], 0u) << "nothing stored";
    // Both counts are worked out before the jump: 0x100 bytes split into one pass and a tail of 0.
    // They show that the code ahead of the table ran although no byte was stored.
    EXPECT_EQ(g.cpu.gpr[9], 0u) << "t1 = the tail";
    EXPECT_EQ(g.cpu.gpr[8], 1u) << "t0 = one pass";
    EXPECT_EQ(g.keys, (std::vector<u32>{0x540, 0x6F0})) << "left by the table word, entered at its key";
}

}  // namespace

}  // namespace dazedude_kernel_counters_test
