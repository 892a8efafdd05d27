// The drive with the real memory bus, guest time, interrupt controller and DMA channel 3: a
// sector is found by Setloc/ReadN through the ports and moved into RAM by DMA, the way the
// BIOS and games read a file.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>

#include "runtime/core/bus.h"
#include "runtime/core/cycles.h"
#include "runtime/core/irq.h"
#include "runtime/core/test/machine_test_fixture.h"
#include "runtime/devices/dma.h"

using namespace cdrom_test;

namespace {

constexpr u32 k_chcr_start = 1u << 24, k_chcr_trigger = 1u << 28;

class Machine : public psx_test::MachineTest {
protected:
    Machine() { real_devices_ = true; }
    void SetUp() override {
        MachineTest::SetUp();
        dma_write(DMA_REG_DPCR, 0x0000B000u);  // channel 3 enabled
        i_stat = 0;
        disc_ = make_disc("machine", 16);
        cdrom_init(disc_.cue.c_str());
        ASSERT_EQ(cdrom_has_disc(), 1);
    }

    static void out(u32 port, u8 index, u8 v) {
        psx_write_byte(0x1F801800u, index);
        psx_write_byte(0x1F801800u + port, v);
    }
    static void cmd(u8 c, std::initializer_list<u8> params = {}) {
        psx_write_byte(0x1F801800u, 0);
        for (u8 p : params) psx_write_byte(0x1F801802u, p);
        psx_write_byte(0x1F801801u, c);
    }
    // Waits for the drive's interrupt line (I_STAT bit 2), then reads and acknowledges the flag.
    static u8 wait_irq(u64 limit) {
        for (u64 t = 0; t < limit && !(i_stat & 4); t += 64) {
            psx_advance_cycles(64);
            psx_devices_service_to_now();
        }
        if (!(i_stat & 4)) return 0;
        i_stat &= ~4u;
        psx_write_byte(0x1F801800u, 1);
        const u8 f = static_cast<u8>(psx_read_byte(0x1F801803u) & 7);
        while (psx_read_byte(0x1F801800u) & 0x20) psx_read_byte(0x1F801801u);
        out(3, 1, 0x1F);
        return f;
    }
    Disc disc_;
};

TEST_F(Machine, SectorsReachRamThroughDmaChannelThree) {
    cmd(0x0E, {0x80});
    ASSERT_EQ(wait_irq(100000), 3);
    const u32 m = disc_.file_lba + 150;
    cmd(0x02, {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)});
    ASSERT_EQ(wait_irq(100000), 3);
    cmd(0x06);
    ASSERT_EQ(wait_irq(100000), 3);
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(wait_irq(1000000), 1);
        out(3, 0, 0x80);  // want data
        const u32 dst = 0x00010000u + s * 0x800u;
        dma_write(DMA_REG_BASE + 0x30, dst);
        dma_write(DMA_REG_BASE + 0x34, 0x00010200u);
        dma_write(DMA_REG_BASE + 0x38, k_chcr_start | k_chcr_trigger);
        for (int i = 0; i < 4096 && (dma_read(DMA_REG_BASE + 0x38) & k_chcr_start); ++i) {
            psx_advance_cycles(16);
            psx_devices_service_to_now();
        }
        ASSERT_FALSE(dma_read(DMA_REG_BASE + 0x38) & k_chcr_start);
        const u8* want = raw_sector(disc_, disc_.file_lba + s) + 24;
        EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + dst, want, 2048), 0);
        out(3, 0, 0x00);
    }
    cmd(0x09);
    EXPECT_EQ(wait_irq(100000), 3);
    EXPECT_EQ(wait_irq(3000000), 2);
}

}  // namespace
