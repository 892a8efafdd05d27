// Generated code and the interpreter make the same precision-layer calls: a routine that moves
// precise values through registers, memory, the scratchpad and the GTE leaves the same shadows
// whether it runs interpreted or translated.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/gte/pgxp.h"

// Both runs start from the same reset state, one calling the translated function directly and the
// other stepping the same code through the dirty-RAM dispatcher from guest RAM. Each ends in a
// snapshot of shadows and plain register values, and the tests compare the two snapshots. The
// layer's switches and guest memory are global, so every run has to go through the fixture's reset
// first.
void M_func_00010000(CPUState* cpu);  // the routine, translated at build time

namespace {

constexpr u32 k_entry = 0x80010000u;
// 0xA4 bytes are 41 instruction words.
constexpr u32 k_size = 0xA4;
// Goes into register 31 before each run, so arriving here is what marks the routine as finished.
constexpr u32 k_return = 0x80000F00u;
constexpr u32 k_buffer = 0x80100000u;
constexpr u32 k_scratch = 0x1F800100u;

struct Shadow {
    // Here x and y are 16.16 fixed point: 1.0 is 65536.
    u32 live, value, flags, z;
    i32 x, y;
    bool operator==(const Shadow&) const = default;
};

struct Snapshot {
    std::vector<Shadow> cpu, gte, memory;
    // The 32 general registers, then HI at index 32 and LO at 33.
    u32 v_regs[34];
};

Shadow read(u32 space, u32 key) {
    Shadow s{};
    EXPECT_EQ(pgxp_debug_shadow(space, key, &s.live, &s.value, &s.flags, &s.x, &s.y, &s.z), 1);
    return s;
}

Snapshot snapshot(const CPUState& cpu) {
    Snapshot s;
    // Register 0 is skipped, so element i belongs to key i + 1; a mismatch reported as "register
    // 3" is key 4.
    for (u32 r = 1; r < 34; ++r) s.cpu.push_back(read(1, r));
    for (u32 r = 0; r < 32; ++r) s.gte.push_back(read(2, r));
    for (u32 w = 0; w < 8; ++w) s.memory.push_back(read(0, k_buffer + 4 * w));
    // These follow the eight buffer words, so the first scratchpad word is memory[8].
    for (u32 w = 0; w < 4; ++w) s.memory.push_back(read(0, k_scratch + 4 * w));
    std::memcpy(s.v_regs, cpu.gpr, sizeof cpu.gpr);
    s.v_regs[32] = cpu.hi;
    s.v_regs[33] = cpu.lo;
    return s;
}

class PgxpTranslation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        memory_init(HALCYNE_BIOS_IMAGE_FILE);
        psx_cycles_reset_for_boot();
        std::ifstream in(HALCYNE_PGXP_MOVES_IMAGE, std::ios::binary);
        const std::vector<u8> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fatal failure leaves this function, so a short image never reaches the copy that would
        // read past its end.
        ASSERT_GE(code.size(), k_size);
        std::memcpy(memory_get_ram_ptr() + (k_entry & 0x1FFFFFu), code.data(), k_size);
        dirty_ram_reset_for_boot();
        dirty_ram_mark_executable_range(k_entry & 0x1FFFFFu, k_size);
        psx_icache_reset();
    }

    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
    }
    void TearDown() override {
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
    }

    // A fresh context, buffers and shadows.
    void reset() {
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.pending_load_reg = PSX_NO_LOAD_REG;
        cpu_.cop0[PSX_COP0_SR] = 0x40000000u;  // CU2, as the BIOS's reset leaves it: the GTE usable
        cpu_.read_word = psx_read_word;
        cpu_.write_word = psx_write_word;
        cpu_.read_half = psx_read_half;
        cpu_.write_half = psx_write_half;
        cpu_.read_byte = psx_read_byte;
        cpu_.write_byte = psx_write_byte;
        for (u32 w = 0; w < 8; ++w) psx_write_word(k_buffer + 4 * w, 0);
        for (u32 w = 0; w < 4; ++w) psx_write_word(k_scratch + 4 * w, 0);
        cpu_.gpr[4] = k_buffer;
        cpu_.gpr[5] = k_scratch;
        cpu_.gpr[29] = 0x801FFF00u;
        cpu_.gpr[31] = k_return;
        // This global lies outside the CPU state, so the memset above does not reset it for the
        // next run.
        g_psx_cyc_bb_defer = 0;
        // Comes after the clearing writes, so that no shadow they might leave is carried into the
        // run.
        pgxp_invalidate_all();
    }

    Snapshot run_generated() {
        reset();
        M_func_00010000(&cpu_);
        EXPECT_EQ(cpu_.pc, k_return);
        return snapshot(cpu_);
    }

    Snapshot run_interpreted() {
        reset();
        dirty_ram_ld_delay_discard();
        cpu_.pc = k_entry;
        while (cpu_.pc != 0 && cpu_.pc != k_return) {
            const u32 pc = cpu_.pc;
            // With pc cleared first, a dispatch that sets no new pc ends the loop instead of
            // repeating the same address; the check after the loop then fails.
            cpu_.pc = 0;
            if (!dirty_ram_dispatch(&cpu_, pc, k_return)) break;
        }
        EXPECT_EQ(cpu_.pc, k_return);
        return snapshot(cpu_);
    }

    CPUState cpu_{};
};

