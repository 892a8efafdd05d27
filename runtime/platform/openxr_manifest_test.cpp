// The runtime manifest table: candidates in order, skipped folders, unknown names, and this
// platform's own table, whose named runtimes have nothing to try.
#include "runtime/platform/openxr_manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "runtime/bus/test/test_support.h"

namespace {

// Held outside the test because the environment reader is a plain function pointer that cannot
// capture, and the pointers it returns must outlive the call.
std::string g_first, g_second;

const char* fake_env(const char* name) {
    if (std::strcmp(name, "FIRST") == 0) return g_first.c_str();
    if (std::strcmp(name, "SECOND") == 0) return g_second.c_str();
    return nullptr;
}

TEST(OpenXrManifest, FirstReadableCandidateWins) {
    const auto dir = halcyne_test::fresh_dir("openxr_manifest");
    std::filesystem::create_directories(dir / "b");
    std::ofstream(dir / "b" / "rt.json") << "{}";
    // One candidate for each outcome: UNSET has no folder, FIRST has a folder but no such file,
    // and SECOND names the file created above.
    const PsxOpenXrManifestCandidate candidates[] = {{"UNSET", "a/rt.json"}, {"FIRST", "a/rt.json"}, {"SECOND", "b/rt.json"}};
    const PsxOpenXrRuntimeRow table[] = {{"known", candidates, 3}, {"empty", nullptr, 0}};
    g_first = dir.string();
    g_second = dir.string();
    std::string path;
    ASSERT_TRUE(psx_openxr_runtime_manifest_in(table, 2, "known", fake_env, &path));
    EXPECT_EQ(path, (dir / "b" / "rt.json").string()) << "the missing file of FIRST is passed over";
    // SECOND now reads as an empty string, and the other two candidates fail as before, so nothing
    // is left to find.
    g_second.clear();
    EXPECT_FALSE(psx_openxr_runtime_manifest_in(table, 2, "known", fake_env, &path)) << "an empty folder is skipped";
    // A known name with a count of 0 never touches its null candidate list.
    EXPECT_FALSE(psx_openxr_runtime_manifest_in(table, 2, "empty", fake_env, &path));
    EXPECT_FALSE(psx_openxr_runtime_manifest_in(table, 2, "other", fake_env, &path));
    EXPECT_FALSE(psx_openxr_runtime_manifest_in(table, 2, "", fake_env, &path));
}

TEST(OpenXrManifest, NamedRuntimesHaveNoCandidateHere) {
    unsigned count = 0;
    const PsxOpenXrRuntimeRow* table = psx_openxr_runtime_table(&count);
    ASSERT_EQ(count, 3u);
    for (const char* name : {"vdxr", "oculus", "steamvr"}) {
        std::string path;
        // This reader answers every variable with an existing folder, so the false result comes
        // from the rows having no candidates and not from an unset variable.
        EXPECT_FALSE(psx_openxr_runtime_manifest_in(table, count, name, [](const char*) { return "/"; }, &path)) << name;
    }
}

}  // namespace
