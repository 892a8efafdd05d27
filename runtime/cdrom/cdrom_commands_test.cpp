// Controller registers, the command table with its first and second responses, the queued
// command and the order of pending work, and interrupt presentation.
#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>

using namespace cdrom_test;

namespace {

struct FirstCase {
    const char* name;
    std::vector<u8> setup_mode;  // Setmode before the command when non-empty
    u8 command;
    std::vector<u8> params;
    u8 irq;
    std::vector<u8> bytes;
};

void issue_raw(u8 c, const std::vector<u8>& params) {
    set_index(0);
    for (u8 p : params) cdrom_write(0x1F801802u, p);
    cdrom_write(0x1F801801u, c);
}

class Commands : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        disc_ = make_disc("data", 8);
        mount(disc_.cue);
    }
    Disc disc_;
};

TEST_F(Commands, FirstResponsesWithADisc) {
    const i32 sectors = cdrom_mounted_sector_count();
    ASSERT_GT(sectors, 0);
    const u32 lead = static_cast<u32>(sectors) + 150;
    const std::vector<FirstCase> cases = {
        {"GetStat", {}, 0x01, {}, 3, {0x02}},
        {"Setloc 00:02:00", {}, 0x02, {0x00, 0x02, 0x00}, 3, {0x02}},
        {"Setloc short", {}, 0x02, {0x00, 0x02}, 3, {0x02}},
        {"Setloc minute 9A", {}, 0x02, {0x9A, 0x00, 0x00}, 5, {0x03, 0x10}},
        {"Setloc second 60", {}, 0x02, {0x00, 0x60, 0x00}, 5, {0x03, 0x10}},
        {"Setloc sector 75", {}, 0x02, {0x00, 0x02, 0x75}, 5, {0x03, 0x10}},
        {"Setloc digit A", {}, 0x02, {0x00, 0x0A, 0x00}, 5, {0x03, 0x10}},
        {"Play data-only disc track 2", {}, 0x03, {0x02}, 5, {0x03, 0x10}},
        {"Play at a data track", {}, 0x03, {}, 3, {0x82}},
        {"MotorOn while running", {}, 0x07, {}, 5, {0x03, 0x20}},
        {"Stop", {}, 0x08, {}, 3, {0x02}},
        {"Pause", {}, 0x09, {}, 3, {0x02}},
        {"Init", {}, 0x0A, {}, 3, {0x02}},
        {"Mute", {}, 0x0B, {}, 3, {0x02}},
        {"Demute", {}, 0x0C, {}, 3, {0x02}},
        {"Setfilter", {}, 0x0D, {0x01, 0x02}, 3, {0x02}},
        {"Setmode", {}, 0x0E, {0xA0}, 3, {0x02}},
        {"Getparam", {0x88}, 0x0F, {}, 3, {0x02, 0x88, 0x00, 0x00, 0x00}},
        {"GetlocL before any sector", {}, 0x10, {}, 3, {0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0}},
        {"GetlocP idle", {}, 0x11, {}, 3, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"GetTN", {}, 0x13, {}, 3, {0x02, 0x01, 0x01}},
        {"GetTD lead-out", {}, 0x14, {}, 3, {0x02, bcd(lead / 4500), bcd((lead / 75) % 60)}},
        {"GetTD AA", {}, 0x14, {0xAA}, 3, {0x02, bcd(lead / 4500), bcd((lead / 75) % 60)}},
        {"GetTD track 1", {}, 0x14, {0x01}, 3, {0x02, 0x00, 0x02}},
        {"SeekL", {}, 0x15, {}, 3, {0x42}},
        {"SeekP", {}, 0x16, {}, 3, {0x42}},
        {"Test 20", {}, 0x19, {0x20}, 3, {0x94, 0x09, 0x19, 0xC0}},
        {"Test other", {}, 0x19, {0x04}, 3, {0x02}},
        {"GetID", {}, 0x1A, {}, 3, {0x02}},
        {"ReadTOC", {}, 0x1E, {}, 3, {0x02}},
        {"ReadN", {}, 0x06, {}, 3, {0x22}},
        {"ReadS", {}, 0x1B, {}, 3, {0x22}},
        {"unknown 00", {}, 0x00, {}, 5, {0x03}},
        {"unknown 04", {}, 0x04, {}, 5, {0x03}},
        {"unknown 12", {}, 0x12, {}, 5, {0x03}},
        {"unknown 1F", {}, 0x1F, {}, 5, {0x03}},
        {"unknown 80", {}, 0x80, {}, 5, {0x03}},
    };
    for (const FirstCase& c : cases) {
        SCOPED_TRACE(c.name);
        cdrom_init(disc_.cue.c_str());
        if (!c.setup_mode.empty()) setmode(c.setup_mode[0]);
        issue_raw(c.command, c.params);
        run_until_flag(k_first_response_limit);
        EXPECT_EQ(flag(), c.irq);
        EXPECT_EQ(response(), c.bytes);
        EXPECT_EQ(status() & 0x08, 0x08) << "parameters are consumed";
    }
}

