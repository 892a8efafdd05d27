// The DMA blocks guest program: channel 6's start rule, sync-mode-1 block costs against the
// console's, a looping linked list, address wrap and the ends of MDEC-out and CD-ROM transfers
// that run out of data.
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/dma_blocks.c.
enum : u32 {
    R_OTC = 0,
    R_GPU = R_OTC + 8,
    R_BASELINE = R_GPU + 14,
    R_SPU,
    R_LOOP = R_SPU + 2,
    R_WRAP = R_LOOP + 5,
    R_MDEC = R_WRAP + 6,
    R_CD = R_MDEC + 4,
};

class DmaBlocksGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_BLOCKS_EXE), 0u);
    }
};

// DMA channel 6 (OTC): its sync mode is always 0, which starts on the trigger bit (CHCR bit
// 28) with the start bit (24); bit 24 alone stays set and moves nothing, as does bit 28
// alone, and the sync mode written is not kept. The console clears nothing in the first two
// cases and clears the table in the last two.
TEST_F(DmaBlocksGuest, OrderingTableClearStartsOnTheTriggerWithTheStartBit) {
    struct Case {
        const char* what;
        bool started;
        u32 chcr_after;
    };
    const Case cases[] = {
        {"start bit alone", false, 0x01000002u},
        {"trigger bit alone", false, 0x10000002u},
        {"both", true, 0x00000002u},
        {"both, sync mode 1 written", true, 0x00000002u},
    };
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(result(R_OTC + 2 * i) != 0x11111111u, cases[i].started);
        EXPECT_EQ(result(R_OTC + 2 * i + 1), cases[i].chcr_after);
    }
}

// Sync mode 1 (CHCR bits 9-10 = 1): the GPU asks for the first block a while after the start,
// then each block waits for the device's request and for the bus. On the console 2,048 words to
// GP0 take 22,819 cycles in blocks of 1 word, 12,508 of 2, 7,309 of 4, 3,607 of 16, 2,998 of
// 32, 2,662 of 64 and 2,471 of 128, within about 3% from run to run, and the CPU polls between
// the blocks.
TEST_F(DmaBlocksGuest, GpuBlocksCostWhatTheConsolesDo) {
    struct Case {
        u32 block_words;
        u32 console_cycles;
    };
    const Case cases[] = {{1, 22819}, {2, 12508}, {4, 7309}, {16, 3607}, {32, 2998}, {64, 2662}, {128, 2471}};
    const u32 baseline = result(R_BASELINE);
    EXPECT_LT(baseline, 100u);
    for (u32 i = 0; i < 7; ++i) {
        SCOPED_TRACE(cases[i].block_words);
        const double took = static_cast<double>(result(R_GPU + 2 * i));
        EXPECT_NEAR(took, cases[i].console_cycles, cases[i].console_cycles * 0.03);
        EXPECT_GT(result(R_GPU + 2 * i + 1), 0u) << "the CPU polls between the blocks";
    }
}

// SPU DMA in sync mode 1: the sound RAM takes a word in 48 cycles, so 256 words take about
// 12,300 cycles, and the program runs between the blocks: on the console the transfer is not
// done at the first look at CHCR4 and these 1,024 bytes take more than 1,638 cycles.
TEST_F(DmaBlocksGuest, SpuBlocksLetTheProgramRun) {
    EXPECT_GT(result(R_SPU + 1), 0u);
    EXPECT_GT(result(R_SPU), 1638u);
    EXPECT_NEAR(static_cast<double>(result(R_SPU)), 256.0 * 48, 64.0);
}

// A linked list that links to itself never reaches its end: on the console CHCR2 stays busy,
// with no flag and no interrupt, until the program clears bit 24; the next list then ends as
// usual.
TEST_F(DmaBlocksGuest, LoopingListStaysBusyUntilStopped) {
    EXPECT_NE(result(R_LOOP) & 0x01000000u, 0u);
    EXPECT_EQ(result(R_LOOP + 1) & 0x84000000u, 0u);
    EXPECT_EQ(result(R_LOOP + 2) & 8u, 0u);
    EXPECT_EQ(result(R_LOOP + 3) & 0x01000000u, 0u);
    EXPECT_EQ(result(R_LOOP + 4) & 0x84000000u, 0x84000000u);
}

// The channels count addresses inside guest RAM: the first is MADR masked into RAM, each next
// one wraps at its end, and MADR takes the address after the last word. The ordering-table clear
// links its entries by the same addresses; its MADR stays as written.
TEST_F(DmaBlocksGuest, AddressesWrapInsideGuestRam) {
    EXPECT_EQ(result(R_WRAP), 0x00000008u);
    EXPECT_EQ(result(R_WRAP + 1), 0x00000008u) << "0xFFFFF8 starts at RAM's 0x1FFFF8";
    EXPECT_EQ(result(R_WRAP + 2), 0x00000004u);  // word 8, first entry
    EXPECT_EQ(result(R_WRAP + 3), 0x00000000u);
    EXPECT_EQ(result(R_WRAP + 4), 0x00FFFFFFu);  // the last entry ends the list
    EXPECT_EQ(result(R_WRAP + 5), 0x00200008u);  // channel 6 leaves MADR as written
}

// A block begun runs to its end: MDEC-out asks for a block when it has output, and a block of
// 32 words over 16 words of output still moves 32 words and ends the transfer. A CD-ROM
// transfer with no sector to read ends too, its words read from the empty data FIFO.
TEST_F(DmaBlocksGuest, TransfersThatRunOutOfDataEnd) {
    EXPECT_EQ(result(R_MDEC) & 0x01000000u, 0u);
    EXPECT_EQ(result(R_MDEC + 1), 32u * 4u);
    EXPECT_EQ(result(R_MDEC + 2), 16u) << "the output words come first";
    EXPECT_EQ(result(R_MDEC + 3), 16u) << "the rest of the block and nothing past it";
    EXPECT_EQ(result(R_CD) & 0x01000000u, 0u);
    EXPECT_EQ(result(R_CD + 1), 16u * 4u);
}

}  // namespace
