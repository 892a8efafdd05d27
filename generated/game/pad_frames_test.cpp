// The pad library's frame steps, data phase, port sequencing, transmit bytes and output
// preparation, each run generated and interpreted on the scripted serial port and counter
// (test/scripted_pad_port.h) with the real byte exchange under them; the hook routines of the
// library are stood in and every call they get is compared between the two runs. Last, one
// polling cycle on the machine's own serial port with a digital and an analog pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/library_test_util.h"
#include "generated/game/test/pad_library_words.h"
#include "generated/game/test/scripted_pad_port.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"

namespace game_pad_frames_test {

namespace {

using game_test::Snapshot;
using pad_test::Access;
using pad_test::k_never;
using pad_test::PadByte;
using pad_test::ScriptedPort;
namespace f = pad_test::pad_port;

// The first five addresses are routine entries. The others lie inside or at the end of the data
// phase and serve as places to start, stop or dispatch into, so each must stay on the exact
// instruction where that piece begins.
constexpr u32 k_step1 = 0x800268C8u, k_step2 = 0x80026910u, k_step3 = 0x800269E8u, k_step4 = 0x80026A94u,
              k_data = 0x80026BB0u, k_timeout_exit = 0x800270F4u, k_count_down = 0x800270FCu,
              k_last_byte = 0x8002711Cu, k_epilogue = 0x8002717Cu, k_plain_loop = 0x80027028u;
// Routines run directly by the tests below. The cycle test on real devices also puts the first
// three into the hook words, where the frame steps reach them through pointers.
constexpr u32 k_port_done = 0x80027304u, k_tx_byte = 0x80027408u, k_prepare = 0x800274C4u, k_failure = 0x80027ADCu;
// k_port_start is stood in wherever port sequencing is tested, so no frame really starts there.
// k_handler is the entry of a whole polling cycle.
constexpr u32 k_port_start = 0x80025534u, k_retire = 0x800273F8u, k_handler = 0x800253A4u;
// The two port records lie back to back, so the second is one record size after the first.
constexpr u32 k_rec = pad_test::k_pad_ports, k_rec2 = k_rec + pad_test::k_pad_port_size;
constexpr u32 k_reply = pad_test::k_reply_bufs, k_aux = pad_test::k_aux_bufs;
// Scratch areas in guest memory for slot groups, game buffers, output bytes, command parameters
// and the actuator table. They are spaced apart so that a write past one of them does not land in
// the data another check reads.
constexpr u32 k_slots = 0x80120000u, k_slots2 = 0x80121000u, k_user = 0x80122000u, k_user2 = 0x80122100u,
              k_act_data = 0x80122200u, k_params = 0x80122300u, k_act_table = 0x80122400u;
// Serial port status, control and baud registers, then the current value of root counter 2. The
// access log is searched by these addresses.
constexpr u32 k_status = 0x1F801044u, k_control = 0x1F80104Au, k_baud = 0x1F80104Eu, k_count = 0x1F801120u;
// Takes a value that is already negative and gives the register pattern to compare with:
// k_minus(-3) is 0xFFFFFFFD.
constexpr u32 k_minus(int v) { return static_cast<u32>(v); }

// The library's hooks, stood in above the text.
enum Hook : char {
    schedule = 's', tx = 't', prepare = 'p', reply = 'r', retire = 'c', cycle1 = '1', cycle2 = '2', done = 'd',
    reset = 'x', start = 'b',
};
struct HookSite {
    Hook hook;
    u32 word, fn;
};
constexpr HookSite k_hooks[] = {
    {schedule, pad_test::k_schedule_hook, 0x80100000u}, {tx, pad_test::k_tx_byte_hook, 0x80100010u},
    {prepare, pad_test::k_out_prepare_hook, 0x80100020u}, {reply, pad_test::k_reply_hook, 0x80100030u},
    {retire, pad_test::k_command_done_hook, 0x80100040u}, {cycle1, pad_test::k_cycle_hook_1, 0x80100050u},
    {cycle2, pad_test::k_cycle_hook_2, 0x80100060u},       {done, pad_test::k_port_done_hook, 0x80100070u},
    {reset, pad_test::k_reset_hook, 0x80100080u},
};

// One logged hook call. a1 is kept for the transmit hook alone and is 0 for the others, so a
// leftover register value cannot make two logs differ.
struct Call {
    char hook;
    u32 a0, a1;
    bool operator==(const Call&) const = default;
};
// Lets a failed comparison of call lists print readable entries. It leaves the stream in
// hexadecimal.
std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << c.hook << '(' << std::hex << c.a0 << ", " << c.a1 << ')';
}

// The mask turns a guest address such as 0x80122000 into an offset in the RAM copy taken after the
// run.
u8 byte_of(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }
// Only the start address is masked, so the range must not run past the end of RAM.
std::vector<u8> bytes_of(const Snapshot& o, u32 a, u32 n) {
    return {o.ram.begin() + (a & g_psx_ram_mask), o.ram.begin() + (a & g_psx_ram_mask) + n};
}
// Counts accesses by kind and address whatever the value: 'r' for reads and 'w' for writes in the
// checks below.
u32 count_of(const std::vector<Access>& log, char kind, u32 address) {
    u32 n = 0;
    for (const Access& x : log) n += x.kind == kind && x.address == address;
    return n;
}
// Every byte the transmit hook stand-in gives: 0x100 (masked off) + 0x30 + the frame position.
u32 tx_answer(const CPUState& c) { return 0x130u + psx_read_byte(c.gpr[4] + f::tx_index); }

class PadFrames : public game_test::GameTest {
protected:
    // The base set-up comes first, and the scripted devices then take the place of whatever the
    // bus had. They reach the port through pad_test::g_port, which both_ways() sets before each
    // run.
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        devices_ = pad_test::scripted_devices();
        psx_bus_set_devices(&devices_);
        for (const HookSite& h : k_hooks) {
            // Copied out of the loop variable because the lambda outlives the loop and needs its
            // own value.
            const Hook which = h.hook;
            stand_in(h.fn, [this, which](CPUState& c) {
                // Logged before the reaction runs, so the log shows the arguments as the library
                // passed them even if the reaction changes a register.
                seen_.push_back({which, c.gpr[4], which == tx ? c.gpr[5] : 0});
                // The default answer is set before the reaction, so a test can replace it by
                // writing v0 itself, as the step 4 test does with 0x1A7.
                if (which == tx) c.gpr[2] = tx_answer(c);
                if (auto it = react_.find(which); it != react_.end()) it->second(c);
            });
        }
    }
    void TearDown() override {
        // The pointer refers to a local port of both_ways(). Clearing it here also covers a test
        // that left that function early.
        pad_test::g_port = nullptr;
        GameTest::TearDown();
    }

    // The two records with their buffers, slot groups and game buffers, the hooks on their stand-ins.
    static void records() {
        // Port 0 gets the first buffer of each pair and port 1 the second. With distinct
        // addresses, a call made for the wrong port shows up as a different argument.
        for (u32 port = 0; port < 2; ++port) {
            const u32 rec = k_rec + port * pad_test::k_pad_port_size;
            psx_write_word(rec + f::reply_buf, k_reply + port * pad_test::k_pad_buf_size);
            psx_write_word(rec + f::aux_buf, k_aux + port * pad_test::k_pad_buf_size);
            psx_write_word(rec + f::slot_group, port ? k_slots2 : k_slots);
            psx_write_word(rec + f::user_buffer, port ? k_user2 : k_user);
            psx_write_byte(rec + f::ctrl_type, 8);  // the header byte's pause only where a test asks
        }
        // The library finds its records through this word, and port 1's record by adding the
        // record size.
        psx_write_word(pad_test::k_ports_word, k_rec);
        for (const HookSite& h : k_hooks) psx_write_word(h.word, h.fn);
    }

