// A game file that includes only what the game may: itself, the plugin interface, the VR module,
// the base utilities, the platform layer and a public header of the mod library.
#include "aiming.h"
#include "game/aiming.h"
#include "psx_game_services.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/common/log.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/xr/psx_openxr.h"
