// Placeholders of the services the launcher hand-off calls whose owners (lobby client, code
// pipeline, mod runtime) do not provide them yet.
#include "runtime/session/launcher_services.h"

#include <cstring>

#include "runtime/savestate/savestate.h"

int psx_lobby_join_info(PsxLobbyJoinInfo* out) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    return 1;
}
void psx_lobby_set_disc_fp(const char*) {}
int psx_game_codegen_setup_apply(RecompLauncherCGameInfo*) { return 0; }
void psx_game_codegen_relaunch_or_exit(const char*) {}
namespace HalcyneV4 {
void mod_runtime_set_netplay_lobby_view(bool) {}
}  // namespace HalcyneV4
void host_volume_set(int volume) { host_volume_adjust(volume - host_volume_get()); }
