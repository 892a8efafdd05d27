// Drive control from the host: initialisation, the disc roster and swaps, the lid cycle, speed
// settings, warm routes, the post-load boost and the plugin resident reads.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>
#include <string>

#include "runtime/bus/video_timing.h"

using namespace cdrom_test;

namespace {

// Mounts disc A for each test and keeps a second image, disc B, ready for swaps. The two files
// differ in their first user byte, so a test can tell from data alone which disc answered.
class DriveControl : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        a_ = make_disc("a", 6, [](HalcyneV4::DiscDataTrack&) {}, {}, "DISC_A");
        // Byte 24 is the first user byte of a raw Mode 2 Form 1 sector: 12 sync, 4 header and 8
        // subheader bytes precede it. XOR with 0xFF makes it differ from disc A's byte whatever
        // that value is.
        b_ = make_disc("b", 6, [](HalcyneV4::DiscDataTrack& t) {
            // Disc B's file starts with a marker so reads tell the discs apart.
            t.raw[static_cast<size_t>(t.files[0].lba) * 2352 + 24] ^= 0xFF;
        }, {}, "DISC_B");
        mount(a_.cue);
    }
    // Seeks, reads one sector at double speed and pauses again, so the drive is idle for the
    // caller. The time limit is the seek plus one sector period (225792 cycles). Pause answers
    // twice, so its second interrupt is awaited and acknowledged here; left standing, it would be
    // taken for the answer to the next command.
    std::vector<u8> first_sector_of_file(const Disc& d) {
        setmode(0x80);
        setloc(d.file_lba);
        issue(0x06);
        request(0x80);
        EXPECT_LE(run_until_flag(3000000), far_seek(d.file_lba) + 225792);
        std::vector<u8> v = read_data(2048);
        ack();
        issue(0x09);
        run_until_flag(3000000);
        ack();
        request(0x00);
        return v;
    }
    Disc a_, b_;
};

TEST_F(DriveControl, InitialState) {
    CdromDebugState st{};
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.stat, 0x02);
    EXPECT_EQ(st.irq_enable, 0x1F);
    EXPECT_EQ(st.disc_present, 1);
    // -1 stands for "none", because LBA 0 is a valid sector number.
    EXPECT_EQ(st.last_sector_lba, -1);
    EXPECT_EQ(st.disc_speed_divisor, 1);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    EXPECT_GT(cdrom_mounted_sector_count(), 0);
    EXPECT_EQ(cdrom_mounted_track_count(), 1);
    EXPECT_EQ(g_fakes.resets, 0);
    const CdTraceRecord* ring = nullptr;
    // ASSERT, because ring starts as null and is indexed right after. The count also pins that
    // SetUp's mount leaves exactly one trace record.
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 1u);
    EXPECT_EQ(ring[0].kind, 'N');
    EXPECT_EQ(ring[0].value, 1);

    cdrom_init(nullptr);  // keeps the mounted disc
    EXPECT_EQ(cdrom_has_disc(), 1);
    // A path that cannot be opened does not fall back to the old disc: the status goes from 0x02
    // (motor on) to 0x10 (shell open) and the sector count drops to 0.
    cdrom_init("/nonexistent/disc.cue");
    EXPECT_EQ(cdrom_has_disc(), 0);
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.stat, 0x10);
    EXPECT_EQ(cdrom_mounted_sector_count(), 0);
}

// The opening posts INT5 with status 0x11 (error and shell open) and error code 0x08. While the
// lid is open, Getstat and ReadN also answer 0x11, and GetTD adds error code 0x80.
TEST_F(DriveControl, LidCycleReportsShellOpenOnceAfterClosing) {
    begin_tray_open_cycle();
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), (std::vector<u8>{0x11, 0x08}));
    ack();
    EXPECT_EQ(cdrom_has_disc(), 0);
    EXPECT_EQ(issue(0x01), std::vector<u8>{0x11}) << "open lid";
    EXPECT_EQ(issue(0x06), std::vector<u8>{0x11});
    EXPECT_EQ(issue(0x14), (std::vector<u8>{0x11, 0x80}));
    // This is k_lid_open_cycles, two seconds of the 33.8688 MHz CPU clock. The commands above have
    // already used part of that time, so the run ends past the closing.
    run(67737600);
    EXPECT_EQ(cdrom_has_disc(), 1);
    // 0x12 is motor on plus the latched shell-open bit. This Getstat consumes the latch, so the
    // order of the two calls matters: the second one sees plain 0x02.
    EXPECT_EQ(issue(0x01), std::vector<u8>{0x12}) << "bit 4 reported once after closing";
    EXPECT_EQ(issue(0x01), std::vector<u8>{0x02});
}

