// The sequencer's delta time, tick, event reader, end of data, voice release and play start,
// generated and interpreted from one fixture. Sequence data are byte strings the cases write; the
// five event handlers and, where a case looks at its calls, the end routine and the voice release
// beneath are stood in at their addresses and log what they see in guest RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_sequencer_test {

namespace {

using game_test::Snapshot;
using s16 = std::int16_t;
using s32 = std::int32_t;

constexpr u32 k_delta = 0x8002CD28u, k_flag_clear = 0x8002CDD8u, k_tick_entry = 0x8002D0E8u;
constexpr u32 k_tick = 0x8002DD08u, k_end = 0x8002DE04u, k_read = 0x8002E048u;
constexpr u32 k_release = 0x8002E9C8u, k_play = 0x8002EA78u, k_voice_release = 0x8002D898u;
// The sequencer's words.
constexpr u32 k_table = 0x800CB5A8u, k_handlers = 0x800CB514u, k_flag = 0x800CC188u;
constexpr u32 k_voices = 0x800CBB1Cu, k_voice_arg = 0x800CC174u, k_count = 0x800CC22Cu;
constexpr u32 k_excluded = 0x8003199Cu, k_keyoff = 0x800CC064u;
// The fixture's records, data and handlers (above the text).
constexpr u32 k_records = 0x80110000u, k_data = 0x80120000u, k_chained = 0x80114000u;
constexpr u32 k_handler_code = 0x80130000u;  // handler i at + 0x10 i, stood in
constexpr u32 k_log = 0x800F0000u;           // a count, then 8 words a call
constexpr u32 k_a3 = 0x00100700u;            // a3 of the base registers
// Record fields.
enum : u32 {
    R_PTR = 0x00, R_START = 0x04, R_RESTART = 0x08, R_LOOP = 0x0C, R_LOOP_END = 0x10, R_PLAYING = 0x14,
    R_STATUS = 0x16, R_CHANNEL = 0x17, R_REWOUND = 0x1C, R_PLAYS = 0x20, R_PASSES = 0x21, R_NEXT = 0x22,
    R_NEXT_SUB = 0x23, R_SLOW = 0x52, R_STEP = 0x54, R_ELAPSED = 0x88, R_COUNTDOWN = 0x90, R_FLAGS = 0x98,
};
// Handler table order; the stood-in routines log these ids.
enum : u32 { H_NOTE, H_PROGRAM, H_BEND, H_META, H_CONTROL, END_ROUTINE = 0x10, VOICE_RELEASE = 0x11, TICK = 0x12 };

constexpr u32 record(u32 sub) { return k_records + 176 * sub; }

struct SeqCall {
    u32 id, a0, a1, a2, a3, ptr, x;  // ptr: the read pointer of record (1, 1) at the call; x: per routine
    bool operator==(const SeqCall&) const = default;
};
std::ostream& operator<<(std::ostream& o, const SeqCall& c) {
    return o << std::hex << "{" << c.id << " " << c.a0 << " " << c.a1 << " " << c.a2 << " " << c.a3 << " " << c.ptr
             << " " << c.x << "}";
}

class Sequencer : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        for (u32 h = 0; h < 5; ++h) stand_in(k_handler_code + 0x10 * h, [h](CPUState& c) { log_call(h, c); });
    }

    // The sequence table and handler table, record (1, 1) playing `bytes` from k_data.
    static void tables() {
        psx_write_word(k_table + 4, k_records);
        for (u32 h = 0; h < 5; ++h) psx_write_word(k_handlers + 4 * h, k_handler_code + 0x10 * h);
    }
    static void data(std::initializer_list<u8> bytes, u32 sub = 1) {
        u32 a = k_data;
        for (const u8 b : bytes) psx_write_byte(a++, b);
        psx_write_word(record(sub) + R_PTR, k_data);
        psx_write_word(record(sub) + R_START, k_data);
    }
    static void log_call(u32 id, CPUState& c, u32 x = 0) {
        const u32 n = psx_read_word(k_log), at = k_log + 4 + 32 * n;
        const u32 v[7] = {id, c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7], psx_read_word(record(1) + R_PTR), x};
        for (u32 i = 0; i < 7; ++i) psx_write_word(at + 4 * i, v[i]);
        psx_write_word(k_log, n + 1);
    }
    static std::vector<SeqCall> calls(const Snapshot& s) {
        std::vector<SeqCall> r;
        for (u32 i = 0; i < word(s, k_log) && i < 64; ++i) {
            const u32 at = k_log + 4 + 32 * i;
            r.push_back({word(s, at), word(s, at + 4), word(s, at + 8), word(s, at + 12), word(s, at + 16),
                         word(s, at + 20), word(s, at + 24)});
        }
        return r;
    }
    // The end routine stood in: its arguments logged, nothing changed.
    void stand_in_end() {
        stand_in(k_end, [](CPUState& c) { log_call(END_ROUTINE, c); });
    }
    // The voice release beneath stood in: logs the voice number it is handed and the flags of the
    // chained record (5, 1) at that moment.
    void stand_in_voice_release() {
        stand_in(k_voice_release, [](CPUState& c) {
            log_call(VOICE_RELEASE, c, psx_read_half(k_voice_arg) | psx_read_word(k_chained + 176 + R_FLAGS) << 16);
        });
    }

    // s0-s7, fp, sp and ra as the base registers left them.
    static void expect_saved(const Snapshot& s) {
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(s.cpu.gpr[r], 0x00100000u + 0x100u * r) << "register " << r;
        EXPECT_EQ(s.cpu.gpr[30], 0x00101E00u);
        EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(s.cpu.gpr[31], k_return);
    }
    static u32 half(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 2)) & 0xFFFFu; }
    static u32 byte(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 3)) & 0xFFu; }
    static u32 field(const Snapshot& s, u32 f, u32 sub = 1) { return word(s, record(sub) + f); }
    static u32 field8(const Snapshot& s, u32 f, u32 sub = 1) { return byte(s, record(sub) + f); }
    static u32 field16(const Snapshot& s, u32 f, u32 sub = 1) { return half(s, record(sub) + f); }
};

