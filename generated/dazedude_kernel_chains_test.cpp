// The kernel's handler chains, the default interrupt handler install, the system-call handler,
// the root counters and the memory fill: each case runs through the generated functions and
// through the interpreter from the same state (registers, RAM, I/O stores, device accesses and
// the next address must agree, see test/dazedude_test_util.h); then the case checks what the
// routine must have done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_kernel_chains_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

constexpr u32 k_pcb = 0xA000;      // word 0x108 points here; it holds the current TCB
constexpr u32 k_tcb = 0xA100;
constexpr u32 k_tcb2 = 0xA200;
constexpr u32 k_table = 0xA300;    // the chain table: four 8-byte slots
constexpr u32 k_records = 0xA340;  // records of the tests, 16 bytes each
constexpr u32 k_log = 0xB000;      // what stand-ins saw: count, then words
constexpr u32 k_word0 = 0x13572468u;  // what guest address 0 holds

u32 rec(u32 i) { return k_records + 16 * i; }
u32 slot(u32 priority) { return k_table + 8 * priority; }
u32 saved(u32 tcb, u32 reg) { return tcb + 8 + 4 * reg; }
constexpr u32 k_epc = 0x88, k_sr = 0x94, k_cause = 0x98;

class DazeDudeLowKernel : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x500;
        run_hi = 0x2000;
    }
    void log(u32 v) {
        const u32 n = peek(k_log);
        poke(k_log + 4 + 4 * n, v);
        poke(k_log, n + 1);
    }
    // A chain of test records at `priority`, in order, each linked to the next.
    void chain(u32 priority, const std::vector<u32>& records) {
        poke(0x100, k_table);
        poke(slot(priority), records.empty() ? 0 : records.front());
        for (size_t i = 0; i < records.size(); ++i) poke(records[i], i + 1 < records.size() ? records[i + 1] : 0);
    }
    // The chain at `priority` as the run left it, by following the links (at most 8).
    static std::vector<u32> links(const Outcome& o, u32 priority) {
        std::vector<u32> v;
        for (u32 r = word(o, slot(priority)); r != 0 && v.size() < 8; r = word(o, r)) v.push_back(r);
        return v;
    }
    // The notification delivery, logging class and spec.
    void deliveries() {
        stand_ins[0x2610] = [this](CPUState& c) {
            log(c.gpr[4]);
            log(c.gpr[5]);
            c.gpr[2] = 0;
            return true;
        };
    }
};

// ---------------- handler chains ----------------

