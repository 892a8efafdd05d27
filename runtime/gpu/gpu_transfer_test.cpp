/*
 * Feeds uploads, fills, copies and read-backs through the GP0 port and checks the pixels they
 * leave in VRAM, the port's state and the records and histories they produce. An upload is a
 * three-word header followed by its pixel words, and the port takes no new command until the last
 * of those words arrives or GP1 resets it. A read-back instead leaves GP0 free and hands its
 * pixels out through GPUREAD.
 */
#include "runtime/gpu/test/gpu_test_util.h"

namespace {

class TransferTest : public GpuTest {
protected:
    // Wraps like the hardware coordinates, so px(1025, 511) reads column 1.
    static u16 px(int x, int y) { return vram[(y & 511) * 1024 + (x & 1023)]; }
    static void upload_header(u32 x, u32 y, u32 w, u32 h) { gp0({0xA0000000u, y << 16 | x, h << 16 | w}); }
};

TEST_F(TransferTest, OddUploadIgnoresHighHalfOfLastWord) {
    // Two pixels travel per word, low half first, so three pixels take two words and 0x4444 is
    // padding.
    upload_header(0, 0, 3, 1);
    EXPECT_EQ(gp0_state, 2u);
    gp0({0x22221111u});
    EXPECT_EQ(gp0_state, 2u);
    gp0({0x44443333u});
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(px(0, 0), 0x1111);
    EXPECT_EQ(px(1, 0), 0x2222);
    EXPECT_EQ(px(2, 0), 0x3333);
    EXPECT_EQ(px(3, 0), 0);
    ASSERT_EQ(gpu_record_count(kGrVramTransferIn), 1);
    const GrRecord* c = gpu_record_last(kGrVramTransferIn);
    EXPECT_EQ(c->a[2], 3);
    EXPECT_EQ(c->a[3], 1);

    upload_header(9, 9, 1, 1);
    gp0({0x77775555u});
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(px(9, 9), 0x5555);
    EXPECT_EQ(px(10, 9), 0);
}

TEST_F(TransferTest, UploadWrapsAtVramEdges) {
    upload_header(1020, 511, 8, 2);
    // 8 x 2 pixels make 8 words. Word 3 is 0x01070106, the end of the first row, and word 4 starts
    // the second with 0x108.
    for (u32 i = 0; i < 8; ++i) gp0({(0x100u + 2 * i + 1) << 16 | (0x100u + 2 * i)});
    EXPECT_EQ(gp0_state, 0u);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(px(1020 + c, 511), 0x100 + c) << c;  // columns 1020-1023 then 0-3
        EXPECT_EQ(px(1020 + c, 0), 0x108 + c) << c;    // row 511 then row 0
    }
}

TEST_F(TransferTest, ZeroSizeUploadsWholeVram) {
    upload_header(0, 0, 0, 0);
    // The count is in words: 1024 * 512 pixels / 2 = 262144.
    EXPECT_EQ(vram_write_remaining, 262144u);
    for (u32 i = 0; i < 262143; ++i) gpu_write_gp0(0x00010001u);
    EXPECT_EQ(gp0_state, 2u);
    // The last word has its own value, so the corner pixel proves that the final word landed
    // there.
    gpu_write_gp0(0x00020002u);
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(px(1023, 511), 2);
    EXPECT_EQ(gpu_record_count(kGrVramTransferIn), 1);
}

TEST_F(TransferTest, MaskBits) {
    gp0({0xE6000001u});  // set mask
    upload_header(0, 0, 2, 1);
    gp0({0x00020001u});
    EXPECT_EQ(px(0, 0), 0x8001);
    EXPECT_EQ(px(1, 0), 0x8002);

    gp0({0xE6000002u});  // check mask only
    // Written straight into the array, so the mask setting does not affect this preset pixel.
    vram[5 * 1024 + 5] = 0x8000;
    upload_header(5, 5, 2, 1);
    gp0({0x56781234u});
    EXPECT_EQ(px(5, 5), 0x8000);  // protected
    EXPECT_EQ(px(6, 5), 0x5678);
}

TEST_F(TransferTest, FillRoundsWidthAndAlignsX) {
    struct Case {
        u32 pos, size;
        i64 x, y, w, h;
    };
    // X drops to a multiple of 16 and width rounds up to one: 0x3FF becomes 0x3F0, 0x3F1 becomes
    // 1024 and 17 becomes 32. A width of 0 stays 0 and is still recorded.
    const Case cases[] = {
        {0x000003FFu, 0x000103F1u, 0x3F0, 0, 1024, 1},
        {0x00020010u, 0x00040000u, 0x10, 2, 0, 4},
        {0x00000005u, 0x00010011u, 0, 0, 32, 1},
    };
    for (const Case& c : cases) {
        // Stops a case from being checked against the record of the one before it.
        gpu_record_clear();
        gp0({0x020000FFu, c.pos, c.size});
        const GrRecord* f = gpu_record_last(kGrFillRect);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->a[0], c.x);
        EXPECT_EQ(f->a[1], c.y);
        EXPECT_EQ(f->a[2], c.w);
        EXPECT_EQ(f->a[3], c.h);
        // The 8-bit red 0xFF is stored as 5 bits: 0xFF >> 3 = 31.
        EXPECT_EQ(f->a[4], 31);
    }
}

