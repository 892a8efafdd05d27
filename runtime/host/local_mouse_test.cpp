// The local mouse engine over event sequences with a clock of the test's, and the SDL layer's
// refusals and consumption.
#include "runtime/host/local_mouse.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/keybinds.h"
#include "runtime/host/test/host_test_util.h"

namespace {

constexpr u64 k_ms = 1000000ull;

// Static throughout, because the policy's callbacks are plain function pointers without a context.
// The state outlives each test, so SetUp has to restore it.
struct Record {
    static inline std::vector<PSXModMouseEvent> events;
    static inline u32 gate_answer = 1;
    static inline PSXModMouseSample sample_out{16, 1, 200, 50};
    static inline bool capture_ok = true;
    static inline std::vector<bool> captures;
    static inline std::vector<u32> suppressed;
    static inline std::vector<std::string> notices;
    static u32 gate(u32) { return gate_answer; }
    static void event(const PSXModMouseEvent* e) { events.push_back(*e); }
    static void sample(u64, PSXModMouseSample* s) {
        EXPECT_EQ(s->struct_size, 16u);
        EXPECT_EQ(s->right_x, 128u);
        *s = sample_out;
    }
    static bool capture(void*, bool on) {
        captures.push_back(on);
        // Only turning capture on can be made to fail; the engine's release always succeeds here.
        return on ? capture_ok : true;
    }
    static void suppress(void*, u32 c) { suppressed.push_back(c); }
    static void notice(void*, const char* t) { notices.push_back(t); }
    // Kinds sent since the last call.
    static std::vector<u32> kinds() {
        std::vector<u32> k;
        for (const auto& e : events) k.push_back(e.kind);
        events.clear();
        return k;
    }
};

PSXModMousePolicy policy(u32 hold_mode = 1) {
    // 32 is the record's size, which install checks exactly. Hold mode 1 is the right button, 2 is
    // left Alt.
    return PSXModMousePolicy{32, hold_mode, Record::gate, Record::event, Record::sample};
}

// Ready as far as the host goes; whether the engine is ready then depends on gate_answer.
psx::LocalMouseHost ready_host() {
    psx::LocalMouseHost h;
    h.live = h.focused = h.pad_valid = h.pad_analog = true;
    return h;
}

class MouseEngine : public ::testing::Test {
protected:
    void SetUp() override {
        Record::events.clear();
        Record::captures.clear();
        Record::suppressed.clear();
        Record::notices.clear();
        Record::gate_answer = 1;
        Record::capture_ok = true;
        Record::sample_out = PSXModMouseSample{16, 1, 200, 50};
        m.set_host(psx::LocalMouseHostOps{nullptr, Record::capture, Record::suppress, Record::notice});
    }
    // Leaves the engine ready and not captured, with the epoch still at 0 and the cancel from
    // install discarded.
    void start(u32 hold_mode = 1) {
        const PSXModMousePolicy p = policy(hold_mode);
        ASSERT_TRUE(m.install(&p));
        m.update(now, host);
        Record::kinds();
    }
    void tick(u64 ms) {
        now += ms * k_ms;
        m.update(now, host);
    }
    // The age is how long before now the event was stamped. An age of 0 passes even right after a
    // reset, when the epoch equals now.
    bool press(u64 age_ms = 5) { return m.control(now - age_ms * k_ms, now, psx::k_mouse_left, true, false); }
    bool release(u64 age_ms = 5) { return m.control(now - age_ms * k_ms, now, psx::k_mouse_left, false, false); }

