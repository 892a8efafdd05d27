// The netplay view, the mode page, their footer and dialogs, hosting, joining, the chat box and
// the launch hand-off, in a renderer-less ImGui context against the fake host: clicks go through
// the mouse over two frames, texts are read back from ImGui's log. The time ImGui counts is the
// frames' own step, so the sign-in check's 5 seconds pass without waiting.
#include "launcher/netplay_view.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_udp_port.h"
#include "launcher/launcher_view.h"
#include "launcher/recomp_moderation.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "launcher/test/netplay_fake_host_test_util.h"
#include "launcher/test/netplay_screen_test_util.h"

namespace {

namespace fs = std::filesystem;

// A UDP port this test holds while it lives.
struct HeldPort {
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one
    // it was. If a step fails, `port` stays 0, so a test that needs a busy port has to check that
    // it is above 0 first.
    HeldPort() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t n = sizeof a;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) port = ntohs(a.sin_port);
        }
    }
    // The port is busy only while this descriptor is open, so the object has to be declared
    // outside the blocks that expect to meet a held port.
    ~HeldPort() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

// Builds a row from zeroed memory, so fields not named here, such as `kind` and the spectator
// fields, read as 0 until a test sets them. `latency_ms` is the exception at -1, and tests about
// latency overwrite it.
LobbyRow lobby(const char* id, const char* name, int players, int max_players, int locked = 0) {
    LobbyRow r;
    std::memset(&r, 0, sizeof r);
    safe_copy(r.lobby_id, id);
    safe_copy(r.name, name);
    r.players = players;
    r.max_players = max_players;
    r.locked = locked;
    r.latency_ms = -1;
    return r;
}

// Sets the count and the getter together, as the two have to agree. The handler captures `rows` by
// value because callers pass a braced list that is gone once this call returns, while the handler
// runs in later frames.
void offer_lobbies(FakeNetplayHost& host, const std::vector<LobbyRow>& rows) {
    host.ints["lobby_count"] = static_cast<int>(rows.size());
    host.on(&RecompLauncherCNetplayCallbacks::lobby_get, [rows](int i, LobbyRow* out) {
        if (i < 0 || i >= static_cast<int>(rows.size())) return 0;
        *out = rows[static_cast<size_t>(i)];
        return 1;
    });
}

// There is no count to set for addresses: the reader asks with rising indices until it gets a 0.
// Four offered addresses therefore cost five calls, the fifth being the refusal.
void offer_addresses(FakeNetplayHost& host, const std::vector<std::string>& addresses) {
    host.on(&RecompLauncherCNetplayCallbacks::host_address_get, [addresses](int i, HostAddress* out) {
        if (i < 0 || i >= static_cast<int>(addresses.size())) return 0;
        safe_copy(out->address, addresses[static_cast<size_t>(i)].c_str());
        return 1;
    });
}

}  // namespace

// ---- Gate and null table ----

TEST(NetplayView, AnAllNullTableDrawsEveryScreenAndCallsNothing) {
    // A null user word: any call into the table would be a call through a null slot.
    RecompLauncherCNetplayCallbacks empty;
    std::memset(&empty, 0, sizeof empty);
    SetupScratch scratch;
    LauncherImguiContext imgui(1280, 800);
    const LauncherTheme theme = launcher_theme_for_platform("psx");
    auto m = netplay_test_model(&empty);
    // Whether the settings file was read and whether the sign-in check has begun is remembered for
    // the process, not in the model, so an earlier test would otherwise decide what this one sees.
    np_view_reset_for_tests();
    // Mode 1 is LAN and mode 2 is online, the values the two cards of the mode page store.
    for (int mode : {1, 2}) {
        m->np_mode = mode;
        for (int view : {k_view_netplay, k_view_netplay_mode}) {
            launcher_model_set_view(m.get(), view);
            // Set again on each pass, so the code behind these four dialogs is entered in both
            // modes and from both views with no host slot to lean on.
            m->np_host_modal_open = m->np_automatch_open = m->np_settings_open = m->np_direct_open = true;
            // Two frames, because ImGui keeps a window that sizes itself to its content hidden in
            // its first frame while it measures it. The second frame runs the code with the
            // dialogs laid out.
            for (int f = 0; f < 2; ++f) {
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1280, 800));
                ImGui::Begin("screen");
                ImGui::LogToBuffer();
                if (view == k_view_netplay)
                    draw_netplay(m.get(), &theme);
                else
                    draw_netplay_mode_page(m.get(), &theme);
                // The text is copied before LogFinish, which empties ImGui's log buffer.
                const std::string text = GImGui->LogBuffer.c_str();
                ImGui::LogFinish();
                // Footer and dialogs are drawn after the log is closed, so `text` holds the
                // screen's own words and the message checked below cannot come from a dialog.
                draw_netplay_footer(m.get(), &theme);
                draw_netplay_dialogs(m.get(), &theme);
                ImGui::End();
                ImGui::EndFrame();
                if (view == k_view_netplay_mode) {
                    EXPECT_TRUE(has(text, "Online play is not available in this build.")) << text;
                }
            }
        }
    }
    // Online mode without a sign-in slot goes to the sign-in page rather than list.
    EXPECT_EQ(m->view, k_view_netplay_mode);
    m->np_mode = 2;
    launcher_model_set_view(m.get(), k_view_netplay);
    ImGui::NewFrame();
    ImGui::Begin("screen");
    draw_netplay(m.get(), &theme);
    ImGui::End();
    ImGui::EndFrame();
    EXPECT_EQ(m->view, k_view_sign_in);

    // Without the flag even a full table is never asked.
    FakeNetplayHost host;
    auto off = netplay_test_model(&host.table);
    // The table stays complete and only the flag is taken away, so a call that still reached the
    // host would show up in the record instead of stopping at a null slot.
    off->netplay_offered = false;
    // Drops what was recorded while the model was built, so the final check counts only the calls
    // made below.
    host.calls.clear();
    ImGui::NewFrame();
    ImGui::Begin("screen");
    draw_netplay(off.get(), &theme);
    draw_netplay_footer(off.get(), &theme);
    draw_netplay_dialogs(off.get(), &theme);
    // These entry points are called directly as well as through the draw functions, so each has to
    // test the flag itself and cannot rely on a caller having done so.
    np_connect_and_list(off.get());
    np_refresh_host_ip(off.get());
    np_try_launch(off.get());
    np_join_selected(off.get());
    ImGui::End();
    ImGui::EndFrame();
    // front() on an empty list would be undefined, but gtest evaluates the streamed message only
    // when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
}

