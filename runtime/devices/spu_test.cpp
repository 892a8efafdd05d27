// Register file, sound RAM ports and the IRQ address watch.
#include "runtime/bus/irq.h"
#include "runtime/devices/test/spu_test_util.h"

using namespace spu_test;
using namespace spu_internal;

namespace {

// Drives the SPU through its registers and DMA calls, then compares read-back values with the
// global state behind them: sound RAM, the transfer address, the latches, the voices and the event
// list. Within a test the order of writes matters, because each step starts from the address or
// latch the previous one left. Absolute checks such as one key-on or no IRQ events also need every
// test to begin from a fresh state.
class SpuRegs : public SpuTest {};

TEST_F(SpuRegs, DataPortFillsFromTransferAddress) {
    // The register counts 8-byte units: 0x1234 * 8 = 0x91A0.
    w(0x1F801DA6, 0x1234);
    EXPECT_EQ(transfer_addr, 0x91A0u);
    for (u16 v : {0x1111, 0x2222, 0x3333, 0x4444}) w(0x1F801DA8, v);
    EXPECT_EQ(transfer_addr, 0x91A8u);
    const u8 want[8] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44};
    EXPECT_EQ(std::memcmp(&spu_ram[0x91A0], want, 8), 0);
    // Read back through DMA.
    w(0x1F801DA6, 0x1234);
    // Sound RAM is little-endian, so the halfword at the lower address, 0x1111, lands in the low
    // half of the DMA word.
    EXPECT_EQ(spu_dma_read(), 0x22221111u);
    EXPECT_EQ(spu_dma_read(), 0x44443333u);
}

TEST_F(SpuRegs, PortsWrapAtTheEndOfSoundRam) {
    w(0x1F801DA6, 0xFFFF);  // 0x7FFF8
    // Three halfwords move the address 6 bytes, from 0x7FFF8 to the last halfword at 0x7FFFE.
    for (int i = 0; i < 3; ++i) w(0x1F801DA8, 0);
    ASSERT_EQ(transfer_addr, 0x7FFFEu);
    w(0x1F801DA8, 0xBEEF);
    EXPECT_EQ(spu_ram[0x7FFFE], 0xEF);
    EXPECT_EQ(spu_ram[0x7FFFF], 0xBE);
    EXPECT_EQ(transfer_addr, 0u);

    // A DMA word that would cross the end is not stored, and the address still wraps.
    spu_ram[0x7FFFE] = spu_ram[0x7FFFF] = 0;
    w(0x1F801DA6, 0xFFFF);
    for (int i = 0; i < 3; ++i) w(0x1F801DA8, 0);
    // Four bytes from 0x7FFFE would end at 0x80002. Were the word split across the wrap, 0x34
    // would land at address 0, which the check of spu_ram[0] rules out.
    spu_dma_write(0x12345678);
    EXPECT_EQ(spu_ram[0x7FFFE], 0);
    EXPECT_EQ(spu_ram[0x7FFFF], 0);
    EXPECT_EQ(spu_ram[0], 0);
    EXPECT_EQ(transfer_addr, 2u);
    w(0x1F801DA6, 0xFFFF);
    for (int i = 0; i < 3; ++i) w(0x1F801DA8, 0);
    EXPECT_EQ(spu_dma_read(), 0u);
    EXPECT_EQ(transfer_addr, 2u);
}

TEST_F(SpuRegs, IrqFiresOncePerAcknowledgeAtTheWatchedAddress) {
    i_stat = 0;
    w(0x1F801DA4, 0x0100);
    // Bit 15 enables the SPU and bit 6 the IRQ. The transfer address is not yet in the watched
    // unit, so enabling alone records nothing.
    w(0x1F801DAA, 0x8040);
    EXPECT_TRUE(events_of_kind(SPU_EV_IRQ).empty());
    w(0x1F801DA6, 0x0100);  // transfer address 0x800 is watched
    auto irqs = events_of_kind(SPU_EV_IRQ);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0].addr, 0x800u);
    EXPECT_EQ(irqs[0].v, 0xFF);
    EXPECT_EQ(i_stat & (1u << 9), 1u << 9);  // interrupt line 9
    EXPECT_EQ(spu_read(0x1F801DAE) & 0x40, 0x40);

    // The flag is still latched from the first hit, so further accesses to the unit stay silent
    // until bit 6 is cleared.
    spu_dma_write(1);  // 0x800 again
    spu_dma_write(2);  // 0x804, same 8-byte unit
    EXPECT_EQ(events_of_kind(SPU_EV_IRQ).size(), 1u);
    ASSERT_EQ(transfer_addr, 0x808u);

    // Acknowledge and re-enable with the transfer address past the unit: nothing fires.
    w(0x1F801DAA, 0x8000);
    EXPECT_EQ(spu_read(0x1F801DAE) & 0x40, 0);
    w(0x1F801DAA, 0x8040);
    EXPECT_EQ(events_of_kind(SPU_EV_IRQ).size(), 1u);

    // With the transfer address still inside the unit, re-enabling fires again.
    w(0x1F801DAA, 0x8000);
    w(0x1F801DA6, 0x0100);
    spu_dma_write(3);  // now at 0x804
    EXPECT_EQ(events_of_kind(SPU_EV_IRQ).size(), 1u);
    // Enabling checks the current transfer address at once. It is 0x804, yet the event reports the
    // start of the unit, 0x800.
    w(0x1F801DAA, 0x8040);
    irqs = events_of_kind(SPU_EV_IRQ);
    ASSERT_EQ(irqs.size(), 2u);
    EXPECT_EQ(irqs[1].addr, 0x800u);
}

