#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/common/env.h"

using psx_test::MachineTest;

namespace {

constexpr u32 R2 = 2, R3 = 3, SP = 29;

class TimedLoadTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        set_env(nullptr, nullptr);
        psx_cpu_charge(0);
        memory_control(k_bios_memory_control);
        reset_cpu();
    }
    // The delay/size registers 0x1F801008-0x1F80101C and the common delays 0x1F801020.
    struct MemoryControl {
        u32 exp1, exp3, rom, spu, cdrom, exp2, com;
    };
    // What the BIOS writes there at reset.
    static constexpr MemoryControl k_bios_memory_control = {0x0013243Fu, 0x00003022u, 0x0013243Fu, 0x200931E1u,
                                                            0x00020843u, 0x00070777u, 0x00031125u};
    static void memory_control(const MemoryControl& m) {
        const u32 v[] = {m.exp1, m.exp3, m.rom, m.spu, m.cdrom, m.exp2, m.com};
        for (u32 i = 0; i < 7; ++i) psx_write_word(0x1F801008u + 4 * i, v[i]);
    }
    void TearDown() override {
        set_env(nullptr, nullptr);
        MachineTest::TearDown();
    }
    void reset_cpu() {
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.pending_load_reg = PSX_NO_LOAD_REG;
        cpu_.read_word = psx_read_word;
        cpu_.read_half = psx_read_half;
        cpu_.read_byte = psx_read_byte;
        cpu_.write_word = psx_write_word;
        cpu_.write_half = psx_write_half;
        cpu_.write_byte = psx_write_byte;
    }
    // Sets one switch (null name clears all three) and forgets the cached values.
    static void set_env(const char* name, const char* value) {
        if (!name) {
            unsetenv("PSX_LOAD_DELAY");
            unsetenv("PSX_MMIO_WAIT");
            unsetenv("PSX_POLL_PROOF");
        } else {
            setenv(name, value, 1);
        }
        psx_env_reset_for_tests();
        psx_timed_loads_reset_switches();
    }
    // Guest cycles charged by f.
    template <typename F>
    u64 cost(F&& f) {
        u64 t = psx_get_cycle_count();
        f();
        return psx_get_cycle_count() - t;
    }
    CPUState cpu_{};
};

}  // namespace

TEST_F(TimedLoadTest, TwoRamLoadsCostEightThenSix) {
    psx_write_word(0x80001000u, 0x12345678u);
    u32 v = 0;
    EXPECT_EQ(cost([&] { v = psx_cyc_load_word_slow(&cpu_, 0x80001000u, R2, 1u << SP); }), 8u);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(cpu_.pending_load_reg, R2);
    EXPECT_EQ(cpu_.pending_load_latency, 5u);
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu_, 0x80001004u, R3, 1u << SP); }), 6u);
    EXPECT_EQ(cpu_.load_latency[R2], 0u);  // the second commit cancels the first load's shadow

    // The inline fast path of generated code charges the same.
    reset_cpu();
    EXPECT_EQ(cost([&] { v = psx_cyc_load_word<R2, 1u << SP>(&cpu_, 0xA0201000u); }), 8u);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(cost([&] { psx_cyc_load_word<R3, 1u << SP>(&cpu_, 0x80001004u); }), 6u);
}

TEST_F(TimedLoadTest, IndependentStepsRunInTheLoadShadow) {
    psx_cyc_load_word_slow(&cpu_, 0x80001000u, R2, 0);
    EXPECT_EQ(cost([&] { psx_cyc_step(&cpu_, 0); }), 1u);  // retires the load: r2 counts down
    EXPECT_EQ(cpu_.load_countdown_reg, R2);
    EXPECT_EQ(cpu_.load_latency[R2], 5u);
    EXPECT_EQ(cost([&] { psx_cyc_step(&cpu_, 1u); }), 0u);  // bit 0 is ignored
    EXPECT_EQ(cpu_.load_latency[R2], 4u);
    EXPECT_EQ(cost([&] { psx_cyc_step(&cpu_, 1u << R2); }), 0u);  // touching r2 ends the shadow
    EXPECT_EQ(cpu_.load_latency[R2], 0u);
    EXPECT_EQ(cost([&] { psx_cyc_step(&cpu_, 0); }), 1u);
}

