// Rewind on the real machine with the walk program: settings from the environment and the
// preferences, the capture schedule, the history's bound, restores and their rollback, the title
// block; and the panel with a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/hotkeys.h"
#include "runtime/savestate/boot_state_internal.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/rewind_internal.h"
#include "runtime/savestate/state_container.h"
#include "runtime/savestate/test/state_machine.h"

using namespace state_test;

namespace {

const char* const k_vars[] = {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH"};

void set_env(const char* const values[4]) {
    for (int i = 0; i < 4; ++i) {
        if (values[i])
            ::setenv(k_vars[i], values[i], 1);
        else
            ::unsetenv(k_vars[i]);
    }
    psx_env_reset_for_tests();
}
void clear_env() {
    const char* const none[4] = {};
    set_env(none);
}

int s_resumes = 0;
u32 s_resumed_pc = 0;
const BootStateResumeOps k_ops{[](CPUState*) {}, [] {}, [] {}, [] {},
                               [](u32 pc) {
                                   ++s_resumes;
                                   s_resumed_pc = pc;
                               }};

std::vector<u32> records() {
    std::vector<u32> t(256);
    t.resize(static_cast<size_t>(psx_rewind_record_ticks(t.data(), 256)));
    return t;
}

TEST(RewindSettings, EnvironmentAndPreferences) {
    struct Case {
        const char* what;
        const char* env[4];  // PSX_REWIND, _INTERVAL, _FMV_INTERVAL, _DEPTH
        int pref_on, pref_interval, pref_depth;  // -1: not given
        int on;
        u32 interval, fmv, depth;
    } const cases[] = {
        {"nothing given", {}, -1, -1, -1, 0, 15, 4, 50},
        {"environment on", {"1", "10", nullptr, "130"}, -1, -1, -1, 1, 8, 4, 150},
        {"interval 0, depth 1, movie 99", {"1", "0", "99", "1"}, -1, -1, -1, 1, 1, 16, 50},
        {"negative interval and movie", {"1", "-5", "-1", "-2"}, -1, -1, -1, 1, 15, 16, 200},
        {"movie 0", {"1", nullptr, "0", nullptr}, -1, -1, -1, 1, 15, 1, 50},
        {"0 beats the preference", {"0"}, 1, -1, -1, 0, 15, 4, 50},
        {"empty leaves the preference", {""}, 1, -1, -1, 1, 15, 4, 50},
        {"preferences snapped", {}, 1, 10, 125, 1, 8, 4, 100},
        {"ties go to the smaller", {}, 1, 6, 75, 1, 4, 4, 50},
        {"interval 14 and depth 175", {}, 1, 14, 175, 1, 15, 4, 150},
        {"the environment beats the preferences", {"1", "3", nullptr, "190"}, 1, 12, 50, 1, 4, 4, 200},
        {"decimal with leading zeros", {"1", "012", "010", "0100"}, -1, -1, -1, 1, 12, 10, 100},
    };
    for (const Case& c : cases) {
        psx_rewind_reset_for_tests();
        set_env(c.env);
        if (c.pref_on >= 0) psx_rewind_set_enabled(c.pref_on);
        if (c.pref_depth >= 0) psx_rewind_set_depth(c.pref_depth);
        if (c.pref_interval >= 0) psx_rewind_set_interval(c.pref_interval);
        ::testing::internal::CaptureStderr();
        psx_rewind_configure(k_bios, k_entry);
        const std::string err = ::testing::internal::GetCapturedStderr();
        u32 interval = 0, fmv = 0, depth = 0;
        psx_rewind_get_settings(&interval, &fmv, &depth);
        EXPECT_EQ(psx_rewind_enabled(), c.on) << c.what;
        EXPECT_EQ(interval, c.interval) << c.what;
        EXPECT_EQ(fmv, c.fmv) << c.what;
        EXPECT_EQ(depth, c.depth) << c.what;
        if (c.on) {
            char want[160];
            std::snprintf(want, sizeof want, "halcyne: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) \u2014 F8 / View / L3\n",
                          c.interval, c.fmv, c.depth, c.interval * c.depth / 60.0);
            EXPECT_EQ(err, want) << c.what;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
    }
    // After resolution a preference takes effect at once, without the environment.
    psx_rewind_set_interval(1);
    u32 interval = 0;
    psx_rewind_get_settings(&interval, nullptr, nullptr);
    EXPECT_EQ(interval, 1u);
    psx_rewind_reset_for_tests();
    clear_env();
}

class Rewind : public StateMachine {
protected:
    void SetUp() override {
        StateMachine::SetUp();
        clear_env();
        psx_rewind_reset_for_tests();
        psx_rewind_set_resume_ops_for_tests(&k_ops);
        host_osd_reset();
        s_resumes = 0;
    }
    void TearDown() override {
        psx_rewind_reset_for_tests();
        psx_rewind_set_resume_ops_for_tests(nullptr);
        g_boot_state_apply_refuse = nullptr;
        StateMachine::TearDown();
    }
    void configure(int interval, int depth = 50) {
        psx_rewind_set_enabled(1);
        psx_rewind_set_depth(depth);
        psx_rewind_set_interval(interval);
        ::testing::internal::CaptureStderr();
        psx_rewind_configure(k_bios, k_entry);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(psx_rewind_enabled(), 1);
    }
    std::vector<u8> capture_raw() {
        u8* buf = nullptr;
        size_t cap = 0, len = 0;
        EXPECT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &len), 1u);
        std::vector<u8> out(buf, buf + len);
        std::free(buf);
        return out;
    }
    std::vector<u8> rebuilt(u32 tick) {
        u8* full = nullptr;
        size_t len = 0;
        if (!rewind_detail::rebuild_for_tests(tick, &full, &len)) return {};
        std::vector<u8> out(full, full + len);
        std::free(full);
        return out;
    }
    // One guest frame: the schedule, the poll at the walk's round boundary, then a round.
    void frame(bool run = true) {
        psx_rewind_note_frame();
        psx_rewind_poll_at(&cpu, cpu.pc);
        if (run) run_rounds(1);
    }
};

// The ring's own capture: a raw container of the machine with the caller's BIOS checksum and
// entry PC, swapped in through the spare, which loads back to the machine as it was.
TEST_F(Rewind, TheRingCaptureTakesALoadableRawContainer) {
    start_walk(2);
    RbeSnapRing* ring = rbe_snap_ring_create(2);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(psx_capture_ring_save(ring, 7, nullptr, k_bios, k_entry), 0);
    EXPECT_EQ(rbe_snap_ring_count(ring), 0u);
    ASSERT_EQ(psx_capture_ring_save(ring, 7, &cpu, k_bios, k_entry), 1);
    const std::vector<u8> expect = capture_raw();
    u64 len = 0;
    const u8* snap = rbe_snap_ring_peek(ring, 7, &len);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(std::vector<u8>(snap, snap + len), expect) << "the raw container, uncompressed";
    char reason[128];
    EXPECT_EQ(boot_state_check_buffer(snap, len, k_bios, k_entry, reason, sizeof reason), 1u) << reason;
    EXPECT_EQ(boot_state_check_buffer(snap, len, k_bios ^ 1, k_entry, reason, sizeof reason), 0u);
    EXPECT_EQ(ring->spare.data, nullptr) << "the first capture's buffer went into the slot";

    const std::vector<u8> before = capture();
    run_rounds(2);
    ASSERT_EQ(boot_state_load_buffer(snap, len, k_bios, k_entry, &cpu), 1u);
    EXPECT_TRUE(same_machine(capture(), before));
    rbe_snap_ring_destroy(ring);
}

TEST_F(Rewind, CapturesFollowTheIntervalAndTheMovieInterval) {
    start_walk(1);
    configure(15);
    for (int i = 0; i < 32; ++i) frame();
    EXPECT_EQ(records(), (std::vector<u32>{1, 16, 31}));
    EXPECT_EQ(psx_rewind_selected(), 2);
    // A 24-bit display: every 4 frames.
    gpu_write_gp1(0x08000010u);
    ASSERT_TRUE(gpu_display_is_depth24());
    for (int i = 0; i < 8; ++i) frame(false);
    EXPECT_EQ(records(), (std::vector<u32>{1, 16, 31, 35, 39}));
    gpu_write_gp1(0x08000000u);
}

TEST_F(Rewind, AFullHistoryDropsItsOldestAndRingAndTableAgree) {
    start_walk(1);
    configure(1);
    for (int i = 0; i < 51; ++i) frame(false);
    const std::vector<u32> t = records();
    ASSERT_EQ(t.size(), 50u);
    EXPECT_EQ(t.front(), 2u);
    EXPECT_EQ(t.back(), 51u);
    EXPECT_EQ(psx_rewind_selected(), 49);
    // A larger depth set now leaves the tables as they were made.
    psx_rewind_set_depth(200);
    frame(false);
    EXPECT_EQ(records().size(), 50u);
    EXPECT_EQ(records().front(), 3u);
}

// Turning rewind on takes the newest snapshot's pieces and the thumbnails, no slot's memory; the
// history grows as the ring fills, each slot holding only what its frame changed.
TEST_F(Rewind, TurningItOnTakesNoSnapshotsMemoryAndEachLaterSnapshotHoldsItsChanges) {
    start_walk(1);
    configure(1);
    const RbeSnapRing* r = rewind_detail::s_ring;
    ASSERT_NE(r, nullptr);
    u8* buf = nullptr;
    size_t cap = 0, whole = 0;
    ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &whole), 1u);
    std::free(buf);
    u64 slot_bytes = 0;
    for (u32 i = 0; i < r->capacity; ++i) slot_bytes += r->slots[i].capacity;
    EXPECT_EQ(slot_bytes, 0u) << "rewind took its ring's memory when turned on";
    // The newest snapshot's pieces and the thumbnails: less than two snapshots.
    EXPECT_LT(psx_rewind_memory_bytes(), 2 * whole);
    u64 grown = psx_rewind_memory_bytes();
    for (int i = 0; i < 20; ++i) {
        frame();
        const u64 now = psx_rewind_memory_bytes();
        EXPECT_GE(now, grown) << i;
        grown = now;
    }
    ASSERT_EQ(records().size(), 20u);
    // Beside the newest snapshot kept whole, each slot holds what its frame changed.
    u64 slots = 0;
    for (u32 i = 0; i < r->capacity; ++i) {
        if (!r->slots[i].valid) continue;
        EXPECT_LT(r->slots[i].length, whole / 4) << "tick " << r->slots[i].tick;
        slots += r->slots[i].length;
    }
    EXPECT_LT(slots, whole);
    EXPECT_LT(psx_rewind_memory_bytes(), 32u << 20);
}

