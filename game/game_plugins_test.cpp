// The built-in plugins' registrations through the real plugin host: what each registers, in
// which order and where, the instruction words checked against the assembler's, and the
// instruction hooks run by the interpreter on guest code at their sites.
#include "game/game_plugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/engine_map.h"
#include "game/osrv_achievements.h"
#include "game/ovq_mkb.h"
#include "game/vr_activation.h"
#include "game/vr_diagnostic.h"
#include "game/vr_frustum.h"
#include "game/vr_marker.h"
#include "game/vr_shot.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace {

using HalcyneV4::ModFunctionEntryHook;
using HalcyneV4::ModInstructionHook;
using HalcyneV4::registered_plugins;
using plugin_test::PluginHostScope;

// The word file holds these 28 words first and the 11 VR words straight after, so the VR test
// reads words 28 to 38. A new hook changes its count here, its expected table and the assembled
// file together.
constexpr size_t k_mkb_instruction_hooks = 28;
constexpr size_t k_vr_instruction_hooks = 11;

// The words assembled from the mnemonics in testdata/plugin_words.s, in registration order (the
// section may be padded after them).
std::vector<u32> assembled_words() {
    // A file that cannot be opened gives an empty vector instead of an error; the size checks in
    // the tests then stop them before a word is used.
    std::ifstream in(HALCYNE_PLUGIN_WORDS_FILE, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<u32> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Branch offsets are the game's own: only the opcode and the registers are compared.
bool is_branch(u32 word) {
    // The top six bits of a MIPS instruction are its opcode: 1 covers bltz and bgez, 4 to 7 are
    // beq, bne, blez and bgtz. 0x10400003 >> 26 is 4, a branch. The jumps, opcodes 2 and 3, are
    // left out, so their targets are compared in full.
    const u32 op = word >> 26;
    return op == 1 || (op >= 4 && op <= 7);
}

// Only the registered word is masked, so a branch must be assembled with a zero offset: 0x10400012
// becomes 0x10400000 and has to equal the assembled word exactly. The size check leaves this
// helper before an index can run past the shorter list, but the calling test goes on.
void expect_words(const std::vector<ModInstructionHook>& hooks, const std::vector<u32>& assembled) {
    ASSERT_EQ(hooks.size(), assembled.size());
    for (size_t i = 0; i < hooks.size(); ++i) {
        const u32 mask = is_branch(assembled[i]) ? 0xFFFF0000u : 0xFFFFFFFFu;
        EXPECT_EQ(hooks[i].word & mask, assembled[i]) << "hook " << i << std::hex << " at 0x" << hooks[i].address;
    }
}

// One expected row. In the tables here one of the two callbacks is null, and both are compared, so
// a filter registered as a plain entry hook, or the reverse, fails.
struct FunctionHook {
    u32 address;
    PsxModEntryCallback entry;
    PsxModFilterCallback filter;
};

void expect_function_hooks(const std::vector<ModFunctionEntryHook>& hooks, const std::vector<FunctionHook>& expected) {
    ASSERT_EQ(hooks.size(), expected.size());
    for (size_t i = 0; i < hooks.size(); ++i) {
        EXPECT_EQ(hooks[i].address, expected[i].address) << "hook " << i;
        EXPECT_EQ(hooks[i].entry, expected[i].entry) << "hook " << i;
        EXPECT_EQ(hooks[i].filter, expected[i].filter) << "hook " << i;
    }
}

// The host keeps instruction addresses without the segment bits, unlike those of function hooks,
// so the expected ones are reduced first: 0x800891D0 & 0x1FFFFFFF is 0x000891D0.
void expect_instruction_hooks(const std::vector<ModInstructionHook>& hooks,
                              const std::vector<std::pair<u32, PsxModInstructionCallback>>& expected) {
    ASSERT_EQ(hooks.size(), expected.size());
    for (size_t i = 0; i < hooks.size(); ++i) {
        EXPECT_EQ(hooks[i].address, expected[i].first & 0x1FFFFFFFu) << "hook " << i;
        EXPECT_EQ(hooks[i].instruction, expected[i].second) << "hook " << i;
    }
}

// No scope is opened here: this looks at the registry the static constructors filled before main,
// so it fails if the linker left one of the plugins out. Other ids may be present and the order is
// free.
TEST(GamePlugins, TheProgramRegistersAllThree) {
    const std::vector<std::string> ids = HalcyneV4::mod_registered_plugin_ids();
    for (const char* id : {"osrv.achievements", "osrv.input.mouse-keyboard", "osrv.vr.diagnostic"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(GamePlugins, MouseKeyboardHooksInOrder) {
    PluginHostScope scope;
    register_osrv_mkb();
    using namespace ovq_mkb;
    const HalcyneV4::RegisteredPlugin& p = registered_plugins().at(k_plugin_id);
    EXPECT_EQ(p.activation, &activate);
    EXPECT_EQ(p.session_reset, &deactivate);
    EXPECT_EQ(p.savestate, &restored);
    EXPECT_EQ(p.vblank, &input_context);
    expect_function_hooks(p.function_entry_hooks, {{0x8004C2BCu, nullptr, precise_view},
                                                   {0x8004A744u, direct_camera, nullptr},
                                                   {0x800892C8u, weapon_update, nullptr},
                                                   {0x8008AD04u, nullptr, prepared_pitch}});
    expect_instruction_hooks(
        p.instruction_hooks,
        {{0x800891D0u, selected_weapon},  {0x800894FCu, sniper_controls}, {0x8008A0E8u, firearm_focal},
         {0x8008ABACu, firearm_focal},    {0x8008C5D4u, tighten_reticle}, {0x8008D854u, sniper_controls},
         {0x8008D9D8u, sniper_controls},  {0x8008D9E4u, sniper_controls}, {0x8008DA00u, sniper_controls},
         {0x8008E06Cu, sniper_controls},  {0x8008E204u, center_aim_target}, {0x80076CB8u, precise_shot},
         {0x800481A0u, scoped_origin},    {0x800481A4u, scoped_origin},   {0x800481A8u, scoped_origin},
         {0x8008EB3Cu, sniper_controls},  {0x8008EB50u, sniper_controls}, {0x8008F984u, direct_adjust},
         {0x8008D8C8u, direct_adjust},    {0x8008D8F4u, direct_adjust},   {0x8008D910u, direct_adjust},
         {0x8008E660u, direct_adjust},    {0x8008E7A8u, direct_adjust},   {0x8008E4A0u, direct_adjust},
         {0x8008E4A8u, direct_adjust},    {0x8008E4F4u, direct_adjust},   {0x8008C1B4u, native_reticle},
         {0x8008C1FCu, native_reticle}});
    const std::vector<u32> words = assembled_words();
    ASSERT_GE(words.size(), k_mkb_instruction_hooks);
    expect_words(p.instruction_hooks, {words.begin(), words.begin() + k_mkb_instruction_hooks});
}

TEST(GamePlugins, VrDiagnosticHooksCommandsAndTheViewmodelLine) {
    PluginHostScope scope;
    testing::internal::CaptureStdout();
    psx_register_osrv_vr_diagnostic_plugin();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing said before main";
    testing::internal::CaptureStdout();
    osrv_vr_report_viewmodel_hooks();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "osrv-vr-weapon: viewmodel hooks enter=1 project=1 leave=1\n");
    const HalcyneV4::RegisteredPlugin& p = registered_plugins().at(k_vr_diagnostic_plugin_id);
    EXPECT_EQ(p.activation, &vr_diagnostic_activate);
    EXPECT_EQ(p.vblank, &vr_diagnostic_vblank);
    EXPECT_EQ(p.savestate, &vr_marker_load);
    EXPECT_EQ(p.session_reset, nullptr);

    std::vector<FunctionHook> functions = {
        {0x80017628u, vr_fresh_view_query, nullptr},           {0x8006C61Cu, vr_shot_camera_entry, nullptr},
        {0x8006C8B0u, vr_shot_basis_entry, nullptr},           {0x80076C28u, vr_sp_shot_basis_entry, nullptr},
        {0x80043FB0u, vr_sp_thrown_release_complete, nullptr}, {0x8009A478u, nullptr, vr_native_world_copy_filter},
    };
    // The engine map's rows 0 to 16: 3 and 6 filtered, 16 (confidence 2) hooked as well.
    const u32 map_functions[] = {0x80093830u, 0x80013B40u, 0x80013EB4u, 0x80099960u, 0x8009D828u, 0x80090760u,
                                 0x80091854u, 0x800913A0u, 0x80079AF8u, 0x80076A50u, 0x8008AB84u, 0x80078E08u,
                                 0x80053BB4u, 0x8006D65Cu, 0x80018B48u, 0x8004356Cu, 0x80018BB8u};
    // The index in this list is the engine map's kind, so a row put in the middle would move the
    // two filters. Order counts, as the hooks are compared index by index.
    for (u32 kind = 0; kind < std::size(map_functions); ++kind) {
        if (kind == 3)
            functions.push_back({map_functions[kind], nullptr, vr_head_frustum_filter});
        else if (kind == 6)
            functions.push_back({map_functions[kind], nullptr, vr_sp_weapon_geometry_filter});
        else
            functions.push_back({map_functions[kind], vr_diagnostic_entry, nullptr});
    }
    functions.push_back({0x80054BC4u, vr_mp_frame_entry, nullptr});
    functions.push_back({0x80096EF4u, nullptr, vr_mp_frustum_filter});
    functions.push_back({0x80053CFCu, nullptr, vr_native_submit_tail_filter});
    functions.push_back({0x8006B64Cu, nullptr, vr_flat_hud_filter});
    ASSERT_EQ(functions.size(), 27u);
    expect_function_hooks(p.function_entry_hooks, functions);
    for (u32 kind = 17; kind < 20; ++kind) {
        const u32 address = osrv_vr_engine_map_at(kind)->function;
        for (const ModFunctionEntryHook& h : p.function_entry_hooks)
            EXPECT_NE(h.address, address) << "kind " << kind << " is hooked by instruction only";
    }
    // Rows are numbered from 0, so this pins the end of the map at 20 rows; a row added there
    // fails here and has to be listed above.
    EXPECT_EQ(osrv_vr_engine_map_at(20), nullptr);

    expect_instruction_hooks(p.instruction_hooks,
                             {{0x80084CDCu, vr_marker_origin_event},
                              {0x80084B74u, vr_marker_origin_event},
                              {0x80048AACu, vr_marker_origin_event},
                              {0x80090954u, vr_sp_weapon_project},
                              {0x80090A78u, vr_sp_weapon_projected},
                              {0x8009086Cu, vr_sp_weapon_budget},
                              {0x80096F78u, vr_mp_frustum_result_capture},
                              {0x800892E8u, vr_weapon_fp_enter},
                              {0x800894DCu, vr_weapon_viewmodel_project},
                              {0x80089D30u, vr_weapon_viewmodel_return},
                              {0x80089600u, vr_weapon_hide_arms}});
    const std::vector<u32> words = assembled_words();
    ASSERT_GE(words.size(), k_mkb_instruction_hooks + k_vr_instruction_hooks);
    expect_words(p.instruction_hooks, {words.begin() + k_mkb_instruction_hooks,
                                       words.begin() + k_mkb_instruction_hooks + k_vr_instruction_hooks});

    // The result differs by command: world-capture gives 0 although it fills the reply, an empty
    // weapon.pose gives -1 and the others here give 1. The replies are those of an idle plugin,
    // with its counters at zero.
    char capture[128];
    EXPECT_EQ(psx_mod_run_command("osrv.vr.world-capture", "", capture, sizeof capture), 0);
    EXPECT_STREQ(capture, R"({"enabled":0,"written":0,"draws":0,"faces":0,"draw_limit":3,"face_limit":32})");
    char weapon[64];
    EXPECT_EQ(psx_mod_run_command("osrv.vr.weapon.pose", "", weapon, sizeof weapon), -1);
    EXPECT_EQ(psx_mod_run_command("osrv.vr.weapon.space", "", weapon, sizeof weapon), 1);
    EXPECT_STREQ(weapon, "{\"valid\":false,\"sequence\":0}");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.mp.frustum", "status", capture, sizeof capture), 1);
    EXPECT_STREQ(capture, "capture=0 override=0 count=0");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.shot", "status", capture, sizeof capture), 1);
    EXPECT_STREQ(capture, "{\"capture\":0,\"count\":0,\"overflow\":0}");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.marker", "origins", capture, sizeof capture), 1);
    EXPECT_STREQ(capture, "{\"count\":0,\"overflow\":0}");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.muzzle", "status", capture, sizeof capture), 1);
    EXPECT_STREQ(capture, "{\"enabled\":0,\"requested\":0,\"valid\":0,\"stored_valid\":0,\"sequence\":0,"
                          "\"rejected\":0,\"generation\":0}");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.laser", "level=0", capture, sizeof capture), 1);
    EXPECT_STREQ(capture, "{\"valid\":0,\"root\":0,\"table\":0,\"count\":0}");
    char reply[128];
    EXPECT_EQ(psx_mod_run_command("osrv.vr.hud", "", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "{\"ready\":0,\"replacement\":0,\"captures\":0,\"failures\":0}");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.stereo.pose", "reset", reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "yaw_mdeg=0 pitch_mdeg=0 head_milli=0,0,0");
    EXPECT_EQ(psx_mod_run_command("osrv.vr.weapon.camera-offset", "", reply, sizeof reply), 1);

    // Registering again within the same scope meets addresses that are already taken. The
    // viewmodel counts therefore drop from 1 to 0, and the function hook list stays at 27 instead
    // of growing to 54.
    testing::internal::CaptureStdout();
    psx_register_osrv_vr_diagnostic_plugin();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "registration itself says nothing";
    testing::internal::CaptureStdout();
    osrv_vr_report_viewmodel_hooks();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "osrv-vr-weapon: viewmodel hooks enter=0 project=0 leave=0\n")
        << "the host refuses a second hook at the same address";
    EXPECT_EQ(registered_plugins().at(k_vr_diagnostic_plugin_id).function_entry_hooks.size(), 27u);
}

// The instruction hooks on guest code the interpreter runs: each fires at its site while the
// game's word is there, and stays silent while another word (another overlay) holds the site.
std::map<u32, int> g_fired;

// Fixture with both plugins registered and active on the interpreter's test machine. The real
// instruction callbacks are swapped for one that counts by address, so the tests see which hooks
// fire without running the plugins' own handlers.
class GamePluginsGuest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        interp_test::InterpTest::SetUp();
        scope_ = std::make_unique<PluginHostScope>();
        register_osrv_mkb();
        testing::internal::CaptureStdout();
        psx_register_osrv_vr_diagnostic_plugin();
        testing::internal::GetCapturedStdout();
        for (const char* id : {ovq_mkb::k_plugin_id, k_vr_diagnostic_plugin_id}) {
            // The reference matters: the copy in hooks_ keeps the address and word for the tests,
            // while the assignment changes the registry's own entry. It is done before activation,
            // so the active hooks are the counting ones.
            for (ModInstructionHook& h : registered_plugins().at(id).instruction_hooks) {
                hooks_.push_back(h);
                // Only a lambda without captures converts to the plain callback pointer, hence the
                // global counter instead of a fixture member.
                h.instruction = [](CPUState*, u32 address) { ++g_fired[address & 0x1FFFFFFFu]; };
            }
        }
        PluginHostScope::commit({plugin_test::plan_plugin(ovq_mkb::k_plugin_id),
                                 plugin_test::plan_plugin(k_vr_diagnostic_plugin_id)});
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    }
    void TearDown() override {
        scope_.reset();
        interp_test::InterpTest::TearDown();
    }
    // Runs `word` at `site` and returns to a stop address: through either way of a branch, and
    // back from a call.
    void run_site(u32 site, u32 word) {
        g_fired.clear();
        // Clears guest RAM from 0x40000 up to 0xB0000, a range that holds all the instruction hook
        // sites, so no word left there by the previous run can fire a second hook. The stop
        // address and the data area lie above it.
        std::memset(memory_get_ram_ptr() + 0x40000, 0, 0x70000);
        using namespace interp_test;
        const u32 k_stop = 0x80100000u;
        const u32 k_data_base = 0x80120000u;
        const u32 back = j(k_stop);
        // A jal leaves its return address, site + 8, in ra, so the callee only needs to return.
        // Its address is the low 26 bits shifted left by two, within the 0x80000000 segment.
        if (word >> 26 == 3) put(((word & 0x03FFFFFFu) << 2) | 0x80000000u, {jr(ra), nop});
        // Where a taken branch lands: the signed offset counts words from the delay slot. At
        // 0x80089600 an offset of 5 gives 0x80089618, and 0xFFFE, which is minus 2, gives
        // 0x800895FC.
        if (is_branch(word)) put(site + 4 + (static_cast<u32>(static_cast<i16>(word & 0xFFFF)) << 2), {back, nop});
        // Written last, so the hooked word wins if the landing code overlaps the site. The nop
        // fills the delay slot, and the jump at site + 8 serves both a branch not taken and the
        // return from a call.
        put(site, {word, nop, back, nop});
        dirty_ram_mark_executable_range(0x40000, 0x70000);
        // A load or store based on one of these registers then hits plain RAM near 0x80120000.
        // Register 0 is left out as it is fixed at zero, and ra is set afterwards so that a return
        // ends at the stop address.
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = k_data_base;
        cpu.gpr[31] = k_stop;
        run(site, k_stop);
    }
    std::unique_ptr<PluginHostScope> scope_;
    std::vector<ModInstructionHook> hooks_;
};

TEST_F(GamePluginsGuest, InstructionHooksFollowTheWordAtTheirSite) {
    ASSERT_EQ(hooks_.size(), k_mkb_instruction_hooks + k_vr_instruction_hooks);
    for (const ModInstructionHook& h : hooks_) {
        const u32 site = 0x80000000u | h.address;
        run_site(site, h.word);
        // Comparing the whole map also catches another hook that fires, or the same one firing
        // twice.
        EXPECT_EQ(g_fired, (std::map<u32, int>{{h.address, 1}})) << std::hex << "0x" << site;
        // The same site with a word that only clears register 25: the run goes straight on to the
        // jump back, and the silence comes from the word check alone.
        run_site(site, interp_test::addu(25, interp_test::zero, interp_test::zero));
        EXPECT_TRUE(g_fired.empty()) << std::hex << "another word at 0x" << site;
    }
}

// The queries cover both plugins at once. 0x800892E8 carries an instruction hook yet answers 0, so
// instruction hooks do not count as function entry hooks.
TEST_F(GamePluginsGuest, ActiveFunctionHooksOfTheEngineMap) {
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x80018BB8u), 1) << "kind 16, confidence 2";
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x80099960u), 1) << "kind 3, a filter";
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x800892E8u), 0) << "kind 17";
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x8007A554u), 0) << "kind 19";
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x800892C8u), 1) << "kind 18's address is the aiming plugin's";
}

}  // namespace
