// The kernel's default interrupt handler and its root counter interrupt routines, run through
// the generated functions and through the interpreter from the same state (registers, RAM, I/O
// stores, device accesses and the next address must agree, see test/dazedude_test_util.h). The
// notification delivery 0x2610 is stood in: it logs the class, the spec and I_STAT as it sees it.
#include <gtest/gtest.h>

#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_kernel_irq_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

// The walk tests link these up in low RAM: 0x108 points to k_pcb, whose first word points to
// k_tcb, and 0x100 points to k_table, the chain table.
constexpr u32 k_pcb = 0xA000, k_tcb = 0xA100, k_table = 0xA300;
constexpr u32 k_guest_record = 0xA340;  // a record of the guest's, walked after the counters'
constexpr u32 k_guest = 0x80100000u;    // its check routine, stood in
// The log lives in guest RAM, with its count in the first word and the entries after it. That puts
// it under the RAM comparison too, so the generated code and the interpreter must make the same
// calls in the same order.
constexpr u32 k_log = 0xB000;
constexpr u32 k_istat = 0x1F801070u;

// One notification as the stand-in saw it.
struct Note {
    // I_STAT is kept as it was at the moment of the call, which lets a test tell a notification
    // before the acknowledge from one after it.
    u32 cls, spec, istat;
    bool operator==(const Note&) const = default;
};

// Gives the tests a record of the notifications a handler makes. The set-up of a case calls
// deliveries() to catch calls to 0x2610, and notes(), classes() and istat_writes() then pick the
// results out of the finished run.
class DazeDudeIrq : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x500;
        run_hi = 0x2000;
    }
    void log(u32 v) {
        // The count is read before it is raised, so it is also the index of the free slot: entry 0
        // goes to k_log + 4.
        const u32 n = peek(k_log);
        poke(k_log + 4 + 4 * n, v);
        poke(k_log, n + 1);
    }
    void deliveries() {
        stand_ins[0x2610] = [this](CPUState& c) {
            log(c.gpr[4]);
            log(c.gpr[5]);
            log(i_stat);
            // v0 is 0 after every delivery, so an answer of 1 from a counter test has to come from
            // the test routine itself.
            c.gpr[2] = 0;
            return true;
        };
    }
    static std::vector<Note> notes(const Outcome& o) {
        const auto w = logged(o, k_log);
        std::vector<Note> v;
        // Three log words make one note: class, spec, I_STAT. An incomplete group at the end would
        // be dropped.
        for (size_t i = 0; i + 2 < w.size(); i += 3) v.push_back({w[i], w[i + 1], w[i + 2]});
        return v;
    }
    static std::vector<u32> classes(const Outcome& o) {
        std::vector<u32> v;
        for (const Note& n : notes(o)) v.push_back(n.cls);
        return v;
    }
    // Keeps stores to I_STAT alone, in order, so a test can check acknowledges apart from other
    // I/O.
    static std::vector<IoWrite> istat_writes(const Outcome& o) {
        std::vector<IoWrite> v;
        for (const auto& w : o.io)
            if (w.address == k_istat) v.push_back(w);
        return v;
    }
};

// ---------------- the default interrupt handler ----------------

