// The launcher's mod provider driven through its table, as the launcher calls it, over real
// packages in a scratch mods folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "launcher/recomp_launcher_c.h"
#include "mod_system/mod_netplay.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/test/zip_writer.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/session/disc_content.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::state;

// The stream is a temporary, so the file is flushed and closed at the end of the statement, and
// the code under test can read it on the next line. An existing file is replaced.
void provider_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing state.toml shows up as a
// failed search and not as a crash.
std::string provider_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `top` is placed before the target table because in TOML a key written after a table header
// belongs to that table. For the same reason, whatever a test appends to the result has to open
// with a table header of its own. The game id "g" is the one the fixture starts the runtime with.
std::string provider_head(const std::string& id, const std::string& version, const std::string& name,
                          const std::string& top = "") {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + name +
           "\"\nauthor = \"Ann\"\n" + top + "\n[[target]]\ngame_id = \"g\"\n";
}

// "aaa": a long name, eleven author links, a visible and a hidden feature, options controlled by
// a boolean, a directory resource and a texture pack.
std::string provider_records_manifest() {
    // The name and the link count go past what the records hold, 200 characters against 127 and
    // eleven links against eight, so both cuts can be seen.
    std::string m = provider_head("aaa", "1.0.0", std::string(200, 'N'));
    for (int i = 0; i < 11; ++i)
        m += "[[author_link]]\nname = \"link" + std::to_string(i) + "\"\nurl = \"https://example.org/" +
             std::to_string(i) + "\"\n";
    // The order of the options fixes the indexes the tests use. Within "shown", lock is 0, mode is
    // 1 and zoom is 2; within "secret", stock is 0 and size is 1. size depends on stock, whose
    // default is "true", so it is disabled without any edit, while zoom starts out usable because
    // lock defaults to "false".
    m += "[[feature]]\nid = \"shown\"\nname = \"Shown\"\ngroup = \"Look\"\nvsync = \"off\"\n"
         "[[feature]]\nid = \"secret\"\nname = \"Secret\"\nhidden = true\nauthor = \"Bo\"\nchannel = \"experimental\"\n"
         "[[feature]]\nid = \"hd\"\nname = \"HD\"\n"
         "[[option]]\nfeature = \"shown\"\nid = \"lock\"\nlabel = \"Lock\"\ntype = \"boolean\"\ndefault = \"false\"\n"
         "[[option]]\nfeature = \"shown\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n"
         "[[option.choice]]\nvalue = \"a\"\nlabel = \"Ay\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"Bee\"\n"
         "[[option]]\nfeature = \"shown\"\nid = \"zoom\"\nlabel = \"Zoom\"\ntype = \"integer\"\ndefault = 150\n"
         "min = 100\nmax = 200\nstep = 25\nslider = true\ndisplay_divisor = 100\ndisabled_by = \"lock\"\n"
         "[[option]]\nfeature = \"secret\"\nid = \"stock\"\nlabel = \"Stock\"\ntype = \"boolean\"\ndefault = \"true\"\n"
         "[[option]]\nfeature = \"secret\"\nid = \"size\"\nlabel = \"Size\"\ntype = \"integer\"\ndefault = 1\n"
         "min = 0\nmax = 9\ndisabled_by = \"stock\"\n"
         "[[option]]\nfeature = \"hd\"\nid = \"replacements\"\nlabel = \"Use\"\ntype = \"boolean\"\ndefault = \"true\"\n"
         "[[resource]]\nfeature = \"shown\"\nid = \"folder\"\nlabel = \"Folder\"\nformat = \"directory\"\n"
         "[[resource]]\nfeature = \"shown\"\nid = \"inner\"\nlabel = \"Inner\"\nhidden = true\n"
         "[[resource]]\nfeature = \"hd\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"directory\"\n"
         "texture_game_id = \"SLUS-01234\"\n";
    return m;
}

// "bbb": one feature off by default that writes a disc byte.
const std::string k_provider_bbb =
    provider_head("bbb", "1.0.0", "Bee") +
    "[[feature]]\nid = \"f\"\nname = \"F\"\n"
    "[[option]]\nfeature = \"f\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\ndefault = 1\nmin = 0\nmax = 9\n"
    "[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 100\nexpected = \"00\"\nreplace = \"01\"\n";

