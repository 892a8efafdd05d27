// The kernel's exception path, system-call tail, notifications, call dispatch and delay: each
// case runs through the generated functions and through the interpreter from the same state,
// and both must end alike (see test/dazedude_test_util.h); then the case checks what the
// routine must have done.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "generated/test/dazedude_test_util.h"

extern psx_bios_backend DazeDUDE_psx_bios_backend;

namespace dazedude_kernel_test {

namespace {

using dazedude_test::Outcome;

// Guest data of the cases, outside the kernel copy.
constexpr u32 k_pcb = 0xA000;       // word 0x108 points here; it holds the current TCB
constexpr u32 k_tcb = 0xA100;
constexpr u32 k_tcb2 = 0xA200;
constexpr u32 k_lists = 0xA300;     // handler list table, four 8-byte entries
constexpr u32 k_records = 0xA340;   // handler records, 16 bytes each
constexpr u32 k_notes = 0xA400;     // notification records, 28 bytes each
constexpr u32 k_log = 0xB000;       // what the stand-ins saw: count, then words
constexpr u32 k_guest = 0x80100000u;  // stand-in routines of the guest

u32 reg_word(u32 tcb, u32 r) { return tcb + 8 + 4 * r; }
constexpr u32 k_epc = 0x88, k_hi = 0x8C, k_lo = 0x90, k_sr = 0x94, k_cause = 0x98;

class DazeDudeKernel : public dazedude_test::KernelTest {
protected:
    void log(u32 v) {
        const u32 n = peek(k_log);
        poke(k_log + 4 + 4 * n, v);
        poke(k_log, n + 1);
    }
    void threads() {
        poke(0x108, k_pcb);
        poke(k_pcb, k_tcb);
    }
    void record(u32 i, u32 link, u32 handler, u32 test) {
        const u32 r = k_records + 16 * i;
        poke(r, link);
        poke(r + 4, handler);
        poke(r + 8, test);
    }
    static u32 rec(u32 i) { return k_records + 16 * i; }
    // A guest routine that logs its own address and a0, and returns `v0`.
    void routine(u32 address, u32 v0) {
        stand_ins[address] = [this, address, v0](CPUState& c) {
            log(address);
            log(c.gpr[4]);
            c.gpr[2] = v0;
            return true;
        };
    }
    // The walk's registers as the context save leaves them.
    void walk_from_lists() {
        cpu.gpr[19] = k_lists;       // s3
        cpu.gpr[20] = k_lists + 32;  // s4
    }
    u64 checks_now() {
        u64 entries = 0;
        psx_interrupt_check_path_diag(&entries, nullptr, nullptr, nullptr, nullptr, nullptr);
        return entries;
    }
};

// ---------------- every kernel key against the interpreter ----------------

TEST_F(DazeDudeKernel, EveryKernelKeyMatchesTheInterpreter) {
    const std::set<u32> untranslated{0x46A0u, 0x4800u, 0x4810u};
    // Keys whose run from this state ends at one of the CD-ROM driver's BREAKs (each stops the
    // process; dazedude_cdrom_test.cpp runs them in their own death tests).
    const std::set<u32> trapping{0xDC8u, 0xE50u, 0xE60u, 0xF28u, 0xFD4u, 0xFF8u, 0x1000u, 0x1004u, 0x111Cu, 0x128Cu};
    // The serial port answers at once: the pad driver's waits for its status bits end (they
    // have no limit), and the port read finds the byte it checks.
    devices_.sio_read = [](u32 a) -> u32 {
        psx_test::g_calls.push_back({"sio_read", a, 0, 0});
        return (a & 0xF) == 4 ? 3u : 0x5Au;
    };
    psx_bus_set_devices(&devices_);
    const psx_bios_backend& b = DazeDUDE_psx_bios_backend;
    ASSERT_NE(b.kernel_bodies, nullptr);
    u32 compared = 0;
    for (u32 i = 0; i < b.kernel_body_count; ++i) {
        const psx_bios_kernel_body& k = b.kernel_bodies[i];
        if (untranslated.count(k.entry)) {
            EXPECT_EQ(k.body_end - k.body_start, 4u);
            continue;
        }
        if (trapping.count(k.entry)) continue;
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << k.entry);
        auto setup = [&] {
            poke(0x4BF8, 0x4B4C);
            cpu.gpr[9] = 0x10;  // t1: an empty call table entry, the memory fill's byte tail
            cpu.gpr[8] = 2;     // t0: the memory fill's passes of 256 bytes
            // The memory fill's aligning entry points: the destination they leave word-aligned.
            if (k.entry == 0x5B8 || k.entry == 0x5C0 || k.entry == 0x5C8) cpu.gpr[4] += 1 + (k.entry - 0x5B8) / 8;
            // The drive initialisation's poll counts v1 down: a few rounds, not 0x102FF.
            if (k.body_start == 0x1594u) cpu.gpr[3] = 3;
            // The port read's waits on the serial port's status, entered at their loops: the
            // base registers they read through aim at the registers.
            if (k.body_start >= 0x3A4Cu && k.body_start < 0x3E6Cu) cpu.gpr[16] = cpu.gpr[23] = cpu.gpr[30] = 0x1F800000u;
            // The pad buffer set-up's clearing loops: a few bytes each (s0..s1, a2..a3).
            if (k.body_start == 0x40C4u) {
                cpu.gpr[17] = k.entry == 0x4138u ? cpu.gpr[16] + 2 : 2;
                cpu.gpr[7] = k.entry == 0x415Cu ? cpu.gpr[6] + 2 : 2;
            }
            if (k.entry == 0x4414u) cpu.gpr[4] = 2;  // its SYSCALL leaves the critical section
            // The card steps' waits for the end byte, entered at their loops: the base register
            // they read the status through aims at the serial port.
            if (k.body_start == 0x2ED0u) cpu.gpr[3] = 0x1F800000u;
            if (k.body_start == 0x3228u) cpu.gpr[5] = 0x1F800000u;
            // The card status wait spins until the port's byte is idle: port 0, idle.
            if (k.body_start == 0x3524u) {
                cpu.gpr[4] = k.entry == 0x3524u ? 0u : 0x4C4Cu;
                psx_host_write_byte(0x4C4C, 1);
            }
            // The heaps: empty lists, the block in hand the marker, and a marker register that
            // ends any walk over zero words.
            if (k.body_start >= 0x2088u && k.body_start < 0x2610u) {
                poke(0x6540, 0x6538);
                poke(0x6544, 0x6538);
                cpu.gpr[2] = 0x6538;
                cpu.gpr[8] = 0x6544;  // t0: the head word free and resize hold
                cpu.gpr[7] = 0;
            }
        };
        fresh(setup);
        const Outcome g = run(true, k.entry, 1, k.body_start, k.body_end);
        fresh(setup);
        const Outcome in = run(false, k.entry, 1, k.body_start, k.body_end);
        // The fill's byte loop ends in the return at 0x568, whose delay slot the generated code
        // charges with the whole block at 0x56C (17) where the interpreter charges 1.
        const bool byte_return = k.entry >= 0x554 && k.entry < 0x6F0 && k.entry != 0x56C;
        expect_same(g, in, byte_return ? 16 : 0);
        ASSERT_FALSE(g.keys.empty());
        EXPECT_EQ(g.keys.size(), 1u) << "one generated function runs to the end of its body";
        ++compared;
    }
    EXPECT_EQ(compared, b.kernel_body_count - 3 - trapping.size());
}

// ---------------- exception entry, context save, walk, return ----------------

TEST_F(DazeDudeKernel, AnInterruptRoundTripSavesAndRestoresTheWholeContext) {
    auto setup = [&] {
        threads();
        poke(0x100, k_lists);        // all four lists empty
        poke(0x11000, 0x00851021u);  // addu v0, a0, a1: no GTE command
        cpu.gpr[26] = 0x27AC;        // k0 as the vector leaves it
        cpu.cop0[PSX_COP0_EPC] = 0x80011000u;
        cpu.cop0[PSX_COP0_CAUSE] = 0x00000400u;
        cpu.cop0[PSX_COP0_SR] = 0x00000404u;  // pushed by the exception
    };
    const Outcome g = both(0x27AC, setup);
    const CPUState& s = start_state;
    EXPECT_EQ(g.cpu.pc, 0x80011000u);
    for (u32 r = 1; r < 32; ++r) {
        if (r == 26) continue;  // k0: the vector's, and then the return target
        EXPECT_EQ(g.cpu.gpr[r], s.gpr[r]) << "register " << r;
    }
    EXPECT_EQ(g.cpu.gpr[26], 0x80011000u);
    EXPECT_EQ(g.cpu.hi, s.hi);
    EXPECT_EQ(g.cpu.lo, s.lo);
    EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x401u) << "RFE pops the interrupt-enable stack";
    // The TCB as the run left it.
    auto w = [&](u32 a) { return word(g, a); };
    for (u32 r = 1; r < 32; ++r)
        if (r != 26) {
            EXPECT_EQ(w(reg_word(k_tcb, r)), s.gpr[r]) << "saved register " << r;
        }
    EXPECT_EQ(w(reg_word(k_tcb, 26)), 0u) << "k0 is never saved";
    EXPECT_EQ(w(k_tcb + k_epc), 0x80011000u);
    EXPECT_EQ(w(k_tcb + k_hi), s.hi);
    EXPECT_EQ(w(k_tcb + k_lo), s.lo);
    EXPECT_EQ(w(k_tcb + k_sr), 0x404u);
    EXPECT_EQ(w(k_tcb + k_cause), 0x400u);
    // Entry, CAUSE/EPC, the save, four empty lists, the return buffer, the restore.
    EXPECT_EQ(g.keys, (std::vector<u32>{0x27AC, 0x279C, 0x27EC, 0x2818, 0x2970, 0x29CC}));
}

