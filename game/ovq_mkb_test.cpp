// The mouse-and-keyboard plugin through the real plugin host, on synthetic guest RAM: a player,
// its camera, its input block and a code image whose digests the test computes and injects.
#include "game/ovq_mkb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game_plugins.h"
#include "game/osrv_digests.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/pad_ext.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"
#include "runtime/xr/openxr.h"

// Inside the plugin's namespace: the unity build joins other plugins' tests to this file.
namespace ovq_mkb {
namespace {

// The input block lies inside the player at 0x3FC, so k_input is 0x800B13FC. The game reaches it
// through the pointer at player + 0x39C, which build_world sets to match.
constexpr u32 k_player = 0x800B1000u;
constexpr u32 k_input = k_player + 0x3FC;
constexpr u32 k_camera = 0x800B3000u;
constexpr u32 k_camera_index = 5;
// Goes into $ra (gpr 31) before a simulated call, because the hooks are entered with the registers
// the game would hold at that moment.
constexpr u32 k_actor_return = 0x800784DCu;

// Indexed by key code: the tests use 26 for W, 7 for D and 82 for Up. s_buttons is a bit mask with
// 1 for the left and 4 for the right mouse button. Both have static storage because the lambdas of
// k_input_source capture nothing.
u8 s_keys[512];
u32 s_buttons;
const PsxHostInputSource k_input_source = {[] { return static_cast<const u8*>(s_keys); }, [] { return s_buttons; }};

// Searches a snapshot of the host's counters by name. The loop has two bounds because n could
// exceed the 160 entries the arrays hold. A name that is not found gives 0, the same answer as a
// counter that never rose.
u64 counter(const char* name) {
    const char* names[160];
    u64 counts[160], frames[160], overflow = 0;
    const int n = psx_mod_counters_snapshot(names, counts, frames, 160, &overflow);
    for (int i = 0; i < n && i < 160; ++i)
        if (std::strcmp(names[i], name) == 0) return counts[i];
    return 0;
}

// Builds one complete, working scene per test: committed plugin, guest memory and matching
// digests. A test then changes only what it is about, calls activate_and_capture and drives the
// hooks by setting registers and entering them by address.
class OvqMkbPlugin : public interp_test::InterpTest {
protected:
    void SetUp() override {
        interp_test::InterpTest::SetUp();
        for (const char* v : {"RECOMPLAUNCHER", "OSRV_LAUNCHER_CONFIG", "OSRV_SETTINGS_PATH"}) unsetenv(v);
        psx_env_reset_for_tests();
        scope_ = std::make_unique<plugin_test::PluginHostScope>();
        // The plugin state outlives a single test, so it is replaced here and again in TearDown.
        state() = State{};
        std::memset(s_keys, 0, sizeof s_keys);
        s_buttons = 0;
        psx_host_input_set_source(&k_input_source);
        psx_keybinds_clear_session_players();
        psx_openxr_test_set_session_active(0);
        // Registration has to come before build_world, whose hook_words looks the plugin up among
        // the registered ones.
        register_osrv_mkb();
        auto plugin = plugin_test::plan_plugin(k_plugin_id);
        plugin.package = k_osrv_mkb_package;
        plugin.feature = k_osrv_mkb_feature;
        plugin_test::PluginHostScope::commit({plugin});
        // The order matters: inject_digests hashes the memory as it stands, so the code image must
        // already be in place.
        build_world();
        inject_digests();
        g_fntrace_game_started = 1;
    }
    void TearDown() override {
        mod_pad_transform_reset();
        psx_local_mouse_clear();
        psx_host_input_set_source(nullptr);
        set_host_calls_for_tests(nullptr);
        osrv_digests_clear();
        g_fntrace_game_started = 0;
        state() = State{};
        // Released by hand so that the plugin host goes before the interpreter base is torn down;
        // left to the destructor it would go afterwards.
        scope_.reset();
        interp_test::InterpTest::TearDown();
    }

    static void w(u32 a, u32 v) { psx_write_word(a, v); }
    static u32 r(u32 a) { return psx_read_word(a); }
    static i16 rh(u32 a) { return static_cast<i16>(psx_read_half(a)); }

