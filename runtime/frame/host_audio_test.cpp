#include "runtime/frame/host_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "psx_cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/common/run_mode.h"
#include "runtime/devices/spu.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_frame.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/sdl_audio.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/platform/host_clock.h"
#include "runtime/savestate/savestate.h"

namespace {

constexpr u64 k_cycles_per_spu_frame = 768;

// Every SPU output frame carries its index: left = index % 20000 + 1, right = -left, so a test
// can tell which frames arrived and how they were scaled.
u64 s_spu_index = 0;
void numbered_frames(i16* frames, u32 count) {
    for (u32 i = 0; i < count; ++i, ++s_spu_index) {
        const i16 v = static_cast<i16>(s_spu_index % 20000 + 1);
        frames[i * 2] = v;
        frames[i * 2 + 1] = static_cast<i16>(-v);
    }
}
i16 numbered(u64 index) { return static_cast<i16>(index % 20000 + 1); }

// Lets the SPU make `n` more frames when it next catches up.
void spu_frames(u64 n) { psx_cycle_count += n * k_cycles_per_spu_frame; }

u64 ring_written() { return s_drc.write_pos; }
i16 ring_left(u64 frame) { return static_cast<i16>(std::lround(s_drc.ring[(frame % s_drc.capacity) * 2] * 32768.0f)); }
i16 ring_right(u64 frame) {
    return static_cast<i16>(std::lround(s_drc.ring[(frame % s_drc.capacity) * 2 + 1] * 32768.0f));
}

class HostAudio : public ::testing::Test {
protected:
    host_test::Env env;
    void SetUp() override {
        env.set("HALCYNE_AUDIO_LEGACY", nullptr);
        env.set("SDL_AUDIODRIVER", "dummy");
        host_audio_reset_for_tests();
        psx_cycle_count = 0;
        spu_init();
        spu_set_pcm_overlay(numbered_frames);
        s_spu_index = 0;
        spu_catch_up();  // starts the SPU's clock at cycle 0
    }
    void TearDown() override {
        host_audio_reset_for_tests();
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        spu_set_pcm_overlay(nullptr);
        spu_set_output_gate(nullptr);
        psx_set_midframe_audio_pump(nullptr);
        host_volume_adjust(100);
        psx_audio_sync_set_enabled(0);
    }
    // Opens the dummy device and keeps it paused, so what the pump delivers stays put.
    void open(bool legacy) {
        if (legacy) env.set("HALCYNE_AUDIO_LEGACY", "1");
        host_audio_startup(0, 180);
        ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
        psx_sdl_audio_set_paused(sdl_audio_device, 1);
        ASSERT_EQ(audio_legacy_mode(), legacy);
        ASSERT_EQ(s_drc_ready != 0, !legacy);
    }
};

TEST_F(HostAudio, LegacySwitchFollowsItsFirstCharacter) {
    const struct {
        const char* value;
        bool legacy;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"0yes", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        env.set("HALCYNE_AUDIO_LEGACY", c.value);
        host_audio_reset_for_tests();
        EXPECT_EQ(audio_legacy_mode(), c.legacy) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(HostAudio, PumpRoutesByModeAndSinkAndCapsAtTwoThousandFrames) {
    enum Mode { Ring, Legacy, None };
    const struct {
        const char* name;
        Mode mode;
        bool sink;
        u64 delivered;  // frames into the ring or the queue
        u64 sunk;
    } cases[] = {
        {"ring", Ring, false, 2048, 0},     {"ring sink", Ring, true, 0, 3000},
        {"legacy", Legacy, false, 2048, 0}, {"legacy sink", Legacy, true, 0, 3000},
        {"no device", None, false, 0, 0},   {"no device sink", None, true, 0, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.mode == None) {
            host_audio_startup(1, 180);
            EXPECT_EQ(sdl_audio_device, 0u);
        } else {
            open(c.mode == Legacy);
        }
        const u64 before = c.mode == Ring ? ring_written() : 0;
        spu_frames(3000);
        sdl_audio_pump(c.sink);
        EXPECT_EQ(spu_output_available(), 0u);
        EXPECT_EQ(g_turbo_audio_sink_frames, c.sunk);
        if (c.mode == Ring) {
            EXPECT_EQ(ring_written() - before, c.delivered);
            // The oldest 952 frames were dropped: the ring starts with frame 952.
            if (c.delivered) {
                EXPECT_EQ(ring_left(before), numbered(952));
            }
        }
        if (c.mode == Legacy) {
            EXPECT_EQ(psx_sdl_audio_queued_size(), c.delivered * 4);
        }
    }
}

TEST_F(HostAudio, VolumeTruncatesAndFadeInRampsFromSilence) {
    open(false);
    host_volume_adjust(-50);
    ASSERT_EQ(host_volume_get(), 50);
    const u64 at = ring_written();
    spu_frames(10);
    sdl_audio_pump(false);
    for (u64 i = 0; i < 10; ++i) EXPECT_EQ(ring_left(at + i), numbered(i) * 50 / 100) << i;
    EXPECT_EQ(ring_left(at + 2), 1);    // 3 × 50% = 1.5
    EXPECT_EQ(ring_right(at + 2), -1);  // -1.5 truncates toward zero

    host_volume_adjust(50);
    sdl_audio_fadein_left = k_audio_fade_frames;
    const u64 at2 = ring_written();
    spu_frames(100);
    sdl_audio_pump(false);
    EXPECT_EQ(sdl_audio_fadein_left, k_audio_fade_frames - 100);
    for (u64 i = 0; i < 100; ++i)
        EXPECT_EQ(ring_left(at2 + i), static_cast<i16>(numbered(10 + i) * (1.0 - (1764.0 - i) / 1764.0))) << i;
}

TEST_F(HostAudio, CycleResyncFlushesStaleOutputAndRebasesTheUnderrunCount) {
    open(false);
    spu_frames(500);
    g_audio_cycle_resync = 1;
    const u64 at = ring_written();
    sdl_audio_pump(false);
    EXPECT_EQ(ring_written(), at);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(g_audio_cycle_resync, 0);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    // The next pump re-bases instead of reporting the gap as an underrun, then plays on.
    s_drc.underruns.store(7);
    spu_frames(20);
    sdl_audio_pump(false);
    EXPECT_EQ(g_audio_unmute_resync, 0);
    EXPECT_EQ(ring_written(), at + 20);
    EXPECT_EQ(ring_left(at), numbered(500));
}

TEST_F(HostAudio, LegacyQueueAboveTwoHundredMillisecondsDropsTheBurst) {
    open(true);
    for (int i = 0; i < 5; ++i) {
        spu_frames(2048);
        sdl_audio_pump(false);
    }
    ASSERT_EQ(psx_sdl_audio_queued_size(), 5u * 8192);  // 40,960 > 35,280
    spu_frames(700);
    sdl_audio_pump(false);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 5u * 8192);
    EXPECT_EQ(spu_output_available(), 0u);

    // An emptied queue after audio counts one underrun.
    psx_sdl_audio_clear();
    sdl_audio_pump(false);
    EXPECT_EQ(g_legacy_underruns, 1u);
    sdl_audio_pump(false);
    EXPECT_EQ(g_legacy_underruns, 1u);

    // A resync in legacy mode clears the queue and counts it.
    spu_frames(100);
    sdl_audio_pump(false);
    g_audio_cycle_resync = 1;
    sdl_audio_pump(false);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    EXPECT_EQ(audio_stream_clears, 1u);

    double fill = -1;
    int legacy = 0;
    spu_frames(441);
    sdl_audio_pump(false);
    EXPECT_EQ(psx_audio_out_stats(&fill, nullptr, nullptr, nullptr, nullptr, &legacy, nullptr), 1);
    EXPECT_EQ(legacy, 1);
    EXPECT_NEAR(fill, 10.0, 1e-9);  // 1,764 bytes of 176,400 per second
}

TEST_F(HostAudio, MovieSkipMutesForEightMoreFramesThenFadesIn) {
    open(false);
    spu_frames(735);
    const u64 at = ring_written();
    // The skip's frame: what is left is faded out and the SPU output is gated off.
    sdl_audio_update(false, true);
    EXPECT_EQ(s_audio_gate, 1);
    EXPECT_EQ(spu_output_suppressed(), 1);
    EXPECT_EQ(s_presentation_fast_forward, 1);
    ASSERT_EQ(ring_written() - at, 735u);
    EXPECT_EQ(ring_left(at), numbered(0));
    EXPECT_LT(std::abs(ring_left(at + 734)), std::abs(numbered(734)) / 100 + 1);
    s_presentation_fast_forward = 0;

    // Eight more muted frames: nothing pumped; the mid-frame pump does nothing either.
    for (int f = 0; f < 8; ++f) {
        spu_frames(735);
        spu_catch_up();  // the guest's own register accesses keep the SPU current
        sdl_audio_update(false, false);
        sdl_audio_pump_midframe();
        EXPECT_EQ(s_audio_gate, 1) << f;
        EXPECT_EQ(ring_written() - at, 735u) << f;
    }
    EXPECT_EQ(spu_output_available(), 0u);  // suppressed while muted

    // Then audio resumes with a 1,764-frame fade-in; the muted frames' output was never made.
    spu_frames(735);
    sdl_audio_update(false, false);
    EXPECT_EQ(s_audio_gate, 0);
    EXPECT_EQ(ring_written() - at, 735u + 735u);
    EXPECT_EQ(sdl_audio_fadein_left, 1764 - 735);
    EXPECT_EQ(ring_left(at + 735), 0);  // gain 0 on the first faded-in frame
    EXPECT_GT(ring_left(at + 1469), 0);
}

TEST_F(HostAudio, TurboSinkDiscardsThenFadesBackIn) {
    open(false);
    g_turbo_audio_sink_enabled = 0;
    EXPECT_EQ(turbo_audio_sink_decide(1), 0);
    g_turbo_audio_sink_enabled = 1;
    EXPECT_EQ(turbo_audio_sink_decide(0), 0);
    ASSERT_EQ(turbo_audio_sink_decide(1), 1);
    const u64 at = ring_written();
    spu_frames(735);
    sdl_audio_update(true, false);
    EXPECT_EQ(s_audio_gate, 2);
    EXPECT_EQ(g_turbo_audio_sink_active, 1);
    spu_frames(300);
    sdl_audio_pump_midframe();  // the mid-frame pump sinks too
    EXPECT_EQ(g_turbo_audio_sink_frames, 1035u);
    EXPECT_EQ(ring_written(), at);
    spu_frames(735);
    sdl_audio_update(false, false);
    EXPECT_EQ(g_turbo_audio_sink_active, 0);
    EXPECT_EQ(s_audio_gate, 0);
    EXPECT_EQ(sdl_audio_fadein_left, 1764 - 735);
    EXPECT_EQ(ring_written() - at, 735u);
}

TEST_F(HostAudio, StatisticsAndAudioSyncSettings) {
    double fill = -1, target = 0, corr = 1;
    u64 under = 9, over = 9;
    int legacy = 1, rate = 0;
    host_audio_startup(1, 180);
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 0);
    EXPECT_EQ(fill, 0.0);
    EXPECT_EQ(legacy, 0);
    host_audio_reset_for_tests();
    open(false);
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 1);
    EXPECT_EQ(target, 180.0);
    EXPECT_EQ(rate, g_audio_host_rate);
    EXPECT_GT(rate, 0);
    EXPECT_EQ(audio_bridge_inits, 1u);
    host_audio_shutdown();
    EXPECT_EQ(audio_host_closes, 1u);
    EXPECT_EQ(sdl_audio_device, 0u);

