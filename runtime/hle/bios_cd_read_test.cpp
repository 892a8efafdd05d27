#include "runtime/hle/bios_cd_read.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "runtime/cpu/test/core_test_fixture.h"

using namespace psx_test;

// The recompiled routine, here a stand-in that records where it was asked to go on.
std::vector<u32> g_fallback_at;
void psx_lle_DazeDUDE_func_1FC03A78(CPUState* cpu) {
    g_fallback_at.push_back(cpu->pc);
    cpu->pc = 0;
}

namespace {

// The guest's interrupt handler (BEV set: the ROM vector): acknowledges the vblank and returns.
u32 s_cd_irq_runs = 0;
void cd_read_irq_handler(CPUState* c) {
    fn_enter();
    ++s_cd_irq_runs;
    psx_write_word(0x1F801070u, ~1u);
    const u32 sr = c->cop0[PSX_COP0_SR];
    c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    psx_rfe_mark_escape();
    c->pc = c->cop0[PSX_COP0_EPC];
    fn_exit();
}

constexpr u32 k_stack = 0x801FFE00u;
constexpr u32 k_frame = k_stack - 64;
constexpr u32 k_return = 0x80001230u;
constexpr u32 k_buffer = 0x8000A000u;
constexpr u32 k_done = 0xF1000020u, k_error = 0xF1008000u, k_end = 0xF1000080u;

// Device timing of the waits: only the vblank is ever due, after s_vblank_due cycles.
u32 s_vblank_due = 0xFFFFFFFFu;
u32 never(u32) { return 0xFFFFFFFFu; }
PsxDeviceTiming timing() {
    PsxDeviceTiming t{};
    t.vblank_query = [] { return s_vblank_due; };
    t.vblank_step = [](u32 n) { s_vblank_due = s_vblank_due == 0xFFFFFFFFu ? s_vblank_due : s_vblank_due - std::min(n, s_vblank_due); };
    t.timers_query = never;
    t.timers_step = [](u32) {};
    t.cdrom_query = never;
    t.cdrom_step = [](u32) {};
    t.dma_query = [] { return 0xFFFFFFFFu; };
    t.dma_step = [](u32) {};
    t.dma_irq_query = never;
    t.sio_query = never;
    t.sio_step = [](i32) {};
    t.spu_event_query = [] { return 0xFFFFFFFFu; };
    t.spu_event_service = [] {};
    t.scheduled_events = [] {};
    return t;
}

struct Call {
    u32 vec, fn, a0, a1, a2;
    bool operator==(const Call&) const = default;
};

class CdReadHost : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        s_vblank_due = 0xFFFFFFFFu;
        timing_ = timing();
        psx_cycles_set_device_timing(&timing_);
        g_fallback_at.clear();
        poke(0x4BE0, k_done);
        poke(0x4BD4, k_error);
        poke(0x4BD8, k_end);
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x13570000u + 0x111u * r;
        cpu.gpr[29] = k_stack;
        cpu.gpr[31] = k_return;
    }
    void TearDown() override {
        psx_cycles_set_device_timing(nullptr);
        CoreTest::TearDown();
    }
    // The stock kernel's B0 vector, B0 dispatcher and TestEvent slot.
    void make_stock() {
        const u32 vector[3] = {0x24082AA0u, 0x01000008u, 0};
        const u32 b0[8] = {0x3C080000u, 0x250849CCu, 0x00095080u, 0x01485020u,
                           0x8D4A0000u, 0x240800B0u, 0x01400008u, 0};
        for (u32 i = 0; i < 3; ++i) poke(0xB0 + 4 * i, vector[i]);
        for (u32 i = 0; i < 8; ++i) poke(0x2AA0 + 4 * i, b0[i]);
        poke(0x49F8, 0xBFC0574Cu);
    }
    // Scripted answers, in order, per kernel function (then 0).
    void answer(u32 vec, u32 fn, std::vector<u32> v0s) {
        for (u32 v : v0s) answers_[{vec, fn}].push_back(v);
    }
    // Enters the routine and plays the dispatcher until it returns to the caller: kernel calls
    // are answered from the script, everything else re-enters the routine at its pc.
    bool run(u32 count, u32 lba, u32 max_entries = 1000) {
        cpu.gpr[4] = count;
        cpu.gpr[5] = lba;
        cpu.gpr[6] = k_buffer;
        cpu.pc = 0;
        for (u32 n = 0; n < max_entries; ++n) {
            DazeDUDE_func_1FC03A78(&cpu);
            ++entries_;
            const u32 pc = cpu.pc;
            if (pc == k_return || pc == 0) return pc == k_return;
            if (pc == 0xA0u || pc == 0xB0u) {
                const bool read = pc == 0xA0u && cpu.gpr[9] == 0x7Eu;
                calls_.push_back({pc, cpu.gpr[9], cpu.gpr[4], pc == 0xA0u && cpu.gpr[9] != 0x78u ? cpu.gpr[5] : 0,
                                  read ? cpu.gpr[6] : 0});
                auto& q = answers_[{pc, cpu.gpr[9]}];
                cpu.gpr[2] = q.empty() ? 0 : q.front();
                if (!q.empty()) q.pop_front();
                cpu.pc = cpu.gpr[31];
            }
        }
        return false;
    }
    u8 byte(u32 a) { return static_cast<u8>(psx_read_byte(a)); }

    PsxDeviceTiming timing_{};
    std::map<std::pair<u32, u32>, std::deque<u32>> answers_;
    std::vector<Call> calls_;
    u32 entries_ = 0;
};

