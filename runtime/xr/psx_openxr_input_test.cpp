// Controller input and hand poses: reads in the focused state, invalid values never published,
// both overrides and their refusals, hand ages, pose validation, recentre.
#include <openxr/openxr.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/xr/test/xr_test_util.h"

namespace {

using xr_test::XrFixture;

// The session is focused and two frames have ended before each test, so controllers can be read at
// once. Tests set action or pose values in the stub, then go through read(), which asks the module
// for a new controller record, or hands(), which returns the poses sampled by the latest begin.
// The two are linked: a controller read that meets an invalid value also resets the hand poses.
class XrInput : public XrFixture {
protected:
    // A focused session with no frame open.
    void SetUp() override {
        XrFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(running_frame());
        ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
        ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
        ASSERT_EQ(psx_openxr_end(1, copy_ok), 1);
        // 5 is XR_SESSION_STATE_FOCUSED, the state in which the runtime delivers action input.
        ASSERT_EQ(stats().state, 5);
    }
    static PsxOpenXrInput read() {
        PsxOpenXrInput in{};
        // The size word must be set before the call, which refuses the record otherwise. The
        // result is 1 even when nothing could be read, so tests look at focused to tell.
        in.size = sizeof in;
        // EXPECT instead of ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_EQ(psx_openxr_input(&in), 1);
        return in;
    }
    static PsxOpenXrHands hands() {
        PsxOpenXrHands h{};
        h.size = sizeof h;
        EXPECT_EQ(psx_openxr_hands(&h), 1);
        return h;
    }
    // Secondary is active but not pressed, and menu is left out, so a test that wants it sets it
    // for the left hand itself. The float and button actions use just the first of the two values.
    static void all_active() {
        for (int hand = 0; hand < 2; ++hand) {
            xrstub_set_action("thumbstick", hand, 1, 0.25f, -0.5f);
            xrstub_set_action("trigger", hand, 1, 0.75f, 0);
            xrstub_set_action("squeeze", hand, 1, 0.5f, 0);
            xrstub_set_action("primary", hand, 1, 1, 0);
            xrstub_set_action("secondary", hand, 1, 0, 0);
            xrstub_set_action("stick_click", hand, 1, 1, 0);
        }
    }
};

TEST_F(XrInput, RecordSizesAndAShortSizeWord) {
    static_assert(sizeof(PsxOpenXrInput) == 96);
    // The header takes 96 bytes and each of the four poses 36 (two words, three floats, four
    // floats): 96 + 4 x 36 = 240.
    static_assert(sizeof(PsxOpenXrHands) == 240);
    PsxOpenXrInput in{};
    in.size = 95;
    EXPECT_EQ(psx_openxr_input(&in), 0);
    EXPECT_EQ(in.size, 95u);  // nothing copied
    EXPECT_EQ(psx_openxr_input(nullptr), 0);
    PsxOpenXrHands h{};
    h.size = 239;
    EXPECT_EQ(psx_openxr_hands(&h), 0);
}

// Plugins read the hands record field by field: its order and widths are fixed, the origin is
// kept in double precision and an unknown age is all ones.
TEST_F(XrInput, TheHandsRecordKeepsItsOrderAndWidths) {
    EXPECT_EQ(offsetof(PsxOpenXrHands, focused), 4u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, synthetic), 8u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, origin_valid), 12u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, sequence), 16u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, predicted_time), 24u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, age_ms), 32u);
    // The age ends at byte 36, but the doubles of the origin start at 40 to stay 8-byte aligned.
    // Three of them reach 64, and the four of the orientation reach 96.
    EXPECT_EQ(offsetof(PsxOpenXrHands, origin_position_m), 40u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, origin_orientation_xyzw), 64u);
    EXPECT_EQ(offsetof(PsxOpenXrHands, pose), 96u);
    EXPECT_EQ(sizeof(PsxOpenXrHands::pose) / sizeof(PsxOpenXrHandPose), 4u);
    EXPECT_EQ(sizeof(PsxOpenXrHands::age_ms), 4u);
    EXPECT_TRUE((std::is_unsigned_v<decltype(PsxOpenXrHands::age_ms)>));
    PsxOpenXrHands r{};
    r.size = 240;
    r.focused = r.origin_valid = 1;
    r.origin_position_m[0] = 0.1;  // not a float value
    r.origin_orientation_xyzw[3] = 1.0;
    ASSERT_EQ(psx_openxr_hands_override(&r), 1);
    // An exact comparison is intended: 0.1 passed through a float would come back as about
    // 0.1000000015.
    EXPECT_EQ(hands().origin_position_m[0], 0.1);
    // Null withdraws the override. No earlier sample is brought back, so the age is unknown until
    // another frame takes one.
    ASSERT_EQ(psx_openxr_hands_override(nullptr), 1);
    EXPECT_EQ(hands().age_ms, 0xFFFFFFFFu);
}