TEST_F(Commands, FirstAndSecondResponsesWithoutADisc) {
    cdrom_init("");
    ASSERT_EQ(cdrom_has_disc(), 0);
    struct Case {
        u8 command;
        std::vector<u8> params;
        u8 irq;
        std::vector<u8> bytes;
    };
    const std::vector<Case> cases = {
        {0x01, {}, 3, {0x10}},         {0x03, {}, 5, {0x11}},       {0x06, {}, 5, {0x11}},
        {0x1B, {}, 5, {0x11}},         {0x15, {}, 5, {0x15}},       {0x16, {}, 5, {0x15}},
        {0x14, {}, 5, {0x11, 0x80}},   {0x13, {}, 3, {0x10, 0x01, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command));
        issue_raw(c.command, c.params);
        run_until_flag(k_first_response_limit);
        EXPECT_EQ(flag(), c.irq);
        EXPECT_EQ(response(), c.bytes);
        ack();
    }
    command(0x1A);
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(response(), std::vector<u8>{0x10});
    ack();
    // The motor is stopped without a disc. The second response shows its delay after the first.
    EXPECT_EQ(run_until_flag(100000), 33868u);
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), (std::vector<u8>{0x18, 0x80}));
}

TEST_F(Commands, SecondResponsesAndTheirDelays) {
    struct Case {
        const char* name;
        u8 command;
        std::vector<u8> params;
        u64 delay;  // from the first response showing to the second showing
        u8 irq;
        std::vector<u8> bytes;
    };
    const std::vector<Case> cases = {
        {"Init", 0x0A, {}, 150000, 2, {0x02}},
        {"GetID", 0x1A, {}, 33868, 2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}},
        {"Stop", 0x08, {}, 30000, 2, {0x00}},
        {"Pause idle", 0x09, {}, 5000, 2, {0x02}},
        {"SeekL near", 0x15, {}, 451584, 2, {0x22}},
        {"ReadTOC", 0x1E, {}, 30000000, 2, {0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cdrom_init(disc_.cue.c_str());
        setloc(0);
        issue_raw(c.command, c.params);
        run_until_flag(k_first_response_limit);
        ASSERT_EQ(flag(), 3);
        response();
        ack();
        const u64 posted = run_until_flag(c.delay + 10);
        EXPECT_EQ(posted, c.delay);
        EXPECT_EQ(flag(), c.irq);
        EXPECT_EQ(response(), c.bytes);
        ack();
    }
    // Stop with the motor already stopped takes the same motor delay; then MotorOn from a
    // stopped motor.
    cdrom_init(disc_.cue.c_str());
    issue(0x08);
    run_until_flag(20000000);
    ack();
    EXPECT_EQ(issue(0x08), std::vector<u8>{0x00});
    EXPECT_EQ(run_until_flag(60000), 30000u);
    EXPECT_EQ(response(), std::vector<u8>{0x00});
    ack();
    EXPECT_EQ(issue(0x07), std::vector<u8>{0x00});
    EXPECT_EQ(run_until_flag(60000), 30000u);
    EXPECT_EQ(response(), std::vector<u8>{0x02});
}

TEST_F(Commands, FirstResponseIsRaisedAfterTheResponseTime) {
    const u64 t0 = psx_cycle_count;
    command(0x01);
    // Until the answer arrives the flag register and the response FIFO show nothing and the
    // controller is busy.
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(status() & 0xA0, 0x80);
    EXPECT_TRUE(g_fakes.raises.empty());
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), k_first_response);
    EXPECT_EQ(cdrom_cycles_to_irq(0), 0xFFFFFFFFu);
    run(60000);
    ASSERT_EQ(g_fakes.raises.size(), 1u);
    EXPECT_EQ(g_fakes.raises[0].cycle, t0 + k_first_response);
    EXPECT_EQ(g_fakes.raises[0].value, 3);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "a raised interrupt waits for the guest";
    EXPECT_EQ(irq_flag_reg(), 0xE3);
    set_index(0);
    EXPECT_EQ(cdrom_read(0x1F801803u), 0x1Fu);

    // Masked by the enable register: posted but never raised.
    ack();
    reg_write(2, 1, 0x00);
    command(0x01);
    run(60000);
    EXPECT_EQ(g_fakes.raises.size(), 1u);
    const CdTraceRecord* ring = nullptr;
    const u64 n = cdrom_debug_get_trace(&ring);
    bool masked = false;
    for (u64 i = 0; i < n; ++i) masked |= ring[i].kind == 'f';
    EXPECT_TRUE(masked);
}

