// The VR plugin's activation, the one place that starts every VR module's per-run state again
// (each module's own reset) before the run's switches are read.
#pragma once

void vr_diagnostic_activate();
