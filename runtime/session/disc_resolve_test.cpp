/*
 * Exercises disc resolution end to end on small images written to a scratch folder: a path enters
 * by command line, configuration, "disc.cfg" or a scripted prompt, and the checks look at the
 * returned path, the refusal code and the message boxes shown. The fixture owns the process-wide
 * state the resolver reads (working folder, serial list, strictness, required digests, failure
 * code), so each of its tests starts from the same values. BoxRecorder and ScriptedDialog take the
 * place of the user, and a prompt with no answer left counts as a cancel. The region and roster
 * helpers need no files and run without the fixture.
 */
#include "runtime/session/disc_resolve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/bus/test/test_support.h"
#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/cdrom/cue_sheet.h"
#include "runtime/common/host_paths.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_state.h"
#include "runtime/session/test/media_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::BoxRecorder;
using halcyne_test::ScriptedDialog;
using halcyne_test::TestDisc;

namespace {

// Builds one folder tree per test, with good discs and files that are no discs, and puts the
// globals back afterwards. A test that changes another process-wide setting must add it to both
// SetUp and TearDown, or it leaks into the tests that follow.
class DiscResolve : public ::testing::Test {
protected:
    void SetUp() override {
        root = halcyne_test::fresh_dir("disc");
        exe = root / "app";
        fs::create_directories(exe);
        fs::create_directories(root / "cwd");
        old_cwd = fs::current_path();
        // The working folder is kept apart from the executable's folder, so that a relative path
        // found beside the executable cannot be mistaken for one found in the working folder.
        fs::current_path(root / "cwd");
        saved_serials = g_disc_serials;
        // An empty list makes the serial passed by the caller the expected one. A single entry
        // would switch to per-disc lookup, where an unlisted disc is not compared at all.
        g_disc_serials.clear();
        saved_name = s_picker_game_name;
        s_picker_game_name = "Test Game";
        g_strict_disc_id = false;
        g_disc_failure_code = 4;
        // Both lists are reached through references to shared state, so entries left by an earlier
        // test would still make the content check refuse the discs here.
        HalcyneV4::required_disc_sha256().clear();
        HalcyneV4::required_disc_fps().clear();

        // The main disc lies below the executable's folder so that "discs/game.cue" can be found
        // from there. Its data track carries a valid volume and the serial SLUS-90000.
        game = TestDisc().write(exe / "discs" / "game.cue").cue;
        TestDisc two;
        two.audio_tracks = 1;
        // One file per track gives the audio track a file of its own, which the tests choose
        // directly and cut separately from the data track.
        two.bin_per_track = true;
        two_tracks = two.write(root / "multi" / "game2.cue").cue;
        noise = root / "noise.bin";
        // Exactly 64 sectors of 2,352 bytes, so the size is plausible for a raw image and only the
        // lack of a volume counts against it. That earns a warning when strictness is off, unlike
        // the two files below, which are refused outright.
        halcyne_test::write_file(noise, halcyne_test::pattern_bytes(64 * 2352, 3));
        notes = root / "notes.txt";
        halcyne_test::write_file(notes, std::vector<u8>{'t', 'e', 'x', 't', '\n'});
        empty = root / "empty.bin";
        halcyne_test::write_file(empty, std::vector<u8>{});
    }
    void TearDown() override {
        // The working folder belongs to the whole process, so it must leave the scratch tree
        // before another test runs.
        fs::current_path(old_cwd);
        g_disc_serials = saved_serials;
        s_picker_game_name = saved_name;
        g_strict_disc_id = false;
        g_disc_failure_code = 4;
        HalcyneV4::required_disc_sha256().clear();
        HalcyneV4::required_disc_fps().clear();
    }
    // Passes the fixture's own folder as the executable's folder, so "disc.cfg" and relative paths
    // are looked up inside the scratch tree. The default serial asks for no comparison.
    fs::path resolve(const fs::path& configured, const char* command_line, const std::string& serial = "") {
        return resolve_disc_for_runtime_in(exe, configured, command_line, serial);
    }

