// Guest services of the plugin interface: calls into guest functions (charged, or with guest time
// frozen), RAM writes as a CD-ROM DMA or as host stores, sample banks and private SPU voices, SPU
// uploads, the SDK's image load into VRAM, and CD reads completed from resident data. Each checks
// its arguments and forwards to the machine; every refusal is a silent 0. Inside the host-output
// scope none of them acts.
#include <cstddef>
#include <cstring>

#include "psx_cpu.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/bios_backend.h"

namespace ph = HalcyneV4::plugin_host;

namespace {

// Gives plugins checked entry points into the running machine. The three guest-call services meet
// in call_guest, which saves the registers, dispatches and puts them back; the uncharged pair goes
// through call_uncharged, which wraps that in a frozen cycle section. The RAM, SPU and image
// services check their arguments and then drive the bus or the device registers in the order the
// hardware expects. A resident CD read hands the drive a callback, so the copy into RAM happens
// inside the drive's own completion.
constexpr u32 k_sector_bytes = 2048;

bool in_host_output() { return ph::host_output_scope() != 0; }

// User space and the two kernel mirrors, inside the configured RAM, the whole run.
bool ram_range_ok(u32 address, u32 length) {
    // Tested before the mask, which drops the segment bits and could fold such an address onto
    // RAM.
    if (address > 0xBFFFFFFFu) return false;
    const u32 phys = address & ph::k_phys_mask;
    // Comparing what is left with the length avoids a sum that could wrap. 16 bytes starting 16
    // below the RAM size fit, 16 bytes starting 15 below do not; a length of 0 still needs a start
    // inside RAM.
    return phys < g_psx_ram_size && g_psx_ram_size - phys >= length;
}

// The timing tail of CPUState: from the multiply/divide ready cycle to its end.
constexpr std::size_t k_tail_offset = offsetof(CPUState, muldiv_ready_cycle);
// Runs to the end of the struct, so a field placed after muldiv_ready_cycle in CPUState is also
// rolled back by an uncharged call.
constexpr std::size_t k_tail_bytes = sizeof(CPUState) - k_tail_offset;

// Runs a guest function to its return and gives back its v0. Only gpr, pc, hi and lo are restored;
// stores the function made in RAM stay.
u32 call_guest(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3) {
    // Plain arrays: a long jump out of the guest code must find nothing to unwind here.
    u32 gpr[32];
    std::memcpy(gpr, cpu->gpr, sizeof gpr);
    const u32 pc = cpu->pc, hi = cpu->hi, lo = cpu->lo;
    // The first four arguments travel in a0 to a3. Register 29 is left alone, so the function runs
    // on the guest's current stack.
    cpu->gpr[4] = a0;
    cpu->gpr[5] = a1;
    cpu->gpr[6] = a2;
    cpu->gpr[7] = a3;
    cpu->gpr[31] = return_address;
    psx_snapshot_host_call_begin();
    psx_dispatch_call(cpu, function, return_address);
    // Read before the restore below overwrites gpr[2].
    const u32 v0 = cpu->gpr[2];
    std::memcpy(cpu->gpr, gpr, sizeof gpr);
    cpu->pc = pc;
    cpu->hi = hi;
    cpu->lo = lo;
    // Closed only after the registers are back, so the bracket covers the restore too.
    psx_snapshot_host_call_end();
    return v0;
}

u32 call_uncharged(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3, u32 budget,
                   int* thawed, u64* counted) {
    // Cleared ahead of the refusals, so a refused call reports 0 for both.
    if (thawed) *thawed = 0;
    if (counted) *counted = 0;
    if (!cpu || in_host_output()) return 0;
    unsigned char tail[k_tail_bytes];
    // Taken before any guest code runs, as the call itself moves these timing fields.
    std::memcpy(tail, reinterpret_cast<const unsigned char*>(cpu) + k_tail_offset, k_tail_bytes);
    psx_cycle_freeze_state save{};
    // Inside a frozen section already: the call runs in that one, counted towards its budget.
    const bool opened = psx_cycle_uncharged_begin(&save, budget);
    u32 v0 = 0;
    if (!in_host_output()) v0 = call_guest(cpu, function, return_address, a0, a1, a2, a3);
    // A nested call leaves both outputs at 0 and the tail alone: the count, the thaw and the
    // rollback belong to the call that opened the section.
    if (!opened) return v0;
    // Read while the section is still open.
    const u64 cycles = psx_cycle_uncharged_counted();
    const bool uncharged = psx_cycle_uncharged_end(&save);
    // After a thaw guest time has really passed, so the tail must stay as the call left it; it is
    // rolled back only if the clock was too.
    if (uncharged) std::memcpy(reinterpret_cast<unsigned char*>(cpu) + k_tail_offset, tail, k_tail_bytes);
    if (thawed) *thawed = uncharged ? 0 : 1;
    if (counted) *counted = cycles;
    return v0;
}

// Carries the copy's arguments through the drive's void pointer. It borrows the caller's data and
// lives on the stack of psx_mod_resident_cd_read, so it is valid only during that call.
struct ResidentRead {
    u32 destination;
    const u8* data;
    u32 bytes;
    i32 lba;
};

int resident_copy(void* user) {
    if (in_host_output()) return 0;
    const auto* r = static_cast<const ResidentRead*>(user);
    return dma_host_cdrom_write(r->destination, r->data, r->bytes, r->lba);
}

}  // namespace

