// MDEC arithmetic: the two-pass IDCT with its 9-bit wrap and clamp, and the 24-bit colour row,
// in reference form and in SSE2 form, plus the start-up check that the two agree bit for bit.
//
// Sums are 32-bit with two's-complement wrap and every right shift is arithmetic.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/common/log.h"
#include "runtime/devices/mdec_internal.h"

namespace {

// Keeps the low 9 bits and reads bit 8 as the sign, so a sum above 255 turns negative: 300 (0x12C)
// becomes 44 - 256 = -212, which clamp8 then makes -128, not 127. The wrap has to come before the
// clamp.
inline i32 sext9(i32 x) { return ((x & 0x1FF) ^ 0x100) - 0x100; }
inline i32 clamp8(i32 x) { return x < -128 ? -128 : (x > 127 ? 127 : x); }

// 32-bit wrapping dot product of two rows of eight.
inline i32 dot8(const i16* a, const i16* b) {
    // One product of two i16 values fits i32, but eight of them may not. Summing in u32 gives the
    // wrap without signed overflow, and matches the vector adds.
    u32 s = 0;
    for (int c = 0; c < 8; ++c) s += static_cast<u32>(static_cast<i32>(a[c]) * b[c]);
    return static_cast<i32>(s);
}

// Rounds to nearest at 2^15, halves upwards: 0x4000 gives 1, 0x3FFF gives 0 and -0x4000 gives 0.
// The addition is unsigned so that it may wrap; the shift is on the signed value.
inline i32 round15(i32 sum) { return static_cast<i32>(static_cast<u32>(sum) + 0x4000u) >> 15; }

struct Rgb {
    i32 r, g, b;
};

// The chroma terms at 1/256 before their rounding: what the 15-bit pixels are made from.
inline i32 red_term(i32 cr) { return cr * 359; }
// Each product is rounded down to a multiple of 32 or 8 before the sum, also when negative: cb = 1
// gives -96 and cr = 1 gives -184. Masking the sum instead would give other greens.
inline i32 green_term(i32 cr, i32 cb) { return ((cb * -88) & ~0x1F) + ((cr * -183) & ~0x07); }
inline i32 blue_term(i32 cb) { return cb * 454; }

// A 5-bit component from Y and an unrounded chroma term: the component wraps and clamps as the
// 8-bit one does, but its five bits are rounded from the exact sum, not from the 8-bit value.
inline u32 component5(i32 y, i32 term) {
    // Since y * 256 has no fraction, r equals y plus the rounded chroma term, the same value
    // yuv_to_rgb wraps. With y = 127 and cr = 127 the red r is 305, which wraps to -207 and
    // returns 0.
    const i32 x = y * 256 + term;
    const i32 r = (x + 128) >> 8;
    const i32 w = sext9(r);
    if (w < -128) return 0;
    if (w > 127) return 31;
    // Adding (w - r) * 256 applies the 9-bit wrap to the exact sum; 32768 moves -128 to 0 and 1024
    // is half a 5-bit step. The sum cannot be negative here, but y = 127 with no chroma gives
    // 66304 >> 11 = 32, hence the limit of 31.
    const i32 c = (x + (w - r) * 256 + 32768 + 1024) >> 11;
    return c > 31 ? 31u : static_cast<u32>(c);
}

// Returns signed components in -128..127; the caller adds any bias. Each chroma term is rounded to
// a whole number before Y is added.
inline Rgb yuv_to_rgb(i32 y, i32 cr, i32 cb) {
    const i32 r = (red_term(cr) + 128) >> 8;
    const i32 g = (green_term(cr, cb) + 128) >> 8;
    const i32 b = (blue_term(cb) + 128) >> 8;
    return Rgb{clamp8(sext9(y + r)), clamp8(sext9(y + g)), clamp8(sext9(y + b))};
}

}  // namespace

