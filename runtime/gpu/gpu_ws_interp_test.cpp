// Interpreted guest code at configured widescreen sites: the step takes the widened outcome.
#include "runtime/gpu/interp_ws.h"
#include "runtime/cpu/test/interp_test_util.h"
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

// One instruction at a configured site, run with a0 = -30 (a1 = 0xFFE2, the same x as a
// halfword): the hook's answer replaces the plain result.
TEST_F(WsInterp, EachInstructionKindTakesItsHooksAnswer) {
    gpu_ws_set_margin_override(40);
    const u32 site = k_code;
    struct Case {
        const char* name;
        u32 word;
        void (*configure)(u32 site, u32 word);
        u32 plain, widened;
        u32 reg;
    };
    const Case cases[] = {
        {"SLTIU at a screen-X site", 0x2C820140u /* sltiu v0, a0, 320 */,
         [](u32 a, u32) { gpu_ws_set_cull_screen_x_sites(&a, 1); }, 0, 1, 2},
        {"ADDIU at a signed-X-bound site", 0x240200A0u /* addiu v0, zero, 160 */,
         [](u32 a, u32 w) { gpu_ws_set_signed_x_bound_sites(&a, &w, 1); }, 160, 200, 2},
        {"LUI at a screen-X site", 0x3C0200A0u /* lui v0, 160 */,
         [](u32 a, u32) { gpu_ws_set_cull_screen_x_sites(&a, 1); }, 160u << 16, 200u << 16, 2},
        {"LUI at a signed-X-bound site", 0x3C0200A0u,
         [](u32 a, u32 w) { gpu_ws_set_signed_x_bound_sites(&a, &w, 1); }, 160u << 16,
         psx_ws_player_x_bound(160u << 16), 2},
        {"SLTI at an SLTI site", 0x28820000u | 0xFFE0u /* slti v0, a0, -32 */,
         [](u32 a, u32) { gpu_ws_set_explicit_cull_sites(nullptr, 0, &a, 1, nullptr, 0); }, 0, 1, 2},
    };
    for (const Case& c : cases) {
        clear_sites();
        gpu_ws_set_cull_screen_x_sites(nullptr, 0);
        gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
        put(k_code, {c.word, 0});
        run_with(static_cast<u32>(-30), k_code + 8);
        EXPECT_EQ(cpu.gpr[c.reg], c.plain) << c.name << ": no site";
        c.configure(site, c.word);
        run_with(static_cast<u32>(-30), k_code + 8);
        EXPECT_EQ(cpu.gpr[c.reg], c.widened) << c.name;
    }
    gpu_ws_set_cull_screen_x_sites(nullptr, 0);
    gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
}

TEST_F(WsInterp, BltzSiteComesBeforeTheScreenXSite) {
    // bltz a0, +2 ; nop ; addiu v1, zero, 1
    put(k_code, {0x04800002u, 0, 0x24030001u, 0});
    gpu_ws_set_margin_override(40);
    const u32 site = k_code;
    gpu_ws_set_cull_screen_x_sites(&site, 1);
    run_with(static_cast<u32>(-100), k_code + 12);
    EXPECT_EQ(cpu.gpr[3], 1u) << "screen-X form: -100 is far above -40 x 65536";
    gpu_ws_set_branch_cull_sites(&site, 1, nullptr, 0, nullptr, 0);
    run_with(static_cast<u32>(-100), k_code + 12);
    EXPECT_EQ(cpu.gpr[3], 0u) << "the BLTZ site decides first: -100 < -40";
    gpu_ws_set_cull_screen_x_sites(nullptr, 0);
}

TEST_F(WsInterp, AndAtAScreenXyFoldClearsTheSignOfAVertexInTheMargin) {
    // and v0, a0, a1 with two more folds and the consumer after it.
    put(k_code, {0x00851024u, 0x00C51824u, 0x00E51824u, 0x10400000u, 0, 0});
    GpuWsSxySite s{};
    s.kind = 3;
    for (u32 k = 0; k < 3; ++k) {
        s.fold_addresses[k] = (k_code & 0x1FFFFFFFu) + 4 * k;
        s.fold_expected[k] = word(k_code + 4 * k);
        s.vertex_regs[k] = 5;
    }
    s.consumer_address = (k_code & 0x1FFFFFFFu) + 12;
    s.consumer_expected = word(k_code + 12);
    gpu_ws_set_margin_override(40);
    cpu.gpr[5] = 0xFFE2;  // x = -30
    cpu.gpr[6] = cpu.gpr[7] = 0;
    run_with(0x8000, k_code + 24);
    EXPECT_EQ(cpu.gpr[2], 0x8000u) << "no site";
    gpu_ws_set_sxy_cull_sites(&s, 1);
    cpu.gpr[5] = 0xFFE2;
    run_with(0x8000, k_code + 24);
    EXPECT_EQ(cpu.gpr[2], 0u) << "-30 lies in the margin: not off-screen";
    cpu.gpr[5] = 0xFFB0;  // x = -80
    run_with(0x8000, k_code + 24);
    EXPECT_EQ(cpu.gpr[2], 0x8000u);
    gpu_ws_set_sxy_cull_sites(nullptr, 0);
}

