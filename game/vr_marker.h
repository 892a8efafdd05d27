// VR aim markers: they tie a two-player shot to the first-person weapon model that was on screen
// when it was fired. The first-person draw samples the model's marker vertices into the marker
// cache (game/vr_viewmodel); a shot is aimed from the controller only while that cache belongs to
// the same model and is fresh. A save-state load advances the marker generation, so nothing
// captured before it matches a key taken after it.
//
// This module owns the save-state hook, the origin events that aim the shot objects of weapon
// indices 10, 13 and 15 (types 5107 and 5105 never pass the shot basis routine), their ring of
// 64 samples, and "osrv.vr.marker".
#pragma once

#include <vector>

#include "game/osrv_digests.h"
#include "game/vr_shot.h"

struct CPUState;

inline constexpr u32 k_marker_origin_samples = 64;

// The cache belongs to the live key and is fresh for the reference cycle: valid, the key's owner
// a heap object with its input record at +0x400 and its model at +0xDF0, a non-zero geometry
// digest, a weapon with a marker group row, all six key words equal, and the capture not later
// than the cycle and at most 1/15 s earlier (vr_capture_fresh).
bool vr_marker_cache_matches(const VrMarkerCache& cache, const VrWeaponModelKey& key, u64 cycle);

const VrShotSample* vr_marker_origins(u32* count);
u32 vr_marker_origin_overflow();
u32 vr_marker_loads();
u64 vr_marker_load_cycle();
// Activation: the origin ring and the load count start again.
void vr_marker_reset();
// The save-state hook: a loaded state advances the marker generation.
void vr_marker_load();
// The origin events of the shot objects the shot basis routine never sees.
void vr_marker_origin_event(CPUState* cpu, u32 address);
// "osrv.vr.marker".
int vr_marker_command(const char* argument, char* reply, u32 capacity);

void vr_marker_guarded_ranges(std::vector<OsrvGuardedRange>* out);