TEST_F(CdReadHost, ReadsThatCompleteAtOnceGiveTheSeekAddressAndRestoreTheCaller) {
    struct Case {
        u32 lba;
        u8 msf[3];
    } cases[] = {{0, {0x00, 0x02, 0x00}}, {16, {0x00, 0x02, 0x16}}, {4350, {0x01, 0x00, 0x00}}};
    u32 saved[32];
    std::memcpy(saved, cpu.gpr, sizeof saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lba);
        std::memcpy(cpu.gpr, saved, sizeof saved);
        calls_.clear();
        answer(0xA0, 0x78, {1});
        answer(0xA0, 0x7E, {1});
        answer(0xB0, 0x0B, {1, 1});
        ASSERT_TRUE(run(5, c.lba));
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(byte(k_frame + 16 + i), c.msf[i]) << i;
        EXPECT_EQ(calls_, (std::vector<Call>{{0xA0, 0x78, k_frame + 16, 0, 0},
                                             {0xB0, 0x0B, k_done, 0, 0},
                                             {0xA0, 0x7E, 5, k_buffer, 0x80},
                                             {0xB0, 0x0B, k_done, 0, 0}}));
        EXPECT_EQ(cpu.gpr[2], 5u);
        EXPECT_EQ(cpu.gpr[29], k_stack);
        EXPECT_EQ(cpu.gpr[31], k_return);
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(cpu.gpr[r], saved[r]) << "s" << r - 16;
        EXPECT_EQ(psx_read_word(k_stack + 8), k_buffer);
        EXPECT_EQ(psx_read_word(k_frame + 60), k_return);
    }
    EXPECT_TRUE(g_fallback_at.empty());
}

// The kernel calls are prepared and left to the dispatcher without an interrupt check, the frame
// stores leave the last-store address alone, and the entry leaves the registers as the ROM's.
TEST_F(CdReadHost, CallsLeaveWithoutAnInterruptCheckAndTheLastStoreAlone) {
    install({{0x1FC00180u, 0, cd_read_irq_handler}});
    s_cd_irq_runs = 0;
    psx_write_word(0x1F801074u, 1u);
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    post_exception_cooldown_until = 0;
    psx_irq_raise(0, 0);
    g_debug_last_store_pc = 0x12345678u;
    u32 saved[32];
    std::memcpy(saved, cpu.gpr, sizeof saved);
    const PsxBiosCdReadCounts before = psx_bios_cd_read_counts();
    answer(0xA0, 0x78, {1});
    answer(0xA0, 0x7E, {1});
    answer(0xB0, 0x0B, {1, 1});
    ASSERT_TRUE(run(3, 4424));
    EXPECT_EQ(s_cd_irq_runs, 0u) << "no transfer of the host routine delivers the pending interrupt";
    EXPECT_EQ(byte(k_frame + 16), 0x01);
    EXPECT_EQ(byte(k_frame + 17), 0x00);
    EXPECT_EQ(byte(k_frame + 18), 0x74);
    EXPECT_EQ(g_debug_last_store_pc, 0x12345678u);
    // The divisions' registers as the ROM leaves them (LBA 4424: rest 74, second 0, frame 74).
    EXPECT_EQ(cpu.hi, 4u);
    EXPECT_EQ(cpu.lo, 7u);
    EXPECT_EQ(cpu.gpr[3], 0x74u);
    EXPECT_EQ(cpu.gpr[7], 4u);
    EXPECT_EQ(cpu.gpr[8], 750u);
    for (u32 r : {10u, 11u, 12u, 24u, 25u}) EXPECT_EQ(cpu.gpr[r], saved[r]) << "r" << r;
    const PsxBiosCdReadCounts after = psx_bios_cd_read_counts();
    EXPECT_EQ(after.entries - before.entries, 5u);
    EXPECT_EQ(after.completions - before.completions, 1u);
    EXPECT_EQ(after.failures, before.failures);
    // A seek refused every time ends with -1, counted as such.
    answers_.clear();
    calls_.clear();
    ASSERT_TRUE(run(1, 0, 200000));
    EXPECT_EQ(cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(calls_.back().fn, 0xA1u);
    EXPECT_EQ(calls_.back().a1, 11u);
    EXPECT_EQ(psx_bios_cd_read_counts().failures - after.failures, 1u);
    EXPECT_EQ(psx_bios_cd_read_counts().completions, after.completions);
}

TEST_F(CdReadHost, ErrorsAreReportedAndGiveMinusOne) {
    // Ten read errors, each after a new seek, then error 12.
    for (int i = 0; i < 10; ++i) {
        answer(0xA0, 0x78, {1});
        answer(0xA0, 0x7E, {1});
        answer(0xB0, 0x0B, {1, 0, 1});
    }
    ASSERT_TRUE(run(2, 100));
    std::vector<u32> reports;
    for (const Call& c : calls_)
        if (c.vec == 0xA0 && c.fn == 0xA1) {
            EXPECT_EQ(c.a0, 0x44u);
            reports.push_back(c.a1);
        }
    EXPECT_EQ(reports, (std::vector<u32>{22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 12}));
    EXPECT_EQ(cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.gpr[29], k_stack);
    EXPECT_EQ(cpu.gpr[31], k_return);
}

TEST_F(CdReadHost, AnOverflowingSectorAndUnknownResumePointsRunTheRecompiledRoutine) {
    ASSERT_FALSE(run(1, 0x7FFFFF6Au, 1));
    EXPECT_EQ(g_fallback_at, (std::vector<u32>{0}));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(cpu.gpr[29], k_stack);
    g_fallback_at.clear();
    ASSERT_FALSE(run(1, 0x7FFFFF69u, 1));  // the last sector the host version takes
    EXPECT_TRUE(g_fallback_at.empty());
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].fn, 0x78u);
    for (u32 resume : {0xBFC03A88u, 0xBFC03B04u, 0xBFC03C3Cu, 0xBFC03BA4u}) {
        cpu.pc = resume;
        DazeDUDE_func_1FC03A78(&cpu);
        EXPECT_EQ(g_fallback_at.back(), resume);
    }
}

