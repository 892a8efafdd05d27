// The active BIOS image as the bus sees it: its descriptor, the kernel bodies whose compiled code
// stands for the kernel copy in RAM, and the ranges the kernel patches there. The BIOS back ends
// (runtime/hle) fill them when one is activated; RAM validity reads them.
#pragma once

#include "psx_types.h"

// ---- Back-end records ----
struct psx_bios_image_desc {
    u32 kbless_ram_lo;      // first RAM address of the kernel copy
    u32 kbless_ram_hi;      // end (exclusive) of the kernel copy
    u32 kbless_rom_off;     // ROM offset of the kernel's source bytes
    u32 shell_entry_phys;   // physical entry of the boot shell
    u32 deliver_event_ret;  // return address for host handling of BIOS calls; 0 = none
    u32 size;               // image size in bytes
    u32 crc32;
    u32 image_wordsum;
    const char* sha256;     // lowercase hex
    const char* image_id;   // e.g. "DAZEDUDE"
    u32 bundled;            // 1 = built into the program
};

struct psx_bios_kernel_body {
    u32 entry;       // RAM address of the compiled entry or resume point
    u32 body_start;  // guest range of the function it belongs to
    u32 body_end;    // exclusive
};

struct psx_bios_patch_range {
    u32 lo;
    u32 hi;
};

// ---- The active image ----
extern psx_bios_image_desc psx_bios_image;  // copy of the active descriptor
extern const psx_bios_kernel_body* psx_bios_kernel_bodies;
extern u32 psx_bios_kernel_body_count;
extern const psx_bios_patch_range* psx_bios_kernel_patch_ranges;
extern u32 psx_bios_kernel_patch_range_count;
