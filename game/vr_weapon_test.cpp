// Weapon profiles, the model checks over a synthetic model in guest RAM, and the pose
// compositions with their limits.
#include "game/vr_weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/osrv_digests.h"
#include "game/test/vr_test_util.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_weapon_pose.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/xr/psx_openxr.h"

namespace vr_weapon_tests {

// Checks the weapon tables, the guards that recognise a model in guest memory, and the arithmetic
// that places the weapon and its shots. The table tests need no setup. VrWeaponModelTest writes a
// complete model with matching digests and then breaks one thing at a time, expecting a refusal
// for each. The pose tests pass small blocks through the compositions with results that can be
// worked out by hand. VrWeaponDeltaTest supplies the hands through an override, so the choice of
// delta can be tested without a headset.
TEST(VrWeaponProfiles, TablesAndLookups) {
    ASSERT_EQ(osrv_vr_weapon_profile_count(), 15u);
    ASSERT_EQ(osrv_vr_weapon_variant_count(), 3u);
    EXPECT_EQ(osrv_vr_weapon_profile_at(15), nullptr);
    EXPECT_EQ(osrv_vr_weapon_variant_at(3), nullptr);
    // The ids have gaps at 2, 3 and 6, so a row's index is not its id; the lookup has to return
    // the very row found by index.
    const u32 ids[15] = {0, 1, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (u32 i = 0; i < 15; ++i) {
        const VrWeaponProfile* row = osrv_vr_weapon_profile_at(i);
        EXPECT_EQ(row->id, ids[i]);
        EXPECT_EQ(osrv_vr_weapon_profile_find(ids[i]), row);
        ASSERT_NE(row->calibration, nullptr);
        ASSERT_GE(row->node_count, 1);
        ASSERT_LE(row->node_count, 32);
        // Slots past the node count must be zero. Together with the mask check below, this means a
        // gun node bit can only name a node that exists and has vertices.
        for (u32 n = row->node_count; n < 32; ++n) EXPECT_EQ(row->node_vertices[n], 0) << i;
        for (u32 n = 0; n < 32; ++n) {
            if (row->gun_node_mask & (1u << n)) {
                EXPECT_GT(row->node_vertices[n], 0) << i << " node " << n;
            }
        }
    }
    // Bit 8 of the id does not take part in the lookup, so 0x107 finds the row for 7.
    EXPECT_EQ(osrv_vr_weapon_profile_find(0x107), osrv_vr_weapon_profile_find(7));
    for (u32 id : {2u, 3u, 6u, 18u}) {
        EXPECT_EQ(osrv_vr_weapon_profile_find(id), nullptr) << id;
        EXPECT_EQ(osrv_vr_weapon_calibration_find(id), nullptr) << id;
    }
    // The two ids share one calibration object: the pointers are compared, not the contents.
    EXPECT_EQ(osrv_vr_weapon_calibration_find(11), osrv_vr_weapon_calibration_find(12));
    const VrWeaponCalibration* c13 = osrv_vr_weapon_calibration_find(13);
    EXPECT_DOUBLE_EQ(c13->mount_offset[1], -0.2);
    EXPECT_DOUBLE_EQ(c13->basis[1][1], -0.99503144);
    EXPECT_DOUBLE_EQ(osrv_vr_weapon_calibration_find(0)->basis[1][1], -1.0);
    EXPECT_DOUBLE_EQ(osrv_vr_weapon_calibration_find(7)->model_units_per_metre, 340);

    // A variant's layout: under its own id it yields the variant, under another id nothing.
    const VrWeaponProfile* v1 = osrv_vr_weapon_variant_at(1);
    EXPECT_EQ(osrv_vr_weapon_profile_find_layout(8, v1->magic, 323, 14, v1->node_vertices), v1);
    EXPECT_EQ(osrv_vr_weapon_profile_find_layout(9, v1->magic, 323, 14, v1->node_vertices), nullptr);
    const VrWeaponProfile* row8 = osrv_vr_weapon_profile_find(8);
    EXPECT_EQ(osrv_vr_weapon_profile_find_layout(8, row8->magic, 303, 14, row8->node_vertices), row8);
    EXPECT_EQ(osrv_vr_weapon_profile_find_layout(8, row8->magic, 303, 14, nullptr), nullptr);
    // One slot more than the 32 a profile holds, so that the refused node count of 33 still
    // describes a real array.
    u16 counts[33] = {};
    std::memcpy(counts, row8->node_vertices, sizeof row8->node_vertices);
    EXPECT_TRUE(osrv_vr_weapon_mesh_layout_valid(row8, row8->magic, 303, counts, 14));
    EXPECT_FALSE(osrv_vr_weapon_mesh_layout_valid(row8, row8->magic, 303, counts, 33));
    EXPECT_FALSE(osrv_vr_weapon_mesh_layout_valid(row8, row8->magic, 304, counts, 14));
    EXPECT_TRUE(osrv_vr_weapon_node_layout_valid(k_node_counts, 22));
    EXPECT_FALSE(osrv_vr_weapon_node_layout_valid(k_node_counts, 21));

    // The sidearm's gun vertices: all of node 13, node 11's 6..32.
    struct Case {
        u32 node, vertex;
        bool want;
    } gun[] = {{13, 0, true}, {13, 68, true}, {13, 69, false}, {11, 5, false}, {11, 6, true},
               {11, 32, true}, {11, 33, false}, {9, 0, false}, {14, 0, false}};
    for (const Case& c : gun) EXPECT_EQ(osrv_vr_sidearm_gun_vertex(c.node, c.vertex), c.want) << c.node << "/" << c.vertex;
    const VrWeaponProfile* row17 = osrv_vr_weapon_profile_find(17);
    EXPECT_EQ(row17->partial_node, 27);
    // Among vertices 0..10 only 5 and 10 are marked. The mask 0x7FF limits the check to those
    // eleven bits.
    EXPECT_EQ(row17->partial_vertex_mask[0] & 0x7FFu, (1u << 5) | (1u << 10));

    // Hashing nothing gives the starting value even for a null pointer, while null with a length
    // gives 0. The last check works one byte by hand: xor first, then multiply, wrapping at 64
    // bits.
    EXPECT_EQ(osrv_vr_weapon_fnv1a(nullptr, 0), k_weapon_fnv1a_basis);
    EXPECT_EQ(osrv_vr_weapon_fnv1a(nullptr, 3), 0u);
    EXPECT_EQ(osrv_vr_weapon_fnv1a("a", 1), (k_weapon_fnv1a_basis ^ 'a') * 0x100000001B3ull);
}

// ---- The first-person model over guest RAM ----

constexpr u32 k_player = 0x80120000u;
constexpr u32 k_model = k_player + 3568;
constexpr u32 k_header = 0x80130000u, k_entries = 0x80130010u, k_vertices = 0x80131000u;

// Gives each test guest memory in which all the model checks pass, so a refusal can be put down to
// the one thing the test changed. The digest table and the diagnostic state are global and are
// cleared afterwards.
class VrWeaponModelTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        vr_state() = VrDiagnosticState{};
    }
    void TearDown() override {
        osrv_digests_clear();
        vr_state() = VrDiagnosticState{};
        InterpTest::TearDown();
    }
    // The row's model in RAM, the guest code guard in place and the digests in the table.
    void build(const VrWeaponProfile& row, u32 id) {
        // The checks start from this fixed address and follow the pointers from there: player,
        // then input record and model. The input record has to sit at player + 1024 exactly, as
        // the first broken case below shows.
        psx_write_word(0x800A3604u, k_player);
        psx_write_word(k_player + 924, k_player + 1024);
        psx_write_word(k_player + 276, k_model);
        // The id is written separately from the row's layout, so the caller has to pass a matching
        // pair.
        psx_write_byte(k_player + 1117, id);
        // An empty node's vertex pointer is never read: it holds a word no model has.
        vr_test::weapon_model(
            row, k_model, k_header, k_entries, k_vertices,
            [](u32 n, u32 v) { return std::array<u32, 2>{(n << 16) | v, 0xABCD0000u | v}; }, 0x12345678u);
        psx_write_word(k_model + 184, 0x80140000u);
        // Each word holds its own address, and the second range holds the inverse, so no two words
        // within a range are alike. This is filler, not real code; the guard only compares
        // digests.
        for (u32 a = 0x800892E8u; a < 0x800892E8u + 2672; a += 4) psx_write_word(a, a);
        for (u32 a = 0x8008DB98u; a < 0x8008DB98u + 180; a += 4) psx_write_word(a, ~a);
        // This word lies outside both hashed ranges, so the digests do not cover it; the guard's
        // own check of it has a case below.
        psx_write_word(0x8008A53Cu, 0x0C0224BAu);
        // Digests are taken from memory as it now stands, so this has to follow every write above.
        // A test that changes memory later makes it disagree with the table.
        const VrModelDigests d = vr_weapon_model_digests(k_entries, row.node_count);
        osrv_digests_set({{"fp weapon routine", 0x800892E8u, 2672, guest_range_fnv1a(0x800892E8u, 2672)},
                          {"fp weapon tail", 0x8008DB98u, 180, guest_range_fnv1a(0x8008DB98u, 180)},
                          {row.geometry_digest, 0, 0, d.geometry},
                          {row.position_digest, 0, 0, d.position},
                          {"sidearm faces", 0x80140000u, 4320, guest_range_fnv1a(0x80140000u, 4320)}});
    }
};

