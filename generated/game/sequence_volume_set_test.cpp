// The sequence volume set, generated and interpreted from one fixture: a sequence record, a
// loaded sound bank behind the real program selection, and voices whose staged output volumes
// the set computes anew.
#include <gtest/gtest.h>

#include <functional>

#include "generated/game/test/game_test_util.h"

namespace game_sequence_volume_set_test {

namespace {

using game_test::Snapshot;

// The guest function under test, called with the packed id in register 4, the left volume in 5 and
// the right in 6.
constexpr u32 k_volume_set = 0x8002E3F8u;
// Each table has its own stride in the fixture: 4 bytes per access in the sequence table, 56 per
// voice record, 16 per staging entry and 1 per update byte. The exclusion word holds one bit per
// voice, bit 0 for voice 0.
constexpr u32 k_seq_table = 0x800CB5A8u, k_voice_count = 0x800CC22Cu, k_excluded = 0x8003199Cu;
constexpr u32 k_voices = 0x800CBB1Cu, k_staging = 0x800CB940u, k_update = 0x800CBAC4u;
constexpr u32 k_mode = 0x800CC144u;
// The bank words the program selection sets, and its slot tables.
constexpr u32 k_bank_header = 0x800CC214u, k_bank_tones = 0x800CC218u, k_bank_programs = 0x800CC220u;
// A program number must be below the limit: the fixture sets 8, so program 3 is selected and
// program 8 is rejected.
constexpr u32 k_slot_state = 0x800CC178u, k_program_limit = 0x800CC224u;
constexpr u32 k_slot_headers = 0x800CC084u, k_slot_tones = 0x800CC0C4u, k_slot_programs = 0x800CC104u;
// Access 2, sub-sequence 1 (packed id 0x0102) and bank slots 1 and 2.
constexpr u32 k_records = 0x80110000u, k_record = k_records + 176u;
// The low byte is the access and the high byte the sub-sequence, so 0x0102 leads to table entry 2
// and, at 176 bytes a record, to the second record there.
constexpr u32 k_id = 0x0102u;
// Slot 1 lies at 0x80124000 and slot 2 at 0x80128000, each with its program rows at +0x1000 and
// its tone rows at +0x2000.
constexpr u32 volset_bank(u32 slot) { return 0x80120000u + 0x4000u * slot; }
constexpr u32 k_program = 3, k_tone = 2;

// What a case changes from full scale: every volume 127, every pan 64, mode 0.
struct VolsetVoice {
    // Pan 64 is the centre that costs neither side anything: the left share is (127 - 64) / 63 =
    // 1, and the right is only cut below 64. One case fills this struct by position, so the field
    // order matters.
    u32 note = 127, channel_volume = 127, master = 127, program_volume = 127, tone_volume = 127;
    u32 tone_pan = 64, program_pan = 64, voice_pan = 64, mode = 0;
};

class SequenceVolumeSet : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // The record, two loaded bank slots, `count` voices of sequence 0x0102 on slot 1 with the
    // values of `v`, and every staged volume and update byte marked.
    static void volset_fixture(const VolsetVoice& v, u32 count) {
        psx_write_word(k_seq_table + 8, k_records);
        psx_write_byte(k_record + 0x26, 1);
        for (u32 ch = 0; ch < 16; ++ch) psx_write_half(k_record + 0x60 + 2 * ch, 127);
        // Only channel 5, the one the voices name at +0x0C, takes the case's volume; a lookup of
        // another channel would read 127 and miss the expected result.
        psx_write_half(k_record + 0x60 + 2 * 5, static_cast<u16>(v.channel_volume));
        psx_write_half(k_program_limit, 8);
        for (u32 slot = 1; slot <= 2; ++slot) {
            const u32 bank = volset_bank(slot);
            psx_write_byte(k_slot_state + slot, 1);
            psx_write_word(k_slot_headers + 4 * slot, bank);
            psx_write_word(k_slot_programs + 4 * slot, bank + 0x1000);
            psx_write_word(k_slot_tones + 4 * slot, bank + 0x2000);
            // Slot 2 gets a master volume of 1, so a voice computed from the wrong bank would come
            // out far too quiet.
            psx_write_byte(bank + 0x18, static_cast<u8>(slot == 1 ? v.master : 1));
            // Program rows are 16 bytes and tone rows 32, with 16 tones to a program: program 3,
            // tone 2 is tone row 50, at bank + 0x2640.
            const u32 program = bank + 0x1000 + 16 * k_program, tone = bank + 0x2000 + 32 * (16 * k_program + k_tone);
            psx_write_byte(program + 1, static_cast<u8>(v.program_volume));
            psx_write_byte(program + 4, static_cast<u8>(v.program_pan));
            psx_write_byte(tone + 2, static_cast<u8>(v.tone_volume));
            psx_write_byte(tone + 3, static_cast<u8>(v.tone_pan));
        }
        psx_write_half(k_mode, static_cast<u16>(v.mode));
        psx_write_byte(k_voice_count, static_cast<u8>(count));
        // All 24 voices are filled whatever the count, so a run past the count would find matching
        // voices and disturb their marks.
        for (u32 n = 0; n < 24; ++n) {
            const u32 voice = k_voices + 56 * n;
            psx_write_half(voice + 0x08, static_cast<u16>(v.note));
            psx_write_byte(voice + 0x0A, static_cast<u8>(v.voice_pan));
            psx_write_half(voice + 0x0C, 5);
            psx_write_half(voice + 0x10, k_id);
            psx_write_half(voice + 0x12, k_program);
            psx_write_half(voice + 0x14, k_program);
            psx_write_half(voice + 0x16, k_tone);
            psx_write_half(voice + 0x18, 1);
            for (u32 w = 0; w < 16; w += 4) psx_write_word(k_staging + 16 * n + w, 0xAAAAAAAAu);
            // 0x40 is a bit the set must keep: an updated voice reads 0x43, with bits 0 and 1
            // added, and an untouched one still reads 0x40.
            psx_write_byte(k_update + n, 0x40);
        }
    }
    // Snapshots are read by aligned word, so the wanted half is shifted down: an address ending in
    // 2 takes the upper 16 bits, as the guest is little-endian.
    static u32 volset_half(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 2)) & 0xFFFFu; }
    static u32 volset_byte(const Snapshot& s, u32 a) { return word(s, a & ~3u) >> (8 * (a & 3)) & 0xFFu; }
    Snapshot volset_run(const std::function<void()>& setup, u32 left = 127, u32 right = 127) {
        // The arguments are written after the setup, so nothing the setup does can replace them.
        return both(k_volume_set, [&] {
            setup();
            cpu.gpr[4] = 0x7F000000u | k_id;  // only the low 16 bits name the sequence
            cpu.gpr[5] = left;
            cpu.gpr[6] = right;
        });
    }
    // By the MIPS calling convention registers 16 to 23, 29 and 30 must survive the call; the
    // first group and 30 are expected to hold a pattern of their own number. Register 2 returns
    // the sequence id, without the upper bits passed in.
    static void volset_saved(const Snapshot& s) {
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(s.cpu.gpr[r], 0x00100000u + 0x100u * r) << "register " << r;
        EXPECT_EQ(s.cpu.gpr[30], 0x00101E00u);
        EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(s.cpu.gpr[2], k_id);
    }
};

