// The OpenXR session through the real loader and the test runtime: creation and its failures,
// the GL binding, format choice, loss with its timed retry, and exit.
#include <openxr/openxr.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/xr/test/xr_test_util.h"

namespace {

using xr_test::XrFixture;

// The value is XR_ERROR_SESSION_LOST, kept as a plain int because xrstub_fail takes one and casts
// it to XrResult. A call that answers it should lead to a reset and a timed retry, not to VR being
// turned off.
constexpr int k_session_lost = -17;
// XR_ERROR_RUNTIME_FAILURE, an error that is not a loss. During first creation it turns VR off;
// during recovery the request stays on.
constexpr int k_runtime_failure = -2;

class XrSession : public XrFixture {};

TEST_F(XrSession, EnableArmsOnlyAndStatsCopyIsAlwaysCompiled) {
    psx_openxr_stats(nullptr);  // does nothing
    // Enabling only records the request. The instance is made by the first psx_openxr_begin, hence
    // the stage "requested" and no xrCreateInstance in the runtime's log.
    psx_openxr_enable(1);
    const PsxOpenXrStats s = stats();
    EXPECT_EQ(s.compiled, 1);
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.initialized, 0);
    EXPECT_STREQ(s.stage, "requested");
    EXPECT_EQ(xrstub_calls("xrCreateInstance"), 0);
    EXPECT_EQ(psx_openxr_session_active(), 0);
    psx_openxr_enable(0);
    EXPECT_STREQ(stats().stage, "off");
    EXPECT_EQ(stats().compiled, 1);
}

TEST_F(XrSession, FirstBeginCreatesEverythingAndOpensALocatedFrame) {
    // The frame is still open when the helper returns, so the checks below see frame_open as 1 and
    // the test goes straight on to psx_openxr_end.
    ASSERT_TRUE(running_frame());
    const PsxOpenXrStats s = stats();
    EXPECT_EQ(s.initialized, 1);
    EXPECT_EQ(s.running, 1);
    EXPECT_EQ(s.tracking, 1);
    EXPECT_EQ(s.frame_open, 1u);
    EXPECT_STREQ(s.stage, "located");
    EXPECT_STREQ(s.runtime, "Halcyne test runtime");
    EXPECT_EQ(s.session_generation, 1u);
    EXPECT_EQ(s.swapchain_format, 0x8C43);
    EXPECT_EQ(s.state, 2);  // READY: focus comes after the first submitted frame
    // XR_MAKE_VERSION keeps the major number in the top 16 bits, so shifting right by 48 leaves it
    // alone: version 4.6.0 gives 4.
    EXPECT_GE(s.gl_version >> 48, 3u);
    EXPECT_EQ(psx_openxr_session_active(), 1);
    // Nine actions, four action spaces, 17 bindings, two swapchains of three images.
    EXPECT_EQ(xrstub_calls("xrCreateAction"), 9);
    EXPECT_EQ(xrstub_calls("xrCreateActionSpace"), 4);
    EXPECT_EQ(xrstub_bindings_suggested(), 17);
    EXPECT_EQ(xrstub_calls("xrCreateSwapchain"), 2);
    EXPECT_EQ(xrstub_calls("xrBeginSession"), 1);
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 1);
    // The runtime queues SYNCHRONIZED, VISIBLE and FOCUSED at the first xrEndFrame. This one begin
    // has to drain all three for the state to read 5 on the next line.
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_EQ(stats().state, 5);  // FOCUSED
    psx_openxr_end(1, copy_ok);
    // Shutdown keeps the counters and the stage, destroys everything and turns VR off.
    psx_openxr_shutdown();
    EXPECT_EQ(stats().enabled, 0);
    EXPECT_EQ(stats().initialized, 0);
    // The two psx_openxr_end calls above each submitted a frame, and the count is still readable
    // after shutdown.
    EXPECT_EQ(stats().frames_submitted, 2u);
    EXPECT_EQ(xrstub_calls("xrDestroyInstance"), 1);
    EXPECT_EQ(xrstub_calls("xrDestroySwapchain"), 2);
    EXPECT_EQ(psx_openxr_session_active(), 0);
}