TEST_F(VrWeaponModelTest, TheMarkerKeyChecksEveryStep) {
    const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(0);
    build(row, 0);
    g_vr_marker_generation = 9;
    VrWeaponModelKey key{};
    // The unbroken model has to pass first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(vr_marker_model_key(&key));
    EXPECT_EQ(key.player, k_player);
    EXPECT_EQ(key.input, k_player + 1024);
    EXPECT_EQ(key.model, k_model);
    EXPECT_EQ(key.weapon_id, 0u);
    EXPECT_EQ(key.marker_generation, 9u);
    EXPECT_TRUE(vr_sidearm_model_valid(k_player)) << "the heap model passes the stricter check too";
    // The two digests must differ, and the check at 855 takes the position one.
    u32 full = 0, position = 0;
    ASSERT_TRUE(osrv_vr_weapon_geometry_digest(&row, &full));
    ASSERT_TRUE(osrv_vr_weapon_position_digest(&row, &position));
    EXPECT_NE(full, position);
    EXPECT_TRUE(osrv_vr_weapon_sp_geometry_valid(&row, 0, position));
    EXPECT_FALSE(osrv_vr_weapon_sp_geometry_valid(&row, 0, 0));

    // Each case changes a single word, or a halfword where `half` is set, as for the face count,
    // whose neighbour has to stay intact.
    struct Break {
        const char* what;
        u32 address, value;
        bool half;
    } breaks[] = {
        {"the input record elsewhere", k_player + 924, k_player + 1028, false},
        {"the magic", k_model + 112, 0x000F0007u, false},
        {"the faces", k_model + 182, 355, true},
        {"the node count", k_header + 4, 13, false},
        {"a vertex count", k_entries + 8 * 11 + 4, 148, false},
        {"an unaligned vertex array", k_entries + 8 * 9, k_vertices + 2, false},
        {"the code guard's call", 0x8008A53Cu, 0, false},
        {"the code", 0x800892E8u + 400, 0, false},
        {"a vertex", k_vertices + 8, 7, false},
    };
    for (const Break& b : breaks) {
        // The old value is read before the write and put back at the end of the pass, so faults do
        // not pile up. The final check after the loop shows that everything was restored.
        const u32 old = b.half ? psx_read_half(b.address) : psx_read_word(b.address);
        b.half ? psx_write_half(b.address, b.value) : psx_write_word(b.address, b.value);
        VrWeaponModelKey k{};
        EXPECT_FALSE(vr_marker_model_key(&k)) << b.what;
        // The key starts zeroed, so a player address in it would mean that the function filled it
        // in before it had finished checking.
        EXPECT_EQ(k.player, 0u) << "a refusal leaves the key";
        b.half ? psx_write_half(b.address, old) : psx_write_word(b.address, old);
    }
    EXPECT_TRUE(vr_marker_model_key(&key));
}

