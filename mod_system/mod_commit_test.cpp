/*
 * Drives mod_runtime_commit and install_plan against a small package in a fresh folder and an
 * image of four zero-filled raw sectors. The tests share one runtime state, so each begins with
 * commit_fixture, which initializes it again. Within a test the steps build on what earlier ones
 * left in that state and cannot be reordered freely. Together they check that overrides are not
 * saved, that refused plans leave the old one in force, and where imported media go.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mod_system/mod_registries.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_launcher.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/session/disc_content.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::state;

// Makes the parent folders first, so a manifest can be written straight to its nested path. The
// unnamed stream closes at the end of the statement, so the text is in the file before the next
// step reads it.
void commit_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, not as a failure.
std::string commit_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A package "pkg" for game "g" whose feature "f" (off by default) writes one disc byte.
const std::string k_commit_manifest =
    "format_version = 13\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"pkg\"\n\n[[target]]\ngame_id = \"g\"\n"
    "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = false\n"
    "[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 100\nexpected = \"00\"\nreplace = \"01\"\n";

// The mods folder holds the installed packages and state.toml; the disc lies beside it.
struct CommitFixture {
    fs::path dir, mods, disc;
};

// The manifest has to be written before the runtime is initialized, since that is when the catalog
// is read.
CommitFixture commit_fixture(const std::string& tag) {
    CommitFixture f;
    f.dir = halcyne_test::fresh_dir(tag);
    f.mods = f.dir / "mods";
    f.disc = f.dir / "disc.bin";
    commit_write(f.mods / "installed/pkg/1.0.0/manifest.toml", k_commit_manifest);
    // 4 * 2352 = 9408 bytes of zero, which agrees with the "00" that the manifest's patch expects.
    commit_write(f.disc, std::string(4 * 2352, '\0'));
    // Overrides outlive a test, and those left by an earlier one would shape the next commit.
    psx_mod_launcher_override_clear();
    std::string error;
    testing::internal::CaptureStdout();
    const bool ok = mod_runtime_initialize(f.mods, "g", 0x80010000u, {}, error);
    testing::internal::GetCapturedStdout();
    // ASSERT_TRUE works only in functions that return void, so a failed start is recorded here and
    // the test carries on.
    EXPECT_TRUE(ok) << error;
    return f;
}

// Commits three times: without overrides, with the feature turned on, and with a request that
// cannot be met.
TEST(ModCommit, OverridesShapeOnlyThisPlan) {
    const CommitFixture f = commit_fixture("mod_commit_overrides");
    std::string error;
    ASSERT_TRUE(mod_runtime_commit(f.disc, error, 1)) << error;
    EXPECT_TRUE(state().plan_committed);
    EXPECT_TRUE(state().committed_plan.writes.empty()) << "the feature is off";
    // The first commit was local and so saved the selections; this text is what the overridden
    // commit must leave unchanged.
    const std::string saved = commit_read(f.mods / "state.toml");

    EXPECT_EQ(psx_mod_launcher_override_feature("pkg", "f", 0), 1);
    EXPECT_EQ(psx_mod_launcher_override_feature("pkg", "f", 1), 1) << "the last one wins";
    // Malformed requests give 0 at once. A 1 means only that the request was taken: ghost/x below
    // is taken too and fails later, when the commit looks it up.
    EXPECT_EQ(psx_mod_launcher_override_feature("", "f", 1), 0);
    EXPECT_EQ(psx_mod_launcher_override_option("pkg", "f", nullptr, "x"), 0);
    // The owner points into the committed plan's plugins, which the next commit destroys. If the
    // provider were kept, that pointer would dangle.
    plugin_host::disc_request_provider() = {[](int*) { return 1; }, &state().committed_plan.plugins.emplace_back()};
    ASSERT_TRUE(mod_runtime_commit(f.disc, error, 1)) << error;
    EXPECT_EQ(plugin_host::disc_request_provider().callback, nullptr) << "the old plan's provider is forgotten";
    EXPECT_EQ(plugin_host::disc_request_provider().owner, nullptr);
    ASSERT_EQ(state().committed_plan.writes.size(), 1u);
    EXPECT_EQ(state().committed_plan.writes[0].address, 100u);
    // User offset 100 lies in sector 100 / 2048 = 0.
    EXPECT_EQ(state().user_write_index.count(0), 1u);
    EXPECT_FALSE(state().manager.feature_enabled("pkg", "f")) << "the user's own selection is back";
    EXPECT_EQ(commit_read(f.mods / "state.toml"), saved) << "state.toml keeps the user's selection";

    // A request naming what the catalog lacks fails the commit and keeps the plan in force.
    const std::string fp = state().committed_plan.fingerprint;
    // The pkg/f request is still queued and is applied to the trial copy first; the failure on
    // ghost/x then discards the whole copy.
    EXPECT_EQ(psx_mod_launcher_override_feature("ghost", "x", 1), 1);
    EXPECT_FALSE(mod_runtime_commit(f.disc, error, 1));
    EXPECT_EQ(error, "launcher override: no feature ghost/x in this build's catalog");
    EXPECT_EQ(state().committed_plan.fingerprint, fp);
    psx_mod_launcher_override_clear();
}

// Goes through the points where a commit can stop, from the required-disc check to a canceled
// report, with good commits in between to show that the state recovers.
TEST(ModCommit, FailuresKeepThePreviousPlan) {
    const CommitFixture f = commit_fixture("mod_commit_failures");
    std::string error;
    ASSERT_TRUE(mod_runtime_commit(f.disc, error, 1)) << error;
    const std::string sha = state().disc_sha256;
    ASSERT_EQ(sha.size(), 64u);

    // The required-disc check comes first and changes nothing.
    required_disc_sha256() = {std::string(64, '0')};
    EXPECT_FALSE(mod_runtime_commit(f.dir / "other.bin", error, 1));
    EXPECT_FALSE(error.empty());
    // The required digests are shared state as well; left in place they would refuse the commits
    // below.
    required_disc_sha256().clear();
    // The path is still the first disc's, so the commit stopped before it recorded other.bin.
    EXPECT_EQ(state().disc_path, f.disc);

    // A disc that cannot be measured is measured again by the preparation, whose failure ends the
    // commit: the plan in force stays, the identity is the new image's (unmeasured).
    const std::string fp = state().committed_plan.fingerprint;
    EXPECT_FALSE(mod_runtime_commit(f.dir / "missing.bin", error, 1));
    // This text comes from the second measurement, as the commit drops the message of the first.
    EXPECT_EQ(error, "cannot fingerprint image: " + (f.dir / "missing.bin").string());
    EXPECT_EQ(state().disc_path, f.dir / "missing.bin");
    EXPECT_EQ(state().disc_sha256, "");
    EXPECT_TRUE(state().plan_committed);
    EXPECT_EQ(state().committed_plan.fingerprint, fp);
    // The next commit of the first image measures it again.
    ASSERT_TRUE(mod_runtime_commit(f.disc, error, 1)) << error;
    EXPECT_EQ(state().disc_sha256, sha);

    // Cancelled at the first progress report.
    std::string status;
    // A false from the callback cancels; here it does so on the first report, before the disc is
    // looked at.
    EXPECT_FALSE(mod_runtime_prepare_for_launcher(f.disc, &error, [&status](float fraction, const std::string& text) {
        status = text + " " + std::to_string(fraction);
        return false;
    }));
    EXPECT_EQ(error, "Preparation canceled.");
    // std::to_string writes six decimals, so the fraction -1 appears as -1.000000.
    EXPECT_EQ(status, "Checking selected content -1.000000");
    // Reports arrive in order otherwise.
    std::string seen;
    EXPECT_TRUE(mod_runtime_prepare_for_launcher(f.disc, &error, [&seen](float, const std::string& text) {
        seen += text + ";";
        return true;
    })) << error;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(seen.rfind("Checking selected content;", 0), 0u) << seen;
    // "Content ready;" is 14 characters long. Reports between the first and the last are left
    // open.
    EXPECT_EQ(seen.substr(seen.size() - 14), "Content ready;") << seen;
}

// Calls install_plan with plans made by hand; its two flags are persist and netplay. No commit
// runs here, so the disc path that the overlay check reads is set by hand further down.
TEST(ModCommit, InstallRefusals) {
    const CommitFixture f = commit_fixture("mod_commit_install");
    std::string error;
    ModResolution invalid;
    invalid.errors = {"first problem", "second problem"};
    invalid.diagnostics.push_back({"shown", "code", "pkg", "f", "", ""});
    EXPECT_FALSE(install_plan(state(), invalid, false, false, &error));
    EXPECT_EQ(error, "first problem\nsecond problem");
    // The refused plan is still kept as the preview.
    EXPECT_EQ(state().preview_plan.diagnostics.size(), 1u);
    EXPECT_FALSE(state().plan_committed);

    ModResolution shared;
    shared.valid = true;
    // The digest has the required 64 characters, so the refusal comes from the missing bytes.
    shared.resources.push_back({"pkg", "f", "media", "x.bin", "binary", std::string(64, 'a'), nullptr});
    EXPECT_FALSE(install_plan(state(), shared, false, true, &error));
    EXPECT_EQ(error, "pkg/f: netplay requires a verified size and SHA-256 for resource media");
    EXPECT_TRUE(install_plan(state(), shared, false, false, &error)) << "a local launch takes it";

    // Overlays with a stock digest are checked against the disc.
    state().disc_path = f.disc;
    ModResolution overlaid;
    overlaid.valid = true;
    ModResolution::Overlay o;
    o.target = ModPatchTarget::disc_raw;
    o.offset = 10;
    o.payload = {1, 2, 3};
    o.package = "pkg";
    o.feature = "f";
    // Raw bytes 10 to 12 of the image are zero, so the digest of three zero bytes matches.
    o.expected_sha256 = fingerprint_text(std::string(3, '\0'));
    overlaid.overlays.push_back(o);
    EXPECT_TRUE(install_plan(state(), overlaid, false, false, &error)) << error;
    overlaid.overlays[0].expected_sha256 = fingerprint_text("xyz");
    EXPECT_FALSE(install_plan(state(), overlaid, false, false, &error));
    EXPECT_EQ(error, "pkg/f: stock overlay range checksum failed");
    // 9407 is the image's last byte, and a payload of 3 would end at 9410, past the size of 9408.
    // The range error comes before any digest is compared.
    overlaid.overlays[0].offset = 4 * 2352 - 1;
    EXPECT_FALSE(install_plan(state(), overlaid, false, false, &error));
    EXPECT_EQ(error, "overlay expected range exceeds stock image");
    // The same overlay past the end is now accepted, because without a digest its stock range is
    // never read.
    overlaid.overlays[0].expected_sha256.clear();
    EXPECT_TRUE(install_plan(state(), overlaid, false, false, &error)) << "an empty digest is not compared";
}

// A preparer that only notes the imports folder it was given.
fs::path g_imports_seen;

// Null removes the variable, which differs from setting it to an empty string.
void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Commits once per combination of the two variables and compares the folder that the preparer was
// handed.
TEST(ModCommit, ImportedMediaGoToTheUsersDataFolder) {
    const CommitFixture f = commit_fixture("mod_commit_imports");
    mod_register_media_preparer("commit-test.imports",
                                [](const ModPrepareContext& c, std::map<std::string, fs::path>&, std::string&) {
                                    g_imports_seen = c.imports_dir;
                                    return true;
                                });
    commit_write(f.mods / "installed/prep/1.0.0/manifest.toml",
                 "format_version = 13\nid = \"prep\"\nversion = \"1.0.0\"\nname = \"Prep\"\n"
                 "prepare = \"commit-test.imports\"\n[[target]]\ngame_id = \"g\"\n"
                 "[[feature]]\nid = \"p\"\nname = \"P\"\ndefault_enabled = true\n");
    std::string error;
    testing::internal::CaptureStdout();
    // The fixture's own start came before the second manifest was written, so the catalog has to
    // be read again.
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "g", 0x80010000u, {}, error)) << error;
    testing::internal::GetCapturedStdout();

    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied because setenv and unsetenv can invalidate what getenv returned. Afterwards the old
    // pointers only tell whether a variable was set.
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    const std::string data = (f.dir / "data").string(), home = (f.dir / "home").string();
    struct Case {
        const char* xdg;
        const char* home;
        fs::path folder;
    };
    // The cases hold pointers into data and home, which must outlive the loop. In order: an
    // absolute XDG_DATA_HOME wins, an unset or relative one gives way to HOME, and with neither
    // the temporary folder is used.
    const Case cases[] = {
        {data.c_str(), home.c_str(), f.dir / "data/halcyne/imports"},
        {nullptr, home.c_str(), f.dir / "home/.local/share/halcyne/imports"},
        {"relative", home.c_str(), f.dir / "home/.local/share/halcyne/imports"},
        {nullptr, nullptr, fs::temp_directory_path() / "halcyne/imports"},
    };
    for (const Case& c : cases) {
        set_env("XDG_DATA_HOME", c.xdg);
        set_env("HOME", c.home);
        // Emptied so that a commit which never calls the preparer fails the comparison instead of
        // passing on the previous folder.
        g_imports_seen.clear();
        EXPECT_TRUE(mod_runtime_commit(f.disc, error, 1)) << error;
        EXPECT_EQ(g_imports_seen, c.folder);
    }
    set_env("XDG_DATA_HOME", old_xdg ? saved_xdg.c_str() : nullptr);
    set_env("HOME", old_home ? saved_home.c_str() : nullptr);
    EXPECT_FALSE(fs::exists(f.dir / "data")) << "the folder is the preparer's to make";
    EXPECT_FALSE(fs::exists(f.dir / "home"));
}

}  // namespace
}  // namespace HalcyneV4
