// The sequence flag service, the play control requests and the volume get, generated and
// interpreted from one fixture. The routines the service calls are stood in where a case looks at
// the order of its calls: each logs its address, its arguments and the record's flags word in
// guest RAM, so both runs must leave the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_sequence_control_test {

namespace {

using game_test::Snapshot;
using s16 = std::int16_t;
using s32 = std::int32_t;

constexpr u32 k_service = 0x8002B330u, k_release = 0x8002D548u, k_status_set = 0x8002D5E8u;
constexpr u32 k_rewind = 0x8002D648u, k_volume_get = 0x8002E964u, k_volume_set = 0x8002E3F8u;
constexpr u32 k_voice_update = 0x80029C84u, k_tick_entry = 0x8002D0E8u, k_fade = 0x8002D118u;
constexpr u32 k_tempo = 0x8002D328u, k_seq_voice_release = 0x8002E9C8u, k_flag_clear = 0x8002CDD8u;
// The sequencer's words.
constexpr u32 k_busy = 0x800CAD00u, k_open = 0x800CB508u, k_subs = 0x800CB50Cu, k_accesses = 0x800CB510u;
constexpr u32 k_seq_table = 0x800CB5A8u, k_id_word = 0x800CC170u, k_flag_half = 0x800CC188u;
constexpr u32 k_service_rate = 0x800CB504u;
// The fixture's records (access a's array at k_seq_records + 0x1000 a) and the call log.
constexpr u32 k_seq_records = 0x80110000u;
constexpr u32 k_seq_log = 0x800F0000u;  // a count, then 4 words a call
constexpr u32 R_FLAGS_WORD = 0x98;

constexpr u32 seq_record(u32 access, u32 sub) { return k_seq_records + 0x1000u * access + 176u * sub; }

struct ServiceCall {
    u32 routine, a0, a1, flags;
    bool operator==(const ServiceCall&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ServiceCall& c) {
    return o << std::hex << "{" << c.routine << " " << c.a0 << " " << c.a1 << " " << c.flags << "}";
}

class SequenceControl : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }

    // `accesses` access numbers of `subs` sub-sequences, each with its array of records.
    static void seq_tables(u32 accesses, u32 subs, u32 open_mask) {
        psx_write_half(k_accesses, static_cast<u16>(accesses));
        psx_write_half(k_subs, static_cast<u16>(subs));
        psx_write_word(k_open, open_mask);
        for (u32 a = 0; a < accesses && a < 64; ++a) psx_write_word(k_seq_table + 4 * a, seq_record(a, 0));
    }
    static void seq_log(u32 routine, const CPUState& c) {
        const u32 n = psx_read_word(k_seq_log), at = k_seq_log + 4 + 16 * n;
        const u32 flags = c.gpr[4] < 64 && c.gpr[5] < 64 ? psx_read_word(seq_record(c.gpr[4], c.gpr[5]) + R_FLAGS_WORD) : 0;
        const u32 v[4] = {routine, c.gpr[4], c.gpr[5], flags};
        for (u32 i = 0; i < 4; ++i) psx_write_word(at + 4 * i, v[i]);
        psx_write_word(k_seq_log, n + 1);
    }
    static std::vector<ServiceCall> seq_calls(const Snapshot& s) {
        std::vector<ServiceCall> r;
        for (u32 i = 0; i < word(s, k_seq_log) && i < 64; ++i) {
            const u32 at = k_seq_log + 4 + 16 * i;
            r.push_back({word(s, at), word(s, at + 4), word(s, at + 8), word(s, at + 12)});
        }
        return r;
    }
    // The voice status update and the six routines of the records stood in, each logging.
    void stand_in_served() {
        for (const u32 a : {k_voice_update, k_tick_entry, k_fade, k_tempo, k_release, k_status_set, k_rewind})
            stand_in(a, [a](CPUState& c) { seq_log(a, c); });
    }
    static u32 seq_half(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 2)) & 0xFFFFu; }
    static u32 seq_byte(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 3)) & 0xFFu; }
    static void expect_service_saved(const Snapshot& s) {
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(s.cpu.gpr[r], 0x00100000u + 0x100u * r) << "register " << r;
        EXPECT_EQ(s.cpu.gpr[30], 0x00101E00u);
        EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);
    }
};

// ---- The flag service ----

