// The memory block routines (byte search, overlap-safe copy, word clear) and the DMA completion
// service (set-up, interrupt-3 handler, channel routine setter), run generated and interpreted
// on one fixture. The service runs on the machine's real DMA controller: channel 6 (the
// ordering-table clear) finishes real transfers to raise completion flags. The interrupt
// registration 0x8001E318, the print 0x80017398 and the channel routines are stood in, each call
// logged in guest RAM so that both runs must leave the same log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/dma.h"

namespace game_dma_memory_test {

namespace {

using game_test::Snapshot;

constexpr u32 V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7;
constexpr u32 k_search = 0x80027CECu, k_copy = 0x80027D3Cu, k_clear = 0x800280C0u;
constexpr u32 k_setup = 0x80027E48u, k_handler = 0x80027E94u, k_setter = 0x80028014u;
constexpr u32 k_register_irq = 0x8001E318u, k_print = 0x80017398u;
constexpr u32 k_dicr_ptr = 0x8003667Cu, k_table = 0x80036680u, k_regs_ptr = 0x800366A0u;
constexpr u32 k_heading = 0x8001687Cu, k_line = 0x80016898u;
constexpr u32 k_log = 0x80110000u;  // count, then {what, a0, a1, a2} per call
constexpr u32 k_routine = 0x80140000u, k_other = 0x80140100u;  // channel routines: stand-ins
constexpr u32 k_buf = 0x80100000u;

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
u32 word(const Snapshot& o, u32 a) {
    u32 v;
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }

struct Call {
    u32 what, a0, a1, a2;
    bool operator==(const Call&) const = default;
};
void log_call(u32 what, u32 a0, u32 a1, u32 a2) {
    const u32 n = get(k_log);
    const u32 at = k_log + 4 + 16 * n;
    put(at, what);
    put(at + 4, a0);
    put(at + 8, a1);
    put(at + 12, a2);
    put(k_log, n + 1);
}
std::vector<Call> calls(const Snapshot& o) {
    std::vector<Call> v;
    for (u32 i = 0; i < word(o, k_log); ++i) {
        const u32 at = k_log + 4 + 16 * i;
        v.push_back({word(o, at), word(o, at + 4), word(o, at + 8), word(o, at + 12)});
    }
    return v;
}

// ---- The memory block routines ----

class MemoryBlocks : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    Snapshot call(u32 entry, u32 a0, u32 a1, u32 a2, const std::function<void()>& data = {}) {
        return both(entry, [&] {
            if (data) data();
            cpu.gpr[A0] = a0;
            cpu.gpr[A1] = a1;
            cpu.gpr[A2] = a2;
        });
    }
};

TEST_F(MemoryBlocks, SearchFindsTheFirstMatchAmongCountBytes) {
    constexpr u32 b = k_buf;
    const auto bytes = [] {
        const u8 data[] = {0x10, 0x41, 0x22, 0x41, 0x33, 0x7F};
        for (u32 i = 0; i < sizeof data; ++i) psx_write_byte(b + i, data[i]);
    };
    struct Case {
        const char* what;
        u32 start, value, count, result;
    } const cases[] = {
        {"0x141 finds the first 0x41", b, 0x141u, 6, b + 1},
        {"a match at the last counted byte", b + 2, 0x41u, 2, b + 3},
        {"one byte short of the match", b + 2, 0x33u, 2, 0},
        {"no match", b, 0x55u, 6, 0},
        {"start 0", 0, 0x00u, 100, 0},
        {"count 0", b, 0x10u, 0, 0},
        {"a negative count", b, 0x10u, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = call(k_search, c.start, c.value, c.count, bytes);
        EXPECT_EQ(o.cpu.gpr[V0], c.result);
        EXPECT_EQ(o.cpu.pc, k_return);
    }
    // Start 0 and a count of 0 or below return before any byte is read: the registers show it.
    const Snapshot none = call(k_search, b, 0x1FFu, 0xFFFFFFFFu, bytes);
    EXPECT_EQ(none.cpu.gpr[A0], b);
    EXPECT_EQ(none.cpu.gpr[A1], 0x1FFu) << "the value is not narrowed before the count test";
    EXPECT_EQ(none.cpu.gpr[A2], 0xFFFFFFFFu);
}

TEST_F(MemoryBlocks, CopyMovesBytesWithoutSmearingEitherWay) {
    constexpr u32 b = k_buf + 0x10;
    const auto pattern = [] {
        for (u32 i = 0; i < 32; ++i) psx_write_byte(k_buf + i, static_cast<u8>(0xA0 + i));
    };
    struct Case {
        const char* what;
        u32 dst, src, count, result;
    } const cases[] = {
        {"forward, 5 bytes", b - 8, b, 5, b - 8 + 5},
        {"backward, 5 bytes", b + 8, b, 5, b + 8},
        {"destination 1 above the source", b + 1, b, 8, b + 1},
        {"destination 1 below the source", b - 1, b, 8, b - 1 + 8},
        {"destination = source", b, b, 8, b},
        {"count 0, forward", b - 8, b, 0, b - 8},
        {"a negative count, backward", b + 8, b, 0xFFFFFFF0u, b + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = call(k_copy, c.dst, c.src, c.count, pattern);
        EXPECT_EQ(o.cpu.gpr[V0], c.result);
        // Every byte of the buffer: the source's bytes at the destination, the rest as they were.
        const u32 n = static_cast<int>(c.count) > 0 ? c.count : 0;
        for (u32 a = k_buf; a < k_buf + 32; ++a) {
            u8 want = static_cast<u8>(0xA0 + (a - k_buf));
            if (a >= c.dst && a < c.dst + n) want = static_cast<u8>(0xA0 + (c.src + (a - c.dst) - k_buf));
            EXPECT_EQ(byte(o, a), want) << std::hex << a;
        }
    }
}

TEST_F(MemoryBlocks, WordClearWritesCountWordsAndReturnsAllOnes) {
    for (const u32 count : {0u, 1u, 8u}) {
        SCOPED_TRACE(count);
        const Snapshot o = call(k_clear, k_buf + 4, count, 0, [] {
            for (u32 i = 0; i < 12; ++i) put(k_buf + 4 * i, 0x11111111u * (i + 1));
        });
        EXPECT_EQ(o.cpu.gpr[V0], 0xFFFFFFFFu);
        EXPECT_EQ(o.cpu.gpr[A0], k_buf + 4 + 4 * count);
        for (u32 i = 0; i < 12; ++i)
            EXPECT_EQ(word(o, k_buf + 4 * i), i >= 1 && i <= count ? 0u : 0x11111111u * (i + 1)) << i;
    }
}

// ---- The DMA completion service on the real DMA controller ----

constexpr u32 k_otc_madr = 0x1F8010E0u, k_otc_bcr = 0x1F8010E4u, k_otc_chcr = 0x1F8010E8u;
constexpr u32 k_flag6 = 1u << 30, k_enable6 = 1u << 22, k_master_enable = 1u << 23;

// Channel 6 clears a 4-word ordering table at 0x80100010 to completion: its flag rises when its
// interrupt and the master enable are on.
void finish_channel_6() {
    dma_write(DMA_REG_DPCR, dma_read(DMA_REG_DPCR) | 0x08000000u);
    dma_write(k_otc_madr, 0x0010001Cu);
    dma_write(k_otc_bcr, 4);
    dma_write(k_otc_chcr, 0x11000002u);
    dma_advance(1u << 16);
}

class DmaService : public game_test::GameTest {
protected:
    DmaService() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_register_irq, [](CPUState& c) {
            log_call(1, c.gpr[A0], c.gpr[A1], 0);
            c.gpr[V0] = 0x5A5Au;
        });
        stand_in(k_print, [](CPUState& c) {
            log_call(2, c.gpr[A0], c.gpr[A1], c.gpr[A2]);
            c.gpr[V0] = 0x77u;
        });
        for (const u32 r : {k_routine, k_other})
            stand_in(r, [r](CPUState& c) {
                log_call(r, dma_read(DMA_REG_DICR), 0, 0);
                c.gpr[V0] = 0x1234u;
            });
    }

    struct Run {
        Snapshot s;
        u32 dicr;
    };
    // Both ways from one setup, the DMA controller reset before each; the register must agree.
    Run both_dma(u32 start, const std::function<void()>& setup) {
        Run r[2];
        for (int way = 0; way < 2; ++way) {
            dma_init();
            fresh(setup);
            r[way].s = run(way == 0, start);
            r[way].dicr = dma_read(DMA_REG_DICR);
        }
        expect_same(r[0].s, r[1].s);
        EXPECT_EQ(r[0].dicr, r[1].dicr) << "the DMA interrupt register";
        return r[0];
    }
};

TEST_F(DmaService, SetUpEmptiesTheTableSwitchesEveryInterruptOffAndInstallsTheHandler) {
    const Run r = both_dma(k_setup, [] {
        for (u32 i = 0; i < 8; ++i) put(k_table + 4 * i, 0x80140000u + i);
        dma_write(DMA_REG_DICR, 0x00FF803Fu);
    });
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(word(r.s, k_table + 4 * i), 0u) << i;
    EXPECT_EQ(word(r.s, k_regs_ptr), 0x1F801080u) << "the word after the table is kept";
    EXPECT_EQ(r.dicr, 0u);
    EXPECT_EQ(r.s.cpu.gpr[V0], k_setter);
    EXPECT_EQ(calls(r.s), (std::vector<Call>{{1, 3, k_handler, 0}}));
    EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
}

TEST_F(DmaService, TheSetterArmsAndDisarmsAChannelWithoutAcknowledgingAFlag) {
    struct Case {
        const char* what;
        u32 channel, old_routine, routine;
        u32 enables;       // the enable bits before (channel 6 armed, so its flag is pending)
        u32 dicr;          // the register after
    } const cases[] = {
        {"arm channel 2", 2, 0, k_routine, k_enable6 | k_master_enable, k_flag6 | k_enable6 | k_master_enable | 1u << 18},
        {"disarm channel 6", 6, k_routine, 0, k_enable6 | k_master_enable, k_flag6 | k_master_enable},
        {"disarm channel 3", 3, k_routine, 0, 1u << 19 | k_enable6 | k_master_enable, k_flag6 | k_enable6 | k_master_enable},
        {"the same routine: nothing written", 6, k_routine, k_routine, k_enable6 | k_master_enable | 1u << 15,
         k_flag6 | k_enable6 | k_master_enable | 1u << 15},
        {"channel 32: channel 0's enable bit", 32, 0, k_other, k_enable6 | k_master_enable,
         k_flag6 | k_enable6 | k_master_enable | 1u << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 entry = k_table + 4 * c.channel;
        const Run r = both_dma(k_setter, [&] {
            dma_write(DMA_REG_DICR, c.enables | 0x3Fu);
            finish_channel_6();
            put(entry, c.old_routine);
            cpu.gpr[A0] = c.channel;
            cpu.gpr[A1] = c.routine;
        });
        ASSERT_NE(dma_read(DMA_REG_DICR) & k_flag6, 0u) << "channel 6's flag pending before the call";
        EXPECT_EQ(r.s.cpu.gpr[V0], c.old_routine);
        EXPECT_EQ(word(r.s, entry), c.routine);
        EXPECT_EQ(r.dicr & 0x7FFFFFFFu, c.dicr | 0x3Fu) << "the master flag aside";
    }
}

// The channel number has no bound: the table entry is wherever 0x80036680 + 4 x channel falls
// (outside RAM it is read and written through the bus), the enable bit (channel + 16) mod 32.
TEST_F(DmaService, TheSetterTakesAnUnboundedChannel) {
    for (const u32 channel : {0x07FF0000u, 0x40000000u}) {
        SCOPED_TRACE(channel);
        const Run r = both_dma(k_setter, [&] {
            cpu.gpr[A0] = channel;
            cpu.gpr[A1] = k_routine;
        });
        EXPECT_EQ(r.s.cpu.pc, k_return);
        EXPECT_EQ(r.dicr, k_master_enable | 1u << 16);
    }
    // Channel 0x40000000 is channel 0's entry again.
    const Run alias = both_dma(k_setter, [this] {
        cpu.gpr[A0] = 0x40000000u;
        cpu.gpr[A1] = k_routine;
    });
    EXPECT_EQ(word(alias.s, k_table), k_routine);
    // Channel -1 is the register's pointer word: the guest's store lands there, after the pointer
    // was read for this call, so the register still takes the enable bits (bit 15 for -1).
    const Run minus_one = both_dma(k_setter, [this] {
        cpu.gpr[A0] = 0xFFFFFFFFu;
        cpu.gpr[A1] = k_other;
    });
    EXPECT_EQ(minus_one.s.cpu.gpr[V0], DMA_REG_DICR);
    EXPECT_EQ(word(minus_one.s, k_dicr_ptr), k_other);
    EXPECT_EQ(minus_one.dicr & 0x7FFFFFFFu, k_master_enable | 1u << 15);
}

TEST_F(DmaService, TheHandlerAcknowledgesEachFlagAndCallsItsRoutine) {
    for (const bool with_routine : {true, false}) {
        SCOPED_TRACE(with_routine ? "with a routine" : "without a routine");
        const Run r = both_dma(k_handler, [&] {
            dma_write(DMA_REG_DICR, k_enable6 | k_master_enable | 0x15u);
            finish_channel_6();
            if (with_routine) put(k_table + 24, k_routine);
        });
        EXPECT_EQ(r.dicr, k_enable6 | k_master_enable | 0x15u) << "acknowledged, every other bit kept";
        const std::vector<Call> want =
            with_routine ? std::vector<Call>{{k_routine, k_enable6 | k_master_enable | 0x15u, 0, 0}} : std::vector<Call>{};
        EXPECT_EQ(calls(r.s), want) << "the routine runs once its flag is acknowledged";
        EXPECT_EQ(r.s.cpu.gpr[V0], 0u);
        EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
        for (u32 s = 16; s <= 21; ++s) EXPECT_EQ(r.s.cpu.gpr[s], 0x00100000u + 0x100u * s) << "s" << s - 16;
    }
}

// No flag and no master flag: no report. The force bit 15 on the real register shows the master
// flag without a channel flag: the heading and seven lines, channel 0 first, each with its
// channel's transfer address.
TEST_F(DmaService, TheReportHasItsHeadingAndSevenLines) {
    const Run quiet = both_dma(k_handler, [] { dma_write(DMA_REG_DICR, k_master_enable | 0x7F0000u); });
    EXPECT_EQ(calls(quiet.s), std::vector<Call>{});
    EXPECT_EQ(quiet.s.cpu.gpr[V0], 0u);

    const Run r = both_dma(k_handler, [] {
        dma_write(DMA_REG_DICR, 0x00008000u);
        for (u32 ch = 0; ch < 7; ++ch) dma_write(0x1F801080u + 16 * ch, 0x00010000u + 0x100u * ch);
    });
    std::vector<Call> want{{2, k_heading, 0x80008000u, 0x00100600u}};
    for (u32 ch = 0; ch < 7; ++ch) want.push_back({2, k_line, ch, dma_read(0x1F801080u + 16 * ch)});
    EXPECT_EQ(calls(r.s), want);
    EXPECT_EQ(r.s.cpu.gpr[V0], 0u);
}

// The two report conditions apart, on a register word in RAM (the pointer word turned to it):
// the top byte 0x80 alone, bit 15 alone, and neither.
TEST_F(DmaService, EitherConditionReportsOnARegisterInRam) {
    constexpr u32 fake = 0x80120000u;
    for (const u32 value : {0x80000000u, 0x00008000u, 0x00FF7FFFu}) {
        SCOPED_TRACE(value);
        const Run r = both_dma(k_handler, [&] {
            put(k_dicr_ptr, fake);
            put(fake, value);
            put(k_regs_ptr, 0x80120100u);
            for (u32 ch = 0; ch < 7; ++ch) put(0x80120100u + 16 * ch, 0xC0DE0000u + ch);
        });
        const std::vector<Call> got = calls(r.s);
        if (value == 0x00FF7FFFu) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(got[0].a0, k_heading);
        EXPECT_EQ(got[0].a1, value);
        for (u32 ch = 0; ch < 7; ++ch) EXPECT_EQ(got[1 + ch], (Call{2, k_line, ch, 0xC0DE0000u + ch}));
    }
}

// The texts the report prints: one value in the heading, two in each line.
TEST_F(DmaService, TheReportTextsTakeOneAndTwoValues) {
    fresh({});
    const auto conversions = [](u32 a) {
        u32 n = 0;
        for (; psx_read_byte(a); ++a) n += psx_read_byte(a) == '%';
        return n;
    };
    EXPECT_EQ(conversions(k_heading), 1u);
    EXPECT_EQ(conversions(k_line), 2u);
    EXPECT_EQ(get(k_dicr_ptr), DMA_REG_DICR);
    EXPECT_EQ(get(k_regs_ptr), 0x1F801080u);
}

}  // namespace

}  // namespace game_dma_memory_test
