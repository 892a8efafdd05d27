// The game's CD-ROM driver on the emulated drive with a disc made by the disc tool: the start-up,
// Setloc, ReadN, the data-ready wait and the waiting DMA routine read sectors 16-19 into RAM, and
// Pause completes. The waits service the controller themselves (the interrupt-service flag
// answers 1); the print routines, the vertical-blank count and the interrupt manager are stood in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/timers.h"

namespace game_cd_driver_drive_test {

namespace {

// The waits and commands are entered by guest address. Sector i of a read goes to k_dest + 2048 *
// i, so even the longest read here, eight sectors, ends at 0x80114000.
constexpr u32 k_sync = 0x8002877Cu, k_ready_wait = 0x800289FCu, k_issue = 0x80028CC4u;
constexpr u32 k_startup = 0x8002931Cu, k_dma_read = 0x8002C5D8u;
constexpr u32 k_params = 0x80100300u, k_result = 0x80100400u, k_dest = 0x80110000u;

class CdDriverDrive : public game_test::GameTest {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp, so the
    // flag already holds when GameTest::SetUp runs.
    CdDriverDrive() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        psx_cycles_set_device_timing(nullptr);
        use_text();
        for (const u32 r : {0x80017398u, 0x80023AE0u, 0x8001E2E8u, 0x8001E318u}) stand_in(r, [](CPUState&) {});
        stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000; });
        stand_in(0x8001E40Cu, [](CPUState& c) { c.gpr[2] = 1; });
    }
    void TearDown() override {
        cdrom_init(nullptr);
        GameTest::TearDown();
    }
    // One routine call with its arguments, without the kit's step limit: the drive takes its time.
    u32 call(bool generated, u32 routine, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        // Only the arguments, sp and ra are set here. The other registers keep what the previous
        // call left, as they would between calls in one program.
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_return;
        u32 pc = routine, loads = 0;
        // k_return in ra is the address that ends the loop. One step is a whole dispatch when
        // generated but one interpreter step otherwise, so the cap only guards against a routine
        // that never returns.
        for (u64 n = 0; n < 400000000u && pc != k_return && pc != 0; ++n) {
            // Cleared first so that generated code which leaves without setting a next address
            // yields 0, which ends the loop and fails the check on k_return.
            cpu.pc = 0;
            if (stand_in_hook(&cpu, pc & 0x1FFFFFFFu)) {
                pc = cpu.gpr[31];
                continue;
            }
            if (generated) {
                if (!psx_dispatch_game_compiled(&cpu, pc)) break;
                pc = cpu.pc;
            } else {
                dazedude_test::interpret_step(cpu, pc, loads);
            }
        }
        EXPECT_EQ(pc, k_return) << std::hex << routine;
        return cpu.gpr[2];
    }
    // Turns a sector number into the minute, second and frame bytes that Setloc takes, with 75
    // frames to a second and a two-second offset of 150. Sector 16 gives m = 166, so 0 minutes, 2
    // seconds, 16 frames, stored in BCD as 00 02 16.
    void put_msf(u32 lba) {
        const u32 m = lba + 150;
        psx_write_byte(k_params, cdrom_test::bcd(m / 4500));
        psx_write_byte(k_params + 1, cdrom_test::bcd((m / 75) % 60));
        psx_write_byte(k_params + 2, cdrom_test::bcd(m % 75));
    }
};