// The runtime behind the table is process-wide, so the fixture gives each test new folders and
// starts the runtime again, and then undoes the settings that initialising is not relied on to
// reset.
struct ProviderFixture : ::testing::Test {
    fs::path dir, mods, disc;
    const RecompLauncherCModProvider* p = nullptr;

    void SetUp() override {
        dir = halcyne_test::fresh_dir("mod_provider");
        mods = dir / "mods";
        disc = dir / "disc.bin";
        // Packages are laid out as installed/id/version/manifest.toml. They must be on disk before
        // mod_runtime_initialize, which fills the catalog the tests read.
        provider_write(mods / "installed/aaa/1.0.0/manifest.toml", provider_records_manifest());
        provider_write(mods / "installed/bbb/1.0.0/manifest.toml", k_provider_bbb);
        // Four raw sectors of 2352 bytes, 9408 in all, filled with zeros. The patch in "bbb"
        // expects the byte 00 at its offset, so it applies to this image.
        provider_write(disc, std::string(4 * 2352, '\0'));
        std::string error;
        // Captured so that the runtime's start messages stay out of the test log. The capture ends
        // before the assertion, so a failure can still print its reason.
        testing::internal::CaptureStdout();
        const bool ok = mod_runtime_initialize(mods, "g", 0x80010000u, {}, error);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << error;
        // Without a disc path an edit leaves an empty preview, and the tests that look at the
        // preview's writes would find none.
        state().disc_path = disc;
        // The verdict cache outlives a single test, so an answer left by an earlier one could
        // otherwise decide a later one.
        texture_install_status().clear();
        p = mod_runtime_launcher_provider();
    }
    // The lobby view, the registered title profile and the list of accepted discs are global. Left
    // set, they would shorten the feature list or refuse the disc in whichever test runs next.
    void TearDown() override {
        mod_runtime_set_netplay_lobby_view(false);
        psx_mod_netplay_reset_for_tests();
        required_disc_sha256().clear();
    }
    // Looks a feature up by its names, so a test need not know its position in the list. The
    // record is read after a successful call, so it needs no initial value. A feature that is not
    // listed gives -1, which feature_get refuses in turn.
    int feature_index(const std::string& package, const std::string& feature) {
        RecompLauncherCModFeature f;
        for (int i = 0; i < p->feature_count(nullptr); ++i)
            if (p->feature_get(nullptr, i, &f) && package == f.package_id && feature == f.feature_id) return i;
        return -1;
    }
};

TEST_F(ProviderFixture, TheTableAsTheLauncherSeesIt) {
    EXPECT_EQ(p->user, nullptr);
    for (const void* empty : {p->unused_22, p->unused_23, p->unused_28, p->unused_29, p->unused_31, p->unused_32,
                              p->unused_34})
        EXPECT_EQ(empty, nullptr);
    EXPECT_NE(p->feature_set_quick, nullptr);
    EXPECT_EQ(p->preparation_supported, 0);
    // The setter takes no table argument, so seeing the change through `p` shows that the
    // launcher's pointer leads to the live table and not to a copy.
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(p->hide_hidden_features, 1);
    mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(p->hide_hidden_features, 0);
    EXPECT_EQ(mod_runtime_launcher_provider(), p) << "one table for the whole run";
}

