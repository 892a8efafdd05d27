// Boot timing marks: named milestones of start-up, printed with elapsed times when launcher boot
// timing is switched on.
#pragma once

void launcher_boot_timing_mark(const char* name);
