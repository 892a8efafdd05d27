// The cull margin, the site tables and the guest cull hooks.
#include <string>
#include <vector>

#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

// Shared starting point for the widened cases: with a half width of 160 it yields a margin of (160
// + 1) / 3 = 53, the number behind most expectations below.
void x_squash_16_9() {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
}

// The steps build on each other, as settings from one stay in force for the next. Their order
// therefore matters when a check is added.
TEST_F(WsTest, MarginsByMode) {
    EXPECT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_activation_margin(), 0);

    x_squash_16_9();
    EXPECT_EQ(ws_cull_half_width(), 160);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    EXPECT_EQ(psx_ws_activation_margin(), 53);
    // The guard affects the activation margin alone: 53 + 16 = 69. The oversized request after it
    // checks the cap of 256.
    gpu_ws_set_activation_guard_pixels(16);
    EXPECT_EQ(psx_ws_activation_margin(), 69);
    gpu_ws_set_activation_guard_pixels(1000);
    EXPECT_EQ(ws_activation_guard_pixels, 256);
    gpu_ws_set_activation_guard_pixels(0);

    // Override 0 forces no margin even in native-wide; -1 is automatic again.
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(psx_ws_x_margin(), 53) << "native-wide: no scene test";
    // The manual anchor doubles the native-wide offset, 2 * 53 = 106, and the guard of 7 is then
    // added once, giving 113.
    gpu_ws_set_manual_view_anchor(1, 0);
    EXPECT_EQ(psx_ws_x_margin(), 106);
    gpu_ws_set_cull_guard_pixels(7);
    EXPECT_EQ(psx_ws_x_margin(), 113);
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_margin_override(-1);
    EXPECT_EQ(psx_ws_x_margin(), 113);

    // Local view only: nothing outside a local-view pass, even with an override.
    gpu_ws_set_margin_override(40);
    gpu_ws_set_local_view_only(1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_cull_bltz(-10), 1) << "vanilla";
    EXPECT_EQ(psx_ws_clip_edge_x(0, 320), 0);
    gpu_ws_set_local_view_scope(1);
    EXPECT_EQ(psx_ws_x_margin(), 40);
}

TEST_F(WsTest, HalfWidthFromTheDisplayRegisters) {
    x_squash_16_9();
    gpu_write_gp1(0x08000003u);  // 640 wide
    // The range is given in video clocks. At 640 wide a pixel takes 4, so 640 * 4 clocks measure
    // as 640 pixels and the half width is 320.
    gpu_write_gp1(0x06000000u | (0x260u + 640 * 4) << 12 | 0x260u);
    EXPECT_EQ(ws_cull_half_width(), 320);
    EXPECT_EQ(psx_ws_x_margin(), 107);    // (1 * 320 + 1) / 3
    EXPECT_EQ(psx_ws_x_margin_320(), 54);  // (107 * 160 + 160) / 320
    gpu_write_gp1(0x06000000u | 0x260u << 12 | 0x260u);  // empty range: nominal width
    EXPECT_EQ(ws_cull_half_width(), 320);
    // 40 clocks are 10 pixels, rounded to 12. That is below the minimum of 64, so the fallback of
    // 160 is expected instead of 6.
    gpu_write_gp1(0x06000000u | (0x260u + 40) << 12 | 0x260u);  // 12 wide
    EXPECT_EQ(ws_cull_half_width(), 160);
}

