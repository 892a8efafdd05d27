// A game file that reaches past the plugin interface: into the machine, into the host and into
// the mod library's own plugin host. The check must refuse all three.
#include "game/aiming.h"
#include "runtime/bus/cycles.h"
#include "runtime/host/keybinds.h"
#include "mod_system/plugin/plugin_host_internal.h"
