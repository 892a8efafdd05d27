// The CD-ROM timing guest program: the cycles from a command to each of its interrupts, and to
// when a program polling the drive's registers sees each answer, as the program measured them on
// root counter 2, against the drive's response times.
#include <algorithm>

#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "tools/discimage/disc_image.h"

using namespace device_guest;

namespace {

// Steps and result layout of runtime/cdrom/guest/cd_timing.c.
enum {
    S_GETSTAT, S_SETMODE_1X, S_SETLOC_16, S_SEEKL_FAR, S_SETLOC_24, S_SEEKL_NEAR, S_READN_1X, S_PAUSE_1X,
    S_SETMODE_2X, S_SETLOC_1016, S_READN_2X, S_PAUSE_2X, S_PAUSE_PAUSED, S_GETID, S_INIT, S_STOP,
    S_GETSTAT_STOPPED, S_COUNT,
};
enum { R_STEPS, R_FAILED_STEP, R_ROWS = 4 };
enum { C_FIRST_FLAG, C_FIRST, C_SECOND_FLAG, C_SECOND, C_SECTOR1, C_SECTOR2, C_SECTOR3, C_SECTOR4 };
enum { B_IRQ = 0, B_FLAG = 8, B_RESPONSE = 16, ROW = 24 };
constexpr int C_BUSY_AT_WRITE = static_cast<int>(B_FLAG) + C_FIRST_FLAG;
constexpr int C_BUSY_CLEAR = static_cast<int>(B_FLAG) + C_SECOND_FLAG;

// Response times of the drive controller, in cycles of the 33.8688 MHz system clock. A first
// response comes after the controller's handling of the command (the least times the console
// shows: GetStat 24,000 with the motor on, 18,500 stopped; Setloc 33,800; ReadN 34,000; Pause
// 28,500; Init 69,000), then later by as much as the controller's loop and its service of the
// drive hold it (the CD-ROM chapter's response timings: a time ranges widely about its average).
// A second response counts from the first.
constexpr u32 k_first_spinning = 23900;
constexpr u32 k_first_stopped = 18400;
constexpr u32 k_first_wait_max = 12000 + 85000;  // the loop, the service
constexpr u32 k_first_init = 69400;
constexpr u32 k_getid = 33868;           // GetID, second response
constexpr u32 k_pause_1x = 2058280;      // Pause while reading, single speed: the console's
constexpr u32 k_pause_2x = 1035700;      // about four and a half sectors at either speed
constexpr u32 k_pause_paused = 5000;     // Pause with no position to wait for
constexpr u32 k_stop = 30000;            // Stop: the motor delay, at either speed
// 75 sectors a second at single speed, 150 at double (the CD-ROM chapter's Setmode speed bit).
constexpr u32 k_sector_1x = 33868800 / 75;
constexpr u32 k_sector_2x = 33868800 / 150;
// Seeks: the documentation gives no figure. The drive's own model: a seek of up to 16 sectors
// takes one sector period; a longer one 1,806,336 cycles plus 50 per sector of distance.
constexpr u32 k_seek_far_base = 1806336;
constexpr u32 k_seek_per_sector = 50;
// Every interrupt but a first response shows this long after the drive produced it.
constexpr u32 k_present = 5000;
// The pause's growth with the distance from the start of the disc (constant angular time per
// revolution grows outwards), per sector at double speed; twice that at single speed.
constexpr u32 pause_growth(u32 lba, bool single) { return lba * 42596 / 4500 * (single ? 2 : 1); }

// A first response: the least time it takes and how much longer it may be held.
struct First {
    const char* what;
    int step;
    u32 least;
    u32 held;
};

// A later answer: cycles from the command (sectors) or from the first response (second responses).
struct Case {
    const char* what;
    int step;
    int column;
    u32 flag;  // the flag the interrupt carried
    u32 expected;
};

class CdromTimingGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        HalcyneV4::DiscImageSpec spec;
        spec.files.push_back({"SYSTEM.CNF", text_bytes(HalcyneV4::disc_system_cnf_text())});
        // Enough sectors for a seek of a thousand and a read there.
        spec.files.push_back({"DATA.BIN", std::vector<u8>(1100 * 2048, 0x5A)});
        data_ = HalcyneV4::disc_build_data_track(spec);
        image_ = HalcyneV4::disc_write_image(spec, data_, disc_test::scratch_dir("disc") / "timing.cue");
        cdrom_init(image_.cue.c_str());
        ASSERT_EQ(cdrom_has_disc(), 1);
    }
    static std::vector<u8> text_bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
    u32 cell(int step, int column) const { return result(R_ROWS + ROW * step + column); }

    HalcyneV4::DiscDataTrack data_;
    HalcyneV4::DiscImageResult image_;
};