TEST_F(SequenceVolumeSet, OutputVolumesFromEveryFactorAndPan) {
    struct Case {
        const char* what;
        VolsetVoice voice;
        u32 left, right, left_out, right_out;
    };
    // The expected values fit a linear product from 16383 that is then squared and divided by
    // 16383, truncating at each step. Left 64 gives 16383 * 64 / 127 = 8256, then 8256 * 8256 /
    // 16383 = 4160. Pans scale before the squaring: program pan 32 leaves the right 16383 * 32 /
    // 63 = 8321, hence 4226, and voice pan 100 leaves the left 16383 * 27 / 63 = 7021, hence 3008.
    const Case cases[] = {
        {"full scale", {}, 127, 127, 16383, 16383},
        {"left 64", {}, 64, 127, 4160, 16383},
        {"note 100", {.note = 100}, 127, 127, 10157, 10157},
        {"tone pan 0", {.tone_pan = 0}, 127, 127, 16383, 0},
        {"tone pan 127", {.tone_pan = 127}, 127, 127, 0, 16383},
        {"mode 1 takes the louder side", {.tone_pan = 0, .mode = 1}, 127, 127, 16383, 16383},
        {"program and voice pans", {.program_pan = 32, .voice_pan = 100}, 127, 127, 3008, 4226},
        {"every factor", {77, 110, 100, 90, 80, 20, 90, 10, 0}, 50, 120, 29, 1},
        {"left 200 clamps, right 50", {}, 200, 50, 16383, 2539},
        // Values beyond 0-127 still take every division exact, truncated toward zero.
        {"note and channel 10834: the product's division by 127", {.note = 10834, .channel_volume = 10834}, 127, 127,
         36725, 36725},
        {"note -26479, bank volumes 255: the unsigned division by 16129",
         {.note = 0x9891, .master = 255, .program_volume = 255, .tone_volume = 255}, 127, 127, 65528, 65528},
        {"tone pan 128: the unsigned division by 63", {.note = 1, .tone_pan = 128}, 5, 127, 16907, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot s = volset_run([&] { volset_fixture(c.voice, 1); }, c.left, c.right);
        EXPECT_EQ(volset_half(s, k_staging), c.left_out);
        EXPECT_EQ(volset_half(s, k_staging + 2), c.right_out);
        EXPECT_EQ(volset_half(s, k_staging + 4), 0xAAAAu) << "the rest of the entry kept";
        EXPECT_EQ(volset_byte(s, k_update), 0x43u);
        EXPECT_EQ(volset_half(s, k_staging + 16), 0xAAAAu) << "beyond the voice count";
        EXPECT_EQ(word(s, k_bank_header), volset_bank(1));
        volset_saved(s);
    }
}

TEST_F(SequenceVolumeSet, StoresThePairClampedTo127) {
    // Each row is left and right in, then left and right stored. 0xFFFF becomes 127, not 0, so the
    // half-word is compared as unsigned.
    const u32 pairs[][4] = {{200, 50, 127, 50}, {0xFFFF, 126, 127, 126}, {127, 0x80, 127, 127}, {0, 3, 0, 3}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p[0] << "/" << p[1]);
        const Snapshot s = volset_run([&] { volset_fixture({}, 0); }, 0xABCD0000u | p[0], p[1]);
        EXPECT_EQ(volset_half(s, k_record + 0x58), p[2]);
        EXPECT_EQ(volset_half(s, k_record + 0x5A), p[3]);
        EXPECT_EQ(volset_half(s, k_staging), 0xAAAAu) << "a voice count of 0 touches no voice";
        EXPECT_EQ(volset_byte(s, k_update), 0x40u);
        EXPECT_EQ(word(s, k_bank_header), 0u) << "no selection";
        volset_saved(s);
    }
}

