// Placeholders of the services the launcher hand-off calls whose owner (the mod runtime) does not
// provide them yet.
#include "runtime/session/launcher_services.h"

namespace HalcyneV4 {
void mod_runtime_set_netplay_lobby_view(bool) {}
}  // namespace HalcyneV4
