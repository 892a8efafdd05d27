// The lobby room's footer with the match start, its settings popup and its mods popup over the
// fake host, which records every call with its arguments, in a renderer-less ImGui context.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/test/netplay_lobby_test_util.h"
#include "launcher/test/netplay_screen_test_util.h"

namespace {

using Cb = RecompLauncherCNetplayCallbacks;

// The presses below are offsets from these values: the strip ends at x = 20 + 1200 = 1220, and
// k_fy + 23 = 623 is the height at which its buttons are hit.
constexpr float k_fx = 20.0f, k_fy = 600.0f, k_fw = 1200.0f;

// The host Hana in seat 0 with guests; the footer drawn at (k_fx, k_fy), k_fw wide.
struct Footer {
    // The member list and the draw function are handed over by address (`&members` and `this`), so
    // a test can edit `members` or the model after construction and the next frame works on the
    // edit. For the same reason a Footer must stay where it was built. The lobby's global state is
    // reset first, so that nothing of an earlier test shows.
    Footer() {
        np_lobby_reset_for_tests();
        g_th = &screen.theme;
        screen.host.ints["is_host"] = 1;
        screen.host.ints["in_lobby"] = 1;
        // 0 is the answer of a start that was accepted; a test that wants a refusal sets 1.
        screen.host.ints["start_match"] = 0;
        members = {lobby_member(0, "Hana"), lobby_member(1, "Gus")};
        members[0].is_host = members[0].is_self = 1;
        lobby_offer_members(screen.host, &members);
        screen.make_disc_ready();
        screen.draw = [this] { draw_lobby_footer(screen.m.get(), &screen.theme, k_fx, k_fy, k_fw); };
        screen.step_x = 8.0f;
        screen.step_y = 6.0f;
    }
    // g_th points into `screen`, which is destroyed after this body has run, so the pointer is
    // cleared here before its target goes.
    ~Footer() {
        g_th = nullptr;
        np_lobby_reset_for_tests();
    }
    // The tooltip over PLAY (empty when it has none).
    std::string play_tooltip() {
        // PLAY begins 210 before the strip's end, so 105 back from 1220 is its middle, x = 1115.
        // The first frame lets ImGui take up the hover and the text of the second is kept. The
        // mouse is then parked outside, so the hover does not leak into the test's next step.
        screen.mouse(k_fx + k_fw - 105.0f, k_fy + 23.0f);
        screen.frame();
        const std::string text = screen.frame();
        screen.mouse(-100, -100);
        screen.frame();
        return text;
    }
    // Presses the footer's button whose left edge is `dx` from the strip's (its middle at +20).
    void press_at(float dx) {
        const float x = k_fx + dx + 20.0f, y = k_fy + 23.0f;
        // An ImGui button fires when the mouse is released over the item it was pressed on. Hover,
        // press and release therefore need a frame each; with two of them in one frame the click
        // could be missed.
        screen.mouse(x, y);
        screen.frame();
        screen.mouse(x, y, true);
        screen.frame();
        screen.mouse(x, y);
        screen.frame();
        screen.mouse(-100, -100);
        screen.frame();
    }
    // The offset is 1200 - 210 = 990, so the press lands at x = 20 + 990 + 20 = 1030, just inside
    // PLAY's left edge.
    void press_play() { press_at(k_fw - 210.0f); }
    NpScreen screen;
    std::vector<RecompLauncherCNetplayMember> members;
};

// Keeps the calls that matter to a match start, in the order they were made, so comparing the
// result with a list also checks that order. The prefix "set_input_" takes in both the delay and
// the prediction.
std::vector<std::string> sent(const FakeNetplayHost& host) {
    std::vector<std::string> out;
    for (const std::string& c : host.calls)
        if (c.rfind("set_input_", 0) == 0 || c.rfind("set_rollback", 0) == 0 || c.rfind("set_mods_ready", 0) == 0 ||
            c.rfind("start_match", 0) == 0)
            out.push_back(c);
    return out;
}

}  // namespace

