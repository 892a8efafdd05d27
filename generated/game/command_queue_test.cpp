// The device command queue and the command layer's callbacks, run generated and interpreted on
// one fixture, on the fake device layer of test/command_queue_test_util.h; a completion event,
// the handler run as a nested guest call, can be raised between any two blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/game/test/command_log_test_util.h"
#include "generated/game/test/command_queue_test_util.h"
#include "generated/game/test/game_test_util.h"
#include "tools/recompiler/form_recorder.h"

// The recording build of the game's functions.
void R_func_8001B12C(CPUState* cpu);

namespace game_command_queue_test {

namespace {

using game_test::Snapshot;
using namespace command_queue_test;

u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }

class CommandQueue : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        fake_device_layer([this](u32 a, game_test::StandIn fn) { stand_in(a, std::move(fn)); });
    }

    // A record: id, code, parameter bytes 0xP1..0xP4 from the id, parameter address, callback,
    // retries; its three bytes +9..+11 hold 0xEE as a mark no routine may touch.
    static void record(u32 i, u32 id, u32 code, u32 param = 0, u32 callback = 0, u32 retries = 0) {
        // Fills the record's fields from +0 to +0x17. Id 0 with code 6 gives 0x30201006 in the
        // word at +4 and 0x40 in the byte at +8, so a test can tell leftover parameter bytes from
        // newly copied ones.
        const u32 r = rec(i);
        put(r, id);
        put(r + 4, code | (0x10u + id) << 8 | (0x20u + id) << 16 | (0x30u + id) << 24);
        put(r + 8, 0xEEEEEE00u | (0x40u + id));
        put(r + 0x0C, param);
        put(r + 0x10, callback);
        put(r + 0x14, retries);
    }
    // Sets the ring's three words without checking them. The records in use are count places from
    // head, modulo 8, and current is the one being worked on. Tests must write the matching
    // records themselves.
    static void queue_words(u32 head, u32 current, u32 count) {
        put(k_head, head);
        put(k_current, current);
        put(k_count, count);
    }
    static void device(u32 state, u32 enable = 1) {
        put(k_state, state);
        put(k_enable, enable);
    }
    // Known bytes for the two inputs: 0xA0 to 0xA7 as the device result and 0xC0 to 0xC3 as
    // command parameters. The expected values 0xA7 and 0xC2C1C0xx further down come from here.
    static void result_bytes() {
        for (u32 i = 0; i < 8; ++i) psx_write_byte(k_result + i, 0xA0 + i);
        for (u32 i = 0; i < 4; ++i) psx_write_byte(k_params + i, 0xC0 + i);
    }
    // Expects the 0xEE marks to be present, so it works just for records that record() has filled
    // before the run.
    static void expect_cleared(const Snapshot& o, u32 i) {
        SCOPED_TRACE(i);
        const u32 r = rec(i);
        EXPECT_EQ(word(o, r), 0u);
        EXPECT_EQ(word(o, r + 4), 0u);
        EXPECT_EQ(byte(o, r + 8), 0u);
        // RAM is little-endian, so the upper three bytes of this word are +9 to +11 and the lowest
        // is the parameter byte checked above.
        EXPECT_EQ(word(o, r + 8) & 0xFFFFFF00u, 0xEEEEEE00u) << "bytes +9..+11 are never written";
        EXPECT_EQ(word(o, r + 0x0C), 0u);
        EXPECT_EQ(word(o, r + 0x10), 0u);
        EXPECT_EQ(word(o, r + 0x14), 0u);
    }
    // An entry is 16 bytes: the request id in the first word, the status byte at +4 and the result
    // bytes from +5. A tag of 0 means that the entry is unused.
    static std::vector<u32> history_tags(const Snapshot& o) {
        std::vector<u32> v;
        for (u32 i = 0; i < 8; ++i) v.push_back(word(o, k_history + 16 * i));
        return v;
    }
};

// ---- Storage ----

TEST_F(CommandQueue, TheFreeRecordLiesBehindTheLastQueuedOne) {
    const struct {
        // The index is (head + count) modulo 8: 6 + 3 = 9 gives record 1, the literal address in
        // the second row, and 7 + 7 = 14 gives record 6. A count of 8 gives a null pointer.
        // Current is held at 5 throughout, which shows that it plays no part.
        u32 head, count, expected;
    } cases[] = {{0, 8, 0}, {6, 3, 0x800C6714u}, {0, 0, k_records}, {5, 2, rec(7)}, {7, 7, rec(6)}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.count);
        const Snapshot g = both(k_free, [&] { queue_words(t.head, 5, t.count); });
        EXPECT_EQ(g.cpu.gpr[2], t.expected);
        EXPECT_EQ(word(g, k_count), t.count) << "nothing written";
    }
}

TEST_F(CommandQueue, DroppingTheHeadRequestRemovesItsLeadingRecordsOnly) {
    {
        SCOPED_TRACE("empty queue");
        // Record 2 is filled although the count is 0, so a routine that trusted the id instead of
        // the count would clear it. The current index still moves from 5 back to the head.
        const Snapshot g = both(k_drop, [&] {
            record(2, 9, 1);
            queue_words(2, 5, 0);
        });
        EXPECT_EQ(word(g, rec(2)), 9u) << "no record written";
        EXPECT_EQ(word(g, k_current), 2u);
    }
    {
        SCOPED_TRACE("three records of the head request, wrapping");
        // Records 6, 7 and 0 share id 4 and record 1 starts id 5. Removing three leaves a count of
        // 4 - 3 = 1 and moves the head to (6 + 3) modulo 8 = 1, with current following it.
        const Snapshot g = both(k_drop, [&] {
            record(6, 4, 2);
            record(7, 4, 6);
            record(0, 4, 6);
            record(1, 5, 6);
            queue_words(6, 7, 4);
        });
        for (u32 i : {6u, 7u, 0u}) expect_cleared(g, i);
        EXPECT_EQ(word(g, rec(1)), 5u);
        EXPECT_EQ(word(g, k_count), 1u);
        EXPECT_EQ(word(g, k_head), 1u);
        EXPECT_EQ(word(g, k_current), 1u);
    }
    {
        SCOPED_TRACE("all 8 of one id");
        // No id change ever stops the removal here, so the count has to. After eight steps the
        // head is back at (5 + 8) modulo 8 = 5.
        const Snapshot g = both(k_drop, [&] {
            for (u32 i = 0; i < 8; ++i) record(i, 3, 6);
            queue_words(5, 6, 8);
        });
        for (u32 i = 0; i < 8; ++i) expect_cleared(g, i);
        EXPECT_EQ(word(g, k_count), 0u);
        EXPECT_EQ(word(g, k_head), 5u);
        EXPECT_EQ(word(g, k_current), 5u);
    }
}

