// The tables the debug server fills for the floors below it. The program's entry installs them
// (psx_program_install_tables); a test that runs the debug server with them installs them too.
#pragma once

#include "runtime/host/debug_observers.h"

// The debug server's observers: its latency ring, pad overrides, traces, telemetry, crash records.
const DebugObservers& debug_floor_observers();
