// The kernel's memory-card driver end to end: a guest program in the interpreter (generated/guest/
// card_driver.c), on the guest run loop with the real interrupt controller, video timing, serial
// port and memory card, starts a sector read, a sector write and a probe on port 1, whose card
// file the test made, and a read on the empty port 2, which times out. The vertical-blank service starts each
// command, the SIO interrupts run the byte handler and its steps, and the data bytes go through
// the bulk path in the exception entry's patch slot. Once with the kernel generated, once with it
// refused to the generated functions (interpreted); both must end alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/hle/scheduler.h"

namespace dazedude_card_road_test {

namespace {

// Result indices of generated/guest/card_driver.c.
enum {
    R_STEP,
    R_READ_STATUS,
    R_WRITE_STATUS,
    R_PROBE_STATUS,
    R_EMPTY_STATUS,
    R_A7,
    R_A8,
    R_A9,
    R_AA,
    R_READ_A7,
    R_WRITE_A7,
    R_READ_BYTES
};
constexpr u32 k_sync = 0x1F00;
constexpr u32 k_read_sector = 0x0123, k_write_sector = 0x0045;

struct Notice {
    u32 cls, spec;
    bool operator==(const Notice&) const = default;
};
struct Seen {
    std::vector<Notice> notices;  // card notifications delivered (class 0xF0000011)
    u32 last_calls = 0;            // the program's count of the driver's A calls at the last one
    u32 bulk = 0;                  // bulk path runs
};
Seen g_seen;

int hook(CPUState* c, u32 phys) {
    switch (phys) {
        case 0x2610: {
            if (c->gpr[4] != 0xF0000011u) return 0;
            // An interrupt taken at the routine's first instruction dispatches the same call
            // again once it has been served. Every card notification follows one A call, which
            // the program counts: one delivery per count.
            u32 calls = 0;
            for (u32 i = R_A7; i <= R_AA; ++i) calls += psx_read_word(device_guest::k_results + 4 * i);
            const Notice n{c->gpr[4], c->gpr[5]};
            if (!g_seen.notices.empty() && g_seen.notices.back() == n && g_seen.last_calls == calls) return 0;
            g_seen.notices.push_back(n);
            g_seen.last_calls = calls;
            return 0;
        }
        case 0x3554: ++g_seen.bulk; return 0;
        case k_sync: psx_request_return_to_lobby(); return 1;
        default: return 0;
    }
}

class DazeDudeCardRoad : public device_guest::GuestMachine {
protected:
    DazeDudeCardRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_psx_func_override_hook = hook;
        dir_ = halcyne_test::fresh_dir("dazedude_card_road");
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        ::unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        GuestMachine::TearDown();
        std::filesystem::remove_all(dir_);
    }

    struct Run {
        std::vector<u32> results;
        Seen seen;
        std::vector<u8> written;  // the card file's sector after the run
        u64 native = 0;
    };

    Run run_program_on_the_loop(bool generated) {
        dazedude_test::choose_kernel_code(generated);
        reset_machine();
        dazedude_test::settle_for_road_run();
        g_seen = {};
        // A fresh card in port 1, none in port 2.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const MemcardSlotBinding slots[2] = {{nullptr, 1}, {nullptr, 0}};
        EXPECT_EQ(memcard_init_slots(dir_.c_str(), slots), 0);
        EXPECT_EQ(memcard_is_present(0), 1);
        EXPECT_EQ(memcard_is_present(1), 0);
        u8 sector[MC_SECTOR_SIZE];
        for (u32 i = 0; i < MC_SECTOR_SIZE; ++i) sector[i] = static_cast<u8>(0x30 + i * 13);
        EXPECT_EQ(memcard_write_sector(0, k_read_sector, sector), 0);

        u8* ram = memory_get_ram_ptr();
        std::memcpy(ram + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x46A0);
        std::memcpy(ram + 0x200, ram + 0x464C, 0xC0 * 4);
        put(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u});  // k0 = 0x27AC; jr k0
        put(0xA0, {0x3C080000u, 0x25082A80u, 0x01000008u, 0x00000000u});  // t0 = 0x2A80; jr t0
        put(0xC0, {0x3C080000u, 0x25082AC0u, 0x01000008u, 0x00000000u});  // t0 = 0x2AC0; jr t0
        put(0x4BF8, {0x4B4Cu});
        if (!generated) dirty_ram_mark_executable_range(0x500, 0x46A0);