    // The player on foot in mode 8 with weapon 0 (zoom-capable), the camera following it, and
    // every guarded code range filled with a pattern holding the hook words at their sites.
    static void build_world() {
        // The globals at 0x800AA17C and 0x800AA160 hold the player and camera pointers. From there
        // on everything is found by offset, as in the game's own structures.
        w(0x800AA17Cu, k_player);
        w(k_player + 8, 1);
        w(k_player + 0x39C, k_input);
        w(k_input + 0x1D4, 8);
        w(0x800AA160u, k_camera);
        w(k_camera + 8, 2);
        w(k_camera + 0x39C, k_camera + 0x3FC);
        w(k_camera + 0x380, 0x8004A744u);
        // This is offset 0xC of the camera's own block at 0x3FC. Index 5 picks the word at
        // 0x800AA1A0 + 20 = 0x800AA1B4, and that word points back to the player, which is how the
        // camera is tied to it.
        w(k_camera + 0x408, k_camera_index);
        w(0x800AA1A0u + 4 * k_camera_index, k_player);
        // The camera position, signed values stored as words.
        // PreciseViewWritesNineHalvesAndThreeWords repeats these three numbers as its expected
        // input, so change both together.
        w(k_camera + 0x220, 1 << 20);
        w(k_camera + 0x224, -(1 << 18));
        w(k_camera + 0x228, 3 << 20);
        // The multiplier is odd, so different addresses give different words. The hook words go in
        // after this fill, which would otherwise overwrite them.
        for (int i = 0; i < k_code_range_count; ++i)
            for (u32 a = k_code_ranges[i].begin; a < k_code_ranges[i].end; a += 4) w(a, a * 2654435761u);
        for (const ModInstructionHookWord& h : hook_words()) w(h.address, h.word);
        // The pitch preparation: returns 0x55 at once.
        w(0x8008AD04u, interp_test::jr(interp_test::ra));
        // This sits in the delay slot of the jump, so it still runs before the caller continues
        // and $v0 holds 0x55 on return.
        w(0x8008AD08u, interp_test::addiu(interp_test::v0, interp_test::zero, 0x55));
        dirty_ram_mark_executable_range(0x48000, 0x48000);
    }
    struct ModInstructionHookWord {
        u32 address, word;
    };
    static std::vector<ModInstructionHookWord> hook_words() {
        std::vector<ModInstructionHookWord> words;
        // The registered addresses lack the 0x80000000 segment bit that the guest addresses in
        // these tests carry, so it is added here.
        for (const auto& h : HalcyneV4::registered_plugins().at(k_plugin_id).instruction_hooks)
            words.push_back({0x80000000u | h.address, h.word});
        return words;
    }
    // Digests describe memory at the moment of the call. A test that rewrites guarded code on
    // purpose must call this again, or the hooks refuse as they do after a changed byte.
    static void inject_digests() {
        std::vector<OsrvDigestRow> rows;
        for (int i = 0; i < k_code_range_count; ++i) {
            const CodeRange& c = k_code_ranges[i];
            rows.push_back({c.name, c.begin, c.end - c.begin, guest_range_fnv1a(c.begin, c.end - c.begin)});
        }
        osrv_digests_set(rows);
    }
    // The capture event is part of the setup because wheel input is ignored while the mouse is not
    // captured. A failed ASSERT here leaves only this helper, so the test body still runs on.
    void activate_and_capture() {
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
        ASSERT_EQ(state().active, 1u);
        event(k_mouse_event_capture_started);
    }
    // Calls the plugin's handler directly, without going through the host's mouse delivery.
    static void event(u32 kind, double x = 0, double y = 0) {
        const PSXModMouseEvent e{sizeof(PSXModMouseEvent), kind, 0, x, y};
        mouse_event(&e);
    }
    // The game's camera update of this frame.
    void camera_update() {
        cpu.gpr[4] = k_camera;
        cpu.gpr[31] = k_actor_return;
        psx_mod_function_entry(&cpu, 0x8004A744u);
    }
    // The pad the game receives from a neutral analog frame.
    static PSXModPadOutput pad() {
        // Button bits are active low: 0xFFFF means nothing is pressed, and a cleared bit in the
        // output means pressed. 128 is the centre of a stick axis.
        const PSXModPadFrame frame{sizeof(PSXModPadFrame), 0, 0xFFFF, {128, 128, 128, 128}, 1, 0, 0, 0};
        PSXModPadOutput out{};
        EXPECT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 1);
        return out;
    }
    std::unique_ptr<plugin_test::PluginHostScope> scope_;
};

TEST_F(OvqMkbPlugin, MotionTurnsThePlayerAtBothStores) {
    activate_and_capture();
    // 10 counts x 0.5 x 65536 = 327680, which is 10 x 32768. The vertical sign is turned round, so
    // -2 becomes +2 x 32768. Each angle is expected twice, in the player and in its input block.
    event(k_mouse_event_motion, 10, -2);  // default look sensitivity 5: gain 0.5
    camera_update();
    EXPECT_EQ(static_cast<i32>(r(k_player + 0x240)), 10 * 32768);
    EXPECT_EQ(static_cast<i32>(r(k_input + 0x190)), 10 * 32768);
    EXPECT_EQ(static_cast<i32>(r(k_player + 0x23C)), 2 * 32768) << "mouse up looks up";
    EXPECT_EQ(static_cast<i32>(r(k_input + 0x184)), 2 * 32768);
    EXPECT_EQ(counter("osrv.mkb.look.motion"), 1u);
    EXPECT_EQ(state().direct_player, k_player);
    EXPECT_EQ(state().prepared_camera, 0u) << "mode 8 does not run the pitch preparation";

    // The game's own turn stores write 0 while the mouse turns the player.
    cpu.gpr[22] = k_player;
    cpu.gpr[19] = k_input;
    // A value that is not zero, so the check below can tell a cleared register from an untouched
    // one. The hooked word is sw $v0, 0x248($s6); clearing $v0 ahead of it makes the game store 0.
    cpu.gpr[2] = 0x1234;
    psx_mod_instruction(&cpu, 0x8008D8C8u, 0xAEC20248u);
    EXPECT_EQ(cpu.gpr[2], 0u);
}

TEST_F(OvqMkbPlugin, AChangedCodeByteOrNoTableMakesTheHookWriteNothing) {
    activate_and_capture();
    // Flips one bit inside a guarded range, which is enough for its digest to differ. The second
    // half flips it back, so that there the missing table is the only reason left to refuse.
    psx_write_byte(0x8004A800u, psx_read_byte(0x8004A800u) ^ 1);
    event(k_mouse_event_motion, 10, -2);
    camera_update();
    EXPECT_EQ(r(k_player + 0x240), 0u);
    EXPECT_EQ(r(k_player + 0x23C), 0u);
    EXPECT_EQ(state().mouse.x, 0) << "the motion is dropped, not saved for later";
    EXPECT_EQ(state().direct_player, 0u);

    psx_write_byte(0x8004A800u, psx_read_byte(0x8004A800u) ^ 1);
    osrv_digests_clear();
    event(k_mouse_event_motion, 10, -2);
    camera_update();
    EXPECT_EQ(r(k_player + 0x240), 0u) << "without a table every hook refuses";
    // The pad transform does not depend on the digests, so key movement has to survive while the
    // hooks are off.
    s_keys[26] = 1;  // W: the pad still works
    EXPECT_EQ(pad().stick[1], 0u);
}

TEST_F(OvqMkbPlugin, WithoutATableOneLineSaysWhyAimingStaysOff) {
    // SetUp has injected a table, so it must go before activate, which is where the message is
    // printed.
    osrv_digests_clear();
    // Both streams are captured and joined, so the test does not depend on which one the message
    // uses. The loop then counts its occurrences, because a repeated line would be as wrong as
    // none.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    activate();
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(state().active, 1u) << "the pad and the mouse policy still work";
    size_t lines = 0;
    for (size_t at = out.find("aiming hooks stay off"); at != std::string::npos;
         at = out.find("aiming hooks stay off", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_NE(out.find("halcyne: mouse-and-keyboard aiming hooks stay off: no digest table ("), std::string::npos)
        << out;
}

TEST_F(OvqMkbPlugin, PitchPreparationRunsInModeSevenAndAnswersTheGameOnce) {
    // Mode 7 makes the camera hook run the game's pitch preparation itself, here the stub that
    // returns 0x55. The hook keeps the result with its camera until the game makes the same call.
    w(k_input + 0x1D4, 7);
    activate_and_capture();
    event(k_mouse_event_motion, 0, -1);
    camera_update();
    EXPECT_EQ(state().prepared_camera, k_camera);
    EXPECT_EQ(state().prepared_result, 0x55u);
    cpu.gpr[4] = k_player;
    cpu.gpr[5] = k_input;
    cpu.gpr[6] = k_camera + 0x3FC;
    cpu.gpr[31] = 0x8008F9C8u;
    // Cleared so that 0x55 can only come from the hook. The return value 1 means the call was
    // answered and the body is skipped; the second entry returns 0 because the stored answer has
    // been used up.
    cpu.gpr[2] = 0;
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0x8008AD04u), 1) << "the game's call is answered";
    EXPECT_EQ(cpu.gpr[2], 0x55u);
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0x8008AD04u), 0) << "only once";
}

