/*
 * Runs the options code end to end through real files in a fresh folder and through guest RAM:
 * reading the TOML, loading saved values, replacing guest stores, saving, reporting and set-up.
 * The module keeps its state in globals, so the fixture resets it around each test, and a reset in
 * the middle of a test stands for a new run. Tests put bytes straight into RAM, where a save picks
 * them up, and observe loaded values through psx_game_option_store or the JSON report.
 */
#include "runtime/config/game_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/config/test/config_test_util.h"
#include "runtime/bus/bus.h"

namespace fs = std::filesystem;
using HalcyneV4::GameOption;
using HalcyneV4::load_game_options;

namespace {

// Indexed by the low part of a guest address: the option at 0x80001000 is ram()[0x1000].
u8* ram() { return memory_get_ram_ptr(); }

std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// Holds the folder and the two-option set-up that most value tests share. Resetting in TearDown as
// well keeps an armed option from reaching tests outside this fixture.
class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = config_test::fresh_dir();
        game_options_reset_for_tests();
        // Clears 64 KiB, which covers the RAM offsets used below; a leftover byte would make the
        // all-zero save test write a file.
        std::memset(ram(), 0, 0x10000);
    }
    void TearDown() override { game_options_reset_for_tests(); }
    // Gives the exception's text, or "(loaded)" when nothing was thrown, so a test can ask for the
    // exact message or only for some failure.
    std::string error_of(const std::string& toml) {
        config_test::write_file(dir_ / "game_options.toml", toml);
        try {
            load_game_options(dir_ / "game_options.toml");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }
    // Two options: "volume" (1 byte at 0x80001000, 0..100) and "speed" (2 bytes at 0x80001010).
    int configure(const std::string& values) {
        // An empty string means "write no file", not "write an empty one", and a values file from
        // an earlier call stays where it is.
        if (!values.empty()) config_test::write_file(values_path(), values);
        const u32 addrs[] = {0x80001000u, 0x80001010u};
        const u32 sizes[] = {1, 2};
        const char* names[] = {"volume", "speed"};
        // The full i32 span for speed is what set-up passes for an option without a range.
        const i32 mins[] = {0, INT32_MIN};
        const i32 maxs[] = {100, INT32_MAX};
        // The result is the number of accepted lines in the values file, which the tests compare
        // directly.
        return game_options_configure(values_path().c_str(), addrs, sizes, names, mins, maxs, 2);
    }
    fs::path values_path() const { return dir_ / "game.options"; }
    static std::string json(int size = 4096) {
        std::string out(static_cast<size_t>(size), '\0');
        // The size passed includes room for the terminator; the string is then cut to the length
        // the report returned.
        out.resize(static_cast<size_t>(game_options_debug_json(out.data(), size)));
        return out;
    }
    fs::path dir_;
};

// ---- game_options.toml ----

TEST_F(GameOptionsTest, ReaderTakesEachKeyByItsRule) {
    // One address has the 0x prefix and the other has not, and both are read as hex. The second
    // option leaves out init_store_pc and max, the optional keys.
    config_test::write_file(dir_ / "game_options.toml",
                            "[[option]]\nname = \"volume\"\naddr = \"80001000\"\nsize = 1\ninit_store_pc = \"0x80012340\"\n"
                            "max = 100\nmin = 10\n"
                            "[[option]]\nname = \"speed\"\naddr = \"0x1010\"\nsize = 2\nmin = 5\n");
    const std::vector<GameOption> o = load_game_options(dir_ / "game_options.toml");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].name, "volume");
    EXPECT_EQ(o[0].addr, 0x80001000u);
    EXPECT_EQ(o[0].init_store_pc, 0x80012340u);
    EXPECT_TRUE(o[0].has_range);
    EXPECT_EQ(o[0].min, 10);
    EXPECT_EQ(o[0].max, 100);
    EXPECT_EQ(o[1].size, 2u);
    EXPECT_FALSE(o[1].has_range);  // min without max is ignored
    EXPECT_EQ(o[1].min, 0);
    EXPECT_TRUE(load_game_options("").empty());
    EXPECT_TRUE(load_game_options(dir_ / "missing.toml").empty());
    // Valid TOML without an option table is an empty list, not an error.
    config_test::write_file(dir_ / "empty.toml", "[other]\nx = 1\n");
    EXPECT_TRUE(load_game_options(dir_ / "empty.toml").empty());
}

