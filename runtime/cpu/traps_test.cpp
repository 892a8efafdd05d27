/*
 * Checks where psx_unknown_dispatch leaves the guest pc for each kind of address, and what the
 * fatal traps write to psx_crash.txt. Stub cases poke instruction words into guest memory and call
 * the resolver directly, while the fail-fast and survive cases go through psx_dispatch. Tests that
 * need the resolver to return on a failed match set the environment variable and then reset the
 * cached switches. Calls that halt run under EXPECT_HALTS_IN with a directory per test, and the
 * crash file is read from there afterwards.
 */
#include <gtest/gtest.h>

#include "runtime/cpu/test/core_test_fixture.h"

using namespace psx_test;

namespace {

class TrapsTest : public CoreTest {};

// The stub decoder: each case is the words at the address, the registers that matter, and pc.
TEST_F(TrapsTest, UnknownDispatchFollowsUntranslatedStubs) {
    // Words beyond the list are poked as 0, and reg 0 means that no register is set.
    struct Case {
        const char* what;
        u32 addr;
        std::vector<u32> words;
        u32 reg;
        u32 reg_value;
        u32 want_pc;
    };
    const Case cases[] = {
        {"J takes the segment from the stub's own address", 0xA0, {0x08000328u, 0, 0}, 0, 0, 0x00000CA0u},
        {"J from KSEG0", 0x800000A0u, {0x08000328u, 0, 0}, 0, 0, 0x80000CA0u},
        {"JR of a register", 0x1000, {0x03E00008u, 0, 0}, 31, 0x80012340u, 0x80012340u},
        {"ADDIU r,zero,imm; JR r", 0x1000, {0x240A1234u, 0x01400008u, 0}, 0, 0, 0x1234u},
        {"LUI/ADDIU/JR sign-extends lo", 0x1000, {0x3C088006u, 0x25088000u, 0x01000008u}, 0, 0, 0x80058000u},
        {"LUI/ORI/JR does not", 0x1000, {0x3C088006u, 0x35088000u, 0x01000008u}, 0, 0, 0x80068000u},
        {"table form", 0x1000,
         {0x3C088000u, 0x25082000u, 0x00094880u, 0x01094020u, 0x8D080000u, 0x00000000u, 0x01000008u},
         9, 2, 0x8000ABCDu},
    };
    // Poked at the physical address but read by the stub through 0x80002008, which is the same
    // RAM: 0x80002000 + 4 * 2.
    poke(0x2008, 0x8000ABCDu);  // table at 0x80002000, entry 2
    for (const Case& c : cases) {
        // Cases share address 0x1000, so eight words are rewritten each time; the table form reads
        // up to the seventh, at addr + 24.
        for (u32 i = 0; i < 8; ++i) poke(c.addr + 4 * i, i < c.words.size() ? c.words[i] : 0);
        std::memset(cpu.gpr, 0, sizeof cpu.gpr);
        if (c.reg) cpu.gpr[c.reg] = c.reg_value;
        cpu.pc = 0;
        psx_unknown_dispatch(&cpu, c.addr, c.addr & 0x1FFFFFFFu);
        EXPECT_EQ(cpu.pc, c.want_pc) << c.what;
    }
}

TEST_F(TrapsTest, AddiuStubSetsTheDelaySlotRegister) {
    poke(0x1000, 0x240A00C0u);  // addiu t2,zero,0xC0
    poke(0x1004, 0x01400008u);  // jr t2
    poke(0x1008, 0x2409003Fu);  // addiu t1,zero,0x3F (delay slot)
    psx_unknown_dispatch(&cpu, 0x1000, 0x1000);
    EXPECT_EQ(cpu.pc, 0xC0u);
    // The resolver jumps without running the delay slot, so it has to set r9 itself.
    EXPECT_EQ(cpu.gpr[9], 0x3Fu);
}

TEST_F(TrapsTest, JrOfAnotherRegisterIsNoMatch) {
    // With fail-fast on, the failed match would halt instead of returning. The reset comes after
    // setenv because the switch is cached.
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    psx_core_reset_switches();
    poke(0x1000, 0x3C088006u);
    poke(0x1004, 0x25088000u);
    poke(0x1008, 0x01200008u);  // jr t1, not t0
    cpu.pc = 0x1234;
    psx_unknown_dispatch(&cpu, 0x1000, 0x1000);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);
}