TEST_F(CommandQueue, ClearingKeepsTheThreeBytesNoRoutineWrites) {
    const Snapshot one = both(k_clear, [&] {
        record(3, 7, 6, k_params, k_cb_a, 2);
        cpu.gpr[4] = rec(3);
    });
    expect_cleared(one, 3);
    // The values the clear leaves in v1 and v0 are pinned as well: -1 and the address one byte
    // below the record. They belong to the register state both ways of running must share.
    EXPECT_EQ(one.cpu.gpr[3], 0xFFFFFFFFu);
    EXPECT_EQ(one.cpu.gpr[2], rec(3) - 1);
    const Snapshot all = both(k_empty, [&] {
        for (u32 i = 0; i < 8; ++i) record(i, 1 + i, 6, k_params, k_cb_a, 2);
        queue_words(3, 4, 8);
    });
    for (u32 i = 0; i < 8; ++i) expect_cleared(all, i);
    // The words are joined with OR, so one comparison with 0 fails if any of the three is not
    // zero. Head and current start at 3 and 4, so the full clear has to reset them and not just
    // empty the records.
    EXPECT_EQ(word(all, k_count) | word(all, k_head) | word(all, k_current), 0u);
}

TEST_F(CommandQueue, TheHistoryRingWrapsAfterEntry7AndAZeroResultKeepsOldBytes) {
    const Snapshot g = both(k_append, [&] {
        put(k_history_next, 7);
        // Fills entry 7 with a pattern first. With a null result the routine writes the tag, the
        // status byte and one zero at +5, so the word at +8 must keep the pattern.
        for (u32 a = k_history + 0x70; a < k_history + 0x80; a += 4) put(a, 0x99999999u);
        cpu.gpr[4] = 0x1234;
        // The status is stored as a byte: 0x305 ends up as 0x05.
        cpu.gpr[5] = 0x305;
        cpu.gpr[6] = 0;
    });
    EXPECT_EQ(word(g, 0x800C683Cu), 0x1234u);
    EXPECT_EQ(byte(g, 0x800C6840u), 0x05u);
    EXPECT_EQ(byte(g, 0x800C6841u), 0x00u) << "one zero byte for no result";
    EXPECT_EQ(word(g, 0x800C6844u), 0x99999999u) << "the rest as an earlier entry left it";
    EXPECT_EQ(word(g, k_history_next), 0u);
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);

    const Snapshot h = both(k_append, [&] {
        // With a result pointer, eight bytes are copied to +5 up to +12. Entry 2 starts at 2 * 16
        // = 32, and the next index goes from 2 to 3 without wrapping.
        result_bytes();
        put(k_history_next, 2);
        cpu.gpr[4] = 7;
        cpu.gpr[5] = 2;
        cpu.gpr[6] = k_result;
    });
    EXPECT_EQ(word(h, k_history + 32), 7u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(byte(h, k_history + 32 + 5 + i), 0xA0 + i);
    EXPECT_EQ(word(h, k_history_next), 3u);
}

TEST_F(CommandQueue, TheKernelCallAndItsSecondEntryIntoTheClear) {
    const Snapshot call = both(k_kernel_call, [&] { cpu.gpr[4] = 0x4444; });
    // The logged triple is the vector, the function number and the first argument, so this is
    // function 0x0C of the 0xB0 vector with a0 passed through.
    EXPECT_EQ(ran(call), (std::vector<Ran>{{0xB0u, 0x0C, 0x4444}}));
    EXPECT_EQ(call.cpu.gpr[2], 0x40u) << "the kernel function's v0";
    // The entry at +0xC is the stub's last word, from which control runs on into the clear. It
    // therefore clears the record in a0 and makes no kernel call.
    const Snapshot entry = both(k_kernel_call + 0xC, [&] {
        record(0, 5, 6, k_params, k_cb_a, 1);
        cpu.gpr[4] = rec(0);
    });
    expect_cleared(entry, 0);
    // The sum is 25 cycles. Pinning it catches a generated version that clears correctly but
    // splits or charges its blocks differently.
    EXPECT_EQ(entry.cycles, 1u + 4 + 4 * 4 + 4) << "the no-op's 1, then the clear's blocks";
}

// The free-record search on both its ways: each block charges its words plus 2 for each load
// and checks interrupts at the transfer that ends it.
TEST(CommandQueueRecording, TheFreeRecordSearchChargesItsBlocks) {
    // The order counts as well as the numbers: each block's charge is flushed before the interrupt
    // check that names the block to come. A full queue takes a short way of two blocks, any other
    // count a way of three.
    const struct {
        u32 count;
        std::vector<std::string> events;
    } cases[] = {{8, {"charge 9", "flush", "check 8001B178", "charge 2", "flush", "check 80001F00", "flush"}},
                 {2,
                  {"charge 9", "flush", "check 8001B148", "charge 8", "flush", "check 8001B168", "charge 4", "charge 2",
                   "flush", "check 80001F00", "flush"}}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.count);
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        // The return address is also the target of the last transfer, which is why both lists end
        // with a check at 80001F00.
        c.gpr[31] = 0x80001F00u;
        formrec::poke_word(k_count, t.count);
        formrec::poke_word(k_head, 1);
        R_func_8001B12C(&c);
        EXPECT_EQ(formrec::events_starting_with({"charge", "flush", "check"}), t.events);
        // With head 1 and count 2 the free record is 3; a count of 8 gives 0.
        EXPECT_EQ(c.gpr[2], t.count == 8 ? 0u : rec(3));
    }
}

