/*
 * Drives the plugin interface through its public calls and checks return values, captured output
 * and guest memory. The fixtures supply the host state, and each test commits a small plan of its
 * own where it needs one. Code that depends on a current plugin is run through `call_as` or
 * through activation, since a bare call has no owner. Some state, such as the vblank count,
 * outlives a single test, so the tests compare differences or put settings back.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/texpack/hd_textures.h"

namespace {

using namespace HalcyneV4;
using plugin_test::plan_plugin;
using plugin_test::state;

class PluginApiTest : public plugin_test::PluginHostTest {};

// Lets the command test prove that a refused run does not reach the callback.
int api_calls = 0;
// Returns 7, which differs from the interface's own 0, 1 and -1, so the test can see that the
// callback's result is passed through.
int api_echo(const char* argument, char* reply, u32 capacity) {
    ++api_calls;
    std::snprintf(reply, capacity, "echo:%s", argument);
    return 7;
}
int api_fill(const char*, char* reply, u32 capacity) {
    std::memset(reply, 'z', capacity);  // no terminator of its own
    return 1;
}

TEST_F(PluginApiTest, CommandNamesSlotsAndReplies) {
    // The two sides of the length limit: 63 characters still fit with a terminator, 64 do not.
    const std::string name63(63, 'n'), name64(64, 'n');
    EXPECT_EQ(psx_mod_register_command(name64.c_str(), api_echo), 0);
    EXPECT_EQ(psx_mod_register_command("", api_echo), 0);
    EXPECT_EQ(psx_mod_register_command(nullptr, api_echo), 0);
    EXPECT_EQ(psx_mod_register_command("nocb", nullptr), 0);
    ASSERT_EQ(psx_mod_register_command(name63.c_str(), api_echo), 1);
    // The 63-character name holds one slot and these 15 fill the rest, so the table is full for
    // the next two checks.
    for (int i = 1; i < 16; ++i) ASSERT_EQ(psx_mod_register_command(("cmd" + std::to_string(i)).c_str(), api_echo), 1);
    EXPECT_EQ(psx_mod_register_command("cmd16", api_echo), 0) << "a 17th name";
    // Shows that replacing a callback works on a full table, where a new name has just been
    // refused.
    EXPECT_EQ(psx_mod_register_command("cmd3", api_fill), 1) << "a known name gets the new callback";

    char reply[16];
    api_calls = 0;
    // A null argument must reach the callback as an empty string; formatting a null pointer with
    // %s would be undefined.
    EXPECT_EQ(psx_mod_run_command(name63.c_str(), nullptr, reply, sizeof reply), 7);
    EXPECT_STREQ(reply, "echo:");
    EXPECT_EQ(psx_mod_run_command(name63.c_str(), "ab", reply, sizeof reply), 7);
    EXPECT_STREQ(reply, "echo:ab");
    EXPECT_EQ(psx_mod_run_command(name63.c_str(), "ab", reply, 0), -1);
    EXPECT_EQ(psx_mod_run_command(name63.c_str(), "ab", nullptr, 16), -1);
    EXPECT_EQ(api_calls, 2) << "no call without a reply buffer";
    // Old text makes the next check meaningful: the reply has to be emptied even though no command
    // was found.
    std::strcpy(reply, "old");
    EXPECT_EQ(psx_mod_run_command("cmd16", "", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(psx_mod_run_command(nullptr, "", reply, sizeof reply), -1);

    EXPECT_EQ(psx_mod_run_command("cmd3", "", reply, sizeof reply), 1);
    // api_fill writes all 16 bytes, and the last is then replaced by the terminator, leaving 15.
    EXPECT_EQ(std::strlen(reply), sizeof reply - 1) << "a full reply is still terminated";
}

TEST_F(PluginApiTest, CountersShareNamesAndOverflow) {
    // Equal texts behind different pointers are one counter.
    static const char first[] = "api.hits";
    // Both arrays are static because the counter table keeps the pointer it is given instead of
    // copying the text.
    static char second[] = "api.hits";
    mod_runtime_on_vblank();
    mod_runtime_on_vblank();  // counted without any plan
    psx_mod_counter_add(first, 2);
    mod_runtime_on_vblank();
    psx_mod_counter_add(second, 3);
    // Unnamed adds are ignored. Had they counted, the 100s would show up in the total of 5 or in
    // the overflow.
    psx_mod_counter_add("", 100);
    psx_mod_counter_add(nullptr, 100);

    const char* names[2] = {};
    u64 counts[2] = {}, frames[2] = {}, overflow = 99;
    ASSERT_EQ(psx_mod_counters_snapshot(names, counts, frames, 2, &overflow), 1);
    EXPECT_STREQ(names[0], "api.hits");
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(overflow, 0u);
    // Kept for relative checks, because the vblank count is not reset between tests and its
    // absolute value depends on what ran before.
    const u64 frame_of_second = frames[0];

    // Static so that the names outlive the test, since the counter slots point into them. Clearing
    // first allows the test to be repeated in one process.
    static std::vector<std::string> more;
    more.clear();
    // Without the reservation a growing vector would move its strings, and pointers into short
    // strings could dangle.
    more.reserve(128);
    // 127 new names plus "api.hits" fill the 128 slots.
    for (int i = 1; i < 128; ++i) more.push_back("api.c" + std::to_string(i));
    for (const std::string& n : more) psx_mod_counter_add(n.c_str(), 1);
    // These two find no slot, so 40 + 2 = 42 goes to the overflow, while "api.c5" already has a
    // slot and rises to 2.
    psx_mod_counter_add("api.129th", 40);
    psx_mod_counter_add("api.130th", 2);
    psx_mod_counter_add("api.c5", 1);
    EXPECT_EQ(psx_mod_counters_snapshot(names, counts, frames, 2, &overflow), 128) << "all slots, past the capacity";
    EXPECT_EQ(overflow, 42u);
    std::vector<const char*> all(128);
    std::vector<u64> all_counts(128), all_frames(128);
    ASSERT_EQ(psx_mod_counters_snapshot(all.data(), all_counts.data(), all_frames.data(), 128, nullptr), 128);
    // Slots are given out in order of first use: "api.hits" has index 0, so "api.c5" has index 5.
    EXPECT_STREQ(all[5], "api.c5");
    EXPECT_EQ(all_counts[5], 2u);
    // Adding to other counters must not touch the stamp of this one.
    EXPECT_EQ(frame_of_second, all_frames[0]);
    mod_runtime_on_vblank();
    psx_mod_counter_add(first, 1);
    ASSERT_EQ(psx_mod_counters_snapshot(all.data(), all_counts.data(), all_frames.data(), 128, nullptr), 128);
    EXPECT_EQ(all_frames[0], frame_of_second + 1) << "the last update's vblank";
}

std::vector<std::string> g_api_vblanks;
// Records the current plugin's id rather than a fixed text, so the test also sees under which
// owner each call was made.
void api_vblank_a() { g_api_vblanks.push_back(state().current_plugin ? state().current_plugin->id : "?"); }

TEST_F(PluginApiTest, VblankRunsEveryPlanPluginOffline) {
    g_api_vblanks.clear();
    ASSERT_EQ(psx_mod_register_vblank_plugin("api-v2", api_vblank_a), 1);
    ASSERT_EQ(psx_mod_register_vblank_plugin("api-v1", api_vblank_a), 1);
    mod_runtime_on_vblank();
    EXPECT_TRUE(g_api_vblanks.empty()) << "no plan";
    // "api-none" has no vblank callback and must simply be passed over. With "api-v2" ahead of
    // "api-v1", a walk sorted by id would give a different result.
    plugin_test::PluginHostScope::commit({plan_plugin("api-v2"), plan_plugin("api-none"), plan_plugin("api-v1")});
    mod_runtime_on_vblank();
    EXPECT_EQ(g_api_vblanks, (std::vector<std::string>{"api-v2", "api-v1"})) << "plan order";
    // The call context has to be put back once the fan-out is over.
    EXPECT_EQ(state().current_plugin, nullptr);
    state().netplay_plan_active = true;
    mod_runtime_on_vblank();
    // The size is still 2 from the offline vblank, so nothing was added.
    EXPECT_EQ(g_api_vblanks.size(), 2u) << "not under a netplay plan";
}

// A plugin switches game.toml's draw-distance clamp and opens the mod gate of its guest cycle
// scale through the plugin interface alone.
TEST_F(PluginApiTest, AnActivationSwitchesTheClampAndTheCycleScaleGate) {
    const PsxDrawDistanceClampSite site{0x80012000u, 0x00000000u, 2, 100};
    ASSERT_EQ(psx_draw_distance_set_clamp_sites(&site, 1), 1);
    psx_guest_cycle_scale_set(4);
    psx_guest_cycle_scale_set_gated(1);
    ASSERT_EQ(psx_mod_guest_cycle_scale(), 1u) << "the gate starts closed";
    // Static, so the captureless lambda below can write to them. They are set again on each run
    // because a static initializer takes effect once.
    static int clamp_answer = -1;
    static u32 gate_answer = 0;
    clamp_answer = -1;
    gate_answer = 0;
    ASSERT_EQ(psx_mod_register_activation_plugin("api-speed", [] {
                  clamp_answer = psx_mod_set_draw_distance_clamp(1);
                  gate_answer = psx_mod_set_guest_cycle_scale_gate(true);
              }),
              1);
    plugin_test::PluginHostScope::commit({plan_plugin("api-speed")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(clamp_answer, 1) << "a site exists";
    EXPECT_EQ(psx_mod_draw_distance_clamp_enabled(), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1u);
    // With a scale of 4 this is 0x10000 / 4. The second call changes nothing and returns the plain
    // scale 4 instead.
    EXPECT_EQ(gate_answer, 0x4000u) << "the scale changed: its new reciprocal";
    EXPECT_EQ(psx_mod_guest_cycle_scale(), 4u);
    EXPECT_EQ(psx_mod_set_guest_cycle_scale_gate(true), 4u) << "unchanged: the scale in force";
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(0), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0u);
    // Scale, gate and clamp sites are process-wide, so they are put back for the tests that
    // follow.
    psx_mod_set_guest_cycle_scale_gate(false);
    psx_guest_cycle_scale_set_gated(0);
    psx_guest_cycle_scale_set(1);
    psx_draw_distance_set_clamp_sites(nullptr, 0);
}

// Writes and returns nonzero values, so a call that should have been refused would be visible in
// both.
int api_provider(int* request) {
    *request = 3;
    return 1;
}

TEST_F(PluginApiTest, DiscRequestNeedsAProviderAndAStartedGame) {
    EXPECT_EQ(mod_runtime_disc_request(nullptr), 0);
    int request = 9;
    // With no provider the output is still overwritten, 9 becoming 0.
    EXPECT_EQ(mod_runtime_disc_request(&request), 0);
    EXPECT_EQ(request, 0);
    plugin_test::PluginHostScope::commit({plan_plugin("api-disc")});
    // The slot is filled directly, because the public setter refuses a provider outside
    // activation.
    plugin_host::disc_request_provider() = {api_provider, &state().committed_plan.plugins[0]};
    request = 9;
    // The game's own code has not started here.
    EXPECT_EQ(mod_runtime_disc_request(&request), 0);
    EXPECT_EQ(request, 0);
    mod_runtime_activate_plugins();
    EXPECT_EQ(plugin_host::disc_request_provider().callback, nullptr) << "dropped at activation";
}

TEST_F(PluginApiTest, HdTextureCallsReachTheTextureSession) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("plugin_hd");
    // A plain file placed where the first pack path needs a folder, which makes creating the
    // folder fail.
    std::ofstream(dir / "file") << "x";
    plugin_test::PluginHostScope::commit({plan_plugin("api-tex")});
    ModResolution::Resource pack;
    pack.package = "api-tex-package";
    pack.feature = "main";
    pack.id = "pack";
    pack.path = dir / "file" / "hd";  // below a file: no folder can be made there
    state().committed_plan.resources = {pack};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_mod_set_hd_texture_pack("pack", 1, 0), 0) << "no plugin is current";
    // Runs the call as the plan's plugin. The starting value -1 would reveal that the lambda did
    // not run, as the call itself returns 0 or 1.
    const auto as_plugin = [&](int replacements, int dump) {
        int configured = -1;
        plugin_host::call_as(&state().committed_plan.plugins[0], nullptr,
                             [&] { configured = psx_mod_set_hd_texture_pack("pack", replacements, dump); });
        return configured;
    };
    EXPECT_EQ(as_plugin(1, 0), 0);
    // The failed configuration left no session behind, so reload and dump switching must fail as
    // well.
    EXPECT_EQ(psx_mod_reload_hd_texture_pack(), 0);
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 0) << "no pack is active";
    // The same resource now points to a place where the folder can be created, so the remaining
    // calls succeed.
    state().committed_plan.resources[0].path = dir / "pack";
    EXPECT_EQ(as_plugin(1, 0), 1);
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 1);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    EXPECT_EQ(psx_mod_reload_hd_texture_pack(), 1);
    // Ends the process-wide texture session, so it does not carry over into later tests.
    gpu_hd_textures_shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The three messages match the three failures in turn: no current plugin, a folder that cannot
    // be created, and a reload without a session.
    EXPECT_NE(err.find("halcyne: HD textures require a selected pack folder\n"), std::string::npos) << err;
    EXPECT_NE(err.find("halcyne: HD textures: filesystem error"), std::string::npos) << err;
    EXPECT_NE(err.find("halcyne: HD textures: No texture-pack session is active.\n"), std::string::npos) << err;
    EXPECT_NE(out.find("(replacements on, dumping off)"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pack" / "dumps"));
}

class PluginApiGuestTest : public plugin_test::PluginGuestTest {};

TEST_F(PluginApiGuestTest, HostOutputPluginsCannotWriteUnderANetplayPlan) {
    constexpr u32 k_word = 0x80001000u;
    psx_write_word(k_word, 0x11223344u);
    plugin_test::PluginHostScope::commit({plan_plugin("api-ho", true), plan_plugin("api-plain")});
    const ModResolution::Plugin* ho = &state().committed_plan.plugins[0];
    const ModResolution::Plugin* plain = &state().committed_plan.plugins[1];
    state().netplay_plan_active = true;
    u32 read = 0;
    // `call_as` sets the owner but does not open the host-output scope. The writes are therefore
    // dropped because of the plugin's own flag, and the read goes over the bus as usual.
    plugin_host::call_as(ho, nullptr, [&] {
        psx_mod_write_word(k_word, 1);
        psx_mod_write_half(k_word, 2);
        psx_mod_write_byte(k_word, 3);
        psx_mod_write_code_word(k_word, 4);
        // The half at offset 2 is the upper one: 0x11223344 gives 0x1122.
        read = psx_mod_read_half(k_word + 2);
    });
    EXPECT_EQ(psx_read_word(k_word), 0x11223344u) << "the writes vanish";
    EXPECT_EQ(read, 0x1122u) << "an ordinary read";
    // A plugin without the flag may write. Offset 1 is bits 8 to 15, so 0x33 becomes 0xAB and the
    // other bytes stay.
    plugin_host::call_as(plain, nullptr, [&] { psx_mod_write_byte(k_word + 1, 0xAB); });
    EXPECT_EQ(psx_read_word(k_word), 0x1122AB44u);
    state().netplay_plan_active = false;
    plugin_host::call_as(ho, nullptr, [&] { psx_mod_write_word(k_word, 5); });
    EXPECT_EQ(psx_read_word(k_word), 5u) << "offline a host-output plugin writes";
    EXPECT_EQ(psx_mod_read_byte(k_word), 5u);
    // Outside the host-output scope allocation works; the block must respect the alignment and
    // read as zero.
    const u32 block = psx_mod_alloc_guest_memory(64, 16);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 16, 0u);
    EXPECT_EQ(psx_mod_read_word(block), 0u);
}

}  // namespace