    fs::path root, exe, old_cwd, game, two_tracks, noise, notes, empty;
    std::unordered_map<std::string, std::string> saved_serials;
    std::string saved_name;
};

}  // namespace

// Each row states the verdict, the failure code and the box titles together. Strictness changes
// only the outcome of an unidentified disc: a missing file, a text file, an empty file and a
// digest mismatch are refused with it off as well.
TEST_F(DiscResolve, ValidationCodesWarningsAndStrictness) {
    const struct Case {
        const char* label;
        fs::path path;
        std::string serial;
        bool strict;
        bool required_mismatch;
        bool accepted;
        int code;
        std::vector<std::string> titles;
    } cases[] = {
        {"the game", game, "SLUS-90000", true, false, true, 4, {}},
        {"no serial expected", game, "", true, false, true, 4, {}},
        {"missing image", root / "gone.cue", "", false, false, false, 5, {"Disc Image Not Found"}},
        {"no ISO header", noise, "", false, false, true, 4, {"Disc Image Warning"}},
        {"no ISO header, strict", noise, "", true, false, false, 6, {"Wrong Disc Image"}},
        {"a text file", notes, "", false, false, false, 6, {"Not a Disc Image"}},
        {"an empty file", empty, "", false, false, false, 6, {"Not a Disc Image"}},
        {"other serial", game, "SCES-12345", false, false, true, 4, {"Disc Image Warning"}},
        {"other serial, strict", game, "SCES-12345", true, false, false, 6, {"Wrong Disc Image"}},
        {"not the required original", game, "", false, true, false, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BoxRecorder boxes;
        g_strict_disc_id = c.strict;
        HalcyneV4::required_disc_sha256().clear();
        // Any entry in this list turns the digest comparison on, and the game's image does not
        // match this one. The refusal is expected on stderr with code 6 and no recorded box, hence
        // the row's empty title list.
        if (c.required_mismatch) HalcyneV4::required_disc_sha256().push_back(std::string(64, '0'));
        // Starts from a value no row expects, so an accepted disc must have the code written to 4
        // and cannot pass by leaving it alone.
        g_disc_failure_code = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(validate_disc_for_launch(c.path, c.serial), c.accepted);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_disc_failure_code, c.code);
        EXPECT_EQ(boxes.titles(), c.titles);
        if (c.required_mismatch) {
            EXPECT_NE(err.find("halcyne: Unsupported disc image. Use the verified original disc"), std::string::npos)
                << err;
        }
    }
}

// Boxes are recorded in call order, so the indexes 0, 1 and 2 below follow the three launch
// checks. validate_disc_image adds no box, which is why it can be called in between.
TEST_F(DiscResolve, WarningTexts) {
    BoxRecorder boxes;
    g_strict_disc_id = true;
    const fs::path gone = root / "gone.bin";
    EXPECT_FALSE(validate_disc_for_launch(gone, ""));
    const DiscImageCheck missing = validate_disc_image(gone, "");
    EXPECT_FALSE(missing.opened);
    ASSERT_FALSE(missing.message.empty());
    EXPECT_EQ(boxes.boxes().at(0).text, missing.message + "\n\nSelected path:\n" + gone.string());

    // The serial is given in lower case and shown in upper case. The disc itself is readable, so
    // the text blames the identity and not the file.
    EXPECT_FALSE(validate_disc_for_launch(game, "sces-12345"));
    const std::string id_text =
        "The disc header is readable, but it does not contain the expected game ID SCES-12345 in the early disc "
        "metadata.\n\nThis may be the wrong game or a corrupt image.";
    EXPECT_EQ(boxes.boxes().at(1).text, id_text + "\n\nThis recomp refuses a disc it cannot identify.");
    // Same disc and serial, now only warned about: the shared text stays and just the closing
    // sentence changes.
    g_strict_disc_id = false;
    EXPECT_TRUE(validate_disc_for_launch(game, "sces-12345"));
    EXPECT_EQ(boxes.boxes().at(2).text, id_text + " The runtime will try to run it anyway.");

    const DiscImageCheck header = validate_disc_image(noise, "");
    EXPECT_TRUE(header.opened);
    EXPECT_FALSE(header.header_found);
    // With no serial expected there is nothing to compare, so this flag stays true even though no
    // header was found. Callers must look at header_found as well.
    EXPECT_TRUE(header.serial_ok);

    // Refused although strictness is off. Five bytes divide into neither 2,352 nor 2,048, and the
    // file has no volume that could excuse the odd size.
    EXPECT_FALSE(validate_disc_for_launch(notes, ""));
    EXPECT_EQ(boxes.boxes().back().text,
              "\"notes.txt\" is not a disc image: its 5 bytes are not a whole number of CD sectors (2,352 or 2,048 "
              "bytes each) and hold no ISO9660 volume.\n\nSelected path:\n" +
                  notes.string());
}