TEST_F(PgxpTranslation, InterpretedAndGeneratedRunsLeaveTheSameShadows) {
    const Snapshot gen = run_generated();
    const Snapshot itp = run_interpreted();
    EXPECT_EQ(std::memcmp(gen.v_regs, itp.v_regs, sizeof gen.v_regs), 0);
    auto compare = [](const char* what, const std::vector<Shadow>& a, const std::vector<Shadow>& b) {
        // A size mismatch leaves only this lambda; the other comparisons still run.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i], b[i]) << what << " " << i << ": generated live " << a[i].live << " flags " << a[i].flags
                                  << " x " << a[i].x << " y " << a[i].y << ", interpreted live " << b[i].live
                                  << " flags " << b[i].flags << " x " << b[i].x << " y " << b[i].y;
        }
    };
    compare("register", gen.cpu, itp.cpu);
    compare("GTE register", gen.gte, itp.gte);
    compare("memory word", gen.memory, itp.memory);

    // The routine really carried fractions: 7 / 3 stored by SH keeps 2.333 in its low half.
    const Shadow& w0 = itp.memory[0];
    EXPECT_EQ(w0.live, 1u);
    EXPECT_EQ(w0.flags & PGXP_FLAG_X, PGXP_FLAG_X);
    // 7 / 3 * 65536 is 152917.33, which the cast truncates to 152917.
    EXPECT_EQ(w0.x, static_cast<i32>(7.0 / 3.0 * 65536.0));
    // 2.333 + 16 moved through SW, LW, ADDIU and SW into the scratchpad.
    const Shadow& s0 = itp.memory[8];
    EXPECT_EQ(s0.flags & 0x03u, 0x03u);
    // 152917 + 16 * 65536 = 1201493, between 1179648 and 1245184.
    EXPECT_GT(s0.x, 18 << 16);
    EXPECT_LT(s0.x, 19 << 16);
    // SXY2 and SXYP alike after the MTC2 and through SWC2/LWC2 into SXY0.
    EXPECT_EQ(itp.gte[12].x, itp.gte[14].x);
    // Without this, two equal but invalid x values would satisfy the comparison above.
    EXPECT_NE(itp.gte[14].flags & PGXP_FLAG_X, 0u);
}

TEST_F(PgxpTranslation, AnInactiveLayerLeavesNoShadows) {
    // SetUp has switched the layer on; CPU mode stays set, so this switch alone must keep shadows
    // from appearing.
    pgxp_set_enabled(0);
    const Snapshot itp = run_interpreted();
    const Snapshot gen = run_generated();
    for (const Snapshot* s : {&itp, &gen})
        for (const Shadow& m : s->memory) EXPECT_EQ(m.live, 0u);
    EXPECT_EQ(std::memcmp(gen.v_regs, itp.v_regs, sizeof gen.v_regs), 0);
}

}  // namespace