// Both passes take dot products along rows. The first stores its result for input row r and scale
// row k at t[k * 8 + r], a transposed place, so the second can also read rows. First-pass results
// keep their low 16 bits without a clamp; only the second pass wraps to 9 bits and clamps. The
// vector form has to reproduce both steps.
void mdec_idct_reference(const i16* x, const i16* s, i16* out) {
    i16 t[64];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            t[k * 8 + r] = static_cast<i16>(static_cast<u16>(round15(dot8(x + r * 8, s + k * 8))));
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            out[r * 8 + k] = static_cast<i16>(clamp8(sext9(round15(dot8(t + r * 8, s + k * 8)))));
}

// Reads x[0] alone and does not check that the rest is zero; the caller must know it. w holds the
// one nonzero column the first pass would leave. The two roundings stay separate, since merging
// the products could change the result: x[0] = 700 with scale entries of 1448 gives 31 after the
// first and 1 after the second.
void idct_block_dc_only(const i16* x, const i16* s, i16* out) {
    i16 w[8];
    for (int i = 0; i < 8; ++i)
        w[i] = static_cast<i16>(static_cast<u16>(round15(static_cast<i32>(x[0]) * s[i * 8])));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            out[i * 8 + j] = static_cast<i16>(clamp8(sext9(round15(static_cast<i32>(w[i]) * s[j * 8]))));
}

void mdec_encode_row24_reference(const i16* y, const i16* cr, const i16* cb, bool is_signed,
                                 u8* out) {
    // Components are in -128..127, so the bias maps them to 0..255. Signed output stores the
    // two's-complement byte, -128 as 0x80.
    const i32 bias = is_signed ? 0 : 128;
    for (int j = 0; j < 16; ++j) {
        const Rgb c = yuv_to_rgb(y[j], cr[j / 2], cb[j / 2]);
        out[3 * j + 0] = static_cast<u8>(c.r + bias);
        out[3 * j + 1] = static_cast<u8>(c.g + bias);
        out[3 * j + 2] = static_cast<u8>(c.b + bias);
    }
}

void mdec_encode_row15(const i16* y, const i16* cr, const i16* cb, u16 flip, u16* out) {
    for (int h = 0; h < 8; ++h) {
        // The terms stay unrounded because component5 needs their fractions; one set serves the
        // two pixels that share a chroma sample. Red lands in bits 0-4, green in 5-9 and blue in
        // 10-14, so bit 15 can come only from flip.
        const i32 rt = red_term(cr[h]), gt = green_term(cr[h], cb[h]), bt = blue_term(cb[h]);
        for (int j = 2 * h; j < 2 * h + 2; ++j)
            out[j] = static_cast<u16>((component5(y[j], rt) | component5(y[j], gt) << 5 |
                                       component5(y[j], bt) << 10) ^ flip);
    }
}

#if defined(__SSE2__)

namespace {

// Rows of in (8 x i16) against the scale table: lanes k 0-3 and 4-7 of sum_c in[c] * S[k][c].
struct ScalePairs {
    // _mm_madd_epi16 multiplies neighbouring lanes and adds them, so with this layout one
    // broadcast input pair advances the sums of four scale rows at once.
    __m128i p[4][2];  // p[m][h]: (S[k][2m], S[k][2m+1]) for k = 4h .. 4h+3
};

// For m = 1, h = 1, q = 2 the pair is s[50] and s[51]: scale row 6, columns 2 and 3. The result is
// a copy, so it must be rebuilt when the table changes.
ScalePairs make_pairs(const i16* s) {
    ScalePairs sp;
    for (int m = 0; m < 4; ++m)
        for (int h = 0; h < 2; ++h) {
            alignas(16) i16 v[8];
            for (int q = 0; q < 4; ++q) {
                v[2 * q] = s[(4 * h + q) * 8 + 2 * m];
                v[2 * q + 1] = s[(4 * h + q) * 8 + 2 * m + 1];
            }
            sp.p[m][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
        }
    return sp;
}

// Gives round15(dot8(row, scale row k)) for k 0-3 in lo and 4-7 in hi. The additions wrap at 32
// bits, so adding by pairs gives the same sum as dot8's order.
inline void row_sums(const i16* row, const ScalePairs& sp, __m128i* lo, __m128i* hi) {
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (int m = 0; m < 4; ++m) {
        i32 pair;
        // Loads two i16 as one 32-bit lane; memcpy avoids any alignment or aliasing demand on row.
        std::memcpy(&pair, row + 2 * m, 4);
        const __m128i xm = _mm_set1_epi32(pair);
        a = _mm_add_epi32(a, _mm_madd_epi16(xm, sp.p[m][0]));
        b = _mm_add_epi32(b, _mm_madd_epi16(xm, sp.p[m][1]));
    }
    const __m128i half = _mm_set1_epi32(0x4000);
    *lo = _mm_srai_epi32(_mm_add_epi32(a, half), 15);
    *hi = _mm_srai_epi32(_mm_add_epi32(b, half), 15);
}

inline bool row_is_zero(const i16* row) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) == 0xFFFF;
}

