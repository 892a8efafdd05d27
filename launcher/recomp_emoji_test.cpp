// Emoji in names: the sequence scanner, the glyph cache behind the display form and its way
// back, the input field's hook and the country flags, with a stand-in glyph renderer.
#include "launcher/recomp_emoji.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/emoji_sheet_test_util.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

// Encodes one code point by size class, one to four bytes. U+2764 takes the three-byte branch and
// becomes E2 9D A4.
std::string utf8(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Joins code points into one string, so a sequence can be written as its parts, joiners and
// selectors included.
std::string cps(std::initializer_list<unsigned> list) {
    std::string s;
    for (unsigned c : list) s += utf8(c);
    return s;
}

int s_renders = 0;
int s_image_side = 2;

// Every sequence renders as a small opaque square, except those that begin with U+1F4A9.
int emoji_test_render(const char* text, int length, int pixel_size, RecompEmojiImage* out) {
    // Counted before the refusal below, so a failed attempt shows up too.
    ++s_renders;
    *out = RecompEmojiImage{};
    // U+1F4A9 is four bytes in UTF-8, so comparing the first four is enough to recognise it.
    if (length >= 4 && std::string(text, 4) == utf8(0x1F4A9)) return 0;
    (void)pixel_size;
    out->width = out->height = s_image_side;
    // Allocated with calloc because recomp_emoji_free releases pixels with std::free.
    out->pixels = static_cast<u8*>(std::calloc(static_cast<size_t>(s_image_side) * s_image_side, 4));
    return 1;
}

struct Scan {
    int found;
    size_t start, length;
};

// The fields start at 0, so a scan that finds nothing and writes nothing still compares
// predictably.
Scan scan(const std::string& s, size_t from = 0) {
    Scan r{0, 0, 0};
    r.found = recomp_emoji_scan(s.data(), s.size(), from, &r.start, &r.length);
    return r;
}

}  // namespace

// A fresh cache with the stand-in renderer at 16 pixels.
struct EmojiCacheTest : testing::Test {
    EmojiCacheTest() {
        // The cache outlives a single test. Emptying it first makes glyph numbers start at 0,
        // which the expected U+F0000 relies on.
        emoji_cache_reset();
        emoji_set_renderer(emoji_test_render);
        emoji_set_pixel_size(16);
        s_renders = 0;
        s_image_side = 2;
    }
    ~EmojiCacheTest() override {
        emoji_cache_reset();
        emoji_set_renderer(nullptr);
    }
    static std::string show(const std::string& text, size_t capacity = 1024) {
        // The '#' filler means a terminator has to be written by emoji_display; a zeroed buffer
        // would hide a missing one. The returned pointer must be at that terminator.
        std::vector<char> out(capacity + 8, '#');
        char* end = emoji_display(text.c_str(), out.data(), capacity);
        EXPECT_EQ(*end, '\0');
        return std::string(out.data());
    }
    static std::string restore(const std::string& text) {
        // The call passes no size, so texts given to this helper must restore to fewer than 1024
        // bytes.
        char out[1024];
        emoji_restore(text.c_str(), out);
        return out;
    }
};

