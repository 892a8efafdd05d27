/*
 * Runs the native-text operations over tables of cases and compares the result, the message and
 * the output with exact expectations. Small builders make the input: `catalog` and `item` paste
 * JSON text together, `layout` and `encode` wrap the encoder, and `atlas_with` and `cell` turn
 * rows of hex digits into packed 4-bit pixels and back. Several outputs are filled with stale data
 * before a call, so a function that returns without resetting them fails its test. The message
 * texts are part of what is checked, so rewording one in the implementation means changing the
 * tables here.
 */
#include "runtime/config/native_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HalcyneV4;

namespace {

// ---- UTF-8 ----

// Cases from the public UTF-8 decoder stress tests: boundaries, stray and missing continuation
// bytes, impossible bytes, overlong forms, surrogates and non-characters.
TEST(NativeTextUtf8, StressVectors) {
    // The expected message also tells which check refuses the bytes. E0 80 AF has well-formed
    // continuation bytes and fails only once its value, 0x2F, proves too small for three bytes,
    // while C0 is refused as a start byte. F4 90 80 80 works out to 0x110000, one past the last
    // scalar, and ED A0 80 to 0xD800, the first surrogate. The zero-byte case passes its length,
    // 3, because a plain literal would end at the zero.
    const struct {
        const char* what;
        std::string text;
        std::vector<u32> cps;  // decoded before the verdict
        const char* error;     // "" when valid
    } cases[] = {
        {"greek kosme", "\xCE\xBA\xE1\xBD\xB9\xCF\x83\xCE\xBC\xCE\xB5", {0x3BA, 0x1F79, 0x3C3, 0x3BC, 0x3B5}, ""},
        {"first two-byte", "\xC2\x80", {0x80}, ""},
        {"first three-byte", "\xE0\xA0\x80", {0x800}, ""},
        {"first four-byte", "\xF0\x90\x80\x80", {0x10000}, ""},
        {"last one-byte", "\x7F", {0x7F}, ""},
        {"last two-byte", "\xDF\xBF", {0x7FF}, ""},
        {"last three-byte", "\xEF\xBF\xBF", {0xFFFF}, ""},
        {"last scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}, ""},
        {"non-character U+FFFE", "\xEF\xBF\xBE", {0xFFFE}, ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {}, "Invalid Unicode scalar"},
        {"lone continuation", "a\x80", {'a'}, "Invalid UTF-8 text"},
        {"lone 0xBF", "\xBF", {}, "Invalid UTF-8 text"},
        {"start byte then blank", "\xC2\x20", {}, "Invalid UTF-8 continuation"},
        {"three-byte missing its last", "ab\xE0\x80", {'a', 'b'}, "Truncated UTF-8 text"},
        {"four-byte missing two", "\xF0\x90", {}, "Truncated UTF-8 text"},
        {"impossible 0xFE", "\xFE", {}, "Invalid UTF-8 text"},
        {"impossible 0xFF", "\xFF", {}, "Invalid UTF-8 text"},
        {"overlong slash, two bytes", "\xC0\xAF", {}, "Invalid UTF-8 text"},
        {"overlong slash, three bytes", "\xE0\x80\xAF", {}, "Invalid Unicode scalar"},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", {}, "Invalid Unicode scalar"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {}, "Invalid UTF-8 text"},
        {"high surrogate", "\xED\xA0\x80", {}, "Invalid Unicode scalar"},
        {"low surrogate", "\xED\xBF\xBF", {}, "Invalid Unicode scalar"},
        {"zero byte", std::string("a\0b", 3), {'a'}, "Invalid UTF-8 text"},
    };
    for (const auto& c : cases) {
        // Both outputs start dirty: the 99 must be gone even when nothing was decoded, and "stale"
        // must be cleared on success.
        std::vector<u32> out{99};
        std::string error = "stale";
        const bool ok = native_text_utf8(c.text, out, error);
        // An empty expected message stands for success, so the table needs no separate verdict
        // column.
        EXPECT_EQ(ok, *c.error == '\0') << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // On failure the code points decoded before the bad sequence remain: "ab" followed by a
        // cut three-byte form leaves {'a', 'b'}.
        EXPECT_EQ(out, c.cps) << c.what;
    }
}

// ---- Catalog ----

const std::string k_sha(64, 'a');

// `entries` is pasted in unescaped, so a caller can join several items with commas or pass
// something that is no object at all, such as "3".
std::string catalog(const std::string& language, const std::string& entries, int schema = 1) {
    return "{\"schema\":" + std::to_string(schema) + ",\"language\":\"" + language + "\",\"entries\":[" + entries + "]}";
}
// `translation` goes in raw and must bring its own quotes, which lets a case supply the number 5
// where a string belongs. The extra "note" member checks that the loader puts up with keys it
// doesn't use.
std::string item(const std::string& id, const std::string& original = "orig", const std::string& translation = "\"t\"",
                 const std::string& sha = k_sha) {
    return "{\"id\":\"" + id + "\",\"original\":\"" + original + "\",\"translation\":" + translation +
           ",\"source_sha256\":\"" + sha + "\",\"note\":1}";
}

// An empty translation is a valid entry, unlike an empty original. Lookup matches the whole id
// byte for byte, so neither another letter case ("M1") nor a prefix ("m") finds "m1".
TEST(NativeTextCatalog, LoadsAndFindsEntries) {
    NativeTextCatalog cat;
    std::string error;
    ASSERT_TRUE(cat.load(catalog("fr", item("m1", "Bonjour", "\"Salut\"") + "," + item("m2", "x", "\"\"")), "fr", error))
        << error;
    EXPECT_EQ(error, "");
    ASSERT_NE(cat.find("m1"), nullptr);
    EXPECT_EQ(cat.find("m1")->translation, "Salut");
    EXPECT_EQ(cat.find("m1")->source_sha256, k_sha);
    EXPECT_EQ(cat.find("m2")->translation, "");
    EXPECT_EQ(cat.find("M1"), nullptr);
    EXPECT_EQ(cat.find("m"), nullptr);
}

TEST(NativeTextCatalog, FailuresLeaveTheCatalogEmpty) {
    const std::string long_id(161, 'i');
    // An empty requested language accepts any catalog language, but a catalog whose own language
    // is empty is refused even then. A decoder failure inside an entry is reported with the
    // entry's id in front, as in "a: Invalid UTF-8 text".
    const struct {
        const char* what;
        std::string json;
        std::string language;
        std::string error;
    } cases[] = {
        {"other language", catalog("en", item("a")), "fr", "Expected native-text schema 1 and the selected language"},
        {"schema 2", catalog("fr", item("a"), 2), "fr", "Expected native-text schema 1 and the selected language"},
        {"empty language", catalog("", item("a")), "", "Expected native-text schema 1 and the selected language"},
        {"entries not an array", "{\"schema\":1,\"language\":\"fr\",\"entries\":{}}", "",
         "Expected native-text schema 1 and the selected language"},
        {"root not an object", "[1]", "", "Expected native-text schema 1 and the selected language"},
        {"duplicate id", catalog("fr", item("a") + "," + item("a")), "fr", "Invalid or duplicate translation ID: a"},
        {"id too long", catalog("fr", item(long_id)), "fr", "Invalid or duplicate translation ID: " + long_id},
        {"empty original", catalog("fr", item("a", "")), "fr", "Invalid or duplicate translation ID: a"},
        {"translation not a string", catalog("fr", item("a", "o", "5")), "fr", "Invalid or duplicate translation ID: a"},
        {"entry not an object", catalog("fr", "3"), "fr", "Invalid or duplicate translation ID: "},
        {"upper-case digest", catalog("fr", item("a", "o", "\"t\"", std::string(64, 'A'))), "fr",
         "Missing source SHA-256: a"},
        {"short digest", catalog("fr", item("a", "o", "\"t\"", std::string(63, 'a'))), "fr", "Missing source SHA-256: a"},
        {"bad UTF-8 in the translation", catalog("fr", item("a", "o", "\"\xC0\xAF\"")), "fr", "a: Invalid UTF-8 text"},
        {"trailing text", catalog("fr", item("a")) + " x", "fr", "JSON parse error at byte"},
    };
    for (const auto& c : cases) {
        NativeTextCatalog cat;
        std::string error;
        // A good load comes first, so the checks below prove that a failed load drops the earlier
        // entries and doesn't merely fail to add new ones.
        ASSERT_TRUE(cat.load(catalog("de", item("keep")), "", error));
        EXPECT_FALSE(cat.load(c.json, c.language, error)) << c.what;
        // Only the start of the message is compared, because the parse error goes on after the
        // text given in the table.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
        EXPECT_EQ(cat.size(), 0u) << c.what;
        EXPECT_EQ(cat.find("keep"), nullptr) << c.what;
    }
    // The same object is used for a failed load and then a good one: a failure must not block
    // later loads.
    NativeTextCatalog cat;
    std::string error;
    EXPECT_FALSE(cat.load("{", "", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(cat.load(catalog("en", item("a")), "", error)) << error;  // any language when none is asked
}

TEST(NativeTextCatalog, EightMebibytesIsTheLimit) {
    std::string json = catalog("fr", item("a"));
    // Blanks after the root value are legal JSON, so padding changes only the size. The text is
    // brought to exactly 8,388,608 bytes, which must load, and the one blank added below must tip
    // it over.
    json.append((8u << 20) - json.size(), ' ');
    NativeTextCatalog cat;
    std::string error;
    EXPECT_TRUE(cat.load(json, "fr", error)) << error;
    json.push_back(' ');
    EXPECT_FALSE(cat.load(json, "fr", error));
    EXPECT_EQ(error, "Translation catalog exceeds 8 MiB");
}

// ---- Encoder ----

constexpr u16 k_line = 0x1000, k_page = 0x2000, k_end = 0x4000, k_bits = 0x0800;

// The line, page, end and glyph bits are four distinct single bits that don't overlap the small
// glyph numbers, so each expected code shows exactly which were applied. A width of 0 or 129 lines
// passes through unchecked, for the cases that test the encoder's own range checks.
NativeTextLayout layout(u32 width, u32 lines = 4) {
    NativeTextLayout l;
    l.line_width = width;
    l.lines_per_page = lines;
    l.space_glyph = 0x20;
    l.line_end_bits = k_line;
    l.page_end_bits = k_page;
    l.message_end_bits = k_end;
    l.glyph_bits_a = k_bits;
    l.glyph_bits_b = 0;
    return l;
}

// The blank is missing on purpose: the encoder takes it from the layout's `space_glyph`. Any other
// character outside A to D serves as an unsupported glyph.
const std::map<u32, u16> k_glyphs = {{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}};

struct Encoded {
    bool ok;
    std::vector<u16> codes;
    std::string error;
};
// The codes start as {7}, so a failing encode has to empty the vector for the checks in the
// failure test to hold.
Encoded encode(const std::string& text, const NativeTextLayout& l) {
    Encoded e;
    e.codes = {7};
    e.ok = native_text_encode(text, k_glyphs, l, e.codes, e.error);
    return e;
}

TEST(NativeTextEncode, LinesPagesAndBreaks) {
    using V = std::vector<u16>;
    const u16 b = k_bits;
    // In "A B" at width 2, A, the blank and B would need three places, so the blank turns into a
    // break and isn't written: A becomes 1 | 0x0800 | 0x1000 = 0x1801. At one line per page that
    // same break closes the page, and A carries the page bit instead of the line bit, giving
    // 0x2801. At width 3 the line fits exactly and the blank is written as a glyph. The last glyph
    // carries both the end and the page bits, so B becomes 0x6802.
    const struct {
        const char* what;
        std::string text;
        NativeTextLayout l;
        V codes;
    } cases[] = {
        {"blank becomes a line break", "A B", layout(2), {u16(1 | b | k_line), u16(2 | b | k_end | k_page)}},
        {"break ends the page", "A B", layout(2, 1), {u16(1 | b | k_page), u16(2 | b | k_end | k_page)}},
        {"blank written when the word fits", "A B", layout(3), {u16(1 | b), u16(0x20 | b), u16(2 | b | k_end | k_page)}},
        {"line feed", "AB\nC", layout(4), {u16(1 | b), u16(2 | b | k_line), u16(3 | b | k_end | k_page)}},
        {"form feed", "A\fB", layout(4), {u16(1 | b | k_page), u16(2 | b | k_end | k_page)}},
        {"leading blank dropped", " A", layout(4), {u16(1 | b | k_end | k_page)}},
        {"fourth line ends the page", "A\nB\nC\nD", layout(4, 3),
         {u16(1 | b | k_line), u16(2 | b | k_line), u16(3 | b | k_page), u16(4 | b | k_end | k_page)}},
    };
    for (const auto& c : cases) {
        const Encoded e = encode(c.text, c.l);
        EXPECT_TRUE(e.ok) << c.what << ": " << e.error;
        EXPECT_EQ(e.codes, c.codes) << c.what;
    }
}

TEST(NativeTextEncode, Failures) {
    std::string huge;
    // Each line holds one glyph, and a line feed adds no code of its own but marks the glyph
    // before it. The text would therefore encode to 40,001 codes with the closing C, which also
    // keeps it from failing for an empty last line.
    for (int i = 0; i < 40000; ++i) huge += i % 2 ? "A\n" : "B\n";
    huge += "C";
    // In "A BCD" at width 2 a break at the blank doesn't help, since BCD needs three places even
    // on a fresh line. In "AB " the line is already full, so the blank becomes a break with
    // nothing after it, and the message ends on an empty line. The code point in a glyph error is
    // padded to four hex digits (U+00E9) but grows to five when needed (U+1F600).
    const struct {
        const char* what;
        std::string text;
        NativeTextLayout l;
        std::string error;
    } cases[] = {
        {"word too long", "ABC", layout(2), "A translated word exceeds the native line width"},
        {"word after a blank too long", "A BCD", layout(2), "A translated word exceeds the native line width"},
        {"ends with a line feed", "AB\n", layout(4), "Translation ends with an empty line/page"},
        {"two line feeds", "A\n\nB", layout(4), "Empty translated line/page"},
        {"starts with a form feed", "\fA", layout(4), "Empty translated line/page"},
        {"blank alone", " ", layout(4), "Translation ends with an empty line/page"},
        {"ends with a breaking blank", "AB ", layout(2), "Translation ends with an empty line/page"},
        {"missing glyph", "A\xC3\xA9", layout(4), "Unsupported native glyph U+00E9"},
        {"five-digit code point", "\xF0\x9F\x98\x80", layout(4), "Unsupported native glyph U+1F600"},
        {"empty message", "", layout(4), "Empty translated message"},
        {"bad UTF-8", "\xFF", layout(4), "Invalid UTF-8 text"},
        {"layout width 0", "A", layout(0), "Invalid native text layout"},
        {"layout lines 129", "A", layout(4, 129), "Invalid native text layout"},
        {"buffer limit", huge, layout(4, 128), "Translated message exceeds native buffer limit"},
    };
    for (const auto& c : cases) {
        const Encoded e = encode(c.text, c.l);
        EXPECT_FALSE(e.ok) << c.what;
        EXPECT_EQ(e.error, c.error) << c.what;
        // No partial result may remain, even when the failure comes after some glyphs were
        // accepted.
        EXPECT_TRUE(e.codes.empty()) << c.what;
    }
}

// ---- Font compositor ----

// Two 8x12 cells side by side; cell 0 holds `rows` (one string of '0'..'f' per row).
NativeFontAtlas atlas_with(const std::vector<std::string>& rows, u32 cw = 8, u32 ch = 12) {
    // The atlas is one row of two cells, with cell 1 left blank as the usual target. Missing rows
    // stay 0, and rows or columns beyond the cell are cut off, so an eight-column pattern can also
    // fill a cell six wide.
    NativeFontAtlas a;
    a.width = cw * 2;
    a.height = ch;
    a.cell_width = cw;
    a.cell_height = ch;
    // Two pixels share a byte: 16 x 12 pixels take 96 bytes. Starting from zero is needed because
    // the loop below only ORs values in.
    a.pixels.assign(a.width * a.height / 2, 0);
    for (u32 r = 0; r < rows.size() && r < ch; ++r)
        for (u32 c = 0; c < rows[r].size() && c < cw; ++c) {
            const u32 v = static_cast<u32>(std::stoul(std::string(1, rows[r][c]), nullptr, 16));
            const size_t n = static_cast<size_t>(r) * a.width + c;
            // An even pixel goes into the low nibble and an odd one into the high nibble. Row 1,
            // column 3 is pixel 16 + 3 = 19, so it lands in the high half of byte 9.
            a.pixels[n / 2] |= static_cast<u8>(v << ((n & 1) * 4));
        }
    return a;
}

// Reads a cell back as hex rows, the inverse of `atlas_with`. The index only moves sideways, which
// suits these atlases because they are a single cell high.
std::vector<std::string> cell(const NativeFontAtlas& a, u32 index) {
    std::vector<std::string> rows;
    for (u32 r = 0; r < a.cell_height; ++r) {
        std::string row;
        for (u32 c = 0; c < a.cell_width; ++c) {
            const size_t n = static_cast<size_t>(r) * a.width + index * a.cell_width + c;
            row += "0123456789abcdef"[(a.pixels[n / 2] >> ((n & 1) * 4)) & 0xF];
        }
        rows.push_back(row);
    }
    return rows;
}

// Value 2 covers 13 pixels and value 3 covers 4, so a mark on this glyph must be drawn in 2.
const std::vector<std::string> k_e_low = {  // ink from row 1; value 2 outnumbers value 3
    "00000000", "00222200", "02000020", "02222220", "02000000", "00333300",
    "00000000", "00000000", "00000000", "00000000", "00000000", "00000000"};

// An accent takes two rows and leaves one free above the ink, so the ink must start at row 3 or
// lower. Here it starts at row 1, so the whole glyph moves down two rows and the accent fills rows
// 0 and 1. The source cell must come through unchanged.
TEST(NativeFontCompose, AcuteMovesALowHeadroomGlyphDown) {
    NativeFontAtlas a = atlas_with(k_e_low);
    const auto source = cell(a, 0);
    std::string error;
    ASSERT_TRUE(native_font_compose(a, 0, 1, NativeGlyphMark::Acute, error)) << error;
    EXPECT_EQ(cell(a, 1), (std::vector<std::string>{"00002200", "00022000", "00000000", "00222200", "02000020",
                                                      "02222220", "02000000", "00333300", "00000000", "00000000",
                                                      "00000000", "00000000"}));
    EXPECT_EQ(cell(a, 0), source);
}

TEST(NativeFontCompose, MarksAndRotation) {
    const std::vector<std::string> bang = {"00000000", "00000000", "00000000", "00011000", "00011000", "00011000",
                                           "00011000", "00000000", "00011000", "00000000", "00000000", "00000000"};
    NativeFontAtlas a = atlas_with(bang);
    std::string error;
    ASSERT_TRUE(native_font_compose(a, 0, 1, NativeGlyphMark::Inverted, error)) << error;
    // Reversing the rows and then each row is a half turn of the whole cell, not just of its inked
    // part: row r goes to row 11 - r, so the dot at row 8 ends up at row 3.
    std::vector<std::string> flipped(bang.rbegin(), bang.rend());
    for (auto& r : flipped) r = std::string(r.rbegin(), r.rend());
    EXPECT_EQ(cell(a, 1), flipped);

    // Rows 2 and 3 take the accent above ink starting at row 5; row 4 stays free.
    const std::vector<std::string> base = {"00000000", "00000000", "00000000", "00000000", "00000000", "01111110",
                                           "01000010", "01111110", "00000000", "00000000", "00000000", "00000000"};
    // With ink from row 5 there is room enough, so the glyph stays put and the accent goes to rows
    // 5 - 3 = 2 and 3. A mark value outside the enum, such as 9, is drawn as a diaeresis.
    const struct {
        NativeGlyphMark mark;
        std::string row_a, row_b;
    } marks[] = {
        {NativeGlyphMark::Grave, "00110000", "00011000"},
        {NativeGlyphMark::Circumflex, "00001100", "00010010"},
        {NativeGlyphMark::Tilde, "00011001", "00100110"},
        {NativeGlyphMark::Diaeresis, "00110011", "00000000"},
        {static_cast<NativeGlyphMark>(9), "00110011", "00000000"},
    };
    for (const auto& m : marks) {
        // Each mark needs a fresh atlas, because composing into a cell that already has ink is
        // refused.
        NativeFontAtlas b = atlas_with(base);
        ASSERT_TRUE(native_font_compose(b, 0, 1, m.mark, error)) << error;
        const auto got = cell(b, 1);
        EXPECT_EQ(got[1], "00000000");
        EXPECT_EQ(got[2], m.row_a) << static_cast<int>(m.mark);
        EXPECT_EQ(got[3], m.row_b) << static_cast<int>(m.mark);
        EXPECT_EQ(got[4], "00000000");
        EXPECT_EQ(got[5], base[5]);
    }
    NativeFontAtlas c = atlas_with(base);
    // A cedilla hangs directly below the ink, with no free row between: the ink ends at row 7 and
    // the mark fills rows 8 to 10.
    ASSERT_TRUE(native_font_compose(c, 0, 1, NativeGlyphMark::Cedilla, error)) << error;
    const auto got = cell(c, 1);
    EXPECT_EQ(got[8], "00001000");
    EXPECT_EQ(got[9], "00000100");
    EXPECT_EQ(got[10], "00011000");
}

// Dropping rows 0 to 2 leaves ink from row 3, just enough headroom, so the accent lands in rows 0
// and 1 without moving the stem. Values 4 and 5 have four pixels each in the full glyph, which
// makes the tie.
TEST(NativeFontCompose, ClearRowsAndInkChoice) {
    // An "i": its dot (value 5) is dropped and the accent takes its place; the ink stays the
    // most frequent value of the whole glyph, the smaller one on a tie (4 against 5: 4).
    const std::vector<std::string> i = {"00000000", "00055000", "00000000", "00044000", "00044000", "00055000",
                                        "00000000", "00000000", "00000000", "00000000", "00000000", "00000000"};
    NativeFontAtlas a = atlas_with(i);
    std::string error;
    ASSERT_TRUE(native_font_compose(a, 0, 1, NativeGlyphMark::Acute, error, 3)) << error;
    const auto got = cell(a, 1);
    EXPECT_EQ(got[0], "00004400");
    EXPECT_EQ(got[1], "00044000");
    EXPECT_EQ(got[2], "00000000");
    EXPECT_EQ(got[3], "00044000");
}

TEST(NativeFontCompose, Failures) {
    const std::vector<std::string> tall = {"00011000", "00011000", "00011000", "00011000", "00011000",
                                           "00011000", "00011000", "00011000", "00011000", "00011000"};
    // The ink ends at row 9, so a cedilla would need rows 10 to 12 while the cell ends at row 11.
    // The glyph above it inks rows 0 to 9 and would have to move down three rows, pushing its foot
    // to row 12.
    const std::vector<std::string> deep = {"00000000", "00000000", "00000000", "00011000", "00011000", "00011000",
                                           "00011000", "00011000", "00011000", "00011000"};
    NativeFontAtlas occupied = atlas_with(k_e_low);
    // The high nibble of the last byte is pixel 191, the bottom right corner of cell 1; a single
    // pixel there is enough to make the target occupied.
    occupied.pixels[occupied.pixels.size() - 1] = 0x10;  // a pixel of cell 1
    NativeFontAtlas bad_size = atlas_with(k_e_low);
    bad_size.pixels.pop_back();
    NativeFontAtlas odd = atlas_with(k_e_low);
    odd.width = 15;
    // The cell ten rows high is refused for its size alone: the ink ends at row 5, so the three
    // rows of a cedilla would have fitted. Clearing 11 rows is allowed but leaves only the blank
    // row 11, while clearing 12, the full height, is refused as an argument.
    const struct {
        const char* what;
        NativeFontAtlas atlas;
        u16 source, target;
        NativeGlyphMark mark;
        u32 clear_rows;
        const char* error;
    } cases[] = {
        {"headroom", atlas_with(tall), 0, 1, NativeGlyphMark::Acute, 0, "No native-font headroom for accent"},
        {"cedilla room", atlas_with(deep), 0, 1, NativeGlyphMark::Cedilla, 0, "No native-font room for cedilla"},
        {"small cell", atlas_with(k_e_low, 6, 12), 0, 1, NativeGlyphMark::Acute, 0,
         "Native cell too small for an accent"},
        {"small cell for cedilla", atlas_with(k_e_low, 8, 10), 0, 1, NativeGlyphMark::Cedilla, 0,
         "No native-font room for cedilla"},
        {"occupied", occupied, 0, 1, NativeGlyphMark::Acute, 0, "Destination glyph cell is occupied"},
        {"blank source", atlas_with({}), 0, 1, NativeGlyphMark::Acute, 0, "Source font glyph is blank"},
        {"cleared to blank", atlas_with(k_e_low), 0, 1, NativeGlyphMark::Acute, 11, "Source font glyph is blank"},
        {"same cell", atlas_with(k_e_low), 0, 0, NativeGlyphMark::Acute, 0, "Glyph cell outside native atlas"},
        {"cell 2 of 2", atlas_with(k_e_low), 0, 2, NativeGlyphMark::Acute, 0, "Glyph cell outside native atlas"},
        {"clear rows = height", atlas_with(k_e_low), 0, 1, NativeGlyphMark::Acute, 12, "Glyph cell outside native atlas"},
        {"pixel count", bad_size, 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
        {"odd width", odd, 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
        {"cells over 64", atlas_with({"1"}, 66, 12), 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
    };
    for (const auto& c : cases) {
        NativeFontAtlas a = c.atlas;
        std::string error;
        EXPECT_FALSE(native_font_compose(a, c.source, c.target, c.mark, error, c.clear_rows)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The table's atlas stays as the reference for the copy: a refused call must not have
        // changed a single pixel.
        EXPECT_EQ(a.pixels, c.atlas.pixels) << c.what;
    }
}

}  // namespace
