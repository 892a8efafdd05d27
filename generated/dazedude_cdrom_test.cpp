// The kernel's CD-ROM driver against a scripted controller: the test answers the driver's reads
// of 0x1F801800-0x1F801803 and of the DMA registers, records what it writes there, and stands in
// for the kernel calls behind 0xB0 (event delivery, event clearing, the return from the
// exception). Every case runs through the generated functions and through the interpreter from
// the same state; both must end alike (test/dazedude_test_util.h) and write the same bytes to
// the same registers. Then the case checks the driver's words, the events and the writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_cdrom_test {

namespace {

using dazedude_test::Outcome;

// Driver words.
constexpr u32 k_ack_flag_cd = 0x5ED8, k_ack_flag_dma = 0x5EDC, k_flags_copy = 0x5EE0;
// These three sit in consecutive bytes after the flags copy, so tests set them with write_byte and
// read them with Scene::byte. A word store at one of them would spill into its neighbours.
constexpr u32 k_toc_first = 0x5EE1, k_toc_last = 0x5EE2, k_toc_next = 0x5EE3;
// The init result reads 0 while no answer has come, 1 after a completion in state 0xCCC and 2
// after an error in that state. The retry word is 1 once an error or a controller reset has sent
// Init. The two error values are single bytes next to each other.
constexpr u32 k_init_result = 0x5EE4, k_retry = 0x5EE8, k_err_code = 0x5EEC, k_err_status = 0x5EED;
// A read request sets both counts to the same number. The requested count goes down when a sector
// transfer starts, the remaining count when its DMA completes, so between the two events they
// differ.
constexpr u32 k_mode = 0x5EF0, k_dest = 0x5EF4, k_remaining = 0x5EF8, k_requested = 0x5EFC;
// The word count is per sector and depends on the mode. The started word becomes 1 when a read
// command is acknowledged; the parked word holds the state of a read set aside while another
// command runs, or 0xFFFF.
constexpr u32 k_status_dest = 0x5F00, k_words = 0x5F04, k_started = 0x5F08, k_parked = 0x5F0C;
constexpr u32 k_state = 0x5F10, k_report = 0x4BE8;
constexpr u32 k_idle = 0xFFFF;
constexpr u32 k_class = 0xF0000003u;

constexpr u32 k_lo = 0x6F8, k_hi = 0x16E4;  // the driver's code
// The log lives in guest RAM, so a fresh state empties it and each Outcome carries its own copy.
// Entry n starts at k_log + 4 + 12 * n: the third call (n = 2) is at 0xB01C.
constexpr u32 k_log = 0xB000;              // the B0 calls: count, then t1, a0, a1 of each
constexpr u32 k_ra = 0x80011F00u;          // where a routine under test returns to
constexpr u32 k_stop_b0 = 0xB0;            // a run that ends in B0 function 0x17 ends here

// DMA registers.
constexpr u32 k_madr3 = 0x1F8010B0u, k_bcr3 = 0x1F8010B4u, k_chcr3 = 0x1F8010B8u;
constexpr u32 k_dpcr = 0x1F8010F0u, k_dicr = 0x1F8010F4u;

// One write to a controller port (0 bank select, 1 command, 2 parameter, 3 request/acknowledge).
struct Write {
    u32 port, value;
    bool operator==(const Write&) const = default;
};
struct DmaWrite {
    u32 address, value;
    bool operator==(const DmaWrite&) const = default;
};
struct Event {
    // For function 0x17 the last two are simply a0 and a1 as they stood at the call, not a class
    // and a spec.
    u32 fn, a0, a1;  // B0 function number, class, spec
    bool operator==(const Event&) const = default;
};

// The scripted controller and DMA registers: what the driver reads, and what it wrote.
struct Script {
    // 0x18 has bit 4 set. Cases that want the driver to find the FIFO not ready use 0x08, which
    // differs in that bit alone.
    u8 status = 0x18;  // bit 4: the parameter FIFO accepts bytes
    // An acknowledge is recorded but does not clear this value, so a scenario with several runs
    // sees the same cause each time unless flag_reads says otherwise.
    u8 flags = 0;      // interrupt flag register (bank 1 read of 0x1F801803)
    std::deque<u8> flag_reads;  // answered before flags, one a read
    u8 enable = 0x1F;  // interrupt enable register (bank 0 read of 0x1F801803)
    // One queue serves all runs of a scenario: what the first run leaves unread, the second run
    // gets.
    std::deque<u8> responses;
    // Fixed answers: a write to either register goes to dma_writes and does not change what the
    // next read returns.
    u32 dicr = 0, dpcr = 0;
    std::deque<u32> dicr_reads;  // answered before dicr
    u32 bank = 0;
    // Counts reads of the response port even when the queue is empty, so a read too many shows up
    // in the tests.
    u32 response_reads = 0;
    std::vector<Write> writes;
    std::vector<DmaWrite> dma_writes;
};
// Shared by the four callbacks below, which are free functions, and by the fixture. prepare resets
// it before every run; a value set outside a set-up lambda is lost.
Script g_cd;

// The low two address bits pick the port. Port 0 merges the selected bank into the status: with
// status 0x18 and bank 1 the driver reads 0x19.
u32 cd_read(u32 a) {
    switch (a & 3) {
        case 0: return g_cd.status | g_cd.bank;
        case 1: {
            ++g_cd.response_reads;
            if (g_cd.responses.empty()) return 0;
            const u8 v = g_cd.responses.front();
            g_cd.responses.pop_front();
            return v;
        }
        case 3:
            // The same address is two registers: bank 1 gives the interrupt flags, the other banks
            // give the enable mask. A routine that forgets to select bank 1 would therefore read
            // 0x1F as its flags.
            if (g_cd.bank != 1) return g_cd.enable;
            // Queued values go first, one per read, then the fixed flags take over. This lets
            // successive interrupts of one scenario have different causes.
            if (!g_cd.flag_reads.empty()) {
                const u8 v = g_cd.flag_reads.front();
                g_cd.flag_reads.pop_front();
                return v;
            }
            return g_cd.flags;
        default: return 0;
    }
}
void cd_write(u32 a, u32 v) {
    // The bank is not stored with each write, but bank selects are recorded like other writes. The
    // expected lists therefore need their {0, n} entries, which tell {3, 0x1F} in bank 1 from {3,
    // 0x80} in bank 0.
    if ((a & 3) == 0) g_cd.bank = v & 3;
    g_cd.writes.push_back({a & 3, v & 0xFF});
}
// DICR answers its queue first and then the fixed value, DPCR answers its fixed value, and other
// DMA registers read as 0.
u32 dma_read(u32 a) {
    if (a == k_dicr) {
        if (!g_cd.dicr_reads.empty()) {
            const u32 v = g_cd.dicr_reads.front();
            g_cd.dicr_reads.pop_front();
            return v;
        }
        return g_cd.dicr;
    }
    return a == k_dpcr ? g_cd.dpcr : 0;
}
void dma_write(u32 a, u32 v) { g_cd.dma_writes.push_back({a, v}); }

// What one scenario left behind: the state after each run, the controller, the kernel calls.
struct Scene {
    // One snapshot per start address, in order. The controller record and the call list beside it
    // cover the whole scenario, not a single run.
    std::vector<Outcome> after;  // one per run of the scenario
    Script io;
    std::vector<Event> calls;
    const Outcome& o() const { return after.back(); }
    u32 word(u32 a) const {
        u32 v;
        // The mask folds an address into the first 128 KB, so KSEG0 and physical forms find the
        // same word: 0x8001FEFC and 0x1FEFC are equal here. Addresses above that window wrap round
        // and must not be read this way.
        std::memcpy(&v, o().ram.data() + (a & 0x1FFFFu), 4);
        return v;
    }
    u32 byte(u32 a) const { return o().ram[a & 0x1FFFFu]; }
    // The default picks event deliveries; pass 0x20 for the clears. Since other calls are filtered
    // out, tests also compare calls.size() where a stray call matters.
    std::vector<u32> specs(u32 fn = 7) const {
        std::vector<u32> v;
        for (const Event& e : calls)
            if (e.fn == fn) v.push_back(e.a1);
        return v;
    }
};

// Runs routines of the driver on the scripted controller. A test describes its start in a set-up
// lambda; both hands it to scenario once for each kind of code, compares the two Scenes and
// returns the generated one. The helpers interrupt, driver and frame write into g_cd, guest RAM
// and the CPU, so they work only inside such a lambda, after prepare has reset everything.
class DazeDudeCdrom : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        devices_.cdrom_read = cd_read;
        devices_.cdrom_write = cd_write;
        devices_.dma_read = dma_read;
        devices_.dma_write = dma_write;
        psx_bus_set_devices(&devices_);
        // B0: the kernel call a routine makes (event delivery 7, event clearing 0x20, the return
        // from the exception 0x17, which ends the run). Like a real kernel function it keeps
        // s0-s7, sp and ra and leaves the other registers changed.
        stand_ins[0xB0] = [this](CPUState& c) {
            // The count is raised last, after the three words of entry n are in place. gpr 9, 4
            // and 5 are t1 (the function number), a0 and a1.
            const u32 n = peek(k_log);
            poke(k_log + 4 + 12 * n, c.gpr[9]);
            poke(k_log + 8 + 12 * n, c.gpr[4]);
            poke(k_log + 12 + 12 * n, c.gpr[5]);
            poke(k_log, n + 1);
            // Stops before the registers are scrambled, so a test can still look at the state the
            // routine handed over.
            if (c.gpr[9] == 0x17) return false;
            // The values are odd on purpose: after the second call (n = 1) a0 holds 0xC1000401. A
            // routine that expects a temporary register to survive a kernel call gives a wrong
            // address or value at once.
            for (u32 r : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 24u, 25u})
                c.gpr[r] = 0xC1000000u + 0x100u * r + n;
            // A result that depends on the call's index lets a test tell which call produced the
            // v0 it sees.
            c.gpr[2] = 0x7700u + n;
            return true;
        };
    }

    // Reads the log from a snapshot and not from live RAM, because both rebuilds the starting
    // state before a test makes its checks.
    static std::vector<Event> calls_of(const Outcome& o) {
        std::vector<Event> v;
        const u32 n = word(o, k_log);
        for (u32 i = 0; i < n; ++i)
            v.push_back({word(o, k_log + 4 + 12 * i), word(o, k_log + 8 + 12 * i), word(o, k_log + 12 + 12 * i)});
        return v;
    }

    // Runs the scenario: `setup` after the fresh state, then the routine at each start in turn,
    // each until it leaves the driver's code (or reaches `stop`).
    void prepare(const std::function<void()>& setup) {
        // The order matters: g_cd is emptied and the defaults are written before the set-up, so
        // the set-up can replace any of them.
        fresh([&] {
            g_cd = Script{};
            cpu.gpr[31] = k_ra;
            // A pattern that is not zero makes those stores visible; a word that still holds it
            // proves that no acknowledge ran.
            poke(0, 0x5A5A5A5Au);  // the acknowledges store zeros here
            if (setup) setup();
        });
    }
    // The runs continue from one another: RAM, registers, the response queue and the call log
    // carry over from one start to the next. The list of starts must not be empty, since the calls
    // are taken from the last snapshot.
    Scene scenario(bool generated, const std::vector<u32>& starts, const std::function<void()>& setup, u32 stop) {
        prepare(setup);
        Scene r;
        for (u32 start : starts) {
            r.after.push_back(run(generated, start, stop, k_lo, k_hi));
            // A routine may leave another return address behind, so it is set again for the next
            // start. The other registers stay as the run left them.
            cpu.gpr[31] = k_ra;
        }
        r.io = g_cd;
        r.calls = calls_of(r.o());
        return r;
    }

    // The scenario generated and interpreted; returns the generated run.
    Scene both(const std::vector<u32>& starts, const std::function<void()>& setup, u32 stop = 1) {
        // The set-up runs three times in all, once for each kind of code and once more below. It
        // must give the same state every time, so it may not use up or change what it captures.
        const Scene g = scenario(true, starts, setup, stop);
        const Scene in = scenario(false, starts, setup, stop);
        for (size_t i = 0; i < g.after.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "run " << i);
            expect_same(g.after[i], in.after[i]);
        }
        // Vectors are compared element by element, so the order of the writes counts as well as
        // their values.
        EXPECT_EQ(g.io.writes, in.io.writes) << "controller writes";
        EXPECT_EQ(g.io.dma_writes, in.io.dma_writes) << "DMA register writes";
        EXPECT_EQ(g.io.response_reads, in.io.response_reads);
        // From here on the live CPU and RAM hold the start of the scenario, not its end. Results
        // have to come from the returned Scene.
        prepare(setup);  // the starting state, for the case's own checks
        start_state = cpu;
        return g;
    }
    // The default stop of 1 is an odd address that no MIPS instruction can have, so the run goes
    // on until it leaves the driver's code.
    Scene both(u32 start, const std::function<void()>& setup, u32 stop = 1) {
        return both(std::vector<u32>{start}, setup, stop);
    }

    // An interrupt of the controller with these flags, taken by the check function.
    void interrupt(u8 flags, std::initializer_list<u8> responses = {0x02}) {
        // Bit 2 is the CD-ROM line in both registers. A case that wants it masked or not pending
        // overwrites these after calling this helper.
        i_mask = 4;
        i_stat = 4;
        g_cd.flags = flags;
        g_cd.responses.insert(g_cd.responses.end(), responses.begin(), responses.end());
    }
    // With no second argument nothing is parked, which is also what the driver itself writes when
    // it clears that word.
    void driver(u32 state, u32 parked = k_idle) {
        poke(k_state, state);
        poke(k_parked, parked);
    }
    // A handler frame as the check function leaves it, for code entered after it.
    void frame() {
        // The layout is the one the check function's test verifies: 32 bytes with s0 at 0x14, s1
        // at 0x18 and ra at 0x1C. The two patterns show whether an exit really reloads s0 and s1
        // from the frame.
        cpu.gpr[29] -= 32;
        poke(cpu.gpr[29] + 0x14, 0x50505050u);
        poke(cpu.gpr[29] + 0x18, 0x51515151u);
        poke(cpu.gpr[29] + 0x1C, k_ra);
    }
    // The end of a handler run: the frame closed, v0 = 1, back at the caller.
    void expect_closed(const Scene& r) {
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.o().cpu.gpr[2], 1u);
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
    }
    // The stack pointer a run begins with. Tests measure open and closed frames against it.
    u32 start_sp = 0x8001FF00u;
};

