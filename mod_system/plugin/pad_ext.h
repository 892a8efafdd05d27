// The plugin services the host's external-pad resolver merges (runtime/host/pad_ext_resolve.h):
// controller sources and pad transforms.
#pragma once

#include "psx_mod_plugin.h"
#include "psx_types.h"
#include "runtime/host/pad_ext_resolve.h"

// The source's state of this host frame (asked once per frame, checked; a neutral released
// state the frame after a source went away); 0 when the port has none.
int mod_controller_source_sample(u32 port, PSXModControllerState* state, int* release);
int mod_controller_source_present(u32 port);
int mod_controller_source_connected(u32 port);
// Ends every source; a port that had one owes a neutral released frame.
void mod_controller_source_reset();
int mod_pad_transform_initial_type(u32 port);  // -1 when none
void mod_pad_transform_reset();
// Runs the port's transform on the frame (`host_out`: the input form, or null to build it from
// the frame); 0 when the port has no transform and owes no released frame.
int mod_pad_transform_run(u32 port, const PSXModPadFrame* frame, PSXModPadOutput* host_out,
                          PSXModPadOutput* out);
