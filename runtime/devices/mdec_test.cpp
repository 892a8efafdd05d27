#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/devices/test/dma_test_util.h"
#include "runtime/devices/mdec_internal.h"

namespace {

// The console's data port gives 15-bit pixels one 8x8 block at a time (Y1, Y2, Y3, Y4 of each
// macroblock); DMA reads take them in raster order. Raster bytes rearranged as the port reads.
std::vector<u8> port_order15(const std::vector<u8>& raster) {
    std::vector<u8> out(raster.size());
    for (size_t pos = 0; pos + 1 < raster.size(); pos += 2) {
        const size_t mb = pos & ~size_t{511}, in = pos & 511, q = in >> 7, pixel = (in & 127) >> 1;
        const size_t at = mb + ((q >> 1) * 8 + pixel / 8) * 32 + ((q & 1) * 8 + pixel % 8) * 2;
        out[pos] = raster[at];
        out[pos + 1] = raster[at + 1];
    }
    return out;
}


// ---- Guest-side helpers ----

void cmd(u32 w) { mdec_write(MDEC_REG_DATA, w); }
u32 status() { return mdec_read(MDEC_REG_CTRL); }

void send_halfwords(const std::vector<u16>& h) {
    for (size_t i = 0; i < h.size(); i += 2)
        cmd(h[i] | (i + 1 < h.size() ? static_cast<u32>(h[i + 1]) << 16 : 0u));
}

void upload_quant(const u8 luma[64], const u8 chroma[64]) {
    cmd(0x40000001);
    for (int t = 0; t < 2; ++t) {
        const u8* q = t ? chroma : luma;
        for (int i = 0; i < 64; i += 4)
            cmd(q[i] | q[i + 1] << 8 | q[i + 2] << 16 | static_cast<u32>(q[i + 3]) << 24);
    }
}

void upload_scale(const i16 table[64]) {
    cmd(0x60000000);
    for (int i = 0; i < 64; i += 2)
        cmd(static_cast<u16>(table[i]) | static_cast<u32>(static_cast<u16>(table[i + 1])) << 16);
}

std::vector<u8> read_output(u32 bytes) {
    std::vector<u8> out(bytes);
    for (u32 i = 0; i < bytes; i += 4) {
        const u32 w = mdec_read(MDEC_REG_DATA);
        std::memcpy(out.data() + i, &w, bytes - i < 4 ? bytes - i : 4);
    }
    return out;
}

u32 decode_cmd(u32 depth, bool is_signed, bool bit15, u32 halfwords) {
    return 0x20000000u | depth << 27 | (is_signed ? 1u << 26 : 0) | (bit15 ? 1u << 25 : 0) |
           ((halfwords + 1) / 2);
}

// ---- An independent model of the decoder, written from the format description ----

struct Model {
    u8 luma[64], chroma[64];
    i16 guest_scale[64];  // as uploaded, row-major

