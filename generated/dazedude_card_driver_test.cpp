// The kernel's memory-card driver against a scripted SIO0 card: the read, write and probe steps,
// the byte interrupt handler, the bulk interrupt path, the port status queries and the two
// handler tests. The test answers the data, status and control reads (a byte sent makes the
// card's next answer the data register's byte, with status bit 1 set until it is read) and
// records what is sent and written. Every case runs through the generated functions and through
// the interpreter from the same state (test/dazedude_test_util.h); both must end alike and put
// the same bytes on the line. The kernel calls behind 0xA0, the notification delivery and the
// port's step routine (for the byte handler's cases) are stood in and logged.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_card_driver_test {

namespace {

using dazedude_test::Outcome;

// Driver state.
constexpr u32 k_probe_quiet = 0x4BFC, k_step_delay = 0x4C04, k_sectors = 0x4C08, k_devices = 0x4C10;
// The word arrays hold one word per port at 4 * port, so port 1's checksum is at 0x4C24. The
// status, flag and filler arrays hold one byte per port instead: port 1's status byte is 0x4C4D.
constexpr u32 k_step_routines = 0x4C18, k_checksums = 0x4C20, k_buffers = 0x4C28;
constexpr u32 k_bulk_count = 0x4C30, k_bulk_checksum = 0x4C34, k_bulk_cursor = 0x4C38;
constexpr u32 k_bulk_status = 0x4C3C, k_bulk_flag = 0x4C40, k_flag_check_off = 0x4C44;
constexpr u32 k_step_state = 0x4C48, k_status = 0x4C4C, k_failure_reported = 0x4C50;
constexpr u32 k_notice_port = 0x4C54, k_active_port = 0x4C58, k_select_sent = 0x4C5C;
constexpr u32 k_port_select = 0x4C60, k_flag_bytes = 0xAE94, k_filler = 0xAE98, k_card_record = 0xAEB0;

// Entries are 8 bytes apart, so the head for priority 1 is at k_lists + 8. `prepare` stores this
// address at 0x100.
constexpr u32 k_lists = 0xA300;    // handler list table
constexpr u32 k_ra = 0x80011F00u;  // where a routine under test returns to
constexpr u32 k_buf = 0x9000;      // a sector buffer
constexpr u32 k_step = 0x7100;     // the stood-in step routine of the byte handler's cases
// Reached by two loads: the word at 0x108 holds k_pcb, and the first word there holds k_tcb.
constexpr u32 k_pcb = 0x9F00, k_tcb = 0x9E00;
constexpr u32 k_epc = 0x80012000u;  // where the bulk path's exception return resumes

// The scripted card and the record of what reached it. `prepare` replaces it before a run and
// `scene` copies it afterwards, so a test looks at the copy in its Scene and not at g_card.
struct Card {
    std::deque<u8> answers;  // the card's answer to each byte sent; none left: 0xFF
    // Stays as it is after a read, so a second read without a byte sent in between gives the same
    // value again.
    u8 rx = 0xFF;            // the byte in the data register
    bool ready = false;      // status bit 1: a received byte waits
    std::vector<u8> sent;
    // Cut to 16 bits and kept in store order, so a test can tell the select store from the
    // acknowledge store after it.
    std::vector<u32> ctrl;   // control register stores
    u32 now = 0;             // the control register
    u32 data_reads = 0, status_reads = 0;
};
// Global because the device callbacks are plain functions that receive only an address and a
// value.
Card g_card;

// The low four address bits pick the register: 0x0 data, 0x4 status, 0xA control. Reading data
// clears the ready bit, so a wait on status ends only if a byte was sent after the last data read.
u32 sio_read(u32 a) {
    switch (a & 0xF) {
        case 0x0:
            ++g_card.data_reads;
            g_card.ready = false;
            return g_card.rx;
        case 0x4: ++g_card.status_reads; return 1u | (g_card.ready ? 2u : 0u);
        case 0xA: return g_card.now;
        default: return 0;
    }
}
// A sent byte replaces `rx` at once, even if the old one was never read. A step therefore has to
// read the card's last answer before it sends its own byte, or it compares the wrong one. Stores
// to registers other than data and control are ignored here.
void sio_write(u32 a, u32 v) {
    if ((a & 0xF) == 0) {
        g_card.sent.push_back(static_cast<u8>(v));
        g_card.rx = 0xFF;
        if (!g_card.answers.empty()) {
            g_card.rx = g_card.answers.front();
            g_card.answers.pop_front();
        }
        g_card.ready = true;
        return;
    }
    // No bit clears itself: a stored acknowledge bit stays in `now` and is read back until the
    // next store.
    if ((a & 0xF) == 0xA) {
        g_card.now = v & 0xFFFF;
        g_card.ctrl.push_back(g_card.now);
    }
}
// An I_STAT read ticks the serial port first: logged, so that the tests can count those reads.
void sio_tick(i32) { psx_test::g_calls.push_back({"sio_tick", 0, 0, 0}); }

using Call = dazedude_test::LoggedCall;

// All that one run left behind, held by value, so that the next run from a fresh state can't
// change it.
struct Scene {
    Outcome o;
    Card card;
    std::vector<Call> calls;
    // The mask drops the segment bits, so 0x80004C4C and 0x4C4C name the same word. Copying four
    // bytes avoids any alignment demand on the host.
    u32 word(u32 a) const {
        u32 v;
        std::memcpy(&v, o.ram.data() + (a & 0x1FFFFu), 4);
        return v;
    }
    u32 byte(u32 a) const { return o.ram[a & 0x1FFFFu]; }
    u32 v0() const { return o.cpu.gpr[2]; }
    // Stores of a value to I_STAT or I_MASK (physical 0x1F801070 / 0x1F801074).
    std::vector<u32> io_to(u32 reg) const {
        std::vector<u32> v;
        // The address is compared whole, so pass the physical form; an empty result means nothing
        // was stored there.
        for (const auto& w : o.io)
            if (w.address == reg) v.push_back(w.value);
        return v;
    }
};

// Fixture for the driver's routines. A case is a start address plus a setup function; `both` runs
// it generated and interpreted, and `step` adds the state that the three step routines share.
class DazeDudeCard : public dazedude_test::LoggingKernelTest {
protected:
    void SetUp() override {
        LoggingKernelTest::SetUp();
        devices_.sio_read = sio_read;
        devices_.sio_write = sio_write;
        devices_.sio_tick = sio_tick;
        psx_bus_set_devices(&devices_);
        // The routines entered directly, 0x2B5C to 0x3834, lie within this range; the stood-in
        // step routine at 0x7100 lies outside it.
        run_lo = 0x540;
        run_hi = 0x45EC;
        // Only the function number, which the caller puts in t1, is logged; the arguments are not.
        // Expected entries therefore have zeros there.
        log_at(0xA0, [](CPUState& c) { return Call{0xA0, c.gpr[9], 0, 0}; });
        // Event class in a0 and spec in a1, the pair that `notice` expects.
        log_at(0x2610, [](CPUState& c) { return Call{0x2610, c.gpr[4], c.gpr[5], 0}; });
        // The port's step routine: logs the step state word and what it is called with, and
        // answers `step_result`.
        stand_ins[k_step] = [this](CPUState& c) {
            log({k_step, peek(k_step_state), c.gpr[4], c.gpr[5]});
            // Fills at, v1, the argument registers and the temporaries with junk (a0 becomes
            // 0xC2000400), as a real callee is free to do. A handler that kept a value in one of
            // them across the call would go astray. The s registers are left alone, as the calling
            // convention demands.
            for (u32 r : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 24u, 25u})
                c.gpr[r] = 0xC2000000u + 0x100u * r;
            c.gpr[2] = step_result;
            return true;
        };
    }


