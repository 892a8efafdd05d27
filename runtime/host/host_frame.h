// Host frame counter: incremented once at the start of each host frame.
#pragma once

#include "psx_types.h"

extern u64 s_frame_count;
