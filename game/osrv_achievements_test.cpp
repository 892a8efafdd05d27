// The achievements plugin: the sampler's events over frame sequences, the RAM reader's bounds,
// and the plugin run by the real plugin host against a stand-in achievement host.
#include "game/osrv_achievements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/achievement_client.h"
#include "game/game_plugins.h"
#include "game/test/achievement_host_test_util.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/bus.h"
#include "runtime/common/env.h"

namespace {

using namespace osrv_achievements;

// A run of identical frames; the count is 1 when left out.
struct Frames {
    int gameplay;
    i32 health;
    i32 weapon;
    int count = 1;
};

// The sampler takes a plain function pointer, so the string being built travels through the user
// argument. The result is the event names in the order raised, joined by commas, and empty if
// there were none.
std::string run_sampler(OsrvAchievementsState* state, const std::vector<Frames>& frames) {
    std::string events;
    for (const Frames& f : frames)
        for (int i = 0; i < f.count; ++i)
            osrv_achievements_state_sample(state, f.gameplay, f.health, f.weapon,
                                           [](const char* name, void* user, i32, i32) {
                                               std::string& out = *static_cast<std::string*>(user);
                                               out += (out.empty() ? "" : ",") + std::string(name);
                                           },
                                           &events);
    return events;
}

TEST(OsrvAchievementsSampler, EventsOverFrameSequences) {
    // Half is 18000. The first long haul case samples 18000 + 17999 = 35999 gameplay frames and
    // falls one short, the second goes past 36000; the 10 frames outside gameplay are not counted
    // in either.
    const int half = static_cast<int>(k_osrv_long_haul_frames / 2);
    // In the first case 8 arms the low-health mark, 30 keeps it and 50 raises close_call; the
    // second dip, 8 then 60, arms it again but the event was already sent. Health 0 or -1 disarms
    // it, so a return to 100 raises nothing.
    struct Case {
        const char* what;
        std::vector<Frames> frames;
        const char* events;
    } cases[] = {
        {"low health then recovered", {{1, 100, 0}, {1, 8, 0}, {1, 30, 0}, {1, 50, 0}, {1, 8, 0}, {1, 60, 0}},
         "gameplay_started,close_call"},
        {"low health then death", {{1, 8, 0}, {1, 0, 0}, {1, 100, 0}}, "gameplay_started"},
        {"an unknown player clears low health", {{1, 8, 0}, {1, -1, -1}, {1, 100, 0}}, "gameplay_started"},
        {"no weapon to a weapon", {{1, 100, 0}, {1, 100, 3}}, "gameplay_started"},
        {"one weapon to another", {{1, 100, 2}, {1, 100, 3}, {1, 100, 2}}, "gameplay_started,weapon_switched"},
        {"to the sniper rifle", {{1, 100, 2}, {1, 100, 5}}, "gameplay_started,sniper_equipped,weapon_switched"},
        {"the sniper rifle first", {{1, 100, 5}, {1, 100, 0}, {1, 100, 5}}, "gameplay_started,sniper_equipped"},
        {"leaving gameplay forgets the last weapon", {{1, 100, 2}, {0, 100, 2}, {1, 100, 3}}, "gameplay_started"},
        {"a long haul over two stretches", {{1, 100, 0, half}, {0, 100, 0, 10}, {1, 100, 0, half - 1}},
         "gameplay_started"},
        {"a long haul reached", {{1, 100, 0, half}, {0, 100, 0, 10}, {1, 100, 0, half + 5}},
         "gameplay_started,long_haul"},
    };
    for (const Case& c : cases) {
        OsrvAchievementsState state;
        // Garbage first, so the reset has to clear the state itself. Left in place, 0xA5 sets bits
        // 0 and 2 of the sent field, and gameplay_started and weapon_switched would not come.
        std::memset(&state, 0xA5, sizeof state);
        osrv_achievements_state_reset(&state);
        EXPECT_EQ(run_sampler(&state, c.frames), c.events) << c.what;
    }
}

TEST(OsrvAchievementsSampler, WithoutACallbackNothingIsMarkedSent) {
    OsrvAchievementsState state;
    osrv_achievements_state_reset(&state);
    // The frame still sets started and stores 5 as the last weapon. That is why the next frame,
    // with weapon 2, gives weapon_switched but no gameplay_started.
    osrv_achievements_state_sample(&state, 1, 100, 5, nullptr, nullptr);
    EXPECT_EQ(state.sent, 0u);
    EXPECT_EQ(state.started, 1u);
    EXPECT_EQ(run_sampler(&state, {{1, 100, 2}}), "weapon_switched") << "the switch was not used up";
    osrv_achievements_state_sample(nullptr, 1, 100, 5, nullptr, nullptr);  // no state: nothing happens
}

TEST(OsrvAchievementsRam, ReadsWholeRangesOnly) {
    // The last eight bytes of the 2 MiB RAM, written through 0x80000000 addresses and read back
    // below through 0x001FFFF8, which names the same memory.
    for (u32 i = 0; i < 8; ++i) psx_write_byte(0x801FFFF8u + i, 0x10 + i);
    psx_write_byte(0x80000000u, 0x77);
    u8 buffer[16] = {};
    struct Case {
        u32 address;
        u32 length;
        u32 read;
    } cases[] = {
        {0x801FFFF8u, 16, 0}, {0x001FFFF8u, 8, 8}, {0x801FFFF8u, 8, 8}, {0x801FFFFFu, 1, 1}, {0x80000000u, 0, 0},
        {0x00200000u, 1, 0},  {0xA0000000u, 4, 0}, {0x80200000u, 1, 0}, {0x1F800000u, 4, 0},
    };
    // 16 bytes from 0x801FFFF8 would need twice the 8 that are left, so the answer is 0 and not 8.
    // The 0xA0000000 mirror and 0x1F800000 are refused as well.
    for (const Case& c : cases)
        EXPECT_EQ(read_psx_ram(c.address, buffer, c.length, nullptr), c.read) << std::hex << c.address;
    EXPECT_EQ(read_psx_ram(0x001FFFF8u, nullptr, 8, nullptr), 0u);
    ASSERT_EQ(read_psx_ram(0x001FFFF8u, buffer, 8, nullptr), 8u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], 0x10 + i);
    ASSERT_EQ(read_psx_ram(0, buffer, 1, nullptr), 1u);
    EXPECT_EQ(buffer[0], 0x77);
}