TEST_F(DiscResolve, ListedSerialsDecidePerDisc) {
    // Keys are upper-cased stems without folder or extension: "/x/Game2.BIN" becomes GAME2. The
    // lookup works on the path's text, so the file need not exist.
    g_disc_serials["GAME"] = "SLUS-90000";
    g_disc_serials["GAME2"] = "SLUS-99999";
    EXPECT_EQ(expected_serial_for_disc(game, "SCES-00000"), "SLUS-90000");
    EXPECT_EQ(expected_serial_for_disc("/x/Game2.BIN", "SCES-00000"), "SLUS-99999");
    // A disc that is not listed is not compared at all.
    EXPECT_EQ(expected_serial_for_disc("/x/other.cue", "SCES-00000"), "");
    // The listed serial replaces the caller's in both directions: the game passes although
    // SCES-00000 was asked for, and the second disc fails although the caller expected nothing.
    EXPECT_TRUE(validate_disc_image(game, "SCES-00000").serial_ok);
    EXPECT_FALSE(validate_disc_image(two_tracks, "").serial_ok);
    g_disc_serials.clear();
    EXPECT_EQ(expected_serial_for_disc(game, "SCES-00000"), "SCES-00000");
}

TEST_F(DiscResolve, RefusedCommandLineDiscEndsTheSearch) {
    BoxRecorder boxes;
    ScriptedDialog dialog(root / "dialog");
    // The prompt, "disc.cfg" and the configured path all offer a good disc, so an empty result can
    // only mean that the search stopped at the refused command line.
    dialog.answer(game);
    write_cached_path_in(exe, "disc.cfg", game);
    EXPECT_EQ(resolve(game, (root / "gone.cue").c_str()), fs::path());
    EXPECT_EQ(g_disc_failure_code, 5);
    EXPECT_EQ(dialog.calls(), 0);
    EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Disc Image Not Found"});
    // An accepted one is returned normalised: a track file becomes its cue sheet.
    const fs::path track2 = root / "multi" / "game2 (Track 02).bin";
    // Guards the file name that TestDisc chose; without the file, the next check would fail for an
    // unrelated reason.
    ASSERT_TRUE(fs::exists(track2));
    EXPECT_EQ(resolve({}, track2.c_str()), two_tracks);
}

// The steps build on each other: "disc.cfg" is written after the first lookup and stays in place,
// so the later lookups also show when a configured path wins over it.
TEST_F(DiscResolve, ConfiguredPathIsFoundBesideTheExecutable) {
    BoxRecorder boxes;
    EXPECT_EQ(resolve("discs/game.cue", nullptr), game) << "relative to the executable, not the working folder";
    // Found nowhere: skipped without a warning, and "disc.cfg" is used.
    write_cached_path_in(exe, "disc.cfg", two_tracks);
    EXPECT_EQ(resolve("discs/missing.cue", nullptr), two_tracks);
    // Only in the working folder: taken from there.
    TestDisc().write(root / "cwd" / "local.cue");
    EXPECT_EQ(resolve("local.cue", nullptr), root / "cwd" / "local.cue");
    EXPECT_TRUE(boxes.boxes().empty());
    // A configured disc that is refused shows its warning, then "disc.cfg" is tried.
    g_strict_disc_id = true;
    // The refusal sets code 6, and accepting the remembered disc sets it back to 4. The code
    // therefore tells how the run ended, not whether something was refused on the way.
    EXPECT_EQ(resolve(noise, nullptr), two_tracks);
    EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Wrong Disc Image"});
    EXPECT_EQ(g_disc_failure_code, 4);
}

