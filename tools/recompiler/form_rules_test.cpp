// Form rules, case by case: snippets of testdata/forms.s translated at build time with every
// runtime service recorded (form_recorder.h), run, and their call sequences compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/hle/bios_backend.h"
#include "tools/recompiler/form_recorder.h"

// Declares the generated entry points: T_func_ with an address enters a function, and a _cont_
// suffix enters it at that label.
#define T(name) void T_func_##name(CPUState* cpu);
T(1FC00000) T(1FC00100) T(1FC00100_cont_BFC00110) T(1FC00100_cont_BFC00118) T(1FC00200) T(1FC00300)
T(1FC00400) T(1FC00500) T(1FC00600) T(1FC00700) T(1FC00800) T(1FC00900) T(1FC00900_cont_BFC00908)
T(1FC00900_cont_BFC00910) T(1FC00A00) T(1FC01000) T(1FC01010) T(1FC01020) T(00001000) T(00001000_cont_BFC02004)
T(00001100) T(00001100_cont_BFC02110) T(00001200) T(00001300) T(00002000) T(00002100) T(00002200) T(00002300)
T(1FC04000) T(1FC05000) T(1FC05010) T(1FC06000) T(1FC06000_cont_BFC0600C)
#undef T

extern const psx_bios_dispatch_entry t_dispatch_table[];
// Marks the end of the table for the binary search in run_table and for the table test's walk.
extern const u32 t_dispatch_table_count;

namespace {

using Events = std::vector<std::string>;

// Every case starts with an empty recorder and a zeroed CPU. A formrec::reset in the middle of a
// case leaves the registers alone, and several cases rely on values set before it.
class FormRules : public ::testing::Test {
protected:
    void SetUp() override {
        formrec::reset();
        formrec::init_cpu(&cpu);
    }
    // The events whose text starts with one of the prefixes.
    static Events only(std::initializer_list<const char*> prefixes) {
        return formrec::events_starting_with(prefixes);
    }
    // Keeps the order of charges, flushes and checks and drops the data events between them.
    static Events timing() { return only({"charge", "flush", "check"}); }

