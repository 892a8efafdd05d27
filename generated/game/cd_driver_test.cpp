// The game's CD-ROM driver on a scripted controller: register 3, the status register and the
// response register answer from the case's script, every CD-ROM, DMA and SPU register access of a
// run is logged, and the generated and the interpreted run must leave the same log as well as the
// same machine state.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_cd_driver_test {

namespace {

using game_test::Snapshot;

// Entry addresses of the routines under test; two_ways and run take them as the start.
constexpr u32 k_volume = 0x800290D0u;
constexpr u32 k_reset = 0x80029158u;
constexpr u32 k_audio_on = 0x8002922Cu;
constexpr u32 k_dma_start = 0x8002C4E8u;
constexpr u32 k_dma_read = 0x8002C5D8u;

// The three byte registers are banked: the value last written to k_index selects what an access to
// k_reg1, k_reg2 or k_reg3 means, so the expected logs keep the index writes in their place.
constexpr u32 k_index = 0x1F801800u, k_reg1 = 0x1F801801u, k_reg2 = 0x1F801802u, k_reg3 = 0x1F801803u;
constexpr u32 k_delay = 0x1F801020u, k_cd_timing = 0x1F801018u;
constexpr u32 k_dpcr = 0x1F8010F0u, k_madr3 = 0x1F8010B0u, k_bcr3 = 0x1F8010B4u, k_chcr3 = 0x1F8010B8u;
// One byte each for the command, ready and end state, lowest address first; the tests mask the
// word with 0xFFFFFF where the fourth byte does not matter.
constexpr u32 k_command_state = 0x800369A0u;

// One register access: 'r' read or 'w' write, the address, the value.
struct Access {
    char kind;
    u32 address, value;
    bool operator==(const Access&) const = default;
};
// gtest uses this to print a log that differs. The stream goes back to decimal at the end, so that
// numbers printed after an access do not come out in hex.
std::ostream& operator<<(std::ostream& o, const Access& a) {
    return o << a.kind << std::hex << " 0x" << a.address << "=0x" << a.value << std::dec;
}

// The scripted devices. Each read of a scripted register takes the next value of its queue, then
// the register's resting value; other reads answer the last value written.
struct Script {
    // Values are taken from the front, one for each read, so a queue counts reads as well as
    // giving their answers.
    std::map<u32, std::deque<u32>> reads;
    std::map<u32, u32> rest;
    std::vector<Access> log;
    // Holds what was written to each register; an address without an entry reads as 0.
    std::map<u32, u32> last;
};
// Global because the device callbacks capture nothing. two_ways replaces it before each run, which
// also empties the log.
Script g_script;

// The queue comes first, then the resting value, then the last write. With a queue of {5, 5} and a
// rest of 0, four reads give 5, 5, 0, 0.
u32 scripted_read(u32 a) {
    u32 v;
    auto q = g_script.reads.find(a);
    if (q != g_script.reads.end() && !q->second.empty()) {
        v = q->second.front();
        q->second.pop_front();
    } else if (auto r = g_script.rest.find(a); r != g_script.rest.end()) {
        v = r->second;
    } else {
        // Indexing the map inserts a 0 for a register that was never written, so the read still
        // has a defined answer.
        v = g_script.last[a];
    }
    g_script.log.push_back({'r', a, v});
    return v;
}
// A write never changes the queue or the resting value, so a scripted register goes on answering
// from the script whatever the driver stores there.
void scripted_write(u32 a, u32 v) {
    g_script.log.push_back({'w', a, v});
    g_script.last[a] = v;
}

// Keeps the order of the writes and drops the reads, for cases that do not fix how often a status
// is polled.
std::vector<Access> writes_of(const std::vector<Access>& log) {
    std::vector<Access> w;
    for (const Access& a : log)
        if (a.kind == 'w') w.push_back(a);
    return w;
}

class CdDriver : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // Start from the recording devices and replace just the entries this driver reaches.
        devices_ = psx_test::recording_devices();
        devices_.cdrom_read = [](u32 a) -> u32 { return scripted_read(a) & 0xFFu; };
        // The value is cut to a byte before it is logged, so the expected CD-ROM writes can be
        // compared as plain bytes whatever the upper register bits held.
        devices_.cdrom_write = [](u32 a, u32 v) { scripted_write(a, v & 0xFFu); };
        devices_.dma_read = scripted_read;
        devices_.dma_write = scripted_write;
        devices_.spu_read = [](u32 a) -> u16 { return static_cast<u16>(scripted_read(a)); };
        devices_.spu_write = [](u32 a, u16 v) { scripted_write(a, v); };
        // The bus is given the address of the member, so the table has to live as long as the
        // fixture; a derived fixture changes entries in the same table.
        psx_bus_set_devices(&devices_);
    }

    // Both runs from one snapshot and one script; they must also leave the same register log.
    // The memory-control words are not devices: both runs start them at zero.
    struct Result {
        Snapshot g;
        std::vector<Access> log;
    };
    // Way 0 calls run with true and way 1 with false. The result handed back is that of way 0; the
    // checks before the return tie way 1 to it. Memory read through the bus after the call is what
    // the second run left.
    Result two_ways(u32 start, const Script& script, const std::function<void()>& setup) {
        Snapshot o[2];
        std::vector<Access> logs[2];
        for (int way = 0; way < 2; ++way) {
            fresh([&] {
                psx_write_word(k_delay, 0);
                psx_write_word(k_cd_timing, 0);
                if (setup) setup();
            });
            // Assigned after the setup, so that no access made by the setup stays in the log, and
            // copied afresh for each way, since the first run has drained its queues.
            g_script = script;
            o[way] = run(way == 0, start);
            logs[way] = g_script.log;
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(logs[0], logs[1]) << "the register accesses of the two runs";
        return {o[0], logs[0]};
    }

    // The mask leaves the offset into RAM, so the tests can pass the full 0x80000000-based
    // addresses.
    static u8 byte(const Snapshot& o, u32 address) { return o.ram[address & g_psx_ram_mask]; }

    PsxBusDevices devices_{};
};

TEST_F(CdDriver, VolumeMatrixWritesTheFourVolumesAndAppliesThem) {
    // The record is read as four bytes from the lowest address up: 0x44332211 gives 0x11, 0x22,
    // 0x33, 0x44. The zero record shows that silent volumes are written too, not skipped.
    for (const u32 record : {0x44332211u, 0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << record);
        const auto [g, log] = two_ways(k_volume, {}, [&] {
            psx_write_word(0x80100000u, record);
            cpu.gpr[4] = 0x80100000u;
        });
        // Compared with the whole log, so the routine may not read any register either. The last
        // write, 0x20 to register 3 at index 3, has to follow the four volumes because it puts
        // them into effect.
        const std::vector<Access> want = {
            {'w', k_index, 2}, {'w', k_reg2, record & 0xFF}, {'w', k_reg3, (record >> 8) & 0xFF},
            {'w', k_index, 3}, {'w', k_reg1, (record >> 16) & 0xFF}, {'w', k_reg2, record >> 24},
            {'w', k_reg3, 0x20}};
        EXPECT_EQ(log, want);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
    }
}