TEST_F(XrInput, FocusedReadOfBothHands) {
    all_active();
    xrstub_set_action("menu", 0, 1, 1, 0);
    const PsxOpenXrInput a = read();
    EXPECT_EQ(a.focused, 1u);
    EXPECT_EQ(a.synthetic, 0u);
    for (int hand = 0; hand < 2; ++hand) {
        EXPECT_EQ(a.active[hand], 1u);
        EXPECT_FLOAT_EQ(a.stick[hand][0], 0.25f);
        EXPECT_FLOAT_EQ(a.stick[hand][1], -0.5f);
        EXPECT_FLOAT_EQ(a.trigger[hand], 0.75f);
        EXPECT_FLOAT_EQ(a.squeeze[hand], 0.5f);
        EXPECT_EQ(a.trigger_active[hand], 1u);
    }
    // Primary is bit 0, menu bit 2 and stick click bit 3: 1 + 4 + 8 = 13. Secondary is active
    // without being pressed, so it shows in buttons_active alone.
    EXPECT_EQ(a.buttons[0], 0b1101u);  // primary, menu, stick click
    EXPECT_EQ(a.buttons_active[0], 0b1111u);
    EXPECT_EQ(a.buttons[1], 0b1001u);  // the right hand has no menu
    EXPECT_EQ(a.buttons_active[1], 0b1011u);
    const PsxOpenXrInput b = read();
    // Each read advances the sequence by one, even if the controllers did not change.
    EXPECT_EQ(b.sequence, a.sequence + 1);
    // The snapshot is the last record, without reading.
    PsxOpenXrInputSnapshot snap{};
    // Taking a snapshot leaves the sequence where the last read put it, and a null pointer is
    // tolerated.
    psx_openxr_input_snapshot(&snap);
    EXPECT_EQ(snap.sequence, b.sequence);
    EXPECT_EQ(snap.buttons[0], 0b1101u);
    psx_openxr_input_snapshot(nullptr);
}

// One bad value on either hand discards the whole record, including the good values of the other
// hand. Sticks must lie in -1..1 and triggers and squeezes in 0..1, and NaN is refused.
TEST_F(XrInput, InvalidValuesAreNeverPublished) {
    struct Case {
        const char* what;
        const char* action;
        int hand;
        float x, y;
    } cases[] = {
        {"stick 1.0001 on the right", "thumbstick", 1, 1.0001f, 0},
        {"stick NaN on the left", "thumbstick", 0, NAN, 0},
        {"trigger 1.5", "trigger", 0, 1.5f, 0},
        {"squeeze -0.1", "squeeze", 1, -0.1f, 0},
    };
    for (const Case& c : cases) {
        all_active();
        // The previous case reset the hand poses, so a new frame samples them again. Without it
        // the check that they are reset by this case would prove nothing.
        ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
        psx_openxr_end(1, copy_ok);
        ASSERT_EQ(hands().focused, 1u) << c.what;
        xrstub_set_action(c.action, c.hand, 1, c.x, c.y);
        const PsxOpenXrInput in = read();
        EXPECT_EQ(in.focused, 0u) << c.what;
        PsxOpenXrInput zero{};
        zero.size = 96;
        // The sequence is taken from the record itself because this check does not constrain it;
        // everything else but the size has to be zero.
        zero.sequence = in.sequence;
        EXPECT_EQ(std::memcmp(&in, &zero, sizeof in), 0) << c.what;
        const PsxOpenXrHands h = hands();
        EXPECT_EQ(h.focused, 0u) << c.what;
        EXPECT_EQ(h.origin_valid, 0u) << c.what;  // reset
    }
}

