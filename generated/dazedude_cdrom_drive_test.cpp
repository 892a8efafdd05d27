// The kernel's CD-ROM driver on the emulated drive: a guest program in the interpreter
// (generated/guest/cd_driver.c) calls the driver through call table A while the real drive, the
// interrupt controller and DMA channel 3 answer, and every interrupt reaches the driver through
// the kernel's exception path. Discs are made by the project's disc tool. Each scenario runs with
// the driver generated and with the driver interpreted (kernel code refused to the generated
// functions), and both must give the same results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "generated/test/dazedude_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/devices/test/device_guest_test_util.h"

namespace dazedude_cdrom_drive_test {

namespace {

// PARAMS, scenarios and RESULTS indices of generated/guest/cd_driver.c.
constexpr u32 k_params = 0x8017F000u;
enum { P_SCENARIO, P_MSF, P_COUNT, P_DEST, P_MODE, P_EVENTS, P_QUIET };
enum { S_READ, S_STATUS, S_SEEK, S_TOC };
enum { R_INIT, R_SEEK, R_REQUEST, R_STATUS_BYTE, R_STATE, R_PARKED, R_LOG_LEN, R_LOG };
constexpr u32 k_dest = 0x80100000u;
constexpr u32 k_idle = 0xFFFF;

struct Scenario {
    u32 kind = S_READ;
    u32 lba = 0;  // the seek's target
    u32 msf = 0;  // or its three bytes as given, when non-zero
    u32 count = 0, mode = 0x80;
    u32 events = 0;      // events to wait for
    u32 quiet = 200000;  // tries during which no further event may come
};

// What the program reported.
struct Report {
    u32 failure = 0;
    u32 init = 0, seek = 0, request = 0, status_byte = 0, state = 0, parked = 0;
    std::vector<u32> log;
    std::vector<u8> ram;  // the destination buffer
    std::vector<u8> low;  // guest addresses 0-0x1FF
    u8 err_status = 0, err_code = 0;
    u64 native = 0;  // kernel functions run generated
};

class DazeDudeCdDrive : public device_guest::GuestMachine {
protected:
    DazeDudeCdDrive() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
    }
    void TearDown() override {
        ::unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }

