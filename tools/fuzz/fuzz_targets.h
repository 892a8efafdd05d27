// The fuzz targets: one per entry point through which outside bytes reach the program. Each
// takes one input, hands it to the reader as the program would, and returns 0; a fault shows as
// a crash or a sanitizer report, a refused input as nothing at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "psx_types.h"

struct CPUState;

namespace halcyne_fuzz {

using TargetFn = int (*)(const u8* data, size_t size);

struct Target {
    std::string_view name;
    TargetFn run;
};

// Every target, in a fixed order (the seed writer and the replay walk it).
std::span<const Target> targets();
const Target* find_target(std::string_view name);

// ---- Disc images and the drive (targets_disc.cpp) ----
int fuzz_cue_sheet(const u8* data, size_t size);
int fuzz_disc_image(const u8* data, size_t size);
int fuzz_chd(const u8* data, size_t size);
int fuzz_disc_identity(const u8* data, size_t size);
int fuzz_cdrom_drive(const u8* data, size_t size);

// ---- Configuration files, boot executables and the BIOS ROM file (targets_config.cpp) ----
int fuzz_psx_exe(const u8* data, size_t size);
int fuzz_bios_rom(const u8* data, size_t size);
int fuzz_game_toml(const u8* data, size_t size);
int fuzz_settings_toml(const u8* data, size_t size);
int fuzz_config_toml(const u8* data, size_t size);

// ---- The player's key and controller files (targets_host.cpp) ----
int fuzz_input_ini(const u8* data, size_t size);
int fuzz_keybinds_ini(const u8* data, size_t size);
int fuzz_host_keymap(const u8* data, size_t size);

// ---- Tools (targets_tools.cpp) ----
int fuzz_elf_to_exe(const u8* data, size_t size);
int fuzz_recompiler_manifest(const u8* data, size_t size);
int fuzz_recompiler_image(const u8* data, size_t size);

// ---- Memory cards and device snapshots (targets_devices.cpp) ----
int fuzz_memcard(const u8* data, size_t size);
int fuzz_snapshot_dma(const u8* data, size_t size);
int fuzz_snapshot_mdec(const u8* data, size_t size);
int fuzz_snapshot_timers(const u8* data, size_t size);
int fuzz_snapshot_sio(const u8* data, size_t size);
int fuzz_snapshot_spu(const u8* data, size_t size);
int fuzz_snapshot_spu_cd(const u8* data, size_t size);
int fuzz_snapshot_cdrom(const u8* data, size_t size);
int fuzz_snapshot_gpu(const u8* data, size_t size);

// ---- The renderer's post-effect chains and HD movie sets (targets_render.cpp) ----
int fuzz_post_fx_chain(const u8* data, size_t size);
int fuzz_fmv_hd_index(const u8* data, size_t size);

// ---- Save-state containers (targets_savestate.cpp) ----
// The BIOS checksum and entry PC the seeds are written with and the target loads under.
inline constexpr u32 k_fuzz_state_bios = 0x5EED5EEDu;
inline constexpr u32 k_fuzz_state_entry = 0x80010000u;
int fuzz_savestate_container(const u8* data, size_t size);
int fuzz_savestate_slot_files(const u8* data, size_t size);
// The CPU context the target loads into and the seed writer saves from.
CPUState& fuzz_state_cpu();

// ---- Mod packages (targets_mods.cpp) ----
int fuzz_mod_manifest(const u8* data, size_t size);
int fuzz_mod_zip_install(const u8* data, size_t size);
int fuzz_mod_inflate(const u8* data, size_t size);
int fuzz_mod_state(const u8* data, size_t size);
int fuzz_mod_donor_media(const u8* data, size_t size);
int fuzz_mod_disc_view(const u8* data, size_t size);
int fuzz_netplay_feature_list(const u8* data, size_t size);

// ---- Overlay shard manifests and module files (targets_native.cpp) ----
int fuzz_shard_manifest(const u8* data, size_t size);
int fuzz_shard_elf(const u8* data, size_t size);
int fuzz_shard_module_file(const u8* data, size_t size);
int fuzz_elf_check(const u8* data, size_t size);
int fuzz_autocompile_lines(const u8* data, size_t size);
int fuzz_capture_document(const u8* data, size_t size);
int fuzz_codegen_progress_lines(const u8* data, size_t size);
int fuzz_toolchain_pack_version(const u8* data, size_t size);
int fuzz_toolchain_release_answer(const u8* data, size_t size);
// ---- Texture packs (targets_texpack.cpp) ----
int fuzz_keyed_names(const u8* data, size_t size);
int fuzz_keyed_config_yaml(const u8* data, size_t size);
int fuzz_texture_image(const u8* data, size_t size);
int fuzz_hash_named_pack(const u8* data, size_t size);
int fuzz_hdt1_record(const u8* data, size_t size);
int fuzz_texpack_session(const u8* data, size_t size);
int fuzz_texpack_residency(const u8* data, size_t size);
// The VRAM image of the session targets, and the hash-named pack folder the residency target's
// session is configured with (the seed writer saves its records from the same session).
std::vector<u16>& session_vram();
const std::filesystem::path& residency_pack_folder();

// Mounts the disc (none for null), puts a drive snapshot in when one is given, and runs a drive
// script: port accesses, commands, acknowledges, time, DMA reads and snapshot round trips.
void drive_with_script(const char* disc, std::span<const u8> script, const std::span<const u8>* snapshot);

// ---- Remembered paths, the launcher's config.ini, the debug server's echo (targets_files.cpp) ----
int fuzz_remembered_path(const u8* data, size_t size);
int fuzz_config_ini(const u8* data, size_t size);
int fuzz_debug_echo(const u8* data, size_t size);

// ---- The binding files read back after their writers (targets_binds.cpp) ----
int fuzz_bind_files(const u8* data, size_t size);
int fuzz_ini_value(const u8* data, size_t size);
int fuzz_key_names(const u8* data, size_t size);
// The codes bound to player 1's first rows of the game's keybinds.ini, written and read again
// (targets_host.cpp): whether each came back.
bool game_store_keeps(const std::vector<i32>& codes);

// ---- The plugin host's snapshot blob and resident pack cache files (targets_plugins.cpp) ----
int fuzz_mod_snapshot_blob(const u8* data, size_t size);
int fuzz_resident_cache(const u8* data, size_t size);
// Their seeds, made under the targets' own fixed set-up.
std::vector<u8> fuzz_mod_snapshot_blob_seed();
std::vector<u8> fuzz_resident_cache_seed();

}  // namespace halcyne_fuzz
