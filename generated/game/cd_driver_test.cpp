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
#include "runtime/core/bus.h"

namespace {

using game_test::Snapshot;

constexpr u32 k_volume = 0x800290D0u;
constexpr u32 k_reset = 0x80029158u;
constexpr u32 k_audio_on = 0x8002922Cu;
constexpr u32 k_dma_start = 0x8002C4E8u;
constexpr u32 k_dma_read = 0x8002C5D8u;

constexpr u32 k_index = 0x1F801800u, k_reg1 = 0x1F801801u, k_reg2 = 0x1F801802u, k_reg3 = 0x1F801803u;
constexpr u32 k_delay = 0x1F801020u, k_cd_timing = 0x1F801018u;
constexpr u32 k_dpcr = 0x1F8010F0u, k_madr3 = 0x1F8010B0u, k_bcr3 = 0x1F8010B4u, k_chcr3 = 0x1F8010B8u;
constexpr u32 k_command_state = 0x800369A0u;

// One register access: 'r' read or 'w' write, the address, the value.
struct Access {
    char kind;
    u32 address, value;
    bool operator==(const Access&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Access& a) {
    return o << a.kind << std::hex << " 0x" << a.address << "=0x" << a.value << std::dec;
}

// The scripted devices. Each read of a scripted register takes the next value of its queue, then
// the register's resting value; other reads answer the last value written.
struct Script {
    std::map<u32, std::deque<u32>> reads;
    std::map<u32, u32> rest;
    std::vector<Access> log;
    std::map<u32, u32> last;
};
Script g_script;

u32 scripted_read(u32 a) {
    u32 v;
    auto q = g_script.reads.find(a);
    if (q != g_script.reads.end() && !q->second.empty()) {
        v = q->second.front();
        q->second.pop_front();
    } else if (auto r = g_script.rest.find(a); r != g_script.rest.end()) {
        v = r->second;
    } else {
        v = g_script.last[a];
    }
    g_script.log.push_back({'r', a, v});
    return v;
}
void scripted_write(u32 a, u32 v) {
    g_script.log.push_back({'w', a, v});
    g_script.last[a] = v;
}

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
        devices_ = psx_test::recording_devices();
        devices_.cdrom_read = [](u32 a) -> u32 { return scripted_read(a) & 0xFFu; };
        devices_.cdrom_write = [](u32 a, u32 v) { scripted_write(a, v & 0xFFu); };
        devices_.dma_read = scripted_read;
        devices_.dma_write = scripted_write;
        devices_.spu_read = [](u32 a) -> u16 { return static_cast<u16>(scripted_read(a)); };
        devices_.spu_write = [](u32 a, u16 v) { scripted_write(a, v); };
        psx_bus_set_devices(&devices_);
    }

