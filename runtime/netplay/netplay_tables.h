// The tables netplay fills for the floors below it. The program's entry installs them
// (psx_program_install_tables).
#pragma once

#include "runtime/host/netplay_input.h"

// Whose input the host reads: the session's state.
const NetplayInput& netplay_floor_input();