    // Builds the starting state from nothing. The case's own setup runs last, so it can override
    // the return address, the card or any word set before it.
    void prepare(const std::function<void()>& setup) {
        fresh([&] {
            g_card = Card{};
            cpu.gpr[31] = k_ra;
            poke(0x100, k_lists);
            if (setup) setup();
        });
    }
    // One run from a fresh state. The default `stop` is odd, so it can't be the address of an
    // instruction; the bulk cases that return pass 0x282C, the address they put in ra.
    Scene scene(bool generated, u32 start, const std::function<void()>& setup, u32 stop = 1) {
        prepare(setup);
        Scene s;
        s.o = run(generated, start, stop);
        s.card = g_card;
        s.calls = calls_of(s.o);
        return s;
    }
    // The case generated and interpreted; returns the generated run.
    Scene both(u32 start, const std::function<void()>& setup, u32 stop = 1) {
        // Setup is run again for the second run and once more below, so it must give the same
        // state each time and not build on what an earlier call left.
        const Scene g = scene(true, start, setup, stop);
        const Scene in = scene(false, start, setup, stop);
        expect_same(g.o, in.o);
        // expect_same is given only the two Outcomes, so the card's record is compared separately.
        EXPECT_EQ(g.card.sent, in.card.sent) << "bytes sent";
        EXPECT_EQ(g.card.ctrl, in.card.ctrl) << "control stores";
        EXPECT_EQ(g.card.data_reads, in.card.data_reads);
        EXPECT_EQ(g.card.status_reads, in.card.status_reads);
        // The runs have changed the registers. Preparing once more recovers the starting values
        // for the stack pointer and s register checks; it also resets g_card and memory.
        prepare(setup);
        start_state = cpu;
        return g;
    }

    // A step of the read (0x2B5C) or write (0x2F44) step routine for `port`, as the byte handler
    // makes it: the step state word already counted up, the card's byte in the data register.
    Scene step(u32 routine, u32 state, u32 port, u8 rx, const std::function<void()>& more = nullptr,
               std::deque<u8> answers = {}) {
        // The sector number has two different bytes, 0x01 and 0x23, so a swapped or repeated one
        // shows, and their XOR is 0x22. The device word is 0x02 for port 0 and 0x12 for port 1.
        return both(routine, [&] {
            poke(k_step_state, state);
            poke(k_active_port, port);
            poke(k_sectors + 4 * port, 0x0123);
            poke(k_devices + 4 * port, 0x10 * port + 2);
            poke(k_buffers + 4 * port, k_buf);
            g_card.rx = rx;
            g_card.ready = true;
            g_card.answers = answers;
            // Last, so that a case can replace any of the defaults above.
            if (more) more();
        });
    }
    // Storing to I_STAT clears the bits written as 0, so 0xFFFFFF7F clears bit 7 and leaves the
    // other pending interrupts. Comparing the whole list also catches a second acknowledge. The
    // ASSERT leaves only this helper; the calling test goes on.
    static void expect_acknowledged(const Scene& s) {
        EXPECT_EQ(s.io_to(0x1F801070u), (std::vector<u32>{0xFFFFFF7Fu})) << "IRQ 7 acknowledged, once";
        ASSERT_FALSE(s.card.ctrl.empty());
        EXPECT_EQ(s.card.ctrl.back() & 0x10u, 0x10u) << "control acknowledge bit";
    }
    // The two log entries of one report, in order: first the call through 0xA0 with function
    // number `fn`, then the event delivery with `spec`.
    static std::vector<Call> notice(u32 fn, u32 spec) {
        return {{0xA0, fn, 0, 0}, {0x2610, 0xF0000011u, spec, 0}};
    }

    u32 step_result = 0;
};

// ---------------- read steps ----------------

