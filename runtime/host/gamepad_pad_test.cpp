// A gamepad's state as the pad reports it: the stick curve, the button word through the map,
// remapped sticks, claimed buttons, developer input and held pads.
#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/devices/sio.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace {

using input_test::SdlInput;
using input_test::VirtualPad;

// The curve works on the stick's distance from the centre, so both axes are judged together. The
// expected bytes agree with 0x80 + 128 * (r - dz) / (32767 - dz), fraction dropped and capped at
// 255: 16384 with a deadzone of 3277 gives 13107 / 29490 * 128 = 56.9, hence 184. On the full
// diagonal each axis keeps 0.707 of 128, hence 218.
TEST(StickCurve, RadialDeadzoneAndRescale) {
    struct Case {
        int x, y;
        i32 dz, anti;
        u8 bx, by;
    } cases[] = {
        {0, 0, 3277, 0, 0x80, 0x80},            // centre
        {0, 0, 0, 0, 0x80, 0x80},               // centre without a deadzone (no division by 0)
        {3277, 0, 3277, 0, 0x80, 0x80},         // exactly on the deadzone radius
        {2317, 2317, 3277, 0, 0x80, 0x80},      // inside the radius diagonally (3276.7)
        {32767, 0, 3277, 0, 255, 0x80},         // full right
        {-32768, 0, 3277, 0, 0, 0x80},          // full left
        {0, -32768, 3277, 0, 0x80, 0},          // full up
        {0, 32767, 3277, 0, 0x80, 255},         // full down
        {32767, 32767, 3277, 0, 218, 218},      // diagonal beyond the circle: held on it
        {16384, 0, 0, 0, 192, 0x80},            // no deadzone: linear
        {16384, 0, 3277, 0, 184, 0x80},         // rescaled past the deadzone
        {3500, 0, 3277, 8000, 159, 0x80},       // anti-deadzone lifts the edge
        {32767, 0, 32767, 0, 0x80, 0x80},       // deadzone 32767 always centres
        {32767, 0, 40000, 0, 0x80, 0x80},
        {20000, 0, -5, 0, 206, 0x80},           // a negative deadzone counts as 0
        {20000, 0, 3277, -100, 200, 0x80},      // anti-deadzone clamped to 0
    };
    for (const Case& c : cases) {
        // Both bytes start at 1, a value no case expects, so an output left unwritten fails the
        // check.
        u8 x = 1, y = 1;
        const u8 ret = psx_stick_to_dualshock(c.x, c.y, c.dz, c.anti, &x, &y);
        EXPECT_EQ(x, c.bx) << c.x << "," << c.y << " dz " << c.dz;
        EXPECT_EQ(y, c.by) << c.x << "," << c.y << " dz " << c.dz;
        // The return value repeats the Y byte.
        EXPECT_EQ(ret, y);
    }
}

// The code for button n is 1000 + (1 << n), valid for n from 0 to 25: button 9 gives 1000 + 512.
// Indices on either side of that range give 0, which no valid button produces.
TEST(TitlePadDefault, SingleButtonCodes) {
    EXPECT_EQ(title_pad_default(0), 1001);
    EXPECT_EQ(title_pad_default(9), 1512);
    EXPECT_EQ(title_pad_default(25), 1000 + (1 << 25));
    EXPECT_EQ(title_pad_default(-1), 0);
    EXPECT_EQ(title_pad_default(26), 0);
}

class GamepadPad : public SdlInput {};