    psx::LocalMousePolicy m;
    psx::LocalMouseHost host = ready_host();
    u64 now = 10000 * k_ms;
};

TEST_F(MouseEngine, InstallRefusals) {
    PSXModMousePolicy p = policy();
    EXPECT_FALSE(m.install(nullptr));
    // One byte short of the expected size.
    p.struct_size = 31;
    EXPECT_FALSE(m.install(&p));
    p = policy(3);
    EXPECT_FALSE(m.install(&p));
    p = policy();
    p.sample = nullptr;
    EXPECT_FALSE(m.install(&p));
    p = policy();
    EXPECT_TRUE(m.install(&p));
    EXPECT_EQ(Record::kinds(), std::vector<u32>{k_mouse_event_cancel}) << "the cancel goes to the new policy";
    EXPECT_FALSE(m.install(&p)) << "one at a time";
    EXPECT_FALSE(m.persistent_capture(2));
    m.clear();
    EXPECT_FALSE(m.installed());
    EXPECT_FALSE(m.persistent_capture(1)) << "no policy";
}

TEST_F(MouseEngine, StalePressIsRefusedAFreshOneCaptures) {
    start();
    // 300 ms is over the 250 ms limit, so the press is refused and the reset moves the epoch to
    // 10000 ms.
    EXPECT_FALSE(press(300));
    EXPECT_FALSE(m.captured());
    // Not consumed, since the press it belongs to was never the capture's.
    EXPECT_FALSE(release(1));
    // A press from before the epoch of that reset is stale too.
    tick(10);
    // Stamped 10005 ms, past the epoch at 10000. Without the tick it would be 9995 and refused.
    EXPECT_TRUE(press(5));
    EXPECT_TRUE(m.captured());
    EXPECT_EQ(Record::suppressed, std::vector<u32>{psx::k_mouse_left});
    const auto k = Record::kinds();
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(k.back(), 1u);
    // Without persistent capture the release ends it; the release was the capture's, so it is
    // consumed.
    EXPECT_TRUE(release(1));
    EXPECT_FALSE(m.captured());
    EXPECT_EQ(Record::captures.back(), false);
}

TEST_F(MouseEngine, PersistentCaptureSurvivesTheReleaseEscapeEndsIt) {
    start();
    ASSERT_TRUE(m.persistent_capture(1));
    // Setting the mode has reset the engine and put the epoch at now; time must pass before a
    // press 5 ms old is valid.
    tick(10);
    ASSERT_TRUE(press());
    EXPECT_TRUE(release(1));
    EXPECT_TRUE(m.captured());
    tick(10);
    EXPECT_TRUE(m.control(now, now, psx::k_mouse_escape, true, false)) << "the game never sees it";
    EXPECT_FALSE(m.captured());
    EXPECT_EQ(Record::suppressed.back(), psx::k_mouse_escape);
    EXPECT_FALSE(m.control(now, now, psx::k_mouse_escape, true, false)) << "not captured: the game's";
}

TEST_F(MouseEngine, MotionAndWheelBounds) {
    start();
    tick(10);
    ASSERT_TRUE(press());
    Record::kinds();
    m.motion(now - k_ms, now, 3.0, -2.0);
    m.motion(now, now, 0.0, 0.0);  // valid, nothing to send
    // Kind 2 is motion. Only the first call sends one, but the second still moves the last event
    // to now.
    EXPECT_EQ(Record::kinds(), std::vector<u32>{2});
    EXPECT_FALSE(m.wheel(now, now, 0, 2000000.0)) << "too large: ignored";
    EXPECT_TRUE(m.captured());
    EXPECT_FALSE(m.wheel(now, now, 0, 0));
    EXPECT_TRUE(m.wheel(now, now, 0, -1.0));
    // Kind 5 is the wheel; the two refused calls before it sent nothing.
    EXPECT_EQ(Record::kinds(), std::vector<u32>{5});
    // Out of order: released.
    m.motion(now - 2 * k_ms, now, 1.0, 0.0);
    EXPECT_FALSE(m.captured());
    tick(1);
    // The engine still counts the button as down after the reset and would ignore the next press
    // without this release.
    m.control(0, now, psx::k_mouse_left, false, false);
    ASSERT_TRUE(press(0));
    // Twice the motion limit of 1e9. Where an oversized wheel step was ignored, this ends the
    // capture.
    m.motion(now, now, 2000000000.0, 0.0);
    EXPECT_FALSE(m.captured());
    tick(1);
    m.control(0, now, psx::k_mouse_left, false, false);
    ASSERT_TRUE(press(0));
    m.motion(now, now, NAN, 0.0);
    EXPECT_FALSE(m.captured());
}

TEST_F(MouseEngine, ReadinessLossReleasesTheCapture) {
    struct Change {
        const char* what;
        void (*apply)(psx::LocalMouseHost&);
    } const changes[] = {
        {"right stick", [](psx::LocalMouseHost& h) { h.right_deflected = true; }},
        {"focus", [](psx::LocalMouseHost& h) { h.focused = false; }},
        {"digital pad", [](psx::LocalMouseHost& h) { h.pad_analog = false; }},
        {"start", [](psx::LocalMouseHost& h) { h.start_pressed = true; }},
        {"not live", [](psx::LocalMouseHost& h) { h.live = false; }},
    };
    start();
    for (const Change& c : changes) {
        host = ready_host();
        tick(10);
        // The previous round's press was never released; this clears it so that the button can
        // capture again.
        m.control(0, now, psx::k_mouse_left, false, false);
        ASSERT_TRUE(press(0)) << c.what;
        c.apply(host);
        tick(10);
        EXPECT_FALSE(m.captured()) << c.what;
    }
    // The gate refusing does the same; a gap of more than 250 ms between updates too.
    host = ready_host();
    tick(10);
    m.control(0, now, psx::k_mouse_left, false, false);
    ASSERT_TRUE(press(0));
    // One millisecond over the limit; a gap of exactly 250 ms would keep the capture.
    tick(251);
    EXPECT_FALSE(m.captured());
}

TEST_F(MouseEngine, AcrossTransitionsSuspendsInsteadOfReleasing) {
    start();
    ASSERT_TRUE(m.persistent_capture(1));
    ASSERT_TRUE(m.capture_across_transitions(1));
    tick(10);
    ASSERT_TRUE(press(0));
    // Refuses through the gate alone, so the basic conditions still hold and the engine suspends.
    Record::gate_answer = 0;
    tick(10);
    EXPECT_TRUE(m.captured());
    EXPECT_TRUE(m.suspended());
    Record::gate_answer = 1;
    tick(10);
    EXPECT_FALSE(m.suspended());
    EXPECT_TRUE(m.captured());
    // Every condition holds here, so the gap alone suspends. The update after it would resume.
    tick(300);  // a pause: suspended, capture kept
    EXPECT_TRUE(m.captured());
    EXPECT_TRUE(m.suspended());
    // A deflected stick breaks a basic condition, which ends the capture even in this mode.
    host.right_deflected = true;
    tick(10);
    EXPECT_FALSE(m.captured());
}

TEST_F(MouseEngine, HoldBoundToPlayerOneShowsTheNoticeOnceAndSendsNoHold) {
    start(2);
    host.hold_bound = true;
    tick(10);
    // The second update under the same binding must not add a notice.
    tick(10);
    EXPECT_EQ(Record::notices, std::vector<std::string>{"Mouse hold disabled: control is bound to P1"});
    ASSERT_TRUE(press(0));
    EXPECT_FALSE(m.control(now, now, psx::k_mouse_left_alt, true, false));
    m.control(now, now, psx::k_mouse_left_alt, false, false);
    // Kind 3 is a hold press. The capture itself still works while the hold is bound.
    for (u32 k : Record::kinds()) EXPECT_NE(k, 3u);
    // Unbound, the hold works; binding it while held ends the hold.
    host.hold_bound = false;
    // This update clears the notice flag, which is why binding the control again shows a second
    // notice.
    tick(1);
    EXPECT_FALSE(m.control(now, now, psx::k_mouse_left_alt, true, false));
    EXPECT_EQ(Record::kinds().back(), 3u);
    host.hold_bound = true;
    tick(1);
    // Kind 4 is the hold's release, sent by the update although the control is still down.
    EXPECT_EQ(Record::kinds().back(), 4u);
    EXPECT_EQ(Record::notices.size(), 2u) << "shown again after the condition ended";
}

TEST_F(MouseEngine, SampleAndCaptureFailure) {
    start();
    u8 rx = 0x80, ry = 0x80;
    m.sample(now, &rx, &ry);
    EXPECT_EQ(rx, 0x80) << "not captured";
    tick(10);
    ASSERT_TRUE(press(0));
    m.sample(now, &rx, &ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 50);
    // Only active is out of range: 2, where 0 and 1 are allowed. The size is right.
    Record::sample_out = PSXModMouseSample{16, 2, 0, 0};
    m.sample(now, &rx, &ry);
    EXPECT_FALSE(m.captured()) << "ill-formed record";

    Record::capture_ok = false;
    tick(10);
    m.control(0, now, psx::k_mouse_left, false, false);
    // True means the press was consumed, not that the capture worked.
    EXPECT_TRUE(press(0));
    EXPECT_FALSE(m.captured());
    // The release belongs to the failed press, so it resets the engine and a second attempt can
    // follow.
    m.control(0, now, psx::k_mouse_left, false, false);
    tick(1);
    EXPECT_TRUE(press(0));
    // Two failed attempts, one notice.
    EXPECT_EQ(Record::notices, std::vector<std::string>{"Mouse capture failed; native controls remain active"});
}

TEST(MouseSdl, PolicyRefusalsAndSuppressedEventsWithoutAPolicy) {
    // The SDL layer's engine is shared by the whole process, so an earlier test's policy has to go
    // first.
    psx_local_mouse_clear();
    const auto out = host_test::captured([] { EXPECT_EQ(psx_mod_set_local_mouse_policy(nullptr), 0); });
    EXPECT_EQ(out.err,
              "halcyne: local mouse policy rejected (null/invalid, struct_size 0 expected 32, or one is already "
              "registered)\n");
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 0);
    EXPECT_EQ(psx_local_mouse_installed(), 0);

    // Without a policy, a suppressed binding's event is consumed until its release.
    psx_keybinds_suppress_control(1, 513);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(psx_local_mouse_event(&e));
    e.type = SDL_MOUSEBUTTONUP;
    // Consumed as well, and it lifts the suppression; the same event sent again is then the
    // game's.
    EXPECT_TRUE(psx_local_mouse_event(&e));
    EXPECT_FALSE(psx_local_mouse_event(&e));
    // Motion has no binding code, so without a policy it is passed on.
    e.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(psx_local_mouse_event(&e));

    const PSXModMousePolicy p = policy();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&p), 1);
    EXPECT_EQ(psx_local_mouse_installed(), 1);
    EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 1);
    // The flag takes 0 or 1 only, even with a policy installed.
    EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(5), 0);
    // Run under capture to keep the rejection message out of the test's output.
    host_test::captured([&] { EXPECT_EQ(psx_mod_set_local_mouse_policy(&p), 0); });
    // Leaves no policy behind for tests that run later in the process.
    psx_local_mouse_clear();
    EXPECT_EQ(psx_local_mouse_installed(), 0);
}

}  // namespace