// Builds a complete log of deliveries. Comparing it with calls fails on an extra clear or any
// other kernel call too, which comparing specs alone would not.
std::vector<Event> events(std::initializer_list<u32> specs) {
    std::vector<Event> v;
    for (u32 s : specs) v.push_back({7, k_class, s});
    return v;
}

// ---------------- event spec sweeps ----------------

TEST_F(DazeDudeCdrom, EventSweepsClearEachSpecInOrderAndReturnFromTheLastCall) {
    struct Case {
        u32 entry;
        std::vector<u32> specs;
    };
    // The longer sweep is the shorter one with 0x40 and 0x10 in front. The seek request uses the
    // short list and so leaves those two events alone.
    const Case cases[] = {{0x6F8, {0x20, 0x80, 0x8000, 0x100, 0x200}},
                          {0x774, {0x40, 0x10, 0x20, 0x80, 0x8000, 0x100, 0x200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        const Scene r = both(c.entry, nullptr);
        ASSERT_EQ(r.calls.size(), c.specs.size());
        for (size_t i = 0; i < c.specs.size(); ++i) {
            EXPECT_EQ(r.calls[i], (Event{0x20, k_class, c.specs[i]})) << i;
        }
        // s0, s1, sp and ra must come back unchanged although each routine makes several calls.
        const CPUState& s = start_state;
        for (u32 reg : {16u, 17u, 29u, 31u}) EXPECT_EQ(r.o().cpu.gpr[reg], s.gpr[reg]) << reg;
        EXPECT_EQ(r.o().cpu.pc, k_ra) << "B0 function 0x20 returns to the sweep's caller";
        EXPECT_EQ(r.o().cpu.gpr[2], 0x7700u + c.specs.size() - 1) << "the last call's result";
    }
}

// ---------------- check function, handler functions, shared exits ----------------

TEST_F(DazeDudeCdrom, CheckFunctionAcknowledgesThenJumpsThroughTheCauseTable) {
    struct Case {
        u8 flags;
        u32 mask, stat;
        std::vector<Write> writes;
        u32 ends;  // the case it jumps to, or 0: it returns v0
        u32 v0;
    };
    // Bank 1 is selected twice, once to read the flags and once to acknowledge. The 7 covers the
    // three cause bits; the upper two flags need their own write, as 0x1B shows: cause 3, then
    // 0x18.
    const std::vector<Write> ack7 = {{0, 1}, {0, 1}, {3, 7}};
    const Case cases[] = {
        {0x01, 4, 4, ack7, 0xB7C, 0},
        {0x02, 4, 4, ack7, 0xCC0, 0},
        {0x03, 4, 4, ack7, 0xDF0, 0},
        {0x04, 4, 4, ack7, 0x1128, 0},
        {0x05, 4, 4, ack7, 0x121C, 0},
        {0x1B, 4, 4, {{0, 1}, {0, 1}, {3, 7}, {0, 1}, {3, 0x18}}, 0xDF0, 0},
        {0x00, 4, 4, {{0, 1}}, 0, 1},                      // cause 0: no acknowledge
        {0x06, 4, 4, ack7, 0, 1},                          // causes 6 and 7 have no case
        {0x08, 4, 4, {{0, 1}, {0, 1}, {3, 0x08}}, 0, 1},  // cause 0 with flag 3
        {0x01, 4, 0, {}, 0, 0},                            // not pending
        {0x01, 0, 4, {}, 0, 0},                            // masked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << +c.flags << " mask " << c.mask << " stat " << c.stat);
        const Scene r = both(0xA8C, [&] {
            // Must come first, because it sets mask and stat to 4 and the two lines after it put
            // in the case's own values.
            interrupt(c.flags);
            i_mask = c.mask;
            i_stat = c.stat;
            // No flag value in the table equals 0xAA, so the byte shows whether the routine got as
            // far as saving the flags.
            poke(k_flags_copy, 0xAA);
        }, c.ends ? c.ends : 1);
        // With the line masked or not pending the list is empty: the routine leaves the controller
        // alone, even its bank select.
        EXPECT_EQ(r.io.writes, c.writes);
        EXPECT_EQ(r.io.response_reads, 0u) << "the cases read the responses";
        if (c.writes.empty()) {
            EXPECT_EQ(r.byte(k_flags_copy), 0xAAu);
        } else {
            EXPECT_EQ(r.byte(k_flags_copy), c.flags);
        }
        // Flags of 0 still select bank 1 and save the flags byte but skip the acknowledge, so the
        // pattern at address 0 survives. A masked or idle line keeps it as well.
        EXPECT_EQ(r.word(0), (c.flags & 0x1F) && !c.writes.empty() ? 0u : 0x5A5A5A5Au) << "the stores to address 0";
        // The run stops before the case's first instruction, so the 32-byte frame is still open,
        // with ra, s1 and s0 stored where frame() puts them.
        if (c.ends) {
            EXPECT_EQ(r.o().cpu.pc, c.ends);
            const u32 sp = r.o().cpu.gpr[29];
            EXPECT_EQ(sp, start_sp - 32);
            EXPECT_EQ(r.word(sp + 0x1C), k_ra);
            EXPECT_EQ(r.word(sp + 0x18), start_state.gpr[17]);
            EXPECT_EQ(r.word(sp + 0x14), start_state.gpr[16]);
        } else {
            EXPECT_EQ(r.o().cpu.pc, k_ra);
            EXPECT_EQ(r.o().cpu.gpr[2], c.v0);
            EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
        }
    }
}

TEST_F(DazeDudeCdrom, HandlerFunctionsEndTheExceptionOnlyWhenTheirFlagIsSet) {
    struct Case {
        u32 entry, flag_word, flag, stat_after;
    };
    // Both lines start pending (0xC). With its flag set a function clears its own bit and leaves
    // the other: 0xC becomes 8 for the CD line, 4 for the DMA line.
    const Case cases[] = {{0xA14, k_ack_flag_cd, 0, 0xC}, {0xA14, k_ack_flag_cd, 1, 0x8},
                          {0xA50, k_ack_flag_dma, 0, 0xC}, {0xA50, k_ack_flag_dma, 1, 0x4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " flag " << c.flag);
        const Scene r = both(c.entry, [&] {
            i_stat = 0xC;
            poke(c.flag_word, c.flag);
            cpu.gpr[4] = 1;
        });
        EXPECT_EQ(r.o().cpu.pc, c.flag ? k_stop_b0 : k_ra);
        EXPECT_EQ(r.o().i_stat, c.stat_after);
        if (c.flag) {
            // a0 and a1 reach the log as they stand at the call: the 1 set above and the starting
            // a1.
            EXPECT_EQ(r.calls, (std::vector<Event>{{0x17, 1, start_state.gpr[5]}}));
            EXPECT_EQ(r.o().cpu.gpr[29], start_sp - 24) << "the frame is never closed";
        } else {
            EXPECT_TRUE(r.calls.empty());
            EXPECT_EQ(r.o().cpu.gpr[2], 0xBF800000u);
        }
    }
}

TEST_F(DazeDudeCdrom, SharedExitsDeliverOneEventAndCloseTheFrame) {
    struct Case {
        const char* what;
        u32 entry;
        // These entries lie inside the handler, so the case supplies the registers that the code
        // before the entry would have set.
        std::function<void(CPUState&)> regs;
        std::vector<u32> specs;
        u32 state_after;
    };
    const Case cases[] = {
        {"epilogue", 0xC00, [](CPUState&) {}, {}, 0x1234},
        {"event tail, 0x40", 0xC24, [](CPUState&) {}, {0x40}, 0x1234},
        {"event tail entered with t1 set", 0xC28, [](CPUState& c) { c.gpr[9] = 7; }, {0x40}, 0x1234},
        {"unexpected answer", 0xBE0, [](CPUState&) {}, {0x200}, 0x1234},
        {"idle and complete", 0xD08, [](CPUState& c) { c.gpr[3] = 0; }, {0x20}, k_idle},
        {"complete, state kept", 0xD10, [](CPUState&) {}, {0x20}, 0x1234},
        {"error", 0xDE0, [](CPUState& c) { c.gpr[2] = k_idle; c.gpr[3] = 0; }, {0x8000}, k_idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = both(c.entry, [&] {
            // The frame has to be opened by hand because the entry point lies past the prologue;
            // without it the exit would load ra and s0-s1 from unrelated stack words.
            frame();
            // 0x1234 is no state the cases expect the driver to write, so finding it afterwards
            // means the exit left the state alone.
            driver(0x1234);
            c.regs(cpu);
        });
        EXPECT_EQ(r.specs(), c.specs);
        EXPECT_EQ(r.calls.size(), c.specs.size());
        EXPECT_EQ(r.word(k_state), c.state_after);
        expect_closed(r);
        EXPECT_EQ(r.o().cpu.gpr[16], 0x50505050u);
        EXPECT_EQ(r.o().cpu.gpr[17], 0x51515151u);
    }
    // The init result exit stores v1 through v0 = 0; the command exit writes v0's low byte.
    const Scene init = both(0xD48, [&] {
        frame();
        cpu.gpr[2] = 0;
        cpu.gpr[3] = 2;
    });
    EXPECT_EQ(init.word(k_init_result), 2u);
    EXPECT_TRUE(init.calls.empty());
    expect_closed(init);
    const Scene send = both(0xD74, [&] {
        frame();
        cpu.gpr[2] = 0x314;
        // a0 is the base from which the exit reaches the command port, so the recorded write is on
        // port 1.
        cpu.gpr[4] = 0x1F800000u;
    });
    EXPECT_EQ(send.io.writes, (std::vector<Write>{{1, 0x14}}));
    expect_closed(send);
}

// ---------------- data ready ----------------

TEST_F(DazeDudeCdrom, DataReadyTransfersAnnouncesReportsOrComplains) {
    enum Kind { Transfer, Announce, Report, Unexpected };
    struct Case {
        u32 parked, state;
        Kind kind;
    };
    // The parked state is looked at first. 0xE6 parked beside state 0xF6 announces the sector,
    // while 0xF8 parked matches nothing and lets state 0xF6 decide, which transfers it.
    const Case cases[] = {
        {0xF6, 0x1234, Transfer},   {0xFB, 0x1234, Transfer},  {k_idle, 0xF6, Transfer}, {k_idle, 0xFB, Transfer},
        {0xF8, 0xF6, Transfer},     {0xE6, 0xF6, Announce},    {0xEB, 0xF6, Announce},   {k_idle, 0xE6, Announce},
        {k_idle, 0xEB, Announce},   {k_idle, 3, Report},       {k_idle, 4, Report},      {k_idle, 5, Report},
        {k_idle, k_idle, Unexpected}, {k_idle, 1, Unexpected}, {k_idle, 0, Unexpected},  {k_idle, 6, Unexpected},
        {k_idle, 0x10, Unexpected}, {k_idle, 0xFE, Unexpected}, {k_idle, 0xEC, Unexpected}, {0xF8, 0xE0, Unexpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "parked " << c.parked << " state " << c.state);
        const Scene r = both(0xA8C, [&] {
            // Nine bytes, one more than a report takes. The 0x99 at the end must stay in the
            // queue.
            interrupt(0x01, {0x22, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x99});
            driver(c.state, c.parked);
            // Stands in for the sector transfer start and only counts its calls. The counter is in
            // guest RAM, so each run starts from 0 and the snapshot keeps the result.
            stand_ins[0x810] = [this](CPUState&) {
                poke(0xB800, peek(0xB800) + 1);
                return true;
            };
        });
        stand_ins.erase(0x810);
        EXPECT_EQ(r.word(0xB800), c.kind == Transfer ? 1u : 0u) << "sector transfers started";
        switch (c.kind) {
            case Transfer: EXPECT_TRUE(r.calls.empty()); break;
            case Announce:
            case Report: EXPECT_EQ(r.calls, events({0x40})); break;
            case Unexpected: EXPECT_EQ(r.calls, events({0x200})); break;
        }
        // The status byte is read in every kind of case; the report reads the seven after it too.
        EXPECT_EQ(r.io.response_reads, c.kind == Report ? 8u : 1u);
        if (c.kind == Report) {
            const u8 want[8] = {0x22, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
            for (u32 i = 0; i < 8; ++i) EXPECT_EQ(r.byte(k_report + i), want[i]) << i;
        } else {
            EXPECT_EQ(r.word(k_report), 0u);
        }
        EXPECT_EQ(r.word(k_state), c.state);
        EXPECT_EQ(r.word(k_parked), c.parked);
        expect_closed(r);
    }
}

// ---------------- sector transfer start and DMA completion ----------------

TEST_F(DazeDudeCdrom, SectorTransferStartMovesOneSectorByChannelThree) {
    const Scene r = both(0x810, [&] {
        // One sector left makes this the last one, so the start is followed by Pause.
        poke(k_requested, 1);
        poke(k_words, 0x200);
        poke(k_dest, 0x80100000u);
        driver(0xF6);
        // The DICR write turns 0x84800000 into 0x00880000: bit 23 is kept, bit 19 enables channel
        // 3's interrupt, and the flag bits 24 to 30 go out as 0, because writing 1 there would
        // clear another channel's flag.
        g_cd.dicr = 0x84800000u;
        g_cd.dpcr = 0x00000900u;
    });
    // The DPCR write adds bit 15, channel 3's enable, to the 0x900 already there. BCR asks for one
    // block of 0x200 words, and the CHCR write comes last because it starts the channel.
    EXPECT_EQ(r.io.dma_writes, (std::vector<DmaWrite>{{k_dicr, 0x00880000u},
                                                      {k_dpcr, 0x00008900u},
                                                      {k_madr3, 0x80100000u},
                                                      {k_bcr3, 0x00010200u},
                                                      {k_chcr3, 0x11000000u}}));
    EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 0}, {3, 0}, {0, 0}, {3, 0x80}, {0, 0}, {1, 0x09}}))
        << "bank 0, request cleared, data wanted, then Pause after the last sector";
    EXPECT_EQ(psx_read_word(0x1F801018u), 0x00020943u);
    EXPECT_EQ(psx_read_word(0x1F801020u), 0x0000132Cu);
    // 0x200 words are 0x800 bytes, so the destination already points at the place for the next
    // sector.
    EXPECT_EQ(r.word(k_dest), 0x80100800u);
    EXPECT_EQ(r.word(k_requested), 0u);
    EXPECT_EQ(r.word(k_state), 0xFFFu);
    EXPECT_EQ(r.o().cpu.gpr[2], 0u);
    EXPECT_EQ(r.o().cpu.pc, k_ra);
}

