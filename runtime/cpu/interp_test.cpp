// The interpreter step: instruction semantics, delay slots, the kernel load-delay slot, address
// errors, coprocessor moves and unsupported instructions.
#include <cstring>
#include <string>

#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/bus/irq.h"
#include "runtime/isa/mips_decode.h"

using namespace interp_test;

namespace {

struct AluCase {
    const char* name;
    u32 word;
    u32 t0_value;  // rs
    u32 t1_value;  // rt
    u32 reg;       // register checked (t1 for immediates, t2 otherwise; 0 = HI/LO only)
    u32 expect;
    bool hilo = false;
    u32 hi = 0, lo = 0;
};

constexpr u32 R(u32 funct) { return r_type(funct, t2, t0, t1); }
constexpr u32 SH(u32 funct, u32 sh) { return r_type(funct, t2, 0, t1, sh); }
constexpr u32 IM(u32 op, u32 imm) { return i_type(op, t1, t0, imm); }

const AluCase k_alu_cases[] = {
    {"ADD overflows without trap", R(0x20), 0x7FFFFFFF, 1, t2, 0x80000000},
    {"ADDU wraps", R(0x21), 0xFFFFFFFF, 2, t2, 1},
    {"SUB overflows without trap", R(0x22), 0x80000000, 1, t2, 0x7FFFFFFF},
    {"SUBU", R(0x23), 5, 7, t2, 0xFFFFFFFE},
    {"ADDI overflows without trap", IM(0x08, 1), 0x7FFFFFFF, 0, t1, 0x80000000},
    {"ADDIU sign-extends", IM(0x09, 0xFFFF), 0, 0, t1, 0xFFFFFFFF},
    {"SLT signed", R(0x2A), 0xFFFFFFFF, 1, t2, 1},
    {"SLTU unsigned", R(0x2B), 0xFFFFFFFF, 1, t2, 0},
    {"SLTI signed immediate", IM(0x0A, 0xFFFF), 0xFFFFFFFE, 0, t1, 1},
    {"SLTIU compares with the sign-extended immediate", IM(0x0B, 0xFFFF), 5, 0, t1, 1},
    {"ANDI zero-extends", IM(0x0C, 0xFFFF), 0xFFFFFFFF, 0, t1, 0xFFFF},
    {"ORI zero-extends", IM(0x0D, 0x8000), 0, 0, t1, 0x8000},
    {"XORI", IM(0x0E, 0x00FF), 0x0F0F, 0, t1, 0x0FF0},
    {"LUI", i_type(0x0F, t1, 0, 0x8001), 0, 0, t1, 0x80010000},
    {"SLL", SH(0x00, 4), 0, 0x12345678, t2, 0x23456780},
    {"SRL", SH(0x02, 31), 0, 0x80000000, t2, 1},
    {"SRA", SH(0x03, 31), 0, 0x80000000, t2, 0xFFFFFFFF},
    {"SLLV uses five bits", R(0x04), 33, 1, t2, 2},
    {"SRLV", R(0x06), 4, 0xF0, t2, 0x0F},
    {"SRAV", R(0x07), 36, 0x80000000, t2, 0xF8000000},
    {"AND", R(0x24), 0xFF00FF00, 0x0FF00FF0, t2, 0x0F000F00},
    {"OR", R(0x25), 0xFF000000, 0x000000FF, t2, 0xFF0000FF},
    {"XOR", R(0x26), 0xFFFF0000, 0xFF00FF00, t2, 0x00FFFF00},
    {"NOR", R(0x27), 0xFF000000, 0x000000FF, t2, 0x00FFFF00},
    {"write to r0 is dropped", r_type(0x21, 0, t0, t1), 1, 2, 0, 0},
    {"SPECIAL 0x01 is no operation", R(0x01), 1, 2, t2, 0x5555},
    {"MULT signed", R(0x18), static_cast<u32>(-3), 7, 0, 0, true, 0xFFFFFFFF, static_cast<u32>(-21)},
    {"MULTU", R(0x19), 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, true, 0xFFFFFFFE, 1},
    {"DIV by zero, positive", R(0x1A), 7, 0, 0, 0, true, 7, 0xFFFFFFFF},
    {"DIV by zero, negative", R(0x1A), static_cast<u32>(-7), 0, 0, 0, true, static_cast<u32>(-7), 1},
    {"DIV zero by zero", R(0x1A), 0, 0, 0, 0, true, 0, 0xFFFFFFFF},
    {"DIV 0x80000000 by -1", R(0x1A), 0x80000000, 0xFFFFFFFF, 0, 0, true, 0, 0x80000000},
    {"DIV truncates", R(0x1A), static_cast<u32>(-7), 2, 0, 0, true, static_cast<u32>(-1), static_cast<u32>(-3)},
    {"DIVU by zero", R(0x1B), 7, 0, 0, 0, true, 7, 0xFFFFFFFF},
    {"DIVU large", R(0x1B), 0x80000000, 0xFFFFFFFF, 0, 0, true, 0x80000000, 0},
};

class AluTable : public InterpTest, public ::testing::WithParamInterface<AluCase> {};

TEST_P(AluTable, Result) {
    const AluCase& c = GetParam();
    put(k_code, {c.word});
    cpu.gpr[t0] = c.t0_value;
    cpu.gpr[t1] = c.t1_value;
    cpu.gpr[t2] = 0x5555;
    u32 next = 0;
    EXPECT_EQ(step(k_code, &next), 0);
    EXPECT_EQ(next, k_code + 4);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.gpr[0], 0u);
    if (c.reg) {
        EXPECT_EQ(cpu.gpr[c.reg], c.expect) << c.name;
    }
    if (c.hilo) {
        EXPECT_EQ(cpu.hi, c.hi) << c.name;
        EXPECT_EQ(cpu.lo, c.lo) << c.name;
    }
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0u) << "no exception";
    EXPECT_EQ(g_unsupported_seen, 0u);
}

