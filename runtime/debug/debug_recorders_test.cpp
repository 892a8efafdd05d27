/*
 * Drives the recorders directly and checks the global arrays and counters they fill, including
 * what happens when a buffer or table is full and when a ring wraps. All of that state outlives a
 * single test, so the recorder tests reset it at both ends and put back the frame number, watch
 * window or current function they changed. The capture mark test instead releases the freezes it
 * checks.
 */
#include "runtime/debug/debug_recorders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/bus/exec_context.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/present_image_ring.h"

namespace {
// The rings themselves are not cleared: with the sequence back at 0, new entries overwrite old
// ones from slot 0. The count tables must be zeroed, because a leftover count would make a slot
// look taken.
void debugrec_reset() {
    s_rec_count = s_rec_overflow = 0;
    s_rec_frame = -1;
    s_unknown_seq = 0;
    s_unknown_unique_count = 0;
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    s_bioscall_seq = 0;
    s_bioscall_unique_count = 0;
    std::memset(s_bioscall_unique, 0, sizeof s_bioscall_unique);
}
}  // namespace

TEST(DebugRecorders, ReadWatchRecordsOnlyTheArmedFrameAndCountsOverflow) {
    debugrec_reset();
    s_rwatch_lo = 0x100;
    s_rwatch_hi = 0x200;
    s_frame_count = 50;
    debug_server_trace_ram_read_watch_record(0x150, 1);
    EXPECT_EQ(s_rec_count, 0u) << "disarmed";
    s_rec_frame = 51;
    debug_server_trace_ram_read_watch_record(0x150, 1);
    EXPECT_EQ(s_rec_count, 0u) << "another frame";
    s_rec_frame = 50;
    // The window is half open: 0x200 is the first offset past it and 0xFF the last one before it,
    // so both are ignored, while 0x100 and 0x1FF below count as inside.
    debug_server_trace_ram_read_watch_record(0x200, 1);
    debug_server_trace_ram_read_watch_record(0xFF, 1);
    EXPECT_EQ(s_rec_count, 0u) << "outside the window";
    for (u32 i = 0; i < k_rec_capacity; ++i) debug_server_trace_ram_read_watch_record(0x100, i);
    EXPECT_EQ(s_rec_count, k_rec_capacity);
    EXPECT_EQ(s_rec_overflow, 0u);
    EXPECT_EQ(s_rec_buf[7].kind, 4);
    EXPECT_EQ(s_rec_buf[7].value, 7u);
    debug_server_trace_ram_read_watch_record(0x1FF, 0xAA);
    EXPECT_EQ(s_rec_count, k_rec_capacity);
    EXPECT_EQ(s_rec_overflow, 1u);
    // The last slot still holds the value written by the loop, not 0xAA, so the overflowing read
    // replaced nothing.
    EXPECT_EQ(s_rec_buf[k_rec_capacity - 1].value, k_rec_capacity - 1);
    s_rwatch_lo = s_rwatch_hi = 0;
    s_frame_count = 0;
    debugrec_reset();
}