TEST_F(SequenceControl, ServiceBusyWordOneBlocksTwoDoesNot) {
    stand_in_served();
    const Snapshot blocked = both(k_service, [&] {
        seq_tables(1, 1, 1);
        psx_write_word(seq_record(0, 0) + R_FLAGS_WORD, 0x001);
        psx_write_word(k_busy, 1);
    });
    EXPECT_TRUE(blocked.calls.empty()) << "not even the voice status update";
    EXPECT_EQ(word(blocked, k_busy), 1u);
    expect_service_saved(blocked);

    const Snapshot runs = both(k_service, [&] {
        seq_tables(1, 1, 1);
        psx_write_word(seq_record(0, 0) + R_FLAGS_WORD, 0x001);
        psx_write_word(k_busy, 2);
    });
    EXPECT_EQ(seq_calls(runs), (std::vector<ServiceCall>{{k_voice_update, 0x00100400u, 0x00100500u, 0},
                                                         {k_tick_entry, 0, 0, 0x001}}));
    EXPECT_EQ(word(runs, k_busy), 0u);
    expect_service_saved(runs);
}

TEST_F(SequenceControl, ServiceVisitsOpenAccessNumbersByTheMaskBitModulo32) {
    stand_in_served();
    // 34 access numbers of 2 sub-sequences, bit 1 open: access 1 and 33 served, 0, 2 and 32 not.
    const Snapshot s = both(k_service, [&] {
        seq_tables(34, 2, 0x00000002u);
        for (u32 a = 0; a < 34; ++a)
            for (u32 sub = 0; sub < 2; ++sub) psx_write_word(seq_record(a, sub) + R_FLAGS_WORD, 0x008);
    });
    EXPECT_EQ(seq_calls(s), (std::vector<ServiceCall>{{k_voice_update, 0x00100400u, 0x00100500u, 0},
                                                      {k_status_set, 1, 0, 0x008},
                                                      {k_status_set, 1, 1, 0x008},
                                                      {k_status_set, 33, 0, 0x008},
                                                      {k_status_set, 33, 1, 0x008}}));
    // No access number at all, or no sub-sequence: only the voice status update.
    for (const u32 counts : {0x00000002u, 0x00020000u, 0xFFFF0002u}) {
        const Snapshot none = both(k_service, [&] {
            seq_tables(counts >> 16 & 0xFFFF, counts & 0xFFFF, ~0u);
            psx_write_word(k_seq_table, seq_record(0, 0));
            psx_write_word(seq_record(0, 0) + R_FLAGS_WORD, 0x0FF);
        });
        EXPECT_EQ(none.calls, (std::vector<u32>{k_voice_update})) << std::hex << counts;
    }
}

TEST_F(SequenceControl, ServiceCallsByTheFlagsInTheirOrder) {
    struct Case {
        u32 flags;
        std::vector<u32> routines;
        u32 flags_after;
    };
    const Case cases[] = {
        {0x0F1, {k_tick_entry, k_fade, k_fade, k_tempo, k_tempo}, 0x0F1},
        {0x0F0, {}, 0x0F0},                        // not playing: none of the five
        {0x014, {k_rewind}, 0},                    // fade and stop, not playing: the stop only
        {0x00A, {k_release, k_status_set}, 0x00A}, // the flags word left as it was
        {0x00F, {k_tick_entry, k_release, k_status_set, k_rewind}, 0},
    };
    stand_in_served();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const Snapshot s = both(k_service, [&] {
            seq_tables(3, 2, 0x4u);
            psx_write_word(seq_record(2, 1) + R_FLAGS_WORD, c.flags);
        });
        std::vector<ServiceCall> want{{k_voice_update, 0x00100400u, 0x00100500u, 0}};
        for (const u32 r : c.routines) want.push_back({r, 2, 1, c.flags});
        EXPECT_EQ(seq_calls(s), want);
        EXPECT_EQ(word(s, seq_record(2, 1) + R_FLAGS_WORD), c.flags_after);
        EXPECT_EQ(word(s, k_busy), 0u);
    }
}

