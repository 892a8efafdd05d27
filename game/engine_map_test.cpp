// The engine map and the guest-state probes over synthetic guest RAM, with digests the test
// computes from the bytes it wrote.
#include "game/engine_map.h"

#include <gtest/gtest.h>

#include <string>

#include "game/osrv_digests.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace {

// Runs each test with fresh check flags. Those flags and the digest table are process-wide, so
// both are put back after a test; otherwise a role refused in one test would stay refused in the
// next.
class EngineMapTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        osrv_vr_engine_map_reset_checks();
    }
    void TearDown() override {
        osrv_digests_clear();
        osrv_vr_engine_map_reset_checks();
        InterpTest::TearDown();
    }
    // Code words at every row's function, and a table of their digests.
    void fill_roles() {
        std::vector<OsrvDigestRow> rows;
        for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) {
            const EngineMapBinding* b = osrv_vr_engine_map_at(i);
            // Adding the row number and offset makes the words differ along a range, so role 4
            // holds 0x2400000C at offset 8.
            for (u32 off = 0; off < b->digest_bytes; off += 4) psx_write_word(b->function + off, 0x24000000u + i + off);
        }
        // Digests need a second pass because roles 17 and 18 overlap: 0x800892E8 lies 0x20 bytes
        // into role 18. Role 17 first writes 0x24000011 there, then role 18 writes 0x24000032 over
        // it. A digest taken between the two writes would not match the final memory.
        for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) {
            const EngineMapBinding* b = osrv_vr_engine_map_at(i);
            rows.push_back({b->role, b->function, b->digest_bytes, guest_range_fnv1a(b->function, b->digest_bytes)});
        }
        osrv_digests_set(rows);
    }
};

TEST_F(EngineMapTest, RowsAreInIdOrderAndFindFollowsThem) {
    ASSERT_EQ(osrv_vr_engine_map_count(), 20u);
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(osrv_vr_engine_map_at(i)->id, i);
        EXPECT_EQ(osrv_vr_engine_map_find(i), osrv_vr_engine_map_at(i));
        EXPECT_EQ(osrv_vr_engine_map_at(i)->mode, i == 16 ? 2u : 3u);
        EXPECT_EQ(osrv_vr_engine_map_at(i)->verify, i == 16 ? 0u : 1u);
    }
    // 20 is the first id past the end, so it pins the bound exactly.
    EXPECT_EQ(osrv_vr_engine_map_find(20), nullptr);
    EXPECT_EQ(osrv_vr_engine_map_at(20), nullptr);
    EXPECT_STREQ(osrv_vr_engine_map_find(12)->role, "frame render");
    EXPECT_EQ(osrv_vr_engine_map_find(12)->function, 0x80053BB4u);
}

TEST_F(EngineMapTest, AMismatchingRoleLogsOnceAndStaysRefused) {
    fill_roles();
    const EngineMapBinding* render = osrv_vr_engine_map_find(12);
    const EngineMapBinding* wait = osrv_vr_engine_map_find(4);
    // Changed after fill_roles took its digests, so only role 4 disagrees with the table.
    psx_write_word(wait->function + 8, 0xDEADBEEFu);  // the game's code differs from the table
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ensure_binding_verified(render));
    EXPECT_FALSE(ensure_binding_verified(wait));
    EXPECT_FALSE(ensure_binding_verified(wait));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "osrv-vr-diag: signature mismatch role=gameplay render wait address=0x8009D828 expected=0x";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    // The first and last match being at the same place means the line occurs once, though the role
    // was asked twice.
    EXPECT_EQ(out.find(line), out.rfind(line)) << "logged once";

    psx_write_word(render->function, 0);  // a passed role is not digested again this run
    EXPECT_TRUE(ensure_binding_verified(render));
    psx_write_word(wait->function + 8, 0x24000000u + 4 + 8);  // even mended, a failed role waits for activation
    EXPECT_FALSE(ensure_binding_verified(wait));
    // The reset swaps the two results: role 4's mended word matches again, while role 12, whose
    // first word is now 0 instead of 0x2400000C, fails.
    osrv_vr_engine_map_reset_checks();
    EXPECT_TRUE(ensure_binding_verified(wait));
    EXPECT_FALSE(ensure_binding_verified(render)) << "activation digests again";
    EXPECT_FALSE(ensure_binding_verified(nullptr));
}

TEST_F(EngineMapTest, WithoutATableEveryRoleIsRefusedQuietly) {
    testing::internal::CaptureStdout();
    // Every row has mode 2 or 3, so the refusals come from the absent table and not from the mode
    // test.
    for (u32 i = 0; i < 20; ++i) EXPECT_FALSE(ensure_binding_verified(osrv_vr_engine_map_at(i))) << i;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the table's load said why, once";
}

