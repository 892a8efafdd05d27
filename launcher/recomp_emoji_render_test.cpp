// The flag sheet and the glyph renderer: sheets accepted and refused, cells present by alpha,
// flags scaled by box averaging, and the premultiplied-to-straight conversion.
#include "launcher/recomp_emoji_render.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/test/emoji_sheet_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

// The UTF-8 of a regional-indicator pair.
std::string flag_pair(char a, char b) {
    // Takes upper-case letters only, since the offset is counted from 'A'. 'U' is 20, so U+1F1FA,
    // encoded F0 9F 87 BA.
    std::string s;
    for (char c : {a, b}) {
        const unsigned cp = 0x1F1E6u + static_cast<unsigned>(c - 'A');
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// The steps share the one loaded sheet, so their order matters: later checks rely on which load
// last succeeded.
TEST(EmojiFlags, SheetsCellsAndSizes) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("emoji_flags");
    ASSERT_EQ(recomp_emoji_flags_load(emoji_test_sheet(dir, "a.png", 520, 520, {{'U', 'S'}, {'F', 'R'}}).c_str()), 1);
    // 520 / 26 = 20 in both directions.
    EXPECT_EQ(recomp_emoji_flags_cell_width(), 20);
    EXPECT_EQ(recomp_emoji_flags_cell_height(), 20);
    EXPECT_EQ(recomp_emoji_flags_available(), 1);
    EXPECT_EQ(recomp_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('S', 'U'), 0) << "row is the first letter";
    EXPECT_EQ(recomp_emoji_flags_has('Z', 'Z'), 0) << "a transparent cell has no flag";
    // A digit has no letter index, so the lookup ends before the table is read.
    EXPECT_EQ(recomp_emoji_flags_has('1', 'A'), 0);
    // 525 leaves 5 over when divided by 26, so the cells could not be equal.
    EXPECT_EQ(recomp_emoji_flags_load(emoji_test_sheet(dir, "b.png", 525, 520, {}).c_str()), 0);
    // 13 pixels cannot give 26 columns even one pixel each.
    EXPECT_EQ(recomp_emoji_flags_load(emoji_test_sheet(dir, "c.png", 13, 13, {}).c_str()), 0);
    EXPECT_EQ(recomp_emoji_flags_load((dir / "missing.png").c_str()), 0);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1) << "a rejected sheet leaves the old one";

    RecompEmojiImage img{};
    // Enlarges a 20-pixel cell to 26, the case where some source spans would be empty without the
    // one-pixel minimum.
    ASSERT_EQ(recomp_emoji_flags_render('u', 's', 26, &img), 1);
    EXPECT_EQ(img.width, 26);
    EXPECT_EQ(img.height, 26);
    EXPECT_EQ(img.pixels[0], 255);
    EXPECT_EQ(img.pixels[3], 255);
    recomp_emoji_free(&img);
    EXPECT_EQ(img.pixels, nullptr);
    // The image was released just above, so these failing calls have no pixels to lose when they
    // zero it.
    EXPECT_EQ(recomp_emoji_flags_render('Z', 'Z', 26, &img), 0);
    EXPECT_EQ(recomp_emoji_flags_render('U', 'S', 0, &img), 0);
    // The flag's size follows the request alone: no side limit as for the system renderer's text.
    ASSERT_EQ(recomp_emoji_flags_render('U', 'S', 1100, &img), 1);
    // 1100 is above k_emoji_max_image_side, which recomp_emoji_size_ok applies but the flag path
    // does not.
    EXPECT_EQ(img.width, 1100);
    EXPECT_EQ(img.height, 1100);
    // The alpha of the bottom right pixel, the last byte of the buffer: both the final line and
    // column must have been filled.
    EXPECT_EQ(img.pixels[(static_cast<size_t>(1099) * 1100 + 1099) * 4 + 3], 255);
    recomp_emoji_free(&img);

    // Cells of 1040 / 26 = 40 by 780 / 26 = 30, to tell width from height; the square sheet could
    // not.
    ASSERT_EQ(recomp_emoji_flags_load(emoji_test_sheet(dir, "d.png", 1040, 780, {{'U', 'S'}}).c_str()), 1);
    ASSERT_EQ(recomp_emoji_render(flag_pair('U', 'S').c_str(), 8, 26, &img), 1);
    // 40 x 26 / 30 = 34.67, rounded to 35.
    EXPECT_EQ(img.width, 35) << "40 x 30 cells at 26 pixels";
    recomp_emoji_free(&img);
    // F,R was on the first sheet; loading this one replaced the whole presence table.
    EXPECT_EQ(recomp_emoji_render(flag_pair('F', 'R').c_str(), 8, 26, &img), 0) << "not on this sheet";
    // Four bytes can't be a flag pair, so this goes straight to the system entry.
    EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 26, &img), 0) << "no system renderer here";
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    std::error_code ec;
    // The error_code overload reports a failed cleanup through ec instead of throwing.
    std::filesystem::remove_all(dir, ec);
}

