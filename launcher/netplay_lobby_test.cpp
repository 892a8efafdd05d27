// The lobby room's snapshot of the host's table and the mod files of the host's plan that this
// player still has to select, over the fake host and a mod provider that only knows files.
#include "launcher/netplay_lobby.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_pick.h"
#include "launcher/test/netplay_lobby_test_util.h"
#include "launcher/test/netplay_screen_test_util.h"

namespace {

// The lobby code keeps state between calls, so it is reset both before and after each fixture.
// Tests that loop over cases build a new fixture per case, so no case starts from what the
// previous one left behind.
struct LobbySnap {
    LobbySnap() { np_lobby_reset_for_tests(); }
    ~LobbySnap() { np_lobby_reset_for_tests(); }
    LobbySnapshot take() {
        LobbySnapshot s;
        np_lobby_snapshot(screen.m.get(), &screen.host.table, &s);
        return s;
    }
    NpScreen screen;
    // Tests hand the address of this vector to lobby_offer_members, so it lives in the fixture
    // next to the fake host and not in a temporary.
    std::vector<RecompLauncherCNetplayMember> members;
};

}  // namespace

TEST(LobbySnapshot, WithoutSlotsTheRoomHasItsDefaultSeatsAndNobody) {
    RecompLauncherCNetplayCallbacks empty;
    std::memset(&empty, 0, sizeof empty);  // a null user word: a call through any slot would crash
    // The 4 given to the model is the game's own player count, which becomes the seat count as
    // long as neither the host nor the model has a room size.
    auto m = netplay_test_model(&empty, 4);
    LobbySnapshot s;
    np_lobby_snapshot(m.get(), &empty, &s);
    EXPECT_EQ(s.seat_count, 4);
    EXPECT_EQ(s.seated, 0);
    EXPECT_EQ(s.spectator_rows, 0);
    EXPECT_FALSE(s.local_is_host);
    EXPECT_FALSE(s.linked_consoles);
    EXPECT_TRUE(s.need_game_copy);
    m->np_room_max_players = 3;
    np_lobby_snapshot(m.get(), &empty, &s);
    EXPECT_EQ(s.seat_count, 3) << "the stored room size wins over the game's";
}

TEST(LobbySnapshot, SeatCountFromTheHostStoredOrTheGame) {
    // `answer` is what the host reports as room_max_players and `stored` is np_room_max_players
    // before the snapshot. With {5, 2, 5, 5} the host's 5 beats the stored 2 and is written back
    // to the model. With {-4, 40, 8, 40} the negative answer is ignored, the stored 40 gives 8
    // seats, and the model still holds 40 afterwards.
    struct Case {
        int answer, stored, seats, stored_after;
    } cases[] = {
        {12, 0, 8, 12},  // limited to 8 seats, the host's 12 kept
        {5, 2, 5, 5},
        {1, 3, 3, 3},  // 1 is no answer: the stored value
        {0, 0, 2, 0},  // nothing stored: the game's two players
        {-4, 40, 8, 40},
    };
    for (const Case& c : cases) {
        LobbySnap t;
        t.screen.host.ints["room_max_players"] = c.answer;
        t.screen.m->np_room_max_players = c.stored;
        const LobbySnapshot s = t.take();
        EXPECT_EQ(s.seat_count, c.seats) << c.answer << " " << c.stored;
        EXPECT_EQ(t.screen.m->np_room_max_players, c.stored_after) << c.answer << " " << c.stored;
    }
}

TEST(LobbySnapshot, SpectatorRowsOnlyWhenSupportedAndBased) {
    // Six offered slots give only 4 rows, while three give 3. A base of 0, a negative slot count
    // or a host without spectator support each give no rows, even when the other values are
    // usable.
    struct Case {
        int supported, slots, base, rows;
    } cases[] = {{1, 6, 8, 4}, {1, 3, 8, 3}, {1, 6, 0, 0}, {1, -2, 8, 0}, {0, 4, 8, 0}};
    for (const Case& c : cases) {
        LobbySnap t;
        t.screen.host.ints["spectators_supported"] = c.supported;
        t.screen.host.ints["spectator_slots"] = c.slots;
        t.screen.host.ints["spectator_base"] = c.base;
        const LobbySnapshot s = t.take();
        EXPECT_EQ(s.spectator_rows, c.rows) << c.supported << " " << c.slots << " " << c.base;
        // Without rows the base is left unchecked, so the test does not fix its value for that
        // case.
        if (c.rows) {
            EXPECT_EQ(s.spectator_base, c.base);
        }
    }
}