// ---- Delta time, the flag clear and the tick's entry ----

TEST_F(Sequencer, DeltaTimeIsAVariableLengthQuantityTimesTen) {
    struct Case {
        std::initializer_list<u8> bytes;
        u32 result, length;
    };
    for (const Case& c : {Case{{0x00}, 0, 1}, Case{{0x40}, 640, 1}, Case{{0x81, 0x00}, 1280, 2},
                          Case{{0xFF, 0x7F}, 163830, 2}, Case{{0x80, 0x00}, 0, 2},
                          Case{{0x81, 0x80, 0x80, 0x00}, 20971520, 4}}) {
        SCOPED_TRACE(c.result);
        const Snapshot s = both(k_delta, [&] {
            tables();
            data(c.bytes);
            psx_write_word(record(1) + R_ELAPSED, 1000);
            cpu.gpr[4] = 0x7FFF0001u;  // only the low 16 bits count
            cpu.gpr[5] = 0x00030001u;
        });
        EXPECT_EQ(s.cpu.gpr[2], c.result);
        EXPECT_EQ(field(s, R_PTR), k_data + c.length);
        EXPECT_EQ(field(s, R_ELAPSED), 1000 + c.result) << "a first byte of 0 leaves it as well";
    }
}

TEST_F(Sequencer, DeltaTimeIndexesWithSignExtendedNumbers) {
    const Snapshot s = both(k_delta, [&] {
        psx_write_word(k_table - 4, k_records + 176);  // entry -1
        data({0x05}, 0);
        cpu.gpr[4] = 0x0000FFFFu;
        cpu.gpr[5] = 0x1234FFFFu;  // sub -1
    });
    EXPECT_EQ(s.cpu.gpr[2], 50u);
    EXPECT_EQ(field(s, R_PTR, 0), k_data + 1);
}

TEST_F(Sequencer, FlagClearAndTheTickEntry) {
    const Snapshot f = both(k_flag_clear, [&] { psx_write_word(k_flag, 0x5555FFFFu); });
    EXPECT_EQ(word(f, k_flag), 0x55550000u) << "the half-word only";
    EXPECT_EQ(f.cpu.gpr[2], 0x00100200u) << "v0 unchanged";

    stand_in(k_tick, [](CPUState& c) {
        log_call(TICK, c);
        c.gpr[2] = 0xCAFEu;
    });
    const Snapshot t = both(k_tick_entry, [&] {
        cpu.gpr[4] = 0x00010003u;
        cpu.gpr[5] = 0xFFFF8001u;
    });
    ASSERT_EQ(calls(t).size(), 1u);
    EXPECT_EQ(calls(t)[0].a0, 3u);
    EXPECT_EQ(calls(t)[0].a1, 0xFFFF8001u) << "-32767";
    EXPECT_EQ(t.cpu.gpr[2], 0xCAFEu);
    EXPECT_EQ(t.cpu.gpr[29], 0x801FFF00u);
}