TEST(OsrvAchievementsPlayer, PointerValidity) {
    const u32 p = 0x80100000u;
    psx_write_word(p + 8, 1);
    psx_write_word(p + 0x39C, p + 0x3FC);
    EXPECT_TRUE(player_pointer_valid(p));
    EXPECT_FALSE(player_pointer_valid(p + 2)) << "unaligned";
    // One word under the first address in range; the next check is one word over the last,
    // 0x800B0000 + 0x14C000 = 0x801FC000.
    EXPECT_FALSE(player_pointer_valid(0x800AFFFCu)) << "below the heap";
    EXPECT_FALSE(player_pointer_valid(0x801FC004u)) << "above the heap";
    EXPECT_FALSE(player_pointer_valid(0)) << "null";
    // Each field is broken alone: the first is set back to 1 before the second is changed, so
    // either failure has a single cause.
    psx_write_word(p + 8, 2);
    EXPECT_FALSE(player_pointer_valid(p));
    psx_write_word(p + 8, 1);
    psx_write_word(p + 0x39C, p);
    EXPECT_FALSE(player_pointer_valid(p));
}

// The plugin as the program runs it: registered, activated from a committed plan, called at
// vblank and after state loads, reporting to a stand-in host.
class OsrvAchievementsPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is static and outlives a test. With initialized left at 1, activate would skip
        // starting the client and this test's host would get no hello.
        plugin_state() = {};
        setenv("RL_SESSION", host_.path().c_str(), 1);
        psx_env_reset_for_tests();
        register_osrv_achievements();
        plugin_test::PluginHostScope::commit({plugin_test::plan_plugin(k_plugin_id)});
        // A live player actor with a weapon in hand; not in gameplay yet.
        psx_write_word(k_player_pointer, k_actor);
        psx_write_word(k_actor + 8, 1);
        psx_write_word(k_actor + 0x39C, k_actor + 0x3FC);
        psx_write_half(k_actor + 0x10A, 100);
        psx_write_byte(k_actor + 0x459, 2);
        psx_write_word(k_gameplay_word, 0);
    }
    void TearDown() override {
        rl_ach_shutdown();
        plugin_state() = {};
        unsetenv("RL_SESSION");
        psx_env_reset_for_tests();
    }
    static void vblank() { g_psx_mod_hooks.on_vblank(); }
    static constexpr u32 k_actor = 0x80120000u;
    ach_test::TestHost host_;
    plugin_test::PluginHostScope scope_;
};

