// The game's glue over the controller port driver: set-up, start and stop, the port queries, the
// transmit buffer and the configuration requests with their callbacks, run generated and
// interpreted from one snapshot. The driver's initialisation, reset and pending command are stood
// in as the driver has them, to log when they are called (the initialisation fills the port hook
// table and the record base); its lookup and busy test run themselves; kernel calls are logged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/game/test/call_log_fixture.h"

namespace game_controller_glue_test {

namespace {

using game_test::Call;
using game_test::Snapshot;

constexpr u32 k_setup = 0x8001CA98u, k_info = 0x8001CB48u, k_status = 0x8001CC48u, k_start = 0x8001CD18u;
// The _send and _step addresses are not called by the game's code directly: a request stores them
// in the record at +20 and +24, and they are run from there.
constexpr u32 k_stop = 0x8001CDE4u, k_assign = 0x8001CE28u, k_assign_send = 0x8001CEA4u;
constexpr u32 k_assign_step = 0x8001CECCu, k_setting = 0x8001CF98u, k_setting_send = 0x8001D034u;
constexpr u32 k_setting_step = 0x8001D08Cu, k_transmit = 0x8001D0F8u;

// Two 240-byte records lie back to back, so record 2 starts at 0x800CB74C and offset 300 from
// record 1 is offset 60 of record 2.
constexpr u32 k_rec1 = 0x800CB65Cu, k_rec2 = k_rec1 + 240;
constexpr u32 k_hooks = 0x80035DB4u, k_base = 0x80035DE8u, k_ready = 0x80035DECu, k_cleared = 0x80035E00u;
constexpr u32 k_kernel_record = 0x80035E14u, k_irq_words = 0x8002F7C8u;

// The driver's routines.
constexpr u32 k_init = 0x800271ACu, k_reset = 0x8002729Cu, k_lookup = 0x80027740u, k_busy = 0x80027BBCu;
constexpr u32 k_pending = 0x80025EB0u, k_c3 = 0x80027BECu, k_c2 = 0x80027BFCu, k_vector_c = 0x000000C0u;
// The two buffers are 0x100 apart, so one fill of 0x200 bytes from k_buf1 covers both.
constexpr u32 k_buf1 = 0x80100000u, k_buf2 = 0x80100100u, k_table = 0x80100200u, k_request = 0x80100300u;

// The driver's initialisation: the records cleared, their area words, the hook table and base.
void driver_init() {
    // Clears both records in one pass, so anything a test puts in a record has to be written after
    // this call.
    for (u32 i = 0; i < 480; ++i) psx_write_byte(k_rec1 + i, 0);
    psx_write_word(k_rec1 + 60, 0x800CB83Cu);
    psx_write_word(k_rec1 + 64, 0x800CB884u);
    // These are +60 and +64 of record 2; each area lies 35 bytes after record 1's (0x800CB83C +
    // 0x23 = 0x800CB85F).
    psx_write_word(k_rec1 + 300, 0x800CB85Fu);
    psx_write_word(k_rec1 + 304, 0x800CB8A7u);
    // The order is the table's layout: the lookup at index 5 lands at k_hooks + 20 and the busy
    // test at index 7 at k_hooks + 28. The 0 only holds the place of the word that is skipped.
    const u32 hooks[] = {0x80027304u, k_reset, 0x80027408u, 0x800274C4u, 0, k_lookup, 0x80027760u, k_busy, 0x80027870u, 0x800273F8u};
    for (u32 i = 0; i < 10; ++i)
        if (hooks[i]) psx_write_word(k_hooks + 4 * i, hooks[i]);  // 0x80035DC4 is not the driver's
    psx_write_word(k_base, k_rec1);
}

class ControllerGlue : public game_test::LoggedCalls {
protected:
    void SetUp() override {
        LoggedCalls::SetUp();
        use_text();
        // c: what the ready word holds, so that a call shows it is 0 while set-up or start runs.
        logging(k_init, [](CPUState& c) {
            // driver_init does not write the ready word, so reading it afterwards still gives what
            // the caller had stored there.
            driver_init();
            return Call{k_init, c.gpr[4], c.gpr[5], psx_read_word(k_ready)};
        });
        // The record lookup and the busy test are the driver's own; its initialisation, reset and
        // pending command are logged stand-ins, to see when the glue calls them.
        logging(k_reset, [](CPUState& c) {
            const u32 r = c.gpr[4];
            // The entry is built before anything is cleared, so b is the status the record had on
            // entry; c is the interrupt enable bit, bit 0 of the status register.
            const Call k{k_reset, r, psx_read_byte(r + 73), c.cop0[12] & 1u};
            // A record with status 0 is left as it is, so a test that wants to see the reset's
            // effect must first give byte 73 a value.
            if (psx_read_byte(r + 73) == 0) return k;
            // Byte 70, the request state, and the callback words at +20 and +24 go too, so a reset
            // also drops a request under way.
            for (u32 off : {73u, 70u, 227u, 228u, 233u, 234u}) psx_write_byte(r + off, 0);
            psx_write_half(r + 230, 0);
            for (u32 off : {20u, 24u, 0u, 4u, 8u}) psx_write_word(r + off, 0);
            for (u32 i = 93; i <= 98; ++i) psx_write_byte(r + i, 0xFF);
            return k;
        });
        logging(k_pending, [](CPUState& c) {
            const u32 r = c.gpr[4];
            // The log entry has no room for the record's address, so the command, data pointer and
            // length are also put in the record, where a test can see which record was used.
            psx_write_byte(r + 55, c.gpr[5]);
            psx_write_word(r + 44, c.gpr[6]);
            psx_write_byte(r + 54, c.gpr[7]);
            return Call{k_pending, c.gpr[5], c.gpr[6], c.gpr[7]};
        });
        // Kernel C-functions, logged as 0xC00 + the number, with the interrupt enable bit and the
        // ready word (bit 1) as c; function 3 answers 0x77.
        const auto kernel = [](CPUState& c, u32 number) {
            // The shift binds before the OR: interrupts off with ready 1 gives 0 | 1 << 1 = 2, and
            // 0 means interrupts off and not ready.
            return Call{0xC00u + number, c.gpr[4], c.gpr[5], (c.cop0[12] & 1u) | psx_read_word(k_ready) << 1};
        };
        // The answer 0x77 lets a test tell whether the caller passes this function's v0 on or sets
        // its own.
        logging(k_c3, [kernel](CPUState& c) {
            c.gpr[2] = 0x77u;
            return kernel(c, 3);
        });
        logging(k_c2, [kernel](CPUState& c) { return kernel(c, 2); });
        // Calls through the kernel's C vector carry the function number in t1, which is register
        // 9.
        logging(k_vector_c, [kernel](CPUState& c) { return kernel(c, c.gpr[9]); });
    }

