// The OpenXR frame loop read from the test runtime's call log: begin and end pairing, empty
// frames, the copies into the swapchains, waits that fail or time out, the quad and surfaces, the
// origin and its inversion check.
#include <GL/gl.h>
#include <openxr/openxr.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/enhance/frame_trace.h"
#include "runtime/gte/gte.h"
#include "runtime/xr/test/xr_test_util.h"

namespace {

using xr_test::XrFixture;

// Each test starts from a session that has already submitted one frame, so the origin is captured
// and the test opens its own frame with psx_openxr_begin. Tests take a counter from the stub or
// from stats(), run one begin and end pair, and check the difference, because the fixture's own
// frame has already moved the counters.
class XrFrame : public XrFixture {
protected:
    // A focused, running session with no frame open.
    void SetUp() override {
        XrFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before the session is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(running_frame());
        ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
    }
};

// PsxOpenXrCopyFn is a plain function pointer with no user argument, so the copy callback takes
// its settings from and leaves its trace in file-scope variables. -1 matches neither eye.
int s_fail_eye = -1;
std::vector<int> s_copied;
int copy_failing_eye(int eye, unsigned, int, int) {
    // Recorded before the result is chosen, so the failing eye appears in the list as well.
    s_copied.push_back(eye);
    return eye == s_fail_eye ? 0 : 1;
}
// Fills the image with one colour per eye.
int copy_colour(int eye, unsigned texture, int width, int height) {
    // Four bytes per pixel make every row a multiple of 4, so GL's default unpack alignment adds
    // no padding to the upload.
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // Eye 0 becomes opaque red (255, 0, 0, 255) and eye 1 opaque green (0, 255, 0, 255), so
        // swapped or shared images show in the first two bytes.
        px[i] = eye ? 0 : 255;
        px[i + 1] = eye ? 255 : 0;
        px[i + 2] = 0;
        px[i + 3] = 255;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // Writes into the storage the swapchain image already has; the texture is not allocated again.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return 1;
}

// A begin on an open frame must be refused before xrWaitFrame, and an end without an open frame
// must not reach the runtime. The frame opened first survives the refused begin and is still
// submitted.
TEST_F(XrFrame, BeginTwiceAndEndWithoutBegin) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    const PsxOpenXrStats before = stats();
    const int waits = xrstub_calls("xrWaitFrame");
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(xrstub_calls("xrWaitFrame"), waits);
    EXPECT_EQ(stats().waits, before.waits);
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 1);
    const int ends = xrstub_calls("xrEndFrame");
    // Comparing the whole log catches any extra call, where a single counter would show just its
    // own function.
    const std::string log = xrstub_log();
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 0);
    EXPECT_EQ(xrstub_log(), log);  // no OpenXR call at all
    EXPECT_EQ(xrstub_calls("xrEndFrame"), ends);
}

TEST_F(XrFrame, ProjectionLayerOfBothEyes) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // The metadata is given while the frame is open and must come back in the statistics of that
    // frame's submission.
    psx_openxr_pair_metadata(77, 123456);
    ASSERT_EQ(psx_openxr_end(1, copy_colour), 1);
    XrStubFrame f{};
    ASSERT_EQ(xrstub_last_frame(&f), 1);
    EXPECT_EQ(f.layer_count, 1u);
    EXPECT_EQ(f.layer_type, XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    EXPECT_EQ(f.view_count, 2u);
    // Each eye has its own swapchain, which is what lets both images be read back separately
    // below.
    EXPECT_NE(f.swapchain[0], f.swapchain[1]);
    for (int eye = 0; eye < 2; ++eye) {
        EXPECT_EQ(f.rect[eye][2], 64);
        EXPECT_EQ(f.rect[eye][3], 48);
    }
    const PsxOpenXrStats s = stats();
    EXPECT_EQ(s.submitted_layer, 1u);
    EXPECT_EQ(s.submitted_source, 1u);
    EXPECT_EQ(s.submitted_pair_id, 77u);
    EXPECT_EQ(s.submitted_guest_cycle, 123456u);
    EXPECT_EQ(s.submitted_predicted_time, static_cast<u64>(f.display_time));
    EXPECT_STREQ(s.stage, "submitted");
    // The images hold what the copy drew.
    std::vector<unsigned char> px(64 * 48 * 4);
    // The buffer is 64 x 48 x 4 = 12,288 bytes. Its first two bytes are 255, 0 for the red eye and
    // 0, 255 for the green one.
    ASSERT_EQ(xrstub_read_image(0, px.data(), static_cast<int>(px.size())), 1);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    ASSERT_EQ(xrstub_read_image(1, px.data(), static_cast<int>(px.size())), 1);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
}

