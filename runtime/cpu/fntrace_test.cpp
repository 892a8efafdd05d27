/*
 * Drives the dispatch hook with chosen addresses and checks the counters, flags and ledger it
 * leaves behind. That state is global, so the fixture resets the hook after each test. The cases
 * cover when arming and PSX_FNTRACE_ALL take effect, when the game counts as started, and where
 * colliding bails are counted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/test/core_test_fixture.h"

using namespace psx_test;

namespace {

class FntraceTest : public CoreTest {
protected:
    void TearDown() override {
        unsetenv("PSX_FNTRACE_ALL");
        fntrace_reset();
        CoreTest::TearDown();
    }
    // Returns how many trace entries were added; the sequence number keeps counting past the
    // ring's size, so a wrap does not disturb the difference.
    u64 fntrace_test_record(u32 pc, int times = 1) {
        const u64 before = g_fntrace_seq;
        for (int i = 0; i < times; ++i) fntrace_record(&cpu, pc);
        return g_fntrace_seq - before;
    }
};

// The recorder skips its trace while nothing is armed; whatever arms it later is seen at once.
TEST_F(FntraceTest, ArmingAfterQuietDispatchesRecordsTheNextOne) {
    cpu.gpr[29] = 0x801FFF00u;
    // The first dispatch reads PSX_FNTRACE_ALL and closes the trace gate, so the arming below has
    // to reopen it.
    EXPECT_EQ(fntrace_test_record(0x80076000u, 3), 0u) << "nothing armed";
    EXPECT_EQ(g_disp_tail_seq, 3u) << "the tail ring sees every dispatch";

    fntrace_arm(0x80076000u);
    EXPECT_EQ(fntrace_test_record(0x80076000u), 1u);
    EXPECT_EQ(fntrace_test_record(0x80077000u), 0u) << "not armed there";
    fntrace_arm_clear();
    EXPECT_EQ(fntrace_test_record(0x80076000u), 0u);

    fntrace_arm(0xFFFFFFFFu);  // every address
    EXPECT_EQ(fntrace_test_record(0x80077000u, 2), 2u);
    fntrace_arm(0);
    EXPECT_EQ(fntrace_test_record(0x80077000u), 0u);
}

TEST_F(FntraceTest, TraceAllIsReadAtTheFirstDispatchAfterAReset) {
    setenv("PSX_FNTRACE_ALL", "1", 1);
    psx_core_reset_switches();
    fntrace_reset();
    EXPECT_EQ(fntrace_test_record(0x80076000u, 2), 2u);
    unsetenv("PSX_FNTRACE_ALL");
    psx_core_reset_switches();
    // The first answer is kept in s_boot_all; without this reset tracing would stay on after the
    // variable is gone.
    fntrace_reset();
    EXPECT_EQ(fntrace_test_record(0x80076000u, 2), 0u);
}

// The game-start watch closes once the game has started and opens again when a restored state
// says it has not, or when a new entry is set.
TEST_F(FntraceTest, GameStartWatchFollowsRestoresAndNewEntries) {
    fntrace_set_game_range(0x80010000u);
    fntrace_record(&cpu, 0x80010000u);
    EXPECT_TRUE(fntrace_is_game_started());

    // The entry survives the restore, so the watch reopens for 0x80010000.
    fntrace_restore_game_started(0);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_record(&cpu, 0x80020000u);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_maybe_mark_game_started(&cpu, 0x00010000u);  // the entry in another segment
    EXPECT_TRUE(fntrace_is_game_started());

    fntrace_set_game_range(0x80030000u);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_record(&cpu, 0x80010000u);
    EXPECT_FALSE(fntrace_is_game_started()) << "the old entry";
    fntrace_record(&cpu, 0x80030000u);
    EXPECT_TRUE(fntrace_is_game_started());

    fntrace_reset();
    fntrace_record(&cpu, 0x80030000u);
    EXPECT_FALSE(fntrace_is_game_started()) << "no entry after a reset";
}

TEST_F(FntraceTest, BailLedgerCountsCollidingKeysOnTheHomeSlot) {
    std::vector<u32> sites;
    // With wild pc 0 the home slot depends on the site alone: all 17 start at slot 7, one more
    // than the 16 slots probed.
    for (u32 s = 1; sites.size() < 17; ++s)
        if ((s * 0x9E3779B1u) % 1024 == 7) sites.push_back(s);
    for (u32 s : sites) psx_bail_record(s, 0x801FFF00u, 0, 0x80010000u);
    // Raises slot 10 to 2, level with slot 7; the ledger's strict comparison keeps the earlier
    // slot on a tie.
    psx_bail_record(sites[3], 0x801FFF00u, 0, 0x80010000u);
    u32 site = 0, distinct = 0;
    u64 count = 0;
    psx_bail_ledger_top(&site, nullptr, nullptr, nullptr, &count, &distinct);
    EXPECT_EQ(distinct, 16u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(site, sites[0]) << "the 17th key is counted on the home slot's entry";
    EXPECT_EQ(g_bail_first_site_ra, sites[0]);
}

}  // namespace