TEST(EmojiScan, ElementsAndTheirLengths) {
    const std::string family = cps({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    const std::string england = cps({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
    const struct {
        const char* what;
        std::string text;
        int found;
        // Counted in bytes, not code points: the keycap '1', U+FE0F, U+20E3 is 1 + 3 + 3 = 7, and
        // the heart with selector and tone 3 + 3 + 4 = 10.
        size_t start, length;
    } cases[] = {
        {"keycap with selector", cps({'1', 0xFE0F, 0x20E3}), 1, 0, 7},
        {"keycap without selector", cps({'1', 0x20E3}), 1, 0, 4},
        {"digit alone", "1", 0, 0, 0},
        {"digit and selector only", cps({'#', 0xFE0F}), 0, 0, 0},
        {"flag pair", cps({0x1F1FA, 0x1F1F8}), 1, 0, 8},
        {"lone regional indicator", cps({0x1F1FA}) + "x", 1, 0, 4},
        {"family", family, 1, 0, family.size()},
        {"trailing joiner", cps({0x1F468, 0x200D}) + "a", 1, 0, 4},
        {"heart alone", cps({0x2764}), 0, 0, 0},
        {"heart with selector", cps({0x2764, 0xFE0F}), 1, 0, 6},
        {"heart with selector and tone", cps({0x2764, 0xFE0F, 0x1F3FD}), 1, 0, 10},
        {"thumbs up with tone", cps({0x1F44D, 0x1F3FD}), 1, 0, 8},
        {"tone after tone", cps({0x1F3FB, 0x1F3FC}), 1, 0, 4},
        {"presentation outside the blocks", cps({0x231A}), 1, 0, 3},
        {"zodiac", cps({0x2648}), 1, 0, 3},
        {"tag sequence", england, 1, 0, england.size()},
        {"tag run without terminator", cps({0x1F3F4, 0xE0067, 0xE0062}), 1, 0, 4},
        {"copyright needs a selector", cps({0xA9}), 0, 0, 0},
        {"copyright with selector", cps({0xA9, 0xFE0F}), 1, 0, 5},
        {"after text", "ab" + cps({0x1F600}), 1, 2, 4},
        {"after a malformed byte",
         "\xF0\x9F"
         "a" +
             cps({0x1F600}),
         1, 3, 4},
        {"cut four-byte character", "\xF0\x9F\x98", 0, 0, 0},
        {"plain text", "hello", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Scan r = scan(c.text);
        EXPECT_EQ(r.found, c.found) << c.what;
        // Start and length are compared only for a match; a miss promises nothing about them here.
        if (c.found) {
            EXPECT_EQ(r.start, c.start) << c.what;
            EXPECT_EQ(r.length, c.length) << c.what;
        }
    }
    const std::string two = cps({0x1F600}) + "x" + cps({0x1F680});
    // Byte 1 lies inside the first emoji. Its leftover bytes must be passed over, giving the
    // second one at 4 + 1 = 5.
    EXPECT_EQ(scan(two, 1).start, 5u) << "from a later byte";
    // Starting at the very end is allowed and finds nothing.
    EXPECT_EQ(scan(two, two.size()).found, 0);
    EXPECT_EQ(recomp_emoji_scan(nullptr, 4, 0, nullptr, nullptr), 0);
}

TEST_F(EmojiCacheTest, SequencesBecomeDisplayCharactersAndComeBack) {
    const std::string family = cps({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    // Holds a joined sequence, a bare heart that is not an emoji, and the same heart with its
    // selector, which is.
    const std::string text = "Al" + family + "ice" + cps({0x2764}) + cps({0x2764, 0xFE0F});
    const std::string shown = show(text);
    // A display character is U+F0000 plus the glyph's number in order of first appearance: the
    // family is 0, the selected heart 1.
    EXPECT_EQ(shown, "Al" + utf8(0xF0000) + "ice" + cps({0x2764}) + utf8(0xF0001)) << "U+2764 alone stays";
    EXPECT_EQ(emoji_glyph_count(), 2);
    EXPECT_EQ(emoji_glyph(0)->sequence, family);
    EXPECT_TRUE(emoji_glyph(0)->ready);
    // No atlas has been built in this test, so the glyph has no slot yet.
    EXPECT_EQ(emoji_glyph(0)->atlas_slot, -1);
    EXPECT_TRUE(emoji_atlas_dirty());
    // Each image is 2 x 2 pixels of 4 bytes, so 16 bytes.
    EXPECT_EQ(emoji_pixel_total(), 2u * 16);
    // The way back must return the exact original bytes, selector and joiners included.
    EXPECT_EQ(restore(shown), text);
    EXPECT_EQ(show(text), shown);
    EXPECT_EQ(s_renders, 2) << "each sequence is rendered once";
    // A display character beyond the cache is copied as it is.
    EXPECT_EQ(restore("x" + utf8(0xF0005)), "x" + utf8(0xF0005));
}

// A new glyph marks the atlas dirty; the atlas rebuild renders every sprite again at the cache's
// size and clears the mark, so the loop rebuilds once and not every frame.
TEST_F(EmojiCacheTest, AtlasRebuildRerendersTheSpritesAndClearsTheDirtyMark) {
    show(cps({0x1F600}) + cps({0x1F680}));
    ASSERT_TRUE(emoji_atlas_dirty());
    ASSERT_EQ(s_renders, 2);
    const LauncherTheme theme = launcher_theme_for_platform("psx");
    // The context is created before apply_scale, which rebuilds the atlas, and destroyed once the
    // last rebuild is done.
    ImGuiContext* ctx = ImGui::CreateContext();
    apply_scale(&theme, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(emoji_atlas_dirty());
    // Two renders on first display plus two in the rebuild.
    EXPECT_EQ(s_renders, 4);
    EXPECT_TRUE(emoji_glyph(1)->ready);
    emoji_set_pixel_size(0);
    apply_scale(&theme, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s_renders, 4) << "size 0 renders nothing";
    ImGui::DestroyContext(ctx);
}

TEST_F(EmojiCacheTest, FailedRendersStayTextAndAreNotRetried) {
    const std::string poo = cps({0x1F4A9});
    // With no glyph, the sequence keeps its own bytes in the display form.
    EXPECT_EQ(show("a" + poo), "a" + poo);
    EXPECT_EQ(show("a" + poo), "a" + poo);
    // The failure itself is cached: the entry takes a place in the count with ready false, and the
    // second call finds it there.
    EXPECT_EQ(s_renders, 1);
    EXPECT_EQ(emoji_glyph_count(), 1);
    EXPECT_FALSE(emoji_glyph(0)->ready);
    // An entry without an image gives the atlas nothing to add.
    EXPECT_FALSE(emoji_atlas_dirty());
    emoji_set_pixel_size(0);
    EXPECT_EQ(show(cps({0x1F600})), cps({0x1F600})) << "size 0 converts nothing";
    // At size 0 the new emoji is not even entered as a failure, so it can still be rendered once a
    // size is set.
    EXPECT_EQ(emoji_glyph_count(), 1);
}

TEST_F(EmojiCacheTest, TheOutputNeverCutsADisplayCharacter) {
    const std::string grin = cps({0x1F600});
    show(grin);  // cached and ready
    // The capacity includes the terminator. 'a' plus a four-byte display character plus the
    // terminator needs 6, so at 5 the character is dropped whole.
    EXPECT_EQ(show("a" + grin, 5), "a");
    EXPECT_EQ(show("a" + grin, 6), "a" + utf8(0xF0000));
    EXPECT_EQ(show("abcdef", 4), "abc");
    // Two bytes of room remain after the terminator, and the raw sequence is split there.
    EXPECT_EQ(show(cps({0x1F4A9}) + "z", 3), "\xF0\x9F") << "an unready element is cut like text";
    // Room for the terminator alone: the result is empty and the returned pointer is the start of
    // the buffer.
    char one[1];
    EXPECT_EQ(emoji_display("abc", one, 1), one);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(EmojiCacheTest, TheCacheHoldsAtMost1024Glyphs) {
    std::vector<unsigned> pool;
    for (unsigned c = 0x1F300; c <= 0x1F64F; ++c)
        if (!(c >= 0x1F3FB && c <= 0x1F3FF) && c != 0x1F4A9) pool.push_back(c);
    for (unsigned c = 0x1F680; c <= 0x1F6FF; ++c) pool.push_back(c);
    for (unsigned c = 0x1F900; c <= 0x1F9FF; ++c) pool.push_back(c);
    // The three ranges give 842 + 128 + 256 = 1226 characters, enough to fill the cache and have
    // one left over.
    ASSERT_GT(pool.size(), 1025u);
    // At 16 bytes an image all 1024 come to 16 KiB, so the count limit is what stops the next one,
    // not the pixel budget.
    for (int i = 0; i < 1024; ++i) show(utf8(pool[i]));
    EXPECT_EQ(emoji_glyph_count(), 1024);
    const std::string last = utf8(pool[1024]);
    EXPECT_EQ(show(last), last) << "the 1025th distinct emoji stays as its own bytes";
    EXPECT_EQ(emoji_glyph_count(), 1024);
    // The last glyph, number 1023, shows as U+F03FF and must convert both ways although the cache
    // is full.
    EXPECT_EQ(show(utf8(pool[1023])), utf8(0xF0000 + 1023));
    EXPECT_EQ(restore(utf8(0xF0000 + 1023)), utf8(pool[1023]));
}

TEST_F(EmojiCacheTest, ThePixelBudgetStopsNewGlyphs) {
    s_image_side = 1024;  // 4 MiB each
    show(cps({0x1F600}));
    show(cps({0x1F601}));
    EXPECT_EQ(emoji_glyph_count(), 2) << "added while the total was at most the cap";
    // The budget is tested before a glyph is added, not after. The first brings the total to 4
    // MiB, still within the cap; the second takes it to 8 MiB, beyond it.
    EXPECT_GT(emoji_pixel_total(), k_emoji_max_pixel_bytes);
    EXPECT_EQ(show(cps({0x1F602})), cps({0x1F602}));
    // The refused emoji leaves no entry, unlike one whose render failed.
    EXPECT_EQ(emoji_glyph_count(), 2);
    EXPECT_EQ(show(cps({0x1F600})), utf8(0xF0000)) << "cached glyphs still convert";
    // A new size renders everything again from a total of 0, under the same cap.
    emoji_set_pixel_size(20);
    emoji_rerender_all();
    EXPECT_TRUE(emoji_glyph(0)->ready);
    EXPECT_TRUE(emoji_glyph(1)->ready);
    EXPECT_EQ(emoji_pixel_total(), 2u * 4 * 1024 * 1024);
}

TEST_F(EmojiCacheTest, TheInputHookKeepsTheFieldInDisplayForm) {
    const std::string grin = cps({0x1F600});
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", ("hi" + grin + "yo").c_str());
    ImGuiInputTextCallbackData d;
    d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    d.Buf = buf;
    d.BufSize = sizeof buf;
    d.BufTextLen = static_cast<int>(std::strlen(buf));
    // Two letters plus four bytes of emoji.
    d.CursorPos = 6;  // after the emoji
    EXPECT_EQ(emoji_input_callback(&d), 0);
    EXPECT_EQ(std::string(buf), "hi" + utf8(0xF0000) + "yo");
    // U+1F600 and its display character are both four bytes long, so the cursor stays where it
    // was.
    EXPECT_EQ(d.CursorPos, 6);
    // Both ends of the selection land on the cursor, so nothing is left selected after the text is
    // replaced.
    EXPECT_EQ(d.SelectionStart, 6);
    EXPECT_EQ(d.SelectionEnd, 6);

    // Other events leave the buffer alone, and so does a result that would not fit.
    std::snprintf(buf, sizeof buf, "%s", grin.c_str());
    d.BufTextLen = 4;
    // Same text and buffer, but not an edit event, so the emoji must keep its own bytes.
    d.EventFlag = ImGuiInputTextFlags_CallbackAlways;
    emoji_input_callback(&d);
    EXPECT_EQ(std::string(buf), grin);
    char tiny[4] = "ab";
    ImGuiInputTextCallbackData t;
    t.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    t.Buf = tiny;
    t.BufSize = 4;
    t.BufTextLen = 2;
    // Far past the two bytes of text: an out-of-range cursor must not disturb the buffer.
    t.CursorPos = 99;
    emoji_input_callback(&t);
    EXPECT_STREQ(tiny, "ab");
}

TEST(EmojiFlags, CountryCodesDrawAsFlagsOrLetters) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("emoji_country");
    ASSERT_EQ(recomp_emoji_flags_load(emoji_test_sheet(dir, "s.png", 520, 520, {{'U', 'S'}}).c_str()), 1);
    // This test does not use the fixture, so it empties the cache itself; the flag can then be
    // expected as glyph 0.
    emoji_cache_reset();
    emoji_set_pixel_size(16);
    const LauncherTheme theme = launcher_theme_for_platform("psx");
    LauncherImguiFrame frame;
    const std::string us = frame.text_of([&] { np_draw_country_flag(theme, "us"); });
    // The lower-case code becomes a regional-indicator pair and then passes through the same cache
    // as typed emoji.
    EXPECT_EQ(us, utf8(0xF0000));
    ASSERT_EQ(emoji_glyph_count(), 1);
    EXPECT_EQ(emoji_glyph(0)->sequence, cps({0x1F1FA, 0x1F1F8}));
    EXPECT_EQ(emoji_glyph(0)->width, 16);
    // Not two letters, so nothing is drawn, not even the bracketed form.
    EXPECT_EQ(frame.text_of([&] { np_draw_country_flag(theme, "U1"); }), "");
    // A proper code with no cell on this sheet falls back to its letters in upper case.
    EXPECT_EQ(frame.text_of([&] { np_draw_country_flag(theme, "de"); }), "[DE]");
    EXPECT_EQ(frame.text_of([&] { np_draw_country_flag(theme, nullptr); }), "");
    // With the conversion off there is no glyph to draw: the letters stand in.
    emoji_set_pixel_size(0);
    // The flag is on the sheet and was drawn above, yet size 0 still gives the letters.
    EXPECT_EQ(frame.text_of([&] { np_draw_country_flag(theme, "US"); }), "[US]");
    // Leaves no flag glyph behind for whichever test runs next.
    emoji_cache_reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
