// Placeholder for the dispatcher's current-function word until the dispatcher is built.
#include "runtime/core/dispatch.h"

u32 g_debug_current_func_addr = 0;
