// Built as an object library: a static archive member that holds only constructors would be
// left out of the link, and the plugins with it.
#include "game/game_plugins.h"

#include "game/osrv_achievements.h"
#include "psx_mod_plugin.h"

__attribute__((constructor)) void register_osrv_achievements() {
    using namespace osrv_achievements;
    psx_mod_register_activation_plugin(k_plugin_id, activate);
    psx_mod_register_session_reset_plugin(k_plugin_id, session_reset);
    psx_mod_register_savestate_plugin(k_plugin_id, savestate_restored);
    psx_mod_register_vblank_plugin(k_plugin_id, frame);
}