// A failure injected at each creation call gives that step's stage text and turns VR off.
TEST_F(XrSession, EveryCreationStepNamesItsFailure) {
    // The row fails the nth call of that name, counted from the reset, and names the stage
    // expected. With xrStringToPath, calls 1 and 2 are the hand paths, 3 is the profile and 4 the
    // first input path, so 17 lets sixteen lookups pass before the pose binding fails.
    struct Step {
        const char* call;
        int nth;
        const char* stage;
    } steps[] = {
        {"xrCreateInstance", 1, "instance"},
        {"xrGetSystem", 1, "system"},
        {"xrGetOpenGLGraphicsRequirementsKHR", 1, "graphics_requirements"},
        {"xrCreateSession", 1, "session"},
        {"xrCreateActionSet", 1, "action_set"},
        {"xrStringToPath", 1, "left_hand_path"},
        {"xrStringToPath", 2, "right_hand_path"},
        {"xrCreateAction", 1, "stick_action"},
        {"xrCreateAction", 2, "trigger_action"},
        {"xrCreateAction", 3, "squeeze_action"},
        {"xrCreateAction", 4, "primary"},
        {"xrCreateAction", 5, "secondary"},
        {"xrCreateAction", 6, "menu"},
        {"xrCreateAction", 7, "stick_click"},
        {"xrCreateAction", 8, "pose_action"},
        {"xrCreateAction", 9, "pose_action"},
        {"xrCreateActionSpace", 1, "pose_space"},
        {"xrStringToPath", 3, "touch_profile"},
        {"xrStringToPath", 4, "touch_input_path"},
        {"xrStringToPath", 17, "pose_binding"},
        {"xrSuggestInteractionProfileBindings", 1, "touch_bindings"},
        {"xrAttachSessionActionSets", 1, "attach_actions"},
        {"xrCreateReferenceSpace", 1, "local_space"},
        {"xrEnumerateViewConfigurationViews", 1, "view_config"},
        {"xrEnumerateSwapchainFormats", 1, "formats"},
        {"xrCreateSwapchain", 2, "swapchain"},
        {"xrEnumerateSwapchainImages", 1, "images"},
        {"xrBeginSession", 1, "begin_session"},
        {"xrPollEvent", 1, "events"},
    };
    for (const Step& st : steps) {
        // Clears the call log and any failure still armed, so that nth and the xrDestroyInstance
        // count start from zero for this row.
        xrstub_reset();
        xrstub_fail(st.call, st.nth, k_runtime_failure);
        psx_openxr_enable(1);
        EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0) << st.call << " #" << st.nth;
        const PsxOpenXrStats s = stats();
        // A plain failure leaves the same text in both fields. They differ after a loss, where
        // stage gives the reason for the reset and last_failure the call that met it.
        EXPECT_STREQ(s.stage, st.stage) << st.call << " #" << st.nth;
        EXPECT_STREQ(s.last_failure, st.stage) << st.call << " #" << st.nth;
        EXPECT_EQ(s.last_failure_result, k_runtime_failure) << st.call;
        EXPECT_EQ(s.failures, 1u) << st.call << " #" << st.nth;
        // The event pump runs after creation: the session stays, VR stays on.
        const bool after_creation =
            std::strcmp(st.call, "xrBeginSession") == 0 || std::strcmp(st.call, "xrPollEvent") == 0;
        EXPECT_EQ(s.enabled, after_creation ? 1 : 0) << st.call;
        EXPECT_EQ(s.initialized, after_creation ? 1 : 0) << st.call;
        // For the two rows that fail after creation the instance is still alive here, and this
        // call is what destroys it. Without it their count below would be 0 instead of 1.
        psx_openxr_enable(0);
        // Whatever was made before the failure is destroyed: instances never pile up.
        const int made = std::strcmp(st.call, "xrCreateInstance") == 0 ? 0 : 1;
        // A failed xrCreateInstance leaves nothing to destroy; the other rows fail with an
        // instance already made.
        EXPECT_EQ(xrstub_calls("xrDestroyInstance"), made) << st.call << " #" << st.nth;
    }
}

TEST_F(XrSession, InstancePropertiesFailureIsRecordedAndCreationGoesOn) {
    xrstub_fail("xrGetInstanceProperties", 1, k_runtime_failure);
    ASSERT_TRUE(running_frame());
    const PsxOpenXrStats s = stats();
    EXPECT_STREQ(s.last_failure, "instance_properties");
    EXPECT_EQ(s.failures, 1u);
    // The injected failure returns before the runtime writes its name, so the text stays empty
    // while creation carries on.
    EXPECT_STREQ(s.runtime, "");
    EXPECT_EQ(s.initialized, 1);
}

// llvmpipe offers at most 4.5: a runtime asking 4.6 refuses the context.
TEST_F(XrSession, ContextOlderThanTheRuntimesMinimum) {
    // Minimum and maximum are both 4.6, so a 4.5 context fails on the minimum.
    xrstub_set_gl_range(XR_MAKE_VERSION(4, 6, 0), XR_MAKE_VERSION(4, 6, 0));
    psx_openxr_enable(1);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    const PsxOpenXrStats s = stats();
    EXPECT_STREQ(s.stage, "opengl_version");
    EXPECT_EQ(s.failures, 1u);
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.min_gl_version, XR_MAKE_VERSION(4, 6, 0));
    EXPECT_LT(s.gl_version, s.min_gl_version);
    // The version is checked before the session is asked for, so the runtime never sees a binding
    // from a context that is too old.
    EXPECT_EQ(xrstub_calls("xrCreateSession"), 0);
}