// A hand whose stick is out of range is still read to its end; the read then stops before the
// other hand.
TEST_F(XrInput, AnInvalidStickStillReadsTheRestOfItsHand) {
    all_active();
    xrstub_set_action("thumbstick", 0, 1, 1.0001f, 0);
    const int sticks = xrstub_calls("xrGetActionStateVector2f");
    const int analog = xrstub_calls("xrGetActionStateFloat");
    const int clicks = xrstub_calls("xrGetActionStateBoolean");
    EXPECT_EQ(read().focused, 0u);
    // One stick, then trigger and squeeze, then primary, secondary, menu and stick click make 1, 2
    // and 4 calls. Reading the right hand too would raise all three counts.
    EXPECT_EQ(xrstub_calls("xrGetActionStateVector2f") - sticks, 1);
    EXPECT_EQ(xrstub_calls("xrGetActionStateFloat") - analog, 2);
    EXPECT_EQ(xrstub_calls("xrGetActionStateBoolean") - clicks, 4);
}

TEST_F(XrInput, InactiveActions) {
    all_active();
    // The stub still holds 0.9, but an inactive action must be published as 0 with its active flag
    // clear. The same goes for the pressed but inactive button below.
    xrstub_set_action("trigger", 0, 0, 0.9f, 0);  // not active
    xrstub_set_action("secondary", 1, 0, 1, 0);  // pressed while inactive
    const PsxOpenXrInput in = read();
    EXPECT_EQ(in.focused, 1u);  // the hand is still valid
    EXPECT_EQ(in.trigger_active[0], 0u);
    EXPECT_EQ(in.trigger[0], 0.0f);
    EXPECT_EQ(in.buttons[1] & 2u, 0u);
    EXPECT_EQ(in.buttons_active[1] & 2u, 0u);
}

TEST_F(XrInput, NothingIsReadOutsideFocusOrWhileAFrameIsOpen) {
    all_active();
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    // With a frame open the read returns an unfocused record without syncing the actions.
    const int syncs = xrstub_calls("xrSyncActions");
    EXPECT_EQ(read().focused, 0u);
    EXPECT_EQ(xrstub_calls("xrSyncActions"), syncs);
    psx_openxr_end(1, copy_ok);
    xrstub_push_state(4);  // VISIBLE
    // No begin runs after the state change, so the read itself has to notice that focus is gone.
    EXPECT_EQ(read().focused, 0u);
    EXPECT_EQ(stats().failures, 0u);  // not focused is no failure
}

TEST_F(XrInput, ReadFailuresRecordTheirStage) {
    all_active();
    struct Case {
        const char* call;
        const char* stage;
    } cases[] = {{"xrSyncActions", "sync_actions"},
                 {"xrGetActionStateVector2f", "stick_state"},
                 {"xrGetActionStateFloat", "analog_action_state"},
                 {"xrGetActionStateBoolean", "click_action_state"}};
    for (const Case& c : cases) {
        // Each failure is queued for one call, and the session survives it, so the next case can
        // go on with the same session.
        xrstub_fail(c.call, 1, -2);
        EXPECT_EQ(read().focused, 0u) << c.call;
        EXPECT_STREQ(stats().last_failure, c.stage) << c.call;
    }
    // A lost session differs from the failures above: the module goes down within the read instead
    // of just recording a stage.
    xrstub_fail("xrGetActionStateVector2f", 1, -17);  // lost: the session is torn down
    read();
    EXPECT_STREQ(stats().stage, "session_lost");
    EXPECT_EQ(stats().initialized, 0);
}

