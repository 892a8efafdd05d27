// Stand-in for the world capture until the level mesh decoder is built: its command is there and
// answers "not available".
#include <cstdio>

#include "game/world_capture.h"
#include "psx_mod_plugin.h"

namespace {

int capture_command(const char*, char* reply, u32 capacity) {
    if (reply && capacity > 0) std::snprintf(reply, capacity, "%s", "not available");
    return -1;
}

}  // namespace

void osrv_world_capture_register() { psx_mod_register_command("osrv.vr.world-capture", capture_command); }