// When the runtime asks for no rendering, begin closes the frame itself with no layer and returns
// 0. The caller therefore has no frame to end, and the views are not located.
TEST_F(XrFrame, ShouldNotRenderEndsTheFrameEmpty) {
    xrstub_set_should_render(0);
    const u64 empty = stats().empty_submissions;
    const int ends = xrstub_end_frames();
    const int locates = xrstub_calls("xrLocateViews");
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(stats().empty_submissions, empty + 1);
    EXPECT_EQ(stats().frame_open, 0u);
    EXPECT_EQ(xrstub_end_frames(), ends + 1);
    XrStubFrame f{};
    xrstub_last_frame(&f);
    EXPECT_EQ(f.layer_count, 0u);
    EXPECT_EQ(xrstub_calls("xrLocateViews"), locates);
}

TEST_F(XrFrame, ViewsWithoutPositionAreNotTracking) {
    // Only the orientation bits are set. Without a valid position begin returns 0 and leaves no
    // frame open, so psx_openxr_view has nothing to give either.
    xrstub_set_view_flags(XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_TRACKED_BIT);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_STREQ(stats().stage, "tracking_invalid");
    EXPECT_EQ(stats().frame_open, 0u);
    gte_render_pose v{};
    EXPECT_EQ(psx_openxr_view(0, &v), 0);
}

TEST_F(XrFrame, ViewRefusals) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    gte_render_pose v{};
    EXPECT_EQ(psx_openxr_view(0, &v), 1);
    // The record went in zeroed, so the size of 176 was written by psx_openxr_view.
    EXPECT_EQ(v.size, 176u);
    EXPECT_EQ(psx_openxr_view(2, &v), 0);
    EXPECT_EQ(psx_openxr_view(-1, &v), 0);
    EXPECT_EQ(psx_openxr_view(1, nullptr), 0);
    psx_openxr_end(1, copy_ok);
    EXPECT_EQ(psx_openxr_view(1, &v), 0);
    // An eye image wider than the view math takes ends the frame empty.
    EXPECT_EQ(psx_openxr_begin(2000, 48, 1000.0), 0);
    EXPECT_STREQ(stats().stage, "view_math");
    EXPECT_EQ(stats().frame_open, 0u);
}

// Eye 0 copies and eye 1 fails. Both images were acquired and waited for, so both must be
// released, yet the frame goes out with no layer because a projection needs both eyes. One failure
// is counted and the session stays up.
TEST_F(XrFrame, EyeOnesCopyFailingStillReleasesAndSubmitsNothing) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    const u64 failures = stats().failures;
    const int releases = xrstub_calls("xrReleaseSwapchainImage");
    s_fail_eye = 1;
    s_copied.clear();
    EXPECT_EQ(psx_openxr_end(1, copy_failing_eye), 0);
    // Reset at once, since the variable outlives the test.
    s_fail_eye = -1;
    EXPECT_EQ(s_copied, (std::vector<int>{0, 1}));
    EXPECT_EQ(xrstub_calls("xrReleaseSwapchainImage"), releases + 2);
    EXPECT_EQ(stats().failures, failures + 1);
    EXPECT_STREQ(stats().stage, "copy_image");
    XrStubFrame f{};
    xrstub_last_frame(&f);
    EXPECT_EQ(f.layer_count, 0u);
    EXPECT_EQ(stats().initialized, 1);  // no teardown for a copy
}

