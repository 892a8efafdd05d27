// The VRAM journal policy and the CPU copy's undo journal.
#include "runtime/enhance/render_pass_journal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surface both tests use. Its width is also the stride of the copy in pixels.
constexpr int k_surface_w = 1024, k_surface_h = 512;

TEST(RenderPassVramPolicy, DecidesEachWriteOutsideThePass) {
    struct Case {
        const char* what;
        int x, y, w, h;
        u32 entries;  // 8 x 8 entries at (512 + 16 i, 0) already in the journal
        int journaling;
        int answer;
        int cx, cy, cw, ch;  // the rectangle as the policy leaves it
    };
    // The pass is the 64 x 64 square at the origin. A write at (60, 60) of 10 x 10 reaches 70 and
    // so needs an entry, while (1020, 508) keeps just the 4 x 4 pixels up to the surface's corner.
    const Case cases[] = {
        {"inside the pass", 10, 10, 20, 20, 0, 1, 0, 10, 10, 20, 20},
        {"empty after clipping", 1030, 0, 8, 8, 0, 1, 0, 1030, 0, 0, 8},
        {"partly outside", 60, 60, 10, 10, 0, 1, 1, 60, 60, 10, 10},
        {"clipped to the surface", 1020, 508, 10, 10, 0, 1, 1, 1020, 508, 4, 4},
        {"inside a journaled rectangle", 514, 2, 4, 4, 3, 1, 0, 514, 2, 4, 4},
        {"journaling off", 300, 300, 4, 4, 0, 0, 2, 300, 300, 4, 4},
        {"the 64th saves everything", 300, 300, 4, 4, 63, 1, 1, 0, 0, k_surface_w, k_surface_h},
        {"a full journal refuses", 300, 300, 4, 4, 64, 1, 2, 300, 300, 4, 4},
        {"a full journal refuses inside an entry", 514, 2, 4, 4, 64, 1, 2, 514, 2, 4, 4},
    };
    for (const Case& c : cases) {
        RenderPassJournal j{};
        j.count = c.entries;
        // The modulo keeps the entries on the surface: the last column starts at 512 + 16 * 29 =
        // 976, and later entries repeat earlier ones. Null pixels will do, as the policy reads
        // rectangles alone.
        for (u32 i = 0; i < c.entries; ++i) j.entries[i] = {static_cast<i32>(512 + 16 * (i % 30)), 0, 8, 8, nullptr, 0};
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(render_pass_vram_policy(&j, 0, 0, 64, 64, k_surface_w, k_surface_h, c.journaling, &x, &y, &w, &h), c.answer) << c.what;
        EXPECT_EQ(x, c.cx) << c.what;
        EXPECT_EQ(y, c.cy) << c.what;
        EXPECT_EQ(w, c.cw) << c.what;
        EXPECT_EQ(h, c.ch) << c.what;
    }
}

TEST(RenderPassJournal, RollsBackOverlappingEntriesNewestFirst) {
    std::vector<u16> vram(k_surface_w * k_surface_h);
    // Neighbouring pixels and rows differ, so data restored to a wrong place would show up in the
    // comparison.
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<u16>(i * 31);
    const std::vector<u16> before = vram;
    RenderPassJournal j{};
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), k_surface_w, 100, 100, 16, 8), 1);
    for (int y = 100; y < 108; ++y)
        for (int x = 100; x < 116; ++x) vram[static_cast<size_t>(y) * k_surface_w + x] = 0x1111;
    // The second entry saves pixels the first write already changed.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), k_surface_w, 108, 104, 16, 8), 1);
    for (int y = 104; y < 112; ++y)
        for (int x = 108; x < 124; ++x) vram[static_cast<size_t>(y) * k_surface_w + x] = 0x2222;
    // The two writes share x 108..115 and y 104..107. Restoring the older entry first would leave
    // 0x1111 there.
    render_pass_journal_rollback(&j, vram.data(), k_surface_w);
    EXPECT_EQ(j.count, 0u);
    EXPECT_EQ(vram, before);
    // Buffers are kept and grown, never shrunk.
    const u32 capacity = j.entries[0].capacity;
    // The rollback set count to 0, so this add takes entry 0 again. Its buffer holds 16 * 8 = 128
    // pixels and 4 are needed, so it does not grow.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), k_surface_w, 0, 0, 2, 2), 1);
    EXPECT_EQ(j.entries[0].capacity, capacity);
    render_pass_journal_free(&j);
    EXPECT_EQ(j.entries[0].pixels, nullptr);
    EXPECT_EQ(render_pass_journal_add(nullptr, vram.data(), k_surface_w, 0, 0, 2, 2), 0);
}

}  // namespace