TEST_F(DazeDudeKernel, EpcSavedStepsPastAnInterruptedGteCommandOnly) {
    struct Case {
        const char* what;
        u32 cause, word, epc, saved;
    };
    const Case cases[] = {
        {"interrupt at a GTE command", 0x400, 0x4A180001u, 0x80011000u, 0x80011004u},
        {"interrupt at the top GTE command word", 0x400, 0x4BFFFFFFu, 0x80011000u, 0x80011004u},
        {"interrupt at a COP2 move", 0x400, 0x48000000u, 0x80011000u, 0x80011000u},
        // Not an interrupt: the word at EPC is not read (a misaligned EPC would stop the run).
        {"system call", 0x20, 0x4A180001u, 0x80011002u, 0x80011002u},
        {"address error", 0x10, 0x4A180001u, 0x80011006u, 0x80011006u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = [&] {
            threads();
            poke(0x100, k_lists);
            poke(0x11000, c.word);
            cpu.gpr[26] = 0x27AC;
            cpu.cop0[PSX_COP0_EPC] = c.epc;
            cpu.cop0[PSX_COP0_CAUSE] = c.cause;
        };
        const Outcome g = both(0x27AC, setup, 0x2970);
        EXPECT_EQ(word(g, k_tcb + k_epc), c.saved);
        EXPECT_EQ(g.cpu.pc, 0x2970u);
    }
}

TEST_F(DazeDudeKernel, TheSaveEnteredAtItsStartOrAtTheEpcStore) {
    auto setup = [&] {
        cpu.gpr[26] = k_tcb + 8;
        cpu.gpr[3] = 0x80011000u;
    };
    // Entered at 0x2810 (the fall-through of the GTE test): NOP, then EPC + 4.
    const Outcome at_start = both(0x2810, setup, 0x2970);
    EXPECT_EQ(word(at_start, k_tcb + k_epc), 0x80011004u);
    // Entered through the key 0x2818: EPC as it is.
    const Outcome at_store = both(0x2818, setup, 0x2970);
    EXPECT_EQ(word(at_store, k_tcb + k_epc), 0x80011000u);
    // One more each for the NOP and the ADDI; the store 1, the slot 4, the save 62, the walk 36.
    EXPECT_EQ(at_start.cycles, at_store.cycles + 2);
    EXPECT_EQ(at_store.cycles, 1u + 4u + 62u + 36u);
}

TEST_F(DazeDudeKernel, FourEmptyListsCost36Cycles) {
    auto setup = [&] {
        poke(0x100, k_lists);
        walk_from_lists();
    };
    const Outcome g = both(0x2914, setup, 0x2970);
    EXPECT_EQ(g.cycles, 36u);
    EXPECT_EQ(g.cpu.pc, 0x2970u);
    EXPECT_EQ(g.cpu.gpr[19], k_lists + 32);
}

TEST_F(DazeDudeKernel, TheWalkCallsTestsAndHandlersByPriority) {
    auto setup = [&] {
        walk_from_lists();
        // Priority 0: a record without test (skipped), one without handler (test only).
        poke(k_lists + 0, rec(0));
        record(0, rec(1), k_guest + 0x000, 0);
        record(1, 0, 0, k_guest + 0x100);
        // Priority 1: a test answering 0x80, handed to its handler; a test answering 0.
        poke(k_lists + 8, rec(2));
        record(2, rec(3), k_guest + 0x200, k_guest + 0x300);
        record(3, 0, k_guest + 0x400, k_guest + 0x500);
        // Priority 3: one record; priority 2 empty.
        poke(k_lists + 24, rec(4));
        record(4, 0, k_guest + 0x600, k_guest + 0x700);
        cpu.gpr[4] = 0xA0A0A0A0u;  // what the first test sees in a0
        routine(k_guest + 0x000, 0);
        routine(k_guest + 0x100, 1);
        routine(k_guest + 0x200, 0x11);
        routine(k_guest + 0x300, 0x80);
        routine(k_guest + 0x400, 0x22);
        routine(k_guest + 0x500, 0);
        routine(k_guest + 0x600, 0x33);
        routine(k_guest + 0x700, 7);
    };
    const Outcome g = both(0x2914, setup, 0x2970);
    // (routine, a0) pairs: a test runs with whatever a0 holds (the last answer handed on, once
    // there is one); a handler gets its test's answer.
    EXPECT_EQ(logged(g, k_log), (std::vector<u32>{k_guest + 0x100, 0xA0A0A0A0u,  // test, no handler
                                                  k_guest + 0x300, 1u,           // answers 0x80
                                                  k_guest + 0x200, 0x80u,        // ... to its handler
                                                  k_guest + 0x500, 0x80u,        // answers 0
                                                  k_guest + 0x700, 0x80u,
                                                  k_guest + 0x600, 7u}));
    EXPECT_EQ(g.cpu.pc, 0x2970u);
}

TEST_F(DazeDudeKernel, AHandlerThatUnlinksItsRecordSteersTheWalk) {
    auto setup = [&] {
        walk_from_lists();
        poke(k_lists + 16, rec(0));  // priority 2: 0 -> 1 -> 2
        record(0, rec(1), k_guest + 0x100, k_guest + 0x000);
        record(1, rec(2), 0, k_guest + 0x200);
        record(2, 0, 0, k_guest + 0x300);
        routine(k_guest + 0x000, 1);
        routine(k_guest + 0x200, 0);
        routine(k_guest + 0x300, 0);
        // The handler takes its record off the list and points its link past record 1.
        stand_ins[k_guest + 0x100] = [this](CPUState&) {
            log(k_guest + 0x100);
            poke(k_lists + 16, rec(1));
            poke(rec(0), rec(2));
            return true;
        };
    };
    const Outcome g = both(0x2914, setup, 0x2970);
    const auto l = logged(g, k_log);
    ASSERT_EQ(l.size(), 5u);
    const std::vector<u32> order{l[0], l[2], l[3]};
    EXPECT_EQ(order, (std::vector<u32>{k_guest, k_guest + 0x100, k_guest + 0x300}))
        << "the link is read after the handler returned";
    EXPECT_EQ(word(g, k_lists + 16), rec(1));
}

TEST_F(DazeDudeKernel, ContextRestoreReturnsFromTheException) {
    auto setup = [&] {
        threads();
        for (u32 r = 1; r < 32; ++r) poke(reg_word(k_tcb, r), 0x70000000u + r);
        poke(k_tcb + k_epc, 0x80010000u);
        poke(k_tcb + k_hi, 0x11110000u);
        poke(k_tcb + k_lo, 0x22220000u);
        poke(k_tcb + k_sr, 0x00000404u);
    };
    fresh(setup);
    run(true, 0x29CC);
    EXPECT_EQ(g_rfe_escape_pending, 1u) << "the RFE marked the handler's end";
    const Outcome g = both(0x29CC, setup);
    EXPECT_EQ(g.cycles, 117u);
    EXPECT_EQ(g.cpu.pc, 0x80010000u);
    EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x401u) << "0x404 loaded, then RFE";
    for (u32 r = 1; r < 32; ++r)
        if (r != 26) {
            EXPECT_EQ(g.cpu.gpr[r], 0x70000000u + r) << "register " << r;
        }
    EXPECT_EQ(g.cpu.gpr[26], 0x80010000u);
    EXPECT_EQ(g.cpu.hi, 0x11110000u);
    EXPECT_EQ(g.cpu.lo, 0x22220000u);
}

