#include <array>
#include <cstring>
#include <vector>

#include "runtime/devices/test/dma_test_util.h"

using namespace dmatest;

namespace {

constexpr u32 CH_BUSY = DMA_CHCR_BUSY;
constexpr u32 CH_TRIGGER = DMA_CHCR_TRIGGER;
constexpr u32 OTC_START = CH_BUSY | CH_TRIGGER;  // channel 6 starts on both bits
constexpr u32 DICR_MASTER_EN = 1u << 23;
u32 dicr_enable(u32 ch) { return 1u << (16 + ch); }
u32 dicr_flag(u32 ch) { return 1u << (24 + ch); }
bool irq3() { return (i_stat >> 3) & 1u; }

class Dma : public DmaFixture {};

TEST_F(Dma, OrderingTableClearLinksDownwardsAndKeepsMadr) {
    poke(0x100014, 0xDEADBEEF);
    start(6, 0x00100010, 3, OTC_START | 2u);
    EXPECT_EQ(peek(0x100010), 0x0010000Cu);
    EXPECT_EQ(peek(0x10000C), 0x00100008u);
    EXPECT_EQ(peek(0x100008), 0x00FFFFFFu);
    EXPECT_EQ(peek(0x100014), 0xDEADBEEFu);  // nothing above the start
    EXPECT_EQ(peek(0x100004), 0u);           // nothing below the last entry
    EXPECT_EQ(madr(6), 0x00100010u);
    EXPECT_EQ(chcr(6) & OTC_START, 0u);
}

TEST_F(Dma, SpuTransfersCompleteFortyEightCyclesAWordOnWithoutHoldingTheCpu) {
    // In blocks, in one block or chopped, the words move at once and the completion follows
    // 48 cycles a word later: the CPU runs meanwhile.
    struct Case {
        const char* what;
        u32 bcr, chcr;
    };
    const Case cases[] = {
        {"two blocks of 16 words", 0x00020010, CH_BUSY | (1u << 9) | 1u},
        {"one block of 32 words", 32, CH_BUSY | CH_TRIGGER | 1u},
        {"chopped: two windows of 16 words, 32 cycles apart", 32,
         CH_BUSY | CH_TRIGGER | (5u << 20) | (4u << 16) | (1u << 8) | 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dma_init();
        dma_write(DMA_REG_DPCR, 0x0FFFFFFFu);
        g_rec.spu_in.clear();
        i_stat = 0;
        for (u32 i = 0; i < 32; ++i) poke(0x2000 + 4 * i, 0xA0000000u + i);
        dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_enable(4));
        const u64 t0 = psx_get_cycle_count();
        start(4, 0x80002000, c.bcr, c.chcr);

        EXPECT_EQ(psx_get_cycle_count(), t0);
        ASSERT_EQ(g_rec.spu_in.size(), 32u);
        EXPECT_EQ(g_rec.spu_in[31], 0xA000001Fu);
        EXPECT_EQ(madr(4), 0x2080u);
        EXPECT_TRUE(chcr(4) & CH_BUSY);
        EXPECT_EQ(dma_cycles_to_internal_event(), 32u * 48u);
        EXPECT_EQ(dma_cycles_to_deliverable_irq(8), 32u * 48u);
        EXPECT_EQ(dma_cycles_to_irq(0), 0xFFFFFFFFu);  // DMA line masked
        run_cycles(32 * 48 - 1);
        EXPECT_TRUE(chcr(4) & CH_BUSY);
        EXPECT_FALSE(irq3());
        run_cycles(1);
        EXPECT_FALSE(chcr(4) & CH_BUSY);
        EXPECT_TRUE(dma_get_dicr() & dicr_flag(4));
        EXPECT_TRUE(dma_get_dicr() >> 31);
        EXPECT_TRUE(irq3());
        EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    }
}

TEST_F(Dma, SpuTransferInsideRenderPassCompletesAtOnce) {
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_enable(4));
    g_psx_render_pass_active = 1;
    start(4, 0x2000, 0x00020010, CH_BUSY | (1u << 9) | 1u);
    EXPECT_FALSE(chcr(4) & CH_BUSY);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(4));
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, WhenAStartHoldsTheCpu) {
    // 16 GPU words in one block take 17 cycles. The store holds the CPU for them unless the
    // transfer completes at once (a render pass), time stands still, or it is chopped. The
    // ordering-table clear and PIO complete at once, holding nothing.
    struct Case {
        const char* what;
        u32 ch, chcr;
        u8 render_pass, frozen;
        u64 held;
        bool done;
    };
    const Case cases[] = {
        {"GPU in one block", 2, CH_BUSY | 1u, 0, 0, 17, true},
        {"inside a render pass", 2, CH_BUSY | 1u, 1, 0, 0, true},
        {"time frozen", 2, CH_BUSY | 1u, 0, 1, 0, false},
        {"chopped GPU", 2, CH_BUSY | (1u << 8) | 1u, 0, 0, 0, false},
        {"OTC", 6, OTC_START | 2u, 0, 0, 0, true},
        {"OTC with chopping bits", 6, OTC_START | (1u << 8) | (7u << 20) | 2u, 0, 0, 0, true},
        // The SPU holds nothing and completes later, after the sound RAM took the words.
        {"SPU in blocks", 4, CH_BUSY | (1u << 9) | 1u, 0, 0, 0, false},
        // PIO completes at once, holding nothing.
        {"PIO", 5, CH_BUSY | CH_TRIGGER | 1u, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dma_init();
        dma_write(DMA_REG_DPCR, 0x0FFFFFFFu);
        g_psx_render_pass_active = c.render_pass;
        g_psx_guest_time_frozen = c.frozen;
        const u64 t0 = psx_get_cycle_count();
        start(c.ch, 0x1000 + 4 * 15, 16, c.chcr);
        EXPECT_EQ(psx_get_cycle_count() - t0, c.held);
        EXPECT_EQ((chcr(c.ch) & CH_BUSY) == 0, c.done);
        EXPECT_EQ(dma_cycles_to_internal_event() == 0xFFFFFFFFu, c.done);
        g_psx_render_pass_active = 0;
        g_psx_guest_time_frozen = 0;
    }
}

TEST_F(Dma, SnapshotRegistersReadAsTheRegistersKeepThem) {
    // A blob whose channel words hold bits the registers do not keep (as older blobs may).
    std::vector<u8> blob(253);
    dma_snapshot_write(blob.data());
    for (u32 ch = 0; ch < DMA_CHANNELS; ++ch) {
        std::memset(&blob[12 * ch], 0xFF, 4);      // MADR
        std::memset(&blob[12 * ch + 8], 0x00, 4);  // CHCR
    }
    std::memset(&blob[12 * 2 + 8], 0xFF, 3);  // CHCR2 without its busy byte
    ASSERT_EQ(dma_snapshot_read(blob.data(), 253), 1);
    for (u32 ch = 0; ch < DMA_CHANNELS; ++ch) EXPECT_EQ(madr(ch), 0x00FFFFFFu) << ch;
    EXPECT_EQ(chcr(6), 0x00000002u);
    EXPECT_EQ(chcr(2), 0x00FFFFFFu);
}

TEST_F(Dma, SpuReadToRamStepsDownwards) {
    start(4, 0x3000, 4, CH_BUSY | 2u);  // to RAM, -4, sync 0: 4 words
    EXPECT_EQ(peek(0x3000), 0x1000u);
    EXPECT_EQ(peek(0x2FFC), 0x1001u);
    EXPECT_EQ(peek(0x2FF4), 0x1003u);
    EXPECT_EQ(madr(4), 0x2FF0u);
}

TEST_F(Dma, DicrWriteRules) {
    // Bits 6-14 are not writable and bit 31 is never stored.
    dma_write(DMA_REG_DICR, 0xFFFF7FFFu & ~0x7F000000u);
    EXPECT_EQ(dma_get_dicr() & 0x7FC0u, 0u);
    EXPECT_EQ(dma_get_dicr() & 0x00FF003Fu, 0x00FF003Fu);

    // A completion sets its flag and raises the line once.
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | 0x7F0000u);
    start(6, 0x1000, 1, OTC_START);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(6));
    EXPECT_TRUE(irq3());

    // A second completion while a flag is pending adds its flag and raises nothing.
    i_stat = 0;
    start(5, 0x1000, 1, CH_BUSY);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(5));
    EXPECT_FALSE(irq3());

    // Writing 0 to a flag keeps it; writing 1 clears it.
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | 0x7F0000u);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(6));
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | 0x7F0000u | dicr_flag(6));
    EXPECT_FALSE(dma_get_dicr() & dicr_flag(6));
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(5));

    // With the master enable clear, flags do not show in bit 31.
    dma_write(DMA_REG_DICR, 0x7F0000u);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(5));
    EXPECT_FALSE(dma_get_dicr() >> 31);

    // Setting bit 23 while a flag is pending raises at once.
    i_stat = 0;
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | 0x7F0000u);
    EXPECT_TRUE(dma_get_dicr() >> 31);
    EXPECT_TRUE(irq3());

    // Clearing the last flag drops bit 31; the force bit raises by itself.
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_flag(5));
    EXPECT_FALSE(dma_get_dicr() >> 31);
    i_stat = 0;
    dma_write(DMA_REG_DICR, 0x8000u);
    EXPECT_TRUE(dma_get_dicr() >> 31);
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, DicrByteWriteTouchesOnlyItsLane) {
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_enable(6));
    start(6, 0x1000, 1, OTC_START);
    ASSERT_TRUE(dma_get_dicr() & dicr_flag(6));
    // A store to the low byte cannot clear flags held in the top byte.
    dma_write_masked(DMA_REG_DICR, 0xFFFFFFFFu, 0x000000FFu);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(6));
    EXPECT_EQ(dma_get_dicr() & 0x7Fu, 0x3Fu);
    dma_write_masked(DMA_REG_DICR, 0xFF000000u, 0xFF000000u);
    EXPECT_FALSE(dma_get_dicr() & dicr_flag(6));
}

