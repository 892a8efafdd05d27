// The code-generation host's toolchain and rebuild: version order, pack zips installed into a
// private cache, repairs of broken packs, the download over a loopback HTTP server, the update
// check, the interpreter choice, the deferred rebuild script run for real, and the relaunch.
#include "runtime/native/codegen_toolchain.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mod_system/test/zip_writer.h"
#include "runtime/common/env.h"
#include "runtime/isa/digest.h"
#include "runtime/native/codegen_host.h"
#include "runtime/platform/child_process.h"
#include "runtime/session/codegen_launch.h"

namespace fs = std::filesystem;
namespace zt = HalcyneV4::zip_test;

namespace {

// Succeeds whatever it is asked, so it can play cmake, a linker or a Python interpreter wherever a
// test only needs the program to be there and to run.
constexpr const char* k_ok_tool = "#!/bin/sh\nexit 0\n";
// Writes the file after -o, as a compiler and linker would.
constexpr const char* k_clang =
    "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = -o ]; then out=\"$2\"; fi\n  shift\ndone\n"
    "if [ -n \"$out\" ]; then : > \"$out\"; fi\nexit 0\n";
// Fails as soon as one argument is -o and succeeds otherwise. Such a pack looks complete and its
// clang runs, but nothing can be built with it.
constexpr const char* k_bad_clang = "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -o ] && exit 1; done\nexit 0\n";

// A file that is missing or cannot be opened reads as the empty string, so a caller that must tell
// "absent" from "empty" has to ask the file system as well.
std::string tct_slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a condition a child process brings about, with a generous bound for a busy machine.
bool tct_wait_for(const std::function<bool()>& ready, double seconds = 120) {
    // The steady clock keeps a change of the wall clock from shortening or stretching the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        // The condition gets one last look after the deadline: on a busy machine this thread may
        // have slept past it while the child finished its work.
        if (std::chrono::steady_clock::now() >= until) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A file a child writes with one shell line: whole once its line is ended.
bool tct_line_written(const fs::path& path) {
    // An absent file counts as not yet written, and the emptiness test must come first because
    // back() needs at least one character.
    const std::string text = tct_slurp(path);
    return !text.empty() && text.back() == '\n';
}

// Creates missing parent folders and replaces a file that is already there. The stream is a
// temporary, closed at the end of its statement, so the text is complete before the mode changes
// and before a child runs the file. With executable set the mode becomes exactly 0744: only the
// owner may run it.
void tct_write(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A pack on disk: bin/cmake, bin/clang, bin/ld.lld (or bin/lld) and a version file.
void make_pack(const fs::path& root, const char* version, const char* clang = k_clang, const char* linker = "ld.lld") {
    tct_write(root / "bin/cmake", k_ok_tool, true);
    tct_write(root / "bin/clang", clang, true);
    tct_write(root / "bin" / linker, k_ok_tool, true);
    // A null version leaves the file out altogether, which is how a test builds a pack that cannot
    // say how old it is.
    if (version) tct_write(root / "corvath-toolchain.json", std::string("{\"version\": \"") + version + "\"}\n");
}

// The same pack as a zip in memory. The prefix is glued to each entry name, so it must be empty or
// end in a slash: "cmake-clang-v1/" gives "cmake-clang-v1/bin/cmake", while "" puts bin/ at the
// top of the zip. A null version leaves out the version file.
zt::Bytes pack_zip(const std::string& prefix, const char* version) {
    std::vector<zt::Entry> entries = {zt::entry(prefix + "bin/cmake", zt::text(k_ok_tool)),
                                      zt::entry(prefix + "bin/clang", zt::text(k_clang)),
                                      zt::entry(prefix + "bin/ld.lld", zt::text(k_ok_tool))};
    if (version)
        entries.push_back(zt::entry(prefix + "corvath-toolchain.json",
                                    zt::text(std::string("{\"version\": \"") + version + "\"}")));
    return zt::zip(entries);
}

// Zip data contains zero bytes, so the length is passed along instead of relying on a terminator.
void tct_write_bytes(const fs::path& path, const zt::Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Every variable the toolchain code reads or sets, saved and restored around each test; the
// caches live in the test's own folder.
class Toolchain : public ::testing::Test {
protected:
    // A variable that the toolchain code starts to read or set has to be added here, or one test's
    // value reaches the next. PATH is saved like the rest, but SetUp keeps its value because tests
    // still need it to find real programs.
    static constexpr const char* k_vars[] = {
        "PATH", "HOME", "XDG_DATA_HOME", "CORVATH_TOOLCHAIN_CACHE", "CORVATH_DATA_HOME", "CORVATH_TOOLCHAIN_DIR",
        "HALCYNE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "KRV_TOOLCHAIN_DIR", "CORVATH_TOOLCHAIN_MIN_VERSION",
        "CORVATH_PYTHON", "PYTHON", "CMAKE", "ZLIB_ROOT", "CMAKE_PREFIX_PATH", "CORVATH_TOOLCHAIN_SKIP_UPDATE",
        "CORVATH_TOOLCHAIN_DOWNLOAD_URL", "CORVATH_TOOLCHAIN_RELEASE_URL", "CORVATH_TOOLCHAIN_RELEASE_PAGE_URL"};
    // The optional keeps "not set" apart from "set to nothing": TearDown unsets the first and puts
    // the second back as an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path dir_;

    void SetUp() override {
        for (const char* v : k_vars) {
            // The text is copied at once, since the pointer getenv returns may go stale when the
            // variable is set again.
            const char* value = std::getenv(v);
            saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
        }
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        dir_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
               ("tc_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "project");
        // canonical needs an existing folder, so it comes after the creation. With links in the
        // temporary path resolved, the tests can compare paths as plain text and against other
        // canonical paths.
        dir_ = fs::canonical(dir_);
        for (const char* v : k_vars)
            if (std::string(v) != "PATH") ::unsetenv(v);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        // The host keeps its choices in globals that outlive a fixture. Without this, a pack or
        // cmake found by one test would still be the active one in the next.
        host_reset_state();
        g_toolchain_bin.clear();
        g_cmake.clear();
        g_tc_repair_note.clear();
        g_project_root = (dir_ / "project").string();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        psx_env_reset_for_tests();
        host_reset_state();
        g_toolchain_bin.clear();
        g_cmake.clear();
        // Last, because the variables and globals reset above pointed into this folder.
        fs::remove_all(dir_);
    }
    // Follows from XDG_DATA_HOME, which SetUp sets to the "data" folder. The two have to change
    // together.
    fs::path cache() const { return dir_ / "data/corvath/toolchains/cmake-clang-v1"; }
    // A PATH on which no cmake, clang or python is found.
    void empty_path() {
        // The folder exists but holds nothing, and PATH is replaced by it instead of extended, so
        // a toolchain installed on the machine cannot turn an expected failure into a success.
        fs::create_directories(dir_ / "nothing");
        ::setenv("PATH", (dir_ / "nothing").c_str(), 1);
    }
};

TEST(ToolchainVersion, ComparesComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // Components compare as numbers, so 1.10 is above 1.9 and 2 is below 10. When the shared part
    // is equal the longer version wins: 1.0 is above 1. A leading v or V is skipped, and a suffix
    // such as -rc1 does not count. Null, "" and "vx1" have no components at all, which makes them
    // equal to each other and lower than "0". The twenty-digit number must still come out as the
    // larger one, not wrap around.
    const Case cases[] = {
        {"1.0.14", "1.0.14", 0},  {"v1.0.15", "1.0.14", 1}, {"1.0.14", "V1.0.15", -1}, {"1.0.14-rc1", "1.0.14", 0},
        {"1.0", "1", 1},          {"1.0.0", "1.0", 1},      {"1.10", "1.9", 1},         {nullptr, "", 0},
        {nullptr, "0", -1},       {"v", "", 0},             {"vx1", "", 0},             {"2", "10", -1},
        {"1.1", "1.0.14", 1},     {"1.1.0", "1.1", 1},      {"99999999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, hence the "(null)" text. Only the left
        // column of the table holds nulls, so b is streamed as it is.
        EXPECT_EQ(version_cmp(c.a, c.b), c.want) << (c.a ? c.a : "(null)") << " vs " << c.b;
        // Swapping the sides must flip the sign, which doubles the table's coverage and catches a
        // rule applied to one side only.
        EXPECT_EQ(version_cmp(c.b, c.a), -c.want) << c.b << " vs " << (c.a ? c.a : "(null)");
    }
}

TEST(ToolchainVersion, PackFolderNamesAndReleaseTags) {
    EXPECT_EQ(toolchain_pack_folder_name("{\"version\": \"1.0.15\"}"), "1.0.15");
    // The space and the slash each become an underscore, so the result stays a single folder name
    // and cannot open a subfolder.
    EXPECT_EQ(toolchain_pack_folder_name("{\"version\": \"1.0 beta/2\"}"), "1.0_beta_2");
    // "latest" is the name of the link in the cache and ".." would lead out of it, so neither may
    // become a version folder. They share the fallback name with a missing version and an empty
    // text.
    EXPECT_EQ(toolchain_pack_folder_name("{\"version\": \"latest\"}"), "offline");
    EXPECT_EQ(toolchain_pack_folder_name("{\"version\": \"..\"}"), "offline");
    EXPECT_EQ(toolchain_pack_folder_name("{\"name\": \"x\"}"), "offline");
    EXPECT_EQ(toolchain_pack_folder_name(""), "offline");

    std::string tag;
    // The tag is accepted from either of two answers: the tag_name field of a JSON reply, or a
    // release page address, where it is the part after "/releases/tag/" up to a line end or a
    // question mark. An address with nothing after the last slash has no tag and fails.
    EXPECT_TRUE(toolchain_release_tag("{\"id\":1, \"tag_name\": \"v1.0.16\", \"x\":2}", &tag));
    EXPECT_EQ(tag, "v1.0.16");
    EXPECT_TRUE(toolchain_release_tag("https://host.invalid/o/r/releases/tag/1.0.17\n", &tag));
    EXPECT_EQ(tag, "1.0.17");
    EXPECT_TRUE(toolchain_release_tag("https://host.invalid/releases/tag/v2?x=1", &tag));
    EXPECT_EQ(tag, "v2");
    EXPECT_FALSE(toolchain_release_tag("{\"name\": \"no tag\"}", &tag));
    EXPECT_FALSE(toolchain_release_tag("https://host.invalid/releases/tag/\n", &tag));

    std::string url, digest;
    // Upper-case digits go in and lower-case ones come out, so the digest can later be compared as
    // text with a computed one.
    const std::string hex(64, 'A');
    EXPECT_TRUE(toolchain_download_address("https://h.invalid/p.zip#sha256=" + hex, &url, &digest));
    EXPECT_EQ(url, "https://h.invalid/p.zip");
    EXPECT_EQ(digest, std::string(64, 'a'));
    // An address without a digest is refused, and so are the file: scheme, a text that starts with
    // a dash and could be read as an option by a command line tool, and a digest of 63 digits
    // instead of 64.
    EXPECT_FALSE(toolchain_download_address("https://h.invalid/p.zip", &url, &digest));
    EXPECT_FALSE(toolchain_download_address("file:///etc/passwd#sha256=" + hex, &url, &digest));
    EXPECT_FALSE(toolchain_download_address("-o/x https://h#sha256=" + hex, &url, &digest));
    EXPECT_FALSE(toolchain_download_address("https://h.invalid/p.zip#sha256=" + hex.substr(1), &url, &digest));
}

TEST_F(Toolchain, InstallsPackZipsAndCleansOnlyWhatItInstalled) {
    // A pack one folder down, with a version.
    tct_write_bytes(dir_ / "a.zip", pack_zip("cmake-clang-v1/", "1.0.15"));
    char message[512] = "";
    // The installs in this test build on one another in a single cache, so a failed one ends the
    // test at once instead of causing a string of misleading failures.
    ASSERT_EQ(host_install_toolchain_from_zip((dir_ / "a.zip").c_str(), nullptr, nullptr, message, sizeof message), 1)
        << message;
    EXPECT_TRUE(fs::is_regular_file(cache() / "1.0.15/bin/cmake"));
    EXPECT_TRUE(fs::is_symlink(cache() / "latest"));
    EXPECT_FALSE(fs::exists(cache() / ".staging-host"));
    // The stamp in the project names the real version folder, not the "latest" link, and ends with
    // a newline.
    EXPECT_EQ(tct_slurp(dir_ / "project/toolchain/.halcyne-bin"), (cache() / "1.0.15/bin").string() + "\n");
    EXPECT_EQ(fs::path(g_toolchain_bin).parent_path(), cache() / "1.0.15");
    EXPECT_EQ(std::string(std::getenv("CORVATH_TOOLCHAIN_DIR")), (cache() / "1.0.15").string());
    // rfind with start position 0 can only match at the very beginning, so this reads as "PATH
    // starts with the pack's bin folder".
    EXPECT_EQ(std::string(std::getenv("PATH")).rfind(g_toolchain_bin + ":", 0), 0u);

    // Things beside it: a dot folder, a set-aside broken pack, and a folder of the user's own.
    make_pack(cache() / "1.0.9.broken", "1.0.9");
    fs::create_directories(cache() / ".keep");
    tct_write(cache() / "notes/readme.txt", "mine");

    // A pack whose version says "latest" goes to "offline" and replaces the older install.
    tct_write_bytes(dir_ / "b.zip", pack_zip("", "latest"));
    ASSERT_EQ(host_install_toolchain_from_zip((dir_ / "b.zip").c_str(), nullptr, nullptr, message, sizeof message), 1)
        << message;
    EXPECT_TRUE(fs::is_regular_file(cache() / "offline/bin/cmake"));
    // The cleanup after an install takes the older version folder and the set-aside pack. The dot
    // folder and the folder without a pack in it must survive, because they are not the host's to
    // delete.
    EXPECT_FALSE(fs::exists(cache() / "1.0.15"));
    EXPECT_FALSE(fs::exists(cache() / "1.0.9.broken"));
    EXPECT_TRUE(fs::exists(cache() / ".keep"));
    EXPECT_TRUE(fs::exists(cache() / "notes/readme.txt"));
    // The link has to be moved to the new folder, since its old target was removed by the same
    // install.
    EXPECT_EQ(fs::canonical(cache() / "latest"), cache() / "offline");

    // Two folders deep: refused, and no staging left.
    tct_write_bytes(dir_ / "c.zip", pack_zip("outer/inner/", "1.0.20"));
    // The pack may sit at the top of the zip or one folder down, not deeper. This case gets its
    // own message, apart from the one below for a zip with no bin/cmake anywhere, and it also
    // cleans up after itself, which that one does not.
    EXPECT_EQ(host_install_toolchain_from_zip((dir_ / "c.zip").c_str(), nullptr, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(message, "Extracted toolchain but cmake was not found.");
    EXPECT_FALSE(fs::exists(cache() / ".staging-host"));
    // A refused zip must leave the working install untouched.
    EXPECT_TRUE(fs::exists(cache() / "offline/bin/cmake"));

    EXPECT_EQ(host_install_toolchain_from_zip((dir_ / "none.zip").c_str(), nullptr, nullptr, message, sizeof message), 0);
    EXPECT_EQ(std::string(message), "Toolchain zip not found: " + (dir_ / "none.zip").string());
    tct_write(dir_ / "bad.zip", "not a zip");
    EXPECT_EQ(host_install_toolchain_from_zip((dir_ / "bad.zip").c_str(), nullptr, nullptr, message, sizeof message), 0);
    // Only the start is compared, because the text inside the parentheses depends on how the
    // unpacking failed.
    EXPECT_EQ(std::string(message).rfind("Failed to extract toolchain zip (", 0), 0u) << message;
    // A failed unpack leaves its staging folder, and so does a zip without a pack; the next install
    // clears it first.
    EXPECT_TRUE(fs::is_directory(cache() / ".staging-host"));
    tct_write_bytes(dir_ / "e.zip", zt::zip({zt::entry("readme.txt", zt::text("no pack here"))}));
    EXPECT_EQ(host_install_toolchain_from_zip((dir_ / "e.zip").c_str(), nullptr, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(message, "Toolchain zip missing bin/cmake.");
    EXPECT_TRUE(fs::is_regular_file(cache() / ".staging-host/readme.txt"));
    // Planted in the staging folder on purpose: if the next install unpacked over it instead of
    // clearing first, the file would travel into 1.0.21, which the last check here would show.
    tct_write(cache() / ".staging-host/leftover.txt", "from the failed unpack");
    tct_write_bytes(dir_ / "d.zip", pack_zip("", "1.0.21"));
    ASSERT_EQ(host_install_toolchain_from_zip((dir_ / "d.zip").c_str(), nullptr, nullptr, message, sizeof message), 1)
        << message;
    EXPECT_FALSE(fs::exists(cache() / ".staging-host"));
    EXPECT_FALSE(fs::exists(cache() / "1.0.21/leftover.txt"));
}

TEST_F(Toolchain, MinimumVersionAndLinkerPresence) {
    make_pack(dir_ / "packs/old", "1.0.14", k_clang, "lld");
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "packs").c_str(), 1);  // a pack one level below
    // With the remembered folder empty, the expected path below can only come from a fresh lookup
    // through the variable.
    g_toolchain_bin.clear();
    EXPECT_EQ(host_portable_cmake_ready(), 1);  // lld alone passes the presence check
    EXPECT_EQ(g_toolchain_bin, (dir_ / "packs/old/bin").string());
    ::setenv("CORVATH_TOOLCHAIN_MIN_VERSION", "1.1", 1);
    // The pack is 1.0.14, and its second component 0 is below the 1 of the minimum 1.1.
    EXPECT_EQ(active_toolchain_meets_min(), 0);
    ::setenv("CORVATH_TOOLCHAIN_MIN_VERSION", "OFF", 1);
    // "OFF" switches the minimum off, in capitals too, so the same old pack now passes.
    EXPECT_EQ(active_toolchain_meets_min(), 1);

    make_pack(dir_ / "packs2/new", "1.1.0");
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "packs2/new").c_str(), 1);
    ::setenv("CORVATH_TOOLCHAIN_MIN_VERSION", "1.1", 1);
    // The old pack is still the active one, so the new one has to be activated before its version
    // is asked for. 1.1.0 meets 1.1 because the longer version ranks above its own prefix.
    ASSERT_TRUE(host_resolve_and_activate_toolchain());
    EXPECT_EQ(active_toolchain_meets_min(), 1);

    // Without a version file the default minimum cannot be met, though cmake runs.
    make_pack(dir_ / "packs3/unversioned", nullptr);
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "packs3/unversioned").c_str(), 1);
    ::unsetenv("CORVATH_TOOLCHAIN_MIN_VERSION");
    g_toolchain_bin.clear();
    EXPECT_EQ(host_portable_cmake_ready(), 0);
}

TEST_F(Toolchain, RepairsTouchOnlyTheHostsOwnCaches) {
    // A "latest" whose clang cannot build the probe: removed by healing, stamp gone, note set.
    make_pack(cache() / "1.0.15", "1.0.15", k_bad_clang);
    ASSERT_TRUE(junction_dir((cache() / "latest").string(), (cache() / "1.0.15").string()));
    // The stamp goes through the "latest" link, so it becomes useless once the link is removed and
    // has to go with it.
    tct_write(dir_ / "project/toolchain/.halcyne-bin", (cache() / "latest/bin").string() + "\n");
    empty_path();
    // One call does the whole chain: the link is removed, the version folder behind it is then
    // found by itself, fails the same probe and is set aside. With PATH empty there is nothing
    // else left to be ready with.
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    // symlink_status looks at the link itself. A plain exists would follow it and also say "no"
    // for a dangling link, which would not prove that the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache() / "latest")));
    EXPECT_FALSE(fs::exists(dir_ / "project/toolchain/.halcyne-bin"));
    ASSERT_NE(host_toolchain_repair_note(), nullptr);
    EXPECT_STREQ(host_toolchain_repair_note(),
                 "Removed a broken portable toolchain cache (compiler/linker failed a smoke test). Download the latest "
                 "pack to continue.");
    // The version folder the link pointed at was found next and set aside.
    EXPECT_FALSE(fs::exists(cache() / "1.0.15"));
    EXPECT_EQ(tct_slurp(cache() / "1.0.15.broken/corvath-toolchain.json"), "{\"version\": \"1.0.15\"}\n");
    // Setting aside replaces an older set-aside copy.
    make_pack(cache() / "1.0.16", "1.0.16", k_bad_clang);
    // The older copy carries version 1.0.1 so the check below can tell the two apart: reading
    // 1.0.16 there means the new folder took its place.
    make_pack(cache() / "1.0.16.broken", "1.0.1");
    // Discarding works on the active pack, so it is named by hand here. Afterwards no pack may
    // stay active, since its folder has moved.
    g_toolchain_bin = (cache() / "1.0.16/bin").string();
    discard_unhealthy_active_toolchain();
    EXPECT_FALSE(fs::exists(cache() / "1.0.16"));
    EXPECT_EQ(tct_slurp(cache() / "1.0.16.broken/corvath-toolchain.json"), "{\"version\": \"1.0.16\"}\n");
    EXPECT_TRUE(g_toolchain_bin.empty());

    // A plain file named "latest" is no cache folder: healing leaves it, and says nothing.
    tct_write(cache() / "latest", "not a folder");
    // An empty note is reported as a null pointer, so clearing it first shows that healing added
    // none.
    g_tc_repair_note.clear();
    heal_broken_toolchain_pointers();
    EXPECT_TRUE(fs::is_regular_file(cache() / "latest"));
    EXPECT_EQ(host_toolchain_repair_note(), nullptr);
    fs::remove(cache() / "latest");

    // A broken pack a user named with a variable is theirs: left where it is.
    make_pack(dir_ / "mine", "1.0.15", k_bad_clang);
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "mine").c_str(), 1);
    g_tc_repair_note.clear();
    // The pack is still reported as not ready. Only the treatment differs: nothing is renamed or
    // removed, and the note tells the user to fetch a new pack instead of announcing a removal.
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "mine/bin/cmake"));
    EXPECT_FALSE(fs::exists(dir_ / "mine.broken"));
    ASSERT_NE(host_toolchain_repair_note(), nullptr);
    EXPECT_STREQ(host_toolchain_repair_note(),
                 "Portable toolchain is installed but cannot compile/link (path or library error). Redownload the "
                 "latest pack.");