// A wait that times out twice: the image is not released (it was never waited), the frame is
// empty, and the next loss service tears everything down for a retry 3,000 ms later.
TEST_F(XrFrame, WaitTimingOutTwiceIsNotReleasedAndRetries) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // Each call queues one result, so two are needed to fail both the first wait and its repeat.
    // XR_TIMEOUT_EXPIRED is a success code in OpenXR, so a check for negative results alone would
    // take it for a finished wait.
    xrstub_fail("xrWaitSwapchainImage", 1, XR_TIMEOUT_EXPIRED);
    xrstub_fail("xrWaitSwapchainImage", 1, XR_TIMEOUT_EXPIRED);
    const int waits = xrstub_calls("xrWaitSwapchainImage");
    const int releases = xrstub_calls("xrReleaseSwapchainImage");
    const int acquires = xrstub_calls("xrAcquireSwapchainImage");
    const u64 failures = stats().failures;
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 0);
    EXPECT_EQ(xrstub_calls("xrWaitSwapchainImage"), waits + 2);
    EXPECT_EQ(xrstub_calls("xrReleaseSwapchainImage"), releases);
    EXPECT_EQ(xrstub_calls("xrAcquireSwapchainImage"), acquires + 1);  // eye 1 not tried
    const PsxOpenXrStats s = stats();
    EXPECT_EQ(s.failures, failures + 1);
    EXPECT_STREQ(s.last_failure, "wait_image_timeout");
    EXPECT_STREQ(s.stage, "swapchain_wait_failed");
    EXPECT_EQ(s.losses, 1u);
    // The session is already gone when end returns, but the module stays enabled, which is what
    // allows a later begin to build a new one.
    EXPECT_EQ(s.initialized, 0);
    EXPECT_EQ(s.enabled, 1);
    // The clock moves only by hand here: at 2,999 ms after the loss begin still refuses, at 3,000
    // ms it succeeds with the second session.
    xr_test::g_now_ms += 2999;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    xr_test::g_now_ms += 1;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_EQ(stats().session_generation, 2u);
    psx_openxr_end(0, nullptr);
}

TEST_F(XrFrame, FailedWaitIsNotReleasedEither) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // A negative result is an error, not a timeout, so it is recorded as wait_image; the stage is
    // the same as after two timeouts, and the image is again left unreleased.
    xrstub_fail("xrWaitSwapchainImage", 1, -2);
    const int releases = xrstub_calls("xrReleaseSwapchainImage");
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 0);
    EXPECT_EQ(xrstub_calls("xrReleaseSwapchainImage"), releases);
    EXPECT_STREQ(stats().last_failure, "wait_image");
    EXPECT_STREQ(stats().stage, "swapchain_wait_failed");
}

// One timeout is tolerated: the repeated wait succeeds, the frame is submitted with its layer and
// no loss is counted.
TEST_F(XrFrame, SingleTimeoutWaitsAgainAndSubmits) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    xrstub_fail("xrWaitSwapchainImage", 1, XR_TIMEOUT_EXPIRED);
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(stats().losses, 0u);
}

TEST_F(XrFrame, DisplayDeltaBetweenFrames) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    const u64 t0 = stats().predicted_time;
    psx_openxr_end(1, copy_ok);
    // Tracing starts after the first frame has ended, so the record read below belongs to the
    // second frame.
    psx_frame_trace_set_enabled(1);
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // Predicted times are in nanoseconds: 11,111,111 ns is one period at 90 Hz, and the trace
    // stores it in whole microseconds as 11,111.
    EXPECT_EQ(stats().predicted_time - t0, 11111111u);
    psx_openxr_end(1, copy_ok);
    frame_trace_record r[1];
    ASSERT_EQ(psx_frame_trace_read(r, 1), 1);
    EXPECT_EQ(r[0].xr_display_delta_us, 11111u);
    EXPECT_EQ(r[0].source, 2);
    EXPECT_EQ(r[0].xr_submit_fresh, 1);
    // The trace is shared by the whole process, so it is switched off and emptied for the tests
    // that follow.
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