TEST(EmojiFlags, BoxAveragingWeighsByAlpha) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("emoji_average");
    // Cell A,A of 20 x 20: a checkerboard of opaque (200, 100, 50) and transparent white.
    const int w = 520;
    // Zero-filled, so the other 675 cells are transparent and count as absent.
    std::vector<u8> px(static_cast<size_t>(w) * w * 4, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            u8* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            if ((x + y) % 2 == 0)
                p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
            else
                p[0] = p[1] = p[2] = 255;
        }
    const std::string path = (dir / "avg.png").string();
    ASSERT_TRUE(stbi_write_png(path.c_str(), w, w, 4, px.data(), w * 4));
    ASSERT_EQ(recomp_emoji_flags_load(path.c_str()), 1);
    RecompEmojiImage img{};
    // Halving 20 to 10 puts a 2 x 2 block under each output pixel, two opaque and two transparent.
    ASSERT_EQ(recomp_emoji_flags_render('A', 'A', 10, &img), 1);
    ASSERT_EQ(img.width, 10);
    for (int i = 0; i < 100; ++i) {
        const u8* p = img.pixels + 4 * i;
        ASSERT_EQ(p[0], 200);
        ASSERT_EQ(p[1], 100);
        ASSERT_EQ(p[2], 50);
        // Alpha is 2 / 4 x 255 = 127.5, which lround takes up to 128.
        ASSERT_EQ(p[3], 128) << "half the pixels opaque";
    }
    recomp_emoji_free(&img);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(EmojiFlags, PremultipliedToStraight) {
    // B G R A in, R G B A out.
    const u8 in[] = {64, 64, 64, 128, 10, 20, 200, 1, 9, 8, 7, 0, 1, 2, 3, 255, 0, 0, 100, 254};
    u8 out[sizeof in];
    recomp_emoji_unpremultiply(in, out, 5);
    // In turn: 64 x 255 / 128 = 127; colours above alpha 1 clamp to 255; alpha 0 and alpha 255
    // only swap channels; 100 x 255 / 254 truncates back to 100.
    const u8 expected[] = {127, 127, 127, 128, 255, 255, 255, 1, 7, 8, 9, 0, 3, 2, 1, 255, 100, 0, 0, 254};
    EXPECT_EQ(std::vector<u8>(out, out + sizeof out), std::vector<u8>(expected, expected + sizeof expected));
    EXPECT_TRUE(recomp_emoji_size_ok(1, 1024));
    EXPECT_FALSE(recomp_emoji_size_ok(0, 5));
    EXPECT_FALSE(recomp_emoji_size_ok(1025, 5));
}

TEST(EmojiFlags, OnlyOneRegionalIndicatorPairIsAFlagCode) {
    char a = 0, b = 0;
    const std::string us = flag_pair('U', 'S');
    EXPECT_EQ(recomp_emoji_flags_code(us.c_str(), 8, &a, &b), 1);
    EXPECT_EQ(a, 'U');
    EXPECT_EQ(b, 'S');
    // Z is the last indicator, ending in byte BF, so this pins the upper bound. Decoding needs no
    // flag on the sheet.
    const std::string zz = flag_pair('Z', 'Z');
    EXPECT_EQ(recomp_emoji_flags_code(zz.c_str(), 8, &a, &b), 1);
    EXPECT_EQ(a, 'Z');
    EXPECT_EQ(recomp_emoji_flags_code(us.c_str(), 4, &a, &b), 0) << "a lone indicator";
    // Two flags in a row are refused as well: the length must be 8, not a multiple of it.
    EXPECT_EQ(recomp_emoji_flags_code((us + us).c_str(), 16, &a, &b), 0);
    // The right length but the wrong characters: their third byte is 98 where an indicator has 87.
    EXPECT_EQ(recomp_emoji_flags_code("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, &a, &b), 0);
    EXPECT_EQ(recomp_emoji_flags_code(nullptr, 8, &a, &b), 0);
    // Starts with non-zero sizes so that the zeroing on an early failure shows.
    RecompEmojiImage img{1, 1, nullptr};
    EXPECT_EQ(recomp_emoji_render(us.c_str(), 0, 16, &img), 0);
    EXPECT_EQ(img.width, 0) << "the image is zeroed first";
    EXPECT_EQ(recomp_emoji_render(us.c_str(), 8, 16, nullptr), 0);
}