// ---- Completion ----

TEST_F(CommandQueue, StatusTwoAdvancesWithinARequestOrFinishesIt) {
    {
        SCOPED_TRACE("the last command of its request");
        // Record 1 has another id than record 0, so the finished command is the last of its
        // request. The completion then records the result, calls back, drops the record and, as
        // the device is idle, issues the next request.
        const Snapshot g = both(k_complete, [&] {
            result_bytes();
            record(0, 5, 6, k_params, k_cb_a);
            record(1, 6, 0x15, 0x80100200u);
            queue_words(0, 0, 2);
            device(1);
            put(k_client_done, k_client);
            cpu.gpr[4] = 2;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_history), 5u);
        EXPECT_EQ(byte(g, k_history + 4), 2u);
        EXPECT_EQ(byte(g, k_history + 5), 0xA0u);
        EXPECT_EQ(word(g, k_history_next), 1u);
        EXPECT_EQ(word(g, k_slot0), 5u);
        EXPECT_EQ(byte(g, k_slot0 + 4), 2u);
        EXPECT_EQ(byte(g, k_slot0 + 12), 0xA7u);
        // The request's own callback runs before the client's, and both receive the status and the
        // result address.
        EXPECT_EQ(ran(g), (std::vector<Ran>{{k_cb_a, 2, k_result}, {k_client, 2, k_result}}));
        expect_cleared(g, 0);
        EXPECT_EQ(word(g, k_head), 1u);
        EXPECT_EQ(word(g, k_current), 1u);
        EXPECT_EQ(word(g, k_count), 1u);
        EXPECT_EQ(sent(g), (std::vector<Sent>{{0x15, 0x80100200u}})) << "the next request is issued";
    }
    {
        SCOPED_TRACE("a command followed by one of its request, the index wrapping");
        // Records 7 and 0 share id 5, so status 2 just moves current from 7 to 0 and sends that
        // command. Head and count stay, because the request is dropped as a whole later. The
        // status 0x302 counts as 2.
        const Snapshot g = both(k_complete, [&] {
            record(7, 5, 2, k_params, k_cb_a);
            record(0, 5, 6, k_params, k_cb_a);
            queue_words(7, 7, 2);
            device(1);
            cpu.gpr[4] = 0x302;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_history_next), 0u) << "no history entry";
        // No client is installed in this case, so the empty list speaks for the record's own
        // callback: it is held back until the request ends.
        EXPECT_TRUE(ran(g).empty()) << "no callback";
        EXPECT_EQ(word(g, k_current), 0u);
        EXPECT_EQ(word(g, k_head), 7u);
        EXPECT_EQ(word(g, k_count), 2u);
        EXPECT_EQ(sent(g), (std::vector<Sent>{{6, k_params}}));
    }
}

