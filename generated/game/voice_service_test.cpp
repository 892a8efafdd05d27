// The sound driver's voice service tick, generated and interpreted from one fixture on the
// machine's SPU, with the sound library's routines it calls (envelope read, noise and reverb
// masks, voice attribute setter, key on and off) as they are: the SPU register writes of both
// runs are logged and compared. The voice hooks are stood in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "generated/game/test/spu_log_fixture.h"
#include "runtime/devices/spu_internal.h"

namespace game_voice_service_test {

namespace {

using game_test::Snapshot;
using Log = game_test::SpuLog;

constexpr u32 k_tick = 0x80029C84u;
// The driver's words.
constexpr u32 k_ring_pos = 0x800CBAC0u, k_ring = 0x800CBADCu, k_voices = 0x800CBB1Cu;
constexpr u32 k_shadow = 0x800CB940u, k_dirty = 0x800CBAC4u;
constexpr u32 k_reverb = 0x800CC05Cu, k_keyoff = 0x800CC064u, k_keyon = 0x800CC06Cu, k_noise = 0x800CC074u;
constexpr u32 k_hook2 = 0x800CC07Cu, k_hook1 = 0x800CC080u;
constexpr u32 k_check_off = 0x800CC228u, k_count = 0x800CC22Cu;
// SndVoice fields.
constexpr u32 k_env = 0x06, k_state = 0x1D, k_hook1_on = 0x1E, k_hook2_on = 0x2A;
// The SPU's voice-bit register pairs.
constexpr u32 k_noise_regs = 0x194, k_reverb_regs = 0x198, k_keyon_regs = 0x188, k_keyoff_regs = 0x18C;
constexpr u32 k_hook_a = 0x80120000u, k_hook_b = 0x80120100u;  // stood in
constexpr u32 k_frame = 0x801FFF00u - 0x78;

constexpr u32 voice(u32 v) { return k_voices + 0x38 * v; }

void put_pair(u32 at, u32 mask) {
    psx_write_half(at, u16(mask));
    psx_write_half(at + 4, u16(mask >> 16));
}

class VoiceService : public game_test::SpuLogTest {
protected:
    struct Run {
        Snapshot s;
        Log log;                            // SPU register writes, by offset
        u16 noise[2] = {}, reverb[2] = {};  // the pairs afterwards
    };
    // One tick both ways from one setup.
    Run tick(const std::function<void()>& setup, u32 start = k_tick) {
        u16 pairs[2][4];
        const SpuRun r = both_on_spu(start, setup, [&](int way) {
            for (u32 i = 0; i < 2; ++i) {
                pairs[way][i] = spu_read(k_spu + k_noise_regs + 2 * i);
                pairs[way][2 + i] = spu_read(k_spu + k_reverb_regs + 2 * i);
            }
        });
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(pairs[0][i], pairs[1][i]) << "the noise and reverb pairs";
        return {r.s, r.log, {pairs[0][0], pairs[0][1]}, {pairs[0][2], pairs[0][3]}};
    }
    // The writes of one register pair (two offsets) in the log, in order.
    static Log writes_to(const Log& log, u32 low) {
        Log out;
        for (auto e : log)
            if (e.first == low || e.first == low + 2) out.push_back(e);
        return out;
    }
    // Ring entries 0-15 as given, the position at `pos`.
    static void ring(u32 pos, const std::vector<u32>& entries) {
        psx_write_word(k_ring_pos, pos);
        for (u32 i = 0; i < entries.size(); ++i) psx_write_word(k_ring + 4 * i, entries[i]);
    }
};

TEST_F(VoiceService, NoOwnedVoices) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 0);
        ring(7, std::vector<u32>(16, 0xFFFFFFFFu));
        psx_write_half(voice(0) + k_env, 0xBEEF);
        psx_write_byte(voice(0) + k_state, 2);
        psx_write_half(k_spu + k_reverb_regs, 0x1234);
        psx_write_half(k_spu + k_reverb_regs + 2, 0x0056);
        psx_write_half(k_spu + k_noise_regs, 0x00F0);
        psx_write_half(k_spu + k_noise_regs + 2, 0x0011);
        put_pair(k_reverb, 0x00FFFFFF);
        put_pair(k_noise, 0x00FFFFFF);
    });
    EXPECT_EQ(word(r.s, k_ring_pos), 8u);
    EXPECT_EQ(word(r.s, k_ring + 4 * 8), 0u) << "the new entry starts empty and no voice is sampled";
    EXPECT_EQ(word(r.s, k_ring + 4 * 7), 0xFFFFFFFFu);
    EXPECT_EQ(half(r.s, voice(0) + k_env), 0xBEEF) << "no envelope sampled";
    EXPECT_EQ(byte(r.s, voice(0) + k_state), 2) << "no voice released";
    // Owned = 0: both pairs are written back as they were.
    EXPECT_EQ(writes_to(r.log, k_reverb_regs), (Log{{k_reverb_regs, 0x1234}, {k_reverb_regs + 2, 0x0056}}));
    EXPECT_EQ(writes_to(r.log, k_noise_regs), (Log{{k_noise_regs, 0x00F0}, {k_noise_regs + 2, 0x0011}}));
    EXPECT_EQ(r.reverb[0], 0x1234);
    EXPECT_EQ(r.noise[1], 0x0011);
    EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
    for (u32 reg : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u})
        EXPECT_EQ(r.s.cpu.gpr[reg], 0x00100000u + 0x100u * reg) << "s" << reg - 16 << " restored";
}

