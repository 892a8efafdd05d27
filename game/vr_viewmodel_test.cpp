// The first-person weapon hooks on a synthetic weapon draw: a player, its sidearm model with node
// table, vertex and output arrays, the guarded code words, and a small guest routine at the draw
// routine's address that reaches the four hooked instructions with the game's registers. The
// plugin runs through the real plugin host.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_plugins.h"
#include "game/osrv_digests.h"
#include "game/test/vr_test_util.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_laser.h"
#include "game/vr_muzzle.h"
#include "game/vr_shot.h"
#include "game/vr_viewmodel.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_commands.h"
#include "game/vr_weapon_pose.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "psx_cycles.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/xr/psx_openxr.h"

namespace vr_viewmodel_tests {

using namespace interp_test;
using plugin_test::PluginHostScope;

// The four hooked instructions. They all lie within the 2672 bytes from k_routine (ending at
// 0x80089D58) that the routine digest covers, so every piece placed there must be in RAM before
// digests() hashes the range.
constexpr u32 k_routine = 0x800892E8u, k_project = 0x800894DCu, k_hide = 0x80089600u, k_leave = 0x80089D30u;
// The jal at k_call returns to k_call + 8 = 0x8008A544, the ra that the first-draw summary prints.
// The code guard compares the word at k_call as well, so the call must stay at this address.
constexpr u32 k_call = 0x8008A53Cu, k_stop = 0x80100F00u;
// The model is embedded in the player at offset 3568 (0xDF0), which gives 0x80120DF0, the object
// named in the summary line.
constexpr u32 k_player = 0x80120000u, k_model = k_player + 3568;
constexpr u32 k_header = 0x80130000u, k_entries = 0x80130010u, k_vertices = 0x80131000u;
constexpr u32 k_output_table = 0x80140000u, k_outputs = 0x80141000u;
constexpr u32 k_seen_gte = 0x80150000u;  // GTE words the routine read after the project hook
// GTE control registers 0..7: the rotation, two 16-bit values to a word with 0x1000 as 1.0, then
// the translation. The first element is 0x800, or 0.5, so the block differs from an identity
// matrix.
constexpr u32 k_native[8] = {0x00000800u, 0x00000000u, 0x00001000u, 0x00000000u, 0x00001000u, 10, 20, 300};
constexpr u32 s3 = 19, s4 = 20, s6 = 22;

// For example cfc2(8, 5) is 0x48400000 | 0x80000 | 0x2800 = 0x48482800, which reads control
// register 5 into t0.
constexpr u32 cfc2(u32 rt, u32 rd) { return 0x48400000u | (rt << 16) | (rd << 11); }

// Cleared before and after each test, so neither the shell's settings nor another test's reach the
// plugin. A variable that a new test sets belongs in this list too.
const char* const k_vars[] = {"PSX_VR_WEAPON_POSE", "OSRV_VR_WEAPON_FLAT_PROBE", "OSRV_VR_SIDEARM_CALIBRATED",
                              "OSRV_VR_WEAPON_FORCE_TRACKING_LOSS", "OSRV_VR_WEAPON_SYNTHETIC_X",
                              "OSRV_VR_WEAPON_TRACE", "OSRV_VR_WEAPON_CALIBRATED", "RECOMPLAUNCHER"};

// Indexing inserts a zero entry for a name not counted yet, so the tests ask g_counters.count()
// where they need to show that a counter was never touched.
std::map<std::string, u32> g_counters;
void count(const char* name, u32 amount) { g_counters[name] += amount; }

class VrViewmodelTest : public InterpTest {
protected:
    // The guest memory is built last, once the base fixture has set up the machine. The plugin is
    // not started here; that is left to activate(), which needs the memory in place for its
    // digests.
    void SetUp() override {
        InterpTest::SetUp();
        for (const char* v : k_vars) ::unsetenv(v);
        dir_ = halcyne_test::fresh_dir("vr_viewmodel");
        osrv_digests_set_folder(dir_.string());
        g_counters.clear();
        build();
    }
    void TearDown() override {
        // The plugin host goes away first, before the state and variables it ran with are cleared
        // below.
        scope_.reset();
        if (saved_counter_add_) g_psx_mod_hooks.counter_add = saved_counter_add_;
        osrv_digests_set_folder("");
        osrv_digests_clear();
        for (const char* v : k_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
        vr_state() = VrDiagnosticState{};
        vr_weapon_viewmodel_reset();
        std::error_code ec;
        // The error_code overload keeps a folder that cannot be deleted from throwing out of
        // TearDown.
        std::filesystem::remove_all(dir_, ec);
        InterpTest::TearDown();
    }

    // The variables are set before the plugin is registered, so it starts under the test's
    // settings. The ASSERT on a failed activation returns from this function only: the test
    // carries on, without the counter hook and without digests.
    void activate(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) ::setenv(name, value, 1);
        psx_env_reset_for_tests();
        scope_ = std::make_unique<PluginHostScope>();
        testing::internal::CaptureStdout();
        psx_register_osrv_vr_diagnostic_plugin();
        PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id)});
        mod_runtime_activate_plugins();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
        // Saved after activation, so TearDown puts back the pointer that was in force here. Counts
        // made during activation are not in g_counters.
        saved_counter_add_ = g_psx_mod_hooks.counter_add;
        g_psx_mod_hooks.counter_add = count;
        digests();
    }

    void place(u32 address, std::vector<u32> code) {
        for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
        // The range is marked by its physical address: 0x800892E8 & 0x1FFFFF is 0x000892E8, an
        // offset into the 2 MB of RAM.
        dirty_ram_mark_executable_range(address & 0x1FFFFFu, static_cast<u32>(4 * code.size()));
    }

    // The sidearm's model, its outputs (the animated vertices, all drawn) and the draw routine.
    void build(u32 id = 0) {
        // The id must have a row in the main table, since the result is dereferenced at once; 2, 3
        // and 6 have none.
        const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(id);
        psx_write_word(0x800A3604u, k_player);
        psx_write_word(k_player + 8, 1);
        // The model checks compare these pointers exactly: the input block at player + 1024 and
        // the model at player + 3568. Any other value makes them refuse the weapon before they
        // look at its mesh.
        psx_write_word(k_player + 924, k_player + 1024);
        psx_write_word(k_player + 276, k_model);
        psx_write_byte(k_player + 1117, id);
        // The vertex words differ by node and by index, so each has its own place in the digests.
        // Node 11 vertex 6 becomes 0x002C0006 and 0x00400006; the position digest leaves out the
        // 0x0040 in the upper half of the second word.
        vr_test::weapon_model(row, k_model, k_header, k_entries, k_vertices, [](u32 n, u32 v) {
            return std::array<u32, 2>{((n * 4) << 16) | (v & 0xFF), 0x00400000u | v};
        });
        // Screen y and x once projected; every vertex drawn.
        vr_test::weapon_outputs(row, k_output_table, k_outputs, [](u32 n, u32 v) {
            // Node 13 vertex 5 gets y 113 and x 205, so a test can work back from a screen
            // position to the vertex. The halfword at +4 is the draw flag: 0x0040 here, 0xFFFF
            // once hidden.
            return std::array<u32, 2>{((100 + n) << 16) | (200 + v), 0x00000040u};
        });
        psx_write_word(k_model + 184, 0x80148000u);
        // The caller, and the routine: stack frame, the four hooked words, what the GTE held after
        // the project hook, and the epilogue.
        place(k_call, {jal(k_routine), nop, j(k_stop), nop});
        // The enter hook sits on the addiu, before the frame exists; the other three hooks run
        // with sp 72 lower.
        place(k_routine, {addiu(sp, sp, -72), sw(ra, 0x40, sp), j(k_project), nop});
        std::vector<u32> project = {lw(a1, 0, s3), nop};
        for (u32 r = 0; r < 8; ++r)
            project.insert(project.end(), {cfc2(t0, r), lui(t1, k_seen_gte >> 16), sw(t0, static_cast<i32>(4 * r), t1)});
        project.insert(project.end(), {j(k_hide), nop});
        place(k_project, project);
        place(k_hide, {lw(s6, 0x54, sp), nop, j(k_leave), nop});
        // The nop waits out the load of ra, and the frame is released in the delay slot of the
        // jump.
        place(k_leave, {lw(ra, 0x40, sp), nop, jr(ra), addiu(sp, sp, 72)});
        // Each word is the complement of its own address. The tail is never run; it only has to be
        // known data that the digest covers.
        for (u32 a = 0x8008DB98u; a < 0x8008DB98u + 180; a += 4) psx_write_word(a, ~a);
    }

    // Hashes guest memory as it stands, so it must follow build() with the same id. A test that
    // changes a word afterwards leaves the digest stale, which is how the guards are made to
    // refuse.
    void digests(u32 id = 0) {
        const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(id);
        const VrModelDigests d = vr_weapon_model_digests(k_entries, row.node_count);
        // The geometry and position rows have no start or length: they are looked up by name and
        // compared with a digest taken from wherever the model lies.
        osrv_digests_set({{"fp weapon routine", k_routine, 2672, guest_range_fnv1a(k_routine, 2672)},
                          {"fp weapon tail", 0x8008DB98u, 180, guest_range_fnv1a(0x8008DB98u, 180)},
                          {row.geometry_digest, 0, 0, d.geometry},
                          {row.position_digest, 0, 0, d.position},
                          {"sidearm faces", 0x80148000u, 4320, guest_range_fnv1a(0x80148000u, 4320)}});
    }

    // One draw of the weapon by the game.
    void draw(u32 h = 133) {
        cpu.gpr[sp] = 0x801FFF00u;
        cpu.gpr[a0] = k_model;
        cpu.gpr[s3] = k_output_table;
        cpu.gpr[s4] = k_model;
        // The game's own block is loaded afresh for each draw, so a tracked block left over from
        // an earlier draw cannot carry into this one.
        for (u32 i = 0; i < 8; ++i) cpu.cop2_ctrl[i] = k_native[i];
        // The screen offsets are 16.16 fixed point, so the centre is at (160, 120). Register 26 is
        // the projection distance: the hooks take 133 for the weapon and leave a draw at 400
        // alone.
        cpu.cop2_ctrl[24] = 160u << 16;
        cpu.cop2_ctrl[25] = 120u << 16;
        cpu.cop2_ctrl[26] = h;
        // A filler the routine has to overwrite; without it, words left by the previous draw could
        // pass for this one's.
        for (u32 i = 0; i < 8; ++i) psx_write_word(k_seen_gte + 4 * i, 0xEEEEEEEEu);
        ASSERT_GE(run(k_call, k_stop), 0);
        EXPECT_EQ(cpu.gpr[sp], 0x801FFF00u);
    }
    // Tells what the registers hold after the routine has returned; seen_native() tells what they
    // held between the project and leave hooks. A tracked draw should give true here and false
    // there.
    bool gte_native() const {
        for (u32 i = 0; i < 8; ++i)
            if (cpu.cop2_ctrl[i] != k_native[i]) return false;
        return true;
    }
    bool seen_native() {
        for (u32 i = 0; i < 8; ++i)
            if (psx_read_word(k_seen_gte + 4 * i) != k_native[i]) return false;
        return true;
    }
    u32 flags_hidden() {
        u32 hidden = 0;
        // Walks the outputs as one run of 238 eight-byte entries (20 + 149 + 69 vertices), so the
        // count is right for weapon 0 only.
        for (u32 a = k_outputs; a < k_outputs + 8 * 238; a += 8) hidden += psx_read_half(a + 4) == 0xFFFFu;
        return hidden;
    }

    std::filesystem::path dir_;
    // Owns the plugin host from activate() until TearDown; null in a test that never activates.
    std::unique_ptr<PluginHostScope> scope_;
    void (*saved_counter_add_)(const char*, u32) = nullptr;
};

