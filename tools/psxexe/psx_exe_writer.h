// ELF32 little-endian MIPS executable to PS-X EXE conversion.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

inline constexpr std::size_t k_psxexe_header_size = 2048;
inline constexpr u32 k_psxexe_stack_base = 0x801FFFF0u;
inline constexpr char k_psxexe_region_marker[] =
    "Sony Computer Entertainment Inc. for North America area";

// Header offsets of the fields the writer fills.
inline constexpr std::size_t k_psxexe_off_pc = 0x10;
inline constexpr std::size_t k_psxexe_off_gp = 0x14;
inline constexpr std::size_t k_psxexe_off_load = 0x18;
inline constexpr std::size_t k_psxexe_off_text_size = 0x1C;
inline constexpr std::size_t k_psxexe_off_bss_addr = 0x28;
inline constexpr std::size_t k_psxexe_off_bss_size = 0x2C;
inline constexpr std::size_t k_psxexe_off_stack_base = 0x30;
inline constexpr std::size_t k_psxexe_off_stack_offset = 0x34;
inline constexpr std::size_t k_psxexe_off_marker = 0x4C;

// What the writer took from the ELF.
struct PsxExeLayout {
  u32 entry_pc = 0;
  u32 gp = 0;            // value of the symbol _gp, 0 when the ELF has none
  u32 load_address = 0;  // lowest address of a loadable segment
  u32 image_size = 0;    // bytes from load_address to the end of the last file-backed byte
  u32 text_size = 0;     // image_size rounded up to 2048
  u32 bss_address = 0;   // zero-filled memory behind the image (0/0 when none)
  u32 bss_size = 0;
};

// Reads the loadable segments (and _gp) of an ELF32 LE MIPS executable. Every offset and size is
// checked against the buffer and the image must fit one main-RAM segment; throws
// std::runtime_error naming the fault otherwise.
PsxExeLayout psxexe_read_elf_layout(std::span<const u8> elf);

// The complete PS-X EXE (2048-byte header + padded image) for an ELF; throws as above.
std::vector<u8> psxexe_from_elf(std::span<const u8> elf);

}  // namespace HalcyneV4
