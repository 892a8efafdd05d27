// BIOS back ends: the back-end record, the image descriptor, the dispatch table entry, and the
// dispatch state and image identity other modules read.
#pragma once

#include "psx_cpu.h"
#include "psx_types.h"

// The BIOS image a back end was generated from. The debug server prints the fields under these
// names.
struct psx_bios_image_desc {
    u32 kbless_ram_lo;      // first RAM address of the kernel copy
    u32 kbless_ram_hi;      // end (exclusive) of the kernel copy in RAM
    u32 kbless_rom_off;     // ROM offset of the kernel's source bytes
    u32 shell_entry_phys;   // physical entry of the boot shell (the boot-skip target)
    u32 deliver_event_ret;  // return address for host handling of BIOS calls; 0 = none
    u32 size;               // image size in bytes
    u32 crc32;              // CRC-32 of the image
    u32 image_wordsum;      // 32-bit sum of the image's little-endian words
    const char* sha256;     // lowercase hex SHA-256 of the image
    const char* image_id;   // name used by psx_bios_find
    u32 bundled;            // 1 = built into the program; 0 = user-selectable module
};

// One compiled kernel entry or resume point and the RAM range of the function it belongs to.
struct psx_bios_kernel_body {
    u32 entry;
    u32 start;
    u32 end;  // exclusive
};

// Kernel RAM range exempt from the unchanged-copy test (half-open).
struct psx_bios_patch_range {
    u32 lo;
    u32 hi;
};

// Entry of a BIOS dispatch table, sorted strictly ascending by key.
struct psx_bios_dispatch_entry {
    u32 key;
    u32 zero;
    PsxGeneratedFn fn;
};
static_assert(sizeof(psx_bios_dispatch_entry) == 16);

struct psx_bios_backend {
    const psx_bios_image_desc* image;
    void (*dispatch)(CPUState* cpu, u32 pc);
    void (*dispatch_call)(CPUState* cpu, u32 target, u32 return_address);
    const psx_bios_kernel_body* kernel_bodies;
    u32 kernel_body_count;
    const psx_bios_patch_range* patch_ranges;
    u32 patch_range_count;
};

// Registry: appends a back end (1 = registered or already there, 0 = refused).
int psx_bios_register(psx_bios_backend* backend);

// The dispatch loop shared by the built-in back end: ret = 0 is a plain dispatch, otherwise the
// call returns once the guest comes back to ret.
void psx_dispatch_impl(CPUState* cpu, u32 target, u32 ret);

extern u32 g_debug_current_func_addr;  // key of the last table dispatch

// True when the active BIOS image is the SCPH-1001 one of the known-image table.
bool psx_bios_image_is_scph1001();
