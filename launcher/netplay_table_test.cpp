// The netplay host's table: its fixed layout, the gate every netplay function passes first, the
// launcher core's start-up asks, and the launch hand-off before the window, against the fake host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/netplay_intake.h"
#include "launcher/netplay_modals.h"
#include "launcher/recomp_launcher.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/netplay_fake_host_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"

namespace {

namespace fs = std::filesystem;

// The bytes go into the string unchanged, so a test can compare a whole status file, its final
// newline included.
std::string nt_read(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// Every netplay function the launcher has, drawn into one frame.
void nt_draw_everything(LauncherModel* m) {
    const LauncherTheme theme = launcher_theme_for_platform("psx");
    // The dialogs are forced open because no click happens in these frames and their bodies would
    // otherwise be skipped.
    m->np_name_modal_open = m->np_report_open = m->np_moderation_open = true;
    m->np_mode = 2;
    LauncherImguiFrame frame;
    // The second pass repeats the same calls with the ImGui state that the first one left behind.
    for (int i = 0; i < 2; ++i) {
        np_ingest_last_error(m, m->netplay);
        np_push_blocks(m);
        // A plain item stands where the player's name would be: np_player_menu is called right
        // after an item, as in the online list.
        ImGui::Button("Someone");
        np_player_menu(m, theme, "acc", "Someone", "msg");
        draw_netplay_people_modals(m, theme);
        frame.next();
    }
    (void)np_effective_name(m);
    (void)launcher_model_netplay_room_max_players(m, 1);
    np_player_name_save(m);
    np_report_send(m);
}

// A host and an entry whose launch record comes through RECOMP_NETPLAY_LAUNCH.
struct HandoffHost {
    // The environment reset comes after setenv here and after unsetenv in the destructor, so both
    // times it runs against the new value. An object must stay where it was built, since
    // game.netplay points into its own host.
    HandoffHost() {
        // Zeroed C structs leave the pointers not set below null; mod_provider, for one, stays
        // null until a test supplies it.
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        game.platform_code = "psx";
        game.netplay = &host.table;
        game.netplay_available = 1;
        // The temporary stream is destroyed at the end of this statement, so the record is flushed
        // and closed before its path is published.
        std::ofstream(record) << "{\"match\":1}";
        setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
        psx_env_reset_for_tests();
    }
    ~HandoffHost() {
        unsetenv("RECOMP_NETPLAY_LAUNCH");
        psx_env_reset_for_tests();
        // The error_code overload keeps a failed clean-up from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs the whole hand-off and keeps what it wrote to stderr in log. The launched path lands in
    // out, and the launch itself in settings.
    int run() {
        testing::internal::CaptureStderr();
        const int r =
            recomp_launcher_run_window("Handoff", &settings, &game, "/unused", "/discs/game.cue", out, sizeof out);
        log = testing::internal::GetCapturedStderr();
        return r;
    }
    // The answer's path is the record's with ".status" appended: launch.json is answered in
    // launch.json.status.
    std::string status() const { return nt_read(record.string() + ".status"); }
    // Members are built in declaration order, so dir has to stay ahead of record, which is derived
    // from it.
    fs::path dir = halcyne_test::fresh_dir("np_handoff");
    fs::path record = dir / "launch.json";
    FakeNetplayHost host;
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    char out[256] = "";
    std::string log;
};

}  // namespace

TEST(NetplayTable, TheUserWordAndTheSlotsInOrder) {
    FakeNetplayHost host;
    // The table is read as an array of pointer-sized words: the user pointer first, then one
    // function pointer a slot. Slot numbers therefore start at 1.
    const void* const* words = reinterpret_cast<const void* const*>(&host.table);
    EXPECT_EQ(words[0], &host);
    int filled = 0;
    for (int i = 1; i < k_netplay_table_words; ++i) filled += words[i] ? 1 : 0;
    // 113 filled and 11 null slots make 124, so with the user word the table has 125 words and 124
    // is the last index.
    EXPECT_EQ(filled, 113) << "all but the eleven slots the screens never call";
    for (int reserved : {21, 22, 35, 38, 46, 47, 48, 49, 74, 75, 119}) EXPECT_EQ(words[reserved], nullptr) << reserved;
    // Pinning a few names to their numbers catches a callback that is inserted or moved, because
    // the slots after it would shift.
    EXPECT_STREQ(FakeNetplayHost::slot_name(27), "launch_get");
    EXPECT_STREQ(FakeNetplayHost::slot_name(26), "launch_ack");
    EXPECT_STREQ(FakeNetplayHost::slot_name(7), "saved_player_name");
    EXPECT_STREQ(FakeNetplayHost::slot_name(124), "apply_saved_flag_1");
}

TEST(NetplayTable, ATableOfNullWordsDrawsTheFallbacksAndCallsNothing) {
    RecompLauncherCNetplayCallbacks empty;
    std::memset(&empty, 0, sizeof empty);
    auto m = netplay_test_model(&empty, 4);
    // Availability goes by the flag and the table pointer, not by how many slots are filled, so
    // callers still have to test each slot.
    EXPECT_TRUE(np_available(m.get()));
    EXPECT_STREQ(m->np_lobby_url, "");
    // -1 stands for a host that gave no answer. It leaves rollback on, whereas an answer of 0
    // turns it off.
    EXPECT_EQ(m->np_rollback_allowed, -1);
    EXPECT_TRUE(m->np_rollback);
    EXPECT_EQ(m->np_host_max_players, 4);
    nt_draw_everything(m.get());
    EXPECT_TRUE(m->np_name_modal_open) << "an empty name cannot be saved";
    EXPECT_STREQ(np_effective_name(m.get()), "");
}

// Both halves of the gate are tried: first a table without the flag, then the flag without a
// table.
TEST(NetplayTable, WithoutTheFlagOrTheTableNothingIsCalled) {
    FakeNetplayHost host;
    auto off = launcher_test_model("Off", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings&) {
        g.netplay = &host.table;  // a table without the flag
    });
    EXPECT_FALSE(np_available(off.get()));
    // With a name present, np_player_name_save cannot stop early on an empty one, so it is the
    // gate that has to hold it back.
    safe_copy(off->np_name_edit, "Alice");
    nt_draw_everything(off.get());
    // The table is handed over directly, so the refusal has to come from the model.
    np_ingest_last_error(off.get(), &host.table);
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
    auto none = launcher_test_model(
        "None", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings&) { g.netplay_available = 1; });
    EXPECT_FALSE(np_available(none.get()));
    nt_draw_everything(none.get());
    EXPECT_FALSE(np_available(nullptr));
}

