/*
 * Runs the game.toml edit on small files in a fresh directory and compares the whole resulting
 * file, so a change outside the intended line fails as surely as a wrong value. Accepted edits,
 * refused forms and a file reached through a symbolic link each have a test. The last test is
 * about another reader of the same file: it loads [video] fov_scale and checks both the returned
 * scale and what is printed to stderr.
 */
#include "runtime/config/game_toml_upsert.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/config/test/config_test_util.h"
#include "runtime/config/projection_scale.h"

namespace fs = std::filesystem;
using HalcyneV4::upsert_game_toml_controller_bool;

namespace {

std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// `before` is written to disk and `after` is the complete file expected back; `name` only labels a
// failure.
struct UpsertCase {
    const char* name;
    const char* before;
    const char* after;
};

TEST(GameTomlUpsert, EditsOnlyTheLineItMust) {
    const UpsertCase cases[] = {
        {"no table, no final newline", "[game]\nname = \"x\"",
         "[game]\nname = \"x\"\n\n[controller]\nmultitap_analog = true\n"},
        {"no table, final newline", "[game]\n", "[game]\n\n[controller]\nmultitap_analog = true\n"},
        {"empty file", "", "\n[controller]\nmultitap_analog = true\n"},
        {"key with a trailing comment",
         "[controller]\n  multitap = false # four ports\n    multitap_analog = false # old\n",
         "[controller]\n  multitap = false # four ports\nmultitap_analog = true\n"},
        {"spaces and a tab before '='", "[controller]\nmultitap_analog  \t= false\n",
         "[controller]\nmultitap_analog = true\n"},
        {"table followed by a header", "[controller]\n[audio]\nbuffer_ms = 100\n",
         "[controller]\nmultitap_analog = true\n[audio]\nbuffer_ms = 100\n"},
        {"blank lines end the table", "[controller]\nmultitap = true\n\n\n[audio]\n",
         "[controller]\nmultitap = true\nmultitap_analog = true\n\n\n[audio]\n"},
        {"comment ends the table", "[controller]\nmultitap = true\n# more later\n\n[audio]\n",
         "[controller]\nmultitap = true\n# more later\nmultitap_analog = true\n\n[audio]\n"},
        {"spaces inside the brackets", "[ controller ]\nmultitap = true\n",
         "[ controller ]\nmultitap = true\nmultitap_analog = true\n"},
        {"a sub-table is not the table", "[controller.sub]\nx = 1\n",
         "[controller.sub]\nx = 1\n\n[controller]\nmultitap_analog = true\n"},
        {"carriage returns dropped when found", "[game]\r\nname = \"x\"\r\n[controller]\r\nmultitap = true\r\n",
         "[game]\nname = \"x\"\n[controller]\nmultitap = true\nmultitap_analog = true\n"},
        {"carriage returns kept when appended", "[game]\r\nname = \"x\"\r\n",
         "[game]\r\nname = \"x\"\r\n\n[controller]\nmultitap_analog = true\n"},
        {"commented-out key", "[controller]\n# multitap_analog = false\nmultitap = true\n",
         "[controller]\n# multitap_analog = false\nmultitap = true\nmultitap_analog = true\n"},
        {"a longer key is another key", "[controller]\nmultitap_analog_x = false\n",
         "[controller]\nmultitap_analog_x = false\nmultitap_analog = true\n"},
        {"only the first table", "[controller]\nx = 1\n[other]\n[controller.z]\ny = 2\n",
         "[controller]\nx = 1\nmultitap_analog = true\n[other]\n[controller.z]\ny = 2\n"},
        {"broken file: text edit as usual", "[controller]\nx = = 1\n",
         "[controller]\nx = = 1\nmultitap_analog = true\n"},
    };
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "game.toml";
    for (const UpsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        config_test::write_file(p, c.before);
        // The broken-file case succeeds too: text that did not parse before the edit skips the
        // check of the result, so the line is inserted and written regardless.
        EXPECT_TRUE(upsert_game_toml_controller_bool(p, "multitap_analog", true));
        EXPECT_EQ(read_text(p), c.after);
    }

    // The table above only writes true. This covers the other value, and a line that has to be
    // replaced although it already has the exact form the edit writes.
    config_test::write_file(p, "[controller]\nmultitap_analog = true\n");
    EXPECT_TRUE(upsert_game_toml_controller_bool(p, "multitap_analog", false));
    EXPECT_EQ(read_text(p), "[controller]\nmultitap_analog = false\n");

    // A missing file is created.
    const fs::path fresh = dir / "new" / "game.toml";
    // Only the directory is made here. The file itself stays absent, which the edit treats as
    // empty text, hence the leading blank line in the expected result.
    fs::create_directories(fresh.parent_path());
    EXPECT_TRUE(upsert_game_toml_controller_bool(fresh, "multitap_analog", false));
    EXPECT_EQ(read_text(fresh), "\n[controller]\nmultitap_analog = false\n");
}

// Each text is valid TOML that the line search misreads. In the first four no plain [controller]
// header is found, so a second definition of the table would be appended. In the last two the
// header matches but the key's line does not, so the key would be defined twice. Parsing the
// edited text catches both, and the call must return false before anything is written.
TEST(GameTomlUpsert, RefusedFormsLeaveTheFileUnchanged) {
    const char* refused[] = {
        "controller = { multitap = true }\n",
        "controller.multitap_analog = false\n",
        "controller.multitap = true\n[game]\n",
        "[\"controller\"]\nmultitap = true\n",
        "[controller]\n\"multitap_analog\" = false\n",
        "[controller]\nmultitap_analog.x = 1\n",
    };
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "game.toml";
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        config_test::write_file(p, text);
        EXPECT_FALSE(upsert_game_toml_controller_bool(p, "multitap_analog", true));
        EXPECT_EQ(read_text(p), text);
    }

