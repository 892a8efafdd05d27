// The audio trace: the taps' counting rules, the event ring's wrap and counters, the rates, and
// tap 2 fed by the SDL audio thread in pull mode while the stats are read.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "runtime/debug/debug_server.h"
#include "runtime/frame/host_audio.h"

namespace {

}  // namespace

// Drives the audio trace through its public entry points and checks the snapshots it returns. The
// trace is process-wide state, so each test starts and ends with an init; tap 2's rate is put back
// by hand because init leaves rates alone. The last test goes through the host audio layer and a
// real SDL device thread instead of calling the taps itself.
struct AudioTraceTest : ::testing::Test {
    void SetUp() override { audio_trace_init(); }
    void TearDown() override {
        audio_trace_init();
        audio_trace_set_tap_rate(2, 44100);
    }
    // Zeroed first, so a field the snapshot left unset would read as 0.
    static AudioTraceStats stats() {
        AudioTraceStats s{};
        audio_trace_get_stats(&s);
        return s;
    }
};


TEST_F(AudioTraceTest, TapsCountFramesSilenceAudibilityAndPeak) {
    struct Case {
        std::vector<i16> samples;
        u64 nonzero, audible;
        i32 peak;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0, 0, 0},     // silence adds to frames only
        {{-32768, 0}, 1, 1, 32768},        // the magnitude of -32,768 is 32,768
        {{256, -256}, 1, 0, 256},          // non-zero, not audible
        {{257, 0, 0, -3}, 2, 1, 257},      // audible above 256
    };
    // Each case goes to a tap of its own, so a count that landed in the wrong tap would show up in
    // a later one.
    for (u32 tap = 0; tap < 4; ++tap) {
        const Case& c = cases[tap];
        const i32 frames = static_cast<i32>(c.samples.size() / 2);
        audio_trace_pcm_entry(tap, c.samples.data(), frames);
        const AudioTraceStats s = stats();
        EXPECT_EQ(s.tap_frames[tap], static_cast<u64>(frames)) << tap;
        EXPECT_EQ(s.tap_nonzero[tap], c.nonzero) << tap;
        EXPECT_EQ(s.tap_audible[tap], c.audible) << tap;
        EXPECT_EQ(s.tap_peak[tap], c.peak) << tap;
        EXPECT_EQ(audio_trace_tap_total(tap), static_cast<u64>(frames));
    }
    // Bad arguments change nothing.
    const i16 loud[2] = {1000, 1000};
    audio_trace_pcm_entry(4, loud, 1);
    audio_trace_pcm_entry(0, nullptr, 1);
    audio_trace_pcm_entry(0, loud, 0);
    // Still the 3 silent frames of the first case.
    EXPECT_EQ(stats().tap_frames[0], 3u);
    EXPECT_EQ(audio_trace_tap_total(4), 0u);
}

TEST_F(AudioTraceTest, EventsCountersAndWaterMarks) {
    EXPECT_EQ(stats().queue_lowater, 0u) << "no pump counted yet";
    audio_trace_note_frame(77);
    const i16 f[2] = {1, 1};
    audio_trace_pcm_entry(0, f, 1);
    audio_trace_event_entry(2, 512, 4000);
    audio_trace_event_entry(2, 512, 1000);
    audio_trace_event_entry(2, 512, 9000);
    // Kinds 7 and 11 have no counter and show only in the total: 3 pumps and these 7 make 10.
    for (u32 kind : {3u, 4u, 4u, 5u, 6u, 7u, 11u}) audio_trace_event_entry(kind, 1, 2);
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.pump_calls, 3u);
    EXPECT_EQ(s.queue_hiwater, 9000u);
    EXPECT_EQ(s.queue_lowater, 1000u);
    EXPECT_EQ(s.pump_skips, 1u);
    EXPECT_EQ(s.underruns, 2u);
    EXPECT_EQ(s.mutes, 1u);
    EXPECT_EQ(s.unmutes, 1u);
    EXPECT_EQ(s.events_total, 10u);
    AudioTraceEvent e{};
    // Asking for one event yields the newest, kind 11. Its smp is 1 because tap 0 had counted one
    // frame by then.
    ASSERT_EQ(audio_trace_events_get(&e, 1), 1u);
    EXPECT_EQ(e.kind, 11);
    EXPECT_EQ(e.frame, 77u);
    EXPECT_EQ(e.smp, 1u);
    EXPECT_EQ(audio_trace_events_get(nullptr, 1), 0u);

    audio_trace_init();
    // One event more than the ring holds, so sequence 0 is overwritten and the oldest left is 1.
    for (u32 i = 0; i < 524289; ++i) audio_trace_event_entry(1, static_cast<i32>(i), 0);
    std::vector<AudioTraceEvent> all(524288);
    ASSERT_EQ(audio_trace_events_get(all.data(), 524288), 524288u);
    EXPECT_EQ(all.front().seq, 1u);
    EXPECT_EQ(all.back().seq, 524288u);
    EXPECT_EQ(audio_trace_events_total(), 524289u);
    EXPECT_EQ(audio_trace_dump_wav(0, "x.wav", 0, 10), -1);
}

// A tap past the last and a rate of 0 are ignored on setting; reading an unknown tap gives 44,100.
TEST_F(AudioTraceTest, TapRates) {
    audio_trace_set_tap_rate(2, 48000);
    audio_trace_set_tap_rate(4, 48000);
    audio_trace_set_tap_rate(1, 0);
    EXPECT_EQ(audio_trace_tap_rate(2), 48000u);
    EXPECT_EQ(audio_trace_tap_rate(1), 44100u);
    EXPECT_EQ(audio_trace_tap_rate(7), 44100u);
    audio_trace_init();
    EXPECT_EQ(audio_trace_tap_rate(2), 48000u) << "init keeps the rates";
}

// Pull mode under SDL's dummy driver: the device thread counts tap 2 through the installed hook
// while this thread reads the stats.
TEST_F(AudioTraceTest, PullModeDeviceThreadFeedsTapTwo) {
    // Set before the startup, because SDL reads the variable when it opens its audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_trace_install();
    host_audio_startup(0, 60);
    if (sdl_audio_device == 0) {
        host_audio_shutdown();
        GTEST_SKIP() << "no dummy audio device";
    }
    u64 frames = 0;
    // Sleeps add up to at least 20 seconds before the test gives up; the first counted block ends
    // the wait.
    for (int i = 0; i < 20000 && frames == 0; ++i) {
        AudioTraceStats s{};
        audio_trace_get_stats(&s);
        frames = s.tap_frames[2];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The device is shut down before the checks, while the tap's rate outlives it and must equal
    // the host rate.
    host_audio_shutdown();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(audio_trace_tap_rate(2), static_cast<u32>(g_audio_host_rate));
}
