// The pad library's first routines: the command setters, the timeout on root counter 2, the
// serial-port waits, the byte exchange and the port start, each run generated and interpreted
// on a scripted serial port and counter (test/scripted_pad_port.h), with every device access
// of the two runs compared in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/pad_library_words.h"
#include "generated/game/test/scripted_pad_port.h"
#include "generated/game/test/library_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"

namespace game_pad_library_test {

namespace {

using game_test::Snapshot;
using pad_test::Access;
using pad_test::k_never;
using pad_test::PadByte;
using pad_test::ScriptedPort;

// Guest addresses of the routines under test. The tests start them by address and pass arguments
// in the MIPS registers: gpr[4] and gpr[5] are a0 and a1, gpr[2] is v0, gpr[16] is s0 and gpr[29]
// is the stack pointer.
constexpr u32 k_port_start = 0x80025534u, k_exchange = 0x80025958u, k_header = 0x80025B7Cu;
constexpr u32 k_ack_wait = 0x80025DF8u, k_rx_wait = 0x80025E88u;
constexpr u32 k_arm = 0x80026808u, k_expired = 0x80026828u;
constexpr u32 k_start = pad_test::k_timeout_start, k_limit = pad_test::k_timeout_limit,
              k_mode_word = pad_test::k_timeout_mode;
constexpr u32 k_record = pad_test::k_pad_ports, k_reply = pad_test::k_reply_bufs, k_aux = pad_test::k_aux_bufs;
constexpr u32 k_phase = pad_test::k_port_phase, k_current = pad_test::k_current_port, k_group = pad_test::k_group_state;
constexpr u32 k_reply_hook = pad_test::k_reply_hook, k_done_hook = pad_test::k_command_done_hook;
// Device registers as they appear in the access log. The mode and target of root counter 2 lie 4
// and 8 bytes above its count, at 0x1F801124 and 0x1F801128, and are written out in the one test
// that needs them.
constexpr u32 k_data = 0x1F801040u, k_status = 0x1F801044u, k_mode = 0x1F801048u, k_control = 0x1F80104Au,
              k_baud = 0x1F80104Eu, k_count = 0x1F801120u;
namespace f = pad_test::pad_port;

// The mask drops the segment bits, so a 0x80xxxxxx address indexes the RAM copy. A device address
// would also be folded into RAM and give an unrelated byte; device traffic has to be checked
// through the log instead.
u8 byte_of(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }

// Adds the match as 0 or 1 for each access. The waits poll registers, so the number of reads of
// one address tells how many times a wait went round.
u32 count_of(const std::vector<Access>& log, char kind, u32 address) {
    u32 n = 0;
    for (const Access& x : log) n += x.kind == kind && x.address == address;
    return n;
}
// Keeps log order and repeated values, so a comparison with a literal list pins the number of
// writes and their sequence as well as the values.
std::vector<u32> writes_to(const std::vector<Access>& log, u32 address) {
    std::vector<u32> v;
    for (const Access& x : log)
        if (x.kind == 'w' && x.address == address) v.push_back(x.value);
    return v;
}
// Index in the log of the first access of this kind and address at or after `from`; the size if none.
size_t find(const std::vector<Access>& log, char kind, u32 address, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].kind == kind && log[i].address == address) return i;
    return log.size();
}

// Fixture for runs on the scripted port. Its tests describe a port and a starting state as two
// callbacks, hand them to both_ways and check the returned outcome against literal values.
// Comparing the two runs alone would not notice a mistake common to both.
class PadLibrary : public game_test::GameTest {
protected:
    // The base fixture is set up first and the scripted devices are put on the bus last. The bus
    // gets a pointer, so the device table must not be a local of this method.
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        devices_ = pad_test::scripted_devices();
        psx_bus_set_devices(&devices_);
    }
    // The port pointer is cleared here as well as at the end of a run, because a failed ASSERT
    // leaves a test body early while g_port still points at a local ScriptedPort of that body.
    void TearDown() override {
        pad_test::g_port = nullptr;
        GameTest::TearDown();
    }

    // What a test looks at after both_ways: the RAM and registers, the port with its log and sent
    // bytes, and the interrupt status as the routine left it. All three come from the generated
    // run.
    struct Outcome {
        Snapshot run;
        ScriptedPort port;
        u32 irq_status;
    };
    // The routine at `start` run both ways, each on a port the script sets up afresh; the runs
    // must agree on everything the kit compares, on every device access and on the interrupt status.
    Outcome both_ways(u32 start, const std::function<void(ScriptedPort&)>& script, const std::function<void()>& setup) {
        // Both callbacks run once per way, so whatever they capture and consume, such as a list of
        // answers, has to be refilled inside them. Otherwise the second run starts from what the
        // first one left and the comparison fails.
        ScriptedPort port[2];
        Snapshot o[2];
        u32 irq[2];
        for (int way = 0; way < 2; ++way) {
            // The port is scripted before it is made current, and it is current before fresh and
            // run execute, so every device access of this way reaches its own port and log.
            script(port[way]);
            pad_test::g_port = &port[way];
            fresh([&] {
                // The buffer pointers are written ahead of the caller's setup, which may therefore
                // override them. Received bytes are stored through reply_buf, and the opening
                // address byte shows up behind aux_buf.
                psx_write_word(k_record + f::reply_buf, k_reply);
                psx_write_word(k_record + f::aux_buf, k_aux);
                if (setup) setup();
            });
            o[way] = run(way == 0, start);
            // The interrupt status is a global, so it is copied before the next round prepares the
            // machine again.
            irq[way] = i_stat;
        }
        expect_same(o[0], o[1]);
        // The whole access lists are compared, order included. A routine that ends with the right
        // memory but polls once more, or writes the control register before the data register,
        // still fails, and both logs are printed for it.
        EXPECT_EQ(port[0].log, port[1].log) << "generated:\n"
                                            << pad_test::describe(port[0].log) << "interpreted:\n"
                                            << pad_test::describe(port[1].log);
        EXPECT_EQ(irq[0], irq[1]);
        pad_test::g_port = nullptr;
        // The first run is enough as the result since the second was just compared with it. The
        // checks above are non-fatal, so an outcome is returned even when the runs differ.
        return {o[0], port[0], irq[0]};
    }
};

// ---- Command setters ----