TEST_F(DazeDudeKernel, LongReturnThroughTheExceptionReturnBuffer) {
    // The default buffer ends the path in the context restore, on the handler stack.
    const Outcome d = both(0x296C, nullptr, 0x29CC);
    EXPECT_EQ(d.cpu.pc, 0x29CCu);
    EXPECT_EQ(d.cpu.gpr[31], 0x29CCu);
    EXPECT_EQ(d.cpu.gpr[29], 0x80008540u);
    EXPECT_EQ(d.cpu.gpr[30], 0x80008540u);
    EXPECT_EQ(d.cpu.gpr[2], 1u);
    EXPECT_EQ(d.cpu.gpr[5], 1u);
    EXPECT_EQ(d.cpu.gpr[4], 0x4B4Cu);
    // A buffer of the guest's own: every saved register, and a second return with 1.
    auto setup = [&] {
        poke(0x4BF8, 0xA500);
        for (u32 i = 0; i < 12; ++i) poke(0xA500 + 4 * i, 0x80120000u + 0x10 * i);
    };
    const Outcome g = both(0x296C, setup);
    EXPECT_EQ(g.cpu.pc, 0x80120000u);
    EXPECT_EQ(g.cpu.gpr[31], 0x80120000u);
    EXPECT_EQ(g.cpu.gpr[29], 0x80120010u);
    EXPECT_EQ(g.cpu.gpr[30], 0x80120020u);
    for (u32 s = 0; s < 8; ++s) EXPECT_EQ(g.cpu.gpr[16 + s], 0x80120030u + 0x10 * s);
    EXPECT_EQ(g.cpu.gpr[28], 0x801200B0u);
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(g.cpu.gpr[4], 0xA500u);
    // Entered through its key, the NOP at 0x296C is not charged.
    fresh(setup);
    const Outcome k = run(true, 0x2970);
    EXPECT_EQ(g.cycles, k.cycles + 1);
    EXPECT_EQ(k.cycles, 53u);
}

