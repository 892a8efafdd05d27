// Drive diagnostics: ring wrap-around, timing records and their statistics, the debug state and
// the last-sector copy; and the disc access functions the drive reads through.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>
#include <set>
#include <string>

#include "runtime/cdrom/iso_reader_c.h"

using namespace cdrom_test;

namespace {

class Diag : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        disc_ = make_disc("data", 8);
        mount(disc_.cue);
    }
    Disc disc_;
};

TEST_F(Diag, TraceRingWrapsAndKindsAreDistinct) {
    for (u32 i = 0; i < k_cdrom_trace_capacity; ++i) cdrom_read(0x1F801800u);
    const CdTraceRecord* ring = nullptr;
    EXPECT_EQ(cdrom_debug_get_trace(&ring), k_cdrom_trace_capacity + 1);  // plus the 'N' of init
    EXPECT_EQ(ring[0].seq, k_cdrom_trace_capacity);
    EXPECT_EQ(ring[0].kind, 'R');
    EXPECT_EQ(ring[0].arg, static_cast<i32>(0x1F801800u));
    EXPECT_EQ(ring[1].seq, 1u);
    // A clear zeroes every record, of a ring gone round as of one holding a few.
    auto ring_zero = [&] {
        const u8* bytes = reinterpret_cast<const u8*>(ring);
        for (size_t i = 0; i < sizeof(CdTraceRecord) * k_cdrom_trace_capacity; ++i)
            if (bytes[i]) return false;
        return true;
    };
    cdrom_debug_clear_trace();
    EXPECT_EQ(cdrom_debug_get_trace(nullptr), 0u);
    EXPECT_TRUE(ring_zero());

    // The lid opening shares 'O' with a FIFO overrun; its value, the open time, tells them apart.
    begin_tray_open_cycle();
    const u64 n = cdrom_debug_get_trace(&ring);
    std::set<u8> kinds;
    int lid = 0;
    for (u64 i = 0; i < n; ++i) {
        kinds.insert(ring[i].kind);
        lid += ring[i].kind == 'O' && ring[i].value == 67737600;
    }
    EXPECT_EQ(lid, 1);
    EXPECT_FALSE(kinds.count('L'));
    ASSERT_GT(n, 0u);
    cdrom_debug_clear_trace();
    EXPECT_TRUE(ring_zero());
}

TEST_F(Diag, TimingRecordsAndStatistics) {
    // Instant rate with DMA active and the interrupt left set: a sector every 500 cycles goes
    // straight to the FIFO, each opening a timing record.
    cdrom_set_speed(0);
    cdrom_set_instant_rate(4096);
    setmode(0x80);
    setloc(disc_.file_lba);
    const u64 total0 = cdrom_timing_total();
    cdrom_timing_reset();
    issue(0x06);
    // The sector that came while the first response was unacknowledged is posted 500 cycles
    // after the acknowledge and shows when it is raised.
    ASSERT_EQ(run_until_flag(10000), 500u + k_present_delay);
    g_fakes.dma_active = true;
    run(500ull * 4200);
    const u64 total = cdrom_timing_total();
    EXPECT_GE(total - total0, 4200u);
    CdTimingRecord r{};
    EXPECT_EQ(cdrom_timing_record(total, &r), 0);
    EXPECT_EQ(cdrom_timing_record(total - 4097, &r), 0) << "overwritten";
    ASSERT_EQ(cdrom_timing_record(total - 4096, &r), 1);
    EXPECT_EQ(r.seq, total - 4096);
    EXPECT_EQ(r.flags, 0x03);
    EXPECT_EQ(r.service_cycle, r.due_cycle);

    char json[4096];
    const i32 len = cdrom_timing_stats_json(json, sizeof json);
    ASSERT_GT(len, 0);
    const std::string s(json);
    EXPECT_NE(s.find("\"records\":" + std::to_string(total - total0)), std::string::npos) << s;
    EXPECT_NE(s.find("\"dropped\":" + std::to_string(total - total0 - 4096)), std::string::npos) << s;
    EXPECT_NE(s.find("\"data_sectors\":4096,\"schedule_exact\":4096,\"schedule_early\":0,\"schedule_late\":0"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"dma_refills\":4096"), std::string::npos) << s;
    EXPECT_NE(s.find("\"read_start_count\":1,\"read_start_cycles\":500"), std::string::npos) << s;
    EXPECT_EQ(cdrom_timing_stats_json(nullptr, 10), 0);
}

TEST_F(Diag, ExposureAndArmCyclesOfDeliveredSectors) {
    setmode(0x80);
    setloc(disc_.file_lba);
    cdrom_timing_reset();
    const u64 fires = cdrom_get_dataready_fires();
    const u64 t0 = psx_cycle_count;
    issue(0x06);
    run_until_flag(3000000);
    run(5000);
    // The seek from the start of the disc, then the sector.
    const u64 first = far_seek(disc_.file_lba) + 225792;
    CdTimingRecord r{};
    ASSERT_EQ(cdrom_timing_record(cdrom_timing_total() - 1, &r), 1);
    EXPECT_EQ(r.flags, 0x31);
    EXPECT_EQ(r.due_cycle, t0 + first);
    EXPECT_EQ(r.arm_cycle, t0 + first);
    EXPECT_EQ(r.exposure_cycle, t0 + first + 5000);
    EXPECT_EQ(cdrom_get_dataready_fires(), fires + 1);
    char json[4096];
    cdrom_timing_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"intc_exposed\":1,\"exposure_delay_avg\":5000"), std::string::npos) << json;
}

