// Emoji in player names, lobby names and chat: each emoji sequence is replaced by one private-use
// character (from U+F0000) whose colour image is rendered once and cached; the font atlas carries
// those images as custom glyphs. Launcher main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/recomp_emoji_render.h"

struct ImGuiInputTextCallbackData;
struct LauncherTheme;

constexpr int k_emoji_max_glyphs = 1024;
constexpr size_t k_emoji_max_pixel_bytes = 0x7FFFFF;  // no new glyph once the total is past this
constexpr unsigned k_emoji_first_display = 0xF0000;

struct EmojiGlyph {
    std::string sequence;  // the emoji's own UTF-8 text
    unsigned display;      // U+F0000 + index
    int width, height;
    std::string pixels;  // RGBA, rows top to bottom
    bool ready;          // rendered
    int atlas_slot;      // -1 until the font atlas places it
};

// The first emoji element at or after byte `from`, joined runs (U+200D) included: 1 with its
// start and byte length, else 0.
int recomp_emoji_scan(const char* text, size_t length, size_t from, size_t* start, size_t* element_length);

// The display form of `text`: ready glyphs become their display characters. `out` is always
// terminated and holds at most capacity - 1 bytes; returns its terminator.
char* emoji_display(const char* text, char* out, size_t capacity);
// The plain form of a display-form text; `out` holds 1024 bytes.
void emoji_restore(const char* text, char* out);
// Keeps an edited input field in display form (install with the edit-callback flag).
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// A two-letter country code as its flag glyph, or as "[XX]" when the sheet has no such flag.
void np_draw_country_flag(const LauncherTheme& theme, const char* code);

// The glyph cache. A pixel size of 0 (the start) disables the conversion. The launcher's ImGui
// build holds characters in 16 bits, so its font atlas cannot carry display characters above
// U+FFFF: the loop leaves the size at 0 there and names stay as they are.
void emoji_set_pixel_size(int pixels);
int emoji_pixel_size();
int emoji_glyph_count();
EmojiGlyph* emoji_glyph(int index);
size_t emoji_pixel_total();
bool emoji_atlas_dirty();
void emoji_clear_atlas_dirty();
// Renders every cached glyph again at the current pixel size (the total restarts at 0).
void emoji_rerender_all();
// Empties the cache (tests).
void emoji_cache_reset();
// Where glyphs are rendered; null restores recomp_emoji_render (tests).
using EmojiRenderFn = int (*)(const char* text, int length, int pixel_size, RecompEmojiImage* out);
void emoji_set_renderer(EmojiRenderFn render);
