// Load/store shadow state that the interrupt check touches.
#pragma once

#include "psx_types.h"

extern i32 g_ls_suppress_record;  // nesting count; above 0 the bus records nothing

// Exception delivery tells the shadow that a handler is being entered.
void ls_note_exception_entry();