TEST_F(XrInput, InputOverride) {
    PsxOpenXrInput r{};
    r.size = 96;
    r.focused = 1;
    // Hand 0 is inactive, so its stick must read 0 although 0.5 was injected. Its buttons depend
    // on buttons_active alone: 0b0011 masked with 0b0001 leaves 0b0001.
    r.active[0] = 0;
    r.active[1] = 1;
    r.stick[0][0] = r.stick[0][1] = 0.5f;
    r.stick[1][0] = -1.0f;
    r.trigger[1] = 0.5f;  // trigger_active 0: reads 0
    r.buttons[0] = 0b0011;
    r.buttons_active[0] = 0b0001;
    ASSERT_EQ(psx_openxr_input_override(&r), 1);
    PsxOpenXrInput in = read();
    EXPECT_EQ(in.synthetic, 1u);
    EXPECT_EQ(in.focused, 1u);
    EXPECT_EQ(in.stick[0][0], 0.0f);
    EXPECT_EQ(in.stick[0][1], 0.0f);
    EXPECT_EQ(in.stick[1][0], -1.0f);
    EXPECT_EQ(in.trigger[1], 0.0f);
    EXPECT_EQ(in.buttons[0], 0b0001u);
    // An unfocused injection zeroes the values and keeps the active flags.
    r.focused = 0;
    ASSERT_EQ(psx_openxr_input_override(&r), 1);
    in = read();
    EXPECT_EQ(in.stick[1][0], 0.0f);
    EXPECT_EQ(in.active[1], 1u);
    EXPECT_EQ(in.buttons[0], 0u);
    EXPECT_EQ(in.buttons_active[0], 0b0001u);
    // Refusals leave the override as it was.
    struct Refusal {
        const char* what;
        void (*edit)(PsxOpenXrInput&);
    } refusals[] = {
        {"buttons 16", [](PsxOpenXrInput& x) { x.buttons[1] = 16; }},
        {"buttons_active 16", [](PsxOpenXrInput& x) { x.buttons_active[0] = 16; }},
        {"stick 1.01", [](PsxOpenXrInput& x) { x.stick[0][1] = 1.01f; }},
        {"trigger NaN", [](PsxOpenXrInput& x) { x.trigger[0] = NAN; }},
        {"squeeze 1.1", [](PsxOpenXrInput& x) { x.squeeze[1] = 1.1f; }},
        {"focused 2", [](PsxOpenXrInput& x) { x.focused = 2; }},
        {"active 2", [](PsxOpenXrInput& x) { x.active[0] = 2; }},
        {"size 95", [](PsxOpenXrInput& x) { x.size = 95; }},
    };
    for (const Refusal& f : refusals) {
        // The base record is unfocused by now, so its values would be zeroed on reading;
        // out-of-range ones are refused all the same.
        PsxOpenXrInput bad = r;
        f.edit(bad);
        EXPECT_EQ(psx_openxr_input_override(&bad), 0) << f.what;
    }
    // Still synthetic after eight refusals: a bad record neither replaces nor removes the override
    // in force.
    EXPECT_EQ(read().synthetic, 1u);
    ASSERT_EQ(psx_openxr_input_override(nullptr), 1);
    EXPECT_EQ(read().synthetic, 0u);
}

TEST_F(XrInput, HandPosesSampledWithTheFrame) {
    const float q[4] = {0, 0, 0, 1}, p[3] = {0.2f, 1.2f, -0.3f};
    // The pose index is twice the first argument plus the second: (1, 1) fills pose[3], (0, 0)
    // pose[0], (0, 1) pose[1] and (1, 0) pose[2]. 0xF sets the valid and tracked bits of both
    // orientation and position.
    xrstub_set_hand(1, 1, 1, 0xF, q, p);
    xrstub_set_hand(0, 0, 1, XR_SPACE_LOCATION_ORIENTATION_VALID_BIT, q, p);  // orientation only
    const float bad_q[4] = {0, 0, 0, 0.5f};  // squared length 0.25
    xrstub_set_hand(0, 1, 1, 0xF, bad_q, p);
    xrstub_set_hand(1, 0, 0, 0xF, q, p);  // inactive
    // begin takes the sample, so the poses can be read while the frame is still open and carry its
    // predicted time.
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    const PsxOpenXrHands h = hands();
    EXPECT_EQ(h.focused, 1u);
    EXPECT_EQ(h.origin_valid, 1u);
    EXPECT_EQ(h.predicted_time, stats().predicted_time);
    EXPECT_NEAR(h.origin_position_m[1], 1.6f, 1e-6);
    EXPECT_EQ(h.pose[3].flags, 0xFu);
    EXPECT_FLOAT_EQ(h.pose[3].position_m[0], 0.2f);
    // A pose with only its orientation valid keeps its flag, but both position and orientation are
    // published as zeros.
    EXPECT_EQ(h.pose[0].flags, 1u);
    EXPECT_EQ(h.pose[0].position_m[1], 0.0f);
    EXPECT_EQ(h.pose[0].orientation_xyzw[3], 0.0f);
    // The squared length 0.25 is below the limit of 0.5, so the pose loses its flags although the
    // runtime marked it fully valid.
    EXPECT_EQ(h.pose[1].flags, 0u);  // rejected
    EXPECT_EQ(h.pose[2].active, 0u);
    EXPECT_EQ(h.pose[2].flags, 0u);
    psx_openxr_end(1, copy_ok);
}

