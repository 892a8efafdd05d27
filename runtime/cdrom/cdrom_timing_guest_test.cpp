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

// Response times of the drive controller (the CD-ROM chapter's response timings table: the
// averages), in cycles of the 33.8688 MHz system clock. A second response counts from the first.
constexpr u32 k_first_motor_on = 0xC4E1;   // GetStat (normal)
constexpr u32 k_first_stopped = 0x5CF4;    // GetStat (when stopped)
constexpr u32 k_first_init = 0x13CCE;      // Init
constexpr u32 k_getid = 0x4A00;            // GetID, second response
constexpr u32 k_pause_1x = 0x21181C;       // Pause (single speed), about five sectors
constexpr u32 k_pause_2x = 0x10BD93;       // Pause (double speed)
constexpr u32 k_pause_paused = 0x1DF2;     // Pause (when paused)
constexpr u32 k_stop_2x = 0x18A6076;       // Stop (double speed)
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

struct Case {
    const char* what;
    int step;
    int column;
    u32 flag;      // the flag the interrupt carried
    u32 expected;  // cycles from the command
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

    // The read at 24 stops at 28 (four sectors), where the seek to 1,016 starts.
    constexpr u32 k_far_seek_to_1016 = k_seek_far_base + (1016 - 28) * k_seek_per_sector;
    const Case cases[] = {
        {"GetStat", S_GETSTAT, C_FIRST, 3, k_first_motor_on},
        {"Setmode", S_SETMODE_1X, C_FIRST, 3, k_first_motor_on},
        {"Setloc", S_SETLOC_16, C_FIRST, 3, k_first_motor_on},
        {"SeekL first", S_SEEKL_FAR, C_FIRST, 3, k_first_motor_on},
        {"SeekL from nowhere to 16", S_SEEKL_FAR, C_SECOND, 2,
         k_first_motor_on + k_seek_far_base + 16 * k_seek_per_sector},
        {"SeekL 16 to 24, single speed", S_SEEKL_NEAR, C_SECOND, 2, k_first_motor_on + k_sector_1x},
        {"ReadN first", S_READN_1X, C_FIRST, 3, k_first_motor_on},
        // At the head: the position is found in a sector period, then read in the next.
        {"ReadN 1x, sector 1", S_READN_1X, C_SECTOR1, 1, 2 * k_sector_1x + k_present},
        {"ReadN 1x, sector 2", S_READN_1X, C_SECTOR2, 1, 3 * k_sector_1x + k_present},
        {"ReadN 1x, sector 4", S_READN_1X, C_SECTOR4, 1, 5 * k_sector_1x + k_present},
        {"Pause 1x first", S_PAUSE_1X, C_FIRST, 3, k_first_motor_on},
        {"Pause 1x", S_PAUSE_1X, C_SECOND, 2, k_first_motor_on + k_pause_1x + pause_growth(28, true)},
        {"Setloc far", S_SETLOC_1016, C_FIRST, 3, k_first_motor_on},
        {"ReadN 2x after a far Setloc, sector 1", S_READN_2X, C_SECTOR1, 1,
         k_far_seek_to_1016 + k_sector_2x + k_present},
        {"ReadN 2x, sector 2", S_READN_2X, C_SECTOR2, 1, k_far_seek_to_1016 + 2 * k_sector_2x + k_present},
        {"ReadN 2x, sector 4", S_READN_2X, C_SECTOR4, 1, k_far_seek_to_1016 + 4 * k_sector_2x + k_present},
        {"Pause 2x", S_PAUSE_2X, C_SECOND, 2, k_first_motor_on + k_pause_2x + pause_growth(1020, false)},
        {"Pause when paused", S_PAUSE_PAUSED, C_SECOND, 2, k_first_motor_on + k_pause_paused},
        {"GetID first", S_GETID, C_FIRST, 3, k_first_motor_on},
        {"GetID", S_GETID, C_SECOND, 2, k_first_motor_on + k_getid},
        {"Init first", S_INIT, C_FIRST, 3, k_first_init},
        {"Stop first", S_STOP, C_FIRST, 3, k_first_motor_on},
        {"Stop 2x", S_STOP, C_SECOND, 2, k_first_motor_on + k_stop_2x},
        {"GetStat when stopped", S_GETSTAT_STOPPED, C_FIRST, 3, k_first_stopped},
    };
    for (const Case& c : cases) {
        const u32 flag = cell(c.step, c.column == C_FIRST ? C_FIRST_FLAG : C_SECOND_FLAG);
        if (c.column == C_FIRST || c.column == C_SECOND) {
            EXPECT_EQ(flag, c.flag) << c.what;
        }
        // The program polls: a measurement lies a loop's few dozen cycles after the event.
        const u32 tolerance = std::max<u32>(300, c.expected / 100);
        // The answer shows in the interrupt flag register (1F801803h, index 1, bits 0-2) and the
        // response FIFO (status bit 5, response FIFO not empty) when its interrupt is raised, not
        // before (the CD-ROM chapter's controller I/O ports and response timings: a program
        // polling the flag sees the same delays as one taking the interrupt).
        const struct {
            const char* where;
            int block;
        } seen[] = {{"interrupt", B_IRQ}, {"flag register", B_FLAG}, {"response FIFO", B_RESPONSE}};
        for (const auto& w : seen) {
            const u32 got = cell(c.step, w.block + c.column);
            EXPECT_GE(got + tolerance, c.expected) << c.what << ", " << w.where;
            EXPECT_LE(got, c.expected + tolerance) << c.what << ", " << w.where;
        }
        // The status register's bit 7 (1F801800h, command/parameter transmission busy) holds
        // from the command byte until the first response arrives.
        if (c.column == C_FIRST) {
            EXPECT_EQ(cell(c.step, C_BUSY_AT_WRITE), 1u) << c.what;
            const u32 clear = cell(c.step, C_BUSY_CLEAR);
            EXPECT_GE(clear + tolerance, c.expected) << c.what << ", busy";
            EXPECT_LE(clear, c.expected + tolerance) << c.what << ", busy";
        }
    }
    for (int step = 0; step < S_COUNT; ++step) EXPECT_EQ(cell(step, C_BUSY_AT_WRITE), 1u) << "step " << step;
    // Sectors come a sector period apart at either speed.
    for (int s = C_SECTOR1; s < C_SECTOR4; ++s) {
        EXPECT_NEAR(static_cast<double>(cell(S_READN_1X, s + 1) - cell(S_READN_1X, s)), k_sector_1x, 200.0) << s;
        EXPECT_NEAR(static_cast<double>(cell(S_READN_2X, s + 1) - cell(S_READN_2X, s)), k_sector_2x, 200.0) << s;
    }
    // Init's second response has no documented figure: after its first, never before.
    EXPECT_EQ(cell(S_INIT, C_SECOND_FLAG), 2u);
    EXPECT_GT(cell(S_INIT, C_SECOND), cell(S_INIT, C_FIRST));
}

}  // namespace