INSTANTIATE_TEST_SUITE_P(Instructions, AluTable, ::testing::ValuesIn(k_alu_cases),
                         [](const ::testing::TestParamInfo<AluCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                             return n;
                         });

TEST_F(InterpTest, MoveToAndFromHiLo) {
    put(k_code, {r_type(0x11, 0, t0, 0), r_type(0x13, 0, t1, 0), r_type(0x10, t2, 0, 0), mflo(t3)});
    cpu.gpr[t0] = 0x1111;
    cpu.gpr[t1] = 0x2222;
    for (u32 i = 0; i < 4; ++i) step(k_code + 4 * i);
    EXPECT_EQ(cpu.gpr[t2], 0x1111u);
    EXPECT_EQ(cpu.gpr[t3], 0x2222u);
}

TEST_F(InterpTest, LoadsAndStoresOfEveryWidth) {
    const u32 d = k_data;
    put(d, {0x8081F2F3u, 0x11223344u});
    cpu.gpr[s0] = d;
    put(k_code, {i_type(0x20, t0, s0, 0), i_type(0x24, t1, s0, 0), i_type(0x21, t2, s0, 2), i_type(0x25, t3, s0, 2),
                 lw(v0, 4, s0), i_type(0x28, t1, s0, 8), i_type(0x29, t2, s0, 10), sw(v0, 12, s0)});
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(step(k_code + 4 * i), 0);
    EXPECT_EQ(cpu.gpr[t0], 0xFFFFFFF3u);  // LB sign-extends
    EXPECT_EQ(cpu.gpr[t1], 0xF3u);        // LBU
    EXPECT_EQ(cpu.gpr[t2], 0xFFFF8081u);  // LH sign-extends
    EXPECT_EQ(cpu.gpr[t3], 0x8081u);      // LHU
    EXPECT_EQ(cpu.gpr[v0], 0x11223344u);
    EXPECT_EQ(word(d + 8), 0x808100F3u);  // SB at +8, SH at +10
    EXPECT_EQ(word(d + 12), 0x11223344u);
    EXPECT_EQ(g_debug_last_store_pc, k_code + 28);
}

// LWL/LWR at every offset read the unaligned word; SWL/SWR write it.
TEST_F(InterpTest, UnalignedWordPairs) {
    const u32 d = k_data;
    put(d, {0x33221100u, 0x77665544u, 0xBBAA9988u});
    for (u32 off = 0; off < 4; ++off) {
        cpu.gpr[s0] = d + off;
        cpu.gpr[t0] = 0xDEADBEEF;
        put(k_code, {lwr(t0, 0, s0), lwl(t0, 3, s0)});
        step(k_code);
        step(k_code + 4);
        u32 expect = 0;
        for (u32 k = 0; k < 4; ++k) expect |= ((off + k) * 0x11u & 0xFF) << (8 * k);
        EXPECT_EQ(cpu.gpr[t0], expect) << "offset " << off;
    }
    for (u32 off = 0; off < 4; ++off) {
        put(d + 16, {0, 0});
        cpu.gpr[s0] = d + 16 + off;
        cpu.gpr[t0] = 0xA1B2C3D4u;
        put(k_code, {i_type(0x2E, t0, s0, 0), i_type(0x2A, t0, s0, 3)});  // SWR, SWL
        step(k_code);
        step(k_code + 4);
        u8 bytes[8];
        for (u32 k = 0; k < 8; ++k) bytes[k] = static_cast<u8>(psx_read_byte(d + 16 + k));
        for (u32 k = 0; k < 8; ++k) {
            u8 want = (k >= off && k < off + 4) ? static_cast<u8>(0xA1B2C3D4u >> (8 * (k - off))) : 0;
            EXPECT_EQ(bytes[k], want) << "offset " << off << " byte " << k;
        }
    }
}