    // Both runs from one snapshot and one script; they must also leave the same register log.
    // The memory-control words are not devices: both runs start them at zero.
    struct Result {
        Snapshot g;
        std::vector<Access> log;
    };
    Result two_ways(u32 start, const Script& script, const std::function<void()>& setup) {
        Snapshot o[2];
        std::vector<Access> logs[2];
        for (int way = 0; way < 2; ++way) {
            fresh([&] {
                psx_write_word(k_delay, 0);
                psx_write_word(k_cd_timing, 0);
                if (setup) setup();
            });
            g_script = script;
            o[way] = run(way == 0, start);
            logs[way] = g_script.log;
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(logs[0], logs[1]) << "the register accesses of the two runs";
        return {o[0], logs[0]};
    }

    static u8 byte(const Snapshot& o, u32 address) { return o.ram[address & g_psx_ram_mask]; }

    PsxBusDevices devices_{};
};

TEST_F(CdDriver, VolumeMatrixWritesTheFourVolumesAndAppliesThem) {
    for (const u32 record : {0x44332211u, 0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << record);
        const auto [g, log] = two_ways(k_volume, {}, [&] {
            psx_write_word(0x80100000u, record);
            cpu.gpr[4] = 0x80100000u;
        });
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
        s.rest[k_reg3] = 0;
        const auto [g, log] = two_ways(k_reset, s, [&] {
            psx_write_word(k_command_state, 0x00050405u);  // command 5, ready 4, end 5
        });
        std::vector<Access> want = {{'w', k_index, 1}};
        for (u32 i = 0; i < k.passes; ++i)
            want.insert(want.end(), {{'w', k_index, 1}, {'w', k_reg3, 7}, {'w', k_reg2, 7}});
        want.insert(want.end(), {{'w', k_index, 0}, {'w', k_reg3, 0}});
        EXPECT_EQ(writes_of(log), want);
        EXPECT_EQ(byte(g, k_command_state), 2u);
        EXPECT_EQ(byte(g, k_command_state + 1), 0u);
        EXPECT_EQ(byte(g, k_command_state + 2), 0u);
        EXPECT_EQ(byte(g, k_command_state + 3), 0u) << "the word's fourth byte is no state";
        EXPECT_EQ(psx_read_word(k_delay), 0x1325u);
        EXPECT_EQ(g.cpu.gpr[2], 0x1325u);
    }
}

TEST_F(CdDriver, AudioOnGivesAMainVolumeOnlyWhenThereIsNone) {
    constexpr u32 spu = 0x1F801C00u;
    struct Case {
        u16 left, right;
        bool main_set;
    } const cases[] = {{0, 0, true}, {0, 0x1000, false}, {0x2000, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.left << " " << k.right);
        Script s;
        s.rest[spu + 0x1B8] = k.left;
        s.rest[spu + 0x1BA] = k.right;
        const auto [g, log] = two_ways(k_audio_on, s, nullptr);
        std::vector<Access> want;
        if (k.main_set) want.insert(want.end(), {{'w', spu + 0x180, 0x3FFF}, {'w', spu + 0x182, 0x3FFF}});
        want.insert(want.end(), {{'w', spu + 0x1B0, 0x3FFF}, {'w', spu + 0x1B2, 0x3FFF}, {'w', spu + 0x1AA, 0xC001},
                                 {'w', k_index, 2}, {'w', k_reg2, 0x80}, {'w', k_reg3, 0},
                                 {'w', k_index, 3}, {'w', k_reg1, 0x80}, {'w', k_reg2, 0},
                                 {'w', k_reg3, 0x20}});
        EXPECT_EQ(writes_of(log), want);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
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
        const bool waits = k.start == k_dma_read;
        Script s;
        for (u32 i = 0; i < k.status_waits; ++i) s.reads[k_index].push_back(0x18);
        s.rest[k_index] = 0x58;  // data in the FIFO
        s.rest[k_dpcr] = 0x07654321u;
        const u32 started = waits ? 0x11000000u : 0x11400100u;
        for (u32 i = 0; i < k.busy_reads; ++i) s.reads[k_chcr3].push_back(started);
        s.rest[k_chcr3] = waits ? 0x00000000u : started;
        const auto [g, log] = two_ways(k.start, s, [&] {
            cpu.gpr[4] = 0x80100000u;
            cpu.gpr[5] = 0x200u;
        });
        std::vector<Access> want = {{'w', k_index, 0}, {'w', k_reg3, 0x80}, {'r', k_dpcr, 0x07654321u},
                                    {'w', k_dpcr, 0x0765C321u}, {'w', k_madr3, 0x80100000u},
                                    {'w', k_bcr3, 0x00010200u}};
        for (u32 i = 0; i < k.status_waits; ++i) want.push_back({'r', k_index, 0x18});
        want.insert(want.end(), {{'r', k_index, 0x58}, {'w', k_chcr3, started}});
        for (u32 i = 0; i < k.busy_reads; ++i) want.push_back({'r', k_chcr3, started});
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
constexpr u32 k_lid_count = 0x800366D8u, k_last_command = 0x800366E1u;
constexpr u32 k_command_result = 0x800CB8DCu, k_ready_result = 0x800CB8E4u, k_end_result = 0x800CB8ECu;

// What the print stand-ins were handed: the routine, a0-a3.
struct Print {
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
        s.reads[k_reg3] = std::move(types);
        s.rest[k_reg3] = 0;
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
        int way = 0;
        Result r = two_ways(k_service, s, [&] {
            if (way > 0) prints[way - 1] = g_prints;
            ++way;
            g_prints.clear();
            // earlier results, so that every copy shows
            for (u32 a = k_command_result; a < k_end_result + 8; ++a) psx_write_byte(a, 0xEE);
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
    const auto [g, log] = service(controller({0xF8}, {}), nullptr);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(writes_of(log), (std::vector<Access>{{'w', k_index, 1}}));
    EXPECT_EQ(word(g, k_command_state) & 0xFFFFFFu, 0u);
    EXPECT_TRUE(g_prints.empty());
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(g.cpu.gpr[16], 0x00101000u) << "s0 restored";
}

TEST_F(CdService, TheCasesRecordStatesAndCopyTheResponse) {
    struct Case {
        const char* what;
        std::deque<u32> types;
        std::vector<u8> response;
        u32 command;                      // cd_last_command
        u32 status_before;                // cd_last_status
        u32 v0;
        u32 states;                       // command | ready << 8 | end << 16 after
        std::vector<u32> copies;          // result buffers holding the response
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
            psx_write_word(k_command_state, 0x00070707u);
            psx_write_byte(k_last_command, static_cast<u8>(k.command));
            psx_write_word(k_last_status, k.status_before);
            psx_write_word(k_last_result1, 0x77u);
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        const u32 untouched = 0x070707u;
        u32 states = word(g, k_command_state) & 0xFFFFFFu;
        for (u32 i = 0; i < 3; ++i)
            if (((k.states >> (8 * i)) & 0xFF) == 0 && ((states >> (8 * i)) & 0xFF) == 7) states &= ~(0xFFu << (8 * i));
        EXPECT_EQ(states, k.states) << std::hex << (word(g, k_command_state) & 0xFFFFFFu) << " from " << untouched;
        std::vector<u8> buffer(k.response.begin(), k.response.end());
        buffer.resize(8, 0);
        for (const u32 b : {k_command_result, k_ready_result, k_end_result}) {
            const bool copied = std::find(k.copies.begin(), k.copies.end(), b) != k.copies.end();
            EXPECT_EQ(bytes(g, b, 8), copied ? buffer : std::vector<u8>(8, 0xEE)) << std::hex << b;
        }
        const bool without_status = k.command == 0x10;
        EXPECT_EQ(word(g, k_last_status), without_status ? k.status_before : k.status_after);
        EXPECT_EQ(word(g, k_last_result1), without_status ? 0x77u : k.result1_after);
        EXPECT_EQ(word(g, k_lid_count), k.lid_count);
        std::vector<Access> want = {{'w', k_index, 1}};
        want.insert(want.end(), {{'w', k_index, 1}, {'w', k_reg3, 7}, {'w', k_reg2, 7}});
        if (k.request_cleared) want.insert(want.end(), {{'w', k_index, 0}, {'w', k_reg3, 0}});
        EXPECT_EQ(writes_of(log), want);
        u32 response_reads = 0;
        for (const Access& a : log) response_reads += a.kind == 'r' && a.address == k_reg1;
        EXPECT_EQ(response_reads, k.response.size());
        EXPECT_TRUE(g_prints.empty());
    }
}

TEST_F(CdService, AResponseKeepsAtMostEightBytes) {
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
            psx_write_byte(k_last_command, 9);
        });
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(g_prints, k.prints);
        EXPECT_EQ(word(g, k_last_status), 0x23u) << "the status is taken for every type";
        if (k.type > 5) {
            EXPECT_EQ(word(g, k_command_state) & 0xFFFFFFu, 0x020202u) << "no state changes";
        }
    }
}

}  // namespace
