// The OpenGL back end's pure parts: the scale decision, the batching policy, the table's state
// operations and the options and counters (no GL context needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

namespace {

// Budgets reach the scale functions in bytes, while the setting's text and the log lines count in
// MiB.
constexpr u64 kMiB = 1ull << 20;

// Full-VRAM mode scales a 1024-wide surface, so a 16384 texture limit stops it at 16384 / 1024 =
// 16x. Window mode keeps VRAM at 1x and scales only the displayed area, which goes as far as limit
// / 512: 8192 gives 16x. A limit or a budget of 0 sets no bound, so a request of 4 with both at 0
// stays 4, and a request of 0 becomes 1.
TEST(GlScaleDecision, EdgeCases) {
    struct Case {
        int request, max_dim;
        u64 budget;
        int window;  // 1 forced, 0 forbidden, -1 automatic
        // Expected results: the scale VRAM is kept at, the scale of the displayed area, the clamp
        // reason and whether the window was chosen. The first two differ only when it was. Without
        // a window, reason 1 goes with the texture limit text, 6 with the memory budget text and 7
        // with both.
        int hr, out, reason, hiw;
        const char* line;  // expected log text ("" none)
    } const cases[] = {
        {40, 32768, 2048 * kMiB, 0, 22, 22, 6, 0,
         "halcyne: GL internal scale 40x clamped to 22x (memory budget ceiling ; GPU max texture 32768, budget 2048 "
         "MiB)\n"},
        {40, 16384, 2048 * kMiB, 0, 16, 16, 7, 0,
         "halcyne: GL internal scale 40x clamped to 16x (texture limit memory budget ceiling ; GPU max texture 16384, "
         "budget 2048 MiB)\n"},
        // A window below the request: reason 1, whatever stopped it.
        {40, 32768, 2048 * kMiB, -1, 1, 32, 1, 1,
         "halcyne: GL internal scale 40x: the full-VRAM surface stops at 22x here (GPU max texture 32768, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 32x (high-resolution window)\n"},
        {32, 16384, 0, 0, 16, 16, 1, 0,
         "halcyne: GL internal scale 32x clamped to 16x (texture limit ; GPU max texture 16384, budget 0 MiB)\n"},
        {8, 4096, 2048 * kMiB, 0, 4, 4, 1, 0,
         "halcyne: GL internal scale 8x clamped to 4x (texture limit ; GPU max texture 4096, budget 2048 MiB)\n"},
        {8, 4096, 2048 * kMiB, -1, 1, 8, 0, 1,
         "halcyne: GL internal scale 8x: the full-VRAM surface stops at 4x here (GPU max texture 4096, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 8x (high-resolution window)\n"},
        {2, 16384, 2048 * kMiB, 1, 1, 2, 0, 1,
         "halcyne: GL internal scale 2x: the full-VRAM surface stops at 2x here (GPU max texture 16384, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 2x (high-resolution window)\n"},
        {2, 16384, 2048 * kMiB, -1, 2, 2, 0, 0, ""},
        {1, 16384, 2048 * kMiB, -1, 1, 1, 0, 0, ""},
        {1, 16384, 2048 * kMiB, 1, 1, 1, 0, 0, ""},
        {0, 0, 0, -1, 1, 1, 0, 0, ""},
        {4, 0, 0, -1, 4, 4, 0, 0, ""},
        {40, 8192, 2048 * kMiB, -1, 1, 16, 1, 1,
         "halcyne: GL internal scale 40x: the full-VRAM surface stops at 8x here (GPU max texture 8192, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 16x (high-resolution window)\n"},
    };
    for (const Case& c : cases) {
        const GlScaleDecision d = gl_scale_decide(c.request, c.max_dim, c.budget, c.window);
        // Names the row in a failure message. The budget is left out, so rows that differ only
        // there would read alike.
        const std::string where = std::to_string(c.request) + "x limit " + std::to_string(c.max_dim) + " window " +
                                  std::to_string(c.window);
        EXPECT_EQ(d.hr_scale, c.hr) << where;
        EXPECT_EQ(d.out_scale, c.out) << where;
        // A window that reaches the request counts as no clamp: 8x under a 4096 limit gives reason
        // 0, though the full surface stops at 4x.
        EXPECT_EQ(d.clamp_reason, c.reason) << where;
        EXPECT_EQ(d.hiw, c.hiw) << where;
        // The log text is matched whole, with the space before each semicolon and the closing
        // newline, so any rewording has to be made in the table too.
        EXPECT_EQ(d.lines, c.line) << where;
    }
}

// Text that is not wholly a non-negative number falls back to 2048 MiB: null, empty, a unit suffix
// or a minus sign. A plain 0 is kept as 0, which means no budget limit rather than the default.
TEST(GlScaleDecision, BudgetAndReach) {
    EXPECT_EQ(gl_vram_budget_parse(nullptr), 2048 * kMiB);
    EXPECT_EQ(gl_vram_budget_parse(""), 2048 * kMiB);
    EXPECT_EQ(gl_vram_budget_parse("512MB"), 2048 * kMiB);
    EXPECT_EQ(gl_vram_budget_parse("512"), 512 * kMiB);
    EXPECT_EQ(gl_vram_budget_parse("0"), 0u);
    EXPECT_EQ(gl_vram_budget_parse("-1"), 2048 * kMiB);
    EXPECT_EQ(gl_vram_budget_parse("99999999999"), 2048 * kMiB);  // stops past 16,777,216 with digits left
    // The value passes 16,777,216 only on its last digit, so nothing is left unread and it is
    // accepted. In the line above, 99,999,999 is already past it with three digits to go, and the
    // default is used.
    EXPECT_EQ(gl_vram_budget_parse("16777217"), 16777217ull * kMiB);

    EXPECT_EQ(gl_scale_reachable(32768, 2048 * kMiB), 32);  // a window reaches 32768 / 512 (capped)
    // 4096 / 512 = 8 through a window, twice the 4x that a full surface gets from the same limit.
    EXPECT_EQ(gl_scale_reachable(4096, 2048 * kMiB), 8);
    // With no texture limit given, the budget alone decides and the window does not lift the
    // result to 32. With the budget at 0 as well, the cap of 32 is what remains.
    EXPECT_EQ(gl_scale_reachable(0, 2048 * kMiB), 22);
    EXPECT_EQ(gl_scale_reachable(0, 0), 32);
    // A budget too small for even modest scaling still yields 1, never 0.
    EXPECT_EQ(gl_scale_reachable(0, 3 * kMiB), 1);
    EXPECT_EQ(gl_scale_reachable(1024, 0), 2);
}

// In these rows a semi value of 1 to 3 becomes the class itself, and split is set when bank is 0.
// Values -1 and 0 share class 4 while check is off; -1 with check on gives class -1.
TEST(GlBatchPolicy, Classify) {
    struct Case {
        int semi, check, bank, cls, split;
    } const cases[] = {
        {-1, 0, 0, 4, 0}, {-1, 1, 0, -1, 0}, {0, 0, 0, 4, 0}, {2, 0, 1, 2, 0},
        {2, 0, 0, 2, 1},  {1, 1, 0, 1, 1},   {3, 1, 1, 3, 0},
    };
    for (const Case& c : cases) {
        const GlBatchClass r = gl_batch_classify(c.semi, c.check, c.bank);
        EXPECT_EQ(r.cls, c.cls) << c.semi << "," << c.check << "," << c.bank;
        EXPECT_EQ(r.split, c.split) << c.semi << "," << c.check << "," << c.bank;
    }
    EXPECT_STREQ(gl_batch_policy_name(), "HLE");
    // The other policy answers the same inputs differently: (-1, 0, 0) is class 4 above and -1
    // here, and (0, 0, 0) is split here but not above. Mixing the two up would fail these lines.
    EXPECT_EQ(gl_batch_policy_lle(-1, 0, 0).cls, -1);
    EXPECT_EQ(gl_batch_policy_lle(0, 0, 0).split, 1);
}

// The full wide-stencil switch counts as on by its first character.
TEST(GlWideSwitches, FullStencilByItsFirstCharacter) {
    struct Case {
        const char* value;
        int on;
    } const cases[] = {{"1", 1}, {"10", 1}, {"1x", 1}, {"0", 0}, {"", 0}, {"yes", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        if (c.value) {
            // The last argument makes setenv replace the value left by the row before.
            setenv("PSX_GL_WIDE_STENCIL_FULL", c.value, 1);
        } else {
            // Unset is a case of its own, apart from the empty string, which is set above through
            // setenv.
            unsetenv("PSX_GL_WIDE_STENCIL_FULL");
        }
        // Both calls are needed after a change to the environment, the reset first, so that the
        // reread picks up the new value and not an earlier one.
        psx_env_reset_for_tests();
        gl_renderer_test_reread_env_switches();
        EXPECT_EQ(wide_stencil_full(), c.on) << (c.value ? c.value : "unset");
    }
    // The environment belongs to the whole process, so the variable is removed and the switches
    // are read again for the tests that follow.
    unsetenv("PSX_GL_WIDE_STENCIL_FULL");
    psx_env_reset_for_tests();
    gl_renderer_test_reread_env_switches();
}

// Drives the GL table with no context. The table's state outlives each fixture object, so SetUp
// and TearDown bring back what the tests rely on, while vram_ is the memory the table draws into
// and the tests read directly.
class GlTable : public ::testing::Test {
protected:
    void SetUp() override {
        vram_.assign(1024 * 512, 0);
        t_ = gl_renderer_test_table();
        t_->init(vram_.data());
        // Reset after init, so that nothing noted during init enters a test's counts.
        gl_renderer_test_reset_counters();
        // Of the arguments, the first marks pending work whose flush is noted in table 1 (flat),
        // the second work noted in table 0 (textured).
        gl_renderer_test_set_pending(0, 0, 0);
    }
    void TearDown() override {
        // Pending work is cleared before the setters below, since changing the draw area or the
        // mask check would flush it.
        gl_renderer_test_set_pending(0, 0, 0);
        // The bounds are inclusive, so this is all of the 1024 x 512 VRAM. FlushesAndSiteNotes
        // counts on starting from this area.
        t_->set_draw_area(0, 0, 1023, 511);
        t_->set_mask_bits(0, 0);
    }
    // Returns a snapshot; call it again after each setter, as an earlier view does not follow the
    // table.
    GlDrawStateView state() {
        GlDrawStateView v;
        gl_renderer_test_draw_state(&v);
        return v;
    }
    // How often a site was noted in one table (0 textured, 1 flat), or 0 when it has no entry. The
    // arrays hold 128 entries, as many as a table has slots, so no site is cut off.
    u64 site_count(int table, int id) {
        i32 ids[128];
        u64 counts[128];
        const int n = gl_renderer_batch_sites(table, ids, counts, 128);
        for (int i = 0; i < n; ++i)
            if (ids[i] == id) return counts[i];
        return 0;
    }
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
};

TEST_F(GlTable, SlotMapAndName) {
    EXPECT_STREQ(t_->name, "opengl");
    EXPECT_EQ(gl_backend_get(), t_) << "the render hooks hand the GL table to the facade";
    // These two slots are null in this table, so a caller has to test them before calling through
    // them.
    EXPECT_EQ(t_->hd_texture_note, nullptr);
    EXPECT_EQ(t_->vram_upload_open, nullptr);
    EXPECT_NE(t_->set_depth_triangle, nullptr);
    EXPECT_NE(t_->wide_feedback_rect, nullptr);
}

TEST_F(GlTable, Setters) {
    // The request is clamped to 1..32: 0 and -3 are stored as 1, 64 as 32.
    struct ScaleCase {
        int in, stored;
    } const scales[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {32, 32}, {64, 32}};
    for (const ScaleCase& c : scales) {
        t_->set_scale(c.in);
        EXPECT_EQ(state().req_scale, c.stored) << c.in;
        // The requested scale stays on the GL side; the software rasterizer keeps drawing at 1x.
        EXPECT_EQ(sw_renderer_scale(), 1);
    }
    t_->set_scale(1);

    // An unknown filter is stored as 0 rather than clamped to the nearest valid one. The software
    // rasterizer gets only on or off, taken from the value passed in, so 7 still turns it on
    // there.
    t_->set_texture_filter(7);
    EXPECT_EQ(state().tex_filter, 0);
    EXPECT_EQ(t_->texture_filter(), 0);
    EXPECT_EQ(sw_texture_filter(), 1) << "filtering still forwarded on";
    t_->set_texture_filter(3);
    EXPECT_EQ(t_->texture_filter(), 3);
    t_->set_texture_filter(0);
    EXPECT_EQ(sw_texture_filter(), 0);

    t_->set_semi_transparency(1, 6);
    EXPECT_EQ(state().semi_en, 1);
    // Only the low two bits of the mode are kept: 6 & 3 = 2.
    EXPECT_EQ(state().semi_mode, 2);

    // Four fields of five bits each, from bit 0 up: mask x, mask y, offset x, offset y. The values
    // all differ, so a swapped or misplaced field shows.
    t_->set_texture_window(0x1F | (0x03 << 5) | (0x10 << 10) | (0x07 << 15));
    EXPECT_EQ(state().tw_mask_x, 0x1F);
    EXPECT_EQ(state().tw_mask_y, 0x03);
    EXPECT_EQ(state().tw_off_x, 0x10);
    EXPECT_EQ(state().tw_off_y, 0x07);
    t_->set_texture_window(0);

    t_->set_color_modulation(10, 20, 30, 1);
    EXPECT_EQ(state().mod_r, 10);
    EXPECT_EQ(state().mod_b, 30);
    EXPECT_EQ(state().mod_raw, 1);

    // Coordinates are 16.16 fixed point in x, y pairs: 0x18000 / 65536 = 1.5, -0x10000 gives -1
    // and 0x8000 gives 0.5.
    t_->set_precise_triangle(1, 0x18000, -0x10000, 0, 0, 0x7FFF0000, 0x8000);
    EXPECT_EQ(state().pc_valid, 1);
    EXPECT_FLOAT_EQ(state().pc_x[0], 1.5f);
    EXPECT_FLOAT_EQ(state().pc_y[0], -1.0f);
    EXPECT_FLOAT_EQ(state().pc_y[2], 0.5f);
    // One zero among the three values makes the whole set invalid, though the values are still
    // stored.
    t_->set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(state().pq_valid, 0);
    EXPECT_FLOAT_EQ(state().pq[2], 2.0f);
    t_->set_perspective_triangle(1, 1.0f, 0.5f, 2.0f);
    EXPECT_EQ(state().pq_valid, 1);
    t_->set_depth_triangle(1, 3.0f, 4.0f, 5.0f);
    EXPECT_EQ(state().pz_valid, 1);
    // A triangle uses the one-shot inputs up.
    t_->draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
    EXPECT_EQ(state().pc_valid, 0);
    EXPECT_EQ(state().pq_valid, 0);
    EXPECT_EQ(state().pz_valid, 0);
    t_->set_semi_transparency(0, 0);

    t_->set_dither(5);
    EXPECT_EQ(state().dither_bit, 1);
    t_->set_dither(0);
}

TEST_F(GlTable, FlushesAndSiteNotes) {
    // An unchanged check bit flushes nothing, even when the set bit changes.
    gl_renderer_test_set_pending(1, 1, 0);
    // The first argument is the set bit, the second the check bit. Both batches are pending, so a
    // flush would have been noted in either table.
    t_->set_mask_bits(1, 0);
    EXPECT_EQ(site_count(0, kSiteSetMaskBits) + site_count(1, kSiteSetMaskBits), 0u);
    EXPECT_EQ(state().mask_set, 1);
    // Now the check bit changes, and each pending batch is flushed and noted once under this site.
    t_->set_mask_bits(0, 1);
    EXPECT_EQ(site_count(1, kSiteSetMaskBits), 1u);
    EXPECT_EQ(site_count(0, kSiteSetMaskBits), 1u);
    EXPECT_EQ(state().mask_check, 1);

    // The same draw area still flushes but does not ask for a depth clear; a new one does.
    gl_renderer_test_set_pending(0, 1, 1);
    t_->set_draw_area(0, 0, 1023, 511);
    EXPECT_EQ(site_count(0, kSiteSetDrawArea), 1u);
    EXPECT_EQ(state().depth_need_clear, 0);
    t_->set_draw_area(10, 20, 300, 200);
    EXPECT_EQ(state().depth_need_clear, 1);
    int l, t, r, b;
    t_->get_draw_area(&l, &t, &r, &b);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(b, 200);

    // Only flat work is pending here, so only the flat table may gain a note.
    gl_renderer_test_set_pending(1, 0, 0);
    t_->set_draw_offset(5, 6);
    EXPECT_EQ(site_count(1, kSiteSetDrawOffset), 1u);
    EXPECT_EQ(site_count(0, kSiteSetDrawOffset), 0u);
    EXPECT_EQ(state().off_x, 5);
    EXPECT_EQ(state().off_y, 6);
}

TEST_F(GlTable, DrawsLandInTheCpuCopy) {
    // Without a GL raster every drawing slot is the software rasterizer's.
    t_->draw_flat_rect(8, 8, 4, 4, 0x001F);
    // Row 9, column 9 lies inside the rectangle, which covers 8 to 11 both ways.
    EXPECT_EQ(vram_[9 * 1024 + 9], 0x001F);
    EXPECT_EQ(t_->vram_read(9, 9), 0x001F);
    const u16 px[2] = {0x1234, 0x4321};
    // Two pixels from column 1022 end exactly on the last column, 1023, so the second one is read
    // back there without any wrap.
    t_->vram_transfer_in(1022, 3, 2, 1, px);
    EXPECT_EQ(vram_[3 * 1024 + 1023], 0x4321);
    // The GL side counts only what it draws.
    u64 total = 0, textured = 0;
    gl_renderer_scene_prim_counts(&total, &textured);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(textured, 0u);
}

// Options are stored without a context. Anisotropy is clamped to 1..16 whether or not the first
// argument turns texture LOD on.
TEST(GlOptions, SettersWithoutContext) {
    gl_renderer_set_texture_lod(1, 0);
    EXPECT_EQ(gl_renderer_anisotropy(), 1);
    EXPECT_EQ(gl_renderer_texture_lod(), 1);
    gl_renderer_set_texture_lod(1, 99);
    EXPECT_EQ(gl_renderer_anisotropy(), 16);
    gl_renderer_set_texture_lod(0, 8);
    EXPECT_EQ(gl_renderer_texture_lod(), 0);
    EXPECT_EQ(gl_renderer_anisotropy(), 8);
    gl_renderer_set_texture_lod(0, 1);

    // An unknown dithering mode becomes 0 and is not clamped to 2, the highest one accepted here.
    gl_renderer_set_dithering(3);
    EXPECT_EQ(gl_renderer_dithering(), 0);
    gl_renderer_set_dithering(2);
    EXPECT_EQ(gl_renderer_dithering(), 2);
    gl_renderer_set_dithering(1);
    EXPECT_EQ(gl_renderer_dithering(), 1);

    gl_renderer_set_accurate_blending(0);
    EXPECT_EQ(gl_renderer_accurate_blending(), 0);
    gl_renderer_set_accurate_blending(5);
    EXPECT_EQ(gl_renderer_accurate_blending(), 1);

    // The setter returns the value it stored, so 9 comes back as 1.
    EXPECT_EQ(gl_renderer_set_texture_window_batching(9), 1);
    EXPECT_EQ(gl_renderer_get_texture_window_batching(), 1);
    EXPECT_EQ(gl_renderer_set_texture_window_batching(0), 0);
    EXPECT_EQ(gl_renderer_get_texture_window_batching(), 0);
}

TEST(GlCounters, BatchSiteTables) {
    gl_renderer_test_reset_counters();
    // Null arrays are accepted when the capacity is 0.
    EXPECT_EQ(gl_renderer_batch_sites(0, nullptr, nullptr, 0), 0);
    // Fill all 128 textured slots with ids other than 7 (7 + 128k all share home slot 7).
    for (int k = 1; k <= 128; ++k) gl_renderer_test_note_site(0, 7 + 128 * k);
    gl_renderer_test_note_site(0, 7);
    i32 ids[200];
    u64 counts[200];
    EXPECT_EQ(gl_renderer_batch_sites(0, ids, counts, 200), 128);
    for (int i = 0; i < 128; ++i) EXPECT_NE(ids[i], 7) << "a full probe chain drops the note";
    EXPECT_EQ(gl_renderer_batch_sites(1, ids, counts, 200), 0) << "the flat table is apart";
    // The count returned is what fitted the caller's arrays, not what the table holds.
    EXPECT_EQ(gl_renderer_batch_sites(0, ids, counts, 3), 3);

    gl_renderer_test_reset_counters();
    gl_renderer_test_note_site(1, 3);
    gl_renderer_test_note_site(1, 3);
    // 131 % 128 = 3, so this id collides with 3 and lands in slot 4. Entries come out in slot
    // order, which is why 3 is expected first below.
    gl_renderer_test_note_site(1, 131);  // same home slot, next free one
    EXPECT_EQ(gl_renderer_batch_sites(1, ids, counts, 8), 2);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(ids[1], 131);
    EXPECT_EQ(counts[1], 1u);

    GlBatchDiag diag;
    EXPECT_EQ(gl_renderer_batch_diag(&diag), 0u);
    // Starts at 1.0 so that the 0.0 checked below must have been written by the call.
    double frac = 1.0;
    EXPECT_EQ(gl_renderer_perf_prim_split(&frac), 0u);
    EXPECT_EQ(frac, 0.0);
    EXPECT_EQ(gl_renderer_perf_prim_split(nullptr), 0u);
}

TEST(GlCounters, FrameAggregate) {
    double r[18];
    // The argument switches GPU timing on or off. With it off, the frame recorded next does not
    // show up in the aggregate.
    gl_renderer_test_perf_reset(0);
    gl_renderer_test_perf_record(1, 10.0, 1.0);
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, r), 0) << "GPU timing off";
    EXPECT_EQ(gl_renderer_perf_latest_gpu(nullptr, nullptr, nullptr), 0);

