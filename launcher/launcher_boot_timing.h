// Boot timing marks: named milestones of start-up, printed with elapsed times when launcher boot
// timing is switched on (PSX_LAUNCHER_BOOT_TIMING, else LNG_BOOT_TIMING; a leading '0' is off).
#pragma once

// Prints "[boot-timing] +DELTA ms  total TOTAL ms  NAME" to standard error when timing is on;
// the first mark of the process decides and starts the clock.
void launcher_boot_timing_mark(const char* name);

// Tests: forget the decision and the clock, so that the next mark decides again.
void launcher_boot_timing_reset_for_tests();