TEST_F(DiscResolve, PromptRemembersTheOwningCueSheet) {
    BoxRecorder boxes;
    ScriptedDialog dialog(root / "dialog");
    g_strict_disc_id = true;
    // The first answer is refused, which must bring the prompt back instead of ending the run. The
    // second is an audio track file, which is accepted through the cue sheet that owns it.
    dialog.answer(noise);
    dialog.answer(root / "multi" / "game2 (Track 02).bin");
    EXPECT_EQ(resolve({}, nullptr), two_tracks);
    EXPECT_EQ(dialog.calls(), 2);
    const std::string title = "Select Test Game disc image (.cue / .bin / .img / .iso / .car / .chd)";
    EXPECT_EQ(dialog.titles(), (std::vector<std::string>{title, title}));
    EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Wrong Disc Image"});
    // What is remembered is the resolved cue sheet and not the file picked, so the next run mounts
    // the whole disc.
    EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), two_tracks);

    // A cancel gives up; the code keeps the last refusal of the run.
    fs::remove(exe / "disc.cfg");
    // One answer for two prompts: call 3 gets the refused file and call 4 the cancel. The call
    // count runs on from the two above.
    dialog.answer(noise);
    EXPECT_EQ(resolve({}, nullptr), fs::path());
    EXPECT_EQ(dialog.calls(), 4);
    EXPECT_EQ(g_disc_failure_code, 6);
    EXPECT_FALSE(fs::exists(exe / "disc.cfg"));
}