TEST_F(Dma, ChcrWriteWithoutBusyLaneDoesNotStart) {
    dma_write(chreg(6, 0), 0x1000);
    dma_write(chreg(6, 4), 1);
    dma_write_masked(chreg(6, 8), OTC_START, 0x0000FFFFu);
    EXPECT_EQ(peek(0x1000), 0u);
    dma_write_masked(chreg(6, 8), OTC_START, 0xFF000000u);
    EXPECT_EQ(peek(0x1000), 0x00FFFFFFu);
}

TEST_F(Dma, DisabledChannelKeepsBusyAndIsNotStartedByDpcr) {
    dma_write(DMA_REG_DPCR, 0);
    start(6, 0x1000, 1, OTC_START);
    EXPECT_TRUE(chcr(6) & CH_BUSY);
    EXPECT_EQ(peek(0x1000), 0u);
    dma_write(DMA_REG_DPCR, 0x0FFFFFFFu);
    EXPECT_EQ(peek(0x1000), 0u);
    dma_write(chreg(6, 8), OTC_START);
    EXPECT_EQ(peek(0x1000), 0x00FFFFFFu);
}

TEST_F(Dma, GpuBlockTransferCounts) {
    const u64 t0 = psx_get_cycle_count();
    start(2, 0x10000, 0, CH_BUSY | 1u);  // sync 0, BCR 0: 65,536 words
    EXPECT_EQ(g_rec.gp0.size(), 65536u);
    EXPECT_EQ(g_rec.gp0[1].first, 0x10004u);  // each word with its own source
    EXPECT_EQ(psx_get_cycle_count() - t0, 69632u);  // 0x110 clocks per 0x100 words
    EXPECT_FALSE(chcr(2) & CH_BUSY);

    g_rec.gp0.clear();
    start(2, 0x80010002, 0, CH_BUSY | (1u << 9) | 1u);  // sync 1, BCR 0: nothing
    EXPECT_TRUE(g_rec.gp0.empty());
    EXPECT_FALSE(chcr(2) & CH_BUSY);
    EXPECT_EQ(madr(2), 0x10000u);  // masked start address
}