// Runs each combination of missing slots, sign-in service and sign-in state on a screen of its
// own, then checks the card's wording, the line below the cards, and that no other state's line
// shows.
TEST(NetplayModePage, TheOnlineCardFollowsTheSignInState) {
    struct Case {
        const char* label;
        bool drop_state, drop_connect, service;
        int state;
        const char* card;
        const char* below;  // null: none of the texts below the cards
    };
    // Without a connect slot the card reads "not available" whatever the sign-in service says.
    // With one, a missing service gives the "currently unavailable" text, even in state 2, where
    // the "Signed in as" line is then left out. State 2 means signed in and 3 means failed, with
    // the host's error text appended.
    const Case cases[] = {
        {"no state slot, connect", true, false, false, 0,
         "Online play requires Discord sign-in. Sign-in is currently unavailable.", nullptr},
        {"no state slot, no connect", true, true, false, 0, "Online play is not available in this build.", nullptr},
        {"signed in", false, false, true, 2,
         "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.", "Signed in as"},
        {"signed in, no service", false, false, false, 2,
         "Online play requires Discord sign-in. Sign-in is currently unavailable.", nullptr},
        {"failed", false, false, true, 3,
         "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.",
         "Not signed in — token expired"},
        {"no connect", false, true, true, 0, "Online play is not available in this build.", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh screen for each case, since a dropped slot would otherwise stay dropped for the
        // cases after it.
        NpScreen s;
        s.draw = [&s] { draw_netplay_mode_page(s.m.get(), &s.theme); };
        if (c.drop_state) s.host.drop(&RecompLauncherCNetplayCallbacks::signin_state);
        if (c.drop_connect) s.host.drop(&RecompLauncherCNetplayCallbacks::connect);
        s.host.ints["signin_available"] = c.service ? 1 : 0;
        s.host.ints["signin_state"] = c.state;
        s.host.texts["signed_in_name"] = "Zed";
        s.host.texts["signin_error"] = "token expired";
        const std::string text = s.frame();
        EXPECT_TRUE(has(text, c.card)) << c.label << ": " << text;
        if (c.below) {
            EXPECT_TRUE(has(text, c.below)) << c.label << ": " << text;
        }
        // Looks for lines belonging to other states. The comparison covers the length of `other`,
        // so the failed case, whose line is "Not signed in — token expired", skips "Not signed in"
        // and must show none of the remaining three.
        for (const char* other : {"Signed in as", "Not signed in", "Checking your saved", "Still checking"}) {
            if (!c.below || std::strncmp(c.below, other, std::strlen(other)) != 0) {
                EXPECT_FALSE(has(text, other)) << c.label << " shows " << other;
            }
        }
    }
}

// Follows the card through the wait in steps of known length: disabled with the checking text up
// to and including 5.0 s, enabled with another text at 5.1 s. A click is tried on both sides of
// the limit.
TEST(NetplayModePage, TheSavedSignInCheckHoldsTheCardForFiveSeconds) {
    // Where the online card is, from a screen laid out the same way.
    ImVec2 card;
    {
        // The position is taken on a screen of its own, so looking for the card adds no time to
        // the clock counted below. The braces end this screen before the timed one is built.
        NpScreen probe;
        probe.draw = [&probe] { draw_netplay_mode_page(probe.m.get(), &probe.theme); };
        probe.step_x = probe.step_y = 20.0f;
        ASSERT_TRUE(probe.find("screen", "##card", "online", &card));
    }
    NpScreen s;
    s.draw = [&s] { draw_netplay_mode_page(s.m.get(), &s.theme); };
    s.host.ints["signin_available"] = 1;
    s.host.ints["signin_state"] = 1;
    // Half a second is exact in binary, so ten steps add up to 5.0 without rounding and the limit
    // itself can be tested.
    ImGui::GetIO().DeltaTime = 0.5f;
    s.mouse(card.x, card.y);
    std::string text = s.frame();  // the check starts in this frame
    EXPECT_TRUE(has(text, "Checking your saved sign-in…")) << text;
    // The frame above counts as 0 s, so eight more steps reach 4.0 s. The press then falls on 4.5
    // s and the release on 5.0 s.
    for (int i = 0; i < 8; ++i) s.frame();
    s.mouse(card.x, card.y, true);  // 4.5 s
    s.frame();
    s.mouse(card.x, card.y);  // 5.0 s: released over the card, which is still disabled
    text = s.frame();
    EXPECT_TRUE(has(text, "Checking your saved sign-in…")) << text;
    EXPECT_FALSE(has(text, "Still checking")) << text;
    // The draw hook calls the page directly without setting a view, so `view` is still at its
    // initial 0, and another value would mean the click had gone through.
    EXPECT_EQ(s.m->view, 0) << "a disabled card goes nowhere";
    ImGui::GetIO().DeltaTime = 0.1f;  // 5.1 s
    text = s.frame();
    EXPECT_TRUE(has(text, "Still checking your saved sign-in. Online play requires sign-in.")) << text;
    EXPECT_TRUE(has(text, "Find players on the lobby server.")) << text;
    // An ImGui button fires on release, and only if the press was on it too, so a click takes one
    // frame with the button down and one with it up.
    s.mouse(card.x, card.y, true);
    s.frame();
    s.mouse(card.x, card.y);
    s.frame();
    EXPECT_EQ(s.m->view, k_view_sign_in) << "enabled, and not signed in yet";
}

TEST(NetplayModePage, TheCardsChooseTheMode) {
    NpScreen s;
    s.draw = [&s] { draw_netplay_mode_page(s.m.get(), &s.theme); };
    // The list flag and the status are given leftovers of an earlier visit, to show that choosing
    // a card clears both. Without the reset the view would think its list was already requested
    // and would not ask again.
    s.m->np_list_requested = true;
    safe_copy(s.m->np_status, "old");
    ASSERT_TRUE(s.click("screen", "##card", "lan"));
    EXPECT_EQ(s.m->np_mode, 1);
    EXPECT_EQ(s.m->view, k_view_netplay);
    EXPECT_FALSE(s.m->np_list_requested);
    EXPECT_STREQ(s.m->np_status, "");

    s.host.ints["signin_state"] = 2;
    s.host.ints["signin_available"] = 1;
    // The first click left the view at k_view_netplay. Going back to the mode page is what lets
    // the check below prove that the second click changed it.
    launcher_model_set_view(s.m.get(), k_view_netplay_mode);
    ASSERT_TRUE(s.click("screen", "##card", "online"));
    EXPECT_EQ(s.m->np_mode, 2);
    EXPECT_EQ(s.m->view, k_view_netplay);
    EXPECT_STREQ(s.m->np_status, "Connecting to lobby server…");
}

// ---- The view ----

TEST(NetplayView, TheFirstLanFrameListsAndShowsTheRows) {
    // Draws two rows that between them cover the name tags and the latency forms, then a second
    // frame to show that listing happens once while pumping goes on.
    NpScreen s;
    s.m->np_mode = 1;
    // An empty name, kind 1 and the lock come out as "Unnamed lobby  [PSX-Link] [locked]". The
    // estimate flag set below puts the "~" before "40 ms", which the measured 12 ms of the other
    // row does not get.
    LobbyRow linked = lobby("lan:10.0.0.9:7777", "", 1, 4, 1);
    linked.kind = 1;
    linked.latency_ms = 40;
    linked.latency_estimated = 1;
    LobbyRow open = lobby("lan:10.0.0.8:7777", "Open Room", 2, 2);
    open.spectators_allowed = 1;
    open.spectator_seats = 4;
    open.spectators = 1;
    open.latency_ms = 12;
    offer_lobbies(s.host, {linked, open});
    const std::string text = s.frame();
    EXPECT_EQ(s.host.calls_of("request_lobby_list").size(), 1u);
    // Scope 1 asks for LAN lobbies. It is read from the front of the record because the first call
    // is the one that matters for the first list.
    EXPECT_EQ(s.host.calls_of("set_list_scope").front(), "set_list_scope(1)");
    EXPECT_EQ(s.host.count("connect"), 0) << "LAN needs no lobby server";
    EXPECT_TRUE(s.m->np_list_requested);
    EXPECT_EQ(s.m->np_selected_lobby, -1);
    for (const char* want : {"LOBBIES", "Unnamed lobby  [PSX-Link] [locked]", "1/4", "~40 ms", "Open Room", "2/2",
                             "1/4", "12 ms", "No"})
        EXPECT_TRUE(has(text, want)) << want << " in " << text;
    EXPECT_FALSE(has(text, "SERVER CHAT")) << "no chat on LAN";
    EXPECT_FALSE(has(text, "PLAYERS ONLINE"));
    s.frame();
    EXPECT_EQ(s.host.calls_of("request_lobby_list").size(), 1u) << "once per visit";
    // The host is pumped in each frame drawn, here two, while the list request above stays at one.
    EXPECT_EQ(s.host.count("pump"), 2);

    NpScreen none;
    none.m->np_mode = 1;
    EXPECT_TRUE(has(none.frame(), "No lobbies yet - host one."));
}

// The join has to be refused before the host hears of it, with the reason in the status line. The
// button is found by sweeping the area where it lies, as its exact place depends on the table's
// layout.
TEST(NetplayView, JoinWithoutAnAcceptableDiscSaysWhy) {
    NpScreen s;
    s.m->np_mode = 1;
    s.m->profile = &kSystemProfilePsx;  // a disc game whose disc was not checked
    offer_lobbies(s.host, {lobby("lan:10.0.0.8:7777", "Open Room", 1, 2)});
    s.frame();
    s.frame();
    // The row's Join button sits at the right end of the first row.
    bool said = false;
    // Tries points 3 pixels apart downwards and 6 across, and stops at the first one that produces
    // the expected status. These steps have to stay smaller than the button, or the sweep could
    // pass over it.
    for (float y = 40; y < 140 && !said; y += 3)
        for (float x = 1180; x < 1278 && !said; x += 6) {
            s.mouse(x, y);
            // The pointer rests for one frame before the press, so ImGui has settled what lies
            // under it by the time the button goes down.
            s.frame();
            s.mouse(x, y, true);
            s.frame();
            s.mouse(x, y);
            s.frame();
            said = std::strcmp(s.m->np_status, "Mount the supported .cue dump before joining.") == 0;
            // A point may hit something else that writes a status of its own. Clearing it means
            // the next comparison sees only what the next click wrote.
            if (!said) s.m->np_status[0] = '\0';
        }
    EXPECT_TRUE(said);
    EXPECT_EQ(s.host.count("join_lobby"), 0);
}

// The first screen has a connect that leads nowhere, the second an attempt already running that
// then succeeds. Together they cover the three things the status line can say about the lobby
// server: unreachable, connecting, and nothing once connected.
TEST(NetplayView, OnlineConnectsListsAndWordsAnUnreachableServer) {
    NpScreen s;
    s.m->np_mode = 2;
    s.host.ints["signin_state"] = 2;
    s.frame();
    EXPECT_EQ(s.host.count("connect"), 1);
    EXPECT_EQ(s.host.calls_of("set_player_name").front(), "set_player_name(\"Ann\")");
    // Neither connected nor connecting after the first try: the server is out of reach.
    EXPECT_STREQ(s.m->np_status, "Could not reach lobby server.");

    NpScreen c;
    c.m->np_mode = 2;
    c.host.ints["signin_state"] = 2;
    c.host.ints["is_connecting"] = 1;
    c.frame();
    EXPECT_EQ(c.host.count("connect"), 0) << "a running attempt is not started again";
    EXPECT_STREQ(c.m->np_status, "Connecting to lobby server…");
    // The attempt ends and the connection stands in the same step, so the next frame has to clear
    // the connecting text by itself.
    c.host.ints["is_connecting"] = 0;
    c.host.ints["is_connected"] = 1;
    c.frame();
    EXPECT_STREQ(c.m->np_status, "");
}

TEST(NetplayView, PlayersOnlineLeaveOutBlockedAccountsButNeverTheLocalOne) {
    NpScreen s;
    s.m->np_mode = 2;
    s.host.ints["signin_state"] = 2;
    s.host.ints["is_connected"] = 1;
    // The last argument is the level: 2 takes a player out of the list, 1 keeps the row and marks
    // it "(ignored)". The local account gets level 2 as well, to show that `is_self` wins over it.
    recomp_moderation_set("acc-blocked", "Mallory", 2);
    recomp_moderation_set("acc-ignored", "Ivan", 1);
    recomp_moderation_set("acc-me", "Me", 2);
    struct P {
        const char* name;
        const char* id;
        int self, in_lobby, hosting;
    };
    // Each expected label has one visible source. "Hosting" comes from the local player, who is
    // also in a lobby, "In lobby" from Ivan, and "Player" and "Browsing" from the row with no name
    // and no flags, since Mallory is hidden.
    const std::vector<P> people = {{"Mallory", "acc-blocked", 0, 0, 0},
                                   {"Ivan", "acc-ignored", 0, 1, 0},
                                   {"Me", "acc-me", 1, 1, 1},
                                   {"", "", 0, 0, 0}};
    s.host.ints["online_count"] = static_cast<int>(people.size());
    // There is no range check here, so the handler relies on the view asking only for indices
    // below `online_count`. That is why the count above is taken from the same list.
    s.host.on(&RecompLauncherCNetplayCallbacks::online_get, [people](int i, OnlinePlayer* out) {
        const P& p = people[static_cast<size_t>(i)];
        safe_copy(out->name, p.name);
        safe_copy(out->account_id, p.id);
        out->is_self = p.self;
        out->in_lobby = p.in_lobby;
        out->hosting = p.hosting;
        return 1;
    });
    const std::string text = s.frame();
    EXPECT_TRUE(has(text, "PLAYERS ONLINE")) << text;
    EXPECT_FALSE(has(text, "Mallory")) << text;
    EXPECT_TRUE(has(text, "Ivan")) << text;
    EXPECT_TRUE(has(text, "(ignored)")) << text;
    EXPECT_TRUE(has(text, "Me")) << text;
    EXPECT_TRUE(has(text, "(you)")) << text;
    EXPECT_TRUE(has(text, "Hosting")) << text;
    EXPECT_TRUE(has(text, "In lobby")) << text;
    EXPECT_TRUE(has(text, "Player")) << "an empty name";
    EXPECT_TRUE(has(text, "Browsing")) << text;

    // Narrower than 880: no side panel.
    ImGui::GetIO().DisplaySize = ImVec2(860, 800);
    EXPECT_FALSE(has(s.frame(), "PLAYERS ONLINE"));
}

TEST(NetplayView, TheNamePromptOpensOnce) {
    NpScreen s;
    s.m->np_mode = 1;
    s.m->netplay_player_name[0] = '\0';
    s.frame();
    EXPECT_TRUE(s.m->np_name_modal_open);
    // Whether the prompt was shown is kept apart from whether it is open. With one flag for both,
    // dismissing the dialog under an empty name would bring it back in the next frame.
    EXPECT_TRUE(s.m->np_name_prompted);
    s.m->np_name_modal_open = false;  // dismissed
    s.frame();
    EXPECT_FALSE(s.m->np_name_modal_open) << "asked once";
}

// ---- Host addresses and the settings file ----

TEST(NetplayAddresses, RepeatedAndEmptyAddressesDropAndTheFallbacks) {
    NpScreen s;
    offer_addresses(s.host, {"192.168.1.4", "", "192.168.1.4", "10.0.0.2"});
    np_refresh_host_ip(s.m.get());
    ASSERT_EQ(s.m->np_host_address_count, 2);
    EXPECT_STREQ(s.m->np_host_addresses[1].address, "10.0.0.2");
    EXPECT_STREQ(s.m->np_advertised_ip, "192.168.1.4") << "nothing preferred: the first";
    EXPECT_EQ(s.host.count("host_address_get"), 5) << "asked until the first refusal";

    // With no address list to draw on, the local address becomes a one-entry list with its own
    // label, and is stored as the preferred address too.
    NpScreen local;
    local.host.on(&RecompLauncherCNetplayCallbacks::local_address, [](char* out, size_t n) {
        std::snprintf(out, n, "%s", "172.16.0.3");
        return 1;
    });
    np_refresh_host_ip(local.m.get());
    ASSERT_EQ(local.m->np_host_address_count, 1);
    EXPECT_STREQ(local.m->np_host_addresses[0].label, "Local network");
    EXPECT_STREQ(local.m->np_advertised_ip, "172.16.0.3");
    EXPECT_STREQ(local.m->np_preferred_ip, "172.16.0.3");

    // "Unavailable" is display text, not an address, and hosting is refused while it stands there.
    NpScreen none;
    np_refresh_host_ip(none.m.get());
    EXPECT_STREQ(none.m->np_advertised_ip, "Unavailable");
}

TEST(NetplaySettingsFile, ReadOnceAtTheFirstFrame) {
    NpScreen s;
    s.m->np_mode = 1;
    fs::create_directories(s.scratch.dir / "saves/netplay");
    // One line for each rule of the reader: an empty value changes nothing, a "#" line is skipped,
    // a longer key that merely begins with "lobby_url" is not taken for it, and a carriage return
    // is not part of the value. Binary mode keeps the line ends exactly as written here.
    std::ofstream(s.scratch.dir / kNpNetworkSettingsPath, std::ios::binary)
        << "lobby_url=\n# note\npreferred_ip=10.0.0.2\r\nlobby_url_extra=x\npreferred_port=7790\r\n";
    // The preferred address is the second one offered, so picking it cannot be confused with the
    // default of taking the first.
    offer_addresses(s.host, {"192.168.1.4", "10.0.0.2"});
    s.frame();
    EXPECT_STREQ(s.m->np_lobby_url, "ws://lobby.example:8765") << "an empty value leaves the URL";
    EXPECT_STREQ(s.m->np_advertised_ip, "10.0.0.2") << "the preferred address is picked when offered";
    EXPECT_STREQ(s.m->np_preferred_port, "7790") << "CRLF cut";
    // The whole call list is compared, which checks both the URL handed to the host and that it
    // was handed over just once.
    EXPECT_EQ(s.host.calls_of("set_lobby_server_address"),
              std::vector<std::string>{"set_lobby_server_address(\"ws://lobby.example:8765\")"});
    EXPECT_EQ(s.host.calls_of("apply_saved_flag_1"), std::vector<std::string>{"apply_saved_flag_1(1)"});
    EXPECT_EQ(s.host.calls_of("apply_saved_flag_2"), std::vector<std::string>{"apply_saved_flag_2(1)"});
    s.frame();
    EXPECT_EQ(s.host.count("apply_saved_flag_1"), 1) << "once per process";
}

TEST(NetplaySettingsFile, ALongLineIsReadInPiecesAndTheRestStillCounts) {
    NpScreen s;
    // The value is 5 + 385 = 390 characters, which with "lobby_url=" makes a line of 400. The
    // model keeps the first 255 characters of the value, and the remainder must neither overwrite
    // it nor swallow the next key.
    const std::string url = "ws://" + std::string(385, 'a');
    fs::create_directories(s.scratch.dir / "saves/netplay");
    std::ofstream(s.scratch.dir / kNpNetworkSettingsPath, std::ios::binary)
        << "lobby_url=" << url << "\npreferred_port=9000\n";
    ASSERT_TRUE(np_load_network_settings(s.m.get()));
    EXPECT_EQ(std::string(s.m->np_lobby_url), url.substr(0, 255));
    EXPECT_STREQ(s.m->np_preferred_port, "9000");
    // A null model is answered with false, the same as a file that could not be opened.
    EXPECT_FALSE(np_load_network_settings(nullptr));
}

TEST(NetplaySettingsFile, SavingWritesTheThreeKeysAndAFailureIsQuiet) {
    NpScreen s;
    safe_copy(s.m->np_lobby_url, "ws://x:1");
    // Only the advertised address is set at first, so that one is written under the `preferred_ip`
    // key. Once a preferred address exists, further down, it takes precedence over the advertised
    // one.
    safe_copy(s.m->np_advertised_ip, "10.1.1.1");
    safe_copy(s.m->np_preferred_port, "7001");
    np_save_network_settings(s.m.get());
    EXPECT_EQ(SetupScratch::read(s.scratch.dir / kNpNetworkSettingsPath),
              "lobby_url=ws://x:1\npreferred_ip=10.1.1.1\npreferred_port=7001\n");
    safe_copy(s.m->np_preferred_ip, "10.2.2.2");
    np_save_network_settings(s.m.get());
    EXPECT_EQ(SetupScratch::read(s.scratch.dir / kNpNetworkSettingsPath),
              "lobby_url=ws://x:1\npreferred_ip=10.2.2.2\npreferred_port=7001\n");
    // Lists the folder after two saves: anything but the settings file itself would be a leftover
    // of writing.
    for (const auto& e : fs::directory_iterator(s.scratch.dir / "saves/netplay"))
        EXPECT_EQ(e.path().filename(), "network settings") << "no temporary left";

    NpScreen blocked;
    // A plain file named "saves" makes creating the folder fail whatever rights the test runs
    // with, which a read-only folder would not do for root.
    std::ofstream(blocked.scratch.dir / "saves", std::ios::binary) << "a file where the folder goes";
    testing::internal::CaptureStderr();
    np_save_network_settings(blocked.m.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "a settings file that cannot be written is not reported";
    EXPECT_FALSE(fs::is_directory(blocked.scratch.dir / "saves"));
}

// Types into the port field and ends the edit with Enter. The file must not exist while the field
// is active and must hold all three keys once the edit is finished.
TEST(NetplaySettingsFile, APortEditInTheHostDialogWritesTheKeysBack) {
    NpScreen s;
    s.make_disc_ready();
    offer_addresses(s.host, {"10.0.0.2"});
    s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
    np_refresh_host_ip(s.m.get());
    s.m->np_host_modal_open = true;
    // One frame has to run before the lookup, since ImGui knows a window by name only after it was
    // first drawn.
    s.frame();
    ImGuiWindow* w = ImGui::FindWindowByName("Host Lobby");
    ASSERT_NE(w, nullptr);
    // The port field lives in the address table, whose cells hash under the table's id.
    const ImGuiID field = ImHashStr("##host_port", 0, ImHashStr("##host_lan_conn", 0, w->ID));
    ASSERT_TRUE(s.click_id("Host Lobby", field));
    ASSERT_EQ(GImGui->ActiveId, field) << "the field took the click";
    EXPECT_FALSE(fs::exists(s.scratch.dir / kNpNetworkSettingsPath)) << "nothing saved while typing";
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharacter('1');
    s.frame();
    // No platform backend runs here to fill ImGui's key map, so Enter is tied to slot 13 by hand
    // and that slot is then held down for one frame.
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeysDown[13] = true;
    s.frame();
    io.KeysDown[13] = false;
    s.frame();
    // The new port is read back instead of being written out, because where the typed digit lands
    // depends on the cursor or selection the click left in the field.
    const std::string port = s.m->np_preferred_port;
    EXPECT_NE(port, "7777");
    EXPECT_EQ(SetupScratch::read(s.scratch.dir / kNpNetworkSettingsPath),
              "lobby_url=ws://lobby.example:8765\npreferred_ip=10.0.0.2\npreferred_port=" + port + "\n");
}

// ---- Host Lobby ----

TEST(NetplayHost, CreateLobbyStaysDisabledForABadPortOrAddress) {
    // Each row breaks one thing. 65536 is one past the highest port, 0 is below the lowest, "77a7"
    // has a letter in it, and the two words are what the address field shows when it has no
    // address.
    const struct {
        const char* port;
        const char* ip;
    } cases[] = {{"65536", "10.0.0.2"}, {"0", "10.0.0.2"},       {"77a7", "10.0.0.2"},
                 {"", "10.0.0.2"},      {"7777", "Detecting..."}, {"7777", "Unavailable"},
                 {"7777", ""}};
    for (const auto& c : cases) {
        NpScreen s;
        s.make_disc_ready();
        s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
        safe_copy(s.m->np_preferred_port, c.port);
        safe_copy(s.m->np_advertised_ip, c.ip);
        s.m->np_host_lan_only = true;
        s.m->np_host_modal_open = true;
        // The click's own result is not checked. What counts is that host_lobby was not called and
        // that the dialog is still open.
        s.click("Host Lobby", "Create Lobby");
        EXPECT_EQ(s.host.count("host_lobby"), 0) << c.port << " " << c.ip;
        EXPECT_TRUE(s.m->np_host_modal_open);
    }
    EXPECT_TRUE(np_host_port_ok("1"));
    EXPECT_TRUE(np_host_port_ok("65535"));
    EXPECT_FALSE(np_host_port_ok("-1"));
    // The value would be a valid 65535, but the text is refused all the same, so the check is
    // stricter than converting the text and testing its range.
    EXPECT_FALSE(np_host_port_ok("000065535"));

    // Without an acceptable disc the button stays off too.
    NpScreen disc;
    // Port and address are fine on this screen, which leaves the unchecked disc as the only reason
    // for the button to stay off.
    disc.draw = [&disc] { draw_netplay_host_modal(disc.m.get(), disc.theme); };
    disc.m->profile = &kSystemProfilePsx;
    safe_copy(disc.m->np_advertised_ip, "10.0.0.2");
    disc.m->np_host_modal_open = true;
    disc.click("Host Lobby", "Create Lobby");
    EXPECT_EQ(disc.host.count("host_lobby"), 0);
}

// Meets the same held port twice. An online lobby searches upwards, stores the port it found and
// advertises that one; a LAN lobby keeps the typed port and stops with an error before the host is
// called.
TEST(NetplayHost, AnOnlineLobbyMovesOffAHeldPortAndALanOneIsRefused) {
    HeldPort held;
    ASSERT_GT(held.port, 0);
    const std::string port = std::to_string(held.port);
    {
        NpScreen s;
        s.make_disc_ready();
        s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
        s.host.ints["is_connected"] = 1;
        std::vector<std::string> endpoints;
        // Joins name, endpoint, LAN flag and player count into one text, so a single comparison
        // covers all four. Answering 0 means the lobby was created.
        s.host.on(&RecompLauncherCNetplayCallbacks::host_lobby,
                  [&](const char* name, const char* endpoint, const char*, const RecompLauncherCSettings*, int lan,
                      int players) {
                      endpoints.push_back(std::string(name) + "|" + endpoint + "|" + std::to_string(lan) + "|" +
                                          std::to_string(players));
                      return 0;
                  });
        safe_copy(s.m->np_preferred_port, port.c_str());
        safe_copy(s.m->np_advertised_ip, "10.0.0.2");
        // With the name left empty, the lobby is created as "Netplay Lobby", which the endpoint
        // comparison below checks.
        s.m->np_host_lobby_name[0] = '\0';
        s.m->np_host_modal_open = true;
        ASSERT_TRUE(s.click("Host Lobby", "Create Lobby"));
        ASSERT_EQ(endpoints.size(), 1u);
        const std::string moved = s.m->np_preferred_port;
        EXPECT_NE(moved, port) << "moved off the held port";
        EXPECT_GT(std::stoi(moved), held.port);
        // The search covers 32 ports counting the typed one. With 50000 held, the result lies
        // between 50001 and 50031.
        EXPECT_LE(std::stoi(moved), held.port + 31);
        EXPECT_EQ(endpoints[0], "Netplay Lobby|10.0.0.2:" + moved + "|0|2");
        // The model's own record of the address has to carry the moved port as well, or it would
        // point at the socket someone else holds.
        EXPECT_EQ(std::string(s.m->np_lan_host), "10.0.0.2:" + moved);
        EXPECT_FALSE(s.m->np_host_modal_open);
        EXPECT_FALSE(s.m->np_in_lan_lobby) << "online and connected: the host's lobby";
        EXPECT_EQ(s.m->np_room_max_players, 2);
        EXPECT_EQ(s.host.calls_of("set_input_delay"), std::vector<std::string>{"set_input_delay(6)"});
        // The moved port is also written to the settings file, so the next start begins from the
        // port that worked.
        const std::string saved = SetupScratch::read(s.scratch.dir / kNpNetworkSettingsPath);
        EXPECT_TRUE(has(saved, ("preferred_port=" + moved).c_str())) << saved;
    }
    {
        NpScreen s;
        s.make_disc_ready();
        s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
        safe_copy(s.m->np_preferred_port, port.c_str());
        safe_copy(s.m->np_advertised_ip, "10.0.0.2");
        s.m->np_host_lan_only = true;
        s.m->np_host_modal_open = true;
        ASSERT_TRUE(s.click("Host Lobby", "Create Lobby"));
        EXPECT_EQ(s.host.count("host_lobby"), 0);
        EXPECT_EQ(std::string(np_host_error_for_tests()),
                  "Port " + port + " is already in use. Choose a different port for this LAN lobby.");
        EXPECT_EQ(std::string(s.m->np_preferred_port), port) << "no search for a LAN lobby";
        EXPECT_TRUE(s.m->np_host_modal_open);
        EXPECT_EQ(s.host.count("connect"), 0) << "LAN asks no lobby server";
    }
}

TEST(NetplayHost, TheHostsRefusalsAreWorded) {
    // Answer -4 means the port was taken, and its wording depends on whether the lobby is LAN
    // only. The other failure tried, -1, gets the general sentence, which names no port.
    const struct {
        int rc;
        bool lan;
        const char* error;
    } cases[] = {{-4, false, "No free UDP port near %s. Try again."},
                 {-4, true, "Port %s is already in use. Choose a different port for this LAN lobby."},
                 {-1, false, "Could not create lobby."}};
    for (const auto& c : cases) {
        NpScreen s;
        s.make_disc_ready();
        s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
        s.host.ints["host_lobby"] = c.rc;
        // The port must really be free, so that the launcher's own probe passes and the refusal
        // comes from the host's answer. Starting from the process id keeps test processes running
        // side by side apart: id 61234 gives 40000 + 1234 = 41234.
        const int free_port = launcher_udp_find_free_port(40000 + getpid() % 20000, 32);
        ASSERT_GT(free_port, 0);
        const std::string port = std::to_string(free_port);
        safe_copy(s.m->np_preferred_port, port.c_str());
        safe_copy(s.m->np_advertised_ip, "10.0.0.2");
        s.m->np_host_lan_only = c.lan;
        s.m->np_host_modal_open = true;
        ASSERT_TRUE(s.click("Host Lobby", "Create Lobby"));
        char want[160];
        // The last sentence has no %s in it. printf functions ignore surplus arguments, so one
        // call serves all three rows.
        std::snprintf(want, sizeof want, c.error, port.c_str());
        EXPECT_STREQ(np_host_error_for_tests(), want);
        EXPECT_TRUE(has(s.frame(), want));
        EXPECT_TRUE(s.m->np_host_modal_open);
    }
    // A name the host refuses never reaches host_lobby.
    NpScreen s;
    s.make_disc_ready();
    s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
    // A refused name has an error text of its own in the model, next to the dialog's general error
    // line, and the dialog must stop there before asking for a lobby.
    s.host.ints["name_rejected"] = 1;
    safe_copy(s.m->np_host_lobby_name, "Rude Room");
    safe_copy(s.m->np_advertised_ip, "10.0.0.2");
    s.m->np_host_modal_open = true;
    ASSERT_TRUE(s.click("Host Lobby", "Create Lobby"));
    EXPECT_STREQ(s.m->np_host_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(s.host.count("host_lobby"), 0);
}

TEST(NetplayHost, TheLinkedLayoutIsThePsxLinkOne) {
    NpScreen s;
    s.draw = [&s] { draw_netplay_host_modal(s.m.get(), s.theme); };
    // In this layout the player count follows from the lobby type, two consoles with four players
    // in all, so the dialog sets the maximum to 4 itself and the user does not choose it.
    s.host.ints["link_mode"] = 1;
    s.host.ints["room_layout"] = 1;
    s.m->np_host_modal_open = true;
    s.frame();
    const std::string text = s.frame();
    EXPECT_TRUE(has(text, "PSX-Link — 2 consoles, 4 players")) << text;
    EXPECT_TRUE(has(text, "(set by lobby type)")) << text;
    EXPECT_EQ(s.m->np_host_max_players, 4);
}

// Each screen leaves one thing for the action to stumble on: first the disc, then the player name,
// and last nothing, so the dialog opens with its defaults filled in.
TEST(NetplayFooter, HostLobbyChecksTheDiscAndTheNameFirst) {
    NpScreen s;
    s.m->profile = &kSystemProfilePsx;  // a disc game with no disc checked
    np_host_action(s.m.get());
    EXPECT_FALSE(s.m->np_host_modal_open);
    EXPECT_STREQ(s.m->np_status, "Mount the supported .cue dump before hosting.");

    NpScreen unnamed;
    unnamed.make_disc_ready();
    unnamed.m->netplay_player_name[0] = '\0';
    np_host_action(unnamed.m.get());
    EXPECT_TRUE(unnamed.m->np_name_modal_open);
    EXPECT_FALSE(unnamed.m->np_host_modal_open);

    NpScreen lan;
    lan.make_disc_ready();
    lan.m->np_mode = 1;
    // An empty lobby name is filled from the player name, "Ann" giving "Ann's Lobby". The password
    // of an earlier lobby must not carry over into the new one, hence the "old" set below.
    lan.m->np_host_lobby_name[0] = '\0';
    safe_copy(lan.m->np_host_password, "old");
    offer_addresses(lan.host, {"10.0.0.7"});
    lan.draw = [&lan] { draw_netplay_footer(lan.m.get(), &lan.theme); };
    ASSERT_TRUE(lan.click("screen", "Host Lobby"));
    EXPECT_TRUE(lan.m->np_host_modal_open);
    EXPECT_TRUE(lan.m->np_host_lan_only);
    EXPECT_STREQ(lan.m->np_host_lobby_name, "Ann's Lobby");
    EXPECT_STREQ(lan.m->np_host_password, "");
    EXPECT_STREQ(lan.m->np_advertised_ip, "10.0.0.7");
    EXPECT_EQ(lan.host.count("connect"), 0);
}

// ---- Join ----

TEST(NetplayJoin, RowsAndAnswers) {
    {
        NpScreen s(4);
        // The "lan:" prefix is what makes this a LAN lobby. The rest of the id becomes the stored
        // host address, and the maximum of 0 has to be replaced by the room's own maximum of 4.
        offer_lobbies(s.host, {lobby("lan:10.0.0.5:7777", "Den", 1, 0)});
        std::vector<std::string> binds;
        s.host.on(&RecompLauncherCNetplayCallbacks::join_lobby,
                  [&](const LobbyRow* row, const char* password, const char* bind) {
                      binds.push_back(std::string(row->lobby_id) + "|" + password + "|" + bind);
                      return 0;
                  });
        s.m->np_selected_lobby = 0;
        np_join_selected(s.m.get());
        ASSERT_EQ(binds.size(), 1u);
        EXPECT_EQ(binds[0].rfind("lan:10.0.0.5:7777||0.0.0.0:", 0), 0u) << binds[0];
        EXPECT_TRUE(s.m->np_in_lan_lobby);
        EXPECT_STREQ(s.m->np_lan_host, "10.0.0.5:7777");
        EXPECT_EQ(s.m->np_room_max_players, 4) << "max players 0 takes the room maximum";
    }
    {
        NpScreen s;
        offer_lobbies(s.host, {lobby("abc123", "Server Room", 1, 3)});
        // Leftovers of an earlier LAN lobby. Joining a lobby whose id has no "lan:" prefix has to
        // clear both, or the model would still take itself to be in that LAN room.
        s.m->np_in_lan_lobby = true;
        safe_copy(s.m->np_lan_host, "stale");
        s.m->np_selected_lobby = 0;
        np_join_selected(s.m.get());
        EXPECT_FALSE(s.m->np_in_lan_lobby);
        EXPECT_STREQ(s.m->np_lan_host, "");
        EXPECT_EQ(s.m->np_room_max_players, 3);
    }
    // Answer -2 is worded like -1 here because this path joins without having asked for a
    // password, so the user is not told about a wrong one. A failed join must also leave the LAN
    // flag unset.
    const struct {
        int rc;
        const char* status;
    } answers[] = {{-3, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
                   {-2, "Could not join lobby."},  // no password was asked
                   {-1, "Could not join lobby."}};
    for (const auto& a : answers) {
        NpScreen s;
        offer_lobbies(s.host, {lobby("lan:10.0.0.5:7777", "Den", 1, 2)});
        s.host.ints["join_lobby"] = a.rc;
        s.m->np_selected_lobby = 0;
        np_join_selected(s.m.get());
        EXPECT_STREQ(s.m->np_status, a.status);
        EXPECT_FALSE(s.m->np_in_lan_lobby);
    }
    NpScreen s;
    np_join_selected(s.m.get());
    EXPECT_STREQ(s.m->np_status, "Select a lobby from the server list.");
    s.m->np_selected_lobby = 3;
    np_join_selected(s.m.get());
    EXPECT_STREQ(s.m->np_status, "Selected lobby is no longer available.");
    offer_lobbies(s.host, {lobby("x", "Locked", 1, 2, 1)});
    s.m->np_selected_lobby = 0;
    // The password of an earlier attempt is cleared when the dialog opens, so it is neither shown
    // nor sent for a different lobby.
    safe_copy(s.m->np_join_password, "old");
    np_join_selected(s.m.get());
    EXPECT_TRUE(s.m->np_join_modal_open);
    EXPECT_STREQ(s.m->np_join_password, "");
    EXPECT_EQ(s.host.count("join_lobby"), 0) << "a locked lobby asks the password first";
}

TEST(NetplayJoin, JoinDirectJoinsTheTypedAddress) {
    NpScreen s;
    s.m->np_mode = 1;
    s.draw = [&s] { draw_netplay_dialogs(s.m.get(), &s.theme); };
    std::vector<std::string> ids;
    s.host.on(&RecompLauncherCNetplayCallbacks::join_lobby,
              [&](const LobbyRow* row, const char* password, const char*) {
                  ids.push_back(std::string(row->lobby_id) + "|" + password);
                  return 0;
              });
    safe_copy(s.m->np_direct_ip, "192.168.0.20");
    safe_copy(s.m->np_direct_port, "7800");
    safe_copy(s.m->np_direct_password, "pw");
    s.m->np_direct_open = true;
    ASSERT_TRUE(s.click("Join Direct", "Join"));
    EXPECT_EQ(ids, std::vector<std::string>{"lan:192.168.0.20:7800|pw"});
    EXPECT_STREQ(s.m->np_lan_host, "192.168.0.20:7800");
    EXPECT_FALSE(s.m->np_direct_open);

    // An address the row cannot hold whole is refused, never cut.
    safe_copy(s.m->np_direct_ip, std::string(60, '1').c_str());
    s.m->np_direct_open = true;
    ASSERT_TRUE(s.click("Join Direct", "Join"));
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_STREQ(s.m->np_status, "That host address is too long.");
}

// ---- Automatch ----

TEST(NetplayAutomatch, QueuesAndTheMatchOffer) {
    NpScreen s;
    // A non-zero answer is a refusal. The host's own message is shown if there is one, otherwise a
    // general sentence, and a later success clears the line.
    s.host.ints["automatch_join"] = 1;
    np_automatch_queue(s.m.get(), "ranked");
    EXPECT_STREQ(s.m->np_status, "Could not join the automatch queue.");
    s.host.texts["automatch_message"] = "Queue closed";
    np_automatch_queue(s.m.get(), "ranked");
    EXPECT_STREQ(s.m->np_status, "Queue closed");
    s.host.ints["automatch_join"] = 0;
    np_automatch_queue(s.m.get(), "ranked");
    EXPECT_STREQ(s.m->np_status, "");

    s.draw = [&s] { draw_netplay_automatch_modal(s.m.get(), s.theme); };
    // State 2 brings up the match popup, and going back to 0 at the end of the test closes it.
    s.host.ints["automatch_state"] = 2;
    s.host.on(&RecompLauncherCNetplayCallbacks::match_info, [&](MatchInfo* out) {
        safe_copy(out->opponent_name, "Rival");
        safe_copy(out->queue_name, "Casual");
        out->latency_ms = -1;
        // Read from the host at each call, so the loop below can change the countdown without
        // installing a new handler.
        out->auto_decline_seconds = s.host.ints["seconds"];
        return 1;
    });
    // The two values sit on either side of the limit: at 6 seconds the countdown has its normal
    // colour, at 5 it has already changed.
    for (int seconds : {6, 5}) {
        s.host.ints["seconds"] = seconds;
        s.frame();
        s.frame();
        ImGuiWindow* w = ImGui::FindWindowByName("Match found");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->Active);
        // The countdown is the popup's only text in the error colour.
        const LauncherColor& e = s.theme.warn;
        // The colour goes through GetColorU32, which applies the style's alpha and packs the value
        // the way vertices store it, so the two can be compared directly.
        const ImU32 error_colour = ImGui::GetColorU32(ImVec4(e.r, e.g, e.b, e.a));
        const std::string text = s.frame();
        EXPECT_TRUE(has(text, ("Auto-declines in " + std::to_string(seconds) + "s").c_str())) << text;
        bool in_error_colour = false;
        // The log holds text without colours, so the colour is looked for in the geometry, where
        // the vertices of each drawn letter carry it.
        for (int i = 0; i < w->DrawList->VtxBuffer.Size; ++i)
            in_error_colour = in_error_colour || w->DrawList->VtxBuffer[i].col == error_colour;
        EXPECT_EQ(in_error_colour, seconds <= 5) << seconds;
        EXPECT_TRUE(has(text, "Estimated latency: unknown")) << text;
    }
    EXPECT_TRUE(s.m->np_match_found_opened);
    ASSERT_TRUE(s.click("Match found", "Accept"));
    EXPECT_EQ(s.host.calls_of("match_respond").back(), "match_respond(1)");
    s.host.ints["automatch_state"] = 0;
    s.frame();
    EXPECT_FALSE(s.m->np_match_found_opened);
    // The frame before this one takes the popup down and resets the flag. This one runs without
    // it, and a window that was not drawn in a frame is no longer active.
    s.frame();
    EXPECT_FALSE(ImGui::FindWindowByName("Match found")->Active);
}

// ---- Chat ----

namespace {

// Stands in for a chat log on the host's side: it keeps what the panel sends, answers with
// `answer`, and hands out the stored lines by index. An `answer` of 0 means the text was taken.
struct ChatLog {
    std::vector<RecompLauncherCNetplayChat> lines;
    std::vector<std::string> sent;
    int answer = 0;
    void add(const char* sender, const char* account, const char* text, int from_me = 0, int system = 0) {
        RecompLauncherCNetplayChat c;
        std::memset(&c, 0, sizeof c);
        safe_copy(c.sender_name, sender);
        safe_copy(c.sender_account_id, account);
        safe_copy(c.text, text);
        c.from_me = from_me;
        c.system = system;
        // Numbers start at 1 and rise by one, as the size is read before the line is added: the
        // first line sees size 0 and gets 1.
        c.sequence = static_cast<int>(lines.size()) + 1;
        lines.push_back(c);
    }
    ChatPanelIo io() {
        // The callbacks are plain function pointers, so these lambdas cannot capture and reach the
        // log through `user`. The returned record points at this object and must not outlive it.
        return ChatPanelIo{this,
                           [](void* u, const char* t) {
                               auto* l = static_cast<ChatLog*>(u);
                               l->sent.push_back(t);
                               return l->answer;
                           },
                           [](void* u) { return static_cast<int>(static_cast<ChatLog*>(u)->lines.size()); },
                           [](void* u, int i, RecompLauncherCNetplayChat* out) {
                               *out = static_cast<ChatLog*>(u)->lines[static_cast<size_t>(i)];
                               return 1;
                           }};
    }
};

// Draws the panel in a child of fixed size, so a long log has to scroll. The input, the last seen
// mark and the focus flag live here because the panel expects them to persist from frame to frame.
struct ChatScreen : NpScreen {
    ChatScreen() {
        draw = [this] {
            ImGui::BeginChild("box", ImVec2(600, 300));
            draw_chat_panel(m.get(), theme, log.io(), "room_chat", "CHAT", "Say hello", "Message…",
                            "Chat is not available in this room.", input, &seen, &refocus);
            ImGui::EndChild();
        };
    }
    // ImGui adds a hash to a child window's name, so the log is found by a part of its name. The
    // answer is null until the panel has been drawn once.
    ImGuiWindow* log_window() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "##chat_log")) return w;
        return nullptr;
    }
    ChatLog log;
    char input[256] = {};
    int seen = 0;
    bool refocus = false;
};

}  // namespace

