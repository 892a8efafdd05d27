// The debug server's emulation hooks on a powered machine: the block hook's cycle watch and
// one-shot break, the frame recorder (which the host frame does not call: history, snapshot bytes
// read without side effects, the display ring and its switch, the fingerprint ring) run beside the
// real host frame, and the save-state load hook.
#include "runtime/debug/debug_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_interp_watch.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/session/savestate_frontend.h"

namespace {

// Runs the debug probes and the frame recorder against one machine and checks the results through
// loopback commands and the debug globals. Probes are reached through block(), which sets the
// cycle counter and calls whatever hook is installed. Frames go through frame(), which records and
// then runs the host frame, or through host_frame() alone. The rings, counters and probe flags are
// process globals that outlive a test, so the fixture clears what could leak, and tests compare
// the running totals with a baseline taken first.
struct DebugHooksTest : psx_test::MachineTest, DbgsrvSession {
    CPUState cpu{};
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        g_headless = 1;
        gr_set_backend(0);
        // Frame records take their registers from this pointer, so a value put in cpu.gpr before
        // frame() shows up in get_frame.
        debug_cpu_ptr = &cpu;
        debug_display_ring_reset_for_tests();
        // No watch or break armed by an earlier test of the process.
        s_dirty_break_active = 0;
        debug_cyc_watch_disarm();
        start_server();
    }
    // The server stops first, so no command is served while the state behind it is taken down. The
    // pointer to cpu must go too, because cpu dies with the fixture.
    void TearDown() override {
        stop_server();
        s_dirty_break_active = 0;
        debug_cyc_watch_disarm();
        // The break flag above is written directly, so the hook pointer is brought in line here,
        // once both probes are off. The cycle watch test expects a null pointer when it starts.
        debug_block_hook_refresh();
        // An address left in a slot would be captured again by the frames of the next test.
        for (u32& a : s_snapshot_addrs) a = 0;
        for (int& a : s_snapshot_active) a = 0;
        for (DebugDisplayRingSlot& s : s_disp_ring) s.valid = 0;
        // The variable is removed before the two resets, so that the next read of the switch finds
        // it unset.
        unsetenv("PSX_DISPLAY_RING");
        psx_env_reset_for_tests();
        debug_display_ring_reset_for_tests();
        debug_cpu_ptr = nullptr;
        s_frame_count = 0;
        g_headless = 0;
        psx_test::MachineTest::TearDown();
    }
    // One frame as a recorder wired to it would see it: recorded, then the host frame counts it.
    void frame() {
        // Recording comes before the host frame advances s_frame_count, so the history files the
        // frame under the count as it stood: with the count at 500, the first call is kept as
        // frame 500.
        debug_server_record_frame();
        host_frame();
    }
    void host_frame() {
        HostFrameResult r{};
        sdl_vblank_present_body(&r);
    }
    // The block hook as the dispatcher calls it.
    void block(u32 pc, u64 cycle, CPUState* c) {
        // The counter is set before the hook runs because the watch measures its spans from
        // psx_cycle_count.
        psx_cycle_count = cycle;
        // The pointer is null while no probe is armed, so a block run after the last probe has
        // finished is simply not seen.
        if (auto hook = g_psx_debug_hooks.dispatch_watch) hook(c, pc);
    }
};