TEST(LobbyMatchStart, DelayAndPredictionFromTheHighestRemoteLatency) {
    // With rollback the delay comes from a table and the prediction is 4 more: 160 ms gives 9 and
    // 13. Without it the delay is (rtt + 32) / 33 + 3, at most 20: 100 ms gives 132 / 33 + 3 = 7,
    // and 1000 ms gives 34, cut to 20. An unknown latency (-1) gives 4 in both modes.
    struct Case {
        std::vector<int> latencies;  // of the guests, spectators among them
        bool rollback, manual_delay, manual_prediction;
        int delay, prediction;  // -1: not sent
    } cases[] = {
        {{49}, true, false, false, 4, 8},
        {{20, 160}, true, false, false, 9, 13},
        {{250}, true, false, false, 10, 14},
        {{100}, false, false, false, 7, -1},
        {{1000}, false, false, false, 20, -1},
        {{-1}, true, false, false, 4, 8},
        {{-1}, false, false, false, 4, -1},
        {{80}, true, true, false, -1, 10},  // the stored delay 6 leads the prediction
        {{80}, true, true, true, -1, -1},
    };
    for (const Case& c : cases) {
        Footer f;
        // Only the host is kept, so the latencies of the case are the ones that count.
        f.members.resize(1);
        for (size_t i = 0; i < c.latencies.size(); ++i) {
            RecompLauncherCNetplayMember g = lobby_member(static_cast<int>(i) + 1, "Guest");
            g.latency_ms = c.latencies[i];
            // The second guest is a spectator. In the case {20, 160} the highest latency is the
            // spectator's, and the expected 9 shows that it counts; 20 alone would give 4.
            if (i == 1) g.is_spectator = 1;
            f.members.push_back(g);
        }
        f.members.push_back(lobby_member(2, "Third"));  // latency unknown
        f.members[0].latency_ms = 900;                  // this player's own is never counted
        LauncherModel* m = f.screen.m.get();
        m->np_rollback = c.rollback;
        m->np_manual_input_delay = c.manual_delay;
        m->np_manual_input_prediction = c.manual_prediction;
        // With the manual delay on, this stored value leads the prediction: 4 + 6 = 10, whatever
        // the 80 ms would have given (7, hence 11).
        m->np_input_delay = 6;
        // Calls made while the room was set up are dropped, so the comparison sees the press
        // alone.
        f.screen.host.calls.clear();
        f.press_play();
        // The rollback switch is expected in every case and first, then the frame values that are
        // automatic, then this player's readiness, and the start last. A manual value is not sent
        // again at the start.
        std::vector<std::string> expected = {std::string("set_rollback_enabled(") + (c.rollback ? "1" : "0") + ")"};
        if (c.delay >= 0) expected.push_back("set_input_delay(" + std::to_string(c.delay) + ")");
        if (c.prediction >= 0) expected.push_back("set_input_prediction(" + std::to_string(c.prediction) + ")");
        expected.push_back("set_mods_ready(1)");
        expected.push_back("start_match(ptr)");
        EXPECT_EQ(sent(f.screen.host), expected) << c.latencies.front() << " " << c.rollback;
        EXPECT_STREQ(m->np_status, "Starting match…");
    }
}

TEST(LobbyMatchStart, TheHelpTooltipsAreTheSystemsOwnTexts) {
    // The delay help speaks of the whole match path, the host's transport included, so its ranges
    // are the footer's and its floors the transport's.
    EXPECT_EQ(lobby_input_delay_help(),
              "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
              "peer RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  120–160 → 8, 160–200 → 9, "
              "200+ → 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
              "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = "
              "ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds "
              "input lag for everyone.");
    struct Row {
        int rtt, frames;
    };
    // Each step of the table is tried on both sides of its limit: 79 still gives 5, 80 already 7.
    // The last pair shows that nothing above 200 raises the delay past 10.
    for (const Row& r : {Row{0, 4}, Row{49, 4}, Row{50, 5}, Row{79, 5}, Row{80, 7}, Row{119, 7}, Row{120, 8},
                         Row{159, 8}, Row{160, 9}, Row{199, 9}, Row{200, 10}, Row{100000, 10}})
        EXPECT_EQ(lobby_auto_input_delay(r.rtt, true), r.frames) << r.rtt;
    // Zero and negative round trips count as unknown and give 4. The formula alone would give (0 +
    // 32) / 33 + 3 = 3.
    EXPECT_EQ(lobby_auto_input_delay(0, false), 4);
    EXPECT_EQ(lobby_auto_input_delay(-5, false), 4);
    // The expression rounds up in whole numbers: 33 gives 65 / 33 = 1, so 4 frames, and 34 gives
    // 66 / 33 = 2, so 5. At 500 it is 16 + 3 = 19, still under the limit that 1000 runs into.
    for (int d : {1, 32, 33, 34, 66, 500, 1000})
        EXPECT_EQ(lobby_auto_input_delay(d, false), std::min((d + 32) / 33 + 3, 20)) << d;
    const std::string prediction = lobby_input_prediction_help();
    EXPECT_EQ(prediction,
              "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
              "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep "
              "the same relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes "
              "until the buffer refills; sustained freezes raise delay.");
    // Delays 0 and 1 would give 4 and 5 and are lifted to 6; 12 gives exactly 16; 13 and 20 would
    // give 17 and 24 and are cut to 16.
    for (int d : {0, 1, 2, 6, 11, 12, 13, 20})
        EXPECT_EQ(lobby_auto_input_prediction(d), std::clamp(4 + d, 6, 16)) << d;
}

