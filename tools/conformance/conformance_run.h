// One program's run: the whole program (session, BIOS, boot shell, devices) headless on a disc,
// watched from outside the machine. It keeps the console text printed after the program's entry
// and stops 1,800 guest frames after the entry, 600 frames after the program last printed, or
// when the program spins on one instruction, writing what it saw beside `out_prefix`. On the
// software rasterizer it also keeps PREFIX.dither: where the last shape drawn over a pixel after
// the entry was one the console would have dithered.
#pragma once

#include <string>

#include "psx_types.h"

namespace conformance {

struct RunOne {
    std::string disc;        // the cue sheet
    std::string work;        // the run's own program folder: the BIOS beside it, cards, settings
    std::string out_prefix;  // PREFIX.tty (text after the entry), PREFIX.vram (1 MiB), PREFIX.run
    u32 entry = 0;           // the program's entry address
    bool opengl = false;     // drawn by the OpenGL renderer at 1x in a hidden context
};

// The process's exit status: 0 once the files are written.
int run_one(const RunOne& run);

inline constexpr u32 k_frames_after_entry = 1800;
inline constexpr u32 k_frames_after_print = 600;
// A boot that has not reached the program by then is not going to.
inline constexpr u32 k_frames_to_entry = 3000;

}  // namespace conformance