TEST_F(XrSession, NoCurrentContextGivesOpenGlContext) {
    SDL_GL_MakeCurrent(xr_test::gl().window, nullptr);
    // The version check reads 0.0 without a context: a runtime minimum of 0 lets it pass.
    xrstub_set_gl_range(0, XR_MAKE_VERSION(4, 6, 0));
    psx_openxr_enable(1);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    // Made current again before anything else runs: the test runtime's xrCreateSession refuses a
    // GLX context that is not the current one.
    SDL_GL_MakeCurrent(xr_test::gl().window, xr_test::gl().context);
    EXPECT_STREQ(stats().stage, "opengl_context");
    EXPECT_EQ(stats().enabled, 0);
    EXPECT_EQ(xrstub_calls("xrCreateSession"), 0);
}

TEST_F(XrSession, SwapchainFormatChoice) {
    // The first row lists 0x8C43 second and still expects it, so the choice follows a preference
    // and not the runtime's order. 0x8058 is taken when it stands alone, and 0x881A is neither,
    // which gives the same stage as an empty list.
    struct Case {
        std::vector<int64_t> offered;
        int64_t chosen;
        const char* stage;
    } cases[] = {
        {{0x8058, 0x8C43}, 0x8C43, "located"},
        {{0x8058}, 0x8058, "located"},
        {{}, 0, "color_format_missing"},
        {{0x881A}, 0, "color_format_missing"},
    };
    for (const Case& c : cases) {
        xrstub_reset();
        xrstub_set_formats(c.offered.data(), static_cast<int>(c.offered.size()));
        psx_openxr_enable(1);
        // The result is not checked because it differs by row; the stage tells the rows apart. In
        // the "located" rows the frame is still open when VR is turned off below.
        psx_openxr_begin(64, 48, 1000.0);
        EXPECT_EQ(stats().swapchain_format, c.chosen);
        EXPECT_STREQ(stats().stage, c.stage);
        psx_openxr_enable(0);
    }
}

TEST_F(XrSession, WrongViewCountFailsCreation) {
    // The session needs one view for each eye, so a configuration with a single view has to stop
    // creation.
    xrstub_set_view_count(1);
    psx_openxr_enable(1);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(stats().enabled, 0);
    EXPECT_EQ(stats().initialized, 0);
}

// A lost session: everything destroyed, VR stays requested, no creation for 3,000 ms, then a
// second session.
TEST_F(XrSession, LostSessionRetriesAfterThreeSeconds) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    // The count starts when the failure is armed, so 1 means the next xrWaitFrame, whatever number
    // the frame above already used.
    xrstub_fail("xrWaitFrame", 1, k_session_lost);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    PsxOpenXrStats s = stats();
    EXPECT_EQ(s.losses, 1u);
    EXPECT_STREQ(s.stage, "session_lost");
    EXPECT_STREQ(s.last_failure, "wait_frame");
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.initialized, 0);
    EXPECT_EQ(xrstub_calls("xrDestroySession"), 1);
    const int created = xrstub_calls("xrCreateInstance");
    // The two steps test the edge of the delay: at 2,999 ms nothing may be created, and 1 ms
    // later, at 3,000, the same begin has to succeed.
    xr_test::g_now_ms += 2999;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(xrstub_calls("xrCreateInstance"), created);
    xr_test::g_now_ms += 1;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    s = stats();
    // The generation goes up with each new session, which lets a caller notice that the session
    // under it was replaced.
    EXPECT_EQ(s.session_generation, 2u);
    EXPECT_EQ(s.initialized, 1);
    EXPECT_EQ(s.origin_up_dot, 1.0);
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(stats().submitted_session_generation, 2u);
}

TEST_F(XrSession, FailureWhileRecoveringKeepsVrRequested) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    xrstub_push_state(7);  // LOSS_PENDING
    // The event pushed above is only queued; this begin polls it, resets the session and opens no
    // frame.
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_STREQ(stats().stage, "session_loss");
    xr_test::g_now_ms += 3000;
    // xrCreateInstance succeeds and the next step fails, so the retry stops halfway with an
    // instance to clean up.
    xrstub_fail("xrGetSystem", 1, k_runtime_failure);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_STREQ(stats().stage, "system");
    // The same failure during first creation would leave enabled at 0. Here VR was already running
    // once, so the request is kept.
    EXPECT_EQ(stats().enabled, 1);
    // Scheduled again: nothing for another 3,000 ms, then a session.
    xr_test::g_now_ms += 2999;
    // Taken after the failed retry, so its instance is already in the count and only a new attempt
    // could raise it.
    const int created = xrstub_calls("xrCreateInstance");
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(xrstub_calls("xrCreateInstance"), created);
    xr_test::g_now_ms += 1;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_EQ(stats().session_generation, 2u);
    psx_openxr_end(0, nullptr);
}

