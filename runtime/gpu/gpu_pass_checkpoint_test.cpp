// The render-pass checkpoint puts the registers, the renderer state and the widescreen tables
// back once; the state hash follows every register bit and the status poll count.
#include "runtime/gpu/gpu_pass.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

using WsPass = WsTest;

TEST_F(WsPass, RestorePutsTheGpuBackOnce) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    draw_area(0, 0, 319, 239);
    gp0({0xE5000000u | 8u << 11 | 16u, 0xE6000001u, 0xE2000421u, 0xE1000200u});  // offset, mask, window, dither
    put_packet(0x1000, {0x64808080u, xy(300, 100), 0, 16u << 16 | 16u});
    gpu_ws_tag_hud_prim(0x1000, 1);
    const u64 hash = gpu_pass_state_hash();
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);

    // The pass draws with another area and offset and drops the tags.
    draw_area(512, 0, 831, 239);
    gp0({0xE5000000u | 0u << 11 | 512u, 0xE6000000u, 0xE2000000u, 0xE1000000u});
    ws_tags_clear_used();
    EXPECT_NE(gpu_pass_state_hash(), hash);
    gpu_record_clear();
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(gpu_pass_state_hash(), hash);
    EXPECT_EQ(draw_area_left, 0u);
    EXPECT_EQ(draw_offset_x, 16);
    const GrRecord* a = gpu_record_last(kGrSetDrawArea);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->a[0], 0);
    EXPECT_EQ(a->a[2], 319);
    const GrRecord* o = gpu_record_last(kGrSetDrawOffset);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->a[0], 16);
    EXPECT_EQ(o->a[1], 8);
    EXPECT_EQ(gpu_record_last(kGrSetMaskBits)->a[0], 1);
    EXPECT_EQ(dither_enabled, 1u);
    EXPECT_EQ(gpu_record_last(kGrSetTextureWindow)->a[0], 0x421);
    EXPECT_EQ(gpu_record_last(kGrWideSetTarget)->a[0], 0) << "the wide target follows the draw area";
    int tags = 0;
    for (const WsPacketTag& e : ws_hud_anchor_tags) tags += e.used;
    EXPECT_EQ(tags, 1);
    EXPECT_EQ(gpu_pass_checkpoint_held(), 0);

    // A second restore does nothing.
    draw_area(512, 0, 831, 239);
    gpu_record_clear();
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(draw_area_left, 512u);
    EXPECT_EQ(gpu_record_count(kGrSetDrawArea), 0);
}

// A pass may begin while the guest is between the words of a command: the pass's commands are
// read afresh, and after the restore the guest's command takes its remaining words.
TEST_F(WsPass, APassBetweenTheWordsOfACommandLeavesItToTheGuest) {
    struct Case {
        const char* what;
        std::vector<u32> before;  // the guest's words before the pass
        std::vector<u32> after;   // and after it
    };
    const Case cases[] = {
        {"one word of three", {0x02FF0000u}, {xy(32, 48), xy(16, 8)}},
        {"two words of three", {0x02FF0000u, xy(32, 48)}, {xy(16, 8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 w : c.before) gpu_write_gp0(w);
        ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
        gpu_pass_commands_begin();
        gpu_record_clear();
        gp0({0x020000FFu, xy(256, 0), xy(16, 16)});
        const GrRecord* pass_fill = gpu_record_last(kGrFillRect);
        ASSERT_NE(pass_fill, nullptr);
        EXPECT_EQ(pass_fill->a[0], 256);
        gpu_pass_checkpoint_restore();
        gpu_record_clear();
        for (u32 w : c.after) gpu_write_gp0(w);
        const GrRecord* fill = gpu_record_last(kGrFillRect);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->a[0], 32);
        EXPECT_EQ(fill->a[1], 48);
    }
}

TEST_F(WsPass, HashFollowsOneBitAndThePollCount) {
    const u64 h0 = gpu_pass_state_hash();
    EXPECT_NE(h0, 0u);
    gp0({0xE2000001u});  // texture window: one bit
    const u64 h1 = gpu_pass_state_hash();
    EXPECT_NE(h1, h0);
    ++gpustat_poll_count;
    EXPECT_NE(gpu_pass_state_hash(), h1);
    --gpustat_poll_count;
    EXPECT_EQ(gpu_pass_state_hash(), h1);

    char dump[4096];
    gpu_cosim_dump(dump, sizeof dump);
    const std::string s(dump);
    EXPECT_EQ(s.rfind(" texpage_x ", 0), 0u);
    EXPECT_NE(s.find(" texture_window_value 1 "), std::string::npos);
    EXPECT_NE(s.find(" gp0_cmd_buf15 "), std::string::npos);
    EXPECT_EQ(s.back(), '\n');
    char small[16];
    gpu_cosim_dump(small, sizeof small);
    EXPECT_LT(std::string(small).size(), sizeof small);
    EXPECT_EQ(gpu_cosim_snapshot_bytes(), kGpuSnapshotBytes);
}

}  // namespace
