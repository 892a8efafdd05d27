// Projection histories on the machine: RTPS and RTPT run through the interpreter, captured over
// real frames and replayed inside render passes whose renderer half only counts.
#include "runtime/enhance/render_pass_projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/bus/cycles.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/enhance/test/render_pass_test_util.h"
#include "runtime/gte/gte.h"

namespace projection_test {

using namespace interp_test;

constexpr u32 k_stop = 0x80100F00u;
// The low six bits are 0x01 and 0x30, the two operations the hook handles.
constexpr u32 k_rtps = 0x4A180001u, k_rtpt = 0x4A280030u;


// A camera turned about the Z axis and moved by tx, with 4,096 standing for 1.0. At depth 1,000
// and without a turn, a vertex at x projects to x + tx, so expected values can be added up by
// hand.
PsxMotionMatrix camera(i32 tx, double turn = 0.0) {
    PsxMotionMatrix m{};
    m.rotation[0] = static_cast<i16>(std::lround(std::cos(turn) * 4096));
    m.rotation[1] = static_cast<i16>(std::lround(-std::sin(turn) * 4096));
    m.rotation[3] = static_cast<i16>(std::lround(std::sin(turn) * 4096));
    m.rotation[4] = static_cast<i16>(std::lround(std::cos(turn) * 4096));
    m.rotation[8] = 4096;
    m.translation[0] = tx;
    m.translation[2] = 1000;
    return m;
}

class ProjectionTest : public InterpTest {
protected:
    // Each test starts with no hook, a renderer that draws nothing and a history of eight records,
    // few enough to overflow in a short loop.
    void SetUp() override {
        InterpTest::SetUp();
        g_psx_projection_command = nullptr;
        render_pass_set_renderer(&k_render_pass_quiet_renderer);
        render_pass_reset_session();
        RenderPassRequest r{16, 0, 0, 0, 8, 8};  // the first pass makes the checkpoint's copies
        render_transaction(&cpu, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 0);
        render_pass_reset_session();
        history = psx_projection_create(8);
        ASSERT_NE(history, nullptr);
    }
    // Once the history is destroyed and the session reset, the hook must be gone, so a test that
    // leaves it installed fails here.
    void TearDown() override {
        psx_projection_destroy(history);
        psx_projection_reset_session();
        EXPECT_EQ(g_psx_projection_command, nullptr);
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        InterpTest::TearDown();
    }

