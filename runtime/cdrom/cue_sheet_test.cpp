/*
 * Runs the cue parser on small sheets written to scratch folders and compares the resulting files,
 * tracks and errors with expected values. Most checks are table-driven: a row holds the sheet text
 * and what must come out of it. The rest cover the limits on positions and sizes, the confinement
 * of file names, paths that are no regular file, and the extension helper. One test also follows a
 * refused sheet into the disc reader and the path resolver, to see that the same error text
 * arrives there.
 */
#include "runtime/cdrom/cue_sheet.h"

#include "runtime/cdrom/disc_path.h"
#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/cdrom/iso_reader.h"

#include <sys/stat.h>

namespace {

using namespace HalcyneV4;
using disc_test::write_file;
namespace fs = std::filesystem;

// The expected part of a CueFileRef. Table rows fill these structs by position, so reordering the
// fields would silently change what the rows mean wherever the types still convert.
struct FileWant {
    std::string name;
    bool binary;
    bool exists;
};
struct TrackWant {
    i32 number;
    bool audio;
    // Zero-based position in the sheet's file list, not a track number.
    u64 file;
    i32 index1;
    u32 index0;
    bool has_index0;
    u32 pregap;
    // Gaps and index positions are in sectors, 75 to the second.
    u32 postgap;
    i32 sector_size;
};
struct CueCase {
    const char* label;
    std::string text;
    std::vector<std::string> present;  // files created beside the sheet
    std::vector<FileWant> files;
    std::vector<TrackWant> tracks;
    // Expected result of usable(), which can be false though every file is present, as in the WAVE
    // row.
    bool usable;
};

TEST(CueSheet, SyntaxTable) {
    // In the uncommitted row, track 1 is lost because TRACK 02 arrives before its INDEX 01; track
    // 2 commits at sector 5 and ignores the later 00:00:09; FILE b.bin drops track 3. In the
    // placement row, the POSTGAP before INDEX 01 and the PREGAP after it are ignored, leaving 75
    // and 150. In the malformed row, 99999999:00:00 exceeds 32 bits and is no position at all, so
    // the line is skipped, not refused.
    const std::vector<CueCase> cases = {
        {"plain", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", {"game.bin"},
         {{"game.bin", true, true}}, {{1, false, 0, 0, 0, false, 0, 0, 2352}}, true},
        {"lower case, tabs, CR LF",
         "file game.bin binary\r\n\ttrack 1 mode1/2048\r\n\t\tindex 1 03:02:01\r\n", {"game.bin"},
         {{"game.bin", true, true}}, {{1, false, 0, 13651, 0, false, 0, 0, 2048}}, true},
        {"quoted name with spaces and parentheses",
         "FILE \"My Game (Track 1).bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", {"My Game (Track 1).bin"},
         {{"My Game (Track 1).bin", true, true}}, {{1, false, 0, 0, 0, false, 0, 0, 2352}}, true},
        {"WAVE file", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {"a.wav"},
         {{"a.wav", false, true}}, {{1, true, 0, 0, 0, false, 0, 0, 2352}}, false},
        {"CDTEXTFILE, REM and TITLE lines name no track file",
         "REM GENRE \"FILE\"\nCDTEXTFILE \"disc.cdt\"\nTITLE \"PROFILE FILE\"\nREM COMMENT FILE x.bin\n"
         "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    TITLE \"FILE\"\n    INDEX 01 00:00:00\n",
         {"game.bin"}, {{"game.bin", true, true}}, {{1, false, 0, 0, 0, false, 0, 0, 2352}}, true},
        {"sector sizes and modes",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2340\nINDEX 01 00:00:00\nTRACK 02 CDG\nINDEX 01 00:01:00\n"
         "TRACK 03 MODE2/2336\nINDEX 01 00:02:00\nTRACK 04 AUDIO\nINDEX 01 00:03:00\n",
         {"a.bin"}, {{"a.bin", true, true}},
         {{1, false, 0, 0, 0, false, 0, 0, 0}, {2, false, 0, 75, 0, false, 0, 0, 0},
          {3, false, 0, 150, 0, false, 0, 0, 2336}, {4, true, 0, 225, 0, false, 0, 0, 2352}}, true},
        {"uncommitted tracks and stray INDEX lines",
         "INDEX 01 00:00:00\nFILE a.bin BINARY\nTRACK 01 MODE2/2352\nTRACK 02 MODE2/2352\nINDEX 02 00:00:01\n"
         "INDEX 01 00:00:05\nINDEX 01 00:00:09\nTRACK 03 AUDIO\nFILE b.bin BINARY\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n",
         {"a.bin", "b.bin"}, {{"a.bin", true, true}, {"b.bin", true, true}},
         {{2, false, 0, 5, 0, false, 0, 0, 2352}, {4, true, 1, 0, 0, false, 0, 0, 2352}}, true},
        {"INDEX 00, PREGAP, POSTGAP placement",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nPOSTGAP 00:00:10\nINDEX 01 00:00:00\nPOSTGAP 00:01:00\n"
         "TRACK 02 AUDIO\nPREGAP 00:02:00\nINDEX 00 00:10:00\nINDEX 01 00:12:00\nPREGAP 00:05:00\n",
         {"a.bin"}, {{"a.bin", true, true}},
         {{1, false, 0, 0, 0, false, 0, 75, 2352}, {2, true, 0, 900, 750, true, 150, 0, 2352}}, true},
        {"backslash path into a subfolder", "FILE \"sub\\track.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"sub/track.bin"}, {{"sub\\track.bin", true, true}}, {{1, false, 0, 0, 0, false, 0, 0, 2352}}, true},
        {"case mismatch of the file name", "FILE \"GAME.BIN\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"game.bin"}, {{"GAME.BIN", true, true}}, {{1, false, 0, 0, 0, false, 0, 0, 2352}}, true},
        {"missing file and empty type", "FILE \"gone.bin\" BINARY\nFILE \"x.bin\"\n", {"x.bin"},
         {{"gone.bin", true, false}, {"x.bin", false, true}}, {}, false},
        {"negative and malformed positions are ignored",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 -1:00:00\nINDEX 01 00:00\nINDEX 01 99999999:00:00\n"
         "INDEX 01 00:00:07\n",
         {"a.bin"}, {{"a.bin", true, true}}, {{1, false, 0, 7, 0, false, 0, 0, 2352}}, true},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The row's index names its folder, so files of one row cannot satisfy another. The
        // subtraction needs c to be a reference into the vector; a copy would have an unrelated
        // address.
        fs::path dir = disc_test::scratch_dir(std::to_string(&c - cases.data()));
        for (const auto& f : c.present) {
            // The row with a subfolder lists sub/track.bin, whose folder must exist before the
            // file can be written.
            fs::create_directories((dir / f).parent_path());
            write_file(dir / f, "x");
        }
        write_file(dir / "disc.cue", c.text);
        CueSheet s = parse_cue_sheet(dir / "disc.cue");
        // Holds for each row, the malformed one included: bad lines are skipped without clearing
        // ok.
        ASSERT_TRUE(s.ok);
        // The sizes are asserted, not just expected, because the loops below index both lists with
        // the same i. A mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(s.files.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(s.files[i].name, c.files[i].name);
            EXPECT_EQ(s.files[i].binary, c.files[i].binary) << i;
            EXPECT_EQ(s.files[i].exists, c.files[i].exists) << i;
            // No row uses a name that leaves the folder; those have their own test below.
            EXPECT_FALSE(s.files[i].refused);
        }
        ASSERT_EQ(s.tracks.size(), c.tracks.size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            const CueTrack& t = s.tracks[i];
            const TrackWant& w = c.tracks[i];
            EXPECT_EQ(t.number, w.number) << i;
            EXPECT_EQ(t.audio, w.audio) << i;
            EXPECT_EQ(t.file, w.file) << i;
            EXPECT_EQ(t.index1, w.index1) << i;
            EXPECT_EQ(t.index0, w.index0) << i;
            EXPECT_EQ(t.has_index0, w.has_index0) << i;
            EXPECT_EQ(t.pregap, w.pregap) << i;
            EXPECT_EQ(t.postgap, w.postgap) << i;
            EXPECT_EQ(t.sector_size, w.sector_size) << i;
        }
        EXPECT_EQ(s.usable(), c.usable);
    }
}

// A CD holds 100 minutes. A longer position or gap refuses the whole sheet, naming its line:
// later layers count sectors in 32 bits with the 150-sector lead-in added.
TEST(CueSheet, PositionsAndGapsPastACdRefuseTheSheet) {
    const fs::path dir = disc_test::scratch_dir("limits");
    write_file(dir / "a.bin", "x");
    const std::string head = "FILE a.bin BINARY\nTRACK 01 MODE2/2352\n";
    // The first row puts all three kinds of line at exactly 450,000 sectors, the largest accepted
    // value; the second is one sector more. 99:99:99 looks shorter than 100 minutes but adds up to
    // 453,024. The last shows that INDEX 00 is held to the same limit as INDEX 01.
    const struct {
        std::string text;
        std::string error;  // empty: accepted
    } cases[] = {
        {head + "PREGAP 100:00:00\nINDEX 01 100:00:00\nPOSTGAP 100:00:00\n", ""},
        {head + "PREGAP 100:00:01\nINDEX 01 00:00:00\n", "line 3: PREGAP 100:00:01 is longer than a CD holds (100 minutes)"},
        {head + "INDEX 01 00:00:00\nPOSTGAP 99:99:99\n", "line 4: POSTGAP 99:99:99 is longer than a CD holds (100 minutes)"},
        {head + "INDEX 00 200:00:00\nINDEX 01 00:00:00\n", "line 3: INDEX 200:00:00 is longer than a CD holds (100 minutes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(dir / "disc.cue", c.text);
        const CueSheet s = parse_cue_sheet(dir / "disc.cue");
        // An empty expected error doubles as the sign that the sheet must be accepted.
        EXPECT_EQ(s.ok, c.error.empty());
        EXPECT_EQ(s.error, c.error);
    }

    // The fixture: a second track behind a pregap of 2,147,483,625 sectors, which once made the
    // drive's lead-out position overflow. The data file is still offered on its own.
    const fs::path cue = fs::path(HALCYNE_TESTDATA_DIR) / "pregap_hours.cue";
    // 477218 * 4500 + 35 * 75 = 2,147,483,625 is 22 below the 32-bit maximum. The text therefore
    // still parses as a position, and it is the CD limit that refuses it.
    const CueSheet s = parse_cue_sheet(cue);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "line 5: PREGAP 477218:35:00 is longer than a CD holds (100 minutes)");
    PS1::ISOReader r;
    EXPECT_FALSE(r.Open(cue.string()));
    const DiscPathResolution res = resolve_disc_path(cue);
    EXPECT_TRUE(res.fell_back);
    EXPECT_EQ(res.mount.filename(), "pregap_hours.bin");
    // The note has to carry the parser's error word for word, so a change to that wording must be
    // made here too.
    EXPECT_NE(res.note.find("is refused (line 5: PREGAP 477218:35:00 is longer than a CD holds (100 minutes))"),
              std::string::npos)
        << res.note;
}

TEST(CueSheet, ResolvedPathsStayBesideTheSheet) {
    fs::path dir = disc_test::scratch_dir("cue");
    fs::create_directories(dir / "sub");
    write_file(dir / "game.bin", "x");
    write_file(dir / "sub" / "track.bin", "x");
    // This file really exists one level up, so only the name check can explain why the sheet does
    // not find it.
    write_file(dir.parent_path() / "outside.bin", "x");
    write_file(dir / "disc.cue",
               "FILE \"GAME.BIN\" BINARY\nFILE \"sub\\track.bin\" BINARY\nFILE \"/etc/passwd\" BINARY\n"
               "FILE \"C:\\Games\\x.bin\" BINARY\nFILE \"\\\\server\\share\\x.bin\" BINARY\n"
               "FILE \"../outside.bin\" BINARY\nFILE \"sub/../game.bin\" BINARY\n");
    CueSheet s = parse_cue_sheet(dir / "disc.cue");
    // Refused names keep their place in the list, so the indices below follow the order of the
    // FILE lines.
    ASSERT_EQ(s.files.size(), 7u);
    // The sheet says GAME.BIN; the resolved path carries the spelling found on disk.
    EXPECT_EQ(s.files[0].path, dir / "game.bin");
    EXPECT_EQ(s.files[1].path, dir / "sub/track.bin");
    // Entries 2 to 5 are an absolute path, a drive path, a network path and a climb out of the
    // folder.
    for (size_t i = 2; i <= 5; ++i) {
        SCOPED_TRACE(s.files[i].name);
        EXPECT_TRUE(s.files[i].refused);
        EXPECT_FALSE(s.files[i].exists);
        EXPECT_TRUE(s.files[i].path.empty());
    }
    // The name sub/../game.bin uses .. but never rises above the sheet's folder, so it is
    // accepted.
    EXPECT_FALSE(s.files[6].refused);
    EXPECT_TRUE(s.files[6].exists);
    // Three entries are fine, yet the four refused ones are enough to make the sheet unusable.
    EXPECT_FALSE(s.usable());
    EXPECT_TRUE(s.has_refused_file());
}

TEST(CueSheet, UnreadableSheetAndDataFileIndex) {
    fs::path dir = disc_test::scratch_dir("cue");
    CueSheet none = parse_cue_sheet(dir / "absent.cue");
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.usable());

    write_file(dir / "a.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\n"
                              "TRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
    // Track 1 is audio, so the first data track is track 2 in the second file. Neither file was
    // created here: the index depends on the sheet alone.
    EXPECT_EQ(parse_cue_sheet(dir / "a.cue").data_file_index(), 1u);
    write_file(dir / "b.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // With audio tracks only, the result is the fallback 0, not a match.
    EXPECT_EQ(parse_cue_sheet(dir / "b.cue").data_file_index(), 0u);
}

// A sheet is read only from a regular file, and no further than a sheet ever goes: a pipe (whose
// opening waits for a writer), a device (whose bytes never end) and a folder read as a sheet that
// cannot be read, at once; a file past 1 MiB or with a line past 8 KiB is refused, naming why.
TEST(CueSheet, OnlyARegularFileOfBoundedSizeIsRead) {
    const fs::path dir = disc_test::scratch_dir("bounds");
    write_file(dir / "a.bin", "x");
    // Nothing ever opens the other end of this pipe, so a blocking open for reading would wait
    // without end.
    ASSERT_EQ(::mkfifo((dir / "pipe.cue").c_str(), 0600), 0);
    // The link has an ordinary name but leads to a device, so the check must look at the target,
    // not at the link.
    fs::create_symlink("/dev/zero", dir / "zero.cue");
    fs::create_directories(dir / "folder.cue");
    const std::string sheet = "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    std::string filler;
    while (filler.size() + sheet.size() < (1u << 20)) filler += "REM " + std::string(60, 'x') + "\n";
    // The loop adds 65-byte lines until the total reaches 1 MiB or passes it; the cut then makes
    // filler plus sheet exactly that size.
    filler.resize((1u << 20) - sheet.size());
    // The cut may fall inside a REM line. Without a newline in the last byte, the FILE line would
    // become part of that comment and the sheet would have no file.
    filler.back() = '\n';
    write_file(dir / "whole.cue", filler + sheet);          // 1 MiB exactly
    write_file(dir / "over.cue", filler + sheet + "\n");   // one byte more
    // REM and its space take 4 bytes, so this line has 4 + 8188 = 8192 bytes, the longest
    // accepted. The next sheet has one more.
    write_file(dir / "long_line.cue", "REM " + std::string(8188, 'y') + "\n" + sheet);
    write_file(dir / "longer_line.cue", sheet + "REM " + std::string(8189, 'y') + "\n");
    const struct Case {
        const char* name;
        bool ok;
        std::string error;
        size_t files;  // and as many tracks: what was read before a refusing line stays, as ever
    } cases[] = {
        {"pipe.cue", false, "", 0},
        {"zero.cue", false, "", 0},
        {"folder.cue", false, "", 0},
        {"whole.cue", true, "", 1},
        {"over.cue", false, "the sheet is larger than 1 MiB", 0},
        {"long_line.cue", true, "", 1},
        {"longer_line.cue", false, "line 4 is longer than 8,192 bytes", 1},
    };
    // Mismatches are gathered as text and handed back as the lambda's result, so a single
    // comparison with the empty string covers every row.
    const std::string said = disc_test::in_bounded_child([&] {
        std::string wrong;
        for (const Case& c : cases) {
            const CueSheet s = parse_cue_sheet(dir / c.name);
            // One number serves for files and tracks because the sheet used here has one of each.
            if (s.ok != c.ok || s.error != c.error || s.files.size() != c.files || s.tracks.size() != c.files)
                wrong += std::string(c.name) + ": ok " + std::to_string(s.ok) + ", error \"" + s.error + "\", " +
                         std::to_string(s.files.size()) + " files; ";
        }
        return wrong;
    });
    EXPECT_EQ(said, "");
}

TEST(CueSheet, ExtensionTest) {
    EXPECT_TRUE(path_has_extension_ci("dir/A.CUE", ".cue"));
    EXPECT_TRUE(path_has_extension_ci("game.Bin", ".BIN"));
    // Only the part from the last dot counts, which is .bak here.
    EXPECT_FALSE(path_has_extension_ci("archive.cue.bak", ".cue"));
    EXPECT_FALSE(path_has_extension_ci(".cue", ".cue"));
    // A trailing slash leaves the path without a file name.
    EXPECT_FALSE(path_has_extension_ci("dir/", ".cue"));
    // The text from the last dot of .. is a single dot and would equal the extension given, so
    // this passes only because the helper rejects .. by name.
    EXPECT_FALSE(path_has_extension_ci("..", "."));
    EXPECT_FALSE(path_has_extension_ci("noext", ".cue"));
}

}  // namespace