TEST_F(XrFrame, QuadBoundsAndLayer) {
    EXPECT_EQ(psx_openxr_quad(1.0, 1.0, 1.0), 0);  // no frame open
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // Distances 0.25 and 20 are accepted while 0.2 and 20.5 are not; a zero width, a size of 20.5
    // and NaN are refused. All zeros is accepted although a distance of 0 lies below the range.
    struct Case {
        double d, w, h;
        int expect;
    } cases[] = {{0.25, 1, 1, 1}, {20, 1, 1, 1}, {0.2, 1, 1, 0}, {20.5, 1, 1, 0}, {1, 0, 1, 0},
                 {1, 1, 20.5, 0}, {NAN, 1, 1, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(psx_openxr_quad(c.d, c.w, c.h), c.expect) << c.d << " " << c.w << " " << c.h;
    // Asked again because the last accepted call of the table was the all-zero one; the frame must
    // end with these numbers.
    ASSERT_EQ(psx_openxr_quad(2.0, 1.6, 0.9), 1);
    // A surface is refused while a quad is asked.
    std::vector<u8> px(4 * 4 * 4, 9);
    // The surface is otherwise valid, with 4 x 4 x 4 = 64 bytes of pixels, so the quad is the
    // reason for its refusal.
    PsxOpenXrSurface sf{64, 0, 4, 4, 0, {0, 0, -1}, {0, 0, 0, 1}, 0.5f, 0.5f, px.data()};
    EXPECT_EQ(psx_openxr_surface(&sf), 0);
    const int acquires = xrstub_calls("xrAcquireSwapchainImage");
    ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(xrstub_calls("xrAcquireSwapchainImage"), acquires + 1);  // swapchain 0 only
    XrStubFrame f{};
    ASSERT_EQ(xrstub_last_frame(&f), 1);
    EXPECT_EQ(f.layer_type, XR_TYPE_COMPOSITION_LAYER_QUAD);
    // OpenXR looks along -Z, so a distance of 2 m becomes z = -2. The layer is placed in view
    // space and so follows the head.
    EXPECT_FLOAT_EQ(f.quad_position[2], -2.0f);
    EXPECT_FLOAT_EQ(f.quad_size[0], 1.6f);
    EXPECT_FLOAT_EQ(f.quad_size[1], 0.9f);
    EXPECT_EQ(f.quad_space, xrstub_view_space());
    const PsxOpenXrStats s = stats();
    EXPECT_EQ(s.submitted_layer, 2u);
    EXPECT_EQ(s.quad_submitted, 1u);
    EXPECT_DOUBLE_EQ(s.quad_distance_m, 2.0);
    EXPECT_EQ(s.submitted_surfaces, 0u);
    // The request lasts one frame.
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(stats().submitted_layer, 1u);
}

TEST_F(XrFrame, SurfacesCheckedCopiedAndCounted) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    std::vector<u8> px(1024 * 4 * 4, 7);
    // Sits on several limits at once: height 1024, width 0.001 m and height 2 m. Its pixels need 4
    // x 1024 x 4 = 16,384 bytes, exactly the buffer's size.
    const PsxOpenXrSurface good{64, 1, 4, 1024, 1, {0, 1, -1}, {0, 0, 0, 1}, 0.001f, 2.0f, px.data()};
    struct Case {
        const char* what;
        void (*edit)(PsxOpenXrSurface&);
        int expect;
    } cases[] = {
        {"height 1024", [](PsxOpenXrSurface&) {}, 1},
        {"height 1025", [](PsxOpenXrSurface& s) { s.height = 1025; }, 0},
        {"width_m 0.0009", [](PsxOpenXrSurface& s) { s.width_m = 0.0009f; }, 0},
        {"squared length 1.02", [](PsxOpenXrSurface& s) { s.orientation_xyzw[3] = std::sqrt(1.02f); }, 0},
        {"slot 2", [](PsxOpenXrSurface& s) { s.slot = 2; }, 0},
        {"size 63", [](PsxOpenXrSurface& s) { s.size = 63; }, 0},
        {"no pixels", [](PsxOpenXrSurface& s) { s.pixels = nullptr; }, 0},
        {"position 101 m", [](PsxOpenXrSurface& s) { s.position_m[0] = 101; }, 0},
    };
    for (const Case& c : cases) {
        // Every case edits a fresh copy, so one change at a time decides the result. The checker
        // and the call that stores the surface must agree.
        PsxOpenXrSurface s = good;
        c.edit(s);
        EXPECT_EQ(psx_openxr_surface_valid(&s), c.expect) << c.what;
        EXPECT_EQ(psx_openxr_surface(&s), c.expect) << c.what;
    }
    px.assign(px.size(), 0);  // the module kept its own copy
    PsxOpenXrSurface got{};
    ASSERT_EQ(psx_openxr_surface_get(1, &got), 1);
    EXPECT_NE(got.pixels, px.data());
    // Still 7 after the caller's buffer was zeroed. The surface from the first case also outlived
    // the seven refusals that followed it.
    EXPECT_EQ(got.pixels[0], 7);
    EXPECT_EQ(psx_openxr_surface_get(0, &got), 0);
    EXPECT_EQ(stats().surface_uploads, 1u);
    ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(stats().submitted_surfaces, 1u);
    // Each frame starts with no surface.
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_EQ(psx_openxr_surface_get(1, &got), 0);
    psx_openxr_end(1, copy_ok);
}

TEST_F(XrFrame, UpsideDownTenFramesSetsOriginAmbiguous) {
    // The origin was captured upright; now eye 0 is rolled 180 degrees about z.
    const float rolled[4] = {0, 0, 1, 0};
    const float p0[3] = {-0.032f, 1.6f, 0}, p1[3] = {0.032f, 1.6f, 0};
    xrstub_set_view(0, rolled, p0);
    xrstub_set_view(1, rolled, p1);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
        psx_openxr_end(1, copy_ok);
        const PsxOpenXrStats s = stats();
        EXPECT_EQ(s.origin_inversion_streak, static_cast<u32>(i));
        EXPECT_EQ(s.origin_ambiguous, i == 10 ? 1u : 0u) << i;
        EXPECT_NEAR(s.origin_up_dot, -1.0, 1e-6);
    }
    // An eleventh inverted frame leaves the streak at 10, so the count stops there and the flag
    // stays set.
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    psx_openxr_end(1, copy_ok);
    EXPECT_EQ(stats().origin_inversion_streak, 10u);
    EXPECT_EQ(stats().origin_ambiguous, 1u);
    // The eyes sit at x = -0.032 and 0.032, which makes 0.064 m between them.
    EXPECT_NEAR(stats().ipd_m, 0.064, 1e-6);
    // Upright again: the streak clears.
    const float upright[4] = {0, 0, 0, 1};
    xrstub_set_view(0, upright, p0);
    xrstub_set_view(1, upright, p1);
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    psx_openxr_end(1, copy_ok);
    EXPECT_EQ(stats().origin_inversion_streak, 0u);
    EXPECT_EQ(stats().origin_ambiguous, 0u);
}