TEST_F(Dma, GpuReadToRamOnlyInSyncModeOne) {
    start(2, 0x4000, 0x00020002, CH_BUSY | (1u << 9));
    EXPECT_EQ(peek(0x4000), 0x5000u);
    EXPECT_EQ(peek(0x400C), 0x5003u);
    EXPECT_EQ(madr(2), 0x4010u);

    start(2, 0x6000, 4, CH_BUSY);  // sync 0 to RAM: completes with no data
    EXPECT_EQ(peek(0x6000), 0u);
    EXPECT_FALSE(chcr(2) & CH_BUSY);
    EXPECT_EQ(madr(2), 0x6000u);
}

TEST_F(Dma, CdromFromRamOnlyClearsBusy) {
    const u32 before = dma_get_dicr();
    start(3, 0x1000, 0x10, CH_BUSY | (1u << 28) | 1u);
    EXPECT_EQ(chcr(3) & (CH_BUSY | (1u << 28)), 0u);
    EXPECT_EQ(dma_get_dicr(), before);
    EXPECT_FALSE(dma_cdrom_transfer_active());
}

TEST_F(Dma, CdromMovesOneWordPerCycleWhileTheDriveHasData) {
    for (u32 i = 0; i < 8; ++i) g_rec.cd_data.push_back(0xC0 + i);
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_enable(3));
    start(3, 0x8000, 0x00010008, CH_BUSY | (1u << 9));
    EXPECT_TRUE(dma_cdrom_transfer_active());
    run_cycles(3);
    EXPECT_EQ(peek(0x8008), 0xC2u);
    EXPECT_EQ(peek(0x800C), 0u);
    g_rec.cd_ready_override = false;  // the drive runs dry: no credit is gained
    run_cycles(100);
    EXPECT_EQ(peek(0x800C), 0u);
    g_rec.cd_ready_override = true;
    run_cycles(5);
    EXPECT_EQ(peek(0x801C), 0xC7u);
    EXPECT_FALSE(chcr(3) & CH_BUSY);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(3));
    EXPECT_EQ(madr(3), 0x8020u);
}