TEST_F(PadLibrary, CommandSettersArmTheirCommandInTheRecord) {
    // One row per setter: its address, the command byte it stores, and whether it takes a
    // parameter from a1. The two rows with false, 0x45 and 0x4B, need the armed parameter cleared
    // away.
    struct Case {
        u32 entry;
        u8 command;
        bool parameter;
    } const cases[] = {
        {0x80026760u, 0x43, true}, {0x80026780u, 0x45, false}, {0x80026794u, 0x4C, true},
        {0x800267B4u, 0x46, true}, {0x800267D4u, 0x47, true},  {0x800267F4u, 0x4B, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.entry);
        // a one-parameter command armed before: the no-parameter forms clear its pointer and count
        const Outcome r = both_ways(k.entry, [](ScriptedPort&) {}, [&] {
            cpu.gpr[4] = k_record;
            // Wider than a byte on purpose. The setters with a parameter must store 0xFF, while
            // the others leave the 0x77 written below in place and drop just the pointer and the
            // count.
            cpu.gpr[5] = 0x1FF;
            psx_write_word(k_record + f::param_ptr, k_record + f::param_bytes);
            psx_write_byte(k_record + f::param_bytes, 0x77);
            psx_write_byte(k_record + f::param_count, 1);
            psx_write_byte(k_record + f::command, 0x43);
        });
        const Snapshot& o = r.run;
        EXPECT_EQ(byte_of(o, k_record + f::command), k.command);
        EXPECT_EQ(word(o, k_record + f::param_ptr), k.parameter ? k_record + f::param_bytes : 0u);
        EXPECT_EQ(byte_of(o, k_record + f::param_count), k.parameter ? 1u : 0u);
        EXPECT_EQ(byte_of(o, k_record + f::param_bytes), k.parameter ? 0xFFu : 0x77u) << "the low byte of a1";
        // The result differs by kind: 1 from the setters with a parameter, while the others leave
        // the command byte itself in v0, for example 0x45.
        EXPECT_EQ(o.cpu.gpr[2], k.parameter ? 1u : k.command);
        EXPECT_TRUE(r.port.log.empty());
    }
}

// ---- Timeout ----

TEST_F(PadLibrary, ArmingLatchesTheCountAndTheLimit) {
    // A single scripted count is enough, because arming reads the counter once. That count is the
    // start value stored for the later test and is also returned, and the limit is taken unchanged
    // from a0.
    const Outcome r = both_ways(k_arm, [](ScriptedPort& p) { p.counts = {0x1234}; }, [&] { cpu.gpr[4] = 0x1AE; });
    EXPECT_EQ(r.run.cpu.gpr[2], 0x1234u);
    EXPECT_EQ(word(r.run, k_start), 0x1234u);
    EXPECT_EQ(word(r.run, k_limit), 0x1AEu);
    EXPECT_EQ(r.port.log, (std::vector<Access>{{'r', k_count, 0x1234}})) << "one count read, no mode or target";
}

TEST_F(PadLibrary, TimeoutCountsOneRestartAndUnitsOfEightCycles) {
    // Elapsed time is now minus start. If now is below start, one restart is added first: the
    // target, or 0x10000 when the target is 0. At the system clock the difference is then divided
    // by 8, and with mode 0x200 it is used as it is. The timeout has expired when the result
    // reaches the limit, so an equal value counts.
    struct Case {
        const char* what;
        u16 start, now, mode, target;
        int32_t limit;
        u32 expired, adjusted;
    } const cases[] = {
        {"restart without a target, system clock: 0x20 >> 3 = 4", 0xFFF0, 0x0010, 0, 0, 4, 1, 0x10010},
        {"the same, one unit short", 0xFFF0, 0x0010, 0, 0, 5, 0, 0x10010},
        {"restart at the target, clock / 8: 50 + 1000 - 100 = 950", 100, 50, 0x200, 1000, 950, 1, 1050},
        {"the same, one unit short", 100, 50, 0x200, 1000, 951, 0, 1050},
        {"limit 0: at once", 0x500, 0x500, 0, 0, 0, 1, 0x500},
        {"7 cycles are 0 units", 0x100, 0x107, 0, 0, 1, 0, 0x107},
        {"8 cycles are one", 0x100, 0x108, 0, 0, 1, 1, 0x108},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_expired, [&](ScriptedPort& p) {
            // The present count, the mode and the target come from the port, while the start and
            // the limit are library words in RAM, written in the setup below. A test of the
            // timeout thus brings both halves together.
            p.counts = {k.now};
            p.mode = k.mode;
            p.target = k.target;
        }, [&] {
            psx_write_word(k_start, k.start);
            psx_write_word(k_limit, static_cast<u32>(k.limit));
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.expired);
        EXPECT_EQ(r.run.cpu.gpr[3], static_cast<u32>(k.limit)) << "v1: the limit";
        // In the first row 0x10 lies below 0xFFF0, so a0 becomes 0x10 + 0x10000 = 0x10010; the
        // difference is 0x20 cycles, or 4 units. Without a restart a0 is the plain count, as with
        // 0x107.
        EXPECT_EQ(r.run.cpu.gpr[4], k.adjusted) << "a0: the count adjusted for the restart";
        EXPECT_EQ(count_of(r.port.log, 'r', 0x1F801128u), k.now < k.start ? 1u : 0u) << "the target read only after a restart";
        // The second address is the counter's mode. On this hardware a write to the mode sets the
        // count back to zero, which would spoil a measurement in progress, so the test must leave
        // both registers alone.
        EXPECT_EQ(count_of(r.port.log, 'w', k_count) + count_of(r.port.log, 'w', 0x1F801124u), 0u) << "nothing written";
    }
}

// ---- Serial-port waits ----

// A timeout that has not run out: armed at 0 with a long limit, the counter at clock / 8.
void long_timeout(ScriptedPort& p) { p.mode = 0x200; }
void arm_long() {
    psx_write_word(k_start, 0);
    psx_write_word(k_limit, 10000);
}

