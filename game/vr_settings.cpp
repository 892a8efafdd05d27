/*
 * Turns text from outside the program, namely a settings file, environment variables and the
 * camera tuning file, into checked values, and keeps the default or previous value when the text
 * does not pass. osrv_vr_apply_launcher_profile joins the pieces: it reads the section, resolves
 * the named runtime to a manifest and only then writes to the environment, so a refusal leaves the
 * environment as it was. Code that reads these variables has to run after it to see the profile.
 * The manifest path lives in one static buffer shared by successive calls.
 */
#include "game/vr_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/settings_section.h"
#include "runtime/common/env.h"
#include "runtime/platform/openxr_manifest.h"

const VrProfileEntry k_vr_profile[23] = {
    {"OSRV_VR_UNITS_PER_METER", "238.8059701492537"},
    {"OSRV_VR_MENU_DISTANCE", "2"},
    {"OSRV_VR_MENU_WIDTH", "2"},
    {"PSX_STEREO_SHED", "0"},
    {"PSX_VSYNC", "0"},
    {"PSX_DITHERING", "0"},
    {"PSX_INTERNAL_RESOLUTION", "1080p"},
    {"PSX_VR_HEAD_FRUSTUM", "1"},
    {"PSX_VR_SUPPRESS_FLAT_HUD", "1"},
    {"PSX_VR_WRIST_HUD", "1"},
    {"PSX_VR_MOVEMENT", "1"},
    {"PSX_VR_LASER", "1"},
    {"PSX_VR_MOVE_DEADZONE", "0.2"},
    {"PSX_VR_TURN_GAIN", "0.65"},
    {"PSX_VR_WEAPON_POSE", "1"},
    {"OSRV_VR_WEAPON_CALIBRATED", "1"},
    {"OSRV_VR_WEAPON_AIM", "1"},
    {"OSRV_VR_WEAPON_GUN_ONLY", "1"},
    {"OSRV_VR_SIDEARM_CALIBRATED", "0"},
    {"OSRV_VR_SIDEARM_AIM", "0"},
    {"OSRV_VR_FRESH_60", "0"},
    {"OSRV_VR_WORLD_CACHE", "0"},
    {"OSRV_VR_SKIP_NATIVE_WORLD_COPY", "0"},
};

void osrv_vr_settings_read(OsrvVrSettings* out, const char* path) {
    if (!out) return;
    *out = {};
    // Set before the path is looked at, so a missing path, file or key still yields the default
    // name.
    std::snprintf(out->runtime, sizeof out->runtime, "%s", "current");
    if (!path || !*path) return;
    std::vector<SettingsEntry> entries;
    if (!settings_section_read(path, "vr", &entries, k_section_exact)) return;
    for (const auto& e : entries) {
        if (e.key == "enabled") {
            out->enabled_present = 1;
            // The match is case-sensitive: "ON" sets enabled_present to 1 and leaves enabled at 0.
            out->enabled = e.value == "true" || e.value == "1" || e.value == "on";
        } else if (e.key == "runtime") {
            std::snprintf(out->runtime, sizeof out->runtime, "%s", e.value.c_str());
        }
    }
}

const char* osrv_vr_runtime_manifest(const char* name) {
    static char s_path[1024];
    if (!name || !*name || std::strcmp(name, "current") == 0) return nullptr;
    unsigned count = 0;
    const PsxOpenXrRuntimeRow* table = psx_openxr_runtime_table(&count);
    std::string path;
    // A path of 1024 characters or more is refused, because cutting it to the buffer would name a
    // different file.
    if (!psx_openxr_runtime_manifest_in(table, count, name, psx_env_str, &path) || path.size() >= sizeof s_path)
        return nullptr;
    std::snprintf(s_path, sizeof s_path, "%s", path.c_str());
    return s_path;
}

bool vr_env_present(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v;
}

bool vr_env_on(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && v[0] != '0';
}

bool parse_optional_int(const char* name, int limit, int* out) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 0);
    // end != v refuses text without digits, *end refuses a tail such as "1x", and errno catches
    // values beyond long long. The range is tested before the cast, so a large value cannot wrap
    // into it.
    if (errno == 0 && end != v && *end == '\0' && n >= -static_cast<long long>(limit) && n <= limit) {
        *out = static_cast<int>(n);
        return true;
    }
    std::printf("osrv-vr-diag: ignored invalid %s=%s (range -%d..%d)\n", name, v, limit, limit);
    return false;
}

bool parse_optional_double(const char* name, double minimum, double maximum, double* out) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return false;
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    // strtod also reads "inf" and "nan", so finiteness is tested apart from the range.
    if (errno == 0 && end != v && *end == '\0' && std::isfinite(d) && d >= minimum && d <= maximum) {
        *out = d;
        return true;
    }
    std::printf("osrv-vr-diag: ignored invalid %s=%s (range %.3f..%.3f)\n", name, v, minimum, maximum);
    return false;
}

bool osrv_vr_apply_launcher_profile() {
    const char* launcher = psx_env_str("RECOMPLAUNCHER");
    if (!launcher || !*launcher || std::strcmp(launcher, "0") == 0) return false;
    if (vr_env_present("OSRV_VR_OPENXR") || vr_env_present("PSX_OPENXR_ENABLE")) return false;
    const char* path = psx_env_str("OSRV_LAUNCHER_CONFIG");
    if (!path || !*path) path = psx_env_str("OSRV_SETTINGS_PATH");
    if (!path || !*path) return false;
    OsrvVrSettings settings;
    osrv_vr_settings_read(&settings, path);
    if (!settings.enabled_present || !settings.enabled) return false;
    const char* manifest = osrv_vr_runtime_manifest(settings.runtime);
    // A null manifest has two meanings: for "current" the user's own runtime choice stays, for
    // another name, an empty one included, the profile is not applied.
    if (!manifest && std::strcmp(settings.runtime, "current") != 0) {
        std::printf("osrv-vr-diag: no OpenXR manifest for runtime '%s'; staying flat\n", settings.runtime);
        return false;
    }
    if (manifest) psx_env_set("XR_RUNTIME_JSON", manifest);
    psx_env_set("PSX_OPENXR_ENABLE", "1");
    psx_env_set("OSRV_VR_OPENXR", "1");
    for (const auto& e : k_vr_profile) psx_env_set(e.name, e.value);
    return true;
}

bool osrv_vr_camera_tuning_read(const char* path, double offset[3]) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    double v[3];
    const int got = std::fscanf(f, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    // Takes one character past the third number, which tells "0.3x" from "0.3" followed by white
    // space or the end.
    const int next = got == 3 ? std::fgetc(f) : 0;
    std::fclose(f);
    if (got != 3) return false;
    if (next != EOF && next != ' ' && next != '\t' && next != '\n' && next != '\r') return false;
    // The whole triple is checked before offset is touched, so a bad third number cannot leave it
    // half updated.
    for (double x : v)
        if (!std::isfinite(x) || x < -1.0 || x > 1.0) return false;
    if (v[0] == offset[0] && v[1] == offset[1] && v[2] == offset[2]) return false;
    for (int i = 0; i < 3; ++i) offset[i] = v[i];
    return true;
}
