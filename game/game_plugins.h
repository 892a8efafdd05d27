// The registrations of the game's built-in plugins with the plugin host. Each runs once as a
// static constructor before main; tests call them again on a registry of their own.
#pragma once

void register_osrv_achievements();
void register_osrv_mkb();
void psx_register_osrv_vr_diagnostic_plugin();
void register_osrv_digests_setup();
// The viewmodel hooks' registration line ("osrv-vr-weapon: viewmodel hooks ..."), said once at
// the start of every run, VR or not, before the program's other lines on standard output.
void osrv_vr_report_viewmodel_hooks();
