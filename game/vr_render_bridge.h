// The VR plugin's calls into the host: the stereo presentation, the OpenXR module through the mod
// OpenXR entries, the projective render view and the stereo dump. Each answers 1 when taken, 0
// when refused.
#pragma once

int vr_openxr_enable();
int vr_openxr_native_surface(double distance, double width, double units_per_meter);
int vr_stereo_presentation(int enable);
int vr_render_projective(int enable);
int vr_stereo_dump_arm(const char* dir, int pairs);
