// Player slots on SDL virtual gamepads: which gamepad each slot binds, the profile it asserts
// on the serial port, wheels, and gamepads coming and going.
#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/devices/sio.h"
#include "runtime/frame/event_drain.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace {

using input_test::SdlInput;
using input_test::VirtualPad;

// Reads the GUID by list position, the same way open_gamepad fills the slot's text, so the two can
// be compared directly.
std::string guid_of(const VirtualPad& vp) {
    char buf[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(vp.index()), buf, sizeof buf);
    return buf;
}

// The last case has 43 characters; the slot's 40-byte field keeps 39 of them and the terminator.
TEST(PlayerDevice, DeviceTexts) {
    struct Case {
        const char* text;
        i32 kind;
        const char* guid;
    } cases[] = {
        {"", 0, ""},
        {"  None ", 0, ""},
        {nullptr, 0, ""},
        {"KEYBOARD", 1, ""},
        {"auto", 2, ""},
        {" Gamepad", 2, ""},
        {"controller", 2, ""},
        {" 0300ABcd ", 2, "0300ABcd"},
        {"0123456789012345678901234567890123456789xyz", 2, "012345678901234567890123456789012345678"},
    };
    for (const Case& c : cases) {
        // A stale GUID is planted before each case so that the empty results prove it was cleared,
        // not merely never set.
        std::snprintf(g_players[1].guid, sizeof g_players[1].guid, "old");
        set_player_device(1, c.text, 2);
        EXPECT_EQ(g_players[1].device_kind, c.kind) << (c.text ? c.text : "(null)");
        EXPECT_STREQ(g_players[1].guid, c.guid) << (c.text ? c.text : "(null)");
        EXPECT_EQ(g_players[1].pad_mode, 2);
    }
    // The slots are global and this test has no fixture, so slot 1 is put back to no device by
    // hand.
    set_player_device(1, "none", 1);
    set_player_device(2, "keyboard", 1);  // no third slot: ignored
}

// The names follow the order of the token table, in mixed case and with extra words, to exercise
// the lower-casing and the substring search.
TEST(PlayerDevice, WheelNames) {
    const char* wheels[] = {"Racing Wheel",  "Logitech G29",   "G920 Driving",  "g923",      "Logitech G27",
                            "G25",           "Driving Force GT", "T150 RS",     "T300RS",    "T500 RS",
                            "T248",          "TX Racing Wheel", "Thrustmaster X", "Fanatec CSL", "MOZA R5"};
    for (const char* n : wheels) EXPECT_EQ(psx_controller_name_is_wheel(n), 1) << n;
    // "T15" is only the beginning of the token "t150"; a name must contain a whole token to count.
    for (const char* n : {"Xbox Controller", "PS4 Controller", "", "T15"}) EXPECT_EQ(psx_controller_name_is_wheel(n), 0) << n;
    EXPECT_EQ(psx_controller_name_is_wheel(nullptr), 0);
}

class PlayerSlots : public SdlInput {};