TEST(LobbySnapshot, MembersAreSeatedByPositionAndOutOfRangeOnesDropped) {
    LobbySnap t;
    FakeNetplayHost& host = t.screen.host;
    host.ints["room_max_players"] = 4;
    host.ints["spectators_supported"] = 1;
    host.ints["spectator_slots"] = 2;
    host.ints["spectator_base"] = 8;
    // A spectator's row is its position minus the base of 8: 9 gives row 1, while 7 gives -1 and
    // has to be dropped.
    RecompLauncherCNetplayMember watcher = lobby_member(9, "Watcher"), early = lobby_member(7, "Early");
    watcher.is_spectator = early.is_spectator = 1;  // rows 1 and -1
    // Without the spectator flag a position is a seat index, so the same 9 that is valid for
    // Watcher lies outside the seats here, as does -1.
    RecompLauncherCNetplayMember far = lobby_member(9, "Far"), negative = lobby_member(-1, "Negative");
    // The order of the list matters: First and Second both claim seat 1, and the check below
    // expects the later one to hold it.
    t.members = {lobby_member(0, "Ann"), lobby_member(1, "First"), lobby_member(1, "Second"), lobby_member(2, ""),
                 far, negative, watcher, early, lobby_member(5, "Beyond")};
    lobby_offer_members(host, &t.members);
    const LobbySnapshot s = t.take();
    EXPECT_STREQ(s.seats[0].name, "Ann");
    EXPECT_STREQ(s.seats[1].name, "Second") << "a later record replaces an earlier one";
    EXPECT_FALSE(s.seat_taken[2]) << "an empty name leaves the seat free";
    EXPECT_EQ(s.seats[2].position, 2) << "the record itself is kept";
    EXPECT_TRUE(s.spectator_taken[1]);
    EXPECT_STREQ(s.spectators[1].name, "Watcher");
    EXPECT_FALSE(s.spectator_taken[0]);
    EXPECT_TRUE(s.seat_taken[5]) << "seated beyond the room's seats, still stored";
    // Ann and Second are the two counted. Seat 2 has no name, and Beyond sits at 5 in a room of 4.
    EXPECT_EQ(s.seated, 2) << "only seats below the seat count count";
}

TEST(LobbySnapshot, ReadinessListsWhoHoldsTheMatchUp) {
    LobbySnap t;
    FakeNetplayHost& host = t.screen.host;
    host.ints["room_max_players"] = 5;
    RecompLauncherCNetplayMember owner = lobby_member(0, "Hostess", 0);
    owner.is_host = 1;  // never listed, even without a game copy
    RecompLauncherCNetplayMember files = lobby_member(1, "Filer");
    files.mods_reported = 1;
    files.missing_files = 2;
    safe_copy(files.missing_file_keys, "pkg/alpha;pkg/beta");
    // A copy of Filer with the same missing files, differing only in seat, name and is_self. The
    // count of 1 below shows that the local player is left out of the list of others who need
    // files.
    RecompLauncherCNetplayMember self = files;
    self.position = 2;
    safe_copy(self.name, "Me");
    self.is_self = 1;
    // Lacks a mod as well as a file. Missing mods take precedence, so this member appears among
    // those not ready and not in the files text.
    RecompLauncherCNetplayMember mods = lobby_member(3, "Modless");
    mods.mods_reported = 1;
    mods.missing_mods = 1;
    mods.missing_files = 1;
    t.members = {owner, files, self, mods, lobby_member(4, "Gameless", 0)};
    lobby_offer_members(host, &t.members);
    const LobbySnapshot s = t.take();
    EXPECT_EQ(s.needs_files_count, 1);
    EXPECT_STREQ(s.needs_files_text, "Filer (alpha, beta)") << "no provider: the feature ids";
    EXPECT_EQ(s.not_ready_count, 2);
    EXPECT_STREQ(s.not_ready_names, "Modless, Gameless");
}

TEST(LobbySnapshot, LongNameListsAreCutAtTheirSize) {
    LobbySnap t;
    t.screen.host.ints["room_max_players"] = 8;
    RecompLauncherCNetplayMember owner = lobby_member(0, "Host");
    owner.is_host = 1;
    t.members = {owner};
    std::string expected;
    for (int i = 1; i < 8; ++i) {
        // Each name repeats its own letter, b to h, so a wrong order or a wrong cut would show.
        // Seven names of 40 characters and six separators make 292 characters. The 159 that remain
        // hold three whole names with their separators (126) and 33 characters of the fourth.
        const std::string name = std::string(40, static_cast<char>('a' + i));
        t.members.push_back(lobby_member(i, name.c_str(), 0));
        expected += (expected.empty() ? "" : ", ") + name;
    }
    lobby_offer_members(t.screen.host, &t.members);
    const LobbySnapshot s = t.take();
    // The count covers every member who is not ready, including those whose names were cut from
    // the text.
    EXPECT_EQ(s.not_ready_count, 7);
    EXPECT_EQ(std::strlen(s.not_ready_names), 159u);
    EXPECT_EQ(std::string(s.not_ready_names), expected.substr(0, 159));
}

