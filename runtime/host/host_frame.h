// The host frame counter that diagnostics stamp into their records.
#pragma once

#include "psx_types.h"

extern u64 s_frame_count;  // host frames presented so far
