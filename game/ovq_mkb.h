// The mouse-and-keyboard aiming plugin "osrv.input.mouse-keyboard": the callbacks its
// registration attaches to host events, guest functions and guest instructions.
#pragma once

#include "psx_types.h"

struct CPUState;

namespace ovq_mkb {

constexpr const char* k_plugin_id = "osrv.input.mouse-keyboard";

void activate();
void deactivate();
void restored();
void input_context();
int sensitivity_changed(const char* option, const char* value);

int precise_view(CPUState* cpu, u32 address);
int prepared_pitch(CPUState* cpu, u32 address);
void direct_camera(CPUState* cpu, u32 address);
void weapon_update(CPUState* cpu, u32 address);

void selected_weapon(CPUState* cpu, u32 address);
void sniper_controls(CPUState* cpu, u32 address);
void firearm_focal(CPUState* cpu, u32 address);
void tighten_reticle(CPUState* cpu, u32 address);
void center_aim_target(CPUState* cpu, u32 address);
void precise_shot(CPUState* cpu, u32 address);
void scoped_origin(CPUState* cpu, u32 address);
void direct_adjust(CPUState* cpu, u32 address);
void native_reticle(CPUState* cpu, u32 address);

}  // namespace ovq_mkb