TEST_F(XrInput, HandAges) {
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    psx_openxr_end(1, copy_ok);
    xr_test::g_now_ms += 50;
    EXPECT_EQ(static_cast<u32>(hands().age_ms), 50u);
    // The clock now stands 50 ms before the sample. The age must become unknown and not a huge
    // wrapped number.
    xr_test::g_now_ms -= 100;  // a clock behind the sample
    EXPECT_EQ(static_cast<u32>(hands().age_ms), 0xFFFFFFFFu);
    // Back at the sample's own time, where its age would be 0, so the unknown age below can only
    // come from the recentre.
    xr_test::g_now_ms += 50;
    psx_openxr_recenter();  // no sample any more
    EXPECT_EQ(static_cast<u32>(hands().age_ms), 0xFFFFFFFFu);
}

TEST_F(XrInput, HandsOverride) {
    PsxOpenXrHands r{};
    r.size = 240;
    r.focused = 1;
    r.origin_valid = 1;
    r.origin_orientation_xyzw[3] = 1;
    r.age_ms = 7;
    // Flags 3 mean that orientation and position are both valid.
    r.pose[0] = {1, 3, {0.1f, 0.2f, 0.3f}, {0, 0, 0, 1}};
    r.pose[3] = {0, 3, {0.1f, 0.2f, 0.3f}, {0, 0, 0, 1}};  // inactive: zeroed
    const u64 seq = hands().sequence;
    ASSERT_EQ(psx_openxr_hands_override(&r), 1);
    PsxOpenXrHands h = hands();
    EXPECT_EQ(h.synthetic, 1u);
    EXPECT_GT(h.sequence, seq);
    // An injected age is returned as given and not computed from the clock.
    EXPECT_EQ(h.age_ms, 7u);
    EXPECT_FLOAT_EQ(h.pose[0].position_m[2], 0.3f);
    EXPECT_EQ(h.pose[3].flags, 0u);
    struct Refusal {
        const char* what;
        void (*edit)(PsxOpenXrHands&);
    } refusals[] = {
        {"origin squared length 0.4", [](PsxOpenXrHands& x) { x.origin_orientation_xyzw[3] = std::sqrt(0.4f); }},
        {"origin 101 m", [](PsxOpenXrHands& x) { x.origin_position_m[0] = 101; }},
        {"flags 16", [](PsxOpenXrHands& x) { x.pose[1].flags = 16; }},
        {"pose NaN", [](PsxOpenXrHands& x) { x.pose[2].position_m[0] = NAN; }},
        {"valid pose of length 0", [](PsxOpenXrHands& x) { x.pose[0].orientation_xyzw[3] = 0; }},
        {"origin_valid 2", [](PsxOpenXrHands& x) { x.origin_valid = 2; }},
        {"size 239", [](PsxOpenXrHands& x) { x.size = 239; }},
    };
    for (const Refusal& f : refusals) {
        PsxOpenXrHands bad = r;
        f.edit(bad);
        EXPECT_EQ(psx_openxr_hands_override(&bad), 0) << f.what;
    }
    EXPECT_EQ(hands().synthetic, 1u);
    // Unfocused: every pose zeroed.
    r.focused = 0;
    ASSERT_EQ(psx_openxr_hands_override(&r), 1);
    // Unlike the controller override, which keeps its active flags when unfocused, this one clears
    // them too.
    EXPECT_EQ(hands().pose[0].active, 0u);
    ASSERT_EQ(psx_openxr_hands_override(nullptr), 1);
    h = hands();
    EXPECT_EQ(h.synthetic, 0u);
    EXPECT_EQ(static_cast<u32>(h.age_ms), 0xFFFFFFFFu);
}

