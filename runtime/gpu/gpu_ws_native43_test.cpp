// The native 4:3 decision as scripted frame sequences, backdrop coverage and its veto, the
// automatic backdrop value and its ring.
#include <string>

#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

int g_retain_cmd;
int retained() { return g_retain_cmd; }
int g_native;
int native_pred() { return g_native; }
int g_world;
int world_pred() { return g_world; }

TEST_F(WsTest, OffNeverPresentsNative43) {
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
}

TEST_F(WsTest, ModeOneNeedsAGameplaySignal) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "no gameplay signal";
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(psx_ws_x_margin(), 53);

    g_native = 1;
    gpu_ws_set_native_scene_predicate(native_pred);
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the native predicate forces 4:3";
    EXPECT_EQ(psx_ws_x_margin(), 0);
    g_native = 0;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);

    // A 24-bit display is a movie, always 4:3.
    next_frame();
    gpu_write_gp1(0x08000011u);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_set_full_2d(0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

TEST_F(WsTest, WorldPredicateCountsInNativeWideOnly) {
    g_world = 1;
    psx_mod_set_world_scene_predicate(world_pred);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(ws_native_wide_active(), 1);
    EXPECT_EQ(ws_nw_extra(), 106);
    g_world = 0;
    EXPECT_EQ(ws_native_wide_active(), 0);
    EXPECT_EQ(ws_nw_extra(), 0);
}

TEST_F(WsTest, RetainedPredicateKeepsTheDisplayStart) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    u32 v = 1;
    gpu_ws_set_gameplay_state_gate(kGate, &v, 1);
    psx_write_word(kGate, 0);  // a menu: no gameplay
    g_retain_cmd = 1;
    psx_mod_set_retained_scene_predicate(retained);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(s_ws_scene_hold.retained, 1);
    EXPECT_EQ(s_ws_scene_hold.key, 0);

    // Gameplay returns, the game asks to keep 4:3 on the same display start.
    psx_write_word(kGate, 1);
    g_retain_cmd = 2;
    for (int f = 0; f < 4; ++f) {
        next_frame();
        EXPECT_EQ(gpu_ws_present_native_43(), 1) << f;
    }
    // Another display start resets the hold; the gate now says gameplay and sustained overhang
    // keeps the world.
    gpu_write_gp1(0x05000000u | 320u);
    next_frame();
    ws_sust_ovh_stamp = static_cast<i32>(frame_now());
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the reset clears the overhang stamps";
    ws_sust_ovh_stamp = static_cast<i32>(frame_now());
    next_frame();
    ws_sust_ovh_stamp = static_cast<i32>(frame_now());
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsTest, LatchHoldsTheWorldAfterOverhang) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    ws_last_tag_stamp = static_cast<i32>(frame_now());  // gameplay by tagging
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "no world signal";
    ws_sust_ovh_stamp = static_cast<i32>(frame_now());
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    // Overhang keeps the world for 6 frames, and the hold it refreshed for 6 more.
    for (int f = 1; f <= 13; ++f) {
        next_frame();
        ws_last_tag_stamp = static_cast<i32>(frame_now());
        EXPECT_EQ(gpu_ws_present_native_43(), f <= 12 ? 0 : 1) << f;
    }
}

// One frame of 2-D backdrop: textured rectangles [x0, x1) over the whole height, then a polygon
// that ends the background phase and evaluates the coverage.
void backdrop_frame(int x0, int x1) {
    gp0({0xE3000000u, 0xE4000000u | 239u << 10 | 1023u, 0xE5000000u});
    for (int x = x0; x < x1; x += 64) {
        const int w = std::min(64, x1 - x);
        for (int y = 0; y < 240; y += 60)
            gp0({0x64808080u, static_cast<u32>(y) << 16 | (static_cast<u32>(x) & 0xFFFF), 0, 60u << 16 | static_cast<u32>(w)});
    }
    gp0({0x20000000u, 0, 10, 10u << 16});
}