TEST_F(TimedLoadTest, RegionWaitsByWidth) {
    struct Row {
        u32 a;
        int width;  // 4, 2, 1
        u32 wait;
    };
    const Row rows[] = {
        {0x1F801C00u, 4, 38}, {0x1F801C00u, 2, 18}, {0x1F801C00u, 1, 18},  // SPU
        {0x1F801800u, 4, 26}, {0x1F801802u, 2, 14}, {0x1F801801u, 1, 8},   // CD-ROM
        {0x1F801814u, 4, 3},  {0x1F801820u, 4, 3},  {0x1F801000u, 4, 3},   // GPU, MDEC, memory control
        {0x1F801074u, 2, 3},  {0x1F801130u, 4, 3},  {0x1F801044u, 1, 3},
        {0x1F801024u, 4, 2},  {0x1F801060u, 4, 2},  {0x00800000u, 4, 2},  {0xFFFE0130u, 4, 2},
        {0xBFC00000u, 4, 25}, {0xBFC00000u, 2, 13}, {0xBFC00000u, 1, 7},   // the ROM's 8-bit bus
        {0x1F000000u, 2, 13}, {0x1FA00000u, 4, 10}, {0x1FA00000u, 2, 6},   // expansions 1 and 3
        {0x1F802000u, 4, 56}, {0x1F802000u, 2, 26}, {0x1F802000u, 1, 11},  // expansion 2
        {0x80000010u, 1, 5},  {0x80000010u, 2, 5},
    };
    auto load = [&](const Row& r, u32 rt) {
        if (r.width == 4) psx_cyc_load_word_slow(&cpu_, r.a, rt, 0);
        if (r.width == 2) psx_cyc_load_half_slow(&cpu_, r.a, rt, 0);
        if (r.width == 1) psx_cyc_load_byte(&cpu_, r.a, rt, 0);
    };
    for (const Row& r : rows) {
        reset_cpu();
        EXPECT_EQ(cost([&] { load(r, R2); }), 1u + r.wait + 2) << std::hex << r.a << " w" << r.width;  // nothing pending
        EXPECT_EQ(cost([&] { load(r, R3); }), 1u + r.wait) << std::hex << r.a << " w" << r.width;
    }
    reset_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu_, 0x1F800100u, R2, 0); }), 1u);  // scratchpad: step only
    EXPECT_EQ(cpu_.pending_load_latency, 0u);
    EXPECT_EQ(cpu_.pending_load_reg, R2);
}