    EXPECT_EQ(psx_audio_sync_target(180), 180);
    psx_audio_sync_set_enabled(1);
    EXPECT_EQ(psx_audio_sync_target(180), 70);
    for (unsigned t : {75u, 20u, 180u}) EXPECT_EQ(psx_audio_sync_set_target(t), 1) << t;
    for (unsigned t : {72u, 185u, 15u, 0u}) EXPECT_EQ(psx_audio_sync_set_target(t), 0) << t;
    EXPECT_EQ(psx_audio_sync_target(0), 180);
    EXPECT_EQ(psx_audio_sync_set_diagnostics(5), 1);
    EXPECT_EQ(psx_audio_sync_diagnostics(), 1);
    psx_audio_sync_set_enabled(0);
    EXPECT_EQ(psx_audio_sync_diagnostics(), 0);
    psx_audio_sync_set_enabled(1);
    EXPECT_EQ(psx_audio_sync_target(0), 70);
    EXPECT_EQ(psx_audio_sync_diagnostics(), 0);
}

// A looping 56-sample sine in sound RAM on voice 0 at pitch 0x2000: 28 output frames per
// period, 1,575 Hz at 44.1 kHz.
void key_on_tone() {
    std::vector<u8> data(32, 0);
    data[1] = 0x04;   // loop start
    data[17] = 0x03;  // end + repeat
    for (int k = 0; k < 56; ++k) {
        const int nib = static_cast<int>(std::lround(7.0 * std::sin(2 * M_PI * (k + 0.5) / 56)));
        u8& b = data[(k < 28 ? 2 : 18) + (k % 28) / 2];
        b |= static_cast<u8>((nib & 0xF) << ((k % 2) ? 4 : 0));
    }
    spu_write(0x1F801DA6, 0x4000 >> 3);
    for (size_t i = 0; i < data.size(); i += 2) spu_write(0x1F801DA8, static_cast<u16>(data[i] | data[i + 1] << 8));
    spu_write(0x1F801C00, 0x3FFF);  // voice 0 volume left, right
    spu_write(0x1F801C02, 0x3FFF);
    spu_write(0x1F801C04, 0x2000);       // pitch
    spu_write(0x1F801C06, 0x4000 >> 3);  // start
    spu_write(0x1F801C08, 0x00FF);       // attack rate 0, sustain at the top
    spu_write(0x1F801C0A, 0x0000);
    spu_write(0x1F801D80, 0x3FFF);  // main volume
    spu_write(0x1F801D82, 0x3FFF);
    spu_write(0x1F801DAA, 0x8000);
    spu_write(0x1F801D88, 1);  // key on voice 0
}

