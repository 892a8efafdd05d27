// The single-player weapon path: its hooks, the single-player camera it takes, and the pieces
// that can be checked on their own.
#pragma once

#include "game/vr_weapon.h"
#include "psx_types.h"

struct CPUState;

// The spare 32 KiB at the end of the arena bank the game is not using (arena base, bank size,
// current pointer, arena end), or 0.
u32 osrv_vr_weapon_spare_bank(u32 base, u32 bank_size, u32 current, u32 end);
// Whether the packet chain of the ordering table at `base` ends (within 8,192 packets) without
// touching the spare area.
bool osrv_vr_weapon_ot_chain_clear(u32 base, u32 spare);
// The single-player model guard: the input record's weapon and the model in guest RAM against the
// profiles and the digest table.
bool vr_sp_weapon_model_valid(u32 input, u32 model, u32* out_id, const VrWeaponProfile** out_row);
// Hides vertices of one eye's projected model (outputs: the row's output arrays) and counts the
// eye's visible and hidden ones: the gun test, or with `camera_papers` the camera item's own nodes
// 15, 16, 18 and 19 kept as drawn and every vertex of the others hidden.
void vr_sp_weapon_hide(const VrWeaponProfile& row, const u32* outputs, u32 eye, bool camera_papers);
// Forgets the path's per-run state (activation).
void vr_sp_weapon_reset();
// Lets the model failure and the applied line be reported again (a save state was loaded).
void vr_sp_weapon_reports_clear();

// The single-player camera: the GTE control block at the game's camera set-up.
struct VrSpCamera {
    bool valid;
    u32 control[8];
    u32 owner;  // player object
    u64 cycle;
};
const VrSpCamera& vr_sp_camera();
// Taken at the game's camera set-up (engine entry and native world copy).
void vr_sp_camera_capture(CPUState* cpu);

// The weapon model's filter (role 6; it runs the role entry hook first) and the draw's
// instruction hooks: the project step, after the projection and the arena check.
int vr_sp_weapon_geometry_filter(CPUState* cpu, u32 address);
void vr_sp_weapon_project(CPUState* cpu, u32 address);
void vr_sp_weapon_projected(CPUState* cpu, u32 address);
void vr_sp_weapon_budget(CPUState* cpu, u32 address);
// Clears the single-player draw's flags once a pair is done.
void vr_sp_weapon_pair_end();