TEST_F(DazeDudeLowKernel, PushPutsTheRecordFirstOnItsChain) {
    struct Case {
        const char* what;
        std::vector<u32> before;
        u32 priority;
    };
    const Case cases[] = {{"empty chain", {}, 0}, {"chain of two", {rec(1), rec(2)}, 0}, {"priority 3", {rec(1)}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(0x1EB8, [&] {
            chain(c.priority, c.before);
            poke(rec(0), 0xDEAD0000u);  // whatever the record's link held
            cpu.gpr[4] = c.priority;
            cpu.gpr[5] = rec(0);
        });
        std::vector<u32> want{rec(0)};
        want.insert(want.end(), c.before.begin(), c.before.end());
        EXPECT_EQ(links(g, c.priority), want);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
        EXPECT_EQ(g.cycles, 9u + 2u * 2u) << "nine instructions, two loads";
    }
}

TEST_F(DazeDudeLowKernel, UnlinkAnswersTheRecordOrZero) {
    struct Case {
        const char* what;
        std::vector<u32> before;
        u32 record;
        u32 v0;
        std::vector<u32> after;
        u32 last_link;  // the link word of the chain's last record afterwards
    };
    const Case cases[] = {
        {"empty chain", {}, rec(0), 0, {}, 0},
        {"the first record", {rec(0), rec(1), rec(2)}, rec(0), rec(0), {rec(1), rec(2)}, 0},
        {"a middle record", {rec(0), rec(1), rec(2)}, rec(1), rec(1), {rec(0), rec(2)}, 0},
        {"the last record", {rec(0), rec(1), rec(2)}, rec(2), rec(2), {rec(0), rec(1)}, 0},
        {"a record not on the chain of two", {rec(0), rec(1)}, rec(3), 0, {rec(0), rec(1)}, 0},
        {"a record not on the chain of one", {rec(0)}, rec(3), 0, {rec(0)}, 0},
        {"record 0 on a chain of one", {rec(0)}, 0, 0, {rec(0)}, 0},
        // The walk reaches its unlink with candidate 0: the last link takes the word at 0.
        {"record 0 on a chain of two", {rec(0), rec(1)}, 0, 0, {rec(0), rec(1)}, k_word0},
        {"record 0 on a chain of three", {rec(0), rec(1), rec(2)}, 0, 0, {rec(0), rec(1), rec(2)}, k_word0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(0x1EDC, [&] {
            poke(0, k_word0);
            chain(1, c.before);
            cpu.gpr[4] = 1;
            cpu.gpr[5] = c.record;
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(g.cpu.pc, start_state.gpr[31]);
        if (c.last_link) {
            EXPECT_EQ(word(g, c.before.back()), c.last_link);
            continue;
        }
        EXPECT_EQ(links(g, 1), c.after);
        if (c.v0) {
            const auto at = std::find(c.before.begin(), c.before.end(), c.v0);
            const u32 link = at + 1 == c.before.end() ? 0 : *(at + 1);
            EXPECT_EQ(word(g, c.v0), link) << "the unlinked record keeps its link";
        }
    }
}

TEST_F(DazeDudeLowKernel, HandlerInstallClearsTheElevenFlagsAndPushesRecord462C) {
    const Outcome g = both(0x1CA0, [&] {
        for (u32 a = 0x6500; a < 0x6540; a += 4) poke(a, 0xFFFFFFFFu);
        chain(2, {rec(0)});
        cpu.gpr[4] = 2;
    });
    for (u32 a = 0x6500; a < 0x6540; ++a) {
        const bool flag = a >= 0x650C && a < 0x6538;
        EXPECT_EQ(g.ram[a], flag ? 0u : 0xFFu) << std::hex << a;
    }
    EXPECT_EQ(links(g, 2), (std::vector<u32>{0x462C, rec(0)}));
    EXPECT_EQ(word(g, 0x4634), 0x16E4u) << "the record's check routine is the default handler";
    EXPECT_EQ(word(g, 0x4630), 0u) << "and it has no handler routine";
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.pc, start_state.gpr[31]) << "the push returns to 0x1CA0's caller";
    EXPECT_EQ(g.keys, (std::vector<u32>{0x1CA0, 0x1EB8}));
}

TEST_F(DazeDudeLowKernel, FlagSetWritesTheLinesWordUnchecked) {
    for (const u32 line : {0u, 4u, 10u, 11u}) {
        SCOPED_TRACE(line);
        const Outcome g = both(0x1CC8, [&] {
            cpu.gpr[4] = line;
            cpu.gpr[5] = 0x77;
        });
        EXPECT_EQ(word(g, 0x650C + 4 * line), 0x77u);
        EXPECT_EQ(g.cpu.gpr[2], 0x650Cu);
        EXPECT_EQ(g.cycles, 6u);
    }
}

// ---------------- the system-call handler ----------------

class DazeDudeSyscall : public DazeDudeLowKernel {
protected:
    void SetUp() override {
        DazeDudeLowKernel::SetUp();
        run_hi = 0x2B5C;  // the arms in the high half and the context restore
    }
    // The current thread with `code` in its saved a0, `cause` saved, and a second thread.
    void thread(u32 code, u32 cause, u32 sr = 0x404) {
        poke(0x108, k_pcb);
        poke(k_pcb, k_tcb);
        for (u32 r = 1; r < 32; ++r) {
            poke(saved(k_tcb, r), 0x70000000u + r);
            poke(saved(k_tcb2, r), 0x72000000u + r);
        }
        poke(saved(k_tcb, 4), code);
        poke(saved(k_tcb, 5), k_tcb2);
        poke(k_tcb + k_epc, 0x80011000u);
        poke(k_tcb + k_sr, sr);
        poke(k_tcb + k_cause, cause);
        poke(k_tcb2 + k_epc, 0x80022000u);
        poke(k_tcb2 + k_sr, 0x401);
        cpu.gpr[31] = 0x293C;  // back into the walk
        deliveries();
    }
};

TEST_F(DazeDudeSyscall, AnInterruptIsDeclinedAndNothingWritten) {
    const Outcome g = both(0x1F6C, [&] { thread(0, 0x400); }, 0x293C);
    EXPECT_EQ(g.cpu.pc, 0x293Cu);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(g.cpu.gpr[31], 0x293Cu);
    EXPECT_EQ(g.keys, (std::vector<u32>{0x1F6C, 0x2074}));
    for (u32 a = start_state.gpr[29] - 0x40; a < start_state.gpr[29]; a += 4)
        EXPECT_EQ(word(g, a & 0x1FFFFF), 0u) << "nothing on the stack";
    EXPECT_EQ(word(g, k_tcb + k_epc), 0x80011000u);
}

TEST_F(DazeDudeSyscall, SystemCallsResumeAfterTheInstruction) {
    struct Case {
        const char* what;
        u32 code, sr;
        u32 resume, tcb;      // where and in which thread the run continues
        u32 v0, sr_after;     // the old thread's saved v0 and SR
        u32 pointer;          // the current-TCB word
        std::vector<u32> notes;
    };
    const Case cases[] = {
        {"code 0", 0, 0x404, 0x80011004u, k_tcb, 0x70000002u, 0x404, k_tcb, {}},
        {"code 1, interrupts on", 1, 0x40000405u, 0x80011004u, k_tcb, 1, 0x40000001u, k_tcb, {}},
        {"code 1, interrupts off", 1, 0x400, 0x80011004u, k_tcb, 0, 0x0, k_tcb, {}},
        {"code 2", 2, 0x40000001u, 0x80011004u, k_tcb, 0x70000002u, 0x40000405u, k_tcb, {}},
        {"code 3", 3, 0x404, 0x80022000u, k_tcb2, 1, 0x404, k_tcb2, {}},
        {"code 7", 7, 0x404, 0x80011004u, k_tcb, 0x70000002u, 0x404, k_tcb, {0xF0000010u, 0x4000}},
        {"code 0x100", 0x100, 0x404, 0x80011004u, k_tcb, 0x70000002u, 0x404, k_tcb, {0xF0000010u, 0x4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(0x1F6C, [&] { thread(c.code, 0x20, c.sr); });
        EXPECT_EQ(g.cpu.pc, c.resume);
        EXPECT_EQ(word(g, k_pcb), c.pointer);
        EXPECT_EQ(word(g, k_tcb + k_epc), 0x80011004u) << "the old thread resumes after its SYSCALL";
        EXPECT_EQ(word(g, saved(k_tcb, 2)), c.v0);
        EXPECT_EQ(word(g, k_tcb + k_sr), c.sr_after);
        EXPECT_EQ(logged(g, k_log), c.notes);
        // Every register comes from the thread that resumes (k0 holds the return address).
        for (u32 r = 1; r < 32; ++r)
            if (r != 26) {
                EXPECT_EQ(g.cpu.gpr[r], word(g, saved(c.tcb, r))) << "register " << r;
            }
        if (c.tcb == k_tcb2) {
            EXPECT_EQ(g.cpu.gpr[2], 0x72000002u);
        }
        EXPECT_EQ(g.cpu.gpr[26], c.resume);
        EXPECT_EQ(word(g, (start_state.gpr[29] - 4) & 0x1FFFFF), 0x293Cu) << "ra at sp - 4 of the handler's stack";
    }
}

TEST_F(DazeDudeSyscall, AnOtherExceptionIsNotifiedAndHandedToCallA40) {
    const Outcome g = both(0x1F6C, [&] { thread(0, 0x10); }, 0xA0);
    EXPECT_EQ(g.cpu.pc, 0xA0u);
    EXPECT_EQ(g.cpu.gpr[9], 0x40u);
    EXPECT_EQ(g.cpu.gpr[31], 0x293Cu) << "A(0x40) is entered with the walk's return address";
    EXPECT_EQ(g.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(logged(g, k_log), (std::vector<u32>{0xF0000010u, 0x1000}));
    EXPECT_EQ(word(g, k_tcb + k_epc), 0x80011000u);
}

}  // namespace

}  // namespace dazedude_kernel_chains_test
