// The single-player weapon path's checks: the spare arena bank, the ordering-table walk that
// lends it, the model guard over a synthetic model, and the filter's early refusals.
#include "game/vr_sp_weapon.h"

#include <gtest/gtest.h>

#include "game/osrv_digests.h"
#include "game/test/vr_test_util.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_viewmodel_state.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace vr_sp_weapon_tests {

// Each row leaves one bank free and expects its last 0x8000 bytes. With the base at 0x80100000 and
// 0x10000-byte banks, a pointer in the first bank gives 0x80118000 and one in the second gives
// 0x80108000. The rows that expect 0 each break one condition on the pointer, the sizes, the
// alignment or the RAM bounds.
TEST(VrSpWeaponSpareBank, OnlyTheUnusedBanksLastThirtyTwoKilobytes) {
    constexpr u32 a = 0x80100000u, b = 0x10000u;
    struct Case {
        const char* what;
        u32 base, size, current, end, want;
    } cases[] = {
        {"first bank in use", a, b, a + 0x100, a + b - 1, a + 2 * b - 0x8000},
        {"second bank in use", a, b, a + b + 0x40, a + 2 * b - 1, a + b - 0x8000},
        {"current at the bank's end", a, b, a + b - 1, a + b - 1, a + 2 * b - 0x8000},
        {"current before the bank", a, b, a - 4, a + b - 1, 0},
        {"bank size 0x7FFC", a, 0x7FFC, a, a + 0x7FFC - 1, 0},
        {"bank size above 0x40000", a, 0x40004, a, a + 0x40004 - 1, 0},
        {"an odd base", a + 1, b, a + 1, a + 1 + b - 1, 0},
        {"a base below the heap", 0x800A0000u, b, 0x800A0000u, 0x800A0000u + b - 1, 0},
        {"two banks past RAM", 0x801F0000u, b, 0x801F0000u, 0x801F0000u + b - 1, 0},
        {"an end inside a bank", a, b, a, a + 0x1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(osrv_vr_weapon_spare_bank(c.base, c.size, c.current, c.end), c.want) << c.what;
}

class VrSpWeaponRamTest : public interp_test::InterpTest {
protected:
    // The digest table and the VR state are shared by the whole process, so a row or a flag left
    // behind would change the outcome of the next test. Both are reset before the base fixture
    // takes its own state down.
    void TearDown() override {
        osrv_digests_clear();
        vr_state() = VrDiagnosticState{};
        InterpTest::TearDown();
    }
};

// The walk starts at base + 0x7FC, the last of the 512 entries. A tag holds the packet's word
// count in its top byte and the low 24 bits of the next address below it; 0xFFFFFF ends the chain.
TEST_F(VrSpWeaponRamTest, TheOrderingTableWalkNeedsItsEndMarkerAndMissesTheSpareArea) {
    constexpr u32 base = 0x80150000u, spare = 0x80180000u, packets = 0x80160000u;
    // A chain of three packets to the end marker.
    psx_write_word(base + 0x7FC, (2u << 24) | (packets & 0xFFFFFFu));
    psx_write_word(packets, (1u << 24) | ((packets + 0x20) & 0xFFFFFFu));
    psx_write_word(packets + 0x20, 0x00FFFFFFu);
    EXPECT_TRUE(osrv_vr_weapon_ot_chain_clear(base, spare));
    EXPECT_FALSE(osrv_vr_weapon_ot_chain_clear(base + 2, spare)) << "an unaligned base";
    // A 2,048-byte table here would end at 0x80200004, four bytes past the 2 MiB of RAM.
    EXPECT_FALSE(osrv_vr_weapon_ot_chain_clear(0x801FF804u, spare)) << "a base too high";
    psx_write_word(packets, (1u << 24) | ((spare + 0x100) & 0xFFFFFFu));
    psx_write_word(spare + 0x100, 0x00FFFFFFu);
    EXPECT_FALSE(osrv_vr_weapon_ot_chain_clear(base, spare)) << "a packet inside the spare area";
    // With the segment bit added, this link is 0x80200000, the first address past RAM.
    psx_write_word(packets, (1u << 24) | 0x00200000u);
    EXPECT_FALSE(osrv_vr_weapon_ot_chain_clear(base, spare)) << "a link with bit 21";
    // 8,193 links without the end marker: a packet that points at itself.
    psx_write_word(packets, packets & 0xFFFFFFu);
    EXPECT_FALSE(osrv_vr_weapon_ot_chain_clear(base, spare));
}

// The guard takes a model when either its full geometry digest or its positions-only digest is in
// the table. The test makes the first one miss on purpose, then breaks the second.
TEST_F(VrSpWeaponRamTest, TheModelGuardAcceptsThePositionDigestAndNamesItsReasons) {
    constexpr u32 input = 0x80120000u, model = 0x80121000u, header = 0x80130000u, entries = 0x80130010u,
                  vertices = 0x80131000u;
    const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(9);
    psx_write_byte(input + 93, 9);
    vr_test::weapon_model(row, model, header, entries, vertices,
                          [](u32 n, u32 v) { return std::array<u32, 2>{(n << 16) | v, 0x00110000u | v}; });
    const VrModelDigests d = vr_weapon_model_digests(entries, row.node_count);
    // Only the positions match the table: the fourth half-words differ from the model it was made from.
    osrv_digests_set({{row.geometry_digest, 0, 0, d.geometry ^ 1}, {row.position_digest, 0, 0, d.position}});
    u32 id = 99;
    const VrWeaponProfile* found = nullptr;
    ASSERT_TRUE(vr_sp_weapon_model_valid(input, model, &id, &found));
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(found, &row);
    // The weapon byte is read at record + 93, so the shifted record needs its own copy at input +
    // 94.
    psx_write_byte(input + 1 + 93, 9);
    EXPECT_TRUE(vr_sp_weapon_model_valid(input + 1, model, &id, &found)) << "the record's place is a range, not a word";

    vr_state().weapon_trace = true;
    testing::internal::CaptureStdout();
    psx_write_word(vertices, 12345);  // the positions differ too
    EXPECT_FALSE(vr_sp_weapon_model_valid(input, model, &id, &found));
    // By now the geometry is wrong as well as the face count. Both calls are refused, but the log
    // must hold just the first refusal's reason.
    psx_write_half(model + 182, row.faces + 1);
    EXPECT_FALSE(vr_sp_weapon_model_valid(input, model, &id, &found));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("sp model guard reject reason=geometry"), std::string::npos) << log;
    EXPECT_EQ(log.find("reason=faces"), std::string::npos) << "only the run's first rejection is logged";
    EXPECT_FALSE(vr_sp_weapon_model_valid(0x80010000u, model, &id, &found)) << "an input record below the heap";
}

// The camera item's papers: its own nodes stay as the game drew them (an undrawn vertex there is
// neither touched nor counted), every vertex of the other nodes is hidden; the gun test hides the rest.
TEST_F(VrSpWeaponRamTest, TheCameraPapersKeepTheCameraNodesAsDrawnAndTheGunTestHidesTheRest) {
    constexpr u32 table = 0x80140000u, outputs = 0x80141000u;
    const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(7);
    u32 addresses[32] = {};
    for (bool camera : {true, false}) {
        // The outputs are rebuilt for each pass because hiding writes into them; the second pass
        // would otherwise start from the vertices the first one hid.
        vr_test::weapon_outputs(row, table, outputs, [](u32, u32 v) { return std::array<u32, 2>{v, 0x40u}; });
        for (u32 n = 0; n < row.node_count; ++n) addresses[n] = psx_read_word(table + 4 * n);
        // A set top bit in the vertex's third half-word marks it as not drawn. Three go into a
        // kept node and one into node 1, which is hidden in both passes.
        for (u32 v = 0; v < 3; ++v) psx_write_half(addresses[15] + 8 * v + 4, 0x8040u);  // not drawn
        psx_write_half(addresses[1] + 4, 0x8040u);
        vr_sp_weapon_hide(row, addresses, 1, camera);
        const VrWeaponViewmodel& vm = vr_weapon_viewmodel();
        if (camera) {
            EXPECT_EQ(vm.gun_vertices[1], 37u) << "40 vertices of nodes 15, 16, 18 and 19, three not drawn";
            // The model has 224 vertices: 40 in the camera's nodes leave 184 to hide. The undrawn
            // vertex of node 1 is among the 184, while the three undrawn ones of node 15 are in
            // neither count, so 37 + 184 gives 221.
            EXPECT_EQ(vm.masked_vertices[1], 184u);
            EXPECT_EQ(psx_read_half(addresses[15] + 4), 0x8040u) << "a kept node's vertex is left as drawn";
            EXPECT_EQ(psx_read_half(addresses[16] + 4), 0x40u);
            EXPECT_EQ(psx_read_half(addresses[22] + 4), 0xFFFFu);
        } else {
            EXPECT_EQ(vm.gun_vertices[1], 99u) << "node 22, the gun";
            // The gun test counts undrawn vertices outside node 22 as hidden too, so here the two
            // counts add up to the full 224.
            EXPECT_EQ(vm.masked_vertices[1], 125u);
            EXPECT_EQ(psx_read_half(addresses[15] + 4), 0xFFFFu);
            EXPECT_EQ(psx_read_half(addresses[22] + 4), 0x40u);
        }
        EXPECT_EQ(psx_read_half(addresses[1] + 4), 0xFFFFu);
    }
}

// Each call differs from an active single-player pair in one respect: first the two-player flag is
// set, then no pair is running. Both must return 0 before any fallback is counted.
TEST_F(VrSpWeaponRamTest, TheFilterLeavesTwoPlayerAndFlatDrawsToTheGame) {
    VrDiagnosticState& g = vr_state();
    g.active = g.weapon_pose = g.pair_active = true;
    g.stereo_mp = true;
    cpu.gpr[31] = 0x80091420u;
    cpu.cop2_ctrl[26] = 133;
    EXPECT_EQ(vr_sp_weapon_geometry_filter(&cpu, 0x80091854u), 0);
    g.stereo_mp = false;
    g.pair_active = false;
    EXPECT_EQ(vr_sp_weapon_geometry_filter(&cpu, 0x80091854u), 0);
    EXPECT_EQ(vr_weapon_viewmodel().fallbacks[0], 0u) << "no fallback counted before the model is looked at";
}

}  // namespace vr_sp_weapon_tests
