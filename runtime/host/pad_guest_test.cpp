// A guest program polls pad 1 through the serial port while the host samples a virtual gamepad
// and the keyboard into it.
#include <SDL.h>
#include <gtest/gtest.h>

#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/pad_ext.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/pad_guest_test_util.h"

namespace {

using input_test::TestKeys;
using input_test::VirtualPad;
using pad_guest::PadGuest;
using Bytes = std::vector<u8>;

class PadGuestTest : public PadGuest {};

TEST_F(PadGuestTest, GuestSeesGamepadButtonsBoundKeysAndAnalogSticks) {
    VirtualPad vp("Virtual Pad");
    set_player_device(0, "auto", 2);  // the player asked for digital
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_NE(g_players[0].gamepad, nullptr);
    ASSERT_EQ(live_pad_mode(0), 1);

    // Nothing held: a digital pad (the live DualShock's power-on mode) with all buttons up.
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));

    // Cross on the gamepad, circle bound to S on the keyboard, start on the gamepad.
    vp.button(SDL_CONTROLLER_BUTTON_A, true);
    vp.button(SDL_CONTROLLER_BUTTON_START, true);
    TestKeys::hold(SDL_SCANCODE_S);
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xF7, 0x9F}));

    // The host's Analog button switches the live pad at the next exchange, and back.
    toggle_live_pad_mode(0);
    EXPECT_EQ(exchange_one(pad_guest::poll())[1], 0x73);
    toggle_live_pad_mode(0);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital)[1], 0x41);

    // The game switches the pad to analog and locks it; the host now reports the sticks although
    // the player's setting is digital.
    vp.button(SDL_CONTROLLER_BUTTON_A, false);
    vp.button(SDL_CONTROLLER_BUTTON_START, false);
    TestKeys::clear();
    const auto cfg = exchange({pad_guest::k_config_enter_digital, pad_guest::k_set_analog_locked,
                               pad_guest::k_config_exit});
    EXPECT_EQ(cfg[0][1], 0x41);
    EXPECT_EQ(cfg[1][1], 0xF3) << "in configuration mode";
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    vp.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    vp.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::poll()), (Bytes{0xFF, 0x73, 0x5A, 0xEF, 0xFF, 0x80, 0x00, 0xFF, 0x80}));
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG) << "the sample did not change the game's mode";

    // The host's Analog button is refused while the game holds the lock.
    toggle_live_pad_mode(0);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG);
}

TEST_F(PadGuestTest, LockedAnalogSettingPresentsAnalogAtOnce) {
    VirtualPad vp("Virtual Pad");
    g_controller_mode_locked = 1;
    set_player_device(0, "auto", 1);
    set_player_device(1, "keyboard", 2);
    host_test::captured([] { refresh_player_devices(); });
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    TestKeys::hold(SDL_SCANCODE_Z);  // square, for both keyboard maps
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::poll()), (Bytes{0xFF, 0x73, 0x5A, 0xFF, 0x7F, 0x80, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x7FFF) << "player 2 on the keyboard";
    EXPECT_EQ(sio_get_pad_analog(1), PAD_TYPE_DIGITAL);
}

TEST_F(PadGuestTest, DeveloperInputDrivesPortOneWithoutADevice) {
    host_test::Env env;
    env.set("PSX_DEV_INPUT", "1");
    VirtualPad vp("Virtual Pad");
    set_player_device(0, "none", 2);
    g_controller_mode_locked = 1;
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].gamepad, nullptr);
    vp.button(SDL_CONTROLLER_BUTTON_B, true);
    TestKeys::hold(SDL_SCANCODE_A);  // triangle
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xCF}));
}

// A plugin's controller source pressing cross while the keyboard presses circle: the guest reads
// both through the port.
TEST_F(PadGuestTest, PluginSourceAndKeyboardPressTogether) {
    set_player_device(0, "keyboard", 2);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_EQ(psx_mod_set_controller_source(0, [](PSXModControllerState* st) {
                  st->buttons = 0xFFFFu & ~(1u << 14);  // cross
                  st->analog = 0;
                  return 1;
              }),
              1);
    TestKeys::hold(SDL_SCANCODE_S);  // circle
    mod_controller_source_begin_frame();
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0x9F}));

    // The source goes: one released frame with nothing pressed by it, then the keyboard alone.
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    mod_controller_source_begin_frame();
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
    mod_controller_source_begin_frame();
    sample_pad_into_sio(-1);
    EXPECT_EQ(exchange_one(pad_guest::k_poll_digital), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xDF}));
    TestKeys::clear();
}

}  // namespace
