// The pad library on the machine: the game's controller set-up (its glue and the driver's set-up),
// then the element's polling handler once a vertical blank on the real serial port, root counter 2,
// interrupt controller and pads, the library's own routines in every hook word. A digital pad is
// read frame by frame; an analog pad is walked through the configuration sequence, its tables read
// and its motors driven; an unplugged pad is marked as not answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/library_test_util.h"
#include "generated/game/test/pad_library_words.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"

namespace game_pad_config_machine_test {

namespace {

namespace f = pad_test::pad_port;

constexpr u32 k_cfg_glue_setup = 0x8001CA98u, k_cfg_glue_assign = 0x8001CE28u, k_cfg_glue_transmit = 0x8001D0F8u;
constexpr u32 k_cfg_handler = 0x800253A4u;
constexpr u32 k_cfg_rec = pad_test::k_pad_ports, k_cfg_rec2 = k_cfg_rec + pad_test::k_pad_port_size;
constexpr u32 k_cfg_buf1 = 0x80120000u, k_cfg_buf2 = 0x80120100u, k_cfg_request = 0x80120200u, k_cfg_motors = 0x80120300u;

struct PadConfigFrame {
    std::vector<u8> buf1, buf2;  // the game's buffers' first bytes
    u8 step1, step2, status1, status2, retries1;
    u8 small_motor, large_motor;
    bool operator==(const PadConfigFrame&) const = default;
};

class PadConfigOnTheMachine : public game_test::GameTest {
protected:
    PadConfigOnTheMachine() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        psx_cycles_set_device_timing(nullptr);
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    }
    void TearDown() override {
        for (u32 port = 0; port < 2; ++port) {
            sio_set_pad_type(port, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
            sio_set_pad_connected(port, 0);
            sio_set_pad_config_capable(port, 1);
        }
        GameTest::TearDown();
    }
    u32 call(bool generated, u32 entry, u32 a0, u32 a1 = 0, u32 a2 = 0) {
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        return game_test::call_on_scheduler(cpu, generated, entry, a0, 0x801FFF00u, k_return);
    }
    // The game's set-up: the glue hands the driver its two buffers and enables polling.
    void start(bool generated) {
        fresh([] {
            psx_write_word(pad_test::k_group_state, static_cast<u32>(-1));
            psx_write_word(pad_test::k_group_state + 4, static_cast<u32>(-1));
        });
        sio_init();
        timers_init();
        call(generated, k_cfg_glue_setup, k_cfg_buf1, k_cfg_buf2);
    }
    PadConfigFrame vblank(bool generated) {
        call(generated, k_cfg_handler, 1);
        PadConfigFrame fr;
        for (u32 i = 0; i < 8; ++i) {
            fr.buf1.push_back(static_cast<u8>(psx_read_byte(k_cfg_buf1 + i)));
            fr.buf2.push_back(static_cast<u8>(psx_read_byte(k_cfg_buf2 + i)));
        }
        fr.step1 = static_cast<u8>(psx_read_byte(k_cfg_rec + f::cfg_step));
        fr.step2 = static_cast<u8>(psx_read_byte(k_cfg_rec2 + f::cfg_step));
        fr.status1 = static_cast<u8>(psx_read_byte(k_cfg_rec + f::cfg_status));
        fr.status2 = static_cast<u8>(psx_read_byte(k_cfg_rec2 + f::cfg_status));
        fr.retries1 = static_cast<u8>(psx_read_byte(k_cfg_rec + f::retry_count));
        sio_get_pad_rumble(1, &fr.small_motor, &fr.large_motor);
        return fr;
    }
    static std::vector<u8> ram(u32 a, u32 n) {
        std::vector<u8> v;
        for (u32 i = 0; i < n; ++i) v.push_back(static_cast<u8>(psx_read_byte(a + i)));
        return v;
    }
};

// A digital pad in port 1 and an analog pad in port 2, 40 vertical blanks: port 1's buffer follows
// the buttons from the first blank on; port 2 walks its configuration sequence, its tables hold what
// the pad reports, and after the game's motor assignment its output bytes drive the motors.
struct PadConfigRun {
    std::vector<PadConfigFrame> frames;
    std::vector<u8> steps2;  // port 2's configuration steps as they came
    std::vector<u8> modes, actuators, combs, comb_data;
    u32 mode_table, actuator_table, comb_table, comb_data_at;
    bool operator==(const PadConfigRun&) const = default;
};

class PadConfigRoad : public PadConfigOnTheMachine {
protected:
    PadConfigRun road(bool generated) {
        start(generated);
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
        sio_set_pad_config_capable(0, 0);  // a plain digital pad: no configuration mode
        sio_set_pad_state_slot(0, 0xBFF7);
        sio_set_pad_connected(1, 1);
        sio_set_pad_analog(1, 1, 0x11, 0x22, 0x33, 0x44);
        sio_set_pad_state_slot(1, 0xFFFF);
        PadConfigRun r;
        for (u32 n = 0; n < 40; ++n) {
            if (n == 14) sio_set_pad_state_slot(0, 0xFFFE);  // Select alone
            if (n == 20) sio_set_pad_state_slot(0, 0x7FFF);  // Square alone
            if (n == 24) {
                // the motors: output byte 0 the small one, byte 1 the large one
                for (u8 i = 0; i < 6; ++i) psx_write_byte(k_cfg_request + i, i < 2 ? i : 0xFF);
                psx_write_byte(k_cfg_motors, 0x01);
                psx_write_byte(k_cfg_motors + 1, 0xFF);
                call(generated, k_cfg_glue_assign, 0x10, k_cfg_request);
                call(generated, k_cfg_glue_transmit, 0x10, k_cfg_motors, 2);
            }
            r.frames.push_back(vblank(generated));
            const u8 s = r.frames.back().step2;
            if (r.steps2.empty() || r.steps2.back() != s) r.steps2.push_back(s);
        }
        r.mode_table = psx_read_word(k_cfg_rec2 + f::mode_table);
        r.actuator_table = psx_read_word(k_cfg_rec2 + f::actuator_table);
        r.comb_table = psx_read_word(k_cfg_rec2 + f::comb_table);
        r.comb_data_at = psx_read_word(r.comb_table + 4);
        r.modes = ram(r.mode_table, 2);
        r.actuators = ram(r.actuator_table, 10);
        r.combs = ram(r.comb_table, 1);
        r.comb_data = ram(r.comb_data_at, 2);
        return r;
    }
};

TEST_F(PadConfigRoad, ADigitalPadIsReadAndAnAnalogPadConfiguredAndDriven) {
    const PadConfigRun interpreted = road(false);
    const PadConfigRun generated = road(true);
    EXPECT_TRUE(generated == interpreted) << "the generated and the interpreted road differ";
    const PadConfigRun& r = interpreted;

    // port 1: its buffer after one blank, then following the buttons
    EXPECT_EQ(std::vector<u8>(r.frames[0].buf1.begin(), r.frames[0].buf1.begin() + 4),
              (std::vector<u8>{0x00, 0x41, 0xF7, 0xBF}));
    // the pad refuses 0x43: twelve failed exchanges in step 1 (the buffer keeps the last reply),
    // then the sequence is abandoned and every blank's reply reaches the buffer
    EXPECT_EQ(r.frames[12].step1, 0xFFu);
    EXPECT_EQ(r.frames[12].status1, 2u);
    for (size_t n = 14; n < r.frames.size(); ++n)
        EXPECT_EQ(std::vector<u8>(r.frames[n].buf1.begin(), r.frames[n].buf1.begin() + 4),
                  (std::vector<u8>{0x00, 0x41, static_cast<u8>(n < 20 ? 0xFE : 0xFF), static_cast<u8>(n < 20 ? 0xFF : 0x7F)}))
            << "blank " << n;
    // port 2: the probe (steps 2-4), the table reading (2-4), back out; then the motor assignment
    // from step 1
    EXPECT_EQ(r.steps2, (std::vector<u8>{0, 1, 2, 3, 4, 2, 3, 4, 0xFE, 0xFF, 1, 2, 0xFE, 0xFF}));
    EXPECT_EQ(r.frames.back().status2, 6u);
    EXPECT_EQ(r.mode_table, k_cfg_rec2 + 0x64) << "record + 0x63 rounded up";
    EXPECT_EQ(r.actuator_table, k_cfg_rec2 + 0x68);
    EXPECT_EQ(r.comb_table, k_cfg_rec2 + 0x74);
    EXPECT_EQ(r.comb_data_at, k_cfg_rec2 + 0x7C);
    EXPECT_EQ(r.modes, (std::vector<u8>{0x04, 0x00})) << "the mode id the pad reports";
    EXPECT_EQ(r.actuators, (std::vector<u8>{0x01, 0x02, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x00, 0x0A, 0x00}));
    EXPECT_EQ(r.combs, std::vector<u8>{2});
    EXPECT_EQ(r.comb_data, (std::vector<u8>{0x00, 0x01}));
    // analog replies in the game's buffer, the motors running
    EXPECT_EQ(r.frames.back().buf2[1], 0x73u);
    EXPECT_EQ(std::vector<u8>(r.frames.back().buf2.begin() + 4, r.frames.back().buf2.end()),
              (std::vector<u8>{0x33, 0x44, 0x11, 0x22}));
    EXPECT_EQ(r.frames.back().small_motor, 0x01u);
    EXPECT_EQ(r.frames.back().large_motor, 0xFFu);
}

// Port 1 unplugged: nothing answered; a pad pulled out in step 1 is given up after eleven retries.
TEST_F(PadConfigOnTheMachine, AnUnpluggedPadAndAPadPulledOutInStepOne) {
    std::vector<PadConfigFrame> seen[2];
    for (int way = 0; way < 2; ++way) {
        start(way == 0);
        sio_set_pad_connected(0, 0);
        sio_set_pad_connected(1, 1);
        sio_set_pad_analog(1, 0, 0x80, 0x80, 0x80, 0x80);
        for (u32 n = 0; n < 3; ++n) seen[way].push_back(vblank(way == 0));
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
        for (u32 n = 0; n < 2 && seen[way].back().step1 != 1; ++n) seen[way].push_back(vblank(way == 0));
        sio_set_pad_connected(0, 0);
        for (u32 n = 0; n < 14; ++n) seen[way].push_back(vblank(way == 0));
    }
    EXPECT_TRUE(seen[0] == seen[1]) << "the generated and the interpreted run differ";
    const std::vector<PadConfigFrame>& v = seen[1];

    EXPECT_EQ(v[0].buf1[0], 0xFFu) << "nothing answered";
    EXPECT_EQ(psx_read_byte(k_cfg_rec + f::rx_len), 0u);
    size_t pulled = 3;
    while (pulled < v.size() && v[pulled].step1 != 1) ++pulled;
    ASSERT_LT(pulled, v.size()) << "port 1 reached step 1";
    size_t given_up = pulled;
    while (given_up < v.size() && v[given_up].step1 == 1) ++given_up;
    ASSERT_LT(given_up, v.size());
    EXPECT_EQ(v[given_up - 1].retries1, 11u) << "eleven failures tolerated";
    EXPECT_EQ(given_up - pulled, 12u);
    EXPECT_EQ(v[given_up].step1, 0xFFu) << "the twelfth ends the sequence";
    EXPECT_EQ(v[given_up].status1, 2u);
    // failing on in the finished step, its information is forgotten and nothing answers
    EXPECT_EQ(v.back().step1, 0u);
    EXPECT_EQ(v.back().status1, 0u);
    EXPECT_EQ(v.back().buf1[0], 0xFFu);
}

}  // namespace

}  // namespace game_pad_config_machine_test
