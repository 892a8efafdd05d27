// Shots and aim markers on a synthetic two-player match: both players, the local player's
// first-person weapon model with its node table, the view object, the game's camera matrix, the
// guarded code words and shot objects, with a digest table the test makes from that RAM. Every
// handler runs through the real plugin host (function entries, instruction hooks, the save-state
// callback).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_plugins.h"
#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "game/test/vr_test_util.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_marker.h"
#include "game/vr_shot.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/xr/psx_openxr.h"

namespace vr_shot_tests {

using namespace interp_test;
using plugin_test::PluginHostScope;

// The guest objects are spaced so that nothing a test writes in one lands in another. The weapon
// model lies inside the player object, at k_player + 0xDF0, so the test reaches it both by address
// and through the pointer at k_player + 0x114.
constexpr u32 k_player = 0x80120000u, k_model = k_player + 0xDF0, k_other = 0x80110000u, k_view = 0x80100000u;
constexpr u32 k_header = 0x80130000u, k_entries = k_header + 0x10;
constexpr u32 k_output_table = 0x80140000u, k_outputs = 0x80141000u;
constexpr u32 k_faces = 0x80148000u;
constexpr u32 k_shots = 0x80160000u;  // shot objects, 0x400 apart
constexpr u32 k_basis = 0x8006C8B0u, k_camera_entry = 0x8006C61Cu;
constexpr u32 k_start = 1000000;
// Register numbers for indexing `gpr`. `fire` puts the shot object in s0 and its owner in s2,
// while the origin events in this test expect the object in s0 or s1, depending on the weapon.
constexpr u32 s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21;

// Cleared before and after each test, so neither the shell's settings nor an earlier test's can
// switch an aiming path on.
const char* const k_vars[] = {"PSX_VR_WEAPON_POSE",        "OSRV_VR_SIDEARM_CALIBRATED", "OSRV_VR_SIDEARM_AIM",
                              "OSRV_VR_WEAPON_CALIBRATED", "OSRV_VR_WEAPON_AIM",         "OSRV_VR_WEAPON_TRACE",
                              "RECOMPLAUNCHER"};

// Global because the counter hook is a plain function pointer and cannot carry a fixture. Reading
// a name with [] yields 0 for a counter that was never raised, but also creates the entry; checks
// made with count(name) show that it was never touched.
std::map<std::string, u32> g_counters;
void count(const char* name, u32 amount) { g_counters[name] += amount; }

// Index 64 is 0x80160000 + 0x10000 = 0x80170000, which is also the single-player object of
// VrSpShotTest, so tests on that fixture must stay below 64.
u32 shot_at(u32 i) { return k_shots + 0x400 * i; }

// The usual order in a test is `activate`, then `draw_weapon` for the marker cache when the weapon
// path is wanted, then `capture_camera`, then `fire`. The clock stands at k_start unless a test
// moves it, so captures stay fresh by default.
class VrShotTest : public InterpTest {
protected:
    // Builds the guest state but leaves the plugin inactive, because each test chooses its
    // switches first. A test that needs another weapon calls `build` again before `activate`,
    // which takes the digests.
    void SetUp() override {
        InterpTest::SetUp();
        for (const char* v : k_vars) ::unsetenv(v);
        dir_ = halcyne_test::fresh_dir("vr_shot");
        osrv_digests_set_folder(dir_.string());
        g_counters.clear();
        PsxOpenXrHands hands = vr_test::hands_at_rest();
        hands.pose[2].position_m[1] = 0.1;  // the hand below the head
        psx_openxr_hands_override(&hands);
        psx_cycle_count = k_start;
        build(0);
    }
    // The plugin host goes before the global VR state is reset, so no handler can fill that state
    // again. The environment cache is reset after the variables are removed, or the next test
    // could still see the old values.
    void TearDown() override {
        psx_openxr_hands_override(nullptr);
        scope_.reset();
        if (saved_counter_add_) g_psx_mod_hooks.counter_add = saved_counter_add_;
        osrv_digests_set_folder("");
        osrv_digests_clear();
        for (const char* v : k_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
        vr_state() = VrDiagnosticState{};
        vr_weapon_viewmodel_reset();
        vr_shot_reset();
        vr_marker_reset();
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        InterpTest::TearDown();
    }

    // The weapon aim (with markers) or only the sidearm aim.
    void activate(bool weapon_aim, bool trace = false) {
        // Sets one calibrated/aim pair and leaves the other unset, which decides whether shots
        // take the weapon path or the sidearm path.
        if (trace) ::setenv("OSRV_VR_WEAPON_TRACE", "1", 1);
        ::setenv("PSX_VR_WEAPON_POSE", "1", 1);
        ::setenv(weapon_aim ? "OSRV_VR_WEAPON_CALIBRATED" : "OSRV_VR_SIDEARM_CALIBRATED", "1", 1);
        ::setenv(weapon_aim ? "OSRV_VR_WEAPON_AIM" : "OSRV_VR_SIDEARM_AIM", "1", 1);
        // Has to follow the last setenv and precede the activation, which is when the plugin
        // starts with these switches.
        psx_env_reset_for_tests();
        scope_ = std::make_unique<PluginHostScope>();
        // Only one stdout capture can be open at a time in GoogleTest, so this one is closed
        // before returning; the trace test opens its own afterwards.
        testing::internal::CaptureStdout();
        psx_register_osrv_vr_diagnostic_plugin();
        PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id)});
        mod_runtime_activate_plugins();
        activation_log_ = testing::internal::GetCapturedStdout();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
        // The counting hook goes in after activation, so the counters hold nothing from the
        // start-up itself. The previous hook is kept for TearDown.
        saved_counter_add_ = g_psx_mod_hooks.counter_add;
        g_psx_mod_hooks.counter_add = count;
        // Comes last so that the table describes the RAM exactly as the test has prepared it. A
        // guarded word changed after this point no longer matches its digest, which is how tests
        // provoke a refusal.
        digests();
    }

    // The match, the local player's weapon `id` and the game's code words.
    void build(u32 id) {
        for (u32 a : {0x800A0B08u, 0x800A0B0Cu, 0x800A0B10u}) psx_write_word(a, a == 0x800A0B08u ? 512 : a == 0x800A0B0Cu ? 120 : 400);
        psx_write_word(0x800A3604u, k_player);
        psx_write_word(0x800A3608u, k_other);
        psx_write_word(0x800A35C4u, k_player);
        // Both players get an input record at object + 0x400, the place the samples require. The
        // weapon byte at +0x45D is therefore byte 0x5D of that record.
        for (u32 p : {k_player, k_other}) {
            psx_write_word(p + 8, 1);
            psx_write_word(p + 0x39C, p + 0x400);
        }
        psx_write_word(0x800A35B0u, k_view);
        psx_write_word(0x800A35CCu, k_other);
        psx_write_word(k_view + 8, 2);
        psx_write_word(k_view + 0x39C, k_view + 0x400);
        // The view's record names its target by index: entry 7 of the table at 0x800A35F8, address
        // 0x800A3614, holds the local player. Entries 3 and 4 of the same table are the two player
        // words written above, so 7 does not disturb them.
        psx_write_word(k_view + 0x40C, 7);
        psx_write_word(0x800A35F8u + 4 * 7, k_player);
        // Three different values, so a swapped or repeated coordinate would show in the
        // "native_position" reply.
        for (u32 i = 0; i < 3; ++i) psx_write_word(k_view + 0x220 + 4 * i, 11 + i);
        // The camera: identity rotation, a translation.
        const u32 camera[8] = {0x1000, 0, 0x1000, 0, 0x1000, 100, static_cast<u32>(-50), 2000};
        // Two s16 entries share each word, low half first, so 0x1000 in words 0, 2 and 4 puts 1.0
        // (4096 in Q12) at the three diagonal entries. Words 5 to 7 are the translation 100, -50,
        // 2000.
        for (u32 i = 0; i < 8; ++i) psx_write_word(0x800A2CECu + 4 * i, camera[i]);

        // The weapon model as the first-person draw sees it.
        psx_write_word(k_player + 0x114, k_model);
        psx_write_byte(k_player + 0x45D, id);
        weapon_model(k_model, k_header, id);
        // Code words the handlers check; every guarded range holds some code.
        for (const OsrvGuardedRange& r : osrv_guarded_ranges())
            if (r.address)
                for (u32 a = r.address; a < r.address + r.length; a += 4) psx_write_word(a, a ^ 0x5A5A0000u);
        // The exact instruction words go in after the fill loop, which would overwrite any that
        // lie in a guarded range. Each call word encodes its target divided by 4: 0x224BA * 4 =
        // 0x892E8, the address of the first hook that `draw_weapon` runs.
        psx_write_word(0x8008A53Cu, 0x0C0224BAu);  // the first-person draw's call
        psx_write_word(0x80063CF0u, 0x0C0152F1u);  // the multiplayer frame's call
        // 0x1B22C * 4 = 0x6C8B0, so this word calls k_basis. The next word is its delay slot, and
        // the call returns to 0x800488D8, the address `fire` puts in ra.
        psx_write_word(0x800488D0u, 0x0C01B22Cu);  // the shot basis call
        psx_write_word(0x800488D4u, 0xAE200048u);
        psx_write_word(0x80084CDCu, 0x0C0145EDu);  // the origin events' words
        psx_write_word(0x80084B74u, 0xAE2B026Cu);
        psx_write_word(0x80048AACu, 0x8E090220u);
        psx_write_word(0x800892E8u, 0x27BDFFB8u);  // the first-person hooks' words
        psx_write_word(0x800894DCu, 0x8E650000u);
        psx_write_word(k_model + 184, k_faces);
        // Each word holds its own address, so the 4320 bytes are not uniform and a change to a
        // single word alters the digest.
        for (u32 a = k_faces; a < k_faces + 4320; a += 4) psx_write_word(a, a);
    }

    // A weapon model of `id` with its node table at `header` (+0x10 entries, +0x1000 vertices) and
    // its drawn vertices in the output table.
    void weapon_model(u32 model, u32 header, u32 id) {
        // The lookup result is dereferenced without a check, so `id` must be a weapon that has a
        // profile row.
        const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(id);
        const u32 entries = header + 0x10;
        vr_test::weapon_model(row, model, header, entries, header + 0x1000, [](u32 n, u32 v) {
            return std::array<u32, 2>{((n * 4) << 16) | (v & 0xFF), v};
        });
        // The output table has one fixed address whatever the model, so the model built last owns
        // it. High halves start at n + 1 and low halves at v + 3, so no output vertex is all zero.
        vr_test::weapon_outputs(row, k_output_table, k_outputs, [](u32 n, u32 v) {
            return std::array<u32, 2>{((n + 1) << 16) | (v + 3), 5};
        });
        // Remembered for `digests`, which therefore describes the model built last. VrSpShotTest
        // relies on this when it builds its own model after the base fixture's.
        id_ = id;
        entries_ = entries;
    }

    // Replaces the whole table with values computed from the current RAM: the guarded code ranges,
    // the node table's two digests and the sidearm faces.
    void digests() {
        std::vector<OsrvDigestRow> rows;
        for (const OsrvGuardedRange& r : osrv_guarded_ranges())
            rows.push_back({r.name, r.address, r.length, guest_range_fnv1a(r.address, r.length)});
        const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(id_);
        const VrModelDigests d = vr_weapon_model_digests(entries_, row.node_count);
        // The model digests are found by name alone; address and length are 0 because the node
        // table can lie at a different header for each model.
        rows.push_back({row.geometry_digest, 0, 0, d.geometry});
        rows.push_back({row.position_digest, 0, 0, d.position});
        rows.push_back({"sidearm faces", k_faces, 4320, guest_range_fnv1a(k_faces, 4320)});
        osrv_digests_set(rows);
    }

    // The first-person draw samples the marker vertices (the enter and project hooks).
    void draw_weapon() {
        // Works on a copy, so the stack pointer, arguments and GTE registers of the draw do not
        // leak into the registers a later shot uses.
        CPUState c = cpu;
        c.gpr[29] = 0x801FFF00u;
        c.gpr[4] = c.gpr[s4] = k_model;
        c.gpr[s3] = k_output_table;
        // The call at 0x8008A53C returns here, 8 bytes on, past its delay slot.
        c.gpr[31] = 0x8008A544u;
        c.cop2_ctrl[26] = 133;
        psx_mod_instruction(&c, 0x800892E8u, 0x27BDFFB8u);
        // The first hooked instruction lowers sp by 72, but the hook call does not execute it, so
        // the test does so before the second hook, which runs inside that stack frame.
        c.gpr[29] -= 72;
        psx_mod_instruction(&c, 0x800894DCu, 0x8E650000u);
    }

    void capture_camera() {
        // Set on every call because `fire` leaves its own return address in ra, and the handlers
        // check where they were called from.
        cpu.gpr[31] = 0x80054C00u;
        psx_mod_function_entry(&cpu, k_camera_entry);
    }

    // A new shot object of `type` with the game's own pose, then the shot basis call.
    void fire(u32 index, u32 type, u32 owner = k_player) {
        // The pose 7000 to 7002 and 70 to 72 is easy to recognise, so `native_pose` can tell
        // afterwards whether a handler touched the object.
        const u32 shot = shot_at(index);
        psx_write_word(shot + 8, type);
        for (u32 i = 0; i < 3; ++i) {
            psx_write_word(shot + 0x220 + 4 * i, 7000 + i);
            psx_write_word(shot + 0x23C + 4 * i, 70 + i);
        }
        // The registers stay in `cpu` after the call. A test that runs another hook next must set
        // the ones that hook reads.
        cpu.gpr[4] = cpu.gpr[s0] = shot;
        cpu.gpr[s2] = owner;
        cpu.gpr[31] = 0x800488D8u;
        psx_mod_function_entry(&cpu, k_basis);
    }
    // True when all six words are unchanged. A false result proves just that at least one of them
    // was written, so tests of an aimed shot also compare words with the sample.
    bool native_pose(u32 index) {
        const u32 shot = shot_at(index);
        for (u32 i = 0; i < 3; ++i)
            if (psx_read_word(shot + 0x220 + 4 * i) != 7000 + i || psx_read_word(shot + 0x23C + 4 * i) != 70 + i)
                return false;
        return true;
    }

    // The buffer is one byte longer than the capacity passed on and starts zeroed, so the returned
    // string ends properly even when the command refuses and leaves the buffer alone.
    std::string shot(const char* argument, int* rc = nullptr, u32 capacity = 4096) {
        std::vector<char> out(capacity + 1, '\0');
        const int r = psx_mod_run_command("osrv.vr.shot", argument, out.data(), static_cast<int>(capacity));
        if (rc) *rc = r;
        return out.data();
    }
    std::string marker(const char* argument, int* rc = nullptr) {
        char out[4096] = {};
        const int r = psx_mod_run_command("osrv.vr.marker", argument, out, sizeof out);
        if (rc) *rc = r;
        return out;
    }
    static bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

    std::filesystem::path dir_;
    std::unique_ptr<PluginHostScope> scope_;
    void (*saved_counter_add_)(const char*, u32) = nullptr;
    u32 id_ = 0, entries_ = k_entries;
    std::string activation_log_;
};

