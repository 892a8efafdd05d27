// The VR controllers on the pad: the inverse response and the maps as tables over hand-built
// records, and the controller source over a synthetic control layout in guest RAM, read back
// through the plugin host's controller-source sampling.
#include "game/vr_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic_state.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/pad_ext.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/xr/psx_openxr.h"

namespace vr_input_tests {

// Centre 128, both scales 256 (one curve step per raw step), gain 1, curve[i] = i.
VrAxisTables linear_tables(u32 negative_scale = 256, u32 positive_scale = 256) {
    // Raw 90 lies 38 below the centre, so with the default scales it reads curve[38] and gives
    // -38; raw 166 gives 38 the same way.
    VrAxisTables t{};
    for (auto& a : t.axis) a = {128, negative_scale, positive_scale, 1};
    for (u32 i = 0; i < 128; ++i) t.curve[i] = static_cast<u8>(i);
    return t;
}

// A record the maps act on: its size filled in, focused, both controllers active. Triggers,
// squeezes and buttons start at zero with their own active flags clear, so a test must set the
// flag together with the value it wants read.
PsxOpenXrInput focused_input() {
    PsxOpenXrInput in{};
    in.size = sizeof in;
    in.focused = 1;
    in.active[0] = in.active[1] = 1;
    return in;
}

// Raw 91 is exactly 37 below the centre and still gives 0, while raw 90 is the first to respond,
// with 38 times the gain of 3, or -114. Raw 0 is 128 steps away, one past the end of the curve, so
// it is held at entry 127 and gives -381. Axis 3 and raw 256 are out of range and give 0.
TEST(VrInputMath, AnalogResponseHasADeadBandOf37EitherSide) {
    VrAxisTables t = linear_tables();
    t.axis[1].gain = 3;
    struct Case {
        u32 axis, raw;
        i32 want;
    } cases[] = {{1, 128, 0}, {1, 91, 0}, {1, 165, 0}, {1, 90, -38 * 3}, {1, 166, 38 * 3},
                 {1, 0, -127 * 3}, {1, 255, 127 * 3}, {3, 0, 0}, {0, 256, 0}};
    for (const Case& c : cases) EXPECT_EQ(osrv_vr_analog_response(&t, c.axis, c.raw), c.want) << c.raw;
    EXPECT_EQ(osrv_vr_analog_response(nullptr, 0, 0), 0);
}

// The target is |x| times the largest magnitude found on both sides, and the sign of x picks the
// side. With the linear tables 0.5 asks for 63.5. With the short side the shared range is 38..63,
// so 0.5 asks for 31.5, which is nearer 38 than 0; the positive side halves its steps, so 38 needs
// 76 of them and the answer is 128 + 76 = 204.
TEST(VrInputMath, InverseAxisPicksTheNearestMagnitudeBothSidesReach) {
    const VrAxisTables linear = linear_tables();
    // The negative side steps by two curve entries: odd magnitudes exist only above the centre.
    const VrAxisTables gappy = linear_tables(512, 256);
    // The positive side reaches only magnitudes 19..63.
    const VrAxisTables short_side = linear_tables(256, 128);
    struct Case {
        const char* what;
        const VrAxisTables* t;
        double x;
        u32 want;
    } cases[] = {
        {"zero", &linear, 0.0, 128},
        {"not finite", &linear, NAN, 128},
        {"full forward: the largest response, raw nearest the centre", &linear, -1.0, 1},
        {"full back", &linear, 1.0, 255},
        {"clamped past 1", &linear, -3.0, 1},
        {"101.6 is reached on neither side: 102 is", &gappy, -0.8, 77},
        {"the same magnitude above", &gappy, 0.8, 230},
        {"the largest common magnitude is 63", &short_side, -1.0, 65},
        {"31.5 lies below the common range 38..63", &short_side, 0.5, 204},
        {"63.5 ties between 63 and 64: the smaller", &linear, -0.5, 65},
        {"a target nearer 0 than any common magnitude", &linear, 0.01, 128},
    };
    // The three axes of these tables are identical, so axis 1 stands in for the others.
    for (const Case& c : cases) EXPECT_EQ(inverse_axis(c.t, 1, c.x), c.want) << c.what;
}

TEST(VrInputMaps, GameplayMapTable) {
    const VrAxisTables t = linear_tables();
    // The bad centre sits on axis 2 while the row that uses it pushes only the left stick forward,
    // so the refusal shows that the table is checked as a whole and not just for the axis in use.
    VrAxisTables bad = t;
    bad.axis[2].centre = 127;
    // The last three columns are the pad's lx, ly and rx. A strafe on the left stick comes out on
    // rx, not lx, which stays 128 in each row, and stick y is turned over: 1 (forward) becomes raw
    // 1 and -1 becomes 255.
    struct Case {
        const char* what;
        float lx, ly, rx, ry;
        bool right_moves, squeeze_r2, trigger_right, squeeze_right;
        const VrAxisTables* tables;
        double dead_zone;
        bool ok;
        u32 buttons, sx, sy, srx;
    } cases[] = {
        {"a stick inside the dead zone stays centred", 0.15f * 0.6f, 0.15f * 0.8f, 0, 0, false, false, false, false,
         &t, 0.2, true, 0xFFFF, 128, 128, 128},
        {"full forward", 0, 1, 0, 0, false, false, false, false, &t, 0.2, true, 0xFFFF, 128, 1, 128},
        {"full right strafe", 1, 0, 0, 0, false, false, false, false, &t, 0.2, true, 0xFFFF, 128, 128, 255},
        {"the right trigger is Cross", 0, 0, 0, 0, false, false, true, false, &t, 0.2, true, 0xFFFF & ~k_pad_cross,
         128, 128, 128},
        {"squeeze as R2 centres the sticks", 0, 1, 1, 0, false, true, false, true, &t, 0.2, true,
         0xFFFF & ~k_pad_r2, 128, 128, 128},
        {"the right stick moves while asked", 0, 0, 0, -1, true, false, false, false, &t, 0.2, true, 0xFFFF, 128, 255,
         128},
        {"invalid tables refuse, buttons kept", 0, 1, 0, 0, false, false, true, false, &bad, 0.2, false,
         0xFFFF & ~k_pad_cross, 128, 128, 128},
        {"a dead zone of 1 refuses", 0, 1, 0, 0, false, false, false, false, &t, 1.0, false, 0xFFFF, 128, 128, 128},
    };
    for (const Case& c : cases) {
        PsxOpenXrInput in = focused_input();
        in.stick[0][0] = c.lx;
        in.stick[0][1] = c.ly;
        in.stick[1][0] = c.rx;
        in.stick[1][1] = c.ry;
        // Both inputs are flagged active, so 0.1 is a finger at rest and not a missing control.
        // The rows need 0.1 to read as released and 0.9 as pressed; they leave the exact threshold
        // between them open.
        in.trigger_active[1] = in.squeeze_active[1] = 1;
        in.trigger[1] = c.trigger_right ? 0.9f : 0.1f;
        in.squeeze[1] = c.squeeze_right ? 0.9f : 0.1f;
        // The sample starts zeroed, so the size of 28 and the centred sticks must come from the
        // map, in the refusing rows too.
        PSXModControllerState out{};
        EXPECT_EQ(osrv_vr_gameplay_input_map(&in, c.dead_zone, 0.65, c.tables, c.right_moves, c.squeeze_r2, &out),
                  c.ok)
            << c.what;
        EXPECT_EQ(out.struct_size, 28u);
        EXPECT_EQ(out.buttons, c.buttons) << c.what;
        EXPECT_EQ(out.lx, c.sx) << c.what;
        EXPECT_EQ(out.ly, c.sy) << c.what;
        EXPECT_EQ(out.rx, c.srx) << c.what;
    }
    // Unfocused or mis-sized input: the neutral sample, and success.
    PsxOpenXrInput in = focused_input();
    // The trigger is held fully down below, so 0xFFFF shows that losing focus drops the buttons
    // and does not just centre the sticks.
    in.focused = 0;
    in.trigger_active[1] = 1;
    in.trigger[1] = 1;
    PSXModControllerState out{};
    EXPECT_TRUE(osrv_vr_gameplay_input_map(&in, 0.2, 0.65, &t, false, false, &out));
    EXPECT_EQ(out.buttons, 0xFFFFu);
}

// The threshold is the larger of the dead zone and 0.55: 0.6 presses a direction with a dead zone
// of 0.2 but not with 0.7, and 0.5 presses none.
TEST(VrInputMaps, MenuMapTurnsTheLeftStickIntoTheDpadPast055) {
    struct Case {
        float x, y;
        double dead_zone;
        u32 pressed;
    } cases[] = {{0.5f, 0, 0.2, 0}, {0.6f, 0, 0.2, k_pad_right}, {-0.6f, 0, 0.2, k_pad_left},
                 {0, 0.6f, 0.2, k_pad_up}, {0, -0.6f, 0.2, k_pad_down}, {0.6f, 0, 0.7, 0}};
    for (const Case& c : cases) {
        PsxOpenXrInput in = focused_input();
        in.stick[0][0] = c.x;
        in.stick[0][1] = c.y;
        PSXModControllerState out{};
        ASSERT_TRUE(osrv_vr_menu_input_map(&in, c.dead_zone, &out));
        EXPECT_EQ(out.buttons, 0xFFFFu & ~c.pressed) << c.x << "," << c.y;
        // The stick reaches a menu only as d-pad bits; the analog value stays centred.
        EXPECT_EQ(out.lx, 128u);
    }
    PsxOpenXrInput in = focused_input();
    // Both buttons are held on controller 1 and flagged active, and the expected sample has Cross
    // and Triangle down. The menu bit on controller 0 has no active flag, so it must leave the
    // sample alone.
    in.buttons[1] = in.buttons_active[1] = 0x3;  // primary and secondary
    in.buttons[0] = 0x4;                         // menu, but not active
    PSXModControllerState out{};
    ASSERT_TRUE(osrv_vr_menu_input_map(&in, 0.2, &out));
    EXPECT_EQ(out.buttons, 0xFFFFu & ~(k_pad_cross | k_pad_triangle));
    // A dead zone of 1 is refused here as it is by the gameplay map.
    EXPECT_FALSE(osrv_vr_menu_input_map(&in, 1.0, &out));
}

// ---- The source over synthetic guest RAM ----

constexpr u32 k_player = 0x80110000u;

// Fixture that writes a supported control layout into guest RAM and polls the source with a
// hand-built record. A test then changes one thing, such as a binding, the item byte or a flag, so
// that a different result can be traced to it.
class VrControllerSourceTest : public interp_test::InterpTest {
protected:
    // The source remembers its last reported mode and the lines it has logged, so it is reset
    // before each test; otherwise a line logged in one test could be held back in the next.
    void SetUp() override {
        InterpTest::SetUp();
        vr_state() = VrDiagnosticState{};
        vr_state().active = true;
        vr_input_reset();
        mod_controller_source_reset();
        build_sp_layout();
    }
    // The input override, the installed source and the digest table are global and outlive the
    // fixture, so each is taken back here before the base class tears down.
    void TearDown() override {
        psx_openxr_input_override(nullptr);
        psx_mod_set_controller_source(0, nullptr);
        mod_controller_source_reset();
        osrv_digests_clear();
        vr_state() = VrDiagnosticState{};
        InterpTest::TearDown();
    }
    // The single-player layout (set A) with linear axes, its code digested into the table.
    void build_sp_layout() {
        std::vector<OsrvDigestRow> rows;
        // Start and end of two adjoining half-open ranges, 324 and 84 bytes long.
        const u32 ranges[2][2] = {{0x80083C6Cu, 0x80083DB0u}, {0x80083DB0u, 0x80083E04u}};
        const char* names[2] = {"sp input layout", "sp input layout tail"};
        for (int i = 0; i < 2; ++i) {
            // The words are filler, each made from its own address so that no two are equal. The
            // digest is taken after the fill, so the code check compares these same bytes; writing
            // to a range later would make it fail.
            for (u32 a = ranges[i][0]; a < ranges[i][1]; a += 4) psx_write_word(a, 0x24000000u + a);
            rows.push_back({names[i], ranges[i][0], ranges[i][1] - ranges[i][0],
                            guest_range_fnv1a(ranges[i][0], ranges[i][1] - ranges[i][0])});
        }
        osrv_digests_set(rows);
        // Nine binding words, and from 0x800C4AD0 nine companion words that must be 0. The layout
        // test below changes word 7 and the first companion to make the source refuse.
        const u32 words[9] = {0x40, 0x10, 0x20, 0x01, 0x80, 0x80, 0x800, 0x200, 2};
        for (u32 i = 0; i < 9; ++i) {
            psx_write_word(0x800C4AA8u + 4 * i, words[i]);
            psx_write_word(0x800C4AD0u + 4 * i, 0);
        }
        // This is also the first word of descriptor 1 (0x800C47C8 + 40), which the loop below
        // writes again as kind 0 for axis 2.
        psx_write_word(0x800C47F0u, 0);
        // The descriptors are not in axis order: lx uses descriptor 3, ly descriptor 0 and rx
        // descriptor 1, each 40 bytes long.
        const u32 kinds[3] = {2, 3, 0}, index[3] = {3, 0, 1};
        for (u32 axis = 0; axis < 3; ++axis) {
            const u32 at = 0x800C47C8u + index[axis] * 40;
            psx_write_word(at, kinds[axis]);
            psx_write_byte(at + 14, 128);
            psx_write_word(at + 20, 256);
            psx_write_word(at + 24, 256);
            psx_write_word(at + 32, 1u << 8);
            psx_write_word(at + 36, 0);
        }
        for (u32 i = 0; i < 128; ++i) psx_write_byte(0x800AB12Cu + i, static_cast<u8>(i));
        // The source finds the player through this pointer, and the byte at 0x459 of the player
        // selects the held item: the tests below use 7 for the camera and 5 for the scoped item.
        psx_write_word(0x800AA17Cu, k_player);
        psx_write_word(k_player + 0x39C, k_player + 0x3FC);
        psx_write_byte(k_player + 0x459, 0);
    }
    // Calls the source directly, without the plugin host. The sample is cleared first, so values
    // from an earlier poll cannot satisfy a check.
    int poll(const PsxOpenXrInput& in, PSXModControllerState* out) {
        EXPECT_EQ(psx_openxr_input_override(&in), 1);
        *out = PSXModControllerState{};
        return vr_controller_source(out);
    }
};

// The steps build on one another: the input record and guest RAM carry over, so the stick is still
// forward when the item changes, and the squeeze and item 5 are still set when the pause menu
// opens.
TEST_F(VrControllerSourceTest, GameplayThenTheItemAndThePauseMenu) {
    PsxOpenXrInput in = focused_input();
    in.stick[0][1] = 1.0f;
    PSXModControllerState out{};
    testing::internal::CaptureStdout();
    ASSERT_EQ(poll(in, &out), 1);
    EXPECT_EQ(out.ly, 1u) << "full forward";
    EXPECT_EQ(out.buttons, 0xFFFFu);

    // The camera item: the right squeeze is R2 and the sticks stay centred.
    psx_write_byte(k_player + 0x459, 7);
    in.squeeze_active[1] = 1;
    in.squeeze[1] = 1.0f;
    ASSERT_EQ(poll(in, &out), 1);
    EXPECT_EQ(out.buttons, 0xFFFFu & ~k_pad_r2);
    EXPECT_EQ(out.ly, 128u);
    // The squeeze is held here too, so it is the item, not the squeeze alone, that decides about
    // the scope.
    EXPECT_FALSE(vr_state().scope_active);

    // The scoped item with the squeeze held turns the scope on.
    psx_write_byte(k_player + 0x459, 5);
    ASSERT_EQ(poll(in, &out), 1);
    EXPECT_TRUE(vr_state().scope_active);

    // The game's pause menu: the menu map, the d-pad past 0.55.
    const VrPauseGuard& pause = k_vr_pause_guards[0];
    for (u32 i = 0; i < 4; ++i) psx_write_word(pause.code_a + 4 * i, pause.words_a[i]);
    for (u32 i = 0; i < 3; ++i) psx_write_word(pause.code_b + 4 * i, pause.words_b[i]);
    psx_write_word(pause.flag, 1);
    in.stick[0][1] = 0.6f;
    ASSERT_EQ(poll(in, &out), 1);
    EXPECT_EQ(out.buttons, 0xFFFFu & ~k_pad_up);
    EXPECT_EQ(out.ly, 128u);
    EXPECT_FALSE(vr_state().scope_active);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("osrv-vr-input: callback stereo=0 input=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("osrv-vr-input: mode=sp mp_player=0x00000000 sp_player=0x80110000 current=0x80110000\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("osrv-vr-input: mode=menu "), std::string::npos) << log;
}

TEST_F(VrControllerSourceTest, AChangedControlLayoutLogsOnceAndFallsBackEachPoll) {
    // Word 7 is at 0x800C4AC4; the other bindings stay as they were, so a single wrong one must be
    // enough.
    psx_write_word(0x800C4AA8u + 4 * 7, 0x003);  // set B's binding while the game says set A
    const PsxOpenXrInput in = focused_input();
    PSXModControllerState out{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(poll(in, &out), 0);
    EXPECT_EQ(poll(in, &out), 0);
    std::string log = testing::internal::GetCapturedStdout();
    const std::string line =
        "osrv-vr-input: unsupported code/control layout; gameplay source neutral (select native Config. 2)\n";
    // The first and last match coincide when the line occurs once, but also when it is absent, so
    // the next check is needed as well.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_NE(log.find(line), std::string::npos) << log;

    // A success re-arms the line.
    psx_write_word(0x800C4AA8u + 4 * 7, 0x200);
    EXPECT_EQ(poll(in, &out), 1);
    psx_write_word(0x800C4AD0u, 1);  // a companion word set
    testing::internal::CaptureStdout();
    EXPECT_EQ(poll(in, &out), 0);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(line), std::string::npos) << log;

    // Without the digest table the code check refuses too.
    psx_write_word(0x800C4AD0u, 0);
    // The companion word is back to 0, so only the empty digest table is left to cause the
    // refusal.
    osrv_digests_clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(poll(in, &out), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(VrControllerSourceTest, APairInProgressOrNoInputGivesNoSample) {
    PSXModControllerState out{};
    testing::internal::CaptureStdout();
    // The layout and input are good, so the 0 comes from the pair in progress alone.
    vr_state().pair_active = true;
    EXPECT_EQ(poll(focused_input(), &out), 0);
    vr_state().pair_active = false;
    psx_openxr_input_override(nullptr);
    testing::internal::GetCapturedStdout();
}

// The plugin host's sampling of port 0 delivers what the source produced.
TEST_F(VrControllerSourceTest, ThePluginHostSamplesTheSourceOnPort0) {
    PsxOpenXrInput in = focused_input();
    in.trigger_active[1] = 1;
    in.trigger[1] = 1.0f;
    in.stick[0][0] = 1.0f;
    ASSERT_EQ(psx_openxr_input_override(&in), 1);
    ASSERT_EQ(psx_mod_set_controller_source(0, vr_controller_source), 1);
    testing::internal::CaptureStdout();
    mod_controller_source_begin_frame();
    PSXModControllerState st{};
    int released = 0;
    ASSERT_EQ(mod_controller_source_sample(0, &st, &released), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(st.buttons, 0xFFFFu & ~k_pad_cross);
    // The full right strafe arrives on rx, as it does from the map itself.
    EXPECT_EQ(st.rx, 255u);
    EXPECT_EQ(st.ly, 128u);
}

}  // namespace vr_input_tests