// Having a valid row and model is not enough for a key: 7 and 11 are refused, yet 12, which shares
// 11's calibration, is accepted. Each build() overwrites the previous model and its digests.
TEST_F(VrWeaponModelTest, TheCameraAndId11HaveRowsButNoMarkerKey) {
    for (u32 id : {7u, 11u}) {
        build(*osrv_vr_weapon_profile_find(id), id);
        VrWeaponModelKey key{};
        EXPECT_FALSE(vr_marker_model_key(&key)) << id;
    }
    build(*osrv_vr_weapon_profile_find(12), 12);
    VrWeaponModelKey key{};
    EXPECT_TRUE(vr_marker_model_key(&key));
}

TEST_F(VrWeaponModelTest, TheSidearmCheckWantsHeapTablesAndItsFaceBlock) {
    build(*osrv_vr_weapon_profile_find(0), 0);
    ASSERT_TRUE(vr_sidearm_model_valid(k_player));
    psx_write_word(0x80140000u + 100, 1);  // the face block changed
    EXPECT_FALSE(vr_sidearm_model_valid(k_player));
    // build() does not write this word, so 0 is its original value. Restoring it leaves the header
    // pointer as the only cause of the next refusal.
    psx_write_word(0x80140000u + 100, 0);
    psx_write_word(k_model + 128, 0x800A0000u);  // the header below the heap
    EXPECT_FALSE(vr_sidearm_model_valid(k_player));
}

