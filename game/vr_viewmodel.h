// The held weapon's records that other VR modules read: the aim-marker cache written at the
// first-person project hook, the per-eye muzzle sample and the marker groups (which model
// vertices make the sight, the muzzle tip and the barrel).
//
// All of it is module state of the emulation thread; readers take a copy or a const view.
#pragma once

#include <cstddef>

#include "game/vr_weapon.h"
#include "psx_render_pose.h"
#include "psx_types.h"

struct CPUState;

inline constexpr u32 k_marker_max_samples = 64;
inline constexpr u64 k_weapon_fresh_cycles = 2257920;  // 1/15 s of guest clock

// One capture of the marker vertices, in model space after animation.
struct VrMarkerCache {
    VrWeaponModelKey key;
    u64 cycle;
    u32 sequence;  // the marker sequence after its increment
    u32 count;     // the three group sizes added
    u32 valid;
    i16 samples[k_marker_max_samples][3];
    double means[3][3];
};
static_assert(sizeof(VrMarkerCache) == 504);
static_assert(offsetof(VrMarkerCache, means) == 432);

// What the muzzle looked like in one eye's tracked draw.
struct VrMuzzleSample {
    VrWeaponModelKey key;
    u64 cycle;
    u32 capture_sequence;
    u32 count;
    u32 one;
    i16 samples[k_marker_max_samples][3];
    double means[3][3];
    VrMarkerCache marker;
    // camera-space points of the three means, their eye-space points, camera axis, eye axis
    double marker_points[24];
    // the same for the grip pivot, the muzzle point and the muzzle point minus the barrel
    double calibration_points[24];
    gte_render_pose eye_pose;
    u32 attempt, eye;
    u32 applied_control[8];
    u32 native_control[8];
    u32 shot_camera[8];
    u64 shot_camera_cycle;
    i32 shot_origin[3];  // Q16
    i32 shot_angles[3];
    u32 valid;
    u32 restore_match;  // written by the leave hook
    u32 marker_match;
};
static_assert(sizeof(VrMuzzleSample) == 1720);

// Per weapon id: three consecutive groups of {node, vertex}; the second group is the muzzle tip.
struct VrMarkerGroup {
    u8 weapon_id;
    u8 sizes[3];
    struct {
        u16 node, vertex;
    } entries[k_marker_max_samples];
};
static_assert(sizeof(VrMarkerGroup) == 260);
inline constexpr u32 k_marker_group_rows = 13;
extern const VrMarkerGroup k_marker_groups[k_marker_group_rows];
// The id's row, or null (7, 11 and ids without a profile have none).
const VrMarkerGroup* vr_marker_group_find(u32 weapon_id);

// The marker cache as last captured (valid 0 before any capture).
const VrMarkerCache& vr_marker_cache();
// Forgets the cache (valid 0): the markers were switched or a save state was loaded.
void vr_marker_cache_invalidate();
// The eye's muzzle sample (eye 0 or 1; valid 0 when none was stored); null for other eyes.
const VrMuzzleSample* vr_muzzle_sample(u32 eye);
// Forgets the eye's muzzle sample (valid 0).
void vr_muzzle_sample_clear(u32 eye);

// A capture is fresh for an event at `now` when it is not later and at most 1/15 s older.
inline bool vr_capture_fresh(u64 capture_cycle, u64 now) {
    return now >= capture_cycle && now - capture_cycle <= k_weapon_fresh_cycles;
}

// The projected muzzle-flash tip of the last weapon draw per eye.
extern bool g_weapon_flash_owned[2];
extern bool g_weapon_flash_screen_valid[2];
extern double g_weapon_flash_screen[2][2];

// The first-person weapon draw's instruction hooks: its entry, the project step, the return and
// the arms' hiding.
void vr_weapon_fp_enter(CPUState* cpu, u32 address);
void vr_weapon_viewmodel_project(CPUState* cpu, u32 address);
void vr_weapon_viewmodel_return(CPUState* cpu, u32 address);
void vr_weapon_hide_arms(CPUState* cpu, u32 address);
// Clears the weapon's per-eye state before an eye is drawn.
void vr_weapon_eye_reset(u32 eye);