TEST_F(DazeDudeCard, StepOneSelectsThePortAndSendsTheDeviceByte) {
    struct Case {
        u32 routine, port, device, control;
        u8 byte;
    };
    // The control value is 0x1003 with the port at bit 13: 0x1003 | 1 << 13 = 0x3003. The byte
    // sent is the device's low digit plus 0x81: 0x12 gives 2 + 0x81 = 0x83. Device 0x0F shows that
    // it is an addition, since 0xF + 0x81 = 0x90 while an OR would give 0x8F.
    for (const Case& c : {Case{0x2B5C, 1, 0x12, 0x3003, 0x83}, Case{0x2B5C, 0, 0x0F, 0x1003, 0x90},
                          Case{0x2F44, 0, 0x0F, 0x1003, 0x90}, Case{0x2F44, 1, 0x12, 0x3003, 0x83}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " port " << c.port);
        const Scene s = step(c.routine, 1, c.port, 0x33, [&] { poke(k_devices + 4 * c.port, c.device); });
        // Two stores: the select first, then the same value with the acknowledge bit added.
        // Dropping the select bits in the second would release the card in mid-command.
        EXPECT_EQ(s.card.ctrl, (std::vector<u32>{c.control, c.control | 0x10}));
        EXPECT_EQ(s.card.sent, (std::vector<u8>{c.byte}));
        EXPECT_EQ(s.card.data_reads, 1u) << "the byte before is read first";
        EXPECT_EQ(s.word(k_port_select), c.port << 13);
        EXPECT_EQ(s.word(k_select_sent), 1u);
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), 0u);
        EXPECT_EQ(s.o.cpu.pc, k_ra);
        // Register 29 is the stack pointer; an exit that skips or repeats the frame's release
        // shows here.
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
        if (c.routine == 0x2F44) {
            // Write step 1 leaves for 0x3000, which returns 0 through the step routine's frame.
            ASSERT_GE(s.o.keys.size(), 3u);
            // `keys` starts with the entry address, so index 1 is the first block entered after
            // it.
            EXPECT_EQ(s.o.keys[1], 0x2F9Cu);
            EXPECT_EQ(s.o.keys[2], 0x3000u);
        }
    }
}

TEST_F(DazeDudeCard, StepThreeMakesACardNoticeOnFlagBitThree) {
    struct Case {
        u32 routine;
        u8 flag;
        u32 suppress;
        bool notice;
    };
    // Flag 0x04 alone makes no notice here: bit 2 is left to the write's step 10 and to the probe.
    // The rows with suppress 1 have bit 3 set as well, so only k_flag_check_off can be what
    // silences them.
    const Case cases[] = {{0x2B5C, 0x08, 0, true},  {0x2B5C, 0x04, 0, false}, {0x2B5C, 0x0C, 1, false},
                          {0x2F44, 0x08, 0, true},  {0x2F44, 0x04, 0, false}, {0x2F44, 0x08, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " flag " << +c.flag << " suppress " << c.suppress);
        const Scene s = step(c.routine, 3, 1, c.flag, [&] {
            poke(k_flag_check_off, c.suppress);
            // 7 is no port number, so a word left alone can be told from one set to either port.
            poke(k_notice_port, 7);
        });
        EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), c.notice ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(s.calls, c.notice ? notice(0xAA, 0x2000) : std::vector<Call>{});
        EXPECT_EQ(s.byte(k_status + 1), c.notice ? 1u : 0u);
        EXPECT_EQ(s.word(k_notice_port), c.notice ? 1u : 7u);
        // This word tells the byte handler that the step has reported already. Without it the -1
        // returned here would bring a second report for the same command.
        EXPECT_EQ(s.word(k_failure_reported), c.notice ? 1u : 0u);
        // Only the write keeps the flag byte (its step 10 looks at bit 2).
        EXPECT_EQ(s.byte(k_flag_bytes + 1), c.routine == 0x2F44 ? c.flag : 0u);
        EXPECT_EQ(s.o.cpu.pc, k_ra);
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    }
}

TEST_F(DazeDudeCard, CompareStepsFailOnAWrongAnswerAfterSendingTheirByte) {
    struct Case {
        u32 routine, state;
        u8 right;
        u8 sent;  // for sector 0x0123
    };
    // Step 5 sends 0x01, the high byte of sector 0x0123, in the same exchange that checks 0x5D.
    // The answer compared is the one to the previous byte, so sending and checking are always one
    // byte apart.
    const Case cases[] = {{0x2B5C, 4, 0x5A, 0x00}, {0x2B5C, 5, 0x5D, 0x01}, {0x2B5C, 8, 0x5C, 0x00},
                          {0x2B5C, 9, 0x5D, 0x00}, {0x2F44, 4, 0x5A, 0x00}, {0x2F44, 5, 0x5D, 0x01},
                          {0x2F44, 9, 0x5C, 0x00}};
    for (const Case& c : cases) {
        // 0xFF is also what the scripted card gives when it has no answer left.
        for (u8 rx : {c.right, u8(0xFF)}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.routine << " step " << c.state << " answer " << +rx);
            const Scene s = step(c.routine, c.state, 0, rx);
            // Expected for both answers: the byte goes out even when the comparison fails.
            EXPECT_EQ(s.card.sent, (std::vector<u8>{c.sent}));
            expect_acknowledged(s);
            EXPECT_EQ(s.v0(), rx == c.right ? 0u : 0xFFFFFFFFu);
            EXPECT_TRUE(s.calls.empty()) << "a wrong answer is reported by the byte handler";
            EXPECT_EQ(s.o.cpu.pc, k_ra);
            EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
        }
    }
}

TEST_F(DazeDudeCard, ReadCarriesTheSectorNumberAndSeedsTheChecksum) {
    // Step 6 sends the low byte; step 7 a zero.
    for (u32 state : {6u, 7u}) {
        const Scene s = step(0x2B5C, state, 1, 0x44);
        EXPECT_EQ(s.card.sent, (std::vector<u8>{state == 6 ? u8(0x23) : u8(0x00)}));
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), 0u);
    }
    // Step 10 expects the high byte back: checksum 0x01 ^ 0x23, filler byte cleared.
    for (u8 rx : {u8(0x01), u8(0x02)}) {
        SCOPED_TRACE(+rx);
        const Scene s = step(0x2B5C, 10, 1, rx, [&] {
            // The filler byte and the checksum start with values the step would never produce, so
            // that the wrong answer can be seen to leave both untouched.
            psx_host_write_byte(k_filler + 1, 0x77);
            poke(k_checksums + 4, 0xABCD);
        });
        EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), rx == 1 ? 0u : 0xFFFFFFFFu);
        // The checksum is set and not folded into the old word: 0x01 ^ 0x23 = 0x22, with no trace
        // of 0xABCD.
        EXPECT_EQ(s.word(k_checksums + 4), rx == 1 ? 0x22u : 0xABCDu);
        EXPECT_EQ(s.byte(k_filler + 1), rx == 1 ? 0u : 0x77u);
    }
    // Step 11 sends the filler byte, expects the low byte back and hands the data to the bulk path.
    for (u8 rx : {u8(0x23), u8(0x24)}) {
        SCOPED_TRACE(+rx);
        const Scene s = step(0x2B5C, 11, 1, rx, [&] { psx_host_write_byte(k_filler + 1, 0x00); });
        EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), rx == 0x23 ? 0u : 0xFFFFFFFFu);
        // Once this flag is set, the test at 0x36D8 refuses the interrupt and the bulk path takes
        // the bytes. It must stay clear after a wrong answer, or the bulk path would go on with a
        // failed command.
        EXPECT_EQ(s.word(k_bulk_flag), rx == 0x23 ? 1u : 0u);
    }
}