TEST_F(DazeDudeCdrom, OnlyTheLastRequestedSectorSendsPause) {
    // Three sectors of 0x249 words: a Pause only after the third; a count of 0 counts down from
    // 0xFFFFFFFF and never pauses.
    const Scene three = both({0x810, 0x810, 0x810}, [&] {
        poke(k_requested, 3);
        poke(k_words, 0x249);
        poke(k_dest, 0x80100000u);
        driver(0xF6);
    });
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Outcome& o = three.after[i];
        EXPECT_EQ(word(o, k_requested), 2u - i);
        // 0x249 words are 0x924 bytes, so the destination goes through 0x80100924, 0x80101248 and
        // 0x80101B6C.
        EXPECT_EQ(word(o, k_dest), 0x80100000u + 4 * 0x249 * (i + 1));
        EXPECT_EQ(word(o, k_state), i == 2 ? 0xFFFu : 0xF6u);
        EXPECT_EQ(o.cpu.gpr[2], i == 2 ? 0u : 0x1F800000u);
    }
    u32 pauses = 0;
    // Port 1 in bank 0 takes commands, and the routine sends no other command than Pause, so
    // counting that port counts the pauses.
    for (const Write& w : three.io.writes) pauses += w.port == 1;
    EXPECT_EQ(pauses, 1u);
    u32 starts = 0;
    for (const DmaWrite& w : three.io.dma_writes) starts += w.address == k_chcr3;
    EXPECT_EQ(starts, 3u);

    // The requested count is left at 0. One start takes it past zero to 0xFFFFFFFE, so it does not
    // match the last-sector test.
    const Scene none = both(0x810, [&] {
        poke(k_words, 0x200);
        driver(0xF6);
    });
    EXPECT_EQ(none.word(k_requested), 0xFFFFFFFEu);
    EXPECT_EQ(none.word(k_state), 0xF6u);
    EXPECT_EQ(none.io.writes.size(), 4u) << "no Pause";
}