// Interleaves by 16, 32 and then 64 bits: a0 starts with column 0 of rows 0-1, b0 with column 0 of
// rows 0-3, and c[0] is column 0 of all eight rows. Everything is loaded before the first store,
// so in and out may be the same array.
void transpose8(const i16* in, i16* out) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * i));
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i c[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                          _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                          _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                          _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), c[i]);
}

// Chroma terms of eight samples, (c * mul + 128) >> 8, as 16-bit lanes.
inline __m128i chroma_term(__m128i c, i16 mul) {
    // The arguments run from the highest lane down, so mul meets the sample and 128 meets the
    // constant 1; a single madd thus multiplies and adds the rounding term. Samples must be in
    // 8-bit range for the final pack not to saturate: 127 * 454 >> 8 is 225.
    const __m128i k = _mm_set_epi16(128, mul, 128, mul, 128, mul, 128, mul);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, one), k), 8);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, one), k), 8);
    return _mm_packs_epi32(lo, hi);
}

inline __m128i component(__m128i y, __m128i term) {
    // Shifting left and back by 7 in a 16-bit lane keeps 9 bits with their sign, the vector form
    // of sext9; the min and max are clamp8.
    const __m128i v = _mm_srai_epi16(_mm_slli_epi16(_mm_add_epi16(y, term), 7), 7);
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(127)), _mm_set1_epi16(-128));
}

}  // namespace

void mdec_idct_sse2(const i16* x, const i16* s, i16* out) {
    const ScalePairs sp = make_pairs(s);
    alignas(16) i16 r1[64];
    for (int r = 0; r < 8; ++r) {
        __m128i* dst = reinterpret_cast<__m128i*>(r1 + 8 * r);
        // A zero row sums to zero and round15(0) is 0, so skipping the work leaves the result
        // unchanged.
        if (row_is_zero(x + 8 * r)) {
            _mm_store_si128(dst, _mm_setzero_si128());
            continue;
        }
        __m128i lo, hi;
        row_sums(x + 8 * r, sp, &lo, &hi);
        // Keep the low 16 bits of each sum, so the pack cannot saturate.
        lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
        // A sum of 40000 becomes -25536, as the reference's cast to i16 makes it; the pack alone
        // would give 32767.
        hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
        _mm_store_si128(dst, _mm_packs_epi32(lo, hi));
    }
    alignas(16) i16 t[64];
    // The first pass left each row's sums in that row; transposing them gives the layout that the
    // reference writes directly into t.
    transpose8(r1, t);
    const __m128i max8 = _mm_set1_epi16(127), min8 = _mm_set1_epi16(-128);
    for (int r = 0; r < 8; ++r) {
        __m128i* dst = reinterpret_cast<__m128i*>(out + 8 * r);
        if (row_is_zero(t + 8 * r)) {
            _mm_storeu_si128(dst, _mm_setzero_si128());
            continue;
        }
        __m128i lo, hi;
        row_sums(t + 8 * r, sp, &lo, &hi);
        // The shift by 23 leaves 9 of the 32 bits, sign-extended. This must come before the pack
        // and clamp, or sums beyond 255 would clamp instead of wrapping.
        lo = _mm_srai_epi32(_mm_slli_epi32(lo, 23), 23);
        hi = _mm_srai_epi32(_mm_slli_epi32(hi, 23), 23);
        const __m128i v = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(lo, hi), max8), min8);
        _mm_storeu_si128(dst, v);
    }
}