TEST_F(DazeDudeIrq, DefaultHandlerNotifiesEnabledPendingLinesInItsOrder) {
    struct Case {
        const char* what;
        u32 istat, imask;
        std::vector<u32> flags;  // lines whose acknowledge flag is set
        std::vector<u32> classes;
        u32 istat_after;
        u32 writes;  // I_STAT stores
    };
    const Case cases[] = {
        {"nothing pending", 0, 0x7FF, {}, {}, 0, 0},
        {"CD-ROM before VBlank", 0x005, 0x7FF, {}, {0xF0000003u, 0xF0000001u}, 0x005, 0},
        {"a masked line is left alone", 0x024, 0x004, {5}, {0xF0000003u}, 0x024, 0},
        {"flag 0 keeps the bit", 0x001, 0x001, {}, {0xF0000001u}, 0x001, 0},
        {"flag set: acknowledged once", 0x041, 0x001, {0}, {0xF0000001u}, 0x040, 1},
        {"timers 1 and 2 share a class", 0x060, 0x060, {5, 6}, {0xF0000006u, 0xF0000006u}, 0, 2},
        {"every line, every flag", 0x7FF, 0x7FF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0xF0000003u, 0xF0000009u, 0xF0000002u, 0xF000000Au, 0xF000000Bu, 0xF0000001u, 0xF0000005u, 0xF0000006u,
          0xF0000006u, 0xF0000008u, 0xF0000004u},
         0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(0x16E4, [&] {
            deliveries();
            for (u32 line : c.flags) poke(0x650C + 4 * line, 1);
            i_stat = c.istat;
            i_mask = c.imask;
        });
        EXPECT_EQ(classes(g), c.classes);
        for (const Note& n : notes(g)) EXPECT_EQ(n.spec, 0x1000u);
        EXPECT_EQ(g.i_stat, c.istat_after);
        EXPECT_EQ(istat_writes(g).size(), c.writes);
        // One read for each of the eleven lines whatever is pending, and one more for each
        // read-modify-write acknowledge, so the full row makes 22.
        EXPECT_EQ(i_stat_reads(g), 11u + c.writes) << "every test reads I_STAT, and every acknowledge";
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        // The spec is in a1 even when nothing was pending, so the handler loads it whether or not
        // it notifies.
        EXPECT_EQ(g.cpu.gpr[5], 0x1000u);
        EXPECT_EQ(g.cpu.gpr[16], start_state.gpr[16]) << "s0 restored";
        EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
    }
}

TEST_F(DazeDudeIrq, AnAcknowledgeWritesWhatItReadWithoutTheLineAfterTheNotification) {
    const Outcome g = both(0x16E4, [&] {
        deliveries();
        poke(0x6510, 1);  // line 1 (GPU)
        i_stat = 0x00A;   // GPU and DMA
        i_mask = 0x002;
    });
    EXPECT_EQ(notes(g), (std::vector<Note>{{0xF0000002u, 0x1000, 0x00A}})) << "I_STAT still pending at the notification";
    // Writing a 0 to an I_STAT bit acknowledges it and a 1 leaves it alone. The handler reads
    // 0x00A, takes out bit 1 and writes 0x008, so the DMA bit stays pending.
    EXPECT_TRUE(istat_writes(g) == (std::vector<IoWrite>{{4, k_istat, 0x008}}));
    EXPECT_EQ(g.i_stat, 0x008u);
}

TEST_F(DazeDudeIrq, TheRoutineRunsAsThreeRunsOfGeneratedCode) {
    const Outcome g = both(0x16E4, [&] {
        deliveries();
        i_stat = 0x500;  // lines 8 and 10: their code is in the pieces 0x1800-0x187F
        i_mask = 0x500;
        poke(0x652C, 1);
    });
    EXPECT_EQ(classes(g), (std::vector<u32>{0xF000000Au, 0xF000000Bu}));
    EXPECT_EQ(g.i_stat, 0x400u);
    const std::vector<u32> keys{0x16E4, 0x1800, 0x1804, 0x180C, 0x1810, 0x1814, 0x1818, 0x1830, 0x1834,
                                0x1838, 0x1840, 0x1844, 0x1848, 0x1850, 0x185C, 0x1860, 0x1870, 0x1878, 0x1880};
    EXPECT_EQ(g.keys, keys) << "0x185C is the body returned to after the notification";
}

