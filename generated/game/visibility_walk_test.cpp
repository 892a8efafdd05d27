// The box-tree visibility walk, run generated and interpreted from one snapshot: small trees
// against a view whose boundary vectors pick each test's corner, the leaves it lists, the
// boundaries' edges and the order of the walk.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/render_core_fixture.h"
#include "runtime/bus/bus.h"

namespace game_visibility_walk_test {

namespace {

using namespace walk_fixture;

class VisibilityWalk : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    game_test::Snapshot walk(const std::vector<Box>& boxes, const View& v = {}) {
        return both(k_walk, [&] { place(boxes, v, cpu); });
    }
    static std::vector<u32> listed(const game_test::Snapshot& o) {
        std::vector<u32> out;
        const u32 n = word(o, k_count);
        for (u32 i = 0; i < n && i < 1000; ++i) out.push_back(word(o, k_list + 4 * i));
        return out;
    }
    // Where the walk's projection puts a corner: (screen x, screen y).
    static std::pair<i32, i32> screen(const View& v, i16 x, i16 y, i16 z) {
        CPUState c{};
        caller_gte(c, v);
        gte_write_ctrl(&c, 26, 400);
        gte_write_data(&c, 0, static_cast<u16>(x) | static_cast<u32>(static_cast<u16>(y)) << 16);
        gte_write_data(&c, 1, static_cast<u16>(z));
        gte_execute(&c, 0x080001u);
        const u32 sxy = c.cop2_data[14];
        return {static_cast<i16>(sxy & 0xFFFFu), static_cast<i16>(sxy >> 16)};
    }
};

const Box k_inside{{10, 10, 400}, {50, 50, 500}};

TEST_F(VisibilityWalk, ABoxInsideIsListedAndTheWalkEndsAsItStarted) {
    const game_test::Snapshot o = walk({k_inside});
    EXPECT_EQ(listed(o), std::vector<u32>{node_at(0)});
    EXPECT_EQ(word(o, k_after_list), 0u);
    EXPECT_EQ(o.cpu.gpr[2], 0x800A0B08u);
    EXPECT_EQ(o.cpu.gpr[3], 0x800A0B08u);
    EXPECT_EQ(o.cpu.gpr[4], node_at(0)) << "a0 = the frame's first stack word";
    EXPECT_EQ(o.cpu.gpr[5], k_after_list);
    EXPECT_EQ(o.cpu.gpr[6], 1u);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    for (u32 s : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u, 31u}) EXPECT_EQ(o.cpu.gpr[s], cpu.gpr[s]) << "register " << s;
    CPUState after = o.cpu;
    EXPECT_EQ(gte_read_ctrl(&after, 26) & 0xFFFFu, 0x155u) << "H from 0x800A0B10, not the caller's";
}

