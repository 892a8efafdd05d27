// Placeholders of the services the launcher hand-off calls whose owners (code pipeline, mod
// runtime) do not provide them yet.
#include "runtime/session/launcher_services.h"


int psx_game_codegen_setup_apply(RecompLauncherCGameInfo*) { return 0; }
void psx_game_codegen_relaunch_or_exit(const char*) {}
namespace HalcyneV4 {
void mod_runtime_set_netplay_lobby_view(bool) {}
}  // namespace HalcyneV4
