// Placeholders of the services the launcher hand-off calls whose owner (the code pipeline) does
// not provide them yet.
#include "runtime/session/launcher_services.h"


int psx_game_codegen_setup_apply(RecompLauncherCGameInfo*) { return 0; }
void psx_game_codegen_relaunch_or_exit(const char*) {}
