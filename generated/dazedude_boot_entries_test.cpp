// The ROM boot code's continuation entries (0x1FC00000-0x1FC02FFF) against their committed list
// (testdata/): for every function of the boot code the image holds, the entries it has (keys,
// names, order, stub or copy of the parent's code); and the copies' own guest code, run
// generated and interpreted from the same state (KernelTest::both).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "generated/test/resume_list_test_util.h"

namespace dazedude_boot_entries_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

constexpr u32 k_boot_lo = 0x1FC00000u, k_boot_hi = 0x1FC03000u;

using resume_list::hex8;
using resume_list::Label;
using resume_list::List;
using resume_list::read;
using resume_list::read_table;

List read_list() { return resume_list::read_list(HALCYNE_GENERATED_DIR "/testdata/rom_boot_resume_entries.txt"); }

TEST(DazeDudeBootEntries, TheListHoldsTheBootCodesEntries) {
    const List list = read_list();
    size_t stubs = 0, copies = 0;
    for (const auto& [parent, labels] : list.parents)
        for (const Label& l : labels) (l.copy ? copies : stubs)++;
    EXPECT_EQ(list.parents.size(), 42u);
    EXPECT_EQ(list.none.size(), 10u);
    EXPECT_EQ(stubs, 576u);
    EXPECT_EQ(copies, 40u);
}

TEST(DazeDudeBootEntries, EveryBootFunctionOfTheImageHasItsListedEntries) {
    const List list = read_list();
    const auto rows = read_table();
    ASSERT_EQ(rows.size(), dispatch_table_count);
    const std::string functions = read(HALCYNE_GENERATED_DIR "/DazeDUDE_read_selected.cpp");
    size_t parents = 0, stubs = 0, copies = 0, functions_seen = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, name] = rows[i];
        if (key < k_boot_lo || key >= k_boot_hi || name.find("_cont_") != std::string::npos) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, "DazeDUDE_func_" + hex8(key));
        ++functions_seen;
        const std::vector<Label> found = resume_list::continuation_rows(rows, i, functions);
        for (const Label& l : found) (l.copy ? copies : stubs)++;
        const auto it = list.parents.find(key);
        if (it == list.parents.end()) {
            EXPECT_TRUE(list.none.count(key)) << "a boot function the list does not know";
            EXPECT_TRUE(found.empty());
            continue;
        }
        EXPECT_EQ(found, it->second);
        ++parents;
    }
    // The boot code's card routines come with another part of the image; once all are there the
    // totals are the list's.
    if (functions_seen == 52) {
        EXPECT_EQ(parents, 42u);
        EXPECT_EQ(stubs, 576u);
        EXPECT_EQ(copies, 40u);
    } else {
        EXPECT_GE(parents, 20u);
    }
}

class DazeDudeBootBodies : public dazedude_test::KernelTest {
protected:
    Outcome go(u32 start, u32 lo, u32 hi, const std::function<void()>& setup) {
        run_lo = lo;
        run_hi = hi;
        return both(start, [&] {
            g_psx_icache_active = 1;  // ROM code costs its uncached fetches on both sides
            if (setup) setup();
        });
    }
};

TEST_F(DazeDudeBootBodies, PostCodeFourteenThenTheCallOfTheEmptyRoutine) {
    const Outcome o = go(0xBFC00180u, 0x1FC00144u, 0x1FC0019Cu, [&] { cpu.gpr[16] = 0xBF800000u; });
    EXPECT_EQ(o.keys, (std::vector<u32>{0x1FC00180u}));
    EXPECT_EQ(o.io, (std::vector<IoWrite>{{1, 0x1F802041u, 0x0E}}));
    EXPECT_EQ(o.cpu.gpr[2], 0x0Eu);
    EXPECT_EQ(o.cpu.gpr[31], 0xBFC00190u);
    EXPECT_EQ(o.cpu.pc, 0xBFC07424u);
    EXPECT_EQ(o.cycles, 20u);
}

TEST_F(DazeDudeBootBodies, TwoWriteBackEpilogueBlocksAndTheBadSectorAnswer) {
    for (u32 saved : {0u, 0x55u}) {
        SCOPED_TRACE(saved);
        const Outcome o = go(0xBFC017ACu, 0x1FC0175Cu, 0x1FC017C0u, [&] {
            cpu.gpr[29] -= 0x50;
            poke(cpu.gpr[29] + 0x40, saved);
            poke(cpu.gpr[29] + 0x4C, 0x80123450u);
        });
        EXPECT_EQ(o.cycles, 7u + 22u);
        EXPECT_EQ(o.cpu.gpr[2], saved ? 1u : 0u);
        EXPECT_EQ(o.cpu.gpr[29], start_state.gpr[29] + 0x50);
        EXPECT_EQ(o.cpu.pc, 0x80123450u);
    }
    const Outcome o = go(0xBFC02624u, 0x1FC025ECu, 0x1FC02640u, [&] { cpu.gpr[2] = 0x100; });
    EXPECT_EQ(o.cpu.gpr[2], 0x123u);
    EXPECT_EQ(o.cycles, 15u);
    EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
}

}  // namespace

}  // namespace dazedude_boot_entries_test