TEST_F(VrViewmodelTest, ATrackedDrawProjectsWithTheComposedBlockAndRestoresTheGamesOwn) {
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_WEAPON_FLAT_PROBE", "1"}, {"OSRV_VR_WEAPON_SYNTHETIC_X", "64"}});
    draw(400);  // another projection: not the weapon
    // The message is evaluated only when the check fails, so begin() is never dereferenced on an
    // empty map.
    EXPECT_TRUE(g_counters.empty()) << g_counters.begin()->first;
    EXPECT_TRUE(seen_native());
    EXPECT_EQ(vr_weapon_capture().sequence, 0u);

    testing::internal::CaptureStdout();
    draw();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "osrv-vr-weapon: first-person object=0x80120DF0 id=0 nodes=14 faces=354 ra=0x8008A544 H=133\n");
    EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_restore"], 1u);
    const VrWeaponCapture& c = vr_weapon_capture();
    ASSERT_TRUE(c.valid && c.tracked_valid && c.restored_valid);
    EXPECT_EQ(c.sequence, 1u);
    EXPECT_FALSE(seen_native()) << "the projection saw the tracked pose";
    // Three moments are compared: the block the routine read must be the tracked one, the block
    // recorded as restored must be the game's, and the live registers must end up as the game's
    // too.
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(psx_read_word(k_seen_gte + 4 * i), c.tracked[i]) << i;
        EXPECT_EQ(c.restored[i], k_native[i]) << i;
    }
    EXPECT_TRUE(gte_native()) << "the leave hook put the game's block back";
    EXPECT_EQ(c.node_count, 14u);
    EXPECT_EQ(c.frame_count, 238u);
    EXPECT_EQ(c.node_vertex_count, 149u) << "node 11 is kept whole";
    EXPECT_TRUE(c.bounds_valid);
    EXPECT_FALSE(vr_state().viewmodel_pending || vr_state().viewmodel_applied);
    EXPECT_EQ(flags_hidden(), 0u) << "no arms hidden outside gun-only";

    // The capture reads back through the command.
    char reply[4096];
    testing::internal::CaptureStdout();
    draw();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "") << "the summary was said at the first draw; no trace lines without the trace";
    ASSERT_EQ(vr_weapon_space_command("", reply, sizeof reply), 1);
    EXPECT_NE(std::string(reply).find("\"valid\":true,\"sequence\":2"), std::string::npos) << reply;
}