    // Both ways; the machine's interrupt controller after each must agree as well.
    Snapshot checked(u32 entry, const std::function<void()>& setup) {
        // The snapshot returned comes from here; the loop below runs the routine once more each
        // way only to read the interrupt controller's two registers.
        const Snapshot g = both(entry, setup);
        u32 seen[2][2];
        for (int way = 0; way < 2; ++way) {
            // Each way starts from the set-up again, so that the second does not begin with the
            // interrupt status and mask the first one left.
            fresh(setup);
            run(way == 0, entry);
            seen[way][0] = i_stat;
            seen[way][1] = i_mask;
        }
        EXPECT_EQ(seen[0][0], seen[1][0]) << "interrupt status";
        EXPECT_EQ(seen[0][1], seen[1][1]) << "interrupt mask";
        stat_ = seen[0][0];
        mask_ = seen[0][1];
        // Puts the starting state back, so the live machine does not keep the results of the last
        // run.
        fresh(setup);
        return g;
    }
    // Filled by checked() only; after a plain both() they do not describe that run.
    u32 stat_ = 0, mask_ = 0;

    // The record as set up, then the case's own fields.
    static void set_up_records() {
        // This has to come first, since it clears the records that the lines below fill.
        driver_init();
        for (u32 r : {k_rec1, k_rec2}) {
            // A record holding its own address at +16 is what the status query takes as set up;
            // the set-up routine leaves the same value.
            psx_write_word(r + 16, r);
            psx_write_word(r + 48, r == k_rec1 ? k_buf1 : k_buf2);
            for (u32 i = 93; i <= 98; ++i) psx_write_byte(r + i, 0xFF);
        }
        // 0xFF in a buffer's first byte marks a failed exchange, so a test that wants a quiet port
        // must overwrite it.
        psx_write_byte(k_buf1, 0xFF);
        psx_write_byte(k_buf2, 0xFF);
        psx_write_word(k_ready, 1);
    }
    static bool record_unchanged(const Snapshot& g, u32 r) {
        // Compares the snapshot with live memory, so live memory must hold the starting record
        // when this is called.
        for (u32 i = 0; i < 240; ++i)
            if (byte(g, r + i) != psx_read_byte(r + i)) return false;
        return true;
    }
};

// ---- Set-up, start and stop ----

TEST_F(ControllerGlue, SetUpMarksBothBuffersFailedAndPreparesBothRecords) {
    const Snapshot g = checked(k_setup, [&] {
        // A pattern other than 0 and 0xFF shows how far set-up writes: bytes 0 and 1 of each
        // buffer change and byte 2 must still be 0x55.
        for (u32 i = 0; i < 0x200; ++i) psx_write_byte(k_buf1 + i, 0x55);
        // Both words start at 7, so the 1 and the 0 expected later can only come from set-up
        // itself.
        psx_write_word(k_ready, 7);
        psx_write_word(k_cleared, 7);
        cpu.gpr[4] = k_buf1;
        cpu.gpr[5] = k_buf2;
        cpu.gpr[6] = 0x1234u;
        cpu.gpr[16] = 0x5150u;
        cpu.gpr[17] = 0x5151u;
    });
    EXPECT_EQ(g.cpu.pc, game_test::GameTest::k_return);
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(g.cpu.gpr[16], 0x5150u);
    EXPECT_EQ(g.cpu.gpr[17], 0x5151u);
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(word(g, k_ready), 1u);
    EXPECT_EQ(word(g, k_cleared), 0u);
    EXPECT_EQ(log_of(g), (std::vector<Call>{{k_init, k_buf1, k_buf2, 0}})) << "a0-a3 passed on, not ready meanwhile";
    for (u32 r : {k_rec1, k_rec2}) {
        SCOPED_TRACE(testing::Message() << std::hex << r);
        const u32 buf = r == k_rec1 ? k_buf1 : k_buf2;
        EXPECT_EQ(byte(g, buf), 0xFFu);
        EXPECT_EQ(byte(g, buf + 1), 0u);
        EXPECT_EQ(byte(g, buf + 2), 0x55u);
        EXPECT_EQ(word(g, r + 12), 0u);
        EXPECT_EQ(word(g, r + 16), r);
        EXPECT_EQ(word(g, r + 48), buf);
        for (u32 i = 93; i <= 98; ++i) EXPECT_EQ(byte(g, r + i), 0xFFu) << i;
        // Bytes 92 and 99 lie on either side of the six positions 93 to 98 and show that the 0xFF
        // fill does not run over.
        EXPECT_EQ(byte(g, r + 92), 0u);
        EXPECT_EQ(byte(g, r + 99), 0u);
    }
}

TEST_F(ControllerGlue, StartCallsTheKernelWithInterruptsOffAndResetsTheRecordsAfter) {
    const Snapshot g = checked(k_start, [&] {
        set_up_records();
        // Only record 1 gets a status, so the two reset entries in the log differ: 2 for record 1
        // and 0 for record 2.
        psx_write_byte(k_rec1 + 73, 2);  // a record with a status, which the reset clears
        // These are the two words just before record 1; start has to clear them.
        psx_write_word(0x800CB654u, 0x99u);
        psx_write_word(0x800CB658u, 0x99u);
        cpu.cop0[12] = 0x400u;  // interrupts off on entry
        // Bit 0 is the vertical blank. Status 5 must become 4 and mask 8 must become 9, so the
        // other bits show whether start touches more than its own.
        i_stat = 0x5u;
        i_mask = 0x8u;
        cpu.gpr[16] = 0x5150u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(g.cpu.gpr[16], 0x5150u);
    EXPECT_EQ(g.cpu.cop0[12] & 0x401u, 0x401u) << "on at the end";
    EXPECT_EQ(stat_, 0x4u) << "the vertical blank acknowledged, nothing else";
    EXPECT_EQ(mask_, 0x9u) << "and unmasked";
    EXPECT_EQ(word(g, k_ready), 1u);
    EXPECT_EQ(word(g, 0x800CB654u), 0u);
    EXPECT_EQ(word(g, 0x800CB658u), 0u);
    EXPECT_EQ(byte(g, k_rec1 + 73), 0u);
    // The 0 in the kernel entries means interrupts off and the ready word cleared, although
    // set_up_records left it at 1. C-function 3 takes a handler record out of the kernel's
    // interrupt chain and function 2 puts one in, so with 3 first a repeated start does not queue
    // the same record twice.
    const std::vector<Call> expected = {
        {0xC03u, 2, k_kernel_record, 0},
        {0xC02u, 2, k_kernel_record, 0},
        {0xC0Au, 3, 0, 0},
        {k_reset, k_rec1, 2, 1},  // interrupts on again
        {k_reset, k_rec2, 0, 1},
    };
    EXPECT_EQ(log_of(g), expected);
}

TEST_F(ControllerGlue, StopCallsTheKernelInTheReverseOrder) {
    const Snapshot g = checked(k_stop, [&] {
        set_up_records();
        cpu.cop0[12] = 0x401u;
        i_mask = 0x9u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x77u) << "what C-function 3 left";
    EXPECT_EQ(g.cpu.cop0[12] & 0x401u, 0x401u);
    EXPECT_EQ(word(g, k_ready), 1u) << "left alone";
    EXPECT_EQ(mask_, 0x9u);
    // The last field is 2 because stop turns interrupts off but leaves the ready word at 1: 0 | 1
    // << 1.
    EXPECT_EQ(log_of(g), (std::vector<Call>{{0xC0Au, 3, 1, 2}, {0xC03u, 2, k_kernel_record, 2}}));
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
}

// ---- Queries and the transmit buffer ----

TEST_F(ControllerGlue, InformationQueries) {
    const auto records = [] {
        set_up_records();
        psx_write_word(k_rec1 + 0, k_table);
        // The entries are 0x1111, 0x2222 and 0xFFFF; the last shows that a halfword comes back
        // zero-extended and not as 0xFFFFFFFF.
        for (u32 i = 0; i < 3; ++i) psx_write_half(k_table + 2 * i, i == 2 ? 0xFFFFu : 0x1111u * (i + 1));
        psx_write_byte(k_rec1 + 227, 3);
        psx_write_byte(k_rec1 + 228, 0x33);
        psx_write_half(k_rec1 + 230, 0xABCD);
        psx_write_byte(k_rec1 + 232, 0x44);
        psx_write_word(k_rec1 + 76, 0xDEADBEEFu);
        // Record 2 has a table pointer but a count of 0 at +227, so the answer 0 must come from
        // the count and not from a null pointer.
        psx_write_word(k_rec2 + 0, k_table);
        psx_write_byte(k_rec2 + 232, 0x99);  // and no table entries
    };
    struct Case {
        // Query 4 with index 0xFFFFFFFF returns the entry count and otherwise the entry at the
        // index, or 0 past the end. The unknown queries lie next to the known ones (0, 5, 99, 101)
        // and give 0.
        u32 port, query, index, v0;
    } const cases[] = {
        {0x00, 1, 0, 0x44u},       {0x01, 1, 0, 0x44u},  // only bits 4-7 of the port count
        {0x11, 1, 0, 0x99u},       {0x00, 2, 0, 0xABCDu}, {0x00, 3, 0, 0x33u},
        {0x00, 100, 0, 0xDEADBEEFu},
        {0x00, 4, 0xFFFFFFFFu, 3}, {0x00, 4, 0, 0x1111u}, {0x00, 4, 2, 0xFFFFu},
        {0x00, 4, 3, 0},           // the index equal to the count
        {0x10, 4, 0, 0},           // no entries
        {0x00, 0, 0, 0},           {0x00, 5, 0, 0},       {0x00, 99, 0, 0}, {0x00, 101, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "port " << k.port << " query " << k.query << " index " << k.index);
        const Snapshot g = both(k_info, [&] {
            records();
            cpu.gpr[4] = k.port;
            cpu.gpr[5] = k.query;
            cpu.gpr[6] = k.index;
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(ControllerGlue, StatusQuery) {
    struct Case {
        const char* what;
        // While the port is occupied or its last exchange failed, status 2 and 3 read as 1 and 6
        // reads as 4; 5 and 7 stay as they are. A single one of these conditions is enough: a case
        // sets one and leaves the others clear.
        u32 pending, b56, b57, self, mark, status, v0;
    } const cases[] = {
        {"quiet: the status as it is", 0, 0, 0, 1, 0, 2, 2},
        {"quiet 3", 0, 0, 0, 1, 0, 3, 3},
        {"quiet 6", 0, 0, 0, 1, 0, 6, 6},
        {"a command pending, 2", 0x42, 0, 0, 1, 0, 2, 1},
        {"a command pending, 3", 0x42, 0, 0, 1, 0, 3, 1},
        {"a command pending, 6", 0x42, 0, 0, 1, 0, 6, 4},
        {"a command pending, 5", 0x42, 0, 0, 1, 0, 5, 5},
        {"a command pending, 7", 0x42, 0, 0, 1, 0, 7, 7},
        {"byte 56", 0, 1, 0, 1, 0, 3, 1},
        {"byte 57 counts only when not set up", 0, 0, 1, 0, 0, 6, 4},
        {"not set up, byte 57 clear", 0, 0, 0, 0, 0, 6, 6},
        {"set up, byte 57 set", 0, 0, 1, 1, 0, 6, 6},
        {"the last exchange failed", 0, 0, 0, 1, 0xFF, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The other record keeps status 0, so a query that looked at the wrong port would not find
        // the case's status.
        for (u32 port : {0x00u, 0x10u}) {
            const u32 r = port ? k_rec2 : k_rec1;
            const Snapshot g = both(k_status, [&] {
                set_up_records();
                psx_write_byte(r + 55, k.pending);
                psx_write_byte(r + 56, k.b56);
                psx_write_byte(r + 57, k.b57);
                if (!k.self) psx_write_word(r + 16, 0);
                // Replaces the 0xFF from set_up_records, which would otherwise make the quiet
                // cases read as failed.
                psx_write_byte(r == k_rec1 ? k_buf1 : k_buf2, k.mark);
                psx_write_byte(r + 73, k.status);
                cpu.gpr[4] = port;
            });
            EXPECT_EQ(g.cpu.gpr[2], k.v0) << "port " << port;
        }
    }
}

TEST_F(ControllerGlue, TransmitBufferKeepsTheCountsLowByte) {
    const Snapshot g = both(k_transmit, [&] {
        set_up_records();
        // The byte after the count is a guard: storing 0x1FF as a halfword would put 0x01 here,
        // while a byte store leaves 0x5A and keeps 0xFF at +52.
        psx_write_byte(k_rec2 + 53, 0x5A);
        cpu.gpr[4] = 0x10;
        cpu.gpr[5] = k_request;
        cpu.gpr[6] = 0x1FF;
        cpu.gpr[16] = 0x5150u;
        cpu.gpr[17] = 0x5151u;
    });
    EXPECT_EQ(g.cpu.gpr[2], k_rec2);
    EXPECT_EQ(word(g, k_rec2 + 40), k_request);
    EXPECT_EQ(byte(g, k_rec2 + 52), 0xFFu);
    EXPECT_EQ(byte(g, k_rec2 + 53), 0x5Au);
    EXPECT_EQ(word(g, k_rec1 + 40), 0u);
    EXPECT_EQ(g.cpu.gpr[16], 0x5150u);
    EXPECT_EQ(g.cpu.gpr[17], 0x5151u);
}

// ---- Configuration requests and their callbacks ----

// A port the driver's busy test reports free: table entries and the request state 0xFF.
void port_free(u32 r) {
    // Call this after set_up_records, which clears both fields.
    psx_write_half(r + 230, 1);
    psx_write_byte(r + 70, 0xFF);
}

TEST_F(ControllerGlue, RequestsOnABusyPortChangeNothing) {
    for (u32 entry : {k_assign, k_setting}) {
        // 1 is the state an accepted request leaves and 0xFE the state a finished one leaves, so a
        // finished request still blocks a new one until the state is 0xFF again.
        for (u32 state : {0x01u, 0xFEu}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry << " state " << state);
            const Snapshot g = both(entry, [&] {
                set_up_records();
                port_free(k_rec2);
                psx_write_byte(k_rec2 + 70, state);
                cpu.gpr[4] = 0x10;
                cpu.gpr[5] = k_request;
                cpu.gpr[6] = 7;
            });
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_TRUE(record_unchanged(g, k_rec2));
        }
    }
}

TEST_F(ControllerGlue, AssignmentRequestInstallsItsCallbacks) {
    const Snapshot g = both(k_assign, [&] {
        set_up_records();
        port_free(k_rec2);
        cpu.gpr[4] = 0x10;
        cpu.gpr[5] = k_request;
        cpu.gpr[16] = 0x5150u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 1u);
    EXPECT_EQ(byte(g, k_rec2 + 70), 1u);
    EXPECT_EQ(word(g, k_rec2 + 20), k_assign_send);
    EXPECT_EQ(word(g, k_rec2 + 24), k_assign_step);
    // The record keeps the pointer and not the six bytes. The send and step callbacks use it
    // later, so the caller's buffer must stay valid and unchanged until the step has run.
    EXPECT_EQ(word(g, k_rec2 + 32), k_request);
    EXPECT_TRUE(record_unchanged(g, k_rec1));
    EXPECT_EQ(g.cpu.gpr[16], 0x5150u);
}

TEST_F(ControllerGlue, AssignmentSendQueuesCommand4DWithTheRequestBytes) {
    const Snapshot g = both(k_assign_send, [&] {
        set_up_records();
        psx_write_word(k_rec1 + 32, k_request);
        cpu.gpr[4] = k_rec1;
        // The send sets no result of its own, which a recognisable v0 makes visible.
        cpu.gpr[2] = 0x5A5Au;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x5A5Au) << "v0 unchanged";
    EXPECT_EQ(log_of(g), (std::vector<Call>{{k_pending, 0x4D, k_request, 6}}));
    EXPECT_EQ(byte(g, k_rec1 + 55), 0x4Du);
    EXPECT_EQ(word(g, k_rec1 + 44), k_request);
    EXPECT_EQ(byte(g, k_rec1 + 54), 6u);
}

TEST_F(ControllerGlue, AssignmentStepGivesEachValueItsPositionsOrNone) {
    struct Case {
        const char* what;
        u8 request[6];
        std::vector<u8> needs;  // byte 2 of each table entry
        // A value's positions are those whose request byte equals its table index. With request 0,
        // 0, 1 and needs 2, 2, value 0 has its two positions and they become 0, while value 1 has
        // one of two and its position becomes 0xFF. A request byte that names no value leaves 0x11
        // in place.
        u8 result[6];
    } const cases[] = {
        {"no values", {0, 0, 1, 0xFF, 0xFF, 0xFF}, {}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
        {"two values needing two", {0, 0, 1, 0xFF, 0xFF, 0xFF}, {2, 2}, {0, 0, 0xFF, 0x11, 0x11, 0x11}},
        {"a need of 0 counts as 1; too few for 1", {0, 1, 1, 2, 2, 2}, {0, 3, 3}, {0, 0xFF, 0xFF, 2, 2, 2}},
        {"more than needed", {1, 1, 1, 1, 0, 5}, {1, 2}, {1, 1, 1, 1, 0, 0x11}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot g = both(k_assign_step, [&] {
            set_up_records();
            psx_write_word(k_rec1 + 32, k_request);
            psx_write_word(k_rec1 + 4, k_table);
            psx_write_byte(k_rec1 + 233, static_cast<u8>(k.needs.size()));
            for (u32 t = 0; t < k.needs.size(); ++t) {
                // Entries are 5 bytes long and only byte 2 is the need; taking another byte would
                // read 0xEE, more than six positions can ever meet.
                for (u32 i = 0; i < 5; ++i) psx_write_byte(k_table + 5 * t + i, 0xEE);
                psx_write_byte(k_table + 5 * t + 2, k.needs[t]);
            }
            for (u32 p = 0; p < 6; ++p) {
                psx_write_byte(k_request + p, k.request[p]);
                // 0x11 is neither a value used here nor 0xFF, so it marks the positions the step
                // did not write.
                psx_write_byte(k_rec1 + 93 + p, 0x11);
            }
            psx_write_byte(k_rec1 + 70, 3);
            cpu.gpr[4] = k_rec1;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(byte(g, k_rec1 + 70), 0xFEu);
        for (u32 p = 0; p < 6; ++p) EXPECT_EQ(byte(g, k_rec1 + 93 + p), k.result[p]) << "position " << p;
        EXPECT_EQ(byte(g, k_rec1 + 99), 0u);
    }
}

TEST_F(ControllerGlue, SettingRequestComparesTheWholeRegisterWithTheKeptValue) {
    struct Case {
        u32 value, kept, same;
    } const cases[] = {{1, 1, 1}, {0x101u, 1, 0}, {2, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.value);
        const Snapshot g = both(k_setting, [&] {
            set_up_records();
            port_free(k_rec1);
            psx_write_byte(k_rec1 + 228, k.kept);
            // Port 0x01 still means record 1, since the low four bits do not select the port.
            cpu.gpr[4] = 0x01;
            cpu.gpr[5] = k.value;
            cpu.gpr[6] = 0x307;
            cpu.gpr[18] = 0x5152u;
        });
        EXPECT_EQ(g.cpu.gpr[2], 1u);
        EXPECT_EQ(byte(g, k_rec1 + 70), 1u);
        EXPECT_EQ(word(g, k_rec1 + 20), k_setting_send);
        EXPECT_EQ(word(g, k_rec1 + 24), k_setting_step);
        EXPECT_EQ(byte(g, k_rec1 + 81), k.value & 0xFFu);
        EXPECT_EQ(byte(g, k_rec1 + 82), 7u);
        EXPECT_EQ(byte(g, k_rec1 + 83), k.same);
        EXPECT_EQ(g.cpu.gpr[18], 0x5152u);
    }
}

TEST_F(ControllerGlue, SettingSendByState) {
    struct Case {
        u32 state;
        std::vector<Call> sent;
    } const cases[] = {
        {2, {{k_pending, 0x44, k_rec1 + 81, 2}}},
        {3, {{k_pending, 0x4D, k_rec1 + 93, 6}}},
        {5, {}},
        {1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        const Snapshot g = both(k_setting_send, [&] {
            set_up_records();
            psx_write_byte(k_rec1 + 70, k.state);
            cpu.gpr[4] = k_rec1;
        });
        EXPECT_EQ(g.cpu.gpr[2], 3u);
        EXPECT_EQ(log_of(g), k.sent);
    }
}

TEST_F(ControllerGlue, SettingStepGoesOnInStateTwoAndEndsOtherwise) {
    struct Case {
        const char* what;
        // The field change goes into byte 83, which the setting request sets to 1 when the value
        // equals the kept one; 0 is therefore the differing case.
        u32 change, state, v0, state_after;
        bool reset;
    } const cases[] = {
        {"a value other than the kept one: the record is reset", 0, 2, 0, 0, true},
        {"state 2 goes on", 1, 2, 1, 2, false},
        {"state 3 ends", 1, 3, 0, 0xFE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot g = both(k_setting_step, [&] {
            set_up_records();
            psx_write_byte(k_rec1 + 83, k.change);
            psx_write_byte(k_rec1 + 70, k.state);
            psx_write_byte(k_rec1 + 73, 2);
            cpu.gpr[4] = k_rec1;
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(byte(g, k_rec1 + 70), k.state_after);
        EXPECT_EQ(log_of(g).size(), k.reset ? 1u : 0u);
    }
}

// A setting request for the value the driver keeps, run through the states as the driver runs
// them: install, then send and step in state 2 (command 0x44, on to 3), then in state 3 (command
// 0x4D, ended).
TEST_F(ControllerGlue, SettingRequestThroughItsStates) {
    fresh([&] {
        set_up_records();
        port_free(k_rec1);
        // The kept value equals the requested 1, so byte 83 becomes 1 and the step goes on instead
        // of resetting the record.
        psx_write_byte(k_rec1 + 228, 1);
        cpu.gpr[4] = 0;
        cpu.gpr[5] = 1;
        cpu.gpr[6] = 2;
    });
    run(true, k_setting);
    ASSERT_EQ(cpu.gpr[2], 1u);
    for (u32 state = 2; state <= 3; ++state) {
        psx_write_byte(k_rec1 + 70, state);  // the driver advances the state
        base_registers();
        cpu.gpr[4] = k_rec1;
        // The entry address is read from the record, so this runs the callback the request really
        // installed.
        run(true, psx_read_word(k_rec1 + 20));
        base_registers();
        cpu.gpr[4] = k_rec1;
        run(true, psx_read_word(k_rec1 + 24));
        // In state 2 the step returns 1 and 2 + 1 = 3; in state 3 it stores 0xFE and returns 0, so
        // the sum stays 0xFE.
        psx_write_byte(k_rec1 + 70, psx_read_byte(k_rec1 + 70) + cpu.gpr[2]);  // and adds the step's v0
    }
    EXPECT_EQ(psx_read_byte(k_rec1 + 70), 0xFEu);
    EXPECT_EQ(psx_read_byte(k_rec1 + 55), 0x4Du);
    EXPECT_EQ(psx_read_word(k_rec1 + 44), k_rec1 + 93);
    // The log is a count word followed by 16-byte entries that begin with the routine, so the
    // commands are at +8 and +24. Two entries also mean that no reset was called.
    const u32 n = psx_read_word(k_call_log);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(psx_read_word(k_call_log + 4 + 4), 0x44u);
    EXPECT_EQ(psx_read_word(k_call_log + 20 + 4), 0x4Du);
}

}  // namespace

}  // namespace game_controller_glue_test
