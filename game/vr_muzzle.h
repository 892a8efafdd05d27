// The muzzle capture's readout side: the per-eye muzzle samples the first-person weapon draw
// fills during a stereo pair are accepted as a pair when the pair ends, stored, and read back
// through "osrv.vr.muzzle".
#pragma once

#include "psx_types.h"

struct VrMuzzleSample;

struct VrMuzzleState {
    bool enabled, requested;
    bool valid;  // the stored pair was accepted
    u32 sequence, rejected;
};
const VrMuzzleState& vr_muzzle_state();
// The stored sample of an eye (0 or 1), or null.
const VrMuzzleSample* vr_muzzle_stored(u32 eye);

// Activation: capture off, nothing stored.
void vr_muzzle_reset();
// A pair starts: with the capture on, the pending samples are forgotten.
void vr_muzzle_pair_begin();
// A pair ended: with the capture on, the pending pair is stored when the pair rendered and both
// eyes' samples are complete and agree; otherwise the stored pair is invalidated.
void vr_muzzle_pair_end(bool rendered);
// The stored pair and the pending samples are forgotten (a save state was loaded).
void vr_muzzle_invalidate();
// True when the stored pair describes the weapon held now.
bool vr_muzzle_usable();
// "osrv.vr.muzzle".
int vr_muzzle_command(const char* argument, char* reply, u32 capacity);