TEST_F(VrViewmodelTest, GunOnlyWithoutTrackingLeavesTheGteAndHidesTheArms) {
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_SIDEARM_CALIBRATED", "1"}, {"OSRV_VR_WEAPON_FORCE_TRACKING_LOSS", "1"}});
    vr_state().pair_active = true;  // a stereo eye pass re-runs the draw
    vr_state().eye = 1;
    draw();
    EXPECT_EQ(g_counters["osrv.vr.weapon.tracking_fallback"], 1u);
    EXPECT_EQ(g_counters.count("osrv.vr.weapon.viewmodel_apply"), 0u);
    EXPECT_TRUE(seen_native());
    EXPECT_TRUE(vr_weapon_capture().valid);
    EXPECT_EQ(g_counters["osrv.vr.weapon.gun_only"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.weapon.gun_only.right"], 1u);
    // Gun: node 13 (69) and node 11's vertices 6..32 (27); the rest of 238 hidden.
    const VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    // 69 + 27 = 96 vertices stay visible and 238 - 96 = 142 are hidden. The arrays are indexed by
    // eye, and this draw was for eye 1.
    EXPECT_EQ(vm.gun_vertices[1], 96u);
    EXPECT_EQ(vm.masked_vertices[1], 142u);
    EXPECT_EQ(flags_hidden(), 142u);
    EXPECT_TRUE(g_weapon_flash_owned[1]);
    EXPECT_TRUE(g_weapon_flash_screen_valid[1]);
    // The fixture's x is 200 + vertex, so 267.5 is the midpoint of two tip vertices whose indices
    // add up to 135.
    EXPECT_DOUBLE_EQ(g_weapon_flash_screen[1][0], 200 + 67.5);
    EXPECT_EQ(vm.fallbacks[1], 1u);
}

TEST_F(VrViewmodelTest, AnUndrawnTipVertexOwnsTheFlashWithoutATip) {
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_SIDEARM_CALIBRATED", "1"}, {"OSRV_VR_WEAPON_FORCE_TRACKING_LOSS", "1"}});
    const VrMarkerGroup* group = vr_marker_group_find(0);
    ASSERT_NE(group, nullptr);
    ASSERT_GT(group->sizes[1], 0);
    // A group's entries hold the sight vertices first and the tip vertices after them, so index
    // sizes[0] is the first tip vertex.
    const auto tip = group->entries[group->sizes[0]];
    const u32 out = psx_read_word(k_output_table + 4 * tip.node);
    // 0x8040 is the usual flag with its top bit set. It marks a vertex the game did not draw, as
    // distinct from the 0xFFFF that the hide hook writes.
    psx_write_half(out + 8 * tip.vertex + 4, 0x8040u);
    vr_state().pair_active = true;
    draw();
    EXPECT_TRUE(g_weapon_flash_owned[0]);
    EXPECT_FALSE(g_weapon_flash_screen_valid[0]);
    EXPECT_EQ(g_counters.count("osrv.vr.flash.sp.projected_tip"), 0u);
    // One less than the 96 of a full draw, as the undrawn tip vertex is not counted.
    EXPECT_EQ(vr_weapon_viewmodel().gun_vertices[0], 95u);
}

TEST_F(VrViewmodelTest, GuardsRefuseWithTheirCountsAndARecursiveLeaveIsLeftAlone) {
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_WEAPON_FLAT_PROBE", "1"}, {"OSRV_VR_WEAPON_SYNTHETIC_X", "64"}});
    // The digest table is not refreshed after this write, so the mesh guard must refuse. build()
    // and digests() below then make the model good again before the code guard has its turn.
    psx_write_word(k_vertices + 8, 7);  // the model differs from its digest
    draw();
    EXPECT_EQ(g_counters["osrv.vr.weapon.mesh_guard_fail"], 1u);
    EXPECT_TRUE(seen_native());
    build();
    digests();
    // Offset 200 falls in the gap between the routine's first four words and k_project. The code
    // that runs is unchanged; only the digest of the range differs.
    psx_write_word(k_routine + 200, 1);  // the routine's code changed
    draw();
    EXPECT_EQ(g_counters["osrv.vr.weapon.code_guard_fail"], 1u);
    EXPECT_TRUE(seen_native());
    psx_write_word(k_routine + 200, 0);

    // Enter and project by hand, then a leave at another activation's sp.
    CPUState c = cpu;
    c.gpr[sp] = 0x801FFF00u;
    c.gpr[a0] = c.gpr[s4] = k_model;
    c.gpr[s3] = k_output_table;
    // The value that the jal at k_call would leave in ra.
    c.gpr[ra] = 0x8008A544u;
    for (u32 i = 0; i < 8; ++i) c.cop2_ctrl[i] = k_native[i];
    c.cop2_ctrl[26] = 133;
    vr_weapon_fp_enter(&c, k_routine);
    // The frame the routine would have made by now, since no guest code runs in this part.
    c.gpr[sp] -= 72;
    vr_weapon_viewmodel_project(&c, k_project);
    ASSERT_TRUE(vr_state().viewmodel_applied);
    const u32 tracked = c.cop2_ctrl[5];
    // One more frame down, as if the routine had been entered again. The leave hook must see that
    // this sp is not the one it applied at and keep the tracked block; otherwise the outer draw
    // would finish with the game's pose.
    c.gpr[sp] -= 72;
    vr_weapon_viewmodel_return(&c, k_leave);
    EXPECT_TRUE(vr_state().viewmodel_applied);
    EXPECT_EQ(c.cop2_ctrl[5], tracked);
    c.gpr[sp] += 72;
    vr_weapon_viewmodel_return(&c, k_leave);
    EXPECT_FALSE(vr_state().viewmodel_applied);
    EXPECT_EQ(c.cop2_ctrl[5], k_native[5]);
}

// The guards' digests of unchanged code and geometry are kept between draws; a word changed after
// a good draw, by any writer, is still refused at the very next draw, and the draw after its old
// value is back is tracked again.
TEST_F(VrViewmodelTest, AWordChangedAfterAGoodDrawIsRefusedAtTheNextDraw) {
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_WEAPON_FLAT_PROBE", "1"}, {"OSRV_VR_WEAPON_SYNTHETIC_X", "64"}});
    // Runs a real store in the interpreter, so the write takes the guest's path rather than a host
    // helper's. The routine uses t0, t1 and ra, which are saved and put back around it.
    const auto guest_store = [this](u32 address, u32 value) {
        const u32 saved[3] = {cpu.gpr[t0], cpu.gpr[t1], cpu.gpr[ra]};
        place(k_code, {lui(t0, address >> 16), ori(t0, t0, address & 0xFFFF), lui(t1, value >> 16),
                       ori(t1, t1, value & 0xFFFF), sw(t1, 0, t0), jr(ra), nop});
        // The jr ra at the end of the small routine lands here and ends the run.
        cpu.gpr[ra] = k_stop;
        run(k_code, k_stop);
        cpu.gpr[t0] = saved[0], cpu.gpr[t1] = saved[1], cpu.gpr[ra] = saved[2];
    };
    struct Case {
        const char* what;
        u32 address;
        const char* counter;
        int writer;  // 0 bus store, 1 plugin write, 2 interpreted guest store
    };
    // Each case changes bit 16 of one word. For the nop at k_routine + 12 that gives 0x00010000, a
    // shift into register zero, so the routine still runs as before. The changed array pointer
    // still points into RAM, so its contents have to give it away.
    const Case cases[] = {
        {"a routine word", k_routine + 200, "osrv.vr.weapon.code_guard_fail", 0},
        {"a tail word", 0x8008DB98u + 176, "osrv.vr.weapon.code_guard_fail", 1},
        {"an executed word of the routine", k_routine + 12, "osrv.vr.weapon.code_guard_fail", 2},
        {"a vertex", k_vertices + 8 * 100, "osrv.vr.weapon.mesh_guard_fail", 2},
        {"a vertex array pointer", k_entries + 8 * 11, "osrv.vr.weapon.mesh_guard_fail", 1},
    };
    // Counts the tracked draws expected so far: two in each case, one before the change and one
    // after the old value is back.
    u32 applied = 0;
    for (const Case& c : cases) {
        draw();
        ASSERT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], ++applied) << c.what;
        // A baseline is needed because several cases share a counter.
        const u32 old = psx_read_word(c.address), fails = g_counters[c.counter];
        // The first pass writes the changed value and expects a refusal; the second only writes
        // the old value back and breaks out, leaving the draw after the loop to show the recovery.
        for (const u32 value : {old ^ 0x00010000u, old}) {
            if (c.writer == 0) psx_write_word(c.address, value);
            if (c.writer == 1) psx_mod_write_word(c.address, value);
            if (c.writer == 2) guest_store(c.address, value);
            if (value == old) break;
            draw();
            EXPECT_EQ(g_counters[c.counter], fails + 1) << c.what;
            EXPECT_TRUE(seen_native()) << c.what;
        }
        draw();
        EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], ++applied) << c.what << " put back";
    }
}

