// The state rewind's history and its panel share (runtime/savestate/rewind*.cpp).
#pragma once

#include "runtime/savestate/rewind.h"
#include "runtime/savestate/snap_ring.h"

struct RewindThumb {
    u32 tick;
    u32 px[k_rewind_thumb_w * k_rewind_thumb_h];
};

namespace rewind_detail {

extern RbeSnapRing* s_ring;
extern RewindThumb** s_thumbs;  // by position, oldest first
extern u32* s_ticks;
extern int s_count;
extern int s_sel;
extern int s_configured;
extern int s_title_blocked;
extern int s_load_pending;
extern u32 s_load_tick;
extern int s_open;
extern int s_anim_dir;
extern u32 s_anim_t0;
extern float s_slide;
extern int s_panel_dirty;

// Resolves the settings on first use; whether rewind is on, configured and has a ring.
bool ready();
// Closes the panel and starts the slide out.
void close_panel();
// The panel's own state back to closed and still.
void reset_panel();
// The kept snapshot of `tick` rebuilt whole (a raw container, freed with free()).
int rebuild_for_tests(u32 tick, u8** out, size_t* length);

}  // namespace rewind_detail