TEST_F(GameOptionsTest, ReaderMessages) {
    // A valid start of an entry, so each case adds just the keys it is about.
    const std::string head = "[[option]]\nname = \"vol\"\naddr = \"1000\"\n";
    EXPECT_EQ(error_of(head + "size = 3\n"), "game_options [[option]] 'vol' size must be 1 or 2: 3");
    EXPECT_EQ(error_of(head + "size = 1\nmax = 4\nmin = 5\n"), "game_options 'vol' max (4) < min (5)");
    // The hex errors carry the label the reader passes in, which is how the option's name gets
    // into them.
    EXPECT_EQ(error_of("[[option]]\nname = \"vol\"\naddr = \"xyz\"\nsize = 1\n"),
              "config field 'game_options [[option]] 'vol' addr': expected hex string, got 'xyz' (stoul)");
    EXPECT_EQ(error_of(head + "size = 1\ninit_store_pc = \"zz\"\n"),
              "config field 'game_options 'vol' init_store_pc': expected hex string, got 'zz' (stoul)");
    // From here on the checks are loose: these cases only need to fail, or to contain the syntax
    // error prefix.
    EXPECT_NE(error_of("[[option]]\naddr = \"1000\"\nsize = 1\n"), "(loaded)");    // no name
    EXPECT_NE(error_of(head + "size = \"1\"\n"), "(loaded)");                    // wrong type
    EXPECT_NE(error_of("[[option]\n").find("TOML syntax error in "), std::string::npos);
}

// ---- The values file ----

TEST_F(GameOptionsTest, ValuesFileLinesAreReadLikeStrtol) {
    // Of these lines only volume and speed count. 0x10 is read as 16 and 010 as octal 8, while
    // "noise" names no option and the last line has no '='.
    EXPECT_EQ(configure("# header\n\nformat_version=1\nvolume=0x10\nspeed=010\nnoise=3\nno equals sign\n"), 2);
    EXPECT_EQ(psx_game_option_store(0x80001000u, 99), 16u);
    EXPECT_EQ(psx_game_option_store(0x00001010u, 99), 8u);  // any segment
    // Lies between the two options and matches neither, so the guest's own value comes back.
    EXPECT_EQ(psx_game_option_store(0x80001004u, 99), 99u);
    const std::string j = json();
    // "cur" is 0 next to "loaded" 16 because loading does not touch guest RAM; the value gets
    // there only through a store.
    EXPECT_NE(j.find("{\"count\":2,\"have_file\":1,\"fopen\":1,\"matched\":2,\"rejected\":0,\"version_rejected\":0,"
                     "\"format_version\":1,\"path\":\"" +
                     values_path().string() + "\",\"fields\":[{\"name\":\"volume\",\"addr\":\"0x80001000\",\"size\":1,"
                     "\"min\":0,\"max\":100,\"loaded\":16,\"valid\":1,\"cur\":0},"),
              std::string::npos)
        << j;
}