    // GuestMachine::run_program with one difference: code the RAM interpreter declines (the
    // kernel, reached through a call gate) runs through the BIOS dispatcher until it returns.
    u32 run_guest(const char* path, int max_dispatches) {
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(path, &exe)) << path;
        const u32 stop = interp_test::load_exe(cpu, exe);
        EXPECT_NE(stop, 0u);
        cpu.pc = exe.pc0;
        for (int n = 0; cpu.pc != 0 && cpu.pc != stop && n < max_dispatches; ++n) {
            const u32 pc = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, stop)) {
                const u32 ra = cpu.gpr[31];
                psx_dispatch_call(&cpu, pc, ra);
                cpu.pc = ra;
            }
        }
        EXPECT_EQ(cpu.pc, stop) << "the program did not reach its final break";
        EXPECT_EQ(g_unsupported_seen, 0u);
        return cpu.gpr[interp_test::v0];
    }

    Report run_scenario(const cdrom_test::Disc& disc, const Scenario& s, bool generated) {
        dazedude_test::choose_kernel_code(generated);
        reset_machine();
        dazedude_test::settle_for_road_run();
        dma_init();
        cdrom_init(disc.cue.c_str());
        EXPECT_EQ(cdrom_has_disc(), 1);
        dazedude_test::boot_kernel_ram();
        // Refused to the generated functions, the kernel runs as code in RAM.
        if (!generated) dirty_ram_mark_executable_range(0x500, 0x46A0);
        u8 msf[3];
        HalcyneV4::disc_lba_to_bcd_msf(s.lba, msf);
        const u32 msf_word = s.msf ? s.msf : static_cast<u32>(msf[0]) << 16 | msf[1] << 8 | msf[2];
        put(k_params, {s.kind, msf_word, s.count, k_dest, s.mode, s.events, s.quiet});

        u64 kb0[8];
        psx_kernel_bless_stats(kb0);
        const u64 native0 = kb0[3];
        Report r;
        r.failure = run_guest(HALCYNE_GUEST_CD_DRIVER_EXE, 60000000);
        r.init = result(R_INIT);
        r.seek = result(R_SEEK);
        r.request = result(R_REQUEST);
        r.status_byte = result(R_STATUS_BYTE);
        r.state = result(R_STATE);
        r.parked = result(R_PARKED);
        for (u32 i = 0; i < std::min<u32>(result(R_LOG_LEN), 16); ++i) r.log.push_back(result(R_LOG + i));
        const u8* ram = memory_get_ram_ptr();
        r.ram.assign(ram + (k_dest & 0x1FFFFF), ram + (k_dest & 0x1FFFFF) + 4 * 2048);
        r.low.assign(ram, ram + 0x200);
        r.err_status = ram[0x5EED];
        r.err_code = ram[0x5EEC];
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        r.native = kb[3] - native0;
        return r;
    }

    // The scenario both ways; returns the generated run.
    Report both(const cdrom_test::Disc& disc, const Scenario& s) {
        const Report g = run_scenario(disc, s, true);
        const Report in = run_scenario(disc, s, false);
        EXPECT_GT(g.native, 0u) << "the driver ran as generated code";
        EXPECT_EQ(in.native, 0u) << "the driver ran interpreted";
        EXPECT_EQ(g.failure, in.failure);
        EXPECT_EQ(g.init, in.init);
        EXPECT_EQ(g.seek, in.seek);
        EXPECT_EQ(g.request, in.request);
        EXPECT_EQ(g.status_byte, in.status_byte);
        EXPECT_EQ(g.state, in.state);
        EXPECT_EQ(g.parked, in.parked);
        EXPECT_EQ(g.log, in.log);
        EXPECT_TRUE(g.ram == in.ram) << "the sectors read";
        EXPECT_TRUE(g.low == in.low) << "guest addresses 0-0x1FF";
        EXPECT_EQ(g.err_status, in.err_status);
        EXPECT_EQ(g.err_code, in.err_code);
        return g;
    }

    static std::vector<u8> user_data(const cdrom_test::Disc& d, u32 lba) {
        const u8* s = cdrom_test::raw_sector(d, lba);
        return std::vector<u8>(s + 24, s + 24 + 2048);
    }
};

TEST_F(DazeDudeCdDrive, InitialisationSeekAndAThreeSectorReadFillRam) {
    const auto disc = cdrom_test::make_disc("cd_read", 8);
    Scenario s;
    s.lba = 16;
    s.count = 3;
    s.events = 3;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.init, 1u) << "the drive answered Init";
    EXPECT_EQ(r.seek, 1u);
    EXPECT_EQ(r.request, 1u);
    EXPECT_EQ(r.log, (std::vector<u32>{0x20, 0x10, 0x20})) << "seek complete, all sectors, Pause complete";
    EXPECT_EQ(r.state, k_idle);
    EXPECT_EQ(r.parked, k_idle);
    for (u32 i = 0; i < 3; ++i) {
        const std::vector<u8> want = user_data(disc, 16 + i);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), r.ram.begin() + 2048 * i)) << "sector " << 16 + i;
    }
    EXPECT_TRUE(std::all_of(r.ram.begin() + 3 * 2048, r.ram.end(), [](u8 b) { return b == 0; })) << "no fourth sector";
}

TEST_F(DazeDudeCdDrive, StatusRequestFillsItsByte) {
    const auto disc = cdrom_test::make_disc("cd_status", 2);
    Scenario s;
    s.kind = S_STATUS;
    s.events = 1;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.request, 1u);
    EXPECT_EQ(r.log, (std::vector<u32>{0x20}));
    EXPECT_EQ(r.status_byte, 0x02u) << "motor on, nothing else";
    EXPECT_EQ(r.state, k_idle);
}