void mdec_encode_row24_sse2(const i16* y, const i16* cr, const i16* cb, bool is_signed, u8* out) {
    const __m128i crv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
    const __m128i cbv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
    const __m128i rt = chroma_term(crv, 359);
    const __m128i bt = chroma_term(cbv, 454);
    // Green: both products fit 16 bits; their sum is formed in 32 bits.
    const __m128i gcb = _mm_and_si128(_mm_mullo_epi16(cbv, _mm_set1_epi16(-88)), _mm_set1_epi16(~0x1F));
    const __m128i gcr = _mm_and_si128(_mm_mullo_epi16(crv, _mm_set1_epi16(-183)), _mm_set1_epi16(~0x07));
    const __m128i one = _mm_set1_epi16(1), r128 = _mm_set1_epi32(128);
    // With cb and cr both -128 the products are 11264 and 23424, and their sum 34688 is too large
    // for a signed 16-bit lane. Pairing them and multiplying by one adds them in 32 bits.
    const __m128i glo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(gcb, gcr), one), r128), 8);
    const __m128i ghi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(gcb, gcr), one), r128), 8);
    const __m128i gt = _mm_packs_epi32(glo, ghi);

    const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8));
    // Flipping the top bit of a byte equals adding 128 modulo 256: 0x80 becomes 0 and 0x7F becomes
    // 0xFF.
    const __m128i flip = _mm_set1_epi8(is_signed ? 0 : static_cast<char>(0x80));
    auto plane = [&](__m128i term) {
        // Unpacking a term with itself repeats each chroma value for two neighbouring pixels, as j
        // / 2 does in the reference.
        const __m128i a = component(y0, _mm_unpacklo_epi16(term, term));
        const __m128i b = component(y1, _mm_unpackhi_epi16(term, term));
        return _mm_xor_si128(_mm_packs_epi16(a, b), flip);
    };
    alignas(16) u8 r[16], g[16], b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), plane(rt));
    _mm_store_si128(reinterpret_cast<__m128i*>(g), plane(gt));
    _mm_store_si128(reinterpret_cast<__m128i*>(b), plane(bt));
    // SSE2 has no general byte shuffle, so the three planes are interleaved one pixel at a time.
    for (int j = 0; j < 16; ++j) {
        out[3 * j + 0] = r[j];
        out[3 * j + 1] = g[j];
        out[3 * j + 2] = b[j];
    }
}

#else

// Without SSE2 these names forward to the reference, so callers need no condition. The self-test
// then compares the reference with itself, and only the DC-only shortcut is really put to the
// test.
void mdec_idct_sse2(const i16* x, const i16* s, i16* out) { mdec_idct_reference(x, s, out); }
void mdec_encode_row24_sse2(const i16* y, const i16* cr, const i16* cb, bool is_signed, u8* out) {
    mdec_encode_row24_reference(y, cr, cb, is_signed, out);
}

#endif

// The reference forms are in force until mdec_install_kernels has compared the others.
MdecIdctFn g_mdec_idct = mdec_idct_reference;
MdecRow24Fn g_mdec_row24 = mdec_encode_row24_reference;
bool g_mdec_fast_path = false;

