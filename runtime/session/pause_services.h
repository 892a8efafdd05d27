// Services of other subsystems that the pause loops, the in-game menu host and the disc tray
// call; placeholders in pause_defaults.cpp stand in until their owners provide them.
#pragma once

#include "psx_types.h"

// The save-state slot menu's image, 1 while it is shown.
int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height);

struct SDL_Renderer;

// Save states: requests of a slot (0..12) and whether a slot holds a state.
int savestate_request_save(int slot);
int savestate_slot_exists(int slot);
// Netplay's host-side save-state requests.
int psx_netplay_request_save(int slot);
int psx_netplay_request_load(int slot);
// The rewind browser's navigation, with the held state of each control.
void psx_rewind_nav_held(int left, int right, int accept, int back, u32 now_ms);
// Drops the rewind history (returns how many entries went).
int psx_rewind_discard_history();
// The freeze watchdog does not count a host pause as a hang while paused.
void freeze_heartbeat_set_paused(int paused);
// Re-presents the last OpenGL frame; 0 when there is none to hold.
int gl_renderer_present_hold_last();
// The mod runtime's options and features as the in-game menu changes them.
int psx_mod_feature_set_option(const char* package, const char* feature, const char* key, const char* value);
int psx_mod_set_option_live(const char* package, const char* feature, const char* key, const char* value);
int psx_mod_feature_enable(const char* package, const char* feature, int on);
int psx_mod_save_selection();
int psx_mod_option_live_host_only(const char* package, const char* feature);
int psx_mod_option_live_capable(const char* package, const char* feature);

namespace HalcyneV4 {
// The mod runtime's provider table for the launcher's mod screens (null when none).
const void* mod_runtime_launcher_provider();
}  // namespace HalcyneV4

// The mod runtime's netplay commit variants and its aspect for a netplay profile.
#include <filesystem>
#include <string>
namespace HalcyneV4 {
bool mod_runtime_commit_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& disc, std::string& error);
}  // namespace HalcyneV4
int psx_mod_netplay_set_aspect(int code);  // 1 accepted
// The netplay front end's reason text for a soft-exit reason id ("" when none).
const char* netplay_exit_reason_text(const char* reason);
// The widescreen engine's per-player local viewport during netplay.
int gpu_ws_set_netplay_local_viewport(int on, int port);
