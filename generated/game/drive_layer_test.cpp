// The drive layer (command issue and resend, periodic tick, response dispatch and handlers), the
// handler list and the kernel call stubs, run generated and interpreted on one fixture. The
// drive's low-level routines are stood in: the command writer logs every command in guest RAM
// and answers what the case asks, the status decoder keeps the status bits as the drive layer
// reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_drive_layer_test {

namespace {

using game_test::Snapshot;

// Guest addresses of the layer's own state, bytes and words mixed. The parameter bytes start at an
// odd address (0x80035C59), right after the command byte, so the tests fill them byte by byte. The
// byte at 0x80035C89 has no name here and is reached as k_playing + 1.
constexpr u32 k_enabled = 0x80035C54u, k_cmd = 0x80035C58u, k_params = 0x80035C59u, k_param_ptr = 0x80035C60u;
constexpr u32 k_status = 0x80035C6Cu, k_selector = 0x80035C70u, k_state = 0x80035C74u, k_step = 0x80035C78u;
constexpr u32 k_sub = 0x80035C7Cu, k_accepted = 0x80035C80u, k_mode = 0x80035C81u, k_location = 0x80035C82u;
constexpr u32 k_halted = 0x80035C86u, k_read_cmd = 0x80035C87u, k_playing = 0x80035C88u, k_reading = 0x80035C8Au;
constexpr u32 k_motor = 0x80035C8Bu, k_ticks = 0x80035C8Cu, k_passes = 0x80035C90u, k_speed_wait = 0x80035C94u;
constexpr u32 k_timeout = 0x80035C98u, k_retries = 0x80035C9Cu, k_start_wait = 0x80035CA0u;
// The timeout table is indexed by command, 4 bytes an entry. The toggle word lies 0x100 bytes
// after its start, so an index of 64 or more reads past the toggle: 0xFF gives 0x80035CA8 + 0x3FC
// = 0x800360A4.
constexpr u32 k_done = 0x80035CA4u, k_last = 0x80035CA5u, k_timeouts = 0x80035CA8u, k_toggle = 0x80035DA8u;
constexpr u32 k_cb_tick = 0x800CB628u, k_cb_a = 0x800CB62Cu, k_cb_b = 0x800CB630u, k_cb_c = 0x800CB634u;
// Eight slot words fill 0x80031A4C to 0x80031A6B, and the run count follows at once. Index 8
// therefore lands on the count, which the handler list test relies on.
constexpr u32 k_slots = 0x80031A4Cu, k_runs = 0x80031A6Cu;
// The routines.
constexpr u32 k_request = 0x800243A4u, k_direct = 0x80024494u, k_issue = 0x800244D4u, k_resend = 0x8002497Cu;
constexpr u32 k_tick = 0x800246ACu, k_dispatch = 0x80024A04u, k_queued = 0x80024B14u, k_polled = 0x80024CF8u;
constexpr u32 k_other = 0x80024F80u, k_interrupt = 0x8002506Cu;
// The fixture's own words and guest routines (stood in).
constexpr u32 k_answer = 0x80110FF0u;  // what the command writer answers
// A record takes 8 bytes, the command and its parameter address. From 0x80110004 there is room for
// 509 records before the next one would overwrite k_answer at 0x80110FF0.
constexpr u32 k_sent = 0x80110000u;    // count, then {command, parameter address, p0..p3} per command
constexpr u32 k_ran = 0x80111000u;     // count, then {routine, a0, a1} per guest routine run
constexpr u32 k_result = 0x80100000u, k_caller_params = 0x80100010u;
constexpr u32 k_fn_a = 0x80004000u, k_fn_b = 0x80004100u, k_fn_c = 0x80004200u, k_fn_tick = 0x80004300u;

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
void putb(u32 a, u32 v) { psx_write_byte(a, v); }
u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }
u32 word(const Snapshot& o, u32 a) {
    u32 v;
    // The mask turns a guest address into an offset in the RAM image. Copying bytes works at any
    // alignment, which k_location (0x80035C82) needs.
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}

// Appends one 12-byte record, then raises the count. The log lives in guest RAM, so it is part of
// the snapshot a run leaves and starts from whatever the set-up left there.
void log_ran(u32 routine, CPUState& c) {
    const u32 n = get(k_ran);
    put(k_ran + 4 + 12 * n, routine);
    put(k_ran + 8 + 12 * n, c.gpr[4]);
    put(k_ran + 12 + 12 * n, c.gpr[5]);
    put(k_ran, n + 1);
    // The result depends on the call's position: the first routine run returns 0x70, the second
    // 0x71. A test can thus tell which call's v0 reached the caller, or that the caller loaded v0
    // again afterwards.
    c.gpr[2] = 0x70 + n;
}