TEST_F(OvqMkbPlugin, AMountedGunTurnsWithinItsArc) {
    // mounted_gun has to follow several links: index 7 in the input block leads through the table
    // at 0x800AA1A0 to the gun, gun to holder to model gives the model word 0x5157, and gun to
    // rest to record gives the rest yaw.
    const u32 gun = 0x800B5000u, holder = 0x800B6000u, model = 0x800B7000u, rest = 0x800B8000u, record = 0x800B9000u;
    w(k_input, 0x4000);
    w(k_player + 0x380, 0x80088B7Cu);
    w(k_input + 0x1BC, 7);
    w(0x800AA1A0u + 4 * 7, gun);
    w(gun + 8, 6002);
    w(gun + 0x380, 0x8006806Cu);
    w(gun + 0x70, 1);
    w(gun + 0x114, holder);
    w(holder + 8, model);
    w(model, 0x5157u);
    w(gun + 0x1C, rest);
    w(rest + 4, record);
    // The half is the upper part of a 16.16 angle: 0x10 x 65536 = 0x100000.
    psx_write_half(record + 0x1A, 0x10);  // rest yaw 0x100000
    psx_write_half(gun + 0x226, 20);
    psx_write_half(model + 0xDC, 5);
    psx_write_half(k_player + 0x21E, 3);
    psx_write_half(k_camera + 0x422, 100);
    w(k_camera + 0x418, 1000);
    activate_and_capture();
    ASSERT_EQ(mounted_gun(k_input), gun);

    event(k_mouse_event_motion, 2000, 0);  // 1000 x 65536 units at gain 0.5: past the 660 limit
    camera_update();
    // The limit counts from the rest yaw, not from zero. The motion asks for 1000 units, 660 are
    // allowed, and gun, player and input block must all end on the same angle.
    const i32 stop = 0x100000 + 660 * 65536;
    EXPECT_EQ(static_cast<i32>(r(gun + 0x240)), stop);
    EXPECT_EQ(static_cast<i32>(r(k_player + 0x240)), stop);
    EXPECT_EQ(static_cast<i32>(r(k_input + 0x190)), stop);
    // 22 equals 20 + 5 - 3 from the halves written to the gun, the model and the player. The same
    // term is added to the 1000 already in the camera word at 0x418.
    EXPECT_EQ(r(k_camera + 0x424), 22u * 65536) << "the gun's height term";
    EXPECT_EQ(r(k_camera + 0x418), 1000u + 22 * 65536);

    // The free-swivel model turns without a limit.
    std::vector<OsrvDigestRow> rows;
    // The existing rows are copied into the new table first, since without them the guarded ranges
    // would have no digests and the hooks would refuse. The extra row has no range; its digest
    // field carries the model word 0x5157.
    for (int i = 0; i < k_code_range_count; ++i) rows.push_back(*osrv_digests_find(k_code_ranges[i].name));
    rows.push_back({k_free_swivel_row, 0, 0, 0x5157u});
    osrv_digests_set(rows);
    event(k_mouse_event_motion, 2000, 0);
    camera_update();
    // Starts from the earlier stop and adds the full 1000 units, so the total of 1660 is well past
    // the limit that held before.
    EXPECT_EQ(static_cast<i32>(r(gun + 0x240)), stop + 1000 * 65536);

    // Another code byte in the gun's own update: not on a gun any more.
    psx_write_byte(0x80068100u, psx_read_byte(0x80068100u) ^ 1);
    EXPECT_EQ(mounted_gun(k_input), 0u);
}