// The kernel's load-delay slot: the next instruction sees the old value, the one after the new.
TEST_F(InterpTest, KernelLoadDelaySlotIsVisible) {
    for (const u32 base : {k_kernel_code, 0xBFC00000u}) {
        reset_machine();
        put(k_data, {0x1234});
        cpu.gpr[s0] = k_data;
        cpu.gpr[v0] = 7;
        const u32 code[] = {lw(v0, 0, s0), addu(t0, v0, zero), addu(t1, v0, zero)};
        if (base == k_kernel_code) {
            put(base, {code[0], code[1], code[2]});
            for (u32 i = 0; i < 3; ++i) step(base + 4 * i);
        } else {
            // ROM code: execute the words directly.
            u32 next;
            for (u32 i = 0; i < 3; ++i) exec_one_fetched(&cpu, base + 4 * i, code[i], &next);
        }
        EXPECT_EQ(cpu.gpr[t0], 7u) << std::hex << base;
        EXPECT_EQ(cpu.gpr[t1], 0x1234u) << std::hex << base;
        EXPECT_FALSE(dirty_ram_ld_delay_pending());
    }
}

// The same in a run of kernel-area code: the fast step leaves such loads to the full step, so the
// delay slot stays visible there too.
TEST_F(InterpTest, KernelLoadDelaySlotIsVisibleInARun) {
    for (int fast = 0; fast < 2; ++fast) {
        SCOPED_TRACE(fast ? "fast step" : "full step");
        reset_machine();
        interp_allow_fast_step_for_tests(fast != 0);
        put(k_data, {0x1234});
        put(k_kernel_code, {lw(v0, 0, s0), addu(t0, v0, zero), addu(t1, v0, zero), break0});
        cpu.gpr[s0] = k_data;
        cpu.gpr[v0] = 7;
        run(k_kernel_code, k_kernel_code + 12);
        EXPECT_EQ(cpu.pc, k_kernel_code + 12);
        EXPECT_EQ(cpu.gpr[t0], 7u);
        EXPECT_EQ(cpu.gpr[t1], 0x1234u);
    }
    interp_allow_fast_step_for_tests(true);
}

TEST_F(InterpTest, GameRamLoadIsVisibleAtOnce) {
    put(k_data, {0x1234});
    put(k_code, {lw(v0, 0, s0), addu(t0, v0, zero)});
    cpu.gpr[s0] = k_data;
    cpu.gpr[v0] = 7;
    step(k_code);
    step(k_code + 4);
    EXPECT_EQ(cpu.gpr[t0], 0x1234u);
}

TEST_F(InterpTest, KernelLoadOfTheSameValueLeavesNothingPending) {
    put(k_data, {7});
    put(k_kernel_code, {lw(v0, 0, s0)});
    cpu.gpr[s0] = k_data;
    cpu.gpr[v0] = 7;
    step(k_kernel_code);
    EXPECT_FALSE(dirty_ram_ld_delay_pending());
}

// LW then LWL of the same register in the kernel: the merge sees the loaded word.
TEST_F(InterpTest, KernelLwThenLwlMergesTheLoadedValue) {
    put(k_data, {0xAABBCCDDu, 0x44332211u});
    put(k_kernel_code, {lw(v0, 0, s0), lwl(v0, 5, s0)});
    cpu.gpr[s0] = k_data;
    cpu.gpr[v0] = 0;
    step(k_kernel_code);
    step(k_kernel_code + 4);
    EXPECT_EQ(dirty_ram_ld_delay_flush(cpu.gpr), v0);
    // LWL at offset 1 of the second word: its two low bytes land in the top of v0.
    EXPECT_EQ(cpu.gpr[v0], 0x2211CCDDu);
    // The same pair in game RAM.
    reset_machine();
    put(k_data, {0xAABBCCDDu, 0x44332211u});
    put(k_code, {lw(v0, 0, s0), lwl(v0, 5, s0)});
    cpu.gpr[s0] = k_data;
    step(k_code);
    step(k_code + 4);
    EXPECT_EQ(cpu.gpr[v0], 0x2211CCDDu);
}

TEST_F(InterpTest, LoadDelayFlushAndSaveRestore) {
    put(k_data, {0x55});
    put(k_kernel_code, {lw(v0, 0, s0)});
    cpu.gpr[s0] = k_data;
    step(k_kernel_code);
    psx_ld_delay_slot saved{};
    dirty_ram_ld_delay_save(&saved);
    EXPECT_EQ(saved.armed, 1u);
    EXPECT_EQ(saved.target, v0);
    EXPECT_EQ(cpu.gpr[v0], 0u);
    dirty_ram_ld_delay_discard();
    EXPECT_EQ(dirty_ram_ld_delay_flush(cpu.gpr), 0u);
    dirty_ram_ld_delay_restore(&saved);
    EXPECT_EQ(dirty_ram_ld_delay_flush(cpu.gpr), v0);
    EXPECT_EQ(cpu.gpr[v0], 0x55u);
}

struct AdErrCase {
    const char* name;
    u32 word;
    u32 address;  // value of s0
    u32 code;     // CAUSE exception code bits
};

