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

// VR mode: no OpenXR session.
void psx_openxr_stats(PsxOpenXrStats* out) { *out = PsxOpenXrStats{}; }
void psx_openxr_input_snapshot(PsxOpenXrInputSnapshot* out) { *out = PsxOpenXrInputSnapshot{}; }
int psx_openxr_hands(PsxOpenXrHands*) { return 0; }
void psx_openxr_shutdown() {}
namespace {
int s_xr_test_active = 0;
}
int psx_openxr_session_active() { return s_xr_test_active; }
void psx_openxr_test_set_session_active(int active) { s_xr_test_active = active ? 1 : 0; }
void psx_mod_openxr_recenter() {}
int psx_mod_openxr_enable(int) { return 0; }