TEST(NetplayChat, TrimsSendsAndKeepsARefusedText) {
    ChatScreen s;
    safe_copy(s.input, "   hi   ");
    ImGuiWindow* box = nullptr;
    s.frame();
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "/box_") && !std::strstr(w->Name, "##chat_log")) box = w;
    ASSERT_NE(box, nullptr);
    const std::string box_name = box->Name;
    // The button's id is seeded by the panel's id text, which is in turn seeded by the box's id,
    // so two panels in one window can each have a Send button.
    const ImGuiID send = ImHashStr("Send", 0, ImHashStr("room_chat", 0, box->ID));
    ASSERT_TRUE(s.click_id(box_name.c_str(), send));
    EXPECT_EQ(s.log.sent, std::vector<std::string>{"hi"});
    EXPECT_STREQ(s.input, "");

    s.log.answer = -1;
    safe_copy(s.input, "   hi   ");
    ASSERT_TRUE(s.click_id(box_name.c_str(), send));
    EXPECT_EQ(s.log.sent.back(), "hi");
    // Trailing blanks are cut from the input itself, while leading ones are only skipped for
    // sending: "   hi   " sends "hi" and leaves "   hi" after a refusal.
    EXPECT_STREQ(s.input, "   hi") << "the tail goes, the text stays";
    EXPECT_STREQ(s.m->np_status, "Chat is not available in this room.");

    safe_copy(s.input, "    ");
    const size_t before = s.log.sent.size();
    ASSERT_TRUE(s.click_id(box_name.c_str(), send));
    EXPECT_EQ(s.log.sent.size(), before) << "blanks send nothing";
    // With nothing to send, the input is not trimmed either, so the four blanks stay.
    EXPECT_STREQ(s.input, "    ");
}

