// Services of other subsystems that the pause loops, the in-game menu host, the disc tray and
// the netplay glue call. They come from their owners' headers, but for the mod runtime's, which
// are declared here.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/render/gl_present.h"
#include "runtime/savestate/netplay.h"
#include "runtime/savestate/netplay_profile.h"
#include "runtime/savestate/netplay_texts.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"

// The mod runtime's options and features as the in-game menu changes them.
int psx_mod_feature_set_option(const char* package, const char* feature, const char* key, const char* value);
int psx_mod_set_option_live(const char* package, const char* feature, const char* key, const char* value);
int psx_mod_feature_enable(const char* package, const char* feature, int on);
int psx_mod_save_selection();
int psx_mod_option_live_host_only(const char* package, const char* feature);
int psx_mod_option_live_capable(const char* package, const char* feature);

struct RecompLauncherCModProvider;

namespace HalcyneV4 {
// The mod runtime's provider table for the launcher's mod screens, valid for the whole run.
const RecompLauncherCModProvider* mod_runtime_launcher_provider();
// The mod runtime's netplay commit variants.
bool mod_runtime_commit_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path& disc, std::string& error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& disc, std::string& error);
}  // namespace HalcyneV4