TEST_F(CdDriver, ResetAcknowledgesUntilNoInterruptIsPending) {
    struct Case {
        const char* what;
        std::deque<u32> reg3;  // what register 3 reads, in turn (then 0)
        // How many acknowledges are expected: one for each read whose low three bits are not zero.
        // 0xE0 gives none, and four reads of 5 give four.
        u32 passes;
    } const cases[] = {
        {"none pending", {0xE0}, 0},  // the high bits are not the type
        {"one, cleared by the first acknowledge", {0x03}, 1},
        {"stuck for three passes", {0x05, 0x05, 0x05, 0x05}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Script s;
        s.reads[k_reg3] = k.reg3;
        // Without this resting value the register would answer the last write, which is the 7 of
        // the acknowledge; its low bits would look like a pending interrupt and the loop would not
        // end.
        s.rest[k_reg3] = 0;
        const auto [g, log] = two_ways(k_reset, s, [&] {
            psx_write_word(k_command_state, 0x00050405u);  // command 5, ready 4, end 5
        });
        std::vector<Access> want = {{'w', k_index, 1}};
        // One pass is these three writes in this order: select index 1, acknowledge through
        // register 3, then register 2.
        for (u32 i = 0; i < k.passes; ++i)
            want.insert(want.end(), {{'w', k_index, 1}, {'w', k_reg3, 7}, {'w', k_reg2, 7}});
        want.insert(want.end(), {{'w', k_index, 0}, {'w', k_reg3, 0}});
        EXPECT_EQ(writes_of(log), want);
        // A reset leaves the command state at 2, the value of a completed command, so that a later
        // command issue does not wait for an earlier one; ready and end are cleared.
        EXPECT_EQ(byte(g, k_command_state), 2u);
        EXPECT_EQ(byte(g, k_command_state + 1), 0u);
        EXPECT_EQ(byte(g, k_command_state + 2), 0u);
        EXPECT_EQ(byte(g, k_command_state + 3), 0u) << "the word's fourth byte is no state";
        // Read through the bus, since this word lies outside the RAM that byte looks into. The
        // same value is left in v0 as the routine's last store.
        EXPECT_EQ(psx_read_word(k_delay), 0x1325u);
        EXPECT_EQ(g.cpu.gpr[2], 0x1325u);
    }
}

TEST_F(CdDriver, AudioOnGivesAMainVolumeOnlyWhenThereIsNone) {
    constexpr u32 spu = 0x1F801C00u;
    struct Case {
        u16 left, right;
        // True only for the pair 0, 0: one side that is not zero is enough to keep the main volume
        // as it is.
        bool main_set;
    } const cases[] = {{0, 0, true}, {0, 0x1000, false}, {0x2000, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.left << " " << k.right);
        Script s;
        // The two halfwords at 0x1B8 and 0x1BA report the current main volume, while 0x180 and
        // 0x182 set it, so the test scripts the first pair and looks for writes to the second.
        s.rest[spu + 0x1B8] = k.left;
        s.rest[spu + 0x1BA] = k.right;
        const auto [g, log] = two_ways(k_audio_on, s, nullptr);
        std::vector<Access> want;
        if (k.main_set) want.insert(want.end(), {{'w', spu + 0x180, 0x3FFF}, {'w', spu + 0x182, 0x3FFF}});
        // The main volume, when it is given at all, comes before the CD input volume and the
        // control word. The CD-ROM part is the volume routine's sequence again, here for the bytes
        // 0x80, 0, 0x80, 0.
        want.insert(want.end(), {{'w', spu + 0x1B0, 0x3FFF}, {'w', spu + 0x1B2, 0x3FFF}, {'w', spu + 0x1AA, 0xC001},
                                 {'w', k_index, 2}, {'w', k_reg2, 0x80}, {'w', k_reg3, 0},
                                 {'w', k_index, 3}, {'w', k_reg1, 0x80}, {'w', k_reg2, 0},
                                 {'w', k_reg3, 0x20}});
        EXPECT_EQ(writes_of(log), want);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        // The stack pointer is back at its starting value; the record checked next lay 8 bytes
        // below it, at 0x801FFF00 - 8.
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(game_test::GameTest::word(g, 0x801FFEF8u), 0x00800080u) << "the record in the frame";
    }
}

TEST_F(CdDriver, DataDmaProgramsChannel3AndWaitsForTheController) {
    struct Case {
        u32 start;
        u32 status_waits;  // status reads without bit 6 before it shows
        u32 busy_reads;    // channel control reads with the busy bit (the waiting routine)
    } const cases[] = {{k_dma_start, 0, 0}, {k_dma_start, 3, 0}, {k_dma_read, 0, 0}, {k_dma_read, 2, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.start << std::dec << " " << k.status_waits << " " << k.busy_reads);
        // k_dma_read polls the channel control until the busy bit clears, while k_dma_start
        // returns after one read-back with the transfer still running.
        const bool waits = k.start == k_dma_read;
        Script s;
        // 0x18 lacks bit 6 (0x40) and 0x58 has it, so two entries here make the routine read the
        // status three times.
        for (u32 i = 0; i < k.status_waits; ++i) s.reads[k_index].push_back(0x18);
        s.rest[k_index] = 0x58;  // data in the FIFO
        // The expected write is 0x0765C321: only bit 15, the enable bit of channel 3, is added,
        // and the priorities and the other channels' fields must come through unchanged.
        s.rest[k_dpcr] = 0x07654321u;
        const u32 started = waits ? 0x11000000u : 0x11400100u;
        for (u32 i = 0; i < k.busy_reads; ++i) s.reads[k_chcr3].push_back(started);
        // For the waiting routine the busy bit, 0x01000000, is gone at rest, which ends its loop.
        // The starting routine reads the busy value back once and must not wait on it.
        s.rest[k_chcr3] = waits ? 0x00000000u : started;
        const auto [g, log] = two_ways(k.start, s, [&] {
            // a0 is the destination and a1 the length in words; 0x200 words become the block
            // register value 0x00010200, one block of 0x200.
            cpu.gpr[4] = 0x80100000u;
            cpu.gpr[5] = 0x200u;
        });
        std::vector<Access> want = {{'w', k_index, 0}, {'w', k_reg3, 0x80}, {'r', k_dpcr, 0x07654321u},
                                    {'w', k_dpcr, 0x0765C321u}, {'w', k_madr3, 0x80100000u},
                                    {'w', k_bcr3, 0x00010200u}};
        // The status is polled after the address and the block size are set but before the channel
        // is started. A start before the data shows in the FIFO would fail here.
        for (u32 i = 0; i < k.status_waits; ++i) want.push_back({'r', k_index, 0x18});
        want.insert(want.end(), {{'r', k_index, 0x58}, {'w', k_chcr3, started}});
        for (u32 i = 0; i < k.busy_reads; ++i) want.push_back({'r', k_chcr3, started});
        // One more read than busy_reads: with 4 busy answers the channel control is read five
        // times, the last one without the busy bit.
        want.push_back({'r', k_chcr3, s.rest[k_chcr3]});
        EXPECT_EQ(log, want);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(psx_read_word(k_cd_timing), waits ? 0x00020943u : 0x21020843u);
        EXPECT_EQ(psx_read_word(k_delay), 0x1325u) << "the common delay after the transfer";
        if (!waits) {
            EXPECT_EQ(game_test::GameTest::word(g, 0x801FFEF8u), started) << "the read-back 8 bytes below sp";
        }
    }
}

// ---- The interrupt service ----

constexpr u32 k_service = 0x80028218u;
constexpr u32 k_print = 0x80017398u, k_text = 0x80023AE0u;
constexpr u32 k_debug_level = 0x800366CCu, k_last_status = 0x800366D0u, k_last_result1 = 0x800366D4u;
// The command is a single byte at an odd address, so the tests write it with psx_write_byte.
constexpr u32 k_lid_count = 0x800366D8u, k_last_command = 0x800366E1u;
// Three buffers of eight bytes, one directly after the other (0xDC, 0xE4, 0xEC), which is why one
// loop up to k_end_result + 8 fills them all.
constexpr u32 k_command_result = 0x800CB8DCu, k_ready_result = 0x800CB8E4u, k_end_result = 0x800CB8ECu;

// What the print stand-ins were handed: the routine, a0-a3.
struct Print {
    // All four argument registers are kept, even those the call does not set. These then show what
    // the caller had in them, so a difference in leftover registers between the runs is seen as
    // well.
    u32 routine, a0, a1, a2, a3;
    bool operator==(const Print&) const = default;
};
std::vector<Print> g_prints;

class CdService : public CdDriver {
protected:
    void SetUp() override {
        CdDriver::SetUp();
        for (const u32 r : {k_print, k_text})
            stand_in(r, [r](CPUState& c) { g_prints.push_back({r, c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7]}); });
    }
    // A controller with an interrupt of `types` (what register 3 reads in turn) and `response`
    // waiting; the status shows bit 5 while bytes are left.
    static Script controller(std::deque<u32> types, const std::vector<u8>& response) {
        Script s;
        // A pending type is queued at least twice by the cases, because a second read would
        // otherwise fall to the resting 0 and disagree with the first.
        s.reads[k_reg3] = std::move(types);
        s.rest[k_reg3] = 0;
        // Each byte gets one status answer with bit 5 set, and after the last one the status rests
        // at 0x18. Two bytes therefore give 0x38, 0x38, 0x18, which is how the service learns
        // where the response ends.
        for (u8 b : response) {
            s.reads[k_index].push_back(0x38);
            s.reads[k_reg1].push_back(b);
        }
        s.rest[k_index] = 0x18;
        return s;
    }
    // Both ways, the prints reset for each run and compared.
    Result service(const Script& s, const std::function<void()>& setup) {
        std::vector<Print> prints[2];
        // Counts the setup calls, as two_ways runs the setup once at the start of each way.
        int way = 0;
        Result r = two_ways(k_service, s, [&] {
            // Only the second way's setup gets here, and it must save the first run's prints
            // before they are cleared. The second run's prints are still in g_prints after
            // two_ways returns.
            if (way > 0) prints[way - 1] = g_prints;
            ++way;
            g_prints.clear();
            // earlier results, so that every copy shows
            for (u32 a = k_command_result; a < k_end_result + 8; ++a) psx_write_byte(a, 0xEE);
            // Runs after the fill, so that a case can overwrite any of it.
            if (setup) setup();
        });
        EXPECT_EQ(prints[0], g_prints) << "the prints of the two runs";
        return r;
    }
    static std::vector<u8> bytes(const Snapshot& o, u32 address, u32 n) {
        return {o.ram.begin() + (address & g_psx_ram_mask), o.ram.begin() + (address & g_psx_ram_mask) + n};
    }
};

