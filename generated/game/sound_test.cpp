// The sound library's voice, volume and transfer routines and the allocation with retry, run
// generated and interpreted on one fixture. The register routines write the real SPU: each case
// sets the registers it reads back before each run, and both runs must leave the same values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/spu.h"

namespace game_sound_test {

namespace {

using game_test::Snapshot;

// Guest entry points of the routines under test; each is passed as the start address of a run.
constexpr u32 k_envelope = 0x80016E0Cu, k_transfer_address = 0x80016F4Cu, k_write = 0x80016FCCu;
constexpr u32 k_pitch = 0x8001702Cu, k_start = 0x8001709Cu, k_cd_input = 0x800170DCu;
constexpr u32 k_key = 0x8001714Cu, k_status = 0x8001730Cu;
constexpr u32 k_main_volume = 0x800173D8u, k_volume_query = 0x800173F8u, k_cd_volume = 0x80017458u;
constexpr u32 k_voice_volume = 0x80017478u, k_done = 0x800174F8u, k_voice_address = 0x800175A8u;
constexpr u32 k_alloc = 0x80017F88u;

constexpr u32 k_spu = 0x1F801C00u;
// Key state lives in guest RAM: k_keyed holds one bit per voice, and k_record has four halfwords
// for deferred requests, key on at +0 and +2 and key off at +4 and +6, low 16 voices first.
constexpr u32 k_keyed = 0x800319D8u, k_mode_flags = 0x80031A38u, k_deferred_bits = 0x80031A00u;
constexpr u32 k_deferred_flags = 0x80031A04u, k_record = 0x800CACECu;
// k_align is the first of four consecutive words: switch, shift, unit and mask. The conversion
// handler reads them at +0, +4, +8 and +12.
constexpr u32 k_next_start = 0x80031954u, k_align = 0x80031960u, k_finished = 0x80031970u;
constexpr u32 k_completion = 0x80031974u, k_transfer_mode = 0x800319DCu, k_transfer_event = 0x800319D4u;
constexpr u32 k_hook_word = 0x8003739Cu, k_hook = 0x80030000u;  // the retry hook: a stand-in

// Routines the tested code calls. The conversion gets a handler in SetUp; the others get one in
// the test that needs them, so that test controls the answer.
constexpr u32 k_convert = 0x80022DBCu, k_spu_write = 0x80022CF4u, k_event_test = 0x800239B0u;
constexpr u32 k_service = 0x8001E2E8u, k_sound_system = 0x80021C68u, k_clear = 0x80022F70u;
constexpr u32 k_defaults = 0x80023110u, k_allocator = 0x80038288u;
constexpr u32 k_sp = 0x801FFF00u, k_buf = 0x80100000u;

// Fixture for routines that write the SPU directly. SetUp replaces just the shared address
// conversion, and both_spu runs a case generated and interpreted and compares snapshots and chosen
// SPU registers.
class Sound : public game_test::GameTest {
protected:
    Sound() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // The address conversion: rounded up to the unit when the switch is on, shifted; a0 = -1
        // answers the converted address, -2 the rounded one, any other a0 stores the converted
        // address into register a0 (in halfwords from the base).
        stand_in(k_convert, [this](CPUState& c) {
            u32 a = c.gpr[5];
            const u32 unit = psx_read_word(k_align + 8);
            // The test for a zero unit prevents a modulo by zero. With unit 8 and mask 7, 0x1234
            // has remainder 4 and becomes (0x1234 + 8) & ~7 = 0x1238, while 0x1230 is already
            // aligned and stays.
            if (psx_read_word(k_align) && unit && a % unit) a = (a + unit) & ~psx_read_word(k_align + 12);
            // Masking the shift to five bits keeps it defined in C++ whatever the guest word
            // holds. With shift 3, 0x1238 becomes 0x247.
            const u32 units = a >> (psx_read_word(k_align + 4) & 31);
            converted_.push_back(c.gpr[4]);
            if (c.gpr[4] == 0xFFFFFFFFu) {
                c.gpr[2] = units & 0xFFFF;
            } else {
                // -2 skips the store but shares the return value, so a caller gets the rounded
                // address back whether or not a register was written.
                if (c.gpr[4] != 0xFFFFFFFEu) psx_write_half(k_spu + 2 * c.gpr[4], static_cast<u16>(units));
                c.gpr[2] = a;
            }
        });
    }
    // Start-up values of the conversion words: switch 2, shift 3, unit 8, mask 7.
    static void align_words() {
        // The mask must stay the unit minus one and the shift its base-2 logarithm, or the
        // rounding and the converted address would disagree.
        psx_write_word(k_align, 2);
        psx_write_word(k_align + 4, 3);
        psx_write_word(k_align + 8, 8);
        psx_write_word(k_align + 12, 7);
    }
    static u16 spu(u32 offset) { return psx_read_half(k_spu + offset); }
    static void set_spu(u32 offset, u16 v) { psx_write_half(k_spu + offset, v); }