TEST_F(CdromTimingGuest, ResponsesArriveAfterTheDrivesResponseTimes) {
    const u32 status = run_program(HALCYNE_GUEST_CD_TIMING_EXE, 60000000);
    ASSERT_EQ(status, 0u) << "failed at step " << result(R_FAILED_STEP);
    ASSERT_EQ(result(R_STEPS), static_cast<u32>(S_COUNT));

    // Where an answer shows: the interrupt, the interrupt flag register (1F801803h, index 1,
    // bits 0-2) and the response FIFO (status bit 5), all at once (the CD-ROM chapter's
    // controller I/O ports and response timings: a program polling the flag sees the same
    // delays as one taking the interrupt).
    const struct {
        const char* where;
        int block;
    } seen[] = {{"interrupt", B_IRQ}, {"flag register", B_FLAG}, {"response FIFO", B_RESPONSE}};
    // The program polls: a measurement lies a loop's few dozen cycles after the event.
    auto tolerance = [](u32 expected) { return std::max<u32>(300, expected / 100); };

    const u32 spinning_held = k_first_wait_max;
    const First firsts[] = {
        {"GetStat", S_GETSTAT, k_first_spinning, spinning_held},
        {"Setmode", S_SETMODE_1X, k_first_spinning + 1800, spinning_held},
        {"Setloc", S_SETLOC_16, k_first_spinning + 9800, spinning_held},
        {"SeekL", S_SEEKL_FAR, k_first_spinning, spinning_held},
        {"ReadN", S_READN_1X, k_first_spinning + 10200, spinning_held},
        {"Pause", S_PAUSE_1X, k_first_spinning + 4600, spinning_held},
        {"Setloc far", S_SETLOC_1016, k_first_spinning + 9800, spinning_held},
        {"GetID", S_GETID, k_first_spinning, spinning_held},
        {"Init", S_INIT, k_first_init, 12000},
        {"Stop", S_STOP, k_first_spinning, spinning_held},
        {"GetStat when stopped", S_GETSTAT_STOPPED, k_first_stopped, 12000},
    };
    for (const First& f : firsts) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(cell(f.step, C_FIRST_FLAG), 3u);
        // The status register's bit 7 (1F801800h, command/parameter transmission busy) holds
        // from the command byte until the first response arrives.
        EXPECT_EQ(cell(f.step, C_BUSY_AT_WRITE), 1u);
        const u32 first = cell(f.step, static_cast<int>(B_IRQ) + C_FIRST);
        EXPECT_GE(first + tolerance(f.least), f.least);
        EXPECT_LE(first, f.least + f.held + tolerance(f.least + f.held));
        for (const auto& w : seen) EXPECT_NEAR(cell(f.step, w.block + C_FIRST), first, 300.0) << w.where;
        EXPECT_NEAR(cell(f.step, C_BUSY_CLEAR), first, 300.0) << "busy";
    }

    // The read at 24 stops at 28 (four sectors), where the seek to 1,016 starts.
    constexpr u32 k_far_seek_to_1016 = k_seek_far_base + (1016 - 28) * k_seek_per_sector;
    const Case sectors[] = {
        // At the head: the position is found in a sector period, then read in the next.
        {"ReadN 1x, sector 1", S_READN_1X, C_SECTOR1, 1, 2 * k_sector_1x + k_present},
        {"ReadN 1x, sector 2", S_READN_1X, C_SECTOR2, 1, 3 * k_sector_1x + k_present},
        {"ReadN 1x, sector 4", S_READN_1X, C_SECTOR4, 1, 5 * k_sector_1x + k_present},
        {"ReadN 2x after a far Setloc, sector 1", S_READN_2X, C_SECTOR1, 1,
         k_far_seek_to_1016 + k_sector_2x + k_present},
        {"ReadN 2x, sector 2", S_READN_2X, C_SECTOR2, 1, k_far_seek_to_1016 + 2 * k_sector_2x + k_present},
        {"ReadN 2x, sector 4", S_READN_2X, C_SECTOR4, 1, k_far_seek_to_1016 + 4 * k_sector_2x + k_present},
    };
    const Case seconds[] = {
        {"SeekL from nowhere to 16", S_SEEKL_FAR, C_SECOND, 2, k_seek_far_base + 16 * k_seek_per_sector},
        {"SeekL 16 to 24, single speed", S_SEEKL_NEAR, C_SECOND, 2, k_sector_1x},
        {"Pause 1x", S_PAUSE_1X, C_SECOND, 2, k_pause_1x + pause_growth(28, true)},
        {"Pause 2x", S_PAUSE_2X, C_SECOND, 2, k_pause_2x + pause_growth(1020, false)},
        {"Pause when paused", S_PAUSE_PAUSED, C_SECOND, 2, k_pause_paused},
        {"GetID", S_GETID, C_SECOND, 2, k_getid},
        // Init: the console completes it 138,000 to 600,000 cycles on; the drive takes 150,000.
        {"Init", S_INIT, C_SECOND, 2, 150000},
        {"Stop 2x", S_STOP, C_SECOND, 2, k_stop},
    };
    for (const Case& c : sectors) {
        SCOPED_TRACE(c.what);
        for (const auto& w : seen) {
            const u32 got = cell(c.step, w.block + c.column);
            EXPECT_NEAR(got, c.expected, tolerance(c.expected)) << w.where;
        }
    }
    for (const Case& c : seconds) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cell(c.step, C_SECOND_FLAG), c.flag);
        for (const auto& w : seen) {
            const u32 got = cell(c.step, w.block + c.column) - cell(c.step, w.block + C_FIRST);
            EXPECT_NEAR(got, c.expected, tolerance(c.expected)) << w.where;
        }
    }
    for (int step = 0; step < S_COUNT; ++step) EXPECT_EQ(cell(step, C_BUSY_AT_WRITE), 1u) << "step " << step;
    // Sectors come a sector period apart at either speed.
    for (int s = C_SECTOR1; s < C_SECTOR4; ++s) {
        EXPECT_NEAR(static_cast<double>(cell(S_READN_1X, s + 1) - cell(S_READN_1X, s)), k_sector_1x, 200.0) << s;
        EXPECT_NEAR(static_cast<double>(cell(S_READN_2X, s + 1) - cell(S_READN_2X, s)), k_sector_2x, 200.0) << s;
    }
}

}  // namespace