// Only the leading letters decide, in either case, and the separators do not matter. "LSP" alone
// is enough for a label, "SL" is too short for one, and SCED gets none although SCES does.
TEST(DiscHelpers, RegionLabels) {
    const struct {
        const char* serial;
        const char* label;
    } cases[] = {
        {"SLUS-00900", "(USA)"}, {"slus_009.00", "(USA)"}, {"SCUS-94163", "(USA)"}, {"LSP01234", "(USA)"},
        {"LSP", "(USA)"},        {"SLES-01234", "(Europe)"}, {"sces-00001", "(Europe)"}, {"SCED-01234", ""},
        {"SLPS-00001", "(Japan)"}, {"SCPS-10001", "(Japan)"}, {"slpm-86001", "(Japan)"}, {"SL", ""},
        {"", ""},                {"XYZW-12345", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(region_label_from_serial(c.serial), c.label) << c.serial;
}

TEST(DiscHelpers, RosterPositionsAndSelections) {
    const std::vector<fs::path> roster = {"/d/disc1.cue", "/d/disc2.cue", "/d/disc3.chd"};
    // Folder, extension and letter case are ignored: Disc2.BIN matches disc2.cue at index 1.
    EXPECT_EQ(roster_index_for_disc(roster, "/elsewhere/Disc2.BIN"), 1);
    EXPECT_EQ(roster_index_for_disc(roster, "DISC3.iso"), 2);
    EXPECT_EQ(roster_index_for_disc(roster, "/d/disc4.cue"), -1);
    EXPECT_EQ(roster_index_for_disc(roster, ""), -1);

    const fs::path mine = "/mine/DISC2.bin";
    // Selections count from 1, so 2 means index 1, whose stem DISC2 equals that of the current
    // path. Selection 3 names another disc and takes the roster's path.
    EXPECT_EQ(resolve_selected_disc(roster, 2, mine), mine) << "the user's own file for that disc wins";
    EXPECT_EQ(resolve_selected_disc(roster, 3, mine), fs::path("/d/disc3.chd"));
    EXPECT_EQ(resolve_selected_disc(roster, 1, {}), fs::path("/d/disc1.cue"));
    // 0 and 4 lie outside a roster of three, so the current disc is kept instead of indexing past
    // either end.
    EXPECT_EQ(resolve_selected_disc(roster, 0, mine), mine);
    EXPECT_EQ(resolve_selected_disc(roster, 4, mine), mine);
    EXPECT_EQ(resolve_selected_disc({"/d/only.cue"}, 1, mine), mine) << "one disc: always the current path";
}

TEST_F(DiscResolve, NormalisedAndRememberedPaths) {
    EXPECT_EQ(normalize_disc_path_for_launch({}), fs::path());
    EXPECT_EQ(normalize_disc_path_for_launch(exe / "discs" / "game.bin"), game);
    EXPECT_EQ(resolve_persisted_disc_path({}, exe), fs::path());
    // A relative path is joined to the base first and then normalised, so the stored .bin comes
    // back as its cue sheet. An absolute one, as on the next line, ignores the base.
    EXPECT_EQ(resolve_persisted_disc_path("discs/game.bin", exe), game);
    EXPECT_EQ(resolve_persisted_disc_path(game, "/unused"), game);
    EXPECT_EQ(session_disc_path(game), game.string()) << "no mod disc: the stock disc is mounted";
}

// The launcher's check of an image's files against the disc they describe: each cut is found with
// what it is, and whole images (and what the check does not read) pass.
TEST_F(DiscResolve, CutImagesAreFoundByTheirFileSizes) {
    // Copies the disc's whole folder, since the sheet refers to its track files beside it. The
    // cuts then hit the copies and leave the fixture's discs intact for the rows that expect a
    // whole image.
    const auto copy_of = [&](const fs::path& cue, const std::string& name) {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        for (const auto& e : fs::directory_iterator(cue.parent_path())) fs::copy_file(e.path(), dir / e.path().filename());
        return dir / cue.filename();
    };
    const auto track_file = [](const fs::path& cue, size_t index) {
        return HalcyneV4::parse_cue_sheet(cue).files.at(index).path;
    };
    const auto cut_to = [](const fs::path& file, u64 bytes) { fs::resize_file(file, bytes); };
    // The count comes from the file itself, so the test does not depend on how large TestDisc
    // makes a disc. The volume spans the same number, as the last check confirms.
    const u64 sectors = fs::file_size(track_file(game, 0)) / 2352;
    // Must stop the test here: the sizes below subtract from an unsigned count, which would wrap
    // around on a very small image.
    ASSERT_GE(sectors, 20u);

    const fs::path short_by_three = copy_of(game, "three");
    cut_to(track_file(short_by_three, 0), (sectors - 3) * 2352);
    const fs::path mid_sector = copy_of(game, "mid");
    cut_to(track_file(mid_sector, 0), sectors * 2352 - 100);
    // This local hides the fixture's member of the same name for the rest of the test.
    const fs::path empty = copy_of(game, "empty");
    cut_to(track_file(empty, 0), 0);
    // Index 1 is the audio track's own file. It has no volume to measure, so the cut shows only by
    // the file being empty.
    const fs::path audio_gone = copy_of(two_tracks, "audio");
    cut_to(track_file(audio_gone, 1), 0);
    const fs::path late_track = copy_of(game, "late");
    // Only the sheet changes here, not the data. INDEX 01 10:00:00 is 10 x 60 x 75 = sector 45000,
    // far beyond the end of the small file.
    halcyne_test::write_text(late_track, "FILE \"" + track_file(game, 0).filename().string() +
                                             "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                             "  TRACK 02 AUDIO\n    INDEX 01 10:00:00\n");
    // Lies in a folder with no cue sheet of its stem, so the file is measured by itself. One
    // missing sector is enough to be reported.
    const fs::path raw = root / "raw.bin";
    fs::copy_file(track_file(game, 0), raw);
    cut_to(raw, (sectors - 1) * 2352);

    const struct Case {
        const char* what;
        fs::path image;
        const char* says;  // empty: nothing is wrong
    } cases[] = {
        {"the whole image", game, ""},
        {"a track file per track", two_tracks, ""},
        {"three sectors short of its volume", short_by_three, "holds " },
        {"a file that ends inside a sector", mid_sector, "ends inside a sector"},
        {"an empty track file", empty, "is empty"},
        {"an empty audio track file", audio_gone, "is empty"},
        {"a track the sheet starts past the file's end", late_track, "starts track 2 at sector 45000"},
        {"a raw image short of its volume", raw, "its file system spans " },
        {"an image that is not there", root / "gone.cue", ""},
        {"a folder", root / "multi", ""},
        {"an image without a volume", noise, ""},
    };
    for (const Case& c : cases) {
        const std::string why = disc_image_cut_short(c.image);
        // Rows with nothing to report stop here, because being whole is not being usable: the
        // missing image and the folder would still be refused at launch, with code 5 instead of 6.
        if (!*c.says) {
            EXPECT_EQ(why, "") << c.what;
            continue;
        }
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find("cut short"), std::string::npos) << c.what << ": " << why;
        // The road without the launcher refuses it too, as content it cannot use.
        g_disc_failure_code = 4;
        EXPECT_FALSE(validate_disc_for_launch(c.image, "")) << c.what;
        EXPECT_EQ(g_disc_failure_code, 6) << c.what;
    }
    EXPECT_TRUE(validate_disc_for_launch(game, ""));
    // The message gives both numbers: a 20-sector image cut by three would read as holding 17
    // sectors with a file system spanning 20.
    EXPECT_NE(disc_image_cut_short(short_by_three).find(std::to_string(sectors - 3) + " sectors, but its file system spans " +
                                                        std::to_string(sectors) + " sectors"),
              std::string::npos);
}

// A folder is no disc image: refused as one that cannot be opened, on both roads. So is a device
// (whose bytes never end) or a pipe (whose opening waits for a writer), through a link too, and a
// cue sheet naming one as its track file; nothing reads them, even to check the required original.
TEST_F(DiscResolve, AFolderADeviceOrAPipeIsRefusedAsNotADiscImage) {
    // The link has an ordinary image name, so the kind of file must be judged after following it.
    // Reading /dev/zero to its end would never finish.
    fs::create_symlink("/dev/zero", root / "game.bin");
    // Opening a pipe for reading normally blocks until a writer appears, so a check that opened it
    // first would hang here instead of failing.
    ASSERT_EQ(::mkfifo((root / "pipe.iso").c_str(), 0600), 0);
    fs::create_directories(root / "piped");
    ASSERT_EQ(::mkfifo((root / "piped" / "track.bin").c_str(), 0600), 0);
    halcyne_test::write_text(root / "piped" / "game.cue",
                             "FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const struct Case {
        const char* what;
        fs::path path;
        std::string says;
    } cases[] = {
        {"a folder", root / "multi",
         "\"multi\" is a folder, not a disc image: choose the .cue, .chd, .iso or .bin file inside it."},
        {"a device through a link", root / "game.bin",
         "\"game.bin\" is a device, not a disc image: choose the .cue, .chd, .iso or .bin file of the disc."},
        {"a pipe", root / "pipe.iso",
         "\"pipe.iso\" is a pipe, not a disc image: choose the .cue, .chd, .iso or .bin file of the disc."},
        {"a cue sheet of a pipe", root / "piped" / "game.cue",
         "The track file \"track.bin\" is a pipe, not a disc image file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs each path with and without a required digest. Computing a digest means reading the
        // file, so the test of what kind of file it is has to come first, and the result must be
        // code 5 both times.
        for (const bool required : {false, true}) {
            HalcyneV4::required_disc_sha256().clear();
            if (required) HalcyneV4::required_disc_sha256().push_back(std::string(64, '0'));
            BoxRecorder boxes;
            const DiscImageCheck check = validate_disc_image(c.path, "");
            EXPECT_FALSE(check.opened);
            EXPECT_EQ(check.message, c.says);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(validate_disc_for_launch(c.path, ""));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(g_disc_failure_code, 5);
            EXPECT_EQ(boxes.titles(), std::vector<std::string>{"Disc Image Not Found"});
            EXPECT_NE(err.find(c.says + "\n\nSelected path:\n" + c.path.string()), std::string::npos) << err;
        }
    }
    // The remembered disc and the prompt's choice reach the same check.
    HalcyneV4::required_disc_sha256().clear();
    // The pipe is refused as the remembered disc and then the device link as the prompt's answer,
    // which makes two boxes. The second dialog call finds no answer and cancels.
    write_cached_path_in(exe, "disc.cfg", root / "pipe.iso");
    BoxRecorder boxes;
    ScriptedDialog dialog(root / "dialog");
    dialog.answer(root / "game.bin");
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve({}, nullptr), fs::path());
    // The text is not needed, but the capture has to be ended: GoogleTest allows one stderr
    // capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog.calls(), 2) << "the choice refused, then the cancel";
    EXPECT_EQ(g_disc_failure_code, 5);
    EXPECT_EQ(boxes.titles(), (std::vector<std::string>{"Disc Image Not Found", "Disc Image Not Found"}));
    EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), root / "pipe.iso") << "nothing new remembered";
}

