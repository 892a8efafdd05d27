// The BIOS image's reset vector, set-up, boot main and exit routines, translated with every
// runtime service recorded (prefix R_), run against the recorder's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/recompiler/form_recorder.h"

// Runs generated translations of BIOS routines and checks them by what they leave in registers and
// recorder memory and by the order and number of recorded events. Tests either call one generated
// function directly, for an exact event list, or start a chain in run(), which looks up each pc in
// the functions() table and calls the match. Control passes between routines through cpu->pc: a
// generated function leaves the next address there, and an address outside the table goes to a
// lambda that logs or checks the call and returns through ra. Endless guest loops are left by
// throwing an int from the recorder's check hook.
#define R(name) void R_func_##name(CPUState* cpu);
R(1FC00000) R(1FC00084) R(1FC00144) R(1FC0019C) R(1FC001AC)
R(1FC00084_cont_BFC000B8) R(1FC00084_cont_BFC000CC) R(1FC00084_cont_BFC000E4) R(1FC00084_cont_BFC000E8)
R(1FC00084_cont_BFC000F0) R(1FC00084_cont_BFC000FC) R(1FC00084_cont_BFC00118) R(1FC00084_cont_BFC00120)
R(1FC00084_cont_BFC00134) R(1FC00084_cont_BFC0013C)
R(1FC00144_cont_BFC00178) R(1FC00144_cont_BFC00180) R(1FC00144_cont_BFC00190)
R(1FC001AC_cont_BFC002A8) R(1FC001AC_cont_BFC00314) R(1FC001AC_cont_BFC00330) R(1FC001AC_cont_BFC00348)
R(1FC001AC_cont_BFC00358) R(1FC001AC_cont_BFC00380) R(1FC001AC_cont_BFC00394)
R(1FC02554) R(1FC02554_cont_BFC0258C) R(1FC02DD8) R(1FC02FB8_cont_BFC02FE0)
#undef R

// The sector read's table slot belongs to the runtime's host version; in this test program it is
// the translation itself.
void psx_lle_R_func_1FC03A78(CPUState* cpu);
void R_func_1FC03A78(CPUState* cpu) { psx_lle_R_func_1FC03A78(cpu); }