TEST_F(VoiceService, AllVoicesOwnedReplaceThePairsWhole) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 24);
        ring(15, std::vector<u32>(16, 0));
        psx_write_half(k_spu + k_reverb_regs, 0x1111);
        psx_write_half(k_spu + k_reverb_regs + 2, 0x0022);
        psx_write_half(k_spu + k_noise_regs, 0x3333);
        psx_write_half(k_spu + k_noise_regs + 2, 0x0044);
        put_pair(k_reverb, 0x00EFABCD);
        put_pair(k_noise, 0x00010F0F);
        for (u32 v = 0; v < 24; ++v) psx_write_half(voice(v) + k_env, 0x5555);
    });
    EXPECT_EQ(r.reverb[0], 0xABCD);
    EXPECT_EQ(r.reverb[1], 0x00EF);
    EXPECT_EQ(r.noise[0], 0x0F0F);
    EXPECT_EQ(r.noise[1], 0x0001);
    EXPECT_EQ(word(r.s, k_ring_pos), 0u);
    EXPECT_EQ(word(r.s, k_ring), 0x00FFFFFFu) << "every voice read level 0 (none is keyed on)";
    for (u32 v = 0; v < 24; ++v) EXPECT_EQ(half(r.s, voice(v) + k_env), 0u) << v;
    EXPECT_EQ(half(r.s, k_reverb), 0xABCD) << "the reverb voices stand";
    EXPECT_EQ(half(r.s, k_noise), 0u) << "the noise voices are a one-tick request";
}

TEST_F(VoiceService, TheOtherVoicesBitsSurviveAndTheOwnedFollowTheWantedMasks) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 8);  // voices 0-7
        ring(15, std::vector<u32>(16, 0));
        psx_write_half(k_spu + k_reverb_regs, 0xF00F);
        psx_write_half(k_spu + k_reverb_regs + 2, 0x00A5);
        psx_write_half(k_spu + k_noise_regs, 0x0FF0);
        psx_write_half(k_spu + k_noise_regs + 2, 0x005A);
        put_pair(k_reverb, 0x00FF00F0);  // voices above 7 are not the driver's
        put_pair(k_noise, 0x0000FF03);
    });
    EXPECT_EQ(r.reverb[0], 0xF0F0);
    EXPECT_EQ(r.reverb[1], 0x00A5);
    EXPECT_EQ(r.noise[0], 0x0F03);
    EXPECT_EQ(r.noise[1], 0x005A);
}