    // Both ways from one setup (which also sets the SPU registers read back); each way's SPU
    // registers at `offsets` after the run must agree. Returns the generated run and its values.
    std::pair<Snapshot, std::vector<u16>> both_spu(u32 start, const std::function<void()>& setup,
                                                   const std::vector<u32>& offsets) {
        std::vector<u16> seen[2];
        Snapshot o[2];
        for (int way = 0; way < 2; ++way) {
            // Cleared for each way, so after the call converted_ holds the conversions of the
            // last, interpreted run and not those of both.
            converted_.clear();
            fresh(setup);
            o[way] = run(way == 0, start);
            // Read straight after the run, before the next pass prepares the machine again.
            for (u32 off : offsets) seen[way].push_back(spu(off));
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(seen[0], seen[1]) << "SPU registers";
        return {o[0], seen[0]};
    }
    std::vector<u32> converted_;  // a0 of each conversion call
};

// ---- Voice control ----

TEST_F(Sound, EnvelopeComposesTheTwoHalfwordsFieldByField) {
    // The first halfword is attack mode at bit 15, attack at 8, decay at 4 and level at 0: 5, 3
    // and 6 give 0x0536, or 0x8536 when exponential. The second has sustain rate at 6, the release
    // mode bit at 5 and release at 0: 9 and 2 give 0x0242. Sustain mode sets the top two bits: 1
    // gives 0, 5 gives 0x8000, 7 gives 0xC000 and the other tested values 0x4000.
    struct Case {
        const char* what;
        u32 attack, decay, sustain_rate, release, level, attack_mode, sustain_mode, release_mode;
        u16 adsr1, adsr2;
        u32 mode_bits;
    };
    const Case cases[] = {
        {"exponential modes", 5, 3, 9, 2, 6, 5, 7, 7, 0x8536, 0xC262, 0xC000},
        {"linear modes", 5, 3, 9, 2, 6, 1, 1, 3, 0x0536, 0x0242, 0},
        {"sustain mode 5", 0, 0, 0, 0, 0, 0, 5, 0, 0x0000, 0x8000, 0x8000},
        {"other sustain modes", 0, 0, 0, 0, 0, 0, 3, 0, 0x0000, 0x4000, 0x4000},
        {"sustain mode 8", 0, 0, 0, 0, 0, 0, 8, 0, 0x0000, 0x4000, 0x4000},
        {"fields cut to their widths", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
         0, 1, 0, 0x7FFF, 0x1FDF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [g, regs] = both_spu(k_envelope, [&] {
            cpu.gpr[4] = 3;
            cpu.gpr[5] = c.attack;
            cpu.gpr[6] = c.decay;
            cpu.gpr[7] = c.sustain_rate;
            const u32 stack[] = {c.release, c.level, c.attack_mode, c.sustain_mode, c.release_mode};
            // The first four arguments travel in a0 to a3; the remaining five are read from the
            // caller's stack, starting 16 bytes above the stack pointer.
            for (u32 i = 0; i < 5; ++i) psx_write_word(k_sp + 0x10 + 4 * i, stack[i]);
            // Nonzero presets make sure that an expected result of 0x0000 was really written and
            // is not left from the start.
            set_spu(0x38, 0x1111);
            set_spu(0x3A, 0x2222);
        }, {0x38, 0x3A, 0x28, 0x48});
        EXPECT_EQ(regs[0], c.adsr1);
        EXPECT_EQ(regs[1], c.adsr2);
        EXPECT_EQ(regs[2], 0u) << "voice 2 untouched";
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        // The registers and stack words from here on are leftovers of the routine's index
        // arithmetic and wait loop. They are pinned because generated code must leave the same
        // machine state as the interpreter.
        EXPECT_EQ(g.cpu.gpr[3], 13u);
        EXPECT_EQ(g.cpu.gpr[4], c.adsr2);
        EXPECT_EQ(g.cpu.gpr[5], 3u * 8);
        EXPECT_EQ(g.cpu.gpr[8], c.mode_bits);
        EXPECT_EQ(word(g, k_sp - 8), 2u);
        EXPECT_EQ(word(g, k_sp - 4), 169u);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

TEST_F(Sound, PitchAndControlBitZero) {
    // Voice 7's pitch is at 7 * 16 + 4 = 0x74, and only the low half of a1 reaches it, so 0xABCD
    // is dropped.
    const auto [p, pitch] = both_spu(k_pitch, [&] {
        cpu.gpr[4] = 7;
        cpu.gpr[5] = 0xABCD1234u;
    }, {0x74});
    EXPECT_EQ(pitch[0], 0x1234u);
    EXPECT_EQ(p.cpu.gpr[4], k_spu + 0x70);
    EXPECT_EQ(p.cpu.gpr[3], 13u);
    EXPECT_EQ(word(p, k_sp - 8), 2u);
    EXPECT_EQ(word(p, k_sp - 4), 169u);
    // Zero clears bit 0 of the control register and a nonzero argument sets it, as 5 shows. Bit 15
    // has to survive, and repeating the current state changes nothing.
    for (const auto& [a0, before, after] : std::vector<std::tuple<u32, u16, u16>>{
             {0, 0x8001, 0x8000}, {0, 0x8000, 0x8000}, {5, 0x8000, 0x8001}, {1, 0x8001, 0x8001}}) {
        SCOPED_TRACE(a0);
        // The bindings are copied by name because C++17 lambdas cannot capture structured bindings
        // directly.
        const auto [g, ctrl] = both_spu(k_cd_input, [&, a0 = a0, before = before] {
            cpu.gpr[4] = a0;
            set_spu(0x1AA, before);
        }, {0x1AA});
        EXPECT_EQ(ctrl[0], after);
        EXPECT_EQ(g.cpu.gpr[2], after);
        EXPECT_EQ(g.cpu.gpr[3], k_spu);
    }
}

TEST_F(Sound, KeyOnAndOffImmediately) {
    const std::vector<u32> regs = {0x188, 0x18A, 0x18C, 0x18E};
    // Any other request writes nothing.
    auto [o, r] = both_spu(k_key, [&] {
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 0xFF123456u;
        psx_write_word(k_keyed, 0x5u);
    }, {});
    EXPECT_EQ(o.cpu.gpr[2], 1u);
    EXPECT_EQ(o.cpu.gpr[5], 0x123456u);
    EXPECT_EQ(o.cpu.gpr[6], 0x12u);
    EXPECT_EQ(word(o, k_keyed), 0x5u);
    // Key on of bit 24: the mask is cut to 24 bits, voice 0 only; a keyed voice is written again.
    std::tie(o, r) = both_spu(k_key, [&] {
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0x1000001u;
        psx_write_word(k_keyed, 0x1u);
    }, {});
    EXPECT_EQ(o.cpu.gpr[5], 1u);
    EXPECT_EQ(o.cpu.gpr[6], 0u);
    EXPECT_EQ(word(o, k_keyed), 0x1u);
    // The key registers as the SPU sees them: key on of voices 1 and 17 keys them, key off
    // releases them; voices_keyed_on follows.
    std::tie(o, r) = both_spu(k_key, [&] {
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0x20002u;
        psx_write_word(k_keyed, 0x8u);
    }, {0x19C, 0x19E});
    // Key on adds to the word: 0x8 | 0x20002 = 0x2000A, so voice 3 stays marked as keyed.
    EXPECT_EQ(word(o, k_keyed), 0x2000Au);
    std::tie(o, r) = both_spu(k_key, [&] {
        cpu.gpr[4] = 0;
        cpu.gpr[5] = 0x20002u;
        psx_write_word(k_keyed, 0x2000Au);
    }, {});
    // Key off removes just the requested voices: 0x2000A without 0x20002 leaves 0x8.
    EXPECT_EQ(word(o, k_keyed), 0x8u);
    EXPECT_EQ(o.cpu.gpr[6], 2u);
}

// With bit 0 of the mode flags set, requests collect in the record and do not reach the key
// registers. The last request for a voice wins: a deferred key on also takes the voice out of the
// key-off halves.
TEST_F(Sound, DeferredKeysGoToTheRecord) {
    // Key off of voices 3 and 4, then key on of voice 3, both deferred, in one machine.
    for (bool generated : {true, false}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        fresh([&] {
            psx_write_word(k_mode_flags, 1);
            cpu.gpr[4] = 0;
            // Bits 3 and 4 go to the low halfword as 0x18, and bits 16 and 17 to the high halfword
            // as 0x3.
            cpu.gpr[5] = 0x18u | 0x30000u;
        });
        run(generated, k_key);
        EXPECT_EQ(psx_read_half(k_record + 4), 0x18u);
        EXPECT_EQ(psx_read_half(k_record + 6), 0x3u);
        EXPECT_EQ(cpu.gpr[4], k_record);
        // Only the CPU registers are reset here. Calling fresh would also lose the record that the
        // second request has to build on.
        base_registers();
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0x8u | 0x10000u;
        const Snapshot o = run(generated, k_key);
        EXPECT_EQ(psx_read_half(k_record + 0), 0x8u) << "+0: voice 3";
        EXPECT_EQ(psx_read_half(k_record + 2), 0x1u);
        // Voice 3 moved from key off to key on, so 0x18 shrinks to 0x10; likewise voice 16 leaves
        // 0x3 as 0x2.
        EXPECT_EQ(psx_read_half(k_record + 4), 0x10u) << "+4: voice 4 only";
        EXPECT_EQ(psx_read_half(k_record + 6), 0x2u);
        EXPECT_EQ(word(o, k_deferred_flags), 1u);
        EXPECT_EQ(word(o, k_deferred_bits), 0x10008u);
        EXPECT_EQ(word(o, k_keyed), 0u) << "no voice keyed on the hardware";
    }
    // Each deferred step agrees both ways, with the record's other halves set and clear.
    for (u32 a0 : {0u, 1u})
        for (u32 other : {0u, 0xFFFFu}) {
            // The return value is not needed: both_spu itself checks that the two ways agree, here
            // over on and off with an empty and a full record.
            both_spu(k_key, [&] {
                psx_write_word(k_mode_flags, 1);
                psx_write_word(k_deferred_bits, 0xF0F0F0u);
                for (u32 i = 0; i < 8; i += 2) psx_write_half(k_record + i, static_cast<u16>(other));
                cpu.gpr[4] = a0;
                cpu.gpr[5] = 0x00FF00FFu;
            }, {});
        }
}

// The envelope levels the status reads, through the bus in front of the real SPU: a level
// cannot be written, only reached by playing a voice.
u16 s_levels[24];
// Answers offset 0xC of the 24 voice blocks from s_levels and passes every other read to the SPU.
// The offset is unsigned, so an address below the base wraps to a large value and is passed on
// too.
u16 level_read(u32 address) {
    const u32 off = address - k_spu;
    if (off < 24 * 16 && (off & 15) == 0xC) return s_levels[off >> 4];
    return spu_read(address);
}

TEST_F(Sound, VoiceStatusFromTheKeyedBitsAndTheLevel) {
    // A copy of the fixture's devices is changed, so the rest of the bus behaves as before and
    // just the SPU pair goes through the hook.
    PsxBusDevices levels = devices_;
    levels.spu_read = level_read;
    levels.spu_write = spu_write;
    psx_bus_set_devices(&levels);
    // The levels are host data that fresh does not set, so the test clears them itself before
    // choosing voices 0 and 2.
    for (u16& l : s_levels) l = 0;
    s_levels[0] = s_levels[2] = 0x100;
    const auto [g, r] = both_spu(k_status, [&] {
        // Voices 0, 1 and 23 are keyed while 0 and 2 have a level, which covers the four
        // combinations: 1 keyed with level, 3 keyed without, 2 level alone and 0 neither.
        psx_write_word(k_keyed, (1u << 0) | (1u << 1) | (1u << 23));
        cpu.gpr[4] = k_buf;
    }, {});
    std::vector<u8> want(25, 0);  // the byte after the 24 untouched
    want[0] = 1;   // keyed, sounding
    want[1] = 3;   // keyed, level 0
    want[2] = 2;   // released, sounding
    want[23] = 3;
    // The mask turns the guest address into an index into the RAM image held by the snapshot.
    const auto at = g.ram.begin() + (k_buf & g_psx_ram_mask);
    EXPECT_EQ(std::vector<u8>(at, at + 25), want);
    // The loop's end state shows that it stopped at voice 23: block offset 23 * 16 = 0x170, 24
    // bytes written and the voice bit at 1 << 23.
    EXPECT_EQ(g.cpu.gpr[4], k_spu + 0x170);
    EXPECT_EQ(g.cpu.gpr[5], k_buf + 24);
    EXPECT_EQ(g.cpu.gpr[3], 0x800000u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    // On the real SPU without a played voice every level is 0.
    psx_bus_set_devices(nullptr);
    const auto [q, r2] = both_spu(k_status, [&] {
        psx_write_word(k_keyed, 1u << 5);
        cpu.gpr[4] = k_buf;
    }, {});
    EXPECT_EQ(q.ram[(k_buf & g_psx_ram_mask) + 5], 3u);
    EXPECT_EQ(q.ram[(k_buf & g_psx_ram_mask) + 4], 0u);
}

// ---- Transfers and start-up ----

TEST_F(Sound, TransferStartAddressChecksAndConverts) {
    // Addresses from 0x1010 to 0x7FFF8 are accepted, both ends included; 0x100F and 0x7FFF9 are
    // refused with v0 = 0. An accepted address is returned rounded and stored in converted form:
    // 0x1234 gives 0x1238 and 0x247.
    struct Case {
        u32 address, v0;
        u16 stored;  // 0x80031954 afterwards (0xEEEE: untouched)
    };
    const Case cases[] = {{0x1010, 0x1010, 0x202}, {0x7FFF8, 0x7FFF8, 0xFFFF}, {0x100F, 0, 0xEEEE},
                          {0x7FFF9, 0, 0xEEEE},    {0x1234, 0x1238, 0x247},   {0x1230, 0x1230, 0x246},
                          {0, 0, 0xEEEE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto [g, r] = both_spu(k_transfer_address, [&] {
            align_words();
            // The marker 0xEEEE separates a refusal that leaves the word alone from one that
            // stores a zero.
            psx_write_half(k_next_start, 0xEEEE);
            cpu.gpr[4] = c.address;
        }, {});
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(static_cast<u16>(word(g, k_next_start)), c.stored);
        // A refused address must be turned away before the conversion is called, so the call list
        // stays empty.
        EXPECT_EQ(g.calls.size(), c.v0 ? 1u : 0u);
        EXPECT_EQ(g.cpu.gpr[5], c.v0 ? g.cpu.gpr[5] : c.address);
    }
}

TEST_F(Sound, SoundMemoryWriteCutsTheLengthAndClearsTheFlagWithoutARoutine) {
    // The cut length 0x7EFF0 is 0x80000 - 0x1010, the room between the lowest transfer address and
    // the end of the 512 KiB sound memory. 0xFFFFFFFF is cut as well, so the comparison is
    // unsigned.
    struct Case {
        u32 length, passed;
        u32 routine;      // 0x80031974 before the call
        u32 set_by_call;  // what the write leaves there
        u32 flag;         // 0x80031970 afterwards
    };
    const Case cases[] = {{0x100, 0x100, 0, 0, 0}, {0x7EFF1, 0x7EFF0, 0, 0, 0}, {0xFFFFFFFFu, 0x7EFF0, 0, 0, 0},
                          {0, 0, 0, 0, 0},         {0x100, 0x100, 0x80030100u, 0x80030100u, 1},
                          {0x100, 0x100, 0x80030100u, 0, 0},  // cleared by the time the call returns
                          {0x100, 0x100, 0, 0x80030100u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The odd start value of got_a1 matters for length 0: without it, a write call that never
        // happened would look like one with zero bytes.
        u32 got_a0 = 0, got_a1 = 0xDEAD;
        stand_in(k_spu_write, [&](CPUState& s) {
            got_a0 = s.gpr[4];
            got_a1 = s.gpr[5];
            // Changing the completion word inside the call shows when the routine looks at it:
            // afterwards. A word cleared here clears the flag although it was set before, and one
            // set here keeps the flag at 1.
            psx_write_word(k_completion, c.set_by_call);
            s.gpr[2] = s.gpr[5];
        });
        const auto [g, r] = both_spu(k_write, [&] {
            psx_write_word(k_finished, 1);
            psx_write_word(k_completion, c.routine);
            cpu.gpr[4] = k_buf;
            cpu.gpr[5] = c.length;
        }, {});
        EXPECT_EQ(got_a0, k_buf);
        EXPECT_EQ(got_a1, c.passed);
        EXPECT_EQ(g.cpu.gpr[2], c.passed);
        EXPECT_EQ(word(g, k_finished), c.flag);
        // The fixture gives register r the value 0x00100000 + 0x100 * r, so s0 must hold this
        // again after serving as a saved register.
        EXPECT_EQ(g.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
    }
}

TEST_F(Sound, StartUpCallsItsFourRoutinesInOrder) {
    // These host variables are overwritten by each way, so the checks below see the last run; the
    // order of calls comes from the snapshot.
    u32 clear_a0 = 0, first_a0 = 0;
    stand_in(k_service, [&](CPUState& c) { first_a0 = c.gpr[4]; });
    stand_in(k_sound_system, [](CPUState&) {});
    stand_in(k_clear, [&](CPUState& c) { clear_a0 = c.gpr[4]; c.gpr[2] = 0; });
    stand_in(k_defaults, [](CPUState& c) { c.gpr[2] = 0x1234; });
    const Snapshot g = both(k_start, [&] { cpu.gpr[4] = 0x55; });
    // The caller's 0x55 must reach the first routine, the clear routine gets the constant 7, and
    // the result of the last call is returned unchanged.
    EXPECT_EQ(g.calls, (std::vector<u32>{k_service, k_sound_system, k_clear, k_defaults}));
    EXPECT_EQ(first_a0, 0x55u);
    EXPECT_EQ(clear_a0, 7u);
    EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
    EXPECT_EQ(g.cpu.gpr[29], k_sp);
}

// ---- Volumes and the voice start address ----

TEST_F(Sound, Volumes) {
    // Main and voice volumes lose bit 15, which selects sweep mode on the SPU: 0x8123 becomes
    // 0x0123 and 0xC001 becomes 0x4001. The CD volume has no such mode and keeps its 16 bits, so
    // 0x8123 stays.
    auto [g, r] = both_spu(k_main_volume, [&] {
        cpu.gpr[4] = 0x8123;
        cpu.gpr[5] = 0xFFFF;
    }, {0x180, 0x182});
    EXPECT_EQ(r, (std::vector<u16>{0x0123, 0x7FFF}));
    EXPECT_EQ(g.cpu.gpr[2], k_spu);
    std::tie(g, r) = both_spu(k_cd_volume, [&] {
        cpu.gpr[4] = 0x8123;
        cpu.gpr[5] = 0x12345678u;
    }, {0x1B0, 0x1B2});
    EXPECT_EQ(r, (std::vector<u16>{0x8123, 0x5678}));
    std::tie(g, r) = both_spu(k_voice_volume, [&] {
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 0xC001;
        cpu.gpr[6] = 0x7FFF;
    }, {0x20, 0x22, 0x30});
    // The third register belongs to voice 3 and must stay 0, which shows that the write stopped at
    // voice 2's pair.
    EXPECT_EQ(r, (std::vector<u16>{0x4001, 0x7FFF, 0}));
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.gpr[4], k_spu + 0x20);
    EXPECT_EQ(word(g, k_sp - 8), 2u);
    EXPECT_EQ(word(g, k_sp - 4), 169u);
}

TEST_F(Sound, VolumeQueryExtendsFifteenBits) {
    // Bit 14 is the sign of the 15-bit value, so 0x3FFF stays positive while 0x4000 is stored as
    // 0xC000 and 0x7FFF as 0xFFFF. In these cases v0 is the extended right volume when that is
    // negative and 0x8000 otherwise.
    struct Case {
        u16 left, right, got_left, got_right;
        u32 v0;
    };
    const Case cases[] = {{0x3FFF, 0x4000, 0x3FFF, 0xC000, 0xFFFFC000u},
                          {0x7FFF, 0x0000, 0xFFFF, 0x0000, 0x8000},
                          {0x4001, 0x3FFF, 0xC001, 0x3FFF, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Voice volume registers read back the current volume: set them without a sweep.
        const auto [g, r] = both_spu(k_volume_query, [&] {
            set_spu(5 * 16 + 0, c.left);
            set_spu(5 * 16 + 2, c.right);
            cpu.gpr[4] = 5;
            cpu.gpr[5] = k_buf;
            cpu.gpr[6] = k_buf + 2;
        }, {});
        // Left and right go to adjacent halfwords, so one word read at k_buf yields left in its
        // low half and right in its high half.
        EXPECT_EQ(static_cast<u16>(word(g, k_buf)), c.got_left);
        EXPECT_EQ(static_cast<u16>(word(g, k_buf) >> 16), c.got_right);
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(g.cpu.gpr[7], c.left);
    }
}

TEST_F(Sound, VoiceStartAddressThroughTheConversion) {
    const auto [g, r] = both_spu(k_voice_address, [&] {
        align_words();
        cpu.gpr[4] = 5;
        cpu.gpr[5] = 0x1234;
    }, {5 * 16 + 6});
    // Voice 5's start address is halfword register 5 * 8 + 3 = 0x2B, at byte offset 0x56. The
    // conversion writes it, storing 0x1234 rounded up and divided by 8 as 0x247.
    EXPECT_EQ(converted_, std::vector<u32>{0x2Bu});
    EXPECT_EQ(r[0], 0x247u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.gpr[3], 13u);
    EXPECT_EQ(word(g, k_sp - 0x20 + 0x10), 2u);
    EXPECT_EQ(word(g, k_sp - 0x20 + 0x14), 169u);
}

TEST_F(Sound, TransferCompletionQuery) {
    // Mode 1 or a flag already set answers 1 without a test. Otherwise a0 = 1 repeats the event
    // test until it answers nonzero, and the other tested values ask once. A signalled event also
    // sets the flag, so a later query can answer from it.
    struct Case {
        const char* what;
        u32 mode, flag, a0;
        std::vector<u32> answers;  // the event test's answers, in turn
        u32 v0, flag_after, tests;
    };
    const Case cases[] = {
        {"mode 1 answers at once", 1, 0, 0, {}, 1, 0, 0},
        {"finished already", 0, 1, 0, {}, 1, 1, 0},
        {"asked once, not yet", 0, 0, 0, {0}, 0, 0, 1},
        {"a0 = 2 asks once", 0, 0, 2, {0}, 0, 0, 1},
        {"asked once, signalled", 0, 0, 0, {1}, 1, 1, 1},
        {"waiting", 0, 0, 1, {0, 0, 0, 1}, 1, 1, 4},
        {"waiting, signalled at once", 0, 0, 1, {1}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t next = 0;
        std::vector<u32> events;
        stand_in(k_event_test, [&](CPUState& s) {
            events.push_back(s.gpr[4]);
            // A used-up list answers 0, so a waiting case must end its list with a nonzero answer
            // or the routine would keep asking.
            s.gpr[2] = next < c.answers.size() ? c.answers[next++] : 0;
        });
        const auto setup = [&] {
            // Setup runs before each way, so the second run starts again at the first answer.
            // Without this reset it would find the list used up, and the waiting cases would not
            // end.
            next = 0;
            events.clear();
            psx_write_word(k_transfer_mode, c.mode);
            psx_write_word(k_finished, c.flag);
            psx_write_word(k_transfer_event, 0xF1000009u);
            cpu.gpr[4] = c.a0;
        };
        const auto [g, r] = both_spu(k_done, setup, {});
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(word(g, k_finished), c.flag_after);
        EXPECT_EQ(events.size(), c.tests);
        for (u32 e : events) EXPECT_EQ(e, 0xF1000009u);
        // The base registers as the fixture set them: s0 and s1 restored, at not a register the
        // query leaves changed.
        for (u32 r : {1u, 16u, 17u}) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << r;
    }
}

// ---- Allocation with retry ----

TEST_F(Sound, AllocationRetriesThroughTheHook) {
    // Size 0 is asked for as 1. After a 0 from the allocator the hook is called and the same size
    // is asked for again, so the answers 0, 0, 0x80120030 mean three requests and two hook calls.
    struct Case {
        u32 size, asked;
        std::vector<u32> answers;
        u32 hooks;
    };
    const Case cases[] = {{0x40, 0x40, {0x80120010u}, 0}, {0, 1, {0x80120010u}, 0},
                          {0x40, 0x40, {0, 0, 0x80120030u}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        size_t next = 0;
        std::vector<u32> asked;
        stand_in(k_allocator, [&](CPUState& s) {
            asked.push_back(s.gpr[4]);
            // The index is not checked, so a list must end with a nonzero answer, which is what
            // stops the retries.
            s.gpr[2] = c.answers[next++];
            // Overwriting a0 proves that the routine keeps the size elsewhere: the next request
            // must still be c.asked and not 0x77.
            s.gpr[4] = 0x77;  // the allocator's leftovers
        });
        u32 hooks = 0;
        stand_in(k_hook, [&](CPUState& s) {
            ++hooks;
            EXPECT_EQ(s.gpr[4], 0x77u) << "the hook gets what the allocator left";
            // The hook's result differs from every allocator answer, so it would be noticed if the
            // routine returned it or took it for a block.
            s.gpr[2] = 0x99;
        });
        const auto [g, r] = both_spu(k_alloc, [&] {
            // The counters and the log start over for each way, so the checks below describe a
            // single run and the answers are replayed from the first.
            next = 0;
            hooks = 0;
            asked.clear();
            // The routine finds the hook through this word, so it must point at the handler before
            // the first failed request.
            psx_write_word(k_hook_word, k_hook);
            cpu.gpr[4] = c.size;
        }, {});
        EXPECT_EQ(hooks, c.hooks);
        EXPECT_EQ(asked, std::vector<u32>(c.hooks + 1, c.asked));
        EXPECT_EQ(g.cpu.gpr[2], c.answers.back());
        EXPECT_EQ(g.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

}  // namespace

}  // namespace game_sound_test
