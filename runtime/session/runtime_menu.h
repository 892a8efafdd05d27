// The fallback disc menu: a three-item menu (disc, insert, resume) shown while no in-game menu
// provider is attached, drawn into a 640 x 480 ARGB image the presenters compose over the frame.
#pragma once

#include "psx_types.h"

struct RecompRuntimeUi;

constexpr int k_runtime_menu_width = 640;
constexpr int k_runtime_menu_height = 480;
constexpr u32 k_runtime_menu_fill = 0xFF10151Cu;

void psx_runtime_menu_init();
int psx_runtime_menu_open();
void psx_runtime_menu_close();
int psx_runtime_menu_is_open();
void psx_runtime_menu_input(int code, int repeat);
int psx_runtime_menu_select_disc(int n);
int psx_runtime_menu_insert();
int psx_runtime_menu_selected_disc();
RecompRuntimeUi* psx_runtime_menu_model();
void psx_runtime_menu_set_fallback_enabled(int on);
int psx_runtime_menu_overlay_image(const u32** pixels, int* width, int* height);