TEST_F(DebugHooksTest, CycleWatchSpansAndTheBreakFireThroughTheBlockHook) {
    EXPECT_EQ(g_psx_debug_hooks.dispatch_watch, nullptr) << "no probe armed, no hook";
    // Both address spellings, with and without 0x, are read as hex. Giving an end address selects
    // region mode; n is the number of spans after which the watch disarms itself.
    cJSON* j = ask("\"cmd\":\"cyc_watch\",\"pc\":\"80010000\",\"end\":\"0x80010100\",\"n\":2");
    EXPECT_EQ(dbgsrv_num(j, "region"), 1);
    cJSON_Delete(j);
    // An end before any anchor records nothing; each anchor-to-end pass records its span.
    const struct {
        u32 pc;
        u64 cycle;
    } seq[] = {{0x80010100u, 10}, {0x80010000u, 100}, {0x80010000u, 100}, {0x80020000u, 120},
               {0xA0010100u, 250}, {0x80010000u, 400}, {0x80010100u, 1400}, {0x80010000u, 1500}};
    // The end at 10 has no anchor and is dropped. The anchor at 100 and the end at 250 give 150,
    // and 400 to 1400 gives 1000. That second span fills n, so the anchor at 1500 finds no hook.
    // The end at 250 comes through 0xA0010100 and still matches, since both sides are compared as
    // physical addresses.
    for (const auto& d : seq) block(d.pc, d.cycle, &cpu);
    j = ask("\"cmd\":\"cyc_watch_dump\"");
    ASSERT_EQ(dbgsrv_num(j, "hits"), 2);
    const cJSON* entries = dbgsrv_get(j, "entries");
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(entries, 0), "cycles"), 150);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(entries, 1), "cycles"), 1000);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(entries, 0), "pc"), "0x00010100") << "the physical PC";
    EXPECT_EQ(dbgsrv_num(j, "armed"), 0);
    cJSON_Delete(j);
    // The anchor met again inside a region does not restart it.
    debug_cyc_watch_arm(0x80010000u, 0x80010100u, 1);
    block(0x80010000u, 2000, &cpu);
    block(0x80010000u, 2500, &cpu);
    block(0x80010100u, 2600, &cpu);
    ASSERT_EQ(s_cyc_watch_hits, 1u);
    // The span runs from the first anchor: 2600 - 2000 = 600. Restarting at the second anchor
    // would have given 100.
    EXPECT_EQ(debug_cyc_watch_hit(0).cycles, 600u);
    EXPECT_EQ(g_psx_debug_hooks.dispatch_watch, nullptr) << "the hook left with the last probe";

    // Anchor mode: the same block entered twice without progress counts once.
    debug_cyc_watch_arm(0x80030000u, 0, 8);
    block(0x80030000u, 500, &cpu);
    block(0x80030000u, 500, &cpu);
    block(0x80030000u, 520, &cpu);
    // The entries at 500 and 500 share a cycle count and make one hit; the entry at 520 makes the
    // second.
    EXPECT_EQ(s_cyc_watch_hits, 2u);
    EXPECT_EQ(debug_cyc_watch_hit(1).pc, 0x00030000u);
    debug_cyc_watch_disarm();

    // The range is half open, so equal bounds would hold no address and are refused.
    EXPECT_EQ(call("\"cmd\":\"dirty_break_range\",\"id\":1,\"lo\":\"80040000\",\"hi\":\"80040000\""),
              "{\"id\":1,\"ok\":false,\"error\":\"invalid range\"}\n");
    EXPECT_EQ(call("\"cmd\":\"dirty_break_range\",\"id\":1,\"lo\":\"80040000\",\"hi\":\"80040010\""),
              "{\"id\":1,\"ok\":true,\"active\":true,\"lo\":\"0x80040000\",\"hi\":\"0x80040010\"}\n");
    cpu.gpr[4] = 0x44;
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0x80012345u;
    s_frame_count = 9;
    // The hit counter is not reset by arming, so the test looks for a rise of one.
    const u64 hits = s_dirty_break_hits;
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80040010u, &cpu), 0) << "hi is outside";
    // 0xA0040004 names the same memory as 0x80040004, yet does not match. Unlike the cycle watch,
    // the break compares addresses as they are given.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0xA0040004u, &cpu), 0) << "raw addresses, not physical";
    // This hit goes through the installed hook, which shows that arming by command also put the
    // hook in place.
    block(0x80040004u, 600, &cpu);
    EXPECT_EQ(s_dirty_break_hits, hits + 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80040008u, &cpu), 0) << "one shot";
    // The state holds what was captured at the hit: a0, sp and ra come from gpr 4, 29 and 31, and
    // the frame from s_frame_count.
    j = ask("\"cmd\":\"dirty_break_state\"");
    EXPECT_EQ(dbgsrv_str(j, "target"), "0x80040004");
    EXPECT_EQ(dbgsrv_str(j, "a0"), "0x00000044");
    EXPECT_EQ(dbgsrv_str(j, "sp"), "0x801FFF00");
    EXPECT_EQ(dbgsrv_str(j, "ra"), "0x80012345");
    EXPECT_EQ(dbgsrv_num(j, "frame"), 9);
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "active")));
    cJSON_Delete(j);
    EXPECT_EQ(g_psx_debug_hooks.dispatch_watch, nullptr);
    // Without a CPU context the capture is zeros.
    debug_server_dirty_break_arm(0x80040000u, 0x80040010u);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80040000u, nullptr), 1);
    EXPECT_EQ(s_dirty_break_ra, 0u);
    EXPECT_EQ(s_dirty_break_sp, 0u);
}

