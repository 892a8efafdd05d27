// Requests of several commands, the result readers and the queue count, the read transfer's
// poll, stop and settings, the sector-position conversions and the two fixed call sequences, run
// generated and interpreted on one fixture over the fake device layer of
// test/command_queue_test_util.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/game/test/command_log_test_util.h"
#include "generated/game/test/command_queue_test_util.h"
#include "generated/game/test/game_test_util.h"
#include "runtime/hle/bios_backend.h"

// The declared names serve only as addresses here: the dispatch table tests compare them with each
// row's fn to see which generated function owns a guest address.
void func_8001BB58(CPUState* cpu);
void func_8001BC5C(CPUState* cpu);
void func_8001BD54(CPUState* cpu);
void func_8001BE98(CPUState* cpu);

namespace game_command_requests_test {

namespace {

using game_test::Snapshot;
using namespace command_queue_test;

constexpr u32 k_results = 0x8001BEC8u, k_event_results = 0x8001C0B8u, k_count_read = 0x8001C14Cu;
constexpr u32 k_poll = 0x8001AE40u, k_exchange = 0x8001AEB0u, k_plain_stop = 0x8001AEC4u, k_stop = 0x8001AEE4u;
constexpr u32 k_mode = 0x8001AF80u, k_full_stop = 0x8001C608u, k_sound_setup = 0x8001C7D8u;
constexpr u32 k_to_position = 0x8001C648u, k_to_sector = 0x8001C758u;
// A successful result lookup leaves the whole 16-byte history entry here; when no entry is found
// the slot keeps its old contents.
constexpr u32 k_lookup = 0x800C66BCu;
// The read transfer's words.
constexpr u32 k_units = 0x8002F6F0u, k_xfer_mode = 0x8002F6F4u, k_saved_dma = 0x8002F6FCu;
// The poll measures its timeout from k_start_count against the value k_vsync returns. k_busy
// decides whether a timeout also tears the transfer down.
constexpr u32 k_start_count = 0x8002F700u, k_busy = 0x8002F708u, k_client_cb = 0x8002F70Cu;
constexpr u32 k_vblanks = 0x80031A6Cu;
// Routines of other areas the tests stand in.
constexpr u32 k_vsync = 0x80017628u, k_dma_setter = 0x8001E960u, k_device_stop = 0x800251B0u;
constexpr u32 k_saved_callbacks = 0x800240F4u, k_enable_issue = 0x80025228u, k_direct_issue = 0x80024494u;
constexpr u32 k_callbacks_and_9 = 0x80023C30u, k_sound = 0x800231B0u;
constexpr u32 k_poll_history = 0x800252DCu, k_poll_events = 0x8002530Cu;
// The fixture's own data.
constexpr u32 k_position = 0x80100021u;  // unaligned on purpose
constexpr u32 k_dest = 0x80100040u;

// The mask strips the segment bits of a guest address, so 0x80100040 indexes the RAM copy at its
// offset from the start of RAM.
u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }
// Sets the top address bit, so 0x00017628 and 0x80017628 give the same value. The routine
// constants passed in already have the bit; the result is compared with the recorded call list.
u32 phys(u32 a) { return a | 0x80000000u; }

// Holds the argument and memory builders that the tests share. The builders write guest state
// directly, so they belong inside the setup lambda given to both or fresh; that way the generated
// and the interpreted run start from the same values.
class CommandRequests : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        fake_device_layer([this](u32 a, game_test::StandIn fn) { stand_in(a, std::move(fn)); });
        drop_stand_in(k_queue_several);  // written now
        // Time stands still unless a test writes k_vblanks, so the poll's timeout can be tested to
        // the exact count.
        stand_in(k_vsync, [](CPUState& c) { c.gpr[2] = get(k_vblanks); });
        stand_in(k_dma_setter, [](CPUState& c) { log_ran(k_dma_setter, c.gpr[4], 0, c); });
        stand_in(k_direct_issue, [](CPUState& c) { log_ran(k_direct_issue, c.gpr[4], c.gpr[5], c); });
        // Logs nothing through log_ran; its visible trace is the cleared flag, which the full stop
        // test sets to 1 beforehand.
        stand_in(k_callbacks_and_9, [](CPUState&) { put(k_saved_callbacks_flag, 0); });
        stand_in(k_sound, [](CPUState& c) { log_ran(k_sound, c.gpr[4], 0, c); });
        stand_in(k_poll_history, [](CPUState& c) { log_ran(k_poll_history, c.gpr[4], 0, c); });
        stand_in(k_poll_events, [](CPUState& c) { log_ran(k_poll_events, c.gpr[4], 0, c); });
    }

    // The arguments of a request: mode byte, position bytes at an unaligned address, final
    // code, callback, retries (the fifth argument) and the sixth.
    void request(u32 code, u32 sixth, u8 minute = 0x00, u8 second = 0x02, u8 sector = 0x16) {
        psx_write_byte(k_position, minute);
        psx_write_byte(k_position + 1, second);
        psx_write_byte(k_position + 2, sector);
        // A fourth byte that is not part of the minute, second and sector. It shows that the
        // request copies four bytes from the caller's address, not three.
        psx_write_byte(k_position + 3, 0x5A);
        // The bits above the low byte are there to be dropped: the record must hold 0xA0, not
        // 0x3A0.
        cpu.gpr[4] = 0x3A0;  // mode byte 0xA0
        cpu.gpr[5] = k_position;
        cpu.gpr[6] = code;
        cpu.gpr[7] = k_cb_b;
        // Under the MIPS calling convention the first 16 bytes at the stack pointer are reserved
        // for a0 to a3, so the fifth argument sits at sp + 0x10 and the sixth at sp + 0x14.
        put(cpu.gpr[29] + 0x10, 3);
        put(cpu.gpr[29] + 0x14, sixth);
        // The marks cover the command byte's word and the word after it, so a record without
        // parameters can be told from one whose parameters were written. The id word at offset 0
        // is left alone, because a non-zero id there would look like a record in use. Tests that
        // fill a record by hand must do so after calling request.
        for (u32 i = 0; i < 8; ++i) put(rec(i) + 4, 0xEEEEEE00u), put(rec(i) + 8, 0xEEEEEEEEu);  // marks
    }
    // Checks the fields common to every command of a request: the id at +0, the command byte at
    // +4, the callback at +0x10 and the retry count at +0x14. The 3 is the fifth argument written
    // by request.
    static void expect_record(const Snapshot& o, u32 i, u32 id, u32 code, u32 callback) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(word(o, rec(i)), id);
        EXPECT_EQ(byte(o, rec(i) + 4), code);
        EXPECT_EQ(word(o, rec(i) + 0x10), callback);
        EXPECT_EQ(word(o, rec(i) + 0x14), 3u) << "the retries in every record";
    }
    // For commands sent without parameters. The address at +0x0C must be 0, and the four parameter
    // bytes at +5 to +8 must still hold the 0xEE marks from request.
    static void expect_untouched_params(const Snapshot& o, u32 i) {
        EXPECT_EQ(word(o, rec(i) + 0x0C), 0u) << "no parameter address, record " << i;
        EXPECT_EQ(word(o, rec(i) + 4) >> 8, 0xEEEEEEu) << "parameter bytes untouched, record " << i;
        EXPECT_EQ(byte(o, rec(i) + 8), 0xEEu);
    }
    // Gives each byte of an entry a value that depends on its index, so a copy from the wrong
    // entry or offset shows. For j = 2 and status 0x87 the word at +4 is 0x32221287, and the eight
    // bytes from +5 are 12 22 32 42 00 00 00 52.
    static void history_entry(u32 j, u32 tag, u8 status) {
        put(k_history + 16 * j, tag);
        put(k_history + 16 * j + 4, status | (0x10u + j) << 8 | (0x20u + j) << 16 | (0x30u + j) << 24);
        put(k_history + 16 * j + 8, 0x40u + j);
        put(k_history + 16 * j + 12, 0x50u + j);
    }
    // New records go in at (head + count) modulo 8: with head 6 and count 1 the next one is record
    // 7, and the one after that wraps to record 0.
    static void queue_words(u32 head, u32 current, u32 count) {
        put(k_head, head);
        put(k_current, current);
        put(k_count, count);
    }
    // State 1 lets a queued record go out at once; state 2 means a command is running, so new
    // records wait. Issuing is enabled in both cases, which leaves the state as the only thing
    // that holds a command back.
    static void device(u32 state) {
        put(k_state, state);
        put(k_enable, 1);
    }
    // One queued record of request `id`.
    static void one_record(u32 id) {
        put(rec(0), id);
        queue_words(0, 0, 1);
    }
};