// A cue sheet that is a pipe or a link to a device, given with --disc or by game.toml, ends the
// start with the disc check's refusal: nothing waits at the pipe for a writer or reads the device
// before it, and the image beside it with its stem is not booted in its place.
TEST_F(DiscResolve, ACueSheetThatIsNoFileEndsTheStartWithTheDiscCheck) {
    ASSERT_EQ(::mkfifo((root / "pipe.cue").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero.cue");
    // Good images with the same stems as the two sheets. Falling back to a sibling image would
    // boot one of them and return a path, which the loop below reports.
    fs::copy_file(game.parent_path() / "game.bin", root / "pipe.bin");
    fs::copy_file(game.parent_path() / "game.bin", root / "zero.bin");
    // Failures are gathered in the returned string instead of being asserted inside the child, so
    // the one comparison at the end lists every combination that went wrong.
    const std::string said = disc_test::in_bounded_child([&] {
        std::string wrong;
        for (const char* cue : {"pipe.cue", "zero.cue"}) {
            const std::string kind = cue[0] == 'p' ? "a pipe" : "a device";
            const std::string says = "\"" + std::string(cue) + "\" is " + kind + ", not a disc image";
            for (const bool given : {true, false}) {
                const std::string road = std::string(cue) + (given ? " with --disc" : " from game.toml");
                BoxRecorder boxes;
                ScriptedDialog dialog(root / "dialog");  // the prompt after a refused game.toml disc: cancelled
                g_disc_failure_code = 4;
                const std::string path = (root / cue).string();
                testing::internal::CaptureStderr();
                // The two ways differ after the refusal: a command-line disc ends the search at
                // once, while a configured one goes on to the prompt, since no "disc.cfg" exists
                // here. Both must end with an empty path and code 5.
                const fs::path got = given ? resolve({}, path.c_str()) : resolve(root / cue, nullptr);
                const std::string err = testing::internal::GetCapturedStderr();
                if (!got.empty()) wrong += road + ": booted " + got.string() + "; ";
                if (g_disc_failure_code != 5) wrong += road + ": status " + std::to_string(g_disc_failure_code) + "; ";
                // The test for an empty list must stay first, as it keeps the index 0 from being
                // used when no box was shown.
                if (boxes.titles().empty() || boxes.titles()[0] != "Disc Image Not Found" ||
                    err.find(says) == std::string::npos)
                    wrong += road + ": " + err + "; ";
            }
        }
        return wrong;
    });
    EXPECT_EQ(said, "");
}