TEST_F(OvqMkbPlugin, PreciseViewWritesNineHalvesAndThreeWords) {
    activate_and_capture();
    // Both angles must be non-zero, or a matrix with yaw and pitch mixed up could still pass.
    event(k_mouse_event_motion, 300, -40);
    camera_update();
    cpu.gpr[4] = k_camera + 0x4E0;
    cpu.gpr[5] = k_camera;
    cpu.gpr[31] = 0x8004C5B8u;
    ASSERT_EQ(psx_mod_function_entry(&cpu, 0x8004C2BCu), 1) << "the game's view function is skipped";
    const i32 position[3] = {1 << 20, -(1 << 18), 3 << 20};
    i16 m[9];
    i32 t[3];
    // The expected values come from the plugin's own matrix function. This test therefore covers
    // which angles and position go in and where the results land, not the mathematics.
    osrv_mkb_view_matrix(static_cast<i32>(r(k_player + 0x23C)), static_cast<i32>(r(k_player + 0x240)), position, m,
                         t);
    // Nine halves fill 18 bytes from 0x4FC, up to 0x50D. The three words start at 0x510, the next
    // address aligned for a word.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rh(k_camera + 0x4FC + 2 * i), m[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<i32>(r(k_camera + 0x510 + 4 * i)), t[i]) << i;
    EXPECT_EQ(cpu.gpr[2], static_cast<u32>(t[2]));
    w(k_camera + 0x498, 0x800);
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0x8004C2BCu), 0) << "a camera flag hands the view back";
}

