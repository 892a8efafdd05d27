// The VR plugin's calls into the render-pass layer's stereo pairs and the OpenXR presentation.
// The plugin interface does not carry those entries in this build, so every call is refused:
// activation then logs OpenXR as unavailable, no pair is rendered and the game stays flat.
#include "game/vr_diagnostic.h"

int vr_openxr_enable() { return 0; }
int vr_openxr_native_surface(double, double, double) { return 0; }
int vr_stereo_presentation(int) { return 0; }
int vr_render_projective(int) { return 0; }
int vr_stereo_dump_arm(const char*, int) { return 0; }
int vr_movement_install() { return 0; }
int vr_render_pair(CPUState*) { return 0; }
