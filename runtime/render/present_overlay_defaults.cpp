// The overlay producers have no images yet: every present composes nothing over the picture.
#include "runtime/render/present_overlays.h"

int host_osd_image(const u32**, int*, int*) { return 0; }
int host_osd_volume_image(const u32**, int*, int*) { return 0; }
int psx_rewind_overlay_image(const u32**, int*, int*) { return 0; }
float psx_rewind_slide() { return 0.0f; }
int psx_host_menu_overlay_image(const u32**, int*, int*) { return 0; }
void psx_host_hud_draw(int, int) {}
void psx_host_overlay_draw(int, int) {}
int host_osd_needs_present() { return 0; }
void host_osd_present_done() {}
