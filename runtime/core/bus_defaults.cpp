// Placeholder memory bus until its module lands: plain guest RAM (2 MiB seen through the 8 MiB
// window) and the GPU-DMA arena, word access only, no devices behind the register window.
// The real module replaces these lines and deletes them here.
#include <cstring>

#include "runtime/core/bus.h"

namespace {
alignas(64) u8 s_ram[PSX_RAM_BUFFER_BYTES];

bool arena_offset(u32 address, u32 len, u32* offset) {
    const u32 r = (address & 0x1FFFFFFFu) - 0x800000u;
    if (len == 0 || r > 0x7FFFFFu || mod_gpu_dma_memory_used > PSX_MOD_GPU_DMA_BYTES) return false;
    if (r > mod_gpu_dma_memory_used || mod_gpu_dma_memory_used - r < len) return false;
    *offset = r;
    return true;
}
}  // namespace

u8* g_psx_ram = s_ram;
u32 g_psx_ram_size = PSX_RAM_2MB;
u32 g_psx_ram_mask = PSX_RAM_2MB - 1;
u64 g_io_openbus_reads = 0;
u64 g_io_openbus_writes = 0;
alignas(64) u8 mod_gpu_dma_memory[PSX_MOD_GPU_DMA_BYTES];
u32 mod_gpu_dma_memory_used = 0;

u8* memory_get_ram_ptr() { return s_ram; }

u32 psx_read_word(u32 address) {
    const u32 phys = address & 0x1FFFFFFCu;
    u32 v = 0, off = 0;
    if (phys < 0x800000u)
        std::memcpy(&v, s_ram + (phys & g_psx_ram_mask), 4);
    else if (arena_offset(phys, 4, &off))
        std::memcpy(&v, mod_gpu_dma_memory + off, 4);
    return v;
}

void psx_write_word(u32 address, u32 value) {
    const u32 phys = address & 0x1FFFFFFCu;
    u32 off = 0;
    if (phys < 0x800000u)
        std::memcpy(s_ram + (phys & g_psx_ram_mask), &value, 4);
    else if (arena_offset(phys, 4, &off))
        std::memcpy(mod_gpu_dma_memory + off, &value, 4);
}

u32 psx_mod_gpu_dma_resolve_address(u32 address) {
    const u32 a = address & 0xFFFFFCu;
    const u32 r = a - 0x800000u;
    if (r <= 0x7FFFFFu && mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_BYTES &&
        mod_gpu_dma_memory_used >= r && mod_gpu_dma_memory_used - r >= 4)
        return a;
    return a & g_psx_ram_mask & 0x7FFFFFu;
}

bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len) {
    u32 off = 0;
    return arena_offset(address, len, &off);
}

const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len) {
    u32 off = 0;
    return arena_offset(address, len, &off) ? mod_gpu_dma_memory + off : nullptr;
}