TEST(DebugRecorders, UnknownDispatchUniqueTableFillsWhileTheRingGoesOn) {
    debugrec_reset();
    psx_unknown_dispatch_record_entry(0x80012340, 0x12340, 1, 2, 3);
    psx_unknown_dispatch_record_entry(0xA0012340, 0x12340, 4, 5, 6);  // same phys, other addr
    EXPECT_EQ(s_unknown_unique_count, 1u);
    // The same start slot as in the recorder, 208 here. Both dispatches share it because the table
    // is keyed by the physical address alone.
    const DebugUnknownUnique* slot = &s_unknown_unique[(0x12340 >> 2) % k_unknown_unique];
    EXPECT_EQ(slot->phys, 0x12340u);
    EXPECT_EQ(slot->count, 2u);
    EXPECT_EQ(crash_trace_unknown_get(1).addr, 0xA0012340u);
    EXPECT_EQ(crash_trace_unknown_get(1).ra, 4u);
    // Distinct addresses that all start at the same slot: the 1,025th finds no free slot.
    for (u32 i = 1; i < k_unknown_unique; ++i) psx_unknown_dispatch_record_entry(0, 0x12340 + i * 4096, 0, 0, 0);
    // A step of 4,096 bytes is 1,024 words, exactly the table size, so all these addresses begin
    // at slot 208 and probe onward until each slot is taken.
    EXPECT_EQ(s_unknown_unique_count, k_unknown_unique);
    psx_unknown_dispatch_record_entry(0x80FFFF00, 0xFFFF00, 0, 0, 0);
    EXPECT_EQ(s_unknown_unique_count, k_unknown_unique);
    // Two dispatches, then 1,023 from the loop and one that found no slot make 1,026, so the
    // newest entry has index 1,025.
    EXPECT_EQ(crash_trace_unknown_seq_get(), u64{k_unknown_unique} + 2);
    EXPECT_EQ(crash_trace_unknown_get(k_unknown_unique + 1).phys, 0xFFFF00u) << "the ring still records";
    // The ring wraps at 65,536.
    EXPECT_EQ(crash_trace_unknown_get(1 + k_unknown_ring).seq, 1u);
    debugrec_reset();
}

TEST(DebugRecorders, BiosCallPairsHashAndCount) {
    debugrec_reset();
    psx_bioscall_record(0xB0, 0x3D, 0x1000, 1, 2, 3, 4, 5);
    psx_bioscall_record(0xB0, 0x3D, 0x1000, 1, 2, 3, 4, 5);
    psx_bioscall_record(0xA0, 0x3D, 0x1000, 1, 2, 3, 4, 5);
    EXPECT_EQ(s_bioscall_unique_count, 2u);
    // The first key of an emptied table always gets its start slot, so the hash can be repeated
    // here to find it. The 0xA0 call has the same index but counts as a second pair.
    const u32 slot = ((0x3Du * 0x9E3779B1u) ^ (0xB0u >> 2)) % k_bioscall_unique;
    EXPECT_EQ(s_bioscall_unique[slot].table, 0xB0u);
    EXPECT_EQ(s_bioscall_unique[slot].count, 2u);
    EXPECT_EQ(s_bioscall_ring[2].table, 0xA0u);
    EXPECT_EQ(s_bioscall_ring[2].a3, 4u);
    // The current function is the one the core marks as current (not the last one entered), and
    // the exception flag is the guest's.
    const u32 current = g_debug_current_func_addr;
    // Two different addresses are set, so the recorded one shows which variable the recorder
    // reads.
    g_debug_current_func_addr = 0x80012340;
    s_last_entry_fn = 0x80055550;
    in_exception = 1;
    psx_bioscall_record(0xC0, 0x07, 0x2000, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_bioscall_ring[3].current_func, 0x80012340u);
    EXPECT_EQ(s_bioscall_ring[3].in_exc, 1u);
    in_exception = 0;
    psx_bioscall_record(0xC0, 0x07, 0x2000, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_bioscall_ring[4].in_exc, 0u);
    g_debug_current_func_addr = current;
    s_last_entry_fn = 0;
    debugrec_reset();
}

TEST(DebugRecorders, CaptureMarkWithoutWideSupportStillFreezes) {
    s_frame_count = 77;
    // Starts at 1 so that the 0 expected below proves the mark cleared it. The frozen flag must be
    // 0 first, or the command would answer without taking a mark.
    s_capture_wide_ok = 1;
    s_capture_frozen = 0;
    const u64 marks = s_capture_mark_count;
    debug_server_capture_mark();
    EXPECT_EQ(s_capture_mark_count, marks + 1);
    EXPECT_EQ(s_capture_mark_frame, 77u);
    EXPECT_STREQ(s_capture_wide_path, "capture_mark_77_wide.png");
    EXPECT_EQ(s_capture_wide_ok, 0);
    EXPECT_EQ(s_capture_frozen, 1);
    EXPECT_EQ(present_image_ring_frozen(), 1);
    // The freezes are global, so later tests would find stopped rings without this.
    present_image_ring_set_frozen(0);
    gpu_timeline_set_frozen(0);
    s_capture_frozen = 0;
    s_frame_count = 0;
}
