// Stand-ins for the presentation owners that are not built yet: no render passes. Each owner
// replaces its lines and deletes them here.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

u32 psx_mod_render_local_view_status() { return 0; }