TEST_F(SequenceControl, ServiceSeesWhatACalledRoutineChanged) {
    stand_in_served();
    // The tick ends the sequence and asks for a stop: no fade follows, the stop runs.
    stand_in(k_tick_entry, [](CPUState& c) {
        seq_log(k_tick_entry, c);
        psx_write_word(seq_record(0, 0) + R_FLAGS_WORD, 0x004);
    });
    // The stop of record 0 moves access 0's array: the flags zeroed after it and record 1 are
    // then the new array's.
    stand_in(k_rewind, [](CPUState& c) {
        seq_log(k_rewind, c);
        psx_write_word(k_seq_table, seq_record(5, 0));
    });
    const Snapshot s = both(k_service, [&] {
        seq_tables(1, 2, 1);
        psx_write_word(seq_record(0, 0) + R_FLAGS_WORD, 0x031);
        psx_write_word(seq_record(0, 1) + R_FLAGS_WORD, 0x008);
        psx_write_word(seq_record(5, 0) + R_FLAGS_WORD, 0x0FF);
        psx_write_word(seq_record(5, 1) + R_FLAGS_WORD, 0x002);
    });
    EXPECT_EQ(s.calls, (std::vector<u32>{k_voice_update, k_tick_entry, k_rewind, k_release}));
    EXPECT_EQ(word(s, seq_record(0, 0) + R_FLAGS_WORD), 0x004u);
    EXPECT_EQ(word(s, seq_record(5, 0) + R_FLAGS_WORD), 0u) << "zeroed through the table read again";
    EXPECT_EQ(word(s, seq_record(0, 1) + R_FLAGS_WORD), 0x008u);
}

// ---- Play control ----

TEST_F(SequenceControl, ReleaseWithoutVoicesClearsStatusAndItsBit) {
    // The voice release beneath runs as it is: no voice in the count byte, nothing released.
    const Snapshot s = both(k_release, [&] {
        seq_tables(3, 2, 0);
        psx_write_byte(seq_record(2, 1) + 0x14, 1);
        psx_write_word(seq_record(2, 1) + R_FLAGS_WORD, 0x00F);
        cpu.gpr[4] = 0x12340002u;
        cpu.gpr[5] = 0x56780001u;
    });
    EXPECT_EQ(seq_byte(s, seq_record(2, 1) + 0x14), 0u);
    EXPECT_EQ(word(s, seq_record(2, 1) + R_FLAGS_WORD), 0x00Du) << "bit 0 left as it was";
    expect_service_saved(s);

    stand_in(k_seq_voice_release, [](CPUState& c) { seq_log(k_seq_voice_release, c); });
    const Snapshot id = both(k_release, [&] {
        seq_tables(3, 2, 0);
        cpu.gpr[4] = 0x00000002u;
        cpu.gpr[5] = 0x00000081u;
    });
    ASSERT_EQ(seq_calls(id).size(), 1u);
    EXPECT_EQ(seq_calls(id)[0].a0, 0xFFFF8102u) << "the packed id as a signed half-word";
}

TEST_F(SequenceControl, StatusSetTouchesOnlyStatusAndItsBit) {
    const Snapshot s = both(k_status_set, [&] {
        seq_tables(3, 2, 0);
        psx_write_word(seq_record(2, 1) + 0x00, 0x80120010u);
        psx_write_word(seq_record(2, 1) + R_FLAGS_WORD, 0x40E);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 1;
    });
    EXPECT_EQ(seq_byte(s, seq_record(2, 1) + 0x14), 1u);
    EXPECT_EQ(word(s, seq_record(2, 1) + R_FLAGS_WORD), 0x406u);
    EXPECT_EQ(word(s, seq_record(2, 1) + 0x00), 0x80120010u);
    EXPECT_EQ(word(s, seq_record(2, 0) + R_FLAGS_WORD), 0u);
}