    // Mode 0 without a zip and without a pack downloads nothing.
    ::unsetenv("CORVATH_TOOLCHAIN_DIR");
    char message[512] = "";
    // At this point the cache still holds the two ".broken" folders, so this also shows that
    // set-aside packs are not picked up again.
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message,
                 "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
                 "CORVATH_TOOLCHAIN_DIR.");
    // Mode 1 without a download address asks for one instead of fetching anything.
    EXPECT_EQ(host_ensure_toolchain_with_progress(1, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_NE(std::string(message).find("CORVATH_TOOLCHAIN_DOWNLOAD_URL"), std::string::npos) << message;
}

TEST_F(Toolchain, CacheBasesAndLegacyMigration) {
    ::setenv("CORVATH_TOOLCHAIN_CACHE", (dir_ / "data/corvath/toolchains/cmake-clang-v1").c_str(), 1);
    // The order matters: the folder named by the variable comes first, then the two under
    // XDG_DATA_HOME, then those under the home folder. A folder reached in two ways is listed
    // once.
    const std::vector<std::string> bases = collect_toolchain_cache_bases();
    ASSERT_EQ(bases.size(), 4u);  // the named cache and the XDG one are the same folder
    EXPECT_EQ(bases[0], cache().string());
    EXPECT_EQ(bases[1], (dir_ / "data/halcyne/toolchains/cmake-clang-v1").string());
    EXPECT_EQ(bases[2], (dir_ / "home/.local/share/corvath/toolchains/cmake-clang-v1").string());

    make_pack(dir_ / "data/halcyne/toolchains/cmake-clang-v1/latest", "1.0.15");
    // The pack lies under the older "halcyne" name and must afterwards be found under the
    // "corvath" one, so a user with that older folder need not download again.
    migrate_legacy_halcyne_toolchain();
    EXPECT_TRUE(fs::is_regular_file(cache() / "latest/bin/cmake"));
    std::string bin;
    ASSERT_TRUE(resolve_toolchain_bin(&bin));
    EXPECT_EQ(bin, (cache() / "latest/bin").string());
}

TEST_F(Toolchain, InterpreterPrefersThePacksOwn) {
    make_pack(dir_ / "pack", "1.0.15");
    tct_write(dir_ / "pack/python/bin/python3", k_ok_tool, true);
    // A second interpreter on PATH as a rival. Without it the test could not show that the pack's
    // own is preferred.
    tct_write(dir_ / "store/python3", k_ok_tool, true);
    ::setenv("PATH", (dir_ / "store").c_str(), 1);
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "pack").c_str(), 1);
    ASSERT_TRUE(find_python());
    EXPECT_EQ(g_python, (dir_ / "pack/python/bin/python3").string());
    ASSERT_TRUE(host_resolve_and_activate_toolchain());
    // Activation passes its choice on through the environment, where child processes pick it up.
    EXPECT_EQ(std::string(std::getenv("CORVATH_PYTHON")), (dir_ / "pack/python/bin/python3").string());
    EXPECT_EQ(std::string(std::getenv("PATH")),
              (dir_ / "pack/python/bin").string() + ":" + (dir_ / "pack/bin").string() + ":" + (dir_ / "store").string());
    // Kept as a string of its own, because the second activation may set PATH again and make the
    // earlier pointer stale.
    const std::string once = std::getenv("PATH");
    ASSERT_TRUE(host_resolve_and_activate_toolchain());  // a second activation adds nothing
    EXPECT_EQ(std::string(std::getenv("PATH")), once);
    EXPECT_EQ(std::string(std::getenv("CMAKE_PREFIX_PATH")), (dir_ / "pack").string());

    // In a python folder "python" comes before "python3", and both before bin/.
    const fs::path py = dir_ / "py";
    // The candidates are added from the least to the most preferred, so each new file has to take
    // over from the one found before.
    tct_write(py / "bin/python3", k_ok_tool, true);
    std::string found;
    ASSERT_TRUE(python_exe_under_py_root(py.string(), &found));
    EXPECT_EQ(found, (py / "bin/python3").string());
    tct_write(py / "python3", k_ok_tool, true);
    ASSERT_TRUE(python_exe_under_py_root(py.string(), &found));
    EXPECT_EQ(found, (py / "python3").string());
    tct_write(py / "python", k_ok_tool, true);
    ASSERT_TRUE(python_exe_under_py_root(py.string(), &found));
    EXPECT_EQ(found, (py / "python").string());

    ::unsetenv("CORVATH_TOOLCHAIN_DIR");
    ::unsetenv("CORVATH_PYTHON");
    ::setenv("PATH", (dir_ / "store").c_str(), 1);
    // Three traces of the pack have to go before PATH can win: both variables and the remembered
    // bin folder.
    g_toolchain_bin.clear();
    ASSERT_TRUE(find_python());
    EXPECT_EQ(g_python, (dir_ / "store/python3").string());
    empty_path();
    EXPECT_FALSE(find_python());
}