// ---- Requests of several commands ----

TEST_F(CommandRequests, ThreeOrFourRecordsUnderOneNewId) {
    {
        // With the sixth argument 0 the request becomes three records: command 14 with the mode
        // byte, command 2 with the position, then the caller's code. The code is passed as 0x306
        // and only its low byte, 6, is stored.
        SCOPED_TRACE("sixth argument 0, code 6");
        const Snapshot g = both(k_queue_several, [&] {
            request(0x306, 0);
            put(k_next_id, 20);
            device(2);
        });
        // The counter is advanced first and the new value becomes the id, so 20 gives 21, and v0
        // and the stored counter agree.
        EXPECT_EQ(g.cpu.gpr[2], 21u);
        expect_record(g, 0, 21, 14, 0);
        EXPECT_EQ(byte(g, rec(0) + 5), 0xA0u) << "the mode byte";
        // The parameter address points into the record itself, at the copied bytes. The caller may
        // therefore reuse its own buffer while the request still waits.
        EXPECT_EQ(word(g, rec(0) + 0x0C), rec(0) + 5);
        expect_record(g, 1, 21, 2, 0);
        // The shift drops the command byte. The bytes 00 02 16 at +5, +6 and +7 read as 0x160200
        // in little-endian order.
        EXPECT_EQ(word(g, rec(1) + 4) >> 8, 0x160200u) << "the position";
        EXPECT_EQ(byte(g, rec(1) + 8), 0x5Au) << "and the byte after it";
        EXPECT_EQ(word(g, rec(1) + 0x0C), rec(1) + 5);
        // The last record alone carries the callback; the two before it hold 0, so their
        // completion does not call the client.
        expect_record(g, 2, 21, 6, k_cb_b);
        expect_untouched_params(g, 2);
        EXPECT_EQ(word(g, rec(3)), 0u);
        EXPECT_EQ(word(g, k_count), 3u);
        EXPECT_EQ(word(g, k_next_id), 21u);
        EXPECT_TRUE(sent(g).empty()) << "a busy device layer: the request waits";
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        // s0 to s7 must come back unchanged. The expected pattern is the register number times
        // 0x100 above 0x00100000, for example 0x00101000 for register 16.
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << r;
    }
    {
        // A non-zero sixth argument puts command 9 in front, making four records. They start
        // behind the queued record 6, so they fill 7, 0, 1 and 2 and cross the end of the ring,
        // and the count goes from 1 to 5.
        SCOPED_TRACE("sixth argument non-zero, behind a queued request, code 0x1A (second copy)");
        const Snapshot g = both(k_queue_several, [&] {
            request(0x1A, 7);
            put(rec(6), 3);
            queue_words(6, 6, 1);
            put(k_next_id, 0xFFFFFFFFu);
            device(2);
        });
        // 0xFFFFFFFF plus one wraps to 0, which marks a free record and cannot serve as an id, so
        // the counter moves on to 1.
        EXPECT_EQ(g.cpu.gpr[2], 1u) << "the counter skips 0";
        EXPECT_EQ(word(g, k_next_id), 1u);
        expect_record(g, 7, 1, 9, 0);
        expect_untouched_params(g, 7);
        expect_record(g, 0, 1, 14, 0);
        expect_record(g, 1, 1, 2, 0);
        expect_record(g, 2, 1, 0x1A, k_cb_b);
        expect_untouched_params(g, 2);
        EXPECT_EQ(word(g, k_count), 5u);
    }
}

