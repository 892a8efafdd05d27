// The game's CD-ROM driver booted through the substitute BIOS with the drive, DMA and the
// interrupt controller real, and the controller served by the game's own interrupt manager: the
// driver's start-up installs its callback for interrupt 2, and every interrupt of the drive
// leaves the kernel through the manager's context into that callback (generated/game/guest/
// cd_irq_driver.c). Nothing of the game is stood in.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/test/boot_road_util.h"
#include "runtime/cdrom/cdrom.h"

namespace game_cd_driver_boot_test {

namespace {

// RESULTS indices of generated/game/guest/cd_irq_driver.c.
enum { R_STARTUP, R_SETLOC, R_READN, R_SECTORS, R_PAUSE = 11, R_PAUSE_DONE, R_SECOND_STARTUP, R_DONE };
constexpr u32 k_dest = 0x80110000u;

struct CdBootCounts {
    u32 callback = 0;        // entries of the interrupt-2 callback 0x80029508
    u32 service = 0;         // entries of the interrupt service body 0x80028218
    u32 startups = 0;        // entries of the start-up 0x8002931C
    u32 service_in_wait = 0; // service entries since a wait's last poll, outside the callback
    bool in_callback = false;
    bool open_lid_at_second_startup = false;
};
CdBootCounts g_cd_boot;

class CdDriverBoot : public boot_road::BootRoad {
protected:
    boot_road::Disc disc_;
    bool boot_driver() {
        const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_CD_IRQ_DRIVER_EXE);
        EXPECT_FALSE(exe.empty());
        disc_ = boot_road::make_disc_with_data(
            "game_cd_irq", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\CDIRQ.EXE;1\r\n")}, {"CDIRQ.EXE", exe}});
        return boot(disc_.cue);
    }
    void SetUp() override {
        BootRoad::SetUp();
        g_cd_boot = {};
        boot_road::g_dispatch_cap = 200000000;
        boot_road::g_watch = [](CPUState*, u32 phys) {
            if (phys == 0x00029508u) {
                ++g_cd_boot.callback;
                g_cd_boot.in_callback = true;
            }
            if (phys == 0x00017628u) g_cd_boot.in_callback = false;  // a wait's poll: never in the callback
            if (phys == 0x00028218u) {
                ++g_cd_boot.service;
                if (!g_cd_boot.in_callback) ++g_cd_boot.service_in_wait;
            }
            if (phys == 0x0002931Cu && ++g_cd_boot.startups == 2 && g_cd_boot.open_lid_at_second_startup)
                begin_tray_open_cycle();
        };
    }
};

TEST_F(CdDriverBoot, TheInterruptManagerServesTheDriveWhileTheDriverReadsSectors16To19) {
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_STARTUP), 0u) << "start-up";
    EXPECT_EQ(result(R_SETLOC), 0u) << "Setloc";
    EXPECT_EQ(result(R_READN), 0u) << "ReadN";
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result(R_SECTORS + 2 * i), 1u) << "data ready";
        EXPECT_EQ(result(R_SECTORS + 2 * i + 1), 0u) << "the DMA routine";
        EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_dest + 2048 * i) & 0x1FFFFFu), disc_.raw_sector(16 + i) + 24, 2048), 0)
            << "sector " << 16 + i;
    }
    EXPECT_EQ(result(R_PAUSE), 0u) << "Pause";
    EXPECT_EQ(result(R_PAUSE_DONE), 2u) << "Pause completes";
    EXPECT_EQ(result(R_SECOND_STARTUP), 0u) << "a second start-up on the paused drive";
    EXPECT_GT(g_cd_boot.callback, 8u) << "the drive's interrupts reached the callback";
    EXPECT_EQ(g_cd_boot.service_in_wait, 0u) << "outside the interrupt service the waits only poll";
    EXPECT_EQ(boot_road::g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

// The lid opened as the second start-up begins: the drive answers its commands with errors and
// the start-up gives -1; the commands before it were unaffected.
TEST_F(CdDriverBoot, AStartUpWithTheLidOpenFails) {
    g_cd_boot.open_lid_at_second_startup = true;
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    EXPECT_EQ(result(R_STARTUP), 0u);
    EXPECT_EQ(result(R_PAUSE_DONE), 2u);
    EXPECT_EQ(g_cd_boot.startups, 2u);
    EXPECT_EQ(result(R_SECOND_STARTUP), 0xFFFFFFFFu);
    EXPECT_EQ(result(R_DONE), 0x600Du);
}

}  // namespace

}  // namespace game_cd_driver_boot_test