TEST_F(InterpTest, AddressErrorsWithAndWithoutBev) {
    const AdErrCase cases[] = {
        {"LH odd", lh(t0, 1, s0), k_data, 0x10},
        {"LW misaligned", lw(t0, 2, s0), k_data, 0x10},
        {"SH odd", i_type(0x29, t0, s0, 3), k_data, 0x14},
        {"SW misaligned", sw(t0, 1, s0), k_data, 0x14},
        {"JR misaligned", jr(s0), k_data + 2, 0x10},
        {"JALR misaligned", jalr(ra, s0), k_data + 1, 0x10},
    };
    for (bool bev : {false, true}) {
        for (const AdErrCase& c : cases) {
            reset_machine();
            put(k_code, {c.word});
            cpu.gpr[s0] = c.address;
            cpu.gpr[t0] = 0x99;
            cpu.cop0[PSX_COP0_SR] = (bev ? 0x00400000u : 0) | 0x5;  // KUc/IEc set
            cpu.cop0[PSX_COP0_CAUSE] = 0x80000000u;                   // a stale BD bit
            EXPECT_EQ(step(k_code), 1) << c.name;
            const u32 bad = (c.word >> 26) == 0 ? c.address : c.address + mips_simm(c.word);
            EXPECT_EQ(cpu.cop0[8], bad) << c.name;
            EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code) << c.name;
            EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], c.code) << c.name;
            EXPECT_EQ(cpu.cop0[PSX_COP0_SR], (bev ? 0x00400000u : 0) | 0x14u) << c.name;
            EXPECT_EQ(cpu.pc, bev ? 0xBFC00180u : 0x80000080u) << c.name;
            EXPECT_EQ(cpu.gpr[t0], 0x99u) << c.name;
            EXPECT_EQ(word(k_data), 0u) << c.name;
        }
    }
}

TEST_F(InterpTest, BranchReadsItsOperandsBeforeTheDelaySlot) {
    // bne t0, zero, +2 with a delay slot that clears t0: still taken.
    put(k_code, {bne(t0, zero, 2), addu(t0, zero, zero), nop, nop});
    cpu.gpr[t0] = 1;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, k_code + 12);
    EXPECT_EQ(cpu.gpr[t0], 0u);
    // Not taken: continues after the delay slot.
    put(k_code, {beq(t0, t1, 5), nop});
    cpu.gpr[t1] = 3;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, k_code + 8);
}

TEST_F(InterpTest, LinkingBranchesSetRaEvenWhenNotTaken) {
    put(k_code, {i_type(0x01, 0x10, t0, 4), nop});  // BLTZAL t0
    cpu.gpr[t0] = 5;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, k_code + 8);
    EXPECT_EQ(cpu.gpr[ra], k_code + 8);
    put(k_code, {i_type(0x01, 0x11, t0, 4), nop});  // BGEZAL t0, taken
    cpu.gpr[ra] = 0;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, k_code + 20);
    EXPECT_EQ(cpu.gpr[ra], k_code + 8);
}

TEST_F(InterpTest, JumpsTakeTheirSegmentFromTheDelaySlot) {
    put(k_code, {j(0x00123450), nop});
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, 0x80123450u);
}

TEST_F(InterpTest, BranchInDelaySlotIsReportedAndOuterTargetWins) {
    put(k_code, {beq(zero, zero, 3), bne(zero, zero, 7), nop, nop});
    const u64 aborts = g_dirty_ram_aborts;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, k_code + 16);
    EXPECT_EQ(g_dirty_ram_aborts, aborts + 1);
    EXPECT_STREQ(g_unsupported_reason, "control-transfer in delay slot");
    EXPECT_EQ(g_unsupported_pc, k_code + 4);
    EXPECT_EQ(g_unsupported_insn, bne(zero, zero, 7));
}

// Run in dirty RAM, where the fast step takes the branch: a branch in its delay slot is still
// found and reported, with the outer target winning, as the full step does.
TEST_F(InterpTest, BranchInADelaySlotOfARunIsReportedByTheFastStepToo) {
    for (int fast = 0; fast < 2; ++fast) {
        SCOPED_TRACE(fast ? "fast step" : "full step");
        reset_machine();
        interp_allow_fast_step_for_tests(fast != 0);
        put(k_code, {addiu(t1, t1, 1), beq(zero, zero, 3), j(k_code + 0x100), nop, nop, addiu(t2, t2, 1), break0});
        const u64 aborts = g_dirty_ram_aborts;
        run(k_code, k_code + 24);
        EXPECT_EQ(cpu.pc, k_code + 24);
        EXPECT_EQ(cpu.gpr[t1], 1u);
        EXPECT_EQ(cpu.gpr[t2], 1u);
        EXPECT_EQ(g_dirty_ram_aborts, aborts + 1);
        EXPECT_STREQ(g_unsupported_reason, "control-transfer in delay slot");
        EXPECT_EQ(g_unsupported_pc, k_code + 8);
    }
    interp_allow_fast_step_for_tests(true);
}

TEST_F(InterpTest, AddressErrorInDelaySlotTakesPriorityOverTheBranch) {
    put(k_code, {beq(zero, zero, 3), lw(t0, 1, s0), nop, nop});
    cpu.gpr[s0] = k_data;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code + 4);
}

TEST_F(InterpTest, DelaySlotCountsAsAnInterpretedInstruction) {
    put(k_code, {beq(zero, zero, 3), addiu(t0, zero, 9)});
    const u64 before = g_dirty_ram_insns_run;
    step(k_code);
    EXPECT_EQ(g_dirty_ram_insns_run, before + 1);
    EXPECT_EQ(cpu.gpr[t0], 9u);
}