TEST(LobbySnapshot, LinkedConsolesOnlyAboveThreeSeats) {
    // From four seats on, either layout 1 or a set link mode is enough: {4, 1, 0} and {4, 2, 1}
    // both link. With three seats the same values do not, and eight seats alone do not either.
    struct Case {
        int seats, layout, link, linked;
    } cases[] = {{3, 1, 1, 0}, {4, 1, 0, 1}, {4, 2, 1, 1}, {4, 2, 0, 0}, {8, 0, 0, 0}};
    for (const Case& c : cases) {
        LobbySnap t;
        t.screen.host.ints["room_max_players"] = c.seats;
        t.screen.host.ints["room_layout"] = c.layout;
        t.screen.host.ints["link_mode"] = c.link;
        const LobbySnapshot s = t.take();
        EXPECT_EQ(s.linked_consoles, c.linked != 0) << c.seats << " " << c.layout << " " << c.link;
        if (c.seats <= 3) {
            // In a small room the answer cannot matter, so the host must not even be asked for its
            // layout.
            EXPECT_EQ(t.screen.host.count("room_layout"), 0);
        }
    }
}

// ---- Mod files ----

namespace {

// Adds a mod provider and a plan to the snapshot fixture. The constructor passes on the addresses
// of `files` and `plan`, so tests can refill both later and the lobby code sees the new content
// without another offer.
struct LobbyFiles : LobbySnap {
    LobbyFiles() {
        screen.m->mod_provider = &files.provider;
        lobby_offer_plan(screen.host, &plan);
    }
    // Registers one file under a "package/feature" key. Repeated calls with the same key add to
    // that feature's list, so one feature can need several files.
    void need(const char* key, const char* id, const char* label, bool required = true, bool present = false) {
        files.files[key].push_back({id, label, required, present, ""});
    }
    LobbyFileProvider files;
    std::vector<RecompLauncherCNetplayPlanEntry> plan;
};

std::vector<std::string> labels_of(const std::vector<LobbyMissingFile>& list) {
    std::vector<std::string> out;
    for (const LobbyMissingFile& f : list) out.push_back(f.package_id + "/" + f.feature_id + ":" + f.resource.label);
    return out;
}

}  // namespace

TEST(LobbyModFiles, RequiredFilesNotPresentOfInstalledEntriesOnce) {
    LobbyFiles t;
    t.need("pkg/music", "bgm", "Music disc");
    t.need("pkg/music", "opt", "Optional art", false);
    t.need("pkg/music", "have", "Present file", true, true);
    t.need("pkg/voices", "bgm2", "Music disc");  // the same file again
    t.need("pkg/voices", "vox", "Voice disc");
    t.need("other/skin", "tex", "Textures");
    // The stray commas in ",music,,voices," must not produce empty features. The entry for other
    // is created with 0, and its required Textures stays out of the expected result. The last
    // entry names no feature at all.
    t.plan = {lobby_plan_entry("pkg", ",music,,voices,"), lobby_plan_entry("other", "skin", 0),
              lobby_plan_entry("empty", "")};
    const auto list = lobby_local_missing_files(t.screen.m.get(), &t.screen.host.table);
    // Duplicates are recognised by label, since the ids bgm and bgm2 differ. The first feature
    // that asks for the file, pkg/music, is the one listed.
    EXPECT_EQ(labels_of(list), (std::vector<std::string>{"pkg/music:Music disc", "pkg/voices:Voice disc"}));
    const LobbySnapshot s = t.take();
    EXPECT_EQ(s.local_missing_count, 2u);
    EXPECT_STREQ(s.local_missing_text, "Music disc, Voice disc");
    // Without a provider nothing is known about files, so the list is empty even though the plan
    // still names features.
    t.screen.m->mod_provider = nullptr;
    EXPECT_TRUE(lobby_local_missing_files(t.screen.m.get(), &t.screen.host.table).empty());
}

