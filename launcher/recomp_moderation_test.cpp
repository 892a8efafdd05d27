// The moderation list over files in scratch folders: what loads, what is written, the removal
// order, the blocked list's cut, and a folder that cannot be written.
#include "launcher/recomp_moderation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, so comparisons with the expected file text also cover line ends and
// blank lines.
std::string mod_read(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// Ties the module's single global list to one scratch folder. The list outlives each test, so it
// is the load in the constructor that clears out the entries of the test before.
struct ModerationFolder {
    // `dir` is declared last but is initialised before this body runs, so the load sees the
    // finished path.
    ModerationFolder() { recomp_moderation_load(dir.c_str()); }
    ~ModerationFolder() {
        // Write permission is given back first, as one test takes it away and the removal would
        // fail without it. The error_code forms keep a failure from throwing out of a destructor.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    void write(const std::string& text) {
        // Binary mode keeps "\r\n" as written. The stream is a temporary that closes at the end of
        // this statement, so the text is on disk before the load reads it.
        std::ofstream(dir / "moderation.ini", std::ios::binary) << text;
        recomp_moderation_load(dir.c_str());
    }
    std::string id(int i) {
        // Starts empty, so an index out of range gives "" and not stale bytes.
        char out[40] = "";
        recomp_moderation_get(i, out, sizeof out, nullptr, 0, nullptr);
        return out;
    }
    std::string label(int i) {
        char out[64] = "";
        recomp_moderation_get(i, nullptr, 0, out, sizeof out, nullptr);
        return out;
    }
    fs::path dir = halcyne_test::fresh_dir("moderation");
};

// A second copy of the header that the module writes; the two texts have to be changed together.
const std::string k_mod_header =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

}  // namespace