TEST_F(InterpTest, Cop0MovesAndCauseWriteMask) {
    put(k_code, {mtc0(t0, PSX_COP0_CAUSE), mfc0(t1, PSX_COP0_CAUSE), mtc0(t0, PSX_COP0_EPC), mfc0(t2, PSX_COP0_EPC)});
    cpu.gpr[t0] = 0xFFFFFFFFu;
    cpu.cop0[PSX_COP0_CAUSE] = 0x00000400u;  // a hardware line pending
    for (u32 i = 0; i < 4; ++i) step(k_code + 4 * i);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x00000700u);  // only the software bits were written
    EXPECT_EQ(cpu.gpr[t1], 0x00000700u);
    EXPECT_EQ(cpu.gpr[t2], 0xFFFFFFFFu);
    // MFC0 hands its register to the load-delay model with no latency.
    EXPECT_EQ(cpu.pending_load_reg, t2);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
}

// A software interrupt enabled by MTC0 is delivered before the next instruction; the handler
// (interpreted from RAM) acknowledges it and returns to the instruction after the MTC0.
TEST_F(InterpTest, MtcToCauseDeliversTheSoftwareInterruptAtOnce) {
    constexpr u32 handler = 0x80100800u;
    put(0x80000080u, {lui(26, 0x8010), addiu(26, 26, 0x0800)});
    put(handler, {mfc0(26, PSX_COP0_EPC), mtc0(zero, PSX_COP0_CAUSE), jr(26), rfe});
    put(k_code, {mtc0(t0, PSX_COP0_CAUSE)});
    cpu.gpr[t0] = 0x100;
    cpu.cop0[PSX_COP0_SR] = 0x101;  // IEc and IM bit 8
    const u64 delivered = g_irq_deliver_count;
    u32 next = 0;
    EXPECT_EQ(step(k_code, &next), 0);
    EXPECT_EQ(next, k_code + 4);
    EXPECT_EQ(g_irq_deliver_count, delivered + 1);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code + 4);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x37Cu, 0u) << "acknowledged, exception code 0";
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x101u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_dirty_safe_resume_pc, 0u);
}

// A loop of plain RAM stores keeps the quick interrupt check's answer from one branch to the next;
// a store to I_MASK that enables a pending line must end that, so the line is delivered at the
// very next taken branch, by the fast step as by the full step.
TEST_F(InterpTest, InterruptEnabledByAStoreInAStoringLoopIsTakenAtTheNextBranch) {
    constexpr u32 handler = 0x80100800u;
    for (int fast = 0; fast < 2; ++fast) {
        SCOPED_TRACE(fast ? "fast step" : "full step");
        reset_machine();
        psx_exceptions_reset(false);  // no cooldown left from the run before
        interp_allow_fast_step_for_tests(fast != 0);
        put(0x80000080u, {lui(26, 0x8010), addiu(26, 26, 0x0800), jr(26), nop});
        // Records the iteration, acknowledges the line and returns.
        put(handler, {lui(26, 0x8012), sw(t1, 4, 26), lui(27, 0x1F80), sw(zero, 0x1070, 27),
                      mfc0(26, PSX_COP0_EPC), jr(26), rfe});
        put(k_code, {addiu(t1, t1, 1), sw(t1, 0, t2), bne(t1, t3, -3), nop,  // five plain iterations
                     sw(t0, 0, a0),                                            // I_MASK = 1
                     addiu(t1, t1, 1), sw(t1, 0, t2), bne(t1, s0, -3), nop, break0});
        cpu.gpr[t0] = 1;
        cpu.gpr[t2] = k_data;
        cpu.gpr[t3] = 5;
        cpu.gpr[s0] = 20;
        cpu.gpr[a0] = 0x1F801074u;
        cpu.cop0[PSX_COP0_SR] = 0x401;  // IEc and IM bit 10
        i_stat = 1;
        i_mask = 0;
        const u64 delivered = g_irq_deliver_count;
        run(k_code, k_code + 36);
        EXPECT_EQ(cpu.pc, k_code + 36);
        EXPECT_EQ(g_irq_deliver_count, delivered + 1);
        EXPECT_EQ(word(k_data + 4), 6u) << "delivered at the first branch after the store";
        EXPECT_EQ(word(k_data), 20u);
        EXPECT_EQ(i_stat, 0u);
    }
    interp_allow_fast_step_for_tests(true);
    i_mask = 0;
}

TEST_F(InterpTest, RfePopsTheStatusStack) {
    put(k_code, {rfe});
    cpu.cop0[PSX_COP0_SR] = 0x00400000u | 0x3C;  // BEV, stack KUo/IEo/KUp/IEp set
    g_rfe_escape_pending = 0;
    EXPECT_EQ(step(k_code), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x00400000u | 0x3Fu);
    EXPECT_EQ(g_rfe_escape_pending, 1u);
    g_rfe_escape_pending = 0;
}

