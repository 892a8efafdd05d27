// Read streams: sector pacing at every speed, delivery through the data port and DMA, sector
// sizes, the parked data-ready interrupt and the drive's deadline.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>

using namespace cdrom_test;

namespace {

// Each test starts with a newly made disc in the drive. The tests read expected bytes from the
// same disc through raw_sector, so disc_ has to outlive the mount.
class Stream : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        disc_ = make_disc("data", 40);
        mount(disc_.cue);
    }
    // Runs to each INT1 and acknowledges it; returns the cycles between them.
    std::vector<u64> int1_gaps(int count) {
        // Each entry is the value run_until_flag returns, counted from the acknowledge before it.
        // The first entry therefore counts from the call, not from an earlier interrupt.
        std::vector<u64> gaps;
        for (int i = 0; i < count; ++i) {
            gaps.push_back(run_until_flag(4000000));
            EXPECT_EQ(flag(), 1);
            ack();
        }
        return gaps;
    }
    Disc disc_;
};

TEST_F(Stream, DoubleSpeedPacingAndPresentation) {
    setmode(0x80);
    setloc(disc_.file_lba);
    const u64 t0 = psx_cycle_count;
    issue(0x06);
    // The seek from the start of the disc, then the sector.
    const u64 first = far_seek(disc_.file_lba) + 225792;
    // The sector's INT1 shows in the flag register when it is raised.
    run_until_flag(3000000);
    EXPECT_EQ(psx_cycle_count, t0 + first + k_present_delay);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(response(), std::vector<u8>{0x22});
    ASSERT_FALSE(g_fakes.raises.empty());
    // The interrupt line is compared with the same sector time as the flag register, which ties
    // the two views of one INT1 to a single event.
    EXPECT_EQ(g_fakes.raises.back().cycle, t0 + first + 5000);
    EXPECT_EQ(g_fakes.raises.back().value, 1);
    ack();
    const u64 t1 = psx_cycle_count;
    // The acknowledge may itself use cycles, so the expected wait is what remains from t1 to the
    // second sector's fixed time, not a whole period.
    EXPECT_EQ(run_until_flag(3000000), t0 + first + k_present_delay + 225792 - t1);
    ack();
    EXPECT_EQ(int1_gaps(3), (std::vector<u64>{225792, 225792, 225792}));
    // Five sectors have arrived by now: one, then one more, then three from int1_gaps. The last is
    // file_lba + 4.
    EXPECT_EQ(cdrom_get_delivered_lba(), static_cast<i32>(disc_.file_lba) + 4);
}

TEST_F(Stream, SingleSpeedAndDivisors) {
    struct Case {
        i32 divisor;
        i32 rate;
        u8 mode;
        u64 first;
        u64 period;
        // A faster drive waits for the guest to acknowledge each interrupt, which it sees when
        // the interrupt shows; at the console's pace the stream runs on.
        bool waits;
    };
    // The first sector comes after the seek from the start of the disc.
    const u64 seek = far_seek(disc_.file_lba);
    // With a divisor, the seek and the period shrink together: 451,584 / 4 = 112,896. Divisor 0
    // selects the instant rate, which skips the seek and uses 564,480 / rate: rate 32 gives
    // 17,640, while rate 4,096 would give 137 and is held at 500.
    const std::vector<Case> cases = {
        {1, 32, 0x00, seek + 451584, 451584, false},      {2, 32, 0x80, (seek + 225792) / 2, 112896, true},
        {4, 32, 0x00, (seek + 451584) / 4, 112896, true}, {0, 32, 0x80, 17640, 17640, true},
        {0, 4096, 0x80, 500, 500, true},                  {0, 1, 0x80, 564480, 564480, true},
        {0, 32, 0xC0, seek + 225792, 225792, false},  // XA-ADPCM mode keeps real-time pacing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " rate " << c.rate << " mode " << int(c.mode));
        // A new init for every row puts the head back at the start of the disc, which the seek in
        // the expected time assumes.
        cdrom_init(disc_.cue.c_str());
        cdrom_set_speed(c.divisor);
        cdrom_set_instant_rate(c.rate);
        setmode(c.mode);
        setloc(disc_.file_lba);
        const u64 t0 = psx_cycle_count;
        issue(0x06);
        // issue returns once the command is answered, so these cycles are missing from gaps[0] and
        // are added back below.
        const u64 answered = psx_cycle_count - t0;
        const std::vector<u64> gaps = int1_gaps(3);
        const u64 wait = c.waits ? k_present_delay : 0;
        // At the console's pace the first sector is timed from the command. In the waiting rows it
        // is timed from the answer, so the answer's cycles stand on both sides and cancel.
        EXPECT_EQ(answered + gaps[0], (c.waits ? answered : 0) + c.first + k_present_delay) << "from the command";
        // In a waiting row the next period starts at the acknowledge, which comes k_present_delay
        // after the sector, so that delay lengthens every gap.
        EXPECT_EQ(gaps[1], c.period + wait);
        EXPECT_EQ(gaps[2], c.period + wait);
    }
}

