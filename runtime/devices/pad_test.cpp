// Controllers: scripted sessions for each device type, configuration mode, mode switching,
// type requests, motors and the netplay pad form.
#include "runtime/devices/test/sio_test_util.h"

using namespace siotest;

namespace {

// Port 0 starts connected with bit 0 held and four different stick values, so a swapped axis shows
// up in the expected bytes.
class Pad : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        sio_set_pad_connected(0, 1);
        sio_set_pad_state_slot(0, 0xFFFE);  // one button held
        sio_set_pad_sticks(0, 0x11, 0x22, 0x33, 0x44);
    }
    // Nine bytes fit the longest reply: one answer to the address byte and then eight reply bytes.
    static std::vector<u8> poll() { return rx_of(session(0, {0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})); }
    // The byte at position n of a session meets reply index n - 1, so the 0x01 at position 3
    // arrives at index 2, where the mode is set.
    static void enter_config() { session(0, {0x01, 0x43, 0x00, 0x01, 0x00}); }
    static void exit_config() { session(0, {0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); }
};

using Bytes = std::vector<u8>;

TEST_F(Pad, DigitalPollIsFourBytesAndLastIsNotAcknowledged) {
    const auto r = session(0, {0x01, 0x42, 0x00, 0x00, 0x00});
    // The button word goes out low byte first: 0xFFFE becomes 0xFE, 0xFF.
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0x41, 0x5A, 0xFE, 0xFF}));
    EXPECT_EQ(acks_of(r), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(Pad, DigitalPadInConfigModeAnswersWithSticks) {
    enter_config();
    EXPECT_EQ(sio_get_pad_config_mode(0), 1);
    const auto r = session(0, {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0xF3, 0x5A, 0xFE, 0xFF, 0x33, 0x44, 0x11, 0x22}));
    EXPECT_FALSE(r.back().ack);
}

TEST_F(Pad, AnalogPollGivesRightThenLeftStick) {
    sio_set_pad_analog(0, 1, 0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(poll(), (Bytes{0xFF, 0x73, 0x5A, 0xFE, 0xFF, 0x33, 0x44, 0x11, 0x22}));
}

TEST_F(Pad, DisconnectedPortNeverAcknowledges) {
    const auto r = session(1, {0x01, 0x42, 0x00});
    EXPECT_EQ(r[0], (Reply{0xFF, false}));
    // The refused address byte leaves the protocol idle, so 0x42 is itself judged as an address
    // and refused.
    EXPECT_EQ(r[1], (Reply{0xFF, false}));
}

TEST_F(Pad, GameSwitchesToLockedAnalogThroughConfigMode) {
    enter_config();
    // Set mode: analog, locked.
    auto r = session(0, {0x01, 0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(rx_of(r)[1], 0xF3);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_ANALOG);
    EXPECT_EQ(sio_get_pad_mode_locked(0), 1);

    // Controller information reports analog mode.
    r = session(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x01, 0x01, 0x02, 0x01, 0x00}));
    // The zeros sent with 0x4D map the poll bytes to the small motor, which stays at 0 because the
    // polls here send zeros.
    for (u8 cmd : {0x46, 0x47, 0x4C, 0x4D, 0x4F}) {
        r = session(0, {0x01, cmd, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(r[1].ack) << std::hex << int(cmd);
        EXPECT_EQ(r[1].rx, 0xF3);
    }
    exit_config();
    EXPECT_EQ(sio_get_pad_config_mode(0), 0);
    EXPECT_EQ(poll()[1], 0x73);

    // The host's Analog button is refused while the game holds the lock.
    EXPECT_EQ(sio_toggle_pad_mode(0), 0);
    EXPECT_EQ(poll()[1], 0x73);
}

TEST_F(Pad, ConfigCommandsOutsideConfigModeAreRefused) {
    for (u8 cmd : {0x44, 0x45, 0x46, 0x47, 0x4C, 0x4D, 0x4F, 0x40}) {
        const auto r = session(0, {0x01, cmd, 0x00});
        EXPECT_EQ(r[1], (Reply{0xFF, false})) << std::hex << int(cmd);
        // A refusal returns the protocol to idle, so this 0x00 is read as a wrong address byte.
        EXPECT_EQ(r[2], (Reply{0xFF, false}));
    }
    // 0x43 outside configuration mode is answered like a poll.
    const auto r = session(0, {0x01, 0x43, 0x00, 0x00, 0x00});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0x41, 0x5A, 0xFE, 0xFF}));
}