// Each step removes just the reason PLAY named last, while the later ones still hold, so the
// tooltips come out in the order of their priority: no second player, no own game copy, own mod
// files, the others' readiness, the others' mod files.
TEST(LobbyFooter, PlayNamesTheFirstReasonItCannotStart) {
    Footer f;
    f.members.resize(1);
    f.screen.m->media_loaded = false;  // no game copy either
    EXPECT_TRUE(has(f.play_tooltip(), "Waiting for another player to join"));
    f.members.push_back(lobby_member(1, "Gus", 0));
    EXPECT_TRUE(has(f.play_tooltip(), "Select your copy of the game first"));
    f.screen.make_disc_ready();
    LobbyFileProvider files;
    std::vector<RecompLauncherCNetplayPlanEntry> plan = {lobby_plan_entry("pkg", "music")};
    // An entry in this map makes the plan's "pkg/music" ask for a file of this player's own.
    // Clearing the map below takes the demand away while the plan stays.
    files.files["pkg/music"].push_back({"bgm", "Music disc", true, false, ""});
    f.screen.m->mod_provider = &files.provider;
    lobby_offer_plan(f.screen.host, &plan);
    EXPECT_TRUE(has(f.play_tooltip(), "Select the files this lobby's mods need first"));
    files.files.clear();
    EXPECT_TRUE(has(f.play_tooltip(), "Waiting for every player to be ready"));
    // The guest now has the game and has reported its mods, which leaves the missing file as the
    // one thing to wait for.
    f.members[1].has_game = 1;
    f.members[1].mods_reported = 1;
    f.members[1].missing_files = 1;
    EXPECT_TRUE(has(f.play_tooltip(), "Waiting for every player to select the files this lobby's mods need"));
    f.members[1].missing_files = 0;
    EXPECT_FALSE(has(f.play_tooltip(), "Waiting")) << "ready: no tooltip";
    // A nonzero answer is the host's refusal. PLAY itself is live at this point, so the press does
    // reach start_match.
    f.screen.host.ints["start_match"] = 1;
    f.screen.host.calls.clear();
    f.press_play();
    EXPECT_STREQ(f.screen.m->np_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
    EXPECT_EQ(f.screen.host.count("start_match"), 1) << "refused once, not retried";
    // A refused start must not go on to launching the game.
    EXPECT_EQ(f.screen.host.count("launch_ready"), 0);
}

TEST(LobbyFooter, LeaveClearsTheRoomAndGuestsSeeTheirOwnButton) {
    Footer f;
    LauncherModel* m = f.screen.m.get();
    // Everything that leaving must undo is switched on first; otherwise the checks below would
    // pass without any work done.
    m->np_lobby_settings_open = m->np_lobby_mods_open = m->np_in_lan_lobby = true;
    m->np_room_max_players = 4;
    launcher_model_set_view(m, 7);
    // Offset 0 is the leftmost button, the one that leaves the room.
    f.press_at(0.0f);
    EXPECT_EQ(f.screen.host.calls_of("leave_lobby"), (std::vector<std::string>{"leave_lobby(0)"}));
    EXPECT_EQ(m->view, 3);
    EXPECT_FALSE(m->np_lobby_settings_open || m->np_lobby_mods_open || m->np_in_lan_lobby || m->np_list_requested);
    EXPECT_EQ(m->np_room_max_players, 0);

    // The second fixture is built while the first still lives. Its constructor resets the lobby
    // state and turns g_th to its own theme, so `f` is not drawn again after this.
    Footer guest;
    guest.screen.host.ints["is_host"] = 0;
    std::string text = guest.screen.frame();
    EXPECT_TRUE(has(text, "Waiting for the host to start…")) << text;
    // 300 is where the Mods button sits when there is one. Without a provider the press must hit
    // nothing.
    guest.press_at(300.0f);
    EXPECT_FALSE(guest.screen.m->np_lobby_mods_open) << "no provider, no Mods button";
    guest.press_at(160.0f);
    EXPECT_TRUE(guest.screen.m->np_lobby_settings_open);
    guest.screen.m->media_loaded = false;
    // The model's own word for the medium is set to "Disc", yet the expected sentence speaks of
    // "your copy of the game".
    guest.screen.m->media_word = "Disc";
    text = guest.play_tooltip();
    EXPECT_TRUE(has(text, "The match cannot start until you select your copy of the game.")) << text;
}

TEST(LobbyFooter, TheModsButtonOnlyWithAProviderAndPlayKeepsItsPlace) {
    // The two runs differ in the provider alone. PLAY is pressed at the same place in both, so a
    // Mods button that pushed it aside would make the second run fail.
    for (bool provider : {false, true}) {
        Footer f;
        LobbyFileProvider files;
        if (provider) f.screen.m->mod_provider = &files.provider;
        f.press_at(300.0f);
        EXPECT_EQ(f.screen.m->np_lobby_mods_open, provider);
        f.screen.host.calls.clear();
        f.press_play();
        EXPECT_EQ(f.screen.host.count("start_match"), 1) << "PLAY at the right either way";
    }
}

// ---- Lobby Settings ----

namespace {

// Reuses the footer's host, members and model, but replaces the draw function with the popup's, so
// frames from here on show the settings popup alone.
struct Settings : Footer {
    Settings() {
        screen.m->np_lobby_settings_open = true;
        screen.draw = [this] { draw_lobby_settings_popup(screen.m.get(), screen.theme, &screen.host.table, host); };
    }
    // Read through `this` at each draw, so a test can turn the popup into a guest's after
    // construction.
    bool host = true;
};

// The item `label` of the settings popup is drawn disabled (it is found under the mouse, but
// ImGui marks the hover as one of a disabled item).
bool disabled(Settings& s, const char* label) {
    ImVec2 at;
    // An item that is not found also gives false, so a false result alone does not prove that the
    // item was drawn.
    if (!s.screen.find("Lobby Settings", label, nullptr, &at)) return false;
    s.screen.mouse(at.x, at.y);
    // ImGui settles what is hovered from one frame to the next, so the flag is read after the
    // second.
    s.screen.frame();
    s.screen.frame();
    const bool out = GImGui->HoveredIdDisabled;
    s.screen.mouse(-100, -100);
    s.screen.frame();
    return out;
}

}  // namespace

TEST(LobbySettings, RoomPanelAddressesAndThePublicAddressAskedOnce) {
    // The last colon separates the port, which is why "fe80::1:7777" keeps the colons of its
    // address. Without any colon the port is 7777, for an empty text too.
    struct Case {
        const char* lan_host;
        const char* address;
        const char* port;
    } cases[] = {{"10.0.0.5", "10.0.0.5", "7777"},
                 {"fe80::1:7777", "fe80::1", "7777"},
                 {"192.168.1.4:9000", "192.168.1.4", "9000"},
                 {"", "", "7777"}};
    for (const Case& c : cases) {
        char address[64], port[16];
        lobby_lan_address_split(c.lan_host, address, sizeof address, port, sizeof port);
        EXPECT_STREQ(address, c.address) << c.lan_host;
        EXPECT_STREQ(port, c.port) << c.lan_host;
    }
    Settings s;
    LauncherModel* m = s.screen.m.get();
    m->np_in_lan_lobby = true;
    safe_copy(m->np_lan_host, "10.0.0.5:7790");
    s.screen.host.on(&Cb::public_ip, [](char* out, size_t n) {
        std::snprintf(out, n, "%s", "203.0.113.9");
        return 1;
    });
    std::string text = s.screen.frame();
    EXPECT_TRUE(has(text, "LAN IP Address")) << text;
    EXPECT_STREQ(m->np_public_ip, "203.0.113.9");
    // The popup is closed and opened again on the same model, so the count below shows that the
    // answer is kept in the model and not asked for again.
    ASSERT_TRUE(s.screen.click("Lobby Settings", "Close"));
    EXPECT_FALSE(m->np_lobby_settings_open);
    m->np_lobby_settings_open = true;
    s.screen.frame();
    s.screen.frame();
    EXPECT_EQ(s.screen.host.count("public_ip"), 1) << "asked once over two openings";

    Settings none;
    none.screen.m->np_in_lan_lobby = true;
    // With the callback gone the panel must still fill its field, with a word in place of an
    // address.
    none.screen.host.drop(&Cb::public_ip);
    none.screen.frame();
    EXPECT_STREQ(none.screen.m->np_public_ip, "Unavailable");

    // np_in_lan_lobby is left alone here, so the panel takes its other branch, with the server and
    // the relay.
    Settings online;
    online.screen.host.on(&Cb::match_relay, [](char* out, size_t n) {
        std::snprintf(out, n, "%s", "relay.example:3478");
        return 1;
    });
    text = online.screen.frame();
    EXPECT_TRUE(has(text, "Lobby Server")) << text;
    EXPECT_TRUE(has(text, "Match Relay")) << text;
    EXPECT_TRUE(has(text, "relay.example:3478")) << text;
}

TEST(LobbySettings, TheHostSyncsOnceAndAGuestEveryFrame) {
    // Answers outside the range are brought into it: a delay of 1 becomes 2 and 25 becomes 20. The
    // prediction of 40 becomes 16 in each run.
    struct Case {
        int answer, delay;
    } cases[] = {{1, 2}, {25, 20}, {7, 7}};
    for (const Case& c : cases) {
        Settings s;
        s.screen.host.ints["input_delay"] = c.answer;
        s.screen.host.ints["input_prediction"] = 40;
        s.screen.frame();
        EXPECT_EQ(s.screen.m->np_input_delay, c.delay);
        EXPECT_EQ(s.screen.m->np_input_prediction, 16);
    }
    Settings host;
    host.screen.host.ints["input_delay"] = 5;
    host.screen.frame();
    // The host's later answer must be ignored: re-reading it each frame could overwrite what the
    // host is editing.
    host.screen.host.ints["input_delay"] = 9;
    host.screen.frame();
    EXPECT_EQ(host.screen.m->np_input_delay, 5) << "the host's popup reads the settings once per opening";
    Settings guest;
    guest.host = false;
    guest.screen.host.ints["input_delay"] = 5;
    guest.screen.host.ints["rollback_enabled"] = 1;
    std::string text = guest.screen.frame();
    EXPECT_TRUE(has(text, "(set by the host)")) << text;
    guest.screen.host.ints["input_delay"] = 9;
    guest.screen.host.ints["rollback_enabled"] = 0;
    guest.screen.frame();
    EXPECT_EQ(guest.screen.m->np_input_delay, 9) << "a guest follows the host the next frame";
    EXPECT_FALSE(guest.screen.m->np_rollback);
}

TEST(LobbySettings, ConnectionTypesAndThePredictionRowLockedWithoutRollback) {
    Settings s;
    s.screen.host.ints["connection_type_count"] = 2;
    // The types offered below have the ids 1 and 2, so 9 matches none and the preview keeps its
    // fallback text. The match is by id, not by position: 2 selects the entry at index 1.
    s.screen.host.ints["connection_type_current"] = 9;
    s.screen.host.on(&Cb::connection_type_get, [](int i, i32* id) {
        *id = i + 1;
        return i == 0 ? "Direct" : "Relay";
    });
    EXPECT_TRUE(has(s.screen.frame(), "Unsupported connection type"));
    s.screen.host.ints["connection_type_current"] = 2;
    EXPECT_TRUE(has(s.screen.frame(), "Relay"));
    // Without rollback both controls stay locked whatever the manual checkbox holds, as the outer
    // disabled scope covers the inner one.
    for (bool manual : {false, true}) {
        s.screen.host.ints["rollback_enabled"] = 0;
        s.screen.m->np_manual_input_prediction = manual;
        // The popup reads rollback_enabled once for a host. Clearing the flag makes the next frame
        // read the new answer.
        g_lobby_settings_synced = false;
        s.screen.frame();
        EXPECT_TRUE(disabled(s, "##manual_input_prediction")) << manual;
        EXPECT_TRUE(disabled(s, "##lobby_input_prediction")) << manual;
    }
    // The loop left the manual checkbox on, so rollback is the last lock and both controls come
    // free.
    s.screen.host.ints["rollback_enabled"] = 1;
    g_lobby_settings_synced = false;
    s.screen.frame();
    EXPECT_FALSE(disabled(s, "##manual_input_prediction")) << "live with rollback";
    EXPECT_FALSE(disabled(s, "##lobby_input_prediction")) << "manual and rollback";
}

TEST(LobbySettings, HeadingsInTheTitleColourAndTheMultitapTooltip) {
    Settings s;
    // These two values make the multitap checkbox available; the popup leaves it out otherwise.
    s.screen.m->player_count = 4;
    s.screen.m->analog_allowed = true;
    ImVec2 at;
    ASSERT_TRUE(s.screen.find("Lobby Settings", "Multitap analog (hack)", nullptr, &at));
    s.screen.mouse(at.x, at.y);
    std::string text;
    // The tooltip waits for ImGui's hover delay, so frames are drawn until it shows, with 120 as
    // the limit that keeps a failure from looping forever.
    for (int i = 0; i < 120 && !has(text, "Host-enforced"); ++i) text = s.screen.frame();  // the normal hover delay
    EXPECT_TRUE(has(text, "Host-enforced DualShock sticks on multitap tap seats for this match "
                          "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
                          "launch."))
        << text;
    s.screen.mouse(-100, -100);
    s.screen.frame();
    // "ROOM" and "MATCH SETTINGS" are the popup's only texts in the theme's title colour (its
    // "highlight" member), none in its active accent. The palettes give both roles one colour,
    // so the title colour is set apart here.
    s.screen.theme.highlight = {1.0f, 0.0f, 0.0f, 1.0f};
    s.screen.frame();
    s.screen.frame();
    const LauncherColor& title = s.screen.theme.highlight;
    const LauncherColor& active = s.screen.theme.accent;
    // Packed through the current style in the same way as drawn text, so the values can be
    // compared with vertex colours bit for bit.
    const ImU32 title_u32 = ImGui::GetColorU32(ImVec4(title.r, title.g, title.b, title.a));
    const ImU32 active_u32 = ImGui::GetColorU32(ImVec4(active.r, active.g, active.b, active.a));
    // If both colours were equal, the two checks at the end would contradict each other.
    ASSERT_NE(title_u32, active_u32);
    const ImGuiWindow* w = ImGui::FindWindowByName("Lobby Settings");
    ASSERT_NE(w, nullptr);
    bool in_title = false, in_active = false;
    // The draw list still holds the last frame. Each vertex carries its colour, so one pass tells
    // whether a colour was used anywhere in this window.
    for (int i = 0; i < w->DrawList->VtxBuffer.Size; ++i) {
        in_title = in_title || w->DrawList->VtxBuffer[i].col == title_u32;
        in_active = in_active || w->DrawList->VtxBuffer[i].col == active_u32;
    }
    EXPECT_TRUE(in_title);
    EXPECT_FALSE(in_active);
}

// ---- Lobby Mods ----

namespace {

struct Mods : Footer {
    Mods() {
        screen.m->mod_provider = &files.provider;
        screen.m->np_lobby_mods_open = true;
        screen.host.ints["is_host"] = 0;
        screen.host.ints["downloads_supported"] = 1;
        // -1 means that no download is running; 0 would already count as a running one at 0 %.
        screen.host.ints["download_progress"] = -1;
        // The plan is handed over by address while still empty; tests fill `plan` later and the
        // popup finds the entries.
        lobby_offer_plan(screen.host, &plan);
        // `states` holds one value for each plan row: 0 to 99 is a percentage, -2 a failure, -1
        // idle. Rows beyond its end are idle, so most tests can leave it empty.
        screen.host.on(&Cb::mod_download_progress, [this](int i) { return i < static_cast<int>(states.size()) ? states[static_cast<size_t>(i)] : -1; });
        screen.draw = [this] { draw_lobby_mods_popup(screen.m.get(), screen.theme, &screen.host.table, host); };
    }
    LobbyFileProvider files;
    std::vector<RecompLauncherCNetplayPlanEntry> plan;
    std::vector<int> states;
    bool host = false;
};

// ImGui builds a child window's name from its parent's name, its own and an id, so the list is
// found by the part that is known.
ImGuiWindow* plan_list() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "lobby_plan_list")) return w;
    return nullptr;
}