// ---------------- system-call tail ----------------

TEST_F(DazeDudeKernel, CriticalSectionEntryReportsAndClearsTheInterruptBits) {
    struct Case {
        u32 sr, v0, sr_after;
    };
    for (const Case c : {Case{0x405, 1, 0x001}, Case{0x400, 0, 0x000}, Case{0x404, 1, 0x000}, Case{0x4, 0, 0x0}}) {
        SCOPED_TRACE(testing::Message() << "saved SR 0x" << std::hex << c.sr);
        auto setup = [&] {
            cpu.gpr[2] = k_tcb;
            cpu.gpr[4] = c.sr;  // 0x1FFC loaded the saved SR into a0
            poke(k_tcb + k_sr, c.sr);
        };
        const u64 checks0 = checks_now();
        fresh(setup);
        const Outcome g = run(true, 0x2000);
        const u64 checks = checks_now() - checks0;
        EXPECT_EQ(g.keys, (std::vector<u32>{0x2000, 0x2004, 0x2008, 0x200C, 0x2010, 0x2014}));
        EXPECT_EQ(g.cycles, 9u);
        EXPECT_EQ(checks, 6u) << "at 0x2004, 0x2008, 0x200C, 0x2010, 0x2014 and 0x1FD4";
        both(0x2000, setup);
        EXPECT_EQ(g.cpu.pc, 0x1FD4u);
        EXPECT_EQ(word(g, reg_word(k_tcb, 2)), c.v0);
        EXPECT_EQ(word(g, k_tcb + k_sr), c.sr_after);
    }
}