// A lost result while creating again is a loss of its own, served by the begin that met it: the
// next session's first frame is not torn down by a stale reset.
TEST_F(XrSession, LostResultWhileRecoveringLeavesNoStaleReset) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    xrstub_push_state(7);  // LOSS_PENDING
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    xr_test::g_now_ms += 3000;
    xrstub_fail("xrCreateSession", 1, k_session_lost);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    // The LOSS_PENDING event was the first loss and the lost result from xrCreateSession is the
    // second.
    EXPECT_EQ(stats().losses, 2u);
    EXPECT_STREQ(stats().stage, "session_lost");
    EXPECT_STREQ(stats().last_failure, "session");
    EXPECT_EQ(stats().enabled, 1);
    xr_test::g_now_ms += 2999;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0) << "the loss scheduled the retry 3,000 ms on";
    xr_test::g_now_ms += 1;
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 1);
    EXPECT_EQ(stats().initialized, 1);
    // Still 2 after a complete frame: a reset left over from the failed retry would have raised it
    // or destroyed the session.
    EXPECT_EQ(stats().losses, 2u);
}

TEST_F(XrSession, InstanceLossEventAndLostResultsResetWithTheirReasons) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    xrstub_push_instance_loss();
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    // The announced event gives "instance_loss", while a call that returns the lost result gives
    // "instance_lost" further down.
    EXPECT_STREQ(stats().stage, "instance_loss");
    EXPECT_EQ(stats().losses, 1u);
    xr_test::g_now_ms += 3000;
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    xrstub_fail("xrEndFrame", 1, -13);  // INSTANCE_LOST
    // The loss is met while closing the frame, so the end reports 0 and does the reset itself,
    // without waiting for the next begin.
    EXPECT_EQ(psx_openxr_end(1, copy_ok), 0);
    EXPECT_STREQ(stats().stage, "instance_lost");
    EXPECT_EQ(stats().losses, 2u);
    EXPECT_EQ(stats().enabled, 1);
}

TEST_F(XrSession, ExitingTurnsVrOffWithoutRetry) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    xrstub_push_state(8);  // EXITING
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    const PsxOpenXrStats s = stats();
    EXPECT_STREQ(s.stage, "session_exit");
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.initialized, 0);
    // Well past the 3,000 ms delay that follows a loss, so a retry wrongly scheduled by the exit
    // would show as a second xrCreateInstance.
    xr_test::g_now_ms += 10000;
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(xrstub_calls("xrCreateInstance"), 1);
}

TEST_F(XrSession, StoppingEndsTheSessionAndReadyBeginsItAgain) {
    ASSERT_TRUE(running_frame());
    psx_openxr_end(1, copy_ok);
    xrstub_push_state(6);  // STOPPING
    // No frame can open in a session that is not running, but instance and session are kept,
    // unlike after a loss.
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_EQ(stats().running, 0);
    EXPECT_EQ(stats().initialized, 1);
    EXPECT_EQ(xrstub_calls("xrEndSession"), 1);
    xrstub_push_state(2);  // READY
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // The second xrBeginSession is on the same session; nothing had to be created again.
    EXPECT_EQ(xrstub_calls("xrBeginSession"), 2);
    psx_openxr_end(0, nullptr);
}

// Last in this file: the loader keeps the extensions the runtime first listed for as long as it
// keeps the runtime loaded, which an instance never created does not end.
TEST_F(XrSession, RuntimeWithoutTheOpenGlExtension) {
    // The runtime now lists no extensions, so the session gives up before it calls
    // xrCreateInstance.
    xrstub_set_extensions(0);
    psx_openxr_enable(1);
    EXPECT_EQ(psx_openxr_begin(64, 48, 1000.0), 0);
    EXPECT_STREQ(stats().stage, "opengl_extension_missing");
    EXPECT_EQ(stats().enabled, 0);
    EXPECT_EQ(xrstub_calls("xrCreateInstance"), 0);
}

TEST(XrGate, AllFourMustBeSet) {
    EXPECT_EQ(psx_openxr_interp_gate(1, 1, 1, 1), 1);
    EXPECT_EQ(psx_openxr_interp_gate(1, 1, 0, 1), 0);
    // Any non-zero value counts as set, negative ones too, and the result is exactly 1, not one of
    // the inputs.
    EXPECT_EQ(psx_openxr_interp_gate(-1, 2, 3, 4), 1);
}

}  // namespace
