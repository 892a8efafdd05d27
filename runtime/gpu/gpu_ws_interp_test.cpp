// Interpreted guest code at configured widescreen sites: the step takes the widened outcome.
#include "runtime/core/interp_ws.h"
#include "runtime/core/test/interp_test_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

using interp_test::k_code;

class WsInterp : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ws_reset_all_for_tests();
        clear_sites();
    }
    void TearDown() override {
        clear_sites();
        ws_reset_all_for_tests();
        InterpTest::TearDown();
    }
    static void clear_sites() {
        gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
        gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
        gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 0);
    }
    // Runs the code at k_code up to `stop` with a0 = v.
    void run_with(u32 a0, u32 stop) {
        cpu.gpr[4] = a0;
        cpu.gpr[2] = cpu.gpr[3] = 0;
        run(k_code, stop);
    }
};

TEST_F(WsInterp, SltiAtASiteComparesAgainstTheWidenedEdge) {
    put(k_code, {0x28820140u, 0});  // slti v0, a0, 320
    const u32 site = k_code;
    gpu_ws_set_explicit_cull_sites(nullptr, 0, &site, 1, nullptr, 0);
    EXPECT_EQ(g_interp_ws_live, 1u);
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 0u) << "no margin: 330 < 320 is false";
    gpu_ws_set_margin_override(40);
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 1u) << "330 < 360";
    clear_sites();
    EXPECT_EQ(g_interp_ws_live, 0u);
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 0u) << "not a site any more";
}

TEST_F(WsInterp, BltzAtASiteKeepsAnObjectInTheMargin) {
    // bltz a0, +3 ; nop ; addiu v1, zero, 1 ; (target)
    put(k_code, {0x04800002u, 0, 0x24030001u, 0});
    const u32 site = k_code;
    gpu_ws_set_branch_cull_sites(&site, 1, nullptr, 0, nullptr, 0);
    run_with(static_cast<u32>(-30), k_code + 12);
    EXPECT_EQ(cpu.gpr[3], 0u) << "taken: culled";
    gpu_ws_set_margin_override(40);
    run_with(static_cast<u32>(-30), k_code + 12);
    EXPECT_EQ(cpu.gpr[3], 1u) << "-30 lies inside the 40-pixel margin";
    run_with(static_cast<u32>(-50), k_code + 12);
    EXPECT_EQ(cpu.gpr[3], 0u);
}

TEST_F(WsInterp, ClipEdgeLoadWidensTheEdge) {
    put(k_code, {0x8C850000u, 0, 0});  // lw a1, 0(a0)
    put(interp_test::k_data, {0, 320});
    const u32 site = k_code;
    gpu_ws_set_clip_edge_x_load_sites(&site, 1, 320);
    gpu_ws_set_margin_override(40);
    run_with(interp_test::k_data, k_code + 12);
    EXPECT_EQ(static_cast<i32>(cpu.gpr[5]), -40);
    run_with(interp_test::k_data + 4, k_code + 12);
    EXPECT_EQ(cpu.gpr[5], 360u);
}

}  // namespace
