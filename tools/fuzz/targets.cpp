/*
 * Keeps one fixed table that pairs a text name with each fuzz entry function, and offers it in two
 * ways: as a whole for enumeration, or one entry at a time by name. Both ways hand out views into
 * the same constant array, so nothing is copied or allocated and callers have nothing to free.
 */
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace {

// The array's length comes from its initializers, so a new row shows up in both the enumeration
// and the lookup with no count to update. Names should stay unique, because the lookup stops at
// the first match and a later row with the same name could be reached only by enumeration.
const Target k_targets[] = {
    {"cue_sheet", fuzz_cue_sheet},
    {"disc_image", fuzz_disc_image},
    {"chd", fuzz_chd},
    {"disc_identity", fuzz_disc_identity},
    {"cdrom_drive", fuzz_cdrom_drive},
    {"psx_exe", fuzz_psx_exe},
    {"bios_rom", fuzz_bios_rom},
    {"game_toml", fuzz_game_toml},
    {"settings_toml", fuzz_settings_toml},
    {"config_toml", fuzz_config_toml},
    {"input_ini", fuzz_input_ini},
    {"keybinds_ini", fuzz_keybinds_ini},
    {"host_keymap", fuzz_host_keymap},
    {"elf_to_exe", fuzz_elf_to_exe},
    {"recompiler_manifest", fuzz_recompiler_manifest},
    {"recompiler_image", fuzz_recompiler_image},
    {"memcard", fuzz_memcard},
    {"snapshot_dma", fuzz_snapshot_dma},
    {"snapshot_mdec", fuzz_snapshot_mdec},
    {"snapshot_timers", fuzz_snapshot_timers},
    {"snapshot_sio", fuzz_snapshot_sio},
    {"snapshot_spu", fuzz_snapshot_spu},
    {"snapshot_spu_cd", fuzz_snapshot_spu_cd},
    {"snapshot_cdrom", fuzz_snapshot_cdrom},
    {"snapshot_gpu", fuzz_snapshot_gpu},
    {"post_fx_chain", fuzz_post_fx_chain},
    {"fmv_hd_index", fuzz_fmv_hd_index},
    {"savestate_container", fuzz_savestate_container},
    {"savestate_slot_files", fuzz_savestate_slot_files},
    {"mod_manifest", fuzz_mod_manifest},
    {"mod_zip_install", fuzz_mod_zip_install},
    {"mod_inflate", fuzz_mod_inflate},
    {"mod_state", fuzz_mod_state},
    {"mod_donor_media", fuzz_mod_donor_media},
    {"mod_disc_view", fuzz_mod_disc_view},
    {"netplay_feature_list", fuzz_netplay_feature_list},
    {"shard_manifest", fuzz_shard_manifest},
    {"shard_elf", fuzz_shard_elf},
    {"shard_module_file", fuzz_shard_module_file},
    {"elf_check", fuzz_elf_check},
    {"autocompile_lines", fuzz_autocompile_lines},
    {"capture_document", fuzz_capture_document},
    {"codegen_progress_lines", fuzz_codegen_progress_lines},
    {"toolchain_pack_version", fuzz_toolchain_pack_version},
    {"toolchain_release_answer", fuzz_toolchain_release_answer},
    {"keyed_names", fuzz_keyed_names},
    {"keyed_config_yaml", fuzz_keyed_config_yaml},
    {"texture_image", fuzz_texture_image},
    {"hash_named_pack", fuzz_hash_named_pack},
    {"hdt1_record", fuzz_hdt1_record},
    {"mod_snapshot_blob", fuzz_mod_snapshot_blob},
    {"resident_cache", fuzz_resident_cache},
    {"texpack_session", fuzz_texpack_session},
    {"texpack_residency", fuzz_texpack_residency},
    {"remembered_path", fuzz_remembered_path},
    {"config_ini", fuzz_config_ini},
    {"debug_echo", fuzz_debug_echo},
    {"bind_files", fuzz_bind_files},
    {"ini_value", fuzz_ini_value},
    {"key_names", fuzz_key_names},
};

}  // namespace

std::span<const Target> targets() { return k_targets; }

// Matches the whole name with case respected: "mod_state" finds its row, while "mod" or
// "MOD_STATE" gives null.
const Target* find_target(std::string_view name) {
    // Bound by reference because the address of the element is returned; a by-value copy would
    // leave the caller with a dangling pointer.
    for (const Target& t : k_targets) {
        if (t.name == name) return &t;
    }
    // An unknown or empty name ends here, so callers must check for null before using the result.
    return nullptr;
}

}  // namespace halcyne_fuzz
