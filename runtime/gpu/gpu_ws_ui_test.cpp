// Interface transforms of X-squash mode: rounding, the size gates, the thirds rule, screen tags,
// proportional sizing and the shared split-screen copies.
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

// Checks the transforms against hand-worked numbers on a 320-wide display, at 3/4 unless a test
// configures another ratio. Most cases plant one prepass candidate that matches a made-up current
// command and call a transform directly; the screen tag cases send real packets and read the
// recorded triangles instead. The settings and the current command are globals, so the fixture
// puts them back after each test.
class WsUi : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        draw_area(0, 0, 319, 239);
        gpu_ws_configure(16, 9, 0, 0, 1);
        gpu_ws_set_auto_ui_squash(1);
    }
    void TearDown() override {
        gpu_ws_set_auto_ui_squash(0);
        gpu_ws_set_auto_ui_proportional(0);
        ws_shared_ui_copy = -1;
        gp0_cmd_source_addr = kGpuNoSource;
        WsTest::TearDown();
    }
    // Makes the current command a prepass candidate anchored at c with band anchor y cy.
    static void candidate(int c, int cy) {
        // The candidate's key, word count and fingerprint must describe the same command as the
        // gp0_ state, or the lookup rejects it and the rectangle comes back unchanged.
        gp0_cmd_source_addr = 0x5004;
        gp0_words_needed = 4;
        const u32 w[4] = {0x64808080u, 0, 0, 0};
        for (int i = 0; i < 4; ++i) gp0_cmd_buf[i] = w[i];
        WsUiCandidate& k = ws_ui_prepass[0];
        k = WsUiCandidate{};
        k.key = psx_gpu_packet_key(0x5004);
        k.words = 4;
        k.fingerprint = ws_packet_fingerprint(w, 4);
        k.anchor = c;
        k.band_y = cy;
        ws_ui_prepass_count = 1;
        // The count is 1 after every call, so only the generation tells the lookup that the table
        // changed.
        ++ws_ui_prepass_gen;
    }
public:
    // Public because the comparison operator outside the class names it. `changed` holds the
    // transform's return value and is ignored in the inputs.
    struct Rect {
        int x, y, w, h, changed;
    };

protected:
    static Rect rect(int x, int y, int w, int h) {
        const int c = ws_auto_ui_transform_rect(&x, &y, &w, &h);
        return Rect{x, y, w, h, c};
    }
};

bool operator==(const WsUi::Rect& a, const WsUi::Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.changed == b.changed;
}

TEST_F(WsUi, RoundingAndGates) {
    // 2 * 3/4 is 1.5 and rounds away from zero on both sides; -20 gives exactly -15.
    EXPECT_EQ(ws_sq(2), 2);
    EXPECT_EQ(ws_sq(-2), -2);
    EXPECT_EQ(ws_sq(-20), -15);
    EXPECT_EQ(ws_projected_hud_shift(320), 40);

    candidate(320, 20);
    struct Case {
        Rect in, out;
    } cases[] = {
        {{300, 30, 16, 16, 0}, {305, 30, 12, 16, 1}},   // squashed about the group anchor
        {{0, 0, 320, 240, 0}, {0, 0, 320, 240, 0}},     // full screen
        {{60, 50, 200, 70, 0}, {60, 50, 200, 70, 0}},   // wide and tall panel
    };
    for (const Case& k : cases) EXPECT_TRUE(rect(k.in.x, k.in.y, k.in.w, k.in.h) == k.out) << k.in.x;

    // Squash off: nothing changes.
    gpu_ws_configure(4, 3, 0, 0, 1);
    // With a candidate in place, the unchanged result comes from the equal ratio and not from a
    // failed lookup.
    candidate(320, 20);
    EXPECT_TRUE(rect(300, 30, 16, 16) == (Rect{300, 30, 16, 16, 0}));
    int qx[4] = {300, 316, 300, 316}, qy[4] = {30, 30, 46, 46};
    ws_auto_ui_transform_quad(qx, qy);
    EXPECT_EQ(qx[0], 300);
}