TEST_F(ProviderFixture, PackageAndFeatureRecords) {
    ASSERT_EQ(p->package_count(nullptr), 2);
    RecompLauncherCModPackage pkg;
    // The record is filled with a non-zero pattern first, so any byte the entry fails to clear
    // would show in the reserved fields checked below.
    std::memset(&pkg, 0x5A, sizeof pkg);
    ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
    EXPECT_STREQ(pkg.id, "aaa");
    EXPECT_EQ(std::strlen(pkg.name), 127u) << "cut at its size minus one";
    EXPECT_EQ(pkg.author_link_count, 8);
    EXPECT_STREQ(pkg.author_links[7].name, "link7");
    EXPECT_EQ(pkg.reserved_text[0], 0) << "zero-filled first";
    EXPECT_EQ(pkg.reserved, 0);
    // Counts the options of all three features together: three of "shown", two of "secret" and one
    // of "hd".
    EXPECT_EQ(pkg.option_count, 6);
    EXPECT_EQ(pkg.enabled, 0);
    EXPECT_EQ(pkg.removable, 1) << "installed and nothing on";

    // Argument errors change nothing, not even the error text.
    state().last_error = "kept";
    // One call for each kind of bad argument: an index below the range, one just past the two
    // packages, a null record and null names. Each must return before the shared error text is
    // written.
    EXPECT_EQ(p->package_get(nullptr, -1, &pkg), 0);
    EXPECT_EQ(p->package_get(nullptr, 2, &pkg), 0);
    EXPECT_EQ(p->package_get(nullptr, 0, nullptr), 0);
    EXPECT_EQ(p->option_get(nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(p->feature_enable(nullptr, "aaa", nullptr, 1), 0);
    EXPECT_STREQ(p->error(nullptr), "kept");

    // An id whose chosen version is missing is counted and yields no record.
    state().manager.selections["bbb"].version = "9.9.9";
    EXPECT_EQ(p->package_count(nullptr), 2);
    // The selected version 9.9.9 is not in the catalog, so no record can be built, although the id
    // still counts. version_count reads the catalog directly and still finds 1.0.0.
    EXPECT_EQ(p->package_get(nullptr, 1, &pkg), 0);
    EXPECT_EQ(p->version_count(nullptr, "bbb"), 1);
    // Removing the selection makes the package readable again, which the count of four features
    // further down depends on.
    state().manager.selections.erase("bbb");

    const int secret = feature_index("aaa", "secret");
    ASSERT_GE(secret, 0) << "hidden features are listed";
    RecompLauncherCModFeature f;
    ASSERT_EQ(p->feature_get(nullptr, secret, &f), 1);
    EXPECT_EQ(f.hidden, 1);
    EXPECT_STREQ(f.author, "Bo");
    EXPECT_EQ(f.channel, 1);
    EXPECT_EQ(f.option_count, 2);
    ASSERT_EQ(p->feature_get(nullptr, feature_index("aaa", "shown"), &f), 1);
    EXPECT_STREQ(f.author, "Ann") << "the package's author stands in";
    EXPECT_STREQ(f.group, "Look");
    EXPECT_EQ(f.forces_vsync_off, 1);
    EXPECT_EQ(f.author_link_count, 8);
    // Three features of "aaa", the hidden one included, and one of "bbb".
    EXPECT_EQ(p->feature_count(nullptr), 4);

    // A stored value is not validated: the controller may hold "True".
    state().manager.selections["aaa"].features["shown"].values["lock"] = "True";
    RecompLauncherCModOption o;
    ASSERT_EQ(p->feature_option_get(nullptr, "aaa", "shown", 2, &o), 1);
    EXPECT_STREQ(o.id, "zoom");
    EXPECT_EQ(o.disabled, 0) << "\"True\" is not \"true\"";
    EXPECT_EQ(o.type, 2);
    EXPECT_EQ(o.minimum, 100.0);
    EXPECT_EQ(o.step, 25.0);
    EXPECT_EQ(o.slider, 1);
    EXPECT_EQ(o.display_divisor, 100);
    EXPECT_STREQ(o.value, "150");
    ASSERT_EQ(p->feature_option_get(nullptr, "aaa", "secret", 1, &o), 1);
    EXPECT_EQ(o.disabled, 1) << "its controlling option holds \"true\"";
    // "secret" has two options, so index 2 is the first one out of range, even though the package
    // as a whole has six.
    EXPECT_EQ(p->feature_option_get(nullptr, "aaa", "secret", 2, &o), 0);
    RecompLauncherCModChoice c;
    ASSERT_EQ(p->feature_choice_get(nullptr, "aaa", "shown", "mode", 1, &c), 1);
    EXPECT_STREQ(c.label, "Bee");
    // "mode" offers a and b, so index 2 is just past the end.
    EXPECT_EQ(p->choice_get(nullptr, "aaa", "mode", 2, &c), 0);
    // At package level the index runs over all options in manifest order, so 1 is "mode" here too,
    // because "shown" comes first.
    ASSERT_EQ(p->option_get(nullptr, "aaa", 1, &o), 1);
    EXPECT_STREQ(o.id, "mode");
    EXPECT_EQ(o.type, 1);
    EXPECT_EQ(o.choice_count, 2);

    // Resources: the hidden one is not listed; a directory is present once it exists.
    EXPECT_EQ(p->feature_resource_count(nullptr, "aaa", "shown"), 1);
    RecompLauncherCModResource r;
    ASSERT_EQ(p->feature_resource_get(nullptr, "aaa", "shown", 0, &r), 1);
    EXPECT_STREQ(r.status, "Not selected");
    EXPECT_EQ(r.present, 0);
    EXPECT_STREQ(r.kind, "directory");
    fs::create_directories(dir / "chosen");
    // The folder must exist to be reported as "Selected". It has no texture game id, so the path
    // is stored without a content check and the status comes from the file system alone.
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "aaa", "shown", "folder", (dir / "chosen").c_str()), 1)
        << p->error(nullptr);
    ASSERT_EQ(p->feature_resource_get(nullptr, "aaa", "shown", 0, &r), 1);
    EXPECT_STREQ(r.status, "Selected");
    EXPECT_EQ(r.present, 1);
    // Deleting the folder behind the provider's back changes the next record at once, since the
    // presence of a plain resource is looked up on each read.
    fs::remove(dir / "chosen");
    ASSERT_EQ(p->feature_resource_get(nullptr, "aaa", "shown", 0, &r), 1);
    EXPECT_STREQ(r.status, "Selected path is missing");
    EXPECT_EQ(r.present, 0);

    RecompLauncherCModVersion v;
    ASSERT_EQ(p->version_get(nullptr, "aaa", 0, &v), 1);
    EXPECT_STREQ(v.version, "1.0.0");
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(v.removable, 1);
    // Switching on one feature is enough to put the package in use, and with it the selected
    // version and the package record lose their removable flag.
    ASSERT_EQ(p->feature_enable(nullptr, "aaa", "shown", 1), 1) << p->error(nullptr);
    ASSERT_EQ(p->version_get(nullptr, "aaa", 0, &v), 1);
    EXPECT_EQ(v.removable, 0) << "the selected version of a package in use";
    ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
    EXPECT_EQ(pkg.enabled, 1);
    EXPECT_EQ(pkg.removable, 0);
}

