/*
 * Checks that a path's text is its native bytes, and that conversion from text accepts or refuses
 * whole strings by their UTF-8 form.
 */
#include "runtime/platform/psx_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PsxPath, Utf8IsTheNativeText) {
    const std::filesystem::path p("/mods/installed/caf\xC3\xA9/1.0.0/manifest.toml");
    EXPECT_EQ(psx_path::utf8(p), p.native());
}

TEST(PsxPath, FromUtf8TakesOnlyWellFormedText) {
    // Several rows sit on either side of a limit: F4 8F BF BF is the last code point, and F4 90 is
    // refused on its second byte. The text with a zero byte is built with an explicit length,
    // since a plain literal would stop at "a".
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain/name.bin", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},           // U+20AC
        {"\xF0\x9F\x98\x80", true},       // U+1F600
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {std::string("a\0b", 3), true},   // U+0000 is text
        {"\xE9", false},                  // Latin-1
        {"\xC3", false},                  // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},              // overlong '/'
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},          // surrogate U+D800
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                  // a lone continuation byte
        {"\xE2\x28\xA1", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        // Preset so that a refused text can be seen to leave the path alone.
        std::filesystem::path p("untouched");
        EXPECT_EQ(psx_path::from_utf8(c.text, p), c.ok) << c.text;
        EXPECT_EQ(p.native(), c.ok ? c.text : "untouched") << c.text;
    }
}

}  // namespace