    // Result of the generated run, returned after it has been compared with the interpreted one. A
    // test therefore needs to check only one set of values.
    struct Outcome {
        Snapshot run;
        ScriptedPort port;
        std::vector<Call> calls;
        u32 irq_status;
    };
    // The routine at `start` run both ways to `stop`, each on a port the script sets up afresh;
    // the runs must agree on everything the kit compares, on every device access, on the
    // interrupt status and on the hook calls with their arguments.
    Outcome both_ways(u32 start, const std::function<void(ScriptedPort&)>& script, const std::function<void()>& setup,
                      u32 stop = k_return) {
        // Each way has its own port, since a run uses up the script and fills the log. The second
        // run must not start with what the first left over.
        ScriptedPort port[2];
        Snapshot o[2];
        std::vector<Call> calls[2];
        u32 irq[2];
        for (int way = 0; way < 2; ++way) {
            // Set before the script is applied, so a script may choose another mode.
            port[way].mode = 0x200;
            if (script) script(port[way]);
            pad_test::g_port = &port[way];
            // The common records are written first and the test's own set-up second, so a test can
            // overwrite any field records() filled in. This is done for each way, so both start
            // from equal memory and registers.
            fresh([&] {
                records();
                if (setup) setup();
            });
            // Emptied just before the run, so the list holds the calls of this way only.
            seen_.clear();
            // Way 0 is the generated code and way 1 the interpreter; the failure text below relies
            // on that order.
            o[way] = run(way == 0, start, stop);
            calls[way] = seen_;
            // Interrupt status is shared between the runs, so it is copied before the next way can
            // change it.
            irq[way] = i_stat;
        }
        // Memory and registers are compared first, then the things a snapshot does not show: the
        // order of device accesses and the hook calls.
        expect_same(o[0], o[1]);
        EXPECT_EQ(port[0].log, port[1].log) << "generated:\n"
                                            << pad_test::describe(port[0].log) << "interpreted:\n"
                                            << pad_test::describe(port[1].log);
        EXPECT_EQ(calls[0], calls[1]);
        EXPECT_EQ(irq[0], irq[1]);
        // The port array ends with this function, so the global pointer must not keep its address.
        pad_test::g_port = nullptr;
        return {o[0], port[0], calls[0], irq[0]};
    }

    std::vector<Call> seen_;
    // Keyed by hook letter. A reaction stays for the rest of the test and runs in both ways, so it
    // must give the same effect each time; otherwise the two runs would differ because of the test
    // itself.
    std::map<char, std::function<void(CPUState&)>> react_;  // what a stand-in does besides logging
};

// ---- The header steps ----

TEST_F(PadFrames, StepOneSchedulesThenClearsTheIdentificationAndSendsTheAddressByte) {
    // Each run overwrites this, so the value checked at the end comes from the interpreted run.
    u32 id_seen = 0;
    react_[schedule] = [&](CPUState& c) {
        id_seen = psx_read_byte(k_reply);
        // The hook's result must be kept by the step: the same 5 is expected in the schedule
        // result word, which steps 2 and 3 read later.
        c.gpr[2] = 5;
    };
    // A byte is already waiting when the step begins. It has to be read out and comes back in v0,
    // but it is not part of the reply.
    const Outcome r = both_ways(k_step1, [](ScriptedPort& p) {
        p.rx_pending = true;
        p.rx_byte = 0x77;  // stale
    }, [&] {
        cpu.gpr[4] = k_rec;
        psx_write_byte(k_reply, 0x41);
        psx_write_word(pad_test::k_timeout_limit, 0);  // the settle time over
    });
    EXPECT_EQ(id_seen, 0x41u) << "the schedule hook reads the last identification byte";
    EXPECT_EQ(r.calls, (std::vector<Call>{{schedule, k_rec, 0}}));
    EXPECT_EQ(word(r.run, pad_test::k_schedule_result), 5u);
    // The buffer held 0x41 when the hook looked and 0 afterwards, so the clearing has to come
    // after the hook call.
    EXPECT_EQ(byte_of(r.run, k_reply), 0u);
    EXPECT_EQ(r.port.sent, std::vector<u8>{0x01});
    // The count starts one below zero. The answer to the address byte wraps it to 0 in step 2, and
    // the identification byte then lands at index 0 of the reply buffer.
    EXPECT_EQ(byte_of(r.run, k_rec + f::rx_count), 0xFFu);
    EXPECT_EQ(r.run.cpu.gpr[2], 0x77u);
    // The kit fills register n with 0x00100000 + 0x100 * n, so s0, register 16, must read
    // 0x00101000 again. The same formula is used for the other saved registers below.
    EXPECT_EQ(r.run.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
    // The stack pointer the run began with; another value would mean the routine's frame was not
    // taken off.
    EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
}

// The answer to the address byte waiting, acknowledged at once.
void header_byte(ScriptedPort& p, u8 answer) {
    p.rx_pending = true;
    p.rx_byte = answer;
    p.ack_after_read = 0;
}

// The cycle hooks run only when they are switched on and the current port is also the first port.
// The byte sent is 0x42 unless a command is pending, in which case the command itself goes out.
TEST_F(PadFrames, StepTwoRunsTheCycleHooksSchedulesSlotsAndSendsTheCommand) {
    struct Case {
        const char* what;
        u8 command;
        u32 first, current, hooks_on, scheduled;
        std::vector<Call> calls;
        u8 sent;
    } const cases[] = {
        {"first port, hooks on: the second hook sees what the first left in a0", 0, 0, 0, 1, 0,
         {{cycle1, k_rec, 0}, {cycle2, 0x1234, 0}}, 0x42},
        {"first port 1", 0, 1, 1, 1, 0, {{cycle1, k_rec, 0}, {cycle2, 0x1234, 0}}, 0x42},
        {"not the first port", 0, 0, 1, 1, 0, {}, 0x42},
        {"hooks off", 0, 0, 0, 0, 0, {}, 0x42},
        {"a pending command, slots 0 and 1 scheduled", 0x43, 0, 0, 0, 1,
         {{schedule, k_slots, 0}, {schedule, k_slots + 0xF0, 0}}, 0x43},
    };
    // Changing a0 in the first hook makes visible that the library does not load it again before
    // calling the second.
    react_[cycle1] = [](CPUState& c) { c.gpr[4] = 0x1234; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_step2, [](ScriptedPort& p) { header_byte(p, 0xFF); }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_rec + f::command, k.command);
            // The state step 1 leaves. Counting the answer to the address byte must wrap it to 0,
            // as checked at the end of the loop.
            psx_write_byte(k_rec + f::rx_count, 0xFF);
            psx_write_word(pad_test::k_port_phase, 2);
            psx_write_word(pad_test::k_first_port, k.first);
            psx_write_word(pad_test::k_current_port, k.current);
            psx_write_word(pad_test::k_cycle_hooks_on, k.hooks_on);
            // What the schedule hook returned in step 1. When it is not 0, the slots are scheduled
            // too, whether or not the cycle hooks are on.
            psx_write_word(pad_test::k_schedule_result, k.scheduled);
        });
        EXPECT_EQ(r.calls, k.calls);
        EXPECT_EQ(r.port.sent, std::vector<u8>{k.sent});
        EXPECT_EQ(r.run.cpu.gpr[2], 0xFFu) << "the answer to the address byte";
        EXPECT_EQ(byte_of(r.run, k_rec + f::rx_count), 0u);
    }
}

