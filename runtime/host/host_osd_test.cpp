// The on-screen display: items, expiry on the wrapping millisecond clock, the images and their
// sizes, the volume, and whether a present is needed.
#include <gtest/gtest.h>

#include <string>

#include "runtime/host/font8x8.h"
#include "runtime/host/host_osd.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

u32 s_osd_now = 0;
u32 osd_clock_now() { return s_osd_now; }

class Osd : public ::testing::Test {
protected:
    void SetUp() override {
        s_osd_now = 1000;
        host_osd_set_clock_for_tests(osd_clock_now);
        host_osd_reset();
        host_volume_set(100);
        psx_savestate_menu_set_state(0, 0);
    }
    void TearDown() override {
        host_osd_reset();
        host_osd_set_clock_for_tests(nullptr);
    }
    static bool image(int* w = nullptr, int* h = nullptr, const u32** px = nullptr) {
        const u32* p = nullptr;
        int iw = -1, ih = -1;
        const int r = host_osd_image(&p, &iw, &ih);
        if (!r) {
            EXPECT_TRUE(p == nullptr && iw == 0 && ih == 0);
        }
        if (w) *w = iw;
        if (h) *h = ih;
        if (px) *px = p;
        return r != 0;
    }
    // The glyph cell of character `c` on line `l` holds glyph `g` drawn at double size.
    static bool cell_shows(const u32* px, int w, int c, int l, unsigned char g) {
        return cell_shows_rows(px, w, c, l, FONT8X8[g - 32]);
    }
    static bool cell_shows_rows(const u32* px, int w, int c, int l, const u8* rows) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool on = (rows[y / 2] >> (x / 2)) & 1;
                if (px[(4 + 16 * l + y) * w + 4 + 16 * c + x] != (on ? 0xFFFFFFFFu : 0xFF202020u)) return false;
            }
        }
        return true;
    }
};

TEST_F(Osd, MessagesLiveForTheirDurationAcrossTheTickWrap) {
    struct Case {
        const char* what;
        u32 start;
        int ms;
        u32 last_shown;  // ms after the push still shown; one more and it is gone
    } const cases[] = {
        {"duration 0 gives 2,000 ms", 1000, 0, 1999},
        {"a negative duration gives 2,000 ms", 1000, -5, 1999},
        {"500 ms", 1000, 500, 499},
        {"across the 32-bit wrap", 0xFFFFFF00u, 1000, 999},
    };
    for (const Case& c : cases) {
        host_osd_reset();
        s_osd_now = c.start;
        host_osd_push("Quick saved", c.ms);
        s_osd_now = c.start + c.last_shown;
        EXPECT_TRUE(image()) << c.what;
        EXPECT_STREQ(host_osd_last_text(), "Quick saved") << c.what;
        s_osd_now = c.start + c.last_shown + 1;
        EXPECT_FALSE(image()) << c.what;
        EXPECT_STREQ(host_osd_last_text(), "") << c.what;
    }
}

TEST_F(Osd, TextIsCutToSixtyThreeAndEmptyPushesAreIgnored) {
    const std::string seventy(70, 'x');
    host_osd_push(seventy.c_str(), 0);
    EXPECT_EQ(std::string(host_osd_last_text()), seventy.substr(0, 63));
    int w = 0, h = 0;
    ASSERT_TRUE(image(&w, &h));
    EXPECT_EQ(w, 16 * 63 + 8);
    EXPECT_EQ(h, 24);
    host_osd_push("", 0);
    host_osd_push(nullptr, 0);
    EXPECT_EQ(std::string(host_osd_last_text()), seventy.substr(0, 63));
}