    static int sign10(int v) { return v >= 512 ? v - 1024 : v; }
    static int wrap9(long long v) {
        long long m = ((v % 512) + 512) % 512;
        return static_cast<int>(m >= 256 ? m - 512 : m);
    }
    static int sat(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
    static long long floor_div(long long a, long long b) {
        long long q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return q;
    }

    // Returns false when the data ends inside the block.
    bool block(const std::vector<u16>& h, size_t& p, const u8* quant, int out[8][8]) const {
        static const int zz[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
        long long x[64] = {};
        while (p < h.size() && h[p] == 0xFE00) ++p;
        if (p >= h.size()) return false;
        const int dc = h[p++];
        const int qs = dc >> 10, c = sign10(dc & 1023);
        long long v = quant[0] == 0 ? c * 32LL : c * quant[0] * 16LL - (c > 0) * 8 + (c < 0) * 8;
        x[0] = sat(static_cast<int>(v), -16384, 16383);
        int k = 0;
        bool done = false;
        while (p < h.size() && !done) {
            const int a = h[p++];
            if (a == 0xFE00) {
                done = true;
                break;
            }
            k += (a >> 10) + 1;
            if (k > 63) {
                done = true;
                break;
            }
            const int val = sign10(a & 1023);
            const int q = quant[k] * qs;
            long long r = 0;
            if (q == 0)
                r = val * 32LL;
            else if (val)
                r = floor_div(static_cast<long long>(val) * q, 8) * 16 + (val < 0 ? 8 : -8);
            // Stored transposed: the two passes each turn rows into columns.
            x[(zz[k] % 8) * 8 + zz[k] / 8] = sat(static_cast<int>(r), -16384, 16383);
            if (k == 63) done = true;
        }
        if (!done) return false;
        auto S = [&](int k2, int c2) {  // basis k, input column c: the guest table transposed
            return floor_div(guest_scale[c2 * 8 + k2], 8);
        };
        long long t[8][8];
        for (int r = 0; r < 8; ++r)
            for (int k2 = 0; k2 < 8; ++k2) {
                long long s = 0;
                for (int c2 = 0; c2 < 8; ++c2) s += x[r * 8 + c2] * S(k2, c2);
                long long q = floor_div(s + 0x4000, 0x8000);
                t[k2][r] = static_cast<i16>(static_cast<u16>(q & 0xFFFF));
            }
        for (int r = 0; r < 8; ++r)
            for (int k2 = 0; k2 < 8; ++k2) {
                long long s = 0;
                for (int c2 = 0; c2 < 8; ++c2) s += t[r][c2] * S(k2, c2);
                out[r][k2] = sat(wrap9(floor_div(s + 0x4000, 0x8000)), -128, 127);
            }
        return true;
    }

    // One colour macroblock at 24 (depth 2) or 15 (depth 3) bits.
    std::vector<u8> macroblock(const std::vector<u16>& h, u32 depth, bool sgn, bool bit15) const {
        int b[6][8][8];
        size_t p = 0;
        for (int i = 0; i < 6; ++i)
            if (!block(h, p, i < 2 ? chroma : luma, b[i])) return {};
        std::vector<u8> out;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const int yb = 2 + (i >= 8) * 2 + (j >= 8);
                const int y = b[yb][i % 8][j % 8];
                const int cr = b[0][i / 2][j / 2], cb = b[1][i / 2][j / 2];
                // Chroma terms at 1/256; the 8-bit values round them, the 15-bit ones keep the
                // fraction the rounding left.
                const int tr = cr * 359 + 128, tg = ((cb * -88) & ~0x1F) + ((cr * -183) & ~7) + 128,
                          tb = cb * 454 + 128;
                const int rr = sat(wrap9(y + floor_div(tr, 256)), -128, 127);
                const int gg = sat(wrap9(y + floor_div(tg, 256)), -128, 127);
                const int bb = sat(wrap9(y + floor_div(tb, 256)), -128, 127);
                if (depth == 2) {
                    for (int v : {rr, gg, bb}) out.push_back(static_cast<u8>(sgn ? v : v + 128));
                } else {
                    auto c5 = [](int v, int t) { return std::min(31, ((v + 128) * 256 + (t & 255) + 896) / 2048); };
                    u32 px = c5(rr, tr) | c5(gg, tg) << 5 | c5(bb, tb) << 10;
                    if (bit15) px ^= 0x8000;
                    if (sgn) px ^= 0x4210;
                    out.push_back(static_cast<u8>(px));
                    out.push_back(static_cast<u8>(px >> 8));
                }
            }
        return out;
    }
};

struct Rng {
    u32 x = 12345;
    u32 next() { return x = x * 1103515245u + 12345u; }
    u32 below(u32 n) { return (next() >> 8) % n; }
};

std::vector<u16> random_macroblock(Rng& rng) {
    std::vector<u16> h;
    for (int b = 0; b < 6; ++b) {
        h.push_back(static_cast<u16>((1 + rng.below(63)) << 10 | rng.below(1024)));
        int k = 0;
        const int acs = static_cast<int>(rng.below(12));
        for (int a = 0; a < acs; ++a) {
            const int run = static_cast<int>(rng.below(6));
            if (k + run + 1 > 63) break;
            k += run + 1;
            h.push_back(static_cast<u16>(run << 10 | rng.below(1024)));
        }
        h.push_back(0xFE00);
    }
    return h;
}

class Mdec : public dmatest::DmaFixture {};

// ---- Known vectors ----

TEST_F(Mdec, StatusAfterInit) {
    EXPECT_EQ(status(), 0x8604FFFFu);
    mdec_write(MDEC_REG_CTRL, 0x40000000);
    EXPECT_EQ(status(), 0x9604FFFFu);
}

TEST_F(Mdec, CoefficientVectors) {
    u8 quant[64];
    std::memset(quant, 1, 64);
    quant[0] = 2;
    quant[1] = 4;
    struct Case {
        std::vector<u16> h;
        int index;
        i16 want;
    } const cases[] = {
        {{0x0400, 0xFE00}, 0, 0},
        {{0x0401, 0xFE00}, 0, 24},
        {{0x07FF, 0xFE00}, 0, -24},          // c = -1
        // k = 1 is row 0, column 1, stored transposed at index 8.
        {{0x0800, 0x0003, 0xFE00}, 8, 40},   // q_scale 2, run 0, v 3 at k = 1
        {{0x0800, 0x03FD, 0xFE00}, 8, -40},  // v = -3
        {{0x0000, 0x0001, 0xFE00}, 8, 32},   // q_scale 0 makes q 0: v x 32
        {{0x01FF, 0xFE00}, 0, 16344},        // largest DC: 511 x 2 x 16 - 8
    };
    for (const Case& c : cases) {
        std::vector<i16> h(c.h.begin(), c.h.end());
        i16 block[64];
        u32 p = 0;
        ASSERT_TRUE(mdec_rle_coefficients(h.data(), static_cast<u32>(h.size()), quant, &p, block));
        EXPECT_EQ(block[c.index], c.want) << c.h[0] << " " << c.h[1];
        EXPECT_EQ(p, h.size());
    }
}

TEST_F(Mdec, CoefficientsClampAndEndAtPosition63) {
    u8 quant[64];
    std::memset(quant, 255, 64);
    // k jumps straight to 63: the block ends without consuming the next halfword.
    std::vector<i16> h = {0x7DFF, static_cast<i16>(0xFA00), static_cast<i16>(0xFE00), 0x0001,
                          static_cast<i16>(0xFE00)};
    i16 block[64];
    u32 p = 0;
    ASSERT_TRUE(mdec_rle_coefficients(h.data(), 5, quant, &p, block));
    EXPECT_EQ(block[0], 16383);    // 511 x 255 x 16 clamped
    EXPECT_EQ(block[63], -16384);  // run 62 lands on k = 63: -512 x 255 x 31 clamped
    EXPECT_EQ(p, 2u);
    ASSERT_TRUE(mdec_rle_coefficients(h.data(), 5, quant, &p, block));  // skips the 0xFE00
    EXPECT_EQ(block[0], 255 * 16 - 8);
    EXPECT_EQ(p, 5u);
    EXPECT_FALSE(mdec_rle_coefficients(h.data(), 5, quant, &p, block));
}

TEST_F(Mdec, RedWrapsToItsMinimum) {
    i16 y[16], cr[8], cb[8];
    for (i16& v : y) v = 127;
    for (i16& v : cr) v = 127;
    for (i16& v : cb) v = 0;
    for (MdecRow24Fn fn : {mdec_encode_row24_reference, mdec_encode_row24_sse2}) {
        u8 out[48];
        fn(y, cr, cb, true, out);
        EXPECT_EQ(static_cast<i8>(out[0]), -128);
        fn(y, cr, cb, false, out);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[47], 255);  // blue: 127 + 0 stays 127
    }
}

// The console's 15-bit pixels round the exact sum of Y and the chroma term to five bits, not the
// rounded 8-bit component: where that component ends in 4 (half a 5-bit step) the pixel may take
// the lower step. Values from a console's decode of a movie frame at 15 and 24 bits.
TEST_F(Mdec, FifteenBitPixelsRoundTheExactSum) {
    struct Case {
        i16 y, cr, cb;
        u16 pixel;
    } const cases[] = {
        {-40, -3, 5, 0x316a},  // red: 8-bit 0x5c, five bits 11 (not 12)
        {-38, -4, 3, 0x316b},  // green
        {-37, -3, 5, 0x316b},  // blue
        {-32, 9, -7, 0x296e},  // green and blue
        {-15, 2, -3, 0x35ce},  // red and blue
        {24, -3, -4, 0x4a72},  // red and green
        {-33, -4, 3, 0x358b},  // no half steps: as the 8-bit values round
        {127, 127, 0, 0x7ea0},     // red wraps to its minimum, blue saturates
        {-128, -128, -128, 0x7e3f},  // red and blue wrap to their maximum
    };
    for (const Case& c : cases) {
        i16 y[16], cr[8], cb[8];
        for (i16& v : y) v = c.y;
        for (i16& v : cr) v = c.cr;
        for (i16& v : cb) v = c.cb;
        for (u16 flip : {u16{0}, u16{0x8000}, u16{0x4210}}) {
            u16 out[16];
            mdec_encode_row15(y, cr, cb, flip, out);
            for (u16 px : out) EXPECT_EQ(px, c.pixel ^ flip) << "Y " << c.y << " Cr " << c.cr << " Cb " << c.cb;
        }
    }
}

// A scale table whose first guest row alternates sign makes a DC-only block a checkerboard of
// +127 and -127.
void checkerboard_scale() {
    i16 table[64] = {};
    for (int k = 0; k < 8; ++k) table[k] = (k & 1) ? -0x7FF8 : 0x7FF8;
    upload_scale(table);
}

// The console's standard scale table: row u is the cosine of frequency u over the eight
// positions, scaled to 2^15 (row 0 by 1/sqrt(2)).
void standard_scale() {
    i16 table[64];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) {
            const double c = u == 0 ? std::sqrt(0.5) : std::cos((2 * x + 1) * u * M_PI / 16);
            table[u * 8 + x] = static_cast<i16>(std::lround(std::min(32767.0, 32768 * c)));
        }
    upload_scale(table);
}

