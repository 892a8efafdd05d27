// The MDEC's documented decoding rule, for tests that check what it decodes: run-length codes
// dequantised into the zigzag scan, the two-pass IDCT over the uploaded scale table (columns
// first), Cr and Cb each covering 2x2 pixels, the YUV-to-RGB terms, and each macroblock sent as
// 16 rows of 16 pixels, top to bottom. Written from the rule, not from the decoder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "psx_types.h"

namespace mdec_ref {

using Block = std::array<i32, 64>;  // row-major, [row * 8 + column]

inline i32 sext(u32 v, int bits) {
    const u32 m = 1u << (bits - 1);
    return static_cast<i32>((v & ((m << 1) - 1)) ^ m) - static_cast<i32>(m);
}
inline i32 clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The zigzag scan: scan position -> row * 8 + column, walking the anti-diagonals from the top
// left, the odd ones downwards to the left and the even ones upwards to the right.
inline std::array<int, 64> zigzag_scan() {
    std::array<int, 64> scan{};
    int k = 0;
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i <= d; ++i) {
            const int row = d % 2 ? i : d - i;
            const int col = d - row;
            if (row < 8 && col < 8) scan[k++] = row * 8 + col;
        }
    return scan;
}

struct Tables {
    u8 luma[64], chroma[64];
    i32 scale[64];  // as uploaded: row u, frequency u over the eight positions
};

struct Stream {
    std::vector<u16> h;
    size_t pos = 0;
};

// One block's coefficients from the stream; false when the data ends first.
inline bool read_block(Stream& s, const u8* quant, Block& f) {
    static const std::array<int, 64> scan = zigzag_scan();
    f.fill(0);
    while (s.pos < s.h.size() && s.h[s.pos] == 0xFE00) ++s.pos;
    if (s.pos >= s.h.size()) return false;
    const u16 d = s.h[s.pos++];
    const i32 q_scale = d >> 10, c = sext(d, 10);
    auto round8 = [](i32 v, i32 x) { return x < 0 ? v + 8 : (x > 0 ? v - 8 : v); };
    f[0] = clamp(quant[0] == 0 ? c * 32 : round8(c * quant[0] * 16, c), -16384, 16383);
    for (int k = 0; s.pos < s.h.size();) {
        const u16 a = s.h[s.pos++];
        if (a == 0xFE00) break;
        k += (a >> 10) + 1;
        if (k > 63) break;
        const i32 v = sext(a, 10), q = quant[k] * q_scale;
        const i32 value = q == 0 ? v * 32 : (v == 0 ? 0 : round8(((v * q) >> 3) * 16, v));
        f[scan[k]] = clamp(value, -16384, 16383);
        if (k == 63) break;
    }
    return true;
}

// 32-bit sums that wrap, rounded and shifted by 15.
inline i32 round15(u32 sum) { return static_cast<i32>(sum + 0x4000u) >> 15; }

// Pass 1 runs down each column of coefficients (vertical frequencies) into positions, keeping
// 16 bits; pass 2 along each row (horizontal frequencies), wrapping to 9 bits and clamping.
inline Block idct(const Block& f, const Tables& t) {
    auto basis = [&](int freq, int pos) { return t.scale[freq * 8 + pos] >> 3; };
    Block cols{}, out{};
    for (int u = 0; u < 8; ++u)
        for (int y = 0; y < 8; ++y) {
            u32 sum = 0;
            for (int v = 0; v < 8; ++v) sum += static_cast<u32>(f[v * 8 + u] * basis(v, y));
            cols[y * 8 + u] = sext(static_cast<u32>(round15(sum)), 16);
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            u32 sum = 0;
            for (int u = 0; u < 8; ++u) sum += static_cast<u32>(cols[y * 8 + u] * basis(u, x));
            out[y * 8 + x] = clamp(sext(static_cast<u32>(round15(sum)), 9), -128, 127);
        }
    return out;
}

// The expected output bytes of a decode command over the stream.
inline std::vector<u8> expected_output(const Tables& t, Stream s, u32 command, u32 macroblocks) {
    const bool depth24 = ((command >> 27) & 3u) == 2, is_signed = command >> 26 & 1u, bit15 = command >> 25 & 1u;
    std::vector<u8> out;
    for (u32 m = 0; m < macroblocks; ++m) {
        Block b[6];  // Cr, Cb, Y1 (top left), Y2 (top right), Y3 (bottom left), Y4 (bottom right)
        for (int i = 0; i < 6; ++i) {
            Block f;
            EXPECT_TRUE(read_block(s, i < 2 ? t.chroma : t.luma, f)) << "macroblock " << m << " block " << i;
            b[i] = idct(f, t);
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const i32 lum = b[2 + (y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8];
                const i32 cr = b[0][(y / 2) * 8 + x / 2], cb = b[1][(y / 2) * 8 + x / 2];
                // Chroma terms at 1/256, rounded for the 8-bit values; 15-bit pixels round the
                // exact sum, so they also take the fraction the 8-bit rounding dropped.
                const i32 exact[3] = {cr * 359 + 128, ((cb * -88) & ~0x1F) + ((cr * -183) & ~0x07) + 128,
                                      cb * 454 + 128};
                u32 px = 0;
                for (int c = 0; c < 3; ++c) {
                    const i32 v = clamp(sext(static_cast<u32>(lum + (exact[c] >> 8)), 9), -128, 127);
                    if (depth24) {
                        out.push_back(static_cast<u8>(is_signed ? v : v + 128));
                    } else {
                        const i32 fraction = exact[c] & 255;
                        px |= static_cast<u32>(std::min(31, ((v + 128) * 256 + fraction + 896) >> 11)) << (5 * c);
                    }
                }
                if (depth24) continue;
                if (bit15) px ^= 0x8000u;
                if (is_signed) px ^= 0x4210u;
                out.push_back(static_cast<u8>(px));
                out.push_back(static_cast<u8>(px >> 8));
            }
    }
    return out;
}

// The console's data port gives 15-bit pixels one 8x8 block at a time (Y1, Y2, Y3, Y4 of each
// macroblock); DMA reads take them in raster order. Raster bytes rearranged as the port reads.
inline std::vector<u8> port_order15(const std::vector<u8>& raster) {
    std::vector<u8> out(raster.size());
    for (size_t pos = 0; pos + 1 < raster.size(); pos += 2) {
        const size_t mb = pos & ~size_t{511}, in = pos & 511, q = in >> 7, px = (in & 127) >> 1;
        const size_t at = mb + ((q >> 1) * 8 + px / 8) * 32 + ((q & 1) * 8 + px % 8) * 2;
        out[pos] = raster[at];
        out[pos + 1] = raster[at + 1];
    }
    return out;
}

}  // namespace mdec_ref
