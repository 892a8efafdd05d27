// BIOS profiles: a TOML file that describes one console BIOS image for recompilation (the ROM,
// its load layout, dispatch vector tables, aliases, ROM-to-RAM copies, code slots and the two
// addresses that enable the BIOS shortcuts). It describes the image only, no preference.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

struct BiosVectorTable {
    u32 ram_addr = 0;
    i32 index_reg = 0;
    u32 table_rom_addr = 0;
    i32 table_count = 0;
    u32 table_ram_addr = 0;
};

struct BiosAlias {
    u32 ram_addr = 0;
    u32 target_key = 0;
};

struct BiosCopyRegion {
    std::string name;
    u32 rom_lo = 0, rom_hi = 0, ram_lo = 0, runtime_base = 0;
    bool dispatch_ram = false;  // dispatch_key "ram" (true) or "rom"
    bool kernel_bless = false;
};

struct BiosInstallSlot {
    u32 ram_addr = 0;
    u32 len = 16;
    u32 resume = 0;  // 0 jalr, 1 fallthrough, 2 none
};

struct BiosProfile {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom_path;
    u32 load_address = 0;
    u32 entry_pc = 0;
    u32 text_size = 0;
    std::string sha256;
    bool redistributable = false;
    std::filesystem::path seeds_path;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> bios_vectors;
    std::vector<BiosAlias> bios_aliases;
    std::vector<BiosCopyRegion> copy_regions;
    std::vector<BiosInstallSlot> install_slots;
    u32 shell_entry_phys = 0;
    u32 deliver_event_ret = 0;
};

// Reads and validates a profile; throws std::runtime_error at the first rule that fails (the
// TOML library's own errors for missing keys and wrong types). No partial result.
BiosProfile load_bios_config(const std::filesystem::path& path);

// The model token of a BIOS file: its stem, only the part after the last "-" when it has one,
// letters upper-cased ("images/jp-scph1001.bin" -> "SCPH1001").
std::string bios_model_token(const std::filesystem::path& path);

// The first regular ".bin" or ".rom" file (any case) in `folder`, in directory order, whose model
// token is `token`; empty when the token is empty, the folder is missing or nothing matches.
std::filesystem::path resolve_bios_rom(const std::string& token, const std::filesystem::path& folder);

}  // namespace HalcyneV4