TEST_F(Mdec, FirstAcCoefficientIsAHorizontalCosine) {
    standard_scale();
    u8 quant[64];
    std::memset(quant, 8, 64);
    upload_quant(quant, quant);
    for (const u16 ac : {u16{0x0040}, u16{0x03C0}}) {  // run 0, v = +64 and -64, at scan position 1
        cmd(decode_cmd(1, true, false, 4));
        send_halfwords({0x0400, ac, 0xFE00, 0xFE00});  // q_scale 1, DC 0
        const std::vector<u8> out = read_output(64);
        for (int r = 1; r < 8; ++r)
            for (int c = 0; c < 8; ++c) ASSERT_EQ(out[r * 8 + c], out[c]) << "row " << r << " column " << c;
        const int left = static_cast<i8>(out[0]), right = static_cast<i8>(out[7]);
        EXPECT_EQ(left, -right);
        EXPECT_EQ(left > 0, ac == 0x0040) << left;
        EXPECT_NE(left, 0);
    }
}

TEST_F(Mdec, FourBitNibbleOrderAndSign) {
    checkerboard_scale();
    for (bool sgn : {false, true}) {
        cmd(decode_cmd(0, sgn, false, 2));
        cmd(0x01FC | 0xFE000000u);  // c = 508, then end of block
        const std::vector<u8> out = read_output(32);
        for (int row = 0; row < 8; ++row)
            for (int b = 0; b < 4; ++b) {
                const u8 want = (row & 1) ? 0xF0 : 0x0F;  // first pixel in the low nibble
                EXPECT_EQ(out[row * 4 + b], sgn ? want ^ 0x88 : want) << row;
            }
    }
    cmd(decode_cmd(1, false, false, 2));
    cmd(0x01FC | 0xFE000000u);
    const std::vector<u8> out8 = read_output(64);
    EXPECT_EQ(out8[0], 255);
    EXPECT_EQ(out8[1], 1);
    EXPECT_EQ(out8[8], 1);
}