// The low four bits of the identification give the reply length in pairs of bytes, with 0 standing
// for 16: 0x41 gives 2, 0x73 gives 6, 0xFF gives 30, and both 0x80 and 0x00 give 32.
TEST_F(PadFrames, StepThreeCountsTheReplyFromTheIdentificationByte) {
    struct Case {
        u8 id, command;
        u32 scheduled;
        u8 sent;
        u32 bytes_left;
    } const cases[] = {
        {0x41, 0, 0, 0x55, 2},    {0x73, 0, 0, 0x55, 6},    {0x80, 0, 0, 0x55, 32},
        {0x00, 0, 0, 0x55, 32},   {0xFF, 0, 0, 0x55, 30},   {0x41, 0x43, 0, 0x00, 2},
        {0x41, 0, 1, 0x55, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "id " << int{k.id} << ", command " << int{k.command});
        const Outcome r = both_ways(k_step3, [&](ScriptedPort& p) { header_byte(p, k.id); }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_rec + f::command, k.command);
            psx_write_word(pad_test::k_port_phase, 3);
            // This byte goes out only when no command is pending. With 0x43 pending the step sends
            // 0 instead.
            psx_write_word(pad_test::k_group_command, 0x55);
            psx_write_word(pad_test::k_schedule_result, k.scheduled);
        });
        EXPECT_EQ(r.run.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.run, pad_test::k_bytes_left), k.bytes_left);
        EXPECT_EQ(byte_of(r.run, k_reply), k.id);
        EXPECT_EQ(r.port.sent, std::vector<u8>{k.sent});
        // The second half of the slot group; slots 0 and 1 were scheduled in step 2.
        const std::vector<Call> slots = {{schedule, k_slots + 0x1E0, 0}, {schedule, k_slots + 0x2D0, 0}};
        EXPECT_EQ(r.calls, k.scheduled ? slots : std::vector<Call>{});
    }
    // no acknowledge: the byte routine's code, the count untouched
    const Outcome r = both_ways(k_step3, [](ScriptedPort& p) {
        // The byte arrives but its acknowledge does not, so only the time limit can end the wait.
        // The large counter step brings that limit within a few reads.
        header_byte(p, 0x41);
        p.ack_after_read = k_never;
        p.count_step = 50;
    }, [&] {
        cpu.gpr[4] = k_rec;
        // A value no identification in this test would give, so an unwanted write to the count
        // would be noticed.
        psx_write_word(pad_test::k_bytes_left, 99);
    });
    EXPECT_EQ(r.run.cpu.gpr[2], k_minus(-2));
    EXPECT_EQ(word(r.run, pad_test::k_bytes_left), 99u);
    // The step must stop at the failed exchange and not send the next byte to a pad that has not
    // acknowledged.
    EXPECT_TRUE(r.port.sent.empty());
}

// Slot mode needs three things together: a group command, an identification with 8 in its high
// four bits, and no pending command. The chosen mode is then handed to the transmit hook in a1.
TEST_F(PadFrames, StepFourChoosesSlotModePreparesTheOutputAndChecksTheMarker) {
    struct Case {
        const char* what;
        u32 group;
        u8 id, command;
        u32 slot_mode;
        bool prepared;
    } const cases[] = {
        {"no group command: never slot mode", 0, 0x80, 0, 0, true},
        {"a group command behind 0x80: slot mode, the output left to the data phase", 0x55, 0x80, 0, 1, false},
        {"0x8F counts as 0x80", 0x55, 0x8F, 0, 1, false},
        {"a pending command: no slot mode and nothing prepared", 0x55, 0x80, 0x43, 0, false},
        {"another identification", 0x55, 0x41, 0, 0, true},
    };
    // More than a byte on purpose: 0x1A7 must reach the port as 0xA7.
    react_[tx] = [](CPUState& c) { c.gpr[2] = 0x1A7; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_step4, [](ScriptedPort& p) { header_byte(p, 0x5A); }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_reply, k.id);
            psx_write_byte(k_rec + f::rx_count, 1);
            psx_write_byte(k_rec + f::command, k.command);
            psx_write_word(pad_test::k_port_phase, 4);
            psx_write_word(pad_test::k_group_command, k.group);
        });
        // Preparation, where it happens, must come before the transmit hook, because that hook
        // gives out the bytes preparation has decided on.
        std::vector<Call> calls;
        if (k.prepared) calls.push_back({prepare, k_rec, 0});
        calls.push_back({tx, k_rec, k.slot_mode});
        EXPECT_EQ(r.calls, calls);
        EXPECT_EQ(word(r.run, pad_test::k_slot_mode), k.slot_mode);
        EXPECT_EQ(r.port.sent, std::vector<u8>{0xA7}) << "the hook's low byte";
        EXPECT_EQ(r.run.cpu.gpr[2], 0x5Au);
    }
}

// Both 0x5A and 0 are accepted and returned as they are, while any other answer tried here gives
// -4. A missing acknowledge gives -2 even when the marker is right.
TEST_F(PadFrames, StepFourResultByTheMarker) {
    struct Case {
        u8 answer;
        bool acknowledged;
        u32 v0;
    } const cases[] = {{0x5A, true, 0x5A}, {0x00, true, 0}, {0x5B, true, k_minus(-4)}, {0xFF, true, k_minus(-4)},
                       {0x5A, false, k_minus(-2)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{k.answer} << (k.acknowledged ? "" : ", no acknowledge"));
        const Outcome r = both_ways(k_step4, [&](ScriptedPort& p) {
            header_byte(p, k.answer);
            // The marker still arrives, so this row separates the acknowledge failure from a wrong
            // marker.
            if (!k.acknowledged) {
                p.ack_after_read = k_never;
                p.count_step = 50;
            }
        }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_rec + f::rx_count, 1);
            psx_write_word(pad_test::k_port_phase, 4);
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

// The output preparation test, field by field, as step 4 applies it to the port's record.
TEST_F(PadFrames, OutputIsPreparedOnlyForAnIdleRecordWithValidData) {
    // Each row changes one condition from the idle row, except the own-link row, which shows that
    // a hold does not count when the record is linked to itself.
    struct Case {
        const char* what;
        u8 command, last_command;
        bool own_link;
        u8 hold, status;
        bool prepared;
    } const cases[] = {
        {"idle", 0, 0, false, 0, 0, true},
        {"a command pending", 0x43, 0, false, 0, 0, false},
        {"a command just retired", 0, 0x43, false, 0, 0, false},
        {"held, linked elsewhere", 0, 0, false, 1, 0, false},
        {"held, but its own link", 0, 0, true, 1, 0, true},
        {"the game's buffer says nothing answered", 0, 0, false, 0, 0xFF, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_step4, [](ScriptedPort& p) { header_byte(p, 0x5A); }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_rec + f::rx_count, 1);
            psx_write_word(pad_test::k_port_phase, 4);
            psx_write_byte(k_rec + f::command, k.command);
            psx_write_byte(k_rec + f::last_command, k.last_command);
            // The idle row is linked to the other record and still gets prepared, so the link
            // matters only together with the hold.
            psx_write_word(k_rec + f::link_port, k.own_link ? k_rec : k_rec2);
            psx_write_byte(k_rec + f::prep_hold, k.hold);
            // The first byte of the game's buffer is its status; 0xFF is also what the failure
            // routine writes there when nothing answered.
            psx_write_byte(k_user, k.status);
        });
        // The transmit hook is called either way. Preparation adds one call in front of it.
        EXPECT_EQ(r.calls.size(), k.prepared ? 2u : 1u);
        EXPECT_EQ(r.calls.front().hook, k.prepared ? prepare : tx);
    }
}

// ---- The data phase ----

// A port in the middle of its frame: the identification byte and 0x5A stored, the answer to
// the byte step 4 sent waiting (0xD0), each byte sent answered 0xD1, 0xD2, ...
struct Frame {
    // bytes_left counts the reply bytes still due, including the one already waiting. A frame that
    // ends well therefore sends one byte fewer than this number.
    u8 id;
    u32 bytes_left, slot_mode;
    int32_t other_state;      // the other port's group state
    u32 ack_line = 0;         // status reads with the acknowledge line held after each byte
    u8 rx_count = 2;
};