// An item under the id scope of plan row `row`.
ImGuiID row_item(ImGuiWindow* list, int row, const char* label) {
    // Repeats ImGui's own id chain: PushID(int) hashes the bytes of the number with the window's
    // id as seed, and the label is hashed with that result. It must follow the PushID calls of the
    // popup, or the item is not found.
    return ImHashStr(label, 0, ImHashData(&row, sizeof row, list->ID));
}

}  // namespace

TEST(LobbyMods, GuestRowsProgressAndTheDownloadButton) {
    Mods s;
    s.plan = {lobby_plan_entry("alpha", "", 0), lobby_plan_entry("beta", "", 0), lobby_plan_entry("gamma", "", 1)};
    // Row 0 has just begun, row 1 has failed and row 2, which is installed, is idle.
    s.states = {0, -2, -1};
    s.screen.host.ints["plan_unavailable_count"] = 1;
    std::string text = s.screen.frame();
    text = s.screen.frame();
    EXPECT_TRUE(has(text, "1.0  — download failed")) << text;
    EXPECT_TRUE(has(text, "1 mod(s) unavailable")) << text;
    ImVec2 at;
    EXPECT_TRUE(s.screen.find("Lobby Mods", "Download", nullptr, &at));
    EXPECT_FALSE(s.screen.find("Lobby Mods", "Download All", nullptr, &at));
    // The button's label follows the number missing: with 1 it reads "Download", from 2 on
    // "Download All".
    s.screen.host.ints["plan_unavailable_count"] = 2;
    EXPECT_TRUE(s.screen.find("Lobby Mods", "Download All", nullptr, &at));
    // A running transfer puts a bar and Cancel in the button's place, so a second one cannot be
    // asked for meanwhile.
    s.screen.host.ints["download_progress"] = 50;
    EXPECT_FALSE(s.screen.find("Lobby Mods", "Download All", nullptr, &at));
    EXPECT_TRUE(s.screen.find("Lobby Mods", "Cancel", nullptr, &at));
    // Row 0 at 0 %: an empty bar, not the arrow.
    ImGuiWindow* list = plan_list();
    ASSERT_TRUE(list);
    EXPECT_FALSE(s.screen.find_id(list->Name, row_item(list, 0, "##get"), &at)) << "progress 0 shows the bar";
    EXPECT_TRUE(s.screen.find_id(list->Name, row_item(list, 2, "##get"), &at)) << "an idle row has its arrow";
    // A name longer than the list: the arrow stays at the right edge, over the text.
    s.plan.push_back(lobby_plan_entry(std::string(90, 'W').c_str(), "", 0));
    s.states.push_back(-1);
    s.screen.frame();
    ASSERT_TRUE(s.screen.find_id(list->Name, row_item(list, 3, "##get"), &at)) << "the arrow is within the list";
    // The arrow is a square of text height + 4. The limit allows two such squares and twice the
    // padding from the right edge, which leaves room for a scroll bar but not for an arrow placed
    // after the text.
    EXPECT_GT(at.x, list->Pos.x + list->Size.x - 2.0f * (ImGui::GetTextLineHeight() + 4.0f) - list->WindowPadding.x * 2);
}

