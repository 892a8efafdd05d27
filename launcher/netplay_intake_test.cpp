// The host's error codes worded into the model, and the block list's sends over connections,
// against the scriptable fake host.
#include "launcher/netplay_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/recomp_moderation.h"
#include "launcher/test/netplay_fake_host_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

// A fake host whose last error is `code` until it is cleared.
struct IntakeHost {
    // The callbacks capture this object's address, so an IntakeHost must stay where it was built
    // and not be copied or moved. last_error hands out a pointer into the string that
    // clear_last_error empties, much like a host that reuses its buffer.
    explicit IntakeHost(const std::string& code) : error(code) {
        host.on(&RecompLauncherCNetplayCallbacks::last_error, [this]() { return error.c_str(); });
        host.on(&RecompLauncherCNetplayCallbacks::clear_last_error, [this]() { error.clear(); });
        m = netplay_test_model(&host.table);
        // Calls made while the model was being built are dropped, so the counts in the tests begin
        // with the first ingest.
        host.calls.clear();
    }
    void ingest() { np_ingest_last_error(m.get(), &host.table); }
    std::string error;
    FakeNetplayHost host;
    // Declared last and therefore destroyed first, while the host table it was built on still
    // exists.
    std::unique_ptr<LauncherModel> m;
};

}  // namespace

