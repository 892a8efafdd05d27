// The host's on-screen display: a transient message, a standing status line, two diagnostic
// lines and a volume meter, rendered into small ARGB images (0xAARRGGBB, rows top to bottom) that
// the presenters compose over the game picture. Also holds the master volume. Main thread only.
#pragma once

#include "psx_types.h"

inline constexpr int k_osd_text_max = 63;
inline constexpr int k_osd_image_max_w = 1032;
inline constexpr int k_osd_image_max_h = 56;
inline constexpr int k_osd_volume_w = 32;
inline constexpr int k_osd_volume_h = 240;
inline constexpr int k_osd_default_ms = 2000;

// Shows `text` (first 63 characters) for `ms` milliseconds (2,000 when 0 or less); null or empty
// is ignored; a new message replaces the previous one at once.
void host_osd_push(const char* text, int ms);
// A non-empty text sets the status line and returns its length; null or empty clears it and
// returns whether one was shown.
int host_osd_set_status(const char* text);
// Both lines (null = empty). 0 without any change when both are unchanged, else whether either
// line is now non-empty.
int host_osd_set_diagnostics(const char* line1, const char* line2);
void host_osd_show_volume(int percent, int ms);

int host_volume_get();
void host_volume_set(int percent);
// Adds `delta` (result clamped to 0..100), shows the meter at the new value; the new volume.
int host_volume_adjust(int delta);

// 1 and the text image (at most 1,032 x 56), or 0 with null and zeros when nothing is shown.
int host_osd_image(const u32** pixels, int* width, int* height);
// 1 and the 32 x 240 meter while it is shown, else 0 with null and zeros.
int host_osd_volume_image(const u32** pixels, int* width, int* height);

// Whether a present is needed for the overlays: one is visible, or one just disappeared.
int host_osd_needs_present();
// Called by a presenter after presenting: with nothing left visible, the extra present is done.
void host_osd_present_done();

// What the message and the status line say now ("" when none), for callers that check a notice.
const char* host_osd_last_text();
const char* host_osd_status_text();

// The text image's size for a composed text: lines split at "\n" (at most 3, 64 characters each).
void host_osd_measure(const char* text, int* width, int* height);
// Drops every item at once, without the extra present (tests). The volume stays.
void host_osd_reset();
// The millisecond clock (SDL_GetTicks when null).
void host_osd_set_clock_for_tests(u32 (*now_ms)());