TEST_F(WsTest, ShortBackdropCoverageSetsTheVeto) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    backdrop_frame(0, 320);  // covers 4:3 only: short
    EXPECT_EQ(ws_bdx.full, 1);
    EXPECT_EQ(ws_bdx.short_, 1);
    EXPECT_EQ(ws_bdx.canon_pct, 100);
    EXPECT_EQ(ws_bdx.veto, 0) << "one short frame";
    next_frame(7);
    backdrop_frame(0, 320);
    EXPECT_EQ(ws_bdx.veto, 0) << "seven frames apart";
    next_frame(6);
    backdrop_frame(0, 320);
    EXPECT_EQ(ws_bdx.veto, 1);
    EXPECT_TRUE(ws_backdrop_veto_current());
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.backdrop.veto, 1);
    EXPECT_EQ(d.backdrop.short_frames, 3u);
    EXPECT_EQ(d.backdrop.reveal, 53);

    // A backdrop reaching into both margins is not short.
    next_frame();
    backdrop_frame(-60, 380);
    EXPECT_EQ(ws_bdx.short_, 0);
    EXPECT_EQ(ws_bdx.left_pct, 100);
    EXPECT_EQ(ws_bdx.right_pct, 100);
    next_frame(7);
    EXPECT_FALSE(ws_backdrop_veto_current());
}

// The ring's running sequence, from the head of its JSON.
u32 ring_seq() {
    char buf[64];
    psx_ws_backdrop_ring_json(buf, sizeof buf);
    return static_cast<u32>(std::stoul(std::string(buf).substr(6)));
}

TEST_F(WsTest, AdaptivePreloadMovesTheBackdropValue) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    const u32 seq = ring_seq();
    EXPECT_EQ(psx_ws_backdrop_value(500, 0, 100), 500) << "only native-wide";
    EXPECT_EQ(ring_seq(), seq) << "a value returned unchanged leaves no ring entry";
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_margin_override(53);
    EXPECT_EQ(psx_ws_backdrop_preload(), 1);
    EXPECT_EQ(psx_ws_backdrop_value(500, 0, 100), 483);  // ceil(5300 / 320) = 17
    EXPECT_EQ(ring_seq(), seq + 1);
    EXPECT_EQ(psx_ws_backdrop_value(500, 1, -100), 517);
    EXPECT_EQ(psx_ws_backdrop_value(5, 0, 100), 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    EXPECT_EQ(psx_ws_backdrop_value(500, 0, 100), 500);
}

TEST_F(WsTest, BackdropRingKeepsTheNewest512) {
    for (int i = 0; i < 600; ++i) psx_ws_backdrop_ring_note(0x80010000u + i, 1, 2, i, i + 1, 0, 0, 0, 0, 0);
    std::string buf(512 * 200 + 1024, '\0');
    const int n = psx_ws_backdrop_ring_json(buf.data(), static_cast<int>(buf.size()));
    buf.resize(static_cast<size_t>(n));
    EXPECT_EQ(buf.compare(0, 6, "\"seq\":"), 0);
    EXPECT_NE(buf.find(",\"n\":512,\"ents\":["), std::string::npos) << buf.substr(0, 40);
    const size_t first = buf.find("{\"f\":");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(buf.find("\"o\":", first), std::string::npos);
    EXPECT_EQ(buf.compare(buf.find("\"pc\":", first), 15, "\"pc\":\"80010058\""), 0) << "oldest kept: note 88";
    EXPECT_EQ(buf.back(), ']');
    // The values in and out are kept as their low halves.
    psx_ws_backdrop_ring_note(0, 2, 0, 0x12345, -1, 0, 0, 0, 0, 0);
    buf.assign(512 * 200 + 1024, '\0');
    buf.resize(static_cast<size_t>(psx_ws_backdrop_ring_json(buf.data(), static_cast<int>(buf.size()))));
    EXPECT_NE(buf.find("\"o\":9029,\"fin\":65535,"), std::string::npos) << buf.substr(buf.size() - 160);
    // A small buffer stops early but stays closed.
    char small[300];
    const int m = psx_ws_backdrop_ring_json(small, sizeof small);
    EXPECT_LT(m, 300);
    EXPECT_EQ(small[m - 1], ']');
}

