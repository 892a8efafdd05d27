// The packet-chain routines, both copies of each: the compaction (two functions, the second run
// only from the first's branch) and the check, whose failures print and run on into the code
// after it. Chains of tags are written into guest RAM; the print is stood in.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_packet_chain_test {

namespace {

constexpr u32 k_print = 0x80017398u;
constexpr u32 k_sp = 0x801FFF00u;
constexpr u32 k_link = 0x00FFFFFFu;
enum : u32 { A0 = 4, A1 = 5, A2 = 6, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, T6 = 14, T7 = 15,
             S0 = 16, SP = 29, RA = 31 };

u32 packet(int i) { return 0x80100000u + 0x100u * static_cast<u32>(i); }

// ---- Compaction ----

struct Compaction {
    const char* name;
    u32 entry;
};
void PrintTo(const Compaction& c, std::ostream* os) { *os << c.name; }
constexpr Compaction k_compactions[] = {{"first", 0x80013FF4u}, {"second", 0x80014638u}};

class ChainCompaction : public game_test::GameTest, public ::testing::WithParamInterface<Compaction> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// Packets 0..n-1 with the given word counts, each linking to the next and the last to the
// terminator T, whose own tag (non-empty, linking on to Q) must never be read or changed. The
// destination tag D holds count 5 and a link of its own.
TEST_P(ChainCompaction, TheNonEmptyPacketsAreHungInFrontOfTheDestinationsLink) {
    struct C {
        const char* what;
        std::vector<u32> counts;
        u32 terminator_high = 0x80000000u;  // the terminator's address as a2 gives it
    };
    const C cases[] = {
        {"every packet empty", {0, 1, 0, 1}},
        {"a non-empty head is the first linked", {3, 0, 2}},
        {"one-word packets are jumped over", {0, 1, 4, 1, 1, 2}},
        {"one non-empty packet at the end", {0, 0, 7}},
        {"the terminator's low 24 bits end the walks", {0, 2, 0, 9}, 0xA0000000u},
        {"a lone empty head", {0}},
    };
    const u32 dest = 0x80110000u, old_dest = 0x05123450u, terminator = 0x00120000u, beyond = 0x80120100u;
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.counts.size());
        std::vector<u32> tags(n);
        for (int i = 0; i < n; ++i) tags[i] = c.counts[i] << 24 | ((i + 1 < n ? packet(i + 1) : terminator) & k_link);
        const game_test::Snapshot o = both(GetParam().entry, [&] {
            for (int i = 0; i < n; ++i) psx_write_word(packet(i), tags[i]);
            psx_write_word(0x80000000u | terminator, 0x04000000u | (beyond & k_link));
            psx_write_word(beyond, 0x03000000u | k_link);
            psx_write_word(dest, old_dest);
            cpu.gpr[A0] = dest;
            cpu.gpr[A1] = packet(0);
            cpu.gpr[A2] = c.terminator_high | terminator;
        });
        std::vector<int> kept;
        for (int i = 0; i < n; ++i)
            if (c.counts[i] >= 2) kept.push_back(i);
        std::vector<u32> want = tags;
        u32 want_dest = old_dest;
        if (!kept.empty()) {
            want_dest = packet(kept[0]) & k_link;  // count 0
            for (size_t k = 0; k < kept.size(); ++k) {
                const u32 next = k + 1 < kept.size() ? packet(kept[k + 1]) : old_dest;
                want[kept[k]] = c.counts[kept[k]] << 24 | (next & k_link);
            }
        }
        EXPECT_EQ(word(o, dest), want_dest);
        for (int i = 0; i < n; ++i) EXPECT_EQ(word(o, packet(i)), want[i]) << "packet " << i;
        EXPECT_EQ(word(o, 0x80000000u | terminator), 0x04000000u | (beyond & k_link)) << "the terminator is not read";
        EXPECT_EQ(word(o, beyond), 0x03000000u | k_link);
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(o.cpu.gpr[A0], dest);
        EXPECT_EQ(o.cpu.gpr[A1], packet(0)) << "a1 comes back from the stack";
        EXPECT_EQ(o.cpu.gpr[A2], c.terminator_high | terminator);
        EXPECT_EQ(o.cpu.gpr[SP], k_sp);
        EXPECT_EQ(word(o, k_sp - 8), packet(0));
        EXPECT_EQ(o.cpu.gpr[T0], k_link);
        EXPECT_EQ(o.cpu.gpr[T1], 0xFF000000u);
        EXPECT_EQ(o.cpu.gpr[T4], 0x80000000u);
        EXPECT_EQ(o.cpu.gpr[T7], terminator);
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, ChainCompaction, ::testing::ValuesIn(k_compactions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Check ----

struct Check {
    const char* name;
    u32 entry;
    u32 once, loop;     // the messages of the two failures
    u32 first_run_on;   // where the first failure's print path runs on
};
void PrintTo(const Check& c, std::ostream* os) { *os << c.name; }
constexpr Check k_checks[] = {
    {"first", 0x800140DCu, 0x800ABAD8u, 0x800ABB08u, 0x80014184u},
    {"second", 0x80014720u, 0x800A54B0u, 0x800A54E0u, 0x800147B4u},
};

class ChainCheck : public game_test::GameTest, public ::testing::WithParamInterface<Check> {
protected:
    static constexpr u32 k_target = 0x80100F00u;
    static constexpr u32 k_saved_s0 = 0x5A5A0001u;
    // The node the print leaves in a0, and what the node transformer's second copy needs to
    // take it as far as its matrix builder 0x800144F8.
    static constexpr u32 k_node = 0x80110000u, k_context = 0x80111000u;

    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_print, [this](CPUState& c) {
            printed_.push_back(c.gpr[A0]);
            c.gpr[2] = 0x77;  // a print's own registers
            c.gpr[A0] = k_node;
        });
    }
    // A chain of `links`: the head (packet 0) links to links[0], packet 1 to links[1], ...;
    // s0 names the target with KSEG1's high bits.
    std::function<void()> chain(const std::vector<u32>& links) {
        return [this, links] {
            for (size_t i = 0; i < links.size(); ++i) psx_write_word(packet(static_cast<int>(i)), 0x03000000u | (links[i] & k_link));
            psx_write_word(k_target, 0x0400DEADu);
            psx_write_word(k_sp - 8, k_saved_s0);
            psx_write_word(0x800A601Cu, 10);  // the twin's node limit
            psx_write_word(k_context + 0x88, 0x80112000u);
            cpu.gpr[A0] = packet(0);
            cpu.gpr[S0] = 0xA0000000u | (k_target & 0x1FFFFFFFu);
            cpu.gpr[T0] = k_link;
            cpu.gpr[T4] = 0x80000000u;
            cpu.gpr[SP] = k_sp - 8;
            cpu.gpr[7] = k_context;
        };
    }
    // Both ways, up to where a failure's path leads: the twin's matrix builder (the first copy,
    // after its run into the transformer) or the builder's first word (the second).
    game_test::Snapshot failing(const std::vector<u32>& links) {
        const u32 stop = GetParam().entry == 0x800140DCu ? 0x800144F8u : 0x800147C4u;
        printed_.clear();  // the generated run's prints, then the interpreted run's
        const game_test::Snapshot o = both(GetParam().entry, chain(links), stop);
        EXPECT_EQ(o.cpu.pc, stop);
        if (stop == 0x800144F8u) {
            EXPECT_EQ(word(o, k_sp - 8 - 0x40), 0x80014180u) << "the transformer saved the ra the print left";
            EXPECT_EQ(o.cpu.gpr[16], k_node) << "and took the node the print left in a0";
            EXPECT_EQ(o.cpu.gpr[RA], 0x800141E4u);
        } else {
            EXPECT_EQ(o.cpu.gpr[RA], 0x800147C4u);
            EXPECT_EQ(o.cpu.gpr[A0], k_node);
        }
        EXPECT_EQ(o.cpu.gpr[2], 0x77u);
        return o;
    }
    std::vector<u32> printed_;
};