        u64 kb0[8];
        psx_kernel_bless_stats(kb0);
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_CARD_DRIVER_EXE, &exe));
        EXPECT_NE(interp_test::load_exe(cpu, exe), 0u);
        cpu.pc = exe.pc0;
        EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
        EXPECT_EQ(g_unsupported_seen, 0u);
        Run r;
        for (u32 i = 0; i < R_READ_BYTES + 32; ++i) r.results.push_back(result(i));
        r.seen = g_seen;
        u8 back[MC_SECTOR_SIZE];
        EXPECT_EQ(memcard_read_sector(0, k_write_sector, back), 0);
        r.written.assign(back, back + MC_SECTOR_SIZE);
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        r.native = kb[3] - kb0[3];
        return r;
    }
    std::filesystem::path dir_;
};

TEST_F(DazeDudeCardRoad, SectorReadWriteAndProbeCompleteThroughTheInterrupts) {
    const Run g = run_program_on_the_loop(true);
    const Run in = run_program_on_the_loop(false);
    EXPECT_GT(g.native, 0u) << "the kernel ran as generated code";
    EXPECT_EQ(in.native, 0u) << "the kernel ran interpreted";
    std::vector<u8> read(MC_SECTOR_SIZE), write(MC_SECTOR_SIZE);
    for (u32 i = 0; i < MC_SECTOR_SIZE; ++i) {
        read[i] = static_cast<u8>(0x30 + i * 13);
        write[i] = static_cast<u8>(0xA5 ^ (i * 7));
    }
    for (const Run* r : {&g, &in}) {
        SCOPED_TRACE(r == &g ? "generated" : "interpreted");
        const auto& v = r->results;
        EXPECT_EQ(v[R_STEP], 0x100u) << "the program's verdict (0x100 + its failure code)";
        EXPECT_EQ(v[R_READ_STATUS], 0x01u) << "the read completed";
        EXPECT_EQ(v[R_READ_A7], 1u);
        std::vector<u8> got(MC_SECTOR_SIZE);
        for (u32 i = 0; i < MC_SECTOR_SIZE; ++i) got[i] = static_cast<u8>(v[R_READ_BYTES + i / 4] >> (8 * (i % 4)));
        EXPECT_EQ(got, read) << "the sector read from the card file";
        EXPECT_EQ(v[R_WRITE_STATUS], 0x01u) << "the write completed";
        EXPECT_EQ(v[R_WRITE_A7], 2u);
        EXPECT_EQ(r->written, write) << "the card file holds the written sector";
        EXPECT_EQ(v[R_PROBE_STATUS], 0x01u) << "the probe answered";
        // No card acknowledges the select byte: no SIO interrupt follows, and the vertical-blank
        // service times the command out.
        EXPECT_EQ(v[R_EMPTY_STATUS], 0x11u) << "the empty port timed out";
        EXPECT_EQ(v[R_A7], 3u);
        EXPECT_EQ(v[R_A8], 0u);
        EXPECT_EQ(v[R_A9], 1u);
        EXPECT_EQ(v[R_AA], 0u) << "no card notice with the flag check off, and none after the write";
        const std::vector<Notice> notices{{0xF0000011u, 0x0004}, {0xF0000011u, 0x0004}, {0xF0000011u, 0x0004},
                                          {0xF0000011u, 0x0100}};
        EXPECT_EQ(r->seen.notices, notices);
    }
    EXPECT_EQ(g.results, in.results);
    // Generated, every kernel routine passes the dispatcher, which counts the bulk path's runs:
    // 127 data bytes of the read, 128 of the write, and a call at every other SIO interrupt.
    EXPECT_GE(g.seen.bulk, 255u);
}

}  // namespace

}  // namespace dazedude_card_road_test