// What the interpreter cannot run: a REGIMM form with no branch of its own.
TEST_F(InterpTest, UnsupportedInstructionsExecuteNothing) {
    put(k_code, {i_type(0x01, 0x02, t0, 4)});
    cpu.gpr[t0] = 0x77;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(g_unsupported_seen, 1u);
    EXPECT_STREQ(g_unsupported_reason, "REGIMM rt");
    EXPECT_EQ(g_unsupported_pc, k_code);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.gpr[t0], 0x77u);
}

// Coprocessor words without a coprocessor behind them, and words of no instruction: the
// console's exception, or nothing at all (R3000A exception codes: 10 reserved instruction, 11
// coprocessor unusable with the coprocessor's number in CAUSE bits 28-29).
struct CopWordCase {
    const char* name;
    u32 word;
    u32 sr;
    int code;  // -1: no exception, the instruction does nothing
    u32 cop;
};
const CopWordCase k_cop_word_cases[] = {
    {"COP0 TLBR in kernel mode", 0x42000001u, 0x00000000u, -1, 0},
    {"COP0 rs 1 in kernel mode", 0x40200000u, 0x00000000u, -1, 0},
    {"MFC0 in user mode without CU0", 0x40096000u, 0x00000002u, 11, 0},
    {"MFC0 in user mode with CU0", 0x40096000u, 0x10000002u, -1, 0},
    {"COP1 without CU1", 0x44000000u, 0x00000000u, 11, 1},
    {"COP1 with CU1", 0x44000000u, 0x20000000u, -1, 1},
    {"COP2 rs 1 with CU2", 0x48200000u, 0x40000000u, -1, 2},
    {"MFC2 without CU2", 0x48094800u, 0x00000000u, 11, 2},
    {"LWC2 without CU2", 0xC9000000u, 0x00000000u, 11, 2},
    {"COP3 without CU3", 0x4C000000u, 0x00000000u, 11, 3},
    {"LWC0 in kernel mode without CU0", i_type(0x30, t0, s0, 0), 0x00000000u, 11, 0},
    {"SWC3 with CU3", i_type(0x3B, t0, s0, 0), 0x80000000u, -1, 3},
    {"reserved primary opcode 0x3F", 0xFC000000u, 0x40000000u, 10, 0},
    {"reserved primary opcode 0x14", 0x50000000u, 0x40000000u, 10, 0},
};

TEST_F(InterpTest, CoprocessorAndReservedWordsAsTheConsole) {
    for (const CopWordCase& c : k_cop_word_cases) {
        SCOPED_TRACE(c.name);
        reset_machine();
        put(k_code, {c.word});
        cpu.cop0[PSX_COP0_SR] = c.sr;
        cpu.cop0[PSX_COP0_CAUSE] = 0x80000000u | (3u << 28);  // a stale BD and CE
        cpu.gpr[t0] = 0x77;
        u32 next = 0;
        const int res = step(k_code, &next);
        EXPECT_EQ(g_unsupported_seen, 0u);
        EXPECT_EQ(cpu.gpr[t0], 0x77u);
        if (c.code < 0) {
            EXPECT_EQ(res, 0);
            EXPECT_EQ(next, k_code + 4);
            EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c.sr);
            continue;
        }
        EXPECT_EQ(res, 1);
        EXPECT_EQ(cpu.pc, 0x80000080u);
        EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code);
        EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], (static_cast<u32>(c.code) << 2) | (c.code == 11 ? c.cop << 28 : 0u));
        EXPECT_EQ(cpu.cop0[PSX_COP0_SR], (c.sr & ~0x3Fu) | ((c.sr << 2) & 0x3Cu));
    }
}

// In a branch's delay slot the exception names the branch and sets CAUSE's BD; the branch does
// not go on to its target. With BEV set the vector is the ROM's.
TEST_F(InterpTest, CoprocessorUnusableInADelaySlotNamesTheBranch) {
    put(k_code, {beq(zero, zero, 8), 0x4C000000u});
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    EXPECT_EQ(step(k_code), 1);
    EXPECT_EQ(cpu.pc, 0xBFC00180u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x80000000u | (3u << 28) | (11u << 2));
}

