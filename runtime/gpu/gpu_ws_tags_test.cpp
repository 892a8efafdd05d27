// Widescreen primitive tags through guest packets sent to GP0: how long a tag holds, the
// fingerprint guard, the sprite anchoring tag, refused tags, interface grouping and the census.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "psx_cpu.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

constexpr u32 kPacket = 0x1000;

class WsTags : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        draw_area(0, 0, 319, 239);
        ws_hud_tag_stats = WsTagStats{};
    }
    // A 16 x 16 textured rectangle at x 300.
    static void put_sprite(u32 colour = 0x808080) {
        put_packet(kPacket, {0x64000000u | colour, xy(300, 100), 0, 16u << 16 | 16u});
    }
    // x and width the last textured rectangle was drawn with.
    static std::pair<int, int> drawn() {
        gpu_record_clear();
        send_packet(kPacket);
        const GrRecord* s = gpu_record_last(kGrDrawTexturedRectScaled);
        const GrRecord* r = gpu_record_last(kGrDrawTexturedRect);
        const GrRecord* last = s ? s : r;
        if (!last) return {-1, -1};
        return {static_cast<int>(last->a[0]), static_cast<int>(last->a[2])};
    }
    static int used(const WsPacketTag* t) {
        int n = 0;
        for (int i = 0; i < kWsTags; ++i) n += t[i].used;
        return n;
    }
};

TEST_F(WsTags, HudTagHoldsThreeFramesAndGuardsTheWords) {
    gpu_ws_configure(16, 9, 0, 0, 1);  // X-squash 3/4
    put_sprite();
    gpu_ws_tag_hud_prim(kPacket, 1);
    for (int age = 0; age <= 2; ++age) {
        EXPECT_EQ(drawn(), std::make_pair(305, 12)) << "frame f + " << age;
        next_frame();
    }
    EXPECT_EQ(drawn(), std::make_pair(300, 16)) << "frame f + 3";
    EXPECT_GE(ws_hud_tag_stats.hits, 3u);
    EXPECT_GE(ws_hud_tag_stats.stale, 1u);

    // Retagged, then the game changes the colour word: the guard no longer matches.
    gpu_ws_tag_hud_prim(kPacket, 1);
    put_sprite(0x404040);
    EXPECT_EQ(drawn(), std::make_pair(300, 16));
    EXPECT_GE(ws_hud_tag_stats.mismatch, 1u);

    // A left anchor: x 10 -> 7.5 rounded away from zero.
    put_packet(kPacket, {0x64808080u, xy(10, 100), 0, 16u << 16 | 16u});
    gpu_ws_tag_hud_prim(kPacket, -1);
    EXPECT_EQ(drawn().first, 8);
}

