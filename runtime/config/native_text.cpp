/*
 * Turns a JSON catalog of translations into 16-bit glyph codes and draws the accented glyphs a
 * font lacks. The catalog loader checks each entry, using the same UTF-8 decoder that the encoder
 * later runs on a message. The encoder looks code points up in a glyph map, wraps words to the
 * layout and marks line, page and message ends as bits on the last code before them. Font
 * composition is independent of both: it copies one cell of a 4-bit atlas into an empty cell with
 * a mark added. Failures return false with a reason in `error`.
 */
#include "runtime/config/native_text.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace HalcyneV4 {

namespace {

// The limits are 8,388,608 bytes of JSON, 160 bytes for an ID and 32,768 codes for one encoded
// message; a size equal to its limit is still accepted.
constexpr size_t k_catalog_limit = 8u << 20;
constexpr size_t k_id_limit = 160;
constexpr size_t k_encode_limit = 32768;

// Deleting the root frees the whole tree, so pointers obtained through member() are borrowed and
// end with it.
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

// The member `name` of an object; the last one when the text repeats it.
const cJSON* member(const cJSON* object, const char* name) {
    // A null object gives null, and the name comparison is case-sensitive. Array elements have no
    // name and are skipped, so this can be called before the object's type is checked.
    const cJSON* found = nullptr;
    for (const cJSON* c = object ? object->child : nullptr; c; c = c->next)
        if (c->string && std::strcmp(c->string, name) == 0) found = c;
    return found;
}

// A member's text, or "" when it is missing or not a string.
std::string string_of(const cJSON* object, const char* name) {
    const cJSON* m = member(object, name);
    return cJSON_IsString(m) && m->valuestring ? std::string(m->valuestring) : std::string();
}

// A SHA-256 digest is 32 bytes, hence 64 digits; uppercase digits are refused.
bool is_lower_hex(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

}  // namespace

// Strict decoder: a zero byte is refused like a stray continuation byte. On failure `out` keeps
// the code points decoded so far, so callers must look at the result first.
bool native_text_utf8(const std::string& text, std::vector<u32>& out, std::string& error) {
    out.clear();
    error.clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const u8 b = static_cast<u8>(text[i]);
        size_t need;
        u32 cp;
        // The lead-byte ranges do part of the validation. 0xC0 and 0xC1 could only begin overlong
        // two-byte forms, and bytes above 0xF4 would exceed U+10FFFF, so both fall through to the
        // error and two-byte results need no minimum check later.
        if (b >= 0x01 && b <= 0x7F) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 2;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 3;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 4;
            cp = b & 0x07u;
        } else {
            return fail(error, "Invalid UTF-8 text");
        }
        if (n - i < need) return fail(error, "Truncated UTF-8 text");
        for (size_t k = 1; k < need; ++k) {
            const u8 c = static_cast<u8>(text[i + k]);
            if (c < 0x80 || c > 0xBF) return fail(error, "Invalid UTF-8 continuation");
            // Each continuation byte adds six bits: E3 81 82 starts as 0x3, becomes 0xC1, then
            // 0x3042.
            cp = cp << 6 | (c & 0x3Fu);
        }
        // Catches what the lead byte alone cannot: overlong forms such as E0 80 80, surrogates,
        // and F4 90 80 80, which decodes to 0x110000.
        if ((need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            return fail(error, "Invalid Unicode scalar");
        out.push_back(cp);
        i += need;
    }
    return true;
}

// Entries are collected in a local map and moved into place only after the last one passes. Since
// the old entries are cleared first, a failed load leaves the catalog empty, not in its previous
// state.
bool NativeTextCatalog::load(const std::string& json, const std::string& language, std::string& error) {
    entries_.clear();
    error.clear();
    if (json.size() > k_catalog_limit) return fail(error, "Translation catalog exceeds 8 MiB");
    const char* end = nullptr;
    // The last argument makes cJSON demand a terminator right after the value, so trailing text is
    // an error. The length therefore has to include the string's zero byte.
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_ParseWithLengthOpts(json.c_str(), json.size() + 1, &end, 1));
    if (!root) {
        const size_t at = end && end >= json.data() ? static_cast<size_t>(end - json.data()) : 0;
        return fail(error, "JSON parse error at byte " + std::to_string(at));
    }
    const cJSON* schema = member(root.get(), "schema");
    const cJSON* lang = member(root.get(), "language");
    const cJSON* entries = member(root.get(), "entries");
    // An empty `language` accepts whichever non-empty language the catalog names.
    if (!cJSON_IsObject(root.get()) || !cJSON_IsNumber(schema) || schema->valueint != 1 || !cJSON_IsString(lang) ||
        !lang->valuestring || !*lang->valuestring || (!language.empty() && language != lang->valuestring) ||
        !cJSON_IsArray(entries))
        return fail(error, "Expected native-text schema 1 and the selected language");

