// Stand-ins for the VR plugin's callbacks whose parts (controllers, HUD panels, weapon, shots,
// markers, frustum) are not built yet: they leave the game as it is (filters let every guest
// function run) and every command answers "not available".
#include <cstdio>

#include "game/vr_diagnostic.h"

namespace {

int not_available(char* reply, u32 capacity) {
    if (reply && capacity > 0) std::snprintf(reply, capacity, "%s", "not available");
    return -1;
}

}  // namespace

void vr_marker_load() {}

int vr_shot_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_marker_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }

void vr_shot_camera_entry(CPUState*, u32) {}
void vr_shot_basis_entry(CPUState*, u32) {}
void vr_sp_shot_basis_entry(CPUState*, u32) {}
void vr_sp_thrown_release_complete(CPUState*, u32) {}

void vr_marker_origin_event(CPUState*, u32) {}
