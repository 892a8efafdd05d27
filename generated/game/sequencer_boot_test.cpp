// The game's sequencer booted through the substitute BIOS with the SPU, DMA 4, the interrupt
// controller and the BIOS's events real (generated/game/guest/sequencer_driver.c): a sequence
// played tick by tick, its notes keyed on and its end keying them off through the voice service,
// the voices' registers written by the attribute setter at the ticks of their notes. Run
// interpreted, then with the game's generated code taking over the game text once the driver
// starts; the two must see the same SPU at every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_internal.h"

namespace game_sequencer_boot_test {

namespace {

// RESULTS indices of generated/game/guest/sequencer_driver.c.
enum { R_TICK, R_WRITE, R_WAIT, R_EVENTS, R_EVENT_LOG, R_AFTER = 24, R_DONE = 48 };
constexpr u32 k_results = 0x80180000u;
constexpr u32 k_ticks = 8;

// The SPU as the voice service finds it on entry, once per tick (and once after the last).
struct SeqSample {
    u32 tick, keyed, released, key_ons;  // keyed: active voices not in release
    u16 pitch[2], start[2];
    bool operator==(const SeqSample&) const = default;
};
std::ostream& operator<<(std::ostream& o, const SeqSample& s) {
    return o << std::hex << "{tick " << s.tick << " keyed " << s.keyed << " released " << s.released << " key-ons "
             << s.key_ons << " pitch " << s.pitch[0] << "/" << s.pitch[1] << " start " << s.start[0] << "/"
             << s.start[1] << "}";
}

struct SeqBootRun {
    bool playing = false;  // the play start has run
    bool native = false;   // the generated code takes over when the driver starts
    bool generated_seen = false;
    std::vector<SeqSample> samples;
};
SeqBootRun g_seq_boot;
std::vector<u8> g_seq_text;

void seq_boot_watch(CPUState*, u32 phys) {
    using namespace spu_internal;
    if (phys == 0x00100000u && g_seq_boot.native) {
        // The loaded text registered as the executable the code was made from (RAM counted clean,
        // the linked generated tables): the game's routines run generated from here on.
        psx_dispatch_set_tables(nullptr);
        dirty_ram_reset_for_boot();
        dirty_ram_register_text_image(0x10000u, g_seq_text.data(), static_cast<u32>(g_seq_text.size()));
    }
    if (phys == 0x0002EA78u) g_seq_boot.playing = true;
    if (phys != 0x00029C84u || !g_seq_boot.playing) return;
    const u32 last = g_psx_last_fn_entry;
    if (last >= 0x8002CD28u && last < 0x8002EB74u) g_seq_boot.generated_seen = true;
    SeqSample s{psx_read_word(k_results + 4 * R_TICK), 0, 0, key_on_count, {}, {}};
    for (u32 v = 0; v < kGuestVoices; ++v) {
        if (!voices[v].active) continue;
        (voices[v].env_phase == ENV_RELEASE ? s.released : s.keyed) |= 1u << v;
    }
    for (u32 v = 0; v < 2; ++v) {
        s.pitch[v] = spu_regs[v * 8 + V_PITCH];
        s.start[v] = spu_regs[v * 8 + V_START];
    }
    g_seq_boot.samples.push_back(s);
}

class SequencerBoot : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_seq_boot = {};
        g_seq_text = boot_road::read_file(HALCYNE_GAME_IMAGE_FILE);
        boot_road::g_dispatch_cap = 50000000;
        boot_road::g_watch = seq_boot_watch;
    }
    bool play(bool native) {
        g_seq_boot.native = native;
        const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_SEQUENCER_DRIVER_EXE);
        EXPECT_FALSE(exe.empty());
        const auto cue = boot_road::make_disc(
            "game_sequencer", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\SEQ.EXE;1\r\n")}, {"SEQ.EXE", exe}});
        return boot(cue);
    }
    u32 after(u32 tick, u32 what) const { return result(R_AFTER + 2 * tick + what); }
};

