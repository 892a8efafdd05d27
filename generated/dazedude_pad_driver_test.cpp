// The kernel's pad driver against a scripted SIO0: the test answers the port's data, status and
// control reads, raises the acknowledge (I_STAT bit 7) when the script says so, and records what
// the driver sends and writes. Every case runs through the generated functions and through the
// interpreter from the same state (test/dazedude_test_util.h); both must end alike and put the
// same bytes on the line. Kernel calls behind 0xA0, the notification routines and the card byte
// handler are stood in and logged.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_pad_driver_test {

namespace {

using dazedude_test::Outcome;

// Driver state.
constexpr u32 k_report_ptr = 0x4C64, k_tx_ptrs = 0xAEC0, k_vblank_ack = 0xAEC8, k_buf_ptrs = 0xAEDC;
// The vertical-blank cases show how the flags combine. Nonzero k_polling gives the two port reads,
// the report also needs a nonzero k_report_ptr, and k_vblank_ack has effect while k_ack_inhibit is
// zero.
constexpr u32 k_card_service = 0xAEE4, k_polling = 0xAEE8, k_tx_mode = 0xAEEC, k_select_pulse = 0xAEF0;
constexpr u32 k_ack_inhibit = 0xAEF4, k_buf0 = 0xAF1C, k_buf1 = 0xAEF8;
constexpr u32 k_vblank_record = 0xAECC, k_card_record = 0xAEB0, k_setup_flag = 0xAEAC;
constexpr u32 k_flag_check_off = 0x4C44, k_step_state = 0x4C48, k_card_status = 0x4C4C;
constexpr u32 k_failure_reported = 0x4C50, k_notice_port = 0x4C54, k_active_port = 0x4C58;
constexpr u32 k_select_sent = 0x4C5C, k_port_select = 0x4C60;
constexpr u32 k_bulk_count = 0x4C30, k_bulk_checksum = 0x4C34, k_bulk_cursor = 0x4C38;
constexpr u32 k_bulk_status = 0x4C3C, k_bulk_flag = 0x4C40, k_card_buffers = 0x4C28;
constexpr u32 k_kernel_ack = 0x6508;  // slot 3 of the root counters' acknowledge flags

// prepare() stores this address at 0x100, where the routines find the table. Each priority takes
// eight bytes and its first word is the head of the list, so priority 2 starts at 0xA310.
constexpr u32 k_lists = 0xA300;   // handler list table
constexpr u32 k_ra = 0x80011F00u; // where a routine under test returns to
constexpr u32 k_tx = 0x9000;      // a transmit buffer
constexpr u32 k_rx = 0x9100;      // a receive buffer of the port read's cases
constexpr u32 k_area = 0x9200;    // a report area

// One exchange on the line: the byte the device answers, whether it acknowledges, how many
// status polls see no byte first, and whether the acknowledge comes before the byte.
struct Answer {
    u8 byte;
    // With this default a script writes an ordinary byte as {0x5A}, and only the byte that ends or
    // breaks an exchange has to spell out its acknowledge.
    bool ack = true;
    u32 late = 0;
    // This has an effect only together with a nonzero late, because sio_read() looks at it while
    // it counts down the empty polls.
    bool early = false;
};

// The scripted device's whole state, and the record of what the driver did to it. prepare()
// replaces it before each run, so nothing carries over from the generated run to the interpreted
// one.
struct Line {
    std::deque<Answer> answers;  // one per byte sent; none left: 0xFF, no acknowledge
    std::vector<u8> sent;
    std::vector<std::pair<u32, u32>> writes;  // control, mode and baud stores (register, value)
    // The last control value stored, handed back on control reads so that the driver can change
    // single bits of it.
    u32 ctrl = 0;
    bool rx = false;
    u8 rx_byte = 0xFF;
    bool ack = false;
    bool early = false;
    u32 late = 0;
    u32 stale_reads = 0;  // data reads with nothing received
};
Line g_line;

// Registers are told apart by the low four address bits: 0 is data, 4 is status and 0xA is
// control. Any other register reads as 0.
u32 sio_read(u32 a) {
    switch (a & 0xF) {
        case 0x0:
            if (!g_line.rx) {
                // Counted and not treated as an error, since the port read begins with one such
                // read to flush the receiver. The count then shows that no later read came before
                // its byte.
                ++g_line.stale_reads;
                return 0xFF;
            }
            g_line.rx = false;
            // A normal acknowledge is raised when the data register is read, not when the byte is
            // sent. During the wait for a byte this device therefore raises bit 7 only for an
            // answer marked early.
            if (g_line.ack) i_stat |= 0x80;
            return g_line.rx_byte;
        case 0x4:
            // Lateness is counted in status polls. With late = 3 the next three polls return 1,
            // without the received bit, and the fourth returns 3. An early answer sets I_STAT bit
            // 7 on the first of those empty polls.
            if (g_line.rx && g_line.late) {
                --g_line.late;
                if (g_line.early) i_stat |= 0x80;
                return 1;
            }
            return 1u | (g_line.rx ? 2u : 0u);
        case 0xA: return g_line.ctrl;
        default: return 0;
    }
}
void sio_write(u32 a, u32 v) {
    if ((a & 0xF) == 0) {
        g_line.sent.push_back(static_cast<u8>(v));
        // Once the script runs out the line behaves as if no device were there, so a driver that
        // sends too many bytes gets 0xFF without an acknowledge instead of a crash in the test.
        Answer n{0xFF, false};
        if (!g_line.answers.empty()) {
            n = g_line.answers.front();
            g_line.answers.pop_front();
        }
        // The answer is ready as soon as the byte is sent and takes the place of one not yet read:
        // there is a single receive slot and no queue.
        g_line.rx = true;
        g_line.rx_byte = n.byte;
        g_line.ack = n.ack;
        g_line.late = n.late;
        g_line.early = n.early;
        return;
    }
    if ((a & 0xF) == 0xA) g_line.ctrl = v & 0xFFFF;
    // The segment bits are masked off, so a store through 0xBF80104A is recorded as 0x1F80104A.
    // Data stores have returned above and appear in sent instead. The order of the entries is the
    // order of the stores.
    g_line.writes.push_back({a & 0x1FFFFFFFu, v & 0xFFFF});
}
// Time does not move the device. Delays depend on polls alone, which makes them repeat exactly in
// both engines.
void sio_tick(i32) {}

// A pad of `id` answering `data` (2n bytes), every byte acknowledged but the last.
std::deque<Answer> pad(u8 id, const std::vector<u8>& data) {
    // Three header bytes come before the data, so pad(0x41, {0xFE, 0x7F}) has five answers and
    // index 3 is the first data byte. The failure cases rely on that index.
    std::deque<Answer> v{{0xFF}, {id}, {0x5A}};
    for (u8 b : data) v.push_back({b});
    v.back().ack = false;
    return v;
}

using Call = dazedude_test::LoggedCall;

// A copy of everything one run left behind. The accessors read the copied RAM, so a Scene stays
// valid after a later prepare() or run has changed the live machine.
struct Scene {
    Outcome o;
    Line line;
    std::vector<Call> calls;
    // The mask keeps 17 address bits, so 0x8000A000 and 0xA000 name the same word in the copy.
    u32 word(u32 a) const {
        u32 v;
        std::memcpy(&v, o.ram.data() + (a & 0x1FFFFu), 4);
        return v;
    }
    u32 half(u32 a) const { return o.ram[a & 0x1FFFFu] | o.ram[(a & 0x1FFFFu) + 1] << 8; }
    u32 byte(u32 a) const { return o.ram[a & 0x1FFFFu]; }
    std::vector<u8> bytes(u32 a, u32 n) const {
        return std::vector<u8>(o.ram.begin() + (a & 0x1FFFFu), o.ram.begin() + (a & 0x1FFFFu) + n);
    }
    std::vector<Call> calls_at(u32 at) const {
        std::vector<Call> v;
        for (const Call& c : calls)
            if (c.at == at) v.push_back(c);
        return v;
    }
    // Keeps the values stored to the control register, in order, and drops the mode and baud
    // stores between them.
    std::vector<u32> ctrl() const {
        std::vector<u32> v;
        for (auto& w : line.writes)
            if (w.first == 0x1F80104Au) v.push_back(w.second);
        return v;
    }
};

class DazeDudePad : public dazedude_test::LoggingKernelTest {
protected:
    void SetUp() override {
        LoggingKernelTest::SetUp();
        devices_.sio_read = sio_read;
        devices_.sio_write = sio_write;
        devices_.sio_tick = sio_tick;
        psx_bus_set_devices(&devices_);
        // The entry points that the cases start from, 0x3748 to 0x45A4, lie inside this range. The
        // return address k_ra and the kernel call vector 0xA0 lie outside it.
        run_lo = 0x540;
        run_hi = 0x45EC;
        // Kernel calls A (message output, cache flush, the timeout's call): logged, t1 a0 a1.
        log_at(0xA0, [](CPUState& c) { return Call{0xA0, c.gpr[9], c.gpr[4], c.gpr[5]}; });
        // These two log a0 and a1 and leave the last field zero, so that a logged call can be
        // compared as a whole with an expected {address, a0, a1, 0}.
        log_at(0x26E4, [](CPUState& c) { return Call{0x26E4, c.gpr[4], c.gpr[5], 0}; });
        log_at(0x2610, [](CPUState& c) { return Call{0x2610, c.gpr[4], c.gpr[5], 0}; });
        // The card byte interrupt handler: where the service's tail ends.
        stand_ins[0x3834] = [this](CPUState& c) {
            // The fields differ from the other entries: a0, then ra, then sp. The tail reaches
            // this address by a jump, and ra and sp show whether it gave back its frame and kept
            // its caller's return address.
            log({0x3834, c.gpr[4], c.gpr[31], c.gpr[29]});
            return false;
        };
    }