TEST_F(Mdec, WholeMacroblockMatchesAnIndependentModel) {
    Rng rng;
    Model m;
    for (int i = 0; i < 64; ++i) {
        m.luma[i] = static_cast<u8>(1 + rng.below(40));
        m.chroma[i] = static_cast<u8>(1 + rng.below(40));
        m.guest_scale[i] = static_cast<i16>(static_cast<int>(rng.below(0x8000)) - 0x4000);
    }
    m.luma[5] = 0;  // a zero quantiser takes the other branch
    upload_quant(m.luma, m.chroma);
    upload_scale(m.guest_scale);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_TRUE(mdec_install_kernels(mdec_idct_reference, mdec_encode_row24_reference));
        }
        for (int trial = 0; trial < 12; ++trial) {
            const std::vector<u16> h = random_macroblock(rng);
            const u32 depth = 2 + (trial & 1);
            const bool sgn = trial & 2, bit15 = trial & 4;
            const std::vector<u8> raster = m.macroblock(h, depth, sgn, bit15);
            const std::vector<u8> want = depth == 3 ? port_order15(raster) : raster;
            ASSERT_FALSE(want.empty());
            cmd(decode_cmd(depth, sgn, bit15, static_cast<u32>(h.size())));
            std::vector<u16> padded = h;
            if (padded.size() & 1) padded.push_back(0xFE00);
            send_halfwords(padded);
            MdecDebugState st{};
            mdec_debug_get_state(&st);
            EXPECT_EQ(st.decode_macroblocks, 1u);
            EXPECT_EQ(st.decode_blocks, 6u);
            EXPECT_EQ(read_output(static_cast<u32>(want.size())), want) << round << " " << trial;
        }
    }
    ASSERT_TRUE(mdec_install_kernels(mdec_idct_sse2, mdec_encode_row24_sse2));
}

