// The guest's video standard: frame, scanline and line-count timing for NTSC or PAL.
#pragma once

#include "psx_types.h"

extern u32 g_psx_vblank_cycles;     // guest cycles per frame
extern u32 g_psx_hblank_cycles;     // guest cycles per scanline
extern u32 g_psx_lines_per_frame;

// Switches the standard; false (and no change) when it is already the requested one.
bool psx_video_timing_set_pal(bool pal);
bool psx_video_timing_is_pal();
// Grows by one at every switch, so pacing can notice a change of cadence.
u32 psx_video_timing_generation();

// Guest frames so far: one per guest vblank, advanced first thing in every host frame. The
// devices stamp their trace records with it; the host reads it.
extern u64 s_frame_count;
inline u32 frame_now() { return static_cast<u32>(s_frame_count); }
