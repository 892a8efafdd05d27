// PLACEHOLDER until the launcher core is built: marks are silent.
#include "launcher/launcher_boot_timing.h"

void launcher_boot_timing_mark(const char*) {}
