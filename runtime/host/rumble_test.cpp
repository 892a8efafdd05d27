// The rumble relay: a guest drives the pad's motors through the serial port; the relay carries
// them to a virtual gamepad (recording every call), and a JogCon's force to a stand-in haptic
// back end.
#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/host/player_devices.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/pad_guest_test_util.h"

namespace {

using input_test::VirtualPad;
using pad_guest::PadGuest;

struct Call {
    u16 low, high;
    u32 ms;
    bool operator==(const Call& o) const { return low == o.low && high == o.high && ms == o.ms; }
};
std::vector<Call> s_calls;
int s_call_result = 0;
int recording_call(SDL_GameController* pad, u16 low, u16 high, u32 ms) {
    s_calls.push_back({low, high, ms});
    if (s_call_result != 0) return SDL_SetError("no motors here");
    return SDL_GameControllerRumble(pad, low, high, ms);
}

// The stand-in haptic back end: what a wheel would have been asked to play.
struct Played {
    int plays = 0, stops = 0;
    PsxJogconFfb last{};
    u32 length = 0;
};
Played s_played[2];
PsxJogconHapticBackend stand_in_backend(PsxJogconHaptic* state) {
    void* ctx = &s_played[state == &g_players[0].jogcon ? 0 : 1];
    return {ctx,
            [](void* c, const PsxJogconFfb* f, u32 ms) {
                auto* p = static_cast<Played*>(c);
                ++p->plays;
                p->last = *f;
                p->length = ms;
            },
            [](void* c) { ++static_cast<Played*>(c)->stops; }};
}

class Rumble : public PadGuest {
protected:
    void SetUp() override {
        PadGuest::SetUp();
        s_calls.clear();
        s_call_result = 0;
        s_played[0] = s_played[1] = Played{};
        g_mod_rumble[0] = g_mod_rumble[1] = PsxModRumble{};
        psx_rumble_set_call(recording_call);
        psx_jogcon_set_backend_source(stand_in_backend);
    }
    void TearDown() override {
        host_test::captured([] { psx_jogcon_ffb_set_player_enabled(0); });
        g_jogcon_ffb_invert = 0;
        psx_rumble_set_call(nullptr);
        psx_jogcon_set_backend_source(nullptr);
        PadGuest::TearDown();
    }
    // Player 1 on a gamepad, its pad switched by the guest to analog with both motors mapped.
    void bind_dualshock() {
        set_player_device(0, "auto", 1);
        host_test::captured([] { refresh_player_devices(); });
        ASSERT_NE(g_players[0].gamepad, nullptr);
        exchange({pad_guest::k_config_enter_digital, pad_guest::k_set_analog_locked, pad_guest::k_rumble_map,
                  pad_guest::k_config_exit});
        ASSERT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG);
    }
    void relay(int frames = 1) {
        for (int i = 0; i < frames; ++i) update_controller_rumble();
    }
};

TEST_F(Rumble, GuestMotorsReachTheGamepadRenewedEveryFrame) {
    VirtualPad vp("Virtual Pad");
    bind_dualshock();
    relay();
    EXPECT_TRUE(s_calls.empty()) << "nothing to send yet";

    // Small motor on, large 128.
    exchange_one(pad_guest::poll(0x01, 0x80));
    relay();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], (Call{32896, 0xFFFF, 100}));
    ASSERT_EQ(vp.rumble.size(), 1u);
    EXPECT_EQ(vp.rumble[0], (std::pair<u16, u16>{32896, 0xFFFF}));
    // Renewed with the same values every frame.
    relay(3);
    EXPECT_EQ(s_calls.size(), 4u);
    EXPECT_EQ(s_calls.back(), (Call{32896, 0xFFFF, 100}));

    // Small alone.
    exchange_one(pad_guest::poll(0x01, 0x00));
    relay();
    EXPECT_EQ(s_calls.back(), (Call{0, 0xFFFF, 100}));
    EXPECT_EQ(vp.rumble.back(), (std::pair<u16, u16>{0, 0xFFFF}));

    // Both off: one stop, then nothing.
    exchange_one(pad_guest::poll(0x00, 0x00));
    const size_t before = s_calls.size();
    relay(4);
    ASSERT_EQ(s_calls.size(), before + 1);
    EXPECT_EQ(s_calls.back(), (Call{0, 0, 0}));
    EXPECT_EQ(vp.rumble.back(), (std::pair<u16, u16>{0, 0}));
}

TEST_F(Rumble, PluginRumbleForSevenRelays) {
    VirtualPad vp("Virtual Pad");
    bind_dualshock();
    exchange_one(pad_guest::poll(0x00, 50));
    relay();
    EXPECT_EQ(s_calls.back(), (Call{50 * 257, 0, 100}));
    EXPECT_EQ(psx_mod_set_host_rumble(0, 0, 200), 1);
    s_calls.clear();
    relay(8);
    ASSERT_EQ(s_calls.size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s_calls[i], (Call{200 * 257, 0, 100})) << i;
    EXPECT_EQ(s_calls[7], (Call{50 * 257, 0, 100}));

    // The small motor on, strength capped at 255; a third player does not exist.
    EXPECT_EQ(psx_mod_set_host_rumble(0, 1, 1000), 1);
    EXPECT_EQ(g_mod_rumble[0].large, 255);
    EXPECT_EQ(psx_mod_set_host_rumble(2, 1, 10), 0);
    relay();
    EXPECT_EQ(s_calls.back(), (Call{255 * 257, 0xFFFF, 100}));
}

