// The small routines of the low-level system layer: the CD-ROM layer's status entries, the
// sound unit's interrupt hooks, the depth-cue setters, the floating-point error report and
// negation, and the CD stream ring's companions, run generated and interpreted on one fixture.
// The routines of other areas they call are stood in, each call logged in guest RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_system_leaves_test {

namespace {

using game_test::Snapshot;

// Indices into cpu.gpr under the MIPS calling convention: results come back in registers 2 and 3,
// and the first four arguments go in 4 to 7.
constexpr u32 V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7;
constexpr u32 k_log = 0x80110000u;  // count, then {routine, a0, a1, a2, a3} per call
constexpr u32 k_buf = 0x80100000u;

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
// The mask turns a guest address into an offset in the RAM image. The copy takes host byte order,
// so word and byte agree on a little-endian host such as the guest itself.
u32 word(const Snapshot& o, u32 a) {
    u32 v;
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
u8 byte(const Snapshot& o, u32 a) { return o.ram[a & g_psx_ram_mask]; }

// The defaulted comparison covers all five words, so an expected call must also name the argument
// registers that the routine under test leaves alone, usually as base(A2) and base(A3).
struct Call {
    u32 routine, a0, a1, a2, a3;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls(const Snapshot& o) {
    std::vector<Call> v;
    for (u32 i = 0; i < word(o, k_log); ++i) {
        const u32 at = k_log + 4 + 20 * i;
        v.push_back({word(o, at), word(o, at + 4), word(o, at + 8), word(o, at + 12), word(o, at + 16)});
    }
    return v;
}

class SystemLeaves : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // A stand-in that logs its arguments and answers v0 = `answer` (and v1 = answer + 1).
    void logged(u32 routine, u32 answer, bool answers = true) {
        // The lambda captures by value because it runs long after logged has returned. Each call
        // appends behind the current count and then raises it, and since the log is in guest RAM,
        // the snapshot carries it to calls().
        stand_in(routine, [routine, answer, answers](CPUState& c) {
            const u32 n = get(k_log);
            const u32 at = k_log + 4 + 20 * n;
            put(at, routine);
            for (u32 r = 0; r < 4; ++r) put(at + 4 + 4 * r, c.gpr[A0 + r]);
            put(k_log, n + 1);
            // Leaving early keeps v0 and v1 as they were, so a test can see an earlier callee's
            // answer pass through this call.
            if (!answers) return;
            c.gpr[V0] = answer;
            c.gpr[V1] = answer + 1;
        });
    }
    // Runs one routine through both, applying data first and the arguments last, so data cannot
    // disturb a0 to a3. Argument registers not given keep their base values, for example a2 =
    // 0x00100600. More than four arguments would spill into register 8 and up, not onto the stack.
    Snapshot call(u32 entry, std::initializer_list<u32> args, const std::function<void()>& data = {}) {
        const std::vector<u32> a(args);
        return both(entry, [&] {
            if (data) data();
            for (size_t i = 0; i < a.size(); ++i) cpu.gpr[A0 + i] = a[i];
        });
    }
    // The base value of register r, as the kit sets it.
    static u32 base(u32 r) { return 0x00100000u + 0x100u * r; }
};

// ---- CD-ROM status entries ----

constexpr u32 k_ready = 0x80035C54u, k_last_command = 0x80035C58u, k_last_result = 0x80035C64u;
constexpr u32 k_last_status = 0x80035C6Cu, k_wait_state = 0x80035C74u, k_wait_code = 0x80035C78u;
// k_flags is four one-byte flags, k_watch a pair of words, and k_positions a table of words
// indexed by command number, so command 9 has its entry at k_positions + 36.
constexpr u32 k_flags = 0x80035C88u, k_watch = 0x80035C98u, k_positions = 0x80035D28u;

TEST_F(SystemLeaves, StatusDecodingTakesTheStatusFromItsPosition) {
    // The first two bytes give different flags, which shows the position that was used: 0xA2 has
    // bits 7, 5 and 1 set and gives 1, 0, 1, 1, while 0x40 has only bit 6 and gives 0, 1, 0, 0.
    constexpr u8 result[8] = {0xA2, 0x40, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68};
    struct Case {
        const char* what;
        // Positions count from 1, so 1 selects result[0] and 2 selects result[1]; 0 marks a
        // command without a status byte. Code 0x105 has to act as 5, which shows that the bits
        // above the low byte do not count.
        u32 code, command, position;
        int status;  // -1: nothing written
    } const cases[] = {
        {"code 5: the first byte, whatever the command", 0x105, 7, 0, 0xA2},
        {"code 3, a command without a status byte", 3, 7, 0, -1},
        {"code 2, position 1", 2, 9, 1, 0xA2},
        {"code 2, position 2", 2, 9, 2, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = call(0x80025100u, {c.code, k_buf}, [&] {
            for (u32 i = 0; i < 8; ++i) psx_write_byte(k_buf + i, result[i]);
            // Fills the 40 bytes from the last result to the end of the flags with a marker, so
            // that any byte the routine writes stands out. The marked span also takes in the last
            // status and the wait state and code.
            for (u32 a = k_last_result; a < k_flags + 4; ++a) psx_write_byte(a, 0xEE);
            psx_write_byte(k_last_command, static_cast<u8>(c.command));
            put(k_positions + 4 * c.command, c.position);
        });
        EXPECT_EQ(o.cpu.pc, game_test::GameTest::k_return);
        if (c.status < 0) {
            for (u32 a = k_last_result; a < k_flags + 4; ++a) EXPECT_EQ(byte(o, a), a == k_last_command ? 7 : 0xEE) << std::hex << a;
            continue;
        }
        const u8 s = static_cast<u8>(c.status);
        EXPECT_EQ(byte(o, k_last_status), s);
        // The shift binds tighter than the mask, so each entry is a single bit, 0 or 1: bits 7, 6,
        // 5 and 1 of the status, in that order.
        const u8 flags[4] = {static_cast<u8>(s >> 7), static_cast<u8>(s >> 6 & 1), static_cast<u8>(s >> 5 & 1),
                             static_cast<u8>(s >> 1 & 1)};
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(byte(o, k_flags + i), flags[i]) << "flag " << i;
        // All eight result bytes are copied, whichever of them held the status.
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(byte(o, k_last_result + i), result[i]) << "result byte " << i;
    }
    // 0xA2: playing, not seeking, reading, motor on.
    const Snapshot a2 = call(0x80025100u, {5, k_buf}, [&] { psx_write_byte(k_buf, 0xA2); });
    EXPECT_EQ(get(k_flags), 0u) << "the fixture's start";
    // The four flag bytes are read here as one little-endian word: 1, 0, 1, 1 from the lowest
    // address up becomes 0x01010001.
    EXPECT_EQ(word(a2, k_flags), 0x01010001u);
}

TEST_F(SystemLeaves, ResetClearsReadyAndRetiresOnlyTheListedStates) {
    // Only state 2 combined with code 0x10, 0x11 or 0x0B becomes state 1 with code 0x0B. Code 0x0C
    // in state 2 stays, and state 1 stays even with code 0x11, so both values take part in the
    // decision.
    struct Case {
        u32 state, code, want_state, want_code;
    } const cases[] = {
        {2, 0x10, 1, 0x0B}, {2, 0x11, 1, 0x0B}, {2, 0x0B, 1, 0x0B}, {2, 0x0C, 2, 0x0C}, {1, 0x11, 1, 0x11},
    };
    // The added 0x100 separates the outcomes: 0x100 means it was called with ready already 0,
    // 0x101 that ready was still set, and 0 that it was never called. The log word is a plain
    // value here, not a call count.
    stand_in(0x80029158u, [](CPUState&) { put(k_log, get(k_ready) + 0x100u); });  // the ready word at the reset
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << ", " << c.code);
        const Snapshot o = call(0x800251B0u, {}, [&] {
            put(k_ready, 1);
            put(k_watch, 5);
            put(k_watch + 4, 6);
            put(k_wait_state, c.state);
            put(k_wait_code, c.code);
        });
        EXPECT_EQ(word(o, k_log), 0x100u) << "ready was 0 before the interface reset";
        EXPECT_EQ(word(o, k_ready), 0u);
        EXPECT_EQ(word(o, k_watch), 0u);
        EXPECT_EQ(word(o, k_watch + 4), 0u);
        EXPECT_EQ(word(o, k_wait_state), c.want_state);
        EXPECT_EQ(word(o, k_wait_code), c.want_code);
        EXPECT_EQ(o.cpu.gpr[16], base(16)) << "s0 kept";
    }
    const Snapshot set = call(0x80025228u, {});
    EXPECT_EQ(set.cpu.gpr[V0], 1u);
    EXPECT_EQ(word(set, k_ready), 1u);
    // Asking with both values rules out a routine that answers a constant.
    for (const u32 ready : {0u, 1u}) {
        const Snapshot ask = call(0x80025238u, {}, [&] { put(k_ready, ready); });
        EXPECT_EQ(ask.cpu.gpr[V0], ready);
    }
}

TEST_F(SystemLeaves, TheByteCopiesAndTheirNullAddresses) {
    for (const u32 entry : {0x80025248u, 0x80025290u}) {
        const u32 n = entry == 0x80025248u ? 4 : 8;
        SCOPED_TRACE(n);
        const auto data = [] {
            for (u32 i = 0; i < 16; ++i) {
                psx_write_byte(k_buf + i, static_cast<u8>(0x10 + i));
                psx_write_byte(k_buf + 0x20 + i, 0xEE);
            }
        };
        // The odd destination address makes this a true byte copy. With n = 4, bytes 1 to 4 become
        // 0x10 to 0x13, while byte 0 and everything from byte 5 on must keep the 0xEE marker.
        const Snapshot copy = call(entry, {k_buf + 0x21, k_buf}, data);
        for (u32 i = 0; i < 16; ++i) EXPECT_EQ(byte(copy, k_buf + 0x20 + i), i >= 1 && i <= n ? 0x10 + i - 1 : 0xEE) << i;
        // With a null source, only the first destination byte is cleared, whether the entry copies
        // 4 bytes or 8.
        const Snapshot no_source = call(entry, {k_buf + 0x21, 0}, data);
        for (u32 i = 0; i < 16; ++i) EXPECT_EQ(byte(no_source, k_buf + 0x20 + i), i == 1 ? 0 : 0xEE) << i;
        const Snapshot neither = call(entry, {0, 0}, data);
        EXPECT_EQ(byte(neither, 0), 0u);
        const Snapshot no_destination = call(entry, {0, k_buf}, data);
        EXPECT_EQ(no_destination.cpu.pc, game_test::GameTest::k_return);
    }
}

TEST_F(SystemLeaves, TheSinglePollsPassOneAndTheCallersArgument) {
    // The two answers differ, so v0 also tells which callee was reached. The caller's a0 moves to
    // a1 to make room for the constant 1, and a2 and a3 pass through untouched.
    logged(0x8002877Cu, 0x61u);
    logged(0x800289FCu, 0x62u);
    const Snapshot a = call(0x800252DCu, {k_buf});
    EXPECT_EQ(calls(a), (std::vector<Call>{{0x8002877Cu, 1, k_buf, base(A2), base(A3)}}));
    EXPECT_EQ(a.cpu.gpr[V0], 0x61u);
    const Snapshot b = call(0x8002530Cu, {0});
    EXPECT_EQ(calls(b), (std::vector<Call>{{0x800289FCu, 1, 0, base(A2), base(A3)}}));
    EXPECT_EQ(b.cpu.gpr[V0], 0x62u);
}

// ---- Sound-unit interrupt hooks ----

constexpr u32 k_transfer_cb = 0x80031974u, k_irq_cb = 0x80031978u, k_event = 0x800319D4u, k_active = 0x80031A3Cu;

TEST_F(SystemLeaves, TheInterruptNineHookRegistersEvenNoRoutine) {
    logged(0x8001E318u, 0x33u);
    for (const u32 routine : {0u, 0x80140000u}) {
        const Snapshot o = call(0x80027DACu, {routine});
        EXPECT_EQ(calls(o), (std::vector<Call>{{0x8001E318u, 9, routine, base(A2), base(A3)}}));
        EXPECT_EQ(o.cpu.gpr[V0], 0x33u);
        // The stack pointer must be back at its starting value once the routine has returned.
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(SystemLeaves, TheSoundReleaseClosesThenDisablesTheEventOnlyWhenOpen) {
    // These answers come to 0x48, 0x40 and 0x48, none of them equal to 0x5D, so the final v0 can
    // be traced to the routine at 0x8001EA10 alone.
    for (const u32 r : {0x8001C7F8u, 0x8002C350u, 0x8002C6D8u}) logged(r, 0x40u + (r & 0xF));
    logged(0x8001EA10u, 0x5Du);
    logged(0x8001C5A8u, 0, false);  // a system call that leaves v0 as it was
    const auto words = [](u32 active) {
        return [active] {
            put(k_active, active);
            put(k_transfer_cb, 0x80140000u);
            put(k_irq_cb, 0x80140100u);
            put(k_event, 0xF1000009u);
        };
    };
    // Both 0 and 2 must leave everything alone, so the routine has to compare the word with
    // exactly 1 and not merely test it for nonzero.
    for (const u32 active : {0u, 2u}) {
        SCOPED_TRACE(active);
        const Snapshot o = call(0x80028108u, {}, words(active));
        EXPECT_EQ(o.cpu.gpr[V0], 1u);
        EXPECT_TRUE(calls(o).empty());
        EXPECT_EQ(word(o, k_active), active);
        EXPECT_EQ(word(o, k_transfer_cb), 0x80140000u);
        EXPECT_EQ(word(o, k_irq_cb), 0x80140100u);
    }
    const Snapshot o = call(0x80028108u, {}, words(1));
    const std::vector<Call> got = calls(o);
    // This has to be an ASSERT, because the lines below index the first five entries.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].routine, 0x8001C7F8u);
    // Taking a1 to a3 from the logged call itself limits this check to the routine and a0.
    EXPECT_EQ(got[1], (Call{0x8002C350u, 0, got[1].a1, got[1].a2, got[1].a3}));
    EXPECT_EQ(got[2].routine, 0x8002C6D8u);
    EXPECT_EQ(got[2].a0, 0xF1000009u);
    EXPECT_EQ(got[3].routine, 0x8001EA10u);
    EXPECT_EQ(got[3].a0, 0xF1000009u);
    EXPECT_EQ(got[4].routine, 0x8001C5A8u);
    EXPECT_EQ(o.cpu.gpr[V0], 0x5Du) << "the disable's answer";
    EXPECT_EQ(word(o, k_active), 0u);
    EXPECT_EQ(word(o, k_transfer_cb), 0u);
    EXPECT_EQ(word(o, k_irq_cb), 0u);
    // The event handle stays in its word after the release; only the active word and the two
    // callbacks are cleared.
    EXPECT_EQ(word(o, k_event), 0xF1000009u);
}

// ---- Depth-cue setters ----

TEST_F(SystemLeaves, DepthCueSettersWriteOnlyTheirRegister) {
    // Only the low halfword counts, and it is sign-extended: 0x00018000 loses its upper half, and
    // 0x8000 becomes 0xFFFF8000. Control register 28, tested next, takes its full 32 bits.
    const Snapshot dqa = call(0x80027DDCu, {0x00018000u});
    EXPECT_EQ(dqa.cpu.cop2_ctrl[27], 0xFFFF8000u);
    EXPECT_EQ(dqa.cpu.cop2_ctrl[28], 0u);
    const Snapshot dqb = call(0x80027DECu, {0x01400000u});
    EXPECT_EQ(dqb.cpu.cop2_ctrl[28], 0x01400000u);
    EXPECT_EQ(dqb.cpu.cop2_ctrl[27], 0u);
    // Apart from a0, which holds the argument, and the stack and return address registers, each
    // register must keep its base value, v0 and v1 included.
    for (const Snapshot* o : {&dqa, &dqb})
        for (u32 r = 1; r < 32; ++r)
            if (r != A0 && r != 29 && r != 31) { EXPECT_EQ(o->cpu.gpr[r], base(r)) << "register " << r; }
}

// ---- Floating-point support ----

TEST_F(SystemLeaves, TheErrorReportKeepsBothWordsAndDeliversTwoCodes) {
    logged(0x8002BF60u, 0x99u);
    struct Case {
        u32 code;
        bool event;
        u32 spec;
    } const cases[] = {{0x21, true, 0x301}, {0x22, true, 0x302}, {0x23, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Snapshot o = call(0x80028188u, {c.code, 0x0Eu});
        EXPECT_EQ(word(o, 0x800366B4u), c.code);
        EXPECT_EQ(word(o, 0x800366B8u), 0x0Eu);
        EXPECT_EQ(o.cpu.gpr[V0], 0u);
        const std::vector<Call> want =
            c.event ? std::vector<Call>{{0x8002BF60u, 0xF4000002u, c.spec, base(A2), base(A3)}} : std::vector<Call>{};
        EXPECT_EQ(calls(o), want);
    }
}

TEST_F(SystemLeaves, NegationFlipsTheSignButGivesPlusZeroForBothZeros) {
    // The patterns are single-precision floats: 1.0 becomes -1.0, minus infinity becomes plus
    // infinity, and the NaN keeps its payload with the sign flipped. Flipping the top bit alone
    // would turn +0 into 0x80000000, so zero needs its own path.
    const std::pair<u32, u32> cases[] = {{0u, 0u},
                                         {0x80000000u, 0u},
                                         {0x3F800000u, 0xBF800000u},
                                         {0xFF800000u, 0x7F800000u},
                                         {0x7FC00001u, 0xFFC00001u}};
    for (const auto& [in, out] : cases) {
        const Snapshot o = call(0x800281F8u, {in});
        EXPECT_EQ(o.cpu.gpr[V0], out) << std::hex << in;
    }
}

// ---- CD stream ring ----

constexpr u32 k_ring = 0x80120000u, k_ring_base = 0x800C68B4u, k_ring_count = 0x800C68C4u;
constexpr u32 k_write = 0x800C68B8u, k_frame_start = 0x800C68BCu, k_read = 0x800C68C0u, k_done = 0x800C68ACu;
constexpr u32 k_frame_cb = 0x800C687Cu, k_status = 0x800C6888u, k_sectors = 0x800C68A8u, k_cur = 0x800C6894u;
constexpr u32 k_seek = 0x800C68A0u, k_start = 0x800C68C8u, k_end = 0x800C689Cu;
constexpr u32 k_last_pos = 0x800CC230u, k_last_frame = 0x800CC234u, k_ready_cb = 0x800366C8u;

// A ring of n records, every byte of headers and payload 0xFF.
void fill_ring(u32 n) {
    put(k_ring_base, k_ring);
    put(k_ring_count, n);
    // The n headers of 32 bytes come first and the n payloads of 2016 bytes follow, 2048 bytes per
    // record. With n = 10 the payloads start at k_ring + 0x140.
    for (u32 a = k_ring; a < k_ring + 32 * n + 2016 * n; a += 4) put(a, 0xFFFFFFFFu);
}

TEST_F(SystemLeaves, FreeingRecordsZeroesTheirFirstWordsOnly) {
    struct Case {
        u32 first, count;
    } const cases[] = {{5, 0}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.count);
        const Snapshot o = call(0x8002A1D4u, {c.first, c.count}, [] { fill_ring(10); });
        // For the case {2, 3}, only the first words of records 2, 3 and 4 become 0, at offsets
        // 0x40, 0x60 and 0x80. A count of 0 must leave the whole ring as filled.
        for (u32 i = 0; i < 10; ++i)
            for (u32 w = 0; w < 8; ++w)
                EXPECT_EQ(word(o, k_ring + 32 * i + 4 * w), w == 0 && i >= c.first && i < c.first + c.count ? 0u : 0xFFFFFFFFu)
                    << "record " << i << " word " << w;
    }
}

TEST_F(SystemLeaves, TheResetFreesEveryRecordAndZeroesTheState) {
    const Snapshot o = call(0x8002A620u, {}, [] {
        fill_ring(10);
        for (const u32 a : {k_write, k_frame_start, k_read, k_done, k_status, k_cur, k_seek, k_start, k_end, k_frame_cb,
                            k_last_pos, k_last_frame})
            put(a, 0x5A5A5A5Au);
        // The sector counter is a halfword, so its whole word is filled to show that the
        // neighbouring upper half survives the reset.
        put(k_sectors & ~3u, 0x77777777u);
    });
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(word(o, k_ring + 32 * i), 0u) << i;
    for (u32 a = k_ring + 32 * 10; a < k_ring + 32 * 10 + 2016 * 10; a += 4)
        if (word(o, a) != 0xFFFFFFFFu) {
            ADD_FAILURE() << "payload changed at 0x" << std::hex << a;
            // Stopping at the first changed word gives one failure message instead of up to 5040.
            break;
        }
    for (const u32 a : {k_write, k_frame_start, k_read, k_done, k_status, k_cur}) EXPECT_EQ(word(o, a), 0u) << std::hex << a;
    EXPECT_EQ(word(o, k_sectors & ~3u), 0x77770000u) << "the halfword only";
    // These words lie outside the reset and must keep their fill: the frame window, the frame
    // callback, and the position and number of the last frame.
    for (const u32 a : {k_seek, k_start, k_end, k_frame_cb, k_last_pos, k_last_frame})
        EXPECT_EQ(word(o, a), 0x5A5A5A5Au) << std::hex << a;
    EXPECT_EQ(word(o, k_ring_base), k_ring);
    EXPECT_EQ(word(o, k_ring_count), 10u);
}

TEST_F(SystemLeaves, PublishingMarksTheFirstRecordAndCallsTheFrameCallback) {
    constexpr u32 callback = 0x80140000u;
    stand_in(callback, [](CPUState& c) {
        const u32 n = get(k_log);
        put(k_log + 4 + 20 * n, get(k_done));  // the done flag while the callback runs
        put(k_log + 8 + 20 * n, c.gpr[A0]);
        put(k_log + 12 + 20 * n, c.gpr[A1]);
        put(k_log + 16 + 20 * n, c.gpr[A2]);
        put(k_log, n + 1);
        c.gpr[V0] = 0xBAD;
    });
    for (const u32 cb : {0u, callback}) {
        SCOPED_TRACE(cb);
        const Snapshot o = call(0x8002A214u, {}, [&] {
            fill_ring(10);
            put(k_frame_start, 3);
            put(k_write, 7);
            put(k_done, 1);
            put(k_frame_cb, cb);
            // Word 2 of the frame's first record goes to k_last_frame, and the four bytes at 0x1C
            // go to k_last_pos. Stored little-endian, 0x04030201 lies in memory as 1, 2, 3, 4.
            put(k_ring + 32 * 3 + 8, 0x00012345u);
            put(k_ring + 32 * 3 + 0x1C, 0x04030201u);
            put(k_ring + 32 * 4, 0x00030003u);
        });
        // Only the low halfword changes to 2; the upper 0xFFFF is left from the ring's fill.
        EXPECT_EQ(word(o, k_ring + 32 * 3), 0xFFFF0002u) << "state 2 in the first record's halfword";
        EXPECT_EQ(word(o, k_ring + 32 * 4), 0x00030003u) << "the frame's other records as they were";
        EXPECT_EQ(word(o, k_frame_start), 7u);
        EXPECT_EQ(word(o, k_last_frame), 0x00012345u);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(byte(o, k_last_pos + i), i + 1) << "position byte " << i;
        // The done flag is 0 at the end with or without a callback, but the callback logged it as
        // 1, so it must be cleared after the callback returns.
        EXPECT_EQ(word(o, k_done), 0u);
        const std::vector<Call> want =
            cb ? std::vector<Call>{{1, callback, 0x800C0000u, k_last_pos, 0}} : std::vector<Call>{};
        EXPECT_EQ(calls(o), want);
    }
}

TEST_F(SystemLeaves, TheStreamSetters) {
    // The data-ready callback: the old one out, the new one in.
    const Snapshot off = call(0x8002A2D0u, {0}, [] { put(k_ready_cb, 0x80140000u); });
    EXPECT_EQ(off.cpu.gpr[V0], 0x80140000u);
    EXPECT_EQ(word(off, k_ready_cb), 0u);
    const Snapshot on = call(0x8002A2D0u, {0x80140100u});
    EXPECT_EQ(on.cpu.gpr[V0], 0u);
    EXPECT_EQ(word(on, k_ready_cb), 0x80140100u);
    // The frame window: three words, v0 as the caller had it.
    const Snapshot window = call(0x8002A2F0u, {1, 0x100, 0x200});
    EXPECT_EQ(word(window, k_seek), 1u);
    EXPECT_EQ(word(window, k_start), 0x100u);
    EXPECT_EQ(word(window, k_end), 0x200u);
    EXPECT_EQ(window.cpu.gpr[V0], base(V0));
    // DMA channel 3's routine through the interrupt service wrapper.
    logged(0x8001E348u, 0x80140200u);
    const Snapshot dma = call(0x8002A2A0u, {0x80140300u});
    EXPECT_EQ(calls(dma), (std::vector<Call>{{0x8001E348u, 3, 0x80140300u, base(A2), base(A3)}}));
    EXPECT_EQ(dma.cpu.gpr[V0], 0x80140200u);
    // The forward to the driver's wait for data: a0-a3 as given, v0 and v1 as it answers.
    logged(0x800289FCu, 0x70u);
    const Snapshot wait = call(0x8002A1B4u, {0, k_buf, 0x11, 0x22});
    // Unlike the poll at 0x8002530C, which sets a0 to 1 when it calls the same routine, this entry
    // hands over the caller's own a0.
    EXPECT_EQ(calls(wait), (std::vector<Call>{{0x800289FCu, 0, k_buf, 0x11, 0x22}}));
    EXPECT_EQ(wait.cpu.gpr[V0], 0x70u);
    EXPECT_EQ(wait.cpu.gpr[V1], 0x71u);
    EXPECT_EQ(wait.cpu.gpr[29], 0x801FFF00u);
}

}  // namespace

}  // namespace game_system_leaves_test
