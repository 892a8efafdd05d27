// The two weapon tuning commands: "osrv.vr.weapon.pose" drives a synthetic weapon pose without a
// headset, "osrv.vr.weapon.space" reads back what the first-person project hook captured.
#pragma once

#include "psx_types.h"

int vr_weapon_control_command(const char* argument, char* reply, u32 capacity);
int vr_weapon_space_command(const char* argument, char* reply, u32 capacity);
// Drops the vertices snapshot of the tuning command (activation).
void vr_weapon_commands_reset();
