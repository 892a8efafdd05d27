// Widescreen configuration, gates, the anchored view and the split-screen detector.
#include <vector>

#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

// The expected squash is 4:3 divided by the configured aspect, in lowest terms: for 16:9 that is
// (4*9)/(3*16) = 36/48 = 3/4. A non-positive numerator or denominator is replaced on its own by 4
// or 3, so -5:9 is stored as 4:9.
TEST_F(WsTest, ConfigureReducesTheSquashRatio) {
    struct Case {
        i32 num, den, mode, xnum, xden, cfg_num, cfg_den;
    } cases[] = {
        {0, 0, 1, 1, 1, 4, 3},    // 12/12: not configured
        {16, 9, 1, 3, 4, 16, 9},  // 36/48
        {21, 9, 1, 4, 7, 21, 9},  // 36/63
        {16, 9, 2, 1, 1, 16, 9},  // native-wide does not squash
        {-5, 9, 0, 1, 1, 4, 9},
    };
    for (const Case& c : cases) {
        // The third and fourth arguments are the anchor address and the HUD flag, read back below
        // as ws_anchor_addr and ws_hud_sprt.
        gpu_ws_configure(c.num, c.den, 0x80012340u, 1, c.mode);
        EXPECT_EQ(ws_xnum, c.xnum) << c.num << ":" << c.den;
        EXPECT_EQ(ws_xden, c.xden) << c.num << ":" << c.den;
        EXPECT_EQ(ws_cfg_num, c.cfg_num);
        EXPECT_EQ(ws_cfg_den, c.cfg_den);
        EXPECT_EQ(ws_mode, c.mode);
        EXPECT_EQ(ws_anchor_addr, 0x80012340u);
        EXPECT_EQ(ws_hud_sprt, 1);
    }
}

TEST_F(WsTest, GatesClampTheirCountsAndDecideGameplay) {
    // Holds 1 to 20, more than a gate's 16 slots, so the same array tests the upper clamp and,
    // with a count of 3, a gate that accepts only 1, 2 and 3.
    u32 values[20];
    for (int i = 0; i < 20; ++i) values[i] = static_cast<u32>(i + 1);
    gpu_ws_set_gameplay_state_gate(kGate, values, 20);
    EXPECT_EQ(ws_gameplay_state_value_count, 16);
    gpu_ws_set_gameplay_state_gate(kGate, values, -3);
    EXPECT_EQ(ws_gameplay_state_value_count, 0);

    // A configured gate that does not match decides alone, even with full 2-D.
    gpu_ws_set_gameplay_state_gate(kGate, values, 3);
    gpu_ws_set_full_2d(1);
    psx_write_word(kGate, 7);
    EXPECT_EQ(ws_game_mode(), 0);
    psx_write_word(kGate, 2);
    EXPECT_EQ(ws_game_mode(), 1);
    // The state is a guest word: a value above 255 matches whole, not by its low byte.
    const u32 wide_state = 0x00010002u;
    // Guest memory still holds 2 from the step above, which equals the low byte of the new gate
    // value but must not match it.
    gpu_ws_set_gameplay_state_gate(kGate, &wide_state, 1);
    EXPECT_EQ(ws_game_mode(), 0) << "2 is not 0x00010002";
    psx_write_word(kGate, wide_state);
    EXPECT_EQ(ws_game_mode(), 1);
    // Address 0 removes the gate, so the unmatched 7 no longer matters and the full 2-D switch
    // decides.
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    psx_write_word(kGate, 7);
    EXPECT_EQ(ws_game_mode(), 1) << "full 2-D once no gate is configured";

    gpu_ws_set_full_2d(0);
    EXPECT_EQ(ws_game_mode(), 0);
    // With full 2-D off, only recent activity counts as gameplay. The window for tags includes an
    // age of 2 and excludes 3.
    ws_last_tag_stamp = static_cast<i32>(frame_now()) - 2;
    EXPECT_EQ(ws_game_mode(), 1) << "a tag two frames ago";
    ws_last_tag_stamp = static_cast<i32>(frame_now()) - 3;
    EXPECT_EQ(ws_game_mode(), 0);
    gpu_ws_set_gte_game_mode(1);
    // The tag stamp is already too old here, so the GTE stamp decides alone. Its window is far
    // longer: 45 frames is the last age accepted.
    ws_last_gte_stamp = static_cast<i32>(frame_now()) - 45;
    EXPECT_EQ(ws_game_mode(), 1);
    ws_last_gte_stamp = static_cast<i32>(frame_now()) - 46;
    EXPECT_EQ(ws_game_mode(), 0);

    // The local viewport gate: values present store, anything else clears.
    gpu_ws_set_local_viewport_state_gate(kGate, values, 30);
    EXPECT_EQ(ws_local_viewport_state_value_count, 16);
    gpu_ws_set_local_viewport_state_gate(kGate, values, 0);
    EXPECT_EQ(ws_local_viewport_state_addr, 0u);
}