// The word is active low: a press clears its bit and an idle pad reads 0xFFFF. The arguments after
// the pad are analog mode (1) or digital (0), the trigger threshold (0 takes the default) and a
// mask of claimed buttons, one bit per SDL button number.
TEST_F(GamepadPad, ButtonWordThroughTheMap) {
    VirtualPad vp("Virtual Pad");
    SDL_GameController* pad = SDL_GameControllerOpen(vp.index());
    ASSERT_NE(pad, nullptr);
    // Without a gamepad the answer is -1, which no 16-bit word equals, so callers can tell a
    // missing pad from an idle one.
    EXPECT_EQ(controller_pad_buttons(controller_map, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFFFF);

    struct Press {
        SDL_GameControllerButton button;
        u16 bit;
    } presses[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x4000},          {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x8000},          {SDL_CONTROLLER_BUTTON_Y, 0x1000},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0001},       {SDL_CONTROLLER_BUTTON_START, 0x0008},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0002},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0004},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0400}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0800},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080},
    };
    // Each button is released before the next is pressed, so exactly one bit may be clear at a
    // time; A, for example, must give 0xBFFF.
    for (const Press& p : presses) {
        vp.button(p.button, true);
        EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFFFF & ~p.bit) << p.button;
        vp.button(p.button, false);
    }

    // Triggers press L2/R2 past the threshold (strictly); sticks press nothing in analog mode but
    // the d-pad in digital mode.
    vp.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3277);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFFFF);
    vp.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3300);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFEFF);
    // The trigger still stands at 3300, past the default threshold but below the explicit 4000, so
    // L2 reads as released.
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 4000, 0), 0xFFFF) << "an explicit threshold";
    // Each axis goes back to 0 before the next check, otherwise its bit would show up in the
    // following words.
    vp.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    // SDL's Y axes grow downwards, so -20000 is a push up and clears 0x0010 in digital mode.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFFFF);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 0, 0, 0), 0xFFEF) << "ls_up presses up digitally";
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    vp.axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 0, 0, 0), 0xFFFF) << "the right stick drives nothing";
    vp.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);

    // l2 on lefty+: never in analog mode, in digital mode L2 and the d-pad's down.
    apply_sources_to_map("l2", "lefty+");
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 20000);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 0), 0xFFFF);
    // One source may feed two entries: lefty+ now clears both the L2 bit and the down bit, giving
    // 0xFEBF.
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 0, 0, 0), 0xFFFF & ~0x0100 & ~0x0040);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);

    // A claimed button hides its sources.
    vp.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 1u << SDL_CONTROLLER_BUTTON_A), 0xFFFF);
    apply_sources_to_map("cross", "a, y");
    vp.button(SDL_CONTROLLER_BUTTON_Y, true);
    // With A claimed, Y alone still presses cross through the new list. Y also keeps its own
    // entry, so 0x1000 clears as well and the word is 0xAFFF.
    EXPECT_EQ(controller_pad_buttons(controller_map, pad, 1, 0, 1u << SDL_CONTROLLER_BUTTON_A), 0xBFFF & ~0x1000);
    SDL_GameControllerClose(pad);
}

// Follows one player's sticks from the default analog path to a remapped, digital left stick. The
// state carries over from step to step, so the order of the axis and button changes matters.
TEST_F(GamepadPad, SticksDefaultAnalogAndRemappedDigital) {
    VirtualPad vp("Virtual Pad");
    // The virtual pad is attached before the assignment and the refresh, so there is a gamepad to
    // bind. The assert ends the test if player 0 has none, as the later checks read through it.
    set_player_device(0, "auto", 1);
    refresh_player_devices();
    PlayerInput& pl = g_players[0];
    ASSERT_NE(pl.gamepad, nullptr);
    // The four bytes are left X, left Y, right X and right Y, with 0x80 as the centre.
    u8 s[4];
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(s[3], 0x80);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    vp.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[1], 0x80);
    EXPECT_EQ(s[2], 0x80);
    EXPECT_EQ(s[3], 0);
    // A deadzone of 32767 centres even a fully pushed stick, which shows that the player's value
    // is the one applied.
    pl.deadzone = 32767;  // the player's own deadzone
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 0x80);
    pl.deadzone = 0;  // below 1: the global one
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 255);

    // ls_up on dpup: the left stick goes digital, the other entries keep their sources.
    apply_sources_to_map("ls_up", "dpup");
    // A partial push tells the two modes apart: analog would give a byte between 0 and 0x80,
    // digital goes straight to 0.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 0) << "ls_left still reads leftx-, digitally";
    EXPECT_EQ(s[1], 0x80);
    vp.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad_sticks_for(&pl, s);
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(s[1], 0);
    // RIGHTY has stayed at -32768 since the first part, so the 0 here comes from the axis and not
    // from the d-pad.
    EXPECT_EQ(s[3], 0) << "the right stick stays analog";
    EXPECT_EQ(controller_mapped_dpad_active(&pl, pl.gamepad, 0), 1);
    vp.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(controller_mapped_dpad_active(&pl, pl.gamepad, 0), 0);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    EXPECT_EQ(controller_mapped_dpad_active(&pl, pl.gamepad, 0), 0) << "stick axes never count";
    EXPECT_EQ(controller_mapped_dpad_active(&pl, nullptr, 0), 0);

    // A player without a gamepad reads as centred sticks.
    PlayerInput none{};
    pad_sticks_for(&none, s);
    EXPECT_EQ(s[0], 0x80);
}

