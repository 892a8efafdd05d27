// What the OpenGL present composes over the guest picture: the on-screen display, the volume
// indicator, the rewind panel and the menu overlay (each an ARGB image of its producer), then the
// HUD and the host overlay drawn straight into the window. A producer without an image answers 0.
#pragma once

#include "psx_types.h"

int host_osd_image(const u32** pixels, int* width, int* height);
int host_osd_volume_image(const u32** pixels, int* width, int* height);
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height);
float psx_rewind_slide();
int psx_host_menu_overlay_image(const u32** pixels, int* width, int* height);
void psx_host_hud_draw(int window_w, int window_h);
void psx_host_overlay_draw(int window_w, int window_h);
// Whether the on-screen display changed and needs a present even when the guest picture did not.
int host_osd_needs_present();
void host_osd_present_done();