// Adds the state step 4 leaves behind, so the data phase can be entered directly at its first
// instruction.
class PadDataPhase : public PadFrames {
protected:
    Outcome frame(const Frame& k, const std::function<void()>& extra = nullptr,
                  const std::function<void(ScriptedPort&)>& extra_script = nullptr) {
        return both_ways(k_data, [&](ScriptedPort& p) {
            p.rx_pending = true;
            p.rx_byte = 0xD0;
            p.ack_after_read = 0;
            // Forty answers are more than the 31 bytes the longest frame here sends, and 0xD1 + 39
            // still fits in a byte. The answers differ from each other, so a lost or doubled byte
            // shows up in the reply buffer.
            for (u32 i = 0; i < 40; ++i) p.script.push_back({static_cast<u8>(0xD1 + i), 0, 0, k.ack_line});
            // Applied last, so a test can replace the acknowledge timing set above.
            if (extra_script) extra_script(p);
        }, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_reply, k.id);
            psx_write_byte(k_reply + 1, 0x5A);
            psx_write_byte(k_rec + f::rx_count, k.rx_count);
            psx_write_byte(k_rec + f::tx_index, 4);
            psx_write_word(pad_test::k_port_phase, 5);
            psx_write_word(pad_test::k_bytes_left, k.bytes_left);
            psx_write_word(pad_test::k_slot_mode, k.slot_mode);
            // The second word of the pair belongs to port 1, whose last reply is worked on while
            // port 0's frame is running.
            psx_write_word(pad_test::k_group_state + 4, static_cast<u32>(k.other_state));
            if (extra) extra();
        });
    }
    // n calls of the transmit hook with the slot flag
    static std::vector<Call> sends(u32 n, u32 slot) { return std::vector<Call>(n, Call{tx, k_rec, slot}); }
    // Takes the first list by value, so the caller's list stays as it was.
    static std::vector<Call> cat(std::vector<Call> a, const std::vector<Call>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Valid only for frames that begin with two bytes stored and get the standard answers. With
    // one byte sent, the buffer must hold the identification, 0x5A, 0xD0 and 0xD1, and the count
    // must be 4.
    static void expect_frame(const Outcome& r, u32 sent, u8 id) {
        EXPECT_EQ(r.run.cpu.gpr[2], 0u);
        EXPECT_EQ(r.port.sent.size(), sent);
        EXPECT_EQ(byte_of(r.run, k_rec + f::rx_count), 2u + sent + 1u) << "every answer stored, the last without a byte";
        std::vector<u8> reply = {id, 0x5A, 0xD0};
        for (u32 i = 0; i < sent; ++i) reply.push_back(static_cast<u8>(0xD1 + i));
        EXPECT_EQ(bytes_of(r.run, k_reply, 3 + sent), reply);
        // Registers 16 to 22 are s0 to s6, the seven registers the data phase saves in its frame.
        for (u32 n = 16; n <= 22; ++n) EXPECT_EQ(r.run.cpu.gpr[n], 0x00100000u + 0x100u * n) << "s" << n - 16;
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
};

TEST_F(PadDataPhase, ADigitalPadsLastByteThroughEitherLoop) {
    // the other port's digest pending: the byte goes out in the interleaved loop's gap
    Outcome r = frame({0x41, 2, 0, 0});
    // Two bytes are due but only one is sent, because the first is the answer to what step 4 sent.
    expect_frame(r, 1, 0x41);
    // The other port's reply and command are dealt with before this port's next byte is fetched,
    // and the done hook comes last with status 0.
    EXPECT_EQ(r.calls, (std::vector<Call>{{reply, k_rec2, 0}, {retire, k_rec2, 0}, {tx, k_rec, 0}, {done, 0, 0}}));
    EXPECT_EQ(word(r.run, pad_test::k_group_state + 4), 0xFFFFFFFFu);
    EXPECT_EQ(word(r.run, pad_test::k_bytes_left), 0u);
    // nothing pending: the plain loop
    r = frame({0x41, 2, 0, -1});
    expect_frame(r, 1, 0x41);
    EXPECT_EQ(r.calls, (std::vector<Call>{{tx, k_rec, 0}, {done, 0, 0}}));
    EXPECT_EQ(r.port.sent, std::vector<u8>{0x34}) << "the transmit hook's byte for position 4";
    EXPECT_EQ(count_of(r.port.log, 'w', k_control), 1u) << "one acknowledge";
}

TEST_F(PadDataPhase, TheOtherPortsSlotsAreDigestedOneGapAtATime) {
    // 4 (slot 3) -> 3 (slots 2 and 1) -> 1 (slot 0, the record, its command retired) -> -1
    const Outcome r = frame({0x73, 6, 0, 4});
    // Six bytes due means five sent. The other port's work takes the first three gaps, and the
    // last two bytes go out with nothing in between.
    expect_frame(r, 5, 0x73);
    // The order matters as much as the calls: the record's own reply is delivered after its slots,
    // and its command is retired only after that.
    const std::vector<Call> expected = {
        {reply, k_slots2 + 0x2D0, 0}, {tx, k_rec, 0}, {reply, k_slots2 + 0x1E0, 0}, {reply, k_slots2 + 0xF0, 0},
        {tx, k_rec, 0}, {reply, k_slots2, 0}, {reply, k_rec2, 0}, {retire, k_rec2, 0}, {tx, k_rec, 0},
        {tx, k_rec, 0}, {tx, k_rec, 0}, {done, 0, 0},
    };
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(word(r.run, pad_test::k_group_state + 4), 0xFFFFFFFFu);
    // Swapping the two state words would digest the reply that is just being received.
    EXPECT_EQ(word(r.run, pad_test::k_group_state), 0u) << "this port's own state untouched";
}

TEST_F(PadDataPhase, SlotModeSendsTheAdapterByteAndOneForEachSlot) {
    // Each preparation comes directly before the byte it belongs to: first the port record for the
    // adapter byte, then slots 0 to 3, 0xF0 apart.
    const std::vector<Call> slots = {
        {prepare, k_rec, 0},           {tx, k_rec, 1}, {prepare, k_slots, 0},         {tx, k_rec, 1},
        {prepare, k_slots + 0xF0, 0},  {tx, k_rec, 1}, {prepare, k_slots + 0x1E0, 0}, {tx, k_rec, 1},
        {prepare, k_slots + 0x2D0, 0}, {tx, k_rec, 1},
    };
    // 32 bytes: five from the slot loop, then 26 sent and the last collected
    Outcome r = frame({0x80, 32, 1, -1});
    // Of the 32 bytes due, one answers step 4's byte and the other 31 answer bytes sent here, 5
    // from the slot loop and 26 after it.
    expect_frame(r, 31, 0x80);
    EXPECT_EQ(r.calls, cat(cat(slots, sends(26, 1)), {{done, 0, 0}}));
    EXPECT_EQ(word(r.run, pad_test::k_bytes_left), 0u);
    // 0x81 announces 2 bytes: the adapter byte, then the count runs out in the slot loop
    r = frame({0x81, 2, 1, 0});
    expect_frame(r, 1, 0x81);
    EXPECT_EQ(r.calls, (std::vector<Call>{{prepare, k_rec, 0}, {tx, k_rec, 1}, {done, 0, 0}}));
    // A frame cut short in the slot loop leaves the count one below zero, while the full frame
    // above leaves it at zero.
    EXPECT_EQ(word(r.run, pad_test::k_bytes_left), 0xFFFFFFFFu);
    EXPECT_EQ(word(r.run, pad_test::k_group_state + 4), 0u) << "no gap for the other port";
    // a held port record is not prepared; its slots are
    r = frame({0x81, 3, 1, -1}, [] {
        // Linked to the other record and held, the port record is passed over, but its adapter
        // byte is still sent.
        psx_write_word(k_rec + f::link_port, k_rec2);
        psx_write_byte(k_rec + f::prep_hold, 1);
    });
    expect_frame(r, 2, 0x81);
    EXPECT_EQ(r.calls, (std::vector<Call>{{tx, k_rec, 1}, {prepare, k_slots, 0}, {tx, k_rec, 1}, {done, 0, 0}}));
}

TEST_F(PadDataPhase, AStuckAcknowledgeLineEndsTheFrameWithMinusThree) {
    // The acknowledge line stays on for 100000 status reads, far longer than the time limit, so
    // each loop that waits for it to drop must give up. The bytes left show whether the loop
    // counts before or after that wait.
    struct Case {
        const char* what;
        Frame frame;
        u32 v0, bytes_left;
    } const cases[] = {
        {"slot loop", {0x80, 32, 1, -1, 100000}, k_minus(-3), 31},
        {"interleaved loop: counted after the wait", {0x41, 2, 0, 0, 100000}, k_minus(-3), 2},
        {"plain loop", {0x41, 2, 0, -1, 100000}, k_minus(-3), 1},
        {"plain loop at the fast rate: no wait", {0x80, 2, 0, -1, 100000, 9}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = frame(k.frame);
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        // The byte goes out before the line is waited for, so even the failing frames have sent
        // one.
        EXPECT_EQ(r.port.sent.size(), 1u);
        const bool failed = k.v0 != 0;
        // On failure the last call is the transmit hook for the byte that got stuck. The done hook
        // is not called from here, or the port would be ended twice.
        const Call last = failed ? Call{tx, k_rec, k.frame.slot_mode} : Call{done, 0, 0};
        EXPECT_EQ(r.calls.back(), last) << "a failure leaves the done hook to the sequencer";
        // The limit word keeps the value set by the last wait: 60 from the wait for the line to
        // drop, 0x1AE from the wait for a received byte.
        EXPECT_EQ(word(r.run, pad_test::k_timeout_limit), failed ? 60u : 0x1AEu);
        EXPECT_EQ(word(r.run, pad_test::k_bytes_left), k.bytes_left);
        for (u32 n = 16; n <= 22; ++n) EXPECT_EQ(r.run.cpu.gpr[n], 0x00100000u + 0x100u * n) << "s" << n - 16;
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
        if (!failed) {
            EXPECT_EQ(count_of(r.port.log, 'r', k_baud), 1u) << "the rate read";
            // One read for each of the two bytes received. An acknowledge line wait would have
            // added more.
            EXPECT_EQ(count_of(r.port.log, 'r', k_status), 2u) << "only the received-byte waits";
        }
    }
}

TEST_F(PadDataPhase, ATransferFailureEndsTheFrameWithItsCode) {
    const Outcome r = frame({0x73, 6, 0, 0}, nullptr, [](ScriptedPort& p) {
        // Without an acknowledge the exchange fails before anything is sent, so the count of 6
        // stays as it was.
        p.ack_after_read = k_never;
        p.count_step = 50;
    });
    EXPECT_EQ(r.run.cpu.gpr[2], k_minus(-20));
    EXPECT_TRUE(r.port.sent.empty());
    EXPECT_EQ(word(r.run, pad_test::k_bytes_left), 6u) << "not counted down";
    // The other port's work and the fetching of the next byte are already done when the failure is
    // found, and no done hook follows.
    EXPECT_EQ(r.calls, (std::vector<Call>{{reply, k_rec2, 0}, {retire, k_rec2, 0}, {tx, k_rec, 0}}));
    EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
}

// ---- The data phase's tail and the link to its epilogue ----

// The frame the data phase built: its saved registers distinct, ra the run's end.
constexpr u32 k_frame = 0x801FFF00u - 0x30u;
// Builds the stack as the data phase's epilogue expects it: seven saved registers from offset 0x10
// to 0x28 and the return address at 0x2C, with s1 holding the port record. Taking off the 0x30
// bytes must give 0x801FFF00.
void data_phase_frame(CPUState& c) {
    c.gpr[29] = k_frame;
    c.gpr[17] = k_rec;
    for (u32 i = 0; i < 7; ++i) psx_write_word(k_frame + 0x10 + 4 * i, 0x5000u + i);
    psx_write_word(k_frame + 0x2C, 0x80001F00u);  // the kit's return address
}

// The count is lowered first and the loop goes on only while the result is above zero: 3 becomes 2
// and loops, 1 becomes 0 and leaves. Starting at 0 gives 0xFFFFFFFF, which must count as negative,
// or the loop would run on.
TEST_F(PadFrames, TheByteCounterGoesBackToThePlainLoopOrOnToTheLastByte) {
    struct Case {
        u32 left, next;
    } const cases[] = {{3, k_plain_loop}, {1, k_last_byte}, {0, k_last_byte}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.left);
        const Outcome r = both_ways(k_count_down, nullptr, [&] {
            cpu.gpr[17] = k_rec;
            psx_write_word(pad_test::k_bytes_left, k.left);
        }, k.next);
        // The run stops on reaching the expected address, so the path is checked without running
        // the code behind it.
        EXPECT_EQ(r.run.cpu.pc, k.next);
        EXPECT_EQ(word(r.run, pad_test::k_bytes_left), k.left - 1);
        EXPECT_EQ(r.run.cpu.gpr[4], k_rec) << "a0 = s1 on both ways";
        EXPECT_TRUE(r.port.log.empty());
    }
}

TEST_F(PadFrames, TheLastByteIsStoredAndThePortEndsWithStatusZero) {
    const Outcome r = both_ways(k_last_byte, [](ScriptedPort& p) {
        p.rx_pending = true;
        // The byte becomes ready after three status reads that find nothing, which makes the four
        // reads expected below.
        p.rx_wait = 3;
        p.rx_byte = 0x99;
    }, [&] {
        data_phase_frame(cpu);
        psx_write_byte(k_rec + f::rx_count, 5);
    });
    // Stored at the old count, 5, which then becomes 6.
    EXPECT_EQ(byte_of(r.run, k_reply + 5), 0x99u);
    EXPECT_EQ(byte_of(r.run, k_rec + f::rx_count), 6u);
    EXPECT_EQ(r.calls, (std::vector<Call>{{done, 0, 0}}));
    EXPECT_EQ(count_of(r.port.log, 'r', k_status), 4u) << "no limit on the wait";
    EXPECT_EQ(r.run.cpu.gpr[2], 0u);
    // The values from the prepared frame, not the kit's register pattern, so these registers were
    // really loaded from the stack.
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(r.run.cpu.gpr[16 + i], 0x5000u + i) << "s" << i;
    EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
}

// After the done hook the last byte's routine runs into the epilogue: a direct call while the
// epilogue's code is as it was made from, the dispatcher's job once it has changed.
TEST_F(PadFrames, TheLastByteLinksToTheEpilogueOnlyWhileItIsIntact) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "intact");
        fresh([&] { data_phase_frame(cpu); });
        // One changed bit in the epilogue's second word is enough for its code to differ from what
        // the generated routine was made from.
        if (changed) psx_write_word(k_epilogue + 4, psx_read_word(k_epilogue + 4) ^ 4u);
        // Cleared so that a value found afterwards can only come from this dispatch.
        g_psx_last_fn_entry = 0;
        cpu.pc = 0;
        ASSERT_EQ(psx_dispatch_game_compiled(&cpu, 0x80027178u), 1) << "the done hook's return address";
        // The status is already in v0 when control goes on to the epilogue, whichever way it gets
        // there.
        EXPECT_EQ(cpu.gpr[2], 0u);
        if (changed) {
            // Control comes back with the next address in pc and the stack untouched, so the
            // dispatcher can run the changed epilogue on a complete frame.
            EXPECT_EQ(cpu.pc, k_epilogue);
            EXPECT_EQ(cpu.gpr[29], k_frame) << "the frame still on";
        } else {
            // The epilogue ran within the same dispatch: its entry was recorded, the frame is
            // gone, and pc holds the return address.
            EXPECT_EQ(cpu.pc, k_return);
            EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
            EXPECT_EQ(g_psx_last_fn_entry, k_epilogue);
        }
    }
}

