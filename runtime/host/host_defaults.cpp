// Placeholder for the host frame counter until host video is built.
#include "runtime/host/host_frame.h"

u64 s_frame_count = 0;