TEST_F(Mdec, InputFullWhileWordsBeforeTheDecoderWaitUnread) {
    // The first 32 of 64 words: Cr, Cb, Y1 and Y2 one word each (DC, end), then Y3 running to
    // halfword 63 or 62. Y1 moves out, Y2 waits for output room and the run-length stage reads
    // Y3 to its end: where that end leaves a halfword of the 32 words unread (an end marker
    // before the next block), the input side reads full and asks for no data. Once 15 words
    // are read Y2 moves out, Y3 waits and the stage reads all it can see: not full.
    const struct {
        const char* what;
        u32 y3_end;  // halfword holding Y3's end marker
        u32 after_32_words, after_15_reads;
    } cases[] = {
        {"Y3 ends with the 32nd word", 63, 0x3E01001Fu, 0x3E02001Fu},
        {"Y3 ends a halfword early", 62, 0x6E01001Fu, 0x3E02001Fu},
    };
    for (const auto& c : cases) {
        mdec_write(MDEC_REG_CTRL, 0x80000000u);
        mdec_write(MDEC_REG_CTRL, 0x60000000u);
        cmd(decode_cmd(3, false, false, 128));
        std::vector<u16> h;
        for (int b = 0; b < 4; ++b) h.insert(h.end(), {0x0400, 0xFE00});
        h.push_back(0x0400);  // Y3's DC word
        while (h.size() < c.y3_end) h.push_back(0x0001);  // run 0, value 1
        while (h.size() < 64) h.push_back(0xFE00);
        send_halfwords(h);
        EXPECT_EQ(status(), c.after_32_words) << c.what;
        for (int i = 0; i < 15; ++i) mdec_read(MDEC_REG_DATA);
        EXPECT_EQ(status(), c.after_15_reads) << c.what;
    }
    mdec_write(MDEC_REG_CTRL, 0x80000000u);
}

TEST_F(Mdec, StatusWhileOutputDrains) {
    // The console's status as the four luma blocks move out (the last word received): busy
    // until the last word is read, the data-out request off for the last word, bits 16-18 the
    // block waiting. The input side reads full while words the decoder can see wait unread:
    // the run-length stage reads one block past the block waiting for output room, so with end
    // markers after the macroblock (as the console's log has them) it reads full until Y4
    // waits, and without them only until Y3 waits.
    struct Step {
        int reads;
        u32 status;
    };
    const struct {
        u32 end_marker_words;
        Step steps[6];
    } cases[] = {
        {24, {{0, 0x6E01FFFFu}, {15, 0x6E02FFFFu}, {47, 0x2E03FFFFu}, {79, 0x2E04FFFFu},
              {126, 0x2E04FFFFu}, {127, 0x2604FFFFu}}},
        {0, {{0, 0x6E01FFFFu}, {15, 0x2E02FFFFu}, {47, 0x2E03FFFFu}, {79, 0x2E04FFFFu},
             {126, 0x2E04FFFFu}, {127, 0x2604FFFFu}}},
    };
    for (const auto& c : cases) {
        mdec_write(MDEC_REG_CTRL, 0x80000000u);
        cmd(decode_cmd(3, false, false, 2 * (6 + c.end_marker_words)));
        for (int b = 0; b < 6; ++b) cmd(0xFE000000u | 0x0400);
        for (u32 i = 0; i < c.end_marker_words; ++i) cmd(0xFE00FE00u);
        int done = 0;
        mdec_write(MDEC_REG_CTRL, 0x60000000);
        for (const Step& st : c.steps) {
            for (; done < st.reads; ++done) mdec_read(MDEC_REG_DATA);
            EXPECT_EQ(status(), st.status) << c.end_marker_words << " " << st.reads;
        }
        mdec_write(MDEC_REG_CTRL, 0);
        for (; done < 128; ++done) mdec_read(MDEC_REG_DATA);
        EXPECT_EQ(status(), 0x8604FFFFu);
    }
    EXPECT_EQ(mdec_read(MDEC_REG_DATA), 0u);  // empty read
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.dma_read_underflows, 1u);
    EXPECT_EQ(st.dma_out_words, 129u);
}

TEST_F(Mdec, ParameterCountInStatus) {
    cmd(decode_cmd(3, false, false, 12));  // 6 words
    EXPECT_EQ(status() & 0xFFFFu, 5u);
    EXPECT_TRUE(status() & (1u << 29));
    cmd(0xFE000400u);
    EXPECT_EQ(status() & 0xFFFFu, 4u);
}

TEST_F(Mdec, ZeroCountDecodeTakesOnlyTheFlags) {
    const u32 count = mdec_get_decode_count();
    cmd(0x2E000000);
    EXPECT_EQ(mdec_get_decode_count(), count);
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.output_depth, 1u);
    EXPECT_EQ(st.output_signed, 1u);
    EXPECT_EQ(st.output_bit15, 1u);
    EXPECT_EQ(st.busy, 0u);
}

