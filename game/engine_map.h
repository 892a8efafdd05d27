// The VR plugin's engine map: the game functions it hooks by role, each with the level of
// confidence that the game code there is the expected one.
#pragma once

#include "psx_types.h"

struct EngineMapBinding {
    u32 id;       // the role, equal to the row index
    u32 overlay;  // 1: the function lies in overlay code loaded at run time
    const char* role;
    u32 caller_return;  // the expected caller's return address, 0 any
    u32 function;
    u32 region_base;
    u32 digest_bytes;
    u32 parameter;
    u32 mode;  // the confidence level: hooked from 2 on
};

u32 osrv_vr_engine_map_count();
// The row, or null from the count on.
const EngineMapBinding* osrv_vr_engine_map_at(u32 index);
