// Internal-resolution requests: one signed value saying how large the hardware renderers draw.
//   0 no request; -(100+N) fixed multiplier Nx (N 1..32); 1 native; 2..8640 output lines;
//   -1 match the display; -2 auto (match display with dynamic resolution).
#pragma once

#include <cstddef>
#include <string_view>

#include "psx_types.h"

struct PsxIrPreset {
    const char* key;    // lower case
    const char* label;
    i32 value;
};

constexpr size_t k_psx_ir_preset_count = 41;
extern const PsxIrPreset k_psx_ir_presets[k_psx_ir_preset_count];

// A preset key in any letter case, or a number of lines 2..8640. Stores the value on success.
bool psx_ir_parse(std::string_view text, i32* out);

// The label of the first preset with this value; null when no preset has it.
const char* psx_ir_label(i32 value);
