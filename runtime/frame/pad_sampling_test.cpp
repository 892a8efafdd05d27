// Pad sampling: which inputs make each port's sample, the overrides, plugin policies and mode
// overrides, the save-state guard, the per-device capture and the plugin calls on the local pad.
#include <SDL.h>
#include <gtest/gtest.h>

#include "mod_system/plugin/pad_ext.h"
#include "runtime/bus/cycles.h"
#include "runtime/common/run_mode.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"
#include "runtime/common/env.h"
#include "runtime/savestate/start_trace.h"
#include "runtime/session/pause_loops.h"

namespace {

using input_test::SdlInput;
using input_test::TestKeys;
using input_test::VirtualPad;

std::vector<PSXModControllerPolicyQuery> s_queries;
u32 s_answer = 1;
u32 policy(const PSXModControllerPolicyQuery* q) {
    s_queries.push_back(*q);
    return s_answer;
}

class PadSampling : public SdlInput {
protected:
    void SetUp() override {
        SdlInput::SetUp();
        sio_init();
        s_queries.clear();
        s_answer = 1;
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    }
    PsxPadSample view(u32 port, int* result = nullptr, int neutral = 0, int report = 0) {
        PsxPadSample pad{};
        const int r = capture_pad_slot_view(port, &pad, neutral, report);
        if (result) *result = r;
        return pad;
    }
};

TEST_F(PadSampling, WhichInputsMakeTheSample) {
    VirtualPad vp("Virtual Pad");
    g_controller_mode_locked = 1;
    set_player_device(0, "auto", 2);
    set_player_device(1, "none", 1);
    host_test::captured([] { refresh_player_devices(); });

    // Player 2 has no device: no pad, even with its keys held; the port is left alone.
    TestKeys::hold(SDL_SCANCODE_X);
    int r = -1;
    view(1, &r);
    EXPECT_EQ(r, 0);
    sio_set_pad_state_slot(1, 0x1234);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x1234);

    // A key bound to cross presses it for player 1 on a gamepad.
    PsxPadSample p = view(0, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.buttons, 0xBFFF);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    EXPECT_EQ(p.valid, 1);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
    TestKeys::clear();

    // A digital pad reads the left stick as the d-pad and reports centred sticks.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    p = view(0);
    EXPECT_EQ(p.buttons, 0xFF7F);
    EXPECT_EQ(p.stick[0], 0x80);
    // ...unless asked for the sticks (the plugin host's view), which also reads analog.
    p = view(0, nullptr, 0, 1);
    EXPECT_EQ(p.buttons, 0xFFFF);
    EXPECT_EQ(p.stick[0], 0);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    // Forced neutral keeps the type.
    p = view(0, &r, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.buttons, 0xFFFF);
    EXPECT_EQ(p.stick[0], 0x80);

    // A claimed button is hidden from player 1 only.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    vp.button(SDL_CONTROLLER_BUTTON_A, true);
    g_p1_claimed_buttons = 1u << SDL_CONTROLLER_BUTTON_A;
    EXPECT_EQ(view(0).buttons, 0xFFFF);
    VirtualPad second("Virtual Pad 2", 0x4444);
    set_player_device(1, "auto", 2);
    host_test::captured([] { refresh_player_devices(); });
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(view(1).buttons, 0xBFFF);
}

// The start-bisect trace names the offline sampler's path for port 0's sample.
TEST_F(PadSampling, StartBisectTraceNamesTheOfflinePath) {
    set_player_device(0, "keyboard", 2);
    set_player_device(1, "none", 1);
    host_test::captured([] { refresh_player_devices(); });
    ::setenv("PSX_START_BISECT", "1", 1);
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    const std::string err = host_test::captured([] { sample_pad_into_sio(-1); }).err;
    ::unsetenv("PSX_START_BISECT");
    psx_env_reset_for_tests();
    psx_start_trace_reset_for_tests();
    EXPECT_NE(err.find("mode=offline path=offline "), std::string::npos) << err;
    EXPECT_EQ(host_test::count_of(err, "start-bisect n="), 1) << err;
}

TEST_F(PadSampling, LiveModeFollowsTheGamesPadMode) {
    VirtualPad vp("Virtual Pad");
    set_player_device(0, "auto", 2);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_EQ(live_pad_mode(0), 1);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    PsxPadSample p = view(0);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    EXPECT_EQ(p.buttons, 0xFFBF) << "digital: the stick presses down";
    // The game (or the Analog button) switched the pad to analog.
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    p = view(0);
    EXPECT_EQ(p.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(p.buttons, 0xFFFF);
    EXPECT_EQ(p.stick[1], 255);
    sample_pad_into_sio(-1);
    u8 s[4];
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[1], 255);

    // Live mode ends with a plugin's override, a policy or a locked controller mode.
    EXPECT_EQ(psx_mod_set_controller_mode_override(0, 1), 1);
    EXPECT_EQ(live_pad_mode(0), 0);
    g_mod_controller_mode_override[0] = -1;
    g_controller_mode_locked = 1;
    EXPECT_EQ(live_pad_mode(0), 0);
}