TEST_F(PlayerSlots, TwoGamepadsBindInListOrder) {
    // The choice depends on SDL's whole joystick list, so a real device ahead of the virtual ones
    // would change the expected bindings.
    if (foreign_joysticks(0)) GTEST_SKIP() << "joysticks other than the test's are attached";
    VirtualPad a("Virtual Pad A", 0x1111), b("Virtual Pad B", 0x2222);
    set_player_device(0, "auto", 1);
    set_player_device(1, "auto", 1);
    const auto out = host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].instance_id, a.host_id());
    // Slot 1 passes over A because slot 0 already has it open, and takes the next in the list.
    EXPECT_EQ(g_players[1].instance_id, b.host_id());
    EXPECT_EQ(g_players[0].preferred_instance_id, a.host_id());
    EXPECT_STREQ(g_players[0].guid, guid_of(a).c_str());
    EXPECT_STREQ(g_players[1].guid, guid_of(b).c_str());
    EXPECT_NE(out.out.find("halcyne runtime: opened controller for slot 1 (instance " +
                           std::to_string(a.host_id()) + "): Virtual Pad A\n"),
              std::string::npos);
    EXPECT_NE(out.out.find("for slot 2 (instance " + std::to_string(b.host_id()) + "): Virtual Pad B\n"),
              std::string::npos);
    // Both ports present a pad; in live mode it starts as a DualShock in digital mode.
    for (u32 port = 0; port < 2; ++port) {
        EXPECT_EQ(sio_get_pad_connected(port), 1);
        EXPECT_EQ(sio_get_pad_analog(port), PAD_TYPE_DIGITAL);
        EXPECT_EQ(sio_toggle_pad_mode(port), 1) << "the Analog button may switch it";
    }

    // A second refresh keeps both bindings and logs nothing.
    const auto again = host_test::captured([] { refresh_player_devices(); });
    // The "opened controller" line is printed only when a gamepad is opened, so empty output shows
    // that the bindings were kept.
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(g_players[1].instance_id, b.host_id());
}

TEST_F(PlayerSlots, PreferredInstanceWinsOverListOrder) {
    if (foreign_joysticks(0)) GTEST_SKIP() << "joysticks other than the test's are attached";
    VirtualPad a("Virtual Pad A", 0x1111), b("Virtual Pad B", 0x2222);
    set_player_device(0, "auto", 1);
    set_player_device(1, "auto", 1);
    // Set after set_player_device, which leaves the preference alone. The scan notes A as the
    // first free gamepad but B, the preferred instance, beats it.
    g_players[0].preferred_instance_id = b.host_id();
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].instance_id, b.host_id());
    EXPECT_EQ(g_players[1].instance_id, a.host_id());

    // The other player's preferred gamepad is left for it.
    input_test::reset_player(0);
    // Without the resets the refresh would keep the attached gamepads and never get to choose.
    input_test::reset_player(1);
    set_player_device(0, "auto", 1);
    set_player_device(1, "auto", 1);
    g_players[1].preferred_instance_id = a.host_id();
    host_test::captured([] { refresh_player_devices(); });
    // A is not open yet when slot 0 chooses; it is skipped solely because slot 1, also a gamepad
    // slot, prefers it.
    EXPECT_EQ(g_players[0].instance_id, b.host_id());
    EXPECT_EQ(g_players[1].instance_id, a.host_id());
}

TEST_F(PlayerSlots, GuidChoosesItsGamepadOrTheFirstFree) {
    if (foreign_joysticks(0)) GTEST_SKIP() << "joysticks other than the test's are attached";
    VirtualPad a("Virtual Pad A", 0x1111), b("Virtual Pad B", 0x2222);
    ASSERT_NE(guid_of(a), guid_of(b));
    // A comes first in the list, so binding B shows that a GUID match outranks list order.
    set_player_device(0, guid_of(b).c_str(), 1);
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].instance_id, b.host_id());

    input_test::reset_player(0);
    set_player_device(0, "03000000ffffffff0000000000000000", 1);
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].instance_id, a.host_id()) << "a GUID not connected takes the first free gamepad";
    // Opening overwrites the wanted GUID with the bound gamepad's. Had the absent one stayed, the
    // next refresh would see a mismatch and close the gamepad again.
    EXPECT_STREQ(g_players[0].guid, guid_of(a).c_str());
}

// SDL's instance 0 must appear as host id 1, since 0 means "no joystick" in the slots.
TEST_F(PlayerSlots, FirstSdlInstanceBinds) {
    VirtualPad a("Virtual Pad A");
    // SDL doesn't reuse instance ids, so this case can be checked only if no joystick was attached
    // earlier in the process.
    if (a.instance != 0) GTEST_SKIP() << "SDL instance 0 was handed out earlier in this process";
    set_player_device(0, "auto", 1);
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].instance_id, 1);
    EXPECT_NE(g_players[0].gamepad, nullptr);
    EXPECT_EQ(psx_sdl_joystick_id_for_index(a.index()), 1);
    // The count itself is one past the last position and must give 0.
    EXPECT_EQ(psx_sdl_joystick_id_for_index(SDL_NumJoysticks()), 0);
}