// Both hands held still at the tracking origin: the weapon is tracked in absolute mode.
void hands_at_rest() {
    const PsxOpenXrHands hands = vr_test::hands_at_rest();
    // The override stays after this function returns, so whoever calls it must end with
    // psx_openxr_hands_override(nullptr).
    psx_openxr_hands_override(&hands);
}

TEST_F(VrViewmodelTest, TheCalibratedSidearmSettingRefusesAnotherWeapon) {
    hands_at_rest();
    build(1);
    activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_SIDEARM_CALIBRATED", "1"}, {"OSRV_VR_WEAPON_CALIBRATED", "1"},
              {"OSRV_VR_WEAPON_FLAT_PROBE", "1"}});
    // The flat probe's synthetic pose is relative; the headset's hands make it absolute.
    vr_state().weapon_flat_probe = false;
    vr_state().pair_active = true;
    // activate() took its digests with the sidearm's row, so they are taken again for weapon 1.
    // The refusal below then comes from the sidearm setting and not from a stale digest.
    digests(1);
    draw();
    EXPECT_EQ(g_counters["osrv.vr.weapon.tracking_fallback"], 1u);
    EXPECT_EQ(g_counters.count("osrv.vr.weapon.viewmodel_apply"), 0u);
    EXPECT_TRUE(seen_native());
    build(0);
    digests(0);
    draw();
    EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], 1u) << "the sidearm itself is tracked";
    EXPECT_FALSE(seen_native());
    psx_openxr_hands_override(nullptr);
}

