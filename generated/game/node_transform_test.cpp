// The entity node transformer and its quaternion matrix builder, both copies: small node trees
// and quaternions run generated and interpreted from one snapshot, their results checked
// against the node tables they fill, and the entry hooks of the first copy.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/render_core_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"

namespace node_fixture {
// Test names and messages show a copy by its name.
inline void PrintTo(const Copy& copy, std::ostream* os) { *os << copy.name; }
}  // namespace node_fixture

namespace game_node_transform_test {

namespace {

using namespace node_fixture;

i16 half(const game_test::Snapshot& o, u32 address) {
    u16 v;
    std::memcpy(&v, o.ram.data() + (address & g_psx_ram_mask), 2);
    return static_cast<i16>(v);
}
u32 scratch_word(const game_test::Snapshot& o, u32 address) {
    u32 v;
    std::memcpy(&v, o.scratch.data() + (address - game_test::k_scratch), 4);
    return v;
}
std::array<i16, 3> position(const game_test::Snapshot& o, u16 index) {
    const u32 at = k_positions + 8u * index;
    return {half(o, at), half(o, at + 2), half(o, at + 4)};
}
std::array<i16, 3> vertex_out(const game_test::Snapshot& o, u32 slot) {
    return {half(o, slot), half(o, slot + 2), half(o, slot + 4)};
}

// The nine elements the builder stores, from the components as the routine reads them: three
// GTE passes over the matrix of the components, the vectors holding the doubled components'
// low 16 bits, and the last element from the CPU's squares.
std::array<i16, 9> matrix_of(i16 x, i16 y, i16 z, i16 w) {
    const auto s16 = [](i64 v) { return static_cast<i64>(static_cast<i16>(static_cast<u16>(v))); };
    const i64 r[3][3] = {{x, w, z}, {y, s16(-z), w}, {z, y, s16(-x)}};
    const i64 v[3][3] = {{s16(2 * x), s16(2 * w), 0}, {s16(2 * y), 0, s16(2 * w)}, {0, s16(-2 * y), s16(2 * x)}};
    const auto mac = [&](int pass, int row) { return (r[row][0] * v[pass][0] + r[row][1] * v[pass][1] + r[row][2] * v[pass][2]) >> 12; };
    const i64 m[9] = {mac(0, 0) - 4096, mac(1, 0), mac(2, 0), mac(0, 1), mac(1, 1) - 4096, mac(2, 1), mac(0, 2), mac(1, 2),
                      2 * ((i64{z} * z) >> 12) + 2 * ((i64{w} * w) >> 12) - 4096};
    std::array<i16, 9> out{};
    for (int k = 0; k < 9; ++k) out[k] = static_cast<i16>(static_cast<u16>(m[k]));
    return out;
}

class NodeTransform : public game_test::GameTest, public ::testing::WithParamInterface<Copy> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        saved_hooks_ = g_psx_mod_hooks;
    }
    void TearDown() override {
        g_psx_mod_hooks = saved_hooks_;
        GameTest::TearDown();
    }
    game_test::Snapshot both_ways(const Case& c) {
        return both(GetParam().transform, [&] { place(GetParam(), c, cpu); });
    }
    // The matrix area of the root's frame: where the builder writes the node's rotation.
    static bool frame_matrix_untouched(const game_test::Snapshot& o) {
        for (u32 a = k_sp - 0x40 + 0x20; a < k_sp; a += 4)
            if (game_test::GameTest::word(o, a) != 0) return false;
        return true;
    }
    PsxModHooks saved_hooks_{};
};

