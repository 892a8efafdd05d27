// The closed word lists of [video] keys that game.toml and settings.toml both hold. The first
// entry of a value is the word the settings writer puts down for it.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "psx_types.h"
#include "runtime/host/settings.h"

namespace HalcyneV4 {

struct SettingWord {
    const char* text;
    i32 value;
};

inline constexpr SettingWord k_renderer_words[] = {{"software", 0}, {"opengl", 1}, {"vulkan", 2}};
inline constexpr SettingWord k_vsync_words[] = {{"on", 1},        {"vsync", 1},     {"immediate", 0},
                                                {"off", 0},       {"adaptive", -1}, {"vrr", 2}};
inline constexpr SettingWord k_frame_gen_method_words[] = {{"redraw", 0}, {"reprojection", 1}};
// The post anti-aliasing modes, as game.toml and PSX_AA_MODE name them (exactly).
inline constexpr SettingWord k_post_aa_words[] = {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}};

// The words of a word kind of the settings list; empty for the other kinds.
constexpr std::span<const SettingWord> setting_kind_words(SettingKind kind) {
    switch (kind) {
    case SettingKind::word_renderer: return k_renderer_words;
    case SettingKind::word_vsync: return k_vsync_words;
    case SettingKind::word_frame_gen_method: return k_frame_gen_method_words;
    default: return {};
    }
}

// The value of `text`; false when the list does not hold it.
template <std::size_t N>
bool setting_word_value(const SettingWord (&words)[N], const char* text, i32& out) {
    for (const SettingWord& w : words) {
        if (std::strcmp(w.text, text) == 0) {
            out = w.value;
            return true;
        }
    }
    return false;
}

// The written word of `value`, or `fallback` when the list has none.
template <std::size_t N>
constexpr const char* setting_word_text(const SettingWord (&words)[N], i32 value, const char* fallback) {
    for (const SettingWord& w : words)
        if (w.value == value) return w.text;
    return fallback;
}

}  // namespace HalcyneV4
