// The DMA timing guest program: the channels' register masks as a program reads them back, and
// transfer times on root counter 2 at the system clock against the console's transfer rates.
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/dma_timing.c.
enum : u32 {
    R_CHCR6_BIT = 0,
    R_CHCR6_ONES = 32,
    R_CHCR6_ZERO,
    R_CHCR_ONES,
    R_MADR_ONES = R_CHCR_ONES + 6,
    R_BCR_ONES = R_MADR_ONES + 7,
    R_DICR_LOW = R_BCR_ONES + 7,
    R_DICR_FORCE,
    R_DICR_ZERO,
    R_CASES,
};
enum : u32 { C_ELAPSED, C_POLLS, C_DICR_BUSY, C_DICR_DONE, C_ISTAT_DONE, C_CHCR_DONE, C_MADR_DONE, C_WORDS };
enum : u32 {
    T_OTC_16, T_OTC_1024, T_OTC_CHOP_BITS, T_GPU_WRITE_BLOCKS, T_GPU_WRITE_CHOP_16_64,
    T_GPU_WRITE_CHOP_128_8, T_GPU_READ_64K, T_SPU_WRITE, T_SPU_READ, T_PIO_READ, T_BASELINE,
};

// A count less the baseline case's (the program's own steps, nothing started) is the
// transfer's time. Held, the CPU does nothing else: the time is the documented one, within
// k_held_slack above it. Where the CPU runs (chopped, or between sync-mode-1 blocks), the
// program's DICR read and polls overlap the transfer and it may end just after a poll: within
// k_chopped_slack (a poll loop turn and the DICR read, about 24 cycles here) either way.
constexpr u32 k_held_slack = 8;
constexpr u32 k_chopped_slack = 32;

class DmaTimingGuest : public GuestMachine {
protected:
    u32 case_word(u32 t, u32 k) const { return result(R_CASES + C_WORDS * t + k); }
};

TEST_F(DmaTimingGuest, RegistersKeepOnlyTheirWritableBits) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMING_EXE), 0u);

    // DMA channel 6 control register (OTC): start/busy (24), trigger (28) and bit 30 are
    // writable; bit 1, the backward step, always reads 1; every other bit reads 0.
    for (u32 bit = 0; bit < 32; ++bit)
        EXPECT_EQ(result(R_CHCR6_BIT + bit), ((1u << bit) & 0x51000000u) | 2u) << "bit " << bit;
    EXPECT_EQ(result(R_CHCR6_ONES), 0x51000002u);
    EXPECT_EQ(result(R_CHCR6_ZERO), 0x00000002u);

    // DMA channel control registers 0-5 hold what is written.
    for (u32 ch = 0; ch < 6; ++ch) EXPECT_EQ(result(R_CHCR_ONES + ch), 0xFFFFFFFFu) << "channel " << ch;

    // DMA base address registers: bits 0-23 only, 24-31 always zero. Block control registers:
    // all 32 bits read back.
    for (u32 ch = 0; ch < 7; ++ch) {
        EXPECT_EQ(result(R_MADR_ONES + ch), 0x00FFFFFFu) << "channel " << ch;
        EXPECT_EQ(result(R_BCR_ONES + ch), 0xFFFFFFFFu) << "channel " << ch;
    }

    // DMA interrupt register: bits 6-14 read 0; bit 15 forces bit 31; the flags are cleared by
    // writing 1.
    EXPECT_EQ(result(R_DICR_LOW), 0x00FF003Fu);
    EXPECT_EQ(result(R_DICR_FORCE), 0x80008000u);
    EXPECT_EQ(result(R_DICR_ZERO), 0u);
}

struct TimedCase {
    const char* name;
    u32 index;
    u32 channel;
    u32 documented;  // cycles
    bool chopped;    // the CPU runs between the DMA windows or the blocks
};