TEST_F(DazeDudeCard, ReadStepTwelveStoresTheLastDataByte) {
    const Scene s = step(0x2B5C, 12, 0, 0x5A, [&] { poke(k_checksums, 0x22); });
    // The bulk path stops receiving after 127 bytes, indexes 0 to 126, so this step stores index
    // 127 itself.
    EXPECT_EQ(s.byte(k_buf + 127), 0x5Au);
    // The last byte still counts towards the checksum: 0x22 ^ 0x5A = 0x78. Step 13 compares the
    // card's checksum byte with this word.
    EXPECT_EQ(s.word(k_checksums), 0x78u);
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
    expect_acknowledged(s);
    EXPECT_EQ(s.v0(), 0u);
}

TEST_F(DazeDudeCard, ReadStepThirteenChecksTheChecksumThenWaitsForTheEndByte) {
    struct Case {
        u8 checksum, end;
        u32 result, status_reads;
    };
    // A wrong checksum, 0x21 against 0x22, fails before the wait, hence no status read. With the
    // right one the end byte decides: 0x47 gives 1, which the handler takes as completion, and
    // 0x4E gives -1.
    for (const Case& c : {Case{0x21, 0x47, 0xFFFFFFFFu, 0}, Case{0x22, 0x4E, 0xFFFFFFFFu, 1}, Case{0x22, 0x47, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << std::hex << +c.checksum << " " << +c.end);
        // The card's checksum is already in the data register. The end byte is queued as the
        // answer to the byte this step sends; the scripted card is ready at once, so the wait
        // takes exactly one status read.
        const Scene s = step(0x2B5C, 13, 0, c.checksum, [&] { poke(k_checksums, 0x22); }, {c.end});
        EXPECT_EQ(s.v0(), c.result);
        EXPECT_EQ(s.card.status_reads, c.status_reads);
        EXPECT_EQ(s.card.data_reads, 1u + c.status_reads) << "the end byte is read after the wait";
        expect_acknowledged(s);  // the end byte is not acknowledged: one acknowledge in all
        EXPECT_EQ(s.card.ctrl.size(), 1u);
    }
}

TEST_F(DazeDudeCard, StepStatesOutsideTheTablesFailWithoutTouchingTheLine) {
    struct Case {
        u32 routine, state;
    };
    // One state below and one above each table: the read has steps 1 to 13, the write steps 1 to
    // 10.
    for (const Case& c : {Case{0x2B5C, 0}, Case{0x2B5C, 14}, Case{0x2F44, 0}, Case{0x2F44, 11}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " state " << c.state);
        const Scene s = step(c.routine, c.state, 0, 0x5A);
        EXPECT_EQ(s.v0(), 0xFFFFFFFFu);
        EXPECT_TRUE(s.o.io.empty());
        // Checked apart from `io`, which lists stores and would not show a read.
        EXPECT_EQ(s.card.data_reads, 0u);
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]) << "no frame left behind";
        EXPECT_EQ(s.o.cpu.pc, k_ra);
        if (c.routine == 0x2F44) {
            // The write's failing exit is a block of its own, reached last for state 0 as well as
            // for state 11.
            EXPECT_EQ(s.o.keys.back(), 0x3304u);
        }
    }
}

// ---------------- write steps ----------------

TEST_F(DazeDudeCard, WriteSendsTheSectorAndItsChecksum) {
    // Step 2: the write command.
    Scene s = step(0x2F44, 2, 0, 0x00);
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x57}));
    expect_acknowledged(s);
    // Step 5 seeds the checksum with the high byte, step 6 adds the low byte and starts the bulk.
    s = step(0x2F44, 5, 1, 0x5D, [&] { poke(k_checksums + 4, 0xABCD); });
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x01}));
    // Set, not XORed: the 0xABCD from before is gone. This is where a new sector's checksum
    // begins.
    EXPECT_EQ(s.word(k_checksums + 4), 0x01u);
    s = step(0x2F44, 6, 1, 0x00, [&] { poke(k_checksums + 4, 0x01); });
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x23}));
    // 0x01 ^ 0x23 = 0x22, the same seed the read builds in its step 10. The bulk path then folds
    // the data bytes into this word.
    EXPECT_EQ(s.word(k_checksums + 4), 0x22u);
    EXPECT_EQ(s.word(k_bulk_flag), 1u);
    EXPECT_EQ(s.v0(), 0u);
    expect_acknowledged(s);
    // Step 7 sends the checksum's low byte and reads the data register twice; step 8 a zero.
    s = step(0x2F44, 7, 1, 0x00, [&] { poke(k_checksums + 4, 0x1A5); });
    // Only the low byte of 0x1A5 goes out.
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0xA5}));
    EXPECT_EQ(s.card.data_reads, 2u);
    expect_acknowledged(s);
    s = step(0x2F44, 8, 1, 0x00);
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
    expect_acknowledged(s);
    EXPECT_EQ(s.v0(), 0u);
    EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
}