TEST_P(NodeTransform, TheBuilderGivesTheMatrixOfItsComponents) {
    struct Q {
        i16 x, y, z, w;
        const char* what;
    };
    const Q cases[] = {
        {0, 0, 0, 4096, "identity"},
        {4096, 0, 0, 0, "a half turn about x"},
        {0, 4096, 0, 0, "a half turn about y"},
        {1000, -2000, 1500, 3000, "mixed signs"},
        {20000, 16384, -16384, 20000, "doubled components lose their high bits"},
        {-32768, 0, -32768, 0, "negation of -32768"},
    };
    const u32 q_at = 0x80100000u, m_at = 0x80100100u;
    for (const Q& q : cases) {
        SCOPED_TRACE(q.what);
        const game_test::Snapshot o = both(GetParam().loader, [&] {
            psx_write_word(q_at, static_cast<u16>(q.x) | static_cast<u32>(static_cast<u16>(q.y)) << 16);
            psx_write_word(q_at + 4, static_cast<u16>(q.z) | static_cast<u32>(static_cast<u16>(q.w)) << 16);
            psx_write_word(m_at + 0x10, 0xA5A5A5A5u);  // +0x12 is not the builder's
            cpu.gpr[4] = q_at;
            cpu.gpr[5] = m_at;
        });
        const std::array<i16, 9> want = matrix_of(q.x, q.y, q.z, q.w);
        for (u32 k = 0; k < 9; ++k) EXPECT_EQ(half(o, m_at + 2 * k), want[k]) << "element " << k;
        EXPECT_EQ(static_cast<u16>(half(o, m_at + 0x12)), 0xA5A5u);
        EXPECT_EQ(o.cpu.gpr[2], m_at) << "v0 = the matrix";
        EXPECT_EQ(o.cpu.lo, static_cast<u32>(i32{q.z} * q.z)) << "HI:LO keep the last square";
        EXPECT_EQ(o.cpu.pc, game_test::GameTest::k_return);
        // RT holds the components' matrix (q0, q3, q2), (q1, -q2, q3), (q2, q1, -q0).
        const auto pack = [](i32 lo, i32 hi) { return (static_cast<u32>(hi) << 16) | (static_cast<u32>(lo) & 0xFFFFu); };
        EXPECT_EQ(o.cpu.cop2_ctrl[0], pack(q.x, q.w));
        EXPECT_EQ(o.cpu.cop2_ctrl[1], pack(q.z, q.y));
        EXPECT_EQ(o.cpu.cop2_ctrl[2], pack(-q.z, q.w));
        EXPECT_EQ(o.cpu.cop2_ctrl[3], pack(q.z, q.y));
        CPUState after = o.cpu;
        EXPECT_EQ(static_cast<i16>(gte_read_ctrl(&after, 4)), static_cast<i16>(static_cast<u16>(-q.x))) << "R33";
    }
    // The named cases, element by element.
    EXPECT_EQ(matrix_of(0, 0, 0, 4096), (std::array<i16, 9>{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));
    EXPECT_EQ(matrix_of(4096, 0, 0, 0), (std::array<i16, 9>{4096, 0, 0, 0, -4096, 0, 0, 0, -4096}));
}

// The builder's squares for the last element are the CPU's full 32-bit ones; the GTE elements
// see the doubled components wrapped to 16 bits. Checked with numbers worked out by hand.
TEST_P(NodeTransform, LargeComponentsWrapInTheVectorsButNotInTheLastElement) {
    const u32 q_at = 0x80100000u, m_at = 0x80100100u;
    const game_test::Snapshot o = both(GetParam().loader, [&] {
        psx_write_word(q_at, 20000u);                // x = 20000, y = 0
        psx_write_word(q_at + 4, 20000u << 16);      // z = 0, w = 20000
        cpu.gpr[4] = q_at;
        cpu.gpr[5] = m_at;
    });
    // 2x = 2w = 40000 enter V0 as -25536: (20000 * -25536 + 20000 * -25536) >> 12 = -249375,
    // less 4096 (the true 2x^2 + 2w^2 would give 390625).
    EXPECT_EQ(half(o, m_at + 0x00), static_cast<i16>(static_cast<u16>(-249375 - 4096)));
    // 2 * (20000^2 >> 12) = 195312 for w, nothing for z, less 4096.
    EXPECT_EQ(half(o, m_at + 0x10), static_cast<i16>(static_cast<u16>(2 * 97656 - 4096)));
}

TEST_P(NodeTransform, RejectedNodesWriteNothingAndCallNoBuilder) {
    struct R {
        u16 index;
        u32 index_limit, table;
        const char* what;
    };
    const R cases[] = {
        {5, 4, k_quaternions, "index above the limit"},
        {0xFFFF, 0xFFFE, k_quaternions, "the limit is unsigned"},
        {3, 100, 0, "no quaternion table"},
    };
    for (const R& r : cases) {
        SCOPED_TRACE(r.what);
        Case c;
        c.nodes = {{r.index, 1, 2, 3}, {0, 4, 5, 6}, {1, 7, 8, 9}};
        c.nodes[0].vertices = {{1, 2, 3}};
        c.nodes[0].sibling = 1;
        c.nodes[0].child = 2;
        c.index_limit = r.index_limit;
        c.quaternion_table = r.table;
        c.vertex_total = 7;
        const game_test::Snapshot o = both_ways(c);
        EXPECT_TRUE(frame_matrix_untouched(o)) << "the builder ran";
        for (u32 n = 0; n < 32; ++n) EXPECT_EQ(o.cpu.cop2_ctrl[n], 0u) << "GTE control " << n;
        EXPECT_EQ(word(o, GetParam().cursor), k_out);
        EXPECT_EQ(scratch_word(o, k_vertex_total), 7u);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(word(o, k_pointers + 4 * i), 0u);
            EXPECT_EQ(position(o, static_cast<u16>(i)), (std::array<i16, 3>{0, 0, 0}));
        }
        EXPECT_EQ(o.cpu.gpr[29], k_sp);
        for (u32 s : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 31u}) EXPECT_EQ(o.cpu.gpr[s], cpu.gpr[s]) << "register " << s;
    }
}