TEST_F(Mdec, QuantTablesAndResets) {
    cmd(0x40000000);  // one table: copied to both
    for (int i = 0; i < 16; ++i) cmd(0x04030201u + 0x04040404u * i);
    EXPECT_EQ(mdec.luma_quant[5], 6);
    EXPECT_EQ(std::memcmp(mdec.luma_quant, mdec.chroma_quant, 64), 0);
    checkerboard_scale();
    cmd(decode_cmd(3, false, false, 12));  // half a command and no output
    mdec_write(MDEC_REG_CTRL, 0x80000000);
    mdec_write(MDEC_REG_CTRL, 0x80000000);
    EXPECT_EQ(status(), 0x80040000u);  // the console's reset status
    EXPECT_EQ(mdec.luma_quant[5], 6);
    EXPECT_EQ(mdec.idct_scale[0], 0x7FF8 >> 3);
    // The kept tables are used: a DC-only block decodes to the checkerboard.
    cmd(decode_cmd(1, true, false, 2));
    cmd(0x00FE | 0xFE000000u);
    const std::vector<u8> out = read_output(64);
    EXPECT_GT(static_cast<i8>(out[0]), 0);
    EXPECT_LT(static_cast<i8>(out[1]), 0);
}

TEST_F(Mdec, TrailingEndMarkersAndTruncatedData) {
    cmd(decode_cmd(2, false, false, 14));
    for (int b = 0; b < 6; ++b) cmd(0xFE000400u);
    cmd(0xFE00FE00u);
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.decode_stop_reason, 2u);
    EXPECT_EQ(st.output_size, 768u);
    read_output(768);

    cmd(decode_cmd(2, false, false, 8));  // data ends inside the first luminance block
    for (int b = 0; b < 3; ++b) cmd(0xFE000400u);
    cmd(0x00010400u);  // Y2: a DC and one AC word, then the data ends
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.decode_stop_reason, 5u);
    EXPECT_EQ(st.output_size, 0u);
    EXPECT_EQ(st.decode_macroblocks, 0u);
}

TEST_F(Mdec, RecentlyActiveWindow) {
    EXPECT_FALSE(mdec_recently_active(100));
    EXPECT_EQ(mdec_color_age_cycles(), ~0ull);
    psx_cycle_count = 5000;
    cmd(decode_cmd(3, false, false, 12));
    for (int b = 0; b < 6; ++b) cmd(0xFE000400u);
    read_output(512);
    psx_cycle_count = 5000 + 169344;
    EXPECT_TRUE(mdec_recently_active(0));
    psx_cycle_count += 1;
    EXPECT_FALSE(mdec_recently_active(0));
    EXPECT_TRUE(mdec_recently_active(1));
    EXPECT_EQ(mdec_color_age_cycles(), 169345u);
}

TEST_F(Mdec, SelfTestMismatchFallsBackToTheReference) {
    auto broken = [](const i16* x, const i16* s, i16* out) {
        mdec_idct_reference(x, s, out);
        if (x[5] > 1000) out[9] ^= 1;
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mdec_install_kernels(broken, mdec_encode_row24_sse2));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("halcyne: MDEC self-test: vector IDCT differs"), std::string::npos) << log;
    EXPECT_FALSE(g_mdec_fast_path);
    EXPECT_EQ(g_mdec_idct, &mdec_idct_reference);
    EXPECT_EQ(g_mdec_row24, &mdec_encode_row24_reference);
    EXPECT_TRUE(mdec_install_kernels(mdec_idct_sse2, mdec_encode_row24_sse2));
    EXPECT_TRUE(g_mdec_fast_path);
}

// ---- Through DMA ----

