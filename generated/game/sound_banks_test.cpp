// The sound library's sound-bank busy state and header open, the voice release, the program
// selection and the sound system initialisation, generated and interpreted from one fixture; the
// initialisation also on the machine's SPU with the library's routines beneath it as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/game/test/spu_log_fixture.h"

namespace game_sound_banks_test {

namespace {

using game_test::Snapshot;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;

constexpr u32 k_busy_set = 0x8002AB60u, k_busy_get = 0x8002AB88u, k_busy = 0x80031970u;
constexpr u32 k_open = 0x8002AC70u, k_open_word = 0x8002AD84u;
constexpr u32 k_release = 0x8002D898u, k_select = 0x8002DC48u, k_init = 0x8002C000u;
// The slot tables.
constexpr u32 k_headers = 0x800CC084u, k_tones = 0x800CC0C4u, k_programs = 0x800CC104u;
// One byte for each of 16 slots: 0 is free, 1 is claimed, and 2 is what a successful header open
// leaves. The tables around it hold one word per slot, so slot 5 has its size at k_sizes + 20 and
// its area at k_areas + 20.
constexpr u32 k_states = 0x800CC178u, k_open_count = 0x800CC18Cu, k_cleared = 0x800CC190u;
constexpr u32 k_sizes = 0x800CC194u, k_areas = 0x800CC1D4u, k_limit = 0x800CC224u;
// The voice manager's words.
constexpr u32 k_voices = 0x800CBB1Cu, k_voice_arg = 0x800CC174u, k_count = 0x800CC22Cu;
// Two halfwords each, 4 bytes apart: bits 0-15 of the first stand for voices 0-15, bits 0-7 of the
// second for voices 16-23. Voice 20 is therefore bit 4 at +4.
constexpr u32 k_keyoff = 0x800CC064u, k_keyon = 0x800CC06Cu;
constexpr u32 k_sel_slot = 0x800CC15Du, k_sel_prog = 0x800CC162u, k_sel_byte = 0x800CC163u;
constexpr u32 k_sel_header = 0x800CC214u, k_sel_tones = 0x800CC218u, k_sel_programs = 0x800CC220u;
constexpr u32 k_header = 0x80100000u, k_callback = 0x80120000u;
constexpr u32 k_tick = 0x80029C84u;

constexpr u32 bank_voice(u32 v) { return k_voices + 56 * v; }

class SoundBanks : public game_test::SpuLogTest {
protected:
    static u16 half_at(const Snapshot& s, u32 a) { return half(s, a); }
};

// The setter stores 0 for an argument of exactly 1 and 1 for the other values tried, and returns 1
// either way. A stored 1 therefore means idle, which is why the open tests preset it.
TEST_F(SoundBanks, BusyStateIsStoredInverted) {
    struct Case {
        u32 a0, stored, read;
    };
    for (const Case c : {Case{1, 0, 1}, Case{0, 1, 0}, Case{2, 1, 0}, Case{0xFFFFFFFFu, 1, 0}}) {
        SCOPED_TRACE(c.a0);
        const Snapshot s = both(k_busy_set, [&] { cpu.gpr[4] = c.a0; });
        EXPECT_EQ(word(s, k_busy), c.stored);
        EXPECT_EQ(s.cpu.gpr[2], 1u);
        const Snapshot r = both(k_busy_get, [&] { psx_write_word(k_busy, c.stored); });
        EXPECT_EQ(r.cpu.gpr[2], c.read);
    }
    // A stored 2 tells a getter that asks "is it not 1" from one that asks "is it 0": only the
    // first answers 1 here.
    const Snapshot image_value = both(k_busy_get, [&] { psx_write_word(k_busy, 2); });
    EXPECT_EQ(image_value.cpu.gpr[2], 1u) << "2 reads busy";
}

// A sound-bank header in RAM: magic, version, P programs, waveforms 0..W of the given sizes (in
// the version's units); every second program record has tones.
struct BankHeader {
    u32 magic = 0x56414270u;
    s32 version = 5;
    u16 programs = 2;
    u8 top = 3;
    std::vector<u16> sizes{0x10, 0x20, 0x30, 0x08};
    // Number of 16-byte program records the header has room for, however many it uses. 128 needs
    // both a low magic byte of 0x70 and version 5 or later; magic 0x56414271 with version 5 still
    // gives 64.
    u32 limit() const { return (magic & 0xFF) == 0x70 && version >= 5 ? 128 : 64; }
    void write(u32 at) const {
        psx_write_word(at, magic);
        psx_write_word(at + 4, u32(version));
        psx_write_half(at + 0x12, programs);
        psx_write_byte(at + 0x16, top);
        // Even records get 3 tones and odd ones none, over the full limit and not just the
        // programs in use, because the open numbers the records with tones across the whole table.
        for (u32 k = 0; k < limit(); ++k) psx_write_byte(at + 0x20 + 16 * k, k % 2 ? 0 : 3);
        // The sizes follow the records and 512 bytes of tones per program. The defaults give 0x20
        // + 0x800 + 0x400 = 0xC20. A limit that disagreed with the open's would put them where it
        // does not look.
        const u32 z = at + 0x20 + 16 * limit() + 512 * programs;
        for (u32 k = 0; k < sizes.size(); ++k) psx_write_half(z + 2 * k, sizes[k]);
    }
};

class SoundBankOpen : public SoundBanks {
protected:
    u32 area_ = 0x2000;  // what the callback hands out
    std::vector<u32> seen_;
    void SetUp() override {
        SoundBanks::SetUp();
        stand_in(k_callback, [this](CPUState& c) {
            // Assigned, not appended, so the two runs of an open leave one set of arguments. An
            // open refused before the callback leaves the values of an earlier one here.
            seen_ = {c.gpr[4], c.gpr[5], c.gpr[6]};
            c.gpr[2] = area_;
        });
    }
    Snapshot open(const BankHeader& h, s32 slot, const std::function<void()>& more = {}) {
        return both(k_open, [&] {
            psx_write_word(k_busy, 1);
            h.write(k_header);
            cpu.gpr[4] = k_header;
            cpu.gpr[5] = u32(slot);
            cpu.gpr[6] = k_callback;
            cpu.gpr[7] = 0x77;
            // Runs last so that a test can override the defaults above, for example to mark slots
            // as taken or the library as busy.
            if (more) more();
        });
    }
};

TEST_F(SoundBankOpen, LimitsByMagicAndVersion) {
    struct Case {
        u32 magic;
        s32 version;
        s32 limit;
    };
    for (const Case c : {Case{0x56414270u, 5, 128}, Case{0x56414270u, 4, 64}, Case{0x56414271u, 5, 64},
                         Case{0x56414200u, 9, 64}}) {
        SCOPED_TRACE(c.magic);
        BankHeader h;
        h.magic = c.magic;
        h.version = c.version;
        const Snapshot s = open(h, -1);
        EXPECT_EQ(s.cpu.gpr[2], 0u) << "slot 0";
        EXPECT_EQ(s16(half_at(s, k_limit)), c.limit);
        EXPECT_EQ(word(s, k_programs), k_header + 0x20);
        // The tones begin right behind the record table: 0x820 bytes into the header for 128
        // records, 0x420 for 64.
        EXPECT_EQ(word(s, k_tones), k_header + 0x20 + 16 * u32(c.limit));
        EXPECT_EQ(byte(s, k_states), 2);
        EXPECT_EQ(half_at(s, k_open_count), 1);
        EXPECT_EQ(word(s, k_busy), 0u) << "left busy";
        // The running index of the records with tones.
        EXPECT_EQ(word(s, k_header + 0x20 + 8), 0u);
        // Word +8 of a record receives the number of records with tones before it, whether or not
        // it has tones itself: records 1 and 2 both get 1, and record 127 gets 64.
        EXPECT_EQ(word(s, k_header + 0x20 + 16 + 8), 1u);
        EXPECT_EQ(word(s, k_header + 0x20 + 32 + 8), 1u);
        EXPECT_EQ(word(s, k_header + 0x20 + 16 * (u32(c.limit) - 1) + 8), u32(c.limit) / 2);
    }
    BankHeader bad;
    // Only the second lowest byte changes, 0x42 to 0x43. The lowest byte merely helps to choose
    // the limit, but this one makes the open fail.
    bad.magic = 0x56414370u;
    const Snapshot s = open(bad, 3);
    EXPECT_EQ(s.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(byte(s, k_states + 3), 0) << "the slot released";
    EXPECT_EQ(half_at(s, k_open_count), 0);
    EXPECT_EQ(word(s, k_busy), 1u) << "idle again";
    // Slot 3's header word is stored before the magic is checked and is not taken back. Whether a
    // slot is in use can only be told from its state byte, not from this word.
    EXPECT_EQ(word(s, k_headers + 12), k_header) << "the header word stays";
}

TEST_F(SoundBankOpen, WaveformAddressesAreRunningSums) {
    BankHeader h;  // version 5: 8-byte units
    const Snapshot s = open(h, 5, [&] { psx_write_word(k_cleared, 0xDEAD); });
    EXPECT_EQ(s.cpu.gpr[2], 5u);
    const u32 sizes[] = {0x80, 0x100, 0x180, 0x40};
    // The callback gets the total rounded up to 64 bytes, the open's fourth argument and the slot.
    // The total here is 0x340, already a multiple of 64.
    EXPECT_EQ(seen_, (std::vector<u32>{(0x80 + 0x100 + 0x180 + 0x40 + 63) & ~63u, 0x77, 5}));
    u32 sum = 0;
    for (u32 k = 0; k < 4; ++k) {
        sum += sizes[k];
        // Waveforms 2n and 2n + 1 share record n. What is stored is the end of the waveform in
        // 8-byte units: waveform 0 gives (0x2000 + 0x80) >> 3 = 0x410, waveform 1 (0x2000 + 0x180)
        // >> 3 = 0x430.
        EXPECT_EQ(half_at(s, k_header + 0x20 + 16 * (k / 2) + (k % 2 ? 0x0E : 0x0C)), (area_ + sum) >> 3) << k;
    }
    EXPECT_EQ(word(s, k_sizes + 20), sum) << "unrounded";
    EXPECT_EQ(word(s, k_areas + 20), area_);
    EXPECT_EQ(word(s, k_cleared), 0u);
    EXPECT_EQ(byte(s, k_states + 5), 2);
    // Version 4: 4-byte units, and only waveform 0 with W = 0.
    BankHeader v4;
    v4.version = 4;
    // The top index is inclusive, so 0 still means one waveform. Its size of 0x10 counts 4 bytes a
    // unit in version 4 and gives 0x40 instead of 0x80.
    v4.top = 0;
    const Snapshot t = open(v4, -1);
    EXPECT_EQ(seen_[0], 64u) << "0x40 bytes, rounded to 64";
    EXPECT_EQ(half_at(t, k_header + 0x20 + 0x0C), (area_ + 0x40) >> 3);
    EXPECT_EQ(half_at(t, k_header + 0x20 + 0x0E), 0) << "W = 0 stores one address";
    EXPECT_EQ(word(t, k_sizes), 0x40u);
}

TEST_F(SoundBankOpen, ProgramCountAreaEndAndSlots) {
    BankHeader at_limit;
    at_limit.version = 4;
    at_limit.magic = 0x56414200u;
    at_limit.programs = 64;
    EXPECT_EQ(open(at_limit, -1).cpu.gpr[2], 0u) << "P = L";
    BankHeader over = at_limit;
    over.programs = 65;
    const Snapshot s = open(over, -1);
    EXPECT_EQ(s.cpu.gpr[2], 0xFFFFFFFFu) << "P = L + 1";
    EXPECT_EQ(byte(s, k_states), 0);
    EXPECT_EQ(half_at(s, k_open_count), 0);
    // The area: ending exactly at 0x80000 is taken, 64 bytes further is not.
    BankHeader h;
    // The bank needs 0x340 bytes, so an area at 0x7FCC0 ends exactly at the end of the 512 KB
    // sound RAM; 0x40 further on it would end at 0x80040.
    area_ = 0x80000 - 0x340;
    EXPECT_EQ(open(h, -1).cpu.gpr[2], 0u);
    area_ += 0x40;
    EXPECT_EQ(open(h, -1).cpu.gpr[2], 0xFFFFFFFFu);
    area_ = 0xFFFFFFFFu;
    const Snapshot refused = open(h, -1);
    EXPECT_EQ(refused.cpu.gpr[2], 0xFFFFFFFFu) << "the callback's -1";
    // Unlike a bad magic, a refusal by the callback keeps the slot at 1 and the busy word at 0,
    // and an open that finds the word at 0 is itself refused.
    EXPECT_EQ(byte(refused, k_states), 1) << "left claimed for the callback to undo";
    EXPECT_EQ(word(refused, k_busy), 0u);
    area_ = 0x2000;
    // Slots: the first free, a taken one, out of range, all taken, busy.
    EXPECT_EQ(open(h, -1, [&] { psx_write_byte(k_states, 2); psx_write_byte(k_states + 1, 1); }).cpu.gpr[2], 2u);
    const Snapshot taken = open(h, 4, [&] { psx_write_byte(k_states + 4, 2); });
    EXPECT_EQ(taken.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(byte(taken, k_states + 4), 2);
    EXPECT_EQ(word(taken, k_busy), 1u);
    EXPECT_EQ(open(h, 16).cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(open(h, 0x10003).cpu.gpr[2], 3u) << "a1 taken as 16 bits";
    EXPECT_EQ(open(h, -1, [&] { for (u32 k = 0; k < 16; ++k) psx_write_byte(k_states + k, 1); }).cpu.gpr[2], 0xFFFFFFFFu);
    const Snapshot busy = open(h, -1, [&] { psx_write_word(k_busy, 0); });
    EXPECT_EQ(busy.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(byte(busy, k_states), 0);
    EXPECT_TRUE(busy.calls.empty());
}

// The delay-slot word entered alone runs on into the header processing with the head's frame.
TEST_F(SoundBankOpen, TheDelaySlotEntryRunsIntoTheHeader) {
    // This entry skips the code that takes the 0x430-byte frame, so sp is lowered by hand. The
    // routine gives the frame back at its end, which the check of register 29 relies on.
    const u32 sp = 0x801FFF00u - 0x430;
    BankHeader h;
    const Snapshot s = both(k_open_word, [&] {
        h.write(k_header);
        psx_write_byte(k_states + 6, 1);
        // The saved return address, in the top word of the frame. The routine loads it on leaving,
        // so it has to be planted here.
        psx_write_word(sp + 0x42C, k_return);
        cpu.gpr[29] = sp;
        cpu.gpr[6] = 6;
        // Slot and header are each handed over twice, in a2 and s2 and in a3 and s3. s5 holds what
        // becomes the callback's second argument, and s6 the callback.
        cpu.gpr[18] = 6;
        cpu.gpr[7] = k_header;
        cpu.gpr[19] = k_header;
        cpu.gpr[21] = 0x55;
        cpu.gpr[22] = k_callback;
    });
    EXPECT_EQ(s.cpu.gpr[2], 6u);
    EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(byte(s, k_states + 6), 2);
    EXPECT_EQ(seen_[1], 0x55u);
}

TEST_F(SoundBanks, VoiceReleaseFiltersThePendingKeyOns) {
    struct Case {
        u16 v;
        u16 off[2], on[2];
        u16 off_after[2], on_after[2];
    };
    // Voice 3 is bit 0x08: the key-offs become 0x20 | 0x08 = 0x28, and the key-ons lose every bit
    // set there, not only voice 3's. For voice 20 the first half is filtered as well, 0x03 to
    // 0x02, though the voice's own bit is in the second.
    const Case cases[] = {
        {3, {0x20, 0}, {0x28, 0}, {0x28, 0}, {0, 0}},
        {20, {0x01, 0x01}, {0x03, 0x31}, {0x01, 0x11}, {0x02, 0x20}},
        {0, {0, 0}, {0xFFFF, 0xFF}, {1, 0}, {0xFFFE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const Snapshot s = both(k_release, [&] {
            psx_write_half(k_voice_arg, c.v);
            for (u32 i = 0; i < 2; ++i) {
                psx_write_half(k_keyoff + 4 * i, c.off[i]);
                psx_write_half(k_keyon + 4 * i, c.on[i]);
            }
            // A nonzero fill over the whole record shows which fields the release clears (+0, +4
            // and the byte at +0x1D) and which it must keep.
            for (u32 b = 0; b < 56; ++b) psx_write_byte(bank_voice(c.v) + b, 0xEE);
        });
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(half_at(s, k_keyoff + 4 * i), c.off_after[i]) << i;
            EXPECT_EQ(half_at(s, k_keyon + 4 * i), c.on_after[i]) << i;
        }
        EXPECT_EQ(half_at(s, bank_voice(c.v)), 0);
        EXPECT_EQ(half_at(s, bank_voice(c.v) + 4), 0);
        EXPECT_EQ(byte(s, bank_voice(c.v) + 0x1D), 0);
        EXPECT_EQ(half_at(s, bank_voice(c.v) + 2), 0xEEEE) << "other fields kept";
    }
}

TEST_F(SoundBanks, ProgramSelection) {
    const u32 hdr = 0x80110000u, tones = 0x80110100u, progs = 0x80110200u;
    struct Case {
        u32 slot, prog;
        u8 state;
        s16 limit;
        u32 v0;
    };
    // The slot is read as 16 bits: 0x30002 selects slot 2, while 0x10010 is 16 and refused. The
    // program is compared as signed, so -1 passes where 64 against a limit of 64 fails. State 1 is
    // required; 2 is refused.
    for (const Case c : {Case{2, 5, 1, 128, 0}, Case{16, 0, 1, 128, ~0u}, Case{0x10010, 0, 1, 128, ~0u},
                         Case{0x30002, 0x7F, 1, 128, 0}, Case{2, 0, 2, 128, ~0u}, Case{2, 64, 1, 64, ~0u},
                         Case{2, 63, 1, 64, 0}, Case{2, 0xFFFFFFFFu, 1, 64, 0}}) {
        SCOPED_TRACE(c.slot);
        SCOPED_TRACE(c.prog);
        const Snapshot s = both(k_select, [&] {
            psx_write_byte(k_states + 2, c.state);
            psx_write_half(k_limit, u16(c.limit));
            psx_write_word(k_headers + 8, hdr);
            psx_write_word(k_tones + 8, tones);
            psx_write_word(k_programs + 8, progs);
            // The marker goes where the selection will read it. For program -1 the offset is 16 *
            // -1 + 8 = -8, just in front of the table.
            psx_write_byte(progs + 16 * s16(c.prog) + 8, 0x99);
            cpu.gpr[4] = c.slot;
            cpu.gpr[5] = c.prog;
        });
        EXPECT_EQ(s.cpu.gpr[2], c.v0);
        if (c.v0 == 0) {
            EXPECT_EQ(byte(s, k_sel_slot), u8(c.slot));
            EXPECT_EQ(byte(s, k_sel_prog), u8(c.prog));
            EXPECT_EQ(byte(s, k_sel_byte), 0x99) << "byte +8 of the record (programs - 8 for -1)";
            EXPECT_EQ(word(s, k_sel_header), hdr);
            EXPECT_EQ(word(s, k_sel_tones), tones);
            EXPECT_EQ(word(s, k_sel_programs), progs);
        } else {
            EXPECT_EQ(word(s, k_sel_header), 0u) << "nothing written";
            EXPECT_EQ(byte(s, k_sel_slot), 0);
        }
    }
}

// The initialisation with the tick stood in, so the masks it is handed can be read.
TEST_F(SoundBanks, InitialisationVoiceCounts) {
    struct Case {
        u32 a0;
        s8 count;
    };
    // Only the low byte counts, and anything above 24 becomes 24, 0x80 and 0xFF included: 0x118 is
    // 0x18 and gives 24, 0x105 gives 5.
    for (const Case c : {Case{16, 16}, Case{0x18, 24}, Case{0x7F, 24}, Case{0xFFFFFFFFu, 24}, Case{0x80, 24},
                         Case{0x118, 24}, Case{0x105, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.a0);
        u16 offs[2] = {};
        stand_in(k_tick, [&](CPUState&) {
            offs[0] = psx_read_half(k_keyoff);
            offs[1] = psx_read_half(k_keyoff + 4);
        });
        stand_in(0x8002B5B0u, [](CPUState&) {});
        const Snapshot s = both(k_init, [&] {
            for (u32 v = 0; v < 24; ++v) psx_write_half(bank_voice(v) + 2, 0xABCD);
            // Bit 8 belongs to no voice, as voices 16-23 use bits 0-7. Its survival shows that the
            // initialisation adds to this half instead of overwriting it.
            psx_write_half(k_keyoff + 4, 0x0100);
            psx_write_half(k_keyon, 0xFFFF);
            for (u32 k = 0; k < 16; ++k) psx_write_byte(k_states + k, 2);
            psx_write_half(k_open_count, 7);
            psx_write_word(k_busy, 0);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(s8(byte(s, k_count)), c.count);
        const u32 n = u32(c.count);
        for (u32 v = 0; v < 24; ++v) {
            SCOPED_TRACE(v);
            if (v < n) {
                EXPECT_EQ(half_at(s, bank_voice(v) + 2), 0x18);
                EXPECT_EQ(half_at(s, bank_voice(v)), 0) << "0xFF, then cleared by the release";
                EXPECT_EQ(half_at(s, bank_voice(v) + 0x10), 0xFFFF);
                EXPECT_EQ(half_at(s, bank_voice(v) + 0x16), 0xFF);
                EXPECT_EQ(byte(s, bank_voice(v) + 0x0A), 0x40);
            } else {
                EXPECT_EQ(half_at(s, bank_voice(v) + 2), 0xABCD) << "not managed";
            }
        }
        // The releases of voices 16 and up collect here: 24 voices give 0xFF, 16 or fewer give
        // nothing.
        const u32 high = n > 16 ? (1u << (n - 16)) - 1 : 0;
        EXPECT_EQ(offs[0], 0) << "the low key-off half cleared before the tick";
        EXPECT_EQ(offs[1], u16(high | 0x0100)) << "voices 16-23 still pending for the tick";
        EXPECT_EQ(half_at(s, k_keyon), 0);
        EXPECT_EQ(word(s, k_busy), 1u) << "idle";
        EXPECT_EQ(half_at(s, k_open_count), 0);
        for (u32 k = 0; k < 16; ++k) EXPECT_EQ(byte(s, k_states + k), 0);
        EXPECT_EQ(s16(half_at(s, k_limit)), 0x80);
        EXPECT_EQ(half_at(s, 0x800CC150u), 0x3FFF);
        EXPECT_EQ(word(s, 0x800CC248u), 0x40001010u) << "the table set up";
        EXPECT_EQ(word(s, 0x80036F5Cu), 32u);
        size_t attrs = 0;
        for (u32 a : s.calls) attrs += a == 0x8002B5B0u;
        EXPECT_EQ(attrs, n);
    }
}

// On the SPU, with the attribute setter and the tick as they are: every managed voice silent
// and keyed off; a bank then opened from a test-built header gets its area from the table.
TEST_F(SoundBanks, InitialisationOnTheSpuThenABankInTheTable) {
    u16 volumes[24][2] = {}, adsr[24][2] = {};
    const SpuRun r = both_on_spu(
        k_init,
        [&] {
            // The address shift and the rounding mask, with the values the SPU initialisation
            // stores. That routine is not part of this run, so they are set by hand.
            psx_write_word(0x80031964u, 3);
            psx_write_word(0x8003196Cu, 7);
            for (u32 v = 0; v < 24; ++v) {
                psx_write_half(k_spu + 16 * v, 0x3FFF);
                psx_write_half(k_spu + 16 * v + 2, 0x3FFF);
            }
            cpu.gpr[4] = 24;
        },
        [&](int) {
            for (u32 v = 0; v < 24; ++v) {
                volumes[v][0] = spu_read(k_spu + 16 * v);
                volumes[v][1] = spu_read(k_spu + 16 * v + 2);
                adsr[v][0] = spu_read(k_spu + 16 * v + 8);
                adsr[v][1] = spu_read(k_spu + 16 * v + 10);
            }
        });
    for (u32 v = 0; v < 24; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(volumes[v][0], 0);
        EXPECT_EQ(volumes[v][1], 0);
        EXPECT_EQ(adsr[v][0], 0x80FF);
        EXPECT_EQ(adsr[v][1], 0x4000);
    }
    bool keyed_off_low = false, keyed_off_high = false;
    for (auto e : r.log) {
        // Offsets 0x18C and 0x18E are the key-off registers for voices 0-15 and 16-23, so 0x00FF
        // in the second names exactly the upper eight voices.
        if (e.first == 0x18C && e.second == 0xFFFF) keyed_off_low = true;
        if (e.first == 0x18E && e.second == 0x00FF) keyed_off_high = true;
    }
    EXPECT_FALSE(keyed_off_low) << "the low key-off half is cleared before the tick";
    EXPECT_TRUE(keyed_off_high) << "voices 16-23 keyed off by the tick";

    // A bank through the real allocation: the callback stands for the game's, which asks the
    // allocation routine for the area.
    BankHeader h;
    const Snapshot s = both(k_open, [&] {
        psx_write_word(0x80031964u, 3);
        psx_write_word(0x8003196Cu, 7);
        psx_write_word(k_busy, 1);
        h.write(k_header);
        cpu.gpr[4] = k_header;
        // Read as 16 bits this is -1, the request for the first free slot, hence the 0 expected in
        // v0.
        cpu.gpr[5] = 0xFFFF;
        cpu.gpr[6] = 0x8002B060u;  // the allocation itself as the callback: a0 the size
        cpu.gpr[7] = 0;
        // The table as the initialisation leaves it, one block already out.
        psx_write_word(0x80036F64u, 0x800CC248u);
        psx_write_word(0x80036F5Cu, 32);
        psx_write_word(0x80036F60u, 1);
        psx_write_word(0x800CC248u, 0x1010);
        psx_write_word(0x800CC24Cu, 0x800);
        // Each entry is an address and a size, and bit 30 marks the last one: 0x1810 + 0x7E7F0 =
        // 0x80000, the rest of sound RAM. Taking 0x340 bytes turns it into a plain block and moves
        // the mark to a new entry at 0x1B50.
        psx_write_word(0x800CC250u, 0x40001810u);
        psx_write_word(0x800CC254u, 0x7E7F0u);
    });
    EXPECT_EQ(s.cpu.gpr[2], 0u);
    EXPECT_EQ(word(s, k_areas), 0x1810u) << "the area the table handed out";
    EXPECT_EQ(word(s, 0x800CC258u), 0x40001810u + 0x340u) << "the terminator behind it";
    EXPECT_EQ(word(s, 0x800CC254u), 0x340u);
}

}  // namespace

}  // namespace game_sound_banks_test