// Every kept snapshot, rebuilt from the newest one by undoing the later ones' changes, is the
// snapshot the machine gave at its frame; also after the oldest were evicted.
TEST_F(Rewind, EveryKeptSnapshotRebuildsToTheMachineAtItsFrame) {
    start_walk(1);
    configure(1);
    std::vector<std::pair<u32, std::vector<u8>>> taken;
    for (int i = 0; i < 60; ++i) {
        frame(false);
        u8* buf = nullptr;
        size_t cap = 0, len = 0;
        ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &len), 1u);
        taken.emplace_back(psx_rewind_frame(), std::vector<u8>(buf, buf + len));
        std::free(buf);
        if (i < 45) run_rounds(1);  // the walk has 48 rounds
    }
    ASSERT_EQ(records().size(), 50u);
    int kept = 0;
    for (const auto& [tick, whole] : taken) {
        const std::vector<u8> full = rebuilt(tick);
        if (full.empty()) continue;
        EXPECT_TRUE(full == whole) << "tick " << tick;
        ++kept;
    }
    EXPECT_EQ(kept, 50);
}

// Each writer of VRAM and sound RAM between two snapshots: the newer rebuilds to the machine as
// it is, the older to the machine before the write (a write left unmarked is missing from both).
TEST_F(Rewind, EachWriterOfVramAndSoundRamIsInTheNextSnapshot) {
    const struct {
        const char* what;
        void (*write)();
    } writers[] = {
        {"sound RAM data port",
         [] {
             spu_write(0x1F801DA6u, 0x2000);  // transfer address 0x10000
             for (u16 i = 0; i < 8; ++i) spu_write(0x1F801DA8u, static_cast<u16>(0x1234 + i));
         }},
        {"sound RAM DMA",
         [] {
             spu_write(0x1F801DA6u, 0xE000);  // 0x70000
             for (u32 i = 0; i < 16; ++i) spu_dma_write(0xCAFE0000u + i);
         }},
        {"VRAM fill", [] { gpu_write_gp0(0x02FF00FFu), gpu_write_gp0(0x01000100u), gpu_write_gp0(0x00100040u); }},
        {"VRAM upload",
         [] {
             gpu_write_gp0(0xA0000000u), gpu_write_gp0(0x01F00300u), gpu_write_gp0(0x00020004u);
             for (u32 i = 0; i < 4; ++i) gpu_write_gp0(0x7C1F03E0u + i);
         }},
        {"VRAM copy", [] { gpu_write_gp0(0x80000000u), gpu_write_gp0(0x01000100u), gpu_write_gp0(0x00800200u),
                           gpu_write_gp0(0x00100040u); }},
        {"triangle", [] {
             gpu_write_gp0(0xE3000000u), gpu_write_gp0(0xE403FFFFu), gpu_write_gp0(0xE5000000u);
             gpu_write_gp0(0x2000FF00u), gpu_write_gp0(0x00C80000u), gpu_write_gp0(0x00C80040u),
                 gpu_write_gp0(0x01400020u);
         }},
    };
    start_walk(1);
    configure(1);
    for (const auto& w : writers) {
        frame(false);
        std::vector<u8> before = capture_raw();
        const u32 earlier = psx_rewind_frame();
        w.write();
        frame(false);
        const std::vector<u8> now = capture_raw();
        ASSERT_TRUE(before != now) << w.what << " wrote nothing";
        EXPECT_TRUE(rebuilt(psx_rewind_frame()) == now) << w.what;
        EXPECT_TRUE(rebuilt(earlier) == before) << w.what;
    }
}