// A first response waits for the controller: its loop looks at the port every 12,000 cycles of
// its clock (started by cdrom_init), and while the spindle turns it serves the drive in the last
// 85,000 cycles of every 225,792 (a double-speed sector period; while reading, of each sector's
// period). The same state gives the same time: a repeated command's times spread without any
// randomness.
TEST_F(Commands, FirstResponseWaitsForTheControllersLoopAndService) {
    struct Case {
        const char* name;
        bool disc;  // without one the spindle stands still
        u8 command;
        std::vector<u8> params;
        u64 clock;  // the controller's clock at the command
        u64 expected;
    };
    // 175,792 = 225,792 - 50,000: 50,000 cycles of the service left, 4,208 to the loop's next look.
    const std::vector<Case> cases = {
        {"GetStat at a look", true, 0x01, {}, 0, 23900},
        {"GetStat between looks", true, 0x01, {}, 5000, 23900 + 7000},
        {"GetStat before the service", true, 0x01, {}, 140792, 23900 + 3208},
        {"GetStat as the service starts", true, 0x01, {}, 140793, 23900 + 3207 + 84999},
        {"GetStat during the service", true, 0x01, {}, 175792, 23900 + 4208 + 50000},
        {"Setloc during the service", true, 0x02, {0x00, 0x02, 0x00}, 175792, 33700 + 4208 + 50000},
        {"ReadN during the service", true, 0x06, {}, 175792, 34100 + 4208 + 50000},
        {"Mute during the service", true, 0x0B, {}, 175792, 26600 + 4208 + 50000},
        {"Init resets the controller", true, 0x0A, {}, 175792, 69400 + 4208},
        {"GetStat with the spindle still", false, 0x01, {}, 175792, 18400 + 4208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cdrom_init(c.disc ? disc_.cue.c_str() : "");
        run(c.clock);
        issue_raw(c.command, c.params);
        EXPECT_EQ(run_until_flag(k_first_response_limit), c.expected);
        ack();
    }
}

// While reading, the service follows the sectors: a command right after a sector's interrupt is
// answered without waiting for it, one shortly before the next sector waits for that sector.
TEST_F(Commands, FirstResponseDuringAReadFollowsItsSectors) {
    setmode(0x80);
    setloc(disc_.file_lba);
    issue(0x06);
    ASSERT_LT(run_until_flag(4000000), 4000000u);
    ASSERT_EQ(flag(), 1);
    ack();
    command(0x01);
    EXPECT_LT(run_until_flag(k_first_response_limit), 23900u + 12000u);
    ack();
    // Run on to 50,000 cycles before the next sector: the answer comes after it.
    ASSERT_LT(run_until_flag(300000), 300000u);
    ack();
    run(225792 - k_present_delay - 50000);
    const u64 t0 = psx_cycle_count;
    command(0x01);
    while (flag() != 3) {
        ASSERT_LT(psx_cycle_count - t0, k_first_response_limit);
        run(1);
        if (flag() == 1) ack();  // the sector's interrupt is parked behind the command's
    }
    EXPECT_GE(psx_cycle_count - t0, 23900u + 50000u);
    EXPECT_LT(psx_cycle_count - t0, 23900u + 50000u + 12000u);
}

// Until its interrupt is raised an answer shows nowhere: no flag, no response bytes, the
// controller busy. An acknowledge written before then finds nothing to clear, and the moment it
// shows is a deadline of the drive's even when the enable register masks its interrupt (a
// program may poll the flag instead).
TEST_F(Commands, AnAnswerOnItsWayIsNeitherSeenNorAcknowledged) {
    for (const u8 enable : {u8{0x1F}, u8{0x00}}) {
        SCOPED_TRACE(int(enable));
        cdrom_init(disc_.cue.c_str());
        reg_write(2, 1, enable);
        command(0x01);
        EXPECT_EQ(cdrom_cycles_to_irq(0xFF), k_first_response);
        EXPECT_FALSE(cdrom_step_idle());
        run(k_first_response - 1);
        EXPECT_EQ(flag(), 0);
        EXPECT_EQ(status() & 0xA0, 0x80);
        EXPECT_EQ(cdrom_read(0x1F801801u), 0u);
        ack();
        run(1);
        EXPECT_EQ(flag(), 3);
        EXPECT_EQ(status() & 0xA0, 0x20);
        EXPECT_EQ(response(), std::vector<u8>{0x02});
        ack();
        EXPECT_EQ(flag(), 0);
        EXPECT_EQ(g_fakes.raises.size(), enable ? 1u : 0u);
        g_fakes.raises.clear();
    }
}

TEST_F(Commands, StatusRegisterAndParameterFifo) {
    EXPECT_EQ(status(), 0x18) << "parameter FIFO empty and not full";
    set_index(0);
    for (int i = 0; i < 20; ++i) cdrom_write(0x1F801802u, static_cast<u8>(i));
    EXPECT_EQ(status() & 0x18, 0x00) << "16 held, extra bytes dropped";
    // Acknowledge bit 6 empties the parameter FIFO even with no flag set.
    ack(0x40);
    set_index(0);
    EXPECT_EQ(status() & 0x08, 0x08);
    EXPECT_EQ(flag(), 0);
    set_index(2);
    EXPECT_EQ(status() & 3, 2);
    EXPECT_EQ(cdrom_read(0x1F800000u), 0u);
}

TEST_F(Commands, QueuedCommandWaitsForAcknowledgeAndIsReplaced) {
    command(0x01);
    run_until_flag(k_first_response_limit);
    ASSERT_EQ(flag(), 3);
    command(0x0B);  // Mute, held
    EXPECT_EQ(status() & 0x80, 0x80);
    command(0x19, {0x20});  // replaces it
    EXPECT_EQ(response(), std::vector<u8>{0x02}) << "the held command has not run";
    ack();
    EXPECT_EQ(status() & 0x80, 0x80) << "busy until the held command's answer arrives";
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(status() & 0x80, 0x00);
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(response(), (std::vector<u8>{0x94, 0x09, 0x19, 0xC0}));
    CdromDebugState st{};
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.muted, 0) << "the replaced Mute never ran";
    const CdCommandRecord* hist = nullptr;
    const u64 n = cdrom_debug_get_command_history(&hist);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(hist[0].kind, 'C');
    EXPECT_EQ(hist[1].kind, 'Q');
    EXPECT_EQ(hist[2].kind, 'Q');
    EXPECT_EQ(hist[3].kind, 'C');
    EXPECT_EQ(hist[3].command, 0x19);
    EXPECT_EQ(hist[3].param_count, 1);
    EXPECT_EQ(hist[3].response[0], 0x94);
}