TEST_F(Stream, SectorDataThroughThePortAndRequestToggle) {
    setmode(0x80);
    setloc(disc_.file_lba + 2);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    // In a raw sector the user data starts at byte 24, after 12 bytes of sync, 4 of header and 8
    // of subheader.
    const u8* raw = raw_sector(disc_, disc_.file_lba + 2);
    EXPECT_EQ(status() & 0x40, 0x40);
    const std::vector<u8> first = read_data(2048);
    EXPECT_EQ(first, std::vector<u8>(raw + 24, raw + 24 + 2048));
    // Bit 6 of the status follows the FIFO: set while bytes remain, clear after the last of the
    // 2,048.
    EXPECT_EQ(status() & 0x40, 0x00);
    EXPECT_EQ(read_data(1), std::vector<u8>{0x00}) << "empty FIFO reads 0";
    request(0x00);
    request(0x80);
    EXPECT_EQ(read_data(16), std::vector<u8>(raw + 24, raw + 40)) << "toggling bit 7 reloads the same sector";
}

TEST_F(Stream, WholeSectorModeWithRawImage) {
    setmode(0xA0);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    // Whole-sector mode gives everything after the 12 sync bytes: 2,352 - 12 = 2,340 bytes, or 585
    // words.
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u);
    const u8* raw = raw_sector(disc_, disc_.file_lba);
    EXPECT_EQ(read_data(2340), std::vector<u8>(raw + 12, raw + 2352));
}

TEST_F(Stream, WholeSectorModeWithoutRawImageStillGives2340Bytes) {
    const fs::path iso = write_cooked(disc_, "cooked");
    mount(iso);
    setmode(0xA0);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u);
    const std::vector<u8> got = read_data(2340);
    // The header holds the absolute disc time, which runs 150 sectors ahead of the LBA. LBA 16
    // becomes 166, which is minute 0, second 2, frame 16, each in BCD.
    const u32 m = disc_.file_lba + 150;
    EXPECT_EQ(got[0], bcd(m / 4500));
    EXPECT_EQ(got[1], bcd((m / 75) % 60));
    EXPECT_EQ(got[2], bcd(m % 75));
    EXPECT_EQ(got[3], 0x02);
    // A cooked image stores only user data, so the subheader and the 280 bytes after the data have
    // no source and read as zero.
    EXPECT_EQ(std::vector<u8>(got.begin() + 4, got.begin() + 12), std::vector<u8>(8, 0));
    const u8* raw = raw_sector(disc_, disc_.file_lba);
    EXPECT_EQ(std::vector<u8>(got.begin() + 12, got.begin() + 12 + 2048), std::vector<u8>(raw + 24, raw + 24 + 2048));
    EXPECT_EQ(std::vector<u8>(got.begin() + 2060, got.end()), std::vector<u8>(280, 0));
    const CdSectorRecord* hist = nullptr;
    const u64 n = cdrom_debug_get_sector_history(&hist);
    ASSERT_GT(n, 0u);
    // n counts all the records made so far and the history is a ring, so the newest record is at
    // (n - 1) modulo the capacity.
    EXPECT_EQ(hist[(n - 1) % k_cdrom_sector_history_capacity].length, 2340);
    EXPECT_EQ(hist[(n - 1) % k_cdrom_sector_history_capacity].kept, 128);
    EXPECT_EQ(hist[(n - 1) % k_cdrom_sector_history_capacity].raw_available, 0);
}

TEST_F(Stream, DmaReadsTheFifoAndRefillsFromTheRing) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    // Requesting data does not make DMA ready by itself; a sector has to arrive first. The word
    // count already follows the mode: 2,048 / 4 = 512.
    EXPECT_FALSE(cdrom_dma_ready());
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
    run_until_flag(3000000);
    g_fakes.dma_active = true;
    ASSERT_TRUE(cdrom_dma_ready());
    const u8* raw = raw_sector(disc_, disc_.file_lba);
    std::vector<u8> got;
    while (cdrom_dma_ready()) {
        const u32 w = cdrom_dma_read();
        // The first byte of the FIFO is the lowest byte of the DMA word.
        for (int i = 0; i < 4; ++i) got.push_back(static_cast<u8>(w >> (8 * i)));
    }
    EXPECT_EQ(got, std::vector<u8>(raw + 24, raw + 24 + 2048));
    // Read past its end, the console's data FIFO repeats the byte at [0x800-8].
    EXPECT_EQ(cdrom_dma_read(), 0x01010101u * raw[24 + 0x800 - 8]);

    // While the interrupt is unacknowledged and DMA runs, later sectors refill the FIFO without
    // an interrupt.
    run(225792);
    EXPECT_EQ(flag(), 1) << "still the first INT1";
    ASSERT_TRUE(cdrom_dma_ready());
    const u8* raw2 = raw_sector(disc_, disc_.file_lba + 1);
    const u32 w = cdrom_dma_read();
    EXPECT_EQ(w, static_cast<u32>(raw2[24] | raw2[25] << 8 | raw2[26] << 16 | raw2[27] << 24));
    CdTimingRecord rec{};
    ASSERT_TRUE(cdrom_timing_record(cdrom_timing_total() - 1, &rec));
    EXPECT_EQ(rec.flags & 0x03, 0x03);
}