TEST_F(PadFrames, ADispatchToTheTimeoutExitOrTheCounterEntersThemFromTheirStart) {
    // Run to the end, this exit sets v0 to -3 and falls into the epilogue, which takes the frame
    // off.
    const Outcome r = both_ways(k_timeout_exit, nullptr, [&] { data_phase_frame(cpu); });
    EXPECT_EQ(r.run.cpu.gpr[2], k_minus(-3));
    EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    // s1 held the port record on entry; 0x5001 is the second saved word of the prepared frame.
    EXPECT_EQ(r.run.cpu.gpr[17], 0x5001u);
    for (const u32 entry : {k_timeout_exit, k_count_down}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        fresh([&] {
            data_phase_frame(cpu);
            // With 3 left the counter goes to 2 and back into the plain loop, which is the address
            // expected for it below.
            psx_write_word(pad_test::k_bytes_left, 3);
        });
        g_psx_last_fn_entry = 0;
        cpu.pc = 0;
        ASSERT_EQ(psx_dispatch_game_compiled(&cpu, entry), 1);
        EXPECT_EQ(g_psx_last_fn_entry, entry);
        // A single dispatch ends at the hand-over to the next piece of code, so pc shows where
        // that piece begins.
        EXPECT_EQ(cpu.pc, entry == k_timeout_exit ? k_epilogue : k_plain_loop);
    }
}

