// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/core/bios_backend.h"
#include "runtime/core/bus.h"
#include "runtime/core/irq.h"

// Precise slices: never slicing.
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
