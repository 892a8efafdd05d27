// Screen colour profiles: 15-bit colour to display RGB tables imitating a television.
#pragma once

#include "psx_types.h"

enum ScreenKind : i32 { kScreenRaw = 0, kScreenCrt = 1, kScreenComposite = 2, kScreenTrinitron = 3 };
enum ColorTarget : i32 { kSrgb = 0, kDisplayP3 = 1 };

struct ColorProfileRequest {
    i32 kind;
    double strength;  // negative: the kind's default
    i32 target;       // kSrgb or kDisplayP3
};

// 32,768 RGB triplets at 3 * colour, then the passthrough byte.
inline constexpr u32 kColorLutBytes = 98305;
struct ColorLut {
    u8 bytes[kColorLutBytes];
};

struct ColorPrimaries {
    double xr, yr, xg, yg, xb, yb, xw, yw;
};

bool screen_kind_from_name(const char* name, i32* kind);
ColorLut* color_lut_create(const ColorProfileRequest* request);
void color_lut_destroy(ColorLut* lut);
int color_lut_is_passthrough(const ColorLut* lut);
void color_lut_map555(const ColorLut* lut, u32 colour, u8* r, u8* g, u8* b);
void mat_inverse(double out[3][3], const double in[3][3]);
void rgb_to_xyz(double out[3][3], const ColorPrimaries& p);