TEST_F(WsTest, HooksAnswerVanillaWithWidescreenOff) {
    struct Case {
        const char* name;
        // long long holds signed results such as -61 and unsigned ones such as 0xFFC00000 without
        // either changing value.
        long long off, on;  // M = 0, then 16:9 X-squash (M = 53)
        // A function to call rather than a stored result, since the same hook has to run under
        // both settings.
        long long (*run)();
    };
    // The yes/no inputs lie between the old edge and the widened one, so the answer must flip: -30
    // is between -53 and 0, and 330 is between 320 and 373. An input outside that gap would pass
    // without testing the margin.
    const Case cases[] = {
        {"bltz -30", 1, 0, [] { return (long long)psx_ws_cull_bltz(-30); }},
        {"bgez -30", 0, 1, [] { return (long long)psx_ws_cull_bgez(-30); }},
        {"bltz_hi", 1, 0, [] { return (long long)psx_ws_cull_bltz_hi(-0x100000); }},
        {"slti 330<320", 0, 1, [] { return (long long)psx_ws_cull_slti(330, 320); }},
        {"slti_lower", 1, 0, [] { return (long long)psx_ws_cull_slti_lower(-20, 0xFFF0u); }},
        {"sltiu -10", 0, 1, [] { return (long long)psx_ws_cull_sltiu(0xFFF6, 320); }},
        {"vxrange", 0, 1, [] { return (long long)psx_ws_cull_vxrange(0xFFF6, 320); }},
        {"range", 0, 1, [] { return (long long)psx_ws_cull_range(350, 320); }},
        {"bias", 10, 63, [] { return (long long)psx_ws_cull_bias(5, 5); }},
        {"bias_lower", 10, -43, [] { return (long long)psx_ws_cull_bias_lower(5, 5); }},
        {"depth", 1000, 1333, [] { return (long long)psx_ws_depth_bound(1000); }},
        {"sltu_band", 0, 1, [] { return (long long)psx_ws_cull_sltu_band(0xFFF0u, 320); }},
        {"lui 320", 320LL << 16, 373LL << 16, [] { return (long long)psx_ws_cull_lui_hi(0x0140); }},
        {"lui -64", 0xFFC00000LL, (long long)(u32)(-117 * 65536), [] { return (long long)psx_ws_cull_lui_hi(0xFFC0); }},
        {"lui 0", 0, 0, [] { return (long long)psx_ws_cull_lui_hi(0); }},
        {"screen_x -8", -8, -61, [] { return (long long)psx_ws_screen_x_bound(-8); }},
        {"screen_x 0", 0, 0, [] { return (long long)psx_ws_screen_x_bound(0); }},
        {"player_x", 0x01400000, 0x01AA0000, [] { return (long long)psx_ws_player_x_bound(0x01400000u); }},
        {"negsub", -7, -60, [] { return (long long)psx_ws_cull_negsub(7); }},
        {"xclip", 320, 0x7FFFFFFF, [] { return (long long)psx_ws_xclip_bound(320); }},
        {"sxy_and", 0xFFF0, 0x7FF0, [] { return (long long)psx_ws_cull_sxy_and(0xFFFFu, 0xFFF0u); }},
        {"masked", 1, 0, [] { return (long long)psx_ws_masked_reject(0x10, 0x01); }},
        {"keep_result", 1, 0, [] { return (long long)psx_ws_cull_keep_result(1, 0); }},
        {"backdrop_x 0", 0, 40, [] { return (long long)psx_ws_backdrop_x(0); }},
        {"backdrop_x 320", 320, 280, [] { return (long long)psx_ws_backdrop_x(320); }},
    };
    // This pass must come before the widescreen setup, as it relies on the margin still being 0.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.off) << c.name << " off";
    x_squash_16_9();
    // ASSERT stops the test here if the margin is wrong, which avoids a list of failures that
    // share one cause.
    ASSERT_EQ(psx_ws_x_margin(), 53);
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.on) << c.name << " 16:9";
}

TEST_F(WsTest, ClipEdgeAndBranchKeep) {
    // A fixed margin of 40 keeps the expected edges independent of the aspect ratio: 0 - 40 = -40
    // and 320 + 40 = 360.
    gpu_ws_set_margin_override(40);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(psx_ws_clip_edge_x(0, 320), -40);
    EXPECT_EQ(psx_ws_clip_edge_x(320, 320), 360);
    EXPECT_EQ(psx_ws_clip_edge_x(100, 320), 100);
    EXPECT_EQ(psx_ws_branch_keep(0x14400003u, 1, 1, 2), 0) << "BNE taken becomes not taken";
    // Both register values are 4, so the guest would take this BEQ; the margin alone turns it off.
    // The same call with the override at 0 gives 1.
    EXPECT_EQ(psx_ws_branch_keep(0x10430003u, 1, 4, 4), 0) << "BEQ never taken with a margin";
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_branch_keep(0x10430003u, 1, 4, 4), 1);
    EXPECT_EQ(psx_ws_branch_keep(0x14400003u, 1, 1, 2), 1);
}