// Above the vertex limit a node gets its matrix into the GTE, and nothing more.
TEST_P(NodeTransform, AboveTheVertexLimitOnlyTheGteGetsTheMatrix) {
    Case c;
    c.nodes = {{6, 0, 0, 0, {4096, 0, 0, 0}}, {0, 1, 1, 1}, {1, 1, 1, 1}};
    c.nodes[0].vertices = {{1, 2, 3}};
    c.nodes[0].sibling = 1;
    c.nodes[0].child = 2;
    c.vertex_limit = 5;
    c.translation = {0x40000, -0x40000, -0x40001};  // half a unit rounds up: 1, 0, -1
    c.vertex_total = 3;
    const game_test::Snapshot o = both_ways(c);
    EXPECT_EQ(o.cpu.cop2_ctrl[0], 0x00001000u) << "RT = diag(4096, -4096, -4096)";
    EXPECT_EQ(o.cpu.cop2_ctrl[2], 0x0000F000u);
    CPUState after = o.cpu;
    EXPECT_EQ(static_cast<i16>(gte_read_ctrl(&after, 4)), -4096);
    EXPECT_EQ(o.cpu.cop2_ctrl[5], 1u);
    EXPECT_EQ(o.cpu.cop2_ctrl[6], 0u);
    EXPECT_EQ(o.cpu.cop2_ctrl[7], 0xFFFFFFFFu);
    EXPECT_EQ(word(o, GetParam().cursor), k_out);
    EXPECT_EQ(scratch_word(o, k_vertex_total), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(word(o, k_pointers + 4 * i), 0u);
    for (u16 i : {0, 1, 6}) EXPECT_EQ(position(o, i), (std::array<i16, 3>{0, 0, 0}));
    EXPECT_FALSE(frame_matrix_untouched(o));
}

TEST_P(NodeTransform, AnEmptyVertexRangeTakesTheCursorAndMovesNothing) {
    Case c;
    c.nodes = {{2, 0, 0, 0}};
    c.cursor = k_out + 0x40;
    c.vertex_total = 9;
    const game_test::Snapshot o = both_ways(c);
    EXPECT_EQ(word(o, k_pointers + 8), k_out + 0x40);
    EXPECT_EQ(word(o, GetParam().cursor), k_out + 0x40);
    EXPECT_EQ(scratch_word(o, k_vertex_total), 9u);
    EXPECT_EQ(word(o, k_out + 0x40), 0u);
}

// Offsets are shifted into 19 fraction bits and split in two halves for the GTE; -1 comes out
// whole, 4096 wraps to 0x80000000 and its high half (0x10000) is 0 in a 16-bit IR register.
// Translations round half up.
TEST_P(NodeTransform, OffsetsSplitAndTranslationsRound) {
    struct T {
        i16 ox, oy, oz;
        std::array<i32, 3> parent;
        std::array<i16, 3> want;
        std::array<u32, 3> world;  // the frame's translation words
    };
    const T cases[] = {
        {-1, 1, 0, {0, 0, 0}, {-1, 1, 0}, {0xFFF80000u, 0x00080000u, 0}},
        {4096, -4096, 2047, {0, 0, 0}, {0, 0, 2047}, {0, 0, 2047u << 19}},
        {0, 0, 0, {0x40000, -0x40000, -0x40001}, {1, 0, -1}, {0x40000u, 0xFFFC0000u, 0xFFFBFFFFu}},
        {-4096, 100, -100, {5 * k_one, 0, 0}, {5, 100, -100}, {5u << 19, 100u << 19, static_cast<u32>(-100 * k_one)}},
    };
    for (const T& t : cases) {
        SCOPED_TRACE(testing::Message() << t.ox << ", " << t.oy << ", " << t.oz);
        Case c;
        c.nodes = {{0, t.ox, t.oy, t.oz}};
        c.translation = t.parent;
        const game_test::Snapshot o = both_ways(c);
        EXPECT_EQ(position(o, 0), t.want);
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(word(o, k_sp - 0x40 + 0x34 + 4 * k), t.world[k]) << "axis " << k;
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(static_cast<i32>(o.cpu.cop2_ctrl[5 + k]), t.want[k]) << "TR " << k;
    }
}

// A node N with sibling S and child C, each with two vertices: N's vertices, then S's subtree
// with N's parent matrix, then C's with N's own; every vertex by its node's matrix.
TEST_P(NodeTransform, AThreeNodeModelIsTransformedInVisitOrder) {
    Case c;
    c.rotation = {4096, 0, 0, 0, -4096, 0, 0, 0, -4096};  // the parent: a half turn about x
    c.translation = {100 * k_one, 200 * k_one, 300 * k_one};
    c.nodes = {{0, 10, 20, 30}, {1, 0, 5, 0, {0, 4096, 0, 0}}, {2, 1, 2, 3, {4096, 0, 0, 0}}};
    c.nodes[0].vertices = {{1, 2, 3}, {-4, -5, -6}};
    c.nodes[1].vertices = {{7, 8, 9}, {0, 0, 0}};
    c.nodes[2].vertices = {{5, 6, 7}, {-1, 0, -32700}};
    c.nodes[0].sibling = 1;
    c.nodes[0].child = 2;
    c.vertex_total = 100;
    const game_test::Snapshot o = both_ways(c);
    // N: (100, 200, 300) + (10, -20, -30), its own rotation the identity.
    EXPECT_EQ(position(o, 0), (std::array<i16, 3>{110, 180, 270}));
    // S: the parent matrix again, so (100, 200, 300) + (0, -5, 0).
    EXPECT_EQ(position(o, 1), (std::array<i16, 3>{100, 195, 300}));
    // C: N's matrix, the identity at (110, 180, 270), plus (1, 2, 3).
    EXPECT_EQ(position(o, 2), (std::array<i16, 3>{111, 182, 273}));
    EXPECT_EQ(word(o, k_pointers + 0), k_out);
    EXPECT_EQ(word(o, k_pointers + 4), k_out + 16) << "S's slots after N's";
    EXPECT_EQ(word(o, k_pointers + 8), k_out + 32) << "C's after S's";
    EXPECT_EQ(word(o, GetParam().cursor), k_out + 48);
    EXPECT_EQ(scratch_word(o, k_vertex_total), 106u);
    EXPECT_EQ(vertex_out(o, k_out + 0), (std::array<i16, 3>{111, 182, 273}));
    EXPECT_EQ(vertex_out(o, k_out + 8), (std::array<i16, 3>{106, 175, 264}));
    // S's rotation diag(-1, 1, -1).
    EXPECT_EQ(vertex_out(o, k_out + 16), (std::array<i16, 3>{93, 203, 291}));
    EXPECT_EQ(vertex_out(o, k_out + 24), (std::array<i16, 3>{100, 195, 300}));
    // C's rotation diag(1, -1, -1); the last z is 273 + 32700, whole in MAC and wrapped to 16
    // bits by the store (IR would have saturated at 32767).
    EXPECT_EQ(vertex_out(o, k_out + 32), (std::array<i16, 3>{116, 176, 266}));
    EXPECT_EQ(vertex_out(o, k_out + 40), (std::array<i16, 3>{110, 182, static_cast<i16>(static_cast<u16>(273 + 32700))}));
    EXPECT_EQ(static_cast<u16>(half(o, k_out + 6)), 0u) << "a slot's +6 is not written";
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    for (u32 s : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 6u, 7u}) EXPECT_EQ(o.cpu.gpr[s], cpu.gpr[s]) << "register " << s;
}

