// The frame loop's filled tables.
#include "runtime/frame/frame_tables.h"

#include "runtime/frame/fast_forward.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/present_cadence.h"

namespace {
// Every entry is a plain function or a lambda without captures, so the table is a compile-time
// constant and the reference handed out below stays valid for the whole run.
constexpr FrameServices k_frame_services{
    .window_opened = [] { refresh_host_display_cadence(1, 1); },
    .present_vsync_owns_cadence = psx_present_vsync_owns_cadence,
    .present_swap_interval = present_effective_swap_interval,
    .presentation_fast_forward = psx_presentation_fast_forward,
    .player_device_changed = assert_player_profile,
};
}  // namespace

const FrameServices& frame_floor_services() { return k_frame_services; }
