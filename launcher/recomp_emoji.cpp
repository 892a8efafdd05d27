#include "launcher/recomp_emoji.h"

#include <imgui.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_theme.h"

namespace {

// Both ends are inclusive.
struct EmojiRange {
    unsigned lo, hi;
};

#include "emoji_tables.inc"

// Lookups by the text's own bytes, without a copy.
struct SequenceHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// `index` maps a sequence to its position in `glyphs`, and that position also fixes the display
// character. Entries are therefore only appended, never removed or reordered one by one: text
// already converted would otherwise restore to a different emoji.
struct EmojiCache {
    std::unordered_map<std::string, int, SequenceHash, std::equal_to<>> index;
    std::vector<EmojiGlyph> glyphs;
    size_t pixel_total = 0;
    int pixel_size = 0;
    bool atlas_dirty = false;
};

EmojiCache s_cache;
EmojiRenderFn s_render = nullptr;

// Binary search over the half-open span [lo, hi), so the table must be sorted ascending with no
// overlaps.
template <size_t N>
bool in_ranges(const EmojiRange (&table)[N], unsigned c) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c < table[mid].lo)
            hi = mid;
        else if (c > table[mid].hi)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

// One character at p (within end): its code point and byte length; malformed bytes are U+FFFD
// of one byte. Overlong forms pass.
[[gnu::always_inline]] inline unsigned decode(const unsigned char* p, const unsigned char* end, size_t* n) {
    const unsigned b = p[0];
    int extra;
    unsigned c;
    if (b < 0x80) {
        *n = 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07;
    } else {
        *n = 1;
        return 0xFFFD;
    }
    // The lead byte and `extra` more must fit: with two bytes left, a three-byte lead gives 2 <= 2
    // and counts as malformed.
    if (end - p <= extra) {
        *n = 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *n = 1;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 80 8D goes 0x2, 0x80, 0x200D.
        c = (c << 6) | (p[i] & 0x3F);
    }
    *n = static_cast<size_t>(extra) + 1;
    return c;
}

bool is_skin_tone(unsigned c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool is_regional(unsigned c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_keycap_base(unsigned c) { return c == '#' || c == '*' || (c >= '0' && c <= '9'); }

bool stands_alone(unsigned c) {
    return (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F7E0 && c <= 0x1F7EB) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x1FA70 && c <= 0x1FAFF) || is_skin_tone(c) ||
           in_ranges(k_emoji_presentation_ranges, c);
}

// These characters count as emoji only with U+FE0F right behind them; keycap bases are left out
// because they have their own rule.
bool needs_selector(unsigned c) {
    return !is_keycap_base(c) && in_ranges(k_emoji_ranges, c) && !in_ranges(k_emoji_presentation_ranges, c);
}

// The byte length of the element at p, or 0.
[[gnu::always_inline]] inline size_t scan_element(const unsigned char* p, const unsigned char* end) {
    size_t n = 0;
    const unsigned c = decode(p, end, &n);
    const unsigned char* q = p + n;
    // Decodes the character at q without moving q, so each optional part is consumed only once it
    // has matched.
    auto peek = [&](unsigned* next, size_t* len) {
        if (q >= end) return false;
        *next = decode(q, end, len);
        return true;
    };
    unsigned d = 0;
    size_t dn = 0;
    // "1" U+FE0F U+20E3 is 1 + 3 + 3 = 7 bytes, and the selector may be missing. Without U+20E3
    // the result is 0, so ordinary digits stay text.
    if (is_keycap_base(c)) {
        if (peek(&d, &dn) && d == 0xFE0F) q += dn;
        if (peek(&d, &dn) && d == 0x20E3) return static_cast<size_t>(q + dn - p);
        return 0;
    }
    // Below U+00A9 only the keycap bases are emoji: most of a name is decided here.
    if (c < 0xA9) return 0;
    if (is_regional(c)) {
        // Regional letters pair from the left: of three in a row the first two form one element of
        // 8 bytes and the third is an element of 4.
        if (peek(&d, &dn) && is_regional(d)) q += dn;
        return static_cast<size_t>(q - p);
    }
    if (stands_alone(c)) {
        if (peek(&d, &dn) && d == 0xFE0F) q += dn;
        if (!is_skin_tone(c) && peek(&d, &dn) && is_skin_tone(d)) q += dn;
        // A tag run counts only with its terminator.
        const unsigned char* t = q;
        bool tags = false;
        while (t < end) {
            size_t tn = 0;
            const unsigned tc = decode(t, end, &tn);
            if (tc >= 0xE0020 && tc <= 0xE007E) {
                t += tn;
                tags = true;
                continue;
            }
            if (tc == 0xE007F && tags) q = t + tn;
            break;
        }
        return static_cast<size_t>(q - p);
    }
    if (needs_selector(c)) {
        if (!peek(&d, &dn) || d != 0xFE0F) return 0;
        q += dn;
        if (peek(&d, &dn) && is_skin_tone(d)) q += dn;
        return static_cast<size_t>(q - p);
    }
    return 0;
}

// Writes the four-byte form only, so c must be U+10000 or above, and adds no terminator. U+F0005
// becomes F3 B0 80 85.
void put_utf8(char* out, unsigned c) {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
}

// Clears the old image first, so a failed render leaves the glyph not ready but with its sequence
// and display character intact. The old size is not subtracted from `pixel_total`; a caller that
// renders a glyph again has to restart the total itself.
bool render_into(EmojiGlyph& g) {
    RecompEmojiImage img{};
    const EmojiRenderFn render = s_render ? s_render : recomp_emoji_render;
    g.ready = false;
    g.pixels.clear();
    g.width = g.height = 0;
    if (!render(g.sequence.data(), static_cast<int>(g.sequence.size()), s_cache.pixel_size, &img) || !img.pixels) {
        recomp_emoji_free(&img);
        return false;
    }
    g.width = img.width;
    g.height = img.height;
    // The pixels are copied before the image is freed. Four bytes per pixel: 16 x 16 gives 1024.
    g.pixels.assign(reinterpret_cast<const char*>(img.pixels), static_cast<size_t>(img.width) * img.height * 4);
    recomp_emoji_free(&img);
    g.ready = true;
    s_cache.pixel_total += g.pixels.size();
    s_cache.atlas_dirty = true;
    return true;
}

// The glyph of a sequence, added (and rendered) when there is room; null when it cannot be.
const EmojiGlyph* glyph_for(std::string_view seq) {
    // Looked up before the limits are checked, so known emoji still resolve when the cache is
    // full. The returned pointer holds only until the next glyph is added, since `glyphs` may then
    // move.
    if (auto it = s_cache.index.find(seq); it != s_cache.index.end()) return &s_cache.glyphs[it->second];
    std::string key(seq);
    if (static_cast<int>(s_cache.glyphs.size()) >= k_emoji_max_glyphs || s_cache.pixel_total > k_emoji_max_pixel_bytes)
        return nullptr;
    const int i = static_cast<int>(s_cache.glyphs.size());
    s_cache.glyphs.push_back(EmojiGlyph{key, k_emoji_first_display + static_cast<unsigned>(i), 0, 0, {}, false, -1});
    // A failed render stays cached, so it is not tried again.
    render_into(s_cache.glyphs.back());
    s_cache.index.emplace(std::move(key), i);
    return &s_cache.glyphs[i];
}

// Appends up to n bytes of src while out stays below capacity.
size_t append_cut(char* out, size_t used, size_t capacity, const char* src, size_t n) {
    // Needs used <= capacity - 1, or the unsigned subtraction wraps. The one byte held back is for
    // the terminator: capacity 32 with 30 used leaves room for 1.
    const size_t room = capacity - 1 - used;
    if (n > room) n = room;
    std::memcpy(out + used, src, n);
    return used + n;
}

}  // namespace