TEST_F(CommandQueue, StatusFiveRetriesFromTheFirstCommandOrGivesUp) {
    // The retry count is signed. 3 is counted down to 2, -1 retries without counting, and 0 and -2
    // both give up. In the rows that give up retries_after is not used, since the record is
    // cleared.
    const struct {
        u32 retries, retries_after;
        bool gives_up;
    } cases[] = {{3, 2, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, false}, {0, 0, true}, {0xFFFFFFFEu, 0, true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(static_cast<int32_t>(t.retries));
        const Snapshot g = both(k_complete, [&] {
            // Just the current record, 3, carries the retry count under test; record 2 of the same
            // request holds 0. A retry that took the count from the request's first record would
            // give up in each row.
            record(2, 8, 2, k_params, k_cb_b, 0);
            record(3, 8, 6, k_params, k_cb_b, t.retries);
            record(4, 9, 0x1B, k_params);
            queue_words(2, 3, 3);
            device(1);
            cpu.gpr[4] = 5;
            cpu.gpr[5] = k_result;
        });
        if (!t.gives_up) {
            EXPECT_EQ(word(g, k_current), 2u) << "back to the request's first command";
            EXPECT_EQ(word(g, rec(3) + 0x14), t.retries_after);
            EXPECT_EQ(word(g, k_history_next), 0u);
            EXPECT_EQ(sent(g), (std::vector<Sent>{{2, k_params}}));
            EXPECT_TRUE(ran(g).empty());
        } else {
            EXPECT_EQ(word(g, k_history), 8u);
            EXPECT_EQ(byte(g, k_history + 4), 5u);
            // Both records of the request name the same callback, yet it runs once. The two are
            // then dropped together, so head goes from 2 to 4 and count from 3 to 1.
            EXPECT_EQ(ran(g), (std::vector<Ran>{{k_cb_b, 5, k_result}})) << "the record's callback once";
            expect_cleared(g, 2);
            expect_cleared(g, 3);
            EXPECT_EQ(word(g, k_head), 4u);
            EXPECT_EQ(word(g, k_count), 1u);
            EXPECT_EQ(sent(g), (std::vector<Sent>{{0x1B, k_params}}));
        }
    }
}

TEST_F(CommandQueue, OtherStatusesAndAnEmptyCurrentRecordOnlyServeTheClient) {
    {
        SCOPED_TRACE("status 3");
        // A status other than 2 and 5 is saved in slot 0 and passed to the client, but it neither
        // advances nor retries. Since the record stays current and the device is idle, the same
        // command goes out again with its retry count unchanged.
        const Snapshot g = both(k_complete, [&] {
            record(1, 4, 6, k_params, k_cb_a, 2);
            queue_words(1, 1, 1);
            device(1);
            put(k_client_done, k_client);
            cpu.gpr[4] = 3;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_slot0), 4u);
        EXPECT_EQ(byte(g, k_slot0 + 4), 3u);
        EXPECT_EQ(word(g, rec(1)), 4u) << "the queue is untouched";
        EXPECT_EQ(word(g, rec(1) + 0x14), 2u);
        EXPECT_EQ(ran(g), (std::vector<Ran>{{k_client, 3, k_result}}));
        EXPECT_EQ(sent(g), (std::vector<Sent>{{6, k_params}})) << "issued once more";
    }
    {
        SCOPED_TRACE("empty current record, busy device layer");
        const Snapshot g = both(k_complete, [&] {
            // A mark that must survive: with id 0 in the current record there is no request to
            // attach a result to, so slot 0 and the history are left alone while the client is
            // still told.
            put(k_slot0, 0x77);
            queue_words(1, 1, 0);
            device(2);
            put(k_client_done, k_client);
            cpu.gpr[4] = 2;
            cpu.gpr[5] = k_result;
        });
        EXPECT_EQ(word(g, k_slot0), 0x77u) << "result slot 0 not written";
        EXPECT_EQ(word(g, k_history_next), 0u);
        EXPECT_EQ(ran(g), (std::vector<Ran>{{k_client, 2, k_result}}));
        EXPECT_TRUE(sent(g).empty());
    }
}

TEST_F(CommandQueue, FailingAllMakesOneEntryPerRunAndCallsEachRequestOnce) {
    const Snapshot g = both(k_fail_all, [&] {
        // Fills the four unused records so that they carry the 0xEE marks too. The check below
        // goes over the whole ring, not just the queued part.
        for (u32 i = 2; i < 6; ++i) record(i, 0, 0);
        record(6, 7, 2, k_params, 0);
        record(7, 7, 6, k_params, k_cb_a);
        record(0, 8, 2, k_params, k_cb_b);
        record(1, 9, 6, k_params, 0);
        // The queue covers records 6, 7, 0 and 1 with the ids 7, 7, 8 and 9, which makes three
        // runs and so three history entries. Starting current at 7 shows that the walk begins at
        // the head.
        queue_words(6, 7, 4);
        cpu.gpr[4] = 0x105;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(history_tags(g), (std::vector<u32>{7, 8, 9, 0, 0, 0, 0, 0}));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(byte(g, k_history + 16 * i + 4), 5u);
    // Request 7 has its callback on its second record, so a run is searched past records without
    // one. Request 9 has none and gets a history entry but no call.
    EXPECT_EQ(ran(g), (std::vector<Ran>{{k_cb_a, 5, k_result}, {k_cb_b, 5, k_result}}));
    for (u32 i = 0; i < 8; ++i) expect_cleared(g, i);
    EXPECT_EQ(word(g, k_count) | word(g, k_head) | word(g, k_current), 0u);
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);

    // With nothing queued there is no entry and no call, but the head is still set back from 3 to
    // 0.
    const Snapshot none = both(k_fail_all, [&] {
        for (u32 i = 0; i < 8; ++i) record(i, 0, 0);
        queue_words(3, 3, 0);
        cpu.gpr[4] = 5;
    });
    EXPECT_EQ(word(none, k_history_next), 0u);
    EXPECT_TRUE(ran(none).empty());
    EXPECT_EQ(word(none, k_head), 0u);
}

// The local list holds a pair for each run's first record with a callback and nothing else: a
// later record of the same run, callback or not, leaves the pairs after the last one as the
// routine cleared them.
TEST_F(CommandQueue, FailingAllKeepsOnePairPerRequestInItsLocalList) {
    // The list lies in the routine's own stack frame: 120 bytes below the entry sp, then 0x10 up,
    // which is 0x801FFE98. A change of the frame size would move it.
    constexpr u32 k_pairs = 0x801FFF00u - 120 + 0x10;
    const Snapshot g = both(k_fail_all, [&] {
        record(0, 7, 2, k_params, k_cb_a);
        record(1, 8, 2, k_params, k_cb_b);
        record(2, 8, 6, k_params, k_cb_c);
        // Repeats the callback of request 7 under id 8. It must neither be called again nor leave
        // a third pair.
        record(3, 8, 6, k_params, k_cb_a);
        queue_words(0, 0, 4);
        // Sixteen words are eight pairs, enough for eight requests of one record each. The pattern
        // shows which of them the routine has cleared.
        for (u32 i = 0; i < 16; ++i) put(k_pairs + 4 * i, 0xA5A5A5A5u);
        cpu.gpr[4] = 5;
        cpu.gpr[5] = k_result;
    });
    EXPECT_EQ(ran(g), (std::vector<Ran>{{k_cb_a, 5, k_result}, {k_cb_b, 5, k_result}}));
    // The twelve words not named here are zero by initialisation, so the loop also checks that the
    // rest of the list was cleared.
    const u32 expected[16] = {7, k_cb_a, 8, k_cb_b};
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(word(g, k_pairs + 4 * i), expected[i]) << "pair word " << i;
}

TEST_F(CommandQueue, IssuingNeedsAnIdleDeviceLayerAndACurrentRequest) {
    // A device state of 2 is busy and 1 is idle; an id of 0 means an empty record. The expected
    // value serves twice, as the returned flag and as the number of commands sent.
    const struct {
        u32 state, id, expected;
    } cases[] = {{2, 5, 0}, {1, 0, 0}, {1, 5, 1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.state * 10 + t.id);
        const Snapshot g = both(k_issue, [&] {
            record(4, t.id, 0x16, k_params);
            queue_words(4, 4, 1);
            device(t.state);
        });
        EXPECT_EQ(g.cpu.gpr[2], t.expected);
        EXPECT_EQ(sent(g).size(), t.expected);
    }
    // Being idle with a request waiting is not enough: the device layer can still turn the command
    // down, and the issue routine passes that 0 on to its caller.
    const Snapshot refused = both(k_issue, [&] {
        record(0, 5, 6, k_params);
        queue_words(0, 0, 1);
        device(1);
        put(k_handing_over, 1);
    });
    EXPECT_EQ(refused.cpu.gpr[2], 0u) << "the device layer refused it";
}

// ---- Queuing ----

TEST_F(CommandQueue, AnUnmarkedCommandIsOneRequest) {
    const Snapshot g = both(k_queue, [&] {
        result_bytes();
        put(k_next_id, 41);
        device(1);
        // The arguments are the code in a0, the parameter address in a1, the callback in a2 and
        // the retry count in a3. The code is cut to a byte, so 0x30E becomes 0x0E.
        cpu.gpr[4] = 0x30E;  // 0x0E, unmarked
        cpu.gpr[5] = k_params;
        cpu.gpr[6] = k_cb_c;
        cpu.gpr[7] = 4;
    });
    EXPECT_EQ(g.cpu.gpr[2], 42u);
    EXPECT_EQ(word(g, rec(0)), 42u);
    // The code takes the lowest byte, followed by 0xC0, 0xC1 and 0xC2; the fourth parameter byte,
    // 0xC3, is at +8. The bytes are copied into the record, and the caller's address is kept
    // beside them.
    EXPECT_EQ(word(g, rec(0) + 4), 0xC2C1C00Eu) << "the code and the parameter bytes";
    EXPECT_EQ(byte(g, rec(0) + 8), 0xC3u);
    EXPECT_EQ(word(g, rec(0) + 0x0C), k_params) << "the caller's parameter address";
    EXPECT_EQ(word(g, rec(0) + 0x10), k_cb_c);
    EXPECT_EQ(word(g, rec(0) + 0x14), 4u);
    EXPECT_EQ(word(g, k_count), 1u);
    EXPECT_EQ(sent(g), (std::vector<Sent>{{0x0E, k_params}}));
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    // The saved registers must still hold the value each had on entry, which is derived from its
    // number: register 16 holds 0x00101000.
    for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u}) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << r;
}