TEST_F(WsTest, ManualAnchorSplitsTheReveal) {
    // On the 320-pixel display, 16:9 gives a width of 426, which is 106 more than the original and
    // therefore 53 on each side.
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    ASSERT_EQ(ws_nw_configured_offset(), 53);
    // The shift is clamped to the offset of 53, then left = 53 + shift and right = 53 - shift. A
    // request for 1000 gives 106 and 0, and -20 gives 33 and 73, so the two sides still add up to
    // 106.
    gpu_ws_set_manual_view_anchor(1, 1000);
    WsView v;
    ws_view_current(&v);
    EXPECT_EQ(v.left, 106);
    EXPECT_EQ(v.right, 0);
    EXPECT_EQ(v.shift, 53);
    gpu_ws_set_manual_view_anchor(1, -20);
    ws_view_current(&v);
    EXPECT_EQ(v.left, 33);
    EXPECT_EQ(v.right, 73);

    next_frame();
    ws_view_current(&v);
    EXPECT_EQ(v.shift, -20) << "the previous frame's view still holds";
    next_frame();
    ws_view_current(&v);
    EXPECT_EQ(v.left, 53) << "two frames old: the centred reveal";
    EXPECT_EQ(v.shift, 0);

    // Native-wide margin with an anchor: both sides' reveal.
    EXPECT_EQ(psx_ws_x_margin(), 106);
    gpu_ws_set_cull_guard_pixels(4);
    EXPECT_EQ(psx_ws_x_margin(), 110);
}

// The camera's distance to each bound limits the reveal on that side, and whatever one side cannot
// use goes to the other. Guest words take effect only through ws_view_sample, so each change to
// them is followed by a new sample, and a later sample in the same frame replaces the earlier one.
TEST_F(WsTest, CameraAnchoringSamplesTheGuestWords) {
    const u32 cam = 0x80010100u, mn = 0x80010102u, mx = 0x80010104u, act = 0x80010106u;
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);  // keep the frame in the world
    gpu_ws_set_view_anchor(cam, mn, mx, act);
    psx_write_half(mn, 100);
    psx_write_half(mx, 1000);
    psx_write_byte(act, 1);
    // No room on the left means left = 0 and right = 106, so the shift is 0 - 53 = -53.
    psx_write_half(cam, 100);  // at the minimum: everything on the right
    ws_view_sample();
    WsView v;
    ws_view_current(&v);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.right, 106);
    EXPECT_EQ(v.shift, -53);

    psx_write_half(cam, 990);  // 10 short of the maximum
    ws_view_sample();
    ws_view_current(&v);
    EXPECT_EQ(v.right, 10);
    EXPECT_EQ(v.left, 96);

    // A position beyond the maximum is not clamped to it: the anchor is ignored and the reveal
    // falls back to 53 on each side.
    psx_write_half(cam, 2000);  // outside the bounds
    ws_view_sample();
    ws_view_current(&v);
    EXPECT_EQ(v.left, 53);
    EXPECT_EQ(v.right, 53);

    psx_write_byte(act, 0);
    psx_write_half(cam, 100);
    ws_view_sample();
    ws_view_current(&v);
    EXPECT_EQ(v.left, 53) << "anchoring inactive: centred";
    EXPECT_EQ(v.shift, 0);
}