TEST_F(XrFrame, OriginIsTheFirstHeadPoseAndMovesAtASpaceChange) {
    const float q[4] = {0, 0, 0, 1};
    const float p0[3] = {-0.032f, 1.6f, 0.5f}, p1[3] = {0.032f, 1.6f, 0.5f};
    xrstub_set_view(0, q, p0);
    xrstub_set_view(1, q, p1);
    // The origin stays where it was captured: the head 0.5 m back moves the world forward.
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    gte_render_pose v{};
    ASSERT_EQ(psx_openxr_view(1, &v), 1);
    // At 1,000 units per metre, eye 1 at x = 0.032 gives -32. The head at z = 0.5 gives +500,
    // because +Z points backwards in OpenXR while view depth grows forwards.
    EXPECT_EQ(v.translation[0], -32);
    EXPECT_EQ(v.translation[2], 500);
    psx_openxr_end(1, copy_ok);
    // A LOCAL space change due at the next frame's time captures a new origin.
    xrstub_push_space_change(static_cast<int64_t>(stats().predicted_time));
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    ASSERT_EQ(psx_openxr_view(1, &v), 1);
    EXPECT_EQ(v.translation[0], -32);
    EXPECT_EQ(v.translation[2], 0);
    psx_openxr_end(1, copy_ok);
}

TEST_F(XrFrame, FrameTraceMarksEmptyFrames) {
    psx_frame_trace_set_enabled(1);
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    psx_openxr_end(1, copy_ok);
    frame_trace_record r[1];
    ASSERT_EQ(psx_frame_trace_read(r, 1), 1);
    EXPECT_EQ(r[0].flags & k_ft_xr_empty, 0u);
    psx_openxr_begin(64, 48, 1000.0);
    // Ending with submit 0 needs no copy function; the frame is closed without a layer and its
    // trace record carries both flags.
    psx_openxr_end(0, nullptr);
    ASSERT_EQ(psx_frame_trace_read(r, 1), 1);
    EXPECT_EQ(r[0].flags & (k_ft_xr_empty | k_ft_stale), static_cast<u32>(k_ft_xr_empty | k_ft_stale));
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

}  // namespace