TEST_F(OvqMkbPlugin, AimingZoomsTheFocalStoreInThreeSteps) {
    activate_and_capture();
    std::vector<u32> focal;
    // The zoom moves one step per hooked store. The gains of 26 and 74 out of 100 match the eased
    // curve 3t^2 - 2t^3 at t = 1/3 and 2/3. The fourth held store stays at 500, and the release
    // steps back to 474.
    for (int held : {1, 1, 1, 1, 0}) {
        state().zoom_held = held;
        cpu.gpr[16] = k_input;
        cpu.gpr[17] = k_player;
        // Has to be set again on each pass, because the hook replaces $v0 with the zoomed value.
        cpu.gpr[2] = 400;
        psx_mod_instruction(&cpu, 0x8008A0E8u, 0xAE0200ACu);
        focal.push_back(cpu.gpr[2]);
    }
    EXPECT_EQ(focal, (std::vector<u32>{426, 474, 500, 500, 474})) << "400 to 500 at the default 1.25";
    // The zoom is still part-way in at this point, so an unchanged 400 shows that the weapon id
    // alone turns the effect off.
    psx_write_byte(k_input + 0x5D, 2);  // a weapon that does not zoom
    cpu.gpr[2] = 400;
    psx_mod_instruction(&cpu, 0x8008A0E8u, 0xAE0200ACu);
    EXPECT_EQ(cpu.gpr[2], 400u);
}

TEST_F(OvqMkbPlugin, TheReticleTightensOnlyFromTheLooseShape) {
    activate_and_capture();
    state().zoom_held = 1;
    state().zoom_amount = 1;
    const u32 sp = 0x801FF000u, base = 0x80140030u;
    cpu.gpr[29] = sp;
    cpu.gpr[6] = k_input;
    cpu.gpr[16] = k_player;
    // The hooked instruction tests bit 0x20 of $v0. Starting from 0 shows that the hook sets the
    // bit ahead of that test.
    cpu.gpr[2] = 0;
    psx_mod_instruction(&cpu, 0x8008C1B4u, 0x30420020u);
    EXPECT_EQ(cpu.gpr[2], 0x20u) << "the reticle is drawn while aiming";
    ASSERT_EQ(state().reticle_stack, sp);

    const i16 loose[8][2] = {{0, -12}, {0, -5}, {0, 12}, {0, 5}, {-18, 0}, {-8, 0}, {18, 0}, {8, 0}};
    const i16 tight[8][2] = {{0, -8}, {0, -3}, {0, 8}, {0, 3}, {-12, 0}, {-5, 0}, {12, 0}, {5, 0}};
    // Vertices come in pairs, the two ends of one line: pairs are 16 bytes apart and the ends 4.
    // Vertex 5 is at base - 40 + 32 + 4 = base - 4.
    const auto vertex = [&](int k) { return base - 40 + 16 * (k / 2) + 4 * (k % 2); };
    // Draws the loose shape round (100, 50) and moves the vertex with the given index one pixel
    // right. Passing -1 matches no vertex and gives the exact shape.
    const auto draw_loose = [&](int off_by_one) {
        for (int k = 0; k < 8; ++k) {
            psx_write_half(vertex(k), static_cast<u16>(100 + loose[k][0] + (k == off_by_one)));
            psx_write_half(vertex(k) + 2, static_cast<u16>(50 + loose[k][1]));
        }
    };
    cpu.gpr[22] = base;
    cpu.gpr[19] = 100;
    cpu.gpr[20] = 50;
    draw_loose(5);
    psx_mod_instruction(&cpu, 0x8008C5D4u, 0x8FC20004u);
    EXPECT_EQ(rh(vertex(5)), 100 - 8 + 1) << "one vertex off the loose shape: left alone";
    EXPECT_EQ(rh(vertex(0)), 100);
    draw_loose(-1);
    psx_mod_instruction(&cpu, 0x8008C5D4u, 0x8FC20004u);
    i16 cx = 0, cy = 0;
    // The tight shape is placed round the centre of the display, not round the game's (100, 50).
    // Vertex 5 therefore goes from x = 92 to cx - 5.
    osrv_mkb_screen_centre(psx_mod_display_width(), psx_mod_display_height(), &cx, &cy);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(rh(vertex(k)), cx + tight[k][0]) << k;
        EXPECT_EQ(rh(vertex(k) + 2), cy + tight[k][1]) << k;
    }
    EXPECT_EQ(state().reticle_stack, 0u);
}

