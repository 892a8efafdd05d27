/*
 * Checks the launcher model's sources, pad modes, captures, map-all walk, skip confirmation and
 * texts. The tests build their models through input_ops_model, drive them by the public calls and
 * read the fields back, so no model passes from one test to another. Within a test the order
 * counts, because later checks build on sources, captures and bindings left by earlier ones. Pad
 * names, guids and codes are passed as plain values, so no gamepad has to be attached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "launcher/launcher_model.h"

namespace {

std::unique_ptr<LauncherModel> input_ops_model() {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    m->player_count = 2;
    // -1 matches no valid action, so mask codes stay off until a test picks an action.
    m->assist_pad_capture = -1;
    m->settings.pad_mode[0] = m->settings.pad_mode[1] = 1;
    return m;
}

// True when an ended capture has left no flag or step behind. target and slot aren't checked,
// because cancelling keeps their last values.
bool input_ops_idle(const LauncherCaptureState& c) {
    return !c.active && !c.pad && !c.map_all && !c.map_all_pad && !c.assist && !c.hotkey && !c.camera &&
           c.map_all_step == 0;
}

TEST(LauncherInputOps, SourcesAndLabels) {
    auto m = input_ops_model();
    // Player 9 is clamped to 7, pad index 3 is stored as slot 4, and the null name becomes the
    // placeholder.
    launcher_model_set_source(m.get(), 9, 2, 3, nullptr, nullptr);
    EXPECT_EQ(m->settings.input_source[7], 2);
    EXPECT_EQ(m->settings.gamepad_slot[7], 4);
    EXPECT_EQ(m->gamepad_id[7], 3);
    EXPECT_STREQ(m->gamepad_name[7], "Gamepad");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "Gamepad");
    // A placeholder name together with a guid makes the label show the guid.
    launcher_model_set_source(m.get(), 7, 2, 0, "Gamepad", "03000000abcd");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "03000000abcd");
    launcher_model_set_source(m.get(), 7, 5, 1, "Pad", "guid");  // capped to 2, fields cleared
    EXPECT_EQ(m->settings.input_source[7], 2);
    EXPECT_STREQ(m->settings.gamepad_guid[7], "");
    EXPECT_EQ(m->settings.gamepad_slot[7], 0);
    // Overlong texts must be cut to fit: 80 characters to 63 and 50 to 39.
    launcher_model_set_source(m.get(), 0, 2, 1, std::string(80, 'n').c_str(), std::string(50, 'g').c_str());
    EXPECT_EQ(std::strlen(m->gamepad_name[0]), 63u);
    EXPECT_EQ(std::strlen(m->settings.gamepad_guid[0]), 39u);
    // A negative kind clears the source, whatever index and texts come with it.
    launcher_model_set_source(m.get(), 0, -1, 1, "x", "y");
    EXPECT_EQ(m->settings.input_source[0], 0);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "None");

    m->offers_mouse = true;
    // A gamepad is set first so that the switch to the mouse has pad fields to clear.
    launcher_model_set_source(m.get(), 0, 2, 1, "Pad", "guid");
    launcher_model_set_mouse_source(m.get(), 1);
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_STREQ(m->settings.gamepad_guid[0], "");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Keyboard + Mouse");
    // The mouse is still enabled here, yet player 1's label must not mention it.
    m->settings.input_source[1] = 1;
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Keyboard");

    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 2);
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 0);
    m->settings.input_source[1] = -1;
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 0) << "(source + 1) mod 3";
    // An out-of-range source wraps as well: (7 + 1) % 3 = 2.
    m->settings.input_source[1] = 7;
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 1), 2);

    launcher_model_set_mouse_sensitivity(m.get(), 0.001f);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.01f);
    launcher_model_set_mouse_sensitivity(m.get(), 2.0f);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
    // Since the gyroscope isn't offered, 9.0 is neither stored nor clamped to 4.0.
    launcher_model_set_gyro_sensitivity(m.get(), 9.0f);  // not offered
    EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 0.0f);
    launcher_model_set_mouse_bind(m.get(), 2, -7);
    EXPECT_EQ(m->settings.mouse_binds[2], -1);
    // A step of 250 stops at the upper bound of 100, and -1 below is lifted to 0.
    launcher_model_deadzone_delta(m.get(), 3, 250);
    EXPECT_EQ(m->settings.deadzone[3], 100);
    launcher_model_set_deadzone(m.get(), 3, -1);
    EXPECT_EQ(m->settings.deadzone[3], 0);
}

TEST(LauncherInputOps, PadModes) {
    // The PlayStation lists its one "Auto" mode: sources never change it, only its id is taken.
    auto m = input_ops_model();
    // Both flags are needed: without them the pad mode calls return early and the mode would stay
    // the same for the wrong reason.
    m->offers_pad_mode = m->analog_allowed = true;
    launcher_model_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.pad_mode[0], 1);
    // Player 5 is clamped to 1, and mode 2 isn't in the list, so that player keeps mode 1.
    launcher_model_set_pad_mode(m.get(), 5, 2);
    EXPECT_EQ(m->settings.pad_mode[1], 1);
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 24);

    // A console without a mode list: keyboard means digital.
    m->profile = &kSystemProfileSnes;
    launcher_model_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.pad_mode[0], 2);
    // Player 0 is on the keyboard, so the request for mode 1 is ignored.
    launcher_model_set_pad_mode(m.get(), 0, 1);
    EXPECT_EQ(m->settings.pad_mode[0], 2);
    launcher_model_set_source(m.get(), 1, 2, 0, nullptr, "g");
    EXPECT_EQ(m->settings.pad_mode[1], 1);
    // -3 takes the branch for negative modes and gives 1, while 9 below is clamped to 2.
    launcher_model_set_pad_mode(m.get(), 1, -3);
    EXPECT_EQ(m->settings.pad_mode[1], 1);
    launcher_model_set_pad_mode(m.get(), 1, 9);
    EXPECT_EQ(m->settings.pad_mode[1], 2);
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
    // With no profile at all the count falls back to 12.
    m->profile = nullptr;
    EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
}

TEST(LauncherInputOps, CaptureAndStore) {
    auto m = input_ops_model();
    // This profile allows 24 buttons, so 24 is the first number refused and 23 the last accepted.
    launcher_model_begin_capture(m.get(), 24);
    EXPECT_FALSE(m->capture.active);
    // A hotkey capture is opened first to show that the button capture ends it.
    launcher_model_begin_hk_capture(m.get(), 3);
    launcher_model_begin_capture(m.get(), 23);
    EXPECT_TRUE(m->capture.active);
    EXPECT_EQ(m->capture.target, 23);
    EXPECT_STREQ(kPsxPadButtons[m->capture.target].name, "R-Stick Right");
    EXPECT_TRUE(m->capture.accept_mouse);
    EXPECT_FALSE(m->capture.hotkey);

    // Stores go to the player in config_player, so the checks below read row 1 of the binds.
    m->config_player = 1;
    launcher_model_set_captured_key(m.get(), 44);
    EXPECT_EQ(m->settings.key_binds[1][23], 44);
    launcher_model_set_captured_pad(m.get(), 7);  // a key capture takes no gamepad code
    EXPECT_EQ(m->settings.pad_binds[1][23], 0);
    launcher_model_begin_pad_capture(m.get(), 99);  // out of range: the capture turns to the gamepad
    EXPECT_TRUE(m->capture.pad);
    launcher_model_set_captured_key(m.get(), 55);
    EXPECT_EQ(m->settings.key_binds[1][23], 44);
    launcher_model_set_captured_pad(m.get(), 7);
    EXPECT_EQ(m->settings.pad_binds[1][23], 7);
    launcher_model_cancel_capture(m.get());
    EXPECT_TRUE(input_ops_idle(m->capture));
    // With no capture running, the same out-of-range call has nothing to turn to the gamepad.
    launcher_model_begin_pad_capture(m.get(), 99);
    EXPECT_FALSE(m->capture.pad);

    launcher_model_begin_capture_slot(m.get(), 2, 1);
    EXPECT_EQ(m->capture.slot, 1);
    launcher_model_begin_capture_slot(m.get(), 2, 7);
    EXPECT_EQ(m->capture.slot, 0);
    launcher_model_begin_camera_capture(m.get(), 11);
    EXPECT_TRUE(m->capture.camera);
    EXPECT_FALSE(m->capture.active);
    // Control 12 is refused, so the index keeps the 11 from the call before.
    launcher_model_begin_camera_capture(m.get(), 12);
    EXPECT_EQ(m->capture.camera_index, 11);

    m->assist_count = 3;
    // Action 1 becomes the one with mask codes, which the table of cases below relies on.
    m->assist_pad_capture = 1;
    // With three actions the valid numbers are 0 to 2, so 3 is refused.
    launcher_model_begin_assist_capture(m.get(), 3, false);
    EXPECT_FALSE(m->capture.assist);
    launcher_model_begin_assist_capture(m.get(), 2, true);
    EXPECT_FALSE(m->capture.camera) << "an assist capture is a key or gamepad capture: the camera one ends";
    launcher_model_set_captured_pad(m.get(), 1004);
    EXPECT_EQ(m->settings.assist_pad_binds[2], 1004);
    // Target 2 is a valid button number too, so the 0 shows that the assist code didn't reach the
    // player's binds.
    EXPECT_EQ(m->settings.pad_binds[1][2], 0);

    // Action 1 gets mask codes and action 0 plain ones. Button 30 is the last with a mask code, 31
    // has only the plain code 32, and -1 and 32 lie outside the range and give 0.
    struct Case {
        int action, button, code;
    } cases[] = {{1, 3, 1008}, {0, 3, 4},   {1, 32, 0}, {1, 31, 0},
                 {0, 31, 32},  {0, 32, 0},  {1, 30, 1000 + (1 << 30)}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), c.action, c.button), c.code)
            << c.action << " " << c.button;
    // Without a model no action can match, so the plain code 3 + 1 comes back.
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(nullptr, 1, 3), 4);

    m->assist_defaults.keys[0] = 9;
    m->settings.assist_keys[0] = 1;
    launcher_model_reset_assist_bindings(m.get());
    EXPECT_EQ(m->settings.assist_keys[0], 9);
    // Both flags must be set, or the player reset below would leave the bindings alone.
    m->bindings_per_game = m->has_defaults = true;
    m->defaults.key_binds[1][0] = 77;
    launcher_model_reset_player_bindings(m.get(), 1);
    EXPECT_EQ(m->settings.key_binds[1][0], 77);
}

TEST(LauncherInputOps, MapAllWalksThePlayStationOrder) {
    // Keyboard, gamepad without a guid and gamepad with one: the walk uses gamepad codes in the
    // last case alone.
    struct Case {
        int source;
        const char* guid;
        bool pad;
    } cases[] = {{1, "", false}, {2, "", false}, {2, "03000000feed", true}};
    for (const Case& c : cases) {
        auto m = input_ops_model();
        m->config_player = 2;
        m->settings.input_source[2] = c.source;
        std::strcpy(m->settings.gamepad_guid[2], c.guid);
        launcher_model_begin_map_all(m.get());
        std::vector<int> visited;
        // The stored code is 100 + step, so a bind's value tells when its button came up: 123
        // means step 23 and 108 means step 8.
        for (int step = 0; step < 24; ++step) {
            ASSERT_TRUE(m->capture.active);
            EXPECT_EQ(m->capture.pad, c.pad);
            visited.push_back(m->capture.target);
            if (c.pad)
                launcher_model_set_captured_pad(m.get(), 100 + step);
            else
                launcher_model_set_captured_key(m.get(), 100 + step);
            // The store has to come before the advance, which moves target to the next button. The
            // 24th advance ends the walk.
            launcher_model_map_all_advance(m.get());
        }
        EXPECT_EQ(visited, std::vector<int>(kPsxGamepadBindOrder, kPsxGamepadBindOrder + 24));
        EXPECT_TRUE(input_ops_idle(m->capture)) << c.source << " " << c.guid;
        const auto& binds = c.pad ? m->settings.pad_binds[2] : m->settings.key_binds[2];
        EXPECT_EQ(binds[13], 123);  // R3 last
        EXPECT_EQ(binds[6], 108);   // Cross ninth
    }
    auto m = input_ops_model();
    // Map-all depends on the profile id, so for another console the call must leave the capture
    // untouched.
    m->profile = &kSystemProfileSnes;
    launcher_model_begin_map_all(m.get());
    EXPECT_FALSE(m->capture.map_all);
}

TEST(LauncherInputOps, SkipToggleNamesAndRelayTexts) {
    auto m = input_ops_model();
    launcher_model_request_skip_toggle(m.get());
    EXPECT_TRUE(m->skip_confirm_open);
    launcher_model_skip_confirm(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 1);
    EXPECT_FALSE(m->skip_confirm_open);
    // With the option on, a request switches it off directly and opens no confirmation.
    launcher_model_request_skip_toggle(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_FALSE(m->skip_confirm_open);
    launcher_model_request_skip_toggle(m.get());
    launcher_model_skip_cancel(m.get());
    EXPECT_FALSE(m->skip_confirm_open);
    EXPECT_EQ(m->settings.skip_launcher, 0);

    EXPECT_STREQ(launcher_button_name(11), "Select");
    // Numbers just outside a name table must give "?" instead of reading past its end.
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_hotkey_name(19), "Quick load");
    EXPECT_STREQ(launcher_hotkey_name(-1), "?");
    EXPECT_STREQ(launcher_view_name(5), "Assist Tools");
    EXPECT_STREQ(launcher_view_name(8), "?");

    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
    // The flag must not turn an unknown code into a text.
    EXPECT_EQ(launcher_model_relay_error_text("other", 1), nullptr);
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    // Compares the two wordings with each other, so the check holds when either is rephrased, as
    // long as they differ.
    EXPECT_NE(std::strcmp(launcher_model_relay_error_text("relay_unavailable", 1),
                          launcher_model_relay_error_text("relay_unavailable", 0)),
              0);
}

}  // namespace