TEST_F(SequenceControl, StopAndRewindResetsTheRecord) {
    const u32 rec = seq_record(2, 1);
    stand_in(k_seq_voice_release, [rec](CPUState& c) {
        seq_log(k_seq_voice_release, c);
        psx_write_word(k_seq_log + 4 + 12, psx_read_word(rec + R_FLAGS_WORD));  // the record's flags then
    });
    const Snapshot s = both(k_rewind, [&] {
        seq_tables(3, 2, 0);
        for (u32 f = 0; f < 176; f += 4) psx_write_word(rec + f, 0xA5A5A5A5u);
        psx_write_word(rec + 0x04, 0x80120000u);
        psx_write_word(rec + 0x84, 0x1234u);
        psx_write_word(rec + 0x8C, 0x78u);
        psx_write_half(rec + 0x56, 0x2Du);
        psx_write_word(rec + R_FLAGS_WORD, 0x40Fu | 0x70u);
        psx_write_word(rec + 0xA8, 9);
        psx_write_word(rec + 0xAC, 0x99);
        psx_write_word(k_flag_half, 0xBEEF5555u);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 1;
    });
    ASSERT_EQ(seq_calls(s).size(), 1u);
    EXPECT_EQ(seq_calls(s)[0].a0, 0x0102u);
    EXPECT_EQ(seq_calls(s)[0].flags, 0x074u) << "bits 0, 1, 3 and 10 cleared and bit 2 set before the release";
    EXPECT_EQ(word(s, k_flag_half), 0xBEEF0000u);
    EXPECT_EQ(word(s, rec + R_FLAGS_WORD), 0x074u);
    EXPECT_EQ(word(s, rec + 0x00), 0x80120000u);
    EXPECT_EQ(word(s, rec + 0x08), 0x80120000u);
    EXPECT_EQ(word(s, rec + 0x88), 0u);
    EXPECT_EQ(word(s, rec + 0x90), 0x1234u);
    EXPECT_EQ(word(s, rec + 0x94), 0x78u);
    EXPECT_EQ(seq_half(s, rec + 0x54), 0x2Du);
    EXPECT_EQ(seq_byte(s, rec + 0x14), 0u);
    for (u32 b = 0x15; b <= 0x21; ++b) EXPECT_EQ(seq_byte(s, rec + b), b == 0x20 ? 0xA5u : 0u) << std::hex << b;
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(seq_byte(s, rec + 0x37 + i), i);
        EXPECT_EQ(seq_byte(s, rec + 0x27 + i), 0x40u);
        EXPECT_EQ(seq_half(s, rec + 0x60 + 2 * i), 0x7Fu);
    }
    EXPECT_EQ(seq_half(s, rec + 0x5C), 0x7Fu);
    EXPECT_EQ(seq_half(s, rec + 0x5E), 0x7Fu);
    EXPECT_EQ(word(s, rec + 0xA8), 9u) << "the ramp fields kept";
    EXPECT_EQ(word(s, rec + 0xAC), 0x99u);
    EXPECT_EQ(word(s, rec + 0x80), 0xA5A5A5A5u) << "nothing past the tables";
    EXPECT_EQ(word(s, seq_record(2, 0) + R_FLAGS_WORD), 0u);
    expect_service_saved(s);
}

// ---- Volume get ----

TEST_F(SequenceControl, VolumeGetCopiesThePair) {
    const Snapshot s = both(k_volume_get, [&] {
        seq_tables(3, 2, 0);
        psx_write_half(seq_record(2, 1) + 0x58, 0x0064u);
        psx_write_half(seq_record(2, 1) + 0x5A, 0x8032u);
        cpu.gpr[4] = 0x00010102u;
        cpu.gpr[5] = 0x80100000u;
        cpu.gpr[6] = 0x80100006u;
    });
    EXPECT_EQ(seq_half(s, 0x80100000u), 0x0064u);
    EXPECT_EQ(seq_half(s, 0x80100006u), 0x8032u);
    EXPECT_EQ(seq_half(s, k_id_word), 0x0102u);
    EXPECT_EQ(s.cpu.gpr[2], 0x0102u);

    // An id with bit 15 set: the result sign-extended, the sub-sequence 0x81.
    const Snapshot neg = both(k_volume_get, [&] {
        psx_write_word(k_seq_table + 4, seq_record(1, 0));
        psx_write_half(seq_record(1, 0x81) + 0x58, 7);
        cpu.gpr[4] = 0x00008101u;
        cpu.gpr[5] = 0x80100000u;
        cpu.gpr[6] = 0x80100002u;
    });
    EXPECT_EQ(neg.cpu.gpr[2], 0xFFFF8101u);
    EXPECT_EQ(seq_half(neg, 0x80100000u), 7u);
}

// ---- Volume fade step ----

// Record (2, 1) with a fade of `total` over `steps`, `done` steps and `applied` behind it.
struct FadeState {
    s32 total, steps, done, applied;
    u32 left, right, flags;
};