TEST(LobbyMods, TheDownloadButtonsFetchAtOnceAndTheArrowLightsInTheHighlight) {
    Mods s;
    s.plan = {lobby_plan_entry("alpha", "", 0), lobby_plan_entry("beta", "", 0)};
    s.screen.host.ints["plan_unavailable_count"] = 2;
    // The download arrow's hover takes the theme's highlight (its "accent" member), not the title
    // colour; the palettes give both one colour, so the title colour is set apart.
    s.screen.theme.highlight = {1.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(s.screen.click("Lobby Mods", "Download All"));
    EXPECT_EQ(s.screen.host.count("download_all"), 1) << "the press itself fetches";
    EXPECT_FALSE(has(s.screen.frame(), "Download from this host?")) << "no second question";
    ImGuiWindow* list = plan_list();
    ASSERT_TRUE(list);
    // Row 1 is pressed and not row 0, so the recorded argument shows that the row's own plan index
    // is passed on.
    ASSERT_TRUE(s.screen.click_id(list->Name, row_item(list, 1, "##get")));
    EXPECT_EQ(s.screen.host.calls_of("download_mod"), (std::vector<std::string>{"download_mod(1)"}));
    // A download that starts leaves no message behind.
    EXPECT_EQ(s.screen.m->mod_status_text[0], '\0');

    ImVec2 at;
    ASSERT_TRUE(s.screen.find_id(list->Name, row_item(list, 0, "##get"), &at));
    s.screen.mouse(at.x, at.y);
    s.screen.frame();
    s.screen.frame();
    const LauncherColor& hi = s.screen.theme.accent;
    const LauncherColor& title = s.screen.theme.highlight;
    // The square behind a hovered arrow is the same accent at 0.14 of its opacity. The factor must
    // match the one in the popup for the packed colours to be equal.
    const ImU32 square = ImGui::GetColorU32(ImVec4(hi.r, hi.g, hi.b, hi.a * 0.14f));
    const ImU32 arrow = ImGui::GetColorU32(ImVec4(hi.r, hi.g, hi.b, hi.a));
    const ImU32 title_u32 = ImGui::GetColorU32(ImVec4(title.r, title.g, title.b, title.a));
    bool in_square = false, in_arrow = false, in_title = false;
    for (int i = 0; i < list->DrawList->VtxBuffer.Size; ++i) {
        const ImU32 c = list->DrawList->VtxBuffer[i].col;
        in_square = in_square || c == square;
        in_arrow = in_arrow || c == arrow;
        in_title = in_title || c == title_u32;
    }
    s.screen.mouse(-100, -100);
    EXPECT_TRUE(in_square);
    EXPECT_TRUE(in_arrow);
    EXPECT_FALSE(in_title);
}

TEST(LobbyMods, HiddenPackagesAndTheHostList) {
    Mods s;
    s.files.provider.hide_hidden_features = 1;
    s.files.add_feature("secret", "inner", 0, 1);
    s.files.add_feature("shown", "skin");
    // Both entries are installed. An entry that still had to be fetched would be shown even with
    // its features hidden.
    s.plan = {lobby_plan_entry("secret", "inner", 1), lobby_plan_entry("shown", "skin", 1)};
    s.screen.frame();
    std::string text = s.screen.frame();
    EXPECT_FALSE(has(text, "secret")) << "an installed entry without a listable feature is hidden: " << text;
    EXPECT_TRUE(has(text, "shown")) << text;
    EXPECT_TRUE(has(text, "You have every mod this lobby needs.")) << text;

    // The same popup turns into the host's from the next frame on, without being reopened.
    s.host = true;
    text = s.screen.frame();
    EXPECT_TRUE(has(text, "Everyone in this lobby runs the mods you pick here.")) << text;
    EXPECT_TRUE(has(text, "skin (shown 1.0)")) << "the listed feature, not the hidden one: " << text;
    EXPECT_FALSE(has(text, "inner")) << text;
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "lobby_mod_list")) list = w;
    ASSERT_TRUE(list);
    s.screen.host.calls.clear();
    // The host's list nests its ids by package and then by feature, so the hashes are chained from
    // the inside out in that order.
    ASSERT_TRUE(s.screen.click_id(list->Name, ImHashStr("##en", 0, ImHashStr("skin", 0, ImHashStr("shown", 0, list->ID)))));
    EXPECT_EQ(s.files.switched, (std::vector<std::string>{"shown/skin=1"}));
    EXPECT_EQ(s.screen.host.count("mods_changed"), 1) << "the netplay layer hears of the change";
    // The provider stays and offers nothing, which is a case of its own beside having no provider.
    s.files.features.clear();
    EXPECT_TRUE(has(s.screen.frame(), "No mod features installed."));
}