TEST_F(WsInterp, LoadAndStoreHooks) {
    gpu_ws_set_margin_override(40);
    const u32 site = k_code;
    put(interp_test::k_data, {100, 0});
    // lw a1, 0(a0) at an x-clip load site reads the widest bound.
    put(k_code, {0x8C850000u, 0, 0});
    gpu_ws_set_xclip_load_sites(&site, 1);
    run_with(interp_test::k_data, k_code + 12);
    EXPECT_EQ(cpu.gpr[5], 0x7FFFFFFFu);
    gpu_ws_set_xclip_load_sites(nullptr, 0);
    // sh a1, 4(a0) at a backdrop-x site stores the widened x.
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    put(k_code, {0xA4850004u, 0, 0});
    psx_ws_set_backdrop_sites(&site, 1);
    cpu.gpr[5] = 0;
    run_with(interp_test::k_data, k_code + 12);
    const u32 stored = word(interp_test::k_data + 4) & 0xFFFF;
    EXPECT_EQ(stored, static_cast<u32>(psx_ws_backdrop_x(0)) & 0xFFFF);
    EXPECT_NE(stored, 0u) << "x 0 moves out past the left edge";
    psx_ws_set_backdrop_sites(nullptr, 0);
}

// Automatic detection: the window around an SLTI holds a width and a height compare. The
// answer is cached per PC and computed again when the code there changes.
TEST_F(WsInterp, AutomaticCullFollowsChangedCode) {
    gpu_ws_set_margin_override(40);
    gpu_ws_set_auto_hooks(1, 0);
    // slti v0, a0, 320 ; nop
    put(k_code, {0x28820140u, 0, 0});
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 0u) << "no height compare near: plain";
    // slti v0, a2, 320 with a height compare after it: a new word at the cached PC.
    put(k_code, {0x28C20140u, 0, 0x28A300F1u /* slti v1, a1, 241 */});
    cpu.gpr[6] = 330;
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 1u) << "a screen cull: compared against the widened edge";
    gpu_ws_set_auto_hooks(0, 0);
    run_with(330, k_code + 8);
    EXPECT_EQ(cpu.gpr[2], 0u);
}

// The backdrop preload: an add the recogniser classifies is executed by the widescreen engine,
// which moves the left scroll position out by the widened share of the parameter.
TEST_F(WsInterp, BackdropPreloadRewritesTheRecognisedAdds) {
    // lui at, 0x1F80 ; lh t0, 0x176(at) ; lui t1, 0x6666 ; ori t1, t1, 0x6667 ; mult t1, t0 ;
    // mfhi t2 ; sra t3, t2, 5 ; addiu t4, t3, 10 ; addiu t5, t3, 330
    put(k_code, {0x3C011F80u, 0x84280176u, 0x3C096666u, 0x35296667u, 0x01280018u, 0x00005010u, 0x000A5943u,
                 0x256C000Au, 0x256D014Au, 0});
    psx_write_half(0x1F800176u, 3200);
    psx_mod_set_world_scene_predicate([] { return 1; });  // a world scene: native-wide applies
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_margin_override(40);
    gpu_ws_set_adaptive_backdrop_preload(1);
    run_with(0, k_code + 40);
    const u32 m = (3200LL * 0x66666667LL >> 32) >> 5;
    EXPECT_EQ(cpu.gpr[12], m + 10) << "automatic backdrop off: plain";
    EXPECT_EQ(cpu.gpr[13], m + 330);
    gpu_ws_set_auto_hooks(0, 1);
    ASSERT_EQ(g_interp_ws_live, 1u);
    ASSERT_EQ(psx_ws_backdrop_preload(), 1);
    run_with(0, k_code + 40);
    g_ws_bd_from_interp = 1;
    const u32 left = static_cast<u32>(psx_ws_backdrop_value(static_cast<int>(m + 10), 0, 320));
    g_ws_bd_from_interp = 1;
    const u32 right = static_cast<u32>(psx_ws_backdrop_value(static_cast<int>(m + 330), 1, 320));
    EXPECT_EQ(cpu.gpr[12], left);
    EXPECT_EQ(cpu.gpr[13], right);
    EXPECT_LT(left, m + 10);
    EXPECT_GT(right, m + 330);
    EXPECT_EQ(g_ws_bd_from_interp, 0);
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
}

}  // namespace
