// The host frame loop's counter, read by modules that stamp records with a frame number.
#pragma once

#include "psx_types.h"

// Host frames so far; incremented once at the start of each host frame.
extern u64 s_frame_count;