TEST_F(CommandQueue, AMarkedCommandWithParametersIsPrecededByTheSetPosition) {
    for (u32 code : {0x03u, 0x06u, 0x15u, 0x16u, 0x1Bu}) {
        SCOPED_TRACE(code);
        const Snapshot g = both(k_queue, [&] {
            result_bytes();
            put(k_next_id, 10);
            device(1);
            cpu.gpr[4] = code;
            cpu.gpr[5] = k_params;
            cpu.gpr[6] = k_cb_c;
            cpu.gpr[7] = 0xFFFFFFFFu;
        });
        // The counter goes from 10 to 12. The set position takes id 11 and the command itself id
        // 12, and the caller gets the second, the one its callback belongs to.
        EXPECT_EQ(g.cpu.gpr[2], 12u);
        EXPECT_EQ(word(g, rec(0)), 11u);
        EXPECT_EQ(word(g, rec(0) + 4), 0xC2C1C002u);
        EXPECT_EQ(word(g, rec(0) + 0x0C), k_params);
        // The set position carries neither callback nor retry count. Those go to the command
        // behind it, so the caller is called back for what it asked for and not for the extra
        // record.
        EXPECT_EQ(word(g, rec(0) + 0x10) | word(g, rec(0) + 0x14), 0u);
        EXPECT_EQ(word(g, rec(1)), 12u);
        EXPECT_EQ(byte(g, rec(1) + 4), code);
        EXPECT_EQ(word(g, rec(1) + 0x14), 0xFFFFFFFFu);
        EXPECT_EQ(word(g, k_count), 2u);
        EXPECT_EQ(sent(g), (std::vector<Sent>{{2, k_params}})) << "only the set position is issued";
    }
}