// ---- The event reader ----

class SequenceReader : public Sequencer {
protected:
    void SetUp() override {
        Sequencer::SetUp();
        stand_in_end();
    }
    // One event of record (1, 1), the arguments with junk above their low 16 bits.
    Snapshot read(std::initializer_list<u8> bytes, const std::function<void()>& more = {}) {
        return both(k_read, [&] {
            tables();
            data(bytes);
            psx_write_byte(record(1) + R_STATUS, 0x77);
            psx_write_byte(record(1) + R_CHANNEL, 0x77);
            psx_write_word(record(1) + R_ELAPSED, 500);
            psx_write_word(record(1) + R_COUNTDOWN, 0x4444);
            cpu.gpr[4] = 0xABCD0001u;
            cpu.gpr[5] = 0x12340001u;
            if (more) more();
        });
    }
};

TEST_F(SequenceReader, NoteOnReadsNoteVelocityAndItsDeltaTime) {
    const Snapshot s = read({0x92, 0x3C, 0x64, 0x00});
    EXPECT_EQ(s.cpu.gpr[2], 0u);
    EXPECT_EQ(field8(s, R_CHANNEL), 2u);
    EXPECT_EQ(field8(s, R_STATUS), 0x90u);
    EXPECT_EQ(field(s, R_COUNTDOWN), 0u);
    EXPECT_EQ(field(s, R_ELAPSED), 500u);
    EXPECT_EQ(field(s, R_PTR), k_data + 4);
    EXPECT_EQ(calls(s), (std::vector<SeqCall>{{H_NOTE, 1, 1, 0x3C, 0x64, k_data + 4, 0}}));
    EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);

    // The same under running status, a two-byte delta time: stored before the handler runs.
    stand_in(k_handler_code, [](CPUState& c) { log_call(H_NOTE, c, psx_read_word(record(1) + R_COUNTDOWN)); });
    const Snapshot r = read({0x3E, 0x50, 0x81, 0x00}, [] { psx_write_byte(record(1) + R_STATUS, 0x90); });
    EXPECT_EQ(r.cpu.gpr[2], 0u);
    EXPECT_EQ(field(r, R_COUNTDOWN), 1280u);
    EXPECT_EQ(field(r, R_ELAPSED), 500u + 1280);
    EXPECT_EQ(field8(r, R_CHANNEL), 0x77u) << "no status byte";
    EXPECT_EQ(calls(r), (std::vector<SeqCall>{{H_NOTE, 1, 1, 0x3E, 0x50, k_data + 4, 1280}}));
}

TEST_F(SequenceReader, StatusKindsReachTheirHandlers) {
    struct Case {
        std::initializer_list<u8> bytes;
        u32 status, channel, length;  // status 0x77: left alone
        std::vector<SeqCall> calls;
    };
    const Case cases[] = {
        {{0xB1, 0x07, 0x64}, 0xB0, 1, 2, {{H_CONTROL, 1, 1, 0x07, k_a3, k_data + 2, 0}}},
        {{0xC2, 0x05}, 0xC0, 2, 2, {{H_PROGRAM, 1, 1, 0x05, k_a3, k_data + 2, 0}}},
        // The pitch bend's first data byte is skipped, not read: a2 is the kind.
        {{0xE3, 0x00, 0x40}, 0xE0, 3, 2, {{H_BEND, 1, 1, 0xE0, k_a3, k_data + 2, 0}}},
        {{0xFF, 0x51, 0x03}, 0xFF, 15, 2, {{H_META, 1, 1, 0x51, k_a3, k_data + 2, 0}}},
        {{0xF0, 0x2F}, 0xFF, 0, 2, {{END_ROUTINE, 1, 1, 0x2F, k_a3, k_data + 2, 0}}},
        // 0x8n, 0xAn and 0xDn: the channel only.
        {{0xA5, 0x10}, 0x77, 5, 1, {}},
        {{0x84, 0x10}, 0x77, 4, 1, {}},
        {{0xDF, 0x10}, 0x77, 15, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.bytes.begin());
        const Snapshot s = read(c.bytes);
        EXPECT_EQ(field8(s, R_STATUS), c.status);
        EXPECT_EQ(field8(s, R_CHANNEL), c.channel);
        EXPECT_EQ(field(s, R_PTR), k_data + c.length);
        EXPECT_EQ(s.cpu.gpr[2], c.calls.empty() || c.calls[0].id != END_ROUTINE ? 0u : 1u);
        EXPECT_EQ(calls(s), c.calls);
    }
}