class HostAudioDevice : public HostAudio {
protected:
    void SetUp() override {
        HostAudio::SetUp();
        spu_set_pcm_overlay(nullptr);
        g_headless = 1;
    }
    void TearDown() override {
        g_headless = 0;
        HostAudio::TearDown();
    }
    // Runs host frames at the guest's rate for `ms` of wall time, the SPU making a frame's audio
    // between them.
    void run_frames_for(double ms) {
        const u64 freq = psx_host_perf_frequency();
        const u64 period = static_cast<u64>(freq / 59.94);
        u64 deadline = psx_host_perf_counter();
        const u64 end = deadline + static_cast<u64>(ms / 1000.0 * freq);
        HostFrameResult r{};
        while (deadline < end) {
            psx_cycle_count += 33868800 / 60;
            sdl_vblank_present_body(&r);
            deadline += period;
            psx_host_sleep_until_tick(deadline);
        }
    }
};

TEST_F(HostAudioDevice, SpuToneComesOutOfTheDiskDriverAtItsPitchAfterPriming) {
    const auto dir = host_test::fresh_dir("audio_disk");
    const auto file = dir / "out.raw";
    env.set("SDL_AUDIODRIVER", "disk");
    env.set("SDL_DISKAUDIOFILE", file.c_str());
    key_on_tone();
    host_audio_startup(0, 100);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    ASSERT_EQ(s_drc_ready, 1);
    const int rate = g_audio_host_rate;
    run_frames_for(1500);
    host_audio_shutdown();

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<i16> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    const size_t frames = s.size() / 2;
    ASSERT_GT(frames, static_cast<size_t>(rate));  // more than a second came out
    size_t first = 0;
    while (first < frames && s[first * 2] == 0) ++first;
    // Priming: silence while the ring fills to its 100 ms target, then the tone.
    EXPECT_GE(first, 2048u);
    ASSERT_LT(first + rate / 2, frames);
    // Half a second of steady tone after the fade-in: count rising zero crossings.
    const size_t from = first + 4096, to = std::min(frames, from + static_cast<size_t>(rate / 2));
    int rising = 0;
    i16 peak = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[(i - 1) * 2] < 0 && s[i * 2] >= 0) ++rising;
        peak = std::max(peak, s[i * 2]);
    }
    const double hz = rising * static_cast<double>(rate) / static_cast<double>(to - from);
    EXPECT_NEAR(hz, 44100.0 / 28.0, 44100.0 / 28.0 * 0.01);
    EXPECT_GT(peak, 8000);
    EXPECT_EQ(s_drc.underruns.load(), 0u);
}

TEST_F(HostAudioDevice, DummyDriverKeepsEverythingBounded) {
    key_on_tone();
    host_audio_startup(0, 180);
    ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
    HostFrameResult r{};
    for (int f = 0; f < 600; ++f) {  // ten guest seconds as fast as they run
        psx_cycle_count += 33868800 / 60;
        sdl_vblank_present_body(&r);
        ASSERT_LE(spu_output_available(), 2048u);
        ASSERT_LE(rab_fill_ms(&s_drc), 300.0);
    }
    EXPECT_GT(s_drc.frames_pushed.load(), 400000u);
}

}  // namespace