TEST_F(PadLibrary, AcknowledgeWaitEndsWithTheLineOrTheTimeout) {
    // The line is looked at before the timeout: with the line already low there is no count read
    // at all, and three high readings cost three timeout tests. The result is 1 when the line
    // ended the wait and 0 when the timeout did.
    struct Case {
        const char* what;
        u32 line_high;   // status reads with the acknowledge input high
        int32_t limit;
        u32 v0, timeout_tests;
        bool control_written;
    } const cases[] = {
        {"the line already low: no timeout test", 0, 10000, 1, 0, true},
        {"the line drops after three tests", 3, 10000, 1, 3, true},
        {"the timeout already out: one test, the control untouched", 1000, 0, 0, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_ack_wait, [&](ScriptedPort& p) {
            long_timeout(p);
            p.ack_input = k.line_high;
            p.control = 0x1003;
        }, [&] {
            arm_long();
            // Replaces the limit that arm_long has just written, so it must come after it. A limit
            // of 0 has expired at the first test whatever the counter says.
            psx_write_word(k_limit, static_cast<u32>(k.limit));
            i_stat = 0x81;
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        // The status starts as 0x81, with bit 7 for the controller and bit 0 for the vertical
        // blank. Bit 7 is cleared in all three rows, the timeout row too, although that row leaves
        // the control register unwritten.
        EXPECT_EQ(r.irq_status, 0x01u) << "the controller interrupt acknowledged, the vertical blank kept";
        EXPECT_EQ(count_of(r.port.log, 'r', k_count), k.timeout_tests);
        EXPECT_EQ(writes_to(r.port.log, k_control), k.control_written ? std::vector<u32>{0x1013} : std::vector<u32>{})
            << "bit 4 set, the other control bits kept";
        // The stack pointer each run starts with. Finding it unchanged shows that the routine
        // released its frame on the path taken.
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(PadLibrary, ReceivedByteWaitSpinsOnTheStatus) {
    // With delay 0 the first status read already succeeds, hence delay + 1 reads. There are no
    // count reads in the log, so this wait has no timeout: a byte that does not arrive would keep
    // it spinning.
    for (const u32 delay : {0u, 5u}) {
        SCOPED_TRACE(delay);
        const Outcome r = both_ways(k_rx_wait, [&](ScriptedPort& p) {
            p.rx_pending = true;
            p.rx_wait = delay;
        }, nullptr);
        // The result is the status bit that ended the wait, bit 1 in place, and not a plain 1.
        EXPECT_EQ(r.run.cpu.gpr[2], 2u);
        EXPECT_EQ(count_of(r.port.log, 'r', k_status), delay + 1);
        EXPECT_EQ(r.port.log.size(), delay + 1) << "nothing else read or written";
    }
}

// ---- Byte exchange ----

TEST_F(PadLibrary, OpeningSendsTheAddressByteAfterTheSettleTime) {
    // The second argument -2 asks for the opening of an exchange. This form stores no answer and
    // waits for no acknowledge. It resets the record's counters and sends the address byte 0x01
    // once the running timeout is out.
    const Outcome r = both_ways(k_exchange, [](ScriptedPort& p) {
        p.mode = 0x200;
        p.rx_pending = true;  // the answer left from the last exchange
        p.rx_byte = 0x5A;
        p.tx_wait = 2;
    }, [&] {
        cpu.gpr[4] = k_record;
        cpu.gpr[5] = static_cast<u32>(-2);
        // In a full cycle the port start arms this timeout and leaves it running. Here its two
        // words are written by hand: start 0, limit 3, with one unit per count.
        psx_write_word(k_start, 0);
        psx_write_word(k_limit, 3);
        psx_write_byte(k_record + f::rx_count, 7);
    });
    const Snapshot& o = r.run;
    EXPECT_EQ(o.cpu.gpr[2], 0x5Au) << "the stale byte";
    EXPECT_EQ(byte_of(o, k_aux), 0x01u);
    // 0xFF serves as -1: the answer to the address byte is dropped by the header routine, which
    // raises the count to 0, so the identification is the first byte stored in the reply buffer.
    EXPECT_EQ(byte_of(o, k_record + f::rx_count), 0xFFu);
    EXPECT_EQ(byte_of(o, k_record + f::tx_index), 1u);
    EXPECT_EQ(r.port.sent, std::vector<u8>{0x01});
    const std::vector<Access>& log = r.port.log;
    // counts 0, 1, 2 are within the 3 units, 3 ends the settle time: then the byte goes out
    EXPECT_EQ(count_of(log, 'r', k_count), 4u);
    const size_t sent = find(log, 'w', k_data);
    ASSERT_LT(sent, log.size());
    EXPECT_EQ(find(log, 'r', k_count, sent), log.size()) << "sent only after the timeout answered";
    EXPECT_EQ(count_of(log, 'r', k_status), 3u) << "ready to send after two status reads";
    EXPECT_EQ(word(o, k_limit), 3u) << "no new timeout armed";
}

TEST_F(PadLibrary, DataByteRateAndAcknowledge) {
    // The rate follows the first reply byte and the number of answers so far. With identification
    // 0x80 and rx_count 9 it is 0x22, and with 8 it is still 0x88. The value is a clock divider,
    // so 0x22, a quarter of 0x88, is four times as fast.
    struct Case {
        const char* what;
        u8 id;
        u8 rx_count;
        u32 rate;
    } const cases[] = {
        {"identification 0x80, tenth answer not yet", 0x80, 8, 0x88},
        {"identification 0x80, from the tenth answer on", 0x80, 9, 0x22},
        {"identification 0x41", 0x41, 9, 0x88},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_exchange, [](ScriptedPort& p) {
            p.mode = 0x200;
            // A count that is easy to recognise. It must turn up in the start word, which proves
            // that the exchange armed its own timeout of 0x1AE units for the acknowledge.
            p.count = 0x321;
            p.rx_pending = true;
            p.rx_wait = 2;
            p.rx_byte = 0x3C;
            p.ack_after_read = 3;
            p.control = 0x1003;
        }, [&] {
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = 0x142;  // only the low byte is sent
            psx_write_byte(k_reply, k.id);
            psx_write_byte(k_record + f::rx_count, k.rx_count);
            psx_write_byte(k_record + f::tx_index, 4);
        });
        const Snapshot& o = r.run;
        EXPECT_EQ(o.cpu.gpr[2], 0x3Cu);
        // The answer is stored at the old rx_count and the count is raised afterwards. The byte
        // sent is a new one, so the answer read in an exchange belongs to the byte sent in the
        // exchange before it.
        EXPECT_EQ(byte_of(o, k_reply + k.rx_count), 0x3Cu);
        EXPECT_EQ(byte_of(o, k_record + f::rx_count), k.rx_count + 1u);
        EXPECT_EQ(byte_of(o, k_record + f::tx_index), 5u);
        EXPECT_EQ(r.port.sent, std::vector<u8>{0x42});
        EXPECT_EQ(writes_to(r.port.log, k_baud), std::vector<u32>{k.rate});
        EXPECT_EQ(word(o, k_limit), 0x1AEu);
        EXPECT_EQ(word(o, k_start), 0x321u);
        EXPECT_EQ(word(o, k_mode_word), 0x200u);
        const bool fast = k.rate == 0x22;
        EXPECT_EQ(r.irq_status & 0x80u, fast ? 0u : 0x80u) << "cleared right after sending only at the fast rate";
        // At the slow rate the interrupt stays pending and the control register is not written.
        // The acknowledge wait that follows a step clears both. At the fast rate the exchange does
        // it itself.
        EXPECT_EQ(writes_to(r.port.log, k_control), fast ? std::vector<u32>{0x1013} : std::vector<u32>{});
        if (fast) {
            // The data write has to come first: the new byte goes out before the previous byte's
            // interrupt is cleared.
            EXPECT_LT(find(r.port.log, 'w', k_data), find(r.port.log, 'w', k_control));
        }
    }
}

TEST_F(PadLibrary, NoAcknowledgeSendsAndStoresNothing) {
    // The same silence has two results: -20 from the data exchange and -2 from the header routine.
    // Callers can tell by it where the exchange broke off.
    struct Case {
        u32 entry;
        u32 v0;
    } const cases[] = {{k_exchange, static_cast<u32>(-20)}, {k_header, static_cast<u32>(-2)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.entry);
        const Outcome r = both_ways(k.entry, [](ScriptedPort& p) {
            p.mode = 0x200;
            // Large steps keep the waits short. With 50 units per read, the 430 units of the data
            // exchange are out at the ninth test (450) and the 400 of the header routine at the
            // eighth.
            p.count_step = 50;
            p.rx_pending = true;
            p.rx_byte = 0x73;
            p.ack_after_read = k_never;
        }, [&] {
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = 0x42;
            psx_write_byte(k_record + f::rx_count, 2);
            psx_write_byte(k_record + f::tx_index, 3);
        });
        const Snapshot& o = r.run;
        EXPECT_EQ(o.cpu.gpr[2], k.v0);
        // The acknowledge of the previous byte is awaited before anything is read or sent. On
        // failure the byte 0x73 is not stored and both counters keep their values, so the record
        // still describes the last complete step.
        EXPECT_TRUE(r.port.sent.empty());
        EXPECT_EQ(byte_of(o, k_reply + 2), 0u);
        EXPECT_EQ(byte_of(o, k_record + f::rx_count), 2u);
        EXPECT_EQ(byte_of(o, k_record + f::tx_index), 3u);
        EXPECT_EQ(writes_to(r.port.log, k_baud), std::vector<u32>{0x88}) << "the rate is written before the wait";
        // Register n starts as 0x00100000 + 0x100 * n, and s0 is register 16. The routines must
        // save and restore it, and the failure path has to do so too.
        EXPECT_EQ(o.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(PadLibrary, HeaderByteDropsTheAddressAnswerAndSwitchesTheRate) {
    // Two decisions are told apart here. The fast rate needs 0x80 as the first stored answer, that
    // is with rx_count 0. Clearing the interrupt after sending needs the answer 0x80 in phase 3
    // and works with rx_count 1 as well, where the rate stays 0x88.
    struct Case {
        const char* what;
        u8 rx_count;
        u8 answer;
        u32 phase;
        u32 rate;
        bool stored, cleared;
    } const cases[] = {
        {"the answer to the address byte: dropped, rx_count wraps", 0xFF, 0x41, 2, 0x88, false, false},
        {"identification 0x80: fast at once", 0, 0x80, 2, 0x22, true, false},
        {"identification 0x80 in the step after the command byte: cleared after sending", 0, 0x80, 3, 0x22, true, true},
        {"0x80 later in the step after the command byte", 1, 0x80, 3, 0x88, true, true},
        {"identification 0x41", 0, 0x41, 3, 0x88, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_header, [&](ScriptedPort& p) {
            p.mode = 0x200;
            p.rx_pending = true;
            p.rx_byte = k.answer;
            p.ack_after_read = 1;
            p.control = 0x1003;
        }, [&] {
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = 0x42;
            psx_write_byte(k_record + f::rx_count, k.rx_count);
            psx_write_byte(k_record + f::ctrl_type, 8);  // no pause
            psx_write_word(k_phase, k.phase);
        });
        const Snapshot& o = r.run;
        EXPECT_EQ(o.cpu.gpr[2], k.answer);
        // The cast makes the expected value wrap like the record's byte: 0xFF + 1 gives 0, where
        // the plain sum would be 256.
        EXPECT_EQ(byte_of(o, k_record + f::rx_count), static_cast<u8>(k.rx_count + 1));
        // For the dropped answer this looks at offset 0xFF of the reply buffer, where a store by
        // the unwrapped count would have landed.
        EXPECT_EQ(byte_of(o, k_reply + (k.rx_count & 0xFF)), k.stored ? k.answer : 0u);
        EXPECT_EQ(writes_to(r.port.log, k_baud), std::vector<u32>{k.rate});
        EXPECT_EQ(r.port.sent, std::vector<u8>{0x42});
        EXPECT_EQ(word(o, k_limit), 400u);
        EXPECT_EQ(r.irq_status & 0x80u, k.cleared ? 0u : 0x80u);
        EXPECT_EQ(writes_to(r.port.log, k_control).size(), k.cleared ? 1u : 0u);
    }
}

TEST_F(PadLibrary, HeaderBytePausesBeforeTheCommandByteSuccessor) {
    for (const u8 type : {u8{4}, u8{8}}) {
        SCOPED_TRACE(static_cast<int>(type));
        const Outcome r = both_ways(k_header, [](ScriptedPort& p) {
            p.mode = 0x200;
            p.rx_pending = true;
            p.rx_byte = 0x41;
            // The acknowledge is there from the start, so its wait costs no count read. The exact
            // number of reads below depends on that.
            p.ack_after_read = 0;
        }, [&] {
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = 0x00;
            psx_write_byte(k_record + f::ctrl_type, type);
            psx_write_word(k_phase, 2);
        });
        const bool pause = type != 8;
        // The limit word keeps whatever was armed last: 60 when the pause came after the
        // acknowledge wait, 400 when type 8 skipped it.
        EXPECT_EQ(word(r.run, k_limit), pause ? 60u : 400u);
        // arming 400, then (pausing) arming 60 and testing until 60 units have passed
        EXPECT_EQ(count_of(r.port.log, 'r', k_count), pause ? 1u + 1u + 60u : 1u);
        EXPECT_EQ(r.port.sent, std::vector<u8>{0x00});
    }
}

TEST_F(PadLibrary, HeaderByteAcknowledgeWaitCountsTheCounterRestart) {
    // armed at 0xFFF0, then the counter reads 0x180: 0x180 + 0x10000 - 0xFFF0 = 400 units with no
    // target (the limit: no acknowledge); 0x180 + 0xFFF4 - 0xFFF0 = 388 with the target 0xFFF4
    struct Case {
        u16 target;
        u32 v0;
    } const cases[] = {{0, static_cast<u32>(-2)}, {0xFFF4, 0x41}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        const Outcome r = both_ways(k_header, [&](ScriptedPort& p) {
            p.mode = 0x200;
            p.target = k.target;
            // The first count is taken by the arming, the rest by the timeout tests. Once the list
            // is used up the counter stands still at 0x180, so the elapsed time stays at 388 or
            // 400 however long the wait polls.
            p.counts = {0xFFF0, 0x180, 0x180};
            p.count = 0x180;
            p.count_step = 0;
            p.rx_pending = true;
            p.rx_byte = 0x41;
            p.ack_after_read = 2;
        }, [&] {
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = 0x42;
            psx_write_byte(k_record + f::ctrl_type, 8);
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        // With 400 units the wait gives up at its first test and nothing is sent. With 388 it goes
        // on until the acknowledge arrives and sends its byte.
        EXPECT_EQ(r.port.sent.size(), k.target ? 1u : 0u);
    }
}

// ---- Port start ----

constexpr u32 k_reply_fn = 0x80100000u, k_done_fn = 0x80100100u, k_slots = 0x80120000u;

// Adds recording hooks to the scripted port. Each call is noted as a letter, r for the reply hook
// and d for the done hook, together with its a0, so that order and arguments can be compared in
// one list.
class PadPortStart : public PadLibrary {
protected:
    void SetUp() override {
        PadLibrary::SetUp();
        stand_in(k_reply_fn, [this](CPUState& c) { hooked_.push_back({'r', c.gpr[4]}); });
        stand_in(k_done_fn, [this](CPUState& c) { hooked_.push_back({'d', c.gpr[4]}); });
    }
    struct Hooked {
        char which;
        u32 record;
        bool operator==(const Hooked&) const = default;
    };
    // The port start both ways from a record and library words the case sets up.
    Outcome start(const std::function<void(ScriptedPort&)>& script, const std::function<void()>& setup) {
        // The hooks append to one list, so it is split by run. The second setup call moves the
        // first run's list to seen[0], and what is left after both_ways belongs to the second run.
        std::vector<Hooked> seen[2];
        int way = 0;
        const Outcome r = both_ways(k_port_start, [&](ScriptedPort& p) {
            p.mode = 0x200;
            // The counter moves 0x20 units per read, so the timeouts inside the port start finish
            // after a few polls.
            p.count_step = 0x20;
            if (script) script(p);
        }, [&] {
            if (way > 0) seen[way - 1] = hooked_;
            hooked_.clear();
            ++way;
            cpu.gpr[4] = k_record;
            psx_write_word(k_reply_hook, k_reply_fn);
            psx_write_word(k_done_hook, k_done_fn);
            psx_write_word(k_record + f::slot_group, k_slots);
            // -1 means no reply is pending for a port. Both ports start that way, and since the
            // case's own setup runs last it can raise one of them.
            psx_write_word(k_group, static_cast<u32>(-1));
            psx_write_word(k_group + 4, static_cast<u32>(-1));
            if (setup) setup();
        });
        seen[1] = hooked_;
        EXPECT_EQ(seen[0], seen[1]) << "the same hook calls both ways";
        hooked_ = seen[0];
        return r;
    }
    std::vector<Hooked> hooked_;
};

TEST_F(PadPortStart, PendingRepliesGoToTheHooksHighestSlotFirst) {
    // The pending word holds a highest index, not a count of slots. With 2 the reply hook gets
    // slot 1 at k_slots + 0xF0, then slot 0, then the record itself, and the done hook follows.
    // With 0 only the record's own two calls remain, and with -1 there are none.
    struct Case {
        int32_t pending;
        std::vector<Hooked> calls;
    } const cases[] = {
        {2, {{'r', k_slots + 0xF0}, {'r', k_slots}, {'r', k_record}, {'d', k_record}}},
        {0, {{'r', k_record}, {'d', k_record}}},
        {-1, {}},
    };
    for (const Case& k : cases) {
        for (const u32 port : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "pending " << k.pending << ", port " << port);
            const Outcome r = start(nullptr, [&] {
                psx_write_word(k_current, port);
                psx_write_word(k_group + 4 * port, static_cast<u32>(k.pending));
                psx_write_word(k_group + 4 * (1 - port), 5);  // the other port's is not touched
            });
            EXPECT_EQ(hooked_, k.calls);
            // The word goes back to -1 once the hooks have been called, so the same replies are
            // not delivered again by the next start.
            EXPECT_EQ(word(r.run, k_group + 4 * port), 0xFFFFFFFFu);
            EXPECT_EQ(word(r.run, k_group + 4 * (1 - port)), 5u);
            EXPECT_EQ(r.run.cpu.gpr[2], 1u);
            // 0x40 resets the port and 0x00 ends the reset; the third write selects the pad. Port
            // 1 differs from port 0 by bit 13 alone: 0x1003 against 0x3003.
            EXPECT_EQ(writes_to(r.port.log, k_control),
                      (std::vector<u32>{0x40, 0x00, port ? 0x3003u : 0x1003u}));
            EXPECT_EQ(writes_to(r.port.log, k_mode), std::vector<u32>{0x0D});
            EXPECT_EQ(writes_to(r.port.log, k_baud), std::vector<u32>{0x88});
            // Starting a port sends nothing in the normal case. The first byte is left to the
            // opening exchange.
            EXPECT_TRUE(r.port.sent.empty());
        }
    }
}

TEST_F(PadPortStart, SettleTimeAndTheKeptConfiguration) {
    // The settle time depends on the type alone: 0x50 units for type 8, 0x91 for the others
    // listed. The refusal needs both conditions, since a kept configuration without a command and
    // a command without a kept configuration both give 1.
    struct Case {
        const char* what;
        u8 type, keep, command;
        u32 settle, v0;
    } const cases[] = {
        {"type 8", 8, 0, 0, 0x50, 1},
        {"type 4", 4, 0, 0x43, 0x91, 1},
        {"nothing answered", 0, 0, 0, 0x91, 1},
        {"kept with a command pending: refused", 7, 1, 0x43, 0x91, 0},
        {"kept without a command", 7, 1, 0, 0x91, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = start(nullptr, [&] {
            psx_write_byte(k_record + f::ctrl_type, k.type);
            psx_write_byte(k_record + f::cfg_keep, k.keep);
            psx_write_byte(k_record + f::command, k.command);
        });
        // The limit is still in place when the routine returns, also after a refusal. The opening
        // exchange waits on this timeout before it sends.
        EXPECT_EQ(word(r.run, k_limit), k.settle);
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(PadPortStart, InterruptRequestClearedOrRecovered) {
    // cleared by the acknowledge: the controller interrupt acknowledged, the result as usual
    {
        const Outcome r = start([](ScriptedPort& p) { p.irq = true; }, [&] { i_stat = 0x81; });
        EXPECT_EQ(r.run.cpu.gpr[2], 1u);
        EXPECT_EQ(r.irq_status, 0x01u);
        // The usual three writes, then 0x1013: the selected control value with the acknowledge bit
        // 4 added.
        EXPECT_EQ(writes_to(r.port.log, k_control), (std::vector<u32>{0x40, 0x00, 0x1003, 0x1013}));
        EXPECT_TRUE(r.port.sent.empty());
    }
    // stuck: the recovery exchange of three bytes, refused whatever the configuration says
    for (const u8 keep : {u8{0}, u8{1}}) {
        SCOPED_TRACE(static_cast<int>(keep));
        const Outcome r = start([](ScriptedPort& p) {
            p.irq = true;
            p.irq_stuck = true;
            p.script = {{0xFF, 2, 1, 2}, {0x41, 1, 1, 1}, {0x5A, 0, 1, 0}};
        }, [&] { psx_write_byte(k_record + f::cfg_keep, keep); });
        EXPECT_EQ(r.run.cpu.gpr[2], 0u);
        // The recovery sends its own short sequence while the port is started, and the result is 0
        // with and without a kept configuration, so the caller does not go on with this port.
        EXPECT_EQ(r.port.sent, (std::vector<u8>{0x01, 0x42, 0x01}));
        EXPECT_EQ(count_of(r.port.log, 'r', k_data), 3u) << "every answer read and thrown away";
        EXPECT_EQ(word(r.run, k_limit), 60u) << "the last byte's acknowledge wait";
        // the settle time runs out before the first byte
        const size_t first = find(r.port.log, 'w', k_data);
        // One count read arms the settle time and at least one more tests it, so two reads must
        // precede the first data write.
        EXPECT_GE(count_of(std::vector<Access>(r.port.log.begin(), r.port.log.begin() + first), 'r', k_count), 2u);
    }
    // stuck, and the first byte's acknowledge never comes: refused after the one byte
    {
        const Outcome r = start([](ScriptedPort& p) {
            p.irq = true;
            p.irq_stuck = true;
            p.script = {{0xFF, 0, k_never, 0}};
        }, nullptr);
        EXPECT_EQ(r.run.cpu.gpr[2], 0u);
        EXPECT_EQ(r.port.sent, std::vector<u8>{0x01});
        // The first byte of the recovery waits under 0x1AE units, not the 60 of the last one. The
        // limit left behind shows which wait gave up.
        EXPECT_EQ(word(r.run, k_limit), 0x1AEu);
    }
}

// A dispatch to a return address inside the port start goes on at that block: the entry's
// bookkeeping and the serial port's reset are not repeated.
TEST_F(PadPortStart, AResumeAddressGoesOnWithoutTheEntry) {
    // The frame is built by hand because the routine is entered past the code that would have made
    // it. Only the generated code runs here, so there is no second log to compare.
    ScriptedPort p;
    pad_test::g_port = &p;
    fresh([&] {
        psx_write_word(k_group, static_cast<u32>(-1));
        cpu.gpr[16] = k_record;   // s0 as the entry left it
        cpu.gpr[29] = 0x801FFEE0u;  // its frame
        // The frame is 0x20 bytes: saved s0 at 0x10 and the return address at 0x18. Releasing it
        // gives 0x801FFEE0 + 0x20 = 0x801FFF00, the value checked at the end.
        psx_write_word(0x801FFEE0u + 0x18, k_return);
        psx_write_word(0x801FFEE0u + 0x10, 0x12345678u);
    });
    // A marker that the entry's bookkeeping would overwrite. Still finding 0xABCD after the
    // dispatch proves that the entry was passed over.
    g_psx_last_fn_entry = 0xABCDu;
    cpu.pc = 0;
    ASSERT_EQ(psx_dispatch_game_compiled(&cpu, 0x80025588u), 1);  // after the settle time's arming
    EXPECT_EQ(g_psx_last_fn_entry, 0xABCDu);
    // The reset writes 0x40 and 0x00 belong to the skipped part, so the select value is the only
    // control write left.
    EXPECT_EQ(writes_to(p.log, k_control), std::vector<u32>{0x1003});
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(cpu.gpr[16], 0x12345678u);
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
    pad_test::g_port = nullptr;
}

// ---- Polling: the verifier, the handler and the step sequencer ----

constexpr u32 k_verifier = 0x8002533Cu, k_handler = 0x800253A4u, k_step = 0x80025868u;
constexpr u32 k_vblank_hook = pad_test::k_vblank_hook, k_done_word = pad_test::k_port_done_hook,
              k_ports_word = pad_test::k_ports_word, k_enabled = pad_test::k_poll_enabled, k_first = pad_test::k_first_port,
              k_last = pad_test::k_last_port, k_mark = pad_test::k_poll_mark, k_power = pad_test::k_power_used,
              k_idle = pad_test::k_idle_frames;
constexpr u32 k_vblank_fn = 0x80100200u, k_done_fn2 = 0x80100300u;
// The step routines in the order of the phase: the sequencer called with phase 0 runs the first
// one, with phase 4 the last.
constexpr u32 k_steps[5] = {0x800268C8u, 0x80026910u, 0x800269E8u, 0x80026A94u, 0x80026BB0u};

TEST_F(PadLibrary, VerifierAnswersAnEnabledPendingVerticalBlank) {
    // The result is 1 when bit 0 is set in both the mask and the status. The last row has every
    // other bit enabled and pending, yet gives 0. A hook of 0 is skipped without changing the
    // result.
    struct Case {
        u32 mask, status, hook, v0;
        bool called;
    } const cases[] = {
        {0, 1, k_vblank_fn, 0, false}, {1, 0, k_vblank_fn, 0, false}, {1, 1, 0, 1, false},
        {1, 1, k_vblank_fn, 1, true},  {0xFE, 0xFF, k_vblank_fn, 0, false},
    };
    u32 hooked = 0;
    stand_in(k_vblank_fn, [&](CPUState&) { ++hooked; });
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << k.mask << ", status " << k.status << ", hook " << k.hook);
        hooked = 0;
        const Outcome r = both_ways(k_verifier, [](ScriptedPort&) {}, [&] {
            i_mask = k.mask;
            i_stat = k.status;
            psx_write_word(k_vblank_hook, k.hook);
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        EXPECT_EQ(hooked, k.called ? 2u : 0u) << "once per run";
        EXPECT_EQ(r.irq_status, k.status) << "left pending";
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

// The handler with the port start and the sequencer stood in: the start answers `accept` for
// each port in turn, a sequencer pass and the port done hook end the current port.
class PadPolling : public PadLibrary {
protected:
    // The ports to poll, both ends included, the polling switch, and the idle counts before the
    // cycle. A first port above the last makes an empty range.
    struct Range {
        int32_t first, last;
        u32 enabled;
        u32 idle0, idle1;
    };
    struct Seen {
        std::vector<u32> starts, steps, done;
        bool operator==(const Seen&) const = default;
    };
    Outcome cycle(const Range& k, std::vector<u32> accept, u16 control = 0) {
        Seen seen[2];
        int way = -1;
        std::vector<u32> answers;
        auto next_port = [] { psx_write_word(k_current, psx_read_word(k_current) + 1); psx_write_word(k_phase, 0); };
        stand_in(k_port_start, [&](CPUState& c) {
            seen[way].starts.push_back(c.gpr[4]);
            // Once the listed answers are used up the port is accepted with 1.
            c.gpr[2] = answers.empty() ? 1 : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
        });
        stand_in(k_step, [&](CPUState& c) {
            seen[way].steps.push_back(c.gpr[4]);
            next_port();
        });
        stand_in(k_done_fn2, [&](CPUState& c) {
            seen[way].done.push_back(c.gpr[4]);
            next_port();
        });
        const Outcome r = both_ways(k_handler, [&](ScriptedPort& p) { p.control = control; }, [&] {
            ++way;
            answers = accept;
            psx_write_word(k_ports_word, k_record);
            psx_write_word(k_done_word, k_done_fn2);
            psx_write_word(k_first, static_cast<u32>(k.first));
            psx_write_word(k_last, static_cast<u32>(k.last));
            psx_write_word(k_enabled, k.enabled);
            psx_write_word(k_idle, k.idle0);
            psx_write_word(k_idle + 4, k.idle1);
            // 33 and the phase 3 below are markers. The handler sets both words to 0 when it
            // polls, so finding them unchanged means that no port was handled.
            psx_write_word(k_power, 33);
            psx_write_word(k_phase, 3);
        });
        EXPECT_EQ(seen[0], seen[1]);
        seen_ = seen[0];
        drop_stand_in(k_port_start);
        drop_stand_in(k_step);
        return r;
    }
    Seen seen_;
};

TEST_F(PadPolling, APortStillSelectedSkipsTheCycle) {
    const Outcome r = cycle({0, 1, 1, 5, 6}, {}, 0x1003);  // the select output (bit 1) asserted
    EXPECT_EQ(r.run.cpu.gpr[2], 0u);
    // The control register is cleared, so the port is no longer selected when the next cycle
    // begins.
    EXPECT_EQ(writes_to(r.port.log, k_control), std::vector<u32>{0});
    EXPECT_EQ(word(r.run, k_mark), 0u) << "not even the poll mark";
    EXPECT_EQ(word(r.run, k_idle), 5u);
    EXPECT_EQ(word(r.run, k_idle + 4), 6u);
    EXPECT_EQ(seen_, Seen{});
    EXPECT_EQ(word(r.run, k_power), 33u);
}

TEST_F(PadPolling, OneCycleOverTheRange) {
    constexpr u32 p0 = k_record, p1 = k_record + 0xF0;
    // The handler calls the port start for the first port of the range and then the sequencer
    // until the range is done. A refusal sends 0xFFFF to the done hook instead. Ports outside the
    // range, and both ports when nothing is polled, get their idle count raised by one up to 150.
    struct Case {
        const char* what;
        Range range;
        std::vector<u32> accept;
        u32 idle0, idle1;
        Seen seen;
        bool ran;
    } const cases[] = {
        {"both ports", {0, 1, 1, 5, 6}, {1}, 5, 6, {{p0}, {p0, p1}, {}}, true},
        {"port 0 refused: the done hook moves on", {0, 1, 1, 5, 6}, {0}, 5, 6, {{p0}, {p1}, {0xFFFF}}, true},
        {"only port 1: port 0 idles up to 150", {1, 1, 1, 149, 6}, {1}, 150, 6, {{p1}, {p1}, {}}, true},
        {"only port 1, port 0's idle count saturated", {1, 1, 1, 150, 6}, {1}, 150, 6, {{p1}, {p1}, {}}, true},
        {"only port 0: port 1 idles", {0, 0, 1, 5, 6}, {1}, 5, 7, {{p0}, {p0}, {}}, true},
        {"polling off: the idle counts still move", {1, 0, 0, 5, 6}, {}, 6, 7, {}, false},
        {"an empty range", {1, 0, 1, 5, 6}, {}, 6, 7, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = cycle(k.range, k.accept);
        EXPECT_EQ(r.run.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.run, k_mark), 1u);
        EXPECT_EQ(word(r.run, k_idle), k.idle0);
        EXPECT_EQ(word(r.run, k_idle + 4), k.idle1);
        EXPECT_EQ(seen_, k.seen);
        // The rate is written once per cycle and not once per port, and not at all when nothing is
        // polled.
        EXPECT_EQ(writes_to(r.port.log, k_baud), k.ran ? std::vector<u32>{0x88} : std::vector<u32>{});
        EXPECT_EQ(word(r.run, k_power), k.ran ? 0u : 33u);
        EXPECT_EQ(word(r.run, k_phase), k.ran ? 0u : 3u);
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(PadLibrary, StepSequencerRunsOneStepAndWaitsForTheAcknowledge) {
    // After its step the sequencer arms 60 units and waits for the line, except when the step
    // returned -2, when it set the phase to 0 itself, or in phase 3 with identification 0x80. In
    // that last case the header routine has already cleared the interrupt. A wait that times out
    // passes -3 to the done hook.
    struct Case {
        const char* what;
        u32 phase;
        int32_t result;
        u8 id;
        bool ends_itself;
        bool ack;
        u32 phase_after, limit;
        std::vector<u32> done;
    } const cases[] = {
        {"a step, then the acknowledge wait", 0, 0, 0x41, false, true, 1, 60, {}},
        {"a step returning -2 ends the port", 1, -2, 0x41, false, true, 0, 12345, {static_cast<u32>(-2)}},
        {"phase 3 after an identification 0x80: no wait", 2, 0, 0x80, false, true, 3, 12345, {}},
        {"phase 3 after another identification", 2, 0, 0x41, false, true, 3, 60, {}},
        {"phase 5 is stored back as 4", 4, 1, 0x41, false, true, 4, 60, {}},
        {"the step ended the port itself", 4, 0, 0x41, true, true, 0, 12345, {}},
        {"no acknowledge: -3", 1, 0, 0x41, false, false, 0, 60, {static_cast<u32>(-3)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<u32> ran, done;
        for (u32 i = 0; i < 5; ++i)
            stand_in(k_steps[i], [&, i](CPUState& c) {
                ran.push_back(i);
                EXPECT_EQ(c.gpr[4], k_record);
                // The step sees the raised phase, which the header routine uses to recognise
                // phases 2 and 3. Phase 5 goes back to 4 after the step, so the next call runs the
                // fifth routine again.
                EXPECT_EQ(psx_read_word(k_phase), i + 1) << "raised before the step runs";
                if (k.ends_itself) psx_write_word(k_phase, 0);
                c.gpr[2] = static_cast<u32>(k.result);
            });
        stand_in(k_done_fn2, [&](CPUState& c) {
            done.push_back(c.gpr[4]);
            psx_write_word(k_phase, 0);
        });
        const Outcome r = both_ways(k_step, [&](ScriptedPort& p) {
            p.mode = 0x200;
            p.count_step = 8;
            p.ack_input = k.ack ? 0 : 100000;
        }, [&] {
            // The lists are emptied at the start of each run, so the expectations on them below
            // see the calls of the interpreted run.
            ran.clear();
            done.clear();
            cpu.gpr[4] = k_record;
            psx_write_word(k_phase, k.phase);
            psx_write_word(k_done_word, k_done_fn2);
            // A marker that is no limit used by the library. Where it survives, the sequencer did
            // not arm an acknowledge wait.
            psx_write_word(k_limit, 12345);
            psx_write_byte(k_reply, k.id);
        });
        EXPECT_EQ(ran, std::vector<u32>{k.phase});
        EXPECT_EQ(done, k.done);
        EXPECT_EQ(word(r.run, k_phase), k.phase_after);
        EXPECT_EQ(word(r.run, k_limit), k.limit);
        EXPECT_EQ(r.run.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}


// ---- On the machine: the real serial port, root counter 2 and interrupt controller ----

// The exchange of one polling cycle, driven from the test in the order the sequencer and the
// frame steps run it (their areas are not written yet): a digital pad in port 1, nothing in
// port 2. Every byte sent gets its received byte, also from the empty port, so the unbounded
// received-byte waits end.
class PadOnTheMachine : public game_test::GameTest {
protected:
    // Set in the constructor, so the choice is already made when GameTest::SetUp runs.
    PadOnTheMachine() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        psx_cycles_set_device_timing(nullptr);
        // The routines return to k_return as their caller's address. Reaching it asks the
        // scheduler to stop, which ends the call.
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    }
    // Runs one routine to its return and gives back v0. RAM and devices are kept between calls, so
    // a series of calls behaves like one continuous exchange.
    u32 call(bool generated, u32 entry, u32 a0, u32 a1 = 0) {
        cpu.gpr[5] = a1;
        return game_test::call_on_scheduler(cpu, generated, entry, a0, 0x801FFF00u, k_return);
    }
    // The sequencer's acknowledge wait after a step.
    u32 acknowledge(bool generated) {
        call(generated, k_arm, 60);
        return call(generated, k_ack_wait, 0);
    }
    std::vector<u32> cycle(bool generated) {
        fresh([] {
            for (u32 port = 0; port < 2; ++port) {
                const u32 rec = k_record + port * pad_test::k_pad_port_size;
                psx_write_word(rec + f::reply_buf, k_reply + port * pad_test::k_pad_buf_size);
                psx_write_word(rec + f::aux_buf, k_aux + port * pad_test::k_pad_buf_size);
                psx_write_word(k_group + 4 * port, static_cast<u32>(-1));
            }
        });
        // The devices are initialised again for each way, so both cycles start from the same state
        // and their answers can be compared.
        sio_init();
        timers_init();
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
        sio_set_pad_state_slot(0, 0xBFF7);  // Start and Cross held (active low)
        sio_set_pad_connected(1, 0);
        std::vector<u32> v;
        // port 1
        psx_write_word(k_current, 0);
        v.push_back(call(generated, k_port_start, k_record));
        // Multiplying out the value with & 0 keeps its place in the list, which is compared by
        // position, without pinning a byte that depends on what the port held before.
        v.push_back(call(generated, k_exchange, k_record, static_cast<u32>(-2)) & 0);  // the stale byte: any
        v.push_back(acknowledge(generated));
        // Each call returns the answer to the byte sent before: the one sending 0x42 returns 0xFF
        // for the address byte, the next returns the identification 0x41, and the third 0x5A.
        for (const u32 phase : {2u, 3u, 4u}) {
            psx_write_word(k_phase, phase);
            v.push_back(call(generated, k_header, k_record, phase == 2 ? 0x42u : 0u));
            v.push_back(acknowledge(generated));
        }
        psx_write_word(k_phase, 5);
        // The pad state 0xBFF7 arrives low byte first, so this exchange returns 0xF7. The byte it
        // sends is the one that fetches 0xBF.
        v.push_back(call(generated, k_exchange, k_record, 0));
        v.push_back(acknowledge(generated));
        // A digital pad does not acknowledge its last byte, so this exchange times out with -20
        // and the high byte is not stored. The acknowledge wait before it still gives 1, since
        // that result only says that the line is low.
        v.push_back(call(generated, k_exchange, k_record, 0));  // the last byte has no acknowledge
        // port 2
        const u32 rec2 = k_record + pad_test::k_pad_port_size;
        psx_write_word(k_current, 1);
        psx_write_word(k_phase, 0);
        v.push_back(call(generated, k_port_start, rec2));
        v.push_back(call(generated, k_exchange, rec2, static_cast<u32>(-2)) & 0);
        v.push_back(acknowledge(generated));
        psx_write_word(k_phase, 2);
        // The empty port passes the wait above with 1 as well. The missing acknowledge shows here,
        // where the header routine gives -2 and does not send 0x42.
        v.push_back(call(generated, k_header, rec2, 0x42));
        for (u32 i = 0; i < 3; ++i) v.push_back(psx_read_byte(k_reply + i));
        v.push_back(psx_read_byte(k_reply + pad_test::k_pad_buf_size));
        return v;
    }
};

TEST_F(PadOnTheMachine, ADigitalPadInPortOneAndAnEmptyPortTwo) {
    // Only one of the two lists is checked against the literal values below; the comparison
    // between them extends that check to the generated code.
    const std::vector<u32> interpreted = cycle(false);
    const std::vector<u32> generated = cycle(true);
    EXPECT_EQ(generated, interpreted);
    const std::vector<u32> expected = {
        1, 0, 1,                         // port 1 started, the address byte out, acknowledged
        0xFF, 1, 0x41, 1, 0x5A, 1,       // the answer to the address byte, the identification, 0x5A
        0xF7, 1, static_cast<u32>(-20),  // the buttons' low byte; the high byte comes unacknowledged
        1, 0, 1,                         // port 2 started, the address byte out, the line low
        static_cast<u32>(-2),            // nothing acknowledges the command byte
        0x41, 0x5A, 0xF7,                // port 1's reply buffer
        0,                               // port 2's: nothing stored
    };
    EXPECT_EQ(interpreted, expected);
}

}  // namespace

}  // namespace game_pad_library_test