TEST_F(WsTest, BackgroundTagsRouteTheirPacketsIntoTheBackdrop) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    ASSERT_EQ(gpu_ws_present_native_43(), 0);
    constexpr u32 kQuad = 0x80030000u, kPoly = 0x80030100u, kOther = 0x80030200u;
    put_packet(kQuad, {0x28000080u, xy(0, 0), xy(160, 0), xy(0, 240), xy(160, 240)});
    put_packet(kPoly, {0x24808080u, xy(0, 0), 0, xy(50, 0), 0, xy(0, 50), 0});
    put_packet(kOther, {0x28000040u, xy(0, 0), xy(8, 0), xy(0, 8), xy(8, 8)});
    const WsTagStats& st = ws_background_tag_stats;
    const WsTagStats before = st;

    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    gpu_ws_tag_background_prim(kQuad);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 1);
    send_packet(kQuad);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "a current tag with the same words";
    EXPECT_EQ(st.hits, before.hits + 1);
    EXPECT_EQ(st.last_hit_frame, frame_now());

    // The colour changed since tagging: a guard mismatch, and the packet is not backdrop.
    psx_write_word(kQuad + 4, 0x280000FFu);
    send_packet(kQuad);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    EXPECT_EQ(st.mismatch, before.mismatch + 1);
    EXPECT_EQ(ws_bg_src_lo, (kQuad + 4) & 0x1FFFFFFFu);

    // While the tags decide, a world-tagged packet leaves the textured-edges rule.
    gpu_ws_set_nw_textured_edges(1, 100);
    send_packet(kPoly);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 2);
    gpu_ws_tag_world_primitive(kPoly, 1);
    send_packet(kPoly);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    EXPECT_EQ(ws_bg_src_lo, (kQuad + 4) & 0x1FFFFFFFu);
    EXPECT_EQ(ws_bg_src_hi, (kPoly + 4) & 0x1FFFFFFFu);

    // Three frames on, the quad's tag is stale although another packet was tagged since.
    psx_write_word(kQuad + 4, 0x28000080u);
    next_frame(3);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    gpu_ws_tag_background_prim(kOther);
    send_packet(kQuad);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    EXPECT_EQ(st.stale, before.stale + 1);
    send_packet(kPoly);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 2) << "the world tag is old as well";

    // Presented at 4:3, the tags are not consulted.
    gpu_ws_set_full_2d(0);
    gpu_ws_tag_background_prim(kQuad);
    send_packet(kQuad);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    EXPECT_EQ(st.hits, before.hits + 1);
}

TEST_F(WsTest, BackdropSitesArePhysical) {
    const u32 sites[] = {0x80012344u, 0xA0012348u};
    psx_ws_set_backdrop_sites(sites, 2);
    EXPECT_EQ(psx_ws_is_backdrop_site(0x00012344u), 1);
    EXPECT_EQ(psx_ws_is_backdrop_site(0x80012348u), 1);
    EXPECT_EQ(psx_ws_is_backdrop_site(0x8001234Cu), 0);
    psx_ws_set_backdrop_sites(sites, 0);
    EXPECT_EQ(psx_ws_backdrop_site_count(), 0);
}

}  // namespace

namespace {

// A flat triangle spanning x0..x1 on the 320-wide display.
void flat_triangle(int x0, int x1) {
    auto v = [](int x, int y) { return static_cast<u32>(static_cast<u16>(x)) | static_cast<u32>(y) << 16; };
    gp0({0x20FFFFFFu, v(x0, 10), v(x1, 10), v(x0, 40)});
}

}  // namespace

