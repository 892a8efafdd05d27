// The sequence flag service booted through the substitute BIOS with the SPU, DMA 4, the interrupt
// controller and the BIOS's events real (generated/game/guest/sequence_service_driver.c): a
// two-channel sequence of play count 2 played by one service call per tick, the service running
// the voice service and the record's tick, its notes keyed on by the voice service of the next
// call, and after the last pass the stop and rewind: the voices keyed off, the record reset and
// its flags word zeroed. Run interpreted, then with the game's generated code taking over the
// game text once the driver starts; the two must see the same SPU at every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_internal.h"

namespace game_sequence_service_boot_test {

namespace {

// RESULTS indices of generated/game/guest/sequence_service_driver.c.
enum { SVC_TICK, SVC_WRITE, SVC_WAIT, SVC_EVENTS, SVC_EVENT_LOG, SVC_AFTER = 24, SVC_DONE = 48 };
constexpr u32 k_svc_ticks = 10;

// The SPU as the voice service finds it on entry, once per service call.
struct SvcSample {
    u32 tick, keyed, released, key_ons;  // keyed: active voices not in release
    bool operator==(const SvcSample&) const = default;
};
std::ostream& operator<<(std::ostream& o, const SvcSample& s) {
    return o << std::hex << "{" << s.tick << ", 0x" << s.keyed << ", 0x" << s.released << ", " << s.key_ons << "}";
}

struct SvcBootRun {
    bool playing = false;
    bool native = false;
    bool generated_seen = false;
    std::vector<SvcSample> samples;
};
SvcBootRun g_svc_boot;
std::vector<u8> g_svc_text;

void svc_boot_watch(CPUState*, u32 phys) {
    using namespace spu_internal;
    if (phys == 0x00100000u && g_svc_boot.native) {
        psx_dispatch_set_tables(nullptr);
        dirty_ram_reset_for_boot();
        dirty_ram_register_text_image(0x10000u, g_svc_text.data(), static_cast<u32>(g_svc_text.size()));
    }
    if (phys == 0x0002EA78u) g_svc_boot.playing = true;
    if (phys != 0x00029C84u || !g_svc_boot.playing) return;
    // Reached from the service: generated, it is the last function entered.
    if (g_psx_last_fn_entry >= 0x8002B330u && g_psx_last_fn_entry < 0x8002B5A0u) g_svc_boot.generated_seen = true;
    SvcSample s{psx_read_word(0x80180000u + 4 * SVC_TICK), 0, 0, key_on_count};
    for (u32 v = 0; v < kGuestVoices; ++v) {
        if (!voices[v].active) continue;
        (voices[v].env_phase == ENV_RELEASE ? s.released : s.keyed) |= 1u << v;
    }
    g_svc_boot.samples.push_back(s);
}

class SequenceServiceBoot : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_svc_boot = {};
        g_svc_text = boot_road::read_file(HALCYNE_GAME_IMAGE_FILE);
        boot_road::g_dispatch_cap = 50000000;
        boot_road::g_watch = svc_boot_watch;
    }
    bool play(bool native) {
        g_svc_boot.native = native;
        const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_SEQUENCE_SERVICE_DRIVER_EXE);
        EXPECT_FALSE(exe.empty());
        const auto cue = boot_road::make_disc(
            "game_sequence_service", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\SVC.EXE;1\r\n")}, {"SVC.EXE", exe}});
        return boot(cue);
    }
    u32 after(u32 tick, u32 what) const { return result(SVC_AFTER + 2 * tick + what); }
};

TEST_F(SequenceServiceBoot, TwoChannelsPlayTwiceAndStop) {
    ASSERT_TRUE(play(false)) << "the driver did not reach its end";
    EXPECT_EQ(result(SVC_DONE), 0x600Du);
    EXPECT_EQ(result(SVC_WAIT), 1u) << "the sample's completion event";

    // tick << 24 | kind << 16 | a << 8 | b (1 note: note, voice; 2 program).
    std::vector<u32> events;
    for (u32 i = 0; i < result(SVC_EVENTS) && i < 16; ++i) events.push_back(result(SVC_EVENT_LOG + i));
    // The first end comes in tick 2 and rewinds: that tick reads on into the second pass.
    EXPECT_EQ(events, (std::vector<u32>{0x00020500u, 0x00013C00u, 0x01014001u, 0x02020500u, 0x02013C02u,
                                        0x03014003u}));

    // After each call: the countdown, and flags | passes << 16 | play status << 24.
    std::vector<u32> countdown, state;
    for (u32 t = 0; t < k_svc_ticks; ++t) {
        countdown.push_back(after(t, 0));
        state.push_back(after(t, 1));
    }
    EXPECT_EQ(countdown, (std::vector<u32>{0, 10, 10, 20, 10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state, (std::vector<u32>{0x01000001u, 0x01000001u, 0x01010001u, 0x01010001u, 0x01010001u, 0, 0, 0,
                                       0, 0}))
        << "the second pass after the first end; the last end in tick 5, the same call's stop rewinding the "
           "record (countdown +0x84 = 0) and zeroing its flags word";

    // Each voice service keys on what the notes of the call before asked for; the last end keys
    // the sequence's four voices off.
    std::vector<SvcSample> got = g_svc_boot.samples;
    ASSERT_FALSE(got.empty());
    const u32 ons0 = got[0].key_ons;
    for (SvcSample& s : got) s.key_ons -= ons0;
    const std::vector<SvcSample> want = {
        {0, 0x0, 0x0, 0}, {1, 0x0, 0x0, 0}, {2, 0x1, 0x0, 1}, {3, 0x3, 0x0, 2}, {4, 0x7, 0x0, 3},  {5, 0xF, 0x0, 4},
        {6, 0xF, 0x0, 4}, {7, 0x0, 0xF, 4}, {8, 0x0, 0xF, 4}, {9, 0x0, 0xF, 4}, {10, 0x0, 0xF, 4},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(boot_road::g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

TEST_F(SequenceServiceBoot, TheGeneratedServiceHearsTheSame) {
    ASSERT_TRUE(play(false));
    const std::vector<SvcSample> interpreted = g_svc_boot.samples;
    std::vector<u32> interpreted_results;
    for (u32 i = 0; i <= SVC_DONE; ++i) interpreted_results.push_back(result(i));
    ASSERT_FALSE(interpreted.empty());
    EXPECT_FALSE(g_svc_boot.generated_seen);

    TearDown();
    SetUp();
    ASSERT_TRUE(play(true));
    EXPECT_TRUE(g_svc_boot.generated_seen) << "the flag service ran generated";
    EXPECT_EQ(g_svc_boot.samples, interpreted);
    for (u32 i = 0; i <= SVC_DONE; ++i) EXPECT_EQ(result(i), interpreted_results[i]) << "result " << i;
}

}  // namespace

}  // namespace game_sequence_service_boot_test
