// Placeholder of the host frame until it exists: no frame has been presented.
#include "runtime/host/host_frame.h"

u64 s_frame_count = 0;