// DMA transfer rates: 0x110 clocks per 0x100 words for the GPU (a part-word rounds up); the
// ordering-table clear completes at once. VRAM to RAM the GPU sends 0x100 words in 0x192
// clocks (the console's 320 x 240 reads: 60 MB/s against 78 at the bus's rate). Chopping (DMA channel control register, bits 8 and
// 16-22): the transfer runs in windows of 2^n words with 2^m CPU cycles between them, and the
// console takes about 6 cycles a window to take the bus back. Sync mode 1 (bits 9-10): about
// 10 cycles a block, the CPU running between the blocks, and an upload's first block waits about
// 120 cycles for the GPU's request. The SPU completes 48 cycles a word after the start, the CPU
// running meanwhile, whatever the blocks; PIO completes at once.
const TimedCase k_timed[] = {
    {"OTC, 16 entries", T_OTC_16, 6, 0, false},
    {"OTC, 1,024 entries", T_OTC_1024, 6, 0, false},
    {"OTC with chopping bits written (not kept)", T_OTC_CHOP_BITS, 6, 0, false},
    {"GPU from RAM, 64 blocks of 16 words", T_GPU_WRITE_BLOCKS, 2, 1088 + 64 * 10 + 120, true},
    {"GPU from RAM, chopped 16 words / 64 cycles", T_GPU_WRITE_CHOP_16_64, 2, 1088 + 63 * 64 + 64 * 6, true},
    {"GPU from RAM, chopped 128 words / 8 cycles", T_GPU_WRITE_CHOP_128_8, 2, 1088 + 7 * 8 + 8 * 6, true},
    {"GPU to RAM (VRAM read), 256 blocks of 64 words", T_GPU_READ_64K, 2, 25728 + 256 * 10, true},
    {"SPU from RAM, 16 blocks of 16 words", T_SPU_WRITE, 4, 256 * 48, true},
    {"SPU to RAM, 16 blocks of 16 words", T_SPU_READ, 4, 256 * 48, true},
    {"PIO from RAM, 64 words", T_PIO_READ, 5, 0, false},
};

TEST_F(DmaTimingGuest, TransfersTakeTheDocumentedTime) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMING_EXE), 0u);
    const u32 baseline = case_word(T_BASELINE, C_ELAPSED);
    EXPECT_EQ(case_word(T_BASELINE, C_POLLS), 0u);
    EXPECT_LT(baseline, 100u);
    for (const TimedCase& c : k_timed) {
        SCOPED_TRACE(c.name);
        const u32 elapsed = case_word(c.index, C_ELAPSED) - baseline;
        if (c.chopped) {
            EXPECT_GE(elapsed, c.documented - k_chopped_slack);
            EXPECT_LE(elapsed, c.documented + k_chopped_slack);
        } else {
            EXPECT_GE(elapsed, c.documented);
            EXPECT_LE(elapsed, c.documented + k_held_slack);
        }
        // Without chopping one block holds the CPU for the transfer (DMA channel control
        // register, bit 8): the first look at DICR and CHCR after the start finds it done.
        // Chopped or in blocks, the program polls in the CPU's time and sees bit 24 set and
        // the flag clear until the end.
        const u32 flag = 1u << (24 + c.channel);
        const u32 polls = case_word(c.index, C_POLLS);
        if (c.chopped) {
            EXPECT_GT(polls, 0u) << "bit 24 seen busy before the end";
            EXPECT_EQ(case_word(c.index, C_DICR_BUSY) & (flag | 0x80000000u), 0u);
        } else {
            EXPECT_EQ(polls, 0u);
            EXPECT_EQ(case_word(c.index, C_DICR_BUSY) & (flag | 0x80000000u), flag | 0x80000000u);
        }
        EXPECT_EQ(case_word(c.index, C_DICR_DONE) & (flag | 0x80000000u), flag | 0x80000000u);
        EXPECT_NE(case_word(c.index, C_ISTAT_DONE) & 8u, 0u);
        EXPECT_EQ(case_word(c.index, C_CHCR_DONE) & 0x11000000u, 0u);
    }
    // MADR after the transfer: channel 6 leaves it at the start; sync mode 1 leaves the address
    // after the last block.
    const u32 buffer = case_word(T_GPU_WRITE_BLOCKS, C_MADR_DONE) - 1024 * 4;
    EXPECT_EQ(case_word(T_OTC_16, C_MADR_DONE), buffer + 15 * 4);
    EXPECT_EQ(case_word(T_OTC_1024, C_MADR_DONE), buffer + 1023 * 4);
    EXPECT_EQ(case_word(T_GPU_READ_64K, C_MADR_DONE), buffer + 16384 * 4);
    EXPECT_EQ(case_word(T_SPU_WRITE, C_MADR_DONE), buffer + 256 * 4);
    EXPECT_EQ(case_word(T_SPU_READ, C_MADR_DONE), buffer + 4096 * 4 + 256 * 4);
}

}  // namespace
