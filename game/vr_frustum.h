// The VR plugin's frustum filters: during an eye pass the game's level node collection and its
// two-player visibility test answer for the eye's frustum instead of the flat camera's, so the
// widened stereo view shows no holes. A capture mode records the two-player tests with both
// answers for "osrv.vr.mp.frustum".
#pragma once

#include "psx_types.h"

struct CPUState;

struct VrMpFrustumSample {
    u32 node;
    u32 caller;
    u32 eye;
    i16 centre[3];
    i16 radius;
    u32 control[8];  // GTE rotation and translation words
    u32 screen_width, screen_height;
    u32 h, ofx, ofy;
    u32 camera, camera_input, view;
    u32 native_result, override_result;
    u8 native_result_valid, override_valid;
};

inline constexpr u32 k_mp_frustum_samples = 64;

// Per-eye counts of the filters, read by the stereo frame's log line.
struct VrFrustumCounts {
    u32 head_fallbacks[2];
    u32 head_collects[2];
    u32 mp_fallbacks[2];
    u32 mp_overrides[2];
};

const VrFrustumCounts& vr_frustum_counts();
// The samples recorded since the last "start", and how many.
const VrMpFrustumSample* vr_mp_frustum_samples(u32* count);
// Activation: counts, samples and once-only reports start again.
void vr_frustum_reset();

// The level node collection's filter (role 3; it runs the role entry hook first) and the
// two-player visibility test's filter and result capture.
int vr_head_frustum_filter(CPUState* cpu, u32 address);
int vr_mp_frustum_filter(CPUState* cpu, u32 address);
void vr_mp_frustum_result_capture(CPUState* cpu, u32 address);
// "osrv.vr.mp.frustum".
int vr_mp_frustum_command(const char* argument, char* reply, u32 capacity);