u32 psx_mod_call_guest(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3) {
    if (!cpu || in_host_output()) return 0;
    return call_guest(cpu, function, return_address, a0, a1, a2, a3);
}

u32 psx_mod_call_guest_uncharged(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3,
                                 u32 budget, int* thawed) {
    return call_uncharged(cpu, function, return_address, a0, a1, a2, a3, budget, thawed, nullptr);
}

u32 psx_mod_call_guest_uncharged_counted(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2,
                                         u32 a3, u32 budget, int* thawed, u64* counted) {
    return call_uncharged(cpu, function, return_address, a0, a1, a2, a3, budget, thawed, counted);
}

int psx_mod_dma_write_ram(u32 address, const void* data, u32 length, i32 lba) {
    if (in_host_output()) return 0;
    return dma_host_cdrom_write(address, static_cast<const u8*>(data), length, lba) ? 1 : 0;
}

int psx_mod_host_write_ram(u32 address, const void* data, u32 length) {
    // Null data is accepted with a length of 0, and the address must still be in RAM.
    if (in_host_output() || (!data && length) || !ram_range_ok(address, length)) return 0;
    const u8* p = static_cast<const u8*>(data);
    u32 a = address;
    u32 left = length;
    // Single bytes up to a word boundary, then words, then the rest: 9 bytes at 0x80000001 become
    // 3 bytes, 1 word and 2 bytes.
    for (; left && (a & 3u); --left) psx_host_write_byte(a++, *p++);
    for (; left >= 4; left -= 4, a += 4, p += 4)
        psx_host_write_word(a, u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24);
    for (; left; --left) psx_host_write_byte(a++, *p++);
    return 1;
}

int psx_mod_spu_sample_bank(u32 bank, const void* data, u32 length) {
    if (in_host_output()) return 0;
    return spu_register_sample_bank(bank, data, length);
}

u32 psx_mod_spu_sample_bank_epoch() { return spu_sample_bank_epoch(); }

int psx_mod_spu_bind_voice_bank(u32 voice, u32 bank) {
    if (in_host_output()) return 0;
    return spu_bind_next_voice_bank(voice, bank);
}

int psx_mod_spu_private_voice_play(u32 voice, u32 bank, const PrivateVoiceParams* params, u32 mode) {
    if (in_host_output() || !params) return 0;
    // The parameters are taken as eight 16-bit values in declaration order, so the struct's layout
    // must match what the SPU call expects.
    u16 regs[8];
    std::memcpy(regs, params, sizeof regs);
    return spu_private_voice_play(voice, bank, regs, mode);
}

