/*
 * Holds the table of named resolution requests and searches it in both directions, from typed text
 * to a value and from a value to its label. Text is tried against the keys first and then read as
 * a plain number of lines, so both forms end as one signed value.
 */
#include "runtime/host/ir_presets.h"

namespace {

// A multiplier is stored as -(100 + n), so 8x is -108 and cannot collide with line counts or with
// -1 and -2.
constexpr PsxIrPreset scale(const char* key, const char* label, i32 n) { return {key, label, -(100 + n)}; }

}  // namespace

const PsxIrPreset k_psx_ir_presets[k_psx_ir_preset_count] = {
    scale("1x", "1x (Native)", 1), scale("2x", "2x", 2),   scale("3x", "3x", 3),   scale("4x", "4x", 4),
    scale("5x", "5x", 5),          scale("6x", "6x", 6),   scale("7x", "7x", 7),   scale("8x", "8x", 8),
    scale("9x", "9x", 9),          scale("10x", "10x", 10), scale("11x", "11x", 11), scale("12x", "12x", 12),
    scale("13x", "13x", 13),       scale("14x", "14x", 14), scale("15x", "15x", 15), scale("16x", "16x", 16),
    scale("17x", "17x", 17),       scale("18x", "18x", 18), scale("19x", "19x", 19), scale("20x", "20x", 20),
    scale("21x", "21x", 21),       scale("22x", "22x", 22), scale("23x", "23x", 23), scale("24x", "24x", 24),
    scale("25x", "25x", 25),       scale("26x", "26x", 26), scale("27x", "27x", 27), scale("28x", "28x", 28),
    scale("29x", "29x", 29),       scale("30x", "30x", 30), scale("31x", "31x", 31), scale("32x", "32x", 32),
    {"native", "Native", 1},       {"720p", "720p", 720},   {"1080p", "1080p", 1080}, {"1440p", "1440p", 1440},
    {"4k", "4K", 2160},            {"5k", "5K", 2880},      {"8k", "8K", 4320},     {"display", "Match display", -1},
    {"auto", "Auto", -2},
};

namespace {

// Only text is folded, so key must already be lower case. The final length test refuses text that
// runs on past the key.
bool equals_folded(std::string_view text, const char* key) {
    size_t i = 0;
    for (; key[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != key[i]) return false;
    }
    return i == text.size();
}

}  // namespace

bool psx_ir_parse(std::string_view text, i32* out) {
    if (text.empty()) return false;
    for (const PsxIrPreset& p : k_psx_ir_presets) {
        if (equals_folded(text, p.key)) {
            *out = p.value;
            return true;
        }
    }
    i32 lines = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        lines = lines * 10 + (c - '0');
        // Testing after each digit keeps lines at 86409 or less, so a long digit string cannot
        // overflow.
        if (lines > 8640) return false;
    }
    // 0 and 1 are refused because those values mean no request and native.
    if (lines < 2) return false;
    *out = lines;
    return true;
}

const char* psx_ir_label(i32 value) {
    for (const PsxIrPreset& p : k_psx_ir_presets)
        if (p.value == value) return p.label;
    return nullptr;
}