// 0x1808 is the delay slot of the call at 0x1804. Entered there, the add to a0 takes effect but no
// call follows, and the code runs straight on to 0x180C.
TEST_F(DazeDudeIrq, EnteredAtKey1808TheHandlerGoesOnFromThere) {
    const Outcome g = both(0x1808, [&] {
        deliveries();
        // The frame of the prologue, and the registers as line 10's test left them.
        const u32 sp = cpu.gpr[29] - 24;
        // The prologue is skipped on this entry, so its 24-byte frame is built by hand: s0 at sp +
        // 16 and the return address at sp + 20. The epilogue loads these two, and the checks below
        // look for them.
        poke((sp + 16) & 0x1FFFFF, 0x5050);
        poke((sp + 20) & 0x1FFFFF, 0x80015550u);
        cpu.gpr[29] = sp;
        // s0 is the I/O base the handler keeps through its run. The acknowledge needs it, and the
        // prologue that would load it does not run here.
        cpu.gpr[16] = 0xBF800000u;
        cpu.gpr[4] = 0xF0000000u;
        poke(0x6534, 1);
        i_stat = 0x400;
        i_mask = 0x400;
    });
    EXPECT_TRUE(notes(g).empty()) << "the call was at 0x1804";
    EXPECT_EQ(g.cpu.gpr[4], 0xF000000Au) << "a0 = a0 + 0xA, then on";
    EXPECT_EQ(g.i_stat, 0u) << "line 10's acknowledge ran";
    EXPECT_EQ(g.cpu.pc, 0x80015550u);
    EXPECT_EQ(g.cpu.gpr[16], 0x5050u);
    EXPECT_EQ(g.keys.front(), 0x1808u);
    EXPECT_EQ(g.keys[1], 0x180Cu);
}

// ---------------- root counter tests and acknowledge routines ----------------