TEST_F(ProviderFixture, EditsSaveTheSelectionAndRefreshThePreview) {
    const fs::path saved = mods / "state.toml";
    // Each case is one edit and the text it must leave in state.toml. Running them through one
    // loop holds the launcher's entries and the pause service's functions to the same result.
    struct Edit {
        const char* what;
        std::function<int()> run;
        std::string in_state;  // a line state.toml holds after it
    };
    // The order carries meaning. The level is set to 7 by the launcher and to 3 by the pause
    // service, so the second check cannot pass on what the first one wrote.
    const Edit edits[] = {
        {"enable", [&] { return p->feature_enable(nullptr, "bbb", "f", 1); }, "id = \"f\"\nenabled = true"},
        {"option", [&] { return p->feature_set_option(nullptr, "bbb", "f", "level", "7"); }, "\"level\" = \"7\""},
        {"resource", [&] {
             fs::create_directories(dir / "res");
             return p->feature_resource_set_path(nullptr, "aaa", "shown", "folder", (dir / "res").c_str());
         }, "\"folder\" = "},
        {"pause enable", [&] { return psx_mod_feature_enable("aaa", "shown", 1); }, "id = \"shown\"\nenabled = true"},
        {"pause option", [&] { return psx_mod_feature_set_option("bbb", "f", "level", "3"); }, "\"level\" = \"3\""},
        {"quick", [&] { return p->feature_set_quick(nullptr, "bbb", "f", 1); }, "\"bbb/f\" = true"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Planted before every edit, so that after the loop the text shows whether the last edit
        // cleared it.
        state().last_error = "stale";
        ASSERT_EQ(e.run(), 1) << p->error(nullptr);
        EXPECT_NE(provider_read(saved).find(e.in_state), std::string::npos) << provider_read(saved);
    }
    EXPECT_STREQ(p->error(nullptr), "stale") << "the quick list keeps the error text on success";
    // Repeats an edit that is already in force. It still runs the whole sequence, which clears the
    // planted text and resolves the preview that the next lines inspect.
    ASSERT_EQ(p->feature_enable(nullptr, "bbb", "f", 1), 1);
    EXPECT_STREQ(p->error(nullptr), "");
    ASSERT_TRUE(state().preview_plan.valid);
    // "bbb" carries the one disc patch among the packages, so a single write shows that its
    // feature reached the plan. "aaa" is on as well but has nothing to write.
    ASSERT_EQ(state().preview_plan.writes.size(), 1u) << "the preview follows the edit";
    EXPECT_FALSE(state().plan_committed) << "edits never commit";

    // Refusals: the catalog's message, nothing saved.
    const std::string before = provider_read(saved);
    EXPECT_EQ(p->feature_enable(nullptr, "bbb", "ghost", 1), 0);
    EXPECT_STREQ(p->error(nullptr), "unknown package feature");
    // The level allows 0 to 9, so 12 is refused by the range check.
    EXPECT_EQ(p->feature_set_option(nullptr, "bbb", "f", "level", "12"), 0);
    EXPECT_NE(std::string(p->error(nullptr)), "");
    EXPECT_EQ(p->enable(nullptr, "nobody", 1), 0);
    EXPECT_STREQ(p->error(nullptr), "package is not installed");
    // Compares the whole file, so a refusal that saved any part of the selection would be noticed.
    EXPECT_EQ(provider_read(saved), before);

    // A save that fails reports it; the selection in memory has changed all the same.
    fs::remove(saved);
    // A non-empty directory takes the place of state.toml, so the new file cannot be moved onto
    // that name and the save fails at its last step.
    fs::create_directories(saved / "blocker");
    EXPECT_EQ(p->feature_enable(nullptr, "bbb", "f", 0), 0);
    EXPECT_EQ(std::string(p->error(nullptr)).rfind("cannot publish state: ", 0), 0u) << p->error(nullptr);
    EXPECT_FALSE(state().manager.feature_enabled("bbb", "f"));
    // The feature is off in memory by now, yet the preview still holds the write from when it was
    // on, because mutate returns before resolving once a save has failed.
    EXPECT_EQ(state().preview_plan.writes.size(), 1u) << "the preview is not computed again";
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_save_selection(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("halcyne: mods: could not save state.toml: cannot publish state: "),
              std::string::npos);
    // With the blocker gone the same call succeeds, which shows that the failed save left nothing
    // behind that stops the next one.
    fs::remove_all(saved);
    EXPECT_EQ(psx_mod_save_selection(), 1);
    state().initialized = false;
    EXPECT_EQ(psx_mod_save_selection(), 0) << "nothing to save before initialisation";
    state().initialized = true;
}

TEST_F(ProviderFixture, InstallingAnArchive) {
    using namespace zip_test;
    const fs::path archive = dir / "new.zip";
    // The archive holds just a manifest, which is enough to install. Its feature is not on by
    // default, so the package can be removed again at the end of the test.
    const Bytes bytes = zip({entry("manifest.toml", text(provider_head("ccc", "2.0.0", "Sea") +
                                                         "[[feature]]\nid = \"x\"\nname = \"X\"\n"))});
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A plan in force keeps pointing at its packages after the catalog is scanned again.
    ASSERT_EQ(p->feature_enable(nullptr, "bbb", "f", 1), 1);
    // The commit gives the runtime a plan in force whose package pointer leads into the current
    // catalog, the pointer that the install must carry over.
    ASSERT_EQ(p->commit(nullptr, disc.c_str()), 1) << p->error(nullptr);
    ASSERT_EQ(state().committed_plan.packages.size(), 1u);
    // A made-up error in the preview and in the text: if either survives the install, that part
    // was not renewed.
    state().preview_plan.errors = {"stale"};
    state().last_error = "stale";
    ASSERT_EQ(p->install(nullptr, archive.c_str()), 1) << p->error(nullptr);
    ASSERT_EQ(state().committed_plan.packages.size(), 1u);
    // Addresses are compared, not contents, because the plan must point at the entry in the
    // catalog as it is now, after the scan.
    EXPECT_EQ(state().committed_plan.packages[0], &state().manager.catalog.at("bbb").at("1.0.0"));
    EXPECT_STREQ(p->error(nullptr), "");
    EXPECT_TRUE(state().preview_plan.errors.empty()) << "a fresh preview";
    EXPECT_TRUE(state().preview_plan.valid);
    ASSERT_EQ(p->package_count(nullptr), 3);
    RecompLauncherCModPackage pkg;
    // "ccc" comes after "aaa" and "bbb", so the new package is at index 2.
    ASSERT_EQ(p->package_get(nullptr, 2, &pkg), 1);
    EXPECT_STREQ(pkg.version, "2.0.0");
    // The version is written along with the id, which shows that the install also selected what it
    // brought in.
    EXPECT_NE(provider_read(mods / "state.toml").find("id = \"ccc\"\nversion = \"2.0.0\""), std::string::npos)
        << provider_read(mods / "state.toml");

    EXPECT_EQ(p->install(nullptr, archive.c_str()), 0);
    EXPECT_STREQ(p->error(nullptr), "package version is already installed");
    ASSERT_EQ(p->remove(nullptr, "ccc", "2.0.0"), 1) << p->error(nullptr);
    EXPECT_EQ(p->package_count(nullptr), 2);
}

TEST_F(ProviderFixture, TexturePackRefusalsComeFromTheCheckThenItsCache) {
    const fs::path pack = dir / "pack";
    fs::create_directories(pack);
    // The folder exists but is empty, and the replacements option defaults to "true", so the pack
    // is checked when the path is chosen and then refused.
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "aaa", "hd", "pack", pack.c_str()), 0);
    // Kept for comparison: the later refusals, reached through other entries, must give the same
    // text for the same folder.
    const std::string refused = p->error(nullptr);
    EXPECT_EQ(refused.rfind("Not installed - ", 0), 0u) << refused;
    EXPECT_EQ(state().manager.feature_resource_path("aaa", "hd", "pack"), fs::path()) << "the path is not taken";

    // With its replacements off the folder is taken unchecked; switching them on checks it.
    ASSERT_EQ(p->feature_set_option(nullptr, "aaa", "hd", "replacements", "false"), 1);
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "aaa", "hd", "pack", pack.c_str()), 1) << p->error(nullptr);
    // The path now comes from the selection and not from the call, so this shows that the option
    // edit looks up the stored folder and checks it.
    EXPECT_EQ(p->feature_set_option(nullptr, "aaa", "hd", "replacements", "true"), 0);
    EXPECT_EQ(std::string(p->error(nullptr)), refused);
    EXPECT_EQ(state().manager.feature_option_value("aaa", "hd", "replacements"), "false");

    // Enabling checks the pack once; the verdict is kept and answers the next time.
    ASSERT_TRUE(state().manager.set_feature_option("aaa", "hd", "replacements", "true"));
    EXPECT_EQ(p->feature_enable(nullptr, "aaa", "hd", 1), 0);
    EXPECT_EQ(std::string(p->error(nullptr)), refused);
    EXPECT_FALSE(state().manager.feature_enabled("aaa", "hd"));
    const std::string key = "SLUS-01234\n" + pack.string();
    ASSERT_EQ(texture_install_status().count(key), 1u);
    EXPECT_FALSE(texture_install_status()[key].ok);
    // The stored message is altered so that its source can be told: a new look at the folder would
    // bring back the original text, while the cache returns this one.
    texture_install_status()[key].message = "kept verdict";
    EXPECT_EQ(p->feature_enable(nullptr, "aaa", "hd", 1), 0);
    EXPECT_STREQ(p->error(nullptr), "kept verdict");
    RecompLauncherCModResource r;
    ASSERT_EQ(p->feature_resource_get(nullptr, "aaa", "hd", 0, &r), 1);
    EXPECT_STREQ(r.status, "kept verdict");
    EXPECT_EQ(r.present, 0) << "the verdict decides, not the folder's existence";
    // A disabled feature is not checked.
    EXPECT_EQ(p->feature_enable(nullptr, "aaa", "hd", 0), 1) << p->error(nullptr);
}

