// The drive with the real memory bus, guest time, interrupt controller and DMA channel 3: a
// sector is found by Setloc/ReadN through the ports and moved into RAM by DMA, the way the
// BIOS and games read a file.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/board/test/machine_test_fixture.h"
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
        ASSERT_EQ(wait_irq(3000000), 1);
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

// A polled read the way the game's driver waits between sectors: index 1, the interrupt flags,
// the status, the index back, a few dozen cycles apart; each sector taken by DMA. Every register
// read with its cycle.
struct PolledRun {
    std::vector<u64> reads;  // cycle << 8 | value
    std::vector<u64> madr;   // channel 3's address read through the bus while a sector moves: cycle << 32 | value
    u64 cycles = 0, spans = 0;
    std::vector<u8> drive, dma;
};

// `fast`: the register reads that need no service skip it (with the idle skip on they stand aside).
// `bus_madr`: the wait for each sector's DMA also reads the channel's address through the bus.
PolledRun poll_sectors(const Disc& disc, u32 sectors, bool spans, bool fast, bool bus_madr = false) {
    psx_cycles_set_quiet_spans_for_tests(spans);
    const int idle_skip = g_idle_skip_enabled;
    g_idle_skip_enabled = fast ? 0 : 1;
    PolledRun r;
    const u64 spans0 = psx_cycles_quiet_spans();
    auto rd = [&r](u32 a) {
        const u8 v = static_cast<u8>(psx_read_byte(a));
        r.reads.push_back(psx_get_cycle_count() << 8 | v);
        return v;
    };
    auto answer = [&](u32 limit) -> u8 {
        for (u32 i = 0; i < limit; ++i) {
            psx_advance_cycles(37);
            psx_write_byte(0x1F801800u, 1);
            const u8 f = rd(0x1F801803u) & 7;
            const u8 status = rd(0x1F801800u);
            psx_write_byte(0x1F801800u, status & 3);
            if (!f) continue;
            i_stat &= ~4u;
            while (rd(0x1F801800u) & 0x20) rd(0x1F801801u);
            psx_write_byte(0x1F801800u, 1);
            psx_write_byte(0x1F801803u, 0x1F);
            return f;
        }
        return 0;
    };
    auto cmd = [](u8 c, std::initializer_list<u8> params) {
        psx_write_byte(0x1F801800u, 0);
        for (u8 p : params) psx_write_byte(0x1F801802u, p);
        psx_write_byte(0x1F801801u, c);
    };
    cmd(0x0E, {0x80});
    EXPECT_EQ(answer(10000), 3);
    const u32 m = disc.file_lba + 150;
    cmd(0x02, {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)});
    EXPECT_EQ(answer(10000), 3);
    cmd(0x06, {});
    EXPECT_EQ(answer(10000), 3);
    for (u32 s = 0; s < sectors; ++s) {
        EXPECT_EQ(answer(100000), 1) << s;
        psx_write_byte(0x1F801800u, 0);
        psx_write_byte(0x1F801803u, 0x80);  // want data
        const u32 dst = 0x00010000u + s * 0x800u;
        dma_write(DMA_REG_BASE + 0x30, dst);
        dma_write(DMA_REG_BASE + 0x34, 0x00010200u);
        dma_write(DMA_REG_BASE + 0x38, k_chcr_start | k_chcr_trigger);
        for (int i = 0; i < 4096 && (dma_read(DMA_REG_BASE + 0x38) & k_chcr_start); ++i) {
            psx_advance_cycles(16);
            if (bus_madr) r.madr.push_back(psx_get_cycle_count() << 32 | psx_read_word(0x1F8010B0u));
        }
        EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + dst, raw_sector(disc, disc.file_lba + s) + 24, 2048), 0) << s;
        psx_write_byte(0x1F801803u, 0x00);
    }
    cmd(0x09, {});
    EXPECT_EQ(answer(10000), 3);
    EXPECT_EQ(answer(100000), 2);
    psx_devices_mmio_sync();
    r.cycles = psx_get_cycle_count();
    r.spans = psx_cycles_quiet_spans() - spans0;
    r.drive.resize(cdrom_snapshot_bytes());
    cdrom_snapshot_write(r.drive.data());
    r.dma.resize(dma_snapshot_bytes());
    dma_snapshot_write(r.dma.data());
    psx_cycles_set_quiet_spans_for_tests(true);
    g_idle_skip_enabled = idle_skip;
    return r;
}

// With the spans the busy drive is stepped at once between its events, and the polled registers
// are read without a service: the same values at the same cycles as with every service stepping
// each device through the loop.
TEST_F(Machine, PolledSectorsReadTheSameWithSpans) {
    const PolledRun before = poll_sectors(disc_, 6, false, false);
    EXPECT_EQ(before.spans, 0u);
    EXPECT_GT(before.reads.size(), 10000u);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "register reads without a service" : "a service at every access");
        TearDown();
        SetUp();
        const PolledRun now = poll_sectors(disc_, 6, true, fast);
        // Without the fast reads nearly every access steps a span; with them, few services are left.
        if (fast)
            EXPECT_LT(now.spans, before.reads.size() / 100);
        else
            EXPECT_GT(now.spans, before.reads.size() / 4);
        EXPECT_EQ(now.cycles, before.cycles);
        ASSERT_EQ(now.reads.size(), before.reads.size());
        for (size_t i = 0; i < now.reads.size(); ++i)
            ASSERT_EQ(now.reads[i], before.reads[i]) << "read " << i << ": cycle " << (before.reads[i] >> 8);
        EXPECT_EQ(now.drive, before.drive);
    }
}

// While a sector moves, each service of a few cycles steps the transfer's words in one span: the
// channel's address reads the same at the same cycles as with the words stepped one cycle at a
// time, and the drive, DMA and RAM end alike.
TEST_F(Machine, SectorWordsMoveTheSameInSpans) {
    const PolledRun before = poll_sectors(disc_, 3, false, false, true);
    const std::vector<u8> ram_before(memory_get_ram_ptr() + 0x10000u, memory_get_ram_ptr() + 0x11800u);
    EXPECT_EQ(before.spans, 0u);
    ASSERT_GT(before.madr.size(), 3 * 20u);
    TearDown();
    SetUp();
    const PolledRun now = poll_sectors(disc_, 3, true, false, true);
    EXPECT_GT(now.spans, now.madr.size());
    EXPECT_EQ(now.cycles, before.cycles);
    ASSERT_EQ(now.madr.size(), before.madr.size());
    for (size_t i = 0; i < now.madr.size(); ++i)
        ASSERT_EQ(now.madr[i], before.madr[i]) << "read " << i << ": cycle " << (before.madr[i] >> 32);
    EXPECT_EQ(now.reads, before.reads);
    EXPECT_EQ(now.drive, before.drive);
    EXPECT_EQ(now.dma, before.dma);
    EXPECT_EQ(0, std::memcmp(memory_get_ram_ptr() + 0x10000u, ram_before.data(), ram_before.size()));
}

}  // namespace