// ---- Port sequencing and failure bookkeeping ----

class PadPortDone : public PadFrames {
protected:
    void SetUp() override {
        PadFrames::SetUp();
        stand_in(k_port_start, [this](CPUState& c) {
            seen_.push_back({start, c.gpr[4], 0});
            // Takes its answers from the queue in turn, and answers 1 once the queue is empty.
            c.gpr[2] = answers_.empty() ? 1u : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
        });
    }
    // Used up by each run, so the test's set-up has to fill it again for each way.
    std::vector<u32> answers_;
};

// Status 0 sets the port's group state to 0, marking its reply for digestion. -3 counts a failure
// and retires the command, and -9 does neither. After port 0, port 1 is started and its answer
// returned; an answer of 0 ends port 1 at once as failed, and v0 is 1 when no port remains.
TEST_F(PadPortDone, EndsThePortAndStartsTheNext) {
    struct Case {
        const char* what;
        u32 status, current;
        std::vector<u32> starts;
        std::vector<Call> calls;
        u32 v0;
        int32_t state0, state1;
        u32 fails0, fails1, ended;
    } const cases[] = {
        {"port 0 whole: port 1 started", 0, 0, {7}, {{start, k_rec2, 0}}, 7, 0, 5, 0, 0, 1},
        {"port 1 whole: the cycle is over", 0, 1, {}, {}, 1, 5, 0, 0, 0, 1},
        {"-9 on port 1: nothing of the record touched", k_minus(-9), 1, {}, {}, 1, 5, 5, 0, 0, 1},
        {"-9 on port 0", k_minus(-9), 0, {7}, {{start, k_rec2, 0}}, 7, 5, 5, 0, 0, 1},
        {"-3 on port 0: counted and its command retired first", k_minus(-3), 0, {7},
         {{retire, k_rec, 0}, {start, k_rec2, 0}}, 7, 5, 5, 1, 0, 1},
        {"-3 on port 1", k_minus(-3), 1, {}, {{retire, k_rec2, 0}}, 1, 5, 5, 0, 1, 1},
        {"port 1 refused: ended at once as failed", 0, 0, {0}, {{start, k_rec2, 0}, {retire, k_rec2, 0}}, 1, 0, 5, 0, 1,
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_port_done, nullptr, [&] {
            // Filled inside the set-up because that runs once for each way; filled outside, the
            // second run would find the queue empty.
            answers_ = k.starts;
            cpu.gpr[4] = k.status;
            psx_write_word(pad_test::k_current_port, k.current);
            psx_write_word(pad_test::k_port_phase, 4);
            // 5 is not a value the routine writes here, so it shows which state word was left
            // alone.
            psx_write_word(pad_test::k_group_state, 5);
            psx_write_word(pad_test::k_group_state + 4, 5);
            // Both records have a command pending, so retiring the wrong one would be visible.
            psx_write_byte(k_rec + f::command, 0x43);
            psx_write_byte(k_rec2 + f::command, 0x43);
        });
        // The command retirement is the library's own: a retired record's command moved to
        // last_command, the other records' left pending.
        std::vector<Call> starts;
        // The table names retirements together with the starts. They do not show in the call log
        // here, so they are taken out of the list and checked in the records instead.
        for (const Call& c : k.calls)
            if (c.hook != retire) starts.push_back(c);
        EXPECT_EQ(r.calls, starts);
        for (const u32 rec : {k_rec, k_rec2}) {
            const bool retired = std::find(k.calls.begin(), k.calls.end(), Call{retire, rec, 0}) != k.calls.end();
            EXPECT_EQ(byte_of(r.run, rec + f::command), retired ? 0u : 0x43u) << std::hex << rec;
            EXPECT_EQ(byte_of(r.run, rec + f::last_command), retired ? 0x43u : 0u) << std::hex << rec;
        }
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        // The port number has moved on by one for each port ended: 1 while port 1 is running, 2
        // when the cycle is over.
        EXPECT_EQ(word(r.run, pad_test::k_current_port), k.v0 == 1 ? 2u : 1u);
        EXPECT_EQ(word(r.run, pad_test::k_port_phase), 0u);
        EXPECT_EQ(word(r.run, pad_test::k_group_state), static_cast<u32>(k.state0));
        EXPECT_EQ(word(r.run, pad_test::k_group_state + 4), static_cast<u32>(k.state1));
        EXPECT_EQ(word(r.run, k_rec + f::fail_count), k.fails0);
        EXPECT_EQ(word(r.run, k_rec2 + f::fail_count), k.fails1);
        EXPECT_EQ(r.port.log, std::vector<Access>(k.ended, Access{'w', k_control, 0}))
            << "the port deselected once for each port ended";
        for (u32 n = 16; n <= 19; ++n) EXPECT_EQ(r.run.cpu.gpr[n], 0x00100000u + 0x100u * n);
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

// A running sequence gets retries until the count stands at 11. Step 1 is then abandoned with step
// 0xFF and status 2, while a later step calls the reset hook if its status is not 0. With no retry
// left or no sequence running, the record is marked as unanswered, except in configuration mode.
TEST_F(PadFrames, AFailedExchangeIsCountedRetriedAndFinallyForgotten) {
    struct Case {
        const char* what;
        u8 step, retries, status, id;
        u8 step_after, retries_after, status_after;
        bool reset, marked;
    } const cases[] = {
        {"no sequence: nothing answered", 0, 0, 0, 0x41, 0, 0, 0, false, true},
        {"no sequence, configuration mode: only counted", 0, 0, 0, 0xF3, 0, 0, 0, false, false},
        {"step 1 retried", 1, 3, 1, 0x41, 1, 4, 1, false, false},
        {"step 1 after 11 retries: abandoned", 1, 11, 1, 0x41, 0xFF, 11, 2, false, false},
        {"step 3 retried", 3, 10, 4, 0x41, 3, 11, 4, false, false},
        {"step 3 after 11 retries, nothing to forget", 3, 11, 0, 0x41, 3, 11, 0, false, true},
        {"step 3 after 11 retries: forgotten", 3, 11, 4, 0x41, 3, 11, 4, true, true},
        {"forgotten, in configuration mode", 0xFE, 11, 4, 0xF3, 0xFE, 11, 4, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_failure, nullptr, [&] {
            cpu.gpr[4] = k_rec;
            // Starts at 7 so that counting can be told from setting: each row must end with 8,
            // whatever else happens.
            psx_write_word(k_rec + f::fail_count, 7);
            psx_write_byte(k_rec + f::cfg_step, k.step);
            psx_write_byte(k_rec + f::retry_count, k.retries);
            psx_write_byte(k_rec + f::cfg_status, k.status);
            psx_write_byte(k_reply, k.id);
            // The buffer, type and length start with values other than the cleared ones, so the
            // rows that must leave them alone can be told from those that mark them.
            psx_write_byte(k_user + 1, 0x41);
            psx_write_byte(k_rec + f::ctrl_type, 4);
            psx_write_byte(k_rec + f::rx_len, 4);
        });
        EXPECT_EQ(word(r.run, k_rec + f::fail_count), 8u);
        EXPECT_EQ(byte_of(r.run, k_rec + f::cfg_step), k.step_after);
        EXPECT_EQ(byte_of(r.run, k_rec + f::retry_count), k.retries_after);
        EXPECT_EQ(byte_of(r.run, k_rec + f::cfg_status), k.status_after);
        EXPECT_EQ(r.calls.size(), k.reset ? 1u : 0u);
        // The reset hook gets the record, and the cases that expect it have both a full retry
        // count and a status other than 0.
        if (k.reset) {
            EXPECT_EQ(r.calls.front(), (Call{reset, k_rec, 0}));
        }
        const std::vector<u8> nothing_answered = {0xFF, 0}, kept = {0, 0x41};
        // Marking writes 0xFF as the status and 0 as the identification. A record that is not
        // marked keeps the bytes it had.
        EXPECT_EQ(bytes_of(r.run, k_user, 2), k.marked ? nothing_answered : kept);
        EXPECT_EQ(byte_of(r.run, k_rec + f::ctrl_type), k.marked ? 0u : 4u);
        EXPECT_EQ(byte_of(r.run, k_rec + f::rx_len), k.marked ? 0u : 4u);
    }
}

// ---- Transmit bytes and the power budget ----

TEST_F(PadFrames, TheTransmitByteByCommandAndPosition) {
    // Three header bytes come first, so the data position is tx_index - 3: index 9 is byte 6. The
    // enable flags cover only the first six bytes, which is why byte 6 goes out with its flag area
    // clear.
    struct Case {
        const char* what;
        u8 command, tx_index, count, enable0, length;
        u32 v0;
    } const cases[] = {
        {"plain poll, position 0 not enabled", 0, 3, 0, 0, 8, 0},
        {"plain poll, position 0 enabled", 0, 3, 0, 1, 8, 0x80},
        {"plain poll, byte 6 without an enable test", 0, 9, 0, 0, 8, 0x86},
        {"plain poll, past the game's bytes", 0, 11, 0, 1, 8, 0},
        {"0x4D past its parameters: 0xFF", 0x4D, 9, 6, 0, 8, 0xFF},
        {"0x4D within them", 0x4D, 5, 6, 0, 8, 0x42},
        {"0x44 past its parameters: 0", 0x44, 5, 2, 0, 8, 0},
        {"0x44 within them", 0x44, 4, 2, 0, 8, 0x41},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_tx_byte, nullptr, [&] {
            cpu.gpr[4] = k_rec;
            // Ten bytes are filled though the length is 8. Reading past the end would give 0x88,
            // not the expected 0.
            for (u32 i = 0; i < 10; ++i) {
                psx_write_byte(k_act_data + i, static_cast<u8>(0x80 + i));
                psx_write_byte(k_params + i, static_cast<u8>(0x40 + i));
            }
            psx_write_byte(k_rec + f::command, k.command);
            psx_write_byte(k_rec + f::tx_index, k.tx_index);
            psx_write_word(k_rec + f::param_ptr, k_params);
            psx_write_byte(k_rec + f::param_count, k.count);
            psx_write_word(k_rec + f::act_data_ptr, k_act_data);
            psx_write_byte(k_rec + f::act_data_len, k.length);
            // Only the flag of byte 0 is set, so the two rows for position 0 differ in nothing
            // else.
            psx_write_byte(k_rec + f::act_enable, k.enable0);
        });
        EXPECT_EQ(r.run.cpu.gpr[2], k.v0);
        // The slot flag the caller passed in a1 is gone after the call, replaced by the data
        // position, so a caller cannot count on a1.
        EXPECT_EQ(r.run.cpu.gpr[5], k.tx_index - 3u) << "a1 overwritten";
    }
}

// The budget is 60. Actuators of 40 and 30 would need 70, so the second is refused and 40 stays
// booked; 30 and 30 reach exactly 60 and both pass. A refused actuator adds nothing to the power
// used.
TEST_F(PadFrames, ActuatorsAreGrantedInTableOrderWithinTheBudget) {
    struct Actuator {
        u8 kind, power;
    };
    struct Case {
        const char* what;
        u8 type;
        u16 mode_id;
        bool output;
        std::vector<u8> bytes;
        // One entry for each output byte, giving the actuator it drives, or 0xFF for none. Two
        // bytes may name the same actuator, and it is then enough for one of them to ask.
        std::vector<u8> map;
        std::vector<Actuator> actuators;
        int32_t power;
        std::vector<u8> enabled;
        int32_t power_after;
    } const cases[] = {
        {"40 granted, then 30 refused", 7, 0x4100, true, {1, 1}, {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, {{1, 40}, {1, 30}}, 0,
         {1, 0, 0, 0, 0, 0}, 40},
        {"both granted, up to 60: every byte mapped to a granted actuator enabled, asking or not", 7, 0x4100, true,
         {0, 1, 1}, {0, 1, 0, 0xFF, 0xFF, 0xFF}, {{1, 30}, {1, 30}}, 0, {1, 1, 1, 0, 0, 0}, 60},
        {"61 is past the budget", 7, 0x4100, true, {0, 1, 1}, {0, 1, 0, 0xFF, 0xFF, 0xFF}, {{1, 30}, {1, 31}}, 0,
         {1, 0, 1, 0, 0, 0}, 30},
        {"only bit 0 counts for drive kind 0", 7, 0x4100, true, {0xFE}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {{0, 10}},
         0, {0, 0, 0, 0, 0, 0}, 0},
        {"drive kind 1: any bit", 7, 0x4100, true, {0xFE}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {{1, 10}}, 0,
         {1, 0, 0, 0, 0, 0}, 10},
        {"nine output bytes: only the first six take part", 7, 0x4100, true, {0, 0, 0, 0, 0, 0, 1, 1, 1},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {{1, 10}}, 0, {0, 0, 0, 0, 0, 0}, 0},
        {"no actuators", 7, 0x4100, true, {1}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}, 0, {0, 0, 0, 0, 0, 0}, 0},
        {"type 7, the small drive within the budget", 7, 0, true, {0x40, 0x01}, {}, {}, 50, {1, 1, 0, 0, 0, 0}, 60},
        {"type 7, one unit over", 7, 0, true, {0x40, 0x01}, {}, {}, 51, {0, 0, 0, 0, 0, 0}, 51},
        {"type 7, not the small drive's bytes", 7, 0, true, {0x80, 0x01}, {}, {}, 0, {0, 0, 0, 0, 0, 0}, 0},
        {"type 4 with one byte: all six", 4, 0, true, {0x40}, {}, {}, 0, {1, 1, 1, 1, 1, 1}, 0},
        {"type 3 without a mode", 3, 0, true, {0x40}, {}, {}, 0, {1, 0, 0, 0, 0, 0}, 0},
        {"type 3 without output bytes", 3, 0x4100, false, {}, {}, {}, 0, {1, 0, 0, 0, 0, 0}, 0},
        {"type 7 with a mode and no output bytes", 7, 0x4100, false, {}, {}, {}, 0, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome r = both_ways(k_prepare, nullptr, [&] {
            cpu.gpr[4] = k_rec;
            psx_write_byte(k_rec + f::ctrl_type, k.type);
            psx_write_half(k_rec + f::mode_id, k.mode_id);
            // A null pointer stands for a game that has given no output bytes, which is not the
            // same as a length of 0 with a valid pointer.
            psx_write_word(k_rec + f::act_data_ptr, k.output ? k_act_data : 0);
            psx_write_byte(k_rec + f::act_data_len, static_cast<u8>(k.bytes.size()));
            for (u32 i = 0; i < k.bytes.size(); ++i) psx_write_byte(k_act_data + i, k.bytes[i]);
            for (u32 i = 0; i < k.map.size(); ++i) psx_write_byte(k_rec + f::act_map + i, k.map[i]);
            psx_write_byte(k_rec + f::table_area, 0);  // would map a seventh byte to actuator 0
            psx_write_word(k_rec + f::actuator_table, k_act_table);
            psx_write_byte(k_rec + f::actuator_count, static_cast<u8>(k.actuators.size()));
            for (u32 i = 0; i < k.actuators.size(); ++i) {
                // Table entries are 5 bytes long, with the drive kind at offset 2 and the power at
                // offset 3.
                psx_write_byte(k_act_table + 5 * i + 2, k.actuators[i].kind);
                psx_write_byte(k_act_table + 5 * i + 3, k.actuators[i].power);
            }
            // Filled with a value that is neither 0 nor 1, so a flag the routine forgets to write
            // shows up.
            for (u32 i = 0; i < 6; ++i) psx_write_byte(k_rec + f::act_enable + i, 0x77);
            // Power already booked before this call, as by the other port. With 50 the small
            // drive's 10 still fits; with 51 it would reach 61 and is refused.
            psx_write_word(pad_test::k_power_used, static_cast<u32>(k.power));
        });
        EXPECT_EQ(bytes_of(r.run, k_rec + f::act_enable, 6), k.enabled);
        EXPECT_EQ(word(r.run, pad_test::k_power_used), static_cast<u32>(k.power_after));
        // This byte follows the six map entries and must neither be used as a seventh one nor
        // written.
        EXPECT_EQ(byte_of(r.run, k_rec + f::table_area), 0u);
        EXPECT_EQ(r.run.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
        EXPECT_EQ(r.run.cpu.gpr[29], 0x801FFF00u);
    }
}

// ---- On the machine: the real serial port, root counter 2 and interrupt controller ----

// One vertical blank's polling cycle, the element's handler run on the scheduler: a digital pad
// in port 1, an analog pad in port 2, the library's own frame steps, transmit and preparation
// routines and port done hook in the hook words, and the library's scheduling, reply delivery,
// command retirement and reset.
class PadCycleOnTheMachine : public game_test::GameTest {
protected:
    // Set in the constructor, which runs before SetUp, so the base set-up already sees that real
    // devices are wanted.
    PadCycleOnTheMachine() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        psx_cycles_set_device_timing(nullptr);
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    }
    static constexpr u32 k_schedule_fn = 0x80027760u, k_reply_fn = 0x80027870u, k_reset_fn = 0x8002729Cu;

    // The values to compare after a cycle, read out of memory so that the first run's results
    // survive the second run's fresh start.
    struct Seen {
        u32 v0, current, phase, state0, state1, fails0, fails1, rx0, rx1;
        std::vector<u8> reply0, reply1, user0, user1;
        u32 step0, status0, step1;
        bool operator==(const Seen&) const = default;
    };
    // Runs one full cycle from a fresh state, generated or interpreted, and reads the result. Both
    // calls must set up the same things for their results to be comparable.
    Seen cycle(bool generated) {
        fresh([] {
            for (u32 port = 0; port < 2; ++port) {
                const u32 rec = k_rec + port * pad_test::k_pad_port_size;
                psx_write_word(rec + f::reply_buf, k_reply + port * pad_test::k_pad_buf_size);
                psx_write_word(rec + f::aux_buf, k_aux + port * pad_test::k_pad_buf_size);
                psx_write_word(rec + f::user_buffer, port ? k_user2 : k_user);
                // -1 means that no earlier reply is waiting, so whatever gets digested in this
                // cycle comes from this cycle.
                psx_write_word(pad_test::k_group_state + 4 * port, static_cast<u32>(-1));
            }
            psx_write_word(pad_test::k_ports_word, k_rec);
            psx_write_word(pad_test::k_port_done_hook, k_port_done);
            psx_write_word(pad_test::k_reset_hook, k_reset_fn);
            psx_write_word(pad_test::k_tx_byte_hook, k_tx_byte);
            psx_write_word(pad_test::k_out_prepare_hook, k_prepare);
            psx_write_word(pad_test::k_schedule_hook, k_schedule_fn);
            psx_write_word(pad_test::k_reply_hook, k_reply_fn);
            psx_write_word(pad_test::k_command_done_hook, k_retire);
            psx_write_word(pad_test::k_poll_enabled, 1);
        });
        // The devices start anew for each run, so the first cycle leaves nothing to the second,
        // and the pads are set up after that.
        sio_init();
        timers_init();
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
        // A cleared bit is a pressed button: clearing bits 3 and 14 of 0xFFFF gives 0xBFF7. The
        // reply carries the low byte first, so 0xF7 and then 0xBF.
        sio_set_pad_state_slot(0, 0xBFF7);  // Start and Cross held (active low)
        sio_set_pad_connected(1, 1);
        // Four different stick values make the order on the line visible: the reply brings 0x33
        // and 0x44 before 0x11 and 0x22.
        sio_set_pad_analog(1, 1, 0x11, 0x22, 0x33, 0x44);
        sio_set_pad_state_slot(1, 0x7FFE);  // Select and Square
        Seen s{};
        s.v0 = game_test::call_on_scheduler(cpu, generated, k_handler, 1, 0x801FFF00u, k_return);
        s.current = psx_read_word(pad_test::k_current_port);
        s.phase = psx_read_word(pad_test::k_port_phase);
        s.state0 = psx_read_word(pad_test::k_group_state);
        s.state1 = psx_read_word(pad_test::k_group_state + 4);
        s.fails0 = psx_read_word(k_rec + f::fail_count);
        s.fails1 = psx_read_word(k_rec2 + f::fail_count);
        s.rx0 = psx_read_byte(k_rec + f::rx_count);
        s.rx1 = psx_read_byte(k_rec2 + f::rx_count);
        // Eight bytes hold the longest reply here, the analog pad's two header bytes and six data
        // bytes. For the digital pad the last four must stay 0.
        for (u32 i = 0; i < 8; ++i) {
            s.reply0.push_back(static_cast<u8>(psx_read_byte(k_reply + i)));
            s.reply1.push_back(static_cast<u8>(psx_read_byte(k_reply + pad_test::k_pad_buf_size + i)));
        }
        for (u32 i = 0; i < 4; ++i) {
            s.user0.push_back(static_cast<u8>(psx_read_byte(k_user + i)));
            s.user1.push_back(static_cast<u8>(psx_read_byte(k_user2 + i)));
        }
        s.step0 = psx_read_byte(k_rec + f::cfg_step);
        s.status0 = psx_read_byte(k_rec + f::cfg_status);
        s.step1 = psx_read_byte(k_rec2 + f::cfg_step);
        return s;
    }
};

TEST_F(PadCycleOnTheMachine, ADigitalAndAnAnalogPadAnswerOneVerticalBlank) {
    const Seen interpreted = cycle(false);
    const Seen generated = cycle(true);
    // The two runs are compared as a whole first, so the detailed checks below need only one of
    // them.
    EXPECT_TRUE(generated == interpreted);
    const Seen& s = interpreted;
    EXPECT_EQ(s.v0, 0u);
    EXPECT_EQ(s.current, 2u) << "both ports done";
    EXPECT_EQ(s.phase, 0u);
    EXPECT_EQ(s.reply0, (std::vector<u8>{0x41, 0x5A, 0xF7, 0xBF, 0, 0, 0, 0}));
    // The identification, the marker and two button bytes, in line with the 2 data bytes that 0x41
    // announces.
    EXPECT_EQ(s.rx0, 4u);
    EXPECT_EQ(s.reply1, (std::vector<u8>{0x73, 0x5A, 0xFE, 0x7F, 0x33, 0x44, 0x11, 0x22}));
    EXPECT_EQ(s.rx1, 8u);
    // status 0 for both: port 1's reply digested in port 2's frame, port 2's left for the next cycle
    EXPECT_EQ(s.state0, 0xFFFFFFFFu);
    // 0 marks a reply received but not yet digested. No later frame in this cycle offers a gap for
    // port 2's reply.
    EXPECT_EQ(s.state1, 0u);
    // The game's buffer begins with a status of 0 and the identification, then the button bytes;
    // the 0x5A marker is left out.
    EXPECT_EQ(s.user0, (std::vector<u8>{0x00, 0x41, 0xF7, 0xBF})) << "port 1's reply delivered";
    EXPECT_EQ(s.step0, 1u) << "and its configuration sequence started";
    EXPECT_EQ(s.status0, 1u);
    EXPECT_EQ(s.user1, (std::vector<u8>{0, 0, 0, 0})) << "port 2's not yet";
    EXPECT_EQ(s.step1, 0u);
    // A failure on either port would have raised its count even if the replies looked right.
    EXPECT_EQ(s.fails0, 0u);
    EXPECT_EQ(s.fails1, 0u);
}

}  // namespace

}  // namespace game_pad_frames_test
