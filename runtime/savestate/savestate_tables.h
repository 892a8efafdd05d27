// The tables the save-state floor fills for the floors below it. The program's entry installs
// them (psx_program_install_tables); a test that draws the panels with them installs them too.
#pragma once

#include "runtime/host/savestate_presenters.h"

// The rewind panel, the save-state menu and the self-check's input lock.
const SavestatePresenters& savestate_floor_presenters();
// Fills the machine's state hooks the save-state floor answers: the safe-point poll of requests,
// the rewind capture, the boot-state capture and the disc scope.
void savestate_floor_install_machine_hooks();