TEST_F(Rewind, RestoringGoesBackAndTheGuestRunsOnAsBefore) {
    start_walk(2);
    configure(4);
    for (int i = 0; i < 12; ++i) frame();  // captures at frames 1, 5, 9
    ASSERT_EQ(records(), (std::vector<u32>{1, 5, 9}));
    // The first pass from here to the end.
    const std::vector<u8> here = capture();
    finish_walk();
    const std::vector<u32> first = walk_results();
    ASSERT_EQ(boot_state_load_buffer_quiet(here.data(), here.size(), k_bios, k_entry, &cpu), 1u);
    resync();

    // Choose the second snapshot (frame 5).
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Rewind");
    EXPECT_EQ(psx_rewind_selected(), 2);
    psx_rewind_nav_held(0, 0, 0, 0, 100);
    psx_rewind_nav_held(1, 0, 0, 0, 110);
    psx_rewind_nav_held(0, 0, 0, 0, 120);
    psx_rewind_nav_held(0, 0, 1, 0, 130);
    u32 tick = 0;
    ASSERT_EQ(psx_rewind_load_pending(&tick), 1);
    EXPECT_EQ(tick, 5u);
    EXPECT_EQ(psx_rewind_is_open(), 0);

    // A load that fails leaves the machine and the history as they were.
    g_boot_state_apply_refuse = [](u32 id) { return id == BS_SPU ? 1 : 0; };
    const std::vector<u8> before = capture();
    psx_rewind_poll_at(&cpu, cpu.pc);
    EXPECT_EQ(s_resumes, 0);
    EXPECT_TRUE(same_machine(capture(), before));
    EXPECT_EQ(records(), (std::vector<u32>{1, 5, 9}));
    g_boot_state_apply_refuse = nullptr;

    // Asked again, it goes back to frame 5: later history gone, the frame counter at 5.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1);
    ASSERT_EQ(psx_rewind_accept(), 1);
    psx_rewind_poll_at(&cpu, cpu.pc);
    ASSERT_EQ(s_resumes, 1);
    EXPECT_EQ(s_resumed_pc, cpu.pc);
    EXPECT_EQ(records(), (std::vector<u32>{1, 5}));
    EXPECT_EQ(psx_rewind_frame(), 5u);
    EXPECT_STREQ(host_osd_last_text(), "Rewind loaded");
    // The guest continues from frame 5's round and ends as the first pass did.
    resync();
    finish_walk();
    EXPECT_EQ(walk_results(), first);
    // The next capture comes one interval after the restored point.
    start_walk(1);
    for (int i = 0; i < 4; ++i) frame(false);
    EXPECT_EQ(records(), (std::vector<u32>{1, 5, 9}));
}