TEST_F(Diag, DebugStateAndLastSectorCopy) {
    setmode(0xA0);
    setloc(disc_.file_lba);
    issue(0x06);
    request(0x80);
    run_until_flag(3000000);
    read_data(10);
    CdromDebugState st{};
    ASSERT_EQ(cdrom_debug_snapshot(&st), &st);
    EXPECT_EQ(st.irq_flag, 1);
    EXPECT_EQ(st.mode, 0xA0);
    EXPECT_EQ(st.fifo_pos, 10);
    EXPECT_EQ(st.fifo_len, 2340);
    EXPECT_EQ(st.fifo_unread, 1);
    EXPECT_EQ(st.last_sector_lba, static_cast<i32>(disc_.file_lba));
    EXPECT_EQ(st.last_sector_size, 2340);
    EXPECT_EQ(st.last_sector_mode, 2);
    EXPECT_EQ(st.last_sector_raw, 1);
    EXPECT_EQ(st.reading, 1);
    EXPECT_EQ(st.read_sect, static_cast<i32>((disc_.file_lba + 151) % 75));

    CdLastSectorInfo meta{};
    u8 buf[64];
    EXPECT_EQ(cdrom_debug_copy_last_sector(2300, 64, buf, &meta), 40u);
    const u8* raw = raw_sector(disc_, disc_.file_lba);
    EXPECT_EQ(std::memcmp(buf, raw + 12 + 2300, 40), 0);
    EXPECT_EQ(meta.lba, static_cast<i32>(disc_.file_lba));
    EXPECT_EQ(meta.size, 2340);
    EXPECT_EQ(meta.fifo_pos, 10);
    EXPECT_EQ(cdrom_debug_copy_last_sector(2340, 4, buf, nullptr), 0u);
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 4, nullptr, &meta), 0u);
    static_assert(sizeof(CdLastSectorInfo) == 28);

    const CdSectorRecord* hist = nullptr;
    const u64 n = cdrom_debug_get_sector_history(&hist);
    ASSERT_GE(n, 1u);
    const CdSectorRecord& rec = hist[(n - 1) % k_cdrom_sector_history_capacity];
    EXPECT_EQ(rec.length, 2340);
    EXPECT_EQ(rec.kept, 128);
    EXPECT_EQ(rec.delivered, 1);
    EXPECT_EQ(std::memcmp(rec.data, raw + 12, 128), 0);
    static_assert(sizeof(CdSectorRecord) == 160);
    static_assert(sizeof(CdTraceRecord) == 64);
    static_assert(sizeof(CdCommandRecord) == 88);
}

TEST(DiscAccess, NullHandlesAndShortBuffersAreSafe) {
    u8 buf[2352];
    int valid = 7;
    EXPECT_EQ(iso_open(nullptr), nullptr);
    EXPECT_EQ(iso_open("/nonexistent/x.cue"), nullptr);
    iso_close(nullptr);
    EXPECT_EQ(iso_read_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_read_raw_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_read_subq(nullptr, 0, buf, 12, &valid), 0);
    EXPECT_EQ(iso_read_cdda_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_sector_count(nullptr), 0);
    EXPECT_EQ(iso_track_count(nullptr), 1);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 1);
    EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0);
    EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(nullptr, 2), 0);
}

TEST(DiscAccess, ReadsThroughTheReader) {
    const Disc d = make_disc("access", 4, [](HalcyneV4::DiscDataTrack&) {}, {{pattern(2352 * 3, 5), 150, true}});
    IsoHandle h = iso_open(d.cue.c_str());
    ASSERT_NE(h, nullptr);
    u8 buf[2352];
    EXPECT_EQ(iso_read_sector(h, static_cast<i32>(d.file_lba), buf, 2047), 0);
    ASSERT_EQ(iso_read_sector(h, static_cast<i32>(d.file_lba), buf, 2048), 1);
    EXPECT_EQ(std::memcmp(buf, raw_sector(d, d.file_lba) + 24, 2048), 0);
    EXPECT_EQ(iso_read_raw_sector(h, static_cast<i32>(d.file_lba), buf, 2351), 0);
    ASSERT_EQ(iso_read_raw_sector(h, static_cast<i32>(d.file_lba), buf, 2352), 1);
    EXPECT_EQ(std::memcmp(buf, raw_sector(d, d.file_lba), 2352), 0);
    EXPECT_EQ(iso_read_sector(h, -1, buf, 2048), 0);
    EXPECT_EQ(iso_track_count(h), 2);
    EXPECT_EQ(iso_cdda_track_count(h), 2);
    EXPECT_EQ(iso_track_is_audio(h, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 2), 1);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 2), static_cast<i32>(d.tracks[1].start_lba));
    EXPECT_EQ(iso_cdda_track_pregap_lba(h, 2), static_cast<i32>(d.tracks[1].pregap_lba));
    EXPECT_EQ(iso_cdda_sector_count(h), iso_sector_count(h));
    ASSERT_EQ(iso_read_cdda_sector(h, static_cast<i32>(d.tracks[1].start_lba), buf, 2352), 1);
    const std::vector<u8> pcm = pattern(2352 * 3, 5);
    EXPECT_EQ(std::memcmp(buf, pcm.data(), 2352), 0);
    int valid = 0;
    u8 q[12];
    ASSERT_EQ(iso_read_subq(h, static_cast<i32>(d.tracks[1].start_lba) + 1, q, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(q[1], 0x02);
    iso_close(h);
}

}  // namespace