TEST_F(OsrvAchievementsPlugin, RegistersItsFourCallbacksOnly) {
    const auto& plugin = HalcyneV4::registered_plugins().at(k_plugin_id);
    EXPECT_EQ(plugin.activation, &activate);
    EXPECT_EQ(plugin.session_reset, &session_reset);
    EXPECT_EQ(plugin.savestate, &savestate_restored);
    EXPECT_EQ(plugin.vblank, &frame);
    EXPECT_TRUE(plugin.function_entry_hooks.empty());
    EXPECT_TRUE(plugin.instruction_hooks.empty());
}

TEST_F(OsrvAchievementsPlugin, RunsTheClientAndReportsEventsAndLoads) {
    vblank();
    EXPECT_EQ(plugin_state().initialized, 0u) << "nothing before activation";
    mod_runtime_activate_plugins();
    ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    ASSERT_TRUE(host_.accept_client());
    EXPECT_EQ(host_.line(),
              R"({"t":"hello","sdk":1,"console":"psx","memory":true,"game":"ostrevan-halcyne","version":"dev"})");
    vblank();
    EXPECT_TRUE(host_.quiet()) << "not in gameplay";
    psx_write_word(k_gameplay_word, 1);
    vblank();
    // The quiet vblank was frame 1, and the one before activation did not count. The client's
    // frame runs before the sampler, so an event carries the current number.
    EXPECT_EQ(host_.line(), R"({"t":"event","name":"gameplay_started","frame":2})");
    psx_write_byte(k_actor + 0x459, 5);
    vblank();
    EXPECT_EQ(host_.line(), R"({"t":"event","name":"sniper_equipped","frame":3})");
    EXPECT_EQ(host_.line(), R"({"t":"event","name":"weapon_switched","frame":3})");

    HalcyneV4::mod_invoke_savestate_plugin(k_plugin_id);
    EXPECT_EQ(host_.line(), R"({"t":"save_loaded","frame":3})");
    EXPECT_EQ(host_.line(), R"({"t":"casual","reason":"save_state"})");
    vblank();
    // The gameplay word is still 1 and the weapon still 5, so both are raised anew;
    // weapon_switched is not, as the reset also put the last weapon back to 0.
    EXPECT_EQ(host_.line(), R"({"t":"event","name":"gameplay_started","frame":4})") << "a load clears the events";
    EXPECT_EQ(host_.line(), R"({"t":"event","name":"sniper_equipped","frame":4})");
    HalcyneV4::mod_invoke_savestate_plugin(k_plugin_id);
    EXPECT_EQ(host_.line(), R"({"t":"save_loaded","frame":4})");
    EXPECT_TRUE(host_.quiet()) << "the casual notice goes once";

    // Activation clears the casual mark, so the notice goes out again on the next load.
    mod_runtime_activate_plugins();  // a new start of the game: no second hello
    HalcyneV4::mod_invoke_savestate_plugin(k_plugin_id);
    EXPECT_EQ(host_.line(), R"({"t":"save_loaded","frame":4})");
    EXPECT_EQ(host_.line(), R"({"t":"casual","reason":"save_state"})");
    EXPECT_TRUE(host_.quiet());
}

TEST_F(OsrvAchievementsPlugin, HostRulesReadGuestRam) {
    mod_runtime_activate_plugins();
    ASSERT_TRUE(host_.accept_client());
    // Takes the hello off the queue ahead of the replies checked below.
    host_.line();
    psx_write_byte(0x80001000u, 0);
    // 2147487744 is 0x80001000, the same byte as the rule's 0x1000, so both address forms are
    // used. The byte is 0 on the first vblank; writing 9 makes the condition true on frame 2.
    host_.send(R"({"t":"list","achievements":[{"id":21,"trigger":"0xH1000=9"}]})" "\n"
               R"({"t":"peek","address":2147487744,"size":1})" "\n");
    vblank();
    EXPECT_EQ(host_.line(), R"({"t":"list_ok","rules":1,"boards":0,"presence":false})");
    EXPECT_EQ(host_.line(), R"({"t":"mem","hex":"00"})");
    psx_write_byte(0x80001000u, 9);
    vblank();
    EXPECT_EQ(host_.line(), R"({"t":"unlock","id":21,"frame":2})");
}

}  // namespace