TEST_F(OvqMkbPlugin, ThePadFromBindings) {
    activate_and_capture();
    s_keys[26] = 1;     // W
    s_keys[7] = 1;      // D
    s_buttons = 1 | 4;  // left and right buttons: fire and aim
    PSXModPadOutput out = pad();
    EXPECT_EQ(out.buttons & 0x4000u, 0u) << "fire presses Cross";
    EXPECT_EQ(out.buttons & 0x200u, 0x200u) << "R2 stays released with a weapon that is not scoped";
    EXPECT_EQ(state().zoom_held, 1);
    EXPECT_EQ(out.stick[1], 0u) << "forward";
    EXPECT_EQ(out.stick[0], 128u) << "the turning stick is the mouse's";
    EXPECT_EQ(out.stick[2], 128u) << "strafe goes through the mouse sample";
    // D gives full right, 255. It is kept in the state and handed out as right_x by mouse_sample,
    // while the pad's own axis stays centred.
    EXPECT_EQ(state().mouse_strafe, 255);
    PSXModMouseSample sample{sizeof(PSXModMouseSample), 0, 128, 128};
    mouse_sample(0, &sample);
    EXPECT_EQ(sample.active, 1u);
    EXPECT_EQ(sample.right_x, 255u);

    // W and D are still held from the first half, so the centred sticks below show that menu mode
    // ignores them for movement. 0x50 is the Up and Down bits together, both still set and so
    // released.
    w(0x800A70F0u, 1);  // paused: menu mode
    s_keys[82] = 1;     // Up
    s_keys[81] = 1;     // Down
    s_keys[19] = 1;     // P
    out = pad();
    EXPECT_EQ(out.buttons & 0x50u, 0x50u) << "up with down presses neither";
    EXPECT_EQ(out.buttons & 0x8u, 0u) << "pause presses Start";
    EXPECT_EQ(out.stick[0], 128u);
    EXPECT_EQ(out.stick[1], 128u) << "menu movement holds the sticks";
    EXPECT_EQ(state().zoom_amount, 0);
}

TEST_F(OvqMkbPlugin, WheelStepsAndWeaponCycling) {
    activate_and_capture();
    event(k_mouse_event_wheel, 0, 0.4);
    EXPECT_EQ(state().wheel_steps, 0);
    // 0.4 + 0.7 = 1.1: one whole step is taken and 0.1 waits for the next event, so slow scrolling
    // is not lost.
    event(k_mouse_event_wheel, 0, 0.7);
    EXPECT_EQ(state().wheel_steps, -1) << "wheel up: towards the previous weapon";
    EXPECT_NEAR(state().wheel_remainder, 0.1, 1e-9);
    // Pending steps are held to 16 either way. The 1e300 below matters because such a value does
    // not fit an integer, and converting it without a bound would be undefined.
    event(k_mouse_event_wheel, 0, -1000);
    EXPECT_EQ(state().wheel_steps, 16);
    event(k_mouse_event_wheel, 0, 1e300);
    EXPECT_EQ(state().wheel_steps, -16);
    // Wheel up already steps to the previous weapon. With the same direction bound to the next one
    // too, each step counts +1 and -1.
    state().bindings[k_mkb_next_weapon] = {{{k_osrv_mkb_bind_wheel, 1}}, 1};
    state().wheel_steps = 0;
    event(k_mouse_event_wheel, 0, 3);
    EXPECT_EQ(state().wheel_steps, 0) << "the same wheel direction on both actions cancels";

    // More than eight slots: the pending steps go.
    state().wheel_steps = 2;
    w(0x800AB5B4u, 9);
    cpu.gpr[4] = k_player;
    cpu.gpr[31] = k_actor_return;
    psx_mod_function_entry(&cpu, 0x800892C8u);
    EXPECT_EQ(state().wheel_steps, 0);

    event(k_mouse_event_hold_released);
    EXPECT_EQ(state().mouse_captured, 0);
    event(k_mouse_event_wheel, 0, 5);
    EXPECT_EQ(state().wheel_steps, 0) << "the wheel is ignored while not captured";
}

