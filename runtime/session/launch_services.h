// Services of other subsystems that the launch road calls (mods and plugins, save states and
// netplay, the debug server, the renderers, the native pipeline, the in-game menu and the disc
// tray), through their owners' headers; the mod runtime's calls are declared here. Where an owner
// is not built yet, a placeholder in its folder stands in: every request is accepted, nothing is
// active, no device is opened.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/overlay_capture.h"
#include "runtime/plugin/plugin_host.h"  // activation, overrides, immediates
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/netplay.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/disc_tray.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/runtime_menu.h"

// ---- Mod runtime (mod_system) and what remains of the plugin host (runtime/plugin/mod_session_defaults.cpp) ----
namespace HalcyneV4 {
bool mod_runtime_commit(const std::filesystem::path& disc, std::string& error, int apply);
// The save-state scope text of the committed plan; false with `error` when there is none.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error);
void mod_runtime_end_netplay();
}  // namespace HalcyneV4
void mod_runtime_set_progress_hook(void (*hook)());
void mod_runtime_set_mounted_disc_resolver(int (*selected)(), const char* (*path)());
void mod_runtime_enable_disc_patches();
int mod_texture_banks_begin_session(int locked);  // 1 accepted
int psx_mod_memory_begin_session(int locked);     // 1 accepted
void render_pass_reset_session();

// ---- What a jump in guest time resets in the mod runtime (save-state notifications) ----
namespace HalcyneV4 {
void mod_runtime_on_savestate_loaded();
}
