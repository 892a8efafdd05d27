// The drive layer's set-up (reset, start-up, shutdown, the location) and the read monitor (start,
// stops, switch, restart, the ready and sync handlers), run generated and interpreted on one
// fixture. The slot exchanges, the sector DMA routines, the controller set-up, the request
// queuing and the DMA channel 3 routine setter are stood in: each logs its call in guest RAM, so
// both runs must leave the same log; the slot exchanges keep their slots where the drive layer
// keeps them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/game/test/call_log_util.h"
#include "generated/game/test/game_test_util.h"

namespace game_read_monitor_test {

namespace {

using game_test::Snapshot;

// read_monitor and drive_state.
constexpr u32 k_expected = 0x80035C1Cu, k_reported = 0x80035C20u, k_client_word = 0x80035C24u;
constexpr u32 k_retry = 0x80035C28u, k_retries = 0x80035C2Cu, k_saved_ready = 0x80035C30u;
constexpr u32 k_saved_sync = 0x80035C34u, k_switch = 0x80035C38u, k_active = 0x80035C3Cu;
// The location is BCD minute, second and frame in three bytes from 0x80035C82. The byte after
// them, 0x80035C85, is copied along with them by k_where but is not written by the reset.
constexpr u32 k_enabled = 0x80035C54u, k_mode = 0x80035C81u, k_location = 0x80035C82u, k_read_cmd = 0x80035C87u;
constexpr u32 k_ready_slot = 0x800CB63Cu, k_sync_slot = 0x800CB640u, k_pending = 0x800C67C4u;
constexpr u32 k_cb_tick = 0x800CB628u, k_cb_a = 0x800CB62Cu, k_cb_b = 0x800CB630u, k_cb_c = 0x800CB634u;
// The routines.
constexpr u32 k_start = 0x80023BACu, k_stop_pause = 0x80023C30u, k_switch_fn = 0x80023C94u;
constexpr u32 k_ready = 0x80023CA8u, k_sync = 0x80023F84u, k_restart = 0x8002403Cu, k_restarted = 0x800240B4u;
constexpr u32 k_active_fn = 0x800240E4u, k_stop = 0x800240F4u, k_where = 0x8002414Cu;
constexpr u32 k_data_started = 0x800241ACu, k_data_ended = 0x800241CCu;
constexpr u32 k_startup = 0x800241ECu, k_reset = 0x80024284u, k_shutdown = 0x80024364u;
// Stood-in routines and the fixture's words.
constexpr u32 k_exchange_ready = 0x8001EA20u, k_exchange_sync = 0x8002C4C8u, k_dma3_setter = 0x8001E960u;
constexpr u32 k_queue = 0x8001B8E0u, k_queue_group = 0x8001BB24u, k_register = 0x8001E3ACu;
constexpr u32 k_controller = 0x8002931Cu, k_audio = 0x8002922Cu, k_quiet = 0x80029158u;
constexpr u32 k_dma_start = 0x8002C4E8u, k_dma_wait = 0x8002C5D8u;
constexpr u32 k_client = 0x80004000u, k_old_ready = 0x80004100u, k_old_sync = 0x80004200u;
// The log is a count word followed by records of 28 bytes, and the answers begin 0x1000 bytes
// later. That leaves room for 146 calls: 4 + 28 x 146 = 4092.
constexpr u32 k_log = 0x80110000u, k_answers = 0x80111000u;  // the call log and the answers
constexpr u32 k_header = 0x80111100u;    // the three words the sector DMA with wait delivers
constexpr u32 k_dma3_word = 0x80111200u; // the DMA channel 3 routine the setter exchanges
constexpr u32 k_result = 0x80100000u;    // result bytes handed to the handlers
constexpr u32 k_buffer = 0x801FFF00u - 56 + 16;  // the ready handler's 12-byte buffer

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
void putb(u32 a, u32 v) { psx_write_byte(a, v); }
// The mask turns a guest address into an offset in the snapshot's RAM, so it suits RAM addresses
// and not the scratchpad.
u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }

using call_log::Call;
constexpr call_log::Log k_calls{k_log, k_answers};
std::vector<Call> calls(const Snapshot& o) { return k_calls.calls(o); }
std::vector<u32> routines(const Snapshot& o) { return k_calls.routines(o); }
void log_call(u32 routine, u32 index, CPUState& c) { k_calls.record(routine, index, c); }

class ReadMonitor : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // The position in this list is also the routine's answer number: answer(0, ...) sets what
        // k_queue returns, 1 is k_queue_group, 2 k_register, 3 k_controller and 5 k_dma_start.
        // Inserting or reordering entries would silently redirect the answers the tests give.
        const u32 logged[] = {k_queue, k_queue_group, k_register, k_controller, k_audio,
                              k_dma_start, k_client, k_old_ready, k_old_sync};
        for (u32 i = 0; i < std::size(logged); ++i) {
            const u32 f = logged[i];
            stand_in(f, [f, i](CPUState& c) { log_call(f, i, c); });
        }
        // The controller quietening notes the enabled word as it finds it.
        stand_in(k_quiet, [](CPUState& c) {
            log_call(k_quiet, 20, c);
            // The record just logged is number count - 1, hence the subtraction after log_call.
            // Offset 20 is its sixth word, which reads back as arg5, so the shutdown test can see
            // the enabled word at the moment of this call.
            put(k_log + 4 + 28 * (get(k_log) - 1) + 20, get(k_enabled));
        });
        // Each exchange takes the new content in a0 and returns the old one in v0. The slot has to
        // be read before it is written, or callers would save the new handler as the old one.
        const struct {
            u32 routine, word;
        } exchanges[] = {{k_exchange_ready, k_ready_slot}, {k_exchange_sync, k_sync_slot}, {k_dma3_setter, k_dma3_word}};
        for (const auto& x : exchanges)
            stand_in(x.routine, [x](CPUState& c) {
                log_call(x.routine, 21, c);
                // Set after log_call, so the slot's old content is what the caller gets, whatever
                // the answer table holds for number 21.
                c.gpr[2] = get(x.word);
                put(x.word, c.gpr[4]);
            });
        stand_in(k_dma_wait, [](CPUState& c) {  // the sector's first words, delivered at once
            // Shares answer number 5 with k_dma_start, which lets one answer(5, ...) serve both
            // sector data wrappers.
            log_call(k_dma_wait, 5, c);
            // a0 is the destination and a1 the number of words, so a caller asking for three gets
            // the header word and the two words after it.
            for (u32 i = 0; i < c.gpr[5]; ++i) put(c.gpr[4] + 4 * i, get(k_header + 4 * i));
        });
    }
    static void answer(u32 index, u32 value) { k_calls.answer(index, value); }
    // The monitor started for the fixture's client, the drive at 00:02:16 (sector 16).
    static void active(int32_t retries = -1) {
        put(k_expected, 0xFFFFFFFFu);
        put(k_client_word, k_client);
        put(k_retries, static_cast<u32>(retries));
        put(k_saved_ready, k_old_ready);
        put(k_saved_sync, k_old_sync);
        put(k_ready_slot, k_ready);
        put(k_sync_slot, k_sync);
        put(k_active, 1);
        putb(k_location, 0x00);
        putb(k_location + 1, 0x02);
        // The frame is BCD, so 0x16 is 16. Sector 0 lies at 00:02:00, which makes this sector 2 x
        // 75 + 16 - 150 = 16, the number the tests expect after a restart.
        putb(k_location + 2, 0x16);
        putb(k_read_cmd, 0x06);
    }
    // A sector header in whole-sector mode naming the BCD location m:s:f.
    static void header(u32 m, u32 s, u32 f) { put(k_header, m | s << 8 | f << 16 | 0x02u << 24); }
};

