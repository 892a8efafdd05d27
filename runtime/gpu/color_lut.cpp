// Screen colour profiles: primaries, gamma, gain and black lift, converted to the output space
// and encoded with the sRGB curve.
#include "runtime/gpu/color_lut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// One television: its primaries, the factor on linear light (gain) and the black floor added
// afterwards (lift).
struct KindRow {
    ColorPrimaries p;
    double gain;
    double lift;
};

// Source and target share this white point, so equal red, green and blue stay neutral through the
// conversion.
constexpr double kD65x = 0.3127, kD65y = 0.329;

// Indexed by ScreenKind, so the order must follow the enum. Row 0 keeps raw's place: its zero y
// values would divide by zero in rgb_to_xyz, and color_lut_create returns for raw before reading
// it.
const KindRow kKinds[4] = {
    {{0, 0, 0, 0, 0, 0, kD65x, kD65y}, 1.0, 0.0},
    {{0.63, 0.34, 0.31, 0.595, 0.155, 0.07, kD65x, kD65y}, 0.92, 0.004},
    {{0.63, 0.34, 0.31, 0.595, 0.155, 0.07, kD65x, kD65y}, 0.9, 0.012},
    {{0.625, 0.34, 0.28, 0.595, 0.155, 0.07, kD65x, kD65y}, 0.95, 0.002},
};

// Index 0 is sRGB, index 1 Display P3.
const ColorPrimaries kTargets[2] = {
    {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y},
    {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, kD65x, kD65y},
};

// Trinitron ignores the strength. The others run from 2.4 at strength 0 to 2.8 at 1 and above; a
// negative strength means 0.25 for composite (gamma 2.5) and 0 for crt (2.4).
double kind_gamma(i32 kind, double strength) {
    if (kind == kScreenTrinitron) return 2.35;
    double s = strength;
    if (s < 0) s = kind == kScreenComposite ? 0.25 : 0.0;
    return 2.4 + 0.4 * std::min(s, 1.0);
}

// Repeats the top bits in the low ones so the ends are exact: 0 gives 0, 31 gives 248 | 7 = 255. c
// must be at most 31.
u8 expand5(u32 c) { return static_cast<u8>((c << 3) | (c >> 2)); }

// Writes `out` while still reading the inputs, so `out` must not be `a` or `b`.
void mat_mul(double out[3][3], const double a[3][3], const double b[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
            out[i][j] = s;
        }
}

// sRGB curve, then rounding to the nearest byte: 0.5 encodes to about 0.735, times 255 is 187.5,
// giving 188.
u8 encode(double o) {
    const double e = o <= 0.0031308 ? 12.92 * o : 1.055 * std::pow(o, 1.0 / 2.4) - 0.055;
    if (e < 0) return 0;
    return static_cast<u8>(std::trunc(std::min(e, 1.0) * 255.0 + 0.5));
}

}  // namespace

// Exact, case-sensitive match. On failure *kind keeps its value.
bool screen_kind_from_name(const char* name, i32* kind) {
    if (!name || !kind) return false;
    static const char* const kNames[4] = {"raw", "crt", "composite", "trinitron"};
    for (i32 i = 0; i < 4; ++i) {
        if (std::strcmp(name, kNames[i]) == 0) {
            *kind = i;
            return true;
        }
    }
    return false;
}

// Cofactors over the determinant, which must not be zero. The result is built in r and copied
// last, so `out` may be `m` itself.
void mat_inverse(double out[3][3], const double m[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double r[3][3];
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    std::memcpy(out, r, sizeof r);
}

// The columns are the primaries at luminance 1, then scaled by s so that red = green = blue = 1
// lands on the white point. No primary or white y may be zero.
void rgb_to_xyz(double out[3][3], const ColorPrimaries& p) {
    const double xs[3] = {p.xr, p.xg, p.xb}, ys[3] = {p.yr, p.yg, p.yb};
    double m[3][3];
    for (int c = 0; c < 3; ++c) {
        m[0][c] = xs[c] / ys[c];
        m[1][c] = 1.0;
        m[2][c] = (1.0 - xs[c] - ys[c]) / ys[c];
    }
    double inv[3][3];
    mat_inverse(inv, m);
    const double w[3] = {p.xw / p.yw, 1.0, (1.0 - p.xw - p.yw) / p.yw};
    double s[3];
    for (int i = 0; i < 3; ++i) s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = m[r][c] * s[c];
}

// The caller owns the table and frees it with color_lut_destroy. Null means the allocation failed;
// a null request gives the raw table.
ColorLut* color_lut_create(const ColorProfileRequest* req) {
    ColorLut* lut = new (std::nothrow) ColorLut;
    if (!lut) return nullptr;
    // Also clears the passthrough byte, which only the raw branch sets.
    std::memset(lut->bytes, 0, sizeof lut->bytes);
    const i32 kind = req ? req->kind : kScreenRaw;
    // Unknown kinds take the raw path too, so past this block req is not null and kKinds is
    // indexed within range.
    if (kind < kScreenCrt || kind > kScreenTrinitron) {
        for (u32 c = 0; c < 32768; ++c) {
            lut->bytes[3 * c] = expand5(c & 31);
            lut->bytes[3 * c + 1] = expand5(c >> 5 & 31);
            lut->bytes[3 * c + 2] = expand5(c >> 10 & 31);
        }
        lut->bytes[kColorLutBytes - 1] = 1;
        return lut;
    }
    const KindRow& row = kKinds[kind];
    const double gamma = kind_gamma(kind, req->strength);
    const ColorPrimaries& target = kTargets[req->target == kDisplayP3 ? 1 : 0];
    ColorPrimaries src = row.p;
    src.xw = kD65x;
    src.yw = kD65y;
    double s[3][3], d[3][3], dinv[3][3], m[3][3];
    rgb_to_xyz(s, src);
    rgb_to_xyz(d, target);
    mat_inverse(dinv, d);
    // Source RGB to XYZ first, then XYZ to target RGB.
    mat_mul(m, dinv, s);
    double lin[32];
    // A channel has only 32 levels, so the power is computed 32 times and not per colour. Full
    // white is the gain itself, 0.92 for crt, which ends up as byte 246.
    for (int v = 0; v < 32; ++v) lin[v] = std::min(std::pow(v / 31.0, gamma) * row.gain, 1.0);
    for (u32 c = 0; c < 32768; ++c) {
        const double l[3] = {lin[c & 31], lin[c >> 5 & 31], lin[c >> 10 & 31]};
        for (int i = 0; i < 3; ++i) {
            double o = m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2];
            // Colours outside the target's range come out below 0 or above 1. Clamping before the
            // lift keeps the floor exact: composite black is 0.012, byte 29.
            o = std::clamp(o, 0.0, 1.0);
            o = row.lift + (1.0 - row.lift) * o;
            lut->bytes[3 * c + i] = encode(o);
        }
    }
    return lut;
}

void color_lut_destroy(ColorLut* lut) { delete lut; }

int color_lut_is_passthrough(const ColorLut* lut) { return lut ? lut->bytes[kColorLutBytes - 1] : 0; }

// Bit 15 is masked off, so the index stays inside the table. The pointers must not be null.
void color_lut_map555(const ColorLut* lut, u32 colour, u8* r, u8* g, u8* b) {
    const u32 i = 3 * (colour & 0x7FFF);
    *r = lut->bytes[i];
    *g = lut->bytes[i + 1];
    *b = lut->bytes[i + 2];
}