TEST_F(VoiceService, ReleasedOnTheFifteenthOrSixteenthSilentTick) {
    // Voice 3 silent on every earlier tick since the ring entry `first`; this tick writes entry
    // `pos + 1`. Released once entries 0-14 all hold it.
    struct Case { u32 first, pos; bool released; };
    const Case cases[] = {
        {0, 13, true},    // the 15th silent tick from entry 0 writes entry 14
        {0, 12, false},   // the 14th
        {5, 3, true},     // from entry 5: the 16th writes entry 4
        {5, 2, false},    // the 15th writes entry 3; entry 4 is older and silent-free
        {5, 14, false},   // entry 15 is written but not taken in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " position " << c.pos);
        std::vector<u32> entries(16, 0);
        for (u32 e = c.first; e != (c.pos + 1) % 16; e = (e + 1) % 16) entries[e] = 1u << 3;
        const Run r = tick([&] {
            psx_write_byte(k_count, 4);
            ring(c.pos, entries);
            for (u32 v = 0; v < 4; ++v) psx_write_byte(voice(v) + k_state, 1);
        });
        EXPECT_EQ(word(r.s, k_ring + 4 * ((c.pos + 1) % 16)), 0xFu) << "this tick's entry: voices 0-3 silent";
        EXPECT_EQ(byte(r.s, voice(3) + k_state), c.released ? 0 : 1);
        for (u32 v = 0; v < 3; ++v) EXPECT_EQ(byte(r.s, voice(v) + k_state), 1) << v;
        EXPECT_TRUE(writes_to(r.log, k_noise_regs).size() == 2) << "no noise release: voice 3 plays no noise";
    }
}

TEST_F(VoiceService, ReleasingNoiseVoiceFifteenClearsVoicesFifteenToTwentyThree) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 16);
        ring(13, std::vector<u32>(16, 1u << 15));
        psx_write_byte(voice(15) + k_state, 2);
        psx_write_half(k_spu + k_noise_regs, 0xFFFF);
        psx_write_half(k_spu + k_noise_regs + 2, 0x00FF);
    });
    const Log noise = writes_to(r.log, k_noise_regs);
    ASSERT_EQ(noise.size(), 4u);
    EXPECT_EQ(noise[0], (std::pair<u32, u16>{k_noise_regs, 0x7FFF})) << "the mask 0xFFFF8000: voice 15 ...";
    EXPECT_EQ(noise[1], (std::pair<u32, u16>{k_noise_regs + 2, 0x0000})) << "... and voices 16-23";
    EXPECT_EQ(byte(r.s, voice(15) + k_state), 0);
    EXPECT_EQ(r.noise[0], 0x0000) << "voices 0-15 owned, none wanted";
    EXPECT_EQ(r.noise[1], 0x0000) << "16-23 are not owned: as the release left them";
}

TEST_F(VoiceService, NoiseReleaseMasksByVoice) {
    for (u32 v : {0u, 7u, 16u, 23u}) {
        SCOPED_TRACE(v);
        const Run r = tick([&] {
            psx_write_byte(k_count, 24);
            ring(13, std::vector<u32>(16, 1u << v));
            psx_write_byte(voice(v) + k_state, 2);
            psx_write_half(k_spu + k_noise_regs, 0xFFFF);
            psx_write_half(k_spu + k_noise_regs + 2, 0x00FF);
        });
        const Log noise = writes_to(r.log, k_noise_regs);
        ASSERT_EQ(noise.size(), 4u);
        const u32 after = 0x00FFFFFFu & ~(1u << v);
        EXPECT_EQ(noise[0].second, u16(after));
        EXPECT_EQ(noise[1].second, u16(after >> 16));
        EXPECT_EQ(byte(r.s, voice(v) + k_state), 0);
    }
}

TEST_F(VoiceService, SilenceCheckOffReleasesNothing) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 2);
        psx_write_byte(k_check_off, 1);
        ring(13, std::vector<u32>(16, 0x3));
        psx_write_byte(voice(0) + k_state, 2);
        psx_write_byte(voice(1) + k_state, 1);
    });
    EXPECT_EQ(byte(r.s, voice(0) + k_state), 2);
    EXPECT_EQ(byte(r.s, voice(1) + k_state), 1);
    EXPECT_EQ(word(r.s, k_ring + 4 * 14), 0x3u) << "the ring is kept";
    EXPECT_EQ(word(r.s, k_ring_pos), 14u);
}