TEST_F(PadSampling, OverrideWordsDrivePortsOneAndTwo) {
    set_player_device(0, "keyboard", 1);
    // Up and down both pressed: Y is 255 in analog mode.
    apply_input_override_to_sio(0xFFFF & ~0x0010 & ~0x0040 & ~0x0080);
    u8 s[4];
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 255);
    EXPECT_EQ(s[2], 0x80);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFF2F);
    // Digital: centred sticks.
    g_players[0].pad_mode = 2;
    sample_pad_into_sio(0xFFEF);
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[1], 0x80);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFEF);

    // Port 2: connected as a digital pad while driven, released once.
    ASSERT_EQ(sio_get_pad_connected(1), 0);
    apply_input_override_port2(0xBFFF);
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xBFFF);
    apply_input_override_port2(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
    sio_set_pad_state_slot(1, 0x7FFF);
    apply_input_override_port2(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x7FFF) << "not driven any more: left alone";
}

TEST_F(PadSampling, PresentationPolicyAndModeOverride) {
    set_player_device(0, "keyboard", 1);
    g_controller_mode_locked = 1;
    const auto rejected = host_test::captured([] {
        EXPECT_EQ(psx_mod_set_controller_presentation_policy(2, policy, 1, 1), 0);
        EXPECT_EQ(psx_mod_set_controller_presentation_policy(0, nullptr, 1, 1), 0);
        EXPECT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 3, 1), 0);
        EXPECT_EQ(psx_mod_set_controller_mode_override(0, 0), 0);
        EXPECT_EQ(psx_mod_set_controller_mode_override(5, 1), 0);
    });
    EXPECT_EQ(host_test::count_of(rejected.err, "halcyne: mod rejected controller-presentation policy (player "), 3);
    EXPECT_NE(rejected.err.find("(player 0, initial mode 3)\n"), std::string::npos);
    EXPECT_NE(rejected.err.find("halcyne: mod rejected controller-mode override (player 5, mode 1)\n"),
              std::string::npos);

    ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 2, 7), 1);
    EXPECT_EQ(g_mod_controller_policy[0].config_capable, 1);
    // The profile takes the policy's initial mode and flag.
    EXPECT_EQ(assert_sio_pad_profile(0, 0), 2);

    TestKeys::hold(SDL_SCANCODE_UP);
    s_answer = 1;
    PsxPadSample p = view(0);
    ASSERT_EQ(s_queries.size(), 1u);
    const PSXModControllerPolicyQuery& q = s_queries[0];
    EXPECT_EQ(q.struct_size, 48u);
    EXPECT_EQ(q.player, 1u);
    EXPECT_EQ(q.port, 0u);
    EXPECT_EQ(q.mode, 1u);
    EXPECT_EQ(q.mode_again, 1u);
    EXPECT_EQ(q.dpad_active, 1u);
    EXPECT_EQ(q.buttons, 0xFFEFu);
    EXPECT_EQ(q.ly, 0u) << "the keyboard's stick binding";
    EXPECT_EQ(p.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(p.stick[1], 0);

    s_answer = 2;
    p = view(0);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    EXPECT_EQ(p.stick[1], 0x80);

    // An invalid answer keeps the mode and is reported for every query.
    s_answer = 3;
    const auto bad = host_test::captured([&] {
        for (int i = 0; i < 3; ++i) p = view(0);
        s_answer = 9;
        p = view(0);
    });
    EXPECT_EQ(bad.err,
              "halcyne: mod controller policy returned invalid mode 3 (player 1)\n"
              "halcyne: mod controller policy returned invalid mode 3 (player 1)\n"
              "halcyne: mod controller policy returned invalid mode 3 (player 1)\n"
              "halcyne: mod controller policy returned invalid mode 9 (player 1)\n");
    EXPECT_EQ(p.type, PAD_TYPE_ANALOG) << "the given mode (analog) stands";

    // The override word asks the policy too, with the d-pad from the word.
    s_queries.clear();
    s_answer = 2;
    apply_input_override_to_sio(0xFFBF);
    ASSERT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(s_queries[0].dpad_active, 1u);
    EXPECT_EQ(s_queries[0].lx, 0x80u);
    u8 s[4];
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[1], 0x80) << "digital by the policy's answer";
}