namespace {

using Events = std::vector<std::string>;

// Keys are physical addresses, so run() strips the segment bits before the lookup: a pc of
// 0xBFC000B8 finds the row 0x1FC000B8. Resume points have rows beside the entries, because a
// stubbed call comes back to the middle of its caller. Routines that tests call directly, such as
// 1FC02554, have no row.
const std::map<u32, PsxGeneratedFn>& functions() {
    static const std::map<u32, PsxGeneratedFn> m = {
        {0x1FC00000, R_func_1FC00000}, {0x1FC00084, R_func_1FC00084}, {0x1FC00144, R_func_1FC00144},
        {0x1FC0019C, R_func_1FC0019C}, {0x1FC001AC, R_func_1FC001AC},
        {0x1FC000B8, R_func_1FC00084_cont_BFC000B8}, {0x1FC000CC, R_func_1FC00084_cont_BFC000CC},
        {0x1FC000E4, R_func_1FC00084_cont_BFC000E4}, {0x1FC000E8, R_func_1FC00084_cont_BFC000E8},
        {0x1FC000F0, R_func_1FC00084_cont_BFC000F0}, {0x1FC000FC, R_func_1FC00084_cont_BFC000FC},
        {0x1FC00118, R_func_1FC00084_cont_BFC00118}, {0x1FC00120, R_func_1FC00084_cont_BFC00120},
        {0x1FC00134, R_func_1FC00084_cont_BFC00134}, {0x1FC0013C, R_func_1FC00084_cont_BFC0013C},
        {0x1FC00178, R_func_1FC00144_cont_BFC00178}, {0x1FC00180, R_func_1FC00144_cont_BFC00180},
        {0x1FC00190, R_func_1FC00144_cont_BFC00190}, {0x1FC002A8, R_func_1FC001AC_cont_BFC002A8},
        {0x1FC00314, R_func_1FC001AC_cont_BFC00314}, {0x1FC00330, R_func_1FC001AC_cont_BFC00330},
        {0x1FC00348, R_func_1FC001AC_cont_BFC00348}, {0x1FC00358, R_func_1FC001AC_cont_BFC00358},
        {0x1FC00380, R_func_1FC001AC_cont_BFC00380}, {0x1FC00394, R_func_1FC001AC_cont_BFC00394},
    };
    return m;
}

// Runs from pc through the generated functions. Addresses without a function are handed to
// `other`, which stands in for the routines of the rest of the image; it returns false to stop.
void run(CPUState* cpu, u32 pc, const std::function<bool(CPUState*, u32)>& other, int limit = 20000) {
    // The limit counts every round, stubbed calls included, and running out of it ends the run
    // without a failure; tests therefore check afterwards how far the guest got.
    while (pc != 0 && limit-- > 0) {
        auto it = functions().find(pc & 0x1FFFFFFFu);
        if (it == functions().end()) {
            if (!other(cpu, pc)) return;
            // The callback has to move cpu->pc on, usually to ra; otherwise the same address is
            // handed to it again until the limit is used up.
            pc = cpu->pc;
            continue;
        }
        // Cleared first so that a function which sets no next address ends the loop, instead of
        // being entered again through a stale pc.
        cpu->pc = 0;
        it->second(cpu);
        pc = cpu->pc;
    }
}

class BiosForms : public ::testing::Test {
protected:
    void SetUp() override {
        formrec::reset();
        formrec::init_cpu(&cpu);
    }
    // Matches the whole event text, so counting "charge 10" does not pick up "charge-inline 10".
    static size_t count(const std::string& e) { return std::count(formrec::g_events.begin(), formrec::g_events.end(), e); }
    // Keeps the events that begin with "write", in recorded order. The "store" events that
    // accompany them are left out, so each memory write appears once.
    static Events writes() {
        Events out;
        for (const auto& e : formrec::g_events)
            if (e.rfind("write", 0) == 0) out.push_back(e);
        return out;
    }
    CPUState cpu{};
};

// Pins the full event order of one block: a single charge ahead of the instructions, then each
// instruction's effects. An alu event lists the instruction word, its result and the two inputs:
// 3508243F ORs 00130000 with 0000243F and gives 0013243F. The closing jump only leaves its target
// in pc, with a check between two flushes.
TEST_F(BiosForms, ResetVector) {
    R_func_1FC00000(&cpu);
    const Events want = {
        "charge 150",
        "alu 3C080013 00130000 00000000 00000000",
        "alu 3508243F 0013243F 00130000 0000243F",
        "alu 3C011F80 1F800000 00000000 00000000",
        "write32 1F801010 0013243F",
        "store AC281010 1F801010 0013243F (pc BFC0000C)",
        "alu 24080B88 00000B88 00000000 00000B88",
        "alu 3C011F80 1F800000 00000000 00000000",
        "write32 1F801060 00000B88",
        "store AC281060 1F801060 00000B88 (pc BFC0001C)",
        "flush",
        "check BFC001AC",
        "flush",
    };
    EXPECT_EQ(formrec::g_events, want);
    EXPECT_EQ(cpu.pc, 0xBFC001ACu);
}

TEST_F(BiosForms, SetUpCopiesTheKernelClearsItsDataAndCallsTheStartRoutine) {
    // The ROM's kernel words and RAM garbage where the kernel data goes.
    for (u32 i = 0; i < 0x46A0; i += 4) formrec::poke_word(0x1FC1E4D4 + i, 0x5A000000u + i);
    for (u32 a = 0x4BA0; a < 0xB15C; a += 4) formrec::poke_word(a, 0xFFFFFFFFu);
    // Registers and the listed cop0 registers start out nonzero, so the zeros expected later can
    // only come from the guest code's own clearing.
    for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x1000 + r;
    for (u32 r : {3u, 5u, 6u, 7u, 9u, 11u, 12u, 13u}) cpu.cop0[r] = 0xEEEE;
    bool flush_seen = false, started = false;
    // The chain starts at the reset vector, which leads to 0xBFC001AC. The flush stub returns to
    // ra, 0xBFC002A8, which has a row, so the set-up goes on; the next address without a row must
    // be the start routine, where the run stops before any of it executes.
    run(&cpu, 0xBFC00000u, [&](CPUState* c, u32 pc) {
        if (pc == 0xBFC057F0u) {  // the cache flush is entered with every register but ra cleared
            for (u32 r = 1; r < 31; ++r) EXPECT_EQ(c->gpr[r], 0u) << "register " << r;
            EXPECT_EQ(c->gpr[31], 0xBFC002A8u);
            flush_seen = true;
            c->pc = c->gpr[31];
            return true;
        }
        EXPECT_EQ(pc, 0xBFC0912Cu);
        started = true;
        return false;
    });
    ASSERT_TRUE(flush_seen);
    ASSERT_TRUE(started);
    // The copy covers 0x46A0 bytes from 0x500, so it ends at 0x4BA0, exactly where the cleared
    // range begins. ASSERT stops at the first wrong word instead of reporting thousands.
    for (u32 i = 0; i < 0x46A0; i += 4) ASSERT_EQ(formrec::peek_word(0x500 + i), 0x5A000000u + i) << i;
    for (u32 a = 0x4BA0; a < 0xB15C; a += 4) ASSERT_EQ(formrec::peek_word(a), 0u) << a;
    EXPECT_EQ(formrec::peek_word(0xB15C), 0u);
    EXPECT_EQ(formrec::peek_word(0x60), 2u);
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(cpu.gpr[30], 0x801FFF00u);
    EXPECT_EQ(cpu.gpr[31], 0xBFC00380u);
    for (u32 r : {3u, 5u, 6u, 7u, 9u, 11u, 13u}) EXPECT_EQ(cpu.cop0[r], 0u) << r;
    EXPECT_EQ(cpu.cop0[12], 0x40000000u);
    // Each loop block is charged on every pass: 4,520 words copied, 6,511 cleared.
    EXPECT_EQ(count("charge 37"), 4520u);
    EXPECT_EQ(count("charge 20"), 6511u);
    EXPECT_EQ(count("write32 1F801060 00000B88"), 2u);  // before and after the memory control
    const Events control = {
        "write32 1F801010 0013243F", "write32 1F801060 00000B88", "write32 1F801020 00031125",
        "write32 1F801000 1F000000", "write32 1F801004 1F802000", "write32 1F801008 0013243F",
        "write32 1F801014 200931E1", "write32 1F801018 00020843", "write32 1F80100C 00003022",
        "write32 1F80101C 00080777",
    };
    const Events w = writes();
    // Compares only the leading ten writes. The first two come from the reset vector and the rest
    // from the set-up it jumps to, so the order across both routines is covered.
    EXPECT_TRUE(std::equal(control.begin(), control.end(), w.begin()));
}

TEST_F(BiosForms, AReturnFromTheStartRoutineWritesTheExpansionBytesAndSpins) {
    int checks = 0;
    formrec::g_on_check = [&](CPUState*, u32 t) {
        // The loop at 0xBFC00394 has no exit of its own, so the third check of its head throws.
        // Three passes give three charges of 10, while the two byte writes must still appear just
        // once.
        if (t == 0xBFC00394u && ++checks == 3) throw 1;
    };
    EXPECT_THROW(R_func_1FC001AC_cont_BFC00380(&cpu), int);
    EXPECT_EQ(writes(), (Events{"write8 1F802080 0000000A", "write8 1F802081 0000000A"}));
    EXPECT_EQ(count("charge 10"), 3u);
}

TEST_F(BiosForms, BootMainCallsItsRoutinesInOrder) {
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0xBFC0913Cu;
    cpu.gpr[16] = 0x5555;
    formrec::poke_word(0x64, 7);
    std::vector<std::pair<u32, u32>> calls;  // (target, ra)
    run(&cpu, 0xBFC00144u, [&](CPUState* c, u32 pc) {
        calls.emplace_back(pc, c->gpr[31]);
        c->pc = c->gpr[31];
        // The call is logged before the stop is decided, so the fourth target is in the list too.
        // Stopping there matters: its ra, 0xBFC0019C, has a row of its own, and returning would
        // run that routine as well.
        return pc != 0xBFC07390u;
    });
    EXPECT_EQ(calls, (std::vector<std::pair<u32, u32>>{{0xBFC069F4u, 0xBFC00178u}, {0xBFC0742Cu, 0xBFC00180u},
                                                       {0xBFC07424u, 0xBFC00190u}, {0xBFC07390u, 0xBFC0019Cu}}));
    EXPECT_EQ(formrec::peek_word(0x68), 0xFFu);
    EXPECT_EQ(formrec::peek_word(0x64), 0u);
    // The frame is 0x18 bytes, so ra is saved at 0x801FFEFC and register 16 at 0x801FFEF8. The
    // stack pointer stays lowered because the run ends inside the last call.
    EXPECT_EQ(formrec::peek_word(0x801FFF00u - 0x18 + 0x14), 0xBFC0913Cu);  // saved ra, never restored
    EXPECT_EQ(formrec::peek_word(0x801FFF00u - 0x18 + 0x10), 0x5555u);
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u - 0x18);
    EXPECT_EQ(count("write8 BF802041 0000000F"), 1u);
    EXPECT_EQ(count("write8 BF802041 0000000E"), 1u);
    EXPECT_EQ(count("write32 00004C68 00000000"), 1u);
    // Every resume point of boot main is a body: it stores its parent's entry.
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC00144u);
}

