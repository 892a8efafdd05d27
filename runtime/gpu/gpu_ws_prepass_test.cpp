// The interface prepass over ordering tables built in guest RAM and run as the DMA runs them:
// ranks, caps, rejects, the dense flag, and the node checks that drop a stale prepass.
#include <string>
#include <vector>

#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

constexpr u32 kEnd = 0xFFFFFF;

class WsPrepass : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 1);  // X-squash 3/4
        gpu_ws_set_auto_ui_squash(1);
        draw_area(0, 0, 319, 239);
        for (u32& n : ws_ui_stale_why) n = 0;
    }
    void TearDown() override {
        gpu_ws_set_auto_ui_squash(0);
        WsTest::TearDown();
    }
    // A 16 x 16 textured sprite (3 words).
    static std::vector<u32> sprite(int x, int y, u32 colour = 0x808080) {
        return {0x7C000000u | colour, xy(x, y), 0};
    }
    static void put(u32 addr, const std::vector<u32>& words, u32 next) {
        psx_write_word(addr, static_cast<u32>(words.size()) << 24 | next);
        for (size_t i = 0; i < words.size(); ++i) psx_write_word(addr + 4 + 4 * static_cast<u32>(i), words[i]);
    }
    // Empty node, then a node of the given words: one rank of the table.
    static void rank_node(u32 at, const std::vector<u32>& words, u32 next) {
        put(at, {}, at + 0x10);
        put(at + 0x10, words, next);
    }
};

TEST_F(WsPrepass, HudSpriteOfTheTopRankIsPlacedAtItsEdge) {
    rank_node(0x10000, sprite(100, 100), 0x10100);      // rank 0: the world
    rank_node(0x10100, sprite(300, 20), kEnd);          // rank 1: the HUD
    gpu_record_clear();
    run_list(0x10000);
    EXPECT_EQ(ws_ui_prepass_rank, 1);
    ASSERT_EQ(ws_ui_prepass_count, 1);
    EXPECT_EQ(ws_ui_prepass[0].anchor, 320);
    EXPECT_EQ(ws_ui_prepass[0].band_y, 20) << "upper half: the group's top";
    const auto& calls = gpu_record_calls();
    std::vector<std::pair<i64, i64>> drawn;
    for (const GrRecord& r : calls)
        if (r.slot == kGrDrawTexturedRect || r.slot == kGrDrawTexturedRectScaled) drawn.push_back({r.a[0], r.a[2]});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], std::make_pair(i64{100}, i64{16})) << "the world is left alone";
    EXPECT_EQ(drawn[1], std::make_pair(i64{305}, i64{12}));
    EXPECT_EQ(ws_auto_ui_transform_count, 1u);
}

// A rectangle's family key takes the CLUT from command word 2; a sprite of two words has none,
// whatever the command before it held there.
TEST_F(WsPrepass, TwoWordSpritesHaveNoClutInTheirFamilyKey) {
    const u32 clut = 0x7FC0u;
    rank_node(0x10000, {0x64808080u, xy(10, 100), clut << 16, 16u << 16 | 16u, 0x78000000u, xy(40, 100)}, kEnd);
    gpu_ws_prepass_linked_list(0x10000);
    ASSERT_EQ(ws_ui_prepass_count, 2);
    // Centre 108: band (108 / 24) * 8 = 32; a rectangle's kind is 2.
    const u32 band = 32;
    EXPECT_EQ(ws_ui_prepass[0].family, (band ^ (clut * 0x9E3779B1u)) ^ 2u);
    EXPECT_EQ(ws_ui_prepass[1].family, band ^ 2u);
}

TEST_F(WsPrepass, NodesBeforeTheFirstEmptyNodeHaveNoRank) {
    put(0x10000, sprite(300, 20), 0x10100);  // rank -1
    rank_node(0x10100, sprite(10, 20), kEnd);
    gpu_ws_prepass_linked_list(0x10000);
    ASSERT_EQ(ws_ui_prepass_count, 1);
    EXPECT_EQ(ws_ui_prepass[0].key, psx_gpu_packet_key(0x10114));
    EXPECT_EQ(ws_ui_prepass_node_count, 3);

    // Only ranked nodes: no drawing rank was seen.
    put(0x11000, sprite(300, 20), kEnd);
    gpu_ws_prepass_linked_list(0x11000);
    EXPECT_EQ(ws_ui_prepass_count, 0);
    EXPECT_EQ(ws_ui_prepass_rank, 0xFFFF);
}

TEST_F(WsPrepass, RunawayListsEndEmpty) {
    put(0x12000, {}, 0x12000);  // loops on itself
    gpu_ws_prepass_linked_list(0x12000);
    EXPECT_EQ(ws_ui_prepass_count, 0);
    EXPECT_EQ(ws_ui_prepass_node_count, 0);
    EXPECT_EQ(ws_ui_reject.cap, 1u) << "the node cap ends the walk before the step limit";
}

