// Memory bus: host access to guest memory.
#pragma once

#include "psx_types.h"

// Host pointer to guest main RAM (8 MiB of host memory); null before the bus is set up.
u8* memory_get_ram_ptr();

inline constexpr u32 PSX_RAM_BUFFER_BYTES = 0x800000;  // always 8 MiB of host memory
inline constexpr u32 PSX_RAM_2MB = 0x200000;
inline constexpr u32 PSX_MOD_GPU_DMA_BYTES = 0x800000;

extern u8* g_psx_ram;       // the 8 MiB RAM buffer
extern u32 g_psx_ram_size;  // 0x200000 or 0x800000
extern u32 g_psx_ram_mask;  // g_psx_ram_size - 1

// Register-window accesses that hit no register.
extern u64 g_io_openbus_reads;
extern u64 g_io_openbus_writes;

// Guest word access (DMA and host code acting for the guest use these too).
u32 psx_read_word(u32 address);
void psx_write_word(u32 address, u32 value);

// The mod GPU-DMA arena: host buffer and the bytes in use (only those exist for the guest).
extern u8 mod_gpu_dma_memory[PSX_MOD_GPU_DMA_BYTES];
extern u32 mod_gpu_dma_memory_used;

// A 24-bit list pointer: unchanged when it addresses the used arena, else a main-RAM offset.
u32 psx_mod_gpu_dma_resolve_address(u32 address);
// Whether, and where in host memory, [address, address + len) lies in the used arena.
bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len);
const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len);