TEST_F(DazeDudeCard, WriteStepTenWaitsForTheEndByteAndNoticesFlagBitTwo) {
    struct Case {
        u8 answer, end, flag;
        u32 suppress, result;
        bool notice;
    };
    // The second row makes a notice and still succeeds, so the handler gets 1 with the report
    // already made. In the last row the wrong answer fails the step before flag bit 2 is looked
    // at, so there is neither notice nor wait.
    const Case cases[] = {
        {0x5D, 0x47, 0x00, 0, 1, false},          {0x5D, 0x47, 0x04, 0, 1, true},
        {0x5D, 0x4E, 0x04, 0, 0xFFFFFFFFu, true}, {0x5D, 0x47, 0x04, 1, 1, false},
        {0x5C, 0x47, 0x04, 0, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << +c.answer << " " << +c.end << " flag " << +c.flag << " "
                                        << c.suppress);
        const Scene s = step(0x2F44, 10, 1, c.answer, [&] {
            // Placed by hand where step 3 of the write would have kept the card's flag byte.
            psx_host_write_byte(k_flag_bytes + 1, c.flag);
            poke(k_flag_check_off, c.suppress);
        }, {c.end});
        EXPECT_EQ(s.v0(), c.result);
        EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
        expect_acknowledged(s);
        EXPECT_EQ(s.calls, c.notice ? notice(0xAA, 0x8001) : std::vector<Call>{});
        EXPECT_EQ(s.word(k_failure_reported), c.notice ? 1u : 0u);
        EXPECT_EQ(s.byte(k_status + 1), c.notice ? 1u : 0u);
        EXPECT_EQ(s.card.status_reads, c.answer == 0x5D ? 1u : 0u);
        EXPECT_EQ(s.o.cpu.pc, k_ra);
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    }
}

TEST_F(DazeDudeCard, ADispatchToTheReturnsDelaySlotRunsOnIntoStepTwo) {
    const Scene s = both(0x3010, [&] {
        // Entering in mid-routine skips the start of the step routine, so v1 must be given the I/O
        // base that step two uses.
        cpu.gpr[3] = 0x1F800000u;
        // The delay slot releases the 24-byte frame, and step two's exit then loads ra from offset
        // 20 of what it takes for its own frame: sp + 24 + 20. It releases another 24 bytes, which
        // makes the 48 checked below.
        poke(cpu.gpr[29] + 24 + 20, k_ra);
    });
    EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29] + 48);
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x57}));
    EXPECT_EQ(s.v0(), 0u);
    EXPECT_EQ(s.o.cpu.pc, k_ra);
    EXPECT_EQ(s.o.keys.front(), 0x3010u);
    EXPECT_EQ(s.o.keys[1], 0x3014u);
}

// ---------------- probe ----------------

TEST_F(DazeDudeCard, ProbeSelectsCommandsAndExpects5A) {
    Scene s = step(0x330C, 1, 1, 0x00, [&] { poke(k_devices + 4, 0x12); });
    EXPECT_EQ(s.word(k_port_select), 0x2000u);
    EXPECT_EQ(s.card.ctrl, (std::vector<u32>{0x3003, 0x3013}));
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x83}));
    EXPECT_EQ(s.word(k_select_sent), 1u);
    EXPECT_EQ(s.v0(), 0u);
    s = step(0x330C, 2, 1, 0x00);
    EXPECT_EQ(s.card.sent, (std::vector<u8>{0x52}));
    expect_acknowledged(s);
    EXPECT_EQ(s.v0(), 0u);
    struct Case {
        u32 quiet;
        u8 answer;
        u32 result;
    };
    // With the quiet word set, step 4 still checks the answer and acknowledges but sends no
    // closing byte.
    for (const Case& c : {Case{0, 0x5A, 1}, Case{0, 0x00, 0xFFFFFFFFu}, Case{1, 0x5A, 1}}) {
        SCOPED_TRACE(testing::Message() << c.quiet << " " << +c.answer);
        s = step(0x330C, 4, 0, c.answer, [&] { poke(k_probe_quiet, c.quiet); });
        EXPECT_EQ(s.card.sent, c.quiet ? std::vector<u8>{} : std::vector<u8>{0x00});
        expect_acknowledged(s);
        EXPECT_EQ(s.v0(), c.result);
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    }
    // The probe has steps 1 to 4; these are the states on either side.
    for (u32 state : {0u, 5u}) {
        s = step(0x330C, state, 0, 0x5A);
        EXPECT_EQ(s.v0(), 0xFFFFFFFFu);
        EXPECT_TRUE(s.o.io.empty());
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    }
}