// ---- A loopback HTTP server: one canned answer per path ----
class LoopbackHttp {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. The socket already listens before the thread starts, so a client may connect as
    // soon as the constructor returns; its connection waits in the queue.
    explicit LoopbackHttp(std::vector<std::pair<std::string, std::string>> routes) : routes_(std::move(routes)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        // The flag is set before the socket is shut down, which on Linux wakes a thread blocked in
        // accept. The join comes last, while the members that serve() uses still exist.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    // Serves one connection after another on its own thread until accept fails. Each connection
    // counts as one request, also when its path is unknown.
    void serve() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[2048];
            // The blank line ends the headers, and nothing after it is needed because only the
            // path matters. A request may arrive in several pieces, so they are collected first.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            ++requests_;
            const size_t sp = request.find(' ');
            // Takes the text between the first two spaces. In "GET /pack.zip HTTP/1.1" they are at
            // 3 and 13, so nine characters from position 4 are kept: "/pack.zip".
            const std::string path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            // The answer for an unlisted path. Closing after each answer means that every request
            // makes a new connection, which keeps the count honest.
            std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            for (const auto& [p, body] : routes_)
                if (p == path)
                    answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        }
    }
    // Filled before the thread starts and only read afterwards, so it needs no lock. The flag and
    // the counter below are touched from both threads and are atomic for that reason.
    std::vector<std::pair<std::string, std::string>> routes_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Two lower-case digits for each byte, with a leading zero where needed (10 becomes "0a"), so 32
