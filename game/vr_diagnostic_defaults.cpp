// Stand-ins for the VR plugin's callbacks whose parts (the laser sight and the muzzle capture) are
// not built yet: every command answers "not available".
#include <cstdio>

#include "game/vr_diagnostic.h"

namespace {

int not_available(char* reply, u32 capacity) {
    if (reply && capacity > 0) std::snprintf(reply, capacity, "%s", "not available");
    return -1;
}

}  // namespace

int vr_muzzle_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_laser_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