// The lid's INT5 must not overwrite an answer the guest has yet to read: flag 3 and its response
// byte 0x02 stay until the acknowledge, and the INT5 follows.
TEST_F(DriveControl, LidCycleWhileAnInterruptIsUnacknowledged) {
    // command() leaves the interrupt standing, which issue() would acknowledge.
    command(0x01);
    run_until_flag(k_first_response_limit);
    ASSERT_EQ(flag(), 3);
    debug_force_cd_reinsert();
    EXPECT_EQ(flag(), 3) << "the lid interrupt waits";
    EXPECT_EQ(response(), std::vector<u8>{0x02});
    ack();
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), (std::vector<u8>{0x11, 0x08}));
    ack();
    // Twice k_irq_present_delay (5000 cycles), long enough for a wrongly repeated INT5 to become
    // visible.
    run(10000);
    EXPECT_EQ(flag(), 0) << "delivered once";
}

TEST_F(DriveControl, DiscSwapThroughTheRoster) {
    const std::string pa = a_.cue.string(), pb = b_.cue.string();
    const char* paths[] = {pa.c_str(), pb.c_str()};
    // Roster positions count from 1, and the last argument names the position already mounted.
    // Positions 0 and 3 lie outside a two-entry roster, so their paths are null.
    cdrom_disc_roster_set(paths, 2, 1);
    EXPECT_EQ(cdrom_disc_roster_count(), 2);
    EXPECT_EQ(cdrom_disc_selected(), 1);
    EXPECT_STREQ(cdrom_disc_roster_path(2), pb.c_str());
    EXPECT_EQ(cdrom_disc_roster_path(3), nullptr);
    EXPECT_EQ(cdrom_disc_roster_path(0), nullptr);

    // Disc A's sector has to be captured before the swap, as the reference for disc B's.
    const std::vector<u8> on_a = first_sector_of_file(a_);
    const i64 gen = cdrom_get_stream_generation();
    command(0x01);  // INT3 left unacknowledged across the swap
    run_until_flag(k_first_response_limit);
    ASSERT_EQ(cdrom_disc_select(2), 1);
    EXPECT_EQ(cdrom_disc_selected(), 2);
    // The test requires growth, not a particular step, so a swap may raise the generation more
    // than once.
    EXPECT_GT(cdrom_get_stream_generation(), gen);
    EXPECT_EQ(cdrom_get_delivered_lba(), -1);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    ack();
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), (std::vector<u8>{0x11, 0x08}));
    ack();
    // The swap goes through the same lid cycle. A read issued before it ends would be answered
    // with an error status and bring no sector, so the closing is waited out first.
    run(67737600);
    EXPECT_EQ(issue(0x01), std::vector<u8>{0x12});
    const std::vector<u8> on_b = first_sector_of_file(b_);
    ASSERT_EQ(on_a.size(), 2048u);
    EXPECT_EQ(on_b[0], static_cast<u8>(on_a[0] ^ 0xFF));
    // Equality of the other 2047 bytes shows that the same file sector was read, and that byte 0
    // differs because of the marker.
    EXPECT_TRUE(std::equal(on_a.begin() + 1, on_a.end(), on_b.begin() + 1));

    EXPECT_EQ(cdrom_disc_select(3), 0);
    EXPECT_EQ(cdrom_disc_select(0), 0);
    EXPECT_EQ(cdrom_disc_selected(), 2) << "a refused select changes nothing";
}

