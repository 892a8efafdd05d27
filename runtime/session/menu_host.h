// The in-game menu host: the table of callbacks the menu provider gets (a PsxMenuHost, whose type
// is the provider's: launcher/psx_menu_host.h), the snapshots it reads and the requests it posts,
// attaching the provider, and the pause service that applies the posted requests on the emulation
// thread.
// Lock order: a provider's own lock comes first. The provider calls these slots while holding it,
// so the host never calls a provider entry point while holding its menu state lock.
#pragma once

#include "psx_types.h"

struct PsxMenuHost;

extern PsxMenuHost g_menu_host;
extern int g_netplay_from_lobby;   // a netplay end or menu exit returns to the lobby
extern int g_ovl_launch_to_start;

void recomp_overlay_setup(const char* argv0);
void mh_refresh_snapshot();
void host_pause_service();
// Session teardown that keeps the lobby: detaches the provider and drops its holds.
void psx_menu_host_detach();
// Whether the menu is attached, and the posted exit kind without taking it (tests, debug).
int psx_menu_host_attached();
int psx_menu_host_pending_exit();
int psx_menu_host_pending_disc();
