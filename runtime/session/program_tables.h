// The tables through which the lower floors reach the upper ones, as the program installs them.
// No table fills itself: the program's entry calls psx_program_install_tables beside
// mod_services_install before anything runs, and a test that needs a floor installs its table.
#pragma once

#include "runtime/frame/frame_session_client.h"
#include "runtime/host/session_services.h"

// The session's tables: what the floors below it call (the end of the process, the runtime menu,
// the save-state frontend), and the frame loop's client table.
const SessionServices& session_floor_services();
const FrameSessionClient& session_floor_frame_client();

// Installs every floor's table: the debug server's observers, the session's services and the
// frame loop's client table, the save-state presenters, netplay's input, the frame services;
// and the machine's hooks the host's floors answer from the start (save-state polls, the
// renderers' tables, the texture packs' VRAM, text translation). The mod library's machine hooks
// are its own (mod_library_install_machine_hooks).
void psx_program_install_tables();