// A step of the wheel runs the game's weapon select for the next selectable slot. Aiming down the
// scoped weapon's sights, the swap to a zoom-capable one starts it fully zoomed; a slot table the
// plugin cannot read drops the steps and selects nothing.
TEST_F(OvqMkbPlugin, AWheelStepSelectsTheNextSlotAndKeepsTheAimThroughAScopedSwap) {
    using namespace interp_test;
    constexpr u32 k_select = 0x800891ACu;
    const auto sb = [](u32 rt, i32 off, u32 base) { return i_type(0x28, rt, base, static_cast<u32>(off)); };
    const auto lbu = [](u32 rt, i32 off, u32 base) { return i_type(0x24, rt, base, static_cast<u32>(off)); };
    // The game's select: takes its own pick (slot 0) in $s0 at the hooked move, then stores the
    // slot and its weapon id in the input block.
    const u32 code[] = {addu(17, 5, 0), addu(18, 4, 0), addiu(v0, zero, 0), nop,  nop,  nop, nop, nop, nop,
                        0x00408021u,    sb(16, 0x5C, 17),  lui(8, 0x800B), addiu(8, 8, -0x452C),
                        addu(8, 8, 16), lbu(9, 0, 8),   nop,               sb(9, 0x5D, 17), jr(ra), nop};
    // The tenth word lands on 0x800891AC + 0x24 = 0x800891D0, the hooked move. After it the stub
    // stores $s0 as the slot and looks up the weapon id at 0x800ABAD4 + slot, so the hook's choice
    // decides both.
    for (u32 i = 0; i < std::size(code); ++i) w(k_select + 4 * i, code[i]);
    ASSERT_EQ(r(0x800891D0u), 0x00408021u) << "the hooked move";
    // The stub has replaced code since SetUp took its digests, so they are taken again before the
    // plugin checks them.
    inject_digests();
    activate_and_capture();
    // Puts back everything a select changes. It runs before each case, so that no result depends
    // on the one before it.
    const auto world = [] {
        w(0x800AB5B4u, 2);
        psx_write_byte(0x800ABAD4u, 5);  // slot 0: the scoped weapon
        psx_write_byte(0x800ABAD5u, 0);  // slot 1: a zoom-capable one
        psx_write_byte(k_input + 0x5C, 0);
        psx_write_byte(k_input + 0x5D, 5);
        psx_write_half(k_input + 0x5E, 10);
        psx_write_half(k_input + 0x60, 10);
        for (u32 i = 0; i < 3; ++i) {
            w(k_player + 0x220 + 4 * i, 100 + i);
            w(k_player + 0x204 + 4 * i, 7);
            w(k_player + 0x494 + 4 * i, 0);
        }
    };
    const auto weapon_function = [this] {
        cpu.gpr[4] = k_player;
        cpu.gpr[31] = k_actor_return;
        psx_mod_function_entry(&cpu, 0x800892C8u);
    };
    world();
    state().zoom_held = 1;
    state().wheel_steps = 1;
    weapon_function();
    // The stub's own pick is slot 0. One wheel step from slot 0 must give slot 1, whose weapon id
    // 0 is then stored.
    EXPECT_EQ(psx_read_byte(k_input + 0x5C), 1u) << "the plugin's slot, not the game's own pick";
    EXPECT_EQ(psx_read_byte(k_input + 0x5D), 0u);
    EXPECT_EQ(state().wheel_steps, 0);
    EXPECT_EQ(state().selecting_slot, -1);
    EXPECT_EQ(state().zoom_amount, 1.0) << "the new weapon starts fully zoomed";
    for (u32 i = 0; i < 3; ++i) {
        // The three words at 0x220 are carried over to 0x494 and those at 0x204 are cleared; the
        // start values 100 to 102 and 7 make both visible.
        EXPECT_EQ(r(k_player + 0x494 + 4 * i), 100 + i) << i;
        EXPECT_EQ(r(k_player + 0x204 + 4 * i), 0u) << i;
    }
    EXPECT_EQ(counter("osrv.mkb.weapon.select"), 1u);
    EXPECT_EQ(counter("osrv.mkb.weapon.move.hold"), 1u);
    EXPECT_EQ(counter("osrv.mkb.weapon.zoom.hold"), 1u);

    struct Case {
        const char* what;
        u32 address, value;
    } cases[] = {
        {"no slots", 0x800AB5B4u, 0},
        {"a current slot past the count", k_input + 0x5C, 2},
        {"a weapon id above 17", 0x800ABAD5u, 18},
    };
    for (const Case& c : cases) {
        world();
        // The slot count is a word, the other two are bytes. A word write would be misaligned at
        // 0x800ABAD5, and at the current slot it would also wipe the weapon id next to it.
        c.address == 0x800AB5B4u ? w(c.address, c.value) : psx_write_byte(c.address, c.value);
        state().wheel_steps = 2;
        weapon_function();
        EXPECT_EQ(state().wheel_steps, 0) << c.what;
        // The counter runs on from the successful select above, so 1 means that no case added to
        // it.
        EXPECT_EQ(counter("osrv.mkb.weapon.select"), 1u) << c.what << ": nothing selected";
        EXPECT_EQ(psx_read_byte(k_input + 0x5D), 5u) << c.what;
    }
}

TEST_F(OvqMkbPlugin, OptionsChangeTheGainsAndBindingsLive) {
    activate_and_capture();
    ASSERT_EQ(psx_mod_set_option_live(k_osrv_mkb_package, k_osrv_mkb_feature, "look_sensitivity", "10"), 1);
    // The gain is a tenth of the option: 5 gave 0.5 and 10 gives 1.0. The change must show at
    // once, without another activation.
    EXPECT_EQ(state().mouse_gain, 1.0);
    ASSERT_EQ(psx_mod_set_option_live(k_osrv_mkb_package, k_osrv_mkb_feature, "bind_fire", "key:9"), 1);
    EXPECT_EQ(state().bindings[k_mkb_fire].entry[0].code, 9);
    EXPECT_EQ(psx_mod_set_option_live(k_osrv_mkb_package, k_osrv_mkb_feature, "other", "1"), 0);
}

