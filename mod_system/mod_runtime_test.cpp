/*
 * Runs the mod runtime's start-up, save-state scope and texture-pack checks over real folders,
 * with manifests written as text. The tests share the one process-wide state, so a test
 * initialises it again or sets the fields it relies on. Several fill the committed plan or the
 * disc data by hand to reach a condition directly. Settings kept outside that state, such as the
 * enhancement requests and the live-immediates flag, are put back by the test that changed them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/recomp_launcher_c.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/platform/psx_path.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;

// Binary mode keeps line feeds as they are, so digests and byte comparisons hold on each platform.
// The temporary stream closes at the end of the statement, so the file is complete for the next
// reader.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// `tables` follows the [[target]] table, so it has to open with a table header of its own; a bare
// key there would belong to the target.
std::string manifest(const std::string& id, const std::string& game, const std::string& tables = "") {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
           "\"\n\n[[target]]\ngame_id = \"" + game + "\"\n" + tables;
}

// Holds what default_texture_pack_folders() looks for: the plugin id "psx.hd-textures", and a
// resource "pack" of the same feature in directory format. It names no folder, so start-up has to
// supply one.
const std::string k_texture_tables =
    "[[feature]]\nid = \"hd\"\nname = \"HD\"\ndefault_enabled = true\n"
    "[[resource]]\nfeature = \"hd\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"directory\"\n"
    "[[plugin]]\nfeature = \"hd\"\nid = \"psx.hd-textures\"\n";

struct StartUp {
    bool ok;
    std::string error, out, err;
};

// GoogleTest allows one capture per stream at a time, so both are ended here before the next start
// begins. With no `exe` the digest stays empty and the start can still succeed.
StartUp initialize(const fs::path& root, const std::string& game, const fs::path& exe = {}) {
    StartUp r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = mod_runtime_initialize(root, game, 0x80010000u, exe, r.error);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Both strings start as "stale", so an empty result proves that the call cleared them and did not
// merely leave them untouched.
std::string scope_of(bool* ok = nullptr, std::string* error = nullptr) {
    std::string scope = "stale", e = "stale";
    const bool result = mod_runtime_savestate_scope(scope, e);
    if (ok) *ok = result;
    if (error) *error = e;
    return scope;
}

TEST(ModRuntime, UnscannableRootCommitsWithoutModsAndRefusesAScope) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_unscannable");
    // A plain file takes the place of the "installed" folder, which makes the scan itself fail,
    // before the selection is looked at.
    write(dir / "mods/installed", "a file where the store should be");
    const StartUp r = initialize(dir / "mods", "SLUS-00000");
    EXPECT_FALSE(r.ok);
    // rfind() with position 0 tests for a prefix; the text after it comes from the system and is
    // not compared.
    EXPECT_EQ(r.error.rfind("cannot scan packages: ", 0), 0u) << r.error;
    EXPECT_FALSE(state().initialized);
    EXPECT_EQ(mod_runtime_root(), dir / "mods");

    std::string error;
    // With `initialized` false the commit reports success and changes nothing, so the launch goes
    // on without mods and `plan_committed` stays false. The disc file named here was never
    // written.
    EXPECT_TRUE(mod_runtime_commit(dir / "disc.bin", error, 1));
    EXPECT_FALSE(state().plan_committed);
    // The catalog that could not be read cannot say whose states these are.
    bool ok = true;
    EXPECT_EQ(scope_of(&ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Save-state mod catalog is unavailable");
}

TEST(ModRuntime, AFailedStartShowsTheLauncherAnEmptyCatalog) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_unloadable");
    const fs::path root = dir / "mods";
    // This package is valid and the scan finds it. A package count of 0 further down therefore
    // shows that the failed start emptied the catalog again, not that there was nothing to list.
    write(root / "bundled/tex/1.0.0/manifest.toml", manifest("tex", "*", k_texture_tables));
    // An array that is never closed is not valid TOML, so here the scan succeeds and loading the
    // selection fails.
    const std::string unreadable = "format_version = [\n";
    write(root / "state.toml", unreadable);
    const StartUp r = initialize(root, "g");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind((root / "state.toml").string() + ": ", 0), 0u) << r.error;
    EXPECT_FALSE(state().initialized);
    EXPECT_EQ(mod_runtime_root(), root);
    const RecompLauncherCModProvider* p = mod_runtime_launcher_provider();
    EXPECT_EQ(p->package_count(p->user), 0);
    EXPECT_EQ(p->feature_count(p->user), 0);
    // The refused edit comes before the file is read back, so the comparison below also covers a
    // save that this call might have made.
    EXPECT_EQ(p->feature_enable(p->user, "tex", "hd", 0), 0);
    std::ifstream in(root / "state.toml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), unreadable) << "the selection file is left alone";
}

TEST(ModRuntime, StartUpReportsAndPreparesTexturePackFolders) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_startup");
    const fs::path root = dir / "mods";
    // Has none of the version, name and target that manifest() writes. The scan reports it and
    // goes on, so one bad package does not fail the start.
    write(root / "installed/broken/1.0.0/manifest.toml", "format_version = 13\nid = \"broken\"\n");
    write(root / "installed/tex/1.0.0/manifest.toml", manifest("tex", "*", k_texture_tables));
    write(root / "installed/other/1.0.0/manifest.toml", manifest("other", "SLUS-99999", k_texture_tables));
    {
        // A separate manager saves the selection and is gone before the start, so "ghost" can
        // reach the runtime only through the file on disk. No package of that id exists, which
        // makes the selection dormant.
        ModPackageManager m(root);
        m.selections["ghost"].enabled = true;
        ASSERT_TRUE(m.save_state());
    }
    write(dir / "boot.exe", "abc");

    struct Case {
        std::string game, folder;
    };
    // The three starts share one root. Each expects the folder of its own game, so a default
    // generated for the previous game must not be taken for a folder the user chose.
    for (const Case& c : {Case{"a b(c)", "a_b_c_"}, Case{"", "game"}, Case{"SLUS-0.1", "SLUS-0_1"}}) {
        const StartUp r = initialize(root, c.game, dir / "boot.exe");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(state().initialized);
        EXPECT_NE(r.err.find("halcyne: mod manifest ignored: " + (root / "installed/broken/1.0.0/manifest.toml").string()),
                  std::string::npos)
            << r.err;
        // Compared whole: the dormant selection is all that goes to standard output, while the
        // ignored manifest is reported on standard error.
        EXPECT_EQ(r.out,
                  "halcyne: mod selection kept but inactive: ghost is not in this build's mod catalog\n");
        EXPECT_EQ(state().manager.selections.count("ghost"), 1u);
        const fs::path pack = root / "texture-packs" / c.folder;
        EXPECT_TRUE(fs::is_directory(pack / "replacements")) << c.game;
        EXPECT_TRUE(fs::is_directory(pack / "dumps")) << c.game;
        EXPECT_EQ(state().manager.feature_resource_path("tex", "hd", "pack"), pack);
        EXPECT_EQ(state().manager.feature_resource_path("other", "hd", "pack"), fs::path())
            << "a package for another game gets no default";
        EXPECT_EQ(state().game_id, c.game);
        // initialize() passes 0x80010000; masked with 0x1FFFFFFF it leaves 0x00010000.
        EXPECT_EQ(state().entry_address, 0x00010000u);
        EXPECT_EQ(state().exe_sha256, fingerprint_text("abc"));
    }
    // Comes after starts that did store a digest, so the empty value shows that neither the old
    // digest nor the text of the failed read remains.
    const StartUp missing_exe = initialize(root, "g", dir / "absent.exe");
    EXPECT_TRUE(missing_exe.ok);
    EXPECT_TRUE(state().exe_sha256.empty());
    EXPECT_TRUE(state().last_error.empty());
}

TEST(ModRuntime, InitialisingAgainEmptiesTheFirstRun) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_twice");
    ASSERT_TRUE(initialize(dir / "mods", "g").ok);
    // Stays valid over the second start, because state() returns the same object each time; the
    // checks below read through it.
    RuntimeMods& s = state();
    // The fields are filled by hand with values that differ from a fresh state, so a check below
    // fails if its reset is lost.
    s.committed_plan.valid = true;
    s.committed_plan.fingerprint = std::string(64, 'a');
    s.preview_plan.errors.push_back("x");
    s.raw_write_index[16].push_back(0);
    s.user_overlay_index[3].push_back(1);
    s.disc_extents.push_back({100, 2, nullptr});
    s.cdda_tracks.push_back({});
    // Adds one sector buffer of 2336 zero bytes; the number is the length of the inner vector, not
    // an element.
    s.replaced_file_sectors.emplace_back(2336);
    s.stock_sector_count = 100;
    s.derived_disc_path = dir / "derived.bin";
    s.plan_committed = s.main_writes_handled = s.disc_patches_enabled = s.disc_overlay_disabled = true;
    mod_runtime_set_session_plan_fp("peer");
    EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'a'));
    // Static, so that the lambda can name it without a capture.
    static const char* const roster = "disc2.cue";
    mod_runtime_set_mounted_disc_resolver([] { return 2; }, [] { return roster; });
    ASSERT_EQ(psx_mod_mounted_disc(), 2);
    plugin_host::disc_request_provider() = {[](int*) { return 1; }, nullptr};

    ASSERT_TRUE(initialize(dir / "mods", "g").ok);
    EXPECT_EQ(mod_runtime_fingerprint(), "");
    EXPECT_EQ(mod_runtime_effective_disc_path(), fs::path());
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    EXPECT_FALSE(s.committed_plan.valid);
    EXPECT_TRUE(s.preview_plan.errors.empty());
    EXPECT_TRUE(s.raw_write_index.empty() && s.user_overlay_index.empty());
    EXPECT_TRUE(s.disc_extents.empty() && s.cdda_tracks.empty() && s.replaced_file_sectors.empty());
    EXPECT_EQ(s.stock_sector_count, 0u);
    EXPECT_FALSE(s.plan_committed || s.main_writes_handled || s.disc_patches_enabled || s.disc_overlay_disabled);
    EXPECT_FALSE(mod_runtime_try_prepare_cached(dir / "disc.bin"));
    EXPECT_EQ(psx_mod_mounted_disc(), 0) << "the disc roster of the first run is forgotten";
    EXPECT_EQ(plugin_host::disc_request_provider().callback, nullptr);
}

// The host enhancement requests, a plugin's internal-resolution request and the render passes
// are reset by each session start, not by the mod runtime's own start-up.
TEST(ModRuntime, InitialisingLeavesTheSessionResetsToTheSession) {
    // The three requests are made before the start and read after it; a reset added to
    // mod_runtime_initialize() would show here as a lost value.
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_session_resets");
    psx_host_enh_request_crt(1, 2, 50);
    ASSERT_EQ(psx_mod_set_internal_resolution(480), 1);
    render_pass_set_netplay_enabled(1);
    ASSERT_TRUE(initialize(dir / "mods", "g").ok);
    PsxHostEnhRequests requests{};
    psx_host_enh_requests(&requests);
    EXPECT_EQ(requests.crt.requested, 1);
    EXPECT_EQ(requests.crt.strength_pct, 50);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 480u);
    EXPECT_EQ(render_pass_netplay_enabled(), 1);
    // Nothing in a mod start clears these, so without the three resets the requests would carry
    // over into the tests that run next.
    psx_host_enh_reset();
    psx_mod_internal_resolution_reset();
    render_pass_reset_session();
}

TEST(ModRuntimeScope, PlainAndIsolatedPlans) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_scope");
    ASSERT_TRUE(initialize(dir / "mods", "g").ok);
    bool ok = true;
    std::string error;
    // Initialised but not committed is an error, not an empty scope: an empty scope together with
    // success is the answer for a launch without mods.
    scope_of(&ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Save-state content plan has not been committed");

    write(dir / "disc.bin", std::string(2352, '\0'));
    ASSERT_TRUE(mod_runtime_commit(dir / "disc.bin", error, 1)) << error;
    EXPECT_EQ(scope_of(&ok, &error), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "");

    // A plan with an isolated package: its fingerprint, once every resource's media is verified.
    ModPackage isolated;
    isolated.id = "iso";
    isolated.save_compatibility = "isolated";
    RuntimeMods& s = state();
    s.committed_plan.valid = true;
    s.committed_plan.fingerprint = fingerprint_text("plan");
    s.committed_plan.packages = {&isolated};
    ModResolution::Resource media;
    media.package = "iso";
    // The resource names a digest but holds no bytes yet, so the plan does not count as verified
    // and no scope is given.
    media.sha256 = fingerprint_text("media");
    s.committed_plan.resources.push_back(media);
    EXPECT_EQ(scope_of(&ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Isolated save states require a verified content plan");

    // Once the resource holds its bytes the same plan is accepted, and the scope is the plan's
    // fingerprint itself.
    s.committed_plan.resources[0].bytes = std::make_shared<const std::vector<std::uint8_t>>(5, 0);
    EXPECT_EQ(scope_of(&ok, &error), fingerprint_text("plan"));
    EXPECT_TRUE(ok);
    // The length of 64 is right, so only the letter case can cause the refusal.
    s.committed_plan.fingerprint = std::string(64, 'A');
    scope_of(&ok, &error);
    EXPECT_FALSE(ok) << "upper-case digits are no fingerprint";

    // `packages` holds a pointer to the local `isolated`; it must leave the shared state before
    // that object goes out of scope.
    s.committed_plan.packages.clear();
    s.committed_plan.resources.clear();
}

TEST(ModRuntimeScope, WithoutAModsFolderTheScopeIsEmpty) {
    RuntimeMods& s = state();
    // The root makes the difference: with one set, an uninitialised runtime refuses a scope, as
    // after the failed scan above; with none there is no catalog to miss, and the empty scope is
    // valid.
    s.manager.set_root({});
    s.initialized = false;
    bool ok = false;
    std::string error;
    EXPECT_EQ(scope_of(&ok, &error), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "");
}

TEST(ModRuntimeScope, FixedImmediatesHashTheSelectors) {
    // Sets the first selector to 1 and the other 63 to 0.
    int selectors[64] = {1};
    // The hashed text is a heading line, the base scope on its own line, then the 64 selectors in
    // order, each followed by a comma. The "1," is already here, so the loop adds 63 times "0,".
    std::string text = "halcyne/fixed-immediates/v1\n" + fingerprint_text("plan") + "\n1,";
    for (int i = 0; i < 63; ++i) text += "0,";
    EXPECT_EQ(mod_runtime_internal::fixed_immediates_scope(fingerprint_text("plan"), selectors), fingerprint_text(text));
    // A negative selector is written as its unsigned 32-bit value, so -1 appears as 4294967295.
    selectors[0] = -1;
    EXPECT_EQ(mod_runtime_internal::fixed_immediates_scope("", selectors),
              fingerprint_text("halcyne/fixed-immediates/v1\n\n4294967295," + text.substr(text.size() - 126)));

    // Live immediates turn even the empty scope into a digest over the selectors read now.
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_immediates");
    std::string error;
    ASSERT_TRUE(initialize(dir / "mods", "g").ok);
    write(dir / "disc.bin", std::string(2352, '\0'));
    ASSERT_TRUE(mod_runtime_commit(dir / "disc.bin", error, 1)) << error;
    int read_now[64];
    // The selectors are read first and the expected scope is built from them, so the test does not
    // depend on what their values are.
    for (int j = 0; j < 64; ++j) read_now[j] = psx_mod_immediate_select(j);
    // The flag is global and is raised for this one call; it goes down again before the checks so
    // that other scopes are not affected.
    g_psx_mod_immediate_live = 1;
    bool ok = false;
    const std::string scope = scope_of(&ok, &error);
    g_psx_mod_immediate_live = 0;
    EXPECT_TRUE(ok);
    EXPECT_EQ(scope, mod_runtime_internal::fixed_immediates_scope("", read_now));
}

TEST(ModRuntime, TextureInstallChecksAreCachedUntilForced) {
    const fs::path dir = halcyne_test::fresh_dir("mod_runtime_texture_check");
    const fs::path root = dir / "mods";
    // Both resources name the same texture game id, so only the folder tells their verdicts apart.
    // There is no [[plugin]] table, so start-up generates no folder and the test sets both paths
    // itself.
    const std::string tables =
        "[[feature]]\nid = \"hd\"\nname = \"HD\"\ndefault_enabled = true\n"
        "[[option]]\nfeature = \"hd\"\nid = \"replacements\"\nlabel = \"R\"\ntype = \"boolean\"\n"
        "default = \"true\"\n"
        "[[resource]]\nfeature = \"hd\"\nid = \"first\"\nlabel = \"A\"\nformat = \"directory\"\n"
        "texture_game_id = \"SLUS-01234\"\n"
        "[[resource]]\nfeature = \"hd\"\nid = \"second\"\nlabel = \"B\"\nformat = \"directory\"\n"
        "texture_game_id = \"SLUS-01234\"\n";
    write(root / "installed/tex/1.0.0/manifest.toml", manifest("tex", "*", tables));
    ASSERT_TRUE(initialize(root, "SLUS-01234").ok);
    ModPackageManager& m = state().manager;
    const ModPackage* package = m.selected_package("tex");
    ASSERT_NE(package, nullptr);
    // A valid pack: the game's id as its folder name, one image named as a texture.
    const auto make_pack = [](const fs::path& folder) {
        // The image is 16 by 16 to agree with the size given in the file name below.
        const texture_images::Bytes png = texture_images::png(16, 16, texture_images::pattern(16, 16));
        write(folder / "replacements" / "texupload-C16-0123456789ABCDEF-16x16-0-0-16x16.png",
              std::string(png.begin(), png.end()));
    };
    const fs::path first = dir / "first", second = dir / "SLUS-01234";
    // "first" is left empty, and its name is not a game id, so nothing in it identifies a game.
    // The second folder carries the id as its name.
    fs::create_directories(first);
    make_pack(second);
    ASSERT_TRUE(m.set_feature_resource_path("tex", "hd", "first", first));
    ASSERT_TRUE(m.set_feature_resource_path("tex", "hd", "second", second));
    // The verdict map is shared by the whole process, so it is emptied before its entries are
    // counted.
    texture_install_status().clear();
    std::string error;
    EXPECT_FALSE(texture_install_check(m, *package, "hd", error, false));
    EXPECT_EQ(error.rfind("Not installed - Incompatible or unidentified pack: no target for SLUS-01234.", 0), 0u)
        << error;
    EXPECT_EQ(texture_install_status().size(), 1u) << "the second is not validated after the first failed";
    // The first made a pack on disk: an unforced check keeps the verdict, a forced one replaces it.
    const std::string toml = "game_ids = [\"SLUS-01234\"]\n";
    // The folder is still called "first", so the game id has to come from this file.
    write(first / "texture-pack.toml", toml);
    make_pack(first);
    const std::string cached = error;
    // Emptied so that the comparison below proves the cached verdict wrote its text out again.
    error.clear();
    EXPECT_FALSE(texture_install_check(m, *package, "hd", error, false));
    EXPECT_EQ(error, cached);
    EXPECT_TRUE(texture_install_check(m, *package, "hd", error, true));
    // With the first pack now valid the check goes on to the second, which adds the second entry.
    EXPECT_EQ(texture_install_status().size(), 2u);
    const std::string key = "SLUS-01234\n" + psx_path::utf8(first);
    ASSERT_EQ(texture_install_status().count(key), 1u);
    EXPECT_TRUE(texture_install_status().at(key).ok);
    EXPECT_EQ(texture_install_status().at(key).message.rfind("Installed - 1 validated images", 0), 0u);
    // Replacements off: no pack needed, nothing checked.
    ASSERT_TRUE(m.set_feature_option("tex", "hd", "replacements", "false"));
    texture_install_status().clear();
    // A forced check that still looked at this folder would now fail, so success with an empty map
    // shows that the option is tested before any pack is validated.
    fs::remove_all(first);
    EXPECT_TRUE(texture_install_check(m, *package, "hd", error, true));
    EXPECT_TRUE(texture_install_status().empty());
}

}  // namespace
}  // namespace HalcyneV4