TEST_F(ProviderFixture, CommitsThroughTheTable) {
    ASSERT_EQ(p->feature_enable(nullptr, "bbb", "f", 1), 1);
    ASSERT_EQ(p->commit(nullptr, disc.c_str()), 1) << p->error(nullptr);
    EXPECT_TRUE(state().plan_committed);
    ASSERT_EQ(state().committed_plan.writes.size(), 1u);
    // The fingerprint stands for the whole committed plan, so comparing it after the refused
    // commit shows that the plan was not replaced.
    const std::string fp = state().committed_plan.fingerprint;

    // A disc the game does not accept: nothing changes.
    required_disc_sha256() = {std::string(64, '0')};
    // The scratch disc does not match the required digest, so the entry stops at the disc check,
    // before it chooses among its ways to commit.
    EXPECT_EQ(p->commit_netplay(nullptr, disc.c_str()), 0);
    EXPECT_EQ(std::string(p->error(nullptr)).rfind("Unsupported disc image.", 0), 0u) << p->error(nullptr);
    EXPECT_EQ(state().committed_plan.fingerprint, fp);
    EXPECT_EQ(p->commit(nullptr, disc.c_str()), 0);
    // An empty list lifts the requirement again, so the commits below are decided by the mod
    // system alone.
    required_disc_sha256().clear();

    // No title profile and no negotiation: the session is vanilla.
    mod_runtime_set_netplay_content_negotiation(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->commit_netplay(nullptr, disc.c_str()), 1) << p->error(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("halcyne: mods cleared for netplay (vanilla session)"),
              std::string::npos);
    // "bbb" is still switched on in the selection, so the empty plan shows that clearing affects
    // the session's plan and not the user's choices. The plan counts as committed even though it
    // writes nothing.
    EXPECT_TRUE(state().committed_plan.writes.empty());
    EXPECT_TRUE(state().plan_committed);
    EXPECT_STREQ(p->error(nullptr), "");
    EXPECT_EQ(p->commit(nullptr, nullptr), 1) << "a null disc is an empty path";
}