    std::map<std::string, NativeTextEntry> parsed;
    std::vector<u32> scratch;
    for (const cJSON* e = entries->child; e; e = e->next) {
        const bool object = cJSON_IsObject(e);
        NativeTextEntry entry{object ? string_of(e, "id") : std::string(), object ? string_of(e, "original") : "",
                              object ? string_of(e, "translation") : "", object ? string_of(e, "source_sha256") : ""};
        // An empty translation passes as long as the member is a string, which is why it is looked
        // up again here: string_of() returns "" for a missing one as well. The original must not
        // be empty.
        if (!object || entry.id.empty() || entry.id.size() > k_id_limit || entry.original.empty() ||
            !cJSON_IsString(member(e, "translation")) || parsed.count(entry.id))
            return fail(error, "Invalid or duplicate translation ID: " + entry.id);
        // The values needed further down are copied or computed before the entry is moved into the
        // map.
        const std::string id = entry.id;
        const bool sha_ok = is_lower_hex(entry.source_sha256);
        const std::string original = entry.original, translation = entry.translation;
        parsed.emplace(id, std::move(entry));
        if (!sha_ok) return fail(error, "Missing source SHA-256: " + id);
        std::string why;
        if (!native_text_utf8(original, scratch, why) || !native_text_utf8(translation, scratch, why))
            return fail(error, id + ": " + why);
    }
    entries_ = std::move(parsed);
    return true;
}

// The pointer refers to the map's own entry, so the next load() invalidates it.
const NativeTextEntry* NativeTextCatalog::find(const std::string& id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

// Wrapping is greedy: at each space the length of the following word decides whether the line goes
// on. Codes are gathered locally, so `out` is filled only on success and is empty after a failure.
bool native_text_encode(const std::string& message, const std::map<u32, u16>& glyphs, const NativeTextLayout& layout,
                        std::vector<u16>& out, std::string& error) {
    out.clear();
    error.clear();
    std::vector<u16> codes;
    auto failed = [&](const std::string& m) {
        out.clear();
        return fail(error, m);
    };
    if (layout.line_width < 1 || layout.line_width > 1024 || layout.lines_per_page < 1 || layout.lines_per_page > 128)
        return failed("Invalid native text layout");
    std::vector<u32> cps;
    std::string why;
    if (!native_text_utf8(message, cps, why)) return failed(why);
    if (cps.empty()) return failed("Empty translated message");

    u32 col = 0, line = 0;
    const u16 bits = layout.glyph_bits_a | layout.glyph_bits_b;
    // A line ends inside the page, or the page ends with it.
    auto end_line = [&] {
        if (++line >= layout.lines_per_page) {
            codes.back() |= layout.page_end_bits;
            line = 0;
        } else {
            codes.back() |= layout.line_end_bits;
        }
        col = 0;
    };
    auto put = [&](u16 code) {
        codes.push_back(code | bits);
        ++col;
        return codes.size() <= k_encode_limit;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        const u32 c = cps[i];
        if (c == 0x0A || c == 0x0C) {
            // Two breaks in a row, or a break at the very start, leave no code on the line to
            // carry the end bits, so they are refused.
            if (codes.empty() || col == 0) return failed("Empty translated line/page");
            if (c == 0x0C) {
                codes.back() |= layout.page_end_bits;
                line = 0;
                col = 0;
            } else {
                end_line();
            }
            continue;
        }
        if (c == 0x20) {
            // `k` is the length of the word after this space. With width 10 and `col` 6, a word of
            // 3 fits (6 + 1 + 3 = 10); a word of 4 makes 11, so the line ends and the space is
            // dropped.
            size_t k = 0;
            while (i + 1 + k < cps.size() && cps[i + 1 + k] != 0x20 && cps[i + 1 + k] != 0x0A && cps[i + 1 + k] != 0x0C)
                ++k;
            if (k > layout.line_width) return failed("A translated word exceeds the native line width");
            // Spaces at the start of a line are dropped, unless one is the last character, since
            // the line would then stay empty.
            if (col == 0) {
                if (i + 1 == cps.size()) return failed("Translation ends with an empty line/page");
                continue;
            }
            if (col + 1 + k > layout.line_width) {
                end_line();
                continue;
            }
            if (!put(layout.space_glyph)) return failed("Translated message exceeds native buffer limit");
            continue;
        }
        // Catches overlong words that no space precedes, at the start of the message or after an
        // explicit break; the check at a space does not see those.
        if (col == layout.line_width) return failed("A translated word exceeds the native line width");
        auto g = glyphs.find(c);
        if (g == glyphs.end()) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", c);
            return failed(std::string("Unsupported native glyph ") + hex);
        }
        if (!put(g->second)) return failed("Translated message exceeds native buffer limit");
    }
    // A final line or page break also ends here, because it resets `col` to 0.
    if (codes.empty() || col == 0) return failed("Translation ends with an empty line/page");
    codes.back() |= layout.message_end_bits | layout.page_end_bits;
    out = std::move(codes);
    return true;
}

