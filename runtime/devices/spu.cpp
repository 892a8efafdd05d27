// SPU register file, sound RAM, the data and DMA ports, the IRQ address watch and the reset.
//
// Data flow. In: the bus's register reads and writes (spu_read/spu_write through the bus's
// device table), DMA channel 4 into and out of sound RAM, CD audio frames from the drive
// (spu_cd_audio_push), and guest time (the sample event of the device timing table, and
// spu_catch_up when the host wants samples). Out: mixed stereo frames in the output ring that
// the host's audio pulls (spu_output_pop), and the SPU interrupt (IRQ 9) when a voice or
// transfer touches the watched address.
#include <cstring>

#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_internal.h"

namespace spu_internal {

// Holds the register file and sound RAM and turns bus and DMA accesses into actions on voices,
// volumes, reverb and transfers. Register and DMA accesses first call spu_catch_up, so samples
// already due are mixed before the access takes effect. The data port and DMA share transfer_addr,
// a byte address that moves on with each transfer and is compared with the watched address on the
// way. Some registers read back live state instead of the value last written.
u16 spu_regs[256];
u8 spu_ram[kRamBytes];
u32 g_spu_ram_write_gen = 1;
u32 g_spu_ram_block_gen[k_spu_ram_blocks];
u32 transfer_addr;
u8 irq_flag;
u32 kon_latch, koff_latch, endx_latch;
u32 key_on_count;
u32 capture_pos;

// Compares in units of 8 bytes, the resolution of the address register. Four bytes from 0x1006
// cover units 0x200 and 0x201, so a watch on either one fires. n must be at least 1, and the
// enable bit is not looked at here.
void spu_irq_check_enabled(u32 addr, u32 n) {
    const u32 target = spu_regs[R_IRQ_ADDR];
    const u32 first = addr >> 3;
    const u32 last = (addr + n - 1) >> 3;
    if (target < first || target > last) return;
    if (irq_flag) return;  // fires once until acknowledged
    irq_flag = 1;
    psx_irq_raise(9, static_cast<int>(target << 3));
    spu_event_record(SPU_EV_IRQ, 0xFF, target << 3);
}

// With bit 15 clear the value is a fixed volume, doubled to the 16-bit scale: 0x3FFF becomes
// 0x7FFE. With bit 15 set the level is left alone, so a sweep starts from the volume reached so
// far.
void spu_volume_write(u16 value, SpuSweep& sw) {
    if (!(value & 0x8000)) sw.level = static_cast<i16>(static_cast<u16>(value << 1));
    sw.counter = 0;
}

}  // namespace spu_internal

using namespace spu_internal;

namespace {

u16 status_read() {
    // Bits 0-5 repeat the control register and bit 7 repeats its bit 5. Bit 6 is the latched
    // interrupt, and bit 11 follows the half of the capture buffer given by capture_pos.
    const u16 c = ctrl();
    u16 s = c & 0x3F;
    if (irq_flag) s |= 0x40;
    if (c & 0x20) s |= 0x80;
    if (capture_pos & 0x200) s |= 0x800;
    return s;
}

// Current volume as the hardware's read-only windows show it.
u16 current_volume(u16 reg, const SpuSweep& sw) {
    return (reg & 0x8000) ? static_cast<u16>(sw.level) : static_cast<u16>(reg << 1);
}

}  // namespace

u16 spu_read(u32 address) {
    spu_catch_up();
    // This window lies above the register file, so it is tested before the range check below. It
    // has 4 bytes for each of 24 voices: 0x1F801E06 is voice 1, right side, hence spu_regs[9] and
    // sweep_voice_env[3].
    if (address >= 0x1F801E00 && address < 0x1F801E60) {
        const u32 v = (address - 0x1F801E00) >> 2;
        const u32 side = (address >> 1) & 1;
        return current_volume(spu_regs[v * 8 + side], sweep_voice_env[v * 2 + side]);
    }
    if (address < 0x1F801C00 || address >= 0x1F801E00) return 0;
    const u32 idx = (address - 0x1F801C00) >> 1;
    if (idx < 0xC0) {
        const u32 v = idx >> 3;
        switch (idx & 7) {
        case V_VOL_L:
        case V_VOL_R: {
            const u16 reg = spu_regs[idx];
            // A fixed volume reads back as written, not doubled as in the current-volume window; a
            // sweeping one gives its live level.
            return (reg & 0x8000) ? static_cast<u16>(sweep_voice_env[v * 2 + (idx & 1)].level)
                                  : reg;
        }
        case V_ENV: return static_cast<u16>(voices[v].env);
        default: return spu_regs[idx];
        }
    }
    switch (idx) {
    case R_MAIN_L:
    case R_MAIN_R: {
        const u16 reg = spu_regs[idx];
        return (reg & 0x8000) ? static_cast<u16>(sweep_main_env[idx - R_MAIN_L].level) : reg;
    }
    // These bits come from endx_latch, so a value the guest writes to this register does not show
    // up in reads.
    case R_ENDX_LO: return static_cast<u16>(endx_latch & 0xFFFF);
    case R_ENDX_HI: return static_cast<u16>((endx_latch >> 16) & 0xFF);
    case R_STATUS: return status_read();
    case R_CUR_MAIN_L:
    case R_CUR_MAIN_R: {
        const u32 side = idx - R_CUR_MAIN_L;
        return current_volume(spu_regs[R_MAIN_L + side], sweep_main_env[side]);
    }
    default: return spu_regs[idx];
    }
}