TEST_F(Pad, HostAnalogButtonTogglesAtNextExchange) {
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_DIGITAL) << "applied only between exchanges";
    // The toggle is applied on this poll's first byte, before its identification byte is chosen,
    // so the same poll already reads 0x73.
    EXPECT_EQ(poll()[1], 0x73);
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(poll()[1], 0x41);

    // Twice before the next exchange: nothing changes.
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    // Also returns 1, since cancelling the waiting toggle counts as accepted.
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(poll()[1], 0x41);

    sio_set_pad_config_capable(0, 0);
    EXPECT_EQ(sio_toggle_pad_mode(0), 0);
    EXPECT_EQ(sio_toggle_pad_mode(1), 0) << "disconnected port";
}

TEST_F(Pad, TypeRequestWaitsForIdleOutsideConfigMode) {
    enter_config();
    sio_request_pad_type(0, PAD_TYPE_ANALOG);
    // Its first byte makes the pad look at the request, and configuration mode holds it back.
    session(0, {0x01, 0x42, 0x00});
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_DIGITAL) << "pending while in configuration mode";
    exit_config();
    // Requests are examined on the first byte of an exchange, when the port was still in
    // configuration mode. The change waits for the next poll.
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_DIGITAL);
    EXPECT_EQ(poll()[1], 0x73);

    // A locked port refuses a plain type change but accepts a switch to the NeGcon.
    enter_config();
    session(0, {0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0});
    exit_config();
    // The lock keeps this request pending; the NeGcon request below then overwrites it.
    sio_request_pad_type(0, PAD_TYPE_DIGITAL);
    EXPECT_EQ(poll()[1], 0x73);
    sio_request_pad_type(0, PAD_TYPE_NEGCON);
    EXPECT_EQ(poll()[1], 0x23);
    EXPECT_EQ(sio_get_pad_mode_locked(0), 0) << "crossing the NeGcon unlocks";
}

TEST_F(Pad, MotorMappingDrivesRumble) {
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    enter_config();
    // Maps the first poll data byte to the small motor and the second to the large one.
    auto r = session(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "the reply holds the map as it was";
    exit_config();
    // 0x40 arrives at index 2 and 0xC0 at index 3, so they reach the small and the large motor.
    session(0, {0x01, 0x42, 0x00, 0x40, 0xC0, 0x00, 0x00, 0x00, 0x00});
    u8 small = 0, large = 0;
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0xC0);
    EXPECT_EQ(small, 0x40);
    sio_set_pad_connected(0, 0);
    EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);
    EXPECT_EQ(small, 0);
}

TEST_F(Pad, JogConReportsSteeringDeltaAndMotorCommand) {
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x90, 0x80, 0x80, 0x80);
    enter_config();
    session(0, {0x01, 0x4D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    exit_config();
    // This poll also records the steering as 16, the value the next poll compares with.
    EXPECT_EQ(poll()[1], 0xE3);
    sio_set_pad_sticks(0, 0x70, 0x80, 0x80, 0x80);
    const auto r = session(0, {0x01, 0x42, 0x00, 0x35, 0, 0, 0, 0, 0});
    // 0x70 is -16, sent as 0xF0 with sign byte 0xFF, and falling from 16 gives direction 2. The
    // high nibble is still 0 because the reply was prepared before 0x35 arrived.
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0xE3, 0x5A, 0xFE, 0xFF, 0xF0, 0xFF, 0x02, 0x00}));
    u8 cmd = 0, strength = 0;
    EXPECT_EQ(sio_get_pad_jogcon_motor(0, &cmd, &strength), 0x05);
    EXPECT_EQ(cmd, 0x03);
    // The next poll shows the motor command in the high nibble; the wheel did not move.
    EXPECT_EQ(poll()[7], 0x30);
}