TEST(NetplayChat, IgnoredSendersAreHiddenButNotSystemOrOwnLines) {
    ChatScreen s;
    recomp_moderation_set("acc-ivan", "Ivan", 1);
    // The first three lines carry the ignored account. Only the first is hidden: the second is a
    // system line and the third is the user's own, and both are exempt. The fourth has no sender
    // name and shows "?" in its place.
    s.log.add("Ivan", "acc-ivan", "ignored words");
    s.log.add("", "acc-ivan", "Ivan joined", 0, 1);
    s.log.add("Ann", "acc-ivan", "my own line", 1);
    s.log.add("", "acc-x", "nameless");
    const std::string text = s.frame();
    EXPECT_FALSE(has(text, "ignored words")) << text;
    EXPECT_TRUE(has(text, "Ivan joined")) << text;
    EXPECT_TRUE(has(text, "my own line")) << text;
    EXPECT_TRUE(has(text, "?")) << "an empty sender";
    EXPECT_TRUE(has(text, "nameless")) << text;
    // The hidden line counts as seen too. Otherwise the panel would go on treating it as news that
    // is still to be shown.
    EXPECT_EQ(s.seen, 4);

    ChatScreen empty;
    EXPECT_TRUE(has(empty.frame(), "Say hello"));
}

TEST(NetplayChat, TheLogScrollsDownOncePerNewMessage) {
    ChatScreen s;
    // Sixty lines are far more than a box 300 pixels high can show, which the check on ScrollMax
    // confirms before the scrolling is tested.
    for (int i = 0; i < 60; ++i) s.log.add("Bob", "acc-bob", ("line " + std::to_string(i)).c_str());
    s.frame();
    // A scroll position requested in one frame takes effect when the window begins in the next, so
    // each change is followed by two frames before it is read.
    s.frame();
    ImGuiWindow* w = s.log_window();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->ScrollMax.y, 0.0f);
    EXPECT_EQ(w->Scroll.y, w->ScrollMax.y) << "the first frame shows the newest";
    // The user scrolls up: no new message, so the log stays where the user put it.
    ImGui::SetScrollY(w, 0.0f);
    s.frame();
    s.frame();
    EXPECT_EQ(w->Scroll.y, 0.0f);
    s.log.add("Bob", "acc-bob", "fresh");
    s.frame();
    s.frame();
    EXPECT_EQ(w->Scroll.y, w->ScrollMax.y) << "a new message pulls the log down";
    // 60 lines and the fresh one: the mark reaches 61, so the frames that follow do not pull the
    // log down again.
    EXPECT_EQ(s.seen, 61);
}