    void prepare(const std::function<void()>& setup) {
        // The order inside matters. The line, the return address and the table pointer get their
        // defaults first and the case's setup runs last, so a case can override any of them.
        fresh([&] {
            g_line = Line{};
            cpu.gpr[31] = k_ra;
            poke(0x100, k_lists);
            if (setup) setup();  // interrupts stay disabled unless a case enables them
        });
    }
    // Runs setup again for each engine, then copies the line and the calls at once, because the
    // next prepare() overwrites them.
    Scene scene(bool generated, u32 start, const std::function<void()>& setup) {
        prepare(setup);
        Scene s;
        s.o = run(generated, start);
        s.line = g_line;
        s.calls = calls_of(s.o);
        return s;
    }
    // The case generated and interpreted; returns the generated run.
    Scene both(u32 start, const std::function<void()>& setup) {
        const Scene g = scene(true, start, setup);
        const Scene in = scene(false, start, setup);
        expect_same(g.o, in.o);
        // The line's record is kept in g_line, apart from the Outcome that expect_same() receives,
        // so its parts are compared one by one.
        EXPECT_EQ(g.line.sent, in.line.sent) << "bytes sent";
        EXPECT_EQ(g.line.writes, in.line.writes) << "control, mode and baud stores";
        EXPECT_EQ(g.line.stale_reads, in.line.stale_reads);
        // Both runs have changed the registers, so the starting state is built a third time.
        // start_state then holds the values on entry, against which the cases check sp and the
        // saved registers. setup must therefore give the same result each time it runs.
        prepare(setup);
        start_state = cpu;
        return g;
    }

    // A port read of `port` into k_rx with these answers.
    Scene read_port(u32 port, std::deque<Answer> answers, const std::function<void()>& more = nullptr) {
        return both(0x3A4C, [&] {
            poke(k_buf_ptrs + 4 * port, k_rx);
            // 0xEE marks bytes that were never written. The longest answer fills 34 bytes (status,
            // ID and 32 data bytes), which leaves two marked bytes behind it to show a store past
            // the end.
            for (u32 i = 0; i < 36; i += 4) poke(k_rx + i, 0xEEEEEEEEu);
            // A copy, because sio_write() takes answers off the front and every preparation needs
            // the full script again.
            g_line.answers = answers;
            cpu.gpr[4] = port;
            if (more) more();
        });
    }
    // Receive buffers with a status, ID and data bytes.
    void buffer(u32 at, u8 status, u8 id, const std::vector<u8>& data) {
        // Clears the buffer, then puts the status at 0, the ID at 1 and the data from 2 on. Where
        // a case speaks of byte 5 of a buffer it therefore means data[3], and byte 6 is data[4].
        for (u32 i = 0; i < 36; i += 4) poke(at + i, 0);
        psx_host_write_byte(at, status);
        psx_host_write_byte(at + 1, id);
        for (size_t i = 0; i < data.size(); ++i) psx_host_write_byte(at + 2 + static_cast<u32>(i), data[i]);
    }
    // The priority list p, from its head.
    static std::vector<u32> chain(const Scene& s, u32 p) {
        std::vector<u32> v;
        // A record's first word links to the next one and zero ends the list. The limit of eight
        // keeps a list that loops back on itself from hanging the test; it would show up as a
        // chain of eight entries.
        for (u32 r = s.word(k_lists + 8 * p); r && v.size() < 8; r = s.word(r)) v.push_back(r);
        return v;
    }
    void frame32() {  // the service's frame, for the tail entered on its own
        // Builds by hand the frame that the service's entry would have made: s0 at +20, s1 at +24
        // and ra at +28. The recognisable values show that the tail reloads the registers from the
        // stack.
        cpu.gpr[29] -= 32;
        poke(cpu.gpr[29] + 20, 0x50505050u);
        poke(cpu.gpr[29] + 24, 0x51515151u);
        poke(cpu.gpr[29] + 28, k_ra);
    }
};

// ---------------- controller port read ----------------

TEST_F(DazeDudePad, PortReadOfADigitalPadStoresTheIdAndTwoDataBytes) {
    for (u32 port : {0u, 1u}) {
        SCOPED_TRACE(port);
        const Scene r = read_port(port, pad(0x41, {0xFE, 0x7F}), [&] {
            poke(k_tx_ptrs + 4 * port, k_tx);
            // Stored low byte first, so the first byte of the buffer is 1 and the three after it
            // are 0. The data phase then sends two zeros.
            poke(k_tx, 0x00000001u);  // enable byte, then zeros
            poke(k_tx_mode, 1);
        });
        EXPECT_EQ(r.o.cpu.pc, k_ra);
        EXPECT_EQ(r.o.cpu.gpr[29], start_state.gpr[29]);
        // s0 to s7 and fp, which a MIPS routine must hand back unchanged to its caller.
        for (u32 reg : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u})
            EXPECT_EQ(r.o.cpu.gpr[reg], start_state.gpr[reg]) << "saved register " << reg;
        EXPECT_EQ(r.bytes(k_rx, 5), (std::vector<u8>{0x00, 0x41, 0xFE, 0x7F, 0xEE}));
        EXPECT_EQ(r.line.sent, (std::vector<u8>{0x01, 0x42, 0x00, 0x00, 0x00}));
        EXPECT_EQ(r.line.stale_reads, 1u) << "the flush read before the first byte";
        // Bit 13 of the control register chooses the port, so port 1 adds 0x2000 to every control
        // value while the port is selected.
        const u32 sel = port << 13;
        // Select first, then transfer enabled with 0x1003, then 0x1013 as many times as bytes were
        // sent, here five, and last 0 to let the port go.
        EXPECT_EQ(r.ctrl(), (std::vector<u32>{sel | 2, sel | 0x1003, sel | 0x1013, sel | 0x1013, sel | 0x1013,
                                              sel | 0x1013, sel | 0x1013, 0}));
        EXPECT_EQ(r.word(k_port_select), sel);
    }
}

