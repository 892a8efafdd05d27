// The BIOS's sites that the machine treats specially (runtime/bus/guest_sites.h). The ROM copies
// are those of the SCPH-1001 image: its shell is copied from ROM offset 0x18000 up to RAM
// 0x30000, its kernel from 0x10000 up to RAM 0x500.
#include "generated/bios_sites.h"

#include "runtime/hle/bios_backend.h"

namespace {

// Word stores into RAM word 0 from these are dropped once the game runs.
constexpr u32 k_word0_store_pcs[] = {0xBFC04E90u, 0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u};
constexpr PsxRomCopySite k_word0_store_copies[] = {
    {0x80056EB4u, 0x3EEB4u},
    {0x800585E4u, 0x405E4u},
    {0x80058788u, 0x40788u},
    {0x80059C50u, 0x41C50u},
};

constexpr PsxBiosSites k_bios_sites = {
    psx_bios_image_is_scph1001,
    k_word0_store_pcs,
    sizeof k_word0_store_pcs / sizeof k_word0_store_pcs[0],
    k_word0_store_copies,
    sizeof k_word0_store_copies / sizeof k_word0_store_copies[0],
    {0x00000F00u, 0x10A00u},  // kernel: stores into RAM words 0-3
    {0x00001CE4u, 0x117E4u},  // kernel: the memory-card event status store
    {0x80050B1Cu, 0x38B1Cu},  // shell: the GP0 store of a packet sender
    0xBFC7FB44u,              // the boot console's byte routine: every byte written to it
    0xBFC06A10u,              // the boot's fatal error
    0xBFC06C54u,              // the boot's final launch of the loaded program
};

}  // namespace

const PsxBiosSites& bios_sites() { return k_bios_sites; }

[[maybe_unused]] const bool s_bios_sites_installed = [] {
    psx_set_bios_sites(&k_bios_sites);
    return true;
}();