TEST_F(DazeDudeKernel, CriticalSectionExitSetsTheInterruptBits) {
    auto setup = [&] {
        cpu.gpr[2] = k_tcb;
        poke(k_tcb + k_sr, 0x40000001u);
    };
    fresh(setup);
    const Outcome body = run(true, 0x2024, 0x2030);
    EXPECT_EQ(body.cycles, 5u);
    EXPECT_EQ(body.cpu.gpr[3], 0x40000405u);
    EXPECT_EQ(peek(k_tcb + k_sr), 0x40000001u) << "stored by 0x2030";
    const Outcome g = both(0x2024, setup);
    EXPECT_EQ(g.keys, (std::vector<u32>{0x2024, 0x2030}));
    EXPECT_EQ(g.cycles, 5u + 2u);
    EXPECT_EQ(g.cpu.pc, 0x1FD4u);
    EXPECT_EQ(word(g, k_tcb + k_sr), 0x40000405u);
}

TEST_F(DazeDudeKernel, ThreadSwitchNamesTheNewTcbAndAnswersTheOldOne) {
    auto setup = [&] {
        threads();
        cpu.gpr[2] = k_tcb;
        cpu.gpr[4] = k_pcb;
        poke(reg_word(k_tcb, 5), k_tcb2);  // the saved a1
    };
    const Outcome g = both(0x2038, setup);
    EXPECT_EQ(g.keys, (std::vector<u32>{0x2038, 0x203C, 0x2040, 0x2044}));
    EXPECT_EQ(g.cpu.pc, 0x1FD4u);
    EXPECT_EQ(word(g, k_pcb), k_tcb2);
    EXPECT_EQ(word(g, reg_word(k_tcb, 2)), 1u);
}