TEST_F(DebugHooksTest, TheHostFrameRecordsNothing) {
    gpu_write_gp1(0x03000000u);  // display on
    // The total runs across the whole process, so it is compared with its value here and not with
    // zero.
    const u64 fingerprints = s_fp_total;
    for (int i = 0; i < 3; ++i) host_frame();
    cJSON* j = ask("\"cmd\":\"history\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    cJSON_Delete(j);
    EXPECT_EQ(s_fp_total, fingerprints);
    // Frame 1 was played by the loop above but never recorded, so it cannot be looked up.
    EXPECT_EQ(call("\"cmd\":\"read_frame_ram\",\"id\":1,\"frame\":1,\"addr\":\"80010000\""),
              "{\"id\":1,\"ok\":false,\"error\":\"frame not in buffer\"}\n");
}

TEST_F(DebugHooksTest, FramesRecordPastRamWithoutTouchingDevices) {
    ASSERT_EQ(call("\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":0,\"addr\":\"1F801801\""),
              "{\"id\":1,\"ok\":true,\"slot\":0,\"addr\":\"0x1F801801\"}\n");
    ASSERT_EQ(call("\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":2,\"addr\":\"0x80010000\""),
              "{\"id\":1,\"ok\":true,\"slot\":2,\"addr\":\"0x80010000\"}\n");
    EXPECT_EQ(call("\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":4,\"addr\":\"0x80010000\""),
              "{\"id\":1,\"ok\":false,\"error\":\"invalid slot (0-3)\"}\n");
    // Byte i holds i, so a wrong offset or a short copy would show in the hex text compared below.
    for (u32 i = 0; i < 128; ++i) psx_host_write_byte(0x80010000u + i, i);
    cpu.gpr[8] = 0x1234;
    // Device calls made during power-up and set-up are dropped, leaving the ones made by the two
    // recorded frames.
    psx_test::g_calls.clear();
    // Starting at 500 leaves lower frame numbers that were never recorded, such as the frame 0
    // asked for below.
    s_frame_count = 500;
    const u64 first = s_frame_count;
    frame();
    // RAM changes between the two records. Frame 500 must keep 00 to 7f and frame 501 must hold a0
    // throughout, so a record has to be a copy and not a view of live RAM.
    for (u32 i = 0; i < 128; ++i) psx_host_write_byte(0x80010000u + i, 0xA0);
    frame();
    for (const psx_test::DevCall& c : psx_test::g_calls) EXPECT_NE(c.dev, "cdrom_read") << "a snapshot popped the drive's FIFO";
    EXPECT_EQ(call("\"cmd\":\"frame_range\",\"id\":1,\"start\":0,\"end\":0"),
              "{\"id\":1,\"ok\":true,\"frames\":[{\"frame\":0,\"available\":false}]}\n")
        << "frames before recording began are not held";

    cJSON* j = ask("\"cmd\":\"history\"");
    // The count is the number after the newest recorded frame, here 502, and not the two records
    // held.
    EXPECT_EQ(dbgsrv_num(j, "count"), static_cast<double>(first + 2));
    cJSON_Delete(j);
    // A length of 500 is cut to the 128 bytes of a snapshot region.
    j = ask("\"cmd\":\"read_frame_ram\",\"frame\":" + std::to_string(first) + ",\"addr\":\"80010000\",\"len\":500");
    EXPECT_EQ(dbgsrv_num(j, "len"), 128);
    std::string want;
    for (u32 i = 0; i < 128; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", i);
        want += b;
    }
    EXPECT_EQ(dbgsrv_str(j, "hex"), want);
    cJSON_Delete(j);
    // Offset 0x7E plus 2 ends exactly at 128, the last read that still fits the region.
    j = ask("\"cmd\":\"read_frame_ram\",\"frame\":" + std::to_string(first + 1) + ",\"addr\":\"8001007E\",\"len\":2");
    EXPECT_EQ(dbgsrv_str(j, "hex"), "a0a0");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"read_frame_ram\",\"frame\":" + std::to_string(first) + ",\"addr\":\"1F801801\",\"len\":4");
    EXPECT_EQ(dbgsrv_str(j, "hex"), "00000000") << "device registers read as 0";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"get_frame\",\"frame\":" + std::to_string(first));
    EXPECT_EQ(dbgsrv_num(j, "verify_pass"), -1);
    EXPECT_EQ(dbgsrv_str(j, "last_func"), "(no tracking)");
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "gpr"), 8)->valuestring, "0x00001234");
    cJSON_Delete(j);

    // Frame 0 is not held either, so its "missing addr" shows that the fields are checked before
    // the frame is looked up. At 80010050 the offset is 80, and 80 + 60 = 140 passes the 128-byte
    // region: the request is refused, not shortened.
    const std::string base = "\"cmd\":\"read_frame_ram\",\"id\":1";
    struct Case {
        std::string fields, error;
    } const cases[] = {
        {base + ",\"addr\":\"80010000\"", "missing frame"},
        {base + ",\"frame\":0", "missing addr"},
        {base + ",\"frame\":" + std::to_string(first + 2) + ",\"addr\":\"80010000\"", "frame not in buffer"},
        {base + ",\"frame\":" + std::to_string(first) + ",\"addr\":\"80010050\",\"len\":60",
         "address not in any snapshot region for this frame"},
        {base + ",\"frame\":" + std::to_string(first) + ",\"addr\":\"80020000\"",
         "address not in any snapshot region for this frame"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.fields), "{\"id\":1,\"ok\":false,\"error\":\"" + c.error + "\"}\n") << c.fields;
}