    gl_renderer_test_perf_reset(1);
    for (int i = 0; i < 10; ++i) gl_renderer_test_perf_record(1, 16.0, 2.0);
    EXPECT_EQ(gl_renderer_perf_aggregate(0, r), 0) << "no 4:3 frames";
    // Even with no matching frames the result array is filled with zeros, so a caller never reads
    // stale numbers.
    for (double v : r) EXPECT_EQ(v, 0.0);

    // 300 frames: the oldest 44 (total 1000 ms) fall out of the ring.
    gl_renderer_test_perf_reset(1);
    for (int i = 0; i < 44; ++i) gl_renderer_test_perf_record(0, 1000.0, 50.0);
    // Even frames are 4:3 at 10 ms, odd ones the other kind at 20 ms, 128 of each, so the mean is
    // 15. A single 1000 ms frame left in the ring would lift it to nearly 19.
    for (int i = 0; i < 256; ++i) gl_renderer_test_perf_record(i & 1, i & 1 ? 20.0 : 10.0, i & 1 ? 4.0 : 2.0);
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, r), 256);
    EXPECT_DOUBLE_EQ(r[0], 256.0);
    EXPECT_DOUBLE_EQ(r[1], 15.0);
    EXPECT_DOUBLE_EQ(r[2], 20.0);
    EXPECT_DOUBLE_EQ(r[3], 15.0);
    EXPECT_DOUBLE_EQ(r[5], 3.0);
    EXPECT_DOUBLE_EQ(r[6], 4.0);
    // Argument 1 picks the odd frames alone, 0 the 4:3 ones and -1 both.
    EXPECT_EQ(gl_renderer_perf_aggregate(1, r), 128);
    EXPECT_DOUBLE_EQ(r[1], 20.0);
    double scene = 0, present = 0;
    int age = 5;
    EXPECT_EQ(gl_renderer_perf_latest_gpu(&scene, &present, &age), 1);
    // The last frame recorded was i = 255, an odd one, hence 4.0 and an age of 0.
    EXPECT_DOUBLE_EQ(scene, 4.0);
    EXPECT_EQ(age, 0);
    // Turns GPU timing off again, since the setting outlasts this test.
    gl_renderer_test_perf_reset(0);

    // Filled with ones so that the zeros below prove all six entries were written.
    u64 ledger[6] = {1, 1, 1, 1, 1, 1};
    gl_renderer_host_ledger(ledger);
    for (u64 v : ledger) EXPECT_EQ(v, 0u);
    gl_renderer_host_ledger(nullptr);
}

}  // namespace
