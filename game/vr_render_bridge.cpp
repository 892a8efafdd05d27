// The VR plugin's calls into the host, each a thin step onto the mod render and OpenXR entries.
#include "game/vr_render_bridge.h"

#include "psx_game_services.h"
#include "psx_mod_plugin.h"

int vr_openxr_enable() { return psx_mod_openxr_enable(1); }

int vr_openxr_native_surface(double distance, double width, double units_per_meter) {
    return psx_mod_openxr_native_surface(distance, width, units_per_meter);
}

int vr_stereo_presentation(int enable) { return psx_mod_set_stereo_presentation(enable ? 1u : 0u); }

int vr_render_projective(int enable) {
    psx_mod_set_render_projective(enable);
    return 1;
}

int vr_stereo_dump_arm(const char* dir, int pairs) { return gl_renderer_stereo_dump_arm(dir, pairs); }