TEST_F(Commands, DueSecondResponseRunsBeforeTheQueuedCommand) {
    command(0x1A);  // GetID: INT3 now, INT2 later
    run_until_flag(k_first_response_limit);
    ASSERT_EQ(flag(), 3);
    run(second_posted(k_first_response, 33868) + 1000);
    EXPECT_EQ(flag(), 3) << "the second response waits for the acknowledge";
    command(0x01);  // queued
    ack();
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 2);
    EXPECT_EQ(response().size(), 8u);
    EXPECT_EQ(status() & 0x80, 0x80) << "GetStat still queued";
    ack();
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(response(), std::vector<u8>{0x02});
}

TEST_F(Commands, NewCommandCancelsTheScheduledSecondResponse) {
    issue(0x1A);
    issue(0x01);
    EXPECT_EQ(run_until_flag(100000), 100001u);
    const CdTraceRecord* ring = nullptr;
    const u64 n = cdrom_debug_get_trace(&ring);
    bool cancelled = false;
    for (u64 i = 0; i < n; ++i) cancelled |= ring[i].kind == 'X' && ring[i].value == 0x1A;
    EXPECT_TRUE(cancelled);
}

TEST_F(Commands, PauseDelayFollowsTheReadPosition) {
    struct Case {
        u8 mode;
        u64 delay;
    };
    // Pause at LBA 4,500: the sector's revolution beyond the start of the disc, after the first
    // response.
    for (const Case c : {Case{0x80, 42596 + 1035700}, Case{0x00, 2 * 42596 + 2058280}}) {
        SCOPED_TRACE(int(c.mode));
        cdrom_init(disc_.cue.c_str());
        setmode(c.mode);
        setloc(4500);
        issue(0x06);
        issue(0x09);
        EXPECT_EQ(run_until_flag(3000000), c.delay);
        EXPECT_EQ(flag(), 2);
        EXPECT_EQ(response(), std::vector<u8>{0x02});
    }
}

