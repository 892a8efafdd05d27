/*
 * Checks how a patched disc image is built from a stock image and a delta, along with the pieces
 * that work rests on: command-line quoting, finding the data file behind a CUE sheet, hashing a
 * range of the stock disc and running a child process. The build tests write real files into a
 * directory of their own, encode a delta with the installed xdelta3 and run the build against the
 * process-wide mod state. Which decoder runs is steered through an environment variable, so a test
 * picks the decoder before each build and unsets the variable at its end. The last test covers the
 * child runner by itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/platform/child_process.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::state;

// Binary mode keeps line ends and raw sector bytes exactly as given. The stream is a temporary
// that closes at the end of its statement, so the bytes are on file before a caller reads them or
// starts a child process.
void derived_write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a content
// mismatch and not as an exception.
std::string derived_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Quotes are added when the argument holds a blank, a tab or a quote. Backslashes are doubled just
// where a quote follows them, including the closing one: the path ending in a single backslash
// gets two once it is quoted, while the unquoted path keeps its one. Two backslashes before a
// quote become 2 * 2 + 1 = 5.
TEST(ModDerivedDisc, QuotingForTheLoggedCommandLine) {
    struct Case {
        std::wstring in, out;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"C:\\no\\blanks\\", L"C:\\no\\blanks\\"},
        {L"a b", L"\"a b\""},
        {L"C:\\My Folder\\", L"\"C:\\My Folder\\\\\""},
        {L"say \\\\\"hi", L"\"say \\\\\\\\\\\"hi\""},  // two backslashes before a quote: five
        {L"tab\there", L"\"tab\there\""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_runtime_internal::quote_windows_argument(c.in), c.out);
}

// The keyword matches in either case and after leading blanks, and a carriage return at the line
// end is not part of the name. A line whose quote is never closed is skipped, so the search goes
// on to the next FILE line. Relative names are resolved against the sheet's directory and
// normalized.
TEST(ModDerivedDisc, TheCueSheetNamesOneDataFile) {
    const fs::path dir = halcyne_test::fresh_dir("mod_derived_cue");
    struct Case {
        std::string text;
        fs::path want;
        std::string error;
    };
    const Case cases[] = {
        {"FILE \"My Disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n", dir / "My Disc.bin", ""},
        {"  \tfile plain.bin BINARY\r\n", dir / "plain.bin", ""},
        {"FILE \"open.bin BINARY\nFILE next.bin BINARY\n", dir / "next.bin", ""},
        {"FILE ../up.bin BINARY\n", (dir / "../up.bin").lexically_normal(), ""},
        {"TRACK 01 MODE2/2352\n", {}, "disc CUE has no source file: "},
        // A multi-file sheet: the data track's file; later track files are not part of it.
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nFILE b.bin BINARY\nTRACK 02 AUDIO\n", dir / "a.bin", ""},
    };
    for (const Case& c : cases) {
        derived_write(dir / "disc.cue", c.text);
        std::string error;
        EXPECT_EQ(mod_runtime_internal::raw_image_path(dir / "disc.cue", &error), c.want) << c.text;
        // A successful lookup must leave the error empty; a failed one must name the sheet it was
        // reading.
        EXPECT_EQ(error, c.error.empty() ? "" : c.error + (dir / "disc.cue").string()) << c.text;
    }
    std::string error;
    // No image.BIN is written here, so a path that is not a CUE sheet comes back as it is, without
    // a check that the file exists. The upper-case extensions show that the choice ignores case.
    EXPECT_EQ(mod_runtime_internal::raw_image_path(dir / "image.BIN", &error), dir / "image.BIN");
    EXPECT_EQ(mod_runtime_internal::raw_image_path(dir / "absent.CUE", &error), fs::path());
    EXPECT_EQ(error, "cannot open disc CUE: " + (dir / "absent.CUE").string());
}

TEST(ModDerivedDisc, StockRangesHashUserDataWhereEachModePutsIt) {
    const fs::path dir = halcyne_test::fresh_dir("mod_derived_range");
    std::string raw(3 * 2352, '\0');
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats. A read that
    // starts a few bytes off therefore hashes differently.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 13);
    // Byte 15 of a raw sector is its mode, after 12 sync bytes and 3 address bytes. Sector 0
    // becomes Mode 2, with user data at 24, and sector 1 becomes Mode 1, with user data at 16.
    raw[0 * 2352 + 15] = 2;
    raw[1 * 2352 + 15] = 1;
    derived_write(dir / "disc.bin", raw);
    derived_write(dir / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    std::string hex, error;
    // User bytes 2040..2055: the end of sector 0 (from 24) and the start of Mode 1 sector 1 (from 16).
    ASSERT_TRUE(mod_runtime_internal::sha256_disc_range(dir / "disc.cue", ModPatchTarget::disc_user, 2040, 16, hex,
                                                        error))
        << error;
    EXPECT_EQ(hex, fingerprint_text(raw.substr(24 + 2040, 8) + raw.substr(2352 + 16, 8)));
    // A rip with its audio track in a file of its own: the data track is the first file.
    derived_write(dir / "audio.bin", std::string(2 * 2352, '\x55'));
    derived_write(dir / "multi.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                     "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    std::string multi;
    ASSERT_TRUE(mod_runtime_internal::sha256_disc_range(dir / "multi.cue", ModPatchTarget::disc_user, 2040, 16, multi,
                                                        error))
        << error;
    EXPECT_EQ(multi, hex);
    // Raw offsets count all 2352 bytes of a sector, so bytes 2350 to 6349 start in sector 0, cover
    // sector 1 and end in sector 2 with nothing left out.
    ASSERT_TRUE(mod_runtime_internal::sha256_disc_range(dir / "disc.cue", ModPatchTarget::disc_raw, 2350, 4000, hex,
                                                        error));
    EXPECT_EQ(hex, fingerprint_text(raw.substr(2350, 4000)));
    // The image is 7056 bytes long; 7054 + 3 = 7057 is one byte too many.
    EXPECT_FALSE(mod_runtime_internal::sha256_disc_range(dir / "disc.cue", ModPatchTarget::disc_raw, 3 * 2352 - 2, 3,
                                                         hex, error));
    EXPECT_EQ(error, "overlay expected range exceeds stock image");
    // The sum here is 2^64 - 6, which does not wrap, so a huge offset has to be refused by the
    // same bound as a near miss.
    EXPECT_FALSE(mod_runtime_internal::sha256_disc_range(dir / "disc.cue", ModPatchTarget::disc_raw,
                                                         ~0ull - 10, 5, hex, error));
    EXPECT_EQ(error, "overlay expected range exceeds stock image");
    // An empty range inside the image succeeds and gives the hash of no bytes.
    ASSERT_TRUE(mod_runtime_internal::sha256_disc_range(dir / "disc.cue", ModPatchTarget::disc_raw, 7, 0, hex, error));
    EXPECT_EQ(hex, fingerprint_text(""));
}

// Holds paths and expected bytes, not the files themselves, so a copy of a fixture shares its
// directory and cache with the first one.
struct DerivedFixture {
    fs::path dir, mods, delta;
    std::string target;
    ModResolution plan;
};

// A stock image, a target image and the xdelta3 delta between them, made with the real tool.
DerivedFixture derived_fixture(const std::string& tag) {
    DerivedFixture f;
    f.dir = halcyne_test::fresh_dir(tag);
    f.mods = f.dir / "mods";
    fs::create_directories(f.mods);
    // Four raw sectors. 251 does not divide 2352, so neighbouring sectors do not repeat each
    // other.
    std::string stock(4 * 2352, '\0');
    for (size_t i = 0; i < stock.size(); ++i) stock[i] = static_cast<char>(i % 251);
    f.target = stock;
    // Six bytes take the place of five, which moves everything behind them by one. With the extra
    // 2352 bytes the target is 9408 + 1 + 2352 = 11761 bytes long, so the delta has to handle a
    // replacement, a shift and growth.
    f.target.replace(3000, 5, "MODDED");
    f.target += std::string(2352, 'x');
    derived_write(f.dir / "stock.bin", stock);
    derived_write(f.dir / "stock.cue", "FILE \"stock.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    derived_write(f.dir / "target.bin", f.target);
    f.delta = f.dir / "pkg/disc.vcdiff";
    fs::create_directories(f.delta.parent_path());
    // Encodes with the stock image as the source. Nothing is captured from the child, and it has a
    // deadline of 60000.
    const PsxChildResult r = psx_run_capture({"/usr/bin/xdelta3", "-e", "-f", "-s", (f.dir / "stock.bin").string(),
                                              (f.dir / "target.bin").string(), f.delta.string()},
                                             0, 60000);
    EXPECT_TRUE(r.started && r.exit_code == 0) << "xdelta3 (scripts/deps.sh installs it)";

    std::string error;
    // Keeps start-up messages out of the test output. The capture must be closed again before
    // derived_run opens its own, because googletest allows a single stdout capture at a time.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_initialize(f.mods, "g", 0x80010000u, {}, error)) << error;
    testing::internal::GetCapturedStdout();
    // The build takes the stock disc from this shared state and not from the fixture, so the
    // fixture made last is the one in force.
    state().disc_path = f.dir / "stock.cue";
    // The fingerprint becomes the name of the cached image, and the tag keeps the names of two
    // fixtures apart.
    f.plan.fingerprint = fingerprint_text("derived plan " + tag);
    ModResolution::DerivedDisc d;
    d.kind = "vcdiff";
    d.patch = f.delta;
    // Taken from the delta just written, so the expected checksum follows whatever bytes the
    // installed encoder produces.
    d.patch_sha256 = fingerprint_text(derived_read(f.delta));
    d.output_size = f.target.size();
    d.output_sha256 = fingerprint_text(f.target);
    d.package = "pkg";
    f.plan.derived_discs.push_back(d);
    return f;
}

// Runs one build with its messages captured. The capture is closed whether the build succeeds or
// fails, and the text is dropped if the caller passes no log.
bool derived_run(const DerivedFixture& f, fs::path& out, std::string& error, std::string* log = nullptr) {
    testing::internal::CaptureStdout();
    const bool ok = mod_runtime_internal::materialize_derived_disc(state(), f.plan, out, error);
    const std::string text = testing::internal::GetCapturedStdout();
    if (log) *log = text;
    return ok;
}

void derived_decoder(const char* path) {
    if (path)
        setenv("HALCYNE_XDELTA3", path, 1);
    else
        unsetenv("HALCYNE_XDELTA3");
    // Runs after either branch, so that the next build picks up the changed variable.
    psx_env_reset_for_tests();
}

TEST(ModDerivedDisc, ARealRoundTripIsCachedByItsSize) {
    const DerivedFixture f = derived_fixture("mod_derived_round_trip");
    derived_decoder(nullptr);
    fs::path out;
    std::string error, log;
    // A plan with no derived disc is a success with an empty path, which is different from a
    // failed build.
    ModResolution none;
    ASSERT_TRUE(mod_runtime_internal::materialize_derived_disc(state(), none, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(fs::exists(f.mods / "cache")) << "a plan without a derived disc touches nothing";

    ASSERT_TRUE(derived_run(f, out, error, &log)) << error;
    const fs::path image = f.mods / "cache" / (f.plan.fingerprint + ".bin");
    EXPECT_EQ(out, image);
    EXPECT_EQ(derived_read(image), f.target);
    EXPECT_EQ(log, "halcyne: building derived disc for pkg...\nhalcyne: cached derived disc " + image.string() + "\n");

    // Cached: no decoder is needed.
    derived_decoder("/nonexistent/xdelta3");
    ASSERT_TRUE(derived_run(f, out, error)) << error;
    EXPECT_EQ(out, image);

    // The cache name is only ever taken by a verified image: one of the right size is used as it
    // is, other bytes and all; one of another size is built again.
    std::string changed = f.target;
    // Flips one bit and keeps the size, so the cached file still passes as a hit.
    changed[10] ^= 1;
    derived_write(image, changed);
    ASSERT_TRUE(derived_run(f, out, error)) << error;
    EXPECT_EQ(out, image);
    EXPECT_EQ(derived_read(image), changed);
    // One byte too long is no longer a hit. The rebuild then needs a decoder, and the missing one
    // is reported by its path.
    derived_write(image, f.target + "x");
    EXPECT_FALSE(derived_run(f, out, error));
    EXPECT_EQ(error, "this mod needs the trusted xdelta3 decoder, but it is missing: /nonexistent/xdelta3");
    derived_decoder(nullptr);
    ASSERT_TRUE(derived_run(f, out, error)) << error;
    EXPECT_EQ(derived_read(image), f.target);
    for (const auto& entry : fs::directory_iterator(f.mods / "cache"))
        EXPECT_EQ(entry.path(), image) << "the cache holds the image alone";

    // A delta that is not the manifest's.
    DerivedFixture g = f;
    // The cache still holds a good image under this fingerprint, so the refusal shows that the
    // delta's checksum is tested before a cached image is accepted.
    g.plan.derived_discs[0].patch_sha256 = fingerprint_text("other");
    EXPECT_FALSE(derived_run(g, out, error));
    EXPECT_EQ(error, "pkg: derived-disc patch checksum failed");
    // The variable held the image path from the build before, so a failed build must clear it.
    EXPECT_TRUE(out.empty());
}

TEST(ModDerivedDisc, BadDecodersLeaveNothingBehind) {
    DerivedFixture f = derived_fixture("mod_derived_fakes");
    const fs::path too_long = f.dir / "too_long.sh", exits = f.dir / "exits.sh";
    // Writes 11762 zero bytes, one more than the plan states, to its seventh argument, which is
    // where the build passes the output path. The script itself ends with success, so the size
    // check has to catch it.
    derived_write(too_long, "#!/bin/sh\nhead -c " + std::to_string(f.target.size() + 1) + " /dev/zero > \"$7\"\n");
    derived_write(exits, "#!/bin/sh\nexit 3\n");
    ::chmod(too_long.c_str(), 0755);
    ::chmod(exits.c_str(), 0755);
    fs::path out;
    std::string error;
    derived_decoder(too_long.c_str());
    EXPECT_FALSE(derived_run(f, out, error));
    EXPECT_EQ(error, "pkg: derived disc has the wrong output size");
    derived_decoder(exits.c_str());
    EXPECT_FALSE(derived_run(f, out, error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed with exit code 3");
    // The iterator throws if the directory does not exist, so this also relies on the failed
    // builds having created the cache.
    for (const auto& entry : fs::directory_iterator(f.mods / "cache"))
        ADD_FAILURE() << "left behind: " << entry.path();

    // A decoder beside the mods folder is found when no switch names one.
    derived_decoder("");
    // The copy goes into the parent of the mods folder. Exit code 3 in the error then proves that
    // this script ran and not an installed xdelta3.
    fs::copy_file(exits, f.dir / "xdelta3");
    ::chmod((f.dir / "xdelta3").c_str(), 0755);
    EXPECT_FALSE(derived_run(f, out, error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed with exit code 3");
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    derived_decoder(nullptr);
}

TEST(ModDerivedDisc, TheChildRunnerKillsAChildPastItsDeadline) {
    // The child would sleep far past its deadline. A killed child counts as started and reports -1
    // in place of an exit code.
    const PsxChildResult r = psx_run_capture({"/bin/sleep", "30"}, 0, 200);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, -1);
    // Three bytes of output, including the newline that echo adds, fit the capture limit of 16.
    const PsxChildResult quick = psx_run_capture({"/bin/echo", "hi"}, 16, 5000);
    EXPECT_FALSE(quick.timed_out);
    EXPECT_EQ(quick.exit_code, 0);
    EXPECT_EQ(quick.out, "hi\n");
}

}  // namespace
}  // namespace HalcyneV4