INSTANTIATE_TEST_SUITE_P(Copies, NodeTransform, ::testing::ValuesIn(k_copies),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry hooks, on the generated functions: those of the transformer for every visit
// (rejected nodes too), those of the builder for every node that reaches it; a replacement
// stands for the node's whole work; the twins ask no hook.
struct HookLog {
    struct Call {
        u32 address, a0;
        i16 n_position_x;  // node 0's position x when the hook ran
    };
    std::vector<Call> entries, replacements;
    u32 replace_node = 0;  // the node a replacement takes over (0: none)
};
HookLog* s_log = nullptr;

int log_entry(CPUState* cpu, u32 address) {
    s_log->entries.push_back({address, cpu->gpr[4], static_cast<i16>(psx_read_half(k_positions))});
    return 0;
}
int log_replacement(CPUState* cpu, u32 address) {
    s_log->replacements.push_back({address, cpu->gpr[4], 0});
    if (address != 0x80013B40u || cpu->gpr[4] != s_log->replace_node) return 0;
    cpu->pc = cpu->gpr[31];
    return 1;
}

class NodeTransformHooks : public NodeTransform {
protected:
    void SetUp() override {
        NodeTransform::SetUp();
        s_log = &log_;
        g_psx_mod_hooks.function_entry = log_entry;
        g_psx_mod_hooks.try_function_replacement = log_replacement;
    }
    void TearDown() override {
        s_log = nullptr;
        NodeTransform::TearDown();
    }
    game_test::Snapshot generated(const Copy& copy, const Case& c) {
        fresh([&] { place(copy, c, cpu); });
        return run(true, copy.transform);
    }
    // N with sibling S (index above the node limit: rejected) and child C.
    static Case three_nodes() {
        Case c;
        c.nodes = {{0, 1, 0, 0}, {50, 0, 0, 0}, {2, 1, 0, 0}};
        c.nodes[0].sibling = 1;
        c.nodes[0].child = 2;
        c.index_limit = 10;
        return c;
    }
    HookLog log_;
};

TEST_F(NodeTransformHooks, EveryVisitAsksTheTransformerHooksAndEveryBuiltNodeTheBuilders) {
    generated(k_copies[0], three_nodes());
    const std::vector<std::pair<u32, u32>> want = {
        {0x80013B40u, node_at(0)}, {0x80013EB4u, k_quaternions + 0}, {0x80013B40u, node_at(1)},
        {0x80013B40u, node_at(2)}, {0x80013EB4u, k_quaternions + 16},
    };
    std::vector<std::pair<u32, u32>> entries, replacements;
    for (const auto& e : log_.entries) entries.push_back({e.address, e.a0});
    for (const auto& e : log_.replacements) replacements.push_back({e.address, e.a0});
    EXPECT_EQ(entries, want);
    EXPECT_EQ(replacements, want) << "each entry hook is followed by the replacement check";
    EXPECT_EQ(log_.entries[3].n_position_x, 0) << "N's position is stored after its child's visit";
}

TEST_F(NodeTransformHooks, AReplacementTakesOverTheNodesWork) {
    Case c = three_nodes();
    c.nodes[1].index = 1;
    c.nodes[2].vertices = {{1, 1, 1}};
    log_.replace_node = node_at(2);
    const game_test::Snapshot o = generated(k_copies[0], c);
    EXPECT_EQ(position(o, 0), (std::array<i16, 3>{1, 0, 0}));
    EXPECT_EQ(position(o, 1), (std::array<i16, 3>{0, 0, 0})) << "S's offset is 0";
    EXPECT_EQ(word(o, k_pointers + 4), k_out) << "S was transformed";
    EXPECT_EQ(position(o, 2), (std::array<i16, 3>{0, 0, 0})) << "C was replaced";
    EXPECT_EQ(word(o, k_pointers + 8), 0u);
    EXPECT_EQ(word(o, k_copies[0].cursor), k_out);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    EXPECT_EQ(o.cpu.pc, game_test::GameTest::k_return);
    ASSERT_EQ(log_.entries.size(), 5u) << "N, its builder, S, S's builder, C; not C's builder";
    EXPECT_EQ(log_.entries[4].a0, node_at(2));
}

TEST_F(NodeTransformHooks, TheTwinsAskNoHook) {
    const game_test::Snapshot o = generated(k_copies[1], three_nodes());
    EXPECT_TRUE(log_.entries.empty());
    EXPECT_TRUE(log_.replacements.empty());
    EXPECT_EQ(position(o, 2), (std::array<i16, 3>{2, 0, 0}));
}

}  // namespace

}  // namespace game_node_transform_test