TEST_F(SequencerBoot, ASequencePlaysItsNotesIntoTheSpuTickByTick) {
    ASSERT_TRUE(play(false)) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_WRITE), 64u) << "the sample's DMA";
    EXPECT_EQ(result(R_WAIT), 1u) << "its completion event";
    const u8* sound_ram = spu_get_ram();
    EXPECT_EQ(sound_ram[0x1001], 0x04) << "the sample in sound RAM: loop start";
    EXPECT_EQ(sound_ram[0x1031], 0x03) << "loop end and repeat";
    EXPECT_EQ(sound_ram[0x1002], 0x19);

    // The events at their ticks: tick << 24 | kind << 16 | a << 8 | b (1 note: note, voice;
    // 2 program; 5 controller, value).
    ASSERT_EQ(result(R_EVENTS), 4u);
    EXPECT_EQ(result(R_EVENT_LOG + 0), 0x00020500u) << "program 5";
    EXPECT_EQ(result(R_EVENT_LOG + 1), 0x00013C00u) << "note 60 on voice 0, same tick (delta 0)";
    EXPECT_EQ(result(R_EVENT_LOG + 2), 0x01050764u) << "controller 7 = 100 two units later: tick 1";
    EXPECT_EQ(result(R_EVENT_LOG + 3), 0x02013E01u) << "note 62 on voice 1 at tick 2";

    // The countdown after each tick (step 10: one delta unit a tick), and flags | passes | playing.
    const u32 countdown[k_ticks] = {10, 10, 30, 20, 10, 10, 10, 10};
    for (u32 t = 0; t < k_ticks; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(after(t, 0), countdown[t]);
        EXPECT_EQ(after(t, 1), t < 5 ? 0x01000001u : 0x00010204u) << "stopped at the end of data in tick 5";
    }

    // The SPU as the voice service of each tick finds it: a note's registers written in its tick,
    // its key-on by that tick's service; the end of data's release keys both off in tick 5.
    const u16 p60 = 0x0400 + 16 * 60, p62 = 0x0400 + 16 * 62, at = 0x1000 >> 3;
    ASSERT_FALSE(g_seq_boot.samples.empty());
    const u16 p0 = g_seq_boot.samples[0].pitch[1], s0 = g_seq_boot.samples[0].start[1];  // as the set-up left voice 1
    const std::vector<SeqSample> want = {
        {0, 0x0, 0x0, 0, {p60, p0}, {at, s0}}, {1, 0x1, 0x0, 1, {p60, p0}, {at, s0}},
        {2, 0x1, 0x0, 1, {p60, p62}, {at, at}}, {3, 0x3, 0x0, 2, {p60, p62}, {at, at}},
        {4, 0x3, 0x0, 2, {p60, p62}, {at, at}}, {5, 0x3, 0x0, 2, {p60, p62}, {at, at}},
        {6, 0x0, 0x3, 2, {p60, p62}, {at, at}}, {7, 0x0, 0x3, 2, {p60, p62}, {at, at}},
        {8, 0x0, 0x3, 2, {p60, p62}, {at, at}},
    };
    std::vector<SeqSample> got = g_seq_boot.samples;
    for (SeqSample& s : got) s.key_ons -= g_seq_boot.samples[0].key_ons;
    EXPECT_EQ(got, want);
    EXPECT_EQ(boot_road::g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

TEST_F(SequencerBoot, TheGeneratedCodeHearsTheSameSequence) {
    ASSERT_TRUE(play(false));
    const std::vector<SeqSample> interpreted = g_seq_boot.samples;
    std::vector<u32> interpreted_results;
    for (u32 i = 0; i <= R_DONE; ++i) interpreted_results.push_back(result(i));
    ASSERT_FALSE(interpreted.empty());
    EXPECT_FALSE(g_seq_boot.generated_seen);

    TearDown();
    SetUp();
    ASSERT_TRUE(play(true));
    EXPECT_TRUE(g_seq_boot.generated_seen) << "the sequencer ran generated";
    EXPECT_EQ(g_seq_boot.samples, interpreted);
    for (u32 i = 0; i <= R_DONE; ++i) EXPECT_EQ(result(i), interpreted_results[i]) << "result " << i;
}

}  // namespace

}  // namespace game_sequencer_boot_test
