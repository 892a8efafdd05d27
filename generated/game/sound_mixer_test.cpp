// The sound library's mixer attribute setter, its read-back and the mute switch. Each routine runs
// generated and interpreted on one fixture: on the machine's SPU with the register writes of both
// runs logged and compared, or over a register block in RAM where a register's value must be one
// the SPU would not give back (a sweep's master volume reads as its current level).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "generated/game/test/spu_log_fixture.h"

// Runs the setter, the read-back and the mute switch in both forms and checks what each leaves
// behind. A Mixer is laid out in guest memory, both_on_spu runs the routine, and the returned Run
// carries the write log and a snapshot of the machine. Setter and mute tests judge mainly by the
// log, so the order and repetition of writes count; read-back tests judge by the record in the
// snapshot. Tests that need exact register contents first store k_fake_regs in the word at
// k_reg_base. The two functions declared here serve the dispatch test, which compares row pointers
// with them.
void func_800295E4(CPUState* cpu);
void func_8002963C(CPUState* cpu);

namespace game_sound_mixer_test {

namespace {

using game_test::Snapshot;
using Log = game_test::SpuLog;

constexpr u32 k_setter = 0x800295E4u, k_readback = 0x8002A310u, k_mute = 0x8002A154u;
// Address of a guest word that points to the register block. Storing k_fake_regs there sends the
// setter and the read-back to RAM, which is why the read helper can demand an empty SPU log.
constexpr u32 k_reg_base = 0x8003193Cu;
// The setter takes its record from the first address and the read-back fills the second. A record
// ends at offset 0x28, so the 0x100 bytes between them keep the two apart.
constexpr u32 k_record = 0x80100000u, k_record2 = 0x80100100u;
constexpr u32 k_fake_regs = 0x80180000u;  // a register block in RAM
// Offsets from the start of a register block, not addresses: they are added to k_spu or to
// k_fake_regs, and the log names registers by the same offsets.
constexpr u32 k_master_l = 0x180, k_master_r = 0x182, k_control = 0x1AA;
constexpr u32 k_cd_l = 0x1B0, k_cd_r = 0x1B2, k_ext_l = 0x1B4, k_ext_r = 0x1B6;

// A mixer attribute record as the game's callers build it.
struct Mixer {
    // One bit per field: 0x1 left, 0x2 right, 0x4 left_mode, 0x8 right_mode, 0x40 cd_left, 0x80
    // cd_right, 0x100 cd_reverb, 0x200 cd_mix, 0x400 ext_left, 0x800 ext_right, 0x1000 ext_reverb,
    // 0x2000 ext_mix. Zero, the default, selects all of them.
    u32 mask = 0;
    u16 left = 0, right = 0, left_mode = 0, right_mode = 0;
    u16 cd_left = 0, cd_right = 0;
    u32 cd_reverb = 0, cd_mix = 0;
    u16 ext_left = 0, ext_right = 0;
    u32 ext_reverb = 0, ext_mix = 0;
    // Leaves the half words at 0x0C and 0x0E alone. The read-back puts the current volumes there,
    // and the setter has nothing to apply from them.
    void write(u32 at) const {
        psx_write_word(at + 0x00, mask);
        psx_write_half(at + 0x04, left);
        psx_write_half(at + 0x06, right);
        psx_write_half(at + 0x08, left_mode);
        psx_write_half(at + 0x0A, right_mode);
        psx_write_half(at + 0x10, cd_left);
        psx_write_half(at + 0x12, cd_right);
        psx_write_word(at + 0x14, cd_reverb);
        psx_write_word(at + 0x18, cd_mix);
        psx_write_half(at + 0x1C, ext_left);
        psx_write_half(at + 0x1E, ext_right);
        psx_write_word(at + 0x20, ext_reverb);
        psx_write_word(at + 0x24, ext_mix);
    }
};

class SoundMixer : public game_test::SpuLogTest {
protected:
    using Run = SpuRun;
    // The start value of the control register goes in during set-up, whose writes do not appear in
    // the log. It matters because the setter changes single bits of that register and keeps the
    // others.
    Run set(const Mixer& m, u16 control = 0) {
        return both_on_spu(k_setter, [&] {
            psx_write_half(k_spu + k_control, control);
            m.write(k_record);
            cpu.gpr[4] = k_record;
        });
    }
};

// ---- The attribute setter ----

TEST_F(SoundMixer, MaskZeroAppliesEveryFieldInOrder) {
    Mixer m;
    m.left = 0x0050; m.left_mode = 3;
    m.right = 0x1234; m.right_mode = 0;
    m.cd_left = 0x1111; m.cd_right = 0x2222; m.ext_left = 0x3333; m.ext_right = 0x4444;
    m.cd_reverb = 1; m.cd_mix = 0; m.ext_reverb = 0x10000; m.ext_mix = 0;
    // The four flags each cause a control write of their own. From 0xC003, CD reverb sets bit 2
    // (0xC007), CD mix clears bit 0 (0xC006), external reverb sets bit 3 (0xC00E) and external mix
    // clears bit 1 (0xC00C).
    const Run r = set(m, 0xC003);
    EXPECT_EQ(r.log, (Log{{k_master_l, 0xA050}, {k_master_r, 0x1234}, {k_cd_l, 0x1111}, {k_cd_r, 0x2222},
                          {k_ext_l, 0x3333}, {k_ext_r, 0x4444},
                          {k_control, 0xC007}, {k_control, 0xC006}, {k_control, 0xC00E}, {k_control, 0xC00C}}));
    // Register 29 is the MIPS stack pointer, so any stack space the routine takes must be given
    // back by its end.
    EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
    EXPECT_TRUE(r.s.calls.empty());
}

TEST_F(SoundMixer, MasterVolumesThroughTheirModes) {
    // Level and mode go to both channels, so the mask alone decides which channel is written and
    // whether the mode counts. A level without its mode bit is written as a fixed volume.
    struct Case { u32 mask; u16 level, mode; Log expect; };
    const Case cases[] = {
        {0x0004, 0x0050, 2, {}},                            // the mode bit alone writes nothing
        {0x0008, 0x0050, 2, {}},
        {0x0001, 0x0050, 2, {{k_master_l, 0x0050}}},        // the level alone: fixed, the mode not read
        {0x0002, 0x0050, 2, {{k_master_r, 0x0050}}},
        {0x0005, 0x1234, 8, {{k_master_l, 0x1234}}},        // no mode of the table: fixed
        {0x0005, 0x1234, 0x7FFF, {{k_master_l, 0x1234}}},
        {0x0005, 0x1234, 0xFFFF, {{k_master_l, 0x1234}}},   // mode -1
        {0x000A, 0x1234, 0xFFFF, {{k_master_r, 0x1234}}},
        {0x0005, 0xFFFF, 0, {{k_master_l, 0x7FFF}}},        // a fixed level keeps 15 bits
        {0x000A, 0xFFFF, 0, {{k_master_r, 0x7FFF}}},
        {0x0005, 200, 2, {{k_master_l, 0x907F}}},           // a sweep rate of 128 or more is 127
        {0x0005, u16(-5), 2, {{k_master_l, 0x9000}}},       // a negative one 0
        {0x0005, 100, 2, {{k_master_l, 0x9064}}},
        {0x0005, 0x7F, 7, {{k_master_l, 0xE07F}}},
        {0x000A, 200, 5, {{k_master_r, 0xC07F}}},
        {0x000A, u16(-5), 6, {{k_master_r, 0xD000}}},
        {0x000F, 0x0080, 1, {{k_master_l, 0x807F}, {k_master_r, 0x807F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " level " << c.level << " mode " << c.mode);
        Mixer m;
        m.mask = c.mask;
        m.left = m.right = c.level;
        m.left_mode = m.right_mode = c.mode;
        EXPECT_EQ(set(m).log, c.expect);
    }
}

TEST_F(SoundMixer, EveryModeTakesItsTableEntry) {
    // Modes 0-7 on both channels: the fixed level and the seven sweeps of each table.
    for (u16 mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        Mixer m;
        m.mask = 0x000F;
        m.left = 0x0011;
        m.right = 0x0022;
        m.left_mode = m.right_mode = mode;
        // Mode 0 adds no bits; modes 1 to 7 step through 0x8000 to 0xE000. Mode 3 gives 0x8000 + 2
        // * 0x1000 = 0xA000, so the left register becomes 0xA011 and the right one 0xA022.
        const u16 bits = mode ? u16(0x8000 + (mode - 1) * 0x1000) : 0;
        const Run r = set(m);
        EXPECT_EQ(r.log, (Log{{k_master_l, u16(bits | 0x11)}, {k_master_r, u16(bits | 0x22)}}));
    }
}

TEST_F(SoundMixer, InputVolumesAndControlBits) {
    struct Case { u32 mask; u16 control; Log expect; };
    // One record serves all cases and only its mask changes, so a field that is filled in but not
    // selected must stay out of the log.
    Mixer m;
    m.cd_left = 0x0101; m.cd_right = 0x0202; m.ext_left = 0x0303; m.ext_right = 0x0404;
    m.cd_reverb = 0x10000;  // the upper half alone: the whole word is tested
    m.cd_mix = 0; m.ext_reverb = 0; m.ext_mix = 0x80000000u;
    // A control write is expected even when it changes nothing. With mask 0x3000 and control
    // 0x800A, clearing the external reverb bit gives 0x8002, and setting the external mix bit,
    // already on, writes 0x8002 again.
    const Case cases[] = {
        {0x0040, 0, {{k_cd_l, 0x0101}}},
        {0x0080 | 0x0800, 0, {{k_cd_r, 0x0202}, {k_ext_r, 0x0404}}},
        {0x0400, 0, {{k_ext_l, 0x0303}}},
        {0x0100, 0x8000, {{k_control, 0x8004}}},
        {0x0200, 0x8001, {{k_control, 0x8000}}},
        {0x0300, 0x8001, {{k_control, 0x8005}, {k_control, 0x8004}}},  // twice, the CD reverb first
        {0x1000 | 0x2000, 0x800A, {{k_control, 0x8002}, {k_control, 0x8002}}},
        {0x0010 | 0x0020, 0xFFFF, {}},                                  // bits without a field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask);
        m.mask = c.mask;
        EXPECT_EQ(set(m, c.control).log, c.expect);
    }
}

TEST_F(SoundMixer, ModeEntriesHaveRowsAndTheTailResumesInTheBody) {
    const auto row = [](u32 at) -> const psx_game_dispatch_entry* {
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
            if (k_psx_game_dispatch[i].address == at) return &k_psx_game_dispatch[i];
        return nullptr;
    };
    // Two runs of eight entries, 8 bytes apart: the left channel's from 0x8002963C and the right
    // channel's from 0x800296FC. Each needs a row with resume 0, which enters at a function's
    // start and not in its middle.
    for (u32 k = 0; k < 8; ++k)
        for (u32 entry : {0x8002963Cu + 8 * k, 0x800296FCu + 8 * k}) {
            const psx_game_dispatch_entry* e = row(entry);
            ASSERT_NE(e, nullptr) << std::hex << entry;
            EXPECT_EQ(e->resume, 0u);
        }
    std::vector<u32> head;
    u32 resume_rows = 0;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
        // Only rows that resume inside a function are counted from here on. Addresses are
        // collected in table order, so the comparison with head checks the order of the rows as
        // well as their number.
        if (r.resume == 0) continue;
        if (r.fn == &func_8002963C) {
            ++resume_rows;
            EXPECT_GE(r.address, 0x8002967Cu);
            EXPECT_LE(r.address, 0x80029958u);
        }
        if (r.fn == &func_800295E4) head.push_back(r.address);
    }
    EXPECT_EQ(resume_rows, 54u) << "the tail's";
    EXPECT_EQ(head, (std::vector<u32>{0x800295FCu, 0x80029608u, 0x80029610u, 0x80029624u})) << "up to the table jump";

    // Entered at the left channel's composition with a sweep's bits, and at the head's mode
    // decode: the rest of the routine runs in the body, both ways alike.
    Mixer m;
    m.mask = 0x000F;
    m.left = 0x0033;
    m.right = 0x0044;
    m.right_mode = 4;
    // Starting in the middle skips the code that loads the registers, so they are supplied by
    // hand. The left level 0x33 joins the 0xD000 in register 5 to give 0xD033, although the
    // record's left_mode is still 0; the right channel decodes mode 4 itself, giving 0xB044.
    const Run at_compose = both_on_spu(0x8002967Cu, [&] {
        m.write(k_record);
        cpu.gpr[4] = k_record;
        cpu.gpr[5] = 0xD000;  // a1: the mode bits
        cpu.gpr[9] = m.mask;
        cpu.gpr[10] = 0;
    });
    EXPECT_EQ(at_compose.log, (Log{{k_master_l, 0xD033}, {k_master_r, 0xB044}}));
    m.left_mode = 2;
    // Entered before the decode, the left mode now comes from the record: mode 2 gives 0x9000, and
    // with the level 0x9033.
    const Run at_decode = both_on_spu(0x80029610u, [&] {
        m.write(k_record);
        cpu.gpr[4] = k_record;
        cpu.gpr[9] = m.mask;
        cpu.gpr[10] = 0;
    });
    EXPECT_EQ(at_decode.log, (Log{{k_master_l, 0x9033}, {k_master_r, 0xB044}}));

    // Resumed before the table jump with the level alone, the routine's own function runs the
    // rest itself: no mode entry is entered.
    m.mask = 0x0003;
    // Starts at 1 so that the final 0 has to come from the run and cannot be the initial value.
    u32 last_entry = 1;
    const Run at_level = both_on_spu(0x80029608u, [&] {
        m.write(k_record);
        cpu.gpr[3] = 0;  // v1: no mode bit
        cpu.gpr[4] = k_record;
        cpu.gpr[9] = m.mask;
        cpu.gpr[10] = 0;
    }, [&](int way) { if (way == 0) last_entry = g_psx_last_fn_entry; });
    // The right mode is still 4 in the record, yet the register gets plain 0x0044, because mask 3
    // selects the levels without their modes.
    EXPECT_EQ(at_level.log, (Log{{k_master_l, 0x0033}, {k_master_r, 0x0044}}));
    EXPECT_EQ(last_entry, 0u);
}

// ---- The read-back ----

class MixerReadback : public SoundMixer {
protected:
    // The read-back over a register block in RAM holding these registers.
    Snapshot read(const std::vector<std::pair<u32, u16>>& regs) {
        // The pointer word is redirected before the registers are filled. The marker in the mask
        // word then shows that the read-back leaves offset 0 of the record alone, and register 2
        // must return 1.
        const Run r = both_on_spu(k_readback, [&] {
            psx_write_word(k_reg_base, k_fake_regs);
            for (auto [off, v] : regs) psx_write_half(k_fake_regs + off, v);
            psx_write_word(k_record2, 0xDEADBEEFu);
            cpu.gpr[4] = k_record2;
        });
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(r.s.cpu.gpr[2], 1u);
        EXPECT_EQ(word(r.s, k_record2), 0xDEADBEEFu) << "the mask word is not written";
        return r.s;
    }
};

TEST_F(MixerReadback, MasterVolumesDecodeIntoLevelAndMode) {
    struct Case { u16 reg, level, mode; };
    // With bit 15 clear the mode is 0 and bit 14 is copied up as the sign: 0x4000 reads as 0xC000.
    // With bit 15 set the level is the low 12 bits and the mode is bits 12 to 14 plus one, held at
    // 7: 0x9ABC gives level 0x0ABC and mode 2, while 0xE123 and 0xF123 both give mode 7.
    const Case cases[] = {
        {0x3FFF, 0x3FFF, 0}, {0x4000, 0xC000, 0}, {0x7FFF, 0xFFFF, 0}, {0x0000, 0x0000, 0},
        {0x8000, 0x0000, 1}, {0x9ABC, 0x0ABC, 2}, {0xA001, 0x0001, 3}, {0xB07F, 0x007F, 4},
        {0xCFFF, 0x0FFF, 5}, {0xD123, 0x0123, 6}, {0xE123, 0x0123, 7}, {0xF123, 0x0123, 7},
    };
    for (const Case& c : cases) {
        for (bool right : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << "register " << c.reg << (right ? " right" : " left"));
            // Has bits 14 and 15 clear, so the other channel must come back as this same value
            // with mode 0. A mix-up of the channels would show here.
            const u16 other = 0x1234;
            const Snapshot s = read({{k_master_l, right ? other : c.reg}, {k_master_r, right ? c.reg : other}});
            EXPECT_EQ(half(s, k_record2 + (right ? 0x06 : 0x04)), c.level);
            EXPECT_EQ(half(s, k_record2 + (right ? 0x0A : 0x08)), c.mode);
            EXPECT_EQ(half(s, k_record2 + (right ? 0x04 : 0x06)), other);
            EXPECT_EQ(half(s, k_record2 + (right ? 0x08 : 0x0A)), 0u);
        }
    }
}

TEST_F(MixerReadback, InputVolumesCurrentVolumesAndControlBits) {
    for (u16 control : {u16(0x4005), u16(0x000A), u16(0xFFFF), u16(0x0000)}) {
        SCOPED_TRACE(testing::Message() << std::hex << "control " << control);
        // The values with the top bit set, 0x8444 and 0xF666, must come back unchanged: the sweep
        // and sign decoding applies to the master volumes alone.
        const Snapshot s = read({{0x1B8, 0x1111}, {0x1BA, 0x2222}, {k_cd_l, 0x3333}, {k_cd_r, 0x8444},
                                 {k_ext_l, 0x5555}, {k_ext_r, 0xF666}, {k_control, control}});
        EXPECT_EQ(half(s, k_record2 + 0x0C), 0x1111);
        EXPECT_EQ(half(s, k_record2 + 0x0E), 0x2222);
        EXPECT_EQ(half(s, k_record2 + 0x10), 0x3333);
        EXPECT_EQ(half(s, k_record2 + 0x12), 0x8444);
        EXPECT_EQ(word(s, k_record2 + 0x14), u32(control >> 2 & 1)) << "CD reverb";
        EXPECT_EQ(word(s, k_record2 + 0x18), u32(control & 1)) << "CD mix";
        EXPECT_EQ(half(s, k_record2 + 0x1C), 0x5555);
        EXPECT_EQ(half(s, k_record2 + 0x1E), 0xF666);
        EXPECT_EQ(word(s, k_record2 + 0x20), u32(control >> 3 & 1)) << "external reverb";
        EXPECT_EQ(word(s, k_record2 + 0x24), u32(control >> 1 & 1)) << "external mix";
    }
}

TEST_F(MixerReadback, OnTheSpuItReadsTheRegistersAsTheSpuGivesThem) {
    const Run r = both_on_spu(k_readback, [&] {
        psx_write_half(k_spu + k_master_l, 0x1234);
        psx_write_half(k_spu + k_master_r, 0x4567);
        psx_write_half(k_spu + k_cd_l, 0x0ABC);
        psx_write_half(k_spu + k_control, 0xC00F);
        cpu.gpr[4] = k_record2;
    });
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(half(r.s, k_record2 + 0x04), 0x1234);
    // Bit 14 of 0x4567 is set, so the level comes back sign-extended as 0xC567.
    EXPECT_EQ(half(r.s, k_record2 + 0x06), u16(0x4567 - 0x8000));
    EXPECT_EQ(half(r.s, k_record2 + 0x10), 0x0ABC);
    for (u32 flag : {0x14u, 0x18u, 0x20u, 0x24u}) EXPECT_EQ(word(r.s, k_record2 + flag), 1u);
}

TEST_F(MixerReadback, TheSetterThenTheReadBackGiveTheRecordAgain) {
    // Over the RAM block: the setter writes the registers the read-back then decodes.
    for (u16 mode = 0; mode < 8; ++mode)
        for (int end = 0; end < 2; ++end) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " end " << end);
            Mixer m;
            m.left_mode = mode;
            // Pairs each mode with its opposite, so over the loop both channels go through all
            // eight modes.
            m.right_mode = u16(7 - mode);
            // Picks the ends of the ranges that survive the trip. A sweep keeps rates 0 to 0x7F; a
            // fixed level loses bit 15 and regains it from bit 14, so 0xC000 is stored as 0x4000
            // and read back as 0xC000.
            const auto level = [&](u16 md) { return md ? u16(end ? 0x7F : 0) : u16(end ? 0x3FFF : 0xC000); };
            m.left = level(m.left_mode);
            m.right = level(m.right_mode);
            m.cd_left = 0x1357; m.cd_right = 0x2468; m.ext_left = 0x7531; m.ext_right = 0x8642;
            // Flags are limited to 0 and 1 because the read-back returns a single bit; another
            // nonzero value would set the register bit but come back as 1.
            m.cd_reverb = end; m.cd_mix = 1 - end; m.ext_reverb = 1 - end; m.ext_mix = end;
            const Run set_run = both_on_spu(k_setter, [&] {
                psx_write_word(k_reg_base, k_fake_regs);
                m.write(k_record);
                cpu.gpr[4] = k_record;
            });
            // Carries the registers from the setter's snapshot into the block that the read-back
            // run fills for itself.
            std::vector<std::pair<u32, u16>> regs;
            for (u32 off : {k_master_l, k_master_r, k_cd_l, k_cd_r, k_ext_l, k_ext_r, k_control})
                regs.emplace_back(off, half(set_run.s, k_fake_regs + off));
            const Snapshot s = read(regs);
            for (u32 off = 0x04; off < 0x28; off += 2) {
                if (off == 0x0C || off == 0x0E) continue;  // the current volumes: the registers' own
                EXPECT_EQ(half(s, k_record2 + off), half(set_run.s, k_record + off)) << "offset 0x" << std::hex << off;
            }
        }
}