TEST(NetplayView, TheServerChatShowsOnlyWhenConnectedOnline) {
    NpScreen s;
    s.m->np_mode = 2;
    s.host.ints["signin_state"] = 2;
    s.host.ints["server_chat_count"] = 0;
    // Mode and sign-in already fit here, so the missing connection alone keeps the chat away until
    // the next step sets it.
    EXPECT_FALSE(has(s.frame(), "SERVER CHAT")) << "not connected";
    s.host.ints["is_connected"] = 1;
    const std::string text = s.frame();
    EXPECT_TRUE(has(text, "SERVER CHAT")) << text;
    EXPECT_TRUE(has(text, "Everyone online for this game sees this")) << text;
}

// ---- Launch ----

TEST(NetplayLaunch, RefusedWithoutAVerifiedGameAndPendingWhileModsFail) {
    auto offer_launch = [](FakeNetplayHost& host) {
        host.on(&RecompLauncherCNetplayCallbacks::launch_get, [](RecompLauncherCNetplayLaunch* out) {
            out->valid = 1;
            out->seat = 1;
            out->session = 77;
            return 1;
        });
    };
    {
        NpScreen s;
        offer_launch(s.host);
        testing::internal::CaptureStderr();
        np_try_launch(s.m.get());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(has(err, "netplay: launch refused: no verified ROM selected")) << err;
        EXPECT_STREQ(s.m->np_status, "Cannot start: select your ROM first.");
        // The refusal is acknowledged, so the host does not offer the same launch again. A mod
        // failure below is handled the other way and leaves the offer open.
        EXPECT_EQ(s.host.count("launch_ack"), 1);
        EXPECT_EQ(s.m->outcome, 0);
    }
    {
        NpScreen s;
        s.make_disc_ready();
        offer_launch(s.host);
        struct Mods {
            int ok = 0;
            int commits = 0;
        } mods;
        RecompLauncherCModProvider provider;
        // Zeroed first, so the provider slots this test does not fill are null and not stray
        // pointers.
        std::memset(&provider, 0, sizeof provider);
        provider.user = &mods;
        provider.commit_netplay = [](void* u, const char*) {
            auto* p = static_cast<Mods*>(u);
            ++p->commits;
            return p->ok;
        };
        provider.error = [](void*) { return "package zed is missing"; };
        s.m->mod_provider = &provider;
        np_try_launch(s.m.get());
        EXPECT_STREQ(s.m->np_status, "Cannot start: package zed is missing");
        EXPECT_EQ(s.host.count("launch_ack"), 0) << "still pending";
        EXPECT_EQ(s.m->outcome, 0);
        // The offer was not acknowledged, so the second try fetches it again and commits the mods
        // again. That makes two commits but one acknowledgement, and only now is the launch copied
        // into the settings.
        mods.ok = 1;
        np_try_launch(s.m.get());
        EXPECT_EQ(mods.commits, 2);
        EXPECT_EQ(s.host.count("launch_ack"), 1);
        EXPECT_EQ(s.m->outcome, 1);
        EXPECT_EQ(s.m->settings.netplay_launch.valid, 1);
        EXPECT_EQ(s.m->settings.netplay_launch.session, 77u);
    }
    {
        NpScreen s;
        s.make_disc_ready();
        s.host.ints["launch_get"] = 1;  // filled, but no launch in it
        np_try_launch(s.m.get());
        EXPECT_EQ(s.m->outcome, 0);
        EXPECT_EQ(s.host.count("launch_ack"), 0);
    }
}