TEST_F(XrInput, RecenterCapturesANewOrigin) {
    const float q[4] = {0, 0, 0, 1};
    // The eyes are 0.064 m apart around x = 1.0, and their midpoint is what the new origin must
    // become.
    const float p0[3] = {0.968f, 1.7f, 0}, p1[3] = {1.032f, 1.7f, 0};
    xrstub_set_view(0, q, p0);
    xrstub_set_view(1, q, p1);
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    EXPECT_NEAR(hands().origin_position_m[0], 0.0f, 1e-6);  // the old origin holds
    psx_openxr_end(1, copy_ok);
    psx_openxr_recenter();
    // The recentre drops the origin at once; the next begin captures another from that frame's
    // head pose.
    EXPECT_EQ(hands().origin_valid, 0u);
    ASSERT_EQ(psx_openxr_begin(64, 48, 1000.0), 1);
    const PsxOpenXrHands h = hands();
    EXPECT_EQ(h.origin_valid, 1u);
    EXPECT_NEAR(h.origin_position_m[0], 1.0f, 1e-6);
    EXPECT_NEAR(h.origin_position_m[1], 1.7f, 1e-6);
    psx_openxr_end(1, copy_ok);
}

TEST(XrPoseNumbers, Bounds) {
    // The position limit applies to each axis and includes 100: (100, -100, 0) passes although it
    // lies about 141 m from the centre.
    struct Case {
        double q[4], p[3];
        int expect;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}, 1},
        {{0, 0, 0, 0.7}, {0, 0, 0}, 0},  // 0.49
        {{0, 0, 0, 1.2}, {0, 0, 0}, 1},  // 1.44
        {{0, 0, 0, 1.3}, {0, 0, 0}, 0},  // 1.69
        {{0, 0, 0, 1}, {100, -100, 0}, 1},
        {{0, 0, 0, 1}, {0, 100.5, 0}, 0},
        {{NAN, 0, 0, 1}, {0, 0, 0}, 0},
        {{0, 0, 0, 1}, {INFINITY, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_openxr_internal::valid_pose_numbers(c.q, c.p), c.expect);
}

TEST(XrPoseBob, OffsetAndPitch) {
    // An offset of 10.5 m and a pitch of 91 degrees are refused, and a refused call must not arm
    // anything, which the first bob below confirms.
    EXPECT_EQ(psx_openxr_pose_override(10.5, 0, 0), 0);
    EXPECT_EQ(psx_openxr_pose_pitch_override(91), 0);
    double q[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}}, p[2][3] = {{0, 0, 0}, {1, 1, 1}};
    psx_openxr_pose_bob(q, p);  // not armed: nothing
    EXPECT_EQ(p[1][0], 1.0);
    ASSERT_EQ(psx_openxr_pose_override(0, 0.1, 0), 1);
    ASSERT_EQ(psx_openxr_pose_pitch_override(90), 1);
    // Both arrays are changed in place. The offset is added to the position, 1 + 0.1 = 1.1, and a
    // pitch of 90 degrees becomes a turn about x with half angle 45 degrees, so x and w are both
    // about 0.7071.
    psx_openxr_pose_bob(q, p);
    EXPECT_DOUBLE_EQ(p[1][1], 1.1);
    EXPECT_NEAR(q[0][0], std::sin(M_PI / 4), 1e-12);
    EXPECT_NEAR(q[0][3], std::cos(M_PI / 4), 1e-12);
    psx_openxr_pose_clear();
    psx_openxr_pose_bob(q, p);
    // Still 1.1 and not 1.2, since a cleared override adds nothing.
    EXPECT_DOUBLE_EQ(p[1][1], 1.1);
}

}  // namespace