TEST_F(VrShotTest, TheCameraIsFreshForExactlyTheWindowAndNeverFromTheFuture) {
    activate(false);
    ASSERT_EQ(shot("start"), "{\"capture\":1,\"count\":0,\"overflow\":0}");
    capture_camera();
    ASSERT_EQ(g_counters["osrv.vr.shot.camera.native"], 1u);
    const VrShotCamera& camera = vr_shot_camera();
    ASSERT_TRUE(camera.valid);
    EXPECT_EQ(camera.cycle, k_start);
    EXPECT_TRUE(has(shot("camera"), "\"native_position\":[11,12,13]")) << shot("camera");

    // The window is inclusive: an age of exactly k_weapon_fresh_cycles is accepted and one cycle
    // more is refused.
    psx_cycle_count = k_start + k_weapon_fresh_cycles;
    fire(0, 5110);
    psx_cycle_count = k_start + k_weapon_fresh_cycles + 1;
    fire(1, 5110);
    psx_cycle_count = k_start - 1;  // a capture later than the shot
    fire(2, 5110);
    u32 n = 0;
    const VrShotSample* samples = vr_shot_samples(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(samples[0].eligible, 1u);
    EXPECT_EQ(samples[0].family_eligible, 1u);
    EXPECT_EQ(samples[0].code_valid, 1u);
    EXPECT_EQ(samples[1].eligible, 0u);
    EXPECT_EQ(samples[2].eligible, 0u);
    EXPECT_EQ(samples[2].family_eligible, 0u);
    // One eligible and two rejected shots account for all three, so every shot lands in exactly
    // one of the two counters.
    EXPECT_EQ(g_counters["osrv.vr.shot.p1.eligible"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.shot.native.rejected"], 2u);
    // The sidearm path aimed the eligible shot from the hand; the others keep the game's pose.
    EXPECT_EQ(g_counters["osrv.vr.shot.sidearm.aimed"], 1u);
    EXPECT_EQ(samples[0].aimed, 1u);
    EXPECT_FALSE(native_pose(0));
    // The sample must record what was really written to the guest: the first position word here
    // and the third angle, 8 bytes into the angles, below.
    EXPECT_EQ(static_cast<i32>(psx_read_word(shot_at(0) + 0x220)), samples[0].aimed_position[0]);
    EXPECT_EQ(static_cast<i32>(psx_read_word(shot_at(0) + 0x23C + 8)), samples[0].aimed_angles[2]);
    EXPECT_TRUE(native_pose(1) && native_pose(2));

    const std::string first = shot("read=0");
    EXPECT_TRUE(has(first, "\"eligible\":1,\"family_eligible\":1,\"code_valid\":1,\"hand_fixed\":0"));
    EXPECT_TRUE(has(first, "\"position\":[7000,7001,7002],\"angles\":[70,71,72],\"aimed\":1")) << first;
    // The matrix words are printed unsigned, so the translation -50 appears as 4294967246.
    EXPECT_TRUE(has(first, "\"camera\":[4096,0,4096,0,4096,100,4294967246,2000]}")) << first;
}

// Separates two outcomes: a failed check returns with the stored camera untouched, while a matrix
// without an inverse passes the checks and marks the camera invalid.
TEST_F(VrShotTest, ARefusedCaptureKeepsThePreviousCameraAndASingularOneIsInvalid) {
    activate(false);
    capture_camera();
    ASSERT_TRUE(vr_shot_camera().valid);
    struct Change {
        const char* what;
        u32 address, value;
    };
    // Each entry breaks one precondition. The first changes the fifth word of a digested range,
    // the second an instruction word, the third and fourth the pointers that tie the camera to the
    // local player.
    const Change refusals[] = {{"the multiplayer code", 0x80054BC4u + 16, 0},
                               {"the frame call", 0x80063CF0u, 0},
                               {"the local player", 0x800A35C4u, k_other},
                               {"the view's target", 0x800A35F8u + 4 * 7, k_other}};
    for (const Change& c : refusals) {
        const u32 saved = psx_read_word(c.address);
        psx_write_word(c.address, c.value);
        // The clock moves on by 10 so that a wrongly accepted capture would show as a changed
        // cycle; the stored one must still be k_start.
        psx_cycle_count = k_start + 10;
        capture_camera();
        EXPECT_TRUE(vr_shot_camera().valid) << c.what;
        EXPECT_EQ(vr_shot_camera().cycle, k_start) << c.what;
        // Restored before the next entry, so each refusal has a single cause.
        psx_write_word(c.address, saved);
    }
    // Word 2 holds the second and third entries of the middle row, and the first is already 0, so
    // the determinant becomes 0.
    psx_write_word(0x800A2CECu + 8, 0);  // the middle row zero: no inverse
    capture_camera();
    EXPECT_FALSE(vr_shot_camera().valid);
    EXPECT_EQ(g_counters["osrv.vr.shot.camera.native"], 1u);
    shot("start");
    fire(0, 5110);
    EXPECT_TRUE(native_pose(0));
    EXPECT_EQ(g_counters["osrv.vr.shot.native.rejected"], 1u);
}

TEST_F(VrShotTest, TheSidearmPathFallsBackWithoutTheHand) {
    activate(false);
    capture_camera();
    // The camera is still good, so the shot counts as eligible and fails later, at the step that
    // needs the hand.
    vr_state().weapon_force_tracking_loss = true;
    fire(0, 5110);
    EXPECT_EQ(g_counters["osrv.vr.shot.sidearm.tracking_fallback"], 1u);
    EXPECT_TRUE(native_pose(0));
    vr_state().weapon_force_tracking_loss = false;
    // Changes the faces after the digests were taken. The shot stays eligible, which is why that
    // counter reaches 2 below, but the sidearm path refuses the model.
    psx_write_word(k_faces, 1);  // the sidearm model's faces are not the sidearm's
    fire(1, 5110);
    EXPECT_EQ(g_counters.count("osrv.vr.shot.sidearm.aimed"), 0u);
    EXPECT_EQ(g_counters["osrv.vr.shot.p1.eligible"], 2u);
    EXPECT_TRUE(native_pose(1));
}

TEST_F(VrShotTest, TheWeaponPathAimsTheSidearmAndTheFullRingStillAims) {
    activate(true);
    shot("start");
    // The weapon path needs markers from a draw; without this the shots would fall back.
    draw_weapon();
    ASSERT_EQ(vr_marker_cache().valid, 1u);
    capture_camera();
    // One shot more than the ring holds: indices 0 to 63 are stored and index 64 raises the
    // overflow count.
    for (u32 i = 0; i < k_shot_samples + 1; ++i) fire(i, 5110);
    u32 n = 0;
    const VrShotSample* samples = vr_shot_samples(&n);
    EXPECT_EQ(n, k_shot_samples);
    EXPECT_EQ(vr_shot_overflow(), 1u);
    EXPECT_EQ(shot("status"), "{\"capture\":1,\"count\":64,\"overflow\":1}");
    EXPECT_EQ(g_counters["osrv.vr.shot.weapon.aimed"], 65u) << "the 65th shot is aimed though not stored";
    EXPECT_EQ(g_counters.count("osrv.vr.shot.sidearm.aimed"), 0u);
    EXPECT_FALSE(native_pose(64));
    // Hand, camera and markers are the same for all 65 shots, so the unstored last one must get
    // the pose recorded for the first. Offset 0x224 is the second position word.
    EXPECT_EQ(static_cast<i32>(psx_read_word(shot_at(64) + 0x224)), samples[0].aimed_position[1]);
    EXPECT_EQ(samples[0].marker_match, 1u);
    EXPECT_EQ(samples[0].hand_fixed, 1u);
    EXPECT_TRUE(has(marker("shot=0"), "\"valid\":1,")) << marker("shot=0");
}

TEST_F(VrShotTest, DeferredAndExcludedWeaponsKeepTheGamesPose) {
    struct Case {
        u32 weapon;
        const char* counter;
    };
    const Case cases[] = {{10, "osrv.vr.shot.weapon.deferred"}, {13, "osrv.vr.shot.weapon.deferred"},
                          {15, "osrv.vr.shot.weapon.deferred"}, {2, "osrv.vr.shot.weapon.native"},
                          {3, "osrv.vr.shot.weapon.native"},    {6, "osrv.vr.shot.weapon.native"},
                          {7, "osrv.vr.shot.weapon.native"},    {11, "osrv.vr.shot.weapon.tracking_fallback"}};
    activate(true);
    u32 i = 0;
    for (const Case& c : cases) {
        // Changes the weapon byte alone: the model, node table and digests stay those of weapon 0.
        // Weapon 11 is neither deferred nor left native, so it gets as far as the fallback.
        psx_write_byte(k_player + 0x45D, c.weapon);
        draw_weapon();
        capture_camera();
        // Cleared after the draw and the capture, so the counts below come from the shot alone.
        g_counters.clear();
        // A weapon whose table entry is 0 fires type 5110 instead, so the handler still gets a
        // shot object with a type to judge.
        fire(i, vr_shot_type_for_weapon(c.weapon) ? vr_shot_type_for_weapon(c.weapon) : 5110);
        EXPECT_EQ(g_counters[c.counter], 1u) << c.weapon;
        EXPECT_EQ(g_counters.count("osrv.vr.shot.weapon.aimed"), 0u) << c.weapon;
        EXPECT_TRUE(native_pose(i)) << c.weapon;
        ++i;
    }
}

TEST_F(VrShotTest, DuringAnEyePassEveryHandlerLeavesTheGuestAlone) {
    activate(true);
    shot("start");
    // Markers and camera are captured before the eye pass begins, so the pass itself is the one
    // reason left for refusing the shot.
    draw_weapon();
    capture_camera();
    // Copies the full 2 MiB of main RAM for the comparison at the end.
    std::vector<u8> before(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
    vr_state().pair_active = true;
    g_counters.clear();
    capture_camera();
    fire(0, 5110);
    psx_write_word(shot_at(1) + 8, 5105);
    // Runs the remaining handlers too: the weapon 13 origin event, the single-player shot basis
    // and the release without contact, each with the return address or registers it looks for.
    cpu.gpr[s0] = shot_at(1);
    cpu.gpr[s2] = k_player;
    psx_mod_instruction(&cpu, 0x80048AACu, 0x8E090220u);
    cpu.gpr[31] = 0x8004860Cu;
    psx_mod_function_entry(&cpu, 0x80076C28u);
    cpu.gpr[31] = 0x8008CD10u;
    psx_mod_function_entry(&cpu, 0x80043FB0u);
    vr_state().pair_active = false;
    // Four more handlers ran during the pass, yet just one adds to this counter.
    EXPECT_EQ(g_counters["osrv.vr.shot.replay_blocked"], 1u);
    EXPECT_EQ(g_counters.count("osrv.vr.shot.camera.native"), 0u);
    u32 n = 0, origins = 0;
    vr_shot_samples(&n);
    vr_marker_origins(&origins);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(origins, 0u);
    // Only the test's own writes of the two shot objects differ.
    const u8* after = memory_get_ram_ptr();
    // The mask turns guest addresses into RAM offsets, so 0x160000 up to 0x160800 is skipped. Shot
    // 0 lies in that gap and is checked by `native_pose` below.
    for (u32 a = 0; a < 0x200000; ++a)
        if ((a < (shot_at(0) & 0x1FFFFF) || a >= (shot_at(2) & 0x1FFFFF)) && before[a] != after[a])
            FAIL() << "guest RAM changed at 0x" << std::hex << a;
    EXPECT_TRUE(native_pose(0));
}

TEST_F(VrShotTest, TheCommandRefusesWhatItCannotAnswer) {
    activate(false);
    int rc = 0;
    // "read=0" is well formed but no sample exists yet; the others are an unknown word, a missing
    // number, trailing text and an unsupported variant.
    for (const char* bad : {"read=0", "bogus", "read=", "read=1x", "start-p2"}) {
        shot(bad, &rc);
        EXPECT_EQ(rc, -1) << bad;
    }
    EXPECT_EQ(vr_shot_command("status", nullptr, 8), -1);
    EXPECT_EQ(vr_shot_command(nullptr, nullptr, 0), -1);
    shot("start-p1");
    capture_camera();
    fire(0, 5110, k_other);  // the other player: p1-only capture leaves it out
    fire(1, 5110);
    EXPECT_EQ(shot("status"), "{\"capture\":1,\"count\":1,\"overflow\":0}");
    shot("read=1", &rc);
    EXPECT_EQ(rc, -1) << "the index at the count";
    const std::string whole = shot("read=0", &rc);
    ASSERT_EQ(rc, 1);
    // The reply needs its length plus one byte for the terminator, so a capacity equal to the
    // length must be refused rather than cut short.
    shot("read=0", &rc, static_cast<u32>(whole.size()));
    EXPECT_EQ(rc, -1) << "one byte short for the terminator";
    EXPECT_EQ(shot("stop"), "{\"capture\":0,\"count\":1,\"overflow\":0}");
    // Stopping drops the camera but keeps the ring, so samples can still be read afterwards while
    // no new shot can use the old camera.
    EXPECT_FALSE(vr_shot_camera().valid);
    EXPECT_EQ(shot("read=0", &rc), whole) << "samples stay after stop";
    // "calibrated" and "aim" report the sidearm pair that activate(false) switched on; the weapon
    // pair is off.
    EXPECT_TRUE(has(shot("render"), "\"calibrated\":1,\"aim\":1,\"weapon_aim\":0"));
    EXPECT_TRUE(has(shot("sp-camera"), "{\"valid\":0,"));
}

TEST_F(VrShotTest, ASaveStateLoadStopsAimingUntilTheNextMarkerCapture) {
    activate(true);
    draw_weapon();
    capture_camera();
    const u32 generation = g_vr_marker_generation;
    HalcyneV4::mod_runtime_on_savestate_loaded();
    EXPECT_EQ(g_vr_marker_generation, generation + 1);
    EXPECT_EQ(vr_marker_cache().valid, 0u);
    EXPECT_EQ(vr_marker_loads(), 1u);
    // The clock has not moved, so the shot is refused because the load emptied the marker cache,
    // not because of its age.
    fire(0, 5110);
    EXPECT_EQ(g_counters["osrv.vr.shot.weapon.tracking_fallback"], 1u);
    EXPECT_TRUE(native_pose(0));
    const std::string status = marker("status");
    EXPECT_TRUE(has(status, "\"valid\":0,")) << status;
    EXPECT_TRUE(has(status, "\"loads\":1,\"load_cycle\":1000000,")) << status;

    draw_weapon();  // the next capture carries the new generation
    EXPECT_EQ(vr_marker_cache().key.marker_generation, generation + 1);
    // No new `capture_camera` is needed: the camera taken before the load is still accepted, and
    // the fresh markers alone bring the aim back.
    fire(1, 5110);
    EXPECT_EQ(g_counters["osrv.vr.shot.weapon.aimed"], 1u);
    EXPECT_FALSE(native_pose(1));
}

TEST_F(VrShotTest, AFreezeOutlastsALoadWithAnInvalidCacheUntilResume) {
    activate(true);
    draw_weapon();
    int rc = 0;
    EXPECT_TRUE(has(marker("freeze", &rc), "\"enabled\":1,\"frozen\":1,\"valid\":1,"));
    // The load empties the cache even while it is frozen. A freeze protects it from later draws,
    // not from being invalidated.
    HalcyneV4::mod_runtime_on_savestate_loaded();
    draw_weapon();
    EXPECT_EQ(vr_marker_cache().valid, 0u) << "no capture while frozen";
    EXPECT_TRUE(has(marker("status"), "\"frozen\":1,\"valid\":0,"));
    // Resuming does not restore the markers; it lets the next draw capture them, as the following
    // lines show.
    EXPECT_TRUE(has(marker("resume"), "\"frozen\":0,\"valid\":0,"));
    draw_weapon();
    EXPECT_EQ(vr_marker_cache().valid, 1u);
    EXPECT_TRUE(has(marker("status"), "\"frozen\":0,\"valid\":1,"));
    EXPECT_TRUE(has(marker("stop"), "\"enabled\":0,\"frozen\":0,\"valid\":0,"));
    // Starting again also zeroes the capture and rejection counts, although draws were captured
    // earlier in this test.
    const std::string started = marker("start");
    EXPECT_TRUE(has(started, "\"enabled\":1,\"frozen\":0,\"valid\":0,")) << started;
    EXPECT_TRUE(has(started, "\"captures\":0,\"replay_rejected\":0,\"p2_rejected\":0,")) << started;
    EXPECT_TRUE(has(started, "\"axis_kind\":\"barrel-rings\""));
}

TEST_F(VrShotTest, OriginEventsNeedTheirRegistersAndAimTheDeferredShots) {
    struct Case {
        u32 weapon, address, word, object_reg;
    };
    const Case cases[] = {{10, 0x80084CDCu, 0x0C0145EDu, s1}, {15, 0x80084B74u, 0xAE2B026Cu, s1},
                          {13, 0x80048AACu, 0x8E090220u, s0}};
    u32 i = 0;
    for (const Case& c : cases) {
        // Precedes `activate` so that the digests belong to this weapon's model; with the previous
        // weapon's digests the draw would capture no markers.
        build(c.weapon);
        activate(true);
        draw_weapon();
        ASSERT_EQ(vr_marker_cache().valid, 1u) << c.weapon;
        capture_camera();
        // Weapon 13's event finds the player object in s2, while the other two find the input
        // record at player + 0x400. Swapping them gives a wrong value that is still a plausible
        // pointer.
        const u32 right_s2 = c.weapon == 13 ? k_player : k_player + 0x400;
        const u32 wrong_s2 = c.weapon == 13 ? k_player + 0x400 : k_player;
        // The wrong value goes first, so finding exactly one origin after the second pass proves
        // that the first recorded nothing.
        for (u32 s2_value : {wrong_s2, right_s2}) {
            const u32 object = shot_at(i);
            fire(i, vr_shot_type_for_weapon(c.weapon));  // deferred by the basis handler
            cpu.gpr[c.object_reg] = object;
            cpu.gpr[s2] = s2_value;
            cpu.gpr[31] = c.address + 8;
            // Drops the counts made by `fire`, so the aimed count of 1 belongs to the origin
            // event.
            g_counters.clear();
            psx_mod_instruction(&cpu, c.address, c.word);
            u32 n = 0;
            const VrShotSample* origins = vr_marker_origins(&n);
            if (s2_value == wrong_s2) {
                EXPECT_EQ(n, 0u) << c.weapon;
                EXPECT_TRUE(native_pose(i)) << c.weapon;
            } else {
                ASSERT_EQ(n, 1u) << c.weapon;
                EXPECT_EQ(origins[0].weapon, c.weapon);
                EXPECT_EQ(origins[0].code_valid, 1u) << c.weapon;
                EXPECT_EQ(origins[0].marker_match, 1u) << c.weapon;
                EXPECT_EQ(origins[0].aimed, 1u) << c.weapon;
                EXPECT_EQ(g_counters["osrv.vr.shot.weapon.aimed"], 1u) << c.weapon;
                EXPECT_EQ(static_cast<i32>(psx_read_word(object + 0x220)), origins[0].aimed_position[0]);
                const std::string status = marker("origin=0");
                EXPECT_TRUE(has(status, ("\"event_pc\":" + std::to_string(c.address)).c_str())) << status;
                EXPECT_TRUE(has(status, "\"axis_kind\":\"provisional-grip-tip\""));
            }
            ++i;
        }
        // One origin in each round, although three weapons are tried, shows that activation starts
        // this ring again.
        EXPECT_EQ(marker("origins"), "{\"count\":1,\"overflow\":0}");
        scope_.reset();
        // The next round activates again and saves the current hook. Without this it would save
        // `count` itself, and TearDown would leave the test's counter installed.
        g_psx_mod_hooks.counter_add = saved_counter_add_;
    }
}

TEST_F(VrShotTest, VertexListsStopAtTheSampleCount) {
    activate(true);
    shot("start");
    draw_weapon();
    capture_camera();
    fire(0, 5110);
    const u32 total = vr_marker_cache().count;
    ASSERT_GT(total, 4u);
    int rc = 0;
    const std::string first = marker("vertices=0:0", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(has(first, ("\"start\":0,\"total\":" + std::to_string(total) + ",\"vertices\":[[").c_str())) << first;
    // A start equal to the total is valid and gives an empty list, so a caller paging through the
    // vertices can stop there without an error.
    const std::string end = marker(("vertices=0:" + std::to_string(total)).c_str(), &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(has(end, "\"vertices\":[]}")) << end;
    // With one sample stored, index 1 is past the end. No origin event ran, so both origin forms
    // are refused even at index 0.
    for (const char* bad : {"vertices=0:65", "vertices=1:0", "vertices=0", "shot=1", "origin=0", "origin-vertices=0:0"}) {
        marker(bad, &rc);
        EXPECT_EQ(rc, -1) << bad;
    }
}

}  // namespace vr_shot_tests

namespace vr_shot_tests {

// Single player: the player object with its thrown weapon's model at +0x72C, the camera the game
// set up, and two small guest functions the release without contact calls.
class VrSpShotTest : public VrShotTest {
protected:
    static constexpr u32 k_sp = 0x80170000u, k_sp_model = k_sp + 0x72C, k_sp_header = 0x80180000u;
    static constexpr u32 k_finished = 0x801F0000u;  // where the finish function writes its a0
    void SetUp() override {
        // The two-player match stays in RAM underneath; the writes below add the single-player
        // object beside it.
        VrShotTest::SetUp();
        psx_write_word(0x800AA17Cu, k_sp);
        psx_write_word(k_sp + 8, 1);
        // The input record sits at +0x3FC here instead of +0x400, so the weapon byte moves with
        // it: 0x3FC + 0x5D = 0x459.
        psx_write_word(k_sp + 0x39C, k_sp + 0x3FC);
        psx_write_word(k_sp + 0x114, k_sp_model);
        psx_write_byte(k_sp + 0x459, 10);
        weapon_model(k_sp_model, k_sp_header, 10);
        // 0x1DB0A * 4 = 0x76C28, the function whose entry the tests hook. The call returns to
        // 0x80048604 + 8 = 0x8004860C, the ra used for a shot.
        psx_write_word(0x80048604u, 0x0C01DB0Au);  // the shot basis call and its delay slot
        psx_write_word(0x80048608u, 0xAE200048u);
        // Takes a stack frame of 72 bytes and gives it back, so it returns with sp as it found it.
        place(0x80076C28u, {addiu(sp, sp, -72), addiu(sp, sp, 72), jr(ra), nop});
        // Records its argument and overwrites t0 on the way, so a handler that failed to restore
        // the registers after calling it would be noticed.
        place(0x80050C20u, {lui(t0, k_finished >> 16), sw(a0, 0, t0), jr(ra), nop});
        g_weapon_profile_last_id = 10;
    }
    void place(u32 address, std::vector<u32> code) {
        for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
        // The stubs are written as data, so their range has to be marked as code before the guest
        // can run them. The mask gives the RAM offset and the length is in bytes.
        dirty_ram_mark_executable_range(address & 0x1FFFFFu, static_cast<u32>(4 * code.size()));
    }
    void camera() {
        std::memset(cpu.cop2_ctrl, 0, sizeof cpu.cop2_ctrl);
        // The same packed identity rotation as the two-player camera, this time in GTE control
        // registers 0, 2 and 4; register 7 is the Z translation.
        cpu.cop2_ctrl[0] = cpu.cop2_ctrl[2] = cpu.cop2_ctrl[4] = 0x1000;
        cpu.cop2_ctrl[7] = 1500;
        vr_sp_camera_capture(&cpu);
        ASSERT_TRUE(vr_sp_camera().valid);
    }
    // Sets up the registers for both release hooks. They expect the object in s1, not in s0 as the
    // shot basis does, and the tests tell the two apart by address and ra.
    void thrown(u32 index, u16 kind) {
        const u32 shot = shot_at(index);
        psx_write_word(shot + 8, 5107);
        psx_write_half(shot + 0x3E2, kind);
        for (u32 i = 0; i < 3; ++i) psx_write_word(shot + 0x220 + 4 * i, 7000 + i);
        cpu.gpr[4] = cpu.gpr[s1] = shot;
        cpu.gpr[s5] = k_sp;
        cpu.gpr[s2] = k_sp + 0x3FC;
        cpu.gpr[s3] = 0;
        cpu.gpr[6] = k_sp;
    }
};

TEST_F(VrSpShotTest, AShotOfTheHeldWeaponLeavesItsMuzzleWhileTheCameraIsFresh) {
    activate(true);
    camera();
    const u32 shot = shot_at(0);
    psx_write_word(shot + 8, 5107);
    cpu.gpr[4] = cpu.gpr[s0] = shot;
    cpu.gpr[s2] = k_sp;
    cpu.gpr[31] = 0x8004860Cu;
    psx_mod_function_entry(&cpu, 0x80076C28u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.aimed"], 1u);
    // This test never wrote a position before the call, so a nonzero word comes from the aim.
    EXPECT_NE(psx_read_word(shot + 0x220), 0u);
    // Puts a known position back, so that the stale-camera call can be seen to leave it alone.
    for (u32 i = 0; i < 3; ++i) psx_write_word(shot + 0x220 + 4 * i, 7000 + i);
    psx_cycle_count = k_start + k_weapon_fresh_cycles + 1;
    psx_mod_function_entry(&cpu, 0x80076C28u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.fallback"], 1u);
    EXPECT_EQ(psx_read_word(shot + 0x220), 7000u);
    psx_write_byte(k_sp + 0x459, 9);  // a weapon whose shots are of another type: silent
    // Back inside the fresh window, so the mismatched type is the one thing that stops this shot.
    // Neither counter may move.
    psx_cycle_count = k_start;
    psx_mod_function_entry(&cpu, 0x80076C28u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.aimed"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.fallback"], 1u);
}

TEST_F(VrSpShotTest, AThrownWeaponIsAimedAtItsReleaseAndOnceMoreWithoutContact) {
    activate(true);
    camera();
    thrown(0, 10);
    cpu.gpr[31] = 0x8008CC3Cu;
    psx_mod_function_entry(&cpu, 0x80076C28u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.thrown_release"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.aimed"], 1u);
    // The release point at +0x26C must match the aimed position, so the object does not start from
    // one place and continue from another.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(psx_read_word(shot_at(0) + 0x26C + 4 * i), psx_read_word(shot_at(0) + 0x220 + 4 * i)) << i;
    EXPECT_NE(psx_read_word(shot_at(0) + 0x220), 7000u);

    thrown(1, 10);
    cpu.gpr[31] = 0x8008CD10u;
    cpu.gpr[29] = 0x801FFE00u;
    // Taken after all arguments are set. The handler runs two guest functions and has to put every
    // general register back, including t0, which the finish stub changes.
    const CPUState before = cpu;
    psx_mod_function_entry(&cpu, 0x80043FB0u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.thrown_no_contact"], 1u);
    EXPECT_EQ(g_counters.count("osrv.vr.shot.sp.petrol_no_contact"), 0u);
    EXPECT_EQ(psx_read_word(k_finished), shot_at(1)) << "the finish ran on the released object";
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0) << "the guest calls keep the registers";

    // The kind is 15 while the weapon byte still says 10, so the release falls back and the
    // no-contact count stays at 1.
    thrown(2, 15);  // the held weapon is not the thrown kind
    cpu.gpr[31] = 0x8008CD10u;
    psx_mod_function_entry(&cpu, 0x80043FB0u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.fallback"], 1u);
    EXPECT_EQ(g_counters["osrv.vr.shot.sp.thrown_no_contact"], 1u);
    EXPECT_EQ(psx_read_word(shot_at(2) + 0x220), 7000u);
}

TEST_F(VrSpShotTest, TheTraceKeepsItsBudgetForTheRun) {
    activate(true, true);
    testing::internal::CaptureStdout();
    cpu.gpr[4] = cpu.gpr[s0] = shot_at(0);
    // Makes 40 calls, alternating the known return address with a different one each time, to run
    // well past both line limits.
    for (u32 i = 0; i < 20; ++i) {
        cpu.gpr[31] = 0x8004860Cu;
        psx_mod_function_entry(&cpu, 0x80076C28u);
        cpu.gpr[31] = 0x80040000u + 8 * i;
        psx_mod_function_entry(&cpu, 0x80076C28u);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    auto lines = [&out](const char* what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    // The 40 calls may print no more than 16 basis lines and 8 detail lines; the two limits are
    // separate.
    EXPECT_EQ(lines("osrv-vr-weapon: sp-shot-basis entry="), 16u);
    EXPECT_EQ(lines("osrv-vr-weapon: sp-shot-detail entry="), 8u);
    // No owner was set up, so its fields are printed as 0 and the weapon as 255 instead of being
    // read from a null object.
    EXPECT_NE(out.find("sp-shot-detail entry=0 shot=0x80160000 type=0x00000000 owner=0x00000000 class=0x00000000 "
                       "input=0x00000000 weapon=255"),
              std::string::npos)
        << out;
    // Entry 16 is among the 16 basis lines, so they are not numbered 0 to 15, whereas the detail
    // lines do include an entry 0.
    EXPECT_NE(out.find("sp-shot-basis entry=16 "), std::string::npos);
}

}  // namespace vr_shot_tests