TEST_F(BiosForms, ClearErrorWordAndReturn) {
    // 0x4B88 holds a pointer to the error word, not the word itself: the routine has to follow it
    // to 0x4C74 and clear the 34 there.
    formrec::poke_word(0x4B88, 0x4C74);
    formrec::poke_word(0x4C74, 34);
    cpu.gpr[31] = 0xBFC06000u;
    R_func_1FC0019C(&cpu);
    EXPECT_EQ(formrec::peek_word(0x4C74), 0u);
    EXPECT_EQ(cpu.pc, 0xBFC06000u);
    EXPECT_EQ(formrec::g_events.front(), "charge 22");
}

TEST_F(BiosForms, ExitCallsTheRegisteredHandlersThenTheFinalExit) {
    // The handler and argument slots are filled in both rounds, so with a count of 0 the test
    // shows that the count byte at 0xB154 decides, not the slots' contents.
    for (u32 n : {0u, 2u}) {
        formrec::reset();
        formrec::init_cpu(&cpu);
        cpu.gpr[29] = 0x801FFE00u;
        cpu.gpr[4] = 0x77;  // the exit value
        formrec::g_mem[0xB154] = static_cast<u8>(n);
        formrec::poke_word(0xB0D4, 0x80001000u);
        // Slots are four bytes apart in two parallel arrays: handler 1 at 0xB0D4 + 4 gets its
        // argument from 0xB054 + 4, so 0x80002000 is called with 22.
        formrec::poke_word(0xB0D8, 0x80002000u);
        formrec::poke_word(0xB054, 11);
        formrec::poke_word(0xB058, 22);
        std::vector<std::pair<u32, u32>> calls;  // (target, a0)
        run(&cpu, 0xBFC00084u, [&](CPUState* c, u32 pc) {
            calls.emplace_back(pc, c->gpr[4]);
            c->pc = c->gpr[31];
            return pc != 0xBFC09108u;
        });
        std::vector<std::pair<u32, u32>> want;
        if (n == 2) want = {{0x80001000u, 11u}, {0x80002000u, 22u}};
        want.emplace_back(0xBFC09108u, 0x77u);
        EXPECT_EQ(calls, want) << n << " handlers";
        // Each handler call overwrites register 4, so the exit value has to be kept in memory for
        // the final exit to receive 0x77 again.
        EXPECT_EQ(formrec::peek_word(0x801FFE00u), 0x77u);  // saved in the caller's argument slot
    }
}