TEST_F(VisibilityWalk, ARootOutsideAnyBoundaryGivesAnEmptyList) {
    struct C {
        Box box;
        const char* what;
    };
    const C cases[] = {
        {{{10, -100, 400}, {50, -50, 500}}, "above the top"},
        {{{300, 10, 400}, {400, 50, 500}}, "right of the right bound"},
        {{{-400, 10, 400}, {-300, 50, 500}}, "left of x = 0"},
        {{{10, 10, 1200}, {50, 50, 1300}}, "beyond the far limit"},
        {{{10, 300, 400}, {50, 400, 500}}, "below the bottom bound"},
        {{{10, 10, -500}, {50, 50, -400}}, "behind the eye"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Box root = c.box;
        root.leaves = 0;
        root.children = {1, -1, -1};
        const game_test::Snapshot o = walk({root, k_inside});
        EXPECT_EQ(word(o, k_count), 0u);
        EXPECT_EQ(word(o, k_after_list), 0u);
        EXPECT_EQ(word(o, k_list), 0u) << "nothing listed, no child examined";
        CPUState after = o.cpu;
        EXPECT_EQ(gte_read_ctrl(&after, 26) & 0xFFFFu, 0x155u);
    }
}

TEST_F(VisibilityWalk, LeavesAreListedWithoutTheirChildrenAndInnerNodesNever) {
    Box leaf = k_inside;
    leaf.children = {1, 1, 1};  // a leaf's child words are not looked at
    EXPECT_EQ(listed(walk({leaf, k_inside})), std::vector<u32>{node_at(0)});
    for (i32 leaves : {0, -1}) {
        SCOPED_TRACE(leaves);
        Box inner = k_inside;
        inner.leaves = leaves;
        EXPECT_TRUE(listed(walk({inner})).empty());
        inner.children = {-1, 1, -1};
        EXPECT_EQ(listed(walk({inner, k_inside})), std::vector<u32>{node_at(1)});
    }
}

// The comparisons: screen y = 0 and x = 0 pass, x equal to the right bound and y equal to the
// bottom bound pass; one further fails.
TEST_F(VisibilityWalk, CornersOnABoundaryPass) {
    struct C {
        Box box;
        View view;
        bool seen;
        const char* what;
    };
    View v;
    const Box right_box{{60, 10, 400}, {90, 50, 500}};
    const i32 right_x = screen(v, 60, 50, 500).first;  // the right test's corner: min x, max y, max z
    const Box bottom_box{{10, 60, 400}, {50, 90, 500}};
    const i32 bottom_y = screen(v, 50, 60, 500).second;  // the bottom test's: max x, min y, max z
    View at_right = v, past_right = v, at_bottom = v, past_bottom = v;
    at_right.right = right_x;
    past_right.right = right_x - 1;
    at_bottom.bottom = bottom_y;
    past_bottom.bottom = bottom_y - 1;
    const C cases[] = {
        {{{10, -50, 400}, {50, 0, 400}}, v, true, "top corner at screen y 0"},
        {{{10, -50, 400}, {50, -1, 400}}, v, false, "top corner at screen y -1"},
        {{{-50, 10, 400}, {0, 50, 400}}, v, true, "left corner at screen x 0"},
        {{{-50, 10, 400}, {-1, 50, 400}}, v, false, "left corner at screen x -1"},
        {right_box, at_right, true, "right corner on the bound"},
        {right_box, past_right, false, "right corner past the bound"},
        {bottom_box, at_bottom, true, "bottom corner on the bound"},
        {bottom_box, past_bottom, false, "bottom corner past the bound"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listed(walk({c.box}, c.view)).size(), c.seen ? 1u : 0u);
    }
}

// x is added to y << 16 as a signed word: x = -1, y = 5 packs to 0x0004FFFF.
TEST_F(VisibilityWalk, ANegativeXLowersThePackedY) {
    View v;
    v.vectors[k_near] = {-1, -1, 1};  // the last corner: min x, min y, max z
    const game_test::Snapshot o = walk({{{-1, 5, 400}, {50, 50, 500}}}, v);
    EXPECT_EQ(o.cpu.cop2_data[0], 0x0004FFFFu);
    EXPECT_EQ(listed(o).size(), 1u);
}

// The far test's corner saturating IR3 drops the node before the far comparison, which a
// wrapped MAC3 << 16 would pass.
TEST_F(VisibilityWalk, ASaturatedFarCornerDropsTheNode) {
    View v;
    v.far_limit = 0x7FFFFFFF;
    const Box box{{10, 10, 20000}, {50, 50, 21000}};
    v.translation = {0, 0, 10000};  // the far corner's MAC3 30000: kept
    EXPECT_EQ(listed(walk({box}, v)).size(), 1u);
    v.translation = {0, 0, 20000};  // 40000: IR3 saturates
    EXPECT_TRUE(listed(walk({box}, v)).empty());
}

// Children pushed +0x18, +0x20, +0x1C are examined +0x1C, +0x20, +0x18, depth first.
TEST_F(VisibilityWalk, ChildrenAreWalkedDepthFirstFromTheLastPushed) {
    Box root = k_inside, inner = k_inside;
    root.leaves = 0;
    root.children = {1, 4, 2};  // +0x18 A, +0x1C C, +0x20 B
    inner.leaves = -3;
    inner.children = {3, 5, -1};  // B: +0x18 B1, +0x1C B2
    const game_test::Snapshot o = walk({root, k_inside, inner, k_inside, k_inside, k_inside});
    EXPECT_EQ(listed(o), (std::vector<u32>{node_at(4), node_at(5), node_at(3), node_at(1)}));
    EXPECT_EQ(o.cpu.gpr[6], 4u);
}

}  // namespace

}  // namespace game_visibility_walk_test