TEST_F(DazeDudeCdrom, DmaCheckCountsCompletionsAndReportsTheLast) {
    struct Case {
        u32 mask, stat, remaining;
        u32 v0, remaining_after;
        bool event;
    };
    // A remaining count of 1 drops to 0 and delivers event 0x10. A count of 0 wraps to 0xFFFFFFFF
    // without an event, and a masked or idle line leaves the count alone and returns 0.
    const Case cases[] = {
        {8, 8, 1, 1, 0, true},          {8, 8, 2, 1, 1, false}, {8, 8, 0, 1, 0xFFFFFFFFu, false},
        {0, 8, 1, 0, 1, false},         {8, 0, 1, 0, 1, false}, {0xC, 0xC, 3, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " stat " << c.stat << " remaining " << c.remaining);
        const Scene r = both(0x978, [&] {
            i_mask = c.mask;
            i_stat = c.stat;
            poke(k_remaining, c.remaining);
            // Bit 26, channel 2's flag, is set here on purpose. The write expected below,
            // 0x88800000, has bit 27 for channel 3 but not bit 26, so the acknowledge leaves
            // channel 2's flag pending.
            g_cd.dicr = 0x84800000u;
        });
        EXPECT_EQ(r.o().cpu.gpr[2], c.v0);
        EXPECT_EQ(r.word(k_remaining), c.remaining_after);
        EXPECT_EQ(r.calls, c.event ? events({0x10}) : std::vector<Event>{});
        if (c.v0) {
            EXPECT_EQ(r.io.dma_writes, (std::vector<DmaWrite>{{k_dicr, 0x88800000u}}));
        } else {
            EXPECT_TRUE(r.io.dma_writes.empty());
        }
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
        EXPECT_TRUE(r.io.writes.empty());
    }
}

// ---------------- completion ----------------

TEST_F(DazeDudeCdrom, CompletionIdlesReportsOrTakesTheNextStepByState) {
    struct Case {
        u32 state, parked;
        u8 status;
        u32 state_after, parked_after;
        std::vector<u32> specs;
        std::vector<Write> extra;  // controller writes after the acknowledge
    };
    const std::vector<Write> init = {{0, 0}, {1, 0x0A}};
    // In these rows states 8, 0x15 and 0x16 also clear a parked 3, 4, 0xE6 or 0xEB, while 0xFB
    // parked beside 0x15 stays. State 0x12 goes on to GetTD or, with the FIFO not ready, resets
    // the controller.
    const Case cases[] = {
        {9, 0xF6, 0x18, k_idle, 0xF6, {0x20}, {}},
        {8, 4, 0x18, k_idle, k_idle, {0x20}, {}},
        {8, 3, 0x18, k_idle, k_idle, {0x20}, {}},
        {0x16, 0xEB, 0x18, k_idle, k_idle, {0x20}, {}},
        {0x15, 0xE6, 0x18, k_idle, k_idle, {0x20}, {}},
        {0x15, 0xFB, 0x18, k_idle, 0xFB, {0x20}, {}},
        {0x13, 0xE6, 0x18, k_idle, 0xE6, {0x20}, {}},
        {0x14, k_idle, 0x18, k_idle, k_idle, {0x20}, {}},
        {0x17, k_idle, 0x18, k_idle, k_idle, {0x20}, {}},
        {7, k_idle, 0x18, k_idle, k_idle, {0x20}, {}},
        {0xFFF, 0xE6, 0x18, k_idle, 0xE6, {0x20}, {}},
        {0xDDD, k_idle, 0x18, k_idle, k_idle, {0x8000}, {}},
        {k_idle, k_idle, 0x18, k_idle, k_idle, {0x200}, {}},
        {0xCCC, k_idle, 0x18, k_idle, k_idle, {}, {}},
        {0x12, 0xF6, 0x18, 0xF14, 0xF6, {}, {{0, 0}, {2, 0}, {1, 0x14}}},
        {0x12, 0xF6, 0x08, 0xDDD, k_idle, {}, init},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "state " << c.state << " parked " << c.parked);
        const Scene r = both(0xA8C, [&] {
            // Two bytes are queued and one is expected to be read, so a completion that takes too
            // many is caught.
            interrupt(0x02, {0x02, 0x33});
            driver(c.state, c.parked);
            g_cd.status = c.status;
            // Set beforehand so that clearing it is visible. A completion in state 0xDDD is the
            // retry's Init finishing, which clears the flag and reports event 0x8000.
            poke(k_retry, 1);
        });
        EXPECT_EQ(r.word(k_state), c.state_after);
        EXPECT_EQ(r.word(k_parked), c.parked_after);
        EXPECT_EQ(r.specs(), c.specs);
        EXPECT_EQ(r.calls.size(), c.specs.size());
        // Each case begins with the check function's acknowledge; what the state itself sends
        // comes after it.
        std::vector<Write> want = {{0, 1}, {0, 1}, {3, 7}};
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(r.io.writes, want);
        EXPECT_EQ(r.io.response_reads, 1u);
        EXPECT_EQ(r.word(k_init_result), c.state == 0xCCC ? 1u : 0u);
        EXPECT_EQ(r.word(k_retry), c.state == 0xDDD ? 0u : 1u) << "the retry flag";
        // Status 1 with code 0x80 does not come from the queued responses. It marks the path
        // through the controller reset.
        if (c.status == 0x08) {
            EXPECT_EQ(r.byte(k_err_status), 1u);
            EXPECT_EQ(r.byte(k_err_code), 0x80u);
        }
        expect_closed(r);
    }
}