TEST_F(WsTest, DebugSnapshotOfAnXSquashFrame) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    // The activation margin is the X margin plus this guard: 53 + 16 = 69.
    gpu_ws_set_activation_guard_pixels(16);
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.configured, 1);
    EXPECT_EQ(d.active, 1);
    EXPECT_EQ(d.game_mode, 1);
    // Full 2-D passes the world test, so the frame stays wide as long as no movie is detected.
    EXPECT_EQ(d.present_native_43, 0);
    EXPECT_EQ(d.x_margin, 53);
    EXPECT_EQ(d.activation_margin, 69);
    EXPECT_EQ(d.squash[0], 3);
    EXPECT_EQ(d.squash[1], 4);
    // Mode 1 squashes X instead of widening the target, hence a 3/4 ratio with no native-wide
    // extra.
    EXPECT_EQ(d.nw_extra, 0);
    EXPECT_EQ(d.auto_ui.ot_rank, -1);
    EXPECT_EQ(d.cur_frame, 5000u);
    gpu_ws_get_debug(nullptr);  // ignored
}

// ---- Split screen ----

TEST_F(WsTest, SplitAgesFollowTheDrawAreas) {
    // Left half only: the right age keeps growing.
    for (int f = 0; f < 10; ++f) {
        // Columns 0 to 159 are exactly the left half of 320. The vblank call closes the frame and
        // turns the halves seen in it into ages.
        draw_area(0, 0, 159, 239);
        ws_split_trace_vblank();
    }
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 255) << "never seen since the size was noted";
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);

    // Both halves, then only the left for nine frames.
    draw_area(0, 0, 159, 239);
    draw_area(160, 0, 319, 239);
    ws_split_trace_vblank();
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1);
    for (int f = 1; f <= 9; ++f) {
        draw_area(0, 0, 159, 239);
        ws_split_trace_vblank();
        // The right half's age equals f here. An age of 8 still counts as a split and 9 ends it,
        // so a few frames without one half do not switch the layout.
        EXPECT_EQ(gpu_last_frame_vertical_split_screen(), f <= 8 ? 1 : 0) << f;
    }

    // A width change resets both ages although both halves were drawn earlier in the frame.
    draw_area(0, 0, 159, 239);
    draw_area(160, 0, 319, 239);
    gpu_write_gp1(0x08000002u);  // 512 wide
    // The horizontal range is in video clocks, 5 per pixel at this width, so the mode and the
    // range must both be sent for the display to measure 512.
    gpu_write_gp1(0x06000000u | (0x260u + 512 * 5) << 12 | 0x260u);
    draw_area(0, 0, 511, 239);
    ws_split_trace_vblank();
    EXPECT_EQ(split_recent_display_w, 512);
    EXPECT_EQ(split_recent_left_age, 255);
    EXPECT_EQ(split_recent_right_age, 255);
    // The halves now meet at 256. Drawing both at the new width brings the ages straight back to
    // 0.
    draw_area(0, 0, 255, 239);
    draw_area(256, 0, 511, 239);
    ws_split_trace_vblank();
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 0);
}

// At this width the centre B is 128 and the tolerance A is 8, so a left half may end as late as
// 135 and a right half may start as early as 120.
TEST_F(WsTest, SplitToleranceEdgeAt256) {
    gpu_write_gp1(0x08000000u);                                  // 256 wide
    gpu_write_gp1(0x06000000u | (0x260u + 256 * 10) << 12 | 0x260u);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.width, 256);
    draw_area(0, 0, 135, 239);  // B + A - 1
    EXPECT_EQ(split_trace_this.left, 1);
    gp0({0xE3000000u});
    // Clearing the trace between the two draw-area words leaves only what the second one records.
    // Its right edge of 136 is one pixel beyond the last accepted value.
    split_trace_this = WsSplitTrace{};
    gp0({0xE4000000u | 239u << 10 | 136u});
    EXPECT_EQ(split_trace_this.left, 0);
    draw_area(120, 0, 255, 239);  // right half starting at B - A
    EXPECT_EQ(split_trace_this.right, 1);
}

