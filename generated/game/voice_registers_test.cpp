// The sound library's voice-set register pairs and their noise and reverb wrappers, the voice
// envelope read and small accessors, the note and pitch conversion and the event-wait stub. Each
// routine runs generated and interpreted on one fixture; the pair routines run on the real SPU
// with its register writes of both runs logged and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_internal.h"

// Declared here so that the dispatch test at the end can compare table entries with this
// function's address; nothing in the tests calls it directly.
void func_8002B6EC(CPUState* cpu);

namespace game_voice_registers_test {

namespace {

using game_test::Snapshot;
using s16 = int16_t;
using s32 = int32_t;

constexpr u32 k_pair_write = 0x8002D958u, k_pair_read = 0x8002DC18u;
constexpr u32 k_noise_set = 0x8002C798u, k_reverb_read = 0x8002C7C8u;
constexpr u32 k_reverb_set = 0x8002C7F8u, k_noise_read = 0x8002C828u;
constexpr u32 k_envelope = 0x8002C778u, k_image_word_read = 0x8002C768u;
constexpr u32 k_exchange = 0x8002C4C8u, k_dma_handler = 0x8002C350u;
constexpr u32 k_note_to_pitch = 0x8002BC30u, k_pitch_to_note = 0x8002BD00u;
constexpr u32 k_event_wait = 0x8002B5A0u, k_setter = 0x8002B5B0u;
constexpr u32 k_dma_install = 0x8001E348u;  // another area's: stood in

// The word at k_reg_base holds the address of the SPU register block, so a test can point the
// routines at RAM instead. Bit 0 of k_mode_word selects deferred writes, which go to k_shadow and
// leave one bit per register pair in k_dirty.
constexpr u32 k_reg_base = 0x8003193Cu, k_mode_word = 0x80031A38u, k_dirty = 0x80031A04u;
constexpr u32 k_shadow = 0x800CAB64u, k_handler = 0x800CB640u, k_image_word = 0x80036FBCu;
constexpr u32 k_semitones = 0x80036E0Cu, k_fines = 0x80036E24u, k_tables_copy = 0x8003727Cu;
constexpr u32 k_spu = 0x1F801C00u;
constexpr u32 k_fake_regs = 0x80180000u;  // a register block in RAM, for levels the SPU makes

// Kept outside the fixture because the write hook receives only an address and a value, with no
// object to store into. Entries hold the offset from k_spu, so register n of voice v appears as 16
// * v + n.
std::vector<std::pair<u32, u16>> s_spu_log;
void logged_spu_write(u32 address, u16 value) {
    s_spu_log.emplace_back(address - k_spu, value);
    spu_write(address, value);
}

class VoiceRegisters : public game_test::GameTest {
protected:
    // Set in the constructor so that the flag already holds when GameTest::SetUp runs.
    VoiceRegisters() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // Start from the fixture's own device table and replace just the two SPU entries. The copy
        // is a member so that it outlives every access made while the bus points at it.
        bus_ = devices_;
        bus_.spu_read = spu_read;
        bus_.spu_write = logged_spu_write;
        psx_bus_set_devices(&bus_);
    }
    void TearDown() override {
        // Unhook the bus before the base class tears down and before bus_ is destroyed, or the bus
        // would keep a pointer to a dead table.
        psx_bus_set_devices(nullptr);
        GameTest::TearDown();
    }

    struct Run {
        Snapshot s;
        std::vector<std::pair<u32, u16>> log;  // SPU register writes
        u16 reg[2] = {};                       // the pair's registers afterwards
    };

    // Both ways from one setup, the SPU reset before each; the runs' SPU writes must agree.
    // `low` is the register index of a pair whose two registers are read back afterwards.
    Run both_hw(u32 start, const std::function<void()>& setup, u32 low = 0xCA) {
        // Both runs need the same start: the SPU is reset first, then the setup fills it, since a
        // reset after the setup would wipe the registers just written. The first run can stand for
        // both on return because everything kept in it has been compared with the second.
        Run r[2];
        for (int way = 0; way < 2; ++way) {
            spu_init();
            fresh(setup);
            // Cleared after the setup, whose own register stores pass through the same hook and
            // would otherwise count as the routine's writes.
            s_spu_log.clear();
            r[way].s = run(way == 0, start);
            r[way].log = s_spu_log;
            // Read straight from the SPU, not through the bus. The low index counts halfwords from
            // k_spu: 0xCA is offset 0x194, and the pair's high register is the next halfword.
            r[way].reg[0] = spu_read(k_spu + 2 * low);
            r[way].reg[1] = spu_read(k_spu + 2 * low + 2);
        }
        expect_same(r[0].s, r[1].s);
        EXPECT_EQ(r[0].log, r[1].log) << "SPU register writes";
        EXPECT_EQ(r[0].reg[0], r[1].reg[0]);
        EXPECT_EQ(r[0].reg[1], r[1].reg[1]);
        return r[0];
    }
    static u16 half(const Snapshot& s, u32 address) {
        // The mask turns a guest address into an offset in the RAM copy, and the memcpy avoids an
        // unaligned or aliased read of the byte array.
        u16 v;
        std::memcpy(&v, s.ram.data() + (address & g_psx_ram_mask), 2);
        return v;
    }

