// The default controller button map: which PlayStation pad bits each of the 24 controls
// drives. The host input layer binds its sources (from input.ini) to the entries.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "psx_types.h"

struct PsxMapSource {
    i32 kind;   // 1 gamepad button, 2 axis positive, 3 axis negative
    i32 index;  // button or axis number
};

struct PsxButtonMap {
    u16 button;                         // pad bit (active-low on the wire)
    const char* name;                   // "up" ... "rs_right"
    std::vector<PsxMapSource> sources;  // bound host inputs; empty by default
    u16 also_drives;                    // d-pad bit a left-stick direction also presses
};

constexpr size_t k_controller_map_size = 24;

extern PsxButtonMap controller_map[k_controller_map_size];
// Per-device maps keyed by lower-case GUID text.
extern std::unordered_map<std::string, std::array<PsxButtonMap, k_controller_map_size>> controller_maps_by_guid;
extern i32 controller_deadzone;  // stick and axis threshold, 3277

// The entry of `map` named `name`, or null.
PsxButtonMap* psx_controller_map_find(PsxButtonMap* map, const char* name);