TEST_F(GameOptionsTest, ValuesFileEdgeCases) {
    // In the last column 77 means the store went through unchanged. The "above max" row shows that
    // one accepted option does not open the gate for another: speed sets have_file, yet volume
    // keeps 77.
    const struct {
        const char* what;
        const char* file;
        int loaded;
        const char* report;
        u32 volume_store;  // what a store of 77 to volume becomes
    } cases[] = {
        {"blank before =", "volume =5\n", 0, "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":0,", 77},
        {"newer format", "format_version=2\nvolume=5\n", 0,
         "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":0,\"version_rejected\":1,", 77},
        {"newer format after a value", "volume=5\nformat_version=2\n", 0,
         "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":0,\"version_rejected\":1,", 77},
        {"below min", "volume=-1\n", 0, "\"have_file\":0,\"fopen\":1,\"matched\":0,\"rejected\":1,", 77},
        {"above max", "volume=101\nspeed=7\n", 1, "\"have_file\":1,\"fopen\":1,\"matched\":1,\"rejected\":1,", 77},
        {"repeated name counts twice", "volume=1\nvolume=2\n", 2, "\"have_file\":1,\"fopen\":1,\"matched\":2,", 2},
    };
    for (const auto& c : cases) {
        // Configure leaves old loaded numbers in the table, so the full reset keeps one case's
        // numbers out of the next case's report.
        game_options_reset_for_tests();
        EXPECT_EQ(configure(c.file), c.loaded) << c.what;
        EXPECT_NE(json().find(c.report), std::string::npos) << c.what << "\n" << json();
        EXPECT_EQ(psx_game_option_store(0x80001000u, 77), c.volume_store) << c.what;
    }
    // A value read before the newer format line stays in the report, unused.
    game_options_reset_for_tests();
    configure("volume=5\nformat_version=2\n");
    EXPECT_NE(json().find("\"name\":\"volume\",\"addr\":\"0x80001000\",\"size\":1,\"min\":0,\"max\":100,"
                          "\"loaded\":5,\"valid\":1,"),
              std::string::npos)
        << json();
    EXPECT_EQ(psx_game_option_store(0x80001000u, 77), 77u);
    game_options_reset_for_tests();
    // Needed because configure("") does not remove the file written just above, which would be
    // loaded again.
    fs::remove(values_path());
    EXPECT_EQ(configure(""), 0);  // no file
    EXPECT_NE(json().find("\"have_file\":0,\"fopen\":0,"), std::string::npos);
}

TEST_F(GameOptionsTest, OnlyTheFirstThirtyTwoOptionsArePersisted) {
    std::vector<u32> addrs(33), sizes(33, 1);
    std::vector<std::string> names(33);
    std::vector<const char*> ptrs(33);
    // Each option gets a different nonzero byte, i + 1, so a saved line shows which address it was
    // read from: opt31 reads offset 0x101F and must save 32.
    for (int i = 0; i < 33; ++i) {
        addrs[i] = 0x80001000u + static_cast<u32>(i);
        names[i] = "opt" + std::to_string(i);
        ptrs[i] = names[i].c_str();
        ram()[0x1000 + i] = static_cast<u8>(i + 1);
    }
    // Null mins and maxs stand for no range, and the 33rd option has to be dropped without an
    // error.
    game_options_configure(values_path().c_str(), addrs.data(), sizes.data(), ptrs.data(), nullptr, nullptr, 33);
    EXPECT_NE(json(1 << 16).find("\"count\":32,"), std::string::npos);
    ASSERT_EQ(game_options_save_now(), 1);
    const std::string text = read_text(values_path());
    EXPECT_NE(text.find("opt31=32\n"), std::string::npos);
    EXPECT_EQ(text.find("opt32"), std::string::npos);
}

TEST_F(GameOptionsTest, SaveWritesTheCurrentGuestValues) {
    configure("");
    ram()[0x1000] = 42;
    ram()[0x1010] = 0x34;
    // The high byte comes second: 0x12 above 0x34 is 0x1234, saved in decimal as 4660.
    ram()[0x1011] = 0x12;
    ASSERT_EQ(game_options_save_now(), 1);
    // Compares the whole file, so the header, the version line and the order of the options are
    // all fixed here.
    EXPECT_EQ(read_text(values_path()),
              "# Persistent game options (issue #5). Written by the runtime on exit.\n"
              "format_version=1\nvolume=42\nspeed=4660\n");
}

TEST_F(GameOptionsTest, AllZeroAndNothingLoadedWritesNothing) {
    configure("");
    EXPECT_EQ(game_options_save_now(), 0);
    EXPECT_FALSE(fs::exists(values_path()));
    game_options_reset_for_tests();
    // The file opens, but 500 is over the maximum of 100, so have_file stays 0 and the save must
    // leave the file as it is.
    configure("volume=500\n");  // out of range: nothing loaded
    EXPECT_EQ(game_options_save_now(), 0);
    EXPECT_EQ(read_text(values_path()), "volume=500\n");
    // A loaded file is rewritten even when every value is now 0.
    game_options_reset_for_tests();
    // RAM is still all zero, so only the accepted value makes this save write.
    configure("volume=5\n");
    EXPECT_EQ(game_options_save_now(), 1);
    EXPECT_NE(read_text(values_path()).find("volume=0\n"), std::string::npos);
}

TEST_F(GameOptionsTest, OptionsSurviveARestart) {
    // Empty on purpose: set-up takes only the folder from this path.
    config_test::write_file(dir_ / "game" / "game.toml", "");
    config_test::write_file(dir_ / "game" / "game_options.toml",
                            "[[option]]\nname = \"volume\"\naddr = \"80001000\"\nsize = 1\nmax = 100\n"
                            "[[option]]\nname = \"speed\"\naddr = \"80001010\"\nsize = 2\n");
    testing::internal::CaptureStdout();
    // The state folder does not exist yet. Arming still works, as it only tries to open the values
    // file for reading; the folder is created below, before the save.
    EXPECT_EQ(game_options_setup(dir_ / "game" / "game.toml", "SLPS-00001", dir_ / "state"), 2);
    const fs::path values = dir_ / "state" / "SLPS-00001.options";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "halcyne: game options persistence armed (2 field(s)) -> " + values.string() + "\n");
    fs::create_directories(dir_ / "state");
    ram()[0x1000] = 70;
    ram()[0x1010] = 0x00;
    // With the low byte 0 and the high byte 2, speed is 0x0200, which is the 512 expected after
    // the restart.
    ram()[0x1011] = 0x02;
    ASSERT_EQ(game_options_save_now(), 1);

    // The next run: the game initialises its options; the stores take the saved values.
    game_options_reset_for_tests();
    // With the module reset and RAM cleared, the values file is the only place 70 and 512 can come
    // from.
    std::memset(ram(), 0, 0x2000);
    testing::internal::CaptureStdout();
    game_options_setup(dir_ / "game" / "game.toml", "SLPS-00001", dir_ / "state");
    testing::internal::GetCapturedStdout();
    // The game's own initial values, 50 and 1, must lose to the saved ones.
    EXPECT_EQ(psx_game_option_store(0x80001000u, 50), 70u);
    EXPECT_EQ(psx_game_option_store(0x80001010u, 1), 512u);
}