    PsxBusDevices bus_{};
};

// ---- Voice-set pairs through the noise and reverb wrappers ----

TEST_F(VoiceRegisters, PairModesOnTheHardware) {
    // Mode 1 sets the mask's bits, 0 clears them, 8 replaces the pair, and the other modes tried
    // only read. The mask's bits 0-15 act on the low register and bits 16-23 on the high one.
    struct Case {
        u32 routine, low_index;  // a setter and the pair it changes
        u32 mode, mask;
        u16 low, high;           // the registers before
        u32 v0;
        u16 low_after, high_after;
        bool writes;
    };
    // The result is (high_after & 0xFF) << 16 | low_after. In the first row 0x0010 | 0x0001 gives
    // 0x0011, and the high register's 0x02 gives 0x020011; its 0xFF upper byte stays in the
    // register but does not reach v0.
    const Case cases[] = {
        {k_noise_set, 0xCA, 1, 0x01000001u, 0x0010, 0xFF02, 0x020011u, 0x0011, 0xFF02, true},  // bit 24 dropped
        {k_noise_set, 0xCA, 1, 0x00FF0000u, 0x0000, 0x1200, 0xFF0000u, 0x0000, 0x12FF, true},
        {k_reverb_set, 0xCC, 0, 0x00030010u, 0x0011, 0xFF03, 0x000001u, 0x0001, 0xFF00, true},  // bits 8-15 kept
        {k_reverb_set, 0xCC, 0, 0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0x000000u, 0x0000, 0xFF00, true},
        {k_noise_set, 0xCA, 8, 0u, 0x1234, 0xFF56, 0u, 0x0000, 0x0000, true},                  // high bits 8-15 cleared
        {k_reverb_set, 0xCC, 8, 0xAB123456u, 0x0001, 0x0002, 0x123456u, 0x3456, 0x0012, true},
        {k_noise_set, 0xCA, 2, 0x00FFFFFFu, 0x0101, 0xAB07, 0x070101u, 0x0101, 0xAB07, false},  // read only
        {k_reverb_set, 0xCC, 9, 0x00FFFFFFu, 0x0202, 0x0008, 0x080202u, 0x0202, 0x0008, false},
        {k_noise_set, 0xCA, 0xFFFFFFFFu, 0x00FFFFFFu, 0x8000, 0x0080, 0x808000u, 0x8000, 0x0080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "routine " << c.routine << " mode " << c.mode << " mask " << c.mask);
        const Run r = both_hw(c.routine, [&] {
            psx_write_half(k_spu + 2 * c.low_index, c.low);
            psx_write_half(k_spu + 2 * c.low_index + 2, c.high);
            cpu.gpr[4] = c.mode;
            cpu.gpr[5] = c.mask;
        }, c.low_index);
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(r.reg[0], c.low_after);
        EXPECT_EQ(r.reg[1], c.high_after);
        // A read-only mode must make no register write at all, not even one that stores the same
        // value back, which the register contents alone would not reveal.
        EXPECT_EQ(r.log.empty(), !c.writes);
        EXPECT_EQ(word(r.s, k_dirty), 0u) << "direct writes leave the dirty word alone";
        EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(VoiceRegisters, DeferredModeWritesTheShadowAndMarksThePair) {
    struct Case {
        u32 routine, low_index, mode, mask;
        u16 shadow_low, shadow_high;
        u32 v0, dirty;
        u16 low_after, high_after;
    };
    // The dirty bit is (low_index - 0xC6) / 2, so 0xCA marks bit 2 and 0xCC bit 3. In the first
    // row the shadow goes from 0x0001 and 0x0100 to 0x0003 and 0x0101, and v0 takes only the low
    // byte of the high half: 0x010003. A set or clear that changes nothing still marks its pair,
    // while a read-only mode does not.
    const Case cases[] = {
        {k_noise_set, 0xCA, 1, 0x00010002u, 0x0001, 0x0100, 0x010003u, 1u << 2, 0x0003, 0x0101},
        {k_reverb_set, 0xCC, 1, 0x00000001u, 0x0001, 0x0000, 0x000001u, 1u << 3, 0x0001, 0x0000},  // unchanged, still marked
        {k_reverb_set, 0xCC, 0, 0x00000004u, 0x0000, 0x0000, 0x000000u, 1u << 3, 0x0000, 0x0000},  // unchanged, still marked
        {k_noise_set, 0xCA, 8, 0x00AB00CDu, 0x1111, 0x2222, 0xAB00CDu, 1u << 2, 0x00CD, 0x00AB},
        {k_noise_set, 0xCA, 3, 0x00FFFFFFu, 0x0042, 0x0007, 0x070042u, 0u, 0x0042, 0x0007},        // read only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "routine " << c.routine << " mode " << c.mode);
        const Run r = both_hw(c.routine, [&] {
            // Were v0 taken from the hardware it would show 0xA55A5A, which no case expects, and
            // the same values afterwards prove that the registers were not touched.
            psx_write_half(k_spu + 2 * c.low_index, 0x5A5A);  // the hardware differs from the shadow
            psx_write_half(k_spu + 2 * c.low_index + 2, 0x00A5);
            psx_write_word(k_mode_word, 0xFFFFFFFFu);           // bit 0 counts
            // An unrelated bit is set beforehand to show that the mark is ORed into the word and
            // does not replace marks already there.
            psx_write_word(k_dirty, 0x10000000u);
            psx_write_half(k_shadow + 2 * c.low_index, c.shadow_low);
            psx_write_half(k_shadow + 2 * c.low_index + 2, c.shadow_high);
            cpu.gpr[4] = c.mode;
            cpu.gpr[5] = c.mask;
        }, c.low_index);
        EXPECT_TRUE(r.log.empty()) << "the hardware is left alone";
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0) << "the shadow's view";
        EXPECT_EQ(word(r.s, k_dirty), 0x10000000u | c.dirty);
        EXPECT_EQ(half(r.s, k_shadow + 2 * c.low_index), c.low_after);
        EXPECT_EQ(half(r.s, k_shadow + 2 * c.low_index + 2), c.high_after);
        EXPECT_EQ(r.reg[0], 0x5A5A);
        EXPECT_EQ(r.reg[1], 0x00A5);
    }
}

TEST_F(VoiceRegisters, ReadersReturnTheHardwareInEitherMode) {
    for (u32 deferred : {0u, 1u}) {
        for (auto [routine, low] : {std::pair{k_noise_read, 0xCAu}, std::pair{k_reverb_read, 0xCCu}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "routine " << routine << " deferred " << deferred);
            const Run r = both_hw(routine, [&] {
                // The hardware gives 0x3C8421 once the high register's 0xFF is dropped; the shadow
                // set below would give 0x221111, so the result tells which copy was read, even
                // with the deferred bit on.
                psx_write_half(k_spu + 2 * low, 0x8421);
                psx_write_half(k_spu + 2 * low + 2, 0xFF3C);
                psx_write_word(k_mode_word, deferred);
                psx_write_half(k_shadow + 2 * low, 0x1111);
                psx_write_half(k_shadow + 2 * low + 2, 0x0022);
            }, low);
            EXPECT_EQ(r.s.cpu.gpr[2], 0x3C8421u);
            EXPECT_TRUE(r.log.empty());
        }
    }
    // The reader itself, on a pair no wrapper names (pitch modulation).
    const Run r = both_hw(k_pair_read, [&] {
        psx_write_half(k_spu + 0x190, 0x00F0);
        psx_write_half(k_spu + 0x192, 0x0081);
        // The reader takes both halfword indices as arguments: 0xC8 and 0xC9 are offsets 0x190 and
        // 0x192, whose contents 0x00F0 and 0x0081 combine to 0x8100F0.
        cpu.gpr[4] = 0xC8;
        cpu.gpr[5] = 0xC9;
    }, 0xC8);
    EXPECT_EQ(r.s.cpu.gpr[2], 0x8100F0u);
}

TEST_F(VoiceRegisters, WriterNamesItsDirtyBitFromTheLowIndex) {
    // Key off / key on (0xC6) is bit 0, pitch modulation (0xC8) bit 1.
    for (auto [low, bit] : {std::pair{0xC6u, 0u}, std::pair{0xC8u, 1u}}) {
        // The writer is called directly, with mode and mask in a0 and a1 and the pair's two
        // indices in a2 and a3. Mode 8 replaces the pair, so the shadow's earlier contents do not
        // matter to the expected values.
        const Run r = both_hw(k_pair_write, [&] {
            psx_write_word(k_mode_word, 1);
            cpu.gpr[4] = 8;
            cpu.gpr[5] = 0x00800001u;
            cpu.gpr[6] = low;
            cpu.gpr[7] = low + 1;
        }, low);
        EXPECT_EQ(word(r.s, k_dirty), 1u << bit);
        EXPECT_EQ(r.s.cpu.gpr[2], 0x800001u);
        EXPECT_EQ(half(r.s, k_shadow + 2 * low), 0x0001);
        EXPECT_EQ(half(r.s, k_shadow + 2 * low + 2), 0x0080);
    }
}

// ---- Accessors ----

TEST_F(VoiceRegisters, EnvelopeLevelStoresTwoBytes) {
    // The level is the SPU's own: a register block in RAM stands for it.
    for (u32 voice : {0u, 23u, 24u}) {  // 24 is not bounded: the common registers follow
        // This uses both and not both_hw because the base word is redirected to RAM and the SPU
        // plays no part. The level lies at byte 12 of a voice's 16-byte block, and each voice gets
        // its own value, such as 0xBED8 for voice 23, so a wrong index would show.
        const Snapshot s = both(k_envelope, [&] {
            psx_write_word(k_reg_base, k_fake_regs);
            psx_write_half(k_fake_regs + 16 * voice + 12, 0xBEEF - voice);
            psx_write_word(0x80100000u, 0xAAAAAAAAu);
            psx_write_word(0x80100004u, 0xAAAAAAAAu);
            cpu.gpr[4] = voice;
            // The destination is the upper half of a word filled with 0xAA bytes. A store wider
            // than two bytes would spoil the next word, and one rounded down to a word address
            // would spoil the lower half.
            cpu.gpr[5] = 0x80100002u;
        });
        EXPECT_EQ(s.cpu.gpr[2], 0xBEEFu - voice);
        EXPECT_EQ(word(s, 0x80100000u), 0xAAAAu | (0xBEEFu - voice) << 16);
        EXPECT_EQ(word(s, 0x80100004u), 0xAAAAAAAAu);
    }
}

TEST_F(VoiceRegisters, HandlerExchangeTwiceRestoresTheWord) {
    const Snapshot first = both(k_exchange, [&] {
        psx_write_word(k_handler, 0x80023F84u);
        cpu.gpr[4] = 0x80041234u;
    });
    EXPECT_EQ(first.cpu.gpr[2], 0x80023F84u);
    EXPECT_EQ(word(first, k_handler), 0x80041234u);
    // The second setup writes by hand the word that the first exchange left, so the two runs
    // together form an exchange and its undo.
    const Snapshot second = both(k_exchange, [&] {
        psx_write_word(k_handler, 0x80041234u);
        cpu.gpr[4] = 0x80023F84u;
    });
    EXPECT_EQ(second.cpu.gpr[2], 0x80041234u);
    EXPECT_EQ(word(second, k_handler), 0x80023F84u);
}

TEST_F(VoiceRegisters, DmaHandlerInstallNamesChannelFour) {
    for (u32 routine : {0x800229B8u, 0u}) {
        stand_in(k_dma_install, [&](CPUState& c) {
            EXPECT_EQ(c.gpr[4], 4u);
            EXPECT_EQ(c.gpr[5], routine);
            // The result depends on the argument, so the check on v0 below proves that the
            // installer's own return value is handed back. A null routine is passed on like any
            // other.
            c.gpr[2] = 0x1234u + routine;
        });
        const Snapshot s = both(k_dma_handler, [&] { cpu.gpr[4] = routine; });
        EXPECT_EQ(s.calls, std::vector<u32>{k_dma_install});
        EXPECT_EQ(s.cpu.gpr[2], 0x1234u + routine);
        EXPECT_EQ(s.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(s.cpu.gpr[31], k_return);
    }
}

TEST_F(VoiceRegisters, ImageWordRead) {
    const Snapshot s = both(k_image_word_read, [&] { psx_write_word(k_image_word, 0xC0FFEE11u); });
    EXPECT_EQ(s.cpu.gpr[2], 0xC0FFEE11u);
}

// ---- Note and pitch conversion ----

// The tables as the image holds them.
u16 table_half(const std::vector<u8>& image, u32 address) {
    // The image is indexed as if loaded at 0x80010000 with no header: k_semitones is at file
    // offset 0x26E0C. The address must lie inside the image, and the halfword is assembled low
    // byte first whatever the host's byte order.
    const u32 at = address - 0x80010000u;
    return u16(image[at] | image[at + 1] << 8);
}

TEST_F(VoiceRegisters, PitchTablesAreTruncatedEqualTemperedRatiosHeldTwice) {
    const std::vector<u8> image = game_test::read_file(HALCYNE_GAME_IMAGE_FILE);
    // Entry s is 2^(s/12) scaled by 0x8000 and cut, not rounded. Entry 3 shows the difference:
    // 38967.94 is stored as 0x9837, where rounding would give 0x9838.
    for (u32 s = 0; s < 12; ++s)
        EXPECT_EQ(table_half(image, k_semitones + 2 * s), u16(std::floor(32768.0 * std::exp2(s / 12.0)))) << s;
    // 1536 is 12 * 128, so each step is 1/128 of a semitone and the whole table covers just under
    // one semitone.
    for (u32 f = 0; f < 128; ++f)
        EXPECT_EQ(table_half(image, k_fines + 2 * f), u16(std::floor(32768.0 * std::exp2(f / 1536.0)))) << f;
    EXPECT_EQ(table_half(image, k_semitones + 2), 0x879C);
    EXPECT_EQ(table_half(image, k_semitones + 6), 0x9837);
    // The fine table starts 24 bytes after the semitone table, directly behind its 12 entries, so
    // one run of 12 + 128 = 140 halfwords compares both tables with the copy.
    for (u32 i = 0; i < 140; ++i)
        EXPECT_EQ(table_half(image, k_tables_copy + 2 * i), table_half(image, k_semitones + 2 * i)) << i;
}

// The model below takes its tables from the image file and not from the RAM of the run, so a run
// that damaged its tables could not bend the expected values too.
class NoteConversion : public VoiceRegisters {
protected:
    // The index is cut to 16 bits but not limited to 11. A larger one reads on into the fine
    // table, just as the memory layout has it.
    u16 semi(u32 s) const { return table_half(image_bytes_, k_semitones + 2 * (s & 0xFFFF)); }
    u16 fine(u32 f) const { return table_half(image_bytes_, k_fines + 2 * (f & 0xFFFF)); }
    void SetUp() override {
        VoiceRegisters::SetUp();
        image_bytes_ = game_test::read_file(HALCYNE_GAME_IMAGE_FILE);
    }
    // The conversion as the library describes it, step by step.
    u32 note_to_pitch(u32 a0, u32 a1, u32 a2, u32 a3) const {
        // Seven bits of the sum are the fine step and the rest carries into semitones: 0x7F + 0x01
        // = 0x80 is one semitone and step 0.
        const u32 f_sum = (a3 + a1) & 0xFFFF;
        const s32 d = s32(s16(u16(a2 + (f_sum >> 7) - a0)));
        // C division rounds toward zero, so a negative distance can leave a negative remainder.
        // For d = -1, q is 0 and s is -1; adding 12 gives s = 11, and taking one more from the
        // exponent gives e = -3. After that s is within 0 to 11.
        const s32 q = d / 12;
        s32 s = d - 12 * q, e = q - 2;
        if (s16(s) < 0) {
            s += 12;
            e = q - 3;
        }
        // The two ratios together stay below one octave, as 11/12 + 127/1536 is less than 1, so
        // the product stays under 2^31 and the signed multiply cannot overflow. Two entries of
        // 0x8000 give 0x4000.
        u32 r = u32(s32(u32(s32(semi(u32(s))) * s32(fine(f_sum & 0x7F)))) >> 16);
        const s32 E = s16(u16(e));
        if (E < 0) {
            const u32 n = u32(-E);
            // Half the divisor is added before the shift, so the result is rounded to nearest: for
            // d = -12, (0x4000 + 4) >> 3 is 0x0800. The masks follow the MIPS rule that only five
            // bits of a shift count matter.
            r = (r + (1u << ((n - 1) & 31))) >> (n & 31);
        } else {
            // From 24 semitones up the exponent is no longer negative, and the pitch stays at its
            // ceiling of 0x3FFF whatever the semitone and fine step.
            r = 0x3FFF;
        }
        return r & 0xFFFF;
    }
    u32 pitch_to_note(u32 a0, u32 a1, u32 a2, u32 t1, u32 t2) const {
        u32 p = a2 & 0xFFFF;
        if (p >= 0x4000) p = 0x3FFF;
        u32 t3 = 0;
        // Keeps the index of the highest set bit, since later hits overwrite earlier ones; a pitch
        // of 0 leaves it at 0.
        for (u32 k = 0; k < 14; ++k)
            if (p >> k & 1) t3 = k;
        // Shifts that highest bit up to bit 15, so any pitch but 0 becomes at least 0x8000, the
        // table's first entry, and the search below finds a match. Only a pitch of 0 can fail it
        // and fall back on the caller's t2.
        const u32 N = (p << (15 - t3)) & 0xFFFF;
        for (int k = 11; k >= 0; --k)
            if (N >= semi(u32(k))) {
                t2 = u32(k);
                break;
            }
        const u32 div = semi(t2);
        // What remains above the semitone entry, scaled to the fine table. For 0x1800, N is
        // 0xC000, semitone 7 is 49096, and Q is 32805, which selects fine step 2. A zero divisor
        // yields all ones here so that the host never divides by zero.
        const u32 Q = (div ? (N << 15) / div : 0xFFFFFFFFu) & 0xFFFF;
        for (int j = 127; j >= 0; --j)
            if (Q >= fine(u32(j))) {
                t1 = u32(j);
                break;
            }
        // The extra 1 together with the 0x7E mask below makes the fine part even, and can itself
        // carry: a base fine of 0x7F with step 0 gives 0x80, one semitone more and fine part 0.
        const u32 G = a1 + t1 + 1;
        // Bit 12 is the base octave, so each bit below it takes off 12 semitones, in wrapping
        // unsigned arithmetic that the 16-bit cut then tidies. With base 60/0x40 and pitch 0x1800,
        // S is 60 + 7 = 67 and G is 0x43, so the result is 0x4342.
        const u32 S = t2 + a0 + 12 * (t3 - 12) + ((G & 0xFFFF) >> 7);
        return ((S & 0xFFFF) << 8) | (G & 0x7E);
    }
    std::vector<u8> image_bytes_;
};

TEST_F(NoteConversion, NoteToPitch) {
    struct Case { u32 base_semi, base_fine, semi, fine; u32 expect; };  // expect 0: the model's
    const Case cases[] = {
        {60, 0, 60, 0, 0x1000},         // d = 0: 0x8000 x 0x8000 >> 16, plus 2, >> 2
        {60, 0, 83, 0, 0},              // d = 23: one halving
        {60, 0, 84, 0, 0x3FFF},         // d = 24: two octaves up
        {60, 0, 100, 0x40, 0x3FFF},
        {60, 0, 59, 0, 0},              // d = -1: s = 11, three halvings
        {60, 0, 48, 0, 0x0800},         // d = -12: s = 0, e = -3
        {60, 0, 47, 0, 0},              // d = -13: s = 11, e = -4
        {60, 0x7F, 60, 0x01, 0},        // the fine sum carries one semitone, fine step 0
        {60, 0xFF, 60, 0xFF, 0},        // 0x1FE carries three, fine step 0x7E
        {60, 0x10, 62, 0x30, 0},
        {0, 0, 0xFF, 0, 0},             // d = 255
        {0xFF, 0, 0, 0, 0},             // d = -255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base_semi << "/" << c.base_fine << " note " << c.semi << "/" << c.fine);
        const Snapshot s = both(k_note_to_pitch, [&] {
            cpu.gpr[4] = c.base_semi;
            cpu.gpr[5] = c.base_fine;
            cpu.gpr[6] = c.semi;
            cpu.gpr[7] = c.fine;
        });
        const u32 model = note_to_pitch(c.base_semi, c.base_fine, c.semi, c.fine);
        EXPECT_EQ(s.cpu.gpr[2], model);
        if (c.expect) { EXPECT_EQ(s.cpu.gpr[2], c.expect); }
        // These registers must still hold the fixture's fill, 0x00100000 + 0x100 * number
        // (0x00101000 for register 16), so the conversion leaves them alone.
        for (u32 reg : {9u, 10u, 11u, 16u, 17u}) EXPECT_EQ(s.cpu.gpr[reg], 0x00100000u + 0x100u * reg);
    }
    // An octave up doubles the sample's rate.
    const Snapshot base = both(k_note_to_pitch, [&] { cpu.gpr[4] = 60; cpu.gpr[5] = 0; cpu.gpr[6] = 72; cpu.gpr[7] = 0; });
    // For d = 12 the exponent is -1, so (0x4000 + 1) >> 1 gives 0x2000, twice the 0x1000 of the
    // base note.
    EXPECT_EQ(base.cpu.gpr[2], 0x2000u) << "12 semitones up: double the sample's rate";
}

TEST_F(NoteConversion, PitchToNote) {
    struct Case { u32 base_semi, base_fine, pitch, t1, t2; };
    const Case cases[] = {
        {60, 0, 0x1000, 0x33, 0x44},     // t3 = 12: no octave term
        {60, 0, 0x0800, 0x33, 0x44},     // t3 = 11: an octave down
        {60, 0, 0x4000, 0x33, 0x44},     // treated as 0x3FFF
        {60, 0, 0x7FFF, 0x33, 0x44},
        {60, 0, 0x12345678, 0x33, 0x44}, // the low 16 bits
        {60, 0, 0x2000, 0x33, 0x44},
        {60, 0x40, 0x1800, 0x33, 0x44},
        {60, 0x7F, 0x1000, 0x33, 0x44},  // the fine sum carries
        {60, 0, 0x1001, 0x33, 0x44},
        {60, 0, 0x10F0, 0x33, 0x44},
        {60, 0, 0, 0x05, 0x03},          // nothing found: the caller's t2 and t1
        {40, 0x20, 0, 0x7E, 0x0B},
        {60, 0, 0x0001, 0x33, 0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "base " << c.base_semi << "/" << c.base_fine << " pitch " << c.pitch);
        const Snapshot s = both(k_pitch_to_note, [&] {
            cpu.gpr[4] = c.base_semi;
            cpu.gpr[5] = c.base_fine;
            cpu.gpr[6] = c.pitch;
            cpu.gpr[9] = c.t1;
            cpu.gpr[10] = c.t2;
        });
        EXPECT_EQ(s.cpu.gpr[2], pitch_to_note(c.base_semi, c.base_fine, c.pitch, c.t1, c.t2));
        EXPECT_EQ(s.cpu.gpr[2] & 1, 0u) << "the fine part is even";
    }
    // The semitone parts invert the note conversion: 0x1000 is the base note itself, 0x2000 an
    // octave above it.
    const Snapshot same = both(k_pitch_to_note, [&] { cpu.gpr[4] = 60; cpu.gpr[5] = 0; cpu.gpr[6] = 0x1000; });
    EXPECT_EQ(same.cpu.gpr[2], 60u << 8);
    const Snapshot octave = both(k_pitch_to_note, [&] { cpu.gpr[4] = 60; cpu.gpr[5] = 0; cpu.gpr[6] = 0x2000; });
    EXPECT_EQ(octave.cpu.gpr[2], 72u << 8);
    // A failed search divides by the caller's entry: with a fine entry of 0 found at once.
    const Snapshot failed = both(k_pitch_to_note, [&] {
        cpu.gpr[4] = 0; cpu.gpr[5] = 0; cpu.gpr[6] = 0; cpu.gpr[9] = 9; cpu.gpr[10] = 2;
    });
    EXPECT_EQ(failed.cpu.gpr[10], 2u) << "t2 as the caller left it";
    EXPECT_EQ(failed.cpu.gpr[9], 9u) << "t1 as the caller left it";
    // With pitch 0 the bit index is 0, which takes off 144 semitones: 2 - 144 = -142, or 0xFF72 in
    // 16 bits. The fine part is 0 + 9 + 1 = 10, so v0 is 0xFF720A.
    EXPECT_EQ(failed.cpu.gpr[2], ((2u + 0u + u32(-144) + 0u) & 0xFFFF) << 8 | 10u);
}

// ---- The event-wait stub ----

TEST_F(VoiceRegisters, EventWaitStubCallsTheKernelAndReturnsItsResult) {
    stand_in(0xB0, [&](CPUState& c) {
        EXPECT_EQ(c.gpr[9], 0x0Au) << "t1: wait for an event";
        EXPECT_EQ(c.gpr[10], 0xB0u);
        EXPECT_EQ(c.gpr[4], 0xF1000004u);
        c.gpr[2] = 1;
    });
    const Snapshot s = both(k_event_wait, [&] { cpu.gpr[4] = 0xF1000004u; });
    EXPECT_EQ(s.calls, std::vector<u32>{0x800000B0u});
    EXPECT_EQ(s.cpu.gpr[2], 1u);
    for (u32 reg = 1; reg < 32; ++reg) {
        // Exempt are the result, the argument set above, the two registers the stub loads, and the
        // stack pointer and return address, which do not carry the fill pattern. All others must
        // come through untouched.
        if (reg == 2 || reg == 4 || reg == 9 || reg == 10 || reg == 29 || reg == 31) continue;
        EXPECT_EQ(s.cpu.gpr[reg], 0x00100000u + 0x100u * reg) << "register " << reg;
    }
}

TEST_F(VoiceRegisters, EventWaitStubsLastWordRunsOnIntoTheSetter) {
    // No kernel call: the setter runs with the registers as they are, here a record whose voice
    // set is empty.
    stand_in(0xB0, [&](CPUState&) { ADD_FAILURE() << "a kernel call"; });
    // Twelve bytes into the stub is its fourth and last word, at 0x8002B5AC, directly before
    // k_setter.
    const Run r = both_hw(k_event_wait + 12, [&] { cpu.gpr[4] = 0x80100000u; });
    EXPECT_TRUE(r.s.calls.empty());
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    // The setter's frame is 0x38 bytes below the entry stack pointer. Its locals are still
    // readable in RAM after it returns, which makes the delay's effect visible.
    EXPECT_EQ(word(r.s, 0x801FFF00u - 0x38 + 0x14), 169u) << "the closing delay ran";
}

// ---- The voice attribute setter ----

// A voice attribute record as the library's callers build it.
struct Attributes {
    u32 voices = 0, mask = 0;
    u16 left = 0, right = 0, left_mode = 0, right_mode = 0;
    u16 pitch = 0, note = 0, base_note = 0;
    u32 start = 0, loop = 0, attack_mode = 0, sustain_mode = 0, release_mode = 0;
    u16 attack = 0, decay = 0, sustain = 0, release = 0, level = 0, adsr_low = 0, adsr_high = 0;
    // Stores the fields at the offsets where the setter reads them. Bytes 0x10-0x13 are not
    // written, and fields a test leaves at zero are stored as zero, so the mask alone decides what
    // has an effect.
    void write(u32 at) const {
        psx_write_word(at + 0x00, voices);
        psx_write_word(at + 0x04, mask);
        psx_write_half(at + 0x08, left);
        psx_write_half(at + 0x0A, right);
        psx_write_half(at + 0x0C, left_mode);
        psx_write_half(at + 0x0E, right_mode);
        psx_write_half(at + 0x14, pitch);
        psx_write_half(at + 0x16, note);
        psx_write_half(at + 0x18, base_note);
        psx_write_word(at + 0x1C, start);
        psx_write_word(at + 0x20, loop);
        psx_write_word(at + 0x24, attack_mode);
        psx_write_word(at + 0x28, sustain_mode);
        psx_write_word(at + 0x2C, release_mode);
        psx_write_half(at + 0x30, attack);
        psx_write_half(at + 0x32, decay);
        psx_write_half(at + 0x34, sustain);
        psx_write_half(at + 0x36, release);
        psx_write_half(at + 0x38, level);
        psx_write_half(at + 0x3A, adsr_low);
        psx_write_half(at + 0x3C, adsr_high);
    }
};

constexpr u32 k_record = 0x80100000u, k_base_notes = 0x80031A08u;

class AttributeSetter : public VoiceRegisters {
protected:
    // The extra setup runs before the log is cleared, so it can seed SPU registers or base notes
    // without its stores showing up among the setter's writes.
    Run set(const Attributes& a, const std::function<void()>& more = {}) {
        return both_hw(k_setter, [&] {
            a.write(k_record);
            if (more) more();
            cpu.gpr[4] = k_record;
        });
    }
    static std::vector<u32> offsets(const Run& r) {
        std::vector<u32> out;
        for (auto [off, v] : r.log) out.push_back(off);
        return out;
    }
    static u16 last_write(const Run& r, u32 offset) {
        u16 v = 0xDEAD;
        for (auto [off, value] : r.log)
            if (off == offset) v = value;
        return v;
    }
};

TEST_F(AttributeSetter, EmptyVoiceSetWritesNothingButStillWaits) {
    // Only bits 0-23 name voices, so a set with just the top byte filled counts as empty too.
    for (u32 voices : {0u, 0xFF000000u}) {
        Attributes a;
        a.voices = voices;
        const Run r = set(a);
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.s, 0x801FFF00u - 0x38 + 0x10), 2u) << "two passes";
        EXPECT_EQ(word(r.s, 0x801FFF00u - 0x38 + 0x14), 169u);
        for (u32 reg : {16u, 17u, 18u, 19u, 20u, 21u, 29u, 31u}) EXPECT_EQ(r.s.cpu.gpr[reg], reg == 29 ? 0x801FFF00u : reg == 31 ? k_return : 0x00100000u + 0x100u * reg);
    }
}

TEST_F(AttributeSetter, MaskZeroWritesEveryAttributeInOrder) {
    Attributes a;
    a.voices = 1u << 5;
    a.left = 0x1234; a.right = 0x0020; a.right_mode = 3;
    a.pitch = 0x0ABC; a.note = 72 << 8; a.base_note = 60 << 8;
    a.start = 0x1000; a.loop = 0x1800;
    a.adsr_low = 0x1111; a.adsr_high = 0x2222;
    a.attack = 0x10; a.attack_mode = 5; a.decay = 3; a.sustain = 0x20; a.sustain_mode = 7;
    a.release = 0x05; a.release_mode = 7; a.level = 9;
    const Run r = set(a);
    const u32 v = 0x50;  // voice 5's registers
    // The order matters: the base note goes into RAM before the note is converted against it, and
    // the raw ADSR words are written before the single fields, each of which then changes a part
    // of the word already there.
    EXPECT_EQ(offsets(r), (std::vector<u32>{v + 4, v + 4, v + 0, v + 2, v + 6, v + 0xE, v + 8, v + 0xA, v + 8, v + 8,
                                            v + 0xA, v + 0xA, v + 8}));
    ASSERT_EQ(r.log.size(), 13u);
    EXPECT_EQ(r.log[0].second, 0x0ABC) << "the pitch";
    EXPECT_EQ(r.log[1].second, 0x2000) << "then the note an octave above the base note just stored";
    EXPECT_EQ(half(r.s, k_base_notes + 2 * 5), 60 << 8);
    EXPECT_EQ(r.log[2].second, 0x1234) << "left: fixed (mode 0)";
    EXPECT_EQ(r.log[3].second, 0xA020) << "right: mode 3, linear decrease";
    EXPECT_EQ(r.log[4].second, 0x1000 >> 3) << "start, in 8-byte units";
    EXPECT_EQ(r.log[5].second, 0x1800 >> 3) << "loop";
    EXPECT_EQ(r.log[6].second, 0x1111);
    EXPECT_EQ(r.log[7].second, 0x2222);
    // The attack replaces the high byte of 0x1111 and keeps the low one: the exponential bit
    // 0x8000 with rate 0x10 gives 0x90, then 0x11. Decay then changes only bits 4-7 (0x9031) and
    // the sustain level bits 0-3 (0x9039).
    EXPECT_EQ(r.log[8].second, 0x9011) << "attack 0x10, exponential";
    EXPECT_EQ(r.log[9].second, 0x9031) << "decay 3";
    // The low six bits, 0x22, survive from the raw word, and 0x320 << 6 is 0xC800, so the register
    // becomes 0xC822. The release then replaces those six bits with 0x25, exponential bit 0x20 and
    // rate 5, for 0xC825.
    EXPECT_EQ(r.log[10].second, (0x2222 & 0x3F) | ((0x20 | 0x300) << 6)) << "sustain, exponential decrease";
    EXPECT_EQ(r.log[11].second, (r.log[10].second & 0xFFC0) | 0x25) << "release, exponential";
    EXPECT_EQ(r.log[12].second, 0x9039) << "sustain level 9";
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
}

TEST_F(AttributeSetter, VolumeModesThroughTheJumpTables) {
    struct Case { u32 mask; u16 value, mode; u32 offset; u16 expect; };
    // Mask 0x5 is the left volume with its mode bit, 0xA the right. Modes 1 to 7 put 0x7000 +
    // 0x1000 * mode above a rate held to 0-0x7F, so mode 2 with 0x20 is 0x9020. Offsets 0x30 and
    // 0x32 are voice 3's two volumes.
    const Case cases[] = {
        {0x5, 0xFFFF, 0, 0x30, 0x7FFF},  // fixed: bit 15 cleared
        {0x5, 0x0050, 1, 0x30, 0x8050},
        {0x5, 0x0020, 2, 0x30, 0x9020},
        {0x5, 0xFFF0, 3, 0x30, 0xA000},  // a negative rate becomes 0
        {0x5, 0x007F, 4, 0x30, 0xB07F},
        {0x5, 0x0001, 5, 0x30, 0xC001},
        {0x5, 0x0002, 6, 0x30, 0xD002},
        {0x5, 0x0100, 7, 0x30, 0xE07F},  // a rate above 0x7F becomes 0x7F
        {0x5, 0x1234, 8, 0x30, 0x1234},  // no mode of the table: fixed
        {0x1, 0x0050, 1, 0x30, 0x0050},  // the mode bit clear: fixed whatever the mode
        {0xA, 0x0050, 1, 0x32, 0x8050},
        {0xA, 0x0040, 2, 0x32, 0x9040},
        {0xA, 0xFFF0, 3, 0x32, 0xA000},
        {0xA, 0x0003, 4, 0x32, 0xB003},
        {0xA, 0x0004, 5, 0x32, 0xC004},
        {0xA, 0x0005, 6, 0x32, 0xD005},
        {0xA, 0x0080, 7, 0x32, 0xE07F},
        {0xA, 0xFFFF, 0, 0x32, 0x7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " mode " << c.mode << " value " << c.value);
        Attributes a;
        a.voices = 1u << 3;
        a.mask = c.mask;
        // Both sides get the same value and mode, so a routine that served the wrong side would
        // show up only in the offset, or as a second write.
        a.left = a.right = c.value;
        a.left_mode = a.right_mode = c.mode;
        const Run r = set(a);
        ASSERT_EQ(r.log.size(), 1u);
        EXPECT_EQ(r.log[0], (std::pair<u32, u16>{c.offset, c.expect}));
    }
}

TEST_F(AttributeSetter, ModeBitsAloneChangeNothing) {
    Attributes a;
    a.voices = 0xFFFFFF;
    // The first five bits are the mode bits for left, right, attack, sustain and release. Without
    // the matching value bit none of them may cause a write, for any of the 24 voices; the last
    // two bits select nothing either.
    a.mask = 0x0004 | 0x0008 | 0x0100 | 0x0200 | 0x0400 | 0x80000 | 0x80000000u;
    a.left_mode = 1; a.attack_mode = 5; a.sustain_mode = 7; a.release_mode = 7;
    const Run r = set(a);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(AttributeSetter, EnvelopeFields) {
    // Each mask pairs a value bit with its mode bit: 0x800 and 0x100 attack, 0x2000 and 0x200
    // sustain, 0x4000 and 0x400 release; decay (0x1000) and level (0x8000) have none. Sustain
    // modes 1, 5 and 7 add 0, 0x200 and 0x300 to the rate, and other values fall back to 0x100.
    struct Case { u32 mask; u16 attack, decay, sustain, release, level; u32 attack_mode, sustain_mode, release_mode;
                  u32 offset; u16 expect; };
    // Voice 1's ADSR words start as 0x55AB (low) and 0x7FFF (high).
    const Case cases[] = {
        {0x0800, 0x90, 0, 0, 0, 0, 5, 0, 0, 0x18, 0x7FAB},       // 0x90 -> 0x7F, linear without the mode bit
        {0x0900, 0x90, 0, 0, 0, 0, 5, 0, 0, 0x18, 0xFFAB},       // and exponential with it
        {0x0900, 0x12, 0, 0, 0, 0, 4, 0, 0, 0x18, 0x12AB},
        {0x1000, 0, 0x20, 0, 0, 0, 0, 0, 0, 0x18, 0x55FB},       // decay 0x20 -> 0xF
        {0x8000, 0, 0, 0, 0, 0x1F, 0, 0, 0, 0x18, 0x55AF},       // level 0x1F -> 0xF
        {0x2000, 0, 0, 0x90, 0, 0, 0, 1, 0, 0x1A, (0x7FFF & 0x3F) | (0x7F | 0x100) << 6},  // linear decrease without the mode bit
        {0x2200, 0, 0, 0x10, 0, 0, 0, 1, 0, 0x1A, 0x3F | 0x10 << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 5, 0, 0x1A, 0x3F | (0x10 | 0x200) << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 7, 0, 0x1A, 0x3F | (0x10 | 0x300) << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 2, 0, 0x1A, 0x3F | (0x10 | 0x100) << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 6, 0, 0x1A, 0x3F | (0x10 | 0x100) << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 8, 0, 0x1A, 0x3F | (0x10 | 0x100) << 6},
        {0x2200, 0, 0, 0x10, 0, 0, 0, 0xFFFFFFFFu, 0, 0x1A, 0x3F | (0x10 | 0x100) << 6},
        {0x4400, 0, 0, 0, 0x25, 0, 0, 0, 3, 0x1A, 0x7FDF},       // 0x25 -> 0x1F, linear
        {0x4400, 0, 0, 0, 0x05, 0, 0, 0, 0, 0x1A, 0x7FC5},
        {0x4400, 0, 0, 0, 0x05, 0, 0, 0, 7, 0x1A, 0x7FE5},       // exponential
        {0x4000, 0, 0, 0, 0x05, 0, 0, 0, 7, 0x1A, 0x7FC5},       // the mode bit clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask);
        Attributes a;
        a.voices = 1u << 1;
        a.mask = c.mask;
        a.attack = c.attack; a.decay = c.decay; a.sustain = c.sustain; a.release = c.release; a.level = c.level;
        a.attack_mode = c.attack_mode; a.sustain_mode = c.sustain_mode; a.release_mode = c.release_mode;
        const Run r = set(a, [] {
            // Seeded so that kept bits can be told from written ones. An attack of 0x7F keeps the
            // low byte 0xAB and gives 0x7FAB; a release of 5 keeps 0x7FC0 and gives 0x7FC5.
            psx_write_half(k_spu + 0x18, 0x55AB);
            psx_write_half(k_spu + 0x1A, 0x7FFF);
        });
        ASSERT_EQ(r.log.size(), 1u);
        EXPECT_EQ(r.log[0], (std::pair<u32, u16>{c.offset, c.expect}));
    }
}

TEST_F(AttributeSetter, PitchByNoteUsesEachVoicesOwnBaseNote) {
    // Voices 2 and 9 only; every entry of the table distinct, so the entry read shows.
    Attributes a;
    a.voices = (1u << 2) | (1u << 9);
    a.mask = 0x20;
    a.note = 72 << 8;
    const Run r = set(a, [] {
        for (u32 v = 0; v < 24; ++v) psx_write_half(k_base_notes + 2 * v, u16((54 + v) << 8));
    });
    ASSERT_EQ(r.log.size(), 2u);
    // Sixteen semitones are one octave and 4: entry 4 is 41285, halved to 20642, then (20642 + 1)
    // >> 1 is 0x2851. For voice 9, entry 9 is 55108, halved to 27554, and (27554 + 2) >> 2 is
    // 0x1AE9.
    EXPECT_EQ(r.log[0], (std::pair<u32, u16>{0x24, 0x2851})) << "voice 2: base 56, 16 semitones up";
    EXPECT_EQ(r.log[1], (std::pair<u32, u16>{0x94, 0x1AE9})) << "voice 9: base 63, 9 up";
}

TEST_F(AttributeSetter, BaseNoteAndPitchForEverySelectedVoice) {
    Attributes a;
    a.voices = 0x00FFFFFFu;
    a.mask = 0x10 | 0x40;
    a.pitch = 0x1234;
    a.base_note = 0x3C40;
    const Run r = set(a);
    // Base notes go to RAM, not to the SPU, so the log holds just one pitch write per voice, in
    // ascending voice order.
    ASSERT_EQ(r.log.size(), 24u);
    for (u32 v = 0; v < 24; ++v) {
        EXPECT_EQ(r.log[v], (std::pair<u32, u16>{16 * v + 4, 0x1234}));
        EXPECT_EQ(half(r.s, k_base_notes + 2 * v), 0x3C40);
    }
}
TEST_F(AttributeSetter, VoicesPlayAtThePitchTheNoteGives) {
    // A looping block of sound data: 14 samples high, 14 low, one period per 28 samples.
    std::vector<u8> block(16, 0x77);
    block[0] = 0x00;  // shift 0, no filter
    block[1] = 0x07;  // loop start, repeat, end: the block loops on itself
    // Bytes 2-8 keep the nibble 7 and bytes 9-15 become 8, which is -8 as a signed sample. Two
    // samples a byte make 14 high and 14 low, a square wave that crosses zero twice per period.
    for (int i = 9; i < 16; ++i) block[i] = 0x88;
    Attributes a;
    a.voices = (1u << 3) | (1u << 17);
    a.mask = 0x1 | 0x2 | 0x20 | 0x40 | 0x80 | 0x10000 | 0x20000 | 0x40000;
    a.left = a.right = 0x1FFF;
    a.base_note = 60 << 8;
    a.note = 72 << 8;          // an octave above: twice the sample's rate
    a.start = a.loop = 0x1000;
    a.adsr_low = 0x000F;       // fastest linear attack, sustain level full
    a.adsr_high = 0x0000;
    spu_shadow_set_enabled(0);
    spu_set_output_gate(nullptr);
    // Copied straight into sound RAM inside the setup because each of the two runs resets the SPU
    // first. The checks and the playback that follow use the state the second run leaves behind.
    const Run r = set(a, [&] { std::memcpy(spu_get_ram() + 0x1000, block.data(), block.size()); });
    for (u32 v : {3u, 17u}) {
        EXPECT_EQ(spu_read(k_spu + 16 * v + 4), 0x2000) << "voice " << v << ": pitch by note";
        EXPECT_EQ(spu_read(k_spu + 16 * v + 6), 0x1000 >> 3);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 8), 0x000F);
    }
    // Keyed on, full main volume, the SPU on and unmuted; a tenth of a second.
    spu_write(0x1F801D80, 0x3FFF);
    spu_write(0x1F801D82, 0x3FFF);
    spu_write(0x1F801DAA, 0xC000);
    // Bring the SPU up to the present and discard what it has produced, so that the samples taken
    // later begin at key on.
    spu_catch_up();
    spu_output_flush();
    spu_write(0x1F801D88, 1u << 3);
    // Key on is split over two registers: this one covers the voices from 16 up, so voice 17 is
    // bit 1.
    spu_write(0x1F801D8A, 1u << (17 - 16));
    psx_cycle_count += 4410ull * spu_internal::kCyclesPerFrame;
    spu_catch_up();
    std::vector<i16> out(2 * spu_output_available());
    // Samples are interleaved left and right, hence two values a frame. The buffer is cut to the
    // number of frames actually delivered, so no padding zeros enter the counts.
    out.resize(2 * spu_output_pop(out.data(), spu_output_available()));
    ASSERT_GE(out.size(), 2u * 4000);
    u32 crossings = 0, loud = 0;
    for (size_t i = 2; i + 1 < out.size(); i += 2) {
        // Steps two values at a time, so a left sample is compared with the previous left sample
        // and never with the right channel.
        if ((out[i] < 0) != (out[i - 2] < 0)) ++crossings;
        if (out[i] > 8000 || out[i] < -8000) ++loud;
    }
    const double seconds = double(out.size() / 2) / 44100.0;
    // 14 output samples a period at twice the rate: 3,150 Hz, two crossings each.
    EXPECT_NEAR(crossings / seconds, 2 * 3150.0, 2 * 3150.0 * 0.02);
    // Only left samples are counted, half of the buffer, so a quarter of its size means that more
    // than half of them are loud.
    EXPECT_GT(loud, out.size() / 4) << "the envelope at its sustain level";
    for (u32 v : {3u, 17u}) EXPECT_GT(spu_read(k_spu + 16 * v + 12), 0x7000) << "voice " << v << "'s envelope";
    EXPECT_TRUE(r.s.calls.empty());
}