// Refusal has to come before anything is changed. Six queued records leave room for two, so
// neither three nor four more fit in the ring of eight. The position 00:01:74 is sector -1, the
// last one before the allowed range: 1 * 75 + 74 - 150.
TEST_F(CommandRequests, RefusedRequestsQueueNothing) {
    const struct {
        const char* what;
        u32 code, sixth, count;
        u8 minute, second, sector;
    } cases[] = {
        {"count 6, four commands", 6, 1, 6, 0, 2, 0},
        {"count 6, three commands", 6, 0, 6, 0, 2, 0},
        {"code 2", 2, 0, 0, 0, 2, 0},
        {"code 28", 28, 0, 0, 0, 2, 0},
        {"code 0x17, refused by the table", 0x17, 0, 0, 0, 2, 0},
        {"a position before 00:02:00", 6, 0, 0, 0, 1, 0x74},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const Snapshot g = both(k_queue_several, [&] {
            request(t.code, t.sixth, t.minute, t.second, t.sector);
            queue_words(0, 0, t.count);
            put(k_next_id, 50);
            // The layer is idle, so a request accepted by mistake would also show up as a sent
            // command.
            device(1);
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(word(g, k_next_id), 50u) << "no id taken";
        EXPECT_EQ(word(g, k_count), t.count);
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(word(g, rec(i)), 0u) << i;
        EXPECT_TRUE(sent(g).empty());
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    }
}

// Just one command may go out: issuing the first record sets the state to 2, and the others wait
// for completion events. Which command comes first depends on the sixth argument: 9 without
// parameters, or 14 pointing at the mode byte in record 0.
TEST_F(CommandRequests, AnIdleLayerIssuesTheFirstRecordAtOnce) {
    for (u32 sixth : {0u, 1u}) {
        SCOPED_TRACE(sixth);
        const Snapshot g = both(k_queue_several, [&] {
            request(0x03, sixth);
            put(k_next_id, 8);
            device(1);
        });
        EXPECT_EQ(g.cpu.gpr[2], 9u);
        const Sent first = sixth ? Sent{9, 0} : Sent{14, rec(0) + 5};
        EXPECT_EQ(sent(g), (std::vector<Sent>{first}));
        EXPECT_EQ(word(g, k_state), 2u);
    }
}

// The routine's own rows up to the table jump; behind it the first table target's, the other
// two targets with their entries alone.
TEST_F(CommandRequests, TheRowsBeforeTheTableJumpAreTheRoutinesOwn) {
    // Collects the rows from the routine's entry up to 0x8001BEC8, where the next routine starts,
    // and sorts them by owning function. An owner outside the four declared functions fails the
    // test, and the exact lists also catch a missing, extra or misplaced row.
    std::vector<u32> own, first;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
        if (r.address < k_queue_several || r.address >= 0x8001BEC8u) continue;
        if (r.fn == &func_8001BB58) own.push_back(r.address);
        else if (r.fn == &func_8001BC5C) first.push_back(r.address);
        else if (r.fn == &func_8001BD54) EXPECT_EQ(r.address, 0x8001BD54u);
        else if (r.fn == &func_8001BE98) EXPECT_EQ(r.address, 0x8001BE98u);
        else ADD_FAILURE() << std::hex << r.address;
    }
    EXPECT_EQ(own, (std::vector<u32>{k_queue_several, 0x8001BBA0, 0x8001BBBC, 0x8001BBC4, 0x8001BBD0, 0x8001BBFC,
                                     0x8001BC04, 0x8001BC40}));
    EXPECT_EQ(first, (std::vector<u32>{0x8001BC5C, 0x8001BC90, 0x8001BCB0, 0x8001BCC0, 0x8001BCC8, 0x8001BCCC,
                                       0x8001BCD4, 0x8001BCE0, 0x8001BD00, 0x8001BD0C, 0x8001BD14, 0x8001BD18,
                                       0x8001BD4C, 0x8001BD88, 0x8001BDA8, 0x8001BDB8, 0x8001BDC0, 0x8001BDC4,
                                       0x8001BDCC, 0x8001BDD8, 0x8001BDF8, 0x8001BE04, 0x8001BE0C, 0x8001BE10,
                                       0x8001BE44, 0x8001BE4C, 0x8001BE58, 0x8001BE88, 0x8001BE90, 0x8001BE9C}));
}

TEST_F(CommandRequests, ResumingAfterTheRecordAllocationEntersTheFirstCopy) {
    constexpr u32 at = 0x8001BCD4u;
    const psx_game_dispatch_entry* row = nullptr;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
        if (k_psx_game_dispatch[i].address == at) row = &k_psx_game_dispatch[i];
    ASSERT_NE(row, nullptr);
    // The row must keep the block address as its resume value while naming the function that
    // contains the block; with the function's own entry address there, the allocation would run a
    // second time.
    EXPECT_EQ(row->resume, at);
    EXPECT_EQ(row->fn, &func_8001BC5C);

    // Interpreted up to the return from the allocation, then on from there both ways.
    const auto setup = [&] {
        request(0x15, 1);
        put(k_next_id, 70);
        device(1);
    };
    fresh(setup);
    u32 loads = 0;
    ASSERT_EQ(advance(false, k_queue_several, at, loads), at);
    // The first continuation changes both registers and RAM, so the second needs this copy to
    // start from the same point. The call log is cleared before each, so that the comparison
    // covers only what happens after the allocation.
    const CPUState mid = cpu;
    const std::vector<u8> ram(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    forget_calls();
    const Snapshot g = run(true, at);
    cpu = mid;
    std::memcpy(memory_get_ram_ptr(), ram.data(), ram.size());
    forget_calls();
    const Snapshot in = run(false, at);
    expect_same(g, in);
    EXPECT_EQ(g.cpu.gpr[2], 71u);
    EXPECT_EQ(word(g, k_count), 4u);
    // Code 0x15 with a sixth argument of 1 gives commands 9, 14, 2 and 0x15 in records 0 to 3, so
    // the caller's code and callback are in record 3.
    expect_record(g, 3, 71, 0x15, k_cb_b);
    EXPECT_EQ(sent(g), (std::vector<Sent>{{9, 0}}));
}

// A completion event at every block of the request routine: the handler run as a nested guest
// call with the registers saved around it, as an interrupt would, finishing the request that ran
// before; both ways then go on from that block, and events follow until the queue drains.
class EventDuringRequest : public CommandRequests {
protected:
    // The registers, hi and lo are put back afterwards, as the interrupted code expects, but the
    // handler's changes to RAM stay: that is the effect under test. The state is set to 1 first,
    // so the handler finds the running command finished and can issue the next record. The
    // separate return address ends the nested run without ending the outer one.
    void raise_event(bool generated) {
        const CPUState saved = cpu;
        put(k_state, 1);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = k_result;
        cpu.gpr[31] = k_event_return;
        run(generated, k_complete, k_event_return);
        std::memcpy(cpu.gpr, saved.gpr, sizeof cpu.gpr);
        cpu.hi = saved.hi;
        cpu.lo = saved.lo;
    }
    bool request_with_event(bool generated, u32 at, u32 sixth, Snapshot* out) {
        fresh([&] {
            request(sixth ? 0x1A : 0x06, sixth);  // the second copy, then the first
            // Record 5 stands for a request already running: id 3, command 9 and its own callback.
            // It is written after request, which would otherwise overwrite its command byte with
            // the marks.
            put(rec(5), 3);
            put(rec(5) + 4, 0xEEEEEE09u);
            put(rec(5) + 0x10, k_cb_a);
            queue_words(5, 5, 1);
            device(2);
            put(k_next_id, 3);
        });
        // The interpreter does the first part for both ways, so they are interrupted in the same
        // state. Not arriving at the block means this request takes the other copy of the code,
        // and the caller skips the combination.
        if (run(false, k_queue_several, at).cpu.pc != at) return false;
        cpu.pc = 0;
        raise_event(generated);
        const Snapshot back = run(generated, at);
        EXPECT_EQ(back.cpu.pc, k_return);
        id_ = back.cpu.gpr[2];
        // Each event finishes one command. At most four records of the new request are left, so
        // eight rounds are ample, and the limit keeps a stuck queue from hanging the test.
        for (int n = 0; n < 8 && get(k_count) != 0; ++n) raise_event(generated);
        *out = run(generated, k_return);  // only takes the snapshot
        return true;
    }
    u32 id_ = 0;
};

TEST_F(EventDuringRequest, TheRequestCompletesWhereverTheEventFalls) {
    // The blocks are the rows checked above, without the routine's first entry. Each is tried with
    // both values of the sixth argument, though many belong to only one of the two paths.
    const u32 blocks[] = {0x8001BBA0, 0x8001BBBC, 0x8001BBC4, 0x8001BBD0, 0x8001BBFC, 0x8001BC04, 0x8001BC40,
                          0x8001BC5C, 0x8001BC90, 0x8001BCB0, 0x8001BCC0, 0x8001BCC8, 0x8001BCCC, 0x8001BCD4,
                          0x8001BCE0, 0x8001BD00, 0x8001BD0C, 0x8001BD14, 0x8001BD18, 0x8001BD4C, 0x8001BD54,
                          0x8001BD88, 0x8001BDA8, 0x8001BDB8, 0x8001BDC0, 0x8001BDC4, 0x8001BDCC, 0x8001BDD8,
                          0x8001BDF8, 0x8001BE04, 0x8001BE0C, 0x8001BE10, 0x8001BE44, 0x8001BE4C, 0x8001BE58,
                          0x8001BE88, 0x8001BE90, 0x8001BE98, 0x8001BE9C};
    int reached = 0;
    for (u32 sixth : {0u, 1u})
        for (u32 at : blocks) {
            SCOPED_TRACE(testing::Message() << "sixth " << sixth << " block 0x" << std::hex << at);
            Snapshot g, in;
            if (!request_with_event(true, at, sixth, &g)) continue;
            // The interpreted run below overwrites id_, so the generated run's id is kept here.
            const u32 id = id_;
            // Must succeed if the generated call did, since both reach the block by interpreting
            // the same setup.
            ASSERT_TRUE(request_with_event(false, at, sixth, &in));
            expect_same(g, in);
            ++reached;
            // The counter starts at 3 and the event takes no id, so the request gets 4 wherever it
            // is interrupted.
            EXPECT_EQ(id, 4u);
            EXPECT_EQ(word(g, k_count), 0u) << "the queue drained";
            for (u32 i = 0; i < 8; ++i) EXPECT_EQ(word(g, rec(i)), 0u);
            bool in_history = false;
            for (u32 i = 0; i < 8; ++i) in_history |= word(g, k_history + 16 * i) == id;
            EXPECT_TRUE(in_history) << "the request completed";
            EXPECT_EQ(ran(g).front(), (Ran{k_cb_a, 2, k_result})) << "the earlier request finished first";
            EXPECT_EQ(ran(g).back(), (Ran{k_cb_b, 2, k_result})) << "and ours last, its callback once";
        }
    EXPECT_GE(reached, 40) << "each way reaches one copy of the queuing code";
}

// ---- Results ----

TEST_F(CommandRequests, HistoryLookups) {
    // The history from 8 completions, ids 10..17, the next index 3 (so id 10 sits at entry 3).
    const auto history = [&] {
        // Id 10 goes to entry 3 and id 17 wraps round to entry 2, just before the next index.
        // Status 0x80 + k ties each result to its id: id 15 has k = 5, entry 0 and status 0x85.
        for (u32 k = 0; k < 8; ++k) history_entry((3 + k) % 8, 10 + k, static_cast<u8>(0x80 + k));
        put(k_history_next, 3);
        for (u32 i = 0; i < 8; ++i) psx_write_byte(k_dest + i, 0xDD);
    };
    // Three outcomes must stay distinct: a stored status for an id found, 0 for an id newer than
    // every entry, and 6 for one that has already been overwritten. Id 0 asks for the newest entry
    // and does so without polling the device layer.
    const struct {
        const char* what;
        u32 id, dest, expected;
        int entry;  // copied to the lookup slot, or -1
        bool polled;
    } cases[] = {
        {"the newest id", 17, k_dest, 0x87, 2, true},
        {"an older id", 12, k_dest, 0x82, 5, true},
        {"the oldest id", 10, k_dest, 0x80, 3, true},
        {"an id above every tag: pending", 18, k_dest, 0, -1, true},
        {"an id older than the oldest: gone", 9, k_dest, 6, -1, true},
        {"a found id without a destination", 15, 0, 0x85, 0, true},
        {"id 0: the newest entry", 0, k_dest, 0x87, 2, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const Snapshot g = both(k_results, [&] {
            history();
            cpu.gpr[4] = t.id;
            cpu.gpr[5] = t.dest;
        });
        EXPECT_EQ(g.cpu.gpr[2], t.expected);
        if (t.entry >= 0) {
            const u32 e = k_history + 16 * t.entry;
            for (u32 o = 0; o < 16; o += 4) EXPECT_EQ(word(g, k_lookup + o), word(g, e + o)) << o;
            if (t.dest) {
                // The result bytes start at +5, directly after the status byte, and the copy runs
                // across the entry's word boundaries to +12.
                for (u32 i = 0; i < 8; ++i) EXPECT_EQ(byte(g, k_dest + i), byte(g, e + 5 + i)) << i;
            }
        } else {
            EXPECT_EQ(word(g, k_lookup), 0u) << "the lookup slot untouched";
        }
        if (t.entry < 0 || !t.dest) {
            EXPECT_EQ(byte(g, k_dest), 0xDDu) << "the destination untouched";
        }
        EXPECT_EQ(ran(g).size(), t.polled ? 1u : 0u) << "one poll of the device layer";
    }
    {
        // With an empty history the newest entry has tag 0, and the lookup answers 6 as for a lost
        // id, not 0 for pending.
        SCOPED_TRACE("id 0 and an empty history");
        const Snapshot g = both(k_results, [&] {
            psx_write_byte(k_dest, 0xDD);
            cpu.gpr[4] = 0;
            cpu.gpr[5] = k_dest;
        });
        EXPECT_EQ(g.cpu.gpr[2], 6u);
        EXPECT_EQ(word(g, k_lookup), 0u);
        EXPECT_EQ(byte(g, k_dest), 0xDDu);
    }
}

TEST_F(CommandRequests, EventResultsSlotTwoBeforeSlotOne) {
    // Each slot has its tag at +0, the status in the low byte of +4 and the result bytes from +5.
    // Slot 2 therefore gives status 4 and first byte 0x23, slot 1 status 1 and first byte 0x13.
    const auto slots = [&](u32 tag1, u32 tag2) {
        put(k_slot1, tag1);
        put(k_slot1 + 4, 0x01 | 0x11121300u);
        put(k_slot2, tag2);
        put(k_slot2 + 4, 0x04 | 0x21222300u);
        cpu.gpr[4] = k_dest;
    };
    const Snapshot first = both(k_event_results, [&] { slots(1, 1); });
    EXPECT_EQ(first.cpu.gpr[2], 4u);
    EXPECT_EQ(word(first, k_slot2), 0u) << "taken";
    // One call takes one event: only the tag of the slot that was read is cleared, so slot 1
    // remains for the next call.
    EXPECT_EQ(word(first, k_slot1), 1u) << "still unread";
    EXPECT_EQ(byte(first, k_dest), 0x23u);
    EXPECT_EQ(byte(first, k_slot2 + 4), 0x04u) << "the status stays";
    const Snapshot second = both(k_event_results, [&] { slots(1, 0); });
    EXPECT_EQ(second.cpu.gpr[2], 1u);
    EXPECT_EQ(word(second, k_slot1), 0u);
    EXPECT_EQ(byte(second, k_dest), 0x13u);
    // Only tag 1 counts as an unread event. A tag of 2 yields 0, and the slot keeps its tag.
    const Snapshot none = both(k_event_results, [&] { slots(0, 2); });
    EXPECT_EQ(none.cpu.gpr[2], 0u);
    EXPECT_EQ(word(none, k_slot2), 2u);
    EXPECT_EQ(word(none, k_dest), 0u) << "nothing copied";
    EXPECT_EQ(ran(none).size(), 1u) << "the device layer polled first";

    for (u32 n : {0u, 5u, 8u}) {
        const Snapshot c = both(k_count_read, [&] { put(k_count, n); });
        EXPECT_EQ(c.cpu.gpr[2], n);
    }
}

// ---- Sector positions ----

TEST_F(CommandRequests, SectorNumbersAndPositions) {
    // Position = sector + 150, split into 75 sectors a second and 60 seconds a minute, each byte
    // in BCD. Sector 4350 gives 4500, which is 01:00:00. Outside the normal range the arithmetic
    // simply runs on: 100 minutes becomes 0xA0, and -151 leaves a sector part of -1, stored as
    // 0xFF.
    const struct {
        int32_t sector;
        u8 m, s, f;
    } to_position[] = {{0, 0x00, 0x02, 0x00},      {16, 0x00, 0x02, 0x16},      {75, 0x00, 0x03, 0x00},
                       {4350, 0x01, 0x00, 0x00},   {449849, 0x99, 0x59, 0x74},  {449850, 0xA0, 0x00, 0x00},
                       {-150, 0x00, 0x00, 0x00},   {-151, 0x00, 0x00, 0xFF},    {-226, 0x00, 0xFF, 0xFF}};
    for (const auto& t : to_position) {
        SCOPED_TRACE(t.sector);
        const Snapshot g = both(k_to_position, [&] {
            cpu.gpr[4] = static_cast<u32>(t.sector);
            cpu.gpr[5] = k_position;
        });
        EXPECT_EQ(g.cpu.gpr[2], k_position);
        EXPECT_EQ(byte(g, k_position), t.m);
        EXPECT_EQ(byte(g, k_position + 1), t.s);
        EXPECT_EQ(byte(g, k_position + 2), t.f);
    }
    // Digits above 9 are not rejected. 0xFF counts as 15 * 10 + 15 = 165, so three of them give
    // (165 * 60 + 165) * 75 + 165 - 150 = 754890.
    const struct {
        u8 m, s, f;
        int32_t sector;
    } to_sector[] = {{0x00, 0x02, 0x00, 0}, {0x00, 0x00, 0x00, -150}, {0x99, 0x59, 0x74, 449849}, {0xFF, 0xFF, 0xFF, 754890}};
    for (const auto& t : to_sector) {
        SCOPED_TRACE(t.sector);
        const Snapshot g = both(k_to_sector, [&] {
            psx_write_byte(k_position, t.m);
            psx_write_byte(k_position + 1, t.s);
            psx_write_byte(k_position + 2, t.f);
            cpu.gpr[4] = k_position;
        });
        EXPECT_EQ(static_cast<int32_t>(g.cpu.gpr[2]), t.sector);
    }
}

TEST_F(CommandRequests, EverySectorComesBackFromItsPosition) {
    for (bool generated : {true, false}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        fresh(nullptr);
        int bad = 0;
        u32 loads = 0;
        // Covers 00:00:00 to 99:59:74, the positions whose bytes are proper BCD. The calls use
        // advance on one prepared state because a fresh setup and snapshot for each of 450000
        // sectors would cost far too much; five mismatches end the loop.
        for (int32_t n = -150; n <= 449849 && bad < 5; ++n) {
            cpu.gpr[4] = static_cast<u32>(n);
            cpu.gpr[5] = k_position;
            cpu.gpr[31] = k_return;
            advance(generated, k_to_position, k_return, loads);
            cpu.gpr[4] = k_position;
            cpu.gpr[31] = k_return;
            advance(generated, k_to_sector, k_return, loads);
            if (static_cast<int32_t>(cpu.gpr[2]) != n) {
                ADD_FAILURE() << n << " comes back as " << static_cast<int32_t>(cpu.gpr[2]);
                ++bad;
            }
        }
    }
}

// ---- Read transfer ----

TEST_F(CommandRequests, APollTimesOutAfter1200VerticalBlanks) {
    // The transfer starts at count 5000. At 6200 exactly 1200 blanks have passed and the poll
    // still returns the remaining 37 units; at 6201 it gives up.
    const auto running = [&](u32 now, u32 mode) {
        put(k_start_count, 5000);
        put(k_vblanks, now);
        put(k_units, 37);
        put(k_busy, 1);
        put(k_xfer_mode, mode);
        put(k_saved_dma, 0x80004400u);
        one_record(5);
        cpu.gpr[4] = k_dest;
    };
    {
        SCOPED_TRACE("6200: in time");
        const Snapshot g = both(k_poll, [&] { running(6200, 1); });
        EXPECT_EQ(g.cpu.gpr[2], 37u);
        EXPECT_EQ(word(g, k_busy), 1u);
        EXPECT_EQ(word(g, k_count), 1u);
        EXPECT_EQ(g.calls, (std::vector<u32>{phys(k_vsync), phys(k_poll_events)}));
    }
    for (u32 mode : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << "6201: timed out, mode " << mode);
        // A timeout while busy stops the device, restores the callbacks, enables issuing again and
        // sends command 9 directly. Bit 0 of the mode decides whether the saved DMA callback is
        // put back too. Events are polled even then, as the last call.
        const Snapshot g = both(k_poll, [&] { running(6201, mode); });
        EXPECT_EQ(g.cpu.gpr[2], 0xFFFFFFFFu);
        EXPECT_EQ(word(g, k_busy), 0u);
        EXPECT_EQ(word(g, k_count), 0u) << "the queue emptied";
        EXPECT_EQ(word(g, rec(0)), 0u);
        EXPECT_EQ(word(g, k_enable), 1u) << "issuing enabled again";
        std::vector<u32> calls{phys(k_vsync), phys(k_device_stop), phys(k_saved_callbacks), phys(k_enable_issue),
                               phys(k_direct_issue)};
        if (mode) calls.push_back(phys(k_dma_setter));
        calls.push_back(phys(k_poll_events));
        EXPECT_EQ(g.calls, calls);
        std::vector<Ran> log{{k_direct_issue, 9, 0}};
        if (mode) log.push_back({k_dma_setter, 0x80004400u, 0});
        log.push_back({k_poll_events, 0, 0});
        EXPECT_EQ(ran(g), log);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        for (u32 r : {16u, 17u}) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << r;
    }
    {
        SCOPED_TRACE("timed out with nothing running");
        // The poll still reports -1, but with the busy flag clear it leaves the device and the
        // queue alone, so the queued record survives.
        const Snapshot g = both(k_poll, [&] {
            running(9000, 1);
            put(k_busy, 0);
        });
        EXPECT_EQ(g.cpu.gpr[2], 0xFFFFFFFFu);
        EXPECT_EQ(g.calls, (std::vector<u32>{phys(k_vsync), phys(k_poll_events)})) << "only the busy flag stored";
        EXPECT_EQ(word(g, k_count), 1u);
    }
}

TEST_F(CommandRequests, ThePlainStopRunsTheFullStopInstead) {
    // Mode 2 has bit 0 clear, so the DMA callback is not restored, although the mode is not zero.
    for (u32 mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        const Snapshot g = both(k_plain_stop, [&] {
            put(k_busy, 1);
            put(k_xfer_mode, mode);
            put(k_saved_dma, 0x80004400u);
            one_record(5);
        });
        std::vector<u32> calls{phys(k_device_stop), phys(k_callbacks_and_9), phys(k_enable_issue)};
        if (mode & 1) calls.push_back(phys(k_dma_setter));
        EXPECT_EQ(g.calls, calls) << "no command 9 of its own";
        EXPECT_EQ(word(g, k_busy), 0u);
        EXPECT_EQ(word(g, k_count), 0u);
    }
}

TEST_F(CommandRequests, TheClientCallbackExchangeAndTheModeWord) {
    const Snapshot swap = both(k_exchange, [&] {
        put(k_client_cb, k_cb_a);
        cpu.gpr[4] = k_cb_c;
    });
    EXPECT_EQ(swap.cpu.gpr[2], k_cb_a);
    EXPECT_EQ(word(swap, k_client_cb), k_cb_c);
    const Snapshot back = both(k_exchange, [&] {
        put(k_client_cb, k_cb_c);
        cpu.gpr[4] = k_cb_a;
    });
    EXPECT_EQ(back.cpu.gpr[2], k_cb_c);
    EXPECT_EQ(word(back, k_client_cb), k_cb_a) << "the earlier state";

    // Only 0 and 1 are accepted, with v0 = 1. For 2 and for -1 the answer is 0 and the earlier
    // mode, 7, stays in place.
    const struct {
        u32 value, stored, expected;
    } modes[] = {{1, 1, 1}, {0, 0, 1}, {2, 7, 0}, {0xFFFFFFFFu, 7, 0}};
    for (const auto& t : modes) {
        SCOPED_TRACE(t.value);
        const Snapshot g = both(k_mode, [&] {
            put(k_xfer_mode, 7);
            cpu.gpr[4] = t.value;
        });
        EXPECT_EQ(g.cpu.gpr[2], t.expected);
        EXPECT_EQ(word(g, k_xfer_mode), t.stored);
    }
}

// ---- Fixed call sequences ----

TEST_F(CommandRequests, TheFixedCallSequences) {
    const Snapshot stop = both(k_full_stop, [&] {
        one_record(5);
        put(k_saved_callbacks_flag, 1);
    });
    EXPECT_EQ(stop.cpu.gpr[2], 1u);
    EXPECT_EQ(stop.calls, (std::vector<u32>{phys(k_device_stop), phys(k_callbacks_and_9), phys(k_enable_issue)}));
    EXPECT_EQ(word(stop, k_count), 0u);
    EXPECT_EQ(word(stop, k_saved_callbacks_flag), 0u);
    EXPECT_EQ(stop.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(stop.cpu.gpr[31], k_return);

    // The caller's argument must not reach the sound routine: a0 comes in as 0x1234 and is passed
    // on as 1.
    const Snapshot sound = both(k_sound_setup, [&] { cpu.gpr[4] = 0x1234; });
    EXPECT_EQ(ran(sound), (std::vector<Ran>{{k_sound, 1, 0}}));
    EXPECT_EQ(sound.cpu.gpr[2], 0x40u) << "the set-up's v0";
    EXPECT_EQ(sound.cpu.gpr[29], 0x801FFF00u);
}

}  // namespace

}  // namespace game_command_requests_test