TEST_F(CommandQueue, QueuingEdges) {
    {
        SCOPED_TRACE("marked without parameters");
        // Leaves recognisable parameter bytes in a record whose id is 0, so it still counts as
        // free. With a null address no bytes are copied and no set position is added.
        const Snapshot g = both(k_queue, [&] {
            record(0, 0, 0);
            device(2);
            cpu.gpr[4] = 6;
            cpu.gpr[5] = 0;
            cpu.gpr[6] = 0;
            cpu.gpr[7] = 1;
        });
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(word(g, k_count), 1u);
        EXPECT_EQ(word(g, rec(0) + 4), 0x30201006u) << "the parameter bytes as the record held them";
        EXPECT_EQ(word(g, rec(0) + 0x0C), 0u);
    }
    {
        SCOPED_TRACE("the id counter at 0xFFFFFFFF");
        const Snapshot g = both(k_queue, [&] {
            // 0xFFFFFFFF + 1 is 0, which would mark the record as empty and read as a failure to
            // the caller, so the counter goes on to 1.
            put(k_next_id, 0xFFFFFFFFu);
            device(2);
            cpu.gpr[4] = 1;
            cpu.gpr[5] = 0;
        });
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(word(g, k_next_id), 1u);
    }
    {
        SCOPED_TRACE("count 7 with a marked command");
        const Snapshot g = both(k_queue, [&] {
            for (u32 i = 0; i < 7; ++i) record(i, 1 + i, 9);
            // One place is free. The set position takes it with id 21, 7 + 1 = 8 fills the ring,
            // and the command itself finds no record, so the answer is 0 and no second id is used.
            queue_words(0, 0, 7);
            put(k_next_id, 20);
            device(2);
            cpu.gpr[4] = 0x16;
            cpu.gpr[5] = k_params;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(word(g, rec(7)), 21u) << "the set position took the last record";
        EXPECT_EQ(word(g, k_count), 8u);
        EXPECT_EQ(word(g, k_next_id), 21u);
    }
    {
        SCOPED_TRACE("a full queue");
        const Snapshot g = both(k_queue, [&] {
            // No place is free at the start, so the routine answers 0 before taking an id. The
            // device is idle, which shows that the early return does not depend on it.
            queue_words(2, 2, 8);
            put(k_next_id, 20);
            device(1);
            cpu.gpr[4] = 0x01;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(word(g, k_next_id), 20u);
        EXPECT_TRUE(g.calls.empty()) << "neither the queue nor the device layer was asked";
    }
    {
        SCOPED_TRACE("code 32 reads the id counter as its table word");
        const Snapshot g = both(k_queue, [&] {
            put(k_next_id, 5);
            device(2);
            cpu.gpr[4] = 0x20;
            cpu.gpr[5] = k_params;
        });
        EXPECT_EQ(g.cpu.gpr[2], 7u);
        EXPECT_EQ(byte(g, rec(0) + 4), 2u);
        EXPECT_EQ(byte(g, rec(1) + 4), 0x20u);
    }
}

TEST_F(CommandQueue, TheSeveralCommandEntryPassesBytesAndASixthArgumentOf1) {
    const Snapshot g = both(k_queue_several_entry, [&] {
        // The fifth argument is on the stack at sp + 0x10, and sp is 0x801FFF00 on entry.
        put(0x801FFF10u, 0x1234);  // the caller's fifth argument
        cpu.gpr[4] = 0x1A5;
        cpu.gpr[5] = 0x5555;
        cpu.gpr[6] = 0x106;
        cpu.gpr[7] = 0x7777;
    });
    // The six arguments are logged in three pairs. 0x1A5 and 0x106 arrive cut to the bytes 0xA5
    // and 0x06, the other words pass whole, and the constant 1 is what this entry adds.
    EXPECT_EQ(ran(g), (std::vector<Ran>{{k_queue_several, 0xA5, 0x06},
                                        {k_queue_several, 0x5555, 0x7777},
                                        {k_queue_several, 0x1234, 1}}));
    EXPECT_EQ(g.cpu.gpr[2], 0x42u) << "its v0";
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
}

// ---- Start and reset ----

TEST_F(CommandQueue, StartingClearsTheLayerAndInstallsTheFourCallbacks) {
    // Gives the layer's state nonzero values, so that a field the start leaves out shows up. Both
    // cases use it: in the first the values must go, in the second they must stay.
    auto filled = [&] {
        result_bytes();
        for (u32 i = 0; i < 8; ++i) record(i, 1 + i, 6, k_params, k_cb_a, 1);
        queue_words(2, 3, 8);
        for (u32 i = 0; i < 8; ++i) {
            put(k_history + 16 * i, 0x50 + i);
            put(k_history + 16 * i + 4, 0x02A1A2A3u);
        }
        put(k_history_next, 5);
        for (u32 s : {k_slot0, k_slot1, k_slot2}) {
            put(s, 9);
            put(s + 4, 0xFFFFFFFFu);
            put(s + 8, 0xFFFFFFFFu);
            put(s + 12, 0xFFFFFFFFu);
        }
        for (u32 c : {k_client_done, k_client_event, k_client_forward}) put(c, k_client);
        put(k_notify_word, 3);
    };
    const Snapshot g = both(k_start, [&] {
        filled();
        device(1, 0);
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(word(g, k_device_slots), k_idle);
    EXPECT_EQ(word(g, k_device_slots + 4), k_complete);
    EXPECT_EQ(word(g, k_device_slots + 8), k_event);
    EXPECT_EQ(word(g, k_device_slots + 12), k_forward);
    for (u32 c : {k_client_done, k_client_event, k_client_forward}) EXPECT_EQ(word(g, c), 0u);
    for (u32 s : {k_slot0, k_slot1, k_slot2}) {
        EXPECT_EQ(word(g, s) | word(g, s + 4) | word(g, s + 8), 0u);
        EXPECT_EQ(byte(g, s + 12), 0u);
        // A result slot has a tag word, a status byte and eight result bytes, 4 + 1 + 8 = 13 in
        // all. Byte +12 is therefore the last one cleared, and +13 keeps its 0xFF.
        EXPECT_EQ(byte(g, s + 13), 0xFFu) << "bytes past the result stay";
    }
    for (u32 i = 0; i < 8; ++i) expect_cleared(g, i);
    EXPECT_EQ(word(g, k_count) | word(g, k_head) | word(g, k_current) | word(g, k_history_next), 0u);
    EXPECT_EQ(history_tags(g), std::vector<u32>(8, 0));
    EXPECT_EQ(word(g, k_history + 4), 0x02A1A2A3u) << "the entries' bytes stay";
    EXPECT_EQ(word(g, k_notify_word), 0u);
    EXPECT_EQ(word(g, k_enable), 1u);

    const Snapshot again = both(k_start, [&] {
        filled();
        // With the enable word already 1 the start answers 0 after a single call and changes
        // nothing, so requests and client callbacks in use survive a second start.
        device(1, 1);
    });
    EXPECT_EQ(again.cpu.gpr[2], 0u) << "already started";
    EXPECT_EQ(word(again, k_count), 8u);
    EXPECT_EQ(word(again, k_client_done), k_client);
    EXPECT_EQ(again.calls, std::vector<u32>{0x80025238u});
}

TEST_F(CommandQueue, ResettingDropsRequestsSilentlyAndKeepsTheDeviceCallbacks) {
    const Snapshot g = both(k_reset, [&] {
        for (u32 i = 0; i < 8; ++i) record(i, i < 3 ? 4 : 0, 6, k_params, k_cb_a, 1);
        queue_words(0, 1, 3);
        // The same address in each of the four slots, unlike those the start routine installs, so
        // a reset that installed them again would be noticed.
        for (u32 i = 0; i < 4; ++i) put(k_device_slots + 4 * i, 0x8001B3E0u);
        put(k_history + 4, 0x02A1A2A3u);
        put(k_history, 3);
        put(k_history_next, 1);
        // The device is busy when the reset begins, so the idle state checked below must come from
        // the reset stopping it.
        device(2, 1);
        put(0x80035C78u, 0x0B);
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_TRUE(ran(g).empty()) << "no callback";
    EXPECT_EQ(history_tags(g), std::vector<u32>(8, 0));
    EXPECT_EQ(word(g, k_history + 4), 0x02A1A2A3u);
    for (u32 i = 0; i < 8; ++i) expect_cleared(g, i);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(word(g, k_device_slots + 4 * i), 0x8001B3E0u);
    EXPECT_EQ(word(g, k_enable), 1u);
    EXPECT_EQ(word(g, k_state), 1u) << "the stopped device layer is idle";
    // The order of the calls is part of the check, not just which routines were called.
    EXPECT_EQ(g.calls, (std::vector<u32>{0x800251B0u, 0x800240F4u, 0x80023C94u, 0x80025228u}));
}

// ---- The device layer's callbacks ----

TEST_F(CommandQueue, TheIdleCallbackIssuesOnlyWhenStillIdle) {
    const struct {
        u32 state, count, id, expected;
        size_t state_reads;
    } cases[] = {{2, 1, 5, 1, 1}, {1, 0, 5, 0, 1}, {1, 2, 0, 0, 2}, {1, 1, 5, 1, 2}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.state * 100 + t.count * 10 + t.id);
        const Snapshot g = both(k_idle, [&] {
            record(3, t.id, 0x03, k_params);
            queue_words(3, 3, t.count);
            device(t.state);
        });
        EXPECT_EQ(g.cpu.gpr[2], t.expected);
        size_t reads = 0;
        // Adds one for each logged call that equals the state routine.
        for (u32 c : g.calls) reads += c == k_state_read;
        EXPECT_EQ(reads, t.state_reads);
        EXPECT_EQ(sent(g).size(), t.id && t.count && t.state == 1 ? 1u : 0u);
    }
}

TEST_F(CommandQueue, TheEventCallbackKeepsResultsByCode) {
    const struct {
        u32 code, first_byte, slot;
        bool fails_queue;
    } cases[] = {{4, 0x10, k_slot2, false},  {0x104, 0, k_slot2, false}, {1, 0x10, k_slot1, false},
                 {5, 0x00, k_slot1, false},  {5, 0x10, k_slot1, true},   {2, 0, 0, false},
                 {3, 0, 0, false},           {6, 0, 0, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.code * 0x100 + t.first_byte);
        const Snapshot g = both(k_event, [&] {
            result_bytes();
            psx_write_byte(k_result, t.first_byte);
            record(0, 6, 6, k_params, k_cb_a);
            queue_words(0, 0, 1);
            put(k_client_event, k_client);
            cpu.gpr[4] = t.code;
            cpu.gpr[5] = k_result;
        });
        for (u32 s : {k_slot1, k_slot2}) {
            if (s == t.slot) {
                EXPECT_EQ(word(g, s), 1u) << "tag 1: not read yet";
                EXPECT_EQ(byte(g, s + 4), t.code & 0xFF);
                EXPECT_EQ(byte(g, s + 5), t.first_byte);
                EXPECT_EQ(byte(g, s + 12), 0xA7u);
            } else {
                EXPECT_EQ(word(g, s) | word(g, s + 4), 0u);
            }
        }
        std::vector<Ran> expected;
        // When the queue fails, the request's callback comes before the client's, so the client
        // already finds an empty queue.
        if (t.fails_queue) expected.push_back({k_cb_a, 5, k_result});
        expected.push_back({k_client, t.code & 0xFF, k_result});
        EXPECT_EQ(ran(g), expected);
        EXPECT_EQ(word(g, k_count), t.fails_queue ? 0u : 1u);
        EXPECT_EQ(word(g, k_history), t.fails_queue ? 6u : 0u);
        EXPECT_EQ(g.cpu.gpr[2], 0x40u + (t.fails_queue ? 1 : 0)) << "the client callback's v0";
    }
    // A null result address still marks slot 2 as unread, and without a client the routine itself
    // answers 0.
    const Snapshot none = both(k_event, [&] {
        cpu.gpr[4] = 4;
        cpu.gpr[5] = 0;
    });
    EXPECT_EQ(none.cpu.gpr[2], 0u) << "no client callback";
    EXPECT_EQ(word(none, k_slot2), 1u);
}

TEST_F(CommandQueue, TheForwardCallbackPassesTheCodeAsAByte) {
    const Snapshot g = both(k_forward, [&] {
        put(k_client_forward, k_client);
        // The code is cut to its low byte, 0x3F7 to 0xF7, while the second argument goes through
        // unchanged.
        cpu.gpr[4] = 0x3F7;
        cpu.gpr[5] = 0x55;
    });
    EXPECT_EQ(ran(g), (std::vector<Ran>{{k_client, 0xF7, 0x55}}));
    EXPECT_EQ(g.cpu.gpr[2], 0x40u);
    const Snapshot none = both(k_forward, nullptr);
    EXPECT_EQ(none.cpu.gpr[2], 0u);
    EXPECT_TRUE(ran(none).empty());
}

// ---- A device event between any two blocks of the queuing routine ----

class EventDuringQueuing : public CommandQueue {
protected:
    // The completion event of the fake device layer: the drive is done (state 1), the
    // handler runs with status 2 on the registers an interrupt would save and restore.
    void raise_event(bool generated) {
        // The handler is run as an interrupt would run it: the interrupted code must find its
        // general registers, hi and lo as they were. RAM is not put back, because the handler's
        // changes to the queue are the point. Nor is pc, so the caller names the block to go on
        // from.
        const CPUState saved = cpu;
        put(k_state, 1);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = k_result;
        // A return address of its own ends the nested run there; with the queuing routine's
        // address it could not be told from that routine's own return.
        cpu.gpr[31] = k_event_return;
        run(generated, k_complete, k_event_return);
        std::memcpy(cpu.gpr, saved.gpr, sizeof cpu.gpr);
        cpu.hi = saved.hi;
        cpu.lo = saved.lo;
    }
    // Runs the queuing routine with an event raised when it reaches the block `at` (the
    // interpreter takes it there; both ways then go on from that block), then raises events
    // until the queue has drained. Returns false when the path does not reach `at`.
    bool queue_with_event(bool generated, u32 at, const std::function<void()>& setup, Snapshot* out) {
        fresh(setup);
        // Both ways reach the block through the interpreter, so they start the event from the same
        // state. A pc other than the block means that this set-up's path ended without passing it.
        if (run(false, k_queue, at).cpu.pc != at) return false;
        cpu.pc = 0;
        raise_event(generated);
        const Snapshot back = run(generated, at);
        EXPECT_EQ(back.cpu.pc, k_return);
        // Taken before the draining events below, which overwrite the register that holds the
        // returned id.
        ids_ = back.cpu.gpr[2];
        check_window(back);
        // Each event with status 2 finishes at least one command, so eight are enough for a full
        // ring. The limit also keeps a queue that never empties from hanging the test; the count
        // check in the test then reports it.
        for (int n = 0; n < 8 && get(k_count) != 0; ++n) raise_event(generated);
        *out = run(generated, k_return);  // only takes the snapshot
        return true;
    }
    // The records in use are the count from the head; every other record is empty.
    static void check_window(const Snapshot& o) {
        // An id of 0 stands for a free record, so the ids alone must agree with head and count.
        // With head 7 and count 2, records 7 and 0 must have an id and the other six none.
        const u32 head = word(o, k_head), count = word(o, k_count);
        ASSERT_LE(count, 8u);
        ASSERT_LT(head, 8u);
        for (u32 k = 0; k < 8; ++k) {
            const u32 i = (head + k) % 8;
            if (k < count) {
                EXPECT_NE(word(o, rec(i)), 0u) << "record " << i << " in use";
            } else {
                EXPECT_EQ(word(o, rec(i)), 0u) << "record " << i << " free";
            }
        }
    }
    // The id the queuing routine returned in the latest run. The next run overwrites it, so the
    // test copies it between the two.
    u32 ids_ = 0;
};

TEST_F(EventDuringQueuing, LeavesAConsistentQueueAtEveryBlock) {
    // Start addresses of the routine's blocks, the places where an interrupt can be taken. No
    // single set-up passes through the whole list, since the paths branch.
    const u32 blocks[] = {0x8001B92C, 0x8001B934, 0x8001B94C, 0x8001B968, 0x8001B974, 0x8001B97C, 0x8001B990,
                          0x8001B99C, 0x8001B9A4, 0x8001B9A8, 0x8001B9D0, 0x8001B9DC, 0x8001BA0C, 0x8001BA14,
                          0x8001BA18, 0x8001BA20, 0x8001BA38, 0x8001BA54, 0x8001BA60, 0x8001BA68, 0x8001BA78,
                          0x8001BA84, 0x8001BA8C, 0x8001BA90, 0x8001BAB8, 0x8001BAC4, 0x8001BAF4, 0x8001BAFC,
                          0x8001BB00};
    // A request running on a busy drive, then a marked command with parameters; an idle empty
    // layer with the same command; a command without parameters behind a running request.
    const std::function<void()> setups[] = {
        [&] {
            result_bytes();
            record(5, 3, 9, 0, k_cb_a);
            queue_words(5, 5, 1);
            device(2);
            // Close to the wrap on purpose: the set position gets 0xFFFFFFFF and the command skips
            // 0 and gets 1, with the event possibly arriving in between.
            put(k_next_id, 0xFFFFFFFEu);
            cpu.gpr[4] = 6;
            cpu.gpr[5] = k_params;
            cpu.gpr[6] = k_cb_b;
            cpu.gpr[7] = 2;
        },
        [&] {
            result_bytes();
            device(1);
            put(k_next_id, 30);
            cpu.gpr[4] = 0x1B;
            cpu.gpr[5] = k_params;
            cpu.gpr[6] = k_cb_b;
            cpu.gpr[7] = 0xFFFFFFFFu;
        },
        [&] {
            result_bytes();
            // A request of two records across the end of the ring, so a completion first moves
            // current from 7 to 0 and a second one drops the pair.
            record(7, 3, 9, 0, k_cb_a);
            record(0, 3, 9, 0, 0);
            queue_words(7, 7, 2);
            device(2);
            cpu.gpr[4] = 0x09;
            cpu.gpr[5] = 0;
            cpu.gpr[6] = k_cb_c;
            cpu.gpr[7] = 0;
        }};
    int reached = 0;
    for (size_t s = 0; s < std::size(setups); ++s)
        for (u32 at : blocks) {
            SCOPED_TRACE(testing::Message() << "setup " << s << " block 0x" << std::hex << at);
            Snapshot g, in;
            if (!queue_with_event(true, at, setups[s], &g)) continue;
            const u32 id = ids_;
            ASSERT_TRUE(queue_with_event(false, at, setups[s], &in));
            // Compares the state after the queue has drained, so a difference at any step on the
            // way that left a trace in registers or RAM shows here.
            expect_same(g, in);
            ++reached;
            EXPECT_NE(id, 0u);
            EXPECT_EQ(word(g, k_count), 0u) << "the queue drained";
            for (u32 i = 0; i < 8; ++i) EXPECT_EQ(word(g, rec(i)), 0u);
            // The request's place in the history depends on how many others completed before it,
            // so its id is searched for in the whole ring.
            bool in_history = false;
            for (u32 tag : history_tags(g)) in_history |= tag == id;
            EXPECT_TRUE(in_history) << "the request completed";
        }
    // 29 blocks and 3 set-ups make 87 pairs, and those not reached are skipped without a failure.
    // The lower bound keeps the test from passing with hardly anything run.
    EXPECT_GE(reached, 40);
}

}  // namespace

}  // namespace game_command_queue_test