// The drive answers sectors past the disc's end with zero-filled data: the read ends like any
// other, with its last sectors zero.
TEST_F(DazeDudeCdDrive, AReadPastTheDiscsEndEndsWithZeroSectors) {
    const auto disc = cdrom_test::make_disc("cd_past_end", 4);
    const u32 last = static_cast<u32>(disc.data.raw.size() / 2352) - 1;
    Scenario s;
    s.lba = last;
    s.count = 3;
    s.events = 3;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.log, (std::vector<u32>{0x20, 0x10, 0x20}));
    const std::vector<u8> want = user_data(disc, last);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r.ram.begin()));
    EXPECT_TRUE(std::all_of(r.ram.begin() + 2048, r.ram.begin() + 3 * 2048, [](u8 b) { return b == 0; }));
}

// A sector marked as the end of an audio file stops a read with automatic pause (mode bit 1):
// the drive answers it with a data end, and the driver reports 0x80, then 0x200.
TEST_F(DazeDudeCdDrive, ADataEndDuringAReadGivesItsTwoEvents) {
    u32 marked = 0;
    const auto disc = cdrom_test::make_disc("cd_data_end", 6, [&](HalcyneV4::DiscDataTrack& t) {
        marked = t.files.at(0).lba + 1;
        u8* sector = t.raw.data() + static_cast<size_t>(marked) * 2352;
        sector[18] = sector[22] = HalcyneV4::k_xa_submode_eof | HalcyneV4::k_xa_submode_audio;
    });
    Scenario s;
    s.lba = marked - 1;
    s.count = 3;
    s.mode = 0x82;
    s.events = 3;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.log, (std::vector<u32>{0x20, 0x80, 0x200})) << "seek complete, data end, an idle driver's answer";
    EXPECT_EQ(r.state, k_idle);
    const std::vector<u8> want = user_data(disc, marked - 1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r.ram.begin())) << "the sector before the mark arrived";
}

// A seek to an address that is no BCD time: the drive answers SetLoc with an error, the driver
// retries with Init and reports the error when the Init completes.
TEST_F(DazeDudeCdDrive, AnErrorAnswerIsRetriedWithInitThenReported) {
    const auto disc = cdrom_test::make_disc("cd_error", 2);
    Scenario s;
    s.kind = S_SEEK;
    s.msf = 0x00027A;
    s.events = 1;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.seek, 1u) << "SetLoc was sent";
    EXPECT_EQ(r.log, (std::vector<u32>{0x8000}));
    EXPECT_EQ(r.state, k_idle);
    EXPECT_EQ(r.err_status & 1u, 1u) << "the drive's error status";
    EXPECT_EQ(r.err_code, 0x10u) << "invalid parameter";
}

TEST_F(DazeDudeCdDrive, GetTnStartsTheWalkThatStoresEveryTracksStart) {
    const auto disc = cdrom_test::make_disc("cd_toc", 4, [](HalcyneV4::DiscDataTrack&) {},
                                            {{std::vector<u8>(2352 * 30, 0x11), 150, true},
                                             {std::vector<u8>(2352 * 20, 0x22), 150, true}});
    ASSERT_EQ(disc.tracks.size(), 3u);
    Scenario s;
    s.kind = S_TOC;
    s.events = 1;
    const Report r = both(disc, s);
    ASSERT_EQ(r.failure, 0u);
    EXPECT_EQ(r.log, (std::vector<u32>{0x20}));
    EXPECT_EQ(r.state, k_idle);
    for (u32 t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        u8 msf[3];
        HalcyneV4::disc_lba_to_bcd_msf(disc.tracks[t - 1].start_lba, msf);
        if (t > 1) {
            EXPECT_EQ(r.low[3 * t], msf[0]) << "minute";
        }
        EXPECT_EQ(r.low[3 * t + 1], msf[1]) << "second";
    }
    EXPECT_EQ(r.low[3], 0u) << "track 1's minute, 0 and covered by the acknowledges' stores";
}

}  // namespace

}  // namespace dazedude_cdrom_drive_test
