// PLACEHOLDER host frame counter until the host frame lands.
#include "runtime/host/host_frame.h"

u64 s_frame_count = 0;