TEST_F(DazeDudeCard, ProbeFlagByteNoticesBitTwoBeforeBitThree) {
    struct Case {
        u8 flag;
        u32 suppress;
        std::vector<Call> calls;
    };
    // Flag 0x0C has both bits set and gives only the bit 2 notice, so the order of the two tests
    // matters: the other way round it would report 0x2000. Bits 0 and 1 (0x03) are ignored.
    const Case cases[] = {{0x08, 0, notice(0xAA, 0x2000)}, {0x0C, 0, notice(0xA8, 0x8000)},
                          {0x04, 0, notice(0xA8, 0x8000)}, {0x0C, 1, {}}, {0x03, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << +c.flag << " " << c.suppress);
        const Scene s = step(0x330C, 3, 1, c.flag, [&] { poke(k_flag_check_off, c.suppress); });
        const bool noticed = !c.calls.empty();
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(s.v0(), noticed ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(s.byte(k_status + 1), noticed ? 1u : 0u);
        // Port 1 is used because the word starts at 0, which could not be told from a notice for
        // port 0.
        EXPECT_EQ(s.word(k_notice_port), noticed ? 1u : 0u);
        EXPECT_EQ(s.word(k_failure_reported), noticed ? 1u : 0u);
        EXPECT_EQ(s.byte(k_flag_bytes + 1), 0u) << "the probe keeps no flag byte";
        EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
        expect_acknowledged(s);
        EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    }
}

// ---------------- status queries and handler tests ----------------

TEST_F(DazeDudeCard, StatusQueriesReadThePortsByte) {
    // a0 picks the port. 0x350C returns the byte whatever it holds; 0x3524 returns at once here
    // only because the byte is 1.
    Scene s = both(0x350C, [&] {
        psx_host_write_byte(k_status + 1, 0x21);
        cpu.gpr[4] = 1;
    });
    EXPECT_EQ(s.v0(), 0x21u);
    s = both(0x3524, [&] {
        psx_host_write_byte(k_status, 0x01);
        cpu.gpr[4] = 0;
    });
    EXPECT_EQ(s.v0(), 0x01u);
    EXPECT_EQ(s.o.cpu.pc, k_ra);
}

TEST_F(DazeDudeCard, StatusWaitSpinsUntilTheByteIsReady) {
    // With the port busy (4) the wait never leaves on its own: the interpreter is stopped after a
    // bounded number of instructions, still in the loop.
    prepare([&] {
        psx_host_write_byte(k_status, 0x04);
        cpu.gpr[4] = 0;
    });
    // Interpreted only, through `run` and not `both`, because neither version would come back from
    // the loop.
    const Outcome in = run(false, 0x3524);
    EXPECT_GE(in.cpu.pc, 0x3530u);
    EXPECT_LT(in.cpu.pc, 0x3554u);
}

TEST_F(DazeDudeCard, HandlerTestsAcceptAPendingEnabledInterrupt) {
    struct Case {
        u32 routine, mask, stat, bulk, result;
        size_t stat_reads;
    };
    // The test at 0x36D8 looks at bit 7 and the one at 0x371C at bit 0. A clear mask bit answers 0
    // without reading I_STAT, hence the 0 reads. With the bulk flag set 0x36D8 still reads I_STAT
    // once but refuses, which leaves the interrupt to the bulk path.
    const Case cases[] = {
        {0x36D8, 0x80, 0x80, 0, 1, 1}, {0x36D8, 0x80, 0x80, 1, 0, 1}, {0x36D8, 0x00, 0x80, 0, 0, 0},
        {0x36D8, 0x80, 0x00, 0, 0, 1}, {0x371C, 0x01, 0x01, 0, 1, 1}, {0x371C, 0x00, 0x01, 0, 0, 0},
        {0x371C, 0x01, 0x00, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " mask " << c.mask << " stat " << c.stat << " bulk "
                                        << c.bulk);
        const Scene s = both(c.routine, [&] {
            i_mask = c.mask;
            i_stat = c.stat;
            poke(k_bulk_flag, c.bulk);
        });
        EXPECT_EQ(s.v0(), c.result);
        EXPECT_EQ(i_stat_reads(s.o), c.stat_reads);
        EXPECT_TRUE(s.o.io.empty()) << "the tests only read";
        EXPECT_EQ(s.o.cpu.pc, k_ra);
    }
}

// ---------------- byte interrupt handler ----------------

class DazeDudeCardByte : public DazeDudeCard {
protected:
    // One run of the handler for `port`, its step routine answering `result`.
    Scene handle(u32 port, u32 result, u32 failure_reported, u32 delay = 0) {
        step_result = result;
        return both(0x3834, [&] {
            poke(k_active_port, port);
            poke(k_step_routines + 4 * port, k_step);
            poke(k_step_state, 4);
            poke(k_step_delay, delay);
            poke(k_select_sent, 1);
            poke(k_flag_check_off, 1);
            poke(k_failure_reported, failure_reported);
            poke(k_notice_port, 7);
            psx_host_write_byte(k_status + port, 2);
            poke(k_lists + 8, k_card_record);  // the record queued at priority 1
            // The record's first word is its link, 0 for the end of the list; the handler's
            // address and that of its test follow at 4 and 8.
            poke(k_card_record, 0);
            poke(k_card_record + 4, 0x3834);
            poke(k_card_record + 8, 0x36D8);
            // Bit 0 is enabled beside bit 7 so that masking the card's interrupt can be seen to
            // leave the other alone: 0x81 becomes 0x01.
            i_mask = 0x81;
            i_stat = 0x80;
            // A bit already in the control register shows that the handler adds to it: 0x01 | 0x02
            // | 0x10 = 0x13.
            g_card.now = 0x0001;
        });
    }
};

TEST_F(DazeDudeCardByte, AStepDoneReArmsTheInterrupt) {
    const Scene s = handle(0, 0, 0);
    EXPECT_EQ(s.calls, (std::vector<Call>{{k_step, 5, 0, 0x1F800000u}})) << "the step sees the state counted up";
    EXPECT_EQ(s.card.ctrl, (std::vector<u32>{0x0013})) << "select and acknowledge reset on the old control";
    EXPECT_EQ(s.io_to(0x1F801070u), (std::vector<u32>{0xFFFFFF7Fu}));
    EXPECT_EQ(s.o.i_mask, 0x81u);
    EXPECT_EQ(s.o.i_stat, 0u);
    EXPECT_EQ(s.word(k_select_sent), 1u);
    EXPECT_EQ(s.word(k_flag_check_off), 1u);
    EXPECT_EQ(s.byte(k_status), 2u);
    EXPECT_EQ(s.word(k_step_state), 5u);
    EXPECT_EQ(s.word(k_lists + 8), k_card_record) << "the record stays queued";
    EXPECT_EQ(s.o.cpu.pc, k_ra);
    EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
    // The callee-saved registers, which the handler must restore on every way out.
    for (u32 r : {16u, 17u, 18u, 19u, 20u}) EXPECT_EQ(s.o.cpu.gpr[r], start_state.gpr[r]) << "s register " << r;
}

TEST_F(DazeDudeCardByte, TheCommandEndsWithItsReportUnlessAStepMadeOne) {
    struct Case {
        u32 result, reported;
        std::vector<Call> calls;  // after the step's
        u32 status, reported_after;
    };
    // A report moves the status byte from 2 to 0x01 on completion or 0x21 on failure; result 2 is
    // treated like -1. If a step has reported already, the handler makes no call and leaves the
    // status byte alone. The reported word then stays 1 after result 1 but is cleared after -1.
    const Case cases[] = {
        {1, 0, notice(0xA7, 0x0004), 0x01, 0},
        {1, 1, {}, 0x02, 1},
        {2, 0, notice(0xA8, 0x8000), 0x21, 0},
        {0xFFFFFFFFu, 0, notice(0xA8, 0x8000), 0x21, 0},
        {0xFFFFFFFFu, 1, {}, 0x02, 0},
    };
    for (u32 port : {0u, 1u})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "port " << port << " result " << std::hex << c.result << " reported "
                                            << c.reported);
            const Scene s = handle(port, c.result, c.reported);
            // The step's own call comes first in the log; the report may only follow it.
            std::vector<Call> calls{{k_step, 5, 0, 0x1F800000u}};
            calls.insert(calls.end(), c.calls.begin(), c.calls.end());
            EXPECT_EQ(s.calls, calls);
            const bool reports = !c.calls.empty();
            EXPECT_EQ(s.byte(k_status + port), c.status);
            EXPECT_EQ(s.word(k_notice_port), reports ? port : 7u);
            EXPECT_EQ(s.word(k_flag_check_off), reports ? 0u : 1u);
            EXPECT_EQ(s.word(k_failure_reported), c.reported_after);
            EXPECT_EQ(s.word(k_select_sent), 0u);
            EXPECT_EQ(s.word(k_step_state), 0u);
            EXPECT_EQ(s.word(k_lists + 8), 0u) << "the record unlinked";
            // The first store acknowledges with the port still selected, the second clears the
            // control register to release the card. For port 1 they are 0x2013 and 0.
            EXPECT_EQ(s.card.ctrl, (std::vector<u32>{0x0013u | port << 13, 0}));
            EXPECT_EQ(s.word(k_port_select), port << 13);
            EXPECT_EQ(s.io_to(0x1F801070u), (std::vector<u32>{0xFFFFFF7Fu}));
            EXPECT_EQ(s.o.i_mask, 0x01u) << "IRQ 7 masked";
            EXPECT_EQ(s.o.cpu.pc, k_ra) << "back to the caller (through 0x2610 on the completion report)";
            EXPECT_EQ(s.o.cpu.gpr[29], start_state.gpr[29]);
            for (u32 r : {16u, 17u, 18u, 19u, 20u}) EXPECT_EQ(s.o.cpu.gpr[r], start_state.gpr[r]) << "s register " << r;
        }
}