// The ROM halt resumes by comparisons and charges its endless loop inline; nothing else differs
// from a block of the plain form.
TEST_F(BiosForms, HaltLoopIsChargedInline) {
    int checks = 0;
    formrec::g_on_check = [&](CPUState*, u32 t) {
        if (t == 0xBFC0258Cu && ++checks == 3) throw 1;
    };
    // The function is entered at its normal entry, but picks its starting block from cpu.pc, so
    // only the store block and the loop run.
    cpu.pc = 0xBFC02584u;  // a stub's resume: the store, then the loop
    EXPECT_THROW(R_func_1FC02554(&cpu), int);
    const Events want = {"charge 10", "alu 3C021F80 1F800000 00000000 00000000", "write8 1F802081 00000000",
                         "store A0402081 1F802081 00000000 (pc BFC02588)", "charge-inline 10", "flush-inline",
                         "check BFC0258C", "charge-inline 10", "flush-inline", "check BFC0258C", "charge-inline 10",
                         "flush-inline", "check BFC0258C"};
    EXPECT_EQ(formrec::g_events, want);
    formrec::reset();
    checks = 0;
    formrec::g_on_check = [&](CPUState*, u32 t) {
        if (t == 0xBFC0258Cu && ++checks == 3) throw 1;
    };
    // Entering through the continuation starts at the loop head itself, so the store block's plain
    // charge must be absent.
    EXPECT_THROW(R_func_1FC02554_cont_BFC0258C(&cpu), int);
    EXPECT_EQ(count("charge-inline 10"), 3u);
    EXPECT_EQ(count("charge 10"), 0u);
}