// A GTE command's documented cycles, from its instruction to the instruction that reads its
// result: MFC2 right after it waits for the rest, as do CFC2, MTC2 and CTC2, the other transfers
// of the GTE's registers; an instruction that touches none waits for nothing (GTE command timing table:
// RTPS 15, NCLIP 8, OP 6, DPCS 8, INTPL 8, MVMVA 8, NCDS 19, CDP 13, NCDT 44, NCCS 17, CC 11,
// NCS 14, NCT 30, SQR 5, DCPL 8, DPCT 17, AVSZ3 5, AVSZ4 5, RTPT 23, GPF 5, GPL 5, NCCT 39).
TEST_F(InterpTest, GteCommandsTakeTheirDocumentedCycles) {
    struct Command {
        const char* name;
        u32 word;
        u64 cycles;
    };
    const Command commands[] = {
        {"RTPS", 0x4A180001u, 15}, {"NCLIP", 0x4B400006u, 8},  {"OP", 0x4B70000Cu, 6},   {"DPCS", 0x4A780010u, 8},
        {"INTPL", 0x4A980011u, 8}, {"MVMVA", 0x4A400012u, 8},  {"NCDS", 0x4AE80013u, 19}, {"CDP", 0x4B280014u, 13},
        {"NCDT", 0x4AF80016u, 44}, {"NCCS", 0x4B08001Bu, 17},  {"CC", 0x4B18001Cu, 11},   {"NCS", 0x4AC8001Eu, 14},
        {"NCT", 0x4AD80020u, 30},  {"SQR", 0x4AA80428u, 5},    {"DCPL", 0x4A680029u, 8},  {"DPCT", 0x4AF8002Au, 17},
        {"AVSZ3", 0x4B58002Du, 5}, {"AVSZ4", 0x4B68002Eu, 5},  {"RTPT", 0x4A280030u, 23}, {"GPF", 0x4B90003Du, 5},
        {"GPL", 0x4BA0003Eu, 5},   {"NCCT", 0x4B98003Fu, 39},
    };
    struct Reader {
        const char* name;
        u32 word;
        bool waits;
    };
    const Reader readers[] = {
        {"MFC2", 0x48084800u, true},  // mfc2 t0, IR1
        {"CFC2", 0x48480000u | (31u << 11), true},  // cfc2 t0, FLAG
        {"MTC2", 0x48884800u, true},  // mtc2 t0, IR1
        {"CTC2", 0x48C80000u | (26u << 11), true},  // ctc2 t0, H
        {"NOP", nop, false},
    };
    for (const Command& c : commands)
        for (const Reader& r : readers) {
            SCOPED_TRACE(std::string(c.name) + " then " + r.name);
            reset_machine();
            cpu.gte_ready_cycle = 0;
            put(k_code, {c.word, r.word});
            const u64 before = psx_get_cycle_count();
            EXPECT_EQ(step(k_code), 0);
            EXPECT_EQ(step(k_code + 4), 0);
            EXPECT_EQ(psx_get_cycle_count() - before, r.waits ? c.cycles : 2u);
            // A move from the GTE is a load to the load-delay model: its register is the one
            // pending, the next instruction its delay slot.
            if (r.word >> 21 == 0x240u || r.word >> 21 == 0x242u) {
                EXPECT_EQ(cpu.pending_load_reg, t0);
            }
        }
    // LWC2 and SWC2 wait as well, before their memory access, whose cost comes on top: against
    // the same transfer after a NOP, the command's cycles less the NOP's and the transfer's own.
    const u32 memory_transfers[] = {0xC9290000u /* lwc2 IR1, 0(t1) */, 0xE9290000u /* swc2 IR1, 0(t1) */};
    auto cycles_of = [&](u32 first, u32 second) {
        reset_machine();
        cpu.gte_ready_cycle = 0;
        cpu.gpr[t1] = k_data;
        put(k_code, {first, second});
        const u64 before = psx_get_cycle_count();
        step(k_code);
        step(k_code + 4);
        return psx_get_cycle_count() - before;
    };
    for (const Command& c : commands)
        for (const u32 transfer : memory_transfers) {
            SCOPED_TRACE(std::string(c.name) + (transfer >> 26 == 0x32u ? " then LWC2" : " then SWC2"));
            EXPECT_EQ(cycles_of(c.word, transfer), cycles_of(nop, transfer) + c.cycles - 2);
        }
}

TEST_F(InterpTest, Cop2MovesReachTheGte) {
    // MTC2 to VXY0 and back, CTC2 to H and back, and NCLIP of a screen triangle.
    put(k_code, {0x48800000u | (t0 << 16) | (0 << 11),    // mtc2 t0, $0
                 0x48000000u | (t1 << 16) | (0 << 11),    // mfc2 t1, $0
                 0x48C00000u | (t2 << 16) | (26 << 11),   // ctc2 t2, $26 (H)
                 0x48400000u | (t3 << 16) | (26 << 11),   // cfc2 t3, $26
                 0x48800000u | (a0 << 16) | (12 << 11),   // SXY0
                 0x48800000u | (a1 << 16) | (13 << 11),   // SXY1
                 0x48800000u | (a2 << 16) | (14 << 11),   // SXY2
                 0x4A000000u | 0x1400006u,                // NCLIP
                 0x48000000u | (v0 << 16) | (24 << 11)}); // mfc2 v0, MAC0
    cpu.gpr[t0] = 0x00320064u;
    cpu.gpr[t2] = 1000;
    cpu.gpr[a0] = 0;
    cpu.gpr[a1] = 10;
    cpu.gpr[a2] = 10u << 16;
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(step(k_code + 4 * i), 0);
    EXPECT_EQ(cpu.gpr[t1], 0x00320064u);
    EXPECT_EQ(cpu.gpr[t3], 1000u);
    EXPECT_EQ(cpu.gpr[v0], 100u);
}