TEST_F(CdDriverDrive, StartUpReadsSectors16To19AndPauses) {
    const cdrom_test::Disc disc = cdrom_test::make_disc("game_cd_driver", 32);
    for (const bool generated : {true, false}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        fresh(nullptr);
        // Only the interpreted pass marks the game's text as dirty. The span is cleared at the end
        // of the pass so that it does not outlast it.
        if (!generated) dirty_ram_span_set(game_test::k_text & 0x1FFFFFFFu, (game_test::k_text & 0x1FFFFFFFu) + game_test::k_text_size);
        dma_init();
        cdrom_init(disc.cue.c_str());
        ASSERT_EQ(cdrom_has_disc(), 1);
        EXPECT_EQ(call(generated, k_startup), 0u) << "start-up";
        put_msf(16);
        EXPECT_EQ(call(generated, k_issue, 2, k_params), 0u) << "Setloc";
        EXPECT_EQ(call(generated, k_issue, 6), 0u) << "ReadN";
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(call(generated, k_ready_wait, 0, k_result), 1u) << "data ready";
            // The DMA length is in words: 512 words are the 2048 data bytes of one sector.
            EXPECT_EQ(call(generated, k_dma_read, k_dest + 2048 * i, 512), 0u);
            // A raw Mode 2 sector starts with 12 sync bytes, a 4-byte header and an 8-byte
            // subheader, so its data begins at byte 24.
            const u8* want = cdrom_test::raw_sector(disc, 16 + i) + 24;
            EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_dest + 2048 * i) & 0x1FFFFFu), want, 2048), 0)
                << "sector " << 16 + i;
        }
        EXPECT_EQ(call(generated, k_issue, 9), 0u) << "Pause";
        EXPECT_EQ(call(generated, k_sync), 2u) << "Pause completes";
        dirty_ram_span_set(0, 0);
    }
}

// The data-ready wait on the scheduler, as the game runs it, with the skip of counted polling loops
// on and off: each road must leave the machine the same, RAM, registers, guest time, the drive,
// the root counters and the interrupt lines, whether its rounds were made one by one or at once.
// The skip takes only rounds of generated code (the poll count is a fact of the game's own text);
// the interpreted runs make every round either way.
constexpr u32 k_poll_count = 0x800CB8F8u, k_vblank_count = 0x80031A6Cu, k_sp = 0x801FFF00u;

// sectors reads four sectors with the blank count standing still, poll_limit waits with no read
// under way until the wait times out, and vblanks reads eight sectors with a live blank count.
enum class Road { sectors, poll_limit, vblanks };

// What one run leaves behind. expect_same compares everything but stats, which must differ between
// a run that skips and one that does not.
struct Ended {
    u64 cycles = 0;
    std::vector<u8> ram, drive, timers;
    std::vector<u32> regs, results;
    u32 i_stat = 0, prints = 0;
    PsxPollSkipStats stats{};
};