// ---- The mute switch ----

TEST_F(SoundMixer, MuteSwitch) {
    // The writes field is separate from the value: asking for a state the control register already
    // has, such as 0xC0FF with 0, still costs one write. Only bit 14 changes, set for 0 and
    // cleared for 1.
    struct Case { u32 a0; u16 before; bool writes; u16 after; };
    const Case cases[] = {
        {1, 0xC000, true, 0x8000},  // muted
        {1, 0x8000, true, 0x8000},
        {0, 0x8000, true, 0xC000},  // audible
        {0, 0xC0FF, true, 0xC0FF},
        {2, 0xC000, false, 0xC000},  // any other value: no access
        {0xFFFFFFFFu, 0x8000, false, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "a0 " << c.a0 << " control " << c.before);
        const Run r = both_on_spu(k_mute, [&] {
            psx_write_half(k_spu + k_control, c.before);
            cpu.gpr[4] = c.a0;
        });
        // The argument comes back as the result, also for values that cause no access.
        EXPECT_EQ(r.s.cpu.gpr[2], c.a0);
        if (c.writes) {
            EXPECT_EQ(r.log, (Log{{k_control, c.after}}));
        } else {
            EXPECT_TRUE(r.log.empty());
        }
        EXPECT_EQ(spu_read(k_spu + k_control), c.after);
    }
}

}  // namespace

}  // namespace game_sound_mixer_test
