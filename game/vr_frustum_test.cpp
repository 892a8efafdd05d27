// The frustum filters on synthetic guest state: a level tree under the head filter, two-player
// objects under the override and the capture, and the capture's command.
#include "game/vr_frustum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/gte/gte.h"

namespace vr_frustum_tests {
namespace {

// Builds guest memory by hand, calls the filters directly and checks their return value, the guest
// registers, the node list and the per-eye counts. A return of 1 means the filter answered in the
// game's place, 0 that the game's own routine must run. The base fixture supplies an eye view, a
// digest that matches synthetic role code, and a scene with its camera; the two-player fixture
// adds players, a view and screen words. This state is global, so SetUp builds it, TearDown clears
// it, and the tests that loop over cases call both between cases.
constexpr u32 k_role3 = 0x80099960u, k_role3_bytes = 0xB18;
constexpr u32 k_scene = 0x800B2000u, k_input = 0x800B3000u, k_camera = 0x800B4000u;
constexpr u32 k_tree = 0x80140000u;
constexpr u32 k_list = 0x800B74B8u, k_list_count = 0x800B74B4u;
constexpr u32 k_far = 1000;

// Looks through at most 256 entries of the host's snapshot. A name that is not found reads as 0,
// the same as a counter still standing at 0.
u64 counter(const char* name) {
    const char* names[256];
    u64 counts[256], frames[256], overflow = 0;
    const int n = psx_mod_counters_snapshot(names, counts, frames, 256, &overflow);
    for (int i = 0; i < n && i < 256; ++i)
        if (std::strcmp(names[i], name) == 0) return counts[i];
    return 0;
}

// An eye looking down +z from the origin: 400-pixel focal length, centred on the 512 x 240 screen.
gte_render_pose straight_view() {
    gte_render_pose v{};
    v.size = sizeof v;
    // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix, and 4096 is 1.0 in the GTE's fixed
    // point.
    for (int i = 0; i < 3; ++i) v.rotation[4 * i] = 4096;
    v.projection = 1;
    // 16.16 fixed point. At this focal length the screen's edges lie at x/z = 256/400 = 0.64 and
    // y/z = 120/400 = 0.3.
    v.projection_scale_x = v.projection_scale_y = 400 << 16;
    v.float_pose = 1;
    for (int i = 0; i < 3; ++i) v.camera[i][i] = 1.0;
    return v;
}

class VrFrustumTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        scope_ = std::make_unique<plugin_test::PluginHostScope>();
        vr_state() = VrDiagnosticState{};
        vr_frustum_reset();
        view_ = straight_view();
        set_views(&view_);
        VrDiagnosticState& g = vr_state();
        // Set after the state was replaced above, since that assignment would wipe it.
        g.pair_active = true;
        g.eye = 0;
        // The role's code and the digest table's row made from it.
        for (u32 i = 0; i < k_role3_bytes; i += 4) psx_write_word(k_role3 + i, 0x24000000u + i);
        // The digest is taken from the words just written, so it matches until a test changes one
        // of them.
        osrv_digests_set({{"level vertex transformer", k_role3, k_role3_bytes, guest_range_fnv1a(k_role3, k_role3_bytes)}});
        // The far distance hangs on a chain of pointers: scene + 0x39C to the input, input + 0xC8
        // to the camera, camera + 0x40 to the value in 16.16.
        psx_write_word(0x800AA160u, k_scene);
        psx_write_word(k_scene + 0x39C, k_input);
        psx_write_word(k_input + 0xC8, k_camera);
        psx_write_word(k_camera + 0x40, k_far << 16);
        // The two masks that nodes are compared with. node() defaults to the same 1 and 2, so a
        // node passes unless a test says otherwise.
        psx_write_word(0x800B7490u, 1);
        psx_write_word(0x800B7494u, 2);
        // Only the low half, 0x0123, may reach GTE control register 26; the high half is there to
        // show that it is dropped.
        psx_write_word(0x800A7140u, 0xABCD0123u);
        std::memset(cpu.cop2_ctrl, 0, sizeof cpu.cop2_ctrl);
        cpu.cop2_ctrl[0] = cpu.cop2_ctrl[2] = cpu.cop2_ctrl[4] = 0x1000;  // identity rotation
        // The screen centre, 256 and 120, in 16.16. The capture prints these raw, as 16777216 and
        // 7864320.
        cpu.cop2_ctrl[24] = 256u << 16;
        cpu.cop2_ctrl[25] = 120u << 16;
    }
    void TearDown() override {
        set_views(nullptr);
        vr_state() = VrDiagnosticState{};
        osrv_digests_clear();
        scope_.reset();
        InterpTest::TearDown();
    }