TEST(NetplayTable, StartUpAsksTheHost) {
    FakeNetplayHost host;
    host.texts["lobby_server_address"] = "wss://lobby.test:8765";
    host.texts["saved_player_name"] = "Remembered";
    host.ints["room_player_limit"] = 6;
    host.ints["rollback_allowed"] = 0;
    auto m = netplay_test_model(&host.table, 4);
    EXPECT_STREQ(m->np_lobby_url, "wss://lobby.test:8765");
    EXPECT_STREQ(m->netplay_player_name, "Remembered");
    // The default lobby name is built from the player name, so that name has to be known first.
    EXPECT_STREQ(m->np_host_lobby_name, "Remembered's Lobby");
    EXPECT_EQ(m->np_host_max_players, 6);
    // One call is expected, with 0 as first argument and the game's player count as second. The
    // host's answer of 6 then replaces the 4.
    EXPECT_EQ(host.calls_of("room_player_limit"), std::vector<std::string>{"room_player_limit(0, 4)"});
    EXPECT_EQ(host.calls_of("rollback_allowed"), std::vector<std::string>{"rollback_allowed(4)"});
    EXPECT_EQ(m->np_rollback_allowed, 0);
    EXPECT_FALSE(m->np_rollback);
    EXPECT_EQ(m->np_input_delay, 6);
    EXPECT_EQ(m->np_input_prediction, 10);
    EXPECT_EQ(m->np_selected_lobby, -1);

    // A name in the settings wins over the host's.
    FakeNetplayHost named;
    named.texts["saved_player_name"] = "Remembered";
    auto n = launcher_test_model("Named", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings& s) {
        g.netplay_available = 1;
        g.netplay = &named.table;
        safe_copy(s.netplay_name, "Typed");
    });
    EXPECT_STREQ(n->netplay_player_name, "Typed");
    // With a name already in the settings the host is not even asked.
    EXPECT_EQ(named.count("saved_player_name"), 0);
}

TEST(NetplayTable, BackFromASharedSessionStillInItsLobby) {
    // The hook is a plain function pointer, so its lambda cannot capture; a static is reachable
    // without that. It outlives the test, hence the clear.
    static std::vector<std::string> s_hook;
    s_hook.clear();
    const struct {
        int delay;
        int expected;
    } cases[] = {{1, 6}, {2, 2}, {9, 9}};
    for (const auto& c : cases) {
        FakeNetplayHost host;
        host.ints["in_lobby"] = 1;
        host.ints["rollback_enabled"] = 0;
        host.ints["input_delay"] = c.delay;
        auto m = launcher_test_model("Back", "PLAYSTATION", [&](RecompLauncherCGameInfo& g, RecompLauncherCSettings&) {
            g.netplay_available = 1;
            g.netplay = &host.table;
            g.netplay_room_hint = "192.168.1.9:7777";
            g.netplay_view_changed = [](int entered, int view) {
                s_hook.push_back(std::to_string(entered) + "/" + std::to_string(view));
            };
        });
        EXPECT_EQ(m->view, k_view_netplay);
        EXPECT_STREQ(m->np_lan_host, "192.168.1.9:7777");
        EXPECT_FALSE(m->np_rollback);
        EXPECT_EQ(m->np_input_delay, c.expected) << c.delay;
    }
    // One entry for each of the three cases: entered is 1 and the view is 3, so the hook fires
    // once a start.
    EXPECT_EQ(s_hook, (std::vector<std::string>{"1/3", "1/3", "1/3"}));

    // Not in a lobby: the dashboard, and nothing of the session is read.
    FakeNetplayHost idle;
    auto m = netplay_test_model(&idle.table);
    EXPECT_EQ(m->view, k_view_dashboard);
    EXPECT_EQ(idle.count("input_delay"), 0);
    EXPECT_EQ(idle.count("rollback_enabled"), 0);
}

