/*
 * Exercises catalogue loading, disc identification, start-up and hand-off to a sibling executable
 * against a small package tree built on disk. The fixture makes two executables, two disc images
 * and a catalogue that ties each image's id, digest and size to one executable. The sibling is a
 * shell script that records its arguments in a file, which is how a test sees that a process was
 * really started. The tested module keeps its state between calls, so a test loads a catalogue,
 * acts on it and reads the state back, and teardown resets it for the next test.
 */
#include "runtime/session/regional.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <toml.hpp>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/host_paths.h"
#include "runtime/session/regional_internal.h"
#include "runtime/session/test/media_test_util.h"
#include "runtime/session/test/session_test_util.h"

namespace fs = std::filesystem;
namespace regional = HalcyneV4::regional;
using halcyne_test::TestDisc;

namespace {

// Path reported as the running executable. The query holds plain function pointers, which cannot
// capture a fixture member, so the value travels through this global; it must be set before
// k_query is used.
std::string g_self_exe;
std::string self_exe() { return g_self_exe; }
const PsxExeDirQuery k_query = {self_exe, nullptr};

// The strings are pasted in without escaping, so an id or back end holding a quote or a backslash
// would break the TOML. The size is written as a bare integer, which lets a test write 0 or a
// negative number.
std::string profile_entry(const std::string& id, const std::string& sha, long long size, const std::string& backend) {
    return "[[profile]]\nid = \"" + id + "\"\nsha256 = \"" + sha + "\"\nsize = " + std::to_string(size) +
           "\nbackend = \"" + backend + "\"\n";
}

// Arguments the fake back end received, one per line, once it has written them.
std::vector<std::string> wait_for_args(const fs::path& file) {
    // The sibling runs as a process of its own and may still be writing when start returns. The
    // wait is at most 2000 x 10 ms = 20 s; after that the list comes back empty, so the comparison
    // fails instead of the test hanging.
    for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Package layout: pkg holds the catalogue and the selection record, pkg/us/halcyne is the running
// executable and pkg/eu/halcyne-eu the sibling. The disc images lie outside the package, under
// root/discs.
class Regional : public ::testing::Test {
protected:
    void SetUp() override {
        root = halcyne_test::fresh_dir("regional");
        pkg = root / "pkg";
        self = pkg / "us" / "halcyne";
        sibling = pkg / "eu" / "halcyne-eu";
        // The running executable is only looked up by path and never started, so plain text will
        // do; the sibling below must be a real script.
        halcyne_test::write_text(self, "not run");
        args_file = root / "sibling.args";
        // The arguments go to a .tmp file that is then renamed, so once the final name exists the
        // list is complete and wait_for_args cannot read half of it. An argument holding a line
        // break would show up as two lines.
        halcyne_test::write_text(sibling, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                              args_file.string() + ".tmp'\n/bin/mv '" + args_file.string() +
                                              ".tmp' '" + args_file.string() + "'\n");
        ::chmod(sibling.c_str(), 0755);
        g_self_exe = self.string();

        us = write_bin(TestDisc(), "us");
        TestDisc eu_disc;
        // The boot file name carries the serial: SLES_123.45 is matched by the catalogue id
        // SLES-12345 below. The default disc in the same way matches SLUS-90000.
        eu_disc.boot_file = "SLES_123.45";
        eu = write_bin(eu_disc, "eu");
        us_sha = halcyne_test::file_sha256(us);
        eu_sha = halcyne_test::file_sha256(eu);
        // The order matters: tests take profiles()[0] as the running executable's own entry and
        // profiles()[1] as the sibling's.
        write_catalogue(profile_entry("SLUS-90000", us_sha, size_of(us), "us/halcyne") +
                        profile_entry("SLES-12345", eu_sha, size_of(eu), "eu/halcyne-eu"));
    }
    // Without this, a loaded catalogue or a pending hand-off would reach the next test;
    // PickedAndHandoff starts by expecting neither.
    void TearDown() override { regional::reset_state(); }

    // A single-file image (the cue sheet the writer made is removed).
    fs::path write_bin(const TestDisc& d, const std::string& stem) {
        const fs::path cue = d.write(root / "discs" / (stem + ".cue")).cue;
        fs::remove(cue);
        return root / "discs" / (stem + ".bin");
    }
    static long long size_of(const fs::path& p) { return static_cast<long long>(fs::file_size(p)); }
    void write_catalogue(const std::string& text) { halcyne_test::write_text(pkg / "regional-launch.toml", text); }
    fs::path selection() const { return pkg / "europe-selection.toml"; }
    // Throws when the record is missing or its disc is not a string, so a test that expects a
    // record fails here without a separate existence check.
    std::string selected_disc_record() const {
        return toml::find<std::string>(toml::parse(selection().string()), "disc");
    }

    struct Run {
        // -1 means the caller carries on and boots in this process; 0 and above is the exit code
        // with which the process should end.
        int rc;
        std::string out, err;
    };
    // Both captures are ended on every call, because googletest allows only one capture per stream
    // at a time and the next start would abort.
    Run start(std::vector<std::string> args) {
        halcyne_test::Args a(std::move(args));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = regional::startup(a.argc(), a.argv(), k_query);
        std::string out = testing::internal::GetCapturedStdout();
        return {rc, out, testing::internal::GetCapturedStderr()};
    }

    fs::path root, pkg, self, sibling, args_file, us, eu;
    std::string us_sha, eu_sha;
};

}  // namespace

TEST_F(Regional, CatalogueValidation) {
    // A valid entry for the running executable. Most cases put it first, so the refusal can only
    // come from the second entry; the last two leave it out to reach the check that the executable
    // is declared at all.
    const std::string own = profile_entry("SLUS-90000", us_sha, size_of(us), "us/halcyne");
    // One short of the 64 hex digits of a SHA-256 digest.
    const std::string sha63 = std::string(63, 'a');
    // Back ends are compared after normalising: eu/../us/./halcyne becomes us/halcyne, which the
    // first entry already holds, so it counts as a duplicate though the two strings differ.
    const struct Case {
        const char* label;
        std::string text;
        const char* message;  // null: loads
    } cases[] = {
        {"absolute backend", own + profile_entry("B", eu_sha, 1, "/opt/halcyne-eu"), "Profile backend must be relative"},
        {"empty backend", own + profile_entry("B", eu_sha, 1, ""), "Profile backend must be relative"},
        {"parent step out of the package", own + profile_entry("B", eu_sha, 1, "../elsewhere/halcyne-eu"),
         "Profile backend escapes package"},
        {"63-character digest", own + profile_entry("B", sha63, 1, "eu/halcyne-eu"), "Invalid regional identity"},
        {"empty id", own + profile_entry("", eu_sha, 1, "eu/halcyne-eu"), "Invalid regional identity"},
        {"size 0", own + profile_entry("B", eu_sha, 0, "eu/halcyne-eu"), "Invalid regional identity"},
        {"negative size", own + profile_entry("B", eu_sha, -5, "eu/halcyne-eu"), nullptr},
        {"same id twice", own + profile_entry("SLUS-90000", eu_sha, 1, "eu/halcyne-eu"), "Duplicate regional profile"},
        {"same back end twice", own + profile_entry("B", eu_sha, 1, "eu/../us/./halcyne"), "Duplicate regional profile"},
        {"only other executables", profile_entry("B", eu_sha, 1, "eu/halcyne-eu"),
         "Executable not declared in regional catalog"},
        {"empty profile array", "profile = []\n", "Executable not declared in regional catalog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_catalogue(c.text);
        if (c.message) {
            try {
                regional::load("halcyne", k_query);
                ADD_FAILURE() << "loaded";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            // A refused catalogue leaves nothing behind, neither its own valid first entry nor the
            // two profiles of an earlier case that loaded.
            EXPECT_TRUE(regional::profiles().empty());
        } else {
            EXPECT_NO_THROW(regional::load("halcyne", k_query));
            EXPECT_EQ(regional::profiles().size(), 2u);
        }
    }
    // The TOML reader's own errors pass through.
    for (const char* text : {"profile = [", "disc_selection_locked = true\n", "[[profile]]\nid = 1\n"}) {
        // The three texts fail at different points: broken syntax, no profile key at all, and an
        // id of the wrong type. An empty profile array is another matter and gets the launcher's
        // own message above.
        write_catalogue(text);
        EXPECT_THROW(regional::load("halcyne", k_query), std::exception) << text;
    }
}

TEST_F(Regional, LoadedStateAndCatalogueSearch) {
    // The top-level key has to come before the first [[profile]] header, since TOML would
    // otherwise make it a member of that table.
    write_catalogue("disc_selection_locked = true\n" +
                    profile_entry("SLUS-90000", us_sha, size_of(us), "us/./halcyne") +
                    profile_entry("SLES-12345", eu_sha, size_of(eu), "eu/halcyne-eu"));
    // This argv0 names no real file, so the paths checked below can only have come from the query.
    regional::load("ignored/argv0", k_query);
    EXPECT_EQ(regional::self(), self);
    EXPECT_EQ(regional::root(), pkg);
    EXPECT_TRUE(regional::disc_selection_locked());
    ASSERT_EQ(regional::profiles().size(), 2u);
    // The entry is written as us/./halcyne, so equality with self shows that the back end is
    // stored as a normalised path under the package root.
    EXPECT_EQ(regional::profiles()[0].backend, self);
    EXPECT_EQ(regional::profiles()[1].backend, sibling);
    EXPECT_EQ(regional::profiles()[1].size, size_of(eu));

    // Searched in the executable's folder and up to three above it.
    for (int depth = 0; depth <= 5; ++depth) {
        SCOPED_TRACE(depth);
        fs::path dir = root / ("depth" + std::to_string(depth));
        fs::path exe_dir = dir;
        // Depth 3 gives dir/d0/d1/d2/game, whose folder is three below the catalogue, the furthest
        // that is still found. At depth 4 the search ends at dir/d0, one short of it.
        for (int i = 0; i < depth; ++i) exe_dir /= "d" + std::to_string(i);
        const fs::path exe = exe_dir / "game";
        halcyne_test::write_text(exe, "x");
        // The entry must name this very executable, or a catalogue that was found would be refused
        // as not declaring it.
        const fs::path backend = exe.lexically_relative(dir);
        halcyne_test::write_text(dir / "regional-launch.toml", profile_entry("ID", us_sha, 1, backend.string()));
        g_self_exe = exe.string();
        regional::load("x", k_query);
        // Finding no catalogue is not an error: load returns normally with no profiles and an
        // empty root, and the values from the previous, shallower pass are gone.
        EXPECT_EQ(regional::profiles().size(), depth <= 3 ? 1u : 0u);
        EXPECT_EQ(regional::root(), depth <= 3 ? dir : fs::path());
    }
}

TEST_F(Regional, IdentifyByIdSizeAndDigest) {
    regional::load("halcyne", k_query);
    // The second argument says whether the profile's back end must be present on disk.
    const regional::Profile* p = regional::identify(us, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "SLUS-90000");
    ASSERT_NE(regional::identify(eu, true), nullptr);
    EXPECT_EQ(regional::identify(eu, true)->id, "SLES-12345");
    // An image that does not exist gives null rather than an exception.
    EXPECT_EQ(regional::identify(root / "discs" / "none.bin", true), nullptr);

    // Same serial and size, another digest: not identified; nor is the digest in upper case.
    std::string upper = us_sha;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    write_catalogue(profile_entry("SLUS-90000", std::string(64, '0'), size_of(us), "us/halcyne") +
                    profile_entry("SLUS-90001", upper, size_of(us), "eu/halcyne-eu"));
    regional::load("halcyne", k_query);
    EXPECT_EQ(regional::identify(us, true), nullptr);
    // Now the id and size both match and only the letter case of the digest differs, so case alone
    // must account for the null result.
    write_catalogue(profile_entry("SLUS-90000", upper, size_of(us), "us/halcyne"));
    regional::load("halcyne", k_query);
    // Shows that load accepted the upper-case digest, so the null below comes from identify and
    // not from an empty catalogue.
    ASSERT_EQ(regional::profiles().size(), 1u);
    EXPECT_EQ(regional::identify(us, true), nullptr);

    // A missing back end counts only when one is required.
    write_catalogue(profile_entry("SLUS-90000", us_sha, size_of(us), "us/halcyne") +
                    profile_entry("SLES-12345", eu_sha, size_of(eu), "eu/gone"));
    regional::load("halcyne", k_query);
    EXPECT_EQ(regional::identify(eu, true), nullptr);
    EXPECT_NE(regional::identify(eu, false), nullptr);
}

TEST_F(Regional, ProbesReportWithoutBooting) {
    Run r = start({"--regional-probe"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out + r.err, "") << "no disc: nothing printed";

    r = start({"--regional-probe", "--disc", us.string()});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "regional profile=SLUS-90000 backend=halcyne\n");
    EXPECT_FALSE(fs::exists(selection())) << "a probe remembers nothing";

    // The detour through \"..\" must not reach the record: the path is stored normalised, as
    // eu.string().
    const fs::path roundabout = root / "discs" / ".." / "discs" / "eu.bin";
    r = start({"--regional-select-only", "--disc", roundabout.string()});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "regional profile=SLES-12345 backend=halcyne-eu\n");
    EXPECT_EQ(selected_disc_record(), eu.string());
    EXPECT_EQ(toml::find<std::string>(toml::parse(selection().string()), "profile"), "SLES-12345");
    EXPECT_FALSE(fs::exists(args_file)) << "nothing was started";

    // This flag reports which profile the process was entered for. The route probe in the sibling
    // test passes it on to the back end it starts.
    r = start({"--regional-exec-probe", "--disc", us.string()});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "regional entered=SLUS-90000\n");

    // The select-only run above left a selection record, yet a disc named on the command line is
    // not swapped for the remembered one when it fails to match.
    r = start({"--regional-probe", "--disc", (root / "discs" / "none.bin").string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "Unsupported European disc or missing backend\n");
}

TEST_F(Regional, OwnDiscContinuesHere) {
    // Without a catalogue even a probe flag has no effect here: the result is -1, not a probe's 0
    // or 1.
    fs::remove(pkg / "regional-launch.toml");
    EXPECT_EQ(start({"--regional-probe", "--disc", us.string()}).rc, -1) << "no catalogue: always go on";

    write_catalogue(profile_entry("SLUS-90000", us_sha, size_of(us), "us/halcyne") +
                    profile_entry("SLES-12345", eu_sha, size_of(eu), "eu/halcyne-eu"));
    // --disc and its value are taken out and kept as the selected disc; what is left, here
    // --fullscreen, becomes the launch flags.
    Run r = start({"--disc", us.string(), "--fullscreen"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(regional::selected_disc(), us.string());
    EXPECT_EQ(selected_disc_record(), us.string());
    EXPECT_EQ(regional::launch_flags(), std::vector<std::string>{"--fullscreen"});

    // The remembered disc is used when the command line names none.
    r = start({});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(regional::selected_disc(), us.string());

    // A remembered disc that no longer matches is ignored; a given one ends the run.
    halcyne_test::write_text(selection(), "profile = \"X\"\ndisc = \"" + (root / "none.bin").string() + "\"\n");
    r = start({});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "Unsupported European disc or missing backend\n");
    // The disc selected by the earlier runs is cleared as well, so the caller does not boot a disc
    // that this run did not accept.
    EXPECT_EQ(regional::selected_disc(), "");
    EXPECT_EQ(start({"--disc", (root / "none.bin").string()}).rc, 1);

    // Valid TOML with the wrong type for disc. It gets a message of its own, and the run goes on
    // as it does without a record.
    halcyne_test::write_text(selection(), "disc = 5\n");
    r = start({});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "Ignoring unreadable European selection record\n");

    // A catalogue that exists but cannot be read ends the run with 1, unlike a missing one, which
    // lets it go on.
    write_catalogue("profile = [");
    r = start({"--disc", us.string()});
    EXPECT_EQ(r.rc, 1);
    // rfind with position 0 tests for a prefix. The rest is the TOML reader's wording, which the
    // test does not pin down.
    EXPECT_EQ(r.err.rfind("regional launcher: ", 0), 0u) << r.err;
}

TEST_F(Regional, SiblingDiscStartsTheSiblingWithItsArguments) {
    const fs::path roundabout = root / "discs" / "." / "eu.bin";
    // --game and its value are dropped, and the disc moves to the front with its path normalised.
    // The rest keeps its order and its bytes, including the trailing backslash and the quotes.
    // --regional-probe-not merely begins like a known flag, and the last --disc has no value, so
    // both pass through as ordinary arguments.
    Run r = start({"--game", "game.toml", "--disc", roundabout.string(), "--fullscreen", "C:\\games\\", "say \"hi\"",
                   "--regional-probe-not", "--disc"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(wait_for_args(args_file), (std::vector<std::string>{"--disc", eu.string(), "--fullscreen", "C:\\games\\",
                                                                   "say \"hi\"", "--regional-probe-not", "--disc"}));
    EXPECT_EQ(selected_disc_record(), eu.string());
    // The sibling plays this disc, so none is selected in this process.
    EXPECT_EQ(regional::selected_disc(), "");

    // The launcher's route: picked leaves the hand-off pending, handoff starts it.
    fs::remove(args_file);
    r = start({"--regional-ui-route-probe", "--disc", eu.string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The route probe's own flag is not forwarded; --regional-exec-probe takes its place, so the
    // started back end would report its profile instead of booting.
    EXPECT_EQ(wait_for_args(args_file), (std::vector<std::string>{"--disc", eu.string(), "--regional-exec-probe"}));
    // The pending profile is still readable after a hand-off that worked.
    ASSERT_NE(regional::pending(), nullptr);
    EXPECT_EQ(regional::pending()->id, "SLES-12345");

    // A back end that cannot be started.
    fs::remove(args_file);
    ::chmod(sibling.c_str(), 0644);
    // The earlier runs left a record, which has to go first or the check below could not tell an
    // old record from a new one.
    fs::remove(selection());
    EXPECT_EQ(start({"--disc", eu.string()}).rc, 1);
    EXPECT_FALSE(fs::exists(selection())) << "a failed start remembers nothing";
}

// picked returns 0 when this process can go on, 1 when a sibling's disc now waits for handoff, and
// -1 when the disc cannot be used. handoff returns 0 once the sibling is started and 1 when it is
// not.
TEST_F(Regional, PickedAndHandoff) {
    EXPECT_EQ(regional::handoff(), 1) << "nothing pending";
    EXPECT_EQ(regional::picked(us), 0) << "no catalogue loaded";
    regional::load("halcyne", k_query);
    EXPECT_EQ(regional::picked(root / "discs" / "none.bin"), -1);
    EXPECT_EQ(regional::picked(us), 0);
    // The process's own disc is recorded at once, as no start that could still fail comes after
    // it.
    EXPECT_EQ(selected_disc_record(), us.string());
    EXPECT_EQ(regional::pending(), nullptr);
    EXPECT_EQ(regional::picked(root / "discs" / ".." / "discs" / "eu.bin"), 1);
    ASSERT_NE(regional::pending(), nullptr);
    EXPECT_EQ(regional::pending_disc(), eu.string());
    EXPECT_EQ(selected_disc_record(), us.string()) << "a sibling's disc is remembered when it starts";
    EXPECT_EQ(regional::handoff(), 0);
    EXPECT_EQ(wait_for_args(args_file), (std::vector<std::string>{"--disc", eu.string()}));
    EXPECT_EQ(selected_disc_record(), eu.string());
}

TEST_F(Regional, FailedWriteKeepsTheOldSelection) {
    regional::load("halcyne", k_query);
    // Written before the limit is in force, so there is an old record to keep.
    regional::remember(regional::profiles()[0], us.string());
    const std::string before = halcyne_test::read_text(selection());

    // While it runs, no file may grow past 64 bytes: the selection record cannot be written, the
    // short line on standard error (captured in a file) can.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto limited = [&](auto body) {
        struct rlimit tiny = old;
        // Only the soft limit is lowered. With the hard limit left alone, an ordinary user may
        // raise the soft one back afterwards.
        tiny.rlim_cur = 64;
        // The default action of SIGXFSZ ends the process; when it is ignored, the write that goes
        // too far fails with EFBIG and the code under test sees an ordinary error.
        auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
        testing::internal::CaptureStderr();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        body();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, old_handler);
    };
    // Results are collected here and checked once the limit is back, since googletest's own
    // failure text could pass 64 bytes when the output goes to a file.
    std::string message;
    int own = 0, other = 0;
    limited([&] {
        try {
            regional::remember(regional::profiles()[1], eu.string());
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        // remember throws, whereas picked turns the same failure into -1 and one line on standard
        // error. That line is 20 + 30 + 1 = 51 bytes, which fits under the limit.
        own = regional::picked(us);
        other = regional::picked(eu);
    });
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(message, "Cannot save regional selection");
    EXPECT_EQ(own, -1);
    // An exact match: the direct remember call and the sibling's pick print nothing.
    EXPECT_EQ(err, "regional selection: Cannot save regional selection\n");
    EXPECT_EQ(other, 1) << "a sibling's disc is only left pending";
    EXPECT_EQ(halcyne_test::read_text(selection()), before);
    // A temporary from the failed writes would be a regular file here without the .toml ending.
    for (const auto& e : fs::directory_iterator(pkg))
        EXPECT_TRUE(e.is_directory() || e.path().extension() == ".toml") << "left behind: " << e.path();
}
