// Placeholder memory bus until its module lands: no guest RAM exists yet.
// The real module replaces these lines and deletes them here.
#include "runtime/core/bus.h"

u8* memory_get_ram_ptr() { return nullptr; }