TEST_F(SequenceVolumeSet, SkipsExcludedForeignAndOtherSlotVoices) {
    // Voice 0 excluded, 1 of another sequence, 2 on slot 2 while the record plays slot 1, 3 a
    // program the selection rejects (updated from the bank chosen before), 4 updated, 5 past the
    // count. Only voices 3 and 4 change, and the bank words point at slot 1.
    const Snapshot s = volset_run([&] {
        volset_fixture({.note = 100}, 5);
        // Voices 0 to 2 each fail one test and match in all else, so each skip is checked alone.
        psx_write_word(k_excluded, 1u << 0);
        psx_write_half(k_voices + 56 * 1 + 0x10, 0x0002);
        psx_write_half(k_voices + 56 * 2 + 0x18, 2);
        // Only +0x12 changes; +0x14 still names program 3.
        psx_write_half(k_voices + 56 * 3 + 0x12, 8);
        psx_write_word(k_bank_header, volset_bank(1));
        psx_write_word(k_bank_programs, volset_bank(1) + 0x1000);
        // Tone rows of one program take 512 bytes, so a base moved back by 5 * 512 puts program
        // 8's rows where program 3's are, and voice 3 reaches 10157 too.
        psx_write_word(k_bank_tones, volset_bank(1) + 0x2000 - 32 * 16 * 5);  // program 8's row is 3's
    });
    for (u32 v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        const bool updated = v == 3 || v == 4;
        EXPECT_EQ(volset_half(s, k_staging + 16 * v), updated ? 10157u : 0xAAAAu);
        EXPECT_EQ(volset_half(s, k_staging + 16 * v + 2), updated ? 10157u : 0xAAAAu);
        EXPECT_EQ(volset_byte(s, k_update + v), updated ? 0x43u : 0x40u);
    }
    EXPECT_EQ(word(s, k_bank_header), volset_bank(1));
    // The base was set up shifted, so its normal value here shows that voice 4's selection rewrote
    // it after voice 3 had used the old one.
    EXPECT_EQ(word(s, k_bank_tones), volset_bank(1) + 0x2000);
    volset_saved(s);
}