// ---------------- controller reset and parked-state completion ----------------

TEST_F(DazeDudeCdrom, ControllerResetSendsInitAndRecordsAMadeUpError) {
    // A read in progress and a parked one are both given up: the state becomes 0xDDD, which waits
    // for Init to complete, and the parked word becomes idle.
    const Scene r = both(0x8F8, [&] { driver(0xF6, 0xE6); });
    EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 0}, {1, 0x0A}}));
    EXPECT_EQ(r.word(k_state), 0xDDDu);
    EXPECT_EQ(r.word(k_parked), k_idle);
    EXPECT_EQ(r.byte(k_err_status), 1u);
    EXPECT_EQ(r.byte(k_err_code), 0x80u);
    EXPECT_EQ(r.word(k_retry), 1u);
    EXPECT_EQ(r.o().cpu.gpr[2], 0u);
    EXPECT_EQ(r.o().cpu.gpr[3], 1u);
    EXPECT_EQ(r.o().cpu.pc, k_ra);
}

TEST_F(DazeDudeCdrom, ParkedStateCompletionMakesTheParkedReadCurrent) {
    // One path serves both values. With nothing parked the state takes the parked word's 0xFFFF
    // and so becomes idle, without a separate test for it.
    for (u32 parked : {0xF6u, k_idle}) {
        SCOPED_TRACE(parked);
        const Scene r = both(0x948, [&] { driver(9, parked); });
        EXPECT_EQ(r.word(k_state), parked);
        EXPECT_EQ(r.word(k_parked), k_idle);
        EXPECT_EQ(r.calls, events({0x20}));
        EXPECT_EQ(r.o().cpu.pc, k_ra) << "the event call returns to 0x948's caller";
        EXPECT_TRUE(r.io.writes.empty());
    }
}

// ---------------- acknowledge dispatch and command chaining ----------------

TEST_F(DazeDudeCdrom, AcknowledgeDispatchesByStateAndChainsTheFollowUp) {
    struct Case {
        u32 state, parked, mode;
        u32 state_after, parked_after, started_after;
        std::vector<u32> specs;
        std::vector<Write> extra;  // controller writes after the acknowledge
    };
    // Bit 8 of the mode picks the read command after SetMode: 0x100 and 0x1A0 send 0x1B, 0 and
    // 0x80 send 0x06. The new state keeps its first digit, so 0xFE leads to 0xFB or 0xF6 and 0xEE
    // to 0xEB or 0xE6.
    const Case cases[] = {
        {0, k_idle, 0, 0, k_idle, 0, {}, {}},
        {2, k_idle, 0, k_idle, k_idle, 0, {0x20}, {}},         // SetLoc: idle, complete
        {3, k_idle, 0, 3, k_idle, 0, {}, {}},                  // Play goes on
        {6, k_idle, 0, 6, k_idle, 1, {0x20}, {}},              // ReadN started
        {9, k_idle, 0, 9, k_idle, 0, {}, {}},                  // Pause: its completion follows
        {0x0B, 0xF6, 0, 0xF6, k_idle, 0, {0x20}, {}},          // Mute beside a parked read
        {0x0E, k_idle, 0, k_idle, k_idle, 0, {0x20}, {}},      // SetMode
        {0x15, k_idle, 0, 0x15, k_idle, 0, {}, {}},            // SeekL: through the table
        {0x16, k_idle, 0, 0x16, k_idle, 0, {}, {}},
        {26, k_idle, 0, 26, k_idle, 0, {}, {}},                // not table-dispatched
        {0xF2, k_idle, 0, 0x15, k_idle, 0, {}, {{0, 0}, {1, 0x15}}},
        {0xE2, k_idle, 0, 0x16, k_idle, 0, {}, {{0, 0}, {1, 0x16}}},
        {0xFE, k_idle, 0x100, 0xFB, k_idle, 0, {}, {{0, 0}, {1, 0x1B}}},
        {0xFE, k_idle, 0, 0xF6, k_idle, 0, {}, {{0, 0}, {1, 0x06}}},
        {0xEE, k_idle, 0x1A0, 0xEB, k_idle, 0, {}, {{0, 0}, {1, 0x1B}}},
        {0xEE, k_idle, 0x80, 0xE6, k_idle, 0, {}, {{0, 0}, {1, 0x06}}},
        {0xE6, k_idle, 0, 0xE6, k_idle, 1, {}, {}},
        {0xEB, k_idle, 0, 0xEB, k_idle, 1, {}, {}},
        {0xF6, k_idle, 0, 0xF6, k_idle, 1, {}, {}},
        {0xFB, k_idle, 0, 0xFB, k_idle, 1, {}, {}},
        {0xF7, k_idle, 0, 0xF7, k_idle, 0, {}, {}},
        {0x50, 0xE6, 0, 0xE6, k_idle, 0, {0x20}, {}},          // parked read back
        {k_idle, k_idle, 0, k_idle, k_idle, 0, {0x200}, {}},   // an answer while idle
        {0xDDD, k_idle, 0, 0xDDD, k_idle, 0, {}, {}},
        {0xCCC, k_idle, 0, 0xCCC, k_idle, 0, {}, {}},
        {0xFFF, k_idle, 0, 0xFFF, k_idle, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "state " << c.state << " mode " << c.mode);
        const Scene r = both(0xA8C, [&] {
            interrupt(0x03, {0x02, 0x44, 0x55});
            driver(c.state, c.parked);
            poke(k_mode, c.mode);
        });
        EXPECT_EQ(r.word(k_state), c.state_after);
        EXPECT_EQ(r.word(k_parked), c.parked_after);
        // Set by the acknowledge of a read command, not by its sending: state 0xFE, which has just
        // sent the read, leaves it 0, and the next acknowledge in 0xF6 or 0xFB sets it.
        EXPECT_EQ(r.word(k_started), c.started_after);
        EXPECT_EQ(r.specs(), c.specs);
        EXPECT_EQ(r.calls.size(), c.specs.size());
        std::vector<Write> want = {{0, 1}, {0, 1}, {3, 7}};
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(r.io.writes, want);
        EXPECT_EQ(r.io.response_reads, 1u) << "the first response byte, whatever the state";
        expect_closed(r);
    }
}

TEST_F(DazeDudeCdrom, GetStatAcknowledgeStoresTheStatusByte) {
    const Scene r = both(0xA8C, [&] {
        interrupt(0x03, {0x22});
        driver(1);
        // The odd address shows that one byte is stored. Memory is little-endian, so 0xEEEEEEEE
        // turns into 0xEEEE22EE.
        poke(k_status_dest, 0x9001);
        poke(0x9000, 0xEEEEEEEEu);
    });
    EXPECT_EQ(r.word(0x9000), 0xEEEE22EEu);
    EXPECT_EQ(r.word(k_state), k_idle);
    EXPECT_EQ(r.calls, events({0x20}));
    expect_closed(r);
}

// ---------------- table-of-contents walk ----------------

