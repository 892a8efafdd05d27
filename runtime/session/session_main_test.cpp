// The program run in-process from a temporary executable folder: the order of the first start-up
// steps, the modes that end the process early and the exits of start-up.
#include "runtime/session/session_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "launcher/recomp_launcher_c.h"
#include "runtime/session/command_line.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::line_index;
using halcyne_test::ProgramDir;

namespace {

// One profile table for regional-launch.toml. A disc is recognised by hash and size together, so
// callers pass both from the image they wrote. The backend has no folder part, unlike the sibling
// build's "eu/halcyne" further down.
std::string profile_entry(const std::string& sha, long long size) {
    return "[[profile]]\nid = \"SLUS-90000\"\nsha256 = \"" + sha + "\"\nsize = " + std::to_string(size) +
           "\nbackend = \"halcyne\"\n";
}

// The regional step runs ahead of the entry lines, so a probe ends with none of the session's own
// output on standard error.
TEST(SessionMain, RegionalResultEndsTheProgramBeforeItsOwnOutput) {
    ProgramDir p("main_regional");
    halcyne_test::TestDisc disc;
    fs::remove(disc.write(p.dir / "discs" / "us.cue").cue);  // a single-file image
    const fs::path bin = p.dir / "discs" / "us.bin";
    // Hash and size are taken from the image just written, so the second probe can match it to
    // this profile.
    halcyne_test::write_text(p.dir / "regional-launch.toml",
                             profile_entry(halcyne_test::file_sha256(bin), static_cast<long long>(fs::file_size(bin))));

    // A probe without a disc: 1; a probe of a known disc: 0 with the probe's own line only.
    ProgramDir::Run r = p.run({"--regional-probe"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_FALSE(has(r.err, "main() entered")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;

    r = p.run({"--regional-probe", "--disc", bin.string()});
    EXPECT_EQ(r.rc, 0);
    // The session's own lines begin with this prefix, so its absence shows that the run ended at
    // the regional step.
    EXPECT_FALSE(has(r.err, "halcyne: ")) << r.err;
    EXPECT_EQ(r.out, "regional profile=SLUS-90000 backend=halcyne\n");
}

// Pins the first three lines by index, so a line written before or between them fails the test,
// and then repeats the run with a UTF-8 locale.
TEST(SessionMain, EntryLinesInOrderWithTheCharacterSetWarningBetween) {
    ProgramDir p("main_entry");
    halcyne_test::EnvScope env;
    // The plain C locale names its character set ANSI_X3.4-1968 on glibc, which is not UTF-8, so
    // the warning is due.
    env.set("LC_ALL", "C");
    ProgramDir::Run r = p.run({"--headless"});
    const int entered = line_index(r.err, "halcyne: main() entered");
    const int warning = line_index(r.err, "halcyne: UTF-8 character set not active (locale character set ANSI_X3.4-1968)");
    const int banner = line_index(r.err, "halcyne: execution=ENHANCED identity=");
    ASSERT_EQ(entered, 0) << r.err;
    EXPECT_EQ(warning, 1) << r.err;
    EXPECT_EQ(banner, 2) << r.err;
    // The first and last places of the text coincide when it occurs once; the index check above
    // has already shown that it is there.
    EXPECT_EQ(r.err.find("UTF-8 character set"), r.err.rfind("UTF-8 character set")) << "written once";

    // The identity: 64 lower-case hexadecimal digits.
    const std::string line = halcyne_test::lines_of(r.err)[2];
    // The 9 skips "identity=", and the rest of the line is taken whole, so anything after the
    // digits would break the length of 64.
    const std::string id = line.substr(line.find("identity=") + 9);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;

    env.set("LC_ALL", "C.UTF-8");
    r = p.run({"--headless"});
    EXPECT_FALSE(has(r.err, "character set not active")) << r.err;
    // Without the warning the banner moves up from index 2 to index 1.
    EXPECT_EQ(line_index(r.err, "halcyne: execution=ENHANCED"), 1) << r.err;
}

// Runs the audit mode with different folder lists. The manifests declare no plugin ids, so both id
// counts stay 0 and the cases differ in manifests and verdict.
TEST(SessionMain, PluginAuditCountsAndVerdicts) {
    ProgramDir p("main_audit");
    const fs::path mods = p.dir / "mods";
    // The folders follow the id and the version given inside the manifest.
    halcyne_test::write_text(mods / "a" / "1.0.0" / "manifest.toml",
                             "format_version = 13\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n"
                             "[[target]]\ngame_id = \"SLUS-00000\"\n");
    const fs::path broken = p.dir / "broken";
    // Readable as TOML but without the keys of the manifest above, so it fails the audit without
    // adding to the manifest count.
    halcyne_test::write_text(broken / "manifest.toml", "format = 1\n");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int rc;
        const char* counts;
        const char* verdict;
    };
    // Finding no manifest is a failure in itself, so a mistyped folder cannot pass. The folder
    // list ends at the next option: "--renderer" and "vulkan" are not taken for two more folders,
    // which would fail like the missing one.
    const Case cases[] = {
        {"no folders", {"--audit-mod-plugins"}, 1, "0 manifest(s)", "FAIL"},
        {"one folder, then an option", {"--audit-mod-plugins", mods.string(), "--renderer", "vulkan"}, 0,
         "1 manifest(s)", "PASS"},
        {"after other options", {"--renderer", "vulkan", "--audit-mod-plugins", mods.string()}, 0, "1 manifest(s)",
         "PASS"},
        {"a missing folder", {"--audit-mod-plugins", (p.dir / "nope").string()}, 1, "0 manifest(s)", "FAIL"},
        {"a broken manifest", {"--audit-mod-plugins", mods.string(), broken.string()}, 1, "1 manifest(s)", "FAIL"},
    };
    for (const Case& c : cases) {
        const ProgramDir::Run r = p.run(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.what;
        // Index 0 makes the counts the first line on standard output, ahead of the verdict.
        EXPECT_EQ(line_index(r.out, std::string("mod plugin audit: ") + c.counts + ", 0 declared id(s), 0 registered id(s)"), 0)
            << c.what << "\n" << r.out;
        EXPECT_TRUE(has(r.out, std::string("mod plugin audit: ") + c.verdict + "\n")) << c.what << "\n" << r.out;
        EXPECT_FALSE(has(r.err, "loaded game config")) << c.what << ": nothing after the audit runs";
    }
    // Beyond the verdict, the output must name the folder and say what is wrong with it.
    const ProgramDir::Run r = p.run({"--audit-mod-plugins", (p.dir / "nope").string()});
    EXPECT_TRUE(has(r.out, "  manifest error: " + (p.dir / "nope").string() + ": not a directory\n")) << r.out;
}

// Checks that the exit code tells the kind of failure: 2 for an option value, 3 for the game
// config, 1 for a folder that cannot be made. The runs share one program folder, so files written
// for one are still there for the next.
TEST(SessionMain, ExitCodesOfStartUp) {
    ProgramDir p("main_exits");
    // 2: a malformed mod override.
    EXPECT_EQ(p.run({"--headless", "--mod-feature", "broken"}).rc, 2);

    // 3: a game.toml that cannot be found or loaded; the relative path is handed on as given.
    ProgramDir::Run r = p.run({"--headless", "--game", "missing.toml"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(has(r.err, "halcyne: failed to load --game missing.toml: ")) << r.err;
    halcyne_test::write_text(p.dir / "bad.toml", "[game\n");
    // A file that exists but does not parse is named by its full path in the message, while the
    // missing one above keeps the relative path it was given.
    r = p.run({"--headless", "--game", "bad.toml"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(has(r.err, "halcyne: failed to load --game " + (p.dir / "bad.toml").string() + ": ")) << r.err;

    // 1: a memory-card folder below a file.
    halcyne_test::write_text(p.dir / "afile", "x");
    // A plain file cannot hold a folder, so creating "cards" below it fails whatever rights the
    // user has.
    r = p.run({"--headless", "--memcard-dir", (p.dir / "afile" / "cards").string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(has(r.err, "halcyne: cannot create --memcard-dir " + (p.dir / "afile" / "cards").string() + ": "))
        << r.err;
}

// The profile matches the disc on hand, but no game.toml is written here, so start-up ends with 3,
// the same code as a --game file that cannot be loaded.
TEST(SessionMain, RegionalPackageWithoutGameTomlExitsThree) {
    ProgramDir p("main_regional_toml");
    halcyne_test::TestDisc disc;
    disc.write(p.dir / "discs" / "us.cue");
    const fs::path bin = p.dir / "discs" / "us.bin";
    halcyne_test::write_text(p.dir / "regional-launch.toml",
                             profile_entry(halcyne_test::file_sha256(bin), static_cast<long long>(fs::file_size(bin))));
    const ProgramDir::Run r = p.run({"--headless"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(has(r.err, "Missing regional backend game.toml\n")) << r.err;
}

// Takes the disc check through the whole program for a good disc, a missing one and one that
// belongs to another build. The result is a single line of fields, and the exit code sums it up.
TEST(SessionMain, DiscCheckOfATestDisc) {
    ProgramDir p("main_disc_check");
    // With a game.toml in place, start-up gets past the step that ends with 3 in the test above.
    p.game_toml("");
    halcyne_test::TestDisc disc;
    const fs::path cue = disc.write(p.dir / "discs" / "us.cue").cue;
    ProgramDir::Run r = p.run({"--launcher-disc-check", "--disc", cue.string()});
    EXPECT_EQ(r.rc, 0) << r.out;
    // The line break at the front of the searched text makes sure the result starts a line of its
    // own.
    EXPECT_TRUE(has(r.out, "\nlauncher-disc-check expected=SLUS-90000 serial=SLUS-90000 verdict=1 iso=1 handoff=0 "
                           "crc_required=0 config=\n"))
        << r.out;
    r = p.run({"--launcher-disc-check", "--disc", (p.dir / "x.cue").string()});
    EXPECT_EQ(r.rc, 1);
    // The serial is filled in even though x.cue does not exist, so it does not prove that a disc
    // was read; verdict=3 and iso=0 carry the failure.
    EXPECT_TRUE(has(r.out, "launcher-disc-check expected=SLUS-90000 serial=SLUS-90000 verdict=3 iso=0 handoff=0 "
                           "crc_required=0 config=\n"))
        << r.out;

    // The game's disc belongs to a sibling regional build: verified for a hand-off, not for this one.
    fs::remove(cue);
    const fs::path bin = p.dir / "discs" / "us.bin";
    const fs::path sibling = p.dir / "eu" / "halcyne";
    // An empty file is enough to play the sibling's executable in this check.
    halcyne_test::write_text(sibling, "");
    // Two profiles: the image on hand belongs to "eu/halcyne", while the one for this build gives
    // a size of 1, which the image does not have.
    halcyne_test::write_text(p.dir / "regional-launch.toml",
                             "[[profile]]\nid = \"SLUS-90000\"\nsha256 = \"" + halcyne_test::file_sha256(bin) +
                                 "\"\nsize = " + std::to_string(fs::file_size(bin)) + "\nbackend = \"eu/halcyne\"\n" +
                                 "[[profile]]\nid = \"SLES-90000\"\nsha256 = \"" + std::string(64, '0') +
                                 "\"\nsize = 1\nbackend = \"halcyne\"\n");
    p.game_toml("disc = \"discs/us.bin\"\n");
    // No --disc this time: the disc comes from the game.toml rewritten just above.
    r = p.run({"--launcher-disc-check"});
    EXPECT_EQ(r.rc, 1) << r.err;
    // A disc accepted with verdict=1 still exits with 1 when it is to be handed off, and the
    // serial stays empty.
    EXPECT_TRUE(has(r.out, "\nlauncher-disc-check expected=SLUS-90000 serial= verdict=1 iso=0 handoff=1 "
                           "crc_required=0 config=\n"))
        << r.out << r.err;
}

// A broken settings file must not stop the program: it is renamed, the user is told where it went,
// and the run goes on until it finds no BIOS.
TEST(SessionMain, BrokenSettingsMovedAsideAndStartUpGoesOn) {
    ProgramDir p("main_settings");
    // The table header is not closed, which is a syntax error for the file as a whole and not just
    // a bad value.
    halcyne_test::write_text(p.dir / "settings.toml", "[video\nrenderer = 'software'\n");
    const ProgramDir::Run r = p.run({"--headless"});
    EXPECT_TRUE(fs::exists(p.dir / "settings.toml.bad"));
    EXPECT_FALSE(fs::exists(p.dir / "settings.toml"));
    EXPECT_TRUE(has(r.err, "Settings file ignored: settings.toml has a TOML syntax error")) << r.err;
    EXPECT_TRUE(has(r.err, "The broken file was preserved as:\n" + (p.dir / "settings.toml.bad").string())) << r.err;
    EXPECT_TRUE(has(r.err, "halcyne: no BIOS selected; exiting.\n")) << "start-up went on to the media\n" << r.err;
}

// ---- The disc-check mode against a scripted verification ----

RecompLauncherCDiscVerify g_answer{};
int g_verify_calls = 0;
std::string g_verified_path;
// Atomic because the worker's thread sets it while the test's thread reads it.
std::atomic<bool> g_worker_done{false};
bool g_worker_done_at_verify = false;

// Takes the place of the real verification: it hands out the prepared answer and notes the path it
// was given. It also reads the worker flag at the moment of the call, which shows whether the
// worker had finished before verification began.
int scripted_verify(const char* path, RecompLauncherCDiscVerify* record) {
    ++g_verify_calls;
    g_verified_path = path;
    g_worker_done_at_verify = g_worker_done.load();
    *record = g_answer;
    return 1;
}

// Exit code 0 needs verdict 1, an identified disc and no hand-off. The other rows each change one
// of these from the good row, so each condition is shown to matter by itself.
TEST(SessionMain, DiscCheckVerdicts) {
    halcyne_test::StartupValuesGuard guard;
    struct Case {
        const char* what;
        int verdict, identified, handoff, rc;
    };
    const Case cases[] = {
        {"accepted and identified", 1, 1, 0, 0},
        {"accepted but handed to another regional build", 1, 1, 1, 1},
        {"accepted with a note", 2, 1, 0, 1},
        {"accepted without an ISO header", 1, 0, 0, 1},
        {"rejected", 3, 1, 0, 1},
    };
    PsxStartupRequest req;
    // This path and the CRC flag below must come back in the result line as
    // config=custom/game.toml and crc_required=1; the full runs above have an empty config and 0.
    req.game_config_path = "custom/game.toml";
    PsxStartupValues v;
    v.game_id = "SLUS-90000";
    v.has_disc_crc = true;
    v.current_disc = "/discs/ostrevan.cue";
    for (const Case& c : cases) {
        // Wiped for each row, so nothing from the row before is left in the record.
        g_answer = {};
        std::snprintf(g_answer.serial, sizeof g_answer.serial, "SLUS-90000");
        g_answer.verdict = c.verdict;
        g_answer.identified = c.identified;
        g_answer.handoff = c.handoff;
        // Not started here, so the check must also cope with a worker that gives it nothing to
        // wait for.
        PsxOverlayWorker worker;
        testing::internal::CaptureStdout();
        const PsxStepResult rc = psx_startup_disc_check(req, "/x/halcyne", v, worker, scripted_verify);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(rc.has_value());
        EXPECT_EQ(*rc, c.rc) << c.what;
        EXPECT_EQ(g_verified_path, "/discs/ostrevan.cue") << "without --disc the session's current disc";
        EXPECT_EQ(out, "launcher-disc-check expected=SLUS-90000 serial=SLUS-90000 verdict=" + std::to_string(c.verdict) +
                           " iso=" + std::to_string(c.identified) + " handoff=" + std::to_string(c.handoff) +
                           " crc_required=1 config=custom/game.toml\n")
            << c.what;
    }
}

// The check must let a running overlay worker finish before it verifies the disc; the order is
// observed from inside the scripted verification.
TEST(SessionMain, DiscCheckWaitsForTheWorker) {
    halcyne_test::StartupValuesGuard guard;
    g_worker_done = false;
    PsxOverlayWorker worker;
    worker.start([] {
        // The delay makes a wrong order visible: a check that did not wait would reach the
        // verification with the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_worker_done = true;
    });
    PsxStartupRequest req;
    PsxStartupValues v;
    g_answer = {};
    testing::internal::CaptureStdout();
    psx_startup_disc_check(req, "halcyne", v, worker, scripted_verify);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_worker_done_at_verify);
    // Once the check has waited for it, the worker no longer counts as started.
    EXPECT_FALSE(worker.started());
}

}  // namespace