// The seek wait with nothing delivered: TestEvent of the completion, of the error, then a wait.
TEST_F(CdReadHost, TheIdleWaitSkipsToTheNextEventOnlyWithTheStockKernel) {
    struct Case {
        bool stock;
        u32 vblank_due;
        u64 waited;
    } cases[] = {{false, 5000, 32}, {true, 5000, 5000}, {true, 100000, 16384}, {true, 0xFFFFFFFFu, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stock << " " << c.vblank_due);
        poke(0xB0, c.stock ? 0 : 1);
        if (c.stock) make_stock();
        psx_cycles_reset_for_boot();
        s_vblank_due = c.vblank_due;
        psx_cpu_charge(0);
        cpu.gpr[2] = 0;
        cpu.gpr[17] = 0xB0;  // s1, s5 and s6 as the seek wait sets them
        cpu.gpr[21] = cpu.gpr[22] = 0;
        cpu.pc = 0xBFC03B9Cu;  // the completion not in yet
        const u64 c0 = psx_get_cycle_count();
        DazeDUDE_func_1FC03A78(&cpu);
        ASSERT_EQ(cpu.pc, 0xB0u);
        EXPECT_EQ(cpu.gpr[4], k_error);
        cpu.pc = cpu.gpr[31];
        DazeDUDE_func_1FC03A78(&cpu);  // no error either: wait
        EXPECT_EQ(cpu.pc, 0xBFC03B90u);
        EXPECT_EQ(cpu.gpr[5], 12u);
        EXPECT_EQ(psx_get_cycle_count() - c0, 32u + 32u + c.waited);
        EXPECT_EQ(psx_bios_kernel_is_stock(), c.stock);
    }
    // With an interrupt to deliver the wait lets no time pass, and the check at its head delivers it.
    install({{0x1FC00180u, 0, cd_read_irq_handler}});
    s_cd_irq_runs = 0;
    make_stock();
    psx_cycles_reset_for_boot();
    s_vblank_due = 5000;
    psx_write_word(0x1F801074u, 1u);
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    post_exception_cooldown_until = 0;
    psx_irq_raise(0, 0);
    cpu.gpr[2] = 0;
    cpu.gpr[5] = 0;
    cpu.pc = 0xBFC03C78u;  // the seek's error event not in either
    const u64 c0 = psx_get_cycle_count();
    DazeDUDE_func_1FC03A78(&cpu);
    EXPECT_EQ(cpu.pc, 0xBFC03B90u);
    EXPECT_EQ(psx_get_cycle_count() - c0, 32u) << "the entry's charge only";
    EXPECT_EQ(s_cd_irq_runs, 1u);
    i_mask = 0;
    // One changed word of the dispatcher is a patched kernel.
    make_stock();
    poke(0x2AA0 + 16, 0x8D4A0004u);
    EXPECT_FALSE(psx_bios_kernel_is_stock());
    make_stock();
    poke(0x49F8, 0xBFC05750u);
    EXPECT_FALSE(psx_bios_kernel_is_stock());
}

TEST_F(CdReadHost, EveryEntryChargesThirtyTwoScaledCycles) {
    g_psx_gcs_recip_q16 = 0x8000;
    g_psx_gcs_frac = 0;
    answer(0xA0, 0x78, {1});
    answer(0xA0, 0x7E, {1});
    answer(0xB0, 0x0B, {1, 1});
    const u64 c0 = psx_get_cycle_count();
    ASSERT_TRUE(run(1, 0));
    EXPECT_EQ(entries_, 5u);
    EXPECT_EQ(psx_get_cycle_count() - c0, 5u * 16);
    g_psx_gcs_recip_q16 = PSX_GCS_ONE;
}

}  // namespace
