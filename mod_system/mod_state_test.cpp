/*
 * Checks how ModPackageManager finds resource paths and how it keeps the user's selection in
 * "state.toml". The tests fill `catalog` and the selection maps by hand, so no package is read
 * from disk, and each works in a folder from fresh_dir. Path tests walk the order of user choice,
 * manifest default and generated default, then the sources several packages share. State tests
 * save, load into a second manager and compare, then provoke failures with real obstacles: a file
 * size limit, folders in the way and a full device.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/test/selection_fixtures.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using selection_test::choice_option;
using selection_test::feature;
using selection_test::resource;

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// next line of a test runs.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) {
    const auto bytes = halcyne_test::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Adds the folder that a resource's relative default_path is resolved against.
ModPackage package(const std::string& id, const fs::path& folder) {
    ModPackage p = selection_test::package(id);
    p.folder = folder;
    return p;
}

TEST(ResourcePaths, PrecedenceAndConfinement) {
    const fs::path dir = halcyne_test::fresh_dir("resource_paths");
    const fs::path folder = dir / "mods/installed/tex/1.0.0";
    fs::create_directories(folder / "hd");
    write(folder / "file.bin", "x");
    write(dir / "outside/secret", "x");
    // The link lies inside the package but its target does not, so the "escape" resource below has
    // a default that exists and still must be refused.
    fs::create_directory_symlink(dir / "outside", folder / "out");
    fs::create_directories(dir / "user/folder");
    write(dir / "user/file.bin", "x");

    ModPackageManager m(dir / "mods");
    ModPackage p = package("tex", folder);
    p.features = {feature("f", true)};
    p.options = {choice_option("f", "mode", {"a", "b"})};
    ModResource hd = resource("f", "hd", "folder");
    hd.default_path = "hd";
    // Asks for a directory while its default names a file, which makes the default unusable
    // without being absent.
    ModResource wrong_kind = resource("f", "wrong", "directory");
    wrong_kind.default_path = "file.bin";
    ModResource escaping = resource("f", "escape", "folder");
    escaping.default_path = "out";
    ModResource plain = resource("f", "plain");
    ModResource conditional = resource("f", "cond");
    // The resource is active only while option "mode" of the feature has the value "b".
    conditional.conditions = {{"mode", "b"}};
    p.resources = {hd, wrong_kind, escaping, plain, conditional};
    m.catalog["tex"]["1.0.0"] = p;

    EXPECT_EQ(m.feature_resource_path("tex", "f", "hd"), folder / "hd") << "the manifest default";
    // Registering succeeds even though the manifest default will win for this resource, and though
    // the test never creates the generated paths.
    ASSERT_TRUE(m.set_generated_feature_resource_default("tex", "f", "wrong", "gen/wrong"));
    ASSERT_TRUE(m.set_generated_feature_resource_default("tex", "f", "plain", "gen/plain"));
    EXPECT_EQ(m.generated_resource_default("tex", "f", "plain"), dir / "mods/gen/plain");
    EXPECT_EQ(m.feature_resource_path("tex", "f", "wrong"), fs::path())
        << "an unusable default hides the generated one";
    EXPECT_EQ(m.feature_resource_path("tex", "f", "escape"), fs::path()) << "a default leading out of the package";
    EXPECT_EQ(m.feature_resource_path("tex", "f", "plain"), dir / "mods/gen/plain");
    // An unknown resource and an unknown package both answer with an empty path instead of an
    // error.
    EXPECT_EQ(m.feature_resource_path("tex", "f", "none"), fs::path());
    EXPECT_EQ(m.feature_resource_path("absent", "f", "hd"), fs::path());

    std::string error;
    // Four refusals with their words: a file where a folder is due, a path that does not exist, an
    // empty path, and a feature "g" the package lacks. Each call must leave `selections` without
    // even an empty entry.
    EXPECT_FALSE(m.set_feature_resource_path("tex", "f", "hd", dir / "user/file.bin", &error));
    EXPECT_EQ(error, "selected resource path is not a directory");
    EXPECT_FALSE(m.set_feature_resource_path("tex", "f", "plain", dir / "user/missing", &error));
    EXPECT_EQ(error, "selected resource path is not a file");
    EXPECT_FALSE(m.set_feature_resource_path("tex", "f", "plain", fs::path(), &error));
    EXPECT_EQ(error, "resource path is empty");
    EXPECT_FALSE(m.set_feature_resource_path("tex", "g", "plain", dir / "user/file.bin", &error));
    EXPECT_EQ(error, "unknown feature resource");
    EXPECT_TRUE(m.selections.empty()) << "refused paths change nothing";
    ASSERT_TRUE(m.set_feature_resource_path("tex", "f", "hd", dir / "user/folder", &error));
    EXPECT_EQ(m.feature_resource_path("tex", "f", "hd"), dir / "user/folder") << "the user's choice first";
    // Written into the map directly, as a loaded file could do, to get round the checks of the
    // setter. The bytes 0xff and 0xfe occur nowhere in UTF-8, so the lookup passes on to the
    // generated default.
    m.selections["tex"].features["f"].resources["plain"] = "\xff\xfe";
    EXPECT_EQ(m.feature_resource_path("tex", "f", "plain"), dir / "mods/gen/plain") << "a stored text that is no UTF-8";

    // "a/./b" and "a/b/" would not leave the root, yet they are refused like "../x": the text must
    // already be in its plain form.
    for (const char* bad : {"../x", "a/./b", "a/b/"}) {
        EXPECT_FALSE(m.set_generated_feature_resource_default("tex", "f", "plain", bad, &error)) << bad;
        EXPECT_EQ(error, "generated resource default must stay relative to mods root");
    }
    // An absolute path and an undeclared resource share one message, different from that for a
    // relative path in the wrong form.
    EXPECT_FALSE(m.set_generated_feature_resource_default("tex", "f", "plain", "/abs", &error));
    EXPECT_EQ(error, "invalid generated resource default");
    EXPECT_FALSE(m.set_generated_feature_resource_default("tex", "f", "nope", "x", &error));
    EXPECT_EQ(error, "invalid generated resource default");

    EXPECT_TRUE(m.feature_resource_active("tex", "f", "plain"));
    // No value for "mode" is stored yet, so the option's default counts, and that is not "b".
    // Storing "b" among the feature's values two lines on turns the resource active.
    EXPECT_FALSE(m.feature_resource_active("tex", "f", "cond")) << "the default value decides";
    m.selections["tex"].features["f"].values["mode"] = "b";
    EXPECT_TRUE(m.feature_resource_active("tex", "f", "cond"));
    EXPECT_FALSE(m.feature_resource_active("tex", "f", "none"));
}

// Three packages declare a resource with the same shared_source "disc", so a path chosen for one
// must serve the others.
TEST(ResourcePaths, SharedSources) {
    const fs::path dir = halcyne_test::fresh_dir("resource_sources");
    write(dir / "disc.bin", "x");
    write(dir / "other.bin", "x");
    ModPackageManager m(dir / "mods");
    for (const char* id : {"b-pack", "a-pack", "c-pack"}) {
        ModPackage p = package(id, dir / id);
        p.features = {feature("f", true)};
        ModResource r = resource("f", "donor");
        r.shared_source = "disc";
        r.input_only = true;
        p.resources = {r};
        m.catalog[id]["1.0.0"] = p;
    }
    // No source is bound and no package has a selection, so there is nothing to borrow.
    EXPECT_EQ(m.feature_resource_path("a-pack", "f", "donor"), fs::path());
    // Unbound: the first package by id with a usable path, among those with a selection.
    m.selections["c-pack"].features["f"].resources["donor"] = (dir / "other.bin").string();
    m.selections["b-pack"].features["f"].resources["donor"] = (dir / "disc.bin").string();
    // The index alone creates an empty selection. a-pack then comes first by id but has no path,
    // so the search must go past it to b-pack.
    m.selections["a-pack"];
    // c-pack has a usable path of its own, other.bin, and still gets disc.bin, because b-pack
    // sorts before it.
    EXPECT_EQ(m.feature_resource_path("c-pack", "f", "donor"), dir / "disc.bin");
    // Setting the path through one package binds the source itself. From then on the binding wins,
    // even for b-pack, whose own stored path is still disc.bin.
    ASSERT_TRUE(m.set_feature_resource_path("c-pack", "f", "donor", dir / "other.bin"));
    EXPECT_EQ(m.sources.at("disc"), dir / "other.bin");
    for (const char* id : {"a-pack", "b-pack", "c-pack"}) {
        EXPECT_EQ(m.feature_resource_path(id, "f", "donor"), dir / "other.bin") << id;
    }
}

// A legacy package "old" and a feature-style one "new" with ids and texts that need quoting.
ModPackageManager state_manager(const fs::path& root) {
    ModPackageManager m(root);
    ModPackage old = package("old", root);
    ModFeature legacy = feature("legacy");
    // A single feature with this flag makes save_state write the switch and values into the
    // [[package]] entry, not into a [[feature]] one.
    legacy.implicit_legacy = true;
    old.features = {legacy};
    m.catalog["old"]["1.0.0"] = old;
    ModPackage fresh = package("new", root);
    fresh.features = {feature("on", true), feature("off")};
    m.catalog["new"]["1.0.0"] = fresh;

    m.quick_mods["new/on"] = true;
    // Keys of quick_mods are not checked with valid_id on load, so a quotation mark in one has to
    // survive by quoting alone.
    m.quick_mods["new/\"odd\""] = false;
    m.sources["disc"] = "/games/a \"b\"\\c.bin";
    m.selections["old"].enabled = true;
    m.selections["old"].version = "1.0.0";
    m.selections["old"].values = {{"level", "3"}, {"name.with.dots", "line\nbreak\r\t\x01tab"}};
    ModFeatureSelection& on = m.selections["new"].features["on"];
    on.enabled = false;
    on.enabled_set = true;
    on.values = {{"q", "say \"hi\" \\ there"}};
    // 0x1f and 0x7f are the last control character below the space and the lone one above the
    // printable range, the two edges of the test in quote_toml.
    on.resources = {{"tex.hd", "/data/\x1f\x7f.bin"}};
    m.selections["new"].features["off"].values = {{"x", "1"}};  // values only: follows the default
    // Not installed: its switch, values and features are kept whole.
    m.selections["gone"].enabled = true;
    m.selections["gone"].values = {{"v", "7"}};
    m.selections["gone"].features["g"].values = {{"w", "1"}};
    return m;
}

TEST(SelectionState, RoundTripKeepsEverything) {
    const fs::path root = halcyne_test::fresh_dir("state_round_trip") / "mods";
    ModPackageManager m = state_manager(root);
    std::string error;
    // The manager is full at this point, so this also shows that a load drops what was there
    // before it looks for the file.
    EXPECT_TRUE(m.load_state(&error)) << "no state.toml: an empty selection";
    EXPECT_TRUE(m.selections.empty() && m.quick_mods.empty() && m.sources.empty());

    m = state_manager(root);
    ASSERT_TRUE(m.save_state(&error)) << error;
    const std::string text = slurp(root / "state.toml");
    EXPECT_EQ(text.rfind("format_version = 2\n\n[quick_mods]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\\u0001"), std::string::npos) << "control characters escaped";
    EXPECT_NE(text.find("\\u001F\\u007F"), std::string::npos);

    ModPackageManager loaded(root);
    // load_state does not fill the catalog, and dormant_selections needs it to tell "gone" from
    // the installed packages.
    loaded.catalog = m.catalog;
    ASSERT_TRUE(loaded.load_state(&error)) << error << "\n" << text;
    EXPECT_EQ(loaded.quick_mods, m.quick_mods);
    EXPECT_EQ(loaded.sources, m.sources);
    ModSelection expected_new = m.selections.at("new");
    // "off" was saved without a choice of its own. The loaded selection differs from the original
    // in this flag alone, so the expected copy is adjusted before the comparison; "g" below is
    // treated the same way.
    expected_new.features["off"].enabled_set = true;  // saved with the default, read back as a choice
    EXPECT_EQ(loaded.selections.at("new"), expected_new);
    EXPECT_EQ(loaded.selections.at("old"), m.selections.at("old"));
    ModSelection expected_gone = m.selections.at("gone");
    expected_gone.features["g"].enabled_set = true;
    EXPECT_EQ(loaded.selections.at("gone"), expected_gone) << "a dormant selection is kept whole";
    EXPECT_EQ(loaded.dormant_selections(), std::vector<std::string>{"gone"});
    // The list is worked out anew on each call, so adding the package to the catalog is enough to
    // empty it.
    loaded.catalog["gone"]["1.0.0"] = package("gone", root);
    EXPECT_TRUE(loaded.dormant_selections().empty());

    // A save killed while it writes leaves the old file as it was; its "state.toml.tmp" is
    // taken over by the next save.
    const std::string before = slurp(root / "state.toml");
    // Without a change the save would find its text already in the file and return before writing.
    m.selections["new"].features["on"].enabled = true;
    // The save runs in a child process because it is meant to die there; the limits and the signal
    // setting stay with the child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first line of the file alone has 19 bytes, so the limit of 16 is hit inside the
        // write loop: one short write, then SIGXFSZ. The zero limit keeps the death from leaving a
        // core file.
        const rlimit none{0, 0}, tiny{16, 16};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        ::signal(SIGXFSZ, SIG_DFL);
        // The signal should end the child in this call. If it returns, the _exit after it stops
        // the child from running the rest of the test, and the parent sees a normal exit and
        // fails.
        m.save_state();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Dying from this very signal proves that the child got as far as writing the temporary.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(slurp(root / "state.toml"), before);
    EXPECT_TRUE(fs::is_regular_file(root / "state.toml.tmp"));
    // The leftover temporary is opened with truncation, so none of its 16 bytes can mix with the
    // new text.
    ASSERT_TRUE(m.save_state(&error)) << error;
    EXPECT_NE(slurp(root / "state.toml"), before);
    // The rename moved the temporary to its final name, so nothing is left beside the file.
    EXPECT_FALSE(fs::exists(root / "state.toml.tmp"));
    EXPECT_FALSE(m.set_quick_visible("p", "f", false, &error)) << "no such package";
    EXPECT_EQ(error, "unknown feature: p/f");
}

// Every way a save can fail, with its words; the old "state.toml" stays unless the rename
// removed it.
TEST(SelectionState, SaveFailuresSayWhichStepFailed) {
    const fs::path base = halcyne_test::fresh_dir("state_save_failures");
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> arrange;  // the mods root's folder is made
        // Called after the save, not before, since the last row has to repeat the failing rename
        // to learn its message.
        std::function<std::string(const fs::path&)> message;
        // False for the last row, whose arrangement takes the old file away itself, leaving no
        // text to compare.
        bool old_kept;
    } rows[] = {
        {"the temporary cannot be opened", [](const fs::path& r) { fs::create_directories(r / "state.toml.tmp/x"); },
         [](const fs::path& r) { return "cannot write " + (r / "state.toml.tmp").string(); }, true},
        {"the temporary cannot be written",
         [](const fs::path& r) { fs::create_symlink("/dev/full", r / "state.toml.tmp"); },
         [](const fs::path& r) { return "cannot finish " + (r / "state.toml.tmp").string(); }, true},
        {"the name cannot be taken, not even once the old file is removed",
         [](const fs::path& r) {
             fs::remove(r / "state.toml");
             // The folder has content, so the rename onto it fails, the removal fails too, and the
             // second rename ends in the publish error.
             fs::create_directories(r / "state.toml/inside");
         },
         [](const fs::path& r) {
             std::error_code ec;
             // The failed save leaves its temporary behind, so the same rename can be made again
             // here and gives the system's own words for the error.
             fs::rename(r / "state.toml.tmp", r / "state.toml", ec);
             return "cannot publish state: " + ec.message();
         },
         false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row has its own root numbered from 0, which is why the checks after the loop look
        // into "1" and "2".
        const fs::path root = base / std::to_string(n++) / "mods";
        write(root / "state.toml", "format_version = 2\n");
        row.arrange(root);
        ModPackageManager m(root);
        // Gives a text that differs from the bare version line in the file; otherwise the save
        // would succeed without writing.
        m.quick_mods["p/f"] = true;
        std::string error;
        EXPECT_FALSE(m.save_state(&error));
        EXPECT_EQ(error, row.message(root));
        if (row.old_kept) {
            EXPECT_EQ(slurp(root / "state.toml"), "format_version = 2\n");
        }
        EXPECT_EQ(m.quick_mods, (std::map<std::string, bool>{{"p/f", true}})) << "the manager is unchanged";
    }
    // The publish failure leaves the new content in the temporary.
    EXPECT_NE(slurp(base / "2/mods/state.toml.tmp").find("[quick_mods]"), std::string::npos);
    // In this row the temporary is a link to /dev/full: opening follows it, writing fails for lack
    // of space, and the removal takes the link, not the device.
    EXPECT_FALSE(fs::exists(base / "1/mods/state.toml.tmp")) << "a half-written temporary is removed";

    // A "state.toml" that is an empty folder is removed and the rename made again.
    const fs::path root = base / "again" / "mods";
    // The folder exists but is no regular file, so the comparison is skipped. The first rename
    // fails, remove deletes the empty folder, and the second rename succeeds.
    fs::create_directories(root / "state.toml");
    ModPackageManager m(root);
    m.quick_mods["p/f"] = true;
    std::string error;
    ASSERT_TRUE(m.save_state(&error)) << error;
    EXPECT_NE(slurp(root / "state.toml").find("[quick_mods]"), std::string::npos);

    // A mods root that cannot be made.
    write(base / "file", "x");
    // The parent of this root is a regular file, so no directory can be made under it. Only the
    // start of the message is compared, as the rest is the system's text.
    ModPackageManager under_a_file(base / "file" / "mods");
    under_a_file.quick_mods["p/f"] = true;
    EXPECT_FALSE(under_a_file.save_state(&error));
    EXPECT_EQ(error.rfind("cannot create mods directory: ", 0), 0u) << error;
}

// A selection the file already holds, or an empty one without a file, is not written again: a
// program folder the player cannot write still starts the game.
TEST(SelectionState, NothingNewIsNotWritten) {
    const fs::path root = halcyne_test::fresh_dir("state_unchanged") / "mods";
    ModPackageManager m(root);
    // The text is just the version line and no file exists, so the save returns before it would
    // create the root.
    EXPECT_TRUE(m.save_state());
    EXPECT_FALSE(fs::exists(root)) << "an empty selection makes no folder";

    // "pkg" is not in the catalog, so there is no declared default to consult and the stored
    // switch itself is written.
    m.selections["pkg"].features["on"].enabled = true;
    EXPECT_TRUE(m.save_state());
    const std::string written = slurp(root / "state.toml");
    // Any write now fails: the temporary's name is taken by a folder.
    fs::create_directories(root / "state.toml.tmp/x");
    std::string error;
    // With the temporary's name blocked, success is possible only if the save stops at the
    // comparison and opens nothing for writing.
    EXPECT_TRUE(m.save_state(&error)) << "the same selection again: " << error;
    EXPECT_EQ(slurp(root / "state.toml"), written);

    // Flipping the switch changes one word in the text, which is enough to reach the blocked
    // write. Once the obstacle is removed, the same save goes through.
    m.selections["pkg"].features["on"].enabled = false;
    EXPECT_FALSE(m.save_state(&error)) << "a change is written";
    EXPECT_EQ(error, "cannot write " + (root / "state.toml.tmp").string());
    fs::remove_all(root / "state.toml.tmp");
    EXPECT_TRUE(m.save_state(&error)) << error;
    EXPECT_NE(slurp(root / "state.toml"), written);
}

// Each row holds one defect in an otherwise acceptable file, and the message must name that defect
// behind the path of the file.
TEST(SelectionState, LoadRefusals) {
    const fs::path root = halcyne_test::fresh_dir("state_load") / "mods";
    const std::string path = (root / "state.toml").string();
    struct Row {
        const char* what;
        std::string text;
        std::string message;  // after "<path>: "; empty when the load succeeds
    } rows[] = {
        {"format 3", "format_version = 3\n", "unsupported state format_version"},
        {"format 0", "format_version = 0\n", "unsupported state format_version"},
        {"a bad source id", "format_version = 2\n[sources]\nDisc = \"/x\"\n", "invalid shared source binding"},
        {"a source that is no string", "format_version = 2\n[sources]\ndisc = 1\n", "invalid shared source binding"},
        {"a bad package id", "format_version = 2\n[[package]]\nid = \"Pkg\"\n", "invalid state package id"},
        {"a float value", "format_version = 2\n[[package]]\nid = \"p\"\nvalues = { a = 1.5 }\n",
         "state option values must be scalar"},
        {"a bad feature id", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"F\"\nenabled = true\n",
         "invalid state feature identity"},
        {"a feature array value", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nvalues = { a = [1] }\n",
         "state feature option values must be scalar"},
        {"a bad resource id", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { R = \"/x\" }\n",
         "invalid state feature resource id"},
        {"a resource path that is no string", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { r = 1 }\n",
         "state feature resource paths must be strings"},
    };
    // One manager serves all rows, which works because each load clears the maps before it reads.
    ModPackageManager m(root);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        write(root / "state.toml", row.text);
        std::string error;
        EXPECT_FALSE(m.load_state(&error));
        // An exact comparison, so it also catches a path that is missing or put in front twice.
        EXPECT_EQ(error, path + ": " + row.message);
    }
    // The missing key is reported by the TOML library, not by a StateError, so only the path in
    // front and the name of the key are checked.
    write(root / "state.toml", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n");
    std::string error;
    EXPECT_FALSE(m.load_state(&error)) << "a feature without enabled";
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u);
    EXPECT_NE(error.find("enabled"), std::string::npos) << error;

    // Lenient and text forms: a string quick-mods value skipped, scalars as text, format 1
    // ignoring features, the later of two packages of one id winning.
    write(root / "state.toml",
          "format_version = 1\n[quick_mods]\n\"p/f\" = \"yes\"\n\"p/g\" = true\n"
          "[[package]]\nid = \"p\"\nenabled = true\n[[package]]\nid = \"p\"\nenabled = \"yes\"\nversion = 3\n"
          "values = { i = 12, b = false, s = \"x\" }\n"
          "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n");
    ASSERT_TRUE(m.load_state(&error)) << error;
    // "p/f" has a string for a value and is left out, while the load goes on and keeps "p/g".
    EXPECT_EQ(m.quick_mods, (std::map<std::string, bool>{{"p/g", true}}));
    const ModSelection& p = m.selections.at("p");
    // The second entry replaces the first as a whole. Its enabled = "yes" is no boolean and falls
    // back to false; the true of the first entry does not shine through.
    EXPECT_FALSE(p.enabled);
    // The integer 3 is not turned into text here, unlike the integer among the values, which
    // becomes "12".
    EXPECT_EQ(p.version, "");
    EXPECT_EQ(p.values, (std::map<std::string, std::string>{{"b", "false"}, {"i", "12"}, {"s", "x"}}));
    // The [[feature]] entry is well formed, but the file says format 1, so it is not read.
    EXPECT_TRUE(p.features.empty());
}

TEST(SelectionState, QuoteToml) {
    EXPECT_EQ(quote_toml("plain"), "\"plain\"");
    EXPECT_EQ(quote_toml("a\"b\\c\nd\re"), "\"a\\\"b\\\\c\\nd\\re\"");
    // The length is given because the text starts with a zero byte, which would otherwise end the
    // string at once.
    EXPECT_EQ(quote_toml(std::string("\x00\x1b", 2)), "\"\\u0000\\u001B\"");
    // The two bytes of the last letter lie above 0x7f and must come out unchanged, not as escapes.
    EXPECT_EQ(quote_toml("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

}  // namespace
}  // namespace HalcyneV4