TEST_F(OvqMkbPlugin, AHeadsetOrALoadStandsThePluginAside) {
    activate_and_capture();
    psx_openxr_test_set_session_active(1);
    event(k_mouse_event_motion, 10, 0);
    camera_update();
    EXPECT_EQ(r(k_player + 0x240), 0u);
    EXPECT_EQ(owned_player_input(), 0u);
    psx_openxr_test_set_session_active(0);
    // Set by hand so that the reset done by restored has something to clear.
    state().zoom_amount = 0.5;
    // A load asks the host for nothing: its mouse policy stays as the activation left it.
    static int s_host_calls = 0;
    static const HostCalls k_counted = {
        [](u32, u32) { return ++s_host_calls; },
        [](u32, const PSXModPadTransform*) { return ++s_host_calls; },
        [](const PSXModMousePolicy*) { return ++s_host_calls; },
        [](u32) { return ++s_host_calls; },
        [](int, const PsxKeybindRecord*) { return ++s_host_calls; },
    };
    set_host_calls_for_tests(&k_counted);
    psx_local_mouse_clear();
    restored();
    EXPECT_EQ(state().zoom_amount, 0);
    EXPECT_EQ(state().mouse_captured, 0);
    EXPECT_EQ(s_host_calls, 0);
    EXPECT_EQ(psx_local_mouse_installed(), 0);
}

// Each host call of activation refused in turn: the plugin stays inactive with everything reset.
int refuse_mode(u32, u32) { return 0; }
int refuse_pad(u32, const PSXModPadTransform*) { return 0; }
int refuse_policy(const PSXModMousePolicy*) { return 0; }
int refuse_capture(u32) { return 0; }
int refuse_profile(int, const PsxKeybindRecord*) { return 0; }

TEST_F(OvqMkbPlugin, ActivationFailureAtEachStepLeavesEverythingReset) {
    struct Case {
        const char* what;
        // Filled by position: controller mode, pad transform, mouse policy, persistent capture,
        // session player. Each case replaces one of the five, so a new member means changing every
        // row.
        HostCalls calls;
    } cases[] = {
        {"the key profile", {k_host_calls.controller_mode, k_host_calls.pad_transform, k_host_calls.mouse_policy,
                             k_host_calls.persistent_capture, refuse_profile}},
        {"the controller mode", {refuse_mode, k_host_calls.pad_transform, k_host_calls.mouse_policy,
                                 k_host_calls.persistent_capture, k_host_calls.session_player}},
        {"the pad transform", {k_host_calls.controller_mode, refuse_pad, k_host_calls.mouse_policy,
                               k_host_calls.persistent_capture, k_host_calls.session_player}},
        {"the mouse policy", {k_host_calls.controller_mode, k_host_calls.pad_transform, refuse_policy,
                              k_host_calls.persistent_capture, k_host_calls.session_player}},
        {"the capture across pauses", {k_host_calls.controller_mode, k_host_calls.pad_transform,
                                       k_host_calls.mouse_policy, refuse_capture, k_host_calls.session_player}},
    };
    for (const Case& c : cases) {
        psx_local_mouse_clear();  // as at the start of a session
        state() = State{};
        // Leftovers that a failed activation has to clear; with a fresh state the checks would
        // pass without any reset.
        state().wheel_steps = 3;
        state().zoom_amount = 0.5;
        set_host_calls_for_tests(&c.calls);
        activate();
        EXPECT_EQ(state().active, 0u) << c.what;
        EXPECT_EQ(state().profile_context, -1) << c.what;
        EXPECT_EQ(state().wheel_steps, 0) << c.what;
        EXPECT_EQ(state().zoom_amount, 0) << c.what;
        EXPECT_EQ(mod_pad_transform_initial_type(0), -1) << c.what << ": no pad transform is left";
        // Runs what the next vblank would run. An inactive plugin must not install its key profile
        // late.
        input_context();
        EXPECT_EQ(state().profile_context, -1) << c.what << ": the next vblank installs nothing";
    }
    // Back to the real host calls before cases goes out of scope. The successful activation that
    // follows shows that the failures above came from the refusals and not from the setup.
    set_host_calls_for_tests(nullptr);
    psx_local_mouse_clear();
    state() = State{};
    activate();
    EXPECT_EQ(state().active, 1u);
    EXPECT_EQ(mod_pad_transform_initial_type(0), 1);
    deactivate();
    EXPECT_EQ(state().active, 0u);
    EXPECT_EQ(mod_pad_transform_initial_type(0), -1);
}

}  // namespace
}  // namespace ovq_mkb