TEST_F(DebugHooksTest, DisplayRingFollowsItsSwitchWhileTheHistoryFills) {
    gpu_write_gp1(0x03000000u);  // display on
    setenv("PSX_DISPLAY_RING", "0", 1);
    // The environment reader must be reset after the change, or an earlier reading of the switch
    // could stay in force.
    psx_env_reset_for_tests();
    for (int i = 0; i < 3; ++i) frame();
    cJSON* j = ask("\"cmd\":\"display_ring_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "valid"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"history\"");
    // The history has moved with the frame counter although the display ring stayed empty: the
    // switch governs the ring alone.
    EXPECT_EQ(dbgsrv_num(j, "count"), static_cast<double>(s_frame_count));
    cJSON_Delete(j);

    unsetenv("PSX_DISPLAY_RING");
    psx_env_reset_for_tests();
    debug_display_ring_reset_for_tests();
    const u32 from = static_cast<u32>(s_frame_count);
    // A marked first pixel lets the test recognise this VRAM in the ring's copy.
    gpu_get_vram()[0] = 0x7C1F;
    for (int i = 0; i < 3; ++i) frame();
    j = ask("\"cmd\":\"display_ring_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "valid"), 3);
    EXPECT_EQ(dbgsrv_num(j, "oldest_frame"), from);
    EXPECT_EQ(dbgsrv_num(j, "newest_frame"), from + 2);
    cJSON_Delete(j);
    // A frame's slot is its number modulo the ring size, so the slot can be found without a
    // search.
    const DebugDisplayRingSlot& slot = s_disp_ring[from % k_disp_ring_slots];
    ASSERT_NE(slot.vram, nullptr);
    EXPECT_EQ(reinterpret_cast<const u16*>(slot.vram)[0], 0x7C1F);
}

TEST_F(DebugHooksTest, AnArmedFingerprintResetHappensAtTheNextLoad) {
    frame();
    const u64 total = s_fp_total;
    EXPECT_GE(total, 1u);
    // The running fingerprint is spoiled on purpose, so that a reset that did nothing would be
    // noticed below.
    s_fp.wr ^= 0xFFu;
    s_fp.qc = 7;
    s_fp_reset_on_load = 1;
    // The load hook is called directly; no state is read. It does the armed reset and drops the
    // flag, so a later load leaves the fingerprint alone unless armed again.
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(s_fp_reset_on_load, 0);
    EXPECT_EQ(s_fp_total, 0u);
    const u64 now = s_frame_count;
    frame();
    ASSERT_EQ(s_fp_total, 1u);
    // With the total back at 0 the next record lands in slot 0. It carries the count after the
    // frame, now + 1, whereas the history uses the count before it.
    EXPECT_EQ(s_fp_ring[0].frame, now + 1);
    EXPECT_EQ(s_fp_ring[0].fp.wr, k_fp_basis);
    EXPECT_EQ(s_fp_ring[0].fp.sp, k_fp_basis);
    EXPECT_EQ(s_fp_ring[0].fp.qc, 0u);
    EXPECT_EQ(s_fp_ring[0].fp.wc, 0u);

    // Without a persistent client the watchpoint check does nothing at all.
    psx_host_write_byte(0x80010000u, 0x11);
    // The watch takes the byte's present value, 0x11, as its reference.
    ASSERT_EQ(call("\"cmd\":\"watch\",\"id\":1,\"addr\":\"80010000\""),
              "{\"id\":1,\"ok\":true,\"slot\":0,\"addr\":\"0x80010000\"}\n");
    psx_host_write_byte(0x80010000u, 0x22);
    EXPECT_EQ(debug_server_check_watchpoints(), 0);
    // The reference is still 0x11 although RAM holds 0x22, so the check left before updating it.
    EXPECT_EQ(s_watchpoints[0].value, 0x11);
}

}  // namespace