TEST_F(EngineMapTest, PauseGuardNeedsItsSevenWordsAndFlagOne) {
    for (u32 mode = 0; mode < 2; ++mode) {
        const VrPauseGuard& g = k_vr_pause_guards[mode];
        for (u32 i = 0; i < 4; ++i) psx_write_word(g.code_a + 4 * i, g.words_a[i]);
        for (u32 i = 0; i < 3; ++i) psx_write_word(g.code_b + 4 * i, g.words_b[i]);
        psx_write_word(g.flag, 1);
        EXPECT_TRUE(vr_native_paused(mode)) << mode;
        // In the second pass the single-player flag is still 1 from the first, so only its cleared
        // code words make this false.
        EXPECT_FALSE(vr_native_paused(1 - mode)) << "the other mode's code is not there";
        psx_write_word(g.flag, 2);
        EXPECT_FALSE(vr_native_paused(mode)) << "flag 2";
        psx_write_word(g.flag, 0);
        EXPECT_FALSE(vr_native_paused(mode));
        psx_write_word(g.flag, 1);
        for (u32 w = 0; w < 7; ++w) {
            // Words 0 to 3 lie at code_a and 4 to 6 at code_b: w = 5 is the second word there,
            // code_b + 4.
            const u32 at = w < 4 ? g.code_a + 4 * w : g.code_b + 4 * (w - 4);
            const u32 keep = psx_read_word(at);
            // Flipping one bit is sure to change the word, and putting it back below means each
            // word is tested alone.
            psx_write_word(at, keep ^ 0x100u);
            EXPECT_FALSE(vr_native_paused(mode)) << "mode " << mode << " word " << w;
            psx_write_word(at, keep);
        }
        EXPECT_TRUE(vr_native_paused(mode));
        // Takes this mode's code away so the next pass can expect it to read as not paused.
        for (u32 i = 0; i < 4; ++i) psx_write_word(g.code_a + 4 * i, 0);
    }
    EXPECT_FALSE(vr_native_paused(2));
}

TEST_F(EngineMapTest, TwoPlayerSnapshotsNeedACoherentMatch) {
    const u32 p0 = 0x80100000u, p1 = 0x80110000u, view = 0x80120000u, list = 0x80130000u;
    psx_write_word(0x800A0B08u, 512);
    psx_write_word(0x800A0B0Cu, 120);
    psx_write_word(0x800A0B10u, 400);
    psx_write_word(0x800A3604u, p0);
    psx_write_word(0x800A3608u, p1);
    psx_write_word(0x800A35C4u, p1);
    // Gives both players the fields the two snapshots demand: kind 1 and an input pointer to their
    // own offset 0x400.
    for (u32 p : {p0, p1}) {
        psx_write_word(p + 8, 1);
        psx_write_word(p + 0x39C, p + 0x400);
    }
    VrMpInputSnapshot in;
    ASSERT_TRUE(vr_mp_input_snapshot(&in));
    EXPECT_EQ(in.player0, p0);
    EXPECT_EQ(in.player1_input, p1 + 0x400);
    EXPECT_EQ(in.mode_c, 400u);
    // This address is aligned and inside the heap, so only the comparison with the two players can
    // refuse it.
    psx_write_word(0x800A35C4u, 0x80140000u);
    EXPECT_FALSE(vr_mp_input_snapshot(&in)) << "the local player is neither";
    // The local player is made valid again first, leaving the repeated object as the only reason
    // to fail.
    psx_write_word(0x800A35C4u, p0);
    psx_write_word(0x800A3608u, p0);
    EXPECT_FALSE(vr_mp_input_snapshot(&in)) << "the same object twice";
    psx_write_word(0x800A3608u, 0x80010000u);
    EXPECT_FALSE(vr_mp_input_snapshot(&in)) << "outside the heap";
    EXPECT_EQ(in.player1_kind, 0u) << "an implausible object is not read";
    psx_write_word(0x800A3608u, p1);

    // Pause 1 is used on purpose: a paused match must still give a snapshot.
    psx_write_word(0x800A2D0Cu, 1);
    psx_write_word(0x800A35B0u, view);
    psx_write_word(0x800A35CCu, list);
    psx_write_word(view + 8, 2);
    psx_write_word(view + 0x39C, view + 0x400);
    psx_write_word(view + 0x40C, 0xABCD0007u);  // index 7 in the low half
    psx_write_word(0x800A35F8u + 4 * 7, p0);
    VrMpSnapshot s;
    ASSERT_TRUE(vr_mp_snapshot(&s));
    EXPECT_EQ(s.view_target, p0);
    EXPECT_EQ(s.list, list);
    // Each entry spoils one condition of a passing state. Index 0 and 512 sit just outside the
    // accepted 1 to 511, and list + 2 stays in the heap but loses its alignment.
    const struct {
        u32 address, value;
        const char* why;
    } breaks[] = {
        {0x800A2D0Cu, 2, "pause word 2"},         {view + 0x40C, 0, "index 0"},
        {view + 0x40C, 512, "index 512"},         {0x800A35F8u + 4 * 7, p1, "target is not the player"},
        {view + 8, 1, "view kind"},               {0x800A35CCu, list + 2, "list unaligned"},
        {0x800A0B0Cu, 121, "mode word"},          {view + 0x39C, view, "view input"},
    };
    for (const auto& b : breaks) {
        const u32 keep = psx_read_word(b.address);
        psx_write_word(b.address, b.value);
        EXPECT_FALSE(vr_mp_snapshot(&s)) << b.why;
        psx_write_word(b.address, keep);
    }
    // Passing again shows that every word was put back, so no failure above was left over from an
    // earlier entry.
    EXPECT_TRUE(vr_mp_snapshot(&s));
}

}  // namespace
