// The OpenGL back end with its render thread and present thread: the present record and its
// overlay snapshot through the ring, the swap-gap histogram, and on a real context (llvmpipe
// under Xvfb) the start refusals, a context without sync objects, the hand-back at a frame
// boundary, and the shared scenes drawn with the thread on (1 and 8 frames ahead, present thread
// off, 2 and 4 slots) at 1x and 4x against the same scenes with it off: the read-back VRAM, the
// screenshot of the presented frame and the CPU VRAM after the stop are identical.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/enhance/dynres_control.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/present_thread.h"
#include "runtime/render/render_thread.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/xr/openxr.h"

namespace fs = std::filesystem;
namespace rs = render_scenes;

namespace {

// The read-back buffers are sized kW * kH, and vram_diff turns a pixel index into coordinates by
// dividing by kW, so both must match the image rs::start_image() returns.
constexpr int kW = rs::kVramW, kH = rs::kVramH;

// Where two VRAM images differ: the count and the first pixel.
std::string vram_diff(const std::vector<u16>& got, const std::vector<u16>& want) {
    size_t n = 0, first = 0;
    // Only the length both images share is compared. n++ runs just for a differing pixel, because
    // && stops before it otherwise, so first keeps the index of the first difference while n
    // counts them all.
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && n++ == 0) first = i;
    if (!n) return "equal";
    char b[128];
    // The index becomes a column and a row: with a width of 1024, index 2053 prints as (5, 2).
    std::snprintf(b, sizeof b, "%zu pixels differ, first at (%zu, %zu): %04X against %04X", n, first % kW, first / kW,
                  got[first], want[first]);
    return b;
}

// ---- Without a context ----

struct Captured {
    u16 op;
    std::vector<u8> payload;
};
// Filled by capture_exec while the ring runs. The tests clear it before rt_start and read it after
// rt_stop, so it needs no lock.
std::vector<Captured> s_records;
// Copies the payload bytes out, so the tests can still look at them once the ring has been drained
// and stopped.
void capture_exec(void*, const rt_record_header* h, const void* payload) {
    const u8* p = static_cast<const u8*>(payload);
    s_records.push_back({h->op, std::vector<u8>(p, p + h->length)});
}
void no_ctx(void*, int) {}
// A clock that moves only when a test changes it, so an overlay cannot run out halfway through a
// slow run.
u32 s_osd_now = 1000;
u32 osd_clock() { return s_osd_now; }

// Reads the 32-bit word at a byte offset. memcpy is used because a byte vector promises no
// alignment for an i32. Nothing checks the range: at + 4 must not pass the end of the payload.
i32 word_at(const std::vector<u8>& p, size_t at) {
    i32 v;
    std::memcpy(&v, p.data() + at, 4);
    return v;
}

TEST(GlRenderThreadRecord, APresentCarriesItsArgumentsAndTheOverlayImages) {
    host_osd_set_clock_for_tests(osd_clock);
    host_osd_reset();
    s_records.clear();
    const rt_config cfg{1u << 20, 1, capture_exec, no_ctx, nullptr, nullptr};
    ASSERT_EQ(rt_start(&cfg), 1);
    // The counter belongs to the whole process, so the test compares against its value from before
    // rather than against a fixed number.
    const u64 presents = s_rth_presents.load();
    const i32 args[6] = {16, 8, 320, 240, 1, 0};
    EXPECT_EQ(rth_record_present(RTOP_PRESENT_VRAM, 6, args), 1);
    host_osd_show_volume(40, 5000);
    const u32* vol = nullptr;
    int vw = 0, vh = 0;
    ASSERT_EQ(host_osd_volume_image(&vol, &vw, &vh), 1);
    ASSERT_EQ(vw * vh, 240 * 32);
    // Copied now, because the pointer leads into the overlay's own image and the overlay is reset
    // before the comparison at the end.
    const std::vector<u32> want(vol, vol + static_cast<size_t>(vw) * vh);
    const i32 wide[4] = {64, 0, 240, 0};
    EXPECT_EQ(rth_record_present(RTOP_PRESENT_WIDE, 4, wide), 1);
    // Both records must have gone through capture_exec before s_records is looked at; the counter
    // and the record list are read only after this.
    rt_drain();
    rt_stop();
    // The meter was shown at clock 1000 for 5000, so it ends at 6000 and 11000 lies well past
    // that. The clock is not put back: later tests start from the raised value.
    s_osd_now += 10000;  // the meter goes
    host_osd_reset();
    host_osd_set_clock_for_tests(nullptr);
    EXPECT_EQ(s_rth_presents.load(), presents + 2);

    ASSERT_EQ(s_records.size(), 2u);
    // The head is 80 bytes. The offsets read here are 0 for whether the overlay needs a present, 4
    // for a bit mask of the images, 12 and 28 for the width and height of image 1, 44 to 75 for up
    // to eight arguments, and 76 for their count. Image pixels follow from byte 80.
    const std::vector<u8>& bare = s_records[0].payload;
    EXPECT_EQ(s_records[0].op, RTOP_PRESENT_VRAM);
    ASSERT_EQ(bare.size(), 80u);
    EXPECT_EQ(word_at(bare, 4), 0) << "no images";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(word_at(bare, 44 + 4 * static_cast<size_t>(i)), args[i]) << i;
    EXPECT_EQ(word_at(bare, 76), 6);

    const std::vector<u8>& with = s_records[1].payload;
    EXPECT_EQ(s_records[1].op, RTOP_PRESENT_WIDE);
    // 240 * 32 pixels of 4 bytes each make 30720 bytes behind the 80-byte head.
    ASSERT_EQ(with.size(), 80u + 30720u);
    EXPECT_EQ(word_at(with, 0), 1) << "the meter needs a present";
    // The mask has one bit for each image, so image 1 alone gives 1 << 1 = 2.
    EXPECT_EQ(word_at(with, 4), 2) << "image 1, the volume indicator";
    EXPECT_EQ(word_at(with, 12), vw);
    EXPECT_EQ(word_at(with, 28), vh);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word_at(with, 44 + 4 * static_cast<size_t>(i)), wide[i]) << i;
    EXPECT_EQ(word_at(with, 76), 4);
    EXPECT_EQ(std::memcmp(with.data() + 80, want.data(), 30720), 0) << "the meter's pixels travel with it";
}

