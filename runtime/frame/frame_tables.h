// The tables the frame loop fills for the floors below it. The program's entry installs them
// (psx_program_install_tables); a test that presents with them installs them too.
#pragma once

#include "runtime/host/frame_services.h"

// The present cadence, the presentation's fast forward and the pad profiles.
const FrameServices& frame_floor_services();
