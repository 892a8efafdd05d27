// The mod runtime's entry points that the host reaches through its services table
// (mod_system/mod_library.cpp), and what it tells about the committed mod plan.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/enhance/render_pass.h"  // render_pass_reset_session

struct RecompLauncherCModProvider;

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
// The entry point of the program the mounted disc boots, known only once the disc is: replaces
// the one given at start-up (0 leaves the boot executable's patches unapplied, said at commit).
void mod_runtime_set_game_entry(u32 entry_pc);
void mod_runtime_set_netplay_content_negotiation(bool on);
// Hide features marked hidden in the launcher.
void mod_runtime_set_hide_hidden_features(bool hide);
// The save-state scope text of the committed plan; false with `error` when there is none.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error);
void mod_runtime_on_savestate_loaded();
// The mod runtime's provider table for the launcher's mod screens, valid for the whole run.
const RecompLauncherCModProvider* mod_runtime_launcher_provider();

}  // namespace HalcyneV4

void mod_runtime_set_progress_hook(void (*hook)());
void mod_runtime_set_mounted_disc_resolver(int (*selected)(), const char* (*path)());
void mod_runtime_enable_disc_patches();
// The mod runtime's options and features as the in-game menu changes them.
int psx_mod_feature_set_option(const char* package, const char* feature, const char* key, const char* value);
int psx_mod_feature_enable(const char* package, const char* feature, int on);
int psx_mod_save_selection();

// 1 when a snapshot provider or guard of that name takes part in the session, else 0.
int mod_runtime_snapshot_package_active(const char* name);
// The mounted disc's number in the host's disc roster (1-based), 0 for none.
int psx_mod_mounted_disc();
