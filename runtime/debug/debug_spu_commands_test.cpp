// The SPU commands over the real loopback path on the real sound processor's state and event
// ring; the audio commands on the audio trace (its stand-in, or a scripted trace where the
// replies' bounds need records) and the host output.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/spu.h"
#include "runtime/frame/host_audio.h"

namespace {


// A scripted audio trace: as many events as asked for, with their kind cycling through 0..11.
u32 s_audio_asked = 0;
// Checks the sound processor commands against its real RAM, event ring and voices, and the audio
// commands against the host output and a scripted trace. The audiotest_ functions stand in for the
// trace: they return values computed from the index or tap and store the arguments they receive,
// so a test sees both what the server asked for and what it made of the answer. They take effect
// once debug_audio_set_sources() gets them, and the fixture's TearDown removes them again.
u32 audiotest_events(AudioTraceEvent* out, u32 max) {
    s_audio_asked = max;
    // Fields derive from the index, so any entry can be checked alone: the last of 8,192 has i =
    // 8191, which gives 7 * 8191 for "smp" and 0x1FFF for "b".
    for (u32 i = 0; i < max; ++i) out[i] = AudioTraceEvent{100 + i, 7 * i, i / 4, static_cast<u16>(i % 12), 0, 0xABCu, i};
    return max;
}
u64 audiotest_total() { return 123456; }
void audiotest_stats(AudioTraceStats* out) {
    *out = AudioTraceStats{};
    // Gives each tap its own total, 1000, 2000, 3000 and 4000, so a reply that reads the wrong tap
    // shows it.
    for (int t = 0; t < 4; ++t) out->tap_frames[t] = 1000u * (t + 1);
    out->queue_lowater = 77;  // left from a record with no pump call
}
// Only tap 1 differs, which shows whether the rate was asked for with the right tap number.
u32 audiotest_rate(u32 tap) { return tap == 1 ? 37800 : 44100; }
std::string s_audio_path;
i64 s_audio_start = 0, s_audio_count = 0;
i64 audiotest_dump(u32, const char* path, i64 start, i64 count) {
    // Stored as a string of its own, so the test can read it after the request has finished.
    s_audio_path = path;
    s_audio_start = start;
    s_audio_count = count;
    return 512;
}

}  // namespace

struct DebugSpuCommandsTest : DebugServerTest {
    void TearDown() override {
        // Removes the scripted functions before the server is stopped, so the next test starts
        // without them.
        debug_audio_set_sources(nullptr);
        DebugServerTest::TearDown();
    }
};

TEST_F(DebugSpuCommandsTest, RamWindowEventsAndVoices) {
    struct Case {
        const char* fields;
        int len;
    };
    // The RAM ends at 524,288 bytes: from 524,280 only 8 of the 64 are left, and from the end
    // itself or a negative address none. The length is held to 1..4096 and defaults to 16.
    const Case cases[] = {{"\"addr\":524280,\"len\":64", 8}, {"\"addr\":524288,\"len\":64", 0}, {"\"addr\":-1", 0},
                          {"\"len\":0", 1},                  {"\"len\":99999", 4096},           {"", 16}};
    for (const Case& c : cases) {
        // The comma goes in only when there are fields to add; the last case has none and would
        // otherwise be malformed JSON.
        cJSON* j = ask(std::string("\"cmd\":\"spu_ram\"") + (c.fields[0] ? "," : "") + c.fields);
        EXPECT_EQ(dbgsrv_num(j, "len"), c.len) << c.fields;
        EXPECT_EQ(dbgsrv_str(j, "hex").size(), 2u * c.len) << c.fields;
        cJSON_Delete(j);
    }

    std::string raw;
    // Empties the ring first, as the totals below count from 0.
    cJSON_Delete(ask("\"cmd\":\"spu_events_reset\",\"id\":6", &raw));
    EXPECT_EQ(raw, "{\"id\":6,\"ok\":true}\n\n");
    cJSON* j = ask("\"cmd\":\"spu_events\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "events")), 0);
    cJSON_Delete(j);
    // Kinds 1 to 5 have names and 6 has none. Kind 6 is recorded last, so the request for a single
    // event has to return it.
    for (u8 k = 1; k <= 6; ++k) spu_event_record(k, k, 0);
    j = ask("\"cmd\":\"spu_events\",\"count\":0");
    ASSERT_EQ(dbgsrv_num(j, "count"), 1) << "count 0 asks for one";
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "events"), 0), "kind"), "?") << "kind 6";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"spu_events\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 6);
    const char* kinds[] = {"KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    // The list runs from oldest to newest, so the first five entries are kinds 1 to 5 in the order
    // recorded.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "events"), i), "kind"), kinds[i]);
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"spu_events_reset\""));

    j = ask("\"cmd\":\"spu_voices\"");
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "voices")), 24);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "voices"), 23), "v"), 23);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"spu_status\"");
    // Five characters are "0x" and the three digits.
    EXPECT_EQ(dbgsrv_str(j, "capture_pos").size(), 5u) << "three hex digits";
    cJSON_Delete(j);
}