TEST_F(Rewind, RestoringTheOldestLeavesOneRecord) {
    start_walk(1);
    configure(1);
    for (int i = 0; i < 6; ++i) frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-100);
    ASSERT_EQ(psx_rewind_accept(), 1);
    psx_rewind_poll_at(&cpu, cpu.pc);
    ASSERT_EQ(s_resumes, 1);
    EXPECT_EQ(records(), (std::vector<u32>{1}));
    EXPECT_EQ(psx_rewind_frame(), 1u);
    EXPECT_EQ(psx_rewind_selected(), 0);
    EXPECT_EQ(psx_rewind_discard_history(), 1);
    EXPECT_EQ(psx_rewind_snap_count(), 0);
}

TEST_F(Rewind, TheTitleBlockClosesThePanelAndCancelsADueCapture) {
    start_walk(1);
    configure(15);
    psx_rewind_note_frame();  // frame 1: a capture is due
    psx_rewind_set_title_blocked(1);
    psx_rewind_set_title_blocked(0);
    psx_rewind_poll_at(&cpu, cpu.pc);
    EXPECT_TRUE(records().empty());
    frame(false);  // frame 2 is due again: nothing was captured yet
    EXPECT_EQ(records(), (std::vector<u32>{2}));

    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_set_title_blocked(1);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_STREQ(host_osd_last_text(), "Rewind is off in this mode");
    for (int i = 0; i < 20; ++i) frame(false);
    EXPECT_EQ(records().size(), 1u);  // no captures while blocked
    EXPECT_EQ(psx_rewind_frame(), 2u);
}