TEST_F(SequenceReader, RunningStatusReadsTheByteAsData) {
    struct Case {
        u8 status, b;
        u32 result;
        std::vector<SeqCall> calls;
    };
    const u32 entry = k_table + 4;  // a pitch bend under running status finds a2 as step 1 left it
    const Case cases[] = {
        {0xB0, 0x0A, 0, {{H_CONTROL, 1, 1, 0x0A, k_a3, k_data + 1, 0}}},
        {0xC0, 0x0B, 0, {{H_PROGRAM, 1, 1, 0x0B, k_a3, k_data + 1, 0}}},
        {0xE0, 0x0C, 0, {{H_BEND, 1, 1, entry, k_a3, k_data + 1, 0}}},
        {0xFF, 0x51, 0, {{H_META, 1, 1, 0x51, k_a3, k_data + 1, 0}}},
        {0xFF, 0x2F, 1, {{END_ROUTINE, 1, 1, 0x2F, k_a3, k_data + 1, 0}}},
        {0x00, 0x3C, 0, {}},  // after the reset: dropped
        {0xA0, 0x3C, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const Snapshot s = read({c.b, 0x11}, [&] { psx_write_byte(record(1) + R_STATUS, c.status); });
        EXPECT_EQ(s.cpu.gpr[2], c.result);
        EXPECT_EQ(field8(s, R_STATUS), c.status);
        EXPECT_EQ(field8(s, R_CHANNEL), 0x77u);
        EXPECT_EQ(field(s, R_PTR), k_data + 1) << "only the data byte";
        EXPECT_EQ(calls(s), c.calls);
    }
}

TEST_F(SequenceReader, AMetaEventLeavesItsTypeAsTheRunningStatus) {
    // 0xFF 0x51 hands the meta handler its type; the handler reads nothing, so the next call reads
    // 0x2F under the running status 0xFF: an end of data.
    const Snapshot first = read({0xFF, 0x51, 0x2F});
    EXPECT_EQ(calls(first).size(), 1u);
    const Snapshot second = both(k_read, [&] {
        std::memcpy(memory_get_ram_ptr(), first.ram.data(), first.ram.size());
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 1;
    });
    EXPECT_EQ(second.cpu.gpr[2], 1u);
    ASSERT_EQ(calls(second).size(), 2u);
    EXPECT_EQ(calls(second)[1].id, u32(END_ROUTINE));
    EXPECT_EQ(calls(second)[1].a2, 0x2Fu);

    // 0xA5 0x10: the 0x10 is read next under the old running status.
    const Snapshot ignored = read({0xA5, 0x10}, [] { psx_write_byte(record(1) + R_STATUS, 0xB0); });
    const Snapshot next = both(k_read, [&] {
        std::memcpy(memory_get_ram_ptr(), ignored.ram.data(), ignored.ram.size());
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 1;
    });
    ASSERT_EQ(calls(next).size(), 1u);
    EXPECT_EQ(calls(next)[0].id, u32(H_CONTROL));
    EXPECT_EQ(calls(next)[0].a2, 0x10u);
}

TEST_F(SequenceReader, TheLoopEndPointEndsAPassWithoutDecodingItsByte) {
    struct Case {
        u32 flags;
        bool loop_end;
    };
    for (const Case c : {Case{0x401, true}, Case{0xFFF, true}, Case{0x400, false}, Case{0x001, false}}) {
        SCOPED_TRACE(c.flags);
        const Snapshot s = read({0xC3, 0x07}, [&] {
            psx_write_word(record(1) + R_FLAGS, c.flags);
            psx_write_word(record(1) + R_LOOP_END, k_data);
        });
        if (c.loop_end) {
            EXPECT_EQ(s.cpu.gpr[2], 0xFFFFFFFFu);
            EXPECT_EQ(calls(s), (std::vector<SeqCall>{{END_ROUTINE, 1, 1, 0x07, s.cpu.gpr[7], k_data + 1, 0}}));
            EXPECT_EQ(field8(s, R_STATUS), 0x77u) << "not decoded";
            EXPECT_EQ(field8(s, R_CHANNEL), 0x77u);
        } else {
            EXPECT_EQ(s.cpu.gpr[2], 0u);
            EXPECT_EQ(calls(s), (std::vector<SeqCall>{{H_PROGRAM, 1, 1, 0x07, s.cpu.gpr[7], k_data + 2, 0}}));
        }
    }
    // Past the loop end address: a plain event.
    const Snapshot past = read({0xC3, 0x07}, [&] {
        psx_write_word(record(1) + R_FLAGS, 0x401);
        psx_write_word(record(1) + R_LOOP_END, k_data + 1);
    });
    EXPECT_EQ(past.cpu.gpr[2], 0u);
}

// ---- The tick, with the reader and the end routine as they are ----

class SequenceTick : public Sequencer {
protected:
    Snapshot tick(s16 step, s32 count, s16 slow, std::initializer_list<u8> bytes,
                  const std::function<void()>& more = {}) {
        return both(k_tick, [&] {
            tables();
            data(bytes);
            psx_write_half(record(1) + R_STEP, u16(step));
            psx_write_word(record(1) + R_COUNTDOWN, u32(count));
            psx_write_half(record(1) + R_SLOW, u16(slow));
            psx_write_word(record(1) + R_FLAGS, 0x001);
            psx_write_byte(record(1) + R_PLAYS, 1);
            cpu.gpr[4] = 0x00020001u;
            cpu.gpr[5] = 0xFFFF0001u;
            if (more) more();
        });
    }
    static std::vector<u32> notes(const Snapshot& s) {
        std::vector<u32> n;
        for (const SeqCall& c : calls(s)) n.push_back(c.id == H_NOTE ? c.a2 : 0x100 + c.id);
        return n;
    }
};

TEST_F(SequenceTick, CountsDownAndReadsEveryEventDueInTheCall) {
    struct Case {
        s16 step;
        s32 count;
        s16 slow;
        std::initializer_list<u8> bytes;
        s32 countdown;
        u32 slow_after;
        std::vector<u32> notes;
    };
    const Case cases[] = {
        {100, 250, -1, {0x90, 0x3C, 0x40, 0x00}, 150, 0xFFFF, {}},
        // Due: an event leaving 0 is followed at once by the next; one leaving 30 ends the call.
        {100, 100, -1, {0x90, 0x3C, 0x40, 0x00, 0x3D, 0x40, 0x03, 0x3E, 0x40, 0x00}, 30, 0xFFFF, {0x3C, 0x3D}},
        // 60 + 20 = 80 is short of a step, + 50 = 130 overshoots by 30.
        {100, 60, -1, {0x90, 0x3C, 0x40, 0x02, 0x3D, 0x40, 0x05, 0x3E, 0x40, 0x00}, 30, 0xFFFF, {0x3C, 0x3D}},
        // Slow timing: the counter holds the countdown back, then reloads from the step's bits.
        {100, 500, 2, {0x90, 0x3C, 0x40, 0x00}, 500, 1, {}},
        {100, 500, 0, {0x90, 0x3C, 0x40, 0x00}, 499, 100, {}},
        // A countdown so far below the step that the subtraction wraps: no event.
        {-0x8000, 0x7FFFFFF0, -1, {0x90, 0x3C, 0x40, 0x00}, 0x7FFFFFF0, 0xFFFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Snapshot s = tick(c.step, c.count, c.slow, c.bytes);
        EXPECT_EQ(s32(field(s, R_COUNTDOWN)), c.countdown);
        EXPECT_EQ(field16(s, R_SLOW), c.slow_after);
        EXPECT_EQ(notes(s), c.notes);
        expect_saved(s);
    }
}

TEST_F(SequenceTick, AnEndOfDataWithPassesLeftReadsOnIntoTheNextPass) {
    // Two passes of one note: the first end rewinds with countdown 0, so the note is read again in
    // the same call; the last end leaves the step, which ends the call.
    const Snapshot s = tick(100, 40, -1, {0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F}, [] {
        psx_write_byte(record(1) + R_PLAYS, 2);
        psx_write_byte(record(1) + R_NEXT, 0xFF);
    });
    EXPECT_EQ(notes(s), (std::vector<u32>{0x3C, 0x3C}));
    EXPECT_EQ(field8(s, R_PASSES), 2u);
    EXPECT_EQ(field(s, R_COUNTDOWN), 40u) << "40 + 0 + 0 + 0 + 100 - 100";
    EXPECT_EQ(field(s, R_FLAGS), 0x204u);
    EXPECT_EQ(field(s, R_PTR), k_data + 6) << "left where the data ended";
    EXPECT_EQ(field(s, R_RESTART), k_data);
}

// ---- End of data, play start and the voice release ----

class SequenceEnd : public Sequencer {
protected:
    // Record (1, 1) at its end of data: data start k_data, loop start k_data + 0x40, the read
    // pointer past the data; voices 0-3 owned as `owners` gives (id 0x0101 is this sequence's).
    void ended(u32 plays, u32 passes, u32 flags, std::initializer_list<u16> owners = {}) {
        tables();
        const u32 r = record(1);
        psx_write_word(r + R_PTR, k_data + 0x80);
        psx_write_word(r + R_START, k_data);
        psx_write_word(r + R_LOOP, k_data + 0x40);
        psx_write_word(r + R_RESTART, 0x1111);
        psx_write_byte(r + R_PLAYING, 1);
        psx_write_byte(r + R_REWOUND, 9);
        psx_write_byte(r + R_PLAYS, u8(plays));
        psx_write_byte(r + R_PASSES, u8(passes));
        psx_write_byte(r + R_NEXT, 0xFF);
        psx_write_half(r + R_STEP, 100);
        psx_write_word(r + R_ELAPSED, 7777);
        psx_write_word(r + R_COUNTDOWN, 0x55);
        psx_write_word(r + R_FLAGS, flags);
        psx_write_byte(k_count, 4);
        u32 v = 0;
        for (const u16 o : owners) psx_write_half(k_voices + 56 * v++ + 0x10, o);
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 1;
    }
};

TEST_F(SequenceEnd, PassesLeftRewind) {
    struct Case {
        u32 plays, passes, flags;
        u32 rewind, restart;
    };
    const Case cases[] = {
        {0, 0, 0x001, k_data, 0x1111},           // for ever: the restart point stays
        {0, 255, 0x401, k_data + 0x40, 0x1111},  // the pass count wraps to 0; loop-point mode
        {3, 0, 0x001, k_data, k_data},           // counted: the restart point too
        {3, 1, 0x401, k_data + 0x40, k_data + 0x40},
        {0x80, 0x7F, 0x001, 0, 0},  // play count -128: +0x21 = -128, not below it: the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        const Snapshot s = both(k_end, [&] { ended(c.plays, c.passes, c.flags); });
        EXPECT_EQ(field8(s, R_PASSES), (c.passes + 1) & 0xFF);
        if (c.rewind == 0) {
            EXPECT_EQ(field(s, R_FLAGS), 0x204u);
            continue;
        }
        EXPECT_EQ(field(s, R_PTR), c.rewind);
        EXPECT_EQ(field(s, R_RESTART), c.restart);
        EXPECT_EQ(field(s, R_ELAPSED), 0u);
        EXPECT_EQ(field8(s, R_REWOUND), 0u);
        EXPECT_EQ(field(s, R_COUNTDOWN), 0u);
        EXPECT_EQ(field(s, R_FLAGS), c.flags);
        EXPECT_EQ(field8(s, R_PLAYING), 1u);
    }
}

TEST_F(SequenceEnd, PlayStartThenTheLastEndStopsAndReleasesItsVoices) {
    const Snapshot p = both(k_play, [&] {
        ended(0, 7, 0xFFF);
        psx_write_byte(record(1) + R_STATUS, 0x90);
    });
    EXPECT_EQ(p.cpu.gpr[2], 0xCF1u) << "0x101, 8, 2, 4, 0x200 cleared, then 1";
    EXPECT_EQ(field(p, R_FLAGS), 0xCF1u);
    EXPECT_EQ(field8(p, R_PLAYS), 1u);
    EXPECT_EQ(field8(p, R_PASSES), 0u);
    EXPECT_EQ(field8(p, R_PLAYING), 1u);
    EXPECT_EQ(field(p, R_PTR), k_data) << "the data start, also in loop-point mode";
    EXPECT_EQ(field8(p, R_STATUS), 0x90u) << "nothing else reset";
    EXPECT_EQ(field(p, R_COUNTDOWN), 0x55u);
    EXPECT_EQ(field(p, R_ELAPSED), 7777u);

    // Its end of data: one pass is all; voices 1 and 3 are the sequence's, 2 another's.
    const Snapshot s = both(k_end, [&] {
        ended(1, 0, 0x0F1 | 0x400, {0x0201, 0x0101, 0x0102, 0x0101});
        cpu.gpr[4] = 0x00010001u;  // the packed id from the raw registers: 0x0101
    });
    EXPECT_EQ(field8(s, R_PASSES), 1u);
    EXPECT_EQ(field(s, R_FLAGS), 0x4F4u | 0x200) << "0x001, 0x008, 0x002 cleared; 0x200, 0x004 set";
    EXPECT_EQ(field8(s, R_PLAYING), 0u);
    EXPECT_EQ(field(s, R_RESTART), k_data + 0x40);
    EXPECT_EQ(field(s, R_PTR), k_data + 0x80) << "left where the data ended";
    EXPECT_EQ(field(s, R_COUNTDOWN), 100u) << "the tick step";
    EXPECT_EQ(half(s, k_keyoff), 0x000Au) << "voices 1 and 3 pending key-off";
    EXPECT_EQ(half(s, k_voice_arg), 3u);
}

TEST_F(SequenceEnd, ALastEndStartsTheChainedSequenceAndReleasesTwice) {
    stand_in_voice_release();
    const Snapshot s = both(k_end, [&] {
        ended(1, 0, 0x001, {0x0000, 0x0000, 0x0101});
        psx_write_byte(record(1) + R_NEXT, 5);
        psx_write_byte(record(1) + R_NEXT_SUB, 1);
        psx_write_word(k_table + 20, k_chained);
        const u32 c = k_chained + 176;
        psx_write_word(c + R_START, 0x80125000u);
        psx_write_word(c + R_PTR, 0x80125555u);
        psx_write_byte(c + R_PLAYS, 9);
        psx_write_byte(c + R_PASSES, 9);
        psx_write_word(c + R_FLAGS, 0x30E);
    });
    const u32 c = k_chained + 176;
    EXPECT_EQ(word(s, c + R_PTR), 0x80125000u);
    EXPECT_EQ(byte(s, c + R_PLAYS), 1u);
    EXPECT_EQ(byte(s, c + R_PASSES), 0u);
    EXPECT_EQ(byte(s, c + R_PLAYING), 1u);
    EXPECT_EQ(word(s, c + R_FLAGS), 0x001u);
    // Voice 2 released twice, each time with the chained sequence already playing.
    const std::vector<SeqCall> got = calls(s);
    ASSERT_EQ(got.size(), 2u);
    for (const SeqCall& g : got) {
        EXPECT_EQ(g.id, u32(VOICE_RELEASE));
        EXPECT_EQ(g.a0, 0u);
        EXPECT_EQ(g.x, 2u | 0x001u << 16) << "voice 2, the chained flags";
    }
    EXPECT_EQ(field(s, R_FLAGS), 0x204u);
    EXPECT_EQ(field8(s, R_PLAYING), 0u);
}

TEST_F(SequenceEnd, VoiceReleaseSkipsExcludedAndForeignVoices) {
    stand_in_voice_release();
    struct Case {
        u32 count, excluded;
        std::vector<u32> released;
    };
    const Case cases[] = {
        {4, 0x0, {0, 1, 3}},
        {4, 0x3, {3}},      // voices 0 and 1 never, even when owned
        {2, 0x0, {0, 1}},   // only voices below the count
        {0, 0x0, {}},
        {0x80, 0x0, {}},    // a negative count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Snapshot s = both(k_release, [&] {
            tables();
            for (u32 v = 0; v < 24; ++v) psx_write_half(k_voices + 56 * v + 0x10, v == 2 ? 0x0106 : 0x0105);
            psx_write_half(k_voice_arg, 0x7777);
            psx_write_byte(k_count, u8(c.count));
            psx_write_word(k_excluded, c.excluded);
            cpu.gpr[4] = 0xFFFF0105u;  // low 16 bits, sign-extended
        });
        std::vector<u32> released;
        for (const SeqCall& g : calls(s)) released.push_back(g.x & 0xFFFF);
        EXPECT_EQ(released, c.released);
        if (c.released.empty()) {
            EXPECT_EQ(half(s, k_voice_arg), 0x7777u);
        }
        expect_saved(s);
    }
}

}  // namespace

}  // namespace game_sequencer_test
