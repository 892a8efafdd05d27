/*
 * Drives the check with a tiny scripted guest in place of the emulator and reads its verdicts from
 * captured standard error. Rig::frame plays the host: first half of the guest, block edge, second
 * half, end of frame, reload. k_ops and k_sources lead the check's calls and digests to the Rig
 * behind the global `rig`, which the fixture sets for each test. Frame counts in the tests are
 * exact: with span 4 and one warm-up, a window arms at frame 900, records 901 to 904 and gives its
 * verdict at 920.
 */
#include "runtime/savestate/selfcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/devices/sio.h"
#include "runtime/savestate/state_digest.h"

namespace {

// A scripted guest: a little RAM that each frame changes in two halves, with a block edge
// between them where the check may snapshot. A reload resumes at that edge.
struct Guest {
    // Neither half of a frame changes ram[3], so the failed-reload test can use it as a marker.
    u32 ram[4] = {1, 2, 3, 4};
    u64 cycles = 0;
    u32 noise = 0;  // outside the snapshot: a noisy guest mixes it in
};
// The whole snapshot format. It is read back with memcpy, so both members have to stay trivially
// copyable.
struct Saved {
    Guest g;
    CPUState cpu;
};

struct Rig {
    Guest g;
    CPUState cpu{};
    u64 host_frame = 0;
    bool resumed = false;
    bool noisy = false;
    bool pending = false;
    bool netplay = false;
    bool dispatchable = true;
    bool fail_load = false;
    // The last value given to the overlay freeze; tests expect 0 once a window is over.
    int freeze = 0;
    std::vector<u32> applied_ports;

