// The state container: the one byte format in which the whole machine is frozen (save-state
// slots compressed, rewind snapshots, rollback copies and the self-check raw). A 36-byte header,
// then sections of a 16-byte header and their payload, little-endian, no padding.
#pragma once

#include <cstddef>
#include <vector>

#include "psx_types.h"

inline constexpr u32 k_boot_state_magic = 0x50535842u;  // "BXSP"
inline constexpr u32 k_boot_state_version = 11;
inline constexpr u32 k_boot_state_version_plugins = 12;  // with a plugin snapshot section
inline constexpr u32 k_boot_state_codegen_hash = 0x2CC56CDBu;
inline constexpr u32 k_boot_state_abi_tag = 0x00020023u;
inline constexpr u32 k_boot_state_codegen_version = 18;
inline constexpr size_t k_boot_state_max_bytes = 64u << 20;
inline constexpr u32 k_boot_state_max_sections = 256;

// The layout cookie's two constants: a state loads only into builds with the same pair.
inline constexpr u32 k_boot_state_cookie_base = 0x5E7A1C93u;
inline constexpr u32 k_boot_state_cookie_ram_8mb = 0xB42D68E1u;

struct BootStateHeader {
    u32 magic;
    u32 version;
    u32 bios_checksum;
    u32 entry_pc;
    u32 codegen_hash;
    u32 abi_tag;
    u32 codegen_version;
    u32 section_count;
    u32 layout_cookie;
};
static_assert(sizeof(BootStateHeader) == 36);

struct BootStateSection {
    u32 id;
    u32 compression;  // 0 stored, 1 zlib
    u64 length;       // payload bytes
};
static_assert(sizeof(BootStateSection) == 16);

enum BootStateSectionId : u32 {
    BS_CPU = 1,
    BS_RAM = 2,
    BS_SCRATCHPAD = 3,
    BS_INTERRUPTS = 4,
    BS_TIMERS = 5,
    BS_CYCLES = 6,
    BS_GPU = 7,
    BS_VRAM = 8,
    BS_SPU = 9,
    BS_SPU_RAM = 10,
    BS_CDROM = 11,
    BS_DMA = 12,
    BS_SIO = 13,
    BS_DIRTY_RAM = 14,
    BS_MDEC = 15,
    BS_ICACHE = 16,
    BS_MOD_MEMORY = 17,
    BS_GAME_STARTED = 18,
    BS_CYCLE_SCALE = 19,
    BS_CPU_TIMING = 20,
    BS_CD_AUDIO = 21,
    BS_PLUGINS = 22,
    BS_LAST_ID = 22,
};

// The cookie the writer stores now: the base constant, the mod memory layout, the plugin
// providers' layout and, while main RAM is 8 MiB, the RAM-size constant.
u32 boot_state_layout_cookie();

// 1 when the container may be loaded into the running configuration, else 0 with the failed
// checks as a comma-separated list in `reason` (emptied first; may be null, size 0 allowed).
u32 boot_state_check_buffer(const u8* data, u64 length, u32 bios_checksum, u32 entry_pc, char* reason,
                            size_t reason_size);

// The nine header words of a buffer of at least 36 bytes; false only for null data.
bool boot_state_parse_header(const u8* data, BootStateHeader* out);

// Appends one section: compressed (zlib level 1) when not raw and not empty, so that zlib's check
// covers every byte of it; stored when raw, empty, or when compression cannot be done. Containers
// written before kept sections under 256 bytes stored; the reader takes either form.
void boot_state_put_section(std::vector<u8>& out, u32 id, const void* payload, u64 length, bool raw);

// One section of a container, its payload decoded (inflated when compressed).
struct BootStateSectionView {
    u32 id = 0;
    const u8* data = nullptr;  // the payload, or `inflated`'s bytes
    u64 length = 0;
    std::vector<u8> inflated;
};

// Reads the section at *offset and moves *offset past it; false, with the reason in `error`,
// when it is cut short, too long, or its compressed stream is bad or of the wrong length.
bool boot_state_read_section(const u8* data, u64 length, u64* offset, BootStateSectionView* out, const char** error);
