// 32-bit digests of the emulated machine, one per part of the state, so that two runs that
// should be identical can be compared frame by frame and a difference pinned to a part. Every
// digest is a CRC-32 (zlib's); a value-list digest is the CRC-32 of its 32-bit values, each as
// four little-endian bytes. Emulation thread only: they serialise live device state.
#pragma once

#include "psx_types.h"

struct CPUState;

// Indices of the core parts.
enum : u32 {
    NETPLAY_PART_CPU = 0,
    NETPLAY_PART_CLK = 1,
    NETPLAY_PART_TIM = 2,
    NETPLAY_PART_RAM = 3,
    NETPLAY_PART_DIRTY = 4,
    NETPLAY_PART_PLUGIN = 5,
    NETPLAY_PART_CORE = 6,
    NETPLAY_CORE_PARTS = 7,
    NETPLAY_SIO_PARTS = 5,
};

// Zeroes `out`, then with a CPU state fills cpu, clk, tim, ram, dirty, the plugin profile's
// state digest (0 without one) and the combined value of the parts before it.
void netplay_core_digest_parts(const CPUState* cpu, u32 out[NETPLAY_CORE_PARTS]);
u32 netplay_core_digest(const CPUState* cpu);  // 0 without a CPU state
u32 netplay_av_digest();  // GPU snapshot (its last 12 bytes as zeros) then VRAM
u32 netplay_cdrom_digest();
u32 netplay_spu_regs_digest();
u32 netplay_spu_digest();  // SPU registers then SPU RAM (unless PSX_RB_SPU_DIG_REGS_ONLY is "1")
u32 netplay_mdec_digest();
u32 netplay_aux_digest();  // [spu, mdec]
u32 netplay_spad_digest();
u32 netplay_dma_digest();
u32 netplay_sio_digest();  // the SIO blob without its fifth section when the section ends agree
// With a null `out`, the SIO snapshot size only; otherwise the CRC-32 of each of the five
// sections, or five zeros when the reported section ends do not fit the blob.
u32 netplay_sio_digest_parts(u32 out[NETPLAY_SIO_PARTS]);
u32 netplay_baseline_ext_digest();  // [aux, cd, spad, dma, sio]
u32 netplay_master_digest(const CPUState* cpu);  // [core, cd]; 0 without a CPU state

// Where the digests read the machine; the live devices by default. A test installs its own
// table (null puts the machine's back) to hash scripted state.
struct NetplayDigestSources {
    u64 (*cycle_count)();
    u32 (*i_stat)();
    u32 (*i_mask)();
    u32 (*cycles_since_vblank)();
    const u32* (*icache_tags)();  // 1,024 words
    void (*timers)(u16 count[3], u32 mode[3], u16 target[3], u32 a[3], u32 b[3]);
    const u8* (*ram)();
    u32 (*ram_bytes)();
    u32 (*dirty_word_count)();
    u32 (*dirty_word)(u32 index);
    const u8* (*scratchpad)();  // 1,024 bytes
    const u16* (*vram)();       // 1 MiB
    const u8* (*spu_ram)();
    u32 (*spu_ram_bytes)();
    // Device snapshot blobs: the size, and the writer of that many bytes.
    u32 (*gpu_bytes)();
    void (*gpu_write)(u8* out);
    u32 (*cdrom_bytes)();
    void (*cdrom_write)(u8* out);
    u32 (*spu_bytes)();
    void (*spu_write)(u8* out);
    u32 (*mdec_bytes)();
    void (*mdec_write)(u8* out);
    u32 (*dma_bytes)();
    void (*dma_write)(u8* out);
    u32 (*sio_bytes)();
    void (*sio_write)(u8* out);
    void (*sio_section_ends)(u32 ends[5]);
};
void netplay_digest_set_sources(const NetplayDigestSources* sources);
const NetplayDigestSources& netplay_digest_machine_sources();
// Forgets the cached PSX_RB_SPU_DIG_REGS_ONLY answer (tests).
void netplay_digest_reset_env_for_tests();