TEST(LobbyModFiles, LabelsOfReportedKeys) {
    LobbyFiles t;
    t.need("a", "f1", "First");
    t.need("a/f", "f1", "File one");
    t.need("a/f", "f2", "File two", true, true);  // present or not, a required file is named
    t.need("a/f", "f3", "Extra", false);
    // Blank parts between semicolons are skipped and a repeated key adds no label twice. A key the
    // provider has no files for falls back to the part after the slash, so "a/missing" gives
    // "missing"; a key without a slash gives nothing.
    struct Case {
        const char* keys;
        const char* labels;
    } cases[] = {
        {";a/f;;a/f", "File one, File two"},
        {"nofeature", ""},
        {"a/missing", "missing"},
        {"a/missing;a/f", "missing, File one, File two"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lobby_files_labels(t.screen.m.get(), c.keys), c.labels) << c.keys;
    t.screen.m->mod_provider = nullptr;
    EXPECT_EQ(lobby_files_labels(t.screen.m.get(), "a/f"), "f");
}

TEST(LobbyModFiles, ThePopupAsksAgainOnlyWhenTheKeyGrowsLonger) {
    LobbyFiles t;
    t.screen.make_disc_ready();
    t.need("pkg/long_feature_name", "long_resource_name", "Long");
    t.plan = {lobby_plan_entry("pkg", "long_feature_name")};
    t.screen.draw = [&t] { draw_lobby_mod_files_popup(t.screen.m.get(), t.screen.theme, &t.screen.host.table, false); };
    std::string text = t.screen.frame();
    // The first frame lets the popup open; the checks read the second one. The later steps draw an
    // extra frame for the same reason.
    text = t.screen.frame();
    EXPECT_TRUE(has(text, "Mod files needed")) << text;
    EXPECT_TRUE(has(text, "The host enabled mods that use files")) << text;
    EXPECT_TRUE(has(text, "Not selected")) << text;
    ASSERT_TRUE(t.screen.click("Mod files needed", "Later"));
    EXPECT_FALSE(has(t.screen.frame(), "Mod files needed")) << "the same set after Later stays closed";
    // Another file with a shorter key replaces the first: the key did not grow, so it stays closed.
    t.files.files.clear();
    // Both the feature and the resource name are much shorter than before, so a key built from
    // them shrinks although the missing file is a different one.
    t.need("p/s", "r", "Short");
    t.plan = {lobby_plan_entry("p", "s")};
    t.screen.frame();
    text = t.screen.frame();
    EXPECT_FALSE(has(text, "Mod files needed")) << text;
    // A second file makes the key longer: it asks again.
    t.need("p/s", "r2", "Second");
    t.screen.frame();
    text = t.screen.frame();
    EXPECT_TRUE(has(text, "Mod files needed")) << text;
    EXPECT_TRUE(has(text, "Second")) << text;
    // Every file chosen: the popup closes by itself.
    t.files.files["p/s"][0].present = true;
    t.files.files["p/s"][1].present = true;
    t.screen.frame();
    EXPECT_FALSE(has(t.screen.frame(), "Mod files needed"));
}

namespace {

// The picker layer consists of plain function pointers, whose lambdas cannot capture, so what they
// receive is recorded in these file-level variables.
std::string s_picked_title;
std::vector<std::string> s_picked_patterns;

// Stands in for the native file dialog: it records the title and filters and returns 0 without
// writing a path, so no real dialog appears.
const PickNativeLayer k_lobby_pick_layer = {
    [] { return 1; },
    [](const char* title, const char* const* patterns, int count, const char*, char*, size_t) {
        s_picked_title = title ? title : "";
        // The strings are copied, so the test can compare them after the call without relying on
        // the caller's pointers.
        s_picked_patterns.assign(patterns, patterns + count);
        return 0;
    },
    nullptr,
    nullptr,
};

}  // namespace

TEST(LobbyModFiles, TheGameCopyPickerTitleAndFilters) {
    static const char* const k_own[] = {"*.iso"};
    // An empty and a null noun both fall back to "ROM". Cases without patterns of their own expect
    // the filters of the model's profile.
    struct Case {
        const char* noun;
        bool own_patterns;
        const char* title;
    } cases[] = {{"", false, "Select ROM"}, {nullptr, true, "Select ROM"}, {"Disc", false, "Select Disc"}};
    ui_pick_set_native_layer(&k_lobby_pick_layer);
    for (const Case& c : cases) {
        LobbySnap t;
        LauncherModel* m = t.screen.m.get();
        m->media_word = c.noun;
        m->media_patterns = c.own_patterns ? k_own : nullptr;
        m->media_pattern_count = c.own_patterns ? 1 : 0;
        // Cleared for each case, so a picker that is never called cannot pass with the values
        // recorded by the case before.
        s_picked_title.clear();
        s_picked_patterns.clear();
        lobby_pick_game_rom(m);
        EXPECT_EQ(s_picked_title, c.title);
        const std::vector<std::string> expected =
            c.own_patterns ? std::vector<std::string>{"*.iso"}
                           : std::vector<std::string>(m->profile->media_patterns,
                                                      m->profile->media_patterns + m->profile->media_pattern_count);
        EXPECT_EQ(s_picked_patterns, expected) << c.title;
    }
    // The layer is global to the process, so it is taken out again before other tests run.
    ui_pick_set_native_layer(nullptr);
}
