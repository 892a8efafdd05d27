// Placeholder until the host frame loop exists: no host frame has been presented.
#include "runtime/host/host_frame.h"

u64 s_frame_count = 0;