TEST_F(DazeDudePad, PortReadTakesTheIdsLowNibbleAsHalfwordsAndZeroAsSixteen) {
    struct Case {
        u8 id;
        u32 data_bytes;
    };
    // The high nibble does not affect the length. 0x41 gives 1 halfword or 2 bytes, 0x23 and 0x73
    // both give 3 halfwords or 6 bytes, and 0x80 and 0xF0 have a low nibble of 0, which counts as
    // 16 halfwords or 32 bytes.
    for (const Case& c : {Case{0x41, 2}, Case{0x23, 6}, Case{0x73, 6}, Case{0x80, 32}, Case{0xF0, 32}}) {
        SCOPED_TRACE(testing::Message() << std::hex << +c.id);
        std::vector<u8> data;
        // Rising values from 0x10, at most 0x2F, so a byte stored in the wrong place shows and
        // none can be mistaken for the 0xEE filler.
        for (u32 i = 0; i < c.data_bytes; ++i) data.push_back(static_cast<u8>(0x10 + i));
        const Scene r = read_port(0, pad(c.id, data));
        EXPECT_EQ(r.line.sent.size(), 3 + c.data_bytes);
        EXPECT_EQ(r.byte(k_rx), 0u);
        EXPECT_EQ(r.byte(k_rx + 1), c.id);
        EXPECT_EQ(r.bytes(k_rx + 2, c.data_bytes), data);
        EXPECT_EQ(r.byte(k_rx + 2 + c.data_bytes), 0xEEu) << "nothing stored past the data";
    }
}

