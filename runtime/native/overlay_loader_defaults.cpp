// Placeholder until the overlay loader exists: no shadow run is ever in progress.
#include "runtime/native/overlay_loader.h"

int psx_overlay_shadow_diff_active() { return 0; }
