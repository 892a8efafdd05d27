/*
 * Holds the default button table, the per-device maps and the stick threshold, with a lookup by
 * control name that works on any map of the same size.
 */
#include "runtime/host/controller_map.h"

#include <cstring>

// The rows must number exactly k_controller_map_size: a missing one would leave a null name for
// the lookup's strcmp.
PsxButtonMap controller_map[k_controller_map_size] = {
    {0x0010, "up", {}, 0},         {0x0040, "down", {}, 0},         {0x0080, "left", {}, 0},
    {0x0020, "right", {}, 0},      {0x4000, "cross", {}, 0},        {0x2000, "circle", {}, 0},
    {0x8000, "square", {}, 0},     {0x1000, "triangle", {}, 0},     {0x0400, "l1", {}, 0},
    {0x0800, "r1", {}, 0},         {0x0100, "l2", {}, 0},           {0x0200, "r2", {}, 0},
    {0x0002, "l3", {}, 0},         {0x0004, "r3", {}, 0},           {0x0008, "start", {}, 0},
    {0x0001, "select", {}, 0},     {0, "ls_up", {}, 0x0010},        {0, "ls_down", {}, 0x0040},
    {0, "ls_left", {}, 0x0080},    {0, "ls_right", {}, 0x0020},     {0, "rs_up", {}, 0},
    {0, "rs_down", {}, 0},         {0, "rs_left", {}, 0},           {0, "rs_right", {}, 0},
};

std::unordered_map<std::string, std::array<PsxButtonMap, k_controller_map_size>> controller_maps_by_guid;
i32 controller_deadzone = 3277;

// Case-sensitive; the result points into `map` itself, so changes made through it alter that map.
PsxButtonMap* psx_controller_map_find(PsxButtonMap* map, const char* name) {
    if (!map || !name) return nullptr;
    for (size_t i = 0; i < k_controller_map_size; ++i)
        if (std::strcmp(map[i].name, name) == 0) return &map[i];
    return nullptr;
}