TEST_F(DazeDudeCardByte, TheStepWaitsTheDelayWordsRounds) {
    for (u32 delay : {0u, 3u}) {
        SCOPED_TRACE(delay);
        const Scene s = handle(1, 0, 0, delay);
        size_t rounds = 0;
        // The delay loop's body is a block of its own at 0x3968, so counting its entries counts
        // the rounds; with delay 0 it is never entered.
        for (u32 k : s.o.keys) rounds += k == 0x3968u;
        EXPECT_EQ(rounds, delay);
        EXPECT_EQ(s.calls, (std::vector<Call>{{k_step, 5, delay, 0x1F800000u}})) << "a0 = the rounds waited";
    }
}

// ---------------- bulk interrupt path ----------------

class DazeDudeCardBulk : public DazeDudeCard {
protected:
    // Static because the CPU's read hook is a plain function pointer. `bulk` resets it, so it
    // counts the reads of one run.
    static u32 guard_reads;
    static u32 counting_read(u32 a) {
        // One unsigned comparison covers both ends: an address below 0x357C wraps to a huge
        // number. The 0x10 bytes are the four guarded words, 0x357C to 0x3588.
        if ((a & 0x1FFFFFFFu) - 0x357Cu < 0x10u) ++guard_reads;
        return psx_read_word(a);
    }
    // The bulk path entered from the exception entry's patch slot, with the interrupted
    // context's at, v0, v1, ra and EPC in the current TCB.
    void bulk(u32 flag, u32 status, u32 count, u32 mask = 0x80, u32 stat = 0x80) {
        poke(0x108, k_pcb);
        poke(k_pcb, k_tcb);
        // General register r is saved at 8 + 4 * r: at (1) at 12, v0 (2) at 16, v1 (3) at 20, ra
        // (31) at 132. EPC follows at 136. The values all differ, so a register restored from the
        // wrong slot shows.
        poke(k_tcb + 12, 0xA7A7A7A7u);
        poke(k_tcb + 16, 0x10101010u);
        poke(k_tcb + 20, 0x20202020u);
        poke(k_tcb + 132, 0x31313131u);
        poke(k_tcb + 136, k_epc);
        poke(k_bulk_flag, flag);
        psx_host_write_byte(k_status + 1, status);
        // This word, the cursor and the checksum word hold addresses, not values: the bulk path
        // works through them without knowing the port. The cursor and the count must agree, as the
        // cursor is set to the buffer's start plus the count.
        poke(k_bulk_status, k_status + 1);
        poke(k_bulk_cursor, k_buf + count);
        poke(k_bulk_checksum, k_checksums + 4);
        poke(k_checksums + 4, 0x5F);
        poke(k_bulk_count, count);
        // Byte i is 0x80 + i, up to 0xFF at 127, so a byte sent shows which index it came from.
        for (u32 i = 0; i < 128; ++i) psx_host_write_byte(k_buf + i, static_cast<u8>(0x80 + i));
        i_mask = mask;
        i_stat = stat;
        g_card.rx = 0x3C;
        g_card.ready = true;
        cpu.gpr[31] = 0x282C;  // the patch slot's return address
        // RFE shifts the mode bits down by one pair, so 0x0C must come back as 0x03.
        cpu.cop0[PSX_COP0_SR] = 0x0000000Cu;
        guard_reads = 0;
        // Installed by the setup because the processor state is built anew for each run.
        cpu.read_word = counting_read;
    }
};
u32 DazeDudeCardBulk::guard_reads = 0;

