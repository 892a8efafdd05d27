// The MDEC colour-frame guest program: four macroblocks decoded at 24 and 15 bits, by DMA in
// and out and by the CPU, and shown as a 32x32 frame in VRAM, against the picture of the
// documented decoding rule (test/mdec_ref_test_util.h).
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/devices/test/mdec_ref_test_util.h"
#include "runtime/gpu/gpu.h"

namespace mdec_colour_guest {
namespace {

using namespace device_guest;
using namespace mdec_ref;

// Result indices of runtime/devices/guest/mdec_colour.c.
enum { R_QUANT, R_SCALE, R_STREAM, R_STREAM_HALFWORDS, R_CASES = 4 };
enum { C_COMMAND, C_OUT, C_OUT_WORDS, C_STAT, C_CHCR0, C_CHCR1, C_WORDS };
constexpr u32 k_macroblocks = 4;
// Where the frame cases load their two columns of two macroblocks (the program's VRAM_X15,
// VRAM_X24), at y 0.
constexpr u32 k_vram_x15 = 512, k_vram_x24 = 576;
constexpr u32 k_first_frame_case = 5;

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
        std::vector<u8> want = expected_output(t, s, command, k_macroblocks);
        // The console's data port gives 15-bit pixels one 8x8 block at a time (DMA: raster).
        if (c == 4) want = port_order15(want);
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