TEST_F(WsTest, OverhangingPolygonsMarkAndSustainTheirFrames) {
    // Polygons reaching more than 24 pixels past either edge count; the fourth in a frame marks
    // the frame, and a marked frame right after another sets the sustained stamp the world test
    // reads.
    struct Case {
        const char* name;
        int x0, x1;    // the triangle's x extent
        int per_frame;
        bool marked, sustained;
    };
    const Case cases[] = {
        {"inside the margins", -24, 344, 4, false, false},
        {"past the left edge", -25, 100, 4, true, true},
        {"past the right edge", 10, 345, 4, true, true},
        {"three a frame", -100, 400, 3, false, false},
    };
    for (const Case& c : cases) {
        ws_reset_frame_state();
        i32 first = 0;
        for (int f = 0; f < 2; ++f) {
            next_frame();
            if (f == 0) first = static_cast<i32>(frame_now());
            for (int k = 0; k < c.per_frame; ++k) flat_triangle(c.x0, c.x1);
            EXPECT_EQ(ws_ovh_count, c.marked || c.per_frame == 3 ? c.per_frame : 0) << c.name;
        }
        EXPECT_EQ(ws_ovh_prev, c.marked || c.per_frame == 3 ? c.per_frame : 0) << c.name;
        EXPECT_EQ(ws_last_ovh_stamp == first + 1, c.marked) << c.name;
        EXPECT_EQ(ws_sust_ovh_stamp == first + 1, c.sustained) << c.name;
    }
    // A frame between two marked ones breaks the run.
    ws_reset_frame_state();
    next_frame();
    for (int k = 0; k < 4; ++k) flat_triangle(-60, 60);
    next_frame(2);
    for (int k = 0; k < 4; ++k) flat_triangle(-60, 60);
    EXPECT_EQ(ws_last_ovh_stamp, static_cast<i32>(frame_now()));
    EXPECT_NE(ws_sust_ovh_stamp, static_cast<i32>(frame_now()));
    EXPECT_EQ(ws_ovh_prev, 0);

    // In native-wide mode with a gameplay signal, two frames of overhang keep the world.
    ws_reset_frame_state();
    next_frame(10);
    gpu_ws_configure(16, 9, 0, 0, 2);
    ws_last_tag_stamp = static_cast<i32>(frame_now());
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    for (int f = 0; f < 2; ++f) {
        next_frame();
        ws_last_tag_stamp = static_cast<i32>(frame_now());
        for (int k = 0; k < 4; ++k) flat_triangle(-60, 60);
    }
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsTest, ResetReturnsTheFrameTrackingToPowerOn) {
    // GP1(00h) puts the tag stamp, the packet-tag tables, the movie answer and the split-screen
    // trace back to their power-on values, as the power-on itself does.
    ws_last_tag_stamp = static_cast<i32>(frame_now());
    s_ws_fmv_cached = 1;
    split_recent_left_age = split_recent_right_age = 3;
    split_recent_display_w = 320;
    split_trace_last.width = 320;
    ws_hud_anchor_tags[5].used = 1;
    ws_background_tags[7].used = 1;
    ws_background_tags_used = 1;
    ws_feedback_rect_tags[2].used = 1;
    ws_ovh_count = 7;
    ws_ovh_frame = static_cast<i32>(frame_now());
    // A state load resets the scene tracking but keeps the movie answer and the split trace.
    u8 blob[kGpuSnapshotBytes];
    ASSERT_EQ(gpu_snapshot_write(blob), kGpuSnapshotBytes);
    ASSERT_EQ(gpu_snapshot_read(blob, kGpuSnapshotBytes), 1);
    EXPECT_EQ(ws_ovh_count, 0);
    EXPECT_EQ(ws_hud_anchor_tags[5].used, 0);
    EXPECT_EQ(split_recent_left_age, 3);
    EXPECT_EQ(s_ws_fmv_cached, 1);
    ws_hud_anchor_tags[5].used = 1;
    ws_ovh_count = 7;
    gpu_write_gp1(0x00000000u);
    EXPECT_EQ(ws_last_tag_stamp, static_cast<i32>(frame_now()) - 1000);
    EXPECT_EQ(s_ws_fmv_cached, 0);
    EXPECT_EQ(split_recent_left_age, 0xFF);
    EXPECT_EQ(split_recent_right_age, 0xFF);
    EXPECT_EQ(split_recent_display_w, 0);
    EXPECT_EQ(split_trace_last.width, 0);
    EXPECT_EQ(ws_hud_anchor_tags[5].used, 0);
    EXPECT_EQ(ws_background_tags[7].used, 0);
    EXPECT_EQ(ws_background_tags_used, 0);
    EXPECT_EQ(ws_feedback_rect_tags[2].used, 0);
    EXPECT_EQ(ws_ovh_count, 0);
    EXPECT_EQ(ws_ovh_frame, -1);
}