TEST_F(DazeDudeIrq, CounterTestsAnswerOneAfterTheirNotification) {
    struct Case {
        const char* what;
        u32 entry, istat, imask;
        u32 v0, a0, a1;
        size_t istat_reads;
        std::vector<u32> classes;
    };
    const u32 a0 = 0x10400, a1 = 0x10500;  // the fixture's values
    // The rows that answer 0 also fix what is left in a0 and a1. A masked timer 0 leaves both as
    // they were and never reads I_STAT. An enabled line that is not pending has one argument
    // loaded already: a0 for VBlank and timer 1, a1 for timer 0. The interpreter comparison covers
    // these leftovers as well.
    const Case cases[] = {
        {"VBlank pending and enabled", 0x1A74, 0x001, 0x001, 1, 0xF2000003u, 2, 1, {0xF2000003u}},
        {"timer 2", 0x1ACC, 0x040, 0x040, 1, 0xF2000002u, 2, 1, {0xF2000002u}},
        {"timer 1", 0x1B24, 0x020, 0x020, 1, 0xF2000001u, 2, 1, {0xF2000001u}},
        {"timer 0", 0x1B7C, 0x010, 0x010, 1, 0xF2000000u, 2, 1, {0xF2000000u}},
        {"timer 0 pending, masked: I_MASK only", 0x1B7C, 0x010, 0x000, 0, a0, a1, 0, {}},
        {"timer 1 enabled, not pending", 0x1B24, 0x000, 0x020, 0, 0xF2000000u, a1, 1, {}},
        {"timer 0 enabled, not pending", 0x1B7C, 0x000, 0x010, 0, a0, 2, 1, {}},
        {"VBlank: another line pending", 0x1A74, 0x040, 0x041, 0, 0xF2000000u, a1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(c.entry, [&] {
            deliveries();
            i_stat = c.istat;
            i_mask = c.imask;
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(g.cpu.gpr[4], c.a0);
        EXPECT_EQ(g.cpu.gpr[5], c.a1);
        EXPECT_EQ(i_stat_reads(g), c.istat_reads);
        EXPECT_EQ(classes(g), c.classes);
        for (const Note& n : notes(g)) EXPECT_EQ(n.spec, 2u);
        // Clearing the bit is left to the record's acknowledge routine, so I_STAT must come out of
        // the test as it went in.
        EXPECT_TRUE(istat_writes(g).empty()) << "a test never writes I_STAT";
        EXPECT_EQ(g.i_stat, c.istat);
        EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
    }
}

TEST_F(DazeDudeIrq, AcknowledgeRoutinesWithFlagZeroReturnUntouched) {
    for (const u32 entry : {0x1BD0u, 0x1C04u, 0x1C38u, 0x1C6Cu}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        const Outcome g = both(entry, [&] {
            i_stat = 0x71;
            cpu.gpr[4] = 1;
        });
        // v0 is not an answer here: it comes back as 0xBF800000, the KSEG1 address of the I/O
        // area, with no store made.
        EXPECT_EQ(g.cpu.gpr[2], 0xBF800000u);
        EXPECT_TRUE(g.io.empty());
        EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
    }
}

TEST_F(DazeDudeIrq, AcknowledgeRoutinesWithTheirFlagClearTheBitAndRestore) {
    struct Case {
        u32 entry, flag, value;
    };
    // The flags are those of the root counter install, 0x64FC + 4 * counter, with counter 3,
    // VBlank, at 0x6508. Each value is the complement of a single bit: timer 2 is bit 6 and writes
    // 0xFFFFFFBF. It is a constant, not I_STAT read back, and its ones leave the other pending
    // lines alone.
    const Case cases[] = {{0x1BD0, 0x6508, 0xFFFFFFFEu}, {0x1C04, 0x6504, 0xFFFFFFBFu},
                          {0x1C38, 0x6500, 0xFFFFFFDFu}, {0x1C6C, 0x64FC, 0xFFFFFFEFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        const Outcome g = both(c.entry, [&] {
            poke(c.flag, 1);
            i_stat = 0x71;
        }, 0x29CC);
        // With its flag set the routine does not return to its caller but goes to the restore at
        // 0x29CC, which ends the exception.
        EXPECT_EQ(g.cpu.pc, 0x29CCu) << "the context restore";
        EXPECT_TRUE(g.io == (std::vector<IoWrite>{{4, k_istat, c.value}}));
        EXPECT_EQ(g.i_stat, 0x71u & c.value);
        // The stack pointer is still 24 below its starting value, and the return address is in the
        // frame's top word, at the old sp - 4. Nothing pops this frame, as the restore loads the
        // thread's own stack pointer.
        EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29] - 24) << "the frame is left for the restore";
        EXPECT_EQ(word(g, (start_state.gpr[29] - 4) & 0x1FFFFF), start_state.gpr[31]);
    }
}

// ---------------- the counters' records on a chain, walked by the exception path ----------------

class DazeDudeCounterWalk : public DazeDudeIrq {
protected:
    void SetUp() override {
        DazeDudeIrq::SetUp();
        // Must come after the base SetUp, which sets 0x2000. The exception entry at 0x27AC and the
        // restore at 0x29CC lie above that, and a walk runs through both.
        run_hi = 0x2B5C;
    }
    // The records as the root counter install leaves them on chain 1, then a guest record;
    // chain 2 holds the default handler's record. An interrupt at 0x80011000.
    void machine(u32 istat, u32 imask, u32 vblank_flag = 1) {
        deliveries();
        poke(0x108, k_pcb);
        poke(k_pcb, k_tcb);
        poke(0x100, k_table);
        // Chain heads are 8 bytes apart, so + 8 is chain 1 and + 16 below is chain 2. The links
        // run VBlank, timer 2, timer 1, timer 0, then the guest's record.
        poke(k_table + 8, 0x461C);
        poke(0x461C, 0x460C);
        poke(0x460C, 0x45FC);
        poke(0x45FC, 0x45EC);
        poke(0x45EC, k_guest_record);
        // Word 2 of a record is its check routine. Word 1, the handler, is not set for the guest's
        // record, whose check answers 0.
        poke(k_guest_record + 8, k_guest);
        poke(k_table + 16, 0x462C);
        for (u32 n = 0; n < 4; ++n) poke(0x64FC + 4 * n, 1);
        // Overrides the 1 that the loop just stored for counter 3, so it has to follow the loop.
        poke(0x6508, vblank_flag);
        poke(0x11000, 0);  // the interrupted instruction: no GTE command
        stand_ins[k_guest] = [this](CPUState& c) {
            // Logged in the form of a notification, with the routine's address as the class and 0
            // as the spec, so that notes() shows where in the walk the guest's check ran.
            log(k_guest);
            log(0);
            log(i_stat);
            c.gpr[2] = 0;
            return true;
        };
        cpu.gpr[26] = 0x27AC;
        cpu.cop0[PSX_COP0_EPC] = 0x80011000u;
        cpu.cop0[PSX_COP0_CAUSE] = 0x400;
        cpu.cop0[PSX_COP0_SR] = 0;  // and after the return: nothing is delivered at the run's end
        i_stat = istat;
        i_mask = imask;
    }
};

// The VBlank record is first on the chain: its test notifies and answers 1, and its acknowledge
// clears the bit and leaves through the restore. Neither the guest's record nor the default
// handler on chain 2 is reached.
TEST_F(DazeDudeCounterWalk, VBlankWithItsFlagSetEndsTheExceptionAtItsRecord) {
    const Outcome g = both(0x27AC, [&] { machine(0x001, 0x001); });
    EXPECT_EQ(g.cpu.pc, 0x80011000u) << "the thread resumes";
    EXPECT_EQ(notes(g), (std::vector<Note>{{0xF2000003u, 2, 0x001}})) << "no later record ran";
    EXPECT_EQ(g.i_stat, 0u);
    EXPECT_TRUE(istat_writes(g) == (std::vector<IoWrite>{{4, k_istat, 0xFFFFFFFEu}}));
    // k0 is left out because the exception path uses it as its own working register and does not
    // bring back the thread's value.
    for (u32 r = 1; r < 32; ++r)
        if (r != 26) {
            EXPECT_EQ(g.cpu.gpr[r], start_state.gpr[r]) << "register " << r;
        }
}

// With the flag at 0 the acknowledge routine returns instead of ending the exception, so one
// VBlank is notified twice, under the counter's class and under the default handler's.
TEST_F(DazeDudeCounterWalk, WithTheFlagZeroTheWalkGoesOnAndTheBitStays) {
    const Outcome g = both(0x27AC, [&] { machine(0x001, 0x001, 0); });
    EXPECT_EQ(g.cpu.pc, 0x80011000u);
    // The counter's notification, the guest record's check, then the default handler (line 0,
    // flag 0) notifies the same pending line again.
    EXPECT_EQ(notes(g), (std::vector<Note>{{0xF2000003u, 2, 1}, {k_guest, 0, 1}, {0xF0000001u, 0x1000, 1}}));
    EXPECT_EQ(g.i_stat, 1u);
    EXPECT_TRUE(istat_writes(g).empty());
}

TEST_F(DazeDudeCounterWalk, TwoCountersPendingTakeTwoExceptions) {
    const Outcome first = both(0x27AC, [&] { machine(0x041, 0x041); });
    EXPECT_EQ(notes(first), (std::vector<Note>{{0xF2000003u, 2, 0x041}}));
    // The VBlank acknowledge writes 0xFFFFFFFE, which takes 0x041 to 0x040, and leaves before the
    // walk gets to the next record.
    EXPECT_EQ(first.i_stat, 0x040u) << "timer 2's test has not run: its bit waits";
    // The second exception starts from a newly built machine and takes over just I_STAT from the
    // first. VBlank's test now answers 0, and the walk goes on to timer 2.
    const Outcome second = both(0x27AC, [&] { machine(first.i_stat, 0x041); });
    EXPECT_EQ(notes(second), (std::vector<Note>{{0xF2000002u, 2, 0x040}}));
    EXPECT_EQ(second.i_stat, 0u);
    EXPECT_EQ(second.cpu.pc, 0x80011000u);
}

}  // namespace

}  // namespace dazedude_kernel_irq_test