TEST_F(InterpTest, Lwc2AndSwc2MoveWordsThroughMemory) {
    put(k_data, {0x00140028u});
    put(k_code, {i_type(0x32, 0, s0, 0), i_type(0x3A, 0, s0, 8)});  // lwc2 $0, 0(s0); swc2 $0, 8(s0)
    cpu.gpr[s0] = k_data;
    step(k_code);
    step(k_code + 4);
    EXPECT_EQ(word(k_data + 8), 0x00140028u);
    EXPECT_EQ(g_debug_last_store_pc, k_code + 4);
}

TEST_F(InterpTest, ExecutedWordsAreMarkedInTheBitmaps) {
    put(k_code, {nop, nop});
    step(k_code + 4);
    const u32 p = k_code & 0x1FFFFFFF;
    EXPECT_TRUE(g_dirty_ram_exec_pc_bitmap[p >> 5] & (1u << (((p + 4) >> 2) & 7)));
    EXPECT_FALSE(g_dirty_ram_exec_pc_bitmap[p >> 5] & (1u << ((p >> 2) & 7)));
    EXPECT_TRUE(g_dirty_ram_exec_page_bitmap[p >> 15] & (1u << ((p >> 12) & 7)));
}

TEST_F(InterpTest, DecodableWords) {
    EXPECT_FALSE(dirty_ram_word_looks_decodable(0xFFFFFFFFu));
    EXPECT_FALSE(dirty_ram_word_looks_decodable(0xFFFFFFFDu));
    EXPECT_TRUE(dirty_ram_word_looks_decodable(nop));
    EXPECT_TRUE(dirty_ram_word_looks_decodable(lw(t0, 0, s0)));
    EXPECT_TRUE(dirty_ram_word_looks_decodable(i_type(0x30, 0, 0, 0)));   // LWC0 looks like code
    EXPECT_FALSE(dirty_ram_word_looks_decodable(r_type(0x01, 0, 0, 0)));  // SPECIAL 0x01
    EXPECT_FALSE(dirty_ram_word_looks_decodable(r_type(0x05, 0, 0, 0)));
    EXPECT_FALSE(dirty_ram_word_looks_decodable(i_type(0x01, 2, 0, 0)));
    EXPECT_FALSE(dirty_ram_word_looks_decodable(0x44000000u));  // COP1
}

// Every instruction except the timed loads charges one cycle; a load's shadow absorbs it.
// Blocks chained across branches: a chain that reaches a block whose first instruction needs its
// fast step (a scratchpad load) hands that very instruction to the fast step, and the loop leaves
// what the full step leaves. (With the load-delay model off: the load's latency would leave the
// blocks' plans unusable here.)
TEST_F(InterpTest, ChainedBlockThatStopsAtOnceHandsItsFirstInstructionOn) {
    const i32 saved_delay = g_psx_load_delay;
    g_psx_load_delay = 0;
    u32 regs[2][32];
    u64 cycles[2];
    for (int blocks = 0; blocks < 2; ++blocks) {
        SCOPED_TRACE(blocks ? "blocks" : "full step");
        reset_machine();
        interp_allow_fast_step_for_tests(blocks != 0);
        put(k_code, {lw(v0, 0, a0), addiu(t1, t1, 1), j(k_code + 16), addu(v1, v1, v0),  // starts with the load
                     addiu(s1, s1, 3), bne(t1, t3, -6), nop, break0});                     // branches back to it
        dirty_ram_mark_executable_range(k_code & g_psx_ram_mask, 32);
        psx_write_word(0x1F800000u, 7);
        cpu.gpr[a0] = 0x1F800000u;
        cpu.gpr[t3] = 10;
        run(k_code, k_code + 28);
        EXPECT_EQ(cpu.pc, k_code + 28);
        EXPECT_EQ(cpu.gpr[t1], 10u);
        EXPECT_EQ(cpu.gpr[v1], 70u);
        EXPECT_EQ(cpu.gpr[s1], 30u);
        std::memcpy(regs[blocks], cpu.gpr, sizeof cpu.gpr);
        cycles[blocks] = psx_get_cycle_count();
    }
    interp_allow_fast_step_for_tests(true);
    g_psx_load_delay = saved_delay;
    EXPECT_EQ(0, std::memcmp(regs[0], regs[1], sizeof regs[0]));
    EXPECT_EQ(cycles[0], cycles[1]);
}

TEST_F(InterpTest, EachInstructionChargesOneCycle) {
    put(k_code, {nop, addu(t0, t1, t2), ori(t0, t0, 1)});
    for (u32 i = 0; i < 3; ++i) step(k_code + 4 * i);
    EXPECT_EQ(psx_get_cycle_count(), 3u);
    // A load's remaining latency is consumed instead of charging.
    cpu.load_countdown_reg = t3;
    cpu.load_latency[t3] = 2;
    step(k_code);
    EXPECT_EQ(psx_get_cycle_count(), 3u);
    EXPECT_EQ(cpu.load_latency[t3], 1u);
    // An instruction that reads the register ends the shadow.
    put(k_code + 12, {addu(t0, t3, zero)});
    step(k_code + 12);
    EXPECT_EQ(psx_get_cycle_count(), 3u);
    EXPECT_EQ(cpu.load_latency[t3], 0u);
    step(k_code);
    EXPECT_EQ(psx_get_cycle_count(), 4u);
}

}  // namespace