    CPUState cpu{};
    // The pc seen by the first check of a run; 0xFFFFFFFF means that no check has happened yet.
    u32 first_check_pc_ = 0;
};

// Thrown from g_on_check to get out of a generated loop that does not end by itself.
struct Escape {};

// Compares the complete event list of one block, so order counts as much as content: the charge
// for the whole block comes before its first effect, and the delay slot runs before the flush and
// the check of the jump target.
TEST_F(FormRules, RomBlockChargesOperandsAndStores) {
    cpu.gpr[4] = 0x100;
    cpu.gpr[5] = 5;
    cpu.gpr[29] = 0x1000;
    cpu.gpr[31] = 0x80001234u;
    formrec::poke_word(0x100, 0xCAFEBABEu);
    T_func_1FC00000(&cpu);
    const Events want = {
        "charge 57",  // 11 instructions x 5, one load x 2
        "alu 3C081234 12340000 00000000 00000000",
        "alu 35085678 12345678 12340000 00005678",
        "alu 2509FFF8 12345670 12345678 FFFFFFF8",  // ADDIU: sign-extended immediate, old rs
        "span32 00000100",
        "load 8C8A0000 00000100 CAFEBABE",
        "write32 00000104 CAFEBABE",
        "store AC8A0004 00000104 CAFEBABE (pc BFC00010)",
        "write8 00000108 12345678",                        // SB hands the bus the whole register...
        "store A0880008 00000108 12345678 (pc BFC00014)",  // ...and reports it
        "alu 00085900 23456780 12345678 00000004",
        "alu 01286007 00001234 12345678 12345670",         // SRAV: rt value, rs value
        "alu 2CADFFFE 00000001 00000005 FFFFFFFE",         // SLTIU reports the sign-extended immediate
        "alu 27BD0008 00001008 00001000 00000008",         // the delay slot
        "flush",
        "check 80001234",
        "flush",  // leaving at depth 0
    };
    EXPECT_EQ(formrec::g_events, want);
    EXPECT_EQ(cpu.pc, 0x80001234u);
    // The entry is recorded as a physical address, while pc and the labels use the 0xBFC00000
    // addresses.
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC00000u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    EXPECT_EQ(formrec::peek_word(0x104), 0xCAFEBABEu);
    // Memory keeps the low byte of 0x12345678 even though the bus saw the whole register.
    EXPECT_EQ(formrec::peek_byte(0x108), 0x78u);
}

// The loop compares v1 with a0 = 3 and increments v1 in the delay slot. The compares see 0, 1, 2
// and 3; the fourth ends the loop, but its delay slot still runs, so v1 finishes at 4. A compare
// made after the slot would end the loop one pass early.
TEST_F(FormRules, BranchComparesBeforeItsDelaySlotAndEveryEdgeChecks) {
    cpu.gpr[4] = 3;
    cpu.gpr[31] = 0x8000AAAAu;
    T_func_1FC00100(&cpu);
    const Events want = {
        "charge 10",                                                // 0xBFC00100, runs on into the loop
        "charge 10", "flush", "check BFC00108",                     // v1 = 0 -> 1
        "charge 10", "flush", "check BFC00108",                     // 1 -> 2
        "charge 10", "flush", "check BFC00108",                     // 2 -> 3
        "charge 10", "flush", "check BFC00110",                     // 3 = a0: not taken, v1 -> 4
        "charge 10", "flush", "check BFC00200",                     // JAL
        "flush",
    };
    // The first charge has no flush or check behind it because running on into the next block is
    // not a branch edge.
    EXPECT_EQ(timing(), want);
    EXPECT_EQ(cpu.gpr[3], 4u);
    EXPECT_EQ(cpu.gpr[6], 0xBFC00118u);   // the JAL's delay slot already sees ra
    EXPECT_EQ(cpu.gpr[31], 0xBFC00118u);
    EXPECT_EQ(cpu.pc, 0xBFC00200u);
}

TEST_F(FormRules, ResumeSwitchStubsAndBodies) {
    // A resume label enters its block; the word is cleared on the way in.
    cpu.pc = 0xBFC00110u;
    // Entry at the label skips the entry block and the loop, which leaves the JAL block's charge
    // as the only one.
    T_func_1FC00100(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC00200", "flush"}));
    EXPECT_EQ(cpu.pc, 0xBFC00200u);

    // Neither the function's own entry nor an unknown value is a resume point.
    for (u32 pc : {0xBFC00100u, 0x12345678u, 0x00000110u}) {
        formrec::reset();
        cpu.pc = pc;
        // With a0 = 0 the loop ends at its first compare, which keeps the run short.
        cpu.gpr[4] = 0;
        first_check_pc_ = 0xFFFFFFFFu;
        // Only the first check is kept, because later ones no longer find the marker value. The
        // callback captures the fixture and lives in a global until the next reset drops it.
        formrec::g_on_check = [this](CPUState* c, u32) {
            if (first_check_pc_ == 0xFFFFFFFFu) first_check_pc_ = c->pc;
        };
        T_func_1FC00100(&cpu);
        EXPECT_EQ(timing().front(), "charge 10") << std::hex << pc;
        // The first charge alone proves nothing, since the block at 0xBFC00110 also charges 10. A
        // second charge directly after it does: from that label a flush would come next.
        EXPECT_EQ(timing()[1], "charge 10") << std::hex << pc;  // the loop block after the entry block
        EXPECT_EQ(first_check_pc_, 0u) << "pc is cleared while the function runs";
    }

    // A stub is the parent entered with the label in pc.
    formrec::reset();
    // pc is 0 before the call, so the label can only come from the stub itself.
    cpu.pc = 0;
    T_func_1FC00100_cont_BFC00110(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC00200", "flush"}));
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC00100u);

    // A body stores its parent's entry, clears pc whatever it held and runs from its label.
    formrec::reset();
    // 0x55 is no label; a body that looked at pc would not reach the expected block.
    cpu.pc = 0x55u;
    cpu.gpr[25] = 0x80004444u;
    T_func_1FC00100_cont_BFC00118(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check 80004444", "flush"}));
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC00100u);
    EXPECT_EQ(cpu.pc, 0x80004444u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
}

// The dispatcher's part of a call: run whatever pc names until it leaves the table.
std::vector<u32> run_table(CPUState* cpu, u32 pc, int limit = 64) {
    std::vector<u32> keys;
    // The limit ends the walk after 64 steps when functions keep handing over to each other.
    while (limit-- > 0) {
        // Dropping the segment bits turns 0xBFC00100 into the key 0x1FC00100.
        const u32 key = pc & 0x1FFFFFFFu;
        const auto* end = t_dispatch_table + t_dispatch_table_count;
        // The binary search needs keys in ascending order, which
        // DispatchTableIsSortedAndKeyedByForm checks.
        const auto* it = std::lower_bound(t_dispatch_table, end, key,
                                          [](const psx_bios_dispatch_entry& e, u32 k) { return e.key < k; });
        // lower_bound gives the first key that is not smaller, so equality has to be tested
        // separately; an address between two entries leaves the table.
        if (it == end || it->key != key) break;
        keys.push_back(key);
        // Cleared before the call, so a function that sets no pc ends the walk below instead of
        // running again.
        cpu->pc = 0;
        it->fn(cpu);
        pc = cpu->pc;
        if (pc == 0) break;
    }
    return keys;
}

TEST_F(FormRules, CallAndReturnGoThroughTheDispatcher) {
    cpu.gpr[4] = 0;
    // This address has no table entry, so the walk stops there and leaves it in pc. The JAL
    // overwrites ra on the way, which shows that the caller's return address was kept elsewhere.
    cpu.gpr[31] = 0xDEAD0000u;
    const auto keys = run_table(&cpu, 0xBFC00100u);
    // The callee returns with pc = ra; the caller's continuation for that address resumes it.
    EXPECT_EQ(keys, (std::vector<u32>{0x1FC00100u, 0x1FC00200u, 0x1FC00118u}));
    EXPECT_EQ(cpu.pc, 0xDEAD0000u);
    EXPECT_EQ(cpu.gpr[2], 7u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
}

// The load at 0x102 is not word-aligned. The block's full charge is already made, no check
// follows, and both pc and the destination register keep their values.
TEST_F(FormRules, MisalignedAccessChargesTheBlockAndLeavesWithoutPc) {
    cpu.gpr[4] = 0x100;
    cpu.gpr[8] = 0x77;
    T_func_1FC00300(&cpu);
    EXPECT_EQ(formrec::g_events, (Events{"charge 22", "unaligned 00000102 BFC00300", "flush"}));
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.gpr[8], 0x77u);

    formrec::reset();
    cpu.gpr[4] = 0xFE;  // the load is aligned, the store is not
    T_func_1FC00300(&cpu);
    // No write event appears, so the misaligned store never reached the bus, and the reported pc
    // is one instruction further on than for the load.
    EXPECT_EQ(only({"charge", "unaligned", "write", "flush"}), (Events{"charge 22", "unaligned 000000FE BFC00304", "flush"}));
}

// One charge of 35 covers the block on both paths: neither the SYSCALL nor the BREAK splits it,
// and leaving early gives nothing back.
TEST_F(FormRules, SyscallContinuesOrLeavesAndBreakLeaves) {
    formrec::g_syscall_result = 0;
    T_func_1FC00400(&cpu);
    EXPECT_EQ(only({"charge", "syscall", "break", "flush", "check"}),
              (Events{"charge 35", "syscall 00000005 (pc BFC00404)", "break 01C00 BFC0040C", "flush"}));
    EXPECT_EQ(cpu.gpr[3], 9u);  // ran after the SYSCALL, stopped at the BREAK
    EXPECT_EQ(cpu.pc, 0u);

    formrec::reset();
    // The first run left 9 in v1, and the second has to show that v1 is not written, so the
    // registers are cleared as well.
    formrec::init_cpu(&cpu);
    formrec::g_syscall_result = 1;
    T_func_1FC00400(&cpu);
    EXPECT_EQ(only({"charge", "syscall", "break", "flush"}), (Events{"charge 35", "syscall 00000005 (pc BFC00404)", "flush"}));
    EXPECT_EQ(cpu.gpr[3], 0u);
    EXPECT_EQ(cpu.pc, 0xBFC00404u);  // as the service left it
}

TEST_F(FormRules, DivideMultiplyResultsAndLatencies) {
    struct Case {
        u32 a0, a1, a2, a3;
        u32 div_lo, div_hi, divu_lo, divu_hi, mult_hi, mult_lo;
    };
    // The first three rows cover divisions that C++ leaves undefined. INT_MIN / -1 gives INT_MIN
    // with remainder 0. Division by zero returns the dividend as remainder; the quotient is all
    // ones for 7 and 1 for -5. The last row is ordinary: -7 / 2 truncates to -3 with remainder -1,
    // and -7 * 2 = -14 fills the high word with sign bits.
    const Case cases[] = {
        {0x80000000u, 0xFFFFFFFFu, 7, 0, 0x80000000u, 0, 0xFFFFFFFFu, 7, 0, 0x80000000u},
        {0xFFFFFFFBu, 0, 0xFFFFFFFFu, 2, 1, 0xFFFFFFFBu, 0x7FFFFFFFu, 1, 0, 0},
        {7, 0, 0, 3, 0xFFFFFFFFu, 7, 0, 0, 0, 0},
        {0xFFFFFFF9u, 2, 9, 4, 0xFFFFFFFDu, 0xFFFFFFFFu, 2, 1, 0xFFFFFFFFu, 0xFFFFFFF2u},
    };
    for (const auto& c : cases) {
        formrec::reset();
        formrec::init_cpu(&cpu);
        cpu.gpr[4] = c.a0, cpu.gpr[5] = c.a1, cpu.gpr[6] = c.a2, cpu.gpr[7] = c.a3;
        T_func_1FC00500(&cpu);
        EXPECT_EQ(cpu.gpr[2], c.div_lo) << c.a0 << "/" << c.a1;
        EXPECT_EQ(cpu.gpr[3], c.div_hi) << c.a0 << "/" << c.a1;
        EXPECT_EQ(cpu.gpr[8], c.divu_lo) << c.a2 << "/" << c.a3;
        EXPECT_EQ(cpu.gpr[9], c.divu_hi) << c.a2 << "/" << c.a3;
        EXPECT_EQ(cpu.gpr[10], c.mult_hi) << c.a0 << "*" << c.a1;
        EXPECT_EQ(cpu.gpr[11], c.mult_lo) << c.a0 << "*" << c.a1;
    }
    // The reset in the loop leaves only the last row's events, hence the multiplier operand
    // FFFFFFF9. Both divisions set 37, the multiplication passes on the recorder's answer 9, and
    // reading the two result registers stalls twice per operation.
    EXPECT_EQ(only({"muldiv_set", "mult_latency", "stall"}),
              (Events{"muldiv_set 37", "stall", "stall", "muldiv_set 37", "stall", "stall", "mult_latency_s FFFFFFF9",
                      "muldiv_set 9", "stall", "stall"}));
}

// The first load, at 0x105, takes bytes 55 and 66 of the word at 0x104 into the upper half:
// 0x6655AAAA. The second, at 0x102, fills the lower half with 0x4433 from the word at 0x100. Both
// read the aligned word, so no unaligned event is allowed.
TEST_F(FormRules, UnalignedWordLoadsMergeTheAlignedWord) {
    formrec::poke_word(0x100, 0x44332211u);
    formrec::poke_word(0x104, 0x88776655u);
    cpu.gpr[4] = 0x100;
    cpu.gpr[8] = 0xAAAAAAAAu;
    T_func_1FC00600(&cpu);
    EXPECT_EQ(cpu.gpr[8], 0x66554433u);
    EXPECT_EQ(only({"charge", "span", "load", "unaligned"}),
              (Events{"charge 24", "span32 00000104", "load 88880005 00000105 6655AAAA", "span32 00000100",
                      "load 98880002 00000102 66554433"}));
}

// The charges 5 and 10 stand next to each other because running on into a label neither flushes
// nor checks. Running off the end at 0xBFC00714 does both and leaves with that address in pc.
TEST_F(FormRules, RunningOnIntoALabelMakesNoCheckRunningOffTheEndLeaves) {
    cpu.gpr[4] = 1;
    T_func_1FC00700(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC00708", "charge 5", "charge 10", "flush",
                                "check BFC00714", "flush"}));
    EXPECT_EQ(cpu.pc, 0xBFC00714u);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(cpu.gpr[3], 3u);
}

TEST_F(FormRules, SelfLoopStaysInTheFunction) {
    int checks = 0;
    formrec::g_on_check = [&](CPUState*, u32) {
        // The third check stops a loop that would otherwise run forever; by then three full rounds
        // are on record.
        if (++checks == 3) throw Escape{};
    };
    EXPECT_THROW(T_func_1FC00800(&cpu), Escape);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC00800", "charge 10", "flush", "check BFC00800",
                                "charge 10", "flush", "check BFC00800"}));
    // The loop goes back inside the function and never hands its own address to a dispatcher, so
    // pc is still 0.
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(FormRules, LinkRegistersAroundTheDelaySlot) {
    cpu.gpr[4] = 0xBFC00200u;
    T_func_1FC00900(&cpu);
    // 0xBFC00908 is the address after the JALR's delay slot. Register 13 receives it in that slot,
    // so the link has to be written before the slot runs.
    EXPECT_EQ(cpu.gpr[2], 0xBFC00908u);  // JALR rd: the delay slot sees the link
    EXPECT_EQ(cpu.gpr[13], 0xBFC00908u);
    EXPECT_EQ(cpu.pc, 0xBFC00200u);

    formrec::reset();
    T_func_1FC00900_cont_BFC00908(&cpu);  // a body: JAL whose delay slot writes ra
    // The JAL sits at 0xBFC00908, so its link is that address plus 8.
    EXPECT_EQ(cpu.gpr[31], 0xBFC00910u);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC00200", "flush"}));

    formrec::reset();
    cpu.gpr[25] = 0x1234;
    T_func_1FC00900_cont_BFC00910(&cpu);  // a stub
    EXPECT_EQ(cpu.pc, 0x1234u);
}