// In the lobby a title with a loading feature shows that feature alone.
TEST_F(ProviderFixture, TheLobbyViewListsTheLoadingFeature) {
    // Static, so the pointer passed to the registration stays good after the test body returns,
    // until TearDown resets the registry.
    static PSXModNetplayProfile profile{};
    profile.id = "title.sim";
    profile.version = "1";
    profile.loading_package = "bbb";
    profile.loading_feature = "f";
    profile.loading_plugin = "title.loader";
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    // A registered profile does not narrow the list by itself. The lobby view has to be on as
    // well, as the next two lines show.
    EXPECT_EQ(p->feature_count(nullptr), 4) << "only while the lobby view is on";
    mod_runtime_set_netplay_lobby_view(true);
    ASSERT_EQ(p->feature_count(nullptr), 1);
    RecompLauncherCModFeature f;
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    EXPECT_STREQ(f.package_id, "bbb");
    EXPECT_STREQ(f.feature_id, "f");
    // Index 1 was a valid feature before the view was switched on. Count and record follow the
    // same shortened list.
    EXPECT_EQ(p->feature_get(nullptr, 1, &f), 0);
}

TEST_F(ProviderFixture, DiagnosticsOfAFeature) {
    // The fields are the message, the code, the reporting package and feature, and then the
    // related package and feature.
    ModResolution::Diagnostic d{"they clash", "conflict", "aaa", "shown", "bbb", "f"};
    // Written straight into the preview, with no real conflict behind it. The test must make no
    // edit after this, because an edit would resolve the preview again and drop the diagnostic.
    state().preview_plan.diagnostics = {d};
    EXPECT_EQ(p->diagnostic_count(nullptr, "aaa", "shown"), 1);
    EXPECT_EQ(p->diagnostic_count(nullptr, "bbb", "f"), 1);
    EXPECT_EQ(p->diagnostic_count(nullptr, "aaa", "secret"), 0);
    RecompLauncherCModDiagnostic r;
    ASSERT_EQ(p->diagnostic_get(nullptr, "aaa", "shown", 0, &r), 1);
    EXPECT_EQ(r.severity, 2);
    EXPECT_STREQ(r.code, "conflict");
    EXPECT_STREQ(r.other_package, "bbb");
    EXPECT_STREQ(r.other_feature, "f");
    ASSERT_EQ(p->diagnostic_get(nullptr, "bbb", "f", 0, &r), 1);
    EXPECT_STREQ(r.other_package, "aaa") << "asked from the other side";
    // There is a single diagnostic, so index 1 is out of range from either side.
    EXPECT_EQ(p->diagnostic_get(nullptr, "bbb", "f", 1, &r), 0);
    RecompLauncherCModFeature f;
    ASSERT_EQ(p->feature_get(nullptr, feature_index("aaa", "shown"), &f), 1);
    EXPECT_EQ(f.has_diagnostic, 1);
    EXPECT_STREQ(f.diagnostic, "they clash");
}