// Unlike a position out of range, which leaves the selection alone, a valid position whose file
// won't open ends with nothing selected and disc A gone.
TEST_F(DriveControl, DiscSelectThatFailsToOpenLeavesNoDisc) {
    const std::string pa = a_.cue.string();
    const char* paths[] = {pa.c_str(), "/nonexistent/b.cue"};
    cdrom_disc_roster_set(paths, 2, 1);
    EXPECT_EQ(cdrom_disc_select(2), 0);
    EXPECT_EQ(cdrom_disc_selected(), 0);
    // Waits out the lid time to prove that closing does not bring the former disc back.
    run(67737600);
    EXPECT_EQ(cdrom_has_disc(), 0);
    // Clears whatever interrupt the swap left, so that the next answer belongs to Getstat.
    ack();
    EXPECT_EQ(issue(0x01), std::vector<u8>{0x10});
}

TEST_F(DriveControl, RosterKeepsEightShortPaths) {
    // With its terminator this path needs 1025 bytes, one more than k_roster_path_max allows.
    const std::string long_path(1024, 'x');
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("/discs/" + std::to_string(i) + ".cue");
    // Pointers are taken after names is complete, since growing the vector could move its strings.
    // The list has 12 entries: name 0, a null, the long path, then names 1 to 9. The null and the
    // long path take no position, so position 2 holds name 1, position 8 holds name 7, and names 8
    // and 9 are dropped.
    std::vector<const char*> paths = {names[0].c_str(), nullptr, long_path.c_str()};
    for (int i = 1; i < 10; ++i) paths.push_back(names[i].c_str());
    cdrom_disc_roster_set(paths.data(), static_cast<i32>(paths.size()), 9);
    EXPECT_EQ(cdrom_disc_roster_count(), 8);
    EXPECT_EQ(cdrom_disc_selected(), 0) << "9 is beyond the kept paths";
    EXPECT_STREQ(cdrom_disc_roster_path(1), names[0].c_str());
    EXPECT_STREQ(cdrom_disc_roster_path(2), names[1].c_str());
    EXPECT_STREQ(cdrom_disc_roster_path(8), names[7].c_str());
    // A null list empties the roster even though the count says 3, and the selection goes with it.
    cdrom_disc_roster_set(nullptr, 3, 1);
    EXPECT_EQ(cdrom_disc_roster_count(), 0);
    EXPECT_EQ(cdrom_disc_selected(), 0);
}

TEST_F(DriveControl, SpeedSettings) {
    // The rate is clamped to 1..4096, so zero and negative values become 1.
    cdrom_set_instant_rate(0);
    EXPECT_EQ(cdrom_get_instant_rate(), 1);
    cdrom_set_instant_rate(5000);
    EXPECT_EQ(cdrom_get_instant_rate(), 4096);
    cdrom_set_instant_rate(-3);
    EXPECT_EQ(cdrom_get_instant_rate(), 1);
    cdrom_set_instant_rate(32);
    // The game's divisor is stored apart from the one in force, which stays 1 until the game start
    // is notified.
    cdrom_set_game_speed(4);
    CdromDebugState st{};
    EXPECT_EQ(cdrom_debug_snapshot(&st)->disc_speed_divisor, 1) << "applied only when the game starts";
    cdrom_notify_game_started();
    EXPECT_EQ(cdrom_debug_snapshot(&st)->disc_speed_divisor, 4);
    // The first response and the spin-down follow the divisor.
    const u64 t0 = psx_cycle_count;
    // Stop has two answers, and both are timed: the first comes after k_first_response / 4 cycles,
    // the second after 30000 / 4 = 7500 more.
    issue(0x08);
    EXPECT_EQ(psx_cycle_count - t0, k_first_response / 4);
    EXPECT_EQ(run_until_flag(4000000), 30000u / 4);
    ack();
    cdrom_init(nullptr);
    EXPECT_EQ(cdrom_debug_snapshot(&st)->disc_speed_divisor, 1) << "the BIOS runs at drive speed";
}