TEST_F(PadSampling, TheMergeReadsEachPadOncePerFrame) {
    // A digital keyboard pad under a presentation policy: the merge's local capture and the pad
    // transform's host frame come from one read, so the policy is asked once.
    set_player_device(0, "keyboard", 2);
    ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 2, 1), 1);
    s_answer = 2;
    TestKeys::hold(SDL_SCANCODE_X);
    s_queries.clear();
    PsxPadSample pad{};
    ASSERT_EQ(pad_ext_resolve(&k_pad_ext_host_ops, 0, &pad), 1);
    EXPECT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(pad.buttons, 0xBFFF);
    EXPECT_EQ(pad.type, PAD_TYPE_DIGITAL);
    // A host frame asked for on its own reads the pad afresh.
    s_queries.clear();
    u16 buttons = 0;
    u8 sticks[4] = {};
    ASSERT_EQ(k_pad_ext_host_ops.host_pad(nullptr, 0, &buttons, sticks), 1);
    EXPECT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(buttons, 0xBFFF);
    g_mod_controller_policy[0] = {nullptr, 1, 0};
}

TEST_F(PadSampling, SaveStateGuardNeutralisesThePad) {
    set_player_device(0, "keyboard", 2);
    TestKeys::hold(SDL_SCANCODE_X);
    PsxPadSample pad{};
    ASSERT_EQ(pad_ext_resolve(&k_pad_ext_host_ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xBFFF);
    const u64 now = SDL_GetTicks64();
    g_savestate_input_guard_min_until = now + 60000;
    g_savestate_input_guard_max_until = now + 120000;
    ASSERT_EQ(pad_ext_resolve(&k_pad_ext_host_ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.valid, 1);
    // Past the later deadline the guard is off and forgotten.
    g_savestate_input_guard_min_until = 1;
    g_savestate_input_guard_max_until = SDL_GetTicks64();
    EXPECT_EQ(pad_ext_guard_active(nullptr, 0), 0);
    EXPECT_EQ(g_savestate_input_guard_max_until, 0u);
    ASSERT_EQ(pad_ext_resolve(&k_pad_ext_host_ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xBFFF);
}

// The local mouse may act only while none of its reasons to stand still holds.
TEST_F(PadSampling, LocalMouseIsLiveOnlyWithoutAnyReasonAgainst) {
    g_headless = 0;
    savestate_menu_open = 0;
    g_psx_render_pass_active = 0;
    ASSERT_EQ(local_mouse_live(-1), 1);
    EXPECT_EQ(local_mouse_live(0), 0) << "an input override";
    struct {
        const char* why;
        int* flag;
    } const cases[] = {{"headless", &g_headless}, {"save-state menu", &savestate_menu_open}};
    for (const auto& c : cases) {
        *c.flag = 1;
        EXPECT_EQ(local_mouse_live(-1), 0) << c.why;
        *c.flag = 0;
    }
    g_psx_render_pass_active = 1;
    EXPECT_EQ(local_mouse_live(-1), 0) << "a render pass";
    g_psx_render_pass_active = 0;
    const u64 now = SDL_GetTicks64();
    g_savestate_input_guard_min_until = now + 60000;
    g_savestate_input_guard_max_until = now + 120000;
    EXPECT_EQ(local_mouse_live(-1), 0) << "the save-state input guard";
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    EXPECT_EQ(local_mouse_live(-1), 1);
}

TEST_F(PadSampling, PerDeviceCaptureAndHostOperations) {
    VirtualPad vp("Virtual Pad");
    set_player_device(0, "auto", 1);
    set_player_device(1, "keyboard", 2);
    host_test::captured([] { refresh_player_devices(); });
    TestKeys::hold(SDL_SCANCODE_X);
    vp.button(SDL_CONTROLLER_BUTTON_B, true);
    vp.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    PsxPadSample p{};
    ASSERT_EQ(capture_pad_slot_exclusive(0, &p, 0), 1);
    EXPECT_EQ(p.buttons, 0xDFFF) << "no keyboard merge for a gamepad player";
    EXPECT_EQ(p.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(p.stick[2], 255);
    ASSERT_EQ(capture_pad_slot_exclusive(1, &p, 1), 1);
    EXPECT_EQ(p.buttons, 0xBFFF);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    EXPECT_EQ(capture_pad_slot_exclusive(0, nullptr, 0), 0);
    set_player_device(1, "none", 2);
    p.valid = 9;
    EXPECT_EQ(capture_pad_slot_exclusive(1, &p, 1), 0);
    EXPECT_EQ(p.valid, 0);
    EXPECT_EQ(p.buttons, 0xFFFF);

    // Host extras: the triggers as bytes.
    vp.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384);
    vp.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    u32 flags = 0;
    u8 l2 = 0, r2 = 0;
    k_pad_ext_host_ops.host_extras(nullptr, 0, &flags, &l2, &r2);
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(l2, 128);
    EXPECT_EQ(r2, 255);
    k_pad_ext_host_ops.host_extras(nullptr, 1, &flags, &l2, &r2);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(l2, 0);

    // Host pad view: buttons and sticks of the local capture, sticks always reported.
    u16 buttons = 0;
    u8 sticks[4] = {};
    ASSERT_EQ(k_pad_ext_host_ops.host_pad(nullptr, 0, &buttons, sticks), 1);
    EXPECT_EQ(buttons, 0x9CFF) << "cross from the keyboard; circle, L2 and R2 from the gamepad";
    EXPECT_EQ(sticks[2], 255);
    EXPECT_EQ(k_pad_ext_host_ops.host_pad(nullptr, 1, &buttons, sticks), 0);

    // Releasing a plugin source asserts the profile and leaves a neutral pad of its mode.
    p = PsxPadSample{};
    g_controller_mode_locked = 1;
    EXPECT_EQ(k_pad_ext_host_ops.source_release(nullptr, 0, &p), 1);
    EXPECT_EQ(p.type, PAD_TYPE_ANALOG);
    EXPECT_EQ(p.valid, 1);
    EXPECT_EQ(p.buttons, 0xFFFF);

    // The plugin call on the local sticks.
    u8 out[4];
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, out), 1);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(1, out), 0) << "player 2 has no device now";
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(2, out), 0);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, nullptr), 0);
}