TEST(NetplayTable, RoomLimitFallsBackToTheGame) {
    const struct {
        int players;
        int limit;
        int expected;
    } cases[] = {{4, 1, 4}, {4, 0, 4}, {8, -3, 8}, {1, 1, 2}, {2, 12, 8}, {3, 5, 5}, {0, 0, 2}};
    for (const auto& c : cases) {
        FakeNetplayHost host;
        host.ints["room_player_limit"] = c.limit;
        auto m = netplay_test_model(&host.table, c.players);
        EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 1), c.expected) << c.players << " " << c.limit;
        // The last call is checked because start-up has already asked once with 0 as first
        // argument.
        EXPECT_EQ(host.calls_of("room_player_limit").back(),
                  "room_player_limit(1, " + std::to_string(m->player_count) + ")");
    }
}

TEST(NetplayHandoff, ASettledLaunchIsTakenAckedAndCopied) {
    HandoffHost h;
    // The callback returns 0 to accept a record, and it accepts just the exact text the fixture
    // wrote.
    h.host.on(&RecompLauncherCNetplayCallbacks::ingest_launch_record,
              [](const char* text, char*, size_t) { return std::strcmp(text, "{\"match\":1}") == 0 ? 0 : 1; });
    h.host.on(&RecompLauncherCNetplayCallbacks::launch_get, [](RecompLauncherCNetplayLaunch* out) {
        out->valid = 1;
        out->seat = 1;
        out->session = 4242;
        std::snprintf(out->peer, sizeof out->peer, "10.0.0.2:7000");
        return 1;
    });
    EXPECT_EQ(h.run(), k_launcher_play);
    EXPECT_EQ(h.status(), "{\"ok\":true}\n");
    EXPECT_EQ(h.host.count("launch_get"), 1);
    EXPECT_EQ(h.host.count("launch_ack"), 1);
    EXPECT_EQ(h.settings.netplay_launch.valid, 1);
    EXPECT_EQ(h.settings.netplay_launch.session, 4242u);
    EXPECT_STREQ(h.settings.netplay_launch.peer, "10.0.0.2:7000");
    EXPECT_STREQ(h.out, "/discs/game.cue");
    EXPECT_NE(h.log.find(" -> session 4242, slot 1"), std::string::npos) << h.log;
}

TEST(NetplayHandoff, ARecordWhoseFirstWordIsZeroIsNoLaunch) {
    HandoffHost h;
    h.host.texts["last_error"] = "peer_disconnected";
    h.host.on(&RecompLauncherCNetplayCallbacks::launch_get, [](RecompLauncherCNetplayLaunch* out) {
        // valid stays 0 although the callback returns 1, and that alone makes it no launch. The
        // host's last error is appended to the reported reason.
        out->seat = 1;
        out->session = 7;
        return 1;
    });
    EXPECT_EQ(h.run(), k_launcher_closed);
    EXPECT_EQ(h.status(), "{\"ok\":false,\"why\":\"the game could not settle the match: peer_disconnected\"}\n");
    EXPECT_EQ(h.host.count("launch_ack"), 0);
    EXPECT_EQ(h.settings.netplay_launch.valid, 0);
}

TEST(NetplayHandoff, ARefusedRecordAndRefusedModsReport) {
    HandoffHost h;
    h.host.on(&RecompLauncherCNetplayCallbacks::ingest_launch_record, [](const char*, char* why, size_t n) {
        // The reason written here reaches the status file word for word, and launch_get is not
        // asked after a refusal.
        std::snprintf(why, n, "stale lobby");
        return 3;
    });
    EXPECT_EQ(h.run(), k_launcher_closed);
    EXPECT_EQ(h.status(), "{\"ok\":false,\"why\":\"stale lobby\"}\n");
    EXPECT_EQ(h.host.count("launch_get"), 0);

    // This second host points the environment variable at its own record, so the checks on the
    // first have to be finished by here.
    HandoffHost mods;
    mods.host.on(&RecompLauncherCNetplayCallbacks::launch_get, [](RecompLauncherCNetplayLaunch* out) {
        out->valid = 1;
        return 1;
    });
    RecompLauncherCModProvider provider;
    std::memset(&provider, 0, sizeof provider);
    // Returning 0 means the mods were refused. The status then carries a fixed sentence, not the
    // provider's own error text, and the launch is not acknowledged.
    provider.commit_netplay = [](void*, const char*) { return 0; };
    provider.error = [](void*) -> const char* { return "package x is missing"; };
    mods.game.mod_provider = &provider;
    EXPECT_EQ(mods.run(), k_launcher_closed);
    EXPECT_EQ(mods.status(),
              "{\"ok\":false,\"why\":\"the game's mods could not be cleared for the match\"}\n");
    EXPECT_EQ(mods.host.count("launch_ack"), 0);
}
