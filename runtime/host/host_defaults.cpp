// PLACEHOLDER until the host frame exists: no frame is ever presented.
// The real host frame module replaces these lines and deletes this file.
#include "runtime/host/host_frame.h"

u64 s_frame_count = 0;