TEST_F(WsTest, LocalViewportLayoutAndWidths) {
    EXPECT_EQ(ws_disp_w(), 320);
    // Start and end are equal, so no width can be derived from the range and the mode's nominal
    // 320 is used.
    gpu_write_gp1(0x06000000u | 0x260u << 12 | 0x260u);  // empty range: nominal width
    EXPECT_EQ(ws_disp_w(), 320);
    display_320x240();

    gpu_ws_configure(16, 9, 0, 0, 2);
    // The second argument picks the local half: 1 is the right one, which is why the base below is
    // 160.
    gpu_ws_set_netplay_local_viewport(1, 1);
    gpu_ws_set_local_viewport_native_wide(1);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0) << "no split seen";
    // Age 0 for both halves stands in for a frame in which each was drawn, so no drawing or vblank
    // is needed.
    split_recent_left_age = split_recent_right_age = 0;
    int base = 0, half = 0, wide = 0, extra = 0;
    ASSERT_EQ(ws_local_viewport_layout(&base, &half, &wide, &extra), 1);
    EXPECT_EQ(base, 160);
    EXPECT_EQ(half, 160);
    EXPECT_EQ(wide, 426);
    // The 160-pixel half is widened to the full 426, leaving (426 - 160) / 2 = 133 on each side.
    EXPECT_EQ(extra, 133);
    // While the local split is active, the display width and origin describe only the local half.
    // Code that uses them, such as the cull half width of 160 / 2 = 80, follows along.
    EXPECT_EQ(ws_disp_w(), 160);
    EXPECT_EQ(ws_disp_x(), 160);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 426);
    EXPECT_EQ(ws_nw_configured_offset(), 133);
    EXPECT_EQ(ws_cull_half_width(), 80);
    EXPECT_EQ(ws_game_mode(), 1) << "a native-wide split is gameplay";

    // A gate that does not match switches the local split off.
    u32 v = 3;
    gpu_ws_set_local_viewport_state_gate(kGate, &v, 1);
    psx_write_word(kGate, 4);
    EXPECT_EQ(ws_disp_w(), 320);
    // Both ages are still 0, so it is the unmatched gate alone that suppresses the split.
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
}

TEST_F(WsTest, TheSplitDividerIsDrawnOutsideTheWideHalf) {
    // A black, opaque primitive on the centre line over the whole height is the divider: it is drawn
    // with the wide target released, so that it does not show inside the widened half.
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_local_viewport_native_wide(1);
    struct Case {
        const char* name;
        std::vector<u32> words;
        bool local, divider;
    };
    // Rectangles are given as colour, y and x, then height and width. The first bar covers columns
    // 159 and 160 over all 240 lines, and each rejected case changes one property of it: colour,
    // transparency, height, position or the local viewport.
    const Case cases[] = {
        {"black bar on the centre line", {0x60000000u, 0u << 16 | 159u, 240u << 16 | 2u}, true, true},
        {"red bar", {0x600000F8u, 0u << 16 | 159u, 240u << 16 | 2u}, true, false},
        {"semi-transparent bar", {0x62000000u, 0u << 16 | 159u, 240u << 16 | 2u}, true, false},
        {"shorter than the display", {0x60000000u, 0u << 16 | 159u, 200u << 16 | 2u}, true, false},
        {"off the centre line", {0x60000000u, 0u << 16 | 100u, 240u << 16 | 2u}, true, false},
        {"vertical line on the centre", {0x40000000u, 0u << 16 | 160u, 239u << 16 | 160u}, true, true},
        {"black quad on the centre line",
         {0x28000000u, 0u << 16 | 159u, 0u << 16 | 161u, 240u << 16 | 159u, 240u << 16 | 161u}, true, true},
        {"no local viewport", {0x60000000u, 0u << 16 | 159u, 240u << 16 | 2u}, false, false},
    };
    for (const Case& c : cases) {
        gpu_ws_set_netplay_local_viewport(c.local ? 1 : 0, 0);
        split_recent_left_age = split_recent_right_age = 0;
        draw_area(0, 0, 159, 239);
        ASSERT_EQ(ws_native_wide_active(), c.local ? 1 : 0) << c.name;
        // Setting the draw area may leave records of its own, so the log is emptied and the check
        // below sees only the primitive's.
        gpu_record_clear();
        for (u32 w : c.words) gpu_write_gp0(w);
        EXPECT_EQ(gpu_record_count(kGrWideDisableTarget) > 0, c.divider) << c.name;
    }
}

TEST_F(WsTest, ModeOneWidthHook) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_netplay_local_viewport(1, 0);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160) << "no split seen";
    split_recent_left_age = split_recent_right_age = 3;
    // The squash is undone for the half: 160 * 4/3 = 213.3, which becomes 214. Widths that are not
    // half of the 320-pixel display, such as 161 and 0, pass through unchanged.
    EXPECT_EQ(psx_ws_local_viewport_width(160), 214);
    EXPECT_EQ(psx_ws_local_viewport_width(161), 161);
    EXPECT_EQ(psx_ws_local_viewport_width(0), 0);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160) << "only X-squash";
}

}  // namespace