TEST_F(WsUi, ProportionalSizingAndSharedCopies) {
    gpu_ws_set_auto_ui_proportional(1);
    candidate(320, 20);
    EXPECT_TRUE(rect(300, 30, 16, 16) == (Rect{305, 30, 12, 16, 1})) << "16:9: proportional does not apply";
    gpu_ws_configure(21, 9, 0, 0, 1);  // 4/7
    candidate(320, 20);
    // The y factor is about 0.873 and the x factor about 0.499. The x edges at -20 and -4 from the
    // anchor become -10 and -2, giving x 310 and width 8; the y edges at 10 and 26 become 9 and
    // 23, giving y 29 and height 14.
    EXPECT_TRUE(rect(300, 30, 16, 16) == (Rect{310, 29, 8, 14, 1}));
    int tx[3] = {300, 316, 300}, ty[3] = {30, 30, 46};
    ws_auto_ui_transform_part(tx, ty);
    EXPECT_EQ(tx[0], 310);
    EXPECT_EQ(ty[2], 43);

    gpu_ws_set_auto_ui_proportional(0);
    gpu_ws_configure(16, 9, 0, 0, 1);
    for (int copy : {0, 1}) {
        // The element starts on its own anchor, so squashing leaves x at 100 and the result shows
        // the copy's shift of -80 or +80 alone.
        candidate(100, 20);
        ws_shared_ui_copy = copy;
        EXPECT_EQ(rect(100, 30, 16, 16).x, copy == 0 ? 20 : 180);
    }
}

TEST_F(WsUi, ThirdsRuleForFixedSprites) {
    gpu_ws_configure(16, 9, 0, 1, 1);  // HUD sprite squash on
    struct Case {
        // The sprite centres 98, 158 and 268 fall in the left, middle and right thirds, so the
        // anchors are 0, 160 and 320. For 150 the offset -10 becomes -7.5, rounded to -8, hence
        // 152.
        int x, out;
    } cases[] = {{90, 68}, {150, 152}, {260, 275}};
    for (const Case& k : cases) {
        int x = k.x, y = 10, h = 16;
        EXPECT_EQ(ws_sprt_fixed_transform(&x, &y, 16, &h), 12);
        EXPECT_EQ(x, k.out) << "sprite at " << k.x;
    }
    gpu_ws_configure(16, 9, 0, 0, 1);
    int x = 90, y = 10, h = 16;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, &y, 16, &h), 0) << "without HUD sprite squash";
}

TEST_F(WsUi, ScreenTagsSquashAndStretchQuads) {
    // With the automatic squash off, no candidate can move the quads and the result comes from the
    // tags.
    gpu_ws_set_auto_ui_squash(0);
    put_packet(0x6000, {0x28FFFFFFu, xy(300, 10), xy(316, 10), xy(300, 26), xy(316, 26)});
    gpu_ws_tag_screen_prim(0x6000, 320);
    gpu_record_clear();
    send_packet(0x6000);
    // A quad is drawn as two triangles, so the last record is its second half.
    const GrRecord* t = gpu_record_last(kGrDrawFlatTriangle);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->a[0], 317) << "x 316 squashed about 320";  // the second half starts at P1

    put_packet(0x6100, {0x28FFFFFFu, xy(40, 10), xy(280, 10), xy(40, 26), xy(160, 26)});
    gpu_ws_tag_stretched_prim(0x6100, 40, 280, 0, 320);
    gpu_record_clear();
    send_packet(0x6100);
    const auto& calls = gpu_record_calls();
    const GrRecord* first = nullptr;
    for (const GrRecord& r : calls)
        if (r.slot == kGrDrawFlatTriangle && !first) first = &r;
    ASSERT_NE(first, nullptr);
    // Over the stretch range, 40 maps to 30 and 280 to 290, so the panel grows from 240 to 260
    // wide while its margins of 40 shrink to 30.
    EXPECT_EQ(first->a[0], 30);
    EXPECT_EQ(first->a[2], 290);
    EXPECT_EQ(first->a[4], 30);
    const GrRecord* second = gpu_record_last(kGrDrawFlatTriangle);
    // The fourth vertex lies halfway through the range: 30 + 120 * 260 / 240 = 160.
    EXPECT_EQ(second->a[4], 160);
}

}  // namespace
