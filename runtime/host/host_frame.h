// Host frame counter: host frames presented so far.
#pragma once

#include "psx_types.h"

extern u64 s_frame_count;