TEST_F(SpuRegs, NoIrqWhileTheSpuIsDisabled) {
    // Bit 6 is set without bit 15, so neither the address write nor the DMA write may raise the
    // flag.
    w(0x1F801DAA, 0x0040);
    w(0x1F801DA4, 0x0100);
    w(0x1F801DA6, 0x0100);
    spu_dma_write(0);
    EXPECT_TRUE(events_of_kind(SPU_EV_IRQ).empty());
    EXPECT_EQ(irq_flag, 0);
}

TEST_F(SpuRegs, SweepFormVolumeReadsTheLevel) {
    w(vreg(0, V_VOL_L), 0x1000);  // fixed: level 0x2000
    EXPECT_EQ(spu_read(vreg(0, V_VOL_L)), 0x1000);
    EXPECT_EQ(spu_read(0x1F801E00), 0x2000);
    // Rate 0x7F gives an increment of 0x8000 >> 20 = 0, which env_rule_make leaves at 0 for this
    // rate alone. The register now reads back the level instead of the value written.
    w(vreg(0, V_VOL_L), 0x8000 | 0x7F);  // sweep that never moves: level stays 0x2000
    EXPECT_EQ(spu_read(vreg(0, V_VOL_L)), 0x2000);
    EXPECT_EQ(spu_read(0x1F801E00), 0x2000);

    w(0x1F801D80, 0x3000);
    EXPECT_EQ(spu_read(0x1F801D80), 0x3000);
    EXPECT_EQ(spu_read(0x1F801DB8), 0x6000);
    w(0x1F801D80, 0x8000 | 0x7F);
    EXPECT_EQ(spu_read(0x1F801D80), 0x6000);
}

TEST_F(SpuRegs, EndFlagsAreReadOnlyLatches) {
    // The 24 voice bits are split over two registers: voices 0-15 in the first, 16-23 in the
    // second.
    endx_latch = 0xABCDEF;
    EXPECT_EQ(spu_read(0x1F801D9C), 0xCDEF);
    EXPECT_EQ(spu_read(0x1F801D9E), 0x00AB);
    w(0x1F801D9C, 0);
    w(0x1F801D9E, 0);
    EXPECT_EQ(endx_latch, 0xABCDEFu);
}

TEST_F(SpuRegs, KeyOffOfAnInactiveVoiceDoesNothing) {
    w(vreg(5, V_ADSR_LO), 0x00FF);
    // key_off skips inactive voices before recording or changing anything, but the latch still
    // keeps the mask as written.
    w(0x1F801D8C, 1u << 5);
    EXPECT_TRUE(events_of_kind(SPU_EV_KEYOFF).empty());
    EXPECT_EQ(voices[5].env_phase, ENV_ATTACK);
    EXPECT_EQ(koff_latch, 1u << 5);

    w(vreg(17, V_START), 0x0200);
    // Bit 1 of the upper register is voice 16 + 1. The latch holds all 16 bits written, while
    // key_on_count shows that a single voice started.
    w(0x1F801D8A, 0xFF02);  // only bits 0-7 count: voice 17
    EXPECT_EQ(voices[17].active, 1);
    EXPECT_EQ(voices[17].cur_addr, 0x1000u);
    EXPECT_EQ(kon_latch, 0xFF020000u);
    EXPECT_EQ(key_on_count, 1u);
    w(0x1F801D8E, 0x0002);
    EXPECT_EQ(voices[17].env_phase, ENV_RELEASE);
    ASSERT_EQ(events_of_kind(SPU_EV_KEYOFF).size(), 1u);
    EXPECT_EQ(events_of_kind(SPU_EV_KEYOFF)[0].v, 17);
}

TEST_F(SpuRegs, StatusAndPlainStorage) {
    w(0x1F801DAA, 0x80A5);  // enabled, reverb writes, bits 5, 2, 0
    EXPECT_EQ(spu_read(0x1F801DAE), 0x25 | 0x80);
    // 0x200 is the middle of the 0x400-byte capture buffer, and status bit 11 reports the second
    // half.
    capture_pos = 0x200;
    EXPECT_EQ(spu_read(0x1F801DAE) & 0x800, 0x800);
    w(0x1F801DC4, 0x1234);
    EXPECT_EQ(spu_read(0x1F801DC4), 0x1234);
    w(0x1F801DA0, 0x5555);  // unnamed register: plain storage
    EXPECT_EQ(spu_read(0x1F801DA0), 0x5555);
    EXPECT_EQ(spu_read(0x1F801E60), 0);
    w(0x1F801E00, 0x7777);  // read-only window
    EXPECT_EQ(spu_read(0x1F801E00), 0);
    // 0x0123 * 8 = 0x918, which is cut down to a 16-byte block boundary.
    w(vreg(2, V_REPEAT), 0x0123);
    EXPECT_EQ(voices[2].repeat_addr, 0x910u);
    w(0x1F801DA2, 0xF000);
    EXPECT_EQ(rev_cur, 0x78000u);
    EXPECT_EQ(spu_ctrl_read(), 0x80A5);
    EXPECT_EQ(spu_get_ram_bytes(), 524288u);
    EXPECT_EQ(spu_dma_ready(), 1);
}

}  // namespace