class CdDriverSkip : public CdDriverDrive {
protected:
    void SetUp() override {
        CdDriverDrive::SetUp();
        // Idle skipping is off in both runs of a pair, so the counted-poll skip is the one setting
        // that differs between them. The old value comes back in TearDown.
        saved_idle_skip_ = g_idle_skip_enabled;
        g_idle_skip_enabled = 0;
        // On the scheduler a routine's return arrives here as a call to k_return, which asks for
        // control back. The plain call() compares the pc instead.
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
        for (const u32 r : {0x80017398u, 0x80023AE0u}) stand_in(r, [this](CPUState&) { ++prints_; });
        stand_in(0x8001E40Cu, [this](CPUState& c) {
            c.gpr[2] = 1;
            // Planted from inside the wait and only once: count_from_ is zeroed right after, so
            // later rounds go on from the guest's own count.
            if (count_from_) psx_write_word(k_poll_count, count_from_);  // a wait that ran long
            count_from_ = 0;
        });
    }
    void TearDown() override {
        g_idle_skip_enabled = saved_idle_skip_;
        psx_poll_skip_set_enabled(true);
        // A run with no_counts_ empties the table of counts, so it is put back here before another
        // run or test starts.
        game_poll_counts_install();
        CdDriverDrive::TearDown();
    }
    // Runs one routine on the scheduler and adds its return value and skip statistics to e. Since
    // each v0 is kept, expect_same also compares the outcome of every step, not just the final
    // state.
    u32 sched(Ended& e, bool generated, u32 routine, u32 a0 = 0, u32 a1 = 0) {
        cpu.gpr[5] = a1;
        cpu.gpr[6] = 0;
        cpu.gpr[7] = 0;
        const u32 v0 = game_test::call_on_scheduler(cpu, generated, routine, a0, k_sp, k_return);
        const PsxPollSkipStats st = psx_poll_skip_stats();
        e.stats.skips += st.skips;
        e.stats.rounds += st.rounds;
        e.stats.cycles += st.cycles;
        e.stats.counted += st.counted;
        e.results.push_back(v0);
        return v0;
    }
    // Each run from a machine just powered on.
    Ended run(Road road, bool generated, bool skip, const cdrom_test::Disc& disc) {
        // GoogleTest has already called SetUp once, so this closes that or the previous run's
        // set-up and opens a new one. The last is closed by GoogleTest's own TearDown, which keeps
        // the saved idle-skip value paired.
        TearDown();
        SetUp();
        Ended e;
        prints_ = 0;
        fresh([&] {
            if (road == Road::vblanks) game_test::install_vblank_counter(cpu);
        });
        // With the counter installed, the blank count seen by the waits moves with the guest's
        // word at k_vblank_count, starting from 1000. This has to follow SetUp, which puts the
        // fixed count in place.
        if (road == Road::vblanks)
            stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000 + psx_read_word(k_vblank_count); });
        else
            stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000; });
        psx_poll_skip_set_enabled(skip);
        // Must come after the TearDown above, which installs the game's table again. The skip
        // itself stays enabled, so this isolates the effect of the table.
        if (no_counts_) psx_poll_skip_set_counts(nullptr, 0);
        dma_init();
        cdrom_init(disc.cue.c_str());
        EXPECT_EQ(sched(e, generated, k_startup), 0u) << "start-up";
        psx_write_byte(k_params, 0x80);  // double speed
        EXPECT_EQ(sched(e, generated, k_issue, 0x0E, k_params), 0u) << "Setmode";
        put_msf(16);
        EXPECT_EQ(sched(e, generated, k_issue, 2, k_params), 0u) << "Setloc";
        if (road == Road::poll_limit) {
            // No read: the wait polls until its count passes the limit, from 300 short of it.
            count_from_ = 0x3C0000 - 300;
            EXPECT_EQ(sched(e, generated, k_ready_wait, 0, k_result), 0xFFFFFFFFu) << "time-out";
        } else {
            EXPECT_EQ(sched(e, generated, k_issue, 6), 0u) << "ReadN";
            // At double speed the drive delivers 150 sectors a second, so eight take about 53 ms,
            // long enough for the two or more vertical blanks the test expects.
            const u32 sectors = road == Road::vblanks ? 8 : 4;
            for (u32 i = 0; i < sectors; ++i) {
                EXPECT_EQ(sched(e, generated, k_ready_wait, 0, k_result), 1u) << "data ready " << i;
                EXPECT_EQ(sched(e, generated, k_dma_read, k_dest + 2048 * i, 512), 0u);
                EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_dest + 2048 * i) & 0x1FFFFFu),
                                      cdrom_test::raw_sector(disc, 16 + i) + 24, 2048),
                          0)
                    << "sector " << 16 + i;
            }
            EXPECT_EQ(sched(e, generated, k_issue, 9), 0u) << "Pause";
        }
        e.prints = prints_;
        // The devices are brought up to date before the clock and the snapshots are taken, so that
        // neither run is compared with device work still pending.
        psx_devices_mmio_sync();
        e.cycles = psx_get_cycle_count();
        e.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        e.regs.assign(cpu.gpr, cpu.gpr + PSX_CPU_REGISTER_WORDS);
        e.drive.resize(cdrom_snapshot_bytes());
        cdrom_snapshot_write(e.drive.data());
        e.timers.resize(TIMERS_SNAPSHOT_BYTES);
        timers_snapshot_write(e.timers.data());
        e.i_stat = i_stat;
        return e;
    }
    static void expect_same(const Ended& made, const Ended& skipped) {
        EXPECT_EQ(made.results, skipped.results);
        EXPECT_EQ(made.cycles, skipped.cycles) << "guest time";
        EXPECT_EQ(made.prints, skipped.prints);
        EXPECT_EQ(made.regs, skipped.regs) << "registers";
        EXPECT_EQ(made.drive, skipped.drive) << "the drive";
        EXPECT_EQ(made.timers, skipped.timers) << "the root counters";
        EXPECT_EQ(made.i_stat, skipped.i_stat);
        // The sizes must match before std::mismatch, which reads as many bytes from the second
        // range as the first one holds. Reporting the first differing offset also avoids printing
        // all of RAM.
        ASSERT_EQ(made.ram.size(), skipped.ram.size());
        const auto d = std::mismatch(made.ram.begin(), made.ram.end(), skipped.ram.begin());
        EXPECT_TRUE(d.first == made.ram.end()) << "RAM differs first at 0x" << std::hex << (d.first - made.ram.begin());
    }
    i32 saved_idle_skip_ = -1;
    u32 prints_ = 0, count_from_ = 0;
    // Kept across the TearDown and SetUp inside run(), so a test that sets it must clear it again
    // before the next ordinary run.
    bool no_counts_ = false;
};