TEST(GlRenderThreadRecord, APresentKeepsAtMostEightArgumentsAndNeedsTheRing) {
    host_osd_set_clock_for_tests(osd_clock);
    host_osd_reset();
    const rt_config cfg{1u << 20, 1, capture_exec, no_ctx, nullptr, nullptr};
    s_records.clear();
    ASSERT_EQ(rt_start(&cfg), 1);
    // Twelve arguments are offered but the head has room for eight words. A ninth would land at 44
    // + 4 * 8 = 76, on top of the count.
    const i32 many[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(rth_record_present(RTOP_PRESENT_VRAM, 12, many), 1);
    rt_drain();
    rt_stop();
    EXPECT_EQ(rth_record_present(RTOP_PRESENT_VRAM, 6, many), 0) << "no ring, no record";
    host_osd_set_clock_for_tests(nullptr);
    ASSERT_EQ(s_records.size(), 1u);
    EXPECT_EQ(word_at(s_records[0].payload, 76), 8);
    // The eighth argument sits at 44 + 4 * 7 = 72, the last word before the count.
    EXPECT_EQ(word_at(s_records[0].payload, 72), 8) << "the eighth argument, no more";
}

// A consumer held inside its first command, so the frames recorded after it stay unconsumed.
std::atomic<int> s_hold_consumer{0};
// Spins as long as the flag is set, for every command it is given. A test must clear the flag
// before rt_drain or rt_stop, or they would wait for a consumer that never moves on.
void holding_exec(void*, const rt_record_header*, const void*) {
    while (s_hold_consumer.load()) std::this_thread::yield();
}

TEST(GlRenderThreadRecord, PresentsAlternateWhileTwoFramesBehind) {
    gl_rth_fg_reset();
    s_hold_consumer = 1;
    const rt_config cfg{1u << 20, 8, holding_exec, no_ctx, nullptr, nullptr};
    ASSERT_EQ(rt_start(&cfg), 1);
    // The consumer needs a command to be held in. Without one the frame ends below would be
    // consumed and the frame count would not build up.
    ASSERT_NE(rt_cmd_begin(RTOP_SET_DITHER, 0, 4), nullptr);
    rt_cmd_commit();
    std::vector<u8> payload(kRthPresentHead, 0);
    const auto stale = [] { return s_rth_presents_stale.load(); };
    const u64 s0 = stale();
    // With the consumer held, two frame ends read as one frame ahead and a third as two, which is
    // the point where presents start to be skipped.
    rt_frame_end();
    rt_frame_end();
    ASSERT_EQ(rt_frames_ahead(), 1);
    // The handler is called straight from the test's thread, in place of the held consumer, so the
    // outcome of each present can be read right after the call.
    gl_rth_present_cmd(RTOP_PRESENT_VRAM, payload.data(), kRthPresentHead);
    EXPECT_EQ(stale(), s0) << "one frame behind: shown";
    rt_frame_end();
    ASSERT_EQ(rt_frames_ahead(), 2);
    for (int i = 0; i < 4; ++i) gl_rth_present_cmd(RTOP_PRESENT_VRAM, payload.data(), kRthPresentHead);
    EXPECT_EQ(stale(), s0 + 2) << "two behind: every second present skipped, never two in a row";
    // One byte less than the 80-byte head, so the payload cannot hold all the fields and the
    // handler has to turn it away before it touches the skip counter.
    gl_rth_present_cmd(RTOP_PRESENT_VRAM, payload.data(), 79);
    EXPECT_EQ(stale(), s0 + 2) << "a short payload is neither shown nor counted";
    // Released first, since the drain below can finish only when holding_exec returns.
    s_hold_consumer = 0;
    rt_drain();
    rt_stop();
    gl_rth_fg_reset();
}

// Frame-generation capture: display buffers, flips and the checks between the two newest lists.
struct FgDriver {
    std::vector<u8> payload = std::vector<u8>(kRthPresentHead, 0);
    // Overwrites only the six arguments at byte 44. The rest of the head stays zero from
    // construction, so no present here carries overlay images.
    void present(int x, int y, int w, int h) {
        const i32 a[6] = {x, y, w, h, 0, 1};
        std::memcpy(payload.data() + 44, a, sizeof a);
        gl_rth_present_cmd(RTOP_PRESENT_VRAM, payload.data(), kRthPresentHead);
    }
    void command(u16 op, const void* p, u32 len) {
        // The record size is the payload rounded up to 16 plus 16 more: a length of 4 gives (4 +
        // 31) & ~15 = 32, and 20 gives 48.
        const rt_record_header h{static_cast<u32>((len + 31) & ~15u), op, 0, len, 0};
        gl_rth_fg_capture(&h, p);
    }
    // A small rectangle whose position alone matters: it tells the capture which display buffer is
    // being drawn, and a move to another buffer closes the list of the one before.
    void fill(int x, int y) {
        const RtpRect r{x, y, 16, 16, 0x7FFF};
        command(RTOP_FILL_RECT, &r, sizeof r);
    }
};

TEST(GlRenderThreadFrameGeneration, BuffersFlipsAndListChecks) {
    gl_rth_fg_reset();
    s_fg_on = 1;
    FgDriver d;
    d.present(0, 0, 320, 240);  // A
    EXPECT_STREQ(gl_rth_fg_test_view().noplan, "older list invalid") << "the first flip: no list recorded yet";
    d.fill(0, 0);
    const RtpFlatTriangle t{0, 0, 10, 0, 0, 10, 0x1F};
    d.command(RTOP_DRAW_FLAT_TRIANGLE, &t, sizeof t);
    d.command(RTOP_FRAME_MARK, &t, 4);  // not captured
    // cur_buf is an index into buf, or -1 when drawing belongs to no known buffer. In each buf
    // entry the checks read y at 1 and the width at 2. The frame mark above is left out of the
    // command count, so fill and triangle make 2.
    GlRthFgView v = gl_rth_fg_test_view();
    EXPECT_EQ(v.cur_buf, 0);
    EXPECT_EQ(v.commands, 2u);
    EXPECT_EQ(v.triangles, 1u);
    d.present(0, 256, 320, 240);  // B
    d.fill(0, 256);               // drawing moves to B: A's list closes
    // Only A's list has been closed so far, so there is a newer list for this flip but no older
    // one to pair it with.
    d.present(0, 0, 256, 240);    // A, narrower now
    v = gl_rth_fg_test_view();
    EXPECT_EQ(v.nbuf, 2);
    EXPECT_EQ(v.buf[0][2], 256) << "a known origin takes the new size";
    EXPECT_STREQ(v.noplan, "older list invalid");
    // Back in A, which closes B's list. The pair for the next flip is then A's first list, closed
    // while A was still 320 wide, and B's at 320. The sizes agree although A itself is 256 wide by
    // now.
    d.fill(0, 0);
    d.present(0, 256, 320, 240);
    EXPECT_STREQ(gl_rth_fg_test_view().noplan, "") << "two lists of one size: planned (the generator plans nothing)";
    // This closes A's second list, drawn after A became 256 wide. Paired with B's list at 320 it
    // no longer matches, and the reason names both sizes with their origins.
    d.fill(0, 256);
    d.present(0, 0, 256, 240);
    EXPECT_STREQ(gl_rth_fg_test_view().noplan, "display size changed 320x240@0,256 -> 256x240@0,0");
    const u64 dups = gl_rth_fg_test_view().dups, flips = gl_rth_fg_test_view().flips;
    d.present(0, 0, 256, 240);
    EXPECT_EQ(gl_rth_fg_test_view().dups, dups + 1) << "the same buffer again is a repeat";
    EXPECT_EQ(gl_rth_fg_test_view().flips, flips);
    d.present(0, 256, 320, 240);
    // The last flip was followed by one repeat and then by this present, which makes two. On a
    // steady repeat rhythm this is the number of presents each drawn frame stays up.
    EXPECT_EQ(gl_rth_fg_test_view().flip_vb, 2) << "two presents since the last flip";
    // A fifth buffer evicts the oldest and ends the association with the buffer being drawn.
    d.fill(0, 0);
    ASSERT_EQ(gl_rth_fg_test_view().cur_buf, 0);
    d.present(320, 0, 320, 240);
    d.present(640, 0, 320, 240);
    EXPECT_EQ(gl_rth_fg_test_view().cur_buf, 0);
    // The table holds four buffers. When A is dropped the others move down, so index 0 now means
    // B. A cur_buf left at 0 would credit drawing meant for A to B, hence the -1.
    d.present(320, 256, 320, 240);
    v = gl_rth_fg_test_view();
    EXPECT_EQ(v.nbuf, 4);
    EXPECT_EQ(v.buf[0][1], 256) << "A went";
    EXPECT_EQ(v.cur_buf, -1);
    s_fg_on = 0;
    gl_rth_fg_reset();
}

// A flip to a buffer the newest closed list did not show plans nothing.
TEST(GlRenderThreadFrameGeneration, AFlipToAnotherBufferThanTheNewestListsIsNotPlanned) {
    gl_rth_fg_reset();
    s_fg_on = 1;
    FgDriver d;
    d.present(640, 0, 320, 240);  // C
    d.present(0, 0, 320, 240);    // A
    d.present(320, 0, 320, 240);  // B
    d.fill(0, 0);
    d.fill(320, 0);  // drawing moves to B: A's list closes, the newest
    // C was displayed first but never drawn, so it has no list of its own. The newest closed list
    // is A's, and planning from it would put A's picture into a flip to C.
    d.present(640, 0, 320, 240);
    EXPECT_STREQ(gl_rth_fg_test_view().noplan, "newer list is another buffer");
    s_fg_on = 0;
    gl_rth_fg_reset();
}

// A boot screen's display, then a game's two buffers inside its rectangle: the old buffer goes,
// so the game's drawing is its own buffers' and their lists are planned from.
TEST(GlRenderThreadFrameGeneration, AModeChangeForgetsTheBufferUnderTheNewOnes) {
    gl_rth_fg_reset();
    s_fg_on = 1;
    FgDriver d;
    // This display covers x 0 to 639 and y 2 to 479, so it overlaps both of the smaller buffers
    // that come next.
    d.present(0, 2, 640, 478);
    d.fill(8, 100);
    d.present(0, 0, 320, 232);  // A
    GlRthFgView v = gl_rth_fg_test_view();
    ASSERT_EQ(v.nbuf, 1);
    // Origin y 0 and width 320 show that the entry left is the new buffer; the old one had y 2 and
    // width 640.
    EXPECT_EQ(v.buf[0][1], 0);
    EXPECT_EQ(v.buf[0][2], 320);
    d.present(0, 256, 320, 232);  // B
    // The point lies in B, whose rows run from 256 to 487, but it would also lie in the first
    // display's rectangle. Had that entry stayed in the table, it could have claimed the drawing.
    d.fill(32, 352);
    v = gl_rth_fg_test_view();
    EXPECT_EQ(v.nbuf, 2);
    EXPECT_EQ(v.cur_buf, 1) << "drawing at (32, 352) is B's, not the boot screen's";
    d.present(0, 256, 320, 232);
    // From here each buffer is drawn and then shown with no drawing elsewhere in between. In the
    // first test drawing had already moved on when the flip came; both orders have to end in a
    // pair of lists.
    d.fill(32, 100);
    d.present(0, 0, 320, 232);
    d.fill(32, 352);
    d.present(0, 256, 320, 232);
    EXPECT_STREQ(gl_rth_fg_test_view().noplan, "") << "two lists of one size: planned";
    // A buffer that does not overlap stays.
    d.present(320, 0, 320, 232);
    EXPECT_EQ(gl_rth_fg_test_view().nbuf, 3);
    s_fg_on = 0;
    gl_rth_fg_reset();
}

// The camera fit between the two newest lists. A rejected fit ends the attempt: the real frame is
// shown or, while the render thread is two frames behind, skipped as any unplanned present; so is
// a fit that finds no room for its arrays, even when generation is forced.
TEST(GlRenderThreadFrameGeneration, AFitThatEndsTheAttemptShowsOrSkipsTheRealFrame) {
    const double refresh0 = s_fg_refresh_hz.load();
    s_fg_refresh_hz.store(144.0);  // room for frames in between
    const auto stale = [] { return s_rth_presents_stale.load(); };
    // Two buffers drawn in turn, each with a flat triangle (no source words: no fit is found),
    // until the two newest lists are a pair; the presents before are shown.
    const auto lead_in = [](FgDriver& d) {
        const RtpFlatTriangle t{0, 0, 10, 0, 0, 10, 0x1F};
        d.present(0, 0, 320, 240);
        // Each round draws one buffer and shows the other, so the lists alternate A, B, A. The
        // display size stays the same throughout, which keeps the size check from ending the
        // attempt early.
        for (int y : {0, 256, 0}) {
            d.fill(0, y);
            d.command(RTOP_DRAW_FLAT_TRIANGLE, &t, sizeof t);
            d.present(0, y == 0 ? 256 : 0, 320, 240);
        }
        // Drawing moves to B, which closes A's second list. The caller's present of A then finds
        // B's list and A's list as the two newest.
        d.fill(0, 256);
        d.command(RTOP_DRAW_FLAT_TRIANGLE, &t, sizeof t);
    };
    // One row for each way the attempt can end. behind puts the render thread two frames late,
    // forced ignores a refusal or a rejected fit, and no_room makes the fit's allocations fail.
    // Only behind cases can be skipped, and forcing saves the frame there only if the fit has its
    // arrays.
    struct Case {
        const char* what;
        bool behind, forced, no_room;
        bool skipped;
        u64 rejected;  // fits counted as rejected
    } const cases[] = {
        {"a rejected fit", false, false, false, false, 1},
        {"behind: the planner refuses before any fit", true, false, false, true, 0},
        {"forced: a rejected fit still generates", true, true, false, false, 0},
        {"forced without room for the fit", true, true, true, true, 0},
        {"no room, not behind", false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl_rth_fg_reset();
        s_fg_on = 1;
        s_fg_force = c.forced ? 1 : 0;
        FgDriver d;
        lead_in(d);
        // Set up after the lead-in, so the lead-in's presents are all made while nothing is
        // behind. The present under test is then the first that may be skipped, which matters
        // because two in a row never are.
        if (c.behind) {
            s_hold_consumer = 1;
            const rt_config cfg{1u << 20, 8, holding_exec, no_ctx, nullptr, nullptr};
            ASSERT_EQ(rt_start(&cfg), 1);
            ASSERT_NE(rt_cmd_begin(RTOP_SET_DITHER, 0, 4), nullptr);
            rt_cmd_commit();
            // Three frame ends with the consumer held read as two frames ahead.
            for (int i = 0; i < 3; ++i) rt_frame_end();
            ASSERT_EQ(rt_frames_ahead(), 2);
        }
        // Switched on for this single present and off right after it, so the next case's lead-in
        // can allocate again.
        gl_rth_fg_fail_allocations_for_tests(c.no_room ? 1 : 0);
        // Both counters keep growing over the cases, so each case checks only its own change.
        const u64 s0 = stale(), r0 = gl_rth_fg_test_view().rejected;
        d.present(0, 0, 320, 240);
        gl_rth_fg_fail_allocations_for_tests(0);
        EXPECT_STREQ(gl_rth_fg_test_view().noplan, "") << "the two lists are a pair";
        EXPECT_EQ(stale() - s0, c.skipped ? 1u : 0u);
        EXPECT_EQ(gl_rth_fg_test_view().rejected - r0, c.rejected);
        // A reason is expected only where a fit was counted as rejected; the other cases end
        // before that or carry on in spite of it.
        if (c.rejected) {
            EXPECT_STRNE(gl_rth_fg_test_view().reject_why, "");
        }
        if (c.behind) {
            s_hold_consumer = 0;
            rt_drain();
            rt_stop();
        }
    }
    s_fg_force = 0;
    s_fg_on = 0;
    gl_rth_fg_reset();
    s_fg_refresh_hz.store(refresh0);
}

TEST(GlSwapTiming, GapsCountInWholeMillisecondsUpTo63) {
    setenv("PSX_PRESENT_TIMING", "1", 1);
    // Makes the changed variable visible to code that has already read the environment; the same
    // pair of calls is repeated after the measurement to take it away again.
    psx_env_reset_for_tests();
    gl_swap_timing_reset();
    const u64 f = 1000000;  // ticks a second
    // The first note has nothing before it and only sets the starting point, so three notes give
    // two gaps.
    gl_swap_gap_note(5000000, f);
    gl_swap_gap_note(5000000 + 16700, f);           // 16.7 ms
    gl_swap_gap_note(5000000 + 16700 + 200000, f);  // 200 ms
    char json[1024];
    const int n = gl_renderer_swap_timing_json(json, sizeof json);
    unsetenv("PSX_PRESENT_TIMING");
    psx_env_reset_for_tests();
    gl_swap_timing_reset();
    ASSERT_GT(n, 0);
    std::string want = "\"measured\":1,\"gap_ms\":[";
    // Fractions are dropped, so 16.7 ms counts in slot 16. The last slot takes everything from 63
    // ms up, so 200 ms lands in slot 63.
    for (int i = 0; i < 64; ++i) want += std::string(i ? "," : "") + (i == 16 || i == 63 ? "1" : "0");
    want += "]";
    EXPECT_EQ(std::string(json), want);
    EXPECT_EQ(n, static_cast<int>(want.size()));
    char small[8];
    // As with snprintf, the result is the full length even when the text does not fit, so a caller
    // can tell that its buffer was too small.
    EXPECT_EQ(gl_renderer_swap_timing_json(small, sizeof small), static_cast<int>(want.size()))
        << "the length a large enough buffer needs";
}

TEST(GlRenderThreadControl, PresentThreadSlotsAreClampedToTwoToFour) {
    const int cases[][2] = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {7, 4}, {-5, 2}};
    for (const auto& c : cases) {
        // Just stores the setting; no thread is started, so this needs no context.
        gl_renderer_set_present_thread(1, c[0]);
        EXPECT_EQ(s_pt_slots, c[1]) << c[0];
    }
    gl_renderer_set_present_thread(0, 3);
}

// ---- On a real context ----

class GlRenderThread : public ::testing::Test {
protected:
    // Opens the context with its data folder in a fresh directory. When no context can be had, the
    // skip leaves only this function and not the test that called it, which is what the check of
    // gl_.context after a call is for.
    void open(int scale) {
        data_ = halcyne_test::fresh_dir("gl_rth");
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        g_headless = 0;
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL render thread test", vram_.data(), scale); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        ASSERT_EQ(s_hr_scale, scale);
        gl_present_test_reset_shots();
    }
    void TearDown() override {
        // The render thread must let go of the context before it is closed here. A test that
        // stopped the thread itself can still come through this call.
        if (gl_.context) gl_renderer_render_thread_stop();
        gl_.close(vram_.data());
        // The present thread setting is global and would otherwise carry over into the next test.
        gl_renderer_set_present_thread(0, 3);
        unsetenv("XDG_DATA_HOME");
        if (!data_.empty()) fs::remove_all(data_);
    }

    // At scale 2, a 320 x 240 display at VRAM (0, 0) and dynamic resolution on.
    void open_with_dynamic_resolution() {
        open(2);
        gpu_write_gp1(0x03000000);
        gpu_write_gp1(0x05000000);
        // The horizontal range is counted in GPU clocks: 0xC60 - 0x260 = 2560, and at 8 clocks a
        // pixel in the 320 mode that is 320 pixels. The vertical range in the next command is 256
        // - 16 = 240 lines.
        gpu_write_gp1(0x06000000 | 0x260 | (0xC60 << 12));
        gpu_write_gp1(0x07000000 | 16 | (256 << 10));
        gpu_write_gp1(0x08000001);
        gl_renderer_set_dynamic_resolution(1);
        ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 2);
    }

    // Starts the render thread; its log lines are returned.
    int start(int frames, int slots, std::string* log = nullptr) {
        gl_renderer_set_present_thread(slots > 0, slots);
        testing::internal::CaptureStdout();
        const int r = gl_renderer_render_thread_start(frames);
        const std::string out = testing::internal::GetCapturedStdout();
        if (log) *log = out;
        return r;
    }

    // The start image staged through the direct table, the presents forced.
    void fresh_vram() {
        vram_ = rs::start_image();
        const GpuBackend* t = gl_renderer_test_table();
        // The assignment above can give vram_ new storage, so the back end has to be handed the
        // pointer again before anything is uploaded from it.
        t->init(vram_.data());
        gl_renderer_flush_cpu_uploads();
        gl_renderer_invalidate_present();
    }

    // A file that is missing gives an empty string, not an error. run() therefore checks for an
    // empty screenshot, as two missing files would otherwise compare equal.
    std::string read_file(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    // readback is what the VRAM transfer returns, cpu is the CPU-side image left in vram_, and
    // shot holds the raw bytes of the PNG file.
    struct Result {
        std::vector<u16> readback, cpu;
        std::string shot;
    };
    // One scene drawn through the facade's table and presented with a screenshot; with the
    // thread on, the frame ends, and the VRAM is read back while it runs (read_running) or
    // after the stop.
    Result run(const rs::Scene& s, bool thread, int frames, int slots, bool read_running, const std::string& tag) {
        Result r;
        gr_set_backend(1);  // the guest scene leaves the facade on the software table
        fresh_vram();
        if (thread) {
            EXPECT_NE(start(frames, slots), 0);
            EXPECT_EQ(gl_backend_get(), &GL_RT_BACKEND);
            EXPECT_EQ(gl_renderer_present_thread_active(), slots > 0 ? 1 : 0);
        }
        // Fetched after the start, because starting the thread swaps the direct table for the
        // recording one and the stop swaps it back. A pointer taken earlier would go round the
        // ring.
        const GpuBackend* t = gl_backend_get();
        rs::reset_state(t);
        rs::draw_scene(t, s);
        const std::string name = tag + ".png";
        // Asked for before the present it is to capture.
        EXPECT_TRUE(present_shot_request(name.c_str()));
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        r.readback.assign(static_cast<size_t>(kW) * kH, 0);
        if (thread) {
            gl_renderer_render_thread_frame_boundary();
            if (read_running) {
                // Still through the recording table: the transfer needs finished pixels at once,
                // so it takes the context back from the render thread.
                t->vram_transfer_out(0, 0, kW, kH, r.readback.data());
                EXPECT_EQ(rt_held(), 1) << "the read-back took the context";
            }
            gl_renderer_render_thread_stop();
            EXPECT_EQ(gl_backend_get(), &GL_BACKEND);
        }
        // Without the thread, or after its stop, the context belongs to this thread again and the
        // direct table can read. A result already read while the thread ran is left alone.
        if (!thread || !read_running) gl_renderer_test_table()->vram_transfer_out(0, 0, kW, kH, r.readback.data());
        // Copied only after the stop, when nothing recorded is still waiting to change the image.
        r.cpu = vram_;
        r.shot = read_file(psx_screenshot_folder() / name);
        EXPECT_FALSE(r.shot.empty()) << name;
        return r;
    }

    std::vector<u16> vram_;
    fs::path data_;
    gl_test::Context gl_;
};

// ---- Start refusals ----

TEST_F(GlRenderThread, StartIsRefusedWhileItCannotRun) {
    open(1);
    if (!gl_.context) return;
    struct Case {
        const char* what;
        void (*on)();
        void (*off)();
    };
    // Static because the cases are plain function pointers, and a lambda that captures cannot
    // become one. It carries the old hook from on to off.
    static int (*s_prev_netplay)() = nullptr;
    const Case cases[] = {
        {"temporal blending", [] { g_frame_interpolation = 1; }, [] { g_frame_interpolation = 0; }},
        {"24-bit display", [] { gpu_write_gp1(0x08000011u); }, [] { gpu_write_gp1(0x08000001u); }},
        {"netplay",
         [] {
             s_prev_netplay = g_psx_state_hooks.netplay_active;
             g_psx_state_hooks.netplay_active = [] { return 1; };
         },
         [] { g_psx_state_hooks.netplay_active = s_prev_netplay; }},
        {"VR session", [] { psx_openxr_test_set_session_active(1); }, [] { psx_openxr_test_set_session_active(0); }},
        {"software back end", [] { gr_set_backend(0); }, [] { gr_set_backend(1); }},
    };
    // Each condition is undone before the next is set, so every refusal has exactly one cause.
    for (const Case& c : cases) {
        c.on();
        const u64 swaps = s_swaps_total.load();
        EXPECT_EQ(start(2, 2), 0) << c.what;
        EXPECT_EQ(gl_renderer_render_thread_active(), 0) << c.what;
        EXPECT_EQ(gl_renderer_present_thread_active(), 0) << c.what;
        EXPECT_FALSE(rt_running()) << c.what;
        c.off();
        EXPECT_EQ(gl_backend_get(), &GL_BACKEND) << c.what << ": drawing stays direct";
        // The swap count rises by one as soon as the call returns, which shows that the refused
        // start left no thread swapping in this one's place.
        gl_renderer_present_blank();
        EXPECT_EQ(s_swaps_total.load(), swaps + 1) << c.what << ": swaps stay on this thread";
    }
    // With all of them gone it starts, once.
    EXPECT_EQ(start(2, 0), 1);
    // A second start succeeds and changes nothing. Starts are not counted: the single stop below
    // ends it.
    EXPECT_EQ(start(2, 0), 1) << "already running";
    EXPECT_EQ(gl_renderer_render_thread_active(), 1);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
}

TEST_F(GlRenderThread, WithoutSyncObjectsSwapsStayOnTheRenderThread) {
    // Has to come before open(), where the context and its entry points are set up. It is undone
    // right after and before the check of the context, so a skipped test does not leave it behind.
    gl_renderer_test_drop_entry_point("glFenceSync");
    open(1);
    gl_renderer_test_drop_entry_point(nullptr);
    if (!gl_.context) return;
    fresh_vram();
    std::string log;
    // Three slots are asked for, yet the start still succeeds: only the present thread is given
    // up, not the render thread.
    ASSERT_EQ(start(1, 3, &log), 1);
    const std::string line = "halcyne: present thread: no sync objects; swaps stay on the render thread\n";
    EXPECT_EQ(log, line) << "one line, nothing else";
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    const u64 swaps = s_swaps_total.load();
    const GpuBackend* t = gl_backend_get();
    t->fill_rect(0, 0, 320, 240, 0x7C00);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_render_thread_frame_boundary();
    // Waits until the recorded present has been replayed; without it the swap count could be read
    // too early.
    gl_renderer_render_thread_sync("test");
    EXPECT_EQ(s_swaps_total.load(), swaps + 1) << "the recorded present swapped on the render thread";
    gl_renderer_render_thread_stop();
}

TEST_F(GlRenderThread, AFrameBoundaryTakesTheContextBackWhileIneligible) {
    open(1);
    if (!gl_.context) return;
    fresh_vram();
    ASSERT_EQ(start(2, 0), 1);
    // Bit 4 of this display mode command selects 24-bit colour: 0x11 has it set, 0x01 does not.
    gpu_write_gp1(0x08000011u);  // 24-bit
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 1);
    rt_acquire_event ev[1];
    ASSERT_EQ(rt_acquire_events(ev, 1), 1);
    EXPECT_STREQ(ev[0].reason, "ineligible");
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 1) << "kept while still 24-bit";
    gpu_write_gp1(0x08000001u);  // 15-bit again
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0) << "given back at the first boundary in 15-bit";
    EXPECT_EQ(gl_renderer_render_thread_active(), 1);
    char json[4096];
    const int n = gl_renderer_render_thread_json(json, sizeof json);
    ASSERT_GT(n, 0);
    const std::string j(json);
    // rfind from position 0 compared with 0 is a test for a prefix, so these fields must open the
    // text in this order.
    EXPECT_EQ(j.rfind("\"active\":1,\"held\":0,\"max_frames\":2,", 0), 0u) << j;
    EXPECT_NE(j.find("\"recent_acquires\":[{\"frame\":"), std::string::npos) << j;
    EXPECT_NE(j.find("\"reason\":\"ineligible\"}]"), std::string::npos) << j;
    EXPECT_NE(j.find(",\"present_thread\":{\"active\":0,"), std::string::npos) << j;
    gl_renderer_render_thread_stop();
}

