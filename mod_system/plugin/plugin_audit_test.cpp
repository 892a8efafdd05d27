/*
 * Builds small package trees in a fresh folder, registers a few plugins and compares the audit's
 * result with both. One test mixes good, misnamed, broken and missing inputs in a single run, so
 * it also shows that an error does not stop the audit. The other covers an empty folder list and a
 * file given instead of a folder.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

using namespace HalcyneV4;
namespace fs = std::filesystem;

// Does nothing, as the audit looks at registration and does not run plugins.
void audit_activation() {}

void audit_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A valid manifest of package `id` whose feature "main" declares the plugins.
std::string audit_manifest(const std::string& id, const std::vector<std::string>& plugins) {
    std::string text = "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"P\"\n" +
                       "\n[[target]]\ngame_id = \"SLUS-00000\"\n\n[[feature]]\nid = \"main\"\nname = \"Main\"\n";
    // An id that several packages pass in here must still be listed once by the audit.
    for (const std::string& p : plugins) text += "\n[[plugin]]\nfeature = \"main\"\nid = \"" + p + "\"\n";
    return text;
}

class PluginAuditTest : public plugin_test::PluginHostTest {};

TEST_F(PluginAuditTest, WalksFoldersAndComparesWithTheRegistry) {
    const fs::path dir = halcyne_test::fresh_dir("plugin_audit");
    // Registered out of order, so the sorted `declared` list cannot come from registration order.
    ASSERT_EQ(psx_mod_register_activation_plugin("audit.b", audit_activation), 1);
    ASSERT_EQ(psx_mod_register_activation_plugin("audit.a", audit_activation), 1);
    ASSERT_EQ(psx_mod_register_activation_plugin("audit.unused", audit_activation), 1);
    // A marker alone must not count as a registered plugin: its id is missing from the expected
    // undeclared list.
    ASSERT_TRUE(mod_register_function_override_marker("audit.marker-only"));

    const fs::path one = dir / "one";
    // package id / version / manifest: three levels down.
    audit_write(one / "pkg-a" / "1.0.0" / "manifest.toml", audit_manifest("pkg-a", {"audit.b", "audit.a"}));
    // Repeats "audit.b" at another depth, which tests both the recursion and the merging of
    // duplicates.
    audit_write(one / "pkg-b" / "manifest.toml", audit_manifest("pkg-b", {"audit.b"}));
    // Neither is read: the name must be exactly "manifest.toml".
    audit_write(one / "pkg-c" / "Manifest.toml", audit_manifest("pkg-c", {"audit.unused"}));
    audit_write(one / "pkg-d" / "manifest.toml.bak", audit_manifest("pkg-d", {"audit.unused"}));
    const fs::path two = dir / "two";
    // An unclosed array, so the parse fails and the manifest yields an error instead of a count.
    audit_write(two / "broken" / "manifest.toml", "format_version = [\n");
    audit_write(two / "zz" / "manifest.toml", audit_manifest("pkg-z", {"audit.undeclared-elsewhere"}));
    // A folder named like a manifest is not one.
    fs::create_directories(two / "dir" / "manifest.toml");

    // Placed between the two real folders to show that the walk goes on to the third argument.
    const std::string missing = (dir / "missing").string();
    const ModPluginAudit audit = mod_audit_registered_plugins({one.string(), missing, two.string()});
    // pkg-a, pkg-b and pkg-z; the broken manifest and the misnamed files are left out.
    EXPECT_EQ(audit.manifest_count, 3u);
    // An id that is declared but not registered is listed here and raises no error.
    EXPECT_EQ(audit.declared, (std::vector<std::string>{"audit.a", "audit.b", "audit.undeclared-elsewhere"}));
    // "audit.unused" appears just in the two misnamed files, so it remains undeclared.
    EXPECT_EQ(audit.undeclared, (std::vector<std::string>{"audit.unused"}));
    ASSERT_EQ(audit.errors.size(), 2u);
    EXPECT_EQ(audit.errors[0], missing + ": not a directory");
    const std::string broken = (two / "broken" / "manifest.toml").string() + ": ";
    // Checks the path prefix alone and then that some text follows, so the parser's wording is
    // free to change.
    EXPECT_EQ(audit.errors[1].rfind(broken, 0), 0u) << audit.errors[1];
    EXPECT_GT(audit.errors[1].size(), broken.size());
    fs::remove_all(dir);
}

TEST_F(PluginAuditTest, EmptyAndFileArguments) {
    const fs::path dir = halcyne_test::fresh_dir("plugin_audit_empty");
    ASSERT_EQ(psx_mod_register_activation_plugin("audit.a", audit_activation), 1);
    const ModPluginAudit none = mod_audit_registered_plugins({});
    EXPECT_TRUE(none.errors.empty());
    EXPECT_TRUE(none.declared.empty());
    EXPECT_EQ(none.manifest_count, 0u);
    // Nothing was declared, so the one registered plugin is reported.
    EXPECT_EQ(none.undeclared, (std::vector<std::string>{"audit.a"}));

    // A manifest file given in place of a folder.
    const fs::path file = dir / "manifest.toml";
    audit_write(file, audit_manifest("pkg-a", {"audit.a"}));
    const ModPluginAudit given_file = mod_audit_registered_plugins({file.string()});
    // The file is valid, yet it is rejected before being opened, because the argument must be a
    // folder.
    EXPECT_EQ(given_file.errors, (std::vector<std::string>{file.string() + ": not a directory"}));
    EXPECT_EQ(given_file.manifest_count, 0u);
    fs::remove_all(dir);
}

}  // namespace
