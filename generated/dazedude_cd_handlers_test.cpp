// The ROM's CD-ROM handler records: the acknowledge flag swap, the install and the removal.
// First through the ROM harness, whose stand-in kernel records the C(0x02) and C(0x03) calls;
// then with the kernel's own call table C and chain routines, generated and interpreted from the
// same state.
#include <gtest/gtest.h>

#include <vector>

#include "generated/test/bios_harness_test_util.h"
#include "generated/test/dazedude_test_util.h"

namespace dazedude_cd_handlers_test {

namespace {

using bios_harness::Call;
using bios_harness::k_return;

constexpr u32 k_record1 = 0x5EC8, k_record2 = 0x5EB8;

class DazeDudeCdHandlers : public bios_harness::RomTest {};

TEST_F(DazeDudeCdHandlers, FlagSwapAnswersTheOldValue) {
    struct Step {
        u32 index, value, v0;
    };
    u32 flags[2] = {0, 0x99};
    for (const Step s : {Step{0, 0, 0}, Step{0, 1, 0}, Step{0, 1, 1}, Step{1, 0x55, 0x99}}) {
        SCOPED_TRACE(testing::Message() << "(" << s.index << ", " << s.value << ")");
        const auto o = both(0xBFC03D0C, [&] {
            poke(0x5ED8, flags[0]);
            poke(0x5EDC, flags[1]);
            set(4, s.index);
            set(5, s.value);
        });
        flags[s.index] = s.value;
        EXPECT_EQ(o.v0(), s.v0);
        EXPECT_EQ(o.word(0x5ED8), flags[0]);
        EXPECT_EQ(o.word(0x5EDC), flags[1]);
        EXPECT_TRUE(o.h.calls.empty());
        EXPECT_TRUE(o.h.returned);
    }
}

TEST_F(DazeDudeCdHandlers, InstallFillsBothRecordsAndPushesThemAtPriorityZero) {
    const auto o = both(0xBFC03D28, [&] {
        for (u32 a = k_record2; a < k_record1 + 16; a += 4) poke(a, 0xDEAD0000u + a);
        h.answer(0xC0, 0x02, {0x11, 0x22});
    });
    const auto calls = o.h.kernel_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{0xC0, 0x02, 0, k_record1, calls[0].a2, calls[0].a3, 0xBFC03D64u, 0x11}));
    EXPECT_EQ(calls[1], (Call{0xC0, 0x02, 0, k_record2, calls[1].a2, calls[1].a3, k_return, 0x22}))
        << "the second push is a tail call";
    EXPECT_EQ(o.v0(), 0x22u);
    EXPECT_TRUE(o.h.returned);
    const u32 want[] = {0, 0xA50, 0x978, 0xDEAD0000u + k_record2 + 12, 0, 0xA14, 0xA8C, 0xDEAD0000u + k_record1 + 12};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(o.word(k_record2 + 4 * i), want[i]) << "word " << i;
    EXPECT_EQ(o.cpu.gpr[29], bios_harness::k_stack);
}

TEST_F(DazeDudeCdHandlers, RemovalUnlinksRecordOneThenRecordTwo) {
    const auto o = both(0xBFC03DA0, [&] { h.answer(0xC0, 0x03, {k_record1, k_record2}); });
    const auto calls = o.h.kernel_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{0xC0, 0x03, 0, k_record1, calls[0].a2, calls[0].a3, 0xBFC03DC0u, k_record1}));
    EXPECT_EQ(calls[1], (Call{0xC0, 0x03, 0, k_record2, calls[1].a2, calls[1].a3, k_return, k_record2}));
    EXPECT_EQ(o.v0(), k_record2);
    EXPECT_EQ(o.cpu.gpr[29], bios_harness::k_stack);
}

// ---------------- with the kernel's call table and chains ----------------

constexpr u32 k_table = 0xA300;
constexpr u32 k_other = 0xA340;  // a record already on chain 0

class DazeDudeCdHandlersOnChains : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x500;
        run_hi = 0x1FC80000u;  // the kernel and the ROM; every run ends at its caller
        // The gate stub at 0xC0 as the boot lays it: t0 = 0x2AC0, jump.
        stand_ins[0xC0] = [](CPUState& c) {
            c.gpr[8] = 0x2AC0;
            c.pc = 0x2AC0;
            return true;
        };
    }
    void chains(u32 head) {
        poke(0x100, k_table);
        poke(k_table, head);
    }
    std::vector<u32> chain0(const dazedude_test::Outcome& o) const {
        std::vector<u32> v;
        for (u32 r = word(o, k_table); r && v.size() < 6; r = word(o, r)) v.push_back(r);
        return v;
    }
};

TEST_F(DazeDudeCdHandlersOnChains, InstallThenRemoveLeavesTheChainAsItWas) {
    const u32 ret = 0x11F00;  // the fixture's ra
    const auto in = both(0xBFC03D28, [&] {
        chains(k_other);
        poke(k_other, 0);
    }, ret);
    EXPECT_EQ(chain0(in), (std::vector<u32>{k_record2, k_record1, k_other}));
    EXPECT_EQ(in.cpu.gpr[2], 0u);
    EXPECT_EQ(in.cpu.pc, ret);

    const auto out = both(0xBFC03DA0, [&] {
        chains(k_record2);
        poke(k_record2, k_record1);
        poke(k_record1, k_other);
        poke(k_other, 0);
    }, ret);
    EXPECT_EQ(chain0(out), (std::vector<u32>{k_other}));
    EXPECT_EQ(out.cpu.gpr[2], k_record2);
    EXPECT_EQ(out.cpu.pc, ret);
}

TEST_F(DazeDudeCdHandlersOnChains, InstallingTwiceLinksTheRecordsInACircle) {
    // The second install writes next = 0 into each record before its push: record 2 then
    // points at record 1, which points back at record 2, and the other record is lost.
    const auto o = both(0xBFC03D28, [&] {
        chains(k_record2);
        poke(k_record2, k_record1);
        poke(k_record1, k_other);
        poke(k_other, 0);
    }, 0x11F00);
    EXPECT_EQ(word(o, k_table), k_record2);
    EXPECT_EQ(word(o, k_record2), k_record1);
    EXPECT_EQ(word(o, k_record1), k_record2);
}

}  // namespace

}  // namespace dazedude_cd_handlers_test