void psx_mod_spu_private_voice_stop(u32 mask) {
    if (in_host_output()) return;
    // One bit for each of the 24 SPU voices.
    spu_private_voice_stop(mask & 0xFFFFFFu);
}

int psx_mod_spu_private_voice_volume(u32 voice, u16 left, u16 right) {
    if (in_host_output()) return 0;
    // The same bits read as signed: 0xC000 becomes -16384.
    return spu_private_voice_volume(voice, static_cast<i16>(left), static_cast<i16>(right));
}

u32 psx_mod_spu_private_voice_active() { return spu_private_voice_active(); }

int psx_mod_spu_upload(u32 spu_address, u32 guest_address, u32 length, int end_transfer) {
    if (in_host_output()) return 0;
    if ((spu_address & 7u) || spu_address > 0x7FFFFu || (guest_address & 3u) || (length & 3u) || length > 0x80000u ||
        !ram_range_ok(guest_address, length))
        return 0;
    // The transfer address register counts in 8-byte units: 0x7FFF8 is written as 0xFFFF.
    spu_write(0x1F801DA6u, static_cast<u16>(spu_address / 8u));
    // Clears the transfer mode, bits 4 and 5, and keeps the other control bits; 0x20 then selects
    // DMA write.
    const u16 stopped = static_cast<u16>(spu_ctrl_read() & 0xFFCFu);
    spu_write(0x1F801DAAu, static_cast<u16>(stopped | 0x20u));
    for (u32 off = 0; off < length; off += 4) spu_dma_write(psx_mod_read_word(guest_address + off));
    // Without the end flag the SPU stays in DMA-write mode after the last word.
    if (end_transfer) spu_write(0x1F801DAAu, stopped);
    return 1;
}

int psx_mod_psyq_load_image(u32 x, u32 y, u32 width, u32 height, u32 source) {
    if (in_host_output()) return 0;
    if (width < 1 || width > 1024 || height < 1 || height > 512 || x >= 1024 || y >= 512 || (source & 3u)) return 0;
    // Two 16-bit pixels to a word, rounded up: 3 x 3 is 9 pixels, so 5 words. The limits above
    // keep the product far from overflow.
    const u32 words = (width * height + 1) / 2;
    if (!ram_range_ok(source, words * 4)) return 0;
    gpu_set_gp0_source(source);
    // DMA direction off, then the texture cache flush, then the CPU-to-VRAM copy with its position
    // and size. The pixel words must follow directly, as the GPU takes them as the copy's data.
    gpu_write_gp1(0x04000000u);
    gpu_write_gp0(0x01000000u);
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(x | y << 16);
    gpu_write_gp0(width | height << 16);
    for (u32 i = 0; i < words; ++i) {
        const u32 a = source + i * 4;
        gpu_set_gp0_source(a);
        gpu_write_gp0(psx_mod_read_word(a));
    }
    // Direction 2, CPU to GP0, is set only from 16 words up: a 6 x 5 image has 15 and leaves the
    // direction off.
    if (words > 15) gpu_write_gp1(0x04000002u);
    return 1;
}

int psx_mod_resident_cd_read(u32 destination, const void* data, u32 lba, u32 count) {
    // 0x1FFFFF sectors are 0xFFFFF800 bytes; one more would wrap the 32-bit byte count to 0.
    if (count < 1 || count > 0x1FFFFFu || !data || (destination & 3u) || in_host_output()) return 0;
    const u8* bytes = static_cast<const u8*>(data);
    ResidentRead read{destination, bytes, count * k_sector_bytes, static_cast<i32>(lba)};
    // The run's last sector is passed separately, for the drive to hold against the disc before
    // the callback copies anything.
    return cdrom_resident_complete_read(static_cast<i32>(lba), static_cast<i32>(count),
                                        bytes + (count - 1) * k_sector_bytes, resident_copy, &read);
}

int psx_mod_resident_cd_sector(u32 lba, const void* data) {
    if (!data || in_host_output()) return 0;
    return cdrom_resident_feed_sector(static_cast<i32>(lba), static_cast<const u8*>(data));
}