TEST_F(CdService, NoInterruptPendingWritesOnlyTheIndex) {
    // Only the low three bits of register 3 are the type, so 0xF8 counts as nothing pending: v0 is
    // 0 and nothing is acknowledged.
    const auto [g, log] = service(controller({0xF8}, {}), nullptr);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(writes_of(log), (std::vector<Access>{{'w', k_index, 1}}));
    EXPECT_EQ(word(g, k_command_state) & 0xFFFFFFu, 0u);
    EXPECT_TRUE(g_prints.empty());
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    // The registers start at 0x00100000 + 0x100 * number; s0 is register 16, which gives
    // 0x00101000.
    EXPECT_EQ(g.cpu.gpr[16], 0x00101000u) << "s0 restored";
}

TEST_F(CdService, TheCasesRecordStatesAndCopyTheResponse) {
    struct Case {
        const char* what;
        std::deque<u32> types;
        std::vector<u8> response;
        // This decides how a first response is taken: command 1 is finished by it, command 9 still
        // has a second one to come, and the response to command 0x10 does not start with a status
        // byte.
        u32 command;                      // cd_last_command
        u32 status_before;                // cd_last_status
        // The cases give 2 for a command result, 4 for a ready result, 6 when both change, and 1
        // for an acknowledge with a second response still due.
        u32 v0;
        // 0x040400, for example, is ready 4 and end 4. A zero byte stands for a state the service
        // leaves alone as well as for one it clears; the loop below allows for both.
        u32 states;                       // command | ready << 8 | end << 16 after
        std::vector<u32> copies;          // result buffers holding the response
        // The lid count goes up only when bit 4 (0x10) is new in the status: from 0x02 to 0x10 it
        // becomes 1, from 0x12 to 0x10 it stays 0.
        u32 status_after, result1_after, lid_count;
        bool request_cleared;             // index 0 and register 3 written 0 after the acknowledge
    } const cases[] = {
        {"data ready", {1, 1}, {0x22, 0x01}, 6, 0x02, 4, 0x000100, {k_ready_result}, 0x22, 0x01, 0, true},
        {"data ready, error bits", {1, 1}, {0x23, 0x01}, 6, 0x02, 4, 0x000500, {k_ready_result}, 0x23, 0x01, 0, true},
        {"data ready, a lone status byte with error bits", {1, 1}, {0x1D}, 6, 0x02, 4, 0x000100, {k_ready_result},
         0x1D, 0x00, 1, true},
        {"second response", {2, 2}, {0x02}, 9, 0x02, 2, 0x000002, {k_command_result}, 0x02, 0x00, 0, false},
        {"second response, error", {2, 2}, {0x03, 0x80}, 9, 0x02, 2, 0x000005, {k_command_result}, 0x03, 0x80, 0, false},
        {"first response, one stage", {3, 3}, {0x02}, 1, 0x02, 2, 0x000002, {k_command_result}, 0x02, 0x00, 0, false},
        {"first response, two stages", {3, 3}, {0x42}, 9, 0x02, 1, 0x000003, {k_command_result}, 0x42, 0x00, 0, false},
        {"first response, error", {3, 3}, {0x05, 0x20}, 9, 0x02, 2, 0x000005, {k_command_result}, 0x05, 0x20, 0, false},
        {"first response without status", {3, 3}, {0x1F, 0x01, 0x02}, 0x10, 0x02, 2, 0x000002, {k_command_result},
         0x02, 0x00, 0, false},
        {"register 3 reads 2, 3, 3, 3", {2, 3, 3, 3}, {0x02}, 1, 0x02, 2, 0x000002, {k_command_result}, 0x02, 0x00, 0,
         false},
        {"data end", {4, 4}, {0x02}, 6, 0x02, 6, 0x040400, {k_end_result, k_ready_result}, 0x02, 0x00, 0, false},
        {"error", {5, 5}, {0x03, 0x40}, 6, 0x02, 6, 0x000505, {k_command_result, k_ready_result}, 0x03, 0x40, 0, false},
        {"lid opened", {2, 2}, {0x10}, 1, 0x02, 2, 0x000005, {k_command_result}, 0x10, 0x00, 1, false},
        {"lid still open", {2, 2}, {0x10}, 1, 0x12, 2, 0x000005, {k_command_result}, 0x10, 0x00, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto [g, log] = service(controller(k.types, k.response), [&] {
            // 7 is a state that no case produces, so a byte that still holds it was not written.
            psx_write_word(k_command_state, 0x00070707u);
            psx_write_byte(k_last_command, static_cast<u8>(k.command));
            psx_write_word(k_last_status, k.status_before);
            // A marker which has to survive the command whose response carries no status.
            psx_write_word(k_last_result1, 0x77u);
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        const u32 untouched = 0x070707u;
        u32 states = word(g, k_command_state) & 0xFFFFFFu;
        // Turns a byte that kept its 7 into 0 where the table says 0. With states 0x000100 the
        // memory may hold 0x070107, which becomes 0x000100; a wrong new state is not hidden, as
        // only a 7 is replaced.
        for (u32 i = 0; i < 3; ++i)
            if (((k.states >> (8 * i)) & 0xFF) == 0 && ((states >> (8 * i)) & 0xFF) == 7) states &= ~(0xFFu << (8 * i));
        EXPECT_EQ(states, k.states) << std::hex << (word(g, k_command_state) & 0xFFFFFFu) << " from " << untouched;
        std::vector<u8> buffer(k.response.begin(), k.response.end());
        // The copy is always eight bytes: the rest of a short response must be zero in the result
        // buffer and not the earlier 0xEE.
        buffer.resize(8, 0);
        for (const u32 b : {k_command_result, k_ready_result, k_end_result}) {
            const bool copied = std::find(k.copies.begin(), k.copies.end(), b) != k.copies.end();
            EXPECT_EQ(bytes(g, b, 8), copied ? buffer : std::vector<u8>(8, 0xEE)) << std::hex << b;
        }
        // The first byte of such a response is data, so both recorded words must keep their old
        // values.
        const bool without_status = k.command == 0x10;
        EXPECT_EQ(word(g, k_last_status), without_status ? k.status_before : k.status_after);
        EXPECT_EQ(word(g, k_last_result1), without_status ? 0x77u : k.result1_after);
        EXPECT_EQ(word(g, k_lid_count), k.lid_count);
        // The index is selected once to look at the type and once more for the acknowledge.
        std::vector<Access> want = {{'w', k_index, 1}};
        want.insert(want.end(), {{'w', k_index, 1}, {'w', k_reg3, 7}, {'w', k_reg2, 7}});
        if (k.request_cleared) want.insert(want.end(), {{'w', k_index, 0}, {'w', k_reg3, 0}});
        EXPECT_EQ(writes_of(log), want);
        // Each comparison adds 0 or 1, so this counts the bytes fetched; it must equal the
        // response's length, with no read after bit 5 has gone.
        u32 response_reads = 0;
        for (const Access& a : log) response_reads += a.kind == 'r' && a.address == k_reg1;
        EXPECT_EQ(response_reads, k.response.size());
        EXPECT_TRUE(g_prints.empty());
    }
}

TEST_F(CdService, AResponseKeepsAtMostEightBytes) {
    // The script offers all ten bytes, so it is the service's own limit that stops the reads and
    // not the status.
    const std::vector<u8> ten = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const auto [g, log] = service(controller({2, 2}, ten), nullptr);
    EXPECT_EQ(bytes(g, k_command_result, 8), std::vector<u8>(ten.begin(), ten.begin() + 8));
    u32 response_reads = 0;
    for (const Access& a : log) response_reads += a.kind == 'r' && a.address == k_reg1;
    EXPECT_EQ(response_reads, 8u) << "the rest stays in the controller";
}

TEST_F(CdService, ErrorsAndUnknownTypesArePrinted) {
    constexpr u32 a1 = 0x00100500u, a2 = 0x00100600u, a3 = 0x00100700u;  // the base registers
    struct Case {
        const char* what;
        // The level matters only for errors, which print from level 3 up; an unknown type prints
        // even at level 0.
        u32 type, level;
        std::vector<Print> prints;
        u32 v0;
    } const cases[] = {
        {"an error at level 2", 5, 2, {}, 6},
        {"an error at level 3", 5, 3,
         {{k_print, 0x80016A14u, a1, a2, a3}, {k_print, 0x80016A20u, 0x80016940u, 0x23u, 0x40u}}, 6},
        {"type 6 at level 0", 6, 0, {{k_text, 0x80016A3Cu, a1, a2, a3}, {k_print, 0x80016A50u, 6, a2, a3}}, 0},
        {"type 7 at level 0", 7, 0, {{k_text, 0x80016A3Cu, a1, a2, a3}, {k_print, 0x80016A50u, 7, a2, a3}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto [g, log] = service(controller({k.type, k.type}, {0x23, 0x40}), [&] {
            psx_write_word(k_command_state, 0x00020202u);
            psx_write_word(k_debug_level, k.level);
            // The pointer 0x80016940 in the expected prints goes with command 9; the wait and
            // issue tests find it there too.
            psx_write_byte(k_last_command, 9);
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(g_prints, k.prints);
        // For types 6 and 7 as well, although v0 is 0 and the states stay as they were.
        EXPECT_EQ(word(g, k_last_status), 0x23u) << "the status is taken for every type";
        if (k.type > 5) {
            EXPECT_EQ(word(g, k_command_state) & 0xFFFFFFu, 0x020202u) << "no state changes";
        }
    }
}

// A resume inside the head, as on the way back from the unknown type's prints, goes on in the
// service's own function; only the cases run in the body behind the table jump, entered as the case.
TEST_F(CdService, TheHeadResumesInItsOwnFunctionAndTheCasesInTheBody) {
    const struct Case {
        // The last function entry seen after the run. Type 6 never leaves the head, so k_service
        // remains; types 3 and 1 each enter the body at their own case address.
        u32 type, last_entry;
    } cases[] = {{6, k_service}, {3, 0x8002847Cu}, {1, 0x800285C8u}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type);
        fresh([] { psx_write_byte(k_last_command, 9); });
        g_script = controller({k.type, k.type}, {0x02, 0x40});
        g_prints.clear();
        // Run one way only, since the function entry is a matter of how this way is divided into
        // functions and not of the machine state.
        run(true, k_service);
        EXPECT_EQ(g_psx_last_fn_entry, k.last_entry);
        EXPECT_EQ(g_prints.size(), k.type > 5 ? 2u : 0u);
    }
}

// ---- The waits, the command issue, the start-up and the interrupt callback on a modelled drive ----

constexpr u32 k_sync = 0x8002877Cu, k_ready_wait = 0x800289FCu, k_issue = 0x80028CC4u;
constexpr u32 k_startup = 0x8002931Cu, k_option = 0x800294FCu, k_callback = 0x80029508u;
// Routines outside the driver, which the fixture replaces: the frame count, the test for running
// inside interrupt service, and the interrupt set-up.
constexpr u32 k_vblank = 0x80017628u, k_in_service = 0x8001E40Cu, k_irq_wrap = 0x8001E2E8u, k_irq_set = 0x8001E318u;
constexpr u32 k_ready_cb = 0x80100100u, k_complete_cb = 0x80100200u;
// The wait routines keep their deadline, poll count and name in memory, so the tests can read them
// after the return.
constexpr u32 k_deadline = 0x800CB8F4u, k_spins = 0x800CB8F8u, k_wait_name = 0x800CB8FCu;

// A drive that answers commands: writing a command byte queues the responses given for it; register 3
// shows the first pending response's type at index 1, the status shows bit 5 while its bytes
// last, and an acknowledge drops it.
struct Response {
    u32 type;
    std::vector<u8> bytes;
};
struct Drive {
    // The outer queue counts issues and the inner list holds the responses to one issue. Two lists
    // for command 1 answer the first and the second Getstat differently.
    std::map<u32, std::deque<std::vector<Response>>> answers;  // per command, one list per issue
    std::deque<Response> pending;
    u32 index = 0;
    // The position in the front response only; it goes back to 0 when that response is
    // acknowledged.
    size_t next = 0;
    std::vector<u32> commands;
    // One list for each entry of commands, empty if no parameter was sent before the command byte.
    std::vector<std::vector<u8>> parameters;
    std::vector<u8> params;
};
Drive g_drive;

u32 drive_read(u32 a) {
    Drive& d = g_drive;
    const bool bytes_left = !d.pending.empty() && d.next < d.pending.front().bytes.size();
    switch (a) {
        // The index bits read back as on the hardware: index 1 with bytes left gives 0x18 | 1 |
        // 0x20 = 0x39. The callback and the wait depend on this to save and restore the index.
        case k_index: return 0x18u | d.index | (bytes_left ? 0x20u : 0u);
        case k_reg1: return bytes_left ? d.pending.front().bytes[d.next++] : 0u;
        // The upper three bits read as ones, so a pending type 3 appears as 0xE3 and none as 0xE0;
        // a driver that did not mask them would see an interrupt at all times.
        case k_reg3: return d.index == 1 ? 0xE0u | (d.pending.empty() ? 0u : d.pending.front().type) : 0u;
        default: return 0u;
    }
}
// What a write does depends on the index selected before it: at index 0 register 2 takes a
// parameter and register 1 the command, and at index 1 a write to register 3 acknowledges.
void drive_write(u32 a, u32 v) {
    Drive& d = g_drive;
    if (a == k_index) d.index = v & 3;
    if (a == k_reg2 && d.index == 0) d.params.push_back(static_cast<u8>(v));
    if (a == k_reg1 && d.index == 0) {
        d.commands.push_back(v);
        // The parameters collected so far belong to this command; clearing them afterwards keeps
        // them out of the next one.
        d.parameters.push_back(d.params);
        d.params.clear();
        auto q = d.answers.find(v);
        // A command with no answer left is still recorded but queues nothing, which is how the
        // time-out cases get a silent drive.
        if (q != d.answers.end() && !q->second.empty()) {
            for (const Response& r : q->second.front()) d.pending.push_back(r);
            q->second.pop_front();
        }
    }
    // All three low bits must be set, as in the driver's own acknowledge. The response goes even
    // if bytes of it are unread, and the next one starts from its first byte.
    if (a == k_reg3 && d.index == 1 && (v & 7) == 7 && !d.pending.empty()) {
        d.pending.pop_front();
        d.next = 0;
    }
}

u32 g_vblanks = 0;                   // what the count answers
// Called before the count is returned, with the number of the call from 0, so it can change what
// this very call answers.
std::function<void(u32 call)> g_on_vblank;
u32 g_vblank_calls = 0;
u32 g_in_interrupt = 0;
struct Call {
    u32 routine, a0, a1;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_user_calls;

class CdDrive : public CdService {
protected:
    void SetUp() override {
        CdService::SetUp();
        // From here on the CD-ROM registers go to the modelled drive and are not logged; the
        // fixture compares commands, parameters, prints and calls instead.
        devices_.cdrom_read = [](u32 a) -> u32 { return drive_read(a); };
        devices_.cdrom_write = [](u32 a, u32 v) { drive_write(a, v & 0xFFu); };
        psx_bus_set_devices(&devices_);
        stand_in(k_vblank, [](CPUState& c) {
            if (g_on_vblank) g_on_vblank(g_vblank_calls);
            ++g_vblank_calls;
            c.gpr[2] = g_vblanks;
        });
        stand_in(k_in_service, [](CPUState& c) { c.gpr[2] = g_in_interrupt; });
        stand_in(k_irq_wrap, [](CPUState&) {});
        // One list for all three routines, so the tests can check the order of the calls too.
        for (const u32 r : {k_irq_set, k_ready_cb, k_complete_cb})
            stand_in(r, [r](CPUState& c) { g_user_calls.push_back({r, c.gpr[4], c.gpr[5]}); });
        // A global outlives the test that set it, so a clock left by an earlier test must not run
        // in the next one.
        g_on_vblank = nullptr;
    }
    struct Out {
        Snapshot g;
        Drive drive;
        std::vector<Print> prints;
        std::vector<Call> calls;
    };
    // Both ways from one drive and one setup; they must leave the same drive, prints and calls.
    Out two_ways_drive(u32 start, const Drive& drive, const std::function<void()>& setup, u32 vblanks = 1000,
                       u32 in_interrupt = 0) {
        Snapshot o[2];
        Out out[2];
        for (int way = 0; way < 2; ++way) {
            fresh([&] {
                // The low five address bits make each of the 24 bytes different: the command
                // buffer starts with 0xDC, the ready buffer with 0xC4 and the end buffer with
                // 0xCC. A copy from the wrong buffer therefore shows.
                for (u32 a = k_command_result; a < k_end_result + 8; ++a) psx_write_byte(a, 0xC0 + (a & 0x1F));
                if (setup) setup();
            });
            g_drive = drive;
            g_vblanks = vblanks;
            // The call number starts again for each way, so that a clock written in terms of it
            // runs alike in both.
            g_vblank_calls = 0;
            g_in_interrupt = in_interrupt;
            g_prints.clear();
            g_user_calls.clear();
            o[way] = run(way == 0, start);
            out[way] = {o[way], g_drive, g_prints, g_user_calls};
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(out[0].drive.commands, out[1].drive.commands);
        EXPECT_EQ(out[0].drive.parameters, out[1].drive.parameters);
        EXPECT_EQ(out[0].prints, out[1].prints);
        EXPECT_EQ(out[0].calls, out[1].calls);
        return out[0];
    }
    // Three single bytes are stored, so the word's fourth byte keeps its value.
    static void set_states(u32 command, u32 ready, u32 end) {
        psx_write_byte(k_command_state, static_cast<u8>(command));
        psx_write_byte(k_command_state + 1, static_cast<u8>(ready));
        psx_write_byte(k_command_state + 2, static_cast<u8>(end));
    }
    // Gives the same pattern as the fill in two_ways_drive, worked out from the buffer's address;
    // the two formulas have to change together.
    static std::vector<u8> result_bytes(u32 address) {
        std::vector<u8> v;
        for (u32 a = address; a < address + 8; ++a) v.push_back(0xC0 + (a & 0x1F));
        return v;
    }
};

TEST_F(CdDrive, TheWaitsReturnWhatIsRecorded) {
    constexpr u32 buffer = 0x80100400u;
    struct Case {
        const char* what;
        // Mode 0 waits and mode 1 polls once and returns 0 if nothing is there. The last three
        // fields are the states at the start.
        u32 routine, mode, buffer, command, ready, end;
        // An error is returned once as 5 and then consumed: the command state goes to 2, the ready
        // state to 0. The ready wait takes the end state before the ready state, so with ready 1
        // and end 4 the first call gives 4 and the next one 1.
        u32 v0, command_after, ready_after, end_after;
        u32 copied;  // the result buffer copied, or 0
    } const cases[] = {
        {"poll, nothing yet", k_sync, 1, buffer, 0, 0, 0, 0, 0, 0, 0, 0},
        {"poll, acknowledged", k_sync, 1, buffer, 3, 0, 0, 0, 3, 0, 0, 0},
        {"an error, consumed as complete", k_sync, 0, buffer, 5, 1, 0, 5, 2, 1, 0, k_command_result},
        {"complete, no buffer", k_sync, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0},
        {"data end first", k_ready_wait, 0, buffer, 0, 1, 4, 4, 0, 1, 0, k_end_result},
        {"then data ready", k_ready_wait, 0, buffer, 0, 1, 0, 1, 0, 0, 0, k_ready_result},
        {"an error, no buffer", k_ready_wait, 0, 0, 2, 5, 0, 5, 2, 0, 0, 0},
        {"poll, nothing recorded", k_ready_wait, 1, buffer, 2, 0, 0, 0, 2, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Out o = two_ways_drive(k.routine, {}, [&] {
            set_states(k.command, k.ready, k.end);
            cpu.gpr[4] = k.mode;
            cpu.gpr[5] = k.buffer;
        });
        EXPECT_EQ(o.g.cpu.gpr[2], k.v0);
        EXPECT_EQ(byte(o.g, k_command_state), k.command_after);
        EXPECT_EQ(byte(o.g, k_command_state + 1), k.ready_after);
        EXPECT_EQ(byte(o.g, k_command_state + 2), k.end_after);
        // Without a copy the buffer keeps the zeros of fresh memory.
        EXPECT_EQ(bytes(o.g, buffer, 8), k.copied ? result_bytes(k.copied) : std::vector<u8>(8, 0));
        // The deadline is the count at the start plus 960, and one pass of the loop is enough in
        // each of these cases, so the poll count is 1.
        EXPECT_EQ(word(o.g, k_deadline), 1000u + 960u);
        EXPECT_EQ(word(o.g, k_spins), 1u);
        EXPECT_EQ(word(o.g, k_wait_name), k.routine == k_sync ? 0x80016A70u : 0x80016A78u);
        EXPECT_TRUE(o.prints.empty());
        EXPECT_EQ(o.g.cpu.gpr[29], 0x801FFF00u);
        // The saved registers must come back with their starting values of 0x00100000 + 0x100 *
        // number.
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.g.cpu.gpr[r], 0x00100000u + 0x100u * r) << "s" << r - 16;
        EXPECT_EQ(o.g.cpu.gpr[30], 0x00101E00u) << "fp";
    }
}

TEST_F(CdDrive, AWaitTimesOutPastTheDeadlineOrThePollLimit) {
    struct Case {
        const char* what;
        u32 routine;
        // With a start of 1000 the deadline is 1960. A count of 1960 still goes on and 1961 times
        // out, so the second case gets through one poll more than the first.
        std::function<void(u32)> clock;  // per call of the count
        u32 spins;                       // the poll count at the time-out
        u32 name;
        u32 command, ready;              // the states at the start
        u32 state_name, ready_name;      // their names at the time-out
    } const cases[] = {
        {"the first poll past start + 960", k_sync, [](u32 n) { g_vblanks = n == 0 ? 1000 : 1961; }, 0, 0x80016A70u, 3,
         1, 0x800169BCu, 0x800169D4u},
        {"start + 960 is not past it", k_sync, [](u32 n) { g_vblanks = n < 2 ? 1000 + 960 * (n == 1) : 1961; }, 1,
         0x80016A70u, 3, 1, 0x800169BCu, 0x800169D4u},
        {"the poll limit with a frozen count", k_ready_wait,
         [](u32 n) {
             // Jumps the poll count close to its limit, as nearly four million real polls would
             // take too long. The count stands still here, so only the limit can end the wait.
             if (n == 2) psx_write_word(k_spins, 0x3C0000u);  // as after that many polls
         },
         0x3C0002u, 0x80016A78u, 3, 0, 0x800169BCu, 0x800169E0u},
        // the previous command's wait returns at once; the new command's state is 0 at the time-out
        {"the command issue's wait", k_issue, [](u32 n) { g_vblanks = n <= 2 ? 1000 : 5000; }, 0, 0x80016A9Cu, 2, 1,
         0x800169E0u, 0x800169D4u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_on_vblank = k.clock;
        // An empty drive never answers, so nothing but the clock or the poll limit can end the
        // wait.
        const Out o = two_ways_drive(k.routine, {}, [&] {
            set_states(k.command, k.ready, 0);
            psx_write_byte(k_last_command, 9);
            // The waits take the mode in a0 and the buffer in a1; the issue takes the command in
            // a0, the parameters in a1, the result buffer in a2 and the no-wait flag in a3.
            cpu.gpr[4] = k.routine == k_issue ? 9 : 0;
            cpu.gpr[5] = 0x80100400u;
            cpu.gpr[6] = 0x80100400u;
            cpu.gpr[7] = 0;
        });
        g_on_vblank = nullptr;
        EXPECT_EQ(o.g.cpu.gpr[2], 0xFFFFFFFFu);
        // An assertion that stops the test, because the next checks index both entries.
        ASSERT_EQ(o.prints.size(), 2u);
        // The text routine gets one argument that matters; the other three are compared with
        // themselves, since they are leftovers.
        EXPECT_EQ(o.prints[0], (Print{k_text, 0x800169E8u, o.prints[0].a1, o.prints[0].a2, o.prints[0].a3}));
        EXPECT_EQ(o.prints[1], (Print{k_print, 0x800169F8u, k.name, 0x80016940u, k.state_name}));
        // The fifth argument is passed on the stack at sp + 0x10. The print happens with sp at
        // 0x801FFEC0 in the two waits and 8 bytes higher in the issue.
        EXPECT_EQ(word(o.g, 0x801FFEC0u + 0x10u + (k.routine == k_issue ? 8u : 0u)), k.ready_name)
            << "the fifth argument: the ready state's name";
        EXPECT_EQ(word(o.g, k_spins), k.spins);
        EXPECT_EQ(byte(o.g, k_command_state), 2u) << "reset";
        EXPECT_EQ(byte(o.g, k_command_state + 1), 0u);
        EXPECT_EQ(bytes(o.g, 0x80100400u, 8), std::vector<u8>(8, 0)) << "no copy";
    }
}

TEST_F(CdDrive, InsideInterruptServiceTheWaitServicesTheControllerItself) {
    Drive d;
    // Type 4 reports a ready result and a completed command in one interrupt, hence the two calls,
    // ready before completion.
    d.pending.push_back({4, {0x22}});  // data end: both callbacks
    d.index = 2;
    const Out o = two_ways_drive(k_sync, d, [&] {
        set_states(2, 0, 0);
        // 0x800366C8 holds the ready callback and 0x800366C4 the completion callback.
        psx_write_word(0x800366C8u, k_ready_cb);
        psx_write_word(0x800366C4u, k_complete_cb);
        cpu.gpr[4] = 0;
        cpu.gpr[5] = 0;
    }, 1000, 1);
    EXPECT_EQ(o.calls, (std::vector<Call>{{k_ready_cb, 4, 0x800CB8E4u}, {k_complete_cb, 2, 0x800CB8DCu}}));
    EXPECT_EQ(o.g.cpu.gpr[2], 2u);
    // Servicing the controller selects index 1, so the code that was interrupted would go on with
    // the wrong register bank if index 2 did not come back.
    EXPECT_EQ(o.drive.index, 2u) << "the index bits restored";
    EXPECT_TRUE(o.drive.pending.empty());
}

TEST_F(CdDrive, TheCommandIssue) {
    constexpr u32 params = 0x80100300u, buffer = 0x80100400u;
    struct Case {
        const char* what;
        // The command is the full word from a0; only its low byte is sent and recorded, so 0x10E
        // becomes 0x0E.
        u32 command, with_params, buffer, no_wait, debug;
        std::vector<Response> answer;
        u32 v0;
        // Empty when the command is turned down before anything reaches the drive, as with Setloc
        // lacking its parameters, which returns -2.
        std::vector<u32> written;     // command bytes the drive saw
        std::vector<u8> sent;         // parameter bytes
        u32 command_state;
        std::vector<Print> prints;
    } const cases[] = {
        {"Getstat", 1, 0, buffer, 0, 0, {{3, {0x02}}}, 0, {1}, {}, 2, {}},
        {"an error first response", 1, 0, buffer, 0, 0, {{5, {0x03, 0x20}}}, 0xFFFFFFFFu, {1}, {}, 5, {}},
        {"Setloc: four bytes kept, three sent", 2, 1, 0, 0, 0, {{3, {0x02}}}, 0, {2}, {0x11, 0x22, 0x33}, 2, {}},
        {"0x10E acts as Setmode", 0x10E, 1, 0, 0, 0, {{3, {0x02}}}, 0, {0x0E}, {0x11}, 2, {}},
        {"no wait", 1, 0, buffer, 1, 0, {{3, {0x02}}}, 0, {1}, {}, 0, {}},
        {"Setloc without parameters", 2, 0, buffer, 0, 1, {}, 0xFFFFFFFEu, {}, {}, 2,
         {{k_print, 0x80016A8Cu, 0x8001698Cu, buffer, 0}}},
        {"traced at level 2", 9, 0, 0, 0, 2, {{3, {0x02}}}, 0, {9}, {}, 3,
         {{k_print, 0x80016A84u, 0x80016940u, 0, 0}}},  // a2 and a3: the caller's arguments
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drive d;
        // Stored under the low byte, as that is what the drive receives.
        if (!k.answer.empty()) d.answers[k.command & 0xFF].push_back(k.answer);
        const Out o = two_ways_drive(k_issue, d, [&] {
            // The command state must be 2 already, or the issue would first wait for the previous
            // command.
            set_states(2, 1, 0);  // the previous command complete
            psx_write_word(k_debug_level, k.debug);
            // In memory order the bytes are 0x11, 0x22, 0x33, 0x44. Setloc sends the first three
            // but keeps the whole word; Setmode sends and keeps just the first.
            psx_write_word(params, 0x44332211u);
            // The table holds one word for each command, and 0 means that the first response
            // completes it. Command 9 keeps its own entry and so ends in state 3, acknowledged.
            psx_write_word(0x80036788u + 4 * 1, 0);  // Getstat: one stage
            cpu.gpr[4] = k.command;
            cpu.gpr[5] = k.with_params ? params : 0;
            cpu.gpr[6] = k.buffer;
            cpu.gpr[7] = k.no_wait;
        }, 1000, 1);
        EXPECT_EQ(o.g.cpu.gpr[2], k.v0);
        EXPECT_EQ(o.drive.commands, k.written);
        if (!k.written.empty()) {
            EXPECT_EQ(o.drive.parameters.front(), k.sent);
        }
        // Without waiting the state is still 0, because no one has serviced the controller yet and
        // the answer stays pending.
        EXPECT_EQ(byte(o.g, k_command_state), k.command_state);
        EXPECT_EQ(o.prints, k.prints);
        if (k.written.empty()) continue;
        EXPECT_EQ(byte(o.g, k_last_command), k.command & 0xFF);
        // An error sets the ready state to 5 as well; otherwise the 1 from the setup must still be
        // there.
        EXPECT_EQ(byte(o.g, k_command_state + 1), k.answer.front().type == 5 ? 5u : 1u)
            << "Getstat, Setloc and Setmode leave the ready state";
        if ((k.command & 0xFF) == 2) {
            EXPECT_EQ(word(o.g, 0x800366DCu), 0x44332211u);
        }
        if ((k.command & 0xFF) == 14) {
            EXPECT_EQ(byte(o.g, 0x800366E0u), 0x11u);
        }
        // The result is copied by the wait, so there is nothing to compare when the caller asked
        // for none.
        if (k.buffer && !k.no_wait) {
            std::vector<u8> want = k.answer.front().bytes;
            want.resize(8, 0);
            EXPECT_EQ(bytes(o.g, k.buffer, 8), want);
        }
    }
}

TEST_F(CdDrive, StartUpStartsTheDrive) {
    struct Case {
        const char* what;
        // 0x12 has the lid bit 0x10 set, and the start-up then sends a second Getstat before Init;
        // 0x02 has not.
        u8 status;              // of Getstat's answer
        std::vector<Response> init;
        u32 v0;
        std::vector<u32> written;
        bool demute_error = false;  // an error (5) follows the demute's acknowledge
    } const cases[] = {
        {"a closed lid", 0x02, {{3, {0x02}}, {2, {0x02}}}, 0, {1, 0x0A, 0x0C}},
        {"the lid was open", 0x12, {{3, {0x02}}, {2, {0x02}}}, 0, {1, 1, 0x0A, 0x0C}},
        {"a failing Init", 0x02, {{5, {0x03, 0x20}}}, 0xFFFFFFFFu, {1, 0x0A}},
        {"an error right after the demute's acknowledge: its issue fails", 0x02, {{3, {0x02}}, {2, {0x02}}}, 0xFFFFFFFFu, {1, 0x0A, 0x0C}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drive d;
        // The first Getstat gets the case's status and a second one 0x02. With a closed lid the
        // second list is simply left in the drive.
        d.answers[1].push_back({{3, {k.status}}});
        d.answers[1].push_back({{3, {0x02}}});
        d.answers[0x0A].push_back(k.init);
        // Both responses are queued by the one command, so the error is already waiting when the
        // acknowledge has been dealt with.
        if (k.demute_error)
            d.answers[0x0C].push_back({{3, {0x02}}, {5, {0x03, 0x40}}});
        else
            d.answers[0x0C].push_back({{3, {0x02}}});
        const Out o = two_ways_drive(k_startup, d, [&] {
            // Old callback pointers, which the start-up must clear before it hands its own
            // callback to the interrupt set-up.
            psx_write_word(0x800366C8u, 0x1234u);
            psx_write_word(0x800366C4u, 0x5678u);
            set_states(7, 7, 7);
        }, 1000, 1);
        EXPECT_EQ(o.g.cpu.gpr[2], k.v0);
        EXPECT_EQ(o.drive.commands, k.written);
        EXPECT_EQ(o.calls, (std::vector<Call>{{k_irq_set, 2, k_callback}}));
        EXPECT_EQ(o.prints.front(), (Print{k_text, 0x80016ADCu, o.prints.front().a1, o.prints.front().a2,
                                           o.prints.front().a3}));
        EXPECT_EQ(o.prints[1].a0, 0x80016AE8u);
        EXPECT_EQ(o.prints[1].a1, 0x800369A4u);
        EXPECT_EQ(word(o.g, 0x800366C8u), 0u);
        EXPECT_EQ(word(o.g, 0x800366C4u), 0u);
        EXPECT_EQ(psx_read_word(k_delay), 0x1325u);
        if (k.demute_error) {
            EXPECT_EQ(byte(o.g, k_command_state), 5u) << "no wait consumed the error";
        }
        if (k.v0 == 0) {
            EXPECT_EQ(byte(o.g, k_command_state), 2u);
            EXPECT_EQ(byte(o.g, k_last_command), 0x0Cu);
        }
    }
}

TEST_F(CdDrive, TheInterruptCallbackDrainsTheControllerAndRunsTheCallbacks) {
    struct Case {
        const char* what;
        std::vector<Response> pending;
        bool callbacks;
        // A type 3 response to command 9 gives state 3 and calls nothing; completion is reported
        // when the second response arrives.
        std::vector<Call> calls;
    } const cases[] = {
        {"nothing", {}, true, {}},
        {"data ready, then a command's end", {{1, {0x22}}, {2, {0x02}}}, true,
         {{k_ready_cb, 1, 0x800CB8E4u}, {k_complete_cb, 2, 0x800CB8DCu}}},
        {"data end: ready before completion", {{4, {0x02}}}, true,
         {{k_ready_cb, 4, 0x800CB8E4u}, {k_complete_cb, 2, 0x800CB8DCu}}},
        {"an acknowledge only", {{3, {0x02}}}, true, {}},
        {"no callbacks", {{4, {0x02}}}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drive d;
        for (const Response& r : k.pending) d.pending.push_back(r);
        d.index = 3;
        const Out o = two_ways_drive(k_callback, d, [&] {
            set_states(2, 0, 0);
            psx_write_byte(k_last_command, 9);  // Pause: its acknowledge leaves state 3
            if (k.callbacks) {
                psx_write_word(0x800366C8u, k_ready_cb);
                psx_write_word(0x800366C4u, k_complete_cb);
            }
        });
        EXPECT_EQ(o.calls, k.calls);
        // Checked for every case: one entry into the callback handles all the pending interrupts,
        // also when no user callback is set.
        EXPECT_TRUE(o.drive.pending.empty());
        EXPECT_EQ(o.drive.index, 3u) << "index 0xFF's low bits restored";
        EXPECT_EQ(o.g.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(CdDrive, TheOptionWordSetterStoresA0AndLeavesV0) {
    const Out o = two_ways_drive(k_option, {}, [&] { cpu.gpr[4] = 0xCAFEF00Du; });
    EXPECT_EQ(word(o.g, 0x8003696Cu), 0xCAFEF00Du);
    // v0 is register 2, so an untouched one still holds 0x00100000 + 0x100 * 2.
    EXPECT_EQ(o.g.cpu.gpr[2], 0x00100200u);
}

}  // namespace

}  // namespace game_cd_driver_test