TEST_F(DazeDudeCardBulk, NothingToMoveReturnsZero) {
    struct Case {
        u32 flag, mask, stat;
    };
    // A clear flag returns before I_STAT is read. With the flag set I_STAT is read even if the
    // mask is clear, unlike in the handler test at 0x36D8.
    for (const Case& c : {Case{0, 0x80, 0x80}, Case{1, 0x80, 0x00}, Case{1, 0x00, 0x80}}) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.mask << " " << c.stat);
        const Scene s = both(0x3554, [&] { bulk(c.flag, 4, 5, c.mask, c.stat); }, 0x282C);
        EXPECT_EQ(s.v0(), 0u);
        EXPECT_EQ(s.o.cpu.pc, 0x282Cu);
        EXPECT_TRUE(s.o.io.empty());
        EXPECT_EQ(s.card.data_reads, 0u);
        EXPECT_EQ(i_stat_reads(s.o), c.flag ? 1u : 0u);
    }
}

TEST_F(DazeDudeCardBulk, SendAndReceiveMoveOneByteAndLeaveTheException) {
    struct Case {
        u32 status, count, limit;
    };
    // Status 4 sends and ends after 128 bytes. Status 2 receives and ends after 127, because step
    // 12 of the read stores the last byte. Counts 127 and 126 are the last byte of each; 5 is one
    // in the middle.
    for (const Case& c : {Case{4, 127, 128}, Case{4, 5, 128}, Case{2, 126, 127}, Case{2, 5, 127}}) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " count " << c.count);
        const Scene s = both(0x3554, [&] { bulk(1, c.status, c.count); });
        const bool last = c.count + 1 == c.limit;
        EXPECT_EQ(s.word(k_bulk_count), c.count + 1);
        // Clearing the flag after the last byte hands the line back to the byte handler, whose
        // test accepts the interrupt again.
        EXPECT_EQ(s.word(k_bulk_flag), last ? 0u : 1u);
        EXPECT_EQ(s.word(k_bulk_cursor), k_buf + c.count + 1);
        const u8 moved = c.status == 4 ? static_cast<u8>(0x80 + c.count) : 0x3C;
        // For count 5 a send gives 0x5F ^ 0x85 = 0xDA, and a receive gives 0x5F ^ 0x3C = 0x63.
        EXPECT_EQ(s.word(k_checksums + 4), 0x5Fu ^ moved);
        if (c.status == 4) {
            EXPECT_EQ(s.card.sent, (std::vector<u8>{moved}));
        } else {
            // Receiving also needs a byte sent: the card gives its next answer only in exchange
            // for one.
            EXPECT_EQ(s.card.sent, (std::vector<u8>{0x00}));
            EXPECT_EQ(s.byte(k_buf + c.count), moved);
        }
        EXPECT_EQ(s.card.data_reads, 1u);
        EXPECT_EQ(s.io_to(0x1F801070u), (std::vector<u32>{0xFFFFFF7Fu}));
        EXPECT_EQ(s.card.ctrl.size(), 1u);
        // The exception return: the interrupted registers from the TCB, RFE.
        EXPECT_EQ(s.o.cpu.pc, k_epc);
        EXPECT_EQ(s.o.cpu.gpr[1], 0xA7A7A7A7u);
        EXPECT_EQ(s.o.cpu.gpr[2], 0x10101010u);
        EXPECT_EQ(s.o.cpu.gpr[3], 0x20202020u);
        EXPECT_EQ(s.o.cpu.gpr[31], 0x31313131u);
        EXPECT_EQ(s.o.cpu.cop0[PSX_COP0_SR], 0x00000003u) << "the mode pairs popped";
    }
    for (bool generated : {true, false}) {
        // Uses `scene`, so the flag can be read right after each run; `both` would interpret and
        // prepare again before returning.
        scene(generated, 0x3554, [&] { bulk(1, 4, 5); });
        EXPECT_EQ(g_rfe_escape_pending, 1) << (generated ? "generated" : "interpreted");
    }
}

TEST_F(DazeDudeCardBulk, AnotherStatusByteLeavesWithoutMovingAnything) {
    // Status 1 is neither send nor receive. The path still leaves by the exception return, without
    // acknowledging the interrupt.
    const Scene s = both(0x3554, [&] { bulk(1, 1, 5); });
    EXPECT_EQ(s.o.cpu.pc, k_epc);
    EXPECT_TRUE(s.o.io.empty());
    EXPECT_EQ(s.word(k_bulk_count), 5u);
}

TEST_F(DazeDudeCardBulk, TheGuardedWordsRunGeneratedUntilRewritten) {
    // Unchanged: every guarded block compares the four words first; the path's charges are its
    // blocks' 7 + 7 + (3 + 1 + 1 + 2) + 11 + 2 + 41 + 27.
    prepare([&] { bulk(1, 4, 5); });
    const Outcome g = run(true, 0x3554);
    // Four guarded blocks compare four words each: 4 * 4 = 16 reads.
    EXPECT_EQ(guard_reads, 16u);
    EXPECT_EQ(g.cycles, 102u);
    EXPECT_EQ(g.cpu.pc, k_epc);
    // The branch at 0x3588 rewritten to a NOP: the guard before 0x357C sees it, nothing of the
    // range runs generated, and the interpreter takes over there.
    const auto rewritten = [&] {
        // The mask is clear so that the rewritten branch matters: unchanged, it would return 0
        // without moving a byte.
        bulk(1, 4, 5, 0x00);
        psx_host_write_word(0x3588, 0);
    };
    prepare(rewritten);
    const Outcome stop = run(true, 0x3554);
    EXPECT_EQ(stop.cpu.pc, 0x357Cu);
    EXPECT_EQ(stop.cycles, 14u) << "only the two blocks before the range";
    EXPECT_EQ(guard_reads, 4u) << "compared up to the rewritten fourth word";
    // Goes on from the state the generated run stopped in, with no `prepare` between. Matching a
    // run interpreted from the start shows that nothing was lost or done twice at the handover.
    const Outcome rest = run(false, 0x357C);
    prepare(rewritten);
    const Outcome all = run(false, 0x3554);
    expect_same(rest, all);
    // With the mask clear the original branch would have returned; the NOP runs on into the send.
    EXPECT_EQ(all.cpu.pc, k_epc);
    // One byte was moved, so the count went from 5 to 6.
    EXPECT_EQ(word(all, k_bulk_count), 6u);
}

}  // namespace

}  // namespace dazedude_card_driver_test