TEST_F(Dma, CancelSetsNoFlag) {
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | 0x7F0000u);
    start(4, 0x2000, 0x10, CH_BUSY | (1u << 8) | 1u);  // chopped: the CPU runs on
    dma_write(chreg(4, 8), 1u);  // busy cleared by the guest
    run_cycles(10000);
    EXPECT_EQ(dma_get_dicr() & 0x7F000000u, 0u);
    EXPECT_FALSE(irq3());
}

TEST_F(Dma, OpenBusOffsets) {
    const u64 reads = g_io_openbus_reads, writes = g_io_openbus_writes;
    EXPECT_EQ(dma_read(0x1F8010F8u), 0u);
    EXPECT_EQ(dma_read(chreg(3, 0xC)), 0u);  // offset 0xC reads 0 and is no open-bus access
    dma_write(0x1F8010FCu, 1);
    dma_write(chreg(1, 0xC), 1);
    EXPECT_EQ(g_io_openbus_reads, reads + 1);
    EXPECT_EQ(g_io_openbus_writes, writes + 1);
}

TEST_F(Dma, InsaneLengthHalts) {
    EXPECT_EXIT(start(4, 0, 0x09000100, CH_BUSY | (1u << 9) | 1u), ::testing::ExitedWithCode(1),
                "DMA ch4 insane transfer length 0x90000 words");
}