TEST(NetplayLaunch, TheViewTakesAReadyLaunch) {
    NpScreen s;
    s.make_disc_ready();
    s.m->np_mode = 1;
    // The test does not call np_try_launch itself. A ready launch has to be noticed while the view
    // is drawn, and one frame is enough.
    s.host.ints["launch_ready"] = 1;
    s.host.on(&RecompLauncherCNetplayCallbacks::launch_get, [](RecompLauncherCNetplayLaunch* out) {
        out->valid = 1;
        return 1;
    });
    s.frame();
    EXPECT_EQ(s.m->outcome, 1);
}

// Walks the answers from -1 for no PlayStation game, through the switch, to the card file. The
// file's state counts only once it has been inspected.
TEST(NetplayMemcard, WhetherTheFirstCardTakesPart) {
    NpScreen s;
    EXPECT_EQ(np_local_memcard_has_card(nullptr), -1);
    s.m->profile = &kSystemProfileSnes;
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), -1);
    s.m->profile = &kSystemProfilePsx;
    s.m->settings.memcard_enabled[0] = -1;
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 0);
    s.m->settings.memcard_enabled[0] = 1;
    // A card that is switched on but has no path still takes part.
    s.m->settings.memcard_path[0][0] = '\0';
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 1);
    safe_copy(s.m->settings.memcard_path[0], "card1.mcd");
    s.m->memcard_inspected[0] = true;
    // Inspected and found unformatted is the one file state that keeps the card out.
    s.m->memcard_formatted[0] = false;
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 0);
    s.m->memcard_formatted[0] = true;
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 1);
    // The formatted flag is false again, but without an inspection it says nothing about the file,
    // so the card is not ruled out.
    s.m->memcard_inspected[0] = false;
    s.m->memcard_formatted[0] = false;
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 1);
    // Switched off on the dashboard: the model keeps the switch as 0.
    launcher_model_toggle_memcard(s.m.get(), 0);
    ASSERT_EQ(s.m->settings.memcard_enabled[0], 0);
    EXPECT_EQ(np_local_memcard_has_card(s.m.get()), 0);
    // And off in the settings the host handed in.
    auto off = launcher_test_model("Netplay Game", "PLAYSTATION", [](RecompLauncherCGameInfo&, RecompLauncherCSettings& set) {
        set.memcard_enabled[0] = -1;
        safe_copy(set.memcard_path[0], "card1.mcd");
    });
    off->profile = &kSystemProfilePsx;
    EXPECT_EQ(np_local_memcard_has_card(off.get()), 0);
}