// One logged command. The parameter address is 0 when the command went out without parameters; the
// bytes themselves are not logged, so tests check them at k_params.
struct Sent {
    u32 command, params;
    bool operator==(const Sent&) const = default;
};
struct Ran {
    u32 routine, a0, a1;
    bool operator==(const Ran&) const = default;
};
std::vector<Sent> sent(const Snapshot& o) {
    std::vector<Sent> v;
    for (u32 i = 0; i < word(o, k_sent); ++i) v.push_back({word(o, k_sent + 4 + 8 * i), word(o, k_sent + 8 + 8 * i)});
    return v;
}
// Reads back what log_ran stored, oldest call first, so comparing vectors checks the order and
// number of calls as well as their arguments.
std::vector<Ran> ran(const Snapshot& o) {
    std::vector<Ran> v;
    for (u32 i = 0; i < word(o, k_ran); ++i)
        v.push_back({word(o, k_ran + 4 + 12 * i), word(o, k_ran + 8 + 12 * i), word(o, k_ran + 12 + 12 * i)});
    return v;
}

class DriveLayer : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(0x80029158u, [](CPUState&) {});
        stand_in(0x80025248u, [](CPUState& c) {  // the 4-byte copy
            const u32 to = c.gpr[4], from = c.gpr[5];
            if (!to) return;
            // With no source, just the first destination byte is zeroed; the other three keep
            // their old values.
            if (!from) {
                putb(to, 0);
                return;
            }
            // Byte by byte because the destination can be k_params, an odd address where a word
            // access would be misaligned.
            for (u32 i = 0; i < 4; ++i) putb(to + i, psx_read_byte(from + i));
        });
        stand_in(0x80028CC4u, [](CPUState& c) {  // the command writer
            const u32 n = get(k_sent);
            put(k_sent + 4 + 8 * n, c.gpr[4]);
            put(k_sent + 8 + 8 * n, c.gpr[5]);
            put(k_sent, n + 1);
            EXPECT_EQ(c.gpr[6], 0u);
            EXPECT_EQ(c.gpr[7], 1u) << "waits for the first answer";
            // Zero, the answer when a case leaves k_answer alone, counts as accepted. The refusal
            // tests put 0xFFFFFFFF or 0xFFFFFFFE there.
            c.gpr[2] = get(k_answer);
        });
        stand_in(0x80025100u, [](CPUState& c) {  // the status decoder: byte 0 of the response
            // Status 0x22, for example, has bits 5 and 1 set: reading and motor become 1, playing
            // 0. Bit 4, the open lid, gets no byte of its own and is found in k_status. Flags
            // preset by a case are overwritten once this runs.
            const u32 s = psx_read_byte(c.gpr[5]);
            putb(k_playing, s >> 7 & 1);
            putb(k_playing + 1, s >> 6 & 1);
            putb(k_reading, s >> 5 & 1);
            putb(k_motor, s >> 1 & 1);
            putb(k_status, s);
        });
        // Two game routines share the logger with the fixture's own. The address is captured by
        // value, so the record names the routine that was called.
        for (u32 f : {k_fn_a, k_fn_b, k_fn_c, k_fn_tick, 0x8001E318u, 0x8002C4B8u})
            stand_in(f, [f](CPUState& c) { log_ran(f, c); });
        for (u32 table : {0xA0u, 0xB0u, 0xC0u})
            stand_in(table, [table](CPUState& c) {
                // Kernel calls carry their function number in t1 (register 9). Shifting the table
                // address up by 8 keeps both in one word: function 0x0B of table 0xB0 is logged as
                // 0xB00B.
                log_ran(table << 8 | c.gpr[9], c);
                // The stub jumps through t2 (register 10), which must still hold the table's
                // address on arrival.
                EXPECT_EQ(c.gpr[10], table);
            });
    }
    // The layer set up and idle, the callback words naming the fixture's routines.
    static void ready(u32 state = 1) {
        // Call this first in a set-up, since it overwrites words that a case then changes. Step 11
        // with selector 33 is the resting position that finished requests return to.
        put(k_enabled, 1);
        put(k_state, state);
        put(k_step, 11);
        put(k_selector, 33);
        // A different routine for each of these three words, so the log shows which one was used.
        // The tick callback is not set here; tests that want it store k_cb_tick themselves.
        put(k_cb_a, k_fn_a);
        put(k_cb_b, k_fn_b);
        put(k_cb_c, k_fn_c);
        // A zero response means no status bit is set unless the case writes byte 0 of it
        // afterwards.
        for (u32 i = 0; i < 8; ++i) putb(k_result + i, 0);
    }
};

// ---- Command issue ----