// Developer input merges all attached gamepads. Sticks are taken as left and right pairs, a later
// pad replacing an earlier one unless its pair is centred, while buttons pressed on different pads
// combine into one word.
TEST_F(GamepadPad, DeveloperInputReadsEveryGamepad) {
    VirtualPad a("Virtual Pad A", 0x1111), b("Virtual Pad B", 0x2222);
    a.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    b.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    b.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    u8 s[4] = {1, 2, 3, 4};
    dev_any_controller_sticks(s);
    EXPECT_EQ(s[0], 0) << "later gamepads win";
    EXPECT_EQ(s[1], 0x80);
    EXPECT_EQ(s[2], 0x80);
    EXPECT_EQ(s[3], 255);
    b.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    b.axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    // The 7s mark the right pair: both pads now have it centred, so the caller's bytes must
    // survive. The left pair comes from the first pad again, because the second no longer pushes
    // it.
    s[2] = s[3] = 7;
    dev_any_controller_sticks(s);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[2], 7) << "centred pairs replace nothing";
    a.button(SDL_CONTROLLER_BUTTON_A, true);
    b.button(SDL_CONTROLLER_BUTTON_START, true);
    // A is held on one pad and START on the other; both bits are clear in the single result,
    // 0xBFF7.
    EXPECT_EQ(dev_any_controller_buttons(1), 0xFFFF & ~0x4000 & ~0x0008);
    // The first pad's LEFTX is still at full right, which is what makes the left stick active.
    EXPECT_EQ(dev_any_controller_left_stick_active(), 1);
    EXPECT_EQ(dev_any_controller_dpad_active(), 0);
    b.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(dev_any_controller_dpad_active(), 1);

    host_test::Env env;
    // The variable is read again on each call, so a change takes effect at once. Case and
    // surrounding spaces are ignored, but other words and numbers, even 2, leave the input off.
    for (const char* on : {"1", " TRUE ", "yes", "On"}) {
        env.set("PSX_DEV_INPUT", on);
        EXPECT_EQ(dev_any_input_enabled(), 1) << on;
    }
    for (const char* off : {"0", "2", "", "enabled"}) {
        env.set("PSX_DEV_INPUT", off);
        EXPECT_EQ(dev_any_input_enabled(), 0) << off;
    }
    env.set("PSX_DEV_INPUT", nullptr);
    EXPECT_EQ(dev_any_input_enabled(), 0);
}

// The variable lists one hexadecimal button word per port, active low like the pad's own: bfff
// holds cross on the first port and fff7 holds START on the second.
TEST(EnvPadHolds, BothPortsHeld) {
    host_test::Env env;
    env.set("PSX_HOLD_PADS", "bfff,fff7");
    // The serial port is initialised before the holds are applied, so they land on slots that are
    // already set up.
    sio_init();
    const auto out = host_test::captured([] { env_pad_hold_apply(); });
    EXPECT_EQ(out.out, "halcyne: PSX_HOLD_PADS 2 port(s)\n");
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFF7);
    // Holding buttons on the second port also makes its pad count as connected.
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    // Every call holds them again; the line is printed once.
    sio_set_pad_state_slot(0, 0xFFFF);
    const auto again = host_test::captured([] { env_pad_hold_apply(); });
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
}

}  // namespace