TEST_F(DebugSpuCommandsTest, AudioTraceAndHostOutput) {
    cJSON* j = ask("\"cmd\":\"audio_events\",\"count\":100000");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0) << "no audio trace yet";
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "events")), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"audio_stats\"");
    const cJSON* taps = dbgsrv_get(j, "taps");
    ASSERT_EQ(cJSON_GetArraySize(taps), 3);
    const char* names[] = {"spu_out", "cd_in", "host"};
    for (int t = 0; t < 3; ++t) EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(taps, t), "name"), names[t]);
    const cJSON* out = dbgsrv_get(j, "out");
    EXPECT_EQ(dbgsrv_str(out, "mode"), "bridge-pull");
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "spu_out"), "queued"), spu_output_available());
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "spu_out"), "drops"), static_cast<double>(spu_output_overflow_drops()));
    cJSON_Delete(j);
    setenv("HALCYNE_AUDIO_LEGACY", "1", 1);
    // The environment has to be reread as well as the host audio switch, or the new setting would
    // not be seen. The same pair of resets follows when the variable is removed.
    psx_env_reset_for_tests();
    host_audio_reset_for_tests();  // the switch is read once
    j = ask("\"cmd\":\"audio_stats\"");
    EXPECT_EQ(dbgsrv_str(dbgsrv_get(j, "out"), "mode"), "legacy-push");
    cJSON_Delete(j);
    unsetenv("HALCYNE_AUDIO_LEGACY");
    psx_env_reset_for_tests();
    host_audio_reset_for_tests();
    // With no trace installed the dump fails for a plain path as well as for a bad tap. These
    // replies carry their text in "err", not "error".
    for (const char* fields : {",\"path\":\"a.wav\"", ",\"path\":\"../x.wav\",\"tap\":9,\"start\":\"0x10\""}) {
        j = ask(std::string("\"cmd\":\"audio_wav\"") + fields);
        EXPECT_EQ(dbgsrv_str(j, "err"), "dump failed (bad tap/path or empty ring)") << fields;
        EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"audio_wav\",\"tap\":1");
    EXPECT_EQ(dbgsrv_str(j, "err"), "missing path");
    cJSON_Delete(j);

    const DebugAudioSources scripted{audiotest_events, audiotest_total, audiotest_stats, audiotest_rate, audiotest_dump};
    debug_audio_set_sources(&scripted);
    j = ask("\"cmd\":\"audio_events\",\"count\":100000");
    EXPECT_EQ(s_audio_asked, 8192u) << "at most 8,192";
    EXPECT_EQ(dbgsrv_num(j, "total"), 123456);
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "events")), 8192) << "the whole window fits the buffer";
    const cJSON* events = dbgsrv_get(j, "events");
    const char* kinds[] = {"?", "REG", "RENDER", "SKIP", "UNDERRUN", "MUTE", "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO",
                           "SINK_DROP", "?"};
    // The scripted kinds run from 0 to 11, one past the named range at each end, and both ends
    // have to show "?".
    for (int k = 0; k < 12; ++k) EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(events, k), "kind"), kinds[k]) << k;
    const cJSON* e = cJSON_GetArrayItem(events, 8191);
    EXPECT_EQ(dbgsrv_str(e, "a"), "0xABC");
    EXPECT_EQ(dbgsrv_str(e, "b"), "0x1FFF");
    EXPECT_EQ(dbgsrv_num(e, "smp"), 7 * 8191);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"audio_stats\"");
    // Index 1 has to show the one rate that differs, and index 2 the third total, 3000.
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "taps"), 1), "rate"), 37800);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "taps"), 2), "frames"), 3000);
    EXPECT_EQ(dbgsrv_num(j, "queue_lowater"), 0) << "no pump call seen";
    cJSON_Delete(j);
    struct WavCase {
        const char* fields;
        i64 start, count;
    } wavs[] = {{"", -1, 0},
                {",\"start\":\"0x10\",\"count\":\"010\"", 16, 8},
                {",\"start\":4294967296,\"count\":5", 4294967296LL, 5}};
    // Defaults are start -1 and count 0. Numbers given as text follow their prefix, so "0x10" is
    // 16 and "010" is octal 8; 4294967296 is 2^32 and would become 0 in 32 bits.
    for (const WavCase& c : wavs) {
        j = ask(std::string("\"cmd\":\"audio_wav\",\"tap\":1,\"path\":\"take.wav\"") + c.fields);
        EXPECT_EQ(s_audio_path, "take.wav");
        EXPECT_EQ(s_audio_start, c.start) << c.fields;
        EXPECT_EQ(s_audio_count, c.count) << c.fields;
        // "frames" is the dump function's return value, while "tap_total" comes from the
        // statistics: 1000 * (1 + 1) = 2000 for tap 1.
        EXPECT_EQ(dbgsrv_num(j, "frames"), 512);
        EXPECT_EQ(dbgsrv_num(j, "rate"), 37800);
        EXPECT_EQ(dbgsrv_num(j, "tap_total"), 2000);
        cJSON_Delete(j);
    }
}
