// The golden-frame runner: a PS-X EXE run on the whole machine (interpreter, every device, the
// software renderer at 1x, no BIOS code), and the picture its display shows at the end.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

namespace golden {

struct RunRequest {
    std::string exe;        // the program
    std::string bios;       // the ROM image mapped at power-on (its code never runs)
    u32 max_frames = 600;   // guest frames before the run is stopped
};

struct RunResult {
    bool finished = false;  // the program returned into its start-up code's final break
    u32 exit_value = 0;     // main's result when it finished
    u32 frames = 0;         // guest frames run
    u64 cycles = 0;         // guest cycles run
    int width = 0, height = 0;
    std::vector<u8> rgb;    // the displayed picture, 8 bits a channel; black when the display is off
    std::vector<u8> vram;   // VRAM, 1024 x 512 little-endian pixels of 16 bits
    std::vector<u8> ram;    // main RAM, where a program leaves what it read back
};

// False, with a message in `error`, when the EXE or the ROM image cannot be used or the program
// leaves the RAM it can run from.
bool run(const RunRequest& request, RunResult* result, std::string* error);

// Pixels of a against b (same size); writes the diff image (differing pixels red over a dimmed
// copy of a) into `diff`. Returns the number of differing pixels.
size_t compare(const std::vector<u8>& a, const std::vector<u8>& b, int width, int height, std::vector<u8>* diff);

}  // namespace golden