// ---- Compositions ----

constexpr double k_identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Packs a block independently of the code under test. `high4` fills the half of word 4 that is not
// part of the matrix, so a test can see whether it survives.
void block_of(u32 block[8], const i16 m[9], i32 tx, i32 ty, i32 tz, u16 high4 = 0) {
    for (int w = 0; w < 4; ++w) block[w] = static_cast<u16>(m[2 * w]) | (static_cast<u32>(static_cast<u16>(m[2 * w + 1])) << 16);
    block[4] = static_cast<u16>(m[8]) | (static_cast<u32>(high4) << 16);
    block[5] = static_cast<u32>(tx);
    block[6] = static_cast<u32>(ty);
    block[7] = static_cast<u32>(tz);
}

TEST(VrWeaponPose, KernelAndCompositions) {
    const i16 eye[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    const i32 t[3] = {10, 20, 30}, pivot[3] = {0, 0, 0};
    const double none[3] = {0, 0, 0};
    i16 m[9];
    i32 ot[3];
    // A turn about y by 90 degrees: D x M, the translation turned about the pivot.
    const double yaw[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    // The third column moves into the first row, so 4096 appears at [0][2] and -4096 at [2][0].
    // The translation (10, 20, 30) becomes (30, 20, -10).
    ASSERT_TRUE(osrv_vr_weapon_compose_gte(eye, t, yaw, pivot, none, m, ot));
    EXPECT_EQ(m[2], 4096);
    EXPECT_EQ(m[6], -4096);
    EXPECT_EQ(ot[0], 30);
    EXPECT_EQ(ot[2], -10);
    EXPECT_FALSE(osrv_vr_weapon_compose_gte(eye, t, yaw, pivot, none, nullptr, ot));
    const double huge[3][3] = {{8, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_FALSE(osrv_vr_weapon_compose_gte(eye, t, huge, pivot, none, m, ot)) << "32768 does not fit";
    const double nan_rotation[3][3] = {{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_FALSE(osrv_vr_weapon_compose_gte(eye, t, nan_rotation, pivot, none, m, ot));
    // Halves away from zero: 0.5 x 4095 = 2047.5 gives 2048, and -2047.5 gives -2048.
    const i16 odd[9] = {4095, -4095, 0, 0, 4096, 0, 0, 0, 4096};
    const double halfx[3][3] = {{0.5, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_TRUE(osrv_vr_weapon_compose_gte(odd, t, halfx, pivot, none, m, ot));
    EXPECT_EQ(m[0], 2048);
    EXPECT_EQ(m[1], -2048);
    EXPECT_EQ(ot[0], 5);

    // Relative: the pivot is the block's own translation; the delta moves it; word 4's high half stays.
    u32 block[8];
    block_of(block, eye, 100, 200, 300, 0xBEEF);
    const i32 own[3] = {100, 200, 300};
    const double move[3] = {4096, 0, -8192};
    // Turning about the block's own translation moves nothing, so only the delta shows: 100 + 4096
    // = 4196 and 300 - 8192 = -7892.
    ASSERT_TRUE(osrv_vr_weapon_compose_gte_control(block, yaw, own, move));
    EXPECT_EQ(block[4] >> 16, 0xBEEFu);
    EXPECT_EQ(static_cast<i32>(block[5]), 4196);
    EXPECT_EQ(static_cast<i32>(block[7]), -7892);

    // Absolute: turned about (98, 296, 193).
    block_of(block, eye, 98, 296, 293, 0x1234);
    // The block sits 100 in front of the pivot in z. The quarter turn swings that into x, giving
    // 98 + 100 = 198, and z falls back to the pivot's 193.
    ASSERT_TRUE(osrv_vr_weapon_compose_absolute_gte_control(block, yaw, none, k_weapon_absolute_pivot));
    EXPECT_EQ(static_cast<i32>(block[5]), 198);
    EXPECT_EQ(static_cast<i32>(block[7]), 193);
    EXPECT_EQ(block[4] >> 16, 0x1234u);
}

TEST(VrWeaponPose, CalibratedLimitsAndPoint) {
    // A copy, so the changes below do not reach the shared table.
    VrWeaponCalibration c = *osrv_vr_weapon_calibration_find(0);
    c.model_units_per_metre = 4096;
    const double none[3] = {0, 0, 0};
    u32 block[8] = {};
    // s = x / 4096 x 4096 = x: an entry of exactly 32767.0 passes, 32767.4 fails.
    ASSERT_TRUE(osrv_vr_weapon_calibrated_control(block, k_identity, none, 32767.0, &c));
    EXPECT_EQ(static_cast<i16>(block[0] & 0xFFFF), 32767);
    EXPECT_EQ(static_cast<i16>(block[2] & 0xFFFF), 32767) << "S undoes the basis's y flip";
    EXPECT_FALSE(osrv_vr_weapon_calibrated_control(block, k_identity, none, 32767.4, &c));
    // The scale x has to be at least 1; the same limit applies to the model units two lines below.
    EXPECT_FALSE(osrv_vr_weapon_calibrated_control(block, k_identity, none, 0.5, &c));
    c.model_units_per_metre = 0.5;
    EXPECT_FALSE(osrv_vr_weapon_calibrated_control(block, k_identity, none, 100, &c));

    // The grip pivot lands at the controller; the calibrated point agrees with the block.
    c = *osrv_vr_weapon_calibration_find(0);
    const double at[3] = {500, -200, 1000};
    // At the grip pivot the model-space offset is zero, so the hand's position should come back
    // unchanged.
    ASSERT_TRUE(osrv_vr_weapon_calibrated_control(block, k_identity, at, 850, &c));
    double p[3];
    ASSERT_TRUE(osrv_vr_weapon_calibrated_point(k_identity, at, 850, &c, c.grip_pivot, p));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], at[i], 1e-9);
    double ray_p[3], ray_d[3];
    const double z[3] = {0, 0, 1};
    ASSERT_TRUE(osrv_vr_weapon_model_ray(block, c.grip_pivot, z, ray_p, ray_d));
    // The block stores a whole-number translation, which can be off by half a unit, so the
    // tolerance is 1 here against 1e-9 for the pure double path above.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ray_p[i], at[i], 1.0);
}

TEST(VrWeaponPose, PrecisionShotsAndFlash) {
    const i16 eye[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    u32 block[8];
    block_of(block, eye, 0, 0, 1000, 0x7777);
    double f = 0;
    ASSERT_TRUE(osrv_vr_weapon_precision_control(block, &f));
    // 16 and 8 would give 65536 and 32768, both too large for an entry, so 4 is the first that
    // fits. The translation follows with the same factor: 1000 becomes 4000.
    EXPECT_EQ(f, 4.0);
    EXPECT_EQ(block[0] & 0xFFFF, 16384u);
    EXPECT_EQ(static_cast<i32>(block[7]), 4000);
    EXPECT_EQ(block[4] >> 16, 0x7777u);
    const i16 full[9] = {-32768, 0, 0, 0, 4096, 0, 0, 0, 4096};
    block_of(block, full, 0, 0, 5);
    const u32 before = block[7];
    EXPECT_FALSE(osrv_vr_weapon_precision_control(block, &f)) << "no factor of 1 or more fits";
    EXPECT_EQ(block[7], before);

    // A muzzle straight along -x: yaw 3072 x 65536, pitch 0; along +z: yaw 0.
    VrWeaponCalibration c = *osrv_vr_weapon_calibration_find(0);
    // The third row of the basis is the muzzle's direction, so these three writes aim it along -x.
    c.basis[2][0] = -1;
    c.basis[2][1] = 0;
    c.basis[2][2] = 0;
    const double origin[3] = {0, 0, 0};
    i32 o[3], angles[3];
    block_of(block, eye, 0, 0, 0);
    ASSERT_TRUE(osrv_vr_weapon_muzzle_shot(block, &c, k_identity, origin, o, angles));
    // The angle comes out as -1024 units and is wrapped by a full turn of 4096 to 3072, then
    // stored with 16 fraction bits.
    EXPECT_EQ(angles[1], 3072 * 65536);
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(o[0], static_cast<i32>(std::round(c.muzzle_point[0] * 65536)));
    c.basis[2][0] = 0;
    c.basis[2][2] = 1;
    ASSERT_TRUE(osrv_vr_weapon_muzzle_shot(block, &c, k_identity, origin, o, angles));
    EXPECT_EQ(angles[1], 0);
    // The muzzle is measured from this origin, which puts it about 40000 away.
    const double far[3] = {-40000, 0, 0};
    EXPECT_FALSE(osrv_vr_weapon_muzzle_shot(block, &c, k_identity, far, o, angles)) << "origin beyond 32767";

    // Flash quad: targets up to 1023; a vertex pushed to 1024 fails and writes nothing.
    const u32 quad[4] = {(10u << 16) | 10u, (10u << 16) | 20u, (20u << 16) | 10u, (20u << 16) | 20u};
    u32 out[4] = {1, 2, 3, 4};
    ASSERT_TRUE(osrv_vr_weapon_translate_flash_quad(quad, 100, 200, out));
    // The quad's mean is 15 on both axes, so it shifts by 85 and 185: the first corner goes from
    // (10, 10) to (95, 195).
    EXPECT_EQ(out[0], (195u << 16) | 95u);
    // The target is tested before any rounding, so 1023.4 is refused outright.
    EXPECT_FALSE(osrv_vr_weapon_translate_flash_quad(quad, 1023.4, 200, out));
    u32 keep[4] = {1, 2, 3, 4};
    EXPECT_FALSE(osrv_vr_weapon_translate_flash_quad(quad, 1023, 200, keep)) << "x 1023 + 5 = 1028";
    EXPECT_EQ(keep[0], 1u);
    // All four corners at x 5, y 0: a quad without extent can be put right on the edge.
    const u32 point[4] = {5u, 5u, 5u, 5u};
    EXPECT_TRUE(osrv_vr_weapon_translate_flash_quad(point, 1023, 0, out));
    EXPECT_EQ(out[0] & 0xFFFF, 1023u);
    const u32 wide[4] = {0u, 2u, 0u, 2u};  // mean x 1: target 1023 moves x 2 to 1024
    EXPECT_FALSE(osrv_vr_weapon_translate_flash_quad(wide, 1023, 0, out));

    // The node rotation: the identity matrix keeps a quaternion; a half turn about z turns it.
    i16 q[4] = {0, 0, 0, 4096};
    ASSERT_TRUE(osrv_vr_weapon_rotate_node_q12(q, k_identity));
    EXPECT_EQ(q[3], 4096);
    // The trace is -1, so this goes through the largest-diagonal branch, which the identity above
    // does not reach.
    const double half_z[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    ASSERT_TRUE(osrv_vr_weapon_rotate_node_q12(q, half_z));
    EXPECT_EQ(q[2], 4096);
    EXPECT_EQ(q[3], 0);
    // Half the unit length gives a squared length of 0.25, below the accepted 0.75.
    i16 short_q[4] = {0, 0, 0, 2048};
    EXPECT_FALSE(osrv_vr_weapon_rotate_node_q12(short_q, k_identity));

    double r[3][3], tr[3];
    const double ta[3] = {1, 2, 3};
    // A pose relative to itself has to leave no translation.
    ASSERT_TRUE(osrv_vr_weapon_relative_delta(k_identity, ta, k_identity, ta, r, tr));
    EXPECT_EQ(tr[0], 0.0);
}

// Prepares a right hand that passes every tracking check, so each test spoils only what it is
// about. The weapon id and the hands override are global and are put back afterwards.
class VrWeaponDeltaTest : public ::testing::Test {
protected:
    void SetUp() override {
        vr_state() = VrDiagnosticState{};
        vr_weapon_pose_reset();
        g_weapon_profile_last_id = 0;
        // osrv_vr_weapon_track_delta refuses a structure with any other size.
        hands_.size = sizeof hands_;
        hands_.focused = hands_.origin_valid = 1;
        // The fourth component alone makes the identity rotation; an all-zero quaternion would not
        // be a rotation.
        hands_.origin_orientation_xyzw[3] = 1;
        for (int k = 2; k < 4; ++k) {  // the right hand's grip and aim
            PsxOpenXrHandPose& pose = hands_.pose[k];
            pose.active = 1;
            pose.flags = 0xF;
            pose.orientation_xyzw[3] = 1;
        }
        hands_.pose[2].position_m[2] = -0.5f;
    }
    void TearDown() override {
        psx_openxr_hands_override(nullptr);
        vr_state() = VrDiagnosticState{};
        g_weapon_profile_last_id = 0;
    }
    PsxOpenXrHands hands_{};
};

TEST_F(VrWeaponDeltaTest, SyntheticYawIsARelativeTurn) {
    vr_state().weapon_synthetic_yaw_mdeg = 90000;
    ASSERT_TRUE(vr_weapon_prepare_delta());
    // The cosine of the rounded quarter turn is about 6e-17, not 0, so it gets a tolerance, while
    // the sine is exactly 1.
    EXPECT_NEAR(g_weapon_delta_rotation[0][0], 0, 1e-16);
    EXPECT_NEAR(g_weapon_delta_rotation[2][2], 0, 1e-16);
    EXPECT_EQ(g_weapon_delta_rotation[0][2], 1.0);
    EXPECT_EQ(g_weapon_delta_rotation[2][0], -1.0);
    EXPECT_EQ(g_weapon_delta_translation[0], 0.0);
    EXPECT_FALSE(g_weapon_absolute);
    // The synthetic yaw is still set, which shows that a forced loss takes precedence over it.
    vr_state().weapon_force_tracking_loss = true;
    EXPECT_FALSE(vr_weapon_prepare_delta());
    EXPECT_EQ(g_weapon_delta_rotation[0][0], 1.0) << "a failed call leaves the identity";
}

TEST_F(VrWeaponDeltaTest, TrackedPoseAgeAndTheCalibratedSetting) {
    double r[3][3], t[3];
    struct Case {
        u32 age;
        bool ok;
    } ages[] = {{150, true}, {151, false}, {0xFFFFFFFFu, false}, {0, true}};
    for (const Case& c : ages) {
        hands_.age_ms = c.age;
        EXPECT_EQ(osrv_vr_weapon_track_delta(&hands_, 850, r, t), c.ok) << c.age;
    }
    hands_.age_ms = 10;
    EXPECT_FALSE(osrv_vr_weapon_track_delta(&hands_, 0.5, r, t));
    PsxOpenXrHands no_aim = hands_;
    // Only one of the two required flag bits is left, so the aim pose fails although it is still
    // active.
    no_aim.pose[3].flags = 0x1;
    EXPECT_FALSE(osrv_vr_weapon_track_delta(&no_aim, 850, r, t));

    ASSERT_EQ(psx_openxr_hands_override(&hands_), 1);
    ASSERT_TRUE(vr_weapon_prepare_delta()) << "the sidearm needs no calibrated-weapons setting";
    EXPECT_TRUE(g_weapon_absolute);
    g_weapon_profile_last_id = 4;
    // Weapon 4 has a calibration, but the setting is off. The earlier success had set absolute
    // mode, so this also shows that a refusal clears it.
    EXPECT_FALSE(vr_weapon_prepare_delta());
    EXPECT_FALSE(g_weapon_absolute);
    vr_state().weapon_calibrated = true;
    EXPECT_TRUE(vr_weapon_prepare_delta());
    // Id 6 has no row, so the setting that is now on does not help.
    g_weapon_profile_last_id = 6;
    EXPECT_FALSE(vr_weapon_prepare_delta()) << "no calibration";

    // With the trace on, one line for the first refusal only.
    vr_state().weapon_trace = true;
    // The trace was off during the refusals above, so the single line is still available. Id 0
    // needs no setting, which leaves the age of 500 ms as the cause.
    g_weapon_profile_last_id = 0;
    hands_.age_ms = 500;
    // The override is installed again after `hands_` changes, so the new age is the one seen.
    // `hands_` leaves synthetic at 0, so the 1 in the expected line comes from the override.
    ASSERT_EQ(psx_openxr_hands_override(&hands_), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vr_weapon_prepare_delta());
    EXPECT_FALSE(vr_weapon_prepare_delta());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("osrv-vr-weapon: tracking guard reject reason=pose focused=1 synthetic=1 origin=1 age=500 "),
              0u)
        << log;
    // The first "reject" starts at position 31, so searching from 40 can only find one on a second
    // line.
    EXPECT_EQ(log.find("reject", 40), std::string::npos) << log;
}

}  // namespace vr_weapon_tests