namespace {

// The seeds are fixed, so each run tests the same data and a logged block or pass number can be
// reproduced. Values come from the upper 16 bits because the low bits of such a generator repeat
// after short periods.
struct Lcg {
    u32 x;
    u32 next() { return x = x * 1664525u + 1013904223u; }
    i16 coeff() { return static_cast<i16>(static_cast<i32>(next() >> 16) - 0x8000); }
    i16 sample() { return static_cast<i16>(static_cast<i32>((next() >> 16) & 0xFF) - 128); }
};

// A fixed scale table in stored form: the usual DCT basis at 2^12, with a few extreme entries.
void test_scale_table(i16* s) {
    static const i16 k_basis[8][8] = {
        {1448, 1448, 1448, 1448, 1448, 1448, 1448, 1448},
        {2008, 1702, 1137, 399, -399, -1137, -1702, -2008},
        {1892, 783, -783, -1892, -1892, -783, 783, 1892},
        {1702, -399, -2008, -1137, 1137, 2008, 399, -1702},
        {1448, -1448, -1448, 1448, 1448, -1448, -1448, 1448},
        {1137, -2008, 399, 1702, -1702, -399, 2008, -1137},
        {783, -1892, 1892, -783, -783, 1892, -1892, 783},
        {399, -1137, 1702, -2008, 2008, -1702, 1137, -399},
    };
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 8; ++c) s[k * 8 + c] = k_basis[k][c];
    s[0] = 4095;
    s[63] = -4096;
}

// Blocks 0-7 hold only a DC value, 0 to 700 in steps of 100, and so also reach the zero-row skips.
// The rest use the whole i16 range, which drives sums through the 9-bit wrap and the clamp.
bool check_idct(MdecIdctFn idct, int* failed_block) {
    i16 scale[64];
    test_scale_table(scale);
    Lcg rng{0x4D444543u};
    for (int blk = 0; blk < 512; ++blk) {
        i16 x[64] = {};
        if (blk < 8)
            x[0] = static_cast<i16>(blk * 100);
        else
            for (i16& v : x) v = rng.coeff();
        i16 want[64], got[64];
        mdec_idct_reference(x, scale, want);
        idct(x, scale, got);
        bool same = std::memcmp(want, got, sizeof want) == 0;
        // The shortcut ignores coefficients 1-63, so it can be compared only on the DC-only
        // blocks.
        if (same && blk < 8) {
            idct_block_dc_only(x, scale, got);
            same = std::memcmp(want, got, sizeof want) == 0;
        }
        if (!same) {
            *failed_block = blk;
            return false;
        }
    }
    return true;
}

bool check_row24(MdecRow24Fn row24, int* failed_pass) {
    Lcg rng{0x52474224u};
    for (int pass = 0; pass < 256 + 64; ++pass) {
        // Passes 0-255 are unsigned and 256-319 signed. The log message in mdec_install_kernels
        // tells them apart by the same 256, so change both together.
        const bool is_signed = pass >= 256;
        i16 y[16], cr[8], cb[8];
        for (i16& v : y) v = rng.sample();
        for (i16& v : cr) v = rng.sample();
        for (i16& v : cb) v = rng.sample();
        u8 want[48], got[48];
        mdec_encode_row24_reference(y, cr, cb, is_signed, want);
        row24(y, cr, cb, is_signed, got);
        if (std::memcmp(want, got, sizeof want) != 0) {
            *failed_pass = pass;
            return false;
        }
    }
    return true;
}

}  // namespace

// Both checks run before the verdict, so one call can log two failures. The kernels are installed
// together or not at all.
bool mdec_install_kernels(MdecIdctFn idct, MdecRow24Fn row24) {
    int idct_fail = -1, row_fail = -1;
    const bool idct_ok = check_idct(idct, &idct_fail);
    const bool row_ok = check_row24(row24, &row_fail);
    if (idct_ok && row_ok) {
        g_mdec_idct = idct;
        g_mdec_row24 = row24;
        g_mdec_fast_path = true;
        return true;
    }
    // A block number below 8 can also mean that the DC-only shortcut differed, as check_idct tests
    // it there.
    if (!idct_ok)
        psx_log_error("MDEC self-test: vector IDCT differs from the reference at test block %d; "
                      "using the reference arithmetic",
                      idct_fail);
    if (!row_ok)
        psx_log_error("MDEC self-test: vector 24-bit colour row differs from the reference at "
                      "pass %d (%s); using the reference arithmetic",
                      row_fail, row_fail >= 256 ? "signed" : "unsigned");
    // Set again here because an earlier call may have installed other kernels.
    g_mdec_idct = mdec_idct_reference;
    g_mdec_row24 = mdec_encode_row24_reference;
    g_mdec_fast_path = false;
    return false;
}