TEST_F(DazeDudeKernel, AnOtherExceptionIsNotifiedThenHandedToCallA40) {
    auto setup = [&] {
        cpu.gpr[29] -= 24;  // the handler's frame, ra at sp + 20
        poke(cpu.gpr[29] + 20, 0x80015550u);
        poke(0x120, k_notes);
        poke(0x124, 28);
        // A notification routine for class 0xF0000010, spec 0x1000.
        const u32 n = k_notes;
        poke(n, 0xF0000010u);
        poke(n + 4, 0x2000);
        poke(n + 8, 0x1000);
        poke(n + 12, 0x1000);
        poke(n + 16, k_guest);
        routine(k_guest, 0);
    };
    const Outcome g = both(0x2050, setup);
    EXPECT_EQ(g.cpu.pc, 0xA0u);
    EXPECT_EQ(g.cpu.gpr[9], 0x40u);
    EXPECT_EQ(g.cpu.gpr[31], 0x80015550u);
    EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29] + 24);
    EXPECT_EQ(g.cpu.gpr[4], 0xF0000010u);
    EXPECT_EQ(g.cpu.gpr[5], 0x1000u);
    EXPECT_EQ(g.calls, (std::vector<u32>{k_guest}));
}

TEST_F(DazeDudeKernel, DeclinedExceptionAndFrameCloseReturnZero) {
    const u64 checks0 = checks_now();
    fresh(nullptr);
    const Outcome g = run(true, 0x2070);
    EXPECT_EQ(checks_now() - checks0, 1u) << "no check between 0x2070 and 0x2074";
    EXPECT_EQ(g.cycles, 1u + 2u);
    const Outcome b = both(0x2070, nullptr);
    EXPECT_EQ(b.cpu.pc, start_state.gpr[31]);
    EXPECT_EQ(b.cpu.gpr[2], 0u);
    EXPECT_EQ(b.cpu.gpr[29], start_state.gpr[29] + 24);
    const Outcome d = both(0x2074, nullptr);
    EXPECT_EQ(d.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(d.cpu.gpr[2], 0u);
}

TEST_F(DazeDudeKernel, InstallerPushesTheSystemCallRecord) {
    auto setup = [&] {
        poke(0x100, k_lists);
        poke(k_lists + 16, rec(5));  // priority 2 already holds a record
        cpu.gpr[4] = 2;
        // The low half's push, as it is relied on.
        stand_ins[0x1EB8] = [this](CPUState& c) {
            const u32 head = peek(0x100) + 8 * c.gpr[4];
            poke(c.gpr[5], peek(head));
            poke(head, c.gpr[5]);
            c.gpr[2] = 0;
            return true;
        };
    };
    const Outcome g = both(0x207C, setup);
    EXPECT_EQ(g.cycles, 3u);
    EXPECT_EQ(g.cpu.gpr[5], 0x463Cu);
    EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
    EXPECT_EQ(word(g, 0x463C), rec(5));
    EXPECT_EQ(word(g, k_lists + 16), 0x463Cu);
    EXPECT_EQ(word(g, 0x4644), 0x1F6Cu) << "the record's test is the system-call handler";
}

// ---------------- notifications ----------------

class DazeDudeNotify : public DazeDudeKernel {
protected:
    static u32 note(u32 i) { return k_notes + 28 * i; }
    void notes(std::initializer_list<std::array<u32, 5>> rs) {
        poke(0x120, k_notes);
        poke(0x124, static_cast<u32>(28 * rs.size()));
        u32 i = 0;
        for (const auto& r : rs) {
            for (u32 k = 0; k < 5; ++k) poke(note(i) + 4 * k, r[k]);
            ++i;
        }
    }
    static u32 status(const Outcome& o, u32 i) { return word(o, note(i) + 4); }
};

TEST_F(DazeDudeNotify, DeliveryMarksOrCallsTheMatchingEnabledRecords) {
    auto setup = [&] {
        notes({{0xF0000011u, 0x2000, 0x0004, 0x2000, 0},        // marked
               {0xF0000011u, 0x2000, 0x0004, 0x1000, 0},        // mode 0x1000 without routine
               {0xF0000011u, 0x2000, 0x0004, 0x1000, k_guest},  // called
               {0xF0000011u, 0x1000, 0x0004, 0x2000, 0},        // not enabled
               {0xF0000012u, 0x2000, 0x0004, 0x2000, 0},        // other class
               {0xF0000011u, 0x2000, 0x0008, 0x2000, 0},        // other spec
               {0xF0000011u, 0x2000, 0x0004, 0x3000, 0}});      // other mode
        cpu.gpr[4] = 0xF0000011u;
        cpu.gpr[5] = 0x0004;
        // The routine sees the record and changes a0 and a1.
        stand_ins[k_guest] = [this](CPUState& c) {
            for (u32 r : {4u, 5u, 2u, 3u, 16u}) log(c.gpr[r]);
            c.gpr[4] = c.gpr[5] = 0xDEAD;
            c.gpr[2] = 0x55;
            return true;
        };
    };
    const Outcome g = both(0x2610, setup);
    EXPECT_EQ(status(g, 0), 0x4000u);
    for (u32 i : {1u, 2u, 5u, 6u}) EXPECT_EQ(status(g, i), 0x2000u) << i;
    EXPECT_EQ(status(g, 3), 0x1000u);
    EXPECT_EQ(status(g, 4), 0x2000u);
    EXPECT_EQ(g.calls, (std::vector<u32>{k_guest}));
    EXPECT_EQ(logged(g, k_log), (std::vector<u32>{0xF0000011u, 4, k_guest, 0x1000, note(2)}));
    EXPECT_EQ(g.cpu.gpr[4], 0xF0000011u) << "a0 and a1 survive the routine";
    EXPECT_EQ(g.cpu.gpr[5], 4u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    for (u32 r : {16u, 17u, 18u, 29u, 31u}) EXPECT_EQ(g.cpu.gpr[r], start_state.gpr[r]) << r;
    EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);

    // A second delivery finds the marked record no longer enabled.
    auto again = [&] {
        setup();
        poke(note(0) + 4, 0x4000);
    };
    const Outcome h = both(0x2610, again);
    EXPECT_EQ(status(h, 0), 0x4000u);
}

TEST_F(DazeDudeNotify, ClearingReenablesSignalledMarkRecordsOnly) {
    auto setup = [&] {
        notes({{0xF0000011u, 0x4000, 0x0004, 0x2000, 0},
               {0xF0000011u, 0x4000, 0x0004, 0x1000, k_guest},
               {0xF0000011u, 0x2000, 0x0004, 0x2000, 0},
               {0xF0000013u, 0x4000, 0x0004, 0x2000, 0},
               {0xF0000011u, 0x4000, 0x0005, 0x2000, 0}});
        cpu.gpr[4] = 0xF0000011u;
        cpu.gpr[5] = 0x0004;
    };
    const Outcome g = both(0x26E4, setup);
    EXPECT_EQ(status(g, 0), 0x2000u);
    EXPECT_EQ(status(g, 1), 0x4000u);
    EXPECT_EQ(status(g, 2), 0x2000u);
    EXPECT_EQ(status(g, 3), 0x4000u);
    EXPECT_EQ(status(g, 4), 0x4000u);
    EXPECT_TRUE(g.calls.empty());
    EXPECT_EQ(g.cpu.gpr[2], note(5)) << "v0 ends at the table's end";
    EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
}

TEST_F(DazeDudeNotify, AnEmptyTableTouchesNothing) {
    for (u32 entry : {0x2610u, 0x26E4u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        auto setup = [&] {
            notes({{0xF0000011u, 0x2000, 0x0004, 0x2000, 0}});
            poke(0x124, 0);
            cpu.gpr[4] = 0xF0000011u;
            cpu.gpr[5] = 0x0004;
        };
        const Outcome g = both(entry, setup);
        EXPECT_EQ(status(g, 0), 0x2000u);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
        if (entry == 0x2610u) {
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_EQ(g.cycles, 15u + 3u + 14u);
        }
    }
}

// ---------------- zero-filled allocation, call dispatch, delay ----------------

TEST_F(DazeDudeKernel, ZeroFilledAllocationAsksForTheProductThenClearsIt) {
    auto setup = [&] {
        cpu.gpr[4] = 3;
        cpu.gpr[5] = 16;
        stand_ins[0x2580] = [this](CPUState& c) {
            log(c.gpr[4]);
            c.gpr[2] = 0x80140000u;
            return true;
        };
    };
    const Outcome g = both(0x275C, setup);
    EXPECT_EQ(g.calls, (std::vector<u32>{0x2580}));
    EXPECT_EQ(logged(g, k_log), std::vector<u32>{48u});
    EXPECT_EQ(g.cpu.pc, 0xA0u) << "kernel call A 0x2B";
    EXPECT_EQ(g.cpu.gpr[9], 0x2Bu);
    EXPECT_EQ(g.cpu.gpr[4], 0x80140000u);
    EXPECT_EQ(g.cpu.gpr[5], 0u);
    EXPECT_EQ(g.cpu.gpr[6], 48u);
    EXPECT_EQ(g.cpu.gpr[16], start_state.gpr[16]);
    EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(g.cpu.gpr[31], start_state.gpr[31]) << "A 0x2B returns to the caller";
    EXPECT_EQ(g.cpu.lo, 48u);
}

TEST_F(DazeDudeKernel, CallDispatchJumpsToTheTableEntry) {
    struct Case {
        const char* what;
        u32 dispatcher, fn, table, t0;
    };
    const Case cases[] = {
        {"A", 0x2A80, 0x3F, 0x200, 0xA0},
        {"B", 0x2AA0, 0x07, 0x49CC, 0xB0},
        {"C", 0x2AC0, 0x01, 0x494C, 0xC0},
        {"the fourth table", 0x2AE0, 0x01, 0x4B7C, 0x4B7C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = [&] {
            cpu.gpr[9] = c.fn;
            poke(c.table + 4 * c.fn, 0x80130000u);
        };
        const Outcome g = both(c.dispatcher, setup);
        EXPECT_EQ(g.cpu.pc, 0x80130000u);
        EXPECT_EQ(g.cpu.gpr[8], c.t0);
        EXPECT_EQ(g.cpu.gpr[10], 0x80130000u);
        for (u32 r : {4u, 5u, 6u, 7u, 9u, 29u, 31u}) EXPECT_EQ(g.cpu.gpr[r], start_state.gpr[r]) << r;
        EXPECT_EQ(g.cycles, c.dispatcher == 0x2AE0 ? 9u : 10u);
    }
    // The B dispatcher is the stock one.
    const u32 words[] = {0x3C080000u, 0x250849CCu, 0x00095080u, 0x01485020u,
                         0x8D4A0000u, 0x240800B0u, 0x01400008u, 0x00000000u};
    load_kernel();
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(peek(0x2AA0 + 4 * i), words[i]) << i;
}

TEST_F(DazeDudeKernel, AnEmptyEntryReportsVectorNumberAndCaller) {
    for (u32 vec : {0xA0u, 0xB0u, 0xC0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << vec);
        auto setup = [&] {
            poke(0x200 + 4 * 5, 0x2AFC);  // table A as the boot installs it
            cpu.gpr[9] = 5;
        };
        const u32 dispatcher = vec == 0xA0u ? 0x2A80u : vec == 0xB0u ? 0x2AA0u : 0x2AC0u;
        const Outcome g = both(dispatcher, setup);
        EXPECT_EQ(g.keys, (std::vector<u32>{dispatcher, 0x2AFCu}));
        EXPECT_EQ(g.cpu.pc, 0xBFC05C8Cu) << "the fatal register report";
        EXPECT_EQ(g.cpu.gpr[4], vec);
        EXPECT_EQ(g.cpu.gpr[5], 5u);
        EXPECT_EQ(g.cpu.gpr[6], start_state.gpr[31]);
    }
}

TEST_F(DazeDudeKernel, MessageTrampolineIsCallA3FForTheCaller) {
    const Outcome g = both(0x2B14, nullptr);
    EXPECT_EQ(g.cpu.pc, 0xA0u);
    EXPECT_EQ(g.cpu.gpr[9], 0x3Fu);
    EXPECT_EQ(g.cpu.gpr[31], start_state.gpr[31]);
    EXPECT_EQ(g.cycles, 3u);
}

TEST_F(DazeDudeKernel, DelayCountsTheArgumentSlotPastZero) {
    for (const u32 n : {0u, 1u, 10u}) {
        SCOPED_TRACE(n);
        auto setup = [&] { cpu.gpr[4] = n; };
        const u64 checks0 = checks_now();
        fresh(setup);
        const Outcome g = run(true, 0x2B20);
        EXPECT_EQ(g.cycles, 13u + 10u * n);
        EXPECT_EQ(checks_now() - checks0, n + 2u) << "one per pass and the return";
        const Outcome b = both(0x2B20, setup);
        EXPECT_EQ(word(b, start_state.gpr[29] & 0x1FFFFF), 0xFFFFFFFFu);
        EXPECT_EQ(b.cpu.gpr[2], 0u);
        EXPECT_EQ(b.cpu.gpr[3], 0xFFFFFFFFu);
        EXPECT_EQ(b.cpu.pc, start_state.gpr[31]);
    }
}

}  // namespace

}  // namespace dazedude_kernel_test