TEST_F(TransferTest, CopyWithinVram) {
    vram[0] = 0x1234;
    vram[1] = 0x5678;
    // After the command come source (0, 0), destination (16, 3) and size 2 x 1, each with Y or
    // height in the high half.
    gp0({0x80000000u, 0x00000000u, 0x00030010u, 0x00010002u});
    const GrRecord* c = gpu_record_last(kGrCopyRect);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a[0], 0);
    EXPECT_EQ(c->a[2], 16);
    EXPECT_EQ(c->a[3], 3);
    EXPECT_EQ(c->a[4], 2);
    EXPECT_EQ(c->a[5], 1);
    EXPECT_EQ(px(16, 3), 0x1234);
    EXPECT_EQ(px(17, 3), 0x5678);
    gp0({0x80000000u, 0, 0, 0});  // sizes of 0 mean the whole VRAM
    c = gpu_record_last(kGrCopyRect);
    EXPECT_EQ(c->a[4], 1024);
    EXPECT_EQ(c->a[5], 512);
}

TEST_F(TransferTest, OneByOneReadReturnsPixelAndPixelBelow) {
    vram[20 * 1024 + 10] = 0x1234;
    vram[21 * 1024 + 10] = 0x5678;
    // Reads one pixel at (10, 20). A GPUREAD word holds two, and the high half comes from row 21.
    gp0({0xC0000000u, 0x0014000Au, 0x00010001u});
    // Status bit 27 is set while read-back data is waiting.
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 27));
    EXPECT_EQ(gpu_read_gpuread(), 0x56781234u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 27));
    EXPECT_EQ(gpu_read_gpuread(), 0x56781234u);  // the latch, unchanged
}

TEST_F(TransferTest, ReadWalksRowsAndLeavesGp0Free) {
    for (int i = 0; i < 4; ++i) vram[(i / 2) * 1024 + (i % 2)] = static_cast<u16>(0x10 + i);
    gp0({0xC0000000u, 0, 0x00020002u});
    gp0({0xE1000001u});  // commands still run during the read-back
    EXPECT_EQ(gpu_read_gpuread(), 0x00110010u);
    EXPECT_EQ(gpu_read_gpuread(), 0x00130012u);
    EXPECT_EQ(vram_read_active, 0u);
}

TEST_F(TransferTest, Gp1ResetBufferMidUploadKeepsPixelsWithoutCommit) {
    upload_header(0, 0, 2, 2);
    // One of the two words the 2 x 2 upload needs, so the reset arrives with the second row
    // outstanding.
    gp0({0xBBBBAAAAu});
    gpu_write_gp1(0x01000000u);
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(vram_write_remaining, 0u);
    EXPECT_EQ(px(0, 0), 0xAAAA);
    EXPECT_EQ(px(1, 0), 0xBBBB);
    EXPECT_EQ(gpu_record_count(kGrVramTransferIn), 0);
    gp0({0xE1000002u});  // decoding resumed
    EXPECT_EQ(gpu_read_gpustat() & 0xF, 2u);
}

TEST_F(TransferTest, UploadHistoryKeepsFirst128) {
    for (int i = 0; i < 130; ++i) {
        // X equals the loop index, so each upload has its own position; the last two find the
        // history full.
        upload_header(static_cast<u32>(i), 0, 1, 1);
        gp0({0x1111u});
    }
    EXPECT_EQ(gpu_get_a0_count(), 128u);
    u16 x, y, w, h;
    u32 w0, w1, n;
    EXPECT_EQ(gpu_get_a0_history(128, &x, &y, &w, &h, &w0, &w1, &n), 0);
    ASSERT_EQ(gpu_get_a0_history(127, &x, &y, &w, &h, &w0, &w1, &n), 1);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(w0, 0x1111u);
}

TEST_F(TransferTest, ReadHistoryRingKeepsNewest256) {
    // Later checks are relative to this total, so it need not start at zero.
    const u64 before = gpu_get_c0_total();
    // X encodes the running total, which lets an entry tell which read it came from.
    for (u32 i = 0; i < 300; ++i) gp0({0xC0000000u, static_cast<u32>((before + i) & 0x3FF), 0x00010001u});
    EXPECT_EQ(gpu_get_c0_total(), before + 300);
    EXPECT_EQ(gpu_get_c0_count(), 256u);
    u16 x = 0;
    // Index 0 is the oldest entry still held, and null is accepted for outputs the caller does not
    // want.
    ASSERT_EQ(gpu_get_c0_history(0, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
              1);
    EXPECT_EQ(x, (before + 300 - 256) & 0x3FF);  // the 45th of the 300 when starting from 0
    EXPECT_EQ(gpu_get_c0_history(256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              0);
}

}  // namespace