// All drawing happens in a copy of the cell, and the atlas is written only after the last check,
// so a failure leaves it unchanged. The target must be entirely zero, so composing into the same
// cell a second time fails.
bool native_font_compose(NativeFontAtlas& atlas, u16 source, u16 target, NativeGlyphMark mark, std::string& error,
                         u32 clear_rows) {
    error.clear();
    const u32 w = atlas.width, h = atlas.height, cw = atlas.cell_width, ch = atlas.cell_height;
    // The zero checks must come before the remainders, which would divide by zero. An even width
    // makes each row whole bytes, and the limit of 64 matches the working buffer.
    if (w == 0 || h == 0 || cw == 0 || ch == 0 || w % cw != 0 || h % ch != 0 || w % 2 != 0 || cw > 64 || ch > 64 ||
        atlas.pixels.size() != static_cast<size_t>(w) * h / 2)
        return fail(error, "Invalid native font atlas");
    const u32 per_row = w / cw, cells = per_row * (h / ch);
    if (clear_rows >= ch || source == target || source >= cells || target >= cells)
        return fail(error, "Glyph cell outside native atlas");

    // Gives a pixel index, two pixels to a byte with the even one in the low half. With an atlas
    // 16 wide and cells of 8 by 8, cell 3, row 1, column 2 is x 10, y 9: pixel 154, the low half
    // of byte 77.
    auto nibble_at = [&](u32 cell, u32 r, u32 c) -> size_t {
        const u32 x = (cell % per_row) * cw + c, y = (cell / per_row) * ch + r;
        return static_cast<size_t>(y) * w + x;
    };
    auto get = [&](size_t n) -> u8 { return (atlas.pixels[n / 2] >> ((n & 1) * 4)) & 0xF; };

    u8 buf[64][64] = {};
    for (u32 r = 0; r < ch; ++r)
        for (u32 c = 0; c < cw; ++c) {
            if (get(nibble_at(target, r, c)) != 0) return fail(error, "Destination glyph cell is occupied");
            buf[r][c] = get(nibble_at(source, r, c));
        }
    // Counted before `clear_rows` blanks the top rows, so those pixels still influence the ink
    // colour. The most frequent non-zero value wins, and a tie goes to the lower one.
    u32 counts[16] = {};
    for (u32 r = 0; r < ch; ++r)
        for (u32 c = 0; c < cw; ++c) ++counts[buf[r][c]];
    for (u32 r = 0; r < clear_rows; ++r)
        for (u32 c = 0; c < cw; ++c) buf[r][c] = 0;
    int top = -1, bottom = -1;
    for (u32 r = 0; r < ch; ++r)
        for (u32 c = 0; c < cw; ++c)
            if (buf[r][c]) {
                if (top < 0) top = static_cast<int>(r);
                bottom = static_cast<int>(r);
            }
    if (top < 0) return fail(error, "Source font glyph is blank");
    u8 ink = 1;
    for (u8 v = 2; v < 16; ++v)
        if (counts[v] > counts[ink]) ink = v;

    const int icw = static_cast<int>(cw), ich = static_cast<int>(ch), cx = icw / 2;
    auto set = [&](int r, int c) { buf[r][c] = ink; };
    if (mark == NativeGlyphMark::Inverted) {
        // Turns the whole cell by 180 degrees, not just the inked area, so a gap above the glyph
        // becomes the same gap below it.
        u8 rot[64][64] = {};
        for (int r = 0; r < ich; ++r)
            for (int c = 0; c < icw; ++c) rot[ich - 1 - r][icw - 1 - c] = buf[r][c];
        std::memcpy(buf, rot, sizeof buf);
    } else if (mark == NativeGlyphMark::Cedilla) {
        // The mark takes the three rows below the lowest ink, so `bottom` + 3 must still be a row
        // of the cell.
        if (cw < 8 || ch < 12 || bottom + 3 >= ich) return fail(error, "No native-font room for cedilla");
        set(bottom + 1, cx);
        set(bottom + 2, cx + 1);
        set(bottom + 3, cx);
        set(bottom + 3, cx - 1);
    } else {
        // A width of at least 8 puts `cx` at 4 or more, which keeps the columns from `cx` - 2 to
        // `cx` + 3 used below inside the cell.
        if (cw < 8 || ch < 12) return fail(error, "Native cell too small for an accent");
        // Moves the glyph down until three rows are free above it. With `top` 1 and `bottom` 10
        // the shift is 2: a cell 16 high holds it in rows 3 to 12, one 12 high is refused. Rows
        // are copied from the bottom up so that none is overwritten before it has been read.
        if (top < 3) {
            const int d = 3 - top;
            if (bottom + d >= ich) return fail(error, "No native-font headroom for accent");
            for (int r = ich - 1; r >= 0; --r)
                for (int c = 0; c < icw; ++c) buf[r][c] = r >= d ? buf[r - d][c] : 0;
            top = 3;
        }
        // The mark uses two rows; row `top` - 1 stays empty as a gap between it and the letter.
        const int a = top - 3, b = top - 2;
        switch (mark) {
            case NativeGlyphMark::Acute:
                set(a, cx), set(a, cx + 1), set(b, cx - 1), set(b, cx);
                break;
            case NativeGlyphMark::Grave:
                set(a, cx - 2), set(a, cx - 1), set(b, cx - 1), set(b, cx);
                break;
            case NativeGlyphMark::Circumflex:
                set(a, cx), set(a, cx + 1), set(b, cx - 1), set(b, cx + 2);
                break;
            case NativeGlyphMark::Tilde:
                set(a, cx - 1), set(a, cx), set(a, cx + 3), set(b, cx - 2), set(b, cx + 1), set(b, cx + 2);
                break;
            default:  // Diaeresis, and any unknown mark
                set(a, cx - 2), set(a, cx - 1), set(a, cx + 2), set(a, cx + 3);
                break;
        }
    }
    for (u32 r = 0; r < ch; ++r)
        for (u32 c = 0; c < cw; ++c) {
            const size_t n = nibble_at(target, r, c);
            u8& byte = atlas.pixels[n / 2];
            // Only this pixel's half of the byte is replaced, because with an odd cell width the
            // other half can belong to a neighbouring cell.
            byte = (n & 1) ? static_cast<u8>((byte & 0x0F) | buf[r][c] << 4) : static_cast<u8>((byte & 0xF0) | buf[r][c]);
        }
    return true;
}

}  // namespace HalcyneV4