TEST_F(Mdec, DmaFeedsAndDrainsTheDecoder) {
    using namespace dmatest;
    Rng rng;
    std::vector<u16> h = random_macroblock(rng);
    if (h.size() & 1) h.push_back(0xFE00);
    const u32 words = static_cast<u32>(h.size() / 2);
    poke(0x10000, decode_cmd(2, false, false, static_cast<u32>(h.size())));
    for (u32 i = 0; i < words; ++i) poke(0x10004 + 4 * i, h[2 * i] | static_cast<u32>(h[2 * i + 1]) << 16);

    // Expected bytes through the ports first.
    cmd(decode_cmd(2, false, false, static_cast<u32>(h.size())));
    send_halfwords(h);
    const std::vector<u8> want = read_output(768);

    start(0, 0x10000, words + 1, DMA_CHCR_BUSY | 1u);
    run_cycles(words);
    EXPECT_TRUE(chcr(0) & DMA_CHCR_BUSY);  // one word per cycle
    run_cycles(1);
    EXPECT_FALSE(chcr(0) & DMA_CHCR_BUSY);
    start(1, 0x20000, 0x00060020, DMA_CHCR_BUSY | (1u << 9));  // 192 words
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.dma_in_words, words + 1);
    EXPECT_EQ(dma_cycles_to_internal_event(), 448u);
    run_cycles(447);
    EXPECT_EQ(peek(0x20000), 0u);
    run_cycles(1);  // 32 words of credit: the first chunk moves
    EXPECT_EQ(madr(1), 0x20080u);
    run_cycles(160 * 14);
    EXPECT_FALSE(chcr(1) & DMA_CHCR_BUSY);
    std::vector<u8> got(768);
    std::memcpy(got.data(), memory_get_ram_ptr() + 0x20000, 768);
    EXPECT_EQ(got, want);
}

TEST_F(Mdec, SecondMdecInStartIsIgnoredAndWrongDirectionEnds) {
    using namespace dmatest;
    start(0, 0x10000, 8, DMA_CHCR_BUSY | 1u);
    run_cycles(0);
    dma_write(chreg(0, 0), 0x30000);
    dma_write(chreg(0, 8), DMA_CHCR_BUSY | 1u);
    DmaDebugState s{};
    dma_debug_get_state(&s);
    EXPECT_EQ(s.ch[0].remaining_words, 8u);
    // MDECout from RAM is the wrong direction: it completes at the next step with no data.
    start(1, 0x40000, 4, DMA_CHCR_BUSY | 1u);
    run_cycles(1);
    EXPECT_FALSE(chcr(1) & DMA_CHCR_BUSY);
}

// ---- Snapshot ----

std::vector<u8> snapshot() {
    std::vector<u8> b(mdec_snapshot_bytes());
    mdec_snapshot_write(b.data());
    return b;
}

void put32(std::vector<u8>& b, u32 off, u32 v) { std::memcpy(b.data() + off, &v, 4); }

TEST_F(Mdec, IdleSnapshotIs340BytesAndRoundTrips) {
    mdec_write(MDEC_REG_CTRL, 0x60000000);
    const std::vector<u8> blob = snapshot();
    ASSERT_EQ(blob.size(), 340u);
    EXPECT_EQ(blob[0], 2);
    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(blob.data(), 340), 1);
    EXPECT_EQ(snapshot(), blob);
    EXPECT_EQ(status(), 0x9604FFFFu);
}

TEST_F(Mdec, SnapshotWithParametersAndOutput) {
    checkerboard_scale();
    cmd(decode_cmd(3, false, false, 12));
    for (int b = 0; b < 6; ++b) cmd(0xFE0001FCu);
    for (int i = 0; i < 10; ++i) mdec_read(MDEC_REG_DATA);
    const std::vector<u8> blob = snapshot();
    ASSERT_EQ(blob.size(), 340u + 512u);
    const std::vector<u8> rest = read_output(512 - 40);

    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1);
    EXPECT_EQ(read_output(512 - 40), rest);
    EXPECT_EQ(mdec.idct_scale[0], 0x7FF8 >> 3);
}

TEST_F(Mdec, BadSnapshotsAreRefusedAndChangeNothing) {
    cmd(decode_cmd(3, false, false, 12));
    cmd(0xFE000400u);  // busy with 10 halfwords to go
    const std::vector<u8> good = snapshot();
    ASSERT_EQ(good.size(), 344u);
    mdec_write(MDEC_REG_CTRL, 0x80000000);
    const std::vector<u8> idle = snapshot();

    struct Case {
        const char* what;
        u32 offset;
        u32 value;
        u32 size_delta;
    } const cases[] = {
        {"version 3", 0, 3, 0},
        {"version 0", 0, 0, 0},
        {"output_pos past output_size", 48, 4, 0},
        {"input_count past the data", 324, 3, 0},
        {"input_count limit", 324, 0x400001, 0},
        {"expected limit", 8, 0x400001, 0},
        {"output limit", 328, 0x800001, 0},
        {"one byte short", 0, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad(good);
        put32(bad, c.offset, c.value);
        const u32 size = static_cast<u32>(bad.size()) - c.size_delta;
        EXPECT_EQ(mdec_snapshot_validate(bad.data(), size), 0) << c.what;
        EXPECT_EQ(mdec_snapshot_read(bad.data(), size), 0) << c.what;
        EXPECT_EQ(snapshot(), idle) << c.what;
    }
    EXPECT_EQ(mdec_snapshot_validate(nullptr, 340), 0);
    EXPECT_EQ(mdec_snapshot_validate(good.data(), 339), 0);
    EXPECT_EQ(mdec_snapshot_validate(good.data(), 344), 1);
    ASSERT_EQ(mdec_snapshot_read(good.data(), 344), 1);
    EXPECT_EQ(status() & 0xFFFFu, 4u);
    // The flag bytes are taken as they stand.
    std::vector<u8> odd(good);
    odd[62] = 4;
    odd[66] = 2;
    ASSERT_EQ(mdec_snapshot_validate(odd.data(), 344), 1);
    ASSERT_EQ(mdec_snapshot_read(odd.data(), 344), 1);
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.output_depth, 4u);
    EXPECT_EQ(st.enable_dma_in, 2u);
}

