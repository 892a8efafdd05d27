// The game's CD-ROM driver on the emulated drive with a disc made by the disc tool: the start-up,
// Setloc, ReadN, the data-ready wait and the waiting DMA routine read sectors 16-19 into RAM, and
// Pause completes. The waits service the controller themselves (the interrupt-service flag
// answers 1); the print routines, the vertical-blank count and the interrupt manager are stood in.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/game/test/game_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/devices/dma.h"

namespace game_cd_driver_drive_test {

namespace {

constexpr u32 k_sync = 0x8002877Cu, k_ready_wait = 0x800289FCu, k_issue = 0x80028CC4u;
constexpr u32 k_startup = 0x8002931Cu, k_dma_read = 0x8002C5D8u;
constexpr u32 k_params = 0x80100300u, k_result = 0x80100400u, k_dest = 0x80110000u;

class CdDriverDrive : public game_test::GameTest {
protected:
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
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_return;
        u32 pc = routine, loads = 0;
        for (u64 n = 0; n < 400000000u && pc != k_return && pc != 0; ++n) {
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
            EXPECT_EQ(call(generated, k_dma_read, k_dest + 2048 * i, 512), 0u);
            const u8* want = cdrom_test::raw_sector(disc, 16 + i) + 24;
            EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_dest + 2048 * i) & 0x1FFFFFu), want, 2048), 0)
                << "sector " << 16 + i;
        }
        EXPECT_EQ(call(generated, k_issue, 9), 0u) << "Pause";
        EXPECT_EQ(call(generated, k_sync), 2u) << "Pause completes";
        dirty_ram_span_set(0, 0);
    }
}

}  // namespace

}  // namespace game_cd_driver_drive_test