TEST_F(BiosForms, DriveStartDelayLoopIsChargedInline) {
    cpu.gpr[29] = 0x801FFE00u;
    R_func_1FC02FB8_cont_BFC02FE0(&cpu);
    EXPECT_EQ(count("charge 5"), 1u);  // the count set-up
    // Each of the 49,999 passes makes one check, of the address it goes to next: 49,998 go back to
    // 0xBFC02FE4 and the last leaves for 0xBFC02FF0. The plain charge of 24 belongs to the code
    // after the loop.
    EXPECT_EQ(count("charge-inline 15"), 49999u);
    EXPECT_EQ(count("flush-inline"), 49999u);
    EXPECT_EQ(count("check BFC02FE4"), 49998u);
    EXPECT_EQ(count("check BFC02FF0"), 1u);
    EXPECT_EQ(count("charge 24"), 1u);
    EXPECT_EQ(formrec::g_events.back(), "flush");
    EXPECT_EQ(cpu.pc, 0xBFC03404u);
}

TEST_F(BiosForms, RegistrationIsChargedAndFlushedInline) {
    R_func_1FC02DD8(&cpu);
    EXPECT_EQ(formrec::g_events.front(), "charge-inline 25");
    EXPECT_EQ(count("flush-inline"), 1u);
    EXPECT_EQ(count("check 000000B0"), 1u);
    // The routine ends by jumping to the BIOS call vector at 0xB0 with the function number, 0x47,
    // in register 9, so the jump shows up as the final pc and not as a nested call.
    EXPECT_EQ(cpu.pc, 0xB0u);
    EXPECT_EQ(cpu.gpr[4], 0xBFC09FD0u);
    EXPECT_EQ(cpu.gpr[9], 0x47u);
}

}  // namespace