TEST_F(TrapsTest, QuietEndsAndTheSentinel) {
    cpu.pc = 5;
    psx_unknown_dispatch(&cpu, 0, 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);

    // Cleared because the call above left 4, which would hide whether the silent stop stores a
    // reason.
    g_pc0_reason = 0;
    cpu.pc = 5;
    psx_unknown_dispatch(&cpu, 0x80000E10u, 0xE10);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 0u) << "the silent stop gives no reason";

    // Outside a handler, a pending asynchronous resume continues there.
    g_async_rfe_resume_pc = 0x80045678u;
    // The counters are globals that other tests may have raised, so only the difference is
    // checked.
    const u64 fires = g_async_rfe_fire_count;
    const u64 reach = g_sentinel_reach_traps;
    psx_unknown_dispatch(&cpu, PSX_EXCEPTION_SENTINEL, PSX_EXCEPTION_SENTINEL & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0x80045678u);
    EXPECT_EQ(g_async_rfe_fire_count, fires + 1);
    EXPECT_EQ(g_sentinel_reach_traps, reach + 1);
    EXPECT_EQ(g_sentinel_reach_async, 0x80045678u);
}

TEST_F(TrapsTest, SurviveAndLogClearsPcAndEndsTheOutermostDispatch) {
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    psx_core_reset_switches();
    install({});
    cpu.pc = 0;
    // A zero word has op 0 but function 0, not the 8 of JR, so no form matches.
    psx_dispatch(&cpu, 0x80077000u);  // nothing there: words are 0 (no stub pattern)
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);
    EXPECT_EQ(g_psx_dispatch_depth, 0u);
}

TEST_F(TrapsTest, FailFastWritesTheCrashFileAndHalts) {
    auto dir = crash_dir("failfast");
    install({});
    EXPECT_HALTS_IN(dir, psx_dispatch(&cpu, 0x80077000u), "FAIL-FAST unknown dispatch: addr=0x80077000");
    const std::string text = read_file(dir / "psx_crash.txt");
    EXPECT_NE(text.find("FAIL-FAST unknown dispatch: addr=0x80077000 phys=0x00077000"), std::string::npos);
    // Finding the last words of the message shows that it fits its 640-byte buffer uncut.
    EXPECT_NE(text.find("PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n"), std::string::npos);
}

TEST_F(TrapsTest, MisalignedTargetReportScansRamForBothForms) {
    auto dir = crash_dir("misaligned");
    // One word of each form, so each scan has its own hit: 0x80051232 with its low two bits
    // cleared is 0x80051230.
    poke(0x3000, 0x80051232u);
    poke(0x3010, 0x80051230u);
    EXPECT_HALTS_IN(dir, psx_unknown_dispatch(&cpu, 0x80051232u, 0x51232u), "DISPATCH FATAL");
    const std::string text = read_file(dir / "psx_crash.txt");
    EXPECT_EQ(text.rfind("DISPATCH FATAL: misaligned target 0x80051232\n  aligned form: 0x80051230\n", 0), 0u);
    EXPECT_NE(text.find("RAM scan for 0x80051232:\n    RAM[0x80003000] = 0x80051232\n"), std::string::npos);
    EXPECT_NE(text.find("RAM scan for 0x80051230:\n    RAM[0x80003010] = 0x80051230\n"), std::string::npos);
}

TEST_F(TrapsTest, FatalTrapsWriteOneLineAndHalt) {
    auto dir = crash_dir("traps");
    EXPECT_HALTS_IN(dir, psx_break(&cpu, 0x1F, 0x80012340u), "BREAK");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "BREAK @ PC=0x80012340, code=0x0001F\n");
    cpu.pc = 0xBFC01234u;
    EXPECT_HALTS_IN(dir, psx_arith_overflow(&cpu), "OVERFLOW");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "OVERFLOW @ PC=0xBFC01234\n");
    poke(0x800DFEE0u, 0x11111111u);
    cpu.gpr[16] = 0x5A5A;
    // The hit number comes from a static counter, so the #1 below holds only for the first call in
    // the process that runs it.
    EXPECT_HALTS_IN(dir, psx_unaligned_access(&cpu, 0x80010002u, 0xBFC00400u), "ADEL");
    const std::string adel = read_file(dir / "psx_crash.txt");
    EXPECT_EQ(adel.rfind("ADEL: addr=0x80010002 PC=0xBFC00400 ra=0x00000000 v0=0x00000000 a0=0x00000000 "
                         "t9=0x00000000 (hit #1)\n  Callback table at 0x800DFEE0: [0]=0x11111111 [1]=0x00000000",
                         0),
              0u);
    EXPECT_NE(adel.find("\n  Mask=0x00000000 s0=0x00005A5A s1=0x00000000 s2=0x00000000\n"), std::string::npos);
}

}  // namespace
