// Plugin host state that the devices' plugin-facing setters consult.
#pragma once

#include "psx_types.h"

// 0 outside the host-output scope; a non-zero code while plugin writes are dropped.
i32 psx_mod_host_output_scope();