TEST_F(DazeDudeCdrom, TocWalkAsksForEveryTrackAndStoresItsMinuteAndSecond) {
    // GetTN answers tracks 1 to 2; two GetTD answers follow; the third acknowledge ends the walk.
    const Scene r = both({0xA8C, 0xA8C, 0xA8C}, [&] {
        // Each run takes three bytes: status, first and last track; then status, minute and second
        // of track 1; then the same for track 2. The answer to the second GetTD finds next = 3
        // above last = 2 and ends the walk.
        interrupt(0x03, {0x02, 0x01, 0x02, 0x02, 0x00, 0x02, 0x02, 0x03, 0x41});
        driver(0x13);
    });
    EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 1}, {0, 1}, {3, 7}, {0, 0}, {2, 0x01}, {1, 0x14},
                                               {0, 1}, {0, 1}, {3, 7}, {0, 0}, {2, 0x02}, {1, 0x14},
                                               {0, 1}, {0, 1}, {3, 7}}));
    EXPECT_EQ(word(r.after[0], k_state), 0x14u);
    EXPECT_EQ(r.byte(k_toc_first), 1u);
    EXPECT_EQ(r.byte(k_toc_last), 2u);
    EXPECT_EQ(r.byte(k_toc_next), 3u);
    EXPECT_EQ(r.byte(3), 0u) << "the acknowledges' stores to address 0 cover track 1's minute";
    EXPECT_EQ(r.byte(4), 0x02u);
    EXPECT_EQ(r.byte(5), 0u) << "the third byte of an entry is not written";
    EXPECT_EQ(r.byte(6), 0x03u);
    EXPECT_EQ(r.byte(7), 0x41u);
    EXPECT_EQ(r.word(k_state), k_idle);
    EXPECT_EQ(r.calls, events({0x20}));
    EXPECT_EQ(r.io.response_reads, 9u);
}

TEST_F(DazeDudeCdrom, TocWalkConvertsBcdAndPlacesEntriesAtThreeTimesTheTrack) {
    // GetTN with tracks 0x16 to 0x12 (BCD): first 16, GetTD(0x16) sent, and its answer already
    // finds the last track passed.
    const Scene tn = both({0xA8C, 0xA8C}, [&] {
        // 0x16 and 0x12 are BCD for 16 and 12. After the first GetTD next is 17, already above 12,
        // so the second acknowledge stores track 16's entry at 48 and 49 and ends.
        interrupt(0x03, {0x02, 0x16, 0x12, 0x02, 0x31, 0x42});
        driver(0x13);
    });
    EXPECT_EQ(tn.byte(k_toc_first), 16u);
    EXPECT_EQ(tn.byte(k_toc_last), 12u);
    EXPECT_EQ(tn.io.writes[4], (Write{2, 0x16})) << "the first track as it came";
    EXPECT_EQ(tn.byte(3 * 16), 0x31u);
    EXPECT_EQ(tn.byte(3 * 16 + 1), 0x42u);
    EXPECT_EQ(tn.word(k_state), k_idle);
    EXPECT_EQ(tn.calls, events({0x20}));

    struct Case {
        u32 next;  // 1 + the track answered
        u8 param;  // the next track in BCD
    };
    // The entry stored belongs to track next - 1: next = 10 writes bytes 27 and 28, then asks for
    // 0x10. With next = 99 and last = 99 the walk still sends GetTD, because next is compared
    // before it is raised to 100.
    for (const Case c : {Case{10, 0x10}, Case{44, 0x44}, Case{99, 0x99}}) {
        SCOPED_TRACE(c.next);
        const Scene td = both(0xA8C, [&] {
            interrupt(0x03, {0x02, 0x12, 0x34});
            driver(0x14);
            cpu.write_byte(k_toc_last, 99);
            cpu.write_byte(k_toc_next, c.next);
        });
        EXPECT_EQ(td.byte(3 * c.next - 3), 0x12u);
        EXPECT_EQ(td.byte(3 * c.next - 2), 0x34u);
        EXPECT_EQ(td.byte(k_toc_next), c.next + 1);
        EXPECT_EQ(td.io.writes, (std::vector<Write>{{0, 1}, {0, 1}, {3, 7}, {0, 0}, {2, c.param}, {1, 0x14}}));
        EXPECT_EQ(td.word(k_state), 0x14u);
        EXPECT_TRUE(td.calls.empty());
    }
    EXPECT_EQ(3 * 44 - 3, 0x81) << "track 43's entry";
}

TEST_F(DazeDudeCdrom, TocWalkResetsTheControllerWhenTheParameterFifoIsNotReady) {
    for (u32 state : {0x13u, 0x14u}) {
        SCOPED_TRACE(state);
        const Scene r = both(0xA8C, [&] {
            interrupt(0x03, {0x02, 0x01, 0x05});
            driver(state, 0xF6);
            // Bit 4 is clear, so the track parameter cannot be sent. The reset needs no parameter
            // and goes out all the same.
            g_cd.status = 0x08;
            cpu.write_byte(k_toc_last, 5);
            cpu.write_byte(k_toc_next, 2);
        });
        EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 1}, {0, 1}, {3, 7}, {0, 0}, {1, 0x0A}}));
        EXPECT_EQ(r.word(k_state), 0xDDDu);
        EXPECT_EQ(r.word(k_parked), k_idle);
        EXPECT_EQ(r.word(k_retry), 1u);
        // The next track is raised only after GetTD has been sent, so this path keeps the number
        // that was about to be asked for. The 2 set above is replaced in state 0x13 by the first
        // track from the response.
        EXPECT_EQ(r.byte(k_toc_next), state == 0x13 ? 1u : 2u) << "GetTN leaves the first track as the next";
        EXPECT_TRUE(r.calls.empty());
        expect_closed(r);
    }
}

// ---------------- data end and error ----------------

TEST_F(DazeDudeCdrom, DataEndEndsReadsAndAudioWithTheirEvents) {
    struct Case {
        u32 state, parked, remaining;
        std::vector<u32> specs;
        u32 state_after, parked_after;
    };
    // Event 0x80 comes for audio states and for an F read, current or parked, with sectors still
    // remaining; at 0 remaining the F read gives 0x200 alone. An E read gives only 0x200. A parked
    // F read ends without touching state 9, whose Pause is still under way.
    const Case cases[] = {
        {0xF6, k_idle, 5, {0x80, 0x200}, k_idle, k_idle},
        {0xFB, k_idle, 1, {0x80, 0x200}, k_idle, k_idle},
        {0xF6, k_idle, 0, {0x200}, k_idle, k_idle},
        {3, k_idle, 5, {0x80}, k_idle, k_idle},
        {5, 0xE6, 5, {0x80}, k_idle, k_idle},
        {0xE6, 0x1234, 5, {0x200}, k_idle, 0x1234},
        {0xEB, k_idle, 5, {0x200}, k_idle, k_idle},
        {k_idle, k_idle, 5, {0x200}, k_idle, k_idle},
        {9, 0xF6, 2, {0x80, 0x200}, 9, k_idle},
        {0xE6, 0xFB, 2, {0x80, 0x200}, k_idle, k_idle},
        {k_idle, 0xEB, 2, {0x200}, k_idle, k_idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "state " << c.state << " parked " << c.parked << " remaining "
                                        << c.remaining);
        const Scene r = both(0xA8C, [&] {
            interrupt(0x04);
            driver(c.state, c.parked);
            poke(k_remaining, c.remaining);
        });
        EXPECT_EQ(r.specs(), c.specs);
        EXPECT_EQ(r.calls.size(), c.specs.size());
        EXPECT_EQ(r.word(k_state), c.state_after);
        EXPECT_EQ(r.word(k_parked), c.parked_after);
        // Unlike the other causes, a data end leaves its response bytes in the queue.
        EXPECT_EQ(r.io.response_reads, 0u);
        expect_closed(r);
    }
}