TEST_F(CdDriverSkip, CountedWaitsSkippedEndAsEveryRoundMade) {
    const cdrom_test::Disc disc = cdrom_test::make_disc("game_cd_driver_skip", 40);
    for (const Road road : {Road::sectors, Road::poll_limit, Road::vblanks}) {
        for (const bool generated : {true, false}) {
            SCOPED_TRACE(testing::Message() << "road " << static_cast<int>(road) << (generated ? " generated" : " interpreted"));
            const Ended made = run(road, generated, false, disc);
            const Ended skipped = run(road, generated, true, disc);
            EXPECT_EQ(made.stats.counted, 0u);
            expect_same(made, skipped);
            // The interpreted pair must also end alike, but the checks below concern skipped
            // rounds, so they apply to generated code alone.
            if (!generated) {
                EXPECT_EQ(skipped.stats.counted, 0u) << "interpreted rounds are all made";
                continue;
            }
            EXPECT_GT(skipped.stats.counted, 0u) << "the generated waits were skipped";
            if (road == Road::sectors) {
                EXPECT_GT(skipped.stats.rounds, 4u * 1000u) << "most of each sector's wait";
                // Without the game's table the count is a store like any other: nothing skipped.
                no_counts_ = true;
                const Ended uncounted = run(road, generated, true, disc);
                no_counts_ = false;
                EXPECT_EQ(uncounted.stats.counted, 0u);
                expect_same(made, uncounted);
            }
            if (road == Road::poll_limit) {
                EXPECT_GE(made.prints, 2u) << "the time-out printed";
                // The count goes from 300 below 0x3C0000 to 0x3C0002, about 302 rounds. Asking for
                // more than 200 leaves room for rounds still made one by one.
                EXPECT_GT(skipped.stats.rounds, 200u) << "up to the limit";
                u32 count = 0;
                std::memcpy(&count, skipped.ram.data() + (k_poll_count & 0x1FFFFFu), 4);
                // The stored count is one above the value read: 0x3C0001 is the first value past
                // the limit, and that round stores 0x3C0002. A skip that jumped too far or stopped
                // short would show here.
                EXPECT_EQ(count, 0x3C0002u) << "the round that read past the limit stored its count";
            }
            if (road == Road::vblanks) {
                u32 blanks = 0;
                std::memcpy(&blanks, skipped.ram.data() + (k_vblank_count & 0x1FFFFFu), 4);
                EXPECT_GE(blanks, 2u) << "vertical blanks were taken inside the waits";
            }
        }
    }
}

}  // namespace

}  // namespace game_cd_driver_drive_test
