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

int vr_weapon_control_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_weapon_space_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_shot_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_marker_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_muzzle_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }
int vr_laser_command(const char*, char* reply, u32 capacity) { return not_available(reply, capacity); }

void vr_shot_camera_entry(CPUState*, u32) {}
void vr_shot_basis_entry(CPUState*, u32) {}
void vr_sp_shot_basis_entry(CPUState*, u32) {}
void vr_sp_thrown_release_complete(CPUState*, u32) {}

int vr_sp_weapon_geometry_filter(CPUState*, u32) { return 0; }

void vr_marker_origin_event(CPUState*, u32) {}
void vr_sp_weapon_project(CPUState*, u32) {}
void vr_sp_weapon_projected(CPUState*, u32) {}
void vr_sp_weapon_budget(CPUState*, u32) {}
void vr_weapon_fp_enter(CPUState*, u32) {}
void vr_weapon_viewmodel_project(CPUState*, u32) {}
void vr_weapon_viewmodel_return(CPUState*, u32) {}
void vr_weapon_hide_arms(CPUState*, u32) {}