TEST_F(DazeDudeCdrom, AnErrorIsRetriedOnceWithInitThenReported) {
    // The first error sends Init; a second one gives up with event 0x8000.
    const Scene twice = both({0xA8C, 0xA8C}, [&] {
        // Two error answers of two bytes each, status then code. The second run reads 0x13 and
        // 0x20, which replace the first pair.
        interrupt(0x05, {0x11, 0x40, 0x13, 0x20});
        driver(0xF6, 0xE6);
    });
    const Outcome& first = twice.after[0];
    EXPECT_EQ(word(first, k_state), 0xDDDu);
    EXPECT_EQ(word(first, k_retry), 1u);
    EXPECT_EQ(word(first, k_parked), k_idle);
    EXPECT_EQ(first.ram[k_err_status], 0x11u);
    EXPECT_EQ(first.ram[k_err_code], 0x40u);
    // The second error adds just its acknowledge: with the retry flag already set no further Init
    // is sent.
    EXPECT_EQ(twice.io.writes, (std::vector<Write>{{0, 1}, {0, 1}, {3, 7}, {0, 0}, {1, 0x0A}, {0, 1}, {0, 1}, {3, 7}}));
    EXPECT_EQ(twice.word(k_state), k_idle);
    EXPECT_EQ(twice.word(k_retry), 0u);
    EXPECT_EQ(twice.byte(k_err_status), 0x13u);
    EXPECT_EQ(twice.byte(k_err_code), 0x20u);
    EXPECT_EQ(twice.calls, events({0x8000}));

    // The retry's Init completes instead: the completion reports the error.
    const Scene completed = both({0xA8C, 0xA8C, 0xA8C}, [&] {
        // The error takes two bytes, the acknowledge and the completion one each, so the four
        // bytes are exactly used up.
        interrupt(0x05, {0x11, 0x40, 0x02, 0x02});
        g_cd.flag_reads = {0x05, 0x03, 0x02};  // the error, then Init's acknowledge and completion
        driver(0xF6);
    });
    EXPECT_EQ(word(completed.after[1], k_state), 0xDDDu) << "Init's acknowledge changes nothing";
    EXPECT_EQ(completed.word(k_state), k_idle);
    EXPECT_EQ(completed.word(k_retry), 0u);
    EXPECT_EQ(completed.byte(k_err_status), 0x11u) << "the drive's error bytes stay";
    EXPECT_EQ(completed.byte(k_err_code), 0x40u);
    EXPECT_EQ(completed.calls, events({0x8000}));
}

TEST_F(DazeDudeCdrom, AnErrorDuringTheInitialisationOnlySetsTheInitResult) {
    const Scene r = both(0xA8C, [&] {
        interrupt(0x05, {0x11, 0x80});
        driver(0xCCC);
    });
    // The 2 tells the initialisation's poll to stop and return 0. No retry is sent, and the state
    // stays 0xCCC without an event.
    EXPECT_EQ(r.word(k_init_result), 2u);
    EXPECT_EQ(r.word(k_state), 0xCCCu);
    EXPECT_EQ(r.word(k_retry), 0u);
    EXPECT_EQ(r.byte(k_err_status), 0x11u);
    EXPECT_EQ(r.byte(k_err_code), 0x80u);
    EXPECT_TRUE(r.calls.empty());
    expect_closed(r);
}

// ---------------- request routines ----------------

TEST_F(DazeDudeCdrom, ReadRequestStoresItsParametersAndSendsSetMode) {
    struct Case {
        u32 mode, words;
    };
    // Mode bits 5 and 4 choose the sector size: 0x80 has neither and gives 0x200 words (2048
    // bytes), 0x20 gives 0x249 (2340) and 0x30 gives 0x246 (2328). 0x1A0 has bit 5 and counts as
    // 0x20; bit 8 plays no part.
    for (const Case c : {Case{0x30, 0x246}, Case{0x20, 0x249}, Case{0x80, 0x200}, Case{0x1A0, 0x249}}) {
        SCOPED_TRACE(c.mode);
        const Scene r = both(0x13F4, [&] {
            driver(k_idle);
            // Left over from an earlier read. The request has to clear it, because a seek looks at
            // it to decide whether a read can be parked.
            poke(k_started, 1);
            cpu.gpr[4] = 3;
            cpu.gpr[5] = 0x80100000u;
            cpu.gpr[6] = c.mode;
        });
        EXPECT_EQ(r.o().cpu.gpr[2], 1u);
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.word(k_words), c.words);
        EXPECT_EQ(r.word(k_requested), 3u);
        EXPECT_EQ(r.word(k_remaining), 3u);
        EXPECT_EQ(r.word(k_dest), 0x80100000u);
        EXPECT_EQ(r.word(k_mode), c.mode);
        EXPECT_EQ(r.word(k_started), 0u);
        // 0xFE means that a read follows the SetMode: its acknowledge sends the read command, so
        // the request itself sends no read.
        EXPECT_EQ(r.word(k_state), 0xFEu);
        // The controller gets the low byte, 0xA0 for 0x1A0, while the stored mode keeps bit 8 for
        // the later choice of read command.
        EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 0}, {2, c.mode & 0xFF}, {1, 0x0E}}));
        EXPECT_EQ(r.specs(0x20), (std::vector<u32>{0x40, 0x10, 0x20, 0x80, 0x8000, 0x100, 0x200}));
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
        EXPECT_EQ(r.o().cpu.gpr[16], start_state.gpr[16]);
    }
}

TEST_F(DazeDudeCdrom, RequestsRefuseWhenBusyOrNotReady) {
    struct Case {
        const char* what;
        u32 entry;
        u32 state;
        u8 status;
        u32 a0;
        u32 sweeps;     // B0 0x20 calls made before the refusal
        bool stores;    // the read parameters or the mode word are stored anyway
    };
    // A busy state or a bad count is refused before anything changes. The read and mode requests
    // test the FIFO later, after the seven clears and the stores, so that refusal leaves the new
    // parameters behind; the seek tests it first.
    const Case cases[] = {
        {"read, count 0", 0x13F4, k_idle, 0x18, 0, 0, false},
        {"read, negative count", 0x13F4, k_idle, 0x18, 0x80000000u, 0, false},
        {"read, busy", 0x13F4, 1, 0x18, 3, 0, false},
        {"read, FIFO not ready", 0x13F4, k_idle, 0x08, 3, 7, true},
        {"mode, busy", 0x14C8, 0xF6, 0x18, 0x80, 0, false},
        {"mode, FIFO not ready", 0x14C8, k_idle, 0x08, 0x80, 7, true},
        {"status, busy", 0x1398, 0xE6, 0x18, 0x9000, 0, false},
        {"seek, busy", 0x12BC, 1, 0x18, 0x9000, 0, false},
        {"seek in an F read", 0x12BC, 0xF6, 0x18, 0x9000, 0, false},
        {"seek in an E read not yet started", 0x12BC, 0xE6, 0x18, 0x9000, 0, false},
        {"seek, FIFO not ready", 0x12BC, k_idle, 0x08, 0x9000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = both(c.entry, [&] {
            driver(c.state);
            g_cd.status = c.status;
            cpu.gpr[4] = c.a0;
            cpu.gpr[5] = 0x80100000u;
            cpu.gpr[6] = 0x80;
            // A refused status request must leave the previous destination in place, so a known
            // one is put there.
            poke(k_status_dest, 0x1111);
        });
        EXPECT_EQ(r.o().cpu.gpr[2], 0u);
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
        EXPECT_TRUE(r.io.writes.empty()) << "nothing sent";
        EXPECT_EQ(r.specs(0x20).size(), c.sweeps);
        EXPECT_EQ(r.word(k_state), c.state);
        EXPECT_EQ(r.word(k_status_dest), 0x1111u);
        // a0 is the count for a read and the mode for a mode request, so the same field gives the
        // expected word for both.
        EXPECT_EQ(r.word(c.entry == 0x14C8 ? k_mode : k_requested), c.stores ? c.a0 : 0u);
    }
}

TEST_F(DazeDudeCdrom, SeekRequestSendsSetLocAndParksAStartedERead) {
    struct Case {
        u32 state, started;
        u32 parked_after;
    };
    // An E read can be parked once its started word is 1; the idle row leaves the parked word at
    // 0x1234, which shows that nothing is written there without a read.
    for (const Case c : {Case{k_idle, 0, 0x1234}, Case{0xE6, 1, 0xE6}, Case{0xEB, 1, 0xEB}}) {
        SCOPED_TRACE(c.state);
        const Scene r = both(0x12BC, [&] {
            driver(c.state, 0x1234);
            poke(k_started, c.started);
            poke(0x9000, 0x00160200u);  // 00:02:16
            cpu.gpr[4] = 0x9000;
        });
        EXPECT_EQ(r.o().cpu.gpr[2], 1u);
        // Minute, second and frame go out in memory order, then the command 0x02. Writing the
        // command before its parameters would start it without them.
        EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 0}, {2, 0x00}, {2, 0x02}, {2, 0x16}, {1, 0x02}}));
        // The acknowledge of SetLoc in this state sends SeekL, so one request runs both commands.
        EXPECT_EQ(r.word(k_state), 0xF2u);
        EXPECT_EQ(r.word(k_parked), c.parked_after);
        EXPECT_EQ(r.specs(0x20), (std::vector<u32>{0x20, 0x80, 0x8000, 0x100, 0x200}));
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
    }
}