// bytes always give the 64 characters a download address asks for.
std::string sha256_hex(const zt::Bytes& bytes) {
    u8 digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (u8 b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

TEST_F(Toolchain, DownloadsOnlyAPackMatchingItsDigest) {
    const zt::Bytes zip = pack_zip("", "1.0.15");
    // The zip is copied by its iterators, so zero bytes inside it survive and the string knows the
    // full length for Content-Length.
    LoopbackHttp server({{"/pack.zip", std::string(zip.begin(), zip.end())},
                         {"/latest.json", "{\"tag_name\": \"v1.0.16\", \"name\": \"x\"}"}});
    // Only curl on PATH: no Debian toolchain to fall back on.
    const std::string curl = psx_find_program("curl");
    ASSERT_FALSE(curl.empty());
    fs::create_directories(dir_ / "curlbin");
    fs::create_symlink(curl, dir_ / "curlbin/curl");
    ::setenv("PATH", (dir_ / "curlbin").c_str(), 1);

    char message[512] = "";
    ::setenv("CORVATH_TOOLCHAIN_DOWNLOAD_URL", (server.url("/pack.zip") + "#sha256=" + std::string(64, '0')).c_str(), 1);
    EXPECT_EQ(host_ensure_toolchain_with_progress(1, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "The downloaded toolchain does not match its SHA-256; nothing was installed.");
    // The mismatch is noticed before anything is unpacked: not even the cache folder has been
    // made. The request count shows that the file really was fetched and then turned down.
    EXPECT_FALSE(fs::exists(cache()));
    EXPECT_GE(server.requests(), 1);

    ::setenv("CORVATH_TOOLCHAIN_DOWNLOAD_URL", (server.url("/gone.zip") + "#sha256=" + sha256_hex(zip)).c_str(), 1);
    // The digest is the right one here, so only the 404 can make this fail. Exit code 22 is what
    // curl gives for an HTTP error when told to fail on one.
    EXPECT_EQ(host_ensure_toolchain_with_progress(1, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "Toolchain download failed (curl exit 22). Check network / curl.");

    std::vector<std::string> steps;
    // A lambda without captures turns into a plain function pointer, so the list travels through
    // the user argument. A null text is stored as an empty step.
    auto progress = [](void* user, float, const char* text) {
        static_cast<std::vector<std::string>*>(user)->push_back(text ? text : "");
    };
    ::setenv("CORVATH_TOOLCHAIN_DOWNLOAD_URL", (server.url("/pack.zip") + "#sha256=" + sha256_hex(zip)).c_str(), 1);
    ASSERT_EQ(host_ensure_toolchain_with_progress(1, nullptr, message, sizeof message, progress, &steps), 1) << message;
    EXPECT_TRUE(fs::is_regular_file(cache() / "1.0.15/bin/cmake"));
    ASSERT_GE(steps.size(), 4u);
    // Older installs are cleaned up only at the very end, after the new pack is in place. The
    // escaped bytes are an ellipsis in UTF-8.
    EXPECT_EQ(steps.back(), "Removing older toolchain installs\xE2\x80\xA6");

    // The update check: skipped without touching the network, else against the release answer.
    char local[64], remote[64];
    // Comparing the counter before and after is how the test proves that a skipped check made no
    // request.
    const int before = server.requests();
    ::setenv("CORVATH_TOOLCHAIN_RELEASE_URL", server.url("/latest.json").c_str(), 1);
    ::setenv("CORVATH_TOOLCHAIN_SKIP_UPDATE", "1", 1);
    EXPECT_EQ(host_toolchain_update_available(local, sizeof local, remote, sizeof remote), 0);
    EXPECT_EQ(server.requests(), before);
    ::setenv("CORVATH_TOOLCHAIN_SKIP_UPDATE", "0", 1);
    // The value "0" does not count as a wish to skip. The installed 1.0.15 is below v1.0.16, so an
    // update is reported, and the remote version keeps its "v" as the server sent it.
    EXPECT_EQ(host_toolchain_update_available(local, sizeof local, remote, sizeof remote), 1);
    EXPECT_STREQ(local, "1.0.15");
    EXPECT_STREQ(remote, "v1.0.16");
    // No release address: nothing is asked, no update is reported.
    ::unsetenv("CORVATH_TOOLCHAIN_RELEASE_URL");
    const int quiet = server.requests();
    EXPECT_EQ(host_toolchain_update_available(local, sizeof local, remote, sizeof remote), 0);
    // The buffer still held "v1.0.16" from the call before, so this shows it is emptied when there
    // is nothing to report.
    EXPECT_STREQ(remote, "");
    EXPECT_EQ(server.requests(), quiet);
}

// ---- The deferred rebuild ----

class DeferredRebuild : public Toolchain {
protected:
    fs::path root_;
    void SetUp() override {
        // The base must run first: it makes dir_ and sets the globals that are replaced below with
        // the values for this project.
        Toolchain::SetUp();
        // A quote, spaces and a percent sign in the project folder, so a value that is badly
        // quoted or used as a format string breaks the tests.
        root_ = dir_ / "it's 100% mine";
        fs::create_directories(root_ / "build");
        g_project_root = root_.string();
        g_build_dir = (root_ / "build").string();
        g_exe_basename = "halcyne";
        g_exe_path = (root_ / "build/halcyne").string();
        g_cmake_target = "halcyne";
        g_display = "Ostrevan";
        g_game_toml = (root_ / "generated/game/game.toml").string();
        g_cli_path = (root_ / "scripts/halcyne_cli.py").string();
        g_ready = 1;
        // The generator's stand-in logs its arguments; the rebuilt program logs how it started.
        tct_write(root_ / "py", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(pwd)/calls.txt\"\necho >> \"$(pwd)/calls.txt\"\nexit 0\n",
              true);
        g_python = (root_ / "py").string();
        tct_write(root_ / "build/halcyne", "#!/bin/sh\necho \"$0 $*\" > \"$(pwd)/started.txt\"\n", true);
        tct_write(root_ / "generated/SLUS_900.01_dispatch.c", "");
    }
    // Writes the script and runs it to its end in this project. The parent id 999999999 is above
    // any process id Linux hands out, so the script's wait for its parent ends at once. What it
    // printed is kept in output_ for the checks and failure messages.
    int run_script(bool pgo, const std::string& disc) {
        const std::string text = deferred_rebuild_script(pgo, disc, 999999999);
        tct_write(root_ / "build/script.sh", text);
        const PsxChildResult r = psx_run_capture({"/bin/sh", (root_ / "build/script.sh").string()}, 1 << 16, 20000);
        output_ = r.out;
        return r.exit_code;
    }
    std::string output_;
};

TEST_F(DeferredRebuild, ScriptQuotesEveryValueAndStartsTheRebuiltProgram) {
    const std::string text = deferred_rebuild_script(false, "", 4242);
    const std::string r = root_.string();
    // Quotes the way a POSIX shell needs it: close the string, add an escaped quote, open it
    // again. "it's" becomes it'\''s between the outer quotes.
    const std::string q = [&] {
        std::string s;
        for (char c : r) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return s;
    }();
    const std::string golden_head = "#!/bin/sh\n# Ostrevan - rebuilding\nunset TC_BIN GEN_MARKER DISC\nPARENT_PID='4242'\nPYTHON='" + q +
                                    "/py'\nCLI='" + q + "/scripts/halcyne_cli.py'\nROOT='" + q + "'\nCONFIG='" + q +
                                    "/generated/game/game.toml'\nBUILD_DIR='" + q + "/build'\nTARGET='halcyne'\n"
                                    "EXE_BASE='halcyne'\nEXE='" + q + "/build/halcyne'\nDISPLAY='Ostrevan'\nGEN_MARKER='" +
                                    q + "/generated/SLUS_900.01_dispatch.c'\necho \"Waiting for $DISPLAY to exit...\"\n";
    // Only the head with the assignments is compared word for word; the rest of the script is
    // tested by running it.
    EXPECT_EQ(text.substr(0, golden_head.size()), golden_head);
    // The "unset" line also names TC_BIN and DISC, so the search includes the equals sign and
    // quote. Unsetting them first keeps values inherited from the environment from being taken for
    // the script's own.
    EXPECT_EQ(text.find("TC_BIN='"), std::string::npos);  // no active pack: no bin folder line
    EXPECT_EQ(text.find("DISC='"), std::string::npos);

    ASSERT_EQ(run_script(false, ""), 0) << output_;
    EXPECT_EQ(tct_slurp(root_ / "calls.txt"),
              (root_ / "scripts/halcyne_cli.py").string() + "|ensure-toolchain|--project-root|" + r + "|\n" +
                  (root_ / "scripts/halcyne_cli.py").string() + "|rebuild|--project-root|" + r + "|--config|" +
                  (root_ / "generated/game/game.toml").string() + "|--build-dir|" + r + "/build|--target|halcyne|" +
                  "--exe-basename|halcyne|--no-pgo|--prune-after|build-intermediates|\n");
    EXPECT_EQ(tct_slurp(root_ / "started.txt"), r + "/build/halcyne --launcher\n");

    // A build that publishes another name starts that program.
    fs::remove(root_ / "started.txt");
    // This file in the build folder holds the name of the program to start, here in place of the
    // usual "halcyne", which is still present and must not be chosen.
    tct_write(root_ / "build/halcyne_exe_name-halcyne.txt", "halcyne-next\n");
    tct_write(root_ / "build/halcyne-next", "#!/bin/sh\necho \"next $*\" > \"$(pwd)/started.txt\"\n", true);
    ASSERT_EQ(run_script(false, ""), 0) << output_;
    EXPECT_EQ(tct_slurp(root_ / "started.txt"), "next --launcher\n");

    // The generated code still missing after the build: no start, no setup loop.
    fs::remove(root_ / "started.txt");
    fs::remove(root_ / "generated/SLUS_900.01_dispatch.c");
    EXPECT_EQ(run_script(false, ""), 1);
    EXPECT_NE(output_.find("Build finished but the generated game code is missing:"), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(root_ / "started.txt"));
}

TEST_F(DeferredRebuild, PgoJobsNeedADiscAndTheToolchainLineFollowsThePack) {
    char out[1100] = "", message[512] = "";
    EXPECT_EQ(host_pgo_optimize((dir_ / "missing.cue").c_str(), out, sizeof out, message, sizeof message, nullptr,
                                nullptr),
              0);
    // The generated sources are missing in this folder, so that check speaks first.
    EXPECT_STREQ(message, "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
    // Without a target the check for generated sources no longer applies, so the next one, for the
    // disc image, gets to answer.
    g_cmake_target.clear();
    EXPECT_EQ(host_pgo_optimize((dir_ / "missing.cue").c_str(), out, sizeof out, message, sizeof message, nullptr,
                                nullptr),
              0);
    EXPECT_STREQ(message, "Select a playable disc image before optimizing FMV.");
    // Neither refusal may leave a script behind, since a later relaunch could start it.
    EXPECT_FALSE(fs::exists(root_ / "build/recomp_deferred_rebuild.sh"));
    g_cmake_target = "halcyne";

    make_pack(dir_ / "pack", "1.0.15");
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "pack").c_str(), 1);
    ASSERT_TRUE(host_resolve_and_activate_toolchain());
    // With the flag set and a disc given, the script gains the DISC line and the PGO arguments.
    // The disc's quote needs the same treatment as the folder's: a'b becomes 'a'\''b'.
    const std::string text = deferred_rebuild_script(true, "/discs/a'b.cue", 1);
    EXPECT_NE(text.find("DISC='/discs/a'\\''b.cue'\n"), std::string::npos);
    EXPECT_NE(text.find("TC_BIN='" + (dir_ / "pack/bin").string() + "'\n"), std::string::npos);
    EXPECT_NE(text.find("--disc \"$DISC\" --force-pgo --pgo-video"), std::string::npos);

    // The rebuild job writes the script and hands its path back.
    g_python = (root_ / "py").string();
    ::setenv("CORVATH_PYTHON", g_python.c_str(), 1);
    // No disc is passed, so the script is written with --no-pgo. The job itself builds nothing;
    // the work waits until this process has ended.
    EXPECT_EQ(host_rebuild_game("", out, sizeof out, message, sizeof message, nullptr, nullptr), 1) << message;
    EXPECT_EQ(std::string(out), (root_ / "build/recomp_deferred_rebuild.sh").string());
    // Marks the path handed back as a script to run and not as a program to start directly.
    EXPECT_EQ(g_relaunch_is_helper, 1);
    EXPECT_NE(tct_slurp(out).find("--no-pgo --prune-after build-intermediates"), std::string::npos);
}

TEST_F(DeferredRebuild, RelaunchStartsTheScriptDetachedAndEnds) {
    // The script stands in for the real one: it records its session and what it was given.
    tct_write(root_ / "build/recomp_deferred_rebuild.sh",
          "#!/bin/sh\necho \"helper in $(pwd)\"\ncut -d' ' -f6 /proc/$$/stat > \"$(pwd)/sid.txt\"\n"
          "echo $$ > \"$(pwd)/pid.txt\"\n");
    g_helper_path = (root_ / "build/recomp_deferred_rebuild.sh").string();
    // Two files with an earlier BIOS choice. The relaunch below is made with an explicit but empty
    // choice, which must remove both instead of leaving the old path in force.
    tct_write(root_ / "bios.cfg", "/old/bios.bin\n");
    tct_write(root_ / "build/bios.cfg", "/old/bios.bin\n");
    host_set_pending_relaunch_for_tests(g_helper_path.c_str());
    // The statement runs in a child process, so its folder change, its globals and its exit do not
    // reach this one. Only files on disk carry over, and the last argument is matched against what
    // the child wrote to stderr.
    EXPECT_EXIT(
        {
            if (::chdir(dir_.c_str()) != 0) std::abort();  // the choice files of the working folder go here
            g_relaunch_is_helper = 1;
            g_wizard_bios.clear();
            g_wizard_bios_explicit = 1;
            halcyne_codegen_host_relaunch_or_exit((dir_ / "disc.cue").c_str());
        },
        ::testing::ExitedWithCode(0), "starting deferred rebuild helper");
    // The script writes pid.txt last, so once that line is complete, sid.txt and the log line are
    // complete too.
    ASSERT_TRUE(tct_wait_for([&] { return tct_line_written(root_ / "pid.txt"); }));
    // A session of its own (its leader was the middle child, which left at once).
    EXPECT_NE(tct_slurp(root_ / "sid.txt"), std::to_string(::getsid(0)) + "\n");
    // An empty file would also differ from this process's session, so the check above proves
    // something only together with this one.
    EXPECT_NE(tct_slurp(root_ / "sid.txt"), "");
    EXPECT_NE(tct_slurp(root_ / "build/recomp_deferred_rebuild.log").find("helper in " + root_.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "bios.cfg"));
    EXPECT_FALSE(fs::exists(root_ / "build/bios.cfg"));
    // The disc handed to the relaunch is stored in the project folder, so the program started
    // later can find it.
    EXPECT_EQ(tct_slurp(root_ / "disc.cfg"), (dir_ / "disc.cue").string() + "\n");

    // The whole road: the rebuild job writes the script, the relaunch starts it and this process
    // ends; the script waits for it, rebuilds and starts the program with "--launcher".
    make_pack(dir_ / "pack", "1.0.15");
    ::setenv("CORVATH_TOOLCHAIN_DIR", (dir_ / "pack").c_str(), 1);
    ::setenv("CORVATH_PYTHON", g_python.c_str(), 1);
    // A leftover file would satisfy the wait below at once. Removing a file that is not there is
    // no error.
    fs::remove(root_ / "started.txt");
    EXPECT_EXIT(
        {
            if (::chdir(dir_.c_str()) != 0) std::abort();
            char out[1100];
            char message[512];
            if (!host_rebuild_game("", out, sizeof out, message, sizeof message, nullptr, nullptr)) std::abort();
            host_set_pending_relaunch_for_tests(out);
            halcyne_codegen_host_relaunch_or_exit("");
        },
        ::testing::ExitedWithCode(0), "starting deferred rebuild helper");
    // The script waits for this process's end, rebuilds, then the program writes its line.
    EXPECT_TRUE(tct_wait_for([&] { return tct_line_written(root_ / "started.txt"); }))
        << tct_slurp(root_ / "build/recomp_deferred_rebuild.log");
    EXPECT_EQ(tct_slurp(root_ / "started.txt"), root_.string() + "/build/halcyne --launcher\n")
        << tct_slurp(root_ / "build/recomp_deferred_rebuild.log");
    // The program was there from the start, so its start alone would not show that a rebuild step
    // came first. The log of calls does.
    EXPECT_NE(tct_slurp(root_ / "calls.txt").find("|rebuild|"), std::string::npos);

    host_set_pending_relaunch_for_tests("");
    // An empty path must end with an error code and a message rather than start anything.
    EXPECT_EXIT(halcyne_codegen_host_relaunch_or_exit(""), ::testing::ExitedWithCode(1),
                "relaunch requested but no path");
    // The pending path is process-wide, so it is cleared again before other tests run.
    host_set_pending_relaunch_for_tests(nullptr);
}

}  // namespace
