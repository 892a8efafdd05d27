// The save-state slot menu's state and its 640 x 480 panel (0xAARRGGBB, rows top to bottom):
// three of the twelve slots at a time with thumbnails and save times, and a control strip. The
// pause loop moves the selection; the presenters draw the panel. Main thread only.
#pragma once

#include "psx_types.h"

// The menu's state, shared by the frame's hotkeys and the session's save-state loop.
extern int savestate_menu_open;
extern int savestate_menu_slot;
extern int savestate_menu_key_direction;
extern int savestate_menu_open_key;
extern int savestate_menu_ignore_toggle_release;

inline constexpr int k_savestate_menu_w = 640;
inline constexpr int k_savestate_menu_h = 480;
inline constexpr int k_savestate_menu_slots = 12;

// The slot is clamped to 0..11; the open flag as 0 or 1.
int psx_savestate_menu_set_state(int open, int slot);
// Null means the empty text (at most 95 characters kept). 0 when unchanged, else its length.
int psx_savestate_menu_set_unavailable(const char* text);
void psx_savestate_menu_get_state(int* open, int* slot, int* has_unavailable);
// The slot files changed (a save, a disc change): the next image reads them again.
void psx_savestate_menu_note_slots_changed();
int psx_savestate_menu_needs_present();
// 0 with null and zeros while closed; else 1 and the panel, repainted first when something changed.
// The pixels stay valid until the next repaint.
int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height);
// How many times the panel was painted (tests: repaints happen only when something changed).
u32 psx_savestate_menu_paint_count();