// The two-player match around the player of the fixture, the shot camera of its last shot routine,
// and both eyes of a stereo pair drawing the tracked sidearm.
class VrMuzzleTest : public VrViewmodelTest {
protected:
    static constexpr u32 k_player1 = 0x80160000u;
    void SetUp() override {
        VrViewmodelTest::SetUp();
        psx_write_word(0x800A0B08u, 512);
        psx_write_word(0x800A0B0Cu, 120);
        psx_write_word(0x800A0B10u, 400);
        psx_write_word(0x800A3608u, k_player1);
        psx_write_word(0x800A35C4u, k_player);
        psx_write_word(k_player1 + 8, 1);
        // The same rule as for the first player, written in hex: 0x39C is 924 and 0x400 is 1024.
        psx_write_word(k_player1 + 0x39C, k_player1 + 0x400);
        hands_at_rest();
        activate({{"PSX_VR_WEAPON_POSE", "1"}, {"OSRV_VR_SIDEARM_CALIBRATED", "1"}});
        char reply[512];
        ASSERT_EQ(vr_muzzle_command("capture", reply, sizeof reply), 1);
        for (u32 eye = 0; eye < 2; ++eye) {
            gte_render_pose pose{};
            pose.size = sizeof pose;
            // An identity rotation, with 4096 as 1.0, and an x offset of -32 or 32. Any point
            // therefore lands 64 units apart in the two eyes, which the muzzle test checks.
            pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
            pose.translation[0] = eye == 0 ? -32 : 32;
            vr_set_eye_render_pose(eye, &pose);
        }
        camera_at(psx_get_cycle_count());
    }
    void TearDown() override {
        // The overrides and the muzzle and laser state are global, so they are dropped before the
        // base fixture takes the plugin host down.
        psx_openxr_hands_override(nullptr);
        for (u32 eye = 0; eye < 2; ++eye) vr_set_eye_render_pose(eye, nullptr);
        vr_muzzle_reset();
        vr_laser_reset();
        VrViewmodelTest::TearDown();
    }
    static void camera_at(u64 cycle) {
        // Replaces the whole camera: an identity rotation, translation (100, 200, 300), the first
        // player as owner and the given capture cycle. A test then changes just the field it is
        // about.
        VrShotCamera& c = vr_shot_camera();
        c = VrShotCamera{true, {0x1000u, 0, 0x1000u, 0, 0x1000u, 100, 200, 300}, k_player, cycle, {0, 0, 0}};
    }
    // One stereo pair: both eyes draw the weapon, then the pair ends.
    void pair() {
        VrDiagnosticState& g = vr_state();
        vr_muzzle_pair_begin();
        g.pair_active = g.stereo_mp = true;
        // Advanced once per pair, so both eyes draw under the same attempt number.
        ++g.attempts;
        for (u32 eye = 0; eye < 2; ++eye) {
            g.eye = eye;
            draw();
        }
        g.pair_active = g.stereo_mp = false;
        vr_muzzle_pair_end(true);
    }
    // Returns null when the command refuses. The caller owns the parsed tree and must delete it;
    // the static buffer is free for the next call, since cJSON keeps its own copies.
    static cJSON* ask(const char* argument) {
        static char reply[8192];
        if (vr_muzzle_command(argument, reply, sizeof reply) != 1) return nullptr;
        return cJSON_Parse(reply);
    }
    static double item(cJSON* j, const char* name, int index = -1) {
        cJSON* v = cJSON_GetObjectItem(j, name);
        if (index >= 0) v = cJSON_GetArrayItem(v, index);
        // A missing field gives NAN, which equals nothing, so the comparison fails instead of
        // passing as zero.
        return v ? v->valuedouble : NAN;
    }
};