// The delay/size registers of memory control set each region's access time (Memory Control:
// read delay bits 4-7, recovery/hold/floating periods bits 8-10 from the common delays, the
// 16-bit bus bit 12). The first access of a load takes the read delay and 4 cycles, every further
// access of a split one the read delay and 2, the recovery and hold periods less one each and the
// floating period. At the BIOS's settings the console's loads take 7, 13 and 25 cycles (byte,
// halfword, word) at the ROM, 6, 6 and 10 at expansion 3, 11, 26 and 56 at expansion 2.
TEST_F(TimedLoadTest, MemoryControlSetsTheAccessTimes) {
    struct Row {
        const char* what;
        MemoryControl m;
        u32 a;
        u32 word, half, byte;
    };
    const MemoryControl bios = k_bios_memory_control;
    MemoryControl cd_reads = bios;  // as the BIOS's CD-ROM driver leaves them
    cd_reads.cdrom = 0x00020943u;
    cd_reads.com = 0x0000132Cu;
    MemoryControl rom16 = bios;
    rom16.rom = 0x0013343Fu;
    MemoryControl slow_exp3 = bios;
    slow_exp3.exp3 = 0x000037F2u;  // read delay 15, recovery, hold, floating
    MemoryControl zero{};
    const Row rows[] = {
        {"CD-ROM, the BIOS's settings", bios, 0x1F801800u, 26, 14, 8},
        {"CD-ROM with recovery after a CD read", cd_reads, 0x1F801800u, 59, 25, 8},
        {"SPU after a CD read", cd_reads, 0x1F801C00u, 45, 18, 18},
        {"ROM after a CD read: floating period 3", cd_reads, 0xBFC00000u, 31, 15, 7},
        {"ROM on a 16-bit bus", rom16, 0xBFC00000u, 13, 7, 7},
        {"expansion 3, slowest", slow_exp3, 0x1FA00000u, 19 + 17 + 4 + 1 + 1, 19, 19},
        {"registers all 0", zero, 0x1F801C00u, 10, 6, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        memory_control(r.m);
        const u32 widths[] = {4, 2, 1}, waits[] = {r.word, r.half, r.byte};
        for (int k = 0; k < 3; ++k) {
            reset_cpu();
            psx_cyc_load_word_slow(&cpu_, 0x80000000u, 1, 0);
            const u64 c = cost([&] {
                if (widths[k] == 4) psx_cyc_load_word_slow(&cpu_, r.a, R2, 0);
                if (widths[k] == 2) psx_cyc_load_half_slow(&cpu_, r.a, R2, 0);
                if (widths[k] == 1) psx_cyc_load_byte(&cpu_, r.a, R2, 0);
            });
            EXPECT_EQ(c, 1u + waits[k]) << "width " << widths[k];
        }
        reset_cpu();
        cpu_.prev_pending_load_reg = R3;
        EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu_, r.a); }), r.word - 1) << "LWC2";
    }
    // The mod memory arena's bytes in use answer at the flat wait; expansion 1 beyond them.
    memory_control(bios);
    mod_memory_used = 0x100;
    for (const auto& [a, wait] : {std::pair{0x1F000000u, 2u}, std::pair{0x1F000100u, 25u}}) {
        reset_cpu();
        psx_cyc_load_word_slow(&cpu_, 0x80000000u, 1, 0);
        EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu_, a, R2, 0); }), 1u + wait) << std::hex << a;
    }
    mod_memory_used = 0;
}

TEST_F(TimedLoadTest, TimingOnlyLoadChargesWithoutReading) {
    u64 reads = g_mmio_access_count;
    EXPECT_EQ(cost([&] { psx_cyc_load_word_timing_only(&cpu_, 0x1F801814u, R2, 0); }), 1u + 3 + 2);
    EXPECT_EQ(g_mmio_access_count, reads);
}

TEST_F(TimedLoadTest, CoprocessorLoadsLeaveNothingPending) {
    psx_write_word(0x80002000u, 0xCAFEF00Du);
    cpu_.prev_pending_load_reg = PSX_NO_LOAD_REG;
    u32 v = 0;
    EXPECT_EQ(cost([&] { v = psx_cyc_lwc2_read(&cpu_, 0x80002000u); }), 6u);
    EXPECT_EQ(v, 0xCAFEF00Du);
    EXPECT_EQ(cpu_.pending_load_reg, PSX_NO_LOAD_REG);
    EXPECT_EQ(cpu_.pending_load_latency, 4u);
    cpu_.prev_pending_load_reg = R2;
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu_, 0x80002000u); }), 4u);
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu_, 0x1F801C00u); }), 37u);
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu_, 0x1F800000u); }), 0u);
}

