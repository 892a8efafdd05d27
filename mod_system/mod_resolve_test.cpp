/*
 * Drives ModPackageManager::resolve with catalogs and selections filled in by hand, and checks the
 * ModResolution that comes back. The helpers build small packages around one feature "f". Each
 * test changes the one thing it is about, resolves through resolve_in under a fixed game,
 * executable and disc, and compares errors, order, contributions or fingerprint. The large table
 * holds one failure per row and the exact messages it gives. The other tests cover the early stop
 * on errors, ordering, previews, conditional overlays and built-in resolvers. Plugins and
 * resolvers are registered by name outside the manager, so their names carry a "resolve-test."
 * prefix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_plan_text.h"
#include "mod_system/mod_registries.h"
#include "mod_system/mod_rules.h"
#include "mod_system/plugin/plugin_registry.h"
#include "mod_system/test/selection_fixtures.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using namespace selection_test;
using Bytes = std::vector<std::uint8_t>;

// The identity every resolution here runs under. The digests have the 64 characters of a hex
// SHA-256, and the executable and disc use different letters, so a target that mixed the two up
// would not match.
const std::string k_resolve_game = "SLUS-00001";
const std::string k_resolve_exe = std::string(64, 'e');
const std::string k_resolve_disc = std::string(64, 'd');

void resolve_test_plugin() {}
// Registration happens while this constant is initialised, before any test body runs. The result
// is kept so that the table test can assert it, as several fixtures rely on this plugin name being
// known.
const bool k_plugin_registered = mod_register_activation_plugin("resolve-test.plugin", resolve_test_plugin);

// The view is built from pointer and length, so zero bytes inside the data are hashed too and do
// not end it early.
std::string resolve_sha(const Bytes& bytes) {
    return fingerprint_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The stream is a temporary, so it is flushed and closed when the statement ends, and a resolution
// that follows sees the whole file. Binary mode keeps the bytes and the size exact. The parent
// directory has to exist already, and a failed open is not reported here.
void resolve_write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Feature "f" (on by default) with an integer option "v", targeting every game.
ModPackage resolve_package(const std::string& id, const std::string& version = "1.0.0") {
    ModPackage p = package(id, version);
    p.targets.push_back({"*", "", ""});
    p.features.push_back(feature("f", true));
    // The range 0 to 1000 matters to two table rows: 2000 is refused as a value, while 300 passes
    // this check and fails later, when it is encoded.
    p.options.push_back(integer_option("f", "v", "V", "1", 0, 1000));
    return p;
}

// The patch target keeps its default, which the collision row shows to be main_exe. The replace
// bytes may be left empty when the caller takes the value from an option instead.
ModPatch resolve_patch(std::uint64_t address, Bytes expected, Bytes replace, const std::string& feature = "f") {
    ModPatch p;
    p.feature = feature;
    p.address = address;
    p.expected = std::move(expected);
    p.replace = std::move(replace);
    return p;
}

ModPlugin resolve_plugin(const std::string& id, const std::string& feature = "f", std::int64_t order = 0) {
    ModPlugin p;
    p.feature = feature;
    p.id = id;
    p.order = order;
    return p;
}

// Size and digest come from the payload argument, and the file is never read. A caller can thus
// describe contents that differ from what is on disk, which is how the "changed after
// installation" row works. Overlays backed by a resource pass an empty path.
ModOverlay resolve_overlay(const fs::path& file, const Bytes& payload, std::int64_t offset) {
    ModOverlay o;
    o.feature = "f";
    o.target = ModPatchTarget::disc_user;
    o.offset = offset;
    o.file = file;
    o.size = payload.size();
    o.sha256 = resolve_sha(payload);
    return o;
}

// Size and digest are what make the resolver check the media and hand back its bytes. A plain
// resource() without them is only listed by path, as the preview test shows.
ModResource resolve_verified(const std::string& id, const Bytes& bytes) {
    ModResource r = resource("f", id);
    r.size = bytes.size();
    r.sha256 = resolve_sha(bytes);
    return r;
}

// Nothing is written at this path. The row using it fails on the number of providers, so the patch
// file and the digests only have to look well formed.
ModDerivedDisc resolve_derived(const std::string& name) {
    ModDerivedDisc d;
    d.patch = "/mods/" + name + ".vcdiff";
    d.patch_sha256 = std::string(64, 'a');
    d.output_size = 2352;
    d.output_sha256 = std::string(64, 'b');
    return d;
}

// Fails without saying why.
void register_quiet_resolver() {
    // Returning false with no error added forces the manager to supply a message of its own. Two
    // tests call this so that each can run alone, which means the same name may be registered
    // twice in one process.
    mod_register_builtin_resolver("resolve-test.quiet", [](const ModPackage&, const ModSelection&,
                                                           const ModBuiltinResolverContext&,
                                                           std::vector<ModResolution::Write>&,
                                                           std::vector<std::string>&) { return false; });
}

// One row of the table. The setup fills the manager and may write files to the scratch directory.
// The errors are the complete list in order, with "{dir}" standing for that directory.
struct ResolveCase {
    const char* what;
    std::function<void(ModPackageManager&, const fs::path&)> setup;
    std::vector<std::string> errors;
};

ModResolution resolve_in(ModPackageManager& m, bool preview = false) { return m.resolve(k_resolve_game, k_resolve_exe, k_resolve_disc, preview); }

// A failed plan must hand over nothing that could be applied. The implicit features and
// diagnostics are left out of the check on purpose, since they remain readable after a failure and
// the gate test reads them.
void resolve_expect_stripped(const ModResolution& plan) {
    EXPECT_FALSE(plan.valid);
    EXPECT_TRUE(plan.fingerprint.empty());
    EXPECT_TRUE(plan.packages.empty() && plan.writes.empty() && plan.overlays.empty() && plan.derived_discs.empty() &&
                plan.plugins.empty() && plan.resources.empty() && plan.selections.empty());
}

// Naming the debug-server plugin starts nothing: only the bundled package may ask for the server.
TEST(ModResolve, OnlyTheBundledPackageMayAskForTheDebugServer) {
    mod_register_activation_plugin("psx.debug-server", resolve_test_plugin);  // when not built in
    const struct {
        const char* what;
        const char* id;
        ModPackageOrigin origin;
        bool allowed;
    } cases[] = {
        {"an installed package naming the plugin", "third.party", ModPackageOrigin::Installed, false},
        {"an installed package taking the bundled name", "psx.feature.debug-server", ModPackageOrigin::Installed, false},
        {"the bundled package", "psx.feature.debug-server", ModPackageOrigin::Bundled, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The braces matter: with parentheses, m(fs::path()) would declare a function and not a
        // manager. The empty root is enough because the catalog is filled directly.
        ModPackageManager m{fs::path()};
        ModPackage p = resolve_package(c.id);
        // The id alone grants nothing. The second row has the bundled id but an installed origin
        // and is refused like the first, so both id and origin have to fit.
        p.origin = c.origin;
        p.plugins = {resolve_plugin("psx.debug-server")};
        m.catalog[c.id]["1.0.0"] = p;
        const ModResolution plan = resolve_in(m);
        if (c.allowed) {
            EXPECT_TRUE(plan.errors.empty()) << (plan.errors.empty() ? "" : plan.errors[0]);
            ASSERT_EQ(plan.plugins.size(), 1u);
            EXPECT_EQ(plan.plugins[0].id, "psx.debug-server");
        } else {
            EXPECT_EQ(plan.errors, (std::vector<std::string>{
                                       std::string(c.id) +
                                       "/f: the debug-server plugin is only for the bundled psx.feature.debug-server package"}));
            EXPECT_TRUE(plan.plugins.empty());
        }
    }
}

TEST(ModResolve, EveryMessageOfTheTable) {
    ASSERT_TRUE(k_plugin_registered);
    register_quiet_resolver();
    const ResolveCase cases[] = {
        {"a version that is not installed",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             // Indexing creates the selection. It pins 2.0.0 while the catalog holds only 1.0.0,
             // and the resolver reports this without falling back to the installed version.
             m.selections["p"].version = "2.0.0";
         },
         {"selected package/version is not installed: p"}},
        {"another game",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             // Each target misses on a different field: the first names another game, the second
             // takes any game but asks for another executable digest. One entry has to match on
             // all its fields, as matches are not pieced together from several entries.
             m.catalog["p"]["1.0.0"].targets = {{"SLUS-99999", "", ""}, {"*", std::string(64, '0'), ""}};
         },
         {"package does not target this game/image: p"}},
        {"a dependency that is not enabled",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             m.catalog["p"]["1.0.0"].dependencies = {{"q", "*"}};
             m.catalog["q"]["1.0.0"] = resolve_package("q");
             // q is installed, but with its only feature off it takes no part, so being in the
             // catalog does not satisfy the dependency.
             m.catalog["q"]["1.0.0"].features[0].default_enabled = false;
         },
         {"p requires enabled package q"}},
        {"a dependency of the wrong version",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             m.catalog["p"]["1.0.0"].dependencies = {{"q", ">=2.0.0"}};
             // Here q is active, so only the version fails: 1.5.0 is below 2.0.0. The message
             // therefore quotes the range and does not say that q is not enabled.
             m.catalog["q"]["1.5.0"] = resolve_package("q", "1.5.0");
         },
         {"p requires q >=2.0.0"}},
        {"a conflict, reported from both sides",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["a"]["1.0.0"] = resolve_package("a");
             // "absent" is not in the catalog and yields no message, since a conflict counts only
             // against a package that takes part. Each package's own list is checked, hence one
             // message from a and another from b.
             m.catalog["a"]["1.0.0"].conflicts = {"b", "absent"};
             m.catalog["b"]["1.0.0"] = resolve_package("b");
             m.catalog["b"]["1.0.0"].conflicts = {"a"};
         },
         {"a conflicts with b", "b conflicts with a"}},
        {"a constraint",
         [](ModPackageManager& m, const fs::path&) {
             ModPackage p = resolve_package("p");
             // The display name differs from the id so that the message shows which one is used:
             // "Gamma", not "g". The feature is off by default, which leaves the need of f unmet.
             p.features.push_back(feature("g", false, "Gamma"));
             p.constraints.push_back(needs("f", "g"));
             m.catalog["p"]["1.0.0"] = p;
         },
         {"p/f: requires Gamma to be enabled"}},
        {"an invalid option value",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             m.selections["p"].features["f"].values["v"] = "2000";
         },
         {"p/f: invalid value for v"}},
        {"a built-in resolver that is not there",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             // The message gives the name after the "builtin:" prefix, here "magic".
             m.catalog["p"]["1.0.0"].resolver = "builtin:magic";
         },
         {"p: built-in resolver is unavailable: magic"}},
        {"a dependency cycle, reported once",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["a"]["1.0.0"] = resolve_package("a");
             // a needs b and b needs a. Both are active and of a fitting version, so the cycle is
             // the only error, and it is named once by a and not again by b.
             m.catalog["a"]["1.0.0"].dependencies = {{"b", "*"}};
             m.catalog["b"]["1.0.0"] = resolve_package("b");
             m.catalog["b"]["1.0.0"].dependencies = {{"a", "*"}};
         },
         {"dependency cycle includes a"}},
        {"a built-in resolver that fails",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             m.catalog["p"]["1.0.0"].resolver = "builtin:resolve-test.quiet";
         },
         {"p: built-in resolver failed"}},
        {"an overlay file that is gone",
         [](ModPackageManager& m, const fs::path& dir) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             m.catalog["p"]["1.0.0"].overlays.push_back(resolve_overlay(dir / "gone.bin", {1}, 0));
         },
         {"p/f: cannot open {dir}/gone.bin"}},
        {"an overlay resource out of bounds",
         [](ModPackageManager& m, const fs::path& dir) {
             const Bytes media(8, 3);
             resolve_write_file(dir / "media.bin", media);
             ModPackage p = resolve_package("p");
             p.resources.push_back(resolve_verified("r", media));
             ModOverlay o = resolve_overlay({}, Bytes(4, 3), 0);
             o.resource = "r";
             // The slice would be bytes 6 to 9, as 6 + 4 = 10, but the media has only 8. Its
             // digest is that of four threes, so the bounds are the only thing wrong with it.
             o.resource_offset = 6;
             p.overlays.push_back(o);
             // The same overlay again, now naming a resource the package does not declare. It gets
             // the same message, which is why the row expects it twice.
             o.resource = "none";
             p.overlays.push_back(o);
             m.catalog["p"]["1.0.0"] = p;
             m.selections["p"].features["f"].resources["r"] = (dir / "media.bin").string();
         },
         {"p/f: overlay resource is unavailable or out of bounds",
          "p/f: overlay resource is unavailable or out of bounds"}},
        {"an overlay resource whose media fails",
         [](ModPackageManager& m, const fs::path& dir) {
             resolve_write_file(dir / "media.bin", Bytes(8, 3));
             ModPackage p = resolve_package("p");
             // The file holds eight threes and the resource describes eight fours, so the size
             // agrees and only the digest differs.
             ModResource r = resolve_verified("r", Bytes(8, 4));
             r.input_only = true;  // loaded for the overlay only
             p.resources.push_back(r);
             ModOverlay o = resolve_overlay({}, Bytes(4, 4), 0);
             o.resource = "r";
             p.overlays.push_back(o);
             m.catalog["p"]["1.0.0"] = p;
             m.selections["p"].features["f"].resources["r"] = (dir / "media.bin").string();
         },
         {"p/f: donor SHA-256 does not match"}},
        {"an overlay file changed after installation",
         [](ModPackageManager& m, const fs::path& dir) {
             resolve_write_file(dir / "o.bin", {1, 2, 3});
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             // The first overlay matches the file and must stay silent. The second has the right
             // length but a different last byte, and the third expects 2 bytes where the file has
             // 3. That makes two messages for three overlays.
             m.catalog["p"]["1.0.0"].overlays.push_back(resolve_overlay(dir / "o.bin", {1, 2, 3}, 0));
             m.catalog["p"]["1.0.0"].overlays.push_back(resolve_overlay(dir / "o.bin", {1, 2, 4}, 8));
             m.catalog["p"]["1.0.0"].overlays.push_back(resolve_overlay(dir / "o.bin", {1, 2}, 16));
         },
         {"p/f: overlay payload changed after installation", "p/f: overlay payload changed after installation"}},
        {"a plugin that is not compiled in",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["p"]["1.0.0"] = resolve_package("p");
             // The first plugin is registered above, so only the second is reported.
             m.catalog["p"]["1.0.0"].plugins = {resolve_plugin("resolve-test.plugin"), resolve_plugin("resolve-test.absent")};
         },
         {"p/f: trusted plugin is unavailable: resolve-test.absent"}},
        {"a required resource without a path",
         [](ModPackageManager& m, const fs::path&) {
             ModPackage p = resolve_package("p");
             ModResource r = resource("f", "r");
             r.required = true;
             p.resources.push_back(r);
             // This resource has no path either, but it is not required, so it adds no second
             // message.
             p.resources.push_back(resource("f", "optional"));
             m.catalog["p"]["1.0.0"] = p;
         },
         {"p/f: required resource not selected: r"}},
        {"a resource whose media fails",
         [](ModPackageManager& m, const fs::path& dir) {
             resolve_write_file(dir / "media.bin", Bytes(8, 3));
             ModPackage p = resolve_package("p");
             ModResource r = resolve_verified("r", Bytes(8, 3));
             // The digest is still the right one for the 8 bytes on disk, so the size of 9 must be
             // enough to refuse the file.
             r.size = 9;
             p.resources.push_back(r);
             m.catalog["p"]["1.0.0"] = p;
             m.selections["p"].features["f"].resources["r"] = (dir / "media.bin").string();
         },
         {"p/f: r: donor file size does not match"}},
        {"an option value the encoding cannot hold",
         [](ModPackageManager& m, const fs::path&) {
             ModPackage p = resolve_package("p");
             ModPatch patch = resolve_patch(0x80010000, {0}, {});
             patch.replace_from_option = "v";
             p.patches.push_back(patch);
             m.catalog["p"]["1.0.0"] = p;
             // 300 lies within the option's range of 0 to 1000, so validation lets it through and
             // the failure comes from encoding it into the patch.
             m.selections["p"].features["f"].values["v"] = "300";
         },
         {"p/f: could not encode replace_from option v"}},
        {"two derived discs",
         [](ModPackageManager& m, const fs::path&) {
             // The packages are added as b, then a, while the message lists a, b: its order does
             // not follow the order of insertion.
             for (const char* id : {"b", "a"}) {
                 ModPackage p = legacy(id);
                 p.targets.push_back({"*", "", ""});
                 p.derived_discs.push_back(resolve_derived(id));
                 m.catalog[id]["1.0.0"] = p;
                 m.selections[id].enabled = true;
             }
         },
         {"more than one derived-disc provider is active: a, b"}},
        {"two packages writing one byte differently",
         [](ModPackageManager& m, const fs::path&) {
             m.catalog["a"]["1.0.0"] = resolve_package("a");
             m.catalog["a"]["1.0.0"].patches.push_back(resolve_patch(0x1000, {0, 0}, {1, 2}));
             m.catalog["b"]["1.0.0"] = resolve_package("b");
             // a writes 1, 2 at 0x1000 and 0x1001, and b writes 3 at 0x1001. Only that byte is
             // disputed, 2 against 3, so the reported range is 0x1001-0x1002 with its end
             // exclusive.
             m.catalog["b"]["1.0.0"].patches.push_back(resolve_patch(0x1001, {0}, {3}));
         },
         {"b/f collides at main_exe:0x1001-0x1002 with a/f"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = halcyne_test::fresh_dir("resolve");
        ModPackageManager m(dir / "mods");
        c.setup(m, dir);
        // The copy is taken after the setup and before resolving, so the comparison below catches
        // any selection that resolving altered.
        const ModPackageManager before = m;
        const ModResolution plan = resolve_in(m);
        std::vector<std::string> expected;
        // Each message is copied, since the table is const and the scratch path is known only at
        // run time. The 5 is the length of "{dir}", and only its first occurrence is replaced.
        for (std::string e : c.errors) {
            if (const size_t at = e.find("{dir}"); at != std::string::npos) e.replace(at, 5, dir.string());
            expected.push_back(e);
        }
        EXPECT_EQ(plan.errors, expected);
        resolve_expect_stripped(plan);
        EXPECT_EQ(m.selections, before.selections) << "resolution changes nothing";
    }
}

TEST(ModResolve, TheGateStopsBeforeContributions) {
    ModPackageManager m("/mods");
    // a/f requires b/g: g is switched on implicitly.
    ModPackage a = resolve_package("a");
    a.requirements.push_back({"f", "b", "*", "g", {}});
    // A probe: this plugin is not registered, so reaching the contributions would add an
    // "unavailable" error beside the conflict.
    a.plugins.push_back(resolve_plugin("resolve-test.absent"));
    a.conflicts = {"b"};
    ModPackage b = resolve_package("b");
    b.features.push_back(feature("g"));
    m.catalog["a"]["1.0.0"] = a;
    m.catalog["b"]["1.0.0"] = b;
    const ModResolution plan = resolve_in(m);
    EXPECT_EQ(plan.errors, (std::vector<std::string>{"a conflicts with b"})) << "no plugin was looked at";
    ASSERT_EQ(plan.implicit_features.size(), 1u);
    EXPECT_EQ(plan.implicit_features[0].feature, "g");
    resolve_expect_stripped(plan);

    // An unmet cross-package requirement is a diagnostic and an error before anything else.
    ModPackageManager lone("/mods");
    // b is now missing altogether. The package a still carries its conflict and its unknown
    // plugin, yet the unmet requirement has to be the only error.
    lone.catalog["a"]["1.0.0"] = a;
    const ModResolution unmet = resolve_in(lone);
    ASSERT_EQ(unmet.diagnostics.size(), 1u);
    EXPECT_EQ(unmet.diagnostics[0].code, "requirement:b/g");
    EXPECT_EQ(unmet.errors.size(), 1u);
    resolve_expect_stripped(unmet);
}

TEST(ModResolve, EmptyCatalogAndWhatTakesNoPart) {
    ModPackageManager m("/mods");
    const ModResolution empty = resolve_in(m);
    EXPECT_TRUE(empty.valid);
    EXPECT_TRUE(empty.errors.empty());
    // Pins the canonical text of a plan with no contributions to exactly this one line, newline
    // included. A change to that format changes the fingerprints and fails here.
    EXPECT_EQ(empty.fingerprint, fingerprint_text("source_disc=" + k_resolve_disc + "\n"));

    // Every feature off: no part and no report, even for another game; a selection of an id
    // without versions is dormant, not an error.
    ModPackage off = resolve_package("off");
    off.features[0].default_enabled = false;
    off.targets = {{"SLUS-99999", "", ""}};
    m.catalog["off"]["1.0.0"] = off;
    // Indexing alone leaves an id in the catalog with an empty set of versions, which the resolver
    // has to pass over.
    m.catalog["bare"];
    m.selections["elsewhere"].enabled = true;
    // Exact digests, and "*" with empty ones, match.
    ModPackage exact = resolve_package("exact");
    exact.targets = {{k_resolve_game, k_resolve_exe, k_resolve_disc}};
    m.catalog["exact"]["1.0.0"] = exact;
    const ModResolution plan = resolve_in(m);
    EXPECT_TRUE(plan.valid) << testing::PrintToString(plan.errors);
    ASSERT_EQ(plan.packages.size(), 1u);
    EXPECT_EQ(plan.packages[0]->id, "exact");
    EXPECT_EQ(plan.selections.count("elsewhere"), 1u) << "the effective selections as they are";
    EXPECT_EQ(plan.fingerprint.size(), 64u);
    EXPECT_NE(plan.fingerprint, empty.fingerprint);
}

TEST(ModResolve, DependencyOrderAndContributionOrder) {
    ModPackageManager m("/mods");
    ModPackage a = resolve_package("a"), b = resolve_package("b"), c = resolve_package("c");
    // a needs c and c needs b, so the plan must run b, c, a. Neither the order of the names nor
    // the reverse gives that. The range ^1.0.0 accepts the installed c 1.2.0.
    a.dependencies = {{"c", "^1.0.0"}};
    c.dependencies = {{"b", "*"}};
    a.patches = {resolve_patch(0x10, {0}, {1}), resolve_patch(0x20, {0}, {2})};
    // The lower order puts 0x20 ahead of 0x10, but only within a. The patch of b at 0x30 still
    // comes first, because package order is applied before patch order.
    a.patches[1].order = -1;
    b.patches = {resolve_patch(0x30, {0}, {3})};
    a.plugins = {resolve_plugin("resolve-test.plugin", "f", 5), resolve_plugin("resolve-test.plugin", "f", 1)};
    m.catalog["a"]["1.0.0"] = a;
    m.catalog["b"]["1.0.0"] = b;
    m.catalog["c"]["1.2.0"] = c;
    const ModResolution plan = resolve_in(m);
    ASSERT_TRUE(plan.valid) << testing::PrintToString(plan.errors);
    ASSERT_EQ(plan.packages.size(), 3u);
    EXPECT_EQ(plan.packages[0]->id, "b");
    EXPECT_EQ(plan.packages[1]->id, "c");
    EXPECT_EQ(plan.packages[2]->id, "a");
    ASSERT_EQ(plan.writes.size(), 3u);
    EXPECT_EQ(plan.writes[0].address, 0x30u);
    EXPECT_EQ(plan.writes[1].address, 0x20u);
    EXPECT_EQ(plan.writes[2].address, 0x10u);
    EXPECT_EQ(plan.plugins.size(), 1u) << "one plugin named twice by one feature";
    // The fingerprint can be worked out again from the plan's own lists and the disc digest. A
    // contribution kept out of these lists would therefore make the two differ.
    const std::string text = canonical_resolution(plan.packages, plan.selections, plan.writes, plan.overlays,
                                                  plan.derived_discs, plan.plugins, plan.resources, k_resolve_disc);
    EXPECT_EQ(plan.fingerprint, fingerprint_text(text));
}

// A package whose media a preparer makes: a patch, a file overlay, a plugin, a verified
// resource and an overlay backed by it.
struct ResolvePrepared {
    // Members are initialised in the order they are declared, and the manager's root is built from
    // dir, so dir has to stay above m.
    fs::path dir = halcyne_test::fresh_dir("resolve");
    Bytes media = Bytes{10, 11, 12, 13, 14, 15, 16, 17};
    ModPackageManager m{dir / "mods"};
    ResolvePrepared() {
        resolve_write_file(dir / "media.bin", media);
        // This one-byte file serves twice: as the payload of the file overlay and as the path of
        // the "plain" resource.
        resolve_write_file(dir / "o.bin", {9});
        ModPackage p = resolve_package("p");
        // Naming a preparer is what makes a preview leave the media out. The preview test clears
        // this field at its end and then gets both resources.
        p.prepare = "maker";
        p.patches = {resolve_patch(0x10, {0}, {1})};
        p.overlays.push_back(resolve_overlay(dir / "o.bin", {9}, 100));
        ModOverlay slice = resolve_overlay({}, {12, 13}, 200);
        slice.resource = "r";
        // The media runs from 10 to 17, so offset 2 with a length of 2 gives 12, 13, the bytes the
        // overlay's size and digest were made from.
        slice.resource_offset = 2;
        p.overlays.push_back(slice);
        p.plugins = {resolve_plugin("resolve-test.plugin")};
        p.resources = {resolve_verified("r", media), resource("f", "plain")};
        m.catalog["p"]["1.0.0"] = p;
        m.selections["p"].features["f"].resources["r"] = (dir / "media.bin").string();
        m.selections["p"].features["f"].resources["plain"] = (dir / "o.bin").string();
    }
};

TEST(ModResolve, PreviewLeavesPreparedMediaOut) {
    ResolvePrepared fixture;
    const ModResolution preview = resolve_in(fixture.m, true);
    ASSERT_TRUE(preview.valid) << testing::PrintToString(preview.errors);
    EXPECT_EQ(preview.writes.size(), 1u);
    // The overlay at 100 has a file of its own and stays. The one at 200 takes its bytes from a
    // resource, so it goes along with the resources.
    ASSERT_EQ(preview.overlays.size(), 1u);
    EXPECT_EQ(preview.overlays[0].offset, 100u);
    EXPECT_EQ(preview.plugins.size(), 1u);
    EXPECT_TRUE(preview.resources.empty());

    const ModResolution full = resolve_in(fixture.m, false);
    ASSERT_TRUE(full.valid) << testing::PrintToString(full.errors);
    ASSERT_EQ(full.overlays.size(), 2u);
    EXPECT_EQ(full.overlays[1].payload, (Bytes{12, 13}));
    EXPECT_EQ(full.overlays[1].target, ModPatchTarget::disc_user);
    ASSERT_EQ(full.resources.size(), 2u);
    ASSERT_NE(full.resources[0].bytes, nullptr);
    EXPECT_EQ(*full.resources[0].bytes, fixture.media);
    EXPECT_EQ(full.resources[1].id, "plain");
    EXPECT_EQ(full.resources[1].bytes, nullptr) << "a resource without a digest is listed by its path only";
    EXPECT_EQ(full.resources[1].path, fixture.dir / "o.bin");
    EXPECT_NE(full.fingerprint, preview.fingerprint);

    // Without a preparer, a preview loads the media too.
    fixture.m.catalog["p"]["1.0.0"].prepare.clear();
    EXPECT_EQ(resolve_in(fixture.m, true).resources.size(), 2u);
}

TEST(ModResolve, OverlayConditionsOnOtherPackages) {
    const fs::path dir = halcyne_test::fresh_dir("resolve");
    resolve_write_file(dir / "o.bin", {9});
    ModPackageManager m(dir / "mods");
    ModPackage p = resolve_package("p");
    // One condition per row: the overlay is kept when the named feature's state equals the wanted
    // one. A feature of an inactive package, or one that q does not have, counts as off, so
    // wanting it off keeps the overlay.
    struct Row {
        const char* package;
        const char* feature;
        bool enabled;
        bool kept;
    } rows[] = {
        {"inactive", "f", false, true}, {"inactive", "f", true, false}, {"q", "f", true, true},
        {"q", "f", false, false},       {"q", "none", false, true},    {"q", "g", false, true},
    };
    std::int64_t offset = 0;
    for (const Row& row : rows) {
        ModOverlay o = resolve_overlay(dir / "o.bin", {9}, offset);
        // Each row gets its own offset, 16 apart, so the offset tells afterwards which row an
        // overlay came from. Rows 0, 2, 4 and 5 are kept, which gives 0, 32, 64 and 80.
        offset += 16;
        o.has_when_feature = true;
        o.when_feature_package = row.package;
        o.when_feature_id = row.feature;
        o.when_feature_enabled = row.enabled;
        p.overlays.push_back(o);
    }
    ModPackage q = resolve_package("q");
    q.features.push_back(feature("g"));
    ModPackage inactive = resolve_package("inactive");
    inactive.features[0].default_enabled = false;
    m.catalog["p"]["1.0.0"] = p;
    m.catalog["q"]["1.0.0"] = q;
    m.catalog["inactive"]["1.0.0"] = inactive;
    const ModResolution plan = resolve_in(m);
    ASSERT_TRUE(plan.valid) << testing::PrintToString(plan.errors);
    std::vector<std::uint64_t> kept, expected;
    for (const auto& o : plan.overlays) kept.push_back(o.offset);
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].kept) expected.push_back(i * 16);
    }
    EXPECT_EQ(kept, expected);
}

TEST(ModResolve, BuiltInResolversAndTheirWrites) {
    register_quiet_resolver();
    mod_register_builtin_resolver("resolve-test.loud", [](const ModPackage& p, const ModSelection&,
                                                          const ModBuiltinResolverContext& context,
                                                          std::vector<ModResolution::Write>&,
                                                          std::vector<std::string>& errors) {
        // The count shows that the context lists all active packages, p and q, and not just the
        // one being resolved.
        errors.push_back(p.id + ": own reason, " + std::to_string(context.active_packages->size()) + " active");
        return false;
    });
    mod_register_builtin_resolver("resolve-test.bad-write", [](const ModPackage& p, const ModSelection&,
                                                               const ModBuiltinResolverContext&,
                                                               std::vector<ModResolution::Write>& writes,
                                                               std::vector<std::string>&) {
        // Two bytes are expected but only one replaces them, so this write is refused. The next
        // one is one byte for one byte and well formed, so exactly one error is due even though
        // the resolver returned true.
        writes.push_back({ModPatchTarget::main_exe, 0x10, {1, 2}, {3}, {}, p.id, "f"});
        writes.push_back({ModPatchTarget::main_exe, 0x20, {1}, {3}, {}, p.id, "f"});
        return true;
    });
    ModPackageManager m("/mods");
    m.catalog["p"]["1.0.0"] = resolve_package("p");
    m.catalog["p"]["1.0.0"].resolver = "builtin:resolve-test.loud";
    m.catalog["q"]["1.0.0"] = resolve_package("q");
    // Alone, this resolver would give "built-in resolver failed", as in the table. Here p has
    // already reported an error, so that message must not appear for q.
    m.catalog["q"]["1.0.0"].resolver = "builtin:resolve-test.quiet";
    EXPECT_EQ(resolve_in(m).errors, (std::vector<std::string>{"p: own reason, 2 active"}))
        << "a resolver's own error stands alone, and a later failure adds no second message";

    ModPackageManager w("/mods");
    w.catalog["p"]["1.0.0"] = resolve_package("p");
    w.catalog["p"]["1.0.0"].resolver = "builtin:resolve-test.bad-write";
    EXPECT_EQ(resolve_in(w).errors, (std::vector<std::string>{"p/f: resolver emitted invalid write"}));
}

}  // namespace
}  // namespace HalcyneV4