TEST_F(DriveLayer, RedundantCommandsBecomeTheStatusQuery) {
    // Motor, done and last describe the state before the call, and sent is the byte expected at
    // the command writer. The row with motor byte 2 separates "equal to 1" from "not zero", and
    // 0x1FF shows that the command is cut to its low byte.
    const struct {
        u32 command, motor, done, last, sent;
    } cases[] = {
        {8, 0, 0, 0, 1},    {8, 2, 0, 0, 1},    {8, 1, 0, 0, 8},  // stop unless the motor byte is 1
        {7, 1, 0, 0, 1},    {7, 0, 0, 0, 7},                      // motor on only when it is 1
        {9, 0, 1, 9, 1},    {9, 0, 1, 6, 9},    {9, 0, 0, 9, 9},  // pause only after a completed pause
        {0x1FF, 0, 0, 0, 0xFF},
    };
    for (const auto& t : cases) {
        // The label packs the row into decimal digits: command 9 with motor 0, done 1 and last 9
        // reads 9019.
        SCOPED_TRACE(t.command * 1000 + t.motor * 100 + t.done * 10 + t.last);
        const Snapshot g = both(k_issue, [&] {
            ready();
            putb(k_motor, t.motor);
            putb(k_done, t.done);
            putb(k_last, t.last);
            cpu.gpr[4] = t.command;
            cpu.gpr[5] = 0;
        });
        EXPECT_EQ(sent(g), (std::vector<Sent>{{t.sent, 0}}));
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(byte(g, k_cmd), t.sent);
        EXPECT_EQ(byte(g, k_accepted), t.sent);
        // 60 ticks a unit of the game's timeout table, indexed by the command byte (for 0xFF a
        // word of the data after the table), or 30 for 0.
        const u32 units = word(g, 0x80035CA8u + 4 * (t.command & 0xFFu));
        // The index is the command asked for, not the one sent. A stop (8) that becomes the query
        // (1) is still expected to use entry 8 of the table.
        EXPECT_EQ(word(g, k_timeout), units ? 60 * units : 30u);
        if (t.sent != 1) {
            EXPECT_EQ(byte(g, k_last), t.sent);
            EXPECT_EQ(byte(g, k_done), 0u) << "the flag is cleared for a command other than the query";
        } else {
            EXPECT_EQ(byte(g, k_last), t.last) << "the query leaves the last command alone";
            EXPECT_EQ(byte(g, k_done), t.done);
        }
    }
}

TEST_F(DriveLayer, ParametersAndTheTimeoutTable) {
    // The product with 60 wraps at 32 bits: -1 gives -60, which is 0xFFFFFFC4, and 0x04444445 x 60
    // = 2^32 + 44 leaves 0x2C. Zero does not mean no timeout but selects 30.
    const struct {
        u32 command;
        int32_t table_word;
        u32 timeout;
    } cases[] = {{0x06, 0, 30}, {0x06, 1, 60}, {0x06, 3, 180}, {0x06, -1, 0xFFFFFFC4u}, {0x06, 0x04444445, 0x0000002Cu}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.table_word);
        // The table is game data the case changes in RAM, outside every routine's code.
        const Snapshot g = both(k_issue, [&] {
            ready();
            put(k_timeouts + 4 * t.command, static_cast<u32>(t.table_word));
            for (u32 i = 0; i < 4; ++i) putb(k_caller_params + i, 0xC0 + i);
            cpu.gpr[4] = t.command;
            cpu.gpr[5] = k_caller_params;
        });
        EXPECT_EQ(word(g, k_timeout), t.timeout);
        EXPECT_EQ(word(g, k_param_ptr), k_params);
        EXPECT_EQ(sent(g), (std::vector<Sent>{{t.command, k_params}}));
        // k_params - 1 is the aligned word holding the command byte and the first three
        // parameters, so shifting out the command leaves C0, C1, C2 in little-endian order. The
        // fourth byte falls in the next word and is not covered here.
        EXPECT_EQ(word(g, k_params - 1) >> 8, 0xC2C1C0u);
    }
    // A status query with parameters copies them but sends none, with the query's timeout.
    const Snapshot q = both(k_issue, [&] {
        ready();
        // Entry 1 belongs to the query; 2 units make the 120 ticks expected below.
        put(k_timeouts + 4, 2);
        for (u32 i = 0; i < 4; ++i) putb(k_caller_params + i, 0xD0 + i);
        cpu.gpr[4] = 1;
        cpu.gpr[5] = k_caller_params;
    });
    EXPECT_EQ(byte(q, k_params), 0xD0u);
    EXPECT_EQ(byte(q, k_params + 3), 0xD3u);
    EXPECT_EQ(word(q, k_param_ptr), 0u);
    EXPECT_EQ(sent(q), (std::vector<Sent>{{1, 0}}));
    EXPECT_EQ(word(q, k_timeout), 120u);
}

