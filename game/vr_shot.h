// VR shot aiming: when the game creates a shot object, its origin and direction are rewritten to
// leave the muzzle of the weapon held in the tracked hand instead of the game's camera-fixed one.
//
// Two-player match: the shot routine's entry captures the game's camera (`vr_shot_camera_entry`),
// then the shot basis entry samples the new shot, decides whether it may be aimed and aims it
// through the general weapon path (the marker cache must hold the same model, fresh) or the
// sidearm path. Single player: the shot basis entry, the thrown-object release and its
// completion without contact. A ring of 64 samples with an overflow count records what each shot
// saw for "osrv.vr.shot".
//
// Every handler checks the guest code around it (digest table rows, instruction words, return
// addresses) and leaves the game's own shot untouched on any refusal; nothing runs during a
// stereo eye pass.
#pragma once

#include <vector>

#include "game/osrv_digests.h"
#include "game/vr_viewmodel.h"
#include "psx_types.h"

struct CPUState;
struct VrWeaponCalibration;

inline constexpr u32 k_shot_samples = 64;
inline constexpr u32 k_shot_weapons = 18;
// The shot object type of each weapon index; 0 for a weapon that makes none.
extern const u16 k_shot_type_by_weapon[k_shot_weapons];
// The table's type, 0 above index 17.
u32 vr_shot_type_for_weapon(u32 weapon);

// Guest offsets of a shot object.
inline constexpr u32 k_shot_type = 0x08, k_shot_position = 0x220, k_shot_angles = 0x23C, k_shot_release = 0x26C;
inline constexpr u32 k_shot_thrown_kind = 0x3E2;

// One sampled shot (also one marker origin event).
struct VrShotSample {
    u32 p1, owner, owner_kind, owner_input;
    u32 weapon;  // the owner's weapon byte, 0xFFFFFFFF when its input record is not at owner + 0x400
    u32 shot, argument, type, caller;
    u32 camera_owner;
    u64 cycle, camera_cycle;
    u32 camera_valid;
    u32 code_valid, input_valid;
    u32 camera[8];
    i32 position[3], angles[3];
    u32 eligible, family_eligible, hand_fixed, aimed;
    u32 weapon_control[8];
    i32 aimed_position[3], aimed_angles[3];
    VrMarkerCache marker;
    u32 marker_generation, marker_match;
};

// The game's camera at the start of the two-player shot routine, read by the muzzle sample and
// the two-player laser too. A shot or draw may use it only while it is fresh (vr_capture_fresh).
struct VrShotCamera {
    bool valid;
    u32 matrix[8];  // nine s16 rotation entries (Q12, row-major), padding, three s32 translation words
    u32 owner;      // the player-0 object
    u64 cycle;
    i32 native_position[3];  // the view object's position words
};
VrShotCamera& vr_shot_camera();

// The two-player weapon shot's pose from the tracked hand; false when any check or step fails.
bool vr_weapon_aim_pose(u32 owner, u32 weapon, u64 cycle, u32 out_control[8], i32 out_position[3],
                        i32 out_angles[3]);
// Writes position word i then angle word i, for i = 0, 1, 2.
void vr_write_shot_pose(u32 shot, const i32 position[3], const i32 angles[3]);
// The single-player pose from the prepared weapon delta and the single-player camera.
bool vr_sp_shot_pose(const VrWeaponCalibration* calibration, i32 out_position[3], i32 out_angles[3]);
// Aims a thrown object at its release; true when it was aimed.
bool vr_sp_thrown_release_pose(CPUState* cpu, u32 shot);

// The capture ring.
const VrShotSample* vr_shot_samples(u32* count);
u32 vr_shot_overflow();
// Activation: ring, switches, camera and the single-player trace start again.
void vr_shot_reset();

// The guest hooks: the two-player shot routine's entry and shot basis, the single-player shot
// basis and the thrown object's release completing without contact.
void vr_shot_camera_entry(CPUState* cpu, u32 address);
void vr_shot_basis_entry(CPUState* cpu, u32 address);
void vr_sp_shot_basis_entry(CPUState* cpu, u32 address);
void vr_sp_thrown_release_complete(CPUState* cpu, u32 address);
// "osrv.vr.shot".
int vr_shot_command(const char* argument, char* reply, u32 capacity);

// The code ranges the shot handlers check, for the digest table's writer.
void vr_shot_guarded_ranges(std::vector<OsrvGuardedRange>* out);
