// Placeholder memory bus until its module lands: guest RAM and the scratchpad exist as plain
// bytes, the ROM reads as zeros and every other address reads 0 and drops writes. No guard or
// device sees any access. The real module replaces these lines and deletes them here.
#include <cstring>

#include "runtime/core/bus.h"

namespace {
u8 s_ram[0x800000];
u8 s_scratch[1024];
u8 s_rom[524288];

u8* host_byte(u32 a) {
    if (a >= 0xC0000000u) return nullptr;
    if ((a & 0x1F800000u) == 0) return s_ram + (a & g_psx_ram_mask);
    u32 p = a & 0x1FFFFFFFu;
    if (p - 0x1F800000u < 1024u) return s_scratch + (p & 0x3FFu);
    if (p - 0x1FC00000u < sizeof s_rom) return s_rom + (p - 0x1FC00000u);
    return nullptr;
}
u32 read_n(u32 a, u32 n) {
    u32 v = 0;
    for (u32 i = 0; i < n; ++i)
        if (u8* b = host_byte(a + i)) v |= static_cast<u32>(*b) << (8 * i);
    return v;
}
void write_n(u32 a, u32 v, u32 n) {
    u32 p = a & 0x1FFFFFFFu;
    if (a < 0xC0000000u && p - 0x1FC00000u < sizeof s_rom) return;  // ROM
    for (u32 i = 0; i < n; ++i)
        if (u8* b = host_byte(a + i)) *b = static_cast<u8>(v >> (8 * i));
}
}  // namespace

u8* memory_get_ram_ptr() { return s_ram; }
const u8* memory_get_bios_rom() { return s_rom; }
u32 g_psx_ram_mask = 0x1FFFFF;
u32 g_psx_ram_size = 0x200000;
u32 psx_read_word(u32 a) { return read_n(a, 4); }
u32 psx_read_half(u32 a) { return read_n(a, 2); }
u32 psx_read_byte(u32 a) { return read_n(a, 1); }
void psx_write_word(u32 a, u32 v) { write_n(a, v, 4); }
void psx_write_half(u32 a, u32 v) { write_n(a, v, 2); }
void psx_write_byte(u32 a, u32 v) { write_n(a, v, 1); }
void psx_host_write_word(u32 a, u32 v) { write_n(a, v, 4); }
