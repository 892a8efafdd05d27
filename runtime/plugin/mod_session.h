// What the mod runtime tells the session about the committed mod plan.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"

namespace HalcyneV4 {

// The derived disc image the committed plan mounts instead of the stock disc; empty when none.
const std::filesystem::path& mod_runtime_effective_disc_path();
// The committed plan's fingerprint; empty while nothing is committed.
const std::string& mod_runtime_fingerprint();
// The mods folder; empty when the session runs without one.
const std::filesystem::path& mod_runtime_root();
// The plan fingerprint agreed for a shared session; empty outside netplay.
void mod_runtime_set_session_plan_fp(const std::string& fp);
const std::string& mod_runtime_session_plan_fp();
bool mod_runtime_try_prepare_cached(const std::filesystem::path& disc);

// Start-up: the mods folder, the game id, its entry point and boot executable. False, with
// `error` filled, when mods cannot be used this run.
bool mod_runtime_initialize(const std::filesystem::path& mods_dir, const std::string& game_id, u32 entry_pc,
                            const std::filesystem::path& boot_exe, std::string& error);
void mod_runtime_set_netplay_content_negotiation(bool on);
// Hide features marked hidden in the launcher.
void mod_runtime_set_hide_hidden_features(bool hide);

}  // namespace HalcyneV4

// 1 when a snapshot provider or guard of that name takes part in the session, else 0.
int mod_runtime_snapshot_package_active(const char* name);
// The mounted disc's number in the host's disc roster (1-based), 0 for none.
int psx_mod_mounted_disc();