// ---- Set-up ----

TEST_F(ReadMonitor, TheResetWritesEveryFieldButTheByteAfterTheLocation) {
    const Snapshot g = both(k_reset, [&] {
        // The pattern covers the whole block, so a field the reset skips would still read 0xA5.
        for (u32 a = 0x80035C54u; a < 0x80035CA8u; a += 4) put(a, 0xA5A5A5A5u);
        // Must follow the fill, which would overwrite it. The different value tells a byte that
        // was kept from one that was rewritten.
        putb(0x80035C85u, 0x7E);
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(byte(g, 0x80035C85u), 0x7Eu) << "kept";
    for (u32 a = 0x80035C86u; a <= 0x80035C8Bu; ++a) EXPECT_EQ(byte(g, a), 0u) << std::hex << a;
    const struct {
        u32 address, value;
    } words[] = {{0x80035C54u, 0}, {0x80035C60u, 0}, {0x80035C64u, 0}, {0x80035C68u, 0}, {0x80035C70u, 0},
                 {0x80035C74u, 2}, {0x80035C78u, 14}, {0x80035C7Cu, 21}, {0x80035C8Cu, 0}, {0x80035C90u, 1},
                 {0x80035C94u, 0}, {0x80035C98u, 0}, {0x80035C9Cu, 0}, {0x80035CA0u, 0}};
    for (const auto& w : words) EXPECT_EQ(word(g, w.address), w.value) << std::hex << w.address;
    EXPECT_EQ(word(g, 0x80035C58u), 0u) << "command byte and the parameter copy";
    EXPECT_EQ(byte(g, 0x80035C5Cu), 0u);
    EXPECT_EQ(byte(g, 0x80035C6Cu), 0u);
    EXPECT_EQ(word(g, 0x80035C80u) & 0xFFFFu, 0u) << "the accepted command and the mode";
    // The word is little-endian: byte 0x80035C82 is 0x00 and byte 0x80035C83 is 0x02. With the
    // zero frame checked next, the reset leaves the location at 00:02:00, sector 0.
    EXPECT_EQ(word(g, 0x80035C80u) >> 16, 0x0200u) << "00:02 of the location";
    EXPECT_EQ(byte(g, 0x80035C84u), 0u);
    EXPECT_EQ(word(g, 0x80035CA4u) & 0xFFFFu, 0u);
    EXPECT_EQ(byte(g, 0x80035CA6u), 0xA5u) << "past the last field";
}

TEST_F(ReadMonitor, StartUpReturnsOneWhateverTheControllerSays) {
    for (u32 controller : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(controller);
        const Snapshot g = both(k_startup, [&] {
            // Number 3 is the controller set-up. Both answers must lead to the same calls and the
            // same words, so its result has no influence on start-up.
            answer(3, controller);
            // All four get a non-zero value so that the three cleared words can be told from the
            // one left alone.
            for (u32 a : {k_cb_tick, k_cb_a, k_cb_b, k_cb_c}) put(a, 0x80004444u);
            put(0x8002F6F4u, 7);
        });
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(routines(g), (std::vector<u32>{k_controller, k_audio, k_register}));
        EXPECT_EQ(calls(g)[2].a0, 0u);
        EXPECT_EQ(calls(g)[2].a1, 0x800246ACu) << "the periodic tick under number 0";
        for (u32 a : {k_cb_tick, k_cb_a, k_cb_b}) EXPECT_EQ(word(g, a), 0u) << std::hex << a;
        EXPECT_EQ(word(g, k_cb_c), 0x80004444u) << "left alone";
        EXPECT_EQ(word(g, 0x800366C4u), 0x80024A04u);
        EXPECT_EQ(word(g, 0x800366C8u), 0x8002506Cu);
        EXPECT_EQ(word(g, 0x800366E4u), 1u);
        EXPECT_EQ(word(g, k_enabled), 1u);
        EXPECT_EQ(word(g, 0x8002F6F4u), 0u);
        EXPECT_EQ(word(g, 0x80035C74u), 2u) << "drive_state reset";
    }
}

TEST_F(ReadMonitor, ShutdownDisablesBeforeItQuietensTheController) {
    const Snapshot g = both(k_shutdown, [&] {
        // Starts at 1, so the 0 found in the log can only come from shutdown clearing it ahead of
        // the controller call.
        put(k_enabled, 1);
        put(0x800366C4u, 0x80024A04u);
        put(0x800366C8u, 0x8002506Cu);
        answer(2, 0x55);
    });
    ASSERT_EQ(routines(g), (std::vector<u32>{k_quiet, k_register}));
    EXPECT_EQ(calls(g)[0].arg5, 0u) << "the enabled word as the controller routine found it";
    EXPECT_EQ(calls(g)[1].a0, 0u);
    EXPECT_EQ(calls(g)[1].a1, 0u);
    EXPECT_EQ(word(g, 0x800366C4u), 0u);
    EXPECT_EQ(word(g, 0x800366C8u), 0u);
    EXPECT_EQ(g.cpu.gpr[2], 0x55u) << "what the registration answered";
}

TEST_F(ReadMonitor, TheLocationGoesToAnyAlignment) {
    // A null destination copies nothing and returns the address of the location itself. Any other
    // destination is filled and returned.
    const Snapshot none = both(k_where, [&] { cpu.gpr[4] = 0; });
    EXPECT_EQ(none.cpu.gpr[2], k_location);
    for (u32 offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(offset);
        const u32 to = 0x80100040u + offset;
        const Snapshot g = both(k_where, [&] {
            for (u32 i = 0; i < 4; ++i) putb(k_location + i, 0x11 * (i + 1));
            put(0x80100040u, 0xEEEEEEEEu);
            put(0x80100044u, 0xEEEEEEEEu);
            cpu.gpr[4] = to;
        });
        EXPECT_EQ(g.cpu.gpr[2], to);
        for (u32 a = 0x80100040u; a < 0x80100048u; ++a) {
            // Unsigned on purpose: for an address below the destination the difference wraps to a
            // huge value, fails i < 4 and so expects the 0xEE filler. With offset 2, bytes 0x42 to
            // 0x45 hold 11 22 33 44 and the two bytes on either side stay 0xEE.
            const u32 i = a - to;
            EXPECT_EQ(byte(g, a), i < 4 ? 0x11 * (i + 1) : 0xEEu) << std::hex << a;
        }
    }
}

TEST_F(ReadMonitor, TheSectorDataWrappersAnswerOneForASuccess) {
    for (u32 fn : {k_data_started, k_data_ended})
        for (u32 result : {0u, 1u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(fn + result);
            const Snapshot g = both(fn, [&] {
                answer(5, result);
                cpu.gpr[4] = 0x80100100u;
                cpu.gpr[5] = 3;
            });
            // The sense is inverted: the DMA routines report success as 0 and the wrappers turn
            // that into 1. Both 1 and 0xFFFFFFFF become 0, so any non-zero result counts as a
            // failure here.
            EXPECT_EQ(g.cpu.gpr[2], result == 0 ? 1u : 0u);
            EXPECT_EQ(calls(g)[0].routine, fn == k_data_started ? k_dma_start : k_dma_wait);
            EXPECT_EQ(calls(g)[0].a0, 0x80100100u);
            EXPECT_EQ(calls(g)[0].a1, 3u);
        }
}

// ---- Start, stop, switch ----

TEST_F(ReadMonitor, StartInstallsBothHandlersOnce) {
    const Snapshot g = both(k_start, [&] {
        put(k_ready_slot, k_old_ready);
        put(k_sync_slot, k_old_sync);
        // Leftovers from an earlier session, which start has to clear. A stale reported sector of
        // 9 would otherwise keep sectors up to 9 from reaching the client.
        put(k_reported, 9);
        put(k_retry, 1);
        cpu.gpr[4] = k_client;
        // a0 is the client routine and a1 the number of retries, where 0xFFFFFFFF means no limit.
        cpu.gpr[5] = 3;
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(word(g, k_expected), 0xFFFFFFFFu);
    EXPECT_EQ(word(g, k_reported), 0u);
    EXPECT_EQ(word(g, k_retry), 0u);
    EXPECT_EQ(word(g, k_client_word), k_client);
    EXPECT_EQ(word(g, k_retries), 3u);
    EXPECT_EQ(word(g, k_saved_ready), k_old_ready);
    EXPECT_EQ(word(g, k_saved_sync), k_old_sync);
    EXPECT_EQ(word(g, k_ready_slot), k_ready);
    EXPECT_EQ(word(g, k_sync_slot), k_sync);
    EXPECT_EQ(word(g, k_active), 1u);
    // Active already: nothing changes; only 1 counts as active.
    for (u32 flag : {1u, 2u}) {
        const Snapshot again = both(k_start, [&] {
            active(5);
            // Start compares the flag with exactly 1. With 2 it installs the handlers again, and
            // since active() has already put them in the slots, the saved ready handler becomes
            // k_ready.
            put(k_active, flag);
            cpu.gpr[4] = 0x80004444u;
            cpu.gpr[5] = 7;
        });
        if (flag == 1) {
            EXPECT_EQ(again.cpu.gpr[2], 0u);
            EXPECT_EQ(word(again, k_client_word), k_client);
            EXPECT_EQ(word(again, k_retries), 5u);
            EXPECT_TRUE(calls(again).empty());
        } else {
            EXPECT_EQ(again.cpu.gpr[2], 1u);
            EXPECT_EQ(word(again, k_saved_ready), k_ready) << "its own handler saved";
        }
    }
}

TEST_F(ReadMonitor, TheStopsPutTheSlotsBackOnlyWhenActive) {
    for (u32 fn : {k_stop_pause, k_stop}) {
        SCOPED_TRACE(fn);
        const Snapshot idle = both(fn, [&] {
            // The stops also test for exactly 1. With 2 they still clear the flag and return 1,
            // but they exchange no slot and queue no request.
            put(k_active, 2);
            put(k_ready_slot, 0x80004444u);
        });
        EXPECT_EQ(idle.cpu.gpr[2], 1u);
        EXPECT_EQ(word(idle, k_active), 0u);
        EXPECT_TRUE(calls(idle).empty());
        EXPECT_EQ(word(idle, k_ready_slot), 0x80004444u);
        const Snapshot g = both(fn, [&] {
            active();
            answer(0, 0x31);
        });
        EXPECT_EQ(word(g, k_active), 0u);
        EXPECT_EQ(word(g, k_ready_slot), k_old_ready);
        EXPECT_EQ(word(g, k_sync_slot), k_old_sync);
        if (fn == k_stop_pause) {
            ASSERT_EQ(calls(g).size(), 3u);
            // Comparing arg5 and arg6 with themselves leaves them out of the check, since only the
            // four register arguments matter. The request is number 9 with 0xFFFFFFFF in a3.
            EXPECT_EQ(calls(g)[2], (Call{k_queue, 9, 0, 0, 0xFFFFFFFFu, calls(g)[2].arg5, calls(g)[2].arg6}));
            EXPECT_EQ(g.cpu.gpr[2], 0x31u);
        } else {
            EXPECT_EQ(routines(g), (std::vector<u32>{k_exchange_ready, k_exchange_sync}));
            // v0 is simply what the last exchange returned. The pausing stop ends in the queue
            // call instead, so it returns that routine's answer, 0x31 here.
            EXPECT_EQ(g.cpu.gpr[2], k_sync) << "the sync slot's content";
        }
    }
    const Snapshot s = both(k_switch_fn, [&] {
        put(k_switch, 1);
        cpu.gpr[4] = 0;
    });
    // The switch routine stores a0 and returns the previous setting.
    EXPECT_EQ(s.cpu.gpr[2], 1u);
    EXPECT_EQ(word(s, k_switch), 0u);
    const Snapshot a = both(k_active_fn, [&] { put(k_active, 7); });
    // The flag comes back as it is stored, not reduced to 0 or 1.
    EXPECT_EQ(a.cpu.gpr[2], 7u);
}

TEST_F(ReadMonitor, RestartQueuesTheReadAtTheCurrentLocation) {
    const Snapshot g = both(k_restart, [&] {
        active();
        putb(k_mode, 0xA0);
        answer(1, 0x44);
    });
    EXPECT_EQ(word(g, k_ready_slot), 0u) << "empty until the restarted read completes";
    // The restart computes the expected sector from the location straight away instead of leaving
    // it unknown, so the first sector read afterwards is checked against 16.
    EXPECT_EQ(word(g, k_expected), 16u);
    ASSERT_EQ(routines(g), (std::vector<u32>{k_exchange_ready, k_queue_group}));
    // The group request carries the mode, the address of the location, the read command and
    // k_restarted as its completion routine. k_restarted is what puts the ready handler back,
    // closing the gap opened by emptying the slot.
    EXPECT_EQ(calls(g)[1], (Call{k_queue_group, 0xA0, k_location, 0x06, k_restarted, 0xFFFFFFFFu, calls(g)[1].arg6}));
    EXPECT_EQ(g.cpu.gpr[2], 0x44u);
    for (u32 code : {2u, 0x102u, 5u}) {
        SCOPED_TRACE(code);
        const Snapshot done = both(k_restarted, [&] {
            put(k_active, 0);  // stopped in between: the handler comes back all the same
            cpu.gpr[4] = code;
        });
        // The code is judged by its low byte, so 0x102 counts as complete just like 2. With 5 the
        // slot stays empty.
        if ((code & 0xFF) == 2) {
            EXPECT_EQ(word(done, k_ready_slot), k_ready);
            EXPECT_EQ(done.cpu.gpr[2], 0u) << "the slot's earlier content";
        } else {
            EXPECT_EQ(word(done, k_ready_slot), 0u);
            EXPECT_EQ(done.cpu.gpr[2], 2u);
        }
    }
}

// ---- The ready handler ----

TEST_F(ReadMonitor, CountingTakesTheFirstSectorFromTheLocationAndReportsStrictlyNewOnes) {
    // The sector counts up by one on each data event, but the client hears of it only if it is
    // above the last reported one. With an unknown count the location gives 16, and 0 < 16 holds,
    // so 16 is reported and the count becomes 17. 0x80000000 is negative as a signed number and so
    // is not above 0.
    const struct {
        u32 expected, reported;
        bool told;
        u32 after;
    } cases[] = {
        {0xFFFFFFFFu, 0, true, 17},  // not known: sector 16 from the location
        {0, 0, false, 1},            // the strict less-than at sector 0
        {5, 5, false, 6},
        {5, 9, false, 6},
        {0x80000000u, 0, false, 0x80000001u},  // compared as signed
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.expected);
        const Snapshot g = both(k_ready, [&] {
            active();
            put(k_expected, t.expected);
            put(k_reported, t.reported);
            cpu.gpr[4] = 0x301;  // data ready, the type in the low byte
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_expected), t.after);
        const u32 sector = t.expected == 0xFFFFFFFFu ? 16 : t.expected;
        if (t.told) {
            // A single call also shows that no header was fetched: without whole-sector mode the
            // handler relies on counting alone.
            ASSERT_EQ(calls(g).size(), 1u);
            EXPECT_EQ(calls(g)[0].routine, k_client);
            // The event 0x301 reaches the client reduced to its low byte.
            EXPECT_EQ(calls(g)[0].a0, 1u);
            EXPECT_EQ(calls(g)[0].a1, k_result);
            EXPECT_EQ(calls(g)[0].a2, k_buffer);
            EXPECT_EQ(calls(g)[0].a3, k_client) << "the client's own address";
            EXPECT_EQ(word(g, k_reported), sector);
        } else {
            EXPECT_TRUE(calls(g).empty());
            EXPECT_EQ(word(g, k_reported), t.reported);
        }
        EXPECT_EQ(word(g, k_retry), 0u);
    }
    // No client: the count goes on.
    const Snapshot alone = both(k_ready, [&] {
        active();
        // With no client the handler skips the call but still advances the count from 3 to 4.
        put(k_client_word, 0);
        put(k_expected, 3);
        cpu.gpr[4] = 1;
    });
    EXPECT_EQ(word(alone, k_expected), 4u);
    EXPECT_TRUE(calls(alone).empty());
}

TEST_F(ReadMonitor, WholeSectorsAreCheckedByTheirHeader) {
    const struct {
        u32 m, s, f, reported;
        bool told, retried;
    } cases[] = {
        {0x00, 0x02, 0x20, 0, true, false},   // sector 20 as expected
        {0x00, 0x02, 0x20, 20, false, false}, // expected, but not above the reported one
        {0x00, 0x02, 0x21, 0, false, true},   // another sector: a retry, the count stays
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.f * 100 + t.reported);
        const Snapshot g = both(k_ready, [&] {
            active();
            // Bit 0x20 of the mode selects whole sectors, and the handler then fetches the header
            // to verify the position.
            putb(k_mode, 0x20);
            put(k_expected, 20);
            put(k_reported, t.reported);
            put(k_dma3_word, 0x8002A214u);
            header(t.m, t.s, t.f);
            put(k_header + 4, 0x11111111u);
            put(k_header + 8, 0x22222222u);
            cpu.gpr[4] = 1;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_dma3_word), 0x8002A214u) << "the DMA 3 routine put back";
        EXPECT_EQ(word(g, k_buffer + 8), 0x22222222u) << "three words in the buffer";
        // The handler takes the channel 3 routine out (a0 is 0), reads three words and puts the
        // old routine back. This bracket is complete before the client is told or a retry begins.
        std::vector<u32> expect = {k_dma3_setter, k_dma_wait, k_dma3_setter};
        if (t.told) expect.push_back(k_client);
        if (t.retried) expect.insert(expect.end(), {k_exchange_ready, k_queue_group});
        EXPECT_EQ(routines(g), expect);
        EXPECT_EQ(calls(g)[0].a0, 0u);
        EXPECT_EQ(calls(g)[1].a0, k_buffer);
        EXPECT_EQ(calls(g)[1].a1, 3u);
        // In the third case the header says 21 while 20 is expected. The restart takes the count
        // back to 16 from the location; otherwise it moves on to 21.
        EXPECT_EQ(word(g, k_expected), t.retried ? 16u : 21u) << "a retry reads the location again";
        EXPECT_EQ(word(g, k_reported), t.told ? 20u : t.reported);
        EXPECT_EQ(word(g, k_retry), 0u);
    }
}

TEST_F(ReadMonitor, RetriesZeroOneAndUnlimited) {
    // Only exactly -1 means unlimited; -2 is treated like 0, as nothing left. With 1 the restart
    // goes ahead and the count drops to 0, so the next failure would be the last.
    for (int32_t left : {0, 1, -1, -2}) {
        SCOPED_TRACE(left);
        const Snapshot g = both(k_ready, [&] {
            active(left);
            put(k_expected, 30);
            cpu.gpr[4] = 3;  // acknowledge with neither reading nor playing: a retry
            cpu.gpr[5] = k_result;
            // Bits 0x20 and 0x80 of the status stand for reading and playing. 0x02 has neither, so
            // the drive has dropped out of the read.
            putb(k_result, 0x02);
        });
        EXPECT_EQ(word(g, k_retry), 0u);
        if (left == 1 || left == -1) {
            EXPECT_EQ(routines(g), (std::vector<u32>{k_exchange_ready, k_queue_group}));
            EXPECT_EQ(word(g, k_retries), left == 1 ? 0u : 0xFFFFFFFFu);
            EXPECT_EQ(word(g, k_active), 1u);
        } else {
            // Giving up runs in a fixed order: both slots are put back, request 9 is queued, and
            // the client is called last, when the monitor is already inactive.
            ASSERT_EQ(routines(g), (std::vector<u32>{k_exchange_ready, k_exchange_sync, k_queue, k_client}));
            EXPECT_EQ(calls(g)[2].a0, 9u);
            EXPECT_EQ(calls(g)[2].a3, 0xFFFFFFFFu);
            // The client is told 5 although the event was 3, so it learns of a failure and not of
            // an acknowledge.
            EXPECT_EQ(calls(g)[3].a0, 5u);
            EXPECT_EQ(calls(g)[3].a2, k_buffer);
            EXPECT_EQ(word(g, k_active), 0u);
            EXPECT_EQ(word(g, k_ready_slot), k_old_ready);
            EXPECT_EQ(word(g, k_retries), static_cast<u32>(left));
        }
    }
    // Exhausted while not active: no slots, no pause, but the client hears of it.
    const Snapshot idle = both(k_ready, [&] {
        active(0);
        put(k_active, 0);
        // The retry word is set by hand here, since the status 0x20 says the drive is reading.
        // With the active flag at 0, the two exchanges and the pause request of the list above
        // fall away.
        put(k_retry, 1);
        put(k_expected, 30);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = k_result;
        putb(k_result, 0x20);
    });
    EXPECT_EQ(routines(idle), (std::vector<u32>{k_client}));
}

TEST_F(ReadMonitor, OtherEventsWaitForPendingRequestsAndTheLid) {
    // The lid (status bit 0x10) takes precedence over pending requests: the row with three pending
    // still stops and tells the client. With the switch on, an open lid only empties the ready
    // slot and leaves the monitor active, so the sync handler can restart the read later.
    const struct {
        u32 type, status, pending, switch_;
        std::vector<u32> calls;
        u32 active;
    } cases[] = {
        {3, 0x02, 1, 0, {}, 1},                                   // requests pending: nothing
        {5, 0x02, 2, 0, {}, 1},
        {5, 0x02, 0, 0, {k_exchange_ready, k_queue_group}, 1},    // none pending, not reading: restart
        {3, 0x22, 0, 0, {}, 1},                                   // still reading
        {3, 0x82, 0, 0, {}, 1},                                   // playing
        {3, 0x12, 0, 1, {k_exchange_ready}, 1},                   // lid open, auto-restart: only the slot
        {5, 0x12, 3, 0, {k_exchange_ready, k_exchange_sync, k_client}, 0},  // lid open: stop and tell
        {4, 0x00, 0, 0, {k_client}, 1},                           // data end, passed on
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.type * 1000 + t.status * 10 + t.switch_);
        const Snapshot g = both(k_ready, [&] {
            active();
            put(k_expected, 40);
            put(k_pending, t.pending);
            put(k_switch, t.switch_);
            putb(k_result, t.status);
            cpu.gpr[4] = t.type;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(routines(g), t.calls);
        EXPECT_EQ(word(g, k_active), t.active);
        // Only the restart row lists exactly two calls, so the size stands for a restart, which
        // sets the count to 16. A new row with two other calls would break this shortcut.
        EXPECT_EQ(word(g, k_expected), t.calls.size() == 2 ? 16u : 40u);
        if (!t.calls.empty() && t.calls.back() == k_client) {
            EXPECT_EQ(calls(g).back().a0, t.type);
            EXPECT_EQ(calls(g).back().a1, k_result);
        }
        if (t.switch_ == 1) {
            EXPECT_EQ(word(g, k_ready_slot), 0u);
        }
    }
}

// ---- The sync handler ----

TEST_F(ReadMonitor, TheSyncHandlerRestartsOrStops) {
    // The handler acts only if the switch is on and the monitor is active. A completed request
    // (low byte 2) leads to a restart once nothing is pending, and a failed one to a stop. Unlike
    // start and the stops, it takes any non-zero active flag, as the row with 3 shows.
    const struct {
        u32 switch_, active, code, pending;
        std::vector<u32> calls;
    } cases[] = {
        {0, 1, 2, 0, {}},
        {0, 1, 5, 0, {}},
        {1, 0, 5, 0, {}},
        {1, 1, 2, 1, {}},                                              // requests still pending
        {1, 1, 2, 0, {k_exchange_ready, k_queue_group}},               // the restart
        {1, 3, 0x102, 0, {k_exchange_ready, k_queue_group}},           // any non-zero flag is active
        {1, 1, 5, 0, {k_exchange_ready, k_exchange_sync, k_client}},   // failed: stop and tell
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.switch_ * 10000 + t.active * 1000 + t.code);
        const Snapshot g = both(k_sync, [&] {
            active();
            put(k_active, t.active);
            put(k_switch, t.switch_);
            put(k_pending, t.pending);
            cpu.gpr[4] = t.code;
            cpu.gpr[5] = 0x80100200u;
        });
        EXPECT_EQ(routines(g), t.calls);
        if (!t.calls.empty() && t.calls.back() == k_client) {
            // The client gets the code and the result pointer the handler was given, with 0 in a2
            // in place of a header buffer. The last three fields are compared with themselves and
            // so ignored.
            EXPECT_EQ(calls(g).back(), (Call{k_client, 5, 0x80100200u, 0, calls(g).back().a3, calls(g).back().arg5, calls(g).back().arg6}));
            EXPECT_EQ(word(g, k_active), 0u);
            EXPECT_EQ(word(g, k_sync_slot), k_old_sync);
        }
    }
}

}  // namespace

}  // namespace game_read_monitor_test