TEST_F(DriveControl, AcceleratedStreamWaitsForTheGuestUpToOneSectorPeriod) {
    // Speed 0 with the highest rate makes the first sector due before issue() has acknowledged the
    // command's own answer.
    cdrom_set_speed(0);
    cdrom_set_instant_rate(4096);
    setmode(0x80);
    setloc(a_.file_lba);
    issue(0x06);
    CdromDebugState st0{}, st{};
    cdrom_debug_snapshot(&st0);
    const u64 acknowledged = psx_cycle_count;
    // The sector that came while the first response was unacknowledged is posted 500 cycles
    // after the acknowledge and shows when it is raised.
    ASSERT_EQ(run_until_flag(10000), 500u + k_present_delay);
    // Unacknowledged: the stream holds for one normal sector period (from the acknowledge that
    // left it waiting) before reading on.
    run(acknowledged + 225792 - 1000 - psx_cycle_count);
    // The clock now stands 1000 cycles short of the 225792-cycle limit, so the stream must still
    // be holding: the wait counters have grown, but no further sector is parked.
    cdrom_debug_snapshot(&st);
    EXPECT_GT(st.accel_waits, st0.accel_waits);
    // At least 224292 cycles of waiting: one period less the 1000 not yet run and the 500 before
    // the first sector was posted.
    EXPECT_GE(st.accel_wait_cycles - st0.accel_wait_cycles, 225792u - 1000u - 500u);
    EXPECT_EQ(st.int1_pended, st0.int1_pended);
    // From 1000 cycles before the limit to 2000 after it. The guest still has not acknowledged the
    // first sector, so the next one's INT1 is parked instead of posted.
    run(3000);
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.int1_pended, st0.int1_pended + 1) << "after the wait the next sector is read and parked";
}

// A Setloc to the arm LBA arms a route, one to its first entry activates it, later entries advance
// it, and any other target drops it.
TEST_F(DriveControl, WarmRouteArmsActivatesAdvancesAndDrops) {
    const i32 lbas[] = {200, 300};
    cdrom_register_warm_route(100, lbas, 2, 64);
    // A negative arm LBA, an empty list and a null list are each refused; the count of 1 below
    // confirms that no slot was used for them.
    cdrom_register_warm_route(-1, lbas, 2, 64);   // ignored
    cdrom_register_warm_route(100, lbas, 0, 64);  // ignored
    cdrom_register_warm_route(100, nullptr, 2, 64);
    char json[1024];
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"routes\":1,"), std::string::npos) << json;
    setloc(100);
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"armed\":1,"), std::string::npos) << json;
    setloc(200);
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"active\":1,\"routes\":1,\"active_route\":0,\"arm_lba\":100,\"route_entries\":2,"
                                     "\"next_entry\":1,\"rate\":64,\"matches\":1,\"mismatches\":0"),
              std::string::npos)
        << json;
    // next_entry 2 equals the number of entries, yet the route stays active. The match counter
    // does not move here: it counts the activation, not each entry, and still reads 1 at the end.
    setloc(300);
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"next_entry\":2"), std::string::npos) << json;
    // 400 is not on the route, so this Setloc counts as a mismatch and deactivates it; the route
    // itself stays registered.
    setloc(400);
    const i32 n = cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(json));
    EXPECT_NE(std::string(json).find("\"active\":0,\"routes\":1,\"active_route\":-1"), std::string::npos) << json;
    EXPECT_NE(std::string(json).find("\"matches\":1,\"mismatches\":1"), std::string::npos) << json;
    EXPECT_EQ(cdrom_warm_route_stats_json(nullptr, 0), 0);
}

