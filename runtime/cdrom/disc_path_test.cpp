/*
 * Exercises resolve_disc_path against small folders built on disk, one scenario per folder, and
 * compares the chosen mount, the flags and the exact note text. Images hold a single byte, since
 * these checks depend on names, file kinds and sheet contents and not on disc data. The tests
 * cover redirection from a track to its sheet, fallback from a sheet to an image, entries that are
 * not regular files, and paths that pass through unchanged. Changing the wording of a note in the
 * resolver means changing the expected strings here too.
 */
#include "runtime/cdrom/disc_path.h"

#include "runtime/cdrom/test/disc_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace HalcyneV4;
using disc_test::write_file;
namespace fs = std::filesystem;

// One data track and two audio tracks, each in its own file, so the sheet has three tracks and its
// data file is Track 1.
const char* kThreeTracks =
    "FILE \"game (Track 1).bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
    "FILE \"game (Track 2).bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
    "FILE \"game (Track 3).bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n";

TEST(DiscPath, TrackFilesRedirectToTheirCueSheet) {
    fs::path dir = disc_test::scratch_dir("p");
    for (int i = 1; i <= 3; ++i) write_file(dir / ("game (Track " + std::to_string(i) + ").bin"), "x");
    write_file(dir / "game (Track 1).cue", kThreeTracks);
    // The sheet shares this track's stem, so the direct same-stem lookup finds it without a folder
    // scan.
    DiscPathResolution r = resolve_disc_path(dir / "game (Track 1).bin");
    EXPECT_EQ(r.mount, dir / "game (Track 1).cue");
    EXPECT_TRUE(r.mounts_cue);
    EXPECT_TRUE(r.redirected_to_cue);
    EXPECT_FALSE(r.fell_back);
    EXPECT_EQ(r.data_file, dir / "game (Track 1).bin");
    EXPECT_EQ(r.note, "Mounting \"game (Track 1).cue\" instead of \"game (Track 1).bin\" so the disc's 3 tracks "
                      "(including CD audio) are available.");

    // A differently named sheet is found by the folder scan.
    fs::rename(dir / "game (Track 1).cue", dir / "other.cue");
    // Track 2 has no sheet of its own stem, before or after the rename, so only the scan can lead
    // to other.cue.
    r = resolve_disc_path(dir / "game (Track 2).bin");
    EXPECT_EQ(r.mount, dir / "other.cue");
    EXPECT_TRUE(r.redirected_to_cue);

    // One-track set: redirected without a note.
    fs::path one = disc_test::scratch_dir("one");
    write_file(one / "solo.bin", "x");
    write_file(one / "solo.cue", "FILE \"solo.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    r = resolve_disc_path(one / "solo.bin");
    EXPECT_EQ(r.mount, one / "solo.cue");
    EXPECT_TRUE(r.redirected_to_cue);
    // The note is written only for more than one track; with a single track no audio is gained by
    // the switch, but the mount still changes.
    EXPECT_EQ(r.note, "");

    // A same-stem sheet that names another file changes nothing.
    write_file(one / "solo.cue", "FILE \"else.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    // With else.bin present, the sheet's only file exists, so solo.bin stays the mount because the
    // sheet does not name it and not because a file is missing.
    write_file(one / "else.bin", "x");
    r = resolve_disc_path(one / "solo.bin");
    EXPECT_EQ(r.mount, one / "solo.bin");
    EXPECT_FALSE(r.mounts_cue);
}

TEST(DiscPath, UnmountableCueSheets) {
    fs::path dir = disc_test::scratch_dir("p");
    // One row per outcome of a sheet that cannot be mounted. present lists the files created
    // beside disc.cue, which decides whether a fallback exists.
    struct Case {
        const char* label;
        std::string cue;
        std::vector<std::string> present;
        std::string mount;  // file name, or the cue itself when empty
        bool fell_back;
        std::string note;
    };
    // The first two rows reach a replacement by different routes: disc.bin is found by the sheet's
    // stem after gone.bin proves missing, while data.bin is named by the sheet and shares no stem
    // with it. The other rows leave nothing to fall back to, so each checks a different
    // explanatory note.
    const std::vector<Case> cases = {
        {"data FILE missing, sibling image", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n",
         {"disc.bin"}, "disc.bin", true,
         "The cue sheet \"disc.cue\" does not resolve to a usable BINARY payload; falling back to \"disc.bin\". CD audio "
         "tracks described by the cue will not be available."},
        {"WAVE audio beside a data track",
         "FILE \"data.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\nFILE \"t2.wav\" WAVE\n TRACK 02 AUDIO\n"
         "  INDEX 01 00:00:00\n",
         {"data.bin", "t2.wav"}, "data.bin", true,
         "The cue sheet \"disc.cue\" does not resolve to a usable BINARY payload; falling back to \"data.bin\". CD audio "
         "tracks described by the cue will not be available."},
        {"only WAVE", "FILE \"t.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", {"t.wav"}, "", false,
         "The cue sheet \"disc.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry "
         "and cannot be mounted."},
        {"no FILE", "REM nothing\n", {}, "", false, "The cue sheet \"disc.cue\" names no FILE."},
        {"two missing files", "FILE \"a b.bin\" BINARY\nFILE \"c.bin\" BINARY\n", {}, "", false,
         "The cue sheet \"disc.cue\" references files that are not next to it: \"a b.bin\", \"c.bin\"."},
        {"absolute FILE", "FILE \"/srv/games/disc.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", {}, "", false,
         "The cue sheet \"disc.cue\" names track files outside its own folder, which are refused: \"/srv/games/disc.bin\". "
         "Absolute and network paths are not allowed in a cue sheet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The row's index, 0 to 5, names its folder, so files from one row cannot serve as
        // siblings in another. The subtraction needs c to be a reference into the vector; a copy
        // would have an unrelated address.
        fs::path d = disc_test::scratch_dir(std::to_string(&c - cases.data()));
        for (const auto& f : c.present) write_file(d / f, "x");
        write_file(d / "disc.cue", c.cue);
        DiscPathResolution r = resolve_disc_path(d / "disc.cue");
        EXPECT_EQ(r.mount, c.mount.empty() ? d / "disc.cue" : d / c.mount);
        // After a fallback both paths must point at the replacement image.
        EXPECT_EQ(r.data_file, r.fell_back ? r.mount : r.data_file);
        EXPECT_EQ(r.fell_back, c.fell_back);
        EXPECT_FALSE(r.mounts_cue);
        EXPECT_EQ(r.note, c.note);
    }
    // This sheet is never created. A missing path passes the check for non-regular files, fails to
    // parse, finds no sibling in the empty folder and ends with the unreadable note.
    DiscPathResolution r = resolve_disc_path(dir / "unreadable.cue");
    EXPECT_EQ(r.note, "The cue sheet \"unreadable.cue\" could not be read.");
    EXPECT_EQ(r.mount, dir / "unreadable.cue");
}

// Entries that are no file are never read as cue sheets: a pipe (whose opening waits for a
// writer) or a link to a device (whose bytes never end) beside the chosen image is passed over,
// whether it has the image's stem or not, and the sheet that names the image is still found. A
// chosen sheet that is one is not replaced by an image beside it: the disc check refuses it.
TEST(DiscPath, NoFileBesideTheImageIsReadAsItsCueSheet) {
    const fs::path dir = disc_test::scratch_dir("p");
    write_file(dir / "real.bin", "x");
    // Gives pipe.cue a same-stem image, so a wrong fallback would have something to mount and
    // would show up below.
    write_file(dir / "pipe.bin", "x");
    // ASSERT rather than EXPECT: without the pipes in place, the later checks would pass without
    // testing anything.
    ASSERT_EQ(::mkfifo((dir / "real.cue").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "other.cue").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.cue").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.cue");
    fs::create_directories(dir / "folder.cue");
    // Mismatches are gathered as text and handed back as the result, so an empty string means that
    // the checks inside held and a failure shows what was mounted.
    const std::string said = disc_test::in_bounded_child([&] {
        std::string wrong;
        DiscPathResolution r = resolve_disc_path(dir / "real.bin");
        if (r.mount != dir / "real.bin" || r.mounts_cue) wrong += "alone: mounts " + r.mount.string() + "; ";
        write_file(dir / "named.cue", "FILE \"real.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
        // real.cue is still a pipe, so the same-stem lookup yields nothing and the scan must get
        // past the other pipes, the device link and the folder to reach named.cue.
        r = resolve_disc_path(dir / "real.bin");
        if (r.mount != dir / "named.cue" || !r.redirected_to_cue) wrong += "named: mounts " + r.mount.string() + "; ";
        for (const char* cue : {"pipe.cue", "zero.cue"}) {
            r = resolve_disc_path(dir / cue);
            if (r.mount != dir / cue || r.fell_back || r.note != "The cue sheet \"" + std::string(cue) + "\" could not be read.")
                wrong += std::string(cue) + ": mounts " + r.mount.string() + " (" + r.note + "); ";
        }
        return wrong;
    });
    EXPECT_EQ(said, "");
}

// Covers the choices that skip both the cue and the image branch: a .chd, an empty path and an
// unknown extension.
TEST(DiscPath, OtherFilesStayAsChosenButAbsolute) {
    fs::path dir = disc_test::scratch_dir("p");
    write_file(dir / "game.chd", "x");
    // The sheet names game.chd on purpose: a .chd returns before any search for an owner, so even
    // a sheet that lists it is ignored.
    write_file(dir / "game.cue", "FILE \"game.chd\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    DiscPathResolution r = resolve_disc_path(dir / "game.chd");
    EXPECT_EQ(r.mount, dir / "game.chd");
    EXPECT_FALSE(r.mounts_cue);
    // An empty choice must stay empty and not turn into the current folder.
    EXPECT_TRUE(resolve_disc_path("").mount.empty());

    fs::path old = fs::current_path();
    // The current folder belongs to the whole process, so it is restored right after the call,
    // before the checks. The equality below also needs dir to be free of links, since the system
    // reports the current folder with links resolved.
    fs::current_path(dir);
    r = resolve_disc_path("game.xyz");
    fs::current_path(old);
    EXPECT_TRUE(r.requested.is_absolute());
    // game.xyz does not exist; making a path absolute needs no file, and an unknown extension
    // triggers no lookup.
    EXPECT_EQ(r.mount, dir / "game.xyz");
    EXPECT_EQ(r.data_file, dir / "game.xyz");
}

}  // namespace