TEST_F(DriveLayer, ARefusedCommandIsNotSentAgainAndKeepsTheOldRecord) {
    // The old record is seeded with values other than command 6, so an update on refusal would
    // show. A timeout of 0 means nothing is pending, which is why the tick will not resend this
    // command later.
    const Snapshot g = both(k_issue, [&] {
        ready();
        put(k_answer, 0xFFFFFFFFu);
        putb(k_accepted, 0x15);
        putb(k_done, 1);
        putb(k_last, 0x15);
        put(k_retries, 7);
        cpu.gpr[4] = 6;
        cpu.gpr[5] = 0;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(word(g, k_timeout), 0u);
    EXPECT_EQ(word(g, k_retries), 0u);
    EXPECT_EQ(byte(g, k_cmd), 6u) << "the refused command stays the current one";
    EXPECT_EQ(byte(g, k_accepted), 0x15u);
    EXPECT_EQ(byte(g, k_done), 1u);
    EXPECT_EQ(byte(g, k_last), 0x15u);
}

TEST_F(DriveLayer, StartingAndDirectIssueRefuseWhileACommandIsPending) {
    // A request needs no pending timeout, an enabled layer and state 1; one row breaks each
    // condition in turn. A negative timeout does not count as pending. Direct issue looks at the
    // timeout alone, so it goes through even when disabled and in state 2.
    const struct {
        u32 routine, timeout, enabled, state;
        bool issued;
    } cases[] = {{k_request, 1, 1, 1, false}, {k_request, 0, 0, 1, false}, {k_request, 0, 1, 2, false},
                 {k_request, 0xFFFFFFFFu, 1, 1, true}, {k_direct, 5, 1, 1, false}, {k_direct, 0, 0, 2, true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.routine + t.timeout * 100 + t.state);
        const Snapshot g = both(t.routine, [&] {
            ready(t.state);
            put(k_enabled, t.enabled);
            put(k_timeout, t.timeout);
            // A marker that neither path stores itself (they write 31 or 32), so a write made
            // before the refusal would be visible.
            put(k_selector, 0x99);
            cpu.gpr[4] = 0x306;
            cpu.gpr[5] = 0;
        });
        EXPECT_EQ(sent(g).size(), t.issued ? 1u : 0u);
        EXPECT_EQ(g.cpu.gpr[2], t.issued ? 1u : 0u);
        if (!t.issued) {
            EXPECT_EQ(word(g, k_selector), 0x99u) << "nothing written";
            continue;
        }
        EXPECT_EQ(sent(g)[0].command, 6u);
        if (t.routine == k_request) {
            // The selector records who asked, so that the response reaches the right handler: 31
            // is the value with which the dispatch test enters the queued handler. Taking state 2
            // here also blocks a second request until this one ends.
            EXPECT_EQ(word(g, k_selector), 31u);
            EXPECT_EQ(word(g, k_state), 2u);
            EXPECT_EQ(word(g, k_step), 11u);
        } else {
            EXPECT_EQ(word(g, k_selector), 32u);
            EXPECT_EQ(word(g, k_state), 2u) << "the request words are left alone";
        }
    }
}

// Unlike a refused first issue, which leaves the timeout at 0, a refused resend stays armed. The
// tick can therefore expire it and try again.
TEST_F(DriveLayer, TheResendCountsWithoutLimitAndRearmsTheTimeout) {
    const Snapshot g = both(k_resend, [&] {
        ready();
        put(k_answer, 0xFFFFFFFEu);
        putb(k_cmd, 0x15);
        put(k_param_ptr, k_params);
        put(k_retries, 0xFFFFFFFFu);
        put(k_timeouts + 4 * 0x15, 1);
    });
    EXPECT_EQ(word(g, k_retries), 0u) << "wraps: no limit";
    EXPECT_EQ(word(g, k_timeout), 60u) << "armed although refused";
    EXPECT_EQ(sent(g), (std::vector<Sent>{{0x15, k_params}}));
    EXPECT_EQ(g.cpu.gpr[2], 0u);
}

// ---- The periodic tick ----

TEST_F(DriveLayer, AnExpiringTimeoutResendsAndEndsTheTick) {
    // State 3 with no motor would normally poll, so a single logged command proves that the resend
    // ended the tick early. The timeout goes from 1 to 0, triggers the resend and is rearmed to
    // 30.
    const Snapshot g = both(k_tick, [&] {
        ready(3);
        put(k_timeout, 1);
        put(k_speed_wait, 5);
        putb(k_cmd, 6);
        put(k_cb_tick, k_fn_tick);
    });
    EXPECT_EQ(sent(g), (std::vector<Sent>{{6, 0}})) << "the resend, no poll";
    EXPECT_EQ(word(g, k_timeout), 30u);
    EXPECT_EQ(word(g, k_speed_wait), 5u) << "no countdown in that tick";
    EXPECT_TRUE(ran(g).empty()) << "no tick callback";
    // Only a positive timeout counts down. Both values leave the rest of the tick running, as the
    // start wait going from 2 to 1 shows, and step 11 in state 2 sends nothing.
    for (u32 t : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(t);
        const Snapshot h = both(k_tick, [&] {
            ready(2);
            put(k_timeout, t);
            put(k_step, 11);
            put(k_speed_wait, 0xFFFFFFFFu);
            put(k_start_wait, 2);
        });
        EXPECT_EQ(word(h, k_timeout), t) << "neither counted nor resent";
        EXPECT_EQ(word(h, k_speed_wait), 0xFFFFFFFFu);
        EXPECT_EQ(word(h, k_start_wait), 1u);
        EXPECT_TRUE(sent(h).empty());
    }
}

TEST_F(DriveLayer, TheStepMachinePollsAndEndsWaits) {
    // Step 12 alternates between the query and set mode by way of the toggle, step 14 picks its
    // command by sub-step, and step 15 waits out the speed countdown. Step 16 ends once playing is
    // set, step 17 once reading is set. A finished wait goes back to state 1, step 11.
    const struct {
        u32 step, sub, toggle, timeout, speed_wait, playing, reading;
        std::vector<Sent> sent;
        u32 state_after, step_after, toggle_after;
    } cases[] = {
        {12, 0, 0, 0, 0, 0, 0, {{1, 0}}, 2, 12, 1},          // the query, then the toggle set
        {12, 0, 0, 3, 0, 0, 0, {}, 2, 12, 1},                // pending: no poll, toggled all the same
        {12, 0, 1, 0, 0, 0, 0, {{0x0E, 0}}, 2, 12, 0},       // set mode, parameter on the stack
        {13, 0, 1, 0, 0, 0, 0, {{1, 0}}, 2, 13, 0},
        {13, 0, 1, 9, 0, 0, 0, {}, 2, 13, 0},                // cleared, pending or not
        {14, 21, 0, 0, 0, 0, 0, {{1, 0}}, 2, 14, 0},
        {14, 23, 0, 0, 0, 0, 0, {{0x13, 0}}, 2, 14, 0},
        {14, 24, 0, 0, 0, 0, 0, {{1, 0}}, 2, 14, 0},
        {14, 25, 0, 0, 0, 0, 0, {}, 2, 14, 0},
        {15, 0, 0, 0, 1, 0, 0, {}, 1, 11, 0},                // 1 counts down to 0 first: ends
        {15, 0, 0, 0, 0xFFFFFFFFu, 0, 0, {}, 2, 15, 0},      // negative never ends it
        {15, 0, 0, 0, 0, 0, 0, {}, 1, 11, 0},
        {16, 0, 0, 0, 0, 0, 0, {{1, 0}}, 2, 16, 0},
        {16, 0, 0, 0, 0, 1, 0, {}, 1, 11, 0},
        {17, 0, 0, 0, 0, 1, 0, {{1, 0}}, 2, 17, 0},
        {17, 0, 0, 0, 0, 0, 1, {}, 1, 11, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.step * 100 + t.sub + t.toggle * 1000 + t.speed_wait);
        const Snapshot g = both(k_tick, [&] {
            ready(2);
            put(k_step, t.step);
            put(k_sub, t.sub);
            put(k_toggle, t.toggle);
            put(k_timeout, t.timeout);
            put(k_speed_wait, t.speed_wait);
            putb(k_playing, t.playing);
            putb(k_reading, t.reading);
            // State 1 with the motor byte at 0 polls on its own, so 1 here keeps that query out of
            // the rows that end in state 1.
            putb(k_motor, 1);
        });
        std::vector<Sent> expected = t.sent;
        // Set mode is given a parameter on the stack, but issue copies it to k_params and passes
        // that address on. The table's 0 is replaced by it here.
        if (!expected.empty() && expected[0].command == 0x0E) expected[0].params = k_params;
        EXPECT_EQ(sent(g), expected);
        if (!expected.empty()) {
            EXPECT_EQ(word(g, k_selector), 32u);
        }
        EXPECT_EQ(word(g, k_state), t.state_after);
        EXPECT_EQ(word(g, k_step), t.step_after);
        EXPECT_EQ(word(g, k_toggle), t.toggle_after);
        if (t.toggle && t.step == 12) {
            EXPECT_EQ(byte(g, k_params), 0u) << "the stack's zero byte";
        }
    }
}

TEST_F(DriveLayer, SubStep22CountsEveryTickAndTheCallbackRunsUnlessDisabled) {
    // Sub-step 22 counts although a command is pending, and the timeout runs beside it (4 to 3).
    // The count matters to the polled handler, which still waits at 300 and gives up at 301.
    const Snapshot g = both(k_tick, [&] {
        ready(2);
        put(k_step, 14);
        put(k_sub, 22);
        put(k_ticks, 300);
        put(k_timeout, 4);
        put(k_cb_tick, k_fn_tick);
    });
    EXPECT_EQ(word(g, k_ticks), 301u);
    EXPECT_EQ(word(g, k_timeout), 3u);
    EXPECT_TRUE(sent(g).empty());
    ASSERT_EQ(ran(g).size(), 1u);
    EXPECT_EQ(ran(g)[0].routine, k_fn_tick) << "the tick callback after a tick of step 14";
    const Snapshot off = both(k_tick, [&] {
        ready(1);
        put(k_enabled, 0);
        putb(k_motor, 1);
        put(k_cb_tick, k_fn_tick);
    });
    EXPECT_TRUE(ran(off).empty()) << "not while disabled";
}

TEST_F(DriveLayer, TheIdlePollByStateAndMotor) {
    // State 1 polls only while the motor byte is 0, state 3 whether it is 0 or 1, and states 2 and
    // 4 not at all. The pending row uses 2 because a timeout of 1 would expire in this tick and
    // send a command of its own.
    const struct {
        u32 state, motor, timeout;
        bool polled;
    } cases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {3, 1, 0, true}, {3, 0, 2, false}, {2, 0, 0, false}, {4, 0, 0, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.state * 100 + t.motor * 10 + t.timeout);
        const Snapshot g = both(k_tick, [&] {
            ready(t.state);
            put(k_step, 11);
            putb(k_motor, t.motor);
            put(k_timeout, t.timeout);
        });
        EXPECT_EQ(sent(g).size(), t.polled ? 1u : 0u);
        if (t.polled) {
            EXPECT_EQ(word(g, k_selector), 33u);
        }
    }
}

// ---- Response dispatch ----

TEST_F(DriveLayer, DispatchKeepsTheCompletionFlagAndPicksTheHandler) {
    // The status goes in as response byte 0 and passes through the decoder first, so 0x22 makes
    // the drive count as reading and a pause not yet complete. The code carries an extra 0x100 in
    // a0 to show that its low byte decides.
    const struct {
        u32 code, command, status, selector;
        u32 done_after, state_after, step_after;
    } cases[] = {
        {2, 1, 0x02, 33, 0, 2, 11},     // the query sets no flag
        {2, 6, 0x02, 33, 1, 2, 11},
        {2, 9, 0x02, 33, 1, 2, 11},     // pause, neither playing nor reading
        {2, 9, 0x22, 33, 0, 2, 11},     // pause while reading
        {3, 6, 0x02, 33, 0, 2, 11},     // other codes leave the flag
        {2, 6, 0x12, 31, 1, 2, 12},     // lid open: the queued handler gets 5
        {2, 0x0A, 0x02, 31, 1, 1, 11},  // queued: ends the request
        {5, 6, 0x02, 0x77, 0, 1, 11},   // any other selector: the other handler, error ends it
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.code * 1000 + t.command * 10 + t.selector);
        const Snapshot g = both(k_dispatch, [&] {
            ready(2);
            put(k_cb_a, 0);
            putb(k_cmd, t.command);
            put(k_selector, t.selector);
            put(k_timeout, 12);
            put(k_retries, 3);
            putb(k_result, t.status);
            cpu.gpr[4] = 0x100 | t.code;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(byte(g, k_done), t.done_after);
        // A response ends the pending command: with the timeout at 0 the tick has nothing to
        // resend and a new command may be issued.
        EXPECT_EQ(word(g, k_timeout), 0u);
        EXPECT_EQ(word(g, k_retries), 0u);
        EXPECT_EQ(word(g, k_selector), 33u) << "falls back to idle";
        EXPECT_EQ(word(g, k_state), t.state_after);
        EXPECT_EQ(word(g, k_step), t.step_after);
        EXPECT_EQ(g.cpu.gpr[2], 33u);
    }
}

// ---- The handlers ----

TEST_F(DriveLayer, QueuedRequestsByCommand) {
    // For set mode the handler compares bit 7 of the old and new mode. 0x00 to 0x80 and 0x80 to
    // 0x20 change it and start the speed wait of 3 ticks; 0x20 to 0x00 does not, so the request
    // ends at once. 0x03 goes on to step 16, 0x06 and 0x1B to step 17, and the other rows end
    // directly.
    const struct {
        u32 command, mode, param;
        u32 state_after, step_after;
    } cases[] = {
        {0x0E, 0x00, 0x80, 2, 15}, {0x0E, 0x80, 0x20, 2, 15}, {0x0E, 0x20, 0x00, 1, 11},
        {0x03, 0, 0, 2, 16},       {0x06, 0, 0, 2, 17},       {0x1B, 0, 0, 2, 17},
        {0x00, 0, 0, 1, 11},       {0x01, 0, 0, 1, 11},       {0x1C, 0, 0, 1, 11},       {0xFF, 0, 0, 1, 11},
        {0x02, 0, 0, 1, 11},       {0x08, 0, 0, 1, 11},       {0x15, 0, 0, 1, 11},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.command);
        const Snapshot g = both(k_queued, [&] {
            ready(2);
            putb(k_cmd, t.command);
            putb(k_mode, t.mode);
            putb(k_params, t.param);
            for (u32 i = 1; i < 4; ++i) putb(k_params + i, 0x30 + i);
            // Markers for the record bytes: a command that has no business with one of them must
            // leave its marker standing.
            put(k_location, 0x99999999u);
            putb(k_halted, 0x77);
            putb(k_read_cmd, 0x77);
            cpu.gpr[4] = 0x302;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_state), t.state_after);
        EXPECT_EQ(word(g, k_step), t.step_after);
        EXPECT_EQ(ran(g), (std::vector<Ran>{{k_fn_a, 2, k_result}}));
        EXPECT_EQ(g.cpu.gpr[2], 0x70u) << "the callback's v0";
        if (t.command == 0x0E) {
            EXPECT_EQ(byte(g, k_mode), t.param);
            EXPECT_EQ(word(g, k_speed_wait), t.step_after == 15 ? 3u : 0u);
        }
        if (t.command == 0x03 || t.command == 0x06 || t.command == 0x1B) {
            EXPECT_EQ(byte(g, k_read_cmd), t.command);
            EXPECT_EQ(word(g, k_start_wait), 1200u);
        }
        // Command 2 keeps its four parameter bytes as the location. With 0x00, 0x31, 0x32, 0x33 in
        // memory the little-endian word is 0x33323100.
        EXPECT_EQ(word(g, k_location), t.command == 0x02 ? (0x333231u << 8 | t.param) : 0x99999999u);
        EXPECT_EQ(byte(g, k_halted), t.command == 0x08 ? 0x08u : 0x77u);
    }
}

TEST_F(DriveLayer, QueuedOtherTypesAndTheCallbackWords) {
    const Snapshot lid = both(k_queued, [&] {
        ready(2);
        putb(k_status, 0x10);
        cpu.gpr[4] = 5;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(word(lid, k_state), 2u);
    EXPECT_EQ(word(lid, k_step), 12u);
    EXPECT_EQ(ran(lid), (std::vector<Ran>{{k_fn_a, 5, k_result}}));
    // Either a disabled layer or an empty callback word is enough to keep the callback from
    // running, yet the request still ends in state 1.
    for (u32 which : {0u, 1u}) {
        const Snapshot none = both(k_queued, [&] {
            ready(2);
            if (which) put(k_enabled, 0);
            else put(k_cb_a, 0);
            cpu.gpr[4] = 1;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(none, k_state), 1u);
        EXPECT_TRUE(ran(none).empty());
        EXPECT_EQ(none.cpu.gpr[2], 0u);
    }
}

TEST_F(DriveLayer, TheAliasEntryWithResumeWordZero) {
    // Entered at the table's stop-and-pause target with the state the table jump leaves.
    const Snapshot g = both(0x80024C34u, [&] {
        ready(2);
        putb(k_cmd, 0x09);
        putb(k_halted, 0);
        // Entering in the middle skips the routine's opening, so its 24-byte frame is built by
        // hand with the return address at offset 16. The way out pops that frame, hence the
        // original stack pointer at the end. Registers 7 and 8 stand for the saved type and
        // response address.
        cpu.gpr[29] -= 24;
        put(cpu.gpr[29] + 16, k_return);
        cpu.gpr[7] = 0x102;
        cpu.gpr[8] = k_result;
    });
    EXPECT_EQ(byte(g, k_halted), 9u);
    EXPECT_EQ(word(g, k_state), 1u);
    EXPECT_EQ(word(g, k_step), 11u);
    EXPECT_EQ(ran(g), (std::vector<Ran>{{k_fn_a, 2, k_result}}));
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
}

TEST_F(DriveLayer, PolledStepsMoveTheDriveBackUp) {
    // The chain runs 12, 13, 14 and then sub-steps 21 to 24, stopping while the lid bit 0x10 is
    // set, while 22 lacks the motor bit 0x02, or while 24 still sees 0x20. In steps 16 and 17 a
    // start wait of 0 with the motor off reports 5 to two callbacks, B before A.
    const struct {
        u32 code, step, sub, status, ticks, start_wait;
        u32 state_after, step_after, sub_after;
        std::vector<Ran> ran;
    } cases[] = {
        {2, 12, 0, 0x00, 0, 0, 2, 14, 21, {}},                                    // through 13 in one call
        {2, 12, 0, 0x10, 0, 0, 2, 13, 0, {}},
        {3, 12, 0, 0x00, 0, 0, 2, 13, 0, {}},
        {2, 14, 21, 0x00, 0, 0, 2, 14, 22, {}},
        {2, 14, 22, 0x02, 0, 0, 2, 14, 23, {}},
        {2, 14, 22, 0x00, 300, 0, 2, 14, 22, {}},
        {2, 14, 22, 0x00, 301, 0, 3, 14, 22, {{k_fn_c, 5, k_result}}},
        {2, 14, 23, 0x00, 0, 0, 2, 14, 24, {}},
        {2, 14, 24, 0x22, 0, 0, 2, 14, 24, {}},
        {2, 14, 24, 0x02, 0, 0, 1, 11, 0, {{k_fn_c, 2, k_result}}},
        {2, 16, 0, 0x00, 0, 5, 2, 16, 0, {}},
        {2, 17, 0, 0x02, 0, 0, 2, 17, 0, {}},
        {2, 16, 0, 0x00, 0, 0, 1, 11, 0, {{k_fn_b, 5, k_result}, {k_fn_a, 5, k_result}}},
        {1, 17, 0, 0x00, 0, 0, 1, 11, 0, {}},
        {1, 16, 0, 0x10, 0, 0, 2, 12, 0, {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.code * 10000 + t.step * 100 + t.sub);
        const Snapshot g = both(k_polled, [&] {
            ready(2);
            put(k_step, t.step);
            put(k_sub, t.sub);
            // The handler is entered directly, without the decoder, so the status is stored where
            // the handler reads it and the separate flag bytes stay as they were.
            putb(k_status, t.status);
            put(k_ticks, t.ticks);
            put(k_start_wait, t.start_wait);
            put(k_passes, 7);
            cpu.gpr[4] = 0x100 | t.code;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_state), t.state_after);
        EXPECT_EQ(word(g, k_step), t.step_after);
        EXPECT_EQ(word(g, k_sub), t.sub_after);
        EXPECT_EQ(ran(g), t.ran);
        // The pass count rises just in the row where step 12 is answered by code 2 with the lid
        // closed; elsewhere the seeded 7 must survive.
        EXPECT_EQ(word(g, k_passes), t.step == 12 && t.code == 2 && t.status == 0 ? 8u : 7u);
    }
    // The outcome callback needs no enabled layer.
    const Snapshot off = both(k_polled, [&] {
        ready(2);
        put(k_enabled, 0);
        put(k_step, 14);
        put(k_sub, 24);
        putb(k_status, 0x02);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(ran(off), (std::vector<Ran>{{k_fn_c, 2, k_result}}));
}

TEST_F(DriveLayer, OtherResponsesAndEveryInterrupt) {
    const Snapshot mode = both(k_other, [&] {
        ready(1);
        putb(k_cmd, 0x0E);
        putb(k_mode, 0x20);
        putb(k_params, 0x00);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(word(mode, k_state), 1u) << "an unchanged speed bit leaves the request alone";
    EXPECT_EQ(byte(mode, k_mode), 0u);
    EXPECT_TRUE(ran(mode).empty());
    const Snapshot lid = both(k_other, [&] {
        ready(1);
        putb(k_status, 0x10);
        cpu.gpr[4] = 5;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(word(lid, k_step), 12u);
    EXPECT_EQ(ran(lid), (std::vector<Ran>{{k_fn_a, 5, k_result}}));
    // Here k_status is not seeded: the lid bit comes from the response byte 0x12, so the step
    // change shows that this entry decodes the response itself. Callback B gets the low byte of
    // 0x303.
    const Snapshot every = both(k_interrupt, [&] {
        ready(1);
        putb(k_result, 0x12);
        cpu.gpr[4] = 0x303;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(word(every, k_state), 2u);
    EXPECT_EQ(word(every, k_step), 12u);
    EXPECT_EQ(ran(every), (std::vector<Ran>{{k_fn_b, 3, k_result}}));
}

// ---- Handler list and kernel call stubs ----

TEST_F(DriveLayer, TheHandlerListRunsItsSlotsInOrder) {
    const Snapshot empty = both(0x80023A18u, [&] { put(k_runs, 41); });
    EXPECT_EQ(word(empty, k_runs), 42u);
    EXPECT_EQ(empty.cpu.gpr[2], 0u);
    EXPECT_TRUE(ran(empty).empty());
    const Snapshot g = both(0x80023A18u, [&] {
        // Stored out of slot order (7, 0, 3), so the log can only come out as A, B, C if the list
        // is walked by index. The empty slots between them are skipped.
        put(k_slots + 28, k_fn_c);
        put(k_slots, k_fn_a);
        put(k_slots + 12, k_fn_b);
    });
    EXPECT_EQ(ran(g).size(), 3u);
    if (ran(g).size() == 3) {
        EXPECT_EQ(ran(g)[0].routine, k_fn_a);
        EXPECT_EQ(ran(g)[1].routine, k_fn_b);
        EXPECT_EQ(ran(g)[2].routine, k_fn_c) << "slot 7 last";
    }
    // Set-up clears the eight slots and the run count, then registers the list runner 0x80023A18
    // for interrupt 0. The logger leaves 0x70 in v0, so the returned address of the slot setter
    // must be loaded after that call.
    const Snapshot set = both(0x800239C0u, [&] {
        for (u32 i = 0; i < 8; ++i) put(k_slots + 4 * i, k_fn_a);
        put(k_runs, 5);
    });
    EXPECT_EQ(set.cpu.gpr[2], 0x80023A84u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(word(set, k_slots + 4 * i), 0u);
    EXPECT_EQ(word(set, k_runs), 0u);
    EXPECT_EQ(ran(set), (std::vector<Ran>{{0x8001E318u, 0, 0x80023A18u}}));
    // The setter returns the word it replaces, here the run count 3, because 0x80031A4C + 4 x 8 =
    // 0x80031A6C.
    const Snapshot eight = both(0x80023A84u, [&] {
        put(k_runs, 3);
        cpu.gpr[4] = 8;
        cpu.gpr[5] = 0x1234;
    });
    EXPECT_EQ(eight.cpu.gpr[2], 3u);
    EXPECT_EQ(word(eight, k_runs), 0x1234u) << "index 8 reaches the run count";
}

TEST_F(DriveLayer, AStubNeverRunsTheWordAfterItsDelaySlot) {
    // Exactly one logged call is expected for each stub. If a run carried on past the delay slot
    // into the code behind it, further calls could appear in the log.
    const struct {
        u32 start;
        std::vector<u32> calls;
    } cases[] = {{0x800239B0u, {0xB00Bu}}, {0x80023B40u, {0xB05Bu}}, {0x80023B4Cu, {0xC00Au}},
                 {0x80023B5Cu, {0x8002C4B8u}}, {0x80023B80u, {0xA049u}}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.start);
        const Snapshot g = both(t.start, [&] { cpu.gpr[4] = 0x55; });
        std::vector<u32> calls;
        for (const Ran& r : ran(g)) calls.push_back(r.routine);
        EXPECT_EQ(calls, t.calls);
    }
    // 0x800239BC is the word just before the set-up at 0x800239C0, so starting there falls through
    // into it and returns the same setter address.
    const Snapshot setup = both(0x800239BCu, [] {});
    EXPECT_EQ(setup.cpu.gpr[2], 0x80023A84u) << "the stub's last word runs the whole set-up";
    // This entry lies 12 bytes after the stub at 0x80023B80 and returns the word stored at
    // 0x80035C0C.
    const Snapshot mode = both(0x80023B8Cu, [&] { put(0x80035C0Cu, 1); });
    EXPECT_EQ(mode.cpu.gpr[2], 1u);
}

}  // namespace

}  // namespace game_drive_layer_test
