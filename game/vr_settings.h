// The VR plugin's settings: the launcher's [vr] section, the OpenXR runtime manifest it names,
// the launcher's VR profile, the numeric environment settings and the camera tuning file.
#pragma once

#include "psx_types.h"

struct OsrvVrSettings {
    u32 enabled_present;  // the key "enabled" appeared
    u32 enabled;
    char runtime[24];  // default "current"
};

// Reads [vr] of the settings file at `path` (null or empty: defaults only).
void osrv_vr_settings_read(OsrvVrSettings* out, const char* path);
// The manifest of a named runtime, or null for "current", an empty name, an unknown name or a
// runtime without a readable manifest on this platform. Valid until the next call.
const char* osrv_vr_runtime_manifest(const char* name);

// A whole integer (decimal, 0x hexadecimal, leading-0 octal) within -limit..limit into *out; an
// unset or empty variable leaves *out, an invalid one leaves it and logs the range.
bool parse_optional_int(const char* name, int limit, int* out);
bool parse_optional_double(const char* name, double minimum, double maximum, double* out);
// Booleans: on when set, non-empty and not starting with '0'.
bool vr_env_on(const char* name);
// True when the variable is set and non-empty.
bool vr_env_present(const char* name);

// The launcher's VR profile (activation's first step): only under the launcher, with neither
// OSRV_VR_OPENXR nor PSX_OPENXR_ENABLE given, and with [vr] enabled; writes the profile into the
// process environment. True when it applied the profile.
bool osrv_vr_apply_launcher_profile();

// The profile's variables after PSX_OPENXR_ENABLE and OSRV_VR_OPENXR, in order.
struct VrProfileEntry {
    const char* name;
    const char* value;
};
extern const VrProfileEntry k_vr_profile[23];

// The camera tuning file named by OSRV_VR_CAMERA_TUNING_FILE: three reals in -1..1 (right, up,
// forward, metres) ending the file or followed by white space. True when it replaced `offset`
// (the triple differs from it); the caller counts the change.
bool osrv_vr_camera_tuning_read(const char* path, double offset[3]);