TEST_F(WsTest, AddressListsAreSortedDeduplicatedAndCapped) {
    std::vector<u32> many;
    // Builds the addresses in descending order, so the test can tell "first 256 given" from "256
    // lowest": indices 299 down to 44 are kept and 43 is the first one dropped.
    for (u32 i = 0; i < 300; ++i) many.push_back(0x80030000u + 4 * (299 - i));
    testing::internal::CaptureStderr();
    gpu_ws_set_cull_screen_x_sites(many.data(), 300);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[widescreen] screen_x_sites: 300 sites exceed the interpreter cap of 256; sites past the cap "
              "stay vanilla in interpreted code\n");
    // The first 256 given are the highest addresses.
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x80030000u + 4 * 299), 1);
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x00030000u + 4 * 44), 1) << "physical match";
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x80030000u + 4 * 43), 0) << "past the cap";

    // Three of the four entries are one physical address, so two remain. The lookup of 0x8004000C
    // falls between them and must miss.
    const u32 dup[] = {0x80040010u, 0xA0040010u, 0x80040008u, 0x80040010u};
    testing::internal::CaptureStderr();
    gpu_ws_set_bias_lower_cull_sites(many.data(), 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "this list caps silently";
    // Covers both ways of emptying a list: a null pointer with a positive count, and a valid
    // pointer with a negative count.
    gpu_ws_set_branch_cull_sites(dup, 4, nullptr, 3, dup, -1);
    EXPECT_EQ(psx_ws_is_cull_bltz_site(0x80040010u), 1);
    EXPECT_EQ(psx_ws_is_cull_bltz_site(0x80040008u), 1);
    EXPECT_EQ(psx_ws_is_cull_bltz_site(0x8004000Cu), 0);
    EXPECT_EQ(psx_ws_is_cull_bgez_site(0x80040010u), 0);
    EXPECT_EQ(psx_ws_is_cull_branch_keep_site(0x80040010u), 0);
}

TEST_F(WsTest, RecordListsMatchSiteAndWord) {
    x_squash_16_9();
    // A full table of 256 masked-reject records; more stop the program (the configuration
    // never hands more over).
    std::vector<u32> a(300), e(300, 0x14400003u), m(300, 0x0Fu);
    // The arrays hold 300 records, so the count of 257 is backed by real data and the refusal is
    // due to the count alone.
    for (u32 i = 0; i < 300; ++i) a[i] = 0x80050000u + 4 * i;
    // In this style the death test runs in a freshly started process, so the abort and anything
    // done before it do not touch the tables used below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(gpu_ws_set_masked_reject_sites(a.data(), e.data(), m.data(), 257),
                 "^halcyne: invalid masked reject site count 257\n");
    gpu_ws_set_masked_reject_sites(a.data(), e.data(), m.data(), 256);
    // The last stored record is used to show that a full table works. 0x30 & 0x0F is 0, so a taken
    // branch becomes not taken; 0x31 leaves bit 0 set, so an untaken one becomes taken.
    EXPECT_EQ(psx_ws_masked_reject_site(0x80050000u + 4 * 255, 0x14400003u, 0x30, 1), 0);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80050000u + 4 * 255, 0x14400003u, 0x31, 0), 1);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80050000u + 4 * 256, 0x14400003u, 0x30, 1), 1) << "not stored";
    EXPECT_EQ(psx_ws_masked_reject_site(0x80050000u, 0x14400004u, 0x30, 1), 1) << "other word";

    // The result is given as 7 to show that it is reduced to 1, and out starts at 9 so that a
    // missing write would be noticed.
    const u32 ka[] = {0x80060000u}, ke[] = {0x2842000Au}, kr[] = {7};
    gpu_ws_set_cull_keep_sites(ka, ke, kr, 1);
    u32 out = 9;
    EXPECT_EQ(psx_ws_cull_keep_site(0x80060000u, 0x2842000Au, 0, &out), 1);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(psx_ws_cull_keep_site(0x80060000u, 0x2842000Bu, 0, &out), 0);

    const u32 pa[] = {0x80060010u}, pe[] = {0x0062102Bu};
    gpu_ws_set_packed_x_sites(pa, pe, 1);
    // A null out asks only whether the site matches.
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80060010u, 0x0062102Bu, 0, 0, nullptr), 1);
    // The upper half 0xFFF0 is -16: -16 + 53 = 37 lies below 320 + 106 = 426.
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80060010u, 0x0062102Bu, 0xFFF00000u, 0x01400000u, &out), 1);
    EXPECT_EQ(out, 1u) << "x = -16 inside the widened band";
    // -256 + 53 = -203 must be rejected as negative, not wrapped into a large unsigned number.
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80060010u, 0x0062102Bu, 0xFF000000u, 0x01400000u, &out), 1);
    EXPECT_EQ(out, 0u) << "x = -256: a negative sum is outside";
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80060010u, 0x0062102Bu, 0x00010001u, 0x00020000u, &out), 1);
    EXPECT_EQ(out, 1u) << "low halves set: the plain compare";

    const u32 sa[] = {0x80060020u}, se[] = {0x24050140u};
    gpu_ws_set_signed_x_bound_sites(sa, se, 1);
    // The site was stored as 0x80060020 and is asked for by its physical address, so the match
    // also covers the masking.
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x00060020u, 0x24050140u), 1);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x00060020u, 0x24050141u), 0);

    const u32 lw[] = {0x80060030u};
    gpu_ws_set_local_viewport_width_sites(lw, 1);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x00060030u), 1);

    gpu_ws_set_clip_edge_x_load_sites(lw, 1, 0);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
    gpu_ws_set_clip_edge_x_load_sites(lw, 1, 256);
    EXPECT_EQ(psx_ws_clip_edge_width(), 256);
}