int recomp_emoji_scan(const char* text, size_t length, size_t from, size_t* start, size_t* element_length) {
    if (!text || from >= length) return 0;
    const auto* base = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = base + length;
    const unsigned char* p = base + from;
    while (p < end) {
        // Plain ASCII is most of a name: only the keycap bases can start an element there.
        if (*p < 0x80 && !is_keycap_base(*p)) {
            ++p;
            continue;
        }
        size_t n = scan_element(p, end);
        if (n) {
            // A joined run is taken as one element: U+1F468 U+200D U+1F469 is 4 + 3 + 4 = 11
            // bytes. With nothing valid after the joiner, the element ends before it.
            const unsigned char* q = p + n;
            // U+200D is E2 80 8D; a joiner counts only with an element after it.
            while (end - q >= 3 && q[0] == 0xE2 && q[1] == 0x80 && q[2] == 0x8D) {
                const size_t next = scan_element(q + 3, end);
                if (!next) break;
                q += 3 + next;
            }
            if (start) *start = static_cast<size_t>(p - base);
            if (element_length) *element_length = static_cast<size_t>(q - p);
            return 1;
        }
        size_t step = 0;
        // Malformed bytes decode with length 1, so the scan always moves forward.
        decode(p, end, &step);
        p += step;
    }
    return 0;
}

// `text` and `out` must not overlap, because `out` is cleared before `text` is read.
char* emoji_display(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return out;
    out[0] = '\0';
    if (!text) return out;
    const size_t length = std::strlen(text);
    size_t used = 0, pos = 0;
    while (pos < length && used < capacity - 1) {
        size_t start = 0, n = 0;
        if (!recomp_emoji_scan(text, length, pos, &start, &n)) {
            used = append_cut(out, used, capacity, text + pos, length - pos);
            break;
        }
        const size_t before = used;
        used = append_cut(out, used, capacity, text + pos, start - pos);
        if (used - before < start - pos) break;  // full
        pos = start + n;
        const EmojiGlyph* g = s_cache.pixel_size > 0 ? glyph_for(std::string_view(text + start, n)) : nullptr;
        if (g && g->ready) {
            // A display character is never cut: the output ends before it.
            if (capacity - 1 - used < 4) break;
            put_utf8(out + used, g->display);
            used += 4;
        } else {
            used = append_cut(out, used, capacity, text + start, n);
        }
    }
    out[used] = '\0';
    return out + used;
}

