// The ROM's RAM size set-up and system information routines: each case runs generated and
// interpreted from the same state (KernelTest::both); the console's formatted output they end in
// is a stand-in that logs its arguments to RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_sysinfo_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;
using dazedude_test::StandIn;

constexpr u32 k_print = 0xBFC04F64u;
constexpr u32 k_log = 0x9000u;  // the print stand-in's log: word count, then a0 a1 per call
constexpr u32 k_memctl = 0x1F801060u;
constexpr u32 k_ram_size_word = 0x60u;
constexpr u32 k_text_set = 0xBFC09A14u, k_text_refused = 0xBFC099E8u;

class DazeDudeSysinfo : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x1FC05E6Cu;
        run_hi = 0x1FC06324u;
        stand_ins[k_print] = [](CPUState& c) {
            const u32 n = read(k_log);
            write(k_log, n + 2);
            write(k_log + 4 + 4 * n, c.gpr[4]);
            write(k_log + 8 + 4 * n, c.gpr[5]);
            c.gpr[2] = 0x55u;  // what the output returns
            return true;
        };
    }
    static u32 read(u32 a) {
        u32 v;
        std::memcpy(&v, memory_get_ram_ptr() + (a & 0x1FFFFFu), 4);
        return v;
    }
    static void write(u32 a, u32 v) { std::memcpy(memory_get_ram_ptr() + (a & 0x1FFFFFu), &v, 4); }

    // One run both ways with a0, the memory control register and the RAM size word set.
    Outcome go(u32 entry, u32 a0, u32 memctl = 0x00000B88u, u32 size_word = 0x11u) {
        return both(entry, [&] {
            g_psx_icache_active = 1;  // ROM code costs its uncached fetches on both sides
            cpu.gpr[4] = a0;
            psx_write_word(k_memctl, memctl);
            poke(k_ram_size_word, size_word);
        });
    }
    static std::vector<u32> prints(const Outcome& o) { return logged(o, k_log); }
};

TEST_F(DazeDudeSysinfo, RamSizeSetsTheFieldKeepsTheOtherBitsAndPrintsTheSize) {
    struct Case {
        u32 size, before, field;
    };
    const Case cases[] = {
        {2, 0xFFFFFFFFu, 0x000}, {4, 0x00000B88u, 0x400}, {8, 0x00000088u, 0x300}, {16, 0x12345088u, 0x700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Outcome o = go(0xBFC062A8u, c.size, c.before);
        EXPECT_EQ(o.io, (std::vector<IoWrite>{{4, k_memctl, (c.before & ~0x700u) | c.field}}));
        EXPECT_EQ(word(o, k_ram_size_word), c.size);
        EXPECT_EQ(prints(o), (std::vector<u32>{k_text_set, c.size}));
        EXPECT_EQ(o.cpu.gpr[2], 0x55u) << "the output's result";
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]) << "back at the caller";
    }
}

TEST_F(DazeDudeSysinfo, UnsupportedRamSizesChangeNothingAndPrintTheError) {
    for (u32 size : {0u, 3u, 9u, 32u, 0xFFFFFFFFu, 0x80000008u}) {
        SCOPED_TRACE(size);
        const Outcome o = go(0xBFC062A8u, size);
        EXPECT_TRUE(o.io.empty());
        EXPECT_EQ(word(o, k_ram_size_word), 0x11u);
        ASSERT_EQ(prints(o).size(), 2u);
        EXPECT_EQ(prints(o)[0], k_text_refused);
        // a1 as the paths leave it: the register word with the field set above 8, 4 below.
        EXPECT_EQ(prints(o)[1], static_cast<i32>(size) > 8 ? 0xF88u : 4u);
    }
}

TEST_F(DazeDudeSysinfo, RamSizeWordReadsBackInKibibytes) {
    EXPECT_EQ(go(0xBFC06278u, 0, 0, 8).cpu.gpr[2], 0x2000u);
    // After the set-up accepted 8 MiB, from the word it recorded: the print goes on into the read.
    const StandIn print = stand_ins[k_print];
    stand_ins[k_print] = [print](CPUState& c) {
        print(c);
        c.pc = 0xBFC06278u;
        return true;
    };
    const Outcome o = go(0xBFC062A8u, 8);
    EXPECT_EQ(o.cpu.gpr[2], 0x2000u);
    EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
}

TEST_F(DazeDudeSysinfo, SelectorJumpsThroughItsTable) {
    struct Case {
        u32 selector, v0;
        std::vector<u32> keys;  // the functions run
    };
    const Case cases[] = {
        {0, 0x20260101u, {0x1FC06220u, 0x1FC06248u}},
        {1, 0xBFC0A318u, {0x1FC06220u, 0x1FC06254u}},
        {3, 0x400u, {0x1FC06220u, 0x1FC06288u}},
        {4, 0x200u, {0x1FC06220u, 0x1FC06290u}},
        {5, 1u, {0x1FC06220u, 0x1FC06298u}},
        {13, 0u, {0x1FC06220u, 0x1FC05E6Cu}},
        {14, 3u, {0x1FC06220u, 0x1FC062A0u}},  // the word at 0xBFC0A314
        {15, 0u, {0x1FC06220u, 0x1FC06270u}},
        {0x80000002u, 0u, {0x1FC06220u, 0x1FC06270u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        const Outcome o = go(0xBFC06220u, c.selector);
        EXPECT_EQ(o.cpu.gpr[2], c.v0);
        EXPECT_EQ(o.cpu.gpr[4], c.selector << 2) << "a0 = 4 x selector";
        EXPECT_EQ(o.keys, c.keys);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
    }
    // The table's word 14 is the routine selector 14 reaches.
    EXPECT_EQ(psx_read_word(0xBFC0A314u), 0xBFC062A0u);
}

TEST_F(DazeDudeSysinfo, ProcessorRevisionIsCop0Fifteen) {
    const Outcome o = both(0xBFC06260u, [&] {
        g_psx_icache_active = 1;
        cpu.cop0[15] = 0x00000002u;
    });
    EXPECT_EQ(o.cpu.gpr[2], 2u);
}

}  // namespace

}  // namespace dazedude_sysinfo_test
