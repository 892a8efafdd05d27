// Placeholder answers until VR mode exists.
#include "runtime/plugin/host_enh.h"

// VR mode: never started.
void psx_openxr_shutdown() {}
namespace {
int s_xr_test_active = 0;
}
int psx_openxr_session_active() { return s_xr_test_active; }
void psx_openxr_test_set_session_active(int active) { s_xr_test_active = active ? 1 : 0; }