TEST_F(VrMuzzleTest, BothEyesOfATrackedDrawStoreTheMuzzlePair) {
    // A flat draw with the markers on fills the marker cache the samples are matched against.
    vr_state().markers_enabled = true;
    draw();
    ASSERT_EQ(vr_marker_cache().valid, 1u);
    pair();
    ASSERT_TRUE(vr_muzzle_state().valid);
    EXPECT_EQ(vr_muzzle_state().sequence, 1u);
    EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], 2u);
    EXPECT_TRUE(vr_muzzle_usable());
    const VrMuzzleSample& left = *vr_muzzle_stored(0);
    const VrMuzzleSample& right = *vr_muzzle_stored(1);
    // Holds the last draw only, which is the right eye's.
    const VrWeaponCapture& c = vr_weapon_capture();

    cJSON* j = ask("read=0");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(item(j, "valid"), 1);
    EXPECT_EQ(item(j, "eye"), 0);
    EXPECT_EQ(item(j, "restored"), 1) << "the leave hook put the native block back";
    EXPECT_EQ(item(j, "owner"), k_player);
    EXPECT_EQ(item(j, "object"), k_model);
    EXPECT_EQ(item(j, "vertex_count"), 6) << "four sight vertices and the two of the tip";
    EXPECT_EQ(item(j, "canonical_equal"), 1);
    cJSON_Delete(j);

    // The muzzle point through the applied block equals the weapon's model ray; the eyes see it
    // 64 units apart.
    const VrWeaponCalibration* cal = osrv_vr_weapon_calibration_find(0);
    double point[3], direction[3];
    // Works out the expected ray on its own from the tracked block, the calibration's muzzle point
    // and the third row of its basis.
    ASSERT_TRUE(osrv_vr_weapon_model_ray(c.tracked, cal->muzzle_point, cal->basis[2], point, direction));
    j = ask("data=1:3");
    ASSERT_NE(j, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(item(j, "aim_base", k), point[k], 1e-9) << k;
        EXPECT_NEAR(item(j, "aim_eye", k), point[k] + (k == 0 ? 32 : 0), 1e-9) << k;
        EXPECT_EQ(item(j, "w5_position", k), right.shot_origin[k]);
    }
    cJSON_Delete(j);
    EXPECT_NEAR(right.marker_points[9] - left.marker_points[9], 64, 1e-9);
    j = ask("data=0:0");
    ASSERT_NE(j, nullptr);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(item(j, "control", k), left.applied_control[k]);
        EXPECT_EQ(item(j, "native_control", k), k_native[k]);
    }
    cJSON_Delete(j);
    EXPECT_TRUE(vr_laser_inputs().weapon_valid) << "the laser holds the same pose";
    EXPECT_EQ(vr_laser_inputs().weapon_control[5], left.applied_control[5]);

    char reply[1024];
    // Starts at the fifth of six vertices, past the four sight vertices, so entries 4 and 5 come
    // back: the two of the tip.
    ASSERT_EQ(vr_muzzle_command("vertices=1:4", reply, sizeof reply), 1);
    const VrMarkerGroup& group = *vr_marker_group_find(0);
    char want[128];
    std::snprintf(want, sizeof want, "\"vertices\":[[%u,%u,", group.entries[4].node, group.entries[4].vertex);
    EXPECT_NE(std::string(reply).find(want), std::string::npos) << reply;
    EXPECT_EQ(std::string(reply).substr(std::string(reply).size() - 3), "]]}") << "two vertices from the fifth";
    // Eye 2, kind 4 and start 6 are each one past the last valid value; the others have trailing
    // text or lack a part.
    for (const char* arg : {"data=0:4", "read=2", "vertices=0:6", "data=2:0", "read=0x", "read=", "data=0", "",
                            "capture=1"})
        EXPECT_EQ(vr_muzzle_command(arg, reply, sizeof reply), -1) << arg;
    EXPECT_EQ(vr_muzzle_command("read=0", reply, 40), -1) << "a reply that does not fit";
    EXPECT_EQ(vr_muzzle_command("status", reply, 1), -1);
    for (u32 kind = 0; kind < 4; ++kind) {
        const std::string arg = "data=1:" + std::to_string(kind);
        ASSERT_EQ(vr_muzzle_command(arg.c_str(), reply, sizeof reply), 1) << arg;
        cJSON* parsed = cJSON_Parse(reply);
        EXPECT_NE(parsed, nullptr) << reply;
        cJSON_Delete(parsed);
    }
    // Stopping drops the stored pair but keeps the sequence number, which still reads 1.
    ASSERT_EQ(vr_muzzle_command("stop", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply).rfind("{\"enabled\":0,\"requested\":0,\"valid\":0,\"stored_valid\":0,\"sequence\":1,", 0),
              0u)
        << reply;
}