TEST_P(ChainCheck, AChainThatReachesTheTargetReturnsQuietly) {
    struct C {
        const char* what;
        std::vector<u32> links;
        u64 cycles;  // the walk's blocks: 13 to start, 1 + 11 per inner step + 10 per packet, 5 to return
    };
    const C cases[] = {
        {"head, A, target", {packet(1), k_target}, 13 + 22 + 5},
        {"head, A, B, target: A walked twice, B once", {packet(1), packet(2), k_target}, 13 + 33 + 22 + 5},
        {"head, A, B, C, target", {packet(1), packet(2), packet(3), k_target}, 13 + 44 + 33 + 22 + 5},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const game_test::Snapshot o = both(GetParam().entry, chain(c.links));
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(o.cycles, c.cycles);
        EXPECT_EQ(o.cpu.gpr[S0], k_saved_s0);
        EXPECT_EQ(o.cpu.gpr[SP], k_sp);
        for (u32 r = 1; r < 32; ++r)
            if (r != T2 && r != T3 && r != T5 && r != T6 && r != S0 && r != SP) { EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r; }
        for (size_t i = 0; i < c.links.size(); ++i) EXPECT_EQ(word(o, packet(static_cast<int>(i))), 0x03000000u | (c.links[i] & k_link));
    }
}

TEST_P(ChainCheck, AHeadLinkingStraightToTheTargetPrintsBothMessagesAndRunsOn) {
    failing({k_target});
    EXPECT_EQ(printed_, (std::vector<u32>{GetParam().once, GetParam().loop, GetParam().once, GetParam().loop}))
        << "each run prints the two messages";
}

TEST_P(ChainCheck, APacketLinkingToItselfFailsOnItsFirstStep) {
    failing({packet(1), packet(1)});
    EXPECT_EQ(printed_, (std::vector<u32>{GetParam().loop, GetParam().loop})) << "once each way";
}

TEST_P(ChainCheck, ALoopFurtherOnFailsWhenItComesBack) {
    // head, A, B, A: A's walk comes back to A after two steps.
    failing({packet(1), packet(2), packet(1)});
    EXPECT_EQ(printed_, (std::vector<u32>{GetParam().loop, GetParam().loop}));
}

// With the code after the check changed in RAM, the run-on leaves with pc there.
TEST_P(ChainCheck, AChangedRunOnTargetLeavesPcThere) {
    const u32 at = GetParam().first_run_on;
    printed_.clear();
    fresh([&] {
        chain({k_target})();
        psx_write_word(at, psx_read_word(at) ^ 0x00000004u);
    });
    const game_test::Snapshot o = run(true, GetParam().entry, 0x800147C4u);
    EXPECT_EQ(o.cpu.pc, at);
    EXPECT_EQ(printed_.size(), at == 0x80014184u ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Copies, ChainCheck, ::testing::ValuesIn(k_checks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace game_packet_chain_test