TEST_F(WsTest, SxyFoldSitesNeedTheirNeighbours) {
    // Static storage lets the reader lambda use the array without a capture.
    static u32 mem[8];
    // Index bits 2 to 4 of the address select the word, so the reader works with the masked
    // addresses the table holds as well as with the original ones.
    auto read = [](u32 a) { return mem[(a >> 2) & 7]; };
    GpuWsSxySite sites[2] = {};
    sites[0].kind = 5;  // skipped, takes no slot
    sites[1].kind = 3;
    for (u32 k = 0; k < 3; ++k) {
        sites[1].fold_addresses[k] = 0x80000000u + 4 * k;
        sites[1].fold_expected[k] = 0x100 + k;
        // 40 + k is cut to five bits as 8 + k, which is why the fold at k = 1 reports register 9
        // below.
        sites[1].vertex_regs[k] = 32 + 8 + k;  // masked to 5 bits
    }
    sites[1].consumer_address = 0x8000000Cu;
    sites[1].consumer_expected = 0x200;
    gpu_ws_set_sxy_cull_sites(sites, 2);
    EXPECT_EQ(g_psx_ws_sxy_cull_n, 1);
    for (u32 k = 0; k < 3; ++k) mem[k] = 0x100 + k;
    mem[3] = 0x200;
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80000004u, 0x101, read), 9u);
    // Only the consumer word changes here. The three folds still match, so the 0 shows that the
    // consumer is checked too.
    mem[3] = 0x201;
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80000004u, 0x101, read), 0u) << "consumer changed";
}

TEST_F(WsTest, ScreenCullDetection) {
    const u32 slti_w = 0x28420140u;   // slti v0, v0, 320
    const u32 sltiu_h = 0x2C4200E0u;  // sltiu v0, v0, 224
    const u32 bltz = 0x04400005u;     // bltz v0
    // Width and height compares are separated by other words: the scan needs both somewhere in the
    // range, not next to each other. With a count of 2 the height compare is out of reach.
    const u32 w1[] = {0, slti_w, 0, sltiu_h};
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 4), 1);
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 2), 0) << "width only";
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 0), 0);

    // The width compare is two words after the branch, and at index 0 there is no earlier addu to
    // allow the longer form.
    const u32 w2[] = {bltz, 0, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(w2, 3, 0), 0) << "index 0 without a width compare next";
    const u32 w3[] = {bltz, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(w3, 2, 0), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(w3, 1, 0), 0) << "the compare lies past the end";
    // addu v0, a0, a1 ; bltz v0 ; nop ; subu t0, a0, a1 ; nop ; slti
    const u32 w4[] = {0x00851021u, bltz, 0, 0x00854023u, 0, slti_w};
    // The subu is two words after the branch and the slti two words after the subu, the furthest a
    // compare may be. With end at 5 the slti is cut off and the match fails.
    EXPECT_EQ(psx_ws_cull_bltz_at(w4, 6, 1), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(w4, 5, 1), 0);
    EXPECT_EQ(psx_ws_cull_bltz_at(w4, 6, -1), 0);

    const u32 imms[] = {256};
    // The null height list with a count of 5 must be ignored; only the widths are replaced.
    gpu_ws_set_cull_imms(imms, 1, nullptr, 5);
    EXPECT_EQ(psx_ws_is_cull_w_imm(256), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 4), 0) << "320 is no longer a width";
    // Puts the default widths back, because the immediate table is file-level state that outlives
    // this test body.
    const u32 back[] = {320, 321};
    gpu_ws_set_cull_imms(back, 2, nullptr, 0);
}

}  // namespace