TEST(NetplayIntake, EachCodeIsWordedInItsPlace) {
    const struct {
        const char* code;
        const char* status;
    } rows[] = {
        {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play."},
        {"ice_not_connected", launcher_model_relay_error_text("ice_not_connected", 0)},
        {"host_relay_unproven", launcher_model_relay_error_text("host_relay_unproven", 0)},
        {"host_relay_spectators", launcher_model_relay_error_text("host_relay_spectators", 0)},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy velgarde main."},
        {"connect_timeout_ice",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"need_playersx", "Lobby error: need_playersx"},
        {"NOT_HOST", "Lobby error: NOT_HOST"},
        {"something_new", "Lobby error: something_new"},
    };
    // The last three rows are near misses or unknown codes: one extra letter, a different case and
    // a new word. They show that matching is exact and that the raw code is passed on. Each row
    // gets its own host, so no status text carries over.
    for (const auto& r : rows) {
        IntakeHost h(r.code);
        h.ingest();
        // Texts past 159 characters are cut at the end of the status line.
        EXPECT_EQ(std::string(h.m->np_status), std::string(r.status).substr(0, 159)) << r.code;
        EXPECT_EQ(h.host.count("clear_last_error"), 1) << r.code;
        EXPECT_TRUE(h.error.empty());
        // These codes belong to the status line, so neither name popup may open.
        EXPECT_FALSE(h.m->np_name_modal_open);
        EXPECT_FALSE(h.m->np_host_modal_open);
        // The first call emptied the error, so the second finds nothing to word and must not clear
        // again.
        h.ingest();
        EXPECT_EQ(h.host.count("clear_last_error"), 1) << "each code once";
    }
}

// Both refusals must open their own popup and leave the status line empty. Only the player's name
// is wiped as well, which is why it is filled with a value first.
TEST(NetplayIntake, NameRefusalsGoToTheirModals) {
    IntakeHost name("name_rejected");
    safe_copy(name.m->netplay_player_name, "Bob");
    name.ingest();
    EXPECT_STREQ(name.m->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(name.m->netplay_player_name, "");
    EXPECT_TRUE(name.m->np_name_modal_open);
    EXPECT_TRUE(name.m->np_name_prompted);
    EXPECT_STREQ(name.m->np_status, "");

    IntakeHost lobby("lobby_name_rejected");
    lobby.ingest();
    EXPECT_STREQ(lobby.m->np_host_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(lobby.m->np_host_modal_open);
    EXPECT_STREQ(lobby.m->np_status, "");
}

// The five codes in the loop are settled before the relay texts are looked up, so asking the host
// for a hint would be wasted. Any later code asks exactly once, with argument 0.
TEST(NetplayIntake, TheRelayHintIsAskedOnlyPastTheFirstFiveRows) {
    for (const char* code :
         {"name_rejected", "lobby_name_rejected", "password_invalid", "need_players", "missing_endpoints"}) {
        IntakeHost h(code);
        h.ingest();
        EXPECT_EQ(h.host.count("relay_hint"), 0) << code;
    }
    IntakeHost without("relay_unavailable");
    without.ingest();
    EXPECT_STREQ(without.m->np_status, launcher_model_relay_error_text("relay_unavailable", 0));
    EXPECT_EQ(without.host.calls_of("relay_hint"), std::vector<std::string>{"relay_hint(0)"});

    IntakeHost with("relay_unavailable");
    // A value other than 1 shows that any nonzero hint is passed on as 1.
    with.host.ints["relay_hint"] = 5;
    with.ingest();
    EXPECT_STREQ(with.m->np_status, launcher_model_relay_error_text("relay_unavailable", 1));
    // Makes sure that the hint really changes the sentence; otherwise the comparison above would
    // prove nothing.
    EXPECT_STRNE(with.m->np_status, without.m->np_status);

    IntakeHost missing("relay_unavailable");
    // The hint is set and its slot then removed, so the result must equal the text without a hint.
    missing.host.ints["relay_hint"] = 1;
    missing.host.drop(&RecompLauncherCNetplayCallbacks::relay_hint);
    missing.ingest();
    EXPECT_STREQ(missing.m->np_status, without.m->np_status);
}

TEST(NetplayIntake, CooldownTakesTheMatchmakersWords) {
    IntakeHost h("cooldown");
    h.host.texts["automatch_message"] = "Wait 30 s";
    h.ingest();
    EXPECT_STREQ(h.m->np_status, "Matchmaking: Wait 30 s");
    // A slot that answers with empty text must give the same phrase as one that gives no message.
    IntakeHost empty("cooldown");
    empty.host.texts["automatch_message"] = "";
    empty.ingest();
    EXPECT_STREQ(empty.m->np_status, "Matchmaking: Cooldown For Declining");
}

// Covers the ways in which there can be no code: empty text, a null answer, a null model and a
// null table. The status set beforehand must survive, and nothing beyond last_error may be called.
TEST(NetplayIntake, NothingHappensWithoutACode) {
    IntakeHost h("");
    safe_copy(h.m->np_status, "kept");
    h.ingest();
    EXPECT_EQ(h.host.calls, std::vector<std::string>{"last_error"});
    EXPECT_STREQ(h.m->np_status, "kept");
    h.host.on(&RecompLauncherCNetplayCallbacks::last_error, []() -> const char* { return nullptr; });
    h.ingest();
    EXPECT_EQ(h.host.count("clear_last_error"), 0);
    // These two calls have no expectation of their own; they pass by returning without touching
    // the null argument.
    np_ingest_last_error(nullptr, &h.host.table);
    np_ingest_last_error(h.m.get(), nullptr);
    // A host without the clear slot still gets its code worded.
    IntakeHost no_clear("not_host");
    no_clear.host.drop(&RecompLauncherCNetplayCallbacks::clear_last_error);
    no_clear.ingest();
    EXPECT_STREQ(no_clear.m->np_status, "Only the host can start the match.");
}

// Two cuts happen here. The 300 letters are first cut to 159 when the code is copied, and the 13
// characters of "Lobby error: " then make a line of 172, which is cut to 159 again. That leaves
// 159 - 13 = 146 letters after the prefix.
TEST(NetplayIntake, ALongCodeIsCutAtTheEndOfTheStatusLine) {
    IntakeHost h(std::string(300, 'e'));
    h.ingest();
    EXPECT_EQ(std::string(h.m->np_status), "Lobby error: " + std::string(159 - 13, 'e'));
}

// Walks one connection through its life: offline, connected, changed twice, dropped and connected
// again. The order matters, because each expected count includes the sends before it.
TEST(NetplayBlocks, SentOncePerConnectionAndOnEveryChange) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("np_blocks");
    recomp_moderation_load(dir.c_str());
    recomp_moderation_set("a1", "Ann", 2);
    // Set to 1 rather than 2, this account must not appear in the list that is sent, which is
    // expected to be "a1;b2".
    recomp_moderation_set("i1", "Ivy", 1);
    recomp_moderation_set("b2", "Ben", 2);
    FakeNetplayHost host;
    auto m = netplay_test_model(&host.table);
    host.ints["is_connected"] = 0;
    np_push_blocks(m.get());  // a disconnected frame starts every test from "not sent"
    host.calls.clear();

    np_push_blocks(m.get());
    EXPECT_EQ(host.count("set_block_list"), 0) << "never while disconnected";
    host.ints["is_connected"] = 1;
    np_push_blocks(m.get());
    // The second frame has the same connection and the same list, so it must add no send.
    np_push_blocks(m.get());
    EXPECT_EQ(host.calls_of("set_block_list"), std::vector<std::string>{"set_block_list(\"a1;b2\")"});

    recomp_moderation_set("a1", nullptr, 0);  // unblocked while connected: the shorter list at once
    np_push_blocks(m.get());
    // Removing the last account leaves an empty list, which still has to be sent so that the host
    // drops the old one.
    recomp_moderation_set("b2", nullptr, 0);
    np_push_blocks(m.get());
    EXPECT_EQ(
        host.calls_of("set_block_list"),
        (std::vector<std::string>{"set_block_list(\"a1;b2\")", "set_block_list(\"b2\")", "set_block_list(\"\")"}));

    host.ints["is_connected"] = 0;
    // This disconnected frame is needed: np_push_blocks notices a reconnect only if it was called
    // while the connection was down.
    np_push_blocks(m.get());
    host.ints["is_connected"] = 1;
    np_push_blocks(m.get());
    // Three sends came from the first list and its two changes, and the fourth from the reconnect.
    EXPECT_EQ(host.count("set_block_list"), 4) << "a reconnect sends the unchanged list again";
    EXPECT_EQ(host.calls_of("set_block_list").back(), "set_block_list(\"\")");

    // Without the connection slot the host counts as disconnected.
    recomp_moderation_set("c3", "Cy", 2);
    host.drop(&RecompLauncherCNetplayCallbacks::is_connected);
    np_push_blocks(m.get());
    EXPECT_EQ(host.count("set_block_list"), 4);
    // With an error code the removal reports a failure instead of throwing, so a leftover
    // directory can't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