TEST_F(Commands, SetlocAndGetlocL) {
    setloc(0);
    EXPECT_EQ(cdrom_get_setloc_lba(), 0);
    const i64 gen = cdrom_get_stream_generation();
    setloc(disc_.file_lba);
    EXPECT_EQ(cdrom_get_stream_generation(), gen + 1);
    setmode(0x80);
    issue(0x06);
    command(0x10);
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(flag(), 5) << "header stale until the first sector";
    EXPECT_EQ(response(), (std::vector<u8>{0x43, 0x80}));
    ack();
    ASSERT_LE(run_until_flag(3000000), far_seek(disc_.file_lba) + 225792);
    ack();
    const u32 m = disc_.file_lba + 150;
    const u8* raw = raw_sector(disc_, disc_.file_lba);
    EXPECT_EQ(issue(0x10),
              (std::vector<u8>{bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75), 0x02, raw[16], raw[17], raw[18], raw[19]}));
}

TEST_F(Commands, ASeekPastTheLeadOutFailsUntilASeekFindsATrack) {
    // The disc's sectors and a lead-out of 90 seconds are under the head; past them the seek
    // fails with the seek error, and both position reads answer the error until a later seek
    // lands on the disc.
    const i32 end = static_cast<i32>(iso_cdda_sector_count(cdrom_internal::iso_handle));
    struct Case {
        const char* name;
        i32 lba;
        bool found;
    };
    const Case cases[] = {
        {"the lead-out's last sector", end + 6749, true},
        {"just past the lead-out", end + 6750, false},
        {"[74:30:00]", 74 * 4500 + 30 * 75 - 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cdrom_init(disc_.cue.c_str());
        setloc(static_cast<u32>(c.lba));
        EXPECT_EQ(issue(0x15), std::vector<u8>{0x42});
        run_until_flag(30000000);
        if (c.found) {
            EXPECT_EQ(flag(), 2);
            EXPECT_EQ(response(), std::vector<u8>{0x22});
            ack();
            continue;
        }
        EXPECT_EQ(flag(), 5);
        EXPECT_EQ(response(), (std::vector<u8>{0x04, 0x04}));
        ack();
        command(0x10);
        run_until_flag(k_first_response_limit);
        EXPECT_EQ(flag(), 5) << "GetlocL";
        EXPECT_EQ(response(), (std::vector<u8>{0x05, 0x80}));
        ack();
        command(0x11);
        run_until_flag(k_first_response_limit);
        EXPECT_EQ(flag(), 5) << "GetlocP";
        EXPECT_EQ(response(), (std::vector<u8>{0x05, 0x80}));
        ack();
        // A seek to the disc spins it up again and ends as seeks do.
        setloc(0);
        EXPECT_EQ(issue(0x15), std::vector<u8>{0x42});
        run_until_flag(30000000);
        EXPECT_EQ(flag(), 2);
        EXPECT_EQ(response(), std::vector<u8>{0x22});
        ack();
    }
}

TEST_F(Commands, VolumeRegistersApplyOnBitFive) {
    reg_write(2, 2, 0x40);  // L->L
    reg_write(3, 2, 0x11);  // L->R
    reg_write(2, 3, 0x22);  // R->L
    reg_write(1, 3, 0x33);  // R->R
    reg_write(1, 1, 0x77);  // ignored
    // Applied volumes are observable through CD-DA output; here the register path must not
    // disturb the command side.
    reg_write(3, 3, 0x20);
    command(0x01);
    run_until_flag(k_first_response_limit);
    EXPECT_EQ(response(), std::vector<u8>{0x02});
}

// Positions near the end of a 100-minute CD, the longest disc the readers accept: the table of
// contents reports them without wrapping (the lead-in offset is added in 64 bits).
TEST_F(Commands, TableOfContentsAtTheEndOfACd) {
    const fs::path bin = disc_.tracks.at(0).bin;
    const u32 n = static_cast<u32>(fs::file_size(bin) / 2352);
    const u32 pregap = 99 * 4500 + 50 * 75;
    const fs::path cue = bin.parent_path() / "long.cue";
    std::ofstream(cue) << "FILE \"" << bin.filename().string() << "\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                       << " TRACK 02 AUDIO\n  PREGAP 99:50:00\n  INDEX 01 00:00:" << (n - 1 < 10 ? "0" : "") << n - 1 << "\n";
    mount(cue);
    const u32 lead = n + pregap + 150;
    const u32 start2 = n - 1 + pregap + 150;
    EXPECT_EQ(issue(0x14, {0x00}), (std::vector<u8>{0x02, bcd(lead / 4500), bcd((lead / 75) % 60)}));
    EXPECT_EQ(issue(0x14, {0x02}), (std::vector<u8>{0x02, bcd(start2 / 4500), bcd((start2 / 75) % 60)}));
    EXPECT_EQ(lead / 4500, 99u);
}

}  // namespace