void spu_write(u32 address, u16 value) {
    spu_catch_up();
    if (address < 0x1F801C00 || address >= 0x1F801E00) return;
    audio_trace_event(kAudioEventReg, static_cast<i32>(address), value);
    const u32 idx = (address - 0x1F801C00) >> 1;
    // Stored before the switch because the handlers use it: the address check compares with
    // spu_regs[R_IRQ_ADDR] and must see the new value.
    spu_regs[idx] = value;
    if (idx < 0xC0) {
        const u32 v = idx >> 3;
        switch (idx & 7) {
        case V_VOL_L:
        case V_VOL_R: spu_volume_write(value, sweep_voice_env[v * 2 + (idx & 1)]); break;
        // Rounded down to a 16-byte sample block: 0x0201 gives 0x1008, then 0x1000.
        case V_REPEAT: voices[v].repeat_addr = (static_cast<u32>(value) << 3) & 0x7FFF0; break;
        default: break;
        }
        return;
    }
    switch (idx) {
    case R_MAIN_L:
    case R_MAIN_R: spu_volume_write(value, sweep_main_env[idx - R_MAIN_L]); break;
    case R_KON_LO:
        kon_latch = (kon_latch & 0xFFFF0000u) | value;
        key_on(value);
        break;
    case R_KON_HI:
        // The latch keeps the full 16 bits, while key_on gets just the low 8, moved up to voices
        // 16-23. Writing 0x0001 here keys on voice 16.
        kon_latch = (kon_latch & 0xFFFFu) | (static_cast<u32>(value) << 16);
        key_on(static_cast<u32>(value & 0xFF) << 16);
        break;
    case R_KOFF_LO:
        koff_latch = (koff_latch & 0xFFFF0000u) | value;
        key_off(value);
        break;
    case R_KOFF_HI:
        koff_latch = (koff_latch & 0xFFFFu) | (static_cast<u32>(value) << 16);
        key_off(static_cast<u32>(value & 0xFF) << 16);
        break;
    case R_REV_BASE: rev_cur = static_cast<u32>(value) << 3; break;
    // Moving the watch onto the current transfer address can fire at once, without a transfer;
    // setting the transfer address or the enable bit is checked the same way.
    case R_IRQ_ADDR: spu_irq_check(transfer_addr, 2); break;
    case R_TRANSFER_ADDR:
        transfer_addr = (static_cast<u32>(value) << 3) & 0x7FFF8;
        spu_irq_check(transfer_addr, 2);
        break;
    case R_TRANSFER_DATA:
        spu_irq_check(transfer_addr, 2);
        ram_write16(transfer_addr, value);
        transfer_addr = (transfer_addr + 2) & 0x7FFFF;
        break;
    case R_CTRL:
        // Writing control with bit 6 clear acknowledges the interrupt. Until then irq_flag blocks
        // further ones.
        if (!(value & 0x40))
            irq_flag = 0;
        else
            spu_irq_check(transfer_addr, 2);
        break;
    default: break;
    }
}

void spu_dma_write(u32 word) {
    spu_catch_up();
    spu_irq_check(transfer_addr, 4);
    // A word that would run past the end of sound RAM is not stored, but the address still
    // advances and wraps: from 0x7FFFE it goes to 2. The read below returns 0 in that case.
    if (transfer_addr + 3 <= 0x7FFFF) {
        u8* p = &spu_ram[transfer_addr];
        p[0] = static_cast<u8>(word);
        p[1] = static_cast<u8>(word >> 8);
        p[2] = static_cast<u8>(word >> 16);
        p[3] = static_cast<u8>(word >> 24);
        ram_mark(transfer_addr);
    }
    transfer_addr = (transfer_addr + 4) & 0x7FFFF;
}

u32 spu_dma_read() {
    spu_catch_up();
    spu_irq_check(transfer_addr, 4);
    u32 w = 0;
    if (transfer_addr + 3 <= 0x7FFFF) {
        const u8* p = &spu_ram[transfer_addr];
        w = static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) |
            (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24);
    }
    transfer_addr = (transfer_addr + 4) & 0x7FFFF;
    return w;
}

int spu_dma_ready() { return 1; }
u16 spu_ctrl_read() { return ctrl(); }
u8* spu_get_ram() { return spu_ram; }
u8* spu_get_ram_ptr() { return spu_ram; }
u32 spu_get_ram_bytes() { return kRamBytes; }

u32 spu_ram_written_open() { return ++g_spu_ram_write_gen; }
bool spu_ram_block_written_since(u32 block, u32 gen) {
    // The signed difference keeps the comparison right when the counter wraps, as long as the two
    // are less than 2^31 apart: block 1 against gen 0xFFFFFFFF gives 2, so it counts as written. A
    // block number out of range gives false.
    return block < k_spu_ram_blocks && static_cast<i32>(g_spu_ram_block_gen[block] - gen) >= 0;
}
void spu_ram_note_all_written() {
    for (u32& g : g_spu_ram_block_gen) g = g_spu_ram_write_gen;
}

void spu_init() {
    banks_reset();
    std::memset(spu_ram, 0, sizeof spu_ram);
    // The generation counter is not reset, so numbers held by readers stay comparable and their
    // copies of the old contents are seen as outdated.
    spu_ram_note_all_written();
    std::memset(spu_regs, 0, sizeof spu_regs);
    voice_reset_all();
    private_state_clear();
    event_reset_internal();
    transfer_addr = 0;
    key_on_count = 0;
    endx_latch = kon_latch = koff_latch = 0;
    irq_flag = 0;
    capture_pos = 0;
    reverb_reset();
    mix_reset();
    spu_shadow_reset();
    // The clock starts once the state that mixing uses has been reset.
    mix_start_clock();
}
