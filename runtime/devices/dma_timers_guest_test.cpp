// The DMA and root-counter guest program: ordering-table clear, block and linked-list transfers
// to the GPU and counter 2 polled to its target, checked in RAM, VRAM and the device state.
#include "runtime/devices/test/device_guest_test_util.h"

#include "runtime/gpu/gpu_internal.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/dma_timers.c.
enum {
    R_OTC_CHCR, R_OTC_MADR, R_OTC_DICR, R_OTC_ISTAT, R_OT_GOOD,
    R_BLOCK_GPUSTAT, R_BLOCK_CHCR, R_BLOCK_MADR, R_BLOCK_DICR, R_READBACK0, R_READBACK1,
    R_LIST_CHCR, R_LIST_MADR, R_LIST_DICR, R_LIST_ISTAT,
    R_RC_POLLS, R_RC_ELAPSED, R_RC_MODE_AT_TARGET, R_RC_MODE_AFTER, R_RC_COUNT_AFTER, R_RC_ISTAT,
    R_OT_ADDRESS, R_PIXELS_ADDRESS,
};

constexpr u32 k_ot_len = 16;

u16 image_pixel(u32 k) { return static_cast<u16>((k * 0x0843u + 0x0101u) & 0x7FFFu); }
u16 rgb15(int r, int g, int b) { return static_cast<u16>(r | g << 5 | b << 10); }

class DmaTimersGuest : public GuestMachine {};

TEST_F(DmaTimersGuest, OrderingTableTransfersAndCounterTwo) {
    const u64 fired_before = g_timer_irq_fired[2];
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMERS_EXE), 0u);

    // Channel 6: the table in RAM, linked downwards, the last entry the end marker.
    const u32 ot = result(R_OT_ADDRESS);
    EXPECT_EQ(result(R_OT_GOOD), k_ot_len);
    EXPECT_EQ(result(R_OTC_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_OTC_DICR) & 0xFF000000u, 0x80000000u | 1u << (24 + 6));
    EXPECT_NE(result(R_OTC_ISTAT) & 8u, 0u);
    // Slots the program linked packets into point at them; the others still at the slot below.
    for (u32 i = 1; i < k_ot_len; ++i) {
        if (i == 3 || i == 7 || i == 12) continue;
        EXPECT_EQ(word(ot + 4 * i), (ot + 4 * (i - 1)) & 0xFFFFFFu) << i;
    }
    EXPECT_EQ(word(ot), 0x00FFFFFFu);

    // Channel 2 block transfer: the image in VRAM, read back through GPUREAD.
    EXPECT_NE(result(R_BLOCK_GPUSTAT) & (1u << 28), 0u) << "ready for a DMA block";
    EXPECT_EQ(result(R_BLOCK_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_BLOCK_MADR), (result(R_PIXELS_ADDRESS) + 32 * 4) & 0xFFFFFFu);
    EXPECT_NE(result(R_BLOCK_DICR) & (1u << (24 + 2)), 0u);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 16; ++x) EXPECT_EQ(gpu_vram_peek(320 + x, y), image_pixel(y * 16 + x)) << x << "," << y;
    EXPECT_EQ(result(R_READBACK0), static_cast<u32>(image_pixel(0)) | static_cast<u32>(image_pixel(1)) << 16);
    EXPECT_EQ(result(R_READBACK1), static_cast<u32>(image_pixel(2)) | static_cast<u32>(image_pixel(3)) << 16);

    // Channel 2 linked list: the walk ends at the marker; the fill, then the rectangle over it.
    EXPECT_EQ(result(R_LIST_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_LIST_MADR), 0x00FFFFFFu);
    EXPECT_NE(result(R_LIST_DICR) & (1u << (24 + 2)), 0u);
    EXPECT_NE(result(R_LIST_ISTAT) & 8u, 0u);
    for (u32 y = 8; y < 16; ++y)
        for (u32 x = 320; x < 336; ++x)
            EXPECT_EQ(gpu_vram_peek(x, y), x < 328 ? rgb15(0, 0, 31) : rgb15(31, 0, 0)) << x << "," << y;
    EXPECT_EQ(gpu_vram_peek(336, 8), 0u);
    EXPECT_EQ(gpu_vram_peek(320, 16), 0u);
    EXPECT_EQ(draw_area_right, 1023u);
    EXPECT_FALSE(dma_gpu_linked_list_active());

    // Counter 2 at a tick per 8 cycles reached 1,000 after 8,000 cycles on counter 0's clock
    // (plus the poll that saw it).
    EXPECT_GE(result(R_RC_ELAPSED), 8000u);
    EXPECT_LT(result(R_RC_ELAPSED), 8200u);
    EXPECT_GT(result(R_RC_POLLS), 10u);
    constexpr u32 mode = 0x200 | 0x8 | 0x10 | 0x40;
    EXPECT_EQ(result(R_RC_MODE_AT_TARGET), mode | 0x400 | 0x800) << "reached target, line back high";
    EXPECT_EQ(result(R_RC_MODE_AFTER), mode | 0x400) << "the read cleared the reached bit";
    EXPECT_LT(result(R_RC_COUNT_AFTER), 10u) << "reset at the target";
    EXPECT_NE(result(R_RC_ISTAT) & (1u << 6), 0u);
    u16 count = 0, target = 0;
    u32 mode_now = 0;
    u64 fired = 0;
    timers_get_debug(2, &count, &target, &mode_now, &fired);
    EXPECT_EQ(target, 1000u);
    EXPECT_EQ(fired - fired_before, 1u);
    EXPECT_EQ(mode_now & 0x3FFu, mode);
}

}  // namespace
