// Native text: a catalog of translated messages read from JSON, an encoder from a message to the
// game's 16-bit glyph codes with its line and page breaks, and a compositor of accented glyphs
// inside the game's 4-bit font atlas. Every operation reports failure by its result and one
// message; none throws for bad input.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

struct NativeTextEntry {
    std::string id;
    std::string original;
    std::string translation;
    std::string source_sha256;
};

class NativeTextCatalog {
public:
    // Replaces the catalog with the entries of `json` (at most 8 MiB); `language` empty accepts
    // any. On failure the catalog is left empty.
    bool load(const std::string& json, const std::string& language, std::string& error);
    // The entry of `id` (exact bytes), or null.
    const NativeTextEntry* find(const std::string& id) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, NativeTextEntry> entries_;
};

struct NativeTextLayout {
    u32 line_width = 0;      // glyphs per line, 1..1024
    u32 lines_per_page = 0;  // 1..128
    u16 space_glyph = 0;
    u16 line_end_bits = 0;     // last glyph of a line that ends inside a page
    u16 page_end_bits = 0;     // last glyph of a page, and of the message
    u16 message_end_bits = 0;  // last glyph of the message
    u16 glyph_bits_a = 0;      // on every glyph
    u16 glyph_bits_b = 0;
};

struct NativeFontAtlas {
    u32 width = 0, height = 0;            // pixels; width even
    u32 cell_width = 0, cell_height = 0;  // 1..64, dividing the atlas
    std::vector<u8> pixels;               // 4-bit pixels, the even one in the low nibble
};

enum class NativeGlyphMark : u32 {
    Acute = 0,
    Tilde = 1,
    Diaeresis = 2,
    Inverted = 3,
    Grave = 4,
    Circumflex = 5,
    Cedilla = 6,
};

// Strict UTF-8 to code points (no zero byte, no overlong form, no surrogate).
bool native_text_utf8(const std::string& text, std::vector<u32>& out, std::string& error);

bool native_text_encode(const std::string& message, const std::map<u32, u16>& glyphs, const NativeTextLayout& layout,
                        std::vector<u16>& out, std::string& error);

// Draws `mark` onto a copy of glyph cell `source` into the empty cell `target`; the top
// `clear_rows` rows of the source are dropped first (a base letter without its own dot, say).
bool native_font_compose(NativeFontAtlas& atlas, u16 source, u16 target, NativeGlyphMark mark, std::string& error,
                         u32 clear_rows = 0);

}  // namespace HalcyneV4
