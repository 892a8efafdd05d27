// Native-call fingerprint log (on with PSX_OVERLAY_FP_LOG): a ring of the newest 65,536 calls of
// functions with native candidates, their registers in and out. Emulation thread only.
#pragma once

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"

inline constexpr u32 OVERLAY_FP_RING = 65536;
inline constexpr u32 OVERLAY_FP_REG_WORDS = 34;  // gpr[0..31], hi, lo

struct OverlayFpRecord {
    u64 seq;
    u64 cycle;
    u32 address;  // physical
    u32 in_crc, out_crc;
    u32 native;  // 1 native, 0 interpreted
    u32 in_regs[OVERLAY_FP_REG_WORDS];
    u32 out_regs[OVERLAY_FP_REG_WORDS];
};

// CRC-32 over gpr[1..31], hi and lo as little-endian bytes.
u32 overlay_regs_crc(const OverlayRegsSnap* snap);
// The loader's fingerprint hooks (installed with the native hooks).
bool overlay_loader_fp_enabled();
u32 overlay_loader_fp_log(u32 address, const OverlayRegsSnap* in, const CPUState* cpu, int native);
// The ring (null before the first record) and how many records were ever logged.
const OverlayFpRecord* overlay_fp_ring(u64* logged);
// Writes the ring, oldest first, as JSON to the diagnostics folder under a bare file name:
// records written, 0xFFFFFFFF when the file cannot be created.
u32 overlay_loader_write_fp_file(const char* name);
// Forgets the ring and the cached switch.
void overlay_fp_reset_for_tests();
