/*
 * Checks scanning, legacy migration, version removal and archive installation by laying out real
 * folders and ZIP files and comparing the catalog, the messages and the resulting disk tree. The
 * store tests write manifests by hand and call scan() before looking at the catalog. The
 * installation tests use a small fixture that keeps archives beside the store, writes each one it
 * installs under a new name and checks the staging folder after the call. Many error texts are
 * compared in full, so rewording a message in the manager breaks tests here. One test forks and
 * relies on POSIX resource limits and signals.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/test/zip_writer.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using namespace zip_test;

// `tables` lands after the [[target]] table, so it can only add further tables: a top-level key
// given here would become part of that table, as TOML has no way back to the root. The fixed part
// fills seven lines and ends with a newline.
std::string manifest(const std::string& id, const std::string& version, const std::string& tables = "") {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id +
           "\"\n\n[[target]]\ngame_id = \"SLUS-00000\"\n" + tables;
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every file and folder under `dir`, relative.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> names;
    // A folder that was never made gives an empty list, so a test can assert that nothing was
    // written without caring whether the folder exists.
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// On without any stored selection, so a package that carries this feature is active as soon as it
// is scanned.
const std::string k_on_feature = "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n";

TEST(PackageStore, ScanBundledThenInstalled) {
    const fs::path root = halcyne_test::fresh_dir("store_scan");
    ModPackageManager m(root);
    std::string error = "unset";
    EXPECT_TRUE(m.scan(&error)) << "no store folders: an empty store";
    EXPECT_TRUE(m.catalog.empty() && m.scan_messages.empty());
    EXPECT_EQ(error, "unset");

    // Version 1.0.0 is in both stores, 1.1.0 only in bundled and 2.0.0 only in installed, so four
    // folders give three catalog entries.
    write(root / "bundled/pack/1.0.0/manifest.toml", manifest("pack", "1.0.0"));
    write(root / "bundled/pack/1.1.0/manifest.toml", manifest("pack", "1.1.0"));
    write(root / "installed/pack/1.0.0/manifest.toml", manifest("pack", "1.0.0"));
    write(root / "installed/pack/2.0.0/manifest.toml", manifest("pack", "2.0.0"));
    // The next four entries are left out for different reasons: a folder name that differs from
    // the manifest version, an id the reader rejects, a folder with no manifest, and a plain file
    // where a package folder belongs. Only the first two leave messages.
    write(root / "installed/other/1.0.0/manifest.toml", manifest("other", "1.0.1"));
    write(root / "installed/bad/1.0.0/manifest.toml", manifest("bad", "1.0.0") + "[[dependency]]\nid = \"X\"\n");
    write(root / "installed/empty/1.0.0/readme.txt", "no manifest here");
    write(root / "installed/loose.txt", "a file at the package level");
    // A developer-only package: its package-level channel set before the first table.
    write(root / "installed/dev/1.0.0/manifest.toml",
          "format_version = 13\nid = \"dev\"\nversion = \"1.0.0\"\nname = \"d\"\nchannel = \"developer\"\n"
          "[[target]]\ngame_id = \"S\"\n");
    write(root / "installed/mixed/1.0.0/manifest.toml",
          manifest("mixed", "1.0.0", k_on_feature +
                                        "[[feature]]\nid = \"tools\"\nname = \"T\"\nchannel = \"developer\"\n"
                                        "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\nrequires_feature = \"tools\"\n"));
    m.excluded_packages = {"skipped"};
    write(root / "installed/skipped/1.0.0/manifest.toml", manifest("skipped", "1.0.0"));
    m.selections["gone"].enabled = true;

    ASSERT_TRUE(m.scan(&error)) << error;
    ASSERT_EQ(m.catalog.count("pack"), 1u);
    const auto& pack = m.catalog.at("pack");
    ASSERT_EQ(pack.size(), 3u);
    EXPECT_EQ(pack.at("1.0.0").origin, ModPackageOrigin::Installed) << "installed replaces the bundled copy";
    EXPECT_TRUE(pack.at("1.0.0").has_bundled_version);
    EXPECT_EQ(pack.at("1.0.0").folder, root / "installed/pack/1.0.0");
    EXPECT_EQ(pack.at("1.1.0").origin, ModPackageOrigin::Bundled);
    EXPECT_FALSE(pack.at("1.1.0").has_bundled_version);
    // The flag is about the package, not this version: 2.0.0 has no bundled copy, but bundled
    // 1.1.0 is in the catalog.
    EXPECT_TRUE(pack.at("2.0.0").has_bundled_version);
    EXPECT_EQ(m.catalog.count("other") + m.catalog.count("bad") + m.catalog.count("empty") + m.catalog.count("dev") +
                  m.catalog.count("skipped"),
              0u);
    ASSERT_EQ(m.catalog.count("mixed"), 1u);
    EXPECT_EQ(m.catalog.at("mixed").at("1.0.0").features.size(), 1u);
    EXPECT_EQ(m.selections.count("gone"), 1u) << "a dormant selection survives the scan";

    std::vector<std::string> messages = m.scan_messages;
    std::sort(messages.begin(), messages.end());
    // Stripping says nothing, also of a kept feature whose constraint names a stripped one.
    ASSERT_EQ(messages.size(), 2u);
    const std::string installed = (root / "installed").string();
    EXPECT_EQ(messages[0].rfind(installed + "/bad/1.0.0/manifest.toml: ", 0), 0u);
    EXPECT_EQ(messages[0], installed + "/bad/1.0.0/manifest.toml: invalid dependency id")
        << "the path is not repeated";
    EXPECT_EQ(messages[1], installed + "/other/1.0.0/manifest.toml: package path does not match manifest id/version");

    // set_root forgets the catalog and the selections but keeps the messages and quick choices.
    m.quick_mods["pack/f"] = true;
    m.set_root(root / "elsewhere");
    EXPECT_TRUE(m.catalog.empty() && m.selections.empty());
    EXPECT_EQ(m.scan_messages.size(), 2u);
    EXPECT_EQ(m.quick_mods.size(), 1u);
    EXPECT_EQ(m.installed_root(), root / "elsewhere/installed");
}

TEST(PackageStore, LegacyLayoutMigration) {
    const fs::path root = halcyne_test::fresh_dir("store_legacy");
    // The three legacy versions take the three routes: moved is in neither new store, dup is
    // already installed and shipped is already bundled.
    write(root / "packages/moved/1.0.0/manifest.toml", manifest("moved", "1.0.0"));
    write(root / "packages/moved/1.0.0/data/a.bin", "a");
    // The extra line makes the legacy copy longer, so the file size checked below tells which copy
    // survived.
    write(root / "packages/dup/1.0.0/manifest.toml", manifest("dup", "1.0.0") + "# legacy copy\n");
    write(root / "installed/dup/1.0.0/manifest.toml", manifest("dup", "1.0.0"));
    write(root / "packages/shipped/1.0.0/manifest.toml", manifest("shipped", "1.0.0"));
    write(root / "bundled/shipped/1.0.0/manifest.toml", manifest("shipped", "1.0.0"));
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_TRUE(m.scan_messages.empty());
    EXPECT_FALSE(fs::exists(root / "packages")) << "the old folder goes once everything moved";
    EXPECT_TRUE(fs::exists(root / "installed/moved/1.0.0/data/a.bin"));
    EXPECT_EQ(halcyne_test::read_bytes(root / "installed/dup/1.0.0/manifest.toml").size(),
              manifest("dup", "1.0.0").size()) << "the installed copy wins";
    EXPECT_FALSE(fs::exists(root / "installed/shipped"));
    EXPECT_EQ(m.catalog.size(), 3u);

    // A version whose target folder cannot be made: one failure, the old folder stays.
    write(root / "packages/stuck/1.0.0/manifest.toml", manifest("stuck", "1.0.0"));
    // create_directories fails on a plain file of that name. The scan of installed then passes
    // over the file because it is no folder.
    write(root / "installed/stuck", "a file where the id folder should be");
    ASSERT_TRUE(m.scan());
    ASSERT_EQ(m.scan_messages.size(), 1u);
    EXPECT_EQ(m.scan_messages[0], (root / "packages").string() + ": could not migrate 1 package version(s) to " +
                                      (root / "installed").string() + "; the old catalog was left in place");
    EXPECT_TRUE(fs::exists(root / "packages/stuck/1.0.0/manifest.toml"));

    // A file named "packages": its listing fails, nothing moved, the file stays.
    const fs::path other = halcyne_test::fresh_dir("store_legacy_file");
    // A plain file passes the existence check but cannot be listed, so the walk ends with an error
    // before any version is tried and the count is 0.
    write(other / "packages", "not a folder");
    ModPackageManager n(other);
    ASSERT_TRUE(n.scan());
    ASSERT_EQ(n.scan_messages.size(), 1u);
    EXPECT_NE(n.scan_messages[0].find(": could not migrate 0 package version(s) to "), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(other / "packages"));
}

TEST(PackageStore, RemovalRules) {
    const fs::path root = halcyne_test::fresh_dir("store_remove");
    // With no selection stored, 1.5.0 is the version in use; 1.0.0 stays inside the range that app
    // asks for.
    write(root / "installed/lib/1.0.0/manifest.toml", manifest("lib", "1.0.0", k_on_feature));
    write(root / "installed/lib/1.5.0/manifest.toml", manifest("lib", "1.5.0", k_on_feature));
    write(root / "installed/app/1.0.0/manifest.toml",
          manifest("app", "1.0.0", "[[dependency]]\nid = \"lib\"\nversion = \"^1.0.0\"\n" + k_on_feature));
    write(root / "bundled/base/1.0.0/manifest.toml", manifest("base", "1.0.0"));
    // `g` is not on by default, so dep is active only because need/f requires it.
    write(root / "installed/need/1.0.0/manifest.toml",
          manifest("need", "1.0.0", k_on_feature +
                                        "[[requirement]]\nfeature = \"f\"\npackage = \"dep\"\nrequires_feature = \"g\"\n"));
    write(root / "installed/dep/1.0.0/manifest.toml",
          manifest("dep", "1.0.0", "[[feature]]\nid = \"g\"\nname = \"G\"\n"));
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    std::string error;
    EXPECT_FALSE(m.remove_version("lib", "1.5.0", &error));
    EXPECT_EQ(error, "cannot remove an active package version");
    EXPECT_FALSE(m.remove_version("lib", "1.0.0", &error)) << "the dependency range accepts it";
    EXPECT_EQ(error, "cannot remove a version required by app");
    // The implicit feature is looked up before the general refusal, so the error names need/f and
    // not just an active version.
    EXPECT_FALSE(m.remove_version("dep", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a version required by need/f");
    EXPECT_FALSE(m.remove_version("base", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a bundled package; it ships with the game");
    // 9.9.9 lies outside ^1.0.0. A missing version inside the range would be refused as required
    // by app, because dependents are checked before the catalog lookup.
    EXPECT_FALSE(m.remove_version("lib", "9.9.9", &error));
    EXPECT_EQ(error, "package version is not installed");

    // With this entry app has no enabled feature left, so its range no longer protects lib 1.0.0.
    m.selections["app"].features["f"] = {false, true, {}, {}};
    m.selections["lib"].version = "1.5.0";
    ASSERT_TRUE(m.remove_version("lib", "1.0.0", &error)) << error;
    EXPECT_FALSE(fs::exists(root / "installed/lib/1.0.0"));
    EXPECT_TRUE(fs::exists(root / "installed/lib"));
    EXPECT_EQ(m.catalog.at("lib").size(), 1u);
    m.selections["app"].features["f"] = {false, true, {}, {}};
    ASSERT_TRUE(m.remove_version("app", "1.0.0", &error)) << error;
    EXPECT_EQ(m.catalog.count("app"), 0u) << "the only version gone: the package goes";
}

// Members are initialised in declaration order, so `root` must stay before `work`, which is built
// from it. The store lives in root/mods, apart from the archives, so a test can list the whole
// root and see anything written outside the store.
struct Installer {
    fs::path root;
    fs::path work;
    ModPackageManager m{fs::path()};
    explicit Installer(const char* tag) : root(halcyne_test::fresh_dir(tag)), work(root / "archives") {
        m.set_root(root / "mods");
    }
    // Installs `bytes`; on failure no staging folder may be left behind.
    bool install(const Bytes& bytes, std::string& error, std::string* id = nullptr, std::string* version = nullptr) {
        const fs::path path = work / ("a" + std::to_string(counter++) + ".zip");
        write(path, bytes);
        error.clear();
        const bool ok = m.install_archive(path, id, version, &error);
        // Checked after successful installs as well. The staging root itself may stay, as long as
        // it is empty.
        EXPECT_TRUE(tree(root / "mods/.staging").empty()) << "staging left: " << error;
        return ok;
    }
    int counter = 0;
};

// Method 8 is deflate and 0 is stored, in ZIP's numbering.
Entry file(const std::string& name, const std::string& data, std::uint16_t method = 8) {
    return entry(name, text(data), method);
}

TEST(ArchiveInstall, PublishesTheVersion) {
    Installer in("install_ok");
    std::string error;
    std::string id;
    std::string version;
    // The names exercise path clean-up: a backslash becomes a slash, empty and `.` parts vanish,
    // and `x/..` cancels out. So a//c.txt lands at a/c.txt and x/../e.txt at e.txt, with no folder
    // x in the listing.
    const Bytes archive = zip({file("manifest.toml", manifest("pack", "1.2.0")), file("data/", ""),
                               file("data\\sub\\b.txt", "bee", 0), file("a//c.txt", "first"), file("./d.txt", "d"),
                               file("x/../e.txt", "e"), file("a//c.txt", "second")});
    ASSERT_TRUE(in.install(archive, error, &id, &version)) << error;
    EXPECT_EQ(id, "pack");
    EXPECT_EQ(version, "1.2.0");
    const fs::path dest = in.root / "mods/installed/pack/1.2.0";
    EXPECT_EQ(tree(dest), (std::vector<std::string>{"a", "a/c.txt", "d.txt", "data", "data/sub", "data/sub/b.txt",
                                                    "e.txt", "manifest.toml"}));
    EXPECT_EQ(halcyne_test::read_bytes(dest / "a/c.txt"), text("second")) << "the later entry overwrites";
    const ModPackage& p = in.m.catalog.at("pack").at("1.2.0");
    EXPECT_EQ(p.folder, dest);
    EXPECT_EQ(p.origin, ModPackageOrigin::Installed);
    EXPECT_FALSE(p.has_bundled_version);

    EXPECT_FALSE(in.install(archive, error));
    EXPECT_EQ(error, "package version is already installed");

    // Bundled copies do not block an installation.
    write(in.root / "mods/bundled/ship/1.0.0/manifest.toml", manifest("ship", "1.0.0"));
    EXPECT_TRUE(in.install(zip({file("manifest.toml", manifest("ship", "1.0.0"))}), error)) << error;

    // Made by Python's zipfile: data descriptors; a 65,535-byte comment.
    for (const char* name : {"descriptor.zip", "comment.zip"}) {
        EXPECT_TRUE(in.install(halcyne_test::read_bytes(fs::path(HALCYNE_TESTDATA_DIR) / "zips" / name), error))
            << name << ": " << error;
    }
    EXPECT_EQ(in.m.catalog.count("descriptor") + in.m.catalog.count("comment"), 2u);
    Bytes descriptor_own = zip({[] {
        Entry e = file("manifest.toml", manifest("own-descriptor", "1.0.0"));
        // Bit 3 of the ZIP flags announces a data descriptor, the form in which sizes and checksum
        // follow the data.
        e.flags = 8;
        return e;
    }()});
    EXPECT_TRUE(in.install(descriptor_own, error)) << error;
}

TEST(ArchiveInstall, RefusesBrokenArchives) {
    Installer in("install_refused");
    const Entry good = file("manifest.toml", manifest("pack", "1.0.0"));
    Bytes end_only = zip({});
    // A ZIP comment length has 16 bits, so 65,535 is its maximum. The end record is 22 bytes, and
    // the added byte puts its start 65,558 bytes from the end, one further than a valid archive
    // allows.
    Bytes long_comment = zip({good}, std::string(65535, 'c'));
    long_comment.push_back('x');  // one trailing byte past the longest comment
    Entry bad_crc = good;
    bad_crc.crc32 = 1;
    Entry stored_mismatch = file("manifest.toml", manifest("pack", "1.0.0"), 0);
    stored_mismatch.uncompressed_size = static_cast<std::uint32_t>(stored_mismatch.data.size() + 1);
    Entry deflate_short = good;
    deflate_short.uncompressed_size = static_cast<std::uint32_t>(good.data.size() + 1);
    Entry encrypted = good;
    encrypted.flags = 1;
    Entry bzip = good;
    bzip.method = 12;
    Entry huge = file("big.bin", "");
    // Only the size is declared and there is no data. The expected refusal is the size limit and
    // not the stored-size mismatch, so the total has to be taken before this entry is unpacked.
    huge.uncompressed_size = 256u << 20;
    huge.method = 0;
    // The repeated name is not what is refused, since a duplicate entry installs in the publishing
    // test; the count is.
    std::vector<Entry> many(4097, file("x.txt", "x", 0));
    Bytes directory_past_end = zip({good});
    // The end record is the last 22 bytes and the offset field starts 16 bytes into it, hence 6
    // from the end. Only its low byte is changed.
    directory_past_end[directory_past_end.size() - 6] = 0xff;  // central directory offset

    struct Row {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // An empty message means that some error is required but its text is not compared.
    std::vector<Row> rows = {
        {"21 bytes", Bytes(21, 0), "not a ZIP archive"},
        {"an end record alone", end_only, "archive root does not contain manifest.toml"},
        {"no end record", Bytes(100, 0), "ZIP end record is missing"},
        {"a comment one byte too long", long_comment, "ZIP end record is missing"},
        {"the directory past the end", directory_past_end, "ZIP central directory is invalid"},
        {"4,097 entries", zip(many), "ZIP central directory is invalid"},
        {"encrypted", zip({encrypted}), "encrypted ZIP entries are not supported"},
        {"bzip2", zip({bzip}), "ZIP compression method is not supported"},
        {"256 MiB plus a manifest", zip({huge, good}), "expanded archive exceeds the size limit"},
        {"the manifest in a folder", zip({file("pkg/manifest.toml", manifest("pack", "1.0.0"))}),
         "archive root does not contain manifest.toml"},
        {"a folder named manifest.toml", zip({file("manifest.toml/", "")}), "archive root does not contain manifest.toml"},
        {"a wrong checksum", zip({bad_crc}), "ZIP entry checksum failed: manifest.toml"},
        {"stored sizes differ", zip({stored_mismatch}), "stored ZIP entry has inconsistent size"},
        {"deflate short of its size", zip({deflate_short}), "cannot inflate ZIP entry: manifest.toml"},
        {"a broken manifest", zip({file("manifest.toml", "format_version = 13\n")}), ""},
        {"developer only", zip({file("manifest.toml", "format_version = 13\nid = \"d\"\nversion = \"1.0.0\"\nname = \"d\"\n"
                                                      "channel = \"developer\"\n[[target]]\ngame_id = \"S\"\n")}),
         "this package contains only developer-channel features, which are not available in this build"},
    };
    // Each name would leave the target folder or has no usable path. a/../../x goes one level too
    // high, whereas x/../e.txt in the publishing test stays inside.
    for (const char* name : {"../x", "..\\x", "/x", "C:x", "a/../../x", ""}) {
        std::string shown = name;
        for (char& c : shown) c = c == '\\' ? '/' : c;
        rows.push_back({name, zip({good, file(name, "x")}), "unsafe ZIP path: " + shown});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        EXPECT_FALSE(in.install(row.bytes, error));
        if (!row.message.empty()) {
            EXPECT_EQ(error, row.message);
        }
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(tree(in.root / "mods/installed").empty());

    // Truncated records: a local header past the end, a name running past the end.
    Bytes local_gone = zip({good});
    // Counted from the end: 22 bytes of end record, 13 for the name manifest.toml and 46 of fixed
    // central header lead to the start of the entry, where the offset field is at 42. This holds
    // for one entry with no extra field or comment.
    local_gone[local_gone.size() - 22 - 46 - 13 + 42] = 0xff;  // the entry's local header offset
    std::string error;
    EXPECT_FALSE(in.install(local_gone, error));
    EXPECT_EQ(error, "ZIP local entry is invalid");
    Bytes name_past = zip({good});
    // At 28 is the low byte of the name length. It goes from 13 to 255, while only 35 bytes follow
    // the fixed header: 13 of name and 22 of end record.
    name_past[name_past.size() - 22 - 46 - 13 + 28] = 0xff;  // the name length
    EXPECT_FALSE(in.install(name_past, error));
    EXPECT_EQ(error, "ZIP entry name is truncated");
}

// A refused manifest is reported with the reader's message, which names the staged manifest the
// archive was unpacked into, and keeps the manifest's line.
TEST(ArchiveInstall, ManifestErrorsNameTheStagedManifestAndLine) {
    Installer in("install_manifest_error");
    struct Row {
        const char* what;
        std::string manifest;
        std::string line;  // the line the message must name
    } rows[] = {
        {"a syntax error", manifest("pack", "1.0.0") + "\n\nbroken = = 1\n", "10"},
        {"a bad value", manifest("pack", "1.0.0") + "[[dependency]]\nid = \"X\"\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        const Bytes archive = zip({file("manifest.toml", row.manifest)});
        // The folder name is install- and the decimal CRC-32 of the whole archive, so the test can
        // work it out from the same bytes.
        const fs::path staged = in.root / "mods/.staging" /
                                ("install-" + std::to_string(crc32_compute(archive.data(), archive.size()))) /
                                "manifest.toml";
        ASSERT_FALSE(in.install(archive, error));
        EXPECT_EQ(error.rfind(staged.string() + ": ", 0), 0u) << error;
        if (!row.line.empty()) {
            EXPECT_NE(error.find(" " + row.line + " | broken"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, staged.string() + ": invalid dependency id");
        }
    }
}

TEST(ArchiveInstall, StagingAndPublicationStayInsideTheStore) {
    Installer in("install_confined");
    std::string error;
    // A prerelease that climbs out of installed/ID or names two folders: refused, nothing written
    // outside the root.
    for (const char* version : {"1.0.0-x/../../../../y", "1.0.0-a/b", "1.0.0-/"}) {
        SCOPED_TRACE(version);
        // The first version would resolve from mods/installed/pack through four parent steps to y
        // beside the store: one step undoes 1.0.0-x, the others leave pack, installed and mods.
        EXPECT_FALSE(in.install(zip({file("manifest.toml", manifest("pack", version))}), error));
        EXPECT_EQ(error, "package id or version is not a safe folder name");
    }
    // mods/installed is absent, so the refusal comes before the destination is created; the
    // staging root is there but empty.
    EXPECT_EQ(tree(in.root), (std::vector<std::string>{"archives", "archives/a0.zip", "archives/a1.zip",
                                                       "archives/a2.zip", "mods", "mods/.staging"}));
    // Any other prerelease is one folder name: the version installs under its own text.
    for (const char* version : {"1.0.0-beta+exp.5", "1.0.0-rc_1", "1.0.0-..", "1.0.0-"}) {
        SCOPED_TRACE(version);
        std::string installed;
        EXPECT_TRUE(in.install(zip({file("manifest.toml", manifest("pre", version))}), error, nullptr, &installed))
            << error;
        EXPECT_EQ(installed, version);
        EXPECT_TRUE(fs::is_regular_file(in.root / "mods/installed/pre" / version / "manifest.toml"));
    }
    ModPackageManager rescanned(in.root / "mods");
    ASSERT_TRUE(rescanned.scan(&error)) << error;
    EXPECT_EQ(rescanned.catalog.at("pre").size(), 4u) << "each is catalogued again by a scan";
    fs::remove_all(in.root / "mods/installed/pre");
    // An installed/ID folder that is a link elsewhere: the destination would be outside.
    fs::create_directories(in.root / "outside");
    fs::create_directories(in.root / "mods/installed");
    // The id and version are plain here; the refusal depends on where the link leads, so checking
    // the text alone would not pass this test.
    fs::create_directory_symlink(in.root / "outside", in.root / "mods/installed/pack");
    EXPECT_FALSE(in.install(zip({file("manifest.toml", manifest("pack", "1.0.0"))}), error));
    EXPECT_EQ(error, "package id or version is not a safe folder name");
    EXPECT_TRUE(tree(in.root / "outside").empty());

    // The staging folder is named by the archive's CRC-32 alone; scans leave the staging root
    // alone.
    const Bytes archive = zip({file("manifest.toml", manifest("left", "1.0.0"))});
    const fs::path staging_root = in.root / "mods/.staging";
    const fs::path left = staging_root / ("install-" + std::to_string(crc32_compute(archive.data(), archive.size())));
    fs::create_directories(left / "old");
    EXPECT_TRUE(in.m.scan(&error)) << error;
    EXPECT_TRUE(fs::exists(left / "old")) << "a scan removed a staging folder";
}

TEST(ArchiveInstall, AStagingFolderAKilledInstallLeftBlocksThatArchiveUntilRemoved) {
    Installer in("install_killed");
    // The second entry is larger than the child may write: the kernel kills it (SIGXFSZ) while it
    // extracts, after manifest.toml, with its staging folder in place.
    const Bytes archive = zip({file("manifest.toml", manifest("killed", "1.0.0")),
                               file("data/big.bin", std::string(256 * 1024, 'z'))});
    write(in.work / "killed.zip", archive);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit is 64 KiB per file and the second entry unpacks to 256 KiB. The archive was
        // written before the fork, so the limit does not apply to it. The zero core limit keeps
        // the kill from writing a dump.
        const rlimit none{0, 0}, small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        // If the install returns, the child leaves with status 0 by _exit, skipping test teardown,
        // and the parent's signal check fails.
        in.m.install_archive(in.work / "killed.zip", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    const fs::path staging_root = in.root / "mods/.staging";
    const fs::path staging = staging_root / ("install-" + std::to_string(crc32_compute(archive.data(), archive.size())));
    const std::vector<std::string> left = tree(staging);
    ASSERT_FALSE(left.empty()) << "the kill left its staging folder";
    EXPECT_FALSE(fs::exists(in.root / "mods/installed/killed"));

    // The same archive is refused, naming the folder, which stays as it was; nothing is installed.
    std::string error, id;
    // The manager is called directly, because the helper expects an empty staging root and this
    // folder has to remain.
    EXPECT_FALSE(in.m.install_archive(in.work / "killed.zip", &id, nullptr, &error));
    EXPECT_EQ(error, "install staging path already exists; remove " + staging.string());
    EXPECT_EQ(tree(staging), left);
    EXPECT_FALSE(fs::exists(in.root / "mods/installed/killed"));
    EXPECT_TRUE(id.empty());

    // Once the user removes it, the archive installs whole.
    fs::remove_all(staging);
    // The helper writes the same bytes to a new file, so the CRC-32 and the staging name are those
    // of the killed run.
    EXPECT_TRUE(in.install(archive, error, &id)) << error;  // and no staging folder stays
    EXPECT_EQ(id, "killed");
    // Opened at the end, so tellg gives the size: 262,144 bytes, past the 64 KiB at which the
    // child was stopped.
    std::ifstream big(in.root / "mods/installed/killed/1.0.0/data/big.bin", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(big.tellg()), 256 * 1024);
}

}  // namespace
}  // namespace HalcyneV4