    // Runs before the edge, so its effect is already in the snapshot and the first frame of a
    // replay does not repeat it.
    void part_a() {
        g.ram[0] = g.ram[0] * 1664525u + 1013904223u;
        g.cycles += 1000;
        cpu.gpr[2] = g.ram[0];
    }
    void part_b() {
        g.ram[1] += g.ram[0] >> 3;
        // Adds from a counter that reloads do not rewind, so each replay sees different amounts.
        if (noisy) g.ram[2] += ++g.noise;
        g.cycles += 1000;
        ++host_frame;
    }
    // One host frame: the guest runs to the block edge (unless a reload resumed there), then on.
    void frame() {
        // After a reload the guest already stands at the edge, so the first half and the edge are
        // skipped once.
        if (!resumed) {
            part_a();
            psx_selfcheck_poll_edge(&cpu, 0x80010000u);
        }
        resumed = false;
        part_b();
        psx_selfcheck_finish_frame(0);
        // Follows psx_selfcheck_finish_frame, which may just have asked for the reload; the replay
        // then starts with the next frame.
        psx_selfcheck_flush_load();
    }
    void run(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
};
// The operations are plain function pointers and cannot capture, so they find the rig through this
// global.
Rig* rig = nullptr;

u8* save_copy(const CPUState* cpu, size_t* length) {
    // Uses malloc because the check releases its blob with std::free.
    Saved* s = static_cast<Saved*>(std::malloc(sizeof(Saved)));
    s->g = rig->g;
    s->cpu = *cpu;
    *length = sizeof(Saved);
    return reinterpret_cast<u8*>(s);
}
u32 put_back(const u8* data, size_t length, CPUState* cpu) {
    if (length != sizeof(Saved)) return 0;
    Saved s;
    std::memcpy(&s, data, sizeof s);
    // Carried across the load. Restoring it with the rest would make the noisy guest repeat
    // exactly, and NoisyGuestFails would see a pass.
    const u32 noise = rig->g.noise;
    rig->g = s.g;
    rig->g.noise = noise;
    *cpu = s.cpu;
    return 1;
}

// Filled in the member order of SelfcheckOps. Both interrupt addresses are 0, which the check
// refuses, while the edge's 0x80010000 lies inside the 2 MB of RAM and is chosen.
const SelfcheckOps k_ops = {
    [] { return 1; },
    [] { return rig->netplay ? 1 : 0; },
    [] { return 1; },
    [] { return 0; },
    [] { return rig->pending ? 1 : 0; },
    [] { return 0; },
    [] {},
    [](int frozen) { rig->freeze = frozen; },
    [] {},
    [](u32) { return rig->dispatchable ? 1 : 0; },
    [] { return u32{0}; },
    [] { return u32{0}; },
    [] { return u32{0x200000}; },
    [](CPUState* cpu, u32, u32, u8** out, size_t* length) {
        *out = save_copy(cpu, length);
        return u32{1};
    },
    [](const u8* data, size_t length, u32, u32, CPUState* cpu) {
        if (rig->fail_load) {
            rig->g.ram[3] = 0xDEAD;  // half applied, then the reader gives up
            return u32{0};
        }
        return put_back(data, length, cpu);
    },
    [](CPUState* cpu, u32, u32, u8** buffer, size_t* capacity, size_t* length) {
        // Replaces the buffer on each call; on the first one it is null, which free accepts.
        std::free(*buffer);
        *buffer = save_copy(cpu, length);
        *capacity = *length;
        return u32{1};
    },
    [](const u8* data, size_t length, u32, u32, CPUState* cpu) { return put_back(data, length, cpu); },
    [](CPUState*, u32) {},
    [](u32) { rig->resumed = true; },
    [](u32 port, const PsxPadSample*) { rig->applied_ports.push_back(port); },
    [] { return rig->g.cycles; },
    [] { return u32{0}; },
    [] { return rig->host_frame; },
    [](u64 f) { rig->host_frame = f; },
    [](const char*) {},
};

// Digests that see only the scripted RAM.
const NetplayDigestSources k_sources = {
    [] { return rig->g.cycles; },
    [] { return u32{0}; },
    [] { return u32{0}; },
    [] { return u32{0}; },
    []() -> const u32* {
        // Static, so the pointer handed out stays valid after the call.
        static const u32 tags[1024] = {};
        return tags;
    },
    [](u16*, u32*, u16*, u32*, u32*) {},
    []() -> const u8* { return reinterpret_cast<const u8*>(rig->g.ram); },
    [] { return u32{sizeof rig->g.ram}; },
    [] { return u32{0}; },
    [](u32) { return u32{0}; },
    []() -> const u8* { return nullptr; },
    []() -> const u16* { return nullptr; },
    []() -> const u8* { return nullptr; },
    [] { return u32{0}; },
    [] { return u32{0}; },
    [](u8*) {},
    [] { return u32{0}; },
    [](u8*) {},
    [] { return u32{0}; },
    [](u8*) {},
    [] { return u32{0}; },
    [](u8*) {},
    [] { return u32{0}; },
    [](u8*) {},
    [] { return u32{0}; },
    [](u8*) {},
    [](u32*) {},
};

// Unset before arming and after each test, so no setting leaks from one test into another.
const char* const k_vars[] = {"PSX_RB_SELFCHECK",       "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_SPAN",
                              "PSX_RB_SELFCHECK_FAULT", "PSX_RB_SELFCHECK_PRIME",    "PSX_RB_SELFCHECK_MASH",
                              "PSX_RB_SELFCHECK_MASH_RATE", "PSX_RB_SELFCHECK_MASH_SEED"};

class Selfcheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Set first, since the operations and digest sources read through it.
        rig = &r;
        psx_selfcheck_reset_for_tests();
        psx_selfcheck_set_ops(&k_ops);
        netplay_digest_set_sources(&k_sources);
    }
    void TearDown() override {
        psx_selfcheck_reset_for_tests();
        psx_selfcheck_set_ops(nullptr);
        netplay_digest_set_sources(nullptr);
        for (const char* v : k_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
        // psx_selfcheck_init installed these hooks, and the reset does not remove them.
        g_psx_state_hooks.selfcheck_enabled = nullptr;
        g_psx_state_hooks.selfcheck_poll = nullptr;
        rig = nullptr;
    }
    // Arms the check with the given settings (span 4 unless given) and returns its start line.
    std::string arm(std::vector<std::pair<const char*, const char*>> vars) {
        for (const char* v : k_vars) ::unsetenv(v);
        ::setenv("PSX_RB_SELFCHECK", "1", 1);
        ::setenv("PSX_RB_SELFCHECK_SPAN", "4", 1);
        for (const auto& [k, v] : vars) ::setenv(k, v, 1);
        // Has to follow the setenv calls and precede init, so that init goes by the new values.
        psx_env_reset_for_tests();
        testing::internal::CaptureStderr();
        psx_selfcheck_init(&r.cpu, 0x1234, 0x80010000u);
        return testing::internal::GetCapturedStderr();
    }
    std::string run(int frames) {
        testing::internal::CaptureStderr();
        r.run(frames);
        return testing::internal::GetCapturedStderr();
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    Rig r;
};

}  // namespace

TEST_F(Selfcheck, OffUnlessAsked) {
    for (const char* value : {"", "0", "0yes"}) {
        for (const char* v : k_vars) ::unsetenv(v);
        ::setenv("PSX_RB_SELFCHECK", value, 1);
        psx_env_reset_for_tests();
        psx_selfcheck_init(&r.cpu, 0, 0);
        EXPECT_FALSE(psx_selfcheck_enabled()) << '"' << value << '"';
    }
}

TEST_F(Selfcheck, SettingsAreClamped) {
    // The comparison covers all captured output, so it also shows that no idle skip message
    // appears; the rig reports idle skip as off.
    EXPECT_EQ(arm({{"PSX_RB_SELFCHECK_SPAN", "200"},
                   {"PSX_RB_SELFCHECK_PRIME", "9"},
                   {"PSX_RB_SELFCHECK_MASH_RATE", "0"},
                   {"PSX_RB_SELFCHECK_INTERVAL", "5"},
                   {"PSX_RB_SELFCHECK_MASH_SEED", "0"}}),
              "halcyne: selfcheck enabled interval=120 span=120 fault=0 prime=4 mash=0 rate=1 seed=1\n");
    psx_selfcheck_reset_for_tests();
    // Fault is a switch, so 3 prints as 1. The seed is back at its default because arm unsets the
    // variables first.
    EXPECT_EQ(arm({{"PSX_RB_SELFCHECK_SPAN", "1"},
                   {"PSX_RB_SELFCHECK_INTERVAL", "2000000"},
                   {"PSX_RB_SELFCHECK_MASH_RATE", "150"},
                   {"PSX_RB_SELFCHECK_FAULT", "3"},
                   {"PSX_RB_SELFCHECK_MASH", "1"}}),
              "halcyne: selfcheck enabled interval=1000000 span=4 fault=1 prime=1 mash=1 rate=100 seed=12648430\n");
    EXPECT_TRUE(psx_selfcheck_enabled());
}

TEST_F(Selfcheck, DeterministicGuestPasses) {
    arm({{"PSX_RB_SELFCHECK_INTERVAL", "120"}});
    EXPECT_EQ(run(899), "");  // no window before frame 900
    // Reaches frame 1099. The first window ends at 920, so the second arms at 1040 and ends at
    // 1060.
    const std::string out = run(200);
    EXPECT_NE(out.find("halcyne: selfcheck win#1 snap boundary=900 pc=0x80010000 bytes="), std::string::npos) << out;
    EXPECT_EQ(count(out, "win#1 ambient-prime begin"), 1);
    EXPECT_NE(out.find("win#1 ambient-prime done — starting counted resims"), std::string::npos);
    EXPECT_NE(out.find("win#1 replay#2 begin pc=0x80010000 span=4 post_load MATCH parts=-"), std::string::npos);
    EXPECT_NE(out.find("halcyne: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=0/4; "
                       "restore-drift 0/4 (pass=1 fail=0)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("win#2 PASS"), std::string::npos);  // 120 frames later
    EXPECT_EQ(count(out, "DIVERGE"), 0);
    EXPECT_EQ(r.freeze, 0);
}

TEST_F(Selfcheck, InjectedFaultShowsAsOneColdMismatch) {
    // Half of span 8 is index 4. The window records up to frame 908 and, after one warm-up and
    // three counted passes, ends at 940.
    arm({{"PSX_RB_SELFCHECK_FAULT", "1"}, {"PSX_RB_SELFCHECK_SPAN", "8"}});
    r.run(899);
    const std::string out = run(80);
    EXPECT_NE(out.find("halcyne: selfcheck win#1 fault injected idx=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("halcyne: selfcheck win#1 COLD idx=4 parts=ram raw_pc="), std::string::npos) << out;
    // Pass 2 overwrote the altered reference, so pass 3 matches it and the verdict is still PASS.
    EXPECT_NE(out.find("win#1 PASS warm-resim(#2vs#3) 8/8; cold(#1vs#2) mismatched=1/8;"), std::string::npos) << out;
}

TEST_F(Selfcheck, NoisyGuestFails) {
    arm({});
    r.noisy = true;
    r.run(899);
    const std::string out = run(40);
    EXPECT_NE(out.find("win#1 DIVERGE idx=0 parts=ram "), std::string::npos) << out;
    // Each replayed frame adds fresh noise, so all four differ from the recording, in the cold
    // comparison and in the deciding one.
    EXPECT_NE(out.find("halcyne: selfcheck win#1 FAIL warm-resim(#2vs#3) mismatched=4/4 first_idx=0; cold(#1vs#2) "
                       "mismatched=4/4 first_idx=0; restore-drift 4/4 (first idx=0 parts=ram) (pass=0 fail=1)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("win#1 replay#2 begin pc=0x80010000 span=4 post_load MATCH"), std::string::npos);  // noise comes later
}

TEST_F(Selfcheck, WarmUpReplays) {
    arm({{"PSX_RB_SELFCHECK_PRIME", "0"}});
    r.run(899);
    std::string out = run(40);
    EXPECT_EQ(count(out, "ambient-prime"), 0);
    // Without warm-up the very first reload already counts as pass 1.
    EXPECT_NE(out.find("win#1 load ambient pre pass=1 via=present"), std::string::npos) << out;
    EXPECT_NE(out.find("win#1 PASS"), std::string::npos);

    psx_selfcheck_reset_for_tests();
    arm({{"PSX_RB_SELFCHECK_PRIME", "2"}});
    r.run(899);
    // Two warm-ups move the end of the window from frame 920 to 924, well within these 60 frames.
    out = run(60);
    EXPECT_EQ(count(out, "ambient-prime begin"), 2) << out;
    const size_t left = out.find("win#1 ambient-prime pass done (1 left)");
    const size_t done = out.find("win#1 ambient-prime done");
    EXPECT_NE(left, std::string::npos);
    EXPECT_GT(done, left);
    EXPECT_NE(out.find("win#1 load ambient pre pass=0 via=present"), std::string::npos);
    EXPECT_NE(out.find("win#1 PASS"), std::string::npos);
}

TEST_F(Selfcheck, Aborts) {
    arm({});
    r.dispatchable = false;  // no block edge is acceptable
    r.run(899);
    std::string out = run(12);  // armed at frame 900, ten frames of grace
    EXPECT_EQ(out, "halcyne: selfcheck win#1 aborted (no BB-edge save opportunity)\n");
    EXPECT_EQ(r.freeze, 0);
    // The abort came at boundary 911, which puts the next window at 1511; these frames only reach
    // 1011.
    EXPECT_EQ(run(100), "");  // the next try waits the interval
    r.dispatchable = true;

    psx_selfcheck_reset_for_tests();
    arm({});
    // Stops with the check just armed, so the next frame is the first to offer it a block edge.
    r.run(900);
    testing::internal::CaptureStderr();
    r.frame();  // the snapshot
    ASSERT_TRUE(psx_selfcheck_input_locked());
    r.pending = true;
    r.frame();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("win#1 aborted (user savestate during record)\n"), std::string::npos) << out;
    EXPECT_FALSE(psx_selfcheck_input_locked());
    r.pending = false;

    psx_selfcheck_reset_for_tests();
    arm({});
    r.run(899);
    testing::internal::CaptureStderr();
    while (!psx_selfcheck_replay_input()) r.frame();
    // The loop ends with frame 904, whose reload has already run. This is therefore the first
    // replayed frame, and the savestate request lands in the second.
    r.frame();
    r.pending = true;
    r.frame();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("win#1 aborted (user savestate during replay)\n"), std::string::npos) << out;
}

TEST_F(Selfcheck, FailedReloadPutsTheMachineBack) {
    arm({});
    r.run(901);  // armed at frame 900, the snapshot in the next
    ASSERT_TRUE(psx_selfcheck_input_locked());
    r.fail_load = true;
    // Frames 902 to 905: the span ends and the reload is tried at 904, and 905 runs on after the
    // abort.
    const std::string out = run(4);  // the span ends and its reload fails half-way
    EXPECT_NE(out.find("win#1 aborted (snap load failed)\n"), std::string::npos) << out;
    EXPECT_EQ(r.g.ram[3], 4u);  // the half-applied load was undone
    EXPECT_FALSE(psx_selfcheck_input_locked());
    EXPECT_EQ(r.freeze, 0);
}

TEST_F(Selfcheck, RecordedPadsAreReplayed) {
    arm({});
    r.run(899);
    r.frame();  // snapshot and the first recorded frame
    // The check is arming at this point, so the note waits among the staged pads and goes into
    // record 0 when the next frame takes the snapshot.
    psx_selfcheck_note_pad(1, 0xFFBF, 1, 2, 3, 4, 7);
    psx_selfcheck_note_pad(9, 0xFFBF, 0, 0, 0, 0, 0);  // beyond the ports: dropped
    testing::internal::CaptureStderr();
    r.run(40);
    testing::internal::GetCapturedStderr();
    // The first frame of the span is applied once per replay: one warm-up and three counted.
    EXPECT_EQ(r.applied_ports, (std::vector<u32>{1, 1, 1, 1}));
}

TEST_F(Selfcheck, NetplaySwitchesItOffForGood) {
    arm({});
    r.run(10);
    r.netplay = true;
    std::string out = run(3);
    EXPECT_EQ(out, "halcyne: selfcheck off (netplay active)\n");
    EXPECT_FALSE(psx_selfcheck_enabled());
    r.netplay = false;
    // Long enough to pass frame 900, where a window would otherwise have armed.
    EXPECT_EQ(run(1000), "");
}

TEST_F(Selfcheck, MashWordsFollowTheGenerator) {
    // No seed is given, so the check starts from the default 12648430, the same value as `x`
    // below.
    arm({{"PSX_RB_SELFCHECK_MASH", "1"}});
    // The generator and the decision rules, written out here from their description.
    static const u16 bits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                 0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};
    u32 x = 12648430u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x == 0) x = 0xA5A5A5A5u;
        return x;
    };
    u16 word = 0xFFFF;
    u32 hold = 0;
    int changes = 0;
    // Forty frames stay far below boundary 900, so no window opens and the override keeps
    // answering.
    for (int frame = 0; frame < 40; ++frame) {
        if (hold > 0) {
            --hold;
        } else {
            const u16 before = word;
            // The draws must come in the same order as in psx_selfcheck_mash_override, since each
            // one advances the generator and affects those after it.
            if (next() % 100 < 75) {
                const u32 extra = next() % 3;
                u16 pressed = bits[next() % 12];
                for (u32 i = 0; i < extra; ++i) pressed |= bits[next() % 12];
                if (next() % 100 < 8) pressed |= 0x0008;
                word = static_cast<u16>(~pressed);
                hold = next() % 3 + 1;
            } else {
                word = 0xFFFF;
                hold = next() % 3;
            }
            if (word != before) ++changes;
        }
        u16 got = 0;
        ASSERT_EQ(psx_selfcheck_mash_override(&got), 1);
        EXPECT_EQ(got, word) << "frame " << frame;
        u16 again = 0;
        psx_selfcheck_mash_override(&again);  // one decision per frame
        EXPECT_EQ(again, word);
        // Moves the boundary on, which is what allows the next decision.
        psx_selfcheck_finish_frame(0);
    }
    // Makes sure the words really varied; matching one constant word forty times would prove
    // little.
    EXPECT_GT(changes, 5);
}