class SequenceFade : public SequenceControl {
protected:
    void SetUp() override {
        SequenceControl::SetUp();
        // The volume set stood in: logs its arguments, stores the pair as the set does.
        stand_in(k_volume_set, [](CPUState& c) {
            seq_log(k_volume_set, c);
            psx_write_word(k_seq_log + 4 + 16 * (psx_read_word(k_seq_log) - 1) + 12, c.gpr[7]);
            const u32 rec = seq_record(c.gpr[4] & 0xFF, (c.gpr[4] & 0xFF00) >> 8);
            psx_write_half(rec + 0x58, static_cast<u16>(std::min<u32>(c.gpr[5] & 0xFFFF, 127)));
            psx_write_half(rec + 0x5A, static_cast<u16>(std::min<u32>(c.gpr[6] & 0xFFFF, 127)));
            c.gpr[2] = c.gpr[4];
        });
    }
    Snapshot fade(const FadeState& f) {
        return both(k_fade, [&] {
            seq_tables(3, 2, 0);
            const u32 rec = seq_record(2, 1);
            psx_write_half(rec + 0x48, static_cast<u16>(f.total));
            psx_write_half(rec + 0x4A, static_cast<u16>(f.applied));
            psx_write_word(rec + 0x9C, static_cast<u32>(f.steps));
            psx_write_word(rec + 0xA0, static_cast<u32>(f.done));
            psx_write_half(rec + 0x58, static_cast<u16>(f.left));
            psx_write_half(rec + 0x5A, static_cast<u16>(f.right));
            psx_write_word(rec + 0x5C, 0xEEEEEEEEu);
            psx_write_word(rec + R_FLAGS_WORD, f.flags);
            cpu.gpr[4] = 0xFFFF0002u;  // only the low 16 bits count
            cpu.gpr[5] = 0x00070001u;
        });
    }
    static u32 fade_field(const Snapshot& s, u32 f) { return seq_half(s, seq_record(2, 1) + f); }
};

TEST_F(SequenceFade, StepsSpreadTheChangeAndEndPastTheLastStep) {
    struct Case {
        FadeState before;
        u32 left, right, applied, flags;
        bool set;
    };
    const Case cases[] = {
        // 40 over 4 steps from 60/60: 10 a step, then the fifth call ends the fade.
        {{40, 4, 0, 0, 60, 60, 0x11}, 70, 70, 10, 0x11, true},
        {{40, 4, 1, 10, 70, 70, 0x11}, 80, 80, 20, 0x11, true},
        {{40, 4, 3, 30, 90, 90, 0x11}, 100, 100, 40, 0x11, true},
        {{40, 4, 4, 40, 100, 100, 0x11}, 100, 100, 40, 0x01, false},
        // -10 over 3: targets -3, -6, -10 (toward zero), so -3, -3, -4.
        {{-10, 3, 0, 0, 50, 40, 0x10}, 47, 37, 0xFFFD, 0x10, true},
        {{-10, 3, 1, -3, 47, 37, 0x10}, 44, 34, 0xFFFA, 0x10, true},
        {{-10, 3, 2, -6, 44, 34, 0x10}, 40, 30, 0xFFF6, 0x10, true},
        // 1 over 4: the first steps apply nothing and call no set.
        {{1, 4, 0, 0, 60, 60, 0x10}, 60, 60, 0, 0x10, false},
        {{1, 4, 3, 0, 60, 60, 0x10}, 61, 61, 1, 0x10, true},
        // Clamps: both at 127 or both at 0 end the fade; one side does not.
        {{40, 4, 0, 0, 120, 120, 0x10}, 127, 127, 10, 0x00, true},
        {{40, 4, 0, 0, 120, 110, 0x10}, 127, 120, 10, 0x10, true},
        {{-40, 4, 0, 0, 5, 5, 0x10}, 0, 0, 0xFFF6, 0x00, true},
        {{-8, 4, 0, 0, 0, 3, 0x10}, 0, 1, 0xFFFE, 0x10, true},
        // Bit 0x20 past the end: counted and refreshed, the volume kept, bit 0x10 cleared again.
        {{40, 4, 6, 40, 100, 100, 0x30}, 100, 100, 40, 0x20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.total << " step " << c.before.done + 1);
        const Snapshot s = fade(c.before);
        EXPECT_EQ(fade_field(s, 0x58), c.left);
        EXPECT_EQ(fade_field(s, 0x5A), c.right);
        EXPECT_EQ(fade_field(s, 0x5C), c.left) << "the copy refreshed";
        EXPECT_EQ(fade_field(s, 0x5E), c.right);
        EXPECT_EQ(fade_field(s, 0x4A), c.applied);
        EXPECT_EQ(word(s, seq_record(2, 1) + 0xA0), static_cast<u32>(c.before.done + 1));
        EXPECT_EQ(word(s, seq_record(2, 1) + R_FLAGS_WORD), c.flags);
        std::vector<ServiceCall> want;
        if (c.set) want.push_back({k_volume_set, 0x0102u, c.left, 1u});
        const std::vector<ServiceCall> got = seq_calls(s);
        ASSERT_EQ(got.size(), want.size());
        if (c.set) {
            EXPECT_EQ(got[0].a0, 0x0102u) << "the record identifier";
            EXPECT_EQ(got[0].a1, c.left);
            EXPECT_EQ(got[0].flags, 1u) << "a3";
        }
        EXPECT_EQ(s.cpu.gpr[2], 0x0102u) << "the last volume get's v0";
        expect_service_saved(s);
    }
}