TEST_F(PlayerSlots, ProfilesOfKeyboardNoneAndLockedModes) {
    VirtualPad a("Virtual Pad A");
    // With the lock on, the port shows the type from the player's setting instead of starting
    // digital and switchable.
    g_controller_mode_locked = 1;
    set_player_device(0, "keyboard", 1);
    set_player_device(1, "auto", 2);
    host_test::captured([] { refresh_player_devices(); });
    // A gamepad is attached, but a keyboard slot must not open it; the port still has a pad
    // connected.
    EXPECT_EQ(g_players[0].gamepad, nullptr);
    EXPECT_EQ(sio_get_pad_connected(0), 1);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG) << "analog setting, mode locked";
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    EXPECT_EQ(sio_get_pad_analog(1), PAD_TYPE_DIGITAL);
    EXPECT_EQ(sio_toggle_pad_mode(1), 0) << "a digital pad is not configuration-capable";

    set_player_device(0, "none", 1);
    // The new setting reaches the port only through the refresh.
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(sio_get_pad_connected(0), 0);
}

// The wheel overrides the analog setting: the port shows a JogCon, and closing the slot clears the
// wheel mark so that the next gamepad isn't taken for one.
TEST_F(PlayerSlots, WheelPresentsAJogCon) {
    VirtualPad w("Logitech G29 Driving Force Racing Wheel");
    set_player_device(0, "auto", 1);
    const auto out = host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].wheel, 1);
    EXPECT_NE(out.out.find("halcyne runtime: steering wheel detected for slot 1; using JogCon SIO input\n"),
              std::string::npos);
    EXPECT_EQ(live_pad_mode(0), 0);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_JOGCON);
    close_player(0);
    EXPECT_EQ(g_players[0].wheel, 0);
    EXPECT_EQ(g_players[0].instance_id, -1);
}

TEST_F(PlayerSlots, GamepadsComingAndGoing) {
    if (foreign_joysticks(0)) GTEST_SKIP() << "joysticks other than the test's are attached";
    set_player_device(0, "auto", 1);
    // With nothing to bind, the slot keeps its gamepad kind and stays empty, ready for an arrival.
    host_test::captured([] { refresh_player_devices(); });
    EXPECT_EQ(g_players[0].gamepad, nullptr);

    // Arrival, through the event queue.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    VirtualPad a("Virtual Pad A", 0x1111);
    host_test::captured([] { drain_host_events(); });
    EXPECT_EQ(g_players[0].instance_id, a.host_id());

    // Removing a gamepad nobody uses changes nothing.
    auto b = std::make_unique<VirtualPad>("Virtual Pad B", 0x2222);
    // The id is copied first because the object is gone after the reset.
    const i32 b_sdl = b->instance;
    b.reset();
    SDL_GameController* before = g_players[0].gamepad;
    host_test::captured([&] { psx_host_gamepad_removed(b_sdl); });
    // The handler returns early for an id no slot holds, so the open handle is the same as before.
    EXPECT_EQ(g_players[0].gamepad, before);
    EXPECT_EQ(g_players[0].instance_id, a.host_id());

    // Removing the bound one closes it; the slot waits for the next gamepad.
    auto c = std::make_unique<VirtualPad>("Virtual Pad C", 0x3333);
    const i32 a_sdl = a.instance;
    a.detach();
    host_test::captured([&] { psx_host_gamepad_removed(a_sdl); });
    // C matches neither the preferred instance nor the GUID left over from A, so it binds as the
    // first free gamepad.
    EXPECT_EQ(g_players[0].instance_id, c->host_id());
}

}  // namespace
