// The MDEC colour-frame guest program: four macroblocks decoded at 24 and 15 bits, by DMA in
// and out and by the CPU, and shown as a 32x32 frame in VRAM, against a picture computed here
// from the documented decoding rule: run-length codes dequantised into the zigzag scan, the
// two-pass IDCT over the uploaded scale table (columns first), Cr and Cb each covering 2x2
// pixels, the YUV-to-RGB terms, and each macroblock sent as 16 rows of 16 pixels, top to
// bottom.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu.h"

namespace mdec_colour_guest {
namespace {

using namespace device_guest;

// Result indices of runtime/devices/guest/mdec_colour.c.
enum { R_QUANT, R_SCALE, R_STREAM, R_STREAM_HALFWORDS, R_CASES = 4 };
enum { C_COMMAND, C_OUT, C_OUT_WORDS, C_STAT, C_CHCR0, C_CHCR1, C_WORDS };
constexpr u32 k_macroblocks = 4;
// Where the frame cases load their two columns of two macroblocks (the program's VRAM_X15,
// VRAM_X24), at y 0.
constexpr u32 k_vram_x15 = 512, k_vram_x24 = 576;
constexpr u32 k_first_frame_case = 5;

using Block = std::array<i32, 64>;  // row-major, [row * 8 + column]

i32 sext(u32 v, int bits) {
    const u32 m = 1u << (bits - 1);
    return static_cast<i32>((v & ((m << 1) - 1)) ^ m) - static_cast<i32>(m);
}
i32 clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The zigzag scan: scan position -> row * 8 + column, walking the anti-diagonals from the top
// left, the odd ones downwards to the left and the even ones upwards to the right.
std::array<int, 64> zigzag_scan() {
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
bool read_block(Stream& s, const u8* quant, Block& f) {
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
i32 round15(u32 sum) { return static_cast<i32>(sum + 0x4000u) >> 15; }

// Pass 1 runs down each column of coefficients (vertical frequencies) into positions, keeping
// 16 bits; pass 2 along each row (horizontal frequencies), wrapping to 9 bits and clamping.
Block idct(const Block& f, const Tables& t) {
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
std::vector<u8> expected_output(const Tables& t, Stream s, u32 command) {
    const bool depth24 = ((command >> 27) & 3u) == 2, is_signed = command >> 26 & 1u, bit15 = command >> 25 & 1u;
    std::vector<u8> out;
    for (u32 m = 0; m < k_macroblocks; ++m) {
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
                const i32 term[3] = {(cr * 359 + 128) >> 8,
                                     (((cb * -88) & ~0x1F) + ((cr * -183) & ~0x07) + 128) >> 8,
                                     (cb * 454 + 128) >> 8};
                u32 px = 0;
                for (int c = 0; c < 3; ++c) {
                    const i32 v = clamp(sext(static_cast<u32>(lum + term[c]), 9), -128, 127);
                    if (depth24) {
                        out.push_back(static_cast<u8>(is_signed ? v : v + 128));
                    } else {
                        px |= static_cast<u32>(std::min(31, (v + 128 + 4) >> 3)) << (5 * c);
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

class MdecColourGuest : public GuestMachine {
protected:
    u8 byte(u32 address) const { return static_cast<u8>(word(address & ~3u) >> (8 * (address & 3u))); }
    u16 half(u32 address) const { return static_cast<u16>(word(address & ~3u) >> (8 * (address & 2u))); }
};

TEST_F(MdecColourGuest, ColourFrameMatchesTheDocumentedPictureByDmaAndCpu) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_MDEC_COLOUR_EXE), 0u);

    Tables t{};
    for (u32 i = 0; i < 64; ++i) {
        t.luma[i] = byte(result(R_QUANT) + i);
        t.chroma[i] = byte(result(R_QUANT) + 64 + i);
        t.scale[i] = static_cast<i16>(half(result(R_SCALE) + 2 * i));
    }
    Stream s;
    for (u32 i = 0; i < result(R_STREAM_HALFWORDS); ++i) s.h.push_back(half(result(R_STREAM) + 2 * i));
    // The tables the program uploads: distinct luminance and colour steps, one colour step 0.
    ASSERT_EQ(t.luma[0], 2);
    ASSERT_EQ(t.chroma[0], 3);
    ASSERT_EQ(t.chroma[10], 0);
    ASSERT_EQ(t.scale[8], 0x7D8A);

    const char* names[] = {"24-bit by DMA",     "24-bit signed by DMA",         "15-bit with bit 15 by DMA",
                           "15-bit signed by DMA", "15-bit by the CPU", "15-bit frame by columns",
                           "24-bit frame by columns"};
    for (u32 c = 0; c < std::size(names); ++c) {
        auto r = [&](u32 field) { return result(R_CASES + C_WORDS * c + field); };
        const u32 command = r(C_COMMAND);
        const std::vector<u8> want = expected_output(t, s, command);
        ASSERT_EQ(want.size(), 4 * r(C_OUT_WORDS)) << names[c];
        EXPECT_EQ(r(C_CHCR0) & DMA_CHCR_BUSY, 0u) << names[c];
        EXPECT_EQ(r(C_CHCR1) & DMA_CHCR_BUSY, 0u) << names[c];
        EXPECT_NE(r(C_STAT) & (1u << 31), 0u) << names[c] << ": output left over";
        // Pixel by pixel, reporting the first few that differ with their place.
        const u32 bpp = want.size() / (k_macroblocks * 256);
        int shown = 0;
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const u8 got = byte(r(C_OUT) + static_cast<u32>(i));
            if (got == want[i]) continue;
            ++differ;
            const size_t px = i / bpp;
            if (shown++ < 8)
                ADD_FAILURE() << names[c] << ": macroblock " << px / 256 << " row " << px % 256 / 16 << " column "
                              << px % 16 << " byte " << i % bpp << ": read 0x" << std::hex << int(got)
                              << ", expected 0x" << int(want[i]);
        }
        EXPECT_EQ(differ, 0u) << names[c] << ": bytes that differ";
        if (c < k_first_frame_case) continue;

        // The frame in VRAM: macroblocks run down each column, 16 pixels a row.
        const u32 row_bytes = 16 * bpp, x0 = bpp == 2 ? k_vram_x15 : k_vram_x24;
        size_t vram_differ = 0;
        for (u32 y = 0; y < 32; ++y)
            for (u32 col = 0; col < 2; ++col)
                for (u32 i = 0; i < row_bytes / 2; ++i) {
                    const size_t at = (col * 2 + y / 16) * 256 * bpp + (y % 16) * row_bytes + 2 * i;
                    const u16 expect = static_cast<u16>(want[at] | want[at + 1] << 8);
                    const u16 got = gpu_vram_peek(x0 + col * row_bytes / 2 + i, y);
                    if (got != expect && vram_differ++ < 8)
                        ADD_FAILURE() << names[c] << ": VRAM (" << x0 + col * row_bytes / 2 + i << ", " << y
                                      << "): 0x" << std::hex << got << ", expected 0x" << expect;
                }
        EXPECT_EQ(vram_differ, 0u) << names[c] << ": VRAM halfwords that differ";
    }
}

}  // namespace
}  // namespace mdec_colour_guest