TEST_F(Stream, UnacknowledgedInt1IsParkedAndReplaced) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    ASSERT_EQ(flag(), 1);
    CdromDebugState st0{}, st{};
    // The interrupt counters are compared as differences from this snapshot, so whatever was
    // counted before it does not matter.
    cdrom_debug_snapshot(&st0);
    run(225792 * 2);  // two more sectors: the first parks, the second replaces it
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.int1_pended - st0.int1_pended, 2u);
    EXPECT_EQ(st.int1_lost - st0.int1_lost, 1u);
    EXPECT_EQ(st.parked_int1, 1);
    // Emptying the FIFO of the first sector makes sure that the bytes read at the end come from
    // the parked one.
    read_data(2048);
    const u64 t = psx_cycle_count;
    ack();
    // The deadline counts to the moment the drive posts the interrupt. The flag shows
    // k_present_delay later, as the next check expects.
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 500u);
    // Posted 500 cycles after the acknowledge, it shows when it is raised.
    EXPECT_EQ(run_until_flag(10000), 500u + k_present_delay);
    EXPECT_EQ(psx_cycle_count, t + 500 + k_present_delay);
    EXPECT_EQ(flag(), 1);
    const u8* raw = raw_sector(disc_, disc_.file_lba + 2);
    EXPECT_EQ(read_data(8), std::vector<u8>(raw + 24, raw + 32)) << "the parked slot is the newest sector";
}

TEST_F(Stream, FifoOverrunIsTraced) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    read_data(100);
    ack();
    run_until_flag(3000000);  // delivered while 1,948 bytes were unread
    const CdTraceRecord* ring = nullptr;
    const u64 n = cdrom_debug_get_trace(&ring);
    bool overrun = false;
    // The overrun record's value is the number of bytes the guest had read, 100, not the number
    // lost.
    for (u64 i = 0; i < n; ++i) overrun |= ring[i].kind == 'O' && ring[i].value == 100;
    EXPECT_TRUE(overrun);
    EXPECT_EQ(cdrom_debug_snapshot(static_cast<CdromDebugState*>(nullptr)), nullptr);
}

TEST_F(Stream, ReadNAtTheCurrentPositionContinuesTheStream) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    run_until_flag(3000000);
    const u64 shown = psx_cycle_count;
    ack();
    // Taken before the second ReadN, so a restarted stream or an extra delivery would change the
    // count or the gap checked below.
    const u64 fires = cdrom_get_dataready_fires();
    EXPECT_EQ(issue(0x06), std::vector<u8>{0x22});
    run_until_flag(3000000);
    EXPECT_EQ(psx_cycle_count - shown, 225792u) << "the stream was not restarted";
    EXPECT_EQ(cdrom_get_dataready_fires(), fires + 1);
}

TEST_F(Stream, StopAndSeekEndTheStream) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    run_until_flag(3000000);
    ack();
    EXPECT_EQ(cdrom_data_read_active(), 1);
    EXPECT_EQ(cdrom_load_in_progress(), 1);
    setloc(disc_.file_lba + 20);
    issue(0x15);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    // One sector was read, so the head stands at file_lba + 1 and the seek to file_lba + 20 covers
    // 19 sectors.
    EXPECT_EQ(run_until_flag(3000000), far_seek(19)) << "far seek, after the first response";
    EXPECT_EQ(response(), std::vector<u8>{0x22});
    EXPECT_EQ(cdrom_load_in_progress(), 1) << "the last burst ended within 30 frames";
}

TEST_F(Stream, DeadlineQueries) {
    // 0xFFFFFFFF means that no interrupt from the given mask is due. The CD-ROM is bit 2 of the
    // mask, so 0x04 asks for it alone and 0xFB for everything but it.
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);
    EXPECT_EQ(cdrom_cycles_to_irq(0x04), 0xFFFFFFFFu);
    setmode(0x80);
    setloc(disc_.file_lba);
    const u64 t0 = psx_cycle_count;
    issue(0x06);
    // issue has already used some of the time to the first sector, so those cycles come off the
    // expected deadline.
    const u32 first = static_cast<u32>(far_seek(disc_.file_lba) + 225792 - (psx_cycle_count - t0));
    EXPECT_EQ(cdrom_cycles_to_irq(0x04), first);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFB), 0xFFFFFFFFu);
    run(1000);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), first - 1000);
}

}  // namespace