TEST_F(VrMuzzleTest, AShotCameraOutsideTheWindowRejectsThePair) {
    // Fresh at most 2,257,920 cycles back, and never a capture later than the draw.
    struct Case {
        i64 offset;
        bool stored;
    } cases[] = {{0, true}, {-2000000, true}, {-3000000, false}, {1000000, false}};
    u32 rejected = 0;
    u64 now = 0;
    for (const Case& c : cases) {
        // Each case gets its own point in time. The second runs at 20,000,000 with the camera at
        // 18,000,000, an age of 2,000,000, and is stored; the third is 3,000,000 old and is
        // rejected.
        now += 10000000;
        psx_cycle_count = now;
        camera_at(static_cast<u64>(static_cast<i64>(now) + c.offset));
        pair();
        EXPECT_EQ(vr_muzzle_state().valid, c.stored) << c.offset;
        if (!c.stored) ++rejected;
        EXPECT_EQ(vr_muzzle_state().rejected, rejected) << c.offset;
    }
    // Another camera owner, or a forced tracking loss, gives no sample either.
    vr_shot_camera().owner = k_player1;
    // Made fresh again, so the wrong owner is the sole reason left to refuse.
    vr_shot_camera().cycle = psx_get_cycle_count();
    pair();
    EXPECT_FALSE(vr_muzzle_state().valid);
}

TEST_F(VrMuzzleTest, ASkippedCaptureKeepsNoEyePoseAndStoresNoSample) {
    pair();
    // A good pair comes first so that eye_view_valid is already true; the next pair has to clear
    // it, not merely leave it unset.
    ASSERT_TRUE(vr_muzzle_state().valid);
    EXPECT_TRUE(vr_weapon_capture().eye_view_valid);
    psx_write_word(k_output_table + 4 * 13, 0x00001000u);  // node 13's outputs outside RAM
    pair();
    const VrWeaponCapture& c = vr_weapon_capture();
    // Two pairs of two eyes. The bad output pointer stops the capture but not the tracked pose.
    EXPECT_EQ(g_counters["osrv.vr.weapon.viewmodel_apply"], 4u) << "the tracked pose is still drawn";
    EXPECT_FALSE(c.valid || c.frame_valid);
    EXPECT_FALSE(c.eye_view_valid) << "the eye pose belongs to the capture";
    EXPECT_FALSE(vr_muzzle_state().valid);
}

}  // namespace vr_viewmodel_tests
