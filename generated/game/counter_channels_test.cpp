// The counter channel routines on the machine's root counters and interrupt controller, run
// generated and interpreted from one snapshot; the counter register writes of the two runs are
// recorded in order and compared.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/devices/timers.h"

namespace game_counter_channels_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_setup = 0x8001C300u, k_mask_set = 0x8001C39Cu, k_mask_clear = 0x8001C3CCu, k_reset = 0x8001C400u;
constexpr u32 k_after_bits = 0x8002F7BCu;  // the word after the three mask bits

struct Write {
    u32 address, value;
    bool operator==(const Write&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Write& w) { return o << std::hex << "{" << w.address << ", " << w.value << "}"; }

std::vector<Write> g_writes;

// The root counters themselves, with every register write recorded on the way.
u32 counters_read(u32 a) { return timers_read(a); }
void counters_write(u32 a, u32 v) {
    g_writes.push_back({a, v & 0xFFFFu});
    timers_write(a, v);
}

class CounterChannels : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        devices_.timers_read = counters_read;
        devices_.timers_write = counters_write;
        use_text();
    }

    // Both runs, then each again for its counter writes and the mask register; they must agree.
    Snapshot checked(u32 entry, const std::function<void()>& setup) {
        const auto with_counters = [&] {
            timers_init();
            setup();
        };
        const Snapshot g = both(entry, with_counters);
        std::vector<Write> seen[2];
        u32 mask[2];
        for (int way = 0; way < 2; ++way) {
            fresh(with_counters);
            g_writes.clear();
            run(way == 0, entry);
            seen[way] = g_writes;
            mask[way] = i_mask;
        }
        EXPECT_EQ(seen[0], seen[1]) << "counter writes";
        EXPECT_EQ(mask[0], mask[1]) << "mask register";
        writes_ = seen[0];
        return g;
    }
    std::vector<Write> writes_;
};

TEST_F(CounterChannels, SetUpWritesModeZeroThenTheTargetThenTheMode) {
    struct Case {
        u32 a0, a1, a2, mode;
    } const cases[] = {
        {0, 0x12345u, 0x1000u, 0x158u},  // the target's low half; flag 0x1000 adds 0x10
        {1, 0x20u, 0x11u, 0x49u},
        {1, 0x20u, 0x10u, 0x149u},
        {1, 0x20u, 0, 0x148u},
        {2, 0x30u, 0, 0x248u},
        {2, 0x30u, 0x11u, 0x48u},  // bit 0x10 does not count for channel 2
        {2, 0x30u, 0x1001u, 0x58u},
        {0x10002u, 0x30u, 0, 0x248u},  // the channel is a0's low half
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.a0 << " " << k.a2);
        const Snapshot g = checked(k_setup, [&] {
            cpu.gpr[4] = k.a0;
            cpu.gpr[5] = k.a1;
            cpu.gpr[6] = k.a2;
        });
        const u32 c = k.a0 & 0xFFFFu, r = 0x1F801100u + 16 * c;
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(writes_, (std::vector<Write>{{r + 4, 0}, {r + 8, k.a1 & 0xFFFFu}, {r + 4, k.mode}}));
        EXPECT_EQ(timers[c].mode & 0x3FFu, k.mode);
        EXPECT_EQ(timers[c].target, k.a1 & 0xFFFFu);
    }
}

TEST_F(CounterChannels, ChannelThreeIsRefusedWithoutAStore) {
    for (u32 entry : {k_setup, k_reset}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        const Snapshot g = checked(entry, [&] {
            cpu.gpr[4] = 3;
            cpu.gpr[5] = 0x40u;
            cpu.gpr[6] = 0x1011u;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_TRUE(writes_.empty());
    }
}

TEST_F(CounterChannels, ResetClearsTheCounterValue) {
    const Snapshot g = checked(k_reset, [&] {
        cpu.gpr[4] = 0x10001u;
        timers_write(0x1F801110u, 0x1234u);
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(writes_, (std::vector<Write>{{0x1F801110u, 0}}));
    EXPECT_EQ(timers[1].count, 0u);
}

TEST_F(CounterChannels, MaskBitsAreSetAndCleared) {
    struct Case {
        u32 entry, channel, mask_before, v0, mask_after;
    } const cases[] = {
        {k_mask_set, 0, 0x0001u, 1, 0x0011u},
        {k_mask_set, 2, 0x0001u, 1, 0x0041u},
        {k_mask_set, 3, 0x0001u, 0, 0x0201u},  // written before the range test: the next word's bits
        {k_mask_clear, 1, 0x0071u, 1, 0x0051u},
        {k_mask_clear, 0x10000u, 0x0071u, 1, 0x0061u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.entry << " " << k.channel);
        const Snapshot g = checked(k.entry, [&] {
            cpu.gpr[4] = k.channel;
            psx_write_word(k_after_bits, 0x200u);
            i_mask = k.mask_before;
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(i_mask, k.mask_after);
        EXPECT_TRUE(writes_.empty());
    }
}

}  // namespace

}  // namespace game_counter_channels_test
