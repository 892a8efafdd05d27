/*
 * Holds the current video standard in globals that one setter rewrites together, starting as NTSC.
 */
#include "runtime/bus/video_timing.h"

namespace {

struct VideoTiming {
    u32 vblank_cycles;
    u32 hblank_cycles;
    u32 lines_per_frame;
};

// Whole lines fall just short of a frame: 263 * 2146 = 564398, 82 cycles under 564480.
constexpr VideoTiming k_ntsc{564480, 2146, 263};
constexpr VideoTiming k_pal{677376, 2157, 314};

u32 s_pal = 0;
u32 s_generation = 0;

}  // namespace

u64 s_frame_count = 0;

u32 g_psx_vblank_cycles = k_ntsc.vblank_cycles;
u32 g_psx_hblank_cycles = k_ntsc.hblank_cycles;
u32 g_psx_lines_per_frame = k_ntsc.lines_per_frame;

bool psx_video_timing_set_pal(bool pal) {
    // Leaving before the increment keeps the generation unchanged on a repeated request.
    if ((s_pal != 0) == pal) return false;
    s_pal = pal ? 1 : 0;
    ++s_generation;
    const VideoTiming& t = pal ? k_pal : k_ntsc;
    g_psx_vblank_cycles = t.vblank_cycles;
    g_psx_hblank_cycles = t.hblank_cycles;
    g_psx_lines_per_frame = t.lines_per_frame;
    return true;
}

bool psx_video_timing_is_pal() { return s_pal != 0; }

u32 psx_video_timing_generation() { return s_generation; }