    // Node n of the tree: its box, leaf triangle count, masks and children.
    u32 node(u32 n, i16 x0, i16 y0, i16 z0, i16 x1, i16 y1, i16 z1, i32 tris, u32 m1 = 1, u32 m2 = 2,
             u32 a = 0, u32 b = 0, u32 c = 0) {
        // Nodes are 36 bytes apart: six box halfwords, then from 0x0C the triangle count, two
        // masks and three child addresses, where 0 is no child. Node 4 starts at 0x80140090.
        const u32 at = k_tree + 36 * n;
        const i16 box[6] = {x0, y0, z0, x1, y1, z1};
        for (int i = 0; i < 6; ++i) psx_write_half(at + 2 * i, static_cast<u16>(box[i]));
        psx_write_word(at + 0x0C, static_cast<u32>(tris));
        psx_write_word(at + 0x10, m1);
        psx_write_word(at + 0x14, m2);
        psx_write_word(at + 0x18, a);
        psx_write_word(at + 0x1C, b);
        psx_write_word(at + 0x20, c);
        return at;
    }
    static void set_views(const gte_render_pose* v) {
        vr_set_eye_render_pose(0, v);
        vr_set_eye_render_pose(1, v);
    }
    // The root goes in register 4, the guest's first argument.
    int filter(u32 root) {
        cpu.gpr[4] = root;
        return vr_head_frustum_filter(&cpu, k_role3);
    }
    std::vector<u32> listed() {
        std::vector<u32> out;
        for (u32 i = 0; i < psx_read_word(k_list_count); ++i) out.push_back(psx_read_word(k_list + 4 * i));
        return out;
    }

    gte_render_pose view_;
    std::unique_ptr<plugin_test::PluginHostScope> scope_;
};

TEST_F(VrFrustumTest, HeadFilterListsWhatTheEyeSees) {
    vr_state().head_frustum = 1;
    // An address follows from the node number alone, so a parent can name a child whatever the
    // order they are written in.
    const u32 ahead = k_tree + 36 * 1, behind = k_tree + 36 * 2, masked = k_tree + 36 * 3, inner = k_tree + 36 * 4;
    node(1, -10, -10, 100, 10, 10, 200, 4);
    node(2, -10, -10, -300, 10, 10, -200, 4);
    // The same box as node 1, but its first mask is 0 against the scene's 1. The matching second
    // mask is not enough to get it listed.
    node(3, -10, -10, 100, 10, 10, 200, 4, 0, 2);
    node(4, -50, -50, 50, 50, 50, 300, 0, 1, 2, ahead, 0, masked);
    const u32 root = node(0, -400, -400, -400, 400, 400, 400, 0, 1, 2, inner, behind, 0);
    ASSERT_EQ(filter(root), 1);
    EXPECT_EQ(listed(), std::vector<u32>{ahead});
    EXPECT_EQ(cpu.cop2_ctrl[26], 0x0123u);
    EXPECT_EQ(vr_frustum_counts().head_collects[0], 1u);

    // Keep-all lists every structurally good leaf: behind the eye and masked out too.
    vr_state().head_frustum = 2;
    ASSERT_EQ(filter(root), 1);
    // Children are visited last first: behind, the root's second child, comes before inner, and
    // inside inner the third child, masked, comes before ahead.
    EXPECT_EQ(listed(), (std::vector<u32>{behind, masked, ahead}));
    // The game collecting without masks: the masked leaf counts again, the one behind does not.
    vr_state().head_frustum = 1;
    psx_write_word(0x800B7498u, 1);
    ASSERT_EQ(filter(root), 1);
    EXPECT_EQ(listed(), (std::vector<u32>{masked, ahead}));
}

TEST_F(VrFrustumTest, HeadFilterTestsANodeExactlyOneUnitPastFar) {
    vr_state().head_frustum = 1;
    // With far at 1000, a box that starts at 1001 is still listed and one that starts at 1002 is
    // not.
    const u32 edge = node(0, -10, -10, k_far + 1, 10, 10, k_far + 50, 1);
    ASSERT_EQ(filter(edge), 1);
    EXPECT_EQ(listed(), std::vector<u32>{edge});
    const u32 deeper = node(1, -10, -10, k_far + 2, 10, 10, k_far + 50, 1);
    // Still 1, because an empty list is an answer too. The count of 1 from the first call has to
    // be overwritten with 0.
    ASSERT_EQ(filter(deeper), 1);
    EXPECT_TRUE(listed().empty());
}

TEST_F(VrFrustumTest, HeadFilterFallsBackToTheGame) {
    VrDiagnosticState& g = vr_state();
    const u32 good = node(0, -10, -10, 100, 10, 10, 200, 1);
    EXPECT_EQ(filter(good), 0) << "filter off";
    g.head_frustum = 1;
    set_views(nullptr);
    EXPECT_EQ(filter(good), 0) << "no eye view";
    // Neither a filter that is switched off nor an eye without a view counts as a fallback.
    EXPECT_EQ(vr_frustum_counts().head_fallbacks[0], 0u);
    set_views(&view_);

    // Each case damages one thing the collection depends on. The scene address 0x801FFF00 lies in
    // RAM, but 0x39C further on is 0x8020029C, past the 2 MB end. The looping node puts three
    // children on the stack for each node taken off, so a bounded stack must run out instead of
    // the walk going on forever.
    struct Case {
        const char* why;
        std::function<void()> spoil;
        u32 root;
    } cases[] = {
        {"bad box", [this] { this->node(1, 10, -10, 100, -10, 10, 200, 1); }, k_tree + 36},
        {"zero root", [] {}, 0},
        {"unaligned root", [] {}, k_tree + 2},
        {"no far", [] { psx_write_word(k_camera + 0x40, 0); }, k_tree},
        {"scene outside RAM", [] { psx_write_word(0x800AA160u, 0x801FFF00u); }, k_tree},
        {"self loop fills the stack",
         [this] { this->node(1, -400, -400, -400, 400, 400, 400, 0, 1, 2, k_tree + 36, k_tree + 36, k_tree + 36); },
         k_tree + 36},
    };
    u32 fallbacks = 0;
    for (const Case& c : cases) {
        c.spoil();
        // A marker in the list count: a refused call must leave it alone, as the game's collector
        // is about to run.
        psx_write_word(k_list_count, 77);
        EXPECT_EQ(filter(c.root), 0) << c.why;
        EXPECT_EQ(vr_frustum_counts().head_fallbacks[0], ++fallbacks) << c.why;
        EXPECT_EQ(psx_read_word(k_list_count), 77u) << c.why << ": the list is the game's";
        // A new fixture zeroes the counts, so each case expects exactly one fallback. It also
        // replaces the state, which is why head_frustum is switched on again.
        TearDown();
        SetUp();
        g.head_frustum = 1;
        fallbacks = 0;
    }

    // Changed code is caught on every call, and said once; the role is refused for the rest of
    // the run, while the filter itself digests again at each call.
    osrv_vr_engine_map_reset_checks();
    ASSERT_EQ(filter(good), 1);
    // One changed word inside the digested range is enough to break the match.
    psx_write_word(k_role3 + 8, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(filter(good), 0);
    EXPECT_EQ(filter(good), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t at = out.find("live signature mismatch role=level vertex transformer address=0x80099960");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("live signature", at + 1), std::string::npos) << "said once: " << out;
    // Both refused calls are counted, although only the first one printed.
    EXPECT_EQ(vr_frustum_counts().head_fallbacks[0], 2u);
    psx_write_word(k_role3 + 8, 0x24000008u);  // the code as it was
    EXPECT_EQ(filter(good), 1);
    EXPECT_FALSE(ensure_binding_verified(osrv_vr_engine_map_find(3))) << "the role is refused for the run";
    osrv_vr_engine_map_reset_checks();
}

// The two-player match: a coherent snapshot, the camera, and one player object before the eye.
class VrMpFrustumTest : public VrFrustumTest {
protected:
    static constexpr u32 k_player = 0x80100000u, k_other = 0x80110000u, k_view = 0x80120000u,
                         k_objects = 0x80130000u, k_mp_camera = 0x80160000u, k_cam_view = 0x80170000u;
    void SetUp() override {
        VrFrustumTest::SetUp();
        psx_write_word(0x800A0B08u, 512);
        psx_write_word(0x800A0B0Cu, 120);
        psx_write_word(0x800A0B10u, 400);
        psx_write_word(0x800A3604u, k_player);
        psx_write_word(0x800A3608u, k_other);
        psx_write_word(0x800A35C4u, k_player);
        // Both players carry the word 0x8006C61C at 0x384. The filter asks for it: with 0x8006C620
        // there it skips the object.
        for (u32 p : {k_player, k_other}) {
            psx_write_word(p + 8, 1);
            psx_write_word(p + 0x39C, p + 0x400);
            psx_write_word(p + 0x384, 0x8006C61Cu);
        }
        psx_write_word(0x800A35B0u, k_view);
        psx_write_word(0x800A35CCu, k_objects);
        psx_write_word(k_view + 8, 2);
        psx_write_word(k_view + 0x39C, k_view + 0x400);
        // This is the word at 0x0C of the view's input block. Its 7 selects the slot 0x800A35F8 +
        // 28 = 0x800A3614, which the next line points at the player.
        psx_write_word(k_view + 0x40C, 7);
        psx_write_word(0x800A35F8u + 4 * 7, k_player);
        psx_write_word(0x800A35C0u, k_mp_camera);
        psx_write_word(k_mp_camera + 0x39C, k_mp_camera + 0x400);
        // 0xC8 into the camera's input block, the same offset as in the base fixture's input. The
        // capture prints this address as its view, not k_view.
        psx_write_word(k_mp_camera + 0x4C8, k_cam_view);
        psx_write_word(0x800A2D10u, 512);
        psx_write_word(0x800A2D14u, 240);
        sphere(k_other, 0, 0, 500, 50);
        VrDiagnosticState& g = vr_state();
        g.stereo_mp = true;
        g.render_view = true;
        g.mp_replay_guard = true;
        // The return address tells the filter who called. 0x8006C670, one instruction further on,
        // is skipped.
        cpu.gpr[31] = 0x8006C66Cu;
    }
    static void sphere(u32 object, i16 x, i16 y, i16 z, i16 r) {
        psx_write_half(object + 0x2F4, static_cast<u16>(x));
        psx_write_half(object + 0x2F6, static_cast<u16>(y));
        psx_write_half(object + 0x2F8, static_cast<u16>(z));
        psx_write_half(object + 0x2FC, static_cast<u16>(r));
    }
    int test_object(u32 object, u32 eye = 0) {
        vr_state().eye = eye;
        cpu.gpr[4] = object;
        // Register 2 is the guest's return value. The marker shows whether the filter wrote to it.
        cpu.gpr[2] = 0xDEADu;
        return vr_mp_frustum_filter(&cpu, 0x80096EF4u);
    }
    // The capacity must not exceed the 512 bytes of the buffer, since the command may fill as much
    // as it is told.
    std::string command(const char* argument, int* rc = nullptr, u32 capacity = 512) {
        char out[512] = {};
        const int r = vr_mp_frustum_command(argument, out, capacity);
        if (rc) *rc = r;
        return out;
    }
};

TEST_F(VrMpFrustumTest, OverrideAnswersForTheEye) {
    vr_state().mp_frustum = true;
    ASSERT_EQ(test_object(k_other), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    sphere(k_other, 0, 0, -500, 50);  // behind the eye
    ASSERT_EQ(test_object(k_other, 1), 1);
    EXPECT_EQ(cpu.gpr[2], 0u);
    // Too deep to decide (past the projection's depth range): drawn.
    cpu.cop2_ctrl[7] = 60000;
    sphere(k_other, 0, 0, 30000, 50);
    ASSERT_EQ(test_object(k_other), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(counter("osrv.vr.mp.frustum.override.left"), 2u);
    EXPECT_EQ(counter("osrv.vr.mp.frustum.override.right"), 1u);
    EXPECT_EQ(vr_frustum_counts().mp_overrides[0], 2u);
}

TEST_F(VrMpFrustumTest, OverrideRefusalsLeaveTheGamesTest) {
    VrDiagnosticState& g = vr_state();
    g.mp_frustum = true;
    // Every case bumps the counter named by its reason and side, but a skip leaves mp_fallbacks
    // alone. In the first bounds case 32760 + 50 = 32810 passes the signed halfword limit of
    // 32767.
    struct Case {
        const char* reason;  // counter stem; fallback counted unless a skip
        bool fallback;
        std::function<void()> spoil;
    } cases[] = {
        {"replay_guard", true, [] { vr_state().mp_replay_guard = false; }},
        {"skip_caller", false, [this] { this->cpu.gpr[31] = 0x8006C670u; }},
        {"caller", true, [this] { this->cpu.gpr[4] = k_other + 2; }},
        {"skip_node", false, [] { psx_write_word(k_other + 0x384, 0x8006C620u); }},
        {"view", true, [] { psx_write_word(0x800A2D14u, 513); }},
        {"view", true, [this] { this->view_.projection_scale_y = 0; this->set_views(&this->view_); }},
        {"projection", true, [this] { this->cpu.cop2_ctrl[24] = 512u << 16; }},
        {"bounds", true, [] { sphere(k_other, 0, 0, 32760, 50); }},
        {"bounds", true, [] { sphere(k_other, 0, 0, 500, -1); }},
    };
    for (const Case& c : cases) {
        for (u32 eye = 0; eye < 2; ++eye) {
            TearDown();
            SetUp();
            // g still refers to the one global state object, which SetUp has just put back to its
            // defaults.
            g.mp_frustum = true;
            g.eye = eye;
            // Registers are filled before the case spoils them. test_object() would not do here,
            // as it would write the object address back over the one the caller case sets.
            cpu.gpr[4] = k_other;
            cpu.gpr[2] = 0xDEADu;
            c.spoil();
            testing::internal::CaptureStdout();
            EXPECT_EQ(vr_mp_frustum_filter(&cpu, 0x80096EF4u), 0) << c.reason;
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(cpu.gpr[2], 0xDEADu) << c.reason;
            const std::string side = eye ? ".right" : ".left";
            EXPECT_GE(counter(("osrv.vr.mp.frustum." + std::string(c.reason) + side).c_str()), 1u) << c.reason;
            EXPECT_EQ(vr_frustum_counts().mp_fallbacks[eye], c.fallback ? 1u : 0u) << c.reason << side;
        }
    }
    // Outside a two-player eye pass nothing is counted at all.
    TearDown();
    SetUp();
    g.mp_frustum = true;
    g.stereo_mp = false;
    EXPECT_EQ(test_object(k_other), 0);
    EXPECT_EQ(vr_frustum_counts().mp_fallbacks[0], 0u);
}

TEST_F(VrMpFrustumTest, CaptureSamplesAndLeavesTheGameToDecide) {
    VrDiagnosticState& g = vr_state();
    g.mp_frustum = true;
    int rc = 0;
    EXPECT_EQ(command("start", &rc), "capture=1");
    EXPECT_EQ(rc, 1);
    cpu.cop2_ctrl[26] = 400;
    EXPECT_EQ(test_object(k_other), 0) << "capture and override both on: the game's test runs";
    EXPECT_EQ(cpu.gpr[2], 0xDEADu);
    EXPECT_EQ(test_object(k_other), 0);
    EXPECT_EQ(test_object(k_player, 1), 0);
    // This makes three distinct pairs of node and eye: sample 0 is k_other on the left, 1 is
    // k_player on the right, 2 is k_other on the right.
    EXPECT_EQ(test_object(k_other, 1), 0);
    EXPECT_EQ(command("count"), "capture=1 count=3") << "a second call for a node and eye records nothing";
    cpu.gpr[31] = 0x8006C670u;
    EXPECT_EQ(test_object(k_player, 0), 0);
    EXPECT_EQ(command("count"), "capture=1 count=3") << "another caller";

    // The game's answer for the last sample, and the eye's own.
    cpu.gpr[2] = 0;
    // The result goes to the newest sample, number 2. The second call finds it already answered,
    // so its 1 does not replace the 0.
    vr_mp_frustum_result_capture(&cpu, 0x80096F78u);
    cpu.gpr[2] = 1;
    vr_mp_frustum_result_capture(&cpu, 0x80096F78u);  // once only
    u32 n = 0;
    const VrMpFrustumSample* s = vr_mp_frustum_samples(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(s[2].native_result_valid, 1u);
    EXPECT_EQ(s[2].native_result, 0u);
    // The eye's answer is recorded beside the game's, though it never went into register 2.
    EXPECT_EQ(s[2].override_valid, 1u);
    EXPECT_EQ(s[2].override_result, 1u);
    EXPECT_EQ(s[0].native_result_valid, 0u);

    // Addresses and control words are printed in hex, the other values in decimal.
    EXPECT_EQ(command("read=2", &rc),
              "node=80110000 ra=8006C66C eye=1 center=0,0,500 radius=50 "
              "control=00001000,00000000,00001000,00000000,00001000,00000000,00000000,00000000 screen=512,240 "
              "projection=400,16777216,7864320 camera=80160000 input=80160400 view=80170000 native_result=0 "
              "result_valid=1 override_result=1 override_valid=1");
    EXPECT_EQ(rc, 1);
    command("read=3", &rc);
    EXPECT_EQ(rc, -1) << "at the count";
    // A record that does not fit in 40 bytes is refused, not handed over cut short.
    command("read=2", &rc, 40);
    EXPECT_EQ(rc, -1) << "too small a reply";
    // Stopping keeps the samples for reading; only the next start clears them, as the last check
    // shows.
    EXPECT_EQ(command("stop"), "capture=0 count=3");
    EXPECT_EQ(command("status"), "capture=0 override=1 count=3");
    EXPECT_EQ(command("disable"), "capture=0 override=0");
    EXPECT_EQ(command("enable"), "capture=0 override=1");
    // Commands match as a whole, so a trailing space is enough to refuse one.
    for (const char* bad : {"", "read=", "read=x", "start ", "bogus"}) {
        command(bad, &rc);
        EXPECT_EQ(rc, -1) << bad;
    }
    char out[4];
    EXPECT_EQ(vr_mp_frustum_command("status", out, 0), -1);
    EXPECT_EQ(vr_mp_frustum_command(nullptr, out, 4), -1);
    EXPECT_EQ(command("start"), "capture=1");
    EXPECT_EQ(command("count"), "capture=1 count=0");
}

}  // namespace
}  // namespace vr_frustum_tests