TEST_F(TimedLoadTest, ModelSwitchedOffMakesPlainReads) {
    set_env("PSX_LOAD_DELAY", "0");
    psx_write_word(0x80001000u, 0x77u);
    CPUState before = cpu_;
    EXPECT_EQ(cost([&] { EXPECT_EQ(psx_cyc_load_word_slow(&cpu_, 0x80001000u, R2, 0), 0x77u); }), 0u);
    u32 v = 0;
    EXPECT_EQ(cost([&] { v = psx_cyc_load_word<R2, 0>(&cpu_, 0x80001000u); }), 0u);
    EXPECT_EQ(v, 0x77u);
    EXPECT_EQ(std::memcmp(&before, &cpu_, sizeof cpu_), 0);
    EXPECT_EQ(g_psx_load_delay, 0);
}

TEST_F(TimedLoadTest, MmioWaitOffGivesEveryRegisterTwo) {
    set_env("PSX_MMIO_WAIT", "0");
    for (u32 a : {0x1F801C00u, 0x1F801800u, 0x1F801814u, 0x1F801070u}) {
        reset_cpu();
        psx_cyc_load_word_slow(&cpu_, 0x80000000u, 1, 0);
        EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu_, a, R2, 0); }), 1u + 2) << std::hex << a;
    }
}

TEST_F(TimedLoadTest, PollProofChargesOnlyRamLoads) {
    set_env("PSX_POLL_PROOF", "3");
    struct Row {
        u32 a;
        u32 cost;
    };
    for (const Row& r : {Row{0x80000100u, 1 + 5 + 3}, Row{0x1F800100u, 1}, Row{0xBFC00000u, 1 + 25},
                         Row{0x1F801C00u, 1 + 38}}) {
        reset_cpu();
        psx_cyc_load_word_slow(&cpu_, 0x80000000u, 1, 0);
        EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu_, r.a, R2, 0); }), r.cost) << std::hex << r.a;
    }
    // The inline path of generated code never adds it.
    reset_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_word<R2, 0>(&cpu_, 0x80000100u); }), 8u);
}

// ---- Native span loads ----

namespace {
u32 s_callback_reads = 0;
u32 counting_read(u32 a) {
    ++s_callback_reads;
    return psx_read_word(a);
}
}  // namespace

TEST_F(TimedLoadTest, SpanLoadsReadRamDirectlyOnlyWhenTheAccessFits) {
    cpu_.read_word = counting_read;
    psx_write_word(0x801FFFFCu, 0x01020304u);
    s_callback_reads = 0;
    EXPECT_EQ(psx_native_span_word(&cpu_, 0x801FFFFCu), 0x01020304u);
    EXPECT_EQ(psx_native_span_half(&cpu_, 0x001FFFFEu), 0x0102u);
    EXPECT_EQ(psx_native_span_byte(&cpu_, 0xA07FFFFFu), 0x01u);
    EXPECT_EQ(s_callback_reads, 0u);
    // The scratchpad is read directly too, inside it.
    psx_write_word(0x1F8003FCu, 0x0A0B0C0Du);
    EXPECT_EQ(psx_native_span_word(&cpu_, 0x1F8003FCu), 0x0A0B0C0Du);
    EXPECT_EQ(psx_native_span_half(&cpu_, 0x9F8003FEu), 0x0A0Bu);
    EXPECT_EQ(psx_native_span_byte(&cpu_, 0x1F8003FDu), 0x0Cu);
    EXPECT_EQ(s_callback_reads, 0u);
    psx_native_span_word(&cpu_, 0x801FFFFEu);  // crosses the end of RAM
    psx_native_span_word(&cpu_, 0x1F8003FEu);  // crosses the end of the scratchpad
    psx_native_span_word(&cpu_, 0xFFFE0130u);
    EXPECT_EQ(s_callback_reads, 3u);
    g_ram_read_watch_active = 1;
    psx_native_span_word(&cpu_, 0x80000000u);
    g_ram_read_watch_active = 0;
    EXPECT_EQ(s_callback_reads, 4u);
    g_dma_exec_depth = 1;  // a read during DMA goes through the bus, the scratchpad's too
    psx_native_span_word(&cpu_, 0x1F800000u);
    g_dma_exec_depth = 0;
    EXPECT_EQ(s_callback_reads, 5u);
}