// Five entries survive: abc123, noequals, the 39 character id, b1 and abc123 again. The line
// before any header, the one without an id, the 40 character id and the one under [Ignored] are
// dropped.
TEST(Moderation, ReadingTrimsSkipsAndKeepsSectionsExact) {
    ModerationFolder f;
    const std::string id40(40, 'x'), id39(39, 'y'), label70(70, 'L');
    f.write(
        "stray = Before\n"
        "[ignored]\n"
        "  \tabc123   =   Bob  \t\r\n"
        "# comment\n"
        "; comment\n"
        "\n"
        "noequals\n"
        "= NoId\n" +
        id40 + " = TooLong\n" + id39 + " = " + label70 +
        "\n"
        "[Ignored]\n"
        "hidden = Skipped\n"
        "[blocked]\n"
        "b1 = Carol = Dee\n"
        "abc123 = Again\n");
    ASSERT_EQ(recomp_moderation_count(), 5);
    EXPECT_EQ(f.id(0), "abc123");
    EXPECT_EQ(f.label(0), "Bob");
    EXPECT_EQ(f.id(1), "noequals");
    EXPECT_EQ(f.label(1), "");
    EXPECT_EQ(f.id(2), id39);
    // The label buffer has 64 bytes, so 63 of the 70 letters remain.
    EXPECT_EQ(f.label(2), std::string(63, 'L'));
    EXPECT_EQ(f.label(3), "Carol = Dee");
    EXPECT_EQ(f.id(4), "abc123");  // duplicates are kept; the first decides
    EXPECT_EQ(recomp_moderation_level("abc123"), 1);
    // b1 stands under [blocked], and being blocked includes being ignored.
    EXPECT_EQ(recomp_moderation_is_ignored("b1"), 1);
    EXPECT_EQ(recomp_moderation_is_blocked("b1"), 1);
    EXPECT_EQ(recomp_moderation_level("hidden"), 0) << "a section of another case is no section";
    EXPECT_EQ(recomp_moderation_level("stray"), 0);
    EXPECT_EQ(recomp_moderation_level(""), 0);
    EXPECT_EQ(recomp_moderation_level(nullptr), 0);
    // With five entries, 5 is the first index past the end.
    EXPECT_EQ(recomp_moderation_get(5, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(recomp_moderation_get(-1, nullptr, 0, nullptr, 0, nullptr), 0);
}

TEST(Moderation, LongLinesAndTheEntryLimit) {
    ModerationFolder f;
    // The z line gives no entry because its id is far over 39 characters, so id0 takes index 0. Of
    // the 600 ids that follow, id0 to id511 fill the list and the last 88 are not taken.
    std::string text = "[blocked]\n" + std::string(600, 'z') + " = Long\n";
    for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + " = P\n";
    f.write(text);
    EXPECT_EQ(recomp_moderation_count(), k_moderation_max_entries);
    EXPECT_EQ(f.id(0), "id0") << "the rest of a cut line is not an entry";
    // A new id is turned away when the list is full, and the entries already there stay as they
    // are.
    recomp_moderation_set("one_more", "X", 2);
    EXPECT_EQ(recomp_moderation_count(), k_moderation_max_entries);
    EXPECT_EQ(recomp_moderation_level("one_more"), 0);
}

TEST(Moderation, ChangesWriteThroughInTheFileFormat) {
    ModerationFolder f;
    EXPECT_FALSE(fs::exists(f.dir / "moderation.ini")) << "loading an absent file writes nothing";
    // No save is called in this test: each expected file below was written by the set call itself.
    recomp_moderation_set("b1", "Carol", 2);
    EXPECT_EQ(mod_read(f.dir / "moderation.ini"), k_mod_header + "\n[blocked]\nb1 = Carol\n")
        << "only blocked entries: no [ignored] section";
    EXPECT_EQ(k_mod_header.size(), 561u);
    recomp_moderation_set("i1", "Bob", 1);
    recomp_moderation_set("b1", "", 2);  // an empty label keeps the old one
    // 45 characters are cut to the 39 that an entry can hold, as the file text below shows.
    recomp_moderation_set(std::string(45, 'q').c_str(), "Q", 1);
    // The ignored section comes first although b1 was added before the others, since the sections
    // are written by level and not by age.
    EXPECT_EQ(mod_read(f.dir / "moderation.ini"),
              k_mod_header + "\n[ignored]\ni1 = Bob\n" + std::string(39, 'q') + " = Q\n\n[blocked]\nb1 = Carol\n");
    recomp_moderation_set("nobody", "N", 0);
    EXPECT_EQ(recomp_moderation_count(), 3) << "level 0 for an absent id adds nothing";
    recomp_moderation_set("", "E", 1);
    EXPECT_EQ(recomp_moderation_count(), 3);

    // A later start reads back what was written.
    recomp_moderation_load(f.dir.c_str());
    // In memory the order was b1, i1, q...; read back from the file it is i1, q..., b1, which the
    // label checks below rely on.
    EXPECT_EQ(recomp_moderation_count(), 3);
    EXPECT_EQ(recomp_moderation_level("b1"), 2);
    EXPECT_EQ(f.label(0), "Bob") << "file order: the ignored section first";
    EXPECT_EQ(f.label(2), "Carol");
    // No leftover temporaries beside it.
    int files = 0;
    // Counts regular files, so the list itself has to be the only one left after all these saves.
    for (const auto& e : fs::directory_iterator(f.dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(Moderation, RemovingMovesTheLastEntryIntoThePlace) {
    ModerationFolder f;
    recomp_moderation_set("a", "A", 1);
    recomp_moderation_set("b", "B", 2);
    recomp_moderation_set("c", "C", 1);
    // Slot 0 is freed and c, the last entry, moves into it while b stays at index 1. The label may
    // be null because a removal does not read it.
    recomp_moderation_set("a", nullptr, 0);
    ASSERT_EQ(recomp_moderation_count(), 2);
    EXPECT_EQ(f.id(0), "c");
    EXPECT_EQ(f.id(1), "b");
    recomp_moderation_set("b", "B", 1);  // blocked back to ignored
    EXPECT_EQ(recomp_moderation_level("b"), 1);
}

TEST(Moderation, BlockedListJoinsWholeIdsAndCountsTheFullLength) {
    ModerationFolder f;
    recomp_moderation_set("alpha", "", 2);
    // This id happens to be the word "ignored"; it has level 1 and so must add nothing to the
    // blocked list.
    recomp_moderation_set("ignored", "", 1);
    recomp_moderation_set("beta", "", 2);
    recomp_moderation_set("gamma", "", 2);
    char out[64];
    // 5 + 1 + 4 + 1 + 5: three ids and two separators, without the terminator.
    EXPECT_EQ(recomp_moderation_blocked_list(out, sizeof out), 16);
    EXPECT_STREQ(out, "alpha;beta;gamma");
    EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 16);
    // Filled with other bytes first, so the empty string checked below can only come from a
    // terminator written by the call.
    std::memset(out, 'X', sizeof out);
    // "alpha" needs 6 bytes with its terminator, one more than the 5 offered.
    EXPECT_EQ(recomp_moderation_blocked_list(out, 5), 16) << "too small for the first id";
    EXPECT_STREQ(out, "");
    // "alpha;beta" takes 11 of the 12 bytes with its terminator; adding ";gamma" would need 17.
    EXPECT_EQ(recomp_moderation_blocked_list(out, 12), 16);
    EXPECT_STREQ(out, "alpha;beta");
}

TEST(Moderation, AFolderThatCannotBeWrittenReportsAndKeepsTheList) {
    if (geteuid() == 0) {
        // Root writes through folder permissions: a path under a plain file cannot be made by anyone.
        ModerationFolder f;
        std::ofstream(f.dir / "file") << "x";
        recomp_moderation_load((f.dir / "file").c_str());
        // Capturing has to start before the change, because the failing save and its log line
        // happen inside the set call.
        testing::internal::CaptureStderr();
        recomp_moderation_set("b1", "Carol", 2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(recomp_moderation_save(), -1);
        EXPECT_EQ(recomp_moderation_level("b1"), 2) << "the change holds for this run";
        EXPECT_NE(std::string(recomp_moderation_save_error()).find("moderation.ini"), std::string::npos);
        EXPECT_NE(err.find("halcyne: cannot save the moderation list"), std::string::npos) << err;
        return;
    }
    ModerationFolder f;
    // The folder can still be entered and listed, but no file can be created in it.
    fs::permissions(f.dir, fs::perms::owner_read | fs::perms::owner_exec);
    testing::internal::CaptureStderr();
    recomp_moderation_set("b1", "Carol", 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(recomp_moderation_level("b1"), 2);
    EXPECT_NE(std::string(recomp_moderation_save_error()).find("moderation.ini"), std::string::npos);
    EXPECT_NE(err.find("halcyne: cannot save the moderation list"), std::string::npos) << err;
    fs::permissions(f.dir, fs::perms::owner_all);
    // The entry was kept in memory, so once the folder is writable again a plain save succeeds and
    // clears the stored error.
    EXPECT_EQ(recomp_moderation_save(), 0);
    EXPECT_STREQ(recomp_moderation_save_error(), "");
}