TEST_F(Osd, ImageSizes) {
    struct Case {
        std::string text;
        int w, h;
    } const cases[] = {
        {"", 8, 24},
        {"A", 24, 24},
        {"ab\nlonger", 16 * 6 + 8, 40},
        {"1\n2\n3\n4\n5", 24, 56},        // at most three lines
        {std::string(200, 'w'), 1032, 24},  // at most 64 characters a line
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        host_osd_measure(c.text.c_str(), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

TEST_F(Osd, TheMessageHidesTheStatusLineUntilItExpires) {
    EXPECT_EQ(host_osd_set_status("Game 60 FPS"), 11);
    int w = 0, h = 0;
    const u32* px = nullptr;
    ASSERT_TRUE(image(&w, &h, &px));
    EXPECT_EQ(w, 16 * 11 + 8);
    EXPECT_TRUE(cell_shows(px, w, 0, 0, 'G'));

    host_osd_push("Hi", 300);
    ASSERT_TRUE(image(&w, &h, &px));
    EXPECT_EQ(w, 16 * 2 + 8);
    EXPECT_TRUE(cell_shows(px, w, 0, 0, 'H'));
    EXPECT_TRUE(cell_shows(px, w, 1, 0, 'i'));
    EXPECT_EQ(px[0], 0xFF202020u);

    // With diagnostics: the message and both lines, the status line still hidden.
    EXPECT_NE(host_osd_set_diagnostics("d1", "\x01"), 0);
    EXPECT_EQ(host_osd_set_diagnostics("d1", "\x01"), 0);  // unchanged
    ASSERT_TRUE(image(&w, &h, &px));
    EXPECT_EQ(h, 16 * 3 + 8);
    EXPECT_TRUE(cell_shows(px, w, 0, 1, 'd'));
    EXPECT_TRUE(cell_shows(px, w, 0, 2, '?'));  // outside 32..126

    s_osd_now += 300;
    ASSERT_TRUE(image(&w, &h, &px));
    EXPECT_EQ(w, 16 * 11 + 8);
    EXPECT_TRUE(cell_shows(px, w, 0, 0, 'G'));
    EXPECT_EQ(host_osd_set_diagnostics(nullptr, nullptr), 0);
    ASSERT_TRUE(image(&w, &h));
    EXPECT_EQ(h, 24);
    EXPECT_EQ(host_osd_set_status(nullptr), 1);
    EXPECT_EQ(host_osd_set_status(""), 0);  // nothing was shown
    EXPECT_FALSE(image());
}

TEST_F(Osd, UnicodeTextsDrawOneGlyphACharacter) {
    // The program's own texts are UTF-8: the em dash is one character with its own glyph.
    host_osd_push("Rewind is off \u2014 enable it in Settings", 1800);
    int w = 0, h = 0;
    const u32* px = nullptr;
    ASSERT_TRUE(image(&w, &h, &px));
    EXPECT_EQ(w, 16 * 37 + 8);
    EXPECT_TRUE(cell_shows(px, w, 13, 0, ' '));
    ASSERT_NE(font8_glyph(0x2014), nullptr);
    EXPECT_TRUE(cell_shows_rows(px, w, 14, 0, font8_glyph(0x2014)));
    EXPECT_TRUE(cell_shows(px, w, 15, 0, ' '));
    EXPECT_TRUE(cell_shows(px, w, 16, 0, 'e'));

    // A character without a glyph is one "?"; malformed bytes are one "?" each.
    struct Case {
        const char* text;
        int chars;
    } const cases[] = {
        {"a\u00E9b", 3},        // two bytes, no glyph
        {"a\xF0\x9F\x98\x80" "b", 3},  // four bytes, no glyph
        {"a\xE2\x80", 3},        // cut short at the end
        {"a\xC0\xAF" "b", 4},       // overlong
        {"a\xED\xA0\x80" "b", 5},   // a surrogate
        {"a\x80" "b", 3},           // a lone continuation byte
    };
    for (const Case& c : cases) {
        host_osd_push(c.text, 1000);
        ASSERT_TRUE(image(&w, &h, &px)) << c.text;
        EXPECT_EQ(w, 16 * c.chars + 8) << c.text;
        for (int i = 1; i < c.chars - 1; ++i) EXPECT_TRUE(cell_shows(px, w, i, 0, '?')) << c.text << " " << i;
    }
    // The panels' font takes the same characters.
    u32 img[8 * 8 * 3] = {};
    font8_text(img, 24, 8, 0, 0, "-\u2014-", 0xFFFFFFFFu);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img[3 * 24 + 8 + x], 0xFFFFFFFFu) << x;
}

TEST_F(Osd, VolumeMeterFillsItsRows) {
    struct Case {
        int percent, rows;
    } const cases[] = {{0, 0}, {1, 2}, {50, 116}, {100, 232}, {140, 232}, {-4, 0}};
    for (const Case& c : cases) {
        host_osd_show_volume(c.percent, 0);
        const u32* px = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(host_osd_volume_image(&px, &w, &h), 1);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 240);
        int filled = 0;
        for (int y = 4; y < 236; ++y) {
            const u32 p = px[y * 32 + 16];
            filled += p == 0xFFFFFFFFu;
            if (p == 0xFFFFFFFFu) {
                EXPECT_GE(y, 236 - c.rows);  // the bottom rows only
            }
        }
        EXPECT_EQ(filled, c.rows) << c.percent;
        EXPECT_EQ(px[0], 0xFFE0E0E0u);
        EXPECT_EQ(px[239 * 32 + 31], 0xFFE0E0E0u);
        EXPECT_EQ(px[120 * 32 + 3], 0xFFE0E0E0u);
        EXPECT_EQ(px[5 * 32 + 4], c.rows == 232 ? 0xFFFFFFFFu : 0xFF202020u);
    }
    s_osd_now += 2000;
    const u32* px = reinterpret_cast<const u32*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(host_osd_volume_image(&px, &w, &h), 0);
    EXPECT_TRUE(px == nullptr && w == 0 && h == 0);
}

TEST_F(Osd, VolumeAdjustClampsAndShowsTheMeter) {
    EXPECT_EQ(host_volume_adjust(-150), 0);
    EXPECT_EQ(host_volume_get(), 0);
    const u32* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(host_osd_volume_image(&px, &w, &h), 1);
    for (int y = 4; y < 236; ++y) EXPECT_EQ(px[y * 32 + 10], 0xFF202020u);  // empty interior
    host_volume_set(98);
    EXPECT_EQ(host_volume_adjust(5), 100);
    host_volume_set(-3);
    EXPECT_EQ(host_volume_get(), 0);
    host_volume_set(250);
    EXPECT_EQ(host_volume_get(), 100);
}

TEST_F(Osd, OneMorePresentAfterTheLastItemGoes) {
    EXPECT_EQ(host_osd_needs_present(), 0);
    host_osd_push("Saved slot 1", 100);
    host_volume_adjust(-5);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    s_osd_now += 100;  // the message goes, the meter stays
    EXPECT_EQ(host_osd_needs_present(), 1);
    s_osd_now += 2000;  // the meter goes too
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_needs_present(), 1);  // until a present is done
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);

    // A status line cleared asks for one present too.
    host_osd_set_status("x");
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_set_status(nullptr);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);

    // The open slot menu alone.
    psx_savestate_menu_set_state(1, 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 1);
    psx_savestate_menu_set_state(0, 0);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

}  // namespace