TEST_F(Rumble, RejectedRumbleReportedOnce) {
    VirtualPad vp("Virtual Pad");
    bind_dualshock();
    exchange_one(pad_guest::poll(0x01, 0x00));
    s_call_result = -1;
    const auto out = host_test::captured([&] { relay(3); });
    EXPECT_EQ(out.err, "halcyne runtime: controller for slot 1 rejected rumble: no motors here\n");
    EXPECT_EQ(s_calls.size(), 3u) << "the relay keeps trying";

    // Closing the slot stops the motors it left running.
    s_call_result = 0;
    s_calls.clear();
    close_player(0);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], (Call{0, 0, 0}));
}

TEST_F(Rumble, TracedChangesWithoutAGamepad) {
    host_test::Env env;
    env.set("PSX_RUMBLE_TRACE", "1");
    set_player_device(1, "keyboard", 1);
    host_test::captured([] { refresh_player_devices(); });
    const auto first = host_test::captured([&] { relay(); });
    EXPECT_EQ(first.out,
              "halcyne rumble: slot=1 small=0 large=0 host=none\n"
              "halcyne rumble: slot=2 small=0 large=0 host=none\n");
    EXPECT_EQ(host_test::captured([&] { relay(); }).out, "") << "only changes are traced";
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(Rumble, JogConForceThroughTheHapticBackEnd) {
    VirtualPad wheel("Virtual Racing Wheel");
    set_player_device(0, "auto", 1);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_EQ(g_players[0].wheel, 1);
    ASSERT_EQ(sio_get_pad_analog(0), PAD_TYPE_JOGCON);
    // The guest maps the JogCon's motor and asks for command 2 at strength 15.
    exchange({pad_guest::k_config_enter, pad_guest::k_rumble_map, pad_guest::k_config_exit});
    exchange_one(pad_guest::poll(0x2F));
    u8 cmd = 0, strength = 0;
    sio_get_pad_jogcon_motor(0, &cmd, &strength);
    ASSERT_EQ(cmd, 2);
    ASSERT_EQ(strength, 15);

    relay();
    EXPECT_EQ(s_played[0].plays, 0) << "force feedback is off by default";
    EXPECT_EQ(host_test::captured([] { psx_jogcon_ffb_set_player_enabled(1); }).out,
              "halcyne: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n");
    relay();
    EXPECT_EQ(g_players[0].jogcon.open_tried, 1) << "one attempt at the wheel's haptic device";
    EXPECT_EQ(s_played[0].plays, 1);
    EXPECT_EQ(s_played[0].last.constant, 32767);
    EXPECT_EQ(s_played[0].last.spring, 0);
    EXPECT_EQ(s_played[0].length, 120u);
    g_jogcon_ffb_invert = 1;
    relay();
    EXPECT_EQ(s_played[0].last.constant, -32767);

    // Command 3 at strength 7: a spring of 15,291.
    exchange_one(pad_guest::poll(0x37));
    relay();
    EXPECT_EQ(s_played[0].last.constant, 0);
    EXPECT_EQ(s_played[0].last.spring, 15291);

    // Command 0 stops the effects once.
    exchange_one(pad_guest::poll(0x00));
    relay(3);
    EXPECT_EQ(s_played[0].stops, 1);
    EXPECT_EQ(g_players[0].jogcon.active, 0);

    // The setting switched off while a spring runs stops it at once and logs one line; off again
    // logs nothing.
    exchange_one(pad_guest::poll(0x37));
    relay();
    EXPECT_EQ(host_test::captured([] { psx_jogcon_ffb_set_player_enabled(0); }).out,
              "halcyne: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
    EXPECT_EQ(s_played[0].stops, 2);
    EXPECT_EQ(g_players[0].jogcon.last.spring, 0);
    EXPECT_EQ(host_test::captured([] { psx_jogcon_ffb_set_player_enabled(0); }).out, "");
    relay();
    EXPECT_EQ(s_played[0].stops, 2);
}

TEST(JogconHaptic, BackEndWithoutADevice) {
    PsxJogconHaptic st{reinterpret_cast<SDL_Haptic*>(1), 3, 4, {0, 0}, 0, 0};
    EXPECT_EQ(psx_jogcon_haptic_open(&st, nullptr), 0);
    EXPECT_EQ(st.haptic, nullptr);
    EXPECT_EQ(st.constant_id, -1);
    EXPECT_EQ(st.spring_id, -1);
    const PsxJogconHapticBackend b = psx_jogcon_haptic_backend(&st);
    const PsxJogconFfb f{100, 100};
    b.play(b.context, &f, 120);  // nothing to play on
    b.play(nullptr, &f, 120);
    b.stop(b.context);
    psx_jogcon_haptic_close(&st);
    EXPECT_EQ(st.haptic, nullptr);
}

}  // namespace
