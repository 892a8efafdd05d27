// The overlay producers that do not exist yet (on-screen display, volume indicator, rewind panel)
// have no images: the present composes nothing of theirs over the picture.
#include "runtime/render/present_overlays.h"

int host_osd_image(const u32**, int*, int*) { return 0; }
int host_osd_volume_image(const u32**, int*, int*) { return 0; }
int psx_rewind_overlay_image(const u32**, int*, int*) { return 0; }
float psx_rewind_slide() { return 0.0f; }
int host_osd_needs_present() { return 0; }
void host_osd_present_done() {}