TEST_F(SequenceVolumeSet, PackedIdNamesTheRecordAndSignExtendsTheResult) {
    // Access 1, sub-sequence 0x81: a voice owned by 0xFFFF8101 (as the owner half-word reads).
    const u32 record = 0x80118000u + 176u * 0x81u;
    const Snapshot s = both(k_volume_set, [&] {
        volset_fixture({}, 1);
        psx_write_word(k_seq_table + 4, 0x80118000u);
        psx_write_byte(record + 0x26, 1);
        for (u32 ch = 0; ch < 16; ++ch) psx_write_half(record + 0x60 + 2 * ch, 127);
        // The owner is changed after the fixture has assigned 0x0102, otherwise the voice would
        // not match and stay marked.
        psx_write_half(k_voices + 0x10, 0x8101);
        cpu.gpr[4] = 0x00008101u;
        cpu.gpr[5] = 64;
        cpu.gpr[6] = 127;
    });
    EXPECT_EQ(volset_half(s, record + 0x58), 64u);
    EXPECT_EQ(volset_half(s, k_record + 0x58), 0u) << "record (2, 1) untouched";
    EXPECT_EQ(volset_half(s, k_staging), 4160u);
    EXPECT_EQ(volset_half(s, k_staging + 2), 16383u);
    EXPECT_EQ(s.cpu.gpr[2], 0xFFFF8101u);
}

TEST_F(SequenceVolumeSet, FadeStepRestagesTheVoicesThroughTheSet) {
    // The fade's first step of 40 over 4 from 60/60 sets 70/70: the voice follows at once.
    const Snapshot s = both(0x8002D118u, [&] {
        volset_fixture({}, 1);
        // Both counts lie one above the indices used, access 2 and sub-sequence 1.
        psx_write_half(0x800CB510u, 3);  // access numbers
        psx_write_half(0x800CB50Cu, 2);  // sub-sequences
        psx_write_half(k_record + 0x48, 40);
        psx_write_word(k_record + 0x9C, 4);
        psx_write_half(k_record + 0x58, 60);
        psx_write_half(k_record + 0x5A, 60);
        psx_write_word(k_record + 0x98, 0x11);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 1;
    });
    EXPECT_EQ(volset_half(s, k_record + 0x58), 70u);
    EXPECT_EQ(volset_half(s, k_record + 0x5A), 70u);
    // 40 / 4 adds 10 to 60; then 16383 * 70 / 127 = 9030, and 9030 * 9030 / 16383 = 4977. The
    // staged value shows that the step went through the set and did not just store 70 in the
    // record.
    EXPECT_EQ(volset_half(s, k_staging), 4977u);
    EXPECT_EQ(volset_half(s, k_staging + 2), 4977u);
    EXPECT_EQ(volset_byte(s, k_update), 0x43u);
    EXPECT_EQ(word(s, k_bank_header), volset_bank(1));
}

}  // namespace

}  // namespace game_sequence_volume_set_test