TEST_F(Pad, JogConConfigRepliesRewrittenByParameter) {
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x80, 0x80, 0x80, 0x80);
    enter_config();
    EXPECT_EQ(rx_of(session(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0})),
              (Bytes{0xFF, 0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00}));
    // Parameter 0x01 fills bytes 4 to 7 with 0x01, 0x01, 0x01, 0x14; bytes 2 and 3 stay zero.
    EXPECT_EQ(rx_of(session(0, {0x01, 0x46, 0x00, 0x01, 0, 0, 0, 0, 0})),
              (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x14}));
    // Parameter 0x00 sets only reply byte 5, to 0x04.
    EXPECT_EQ(rx_of(session(0, {0x01, 0x4C, 0x00, 0x00, 0, 0, 0, 0, 0})),
              (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(rx_of(session(0, {0x01, 0x47, 0x00, 0x01, 0, 0, 0, 0, 0})),
              (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// A type change made at once marks a JogCon configurable; the port's own type again only takes
// the sticks and drops the pending request.
TEST_F(Pad, ImmediateTypeOfTheCurrentTypeOnlyTakesTheSticks) {
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_config_capable(0, 0);
    sio_request_pad_type(0, PAD_TYPE_DIGITAL);
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x90, 0x81, 0x82, 0x83);
    // Still 0 because the port was a JogCon already, so the branch that restores the capability
    // did not run.
    EXPECT_EQ(pad_supports_config[0], 0);
    EXPECT_EQ(pad_type_req[0], PAD_REQ_NONE);
    EXPECT_EQ(sio_get_pad_analog(0), PAD_TYPE_JOGCON);
    u8 s[4];
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[0], 0x90);
    EXPECT_EQ(s[3], 0x83);
    // Leaving the JogCon first makes the next call a real change, which sets the capability again.
    sio_set_pad_type(0, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(pad_supports_config[0], 1);
}

TEST_F(Pad, NeGconPollAndRefusal) {
    // All four stick values differ, so the expected bytes show the reordering: steering first,
    // then elements 2, 3 and 1.
    PsxPadSample in{0xFFEF, {0x90, 0x07, 0x05, 0x06}, PAD_TYPE_NEGCON, 1};
    psx_pad_apply_to_sio(0, &in);
    const auto r = session(0, {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0x23, 0x5A, 0xEF, 0xFF, 0x90, 0x05, 0x06, 0x07}));
    const auto c = session(0, {0x01, 0x43, 0x00});
    EXPECT_EQ(c[1], (Reply{0x23, false}));
}

TEST_F(Pad, NotConfigurableController) {
    sio_set_pad_config_capable(0, 0);
    // The digital pad refuses with its own identification byte, the analog one below with 0xFF;
    // neither acknowledges.
    EXPECT_EQ(session(0, {0x01, 0x43, 0x00})[1], (Reply{0x41, false}));
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(session(0, {0x01, 0x43, 0x00})[1], (Reply{0xFF, false}));
}

TEST_F(Pad, LegacyConfigAnswersWithoutEnteringConfigMode) {
    sio_set_legacy_cfg(1);
    // The 0x01 at index 2 would enter configuration mode normally; in legacy mode it is ignored.
    const auto r = session(0, {0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(rx_of(r), (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sio_get_pad_config_mode(0), 0);
    EXPECT_EQ(rx_of(session(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0})),
              (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}));
    for (u8 cmd : {0x46, 0x47, 0x4C, 0x4D})
        EXPECT_TRUE(session(0, {0x01, cmd, 0x00})[1].ack) << std::hex << int(cmd);
    EXPECT_FALSE(session(0, {0x01, 0x44, 0x00})[1].ack);
    // The flag is a global that pad_init_ports does not clear, so it is put back for the tests
    // that follow.
    sio_set_legacy_cfg(0);
}

TEST_F(Pad, NetplayNormalizationCentresSmallDeflections) {
    // Both edges of the dead band: 0x69 (105) and 0x97 (151) are centred, 0x68 (104) and 0x98
    // (152) are kept.
    PsxPadSample a{0xFFFF, {0x69, 0x97, 0x68, 0x98}, PAD_TYPE_ANALOG, 0};
    psx_netplay_normalize_pad(&a);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.stick[0], 0x80);
    EXPECT_EQ(a.stick[1], 0x80);
    EXPECT_EQ(a.stick[2], 0x68);
    EXPECT_EQ(a.stick[3], 0x98);

    // Type 9 is out of range and becomes digital, after which even full deflections such as 0x00
    // are centred.
    PsxPadSample d{0xFFFF, {0x00, 0x10, 0xF0, 0x70}, 9, 0};
    psx_netplay_normalize_pad(&d);
    EXPECT_EQ(d.type, PAD_TYPE_DIGITAL);
    for (u8 v : d.stick) EXPECT_EQ(v, 0x80);

    PsxPadSample n{0xFFFF, {0x70, 0x70, 0x70, 0x70}, PAD_TYPE_NEGCON, 0};
    psx_netplay_normalize_pad(&n);
    EXPECT_EQ(n.stick[0], 0x80);
    EXPECT_EQ(n.stick[1], 0x70);
}

TEST_F(Pad, InputHistoryCountsNewPressesAndResetsOnTypeChange) {
    PadInputHistory h{};
    // Releases the button held since SetUp, so only bit 1 is in play from here on.
    sio_set_pad_state_slot(0, 0xFFFF);
    sio_set_pad_state_slot(0, 0xFFFD);
    sio_set_pad_state_slot(0, 0xFFFD);
    sio_set_pad_state_slot(0, 0xFFFF);
    sio_set_pad_state_slot(0, 0xFFFD);
    EXPECT_EQ(sio_get_resolved_digital_pad(0, &h), 1);
    // Two presses with a release between them; the repeated 0xFFFD adds nothing.
    EXPECT_EQ(h.press_counts[1], 2u);
    EXPECT_EQ(h.pressed_mask, 0x0002u);
    const u32 gen = h.generation;
    pad_commit_type(0, PAD_TYPE_ANALOG);
    // The result is 0 because the port is no longer digital, yet the history is still copied for
    // the checks below.
    EXPECT_EQ(sio_get_resolved_digital_pad(0, &h), 0);
    EXPECT_EQ(h.generation, gen + 1);
    EXPECT_EQ(h.press_counts[1], 0u);
}

TEST_F(Pad, CanonicalSessionStart) {
    // One port starts as a JogCon and the other with a request pending, so the checks cover both
    // kinds of leftover state.
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x10, 0x10, 0x10, 0x10);
    sio_request_pad_type(1, PAD_TYPE_ANALOG);
    sio_netplay_canonicalize_session_pads();
    for (u32 p = 0; p < 2; ++p) {
        EXPECT_EQ(sio_get_pad_connected(p), 1);
        EXPECT_EQ(sio_get_pad_analog(p), PAD_TYPE_DIGITAL);
        EXPECT_EQ(sio_get_pad_buttons_slot(p), 0xFFFF);
        EXPECT_EQ(pad_type_req[p], PAD_REQ_NONE);
        // Port 0 remembered a JogCon before, so this shows that the remembered device is reset and
        // not just the current type.
        EXPECT_EQ(pad_analog_device[p], PAD_TYPE_ANALOG);
        u8 s[4];
        sio_get_pad_sticks(p, s);
        for (u8 v : s) EXPECT_EQ(v, 0x80);
    }
    EXPECT_EQ(sio_get_pad_buttons_slot(2), -1);
}

}  // namespace