namespace {

// Steps the drive in uneven steps; wherever it says its step would change nothing, that step is
// made on a copy of its state and must leave the state as it was. Returns the idle steps seen.
u32 check_idle_steps(u64 cycles, u32* busy_steps) {
    u32 idle = 0, seed = 12345;
    std::vector<u8> a(cdrom_snapshot_bytes()), b(cdrom_snapshot_bytes());
    while (cycles) {
        seed = seed * 1103515245u + 12345u;
        u32 d = cdrom_cycles_to_irq(0xFF);
        if (d == 0) d = 1;
        const u64 step = std::min<u64>({static_cast<u64>(d), 1 + (seed >> 16) % 9000, cycles});
        psx_cycle_count += step;
        const bool quiet = cdrom_step_idle();
        cdrom_snapshot_write(a.data());
        cdrom_advance(static_cast<u32>(step));
        cdrom_snapshot_write(b.data());
        if (quiet) {
            ++idle;
            EXPECT_EQ(a, b) << "an idle step changed the drive at cycle " << psx_cycle_count;
        } else {
            ++*busy_steps;
        }
        cycles -= step;
    }
    return idle;
}

}  // namespace

TEST_F(Commands, IdleDriveStepChangesNothing) {
    struct Case {
        const char* name;
        void (*start)();
        int rounds;  // of 200,000 cycles
    };
    const Case cases[] = {
        {"GetStat answered", [] { command(0x01); }, 40},
        {"Init", [] { command(0x0A); }, 40},
        {"ReadN then Pause", [] {
             command(0x02, {0x00, 0x02, 0x00});
             run_until_flag(100000);
             ack();
             command(0x06);
         }, 40},
        {"lid cycle", [] { begin_tray_open_cycle(); }, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        u32 busy = 0, idle = 0;
        // The guest acknowledges whatever the drive answers, and pauses a running read.
        for (int round = 0; round < c.rounds; ++round) {
            idle += check_idle_steps(200000, &busy);
            if (flag()) {
                (void)response();
                ack();
            }
            if (round == 20) command(0x09);
        }
        EXPECT_GT(busy, 0u);
        EXPECT_GT(idle, 0u);
    }
}