// The preview after each edit checks a verified file by its kept digest: an unchanged file is
// not read again. The commit still loads and checks it in full.
TEST_F(ProviderFixture, PreviewsDoNotReadAnUnchangedVerifiedFileAgain) {
    // The length agrees with the size = 3000 in the manifest below, and the digest there is
    // computed from the same bytes, so the file passes both checks.
    const std::string media(3000, 'm');
    const fs::path file = dir / "media.bin";
    provider_write(file, media);
    provider_write(mods / "installed/ddd/1.0.0/manifest.toml",
                   provider_head("ddd", "1.0.0", "Dee") +
                       "[[feature]]\nid = \"m\"\nname = \"M\"\ndefault_enabled = true\n"
                       "[[option]]\nfeature = \"m\"\nid = \"level\"\nlabel = \"L\"\ntype = \"integer\"\n"
                       "default = 1\nmin = 0\nmax = 9\n"
                       "[[resource]]\nfeature = \"m\"\nid = \"media\"\nlabel = \"Media\"\nsize = 3000\n"
                       "sha256 = \"" + fingerprint_text(media) + "\"\n");
    std::string error;
    // The manifest was written after the fixture had started the runtime, so the catalog needs a
    // new scan to see it. The feature is on by default, so its resource enters the plan without an
    // enabling edit.
    ASSERT_TRUE(state().manager.scan(&error)) << error;
    // The counter covers the whole process, so the test compares against its value at this point
    // and not against zero.
    const u64 reads = disc_digest_reads();
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "ddd", "m", "media", file.c_str()), 1) << p->error(nullptr);
    ASSERT_TRUE(state().preview_plan.valid);
    ASSERT_EQ(state().preview_plan.resources.size(), 1u);
    EXPECT_EQ(disc_digest_reads(), reads + 1) << "hashed once";
    // Each option edit resolves the preview again, so without the kept digest the file would be
    // read two more times here.
    for (const char* level : {"2", "3"})
        ASSERT_EQ(p->feature_set_option(nullptr, "ddd", "m", "level", level), 1) << p->error(nullptr);
    EXPECT_EQ(disc_digest_reads(), reads + 1) << "the next edits read no file";
    EXPECT_TRUE(state().preview_plan.valid);

    // Other bytes of the same size: the preview keeps its verdict until the file's time moves;
    // the commit reads the file and refuses it.
    const auto when = fs::last_write_time(file);
    provider_write(file, std::string(3000, 'x'));
    fs::last_write_time(file, when);
    ASSERT_EQ(p->feature_set_option(nullptr, "ddd", "m", "level", "4"), 1);
    EXPECT_TRUE(state().preview_plan.valid);
    EXPECT_EQ(p->commit(nullptr, disc.c_str()), 0);
    EXPECT_EQ(std::string(p->error(nullptr)), "ddd/m: media: donor SHA-256 does not match");
    // Moving the time by five seconds is enough to make the kept digest stale, with no further
    // change to the bytes.
    fs::last_write_time(file, when + std::chrono::seconds(5));
    // The edit itself returns 1 although the plan it leads to is invalid: an option may be changed
    // while a resource is wrong, and the preview carries the verdict.
    ASSERT_EQ(p->feature_set_option(nullptr, "ddd", "m", "level", "5"), 1);
    EXPECT_FALSE(state().preview_plan.valid) << "a changed file is hashed again";
}

}  // namespace
}  // namespace HalcyneV4