// Entries that read the back end's GL state take the context back under their own name.
TEST_F(GlRenderThread, ReadingEntriesTakeTheContextBackUnderTheirName) {
    open(1);
    if (!gl_.context) return;
    fresh_vram();
    struct Entry {
        const char* reason;
        void (*call)();
    };
    // The reason text is the name recorded when the context is taken, so it must match the string
    // used at the entry itself. Output pointers may be null here where only the take-back matters.
    const Entry entries[] = {
        {"scale_info", [] {
             GlScaleInfo info{};
             gl_renderer_scale_info(&info);
         }},
        {"texture_lod", [] { gl_renderer_set_texture_lod(0, 1); }},
        {"accurate_blending", [] { gl_renderer_set_accurate_blending(1); }},
        {"dithering", [] { gl_renderer_set_dithering(gl_renderer_dithering() == 1 ? 2 : 1); }},
        {"set_texture_window_batching", [] { gl_renderer_set_texture_window_batching(0); }},
        {"batch_sites", [] {
             i32 ids[4];
             u64 counts[4];
             gl_renderer_batch_sites(0, ids, counts, 4);
         }},
        {"batch_diag", [] {
             GlBatchDiag d{};
             gl_renderer_batch_diag(&d);
         }},
        {"perf_prim_split", [] {
             double f = 0;
             gl_renderer_perf_prim_split(&f);
         }},
        {"scene_prim_counts", [] { gl_renderer_scene_prim_counts(nullptr, nullptr); }},
        {"perf_aggregate", [] {
             double r[18];
             gl_renderer_perf_aggregate(-1, r);
         }},
        {"perf_latest_gpu", [] { gl_renderer_perf_latest_gpu(nullptr, nullptr, nullptr); }},
        {"pgxp_render_stats", [] { gl_renderer_pgxp_render_stats(nullptr, nullptr, nullptr); }},
        {"coh_total", [] { gl_renderer_coh_total(); }},
        {"restage_vram_after_savestate", [] { gl_renderer_restage_vram_after_savestate(); }},
        {"select_texture_bank", [] { gl_renderer_select_texture_bank(0); }},
        {"select_texture_bank_live_clut", [] { gl_renderer_select_texture_bank_live_clut(0); }},
        {"forget_texture_bank_range", [] { gl_renderer_forget_texture_bank_range(1, 1); }},
        {"set_wide_fast", [] { gl_renderer_set_wide_fast(1); }},
        {"set_ws_ablate", [] { gl_renderer_set_ws_ablate(0); }},
        {"wide_triangle_recovery_count", [] { gl_renderer_wide_triangle_recovery_count(); }},
        {"present_hold_last", [] { gl_renderer_present_hold_last(); }},
        {"fmv_chroma", [] { gl_renderer_set_fmv_chroma_smoothing(0); }},
        {"fmv_chroma_stats", [] { gl_renderer_fmv_chroma_frames(); }},
        {"present_d24", [] { gl_renderer_note_present_depth24(0); }},
        {"present_probe_reset", [] { gl_renderer_present_probe_reset(); }},
        {"present_probe_take", [] { gl_renderer_present_probe_take(nullptr, nullptr, nullptr, nullptr); }},
        {"post_aa", [] { gl_renderer_set_post_aa(gl_renderer_post_aa()); }},
        {"post_aa_stats", [] { gl_renderer_post_aa_passes(); }},
        {"post_shader", [] { gl_renderer_post_shader_loaded(); }},
        {"post_shader_debug", [] {
             char buf[512];
             gl_renderer_post_shader_debug(buf, sizeof buf);
         }},
        {"set_bloom", [] { gl_renderer_set_bloom(gl_renderer_get_bloom()); }},
        {"bloom_debug", [] { gl_renderer_bloom_debug(-1.0f, 0.0f, 0, nullptr); }},
        {"fmv_hd_debug_json", [] {
             char buf[512];
             gl_renderer_fmv_hd_debug_json(buf, sizeof buf);
         }},
        {"coh_get", [] { gl_renderer_coh_get(0, nullptr); }},
        {"pres_total", [] { gl_renderer_pres_total(); }},
        {"pres_get", [] {
             GlPresEntry e{};
             gl_renderer_pres_get(0, &e);
         }},
        {"pgxp_depth_clear_reasons", [] {
             u64 r[5];
             gl_renderer_pgxp_depth_clear_reasons(r);
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.reason);
        // Started anew for each entry. The call leaves the context with this thread, and only a
        // fresh start gives a state where a take-back can be blamed on the entry alone.
        ASSERT_EQ(start(2, 0), 1);
        ASSERT_EQ(rt_held(), 0);
        e.call();
        EXPECT_EQ(rt_held(), 1);
        rt_acquire_event ev[1];
        ASSERT_EQ(rt_acquire_events(ev, 1), 1);
        EXPECT_STREQ(ev[0].reason, e.reason);
        gl_renderer_render_thread_stop();
    }
}

TEST_F(GlRenderThread, UnrecordedPresentsTakeTheContextAndSwapThroughASlot) {
    open(1);
    if (!gl_.context) return;
    fresh_vram();
    std::string log;
    ASSERT_EQ(start(1, 2, &log), 1);
    EXPECT_EQ(log, "halcyne: present thread on (2 slots)\n");
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    // Submits are cumulative as well, so the counts below are measured from here.
    pt_stats st0{};
    pt_get_stats(&st0);
    const u64 swaps = s_swaps_total.load();
    gl_renderer_present_blank();
    EXPECT_EQ(rt_held(), 1);
    rt_acquire_event ev[1];
    ASSERT_EQ(rt_acquire_events(ev, 1), 1);
    EXPECT_STREQ(ev[0].reason, "present_blank");
    // The present thread's context applies the stored interval: that is the one reported.
    const int saved_interval = s_swap_interval;
    // Chosen to differ from what the window's context reports, so the check can tell the stored
    // value from SDL's own.
    s_swap_interval = SDL_GL_GetSwapInterval() == 0 ? 1 : 0;
    EXPECT_EQ(gl_renderer_get_swap_interval(), s_swap_interval);
    s_swap_interval = saved_interval;
    // The context is already held this time, so nothing has to be taken back, yet the swap must
    // still go through a slot.
    gl_renderer_present_blank();
    pt_stats st{};
    pt_get_stats(&st);
    EXPECT_EQ(s_swaps_total.load(), swaps + 2);
    EXPECT_EQ(st.submits, st0.submits + 2) << "the holder swaps through the present thread too";
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    const u64 after = s_swaps_total.load();
    // With both threads gone the count must rise by the time the call returns, with no wait in
    // between.
    gl_renderer_present_blank();
    EXPECT_EQ(s_swaps_total.load(), after + 1) << "swaps go to the window again";
}

// ---- The scenes with the thread on against the same scenes with it off ----

struct Config {
    int scale, frames, slots;
};

class GlRenderThreadScenes : public GlRenderThread, public ::testing::WithParamInterface<Config> {};

TEST_P(GlRenderThreadScenes, ReadBackScreenshotsAndCpuVramEqualTheRunWithoutIt) {
    const Config c = GetParam();
    open(c.scale);
    if (!gl_.context) return;
    int i = 0;
    for (const rs::Scene& s : rs::scenes()) {
        // The number keeps the file names apart even if two scenes share a name.
        const std::string tag = std::string(s.name) + "_" + std::to_string(i++);
        // The reference is drawn in the same context and from the same start image just before the
        // run with the thread, so the two differ only in the threading.
        const Result off = run(s, false, 0, 0, false, tag + "_off");
        // Every other scene is read back while the thread runs (a take-back), the rest after
        // the stop.
        const bool running = i % 2 == 1;
        const Result on = run(s, true, c.frames, c.slots, running, tag + "_on");
        const char* when = running ? " while the thread runs" : " after the stop";
        // Compared inside EXPECT_TRUE so that a failure prints where the pixels differ and not the
        // raw contents; for the screenshots that would be PNG bytes.
        EXPECT_TRUE(on.readback == off.readback)
            << s.name << ": the VRAM read back" << when << ": " << vram_diff(on.readback, off.readback);
        EXPECT_TRUE(on.shot == off.shot) << s.name << ": the presented frame";
        EXPECT_TRUE(on.cpu == off.cpu) << s.name << ": the CPU VRAM after the stop: " << vram_diff(on.cpu, off.cpu);
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, GlRenderThreadScenes,
                         ::testing::Values(Config{1, 1, 0}, Config{1, 8, 4}, Config{4, 8, 0}, Config{4, 1, 2}),
                         [](const testing::TestParamInfo<Config>& i) {
                             // Gives names such as x1_ahead8_slots4 and x4_ahead8_direct. Test
                             // names may hold only letters, digits and underscores, and must be
                             // unique in the suite.
                             const Config& c = i.param;
                             return "x" + std::to_string(c.scale) + "_ahead" + std::to_string(c.frames) +
                                    (c.slots ? "_slots" + std::to_string(c.slots) : std::string("_direct"));
                         });

}  // namespace

// ---- Dynamic resolution while the thread runs ----

// A step from the emulation thread is a command carrying the display of the moment: the render
// thread preserves that display and the drawing area beside it, and the live scale reads the
// recorded scale at once.
TEST_F(GlRenderThread, DynamicResolutionStepIsRecordedWithTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(open_with_dynamic_resolution());
    GlDynresStats before{};
    gl_renderer_dynres_stats(&before);
    ASSERT_NE(start(2, 0), 0);
    // The drawing area is the 320 x 240 block right of the display. The two do not overlap, which
    // is where the two preserved rectangles below come from.
    gl_backend_get()->set_draw_area(320, 0, 639, 239);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(1), 1);
    // Asking again for the scale already sent records nothing more, so the step count rises by one
    // and not by two.
    EXPECT_EQ(gl_renderer_step_internal_scale_now(1), 1);  // already sent
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.level, 1);
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(rt_held(), 0) << "the step did not take the context";
    // After the stop the recorded step has been carried out, so the scale and the counters that
    // the render thread writes can be read here.
    gl_renderer_render_thread_stop();
    EXPECT_EQ(s_hr_scale, 1);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.steps, before.steps + 1);
    EXPECT_EQ(st.rects_preserved, 2u);
    gl_renderer_set_dynamic_resolution(0);
}

// Switching dynamic resolution off leaves the return to full scale for after the next present;
// with the render thread on, that present is the one it replays, and the step is taken there.
TEST_F(GlRenderThread, AStepLeftForAfterThePresentIsTakenAfterTheReplayedOne) {
    ASSERT_NO_FATAL_FAILURE(open_with_dynamic_resolution());
    ASSERT_NE(start(2, 0), 0);
    // Goes down to 1 first, so that switching off has a return to full scale left to do.
    ASSERT_EQ(gl_renderer_step_internal_scale_now(1), 1);
    testing::internal::CaptureStdout();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_set_dynamic_resolution(0);  // held until the frame ends: after this frame's present
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    // pending holds the scale still to be taken, here the full 2.
    EXPECT_EQ(st.pending, 2);
    gl_renderer_render_thread_frame_boundary();
    ASSERT_EQ(rt_held(), 0) << "the boundary gave the context back";
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);  // recorded, replayed on the render thread
    gl_renderer_render_thread_frame_boundary();
    // The step follows the replayed present on the render thread, so the checks must wait until
    // that work is done.
    gl_renderer_render_thread_sync("test");
    testing::internal::GetCapturedStdout();
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(s_hr_scale, 2);
    gl_renderer_render_thread_stop();
}