TEST_F(Rewind, RefusalsAndThePanelWithItsClock) {
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_STREQ(host_osd_last_text(), "Rewind is off \u2014 enable it in Mods");
    start_walk(1);
    configure(1);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Rewind (no snaps yet)");
    psx_rewind_nav_held(0, 0, 0, 0, 0);
    psx_rewind_nav_held(0, 0, 1, 0, 10);  // accept with nothing: stays open
    EXPECT_EQ(psx_rewind_is_open(), 1);
    EXPECT_EQ(psx_rewind_load_pending(nullptr), 0);
    psx_rewind_nav_held(0, 0, 0, 1, 20);  // cancel edge closes
    EXPECT_EQ(psx_rewind_is_open(), 0);

    for (int i = 0; i < 10; ++i) frame(false);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_selected(), 9);
    // Keys held as it opened do nothing; accept must be pressed again.
    psx_rewind_nav_held(0, 0, 1, 0, 0);
    EXPECT_EQ(psx_rewind_load_pending(nullptr), 0);
    psx_rewind_nav_held(0, 0, 0, 0, 0);
    psx_rewind_nav_held(0, 1, 0, 0, 0);  // right at the newest stays
    EXPECT_EQ(psx_rewind_selected(), 9);
    psx_rewind_nav_held(0, 0, 0, 0, 0);
    // Left held: once at once, after 280 ms, then every 70.
    struct Step {
        u32 ms;
        int sel;
    } const steps[] = {{1000, 8}, {1279, 8}, {1280, 7}, {1349, 7}, {1350, 6}, {1420, 5}};
    for (const Step& s : steps) {
        psx_rewind_nav_held(1, 0, 0, 0, s.ms);
        EXPECT_EQ(psx_rewind_selected(), s.sel) << s.ms;
    }
    for (u32 ms = 1490; ms < 3000; ms += 70) psx_rewind_nav_held(1, 0, 0, 0, ms);
    EXPECT_EQ(psx_rewind_selected(), 0);  // stops at the oldest
    // Cancel held, then accept pressed: accepts; accept held, then cancel pressed: closes only.
    psx_rewind_nav_held(0, 0, 0, 1, 3000);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_nav_held(0, 0, 0, 1, 0);  // held since it opened
    psx_rewind_nav_held(0, 0, 1, 1, 0);
    EXPECT_EQ(psx_rewind_load_pending(nullptr), 1);
    psx_rewind_reset_for_tests();
}

}  // namespace