TEST_F(WsTags, RefusedTagsStoreNothing) {
    put_sprite();
    const u64 rejected0 = ws_hud_tag_stats.rejected;
    gpu_ws_configure(4, 3, 0, 0, 2);  // native-wide at 4:3
    gpu_ws_tag_hud_prim(kPacket, 1);
    gpu_ws_configure(4, 3, 0, 0, 0);  // off
    gpu_ws_tag_hud_prim(kPacket, 1);
    EXPECT_EQ(ws_hud_tag_stats.rejected, rejected0 + 2);
    EXPECT_EQ(used(ws_hud_anchor_tags), 0);

    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_tag_hud_prim(kPacket + 2, 1);           // not word-aligned
    gpu_ws_tag_hud_prim(0xFFFFFFFCu, 1);           // the reserved address
    put_packet(0x3000, {0x01000000u});             // not a drawing command
    gpu_ws_tag_hud_prim(0x3000, 1);
    EXPECT_EQ(used(ws_hud_anchor_tags), 0);

    // Radial mask scales outside 1..64 and NaN.
    put_packet(0x2000, {0x28FFFFFFu, xy(150, 110), xy(170, 110), xy(150, 130), xy(170, 130)});
    for (float s : {0.5f, 65.0f, std::nanf("")}) gpu_ws_tag_radial_screen_mask_quad(0x2000, s);
    int radial = 0;
    for (const WsRadialMaskTag& e : ws_radial_screen_mask_tags) radial += e.tag.used;
    EXPECT_EQ(radial, 0);
    gpu_ws_tag_radial_screen_mask_quad(0x2000, 2.0f);
    for (const WsRadialMaskTag& e : ws_radial_screen_mask_tags) radial += e.tag.used;
    EXPECT_EQ(radial, 1);

    // Reveal edges: sides 0 stores nothing, sides 3 stores "both".
    gpu_ws_tag_reveal_edge_quad(0x2000, 0);
    EXPECT_EQ(used(ws_reveal_edge_tags), 0);
    gpu_ws_tag_reveal_edge_quad(0x2000, 3);
    ASSERT_EQ(used(ws_reveal_edge_tags), 1);
    for (const WsPacketTag& e : ws_reveal_edge_tags) {
        if (e.used) {
            EXPECT_EQ(e.value, 0);
        }
    }

    // Background tags accept opaque polygons only.
    put_packet(0x2100, {0x2AFFFFFFu, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
    gpu_ws_tag_background_prim(0x2100);
    EXPECT_EQ(ws_background_tags_used, 0);
    gpu_ws_tag_background_prim(0x2000);
    EXPECT_EQ(ws_background_tags_used, 1);
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
}

TEST_F(WsTags, SpriteTagAnchorsWithoutAGuard) {
    constexpr u32 kAnchorWord = 0x4000;
    psx_write_word(kAnchorWord, 0xABCD0000u | 320u);  // the low half is the anchor x
    gpu_ws_configure(16, 9, kAnchorWord, 0, 1);
    put_sprite();
    CPUState cpu{};
    cpu.gpr[4] = kPacket;
    cpu.read_word = psx_read_word;
    psx_ws_sprite_tag(&cpu);
    EXPECT_EQ(ws_last_tag_stamp, static_cast<i32>(frame_now()));
    EXPECT_EQ(drawn(), std::make_pair(305, 12));
    put_sprite(0x101010);  // words changed: still tagged
    EXPECT_EQ(drawn(), std::make_pair(305, 12));
    next_frame(3);
    EXPECT_EQ(drawn(), std::make_pair(300, 16));
}

TEST_F(WsTags, RoleTableKeepsBothBytesWithinAFrame) {
    gpu_ws_tag_hud_primitive(kPacket, -5);
    gpu_ws_tag_world_primitive(kPacket, 1);
    const WsPrimitiveRole* r = ws_role_lookup(psx_gpu_packet_key(kPacket));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hud, 255);
    EXPECT_EQ(r->world, 1);
    next_frame();
    gpu_ws_tag_world_primitive(kPacket, 1);  // a new frame clears the HUD byte
    EXPECT_EQ(ws_role_lookup(psx_gpu_packet_key(kPacket))->hud, 0);
    next_frame(3);
    EXPECT_EQ(ws_role_lookup(psx_gpu_packet_key(kPacket)), nullptr);
}

struct Item {
    i32 band, x, w, y, h, anchor, group;
};

TEST(WsUiGroups, AnchorsAndJoins) {
    // Three separate groups anchor by the third their span's centre lies in.
    Item a[3] = {{1, 10, 50, 10, 8, 0, 0}, {2, 130, 60, 10, 8, 0, 0}, {3, 280, 30, 10, 8, 0, 0}};
    ws_ui_group_assign(&a[0].band, 3, 320, 0, 0);
    EXPECT_EQ(a[0].anchor, 0);
    EXPECT_EQ(a[1].anchor, 160);
    EXPECT_EQ(a[2].anchor, 320);
    EXPECT_EQ(a[1].group, 1);
    EXPECT_EQ(ws_ui_anchor_for_bounds(10, 50, 320), 0);
    EXPECT_EQ(ws_ui_anchor_for_bounds(280, 30, 320), 320);

    // Two digits 10 pixels apart, drawn one after the other, join.
    Item d[2] = {{5, 100, 8, 50, 8, 0, 0}, {6, 118, 8, 50, 8, 0, 0}};
    ws_ui_group_assign(&d[0].band, 2, 320, 0, 1);
    EXPECT_EQ(d[1].group, 0);
    EXPECT_EQ(d[0].anchor, 113) << "in place: the group's own centre";
    // With another primitive between them they join only when they share a band key.
    Item m[3] = {{5, 100, 8, 50, 8, 0, 0}, {9, 200, 8, 150, 8, 0, 0}, {6, 118, 8, 50, 8, 0, 0}};
    ws_ui_group_assign(&m[0].band, 3, 320, 0, 0);
    EXPECT_NE(m[2].group, m[0].group);
    m[2].band = 5;
    ws_ui_group_assign(&m[0].band, 3, 320, 0, 0);
    EXPECT_EQ(m[2].group, m[0].group);

    // Dense: every item is its own group at the display centre.
    ws_ui_group_assign(&m[0].band, 3, 320, 1, 0);
    EXPECT_EQ(m[2].group, 2);
    EXPECT_EQ(m[0].anchor, 160);
}

TEST_F(WsTags, CensusDumpRefusesNamesAndNeverOverwrites) {
    char dir[] = "/tmp/halcyne-census-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("XDG_DATA_HOME", dir, 1);
    if (gpu_ws_census_seq() == 0) {
        EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, "never.csv"), 0);
    }

    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_census_set(7), 1);
    const u64 seq0 = gpu_ws_census_seq();
    put_sprite();
    send_packet(kPacket);
    gpu_ws_census_set(0);
    send_packet(kPacket);
    EXPECT_EQ(gpu_ws_census_seq(), seq0 + 1);

    for (const char* bad : {"", "../up.csv", "a/b.csv", "..", "ctl\x01.csv", "back\\slash"})
        EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, bad), -1) << bad;
    EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, std::string(256, 'a').c_str()), -1);

    const u32 f = frame_now();
    EXPECT_EQ(gpu_ws_census_dump(f, f, "c.csv"), 1);
    const std::string path = std::string(dir) + "/halcyne/diagnostics/c.csv";
    std::ifstream in(path);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_EQ(header, "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
    EXPECT_EQ(row, std::to_string(f) + ",0x00001004,0,0,300,100,300,300,0,0x64,0");
    EXPECT_EQ(gpu_ws_census_dump(f, f, "c.csv"), -1) << "an existing file is never replaced";
    // A symbolic link in its place is not followed.
    ASSERT_EQ(symlink("/dev/null", (std::string(dir) + "/halcyne/diagnostics/l.csv").c_str()), 0);
    EXPECT_EQ(gpu_ws_census_dump(f, f, "l.csv"), -1);
    EXPECT_EQ(gpu_ws_census_dump(f + 1, f + 5, "none.csv"), 0);

    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace
