// The view cone, angle widening, cull scaling, the frustum plane, normal-clip branches and the
// GTE notes.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "psx_cpu.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"
#include "runtime/gpu/ws_aspect_cone_math.h"

namespace {

// Tests start at 4:3 and call this midway, so one test can check the plain answer first and the
// widened one after it. At 16:9 the margin is 53 pixels a side: half the 320-pixel width, 160,
// grows to 213.
void x_squash_16_9() {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
}

TEST(WsAspectConeMath, AngleWidening) {
    // An angle is in units of 4096 to the turn, and its tangent is scaled by (160 + m) / 160. For
    // 512 (45 degrees) and m 53, the arc tangent of 213 / 160 is about 53.1 degrees, which is 604.
    // Zero stays 0, a margin of 0 or less changes nothing, and -5 and 1024, outside 0..1023, both
    // give 1023.
    struct Case {
        i32 a, m, out;
    } cases[] = {
        {512, 53, 604}, {512, 0, 512},  {0, 53, 0},     {1023, 53, 1023}, {1024, 53, 1023},
        {-5, 53, 1023}, {1, 53, 1},     {100, -1, 100}, {1, 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_ws_widen_angle_q12(c.a, c.m), c.out) << c.a << " " << c.m;
}

TEST(WsAspectConeMath, ConeContains) {
    // Camera looking along +Z (Q12), half angle 45 degrees (cos 724/1024).
    const i32 cos45 = 724;
    // The first three arguments are the offset to the object and the next three the forward
    // vector, each with the vertical component last.
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, cos45, 0), 1);
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, -1000, 0, 0, 4096, 0, cos45, 0), 0) << "behind";
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, cos45, 0), 0) << "outside at 4:3";
    // The offset has a tangent of 1100 / 1000 = 1.1, above the 1.0 of 45 degrees but below the
    // widened 213 / 160 = 1.33.
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, cos45, 53), 1) << "inside widened";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 1100, 0, 4096, 0, cos45, 53), 0) << "vertical is not widened";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 0, 4096, cos45, 0), 0) << "no horizontal forward";
    // The point lies straight ahead in these last three calls, so the 0 comes from the arguments
    // alone: a cosine of 0 or 1024 (90 or 0 degrees) and a negative margin are refused.
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, 0, 0), 0);
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, 1024, 0), 0);
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, cos45, -1), 0);
}

TEST_F(WsTest, AngleSitesCountTheirCalls) {
    const u32 a[] = {0x80070000u}, e[] = {0x24040200u};  // addiu a0, zero, 512
    gpu_ws_set_angle_sites(a, e, 1);
    i32 out = 0;
    EXPECT_EQ(psx_ws_angle_site(0x80070000u, 0x24040201u, &out), 0) << "other word";
    // A null output still reports the match but is not counted, so the call counter stays at 0
    // below.
    EXPECT_EQ(psx_ws_angle_site(0x80070000u, 0x24040200u, nullptr), 1);
    EXPECT_EQ(ws_angle_calls, 0u);
    EXPECT_EQ(psx_ws_angle_site(0x80070000u, 0x24040200u, &out), 1);
    EXPECT_EQ(out, 512) << "4:3 keeps the angle";
    EXPECT_EQ(ws_angle_43_identity, 1u);
    x_squash_16_9();
    // The address lacks its top bit here and still finds the site registered as 0x80070000, so
    // segment bits play no part in the match.
    EXPECT_EQ(psx_ws_angle_site(0x00070000u, 0x24040200u, &out), 1);
    EXPECT_EQ(out, 604);
    // Only the two calls that delivered an angle count, the 4:3 one included; the wrong word and
    // the null output do not.
    EXPECT_EQ(ws_angle_calls, 2u);
    EXPECT_EQ(ws_angle_max_vanilla, 512);
    EXPECT_EQ(ws_angle_max_widened, 604);
}

TEST_F(WsTest, CullScaleAndPlane) {
    const u32 a[] = {0x80070010u}, e[] = {0x0085102Au}, h[] = {160}, o[] = {1};  // slt v0, a0, a1
    gpu_ws_set_cull_scale_sites(a, e, h, o, 1);
    // The start value 9 is neither outcome of a compare, so a hook that left the output alone
    // would show.
    u32 out = 9;
    EXPECT_EQ(psx_ws_cull_scale_site(0x80070010u, 0x0085102Au, 170, 160, &out), 1);
    EXPECT_EQ(out, 0u) << "4:3: 170 < 160 is false";
    x_squash_16_9();
    EXPECT_EQ(psx_ws_cull_scale_site(0x80070010u, 0x0085102Au, 170, 160, &out), 1);
    EXPECT_EQ(out, 1u) << "rt scaled to 160 * 213 / 160";
    EXPECT_EQ(psx_ws_cull_scale(160, 160), 213);
    // The scaled product would not fit in 32 bits, so the result stops at the largest i32 instead
    // of wrapping.
    EXPECT_EQ(psx_ws_cull_scale(std::numeric_limits<i32>::max(), 1), std::numeric_limits<i32>::max());
    // A half width of 0 cannot divide, and the value comes back unchanged.
    EXPECT_EQ(psx_ws_cull_scale(5, 0), 5);
    EXPECT_EQ(psx_ws_cull_scale_site(0x80070014u, 0x0085102Au, 0, 0, &out), 0);

    // The factor is the ratio of the two aspects, (4 * 9) / (3 * 16) = 36 / 48, so 4800 becomes
    // 3600.
    EXPECT_EQ(psx_ws_plane_nx(4800), 3600) << "nx * 36 / 48";
    EXPECT_EQ(psx_ws_plane_nx(-7), -5) << "-5.25 rounds to -5";
    EXPECT_EQ(psx_ws_plane_nx(-6), -5) << "-4.5 rounds away from zero";
    gpu_ws_configure(4, 3, 0, 0, 0);
    EXPECT_EQ(psx_ws_plane_nx(4800), 4800);
}

// A camera along +Z with forward at 0x80080000; objects hold their type byte at +4.
class WsConeTest : public WsTest {
protected:
    // The forward vector is three halfwords from kFwd, the queue's fill count is a halfword at
    // kQueue, and the object's type byte lies 4 past kObj.
    static constexpr u32 kFwd = 0x80080000u, kQueue = 0x80080010u, kObj = 0x80080100u;
    void SetUp() override {
        WsTest::SetUp();
        psx_write_half(kFwd, 0);
        psx_write_half(kFwd + 2, 4096);
        psx_write_half(kFwd + 4, 0);
        psx_write_byte(kObj + 4, 3);
        psx_write_half(kQueue, 0);
        x_squash_16_9();
    }
    // Registers 4 to 7 supply the object and its three offsets. Tests that leave the hysteresis at
    // 0 see the cone edges alone.
    void configure(u32 queue_guard, u32 hysteresis = 0) {
        GpuWsAspectConeSite site{0x80070020u, 0x2882000Au, 724, 4, 5, 6, 7, queue_guard};
        GpuWsAspectCone cone{};
        cone.forward_addr = kFwd;
        cone.forward_offsets[0] = 0;
        cone.forward_offsets[1] = 2;
        cone.forward_offsets[2] = 4;
        cone.object_type_offset = 4;
        cone.hysteresis_pixels = hysteresis;
        // Together with the capacity of 10 this makes 8 the first count at which the guard
        // rejects.
        cone.queue_reserve = 2;
        cone.queue_count_addrs[0] = kQueue;
        cone.queue_capacities[0] = 10;
        // The mask has one bit per object type; bit 3 matches the type byte written in SetUp.
        cone.queue_type_masks[0] = 1u << 3;
        gpu_ws_set_aspect_cone(&site, 1, &cone);
    }
    // A result of 0 keeps the object and 1 rejects it. The depth is fixed at 1000, so x / 1000 is
    // the tangent: 1100 is inside the widened limit of about 1331, and 2000 is outside.
    static int decide(int vanilla, i32 x, u32 obj = kObj) {
        return psx_ws_aspect_cone_result(0x80070020u, vanilla, obj, x, 1000, 0);
    }
};

TEST_F(WsConeTest, VanillaKeepAndWideningByMargin) {
    configure(0);
    EXPECT_EQ(decide(0, 5000), 0) << "the game keeps it: always kept";
    EXPECT_EQ(ws_aspect_cone_vanilla_keep, 1u);
    EXPECT_EQ(decide(1, 1100), 0) << "inside the widened cone";
    EXPECT_EQ(ws_aspect_cone_visible_keep, 1u);
    EXPECT_EQ(decide(1, 2000), 1);
    EXPECT_EQ(ws_aspect_cone_outside_reject, 1u);
    EXPECT_EQ(psx_ws_aspect_cone_result(0x80070024u, 1, kObj, 0, 1000, 0), 1) << "no record: vanilla";
    EXPECT_EQ(ws_aspect_cone_wide_latched, 1);

    // Back at 4:3 the vanilla outcome stands and the run state is cleared.
    gpu_ws_configure(4, 3, 0, 0, 0);
    // The object is straight ahead and would be kept under widescreen, so the 1 shows that the
    // cone is not consulted at 4:3.
    EXPECT_EQ(decide(1, 0), 1);
    EXPECT_EQ(ws_aspect_cone_43_identity, 1u);
    EXPECT_EQ(ws_aspect_cone_wide_latched, 0);

    u8 dbg[4 + 64];
    ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(0x80070020u, dbg), 1);
    u32 head;
    u64 counters[8];
    // The counters start at byte 4, which is not aligned for u64, so they are copied out rather
    // than read through a cast pointer.
    std::memcpy(&head, dbg, 4);
    std::memcpy(counters, dbg + 4, sizeof counters);
    EXPECT_EQ(head, 0x80070020u);
    // The four calls of decide count, the one at 4:3 among them; the call for an address without a
    // record does not.
    EXPECT_EQ(counters[0], 4u);
    EXPECT_EQ(counters[1], 1u);
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(0x80070028u, dbg), 0);
}

TEST_F(WsConeTest, HysteresisKeepsAKeptObject) {
    gpu_ws_set_cull_guard_pixels(20);  // the visible cone is narrower than the margin's
    configure(0, 30);
    // x 1400: outside the cone widened by M - guard (53), inside by M (53 + 20 = 73).
    EXPECT_EQ(decide(1, 1400), 0);
    EXPECT_EQ(ws_aspect_cone_guard_keep, 1u);
    // Beyond M but within M + hysteresis: kept because it was kept.
    EXPECT_EQ(decide(1, 1500), 0);
    EXPECT_EQ(ws_aspect_cone_hysteresis_keep, 1u);
    // Leaving the wider cone drops it; coming back within the hysteresis band does not revive it.
    EXPECT_EQ(decide(1, 2500), 1);
    // This is the same x that was kept above; the rejection in between ended the object's kept
    // state, so the order of these calls matters.
    EXPECT_EQ(decide(1, 1500), 1);
    EXPECT_EQ(ws_aspect_cone_outside_reject, 2u);
}

TEST_F(WsConeTest, QueueGuardRejectsNearCapacity) {
    gpu_ws_set_cull_guard_pixels(20);
    configure(1);
    psx_write_half(kQueue, 7);
    EXPECT_EQ(decide(1, 1400), 0) << "7 < 10 - 2";
    psx_write_half(kQueue, 8);
    EXPECT_EQ(decide(1, 1400), 1) << "queue at capacity minus reserve";
    EXPECT_EQ(ws_aspect_cone_queue_reject, 1u);
    EXPECT_EQ(ws_aspect_cone_queue_highwater[0], 8u);
    // Without an object there is no type byte to match to a queue, so the vanilla reject stands.
    EXPECT_EQ(decide(1, 1400, 0), 1) << "no object";
    EXPECT_EQ(decide(1, 1100), 0) << "inside the visible cone: no queue check";
    psx_write_byte(kObj + 4, 4);  // a type no queue holds
    // The count is still 8, but bit 4 is not in the queue's mask, so the full queue does not
    // concern this object.
    EXPECT_EQ(decide(1, 1400), 0);
}

TEST_F(WsConeTest, SiteReadsTheGuestRegisters) {
    configure(0);
    CPUState cpu{};
    cpu.gpr[4] = kObj;
    // Read as a full word this would be 66636, far outside the cone; its low half, 1100, is
    // inside, so an output of 0 proves the truncation.
    cpu.gpr[5] = 0x10000u | 1100;  // only the low halfword counts
    cpu.gpr[6] = 1000;
    cpu.gpr[7] = 0;
    int out = 7;
    EXPECT_EQ(psx_ws_aspect_cone_site(&cpu, 0x80070020u, 0x2882000Bu, 1, &out), 0) << "other word";
    // An instruction word of 0 skips the comparison with the registered word, whereas a wrong
    // non-zero word is refused.
    EXPECT_EQ(psx_ws_aspect_cone_site(&cpu, 0x80070020u, 0, 1, &out), 1);
    EXPECT_EQ(out, 0);
}

TEST_F(WsTest, GteNotesStampTheFrame) {
    const i32 f = static_cast<i32>(frame_now());
    psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_last_world3d_stamp, f - 1000);
    // With the first call this makes 16 calls of 3 vertices. That is enough for the world stamp
    // but far from the larger count that the scale stamp needs.
    for (int i = 0; i < 15; ++i) psx_ws_note_gte_project(3);  // 48
    EXPECT_EQ(ws_last_world3d_stamp, f);
    EXPECT_NE(ws_world_scale[0], f);
    for (int i = 0; i < 154; ++i) psx_ws_note_gte_project(3);  // 510
    EXPECT_NE(ws_world_scale[0], f);
    psx_ws_note_gte_project(3);  // 513
    EXPECT_EQ(ws_world_scale[0], f);
    EXPECT_EQ(ws_gte_count, 513);

    next_frame();
    psx_ws_note_gte_project(1);
    // The first note of a new frame moves the old total to the previous count and starts again at
    // 1.
    EXPECT_EQ(ws_gte_prev_verts, 513);
    EXPECT_EQ(ws_gte_count, 1);
    for (int i = 0; i < 512; ++i) psx_ws_note_gte_project(1);
    EXPECT_EQ(ws_world_scale[1], f + 1) << "a large frame directly after another";
    EXPECT_EQ(ws_sust_world3d_stamp, f + 1);

    // With gte_game_mode, the 3rd vertex of a frame is gameplay.
    gpu_ws_set_gte_game_mode(1);
    next_frame(5);
    psx_ws_note_gte_project(1);
    psx_ws_note_gte_project(1);
    EXPECT_EQ(ws_last_gte_stamp, f - 1000);
    psx_ws_note_gte_project(1);
    // The frame is f + 1 + 5, and only the third vertex stamps it.
    EXPECT_EQ(ws_last_gte_stamp, f + 6);
    EXPECT_EQ(ws_game_mode(), 1);
}

// Past the last threshold a frame's notes only count; a writer that rewrites the stamps inside
// the frame makes the next notes stamp again.
TEST_F(WsTest, GteNotesStampAgainAfterTheStampsAreRewritten) {
    const i32 f = static_cast<i32>(frame_now());
    struct Case {
        const char* name;
        void (*rewrite)();
    };
    const Case cases[] = {
        {"the native 4:3 reset", [] { ws_native43_reset(); }},
        {"the GTE notes' reset", [] { ws_gte_notes_reset(); }},
        {"a retained-scene predicate", [] { psx_mod_set_retained_scene_predicate(nullptr); }},
    };
    for (const Case& c : cases) {
        // Each case starts from cleared stamps and counts, so a stamp left by the case before
        // cannot satisfy it.
        ws_reset_all_for_tests();
        for (int i = 0; i < 171; ++i) psx_ws_note_gte_project(3);  // 513
        ASSERT_EQ(ws_world_scale[0], f) << c.name;
        c.rewrite();
        // The count is read after the rewrite, as a reset may have cleared it; the check is that
        // another 513 are added.
        const int before = ws_gte_count;
        for (int i = 0; i < 171; ++i) psx_ws_note_gte_project(3);
        EXPECT_EQ(ws_gte_count, before + 513) << c.name;
        EXPECT_EQ(ws_world_scale[0], f) << c.name;
        EXPECT_EQ(ws_last_world3d_stamp, f) << c.name;
    }

    // The game-mode switch inside a counted frame: the next note is gameplay.
    ws_reset_all_for_tests();
    for (int i = 0; i < 171; ++i) psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_last_gte_stamp, f - 1000);
    gpu_ws_set_gte_game_mode(1);
    psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_last_gte_stamp, f);
    EXPECT_EQ(ws_gte_count, 516);
    gpu_ws_set_gte_game_mode(0);
}

TEST_F(WsTest, ScreenPointStamps) {
    x_squash_16_9();
    gpu_ws_note_gte_sxy(10, 20);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0) << "tracking off";
    EXPECT_EQ(gpu_ws_set_gte_sxy_tracking(5), 1);
    gpu_ws_note_gte_sxy(10, 20);
    // The map wraps every 1024 in x and 512 in y, so this point shares its cell with (424, -212).
    gpu_ws_note_gte_sxy(-600, 300);  // wraps into the map
    next_frame(8);
    // A stamp 8 frames old still counts as recent; one more frame ends it.
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-600 + 1024, 300 - 512), 1) << "same cell";
    EXPECT_EQ(gpu_ws_gte_sxy_recent(11, 20), 0);
    next_frame();
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0) << "9 frames old";
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_note_gte_sxy(30, 30);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(30, 30), 0) << "nothing noted without a squash";
}

// The normal-clip tables come from trusted configuration: a bad one stops the program after
// saying what was wrong, and a good one is stored.
TEST_F(WsTest, NclipSettersStopOnBadInput) {
    const u32 a[] = {0x80090000u, 0x80090004u};
    const u32 good[] = {0x18400003u, 0x04410002u};  // blez v0 ; bgez v0
    const u32 bad[] = {0x18400003u, 0x14400002u};   // ... bne v0, zero
    const u32 unaligned[] = {0x80090002u};
    // In this style each death statement runs in a newly started copy of the test program, so the
    // tables here are still unset when the good ones are stored.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_sites(a, bad, 2), "halcyne: native-wide nclip site 80090004");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_sites(a, good, 300), "halcyne: native-wide nclip sites: 300");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_sites(nullptr, good, 2), "halcyne: native-wide nclip sites: 2");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_zero_sites(unaligned, good, 1), "nclip zero site 80090002");
    // The second entry is aligned and valid in the general table, but it is a BGEZ, and the zero
    // table takes only BLEZ.
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_zero_sites(a + 1, good + 1, 1), "is not a BLEZ");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_previous_site(0x80090008u, 0), "previous site 80090008: no such site");

    EXPECT_EQ(psx_mod_set_native_wide_nclip_sites(a, good, 2), 1);
    // The returned bytes run parallel to the site table: naming the second site sets byte 1 and
    // leaves byte 0 clear.
    const u8* prev = psx_mod_set_native_wide_nclip_previous_site(0x80090004u, good[1]);
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev[1], 1);
    EXPECT_EQ(prev[0], 0);
    EXPECT_EQ(psx_mod_set_native_wide_nclip_zero_sites(a, good, 1), 1);

    // Without a margin or the switch every branch passes through.
    EXPECT_EQ(psx_ws_nclip_branch(0x80090000u, good[0], 5, 1), 1);
    x_squash_16_9();
    EXPECT_EQ(psx_ws_nclip_branch(0x80090000u, good[0], 5, 1), 1) << "precise_nclip off";
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
}

}  // namespace