TEST_F(Dma, HostCdromWrite) {
    std::array<u8, 16> data{};
    for (u32 i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i + 1);
    EXPECT_EQ(dma_host_cdrom_write(0x80010002, data.data(), 16, 5), 0);  // misaligned
    EXPECT_EQ(dma_host_cdrom_write(0x80010000, data.data(), 6, 5), 0);
    EXPECT_EQ(dma_host_cdrom_write(0x80010000, nullptr, 16, 5), 0);
    EXPECT_EQ(dma_host_cdrom_write(0x801FFFF8, data.data(), 16, 5), 0);  // past RAM's end
    EXPECT_EQ(peek(0x10000), 0u);
    const u32 log_before = cd_dma_log_get_total();
    EXPECT_EQ(dma_host_cdrom_write(0x80010000, nullptr, 0, 5), 1);
    EXPECT_EQ(dma_host_cdrom_write(0x80010000, data.data(), 16, 77), 1);
    EXPECT_EQ(peek(0x10000), 0x04030201u);
    EXPECT_EQ(peek(0x1000C), 0x100F0E0Du);
    ASSERT_EQ(cd_dma_log_get_total(), log_before + 1);
    i32 lba = 0;
    u32 dest = 0, size = 0;
    cd_dma_log_get_entry(log_before, &lba, &dest, &size);
    EXPECT_EQ(lba, 77);
    EXPECT_EQ(dest, 0x10000u);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(g_dma_cur_ch, -1);
    EXPECT_EQ(g_dma_exec_depth, 0);
    // Landing in the window above 0x1C0000 is not logged.
    EXPECT_EQ(dma_host_cdrom_write(0x801C0000, data.data(), 16, 78), 1);
    EXPECT_EQ(cd_dma_log_get_total(), log_before + 1);
}

// ---- Snapshot ----

TEST_F(Dma, SnapshotRoundTripAndSizes) {
    EXPECT_EQ(dma_snapshot_bytes(), 253u);
    dma_write(DMA_REG_DICR, DICR_MASTER_EN | dicr_enable(4));
    // 16 SPU words complete 16 x 48 cycles on; the CPU runs on.
    start(4, 0x2000, 0x10, CH_BUSY | (1u << 8) | 1u);
    run_cycles(50);
    std::vector<u8> blob(253);
    dma_snapshot_write(blob.data());

    dma_init();
    EXPECT_EQ(dma_snapshot_read(blob.data(), 252), 0);
    std::vector<u8> longer(blob);
    longer.push_back(0);
    EXPECT_EQ(dma_snapshot_read(longer.data(), 254), 0);
    EXPECT_EQ(dma_snapshot_read(nullptr, 253), 0);
    EXPECT_EQ(dma_get_dpcr(), DMA_DPCR_RESET);  // nothing applied

    ASSERT_EQ(dma_snapshot_read(blob.data(), 253), 1);
    EXPECT_EQ(dma_get_dpcr(), 0x0FFFFFFFu);
    EXPECT_TRUE(chcr(4) & CH_BUSY);
    EXPECT_EQ(dma_cycles_to_internal_event(), 768u - 50u);
    run_cycles(768 - 50 - 1);
    EXPECT_FALSE(dma_get_dicr() & dicr_flag(4));
    run_cycles(1);
    EXPECT_TRUE(dma_get_dicr() & dicr_flag(4));
}

TEST_F(Dma, SnapshotsWithAnImpossibleWalkerAreRefusedWholeOtherFieldsAreTakenAsTheyStand) {
    std::vector<u8> good(253);
    dma_snapshot_write(good.data());
    struct Damage {
        const char* what;
        u32 offset;
        u8 value;
    };
    const Damage cases[] = {
        {"walker phase 4", 147, 4},
        {"active walker with no phase", 146, 1},
        {"word index past the node", 150 + 4 * 4, 1},
        {"countdown above 1", 150 + 5 * 4, 2},
    };
    for (const Damage& d : cases) {
        std::vector<u8> bad(good);
        bad[0] = 0x44;  // a field before the damage: must not be applied
        bad[d.offset] = d.value;
        dma_write(chreg(0, 0), 0x1234);
        EXPECT_EQ(dma_snapshot_read(bad.data(), 253), 0) << d.what;
        EXPECT_EQ(madr(0), 0x1234u) << d.what;
    }
    // Outside the walker the fields are taken as they stand: a flag byte of 2, remaining words
    // above the total, a delayed completion pending as 2.
    std::vector<u8> odd(good);
    odd[92] = 2;
    odd[92 + 2 + 4] = 1;
    odd[190] = 2;
    odd[190 + 5] = 9;
    ASSERT_EQ(dma_snapshot_read(odd.data(), 253), 1);
    EXPECT_EQ(dma_cycles_to_internal_event(), 9u) << "channel 0's delayed completion counts down";
}

}  // namespace