    // Loads the camera into the GTE and runs one projection command of V0 = (x, 0, 0) from the
    // routine at k_code, returning to k_stop; the projected x.
    i32 project(const PsxMotionMatrix& m, i16 x, u32 command = k_rtps) {
        // Writes the camera as guest code would, two elements to a register, with u16 casts that
        // keep a negative element out of the upper half.
        for (int i = 0; i < 4; ++i)
            gte_write_ctrl(&cpu, i, static_cast<u16>(m.rotation[2 * i]) |
                                        (static_cast<u32>(static_cast<u16>(m.rotation[2 * i + 1])) << 16));
        gte_write_ctrl(&cpu, 4, static_cast<u16>(m.rotation[8]));
        for (int i = 0; i < 3; ++i) gte_write_ctrl(&cpu, 5 + i, static_cast<u32>(m.translation[i]));
        // Registers 24 and 25 are the screen offsets. At zero, the projected x is measured from
        // the centre.
        gte_write_ctrl(&cpu, 24, 0);
        gte_write_ctrl(&cpu, 25, 0);
        gte_write_ctrl(&cpu, 26, 1000);  // H: one screen unit per unit at depth 1000
        // Clears the three vertices, so a three-vertex command sees V1 and V2 at zero and nothing
        // is left over from an earlier call.
        for (u32 r = 0; r < 6; ++r) gte_write_data(&cpu, r, 0);
        gte_write_data(&cpu, 0, static_cast<u16>(x));
        gte_write_data(&cpu, 1, 0);
        put(k_code, {command, nop, jr(ra), nop});
        // The hook records this register as the call site. It is the same for each projection
        // here, so records differ by vertex and command alone.
        cpu.gpr[31] = k_stop;
        run(k_code, k_stop);
        // Register 14 holds the newest screen point, x in the low half. The cast restores the sign
        // of points left of the centre.
        return static_cast<i16>(gte_read_data(&cpu, 14) & 0xFFFFu);
    }
    // Captures one whole frame and checks that the hook is there from begin to end and gone
    // afterwards.
    void capture(const PsxMotionMatrix& m, u32 distance = 1, double shift = 1000.0, int transforms = 1) {
        ASSERT_EQ(psx_projection_capture_begin(history), 1);
        EXPECT_EQ(g_psx_projection_command, psx_projection_command);
        // Each transform gets its own vertex x, so the records in a frame have distinct inputs and
        // pair one to one.
        for (int i = 0; i < transforms; ++i) project(m, static_cast<i16>(100 + i));
        ASSERT_EQ(psx_projection_capture_end(history, distance, shift), 1);
        EXPECT_EQ(g_psx_projection_command, nullptr);
    }
    // The projected x of V0 = (x, 0, 0) under the guest's camera m, replayed at phase t inside a
    // real pass; tr_after is the GTE's TRX right after the command.
    i32 replay(const PsxMotionMatrix& m, u32 t_q16, u32* tr_after = nullptr, i16 x = 100) {
        // The callback is a lambda without captures, so its arguments and results travel through
        // the user pointer in this struct.
        struct Run {
            ProjectionTest* self;
            PsxMotionMatrix m;
            u32 t;
            i16 x;
            i32 got = 0;
            int began = 0;
            u32 tr_after = 0;
        } run_state{this, m, t_q16, x};
        RenderPassRequest r{16, 0x8000u, 0, 0, 320, 240};
        const int ok = render_transaction(
            &cpu, &r,
            [](CPUState*, void* user, u32) {
                auto* st = static_cast<Run*>(user);
                // Called from within the transaction because a replay is refused outside a pass.
                st->began = psx_projection_replay_begin(st->self->history, st->t);
                st->got = st->self->project(st->m, st->x);
                // Read straight after the command, to show whether the GTE has its own matrix back
                // while the pass is still running.
                st->tr_after = gte_read_ctrl(&st->self->cpu, 5);
                psx_projection_replay_end(st->self->history);
                return 1;
            },
            &run_state, -1);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(run_state.began, 1);
        if (tr_after) *tr_after = run_state.tr_after;
        return run_state.got;
    }
    PsxProjectionStats stats() {
        PsxProjectionStats s{};
        psx_projection_stats(history, &s);
        return s;
    }
    PsxProjectionHistory* history = nullptr;
};

TEST_F(ProjectionTest, CreateLimits) {
    EXPECT_EQ(psx_projection_create(0), nullptr);
    EXPECT_EQ(psx_projection_create(262145), nullptr);
    // The largest capacity allowed, one below the refused value above.
    PsxProjectionHistory* big = psx_projection_create(262144);
    ASSERT_NE(big, nullptr);
    psx_projection_destroy(big);
    PsxProjectionStats s{};
    // A value to be overwritten, which shows that a null history still fills the statistics with
    // zeros.
    s.captured = 5;
    psx_projection_stats(nullptr, &s);
    EXPECT_EQ(s.captured, 0u);
}

TEST_F(ProjectionTest, ReplayedRtpsUsesTheBlendedCameraAndTheGteKeepsItsOwn) {
    EXPECT_EQ(project(camera(0), 100), 100);  // no hook: the guest's own camera
    capture(camera(0));
    // The second capture pairs with the first: the same vertex, call site and command, with the
    // camera moved by 200.
    capture(camera(200));
    PsxProjectionStats s = stats();
    EXPECT_EQ(s.captured, 1u);
    EXPECT_EQ(s.matched, 1u);
    EXPECT_EQ(s.moved, 1u);
    u32 tr = 0;
    // Halfway between TRX 0 and 200 is 100, and the vertex at 100 adds to it: 200. The guest's own
    // camera would give 300.
    EXPECT_EQ(replay(camera(200), 0x8000, &tr), 200);  // TRX 100 halfway instead of 200
    EXPECT_EQ(tr, 200u);
    EXPECT_EQ(stats().replayed, 1u);
    EXPECT_EQ(g_psx_projection_command, nullptr);
    EXPECT_EQ(project(camera(200), 100), 300);  // outside the pass nothing is replaced
    // Phase 1.5 is limited to the newer frame.
    EXPECT_EQ(replay(camera(200), 0x18000), 300);
    // A quarter of the way gives TRX 50, so 150.
    EXPECT_EQ(replay(camera(200), 0x4000), 150);
}

// The first three cases fail at pairing: a distance above 8, a turn above 1.2 radians, and a shift
// of 2,000 where 1,000 is allowed. The last two pair well, but the replayed transform differs from
// the capture in its vertex or its camera.
TEST_F(ProjectionTest, ReplayLeavesAloneWhatDidNotPair) {
    struct Case {
        const char* what;
        PsxMotionMatrix older, newer, guest;
        u32 distance;
        i16 x;
        u32 matched, rejected, unmatched;
    } cases[] = {
        {"nine frames apart", camera(0), camera(200), camera(200), 9, 100, 0, 0, 1},
        {"turned past 1.2 rad", camera(0), camera(200, 1.3), camera(200, 1.3), 1, 100, 0, 1, 0},
        {"shifted past the limit", camera(0), camera(2000), camera(2000), 1, 100, 0, 1, 0},
        {"another vertex", camera(0), camera(200), camera(200), 1, 101, 1, 0, 0},
        {"one element off the capture", camera(0), camera(200), camera(201), 1, 100, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Drops the frames of the previous case, which the first capture below would otherwise
        // pair with.
        psx_projection_invalidate(history);
        capture(c.older);
        capture(c.newer, c.distance);
        const PsxProjectionStats s = stats();
        EXPECT_EQ(s.matched, c.matched) << c.what;
        EXPECT_EQ(s.rejected, c.rejected) << c.what;
        EXPECT_EQ(s.unmatched, c.unmatched) << c.what;
        // The guest's own result, taken outside a pass. A replay that gives the same number has
        // replaced nothing.
        const i32 own = project(c.guest, c.x);
        EXPECT_EQ(replay(c.guest, 0x8000, nullptr, c.x), own) << c.what;
        EXPECT_EQ(stats().replayed, 0u) << c.what;
    }
}

TEST_F(ProjectionTest, OverflowLeavesEveryRecordUnmatched) {
    capture(camera(0), 1, 1000.0, 8);
    // The ninth transform is dropped and counted, and the eight that fit go unmatched although the
    // frame before has partners for them.
    capture(camera(10), 1, 1000.0, 9);  // one more than the capacity
    PsxProjectionStats s = stats();
    EXPECT_EQ(s.captured, 8u);
    EXPECT_EQ(s.overflowed, 1u);
    EXPECT_EQ(s.unmatched, 8u);
    EXPECT_EQ(s.matched, 0u);
    capture(camera(20), 1, 1000.0, 8);  // an overflowed capture is nothing to pair with
    s = stats();
    EXPECT_EQ(s.unmatched, 8u);
    // The frame before this one was whole, if unmatched itself, so pairing works again at once.
    capture(camera(30), 1, 1000.0, 8);
    EXPECT_EQ(stats().matched, 8u);
}

TEST_F(ProjectionTest, HookOnlyWhileCapturingOrReplaying) {
    EXPECT_EQ(psx_projection_replay_begin(history, 0x8000), 0);  // outside a pass
    EXPECT_EQ(g_psx_projection_command, nullptr);
    // Setting the flag by hand puts the code inside a pass without running a transaction.
    g_psx_render_pass_active = 1;
    EXPECT_EQ(psx_projection_capture_begin(history), 0);  // inside a pass
    g_psx_render_pass_active = 0;
    ASSERT_EQ(psx_projection_capture_begin(history), 1);
    EXPECT_EQ(g_psx_projection_command, psx_projection_command);
    psx_projection_reset_session();
    EXPECT_EQ(g_psx_projection_command, nullptr);
    // The reset cleared the capturing flag, so there is no capture left to end.
    EXPECT_EQ(psx_projection_capture_end(history, 1, 1000.0), 0);  // the reset ended it
    ASSERT_EQ(psx_projection_capture_begin(history), 1);
    psx_projection_invalidate(history);
    EXPECT_EQ(g_psx_projection_command, nullptr);

    // A replay left open past its pass ends at the next transform.
    capture(camera(0));
    capture(camera(200));
    g_psx_render_pass_active = 1;
    // Begun while the flag is set and not ended, so the replay is still open when the flag drops
    // on the next line.
    ASSERT_EQ(psx_projection_replay_begin(history, 0x8000), 1);
    g_psx_render_pass_active = 0;
    // The first transform outside the pass closes the replay, removes the hook and keeps the
    // guest's camera: 100 + 200 = 300.
    EXPECT_EQ(project(camera(200), 100), 300);
    EXPECT_EQ(g_psx_projection_command, nullptr);
}

TEST_F(ProjectionTest, ACaptureBegunAgainPairsWithTheFrameItCut) {
    capture(camera(0));
    ASSERT_EQ(psx_projection_capture_begin(history), 1);
    project(camera(100), 100);  // never ended: the next begin takes it as the previous frame
    // Its begin swaps the buffers again, which makes the unfinished frame with TRX 100 the
    // previous one.
    capture(camera(200));
    const PsxProjectionStats s = stats();
    EXPECT_EQ(s.captured, 1u);
    EXPECT_EQ(s.matched, 1u);
    EXPECT_EQ(s.unmatched, 0u);
    // Halfway from 100 to 200 is TRX 150, so 250. Pairing with the first capture at TRX 0 would
    // have given 200.
    EXPECT_EQ(replay(camera(200), 0x8000), 250);  // halfway from TRX 100 of the frame it cut
}

// Both commands run with the same V0 and call site, and V1 and V2 are zero. The command is part of
// the key and of the input comparison, so each pairs with its own kind.
TEST_F(ProjectionTest, RtptPairsByItsThreeVertices) {
    ASSERT_EQ(psx_projection_capture_begin(history), 1);
    project(camera(0), 100, k_rtpt);
    project(camera(0), 100, k_rtps);
    ASSERT_EQ(psx_projection_capture_end(history, 1, 1000.0), 1);
    ASSERT_EQ(psx_projection_capture_begin(history), 1);
    project(camera(40), 100, k_rtpt);
    project(camera(40), 100, k_rtps);
    ASSERT_EQ(psx_projection_capture_end(history, 1, 1000.0), 1);
    const PsxProjectionStats s = stats();
    EXPECT_EQ(s.captured, 2u);
    // Both commands found their partner in the frame before, with a shift of 40 that is well
    // within the limit.
    EXPECT_EQ(s.matched, 2u);
}

}  // namespace projection_test
