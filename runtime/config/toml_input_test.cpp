#include "runtime/config/toml_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/config/test/config_test_util.h"
#include "runtime/config/game_config.h"
#include "runtime/config/game_toml_upsert.h"
#include "runtime/config/projection_scale.h"
#include "runtime/config/user_settings.h"

namespace {

using namespace HalcyneV4;
namespace fs = std::filesystem;

std::string parse_error(const std::string& text) {
    try {
        parse_config_text(text, "t.toml");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The TOML library reads past its buffer when it reports a bad byte inside a literal string
// (single or triple quoted, value or key); no such text may reach it.
TEST(TomlEncoding, BytesThatAreNoUtf8AreRefusedWithTheirLine) {
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"literal string", "a = '\xEC'\n", "line 1: byte 0xEC"},
        {"multi-line literal string", "a = 1\nb = '''x\n\xEC'''\n", "line 3: byte 0xEC"},
        {"literal key", "'\xEC' = 1\n", "line 1: byte 0xEC"},
        {"literal key in a table header", "[t.'\xEC']\n", "line 1: byte 0xEC"},
        {"basic string", "a = \"\xEC\"\n", "line 1: byte 0xEC"},
        {"comment", "# \xFF\n", "line 1: byte 0xFF"},
        {"overlong form", "a = '\xC0\x80'\n", "line 1: byte 0xC0"},
        {"surrogate", "a = '\xED\xA0\x80'\n", "line 1: byte 0xED"},
        {"past U+10FFFF", "a = '\xF4\x90\x80\x80'\n", "line 1: byte 0xF4"},
        {"cut short at the end", "a = 1\n# \xE2\x82", "line 2: byte 0xE2"},
        {"lone continuation byte", "a = '\x80'\n", "line 1: byte 0x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.text),
                  "TOML syntax error in t.toml: " + c.message + " is not valid UTF-8 (a TOML file must be UTF-8 text)")
            << c.what;
    }
    // UTF-8 of every length, a byte-order mark and control-free ASCII pass on to the library.
    const std::string good = "\xEF\xBB\xBF" "a = '\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'\n"
                             "b = '''\xF4\x8F\xBF\xBF'''\n# \xED\x9F\xBF\n";
    EXPECT_EQ(toml_encoding_problem(good), "");
    const toml::value v = parse_config_text(good, "t.toml");
    EXPECT_EQ(toml::find<std::string>(v, "a"), "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
}

// The fixture is the three bytes that made the library overread, in a game.toml: every reader
// refuses it the way it refuses any other broken file.
TEST(TomlEncoding, EveryReaderRefusesTheFixture) {
    const fs::path dir = config_test::fresh_dir();
    const fs::path fixture = fs::path(HALCYNE_TESTDATA_DIR) / "literal_string_bad_utf8.toml";
    const fs::path file = dir / "game.toml";
    fs::copy_file(fixture, file);
    const std::string want = "TOML syntax error in " + file.string() +
                             ": line 2: byte 0xEC is not valid UTF-8 (a TOML file must be UTF-8 text)";
    try {
        parse_config_file(file);
        ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), want);
    }
    EXPECT_THROW(load_game_config(file), std::runtime_error);
    EXPECT_TRUE(load_user_settings(file).parse_failed);
    EXPECT_EQ(psx_projection_scale_load_config(file), 1.0);
    // The edit of a file that does not parse is made by text alone, the bad line kept as it was.
    const std::vector<u8> before = halcyne_test::read_bytes(file);
    EXPECT_TRUE(upsert_game_toml_controller_bool(file, "analog", true));
    const std::vector<u8> after = halcyne_test::read_bytes(file);
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

}  // namespace