TEST_F(GameOptionsTest, SetUpEdges) {
    config_test::write_file(dir_ / "game_options.toml", "[[option]]\nname = \"v\"\naddr = \"1000\"\nsize = 9\n");
    testing::internal::CaptureStderr();
    // The reader throws on size 9, so set-up logs the message and returns 0 before configure is
    // reached.
    EXPECT_EQ(game_options_setup(dir_ / "game.toml", "", dir_), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halcyne: game_options.toml ignored: game_options [[option]] 'v' size must be 1 or 2: 9\n");

    config_test::write_file(dir_ / "game_options.toml", "[[option]]\nname = \"v\"\naddr = \"1000\"\nsize = 1\n");
    // Each id is paired with the file stem expected for it. Separators turn into underscores while
    // dots stay, so "../../x" remains inside the state folder; an empty id and ".." fall back to
    // "game".
    for (const auto& [id, stem] : std::vector<std::pair<std::string, std::string>>{
             {"", "game"}, {"../../x", ".._.._x"}, {"..", "game"}, {"a\\b", "a_b"}}) {
        testing::internal::CaptureStdout();
        game_options_setup(dir_ / "game.toml", id, dir_);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("-> " + (dir_ / (stem + ".options")).string() + "\n"),
                  std::string::npos)
            << id;
    }

    // The line counts the file's options, also past the 32 that are kept.
    std::string many;
    // The decimal digits are read as hex, giving 0x1000 to 0x1032 with gaps, but no address occurs
    // twice.
    for (int i = 0; i < 33; ++i) many += "[[option]]\nname = \"o" + std::to_string(i) + "\"\naddr = \"" +
                                       std::to_string(1000 + i) + "\"\nsize = 1\n";
    config_test::write_file(dir_ / "game_options.toml", many);
    testing::internal::CaptureStdout();
    // The result and the log differ by design of the interface: 32 options are armed, while the
    // line reports the 33 declared.
    EXPECT_EQ(game_options_setup(dir_ / "game.toml", "many", dir_), 32);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "halcyne: game options persistence armed (33 field(s)) -> " +
                                                          (dir_ / "many.options").string() + "\n");
}

TEST_F(GameOptionsTest, DebugReportEscapesNamesAndNeverOverruns) {
    const u32 addrs[] = {0x80001000u, 0x80001001u};
    const u32 sizes[] = {1, 1};
    const char* names[] = {"say \"hi\"\\", "b"};
    const std::string path = (dir_ / "a\\b.options").string();
    game_options_configure(path.c_str(), addrs, sizes, names, nullptr, nullptr, 2);
    const std::string full = json();
    // Backslashes in the path are turned into slashes before escaping, so none is left to escape.
    EXPECT_NE(full.find("\"path\":\"" + (dir_ / "a/b.options").string() + "\""), std::string::npos) << full;
    EXPECT_NE(full.find("\"name\":\"say \\\"hi\\\"\\\\\""), std::string::npos) << full;
    EXPECT_EQ(full.substr(full.size() - 2), "]}");
    // The sizes go from no text at all, through a cut head, to a buffer just too small for the
    // full report.
    for (int size : {1, 10, 200, static_cast<int>(full.size()) - 1}) {
        // Filled with a nonzero byte, so a missing terminator makes strlen run past the returned
        // length and the check below fails.
        std::string buf(static_cast<size_t>(size), '\x7F');
        const int n = game_options_debug_json(buf.data(), size);
        EXPECT_LT(n, size) << size;
        EXPECT_EQ(std::strlen(buf.c_str()), static_cast<size_t>(n)) << size;
    }
    char one[1];
    // The single byte goes to the terminator, leaving a length of 0.
    EXPECT_EQ(game_options_debug_json(one, 1), 0);
    EXPECT_EQ(game_options_debug_json(nullptr, 10), 0);
}

}  // namespace