namespace {

TEST_F(Rewind, TheImageSlidesInAndOutAndShowsTheStrip) {
    const auto dir = halcyne_test::fresh_dir("rewind_keys");
    const std::string ini = (dir / "config.ini").string();
    std::ofstream(ini) << "[KeyMap]\nRewind = Ctrl+Alt+Shift+Keypad Enter\n";
    ::testing::internal::CaptureStderr();
    host_keymap_load(ini.c_str());
    ::testing::internal::GetCapturedStderr();
    start_walk(1);
    configure(1);
    for (int i = 0; i < 10; ++i) frame(false);
    const u32* px = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 0);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    struct Tick {
        u32 ms;
        float slide;
    } const in[] = {{5000, 0.0f}, {5090, 0.75f}, {5180, 1.0f}, {5300, 1.0f}};
    for (const Tick& t : in) {
        psx_rewind_present_tick(t.ms);
        EXPECT_FLOAT_EQ(psx_rewind_slide(), t.slide) << t.ms;
    }
    ASSERT_EQ(psx_rewind_overlay_image(&px, &w, &h), 1);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 176);
    const u32 bg = 0xE0101218u;
    EXPECT_EQ(px[0], bg);
    EXPECT_EQ(px[17 * 640 + 257], 0xFFFFD24Du);   // the selected card's frame
    EXPECT_EQ(px[112 * 640 + 382], 0xFFFFD24Du);
    EXPECT_EQ(px[20 * 640 + 260] >> 24, 0xFFu);   // its thumbnail, opaque
    EXPECT_EQ(px[27 * 640 + 153], 0xFF3A3A3Au);   // the card before it (x 154)
    EXPECT_EQ(px[50 * 640 + 38], 0xFF3A3A3Au);    // the frame of the card at x -58, cut at the left edge
    EXPECT_EQ(px[50 * 640 + 0] >> 24, 0xFFu);     // and its thumbnail
    EXPECT_EQ(px[50 * 640 + 400], bg);            // nothing after the newest
    EXPECT_EQ(px[163 * 640 + 225], bg);           // the ring's hole
    EXPECT_EQ(px[163 * 640 + 225 + 7], 0xFFFF6B6Bu);
    EXPECT_EQ(px[163 * 640 + 21], 0xFFD7DCE6u);   // the pad's centre
    EXPECT_EQ(px[158 * 640 + 120], 0xFF5FA8FFu);  // the cross's first point
    // The long key label is cut at the right edge, not carried onto the next rows.
    for (int y = 159; y < 176; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(px[y * 640 + x], bg) << x << "," << y;
    bool reaches_edge = false;
    for (int y = 159; y < 167; ++y) reaches_edge = reaches_edge || px[y * 640 + 639] == 0xFFAAAAAAu || px[y * 640 + 638] == 0xFFAAAAAAu;
    EXPECT_TRUE(reaches_edge);

    // Closing slides out; the image is handed out until the slide is 0.01 or less.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_present_tick(6000);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    psx_rewind_present_tick(6090);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.25f);
    EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 1);
    psx_rewind_present_tick(6162);  // 1 - (1 - 0.9)^2 = 0.99: 0.01 left
    EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 0);
    EXPECT_TRUE(px == nullptr && w == 0 && h == 0);
    psx_rewind_present_tick(6180);
    EXPECT_EQ(psx_rewind_slide(), 0.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 0);
    host_keymap_load("");
}

}  // namespace