    // An empty or null key is refused before the file is read.
    config_test::write_file(p, "[controller]\n");
    EXPECT_FALSE(upsert_game_toml_controller_bool(p, "", true));
    EXPECT_FALSE(upsert_game_toml_controller_bool(p, nullptr, true));
    EXPECT_EQ(read_text(p), "[controller]\n");

    // Exists but cannot be read as a file.
    fs::create_directories(dir / "folder.toml");
    // A directory exists but is not a regular file, so it must be refused and not taken for a
    // missing file, which would be created.
    EXPECT_FALSE(upsert_game_toml_controller_bool(dir / "folder.toml", "multitap_analog", true));
    EXPECT_TRUE(fs::is_directory(dir / "folder.toml"));
}

// Replacing the link itself with a new file would leave the real file stale. The test therefore
// checks that the link is still a link and that the new text arrived in its target.
TEST(GameTomlUpsert, SymbolicLinkKeepsPointingAtItsFile) {
    const fs::path dir = config_test::fresh_dir();
    config_test::write_file(dir / "real" / "game.toml", "[game]\n");
    fs::create_symlink(dir / "real" / "game.toml", dir / "game.toml");
    EXPECT_TRUE(upsert_game_toml_controller_bool(dir / "game.toml", "multitap", true));
    EXPECT_TRUE(fs::is_symlink(dir / "game.toml"));
    EXPECT_EQ(read_text(dir / "real" / "game.toml"), "[game]\n\n[controller]\nmultitap = true\n");
}

// ---- [video] fov_scale ----

TEST(ProjectionScale, ValuesAndFallbacks) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path p = dir / "game.toml";
    // The limits are 0 exclusive and 8 inclusive, so 8 is kept while 8.0001 falls back to 1.0. An
    // absent key or table gives 1.0 silently; a value that is present but unusable gives 1.0 with
    // a logged reason.
    struct Case {
        const char* toml;
        double want;
        const char* log;  // part of the line, or null for none
    } cases[] = {
        {"[video]\nfov_scale = 8\n", 8.0, nullptr},
        {"[video]\nfov_scale = 8.0001\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = 0\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = 2\n", 2.0, nullptr},
        {"[video]\nfov_scale = 1.25\n", 1.25, nullptr},
        {"[video]\nfov_scale = \"1.2\"\n", 1.0, "must be a number"},
        {"[video]\nfov_scale = nan\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = inf\n", 1.0, "must be > 0 and <= 8"},
        {"[game]\nname = \"x\"\n", 1.0, nullptr},
        {"[video]\nrenderer = \"opengl\"\n", 1.0, nullptr},
        {"video = 3\n", 1.0, "[video] is not a table"},
        {"[video\n", 1.0, "TOML syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        config_test::write_file(p, c.toml);
        // Capturing has to start before the load and is ended by GetCapturedStderr; GoogleTest
        // allows one stderr capture at a time, so each pass must finish its own.
        testing::internal::CaptureStderr();
        // Exact comparison of doubles is sound here because 1.0, 1.25, 2.0 and 8.0 have exact
        // binary forms.
        EXPECT_EQ(psx_projection_scale_load_config(p), c.want);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.log) {
            // The message is checked in three pieces, so the middle may carry more detail, such as
            // a parser's own text, without breaking the test.
            EXPECT_NE(err.find(std::string("halcyne: [video] fov_scale ignored (")), std::string::npos) << err;
            EXPECT_NE(err.find(c.log), std::string::npos) << err;
            EXPECT_NE(err.find("); using 1.0 (faithful)\n"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // A missing file also gives 1.0, but unlike a file without the key it must be reported, with
    // its name in the message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_projection_scale_load_config(dir / "missing.toml"), 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing.toml"), std::string::npos) << err;
}

}  // namespace
