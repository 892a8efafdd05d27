// Placeholders for the host modules that are not built yet: no VR session.
// Each module replaces its group and deletes it here.
#include <SDL.h>

#include "runtime/host/host_frame.h"
#include "runtime/host/host_frame_services.h"
#include "runtime/savestate/netplay.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/session_flags.h"
#include "runtime/session/session_services.h"
#include "runtime/xr/openxr.h"

// The mod OpenXR entries: refused until the mod API over the OpenXR module exists.
void psx_mod_openxr_recenter() {}
int psx_mod_openxr_enable(int) { return 0; }