void emoji_restore(const char* text, char* out) {
    if (!out) return;
    out[0] = '\0';
    if (!text) return;
    constexpr size_t k_out = 1024;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::strlen(text);
    size_t used = 0;
    while (p < end) {
        size_t n = 0;
        const unsigned c = decode(p, end, &n);
        const char* piece = reinterpret_cast<const char*>(p);
        size_t piece_len = n;
        // Display characters take four bytes in UTF-8. One whose index is beyond the glyph list is
        // copied through unchanged.
        if (n == 4 && c >= k_emoji_first_display) {
            const unsigned i = c - k_emoji_first_display;
            if (i < s_cache.glyphs.size()) {
                piece = s_cache.glyphs[i].sequence.data();
                piece_len = s_cache.glyphs[i].sequence.size();
            }
        }
        // Stops at the first piece that does not fit whole, so a restored sequence is never cut.
        if (used + piece_len > k_out - 1) break;
        std::memcpy(out + used, piece, piece_len);
        used += piece_len;
        p += n;
    }
    out[used] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char plain[1024], shown[1024];
    // Going through the plain form lets freshly typed parts join with an emoji already shown as
    // one character.
    emoji_restore(data->Buf, plain);
    emoji_display(plain, shown, sizeof shown);
    if (std::strcmp(shown, data->Buf) == 0) return 0;
    const size_t shown_len = std::strlen(shown);
    // Checked before anything is deleted, so a text that would not fit leaves the field as it was.
    if (static_cast<int>(shown_len) >= data->BufSize) return 0;
    int cursor = data->CursorPos;
    if (cursor < 0) cursor = 0;
    if (cursor > data->BufTextLen) cursor = data->BufTextLen;
    if (cursor > 1023) cursor = 1023;
    // The cursor is a byte offset and conversion changes lengths, so the text before it is
    // converted alone and measured. With "hi" and an 11-byte sequence before it, the cursor moves
    // from 13 to 2 + 4 = 6 once that glyph is ready.
    char prefix[1024], prefix_plain[1024], prefix_shown[1024];
    std::memcpy(prefix, data->Buf, static_cast<size_t>(cursor));
    prefix[cursor] = '\0';
    emoji_restore(prefix, prefix_plain);
    emoji_display(prefix_plain, prefix_shown, sizeof prefix_shown);
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    const int at = static_cast<int>(std::strlen(prefix_shown));
    // Set last, because deleting and inserting both move the cursor.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
    return 0;
}

void np_draw_country_flag(const LauncherTheme& theme, const char* code) {
    if (!code) return;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The first test fails on an empty string, so its second byte is not read.
    if (!letter(code[0]) || !letter(code[1])) return;
    // Clearing bit 0x20 makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44), which
    // then maps to U+1F1E6 + 3.
    const char a = static_cast<char>(code[0] & ~0x20), b = static_cast<char>(code[1] & ~0x20);
    char pair[9];
    put_utf8(pair, 0x1F1E6u + static_cast<unsigned>(a - 'A'));
    put_utf8(pair + 4, 0x1F1E6u + static_cast<unsigned>(b - 'A'));
    pair[8] = '\0';
    char shown[32] = "";
    if (recomp_emoji_flags_has(a, b)) emoji_display(pair, shown, sizeof shown);
    // Without a flag glyph the letters are clearer than two characters the font cannot draw.
    if (std::strcmp(shown, pair) == 0 || !shown[0]) {
        const LauncherColor& d = theme.text_dim;
        ImGui::TextColored(ImVec4(d.r, d.g, d.b, d.a), "[%c%c]", a, b);
    } else {
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    }
    ImGui::SameLine(0.0f, 6.0f);
}

void emoji_set_pixel_size(int pixels) { s_cache.pixel_size = pixels > 0 ? pixels : 0; }
int emoji_pixel_size() { return s_cache.pixel_size; }
int emoji_glyph_count() { return static_cast<int>(s_cache.glyphs.size()); }
EmojiGlyph* emoji_glyph(int index) {
    return index >= 0 && index < emoji_glyph_count() ? &s_cache.glyphs[index] : nullptr;
}
size_t emoji_pixel_total() { return s_cache.pixel_total; }
bool emoji_atlas_dirty() { return s_cache.atlas_dirty; }
void emoji_clear_atlas_dirty() { s_cache.atlas_dirty = false; }

// The budget is spent in cache order. Glyphs past it, or all of them at size 0, lose their image
// but keep their index, so display text still restores. Earlier failed renders get another try
// here.
void emoji_rerender_all() {
    s_cache.pixel_total = 0;
    for (EmojiGlyph& g : s_cache.glyphs) {
        if (s_cache.pixel_total > k_emoji_max_pixel_bytes || s_cache.pixel_size <= 0) {
            g.ready = false;
            g.pixels.clear();
            continue;
        }
        render_into(g);
    }
}

// Also puts the pixel size back to 0, which turns conversion off, and restarts the display
// characters at the first one. The chosen renderer is kept.
void emoji_cache_reset() { s_cache = EmojiCache{}; }

void emoji_set_renderer(EmojiRenderFn render) { s_render = render; }