TEST_F(Mdec, SnapshotCarriesTheColourDecodeAge) {
    psx_cycle_count = 100000;
    cmd(decode_cmd(3, false, false, 12));
    for (int b = 0; b < 6; ++b) cmd(0xFE000400u);
    read_output(512);
    psx_cycle_count = 100000 + 777;
    const std::vector<u8> blob = snapshot();

    psx_cycle_count = 9000000;
    ASSERT_EQ(mdec_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 777u);

    std::vector<u8> v2(blob);
    put32(v2, 332, 1000);
    put32(v2, 336, 0);
    ASSERT_EQ(mdec_snapshot_read(v2.data(), static_cast<u32>(v2.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 1000u);
    std::vector<u8> v1(v2);
    put32(v1, 0, 1);
    ASSERT_EQ(mdec_snapshot_read(v1.data(), static_cast<u32>(v1.size())), 1);
    EXPECT_FALSE(mdec_recently_active(1000));
    EXPECT_EQ(mdec_color_age_cycles(), ~0ull);
    // An age beyond the clock means no decode either.
    put32(v2, 332, 0xFFFFFFF0u);
    put32(v2, 336, 0x7FFFFFFFu);
    ASSERT_EQ(mdec_snapshot_read(v2.data(), static_cast<u32>(v2.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), ~0ull);
}

// A decode is saved with its first macroblock decoded and the second half received; the load
// must go on from there (where the decode stands is not in the blob, so it is rebuilt), and a
// blob of the same moment from before macroblocks were decoded as they arrived (nothing
// decoded yet, the previous decode's progress still in the fields) must come out the same.
TEST_F(Mdec, StateLoadedAmidADecodeGoesOnWhereItStood) {
    Rng rng;
    std::vector<u16> h = random_macroblock(rng);
    const size_t first = h.size();
    const std::vector<u16> second = random_macroblock(rng);
    h.insert(h.end(), second.begin(), second.end());
    if (h.size() & 1) h.push_back(0xFE00);
    const size_t cut = (first + 8) & ~size_t{1};  // inside the second macroblock
    ASSERT_LT(cut, h.size());
    const u32 command = decode_cmd(3, false, false, static_cast<u32>(h.size()));
    const std::vector<u16> head(h.begin(), h.begin() + static_cast<long>(cut));
    const std::vector<u16> tail(h.begin() + static_cast<long>(cut), h.end());

    cmd(command);
    send_halfwords(head);
    const u32 status_at_save = status();
    const std::vector<u8> blob = snapshot();
    send_halfwords(tail);
    const std::vector<u8> want = read_output(1024);
    const u32 status_after = status();

    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1);
    EXPECT_EQ(status(), status_at_save);
    send_halfwords(tail);
    EXPECT_EQ(read_output(1024), want);
    EXPECT_EQ(status(), status_after);

    // The earlier form: no output yet, the last decode's result code and position left over.
    std::vector<u8> old(blob.begin(), blob.end() - 512);
    put32(old, 16, 7);    // decode_macroblocks
    put32(old, 24, 1);    // decode_stop_reason
    put32(old, 28, 3);    // decode_input_pos
    put32(old, 328, 0);   // output_size
    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(old.data(), static_cast<u32>(old.size())), 1);
    EXPECT_EQ(status(), status_at_save);
    send_halfwords(tail);
    EXPECT_EQ(read_output(1024), want);
    MdecDebugState st{};
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.decode_macroblocks, 2u);
    EXPECT_EQ(st.decode_blocks, 12u);
}

TEST_F(Mdec, EventRingIsEmpty) {
    MdecTraceEvent ev[4];
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
    EXPECT_EQ(mdec_debug_copy_events(0, 100, ev, 4), 0u);
    EXPECT_EQ(mdec_debug_copy_events(0, 100, nullptr, 4), 0u);
}

}  // namespace