// Both functions fall off their end through a branch that is not taken. The form at 0x1FC01000
// flushes and checks once for the branch edge and once more for leaving; the form at 0x1FC04000
// does it once.
TEST_F(FormRules, FallOffBranchEdgeChecksTwiceOnlyWhereTheFormSaysSo) {
    cpu.gpr[4] = 1;
    T_func_1FC01000(&cpu);  // file-system form
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC01008", "flush", "check BFC01008", "flush"}));
    EXPECT_EQ(cpu.pc, 0xBFC01008u);

    formrec::reset();
    T_func_1FC04000(&cpu);  // library form
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC04008", "flush"}));
    EXPECT_EQ(cpu.pc, 0xBFC04008u);

    // Taken: back to the entry block inside the function.
    formrec::reset();
    cpu.gpr[4] = 0;
    // Changing a0 during the first check makes the second pass fall through, so the loop ends
    // after one round.
    formrec::g_on_check = [](CPUState* c, u32) { c->gpr[4] = 1; };
    T_func_1FC04000(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 10", "flush", "check BFC04000", "charge 10", "flush", "check BFC04008", "flush"}));
}

// 0x7FFFFFFF + 1 does not fit a signed word. The trap has to come before both the register write
// and the alu report, so v0 keeps 0x55 and no alu event appears.
TEST_F(FormRules, AddOverflowLeavesTheDestination) {
    for (const bool late : {false, true}) {
        formrec::reset();
        formrec::init_cpu(&cpu);
        cpu.gpr[2] = 0x55;
        cpu.gpr[4] = 0x7FFFFFFFu;
        cpu.gpr[5] = 1;
        late ? T_func_1FC05000(&cpu) : T_func_1FC01010(&cpu);
        EXPECT_EQ(cpu.gpr[2], 0x55u);
        // The late library form stores the instruction's address before the trap.
        EXPECT_EQ(only({"overflow", "alu", "flush"}),
                  (Events{late ? "overflow (pc BFC05000)" : "overflow (pc 00000000)", "flush"}));
    }
    formrec::reset();
    cpu.gpr[4] = 0xFFFFFFFFu;
    cpu.gpr[5] = 0x80000000u;  // -1 + INT_MIN overflows too
    T_func_1FC01010(&cpu);
    EXPECT_EQ(only({"overflow"}).size(), 1u);
    formrec::reset();
    // As signed numbers -1 + 2 = 1 fits, although the unsigned sum carries out of 32 bits; a carry
    // must not count as an overflow.
    cpu.gpr[4] = 0xFFFFFFFFu;
    cpu.gpr[5] = 2;
    T_func_1FC01010(&cpu);
    EXPECT_EQ(cpu.gpr[2], 1u);
}

// The two forms report the immediate 0xFFFE differently, as FFFFFFFE or as 0000FFFE, yet both
// compare with the sign-extended value: 0xFFFFFFFD is below 0xFFFFFFFE, so the result is 1 each
// time.
TEST_F(FormRules, SltiuHookOperandFollowsTheForm) {
    cpu.gpr[4] = 0xFFFFFFFDu;
    T_func_1FC01020(&cpu);
    EXPECT_EQ(only({"alu"}), (Events{"alu 2C82FFFE 00000001 FFFFFFFD FFFFFFFE"}));
    formrec::reset();
    T_func_1FC05010(&cpu);
    EXPECT_EQ(only({"alu"}), (Events{"alu 2C82FFFE 00000001 FFFFFFFD 0000FFFE"}));
    formrec::reset();
    cpu.gpr[4] = 0xFFFFFFFEu;  // the comparison itself uses the sign-extended immediate
    T_func_1FC05010(&cpu);
    EXPECT_EQ(cpu.gpr[2], 0u);
}

// The delay slot is also the start of a block. The form at 0x1000 charges that whole block, 6,
// when it runs as a slot; the form at 0x2000 charges 3 for the single instruction.
TEST_F(FormRules, DelaySlotThatStartsABlock) {
    formrec::poke_word(0x40, 1);
    cpu.gpr[5] = 0x40;
    cpu.gpr[31] = 0x2468;
    T_func_00001000(&cpu);  // low kernel: charged with the whole block that starts there
    EXPECT_EQ(timing(), (Events{"charge 1", "charge 6", "flush", "check 00002468", "flush"}));
    EXPECT_EQ(cpu.gpr[2], 1u);

    formrec::reset();
    // reset also empties guest memory, so the word has to be poked again, while the registers set
    // above carry over.
    formrec::poke_word(0x40, 1);
    T_func_00002000(&cpu);  // high kernel: charged as one instruction
    EXPECT_EQ(timing(), (Events{"charge 1", "charge 3", "flush", "check 00002468", "flush"}));

    // Kernel labels are the KSEG1 addresses of the ROM copy; a RAM address starts at the entry.
    formrec::reset();
    formrec::poke_word(0x40, 1);
    cpu.gpr[6] = 2;
    // 0xBFC02004 is the ROM label of the block that runs at 0x1004. The checks still report RAM
    // addresses such as 0x1014.
    cpu.pc = 0xBFC02004u;
    T_func_00001000(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 6", "flush", "check 00001014", "charge 2", "flush", "check 00002468", "flush"}));
    formrec::reset();
    formrec::poke_word(0x40, 1);
    // The RAM address is not accepted as a resume label, so the run begins with the entry block's
    // charge of 1 and not with 6.
    cpu.pc = 0x1004;
    T_func_00001000(&cpu);
    EXPECT_EQ(timing().front(), "charge 1");
    formrec::reset();
    formrec::poke_word(0x40, 1);
    T_func_00001000_cont_BFC02004(&cpu);
    EXPECT_EQ(timing().front(), "charge 6");
    EXPECT_EQ(g_psx_last_fn_entry, 0x1000u);
}

// The jump target is read from guest memory at 0x80. 0x111C is a label of this function, so after
// the check the run goes on inside it; 0x5000 is not, so the function leaves with that address in
// pc. Both ways flush and check first.
TEST_F(FormRules, JumpTableTargetsStayInside) {
    cpu.gpr[4] = 0x80;
    cpu.gpr[31] = 0x3000;
    formrec::poke_word(0x80, 0x111C);
    T_func_00001100(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 6", "flush", "check 0000111C", "charge 3", "flush", "check 00003000", "flush"}));
    EXPECT_EQ(cpu.gpr[2], 2u);

    formrec::reset();
    formrec::poke_word(0x80, 0x5000);
    T_func_00001100(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 6", "flush", "check 00005000", "flush"}));
    EXPECT_EQ(cpu.pc, 0x5000u);

    formrec::reset();
    // This body is entered without the jump; v0 ends at 1 here, against 2 at the other target, and
    // ra still holds the 0x3000 set above.
    T_func_00001100_cont_BFC02110(&cpu);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(cpu.pc, 0x3000u);
}

TEST_F(FormRules, PatchRangeGuards) {
    // Writes the two instruction words the guards expect: v0 = 1, then v0 = v0 + 1. An undisturbed
    // run therefore ends with v0 = 2.
    auto intact = [](u32 base) {
        formrec::poke_word(base, 0x24020001u);
        formrec::poke_word(base + 4, 0x24420001u);
    };
    cpu.gpr[31] = 0x3000;
    intact(0x1200);
    T_func_00001200(&cpu);
    // Both blocks in the range compare both words again before they run, so a patch made between
    // them would be noticed too.
    EXPECT_EQ(only({"charge", "read32", "flush", "check"}),
              (Events{"charge 1", "read32 00001200", "read32 00001204", "charge 1", "read32 00001200", "read32 00001204",
                      "charge 2", "flush", "check 00003000", "flush"}));
    EXPECT_EQ(cpu.gpr[2], 2u);

    // Low kernel: the block is charged, then the guard leaves at the block's address.
    formrec::reset();
    intact(0x1200);
    // Only the second word is changed, yet the first block already leaves, because its guard
    // covers the whole range. v0 staying 0 shows that no instruction of the range ran.
    formrec::poke_word(0x1204, 0);
    cpu.gpr[2] = 0;
    T_func_00001200(&cpu);
    EXPECT_EQ(only({"charge", "read32", "flush", "check"}),
              (Events{"charge 1", "read32 00001200", "read32 00001204", "flush", "check 00001200", "flush"}));
    EXPECT_EQ(cpu.pc, 0x1200u);
    EXPECT_EQ(cpu.gpr[2], 0u);

    // High kernel: the guard runs before the charge.
    formrec::reset();
    intact(0x2200);
    formrec::poke_word(0x2200, 0);
    T_func_00002200(&cpu);
    // The first word already differs, so the second is not read, and no charge is made.
    EXPECT_EQ(only({"charge", "read32", "flush", "check"}), (Events{"read32 00002200", "flush", "check 00002200", "flush"}));
    EXPECT_EQ(cpu.pc, 0x2200u);

    // A guarded block start is a resume case without a continuation of its own.
    formrec::reset();
    intact(0x2200);
    cpu.gpr[2] = 10;
    // Resuming at the second block skips the instruction that sets v0 to 1, so 10 becomes 11 and
    // not 2.
    cpu.pc = 0xBFC03204u;
    T_func_00002200(&cpu);
    EXPECT_EQ(cpu.gpr[2], 11u);
}

// The instruction after the load copies v0 into v1 and still has to see 5; the loaded 9 arrives
// afterwards. The events follow the same order: memory is read first, the copy is reported with 5,
// and the load is reported last.
TEST_F(FormRules, LoadDelaySiteKeepsTheOldValueForOneInstruction) {
    cpu.gpr[2] = 5;
    cpu.gpr[4] = 0x90;
    formrec::poke_word(0x90, 9);
    T_func_00002100(&cpu);
    EXPECT_EQ(cpu.gpr[3], 5u);
    EXPECT_EQ(cpu.gpr[2], 9u);
    EXPECT_EQ(only({"charge", "span", "alu", "load"}),
              (Events{"charge 6", "span32 00000090", "alu 00401821 00000005 00000005 00000000",
                      "load 8C820000 00000090 00000009"}));
}

TEST_F(FormRules, Cop0MovesAndRfe) {
    cpu.cop0[12] = 0x0000040Cu;
    cpu.gpr[26] = 0x80001000u;
    T_func_00002300(&cpu);
    EXPECT_EQ(cpu.gpr[2], 0x40Cu);
    // The move from cop0 leaves its destination v0 marked as a pending load, with no latency
    // attached.
    EXPECT_EQ(cpu.pending_load_reg, 2u);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
    // RFE copies bits 5 to 2 of the status register into bits 3 to 0: 0x0C becomes 0x03, and the
    // bits above stay as they were.
    EXPECT_EQ(cpu.cop0[12], 0x403u);
    EXPECT_EQ(formrec::g_events, (Events{"charge 3", "alu 40026000 0000040C 00000000 00000000", "rfe", "flush",
                                         "check 80001000", "flush"}));
}

// The function is named by its ROM address but runs at 0x80030000, so the store's pc, the link
// 0x8003000C and the call target 0x80030014 are RAM addresses. The recorded entry and the resume
// label stay ROM addresses.
TEST_F(FormRules, BootShellRunsInRamAndResumesByRomLabel) {
    cpu.gpr[4] = 0x200;
    cpu.gpr[31] = 0x80010000u;
    T_func_1FC06000(&cpu);
    EXPECT_EQ(only({"charge", "store", "check"}),
              (Events{"charge 3", "store AC9F0000 00000200 80010000 (pc 80030000)", "check 80030014"}));
    EXPECT_EQ(cpu.gpr[31], 0x8003000Cu);
    EXPECT_EQ(cpu.pc, 0x80030014u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC06000u);

    formrec::reset();
    cpu.gpr[25] = 0x80050000u;
    T_func_1FC06000_cont_BFC0600C(&cpu);
    EXPECT_EQ(timing(), (Events{"charge 2", "flush", "check 80050000", "flush"}));
}

// The service receives the ROM address and the dispatch key. For the kernel function these differ
// by more than the segment: 0xBFC02300 against 0x1300. No charge, flush or entry record is made
// around the call.
TEST_F(FormRules, UntranslatedEntriesOnlyCallUnknownDispatch) {
    T_func_1FC00A00(&cpu);
    T_func_00001300(&cpu);
    EXPECT_EQ(formrec::g_events, (Events{"unknown BFC00A00 1FC00A00", "unknown BFC02300 00001300"}));
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    EXPECT_EQ(g_psx_last_fn_entry, 0u);
}

TEST_F(FormRules, DispatchTableIsSortedAndKeyedByForm) {
    std::map<u32, PsxGeneratedFn> keys;
    for (u32 i = 0; i < t_dispatch_table_count; ++i) {
        if (i) {
            // The strict comparison also rules out equal keys, which the map below would hide by
            // overwriting.
            EXPECT_LT(t_dispatch_table[i - 1].key, t_dispatch_table[i].key);
        }
        EXPECT_EQ(t_dispatch_table[i].zero, 0u);
        keys[t_dispatch_table[i].key] = t_dispatch_table[i].fn;
    }
    EXPECT_EQ(keys.at(0x1004u), &T_func_00001000_cont_BFC02004);  // kernel: RAM address
    EXPECT_EQ(keys.at(0x1FC0600Cu), &T_func_1FC06000_cont_BFC0600C);  // shell: ROM address
    EXPECT_EQ(keys.at(0x1FC00118u), &T_func_1FC00100_cont_BFC00118);
    EXPECT_EQ(keys.at(0x1300u), &T_func_00001300);
    EXPECT_EQ(keys.count(0x2204u), 0u);  // guarded block starts have no key
}

}  // namespace