namespace {

// Rows and result layout of runtime/cdrom/guest/cd_response_spread.c.
enum {
    P_GETSTAT, P_MUTE, P_DEMUTE, P_SETLOC, P_SETMODE, P_INIT_FIRST, P_INIT_DONE, P_READN_1X, P_PAUSE_1X,
    P_PAUSE_DONE_1X, P_READN_2X, P_PAUSE_2X, P_PAUSE_DONE_2X, P_COUNT,
};
enum { PR_STATUS, PR_FAILED_ROW, PR_ROWS = 4 };
enum { PC_MIN, PC_MAX, PC_SUM, PC_COUNT };

struct SpreadRow {
    u32 min, max, count;
    u64 sum;
    u32 average() const { return count ? static_cast<u32>(sum / count) : 0; }
};

class CdromSpreadGuest : public CdromTimingGuest {
protected:
    std::vector<SpreadRow> run_spread() {
        const u32 status = run_program(HALCYNE_GUEST_CD_RESPONSE_SPREAD_EXE, 80000000);
        EXPECT_EQ(status, 0u) << "failed in row " << result(PR_FAILED_ROW);
        std::vector<SpreadRow> rows;
        for (int r = 0; r < P_COUNT; ++r) {
            const u32 base = PR_ROWS + 4 * r;
            rows.push_back(
                {result(base + PC_MIN), result(base + PC_MAX), result(base + PC_COUNT), result(base + PC_SUM)});
        }
        return rows;
    }
};

// A program that repeats a command finds the drive's answer times spread, as on the console: the
// controller's loop and its service of the drive come between a command and its answer (the
// CD-ROM chapter's response timings give each time's average and its range). The console's times, repeating each command a hundred times after the others as
// soon as the previous answer came, in cycles of the 33.8688 MHz clock: GetStat from about 24,000
// to 137,000 (46,000 on average), Mute 26,700 to 150,000 (49,500), Demute 27,100 to 177,000
// (49,200), Setloc 33,800 to 182,000 (58,000), Setmode 25,800 to 137,000 (48,200); Init's first
// response 69,000 to 94,000 (75,000) and its completion 138,000 to 600,000 after it; a ReadN
// 34,000 to 131,000; a Pause right after a sector 28,500 to 44,000, completed about 2.06 M cycles
// later at single speed and 1.04 M at double (about four and a half sectors). Every time here
// lies in the console's range and each average within a fifth of the console's.
TEST_F(CdromSpreadGuest, RepeatedCommandsSpreadAsOnTheConsole) {
    const std::vector<SpreadRow> rows = run_spread();
    ASSERT_EQ(rows.size(), static_cast<size_t>(P_COUNT));
    struct Case {
        const char* what;
        int row;
        u32 lo, hi;    // the console's range
        u32 average;   // the console's average (0: none checked)
        u32 spread;    // the least max - min expected
    };
    const Case cases[] = {
        {"GetStat", P_GETSTAT, 23500, 137500, 46000, 50000},
        {"Mute", P_MUTE, 26500, 151000, 49500, 50000},
        {"Demute", P_DEMUTE, 26900, 177500, 49200, 50000},
        {"Setloc", P_SETLOC, 33600, 182500, 58000, 50000},
        {"Setmode", P_SETMODE, 25600, 138000, 48200, 50000},
        {"Init", P_INIT_FIRST, 69000, 94000, 75000, 0},
        {"Init completed", P_INIT_DONE, 138000, 600000, 0, 0},
        {"ReadN, single speed", P_READN_1X, 34000, 131500, 0, 0},
        {"ReadN, double speed", P_READN_2X, 34000, 131500, 0, 0},
        {"Pause after a sector, single speed", P_PAUSE_1X, 28500, 44000, 0, 0},
        {"Pause after a sector, double speed", P_PAUSE_2X, 28500, 44000, 0, 0},
        {"Pause completed, single speed", P_PAUSE_DONE_1X, 2050000, 2075000, 0, 0},
        {"Pause completed, double speed", P_PAUSE_DONE_2X, 1028000, 1047000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpreadRow& r = rows[c.row];
        ASSERT_GT(r.count, 0u);
        EXPECT_GE(r.min, c.lo);
        EXPECT_LE(r.max, c.hi);
        if (c.average) {
            EXPECT_GE(r.average(), c.average - c.average / 5);
            EXPECT_LE(r.average(), c.average + c.average / 5);
        }
        if (c.spread) {
            EXPECT_GE(r.max - r.min, c.spread);
        }
    }
}

}  // namespace
