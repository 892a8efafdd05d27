// The world capture diagnostics: the debug command "osrv.vr.world-capture".
#pragma once

void osrv_world_capture_register();
