/*
 * Drives the DMA controller through register writes and host calls, then checks what the
 * diagnostics recorded: trace ring, CD-ROM data log, CD-ROM history and the in-flight state. The
 * rings and the log are filled one entry past their size, or a transfer is stopped midway, to pin
 * down which records survive. Tests clear the trace or history they count in; the data log has no
 * clear, so its indices are taken relative to its total.
 */
#include "runtime/devices/test/dma_test_util.h"

using namespace dmatest;

namespace {

class DmaDiag : public DmaFixture {};

TEST_F(DmaDiag, TraceRecordsStartsCompletionsAndWrites) {
    dma_debug_clear_trace();
    // Bits 23 and 22 enable the master flag and channel 6, so the completion below raises DICR bit
    // 31 and the DMA bit (3) of I_STAT. They must be set before the start.
    dma_write(DMA_REG_DICR, (1u << 23) | (1u << 22));
    start(6, 0x1000, 4, DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
    DmaTraceEntry* ring = nullptr;
    // One DICR write, one start and one completion; the channel's own register writes add no
    // record besides the start.
    ASSERT_EQ(dma_debug_get_trace(&ring), 3u);
    EXPECT_EQ(ring[0].kind, 0x57u);
    EXPECT_EQ(ring[0].ch, 0xFFFFFFFFu);
    EXPECT_EQ(ring[0].address, DMA_REG_DICR);
    EXPECT_EQ(ring[0].mask, 0xFFFFFFFFu);
    EXPECT_EQ(ring[1].kind, 0x53u);
    EXPECT_EQ(ring[1].ch, 6u);
    EXPECT_EQ(ring[1].words, 4u);
    EXPECT_EQ(ring[2].kind, 0x43u);
    EXPECT_EQ(ring[2].words, 0u);
    EXPECT_EQ(ring[2].dicr_before >> 31, 0u);
    EXPECT_EQ(ring[2].dicr_after >> 31, 1u);
    EXPECT_EQ(ring[2].i_stat_after & 8u, 8u);
}

TEST_F(DmaDiag, TraceRingWraps) {
    dma_debug_clear_trace();
    // 16,385 writes into 16,384 slots: the last, number 16384, replaces number 0 in slot 0, and
    // slot 1 still holds number 1.
    for (u32 i = 0; i < DMA_TRACE_ENTRIES + 1; ++i) dma_write(DMA_REG_DICR, i & 0x7Fu);
    DmaTraceEntry* ring = nullptr;
    EXPECT_EQ(dma_debug_get_trace(&ring), 16385u);
    EXPECT_EQ(ring[0].seq, 16384u);
    EXPECT_EQ(ring[1].seq, 1u);
}

TEST_F(DmaDiag, CdDmaLogKeepsTheNewest65536) {
    // Earlier tests may have logged entries. Each write below passes its loop index as the LBA, so
    // entry base + i must read back LBA i.
    const u32 base = cd_dma_log_get_total();
    u32 word = 0;
    for (u32 i = 0; i < CD_DMA_LOG_ENTRIES + 1; ++i)
        dma_host_cdrom_write(0x10000, reinterpret_cast<const u8*>(&word), 4, static_cast<i32>(i));
    EXPECT_EQ(cd_dma_log_get_total(), base + 65537);
    i32 lba = 0;
    u32 dest = 0, size = 0;
    cd_dma_log_get_entry(base, &lba, &dest, &size);  // the first of them has been overwritten
    EXPECT_EQ(lba, -1);
    cd_dma_log_get_entry(base + 1, &lba, &dest, &size);
    EXPECT_EQ(lba, 1);
    cd_dma_log_get_entry(base + 65536, &lba, &dest, &size);
    EXPECT_EQ(lba, 65536);
    EXPECT_EQ(dest, 0x10000u);
    EXPECT_EQ(size, 4u);
    // One past the newest entry: not written yet, so it misses just like an overwritten one.
    cd_dma_log_get_entry(base + 65537, &lba, &dest, &size);
    EXPECT_EQ(lba, -1);
}

TEST_F(DmaDiag, CdromHistoryFirstAndLastWords) {
    struct Case {
        u32 words;
        u32 first_from, last_from, count;
    } const cases[] = {{20, 0, 4, 16}, {3, 0, 0, 3}};
    // 20 words overflow both 16-word captures, so the last ones begin at word 4; 3 words fit, and
    // both captures hold the same three.
    for (const Case& c : cases) {
        dma_debug_clear_cdrom_history();
        for (u32 i = 0; i < c.words; ++i) g_rec.cd_data.push_back(0x100 + i);
        g_rec.setloc_lba = 1234;
        start(3, 0x40000, c.words, DMA_CHCR_BUSY);
        run_cycles(c.words);
        CdromDmaHistoryEntry* ring = nullptr;
        ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
        const CdromDmaHistoryEntry& e = ring[0];
        EXPECT_EQ(e.completed, 1);
        EXPECT_EQ(e.requested_words, c.words);
        EXPECT_EQ(e.moved_words, c.words);
        EXPECT_EQ(e.start_addr, 0x40000u);
        EXPECT_EQ(e.final_addr, 0x40000u + 4 * c.words);
        ASSERT_EQ(e.first_count, c.count);
        ASSERT_EQ(e.last_count, c.count);
        for (u32 i = 0; i < c.count; ++i) {
            EXPECT_EQ(e.first_words[i], 0x100 + c.first_from + i);
            EXPECT_EQ(e.last_words[i], 0x100 + c.last_from + i);
        }
    }
    // The newest log entry is from the second case, 3 words or 12 bytes, so the order of the cases
    // matters here.
    i32 lba = 0;
    u32 dest = 0, size = 0;
    cd_dma_log_get_entry(cd_dma_log_get_total() - 1, &lba, &dest, &size);
    EXPECT_EQ(lba, 1234);
    EXPECT_EQ(size, 12u);
}

TEST_F(DmaDiag, CancelledCdromTransferClosesItsHistory) {
    dma_debug_clear_cdrom_history();
    for (u32 i = 0; i < 4; ++i) g_rec.cd_data.push_back(i);
    start(3, 0x50000, 8, DMA_CHCR_BUSY);
    run_cycles(4);
    // Clearing CHCR halfway through stops the transfer. Its record still reaches the ring, marked
    // as not completed, with 4 of 8 words moved and the end at 0x50000 + 4 * 4 = 0x50010.
    dma_write(chreg(3, 8), 0);
    CdromDmaHistoryEntry* ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    EXPECT_EQ(ring[0].completed, 0);
    EXPECT_EQ(ring[0].moved_words, 4u);
    EXPECT_EQ(ring[0].final_addr, 0x50010u);
    EXPECT_FALSE(dma_cdrom_transfer_active());
}

TEST_F(DmaDiag, DebugStateShowsWhatIsInFlight) {
    // 16 SPU words complete 16 x 48 cycles on; the CPU runs on.
    start(4, 0x2000, 0x10, DMA_CHCR_BUSY | (1u << 8) | 1u);
    run_cycles(8);
    DmaDebugState s{};
    dma_debug_get_state(&s);
    EXPECT_EQ(s.dpcr, 0x0FFFFFFFu);
    EXPECT_EQ(s.ch[4].active, 1u);
    EXPECT_EQ(s.ch[4].remaining_words, 16u);
    // 16 * 48 = 768 cycles from the start, less the 8 that have run.
    EXPECT_EQ(s.ch[4].cycles_accum, 768u - 8u);
    // MADR already stands past the last word, 0x2000 + 16 * 4, while the completion is still
    // pending.
    EXPECT_EQ(s.ch[4].madr, 0x2040u);
    EXPECT_EQ(s.ch[0].active, 0u);
}

}  // namespace
