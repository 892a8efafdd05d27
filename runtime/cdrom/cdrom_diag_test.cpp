// Drive diagnostics: ring wrap-around, timing records and their statistics, the debug state and
// the last-sector copy; and the disc access functions the drive reads through.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>
#include <set>
#include <string>

#include "runtime/bus/machine_hooks.h"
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

// The statistics over data sectors only: early, exact and late services with the late bins, the
// late average over the late records, and the arm and exposure delays with the one-sector limit.
TEST_F(Diag, StatisticsBinTheScheduleDifferences) {
    using namespace cdrom_internal;
    cdrom_timing_reset();
    struct Row {
        u64 due, service;
        u8 flags;
        u64 arm, exposure;
    } rows[] = {
        {1000, 1000, 0x01, 0, 0},             // exact
        {1000, 1064, 0x01 | 0x10, 1100, 0},   // late by 64: bin 1, armed 36 after
        {1000, 1065, 0x01, 0, 0},             // late by 65: bin 2
        {1000, 2024, 0x01 | 0x04, 0, 0},      // late by 1,024: bin 2, parked
        {1000, 2025, 0x01 | 0x08, 0, 0},      // late by 1,025: bin 3, replaced
        {1000, 6000, 0x01, 0, 0},             // late by 5,000: bin 3
        {1000, 6001, 0x01 | 0x20, 0, 457602}, // late by 5,001: bin 4, exposed 451,601 after
        {5000, 4000, 0x01 | 0x20, 0, 5000},   // early: no bin, exposed 1,000 after
        {100, 900000, 0x04, 0, 0},            // no data sector: not counted at all
    };
    for (const Row& r : rows) {
        const i64 seq = timing_open(r.due, r.service, 0);
        timing_mark(seq, r.flags & ~0x20);
        if (r.flags & 0x10) timing_set_arm(seq, r.arm);
        if (r.flags & 0x20) timing_mark_exposed_newest(r.exposure);  // sets 0x20 with the cycle
    }
    char json[4096];
    ASSERT_GT(cdrom_timing_stats_json(json, sizeof json), 0);
    const std::string s(json);
    const u64 late_sum = 64 + 65 + 1024 + 1025 + 5000 + 5001;
    for (const std::string& part :
         {std::string("\"records\":9,\"dropped\":0,\"data_sectors\":8,\"schedule_exact\":1,\"schedule_early\":1,"
                      "\"schedule_late\":6,\"late_cycles_avg\":") +
              std::to_string(late_sum / 6) + ",\"late_cycles_max\":5001,\"late_bins\":[1,1,2,2,1]",
          std::string("\"irq_armed\":1,\"arm_delay_avg\":36,\"arm_delay_max\":36"),
          std::string("\"intc_exposed\":2,\"exposure_delay_avg\":226300,\"exposure_delay_max\":451601,"
                      "\"exposure_over_1x_sector\":1,\"pended\":1,\"lost\":1,\"dma_refills\":0"),
          std::string("\"data_span_cycles\":5001")})
        EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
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

// The mod runtime's disc overlay as the drive sees it through the facade: an extent of sectors
// after the disc's own with its synthetic track and Q subchannel, patches applied after a read,
// and a CD-audio layout whose sectors come from memory or from another LBA of the disc.
TEST(DiscAccess, ModExtentPatchesAndAudioLayout) {
    const Disc d = make_disc("overlay", 4);
    IsoHandle h = iso_open(d.cue.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(iso_track_count(h), 1);
    const PsxModHooks saved = g_psx_mod_hooks;
    g_psx_mod_hooks.disc_extent_start = [] { return u32{300000}; };
    g_psx_mod_hooks.disc_sector_count = [](u32 n) { return n > 300100u ? n : 300100u; };
    g_psx_mod_hooks.read_disc_extent = [](u32 lba, i32 raw, u8* buffer, u32 size) {
        if (lba < 300000u || lba >= 300100u) return 0;
        std::memset(buffer, raw ? 0xAA : 0x55, size);
        return 1;
    };
    g_psx_mod_hooks.patch_disc_sector = [](i32, i32 raw, u8* buffer, i32) { buffer[0] = raw ? 0x01 : 0x02; };

    EXPECT_EQ(iso_track_count(h), 2);
    EXPECT_EQ(iso_track_start_lba(h, 2), 300000);
    EXPECT_EQ(iso_track_pregap_lba(h, 2), 300000);
    EXPECT_EQ(iso_sector_count(h), 300100);
    EXPECT_EQ(iso_cdda_track_count(h), 2);
    u8 buf[2352];
    ASSERT_EQ(iso_read_sector(h, 300010, buf, 2048), 1);
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(buf[1], 0x55);
    ASSERT_EQ(iso_read_raw_sector(h, 300010, buf, 2352), 1);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[2351], 0xAA);
    ASSERT_EQ(iso_read_sector(h, static_cast<i32>(d.file_lba), buf, 2048), 1);
    EXPECT_EQ(buf[0], 0x02) << "a sector of the disc is patched too";
    EXPECT_EQ(std::memcmp(buf + 1, raw_sector(d, d.file_lba) + 25, 2047), 0);

    u8 q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_subq(h, 300075, q, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    const u8 head[10] = {0x41, 0x02, 0x01, 0x00, 0x01, 0x00, 0x66, 0x43, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(q, head, 10), 0);
    u16 crc = 0;
    for (u8 b : head) {
        crc = static_cast<u16>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i) crc = static_cast<u16>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc = static_cast<u16>(~crc);
    EXPECT_EQ(q[10], crc & 0xFF);
    EXPECT_EQ(q[11], crc >> 8);

    // A three-track audio layout: track 1 is the data track; sector 500 comes from memory,
    // sector 501 is the disc's sector at the file's LBA, unpatched.
    g_psx_mod_hooks.cdda_track_count = [] { return i32{3}; };
    g_psx_mod_hooks.cdda_track_start = [](i32 t) { return t == 0 ? u32{900} : t == 2 ? u32{500} : t == 3 ? u32{700} : u32{0}; };
    static u32 s_file_lba;
    s_file_lba = d.file_lba;
    g_psx_mod_hooks.read_cdda_sector = [](u32 lba, u8* buffer, u32, i32* redirect) {
        if (lba == 500) {
            std::memset(buffer, 0x77, 2352);
            return 1;
        }
        if (lba == 501) {
            *redirect = static_cast<i32>(s_file_lba);
            return 2;
        }
        return 0;
    };
    EXPECT_EQ(iso_cdda_track_count(h), 3);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 2), 1);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 3), 1);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 4), 0);
    EXPECT_EQ(iso_cdda_track_start_lba(h, 3), 700);
    EXPECT_EQ(iso_cdda_track_pregap_lba(h, 3), 700);
    EXPECT_EQ(iso_cdda_sector_count(h), 900);
    ASSERT_EQ(iso_read_cdda_sector(h, 500, buf, 2352), 1);
    EXPECT_EQ(buf[0], 0x77);
    ASSERT_EQ(iso_read_cdda_sector(h, 501, buf, 2352), 1);
    EXPECT_EQ(std::memcmp(buf, raw_sector(d, d.file_lba), 2352), 0) << "a redirect is read unpatched";
    EXPECT_EQ(iso_read_cdda_sector(h, 502, buf, 2352), 0);
    g_psx_mod_hooks = saved;
    iso_close(h);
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