// ---- Tempo ramp ----

struct TempoState {
    s32 count;
    s16 rate, resolution;
    u32 tempo, target, service_rate, flags;
};

class SequenceTempo : public SequenceControl {
protected:
    // The interpreter stops at the divide check's break word that a service rate of 0 reaches,
    // which the generated code passes: that case runs generated only.
    Snapshot ramp(const TempoState& t) {
        const auto setup = [&] {
            seq_tables(3, 2, 0);
            const u32 rec = seq_record(2, 1);
            psx_write_half(rec + 0x4E, static_cast<u16>(t.rate));
            psx_write_half(rec + 0x50, static_cast<u16>(t.resolution));
            psx_write_half(rec + 0x54, 0x1234);
            psx_write_word(rec + 0x94, t.tempo);
            psx_write_word(rec + 0xA8, static_cast<u32>(t.count));
            psx_write_word(rec + 0xAC, t.target);
            psx_write_word(rec + R_FLAGS_WORD, t.flags);
            psx_write_word(k_service_rate, t.service_rate);
            cpu.gpr[4] = 0x00010002u;
            cpu.gpr[5] = 0xABCD0001u;
        };
        if (t.service_rate != 0) return both(k_tempo, setup);
        fresh(setup);
        return run(true, k_tempo);
    }
    static u32 tempo_word(const Snapshot& s, u32 f) { return word(s, seq_record(2, 1) + f); }
};

TEST_F(SequenceTempo, RampStepsTheTempoAndDerivesTheStep) {
    struct Case {
        TempoState before;
        u32 tempo, step, flags;
    };
    // Resolution 48 at 60 calls a second: step = 10 * 48 * tempo / 3600.
    const Case cases[] = {
        {{0, 3, 48, 120, 130, 60, 0xC1}, 120, 0x1234, 0x01},          // count 0: ended, nothing else
        {{8, 3, 48, 120, 130, 60, 0x41}, 120, 0x1234, 0x41},          // 7 mod 3: no step
        {{7, 3, 48, 120, 130, 60, 0x41}, 121, 16, 0x41},              // 6 mod 3: one unit up
        {{7, 3, 48, 140, 130, 60, 0x41}, 139, 18, 0x41},              // one unit down
        {{1, 2, 48, 120, 130, 60, 0xC1}, 121, 16, 0x01},              // count reaches 0: ended
        {{4, 3, 48, 129, 130, 60, 0x81}, 130, 17, 0x01},              // 3 mod 3: reaches the target
        {{5, -5, 48, 103, 100, 60, 0x41}, 100, 13, 0x01},             // below the target: held at it
        {{5, -5, 48, 3, 1, 60, 0x41}, 0xFFFFFFFEu, 0x3456, 0x41},     // wraps, unsigned: no clamp
        {{5, -5, 48, 90, 100, 60, 0x41}, 95, 12, 0x41},
        {{5, -5, 48, 98, 100, 60, 0x41}, 100, 13, 0x01},              // above the target: held at it
        {{5, 0, 48, 90, 100, 60, 0x41}, 90, 12, 0x41},                // rate 0: never moves
        {{5, -1, 48, 90, 100, 0, 0x41}, 91, 1, 0x41},                 // service rate 0: q all ones
        {{5, -1, 1, 10, 100, 60, 0x41}, 11, 1, 0x41},                 // q 0
        {{5, -1, 0x7FFF, 0x102, 0x200, 1, 0x41}, 0x103, 1, 0x41},     // q 0x15952A: low half negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.before.count << " rate " << c.before.rate << " tempo "
                                        << c.before.tempo);
        const Snapshot s = ramp(c.before);
        EXPECT_EQ(tempo_word(s, 0x94), c.tempo);
        EXPECT_EQ(seq_half(s, seq_record(2, 1) + 0x54), c.step);
        EXPECT_EQ(tempo_word(s, R_FLAGS_WORD), c.flags);
        EXPECT_EQ(tempo_word(s, 0xA8), static_cast<u32>(c.before.count - 1));
        EXPECT_EQ(tempo_word(s, 0xAC), c.before.target);
        expect_service_saved(s);
        EXPECT_EQ(s.cpu.gpr[31], k_return);
    }
}

}  // namespace

}  // namespace game_sequence_control_test