TEST_F(DazeDudeCdrom, StatusAndModeRequestsSendTheirCommand) {
    const Scene status = both(0x1398, [&] {
        driver(k_idle);
        cpu.gpr[4] = 0x9000;
    });
    EXPECT_EQ(status.o().cpu.gpr[2], 1u);
    EXPECT_EQ(status.io.writes, (std::vector<Write>{{0, 0}, {1, 0x01}}));
    EXPECT_EQ(status.word(k_state), 1u);
    EXPECT_EQ(status.word(k_status_dest), 0x9000u);
    EXPECT_EQ(status.specs(0x20).size(), 7u);

    const Scene mode = both(0x14C8, [&] {
        driver(k_idle);
        cpu.gpr[4] = 0x1A0;
    });
    EXPECT_EQ(mode.o().cpu.gpr[2], 1u);
    EXPECT_EQ(mode.io.writes, (std::vector<Write>{{0, 0}, {2, 0xA0}, {1, 0x0E}}));
    // State 0x0E and not 0xFE, although the command is the same: this acknowledge ends idle with
    // event 0x20 and no read follows.
    EXPECT_EQ(mode.word(k_state), 0x0Eu);
    EXPECT_EQ(mode.word(k_mode), 0x1A0u);
    EXPECT_EQ(mode.specs(0x20).size(), 7u);
    for (const Scene* r : {&status, &mode}) {
        EXPECT_EQ(r->o().cpu.pc, k_ra);
        EXPECT_EQ(r->o().cpu.gpr[29], start_sp);
    }
}

// ---------------- controller interrupt set-up and drive initialisation ----------------

TEST_F(DazeDudeCdrom, InterruptSetUpClearsAndEnablesTheControllersFlags) {
    const Scene clear = both(0x153C, nullptr);
    // In bank 1 port 3 clears interrupt flags and port 2 sets the enable mask; 0x1F covers all
    // five bits in both routines.
    EXPECT_EQ(clear.io.writes, (std::vector<Write>{{0, 1}, {3, 0x1F}}));
    // This routine leaves 3 at address 0, while the acknowledges of the check function leave 0.
    EXPECT_EQ(clear.word(0), 3u);
    EXPECT_EQ(clear.o().cpu.gpr[3], 3u);
    EXPECT_EQ(clear.o().cpu.gpr[2], 0u);
    const Scene enable = both(0x1578, nullptr);
    EXPECT_EQ(enable.io.writes, (std::vector<Write>{{0, 1}, {2, 0x1F}}));
    EXPECT_EQ(enable.io.bank, 1u) << "both leave bank 1";
}

TEST_F(DazeDudeCdrom, DriveInitialisationSetsUpAndTimesOutWithoutAnAnswer) {
    const Scene r = both(0x1594, [&] {
        // The words set here are stale values that the initialisation must replace. A 1 left in
        // the init result would end the poll at once as if the drive had answered.
        poke(k_init_result, 1);  // an earlier Init's answer
        poke(k_retry, 1);
        poke(k_started, 1);
        driver(0x15, 0xF6);
        i_mask = 0x7FF;
        i_stat = 0x0C;
        g_cd.dicr = 0x84FFFFFFu;
    });
    EXPECT_EQ(r.o().cpu.gpr[2], 0u) << "no answer within 30,000 polls";
    EXPECT_EQ(r.o().cpu.gpr[3], 0u);
    EXPECT_EQ(r.o().cpu.pc, k_ra);
    EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
    EXPECT_EQ(r.word(k_init_result), 0u);
    EXPECT_EQ(r.word(k_retry), 0u);
    EXPECT_EQ(r.word(k_started), 0u);
    EXPECT_EQ(r.word(k_ack_flag_cd), 1u);
    EXPECT_EQ(r.word(k_ack_flag_dma), 1u);
    // The state in which a completion or an error sets the init result. The script raises no
    // interrupt here, so the result stays 0 and the countdown runs to its end.
    EXPECT_EQ(r.word(k_state), 0xCCCu);
    EXPECT_EQ(r.word(k_parked), k_idle);
    EXPECT_EQ(r.word(0), 3u);
    // As in the DMA check, the DICR write replaces channel 2's flag (bit 26) with channel 3's (bit
    // 27) and keeps the lower bits.
    EXPECT_EQ(r.io.dma_writes, (std::vector<DmaWrite>{{k_dpcr, 0x9099}, {k_dicr, 0x88FFFFFFu}}));
    EXPECT_EQ(r.io.writes, (std::vector<Write>{{0, 1}, {3, 0x1F}, {0, 1}, {2, 0x1F}, {0, 0}, {1, 0x0A}}))
        << "flags cleared, interrupts enabled, Init in bank 0";
    EXPECT_EQ(r.o().i_mask, 0x7FFu) << "both lines masked, then unmasked";
    EXPECT_EQ(r.o().i_stat, 0x0u) << "both lines acknowledged";
    // Bit 0 enables interrupts and bit 10 unmasks the hardware line; both are needed for an
    // interrupt to be taken.
    EXPECT_EQ(r.o().cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u) << "interrupts enabled again";
}

TEST_F(DazeDudeCdrom, DriveInitialisationPollsTheInitResultUpTo30000Times) {
    // The poll entered at its resume point, with its base register aimed at a scripted device
    // word (DICR) so that the test decides what each poll reads.
    struct Case {
        u32 polls_before;  // polls answering 0 (or 3) first
        u32 answer;
        u32 v0, v1;        // result and the countdown left
    };
    // The countdown drops after a poll without an answer: an answer at the first poll leaves
    // 30000, one at the last leaves 1, and 30,000 empty polls leave 0 before the 1 can be read. An
    // answer of 2 ends the poll early with result 0, and 3 counts as no answer.
    const Case cases[] = {{0, 2, 0, 30000}, {0, 1, 1, 30000}, {29999, 1, 1, 1},
                          {30000, 1, 0, 0}, {5, 3, 0, 0},     {29999, 2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polls_before << " then " << c.answer);
        const Scene r = both(0x16AC, [&] {
            // The resume point lies behind the prologue, so the 24-byte frame and its saved ra at
            // offset 20 are built here for the epilogue to close.
            cpu.gpr[29] -= 24;
            poke(cpu.gpr[29] + 20, k_ra);
            cpu.gpr[7] = k_dicr - 0x5EE4;  // a3: the base of the poll's load
            // The registers the loop expects at this point: a0 and a1 hold the two answers it
            // compares with, v1 the polls left.
            cpu.gpr[4] = 2;
            cpu.gpr[5] = 1;
            cpu.gpr[3] = 30000;
            if (c.answer == 3) {  // a value that is neither 1 nor 2, then the timeout
                // After the queued 3s the fixed DICR value of 0 answers, so the loop runs on to
                // its timeout.
                g_cd.dicr_reads.assign(c.polls_before, 3u);
            } else {
                g_cd.dicr_reads.assign(c.polls_before, 0u);
                g_cd.dicr = c.answer;
            }
        });
        EXPECT_EQ(r.o().cpu.gpr[2], c.v0);
        EXPECT_EQ(r.o().cpu.gpr[3], c.v1);
        EXPECT_EQ(r.o().cpu.pc, k_ra);
        EXPECT_EQ(r.o().cpu.gpr[29], start_sp);
    }
}

// ---------------- the guest's own traps ----------------

TEST_F(DazeDudeCdrom, TrapStatesStopTheRunWithTheirBreakAddress) {
    struct Case {
        u8 flags;
        u32 state;
        u32 pc;
    };
    const Case cases[] = {{0x03, 0x10, 0xE5C},  {0x03, 0x11, 0xE8C}, {0x03, 0x17, 0xF2C}, {0x03, 0x19, 0x1004},
                          {0x03, 0xF14, 0x1124}, {0x02, 0x1A, 0xDD0}, {0x05, 0x1A, 0x1290}};
    for (const Case& c : cases) {
        // Each kind of code gets its own start and its own halt. The run does not return here, so
        // both, which compares two finished scenarios, cannot be used.
        for (bool generated : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << "cause " << +c.flags << " state " << c.state
                                            << (generated ? " generated" : " interpreted"));
            const auto dir = crash_dir("cdrom_break");
            fresh([&] {
                g_cd = Script{};
                // Enough bytes for any of the cases, so that the queue does not run empty before
                // the BREAK is reached.
                interrupt(c.flags, {0x02, 0x03, 0x04, 0x05, 0x06});
                driver(c.state);
                cpu.gpr[31] = k_ra;
            });
            char text[64];
            std::snprintf(text, sizeof text, "BREAK @ PC=0x%08X, code=0x00000", c.pc);
            EXPECT_HALTS_IN(dir, run(generated, 0xA8C, 1, k_lo, k_hi), text);
            // The address is the BREAK's own, the same for both kinds of code, and the crash file
            // must hold that one line and nothing more.
            EXPECT_EQ(psx_test::read_file(dir / "psx_crash.txt"), std::string(text) + "\n");
        }
    }
}

}  // namespace

}  // namespace dazedude_cdrom_test