TEST_F(WsPrepass, ChangedWordsDropThePrepassAtThatNode) {
    rank_node(0x10000, sprite(100, 100), 0x10100);
    rank_node(0x10100, sprite(300, 20), kEnd);
    gpu_record_clear();
    run_list(0x10000, [](u32 node) {
        if (node == 0x10110) psx_write_word(0x10114, 0x7C404040u);  // the colour word changes
    });
    EXPECT_EQ(ws_ui_stale_why[5], 1u);
    EXPECT_EQ(ws_ui_stale_addr, psx_gpu_packet_key(0x10110));
    EXPECT_EQ(ws_ui_prepass_count, 0);
    const GrRecord* r = gpu_record_last(kGrDrawTexturedRect);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a[0], 300) << "no automatic transform after the drop";

    // A changed header (another next pointer) and a changed word count.
    rank_node(0x10000, sprite(100, 100), 0x10100);
    rank_node(0x10100, sprite(300, 20), kEnd);
    gpu_ws_prepass_linked_list(0x10000);
    gpu_ws_validate_linked_list_header(0x10110, 0x03000000u | 0x20000);
    EXPECT_EQ(ws_ui_stale_why[3], 1u);
    gpu_ws_prepass_linked_list(0x10000);
    gpu_ws_validate_linked_list_node(0x10110, 2);
    EXPECT_EQ(ws_ui_stale_why[4], 1u);
    gpu_ws_prepass_linked_list(0x10000);
    gpu_ws_validate_linked_list_node(0x30000, 0);
    EXPECT_EQ(ws_ui_stale_why[2], 1u);

    // The debug view lists the discards by reason, 1 (a candidate changed) to 5.
    char json[2048];
    psx_ws_ui_groups_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"stale_why\":[0,1,1,1,1],"), std::string::npos) << json;
}

TEST_F(WsPrepass, RejectsAndTheDenseFlag) {
    // Full-width strip, a line, a zero-size rectangle and a rotated quad.
    std::vector<u32> w = {0x64808080u, xy(2, 200), 0, 16u << 16 | 316u,  // too big
                          0x40FFFFFFu, xy(0, 0), xy(10, 10),             // line: opcode
                          0x60FFFFFFu, xy(10, 10), 0,                     // zero size: degenerate
                          0x28FFFFFFu, xy(10, 10), xy(20, 12), xy(8, 20), xy(18, 22)};  // not axis
    rank_node(0x10000, w, kEnd);
    gpu_ws_prepass_linked_list(0x10000);
    EXPECT_EQ(ws_ui_reject.too_big, 1u);
    EXPECT_EQ(ws_ui_reject.opcode, 1u);
    EXPECT_EQ(ws_ui_reject.degenerate, 1u);
    EXPECT_EQ(ws_ui_reject.not_axis, 1u);
    EXPECT_EQ(ws_ui_prepass_count, 0) << "a lone rotated quad is not kept";

    for (int n : {31, 32}) {
        std::vector<u32> s;
        for (int i = 0; i < n; ++i) {
            const auto one = sprite(8 + (i % 16) * 18, 8 + (i / 16) * 20);
            s.insert(s.end(), one.begin(), one.end());
        }
        rank_node(0x10000, s, kEnd);
        gpu_ws_prepass_linked_list(0x10000);
        EXPECT_EQ(ws_ui_prepass_count, n);
        EXPECT_EQ(ws_auto_ui_dense, n >= 32 ? 1 : 0) << n << " candidates";
    }
    gpu_ws_set_gte_game_mode(1);
    gpu_ws_prepass_linked_list(0x10000);
    EXPECT_EQ(ws_auto_ui_dense, 0) << "GTE-driven game mode";

    char json[4096];
    const int len = psx_ws_ui_groups_json(json, sizeof json);
    EXPECT_GT(len, 0);
    EXPECT_NE(std::string(json).find("\"n\":32,"), std::string::npos);
    EXPECT_EQ(json[len - 1], ']');
}

TEST_F(WsPrepass, NothingWithoutAutomaticPlacement) {
    rank_node(0x10000, sprite(300, 20), kEnd);
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_prepass_linked_list(0x10000);
    EXPECT_EQ(ws_ui_prepass_node_count, 0);
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_configure(16, 9, 0, 0, 2);  // native-wide: no squash
    gpu_ws_prepass_linked_list(0x10000);
    EXPECT_EQ(ws_ui_prepass_node_count, 0);
}

TEST_F(WsPrepass, OrderingTableRank) {
    gpu_ws_begin_linked_list();
    EXPECT_EQ(gp0_ot_rank, -1);
    gpu_set_gp0_linked_list_node(0x100, 0);
    gpu_set_gp0_linked_list_node(0x110, 3);
    gpu_set_gp0_linked_list_node(0x120, 0);
    EXPECT_EQ(gp0_ot_rank, 1);
    gpu_ws_restore_linked_list_rank(7);
    EXPECT_EQ(gp0_ot_rank, 7);
    gpu_ws_end_linked_list();
    EXPECT_EQ(gp0_ot_rank, -1);
}

}  // namespace