TEST_F(VoiceService, ChangedAttributesGoThroughTheSetter) {
    const auto shadow = [](u32 v, u16 l, u16 r, u16 pitch, u16 start, u16 a1, u16 a2) {
        const u32 at = k_shadow + 16 * v;
        psx_write_half(at + 0, l);
        psx_write_half(at + 2, r);
        psx_write_half(at + 4, pitch);
        psx_write_half(at + 6, start);
        psx_write_half(at + 8, a1);
        psx_write_half(at + 10, a2);
    };
    const Run r = tick([&] {
        psx_write_byte(k_count, 0);
        for (u32 v = 0; v < 24; ++v) shadow(v, 0x1000 + v, 0x2000 + v, 0x0300 + v, 0x1000, 0x4000 + v, 0x5000 + v);
        psx_write_byte(k_dirty + 2, 0x01);
        psx_write_byte(k_dirty + 5, 0x1D);
        psx_write_byte(k_dirty + 9, 0x02);   // bits without a field: no setter call
        psx_write_byte(k_dirty + 12, 0x20);
        psx_write_byte(k_dirty + 23, 0xE2);
    });
    Log voices;
    for (auto e : r.log)
        if (e.first < 0x180) voices.push_back(e);
    EXPECT_EQ(voices, (Log{{0x20, 0x1002}, {0x22, 0x2002},                                   // voice 2: mask 3
                           {0x54, 0x0305}, {0x50, 0x1005}, {0x52, 0x2005}, {0x56, 0x1000},   // voice 5: 0x60093
                           {0x58, 0x4005}, {0x5A, 0x5005}}));
    for (u32 v = 0; v < 24; ++v) EXPECT_EQ(byte(r.s, k_dirty + v), 0) << "dirty byte " << v;
    // The frame's record as the last call left it: voice 5's fields, voice 23's masks.
    EXPECT_EQ(word(r.s, k_frame + 0x10), 1u << 23);
    EXPECT_EQ(word(r.s, k_frame + 0x14), 0u);
    EXPECT_EQ(word(r.s, k_frame + 0x10 + 0x1C), 0x8000u) << "start 0x1000 in 8-byte units";
    EXPECT_EQ(half(r.s, k_frame + 0x10 + 0x3A), 0x4005);
}

TEST_F(VoiceService, TheSetterSeesEachChangedVoicesMask) {
    // The setter's record at the call: stood in to see it.
    std::vector<std::pair<u32, u32>> seen;
    stand_in(0x8002B5B0u, [&](CPUState& c) {
        seen.emplace_back(psx_read_word(c.gpr[4]), psx_read_word(c.gpr[4] + 4));
        EXPECT_EQ(c.gpr[4], k_frame + 0x10);
    });
    const Run r = tick([&] {
        psx_write_byte(k_count, 0);
        psx_write_byte(k_dirty + 0, 0x01);
        psx_write_byte(k_dirty + 1, 0x04);
        psx_write_byte(k_dirty + 2, 0x08);
        psx_write_byte(k_dirty + 3, 0x10);
        psx_write_byte(k_dirty + 4, 0x1D);
        psx_write_byte(k_dirty + 17, 0xFF);
        psx_write_byte(k_dirty + 18, 0x22);
    });
    using Seen = std::vector<std::pair<u32, u32>>;
    const Seen expect{{1u << 0, 0x3u}, {1u << 1, 0x10u}, {1u << 2, 0x80u}, {1u << 3, 0x60000u},
                      {1u << 4, 0x60093u}, {1u << 17, 0x60093u}};
    const Seen generated(seen.begin(), seen.begin() + seen.size() / 2);
    EXPECT_EQ(generated, expect);
    EXPECT_EQ(r.s.calls, std::vector<u32>(6, 0x8002B5B0u));
}

TEST_F(VoiceService, KeyOffBeforeKeyOnAndAVoiceBothWaysIsOnlyKeyedOff) {
    const Run r = tick([&] {
        psx_write_byte(k_count, 0);
        put_pair(k_keyoff, (1u << 4) | (1u << 20));
        put_pair(k_keyon, (1u << 4) | (1u << 6) | (1u << 20) | (1u << 21));
        put_pair(k_reverb, 0x00123456);
        psx_write_half(k_keyoff + 4, 0xFF10);  // only the low byte of the second halfword counts
    });
    Log keys;
    for (auto e : r.log)
        if (e.first >= k_keyon_regs && e.first < k_keyoff_regs + 4) keys.push_back(e);
    EXPECT_EQ(keys, (Log{{k_keyoff_regs, 0x0010}, {k_keyoff_regs + 2, 0x0010},
                         {k_keyon_regs, 0x0040}, {k_keyon_regs + 2, 0x0020}}));
    for (u32 at : {k_keyoff, k_keyoff + 4, k_keyon, k_keyon + 4, k_noise, k_noise + 4})
        EXPECT_EQ(half(r.s, at), 0u) << std::hex << at;
    EXPECT_EQ(half(r.s, k_reverb), 0x3456);
    EXPECT_EQ(half(r.s, k_reverb + 4), 0x0012);
}

TEST_F(VoiceService, HooksInOrderWithTheVoice) {
    std::vector<std::pair<char, u32>> seen;
    stand_in(k_hook_a, [&](CPUState& c) {
        seen.emplace_back('1', c.gpr[4]);
        if (c.gpr[4] == 7) psx_write_half(voice(7) + k_hook2_on, 0);  // a hook may clear its voice's other flag
    });
    stand_in(k_hook_b, [&](CPUState& c) { seen.emplace_back('2', c.gpr[4]); });
    const Run r = tick([&] {
        psx_write_byte(k_count, 0);
        psx_write_word(k_hook1, k_hook_a);
        psx_write_word(k_hook2, k_hook_b);
        psx_write_half(voice(3) + k_hook1_on, 1);
        psx_write_half(voice(3) + k_hook2_on, 0x8000);
        psx_write_half(voice(7) + k_hook1_on, 1);
        psx_write_half(voice(7) + k_hook2_on, 1);
        psx_write_half(voice(10) + k_hook2_on, 0xFFFF);
        psx_write_half(voice(23) + k_hook1_on, 2);
    });
    using Seen = std::vector<std::pair<char, u32>>;
    const Seen expect{{'1', 3}, {'2', 3}, {'1', 7}, {'2', 10}, {'1', 23}};
    const Seen generated(seen.begin(), seen.begin() + seen.size() / 2);
    EXPECT_EQ(generated, expect);
    EXPECT_EQ(r.s.calls, (std::vector<u32>{k_hook_a, k_hook_b, k_hook_a, k_hook_b, k_hook_a}));
}

TEST_F(VoiceService, AHookFlagWithoutAHookCallsAddressZero) {
    // The tick leaves for address 0 with the return after the first hook's call in ra; resumed
    // there, it goes on.
    const auto setup = [&] {
        psx_write_byte(k_count, 0);
        psx_write_half(voice(1) + k_hook1_on, 1);
        put_pair(k_keyon, 1u << 9);
    };
    const Run r = tick(setup);
    EXPECT_EQ(r.s.cpu.gpr[31], 0x80029EA0u);
    EXPECT_EQ(r.s.cpu.gpr[4], 1u) << "a0: the voice";
    EXPECT_EQ(r.s.cpu.gpr[29], k_frame);
    EXPECT_EQ(half(r.s, k_keyon), 1u << 9) << "the tick has not ended";
    const Run rest = tick([&] {
        setup();
        cpu.gpr[29] = k_frame;
        cpu.gpr[16] = 1;                    // s0: the voice
        cpu.gpr[17] = voice(1);             // s1: its record
        cpu.gpr[18] = voice(0);
        psx_write_word(k_frame + 0x70, k_return);
    }, 0x80029EA0u);
    EXPECT_EQ(half(rest.s, k_keyon), 0u);
    EXPECT_EQ(writes_to(rest.log, k_keyon_regs), (Log{{k_keyon_regs, 1u << 9}, {k_keyon_regs + 2, 0}}));
    EXPECT_EQ(rest.s.cpu.gpr[29], 0x801FFF00u);
}

// ---- On the SPU, tick after tick ----

class VoiceServiceTicks : public VoiceService {
protected:
    struct Result {
        std::vector<u16> env;      // voice 0's level after each tick
        std::vector<u8> state;     // voice 0's voice_state after each tick
        Snapshot last;
        u16 reverb[2], noise[2];
        Log log;
    };
    // Ticks one way from the same start, the SPU's time moving a 60th of a second between ticks.
    Result ticks(bool generated, u32 n, const std::function<void()>& setup) {
        Result out;
        spu_init();
        fresh(setup);
        spu_log().clear();
        for (u32 t = 0; t < n; ++t) {
            cpu.gpr[29] = 0x801FFF00u;
            cpu.gpr[31] = k_return;
            out.last = run(generated, k_tick);
            out.env.push_back(half(out.last, voice(0) + k_env));
            out.state.push_back(byte(out.last, voice(0) + k_state));
            psx_cycle_count += 735ull * spu_internal::kCyclesPerFrame;
            spu_catch_up();
        }
        for (u32 i = 0; i < 2; ++i) {
            out.reverb[i] = spu_read(k_spu + k_reverb_regs + 2 * i);
            out.noise[i] = spu_read(k_spu + k_noise_regs + 2 * i);
        }
        out.log = spu_log();
        return out;
    }
};

TEST_F(VoiceServiceTicks, VoicesKeyedOnPlayAndAreReleasedOnceTheirEnvelopesEnd) {
    // Thirty blocks of a loud square wave (about 76 ms at the pitch below), the last one ending
    // without a repeat.
    constexpr int k_blocks = 30;
    std::vector<u8> blocks(16 * k_blocks, 0x77);
    for (int b = 0; b < k_blocks; ++b) {
        blocks[16 * b] = 0x00;
        blocks[16 * b + 1] = b == k_blocks - 1 ? 0x01 : 0x00;
        for (int i = 9; i < 16; ++i) blocks[16 * b + i] = 0x88;
    }
    // From ring position 15 the first silent tick writes entry 5 and the release comes on the
    // 16th; from position 10 it writes entry 0 and the release comes on the 15th.
    for (const u32 start : {15u, 10u}) {
        SCOPED_TRACE(testing::Message() << "ring position " << start);
        const auto setup = [&] {
            std::memcpy(spu_get_ram() + 0x1000, blocks.data(), blocks.size());
            spu_write(0x1F801D80, 0x3FFF);
            spu_write(0x1F801D82, 0x3FFF);
            spu_write(0x1F801DAA, 0xC000);
            psx_write_byte(k_count, 2);
            for (u32 v = 0; v < 2; ++v) {
                const u32 at = k_shadow + 16 * v;
                psx_write_half(at + 0, 0x3FFF);
                psx_write_half(at + 2, 0x3FFF);
                psx_write_half(at + 4, 0x0400);         // a quarter of the sample's rate
                psx_write_half(at + 6, 0x1000 >> 3);
                psx_write_half(at + 8, 0x000F);         // the fastest attack, full sustain
                psx_write_half(at + 10, 0x0000);
                psx_write_byte(k_dirty + v, 0x1D);
                psx_write_byte(voice(v) + k_state, 1);
            }
            put_pair(k_keyon, 0x3);
            // Voices 5 and 20 are not the driver's: their reverb and noise bits stand.
            psx_write_half(k_spu + k_reverb_regs, 1u << 5);
            psx_write_half(k_spu + k_reverb_regs + 2, 1u << (20 - 16));
            psx_write_half(k_spu + k_noise_regs, 1u << 5);
            psx_write_half(k_spu + k_noise_regs + 2, 1u << (20 - 16));
            put_pair(k_reverb, 0x3);  // the owned voices in reverb
            ring(start, std::vector<u32>(16, 0));
        };
        const u32 n = 40;
        const Result g = ticks(true, n, setup);
        const Result in = ticks(false, n, setup);
        expect_same(g.last, in.last);
        EXPECT_EQ(g.log, in.log);
        EXPECT_EQ(g.env, in.env);
        EXPECT_EQ(g.state, in.state);

        // The first tick keys the voices on; they sound until the block without a repeat.
        u32 first_silent = n;
        for (u32 t = 1; t < n; ++t)
            if (g.env[t] == 0 && g.env[t - 1] != 0) {
                first_silent = t;
                break;
            }
        ASSERT_GT(g.env[1], 0u) << "the voice plays";
        ASSERT_LT(first_silent, n - 17) << "its envelope ends";
        // Tick t writes ring entry (start + 1 + t) % 16: released once entries 0-14 all saw it
        // silent.
        const u32 entry = (start + 1 + first_silent) % 16;
        EXPECT_EQ(entry, start == 15 ? 5u : 0u);
        const u32 wait = entry == 0 ? 15 : 16;
        for (u32 t = 0; t < n; ++t)
            EXPECT_EQ(g.state[t], t < first_silent + wait - 1 ? 1 : 0)
                << "tick " << t << ", first silent " << first_silent;
        EXPECT_EQ(g.reverb[0], (1u << 5) | 0x3);
        EXPECT_EQ(g.reverb[1], 1u << 4);
        EXPECT_EQ(g.noise[0], 1u << 5);
        EXPECT_EQ(g.noise[1], 1u << 4);
    }
}

}  // namespace

}  // namespace game_voice_service_test
