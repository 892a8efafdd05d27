// PLACEHOLDER memory bus until the real one lands: 2 MiB of RAM in the RAM window (all
// segments), nothing else mapped (reads 0, writes dropped). The real bus replaces this file.
#include <cstring>

#include "runtime/core/bus.h"

namespace {
u8 s_ram_placeholder[0x800000];

bool ram_offset(u32 address, u32 bytes, u32* off) {
    u32 phys = address & 0x1FFFFFFFu;
    if (phys & 0x1F800000u) return false;
    u32 o = phys & g_psx_ram_mask;
    if (o > g_psx_ram_size - bytes) return false;
    *off = o;
    return true;
}

u32 load(u32 address, u32 bytes) {
    u32 off = 0;
    if (!ram_offset(address, bytes, &off)) return 0;
    u32 v = 0;
    std::memcpy(&v, g_psx_ram + off, bytes);
    return v;
}

void store(u32 address, u32 value, u32 bytes) {
    u32 off = 0;
    if (ram_offset(address, bytes, &off)) std::memcpy(g_psx_ram + off, &value, bytes);
}
}  // namespace

u8* g_psx_ram = s_ram_placeholder;
u32 g_psx_ram_size = 0x200000;
u32 g_psx_ram_mask = 0x1FFFFF;

u8* memory_get_ram_ptr() { return g_psx_ram; }
void memory_clear_low_boot_scratch() {}

u32 psx_read_word(u32 a) { return load(a & ~3u, 4); }
u32 psx_read_half(u32 a) { return load(a & ~1u, 2); }
u32 psx_read_byte(u32 a) { return load(a, 1); }
void psx_write_word(u32 a, u32 v) { store(a & ~3u, v, 4); }
void psx_write_half(u32 a, u32 v) { store(a & ~1u, v & 0xFFFFu, 2); }
void psx_write_byte(u32 a, u32 v) { store(a, v & 0xFFu, 1); }
void psx_host_write_word(u32 a, u32 v) { store(a & ~3u, v, 4); }
bool psx_peek_word(u32 a, u32* out) {
    u32 off = 0;
    if (!ram_offset(a & ~3u, 4, &off)) return false;
    std::memcpy(out, g_psx_ram + off, 4);
    return true;
}