TEST_F(PadSampling, PluginSourceResolve) {
    set_player_device(0, "keyboard", 1);
    g_controller_mode_locked = 1;
    PSXModControllerState st{28, 0xBFFF, 10, 20, 30, 40, 0};
    PsxPadSample p{};
    p.buttons = 0xBFFF;
    // A source that is present but not connected disconnects the port and passes its state.
    k_pad_ext_host_ops.source_resolve(nullptr, 0, &st, 0, &p);
    EXPECT_EQ(p.valid, 0);
    EXPECT_EQ(p.stick[0], 10);
    EXPECT_EQ(p.type, PAD_TYPE_DIGITAL);
    EXPECT_EQ(sio_get_pad_connected(0), 0);
}

TEST_F(PadSampling, DigitalPadReaderSeesShortPressesOnce) {
    set_player_device(0, "keyboard", 2);
    g_controller_mode_locked = 1;
    g_offline_pad_count = 1;
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_EQ(sio_get_pad_analog(0), PAD_TYPE_DIGITAL);
    PsxModDigitalPadReader st{};
    st.struct_size = 152;
    u32 word = 0;
    EXPECT_EQ(psx_mod_read_digital_pad(0, nullptr, 0xFFFF, &word), 0);
    EXPECT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, nullptr), 0);

    auto frame = [&](u16 press_then, u16 end_with) {
        ++s_frame_count;
        sio_set_pad_state_slot(0, press_then);
        sio_set_pad_state_slot(0, end_with);
    };
    frame(0xFFFF, 0xFFFF);
    EXPECT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 0) << "the first call starts the history";
    EXPECT_EQ(st.valid, 1u);

    // Cross pressed and released within one frame: reported pressed for exactly one frame.
    frame(0xBFFF, 0xFFFF);
    ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
    EXPECT_EQ(word, 0xBFFFu);
    ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
    EXPECT_EQ(word, 0xBFFFu) << "a second call in the same frame gives the same word";
    frame(0xFFFF, 0xFFFF);
    ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
    EXPECT_EQ(word, 0xFFFFu);

    // Held across frames: pressed all the while, without a released frame in between.
    for (int i = 0; i < 3; ++i) {
        frame(0xBFFF, 0xBFFF);
        ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
        EXPECT_EQ(word, 0xBFFFu) << i;
    }
    frame(0xFFFF, 0xFFFF);
    ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
    EXPECT_EQ(word, 0xFFFFu);

    // Two taps within one frame: two presses, a released frame between them.
    ++s_frame_count;
    for (int i = 0; i < 2; ++i) {
        sio_set_pad_state_slot(0, 0xBFFF);
        sio_set_pad_state_slot(0, 0xFFFF);
    }
    std::vector<u32> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 1);
        seen.push_back(word);
        ++s_frame_count;
    }
    EXPECT_EQ(seen, (std::vector<u32>{0xBFFF, 0xFFFF, 0xBFFF, 0xFFFF}));

    // A frame gap starts over.
    s_frame_count += 5;
    EXPECT_EQ(psx_mod_read_digital_pad(0, &st, 0x1234, &word), 0);
    EXPECT_EQ(st.last_word, 0x1234u);

    // Not readable with two ports sampled: the state is cleared.
    g_offline_pad_count = 2;
    EXPECT_EQ(psx_mod_read_digital_pad(0, &st, 0xFFFF, &word), 0);
    EXPECT_EQ(st.valid, 0u);
    EXPECT_EQ(st.struct_size, 152u);
}

}  // namespace