TEST_F(DriveControl, WarmRoutePacesReadsAtItsOwnRate) {
    const i32 lbas[] = {static_cast<i32>(a_.file_lba)};
    // The arm LBA is the sector just before the file, so the two Setlocs below arm and activate
    // the route. At 32 sectors per frame of 564480 cycles a sector is due every 17640.
    cdrom_register_warm_route(static_cast<i32>(a_.file_lba) - 1, lbas, 1, 32);
    setloc(a_.file_lba - 1);
    setloc(a_.file_lba);
    setmode(0x80);
    s_frame_count += 1000;  // a new read burst
    const u64 bursts_before = cdrom_get_burst_total();
    CdromDebugState st{};
    const u64 pended = cdrom_debug_snapshot(&st)->int1_pended;
    issue(0x06);
    // The route waits for the guest, which acknowledges each answer when it shows.
    EXPECT_EQ(run_until_flag(1000000), 17640u + k_present_delay);
    ack();
    EXPECT_EQ(run_until_flag(1000000), 17640u + k_present_delay);
    // Unacknowledged, the route waits for the guest without limit.
    run(2000000);
    // 2000000 cycles are over 113 route periods and more than the 225792 after which an ordinary
    // accelerated stream reads on, yet nothing was parked.
    EXPECT_EQ(cdrom_debug_snapshot(&st)->int1_pended, pended);
    char json[1024];
    cdrom_warm_route_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"sectors\":2,"), std::string::npos) << json;
    CdReadBurst bursts[4];
    ASSERT_GE(cdrom_get_bursts(bursts, 4), 1);  // newest first
    EXPECT_EQ(bursts[0].sectors, 2u);
    EXPECT_EQ(bursts[0].rate, 32u);
    EXPECT_EQ(bursts[0].divisor, 0u);
    EXPECT_EQ(cdrom_get_burst_total(), bursts_before + 1);
}

TEST_F(DriveControl, PostLoadBoostCapsTheNextSector) {
    setmode(0x00);
    setloc(a_.file_lba);
    const u64 t0 = psx_cycle_count;
    issue(0x06);
    // At single speed the first sector is due a seek plus 451584 cycles after t0. The run stops
    // 400000 cycles before that, leaving a long wait for the boost to shorten.
    run(t0 + far_seek(a_.file_lba) + 451584 - 400000 - psx_cycle_count);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 400000u);
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
    // The boost also applies to a sector already being waited for: its remaining 400000 cycles are
    // cut to 4096 or less.
    EXPECT_LE(cdrom_cycles_to_irq(0xFF), 4096u);
    EXPECT_LE(run_until_flag(10000), 4096u + k_present_delay);
    // 20 calls more than the 180 remaining, to show that the counter stops at 0 instead of going
    // negative.
    for (int i = 0; i < 200; ++i) cdrom_savestate_boost_vblank();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
}

TEST_F(DriveControl, ResidentReadCompletesAndFeeds) {
    setmode(0x80);
    setloc(a_.file_lba);
    issue(0x06);
    // The read spans three sectors, so its last one is the start LBA + 2. The caller passes that
    // sector's user data, which begins at byte 24.
    const u8* last = raw_sector(a_, a_.file_lba + 2);
    int committed = 0;
    // The lambda captures nothing so that it converts to a plain function pointer; the counter
    // travels through the user argument.
    auto commit = [](void* user) {
        ++*static_cast<int*>(user);
        return 1;
    };
    // A single flipped bit must be enough to refuse the completion, and the commit callback must
    // not run then.
    std::vector<u8> wrong(last + 24, last + 24 + 2048);
    wrong[0] ^= 1;
    EXPECT_EQ(cdrom_resident_complete_read(static_cast<i32>(a_.file_lba), 3, wrong.data(), commit, &committed), 0);
    EXPECT_EQ(committed, 0);
    ASSERT_EQ(cdrom_resident_complete_read(static_cast<i32>(a_.file_lba), 3, last + 24, commit, &committed), 1);
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    EXPECT_EQ(cdrom_get_delivered_lba(), static_cast<i32>(a_.file_lba) + 2);
    EXPECT_EQ(status() & 0x40, 0x00) << "the last sector counts as consumed";

    // Feeding: a running stream at the fed LBA delivers at once.
    setloc(a_.file_lba + 3);
    // The completed read ended the stream, so feeding needs a new one.
    issue(0x06);
    const u8* next = raw_sector(a_, a_.file_lba + 3);
    // One sector ahead of the stream's position is refused, even with valid data; the matching LBA
    // is accepted next.
    EXPECT_EQ(cdrom_resident_feed_sector(static_cast<i32>(a_.file_lba) + 4, next + 24), 0);
    ASSERT_EQ(cdrom_resident_feed_sector(static_cast<i32>(a_.file_lba) + 3, next + 24), 1);
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(cdrom_get_delivered_lba(), static_cast<i32>(a_.file_lba) + 3);
}

}  // namespace