TEST_F(AttributeSetter, StubsAreEntriesAndResumePointsLeadIntoTheBody) {
    const auto row = [](u32 at) -> const psx_game_dispatch_entry* {
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
            if (k_psx_game_dispatch[i].address == at) return &k_psx_game_dispatch[i];
        return nullptr;
    };
    for (u32 k = 0; k < 7; ++k)
        for (u32 stub : {0x8002B6ECu + 8 * k, 0x8002B7CCu + 8 * k}) {
            // Each table has seven stubs, eight bytes apart. A resume value of 0 marks a row as an
            // ordinary entry, whereas a resume row carries its own address there.
            const psx_game_dispatch_entry* e = row(stub);
            ASSERT_NE(e, nullptr) << std::hex << stub;
            EXPECT_EQ(e->resume, 0u) << std::hex << stub;
        }
    u32 resume_rows = 0;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
        if (k_psx_game_dispatch[i].fn == &func_8002B6EC && k_psx_game_dispatch[i].resume != 0) ++resume_rows;
    // An exact count, so it has to change whenever the routine gains or loses a resume point.
    EXPECT_EQ(resume_rows, 97u);
    for (u32 at : {0x8002B674u, 0x8002B864u, 0x8002B884u, 0x8002B5E8u, 0x8002BB84u}) {
        const psx_game_dispatch_entry* e = row(at);
        ASSERT_NE(e, nullptr) << std::hex << at;
        EXPECT_EQ(e->resume, at);
        EXPECT_EQ(e->fn, &func_8002B6EC);
    }
    EXPECT_EQ(row(0x8002B6D4u)->fn, &func_8002B6EC) << "the left mode's table jump";
    EXPECT_EQ(row(0x8002B7B4u)->fn, &func_8002B6EC) << "the right mode's";

    // Resumed at the return from the note conversion with the machine as the call left it: the
    // rest of the routine runs in the body, both ways alike.
    Attributes a;
    a.voices = 1u << 4;
    a.mask = 0x20 | 0x1;
    a.left = 0x0123;
    const Run r = both_hw(0x8002B674u, [&] {
        a.write(k_record);
        // The frame and registers of voice 4 at that point, the conversion's v0 = 0x0ABC.
        cpu.gpr[29] = 0x801FFF00u - 0x38;
        // The body continues with whatever these registers hold, so they must agree with one
        // another: s3 is the voice's register index in halfwords, 8 per voice, s4 the voice number
        // and s5 the address of its base note.
        cpu.gpr[16] = k_record;
        cpu.gpr[17] = a.mask;
        cpu.gpr[18] = 0;
        cpu.gpr[19] = 8 * 4;
        cpu.gpr[20] = 4;
        cpu.gpr[21] = k_base_notes + 2 * 4;
        cpu.gpr[2] = 0x0ABC;
        // The routine reloads its return address and s0 from these frame slots when it leaves.
        // Without the first it would not come back to k_return, and the second is a marker checked
        // below.
        psx_write_word(0x801FFF00u - 0x38 + 0x30, k_return);
        psx_write_word(0x801FFF00u - 0x38 + 0x18, 0x5150u);
    });
    // The conversion's result is stored first as voice 4's pitch at 0x44, then the mask's
    // remaining bit leads to the left volume at 0x40.
    EXPECT_EQ(r.log, (std::vector<std::pair<u32, u16>>{{0x44, 0x0ABC}, {0x40, 0x0123}}));
    EXPECT_EQ(r.s.cpu.gpr[16], 0x5150u) << "s0 restored from the frame";
    EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
}

}  // namespace

}  // namespace game_voice_registers_test