TEST_F(DazeDudePad, PortReadFailuresMarkTheBufferAndReleaseThePort) {
    struct Case {
        const char* what;
        std::deque<Answer> answers;
        std::vector<u8> sent;
        // What the ID position holds afterwards. It is still the filler 0xEE when the exchange
        // broke before the ID came, and 0x41 in the failures after that, because the ID is stored
        // before its acknowledge is checked.
        u32 id_byte;
    };
    std::deque<Answer> no_first{{0xFF, false}};
    std::deque<Answer> no_id{{0xFF}, {0x41, false}};
    std::deque<Answer> not_5a{{0xFF}, {0x41}, {0x5B}};
    std::deque<Answer> no_5a_ack{{0xFF}, {0x41}, {0x5A, false}};
    std::deque<Answer> no_data_ack = pad(0x41, {0x12, 0x34});
    // Index 3 is the first data byte. pad() leaves just the last byte without an acknowledge, so
    // this breaks the exchange one byte sooner, and the second data byte is never sent.
    no_data_ack[3].ack = false;
    std::deque<Answer> early = pad(0x41, {0x12, 0x34});
    early[3].late = 3;
    early[3].early = true;
    const Case cases[] = {
        {"no acknowledge after 0x01", no_first, {0x01}, 0xEE},
        {"no acknowledge of the ID", no_id, {0x01, 0x42}, 0x41},
        {"third byte not 0x5A", not_5a, {0x01, 0x42, 0x00}, 0x41},
        {"0x5A not acknowledged", no_5a_ack, {0x01, 0x42, 0x00}, 0x41},
        {"a data byte not acknowledged", no_data_ack, {0x01, 0x42, 0x00, 0x00}, 0x41},
        {"an acknowledge before the byte", early, {0x01, 0x42, 0x00, 0x00}, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = read_port(1, c.answers);
        // The status byte tells users of the buffer that the read failed. The ID and data behind
        // it may be partly filled and say nothing about success.
        EXPECT_EQ(r.byte(k_rx), 0xFFu);
        EXPECT_EQ(r.byte(k_rx + 1), c.id_byte);
        EXPECT_EQ(r.line.sent, c.sent);
        EXPECT_EQ(r.o.cpu.pc, k_ra) << "back to the caller through the release";
        EXPECT_EQ(r.o.cpu.gpr[29], start_state.gpr[29]);
        EXPECT_EQ(r.ctrl().back(), 0u);
        EXPECT_EQ(r.o.keys.back(), 0x3748u) << "the release, run to its end";
    }
}

TEST_F(DazeDudePad, AnEarlyAcknowledgeStillWaitsForTheByte) {
    std::deque<Answer> early = pad(0x41, {0x12, 0x34});
    early[3].late = 5;
    early[3].early = true;
    const Scene r = read_port(0, early);
    EXPECT_EQ(r.byte(k_rx), 0xFFu);
    EXPECT_EQ(r.byte(k_rx + 2), 0xEEu) << "the byte is read but not stored";
    // All five empty polls were used up, so the driver did not give up at the moment it saw the
    // acknowledge.
    EXPECT_EQ(r.line.late, 0u) << "waited until the byte came";
    EXPECT_TRUE(r.line.rx) << "and left it unread";
    size_t polls = 0;
    // Counts passes through the block at 0x3E14. One pass against five empty polls shows that the
    // rest of the wait went on outside this block.
    for (u32 k : r.o.keys) polls += k == 0x3E14u;
    EXPECT_EQ(polls, 1u) << "the first empty poll sees the acknowledge";
}

TEST_F(DazeDudePad, DataPhaseSendsTheTransmitBufferByModeAndEnable) {
    struct Case {
        const char* what;
        bool buffer;
        u8 enable;
        u32 mode;
        std::vector<u8> sent;
    };
    // The buffer holds the enable byte and then 0x40, 0x00, 0x81, 0xFF. Mode 0 turns each nonzero
    // byte into 1, and 0x40 proves that this tests the whole byte, since neither its top nor its
    // bottom bit is set. A zero enable byte or a missing buffer sends zeros in either mode.
    const Case cases[] = {
        {"mode 1: as they are", true, 1, 1, {0x40, 0x00, 0x81, 0xFF}},
        {"mode 0: flags", true, 1, 0, {0x01, 0x00, 0x01, 0x01}},
        {"enable 0, mode 1", true, 0, 1, {0, 0, 0, 0}},
        {"enable 0, mode 0", true, 0, 0, {0, 0, 0, 0}},
        {"no buffer, mode 1", false, 1, 1, {0, 0, 0, 0}},
        {"no buffer, mode 0", false, 1, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = read_port(0, pad(0x42, {1, 2, 3, 4}), [&] {
            if (c.buffer) poke(k_tx_ptrs, k_tx);
            psx_host_write_byte(k_tx, c.enable);
            for (u32 i = 0; i < 4; ++i) psx_host_write_byte(k_tx + 1 + i, std::vector<u8>{0x40, 0x00, 0x81, 0xFF}[i]);
            poke(k_tx_mode, c.mode);
        });
        // Skips the three header bytes, which do not come from the transmit buffer.
        EXPECT_EQ(std::vector<u8>(r.line.sent.begin() + 3, r.line.sent.end()), c.sent);
        EXPECT_EQ(r.bytes(k_rx, 6), (std::vector<u8>{0, 0x42, 1, 2, 3, 4}));
    }
}

// ---------------- SIO0 release and set-up ----------------

TEST_F(DazeDudePad, ReleasePulsesTheSelectLineOnlyWhenAsked) {
    struct Case {
        u32 pulse, port;
        std::vector<u32> ctrl;
    };
    // Any nonzero pulse value counts as a request, hence the 5. Port 1 then stores 0x2002, waits
    // once and stores 0; without a request there is the single store of 0 and no delay.
    for (const Case& c : {Case{0, 0, {0}}, Case{0, 1, {0}}, Case{1, 0, {2, 0}}, Case{5, 1, {0x2002, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.pulse << " " << c.port);
        const Scene r = both(0x3748, [&] {
            poke(k_buf_ptrs + 4 * c.port, k_rx);
            poke(k_select_pulse, c.pulse);
            cpu.gpr[4] = c.port;
        });
        EXPECT_EQ(r.byte(k_rx), 0xFFu);
        EXPECT_EQ(r.ctrl(), c.ctrl);
        EXPECT_EQ(r.line.sent.size(), 0u);
        EXPECT_EQ(r.o.cpu.pc, k_ra);
        EXPECT_EQ(r.o.cpu.gpr[29], start_state.gpr[29]);
        size_t delays = 0;
        for (u32 k : r.o.keys) delays += k == 0x2B20u;
        EXPECT_EQ(delays, c.pulse ? 1u : 0u);
    }
}

TEST_F(DazeDudePad, SetUpResetsTheInterfaceAndWalksTheSelectLine) {
    const Scene r = both(0x37C0, [&] { poke(k_flag_check_off, 9); });
    // Reset through the control register comes first, then baud and mode, since a reset would undo
    // values written before it. After that the select line is dropped, raised for port 0, raised
    // for port 1 and dropped again.
    const std::vector<std::pair<u32, u32>> w{{0x1F80104A, 0x40}, {0x1F80104E, 0x88}, {0x1F801048, 0x0D},
                                             {0x1F80104A, 0},    {0x1F80104A, 2},    {0x1F80104A, 0x2002},
                                             {0x1F80104A, 0}};
    EXPECT_EQ(r.line.writes, w);
    EXPECT_EQ(r.word(k_flag_check_off), 0u);
    EXPECT_EQ(r.o.cpu.pc, k_ra);
    EXPECT_EQ(r.o.cpu.gpr[16], start_state.gpr[16]);
    size_t delays = 0;
    for (u32 k : r.o.keys) delays += k == 0x2B20u;
    EXPECT_EQ(delays, 3u);
    // Entered at 0x3808 alone: the write of 0x2002, then a transfer to 0x3810.
    fresh([&] { g_line = Line{}; cpu.gpr[16] = 0x1F800000u; });
    // The block stores relative to s0, which is why the preparation above loads it with the I/O
    // base. The last argument ends the run at 0x3810, so the block is checked apart from what
    // follows it.
    const Outcome one = run(true, 0x3808, 0x3810);
    EXPECT_EQ(one.keys, (std::vector<u32>{0x3808}));
    EXPECT_EQ(one.cpu.pc, 0x3810u);
    EXPECT_EQ(g_line.writes, (std::vector<std::pair<u32, u32>>{{0x1F80104A, 0x2002}}));
}

// ---------------- pad report ----------------

TEST_F(DazeDudePad, ReportConvertsDigitalPadsAndNegcons) {
    struct Case {
        const char* what;
        u8 status, id;
        std::vector<u8> data;  // bytes 2 on
        u32 port0;
    };
    // A pressed button is a 0 bit, and the first data byte becomes the high half: {0x12, 0x34}
    // gives 0x1234. For a NeGcon, bytes 5 and 6 count as pressed above 16 and clear bits 6 and 7,
    // so 17 in both gives 0xFF3F. With every button bit zero the bits 0xF838 are cleared, leaving
    // 0x07C7.
    const Case cases[] = {
        {"failed read", 0xFF, 0x41, {0x00, 0x00}, 0xFFFF},
        {"digital", 0, 0x41, {0xFE, 0xFF}, 0xFEFF},
        {"digital, both bytes", 0, 0x41, {0x12, 0x34}, 0x1234},
        {"analog pad", 0, 0x73, {0x00, 0x00, 0, 0, 0, 0}, 0xFFFF},
        {"other ID", 0, 0x12, {0x00, 0x00}, 0xFFFF},
        {"NeGcon released", 0, 0x23, {0xFF, 0xFF, 0, 0, 0, 0}, 0xFFFF},
        {"NeGcon byte 5 = 16", 0, 0x23, {0xFF, 0xFF, 0, 16, 16, 0}, 0xFFFF},
        {"NeGcon byte 5 = 17", 0, 0x23, {0xFF, 0xFF, 0, 17, 0, 0}, 0xFFBF},
        {"NeGcon byte 5 = 0x11", 0, 0x23, {0xFF, 0xFF, 0, 0x11, 0, 0}, 0xFFBF},
        {"NeGcon bytes 5, 6 pressed", 0, 0x23, {0xFF, 0xFF, 0, 0x11, 0xFF, 0}, 0xFF3F},
        {"NeGcon byte 6 = 17", 0, 0x23, {0xFF, 0xFF, 0, 0, 17, 0}, 0xFF7F},
        {"NeGcon all pressed", 0, 0x23, {0x00, 0x00, 0, 0, 0, 0}, 0x07C7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = both(0x45A4, [&] {
            poke(k_report_ptr, k_area);
            // A filler unlike any expected result, so a report that was never stored cannot pass.
            poke(k_area, 0x12345678u);
            buffer(k_buf0, c.status, c.id, c.data);
            buffer(k_buf1, 0xFF, 0x41, {0, 0});
        });
        EXPECT_EQ(r.half(k_area), c.port0);
        EXPECT_EQ(r.half(k_area + 2), 0xFFFFu) << "port 1 failed";
        // The return value holds both ports in one word, port 0 in the low half and port 1 in the
        // high half, just as the area reads back as a word.
        EXPECT_EQ(r.o.cpu.gpr[2], c.port0 | 0xFFFF0000u);
        EXPECT_EQ(r.o.cpu.pc, k_ra);
    }
    // Port 1 at +2, the memory order of the bytes.
    const Scene r = both(0x45A4, [&] {
        poke(k_report_ptr, k_area);
        buffer(k_buf0, 0, 0x41, {0xFE, 0xFF});
        buffer(k_buf1, 0, 0x23, {0xFF, 0xFF, 0, 17, 17, 0});
    });
    EXPECT_EQ(r.bytes(k_area, 4), (std::vector<u8>{0xFF, 0xFE, 0x3F, 0xFF}));
    EXPECT_EQ(r.o.cpu.gpr[2], 0xFF3FFEFFu);
    // Resumed at the return block alone.
    fresh([&] { cpu.gpr[31] = k_ra; });
    const Outcome ret = run(true, 0x447C);
    EXPECT_EQ(ret.keys, (std::vector<u32>{0x447C}));
    EXPECT_EQ(ret.cpu.pc, k_ra);
    EXPECT_EQ(ret.cycles, 2u);
}

// ---------------- vertical-blank service ----------------

class DazeDudePadService : public DazeDudePad {
protected:
    void SetUp() override {
        DazeDudePad::SetUp();
        // Standing in for the port read and the report leaves the service's own decisions to be
        // checked. It also means that a hardware store seen in these cases was made by the service
        // itself.
        log_at(0x3A4C, [](CPUState& c) { return Call{0x3A4C, c.gpr[4], 0, 0}; });
        log_at(0x45A4, [](CPUState&) { return Call{0x45A4, 0, 0, 0}; });
    }
    std::vector<u32> order(const Scene& s) const {
        std::vector<u32> v;
        for (const Call& c : s.calls) v.push_back(c.at);
        return v;
    }
};

TEST_F(DazeDudePadService, FlagsChooseTheReadsTheReportAndTheAcknowledge) {
    struct Case {
        const char* what;
        u32 polling, report, inhibit, ack;
        std::vector<u32> calls;
        bool acknowledged;
    };
    // The two decisions are independent. Reads depend on polling and the report on polling and an
    // area together, while the acknowledge needs its flag set and the inhibit clear. Polling can
    // therefore run in a pass that leaves the interrupt pending.
    const Case cases[] = {
        {"all clear", 0, 0, 0, 0, {}, false},
        {"polling, no report", 1, 0, 0, 0, {0x3A4C, 0x3A4C}, false},
        {"polling and report", 1, k_area, 0, 0, {0x3A4C, 0x3A4C, 0x45A4}, false},
        {"report without polling", 0, k_area, 0, 0, {}, false},
        {"acknowledge", 0, 0, 0, 1, {}, true},
        {"acknowledge inhibited", 1, k_area, 1, 1, {0x3A4C, 0x3A4C, 0x45A4}, false},
        {"inhibit alone", 0, 0, 1, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene r = both(0x3E6C, [&] {
            poke(k_polling, c.polling);
            poke(k_report_ptr, c.report);
            poke(k_ack_inhibit, c.inhibit);
            poke(k_vblank_ack, c.ack);
            // Bit 0 is the vertical blank and bit 7 the controller port. An acknowledge must clear
            // bit 0 alone, so the expected result is 0x80 and not 0.
            i_stat = 0x81;
        });
        EXPECT_EQ(order(r), c.calls);
        if (c.calls.size() >= 2) {
            EXPECT_EQ(r.calls[0].a, 0u) << "port 0 first";
            EXPECT_EQ(r.calls[1].a, 1u);
        }
        EXPECT_EQ(r.o.i_stat, c.acknowledged ? 0x80u : 0x81u);
        EXPECT_TRUE(r.line.writes.empty());
        EXPECT_EQ(r.o.cpu.pc, k_ra);
        EXPECT_EQ(r.o.cpu.gpr[29], start_state.gpr[29]);
        EXPECT_EQ(r.o.cpu.gpr[16], start_state.gpr[16]);
        EXPECT_EQ(r.o.cpu.gpr[17], start_state.gpr[17]);
        if (c.calls.empty() && !c.acknowledged) {
            EXPECT_TRUE(r.o.io.empty()) << "no hardware access";
        }
    }
}

TEST_F(DazeDudePadService, CardPartClearsFiveNotificationsThenSwitchesPortsOrAborts) {
    const std::vector<Call> clearings{{0x26E4, 0xF0000011u, 0x0004, 0}, {0x26E4, 0xF0000011u, 0x8000, 0},
                                      {0x26E4, 0xF0000011u, 0x0100, 0}, {0x26E4, 0xF0000011u, 0x0200, 0},
                                      {0x26E4, 0xF0000011u, 0x2000, 0}};
    for (u32 port : {0u, 1u}) {
        SCOPED_TRACE(port);
        // Nothing sent yet: the other port, idle, ends at the epilogue.
        const Scene sw = both(0x3E6C, [&] {
            poke(k_card_service, 1);
            poke(k_active_port, port);
            // One status byte for each port. Bit 0 set in both means that neither has a command
            // waiting, so the port switch has nothing to start.
            poke(k_card_status, 0x0101);
        });
        EXPECT_EQ(std::vector<Call>(sw.calls.begin(), sw.calls.begin() + 5), clearings);
        EXPECT_EQ(sw.calls.size(), 5u);
        EXPECT_EQ(sw.word(k_active_port), 1 - port);
        EXPECT_EQ(sw.o.cpu.pc, k_ra);
        EXPECT_TRUE(sw.line.writes.empty());
        EXPECT_EQ(sw.o.keys.back(), 0x3FDCu) << "the tail went back to the epilogue";

        // A command whose select byte went out: aborted with the timeout.
        const Scene ab = both(0x3E6C, [&] {
            poke(k_card_service, 1);
            poke(k_active_port, port);
            // This flag alone turns the pass from a port switch into an abort: a command still in
            // progress at the next vertical blank counts as timed out.
            poke(k_select_sent, 1);
            poke(k_step_state, 7);
            poke(k_flag_check_off, 1);
            poke(k_card_status, 0x0404);
            poke(k_lists + 8, k_card_record);  // the byte handler's record queued at priority 1
            poke(k_card_record, 0);
            i_mask = 0x85;
            i_stat = 0x80;
        });
        std::vector<Call> want = clearings;
        want.push_back({0xA0, 0xA9, 0, 0});
        want.push_back({0x2610, 0xF0000011u, 0x0100, 0});
        for (size_t i = 0; i < want.size() && i < ab.calls.size(); ++i) {
            EXPECT_EQ(ab.calls[i].at, want[i].at) << i;
            // For the kernel call just the address is compared here, because a0 and a1 are
            // whatever the registers held. Its number is checked separately below.
            if (want[i].at != 0xA0) {
                EXPECT_EQ(ab.calls[i], want[i]) << i;
            }
        }
        EXPECT_EQ(ab.calls.size(), want.size());
        EXPECT_EQ(ab.calls[5].a, 0xA9u) << "A(0xA9)";
        // The aborted port goes from 0x04 to 0x11. Bit 0 is set again, so the port can be given a
        // new command, and the other port's waiting 0x04 is left alone.
        EXPECT_EQ(ab.byte(k_card_status + port), 0x11u);
        EXPECT_EQ(ab.byte(k_card_status + (1 - port)), 0x04u);
        EXPECT_EQ(ab.word(k_notice_port), port);
        EXPECT_EQ(ab.word(k_active_port), port) << "the active port stays";
        EXPECT_EQ(ab.word(k_select_sent), 0u);
        EXPECT_EQ(ab.word(k_step_state), 0u);
        EXPECT_EQ(ab.word(k_flag_check_off), 0u);
        EXPECT_EQ(chain(ab, 1), std::vector<u32>{}) << "record 0xAEB0 unlinked";
        // Of 0x85 only bit 7 is taken away: the port's interrupt is masked and the other sources
        // stay enabled.
        EXPECT_EQ(ab.o.i_mask, 0x05u);
        EXPECT_EQ(ab.o.i_stat, 0u);
        EXPECT_EQ(ab.ctrl(), (std::vector<u32>{0, 0x40, 0}));
        EXPECT_EQ(ab.line.writes, (std::vector<std::pair<u32, u32>>{
                                      {0x1F80104A, 0}, {0x1F80104A, 0x40}, {0x1F80104E, 0x88}, {0x1F801048, 0x0D},
                                      {0x1F80104A, 0}}));
        EXPECT_EQ(ab.o.cpu.pc, k_ra);
        EXPECT_EQ(ab.o.cpu.gpr[29], start_state.gpr[29]);
    }
}

TEST_F(DazeDudePadService, TailStartsTheNewPortsWaitingCommandOrReturns) {
    struct Case {
        u32 old_port;
        u8 status;
        bool starts;
    };
    // Bit 0 of the status decides. 0x01, 0x11 and 0x21 have it set and start nothing, while 0x00,
    // 0x02 and 0x04 have it clear and start.
    const Case cases[] = {{0, 0x01, false}, {1, 0x11, false}, {0, 0x21, false},
                          {0, 0x00, true},  {1, 0x02, true},  {0, 0x04, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old_port << " " << std::hex << +c.status);
        // The service switches ports before it looks at the status, so the byte that matters
        // belongs to the other port than the one set as active.
        const u32 port = 1 - c.old_port;
        const Scene r = both(0x3E6C, [&] {
            poke(k_card_service, 1);
            poke(k_active_port, c.old_port);
            poke(k_card_status, 0x0101);
            psx_host_write_byte(k_card_status + port, c.status);
            poke(k_card_buffers, 0x8000A000u);
            poke(k_card_buffers + 4, 0x8000B000u);
            // Nonzero filler in every word the start should write, so that both a clearing and a
            // word left alone can be seen.
            for (u32 a : {k_bulk_count, k_bulk_checksum, k_bulk_cursor, k_bulk_status, k_bulk_flag, k_step_state,
                          k_failure_reported})
                poke(a, 0x99);
            // Record 0xAEB0 queued behind another record at priority 1.
            poke(k_lists + 8, 0xA400);
            poke(0xA400, k_card_record);
            poke(k_card_record, 0);
        });
        EXPECT_EQ(r.word(k_active_port), port);
        if (!c.starts) {
            EXPECT_EQ(r.o.cpu.pc, k_ra);
            EXPECT_EQ(r.word(k_bulk_count), 0x99u);
            EXPECT_EQ(r.word(k_step_state), 0x99u);
            EXPECT_EQ(r.word(k_failure_reported), 0x99u);
            EXPECT_EQ(chain(r, 1), (std::vector<u32>{0xA400, k_card_record}));
            continue;
        }
        ASSERT_EQ(r.calls.back().at, 0x3834u);
        EXPECT_EQ(r.calls.back().a, 1u) << "a0";
        // The tail jumps to the handler with its own frame already gone, so the handler returns
        // straight to the service's caller.
        EXPECT_EQ(r.calls.back().b, k_ra) << "ra: the service's caller";
        EXPECT_EQ(r.calls.back().c, start_state.gpr[29]) << "frame released";
        EXPECT_EQ(r.word(k_bulk_count), 0u);
        EXPECT_EQ(r.word(k_bulk_flag), 0u);
        // Each port has its own four checksum bytes, at 0x4C20 for port 0 and 0x4C24 for port 1.
        // The cursor and the status pointer below are chosen by port in the same way.
        EXPECT_EQ(r.word(k_bulk_checksum), 0x4C20u + 4 * port);
        EXPECT_EQ(r.word(k_bulk_cursor), port ? 0x8000B000u : 0x8000A000u);
        EXPECT_EQ(r.word(k_bulk_status), k_card_status + port);
        EXPECT_EQ(r.word(k_step_state), 0u);
        EXPECT_EQ(r.word(k_failure_reported), 0u);
        // The record began behind 0xA400 and ends in front of it. It is taken out before it is
        // queued again, because inserting a record that is still linked would tie the list into a
        // loop.
        EXPECT_EQ(chain(r, 1), (std::vector<u32>{k_card_record, 0xA400})) << "first, once";
        EXPECT_EQ(r.o.cpu.gpr[16], start_state.gpr[16]);
        EXPECT_EQ(r.o.cpu.gpr[17], start_state.gpr[17]);
    }
    // Resumed at 0x4078 alone: the frame released, the two words cleared, the jump.
    const Scene tail = both(0x4078, [&] {
        frame32();
        poke(k_step_state, 5);
        poke(k_failure_reported, 1);
    });
    EXPECT_EQ(tail.o.keys, (std::vector<u32>{0x4078}));
    EXPECT_EQ(tail.o.cycles, 16u);
    EXPECT_EQ(tail.word(k_step_state), 0u);
    EXPECT_EQ(tail.word(k_failure_reported), 0u);
    // frame32() ran inside the setup, so start_state already holds the lowered sp and the released
    // value is 32 above it.
    EXPECT_EQ(tail.calls.back(), (Call{0x3834, 1, k_ra, start_state.gpr[29] + 32}));
    EXPECT_EQ(tail.o.cpu.gpr[16], 0x50505050u);
    EXPECT_EQ(tail.o.cpu.gpr[17], 0x51515151u);
}

// ---------------- set-up, start and stop ----------------

TEST_F(DazeDudePad, SetUpByModeStartsTheServiceForTheTwoAcceptedModes) {
    for (u32 mode : {0x20000000u, 0x20000001u}) {
        SCOPED_TRACE(mode);
        const Scene r = both(0x44C8, [&] {
            cpu.gpr[4] = mode;
            cpu.gpr[5] = k_area;
            poke(k_tx_ptrs, 0x1234);
            // The start must add the vertical blank's bit 0 to the mask and keep bit 7, which
            // gives 0x81.
            i_mask = 0x0080;
        });
        EXPECT_EQ(r.o.cpu.gpr[2], 2u);
        EXPECT_EQ(r.o.cpu.pc, k_ra);
        EXPECT_EQ(r.o.cpu.gpr[29], start_state.gpr[29]);
        for (u32 reg : {16u, 17u, 18u}) EXPECT_EQ(r.o.cpu.gpr[reg], start_state.gpr[reg]);
        EXPECT_EQ(r.word(k_report_ptr), k_area);
        EXPECT_EQ(r.word(k_buf_ptrs), k_buf0);
        EXPECT_EQ(r.word(k_buf_ptrs + 4), k_buf1);
        EXPECT_EQ(r.bytes(k_buf0, 34), std::vector<u8>(34, 0));
        EXPECT_EQ(r.bytes(k_buf1, 34), std::vector<u8>(34, 0));
        EXPECT_EQ(r.byte(k_buf0 + 34), 0u) << "nothing past the buffer";
        EXPECT_EQ(r.word(k_tx_ptrs), 0u);
        EXPECT_EQ(r.word(k_polling), 1u);
        EXPECT_EQ(r.word(k_vblank_ack), 1u);
        // The kernel's own acknowledge is turned off as the driver's is turned on, so that just
        // one of them clears the vertical blank.
        EXPECT_EQ(r.word(k_kernel_ack), 0u);
        EXPECT_EQ(r.bytes(k_vblank_record, 16),
                  (std::vector<u8>{0, 0, 0, 0, 0x6C, 0x3E, 0, 0, 0x1C, 0x37, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(chain(r, 2), std::vector<u32>{k_vblank_record});
        EXPECT_EQ(r.o.i_mask, 0x0081u);
        // Bit 0 enables interrupts and bit 10 unmasks the hardware interrupt line. Both must be
        // set on return or the queued service would not run.
        EXPECT_EQ(r.o.cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
        EXPECT_EQ(r.calls, (std::vector<Call>{{0xA0, 0x3F, 0xBFC09C88u, k_area}, {0xA0, 0x3F, 0xBFC09B80u, 0xBFC09C70u}}));
        EXPECT_EQ(r.line.writes.size(), 7u) << "the SIO0 set-up";
    }
    // A rejected mode prints one message and returns 0, with the earlier report pointer, the
    // polling flag and the port untouched. 0x10000001 has a message of its own; the others share
    // one that is passed the mode.
    for (u32 mode : {0x10000001u, 0x1FFFFFFFu, 0x20000002u, 0u}) {
        SCOPED_TRACE(mode);
        const Scene r = both(0x44C8, [&] {
            cpu.gpr[4] = mode;
            cpu.gpr[5] = k_area;
            poke(k_report_ptr, 0x4444);
        });
        EXPECT_EQ(r.o.cpu.gpr[2], 0u);
        EXPECT_EQ(r.word(k_report_ptr), 0x4444u);
        EXPECT_EQ(r.word(k_polling), 0u);
        ASSERT_EQ(r.calls.size(), 1u);
        if (mode == 0x10000001u) {
            EXPECT_EQ(r.calls[0].b, 0xBFC09CB0u);
        } else {
            EXPECT_EQ(r.calls[0], (Call{0xA0, 0x3F, 0xBFC09CDCu, mode}));
        }
        EXPECT_TRUE(r.line.writes.empty());
    }
}

TEST_F(DazeDudePad, BufferSetUpClearsOnlyBuffersWithAnAddressAndAPositiveSize) {
    struct Case {
        u32 b0, s0, b1, s1;
        u32 cleared0, cleared1;
    };
    // The size is signed: 0xFFFFFFFB is -5 and clears nothing, as does 0. A zero address skips the
    // clearing whatever the size, yet both addresses are stored as given.
    const Case cases[] = {{0, 34, 0x9400, 34, 0, 34}, {0x9300, 34, 0x9400, 0xFFFFFFFBu, 34, 0},
                          {0x9300, 1, 0x9400, 0, 1, 0}, {0x9300, 3, 0, 5, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.b0 << " " << c.s0 << " " << c.b1 << " " << c.s1);
        const Scene r = both(0x40C4, [&] {
            for (u32 a = 0x9300; a < 0x9500; a += 4) poke(a, 0xAAAAAAAAu);
            cpu.gpr[4] = c.b0;
            cpu.gpr[5] = c.s0;
            cpu.gpr[6] = c.b1;
            cpu.gpr[7] = c.s1;
            poke(k_report_ptr, 7);
            poke(k_tx_ptrs, 8);
            poke(k_tx_ptrs + 4, 9);
        });
        EXPECT_EQ(r.o.cpu.gpr[2], 1u);
        EXPECT_EQ(r.word(k_buf_ptrs), c.b0);
        EXPECT_EQ(r.word(k_buf_ptrs + 4), c.b1);
        // Forty bytes reach past the largest size of 34, so the 0xAA filler behind each buffer is
        // checked too.
        for (u32 i = 0; i < 40; ++i) {
            EXPECT_EQ(r.byte(0x9300 + i), i < c.cleared0 ? 0u : 0xAAu) << i;
            EXPECT_EQ(r.byte(0x9400 + i), i < c.cleared1 ? 0u : 0xAAu) << i;
        }
        EXPECT_EQ(r.word(k_report_ptr), 0u);
        EXPECT_EQ(r.word(k_tx_ptrs), 0u);
        EXPECT_EQ(r.word(k_tx_ptrs + 4), 0u);
        EXPECT_EQ(r.word(k_polling), 1u);
        EXPECT_EQ(r.word(k_vblank_record + 4), 0x3E6Cu);
    }
    // One more byte to clear costs one more pass of the 4-cycle loop block.
    u64 cycles[2];
    // The two runs differ only in the size and the second buffer is skipped, so everything outside
    // the loop cancels out in the difference.
    for (u32 n : {1u, 2u}) {
        prepare([&] {
            cpu.gpr[4] = 0x9300;
            cpu.gpr[5] = n;
            cpu.gpr[6] = 0;
        });
        cycles[n - 1] = run(true, 0x40C4).cycles;
    }
    EXPECT_EQ(cycles[1] - cycles[0], 4u);
}

TEST_F(DazeDudePad, CardSideSetUpBuildsRecordsAndPatchesTheExceptionEntry) {
    // The setup flag is still 0 here and the call returns it. The second run starts with the flag
    // at 1 and gets 1 back, so a caller can tell whether the set-up had been done before.
    const Scene first = both(0x4278, [&] { cpu.gpr[4] = 7; });
    EXPECT_EQ(first.o.cpu.gpr[2], 0u);
    const Scene r = both(0x4278, [&] {
        cpu.gpr[4] = 7;
        poke(k_setup_flag, 1);
        poke(k_select_sent, 1);
        poke(k_active_port, 1);
    });
    EXPECT_EQ(r.o.cpu.gpr[2], 1u) << "the old set-up flag";
    EXPECT_EQ(r.word(k_setup_flag), 1u);
    EXPECT_EQ(r.word(k_polling), 7u);
    EXPECT_EQ(r.half(k_card_status), 0x0101u);
    EXPECT_EQ(r.word(k_select_sent), 0u);
    EXPECT_EQ(r.word(k_active_port), 0u);
    EXPECT_EQ(r.bytes(k_card_record, 16),
              (std::vector<u8>{0, 0, 0, 0, 0x34, 0x38, 0, 0, 0xD8, 0x36, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.word(k_vblank_record + 4), 0x3E6Cu);
    EXPECT_EQ(r.word(k_vblank_record + 8), 0x371Cu);
    const u8* rom = memory_get_bios_rom();
    // Sixteen bytes of code are copied from ROM offset 0x76F4 over RAM at 0x281C. The A(0x44) call
    // that follows flushes the instruction cache, without which the processor could go on running
    // the old instructions.
    EXPECT_EQ(r.bytes(0x281C, 16), std::vector<u8>(rom + 0x76F4, rom + 0x7704));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].a, 0x44u) << "A(0x44)";
    EXPECT_EQ(r.o.cpu.gpr[16], start_state.gpr[16]);
}

TEST_F(DazeDudePad, StartAndStopQueueTheRecordOnceAndHandTheAcknowledgeOver) {
    struct Case {
        u32 start, stop;
        bool acknowledges;
        u32 start_v0;
    };
    // Two pairs with the same queueing. The first start returns the kernel flag's old value, here
    // 0x6666, and clears a pending vertical blank; the second returns 1 and turns on the card
    // service.
    for (const Case& c : {Case{0x41B8, 0x4234, true, 0x6666}, Case{0x435C, 0x43DC, false, 1}}) {
        SCOPED_TRACE(c.start);
        auto setup = [&] {
            poke(k_vblank_record + 4, 0x3E6C);
            poke(k_lists + 16, 0xA500);  // another record already at priority 2
            poke(0xA500, 0);
            poke(k_kernel_ack, 0x6666);
            i_mask = 0x0080;
            // A pending vertical blank for the form that acknowledges it (the other would take
            // it as soon as it enables interrupts).
            i_stat = c.acknowledges ? 0x0001 : 0;
            cpu.cop0[PSX_COP0_SR] = 0x400;  // interrupts off on entry
        };
        const Scene once = both(c.start, setup);
        EXPECT_EQ(once.o.cpu.gpr[2], c.start_v0);
        EXPECT_EQ(once.o.i_mask, 0x0081u);
        EXPECT_EQ(once.o.i_stat, 0u);
        size_t stat_writes = 0;
        for (const auto& w : once.o.io) stat_writes += w.address == 0x1F801070u;
        EXPECT_EQ(stat_writes, c.acknowledges ? 1u : 0u) << "I_STAT written by the first form only";
        EXPECT_EQ(once.word(k_vblank_ack), 1u);
        EXPECT_EQ(once.word(k_kernel_ack), 0u);
        EXPECT_EQ(once.word(k_card_service), c.acknowledges ? 0u : 1u);
        EXPECT_EQ(once.o.cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
        EXPECT_EQ(chain(once, 2), (std::vector<u32>{k_vblank_record, 0xA500}));
        EXPECT_EQ(once.line.writes.size(), 7u) << "the SIO0 set-up first";
        // Started twice: still queued once, first.
        prepare(setup);
        // There is no preparation between the two starts, because the second has to meet the list
        // that the first one left. ra is set again since the first run has used it.
        run(true, c.start);
        cpu.gpr[31] = k_ra;
        const Outcome twice = run(true, c.start);
        Scene t2;
        t2.o = twice;
        // A start that queued the record without first removing it would link it to itself, and
        // chain() would return it eight times.
        EXPECT_EQ(chain(t2, 2), (std::vector<u32>{k_vblank_record, 0xA500}));
        // Then stopped.
        cpu.gpr[31] = k_ra;
        cpu.cop0[PSX_COP0_SR] = 0x400;
        Scene st;
        st.o = run(true, c.stop);
        // The first stop returns the address of the record it unlinked and the second returns 1,
        // so only the first one's result tells whether the record was found.
        EXPECT_EQ(st.o.cpu.gpr[2], c.acknowledges ? k_vblank_record : 1u);
        EXPECT_EQ(chain(st, 2), std::vector<u32>{0xA500});
        // Stopping gives the acknowledge back to the kernel, which would otherwise leave the
        // vertical blank pending. The interrupt stays enabled in the mask.
        EXPECT_EQ(st.word(k_kernel_ack), 1u);
        EXPECT_EQ(st.word(k_vblank_ack), 1u) << "not cleared";
        EXPECT_EQ(st.word(k_card_service), 0u);
        EXPECT_EQ(st.o.i_mask & 1u, 1u);
        EXPECT_EQ(st.o.cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
        EXPECT_EQ(st.o.cpu.pc, k_ra);
    }
    // The first stop when the record is not queued returns 0.
    const Scene none = both(0x4234, nullptr);
    EXPECT_EQ(none.o.cpu.gpr[2], 0u);
    // The acknowledge is handed back even when there was nothing to unlink.
    EXPECT_EQ(none.word(k_kernel_ack), 1u);
    // Resumed at 0x4414 alone: SYSCALL 2, ra from sp+20, 24 bytes released, 1.
    const Scene tail = both(0x4414, [&] {
        cpu.gpr[4] = 2;
        cpu.cop0[PSX_COP0_SR] = 0x400;
        poke(cpu.gpr[29] + 20, k_ra);
        // A wrong value on purpose: the routine can reach k_ra only by loading it from the stack
        // at sp+20.
        cpu.gpr[31] = 0x1234;
    });
    EXPECT_EQ(tail.o.keys, (std::vector<u32>{0x4414}));
    EXPECT_EQ(tail.o.cpu.gpr[2], 1u);
    EXPECT_EQ(tail.o.cpu.pc, k_ra);
    EXPECT_EQ(tail.o.cpu.gpr[29], start_state.gpr[29] + 24);
    EXPECT_EQ(tail.o.cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
}

TEST_F(DazeDudePad, SmallSettersSwapTheAcknowledgeFlagAndSetTheTransmitBuffers) {
    const Scene a = both(0x40A0, [&] {
        // The setter works as an exchange. It returns the old 5 and stores the 0 from a0, so a
        // caller can put the earlier setting back later.
        poke(k_vblank_ack, 5);
        cpu.gpr[4] = 0;
    });
    EXPECT_EQ(a.o.cpu.gpr[2], 5u);
    EXPECT_EQ(a.word(k_vblank_ack), 0u);
    const Scene b = both(0x40B0, [&] {
        cpu.gpr[4] = 0x9000;
        // The second buffer's address is taken from a2 and not a1. The old a1 is still in place
        // afterwards, and v0 is left holding the address of the pointer pair.
        cpu.gpr[6] = 0x9100;
    });
    EXPECT_EQ(b.word(k_tx_ptrs), 0x9000u);
    EXPECT_EQ(b.word(k_tx_ptrs + 4), 0x9100u);
    EXPECT_EQ(b.o.cpu.gpr[2], k_tx_ptrs);
    EXPECT_EQ(b.o.cpu.gpr[5], start_state.gpr[5]);
}

}  // namespace

}  // namespace dazedude_pad_driver_test
